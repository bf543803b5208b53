#include "sync/iphone/iPhoneSync.h"

#include "core/db/DB.h"
#include "core/items/SyncProfile.h"
#include "core/items/VexaItemList.h"
#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/framework/SynchrThread.h"
#include "sync/framework/SyncRunsView.h"
#include "sync/iphone/iPSContact.h"
#include "sync/iphone/iPSEvent.h"
#include "sync/iphone/iPSPassword.h"
#include "sync/iphone/iPSTask.h"
#include "sync/iphone/iPhoneReconcile.h"
#include "sync/iphone/iPhoneServerExt.h"
#include "core/items/SyncDecisions.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <typeinfo>

namespace {

constexpr int LangError = 80;
constexpr int LangWrongPassword = 93;
constexpr int LangCalendarKind = 121;
constexpr int LangToDoKind = 122;
constexpr int LangContactKind = 124;
constexpr int LangPasswordKind = 128;
constexpr int LangSyncContacts = 1030;
constexpr int LangSyncEvents = 1032;
constexpr int LangSyncToDos = 1033;
constexpr int LangSyncPasswords = 1036;
constexpr int LangConflictText = 1204;
constexpr int LangConflictCaption = 1208;
constexpr int LangPortInUse = 4254;
constexpr int LangMasterPassPrompt = 4255;
constexpr int LangKindNotAvailable = 4299;

const QString NoMasterPassword = QStringLiteral("No master password on client");

// The kinds of the rows a step finalises.
enum TRowKind { rkContact, rkContGroup, rkEvent, rkTaskList, rkToDo, rkPassEntry, rkPassGroup };

QString RunErrorText(std::exception_ptr E) {
    try {
        std::rethrow_exception(E);
    } catch (const EVexaError& e) {
        return e.Message().isEmpty() ? QString::fromUtf8(typeid(e).name()) : e.Message();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? QString::fromUtf8(typeid(e).name()) : text;
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

int NumberParam(const QString& Text, int Default) {
    bool ok = false;
    const int value = Text.trimmed().toInt(&ok);
    return ok && value >= 0 ? value : Default;
}

} // namespace

TiPhoneReconciliation& iPhoneReconciliation() {
    static TiPhoneReconciliation table;
    return table;
}

// A step of the pass: a phone gone meanwhile closes the database only once
// the outermost step has returned.
class TiPhoneSync::TStepScope {
public:
    explicit TStepScope(TiPhoneSync& Run) : FRun(Run) { ++FRun.FStepDepth; }
    ~TStepScope() {
        if (--FRun.FStepDepth == 0 && FRun.FDisconnected) FRun.EndOfStep();
    }

private:
    TiPhoneSync& FRun;
};

// ---- entry -----------------------------------------------------------------------

void iPhoneSyncEntry(TDB& DB, TThreadParam& ThreadParam, TSynchrThread& Thread) {
    ShowStatus(ThreadParam.Name(), 0, true);
    struct THide {
        ~THide() { HideStatus(); }
    } hide;
    DB.CloseDataBase();
    auto sync = std::make_unique<TiPhoneSync>(DB, ThreadParam, Thread);
    Thread.ExecuteMessages();
}

void RegisterIPhoneSync() {
    InstallIPhoneReconciliation();
    TSyncAdapters::Register(stiPhone, &iPhoneSyncEntry);
}

// ---- creation --------------------------------------------------------------------

TiPhoneSync::TiPhoneSync(TDB& DB, TThreadParam& ThreadParam, TSynchrThread& Thread)
    : FDB(&DB), FThreadParam(&ThreadParam), FThread(&Thread) {
    auto server = std::make_unique<TiPhoneServerExt>();
    TiPhoneServerExt& s = *server;
    s.OnClientConnect = [this](QObject* Sender) { ConnectionStarted(Sender); };
    s.OnClientDisconnect = [this](QObject* Sender) { ConnectionEnded(Sender); };
    s.OnInfoReceived = [this](QObject* Sender) { InfoReceived(Sender); };
    s.OnContactsReceived = [this](QObject* Sender) { ContactsReceived(Sender); };
    s.OnCalendarsReceived = [this](QObject* Sender) { CalendarsReceived(Sender); };
    s.OnTasksReceived = [this](QObject* Sender) { TasksReceived(Sender); };
    s.OnPasswordsReceived = [this](QObject* Sender) { PasswordsReceived(Sender); };
    const TiPhoneServer::TiPSOnItemsTransfered counter = [this](qint32 Count, qint32 Total, bool& Cancel) {
        ItemsTransfered(Count, Total, Cancel);
    };
    s.OnContactsReceivedCount = s.OnContactsSentCount = s.OnEventsReceivedCount = s.OnEventsSentCount = counter;
    s.OnTasksReceivedCount = s.OnTasksSentCount = s.OnPasswordsReceivedCount = s.OnPasswordsSentCount = counter;
    s.SetProcessMessages([this] { ProcessServerMessages(); });
    s.OnWrongMasterPassword = [this](QObject* Sender) { WrongMasterPassword(Sender); };
    s.OnReadFailure = [this](std::exception_ptr Error) { ServerFailure(Error); };
    FThread->FOnError = [this](TSynchrThread& Sender) { SyncError(Sender); };

    if (Settings::Sync::FullLogs.Get()) {
        FLog = std::make_unique<TThreadLog>(QStringLiteral("iPhoneSync"));
        TThreadLog* log = FLog.get();
        s.OnLog = [log](QObject* Sender, const QString& Text) { log->Add(Sender, Text); };
    }

    FSyncItems = ThreadParam.ItemTypes();
    FDirection = ThreadParam.Direction();
    FDeleteItems = ThreadParam.DeleteItems();
    const QString device = ProfileParam(QStringLiteral("DeviceID"));
    FidDevice = qint32(quint32(quint64(TextHash64(device)) & 0xFFFFFFFFu));
    s.SetExpectedDeviceUUID(device);
    bool portOK = false;
    const uint port = ProfileParam(QStringLiteral("Port")).trimmed().toUInt(&portOK);
    s.SetPort(portOK && port > 0 && port <= 65535 ? quint16(port) : DefaultPort);
    const TDateTime today = TDateTime::Today();
    FDateRangeFrom = TDateTime(today.Value() - NumberParam(ProfileParam(QStringLiteral("DateRangeFrom")), DefaultDateRange));
    FDateRangeTo = TDateTime(today.Value() + NumberParam(ProfileParam(QStringLiteral("DateRangeTo")), DefaultDateRange));
    FiPhoneServer = std::move(server);

    try {
        FiPhoneServer->Start();
    } catch (const EVexaError& e) {
        if (!e.Message().contains(QStringLiteral("(10048)"))) throw;
        const QString text = GetLangStr(LangPortInUse);
        FThread->SetError(text);
        LogOut(QStringLiteral("Error: ") + text);
        return;
    }
    FThread->SetHint(QStringLiteral("IP: ") + FiPhoneServer->GetIPList().join(QStringLiteral(", ")) + QStringLiteral("\r\nPort: ") +
                     QString::number(FiPhoneServer->Port()));
    SetStatusText(QStringLiteral("Waiting for connection..."));
}

TiPhoneSync::~TiPhoneSync() {
    if (FThread->FOnError) FThread->FOnError = {};
    if (FiPhoneServer) {
        // Freeing the server tells a connected phone the sync is done.
        FiPhoneServer->OnClientDisconnect = {};
        FiPhoneServer->OnClientConnect = {};
    }
    FiPhoneServer.reset();
    FLog.reset();
}

QString TiPhoneSync::ProfileParam(const QString& Key) const { return FThreadParam->Params().Values(Key); }

void TiPhoneSync::LogOut(const QString& Text) {
    if (FiPhoneServer) FiPhoneServer->LogOut(Text);
}

bool TiPhoneSync::Cancelled() const {
    if (FDisconnected || FThread->Terminated()) return true;
    TStatusPtr status = FThread->GetStatus();
    return status && status->Cancel;
}

// ---- connection ------------------------------------------------------------------

void TiPhoneSync::ConnectionStarted(QObject*) {
    FThread->SetError(QString());
    if (TStatusPtr status = FThread->GetStatus()) status->Cancel = false;
    FDisconnected = false;
    FPassDone = false;
    SetStatusText(QStringLiteral("Client connected"));
}

void TiPhoneSync::ConnectionEnded(QObject*) {
    SetStatusPos(0, 0);
    if (FStepDepth > 0) {
        // The running step stops at its next cancel test, storing the rows
        // of what the phone confirmed; the database closes after it.
        FDisconnected = true;
        FThread->AbandonPendingCall();
        return;
    }
    FDisconnected = true;
    EndOfStep();
}

void TiPhoneSync::EndOfStep() {
    FDB->CloseDataBase();
    SetStatusText(QStringLiteral("Waiting for connection..."));
}

// ---- the pass --------------------------------------------------------------------

void TiPhoneSync::InfoReceived(QObject*) {
    TStepScope scope(*this);
    LogOut(QStringLiteral("InfoReceived"));
    TiPhoneServerExt& s = *FiPhoneServer;
    if (ProfileParam(QStringLiteral("DeviceID")) != s.UUID()) {
        s.ClientDisconnect();
        return;
    }
    QDeadlineTimer pause(100);
    while (!pause.hasExpired() && !Cancelled()) QThread::msleep(5);
    FMasterPass = ProfileParam(QStringLiteral("MasterPass"));
    FDB->OpenDataBase();
    FPassDone = false;
    for (TItemType kind : {itContact, itTask, itToDo, itPassEntry})
        if (FSyncItems & ItemTypeBit(kind)) {
            StartStep(kind);
            return;
        }
    FinishPass();
}

void TiPhoneSync::RaiseMissingKind(TItemType Kind) {
    const int name = Kind == itContact ? LangContactKind : Kind == itTask ? LangCalendarKind : Kind == itToDo ? LangToDoKind : LangPasswordKind;
    throw EVexaError(Format(GetLangStr(LangKindNotAvailable), {GetLangStr(name)}));
}

void TiPhoneSync::StartStep(TItemType Kind) {
    const TiPhoneReconciliation& r = iPhoneReconciliation();
    TiPhoneServerExt& s = *FiPhoneServer;
    switch (Kind) {
    case itContact:
        if ((!r.RunContacts && !r.AutoSyncContacts) || (!r.RunContGroups && !r.AutoSyncGroup)) RaiseMissingKind(Kind);
        SetStatusText(GetLangStr(LangSyncContacts));
        SetStatusSteps(4);
        NextStatusStep();
        s.GetContacts();
        break;
    case itTask:
        if ((!r.AutoSyncTasks && !r.RunEvents) || !(ProfileParam(QStringLiteral("SyncCalendars")) == u"1" ? bool(r.AutoSyncCalendars || r.RunCalendars) : bool(r.AutoSyncCategories || r.RunCategories)))
            RaiseMissingKind(Kind);
        SetStatusText(GetLangStr(LangSyncEvents));
        SetStatusSteps(3);
        NextStatusStep();
        s.GetCalendars(FDateRangeFrom, FDateRangeTo, false);
        break;
    case itToDo:
        if ((!r.AutoSyncToDoList && !r.RunToDoLists) || (!r.AutoSyncToDos && !r.RunToDos)) RaiseMissingKind(Kind);
        SetStatusText(GetLangStr(LangSyncToDos));
        SetStatusSteps(4);
        NextStatusStep();
        s.GetTasks();
        break;
    default:
        if ((!r.AutoSyncPassEntries && !r.RunPassEntries) || (!r.AutoSyncPassGroup && !r.RunPassGroups)) RaiseMissingKind(Kind);
        SetStatusText(GetLangStr(LangSyncPasswords));
        SetStatusSteps(4);
        NextStatusStep();
        s.GetPasswords(FMasterPass);
        break;
    }
}

void TiPhoneSync::NextStepAfter(TItemType Kind) {
    static constexpr TItemType order[] = {itContact, itTask, itToDo, itPassEntry};
    bool after = false;
    for (TItemType kind : order) {
        if (after && (FSyncItems & ItemTypeBit(kind))) {
            StartStep(kind);
            return;
        }
        if (kind == Kind) after = true;
    }
    FinishPass();
}

void TiPhoneSync::FinishPass() {
    FPassDone = true;
    FiPhoneServer->SyncDone();
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] {
            if (TSyncRunsView* view = SyncRunsView()) view->SetHideIfWait(true);
        }, Qt::QueuedConnection);
}

bool TiPhoneSync::ConfirmConflicts(TiPhoneNotSynced& NotSynced) {
    if (NotSynced.empty()) return false;
    return FThread->SynchrItems(NotSynced, Format(GetLangStr(LangConflictCaption), {FThreadParam->Name()}), GetLangStr(LangConflictText));
}

bool TiPhoneSync::CancelTest(TSyncInfoList* Rows, int Kind) {
    if (!Cancelled()) return false;
    if (FDisconnected && Rows) {
        LogOut(QStringLiteral("Phone gone: storing the confirmed rows"));
        FinaliseRows(*Rows, Kind);
        Rows->Store(false, false);
    }
    return true;
}

void TiPhoneSync::FinaliseRows(TSyncInfoList& Rows, int Kind) {
    // Where each row's record stands: listed (not freed), confirmed, and
    // the identifier and hash the row takes.
    struct TState {
        bool Listed = false;
        bool Pending = false;
        bool Named = false;
        qint64 Remote = 0;
        qint32 Hash = 0;
        QString ID;
    };
    TiPhoneServerExt& s = *FiPhoneServer;
    QSet<const void*> listed;
    auto collect = [&](qsizetype Count, auto Get) {
        for (qsizetype i = 0; i < Count; ++i) listed.insert(Get(i));
    };
    switch (Kind) {
    case rkContact: collect(s.ContactsCount(), [&](qsizetype i) { return s.GetContact(i); }); break;
    case rkContGroup: collect(s.ContGroupsCount(), [&](qsizetype i) { return s.GetContGroup(i); }); break;
    case rkEvent: collect(s.EventsCount(), [&](qsizetype i) { return s.GetEvent(i); }); break;
    case rkTaskList: collect(s.TaskListsCount(), [&](qsizetype i) { return s.GetTaskList(i); }); break;
    case rkToDo: collect(s.TasksCount(), [&](qsizetype i) { return s.GetTask(i); }); break;
    case rkPassEntry: collect(s.PasswordsCount(), [&](qsizetype i) { return s.GetPassword(i); }); break;
    default: collect(s.PassGroupsCount(), [&](qsizetype i) { return s.GetPassGroup(i); }); break;
    }
    auto stateOf = [&](void* Record) {
        TState st;
        if (!Record || !listed.contains(Record)) return st;
        st.Listed = true;
        auto fill = [&](auto* r, const QString& ID, qint64 Remote, qint32 Hash) {
            st.Pending = r->Updated() || r->Deleted() || r->Error() != 0;
            st.Named = !ID.isEmpty() && ID != u"0";
            st.ID = ID;
            st.Remote = Remote;
            st.Hash = Hash;
        };
        switch (Kind) {
        case rkContact: {
            auto* r = static_cast<TiPSContact*>(Record);
            fill(r, r->ID() ? QString::number(r->ID()) : QString(), r->ID(), 0);
            break;
        }
        case rkContGroup: {
            auto* r = static_cast<TiPSContGroup*>(Record);
            fill(r, r->ID() ? QString::number(r->ID()) : QString(), r->ID(), qint32(TextHash64(r->Name())));
            break;
        }
        case rkEvent: {
            auto* r = static_cast<TiPSEvent*>(Record);
            fill(r, r->ID(), TextHash64(r->ID()), 0);
            break;
        }
        case rkTaskList: {
            auto* r = static_cast<TiPSTaskList*>(Record);
            fill(r, r->ID(), TextHash64(r->ID()), 0);
            break;
        }
        case rkToDo: {
            auto* r = static_cast<TiPSTask*>(Record);
            fill(r, r->ID(), TextHash64(r->ID()), 0);
            break;
        }
        case rkPassEntry: {
            auto* r = static_cast<TiPSPassword*>(Record);
            fill(r, r->ID(), TextHash64(r->ID()), 0);
            break;
        }
        default: {
            auto* r = static_cast<TiPSPassGroup*>(Record);
            fill(r, r->ID(), TextHash64(r->ID()), qint32(TextHash64(r->Title())));
            break;
        }
        }
        return st;
    };
    auto forget = [&](TSyncInfo* Row) {
        // Kept out of the table: the next pass offers the item again.
        Row->IsNew = false;
        Row->Changed = false;
        Row->PRecord = nullptr;
    };
    for (qsizetype i = 0; i < Rows.Count(); ++i) {
        TSyncInfo* row = Rows[i];
        if (!row->PRecord) continue;
        const TState st = stateOf(row->PRecord);
        if (row->Hash() == 1) {
            if (!st.Listed || st.Pending || !st.Named) {
                LogOut(QStringLiteral("Not stored on the phone: ") + QString::number(row->idLocalRecord()));
                forget(row);
                continue;
            }
            row->SetidRecord(st.Remote);
            row->SetHash(st.Hash);
            if (Kind == rkPassGroup) LogOut(QStringLiteral("Add4 %1 %2").arg(row->idLocalRecord()).arg(st.ID));
        } else if (st.Listed && st.Pending) {
            // An operation the phone has not confirmed: the row stays as it was.
            if (row->IsNew) forget(row);
            else row->Changed = false;
            continue;
        }
        row->PRecord = nullptr;
    }
}

void TiPhoneSync::ContactsReceived(QObject*) {
    TStepScope scope(*this);
    const TiPhoneReconciliation& r = iPhoneReconciliation();
    TiPhoneServerExt& s = *FiPhoneServer;
    auto contRows = std::make_unique<TSyncInfoList>(*FDB, stiPhone);
    if (!r.AutoSyncContacts) {
        // The pairings are stored by the pass, whatever stopped it.
        const bool done = r.RunContacts(*this, *contRows);
        if (CancelTest(nullptr, rkContact) || !done) return;
        NextStatusStep();
    } else {
        TiPhoneNotSynced notSynced;
        r.AutoSyncContacts(*this, *contRows, notSynced);
        if (CancelTest(nullptr, rkContact)) return;
        if (ConfirmConflicts(notSynced)) {
            SetStatusText(GetLangStr(LangSyncContacts));
            if (r.SyncContacts) r.SyncContacts(*this, *contRows, notSynced);
        }
        if (CancelTest(contRows.get(), rkContact)) return;
        NextStatusStep();
        LogOut(QStringLiteral("AnSContactsStore"));
        s.BatchStoreContacts(true);
        if (CancelTest(contRows.get(), rkContact)) return;
        FinaliseRows(*contRows, rkContact);
        contRows->Store(false, false);
        }
    auto grRows = std::make_unique<TSyncInfoList>(*FDB, stiPhone);
    if (!r.AutoSyncGroup) {
        const bool done = r.RunContGroups(*this, *grRows, *contRows);
        if (CancelTest(nullptr, rkContGroup) || !done) return;
        NextStepAfter(itContact);
        return;
    }
    r.AutoSyncGroup(*this, *grRows, *contRows);
    if (CancelTest(grRows.get(), rkContGroup)) return;
    LogOut(QStringLiteral("ContactsStore"));
    s.BatchStoreContacts(true);
    if (CancelTest(grRows.get(), rkContGroup)) return;
    FinaliseRows(*grRows, rkContGroup);
    grRows->Store(false, false);
    NextStepAfter(itContact);
}

void TiPhoneSync::CalendarsReceived(QObject*) {
    TStepScope scope(*this);
    const TiPhoneReconciliation& r = iPhoneReconciliation();
    TiPhoneServerExt& s = *FiPhoneServer;
    std::unique_ptr<TSyncInfoList> categRows, calRows;
    if (ProfileParam(QStringLiteral("SyncCalendars")) != u"1") {
        categRows = std::make_unique<TSyncInfoList>(*FDB, stiPhone);
        if (!r.AutoSyncCategories) {
            const bool done = r.RunCategories(*this, *categRows);
            if (CancelTest(nullptr, rkEvent) || !done) return;
        } else {
            r.AutoSyncCategories(*this, *categRows);
            if (CancelTest(nullptr, rkEvent)) return;
            categRows->Store(false, false);
        }
    } else {
        calRows = std::make_unique<TSyncInfoList>(*FDB, stiPhone);
        if (!r.AutoSyncCalendars) {
            const bool done = r.RunCalendars(*this, *calRows);
            if (CancelTest(nullptr, rkEvent) || !done) return;
        } else {
            r.AutoSyncCalendars(*this, *calRows);
            if (CancelTest(nullptr, rkEvent)) return;
            calRows->Store(false, false);
        }
    }
    auto taskRows = std::make_unique<TSyncInfoList>(*FDB, stiPhone);
    if (!r.AutoSyncTasks) {
        const bool done = r.RunEvents(*this, *taskRows, categRows.get(), calRows.get());
        if (CancelTest(nullptr, rkEvent) || !done) return;
        NextStatusStep();
        NextStepAfter(itTask);
        return;
    }
    TiPhoneNotSynced notSynced;
    r.AutoSyncTasks(*this, *taskRows, categRows.get(), calRows.get(), notSynced, FDateRangeFrom, FDateRangeTo);
    if (CancelTest(nullptr, rkEvent)) return;
    if (ConfirmConflicts(notSynced)) {
        SetStatusText(GetLangStr(LangSyncEvents));
        if (r.SyncTasks) r.SyncTasks(*this, *taskRows, categRows.get(), calRows.get(), notSynced);
    }
    if (CancelTest(taskRows.get(), rkEvent)) return;
    NextStatusStep();
    LogOut(QStringLiteral("CalendarsStore"));
    s.BatchStoreCalendars(true);
    if (CancelTest(taskRows.get(), rkEvent)) return;
    FinaliseRows(*taskRows, rkEvent);
    taskRows->Store(false, false);
    NextStepAfter(itTask);
}

void TiPhoneSync::TasksReceived(QObject*) {
    TStepScope scope(*this);
    const TiPhoneReconciliation& r = iPhoneReconciliation();
    TiPhoneServerExt& s = *FiPhoneServer;
    auto listRows = std::make_unique<TSyncInfoList>(*FDB, stiPhone);
    if (!r.AutoSyncToDoList) {
        const bool done = r.RunToDoLists(*this, *listRows);
        if (CancelTest(nullptr, rkTaskList) || !done) return;
    } else {
        r.AutoSyncToDoList(*this, *listRows);
        if (CancelTest(listRows.get(), rkTaskList)) return;
        LogOut(QStringLiteral("TasksStore"));
        s.BatchStoreTasks(true);
        if (CancelTest(listRows.get(), rkTaskList)) return;
        FinaliseRows(*listRows, rkTaskList);
        listRows->Store(false, false);
    }
    auto toDoRows = std::make_unique<TSyncInfoList>(*FDB, stiPhone);
    if (!r.AutoSyncToDos) {
        const bool done = r.RunToDos(*this, *toDoRows, *listRows);
        if (CancelTest(nullptr, rkToDo) || !done) return;
        NextStepAfter(itToDo);
        return;
    }
    TiPhoneNotSynced notSynced;
    r.AutoSyncToDos(*this, *toDoRows, *listRows, notSynced);
    if (CancelTest(nullptr, rkToDo)) return;
    if (ConfirmConflicts(notSynced)) {
        SetStatusText(GetLangStr(LangSyncToDos));
        if (r.SyncToDos) r.SyncToDos(*this, *toDoRows, *listRows, notSynced);
    }
    if (CancelTest(toDoRows.get(), rkToDo)) return;
    LogOut(QStringLiteral("TasksStore"));
    s.BatchStoreTasks(true);
    if (CancelTest(toDoRows.get(), rkToDo)) return;
    FinaliseRows(*toDoRows, rkToDo);
    toDoRows->Store(false, false);
    NextStepAfter(itToDo);
}

void TiPhoneSync::PasswordsReceived(QObject*) {
    TStepScope scope(*this);
    const TiPhoneReconciliation& r = iPhoneReconciliation();
    TiPhoneServerExt& s = *FiPhoneServer;
    auto passRows = std::make_unique<TSyncInfoList>(*FDB, stiPhone);
    if (!r.AutoSyncPassEntries) {
        const bool done = r.RunPassEntries(*this, *passRows);
        if (CancelTest(nullptr, rkPassEntry) || !done) return;
        NextStatusStep();
    } else {
        TiPhoneNotSynced notSynced;
        r.AutoSyncPassEntries(*this, *passRows, notSynced);
        if (CancelTest(nullptr, rkPassEntry)) return;
        if (ConfirmConflicts(notSynced)) {
            SetStatusText(GetLangStr(LangSyncPasswords));
            if (r.SyncPassEntries) r.SyncPassEntries(*this, *passRows, notSynced);
        }
        if (CancelTest(passRows.get(), rkPassEntry)) return;
        NextStatusStep();
        LogOut(QStringLiteral("PasswordsStore"));
        s.BatchStorePasswords(true);
        if (CancelTest(passRows.get(), rkPassEntry)) return;
        FinaliseRows(*passRows, rkPassEntry);
        passRows->Store(false, false);
        }
    auto grRows = std::make_unique<TSyncInfoList>(*FDB, stiPhone);
    if (!r.AutoSyncPassGroup) {
        const bool done = r.RunPassGroups(*this, *grRows, *passRows);
        if (CancelTest(nullptr, rkPassGroup) || !done) return;
        FinishPass();
        return;
    }
    r.AutoSyncPassGroup(*this, *grRows, *passRows);
    if (CancelTest(grRows.get(), rkPassGroup)) return;
    LogOut(QStringLiteral("PasswordsStore"));
    s.BatchStorePasswords(true);
    if (CancelTest(grRows.get(), rkPassGroup)) return;
    FinaliseRows(*grRows, rkPassGroup);
    grRows->Store(false, false);
    FinishPass();
}

// ---- master password -------------------------------------------------------------

void TiPhoneSync::ShowWrongPassword() {
    const QString text = GetLangStr(LangWrongPassword), caption = GetLangStr(LangError);
    FThread->CallInUserInterface([&] { ShowMessageBox(text, caption, 0x10); });
}

QString TiPhoneSync::AskMasterPassword() {
    QString answer;
    const QString prompt = GetLangStr(LangMasterPassPrompt);
    FThread->CallInUserInterface([&] {
        QString typed;
        if (InputPassword(prompt, typed, QString(), true, QString())) answer = typed;
    });
    return answer;
}

void TiPhoneSync::WrongMasterPassword(QObject*) {
    TStepScope scope(*this);
    LogOut(QStringLiteral("Wrong master password"));
    ShowWrongPassword();
    FMasterPass.clear();
    const QString answer = Cancelled() ? QString() : AskMasterPassword();
    if (Cancelled()) return;
    if (answer.isEmpty()) {
        FinishPass();
        return;
    }
    FMasterPass = answer;
    // Kept as the profile's secret, never as plain text in its row.
    FThreadParam->Params().SetValue(QStringLiteral("MasterPass"), answer);
    FThreadParam->Store(false);
    FiPhoneServer->GetPasswords(answer);
}

// ---- progress, waits, failures ---------------------------------------------------

void TiPhoneSync::ItemsTransfered(qint32 Count, qint32 TotalCount, bool& Cancel) {
    if (TotalCount > 0) SetStatusPos(Count, TotalCount);
    Cancel = Cancelled();
}

void TiPhoneSync::ProcessServerMessages() {
    FThread->ProcessMessages();
    if (Cancelled()) {
        FiPhoneServer->SetStoringBlocked(false);
        return;
    }
    // Up to 50 ms for the next event; the timer only ends the wait.
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    if (!dispatcher) {
        QThread::msleep(50);
        return;
    }
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(50);
    dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
}

void TiPhoneSync::ServerFailure(std::exception_ptr Error) {
    const QString text = RunErrorText(Error);
    if (text == NoMasterPassword) {
        // The app keeps no master password: no password step this pass.
        LogOut(text);
        if (FiPhoneServer->ClientConnected()) FinishPass();
        return;
    }
    ReportError(text);
}

void TiPhoneSync::SyncError(TSynchrThread&) { ReportError(RunErrorText(std::current_exception())); }

void TiPhoneSync::ReportError(const QString& Text) {
    TStatusPtr status = FThread->GetStatus();
    if (!(status && status->Cancel)) {
        FThread->SetError(Text);
        LogOut(QStringLiteral("Error: ") + Text);
    } else {
        LogOut(Text);
    }
    // Without a phone there is nobody to tell; the real error stays the run's.
    try {
        FiPhoneServer->ClientDisconnect();
    } catch (const EVexaError& e) {
        LogOut(e.Message());
    }
}
