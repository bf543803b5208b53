// The status bar: panel widths, the progress texts of the background
// threads, the online state with the question every network command asks,
// the clipboard countdown after a password copy and the lost main
// connection.
#include "ui/shell/MainForm.h"
#include "ui/shell/NotesShell.h"

#include "core/db/schema/Database.h"
#include "core/settings/FileServices.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Clipboard.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/AIHostShell.h"
#include "ui/shell/MailTransferShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncShell.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTimer>
#include <cstdlib>

// When set, picks which progress text StatusTextTimerTimer shows in place of the random generator.
// It gets the number of entries, and its answer is clamped to 0..Bound-1, so an answer of 5 for
// three entries shows entry 2.
std::function<int(int Bound)> TMainForm::FStatusRandom;
// Milliseconds between the loss of the main connection and the one attempt to open it again.
int TMainForm::FReconnectDelayMs = 3000;
// Called with the exit code in place of std::_Exit when the reconnect fails. Unlike _Exit it may
// return, and ReconnectMainConnection then simply ends.
std::function<void(int ExitCode)> TMainForm::FEndProcess;

namespace {

// The window the status-text hook reaches; read on the user-interface
// thread only (the hook itself posts to the application object).
QPointer<TMainForm>& StatusBarOwner() {
    // A QPointer turns null by itself when the window is destroyed, so a call still queued from
    // the hook finds no window instead of a dangling one.
    static QPointer<TMainForm> owner;
    return owner;
}

// A panel of the bar: its image (property "Image", an index of the buttons
// list) and then its text, cut with an end ellipsis.
class TStatusBarPanel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Draws the whole panel itself, without QLabel's own painting. A negative or missing Image, or
    // a picture that cannot be had, leaves no gap: the text then starts at the left margin.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        int x = contentsMargins().left();
        const QVariant image = property("Image");
        if (image.isValid() && image.toInt() >= 0) {
            if (TImageList* list = MainImageList(TMainImageList::ButtonsIL)) {
                const QPixmap pixmap = list->Pixmap(image.toInt());
                if (!pixmap.isNull()) {
                    painter.drawPixmap(x, (height() - list->Height()) / 2, list->Width(), list->Height(), pixmap);
                    x += list->Width() + 4;
                }
            }
        }
        // What the margin and picture leave for the text. With a panel 100 wide, a margin of 8 and
        // a picture 16 wide, x is 8 + 16 + 4 = 28 and the text is cut to 72.
        const int room = width() - x;
        if (room <= 0 || text().isEmpty()) return;
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(x, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, room));
    }
};

// Hands the bar's size changes, clicks, mouse moves and menu requests to
// the window.
class TStatusBarEvents : public QObject {
public:
    TStatusBarEvents(TMainForm& Form, QObject* Parent) : QObject(Parent), FForm(Form) {}

protected:
    // Returns false for all but an opened context menu, so the bar still handles its own events.
    // The positions are the bar's own coordinates, as StatusPanelAt expects, because the panels
    // let the mouse through to the bar.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        switch (Event->type()) {
        case QEvent::Resize:
            FForm.StatusBar1Resize(Watched);
            break;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(Event);
            if (mouse->button() == Qt::LeftButton) FForm.StatusBar1Click(mouse->position().toPoint());
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(Event);
            FForm.StatusBar1MouseMove(mouse->position().toPoint(), mouse->globalPosition().toPoint());
            break;
        }
        case QEvent::Leave:
            HideItemHint();
            break;
        case QEvent::ContextMenu:
            if (FForm.StatusPM) {
                // Check marks and visible items are brought up to date first, since neither is
                // maintained while the menu is closed.
                FForm.StatusPMPopup();
                FForm.StatusPM->popup(static_cast<QContextMenuEvent*>(Event)->globalPos());
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    TMainForm& FForm;
};

// The bar's menu toggles: object name, caption, setting, and whether the
// module rewrites its counters (else only the widths change).
struct TStatusBarToggle {
    const char* Name;
    int TextID;
    TBoolSetting* Setting;
    bool Reload;
};
// The two entries without Reload concern panels that StatusBar1Resize fills or measures by itself,
// so a new layout is enough for them. The others need the module's UpdateData to write or drop
// their text.
const TStatusBarToggle StatusBarToggles[] = {
    {"ItemsInViewMI", 1841, &Settings::Statusbar::ItemsInViewShow, true},
    {"SelectedInViewMI", 1842, &Settings::Statusbar::SelectedInViewShow, true},
    {"UnreadInViewMI", 1843, &Settings::Statusbar::UnreadInViewShow, true},
    {"DurationMI", 1844, &Settings::Statusbar::DurationShow, true},
    {"RemindersMI", 449, &Settings::Statusbar::RemindersShow, false},
    {"WordCountMI", 1845, &Settings::Statusbar::WordCountShow, true},
    {"CreModDateMI", 1850, &Settings::Statusbar::CreModDateShow, true},
    {"ZoomSliderMI", 1847, &Settings::Statusbar::ZoomSliderShow, true},
    {"ZoomMI", 3515, &Settings::Statusbar::ZoomShow, true},
    {"OnlineStatusMI", 1849, &Settings::Statusbar::OnlineStatusShow, false},
};

// Whether a toggle's item shows in a module.
bool StatusBarToggleVisible(const QString& Name, int ViewMode) {
    // The names must match those in StatusBarToggles. A name not tested here, such as RemindersMI
    // or OnlineStatusMI, shows in all modules.
    if (Name == u"ItemsInViewMI" || Name == u"SelectedInViewMI") return ViewMode != vmToday;
    if (Name == u"UnreadInViewMI") return ViewMode == vmMail;
    if (Name == u"DurationMI") return ViewMode == vmCalendar || ViewMode == vmTasks;
    if (Name == u"WordCountMI" || Name == u"CreModDateMI" || Name == u"ZoomSliderMI" || Name == u"ZoomMI")
        return ViewMode == vmNotes;
    return true;
}

// A progress text as one line.
QString StatusBarOneLine(QString Text) {
    // The pair goes first, so that a Windows line end gives one space: "a\r\nb" becomes "a b".
    // Replacing the single characters first would give two.
    Text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    Text.replace(u'\n', u' ');
    Text.replace(u'\r', u' ');
    return Text;
}

// StatusTextTimerTimer leaves panel 3 alone while its text holds this sign, so such a message is
// neither overwritten by progress nor cleared by the timer.
const QChar StatusBarWarningSign(0x26A0);

} // namespace

// The count changes with the notes panels, so an index behind panel 3 must not be kept across
// ShowNotesStatusPanels. The online panel and the last one are found from the end, at count - 2
// and count - 1.
int TMainForm::StatusPanelCount() const {
    return int(StatusPanels.size()) + (FNotesPanelsShown ? int(FNotesPanels.size()) : 0);
}

// Maps a position on the bar to its label, with the notes panels slotted in after panel 3. With
// two of them shown, 4 and 5 are notes panels and 6 is StatusPanels[4]; when they are absent, 4 is
// StatusPanels[4]. An index out of range gives null.
QLabel* TMainForm::StatusPanel(int Index) const {
    if (Index < 0 || Index >= StatusPanelCount()) return nullptr;
    if (Index <= 3 || !FNotesPanelsShown) return StatusPanels[size_t(Index)];
    const int notes = int(FNotesPanels.size());
    if (Index < 4 + notes) return FNotesPanels[size_t(Index - 4)];
    return StatusPanels[size_t(Index - notes)];
}

// Showing makes no panel visible here: the layout at the end does that for those with a Width
// above 0. Hiding also empties the texts, so no old count is there when the panels return.
void TMainForm::ShowNotesStatusPanels(bool Show) {
    if (Show == FNotesPanelsShown) return;
    FNotesPanelsShown = Show;
    for (QLabel* panel : FNotesPanels) {
        if (!panel) continue;
        if (!Show) {
            panel->clear();
            panel->hide();
        }
    }
    StatusBar1Resize(nullptr);
}

void TMainForm::InstallStatusBar() {
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setMouseTracking(true);
    // The panels are placed by StatusBar1Resize, not by the bar's layout:
    // it cannot give fixed widths nor shrink one panel before another.
    for (int i = 0; i < StatusPanelCount(); ++i) {
        // The label already in place is replaced by one that paints pictures. The new one takes
        // over its object name, so a search by name still finds the panel.
        QLabel* old = StatusPanels[size_t(i)];
        auto* panel = new TStatusBarPanel(StatusBar1);
        panel->setObjectName(old ? old->objectName() : QStringLiteral("StatusPanel%1").arg(i));
        // Without this the labels would take the clicks and moves, and the event filter on the bar
        // would not see them.
        panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        panel->setProperty("Tag", 0);
        panel->setProperty("Image", -1);
        panel->show();
        if (old) {
            StatusBar1->removeWidget(old);
            delete old;
        }
        StatusPanels[size_t(i)] = panel;
    }
    // The notes module's zoom and word panels, absent until it shows them.
    const char* notesNames[] = {"NotesZoomPanel", "NotesWordPanel"};
    for (size_t i = 0; i < FNotesPanels.size(); ++i) {
        auto* panel = new TStatusBarPanel(StatusBar1);
        panel->setObjectName(QString::fromLatin1(notesNames[i]));
        panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        panel->setProperty("Tag", 0);
        panel->setProperty("Image", -1);
        panel->hide();
        FNotesPanels[i] = panel;
    }
    // Owned by the bar, so the filter goes when the bar does.
    StatusBar1->installEventFilter(new TStatusBarEvents(*this, StatusBar1));

    StatusTextTimer->setInterval(1000);
    connect(StatusTextTimer, &QTimer::timeout, this, [this] { StatusTextTimerTimer(); });
    StatusBarOwner() = this;
    // Threads report from anywhere: the start of the timer goes to the
    // user-interface thread, through the application object that outlives
    // every window.
    SetStatusbarTextHook([] {
        QMetaObject::invokeMethod(
            qApp,
            [] {
                // A running timer is not started again, because start() would begin its interval
                // anew: threads reporting more often than once a second would then keep putting
                // off the tick.
                TMainForm* form = StatusBarOwner().data();
                if (form && form->StatusTextTimer && !form->StatusTextTimer->isActive()) form->StatusTextTimer->start();
            },
            Qt::QueuedConnection);
    });

    StatusPM = new QMenu(this);
    StatusPM->setObjectName(QStringLiteral("StatusPM"));
    QAction* hide = StatusPM->addAction(GetLangStr(1840));
    hide->setObjectName(QStringLiteral("StatusBarMI"));
    SetTag(hide, -1840);
    hide->setCheckable(true);
    // isVisibleTo(this) tells whether the bar is shown within the window, even while the window
    // itself is hidden. isVisible() would say false then, and the wrong state would be stored.
    connect(hide, &QAction::triggered, this, [this] {
        StatusBar1->setVisible(!StatusBar1->isVisibleTo(this));
        Settings::Layout::StatusBar = StatusBar1->isVisibleTo(this);
    });
    StatusPM->addSeparator();
    for (const TStatusBarToggle& toggle : StatusBarToggles) {
        QAction* item = StatusPM->addAction(GetLangStr(toggle.TextID));
        item->setObjectName(QString::fromLatin1(toggle.Name));
        SetTag(item, -toggle.TextID);
        item->setCheckable(true);
        // Points into a static table, so the pointer stays valid as long as the menu can call it.
        const TStatusBarToggle* entry = &toggle;
        connect(item, &QAction::triggered, this, [this, entry] {
            // Turns the stored setting over rather than taking the action's check mark, which
            // StatusPMPopup sets from the setting at the next opening.
            entry->Setting->Set(!entry->Setting->Get());
            if (entry->Reload) {
                if (FActiveForm) FActiveForm->UpdateData();
            } else {
                StatusBar1Resize(nullptr);
            }
        });
    }

    StatusBar1Resize(nullptr);
}

void TMainForm::InstallOnlineMenuItems() {
    if (FileMI) {
        // Captioned with the offline state's name (item 1 of the online-state list).
        OfflineMI = new QAction(GetLangStrItem(8575, 1), this);
        OfflineMI->setObjectName(QStringLiteral("OfflineMI"));
        OfflineMI->setCheckable(true);
        connect(OfflineMI, &QAction::triggered, this, [this] { OfflineMIClick(OfflineMI); });
        CloudSMI = new QMenu(QStringLiteral("Vexa Cloud"), this);
        CloudSMI->setObjectName(QStringLiteral("CloudSMI"));
        CloudMI = new QAction(QStringLiteral("Vexa Cloud..."), this);
        CloudMI->setObjectName(QStringLiteral("CloudMI"));
        // The cloud sign-in among the synchronisation's kinds (placed there
        // by the sync menus).
        FileSyncAddCloudMI = new QAction(QStringLiteral("Vexa Cloud..."), this);
        FileSyncAddCloudMI->setObjectName(QStringLiteral("FileSyncAddCloudMI"));
        // Inserting before the same action keeps the order of the calls: submenu, sign-in, offline
        // item, then the exit item. With no exit item in the menu, before is null and Qt appends
        // them at the end.
        QAction* before = FileExitMI && FileMI->actions().contains(FileExitMI) ? FileExitMI : nullptr;
        FileMI->insertMenu(before, CloudSMI);
        FileMI->insertAction(before, CloudMI);
        FileMI->insertAction(before, OfflineMI);
        connect(FileMI, &QMenu::aboutToShow, this, [this] { FileMIPopup(); });
        UseShellMenuDraw(FileMI);
    }
}

// The left margin of a panel, which is also where its picture starts. Index is a position on the
// bar, so it depends on whether the notes panels are shown.
int TMainForm::StatusBar1AdjustContentRect(int Index) const {
    const int count = StatusPanelCount();
    const bool notesPanels = FNotesPanelsShown;
    if (Index == 1 || Index == 2 || (Index == 3 && notesPanels)) return ScaleByDPI(8);
    if (Index == count - 2) return ScaleByDPI(9);
    if (Index == NotesWordPanelIndex()) return ScaleByDPI(6);
    return 0;
}

// Gives fixed or measured widths to all panels but 3, which takes what is left. Anything that
// changes a counter, a setting or the online state has to call this, as no layout does it. Sender
// is the bar for a real resize; null means a call from code and asks for a repaint too.
void TMainForm::StatusBar1Resize(QObject* Sender) {
    if (!StatusBar1) return;
    const int count = StatusPanelCount();
    const int online = count - 2;
    const int last = count - 1;
    // All widths start at 0, so a panel that gets none below, such as panel 0, ends up hidden.
    std::vector<int> widths(size_t(count), 0);
    const QFontMetrics metrics(StatusBar1->font());

    widths[size_t(last)] = ScaleByDPI(10);
    QLabel* counters = StatusPanel(1);
    // The 18 covers the left margin of 8 and leaves 10 behind the text. An empty text takes no
    // room at all.
    widths[1] = counters->text().isEmpty() ? 0 : metrics.horizontalAdvance(counters->text()) + ScaleByDPI(18);

    QLabel* onlinePanel = StatusPanel(online);
    if (Settings::Statusbar::OnlineStatusShow) {
        widths[size_t(online)] = ScaleByDPI(35);
        onlinePanel->setProperty("Image", OfflineMode ? 54 : 48);
    } else {
        onlinePanel->setProperty("Image", -1);
    }

    QLabel* reminders = StatusPanel(2);
    if (Settings::Statusbar::RemindersShow && Connected()) {
        // An empty count reads as 0, so the panel has something to show and to click on.
        if (reminders->text().isEmpty()) reminders->setText(QStringLiteral("0"));
        widths[2] = metrics.horizontalAdvance(reminders->text()) + ScaleByDPI(40);
        reminders->setProperty("Image", 70);
    } else {
        reminders->setProperty("Image", -1);
    }
    // The notes module's own panels keep the widths it gave them.
    for (int i = 4; i < online; ++i) widths[size_t(i)] = StatusPanel(i)->property("Width").toInt();

    // Panel 3 is left out because its width is worked out from this sum.
    int sum = 0;
    for (int i = 0; i < count; ++i)
        if (i != 3) sum += widths[size_t(i)];
    const QRect client = StatusBar1->contentsRect();
    // The AI connector's toggle takes its room out of what is left, in the
    // second-last panel.
    if (IAIHostShell* ai = ShellInterface<IAIHostShell>()) {
        // The connector is told how much is still free and answers with what it needs. A negative
        // answer counts as 0, so it cannot narrow the online panel.
        const int reserved = std::max(0, ai->AIToggleReserve(StatusBar1, client.width() - sum));
        widths[size_t(online)] += reserved;
        sum += reserved;
    } else if (auto* toggle = StatusBar1->findChild<QWidget*>(QStringLiteral("AIToggleButton"))) {
        // With no connector but its button still on the bar, the button's width is set aside,
        // though no more than is free. If the panels already overflow, the clamp gives 0 and the
        // sum stays as it is.
        if (toggle->isVisibleTo(StatusBar1)) sum += std::clamp(client.width() - sum, 0, toggle->width());
    }
    // With 1000 to share and a sum of 145, panel 3 gets 855. With only 120, rest is -25: panel 3
    // goes to 0 and panel 1 gives up 25, stopping at 0. The reminder, online and notes panels keep
    // their widths.
    const int rest = client.width() - sum;
    if (rest < 0) {
        widths[3] = 0;
        widths[1] = std::max(0, widths[1] + rest);
    } else {
        widths[3] = rest;
    }

    // StatusPanel does not return the notes panels while they are switched off, so the loop below
    // would not hide them.
    if (!FNotesPanelsShown)
        for (QLabel* panel : FNotesPanels)
            if (panel) panel->hide();
    int x = client.left();
    for (int i = 0; i < count; ++i) {
        QLabel* panel = StatusPanel(i);
        const int width = widths[size_t(i)];
        panel->setContentsMargins(StatusBar1AdjustContentRect(i), 0, 0, 0);
        panel->setGeometry(x, client.top(), width, client.height());
        // A panel of no width is hidden, and StatusPanelAt therefore passes it over.
        panel->setVisible(width > 0);
        x += width;
    }
    if (!Sender) StatusBar1->update();
}

// Takes a point in the bar's coordinates and gives the panel's position, or -1 for a spot outside
// the visible panels.
int TMainForm::StatusPanelAt(const QPoint& Pos) const {
    for (int i = 0; i < StatusPanelCount(); ++i) {
        QLabel* panel = StatusPanel(i);
        if (panel && panel->isVisibleTo(StatusBar1) && panel->geometry().contains(Pos)) return i;
    }
    return -1;
}

void TMainForm::StatusBar1Click(const QPoint& Pos) {
    const int index = StatusPanelAt(Pos);
    if (index < 0) return;
    if (index == 2) {
        if (Connected() && ViewRemWindowAvailable()) ViewRemWindowExecute();
        return;
    }
    if (index == OnlinePanelIndex()) {
        // The null sender makes the switch also save and refresh the module on show.
        OfflineMIClick(nullptr);
        return;
    }
    if (index == 3) {
        // Account errors come before progress and word count. A positive entry stands for mail,
        // one below -3 for synchronisation, so 7 and -12 together open both windows. The steps -2
        // and -3 use the same numbers as the panel's Tag.
        if (!FErrorAccounts.isEmpty()) {
            bool mail = false;
            bool sync = false;
            for (int entry : FErrorAccounts) {
                mail = mail || entry > 0;
                sync = sync || entry < -3;
            }
            if (mail) {
                if (IMailManagersShell* mail = ShellInterfaceOrLog<IMailManagersShell>("IMailManagersShell"))
                    mail->ShowMailProgress(true);
                if (FShowAccountErrorStep) FShowAccountErrorStep(-2);
            }
            if (sync) {
                if (ISyncShell* sync = ShellInterfaceOrLog<ISyncShell>("ISyncShell")) sync->ShowSyncStatus(true);
                if (FShowAccountErrorStep) FShowAccountErrorStep(-3);
            }
            return;
        }
        QLabel* panel = StatusPanel(3);
        // Progress texts carry a hint and their Tag says which window to open. The clipboard
        // countdown has no hint, so a click on it goes on to the notes case below.
        if (!panel->property("Hint").toString().isEmpty()) {
            const int tag = panel->property("Tag").toInt();
            if (tag == -2) {
                if (IMailManagersShell* mail = ShellInterfaceOrLog<IMailManagersShell>("IMailManagersShell"))
                    mail->ShowMailProgress(false);
            } else if (tag == -3) {
                if (ISyncShell* sync = ShellInterfaceOrLog<ISyncShell>("ISyncShell")) sync->ShowSyncStatus(false);
            }
            return;
        }
        if (FViewMode == vmNotes && FActiveForm) {
            if (INotesShell* notesModule = ShellInterfaceOrLog<INotesShell>("INotesShell"))
                notesModule->NotesWordCountDialog(FActiveForm);
        }
        return;
    }
    // The word panel steps through what it counts and counts again.
    if (index == NotesWordPanelIndex() && FViewMode == vmNotes && FActiveForm && !StatusPanel(index)->text().isEmpty()) {
        // The clamp comes first so that a stored value out of range cannot upset the step: 0, 1, 2
        // go round to 0 again, and a stored 9 counts as 2 and gives 0.
        Settings::Notes::StatusMode = (std::clamp(Settings::Notes::StatusMode.Get(), 0, 2) + 1) % 3;
        // The editor counts its own text unless several notes are selected
        // and no text is.
        const int selected = int(FActiveForm->GetSelection(false).split(u',', Qt::SkipEmptyParts).size());
        INotesShell* notesModule = ShellInterfaceOrLog<INotesShell>("INotesShell");
        if (!notesModule) return;
        const bool textSelected = notesModule->NotesEditorHasSelection(FActiveForm);
        if (selected < 2 || textSelected)
            notesModule->NotesEditorCountWords(FActiveForm);
        else
            notesModule->NotesCountWords(FActiveForm);
    }
}

void TMainForm::StatusBar1MouseMove(const QPoint& Pos, const QPoint& GlobalPos) {
    const int index = StatusPanelAt(Pos);
    QString hint;
    if (index == 2) {
        hint = GetLangStr(528);
    } else if (index >= 0 && index == OnlinePanelIndex()) {
        // Item 0 names the online state, item 1 the offline one. Should the list be shorter,
        // value() gives an empty text and no hint shows.
        hint = GetLangStrItems(8575).value(OfflineMode ? 1 : 0);
    } else if (index == 3 && FViewMode == vmNotes) {
        hint = GetLangStr(524);
    } else if (index >= 0 && index == NotesWordPanelIndex() && FViewMode == vmNotes &&
               !StatusPanel(index)->text().isEmpty()) {
        hint = GetLangStr(526);
    }
    // Moving on to a panel without a hint has to take down the one still showing.
    if (hint.isEmpty()) {
        HideItemHint();
        return;
    }
    ShowItemHint(GlobalPos - QPoint(ScaleByDPI(50), ScaleByDPI(30)), hint);
}

void TMainForm::StatusPMPopup() {
    // A toggle chosen from this menu may call UpdateData on the module, so SaveData runs before
    // the menu opens.
    if (FViewMode == vmNotes && FActiveForm) FActiveForm->SaveData();
    if (QAction* hide = StatusPM->findChild<QAction*>(QStringLiteral("StatusBarMI")))
        hide->setChecked(StatusBar1->isVisibleTo(this));
    for (QAction* item : StatusPM->actions()) {
        for (const TStatusBarToggle& toggle : StatusBarToggles) {
            if (item->objectName() != QLatin1String(toggle.Name)) continue;
            item->setVisible(StatusBarToggleVisible(item->objectName(), FViewMode));
            item->setChecked(toggle.Setting->Get());
        }
    }
}

// Writes panel 3. Hint and Tag decide what a click does: -2 leads to mail progress, -3 to
// synchronisation status, and 0 with an empty hint to neither.
void TMainForm::SetStatusText(const QString& Caption, const QString& Hint, int Tag) {
    QLabel* panel = StatusPanel(3);
    if (!panel) return;
    panel->setText(Caption);
    panel->setProperty("Hint", Hint);
    panel->setProperty("Tag", Tag);
    panel->update();
}

void TMainForm::ClearStatusTexts() {
    if (StatusTextTimer) StatusTextTimer->stop();
    ClearStatusbarTexts();
    SetStatusText(QString(), QString(), 0);
    FErrorAccounts.clear();
}

void TMainForm::StatusTextTimerTimer() {
    // The timer keeps running through these returns, so the texts appear by themselves once the
    // window is visible and connected again.
    if (!isVisible() || FClosing || !Connected() || !FActiveForm) return;
    ISyncShell* sync = ShellInterface<ISyncShell>();
    IMailManagersShell* mail = ShellInterface<IMailManagersShell>();
    const bool threads = (sync && sync->AnySyncThreadRunning()) || (mail && mail->AnyMailThreadRunning());
    QList<QPair<QString, QString>> entries = StatusbarTexts();
    if (!threads) {
        // Texts of threads that ended without clearing them.
        for (const auto& entry : entries) RemoveStatusbarText(entry.first);
        entries.clear();
    }
    // The password countdown owns panel 3 while its timer runs. Leftover texts have been dropped
    // by then, so they do not turn up after it.
    if (FClearCBTimer && FClearCBTimer->isActive()) return;
    if (StatusPanel(3)->text().contains(StatusBarWarningSign)) return;

    if (!entries.isEmpty()) {
        const int bound = int(entries.size());
        const int pick = std::clamp(FStatusRandom ? FStatusRandom(bound) : int(QRandomGenerator::global()->bounded(bound)),
                                    0, bound - 1);
        const auto& [name, value] = entries[pick];
        QString text = StatusBarOneLine(value);
        // The text's own dots make way for moving ones, none to three, changing with the seconds:
        // a tick count of 7200 gives 7 % 4 = 3 dots.
        text.remove(QStringLiteral("..."));
        const int dots = int((ShellTickCount() / 1000) % 4);
        // The first letter of the entry's name decides the window a click opens, so mail threads
        // must report under names starting with M; any other name counts as synchronisation.
        SetStatusText(QStringLiteral("     ") + text + QString(dots, u'.'), GetLangStr(8666),
                      name.startsWith(u'M') ? -2 : -3);
        StatusBar1Resize(nullptr);
        return;
    }
    if (FErrorAccounts.isEmpty()) {
        // Nothing is left to show, so the timer rests until the hook from InstallStatusBar starts
        // it at the next report. With account errors pending it goes on and shows them step by
        // step.
        StatusTextTimer->stop();
        SetStatusText(QString(), QString(), 0);
        if (StatusbarTexts().isEmpty()) ClearStatusbarTexts();
    } else if (FShowAccountErrorStep) {
        FShowAccountErrorStep(0);
    }
}

// ---- Online state -------------------------------------------------------

bool TMainForm::CheckOnline(QWidget* ParentWnd, bool DontSaveUpdate) {
    if (!OfflineMode) return true;
    if (ShowMessageBoxOwned(ParentWnd, GetLangStr(8573), GetLangStr(81), MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) !=
        IDYES)
        return false;
    // The window itself as sender tells OfflineMIClick to leave the module alone, for callers that
    // must not have it saved and refreshed in the middle of their work.
    OfflineMIClick(DontSaveUpdate ? this : nullptr);
    return !OfflineMode;
}

// Switches between online and offline. Going offline is refused while FDropboxName is set; going
// online is not. Without a connection the state and the picture still change, but no mail or
// synchronisation work is touched.
void TMainForm::OfflineMIClick(QObject* Sender) {
    if (!OfflineMode && !FDropboxName.isEmpty()) {
        ShowMessageBoxOwned(this, GetLangStr(8572), GetLangStr(80), MB_OK | MB_ICONERROR);
        return;
    }
    OfflineMode = !OfflineMode;
    StatusBar1Resize(nullptr);
    if (Connected()) {
        IMailManagersShell* mail = ShellInterfaceOrLog<IMailManagersShell>("IMailManagersShell");
        if (OfflineMode) {
            if (mail) {
                mail->StopMailManagers();
                mail->StopMailThreads();
            }
            if (ISyncShell* sync = ShellInterfaceOrLog<ISyncShell>("ISyncShell")) sync->StopAllSyncThreads();
            // Runs after the threads were told to stop, and drops the account errors along with
            // the progress texts.
            ClearStatusTexts();
        } else {
            if (mail) mail->StartMailManagers(false);
        }
    }
    if (Sender != this && FActiveForm) {
        FActiveForm->SaveData();
        FActiveForm->UpdateData();
    }
}

void TMainForm::OnlineMIAdjustFont(QAction* Action) {
    // Kept once only. A second call while offline would otherwise store the grey picture as the
    // action's own, and the colours would not come back.
    if (!Action) return;
    // The action's own picture comes back when the program is online again.
    if (!Action->property("OnlineOwnIcon").isValid()) Action->setProperty("OnlineOwnIcon", Action->icon());
    // A disabled action keeps its own icon, which Qt already draws greyed.
    const bool offlineLook = OfflineMode && Action->isEnabled();
    Action->setProperty("OfflineLook", offlineLook);
    const QIcon own = Action->property("OnlineOwnIcon").value<QIcon>();
    Action->setIcon(offlineLook ? OnlineMIDrawImage(own) : own);
}

// Uses the greyed picture for the normal state, so the action looks unavailable but can still be
// chosen; under the mouse it shows its colours. An icon that reports no sizes is rendered at 16
// and 24.
QIcon TMainForm::OnlineMIDrawImage(const QIcon& Own) {
    if (Own.isNull()) return Own;
    QIcon icon;
    QList<QSize> sizes = Own.availableSizes();
    if (sizes.isEmpty()) sizes = {QSize(16, 16), QSize(24, 24)};
    for (const QSize& size : sizes) {
        icon.addPixmap(Own.pixmap(size, QIcon::Disabled), QIcon::Normal);
        icon.addPixmap(Own.pixmap(size, QIcon::Normal), QIcon::Active);
        icon.addPixmap(Own.pixmap(size, QIcon::Disabled), QIcon::Disabled);
    }
    return icon;
}

void TMainForm::FileMIPopup() {
    bool cloud = false;
    if (Connected()) {
        try {
            // A failed read is logged and leaves cloud false, so the menu still opens, offering
            // the sign-in instead of the submenu.
            cloud = FDB->ReadFieldAsInt64(QStringLiteral("select idThread from ThreadView where SyncType=25")) != 0;
        } catch (const std::exception& e) {
            ShellLog(QStringLiteral("cloud profile not read: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    if (CloudSMI) CloudSMI->menuAction()->setVisible(cloud);
    for (QAction* item : {CloudMI, FileSyncAddCloudMI}) {
        if (!item) continue;
        // The submenu and the sign-in items exclude each other. Without a connection the sign-in
        // shows, but disabled.
        item->setVisible(!cloud);
        item->setEnabled(Connected());
    }
    if (OfflineMI) OfflineMI->setChecked(OfflineMode);
    if (FileMI)
        for (QAction* item : FileMI->actions())
            if (item->property("Online").toBool()) OnlineMIAdjustFont(item);
}

// ---- Clipboard countdown ----------------------------------------------------

QByteArray TMainForm::ClipboardFingerprint() {
    const QString text = GetClipboardText();
    const QByteArray entries = GetClipboardData(QStringLiteral("application/x-vexa-passentry"));
    // An empty result means there is nothing to compare. Callers test for it, so two empty
    // clipboards do not pass as the same copy.
    if (text.isEmpty() && entries.isEmpty()) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QByteArray utf8 = text.toUtf8();
    // Lengths first, so that text and entries cannot trade bytes.
    hash.addData(QByteArray::number(utf8.size()) + ':');
    hash.addData(utf8);
    hash.addData(QByteArray::number(entries.size()) + ':');
    hash.addData(entries);
    return hash.result();
}

// Call it after the password is on the clipboard, because the fingerprint is taken from what is
// there now. A setting of 0 or less means no countdown. A further copy starts the count afresh on
// the same timer.
void TMainForm::StartClearCBTimer() {
    if (Settings::Passwords::ClearCBSecondsAfter <= 0) return;
    if (!FClearCBTimer) {
        FClearCBTimer = new QTimer(this);
        FClearCBTimer->setObjectName(QStringLiteral("FClearCBTimer"));
        FClearCBTimer->setInterval(1000);
        connect(FClearCBTimer, &QTimer::timeout, this, [this] { ClearCBTimerTick(); });
    }
    FClearCBPrint = ClipboardFingerprint();
    // Connecting twice would call the handler twice for one change, and FClipboardWatch could end
    // only the later connection.
    if (!FClipboardMember) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            FClipboardWatch = connect(clipboard, &QClipboard::dataChanged, this, [this] { ClipboardViewerChanged(); });
        FClipboardMember = true;
    }
    // One more than the setting, because the tick on the next line takes one off at once. With 10
    // seconds set, the panel shows 10 immediately and the tenth timer tick reaches 0.
    FClearCBCount = Settings::Passwords::ClearCBSecondsAfter + 1;
    ClearCBTimerTick();
    FClearCBTimer->start();
}

void TMainForm::LeaveClipboardChain() {
    if (!FClipboardMember) return;
    disconnect(FClipboardWatch);
    FClipboardMember = false;
}

// Runs in three stretches: above 0 it shows the seconds left, at 0 it clears the copy and says so,
// and from -1 to -9 that message stays. At -10 the timer stops and panel 3 is free again.
void TMainForm::ClearCBTimerTick() {
    --FClearCBCount;
    if (FClearCBCount > 0) {
        QString seconds = GetLangStr(6816);
        seconds.replace(QStringLiteral("%d"), QString::number(FClearCBCount));
        SetStatusText(GetLangStr(6829) + QStringLiteral(". ") + seconds, QString(), 0);
    } else if (FClearCBCount == 0) {
        // The watch ends before the clearing, since that changes the clipboard too: the notice
        // would reach ClipboardViewerChanged, which stops the timer and wipes the closing message.
        LeaveClipboardChain();
        // Only the copy itself: whatever anyone put there since stays, also
        // when the change notice never came.
        if (!FClearCBPrint.isEmpty() && ClipboardHoldsOwnData() && ClipboardFingerprint() == FClearCBPrint)
            ClearClipboard();
        FClearCBPrint.clear();
        SetStatusText(GetLangStr(6803), QString(), 0);
    } else if (FClearCBCount <= -10) {
        if (FClearCBTimer) FClearCBTimer->stop();
        SetStatusText(QString(), QString(), 0);
        // Account errors were held back during the countdown and get the panel again.
        if (!FErrorAccounts.isEmpty() && FShowAccountErrorStep) FShowAccountErrorStep(0);
    }
    if (StatusBar1) StatusBar1Resize(nullptr);
}

void TMainForm::ClearCBOnClose() {
    // A count of 0 or less means the clearing has already been done and just the message is
    // showing.
    if (!FClearCBTimer || !FClearCBTimer->isActive() || FClearCBCount <= 0) return;
    // Qt hands the clipboard to a clipboard manager at exit: the copy must
    // be gone before that.
    FClearCBCount = 1;
    // From 1 this tick goes to 0 and takes the normal clearing path, with its check that the
    // clipboard still holds the copy.
    ClearCBTimerTick();
    FClearCBTimer->stop();
}

void TMainForm::ClipboardViewerChanged() {
    // The notice of the password copy itself arrives after the watch began
    // on some desktops: it leaves the countdown running.
    if (FClipboardMember && !FClearCBPrint.isEmpty() && ClipboardHoldsOwnData() &&
        ClipboardFingerprint() == FClearCBPrint)
        return;
    // Something else is on the clipboard now, so there is nothing left to clear: the countdown
    // ends early and the new content stays.
    SetStatusText(QString(), QString(), 0);
    if (FClearCBTimer) FClearCBTimer->stop();
    FClearCBPrint.clear();
    LeaveClipboardChain();
}

// ---- Lost main connection ---------------------------------------------------

void TMainForm::MainConnectionLost() {
    ShellLog(QStringLiteral("connection lost"));
    // A timer, not a sleep: the window keeps painting while it waits.
    QTimer::singleShot(FReconnectDelayMs, this, [this] { ReconnectMainConnection(); });
}

// Makes a single attempt. If it works, the program carries on without a message; if it fails, the
// user is told and the process ends once the message is closed.
void TMainForm::ReconnectMainConnection() {
    if (!FDB) return;
    try {
        FDB->OpenDataBase();
        ShellLog(QStringLiteral("connection restored"));
        return;
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("reconnect failed: %1").arg(QString::fromUtf8(e.what())));
    }
    ShowMessageBoxOwned(this, GetLangStr(3305), GetLangStr(3306), MB_OK | MB_ICONERROR);
    // At once and without the close sequence, whose database is gone; a
    // failure, so not exit code 0.
    if (FEndProcess) FEndProcess(1);
    else std::_Exit(1);
}

// Needs an open database object: with none, no handler is set, so call it after FDB has been
// created.
void TMainForm::InstallConnectionLostHandler() {
    if (FDB && FDB->DB()) FDB->DB()->OnConnectionLost = [this](TObject*) { MainConnectionLost(); };
}
