// The View menu's per-module list options (grid lines, vertical grid
// lines, alternating rows, private items, the toolbar), the row metrics
// every list takes its heights from, and the switch between the light and
// the dark style while the program runs.
#include "ui/shell/MainForm.h"
#include "ui/shell/NotesShell.h"

#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/ReminderShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/TodayShell.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/ReportShell.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"

#include <QTimer>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTextEdit>
#include <QToolBar>

// The measures in force, worked out by FontSizeChanged and copied from here to ProgramRowMetrics.
TMainForm::TRowMetrics TMainForm::FRowMetrics;

namespace {

// Takes the theme message for the window.
class TViewOptionsEvents : public QObject {
public:
    // The filter keeps a reference to the form and is also made its child, so it is deleted along
    // with the form and the reference does not outlive it in use.
    TViewOptionsEvents(TMainForm& Form, QObject* Parent) : QObject(Parent), FForm(Form) {}

protected:
    // Returning true ends the handling of the two messages here; every other event goes on to the
    // window as usual.
    bool eventFilter(QObject*, QEvent* Event) override {
        if (int(Event->type()) == TMainForm::ThemeChangedMessage) {
            FForm.ThemeChanged();
            return true;
        }
        if (int(Event->type()) == TMainForm::DictionaryChangedMessage) {
            TMainForm::DictionaryChanged();
            return true;
        }
        return false;
    }

private:
    TMainForm& FForm;
};

// Each of these settings is a set of bits, one for each view mode. The default branch serves the
// alternating rows.
TIndexSetSetting& ViewOptionsSetting(TMainForm::TListOption Option) {
    switch (Option) {
    case TMainForm::loGridLines: return Settings::Options::ShowGridLines;
    case TMainForm::loVGridLines: return Settings::Options::ShowVertGridLines;
    default: return Settings::Options::ShowAlternateLines;
    }
}

} // namespace

void TMainForm::InstallViewOptions() {
    // The window filters its own events and owns the filter object, so nothing has to remove it.
    installEventFilter(new TViewOptionsEvents(*this, this));
    InstallEditBoxRule();
    FontSizeChanged();
}

// This works out what the menu shows without touching the stored option: Flag is the stored bit,
// and the card layouts can override how it appears. Leaving a card layout brings the user's own
// choice back.
TMainForm::TActionState TMainForm::ListOptionState(TListOption Option, int ViewMode, bool Flag) {
    TActionState state;
    state.Visible = ViewMode != vmToday && ViewMode != vmNotes;
    state.Checked = Flag;
    const bool mailCards = ViewMode == vmMail && Settings::Mail::CardView;
    switch (Option) {
    case loGridLines:
        // Mail cards show grid lines as on and locked, whatever the stored bit says.
        state.Checked = Flag || mailCards;
        state.Enabled = !mailCards;
        break;
    case loVGridLines: {
        // A VerticalSplit2 of 3 is treated as the card layout of the contacts, which has no
        // columns to draw lines between.
        const bool contactsCards = ViewMode == vmContacts && Settings::Contacts::VerticalSplit2 == 3;
        // Cards show vertical lines as off and locked. The passwords' vertical entry mode only
        // locks the item and leaves its check mark as stored.
        state.Checked = Flag && !mailCards && !contactsCards;
        state.Enabled = !mailCards && !contactsCards && !(ViewMode == vmPasswords && Settings::Passwords::VertEntryMode);
        break;
    }
    case loAlternateLines:
        break;
    }
    return state;
}

void TMainForm::ListOptionUpdate(TListOption Option, QAction* Action) {
    // The test for a negative view mode must come first, because shifting by a negative count is
    // undefined. View mode 3 tests bit 3, the value 8.
    const bool flag = FViewMode >= 0 && (ViewOptionsSetting(Option).Get() & (1u << FViewMode));
    const TActionState state = ListOptionState(Option, FViewMode, flag);
    Action->setVisible(state.Visible);
    Action->setEnabled(state.Enabled);
    // QAction ignores setChecked while it is not checkable, so this has to come first here and in
    // the other update methods.
    Action->setCheckable(true);
    Action->setChecked(state.Checked);
}

void TMainForm::ListOptionExecute(TListOption Option) {
    if (FViewMode < 0 || FViewMode >= ViewCount) return;
    TIndexSetSetting& setting = ViewOptionsSetting(Option);
    // The exclusive or flips the bit of the current view and leaves the others alone: with bits 0
    // and 2 set (5), view mode 2 gives 1, and a second call gives 5 again.
    setting = setting.Get() ^ (1u << FViewMode);
    if (FActiveForm) {
        // What is still being edited is saved before the reload, which would otherwise bring back
        // the stored state over it.
        FActiveForm->SaveData();
        FActiveForm->UpdateData();
    }
}

void TMainForm::ShowPrivateExecute() {
    if (FViewMode < 0 || FViewMode >= ViewCount) return;
    // A reference, so that the change below reaches the flag of the current module itself.
    std::atomic<bool>& hidden = HidePrivateInModule[size_t(FViewMode)];
    // Showing asks for the password; hiding never does.
    if (hidden && !DBCheckPassword(false)) return;
    // This is reached only after the password check let a showing pass; a refusal leaves the flag
    // and the views as they were.
    hidden = !hidden;
    if (FActiveForm) {
        FActiveForm->SaveData();
        FActiveForm->UpdateData();
    }
    // The side list can hold private items as well, so it is reloaded too while it is on screen.
    if (FSubForm && FSubForm->isVisible()) FSubForm->UpdateData();
}

void TMainForm::ShowPrivateUpdate(QAction* Action) {
    // The module comes from the action's GroupIndex property; an action without one counts as
    // group 0.
    Action->setVisible(IsActionModuleEnabled(Action->property("GroupIndex").toInt()));
    Action->setCheckable(true);
    // The menu item means "shown" and the flag means "hidden", hence the negation. The range test
    // guards the array index.
    Action->setChecked(FViewMode >= 0 && FViewMode < ViewCount && !HidePrivateInModule[size_t(FViewMode)]);
}

void TMainForm::ViewToolBarExecute() {
    // The setting is switched first and the toolbar follows it, so the two cannot drift apart.
    Settings::Layout::ToolBar = !Settings::Layout::ToolBar;
    TBXToolbar2->setVisible(Settings::Layout::ToolBar);
}

void TMainForm::ViewToolBarUpdate(QAction* Action) {
    Action->setCheckable(true);
    Action->setChecked(Settings::Layout::ToolBar);
}

// ---- Row metrics ----------------------------------------------------------------

TMainForm::TRowMetrics TMainForm::RowMetrics(int TextHeight, int FontSize, double DotsPerInch) {
    // The heights build on each other before anything is enlarged. A text height of 16 at 9 points
    // and 96 dpi gives list 21, tree 19 and grid 22; at 10 points the same text height gives 23,
    // 22 and 24.
    TRowMetrics metrics;
    metrics.TextHeight = TextHeight;
    metrics.ListRow = TextHeight + 5;
    metrics.TreeRow = metrics.ListRow - 2;
    metrics.GridRow = metrics.ListRow + 1;
    // Larger text gets more air, and 9 points count as large only above 96 dpi. The tree row gains
    // 3 against 2 for the others, which brings it within 1 of the list row.
    if (FontSize > 9 || (FontSize == 9 && DotsPerInch > 96)) {
        metrics.ListRow += 2;
        metrics.TreeRow += 3;
        metrics.GridRow += 2;
    }
    return metrics;
}

// Sizes from 6 to 32 are kept. Anything else, such as 0 or 40, becomes 10 at 96 dpi or less and 9
// above that.
int TMainForm::ValidFontSize(int FontSize, double DotsPerInch) {
    if (FontSize >= 6 && FontSize <= 32) return FontSize;
    return DotsPerInch > 96 ? 9 : 10;
}

void TMainForm::FontSizeChanged() {
    const QScreen* screen = this->screen();
    // Without a screen the standard density of 96 dpi is assumed.
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    const int size = ValidFontSize(Settings::Layout::FontSize, dpi);
    // Only a copy of the window's font is resized, for measuring; the font of the window itself
    // stays as it is.
    QFont font = this->font();
    font.setPointSize(size);
    // The text height of "0" on the window's device: the font's line height.
    FRowMetrics = RowMetrics(QFontMetrics(font, this).height(), size, dpi);
    ProgramRowMetrics() = FRowMetrics;
}

// ---- Theme switch -------------------------------------------------------------

void TMainForm::ThemeChanged() {
    // Pending paints run in the old style first.
    QCoreApplication::processEvents();
    // Made again in the new style when next shown.
    if (FForms[vmMail] && FViewMode != vmMail) {
        // The mail form is dropped only while another view is shown. Its pointer is cleared at
        // once because the loop over FForms further down would otherwise call a deleted form. If
        // mail is the current view, the form stays and is recoloured there.
        delete FForms[vmMail];
        FForms[vmMail] = nullptr;
    }
    // Chips drawn in the old colours are drawn again.
    ClearTagsCache();
    // No control keeps a focus frame of the old style.
    if (QWidget* focus = focusWidget()) focus->clearFocus();
    // The image lists of the new theme; the check boxes everywhere are the window's.
    ApplyThemeImageLists(this);
    SetMainImageList(TMainImageList::CheckBoxIL, CheckBoxIL);
    // The style itself.
    const bool dark = IsDarkTheme();
    if (dark) ApplyDarkStyle();
    else ApplyLightStyle();
    // The remembered frame colour: the system's in the dark style, the
    // style's own otherwise.
    SetFrameColor(dark ? clWindowFrame : ColorToBGR(QApplication::palette().color(QPalette::Mid)));
    // The panels the shell colours itself.
    const auto paint = [](QWidget* Widget, const QColor& Colour) {
        // A panel may not exist. The background fill is switched on because a child widget does
        // not paint its palette's window colour by itself.
        if (!Widget) return;
        QPalette palette = Widget->palette();
        palette.setColor(QPalette::Window, Colour);
        Widget->setPalette(palette);
        Widget->setAutoFillBackground(true);
    };
    // The palette is copied only now, after the new style was applied; taken earlier it would hold
    // the old colours.
    const QPalette app = QApplication::palette();
    paint(TopPan, dark ? QColor(10, 10, 10) : app.color(QPalette::Button));
    paint(NavPanel, dark ? QColor(10, 10, 10) : QColor(250, 249, 248));
    paint(TBXToolbar2, dark ? app.color(QPalette::Light) : QColor(242, 241, 240));
    // This panel takes the colour that NavPanel was given just above, so it must come after it.
    if (NavPanel) paint(SubSwitchPan, NavPanel->palette().color(QPalette::Window));
    // The module windows recolour what they draw.
    for (TSyncForm* form : FForms)
        if (form) form->UpdateColors();
    // An entry whose window is gone, or is of another class, gives a null pointer in the cast and
    // is skipped.
    for (const TItemWindowEntry& entry : FItemWindows)
        if (auto* window = dynamic_cast<TAppWindowForm*>(entry.Form.data())) window->UpdateColors();
    if (IStickyNotesShell* stickies = ShellInterface<IStickyNotesShell>())
        stickies->StickyNotesThemeChanged();
    if (IReportShell* reports = ShellInterface<IReportShell>()) reports->MassMailThemeChanged();
}

// ---- Dictionary change ----------------------------------------------------------

QWidget* TMainForm::EditorOwner(QWidget* Editor) {
    // The frame or form that made the editor: the nearest language form
    // above it (frames are language forms too), else its window.
    for (QWidget* w = Editor->parentWidget(); w; w = w->parentWidget())
        if (dynamic_cast<TLanguageForm*>(w)) return w;
    // No language form lies above the editor, so its window answers for it; for an editor that is
    // itself a window this is the editor.
    return Editor->window();
}

void TMainForm::DictionaryChanged() {
    // Editors are gathered by owner, so a form with several of them gets one message for all.
    QList<QWidget*> owners;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QTextEdit* editor : top->findChildren<QTextEdit*>()) {
            QWidget* owner = EditorOwner(editor);
            // An editor can be met twice, because a dialog is a top-level window and may also be a
            // child of another one that is searched. The list check drops such repeats.
            if (owner && !owners.contains(owner)) owners << owner;
        }
    // The messages are posted, so the owners act after this method has returned. Qt takes
    // ownership of a posted event and deletes it, which is why each owner gets a new one.
    for (QWidget* owner : owners)
        QCoreApplication::postEvent(owner, new QEvent(QEvent::Type(DictionaryChangedMessage)));
}

// ---- Today "more" menu ------------------------------------------------------------

void TMainForm::TodayPreviewMenuPopup(QMenu* Menu, int From, int To, TIntSetting& Setting) {
    if (!Menu) return;
    // The day items are made at the first opening and kept. From and To matter only then; later
    // openings just move the check mark.
    if (Menu->actions().isEmpty()) {
        for (int days = From; days <= To; ++days) {
            QAction* item = Menu->addAction(QString::number(days));
            item->setCheckable(true);
            item->setData(days);
            // The click handler keeps this pointer for as long as the item exists, so the setting
            // passed in must live at least that long.
            TIntSetting* setting = &Setting;
            connect(item, &QAction::triggered, this, [this, item, setting] {
                // The checked item changes nothing.
                if (setting->Get() == item->data().toInt()) return;
                setting->Set(item->data().toInt());
                if (FActiveForm) FActiveForm->UpdateData();
            });
        }
    }
    // A click flips the check mark of its own item only, so all marks are set afresh at each
    // opening. With a setting of 7 just the item "7" is checked; a value outside the range checks
    // none.
    for (QAction* item : Menu->actions()) item->setChecked(item->data().toInt() == Setting.Get());
}

void TMainForm::TodayMoreToggle(TBoolSetting& Setting) {
    Setting = !Setting.Get();
    if (FActiveForm) FActiveForm->UpdateData();
}

namespace {
// The search goes by object name through all levels below the menu and gives null when there is no
// such submenu, which the callers allow for.
QMenu* TodayMoreSubmenu(QMenu* Menu, const char* Name) {
    return Menu->findChild<QMenu*>(QString::fromLatin1(Name));
}
QAction* TodayMoreItem(QMenu* Menu, const char* Name) {
    // The caption and the enabled state of a submenu belong to its menu action, so that is what
    // stands for it. Callers can thus treat submenus and plain items alike.
    if (QMenu* sub = TodayMoreSubmenu(Menu, Name)) return sub->menuAction();
    return Menu->findChild<QAction*>(QString::fromLatin1(Name));
}
} // namespace

// This gives the menu its captions and connects its items by name; a name the menu lacks is passed
// over. Check marks and enabled states are not set here but each time a submenu is about to open,
// so they follow settings changed elsewhere.
void TMainForm::InstallTodayMoreMenu(QMenu* TodayMorePM) {
    if (!TodayMorePM) return;
    // The captions the language file gives.
    const std::pair<const char*, int> captions[] = {{"EventsInAdvanceMMI", 2140}, {"EventsPriorMMI", 2141},
                                                    {"ToDosInAdvanceMMI", 2142}, {"ToDosWithoutMMI", 1423},
                                                    {"AnnivShowMMI", 2115}};
    for (const auto& [name, text] : captions)
        if (QAction* item = TodayMoreItem(TodayMorePM, name)) {
            SetTag(item, -text);
            item->setText(GetLangStr(text));
        }
    // The menu is the sender of the connection that captures it, so the pointer is not used after
    // the menu is gone.
    const auto onShow = [this](QMenu* Menu, std::function<void(QMenu*)> Popup) {
        if (Menu) connect(Menu, &QMenu::aboutToShow, this, [Menu, Popup] { Popup(Menu); });
    };
    const auto onClick = [this, TodayMorePM](const char* Name, std::function<void()> Click) {
        if (QAction* item = TodayMoreItem(TodayMorePM, Name)) {
            item->setCheckable(true);
            // The triggered signal comes from the user's choice and not from setChecked, so the
            // popup handlers can set check marks without running the click.
            connect(item, &QAction::triggered, this, [Click] { Click(); });
        }
    };
    onShow(TodayMoreSubmenu(TodayMorePM, "CalendarMSMI"), [this](QMenu* Menu) { CalendarMSMIPopup(Menu); });
    onShow(TodayMoreSubmenu(TodayMorePM, "EventsInAdvanceMMI"),
           [this](QMenu* Menu) { TodayPreviewMenuPopup(Menu, 1, 14, Settings::Today::TasksPreview); });
    // The range for past events starts at 0, where the other two start at 1.
    onShow(TodayMoreSubmenu(TodayMorePM, "EventsPriorMMI"),
           [this](QMenu* Menu) { TodayPreviewMenuPopup(Menu, 0, 14, Settings::Today::TasksPreviewPrior); });
    onShow(TodayMoreSubmenu(TodayMorePM, "ToDosInAdvanceMMI"),
           [this](QMenu* Menu) { TodayPreviewMenuPopup(Menu, 1, 14, Settings::Today::ToDosPreview); });
    onShow(TodayMoreSubmenu(TodayMorePM, "ToDosMSMI"), [this](QMenu* Menu) { ToDosMSMIPopup(Menu); });
    onShow(TodayMoreSubmenu(TodayMorePM, "MailMSMI"), [](QMenu* Menu) {
        if (QAction* item = TodayMoreItem(Menu, "MailShowMMI")) item->setChecked(Settings::Today::Mail);
    });
    onShow(TodayMoreSubmenu(TodayMorePM, "AnnivMSMI"), [](QMenu* Menu) {
        if (QAction* item = TodayMoreItem(Menu, "AnnivShowMMI")) item->setChecked(Settings::Today::Anniversaries);
    });
    onClick("CalendarShowMMI", [this] { CalendarShowMMIClick(); });
    onClick("ToDosShowMMI", [this] { ToDosShowMMIClick(); });
    onClick("ToDosWithoutMMI", [this] { TodayMoreToggle(Settings::Today::DueDate); });
    onClick("MailShowMMI", [this] { TodayMoreToggle(Settings::Today::Mail); });
    onClick("AnnivShowMMI", [this] { TodayMoreToggle(Settings::Today::Anniversaries); });
}

void TMainForm::CalendarMSMIPopup(QMenu* CalendarMSMI) {
    if (!CalendarMSMI) return;
    const bool events = Settings::Today::Task;
    if (QAction* show = TodayMoreItem(CalendarMSMI, "CalendarShowMMI")) show->setChecked(events);
    // These two are submenus, so disabling them keeps their day lists from opening while the
    // events are hidden.
    for (const char* name : {"EventsInAdvanceMMI", "EventsPriorMMI"})
        if (QAction* range = TodayMoreItem(CalendarMSMI, name)) range->setEnabled(events);
}

void TMainForm::CalendarShowMMIClick() {
    // Hiding the events saves what the view still edits.
    if (Settings::Today::Task && FActiveForm) FActiveForm->SaveData();
    Settings::Today::Task = !Settings::Today::Task.Get();
    if (FActiveForm) FActiveForm->UpdateData();
}

void TMainForm::ToDosMSMIPopup(QMenu* ToDosMSMI) {
    if (!ToDosMSMI) return;
    const bool todos = Settings::Today::ToDo;
    if (QAction* show = TodayMoreItem(ToDosMSMI, "ToDosShowMMI")) show->setChecked(todos);
    if (QAction* range = TodayMoreItem(ToDosMSMI, "ToDosInAdvanceMMI")) range->setEnabled(todos);
    // This item needs both states: it is checked by its own setting and can be changed only while
    // the to-dos are shown.
    if (QAction* without = TodayMoreItem(ToDosMSMI, "ToDosWithoutMMI")) {
        without->setEnabled(todos);
        without->setChecked(Settings::Today::DueDate);
    }
}

void TMainForm::ToDosShowMMIClick() {
    // The setting is switched before the pane is told and the view reloads, so both find the new
    // value.
    Settings::Today::ToDo = !Settings::Today::ToDo.Get();
    // The pane reloads its to-dos when it is next shown.
    if (ITodayShell* today = ShellInterface<ITodayShell>()) today->TodayToDosChanged();
    if (FActiveForm) FActiveForm->UpdateData();
}

// ---- Side-bar splitters ----------------------------------------------------------

int TMainForm::Splitter1CanResize(int NewSize, int SideBarHeight, int Splitter1Height, int Sub2Height,
                                  int Splitter3Height) {
    // Room is kept for both splitters, the lower pane and a minimum for what remains. At a scale
    // of 1, a side bar of 800 with splitters of 5 and a pane of 200 leaves 490, so 600 becomes 490
    // and 50 becomes 100.
    const int most = SideBarHeight - Splitter1Height - Sub2Height - Splitter3Height - ScaleByDPI(100);
    // The minimum is applied last and wins when the side bar is too low: with only 40 left the
    // result is still 100 at a scale of 1.
    return std::max(ScaleByDPI(100), std::min(NewSize, most));
}

int TMainForm::Splitter3CanResize(int NewSize, int SideBarHeight, int Sub2Top, int Splitter3Height) {
    // Here the space above is given by the top of the pane: at a scale of 1, a height of 800, a
    // top of 300 and a splitter of 5 leave 395 at most.
    const int most = SideBarHeight - Sub2Top - Splitter3Height - ScaleByDPI(100);
    return std::max(ScaleByDPI(100), std::min(NewSize, most));
}

int TMainForm::Splitter2CanResize(int NewSize, int ModuleAreaWidth, int SplitterWidth, int FormPan2MinWidth) {
    // The main view keeps its minimum width unless the side list would then fall below its own: an
    // area of 1000, a splitter of 5 and a minimum of 400 leave 595.
    const int most = ModuleAreaWidth - SplitterWidth - FormPan2MinWidth;
    return std::max(ScaleByDPI(123), std::min(NewSize, most));
}

void TMainForm::Splitter2Moved() {
    // A hidden pane has no width the user chose, so nothing is stored for it.
    if (!SubFormPan || SubFormPan->isHidden() || FViewMode < 0 || FViewMode >= ViewCount) return;
    // This is a copy with one width per view mode. A list that is too short is filled up with
    // zeros before the current entry is written, and the whole list then goes back to the setting.
    QList<int> widths = Settings::Layout::ShowSubWidth;
    while (widths.size() < ViewCount) widths << 0;
    widths[FViewMode] = SubFormPan->width();
    Settings::Layout::ShowSubWidth = widths;
}

// ---- Small commands -----------------------------------------------------------------

void TMainForm::FocusSearchBoxExecute() {
    if (!FActiveForm) return;
    QWidget* find = FActiveForm->findChild<QWidget*>(QStringLiteral("FindCB"));
    // The box must be usable and not hidden within the form; otherwise the focus would go to a
    // field the user cannot see.
    if (!find || !find->isEnabled() || !find->isVisibleTo(FActiveForm)) return;
    find->setFocus();
    // The old text is selected so that typing replaces it. A combo box without an editable field
    // has no line edit and only gets the focus.
    if (auto* edit = qobject_cast<QLineEdit*>(find)) edit->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(find); combo && combo->lineEdit()) combo->lineEdit()->selectAll();
}

void TMainForm::ViewRemWindowExecute() {
    if (IReminderShell* reminders = ShellInterfaceOrLog<IReminderShell>("IReminderShell"))
        reminders->ShowReminderWindow();
}

// One of these three modules is enough for the reminder window to be offered.
bool TMainForm::ViewRemWindowAvailable() {
    return ModuleEnabled[miCalendar] || ModuleEnabled[miToDo] || ModuleEnabled[miContacts];
}

void TMainForm::ViewRemWindowUpdate(QAction* Action) {
    const bool available = ViewRemWindowAvailable();
    Action->setVisible(available);
    // The reminder panel of the status bar follows the same condition, but is greyed where the
    // menu item disappears.
    if (QLabel* reminders = StatusPanel(2)) reminders->setEnabled(available);
}

// ---- Custom-view bar, toolbar customisation, header hints, edit boxes ------------

void TMainForm::ViewCustomViewBarUpdate(QAction* Action) {
    const bool always = FViewMode == vmCalendar || FViewMode == vmTasks || FViewMode == vmContacts || FViewMode == vmMail;
    // Outside the four views above, the item appears only when the form reports a customised view.
    Action->setVisible(FActiveForm && (always || FActiveForm->ViewIsCustomized()));
    Action->setCheckable(true);
    Action->setChecked(FActiveForm && FActiveForm->CustomBarVisible());
}

void TMainForm::ViewCustomViewBarExecute() {
    if (!FActiveForm || FViewMode < 0 || FViewMode >= ViewCount) return;
    const quint32 bit = 1u << FViewMode;
    // The bar's actual state decides the direction, not the stored bits, which may differ from it.
    if (FActiveForm->CustomBarVisible()) {
        FActiveForm->SetCustomBarVisible(false);
        Settings::Options::HideCustomViewBar = Settings::Options::HideCustomViewBar.Get() | bit;
        // Hiding by hand also withdraws the forced state of this view. Showing clears the hidden
        // bit alone and leaves the forced one as it is.
        Settings::Options::CustomViewBarForced = Settings::Options::CustomViewBarForced.Get() & ~bit;
    } else {
        FActiveForm->SetCustomBarVisible(true);
        Settings::Options::HideCustomViewBar = Settings::Options::HideCustomViewBar.Get() & ~bit;
    }
}

void TMainForm::CustToolbarUpdate(QAction* Action) {
    Action->setVisible(FViewMode != vmToday);
    // isHidden tells whether the toolbar itself was switched off, so the item is not disabled just
    // because the window is not on screen.
    Action->setEnabled(TBXToolbar2 && !TBXToolbar2->isHidden());
}

void TMainForm::CustToolbarExecute() {
    if (FActiveForm) FActiveForm->CustomzToolbar();
}

void TMainForm::VTHeaderMouseMove(QHeaderView* Header, const QPoint& Pos) {
    if (!Header) return;
    // A horizontal header looks only at the x position to find a section, so the height is checked
    // separately. Without that, a mouse below the header would still bring up a hint. -1 means no
    // section.
    const int section = Pos.y() >= 0 && Pos.y() < Header->height() ? Header->logicalIndexAt(Pos) : -1;
    const QString hint = section >= 0 && Header->model()
                             ? Header->model()->headerData(section, Header->orientation(), Qt::ToolTipRole).toString()
                             : QString();
    if (hint.isEmpty()) {
        HideItemHint();
        return;
    }
    // The hint stands a little to the right of the mouse but at a fixed distance from the header's
    // top, so it does not move up and down with the mouse.
    ShowItemHint(Header->mapToGlobal(QPoint(Pos.x() + ScaleByDPI(8), ScaleByDPI(16))), hint);
}

void TMainForm::InstallEditBoxRule() {
    // Single-line edit boxes never get the desktop's completion, wherever
    // they take the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) {
        // Now is null when the focus leaves the program; both casts then give null and nothing
        // happens.
        if (qobject_cast<QLineEdit*>(Now) || qobject_cast<QComboBox*>(Now)) DisableShellAutoComplete(Now);
        // The keyboard given to a field of this window that is out of sight
        // goes to the shown module once the events of the moment are done.
        if (Now && !Now->isVisible() && Now->window() == this)
            QTimer::singleShot(0, this, [this] {
                // The focus is read again because it may have moved on, or the field may have
                // become visible, before the timer fired. The timer is bound to the window and
                // does not fire once that is destroyed.
                if (QWidget* own = focusWidget(); own && own != this && !own->isVisible()) FocusModuleList();
            });
    });
}
