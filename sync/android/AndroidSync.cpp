/*
 * Runs one Android profile as a conversation with the phone: server callbacks and thread messages
 * drive it, and one kind of item is finished before the next is requested. AndroidSyncEntry builds
 * the TAndroidSync, whose constructor starts the server, and then runs the thread's messages.
 * After identification, InfoReceived leads to AttachmentsReceived, which starts the first wanted
 * kind; the phone's replies then come to RunOwnKind, which may run twice for a kind, with
 * FFirstStep telling the two calls apart. FinishOwnKind commits the kind's transaction and
 * NextKindAfter moves on until FinishSync. The working lists are members that live across replies,
 * so they are released when a kind is finished or the connection ends.
 */
#include "sync/android/AndroidSync.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Contact.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "sync/android/AndroidAttachmentSync.h"
#include "sync/android/AndroidNativeSync.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSheetConvert.h"
#include "sync/android/AndroidSyncEvents.h"
#include "sync/android/AndroidSyncNotes.h"
#include "sync/android/AndroidSyncPasswords.h"
#include "sync/android/AndroidSyncToDos.h"
#include "sync/android/AndroidSyncVexaContacts.h"
#include "sync/android/AndroidTwoPass.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/framework/SyncThreads.h"
#include "sync/framework/SyncRunsView.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <QAbstractEventDispatcher>

#include <array>
#include <cmath>
#include <typeinfo>

namespace {

// Numbers of the program's language texts, looked up with GetLangStr at the moment of use.
constexpr int LangError = 80;
constexpr int LangWrongPassword = 93;
constexpr int LangSyncContacts = 1030;
constexpr int LangSyncNotes = 1031;
constexpr int LangSyncEvents = 1032;
constexpr int LangSyncToDos = 1033;
constexpr int LangSyncPasswords = 1036;
constexpr int LangConflictText = 1204;
constexpr int LangConflictCaption = 1208;
constexpr int LangMasterPassPrompt = 4247;
constexpr int LangOldApp = 4250;
constexpr int LangPortInUse = 4254;
constexpr int LangDisconnected = 4292;
constexpr int LangKindNotAvailable = 4298;

// Used when the profile's Port is missing, is no number, or lies outside 1 to 65535.
constexpr quint16 DefaultPort = 21114;
// InfoReceived turns away a phone that reports a lower sync version than this.
constexpr int MinSyncVersion = 9;

// The kinds of the run in their order.
constexpr std::array<TItemType, 5> KindOrder{itContact, itTask, itToDo, itNote, itPassEntry};

// Language text with the kind's name, for the message of RaiseMissingKind. The default branch
// serves itPassEntry.
int KindNameText(TItemType Kind) {
    switch (Kind) {
    case itContact: return 124;
    case itTask: return 121;
    case itToDo: return 122;
    case itNote: return 123;
    default: return 128;
    }
}

int KindStatusText(TItemType Kind) {
    switch (Kind) {
    case itContact: return LangSyncContacts;
    case itTask: return LangSyncEvents;
    case itToDo: return LangSyncToDos;
    case itNote: return LangSyncNotes;
    default: return LangSyncPasswords;
    }
}

// The server's family for a kind; RunOwnKind uses it both to request items and to send the batch,
// so the two must agree.
TAnSFamily FamilyOfKind(TItemType Kind) {
    switch (Kind) {
    case itContact: return afVexaContacts;
    case itTask: return afVexaCalendar;
    case itToDo: return afTasks;
    case itNote: return afNotes;
    default: return afPasswords;
    }
}

// The steps are installed once, on the first call, and handed out by reference from one shared
// table. The slot numbers here must follow the order of KindOrder, because the lookup below uses
// the position found there as the index.
TAndroidKindSteps& StepsSlot(TItemType Kind) {
    static TAndroidKindSteps steps[5];
    static const bool installed = [] {
        InstallAndroidVexaContactSteps(steps[0]);
        InstallAndroidEventSteps(steps[1]);
        InstallAndroidToDoSteps(steps[2]);
        InstallAndroidNoteSteps(steps[3]);
        InstallAndroidPasswordSteps(steps[4]);
        return true;
    }();
    (void)installed;
    // For example, itToDo stands at position 2 of KindOrder and so gives steps[2], filled by
    // InstallAndroidToDoSteps. A kind that is not in KindOrder falls through to the slot of the
    // passwords.
    for (size_t i = 0; i < KindOrder.size(); ++i)
        if (KindOrder[i] == Kind) return steps[i];
    return steps[4];
}

// Rethrows the exception being handled in order to sort it by type, so it may be called only while
// a catch block is active; with no current exception the bare throw would end the program. An
// empty message is replaced by the type's name, so the error text is not empty, which matters
// because SyncCancelled takes an empty error for none.
QString ExceptionText() {
    try {
        throw;
    } catch (const EVexaError& e) {
        return e.Message().isEmpty() ? QString::fromUtf8(typeid(e).name()) : e.Message();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? QString::fromUtf8(typeid(e).name()) : text;
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

TAndroidKindSteps& AndroidKindSteps(TItemType Kind) { return StepsSlot(Kind); }

// -- TAndroidSyncThread -------------------------------------------------------

TAndroidSyncThread::TAndroidSyncThread(qint32 idThread, TDB& DB, bool Scheduled)
    : TSynchrThread(idThread, DB, stAndroid, Scheduled) {}

TAndroidSyncThread::~TAndroidSyncThread() = default;

// Run and server change together under the lock, since PhoneSessionActive can read the server from
// another thread. Both are set to null before the run is destroyed.
void TAndroidSyncThread::SetRun(TAndroidSync* Run, TAndroidServerExt* Server) {
    std::lock_guard guard(FRunLock);
    FRun = Run;
    FAndroidServer = Server;
}

// The lock is held during all the questions to the server, so SetRun cannot clear the pointer, and
// the run cannot go on to destroy the server, in the middle of them. A connected phone counts only
// once it has identified itself.
bool TAndroidSyncThread::PhoneSessionActive() const {
    std::lock_guard guard(FRunLock);
    return FAndroidServer && !Finished() && FAndroidServer->ClientConnected() && FAndroidServer->ClientIdentified();
}

void TAndroidSyncThread::HandleMessage(int Msg, qintptr, qintptr) {
    if (Msg != WM_ANDROID_DATA && Msg != WM_ANDROID_CONNECTED && Msg != WM_ANDROID_DISCONNECTED) return;
    // Inside a handler (a batch wait parses the statuses) a connection's end
    // waits for the outermost handler, and whatever arrives after it waits too.
    if (FDepth > 0 && (Msg != WM_ANDROID_DATA || !FDeferred.empty())) {
        // For example, if a disconnect and then data arrive during a batch wait, both are queued
        // and later handled in that order. Data arriving with an empty queue is handled at once,
        // nested, because the waiting handler needs those replies to go on.
        FDeferred.push_back(Msg);
        return;
    }
    ++FDepth;
    std::exception_ptr error;
    try {
        Dispatch(Msg);
    } catch (...) {
        // The failure is kept rather than thrown at once, so that the deferred messages, such as
        // the end of the connection, are still handled before it leaves this method.
        error = std::current_exception();
    }
    --FDepth;
    if (FDepth == 0) {
        while (!FDeferred.empty()) {
            const int next = FDeferred.front();
            FDeferred.pop_front();
            // The depth is raised again for a deferred message, so a connection message that
            // arrives while it runs joins the end of the queue and is taken by this same loop.
            ++FDepth;
            try {
                Dispatch(next);
            } catch (...) {
                // Each failure is reported on its own; only one can leave here.
                if (FOnError) FOnError(*this);
                else if (!error) error = std::current_exception();
            }
            --FDepth;
        }
    }
    if (error) std::rethrow_exception(error);
}

// Copies the run pointer under the lock and releases the lock before the handler starts. A handler
// can last as long as a whole kind, and PhoneSessionActive would otherwise block for that time.
void TAndroidSyncThread::Dispatch(int Msg) {
    TAndroidSync* run;
    {
        std::lock_guard guard(FRunLock);
        run = FRun;
    }
    // Messages still in the queue after SetRun(nullptr, nullptr) are dropped here.
    if (!run) return;
    switch (Msg) {
    case WM_ANDROID_DATA: run->FAndroidServer->DoParseData(); break;
    case WM_ANDROID_CONNECTED: run->DoConnectionStarted(); break;
    case WM_ANDROID_DISCONNECTED: run->DoConnectionEnded(); break;
    default: break;
    }
}

std::unique_ptr<TBaseSynchrThread> CreateAndroidSyncThread(qint32 idThread, TDB& DB, bool Scheduled) {
    return std::make_unique<TAndroidSyncThread>(idThread, DB, Scheduled);
}

// The body of the run's thread: it lasts until ExecuteMessages returns. The local objects are
// destroyed in reverse order, so the thread first forgets the run, then the run stops its server,
// and the status is hidden last, also when an exception passes through.
void AndroidSyncEntry(TDB& DB, TThreadParam& Profile, TSynchrThread& Thread) {
    ShowStatus(Profile.Name(), 0, true);
    struct THide {
        ~THide() { HideStatus(); }
    } hide;
    // The database stays closed while the run waits for a phone; InfoReceived opens it and
    // DoConnectionEnded closes it again.
    DB.CloseDataBase();
    // Waiting for a phone counts as finished; DoConnectionStarted takes the mark back when one
    // connects.
    if (TStatusPtr status = Thread.GetStatus()) status->Finished = true;
    auto* androidThread = dynamic_cast<TAndroidSyncThread*>(&Thread);
    auto sync = std::make_unique<TAndroidSync>(DB, Profile, Thread);
    if (sync->FAndroidServer) {
        sync->FAndroidServer->SetParseThreadID(&Thread);
        if (androidThread) androidThread->SetRun(sync.get(), sync->FAndroidServer.get());
    }
    // Must be declared after sync, so that its destructor runs while the TAndroidSync and its
    // server still exist.
    struct TRelease {
        TAndroidSyncThread* Thread;
        ~TRelease() {
            if (Thread) Thread->SetRun(nullptr, nullptr);
        }
    } release{androidThread};
    Thread.ExecuteMessages();
}

// Takes the lock of the thread list first and the run's own lock inside PhoneSessionActive. Code
// that holds a run's lock must therefore not ask for the list's lock, or the two could wait for
// each other. Without a lock or a list the answer is no.
bool IsPhoneSessionActive(qint32 idProfile) {
    std::mutex* lock = SyncThreadsLock();
    if (!lock) return false;
    std::lock_guard guard(*lock);
    TSyncThreadList* list = SyncThreads();
    if (!list) return false;
    for (const auto& run : *list) {
        auto* android = dynamic_cast<TAndroidSyncThread*>(run.get());
        if (android && android->idThread() == idProfile && android->PhoneSessionActive()) return true;
    }
    return false;
}

namespace {

// The main window's question before it starts an Android profile.
class TPhoneSyncShell final : public IPhoneSyncShell {
public:
    bool PhoneSessionActive(qint32 idProfile) override { return IsPhoneSessionActive(idProfile); }
};

// Has static lifetime because RegisterAndroidSync hands out its address.
TPhoneSyncShell PhoneSyncShell;

} // namespace

// Threads made through the registered factory are marked as scheduled; other callers of
// CreateAndroidSyncThread choose the flag themselves.
void RegisterAndroidSync() {
    TSyncAdapters::RegisterThreadFactory(stAndroid, [](qint32 idThread, TDB& DB) {
        return CreateAndroidSyncThread(idThread, DB, true);
    });
    TSyncAdapters::Register(stAndroid, &AndroidSyncEntry);
    RegisterShellInterface<IPhoneSyncShell>(&PhoneSyncShell);
}

// -- TAndroidSync -------------------------------------------------------------

TAndroidSync::TAndroidSync(TDB& DB, TThreadParam& Profile, TSynchrThread& Thread)
    : FDB(&DB), FThreadParam(&Profile), FThread(&Thread) {
    // All callbacks are attached before the server starts, so none can be missed. They capture
    // this object, which is why the destructor stops the server before anything else is released.
    auto server = std::make_unique<TAndroidServerExt>();
    TAndroidServerExt& s = *server;
    s.OnClientConnect = [this](TObject* Sender) { ConnectionStarted(Sender); };
    s.OnClientDisconnect = [this](TObject* Sender) { ConnectionEnded(Sender); };
    s.OnInfoReceived = [this](TObject* Sender) { InfoReceived(Sender); };
    // Both contact callbacks lead to the same handler, which asks NewContactsType which way to go.
    s.OnContactsReceived = [this](TObject* Sender) { ContactsReceived(Sender); };
    s.OnReceived[afVexaContacts] = [this](TObject* Sender) { ContactsReceived(Sender); };
    s.OnReceived[afVexaCalendar] = [this](TObject* Sender) { EventsReceived(Sender); };
    s.OnReceived[afTasks] = [this](TObject* Sender) { TasksReceived(Sender); };
    s.OnReceived[afNotes] = [this](TObject* Sender) { NotesReceived(Sender); };
    s.OnReceived[afPasswords] = [this](TObject* Sender) { PasswordsReceived(Sender); };
    s.OnReceived[afAttachments] = [this](TObject* Sender) { AttachmentsReceived(Sender); };
    s.OnWrongMasterPassword = [this](TObject* Sender) { WrongMasterPassword(Sender); };
    const TAnSOnItemsTransfered counter = [this](qint32 Count, qint32 Total, bool& Cancel) {
        ItemsTransfered(Count, Total, Cancel);
    };
    s.OnContactsReceivedCount = counter;
    s.OnContactsSentCount = counter;
    for (int f = 0; f < afFamilyCount; ++f) {
        s.OnReceivedCount[f] = counter;
        s.OnSentCount[f] = counter;
    }
    s.ProcessMessages = [this] { ProcessServerMessages(); };
    FThread->FOnError = [this](TSynchrThread& Sender) { SyncError(Sender); };

    // The log callback holds a bare pointer to FLog, so the log has to outlive the server; the
    // destructor resets them in that order.
    if (Settings::Sync::FullLogs.Get()) {
        FLog = std::make_unique<TThreadLog>(QStringLiteral("AndroidSync"));
        TThreadLog* log = FLog.get();
        s.OnLog = [log](QObject* Sender, const QString& Text) { log->Add(Sender, Text); };
    }
    s.SetFullLog(Settings::Sync::FullLogs.Get());
    s.SetVexaWinVersion(QStringLiteral("Pro ") + ProgramVersion);

    FSyncItems = Profile.ItemTypes();
    FDirection = Profile.Direction();
    FDeleteItems = Profile.DeleteItems();

    // For example, " 8080 " gives 8080, while "70000", "0" and "abc" all give DefaultPort.
    bool portOK = false;
    const uint port = ProfileParam(QStringLiteral("Port")).trimmed().toUInt(&portOK);
    s.SetPort(portOK && port > 0 && port <= 65535 ? quint16(port) : DefaultPort);
    // The member is set before Start, so that LogOut works if starting fails and callbacks find
    // the server.
    FAndroidServer = std::move(server);
    try {
        FAndroidServer->Start(ProfileParam(QStringLiteral("DeviceID")));
    } catch (const EVexaError& e) {
        // 10048 is the Windows socket error for an address already in use. This case becomes an
        // error text on the thread and the constructor still completes; other failures are passed
        // on to the caller.
        if (!e.Message().contains(QStringLiteral("(10048)"))) throw;
        const QString text = GetLangStr(LangPortInUse);
        FThread->SetError(text);
        LogOut(QStringLiteral("Error: ") + text);
        return;
    }
    FThread->SetHint(QStringLiteral("IP: ") + FAndroidServer->GetIPList().join(QStringLiteral(", ")) +
                     QStringLiteral("\r\nPort: ") + QString::number(FAndroidServer->Port()));
    // Only the exact value "0" turns attachments off; a missing parameter leaves them on.
    FAndroidServer->SetDontSyncAttachments(ProfileParam(QStringLiteral("SyncAttachm")) == u"0");
}

// The working lists go before the server because the attachments were created with a reference to
// it, and the log goes last because the server may write to it until then.
TAndroidSync::~TAndroidSync() {
    if (FThread->FOnError) FThread->FOnError = {};
    if (FAndroidServer) {
        // Stopping disconnects a phone on this thread: nothing is handed over.
        FAndroidServer->OnClientDisconnect = {};
        FAndroidServer->OnClientConnect = {};
        FAndroidServer->Stop();
    }
    FreeWorkingLists();
    FAndroidServer.reset();
    FLog.reset();
}

QString TAndroidSync::ProfileParam(const QString& Key) const { return FThreadParam->Params().Values(Key); }

// True after an error as well as after a cancel. The kind handlers test it after each longer step
// and simply return, leaving the clearing up to DoConnectionEnded.
bool TAndroidSync::SyncCancelled() const { return !FThread->Error().isEmpty() || StatusCancelled(); }

void TAndroidSync::LogOut(const QString& Text) {
    if (FAndroidServer) FAndroidServer->LogOut(Text);
}

// Sleeps in pieces of at most 5 ms so that a cancel cuts the wait short. No messages are handled
// meanwhile.
void TAndroidSync::ShortWait(int Ms) {
    QDeadlineTimer deadline(Ms);
    while (!deadline.hasExpired() && !StatusCancelled()) QThread::msleep(std::min<qint64>(5, deadline.remainingTime()));
}

void TAndroidSync::FinishSync() {
    // Set before the server is told, so that the disconnect which follows is taken as a normal end
    // and not reported as a lost connection.
    FSyncDone = true;
    FAndroidServer->SyncDone();
    // The view belongs to the user interface, so the change is queued to the application's thread;
    // this thread does not wait for it.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] {
            if (TSyncRunsView* view = SyncRunsView()) view->SetHideIfWait(true);
        }, Qt::QueuedConnection);
}

// -- Connection ---------------------------------------------------------------

void TAndroidSync::ConnectionStarted(TObject*) { FThread->PostThreadMessage(WM_ANDROID_CONNECTED, 0, 0); }

// Puts the run back to its starting state for a new connection. The error and the cancel mark of
// the previous connection must go, since ConnectionEnded sets Cancel and SyncCancelled would
// otherwise stop every step at once.
void TAndroidSync::DoConnectionStarted() {
    SetStatusText(QStringLiteral("Client connected"));
    FThread->SetError(QString());
    if (TStatusPtr status = FThread->GetStatus()) {
        status->Finished = false;
        status->Cancel = false;
    }
    FFirstStep = true;
    FSyncDone = false;
    FEnded = false;
}

// Only sets flags and posts a message. The lists cannot be freed here, because a handler further
// up the stack may still be working with them.
void TAndroidSync::ConnectionEnded(TObject*) {
    // Every running step and batch wait ends at its next test; the release
    // follows on the run's thread once its handler has returned.
    if (TStatusPtr status = FThread->GetStatus()) status->Cancel = true;
    // A conflict list or prompt of this connection closes unanswered.
    FThread->AbandonPendingCall();
    FThread->PostThreadMessage(WM_ANDROID_DISCONNECTED, 0, 0);
}

// Made on first use and then kept, so the notes' default font is read from the settings at that
// moment; after RichViewFree the next call reads it again.
TAnSRichView& TAndroidSync::GetRichView() {
    if (!FRichView) FRichView = std::make_unique<TAnSRichView>();
    return *FRichView;
}

void TAndroidSync::RichViewFree() { FRichView.reset(); }

// Drops whatever an unfinished kind left behind, starting with its uncommitted transaction.
// Calling it twice does no harm, as happens when the destructor follows DoConnectionEnded. The set
// of finished kinds is not touched; InfoReceived clears that.
void TAndroidSync::FreeWorkingLists() {
    FKindTransaction.reset();
    FTwoPass.reset();
    FTabTwoPass.reset();
    FSheetLoadIDs.clear();
    FRichView.reset();
    FContacts.reset();
    FFieldSyncInfo.reset();
    FSyncInfo.reset();
    FItemInfo.reset();
    FContSyncInfo.reset();
    FGrSyncInfo.reset();
    FCategSyncInfo.reset();
    FTasks.reset();
    FListSyncInfo.reset();
    FToDos.reset();
    FPassEntries.reset();
    FTreeSyncInfo.reset();
    FNotes.reset();
    FTabSyncInfo.reset();
    FTabItemInfo.reset();
    FAttachments.reset();
}

// Runs once per connection, guarded by FEnded. The lists are freed before the database is closed,
// because the open transaction among them still needs it. After FinishSync no error is set, an
// error already there is kept, and otherwise the loss of the connection becomes the error.
void TAndroidSync::DoConnectionEnded() {
    if (FEnded) return;
    FEnded = true;
    FreeWorkingLists();
    FDB->CloseDataBase();
    TStatusPtr status = FThread->GetStatus();
    if (FSyncDone) {
        if (status) status->Finished = true;
        return;
    }
    if (FThread->Error().isEmpty()) {
        const QString text = GetLangStr(LangDisconnected);
        FThread->SetError(text);
        LogOut(QStringLiteral("Error: ") + text);
    }
    if (status) status->Finished = true;
}

// -- Identification and the choice of kinds -----------------------------------

void TAndroidSync::InfoReceived(TObject*) {
    LogOut(QStringLiteral("InfoReceived"));
    TAndroidServerExt& s = *FAndroidServer;
    // Compared without surrounding blanks; another device is disconnected with no message to the
    // user.
    if (ProfileParam(QStringLiteral("DeviceID")).trimmed() != s.DeviceUUID().trimmed()) {
        s.ClientDisconnect();
        return;
    }
    // The phone is disconnected first, so it does not stay connected while the dialog is open.
    if (s.DeviceSyncVersion() < MinSyncVersion) {
        s.ClientDisconnect();
        const QString text = GetLangStr(LangOldApp);
        FThread->CallInUserInterface([text] {
            bool show = true;
            ShowMessageDialog(text, show, 0, 0, 0);
        });
        return;
    }
    ShortWait(100);
    FMasterPass = ProfileParam(QStringLiteral("MasterPass"));
    s.SetMasterPassword(FMasterPass);
    FFirstMasterPass = true;
    // No kind counts as done on a new connection, so after an interruption all wanted kinds are
    // gone through again.
    FAttSyncItems = 0;
    FDB->OpenDataBase();
    // With attachments off there will be no reply to wait for, so the handler is called directly;
    // it is also what starts the first kind.
    if (s.DontSyncAttachments()) AttachmentsReceived(&s);
    else s.GetAttachmentsInfo();
}

// Serves two different replies: the attachment information at the start of the run, which starts
// the first kind, and the attachment data at the end of a kind, which lets that kind commit. Which
// of them came is told by whether a kind's list is still alive.
void TAndroidSync::AttachmentsReceived(TObject*) {
    LogOut(QStringLiteral("AttachmentsReceived"));
    ShortWait(1);
    // itAttachment stands for no kind in progress.
    TItemType held = itAttachment;
    if (FContacts) held = itContact;
    else if (FTasks) held = itTask;
    else if (FToDos) held = itToDo;
    else if (FNotes) held = itNote;
    else if (FPassEntries) held = itPassEntry;
    if (held != itAttachment && FAttachments) {
        // The data of the kind in progress came: its attachments from the
        // phone, then the kind's commit.
        FAttachments->FromPhoneStore();
        FinishOwnKind(held);
        return;
    }
    // Attachments are prepared but no kind's list exists, so this reply is ignored instead of
    // starting a kind over.
    if (FAttachments) return;
    LogOut(QStringLiteral("AttachmentsReceived1"));
    FFirstStep = true;
    // For example, with events and notes wanted and nothing done, itTask is started; the notes
    // follow through NextKindAfter.
    for (TItemType kind : KindOrder)
        if ((FSyncItems & ItemTypeBit(kind)) && !(FAttSyncItems & ItemTypeBit(kind))) {
            StartKind(kind);
            return;
        }
    FinishSync();
}

// Sets up the status for the kind and sends its first request. The rest happens when the phone's
// reply reaches the matching handler.
void TAndroidSync::StartKind(TItemType Kind) {
    TAndroidServerExt& s = *FAndroidServer;
    FFirstStep = true;
    SetStatusText(GetLangStr(KindStatusText(Kind)));
    int steps = 4;
    if (Kind == itContact && s.NewContactsType()) steps = 8;
    else if (Kind == itNote) steps = 5;
    else if (Kind == itPassEntry) steps = 3;
    SetStatusSteps(steps);
    NextStatusStep();
    switch (Kind) {
    case itContact:
        if (s.NewContactsType()) s.GetVexaContactsInfo();
        else s.GetContacts();
        break;
    case itTask: s.GetVexaCalendarInfo(); break;
    // To-dos need the categories first, and these come with the calendar. The request asks for the
    // range "none", and EventsReceived then exchanges the categories and asks for the tasks.
    case itToDo: s.GetVexaCalendar(true, QStringLiteral("none")); break;
    case itNote: s.GetNotesInfo(); break;
    default: s.GetPasswordsInfo(); break;
    }
}

// Walks forward through KindOrder from the finished kind and never goes back. For example, with
// contacts, to-dos and notes wanted, the end of the contacts starts the to-dos, and their end
// starts the notes. A kind not in the order leads straight to FinishSync.
void TAndroidSync::NextKindAfter(TItemType Kind) {
    FFirstStep = true;
    const auto wanted = [this](TItemType k) { return (FSyncItems & ItemTypeBit(k)) != 0; };
    size_t from = 0;
    while (from < KindOrder.size() && KindOrder[from] != Kind) ++from;
    for (size_t i = from + 1; i < KindOrder.size(); ++i) {
        const TItemType next = KindOrder[i];
        if (!wanted(next)) continue;
        if (next == itToDo && Kind == itTask) {
            // The categories went with the events.
            SetStatusText(GetLangStr(LangSyncToDos));
            SetStatusSteps(4);
            NextStatusStep();
            FAndroidServer->GetTasksInfo();
            return;
        }
        StartKind(next);
        return;
    }
    FinishSync();
}

void TAndroidSync::RaiseMissingKind(TItemType Kind) {
    throw EVexaError(Format(GetLangStr(LangKindNotAvailable), {GetLangStr(KindNameText(Kind))}));
}

// -- The kinds ----------------------------------------------------------------

void TAndroidSync::ContactsReceived(TObject*) {
    if (FAndroidServer->NewContactsType()) {
        RunOwnKind(itContact, QStringLiteral("AnSContactsStore"));
        return;
    }
    // This way is done within one call, without the two passes and the kind transaction of
    // RunOwnKind, so the next kind is started from here.
    SyncNativeContacts(*this);
    if (SyncCancelled()) return;
    NextKindAfter(itContact);
}

void TAndroidSync::EventsReceived(TObject*) {
    TAndroidServerExt& s = *FAndroidServer;
    // False when only to-dos are wanted, in which case this reply served just the categories.
    const bool eventsDue = (FSyncItems & ItemTypeBit(itTask)) && !(FAttSyncItems & ItemTypeBit(itTask));
    if (FFirstStep) {
        const TDateTime today = TDateTime::Today();
        // The range is counted in days around today: if AnSRangeDays gives 30 for the start, the
        // range begins 30 days back.
        FDateRangeFrom = TDateTime(today.Value() - AnSRangeDays(ProfileParam(QStringLiteral("DateRangeFrom"))));
        FDateRangeTo = TDateTime(today.Value() + AnSRangeDays(ProfileParam(QStringLiteral("DateRangeTo"))));
        FCategSyncInfo = std::make_unique<TSyncInfoList>(*FDB, stAndroid);
        AutoSyncCategories(*FCategSyncInfo);
        if (SyncCancelled()) return;
        LogOut(QStringLiteral("CalendarsStore"));
        s.BatchStoreVexaCalendar(true);
        NextStatusStep();
        if (SyncCancelled()) return;
        // Stored outside a transaction, because the kind's own one is opened later, in RunOwnKind.
        StorePassRows(*FCategSyncInfo, FCategStamps, false);
        if (!eventsDue) {
            // To-dos only: the categories were the point of the request.
            FCategSyncInfo.reset();
            FFirstStep = true;
            SetStatusText(GetLangStr(LangSyncToDos));
            SetStatusSteps(4);
            NextStatusStep();
            s.GetTasksInfo();
            return;
        }
    }
    RunOwnKind(itTask, QStringLiteral("AnSCalendarStore"));
}

void TAndroidSync::TasksReceived(TObject*) { RunOwnKind(itToDo, QStringLiteral("TasksStore")); }

void TAndroidSync::NotesReceived(TObject*) { RunOwnKind(itNote, QStringLiteral("NotesStore")); }

void TAndroidSync::PasswordsReceived(TObject*) { RunOwnKind(itPassEntry, QStringLiteral("PasswordsStore")); }

// The skeleton of the two-pass kinds; the kind's unit supplies the passes.
void TAndroidSync::RunOwnKind(TItemType Kind, const QString& StoreLabel) {
    // Called on each reply for the kind. The first call runs the first pass and, if that names
    // items to load, requests them and returns; the reply then brings the second call, which
    // starts at the second pass. With nothing to load, both passes run in one call.
    TAndroidKindSteps& steps = AndroidKindSteps(Kind);
    if (!steps) RaiseMissingKind(Kind);
    TAndroidServerExt& s = *FAndroidServer;
    const TAnSFamily family = FamilyOfKind(Kind);
    // Kept in a member because SendAttachments logs it later, possibly through a callback.
    FStoreLabel = StoreLabel;
    if (FFirstStep) {
        if (steps.Containers) steps.Containers(*this);
        if (SyncCancelled()) return;
        FSyncInfo = std::make_unique<TSyncInfoList>(*FDB, stAndroid);
        FItemInfo = std::make_unique<TAndroidItemInfoList>();
        FAttachments.reset();
        if (!s.DontSyncAttachments())
            FAttachments = std::make_unique<TAnSAttachments>(s, *FDB, s.ClientID(), AnSKey::AttachmentBase + int(Kind));
        // Taken before the first pass reads anything, so that StoreRows can recognise items
        // changed while the sync was under way.
        FLoadTime = TDateTime::Now();
        // One left open by a kind that did not finish goes first.
        FKindTransaction.reset();
        // Stays open across the wait for the phone's reply, until FinishOwnKind commits it or
        // FreeWorkingLists drops it.
        FKindTransaction = std::make_unique<TWriteTransaction>(*FDB);
        FSheetLoadIDs.clear();
        const QString load = steps.FirstPass(*this);
        if (SyncCancelled()) return;
        if (!load.isEmpty() || !FSheetLoadIDs.isEmpty()) {
            // Makes the next reply skip the first pass and go on with the second.
            FFirstStep = false;
            // Notes ask for their sheets in the same request; an empty list
            // asks for nothing of its part.
            if (family == afNotes) s.GetFamily(family, load, FSheetLoadIDs);
            else s.GetFamily(family, load);
            return;
        }
    }
    AndroidSync::TNotSynced notSynced;
    steps.SecondPass(*this, notSynced);
    if (SyncCancelled()) return;
    if (!notSynced.empty()) {
        // The user decides on copies, and the chosen directions are copied back by position below,
        // so both lists must keep the same order and length.
        std::vector<::TSyncItems> shown(notSynced.begin(), notSynced.end());
        const bool confirmed = FThread->SynchrItems(
            shown, Format(GetLangStr(LangConflictCaption), {FThreadParam->Name()}), GetLangStr(LangConflictText));
        if (SyncCancelled()) return;
        // Without confirmation the conflicts are not applied, but the kind still goes on with
        // everything else.
        if (confirmed) {
            for (size_t i = 0; i < shown.size(); ++i) notSynced[i].Direction = shown[i].Direction;
            SetStatusText(GetLangStr(KindStatusText(Kind)));
            if (steps.Apply) steps.Apply(*this, notSynced);
        }
    }
    FListSyncInfo.reset();
    if (!steps.KeepFieldRows) FFieldSyncInfo.reset();
    FContSyncInfo.reset();
    FItemInfo.reset();
    // After the events the category rows stay in memory, since to-dos that follow directly do not
    // exchange the categories again.
    if (Kind != itTask) FCategSyncInfo.reset();
    // On the engine, the second pass stored the items and their pairings
    // and sent the batch.
    if (!steps.Engine) {
        // The order matters: attachments, then AfterItems, then the items' batch. The pairing rows
        // follow only after the batch, because the identifiers and errors they are checked against
        // are read from the phone's records.
        SendAttachments();
        if (steps.AfterItems) steps.AfterItems(*this);
        s.BatchStoreFamily(family, true);
        if (SyncCancelled()) return;
    }
    StoreOwnKindRows(steps);
    // The attachments from the phone belong to the kind: its transaction
    // stays open until they are stored, so a run ended on the way does the
    // kind again instead of leaving its items paired without them.
    if (FAttachments && FAttachments->HasFromPhone()) {
        const QStringList load = FAttachments->FromPhoneLoad();
        if (!load.isEmpty()) {
            // The reply goes to AttachmentsReceived, which recognises the kind by its list. The
            // kind's list must therefore stay alive here.
            s.GetAttachments(load.join(u','));
            return;
        }
        FAttachments->FromPhoneStore();
    }
    FinishOwnKind(Kind);
}

// The commit comes first; only then is the kind marked as done and AfterCommit run. All the kinds'
// lists must be gone before the next kind starts, since AttachmentsReceived takes a live list as
// the kind in progress.
void TAndroidSync::FinishOwnKind(TItemType Kind) {
    TAndroidKindSteps& steps = AndroidKindSteps(Kind);
    if (FKindTransaction) FKindTransaction->Commit();
    FKindTransaction.reset();
    if (steps.AfterCommit) steps.AfterCommit(*this);
    FSyncInfo.reset();
    FTwoPass.reset();
    FAttSyncItems |= ItemTypeBit(Kind);
    FContacts.reset();
    FTasks.reset();
    FToDos.reset();
    FNotes.reset();
    FPassEntries.reset();
    FAttachments.reset();
    NextKindAfter(Kind);
}

// Steps with Engine set have stored their item rows already, so only the field and group rows
// remain for them.
void TAndroidSync::StoreOwnKindRows(TAndroidKindSteps& steps) {
    // Must precede StoreRows, because it gives new rows the phone's identifier and removes those
    // that were refused.
    if (FSyncInfo && !steps.Engine) ForgetRefusedRows(*FSyncInfo);
    if (FSyncInfo && !steps.Engine)
        StoreRows(*FSyncInfo, steps.ChangedItemsSQL, FLoadTime, true, [this, &steps](qint64 id) {
            // Without OwnStamp an empty time is returned, which StoreRows reads as a change not
            // made by this run.
            return steps.OwnStamp ? steps.OwnStamp(*this, id) : TDateTime();
        });
    if (FFieldSyncInfo) {
        StorePassRows(*FFieldSyncInfo, FFieldStamps, true);
        FFieldSyncInfo.reset();
    }
    if (FGrSyncInfo) {
        // The groups of the kind, paired in the same transaction.
        StorePassRows(*FGrSyncInfo, FGrStamps, true);
        FGrSyncInfo.reset();
    }
}

// Rows without their item are dropped before anything is sent. With attachments off, only the
// label is logged.
void TAndroidSync::SendAttachments() {
    if (!FAttachments) {
        LogOut(FStoreLabel);
        return;
    }
    if (FSyncInfo) FAttachments->DropOrphans(*FSyncInfo);
    TAndroidServerExt* s = FAndroidServer.get();
    FAttachments->ToPhone([this, s] {
        LogOut(FStoreLabel);
        s->BatchStoreAttachments(true);
    });
}

// Sends a kind in the same order as RunOwnKind does for steps without Engine; storing the pairing
// rows is left to the caller.
void TAndroidSync::SendKindBatch(TItemType Kind) {
    TAndroidServerExt& s = *FAndroidServer;
    SendAttachments();
    TAndroidKindSteps& steps = AndroidKindSteps(Kind);
    if (steps.AfterItems) steps.AfterItems(*this);
    s.BatchStore(FamilyOfKind(Kind), true);
}

// -- Master password, counters, waits, failures -------------------------------

void TAndroidSync::WrongMasterPassword(TObject*) {
    // The first time, it is the password from the profile that failed, so the prompt appears
    // alone; from the second time on, the error is shown before it.
    const bool first = FFirstMasterPass;
    FFirstMasterPass = false;
    QString answer;
    FMasterPass.clear();
    const QString prompt = GetLangStr(LangMasterPassPrompt);
    const QString errorText = GetLangStr(LangWrongPassword);
    const QString errorCaption = GetLangStr(LangError);
    // The block refers to local variables and its answer is read right after, so this relies on
    // the call returning only when the block has ended.
    FThread->CallInUserInterface([&] {
        if (!first) ShowMessageBox(errorText, errorCaption, 0x10);
        QString typed;
        if (InputPassword(prompt, typed, QString(), true, QString())) answer = typed;
    });
    FMasterPass = answer;
    FAndroidServer->SetMasterPassword(answer);
    // A closed or empty prompt ends the run through FinishSync, without an error.
    if (answer.isEmpty()) {
        FinishSync();
        return;
    }
    // Kept in the profile, so that InfoReceived starts with this password next time.
    FThreadParam->Params().SetValue(QStringLiteral("MasterPass"), answer);
    FThreadParam->Store(false);
}

// Called by the server while items are received or sent. A total of zero leaves the progress
// alone, and Cancel is written each time, so it becomes false when there is no cancel.
void TAndroidSync::ItemsTransfered(qint32 Count, qint32 TotalCount, bool& Cancel) {
    if (TotalCount > 0) SetStatusPos(Count, TotalCount);
    TStatusPtr status = FThread->GetStatus();
    Cancel = status && status->Cancel;
}

// Called by the server while it waits. Messages handled here can run nested inside the current
// handler, which is the case HandleMessage sorts out with its depth count.
void TAndroidSync::ProcessServerMessages() {
    FThread->ProcessMessages();
    TStatusPtr status = FThread->GetStatus();
    if ((status && status->Cancel) || FThread->Terminated()) {
        FAndroidServer->SetStoringBlocked(false);
        return;
    }
    // Up to 50 ms for the next message; the timer only ends the wait.
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    // Without an event dispatcher a plain sleep keeps the caller's waiting loop from running at
    // full speed.
    if (!dispatcher) {
        QThread::msleep(50);
        return;
    }
    // WaitForMoreEvents blocks until something happens, so without this timer a silent phone could
    // hold the thread here and a cancel would go unnoticed.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(50);
    dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
}

// Needs the exception still being handled, because ExceptionText rethrows it. If an error or a
// cancel is already there, the new text is only logged, so the first cause stays visible.
void TAndroidSync::SyncError(TSynchrThread&) {
    const QString text = ExceptionText();
    if (!SyncCancelled()) {
        FThread->SetError(text);
        LogOut(QStringLiteral("Error: ") + text);
    } else {
        LogOut(text);
    }
    if (FAndroidServer && FAndroidServer->ClientConnected()) {
        // A failure while disconnecting is logged and goes no further, as the original error has
        // been recorded by now.
        try {
            FAndroidServer->ClientDisconnect();
        } catch (const EVexaError& e) {
            LogOut(e.Message());
        }
    }
}

// -- Rows ---------------------------------------------------------------------

void TAndroidSync::StoreRows(TSyncInfoList& Rows, const QString& ChangedSQL, TDateTime LoadTime, bool InTransaction,
                             const std::function<TDateTime(qint64 idItem)>& OwnStamp) {
    if (!ChangedSQL.isEmpty() && Rows.Count() > 0) {
        // Items changed by someone else after the load: their rows keep the
        // load time, so the change is still seen next time.
        constexpr double OneMs = 1.0 / 86400000.0;
        QSet<qint64> changed;
        TSQL& q = *FDB->PrepareReadSQL(ChangedSQL);
        q.Params()[0].SetAsDateTime(LoadTime);
        q.ExecQuery();
        while (!q.Eof()) {
            const qint64 id = q.Fields(0).AsInt64();
            const double stored = q.Fields(1).AsDateTime().Value();
            // For example, with a load at 10:00, an item this run saved at 10:05 has matching
            // times and is not foreign. If the user saves it again at 10:07, the times differ, its
            // row is stamped 10:00, and the next run finds the change. An item without an own
            // stamp always counts as foreign.
            const double own = OwnStamp ? OwnStamp(id).Value() : 0.0;
            if (own == 0.0 || std::abs(stored - own) > OneMs) changed.insert(id);
            q.Next();
        }
        q.Close();
        for (qsizetype i = 0; i < Rows.Count(); ++i) {
            TSyncInfo* row = Rows[i];
            // Rows neither new nor changed in this run keep the stamp they have.
            if ((row->IsNew || row->Changed) && changed.contains(row->idLocalRecord())) row->SetStoreStamp(LoadTime);
        }
    }
    Rows.Store(true, InTransaction);
}

// StoreRows relies on this column order, the identifier first and the time second, and fills the
// one parameter with the load time. For table T and column C it gives "select C,LastChanged from T
// where LastChanged>:P0". An empty name gives an empty text, which makes StoreRows skip the check.
QString AnSChangedRowsSQL(const QString& Table, const QString& IDColumn) {
    if (Table.isEmpty() || IDColumn.isEmpty()) return {};
    return QStringLiteral("select %1,LastChanged from %2 where LastChanged>:P0").arg(IDColumn, Table);
}

// Stamps.Left holds, by item, the change time the pass itself left; an item missing there has an
// empty time and counts as changed by someone else.
void TAndroidSync::StorePassRows(TSyncInfoList& Rows, const TAnSPassStamps& Stamps, bool InTransaction) {
    ForgetRefusedRows(Rows);
    StoreRows(Rows, AnSChangedRowsSQL(Stamps.Table, Stamps.IDColumn), Stamps.Loaded, InTransaction,
              [&Stamps](qint64 id) { return Stamps.Left.value(id); });
}

// Brings the pairing rows in line with what the phone accepted, before they are stored. Rows
// without a record are left as they are.
void TAndroidSync::ForgetRefusedRows(TSyncInfoList& Rows) {
    // Goes backwards, so that removing a row does not shift those still to be visited.
    for (qsizetype i = Rows.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = Rows[i];
        if (!row->PRecord) continue;
        auto* record = static_cast<TAnSVexaBaseItem*>(row->PRecord);
        // Cleared so that no pointer to a record outlives this check and a second call passes the
        // row by.
        row->PRecord = nullptr;
        // The record may have left the server's list meanwhile.
        bool listed = false;
        // The pointer is only compared here. The record's own data is read further down only when
        // it was found in a list, as it may no longer exist otherwise.
        for (int k = 0; k < akKindCount && !listed; ++k)
            listed = FAndroidServer->List(TAnSKind(k)).IndexOf(record) >= 0;
        if (!row->IsNew) {
            if (row->Changed) {
                // A change the phone refused is seen again next time.
                if (listed && record->Error() != 0) row->Changed = false;
            } else if (!listed) {
                // The phone deleted the record: the pairing goes.
                Rows.Delete(i, false);
            } else {
                // A deletion refused keeps its stored pairing: the next run
                // deletes again instead of bringing the item back.
                Rows.Forget(i);
            }
            continue;
        }
        // A new pairing needs all of this: the record is still listed, has no error, was stored by
        // the phone and has an identifier other than zero. A record stored with identifier 57, for
        // example, gives the row 57 as its idRecord; if one condition fails, the row is dropped.
        if (listed && record->Error() == 0 && record->StoredOnClientSide() && record->ID() != 0) {
            row->SetidRecord(record->ID());
            continue;
        }
        LogOut(QStringLiteral("Refused ") + QString::number(row->idLocalRecord()));
        // Never stored: the delete finds no row of it.
        Rows.Delete(i, false);
    }
}
