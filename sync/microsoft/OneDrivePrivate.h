#pragma once
// Helpers the OneDrive client's source files share.

#include <QByteArray>
#include <QString>

class QJsonObject;

// Percent-encoding of the UTF-8 bytes (all but A-Z, a-z, 0-9 and "-._~").
QString OneDriveEncoded(const QString& Text);
QByteArray OneDriveJSON(const QJsonObject& Object);
