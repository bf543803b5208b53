// The tray icons (the window's own while it sits in the tray, the new-mail
// one while unseen mail exists), the tray menu, the guarded way back from
// the tray and the notices of new mail.
#include "ui/shell/MainForm.h"

#include "core/platform/FormatText.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Forms.h"
#include "ui/shell/NewMailList.h"
#include "ui/shell/ProgramShell.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>

namespace {

// The desktop's tray icon behind one record.
class TTraySystemIcon : public TMainForm::TTrayIconHandle {
public:
    // The signal is connected before show(), so a click can't come in before there is a receiver.
    // Left click and context click are passed on and other activation reasons are ignored.
    // Destroying this object takes the icon out of the tray.
    TTraySystemIcon(const QIcon& Icon, const QString& Tip, std::function<void(int)> Notify) {
        FIcon.setIcon(Icon);
        FIcon.setToolTip(Tip);
        QObject::connect(&FIcon, &QSystemTrayIcon::activated, &FIcon,
                         [Notify](QSystemTrayIcon::ActivationReason Reason) {
                             if (Reason == QSystemTrayIcon::Trigger)
                                 Notify(TMainForm::TrayLeftClick);
                             else if (Reason == QSystemTrayIcon::Context)
                                 Notify(TMainForm::TrayContextClick);
                         });
        FIcon.show();
    }

private:
    QSystemTrayIcon FIcon;
};

// A picture for an icon that has none (the window without its icon set).
QIcon TrayFallbackIcon(const QColor& Color) {
    // Draws a filled circle on a transparent 32 by 32 square. The ellipse starts at 2 and is 28
    // wide, which leaves a margin of 2 pixels on each side for the smoothed edge.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Color);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(2, 2, 28, 28);
    return QIcon(pixmap);
}

// The texts of the tray menu's items.
constexpr int TrayRestoreText = 180;
constexpr int TrayMinimizeText = 181;
constexpr int TrayAboutText = 182;
constexpr int TrayExitText = 109;
constexpr int TrayNewMailTipText = 6035;
constexpr int TrayNewMailSummaryText = 6152;

} // namespace

TMainForm::TTrayIconFactory TMainForm::FTrayIconFactory;
std::function<bool()> TMainForm::FSystemTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

// ---- Icons ------------------------------------------------------------------------------

void TMainForm::AddTrayIcon(TTrayIconData& Data, quint32 Identifier, int CallbackMessage, const QIcon& Icon,
                            const QString& Tip) {
    // An icon already behind this record is removed first, so a second call replaces it instead of
    // showing two.
    DeleteTrayIcon(Data);
    Data.Size = TrayIconDataSize;
    Data.ID = Identifier;
    Data.CallbackMessage = CallbackMessage;
    Data.Tip = Tip.left(TrayTipLength);
    // Identifier 2, the new-mail icon, gets a red circle and others a blue one when no picture is
    // given. UpdateNewMail passes an empty icon and so gets the red circle.
    const QIcon icon = Icon.isNull() ? TrayFallbackIcon(Identifier == 2 ? QColor(220, 60, 40) : QColor(40, 110, 200))
                                     : Icon;
    // The icon's clicks come back as the record's message, like every
    // other window message of this window.
    QPointer<TMainForm> self(this);
    // The guarded pointer turns null when the window is destroyed, so a late click is dropped.
    // postEvent takes ownership of the event and delivers it later, so the icon's handler has
    // returned before the window reacts, even if that reaction deletes the icon.
    auto notify = [self, CallbackMessage](int MouseMessage) {
        if (self) QCoreApplication::postEvent(self, new TWindowMessage(CallbackMessage, 0, MouseMessage));
    };
    // A factory that has been set replaces the desktop icon completely; it gets the same picture,
    // the shortened tip and the same click handler.
    if (FTrayIconFactory)
        Data.Handle = FTrayIconFactory(*this, Identifier, icon, Data.Tip, notify);
    else
        Data.Handle = std::make_unique<TTraySystemIcon>(icon, Data.Tip, notify);
}

void TMainForm::DeleteTrayIcon(TTrayIconData& Data) {
    // The handle goes first, which removes the icon. Resetting the record then returns Size to its
    // starting value, which UpdateNewMail reads as "no icon shown" when it is zero.
    Data.Handle.reset();
    Data = TTrayIconData();
}

// ---- Tray menu -------------------------------------------------------------------------------

QMenu* TMainForm::EnsureTrayMenu() {
    // The menu is built once, on first use, and belongs to the window. Later calls return the same
    // object, and what changes between openings is set in TrayPMPopup.
    if (TrayPM) return TrayPM;
    TrayPM = new QMenu(this);
    TrayPM->setObjectName(QStringLiteral("TrayPM"));
    const auto item = [this](const char* Name, int Text, std::function<void()> Click) {
        auto* action = new QAction(TrayPM);
        action->setObjectName(QString::fromLatin1(Name));
        SetTag(action, -Text);
        action->setText(GetLangStr(Text));
        connect(action, &QAction::triggered, this, [Click] { Click(); });
        TrayPM->addAction(action);
        return action;
    };
    TrayRestoreMI = item("TrayRestoreMI", TrayRestoreText, [this] { TrayRestoreMIClick(); });
    TrayMinimizeMI = item("TrayMinimizeMI", TrayMinimizeText, [this] { TrayMinimizeMIClick(); });
    TrayPM->addSeparator();
    // The names matter: TrayPMPopup cuts "Tray" and "MI" from them to find the window's own
    // command, so a new entry has to keep that pattern.
    static const struct {
        const char* Name;
        const char* Action;
        TItemType Kind;
        int Text;
    } inserts[] = {{"TrayInsertTaskMI", "InsertTask", itTask, 131},
                   {"TrayInsertToDoMI", "InsertToDo", itToDo, 132},
                   {"TrayInsertNoteMI", "InsertNote", itNote, 133},
                   {"TrayInsertContactMI", "InsertContact", itContact, 134},
                   {"TrayInsertMessageMI", "InsertMessage", itMessage, 6050},
                   {"TrayInsertPassMI", "InsertPass", itPassEntry, 6805}};
    for (const auto& i : inserts) {
        // The entry is captured by value, so the handler doesn't depend on the loop's reference.
        // The kind stored as a property marks this as an insert item for TrayPMPopup.
        QAction* action = item(i.Name, i.Text, [this, i] { InsertItemOfKind(QString::fromLatin1(i.Action), int(i.Kind)); });
        action->setProperty("VexaItemKind", int(i.Kind));
    }
    TrayPM->addSeparator();
    item("TrayAboutMI", TrayAboutText, [this] {
        if (QAction* about = WindowAction(QStringLiteral("HelpAboutMI"))) about->trigger();
    });
    item("TrayExit", TrayExitText, [this] {
        if (FileExitMI) FileExitMI->trigger();
    });
    // Visibility is worked out anew at each opening, since the connection, the modules and the
    // window state may have changed in between.
    connect(TrayPM, &QMenu::aboutToShow, this, [this] { TrayPMPopup(); });
    return TrayPM;
}

void TMainForm::TrayPMPopup() {
    EnsureTrayMenu();
    // Exactly one of the two items is shown, depending on FMinimized.
    TrayRestoreMI->setVisible(FMinimized);
    TrayMinimizeMI->setVisible(!TrayRestoreMI->isVisible());
    for (QAction* action : TrayPM->actions()) {
        const QVariant kind = action->property("VexaItemKind");
        if (!kind.isValid()) continue;
        // The window's own insert command decides where there is one.
        const QString name = action->objectName().mid(4, action->objectName().size() - 6);
        // The name is the menu item's without its 4 leading and 2 trailing characters:
        // "TrayInsertTaskMI" has 16, so 10 are kept from position 4, giving "InsertTask".
        QAction* own = WindowAction(name);
        // An open database and an enabled module are required in either case. The window's own
        // command can hide the item further but can't bring it back; without such a command the
        // item stays enabled.
        const bool enabled = Connected() && IsModuleEnabled(TItemType(kind.toInt()));
        action->setVisible(own ? own->isVisible() && enabled : enabled);
        action->setEnabled(own ? own->isEnabled() : true);
    }
    if (QAction* about = TrayPM->findChild<QAction*>(QStringLiteral("TrayAboutMI"))) {
        QAction* own = WindowAction(QStringLiteral("HelpAboutMI"));
        about->setVisible(own && own->isVisible());
    }
    if (QAction* exit = TrayPM->findChild<QAction*>(QStringLiteral("TrayExit"))) exit->setVisible(FileExitMI);
}

void TMainForm::TrayRestoreMIClick() {
    // A hidden window isn't necessarily reported as minimized, so both states lead to
    // RestoreRequest. AppRestore is left for a window that is already showing.
    if (isMinimized() || !isVisible())
        RestoreRequest();
    else
        AppRestore();
}

void TMainForm::TrayMinimizeMIClick() {
    if (isMinimized())
        AppMinimize();
    else
        showMinimized();
}

// ---- The way back from the tray -------------------------------------------------------------

bool TMainForm::CheckPasswordRestoring() {
    // While the password is being asked, FRestoring makes RestoreFromTray refuse further requests,
    // so repeated clicks on the icon don't stack up questions. It must be cleared on an exception
    // too, or every later restore would be refused.
    FRestoring = true;
    bool ok = false;
    try {
        ok = DBCheckPassword(false);
    } catch (...) {
        FRestoring = false;
        throw;
    }
    FRestoring = false;
    // The password unlocks as it does at a module switch.
    if (ok) LockedModules = 0;
    return ok;
}

bool TMainForm::RestoreFromTray(int ViewMode, bool& PasswordAsked) {
    // The result tells whether the window is really back. PasswordAsked becomes true only after a
    // correct password, so the caller can avoid asking again; a refused one leaves it false.
    PasswordAsked = false;
    if (FRestoring) return false;
    // A request during minimizing isn't carried out but noted in FRestorePending, and the caller
    // is told that the window isn't back yet.
    if (FMinimizing) {
        FRestorePending = true;
        return false;
    }
    // Both the module last shown and the one wanted count. With modules 0 and 2 locked (value 5),
    // returning from module 1 to module 2 asks, and staying on module 1 doesn't. A ViewMode
    // outside the range is ruled out before the shift.
    const int shown = FViewMode >= 0 ? FViewMode : CurrentModule.load();
    const quint32 locked = LockedModules.load();
    const bool lockedShown = shown >= 0 && (locked & (quint32(1) << shown));
    const bool lockedWanted = ViewMode >= 0 && ViewMode < ViewCount && (locked & (quint32(1) << ViewMode));
    if (lockedShown || lockedWanted) {
        if (!CheckPasswordRestoring()) return false;
        PasswordAsked = true;
    }
    // The permission is raised only for this one restore. The former value is put back on success
    // and on an exception, so an outer call keeps what it had set.
    const bool allowed = FRestoreAllowed;
    FRestoreAllowed = true;
    try {
        TrayRestoreMIClick();
    } catch (...) {
        FRestoreAllowed = allowed;
        throw;
    }
    FRestoreAllowed = allowed;
    // Read after the click handler, because the handler returns nothing and the restore may not
    // have taken place.
    return !FMinimized;
}

void TMainForm::RestoreFromTray() {
    bool asked = false;
    RestoreFromTray(FViewMode >= 0 ? FViewMode : CurrentModule.load(), asked);
}

// ---- New mail -----------------------------------------------------------------------------

void TMainForm::UpdateNewMail() {
    TNewMailList& list = NewMailList();
    int unseen = 0;
    bool added = false;
    {
        // The records are read under the list's lock, which is released before the timer, the tray
        // icon and the notices are touched.
        std::lock_guard<std::mutex> guard(list.Lock());
        const bool notices = FNotificationsAvailable;
        // Records looked at before are known (the identifier sets only grow):
        // only those added since are looked up, so a big mailbox's first
        // sync costs one pass over the list.
        quint64 last = FNewMailSequenceDone;
        for (const TNewMailRecord& r : list.Records()) {
            // Unseen records are counted before the skip below, since the tray icon depends on all
            // of them and not just on the new ones.
            if (!r.Seen) ++unseen;
            // Compared with the stored mark and not with last, so the order of the records doesn't
            // matter. With the mark at 3, records 5 and 4 are both looked at and the mark becomes
            // 5. While notices are unavailable the mark stays put, and the records remain to be
            // looked at later.
            if (!notices || r.Sequence <= FNewMailSequenceDone) continue;
            last = std::max(last, r.Sequence);
            // Every identifier gets one notice in a run, never a second.
            if (!FNewMailWin10Showed.contains(r.idMessage)) {
                FNewMailWin10Showed.insert(r.idMessage);
                FNewMailWin10.append(r.idMessage);
                added = true;
            }
        }
        FNewMailSequenceDone = last;
    }
    // An interval of 9999 on a stopped timer means idle. If a round is already running, the added
    // messages are picked up by its next tick.
    if (added && Win10MailTimer && !Win10MailTimer->isActive() && Win10MailTimer->interval() == 9999) {
        // One less than the size, so the first tick sees a larger count and shows a notice.
        FLastNewMailCount = int(FNewMailWin10.size()) - 1;
        Win10MailTimer->setInterval(200);
        Win10MailTimer->start();
    }
    if (unseen <= 0) {
        // Size tells whether the icon is up. The notices are withdrawn only when it goes away, not
        // on every call without unseen mail.
        if (FMailTrayIconData.Size != 0) {
            DeleteTrayIcon(FMailTrayIconData);
            if (IDesktopNoticesShell* notices = ShellInterface<IDesktopNoticesShell>()) {
                try {
                    notices->CancelAllToasts();
                } catch (const std::exception& e) {
                    ShellLog(QStringLiteral("the notices could not be withdrawn: %1").arg(QString::fromUtf8(e.what())));
                }
            }
        }
    } else if (FMailTrayIconData.Size == 0) {
        AddTrayIcon(FMailTrayIconData, 2, MailTrayIconMessage, QIcon(), GetLangStr(TrayNewMailTipText));
    }
}

void TMainForm::Win10MailTimerTimer() {
    // The interval doubles as the state: 50 is the check after creation, 200 the first notice of a
    // round, 5000 the wait for more, 9999 idle. While ToastTimer is active the tick changes
    // nothing.
    if (!Win10MailTimer || (ToastTimer && ToastTimer->isActive())) return;
    IDesktopNoticesShell* notices = ShellInterface<IDesktopNoticesShell>();
    if (Win10MailTimer->interval() == 50) {
        // The first tick after creation: are notices shown on this desktop?
        Win10MailTimer->stop();
        FNotificationsAvailable = notices && notices->NotificationsAvailable();
        Win10MailTimer->setInterval(9999);
        return;
    }
    // Read before the interval is overwritten, as it is the only record of which tick this is.
    const bool first = Win10MailTimer->interval() == 200;
    Win10MailTimer->setInterval(5000);
    Win10MailTimer->stop();
    try {
        const int k = int(FNewMailWin10.size());
        // Three messages at once: the count starts at 2, the first tick sees 3, shows the first
        // message and waits. Five seconds later the count is still 3, so the summary for 3 follows
        // and the round ends. If more had come, the newest would be shown and the wait would start
        // again.
        if (k > FLastNewMailCount) {
            FLastNewMailCount = k;
            IMailAccountsShell* accounts = ShellInterface<IMailAccountsShell>();
            if (Settings::Mail::ShowToasts && Settings::Mail::ShowIndividual && notices && accounts) {
                const qint64 id = first ? FNewMailWin10.first() : FNewMailWin10.last();
                QString sender, subject, body;
                if (accounts->NewMailNotice(id, sender, subject, body)) {
                    // The pair is reduced first, so that a Windows line end gives one gap and not
                    // two. "a", a line end and "b" become "a   b" on a single line.
                    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                    body.replace(u'\r', u'\n');
                    body.replace(u'\n', QLatin1String("   "));
                    notices->ShowToast({sender, subject, body.trimmed()}, false);
                }
            }
            Win10MailTimer->start();
        } else {
            // A round with a single message ends without a summary.
            if (k == FLastNewMailCount && k > 1 && Settings::Mail::ShowToasts && notices)
                notices->ShowToast({Format(GetLangStr(TrayNewMailSummaryText), {k})}, false);
            // Only the round's list is emptied. FNewMailWin10Showed keeps the identifiers, so
            // these messages aren't announced again.
            FNewMailWin10.clear();
            Win10MailTimer->setInterval(9999);
        }
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("new-mail notice failed: %1").arg(QString::fromUtf8(e.what())));
        // The timer was stopped above, so setting 9999 makes it idle, and the next new message can
        // start a round after a failure.
        Win10MailTimer->setInterval(9999);
    }
}
