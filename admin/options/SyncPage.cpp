// The sync accounts page of the options dialog: shows one in-memory sync
// profile by its type's panels and writes the controls back into it. The
// page never writes a row; OK and Apply store the profiles.

#include "admin/options/OptionsDlg.h"
#include "admin/options/OptionsSyncHooks.h"
#include "admin/options/SyncPage.h"

#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarServices.h"
#include "core/items/SyncProfile.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/Diagnostics.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "core/web/InetUtils.h"
#include "exchange/import/ICalFeedDlg.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/shell/OutlookShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>

namespace {

constexpr int SyncPageProfileRole = Qt::UserRole + 2; // as the tree keeps it

bool SPTypeIn(int Type, std::initializer_list<int> Types) {
    for (int t : Types)
        if (t == Type) return true;
    return false;
}

// A Params value as a number; Default when missing or not a number.
int SPParamInt(const TThreadParam& Param, QLatin1StringView Key, int Default) {
    // A missing key reads as an empty text, which toInt rejects, so it ends in Default like any
    // other text that is no number.
    bool ok = false;
    const int value = Param.Params().Values(Key).toInt(&ok);
    return ok ? value : Default;
}

// A stored Boolean text ("-1", "1", "true" ...); Default when missing.
bool SPParamBool(const TThreadParam& Param, QLatin1StringView Key, bool Default) {
    // "-1" and "1" give true, "0" gives false, and a text such as "yes" gives Default because it
    // is neither a number nor one of the two words.
    const QString text = Param.Params().Values(Key).trimmed();
    if (text.isEmpty()) return Default;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value != 0 : Default;
}

// Puts a caption and a control into one named panel, so that a whole row can be shown or hidden
// through the panel returned. The control is moved under the panel, which then owns it. Label may
// be null when the caption never changes.
QWidget* SPRow(QWidget* Parent, const char* Name, QLabel** Label, int LabelText, QWidget* Control) {
    auto* pan = new QWidget(Parent);
    pan->setObjectName(QLatin1String(Name));
    auto* layout = new QHBoxLayout(pan);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(GetLangStr(LabelText), pan);
    if (Label) *Label = label;
    layout->addWidget(label);
    Control->setParent(pan);
    layout->addWidget(Control, 1);
    return pan;
}

template <class T> T* SPNamed(QWidget* Parent, const char* Name) {
    auto* w = new T(Parent);
    w->setObjectName(QLatin1String(Name));
    return w;
}

QCheckBox* SPCheck(QWidget* Parent, const char* Name, const QString& Text) {
    auto* box = SPNamed<QCheckBox>(Parent, Name);
    box->setText(Text);
    return box;
}

// The value behind each entry goes into the item data, from where StoreSyncParams reads the date
// ranges. An entry without a text shows its number instead. Signals are blocked because clear and
// the first addItem change the current index. Values must hold at least Count numbers.
void SPFillItems(QComboBox* Combo, int Text, const int* Values, int Count) {
    const QSignalBlocker blocker(Combo);
    Combo->clear();
    for (int i = 0; i < Count; ++i) {
        const QString caption = GetLangStrItem(Text, i);
        Combo->addItem(caption.isEmpty() ? QString::number(Values[i]) : caption, Values[i]);
    }
}

// Moves Entry to the top of List (inserted when missing), at most Max entries.
void SPMoveToTop(QStringList& List, const QString& Entry, int Max) {
    // With the list a, b, c the entry c gives c, a, b. Removing the entry before it is put first
    // keeps it from standing there twice, and an empty entry changes nothing.
    if (Entry.isEmpty()) return;
    List.removeAll(Entry);
    List.prepend(Entry);
    while (List.size() > Max) List.removeLast();
}

void SPMoveToTopOfRecentFiles(const QString& FileName) {
    // The list of recent files is a program setting, not part of the profile: it is written at
    // once and stays changed after Cancel.
    QStringList files = Settings::Tasks::OutlSyncFiles.Get();
    SPMoveToTop(files, FileName, 10);
    Settings::Tasks::OutlSyncFiles.Set(files);
}

// Writes Value, except a missing key's shown default: a page shown and
// stored unchanged leaves the profile as it was.
void SPPutValue(TThreadParamLines& Params, QLatin1StringView Key, const QString& Value, const QString& Default) {
    // A missing key shown as "9125" and still "9125" is not written. A key that exists is always
    // written, also when the new value happens to equal the default.
    if (Params.IndexOfName(Key) < 0 && Value == Default) return;
    Params.SetValue(Key, Value);
}

} // namespace

// Returns the caption on one line if it fits the button's present width, otherwise broken into
// two, and fixes the button's height to match. The height has to be set in both cases, because the
// same button is reused for accounts with longer and shorter names.
QString FitDirectionCaption(QRadioButton* Button, const QString& Text, const QString& Name) {
    const QFontMetrics metrics(Button->font());
    const int line = metrics.height() + ScaleByDPI(8);
    QString caption = QString(Text).replace(QLatin1String("%s"), Name);
    if (Button->width() - ScaleByDPI(16) >= metrics.horizontalAdvance(caption)) {
        Button->setFixedHeight(line);
        return caption;
    }
    // The break is looked for in the text before the name goes in, so a " (" inside the name
    // cannot move it. "Both ways (%s)" breaks before the bracket; a text without a bracket breaks
    // after "%s ". If neither is found, the caption stays on one line.
    QString broken = Text;
    const qsizetype paren = broken.indexOf(QLatin1String(" ("));
    if (paren >= 0) {
        broken.replace(paren, 2, QStringLiteral("\n("));
    } else {
        const qsizetype s = broken.indexOf(QLatin1String("%s "));
        if (s >= 0) broken.replace(s, 3, QStringLiteral("%s\n"));
    }
    caption = broken.replace(QLatin1String("%s"), Name);
    Button->setFixedHeight(2 * metrics.height() + ScaleByDPI(8));
    return caption;
}

// Creates the controls of all account types once; ShowSyncParams later shows the ones that suit
// the selected profile. The order of the AddRow and AddCheck calls is the order on the page.
// Without the page FSyncPage stays null, which ShowSyncParams and StoreSyncParams check before
// they touch a control.
void TOptionsDialog::BuildSyncPage() {
    TOptionsPage* page = Page(QStringLiteral("SyncTS"));
    if (!page) return;
    // The structure only points at the widgets; each widget belongs to its Qt parent on the page.
    FSyncPage = std::make_unique<TSyncPageControls>();
    TSyncPageControls& c = *FSyncPage;
    c.Page = page;
    c.SyncNameEd = SPNamed<QLineEdit>(page, "SyncNameEd");
    page->AddRow(SPRow(page, "SyncNamePan", nullptr, 652, c.SyncNameEd));
    // The phone rows sit under the name, the addresses first.
    c.SyncIPEd = SPNamed<QLineEdit>(page, "SyncIPEd");
    // Read-only because the text is worked out from the computer's addresses in ShowSyncParams and
    // is never stored.
    c.SyncIPEd->setReadOnly(true);
    c.SyncIPPan = page->AddRow(SPRow(page, "SyncIPPan", nullptr, 4325, c.SyncIPEd));
    c.SyncPortEd = SPNamed<QLineEdit>(page, "SyncPortEd");
    c.SyncPortPan = page->AddRow(SPRow(page, "SyncPortPan", nullptr, 1499, c.SyncPortEd));
    c.SyncURLEd = SPNamed<QLineEdit>(page, "SyncURLEd");
    c.SyncURLPan = page->AddRow(SPRow(page, "SyncURLPan", &c.SyncURLLbl, 4309, c.SyncURLEd));

    c.SubsPan = page->AddRow(SPNamed<QWidget>(page, "SubsPan"));
    {
        auto* layout = new QVBoxLayout(c.SubsPan);
        layout->setContentsMargins(0, 0, 0, 0);
        c.SubsAssignedColorCB = SPNamed<QComboBox>(c.SubsPan, "SubsAssignedColorCB");
        layout->addWidget(SPRow(c.SubsPan, "SubsColorPan", nullptr, 4327, c.SubsAssignedColorCB));
        c.SubsRemAlertsCB = SPCheck(c.SubsPan, "SubsRemAlertsCB", GetLangStrItem(4318, 0));
        c.SubsRemAttachmentsCB = SPCheck(c.SubsPan, "SubsRemAttachmentsCB", GetLangStrItem(4318, 1));
        layout->addWidget(c.SubsRemAlertsCB);
        layout->addWidget(c.SubsRemAttachmentsCB);
        c.SubsRefreshCB = SPNamed<QComboBox>(c.SubsPan, "SubsRefreshCB");
        layout->addWidget(SPRow(c.SubsPan, "SubsRefreshPan", nullptr, 1118, c.SubsRefreshCB));
    }

    c.SyncLoginEd = SPNamed<QLineEdit>(page, "SyncLoginEd");
    c.SyncLoginPan = page->AddRow(SPRow(page, "SyncLoginPan", &c.SyncLoginLbl, 97, c.SyncLoginEd));
    c.SyncPassEd = SPNamed<QLineEdit>(page, "SyncPassEd");
    c.SyncPassEd->setEchoMode(QLineEdit::Password);
    c.SyncPassPan = page->AddRow(SPRow(page, "SyncPassPan", nullptr, 91, c.SyncPassEd));

    c.SyncVexaGB = SPNamed<QGroupBox>(page, "SyncVexaGB");
    {
        auto* layout = new QVBoxLayout(c.SyncVexaGB);
        c.SyncVexaLoginEd = SPNamed<QLineEdit>(c.SyncVexaGB, "SyncVexaLoginEd");
        c.SyncVexaPassEd = SPNamed<QLineEdit>(c.SyncVexaGB, "SyncVexaPassEd");
        c.SyncVexaDataPassEd = SPNamed<QLineEdit>(c.SyncVexaGB, "SyncVexaDataPassEd");
        c.SyncVexaPassEd->setEchoMode(QLineEdit::Password);
        c.SyncVexaDataPassEd->setEchoMode(QLineEdit::Password);
        layout->addWidget(SPRow(c.SyncVexaGB, "SyncVexaLoginPan", nullptr, 97, c.SyncVexaLoginEd));
        layout->addWidget(SPRow(c.SyncVexaGB, "SyncVexaPassPan", nullptr, 91, c.SyncVexaPassEd));
        layout->addWidget(SPRow(c.SyncVexaGB, "SyncVexaDataPassPan", nullptr, 4319, c.SyncVexaDataPassEd));
    }
    page->AddRow(c.SyncVexaGB);

    c.SyncOutlPan = page->AddRow(SPNamed<QWidget>(page, "SyncOutlPan"));
    {
        auto* layout = new QGridLayout(c.SyncOutlPan);
        layout->setContentsMargins(0, 0, 0, 0);
        c.SyncOutlPSTRB = SPNamed<QRadioButton>(c.SyncOutlPan, "SyncOutlPSTRB");
        c.SyncOutlPSTRB->setText(GetLangStrItem(4315, 0));
        c.SyncOutlProfRB = SPNamed<QRadioButton>(c.SyncOutlPan, "SyncOutlProfRB");
        c.SyncOutlProfRB->setText(GetLangStrItem(4315, 1));
        c.SyncOutlFileCB = SPNamed<QComboBox>(c.SyncOutlPan, "SyncOutlFileCB");
        // Editable, so a data file or store that is not in the list can be typed; StoreSyncParams
        // therefore reads the current text and not the index.
        c.SyncOutlFileCB->setEditable(true);
        c.SyncOutlOpenBtn = SPNamed<QPushButton>(c.SyncOutlPan, "SyncOutlOpenBtn");
        c.SyncOutlOpenBtn->setText(GetLangStr(4316));
        layout->addWidget(c.SyncOutlPSTRB, 0, 0);
        layout->addWidget(c.SyncOutlProfRB, 0, 1);
        layout->addWidget(c.SyncOutlFileCB, 1, 0, 1, 2);
        layout->addWidget(c.SyncOutlOpenBtn, 1, 2);
    }

    c.SyncRunPan = page->AddRow(SPNamed<QWidget>(page, "SyncRunPan"));
    {
        auto* layout = new QHBoxLayout(c.SyncRunPan);
        layout->setContentsMargins(0, 0, 0, 0);
        c.OnStartCB = SPCheck(c.SyncRunPan, "OnStartCB", GetLangStr(4310));
        c.OnExitCB = SPCheck(c.SyncRunPan, "OnExitCB", GetLangStr(4311));
        c.RunEveryCB = SPCheck(c.SyncRunPan, "RunEveryCB", GetLangStr(4312));
        c.RunEveryUD = SPNamed<QSpinBox>(c.SyncRunPan, "RunEveryUD");
        // 0 stands for "no periodic run" and is the value stored when RunEveryCB is off.
        c.RunEveryUD->setRange(0, 10000);
        // Position 0 shows an empty edit.
        c.RunEveryUD->setSpecialValueText(QStringLiteral(" "));
        for (QWidget* w : {static_cast<QWidget*>(c.OnStartCB), static_cast<QWidget*>(c.OnExitCB),
                           static_cast<QWidget*>(c.RunEveryCB), static_cast<QWidget*>(c.RunEveryUD)})
            layout->addWidget(w);
    }

    c.DirectionGB = SPNamed<QGroupBox>(page, "DirectionGB");
    c.DirectionGB->setTitle(GetLangStr(4313));
    {
        auto* layout = new QVBoxLayout(c.DirectionGB);
        c.Direction1RB = SPNamed<QRadioButton>(c.DirectionGB, "Direction1RB");
        c.Direction2RB = SPNamed<QRadioButton>(c.DirectionGB, "Direction2RB");
        c.Direction3RB = SPNamed<QRadioButton>(c.DirectionGB, "Direction3RB");
        for (QRadioButton* b : {c.Direction1RB, c.Direction2RB, c.Direction3RB}) layout->addWidget(b);
    }
    page->AddRow(c.DirectionGB);
    // Gets its caption in ShowSyncParams, because the text names the type of the account shown.
    c.SyncCreateCalCB = page->AddCheck(QStringLiteral("SyncCreateCalCB"), 0);
    c.SyncDelItemsCB = page->AddCheck(QStringLiteral("SyncDelItemsCB"), 0);
    c.SyncDelItemsCB->setText(GetLangStr(4314));

    c.SyncModPan = page->AddRow(SPNamed<QWidget>(page, "SyncModPan"));
    {
        auto* layout = new QVBoxLayout(c.SyncModPan);
        layout->setContentsMargins(0, 0, 0, 0);
        // ShowSyncParams gives this panel a fixed height and hides the kinds an account lacks.
        // Aligning to the top keeps the remaining boxes together instead of spreading them over
        // the free space.
        layout->setAlignment(Qt::AlignTop);
        c.SyncTasksPan = SPNamed<QWidget>(c.SyncModPan, "SyncTasksPan");
        auto* tasks = new QVBoxLayout(c.SyncTasksPan);
        tasks->setContentsMargins(0, 0, 0, 0);
        auto* head = new QHBoxLayout;
        c.SyncTasksCB = SPCheck(c.SyncTasksPan, "SyncTasksCB", GetLangStr(8517));
        c.SyncGoogleCalBtn = SPNamed<QPushButton>(c.SyncTasksPan, "SyncGoogleCalBtn");
        c.SyncGoogleCalBtn->setText(GetLangStr(4317));
        c.CalendarsCB = SPNamed<QComboBox>(c.SyncTasksPan, "CalendarsCB");
        head->addWidget(c.SyncTasksCB);
        head->addWidget(c.SyncGoogleCalBtn);
        head->addWidget(c.CalendarsCB, 1);
        tasks->addLayout(head);
        c.TasksParamPan = SPNamed<QWidget>(c.SyncTasksPan, "TasksParamPan");
        auto* range = new QHBoxLayout(c.TasksParamPan);
        range->setContentsMargins(0, 0, 0, 0);
        c.DateRangeFromCB = SPNamed<QComboBox>(c.TasksParamPan, "DateRangeFromCB");
        c.DateRangeToCB = SPNamed<QComboBox>(c.TasksParamPan, "DateRangeToCB");
        range->addWidget(new QLabel(GetLangStrItem(4322, 0), c.TasksParamPan));
        range->addWidget(c.DateRangeFromCB);
        range->addWidget(new QLabel(GetLangStrItem(4322, 1), c.TasksParamPan));
        range->addWidget(c.DateRangeToCB);
        tasks->addWidget(c.TasksParamPan);
        layout->addWidget(c.SyncTasksPan);
        c.SyncToDosCB = SPCheck(c.SyncModPan, "SyncToDosCB", GetLangStr(1508));
        c.SyncNotesCB = SPCheck(c.SyncModPan, "SyncNotesCB", GetLangStr(1512));
        c.SyncContCB = SPCheck(c.SyncModPan, "SyncContCB", GetLangStr(1509));
        c.SyncPassEntrCB = SPCheck(c.SyncModPan, "SyncPassEntrCB", GetLangStr(1513));
        for (QWidget* w : {c.SyncToDosCB, c.SyncNotesCB, c.SyncContCB, c.SyncPassEntrCB}) layout->addWidget(w);
    }
    c.SyncAndrAttCB = page->AddCheck(QStringLiteral("SyncAndrAttCB"), 0);
    c.SyncAndrAttCB->setText(GetLangStr(2304));
    c.SyncMasterPassPan = page->AddRow(SPNamed<QWidget>(page, "SyncMasterPassPan"));
    {
        auto* layout = new QVBoxLayout(c.SyncMasterPassPan);
        layout->setContentsMargins(0, 0, 0, 0);
        c.SyncMasterPassEd = SPNamed<QLineEdit>(c.SyncMasterPassPan, "SyncMasterPassEd");
        c.SyncMasterPassEd->setEchoMode(QLineEdit::Password);
        layout->addWidget(SPRow(c.SyncMasterPassPan, "SyncMasterPassRow", nullptr, 4323, c.SyncMasterPassEd));
        c.SyncMasterPassHintLbl = SPNamed<QLabel>(c.SyncMasterPassPan, "SyncMasterPassHintLbl");
        c.SyncMasterPassHintLbl->setWordWrap(true);
        layout->addWidget(c.SyncMasterPassHintLbl);
    }
    c.SyncDeleteBtn = SPNamed<QPushButton>(page, "SyncDeleteBtn");
    page->AddRow(c.SyncDeleteBtn);

    // Handlers.
    auto changed = [this] { SyncParamChange(sender()); };
    // These handlers pass the real sender, which tells SyncParamChange that the user made the
    // change; the dialog's own calls pass the dialog itself.
    connect(c.SyncPortEd, &QLineEdit::textEdited, this, changed);
    connect(c.SyncMasterPassEd, &QLineEdit::textEdited, this, changed);
    // The signal is clicked and not toggled, since setChecked does not emit clicked. Loading a
    // profile into the boxes therefore looks like no change by the user. The same reason stands
    // behind textEdited for the edits and activated for the combo boxes.
    for (QCheckBox* box : {c.SyncTasksCB, c.SyncToDosCB, c.SyncNotesCB, c.SyncContCB, c.SyncCreateCalCB,
                           c.SyncAndrAttCB})
        connect(box, &QCheckBox::clicked, this, changed);
    // Has a handler of its own because the box also governs the master password row and must not
    // raise FSyncParamChanged.
    connect(c.SyncPassEntrCB, &QCheckBox::clicked, this, [this] { SyncPassEntrCBClick(); });
    for (QRadioButton* b : {c.Direction1RB, c.Direction2RB, c.Direction3RB})
        connect(b, &QRadioButton::clicked, this, [this] { DirectionRBClick(); });
    connect(c.SyncDelItemsCB, &QCheckBox::clicked, this, [this] { SyncDelItemsCBClick(); });
    connect(c.RunEveryCB, &QCheckBox::clicked, this, [this] { RunEveryCBClick(); });
    // Unlike the signals above, valueChanged is also emitted when code sets the number, so
    // ShowSyncParams has to block it while it loads a profile.
    connect(c.RunEveryUD, &QSpinBox::valueChanged, this, [this] { RunEveryEdChange(); });
    for (QRadioButton* b : {c.SyncOutlPSTRB, c.SyncOutlProfRB})
        connect(b, &QRadioButton::clicked, this, [this] { SyncOutlRBClick(); });
    connect(c.SyncOutlOpenBtn, &QPushButton::clicked, this, [this] { SyncOutlOpenBtnClick(); });
    connect(c.SyncGoogleCalBtn, &QPushButton::clicked, this, [this] { SyncGoogleCalBtnClick(); });
    connect(c.SyncDeleteBtn, &QPushButton::clicked, this, [this] { SyncDeleteBtnClick(); });
    for (QWidget* w : {static_cast<QWidget*>(c.SyncNameEd), static_cast<QWidget*>(c.SyncURLEd),
                       static_cast<QWidget*>(c.SyncLoginEd), static_cast<QWidget*>(c.SyncPassEd),
                       static_cast<QWidget*>(c.SyncVexaLoginEd), static_cast<QWidget*>(c.SyncVexaPassEd),
                       static_cast<QWidget*>(c.SyncVexaDataPassEd)})
        connect(static_cast<QLineEdit*>(w), &QLineEdit::textEdited, this, [this] { UpdateButtons(); });
    for (QCheckBox* box : {c.OnStartCB, c.OnExitCB, c.SubsRemAlertsCB, c.SubsRemAttachmentsCB})
        connect(box, &QCheckBox::clicked, this, [this] { UpdateButtons(); });
    for (QComboBox* combo : {c.SubsAssignedColorCB, c.SubsRefreshCB, c.DateRangeFromCB, c.DateRangeToCB,
                             c.CalendarsCB, c.SyncOutlFileCB})
        connect(combo, &QComboBox::activated, this, [this] { UpdateButtons(); });
    // These two buttons belong to other pages of the dialog and are looked up by name; a page
    // without them is simply passed over.
    if (auto* delAll = Control<QPushButton>(QStringLiteral("SyncDelAllBtn"))) {
        delAll->setText(GetLangStr(4226));
        connect(delAll, &QPushButton::clicked, this, [this] { SyncDelAllBtnClick(); });
    }
    if (auto* addSubs = Control<QPushButton>(QStringLiteral("AddSubsBtn")))
        connect(addSubs, &QPushButton::clicked, this, [this] { AddSubsBtnClick(); });
}

// Loads the profile of the current tree node into the controls. It runs in a fixed order: choose
// the panels, fill the controls, then set the dependent states. Later steps ask isHidden() of the
// panels, so the panels must be settled first.
void TOptionsDialog::ShowSyncParams() {
    QTreeWidgetItem* node = ContentsVT->currentItem();
    if (!node || !FSyncPage) return;
    TThreadParam* param = NodeProfile(node);
    // Set even when it is null: the handlers and StoreSyncParams work on this pointer, and null
    // makes them leave the profile shown before alone.
    FSelectedThreadParam = param;
    if (!param) return;
    TSyncPageControls& c = *FSyncPage;
    const int T = int(param->SyncType());
    // While this is true the handlers called from here, such as SyncOutlRBClick, do not treat the
    // loading as a change made by the user.
    FSetParams = true;
    c.Page->setUpdatesEnabled(false);
    // Painting is off while many rows change at once. The destructor switches it on again however
    // the method is left, also by an exception.
    struct TResume {
        QWidget* W;
        ~TResume() { W->setUpdatesEnabled(true); }
    } resume{c.Page};

    // Panels.
    const bool passwordsOn = IsModuleEnabled(itPassEntry);
    // A feed (26) keeps only the name, the address, its own options and the delete button. The
    // negated lists below show a panel for every type they do not name, so a new sync type gets
    // login, password, runs and direction unless it is added there.
    c.SyncURLPan->setVisible(SPTypeIn(T, {9, 23, 24, 26, 29}));
    c.SubsPan->setVisible(T == 26);
    c.SyncLoginPan->setVisible(!SPTypeIn(T, {1, 6, 15, 20, 21, 26, 27, 28}));
    c.SyncPassPan->setVisible(!SPTypeIn(T, {1, 6, 15, 20, 21, 26, 27, 28, 29}));
    c.SyncIPPan->setVisible(T == 21);
    c.SyncPortPan->setVisible(SPTypeIn(T, {20, 21}));
    c.SyncVexaGB->setVisible(T == 29);
    c.SyncOutlPan->setVisible(T == 1);
    c.SyncRunPan->setVisible(!SPTypeIn(T, {20, 21, 26}));
    c.DirectionGB->setVisible(!SPTypeIn(T, {25, 26}));
    c.SyncDelItemsCB->setVisible(!SPTypeIn(T, {25, 26}));
    // For type 6 the box goes away once the profile's SyncCalendars is "1"; for type 20 it is
    // always there.
    c.SyncCreateCalCB->setVisible(T == 20 || (T == 6 && param->Params().Values(SyncParamKey::SyncCalendars) != u"1"));
    c.SyncModPan->setVisible(!SPTypeIn(T, {26, 28}));
    c.SyncAndrAttCB->setVisible(T == 21);
    // The master password concerns password entries only, so the row also needs that module to be
    // switched on.
    c.SyncMasterPassPan->setVisible(SPTypeIn(T, {6, 20, 21}) && passwordsOn);
    c.TasksParamPan->setVisible(SPTypeIn(T, {6, 9, 20, 21, 24, 27, 30}));
    c.CalendarsCB->setVisible(SPTypeIn(T, {1, 21}));
    c.SyncGoogleCalBtn->setVisible(T == 6);
    // Must come after the lines above, whose negated lists would otherwise show login, runs and
    // direction for such a type. What remains is the name and the delete button.
    if (T <= 0 || T >= SyncTypeCount) {
        // A type this program does not know has no panel of its own.
        for (QWidget* w : {c.SyncURLPan, c.SubsPan, c.SyncLoginPan, c.SyncPassPan, c.SyncIPPan, c.SyncPortPan,
                           static_cast<QWidget*>(c.SyncVexaGB), c.SyncOutlPan, c.SyncRunPan,
                           static_cast<QWidget*>(c.DirectionGB), static_cast<QWidget*>(c.SyncDelItemsCB),
                           static_cast<QWidget*>(c.SyncCreateCalCB), c.SyncModPan,
                           static_cast<QWidget*>(c.SyncAndrAttCB), c.SyncMasterPassPan})
            w->setVisible(false);
    }
    c.SyncURLLbl->setText(GetLangStr(T == 29 ? 3301 : 4309));
    c.SyncLoginLbl->setText(GetLangStr(T == 29 ? 3302 : 97));
    const int height = T == 21 ? 225 : T == 6 ? 232 : SPTypeIn(T, {24, 25, 29}) ? 149 : 123;
    c.SyncModPan->setFixedHeight(ScaleByDPI(height));

    // The computer's addresses for the phone.
    if (T == 21) c.SyncIPEd->setText(GetLocalIPAddresses().join(QStringLiteral(", ")));

    // Texts.
    const QString typeName = TThreadParamList::GetSyncTypeName(param->SyncType());
    c.SyncMasterPassHintLbl->setText(GetLangStr(T == 6 ? 4287 : 4324));
    c.SyncCreateCalCB->setText(QString(GetLangStr(4239)).replace(QLatin1String("%s"), typeName));
    c.SyncNameEd->setText(param->Name());

    // The Outlook data file or store.
    if (T == 1) {
        // The Outlook lists are gathered once per dialog, when the first such account is shown.
        // The empty list is set before the attempt, so a failure is not tried again at each
        // selection.
        if (!FSyncOutlProfiles) {
            FSyncOutlProfiles = QStringList();
            TOptionsSyncHooks& hooks = OptionsSyncHooks();
            IOutlookShell* outlook = ShellInterface<IOutlookShell>();
            try {
                if (outlook) outlook->MAPILogOn(QStringLiteral("VexaProfile"));
                // Declared after the logon, so it logs off only if the logon did not throw, and
                // then on every way out of the block.
                struct TLogOff {
                    IOutlookShell* Outlook;
                    ~TLogOff() {
                        if (Outlook) Outlook->MAPILogOff(false);
                    }
                } logOff{outlook};
                QStringList stores;
                int defaultIndex = -1;
                if (hooks.ListDefaultStores) hooks.ListDefaultStores(stores, defaultIndex, false);
                QStringList files;
                // The default store is put first, so that it also ends up ahead of the other
                // stores in the recent files.
                if (defaultIndex >= 0 && defaultIndex < stores.size()) files << stores[defaultIndex];
                for (int i = 0; i < stores.size(); ++i)
                    if (i != defaultIndex) files << stores[i];
                // Offline copies of a mailbox (.ost) are left out of the data files offered.
                files.erase(std::remove_if(files.begin(), files.end(),
                                           [](const QString& f) { return f.endsWith(QLatin1String(".ost"), Qt::CaseInsensitive); }),
                            files.end());
                QStringList recent = Settings::Tasks::OutlSyncFiles.Get();
                // Runs backwards because each call puts its entry on top. Files A, B with the
                // recent list X give B, X and then A, B, X, which keeps the order of files.
                for (qsizetype i = files.size() - 1; i >= 0; --i) SPMoveToTop(recent, files[i], 10);
                Settings::Tasks::OutlSyncFiles.Set(recent);
                QStringList profiles;
                int defaultProfile = -1;
                if (hooks.ListMAPIProfiles) hooks.ListMAPIProfiles(profiles, defaultProfile);
                if (!profiles.isEmpty()) {
                    // The profile called "Outlook" is preferred, then the system's default if its
                    // index is valid, then the first one. StoreSyncParams later writes the chosen
                    // name as the account's login.
                    if (profiles.contains(QStringLiteral("Outlook")))
                        FSyncOutlProfileName = QStringLiteral("Outlook");
                    else if (defaultProfile >= 0 && defaultProfile < profiles.size())
                        FSyncOutlProfileName = profiles[defaultProfile];
                    else
                        FSyncOutlProfileName = profiles[0];
                    int defaultStore = -1;
                    QStringList profileStores;
                    if (hooks.ListProfileStores) hooks.ListProfileStores(FSyncOutlProfileName, profileStores, defaultStore);
                    *FSyncOutlProfiles = profileStores;
                }
            } catch (const std::exception& e) {
                // The lists stay as far as they were filled.
                LogDiagnosticLine(QStringLiteral("Options"),
                                  QStringLiteral("Outlook stores not listed: %1").arg(QString::fromUtf8(e.what())));
            }
        }
        const QString url = param->URL();
        // A slash or backslash marks the address as a file path; anything else is taken as the
        // name of a store in the Outlook profile. An empty address therefore selects the second
        // button.
        if (url.contains(u'\\') || url.contains(u'/')) {
            c.SyncOutlPSTRB->setChecked(true);
            SPMoveToTopOfRecentFiles(url);
        } else {
            c.SyncOutlProfRB->setChecked(true);
            // The limit is one more than the present size, so a store that is not in the list is
            // added without pushing another out.
            SPMoveToTop(*FSyncOutlProfiles, url, int(FSyncOutlProfiles->size()) + 1);
        }
        // Fills the combo box from the list of the button just checked and selects entry 0. That
        // is why the account's own address was moved to the top first.
        SyncOutlRBClick();
    } else {
        c.SyncURLEd->setText(param->URL());
    }

    // The delete button and a feed's options.
    c.SyncDeleteBtn->setText(GetLangStr(4226));
    if (T == 26) {
        c.SyncDeleteBtn->setText(GetLangStr(1130));
        const QSignalBlocker blocker(c.SubsAssignedColorCB);
        c.SubsAssignedColorCB->clear();
        for (int value : ColorListPresets(TColorListKind::clA)) c.SubsAssignedColorCB->addItem(QString(), value);
        // A feed without a stored colour counts as colour 0, the same default StoreSyncParams uses
        // when it decides whether to write the key.
        const int color = SPParamInt(*param, SyncParamKey::Color, 0);
        int index = -1;
        // Entry 0 is kept out of the search, as it is the slot for a colour that is not among the
        // presets. If no preset matches, that slot takes the stored colour, so showing and storing
        // the feed does not change it.
        for (int i = c.SubsAssignedColorCB->count() - 1; i >= 1; --i)
            if (c.SubsAssignedColorCB->itemData(i).toInt() == color) {
                index = i;
                break;
            }
        if (index < 0) {
            c.SubsAssignedColorCB->setItemData(0, color);
            index = 0;
        }
        c.SubsAssignedColorCB->setCurrentIndex(index);
        // Missing keys show as ticked. The default has to agree with the "-1" that StoreSyncParams
        // passes to SPPutValue, or an untouched feed would gain keys.
        c.SubsRemAlertsCB->setChecked(SPParamBool(*param, SyncParamKey::RemoveAlerts, true));
        c.SubsRemAttachmentsCB->setChecked(SPParamBool(*param, SyncParamKey::RemoveAttachments, true));
        SPFillItems(c.SubsRefreshCB, 1119, SubsRefreshMinutes, 3);
        c.SubsRefreshCB->setCurrentIndex(IndexOfNearestValue(param->RunEvery(), SubsRefreshMinutes, 2));
    } else {
        // Login, kinds, calendar, date range, runs.
        c.SyncLoginEd->setText(param->Login());
        c.SyncPassEd->setText(param->Password());
        const TItemTypes offered = SyncTypeItemTypesOf(T);
        const TItemTypes kinds = param->ItemTypes();
        const std::pair<QCheckBox*, TItemType> boxes[] = {{c.SyncTasksCB, itTask},
                                                          {c.SyncToDosCB, itToDo},
                                                          {c.SyncNotesCB, itNote},
                                                          {c.SyncContCB, itContact},
                                                          {c.SyncPassEntrCB, itPassEntry}};
        // A box is shown only if the type can sync the kind and its module is on, but the tick
        // follows the profile even on a hidden box. GetSyncItemTypes reads the ticks without
        // asking for visibility, so a hidden box must not keep the tick of the account shown
        // before.
        for (const auto& [box, kind] : boxes) {
            box->setVisible((offered & ItemTypeBit(kind)) && IsModuleEnabled(kind));
            box->setChecked(kinds & ItemTypeBit(kind));
        }
        // The panel also holds the calendar button, the calendar list and the date range, which
        // mean nothing without the tasks box. isHidden() is asked because isVisible() would also
        // be false while the page itself is not on screen.
        c.SyncTasksPan->setVisible(!c.SyncTasksCB->isHidden());
        if (!c.CalendarsCB->isHidden() && FCalendars && FDB) {
            qint32 idCalendar = SPParamInt(*param, SyncParamKey::idCalendar, 0);
            // A profile without a calendar, or with one that no longer exists, gets the default
            // calendar at once in its in-memory copy. If the loaded list does not know that
            // calendar yet, the list is loaded again so that the combo box can show it.
            if (idCalendar == 0 || FCalendars->IndexOfCalendar(qint64(idCalendar)) < 0) {
                idCalendar = GetDefaultCalendar(*FDB, 1, false, true);
                if (FCalendars->IndexOfCalendar(qint64(idCalendar)) < 0) FCalendars->LoadAll();
                param->Params().SetValue(SyncParamKey::idCalendar, QString::number(idCalendar));
            }
            FillCalendarCombo(FCalendars.get(), c.CalendarsCB, idCalendar, false);
        }
        // The lists are filled before an entry is chosen. A missing range counts as 9125 days, the
        // default StoreSyncParams compares with.
        SPFillItems(c.DateRangeFromCB, 4296, SyncDateRangeFromDays, 6);
        SPFillItems(c.DateRangeToCB, 4297, SyncDateRangeToDays, 4);
        c.DateRangeFromCB->setCurrentIndex(
            IndexOfNearestValue(SPParamInt(*param, SyncParamKey::DateRangeFrom, 9125), SyncDateRangeFromDays, 5));
        c.DateRangeToCB->setCurrentIndex(
            IndexOfNearestValue(SPParamInt(*param, SyncParamKey::DateRangeTo, 9125), SyncDateRangeToDays, 3));
        // Run() is a set of flags, so both boxes can be ticked at the same time.
        c.OnStartCB->setChecked(param->Run() & trOnStart);
        c.OnExitCB->setChecked(param->Run() & trOnExit);
        c.RunEveryCB->setChecked(param->RunEvery() > 0);
        {
            // setValue emits valueChanged, which would run RunEveryEdChange and UpdateButtons in
            // the middle of loading. A stored period of 20000 shows as 10000, and StoreSyncParams
            // keeps the 20000 as long as the edit still says 10000.
            const QSignalBlocker blocker(c.RunEveryUD);
            c.RunEveryUD->setValue(std::clamp(param->RunEvery(), 0, 10000));
        }
        c.SyncCreateCalCB->setChecked(param->Params().Values(SyncParamKey::CreateCal) == u"1");
    }

    // Captions of the notes box and the direction buttons.
    c.SyncNotesCB->setText(T == 6 ? GetLangStrItem(4229, 2) : GetLangStr(1512));
    QRadioButton* directions[] = {c.Direction1RB, c.Direction2RB, c.Direction3RB};
    for (int i = 0; i < 3; ++i) {
        // Type 20 has captions of its own that name no account type and are set as they stand; the
        // others are fitted to the width of the button.
        if (T == 20)
            directions[i]->setText(GetLangStrItem(4262, i));
        else
            directions[i]->setText(FitDirectionCaption(directions[i], GetLangStrItem(4224, i), typeName));
    }

    // Direction, delete flag and the keys of the visible rows.
    directions[std::min(int(param->Direction()), 2)]->setChecked(true);
    c.SyncDelItemsCB->setChecked(param->DeleteItems());
    // Hidden edits are not refilled and may still hold the text of another account.
    // StoreSyncParams must therefore leave them out as well.
    if (!c.SyncPortPan->isHidden()) c.SyncPortEd->setText(param->Params().Values(SyncParamKey::Port));
    if (!c.SyncMasterPassPan->isHidden())
        c.SyncMasterPassEd->setText(param->Params().Values(SyncParamKey::MasterPass));
    // Only a stored "0" clears the tick; a missing key means that attachments are synced.
    c.SyncAndrAttCB->setChecked(param->Params().Values(SyncParamKey::SyncAttachm) != u"0");
    if (T == 29) {
        c.SyncVexaLoginEd->setText(param->Params().Values(SyncParamKey::Login));
        c.SyncVexaPassEd->setText(param->Params().Values(SyncParamKey::Password));
        c.SyncVexaDataPassEd->setText(param->Params().Values(SyncParamKey::DataPassword));
    }

    // Dependent states.
    SyncPassEntrCBClick();
    // Has to be cleared before the next call, since SyncParamChange returns at once while it is
    // set and the date range and calendar button would keep the state of the account before.
    // Passing the dialog as sender sets those states without enabling Apply.
    FSetParams = false;
    SyncParamChange(this);
}

// Writes the controls back into the in-memory profile. False means a needed sign-in was not
// completed and the item kinds have been put back; true is also returned when no account is shown.
// Kinds are set before the sign-in and restored on failure, and tokens are written only after it
// succeeded.
bool TOptionsDialog::StoreSyncParams() {
    QTreeWidgetItem* node = ContentsVT->currentItem();
    TThreadParam* param = FSelectedThreadParam;
    if (!param || !node || !FSyncPage) return true;
    TSyncPageControls& c = *FSyncPage;
    const int T = int(param->SyncType());
    TThreadParamLines& params = param->Params();

    // 1, 2. Name and address.
    param->SetName(c.SyncNameEd->text());
    if (T == 1) {
        QString url = c.SyncOutlFileCB->currentText();
        const qsizetype cut = url.indexOf(QLatin1String(" ("));
        if (cut >= 0) url.truncate(cut);
        param->SetURL(url);
        // For Outlook the login field holds the name of the Outlook profile, not a user name. The
        // login edit is hidden for this type, which is why the code further down leaves login and
        // password alone for it.
        param->SetLogin(FSyncOutlProfileName);
    } else {
        param->SetURL(c.SyncURLEd->text());
    }

    // A feed: its containers follow at OK; the options go into Params.
    if (T == 26) {
        const int color = c.SubsAssignedColorCB->currentData().toInt();
        // The feed's calendar and task list are not changed here. The wanted name and colour are
        // noted under the profile's id, and ApplyFeedRenames carries them out when the dialog
        // stores. Storing the same feed again replaces the earlier note.
        TFeedRename rename;
        rename.idCalendar = SPParamInt(*param, SyncParamKey::idCalendar, 0);
        rename.TreeID = SPParamInt(*param, SyncParamKey::TreeID, 0);
        rename.Name = param->Name();
        rename.Color = color;
        // A feed with neither a calendar nor a task list has nothing to rename.
        if (rename.idCalendar != 0 || rename.TreeID != 0) FFeedRenames.insert(param->idThreadParam(), rename);
        // The defaults are the ones ShowSyncParams shows for missing keys. A feed without
        // RemoveAlerts shows a tick, yields "-1" here, matches the default and stays without the
        // key.
        SPPutValue(params, SyncParamKey::Color, QString::number(color), QStringLiteral("0"));
        SPPutValue(params, SyncParamKey::RemoveAlerts,
                   c.SubsRemAlertsCB->isChecked() ? QStringLiteral("-1") : QStringLiteral("0"), QStringLiteral("-1"));
        SPPutValue(params, SyncParamKey::RemoveAttachments,
                   c.SubsRemAttachmentsCB->isChecked() ? QStringLiteral("-1") : QStringLiteral("0"),
                   QStringLiteral("-1"));
        const int refresh = c.SubsRefreshCB->currentIndex();
        // With no entry selected the index is -1 and the stored period stays.
        if (refresh >= 0 && refresh <= 2) param->SetRunEvery(SubsRefreshMinutes[refresh]);
        return true;
    }
    // An unknown type has no panel of its own: only the name is taken.
    if (T <= 0 || T >= SyncTypeCount) return true;

    // Login and kinds.
    const TItemTypes oldKinds = param->ItemTypes();
    // Kept apart from ItemTypes() because this is the set that SetItemTypes replaces and that a
    // failed sign-in has to bring back in full, including kinds this page does not show.
    const TItemTypes oldStored = param->StoredItemTypes();
    if (T != 1) {
        param->SetLogin(c.SyncLoginEd->text());
        param->SetPassword(c.SyncPassEd->text());
    }
    const TItemTypes newKinds = GetSyncItemTypes();
    // Kinds the page does not show (a switched-off module, mail) stay.
    param->SetItemTypes(newKinds | (param->StoredItemTypes() & ~(ItemTypeBit(itTask) | ItemTypeBit(itToDo) |
                                                                  ItemTypeBit(itNote) | ItemTypeBit(itContact) |
                                                                  ItemTypeBit(itPassEntry))));
    // Only added kinds count: going from tasks to tasks and contacts gives the contacts bit, while
    // dropping contacts gives 0 and asks for no sign-in.
    const bool gained = (newKinds & ~oldKinds) != 0;
    const auto restoreKinds = [&] { param->SetItemTypes(oldStored); };
    TOptionsSyncHooks& hooks = OptionsSyncHooks();

    // Google: a new kind needs a sign-in with its scope.
    if (T == stGoogle && gained) {
        // Signing in takes two steps, a code from the user and then the tokens for it, and both
        // hooks must be set before the user is troubled with the first.
        if (!hooks.GoogleAuthCode || !hooks.GoogleGetTokens) {
            restoreKinds();
            ShowMessageBoxOwned(this, GetLangStr(4328), GetLangStr(80), MB_OK | MB_ICONERROR);
            return false;
        }
        const QString code = hooks.GoogleAuthCode(newKinds);
        // No code means that the sign-in did not complete; the method gives up without a message
        // of its own.
        if (code.isEmpty()) {
            restoreKinds();
            return false;
        }
        ShowStatus(GetLangStr(6664), 0, false);
        QString access, refresh, scope;
        bool ok = false;
        // The status text and the new kinds must not outlive an exception, so both are taken back
        // before it goes on to the caller.
        try {
            ok = hooks.GoogleGetTokens(code, access, refresh, scope);
        } catch (...) {
            HideStatus();
            restoreKinds();
            throw;
        }
        if (!ok) {
            HideStatus();
            restoreKinds();
            return false;
        }
        // The user may grant less than was asked for, so the scope returned is compared with the
        // kinds wanted. An empty scope is accepted without the comparison.
        if (!scope.isEmpty() && (!hooks.GoogleScopeSufficient || !hooks.GoogleScopeSufficient(scope, newKinds))) {
            ShowMessageBoxOwned(this, GetLangStr(4320), GetLangStr(80), MB_OK | MB_ICONERROR);
            HideStatus();
            restoreKinds();
            return false;
        }
        HideStatus();
        params.SetValue(SyncParamKey::AccessToken, access);
        // Google leaves the refresh token out for a client it knows; the
        // one the profile holds stays valid then.
        if (!refresh.isEmpty()) params.SetValue(SyncParamKey::RefreshToken, refresh);
    }

    // Google: the separate calendar.
    if (T == stGoogle) {
        // Off is stored as an empty text, which is also what a missing key reads as. An untouched
        // box on a profile without the key is thus no change and does not set
        // FGoogleSyncAllCalChanged.
        const QString createCal = c.SyncCreateCalCB->isChecked() ? QStringLiteral("1") : QString();
        if (createCal != params.Values(SyncParamKey::CreateCal)) {
            params.SetValue(SyncParamKey::CreateCal, createCal);
            FGoogleSyncAllCalChanged = true;
        }
    }

    // Microsoft: a new kind needs a sign-in; a failure keeps the old kinds.
    if (T == stOutlookCom && gained) {
        // The missing hook is raised inside the try block, so it takes the same path as a failed
        // sign-in: old kinds back, message shown, false returned.
        QString access, refresh;
        try {
            if (!hooks.MicrosoftSignIn) RaiseSyncHookMissing();
            hooks.MicrosoftSignIn(newKinds, access, refresh);
        } catch (const std::exception& e) {
            restoreKinds();
            // The program's own exceptions carry their text as a QString; for others the bytes of
            // what() are read as UTF-8.
            const auto* vexa = dynamic_cast<const EVexaError*>(&e);
            ShowMessageBoxOwned(this, vexa ? vexa->Message() : QString::fromUtf8(e.what()), GetLangStr(80),
                                MB_OK | MB_ICONERROR);
            return false;
        }
        params.SetValue(SyncParamKey::AccessToken, access);
        if (!refresh.isEmpty()) params.SetValue(SyncParamKey::RefreshToken, refresh);
    }

    // Runs.
    param->SetRun(TThreadRuns((c.OnStartCB->isChecked() ? trOnStart : 0) | (c.OnExitCB->isChecked() ? trOnExit : 0)));
    // A stored period above the edit's limit stays unless the user changed it.
    if (!(param->RunEvery() > 10000 && c.RunEveryUD->value() == 10000)) param->SetRunEvery(c.RunEveryUD->value());

    // Date range.
    if (!c.TasksParamPan->isHidden()) {
        const QString from = QString::number(c.DateRangeFromCB->currentData().toInt());
        const QString to = QString::number(c.DateRangeToCB->currentData().toInt());
        // Compares with the old values and so must stand before the two writes below. A missing
        // key counts as 9125, so storing the shown default does not mark the Google calendars as
        // changed.
        if (T == stGoogle && (from != QString::number(SPParamInt(*param, SyncParamKey::DateRangeFrom, 9125)) ||
                              to != QString::number(SPParamInt(*param, SyncParamKey::DateRangeTo, 9125))))
            FGoogleSyncAllCalChanged = true;
        SPPutValue(params, SyncParamKey::DateRangeFrom, from, QStringLiteral("9125"));
        SPPutValue(params, SyncParamKey::DateRangeTo, to, QStringLiteral("9125"));
    }

    // Direction.
    param->SetDirection(GetSyncDirection());
    param->SetDeleteItems(c.SyncDelItemsCB->isChecked());

    // The keys of the phone, server and calendar rows.
    if (T == stiPhone || T == stAndroid) {
        // For the phone types CreateCal is stored as "1" or "0", and a missing key counts as "0";
        // the Google branch above writes "1" or an empty text. ShowSyncParams tests for "1" alone
        // and so reads both forms.
        params.SetValue(SyncParamKey::Port, c.SyncPortEd->text());
        SPPutValue(params, SyncParamKey::CreateCal,
                   c.SyncCreateCalCB->isChecked() ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("0"));
    }
    // A hidden row was not filled for this account, and its edit may hold the password of another
    // one, so it must not be written.
    if (!c.SyncMasterPassPan->isHidden()) params.SetValue(SyncParamKey::MasterPass, c.SyncMasterPassEd->text());
    // The default "1" goes with ShowSyncParams, where a missing key shows a tick.
    if (!c.SyncAndrAttCB->isHidden())
        SPPutValue(params, SyncParamKey::SyncAttachm,
                   c.SyncAndrAttCB->isChecked() ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("1"));
    if (T == stVexaServer) {
        // These go under keys in Params, apart from the profile's own Login and Password, which
        // were written above from the general login fields.
        params.SetValue(SyncParamKey::Login, c.SyncVexaLoginEd->text());
        params.SetValue(SyncParamKey::Password, c.SyncVexaPassEd->text());
        params.SetValue(SyncParamKey::DataPassword, c.SyncVexaDataPassEd->text());
    }
    // Without a selected entry the stored calendar is kept instead of being overwritten with 0.
    if (!c.CalendarsCB->isHidden() && c.CalendarsCB->currentIndex() >= 0)
        params.SetValue(SyncParamKey::idCalendar, QString::number(c.CalendarsCB->currentData().toLongLong()));
    return true;
}

// Reads the boxes whether they are visible or not and relies on ShowSyncParams having set all five
// for the current account. It returns only these five kinds, so callers add the profile's other
// stored kinds themselves.
TItemTypes TOptionsDialog::GetSyncItemTypes() const {
    const TSyncPageControls& c = *FSyncPage;
    TItemTypes kinds = 0;
    if (c.SyncTasksCB->isChecked()) kinds |= ItemTypeBit(itTask);
    if (c.SyncToDosCB->isChecked()) kinds |= ItemTypeBit(itToDo);
    if (c.SyncNotesCB->isChecked()) kinds |= ItemTypeBit(itNote);
    if (c.SyncContCB->isChecked()) kinds |= ItemTypeBit(itContact);
    if (c.SyncPassEntrCB->isChecked()) kinds |= ItemTypeBit(itPassEntry);
    return kinds;
}

// The third button is the fallback when neither of the first two is checked. ShowSyncParams uses
// the stored direction as an index into the three buttons, so the mapping here has to follow that
// order.
TSyncDirection TOptionsDialog::GetSyncDirection() const {
    const TSyncPageControls& c = *FSyncPage;
    if (c.Direction1RB->isChecked()) return sd2Way;
    if (c.Direction2RB->isChecked()) return sdFromVexa;
    return sdToVexa;
}

// Sets the states that depend on the tasks box and records a change. The dialog as sender means
// "only refresh the states"; another sender enables the buttons and, for the phone types, sets
// FSyncParamChanged as well.
void TOptionsDialog::SyncParamChange(QObject* Sender) {
    if (FSetParams || !FSyncPage || !FSelectedThreadParam) return;
    TSyncPageControls& c = *FSyncPage;
    const int T = int(FSelectedThreadParam->SyncType());
    if ((T == stiPhone || T == stAndroid) && Sender != this) FSyncParamChanged = true;
    const bool events = c.SyncTasksCB->isChecked();
    c.DateRangeFromCB->setEnabled(!c.TasksParamPan->isHidden() && events);
    c.DateRangeToCB->setEnabled(!c.TasksParamPan->isHidden() && events);
    c.SyncGoogleCalBtn->setEnabled(events);
    // Showing an account changes nothing, so Apply stays as it was.
    if (Sender != this) UpdateButtons();
}

void TOptionsDialog::DirectionRBClick() {
    if (!FSelectedThreadParam) return;
    const int T = int(FSelectedThreadParam->SyncType());
    // What would be deleted, and where, depends on the direction, so for a phone the tick is
    // dropped and has to be given again. Giving it again brings up the warning of
    // SyncDelItemsCBClick for a one-way sync.
    if (T == stiPhone || T == stAndroid) FSyncPage->SyncDelItemsCB->setChecked(false);
    // Called with the dialog as sender, so a new direction does not set FSyncParamChanged; the
    // buttons are updated separately below.
    SyncParamChange(this);
    if (!FSetParams) UpdateButtons();
}

// Asks for confirmation when deleting is switched on for a one-way sync with a phone. Two-way sync
// and the other account types go straight to SyncParamChange.
void TOptionsDialog::SyncDelItemsCBClick() {
    if (FSetParams || !FSelectedThreadParam) return;
    TSyncPageControls& c = *FSyncPage;
    const int T = int(FSelectedThreadParam->SyncType());
    const TSyncDirection direction = GetSyncDirection();
    if (c.SyncDelItemsCB->isChecked() && direction != sd2Way && (T == stiPhone || T == stAndroid)) {
        const QString phone = GetLangStr(T == stiPhone ? 4258 : 4257);
        const QString vexa = GetLangStr(4256);
        // The text names the two sides in an order set by the direction: for sdFromVexa the phone
        // comes first, for sdToVexa the program does.
        const QString first = direction == sdFromVexa ? phone : vexa;
        const QString second = direction == sdFromVexa ? vexa : phone;
        QString text = GetLangStr(4237);
        const qsizetype a = text.indexOf(QLatin1String("%s"));
        if (a >= 0) text.replace(a, 2, first);
        // The search goes on behind the name just inserted, so the second name always lands in the
        // second placeholder.
        const qsizetype b = text.indexOf(QLatin1String("%s"), a >= 0 ? a + first.size() : 0);
        if (b >= 0) text.replace(b, 2, second);
        if (ShowMessageBoxOwned(this, text, GetLangStr(81), MB_OKCANCEL | MB_ICONWARNING) != IDOK) {
            // setChecked does not emit clicked, so taking the tick back neither asks again nor
            // counts as a change.
            c.SyncDelItemsCB->setChecked(false);
            return;
        }
    }
    SyncParamChange(c.SyncDelItemsCB);
}

// Also called by ShowSyncParams to bring the password row in line with the loaded tick; FSetParams
// is true then and the buttons stay as they are.
void TOptionsDialog::SyncPassEntrCBClick() {
    TSyncPageControls& c = *FSyncPage;
    const bool on = c.SyncPassEntrCB->isChecked();
    c.SyncMasterPassEd->setEnabled(on);
    c.SyncMasterPassHintLbl->setEnabled(on);
    // Password entries alone do not ask the phone to be set up again.
    if (!FSetParams) UpdateButtons();
}

// The number is what gets stored and the box only mirrors it. Clearing the box sets 0; ticking it
// sets 60 if the number was 0 and otherwise keeps the number.
void TOptionsDialog::RunEveryCBClick() {
    TSyncPageControls& c = *FSyncPage;
    if (!c.RunEveryCB->isChecked())
        c.RunEveryUD->setValue(0);
    else if (c.RunEveryUD->value() == 0)
        c.RunEveryUD->setValue(60);
    UpdateButtons();
}

void TOptionsDialog::RunEveryEdChange() {
    TSyncPageControls& c = *FSyncPage;
    // Together with RunEveryCBClick this keeps box and number in step: a number above 0 ticks the
    // box, 0 clears it.
    const QSignalBlocker blocker(c.RunEveryCB);
    c.RunEveryCB->setChecked(c.RunEveryUD->value() > 0);
    UpdateButtons();
}

// Rebuilds the combo box from the recent data files or from the stores of the Outlook profile and
// selects the first entry. Whoever wants a certain entry shown moves it to the top of its list
// before calling this.
void TOptionsDialog::SyncOutlRBClick() {
    TSyncPageControls& c = *FSyncPage;
    const bool file = c.SyncOutlPSTRB->isChecked();
    c.SyncOutlOpenBtn->setVisible(file);
    // Clearing and refilling changes the current entry several times, which is no choice made by
    // the user.
    const QSignalBlocker blocker(c.SyncOutlFileCB);
    c.SyncOutlFileCB->clear();
    c.SyncOutlFileCB->addItems(file ? Settings::Tasks::OutlSyncFiles.Get()
                                    : (FSyncOutlProfiles ? *FSyncOutlProfiles : QStringList()));
    if (c.SyncOutlFileCB->count() > 0) c.SyncOutlFileCB->setCurrentIndex(0);
    SyncOutlFileCBDropDown();
    if (!FSetParams) UpdateButtons();
}

// Makes the opened list wide enough for its longest entry, since file paths are often wider than
// the combo box itself.
void TOptionsDialog::SyncOutlFileCBDropDown() {
    QComboBox* combo = FSyncPage->SyncOutlFileCB;
    const QFontMetrics metrics(combo->font());
    int width = 0;
    for (int i = 0; i < combo->count(); ++i) width = std::max(width, metrics.horizontalAdvance(combo->itemText(i)));
    combo->view()->setMinimumWidth(width + 6);
}

void TOptionsDialog::SyncOutlOpenBtnClick() {
    TSyncPageControls& c = *FSyncPage;
    QString file = c.SyncOutlFileCB->currentText();
    if (!ExecuteOpenDialog(this, file, QStringLiteral(".pst"), QStringLiteral("*.pst|*.pst"))) return;
    // With the chosen file on top of the recent files, the refill that follows selects it, so the
    // combo box needs no text set by hand.
    SPMoveToTopOfRecentFiles(file);
    SyncOutlRBClick();
}

// Lets the user pick the Google calendars through a hook that works on copies of the tokens and
// the selection. The profile is written only after the hook has returned true, so leaving the
// calendar dialog without a result changes nothing.
void TOptionsDialog::SyncGoogleCalBtnClick() {
    TThreadParam* param = FSelectedThreadParam;
    if (!param) return;
    TOptionsSyncHooks& hooks = OptionsSyncHooks();
    if (!hooks.ShowGoogleCalDialog) {
        ShowMessageBoxOwned(this, GetLangStr(4328), GetLangStr(80), MB_OK | MB_ICONERROR);
        return;
    }
    const TItemTypes kinds = GetSyncItemTypes();
    QString access = param->Params().Values(SyncParamKey::AccessToken);
    QString refresh = param->Params().Values(SyncParamKey::RefreshToken);
    const QString oldSelected = param->Params().Values(SyncParamKey::SelectedCalendars);
    QString selected = oldSelected;
    // New kinds need a sign-in with their scopes.
    if (kinds & ~param->ItemTypes()) access.clear();
    if (!hooks.ShowGoogleCalDialog(kinds, access, refresh, selected)) return;
    // The five kinds of this page come from the boxes; stored kinds outside them are carried over
    // unchanged.
    param->SetItemTypes(kinds | (param->StoredItemTypes() & ~(ItemTypeBit(itTask) | ItemTypeBit(itToDo) |
                                                               ItemTypeBit(itNote) | ItemTypeBit(itContact) |
                                                               ItemTypeBit(itPassEntry))));
    param->Params().SetValue(SyncParamKey::AccessToken, access);
    if (!refresh.isEmpty()) param->Params().SetValue(SyncParamKey::RefreshToken, refresh);
    // The profile's id is noted only if the selection really differs, and only once however often
    // the dialog is used.
    if (selected != oldSelected) {
        param->Params().SetValue(SyncParamKey::SelectedCalendars, selected);
        const QString id = QString::number(param->idThreadParam());
        if (!FGoogleSyncCalChanged.contains(id)) FGoogleSyncCalChanged << id;
    }
    UpdateButtons();
}

void TOptionsDialog::SyncDeleteBtnClick() {
    QTreeWidgetItem* node = ContentsVT->currentItem();
    TThreadParam* param = FSelectedThreadParam;
    if (!node || !param) return;
    // The profile is not taken out of the list here: the type stUnknown marks it as deleted until
    // the dialog stores its profiles.
    param->SetSyncType(stUnknown);
    FFeedRenames.remove(param->idThreadParam());
    // Cleared before the focus moves, so a StoreSyncParams call on the way cannot write the old
    // controls into the deleted profile.
    FSelectedThreadParam = nullptr;
    QTreeWidgetItem* parent = node->parent();
    QTreeWidgetItem* next = nullptr;
    if (parent) {
        // The node still exists at this point, so a count above 1 means that at least one other
        // account remains for the button to delete.
        if (NodePageName(parent) == QLatin1String("TabSheet2"))
            if (auto* delAll = Control<QPushButton>(QStringLiteral("SyncDelAllBtn")))
                delAll->setEnabled(parent->childCount() > 1);
        next = parent;
    } else {
        // At the top level the focus goes to the item above. The first item has none, and then no
        // new focus is set.
        const int index = ContentsVT->indexOfTopLevelItem(node);
        next = index > 0 ? ContentsVT->topLevelItem(index - 1) : nullptr;
    }
    {
        // Deleting the current item makes the tree select another one and signal it. With the
        // signals blocked FocusChanged runs once, by hand, after the node is gone; FCurrentNode is
        // cleared because it could still point at the deleted node.
        const QSignalBlocker blocker(ContentsVT);
        delete node;
        FCurrentNode = nullptr;
        if (next) ContentsVT->setCurrentItem(next);
    }
    if (next) {
        next->setSelected(true);
        FocusChanged(next);
    }
    ApplyBtn->setEnabled(true);
}

void TOptionsDialog::SyncDelAllBtnClick() {
    if (ShowMessageBoxOwned(this, GetLangStr(1137), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    QTreeWidgetItem* syncNode = FindPageNode(QStringLiteral("TabSheet2"));
    if (!syncNode) return;
    // Has to be worked out before the loop, which may delete the current item. The focus is moved
    // only if it stood on one of the accounts.
    const bool onChild = ContentsVT->currentItem() && ContentsVT->currentItem()->parent() == syncNode;
    {
        const QSignalBlocker blocker(ContentsVT);
        // Each deletion moves the next account to position 0, so the loop takes the first child
        // until none is left.
        while (syncNode->childCount() > 0) {
            QTreeWidgetItem* child = syncNode->child(0);
            // As with a single account, the profile stays in memory and is only marked by its
            // type.
            if (TThreadParam* param = NodeProfile(child)) param->SetSyncType(stUnknown);
            if (child == FCurrentNode) FCurrentNode = nullptr;
            delete child;
        }
        if (onChild) ContentsVT->setCurrentItem(syncNode);
    }
    // The profile it pointed to now counts as deleted, so the page must no longer write to it.
    FSelectedThreadParam = nullptr;
    if (onChild) FocusChanged(syncNode);
    ApplyBtn->setEnabled(true);
    if (auto* delAll = Control<QPushButton>(QStringLiteral("SyncDelAllBtn"))) delAll->setEnabled(false);
}

// Lets the user subscribe to a feed and adds a row for it. The feed counts as added only if the
// list of profiles grew, and the new profile is taken from the end of that list.
void TOptionsDialog::AddSubsBtnClick() {
    if (!FThreadParams || !FSubsNode) return;
    const qsizetype before = FThreadParams->Count();
    if (!SubscribeICalFeed(QString(), FThreadParams.get()) || FThreadParams->Count() == before) return;
    TThreadParam* param = FThreadParams->Get(FThreadParams->Count() - 1);
    auto* node = new QTreeWidgetItem(FSubsNode);
    node->setText(0, param->Name());
    node->setData(0, SyncPageProfileRole, param->idThreadParam());
    FSubsNode->setExpanded(true);
    FocusNode(node);
    node->setSelected(true);
    ApplyBtn->setEnabled(true);
    // The ids of feeds added during this dialog are kept, since the profile enters the list before
    // OK is pressed.
    FAddedSubs << QString::number(param->idThreadParam());
}

void TOptionsDialog::ApplyFeedRenames() {
    // Runs inside the caller's write transaction 1.
    if (FFeedRenames.isEmpty() || !FDB || !FThreadParams) return;
    for (auto it = FFeedRenames.cbegin(); it != FFeedRenames.cend(); ++it) {
        const TThreadParam* param = FThreadParams->FindParam(it.key());
        // A note can outlive its profile: SyncDelAllBtnClick marks the feeds deleted but leaves
        // the notes in place. The type check keeps such feeds from being renamed.
        if (!param || param->SyncType() != stiCalFeed) continue;
        const TFeedRename& rename = it.value();
        if (rename.idCalendar != 0 && FCalendars) {
            const qsizetype index = FCalendars->IndexOfCalendar(rename.idCalendar);
            // A calendar that is no longer in the list is passed over, and the feed's task list is
            // still dealt with below.
            if (index >= 0) {
                TCalendar* calendar = FCalendars->Get(index);
                calendar->SetName(rename.Name);
                calendar->SetColor(rename.Color);
                calendar->Store(true);
            }
        }
        if (rename.TreeID != 0) {
            TToDoListInfoList lists(*FDB);
            lists.Load(QString::number(rename.TreeID));
            if (auto* list = dynamic_cast<TTreeInfo*>(lists.FindItem(rename.TreeID))) {
                // The subscription flag is off only while name and colour are set. It must be back
                // before Store, or the list would be saved as an ordinary one.
                const bool subs = list->Subs();
                list->SetSubs(false);
                list->SetName(rename.Name);
                list->SetColor(rename.Color);
                list->SetSubs(subs);
                list->Store(true);
            }
        }
    }
    // Emptied so that OK after Apply does not write the same names and colours a second time.
    FFeedRenames.clear();
}
