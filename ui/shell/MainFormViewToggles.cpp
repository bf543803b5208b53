// The View menu's toggles of the frame (status bar, navigation panel,
// side-bar panes, private items), the navigation panel's three
// presentations and its splitter, the module on/off menu, the auto-save
// rule and the switch of the user-interface language.
#include "ui/shell/MainForm.h"

#include "core/db/schema/Database.h"
#include "core/settings/Languages.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellState.h"
#include "ui/foundation/ProgramIcon.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <iterator>
#include <memory>

namespace {

// The navigation panel's splitter: dragging sets the panel's width through
// the window's width rule (clamped at the maximum, snapped to the collapsed
// width below the threshold), which a plain splitter cannot do.
class TNavSplitter : public QWidget {
public:
    // The parent has to be LeftPan's own parent: mouseMoveEvent maps positions into that widget,
    // and mapTo needs an ancestor.
    TNavSplitter(TMainForm& Form, QWidget* Parent) : QWidget(Parent), FForm(Form) {
        setCursor(Qt::SizeHorCursor);
        setFixedWidth(TMainForm::NavSplitterWidth());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Filled in the navigation panel's background so that the strip looks like part of it; the
        // strip's own palette serves while there is no panel.
        painter.fillRect(rect(), FForm.NavPanel ? FForm.NavPanel->palette().color(QPalette::Window)
                                                : palette().color(QPalette::Window));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(width() - 1, 0, width() - 1, height());
    }
    void mousePressEvent(QMouseEvent* Event) override {
        // Only the left button starts a drag; the other handlers do nothing until this flag is
        // set.
        if (Event->button() == Qt::LeftButton) FDragging = true;
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        if (!FDragging || !FForm.LeftPan) return;
        // Measured in the parent's coordinates because the splitter moves along with the panel's
        // edge. With LeftPan at x 0 and the pointer at x 210 of the parent, the requested width is
        // 210.
        const int requested = mapTo(FForm.LeftPan->parentWidget(), Event->position().toPoint()).x() -
                              FForm.LeftPan->x();
        FForm.LeftPan->setFixedWidth(TMainForm::LeftPanSplCanResize(requested));
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        // The flag is cleared before the final layout. A release that no left press preceded
        // leaves the panel as it is.
        if (!FDragging) return;
        FDragging = false;
        FForm.LeftPanSplMoved();
        FForm.ArrangeNavPanel(true);
    }

private:
    TMainForm& FForm;
    bool FDragging = false;
};

// The window's resize lays the navigation panel out again (closing the
// overlay).
class TViewTogglesEvents : public QObject {
public:
    TViewTogglesEvents(TMainForm& Form, QObject* Parent) : QObject(Parent), FForm(Form) {}

protected:
    // The window itself is passed as sender, so NavPanResizeBtnClick applies the current state
    // again and does not toggle it. The result is false throughout, so the window still gets its
    // resize.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == &FForm && Event->type() == QEvent::Resize && FForm.NavPanResizeBtn)
            FForm.NavPanResizeBtnClick(&FForm);
        return false;
    }

private:
    TMainForm& FForm;
};

// The layout code of a module with the pane digit switched: removed when
// present (the switch-area choice of that pane becomes -1), else appended.
int ViewTogglesSwitchDigit(int Order, int Digit, int& Switchable) {
    // An order is a decimal number whose digits name the panes in sequence, and Digit must be a
    // single digit. Order 23 with digit 3 gives 2, and a Switchable of 3 becomes -1; order 2 with
    // digit 3 gives 23 and leaves Switchable alone.
    QString digits = Order > 0 ? QString::number(Order) : QString();
    const QChar digit = QChar(u'0' + Digit);
    if (digits.contains(digit)) {
        digits.remove(digit);
        if (Switchable == Digit) Switchable = -1;
        // Taking out the last pane leaves no digits, and 0 stands for a module without panes.
        return digits.isEmpty() ? 0 : digits.toInt();
    }
    // A negative order counts as empty: -1 with digit 2 gives 2.
    return std::max(0, Order) * 10 + Digit;
}

// Zero and negative orders hold no panes, so they are ruled out before the number is turned into
// text.
bool ViewTogglesHasDigit(int Order, int Digit) {
    return Order > 0 && QString::number(Order).contains(QChar(u'0' + Digit));
}

} // namespace

// ---- View menu ------------------------------------------------------------------

void TMainForm::InstallViewMenu() {
    if (!ViewMI) return;
    // Each command with its update rule, run whenever the menu opens.
    using TUpdate = std::function<void(QAction*)>;
    // Shared, because the list must outlive this function: the aboutToShow handler below keeps it
    // alive.
    auto items = std::make_shared<QList<std::pair<QAction*, TUpdate>>>();
    const auto make = [this, items](const char* Name, int Text, std::function<void()> OnExecute, TUpdate OnUpdate) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(Name));
        // Tagged, so that a change of language reaches it too.
        SetTag(action, -Text);
        action->setText(GetLangStr(Text));
        // Qt flips a checkable action before it emits triggered, so the update rule afterwards
        // also puts the check right when the command changed nothing. OnUpdate is copied into this
        // handler here and moved into the list only afterwards; in the reverse order the handler
        // would hold an empty rule.
        connect(action, &QAction::triggered, this, [this, action, OnExecute = std::move(OnExecute), OnUpdate] {
            OnExecute();
            // The check follows the new state at once, not only at the next opening.
            if (OnUpdate) OnUpdate(action);
        });
        AddMenuAction(ViewMI, action);
        items->append({action, std::move(OnUpdate)});
        return action;
    };
    // The window's frame.
    make("ViewToolBar", 1851, [this] { ViewToolBarExecute(); }, [this](QAction* A) { ViewToolBarUpdate(A); });
    make("ViewStatusBar", 1840, [this] { ViewStatusBarExecute(); }, [this](QAction* A) { ViewStatusBarUpdate(A); });
    make("ViewNavPanel", 1852, [this] { ViewNavPanelExecute(); }, [this](QAction* A) { ViewNavPanelUpdate(A); });
    ViewMI->addSeparator();
    // The side bar's panes and the reminder window.
    make("ViewSubForm", 1853, [this] { ViewSubFormExecute(); }, [this](QAction* A) {
        // ViewSubFormUpdate and ViewNotesUpdate do not make their action checkable, and setChecked
        // has no effect on one that is not, so it is done here first.
        A->setCheckable(true);
        ViewSubFormUpdate(A);
    });
    make("ViewNotes", 1854, [this] { ViewNotesExecute(); }, [this](QAction* A) {
        A->setCheckable(true);
        ViewNotesUpdate(A);
    });
    make("ViewRemWindow", 1855, [this] { ViewRemWindowExecute(); }, [this](QAction* A) { ViewRemWindowUpdate(A); });
    ViewMI->addSeparator();
    // The shown module's lists.
    const std::pair<const char*, TListOption> lists[] = {
        {"GridLines", loGridLines}, {"VGridLines", loVGridLines}, {"AlternateLines", loAlternateLines}};
    // Runs parallel to lists: the text at an index belongs to the option at the same index, so
    // both must change together.
    const int listTexts[] = {1451, 1459, 1522};
    for (size_t i = 0; i < std::size(lists); ++i) {
        // Copied out, since the handlers run long after the local array is gone.
        const TListOption option = lists[i].second;
        make(lists[i].first, listTexts[i], [this, option] { ListOptionExecute(option); },
             [this, option](QAction* A) { ListOptionUpdate(option, A); });
    }
    make("HideTagsAction", 3229, [this] { HideTagsActionExecute(); }, [this](QAction* A) { HideTagsActionUpdate(A); });
    make("ShowPrivate", 64, [this] { ShowPrivateExecute(); }, [this](QAction* A) { ShowPrivateUpdate(A); });
    make("ViewCustomViewBar", 1856, [this] { ViewCustomViewBarExecute(); },
         [this](QAction* A) { ViewCustomViewBarUpdate(A); });
    make("CustToolbar", 544, [this] { CustToolbarExecute(); }, [this](QAction* A) { CustToolbarUpdate(A); });
    connect(ViewMI, &QMenu::aboutToShow, this, [items] {
        for (const auto& [action, update] : *items)
            if (update) update(action);
    });
    // Run once now as well, so that the actions have their checks and visibility before the menu
    // is first opened.
    for (const auto& [action, update] : *items)
        if (update) update(action);
}

// ---- Navigation panel presentation ------------------------------------------

void TMainForm::InstallViewToggles() {
    // The side bar's splitters, switch and close buttons.
    InstallSideBar();
    // The pin button sits above the module buttons; the splitter beside the panel.
    NavPanResizeBtn = new QToolButton(LeftPan);
    NavPanResizeBtn->setObjectName(QStringLiteral("NavPanResizeBtn"));
    NavPanResizeBtn->setAutoRaise(true);
    if (auto* box = qobject_cast<QBoxLayout*>(LeftPan->layout())) box->insertWidget(0, NavPanResizeBtn);
    // Passing the button as sender is what marks the call as a click; other callers only have the
    // state applied.
    connect(NavPanResizeBtn, &QToolButton::clicked, this, [this] { NavPanResizeBtnClick(NavPanResizeBtn); });
    LeftPanSpl = new TNavSplitter(*this, LeftPan->parentWidget());
    LeftPanSpl->setObjectName(QStringLiteral("LeftPanSpl"));
    // Directly after LeftPan in the row, so the strip lies on the panel's right edge.
    if (auto* row = qobject_cast<QBoxLayout*>(LeftPan->parentWidget()->layout()))
        row->insertWidget(row->indexOf(LeftPan) + 1, LeftPanSpl);
    // Hidden at the start: NavPanResizeBtnClick takes a hidden splitter as the sign that the
    // pinned layout is not in place.
    LeftPanSpl->hide();

    NavPanelPM = new QMenu(this);
    NavPanelPM->setObjectName(QStringLiteral("NavPanelPM"));
    // The separator divides the module entries, which NavPanelPMPopup rebuilds in front of it,
    // from the fixed entry after it.
    NavPanelPM->addSeparator();
    QAction* options = NavPanelPM->addAction(GetLangStr(3213));
    options->setObjectName(QStringLiteral("NavPanOptMI"));
    SetTag(options, -3213);
    connect(NavPanelPM, &QMenu::aboutToShow, this, [this] { NavPanelPMPopup(); });
    installEventFilter(new TViewTogglesEvents(*this, this));
    NavPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(NavPanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Pos) { NavPanelPM->popup(NavPanel->mapToGlobal(Pos)); });
}

// Moves the panel between compact, overlay and pinned, or applies the current state again. The
// state is spread over PinLeftPan, the splitter's visibility, FNavOverlay and the panel's width.
// Clicks lead from compact to the overlay, from there to pinned and back to compact.
void TMainForm::NavPanResizeBtnClick(QObject* Sender) {
    if (!LeftPan || LeftPan->isHidden() || !NavPanResizeBtn) return;
    const int threshold = ScaleByDPI(87);
    // A null sender, the window and the application do not count as clicks, so a resize or a menu
    // command never toggles the panel.
    const bool click = Sender && Sender != this && Sender != qApp;
    // A click toggles between compact and wide; a drag below the threshold makes it compact.
    if (click) {
        // An open overlay is ScaleByDPI(175) wide, above the ScaleByDPI(87) threshold, so a second
        // click lands here and pins it. A pinned panel comes here through its visible splitter and
        // is unpinned.
        if (!LeftPanSpl->isHidden() || LeftPan->width() >= threshold) {
            Settings::Layout::PinLeftPan = !Settings::Layout::PinLeftPan;
        } else {
            FNavOverlay = true;
            // Over the module area, outside the layout; the module keeps its
            // place through the margin.
            const int compactWidth = LeftPan->width();
            // The layout must let go of the panel, or it would override the geometry set below.
            // The compact width was read beforehand, because it becomes the margin that holds the
            // module in place.
            if (auto* row = qobject_cast<QBoxLayout*>(LeftPan->parentWidget()->layout())) row->removeWidget(LeftPan);
            FormPan->setContentsMargins(compactWidth, 0, 0, 0);
            LeftPan->setFixedWidth(ScaleByDPI(175));
            LeftPan->setGeometry(0, FormPan->y(), ScaleByDPI(175), FormPan->height());
            LeftPan->raise();
            // This sets a picture of its own, so it has to come before the line that puts icon 39
            // in its place.
            SetNavHintTag(-3261);
            if (TImageList* list = MainImageList(TMainImageList::ButtonsIL)) NavPanResizeBtn->setIcon(list->Icon(39));
            LeftPanSpl->hide();
            ArrangeNavPanel(true);
            NavPanResizeBtn->setToolTip(GetLangStr(10000 - NavHintTag()));
            // Going on with PinLeftPan off would reach the compact branch, which closes an open
            // overlay at once.
            return;
        }
    }
    if (Settings::Layout::PinLeftPan) {
        // Leaving the overlay.
        if (LeftPanSpl->isHidden()) {
            // A visible splitter means the pinned layout already stands, so repeated resizes skip
            // this block and keep the user's width.
            LeaveNavOverlay();
            FormPan->setContentsMargins(0, 0, 0, 0);
            const int stored = Settings::Layout::PinnedLeftPanWidth;
            const int width = stored > 0 ? std::clamp(stored, threshold, ScaleByDPI(400)) : ScaleByDPI(175);
            // The stored width covers panel and splitter together. At a scale of one, a stored 500
            // is clamped to 400 and 60 is raised to 87, while 0 gives 175; the splitter's width is
            // then taken off.
            LeftPan->setFixedWidth(width - LeftPanSpl->width());
            SetNavHintTag(-3262);
            LeftPanSpl->show();
            LeftPanSplMoved();
            ArrangeNavPanel(true);
        }
    } else {
        // Compact: the panel lies over the module area while it is open.
        const bool compact = LeftPanSpl->isHidden() && !FNavOverlay && LeftPan->width() < threshold - LeftPanSpl->width();
        // Already compact means no splitter, no overlay and a narrow panel, all at once. If one of
        // these fails, the compact layout is set up anew, which is also how a resize closes the
        // overlay.
        if (!compact) {
            LeaveNavOverlay();
            FormPan->setContentsMargins(0, 0, 0, 0);
            SetNavHintTag(-3260);
            LeftPanSpl->hide();
            // Forgets the dragged width, so the next pinning starts from the default of 175.
            Settings::Layout::PinnedLeftPanWidth = 0;
            ArrangeNavPanel(false);
        } else if (NavHintTag() == 0) {
            // A tag of 0 means none was set yet: the panel was compact from the start, and the
            // button still needs its picture.
            SetNavHintTag(-3260);
        }
    }
    // The button's hint says what the next click does.
    NavPanResizeBtn->setToolTip(GetLangStr(10000 - NavHintTag()));
}

int TMainForm::NavHintTag() const {
    // A property that was never set reads as 0, which callers take as "no hint yet".
    return NavPanResizeBtn ? NavPanResizeBtn->property("NavHintTag").toInt() : 0;
}

void TMainForm::SetNavHintTag(int Tag) {
    // Not the "Tag" of the translation walk: the button has no caption.
    NavPanResizeBtn->setProperty("NavHintTag", Tag);
    // Its picture says what a click does: open the compact panel, pin the
    // open one, or make the pinned one compact again.
    const char* picture = Tag == -3261 ? "view-pin-symbolic" : Tag == -3262 ? "pan-start-symbolic" : "pan-end-symbolic";
    // Tags are negative text numbers offset by 10000: -3261 gives text 13261. A tag other than
    // -3261 and -3262 gets the picture for opening the compact panel.
    NavPanResizeBtn->setIcon(ProgramIcon(QString::fromLatin1(picture), GetLangStr(10000 - Tag)));
}

// Puts the panel back under the row's control; the margin on FormPan is left to the caller, which
// must clear it.
void TMainForm::LeaveNavOverlay() {
    if (!FNavOverlay) return;
    FNavOverlay = false;
    // Index 0 places it left of the splitter again, and the indexOf test keeps it from being
    // inserted twice.
    if (auto* row = qobject_cast<QBoxLayout*>(LeftPan->parentWidget()->layout()))
        if (row->indexOf(LeftPan) < 0) row->insertWidget(0, LeftPan);
}

// ---- Module on/off menu -------------------------------------------------------

void TMainForm::NavPanelPMPopup() {
    // A copy of the list, since the loop removes entries from the menu while walking it. It stops
    // at the separator, so the options entry stays.
    const QList<QAction*> items = NavPanelPM->actions();
    for (QAction* item : items) {
        if (item->isSeparator()) break;
        NavPanelPM->removeAction(item);
        delete item;
    }
    QAction* separator = nullptr;
    for (QAction* item : NavPanelPM->actions())
        if (item->isSeparator()) separator = item;
    for (int position = 0; position < ViewCount; ++position) {
        const int module = ModuleOrder[size_t(position)];
        auto* item = new QAction(ModuleCaption(module), NavPanelPM);
        item->setCheckable(true);
        item->setChecked(ModuleEnabled[size_t(module)]);
        item->setData(module);
        connect(item, &QAction::triggered, this, [this, module] { NavPanelMIClick(module); });
        // Inserting each entry before the separator keeps them in the sequence of ModuleOrder.
        NavPanelPM->insertAction(separator, item);
    }
}

// Flips the module's flag and reopens the database, so that the change takes hold everywhere.
void TMainForm::NavPanelMIClick(int Module) {
    if (Module < 0 || Module >= ViewCount) return;
    ModuleEnabled[size_t(Module)] = !ModuleEnabled[size_t(Module)];
    ReopenDatabase();
    // The notice comes only when the trash has just been switched off, and the value left in show
    // decides whether it comes again.
    if (Module == vmTrash && !ModuleEnabled[size_t(Module)] && Settings::Trash::InvMessage) {
        bool show = true;
        ShowMessageDialog(GetLangStr(1561), show, 0, 0, 0);
        Settings::Trash::InvMessage = show;
    }
}

// ---- View toggles ---------------------------------------------------------------

void TMainForm::ViewStatusBarExecute() {
    Settings::Layout::StatusBar = !Settings::Layout::StatusBar;
    StatusBar1->setVisible(Settings::Layout::StatusBar);
}

void TMainForm::ViewNavPanelExecute() {
    Settings::Layout::LeftPan = !Settings::Layout::LeftPan;
    LeftPan->setVisible(Settings::Layout::LeftPan);
    // NavPanResizeBtnClick returns early for a hidden panel, so the splitter must be hidden here.
    // When the panel is shown again, the hidden splitter makes that call rebuild the pinned
    // layout.
    if (!Settings::Layout::LeftPan && LeftPanSpl) LeftPanSpl->hide();
    NavPanResizeBtnClick(nullptr);
}

void TMainForm::ViewStatusBarUpdate(QAction* Action) {
    Action->setCheckable(true);
    Action->setChecked(Settings::Layout::StatusBar);
}

void TMainForm::ViewNavPanelUpdate(QAction* Action) {
    Action->setCheckable(true);
    Action->setChecked(Settings::Layout::LeftPan);
}

// Adds the pane to the shown module's side bar or takes it out, and returns the new order, or 0
// when no module is shown. Both settings hold one entry per module, and shorter lists are filled
// up with zeros before they are indexed.
int TMainForm::SwitchSideBarPane(int Digit) {
    if (FViewMode < 0 || FViewMode >= ViewCount) return 0;
    QList<int> orders = Settings::Layout::SubFormsOrder;
    QList<int> switchable = Settings::Layout::SubFormSwitchable;
    while (orders.size() < ViewCount) orders << 0;
    while (switchable.size() < ViewCount) switchable << 0;
    int choice = switchable[FViewMode];
    // choice is passed by reference and may come back as -1, so it is written to the list only
    // after this call.
    orders[FViewMode] = ViewTogglesSwitchDigit(orders[FViewMode], Digit, choice);
    switchable[FViewMode] = choice;
    Settings::Layout::SubFormsOrder = orders;
    Settings::Layout::SubFormSwitchable = switchable;
    // Rebuilt after both settings are stored, so that the side bar is laid out from the new
    // values.
    RebuildSideBar();
    return orders[FViewMode];
}

void TMainForm::ViewNotesExecute() {
    // Pane digit 3 is the notes and 2 the tasks, as in LanguageChanged. On a module with order 2
    // this gives 23, and a second call gives 2 again.
    SwitchSideBarPane(3);
}

void TMainForm::ViewSubFormExecute() {
    SwitchSideBarPane(2);
}

bool TMainForm::SideBarHasPane(int Digit) const {
    if (FViewMode < 0) return false;
    // value() yields 0 for a module beyond the end of a short list, which reads as no pane.
    return ViewTogglesHasDigit(Settings::Layout::SubFormsOrder.Get().value(FViewMode), Digit);
}

void TMainForm::ViewNotesUpdate(QAction* Action) {
    Action->setVisible(ModuleEnabled[miNotes]);
    Action->setChecked(SideBarHasPane(3));
}

void TMainForm::ViewSubFormUpdate(QAction* Action) {
    Action->setVisible(ModuleEnabled[miToDo]);
    Action->setChecked(SideBarHasPane(2));
}

void TMainForm::HidePrivateExecute() {
    // Showing private items again asks for the password, hiding them does not. When only some
    // modules hide theirs, the first call hides them in all.
    if (AllModulesHidePrivate()) {
        if (!DBCheckPassword(false)) return;
        for (auto& hide : HidePrivateInModule) hide = false;
    } else {
        for (auto& hide : HidePrivateInModule) hide = true;
    }
    if (FActiveForm) {
        // Saved before the refresh, so that an edit in progress is not lost when the module
        // updates its data.
        FActiveForm->SaveData();
        FActiveForm->UpdateData();
    }
    if (FSubForm && FSubForm->isVisible()) FSubForm->UpdateData();
}

bool TMainForm::HideTagsActionAvailable(int ViewMode, TSyncForm* Form) {
    // With no window to look at, nothing speaks against the command.
    if (!Form) return true;
    const auto hidden = [Form](const char* Name) {
        QWidget* w = Form->findChild<QWidget*>(QString::fromLatin1(Name));
        // A control that is missing counts as hidden. isHidden looks at the control's own state,
        // so a module window that is not on screen does not alter the answer.
        return !w || w->isHidden();
    };
    switch (ViewMode) {
    case vmMail:
    case vmPasswords:
    case vmContacts: {
        // Tags go into a list without column headers only.
        for (QHeaderView* header : Form->findChildren<QHeaderView*>())
            if (header->orientation() == Qt::Horizontal && !header->isHidden() && header->parentWidget() &&
                !header->parentWidget()->isHidden())
                return false;
        return true;
    }
    case vmTasks: return hidden("ToDoTree");
    case vmCalendar: return hidden("TablePan");
    default: return true;
    }
}

void TMainForm::HideTagsActionUpdate(QAction* Action) {
    Action->setVisible(FViewMode != vmToday && FViewMode != vmTrash && FViewMode >= 0);
    Action->setCheckable(true);
    // The setting holds one bit per module: view 5 is bit value 32. The test for a negative mode
    // must come first, because a shift by a negative count is undefined.
    const bool hidden = FViewMode >= 0 && (Settings::Options::HideTags.Get() & (1u << FViewMode));
    // Inverted: the check stands for tags shown, the bit for tags hidden.
    Action->setChecked(!hidden);
    Action->setEnabled(HideTagsActionAvailable(FViewMode, FActiveForm));
}

void TMainForm::HideTagsActionExecute() {
    if (FViewMode < 0 || FViewMode >= ViewCount) return;
    if (FActiveForm) FActiveForm->SaveData();
    // XOR flips the shown module's bit and leaves the others: 32 becomes 0, and 0 becomes 32.
    // Edits are saved before it and the display refreshed after it.
    Settings::Options::HideTags = Settings::Options::HideTags.Get() ^ (1u << FViewMode);
    if (FActiveForm) FActiveForm->UpdateData();
}

void TMainForm::AutoSaveTimerTimer() {
    if (!Connected() || FOpening || FClosing) return;
    // An open transaction of either kind puts the save off, so that it does not cut into
    // unfinished work.
    if (FDB->InTransaction(1) || FDB->InTransaction(2)) return;
    // Never while the user types or clicks: only after 20 quiet seconds.
    if (ShellTickCount() - LastActivityTick.load() <= 20000) return;
    // A gap of exactly 20000 still returns above; 20001 saves.
    DBSave();
}

// ---- Language -------------------------------------------------------------------

void TMainForm::LanguageMIClick(QAction* Item) {
    if (!Item) return;
    Item->setChecked(true);
    // The language number comes from the action's data, or from its tag when it carries none.
    SetLanguage(Item->data().isValid() ? Item->data().toInt() : TagOf(Item));
    LanguageChanged();
}

// Tagged texts are covered by LocalizeComponent; the steps after it handle texts that are put
// together in code.
void TMainForm::LanguageChanged() {
    LocalizeComponent(this);
    // The second item of text 8575, or an empty string if the list has fewer.
    if (OfflineMI) OfflineMI->setText(GetLangStrItems(8575).value(1));
    for (QToolButton* button : SubSwitchButtons)
        if (button) {
            // HelpContext holds the pane digit: 1 is the calendar, 2 the tasks, and other values
            // are taken as notes.
            const int pane = button->property("HelpContext").toInt();
            button->setProperty("Caption", ModuleCaption(pane == 1 ? vmCalendar : pane == 2 ? vmTasks : vmNotes));
            // Setting the Caption property does not repaint the button by itself, so it is asked
            // to.
            button->update();
        }
    BroadcastLanguageChanged();
    if (FSubForm) FSubForm->LanguageChanged();
}
