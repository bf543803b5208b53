#include "mail/transfer/graph/OCItems.h"

#include <QJsonArray>
#include <QJsonObject>


TOCCalendar::TOCCalendar(TOutlookCom& Owner) : TOCItem(Owner) {}
TOCCalendar::~TOCCalendar() = default;

void TOCCalendar::LoadFromJSON(const QJsonObject& Object) {
    TOCItem::LoadFromJSON(Object);
    FName = JSONValueText(Object.value(QLatin1String("name")));
}

QString TOCCalendar::LoadEventCollection(const QString& Path, bool ClearBefore, const QString& DeltaToken,
                                         int NewIndex, TOCEvent* Target) {
    if (ClearBefore) FEvents.clear();
    TOutlookCom& client = *FOwner;
    const QString base = client.GraphURL() + QStringLiteral("/v1.0/me") + Path;
    QString deltaURL;
    if (!DeltaToken.isEmpty() && DeltaToken != u"empty")
        deltaURL = base + QStringLiteral("&$deltatoken=") + DeltaToken;
    QString first = base;
    if (client.Top > 0 && DeltaToken != u"empty")
        first = AddURLParam(first, QStringLiteral("$top=") + QString::number(client.Top));
    auto read = [&](const QJsonObject& Element) {
        if (Target) {
            Target->LoadFromJSON(Element);
            return false;
        }
        FEvents.push_back(std::make_unique<TOCEvent>(*this));
        FEvents.back()->LoadFromJSON(Element);
        return true;
    };
    return client.LoadPages(first, deltaURL, !DeltaToken.isEmpty(), oefNotFound,
                            [&](const QJsonObject& Page) {
                                if (Page.contains(QLatin1String("value"))) {
                                    for (const QJsonValue& v : Page.value(QLatin1String("value")).toArray())
                                        read(v.toObject());
                                    return;
                                }
                                // A single event by id.
                                if (read(Page) && NewIndex != -1 && NewIndex >= 0 &&
                                    NewIndex < qsizetype(FEvents.size()) - 1) {
                                    auto event = std::move(FEvents.back());
                                    FEvents.pop_back();
                                    FEvents.insert(FEvents.begin() + NewIndex, std::move(event));
                                }
                            },
                            {});
}

TOCEvent::TOCEvent(TOCCalendar& Calendar) : TOCItem(Calendar.Owner()), FCalendar(&Calendar) {}

TOCCategory::TOCCategory(TOutlookCom& Owner) : TOCItem(Owner) {}

void TOCCategory::LoadFromJSON(const QJsonObject& Object) {
    TOCItem::LoadFromJSON(Object);
    FDisplayName = JSONValueText(Object.value(QLatin1String("displayName")));
}

TOCContactFolder::TOCContactFolder(TOutlookCom& Owner) : TOCItem(Owner) {}

TOCContact::TOCContact(TOutlookCom& Owner) : TOCItem(Owner) {}

void TOCContact::LoadFromJSON(const QJsonObject& Object) {
    TOCItem::LoadFromJSON(Object);
    FDisplayName = JSONValueText(Object.value(QLatin1String("displayName")));
}

TOCTaskFolder::TOCTaskFolder(TOutlookCom& Owner) : TOCItem(Owner) {}

TOCTask::TOCTask(TOutlookCom& Owner, const QString& FolderID) : TOCItem(Owner), FFolderID(FolderID) {}
