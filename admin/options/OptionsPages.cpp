// The pages of the options dialog and the store of OK and Apply.

#include "admin/options/OptionsDlg.h"

#include "admin/options/DictionaryPage.h"
#include "admin/options/GeneralPages.h"
#include "admin/options/KeywordDlg.h"
#include "admin/options/MailPages.h"
#include "admin/options/PortableRegistration.h"
#include "admin/options/WeatherPage.h"
#include "admin/options/ProxyMeetPages.h"
#include "admin/options/ShortcutsPage.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/RowWrites.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Trash.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Autostart.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsOther.h"
#include "core/web/AzureTranslate.h"
#include "mail/model/MailAccount.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "core/settings/Startup.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncShell.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <cmath>

namespace {

// Builds a named, labelled edit and ties it to the Apply state, but registers no fill or store;
// the caller adds those, as the ContExitCodeEd row does.
QLineEdit* PagesEdit(TOptionsPage& Page, const QString& Name, int LabelText) {
    auto* edit = new QLineEdit(&Page);
    edit->setObjectName(Name);
    Page.AddRow(edit, LabelText);
    // textEdited fires for typing only, not for setText, so filling the page from the settings
    // does not count as a user change. Passing the page as context ends the connection when the
    // page is destroyed.
    QObject::connect(edit, &QLineEdit::textEdited, &Page, [&Page] { Page.Dialog().UpdateButtons(); });
    return edit;
}

// A font edit: a copy of the default font, named by its name and size;
// the font button of the page changes it.
QLineEdit* PagesFontEdit(TOptionsPage& Page, const QString& Name, TFontKeys& Keys) {
    auto* edit = new QLineEdit(&Page);
    edit->setObjectName(Name);
    edit->setReadOnly(true);
    Page.AddRow(edit);
    // Only a fill is registered. The font set on the edit is the working copy, and OKBtnClick
    // compares it with the keys and writes it back itself, so a new font edit needs its own step
    // there. Keys is held by reference and must outlive the page.
    Page.OnFill([edit, &Keys] {
        const QFont font = Keys.Font();
        edit->setFont(font);
        edit->setText(font.family() + u' ' + QString::number(font.pointSize()));
    });
    return edit;
}

// Ties a colour combo to one setting in both directions. The combo starts empty and gets its rows
// in the fill, because FillColorList needs the current value and the row set named by Kind.
// Setting is captured by reference and must live as long as the page.
QComboBox* PagesColor(TOptionsPage& Page, const QString& Name, TColorListKind Kind, TColorSetting& Setting,
                      int FirstValue = 0) {
    QComboBox* combo = Page.AddList(Name, {});
    Page.OnFill([combo, Kind, &Setting, FirstValue] { FillColorList(combo, Kind, Setting.Get(), FirstValue); });
    Page.OnStore([combo, &Setting] { Setting = ColorListValue(combo); });
    return combo;
}

// The "|"-separated parts of a language text.
QStringList PagesParts(int Text) {
    // The lookup answers the parts separated by CR.
    return GetLangStr(Text).split(u'\r');
}

QRadioButton* PagesRadio(TOptionsPage& Page, const QString& Name, int Text) {
    auto* radio = new QRadioButton(&Page);
    radio->setObjectName(Name);
    SetTag(radio, -Text);
    Page.AddRow(radio);
    QObject::connect(radio, &QRadioButton::toggled, &Page, [&Page] { Page.Dialog().UpdateButtons(); });
    return radio;
}

// A list item that stands for a value: index of the value in Values.
void PagesValueList(TOptionsPage& Page, QComboBox* Combo, const QList<int>& Values, TIntSetting& Setting) {
    // A setting that is not in the list shows as its nearest entry, and the next store then writes
    // that entry. With PagesYearMonths, 12 gives index 3, and 47 gives index 9 and is stored as
    // 48. The last index is passed, not the size. Values is captured by copy, so the page does not
    // depend on the caller's list.
    Page.OnFill([Combo, Values, &Setting] {
        const int index = IndexOfNearestValue(Setting.Get(), Values.constData(), int(Values.size()) - 1);
        Combo->setCurrentIndex(index);
    });
    Page.OnStore([Combo, Values, &Setting] {
        // An empty selection has index -1 and leaves the setting as it was.
        if (Combo->currentIndex() >= 0) Setting = Values.value(Combo->currentIndex());
    });
}

// Every bit set but those of listed modules left unchecked and of modules
// switched off.
int PagesModuleMaskValue(const QListWidget* List, int Old) {
    // The bits above the eight modules mean nothing; they keep their value.
    int mask = Old | 0xFF;
    // Worked example: Old = 0x100 starts as 0x1FF; module 2 switched off clears bit 2 and gives
    // 0x1FB; an unchecked row for module 5 clears bit 5 and gives 0x1DB. Bit 8 comes through
    // unchanged.
    for (int m = 0; m < ModuleCount; ++m)
        if (!ModuleEnabled[m]) mask &= ~(1 << m);
    // The bit comes from the module number kept in the row's user data, not from the row index, so
    // the list may leave modules out or order them freely. An enabled module without a row keeps
    // its bit set.
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->checkState() != Qt::Checked) mask &= ~(1 << List->item(i)->data(Qt::UserRole).toInt());
    return mask;
}

// A database setting's name: the 20 characters its column holds.
QString OptionsParamName(const char* Name) {
    // TodayTasksShowCategories becomes TodayTasksShowCatego, for example. Reads and writes must
    // both go through this function to meet the same row, and two names must differ within their
    // first 20 characters or they would share one.
    return QString::fromLatin1(Name).left(20);
}

// The row index is the only link between these values and the parts of text 1585 in the to-do
// page, so both must keep the same order and count. The order is not ascending: 0 stands last.
const QList<int> PagesDeleteComplValues = {-1, 1, 7, 30, 62, 183, 365, 0};
// The year combo makes its rows from this list, so an entry can be added here without touching a
// language text.
const QList<int> PagesYearMonths = {3, 6, 9, 12, 18, 24, 30, 36, 42, 48};

} // namespace

// Creates the pages once and registers their fill and store callbacks; no setting is written here.
// The object names given to pages and controls are the keys OKBtnClick looks them up by, so
// renaming one means changing it there too. The order of the calls is the order in which pages
// enter the dialog.
void TOptionsDialog::BuildPages() {
    auto page = [this](const char* Name, int Caption) {
        auto* p = new TOptionsPage(*this, QString::fromLatin1(Name), Caption);
        FPages.push_back(p);
        AddPage(p);
        return p;
    };

    // General: formats and their previews, the update check, the start module.
    BuildGeneralPage(*this, *page("GeneralTS", 1404));

    // Portable mode: the effects are the store's.
    TOptionsPage* portable = page("PortableTS", 1440);
    // Text 0 leaves the caption to the fill below, which puts the database file extension into it.
    QCheckBox* associate = portable->AddCheck(QStringLiteral("AssociateExtCB"), 0);
    QCheckBox* desktopLink = portable->AddCheck(QStringLiteral("DesktopCB"), 1444);
    QCheckBox* startMenu = portable->AddCheck(QStringLiteral("StartMenuCB"), 1446);
    // Outside portable mode the fill returns early, so the two path members it sets are not
    // touched and the check boxes keep their initial state. OKBtnClick tests the same flag before
    // it reads either.
    portable->OnFill([this, associate, desktopLink, startMenu] {
        if (!PortableMode) return;
        associate->setText(GetLangStr(1441).replace(QLatin1String("%s"), DBFileExt));
        associate->setChecked(DatabaseTypeRegistered(QCoreApplication::applicationFilePath()));
        // The paths are kept in members because OKBtnClick later creates or removes exactly the
        // link and folder that were looked up here.
        FDesktopShortCut = DesktopLinkFile();
        FStartMenuGroup = StartMenuGroupFolder();
        desktopLink->setChecked(QFile::exists(FDesktopShortCut));
        // The file name is appended without a separator, so the group folder has to come with its
        // trailing slash.
        startMenu->setChecked(QFile::exists(FStartMenuGroup + ProgramTitle + QStringLiteral(".desktop")));
    });

    // The lambda itself is handed over instead of one page, so the builder can create several
    // pages that are registered in the same way.
    BuildBackupPages(page);

    // Shortcuts: the command list by group, its key capture and buttons.
    BuildShortCutsPage(*this, *page("ShortCutsTS", 1449));

    // Spelling: the check boxes and the dictionaries.
    BuildSpellingPage(*this, *page("SpellingTS", 1551));

    // Proxy.
    BuildProxyPage(*this, *page("ProxyTS", 1497));

    // Appearance.
    BuildAppearancePage(page("AppearanceTS", 1597));

    // Modules: the list order is the module order, the checks the switches.
    BuildModulesPage(*this, *page("ModulesTS", 1452));
    // Today: the three panes and their choices.
    BuildTodayPage(*this, *page("TodayTS", 803));
    // Calendar: working time, the default reminder and calendar.
    BuildCalendarPage(*this, *page("SheduleTS", 121));

    // Calendar views.
    TOptionsPage* views = page("TaskViewOptTS", 1453);
    // Row 0 stands for 3 days, so index and setting differ by 3: a setting of 7 selects index 4
    // and is stored as 4 + 3. Changing the first number of the loop means changing both offsets. A
    // setting outside 3 to 14 selects no row, and the store then leaves it alone.
    QComboBox* weekDays = views->AddList(QStringLiteral("TasksWeekDaysCB"), {});
    for (int d = 3; d <= 14; ++d) weekDays->addItem(QString::number(d));
    views->OnFill([weekDays] { weekDays->setCurrentIndex(Settings::Tasks::WeekViewDays - 3); });
    views->OnStore([weekDays] {
        if (weekDays->currentIndex() >= 0) Settings::Tasks::WeekViewDays = weekDays->currentIndex() + 3;
    });
    // Same scheme with an offset of 2: 6 weeks is index 4. A value outside 2 to 10 selects nothing
    // and survives the store.
    QComboBox* monthWeeks = views->AddList(QStringLiteral("TasksMonthWeeksCB"), {});
    for (int w = 2; w <= 10; ++w) monthWeeks->addItem(QString::number(w));
    views->OnFill([monthWeeks] { monthWeeks->setCurrentIndex(Settings::Tasks::MonthViewWeeks - 2); });
    views->OnStore([monthWeeks] {
        if (monthWeeks->currentIndex() >= 0) Settings::Tasks::MonthViewWeeks = monthWeeks->currentIndex() + 2;
    });
    QComboBox* yearMonths = views->AddList(QStringLiteral("TasksYearMonthsCB"), {});
    for (int m : PagesYearMonths) yearMonths->addItem(QString::number(m));
    PagesValueList(*views, yearMonths, PagesYearMonths, Settings::Tasks::YearViewMonths);
    QComboBox* agenda = views->AddList(QStringLiteral("TasksAgendaDayOrderCB"), PagesParts(1631));
    views->OnFill([agenda] { agenda->setCurrentIndex(Settings::Tasks::AgendaLeftToRight ? 0 : 1); });
    views->OnStore([agenda] { Settings::Tasks::AgendaLeftToRight = agenda->currentIndex() == 0; });
    QComboBox* showTimes = views->AddList(QStringLiteral("TasksShowTimesValuesCB"), PagesParts(1581));
    // The value 2 has no row of its own. 0 and 1 map to themselves, 2 shows as row 1, and from 3
    // on the row is one less than the value. The store reverses this, so 3 shows as row 2 and
    // returns as 3, while a setting of 2 is stored as 1. Negative values show as row 0.
    views->OnFill([showTimes] {
        const int v = Settings::Tasks::ShowTimesType;
        showTimes->setCurrentIndex(v < 2 ? std::max(v, 0) : v - 1);
    });
    views->OnStore([showTimes] {
        const int i = showTimes->currentIndex();
        if (i >= 0) Settings::Tasks::ShowTimesType = i < 2 ? i : i + 1;
    });
    OptionsCheck(*views, QStringLiteral("TasksShowMonthWeekNumbersCB"), 8922, Settings::Tasks::ShowMonthWeekNumbers);
    OptionsCheck(*views, QStringLiteral("TasksRemembTableDatesCB"), 1455, Settings::Tasks::RemembTableDates);
    OptionsCheck(*views, QStringLiteral("TasksDontStrikeCB"), 1640, Settings::Tasks::DontStrike);
    QComboBox* displCat = views->AddList(QStringLiteral("TasksDisplCatCB"), PagesParts(1529));
    // The row order is the reverse of the value: row 0 stands for 1 and row 1 for 0. The to-do
    // page uses the same texts and the same mapping for its own setting.
    views->OnFill([displCat] { displCat->setCurrentIndex(Settings::Tasks::DisplCat == 1 ? 0 : 1); });
    views->OnStore([displCat] { Settings::Tasks::DisplCat = displCat->currentIndex() == 0 ? 1 : 0; });
    PagesColor(*views, QStringLiteral("TaskBackgrCB"), TColorListKind::clA, Settings::Options::TaskBackgrColor);

    // Weather: the switch, the location and the services.
    BuildWeatherPage(*this, *page("WeatherTS", 8200));

    BuildGoogleMeetPage(*this, *page("GoogleMeetingTS", 989));

    // To-dos.
    TOptionsPage* todos = page("ToDosTS", 122);
    QComboBox* todoCat = todos->AddList(QStringLiteral("ToDosDisplCatCB"), PagesParts(1529));
    todos->OnFill([todoCat] { todoCat->setCurrentIndex(Settings::ToDos::DisplCat == 1 ? 0 : 1); });
    todos->OnStore([todoCat] { Settings::ToDos::DisplCat = todoCat->currentIndex() == 0 ? 1 : 0; });
    QComboBox* deleteCompl = todos->AddList(QStringLiteral("ToDosDeleteComplCB"), PagesParts(1585));
    todos->OnFill([deleteCompl] {
        // The setting itself takes the nearest listed value at once.
        Settings::ToDos::DeleteCompletedDaysAfter =
            NearestValue(Settings::ToDos::DeleteCompletedDaysAfter, PagesDeleteComplValues.constData(),
                         int(PagesDeleteComplValues.size()) - 1);
        // The exact search finds a row because the setting was just replaced by a listed value: 10
        // becomes 7, which is index 2.
        deleteCompl->setCurrentIndex(PagesDeleteComplValues.indexOf(Settings::ToDos::DeleteCompletedDaysAfter.Get()));
    });
    todos->OnStore([deleteCompl] {
        if (deleteCompl->currentIndex() >= 0)
            Settings::ToDos::DeleteCompletedDaysAfter = PagesDeleteComplValues.value(deleteCompl->currentIndex());
    });
    OptionsCheck(*todos, QStringLiteral("ToDosNoneTimeOnCheckCB"), 1523, Settings::ToDos::NoneTimeOnCheck);
    OptionsCheck(*todos, QStringLiteral("ToDosShowInScheduleCB"), 1524, Settings::ToDos::ShowInSchedule);
    OptionsCheck(*todos, QStringLiteral("ToDosShowSubCB"), 970, Settings::ToDos::ShowSubCount);
    OptionsCheck(*todos, QStringLiteral("ToDosNoDateOnTopCB"), 1528, Settings::ToDos::NoDateOnTop);
    // This shares its caption with TasksDontStrikeCB but works on a separate value in UIValues,
    // which is why it has its own fill and store instead of OptionsCheck.
    QCheckBox* todoStrike = todos->AddCheck(QStringLiteral("ToDosDontStrikeCB"), 1640);
    todos->OnFill([todoStrike] { todoStrike->setChecked(UIValues::ToDos::DontStrike); });
    todos->OnStore([todoStrike] { UIValues::ToDos::DontStrike = todoStrike->isChecked(); });
    OptionsCheck(*todos, QStringLiteral("ToDosDontGroupCompletedCB"), 1644, Settings::ToDos::DontGroupCompleted);
    PagesColor(*todos, QStringLiteral("ToDosOverdueColorCB"), TColorListKind::clC, Settings::ToDos::OverdueColor);
    QComboBox* todoPart = todos->AddList(QStringLiteral("ToDosPartItemsCB"), PagesParts(1572));
    // The third row stands for -1, while 0 and 1 are their own row indexes. The store below turns
    // index 2 back into -1.
    todos->OnFill([todoPart] {
        const int value = Settings::ToDos::DontAskForPartItems;
        todoPart->setCurrentIndex(value == -1 ? 2 : value);
    });
    todos->OnStore([todoPart] {
        Settings::ToDos::DontAskForPartItems = todoPart->currentIndex() == 2 ? -1 : todoPart->currentIndex();
    });
    QCheckBox* viewList = todos->AddCheck(QStringLiteral("ToDosViewOptionsListCB"), 1641);
    // Everything but 1 counts as checked. The store therefore changes the setting only when the
    // check contradicts it: a value of 2 that is still checked stays 2 instead of being flattened
    // to 0, and only a 1 becomes 0 on checking.
    todos->OnFill([viewList] { viewList->setChecked(Settings::ToDos::ViewOptionsList != 1); });
    todos->OnStore([viewList] {
        if (!viewList->isChecked())
            Settings::ToDos::ViewOptionsList = 1;
        else if (Settings::ToDos::ViewOptionsList == 1)
            Settings::ToDos::ViewOptionsList = 0;
    });
    QCheckBox* calcParent = todos->AddCheck(QStringLiteral("ToDosCalcParentCompletionCB"), 1642);
    // Here only 1 counts as checked, and clearing the box turns only a 1 into 0. Other values show
    // as unchecked and pass through the store unchanged.
    todos->OnFill([calcParent] { calcParent->setChecked(Settings::ToDos::CalcParentCompletion == 1); });
    todos->OnStore([calcParent] {
        if (calcParent->isChecked())
            Settings::ToDos::CalcParentCompletion = 1;
        else if (Settings::ToDos::CalcParentCompletion == 1)
            Settings::ToDos::CalcParentCompletion = 0;
    });
    QComboBox* defList = todos->AddList(QStringLiteral("ToDosDefListCB"), {});
    todos->OnFill([this, defList] {
        // Without loaded lists the combo stays disabled and is not filled. No store is registered,
        // because the choice is a database parameter that OKBtnClick writes.
        if (!FToDoLists) {
            defList->setEnabled(false);
            return;
        }
        // The parameter name must be shortened in the same way as for the write in OKBtnClick. The
        // default of 0 applies when no list has been saved.
        FillToDoListCombo(FToDoLists.get(), defList, ReadParam2(*FDB, OptionsParamName("DefaultToDoList"), 0).toInt(),
                          false);
    });

    // Notes.
    TOptionsPage* notes = page("NotesTS", 123);
    PagesColor(*notes, QStringLiteral("NotesBackColorCB"), TColorListKind::clD, Settings::Notes::BackColor, 0x1FFFFFFF);
    PagesColor(*notes, QStringLiteral("NotesTreeBackColorCB"), TColorListKind::clD, Settings::Notes::TreeBackColor,
               0x1FFFFFFF);
    PagesFontEdit(*notes, QStringLiteral("NotesFontEd"), Settings::NotesDefFont::Keys);
    OptionsCheck(*notes, QStringLiteral("NotesShowSubCB"), 970, Settings::Notes::ShowSubCount);
    OptionsCheck(*notes, QStringLiteral("NotesShowTreeLinesCB"), 973, Settings::Notes::ShowTreeLines);
    OptionsCheck(*notes, QStringLiteral("NotesAnchorLineToMarkerCB"), 1624, Settings::Notes::AnchorLineToMarker);
    PagesColor(*notes, QStringLiteral("NotesAnchorLineColorCB"), TColorListKind::clA, Settings::Notes::AnchorLineColor,
               0x1FFFFFFF);

    // Sticky notes.
    TOptionsPage* sticky = page("StickyTS", 1466);
    PagesColor(*sticky, QStringLiteral("StDefColorCB"), TColorListKind::clE, Settings::Sticky::Color);
    OptionsSpin(*sticky, QStringLiteral("StDefWidthUD"), 60, 1000, Settings::Sticky::Width, 0, 10);
    OptionsSpin(*sticky, QStringLiteral("StDefHeightUD"), 40, 1000, Settings::Sticky::Height, 0, 10);

    // Contacts.
    TOptionsPage* contacts = page("ContactsTS", 124);
    OptionsCheck(*contacts, QStringLiteral("ContCollectEmailsCB"), 1590, Settings::Contacts::CollectEmails);
    OptionsCheck(*contacts, QStringLiteral("ContNoPictureCB"), 3234, Settings::Contacts::NoPicture);
    // PagesEdit only wires the Apply button, so the fill and store are added by hand.
    QLineEdit* exitCode = PagesEdit(*contacts, QStringLiteral("ContExitCodeEd"), 1428);
    contacts->OnFill([exitCode] { exitCode->setText(Settings::Contacts::ExitCode.Get()); });
    contacts->OnStore([exitCode] { Settings::Contacts::ExitCode = exitCode->text(); });
    OptionsCheck(*contacts, QStringLiteral("ContGroupsShowTreeLinesCB"), 974, Settings::Contacts::GroupsShowTreeLines);

    // Mail: sending, display, notifications, quick actions, translation, spam.
    BuildMailPages(*this, page);

    // Passwords.
    BuildPasswordsPage(*this, *page("PasswordsTS", 128));

    // Sync.
    TOptionsPage* sync = page("TabSheet2", 168);
    OptionsCheck(*sync, QStringLiteral("SyncFullLogsCB"), 1555, Settings::Sync::FullLogs);
    QComboBox* conflict = sync->AddList(QStringLiteral("SyncConflictRG"), PagesParts(1703));
    // The setting is the row index read as a flag: row 1 means replace, row 0 means not.
    sync->OnFill([conflict] { conflict->setCurrentIndex(Settings::Sync::ConflictReplace ? 1 : 0); });
    sync->OnStore([conflict] { Settings::Sync::ConflictReplace = conflict->currentIndex() == 1; });
    auto* delAll = new QPushButton(sync);
    delAll->setObjectName(QStringLiteral("SyncDelAllBtn"));
    sync->AddRow(delAll);

    TOptionsPage* subs = page("SubsNodeTS", 1120);
    auto* addSubs = new QPushButton(subs);
    addSubs->setObjectName(QStringLiteral("AddSubsBtn"));
    SetTag(addSubs, -1132);
    subs->AddRow(addSubs);
    // The button depends on an open database, and this is tested again with each fill, not once
    // when the page is built.
    subs->OnFill([this, addSubs] { addSubs->setEnabled(FDB != nullptr); });
    QComboBox* assignedColor = subs->AddList(QStringLiteral("SubsAssignedColorCB"), {});
    subs->OnFill([assignedColor] { FillColorList(assignedColor, TColorListKind::clA, 0x000000); });

    // Security: the module locks.
    BuildSecurityPage(*this, *page("SecurityTS", 1460));

    // The profile editor, shown for a profile node only.
    page("SyncTS", 0);
}

// Serves OK and Apply alike. It returns false when a check refuses or the user cancels the
// reminder question, and true after everything is stored. The part up to applyEnabled decides and
// asks; the part after it writes, and a new check that can refuse belongs in the first part.
bool TOptionsDialog::OKBtnClick() {
    // A hook that is set takes the place of the dialog's own method; an empty one falls back to
    // it.
    TOptionsPageHooks& hooks = OptionsPageHooks();
    IMainWindow* main = ShellMainWindow();
    // Every check that may refuse runs before anything is written, so a
    // refusal leaves the settings and the database as they were.
    if (!(hooks.StoreSyncParams ? hooks.StoreSyncParams(*this) : StoreSyncParams())) return false;
    // The spin box is compared with the setting while the setting still holds the old value, so
    // this has to come before BackupTS is stored. The flag is never cleared here, and any online
    // type other than 0 sets it even if nothing on the page changed.
    auto* copies = Control<QSpinBox>(QStringLiteral("BackupCopUD"));
    FBackupChanged = FBackupChanged || (copies && copies->value() != Settings::Backup::Copies) ||
                     Settings::Backup::OnlineType != 0;
    // The meaning of the result is the opposite of the call above: true from this check refuses
    // the OK, while StoreSyncParams refuses with false.
    if (hooks.CheckCloudBackupSpace ? hooks.CheckCloudBackupSpace(*this, false) : CheckCloudBackupSpace(false))
        return false;
    auto* reminder = Control<QComboBox>(QStringLiteral("TasksDefReminderCB"));
    int newReminder = Settings::Tasks::DefaultReminderMinutesBefore;
    // The last row is left out on purpose: choosing it, or no row, keeps the present default. Row
    // 0 gives -1, and other rows carry a number that is divided by 60 and rounded, so 900 becomes
    // 15.
    if (reminder && reminder->currentIndex() >= 0 && reminder->currentIndex() < reminder->count() - 1) {
        newReminder = reminder->currentIndex() == 0
                          ? -1
                          : int(std::lround(reminder->currentData().toLongLong() / 60.0));
    }
    // -1 means that no question was asked. Resetting it here keeps the answer of an earlier Apply
    // from updating the calendars again.
    FReminderAnswer = -1;
    // The question comes only when the default really changes and a database is open. Yes also
    // updates the existing calendars, No changes the default alone, and any other answer stops
    // before the first write.
    if (FDB && newReminder != Settings::Tasks::DefaultReminderMinutesBefore) {
        const QString text = GetLangStr(925);
        QString caption = text;
        caption.remove(u'&').remove(u':');
        FReminderAnswer = ShowMessageBoxOwned(this, text, caption, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (FReminderAnswer != IDYES && FReminderAnswer != IDNO) return false;
    }
    // Read before the stores, so the state at the click decides whether the Today categories are
    // written. The button is disabled at the end of this method.
    const bool applyEnabled = ApplyBtn->isEnabled();

    // Default reminder.
    if (FReminderAnswer == IDYES && FCalendars) {
        // The calendars are loaded afresh from the database, changed together and then stored in
        // one call.
        TCalendarList calendars(*FDB);
        calendars.LoadAll();
        for (qsizetype i = 0; i < calendars.Count(); ++i) calendars.Get(i)->SetReminderMinutesBefore(newReminder);
        calendars.Store(false);
    }
    Settings::Tasks::DefaultReminderMinutesBefore = newReminder;

    // Start at logon.
    if (auto* autoRun = Control<QCheckBox>(QStringLiteral("AutoRunCB"));
        autoRun && autoRun->isChecked() != StartupTaskEnabled() && StartupTaskChangeable())
        SetStartupTaskEnabled(autoRun->isChecked());

    // General values, then the single-copy lock.
    TOptionsPage* general = Page(QStringLiteral("GeneralTS"));
    // Runs the store callbacks of the page. Values that are not tied to a callback are read from
    // their controls one by one below.
    general->Store();
    const bool singleCopy = Control<QCheckBox>(QStringLiteral("SingleCopyCB"))->isChecked();
    Settings::Options::SingleCopy = singleCopy;
    // The lock follows the check box at once, without a restart. Testing Held first means that a
    // lock already owned is not taken again and one not owned is not released.
    if (singleCopy && !SingleCopyMutex.Held())
        SingleCopyMutex.TryLock(NamedMutexPath(QStringLiteral("VexaLockMutex")), true);
    else if (!singleCopy && SingleCopyMutex.Held())
        SingleCopyMutex.Release();

    // Hidden private items.
    if (auto* showPrivate = Control<QCheckBox>(QStringLiteral("ShowPrivateCB"));
        showPrivate->checkState() != Qt::PartiallyChecked)
        for (int m = 0; m < ModuleCount; ++m) HidePrivateInModule[m] = showPrivate->checkState() != Qt::Checked;

    // Formats and the rest of the general page.
    Settings::Update::Channel = Control<QComboBox>(QStringLiteral("UpdateChannelCB"))->currentIndex() == 1;
    Settings::Formats::UseSystem = Control<QCheckBox>(QStringLiteral("SysFormatsCB"))->isChecked();
    // An empty format shown as the one in effect stays empty until the user picks another.
    for (auto [name, setting] : {std::pair{"DateFormatCB", &Settings::Formats::ShortDate},
                                 std::pair{"TimeFormatCB", &Settings::Formats::Time}}) {
        auto* combo = Control<QComboBox>(QString::fromLatin1(name));
        // A setting that already holds a format takes the text of the combo in any case. The write
        // is skipped only if the setting is empty and the text still equals ShownFormat.
        if (combo->currentText() != combo->property("ShownFormat").toString() || !setting->Get().isEmpty())
            *setting = combo->currentText();
    }
    // Runs once, after UseSystem and both format settings have their new values.
    SetupDateTimeFormats();

    // Sync, auto-save, backup, sticky notes, start module, appearance and Today values.
    for (const char* name : {"TabSheet2", "AutoSaveTS", "BackupTS", "StickyTS", "TodayTS"})
        Page(QString::fromLatin1(name))->Store();
    auto* startLast = Control<QRadioButton>(QStringLiteral("StartLastRB"));
    auto* startModuleCB = Control<QComboBox>(QStringLiteral("StartModuleCB"));
    // -1 stands for opening with the last module, and is also the fallback when the combo has no
    // current row.
    Settings::Options::StartModule = startLast->isChecked() || startModuleCB->currentIndex() < 0
                                         ? -1
                                         : startModuleCB->currentData().toInt();
    bool sizeOk = false;
    // The size can be free text. Surrounding blanks are dropped, and text that is not a whole
    // number, such as 10.5, leaves the old size in place.
    const int size = Control<QComboBox>(QStringLiteral("FontSizeCB"))->currentText().trimmed().toInt(&sizeOk);
    if (sizeOk) Settings::Layout::FontSize = size;
    Settings::Layout::SubFormSmallFont = Control<QCheckBox>(QStringLiteral("SubFormSmallFontCB"))->isChecked();
    // Both line colours must reach the settings before the theme block near the end, which reads
    // them back and may replace them.
    Settings::Options::GridLinesColor = ColorListValue(Control<QComboBox>(QStringLiteral("GridLinesColorCB")));
    Settings::Options::AlternateLinesColor =
        ColorListValue(Control<QComboBox>(QStringLiteral("AlternateLinesColorCB")));

    // Today categories, only after a change.
    if (applyEnabled && FDB) {
        WriteParam2(*FDB, OptionsParamName("TodayTasksShowCategories"), FTodayTasksShowCategories.join(u','), 0);
        WriteParam2(*FDB, OptionsParamName("TodayToDosShowCategories"), FTodayToDosShowCategories.join(u','), 0);
    }

    // Portable mode: the file type and protocol, the desktop link and the menu group.
    if (PortableMode) {
        const QString program = QCoreApplication::applicationFilePath();
        if (Control<QCheckBox>(QStringLiteral("AssociateExtCB"))->isChecked())
            RegisterDatabaseType(program);
        else
            UnregisterDatabaseType();
        if (Control<QCheckBox>(QStringLiteral("DesktopCB"))->isChecked())
            CreateShellLink(program, FDesktopShortCut);
        else
            QFile::remove(FDesktopShortCut);
        // The test for an empty path matters: QDir with an empty path means the current directory,
        // and removeRecursively would then delete that directory with its contents.
        if (Control<QCheckBox>(QStringLiteral("StartMenuCB"))->isChecked())
            CreateStartMenuGroup(FStartMenuGroup, program);
        else if (!FStartMenuGroup.isEmpty())
            QDir(FStartMenuGroup).removeRecursively();
    }

    // Calendar and calendar views; the default calendar.
    Page(QStringLiteral("SheduleTS"))->Store();
    Page(QStringLiteral("TaskViewOptTS"))->Store();
    // A combo without a current row leaves the saved calendar as it is. The id goes into the
    // database as decimal text, not into the settings.
    if (auto* cal = Control<QComboBox>(QStringLiteral("TasksDefCalendarCB")); FDB && cal->currentIndex() >= 0)
        WriteParam2(*FDB, OptionsParamName("DefaultCalendar"), QString::number(cal->currentData().toLongLong()), 0);

    // Weather.
    {
        // A location that is empty or 0 counts as not chosen, and the weather stays off then even
        // if its box is checked.
        const bool chosen = !FWeatherDescr.isEmpty() && FWeatherDescr != QLatin1String("0");
        const bool enabled = Control<QCheckBox>(QStringLiteral("WeatherCB"))->isChecked() && chosen;
        // Each provider code is followed by a blank, so both boxes give "US DE " and none gives an
        // empty string. The comparison below needs this exact form, since another spelling would
        // look like a change.
        QString providers;
        if (Control<QCheckBox>(QStringLiteral("WeatherLocalUSCB"))->isChecked()) providers += QStringLiteral("US ");
        if (Control<QCheckBox>(QStringLiteral("WeatherLocalDECB"))->isChecked()) providers += QStringLiteral("DE ");
        // No selection gives index -1, which is raised to unit 0.
        const int units = std::max(0, Control<QComboBox>(QStringLiteral("WeatherTempRG"))->currentIndex());
        // The new values are compared with the stored ones, so this must run before the
        // assignments below. A change of location, providers or units drops the expiry, the
        // modification stamp and the cached file, so data for the old choice is not kept.
        if (FWeatherDescr != Settings::Tasks::WeatherLocation.Get() ||
            providers != Settings::Tasks::WeatherLocalProviders.Get() || units != Settings::Tasks::WeatherTempUnits) {
            Settings::Tasks::WeatherExpires = 0;
            Settings::Tasks::WeatherLastModified = QString();
            if (!WeatherFileName.isEmpty()) QFile::remove(WeatherFileName);
        }
        Settings::Tasks::WeatherEnabled = enabled;
        Settings::Tasks::WeatherLocalProviders = providers;
        Settings::Tasks::WeatherLocation = FWeatherDescr;
        Settings::Tasks::WeatherWeatherLat = FWeatherLat;
        Settings::Tasks::WeatherWeatherLng = FWeatherLng;
        Settings::Tasks::WeatherTempUnits = units;
        // The history keeps the locations the list still names, and gains
        // the chosen one at the top.
        auto* combo = Control<QComboBox>(QStringLiteral("WeatherLocationCB"));
        // An entry has the form name=latitude;longitude, for example Oslo=59.9;10.7. The name is
        // what stands before the first equals sign, and it is the key for both the clean-up and
        // the test for duplicates.
        QStringList history = Settings::Tasks::WeatherLocHistory.Get();
        const auto entryName = [](const QString& Entry) { return Entry.section(u'=', 0, 0); };
        // Walking from the end keeps the indexes still to be visited valid while entries are
        // removed.
        for (qsizetype i = history.size() - 1; i >= 0; --i)
            if (combo->findText(entryName(history[i])) < 0) history.removeAt(i);
        const bool known = std::any_of(history.begin(), history.end(),
                                       [&](const QString& e) { return entryName(e) == FWeatherDescr; });
        // A location enters the history only with the weather enabled, both coordinates different
        // from 999, a real name instead of one of the special texts, and no entry of that name
        // yet. A known location is not moved to the top.
        if (enabled && FWeatherLat != 999 && FWeatherLng != 999 && FWeatherDescr != QLatin1String("0") &&
            FWeatherDescr != GetLangStr(8214) && FWeatherDescr != QLatin1String("1") && !known)
            history.prepend(FWeatherDescr + u'=' + QString::number(FWeatherLat) + u';' + QString::number(FWeatherLng));
        Settings::Tasks::WeatherLocHistory = history;
        // The combo is refilled last, because the location list has to reflect the history that
        // was just stored.
        FillWeatherLocationCombo();
    }

    // Google Meet: the program's account takes the dialog's copy.
    {
        // The object is const, yet its members can be assigned: they refer to the account's own
        // fields, so these two lines change the account and not a local copy.
        const TGoogleMeetAccountRef account = OptionsGoogleMeetAccount();
        account.EMail = FGoogleMeetEMail;
        account.RefreshToken = FGoogleMeetToken;
    }

    // To-dos and the default list; notes, spelling, contacts.
    Page(QStringLiteral("ToDosTS"))->Store();
    // The combo has no rows when the to-do lists were not loaded. Its index is then -1, and the
    // saved default list is not overwritten.
    if (auto* list = Control<QComboBox>(QStringLiteral("ToDosDefListCB")); FDB && list->currentIndex() >= 0)
        WriteParam2(*FDB, OptionsParamName("DefaultToDoList"), QString::number(list->currentData().toLongLong()), 0);
    for (const char* name : {"NotesTS", "SpellingTS", "ContactsTS"}) Page(QString::fromLatin1(name))->Store();
    {
        // PagesFontEdit registers no store, so the font goes from the edit to the keys here, and
        // only if it differs.
        auto* edit = Control<QLineEdit>(QStringLiteral("NotesFontEd"));
        if (edit->font() != Settings::NotesDefFont::Keys.Font()) Settings::NotesDefFont::Keys.SetFont(edit->font());
        // Each listed dictionary follows its check mark; the setting then
        // names the switched-off ones.
        auto* list = Control<QListWidget>(QStringLiteral("DictionariesLB"));
        // An empty list is skipped, so the saved string of inactive dictionaries is kept instead
        // of being rebuilt from nothing.
        if (list->count() > 0) {
            TDictionaries& dictionaries = GetSpell().Dictionaries();
            for (int i = 0; i < list->count(); ++i) {
                // Rows are matched by the name in their user data, not by position, and a row
                // whose dictionary is no longer known is passed over.
                const int index = dictionaries.IndexOfDictionary(list->item(i)->data(Qt::UserRole).toString());
                if (index >= 0) dictionaries.Get(index)->SetActive(list->item(i)->checkState() == Qt::Checked);
            }
            Settings::Options::SpellNotActiveDict = dictionaries.GetNotActiveDictStr();
        }
    }

    // Mail.
    for (const char* name : {"MailTS", "MailDisplayTS", "MailNotifTS", "MailQuickActionsTS", "TranslationTS"})
        Page(QString::fromLatin1(name))->Store();
    // The keywords are edited in a dialog member and reach the settings only here, so Cancel drops
    // them.
    Settings::Mail::MailAttachmentsKeywords = FMailAttKeywords;

    // The default mail font; a new name or size is counted.
    {
        auto* edit = Control<QLineEdit>(QStringLiteral("MailFontEd"));
        const QFont current = Settings::MailDefFont::Keys.Font();
        if (edit->font().family() != current.family() || edit->font().pointSize() != current.pointSize()) {
            // The event goes out before the keys change and carries the text of the edit. An OK
            // without a new family or size sends nothing.
            SendAnaliticsEvent(QStringLiteral("MailFontOptions"), edit->text());
            Settings::MailDefFont::Keys.SetFont(edit->font());
        }
    }

    // Trash, locks, security.
    Page(QStringLiteral("TrashTS"))->Store();
    // The old mask is passed in because its bits above the modules have to come through unchanged.
    Settings::Lock::MinModules =
        PagesModuleMaskValue(Control<QListWidget>(QStringLiteral("LockMinModulesCBL")), Settings::Lock::MinModules);
    Settings::Lock::Modules =
        PagesModuleMaskValue(Control<QListWidget>(QStringLiteral("LockModulesCBL")), Settings::Lock::Modules);
    Settings::Lock::MinPrivate = Control<QCheckBox>(QStringLiteral("LockMinPrivateCB"))->isChecked();
    Settings::Lock::Private = Control<QCheckBox>(QStringLiteral("LockPrivateCB"))->isChecked();
    Page(QStringLiteral("SecurityTS"))->Store();

    // Shortcuts: a canned response loses a shortcut a command takes.
    {
        auto* tree = Control<QTreeWidget>(QStringLiteral("ShortCutsVT"));
        const std::vector<TDefaultShortCut> table = DefaultShortCuts();
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole + 1).toBool()) continue; // a group heading
            // One number holds both parts: the upper 16 bits are the index into the default table,
            // the lower 16 the chosen shortcut. 0x00030041, for example, is entry 3 with shortcut
            // 0x41. The table here must have the order the tree was built from.
            const quint32 data = (*it)->data(0, Qt::UserRole).toUInt();
            const size_t index = data >> 16;
            if (index >= table.size()) continue;
            const TShortCut word = TShortCut(data & 0xFFFF);
            // This runs for each command row, changed or not, and before the comparison below, so
            // a canned response also gives way to a shortcut the command already had.
            ClearCannedResponseShortcut(word);
            if (word != GetShortCut(table[index].Command, false)) SetShortCut(table[index].Command, word);
        }
        TShortCutSettings shortcuts = ShortCutSettings();
        // The enabled state of the tree doubles as the switch for shortcuts as a whole. The
        // settings are written back only when that switch changed.
        if (shortcuts.Enabled != tree->isEnabled()) {
            shortcuts.Enabled = tree->isEnabled();
            SetShortCutSettings(shortcuts);
        }
    }

    // Proxy.
    Page(QStringLiteral("ProxyTS"))->Store();

    // Modules: order and switches.
    {
        auto* list = Control<QListWidget>(QStringLiteral("ModulesCBL"));
        // The second bound keeps the index inside ModuleOrder even if the list had more rows than
        // there are modules.
        for (int position = 0; position < list->count() && position < ModuleCount; ++position) {
            const int module = list->item(position)->data(Qt::UserRole).toInt();
            // The two arrays are inverses of each other and must change together: module 4 in the
            // first row gives ModuleOrder[0] = 4 and ModulePosition[4] = 0.
            ModuleOrder[position] = module;
            ModulePosition[module] = position;
            const bool on = list->item(position)->checkState() == Qt::Checked;
            // The old switch has to be compared before the next line overwrites it. A mere change
            // of order does not ask for a reopen here.
            if (on != ModuleEnabled[module]) FNeedReopen = true;
            ModuleEnabled[module] = on;
        }
        // Both encoders work without arguments, so the loop must have finished with the module
        // arrays before they are called.
        Settings::Options::ModulesOrder = EncodeModulesOrder();
        Settings::Options::DisabledViewModes = EncodeDisabledModules();
    }

    // Passwords, spam filter, previous versions.
    for (const char* name : {"PasswordsTS", "SpamTS", "PrevVersionsTS"}) Page(QString::fromLatin1(name))->Store();

    // Theme: a switch of the look posts the style change and moves the
    // line colours that belong to the old look to the new one's.
    {
        const int item = Control<QComboBox>(QStringLiteral("ThemeCB"))->currentIndex();
        // The first row, or none, gives 2, which follows the system; row 1 gives 0 and row 2 gives
        // 1, the dark look. So a switch to 2 changes the look only if the system's differs from
        // the present one.
        const int t = item <= 0 ? 2 : item - 1;
        const bool newDark = t == 1 || (t == 2 && SystemUsesDarkTheme());
        // The present look is read before the new theme is stored, so that the comparison below
        // really sees the old one.
        const bool oldDark = IsDarkTheme();
        Settings::Options::Theme = t;
        if (newDark != oldDark) {
            // The event is posted and not sent: it is handled in a later pass of the event loop,
            // when the new theme is already in the settings. The event queue takes ownership of
            // the event object.
            if (main)
                QCoreApplication::postEvent(main->Widget(),
                                            new QEvent(QEvent::Type(IMainWindow::ThemeChangedMessage)));
            // The two standard colours are swapped for each other, 0xFFEEEE to 0x383838 when going
            // dark and back when going light. Another colour is the user's own and has its
            // luminance adjusted for the new look.
            const int alt = Settings::Options::AlternateLinesColor;
            if (alt == 0x383838 && !newDark)
                Settings::Options::AlternateLinesColor = 0xFFEEEE;
            else if (alt == 0xFFEEEE && newDark)
                Settings::Options::AlternateLinesColor = 0x383838;
            else
                Settings::Options::AlternateLinesColor = AdjustHSLLuminance(alt, newDark);
            // Grid lines differ from the alternate lines: only the two standard colours are
            // swapped, and a colour of the user's own stays as it is. The value is read once, so
            // the second test cannot undo the first.
            const int grid = Settings::Options::GridLinesColor;
            if (grid == 0x626262 && !newDark) Settings::Options::GridLinesColor = 0xE3E3E3;
            if (grid == 0xE3E3E3 && newDark) Settings::Options::GridLinesColor = 0x626262;
            // The combos must show the new colours too. After Apply the dialog stays open, and the
            // next OK takes both colours from the combos again, which would bring back those of
            // the old look.
            FillColorList(Control<QComboBox>(QStringLiteral("GridLinesColorCB")), TColorListKind::clA,
                          Settings::Options::GridLinesColor);
            FillColorList(Control<QComboBox>(QStringLiteral("AlternateLinesColorCB")), TColorListKind::clB,
                          Settings::Options::AlternateLinesColor);
        }
    }

    // Sync profiles.
    StoreSyncProfiles();
    // The flag is cleared after the message, so a second Apply without new changes does not show
    // it again.
    if (FSyncParamChanged) {
        ShowMessageBoxOwned(this, GetLangStr(1554), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        FSyncParamChanged = false;
    }

    // Reached only when everything was stored. The Apply button stays disabled until a control
    // reports a change through UpdateButtons.
    FChanged = true;
    ApplyBtn->setEnabled(false);
    return true;
}

// Blocks the caller until none of the given runs is active. It does not stop them itself: the
// caller must call StopSyncThread first, since there is no time limit here. Without a sync shell
// or ids it returns at once.
void TOptionsDialog::WaitForSyncRunsToEnd(const QList<qint32>& IDs) {
    ISyncShell* sync = ShellInterface<ISyncShell>();
    if (!sync || IDs.isEmpty()) return;
    auto busy = [&] {
        for (qint32 id : IDs) {
            // A run counts as ended when it is no longer registered or reports that it has
            // finished, so an id that never had a run does not hold up the wait.
            const ISyncShell::TSyncThreadState state = sync->GetSyncThreadState(id);
            if (state.Registered && !state.Finished) return true;
        }
        return false;
    };
    // Returning here avoids a brief flash of the notice when the runs have already ended.
    if (!busy()) return;
    // The runs end on their own threads; the event loop keeps running so
    // that what they hand to this thread gets through.
    QLabel notice(this, Qt::ToolTip);
    notice.setText(GetLangStr(168));
    notice.show();
    while (busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Brings the edited profiles into the database and the running sync threads in line with them. The
// order carries the logic: store, stop and remove deleted profiles, clear the Google pairs if
// asked, and start the new and changed runs last. Without loaded profiles nothing happens.
void TOptionsDialog::StoreSyncProfiles() {
    ISyncShell* sync = ShellInterface<ISyncShell>();
    IMainWindow* main = ShellMainWindow();
    if (FThreadParams) {
        // A feed's containers take its new name and colour with the profiles.
        {
            // The inner block ends the transaction before any thread is stopped or waited for, so
            // it is not held open during the wait.
            TWriteTransaction tr(*FDB);
            ApplyFeedRenames();
            FThreadParams->Store(true);
            tr.Commit();
        }
        QList<qint32> deleted;
        for (qsizetype i = FThreadParams->Count() - 1; i >= 0; --i) {
            TThreadParam* profile = FThreadParams->Get(i);
            // The type stUnknown is the mark of a profile that is to be deleted; the others are
            // left alone here.
            if (profile->SyncType() != stUnknown) continue;
            const qint32 id = profile->idThreadParam();
            // A profile added and deleted before the same Apply must not be started by the loop at
            // the end.
            FAddedSubs.removeAll(QString::number(id));
            if (sync) sync->StopSyncThread(id);
            deleted << id;
        }
        // A profile goes only after its run ended, so no run stores rows
        // for a profile that is gone.
        WaitForSyncRunsToEnd(deleted);
        // The type in the profile itself has already been replaced by the deletion mark, so the
        // type it was loaded with comes from FLoadedSyncTypes. An id missing there yields
        // stUnknown, and the removal of sync rows is skipped while the profile row is still
        // deleted.
        for (qint32 id : deleted) {
            // The profile row and the sync rows of its run go together.
            const int type = FLoadedSyncTypes.value(id, int(stUnknown));
            {
                TWriteTransaction tr(*FDB);
                if (type != int(stUnknown)) DeleteSyncInfos(*FDB, type, id);
                DeleteSyncProfileRow(*FDB, id);
                tr.Commit();
            }
            // What the profile made (calendars, categories, lists) and its secrets.
            FThreadParams->DeleteParam(id);
        }
        // The order is stop, wait, clear, restart. All Google profiles are stopped first and
        // waited for together, so the wait covers them at once.
        if (FGoogleSyncAllCalChanged && FDB) {
            // The Google runs stop before their pairs are cleared: a run
            // storing pairs over the cleared table would duplicate items.
            QList<qint32> google;
            for (qsizetype i = 0; i < FThreadParams->Count(); ++i)
                if (FThreadParams->Get(i)->SyncType() == stGoogle) google << FThreadParams->Get(i)->idThreadParam();
            for (qint32 id : google)
                if (sync) sync->StopSyncThread(id);
            WaitForSyncRunsToEnd(google);
            DeleteSyncInfos(*FDB, qint32(stGoogle));
            // Each stopped profile joins the list that the loop below starts again; otherwise it
            // would stay stopped. The test keeps an id that is already listed from being started
            // twice.
            for (qint32 id : google)
                if (!FGoogleSyncCalChanged.contains(QString::number(id))) FGoogleSyncCalChanged << QString::number(id);
            FGoogleSyncAllCalChanged = false;
        }
        // Starting comes after all deletions, so the new runs find the profiles and sync rows in
        // their final state.
        for (const QStringList* ids : {&FAddedSubs, &FGoogleSyncCalChanged})
            for (const QString& id : *ids)
                if (sync) sync->StartSyncThread(id.toInt());
        // The lists are emptied because the dialog may stay open after Apply, and the next one
        // would start the same runs again.
        FAddedSubs.clear();
        FGoogleSyncCalChanged.clear();
        if (FDB) DeleteUnsavedSyncProfiles(*FDB);
        if (main) main->DeleteGoogleSharedCategories();
        FThreadsUpdate = true;
    }
}
