#include "core/settings/Settings.h"
#include "admin/options/OptionsDlg.h"

#include "admin/options/BackupPage.h"
#include "admin/options/GeneralPages.h"
#include "admin/options/KeywordDlg.h"
#include "admin/dropbox/Dropbox.h"
#include "admin/options/NewPassDlg.h"
#include "admin/options/SyncPage.h"
#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/SyncProfile.h"
#include "core/items/Template.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Startup.h"
#include "core/settings/Diagnostics.h"
#include "core/db/DB.h"
#include "core/items/SyncInfo.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/AdminShell.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncShell.h"

#include <QAbstractItemView>
#include <algorithm>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QUuid>
#include <cstdlib>

namespace {

constexpr int OptionsPageRole = Qt::UserRole + 1;   // page name of a page node
constexpr int OptionsProfileRole = Qt::UserRole + 2; // profile id of a profile node

// Quotes a path for an Exec line by the desktop entry rules.
QString OptionsQuotedExec(const QString& Path) {
    QString quoted = Path;
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'"', QStringLiteral("\\\""));
    quoted.replace(u'`', QStringLiteral("\\`"));
    quoted.replace(u'$', QStringLiteral("\\$"));
    return u'"' + quoted + u'"';
}

// The program named by an Exec line: its first word, unquoted.
QString OptionsExecProgram(const QString& Exec) {
    const QString line = Exec.trimmed();
    if (!line.startsWith(u'"')) return line.section(u' ', 0, 0);
    QString out;
    for (int i = 1; i < line.size(); ++i) {
        if (line[i] == u'\\' && i + 1 < line.size()) {
            out += line[++i];
        } else if (line[i] == u'"') {
            break;
        } else {
            out += line[i];
        }
    }
    return out;
}

bool OptionsWriteTextFile(const QString& FileName, const QString& Text) {
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(Text.toUtf8());
    return file.commit();
}

} // namespace

int NearestValue(int Value, const int* Table, int High) {
    if (!Table || High < 0) return Value;
    int best = Table[0];
    long long bestDistance = std::llabs(static_cast<long long>(Value) - Table[0]);
    for (int i = 1; i <= High; ++i) {
        const long long distance = std::llabs(static_cast<long long>(Value) - Table[i]);
        if (distance < bestDistance) {
            best = Table[i];
            bestDistance = distance;
        }
    }
    return best;
}

int IndexOfNearestValue(int Value, const int* Table, int High) {
    const int nearest = NearestValue(Value, Table, High);
    for (int i = 0; i <= High; ++i)
        if (Table[i] == nearest) return i;
    return -1;
}

QString ShortCutDisplayText(TShortCut ShortCut) {
    const QString text = ShortCutToKeySequence(ShortCut).toString(QKeySequence::NativeText);
    return text.isEmpty() ? GetLangStr(899) : text;
}

void CreateShellLink(const QString& Target, const QString& LinkFile) {
    const QFileInfo target(Target);
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nPath=%3\nIcon=%4\n")
                       .arg(QFileInfo(LinkFile).completeBaseName(), OptionsQuotedExec(Target),
                            target.absolutePath(), Target);
    OptionsWriteTextFile(LinkFile, text);
}

void RefreshShortcutIcons(const QString& Folder, const QString& Target) {
    const QDir dir(Folder);
    if (!dir.exists()) return;
    for (const QFileInfo& entry : dir.entryInfoList({QStringLiteral("*.desktop")}, QDir::Files)) {
        QFile file(entry.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        file.close();
        bool ours = false;
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("Exec=")) &&
                OptionsExecProgram(line.mid(5)).compare(Target, Qt::CaseInsensitive) == 0)
                ours = true;
        if (!ours) continue;
        bool replaced = false;
        for (QString& line : lines)
            if (line.startsWith(QLatin1String("Icon="))) {
                line = QStringLiteral("Icon=") + Target;
                replaced = true;
            }
        if (!replaced) {
            const qsizetype head = lines.indexOf(QStringLiteral("[Desktop Entry]"));
            lines.insert(head < 0 ? lines.size() : head + 1, QStringLiteral("Icon=") + Target);
        }
        // A system folder that cannot be written is skipped.
        OptionsWriteTextFile(entry.absoluteFilePath(), lines.join(u'\n'));
    }
}

void RefreshProgramShortcutIcons() {
    const QString program = QCoreApplication::applicationFilePath();
    RefreshShortcutIcons(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), program);
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        RefreshShortcutIcons(folder, program);
}

QWidget* GetComboListHandle(QComboBox* Combo) {
    return Combo ? Combo->view() : nullptr;
}

void FillQuickActionCombo(QComboBox* Combo) {
    Combo->clear();
    const int items[][2] = {{4700, 1}, {6702, 2}, {6703, 3}, {6704, 4}, {6705, 5}, {6024, 6}, {899, 0}};
    for (const auto& item : items) Combo->addItem(GetLangStr(item[0]), item[1]);
}

QList<int> ColorListPresets(TColorListKind Kind) {
    const QList<int> b = {0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00,
                          0xC0C0C0, 0x808080, 0xFFFFFF, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x383838, 0xFFEEEE};
    switch (Kind) {
        case TColorListKind::clA:
            return {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
                    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xC0C0C0,
                    0x808080, 0xFFFFFF, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0xE3E3E3, 0x626262};
        case TColorListKind::clB: return b;
        case TColorListKind::clC: return QList<int>{0x20000000, 0x1FFFFFFF} + b;
        case TColorListKind::clD:
            return IsDarkTheme() ? QList<int>{0x000000, 0xFFFFFF} : QList<int>{0x262626, 0x000000};
        case TColorListKind::clE:
            return {0xE6C09A, 0x75D2F3, 0xA0D28A, 0xA6A6F4, 0xD3A6D6, 0xDFD099, 0x7FB8F1, 0xD1A8F2, 0xE1B29F,
                    0xDFAFB4, 0x98B2D4, 0x82DAC1, 0x8BD5AB, 0xC2D488, 0xB5B5F1, 0xCFC9C3, -1};
    }
    return {};
}

void FillColorList(QComboBox* Combo, TColorListKind Kind, int Value, int FirstValue) {
    QList<int> values = ColorListPresets(Kind);
    if (FirstValue != 0) values.prepend(FirstValue);
    const QSignalBlocker blocker(Combo);
    Combo->clear();
    bool selected = false;
    for (int value : values) {
        Combo->addItem(QString(), value);
        if (!selected && value == Value) {
            Combo->setCurrentIndex(Combo->count() - 1);
            selected = true;
        }
    }
    // The custom item: the setting's own colour when it is no preset.
    Combo->addItem(QString(), selected ? 0xFFFFFF : Value);
    if (!selected) Combo->setCurrentIndex(Combo->count() - 1);
}

int ColorListValue(const QComboBox* Combo) {
    return Combo->currentData().toInt();
}

// ---- The shortcut edit ---------------------------------------------------------

TShortCutHotKey::TShortCutHotKey(QWidget* Parent) : QLineEdit(Parent) {
    setReadOnly(true);
    SetHotKey(0);
}

void TShortCutHotKey::SetHotKey(TShortCut Value) {
    FHotKey = Value;
    setText(ShortCutDisplayText(Value));
}

void TShortCutHotKey::keyPressEvent(QKeyEvent* Event) {
    const int key = Event->key();
    if (key == Qt::Key_Space) {
        TShortCut value = 0x20;
        if (Event->modifiers() & Qt::ShiftModifier) value |= scShift;
        if (Event->modifiers() & Qt::ControlModifier) value |= scCtrl;
        if (Event->modifiers() & Qt::AltModifier) value |= scAlt;
        SetHotKey(value);
        if (OnChange) OnChange();
        Event->accept();
        return;
    }
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
        key == Qt::Key_unknown)
        return;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        QLineEdit::keyPressEvent(Event);
        return;
    }
    const Qt::KeyboardModifiers mods =
        Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const TShortCut value = (key == Qt::Key_Backspace || key == Qt::Key_Delete) && !mods
                                ? TShortCut(0)
                                : KeySequenceToShortCut(QKeySequence(QKeyCombination(mods, Qt::Key(key))));
    SetHotKey(value);
    if (OnChange) OnChange();
    Event->accept();
}

// ---- Pages ---------------------------------------------------------------------

TOptionsPageHooks& OptionsPageHooks() {
    static TOptionsPageHooks hooks;
    return hooks;
}

TOptionsPage::TOptionsPage(TOptionsDialog& Dialog, const QString& Name, int CaptionText)
    : QWidget(nullptr), FDialog(Dialog), FCaptionText(CaptionText) {
    setObjectName(Name);
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignTop);
}

QString TOptionsPage::Caption() const {
    // Some shared texts carry a leading blank for a picture tab; the tree
    // shows them without it.
    return FCaptionText > 0 ? GetLangStr(FCaptionText).trimmed() : objectName() == QLatin1String("DropboxTS")
                                                             ? QStringLiteral("Dropbox")
                                                             : QString();
}

void TOptionsPage::Fill() {
    for (const auto& rule : FFills) rule();
}

void TOptionsPage::Store() {
    for (const auto& rule : FStores) rule();
}

void AddOptionsRow(QBoxLayout& Layout, QWidget* Control, int LabelText) {
    if (LabelText <= 0) {
        Layout.addWidget(Control);
        return;
    }
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(Control->parentWidget());
    SetTag(label, -LabelText);
    row->addWidget(label);
    row->addWidget(Control, 1);
    Layout.addLayout(row);
}

QCheckBox* OptionsCheck(TOptionsPage& Page, const QString& Name, int Text, TBoolSetting& Setting, bool Inverted,
                        QWidget* Parent, QBoxLayout* Layout) {
    QCheckBox* box = nullptr;
    if (Layout) {
        box = new QCheckBox(Parent);
        box->setObjectName(Name);
        if (Text > 0) SetTag(box, -Text);
        Layout->addWidget(box);
        QObject::connect(box, &QCheckBox::stateChanged, &Page, [&Page] { Page.Dialog().UpdateButtons(); });
    } else {
        box = Page.AddCheck(Name, Text);
    }
    Page.OnFill([box, &Setting, Inverted] { box->setChecked(Setting.Get() != Inverted); });
    Page.OnStore([box, &Setting, Inverted] { Setting = box->isChecked() != Inverted; });
    return box;
}

QSpinBox* OptionsSpin(TOptionsPage& Page, const QString& Name, int Min, int Max, TIntSetting& Setting, int LabelText,
                      int Step, QWidget* Parent, QBoxLayout* Layout) {
    auto* spin = new QSpinBox(Layout && Parent ? Parent : &Page);
    spin->setObjectName(Name);
    spin->setRange(Min, Max);
    spin->setSingleStep(Step);
    if (Layout)
        AddOptionsRow(*Layout, spin, LabelText);
    else
        Page.AddRow(spin, LabelText);
    QObject::connect(spin, &QSpinBox::valueChanged, &Page, [&Page] { Page.Dialog().UpdateButtons(); });
    Page.OnFill([spin, &Setting] { spin->setValue(Setting.Get()); });
    Page.OnStore([spin, &Setting, Min, Max] {
        if (spin->value() != std::clamp(Setting.Get(), Min, Max)) Setting = spin->value();
    });
    return spin;
}

QWidget* TOptionsPage::AddRow(QWidget* Control, int LabelText) {
    AddOptionsRow(*static_cast<QVBoxLayout*>(this->layout()), Control, LabelText);
    return Control;
}

QCheckBox* TOptionsPage::AddCheck(const QString& Name, int Text) {
    auto* box = new QCheckBox(this);
    box->setObjectName(Name);
    if (Text > 0) SetTag(box, -Text);
    AddRow(box);
    connect(box, &QCheckBox::stateChanged, this, [this] { FDialog.UpdateButtons(); });
    return box;
}

QComboBox* TOptionsPage::AddList(const QString& Name, const QStringList& Items, int LabelText) {
    auto* combo = new QComboBox(this);
    combo->setObjectName(Name);
    combo->addItems(Items);
    AddRow(combo, LabelText);
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { FDialog.UpdateButtons(); });
    return combo;
}

// ---- The dialog ----------------------------------------------------------------

QString& LastOptionsPage() {
    static QString page;
    return page;
}

TOptionsDialog::TOptionsDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("OptionsDialog"));
    SetTag(this, -1400);
    resize(ScaleByDPI(737), ScaleByDPI(701));
    FDB = MainDatabase();
    FWeatherGoogleSessionID = QUuid::createUuid().toString();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);
    LeftPan = new QWidget(this);
    LeftPan->setObjectName(QStringLiteral("LeftPan"));
    LeftPan->setFixedWidth(ScaleByDPI(217));
    LeftPan->setAutoFillBackground(true);
    auto* left = new QVBoxLayout(LeftPan);
    ContentsVT = new QTreeWidget(LeftPan);
    ContentsVT->setObjectName(QStringLiteral("ContentsVT"));
    ContentsVT->setHeaderHidden(true);
    ContentsVT->setIndentation(ScaleByDPI(16));
    ContentsVT->setFrameShape(QFrame::NoFrame);
    ContentsVT->setUniformRowHeights(true);
    ContentsVT->setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }").arg(ScaleByDPI(20)));
    left->addWidget(ContentsVT, 1);
    LogsFolderLbl = new QLabel(LeftPan);
    LogsFolderLbl->setObjectName(QStringLiteral("LogsFolderLbl"));
    SetTag(LogsFolderLbl, -1405);
    QFont underlined = LogsFolderLbl->font();
    underlined.setUnderline(true);
    LogsFolderLbl->setFont(underlined);
    LogsFolderLbl->setCursor(VexaCursor(101));
    left->addWidget(LogsFolderLbl);
    body->addWidget(LeftPan);
    auto* vline = new QFrame(this);
    vline->setObjectName(QStringLiteral("VertLine"));
    vline->setFrameShape(QFrame::VLine);
    body->addWidget(vline);
    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    body->addWidget(PageControl1, 1);
    auto* hline = new QFrame(this);
    hline->setObjectName(QStringLiteral("HorzLine"));
    hline->setFrameShape(QFrame::HLine);
    outer->addWidget(hline);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 4, 8, 8);
    buttons->addStretch(1);
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    SetTag(OKBtn, -10);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    SetTag(CancelBtn, -11);
    ApplyBtn = new QPushButton(this);
    ApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
    SetTag(ApplyBtn, -22);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(ApplyBtn);
    outer->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (OKBtnClick()) accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });

    // Light theme: a pale panel and lines; dark: the dark grey ones.
    const bool dark = IsDarkTheme();
    QPalette pal = LeftPan->palette();
    pal.setColor(QPalette::Window, dark ? QColor(0x26, 0x26, 0x26) : QColor(0xFA, 0xFA, 0xFA));
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    LeftPan->setPalette(pal);
    ContentsVT->setPalette(pal);
    QPalette linePal = vline->palette();
    linePal.setColor(QPalette::WindowText, dark ? QColor(0x3C, 0x3C, 0x3C) : QColor(0xF0, 0xF0, 0xF0));
    vline->setPalette(linePal);
    hline->setPalette(linePal);
    hline->setVisible(!dark);
    QPalette labelPal = LogsFolderLbl->palette();
    labelPal.setColor(QPalette::WindowText, labelPal.color(QPalette::Highlight));
    LogsFolderLbl->setPalette(labelPal);

    BuildPages();
    LabelControls();
    BuildSyncPage();
    InstallColorListsAndFontButtons();
    ConnectGeneralPages(*this);

    connect(ContentsVT, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* Current, QTreeWidgetItem* Previous) {
                if (FSetParams || Current == FCurrentNode) return;
                if (!FocusNode(Current)) {
                    const QSignalBlocker blocker(ContentsVT);
                    ContentsVT->setCurrentItem(Previous);
                }
            });
    connect(ContentsVT, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* Node) {
        const QString name = NodePageName(Node);
        if (name.isEmpty() || FSetParams) return;
        QStringList items = Settings::Options::CollapsedItems.Get();
        if (!items.contains(name)) items << name;
        Settings::Options::CollapsedItems = items;
    });
    connect(ContentsVT, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* Node) {
        const QString name = NodePageName(Node);
        if (name.isEmpty() || FSetParams) return;
        QStringList items = Settings::Options::CollapsedItems.Get();
        items.removeAll(name);
        Settings::Options::CollapsedItems = items;
    });
}

TOptionsDialog::~TOptionsDialog() {
    FormDestroy();
}

namespace {

// The scroll area in PageControl1 that holds Page.
QScrollArea* OptionsPageHolder(QStackedWidget* Stack, QWidget* Page) {
    for (QWidget* w = Page; w; w = w->parentWidget())
        if (w->parentWidget() == Stack) return qobject_cast<QScrollArea*>(w);
    return nullptr;
}

} // namespace

namespace {

// A label that is enabled and shown while its control is.
class TOptionsRowLabel : public QLabel {
public:
    TOptionsRowLabel(QWidget* Control, int Text) : QLabel(Control->parentWidget()), FControl(Control) {
        setObjectName(Control->objectName() + QStringLiteral("Lbl"));
        SetTag(this, -Text);
        setBuddy(Control);
        setEnabled(Control->isEnabled());
        if (Control->isHidden()) hide();
        Control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == FControl) {
            if (Event->type() == QEvent::EnabledChange) setEnabled(FControl->isEnabled());
            if (Event->type() == QEvent::ShowToParent) show();
            if (Event->type() == QEvent::HideToParent) hide();
        }
        return false;
    }

private:
    QWidget* FControl;
};

// The box layout below Root that holds Control, else nullptr.
QBoxLayout* OptionsLayoutOf(QLayout* Root, QWidget* Control) {
    if (!Root) return nullptr;
    for (int i = 0; i < Root->count(); ++i) {
        QLayoutItem* item = Root->itemAt(i);
        if (item->widget() == Control) return qobject_cast<QBoxLayout*>(Root);
        if (QBoxLayout* inner = OptionsLayoutOf(item->layout(), Control)) return inner;
    }
    return nullptr;
}

// The lists, edits and spin boxes whose meaning no check box or heading
// above them gives, with their labels' texts.
struct TOptionsRowText {
    const char* Control;
    int Text;
};
constexpr TOptionsRowText OptionsRowTexts[] = {
    {"DateFormatCB", 2040},          {"TimeFormatCB", 2041},         {"WorkStartDTP", 2042},
    {"WorkEndDTP", 2043},            {"TasksFirstDayCB", 2044},      {"TasksDefReminderCB", 2045},
    {"TasksPartItemsCB", 2046},      {"TasksDefCalendarCB", 2047},   {"TasksWeekDaysCB", 2048},
    {"TasksMonthWeeksCB", 2049},     {"TasksYearMonthsCB", 2050},    {"TasksAgendaDayOrderCB", 2051},
    {"TasksShowTimesValuesCB", 2052}, {"TasksDisplCatCB", 2053},     {"TaskBackgrCB", 2054},
    {"WeatherTempRG", 2055},         {"ToDosDisplCatCB", 2053},      {"ToDosDeleteComplCB", 2056},
    {"ToDosOverdueColorCB", 2057},   {"ToDosPartItemsCB", 2046},     {"ToDosDefListCB", 2058},
    {"NotesBackColorCB", 2059},      {"NotesTreeBackColorCB", 2060}, {"NotesFontEd", 2061},
    {"NotesAnchorLineColorCB", 2062}, {"StDefColorCB", 2063},        {"StDefWidthUD", 2064},
    {"StDefHeightUD", 2065},         {"MailFontEd", 2061},           {"MailBackColorCB", 2066},
    {"MailContTypeCB", 2067},        {"MailSoundFileEd", 2068},      {"MailAction1CB", 2069},
    {"MailAction2CB", 2070},         {"MailAction3CB", 2071},        {"MailAction4CB", 2072},
    {"MailTransLangCB", 2073},       {"SyncConflictRG", 2074},       {"LockIntervalCB", 2075},
    {"SubsAssignedColorCB", 2063},   {"SelFolderEd", 2076},
};

} // namespace

void TOptionsDialog::LabelControls() {
    for (const TOptionsRowText& row : OptionsRowTexts) {
        auto* control = findChild<QWidget*>(QString::fromLatin1(row.Control));
        if (!control || !control->parentWidget()) continue;
        QBoxLayout* box = OptionsLayoutOf(control->parentWidget()->layout(), control);
        if (!box) continue;
        auto* label = new TOptionsRowLabel(control, row.Text);
        const int at = box->indexOf(control);
        if (box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft) {
            box->insertWidget(at, label);
            continue;
        }
        const int stretch = box->stretch(at);
        box->removeWidget(control);
        auto* line = new QHBoxLayout;
        line->addWidget(label);
        line->addWidget(control, 1);
        box->insertLayout(at, line, stretch);
    }
}

void TOptionsDialog::AddPage(TOptionsPage* Page) {
    auto* holder = new QScrollArea(PageControl1);
    holder->setObjectName(Page->objectName() + QStringLiteral("Holder"));
    holder->setFrameShape(QFrame::NoFrame);
    holder->setWidgetResizable(true);
    holder->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    holder->setWidget(Page);
    PageControl1->addWidget(holder);
}

void TOptionsDialog::ShowPage(TOptionsPage* Page) {
    if (QScrollArea* holder = OptionsPageHolder(PageControl1, Page)) PageControl1->setCurrentWidget(holder);
}

TOptionsPage* TOptionsDialog::CurrentPage() const {
    auto* holder = qobject_cast<QScrollArea*>(PageControl1->currentWidget());
    return holder ? static_cast<TOptionsPage*>(holder->widget()) : nullptr;
}

TOptionsPage* TOptionsDialog::Page(const QString& Name) const {
    for (TOptionsPage* page : FPages)
        if (page->objectName() == Name) return page;
    return nullptr;
}

void TOptionsDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (!FShown) FormShow();
}

void TOptionsDialog::FormShow() {
    if (FShown) return;
    FShown = true;
    if (FDB) {
        FThreadParams = std::make_unique<TThreadParamList>(*FDB);
        FThreadParams->LoadAll();
        for (qsizetype i = 0; i < FThreadParams->Count(); ++i)
            FLoadedSyncTypes.insert(FThreadParams->Get(i)->idThreadParam(), int(FThreadParams->Get(i)->SyncType()));
        FCalendars = std::make_unique<TCalendarList>(*FDB);
        FCalendars->LoadAll();
        FToDoLists = std::make_unique<TTreeInfoList>(*FDB, itToDoList);
        FToDoLists->Load();
        FRespList = std::make_unique<TTemplateList>(*FDB);
        FRespList->Load(ttCannedResponse);
    }
    LocalizeComponent(this);
    SetDatePickerFormats(this);
    FSetParams = true;
    BuildTree();
    for (TOptionsPage* page : FPages) page->Fill();
    TOptionsPageHooks& hooks = OptionsPageHooks();
    hooks.ShowBackupState ? hooks.ShowBackupState(*this) : ShowBackupState();
    hooks.UpdateBackupButtons ? hooks.UpdateBackupButtons(*this) : UpdateBackupButtons();
    if (hooks.FillDictionaries) hooks.FillDictionaries(*this);
    FillWeatherLocationCombo();
    // After the list: the location's text is the combo's last word.
    if (hooks.SetWeatherLocation) hooks.SetWeatherLocation(*this, FWeatherDescr, FWeatherLat, FWeatherLng);
    if (hooks.UpdateGoogleMeetState) hooks.UpdateGoogleMeetState(*this);
    UpdateButtons();
    FSetParams = false;
    ApplyBtn->setEnabled(false);
    FocusChanged(ContentsVT->currentItem());
}

QString TOptionsDialog::NodePageName(const QTreeWidgetItem* Node) const {
    return Node ? Node->data(0, OptionsPageRole).toString() : QString();
}

TThreadParam* TOptionsDialog::NodeProfile(const QTreeWidgetItem* Node) const {
    if (!Node || !FThreadParams || !Node->data(0, OptionsProfileRole).isValid()) return nullptr;
    return FThreadParams->FindParam(Node->data(0, OptionsProfileRole).toInt());
}

QTreeWidgetItem* TOptionsDialog::FindPageNode(const QString& Name) const {
    for (QTreeWidgetItemIterator it(ContentsVT); *it; ++it)
        if (NodePageName(*it) == Name) return *it;
    return nullptr;
}

QTreeWidgetItem* TOptionsDialog::FindProfileNode(qint32 ID) const {
    for (QTreeWidgetItemIterator it(ContentsVT); *it; ++it)
        if ((*it)->data(0, OptionsProfileRole).isValid() && (*it)->data(0, OptionsProfileRole).toInt() == ID)
            return *it;
    return nullptr;
}

QStringList TOptionsDialog::TreeOutline() const {
    QStringList out;
    for (QTreeWidgetItemIterator it(ContentsVT); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
        const QString name = (*it)->data(0, OptionsProfileRole).isValid()
                                 ? QString::number((*it)->data(0, OptionsProfileRole).toInt())
                                 : NodePageName(*it);
        out << QString(depth * 2, u' ') + name;
    }
    return out;
}

void TOptionsDialog::BuildTree() {
    enum TPlace { pRoot, pGroup, pChild, pSibling };
    struct TNodeRule {
        const char* Page;
        TPlace Place;
        int Module; // -1 always
    };
    const bool localFile = FDB && !FDB->DatabaseName().isEmpty() && ExtractDBServer(FDB->DatabaseName()).isEmpty();
    static const TNodeRule rules[] = {
        {"GeneralTS", pRoot, -1},        {"PortableTS", pGroup, -2},        {"AutoSaveTS", pGroup, -1},
        {"BackupTS", pGroup, -1},        {"ShortCutsTS", pGroup, -1},       {"SpellingTS", pGroup, -1},
        {"DropboxTS", pGroup, -3},       {"ProxyTS", pGroup, -1},           {"AppearanceTS", pGroup, -1},
        {"PrevVersionsTS", pGroup, -1},  {"ModulesTS", pRoot, -1},          {"TodayTS", pGroup, 0},
        {"SheduleTS", pGroup, 1},        {"TaskViewOptTS", pChild, 1},      {"WeatherTS", pSibling, 1},
        {"GoogleMeetingTS", pSibling, 1}, {"ToDosTS", pGroup, 2},           {"NotesTS", pGroup, 3},
        {"StickyTS", pChild, 3},         {"ContactsTS", pGroup, 4},         {"MailTS", pGroup, 5},
        {"MailDisplayTS", pChild, 5},    {"MailNotifTS", pSibling, 5},      {"MailQuickActionsTS", pSibling, 5},
        {"TranslationTS", pSibling, 5},  {"SpamTS", pSibling, 5},           {"PasswordsTS", pGroup, 6},
        {"TrashTS", pGroup, 7},          {"TabSheet2", pRoot, -1},          {"SubsNodeTS", pRoot, -1},
        {"SecurityTS", pRoot, -1},
    };
    const QString start = LastOptionsPage();
    const QStringList collapsed = Settings::Options::CollapsedItems.Get();
    ContentsVT->clear();
    FSubsNode = nullptr;
    QTreeWidgetItem* group = nullptr;
    QTreeWidgetItem* last = nullptr;
    QTreeWidgetItem* focused = nullptr;
    auto addNode = [&](QTreeWidgetItem* Parent, const QString& Text) {
        auto* node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(ContentsVT);
        node->setText(0, Text);
        return node;
    };
    for (const TNodeRule& rule : rules) {
        const QString name = QString::fromLatin1(rule.Page);
        bool shown = true;
        if (rule.Module >= 0) shown = ModuleEnabled[rule.Module];
        if (rule.Module == -2) shown = PortableMode;
        if (rule.Module == -3) shown = localFile;
        if (shown) {
            TOptionsPage* page = Page(name);
            QTreeWidgetItem* parent = nullptr;
            switch (rule.Place) {
                case pRoot: parent = nullptr; break;
                case pGroup: parent = group; break;
                case pChild: parent = last; break;
                case pSibling: parent = last ? last->parent() : nullptr; break;
            }
            QTreeWidgetItem* node = addNode(parent, page ? page->Caption() : name);
            node->setData(0, OptionsPageRole, name);
            if (rule.Place == pRoot) group = node;
            last = node;
            if (!focused && name == start) focused = node;
        } else if (!focused && name == start) {
            // A hidden start page: the node added last before it.
            focused = last;
        }
        if (name == QLatin1String("TabSheet2") && FThreadParams) {
            QTreeWidgetItem* syncNode = last;
            for (qsizetype i = 0; i < FThreadParams->Count(); ++i) {
                TThreadParam* profile = FThreadParams->Get(i);
                if (profile->SyncType() == stiCalFeed) continue;
                QTreeWidgetItem* node =
                    addNode(profile->SyncType() == stVexaCloud ? nullptr : syncNode, profile->Name());
                node->setData(0, OptionsProfileRole, profile->idThreadParam());
                if (!focused && QString::number(profile->idThreadParam()) == start) focused = node;
            }

        }
        if (name == QLatin1String("TabSheet2"))
            if (auto* del = findChild<QPushButton*>(QStringLiteral("SyncDelAllBtn")))
                del->setEnabled(FThreadParams && last->childCount() > 0);
        if (name == QLatin1String("SubsNodeTS")) {
            FSubsNode = last;
            if (FThreadParams)
                for (qsizetype i = 0; i < FThreadParams->Count(); ++i) {
                    TThreadParam* profile = FThreadParams->Get(i);
                    if (profile->SyncType() != stiCalFeed) continue;
                    QTreeWidgetItem* node = addNode(FSubsNode, profile->Name());
                    node->setData(0, OptionsProfileRole, profile->idThreadParam());
                    if (!focused && QString::number(profile->idThreadParam()) == start) focused = node;
                }
        }
    }
    for (QTreeWidgetItemIterator it(ContentsVT); *it; ++it) {
        const QString name = NodePageName(*it);
        (*it)->setExpanded(name.isEmpty() || !collapsed.contains(name));
    }
    if (!focused) focused = ContentsVT->topLevelItem(0);
    ContentsVT->setCurrentItem(focused);
    if (focused) focused->setSelected(true);
}

bool TOptionsDialog::FocusNode(QTreeWidgetItem* Node) {
    if (!Node) return false;
    const QString name = NodePageName(Node);
    if (TOptionsPage* page = Page(name); page && !page->isEnabled()) return false;
    if (name == QLatin1String("SecurityTS") && FDB) {
        IMainWindow* main = ShellMainWindow();
        if (main && !main->DBCheckPassword(false)) return false;
    }
    if (NodeProfile(FCurrentNode) &&
        !(OptionsPageHooks().StoreSyncParams ? OptionsPageHooks().StoreSyncParams(*this) : StoreSyncParams()))
        return false;
    {
        const QSignalBlocker blocker(ContentsVT);
        ContentsVT->setCurrentItem(Node);
    }
    FocusChanged(Node);
    return true;
}

void TOptionsDialog::FocusChanged(QTreeWidgetItem* Node) {
    FCurrentNode = Node;
    if (!Node) return;
    const bool was = FSetParams;
    FSetParams = true;
    if (TThreadParam* profile = NodeProfile(Node)) {
        if (TOptionsPage* sync = Page(QStringLiteral("SyncTS"))) ShowPage(sync);
        if (OptionsPageHooks().ShowSyncParams)
            OptionsPageHooks().ShowSyncParams(*this, *profile);
        else
            ShowSyncParams();
    } else {
        FSelectedThreadParam = nullptr;
        if (TOptionsPage* page = Page(NodePageName(Node))) ShowPage(page);
    }
    FSetParams = was;
}

void TOptionsDialog::UpdateButtons() {
    if (!FSetParams) ApplyBtn->setEnabled(true);
    // The node of a disabled page is drawn in grey.
    for (QTreeWidgetItemIterator it(ContentsVT); *it; ++it)
        if (TOptionsPage* page = Page(NodePageName(*it)))
            (*it)->setForeground(0, page->isEnabled() ? QBrush() : QBrush(QColor(0x80, 0x80, 0x80)));
    auto* dontDownload = Control<QCheckBox>(QStringLiteral("MailDontDownloadImagesCB"));
    auto* collected = Control<QCheckBox>(QStringLiteral("MailImagesCollectedCB"));
    if (dontDownload && collected) {
        if (!dontDownload->isChecked()) collected->setChecked(false);
        collected->setEnabled(dontDownload->isChecked());
    }
    if (auto* play = Control<QCheckBox>(QStringLiteral("MailPlaySoundCB")))
        for (const char* name : {"MailSoundFileEd", "MailSoundBrowseBtn", "MailPlayBtn"})
            if (auto* w = Control<QWidget>(QString::fromLatin1(name))) w->setEnabled(play->isChecked());
    if (auto* toasts = Control<QCheckBox>(QStringLiteral("MailShowToastsCB")))
        for (const char* name : {"MailShowIndividualRB", "MailShowTotalOnlyRB"})
            if (auto* w = Control<QWidget>(QString::fromLatin1(name))) w->setEnabled(toasts->isChecked());
}

void TOptionsDialog::FillWeatherLocationCombo() {
    auto* combo = Control<QComboBox>(QStringLiteral("WeatherLocationCB"));
    if (!combo) return;
    const QSignalBlocker blocker(combo);
    combo->clear();
    int value = 0;
    for (const QString& entry : Settings::Tasks::WeatherLocHistory.Get()) {
        // Entries are "name=latitude;longitude"; others are skipped.
        const qsizetype eq = entry.indexOf(u'=');
        if (eq <= 0 || entry.indexOf(u';', eq) < 0) continue;
        combo->addItem(entry.left(eq), ++value);
    }
    QString current = GetLangStr(8214);
    const QString currName = Settings::Tasks::WeatherCurrLocation.Get();
    if (!currName.isEmpty()) current += QStringLiteral(" (") + currName + u')';
    combo->addItem(current, 0);
    const int index = combo->findText(FWeatherDescr);
    combo->setCurrentIndex(index >= 0 ? index : combo->count() - 1);
}

void TOptionsDialog::ClearCannedResponseShortcut(TShortCut ShortCut) {
    if (!FRespList || ShortCut == 0) return;
    for (qsizetype i = 0; i < FRespList->Count(); ++i) {
        TTemplate* response = FRespList->Get(i);
        if (response->CannedResponseShortcut() != (ShortCut & 0xFFFF)) continue;
        response->SetCannedResponseShortcut(0);
        if (response->Modified()) response->Store(false);
    }
}

void TOptionsDialog::ApplyBtnClick() {
    OKBtnClick();
    QCoreApplication::processEvents();
    if (IMainWindow* main = ShellMainWindow()) main->FontSizeChanged();
    UpdateActiveFormData();
    UpdateSideBar();
}

void TOptionsDialog::done(int Result) {
    QDialog::done(Result);
}

void TOptionsDialog::FormDestroy() {
    if (FDestroyed) return;
    FDestroyed = true;
    if (QTreeWidgetItem* node = ContentsVT->currentItem()) {
        if (node->data(0, OptionsProfileRole).isValid())
            LastOptionsPage() = QString::number(node->data(0, OptionsProfileRole).toInt());
        else
            LastOptionsPage() = NodePageName(node);
    }
    for (TOptionsPage* page : FPages) {
        QScrollArea* holder = OptionsPageHolder(PageControl1, page);
        if (holder) {
            holder->takeWidget();
            PageControl1->removeWidget(holder);
        }
        page->setParent(nullptr);
        delete page;
        delete holder;
    }
    FPages.clear();
    FRespList.reset();
    FToDoLists.reset();
    FCalendars.reset();
    FThreadParams.reset();
}

bool ShowOptionsDialog(const QString& StartPage, bool& NeedReopen) {
    if (!StartPage.isEmpty()) LastOptionsPage() = StartPage;
    auto* owner = qobject_cast<QWidget*>(MainForm());
    bool changed = false;
    bool threadsUpdate = false;
    int result = 0;
    {
        TOptionsDialog dialog(owner);
        result = dialog.exec();
        changed = dialog.FChanged;
        threadsUpdate = dialog.FThreadsUpdate;
        NeedReopen = dialog.FNeedReopen;
    }
    if (result == QDialog::Accepted && threadsUpdate && !NeedReopen) {
        if (ISyncShell* sync = ShellInterface<ISyncShell>()) sync->ReloadSyncSchedule();
    }
    return changed;
}

namespace {

// The options and the data password dialogs as the main window asks them.
class TOptionsDialogShell final : public IOptionsShell {
public:
    bool ShowOptionsDialog(bool& Reconnect, const QString& Page) override {
        return ::ShowOptionsDialog(Page, Reconnect);
    }
    bool EditDataPassword(QString& Password, int& CryptoAlg, bool FromAction) override {
        return ShowNewPasswordDialog(Password, CryptoAlg, !FromAction);
    }
};

TOptionsDialogShell OptionsDialogShell;

} // namespace

void RegisterOptionsDialog() {
    RegisterShellInterface<IOptionsShell>(&OptionsDialogShell);
    // The Dropbox page's part of the main window, looked up at each call.
    TBackupPageMainWindow& backup = BackupPageMainWindow();
    backup.DropboxName = [] {
        IMainWindow* main = ShellMainWindow();
        return main ? main->DropboxName() : QString();
    };
    backup.MoveToDropboxExecute = [] {
        if (IMainWindow* main = ShellMainWindow()) main->MoveToDropboxExecute();
    };
    backup.MoveFromDropboxExecute = [] {
        if (IMainWindow* main = ShellMainWindow()) main->MoveFromDropboxExecute();
    };
    // The shared dialogs' way to a page: the settings are saved when it stored.
    SetShowOptionsDialogHook([](const QString& PageName) {
        bool reopen = false;
        if (::ShowOptionsDialog(PageName, reopen)) {
            try {
                SaveSettings();
            } catch (const std::exception& e) {
                // The main window's next save writes them; nothing is lost in memory.
                LogDiagnosticLine(QStringLiteral("Options"),
                                  QStringLiteral("settings not written: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    });
}
