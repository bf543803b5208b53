/*
 * Builds the general, modules, today, calendar, passwords and security pages of the options dialog
 * and handles their controls. One TGeneralPages object per dialog, created by the first Build call
 * and owned by the dialog, receives the signals; it finds controls by object name through
 * FDialog.Control, so those names tie builders and handlers together. Builders register fill steps
 * that copy settings into controls and, for some controls, store steps that copy them back. Many
 * handlers hang on signals that code-made changes don't raise, so the fill steps call them
 * directly; elsewhere signal blockers or FMovingModules hold handlers back while code changes a
 * list. ConnectOtherPages attaches to combo boxes of other pages, so it must run after those are
 * built.
 */
#include "admin/options/GeneralPages.h"

#include "admin/options/OptionsDlg.h"
#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Autostart.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/Modules.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "mail/setup/MailFoldersDlg.h"
#include "modules/frames/RemBeforeDlg.h"
#include "core/settings/ActionLog.h"
#include "core/utils/Colors.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/ControlHelpers.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/pickers/SelectCategories.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTimeEdit>
#include <cmath>

namespace {

// A bound spin edit keeps a stored value outside its range unless the user
// moved it: the shown value is the clamped one.
// The labels of the Today page's day counts.
constexpr int GPTextDaysAhead = 1583, GPTextDaysBack = 1592;

QSpinBox* GPSpin(TOptionsPage& Page, QWidget* Parent, QBoxLayout* Layout, const QString& Name, int Min, int Max,
                 TIntSetting& Setting, int LabelText = 0) {
    return OptionsSpin(Page, Name, Min, Max, Setting, LabelText, 1, Parent, Layout);
}

QCheckBox* GPCheck(TOptionsPage& Page, QWidget* Parent, QBoxLayout* Layout, const QString& Name, int Text,
                   TBoolSetting& Setting) {
    return OptionsCheck(Page, Name, Text, Setting, false, Parent, Layout);
}

// The buttons made here share the page as parent, and Qt makes radio buttons of one parent exclude
// each other. Another one added to the same page would join that group.
QRadioButton* GPRadio(TOptionsPage& Page, const QString& Name, int Text) {
    auto* radio = new QRadioButton(&Page);
    radio->setObjectName(Name);
    SetTag(radio, -Text);
    Page.AddRow(radio);
    QObject::connect(radio, &QRadioButton::toggled, &Page, [&Page] { Page.Dialog().UpdateButtons(); });
    return radio;
}

// The text number is stored negated as the tag and no caption is set here. The caller connects the
// click.
QPushButton* GPButton(QWidget* Parent, QBoxLayout* Layout, const QString& Name, int Text) {
    auto* button = new QPushButton(Parent);
    button->setObjectName(Name);
    SetTag(button, -Text);
    Layout->addWidget(button);
    return button;
}

// Changes of the preview aren't reported to the dialog, as it holds nothing to store.
QLineEdit* GPPreview(TOptionsPage& Page, const QString& Name) {
    auto* edit = new QLineEdit(&Page);
    edit->setObjectName(Name);
    edit->setReadOnly(true);
    Page.AddRow(edit);
    return edit;
}

// A check list of the switched-on modules in module order, each checked
// by bit (module index) of the mask.
QListWidget* GPModuleMask(TOptionsPage& Page, const QString& Name, TIntSetting& Setting) {
    auto* list = new QListWidget(&Page);
    list->setObjectName(Name);
    Page.AddRow(list);
    // Setting is captured by reference and must outlive the page. A mask of 5 ticks modules 0 and
    // 2; a module that is switched off gets no row even when its bit is set.
    Page.OnFill([list, &Setting] {
        // On the security page a tick can lead to a password request, so filling must not raise
        // itemChanged.
        const QSignalBlocker blocker(list);
        list->clear();
        for (int position = 0; position < ModuleCount; ++position) {
            const int module = ModuleOrder[position];
            if (!ModuleEnabled[module]) continue;
            auto* item = new QListWidgetItem(ModuleCaption(module), list);
            // Rows follow ModuleOrder and skip modules, so the row number isn't the bit number;
            // the module index has to travel with the item.
            item->setData(Qt::UserRole, module);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState((Setting.Get() >> module) & 1 ? Qt::Checked : Qt::Unchecked);
        }
    });
    return list;
}

QString GPParamName(const char* Name) {
    // Parameter names are cut to 20 characters: "TodayTasksShowCategories" becomes
    // "TodayTasksShowCatego". New names must still differ within that length.
    return QString::fromLatin1(Name).left(20);
}

// The position in the lock interval box is the index into this list, so its order must match the
// lines of text 2105.
const QList<int> GPLockIntervals = {0, 5, 30, 120};

// The user-interface boundary of a handler that calls out to other
// windows: an error is logged and shown, the page stays as it was.
template <class F> void GPGuarded(QWidget* Owner, const F& Work) {
    // Catches what derives from std::exception; anything else passes through.
    try {
        Work();
    } catch (const std::exception& e) {
        LogCurrentException();
        ShowMessageBoxOwned(Owner, QString::fromUtf8(e.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
}

// The default to-do list's items, drawn by the shared coloured-item painter.
class TGPListDelegate : public QStyledItemDelegate {
public:
    TGPListDelegate(QComboBox* Combo) : QStyledItemDelegate(Combo), FCombo(Combo) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // The combo is asked at paint time, so the items follow its enabled state without being
        // told.
        DrawCategoryComboItem(*Painter, Option, Index, FCombo->isEnabled());
    }

private:
    QComboBox* FCombo;
};

// A combo box that says when its list is about to drop down.
class TGPDropDownCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Runs before the list opens, so a width set in it already holds for this opening. It may be
    // left empty.
    std::function<void()> OnDropDown;
    void showPopup() override {
        if (OnDropDown) OnDropDown();
        QComboBox::showPopup();
    }
};

// The default reminder list's items: the background filled, the text two
// pixels in and centred by the height of "0", grey while the list is
// disabled, a frame in the active-caption colour around the selected item.
class TGPReminderDelegate : public QStyledItemDelegate {
public:
    // The combo is both owner and source of the enabled state, so the delegate can't outlive it.
    TGPReminderDelegate(QComboBox* Combo) : QStyledItemDelegate(Combo), FCombo(Combo) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        Painter->save();
        const bool selected = Option.state & QStyle::State_Selected;
        const QPalette& pal = Option.palette;
        Painter->fillRect(Option.rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        QColor text = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
        // Comes after the choice by selection, so a disabled list shows grey text on the selected
        // row too.
        if (!FCombo->isEnabled()) text = pal.color(QPalette::Disabled, QPalette::Text);
        Painter->setPen(text);
        Painter->setFont(Option.font);
        const QFontMetrics metrics(Option.font);
        // With a row 20 high and a font height of 14, the text starts 3 pixels below the row's
        // top.
        const int top = Option.rect.top() + (Option.rect.height() - metrics.height()) / 2;
        Painter->drawText(QRect(Option.rect.left() + 2, top, Option.rect.width() - 2, metrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, Index.data(Qt::DisplayRole).toString());
        if (selected) {
            Painter->setPen(ToQColor(clActiveCaption));
            Painter->setBrush(Qt::NoBrush);
            // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle,
            // hence the -1.
            Painter->drawRect(Option.rect.adjusted(0, 0, -1, -1));
        }
        Painter->restore();
    }

private:
    QComboBox* FCombo;
};

} // namespace

// ---- Previews ------------------------------------------------------------------

QString FormatTimePreview(const QString& Pattern, TDateTime Time) {
    // A pattern that can't be formatted gives an empty text instead of an error, so the preview
    // just goes blank while the user is still typing.
    try {
        // A copy: the changes below must not reach the format settings the rest of the program
        // uses.
        TFormatSettings fs = *FormatSettings();
        const TLocaleFormats locale = CurrentLocaleFormats();
        if (!locale.AMText.isEmpty()) {
            fs.TimeAMString = locale.AMText;
            fs.TimePMString = locale.PMText;
        } else {
            // No designator of the locale's own: the invariant one.
            fs.TimeAMString = QStringLiteral("AM");
            fs.TimePMString = QStringLiteral("PM");
        }
        return FormatDateTime(LocaleNotationToPicture(Pattern, true, u':'), Time, fs);
    } catch (const std::exception&) {
        return {};
    }
}

QString FormatDatePreview(const QString& Pattern, TDateTime Date) {
    // As with the time, a pattern that can't be formatted gives an empty preview, and the settings
    // are changed in a copy only.
    try {
        TFormatSettings fs = *FormatSettings();
        // The formatter prints its own date separator, so it's set to the one the pattern uses.
        // "-" is looked for before "." and "/", and the first found wins; a pattern with none of
        // them keeps the general separator.
        QChar separator = fs.DateSeparator;
        for (QChar c : {QChar(u'-'), QChar(u'.'), QChar(u'/')})
            if (Pattern.contains(c)) {
                separator = c;
                break;
            }
        fs.DateSeparator = separator;
        // A two-digit year is previewed with four digits: "d.M.yy" turns into "d.M.yyyy". The
        // pattern in the edit field itself stays as typed.
        QString pattern = Pattern;
        if (pattern.contains(QLatin1String("yy")) && !pattern.contains(QLatin1String("yyyy")))
            pattern.insert(pattern.indexOf(QLatin1String("yy")), QStringLiteral("yy"));
        return FormatDateTime(LocaleNotationToPicture(pattern, false, u'/'), Date, fs);
    } catch (const std::exception&) {
        return {};
    }
}

// Returns a reference, so the command is set by assigning to the result. While it is empty,
// LockMinModulesCBLClickCheck uses the main window's password command.
std::function<void()>& LockDataPasswordCommand() {
    static std::function<void()> command;
    return command;
}

// ---- The handler object --------------------------------------------------------

TGeneralPages::TGeneralPages(TOptionsDialog& Dialog) : QObject(&Dialog), FDialog(Dialog) {
    setObjectName(QStringLiteral("GeneralPagesHandlers"));
}

// ---- General -------------------------------------------------------------------

void TGeneralPages::BuildGeneralPage(TOptionsPage& Page) {
    TOptionsPage* g = &Page;
    GPCheck(*g, g, nullptr, QStringLiteral("MinimizeCB"), 1401, Settings::Options::MinimizeToTray);
    QCheckBox* autoRun = g->AddCheck(QStringLiteral("AutoRunCB"), 1402);
    // Shows the state the startup task really has, not a stored setting.
    g->OnFill([autoRun] { autoRun->setChecked(StartupTaskEnabled()); });
    GPCheck(*g, g, nullptr, QStringLiteral("MinOnCloseCB"), 1411, Settings::Options::MinimizeOnClose);
    g->AddCheck(QStringLiteral("SingleCopyCB"), 1439);
    GPCheck(*g, g, nullptr, QStringLiteral("AutoCheckUpdCB"), 2630, Settings::Options::AutoCheckUpdates);
    QComboBox* channel = g->AddList(QStringLiteral("UpdateChannelCB"), GetLangStr(2631).split(u'\r'));
    // Any value but 0 selects the second channel.
    g->OnFill([channel] { channel->setCurrentIndex(Settings::Update::Channel ? 1 : 0); });
    auto* checkUpd = new QPushButton(g);
    checkUpd->setObjectName(QStringLiteral("CheckUpdBtn"));
    SetTag(checkUpd, -1556);
    g->AddRow(checkUpd);
    connect(checkUpd, &QPushButton::clicked, this, [this] { GPGuarded(&FDialog, [this] { CheckUpdBtnClick(); }); });
    GPCheck(*g, g, nullptr, QStringLiteral("DisableTooltipsCB"), 1559, Settings::Options::DisableTooltips);
    GPCheck(*g, g, nullptr, QStringLiteral("TagsDontDetectCB"), 1495, Settings::Tags::DontDetect);
    GPCheck(*g, g, nullptr, QStringLiteral("StoreStatisticsCB"), 1498, Settings::Options::StoreStatistics);
    QCheckBox* sysFormats = g->AddCheck(QStringLiteral("SysFormatsCB"), 1569);
    // clicked isn't raised by setChecked, so the fill step below calls the handler itself.
    connect(sysFormats, &QCheckBox::clicked, this, [this] { SysFormatsCBClick(); });
    QComboBox* dateFormat = g->AddList(QStringLiteral("DateFormatCB"),
                                       {"M/d/yyyy", "dd/MM/yyyy", "yyyy-MM-dd", "MM-dd-yyyy", "M-d-yyyy",
                                        "dd.MM.yyyy", "d.M.yyyy"});
    // The user may type a pattern that isn't in the list.
    dateFormat->setEditable(true);
    GPPreview(*g, QStringLiteral("DatePreviewEd"));
    QComboBox* timeFormat = g->AddList(QStringLiteral("TimeFormatCB"), {"H:mm", "HH:mm", "h:mm tt", "hh:mm tt"});
    timeFormat->setEditable(true);
    GPPreview(*g, QStringLiteral("TimePreviewEd"));
    connect(dateFormat, &QComboBox::currentTextChanged, this, [this] { DateFormatCBChange(); });
    connect(timeFormat, &QComboBox::currentTextChanged, this, [this] { TimeFormatCBChange(); });
    g->OnFill([this, dateFormat, timeFormat] {
        FDialog.Control<QCheckBox>(QStringLiteral("SysFormatsCB"))->setChecked(Settings::Formats::UseSystem);
        for (auto [combo, text] : {std::pair{dateFormat, Settings::Formats::ShortDate.Get()},
                                   std::pair{timeFormat, Settings::Formats::Time.Get()}}) {
            // An empty setting stands for the locale's own format, which is then shown in its
            // place.
            QString shown = text.isEmpty() ? (combo == dateFormat ? CurrentLocaleFormats().ShortDate
                                                                  : CurrentLocaleFormats().Time)
                                           : text;
            // A pattern missing from the list goes in at the top, so that the search in the next
            // line finds it. findText minds the case here, which keeps "H:mm" and "h:mm" apart.
            if (!shown.isEmpty() && combo->findText(shown) < 0) combo->insertItem(0, shown);
            combo->setCurrentIndex(std::max(0, combo->findText(shown)));
            // Keeps the text as filled; after the user has edited the combo, this still holds the
            // earlier value.
            combo->setProperty("ShownFormat", combo->currentText());
        }
        // The handlers are called outright: setChecked raises no click, and a combo whose text
        // stays the same raises no change, which would leave the previews empty.
        SysFormatsCBClick();
        DateFormatCBChange();
        TimeFormatCBChange();
    });
    QRadioButton* startModule = GPRadio(*g, QStringLiteral("StartModuleRB"), 1588);
    QRadioButton* startLast = GPRadio(*g, QStringLiteral("StartLastRB"), 1589);
    connect(startModule, &QRadioButton::toggled, this, [this] { StartModuleRBClick(); });
    QComboBox* startModuleCB = g->AddList(QStringLiteral("StartModuleCB"), {});
    g->OnFill([this, startModule, startLast, startModuleCB] {
        startModuleCB->clear();
        for (int position = 0; position < ModuleCount; ++position) {
            const int module = ModuleOrder[position];
            // The module index goes along as data, since positions follow ModuleOrder and leave
            // out switched-off modules.
            if (ModuleEnabled[module]) startModuleCB->addItem(ModuleCaption(module), module);
        }
        // -1 stands for the module used last; other values are module indexes.
        const int value = Settings::Options::StartModule;
        (value == -1 ? startLast : startModule)->setChecked(true);
        // Neither -1 nor a switched-off module is in the list, so the first entry is shown then.
        // With -1 the combo is also disabled by the handler below.
        const int index = startModuleCB->findData(value);
        startModuleCB->setCurrentIndex(index >= 0 ? index : 0);
        // toggled comes only when a button really changes, so the combo's enabled state is set
        // here in any case.
        StartModuleRBClick();
    });
}

void TGeneralPages::SysFormatsCBClick() {
    // The pattern combos and previews count only while the system formats aren't used.
    const bool own = !FDialog.Control<QCheckBox>(QStringLiteral("SysFormatsCB"))->isChecked();
    for (const char* name : {"DateFormatCB", "DatePreviewEd", "TimeFormatCB", "TimePreviewEd"})
        FDialog.Control<QWidget>(QString::fromLatin1(name))->setEnabled(own);
    FDialog.UpdateButtons();
}

void TGeneralPages::DateFormatCBChange() {
    const QString pattern = FDialog.Control<QComboBox>(QStringLiteral("DateFormatCB"))->currentText();
    // The date part alone is passed; the time preview below gets the full current time.
    FDialog.Control<QLineEdit>(QStringLiteral("DatePreviewEd"))
        ->setText(FormatDatePreview(pattern, TDateTime::Now().DatePart()));
    FDialog.UpdateButtons();
}

void TGeneralPages::TimeFormatCBChange() {
    const QString pattern = FDialog.Control<QComboBox>(QStringLiteral("TimeFormatCB"))->currentText();
    FDialog.Control<QLineEdit>(QStringLiteral("TimePreviewEd"))->setText(FormatTimePreview(pattern, TDateTime::Now()));
    FDialog.UpdateButtons();
}

void TGeneralPages::CheckUpdBtnClick() {
    // Without a main window, or when the online check says no, nothing more happens. The "nothing
    // newer" message appears only when CheckNewVersion answers false.
    IMainWindow* main = ShellMainWindow();
    if (!main || !main->CheckOnline(&FDialog, false)) return;
    // The check has offered a newer version itself or shown its error.
    if (!main->CheckNewVersion(true))
        ShowMessageBoxOwned(&FDialog, GetLangStr(2614), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

void TGeneralPages::StartModuleRBClick() {
    // The module list is usable only while its radio button is chosen. Connected to toggled, this
    // runs when the button is switched off as well.
    FDialog.Control<QComboBox>(QStringLiteral("StartModuleCB"))
        ->setEnabled(FDialog.Control<QRadioButton>(QStringLiteral("StartModuleRB"))->isChecked());
    FDialog.UpdateButtons();
}

// ---- Modules -------------------------------------------------------------------

void TGeneralPages::BuildModulesPage(TOptionsPage& Page) {
    auto* modulesCBL = new QListWidget(&Page);
    modulesCBL->setObjectName(QStringLiteral("ModulesCBL"));
    // Rows can be dragged to a new place as well as moved by the two buttons.
    modulesCBL->setDragDropMode(QAbstractItemView::InternalMove);
    Page.AddRow(modulesCBL);
    auto* buttons = new QWidget(&Page);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    QPushButton* up = GPButton(buttons, row, QStringLiteral("MoveUpBtn"), 43);
    QPushButton* down = GPButton(buttons, row, QStringLiteral("MoveDownBtn"), 44);
    row->addStretch(1);
    Page.AddRow(buttons);
    connect(up, &QPushButton::clicked, this, [this] { MoveUpBtnClick(); });
    connect(down, &QPushButton::clicked, this, [this] { MoveDownBtnClick(); });
    // The dialog's buttons are refreshed on every change; the click handler, which may open a
    // message, stays out while the code moves or fills rows.
    connect(modulesCBL, &QListWidget::itemChanged, this, [this] {
        FDialog.UpdateButtons();
        if (!FMovingModules) ModulesCBLClick();
    });
    connect(modulesCBL, &QListWidget::currentRowChanged, this, [this] {
        if (!FMovingModules) ModulesCBLClick();
    });
    Page.OnFill([this, modulesCBL] {
        {
            // The blocker ends with the inner block, so the rows appear without signals and the
            // one direct call below replaces them.
            const QSignalBlocker blocker(modulesCBL);
            modulesCBL->clear();
            for (int position = 0; position < ModuleCount; ++position) {
                const int module = ModuleOrder[position];
                auto* item = new QListWidgetItem(ModuleCaption(module), modulesCBL);
                item->setData(Qt::UserRole, module);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
                item->setCheckState(ModuleEnabled[module] ? Qt::Checked : Qt::Unchecked);
            }
        }
        // Set during the fill so that ModulesCBLClick only updates the move buttons and shows no
        // warning. The old value is put back, not false, in case a fill happens within a move.
        const bool was = FMovingModules;
        FMovingModules = true;
        ModulesCBLClick();
        FMovingModules = was;
    });
}

void TGeneralPages::ModulesCBLClick() {
    // Does two things: sets the two move buttons by the current row, then may warn about a
    // switched-off module. Only the second part is skipped while FMovingModules is set.
    auto* list = FDialog.Control<QListWidget>(QStringLiteral("ModulesCBL"));
    const int row = list->currentRow();
    FDialog.Control<QPushButton>(QStringLiteral("MoveUpBtn"))->setEnabled(row > 0);
    // With five rows, row 4 can only go up and row 0 only down; without a current row, -1, both
    // buttons are off.
    FDialog.Control<QPushButton>(QStringLiteral("MoveDownBtn"))->setEnabled(row >= 0 && row < list->count() - 1);
    QListWidgetItem* item = list->currentItem();
    if (FMovingModules || !item || item->checkState() == Qt::Checked || !Settings::Trash::InvMessage) return;
    // The row is recognised by its caption, text 126, and not by the module index kept in its
    // data.
    if (item->text() != GetLangStr(126)) return;
    // Handed over as the state of the message's check box and changed by it.
    bool show = true;
    ShowMessageDialog(GetLangStr(1561), show, 0, 0, 0);
    // The box ticked: the warning is off at once, whatever the dialog's end.
    if (!show) Settings::Trash::InvMessage = false;
}

void TGeneralPages::MoveUpBtnClick() {
    auto* list = FDialog.Control<QListWidget>(QStringLiteral("ModulesCBL"));
    const int row = list->currentRow();
    if (row <= 0) return;
    // Taking, inserting and selecting each change the current row; the flag keeps the handler from
    // running on these half-done states. It is called once after the move instead.
    FMovingModules = true;
    // takeItem leaves the item alive and hands it over, so its tick and module index survive;
    // insertItem gives it back to the list.
    QListWidgetItem* item = list->takeItem(row);
    list->insertItem(row - 1, item);
    list->setCurrentRow(row - 1);
    FMovingModules = false;
    ModulesCBLClick();
    FDialog.UpdateButtons();
}

void TGeneralPages::MoveDownBtnClick() {
    auto* list = FDialog.Control<QListWidget>(QStringLiteral("ModulesCBL"));
    const int row = list->currentRow();
    // Covers no current row (-1) and the last row, which has no place below it.
    if (row < 0 || row >= list->count() - 1) return;
    FMovingModules = true;
    QListWidgetItem* item = list->takeItem(row);
    // The list is already one shorter here, so row + 1 is the place after the former next row;
    // with the second-last row moved, that is the end of the list.
    list->insertItem(row + 1, item);
    list->setCurrentRow(row + 1);
    FMovingModules = false;
    ModulesCBLClick();
    FDialog.UpdateButtons();
}

// ---- Today ---------------------------------------------------------------------

void TGeneralPages::BuildTodayPage(TOptionsPage& Page) {
    TOptionsPage* today = &Page;
    // Makes one pane: the switch sits on the page itself and the dependent controls in a group of
    // their own. As the switch is outside the group, disabling the group's controls can't lock the
    // user out of turning it on again.
    const auto pane = [this, today](const char* BoxName, int BoxText, TBoolSetting& Setting, const char* GroupName) {
        QCheckBox* box = GPCheck(*today, today, nullptr, QString::fromLatin1(BoxName), BoxText, Setting);
        auto* group = new QGroupBox(today);
        group->setObjectName(QString::fromLatin1(GroupName));
        auto* layout = new QVBoxLayout(group);
        today->AddRow(group);
        return std::tuple{box, group, layout};
    };
    auto [taskCB, taskGB, taskL] = pane("TodayTaskCB", 121, Settings::Today::Task, "TodayTaskGB");
    GPSpin(*today, taskGB, taskL, QStringLiteral("TodayTasksPrevUD"), 1, 40, Settings::Today::TasksPreview,
           GPTextDaysAhead);
    GPSpin(*today, taskGB, taskL, QStringLiteral("TodayTasksPriorUD"), 0, 20, Settings::Today::TasksPreviewPrior,
           GPTextDaysBack);
    GPCheck(*today, taskGB, taskL, QStringLiteral("TodayTasksHideComplCB"), 1478, Settings::Today::TasksHideCompl);
    QPushButton* categories = GPButton(taskGB, taskL, QStringLiteral("CategoriesBtn"), 1794);
    auto [todoCB, todoGB, todoL] = pane("ToDayToDoCB", 122, Settings::Today::ToDo, "TodayToDoGB");
    GPSpin(*today, todoGB, todoL, QStringLiteral("TodayToDosPrevUD"), 1, 99, Settings::Today::ToDosPreview,
           GPTextDaysAhead);
    GPCheck(*today, todoGB, todoL, QStringLiteral("TodayDueDateCB"), 1423, Settings::Today::DueDate);
    GPCheck(*today, todoGB, todoL, QStringLiteral("TodayToDosHideComplCB"), 1427, Settings::Today::HideCompl);
    QPushButton* todoCategories = GPButton(todoGB, todoL, QStringLiteral("ToDosCategoriesBtn"), 1794);
    auto [mailCB, mailGB, mailL] = pane("ToDayMailCB", 127, Settings::Today::Mail, "TodayMailGB");
    QPushButton* folders = GPButton(mailGB, mailL, QStringLiteral("FoldersBtn"), 2126);
    GPCheck(*today, today, nullptr, QStringLiteral("TodayAnniversCB"), 1595, Settings::Today::Anniversaries);

    // clicked reports user clicks only, so the fill step ends by calling the three pane handlers.
    connect(taskCB, &QCheckBox::clicked, this, [this] { TodayTaskCBClick(); });
    connect(todoCB, &QCheckBox::clicked, this, [this] { ToDayToDoCBClick(); });
    connect(mailCB, &QCheckBox::clicked, this, [this] { ToDayMailCBClick(); });
    connect(categories, &QPushButton::clicked, this, [this] { GPGuarded(&FDialog, [this] { CategoriesBtnClick(); }); });
    connect(todoCategories, &QPushButton::clicked, this,
            [this] { GPGuarded(&FDialog, [this] { ToDosCategoriesBtnClick(); }); });
    connect(folders, &QPushButton::clicked, this, [this] { GPGuarded(&FDialog, [this] { FoldersBtnClick(); }); });

    today->OnFill([this] {
        // The lists live in the dialog and are edited by the category buttons. They are emptied
        // first, so that without a database no older choice is left in them.
        FDialog.FTodayTasksShowCategories.clear();
        FDialog.FTodayToDosShowCategories.clear();
        if (TDatabase* db = FDialog.DB()) {
            // Empty parts are dropped: "3,,7" gives two entries, and an empty text gives none
            // instead of one blank.
            const auto split = [](const QString& text) { return text.split(u',', Qt::SkipEmptyParts); };
            FDialog.FTodayTasksShowCategories = split(ReadParam2(*db, GPParamName("TodayTasksShowCategories"), 0));
            FDialog.FTodayToDosShowCategories = split(ReadParam2(*db, GPParamName("TodayToDosShowCategories"), 0));
        }
        TodayTaskCBClick();
        ToDayToDoCBClick();
        ToDayMailCBClick();
    });
}

void TGeneralPages::TodayPaneClick(QCheckBox* Box, QGroupBox* Group, QPushButton* Button) {
    // The pane's controls are switched first and the button afterwards, because its rule is
    // stricter: it also needs an open database.
    EnableControls(Group, Box->isChecked(), 1);
    Button->setEnabled(Box->isChecked() && FDialog.DB() != nullptr);
    FDialog.UpdateButtons();
}

void TGeneralPages::TodayTaskCBClick() {
    TodayPaneClick(FDialog.Control<QCheckBox>(QStringLiteral("TodayTaskCB")),
                   FDialog.Control<QGroupBox>(QStringLiteral("TodayTaskGB")),
                   FDialog.Control<QPushButton>(QStringLiteral("CategoriesBtn")));
}

void TGeneralPages::ToDayToDoCBClick() {
    TodayPaneClick(FDialog.Control<QCheckBox>(QStringLiteral("ToDayToDoCB")),
                   FDialog.Control<QGroupBox>(QStringLiteral("TodayToDoGB")),
                   FDialog.Control<QPushButton>(QStringLiteral("ToDosCategoriesBtn")));
}

void TGeneralPages::ToDayMailCBClick() {
    TodayPaneClick(FDialog.Control<QCheckBox>(QStringLiteral("ToDayMailCB")),
                   FDialog.Control<QGroupBox>(QStringLiteral("TodayMailGB")),
                   FDialog.Control<QPushButton>(QStringLiteral("FoldersBtn")));
}

void TGeneralPages::CategoriesBtnClick() {
    // Without a database no dialog opens. The choice is changed in the dialog's own list, and the
    // buttons are refreshed only when the selection was accepted.
    if (TDatabase* db = FDialog.DB(); db && SelectCategories(*db, FDialog.FTodayTasksShowCategories))
        FDialog.UpdateButtons();
}

void TGeneralPages::ToDosCategoriesBtnClick() {
    if (TDatabase* db = FDialog.DB(); db && SelectCategories(*db, FDialog.FTodayToDosShowCategories))
        FDialog.UpdateButtons();
}

void TGeneralPages::FoldersBtnClick() {
    // Unlike the category choice, this one isn't kept in a list of the options dialog; only the
    // database is handed over.
    if (TDatabase* db = FDialog.DB(); db && ShowMailFoldersDialog(*db)) FDialog.UpdateButtons();
}

// ---- Calendar ------------------------------------------------------------------

void TGeneralPages::BuildCalendarPage(TOptionsPage& Page) {
    TOptionsPage* shedule = &Page;
    auto* workWeek = new QGroupBox(shedule);
    workWeek->setObjectName(QStringLiteral("WorkWeekGB"));
    auto* weekLayout = new QHBoxLayout(workWeek);
    shedule->AddRow(workWeek);
    // Qt counts weekdays from Monday = 1, so Monday is bit 0 of WorkDays. Monday to Friday make
    // 31; unticking Friday (tag 5, bit value 16) leaves 15.
    for (int tag = 1; tag <= 7; ++tag) {
        auto* day = new QCheckBox(workWeek);
        day->setObjectName(QStringLiteral("CheckBox%1").arg(tag));
        day->setText(QLocale().dayName(tag, QLocale::ShortFormat));
        weekLayout->addWidget(day);
        connect(day, &QCheckBox::stateChanged, this, [this] { FDialog.UpdateButtons(); });
        shedule->OnFill([day, tag] { day->setChecked((Settings::Tasks::WorkDays >> (tag - 1)) & 1); });
        shedule->OnStore([day, tag] {
            // Read afresh for each box, so that seven store steps in a row add up in the same
            // setting.
            const int bits = Settings::Tasks::WorkDays;
            Settings::Tasks::WorkDays = day->isChecked() ? bits | (1 << (tag - 1)) : bits & ~(1 << (tag - 1));
        });
    }
    // The object names are the ones the two time handlers look up. Pointers are paired with them,
    // so each fill and store step works on the setting itself.
    for (auto [name, setting] : {std::pair{"WorkStartDTP", &Settings::Tasks::WorkStart},
                                 std::pair{"WorkEndDTP", &Settings::Tasks::WorkEnd}}) {
        auto* time = new QTimeEdit(shedule);
        time->setObjectName(QString::fromLatin1(name));
        shedule->AddRow(time);
        shedule->OnFill([time, setting] {
            // While only one of the two times has been filled, a change signal would let the
            // handlers push the other one along.
            const QSignalBlocker blocker(time);
            // The setting is a fraction of a day: 0.375 * 1440 = 540 minutes, which is 9:00.
            // Rounding is needed because most minutes have no exact fraction; cutting off could
            // show one minute less.
            time->setTime(QTime(0, 0).addSecs(int(std::lround(setting->Get() * 1440)) * 60));
        });
        shedule->OnStore([time, setting] {
            const int minutes = time->time().hour() * 60 + time->time().minute();
            // Written only when the minute differs, so an untouched time keeps its stored value to
            // the last digit.
            if (minutes != int(std::lround(setting->Get() * 1440))) *setting = minutes / 1440.0;
        });
    }
    // Connected after the loop because each handler looks up both time fields, and both must exist
    // by then.
    connect(FDialog.Control<QTimeEdit>(QStringLiteral("WorkStartDTP")), &QTimeEdit::timeChanged, this,
            [this] { WorkStartDTPChange(); });
    connect(FDialog.Control<QTimeEdit>(QStringLiteral("WorkEndDTP")), &QTimeEdit::timeChanged, this,
            [this] { WorkEndDTPChange(); });
    GPCheck(*shedule, shedule, nullptr, QStringLiteral("TasksShOnlyWorkTimeCB"), 1563, Settings::Tasks::ShowOnlyWorkTime);
    GPCheck(*shedule, shedule, nullptr, QStringLiteral("TasksShOnlyWorkDaysCB"), 1430, Settings::Tasks::ShowOnlyWorkDays);
    QComboBox* firstDay = shedule->AddList(QStringLiteral("TasksFirstDayCB"), {});
    shedule->OnFill([firstDay] {
        firstDay->clear();
        for (int d = 1; d <= 7; ++d) firstDay->addItem(QLocale().dayName(d, QLocale::LongFormat));
        // The index counts from Monday = 0; a stored value outside 0 to 6 is shown as the nearest
        // end.
        firstDay->setCurrentIndex(std::clamp(Settings::Tasks::FirstDay.Get(), 0, 6));
    });
    shedule->OnStore([firstDay] {
        // Compared with the clamped value, the one that was shown: a stored 9 appears as 6 and
        // stays 9 unless the user picks another day.
        if (firstDay->currentIndex() != std::clamp(Settings::Tasks::FirstDay.Get(), 0, 6))
            Settings::Tasks::FirstDay = firstDay->currentIndex();
    });
    QCheckBox* lunar = shedule->AddCheck(QStringLiteral("TasksLunarCB"), 1582);
    shedule->OnFill([lunar] { lunar->setChecked(Settings::Tasks::AlternativeCalendar == 1); });
    shedule->OnStore([lunar] { Settings::Tasks::AlternativeCalendar = lunar->isChecked() ? 1 : 0; });
    auto* reminder = new TGPDropDownCombo(shedule);
    reminder->setObjectName(QStringLiteral("TasksDefReminderCB"));
    reminder->setItemDelegate(new TGPReminderDelegate(reminder));
    reminder->OnDropDown = [this] { TasksDefReminderCBDropDown(); };
    shedule->AddRow(reminder);
    connect(reminder, &QComboBox::currentIndexChanged, this, [this] { FDialog.UpdateButtons(); });
    // activated is raised by the user's choice only, so filling the combo or selecting an entry in
    // code doesn't open the reminder dialog. It also comes when the entry already selected is
    // picked again.
    connect(reminder, &QComboBox::activated, this, [this] { GPGuarded(&FDialog, [this] { TasksDefReminderCBClick(); }); });
    shedule->OnFill([reminder] {
        // The setting holds minutes while the filler takes days: 90 / 1440 = 0.0625. A negative
        // setting turns the first value to 0.
        const int minutes = Settings::Tasks::DefaultReminderMinutesBefore;
        FillReminderCombo(reminder, TDateTime(minutes >= 0 ? 1.0 : 0.0), minutes / 1440.0, false);
    });
    QComboBox* partItems = shedule->AddList(QStringLiteral("TasksPartItemsCB"), GetLangStr(1572).split(u'\r'));
    shedule->OnFill([partItems] {
        const int value = Settings::Tasks::DontAskForPartItems;
        // The third entry stands for -1, the others for their own index; the store step below
        // turns this round.
        partItems->setCurrentIndex(value == -1 ? 2 : value);
    });
    shedule->OnStore([partItems] {
        Settings::Tasks::DontAskForPartItems = partItems->currentIndex() == 2 ? -1 : partItems->currentIndex();
    });
    QComboBox* defCalendar = shedule->AddList(QStringLiteral("TasksDefCalendarCB"), {});
    connect(defCalendar, &QComboBox::currentIndexChanged, this,
            [this, defCalendar] { TasksDefCalendarCBSelect(defCalendar); });
    shedule->OnFill([this, defCalendar] {
        // Without calendars the combo stays empty and disabled. When they exist, the database is
        // used without a test, so FCalendars may be set only while a database is open.
        if (!FDialog.FCalendars) {
            defCalendar->setEnabled(false);
            return;
        }
        // The shared filler draws the calendars and their account headings.
        FillCalendarCombo(FDialog.FCalendars.get(), defCalendar,
                          ReadParam2(*FDialog.DB(), GPParamName("DefaultCalendar"), 0).toInt(), false);
        // The selected entry may be an account heading, which this call steps over.
        TasksDefCalendarCBSelect(defCalendar);
    });
}

void TGeneralPages::WorkStartDTPChange() {
    auto* start = FDialog.Control<QTimeEdit>(QStringLiteral("WorkStartDTP"));
    auto* end = FDialog.Control<QTimeEdit>(QStringLiteral("WorkEndDTP"));
    // Keeps the start at or before the end by moving the other field: a start of 18:00 with an end
    // of 17:00 sets the end to 18:00. Equal times are allowed.
    if (start->time() > end->time()) {
        // Without the blocker the change would call the end's handler in turn.
        const QSignalBlocker blocker(end);
        end->setTime(start->time());
    }
    FDialog.UpdateButtons();
}

void TGeneralPages::WorkEndDTPChange() {
    auto* start = FDialog.Control<QTimeEdit>(QStringLiteral("WorkStartDTP"));
    auto* end = FDialog.Control<QTimeEdit>(QStringLiteral("WorkEndDTP"));
    // The mirror of the start's handler: an end of 7:00 with a start of 8:00 pulls the start back
    // to 7:00.
    if (end->time() < start->time()) {
        const QSignalBlocker blocker(start);
        start->setTime(end->time());
    }
    FDialog.UpdateButtons();
}

void TGeneralPages::TasksDefReminderCBClick() {
    auto* combo = FDialog.Control<QComboBox>(QStringLiteral("TasksDefReminderCB"));
    // Only the last entry opens the dialog for a lead time of one's own; the others need no
    // further step. Code that adds entries must keep that one last.
    if (combo->count() == 0 || combo->currentIndex() != combo->count() - 1) return;
    // The dialog starts from the stored default; a negative one, which isn't a lead time, counts
    // as 0.
    TDateTime lead(std::max(0, Settings::Tasks::DefaultReminderMinutesBefore.Get()) / 1440.0);
    TDateTime exact(0.0);
    if (!SelectReminderTime(&FDialog, lead, 0, exact, false)) {
        // After a cancel the first entry is selected, not the one chosen before, so that the last
        // entry doesn't stay as the choice.
        combo->setCurrentIndex(0);
        return;
    }
    const QString text = DurationToText(lead.Value(), false);
    const int known = combo->findText(text);
    // A duration that is already listed is selected instead of added twice. The last entry is left
    // out of this search result, since it isn't a duration.
    if (known >= 0 && known < combo->count() - 1) {
        combo->setCurrentIndex(known);
        return;
    }
    const int at = combo->count() - 1;
    // Goes in before the last entry, which thereby stays last. The data is in seconds: 0.0625 days
    // * 86400 = 5400, an hour and a half.
    combo->insertItem(at, text, qlonglong(std::llround(lead.Value() * 86400)));
    combo->setCurrentIndex(at);
}

void TGeneralPages::TasksDefReminderCBDropDown() {
    auto* combo = FDialog.Control<QComboBox>(QStringLiteral("TasksDefReminderCB"));
    const QFontMetrics metrics(combo->font());
    int width = combo->width();
    for (int i = 0; i < combo->count(); ++i) {
        const int text = metrics.horizontalAdvance(combo->itemText(i));
        // In a combo 100 wide, a text of 90 needs 105 and so widens the list to 115; a text of 80
        // needs only 95 and changes nothing. The comparison uses the width reached so far.
        if (text + 15 > width) width = text + 25;
    }
    // Limited to twice the combo's width: a text of 300 in that combo would ask for 325 and gets
    // 200.
    combo->view()->setMinimumWidth(std::min(width, 2 * combo->width()));
}

void TGeneralPages::TasksDefCalendarCBSelect(QComboBox* Combo) {
    const int index = Combo->currentIndex();
    // An entry with data 0, or with none, counts as a heading and can't be chosen. A heading at
    // the very end stays selected because nothing follows it.
    if (index < 0 || Combo->itemData(index).toLongLong() != 0 || index + 1 >= Combo->count()) return;
    // Selecting the next entry raises currentIndexChanged and so calls this again, which steps
    // over several headings in a row. The index only grows, so it comes to an end.
    Combo->setCurrentIndex(index + 1);
}

// ---- Passwords and security ----------------------------------------------------

void TGeneralPages::BuildPasswordsPage(TOptionsPage& Page) {
    TOptionsPage* passwords = &Page;
    GPCheck(*passwords, passwords, nullptr, QStringLiteral("PassShowIconCB"), 1573, Settings::Passwords::ShowIcon);
    GPCheck(*passwords, passwords, nullptr, QStringLiteral("PassShowPassCB"), 1574, Settings::Passwords::ShowPassField);
    GPCheck(*passwords, passwords, nullptr, QStringLiteral("PassAutoGenCB"), 1576, Settings::Passwords::AutoGenerate);
    QCheckBox* clearCB = passwords->AddCheck(QStringLiteral("PassClearCBCB"), 1584);
    // As clicked isn't raised by setChecked, the fill step calls the handler after setting both
    // controls.
    connect(clearCB, &QCheckBox::clicked, this, [this] { PassClearCBCBClick(); });
    auto* clearUD = new QSpinBox(passwords);
    clearUD->setObjectName(QStringLiteral("PassClearCBUD"));
    clearUD->setRange(1, 999);
    passwords->AddRow(clearUD);
    connect(clearUD, &QSpinBox::valueChanged, this, [this] { FDialog.UpdateButtons(); });
    passwords->OnFill([this, clearCB, clearUD] {
        const int value = Settings::Passwords::ClearCBSecondsAfter;
        // 0 or less means switched off; 60 is then shown as the starting value but isn't stored
        // until the box is ticked.
        clearCB->setChecked(value > 0);
        clearUD->setValue(value > 0 ? value : 60);
        PassClearCBCBClick();
    });
    passwords->OnStore([clearCB, clearUD] {
        const int value = Settings::Passwords::ClearCBSecondsAfter;
        // An untouched number keeps a stored value beyond the range: 5000 is shown as 999 and
        // stays 5000. The last branch is for switching on with the number 1: a stored 0 clamps to
        // 1 as well, so the comparison alone would see no change and leave it off.
        if (!clearCB->isChecked())
            Settings::Passwords::ClearCBSecondsAfter = 0;
        else if (clearUD->value() != std::clamp(value, 1, 999))
            Settings::Passwords::ClearCBSecondsAfter = clearUD->value();
        else if (value <= 0)
            Settings::Passwords::ClearCBSecondsAfter = clearUD->value();
    });
}

void TGeneralPages::PassClearCBCBClick() {
    // The seconds can be edited only while the clearing is switched on.
    FDialog.Control<QSpinBox>(QStringLiteral("PassClearCBUD"))
        ->setEnabled(FDialog.Control<QCheckBox>(QStringLiteral("PassClearCBCB"))->isChecked());
    FDialog.UpdateButtons();
}

void TGeneralPages::BuildSecurityPage(TOptionsPage& Page) {
    TOptionsPage* security = &Page;
    QListWidget* minModules = GPModuleMask(*security, QStringLiteral("LockMinModulesCBL"), Settings::Lock::MinModules);
    QCheckBox* minPrivate =
        GPCheck(*security, security, nullptr, QStringLiteral("LockMinPrivateCB"), 2106, Settings::Lock::MinPrivate);
    QListWidget* modules = GPModuleMask(*security, QStringLiteral("LockModulesCBL"), Settings::Lock::Modules);
    QCheckBox* lockPrivate =
        GPCheck(*security, security, nullptr, QStringLiteral("LockPrivateCB"), 2106, Settings::Lock::Private);
    // A tick may need a data password first, so it goes through the guarded check; removing one
    // never does and only refreshes the buttons.
    for (QListWidget* list : {minModules, modules})
        connect(list, &QListWidget::itemChanged, this, [this, list](QListWidgetItem* Item) {
            if (Item->checkState() == Qt::Checked)
                GPGuarded(&FDialog, [this, list] { LockMinModulesCBLClickCheck(list); });
            else
                FDialog.UpdateButtons();
        });
    // A click that unticks needs no password, so the check is left out.
    for (QCheckBox* box : {minPrivate, lockPrivate})
        connect(box, &QCheckBox::clicked, this, [this, box](bool Checked) {
            if (Checked) GPGuarded(&FDialog, [this, box] { LockMinModulesCBLClickCheck(box); });
        });
    QComboBox* lockInterval = security->AddList(QStringLiteral("LockIntervalCB"), GetLangStr(2105).split(u'\r'));
    security->OnFill([lockInterval] {
        // The setting may hold minutes that aren't in the list, so the nearest entry is shown. The
        // last argument is the highest index, 3 for the four entries.
        lockInterval->setCurrentIndex(IndexOfNearestValue(Settings::Lock::Interval, GPLockIntervals.constData(),
                                                          int(GPLockIntervals.size()) - 1));
    });
    security->OnStore([lockInterval] {
        // With no entry selected the setting is left alone.
        if (lockInterval->currentIndex() >= 0) Settings::Lock::Interval = GPLockIntervals.value(lockInterval->currentIndex());
    });
    GPCheck(*security, security, nullptr, QStringLiteral("ClearFilesHistoryCB"), 1465,
            Settings::Security::ClearFilesHistory);
    QCheckBox* showPrivate = security->AddCheck(QStringLiteral("ShowPrivateCB"), 1433);
    // The third state shows that some modules hide private items and others don't.
    showPrivate->setTristate(true);
    security->OnFill([showPrivate] {
        showPrivate->setCheckState(NoModuleHidesPrivate()    ? Qt::Checked
                                   : AllModulesHidePrivate() ? Qt::Unchecked
                                                             : Qt::PartiallyChecked);
    });
    GPCheck(*security, security, nullptr, QStringLiteral("ExportPrivateCB"), 1406, Settings::Options::ExportPrivate);
}

void TGeneralPages::LockMinModulesCBLClickCheck(QObject* Sender) {
    // Called after a tick has been set and takes it back if there is still no password in the end.
    // Without an open database the tick stands and only the buttons are refreshed.
    TDatabase* db = FDialog.DB();
    // Locking modules needs a data password: the user may set one now.
    if (db && db->Password().isEmpty()) {
        // The assigned command has priority; the main window is asked only when there is none.
        // With neither, no password can be set here and the ticks are taken back.
        if (LockDataPasswordCommand())
            LockDataPasswordCommand()();
        else if (IMainWindow* main = ShellMainWindow())
            main->FilePasswordExecute();
        // The command may have reopened the database.
        db = FDialog.DB();
        if (db && db->Password().isEmpty()) {
            // Sender tells what to take back: for a list every row is unticked, not only the last
            // one clicked, since none of them may stand without a password.
            if (auto* list = qobject_cast<QListWidget*>(Sender)) {
                // Blocked so that unticking doesn't come back as itemChanged for each row.
                const QSignalBlocker blocker(list);
                for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
            } else if (auto* box = qobject_cast<QCheckBox*>(Sender)) {
                const QSignalBlocker blocker(box);
                box->setChecked(false);
            }
            return;
        }
    }
    FDialog.UpdateButtons();
}

// ---- Other pages' controls -----------------------------------------------------

void TGeneralPages::ConnectOtherPages() {
    // Each combo is optional: if its page didn't create it, the step is skipped. Every call
    // connects again, so one call per dialog is enough.
    if (auto* lists = FDialog.Control<QComboBox>(QStringLiteral("ToDosDefListCB"))) {
        lists->setItemDelegate(new TGPListDelegate(lists));
        // This list has headings too, and the calendars' handler steps over them by the same rule
        // of data 0.
        connect(lists, &QComboBox::currentIndexChanged, this, [this, lists] { TasksDefCalendarCBSelect(lists); });
    }
    if (auto* calendars = FDialog.Control<QComboBox>(QStringLiteral("CalendarsCB")))
        connect(calendars, &QComboBox::currentIndexChanged, this,
                [this, calendars] { TasksDefCalendarCBSelect(calendars); });
}

// ---- Building ------------------------------------------------------------------

namespace {

// The new object isn't lost: its constructor gives it to the dialog under the name searched for,
// so the next call finds it. All pages of a dialog thereby share one handler object and its
// FMovingModules flag.
TGeneralPages& GPHandlers(TOptionsDialog& Dialog) {
    TGeneralPages* pages = GeneralPagesOf(Dialog);
    return pages ? *pages : *new TGeneralPages(Dialog);
}

} // namespace

void BuildGeneralPage(TOptionsDialog& Dialog, TOptionsPage& Page) {
    GPHandlers(Dialog).BuildGeneralPage(Page);
}
void BuildModulesPage(TOptionsDialog& Dialog, TOptionsPage& Page) {
    GPHandlers(Dialog).BuildModulesPage(Page);
}
void BuildTodayPage(TOptionsDialog& Dialog, TOptionsPage& Page) {
    GPHandlers(Dialog).BuildTodayPage(Page);
}
void BuildCalendarPage(TOptionsDialog& Dialog, TOptionsPage& Page) {
    GPHandlers(Dialog).BuildCalendarPage(Page);
}
void BuildPasswordsPage(TOptionsDialog& Dialog, TOptionsPage& Page) {
    GPHandlers(Dialog).BuildPasswordsPage(Page);
}
void BuildSecurityPage(TOptionsDialog& Dialog, TOptionsPage& Page) {
    GPHandlers(Dialog).BuildSecurityPage(Page);
}
void ConnectGeneralPages(TOptionsDialog& Dialog) {
    GPHandlers(Dialog).ConnectOtherPages();
}

// Only direct children of the dialog are searched. Null until the first page is built or
// ConnectGeneralPages is called.
TGeneralPages* GeneralPagesOf(const TOptionsDialog& Dialog) {
    return Dialog.findChild<TGeneralPages*>(QStringLiteral("GeneralPagesHandlers"), Qt::FindDirectChildrenOnly);
}
