#include "app/tests/WalkFixture.h"

#include "app/Program.h"
#include "core/db/schema/Database.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/window/MailFrm.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/Startup.h"
#include "core/utils/DateTime.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/DesktopServices.h"
#include "ui/shell/ProgramWindow.h"
#include "ui/shell/ShellState.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QKeyEvent>
#include <QTimer>
#include <QTreeView>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>
#include <set>

namespace vexawalk {
namespace {

struct TWalkState {
    std::unique_ptr<QTemporaryDir> OwnRoot;
    QString Root;
    bool Started = false;
    std::unique_ptr<TProgramSession> Session;
    QStringList Failures;
    QStringList Closed;
    QStringList Links;
    std::function<bool(QWidget*)> ModalStep;
    QPointer<QTimer> Closer;
};

TWalkState& State() {
    static TWalkState state;
    return state;
}

QString Folder(const QString& Name) {
    const QString path = State().Root + u'/' + Name;
    QDir().mkpath(path);
    return path;
}

void SetFolders() {
    qputenv("HOME", Folder(QStringLiteral("home")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", Folder(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", Folder(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", Folder(QStringLiteral("cache")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", Folder(QStringLiteral("state")).toLocal8Bit());
    qputenv("VEXA_RUNTIME_DIR", Folder(QStringLiteral("run")).toLocal8Bit());
    // The walk's dates and texts do not depend on the machine.
    qputenv("TZ", "Europe/Berlin");
    qputenv("LANG", "C.UTF-8");
    qputenv("LC_ALL", "C.UTF-8");
}

// The first idle pass stays on this machine: no new-version check, no offer
// to become the mail program, no weather position.
void WriteQuietSettings() {
    const QString ini = Folder(QStringLiteral("config/Vexa Pro")) + QStringLiteral("/Vexa.ini");
    if (QFileInfo::exists(ini)) return;
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write("[Options]\r\nAutoCheckUpdates=0\r\n[Mail]\r\nCheckDefClient=0\r\n[Tasks]\r\nWeatherEnabled=0\r\n");
}

QString WindowTitleOf(QWidget* w) {
    QString title = w->windowTitle();
    if (title.isEmpty()) title = QString::fromLatin1(w->metaObject()->className());
    return title;
}

// Closes what runs a loop of its own, as Escape would; a test's own handler
// goes first.
void CloseModal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            // Menus left open by a command that returned.
            if (!qobject_cast<QMenu*>(popup)) popup->close();
        }
        // The tag picker is a tool window with a loop of its own that ends
        // when it loses the focus; nothing takes the focus from it here, so
        // it gets the Escape the user would give.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QLatin1String("SelectTagsDialog")) {
                State().Closed << w->objectName();
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(w, &escape);
            }
        return;
    }
    TWalkState& s = State();
    if (s.ModalStep && s.ModalStep(modal)) return;
    s.Closed << WindowTitleOf(modal);
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // A box's words say why a step went wrong when a test fails later.
        qInfo("walk closed \"%s\": %s", qPrintable(box->windowTitle()), qPrintable(box->text()));
        if (QAbstractButton* escape = box->escapeButton()) escape->click();
        else box->reject();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
        return;
    }
    modal->close();
}

// The loop blocks as the program's own would, so that the main window's
// idle passes run; the modal closer's timer wakes it.
void WaitForEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void StartSession() {
    TWalkState& s = State();
    s.Session = std::make_unique<TProgramSession>();
    // Reports and error boxes are recorded, not shown.
    SetErrorReportWindow({[](const QString& report, const QString&) { State().Failures << report; },
                          [](const QString& message) { State().Failures << QStringLiteral("error box: ") + message; },
                          [] { return QStringLiteral("Fusion"); }});
    s.Session->Show();
    // The first idle pass opens the remembered database (or makes the
    // test database on the first start).
    ASSERT_TRUE(SpinUntil([] { return Form().Connected() && Form().ViewMode() >= 0 && !FirstIdlePending; }, 60000))
        << "the database did not open";
    Spin(200);
}

} // namespace

void StartProgram() {
    TWalkState& s = State();
    if (s.Started) return;
    if (IsSecondStart()) {
        s.Root = qEnvironmentVariable("VEXA_WALK_ROOT");
        ASSERT_TRUE(QFileInfo(s.Root).isDir()) << "no folders of an earlier run";
    } else {
        s.OwnRoot = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s.OwnRoot->isValid());
        s.Root = s.OwnRoot->path();
    }
    SetFolders();
    WriteQuietSettings();
    SetDesktopHandOff({[](const QUrl& Url) {
                           State().Links << Url.toString();
                           return true;
                       },
                       [](const QString& Program, const QStringList& Arguments) {
                           State().Links << Program + u' ' + Arguments.join(u' ');
                           return true;
                       }});
    s.Closer = new QTimer(qApp);
    QObject::connect(s.Closer, &QTimer::timeout, [] { CloseModal(); });
    s.Closer->start(5);
    // The walk's mail accounts point at a loopback address with nothing
    // behind it and keep no password: the login the mail engine asks for
    // is cancelled at once, as by a user who has none to give.
    TUserPromptsUI prompts = UserPromptsUI();
    prompts.Login = [](TLoginPrompt&) { return false; };
    SetUserPromptsUI(std::move(prompts));
    InstallProgramSeams();
    ASSERT_TRUE(ParamsInitialization({})) << "the start was refused";
    InstallProgram();
    s.Started = true;
    StartSession();
}

void StopProgram() {
    TWalkState& s = State();
    if (!s.Started) return;
    CloseOtherWindows();
    s.Session.reset();
    FinishProgram();
    ParamsFinalization();
    if (s.Closer) s.Closer->stop();
    s.Started = false;
}

IProgramWindow& Form() {
    return State().Session->MainWindow();
}

bool ProgramRunning() {
    return State().Session != nullptr;
}

QString RootFolder() {
    return State().Root;
}

void RemoveFolders() {
    State().OwnRoot.reset();
}

bool IsSecondStart() {
    return !qEnvironmentVariableIsEmpty("VEXA_WALK_ROOT");
}

int WalkDay() {
    static const int day = [] {
        bool ok = false;
        const int given = qEnvironmentVariableIntValue("VEXA_WALK_DAY", &ok);
        return ok ? given : int(TDateTime::Today().Value());
    }();
    return day;
}

int RunSecondStart(const QString& Filter) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEXA_WALK_ROOT"), RootFolder());
    env.insert(QStringLiteral("VEXA_WALK_DAY"), QString::number(WalkDay()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + Filter});
    if (!child.waitForStarted(10000)) return -1;
    // The wait keeps this thread's events turning: the program's freeze
    // watchdog takes a user-interface thread that answers no beat for a
    // minute for a frozen one and reports it, long after this start's
    // settings are gone.
    const QDeadlineTimer deadline(600000);
    while (child.state() != QProcess::NotRunning && !child.waitForFinished(100)) {
        QCoreApplication::processEvents();
        if (deadline.hasExpired()) {
            child.kill();
            child.waitForFinished(5000);
            return -1;
        }
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

QString DatabaseFile() {
    return RootFolder() + QStringLiteral("/data/Vexa Pro/test.vexa");
}

void Spin(int Ms) {
    QElapsedTimer clock;
    clock.start();
    do {
        WaitForEvents();
    } while (clock.elapsed() < Ms);
}

bool SpinUntil(const std::function<bool()>& Done, int TimeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.elapsed() > TimeoutMs) return false;
        WaitForEvents();
    }
    return true;
}

// Whether Menu or one of its submenus holds Command.
static bool WalkMenuHolds(QMenu* Menu, QAction* Command) {
    for (QAction* entry : Menu->actions()) {
        if (entry == Command) return true;
        if (entry->menu() && WalkMenuHolds(entry->menu(), Command)) return true;
    }
    return false;
}

// Opens File and each submenu on the way to the command with the mouse, as
// a user does, and clicks the command; what was not there to click, or an
// empty text. Submenus place some entries only as they open, so each level
// is searched once it shows.
QString ClickThroughFileMenu(QAction* Command) {
    QMenuBar* bar = Form().Control<QMenuBar>(QStringLiteral("TBXToolbar1"));
    QMenu* level = Form().Control<QMenu>(QStringLiteral("FileMI"));
    if (!bar || !level) return QStringLiteral("the main window has no File menu");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(level->menuAction()).center());
    if (!SpinUntil([&] { return level->isVisible(); }, 5000)) return QStringLiteral("the File menu did not open");
    for (int depth = 0; depth < 5; ++depth) {
        if (level->actions().contains(Command)) {
            if (!Command->isVisible() || !Command->isEnabled()) return QStringLiteral("the command is hidden or off");
            QTest::mouseClick(level, Qt::LeftButton, {}, level->actionGeometry(Command).center());
            return QString();
        }
        QMenu* next = nullptr;
        for (QAction* entry : level->actions())
            if (entry->menu() && WalkMenuHolds(entry->menu(), Command)) next = entry->menu();
        if (!next || !next->menuAction()->isVisible() || !next->menuAction()->isEnabled())
            return QStringLiteral("no shown submenu of %1 offers the command").arg(level->title());
        QTest::mouseClick(level, Qt::LeftButton, {}, level->actionGeometry(next->menuAction()).center());
        if (!SpinUntil([&] { return next->isVisible(); }, 5000))
            return QStringLiteral("the submenu %1 did not open").arg(next->title());
        level = next;
    }
    return QStringLiteral("the command lies too deep");
}

QStringList TakeFailures() {
    return std::exchange(State().Failures, {});
}

QStringList TakeClosedWindows() {
    return std::exchange(State().Closed, {});
}

QStringList TakeClosedWindowsWhen(const std::function<bool(const QStringList&)>& Done, int TimeoutMs) {
    QStringList closed = TakeClosedWindows();
    SpinUntil([&] {
        closed += TakeClosedWindows();
        return Done(closed);
    }, TimeoutMs);
    return closed;
}

QStringList WaitForClosedWindows(int TimeoutMs) {
    return TakeClosedWindowsWhen([](const QStringList& Closed) { return !Closed.isEmpty(); }, TimeoutMs);
}

QStringList WaitForClosedWindow(const QString& Title, int TimeoutMs) {
    return TakeClosedWindowsWhen([&](const QStringList& Closed) { return Closed.contains(Title); }, TimeoutMs);
}

QStringList TakeOpenedLinks() {
    return std::exchange(State().Links, {});
}

void SetModalHandler(std::function<bool(QWidget*)> Step) {
    State().ModalStep = std::move(Step);
}

void CloseOtherWindows() {
    // A window that asks whether to keep its changes is left without them,
    // so that no editor of one step stays open into the next.
    TWalkState& s = State();
    const std::function<bool(QWidget*)> own = s.ModalStep;
    s.ModalStep = [own](QWidget* Modal) {
        if (own && own(Modal)) return true;
        // Only an item window's own question (the main window's, about the
        // database, keeps the closer's answer).
        QWidget* owner = Modal->parentWidget() ? Modal->parentWidget()->window() : nullptr;
        if (auto* box = qobject_cast<QMessageBox*>(Modal); box && owner && owner != Form().Widget())
            if (QAbstractButton* no = box->button(QMessageBox::No)) {
                State().Closed << WindowTitleOf(Modal);
                no->click();
                return true;
            }
        return false;
    };
    const auto restore = qScopeGuard([&s, own] { s.ModalStep = own; });
    for (int round = 0; round < 5; ++round) {
        bool any = false;
        // Closing one window may delete others (its own top-level children).
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets()) windows << w;
        for (const QPointer<QWidget>& w : windows) {
            if (!w || !w->isVisible() || w == Form().Widget() || qobject_cast<QMenu*>(w.data())) continue;
            if (w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup) {
                w->hide();
                continue;
            }
            any = true;
            State().Closed << WindowTitleOf(w);
            w->close();
        }
        Spin(10);
        if (!any) return;
    }
}

int CurrentModule() {
    return Form().ViewMode();
}

namespace {
// The Go menu's line of a module, clicked; an empty text when it went.
QString ClickGoMenuEntry(int ViewIndex) {
    IProgramWindow& form = Form();
    QMenu* go = form.Control<QMenu>(QStringLiteral("GoMI"));
    QMenuBar* bar = form.Control<QMenuBar>(QStringLiteral("TBXToolbar1"));
    if (!go || !bar) return QStringLiteral("the main window has no Go menu");
    // The menu bar's entry is clicked, then the module's line in the menu.
    QAction* goEntry = go->menuAction();
    if (!goEntry->isVisible()) return QStringLiteral("the Go menu is hidden");
    const QRect entry = bar->actionGeometry(goEntry);
    if (!entry.isValid()) return QStringLiteral("the Go menu has no place in the menu bar");
    QTest::mouseClick(bar, Qt::LeftButton, {}, entry.center());
    if (!SpinUntil([go] { return go->isVisible(); }, 5000)) return QStringLiteral("the Go menu did not open");
    QAction* target = nullptr;
    for (QAction* a : go->actions())
        if (a->property("HelpContext").isValid() && a->property("HelpContext").toInt() == ViewIndex &&
            a->objectName().startsWith(QLatin1String("Go")))
            target = a;
    if (!target || !target->isVisible() || !target->isEnabled()) {
        go->close();
        return QStringLiteral("the Go menu offers no module %1").arg(ViewIndex);
    }
    QTest::mouseClick(go, Qt::LeftButton, {}, go->actionGeometry(target).center());
    return QString();
}
} // namespace

void OpenFromGoMenu(int ViewIndex) {
    const QString fault = ClickGoMenuEntry(ViewIndex);
    if (!fault.isEmpty()) {
        // The walk goes on to find what else is wrong.
        ADD_FAILURE() << fault.toStdString() << " (shown: module " << CurrentModule() << ')';
        Form().GoExecute(ViewIndex);
    }
    ASSERT_TRUE(SpinUntil([ViewIndex] { return CurrentModule() == ViewIndex; }, 10000))
        << "module " << ViewIndex << " did not open";
    Spin(50);
}

bool OpenFromNavPanel(int ViewIndex) {
    IProgramWindow& form = Form();
    QWidget* entry = form.Control<QWidget>(QStringLiteral("NavGroup%1").arg(ViewIndex));
    if (!entry || !entry->isVisible()) return false;
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    EXPECT_TRUE(SpinUntil([ViewIndex] { return CurrentModule() == ViewIndex; }, 10000))
        << "module " << ViewIndex << " did not open from the navigation panel";
    Spin(50);
    return true;
}

namespace {
void CollectMenu(QMenu* Menu, std::set<QAction*>& Seen, QList<QAction*>& Out, int Depth) {
    if (!Menu || Depth > 6) return;
    // A submenu fills itself and takes its states as it opens.
    QMetaObject::invokeMethod(Menu, "aboutToShow", Qt::DirectConnection);
    for (QAction* a : Menu->actions()) {
        if (a->isSeparator() || !Seen.insert(a).second) continue;
        Out << a;
        if (a->menu() && a->isVisible()) CollectMenu(a->menu(), Seen, Out, Depth + 1);
    }
    QMetaObject::invokeMethod(Menu, "aboutToHide", Qt::DirectConnection);
}
} // namespace

QList<QAction*> ReachableActions() {
    IProgramWindow& form = Form();
    std::set<QAction*> seen;
    QList<QAction*> out;
    for (QAction* a : form.Control<QMenuBar>(QStringLiteral("TBXToolbar1"))->actions()) {
        if (!a->isVisible() || !seen.insert(a).second) continue;
        out << a;
        CollectMenu(a->menu(), seen, out, 0);
    }
    // The module's toolbar: the buttons of the shown module window's bars.
    if (auto* moduleBar = form.Control<QToolBar>(QStringLiteral("TBXToolbar2"))) {
        for (QToolBar* bar : moduleBar->findChildren<QToolBar*>()) {
            if (!bar->isVisible()) continue;
            for (QAction* a : bar->actions()) {
                if (a->isSeparator() || !a->isVisible()) continue;
                if (seen.insert(a).second) out << a;
            }
        }
    }
    return out;
}

QString ShownCaption(const QAction* Action) {
    QString text = Action->text();
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text.trimmed();
}

QString MenuPath(QAction* Action) {
    QStringList path{ShownCaption(Action) + QStringLiteral(" [") + Action->objectName() + u']'};
    // The menus it is shown in, from the innermost out.
    QMenu* menu = nullptr;
    for (QObject* o : Action->associatedObjects())
        if ((menu = qobject_cast<QMenu*>(o))) break;
    for (int depth = 0; menu && depth < 6; ++depth) {
        QAction* entry = menu->menuAction();
        path.prepend(ShownCaption(entry) + QStringLiteral(" [") + menu->objectName() + u']');
        QMenu* outer = nullptr;
        for (QObject* o : entry->associatedObjects())
            if ((outer = qobject_cast<QMenu*>(o))) break;
        menu = outer;
    }
    return path.join(QStringLiteral(" > "));
}

void SaveScreenshot(const QString& Name, QWidget* Window) {
    const QString dir = QDir::current().filePath(QStringLiteral("walk-screenshots"));
    QDir().mkpath(dir);
    (Window ? Window : Form().Widget())->grab().save(dir + u'/' + Name + QStringLiteral(".png"));
}

// An IMAP account on loopback with its default folders, stored.
TMailAccount* AddLocalMailAccount(TMailAccountList& Accounts, const QString& Name) {
    TMailAccount* account = Accounts.AddNew();
    account->SetName(Name);
    account->SetInProtocol(1);
    account->SetInServer(QStringLiteral("127.0.0.1"));
    account->Store(false);
    account->CreateDefaultFolders();
    account->StoreFolders(false);
    account->Store(false);
    return account;
}

// The account's default identity gets the address, and the account names
// it as its default.
void SetOwnAddress(TMailAccount& Account, const QString& EMail) {
    TMailIdentity* identity = Account.GetDefIdentity();
    identity->SetEmail(EMail);
    identity->Store(false);
    const qint64 idIdentity = identity->GetidIdentity();
    Account.SetidIdentity(0);
    Account.SetidIdentity(idIdentity);
    Account.Store(false);
}

// One new message of that source text stored in the folder, received now;
// its id.
qint64 StoreNewMessage(TDatabase& DB, TMailAccount& Account, qint64 Folder, const QByteArray& Source) {
    TMessageList list(DB);
    TMessage* m = list.AddNew();
    m->SetSourceText(Source);
    m->SetidFolder(Folder);
    m->SetidAccount(Account.GetidAccount());
    m->SetMessageStatus(msNew);
    m->SetReceived(TDateTime::Now());
    list.Store(false);
    return m->idItem();
}

// The mail module opened from the Go menu on the folder, once it lists its
// one message, with that message focused and shown in the preview; null
// (and a fatal failure) when any of it does not happen.
void ShowTheOneMessage(qint64 Folder, TMailForm*& Mail) {
    Mail = nullptr;
    OpenFromGoMenu(vmMail);
    if (::testing::Test::HasFatalFailure()) return;
    auto* mail = dynamic_cast<TMailForm*>(Form().ActiveForm());
    ASSERT_NE(mail, nullptr);
    mail->UpdateData();
    mail->SelectRecord(Folder, QString());
    ASSERT_TRUE(SpinUntil([&] { return !mail->FLoading && mail->GetSelectedFolderID() == Folder && mail->GetMessageRowCount() == 1; }, 5000))
        << mail->GetMessageRowCount();
    QModelIndex message = mail->MessagesVT->model()->index(0, 0);
    while (message.isValid() && mail->IsGroupRow(message)) message = mail->MessagesVT->model()->index(0, 0, message);
    ASSERT_TRUE(message.isValid());
    mail->MessagesVT->setCurrentIndex(message);
    ASSERT_TRUE(SpinUntil([&] { return LastShownMessageID == mail->GetFocusedMessageID() && LastShownMessageID != 0; }, 5000));
    Mail = mail;
}

bool ClickShownRow(const QString& Text) {
    for (QAbstractItemView* view : Form().ActiveForm()->findChildren<QAbstractItemView*>()) {
        if (!view->isVisible() || !view->model() || qobject_cast<QHeaderView*>(view)) continue;
        const QModelIndexList hits = view->model()->match(view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole,
                                                          Text, 1, Qt::MatchContains | Qt::MatchRecursive);
        if (hits.isEmpty()) continue;
        view->scrollTo(hits.front());
        // On the row's text, away from the marks drawn at its right end.
        const QRect row = view->visualRect(hits.front());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(row.left() + row.width() / 5, row.center().y()));
        Spin(100);
        return true;
    }
    return false;
}

void CloseDiscardingChanges(QWidget* Window) {
    QPointer<QWidget> alive(Window);
    SetModalHandler([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return false;
        if (QAbstractButton* no = box->button(QMessageBox::No))
            no->click();
        else
            box->reject();
        return true;
    });
    Window->close();
    EXPECT_TRUE(SpinUntil([&] { return !alive; }, 5000)) << "the window did not close";
    SetModalHandler(nullptr);
    CloseOtherWindows();
    TakeClosedWindows();
}

} // namespace vexawalk
