#pragma once
// Text helpers of the Android link, used by every record kind.

#include "sync/framework/CommandFramer.h"

#include <QByteArray>
#include <QString>

QByteArray ToUTF8(const QString& Text);
QString FromUTF8(const QByteArray& Bytes);
// Without leading and trailing bytes of value 32 or below.
QByteArray TrimUTF8(const QByteArray& Bytes);
// Control characters other than TAB, LF and CR become blanks, then every
// line break becomes CR LF: the form of text values sent to the app.
QString CleanText(const QString& Text);
// A decimal number, or Default when the text holds none (or too big a one).
qint32 AnSToInt(QStringView Text, qint32 Default);
