#include "mail/transfer/graph/OCCategories.h"

#include "mail/transfer/graph/OutlookCom.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {
constexpr int PresetCount = 25;
}

QString OCColorPresetName(TOCColorPreset Value) {
    if (Value == occpNone || int(Value) > PresetCount) return QStringLiteral("none");
    return QStringLiteral("preset%1").arg(int(Value) - 1);
}

bool OCColorPresetFromName(const QString& Name, TOCColorPreset& Value) {
    for (int i = 0; i <= PresetCount; ++i)
        if (Name.compare(OCColorPresetName(TOCColorPreset(i)), Qt::CaseInsensitive) == 0) {
            Value = TOCColorPreset(i);
            return true;
        }
    return false;
}

TOCCategory::TOCCategory(TOutlookCom& Owner) : TOCItem(Owner) {}

void TOCCategory::LoadFromJSON(const QJsonObject& Object) {
    FDisplayName = JSONValueText(Object.value(QLatin1String("displayName")));
    FID = JSONValueText(Object.value(QLatin1String("id")));
    FColor = occpNone;
    OCColorPresetFromName(JSONValueText(Object.value(QLatin1String("color"))), FColor);
}

QString TOCCategory::ToJSONText() const {
    QJsonObject o{{"color", OCColorPresetName(FColor)}};
    if (FID.isEmpty()) o.insert("displayName", FDisplayName);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
}

void TOCCategory::FromJSONText(const QString& Text) {
    const QJsonDocument document = QJsonDocument::fromJson(Text.toUtf8());
    LoadFromJSON(document.isObject() ? document.object() : QJsonObject());
}

void TOCCategory::Store() {
    TOutlookCom& client = *FOwner;
    const QString base = client.GraphURL() + QStringLiteral("/v1.0/me/outlook/masterCategories");
    const QString reply = FID.isEmpty() ? client.JSONRequest("POST", base, ToJSONText())
                                        : client.JSONRequest("PATCH", base + u'/' + OCPathSegment(FID), ToJSONText());
    if (!reply.isEmpty()) FromJSONText(reply);
}

TOCCategory* TOutlookCom::NewCategory(const QString& DisplayName, TOCColorPreset Color) {
    auto category = std::make_unique<TOCCategory>(*this);
    category->FDisplayName = DisplayName;
    category->FColor = Color;
    FCategories.push_back(std::move(category));
    return FCategories.back().get();
}

void TOutlookCom::DeleteCategory(TOCCategory* Category, bool LocalItemOnly) {
    if (!Category) return;
    if (!LocalItemOnly && !Category->FID.isEmpty())
        DeleteRequest(FGraphURL + QStringLiteral("/v1.0/me/outlook/masterCategories/") + OCPathSegment(Category->FID));
    std::erase_if(FCategories, [&](const auto& c) { return c.get() == Category; });
}
