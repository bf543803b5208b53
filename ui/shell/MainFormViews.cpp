// Module hosting: the eight module windows, created on first use, their
// menus merged into the main menu, the switch between them with its
// password gate and redraw suppression, and the small services other parts
// use to talk to the shown module.
#include "ui/shell/NotesShell.h"
#include "ui/shell/MainForm.h"
#include "ui/shell/MainFormSideBar_p.h"

#include "core/db/schema/Database.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/ProgramIcon.h"
#include "ui/shell/PlaceholderModuleForm.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/CalendarShell.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/SwitchRedraw.h"

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QAction>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QVariant>
#include <array>

namespace {

std::array<TModuleFormFactory, ViewCount>& ViewsFactories() {
    static std::array<TModuleFormFactory, ViewCount> factories;
    return factories;
}

// The merge encoding of a main-menu or module-menu item: the action's
// "GroupIndex" property, else its menu's.
int ViewsGroupIndex(const QAction* Action) {
    QVariant value = Action->property("GroupIndex");
    if (!value.isValid() && Action->menu()) value = Action->menu()->property("GroupIndex");
    return value.toInt();
}
int ViewsGroup(const QAction* Action) {
    return ViewsGroupIndex(Action) & 0xFF;
}
// A module item moved into a main-menu item keeps the module it came from,
// apart from its own group index (which the module toolbar reads too).
const char* const ViewsMergedModuleProperty = "VexaMergedModule";

int ViewsModuleByte(const QAction* Action) {
    const int own = (ViewsGroupIndex(Action) >> 8) & 0xFF;
    return own ? own : Action->property(ViewsMergedModuleProperty).toInt();
}

const char* const ViewsHiddenBySwitchProperty = "VexaHiddenBySwitch";

// A top item whose menu holds nothing but separators and other modules'
// entries has nothing to offer while module Module (high byte) is shown.
bool ViewsMenuIsEmpty(const QAction* Item, int Module) {
    const QMenu* menu = Item->menu();
    if (!menu) return false;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        const int owner = ViewsModuleByte(a);
        if (owner == 0 || owner == Module) return false;
    }
    return true;
}

// The main list of each module, by object name (calendar: the module's
// focus proxy).
constexpr std::array<const char*, ViewCount> ViewsFocusLists{"",       "",        "ToDosVT",    "NotesVT",
                                                              "ContactsVT", "MessagesVT", "PassEntriesVT", "ItemsVT"};

bool ViewsHostsDropTarget(int ViewIndex) {
    return ViewIndex == vmCalendar || ViewIndex == vmTasks || ViewIndex == vmMail;
}

// The module window's own control of that name, never one of a pane window
// nested in it: the Today module's events pane has a caption strip "TopPan"
// of its own, which stays on the pane.
QWidget* ViewsOwnControl(TSyncForm* Form, const QString& Name) {
    for (QWidget* control : Form->findChildren<QWidget*>(Name)) {
        QWidget* owner = control->parentWidget();
        while (owner && owner != Form && !dynamic_cast<TSyncForm*>(owner)) owner = owner->parentWidget();
        if (owner == Form) return control;
    }
    return nullptr;
}

// Where a module's controls docked in the main toolbar came from.
const char* const ViewsOwnerProperty = "VexaModuleOwner";

QObject* ViewsOwnerOf(const QAction* Action) {
    return Action->property(ViewsOwnerProperty).value<QObject*>();
}

// The usage word of a list layout: 0 wide, 1 vertical, 2 people.
QString ViewsLayoutWord(int Layout) {
    switch (Layout) {
    case 1: return QStringLiteral("Vertical");
    case 2: return QStringLiteral("People");
    default: return QStringLiteral("Wide");
    }
}

} // namespace

void RegisterModuleForm(int ViewIndex, TModuleFormFactory Factory) {
    if (ViewIndex < 0 || ViewIndex >= ViewCount) return;
    ViewsFactories()[size_t(ViewIndex)] = std::move(Factory);
}

QWidget* TMainForm::ViewsControl(const char* Name) {
    return findChild<QWidget*>(QString::fromLatin1(Name));
}

TSyncForm* TMainForm::GetViewForm(int ViewIndex) {
    if (ViewIndex < 0 || ViewIndex >= ViewCount) return nullptr;
    TSyncForm*& slot = FForms[size_t(ViewIndex)];
    if (slot) return slot;

    // The module area; a window built without it still hosts modules.
    QWidget* host = ViewsControl("FormPan2");
    if (!host) host = ViewsControl("FormPan");
    if (!host) {
        host = new QWidget(this);
        host->setObjectName(QStringLiteral("FormPan"));
        setCentralWidget(host);
    }
    if (!host->layout()) {
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    const TModuleFormFactory& factory = ViewsFactories()[size_t(ViewIndex)];
    TSyncForm* form = factory ? factory(host) : nullptr;
    if (!form) form = new TPlaceholderModuleForm(ViewIndex, host);
    if (form->parentWidget() != host) form->setParent(host);
    form->hide();
    host->layout()->addWidget(form);
    slot = form;

    // The module's own toolbar goes into the main toolbar, shown only while
    // its module is.
    QWidget* bar = ViewsOwnControl(form, QStringLiteral("TopPan"));
    if (bar) {
        const QFontMetrics menuFont(QApplication::font("QMenu"));
        bar->setFixedHeight(15 + menuFont.height());
    } else {
        bar = ViewsOwnControl(form, QStringLiteral("TopTB"));
    }
    if (bar) {
        auto* toolbar = findChild<QToolBar*>(QStringLiteral("TBXToolbar2"));
        if (!toolbar) {
            toolbar = new QToolBar(this);
            toolbar->setObjectName(QStringLiteral("TBXToolbar2"));
            addToolBar(toolbar);
        }
        bar->hide();
        QAction* hosted = toolbar->addWidget(bar);
        hosted->setProperty(ViewsOwnerProperty, QVariant::fromValue<QObject*>(form));
        hosted->setVisible(false);
        // The control is the module's: it goes with its window.
        QPointer<QWidget> docked = bar;
        QObject::connect(form, &QObject::destroyed, toolbar, [docked] { delete docked.data(); });
    }
    MergeModuleMenus(form);
    return form;
}

void TMainForm::MergeModuleMenus(TSyncForm* Form) {
    if (!Form) return;
    QMenuBar* main = findChild<QMenuBar*>(QStringLiteral("TBXToolbar1"));
    if (!main) main = menuBar();
    main->setUpdatesEnabled(false);
    for (QMenuBar* bar : Form->findChildren<QMenuBar*>()) {
        const QList<QAction*> items = bar->actions();
        for (qsizetype i = items.size() - 1; i >= 0; --i) {
            QAction* item = items.at(i);
            QMenu* sub = item->menu();
            const QList<QAction*> subItems = sub ? sub->actions() : QList<QAction*>();
            const bool firstSep = !subItems.isEmpty() && subItems.first()->isSeparator();
            const bool lastSep = !subItems.isEmpty() && subItems.last()->isSeparator();
            QMenu* target = nullptr;
            if (firstSep || lastSep) {
                const QList<QAction*> tops = main->actions();
                // Only into a menu of the window's own: another module's
                // menu of that group hides, and disables, what it took in
                // whenever its module is not shown, commands that the
                // module's toolbar shares included.
                for (qsizetype j = tops.size() - 1; j >= 0 && !target; --j)
                    if (tops.at(j)->menu() && ViewsModuleByte(tops.at(j)) == 0 &&
                        ViewsGroup(tops.at(j)) == ViewsGroup(item))
                        target = tops.at(j)->menu();
            }
            if (target) {
                // A separator at the start joins the bottom of the main item,
                // one at the end its top; the emptied module item stays.
                QAction* before = firstSep || target->actions().isEmpty() ? nullptr : target->actions().first();
                const int module = ViewsModuleByte(item);
                for (QAction* a : subItems) {
                    sub->removeAction(a);
                    // Shown with its module only, like the module item it left.
                    if (module && !((ViewsGroupIndex(a) >> 8) & 0xFF)) a->setProperty(ViewsMergedModuleProperty, module);
                    if (before) target->insertAction(before, a);
                    else target->addAction(a);
                    // Shortcuts work with the menu bar hidden too.
                    if (!a->isSeparator()) addAction(a);
                }
                // The module brings its entries up to date when its own menu
                // opens: it still does, now that they open with the main one.
                if (module)
                    connect(target, &QMenu::aboutToShow, sub, [this, sub, module] {
                        if (FViewMode + 1 == module) emit sub->aboutToShow();
                    });
            } else {
                bar->removeAction(item);
                main->addAction(item);
                addAction(item);
                if (sub)
                    for (QAction* a : subItems)
                        if (!a->isSeparator()) addAction(a);
            }
        }
    }
    // Group order, items of one group keeping theirs.
    QList<QAction*> tops = main->actions();
    bool swapped = true;
    bool changed = false;
    while (swapped) {
        swapped = false;
        for (qsizetype j = 0; j + 1 < tops.size(); ++j) {
            if (ViewsGroup(tops.at(j)) > ViewsGroup(tops.at(j + 1))) {
                tops.swapItemsAt(j, j + 1);
                swapped = changed = true;
            }
        }
    }
    if (changed) {
        for (QAction* a : tops) main->removeAction(a);
        main->addActions(tops);
    }
    main->setUpdatesEnabled(true);
}

void TMainForm::UpdateModuleMenus() {
    QMenuBar* main = findChild<QMenuBar*>(QStringLiteral("TBXToolbar1"));
    if (!main) main = menuBar();
    main->setUpdatesEnabled(false);
    const QList<QAction*> tops = main->actions();
    QSet<int> taken;
    for (QAction* item : tops) {
        const int module = ViewsModuleByte(item);
        if (module == 0) continue;
        const bool shown = module == FViewMode + 1;
        item->setVisible(shown);
        item->setEnabled(shown);
        if (shown) taken.insert(ViewsGroup(item));
        // Its entries' keys live on this window too: a hidden module's
        // commands must not answer them.
        if (QMenu* menu = item->menu())
            for (QAction* sub : menu->actions()) {
                if (sub->isSeparator()) continue;
                if (shown && sub->property(ViewsHiddenBySwitchProperty).toBool()) {
                    sub->setProperty(ViewsHiddenBySwitchProperty, false);
                    sub->setEnabled(true);
                } else if (!shown && sub->isEnabled()) {
                    sub->setProperty(ViewsHiddenBySwitchProperty, true);
                    sub->setEnabled(false);
                }
            }
    }
    for (QAction* item : tops) {
        if (ViewsModuleByte(item) == 0) {
            const bool shown = !taken.contains(ViewsGroup(item)) && !ViewsMenuIsEmpty(item, FViewMode + 1);
            item->setVisible(shown);
            item->setEnabled(shown);
        }
        if (!item->isVisible() || !item->menu()) continue;
        for (QAction* sub : item->menu()->actions()) {
            const int module = ViewsModuleByte(sub);
            if (module == 0) continue;
            const bool ours = module == FViewMode + 1;
            // An item its own module keeps hidden stays so when the module
            // comes back: only what the switch hid is shown again.
            if (ours) {
                if (!sub->property(ViewsHiddenBySwitchProperty).toBool()) continue;
                sub->setProperty(ViewsHiddenBySwitchProperty, false);
            } else if (sub->isVisible()) {
                sub->setProperty(ViewsHiddenBySwitchProperty, true);
            }
            sub->setVisible(ours);
            sub->setEnabled(ours);
        }
    }
    main->setUpdatesEnabled(true);
}

void TMainForm::SetViewMode(int ViewIndex) {
    ChangeViewMode(ViewIndex, true);
}

void TMainForm::ChangeViewMode(int ViewIndex, bool AskPassword) {
    // Only the eight views exist: anything else (also a negative index) does nothing.
    if (ViewIndex < 0 || ViewIndex >= ViewCount || ViewIndex == FViewMode || FSetViewMode) return;
    FSetViewMode = true;
    QWidget* formPan = ViewsControl("FormPan");
    QToolBar* toolbar = findChild<QToolBar*>(QStringLiteral("TBXToolbar2"));
    bool redrawOff = false;
    struct TSwitchEnd {
        TMainForm* Form;
        QWidget* Pan;
        QToolBar* Bar;
        bool& RedrawOff;
        ~TSwitchEnd() {
            Form->FSetViewMode = false;
            if (RedrawOff && Pan) Pan->setUpdatesEnabled(true);
            if (Bar) Bar->setUpdatesEnabled(true);
        }
    } switchEnd{this, formPan, toolbar, redrawOff};

    ShellLog(QStringLiteral("SetViewMode ") + QString::number(ViewIndex));
    const int previous = FViewMode;
    TSyncForm* previousForm = FActiveForm;
    if (previousForm && ViewsHostsDropTarget(previous)) previousForm->setAcceptDrops(false);

    const quint32 bit = quint32(1) << ViewIndex;
    if (LockedModules.load() & bit) {
        if (AskPassword && !DBCheckPassword(false)) return;
        LockedModules = 0;
    }

    // Leaving a module takes the keyboard out of it: a field being edited
    // there (a rename) ends as when the user clicks elsewhere, and no hidden
    // field keeps the keys.
    if (previousForm && ViewIndex != previous)
        for (QWidget* w : {QApplication::focusWidget(), focusWidget()})
            if (w && previousForm->isAncestorOf(w)) {
                setFocus(Qt::OtherFocusReason);
                break;
            }
    if (FActiveForm) FActiveForm->SaveData();
    SaveSideBarData();

    if (previous >= 0) {
        if (QWidget* nav = ViewsControl(QStringLiteral("NavGroup%1").arg(previous).toLatin1().constData()))
            nav->update();
        StampModuleVisit(previous);
    }

    if (FDB && !FDB->Password().isEmpty() && Settings::Lock::Private.Get() && Settings::Lock::Interval.Get() == 0) {
        for (auto& hide : HidePrivateInModule) hide = true;
        Settings::Options::ExportPrivate.Set(false);
    }

    FViewMode = ViewIndex;
    SetCurrentModule(ViewIndex);

    if (auto* more = qobject_cast<QAbstractButton*>(ViewsControl("TodayMoreBtn"))) {
        more->setVisible(ViewIndex == vmToday);
        if (ViewIndex == vmToday) {
            more->setFixedWidth(more->fontMetrics().horizontalAdvance(more->text()) + 6);
            if (formPan && more->parentWidget() == formPan)
                more->move(formPan->width() - more->width() - 7, more->y());
        }
    }
    if (ViewIndex == vmToday) RebuildSideBar();

    if (auto* nav = qobject_cast<QAbstractButton*>(
            ViewsControl(QStringLiteral("NavGroup%1").arg(ViewIndex).toLatin1().constData()))) {
        nav->setCheckable(true);
        nav->setAutoExclusive(true);
        nav->setChecked(true);
    }
    if (formPan) {
        formPan->setUpdatesEnabled(false);
        redrawOff = true;
    }

    TSyncForm* target = GetViewForm(ViewIndex);
    // The toolbars inside the module window show pictures too.
    GiveToolbarIcons(target);
    target->show();
    if (previousForm && previousForm != target) {
        previousForm->hide();
        // The status text the module before put up goes with it; the next
        // one puts up its own.
        if (QLabel* panel = StatusPanel(1)) {
            const QVariant text = previousForm->property("StatusText");
            if (text.isValid() && panel->text() == text.toString()) panel->setText(QString());
        }
    }
    FActiveForm = target;
    if (!target->FLoading) {
        TSwitchRedraw redraw(formPan);
        target->UpdateData();
    }
    if (ViewsHostsDropTarget(ViewIndex)) target->setAcceptDrops(true);

    if (toolbar) {
        toolbar->setUpdatesEnabled(false);
        for (QAction* hosted : toolbar->actions()) {
            QObject* owner = ViewsOwnerOf(hosted);
            if (!owner) continue;
            hosted->setVisible(owner == target);
            if (QWidget* control = toolbar->widgetForAction(hosted)) {
                control->setVisible(owner == target);
                // Before the layout, which may leave the buttons their pictures alone.
                if (owner == target) GiveToolbarIcons(control);
            }
        }
        LayoutMainToolbar();
        // Again once the module has settled which of its items it shows.
        QTimer::singleShot(0, this, [this] { LayoutMainToolbar(); });
        toolbar->setUpdatesEnabled(true);
    }

    UpdateModuleMenus();
    if (QWidget* nav = ViewsControl("NavPanel")) nav->updateGeometry();
    // The module's list first: side-bar panes this session has not made yet
    // follow once it has painted.
    {
        TSideBarDeferNewPanes deferNewPanes;
        RebuildSideBar();
    }
    if (formPan) {
        formPan->setUpdatesEnabled(true);
        redrawOff = false;
        formPan->repaint();
    }
    FocusModuleList();
    // Panes laid out once the switch is done may hide the field that has the
    // keys (a side pane's quick-add row): looked at again then.
    QTimer::singleShot(0, this, [this] {
        if (QWidget* own = focusWidget(); own == this || (own && !own->isVisible())) FocusModuleList();
    });

    if (ViewIndex == vmMail && !FMailAddOffered && FDB) {
        IMailAccountsShell* accounts = ShellInterfaceOrLog<IMailAccountsShell>("IMailAccountsShell");
        if (accounts && accounts->DefaultMailAccount(*FDB) == 0) {
            FMailAddOffered = true;
            const auto offer = [this] {
                if (!FDB || FViewMode != vmMail) return 0;
                IMailAccountsShell* accounts = ShellInterfaceOrLog<IMailAccountsShell>("IMailAccountsShell");
                if (!accounts || accounts->DefaultMailAccount(*FDB) != 0) return 0;
                if (ShowMessageBoxOwned(this, GetLangStr(2612), GetLangStr(2611), MB_YESNO | MB_ICONQUESTION) == IDYES)
                    accounts->AddMailAccount();
                return 1;
            };
            // While the start-up questions are still to come, this one
            // waits its turn among them.
            if (!FStartQuestionsDone && (FirstIdlePending || !FStartQuestions.empty())) FStartQuestions.push_back(offer);
            else offer();
        }
    }

    ShellLog(QStringLiteral("SetViewMode OK"));
    SendViewUsageEvents(ViewIndex);
}

void TMainForm::SendViewUsageEvents(int ViewIndex) {
    const QString name = ModuleName(ViewIndex);
    QString kind;
    switch (ViewIndex) {
    case vmCalendar:
        if (ICalendarShell* calendar = ShellInterface<ICalendarShell>()) {
            switch (calendar->CalendarViewMode(FActiveForm)) {
            case 0: kind = QStringLiteral("Day"); break;
            case 1: kind = QStringLiteral("Week"); break;
            case 2: kind = QStringLiteral("Month"); break;
            case 3: kind = QStringLiteral("Year"); break;
            case 4: kind = QStringLiteral("Table"); break;
            case 10: kind = QStringLiteral("WeekAgenda"); break;
            default: break;
            }
        }
        break;
    case vmMail:
        if (IMailWindowShell* mail = ShellInterface<IMailWindowShell>()) kind = mail->MailViewKind();
        break;
    case vmTasks: {
        const int mode = FDB && FDB->Connected()
                             ? FDB->ReadFieldAsInteger(QStringLiteral("select ToDosViewMode from ParamView"))
                             : 0;
        static const std::array<const char*, 4> modes{"Plain", "Tree", "Consolidated", "Kanban"};
        kind = QString::fromLatin1(modes[size_t(mode >= 0 && mode < 4 ? mode : 0)]);
        break;
    }
    case vmNotes:
        kind = Settings::Notes::BelowLists.Get() ? QStringLiteral("Below") : QStringLiteral("Beside");
        break;
    case vmContacts:
        kind = ViewsLayoutWord(Settings::Contacts::VerticalSplit2.Get());
        break;
    case vmPasswords:
        kind = Settings::Passwords::VerticalSplit.Get() && Settings::Passwords::VertEntryMode.Get()
                   ? QStringLiteral("Entries")
                   : ViewsLayoutWord(Settings::Passwords::VerticalSplit.Get() ? 1 : 0);
        break;
    default:
        break;
    }
    SendAnaliticsEvent(name, kind);
    if (ViewIndex == vmNotes)
        if (INotesShell* notes = ShellInterface<INotesShell>(); notes && notes->NoteEditorShowsRuler(FActiveForm))
            SendAnaliticsEvent(name, QStringLiteral("Ruler"));
    if (ViewIndex == vmTasks) {
        if (Settings::ToDos::SplitVert.Get()) SendAnaliticsEvent(name, QStringLiteral("Vertical"));
        if (Settings::ToDos::CalcParentCompletion.Get() == 1)
            SendAnaliticsEvent(name, QStringLiteral("CalcCompletion"));
        if (!Settings::ToDos::Filter.Get()) SendAnaliticsEvent(QStringLiteral("ToDosFilter"), QStringLiteral("Disabled"));
    }
    bool countOff = false;
    switch (ViewIndex) {
    case vmTasks: countOff = !Settings::ToDos::ShowCount.Get(); break;
    case vmContacts: countOff = !Settings::Contacts::ShowCount.Get(); break;
    case vmNotes: countOff = !Settings::Notes::ShowCount.Get(); break;
    case vmPasswords: countOff = !Settings::Passwords::ShowCount.Get(); break;
    case vmMail: countOff = !Settings::Mail::ShowMessagesCount.Get(); break;
    default: break;
    }
    if (countOff) SendAnaliticsEvent(name, QStringLiteral("ShowCountDisabled"));
    if (ViewIndex == vmMail && !Settings::Mail::ShowProgressDialog.Get())
        SendAnaliticsEvent(name, QStringLiteral("ShowProgressDialogDisabled"));
}

void TMainForm::RestoreViews() {
    // Views still present (a restore from the tray before an open) are
    // released first, so there are always exactly eight slots.
    bool anyLeft = false;
    for (TSyncForm* form : FForms) anyLeft = anyLeft || form;
    if (anyLeft) ReleaseViews();
    FForms.fill(nullptr);
    // An open shows the module it chose; a maintenance rebuild the shown one.
    const int remembered = FOpening ? FOpenModule : FViewMode;
    FViewMode = -1;
    ChangeViewMode(remembered >= 0 && remembered < ViewCount ? remembered : 0, false);
}

void TMainForm::ReleaseViews() {
    if (FActiveForm && ViewsHostsDropTarget(FViewMode)) FActiveForm->setAcceptDrops(false);
    if (auto* timer = findChild<QTimer*>(QStringLiteral("StatusTextTimer"))) timer->stop();
    FActiveForm = nullptr;
    for (TSyncForm*& form : FForms) {
        delete form;
        form = nullptr;
    }
    FModulesTriedAhead = 0;
    FModulesReadAhead = 0;
    ReleaseSideBarPanes();
}

void TMainForm::ShowModuleUI(bool Visible) {
    if (QWidget* left = ViewsControl("LeftPan")) left->setVisible(Visible && ShowLeftPan());
    // The module area stays: it also carries the no-database notice.
    if (QWidget* formPan = ViewsControl("FormPan")) formPan->setVisible(true);
    if (Visible) QCoreApplication::processEvents();
    QMenuBar* main = findChild<QMenuBar*>(QStringLiteral("TBXToolbar1"));
    if (!main) main = menuBar();
    for (const char* name : {"FileImportMI", "FileExportMI", "FileSyncMI"})
        if (auto* menu = findChild<QMenu*>(QString::fromLatin1(name))) menu->setEnabled(Visible);
    // View (group 2) and Go (group 3) of the main menu.
    for (QAction* item : main->actions()) {
        const int index = ViewsGroupIndex(item);
        if (index == 2 || index == 3) item->setVisible(Visible);
    }
    if (QWidget* close = ViewsControl("CloseSB")) close->setVisible(Visible);
}

void TMainForm::FocusModuleList() {
    if (FViewMode < 0 || !FActiveForm) return;
    // Qt always gives a focused window a focused control: the focus counts
    // as the main window's own while it is on its frame controls (buttons,
    // bars) and not in the shown module or in a field the user types into.
    QWidget* focused = QApplication::focusWidget();
    // A field left with the focus in a module that is now hidden (a
    // rename editor) keeps no keyboard: the shown module takes it.
    if (focused && focused != this && focused->isVisible()) {
        if (FActiveForm->isAncestorOf(focused) || focused->window() != this) return;
        if (qobject_cast<QLineEdit*>(focused) || qobject_cast<QTextEdit*>(focused) ||
            qobject_cast<QPlainTextEdit*>(focused) || qobject_cast<QAbstractSpinBox*>(focused) ||
            qobject_cast<QComboBox*>(focused))
            return;
    }
    // While a menu or another window is active the focus is that window's;
    // a field left hidden in this window still hands its place to the
    // shown module, which then has the keys once this window is active.
    // The window's own focus child counts too: while a menu is open the
    // application's focus is the menu's.
    QWidget* own = focusWidget();
    const bool stale = (focused && !focused->isVisible() && focused->window() == this) ||
                       (own && own != this && !own->isVisible());
    if (QApplication::activeWindow() != this && !stale) return;
    QWidget* list = nullptr;
    const char* name = ViewsFocusLists[size_t(FViewMode)];
    if (*name) list = FActiveForm->findChild<QWidget*>(QString::fromLatin1(name));
    if (FViewMode == vmTasks && (!list || !list->isEnabled() || !list->isVisible()))
        list = FActiveForm->findChild<QWidget*>(QStringLiteral("ToDoVT"));
    if (!list) list = FActiveForm->focusProxy();
    if (!list || !list->isVisible()) {
        // A module without a list of that name (Today, the calendar's
        // views): its largest shown view, so that the module's own keys
        // (Ins, Del) reach it.
        // An item view's own editor (a rename field over a row) is no view.
        const auto inItemView = [this](QWidget* W) {
            for (QWidget* p = W->parentWidget(); p && p != FActiveForm; p = p->parentWidget())
                if (qobject_cast<QAbstractItemView*>(p)) return true;
            return false;
        };
        int area = 0;
        for (QAbstractScrollArea* view : FActiveForm->findChildren<QAbstractScrollArea*>())
            if (view->isVisible() && view->isEnabled() && (view->focusPolicy() & Qt::TabFocus) &&
                view->width() * view->height() > area && !inItemView(view)) {
                area = view->width() * view->height();
                list = view;
            }
    }
    if (list && list->isVisible() && list->isEnabled() && list->focusPolicy() != Qt::NoFocus) list->setFocus();
}

void TMainForm::SetJustCreatedItemID(qint64 ID) {
    if (FViewMode < 0 || !FActiveForm) return;
    if (ItemTypeModule(ItemTypeOfID(ID)) == FViewMode) FActiveForm->FJustCreatedID = ID;
}

qint64 TMainForm::SelectedItemOfType(int ItemType) {
    if (FViewMode < 0 || !FActiveForm) return 0;
    const QStringList ids = FActiveForm->GetSelection(false).split(u',', Qt::SkipEmptyParts);
    for (const QString& text : ids) {
        bool ok = false;
        const qint64 id = text.trimmed().toLongLong(&ok);
        if (ok && id != 0 && ItemTypeOfID(id) == ItemType) return id;
    }
    return 0;
}

void TMainForm::ShowMenuExecute() {
    Settings::Options::ShowMenuBar.Set(!Settings::Options::ShowMenuBar.Get());
    // The window's own menu panel (module windows bring panels of that name too).
    if (TopPan) TopPan->setVisible(Settings::Options::ShowMenuBar.Get());
}

void TMainForm::ShowMenuUpdate(QAction* Action) {
    if (!Action) return;
    Action->setCheckable(true);
    Action->setChecked(Settings::Options::ShowMenuBar.Get());
}

void TMainForm::SetCurrentModule(int ViewIndex) {
    CurrentModule = ViewIndex;
}

void TMainForm::StampModuleVisit(int ViewIndex) {
    if (ViewIndex >= 0 && ViewIndex < ViewCount) FLastActivityModules[size_t(ViewIndex)] = ShellTickCount();
}

bool TMainForm::ShowLeftPan() {
    TMemIniFile* ini = SettingsIni();
    return !ini || ReadIniInteger(ini->ReadString(LayoutSection(), QStringLiteral("LeftPan")), 1) != 0;
}

TMainForm::THostingSteps::THostingSteps(TMainForm* Form) {
    Form->FConfirmCloseNewDatabaseStep = [Form] { return Form->ConfirmCloseNewDatabase(); };
    Form->FShowModuleUIStep = [Form](bool Show) { Form->ShowModuleUI(Show); };
    Form->FUpdateModuleMenusStep = [Form] { Form->UpdateModuleMenus(); };
    Form->FOpenStartupTargetStep = [Form] { Form->OpenStartupTarget(); };
}

void TMainForm::SaveSideBarData() {
    if (FSubForm && FSubForm->isVisible()) FSubForm->SaveData();
}

void TMainForm::ReleaseSideBarPanes() {
    QWidget* subFormPan = ViewsControl("SubFormPan");
    for (const char* name : {"SubCloseBtn", "SubNotesCloseBtn"}) {
        if (QWidget* button = ViewsControl(name)) {
            if (subFormPan && button->parentWidget() != subFormPan) button->setParent(subFormPan);
            button->hide();
        }
    }
    ReleaseSideBarPaneWindows();
    delete FSubForm;
    FSubForm = nullptr;
}

