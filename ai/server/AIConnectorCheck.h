#pragma once
// What the server makes of the connector's version and place at a connect:
// whether it is recent enough, where it runs from and, when it is out of
// date, which AI application started it.

#include <QString>

enum TAIConnectorState { acsCurrent, acsUnknownOld, acsProcessOld, acsExtensionOld };
enum TAIConnectorApp { acaUnknown, acaClaude, acaChatGPT };

struct TAIConnectorCheck {
    TAIConnectorState State = acsCurrent;
    TAIConnectorApp App = acaUnknown;
    QString Version;
    QString Minimum;
    QString Place;
};

// Three or four dot-separated parts of 1 to 9 ASCII digits; Normal gets the
// parts without leading zeros.
bool ReadAIConnectorVersion(const QString& Text, QString& Normal, int& Parts);
// The check from the connector's own words (App stays unknown).
TAIConnectorCheck CheckAIConnector(const QString& Version, const QString& Place, const QString& Minimum);
// The place worked out from the connector's executable ("" when unknown).
QString AIConnectorPlaceOf(const QString& ClientImage);
// The AI application worked out from the connector's and its parent's executables.
TAIConnectorApp AIConnectorAppOf(const QString& ClientImage, const QString& ParentImage);
