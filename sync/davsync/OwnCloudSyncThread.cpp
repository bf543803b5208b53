/*
 * Runs one cloud synchronisation on its own thread: it loads the profile, checks the login and the
 * server folder, starts one worker thread per kind of item and waits for them in a fixed order.
 * The workers share the run's profile, connection pool, log, secrets and old encryption password,
 * so most of these sit behind locks. Cancelling goes through one event that wakes the waits, and
 * the profile is stored only after the workers have ended. Workers come from a table of factories
 * that RegisterCloudSync fills, which has to happen before a run starts. A separate small thread
 * checks a login without synchronising anything.
 */
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/CardDAVSync.h"

#include "core/db/DB.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SyncEvent.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/LogFiles.h"
#include "core/settings/LogScrubber.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "core/formats/ICalendar.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/WebDAV.h"
#include "sync/davsync/BaseOwnCloudThread.h"
#include "sync/davsync/CalendarSyncThread.h"
#include "sync/davsync/TasksSyncThread.h"
#include "sync/davsync/ToDosSyncThread.h"
#include "sync/davsync/ContactsSyncThread.h"
#include "sync/davsync/PasswordsSyncThread.h"
#include "sync/davsync/CategoriesSyncThread.h"
#include "sync/davsync/NoteIconsSyncThread.h"
#include "sync/davsync/TemplatesSyncThread.h"
#include "sync/davsync/NotesSyncThread.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/framework/SyncAdapters.h"

#include <algorithm>
#include <exception>

namespace {

// One slot per worker kind, read and written under GFactoriesLock. An empty slot makes StartWorker
// throw for that kind.
TCloudWorkerFactory GFactories[cwWorkerKindCount];
std::mutex GFactoriesLock;

// Rethrows the stored exception to sort it by type, so Error must not be null. An exception
// without text is named by its class, which keeps the log and the user's message from being blank.
QString ExceptionMessage(std::exception_ptr Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const EVexaError& e) {
        return e.Message().isEmpty() ? CurrentExceptionClassName() : e.Message();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? CurrentExceptionClassName() : text;
    } catch (...) {
        return CurrentExceptionClassName();
    }
}

// The platform's quoted comma list: an entry with a blank, a comma or a
// double quote goes in double quotes, inner quotes doubled.
QString CommaText(const QStringList& Lines) {
    // For example the two entries x and a "b",c become x,"a ""b"",c". The result goes into a
    // single profile parameter, where a bare comma inside an entry would look like the start of
    // the next one.
    QStringList out;
    for (const QString& line : Lines) {
        if (line.contains(u' ') || line.contains(u',') || line.contains(u'"')) {
            QString quoted = line;
            quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            out << u'"' + quoted + u'"';
        } else {
            out << line;
        }
    }
    return out.join(u',');
}

// Sorts a copy of the lines and assigns it back. Upper and lower case count as equal, so the
// relative order of lines that differ only in case is not fixed.
void SortList(TStringList& List) {
    QStringList lines = List.Lines();
    std::sort(lines.begin(), lines.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    List.Assign(lines);
}

bool HasType(TItemTypes Types, TItemType Type) {
    return (Types & ItemTypeBit(Type)) != 0;
}

} // namespace

namespace TCloudWorkers {
void Register(TCloudWorkerKind Kind, TCloudWorkerFactory Factory) {
    std::lock_guard guard(GFactoriesLock);
    GFactories[Kind] = std::move(Factory);
}
// Hands out a copy made under the lock, so the caller runs the factory after the lock is released
// and a factory may itself use this table.
TCloudWorkerFactory Factory(TCloudWorkerKind Kind) {
    std::lock_guard guard(GFactoriesLock);
    return GFactories[Kind];
}
QString KindName(TCloudWorkerKind Kind) {
    // The texts are found by position and must stay in the order of TCloudWorkerKind. A kind added
    // in the middle of the enumeration needs its text at the same place.
    static const char* const names[cwWorkerKindCount] = {"templates", "categories", "calendar collections",
                                                          "events",    "to-dos",     "note icons",
                                                          "notes",     "contacts",   "password entries"};
    return QString::fromLatin1(names[Kind]);
}
void ClearForTesting() {
    std::lock_guard guard(GFactoriesLock);
    for (auto& f : GFactories) f = nullptr;
}
} // namespace TCloudWorkers

// Copies the program-wide proxy settings into a client; both the run's connection test and the
// login check call it before their first request.
void ApplyProgramProxy(TWebDAV& Client) {
    namespace Px = UIValues::Proxy;
    const int port = Px::Port.Get();
    const int type = Px::Type.Get();
    Client.SetProxyServer(Px::Host.Get());
    // The range is checked before the cast, because quint16 would wrap: 70000 would turn into port
    // 4464. Anything outside 1 to 65535 becomes 0.
    Client.SetProxyPort(quint16(port > 0 && port <= 65535 ? port : 0));
    Client.SetProxyUsername(Px::Username.Get());
    Client.SetProxyPassword(Px::Password.Get());
    Client.SetProxyType(type >= ptNone && type <= ptSocks5 ? TProxyType(type) : ptNone);
}

// Both markers stand in FOldEncrPass in place of a typed password. An empty answer needs one
// because an empty FOldEncrPass means that nobody has been asked yet and would bring the question
// up again.
const QString TOwnCloudSyncThread::EmptyAnswerMarker = QString(QChar(2));
const QString TOwnCloudSyncThread::GivenUpMarker = QString(QChar(1));

TOwnCloudSyncThread::TOwnCloudSyncThread(qint32 idThread, TDB& DB, int SyncType, bool Scheduled)
    : TSynchrThread(idThread, DB, SyncType, Scheduled) {
    // Made with the object rather than at their steps: a cancel from the
    // user-interface thread may come at any moment of the run.
    FSyncCancelEvent = std::make_unique<TSyncEvent>(true, false);
    for (auto* event : {&FCategStoredEvent, &FTasksStoredEvent, &FToDosStoredEvent, &FNoteIconsStoredEvent,
                        &FNotesStoredEvent, &FContStoredEvent, &FPassStoredEvent})
        *event = std::make_unique<TSyncEvent>(true, false);
    // Both questions are held as replaceable functions and are run through CallUI, never directly
    // on the sync thread. An unset one counts as a refusal.
    AskOldEncryptionPassword = [](QString& Password) {
        return InputPassword(GetLangStr(4284), Password, QString(), true, GetLangStr(4285));
    };
    ConfirmWrongEncryptionPassword = [] {
        return ShowMessageBox(GetLangStr(4271), GetLangStr(80), MB_ICONERROR | MB_OKCANCEL) == IDOK;
    };
}

TOwnCloudSyncThread::~TOwnCloudSyncThread() {
    // The thread must have ended before the members it uses are destroyed. It may be waiting for
    // an answer from the user interface, which the destructor's caller may be blocking, so the
    // wait is cut into 20 ms slices and the pending call is given up between them.
    if (!Terminated()) Terminate();
    while (!wait(20)) AbandonPendingCall();
}

// Replaces the base figures by the sums over the registered workers: two workers at 3 of 10 and 5
// of 20 show as 8 of 30. With no worker registered the base status is returned unchanged. The lock
// is held over the loop so that no worker can unregister while it is being read.
TStatusPtr TOwnCloudSyncThread::GetStatus() {
    TStatusPtr status = TSynchrThread::GetStatus();
    if (!status) return status;
    std::lock_guard guard(FThreadsLock);
    if (FThreads.empty()) return status;
    int step = 0, count = 0, pos = 0, max = 0;
    for (TBaseOwnCloudThread* worker : FThreads) {
        const TStatusPtr s = worker->Status();
        if (!s) continue;
        step += s->ProgressStep;
        count += s->ProgressCount;
        pos += s->Pos;
        max += s->Max;
    }
    status->ProgressStep = step;
    status->ProgressCount = count;
    status->Pos = pos;
    status->Max = max;
    return status;
}

// The base call sets the flag that Terminated() reads; the event then wakes a WaitWorker that
// would otherwise sleep until its worker is done. Both are needed, since the run checks either
// one.
void TOwnCloudSyncThread::Terminate() {
    TSynchrThread::Terminate();
    FSyncCancelEvent->Set();
}

// FThreads holds plain pointers for the progress sums only; the workers are owned by FWorkers. A
// worker therefore has to be unregistered before it is destroyed.
void TOwnCloudSyncThread::RegisterThread(TBaseOwnCloudThread* Worker) {
    std::lock_guard guard(FThreadsLock);
    FThreads.push_back(Worker);
}

void TOwnCloudSyncThread::UnregisterThread(TBaseOwnCloudThread* Worker) {
    std::lock_guard guard(FThreadsLock);
    FThreads.erase(std::remove(FThreads.begin(), FThreads.end(), Worker), FThreads.end());
}

TBaseOwnCloudThread* TOwnCloudSyncThread::Worker(TCloudWorkerKind Kind) const {
    return FWorkers[Kind].get();
}

// Waits while a password question is open, because WrongEncryptionPassword keeps this lock until
// the user has answered.
QString TOwnCloudSyncThread::OldEncrPass() const {
    std::lock_guard guard(FInpOldEncrPassLock);
    return FOldEncrPass;
}

bool TOwnCloudSyncThread::CancelOldEncrPass() const {
    std::lock_guard guard(FInpOldEncrPassLock);
    return FCancelOldEncrPass;
}

QString TOwnCloudSyncThread::ProgressText() const {
    std::lock_guard guard(FProgressLock);
    return FProgressText;
}

// Adds to the list of texts that LogText blanks out. Empty and one-character secrets are left out,
// as replacing them would garble the whole log. Known ones are not added twice, so repeated calls
// with the same password cost nothing.
void TOwnCloudSyncThread::KeepSecrets(const QStringList& Secrets) {
    {
        std::lock_guard guard(FSecretsLock);
        for (const QString& secret : Secrets)
            if (secret.size() > 1 && !FRunSecrets.contains(secret)) FRunSecrets << secret;
        // The longer first: a secret may hold another one.
        std::sort(FRunSecrets.begin(), FRunSecrets.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
    }
    SetSecrets(FRunSecrets);
}

// Applies the general scrubbing first and then the secrets of this run, each replaced by three
// stars. Without a log, which exists only with the full logs setting on, it returns at once.
void TOwnCloudSyncThread::LogText(const QString& Text) {
    if (!FLog) return;
    QString line = ScrubLogText(Text);
    {
        std::lock_guard guard(FSecretsLock);
        for (const QString& secret : FRunSecrets) line.replace(secret, QStringLiteral("***"));
    }
    FLog->Add(line);
}

// Gives a client the run's shared connections and its log. The callbacks hold this object's
// pointer, so a client attached here must not log after the thread object is gone.
void TOwnCloudSyncThread::AttachRun(TWebDAV& Client) {
    if (FConnections) Client.ShareConnections(FConnections);
    if (!FLog) return;
    Client.OnLog = [this](const QString& Text) { LogText(Text); };
    Client.LogWanted = [this] { return FLog && FLog->IsWritable(); };
}

// Has to be called from inside a catch block, since it takes the exception in flight. Two server
// answers are swapped for texts in the user's language; the 503 one applies to the program's own
// cloud only.
void TOwnCloudSyncThread::HandleException() {
    QString message = ExceptionMessage(std::current_exception());
    if (SyncType() == stVexaCloud && message.contains(QLatin1String("503 Service Unavailable")))
        message = GetLangStr(1372);
    else if (message.contains(QLatin1String("Method Not Allowed")))
        message = GetLangStr(4269);
    AddLog(QStringLiteral("Cloud sync %1 failed: %2").arg(idThread()).arg(ScrubLogText(message)));
    SetError(message);
}

bool TOwnCloudSyncThread::CallUI(const std::function<void()>& Work) {
    return CallInUserInterface(Work);
}

bool TOwnCloudSyncThread::AskAccountLogin() {
    TThreadParam* profile = FThreadParam;
    if (!profile) return false;
    struct TAnswer {
        QString Login, Password;
        bool Remember = false, OK = false;
    };
    // Shared with the question rather than kept on the stack: if the call is abandoned while the
    // dialog is still open, the late answer is written into memory that still exists.
    auto answer = std::make_shared<TAnswer>();
    answer->Login = profile->Login();
    answer->Password = profile->Password();
    const QString caption = profile->Name();
    const bool answered = CallUI([answer, caption] {
        answer->OK = InputLogin(caption, QString(), answer->Login, answer->Password, answer->Remember);
    });
    // An abandoned question counts as a cancelled one. The profile keeps its old login in both
    // cases.
    if (!answered || !answer->OK) return false;
    profile->SetLogin(answer->Login);
    profile->SetPassword(answer->Password);
    // The new password joins the secrets before any client can use it and log a request.
    KeepSecrets({answer->Password, UIValues::Proxy::Password.Get()});
    // Store puts the remembered password into the secret store (or the row
    // enciphered), never in the clear.
    if (answer->Remember) profile->Store(false);
    return true;
}

// Adds up the progress of many senders, where one sender may go through several lists one after
// another. Suppose it reports 10 of 10 and then 1 of 5: the first entry is closed at 10, a second
// one starts at 1, and the text says 11 items.
void TOwnCloudSyncThread::UpdateProgress(const void* Sender, qint32 Current, qint32 Total) {
    qint64 sum = 0;
    {
        std::lock_guard guard(FProgressLock);
        TProgressInfo* found = nullptr;
        // Searched from the newest entry backwards. A closed entry has no sender any more, so at
        // most one open entry matches.
        for (auto it = FProgressInfoList.rbegin(); it != FProgressInfoList.rend(); ++it)
            if (it->Item == Sender) {
                found = &*it;
                break;
            }
        // A count that goes down means the sender has begun another list. The finished one is
        // counted in full, even if its last report fell short of its total.
        if (found && Current < found->Current) {
            found->Item = nullptr;
            found->Current = found->Total;
            found = nullptr;
        }
        if (!found) {
            FProgressInfoList.push_back(TProgressInfo{Sender, 0, 0});
            found = &FProgressInfoList.back();
        }
        found->Current = Current;
        found->Total = Total;
        for (const TProgressInfo& info : FProgressInfoList) sum += info.Current;
        if (sum > 0) FProgressText = QStringLiteral("Synchronized: %1 items").arg(sum);
    }
    // Done after the lock is released, because ProgressText takes it again. The base GetStatus is
    // called on purpose: the one of this class would overwrite the figures with the workers' sums.
    if (sum > 0)
        if (TStatusPtr status = TSynchrThread::GetStatus()) status->SetText(ProgressText());
}

// Called when a client's password does not open the cloud data. The lock is held across the
// questions, so workers that fail at the same time wait and then share one answer. Once cancelled,
// every later call returns at once with Cancel set and leaves the client's password alone.
void TOwnCloudSyncThread::WrongEncryptionPassword(TWebDAV* Sender, bool& Cancel) {
    std::lock_guard guard(FInpOldEncrPassLock);
    Cancel = FCancelOldEncrPass;
    if (Cancel) return;
    const QString current = Sender->EncryptionPassword();
    // Asks only if there is no old password yet or this client has already tried it. Say the
    // client uses B and A was typed for another worker: A differs from B, so it is handed over
    // without a question.
    if (FOldEncrPass.isEmpty() || FOldEncrPass == current) {
        auto typed = std::make_shared<QString>();
        auto ok = std::make_shared<bool>(false);
        auto ask = AskOldEncryptionPassword;
        const bool answered = CallUI([typed, ok, ask] { *ok = ask && ask(*typed); });
        FCancelOldEncrPass = !answered || !*ok;
        if (!FCancelOldEncrPass) FOldEncrPass = typed->isEmpty() ? EmptyAnswerMarker : *typed;
        if (!typed->isEmpty()) KeepSecrets({*typed});
    }
    // Reached with the same password typed again or with an empty answer: there is nothing new to
    // try, so the run is cancelled either way. Confirming also leaves GivenUpMarker behind, which
    // lets others tell giving up from a plain cancel.
    if (!FCancelOldEncrPass && (FOldEncrPass == current || FOldEncrPass == EmptyAnswerMarker)) {
        auto ok = std::make_shared<bool>(false);
        auto confirm = ConfirmWrongEncryptionPassword;
        CallUI([ok, confirm] { *ok = confirm && confirm(); });
        if (*ok) FOldEncrPass = GivenUpMarker;
        FCancelOldEncrPass = true;
    }
    Cancel = FCancelOldEncrPass;
    Sender->SetEncryptionPassword(FOldEncrPass);
}

// Wraps the run so that a failure at any step still stops and frees the workers, and then passes
// the same exception on to the caller.
void TOwnCloudSyncThread::DoSync() {
    try {
        ExecuteSync();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        LogText(QStringLiteral("Error: ") + ExceptionMessage(error));
        // The workers stop at their next check and are joined before the
        // run's connection and log go.
        FSyncCancelEvent->Set();
        FreeWorkers();
        // FThreadParam points into FProfiles, which was built on FDB, so the three go in that
        // order. The log is dropped last, after the workers that may still write to it.
        FConnections.reset();
        FProfiles.reset();
        FThreadParam = nullptr;
        FDB.reset();
        FLog.reset();
        std::rethrow_exception(error);
    }
}

void TOwnCloudSyncThread::ExecuteSync() {
    FConnections = NewHTTPConnectionPool();
    FDB = CreateDB();
    FProfiles = std::make_unique<TThreadParamList>(*FDB);
    FProfiles->Load(idThread());
    // The profile may be gone by the time the run starts; the run then ends quietly, without an
    // error.
    if (FProfiles->Count() == 0) {
        FProfiles.reset();
        FDB.reset();
        return;
    }
    // Not owned: the pointer is valid only as long as FProfiles lives, and it is cleared wherever
    // FProfiles is reset.
    FThreadParam = FProfiles->Get(0);
    KeepSecrets({FThreadParam->Password(), UIValues::Proxy::Password.Get()});
    ShowStatus(FThreadParam->Name(), 0, true);
    const bool vexaCloud = SyncType() == stVexaCloud;
    if (Settings::Sync::FullLogs.Get())
        FLog = std::make_unique<TLog>(QString::fromLatin1(vexaCloud ? CloudLayout::VexaCloudLogName
                                                                    : CloudLayout::OwnCloudLogName));
    LogText(QStringLiteral("Start Sync %1  %2").arg(FThreadParam->Name()).arg(FThreadParam->idThreadParam()));
    if (Terminated()) FSyncCancelEvent->Set();
    SetStatusText(GetLangStr(6031));

    bool go = true;
    // A profile without a password asks for one. If it is still empty afterwards, the steps below
    // are skipped and the run ends without an error.
    if (FThreadParam->Password().isEmpty()) {
        AskAccountLogin();
        go = !FThreadParam->Password().isEmpty();
    }
    if (go) {
        if (vexaCloud) {
            FThreadParam->SetURL(CloudLayout::MakerWebDAVRoot());
            FWDBaseURL = FThreadParam->URL();
        } else {
            // Both branches set FWDBaseURL before TestConnectionOK, which builds its requests on
            // it.
            FWDBaseURL = CloudLayout::OwnCloudWDBaseURL(FThreadParam->URL());
        }
        SetStatusText(GetLangStr(1038));
        go = TestConnectionOK();
    }
    if (go) {
        CreateWorkers();
        const TItemTypes types = FThreadParam->ItemTypes();
        const bool todos = HasType(types, itToDo), events = HasType(types, itTask);
        const bool notes = HasType(types, itNote), passwords = HasType(types, itPassEntry);
        const bool contacts = HasType(types, itContact);
        bool calendarOK = true;
        // A false answer means a cancel, or that no such worker exists, and the waits that follow
        // are skipped. The order here fixes only the waiting; the workers themselves have been
        // running side by side since CreateWorkers.
        if (todos && !WaitWorker(cwToDos)) calendarOK = false;
        if (calendarOK && events && !WaitWorker(cwTasks)) calendarOK = false;
        // Comes after both calendar waits, so that the change tags read from the server already
        // cover what the two workers uploaded.
        if (calendarOK && !(FSyncCancelEvent->IsSet() || Terminated()) && (FTasksNeedSync || FToDosNeedSync))
            CalendarBookkeeping();
        bool contactsOK = true;
        if (passwords && !WaitWorker(cwPasswords)) contactsOK = false;
        if (contactsOK && contacts && !WaitWorker(cwContacts)) contactsOK = false;
        if (contactsOK && notes) WaitWorker(cwNotes);
        // Waited for with notes or passwords, because either of them starts the icons worker.
        if ((notes || passwords) && FWorkers[cwNoteIcons]) FWorkers[cwNoteIcons]->WaitEvent(*FNoteIconsStoredEvent);
        // A cancelled run stops waiting for the workers, but the profile is
        // stored only once each of them has ended its work: what they put
        // into it is kept, and nothing writes it while it is stored.
        if (FSyncCancelEvent->IsSet() || Terminated()) WaitWorkersDone();
        FThreadParam->SetModified(true);
        FThreadParam->Store(false);
        SetStatusText(GetLangStr(6032));
        FreeWorkers();
    }
    SetStatusText(GetLangStr(1914));
    // Written only for a run that was neither cancelled nor given an error and that got past the
    // login and the connection test.
    if (!(FSyncCancelEvent->IsSet() || Terminated()) && Error().isEmpty() && go) LogText(QStringLiteral("Sync OK"));
    FConnections.reset();
    FProfiles.reset();
    FThreadParam = nullptr;
    FDB.reset();
    FLog.reset();
}

// Reads the root folder with a client of its own. On the program's cloud a 401 leads to the login
// question and other errors are passed on. On a user's own server any failure is first taken for a
// missing program folder; if the server or login is at fault, the second request below fails too
// and its exception ends the run.
bool TOwnCloudSyncThread::TestConnectionOK() {
    TWebDAV client;
    client.SetUserName(FThreadParam->Login());
    client.SetPassword(FThreadParam->Password());
    ApplyProgramProxy(client);
    client.SetMaxThreads(2);
    AttachRun(client);
    client.SetBaseURL(FWDBaseURL);
    try {
        if (!client.RootObject()) throw EVexaError(QStringLiteral("Invalid server response"));
        return true;
    } catch (...) {
        const QString message = ExceptionMessage(std::current_exception());
        LogText(QStringLiteral("Connection test: ") + message);
        if (SyncType() == stVexaCloud) {
            if (!message.contains(QLatin1String("401 Unauthorized"))) throw;
            // The new login is not tested again here: the workers' first
            // requests do that.
            return AskAccountLogin() && !FThreadParam->Password().isEmpty();
        }
    }
    // The program's folder is missing on the user's own server: made below
    // the folder above it.
    const QString folder = QLatin1String(CloudLayout::ProgramFolder);
    // Cuts the folder name and the slash before it: with a folder named Data, five characters go
    // and ".../files/Data" becomes ".../files". This relies on FWDBaseURL ending in the folder
    // name without a trailing slash.
    client.SetBaseURL(FWDBaseURL.left(FWDBaseURL.size() - folder.size() - 1));
    TWDObject* root = client.RootObject();
    if (!root) throw EVexaError(QStringLiteral("Invalid server response"));
    root->CreateFolder(folder);
    return true;
}

// Throws when the kind has no factory or the factory makes nothing; DoSync then cancels and frees
// the workers started so far.
void TOwnCloudSyncThread::StartWorker(TCloudWorkerKind Kind, TSyncEvent* StoredEvent) {
    const TCloudWorkerFactory factory = TCloudWorkers::Factory(Kind);
    if (!factory) throw EVexaError(QStringLiteral("The cloud sync of %1 is not available").arg(TCloudWorkers::KindName(Kind)));
    std::unique_ptr<TBaseOwnCloudThread> worker = factory(*this, StoredEvent);
    if (!worker) throw EVexaError(QStringLiteral("The cloud sync of %1 is not available").arg(TCloudWorkers::KindName(Kind)));
    TBaseOwnCloudThread* started = worker.get();
    // Stored before the start, so the worker already has its owner and can be found through
    // Worker() when its thread begins.
    FWorkers[Kind] = std::move(worker);
    started->Start();
}

void TOwnCloudSyncThread::CreateWorkers() {
    const TItemTypes types = FThreadParam->ItemTypes();
    const bool contacts = HasType(types, itContact), notes = HasType(types, itNote);
    const bool events = HasType(types, itTask), todos = HasType(types, itToDo);
    const bool passwords = HasType(types, itPassEntry);
    // Templates are synchronised whatever the item types are. Like the calendar collections, they
    // get no stored event.
    StartWorker(cwTemplates, nullptr);
    // The account is made sure of before the calendar and contact workers start, and only if the
    // profile synchronises separate calendars.
    if ((contacts || notes || events || todos) &&
        FThreadParam->Params().Values(QString(SyncParamKey::SyncCalendars)) == QLatin1String("1"))
        EnsureAccount(*FDB, FThreadParam->idThreadParam(), FThreadParam->Name());
    if (events || todos) {
        StartWorker(cwCategories, FCategStoredEvent.get());
        StartWorker(cwCalendars, nullptr);
    }
    if (events) StartWorker(cwTasks, FTasksStoredEvent.get());
    if (todos) StartWorker(cwToDos, FToDosStoredEvent.get());
    if (notes || passwords) StartWorker(cwNoteIcons, FNoteIconsStoredEvent.get());
    if (notes) StartWorker(cwNotes, FNotesStoredEvent.get());
    if (contacts) StartWorker(cwContacts, FContStoredEvent.get());
    if (passwords) StartWorker(cwPasswords, FPassStoredEvent.get());
}

// Sleeps until the worker is done or the run is cancelled. The answer depends on the cancel event
// alone, so a worker that finishes just as the user cancels still yields false.
bool TOwnCloudSyncThread::WaitWorker(TCloudWorkerKind Kind) {
    TBaseOwnCloudThread* worker = FWorkers[Kind].get();
    if (!worker) return false;
    WaitFirstOf(worker->SyncDoneEvent(), *FSyncCancelEvent);
    return !FSyncCancelEvent->IsSet();
}

// Waits for the done events without listening to the cancel event, which is already set when this
// is called. Workers that are not running are passed over.
void TOwnCloudSyncThread::WaitWorkersDone() {
    for (auto& worker : FWorkers)
        if (worker && worker->isRunning()) worker->SyncDoneEvent().Wait();
}

void TOwnCloudSyncThread::FreeWorkers() {
    // The order matters more than the array's: to-dos and events go before the calendar
    // collections and categories, and notes and passwords before the note icons, which both of
    // them brought in.
    for (TCloudWorkerKind kind : {cwPasswords, cwContacts, cwNotes, cwNoteIcons, cwToDos, cwTasks, cwTemplates,
                                  cwCalendars, cwCategories})
        TBaseOwnCloudThread::Free(FWorkers[kind]);
}

// Records the state of the server's calendars at the end of the run, as change tags and sync
// tokens, in the profile parameters. Without a calendar worker or its account it leaves the old
// values as they are.
void TOwnCloudSyncThread::CalendarBookkeeping() {
    auto* calendar = dynamic_cast<ICloudCalendarWorker*>(FWorkers[cwCalendars].get());
    if (!calendar || !calendar->VexaCalendar()) return;
    TStringList& taskCTags = calendar->TaskCTags();
    TStringList& toDoCTags = calendar->ToDoCTags();
    TStringList& taskTokens = calendar->TaskTokens();
    TStringList& toDoTokens = calendar->ToDoTokens();
    // Emptied first, so that a calendar deleted from the server does not stay in the profile.
    for (TStringList* list : {&taskCTags, &toDoCTags, &taskTokens, &toDoTokens}) list->Clear();
    TCDCalendar* account = calendar->VexaCalendar();
    // Without separate calendars there is just the account's own calendar, entered under its base
    // URL. Otherwise each collection that has a client gets an entry, and one that holds both
    // events and to-dos appears in both pairs of lists.
    if (FThreadParam->Params().Values(QString(SyncParamKey::SyncCalendars)) != QLatin1String("1")) {
        const QString url = account->BaseURL();
        const QString ctag = account->GetCalendarCTag();
        if (FTasksNeedSync) {
            taskCTags.SetValue(url, ctag);
            taskTokens.SetValue(url, account->SyncToken());
        }
        if (FToDosNeedSync) {
            toDoCTags.SetValue(url, ctag);
            toDoTokens.SetValue(url, account->SyncToken());
        }
    } else {
        for (const auto& collection : account->Calendars()) {
            TCDCalendar* client = calendar->FindCalendarClient(collection->URL());
            if (!client) continue;
            if (FTasksNeedSync && collection->SupportVEVENT()) {
                taskCTags.SetValue(collection->URL(), client->GetCalendarCTag());
                taskTokens.SetValue(collection->URL(), client->SyncToken());
            }
            if (FToDosNeedSync && collection->SupportVTODO()) {
                toDoCTags.SetValue(collection->URL(), client->GetCalendarCTag());
                toDoTokens.SetValue(collection->URL(), client->SyncToken());
            }
        }
    }
    const QString now = iCal::DateTimeToICalUTC(TDateTime::Now());
    // Writes three parameters per kind; with the prefix Task these are TaskCTag, TaskSyncToken and
    // TaskSyncTokenTime. The time is taken once before, so events and to-dos carry the same one.
    auto keep = [&](const QString& Prefix, TStringList& CTags, TStringList& Tokens) {
        SortList(CTags);
        const QString ctags = CommaText(CTags.Lines());
        const QString tokens = CommaText(Tokens.Lines());
        LogText(Prefix + QStringLiteral("CTag ") + ctags);
        FThreadParam->Params().SetValue(Prefix + QStringLiteral("CTag"), ctags);
        LogText(Prefix + QStringLiteral("SyncToken ") + tokens);
        FThreadParam->Params().SetValue(Prefix + QStringLiteral("SyncToken"), tokens);
        FThreadParam->Params().SetValue(Prefix + QStringLiteral("SyncTokenTime"), now);
    };
    if (FTasksNeedSync) keep(QStringLiteral("Task"), taskCTags, taskTokens);
    if (FToDosNeedSync) keep(QStringLiteral("ToDo"), toDoCTags, toDoTokens);
}

// ---- the login check -------------------------------------------------------------------------

TCheckVexaCloudConnectThread::TCheckVexaCloudConnectThread(const QString& UserName, const QString& Password,
                                                           int TimeoutMs)
    : FUserName(UserName), FPassword(Password), FTimeoutMs(TimeoutMs) {
    // Started in the constructor body, when the name, password and timeout are already set for
    // run() to read.
    start();
}

// Cancels the request in progress. The flag covers a call that comes before run() has made its
// client, and the lock keeps the client from being destroyed during the cancel.
void TCheckVexaCloudConnectThread::Stop() {
    std::lock_guard<std::mutex> guard(FClientLock);
    FStopped = true;
    if (FClient) FClient->HTTP().Cancel();
}

TCheckVexaCloudConnectThread::~TCheckVexaCloudConnectThread() {
    // Only waits and cancels nothing: without a Stop before it, this can last until the request is
    // answered or times out.
    wait();
}

void TCheckVexaCloudConnectThread::run() {
    try {
        TWebDAV client;
        client.SetUserName(FUserName);
        client.SetPassword(FPassword);
        ApplyProgramProxy(client);
        client.SetBaseURL(CloudLayout::MakerWebDAVRoot());
        client.HTTP().ConnectTimeoutMs = FTimeoutMs;
        client.HTTP().ReadTimeoutMs = FTimeoutMs;
        {
            std::lock_guard<std::mutex> guard(FClientLock);
            FClient = &client;
            // Catches a Stop that came before FClient was set and so found no client to cancel.
            if (FStopped) client.HTTP().Cancel();
        }
        try {
            // The result is not looked at; only an exception counts. A 401 sets ConnectError, 500
            // to 599 sets ServerError, and a 404, for example, sets neither.
            client.RootObject();
        } catch (const EWebDAVError& e) {
            ConnectError = e.Status() == 401 || e.Message().contains(QLatin1String("401 Unauthorized"));
            ServerError = e.Status() >= 500 && e.Status() <= 599;
        } catch (...) {
            ConnectError = ExceptionMessage(std::current_exception()).contains(QLatin1String("401 Unauthorized"));
        }
        // The pointer is cleared under the lock before the client on this stack is destroyed.
        // Being declared later, the guard is released first.
        std::lock_guard<std::mutex> guard(FClientLock);
        FClient = nullptr;
    } catch (...) {
        LogCurrentException();
    }
    // Set on every path, also after a failure or a Stop: it says that the check is over, not that
    // the login worked. The two error flags have their final values by then.
    Connected = true;
}

// Fills the worker table and makes both cloud types known to the sync framework. A worker left out
// here shows up only when a run needs it, as an exception from StartWorker.
void RegisterCloudSync() {
    RegisterCategoriesWorker();
    RegisterCalendarWorker();
    RegisterTasksWorker();
    RegisterToDosWorker();
    RegisterNoteIconsWorker();
    RegisterTemplatesWorker();
    RegisterNotesWorker();
    RegisterContactsWorker();
    RegisterPasswordsWorker();
    RegisterCardDAVSync();
    // The type is captured by value, since the factory is called long after the loop variable is
    // gone. Threads made this way are marked as scheduled.
    for (int type : {int(stOwnCloud), int(stVexaCloud)})
        TSyncAdapters::RegisterThreadFactory(type, [type](qint32 idThread, TDB& DB) -> std::unique_ptr<TBaseSynchrThread> {
            return std::make_unique<TOwnCloudSyncThread>(idThread, DB, type, true);
        });
}
