// The pages of the options dialog and the store of OK and Apply.

#include "admin/options/OptionsDlg.h"

#include "admin/options/GeneralPages.h"
#include "admin/options/KeywordDlg.h"
#include "admin/options/PortableRegistration.h"
#include "admin/options/ProxyMeetPages.h"
#include "admin/options/ShortcutsPage.h"
#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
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
#include "ui/shell/MainForm.h"
#include "ui/shell/ShellServices.h"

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

// A bound spin edit keeps a stored value outside its range unless the user
// moved it: the shown value is the clamped one.
QSpinBox* PagesSpin(TOptionsPage& Page, const QString& Name, int Min, int Max, TIntSetting& Setting,
                    int LabelText = 0, int Step = 1) {
    auto* spin = new QSpinBox(&Page);
    spin->setObjectName(Name);
    spin->setRange(Min, Max);
    spin->setSingleStep(Step);
    Page.AddRow(spin, LabelText);
    QObject::connect(spin, &QSpinBox::valueChanged, &Page, [&Page] { Page.Dialog().UpdateButtons(); });
    Page.OnFill([spin, &Setting] { spin->setValue(Setting.Get()); });
    Page.OnStore([spin, &Setting, Min, Max] {
        if (spin->value() != std::clamp(Setting.Get(), Min, Max)) Setting = spin->value();
    });
    return spin;
}

QCheckBox* PagesCheck(TOptionsPage& Page, const QString& Name, int Text, TBoolSetting& Setting, bool Inverted = false) {
    QCheckBox* box = Page.AddCheck(Name, Text);
    Page.OnFill([box, &Setting, Inverted] { box->setChecked(Setting.Get() != Inverted); });
    Page.OnStore([box, &Setting, Inverted] { Setting = box->isChecked() != Inverted; });
    return box;
}

QLineEdit* PagesEdit(TOptionsPage& Page, const QString& Name, int LabelText) {
    auto* edit = new QLineEdit(&Page);
    edit->setObjectName(Name);
    Page.AddRow(edit, LabelText);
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
    Page.OnFill([edit, &Keys] {
        const QFont font = Keys.Font();
        edit->setFont(font);
        edit->setText(font.family() + u' ' + QString::number(font.pointSize()));
    });
    return edit;
}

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
    Page.OnFill([Combo, Values, &Setting] {
        const int index = IndexOfNearestValue(Setting.Get(), Values.constData(), int(Values.size()) - 1);
        Combo->setCurrentIndex(index);
    });
    Page.OnStore([Combo, Values, &Setting] {
        if (Combo->currentIndex() >= 0) Setting = Values.value(Combo->currentIndex());
    });
}

// Every bit set but those of listed modules left unchecked and of modules
// switched off.
int PagesModuleMaskValue(const QListWidget* List, int Old) {
    // The bits above the eight modules mean nothing; they keep their value.
    int mask = Old | 0xFF;
    for (int m = 0; m < ModuleCount; ++m)
        if (!ModuleEnabled[m]) mask &= ~(1 << m);
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->checkState() != Qt::Checked) mask &= ~(1 << List->item(i)->data(Qt::UserRole).toInt());
    return mask;
}

// A database setting's name: the 20 characters its column holds.
QString OptionsParamName(const char* Name) {
    return QString::fromLatin1(Name).left(20);
}

const QList<int> PagesDeleteComplValues = {-1, 1, 7, 30, 62, 183, 365, 0};
const QList<int> PagesYearMonths = {3, 6, 9, 12, 18, 24, 30, 36, 42, 48};

} // namespace

void TOptionsDialog::BuildPages() {
    auto page = [this](const char* Name, int Caption) {
        auto* p = new TOptionsPage(*this, QString::fromLatin1(Name), Caption);
        FPages.push_back(p);
        PageControl1->addWidget(p);
        return p;
    };

    // General: formats and their previews, the update check, the start module.
    BuildGeneralPage(*this, *page("GeneralTS", 1404));

    // Portable mode: the effects are the store's.
    TOptionsPage* portable = page("PortableTS", 1440);
    QCheckBox* associate = portable->AddCheck(QStringLiteral("AssociateExtCB"), 0);
    QCheckBox* desktopLink = portable->AddCheck(QStringLiteral("DesktopCB"), 1444);
    QCheckBox* startMenu = portable->AddCheck(QStringLiteral("StartMenuCB"), 1446);
    portable->OnFill([this, associate, desktopLink, startMenu] {
        if (!PortableMode) return;
        associate->setText(GetLangStr(1441).replace(QLatin1String("%s"), DBFileExt));
        associate->setChecked(DatabaseTypeRegistered(QCoreApplication::applicationFilePath()));
        FDesktopShortCut = DesktopLinkFile();
        FStartMenuGroup = StartMenuGroupFolder();
        desktopLink->setChecked(QFile::exists(FDesktopShortCut));
        startMenu->setChecked(QFile::exists(FStartMenuGroup + ProgramTitle + QStringLiteral(".desktop")));
    });

    // Auto-save.
    TOptionsPage* autoSave = page("AutoSaveTS", 1407);
    QCheckBox* autoSaveCB = autoSave->AddCheck(QStringLiteral("AutoSaveCB"), 1408);
    QSpinBox* autoSaveUD = PagesSpin(*autoSave, QStringLiteral("AutoSaveUD"), 0, 120, Settings::Options::AutoSaveTime);
    autoSave->OnFill([autoSaveCB, autoSaveUD] { autoSaveCB->setChecked(autoSaveUD->value() > 0); });
    PagesCheck(*autoSave, QStringLiteral("MinimSaveCB"), 1410, Settings::Options::MinimSave);

    // Backup.
    TOptionsPage* backup = page("BackupTS", 1412);
    QCheckBox* backupFolderCB = backup->AddCheck(QStringLiteral("BackupFolderCB"), 0);
    QComboBox* folderType = backup->AddList(QStringLiteral("BackupFolderTypeCB"), {});
    backup->OnFill([backupFolderCB, folderType] {
        folderType->clear();
        folderType->addItems({GetLangStr(1415).remove(u'&'), GetLangStr(1417).remove(u'&')});
        const int value = UIValues::Backup::FolderType;
        backupFolderCB->setChecked(value >= 0);
        folderType->setCurrentIndex(std::clamp(value, 0, 1));
    });
    backup->OnStore([backupFolderCB, folderType] {
        UIValues::Backup::FolderType = backupFolderCB->isChecked() ? folderType->currentIndex() : -1;
    });
    QCheckBox* onlineCB = backup->AddCheck(QStringLiteral("BackupOnlineCB"), 4202);
    QComboBox* service = backup->AddList(QStringLiteral("BackupServiceCB"),
                                         {"Vexa Cloud", "Google Drive", "OneDrive", "Dropbox"});
    backup->OnFill([onlineCB, service] {
        const int value = Settings::Backup::OnlineType;
        onlineCB->setChecked(value >= 0);
        service->setCurrentIndex(std::clamp(value, 0, 3));
    });
    backup->OnStore([onlineCB, service] {
        Settings::Backup::OnlineType = onlineCB->isChecked() ? service->currentIndex() : -1;
    });
    QLineEdit* selFolder = PagesEdit(*backup, QStringLiteral("SelFolderEd"), 0);
    // The folder in effect for the open database; written back once edited.
    backup->OnFill([this, selFolder] {
        selFolder->setText(FDB ? GetBackupFolder(FDB->DatabaseName()) : UIValues::Backup::Folder.Get());
        selFolder->setProperty("ShownFolder", selFolder->text());
    });
    backup->OnStore([selFolder] {
        if (selFolder->text() != selFolder->property("ShownFolder").toString())
            UIValues::Backup::Folder = selFolder->text();
    });
    PagesSpin(*backup, QStringLiteral("BackupIntUD"), 1, 240, Settings::Backup::Interval);
    PagesSpin(*backup, QStringLiteral("BackupCopUD"), 1, 9999, Settings::Backup::Copies);

    // Shortcuts: the command list by group, its key capture and buttons.
    BuildShortCutsPage(*this, *page("ShortCutsTS", 1449));

    // Spelling: one bit of the module mask per box.
    TOptionsPage* spelling = page("SpellingTS", 1551);
    const std::pair<const char*, std::pair<int, int>> spellBits[] = {
        {"SpChContCB", {124, 1}},   {"SpChNotesCB", {123, 4}}, {"SpChTasksCB", {121, 8}},
        {"SpChToDosCB", {122, 16}}, {"SpChMailsCB", {127, 128}}, {"SpChPassCB", {128, 1024}}};
    for (const auto& [name, bit] : spellBits) {
        QCheckBox* box = spelling->AddCheck(QString::fromLatin1(name), bit.first);
        const int value = bit.second;
        spelling->OnFill([box, value] { box->setChecked(Settings::Options::SpellCheckModules & value); });
        spelling->OnStore([box, value] {
            const int bits = Settings::Options::SpellCheckModules;
            Settings::Options::SpellCheckModules = box->isChecked() ? bits | value : bits & ~value;
        });
    }
    PagesCheck(*spelling, QStringLiteral("CapitalizeFirstCB"), 1490, Settings::Options::CapitalizeFirstLetter);
    // The dictionaries page fills the list: one checkable item per dictionary,
    // its language as the item's data.
    auto* dictionaries = new QListWidget(spelling);
    dictionaries->setObjectName(QStringLiteral("DictionariesLB"));
    spelling->AddRow(dictionaries);
    connect(dictionaries, &QListWidget::itemChanged, this, [this] { UpdateButtons(); });

    TOptionsPage* dropbox = page("DropboxTS", 0);
    auto* dropboxLab = new QLabel(dropbox);
    dropboxLab->setObjectName(QStringLiteral("DropboxLab"));
    dropboxLab->setWordWrap(true);
    dropbox->AddRow(dropboxLab);
    dropbox->OnFill([dropboxLab] {
        auto* main = dynamic_cast<TMainForm*>(MainForm());
        dropboxLab->setText(GetLangStr(main && !main->FDropboxName.isEmpty() ? 2412 : 2411));
    });

    // Proxy.
    BuildProxyPage(*this, *page("ProxyTS", 1497));

    // Appearance.
    TOptionsPage* appearance = page("AppearanceTS", 1597);
    QComboBox* theme = appearance->AddList(QStringLiteral("ThemeCB"), {});
    appearance->OnFill([theme] {
        theme->clear();
        theme->addItem(GetLangStr(363));
        theme->addItems(PagesParts(362));
        const int value = Settings::Options::Theme;
        theme->setCurrentIndex(value == 2 ? 0 : std::clamp(value + 1, 0, theme->count() - 1));
    });
    QComboBox* fontSize = appearance->AddList(QStringLiteral("FontSizeCB"),
                                              {"8", "9", "10", "11", "12", "14", "16", "18", "20", "24"});
    fontSize->setEditable(true);
    appearance->OnFill([fontSize] { fontSize->setEditText(QString::number(Settings::Layout::FontSize.Get())); });
    PagesCheck(*appearance, QStringLiteral("SubFormSmallFontCB"), 1596, Settings::Layout::SubFormSmallFont);
    PagesColor(*appearance, QStringLiteral("GridLinesColorCB"), TColorListKind::clA, Settings::Options::GridLinesColor);
    PagesColor(*appearance, QStringLiteral("AlternateLinesColorCB"), TColorListKind::clB,
               Settings::Options::AlternateLinesColor);

    // Previous versions.
    TOptionsPage* prev = page("PrevVersionsTS", 8597);
    prev->AddCheck(QStringLiteral("PrevVerDaysCB"), 0);
    PagesSpin(*prev, QStringLiteral("PrevVerDaysUD"), 0, 1000, Settings::Options::PrevVersionsDays);
    prev->AddCheck(QStringLiteral("PrevVerStepsCB"), 0);
    PagesSpin(*prev, QStringLiteral("PrevVerStepsUD"), 0, 1000, Settings::Options::PrevVersionsSteps);
    auto* prevDel = new QPushButton(prev);
    prevDel->setObjectName(QStringLiteral("PrevVerDelBtn"));
    prev->AddRow(prevDel);
    SetTag(prevDel, -8598);
    prev->OnFill([this, prevDel] {
        prevDel->setVisible(FDB != nullptr);
        prevDel->setEnabled(FDB && CountHistory(*FDB) > 0);
    });

    // Modules: the list order is the module order, the checks the switches.
    BuildModulesPage(*this, *page("ModulesTS", 1452));
    // Today: the three panes and their choices.
    BuildTodayPage(*this, *page("TodayTS", 803));
    // Calendar: working time, the default reminder and calendar.
    BuildCalendarPage(*this, *page("SheduleTS", 121));

    // Calendar views.
    TOptionsPage* views = page("TaskViewOptTS", 1453);
    QComboBox* weekDays = views->AddList(QStringLiteral("TasksWeekDaysCB"), {});
    for (int d = 3; d <= 14; ++d) weekDays->addItem(QString::number(d));
    views->OnFill([weekDays] { weekDays->setCurrentIndex(Settings::Tasks::WeekViewDays - 3); });
    views->OnStore([weekDays] {
        if (weekDays->currentIndex() >= 0) Settings::Tasks::WeekViewDays = weekDays->currentIndex() + 3;
    });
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
    views->OnFill([showTimes] {
        const int v = Settings::Tasks::ShowTimesType;
        showTimes->setCurrentIndex(v < 2 ? std::max(v, 0) : v - 1);
    });
    views->OnStore([showTimes] {
        const int i = showTimes->currentIndex();
        if (i >= 0) Settings::Tasks::ShowTimesType = i < 2 ? i : i + 1;
    });
    PagesCheck(*views, QStringLiteral("TasksShowMonthWeekNumbersCB"), 8922, Settings::Tasks::ShowMonthWeekNumbers);
    PagesCheck(*views, QStringLiteral("TasksRemembTableDatesCB"), 1455, Settings::Tasks::RemembTableDates);
    PagesCheck(*views, QStringLiteral("TasksDontStrikeCB"), 1640, Settings::Tasks::DontStrike);
    QComboBox* displCat = views->AddList(QStringLiteral("TasksDisplCatCB"), PagesParts(1529));
    views->OnFill([displCat] { displCat->setCurrentIndex(Settings::Tasks::DisplCat == 1 ? 0 : 1); });
    views->OnStore([displCat] { Settings::Tasks::DisplCat = displCat->currentIndex() == 0 ? 1 : 0; });
    PagesColor(*views, QStringLiteral("TaskBackgrCB"), TColorListKind::clA, Settings::Options::TaskBackgrColor);

    // Weather: the location is the weather page handlers'.
    TOptionsPage* weather = page("WeatherTS", 8200);
    QCheckBox* weatherCB = weather->AddCheck(QStringLiteral("WeatherCB"), 8201);
    weather->AddList(QStringLiteral("WeatherLocationCB"), {});
    QComboBox* tempUnits = weather->AddList(QStringLiteral("WeatherTempRG"), PagesParts(8209));
    QCheckBox* localUS = weather->AddCheck(QStringLiteral("WeatherLocalUSCB"), 8224);
    QCheckBox* localDE = weather->AddCheck(QStringLiteral("WeatherLocalDECB"), 8225);
    weather->OnFill([=, this] {
        FWeatherDescr = Settings::Tasks::WeatherLocation.Get();
        FWeatherLat = Settings::Tasks::WeatherWeatherLat;
        FWeatherLng = Settings::Tasks::WeatherWeatherLng;
        weatherCB->setChecked(Settings::Tasks::WeatherEnabled && !FWeatherDescr.isEmpty() &&
                              FWeatherDescr != QLatin1String("0"));
        tempUnits->setCurrentIndex(Settings::Tasks::WeatherTempUnits);
        const QString providers = Settings::Tasks::WeatherLocalProviders.Get();
        localUS->setChecked(providers.contains(QLatin1String("US")));
        localDE->setChecked(providers.contains(QLatin1String("DE")));
    });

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
        deleteCompl->setCurrentIndex(PagesDeleteComplValues.indexOf(Settings::ToDos::DeleteCompletedDaysAfter.Get()));
    });
    todos->OnStore([deleteCompl] {
        if (deleteCompl->currentIndex() >= 0)
            Settings::ToDos::DeleteCompletedDaysAfter = PagesDeleteComplValues.value(deleteCompl->currentIndex());
    });
    PagesCheck(*todos, QStringLiteral("ToDosNoneTimeOnCheckCB"), 1523, Settings::ToDos::NoneTimeOnCheck);
    PagesCheck(*todos, QStringLiteral("ToDosShowInScheduleCB"), 1524, Settings::ToDos::ShowInSchedule);
    PagesCheck(*todos, QStringLiteral("ToDosShowSubCB"), 970, Settings::ToDos::ShowSubCount);
    PagesCheck(*todos, QStringLiteral("ToDosNoDateOnTopCB"), 1528, Settings::ToDos::NoDateOnTop);
    QCheckBox* todoStrike = todos->AddCheck(QStringLiteral("ToDosDontStrikeCB"), 1640);
    todos->OnFill([todoStrike] { todoStrike->setChecked(UIValues::ToDos::DontStrike); });
    todos->OnStore([todoStrike] { UIValues::ToDos::DontStrike = todoStrike->isChecked(); });
    PagesCheck(*todos, QStringLiteral("ToDosDontGroupCompletedCB"), 1644, Settings::ToDos::DontGroupCompleted);
    PagesColor(*todos, QStringLiteral("ToDosOverdueColorCB"), TColorListKind::clC, Settings::ToDos::OverdueColor);
    QComboBox* todoPart = todos->AddList(QStringLiteral("ToDosPartItemsCB"), PagesParts(1572));
    todos->OnFill([todoPart] {
        const int value = Settings::ToDos::DontAskForPartItems;
        todoPart->setCurrentIndex(value == -1 ? 2 : value);
    });
    todos->OnStore([todoPart] {
        Settings::ToDos::DontAskForPartItems = todoPart->currentIndex() == 2 ? -1 : todoPart->currentIndex();
    });
    QCheckBox* viewList = todos->AddCheck(QStringLiteral("ToDosViewOptionsListCB"), 1641);
    todos->OnFill([viewList] { viewList->setChecked(Settings::ToDos::ViewOptionsList != 1); });
    todos->OnStore([viewList] {
        if (!viewList->isChecked())
            Settings::ToDos::ViewOptionsList = 1;
        else if (Settings::ToDos::ViewOptionsList == 1)
            Settings::ToDos::ViewOptionsList = 0;
    });
    QCheckBox* calcParent = todos->AddCheck(QStringLiteral("ToDosCalcParentCompletionCB"), 1642);
    todos->OnFill([calcParent] { calcParent->setChecked(Settings::ToDos::CalcParentCompletion == 1); });
    todos->OnStore([calcParent] {
        if (calcParent->isChecked())
            Settings::ToDos::CalcParentCompletion = 1;
        else if (Settings::ToDos::CalcParentCompletion == 1)
            Settings::ToDos::CalcParentCompletion = 0;
    });
    QComboBox* defList = todos->AddList(QStringLiteral("ToDosDefListCB"), {});
    todos->OnFill([this, defList] {
        if (!FToDoLists) {
            defList->setEnabled(false);
            return;
        }
        FillToDoListCombo(FToDoLists.get(), defList, ReadParam2(*FDB, OptionsParamName("DefaultToDoList"), 0).toInt(),
                          false);
    });

    // Notes.
    TOptionsPage* notes = page("NotesTS", 123);
    PagesColor(*notes, QStringLiteral("NotesBackColorCB"), TColorListKind::clD, Settings::Notes::BackColor, 0x1FFFFFFF);
    PagesColor(*notes, QStringLiteral("NotesTreeBackColorCB"), TColorListKind::clD, Settings::Notes::TreeBackColor,
               0x1FFFFFFF);
    PagesFontEdit(*notes, QStringLiteral("NotesFontEd"), Settings::NotesDefFont::Keys);
    PagesCheck(*notes, QStringLiteral("NotesShowSubCB"), 970, Settings::Notes::ShowSubCount);
    PagesCheck(*notes, QStringLiteral("NotesShowTreeLinesCB"), 973, Settings::Notes::ShowTreeLines);
    PagesCheck(*notes, QStringLiteral("NotesAnchorLineToMarkerCB"), 1624, Settings::Notes::AnchorLineToMarker);
    PagesColor(*notes, QStringLiteral("NotesAnchorLineColorCB"), TColorListKind::clA, Settings::Notes::AnchorLineColor,
               0x1FFFFFFF);

    // Sticky notes.
    TOptionsPage* sticky = page("StickyTS", 1466);
    PagesColor(*sticky, QStringLiteral("StDefColorCB"), TColorListKind::clE, Settings::Sticky::Color);
    PagesSpin(*sticky, QStringLiteral("StDefWidthUD"), 60, 1000, Settings::Sticky::Width, 0, 10);
    PagesSpin(*sticky, QStringLiteral("StDefHeightUD"), 40, 1000, Settings::Sticky::Height, 0, 10);

    // Contacts.
    TOptionsPage* contacts = page("ContactsTS", 124);
    PagesCheck(*contacts, QStringLiteral("ContCollectEmailsCB"), 1590, Settings::Contacts::CollectEmails);
    PagesCheck(*contacts, QStringLiteral("ContNoPictureCB"), 3234, Settings::Contacts::NoPicture);
    QLineEdit* exitCode = PagesEdit(*contacts, QStringLiteral("ContExitCodeEd"), 1428);
    contacts->OnFill([exitCode] { exitCode->setText(Settings::Contacts::ExitCode.Get()); });
    contacts->OnStore([exitCode] { Settings::Contacts::ExitCode = exitCode->text(); });
    PagesCheck(*contacts, QStringLiteral("ContGroupsShowTreeLinesCB"), 974, Settings::Contacts::GroupsShowTreeLines);

    // Mail.
    TOptionsPage* mail = page("MailTS", 127);
    PagesCheck(*mail, QStringLiteral("MailSendImmCB"), 1479, Settings::Mail::SendImmediately);
    PagesCheck(*mail, QStringLiteral("MailSendAllOnExitCB"), 6656, Settings::Mail::SendAllOnExit);
    PagesCheck(*mail, QStringLiteral("MailCheckDefClientCB"), 1550, Settings::Mail::CheckDefClient);
    auto* defClientBtn = new QPushButton(mail);
    defClientBtn->setObjectName(QStringLiteral("MailDefClientCheckBtn"));
    SetTag(defClientBtn, -1556);
    mail->AddRow(defClientBtn);
    mail->OnFill([this, defClientBtn] { defClientBtn->setEnabled(!Packaged && FDB && GetDefAccountID(*FDB) != 0); });
    PagesCheck(*mail, QStringLiteral("MailCheckAttCB"), 6088, Settings::Mail::CheckForMissingAttachments);
    auto* keywordsBtn = new QPushButton(mail);
    keywordsBtn->setObjectName(QStringLiteral("MailKeywordsBtn"));
    SetTag(keywordsBtn, -6090);
    mail->AddRow(keywordsBtn);
    connect(keywordsBtn, &QPushButton::clicked, this, [this] {
        if (ShowKeywordDialog(this, FMailAttKeywords)) UpdateButtons();
    });
    mail->OnFill([this] { FMailAttKeywords = Settings::Mail::MailAttachmentsKeywords.Get(); });
    PagesCheck(*mail, QStringLiteral("MailCheckSubjCB"), 6095, Settings::Mail::CheckForEmptySubject);
    PagesCheck(*mail, QStringLiteral("MailNeverSendRRCB"), 1599, Settings::Mail::NeverSendReadReceipt);
    PagesCheck(*mail, QStringLiteral("MailShowProgressDialogCB"), 8672, Settings::Mail::ShowProgressDialog);

    // Mail display.
    TOptionsPage* display = page("MailDisplayTS", 1531);
    PagesRadio(*display, QStringLiteral("MailDefHTMLRB"), 6220);
    QRadioButton* plain = PagesRadio(*display, QStringLiteral("MailDefPlainRB"), 6221);
    display->OnFill([this, plain] {
        (Settings::Mail::DefTextFormat ? plain : Control<QRadioButton>(QStringLiteral("MailDefHTMLRB")))
            ->setChecked(true);
    });
    display->OnStore([plain] { Settings::Mail::DefTextFormat = plain->isChecked(); });
    PagesFontEdit(*display, QStringLiteral("MailFontEd"), Settings::MailDefFont::Keys);
    PagesColor(*display, QStringLiteral("MailBackColorCB"), TColorListKind::clB, Settings::Mail::BackColor);
    PagesCheck(*display, QStringLiteral("MailReplyFormatCB"), 1493, Settings::Mail::ReplyFormat);
    QCheckBox* markRead = display->AddCheck(QStringLiteral("MailMarkReadCB"), 1553);
    auto* markReadUD = new QSpinBox(display);
    markReadUD->setObjectName(QStringLiteral("MailMarkReadUD"));
    markReadUD->setRange(-1, 60);
    display->AddRow(markReadUD);
    display->OnFill([markRead, markReadUD] {
        const int value = Settings::Mail::MarkReadAfter;
        markRead->setChecked(value >= 0);
        markReadUD->setValue(value >= 0 ? value : 0);
    });
    display->OnStore([markRead, markReadUD] {
        Settings::Mail::MarkReadAfter = markRead->isChecked() ? markReadUD->value() : -1;
    });
    PagesCheck(*display, QStringLiteral("MailReplyNumbersCB"), 1530, Settings::Mail::ReplyNumbers);
    PagesCheck(*display, QStringLiteral("MailDontDownloadImagesCB"), 1593, Settings::Mail::DontDownloadImages);
    PagesCheck(*display, QStringLiteral("MailImagesCollectedCB"), 1594, Settings::Mail::ImagesCollected);
    display->AddCheck(QStringLiteral("MailAutosaveCB"), 1532);
    PagesSpin(*display, QStringLiteral("MailAutosaveUD"), -1, 60, Settings::Mail::AutoSaveAfter);
    PagesCheck(*display, QStringLiteral("MailShowNextCB"), 1534, Settings::Mail::ShowNext);
    PagesCheck(*display, QStringLiteral("MailQuoteAllCB"), 6653, Settings::Mail::DontQuote, true);
    PagesCheck(*display, QStringLiteral("MailQuoteSelCB"), 6657, Settings::Mail::QuoteSelected);
    PagesCheck(*display, QStringLiteral("MailEditSubjectCB"), 1521, Settings::Mail::EditSubject);
    QComboBox* contType = display->AddList(QStringLiteral("MailContTypeCB"), {});
    display->OnFill([contType] {
        contType->clear();
        const QStringList parts = PagesParts(1045);
        for (int i = 0; i < parts.size(); ++i) contType->addItem(parts[i], i);
        if (contType->count() > 1) {
            const QString text = contType->itemText(1);
            contType->removeItem(1);
            contType->insertItem(0, text, 1);
        }
        contType->setCurrentIndex(contType->findData(Settings::Mail::ContactsShowType2.Get()));
    });
    display->OnStore([contType] {
        if (contType->currentIndex() >= 0) Settings::Mail::ContactsShowType2 = contType->currentData().toInt();
    });
    PagesCheck(*display, QStringLiteral("MailContNameForCB"), 1046, Settings::Mail::ContacsNameOnlyFor);

    // Mail notifications: the system group only where notices can be shown.
    TOptionsPage* notif = page("MailNotifTS", 1535);
    auto* sysPan = new QGroupBox(notif);
    sysPan->setObjectName(QStringLiteral("MailNotifSysPan"));
    SetTag(sysPan, -1536);
    auto* sysLayout = new QVBoxLayout(sysPan);
    auto* toasts = new QCheckBox(sysPan);
    toasts->setObjectName(QStringLiteral("MailShowToastsCB"));
    SetTag(toasts, -8750);
    auto* individual = new QRadioButton(sysPan);
    individual->setObjectName(QStringLiteral("MailShowIndividualRB"));
    SetTag(individual, -8751);
    auto* totalOnly = new QRadioButton(sysPan);
    totalOnly->setObjectName(QStringLiteral("MailShowTotalOnlyRB"));
    SetTag(totalOnly, -8752);
    for (QWidget* w : std::initializer_list<QWidget*>{toasts, individual, totalOnly}) sysLayout->addWidget(w);
    connect(toasts, &QCheckBox::stateChanged, this, [this] { UpdateButtons(); });
    notif->AddRow(sysPan);
    notif->OnFill([this, sysPan, toasts, individual, totalOnly] {
        FSystemNotifications = bool(ShellServicesTable().ShowNotice);
        sysPan->setVisible(FSystemNotifications);
        toasts->setChecked(Settings::Mail::ShowToasts);
        (Settings::Mail::ShowIndividual ? individual : totalOnly)->setChecked(true);
    });
    notif->OnStore([this, toasts, individual] {
        if (!FSystemNotifications) return;
        Settings::Mail::ShowToasts = toasts->isChecked();
        Settings::Mail::ShowIndividual = individual->isChecked();
    });
    // The program's own notice group; it is 70 pixels high when it stands alone.
    auto* vexaPan = new QGroupBox(notif);
    vexaPan->setObjectName(QStringLiteral("MailNotifVexaPan"));
    SetTag(vexaPan, -1537);
    auto* vexaLayout = new QVBoxLayout(vexaPan);
    vexaLayout->setContentsMargins(0, 0, 0, 0);
    notif->AddRow(vexaPan);
    auto* playSound = new QCheckBox(vexaPan);
    playSound->setObjectName(QStringLiteral("MailPlaySoundCB"));
    SetTag(playSound, -6425);
    vexaLayout->addWidget(playSound);
    connect(playSound, &QCheckBox::stateChanged, this, [this] { UpdateButtons(); });
    notif->OnFill([playSound] { playSound->setChecked(Settings::Mail::PlaySound); });
    notif->OnStore([playSound] { Settings::Mail::PlaySound = playSound->isChecked(); });
    auto* soundFile = new QLineEdit(vexaPan);
    soundFile->setObjectName(QStringLiteral("MailSoundFileEd"));
    vexaLayout->addWidget(soundFile);
    connect(soundFile, &QLineEdit::textEdited, this, [this] { UpdateButtons(); });
    notif->OnFill([this, vexaPan] {
        if (!FSystemNotifications) vexaPan->setFixedHeight(ScaleByDPI(70));
    });
    notif->OnFill([soundFile] { soundFile->setText(Settings::Mail::SoundFile.Get()); });
    notif->OnStore([soundFile] { Settings::Mail::SoundFile = soundFile->text(); });

    // Quick actions.
    TOptionsPage* quick = page("MailQuickActionsTS", 6700);
    QList<QComboBox*> actions;
    for (int i = 1; i <= 3; ++i) actions << quick->AddList(QStringLiteral("MailAction%1CB").arg(i), {});
    quick->OnFill([actions] {
        Settings::Mail::QAActions = NormalizeQuickActions(Settings::Mail::QAActions.Get());
        const QString code = Settings::Mail::QAActions.Get();
        for (int i = 0; i < 3; ++i) {
            FillQuickActionCombo(actions[i]);
            actions[i]->setCurrentIndex(actions[i]->findData(code.mid(i, 1).toInt()));
            SetTag(actions[i], actions[i]->currentIndex());
        }
    });
    quick->OnStore([actions] {
        QString code;
        for (QComboBox* combo : actions) code += QString::number(combo->currentData().toInt());
        Settings::Mail::QAActions = code;
    });
    QComboBox* delArch = quick->AddList(QStringLiteral("MailAction4CB"), {});
    quick->OnFill([delArch] {
        delArch->clear();
        delArch->addItem(GetLangStr(34), 1);
        delArch->addItem(GetLangStr(6165), 2);
        delArch->addItem(GetLangStr(899), 0);
        delArch->setCurrentIndex(delArch->findData(Settings::Mail::QADelArch.Get()));
    });
    quick->OnStore([delArch] {
        if (delArch->currentIndex() >= 0) Settings::Mail::QADelArch = delArch->currentData().toInt();
    });

    TOptionsPage* translation = page("TranslationTS", 1660);
    QCheckBox* transEnabled = translation->AddCheck(QStringLiteral("MailTransEnabledCB"), 1661);
    translation->OnFill([transEnabled] { transEnabled->setChecked(UIValues::Mail::TranslationEnabled); });
    translation->OnStore([transEnabled] { UIValues::Mail::TranslationEnabled = transEnabled->isChecked(); });
    // The languages named in the user-interface language, sorted by those names.
    QComboBox* transLang = translation->AddList(QStringLiteral("MailTransLangCB"), {});
    auto* never = new QListWidget(translation);
    never->setObjectName(QStringLiteral("MailTransNeverLB"));
    translation->AddRow(never);
    translation->OnFill([transLang, never] {
        const QString ui = LanguageOfUIFile(Settings::Options::LanguageFile.Get());
        QList<std::pair<QString, QString>> languages; // name, code
        {
            TTranslatorLanguages& list = TranslatorLanguages();
            std::lock_guard lock(list.Lock());
            for (const auto& language : list.List()) languages.append({language->NatNameOn(ui), language->ID()});
        }
        std::sort(languages.begin(), languages.end());
        const QSignalBlocker blocker(transLang);
        transLang->clear();
        for (const auto& [name, code] : languages) transLang->addItem(name, code);
        const QString wanted = UIValues::Mail::TranslationLanguage.Get().isEmpty()
                                   ? ui
                                   : UIValues::Mail::TranslationLanguage.Get();
        int selected = -1;
        for (int i = transLang->count() - 1; i >= 0 && selected < 0; --i)
            if (transLang->itemData(i).toString() == wanted) selected = i;
        transLang->setCurrentIndex(selected);
        never->clear();
        QList<std::pair<QString, QString>> listed;
        for (const QString& code : Settings::Mail::TranslationNever.Get().split(u',', Qt::SkipEmptyParts))
            for (const auto& language : languages)
                if (language.second == code.trimmed()) {
                    listed.append(language);
                    break;
                }
        std::sort(listed.begin(), listed.end());
        for (const auto& [name, code] : listed) {
            auto* item = new QListWidgetItem(name, never);
            item->setData(Qt::UserRole, code);
        }
    });
    translation->OnStore([transLang, never] {
        const QString ui = LanguageOfUIFile(Settings::Options::LanguageFile.Get());
        const QString code = transLang->currentIndex() >= 0 ? transLang->currentData().toString() : QString();
        UIValues::Mail::TranslationLanguage = code == ui ? QString() : code;
        QStringList codes;
        for (int i = 0; i < never->count(); ++i) codes << never->item(i)->data(Qt::UserRole).toString();
        Settings::Mail::TranslationNever = codes.join(u',');
    });

    // Spam filter.
    TOptionsPage* spam = page("SpamTS", 1540);
    PagesCheck(*spam, QStringLiteral("SpamExclContCB"), 1542, Settings::SpamFilter::ExclContacts);
    PagesCheck(*spam, QStringLiteral("SpamMarkReadCB"), 1543, Settings::SpamFilter::MarkRead);
    PagesRadio(*spam, QStringLiteral("SpamMoveRB"), 1545);
    QRadioButton* spamDelete = PagesRadio(*spam, QStringLiteral("SpamDeleteRB"), 1546);
    spam->OnFill([this, spamDelete] {
        (Settings::SpamFilter::Delete ? spamDelete : Control<QRadioButton>(QStringLiteral("SpamMoveRB")))
            ->setChecked(true);
    });
    spam->OnStore([spamDelete] { Settings::SpamFilter::Delete = spamDelete->isChecked(); });
    auto* spamReset = new QPushButton(spam);
    spamReset->setObjectName(QStringLiteral("SpamResetBtn"));
    SetTag(spamReset, -1547);
    spam->AddRow(spamReset);
    spam->OnFill([this, spamReset] { spamReset->setVisible(FDB != nullptr); });

    // Passwords.
    BuildPasswordsPage(*this, *page("PasswordsTS", 128));

    // Trash.
    TOptionsPage* trash = page("TrashTS", 126);
    PagesCheck(*trash, QStringLiteral("TrashDisabledCB"), 1560, Settings::Trash::Enabled, true);
    QCheckBox* cleaning = trash->AddCheck(QStringLiteral("CleaningCB"), 1457);
    QRadioButton* autoPurge = PagesRadio(*trash, QStringLiteral("AutoPurgeRB"), 1458);
    auto* purgeUD = new QSpinBox(trash);
    purgeUD->setObjectName(QStringLiteral("AutoPurgeUD"));
    purgeUD->setRange(1, 1000);
    trash->AddRow(purgeUD);
    QRadioButton* emptyTrash = PagesRadio(*trash, QStringLiteral("EmptyTrashRB"), 1403);
    trash->OnFill([=] {
        const int days = Settings::Trash::DeleteDays;
        cleaning->setChecked(days >= 0);
        (days > 0 || days < 0 ? autoPurge : emptyTrash)->setChecked(true);
        purgeUD->setValue(days > 0 ? days : 30);
    });
    trash->OnStore([=] {
        const int days = Settings::Trash::DeleteDays;
        if (!cleaning->isChecked())
            Settings::Trash::DeleteDays = -1;
        else if (emptyTrash->isChecked())
            Settings::Trash::DeleteDays = 0;
        else if (purgeUD->value() != std::clamp(days, 1, 1000) || days <= 0)
            Settings::Trash::DeleteDays = purgeUD->value();
    });

    // Sync.
    TOptionsPage* sync = page("TabSheet2", 168);
    PagesCheck(*sync, QStringLiteral("SyncFullLogsCB"), 1555, Settings::Sync::FullLogs);
    QComboBox* conflict = sync->AddList(QStringLiteral("SyncConflictRG"), PagesParts(1703));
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
    subs->OnFill([this, addSubs] { addSubs->setEnabled(FDB != nullptr); });
    QComboBox* assignedColor = subs->AddList(QStringLiteral("SubsAssignedColorCB"), {});
    subs->OnFill([assignedColor] { FillColorList(assignedColor, TColorListKind::clA, 0x000000); });

    // Security: the module locks.
    BuildSecurityPage(*this, *page("SecurityTS", 1460));

    // The profile editor, shown for a profile node only.
    page("SyncTS", 0);
}

bool TOptionsDialog::OKBtnClick() {
    TOptionsPageHooks& hooks = OptionsPageHooks();
    auto* main = dynamic_cast<TMainForm*>(MainForm());
    // Every check that may refuse runs before anything is written, so a
    // refusal leaves the settings and the database as they were.
    if (!(hooks.StoreSyncParams ? hooks.StoreSyncParams(*this) : StoreSyncParams())) return false;
    auto* copies = Control<QSpinBox>(QStringLiteral("BackupCopUD"));
    FBackupChanged = FBackupChanged || (copies && copies->value() != Settings::Backup::Copies) ||
                     Settings::Backup::OnlineType != 0;
    if (hooks.CheckCloudBackupSpace && hooks.CheckCloudBackupSpace(*this, false)) return false;
    auto* reminder = Control<QComboBox>(QStringLiteral("TasksDefReminderCB"));
    int newReminder = Settings::Tasks::DefaultReminderMinutesBefore;
    if (reminder && reminder->currentIndex() >= 0 && reminder->currentIndex() < reminder->count() - 1) {
        newReminder = reminder->currentIndex() == 0
                          ? -1
                          : int(std::lround(reminder->currentData().toLongLong() / 60.0));
    }
    FReminderAnswer = -1;
    if (FDB && newReminder != Settings::Tasks::DefaultReminderMinutesBefore) {
        const QString text = GetLangStr(925);
        QString caption = text;
        caption.remove(u'&').remove(u':');
        FReminderAnswer = ShowMessageBoxOwned(this, text, caption, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (FReminderAnswer != IDYES && FReminderAnswer != IDNO) return false;
    }
    const bool applyEnabled = ApplyBtn->isEnabled();

    // Default reminder.
    if (FReminderAnswer == IDYES && FCalendars) {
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
    general->Store();
    const bool singleCopy = Control<QCheckBox>(QStringLiteral("SingleCopyCB"))->isChecked();
    Settings::Options::SingleCopy = singleCopy;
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
        if (combo->currentText() != combo->property("ShownFormat").toString() || !setting->Get().isEmpty())
            *setting = combo->currentText();
    }
    SetupDateTimeFormats();

    // Sync, auto-save, backup, sticky notes, start module, appearance and Today values.
    for (const char* name : {"TabSheet2", "AutoSaveTS", "BackupTS", "StickyTS", "TodayTS"})
        Page(QString::fromLatin1(name))->Store();
    auto* startLast = Control<QRadioButton>(QStringLiteral("StartLastRB"));
    auto* startModuleCB = Control<QComboBox>(QStringLiteral("StartModuleCB"));
    Settings::Options::StartModule = startLast->isChecked() || startModuleCB->currentIndex() < 0
                                         ? -1
                                         : startModuleCB->currentData().toInt();
    bool sizeOk = false;
    const int size = Control<QComboBox>(QStringLiteral("FontSizeCB"))->currentText().trimmed().toInt(&sizeOk);
    if (sizeOk) Settings::Layout::FontSize = size;
    Settings::Layout::SubFormSmallFont = Control<QCheckBox>(QStringLiteral("SubFormSmallFontCB"))->isChecked();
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
        if (Control<QCheckBox>(QStringLiteral("StartMenuCB"))->isChecked())
            CreateStartMenuGroup(FStartMenuGroup, program);
        else if (!FStartMenuGroup.isEmpty())
            QDir(FStartMenuGroup).removeRecursively();
    }

    // Calendar and calendar views; the default calendar.
    Page(QStringLiteral("SheduleTS"))->Store();
    Page(QStringLiteral("TaskViewOptTS"))->Store();
    if (auto* cal = Control<QComboBox>(QStringLiteral("TasksDefCalendarCB")); FDB && cal->currentIndex() >= 0)
        WriteParam2(*FDB, OptionsParamName("DefaultCalendar"), QString::number(cal->currentData().toLongLong()), 0);

    // Weather.
    {
        const bool chosen = !FWeatherDescr.isEmpty() && FWeatherDescr != QLatin1String("0");
        const bool enabled = Control<QCheckBox>(QStringLiteral("WeatherCB"))->isChecked() && chosen;
        QString providers;
        if (Control<QCheckBox>(QStringLiteral("WeatherLocalUSCB"))->isChecked()) providers += QStringLiteral("US ");
        if (Control<QCheckBox>(QStringLiteral("WeatherLocalDECB"))->isChecked()) providers += QStringLiteral("DE ");
        const int units = std::max(0, Control<QComboBox>(QStringLiteral("WeatherTempRG"))->currentIndex());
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
        QStringList history = Settings::Tasks::WeatherLocHistory.Get();
        const auto entryName = [](const QString& Entry) { return Entry.section(u'=', 0, 0); };
        for (qsizetype i = history.size() - 1; i >= 0; --i)
            if (combo->findText(entryName(history[i])) < 0) history.removeAt(i);
        const bool known = std::any_of(history.begin(), history.end(),
                                       [&](const QString& e) { return entryName(e) == FWeatherDescr; });
        if (enabled && FWeatherLat != 999 && FWeatherLng != 999 && FWeatherDescr != QLatin1String("0") &&
            FWeatherDescr != GetLangStr(8214) && FWeatherDescr != QLatin1String("1") && !known)
            history.prepend(FWeatherDescr + u'=' + QString::number(FWeatherLat) + u';' + QString::number(FWeatherLng));
        Settings::Tasks::WeatherLocHistory = history;
        FillWeatherLocationCombo();
    }

    // Google Meet: the program's account takes the dialog's copy.
    {
        const TGoogleMeetAccountRef account = OptionsGoogleMeetAccount();
        account.EMail = FGoogleMeetEMail;
        account.RefreshToken = FGoogleMeetToken;
    }

    // To-dos and the default list; notes, spelling, contacts.
    Page(QStringLiteral("ToDosTS"))->Store();
    if (auto* list = Control<QComboBox>(QStringLiteral("ToDosDefListCB")); FDB && list->currentIndex() >= 0)
        WriteParam2(*FDB, OptionsParamName("DefaultToDoList"), QString::number(list->currentData().toLongLong()), 0);
    for (const char* name : {"NotesTS", "SpellingTS", "ContactsTS"}) Page(QString::fromLatin1(name))->Store();
    {
        auto* edit = Control<QLineEdit>(QStringLiteral("NotesFontEd"));
        if (edit->font() != Settings::NotesDefFont::Keys.Font()) Settings::NotesDefFont::Keys.SetFont(edit->font());
        // Each listed dictionary follows its check mark; the setting then
        // names the switched-off ones.
        auto* list = Control<QListWidget>(QStringLiteral("DictionariesLB"));
        if (list->count() > 0) {
            TDictionaries& dictionaries = GetSpell().Dictionaries();
            for (int i = 0; i < list->count(); ++i) {
                const int index = dictionaries.IndexOfDictionary(list->item(i)->data(Qt::UserRole).toString());
                if (index >= 0) dictionaries.Get(index)->SetActive(list->item(i)->checkState() == Qt::Checked);
            }
            Settings::Options::SpellNotActiveDict = dictionaries.GetNotActiveDictStr();
        }
    }

    // Mail.
    for (const char* name : {"MailTS", "MailDisplayTS", "MailNotifTS", "MailQuickActionsTS", "TranslationTS"})
        Page(QString::fromLatin1(name))->Store();
    Settings::Mail::MailAttachmentsKeywords = FMailAttKeywords;

    // The default mail font; a new name or size is counted.
    {
        auto* edit = Control<QLineEdit>(QStringLiteral("MailFontEd"));
        const QFont current = Settings::MailDefFont::Keys.Font();
        if (edit->font().family() != current.family() || edit->font().pointSize() != current.pointSize()) {
            SendAnaliticsEvent(QStringLiteral("MailFontOptions"), edit->text());
            Settings::MailDefFont::Keys.SetFont(edit->font());
        }
    }

    // Trash, locks, security.
    Page(QStringLiteral("TrashTS"))->Store();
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
            const quint32 data = (*it)->data(0, Qt::UserRole).toUInt();
            const size_t index = data >> 16;
            if (index >= table.size()) continue;
            const TShortCut word = TShortCut(data & 0xFFFF);
            ClearCannedResponseShortcut(word);
            if (word != GetShortCut(table[index].Command, false)) SetShortCut(table[index].Command, word);
        }
        TShortCutSettings shortcuts = ShortCutSettings();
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
        for (int position = 0; position < list->count() && position < ModuleCount; ++position) {
            const int module = list->item(position)->data(Qt::UserRole).toInt();
            ModuleOrder[position] = module;
            ModulePosition[module] = position;
            const bool on = list->item(position)->checkState() == Qt::Checked;
            if (on != ModuleEnabled[module]) FNeedReopen = true;
            ModuleEnabled[module] = on;
        }
        Settings::Options::ModulesOrder = EncodeModulesOrder();
        Settings::Options::DisabledViewModes = EncodeDisabledModules();
    }

    // Passwords, spam filter, previous versions.
    for (const char* name : {"PasswordsTS", "SpamTS", "PrevVersionsTS"}) Page(QString::fromLatin1(name))->Store();

    // Theme: a switch of the look posts the style change and moves the
    // line colours that belong to the old look to the new one's.
    {
        const int item = Control<QComboBox>(QStringLiteral("ThemeCB"))->currentIndex();
        const int t = item <= 0 ? 2 : item - 1;
        const bool newDark = t == 1 || (t == 2 && SystemUsesDarkTheme());
        const bool oldDark = IsDarkTheme();
        Settings::Options::Theme = t;
        if (newDark != oldDark) {
            if (main) QCoreApplication::postEvent(main, new QEvent(QEvent::Type(TMainForm::ThemeChangedMessage)));
            const int alt = Settings::Options::AlternateLinesColor;
            if (alt == 0x383838 && !newDark)
                Settings::Options::AlternateLinesColor = 0xFFEEEE;
            else if (alt == 0xFFEEEE && newDark)
                Settings::Options::AlternateLinesColor = 0x383838;
            else
                Settings::Options::AlternateLinesColor = AdjustHSLLuminance(alt, newDark);
            const int grid = Settings::Options::GridLinesColor;
            if (grid == 0x626262 && !newDark) Settings::Options::GridLinesColor = 0xE3E3E3;
            if (grid == 0xE3E3E3 && newDark) Settings::Options::GridLinesColor = 0x626262;
            FillColorList(Control<QComboBox>(QStringLiteral("GridLinesColorCB")), TColorListKind::clA,
                          Settings::Options::GridLinesColor);
            FillColorList(Control<QComboBox>(QStringLiteral("AlternateLinesColorCB")), TColorListKind::clB,
                          Settings::Options::AlternateLinesColor);
        }
    }

    // Sync profiles.
    StoreSyncProfiles();
    if (FSyncParamChanged) {
        ShowMessageBoxOwned(this, GetLangStr(1554), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        FSyncParamChanged = false;
    }

    FChanged = true;
    ApplyBtn->setEnabled(false);
    return true;
}

void TOptionsDialog::WaitForSyncRunsToEnd(const QList<qint32>& IDs) {
    TShellServices& services = ShellServicesTable();
    if (!services.GetSyncThreadState || IDs.isEmpty()) return;
    auto busy = [&] {
        for (qint32 id : IDs) {
            const TShellServices::TSyncThreadState state = services.GetSyncThreadState(id);
            if (state.Registered && !state.Finished) return true;
        }
        return false;
    };
    if (!busy()) return;
    // The runs end on their own threads; the event loop keeps running so
    // that what they hand to this thread gets through.
    QLabel notice(this, Qt::ToolTip);
    notice.setText(GetLangStr(168));
    notice.show();
    while (busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void TOptionsDialog::StoreSyncProfiles() {
    TShellServices& services = ShellServicesTable();
    auto* main = dynamic_cast<TMainForm*>(MainForm());
    if (FThreadParams) {
        // A feed's containers take its new name and colour with the profiles.
        FDB->StartTransaction(1);
        try {
            ApplyFeedRenames();
            FThreadParams->Store(true);
            FDB->CommitTransaction(1);
        } catch (...) {
            FDB->RollbackTransaction(1);
            throw;
        }
        QList<qint32> deleted;
        for (qsizetype i = FThreadParams->Count() - 1; i >= 0; --i) {
            TThreadParam* profile = FThreadParams->Get(i);
            if (profile->SyncType() != stUnknown) continue;
            const qint32 id = profile->idThreadParam();
            FAddedSubs.removeAll(QString::number(id));
            if (services.StopSyncThread) services.StopSyncThread(id);
            deleted << id;
        }
        // A profile goes only after its run ended, so no run stores rows
        // for a profile that is gone.
        WaitForSyncRunsToEnd(deleted);
        for (qint32 id : deleted) {
            // The profile row and the sync rows of its run go together.
            const int type = FLoadedSyncTypes.value(id, int(stUnknown));
            FDB->StartTransaction(1);
            try {
                if (type != int(stUnknown)) {
                    TSQL& rows = *FDB->PrepareWriteSQL(
                        1, QStringLiteral("delete from SyncInfoView where SyncType=:P0 and idDevice=:P1"));
                    rows.Params()[0].SetAsInt64(type);
                    rows.Params()[1].SetAsInt64(id);
                    rows.ExecQuery();
                }
                TSQL& row = *FDB->PrepareWriteSQL(1, QStringLiteral("delete from ThreadView where idThread=:P0"));
                row.Params()[0].SetAsInt64(id);
                row.ExecQuery();
                FDB->CommitTransaction(1);
            } catch (...) {
                FDB->RollbackTransaction(1);
                throw;
            }
            // What the profile made (calendars, categories, lists) and its secrets.
            FThreadParams->DeleteParam(id);
        }
        if (FGoogleSyncAllCalChanged && FDB) {
            // The Google runs stop before their pairs are cleared: a run
            // storing pairs over the cleared table would duplicate items.
            QList<qint32> google;
            for (qsizetype i = 0; i < FThreadParams->Count(); ++i)
                if (FThreadParams->Get(i)->SyncType() == stGoogle) google << FThreadParams->Get(i)->idThreadParam();
            for (qint32 id : google)
                if (services.StopSyncThread) services.StopSyncThread(id);
            WaitForSyncRunsToEnd(google);
            FDB->StartTransaction(1);
            try {
                TSQL& query = *FDB->PrepareWriteSQL(1, QStringLiteral("delete from SyncInfoView where SyncType=:P0"));
                query.Params()[0].SetAsInt64(int(stGoogle));
                query.ExecQuery();
                FDB->CommitTransaction(1);
            } catch (...) {
                FDB->RollbackTransaction(1);
                throw;
            }
            for (qint32 id : google)
                if (!FGoogleSyncCalChanged.contains(QString::number(id))) FGoogleSyncCalChanged << QString::number(id);
            FGoogleSyncAllCalChanged = false;
        }
        for (const QStringList* ids : {&FAddedSubs, &FGoogleSyncCalChanged})
            for (const QString& id : *ids)
                if (services.StartSyncThread) services.StartSyncThread(id.toInt());
        FAddedSubs.clear();
        FGoogleSyncCalChanged.clear();
        if (FDB) {
            FDB->StartTransaction(1);
            try {
                FDB->PrepareWriteSQL(1, QStringLiteral("delete from ThreadView where SyncType=0"))->ExecQuery();
                FDB->CommitTransaction(1);
            } catch (...) {
                FDB->RollbackTransaction(1);
                throw;
            }
        }
        if (main) main->DeleteGoogleSharedCategories();
        FThreadsUpdate = true;
    }
}
