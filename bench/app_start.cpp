// The composed program as a user starts it (the installs and session of
// app/Program.h, the program's application object, the offscreen platform,
// a private home whose settings keep the first idle pass off the network),
// on a program database of 10,000 items of each module's kind. Checked:
// - a later start (session made and shown until the remembered file is open,
//   the first module shown and the first idle pass done) at most
//   TDatabase::Open + Close of the same file plus 0.3 s; the first start
//   (the program makes its database) is printed beside TDatabase's create,
//   open and close;
// - each module (calendar, to-dos, notes, contacts, passwords) opened from
//   Today as the Go menu does, until it shows its items: at most 0.25 s and
//   at most 1.5 times loading its list through the item model alone (the
//   list class and load its load function runs), both for the first open in
//   a session (the module window made) and for a later switch.
// Every measurement waits first for the refresh threads Today's panes start
// and for the module windows the idle moments make and let read ahead, so
// it runs on a quiet program. VEXA_APP_START_TRACE=1 prints each open's
// synchronous switch and the time until the items show.
#include "app/Program.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/Startup.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/VexaApplication.h"
#include "ui/shell/ProgramWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncAccountsShell.h"
#include "core/items/Contact.h"
#include "core/items/PassEntry.h"
#include "core/utils/ItemID.h"
#include "bench/app_start.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/Note.h"
#include "modules/contacts/ContactsForm.h"
#include "modules/contacts/ContactsList.h"
#include "modules/notes/NotesFrm.h"
#include "modules/passwords/PassFrm.h"
#include "modules/passwords/PassEntriesList.h"
#include "modules/todo/ToDosFrm.h"
#include "core/items/ModuleViews.h"
#include "modules/frames/SyncThr.h"
#include "ui/foundation/NodeTreeModel.h"
#include <QStandardItemModel>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QSet>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <memory>

using namespace vexabench;

namespace {

struct TAppState {
    std::unique_ptr<QTemporaryDir> Root;
    std::unique_ptr<TProgramSession> Session;
    QStringList Failures;
};
TAppState& S() {
    static TAppState s;
    return s;
}

QString Folder(const QString& root, const QString& name) {
    const QString path = root + u'/' + name;
    QDir().mkpath(path);
    return path;
}

void SetFolders(const QString& root) {
    qputenv("HOME", Folder(root, QStringLiteral("home")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", Folder(root, QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", Folder(root, QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", Folder(root, QStringLiteral("cache")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", Folder(root, QStringLiteral("state")).toLocal8Bit());
    qputenv("VEXA_RUNTIME_DIR", Folder(root, QStringLiteral("run")).toLocal8Bit());
    const QString ini = Folder(root, QStringLiteral("config/Vexa Pro")) + QStringLiteral("/Vexa.ini");
    if (QFileInfo::exists(ini)) return;
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("the settings file cannot be written");
    // The AI welcome counts as shown already: a start measures no dialog.
    f.write("[Options]\r\nAutoCheckUpdates=0\r\n[Mail]\r\nCheckDefClient=0\r\n[Tasks]\r\nWeatherEnabled=0\r\n"
            "[AI]\r\nWelcomeShown=1\r\n");
}

QString DatabaseFile(const QString& root) {
    return root + QStringLiteral("/data/Vexa Pro/test.vexa");
}

void WaitForEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
bool SpinUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        WaitForEvents();
    }
    return true;
}
void Spin(int ms) {
    QElapsedTimer clock;
    clock.start();
    do WaitForEvents();
    while (clock.elapsed() < ms);
}

IProgramWindow& Form() {
    return S().Session->MainWindow();
}

bool Ready() {
    return Form().Connected() && Form().ViewMode() >= 0 && !FirstIdlePending;
}

// When the last start's window became usable (the trace tells how long
// after it the first open began and which module windows were made by then).
QElapsedTimer& ReadyClock() {
    static QElapsedTimer clock;
    return clock;
}

qint64& AheadDoneMs() {
    static qint64 ms = -1;
    return ms;
}

// The first start's add-accounts chooser, answered with Continue.
class TBenchAccountsAnswered final : public ISyncAccountsShell {
public:
    bool ShowAddAccountsDialog(int) override { return true; }
    void ShowAddSyncAccounts() override {}
    void ShowSyncWizard(int) override {}
    void ShowCloudSignIn() override {}
};

double StartSession() {
    QElapsedTimer clock;
    clock.start();
    S().Session = std::make_unique<TProgramSession>();
    // The first start's offer to add accounts is a modal dialog the user
    // answers after the window is usable; taken as answered (accounts
    // added, so no sample data joins the seeded items).
    static TBenchAccountsAnswered accounts;
    RegisterShellInterface<ISyncAccountsShell>(&accounts);
    SetErrorReportWindow({[](const QString& report, const QString&) { S().Failures << report; },
                          [](const QString& message) { S().Failures << QStringLiteral("error box: ") + message; },
                          [] { return QStringLiteral("Fusion"); }});
    S().Session->Show();
    if (!SpinUntil(Ready, 60000)) throw std::runtime_error("the database did not open");
    ReadyClock().start();
    if (qEnvironmentVariableIsSet("VEXA_APP_START_TRACE")) {
        // Polled without holding anything up: when the idle moments had made
        // every module window.
        AheadDoneMs() = -1;
        auto* poll = new QTimer(Form().Widget());
        QObject::connect(poll, &QTimer::timeout, poll, [poll] {
            // The session is let go before its window: nothing to poll then.
            if (!S().Session) return;
            for (int view : {vmCalendar, vmTasks, vmNotes, vmContacts, vmPasswords})
                if (!Form().ModuleForm(view)) return;
            AheadDoneMs() = ReadyClock().elapsed();
            std::fprintf(stderr, "TRACE module windows all made %lld ms after the start was ready, %d refresh threads running\n",
                         AheadDoneMs(), ModuleRefresh::TSyncThread::LiveCount());
            poll->deleteLater();
        });
        poll->start(1);
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

void StopSession() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != Form().Widget()) w->close();
    Form().Widget()->close();
    Spin(50);
    S().Session.reset();
    ParamsFinalization();
    ResetStartupForTesting();
    if (!ParamsInitialization({})) throw std::runtime_error("the start was refused");
}

constexpr int ItemsPerModule = 10000;
constexpr int Templates = 100;

QString KindBase(TItemType kind) {
    return QString::number((qint64(kind) << 56) + 1000000000LL);
}

void RunBlock(TDB& db, const QString& block) {
    db.ExecSQLStrings(1, QStringLiteral("SET TERM ^;\n") + block + QStringLiteral("^\nSET TERM ;^\n"), false, false);
}

// 10,000 items of each module's kind in the containers the program made:
// contacts and password entries cloned in SQL from 100 rows the item model
// stored (their field data is the model's own encoding), to-dos, events
// around today and notes of one page written directly.
void SeedDatabase(TDatabase& db) {
    QElapsedTimer clock;
    clock.start();
    const qint64 calendar = db.ReadFieldAsInt64(QStringLiteral("select first 1 IDCALENDAR from CALENDARS"));
    const qint64 list = db.ReadFieldAsInt64(QStringLiteral("select first 1 IDTODOLIST from TODOLISTS"));
    const qint64 tree = db.ReadFieldAsInt64(QStringLiteral("select first 1 IDNOTETREE from NOTETREES"));
    if (!calendar || !list || !tree) throw std::runtime_error("the program made no calendar, to-do list or notebook");
    {
        TContactList contacts(db);
        TPassEntryList entries(db);
        for (int i = 0; i < Templates; ++i) {
            TContact* c = contacts.AddNew();
            c->SetFieldByID(1, QStringLiteral("First%1").arg((i * 37) % Templates));
            c->SetFieldByID(2, QStringLiteral("Last%1").arg(i));
            c->SetFieldByID(3, QStringLiteral("+1 555 %1").arg(i));
            c->SetFieldByID(7, QStringLiteral("user%1@example.org").arg(i));
            TPassEntry* e = entries.AddNew();
            e->SetFieldByID(801, QStringLiteral("Entry %1").arg((i * 37) % Templates));
            e->SetFieldByID(802, QStringLiteral("user%1").arg(i));
            e->SetFieldByID(803, QStringLiteral("pw%1").arg(i));
        }
        contacts.Store(false);
        entries.Store(false);
    }
    const int copies = ItemsPerModule / Templates - 1;
    RunBlock(db, QStringLiteral(
        "execute block as declare k integer = 0; declare j integer; declare id bigint; begin "
        "for select IDCONTACT from CONTACTS where COLLADR=0 into :id do begin j = 1; while (j <= %1) do begin "
        "insert into CONTACTS (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, CREATED, LASTCHANGED, IDCREATOR, "
        "IDEDITOR, STATUS, SUBJECT, COLLADR, FIELDSDATA, FIELDSDATA2, TAGS, PATH) select %2 + :k * 1000 + :j, "
        "IDACCOUNT, READACCESS, WRITEACCESS, CREATED, LASTCHANGED, IDCREATOR, IDEDITOR, STATUS, SUBJECT, COLLADR, "
        "FIELDSDATA, FIELDSDATA2, TAGS, PATH from CONTACTS where IDCONTACT=:id; j = j + 1; end k = k + 1; end end")
                     .arg(copies).arg(KindBase(itContact)));
    RunBlock(db, QStringLiteral(
        "execute block as declare k integer = 0; declare j integer; declare id bigint; begin "
        "for select IDPASSENTRY from PASSENTRIES into :id do begin j = 1; while (j <= %1) do begin "
        "insert into PASSENTRIES (IDPASSENTRY, READACCESS, WRITEACCESS, CREATED, LASTCHANGED, IDCREATOR, IDEDITOR, "
        "STATUS, SUBJECT, FIELDSDATA, FIELDSDATA2, TAGS, PATH, ICONINDEX) select %2 + :k * 1000 + :j, READACCESS, "
        "WRITEACCESS, CREATED, LASTCHANGED, IDCREATOR, IDEDITOR, STATUS, SUBJECT, FIELDSDATA, FIELDSDATA2, TAGS, "
        "PATH, ICONINDEX from PASSENTRIES where IDPASSENTRY=:id; j = j + 1; end k = k + 1; end end")
                     .arg(copies).arg(KindBase(itPassEntry)));
    RunBlock(db, QStringLiteral(
        "execute block as declare i integer = 0; declare t timestamp; begin while (i < %1) do begin "
        "t = dateadd(i * 13 minute to cast(current_date as timestamp)); "
        "insert into TODOS (IDTODO, IDPARENT, IDLIST, READACCESS, WRITEACCESS, CREATED, LASTCHANGED, IDCREATOR, "
        "IDEDITOR, STATUS, TITLE, TEXT, STARTTIME, ENDTIME, LOCATION, PRIORITY, CATEGORY, COMPLETION, SHOWINSCH, "
        "TAGS, FLOATING, FOLLOWUPID) values (%2 + :i, 0, %3, -1, -1, :t, :t, 1, 1, 0, 'To-do ' || :i, "
        "'Notes of ' || :i, :t, dateadd(1 day to :t), 'Office', 0, 0, mod(:i, 101) - 1, 0, 'home', 0, 0); "
        "i = i + 1; end end")
                     .arg(ItemsPerModule).arg(KindBase(itToDo)).arg(list));
    // A year of events, about 27 a day, centred on today.
    RunBlock(db, QStringLiteral(
        "execute block as declare i integer = 0; declare t timestamp; begin while (i < %1) do begin "
        "t = dateadd((i * 525600 / %1 - 262800) minute to cast(current_date as timestamp)); "
        "insert into TASKS (IDTASK, IDPARENT, READACCESS, WRITEACCESS, CREATED, LASTCHANGED, IDCREATOR, IDEDITOR, "
        "STATUS, TITLE, STARTTIME, ENDTIME, TEXT, LOCATION, PRIORITY, CATEGORY, COMPLETION, EXCLUSIVE, REPEATING, "
        "ALLDAY, IDCONTACT, IDFIELD, TAGS, CALENDAR) values (%2 + :i, 0, -1, -1, :t, :t, 1, 1, 0, 'Event ' || :i, "
        ":t, dateadd(45 minute to :t), 'Agenda of the meeting', 'Room 4', 0, 0, -1, 1, 0, 0, 0, 0, 'work', %3); "
        "i = i + 1; end end")
                     .arg(ItemsPerModule).arg(KindBase(itTask)).arg(calendar));
    RunBlock(db, QStringLiteral(
        "execute block as declare i integer = 0; begin while (i < %1) do begin "
        "insert into NOTES (IDNOTE, IDPARENT, IDNOTETREE, READACCESS, WRITEACCESS, TITLE, STATUS, IDCREATOR, "
        "IDEDITOR, CREATED, LASTCHANGED) values (%2 + :i, 0, %4, -1, -1, 'Note ' || :i, 0, 1, 1, "
        "current_timestamp, current_timestamp); "
        "insert into NOTETABS (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, CREATED, LASTCHANGED, IDCREATOR, "
        "IDEDITOR, STATUS, NAME, TEXT, FORMATEDTEXT, COLOR, MARGINS) values (%3 + :i, %2 + :i, -1, -1, "
        "current_timestamp, current_timestamp, 1, 1, 0, 'Page 1', 'The page of note ' || :i, "
        "'{\\rtf1 The page of note ' || :i || '}', 0, 0); "
        "i = i + 1; end end")
                     .arg(ItemsPerModule).arg(KindBase(itNote)).arg(KindBase(itNoteTab)).arg(tree));
    std::printf("seeded %d items of each kind in %.1f s\n", ItemsPerModule, clock.nsecsElapsed() / 1e9);
}

// ---- Start --------------------------------------------------------------------------------

// A later start: the seeded home, the remembered file opened.
void LaterStart(benchmark::State& state) {
    for (auto _ : state) {
        if (S().Session) StopSession();
        state.SetIterationTime(StartSession());
        StopSession();
    }
}

void DatabaseOpenClose(benchmark::State& state) {
    if (S().Session) StopSession();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        TDatabase db;
        QString name = DatabaseFile(S().Root->path());
        if (!db.Open(name, QString(), true)) {
            state.SkipWithError("Open failed");
            return;
        }
        db.Close();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

// The settings of another home, loaded outside the timing.
void UseHome(const QString& root) {
    ParamsFinalization();
    SetFolders(root);
    ResetStartupForTesting();
    if (!ParamsInitialization({})) throw std::runtime_error("the start was refused");
}

// A first start: a new home, the program makes its database.
void FirstStart(benchmark::State& state) {
    if (S().Session) StopSession();
    for (auto _ : state) {
        QTemporaryDir home;
        UseHome(home.path());
        state.SetIterationTime(StartSession());
        StopSession();
        UseHome(S().Root->path());
    }
}

void DatabaseCreateOpenClose(benchmark::State& state) {
    if (S().Session) StopSession();
    for (auto _ : state) {
        QTemporaryDir dir;
        QString name = dir.filePath(QStringLiteral("new.vexa"));
        QElapsedTimer clock;
        clock.start();
        TDatabase db;
        db.CreateDatabase(name);
        if (!db.Open(name, QString(), true)) {
            state.SkipWithError("Open failed");
            return;
        }
        db.Close();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

// ---- Modules ------------------------------------------------------------------------------

struct TModule {
    int View;
    const char* Name;
};
constexpr TModule Modules[] = {{vmCalendar, "calendar"},
                               {vmTasks, "todos"},
                               {vmNotes, "notes"},
                               {vmContacts, "contacts"},
                               {vmPasswords, "passwords"}};

// The events the calendar's period holds, counted once by the item model.
int CalendarExpected = -1;
TDateTime CalendarPeriodStart, CalendarPeriodEnd;

// True once the module shows its items (its list filled, no load running).
bool ModuleShown(int view) {
    if (Form().ViewMode() != view) return false;
    QWidget* f = Form().ActiveForm();
    if (view == vmCalendar) {
        const appstartbench::TCalendarState c = appstartbench::CalendarState(f);
        return c.IsCalendar && !c.Loading && c.Shown == CalendarExpected;
    }
    if (auto* t = dynamic_cast<TToDosForm*>(f))
        return t->FView->ToDos().Count() >= ItemsPerModule && t->FToDosModel->rowCount() >= ItemsPerModule;
    if (auto* t = dynamic_cast<TNotesForm*>(f)) return t->FNotesModel->rowCount() >= ItemsPerModule;
    if (auto* t = dynamic_cast<TContactsForm*>(f))
        return !t->FLoading && t->FContactsModel->NodeCount() >= ItemsPerModule;
    if (auto* t = dynamic_cast<TPasswordsForm*>(f))
        return !t->FLoading && t->FEntriesModel->NodeCount() >= ItemsPerModule;
    return false;
}

// Whether the idle moments after the start have made every module window
// and let it start its first reading.
bool ModulesAheadDone() {
    for (int view : {vmCalendar, vmTasks, vmNotes, vmContacts, vmPasswords}) {
        const quint32 bit = quint32(1) << view;
        if (!(Form().ModulesTriedAhead() & bit)) return false;
        if (Form().ModuleForm(view) && Form().ModuleForm(view) != Form().ActiveForm() &&
            !(Form().ModulesReadAhead() & bit))
            return false;
    }
    return true;
}

// Today's panes refresh their lists on threads of their own each time Today
// shows, and after the start the idle moments make the module windows and
// start their readings; a measurement waits for both, so that it runs on a
// quiet program.
void WaitForQuiet() {
    Spin(20);
    if (!SpinUntil([] { return ModulesAheadDone() && ModuleRefresh::TSyncThread::LiveCount() == 0; }, 20000))
        std::fprintf(stderr, "bench_app_start: %d refresh threads still running, module windows %s\n",
                     ModuleRefresh::TSyncThread::LiveCount(), ModulesAheadDone() ? "ready" : "not all made");
}

// The modules opened in this session; a first open needs a session that
// has not built the module's window yet.
QSet<int>& OpenedModules() {
    static QSet<int> opened;
    return opened;
}

void EnsureSession() {
    if (!S().Session) {
        StartSession();
        OpenedModules().clear();
    }
    WaitForQuiet();
}

double MonotonicSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double OpenModule(int view) {
    if (qEnvironmentVariableIsSet("VEXA_APP_START_TRACE")) {
        int built = 0;
        for (const TModule& m : Modules) built += Form().ModuleForm(m.View) ? 1 : 0;
        std::fprintf(stderr,
                     "TRACE module %d: opened %lld ms after the start was ready, %d module windows made (all made "
                     "%lld ms after it)\n",
                     view, qint64(ReadyClock().elapsed()), built, AheadDoneMs());
    }
    const double startedAt = MonotonicSeconds();
    QElapsedTimer clock;
    clock.start();
    Form().GoExecute(view);
    const double switched = double(clock.nsecsElapsed()) / 1e9;
    if (!SpinUntil([view] { return ModuleShown(view); }, 30000))
        throw std::runtime_error("a module did not show its items");
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (qEnvironmentVariableIsSet("VEXA_APP_START_TRACE"))
        std::fprintf(stderr, "TRACE module %d: switch %.3f s, shown %.3f s (monotonic %.6f to %.6f)\n", view,
                     switched, seconds, startedAt, MonotonicSeconds());
    OpenedModules().insert(view);
    // The user looks at the module a moment, so that what it builds after
    // showing its items (side-bar panes) is there at the next switch.
    Spin(20);
    // Back where every start begins, so that the next start shows Today.
    Form().GoExecute(vmToday);
    WaitForQuiet();
    return seconds;
}

// The module's first open in a session: its window made, its list loaded
// and shown.
void ModuleFirstOpen(benchmark::State& state, int view) {
    for (auto _ : state) {
        if (S().Session && OpenedModules().contains(view)) StopSession();
        EnsureSession();
        state.SetIterationTime(OpenModule(view));
    }
}

// A later switch to the module in the same session.
void ModuleReopen(benchmark::State& state, int view) {
    for (auto _ : state) {
        EnsureSession();
        if (!OpenedModules().contains(view)) OpenModule(view);
        state.SetIterationTime(OpenModule(view));
    }
}

// The module's list through the item model alone, on the program's own
// connection: the load the module's load function runs.
void ModuleListLoad(benchmark::State& state, int view) {
    EnsureSession();
    TDatabase& db = *Form().Database();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qsizetype n = 0;
        switch (view) {
        case vmCalendar: {
            TTaskList list(db);
            list.LoadTimeInterval(CalendarPeriodStart, CalendarPeriodEnd,
                                  ItemTypeSetOf(itTask) | ItemTypeSetOf(itToDo));
            n = list.Count();
            break;
        }
        case vmTasks: {
            TToDoList list(db);
            list.LoadAll();
            n = list.Count();
            break;
        }
        case vmNotes: {
            TNoteList list(db);
            list.LoadAll();
            n = list.Count();
            break;
        }
        case vmContacts: {
            TContactList list(db);
            list.LoadAll();
            n = list.Count();
            break;
        }
        case vmPasswords: {
            TPassEntryList list(db);
            list.LoadAll();
            n = list.Count();
            break;
        }
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (n < (view == vmCalendar ? CalendarExpected : ItemsPerModule)) {
            state.SkipWithError("the list holds fewer items than seeded");
            return;
        }
    }
}

// The seeded home: a first start makes the database, each module once
// makes its container (calendar, notebook), then the items go in.
void PrepareSeededHome() {
    StartSession();
    for (const TModule& m : Modules) {
        Form().GoExecute(m.View);
        Spin(100);
    }
    Form().GoExecute(vmCalendar);
    Spin(100);
    const appstartbench::TCalendarState c = appstartbench::CalendarState(Form().ActiveForm());
    CalendarPeriodStart = c.PeriodStart;
    CalendarPeriodEnd = c.PeriodEnd;
    Form().GoExecute(vmToday);
    Spin(100);
    SeedDatabase(*Form().Database());
    {
        TTaskList list(*Form().Database());
        list.LoadTimeInterval(CalendarPeriodStart, CalendarPeriodEnd, ItemTypeSetOf(itTask) | ItemTypeSetOf(itToDo));
        CalendarExpected = int(list.Count());
    }
    std::printf("calendar view mode %d shows %d events of the period %.0f to %.0f (day numbers)\n", c.Mode,
                CalendarExpected, c.PeriodStart.Value(), c.PeriodEnd.Value());
    StopSession();
    // The first start after the fill checks and warms the file; not measured.
    StartSession();
    StopSession();
}

constexpr int Rounds = 4;

int Run(int& argc, char** argv) {
    PrepareSeededHome();
    const auto manual = [](benchmark::internal::Benchmark* b) {
        return b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    };
    RegisterPair("start", "later_start", "database_open_close", [&](const std::string& name, bool subject) {
        return manual(benchmark::RegisterBenchmark(name.c_str(), subject ? LaterStart : DatabaseOpenClose));
    }, Rounds);
    RegisterPair("first_start", "first_start", "database_create_open_close", [&](const std::string& name, bool subject) {
        return manual(benchmark::RegisterBenchmark(name.c_str(), subject ? FirstStart : DatabaseCreateOpenClose));
    }, 3);
    for (const TModule& m : Modules) {
        const int view = m.View;
        RegisterPair(std::string("open_") + m.Name, "go_first_open", "list_load", [&, view](const std::string& name, bool subject) {
            return manual(benchmark::RegisterBenchmark(name.c_str(), [subject, view](benchmark::State& st) {
                if (subject) ModuleFirstOpen(st, view);
                else ModuleListLoad(st, view);
            }));
        }, Rounds);
        RegisterPair(std::string("reopen_") + m.Name, "go_reopen", "list_load", [&, view](const std::string& name, bool subject) {
            return manual(benchmark::RegisterBenchmark(name.c_str(), [subject, view](benchmark::State& st) {
                if (subject) ModuleReopen(st, view);
                else ModuleListLoad(st, view);
            }));
        }, Rounds);
    }
    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);
    if (S().Session) StopSession();

    TVerdict v;
    const double later = MedianOf(*rep, "start/later_start");
    const double open = MedianOf(*rep, "start/database_open_close");
    if (later > 0 && open > 0) {
        const bool ok = later <= open + 0.3;
        v.AllOk = v.AllOk && ok;
        std::printf("later start %.3f s, TDatabase::Open+Close %.3f s, difference %.3f s (limit 0.3 s) %s\n", later,
                    open, later - open, ok ? "ok" : "OVER LIMIT");
    } else if (rep->Failed.count("start/later_start") || rep->Failed.count("start/database_open_close")) {
        v.AllOk = false;
        std::printf("later start: not measured (a benchmark failed) OVER LIMIT\n");
    }
    const double first = MedianOf(*rep, "first_start/first_start");
    const double create = MedianOf(*rep, "first_start/database_create_open_close");
    if (first > 0 && create > 0)
        std::printf("first start %.3f s, TDatabase create+Open+Close %.3f s, difference %.3f s (no limit)\n", first,
                    create, first - create);
    for (const TModule& m : Modules) {
        const std::string family = std::string("open_") + m.Name;
        const double shown = MedianOf(*rep, family + "/go_first_open");
        if (shown > 0) {
            const bool ok = shown <= 0.25;
            v.AllOk = v.AllOk && ok;
            std::printf("%s first open %.3f s (limit 0.25 s) %s\n", m.Name, shown, ok ? "ok" : "OVER LIMIT");
        }
        v.Ratio(*rep, std::string(m.Name) + " first open / list load", family + "/go_first_open",
                family + "/list_load", 0, 1.5, "1.5");
        const std::string again = std::string("reopen_") + m.Name;
        const double reshown = MedianOf(*rep, again + "/go_reopen");
        if (reshown > 0) {
            const bool ok = reshown <= 0.25;
            v.AllOk = v.AllOk && ok;
            std::printf("%s later open %.3f s (limit 0.25 s) %s\n", m.Name, reshown, ok ? "ok" : "OVER LIMIT");
        }
        v.Ratio(*rep, std::string(m.Name) + " later open / list load", again + "/go_reopen", again + "/list_load", 0,
                1.5, "1.5");
    }
    for (const QString& f : S().Failures) std::printf("error report: %s\n", qPrintable(f.left(300)));
    if (!S().Failures.isEmpty()) v.AllOk = false;
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    UseOwnEngineLockFolder();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int rc = 0;
    try {
        S().Root = std::make_unique<QTemporaryDir>();
        SetFolders(S().Root->path());
        SetDesktopHandOff({[](const QUrl&) { return true; }, [](const QString&, const QStringList&) { return true; }});
        InstallProgramSeams();
        if (!ParamsInitialization({})) throw std::runtime_error("the start was refused");
        InstallProgram();
        // The benchmark's own flags are taken first: the main window reads
        // the application's arguments as a file to open.
        benchmark::Initialize(&argc, argv);
        int appArgc = 1;
        TVexaApplication app(appArgc, argv);
        rc = Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_app_start: %s\n", e.what());
        rc = 2;
    }
    Leave(rc);
}
