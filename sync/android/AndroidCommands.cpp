// The phone-native commands of the Android server: reading the address book
// and the calendars, and writing changes back in confirmed batches.

#include "core/platform/VexaError.h"
#include "core/utils/XMLDocument.h"
#include "sync/android/AndroidRecords.h"
#include "sync/android/AndroidServer.h"
#include "sync/android/AnSXmlScanner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

constexpr int MaxBatchOperations = 50;

[[noreturn]] void RaiseNoClient() { throw EVexaError(QStringLiteral("No client connected")); }

TXMLNode* AddValue(TXMLNode* Parent, const QString& Name, const QString& Text) {
    TXMLNode* node = Parent->AddChild(Name);
    node->SetText(Text);
    return node;
}

// The children of one status element; a missing one keeps its default.
struct TAnSStatusFields {
    qint64 OpNum = 0;
    qint32 Code = -1;
    bool HasID = false;
    QString ID;
    bool HasContactID = false;
    qint32 ContactID = -1;
    QString Description;

    explicit TAnSStatusFields(const QString& Text) {
        TAnSXmlScanner S(Text);
        while (S.Scan()) {
            if (S.PartType() != TAnSXmlScanner::ptEndTag) continue;
            const QStringView name = S.Name();
            const QString v = S.Content().trimmed();
            bool ok = false;
            if (name == u"opNum") {
                OpNum = v.toLongLong(&ok);
                if (!ok) OpNum = 0;
            } else if (name == u"code") {
                Code = v.toInt(&ok);
                if (!ok) Code = -1;
            } else if (name == u"id") {
                HasID = true;
                ID = S.Content();
            } else if (name == u"contactId") {
                HasContactID = true;
                ContactID = v.toInt(&ok);
                if (!ok) ContactID = -1;
            } else if (name == u"description") {
                Description = S.Content();
            }
        }
    }
    qint32 NumericID() const {
        bool ok = false;
        const qint32 v = ID.trimmed().toInt(&ok);
        return ok ? v : 0;
    }
};

} // namespace

void TAndroidServer::GetContacts() {
    FPendingContactOperations.clear();
    FResentWithoutID.clear();
    FContacts.clear();
    FAddedContactIDs.clear();
    FContGroups.clear();
    if (!ClientConnected()) RaiseNoClient();
    SendCommand(ControlCommandText(2, 0));
}

void TAndroidServer::GetCalendars() {
    FPendingCalendarsOperations.clear();
    FResentWithoutID.clear();
    FEvents.clear();
    FCalendars.clear();
    if (!ClientConnected()) RaiseNoClient();
    SendCommand(ControlCommandText(6, 0));
}

void TAndroidServer::WaitWhileStoring() {
    if (ProcessMessages) {
        while (FStoringBlocked) ProcessMessages();
        return;
    }
    // The statuses message is parsed by this thread's own events; the timer
    // only wakes the wait to look at the flag again.
    QTimer wake;
    wake.start(100);
    QEventLoop loop;
    while (FStoringBlocked) loop.processEvents(QEventLoop::WaitForMoreEvents);
}

void TAndroidServer::WaitForStatuses(int Owner) {
    FStoringBlocked = true;
    FStoringOwner = Owner;
    // Also when the wait ends by an error of a message parsed in it.
    struct TEnd {
        int& Owner;
        ~TEnd() { Owner = -1; }
    } end{FStoringOwner};
    WaitWhileStoring();
}

void TAndroidServer::StatusesAnswered(int Owner) {
    if (FStoringOwner == -1 || FStoringOwner == Owner) FStoringBlocked = false;
}

void TAndroidServer::BatchStoreContacts(bool ClearErrors) {
    if (!ClientConnected()) RaiseNoClient();
    FPendingContactOperations.clear();
    if (ClearErrors) {
        FResentWithoutID.clear();
        FTransferedContactsCount = 0;
        FTotalContactsCount = 0;
        for (const auto& c : FContacts)
            if (c->Updated() || c->Deleted()) ++FTotalContactsCount;
    }
    std::unique_ptr<TXMLDocument> doc = NewCommandDocument(3, 0);
    TXMLNode* command = doc->DocumentElement();
    TXMLNode* groups = command->AddChild(QStringLiteral("groups"));
    int ops = 0;
    for (qsizetype i = qsizetype(FContGroups.size()) - 1; i >= 0 && ops < MaxBatchOperations; --i) {
        if (i >= qsizetype(FContGroups.size())) continue;
        TAnSContGroup* g = FContGroups[size_t(i)].get();
        if (ClearErrors) g->FError = 0;
        if (g->FError != 0) continue;
        if (g->FDeleted) {
            if (!g->HasID()) {
                RemoveContGroup(g);
                continue;
            }
            const qint64 op = ++FOpNumCounter;
            TXMLNode* n = groups->AddChild(QStringLiteral("group"));
            AddValue(n, QStringLiteral("opNum"), QString::number(op));
            AddValue(n, QStringLiteral("operation"), QStringLiteral("2"));
            AddValue(n, QStringLiteral("id"), QString::number(g->ID()));
            FPendingContactOperations[op] = g;
            ++ops;
        } else if (g->FUpdated) {
            const qint64 op = ++FOpNumCounter;
            groups->ChildNodes().Add(g->BuildXML(g->HasID() ? 1 : 0, op)->DocumentElement());
            FPendingContactOperations[op] = g;
            ++ops;
        }
    }
    if (ops == 0) {
        command->ChildNodes().Delete(command->ChildNodes().Count() - 1);
        TXMLNode* contacts = command->AddChild(QStringLiteral("contacts"));
        for (qsizetype i = qsizetype(FContacts.size()) - 1; i >= 0 && ops < MaxBatchOperations; --i) {
            if (i >= qsizetype(FContacts.size())) continue;
            TAnSContact* c = FContacts[size_t(i)].get();
            if (ClearErrors) c->FError = 0;
            if (c->FError != 0) continue;
            if (c->FDeleted) {
                if (!c->HasID()) {
                    RemoveContact(c);
                    continue;
                }
                const qint64 op = ++FOpNumCounter;
                TXMLNode* n = contacts->AddChild(QStringLiteral("contact"));
                AddValue(n, QStringLiteral("opNum"), QString::number(op));
                AddValue(n, QStringLiteral("operation"), QStringLiteral("2"));
                AddValue(n, QStringLiteral("id"), QString::number(c->ID()));
                if (!c->DeleteRawOnly()) AddValue(n, QStringLiteral("contactId"), QString::number(c->JoinedContactID()));
                FPendingContactOperations[op] = c;
                ++ops;
            } else if (c->FUpdated) {
                const qint64 op = ++FOpNumCounter;
                contacts->ChildNodes().Add(c->BuildXML(c->HasID() ? 1 : 0, op)->DocumentElement());
                FPendingContactOperations[op] = c;
                ++ops;
            }
        }
        FTransferedContactsCount += ops;
        if (TransferCancelled(OnContactsSentCount, FTransferedContactsCount, FTotalContactsCount)) {
            // Nothing went out, so nothing waits for a status.
            FPendingContactOperations.clear();
            return;
        }
    }
    if (ops == 0) return;
    SendCommand(doc->SaveToXML());
    if (FStoringBlocked) return;
    WaitForStatuses(StoringContacts);
}

void TAndroidServer::BatchStoreCalendars(bool ClearErrors) {
    if (!ClientConnected()) RaiseNoClient();
    FPendingCalendarsOperations.clear();
    if (ClearErrors) {
        FResentWithoutID.clear();
        FTransferedEventsCount = 0;
        FTotalEventsCount = 0;
        for (const auto& e : FEvents)
            if (e->Updated() || e->Deleted()) ++FTotalEventsCount;
    }
    std::unique_ptr<TXMLDocument> doc = NewCommandDocument(7, 0);
    TXMLNode* command = doc->DocumentElement();
    // Calendars and events are walked alike; a removed record does not
    // disturb the walk from the last to the first.
    auto walk = [&](auto& list, TXMLNode* container, const QString& element, auto remove) {
        int ops = 0;
        for (qsizetype i = qsizetype(list.size()) - 1; i >= 0 && ops < MaxBatchOperations; --i) {
            if (i >= qsizetype(list.size())) continue;
            auto* r = list[size_t(i)].get();
            if (ClearErrors) r->FError = 0;
            if (r->FError != 0) continue;
            if (r->FDeleted) {
                if (!r->HasID()) {
                    remove(r);
                    continue;
                }
                const qint64 op = ++FOpNumCounter;
                TXMLNode* n = container->AddChild(element);
                AddValue(n, QStringLiteral("opNum"), QString::number(op));
                AddValue(n, QStringLiteral("operation"), QStringLiteral("2"));
                AddValue(n, QStringLiteral("id"), r->ID());
                FPendingCalendarsOperations[op] = r;
                ++ops;
            } else if (r->FUpdated) {
                const qint64 op = ++FOpNumCounter;
                container->ChildNodes().Add(r->BuildXML(r->HasID() ? 1 : 0, op)->DocumentElement());
                FPendingCalendarsOperations[op] = r;
                ++ops;
            }
        }
        return ops;
    };
    int ops = walk(FCalendars, command->AddChild(QStringLiteral("calendars")), QStringLiteral("calendar"),
                   [this](TAnSCalendar* c) { RemoveCalendar(c); });
    if (ops == 0) {
        command->ChildNodes().Delete(command->ChildNodes().Count() - 1);
        ops = walk(FEvents, command->AddChild(QStringLiteral("events")), QStringLiteral("event"),
                   [this](TAnSEvent* e) { RemoveEvent(e); });
        FTransferedEventsCount += ops;
        if (TransferCancelled(OnEventsSentCount, FTransferedEventsCount, FTotalEventsCount)) {
            FPendingCalendarsOperations.clear();
            return;
        }
    }
    if (ops == 0) return;
    SendCommand(doc->SaveToXML());
    if (FStoringBlocked) return;
    WaitForStatuses(StoringCalendars);
}

// A new record confirmed without its phone identifier stays pending and goes
// out once more with the next batch; confirmed so a second time in the same
// store, it is given up with error -1 rather than sent without end.
void TAndroidServer::LeaveUnconfirmed(std::map<qint64, TAnSRecord*>& Pending, qint64 OpNum, TAnSRecord* Record) {
    if (!FResentWithoutID.contains(Record)) {
        FResentWithoutID.insert(Record);
        return;
    }
    Record->FError = -1;
    Pending.erase(OpNum);
}

void TAndroidServer::ReadContactStatus(const QString& Text) {
    const TAnSStatusFields st(Text);
    const auto it = FPendingContactOperations.find(st.OpNum);
    if (it == FPendingContactOperations.end()) return;
    TAnSRecord* record = it->second;
    if (auto* c = dynamic_cast<TAnSContact*>(record)) {
        if (st.Code != 0) {
            c->FError = st.Code;
        } else if (c->FDeleted) {
            RemoveContact(c); // takes its pending operations along
            return;
        } else if (c->FUpdated) {
            if (st.HasContactID) c->SetJoinedContactID(st.ContactID);
            if (!c->HasID() && st.HasID) c->SetID(st.NumericID());
            if (!c->HasID()) {
                LeaveUnconfirmed(FPendingContactOperations, st.OpNum, c);
                return;
            }
            c->FUpdated = false;
        }
    } else if (auto* g = dynamic_cast<TAnSContGroup*>(record)) {
        if (st.Code != 0) {
            g->FError = st.Code;
        } else if (g->FDeleted) {
            RemoveContGroup(g);
            return;
        } else if (g->FUpdated) {
            if (!g->HasID() && st.HasID) g->SetID(st.NumericID());
            if (!g->HasID()) {
                LeaveUnconfirmed(FPendingContactOperations, st.OpNum, g);
                return;
            }
            g->FUpdated = false;
        }
    }
    FPendingContactOperations.erase(st.OpNum);
}

void TAndroidServer::ReadCalendarStatus(const QString& Text) {
    const TAnSStatusFields st(Text);
    const auto it = FPendingCalendarsOperations.find(st.OpNum);
    if (it == FPendingCalendarsOperations.end()) return;
    TAnSRecord* record = it->second;
    if (auto* e = dynamic_cast<TAnSEvent*>(record)) {
        if (st.Code != 0) {
            e->FError = st.Code;
        } else if (e->FDeleted) {
            RemoveEvent(e);
            return;
        } else if (e->FUpdated) {
            if (st.HasID && !st.ID.isEmpty()) e->SetID(st.ID);
            if (!e->HasID()) {
                LeaveUnconfirmed(FPendingCalendarsOperations, st.OpNum, e);
                return;
            }
            e->FUpdated = false;
        }
    } else if (auto* c = dynamic_cast<TAnSCalendar*>(record)) {
        if (st.Code != 0) {
            c->FError = st.Code;
        } else if (c->FDeleted) {
            RemoveCalendar(c);
            return;
        } else if (c->FUpdated) {
            if (!c->HasID() && st.HasID) c->SetID(st.ID);
            if (!c->HasID()) {
                LeaveUnconfirmed(FPendingCalendarsOperations, st.OpNum, c);
                return;
            }
            c->FUpdated = false;
        }
    }
    FPendingCalendarsOperations.erase(st.OpNum);
}
