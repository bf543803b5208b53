// The duties of the idle moments: the first database open after start-up,
// the automatic locks, backups, the date roll-over, the counters of the
// navigation buttons and the start-up checks after the first open.
#include "ui/shell/MainForm.h"

#include "core/db/schema/Database.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ToDo.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DateTime.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Forms.h"
#include "ui/shell/QuitSignalMask.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/AIHostShell.h"
#include "ui/shell/AdminShell.h"
#include "ui/shell/ProgramShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QToolButton>
#include <algorithm>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>

namespace {

// The event that runs one idle pass.
constexpr QEvent::Type MainFormIdleEventType = QEvent::Type(QEvent::User + 1903);

// Posts the idle event when the loop is about to block after it processed
// another event, so a pass follows every emptied queue and an idle window
// never spins on its own passes.
class TMainFormIdleWatcher : public QObject {
public:
    explicit TMainFormIdleWatcher(TMainForm* Form) : QObject(Form), FForm(Form) {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(Form->thread()))
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TMainFormIdleWatcher::AboutToBlock);
        if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool event(QEvent* Event) override {
        if (Event->type() != MainFormIdleEventType) return QObject::event(Event);
        FPosted = false;
        if (FForm) FForm->AppIdle();
        return true;
    }
    // Any other event re-arms the next pass.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != MainFormIdleEventType) FArmed = true;
        return QObject::eventFilter(Watched, Event);
    }

private:
    void AboutToBlock() {
        if (!FArmed || FPosted) return;
        FArmed = false;
        FPosted = true;
        QCoreApplication::postEvent(this, new QEvent(MainFormIdleEventType), Qt::LowEventPriority);
    }

    QPointer<TMainForm> FForm;
    bool FArmed = true;
    bool FPosted = false;
};

} // namespace

void TMainForm::InstallIdleHook() {
    new TMainFormIdleWatcher(this);
}

bool TMainForm::HasDataPassword() const {
    return Connected() && !FDB->Password().isEmpty();
}

void TMainForm::OpenStartupTargetStep() {
    if (FOpenStartupTargetStep)
        FOpenStartupTargetStep();
    else
        OpenDefaultDatabase();
}

void TMainForm::OpenDefaultDatabase() {
    // The creation attaches too: the quit signals are held through it.
    TQuitSignalMask mask;
    const QStringList args = QCoreApplication::arguments();
    const QString first = args.size() > 1 ? args.at(1) : QString();
    // Linux paths begin with "/" too: a database file is known by its extension.
    const bool named = first.endsWith(DBFileExt, Qt::CaseInsensitive);
    QString file = named ? QFileInfo(first).absoluteFilePath() : ExpandDatabasePath(Settings::Files::LastOpenFile());
    if (!named && (FFirstRun || file.isEmpty())) {
        // Without a data folder (the start-up sequence always finds one) no
        // database is made in whatever the working folder happens to be.
        if (DataDir.isEmpty()) {
            ShellLog(QStringLiteral("no data folder: no database opened"));
            if (NoDBOpenLab) NoDBOpenLab->show();
            return;
        }
        file = DataDir + QStringLiteral("test") + DBFileExt;
        if (QFileInfo::exists(file)) {
            FFirstRun = false;
        } else {
            try {
                QDir().mkpath(QFileInfo(file).absolutePath());
                TDatabase().CreateDatabase(file);
                LogDiagnosticLine(QStringLiteral("Database"), QStringLiteral("created %1").arg(file));
            } catch (const std::exception& e) {
                ShellLog(QStringLiteral("database not created: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    }
    if (!DBOpen(file, true, -1, true) && NoDBOpenLab) NoDBOpenLab->show();
}

bool TMainForm::BuildModuleAhead() {
    for (int position = 0; position < ViewCount; ++position) {
        const int module = ModuleOrder[size_t(position)];
        if (module != vmCalendar && module != vmTasks && module != vmNotes && module != vmContacts &&
            module != vmPasswords)
            continue;
        const quint32 bit = quint32(1) << module;
        if (!ModuleEnabled[size_t(module)] || (LockedModules.load() & bit)) continue;
        TSyncForm* form = FForms[size_t(module)];
        if (!form && !(FModulesTriedAhead & bit)) {
            FModulesTriedAhead |= bit;
            try {
                GetViewForm(module);
                // Its menus came in with it: shown with their module only,
                // which is not the one on screen.
                UpdateModuleMenus();
            } catch (const std::exception& e) {
                ShellLog(QStringLiteral("module %1 not made ahead: %2").arg(module).arg(QString::fromUtf8(e.what())));
            }
            return true;
        }
        // The next idle moment lets the window just made start its first
        // reading, while the user has not come to it yet.
        if (!form || form == FActiveForm || form->isVisible() || (FModulesReadAhead & bit)) continue;
        FModulesReadAhead |= bit;
        try {
            form->ReadAhead();
        } catch (const std::exception& e) {
            ShellLog(QStringLiteral("module %1 not read ahead: %2").arg(module).arg(QString::fromUtf8(e.what())));
        }
        return true;
    }
    return false;
}

void TMainForm::AppIdle() {
    // A first pass still running (it opens a database) holds every other pass.
    if (FirstIdleRunning) return;
    // The menu panel follows its font through the layout.
    // Activity after a whole-program lock opens the database again.
    if (ProgramLocked && ActivityWhileLocked) {
        ProgramLocked = false;
        DBOpen(ExpandDatabasePath(Settings::Files::LastOpenFile()), false, -1, true);
        ActivityWhileLocked = false;
        return;
    }
    const quint64 now = ShellTickCount();
    const int interval = Settings::Lock::Interval;
    const quint64 idleLimit = quint64(std::max(interval, 0)) * 60000;
    const bool password = HasDataPassword();
    // Without an interval nothing locks by itself.
    if (password && interval > 0) {
        const int modules = Settings::Lock::Modules;
        for (int i = 0; i < ViewCount; ++i) {
            if (i == FViewMode || !(modules & (1 << i))) continue;
            if (now > FLastActivityModules[size_t(i)] + idleLimit) LockedModules |= quint32(1) << i;
        }
    }
    // After the interval without activity the whole program locks, or private items hide.
    if (interval > 0 && password && !QApplication::activeModalWidget() && isEnabled() &&
        now > LastActivityTick + idleLimit) {
        if (Settings::Lock::Modules == -1 && !ProgramLocked && !ActivityWhileLocked && Connected() &&
            CloseItemWindows() && ConfirmCloseForOpen()) {
            ProgramLocked = true;
            DBClose(false);
            LastActivityTick = ShellTickCount();
        } else if (Settings::Lock::Private && !ProgramLocked) {
            Settings::Options::ExportPrivate = false;
            if (!AllModulesHidePrivate()) {
                for (auto& hide : HidePrivateInModule) hide = true;
                if (FActiveForm) FActiveForm->UpdateData();
            }
        }
    }
    // A backup that failed on its thread is reported on this one.
    if (BackupFailureNotice.exchange(false))
        ShowMessageBoxOwned(this, GetLangStr(2616), GetLangStr(81), MB_OK | MB_ICONWARNING);
    // With a database open: the automatic backup, the day summary, the date roll-over, the unread count and the trash picture.
    if (Connected() && !FOpening && !FClosing) {
        if ((UIValues::Backup::FolderType >= 0 || Settings::Backup::OnlineType >= 0) &&
            !IsTempDatabase(FDB->DatabaseName())) {
            // The backup thread inherits the held quit signals.
            TQuitSignalMask mask;
            FDB->CheckStartBackup(false);
        }
        if (ModuleEnabled[miCalendar] && EventDaysChanged) {
            bool holiday = false;
            GetDaySummary(*FDB, TDateTime::Today(), holiday);
            EventDaysChanged = false;
            if (FViewMode == vmCalendar && FActiveForm) FActiveForm->UpdateData();
            // The side bar's month grids mark the days again too.
            if (auto* calendars = dynamic_cast<TSyncForm*>(FSideBarPanes[1].data()); calendars && calendars->isVisible())
                calendars->UpdateData();
        }
        const double today = TDateTime::Today().Value();
        if (today != FLastDate) {
            FLastDate = today;
            StoreFloatingToDos(*FDB);
            if (FActiveForm) {
                FActiveForm->SaveData();
                FActiveForm->UpdateData();
            }
            if (FSubForm && FSubForm->isVisible()) FSubForm->UpdateData();
        }
        if (FMailUnreadChanged) {
            FMailUnreadChanged = false;
            FMailUnreadCount = FDB->ReadFieldAsInteger(QStringLiteral(
                "select count(idMessage) from MailFolderView F left join MessageView M on F.idFolder=M.idFolder "
                "where BIN_AND(InToday,2)=0 and SyncType>=0 and Unread=1"));
            if (isVisible() && NavGroups[vmMail]) NavGroups[vmMail]->update();
        }
        if (FItemsChanged && Settings::Trash::Enabled) {
            FItemsChanged = false;
            FTrashImageIndex =
                FDB->ReadFieldAsInt64(QStringLiteral("select first 1 idItem from TrashView")) != 0 ? 8 : 7;
            if (auto* trash = qobject_cast<QToolButton*>(NavGroups[vmTrash])) {
                trash->setProperty("ImageIndex", FTrashImageIndex);
                trash->setIcon(NavModuleIcon(vmTrash));
            }
        }
    }
    // The AI host's periodic work.
    if (IAIHostShell* ai = ShellInterface<IAIHostShell>()) ai->AIHostPeriodic();
    // Once a database is open and the window is up, each idle moment makes
    // one module window ahead; a zero timer brings the next moment while
    // more are left. Never in the tray, where the windows are let go.
    if (!FirstIdlePending && Connected() && !FOpening && !FClosing && isVisible() && !isMinimized() &&
        !QApplication::activeModalWidget() && BuildModuleAhead())
        QTimer::singleShot(0, this, [] {});
    // The start-up questions not yet asked, one pass at a time.
    if (!FirstIdlePending) {
        AskStartQuestion();
        return;
    }
    // The start-up target opens, unless the AI host's cold start waits for the user.
    FirstIdleRunning = true;
    {
        struct TFirstPassGuard {
            ~TFirstPassGuard() { FirstIdleRunning = FirstIdlePending = false; }
        } guard;
        IAIHostShell* ai = ShellInterface<IAIHostShell>();
        const bool coldWaiting = ai && ai->AIColdStartWaiting();
        if (coldWaiting) {
            if (NoDBOpenLab) NoDBOpenLab->show();
        } else {
            OpenStartupTargetStep();
        }
        if (coldWaiting && !Connected()) ProgramLocked = true;
    }
    // A start at logon goes to the tray; without one, to the taskbar, since
    // a hidden window without a tray icon could not be reached.
    if (StartedMinimized && Settings::Options::MinimizeToTray) {
        if (MinimizesToTray()) hide();
        else showMinimized();
    }
    // The new-version check, at most once a day.
    if (!OfflineMode && TDateTime::Today().Value() > Settings::Update::LastCheck + 1) {
        if (Settings::Options::AutoCheckUpdates) {
            if (IProgramStartShell* start = ShellInterfaceOrLog<IProgramStartShell>("IProgramStartShell"))
                start->CheckNewVersion();
        } else {
            SendAnaliticsEvent(QStringLiteral("Update"), QStringLiteral("Disabled"));
        }
    }
    // The automatic weather location.
    if (Settings::Tasks::WeatherEnabled) {
        const QString location = Settings::Tasks::WeatherLocation;
        // No place chosen yet counts as the automatic one too.
        const bool automatic = location.isEmpty() || location == QLatin1String("0") ||
                               location == QLatin1String("1") || location == GetLangStr(8214);
        if (location == QLatin1String("0")) Settings::Tasks::WeatherLocation = QString();
        if (IProgramStartShell* start = ShellInterfaceOrLog<IProgramStartShell>("IProgramStartShell"))
            start->StartWeatherLocation(automatic);
    }
    // The AI host once more, now that the database is open.
    if (IAIHostShell* ai = ShellInterface<IAIHostShell>()) ai->AIHostPeriodic();
    // The questions of this start, in their order; asked below, or by a
    // later pass, once the window is up.
    std::vector<std::function<int()>> questions;
    // A first run offers to add mail accounts, and sample data when that is declined.
    if (FFirstRun) {
        FFirstRun = false;
        if (Connected())
            questions.push_back([this] {
                if (!Connected()) return 0;
                ISyncAccountsShell* accounts = ShellInterfaceOrLog<ISyncAccountsShell>("ISyncAccountsShell");
                if (!accounts) return 0;
                if (!accounts->ShowAddAccountsDialog(-1)) {
                    if (IDatabaseAdminShell* admin = ShellInterfaceOrLog<IDatabaseAdminShell>("IDatabaseAdminShell"))
                        admin->CreateSampleData();
                }
                if (FActiveForm) FActiveForm->UpdateData();
                return 1;
            });
    }
    // Only a database that has a default mail account makes the offer; the
    // offer itself asks whether the program is the default client.
    IMailAccountsShell* accounts = ShellInterface<IMailAccountsShell>();
    const bool mailAccount = Connected() && accounts && accounts->DefaultMailAccount(*FDB) != 0;
    if (mailAccount && Settings::Mail::CheckDefClient)
        questions.push_back([] {
            IProgramStartShell* start = ShellInterfaceOrLog<IProgramStartShell>("IProgramStartShell");
            if (!start) return 0;
            start->CheckDefaultEmailClient();
            return 1;
        });
    questions.push_back([] {
        IAIHostShell* ai = ShellInterface<IAIHostShell>();
        return ai ? ai->AIShowWelcome() : 0;
    });
    // A question the module switch queued already comes after these.
    for (auto& q : FStartQuestions) questions.push_back(std::move(q));
    FStartQuestions = std::move(questions);
    FStartQuestionsDone = FStartQuestionAsked = false;
    AskStartQuestion();
}

bool TMainForm::StartQuestionsMayAsk() {
    if (!isVisible() || isMinimized() || !isEnabled() || QApplication::activeModalWidget()) return false;
    QScreen* screen = this->screen();
    if (!screen) return false;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    // A title bar above the screen is brought down first; the question waits
    // for a later pass, when the window stands where the user can reach it.
    if (frame.top() < area.top() || !area.intersects(frame)) {
        move(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())), area.top());
        return false;
    }
    // Not before the window has the keys: a question over a window the user
    // has not seen yet is answered blind.
    return isActiveWindow();
}

void TMainForm::AskStartQuestion() {
    if (FirstIdlePending || FClosing) return;
    if (FStartQuestionsDone) {
        // A database opened later in a start that asked nothing yet: its
        // AI welcome may still come, under the same conditions.
        IAIHostShell* ai = ShellInterface<IAIHostShell>();
        if (!FStartQuestionAsked && ai && ai->AIWelcomeDue() && StartQuestionsMayAsk())
            FStartQuestionAsked = ai->AIShowWelcome() == 1;
        return;
    }
    if (FStartQuestions.empty() || !StartQuestionsMayAsk()) return;
    while (!FStartQuestions.empty()) {
        std::function<int()> question = std::move(FStartQuestions.front());
        FStartQuestions.erase(FStartQuestions.begin());
        const int answer = question ? question() : 0;
        if (answer == 2) {
            FStartQuestions.insert(FStartQuestions.begin(), std::move(question));
            return;
        }
        if (answer == 1) {
            // One question per start: the others come at a later start.
            FStartQuestionAsked = true;
            FStartQuestions.clear();
            break;
        }
    }
    FStartQuestionsDone = true;
}
