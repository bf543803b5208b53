#pragma once
// A master category of the account: the named, coloured label that
// calendar items, contacts and messages carry. Owned by the client's
// category cache; a stored category never sends its name again.

#include "mail/transfer/graph/OCMail.h"

#include <QString>

class QJsonObject;
class TOutlookCom;

// occpNone, then occpPreset0 to occpPreset24 ("none", "preset0", ...).
enum TOCColorPreset : quint8 {
    occpNone,
    occpPreset0, occpPreset1, occpPreset2, occpPreset3, occpPreset4, occpPreset5, occpPreset6,
    occpPreset7, occpPreset8, occpPreset9, occpPreset10, occpPreset11, occpPreset12, occpPreset13,
    occpPreset14, occpPreset15, occpPreset16, occpPreset17, occpPreset18, occpPreset19, occpPreset20,
    occpPreset21, occpPreset22, occpPreset23, occpPreset24
};
QString OCColorPresetName(TOCColorPreset Value);
// Letter case ignored; false for a name outside the table.
bool OCColorPresetFromName(const QString& Name, TOCColorPreset& Value);

class TOCCategory : public TOCItem {
public:
    explicit TOCCategory(TOutlookCom& Owner);
    void LoadFromJSON(const QJsonObject& Object) override;
    // The name only while the category has no id.
    QString ToJSONText() const;
    // Unparseable text leaves the category empty.
    void FromJSONText(const QString& Text);
    // PATCH (the colour) or POST (name and colour), then the reply read back.
    void Store();

    const QString& DisplayName() const { return FDisplayName; }
    TOCColorPreset Color() const { return FColor; }
    void SetColor(TOCColorPreset Value) { FColor = Value; }

    QString FDisplayName;
    TOCColorPreset FColor = occpNone;
};
