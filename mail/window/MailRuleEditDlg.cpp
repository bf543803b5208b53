// The mail rule editor.

#include "mail/window/MailRuleEditDlg.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailQueries.h"
#include "mail/model/MailRule.h"
#include "mail/model/Message.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/window/MailRuleActFr.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "ui/foundation/widgets/Fillers.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Each entry of a field list keeps its field number under this role. The entry's position is not
// the field number once FillFieldList has exchanged two entries, so code here reads the role and
// not the index.
constexpr int FieldRole = Qt::UserRole;
// The custom-header command entry of a field list.
constexpr int CommandRole = Qt::UserRole + 10;
// Marks header entries while the field list is open, so a header name can be told apart from a
// built-in field of the same name. CondFieldCBCloseUp takes it off again, because the plain entry
// text goes into the condition and the rule name.
const QString HeaderPrefix = QStringLiteral("   ");
// Stands between header name and search text in a custom-header condition: the name "X-List" and
// the text "news" are kept as "X-List&!&!&news". A name that held this sequence could not be split
// again, so HeaderNameUsable refuses it.
const QString HeaderSeparator = QStringLiteral("&!&!&");

// The field list: tells its row when the list opens and after it closed.
class TCondFieldCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // AddConditionRow sets both callbacks after the row is filled; until then they are empty and
    // the list behaves like a plain combo box.
    std::function<void()> OnDropDown, OnCloseUp;
    void showPopup() override {
        // Runs before the base call, so the entries that CondFieldCBDropDown adds are already in
        // the list when the popup is laid out.
        if (OnDropDown) OnDropDown();
        QComboBox::showPopup();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        // After the chosen entry became the current one.
        if (OnCloseUp) QTimer::singleShot(0, this, [this] { if (OnCloseUp) OnCloseUp(); });
    }
};

// Reads the shared list of header names, stored as one parameter with a line per name. Without a
// main database the result is empty.
QStringList ReadMailHeaders() {
    TDatabase* db = MainDatabase();
    if (!db) return {};
    QStringList names = ReadParam2(*db, QStringLiteral("MailHeaders"), 0).split(u'\n', Qt::SkipEmptyParts);
    for (QString& n : names) n = n.trimmed();
    // SkipEmptyParts drops only lines with no characters at all. A line of blanks becomes empty
    // through the trimming above and is removed here: "X-A", "  ", "X-B" gives two names.
    names.removeAll(QString());
    return names;
}

// Joins the names with line breaks, the form ReadMailHeaders splits again, so a name must not hold
// a line break itself. Does nothing without a main database.
void WriteMailHeaders(const QStringList& Names) {
    if (TDatabase* db = MainDatabase()) WriteParam2(*db, QStringLiteral("MailHeaders"), Names.join(u'\n'), 0);
}

// A header name the condition text can carry: cleaned, and never holding the
// separator or a line break.
bool HeaderNameUsable(const QString& Name) {
    return !Name.isEmpty() && !Name.contains(HeaderSeparator) && !Name.contains(u'\n') && !Name.contains(u'\r');
}

} // namespace

// --- the condition row --------------------------------------------------------

TMailRuleConditionRow::TMailRuleConditionRow(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("ConditionRow"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 1);
    layout->setSpacing(2);
    FieldCB = new TCondFieldCombo(this);
    FieldCB->setObjectName(QStringLiteral("FieldCB"));
    FieldCB->setFixedWidth(ScaleByDPI(157));
    CheckCB = new QComboBox(this);
    CheckCB->setObjectName(QStringLiteral("CheckCB"));
    CheckCB->setFixedWidth(ScaleByDPI(150));
    TextEd = new QLineEdit(this);
    TextEd->setObjectName(QStringLiteral("TextEd"));
    AccountCB = new QComboBox(this);
    AccountCB->setObjectName(QStringLiteral("AccountCB"));
    AddBtn = new QToolButton(this);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    AddBtn->setText(QStringLiteral("+"));
    DeleteBtn = new QToolButton(this);
    DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    DeleteBtn->setText(QStringLiteral("-"));
    layout->addWidget(FieldCB);
    layout->addWidget(CheckCB);
    layout->addWidget(TextEd, 1);
    layout->addWidget(AccountCB, 1);
    layout->addWidget(AddBtn);
    layout->addWidget(DeleteBtn);
    // The row is as high as the text box plus 3, the top margin of 2 and the bottom margin of 1.
    // The height is fixed, so it does not change when the text box is hidden and the account list
    // takes its place.
    setFixedHeight(TextEd->sizeHint().height() + 3);
}

// With nothing selected this gives 0, the same number as the first field, so callers get a valid
// field in either case.
int TMailRuleConditionRow::Field() const {
    return FieldCB->currentIndex() < 0 ? 0 : FieldCB->currentData(FieldRole).toInt();
}

// The check is the plain position in the check list, and its meaning therefore depends on the
// field that FillCheckList filled the list for. An empty list counts as check 0.
int TMailRuleConditionRow::CheckValue() const { return std::max(0, CheckCB->currentIndex()); }

// Says whether the condition needs typed text. The account field uses the account list instead,
// and checks 4 and 5 of the address fields, the two entries FillCheckList adds after the common
// four, stand on their own. OnChange accepts a row without a text box as complete.
bool TMailRuleConditionRow::TextShown() const {
    const int field = Field();
    const int check = CheckValue();
    if (field == rfAccount) return false;
    if ((field == rfFrom || field == rfTo || field == rfCc) && (check == 4 || check == 5)) return false;
    return true;
}

// --- the editor -----------------------------------------------------------------

TMailRuleEditDialog::TMailRuleEditDialog(QWidget* Owner) : TAppWindowForm(Owner) {
    setObjectName(QStringLiteral("MailRuleEditDialog"));
    SetTag(this, -6600);
    setMinimumSize(530, 390);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Together with the minimum heights of the two panels this keeps the conditions and the
    // actions both visible, however far the splitter is dragged.
    Splitter1->setChildrenCollapsible(false);
    outer->addWidget(Splitter1);

    Panel2 = new QWidget(Splitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setMinimumHeight(120);
    auto* upper = new QVBoxLayout(Panel2);
    auto* nameRow = new QHBoxLayout();
    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTag(Label1, -6601);
    NameEd = new QLineEdit(Panel2);
    NameEd->setObjectName(QStringLiteral("NameEd"));
    NameEd->setMaxLength(MailRuleNameWidth);
    // The event filter sees a key before the line edit does, so FNameChange is set by the time the
    // typed character raises textChanged.
    NameEd->installEventFilter(this);
    Label4 = new QLabel(Panel2);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetTag(Label4, -6612);
    ApplyToCB = new QComboBox(Panel2);
    ApplyToCB->setObjectName(QStringLiteral("ApplyToCB"));
    nameRow->addWidget(Label1);
    nameRow->addSpacing(ScaleByDPI(10));
    nameRow->addWidget(NameEd, 1);
    nameRow->addWidget(Label4);
    nameRow->addWidget(ApplyToCB);
    upper->addLayout(nameRow);
    Label2 = new QLabel(Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    SetTag(Label2, -6613);
    upper->addWidget(Label2);
    ConditionsSB = new QScrollArea(Panel2);
    ConditionsSB->setObjectName(QStringLiteral("ConditionsSB"));
    ConditionsSB->setWidgetResizable(true);
    auto* condHost = new QWidget(ConditionsSB);
    FCondLayout = new QVBoxLayout(condHost);
    FCondLayout->setContentsMargins(0, 0, 0, 0);
    FCondLayout->setSpacing(0);
    // The stretch stays the last item of the layout and pushes the rows to the top. New rows are
    // inserted at count() - 1, just before it: with two rows the count is 3 and the next row goes
    // to index 2.
    FCondLayout->addStretch(1);
    ConditionsSB->setWidget(condHost);
    upper->addWidget(ConditionsSB, 1);

    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumHeight(220);
    auto* lower = new QVBoxLayout(Panel1);
    Label3 = new QLabel(Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    SetTag(Label3, -6604);
    lower->addWidget(Label3);
    ActionsSB = new QScrollArea(Panel1);
    ActionsSB->setObjectName(QStringLiteral("ActionsSB"));
    ActionsSB->setWidgetResizable(true);
    auto* actHost = new QWidget(ActionsSB);
    FActLayout = new QVBoxLayout(actHost);
    FActLayout->setContentsMargins(0, 0, 0, 0);
    FActLayout->setSpacing(0);
    FActLayout->addStretch(1);
    ActionsSB->setWidget(actHost);
    lower->addWidget(ActionsSB, 1);
    auto* bottom = new QHBoxLayout();
    ApplyAllRG = new QGroupBox(Panel1);
    ApplyAllRG->setObjectName(QStringLiteral("ApplyAllRG"));
    SetTag(ApplyAllRG, -6606);
    auto* rg = new QVBoxLayout(ApplyAllRG);
    ApplyAllRB0 = new QRadioButton(ApplyAllRG);
    ApplyAllRB1 = new QRadioButton(ApplyAllRG);
    rg->addWidget(ApplyAllRB0);
    rg->addWidget(ApplyAllRB1);
    auto* checks = new QVBoxLayout();
    checks->addWidget(ApplyAllRG);
    NotApplySpamFilterCB = new QCheckBox(Panel1);
    NotApplySpamFilterCB->setObjectName(QStringLiteral("NotApplySpamFilterCB"));
    SetTag(NotApplySpamFilterCB, -6611);
    checks->addWidget(NotApplySpamFilterCB);
    auto* runRow = new QHBoxLayout();
    RunNowCB = new QCheckBox(Panel1);
    RunNowCB->setObjectName(QStringLiteral("RunNowCB"));
    SetTag(RunNowCB, -6617);
    FoldersCB = new QComboBox(Panel1);
    FoldersCB->setObjectName(QStringLiteral("FoldersCB"));
    FoldersCB->setEnabled(false);
    runRow->addWidget(RunNowCB);
    runRow->addSpacing(ScaleByDPI(25));
    runRow->addWidget(FoldersCB, 1);
    checks->addLayout(runRow);
    bottom->addLayout(checks, 1);
    auto* buttons = new QVBoxLayout();
    buttons->addStretch(1);
    OKBtn = NewDialogButton(Panel1, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(Panel1, QStringLiteral("CancelBtn"), -11);
    // The buttons keep their own width at the right, whatever room the column has.
    buttons->addWidget(OKBtn, 0, Qt::AlignRight);
    buttons->addWidget(CancelBtn, 0, Qt::AlignRight);
    bottom->addLayout(buttons);
    lower->addLayout(bottom);
    // The run controls stay hidden until PrepareRunFolder gets a folder; OKBtnClick ignores them
    // while they are not visible.
    RunNowCB->hide();
    FoldersCB->hide();

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    // OnChange writes the name box itself when it builds a name. FAutoNaming is set around such
    // writes, so they do not call OnChange again from inside it.
    connect(NameEd, &QLineEdit::textChanged, this, [this] {
        if (!FAutoNaming) OnChange();
    });
    connect(RunNowCB, &QCheckBox::toggled, this, [this] { RunNowCBClick(); });
    // Setting the index to -1 raises this signal once more; the test for At >= 0 ends it there.
    connect(FoldersCB, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int At) {
        // An account heading is no folder to run on.
        if (At >= 0 && FoldersCB->itemData(At).toLongLong() <= 0) FoldersCB->setCurrentIndex(-1);
    });
}

// The action rows are deleted here, last one first, while the members of the editor still exist,
// and not later by the widget tree. Rows removed by DeleteRowBtnClick have already left
// FActionRows and are not deleted twice.
TMailRuleEditDialog::~TMailRuleEditDialog() {
    WriteSettings();
    for (auto it = FActionRows.rbegin(); it != FActionRows.rend(); ++it) delete *it;
    FActionRows.clear();
}

// Saves the layout at most once, and only while the window is visible. Several ways of closing
// lead here, closeEvent, ShowParentModal and the destructor among them, and the first one that
// finds the window visible does the work.
void TMailRuleEditDialog::WriteSettings() {
    if (FSettingsWritten || !isVisible()) return;
    FSettingsWritten = true;
    Settings::Layout::MailRuleEditSplit.Set(Panel1->height());
    Settings::Layout::MailRuleEditMaximized.Set(isMaximized());
    // A maximized window has the size of the screen, so its bounds are not saved; the bounds saved
    // earlier remain for the next time it is shown at normal size.
    if (!isMaximized()) Settings::Layout::SetWindowBounds(QStringLiteral("MailRuleEdit"), geometry());
}

// Decides whether the rule can be run at once on a folder. A folder of 0 hides the controls, -1
// stands for the inbox of the default account, and another value is the folder to select first.
void TMailRuleEditDialog::PrepareRunFolder(qint64 idFolder) {
    const bool shown = idFolder != 0;
    RunNowCB->setVisible(shown);
    FoldersCB->setVisible(shown);
    if (!shown) return;
    TDatabase* db = MainDatabase();
    qint64 folder = idFolder;
    if (folder == -1 && db) folder = GetSpecialFolderID(*db, GetDefAccountID(*db), mftInbox);
    FillMailFolderCombo(FoldersCB, folder, db);
}

// Fills the window from FMailRule and has to run before it is shown. FMailRule and DontLoadFromDB
// must be set first, as both are read here. Without a rule it stops after the layout and the fixed
// texts, and no rows are made.
void TMailRuleEditDialog::FormShow() {
    TDatabase* db = MainDatabase();
    if (db) {
        // The accounts and their folders are kept for RunRuleOnFolder, which looks up the folder
        // and its account here and does nothing when FAccounts is empty.
        FAccounts = std::make_unique<TMailAccountList>(*db);
        FAccounts->LoadAll();
        FAccounts->LoadFolders();
    }
    LocalizeComponent(this);
    const QRect bounds = FitRectToScreen(Settings::Layout::WindowBounds(QStringLiteral("MailRuleEdit")));
    if (!bounds.isEmpty()) setGeometry(bounds);
    if (Settings::Layout::MailRuleEditMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    const int split = ScaleByDPI(Settings::Layout::MailRuleEditSplit);
    // The lower panel gets its saved height and the upper one the rest, but not less than 120.
    // With a height of 600 and a split of 250 the sizes are 350 and 250; with 390 and 300 the
    // upper one asks for 120 instead of 90.
    Splitter1->setSizes({std::max(120, height() - split), split});
    ApplyToCB->clear();
    ApplyToCB->addItems(GetLangStrItems(6614));
    ApplyAllRB0->setText(GetLangStrItem(6607, 0));
    ApplyAllRB1->setText(GetLangStrItem(6607, 1));
    if (!FMailRule) return;
    // The name is set before any row exists, so the textChanged handler is held back; OnChange
    // runs once at the end, when all rows are there.
    FAutoNaming = true;
    NameEd->setText(FMailRule->Name());
    FAutoNaming = false;
    ApplyToCB->setCurrentIndex(FMailRule->ApplyToOutMessages() ? 1 : 0);
    // A rule that already has a name keeps it. Only an unnamed rule has its name built from the
    // first condition by OnChange.
    FNameChange = !FMailRule->Name().isEmpty();
    (FMailRule->ApplyAll() ? ApplyAllRB0 : ApplyAllRB1)->setChecked(true);
    NotApplySpamFilterCB->setChecked(!FMailRule->ApplySpamFilter());
    // With DontLoadFromDB the conditions and actions already held by the rule object are shown;
    // loading is left out.
    if (!DontLoadFromDB) FMailRule->LoadCondActions();
    // The editor shows at least one row of each kind, even for an empty rule. FirstFreeActionId
    // takes the list of kinds from the first action row, and the "+" buttons sit on the rows, so
    // an empty list would leave nothing to click.
    if (FMailRule->ConditionsCount() == 0) FMailRule->AddNewCondition();
    if (FMailRule->ActionsCount() == 0) FMailRule->AddNewAction();
    for (qsizetype i = 0; i < FMailRule->ConditionsCount(); ++i) AddConditionRow(*FMailRule->GetCondition(i));
    for (qsizetype i = 0; i < FMailRule->ActionsCount(); ++i) AddActionRow(*FMailRule->GetAction(i));
    OnChange();
    if (!FCondRows.empty()) {
        TMailRuleConditionRow* first = FCondRows.front();
        (first->TextShown() ? static_cast<QWidget*>(first->TextEd) : first->AccountCB)->setFocus();
    }
}

// Fills the seven built-in fields, each with its number under FieldRole. The custom-header field
// is not among them; its entries are added by AddConditionRow, CondFieldCBDropDown and
// CondFieldCBCloseUp.
void TMailRuleEditDialog::FillFieldList(TMailRuleConditionRow* Row) {
    static const int captions[] = {6001, 6002, 1902, 6010, 6402, 6006, 2304};
    const QSignalBlocker blocker(Row->FieldCB);
    Row->FieldCB->clear();
    for (int id = 0; id < 7; ++id) Row->FieldCB->addItem(GetLangStr(captions[id]), id);
    // Third and sixth exchanged: Cc sits beside the other address fields.
    const QString t2 = Row->FieldCB->itemText(2), t5 = Row->FieldCB->itemText(5);
    // Text and number have to move together. Afterwards the entry at position 2 yields field 5 and
    // the one at position 5 yields field 2, which is why a field is selected through findData and
    // not by its number.
    Row->FieldCB->setItemText(2, t5);
    Row->FieldCB->setItemData(2, 5, FieldRole);
    Row->FieldCB->setItemText(5, t2);
    Row->FieldCB->setItemData(5, 2, FieldRole);
}

// Offers the checks that suit the field. The position in this list is the stored check value, so
// the order of the entries must not change for any field, or stored rules would get another
// meaning.
void TMailRuleEditDialog::FillCheckList(TMailRuleConditionRow* Row, int Field) {
    const QSignalBlocker blocker(Row->CheckCB);
    Row->CheckCB->clear();
    const QStringList checks = GetLangStrItems(6603);
    // A missing line in the language text gives an empty entry and not a skipped one, so the
    // entries after it keep their positions and check values.
    auto line = [&](int i) { return i < checks.size() ? checks.at(i) : QString(); };
    switch (Field) {
    case rfFrom:
    case rfTo:
    case rfCc:
        for (int i = 0; i < 4; ++i) Row->CheckCB->addItem(line(i));
        Row->CheckCB->addItem(GetLangStrItem(6615, 0));
        Row->CheckCB->addItem(GetLangStrItem(6615, 1));
        break;
    case rfAccount:
        Row->CheckCB->addItem(line(2));
        Row->CheckCB->addItem(line(3));
        break;
    case rfAttachment:
        Row->CheckCB->addItem(line(0));
        Row->CheckCB->addItem(line(1));
        Row->CheckCB->addItem(GetLangStrItem(6626, 0));
        Row->CheckCB->addItem(GetLangStrItem(6626, 1));
        break;
    default:
        for (int i = 0; i < 4; ++i) Row->CheckCB->addItem(line(i));
        break;
    }
}

// Builds a row from the condition, copying its values into the widgets; later edits stay in the
// row until OKBtnClick. The order matters: the field is chosen first, as the check list depends on
// it, and the signals are connected last, so filling the row does not call OnChange.
void TMailRuleEditDialog::AddConditionRow(const TMailRuleCondition& Condition) {
    auto* row = new TMailRuleConditionRow(ConditionsSB->widget());
    FCondLayout->insertWidget(FCondLayout->count() - 1, row);
    FCondRows.push_back(row);
    FillFieldList(row);
    {
        const QSignalBlocker blocker(row->FieldCB);
        if (Condition.Field == rfCustomHeader) {
            // The header name becomes an entry of its own at the end of the list.
            // CondFieldCBDropDown relies on that place when it looks for an existing header entry.
            row->FieldCB->addItem(GetCustomHeaderName(Condition.Text), int(rfCustomHeader));
            row->FieldCB->setCurrentIndex(row->FieldCB->count() - 1);
        } else {
            // An unknown field number selects the first entry instead of leaving the list without
            // a selection.
            row->FieldCB->setCurrentIndex(std::max(0, row->FieldCB->findData(Condition.Field, FieldRole)));
        }
    }
    FillCheckList(row, row->Field());
    {
        const QSignalBlocker blocker(row->CheckCB);
        // A stored check that the field's list does not have falls back to the first one: check 5
        // on a field with four checks becomes 0.
        row->CheckCB->setCurrentIndex(Condition.Check >= 0 && Condition.Check < row->CheckCB->count()
                                          ? Condition.Check : 0);
    }
    {
        const QSignalBlocker blocker(row->TextEd);
        row->TextEd->setText(Condition.Field == rfCustomHeader ? GetCustomHeaderText(Condition.Text)
                                                               : Condition.Text);
    }
    // An account condition keeps the account's number as decimal text. Text that is no number
    // gives 0.
    FillMailAccountCombo(row->AccountCB, Condition.Field == rfAccount ? Condition.Text.toLongLong() : 0,
                         MainDatabase());
    row->FFieldBefore = row->Field();
    row->TextEd->setVisible(row->TextShown());
    row->AccountCB->setVisible(row->Field() == rfAccount);
    // The constructor of the row creates FieldCB as a TCondFieldCombo, so the static cast holds;
    // that must stay so if the constructor changes.
    auto* fieldCB = static_cast<TCondFieldCombo*>(row->FieldCB);
    fieldCB->OnDropDown = [this, row] { CondFieldCBDropDown(row); };
    fieldCB->OnCloseUp = [this, row] { CondFieldCBCloseUp(row); };
    connect(row->FieldCB, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, row] {
        if (row->FieldCB->currentData(CommandRole).toBool()) return; // settled on close-up
        CondFieldCBChange(row, true);
    });
    connect(row->CheckCB, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, row] { CondFieldCBChange(row, false); });
    connect(row->TextEd, &QLineEdit::textChanged, this, [this] { OnChange(); });
    connect(row->AccountCB, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { OnChange(); });
    connect(row->AddBtn, &QToolButton::clicked, this, [this] { AddConditionBtnClick(); });
    connect(row->DeleteBtn, &QToolButton::clicked, this, [this, row] { DeleteRowBtnClick(row); });
}

void TMailRuleEditDialog::AddActionRow(const TMailRuleAction& Action) {
    auto* row = new TMailRuleActionFrame(ActionsSB->widget(), this);
    FActLayout->insertWidget(FActLayout->count() - 1, row);
    FActionRows.push_back(row);
    // FOnChange is set only after the action is loaded, so SetAction cannot start OnChange for a
    // row that is half filled.
    row->SetAction(Action);
    row->FOnChange = [this] { OnChange(); };
    connect(row->AddBtn, &QToolButton::clicked, this, [this] { AddActionBtnClick(); });
    connect(row->DeleteBtn, &QToolButton::clicked, this, [this, row] { DeleteRowBtnClick(row); });
}

// Reacts to a new field or a new check. A new check only affects whether the text box is shown; a
// new field also rebuilds the check list and switches the account list on or off.
void TMailRuleEditDialog::CondFieldCBChange(TMailRuleConditionRow* Row, bool FieldChanged) {
    if (FieldChanged) {
        // Has to be read before FillCheckList, which clears the list and with it the selection.
        int check = Row->CheckValue();
        const int field = Row->Field();
        FillCheckList(Row, field);
        // Carries the same check over to the shorter account list: 2 becomes 0 and 3 becomes 1.
        // Checks 4 and 5 become 2 and 3, which that list does not have, and end up as 0 below.
        if (field == rfAccount && check > 1) check -= 2;
        {
            const QSignalBlocker blocker(Row->CheckCB);
            Row->CheckCB->setCurrentIndex(check < Row->CheckCB->count() ? check : 0);
        }
        Row->AccountCB->setVisible(field == rfAccount);
        Row->FFieldBefore = field;
    }
    Row->TextEd->setVisible(Row->TextShown());
    OnChange();
}

// Extends the list just before it opens: a command entry for editing the headers, then the saved
// header names. The signals stay blocked, as the chosen field does not change here.
// CondFieldCBCloseUp removes the extra entries again.
void TMailRuleEditDialog::CondFieldCBDropDown(TMailRuleConditionRow* Row) {
    QComboBox* cb = Row->FieldCB;
    const QSignalBlocker blocker(cb);
    // Kept without the prefix, since it is read before the current entry gets one.
    // CondFieldCBCloseUp returns to this name when the command was chosen.
    FLastSelectedCondFieldName = cb->currentText();
    Row->FFieldBefore = Row->Field();
    Row->FCheckBefore = Row->CheckValue();
    int insertAt = cb->count();
    const int last = cb->count() - 1;
    if (last >= 0 && cb->itemData(last, FieldRole).toInt() == rfCustomHeader) {
        // A header already in use joins the other header entries: it gets their prefix, and the
        // command is inserted in front of it. With the seven fields at 0 to 6 the command goes to
        // 7 and the header moves to 8.
        cb->setItemText(last, HeaderPrefix + cb->itemText(last));
        insertAt = last;
    }
    cb->insertItem(insertAt, GetLangStr(6462), int(rfCustomHeader));
    cb->setItemData(insertAt, true, CommandRole);
    for (const QString& name : ReadMailHeaders()) {
        // The header in use is often among the saved names too; it is not listed twice.
        if (cb->findText(HeaderPrefix + name) >= 0) continue;
        cb->addItem(HeaderPrefix + name, int(rfCustomHeader));
    }
    // The name is looked up both ways, plain for a built-in field and with the prefix for a header
    // that was renamed above.
    int at = cb->findText(FLastSelectedCondFieldName);
    if (at < 0) at = cb->findText(HeaderPrefix + FLastSelectedCondFieldName);
    if (at >= 0) cb->setCurrentIndex(at);
}

// Brings the list back to its closed form and settles the choice. A normal entry is kept, along
// with its name if it is a header; the command entry opens the headers dialog and then selects the
// header picked there or the earlier field.
void TMailRuleEditDialog::CondFieldCBCloseUp(TMailRuleConditionRow* Row) {
    QComboBox* cb = Row->FieldCB;
    QStringList headers = ReadMailHeaders();
    const int selected = cb->currentIndex();
    const bool command = cb->itemData(selected, CommandRole).toBool();
    if (!command && selected >= 0) {
        QString text = cb->itemText(selected);
        if (cb->itemData(selected, FieldRole).toInt() == rfCustomHeader && text.startsWith(HeaderPrefix))
            text = text.mid(HeaderPrefix.size());
        FLastSelectedCondFieldName = text;
    }
    // Keeps the field-7 entry named Keep (without its prefix), drops the rest.
    auto prune = [&](const QString& Keep) {
        const QSignalBlocker blocker(cb);
        int keepAt = -1;
        // Walks from the end, so removing an entry does not move those still to be visited.
        for (int i = cb->count() - 1; i >= 0; --i) {
            if (cb->itemData(i, FieldRole).toInt() != rfCustomHeader) continue;
            QString text = cb->itemText(i);
            if (text.startsWith(HeaderPrefix)) text = text.mid(HeaderPrefix.size());
            if (!cb->itemData(i, CommandRole).toBool() && !Keep.isEmpty() && text == Keep && keepAt < 0) {
                cb->setItemText(i, text);
                keepAt = i;
            } else {
                cb->removeItem(i);
                // An entry removed below the kept one moves it down by one. With the command at 7
                // and headers at 8 and 9, keeping the last gives 9, then 8, then 7.
                if (keepAt > i) --keepAt;
            }
        }
        return keepAt;
    };
    // Falls back to the first field if the name is no longer listed. Signals are blocked, so
    // callers call CondFieldCBChange themselves where the row has to follow.
    auto selectByName = [&](const QString& Name) {
        const QSignalBlocker blocker(cb);
        const int at = cb->findText(Name);
        cb->setCurrentIndex(at >= 0 ? at : 0);
    };
    if (!command) {
        const int field = cb->itemData(selected, FieldRole).toInt();
        const int keepAt = prune(FLastSelectedCondFieldName);
        if (field == rfCustomHeader && keepAt >= 0) {
            const QSignalBlocker blocker(cb);
            cb->setCurrentIndex(keepAt);
        } else {
            selectByName(FLastSelectedCondFieldName);
        }
        // Going from one header to another leaves the field number at rfCustomHeader, so comparing
        // numbers would miss it. The call is made for every header, which also rebuilds the rule
        // name from the entry without its prefix.
        if (Row->Field() != Row->FFieldBefore || field == rfCustomHeader) CondFieldCBChange(Row, true);
        return;
    }
    // The command: back to the field chosen before, then the headers dialog.
    prune(FLastSelectedCondFieldName);
    selectByName(FLastSelectedCondFieldName);
    int index = -1;
    const bool ok = EditMailHeaderList(this, headers, index);
    if (ok) {
        QStringList clean;
        for (const QString& h : headers) {
            // The cleaned names are compared, so two entries that differ only in what cleaning
            // removes are stored once.
            const QString name = CleanHeaderName(h);
            if (HeaderNameUsable(name) && !clean.contains(name)) clean.append(name);
        }
        // The index belongs to the list as the dialog returned it. It is used before headers is
        // replaced by the cleaned list, which can be shorter and in which the same index could
        // mean another name.
        const QString picked = index >= 0 && index < headers.size() ? CleanHeaderName(headers.at(index)) : QString();
        headers = clean;
        // An empty name keeps nothing, so all header entries go, including the one in use; the
        // branches below put back the one that is needed.
        prune(QString());
        if (!headers.isEmpty() && HeaderNameUsable(picked)) {
            const QSignalBlocker blocker(cb);
            cb->addItem(picked, int(rfCustomHeader));
            cb->setCurrentIndex(cb->count() - 1);
            FLastSelectedCondFieldName = picked;
            CondFieldCBChange(Row, true);
        } else {
            // No name picked: the entry chosen last stays, as for an empty list.
            if (Row->FFieldBefore == rfCustomHeader && cb->findText(FLastSelectedCondFieldName) < 0) {
                const QSignalBlocker blocker(cb);
                cb->addItem(FLastSelectedCondFieldName, int(rfCustomHeader));
            }
            selectByName(FLastSelectedCondFieldName);
        }
    }
    WriteMailHeaders(headers);
    OnChange();
}

// The rule supplies a fresh condition to fill the row with. From then on the row counts:
// OKBtnClick clears the rule's conditions and builds them again from the rows.
void TMailRuleEditDialog::AddConditionBtnClick() {
    if (!FMailRule) return;
    TMailRuleCondition* c = FMailRule->AddNewCondition();
    AddConditionRow(*c);
    OnChange();
}

void TMailRuleEditDialog::AddActionBtnClick() {
    if (!FMailRule) return;
    // The new row starts with a kind no other row has. Without a free kind nothing is added.
    const int kind = FirstFreeActionId();
    if (kind < 0) return;
    TMailRuleAction* a = FMailRule->AddNewAction();
    a->Action = kind;
    AddActionRow(*a);
    OnChange();
}

// Takes a condition or action row out of the editor. The rule object is left alone here; the row
// is simply missing when OKBtnClick collects them.
void TMailRuleEditDialog::DeleteRowBtnClick(QWidget* Row) {
    if (auto* c = dynamic_cast<TMailRuleConditionRow*>(Row)) {
        // The row leaves the list before OnChange runs, so the button states, the rule name and
        // the checks no longer count it, although the widget lives until the event loop deletes
        // it.
        std::erase(FCondRows, c);
    } else if (auto* a = dynamic_cast<TMailRuleActionFrame*>(Row)) {
        std::erase(FActionRows, a);
    } else {
        return;
    }
    // The button that asked sits inside the row: free it once its click ends.
    Row->hide();
    Row->deleteLater();
    OnChange();
}

// Goes through the kinds in display order, as listed by the first row, and returns the first that
// may still be added, or -1 if there is none or no row exists.
int TMailRuleEditDialog::FirstFreeActionId() const {
    if (FActionRows.empty()) return -1;
    for (const auto& [text, kind] : FActionRows.front()->ActionsList)
        if (ActionIdIsFree(kind)) return kind;
    return -1;
}

// Copying and saving attachments may appear in several rows, for instance with different folders;
// each other kind is allowed once per rule.
bool TMailRuleEditDialog::ActionIdIsFree(int Kind) const {
    if (Kind == raCopy || Kind == raSaveAttachments) return true;
    for (const TMailRuleActionFrame* row : FActionRows)
        if (row->Action == Kind) return false;
    return true;
}

// Gives the text in the form AddConditionRow reads back: the account number, the header name and
// text joined by the separator, or the typed text as it is.
QString TMailRuleEditDialog::ConditionText(TMailRuleConditionRow* Row) const {
    switch (Row->Field()) {
    case rfAccount: return QString::number(Row->AccountCB->currentData().toLongLong());
    case rfCustomHeader: return Row->FieldCB->currentText() + HeaderSeparator + Row->TextEd->text();
    default: return Row->TextEd->text();
    }
}

// Brings everything that depends on the rows up to date: the buttons, the kinds each action row
// offers, the built name and the OK button. Each change in a row ends here, so a new control that
// affects the rule has to call it too.
void TMailRuleEditDialog::OnChange() {
    // The last row cannot be deleted; other code, such as FirstFreeActionId and the name below,
    // takes the first row as its source.
    for (TMailRuleConditionRow* row : FCondRows) row->DeleteBtn->setEnabled(FCondRows.size() > 1);
    const int free = FirstFreeActionId();
    for (TMailRuleActionFrame* row : FActionRows) {
        row->UpdateActions();
        row->DeleteBtn->setEnabled(FActionRows.size() > 1);
        row->AddBtn->setEnabled(free != -1);
    }
    if (!FNameChange && !FCondRows.empty()) {
        TMailRuleConditionRow* first = FCondRows.front();
        // Builds the name from the first condition, as field, check and value: "Subject",
        // "contains" and "invoice" give "Subject contains invoice". Without a value the trailing
        // blank is trimmed. The result is cut to MailRuleNameWidth.
        QString name = first->FieldCB->currentText() + u' ' + first->CheckCB->currentText() + u' ';
        if (first->TextShown()) name += first->TextEd->text();
        else if (first->Field() == rfAccount) name += first->AccountCB->currentText();
        else name = name.trimmed();
        FAutoNaming = true;
        NameEd->setText(name.left(MailRuleNameWidth));
        FAutoNaming = false;
    }
    // One usable condition is enough. A row counts when it needs no text, when it has text, or
    // when its check is 2 or 3, which may stand with an empty text.
    bool conditionOK = false;
    for (TMailRuleConditionRow* row : FCondRows)
        if (!row->TextShown() || !row->TextEd->text().isEmpty() || row->CheckValue() == 2 || row->CheckValue() == 3)
            conditionOK = true;
    bool actionOK = false;
    for (TMailRuleActionFrame* row : FActionRows)
        if (row->Check()) actionOK = true;
    OKBtn->setEnabled(!NameEd->text().isEmpty() && conditionOK && actionOK);
}

// From the first key on the name belongs to the user, and OnChange stops building it.
void TMailRuleEditDialog::NameEdKeyPress() { FNameChange = true; }

bool TMailRuleEditDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == NameEd && Event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(Event);
        // Keys that carry no text, such as the arrows or Shift alone, leave the automatic name in
        // force. The event is passed on in each case, so the line edit still handles it.
        if (!key->text().isEmpty()) NameEdKeyPress();
    }
    return TAppWindowForm::eventFilter(Watched, Event);
}

// Moves the contents of the rows into the rule, stores it and ends the dialog. Returns false, with
// the window still open, when there is no rule or a size is not valid.
bool TMailRuleEditDialog::OKBtnClick() {
    if (!FMailRule) return false;
    // Every condition is checked before the rule changes, so a refused OK
    // leaves nothing in the rule that a later store could write.
    std::vector<TMailRuleCondition> conditions;
    for (TMailRuleConditionRow* row : FCondRows) {
        TMailRuleCondition c;
        c.Field = row->Field();
        c.Check = row->CheckValue();
        c.Text = ConditionText(row);
        if (c.Field == rfAttachment && (c.Check == rcLargerThan || c.Check == rcSmallerThan)) {
            bool ok = false;
            // A size limit has to be a whole number from 0 to 2147483647. Text such as " 0500 "
            // passes and is stored as "500"; an empty text, "5 MB" or -1 brings up the message.
            const qlonglong n = row->TextEd->text().trimmed().toLongLong(&ok);
            if (!ok || n < 0 || n > std::numeric_limits<qint32>::max()) {
                ShowMessageBoxOwned(this, GetLangStr(6627), GetLangStr(80), MB_OK | MB_ICONERROR);
                // The loop in ShowParentModal ends as soon as the result is not mrNone, so this
                // value keeps it running.
                FModalResult = mrNone;
                return false;
            }
            c.Text = QString::number(n);
        }
        conditions.push_back(c);
    }
    FMailRule->SetName(NameEd->text());
    FMailRule->SetApplyToOutMessages(ApplyToCB->currentIndex() == 1);
    FMailRule->SetApplyAll(ApplyAllRB0->isChecked());
    FMailRule->SetApplySpamFilter(!NotApplySpamFilterCB->isChecked());
    FMailRule->ConditionsClear();
    for (const TMailRuleCondition& c : conditions) {
        TMailRuleCondition* n = FMailRule->AddNewCondition();
        n->Field = c.Field;
        n->Check = c.Check;
        n->Text = c.Text;
    }
    // The actions are built anew from the rows. A row that is not complete is left out without a
    // message; OnChange enables OK only when at least one row is complete.
    FMailRule->ActionsClear();
    for (TMailRuleActionFrame* row : FActionRows)
        if (row->Check()) row->GetAction(*FMailRule->AddNewAction());
    // The rule row and its conditions and actions are one change.
    TDB& db = FMailRule->List().DB();
    try {
        TWriteTransaction tr(db);
        FMailRule->Store(true);
        FMailRule->StoreCondActions(true);
        tr.Commit();
    } catch (...) {
        // The rule goes back to being marked as modified, since nothing was committed, and the
        // exception is passed on. The result is set only after the commit, so a failed store does
        // not end the dialog as OK.
        FMailRule->SetModified(true);
        throw;
    }
    FModalResult = mrOk;
    if (FFreeWindow) {
        // The run comes before close(), because isVisible() is false for a checkbox once its
        // window is closed. It also needs the stored rule, which RunRuleOnFolder loads by its
        // number.
        if (RunNowCB->isVisible() && RunNowCB->isChecked() && FoldersCB->currentData().toLongLong() > 0)
            RunRuleOnFolder(FoldersCB->currentData().toLongLong(), FMailRule->idRule());
        close();
    } else {
        hide();
    }
    return true;
}

void TMailRuleEditDialog::CancelBtnClick() {
    FModalResult = mrCancel;
    if (FFreeWindow) close();
    else hide();
}

void TMailRuleEditDialog::RunNowCBClick() { FoldersCB->setEnabled(RunNowCB->isChecked()); }

// Applies the stored rule to the messages already in a folder. It works on lists of its own,
// loaded from the database, and does nothing without a database, the accounts, the folder or a
// deleted-items folder in its account.
void TMailRuleEditDialog::RunRuleOnFolder(qint64 idFolder, qint32 idRule) {
    TDatabase* db = MainDatabase();
    if (!db || !FAccounts) return;
    TMessageList messages(*db);
    TMailRuleList rules(*db);
    // The rule list decides what happens to a message and these callbacks carry it out on the
    // account. They reach it through FAccount, which is set only while this method runs; a return
    // added after it is set has to clear it as well.
    rules.OnMoveMessage = [this](TMessage& M, qint64 From, qint64 To) {
        if (FAccount) MoveMessages(*FAccount, From, To, QString::number(M.idItem()));
    };
    rules.OnMarkRead = [this](TMessage& M) {
        if (FAccount) ChangeFlags(*FAccount, M.idFolder(), QString::number(M.idItem()), QStringLiteral("\\Seen"), true, false);
    };
    rules.OnDeleteMessage = [this](TMessage& M) {
        if (FAccount)
            SeenAndMoveMessages(*FAccount, M.idFolder(), FAccount->GetSpecialFolders(mftDeletedItems),
                                QString::number(M.idItem()));
    };
    rules.OnTagMessage = [this](TMessage& M) {
        if (FAccount) ChangeFlags(*FAccount, M.idFolder(), QString::number(M.idItem()), M.GetFlagsStr(), true, true);
    };
    rules.OnCopyMessage = [](TMessage&, qint64, qint64) {};
    TMailFolder* folder = FAccounts->FindFolder(idFolder);
    if (!folder || !folder->Account()) return;
    FAccount = folder->Account();
    const qint64 deleted = FAccount->GetSpecialFolders(mftDeletedItems);
    // Both the delete callback and the loop below move messages to this folder, so nothing is
    // started without it.
    if (deleted <= 0) {
        FAccount = nullptr;
        return;
    }
    messages.LoadFromFolder(idFolder, false, false, false);
    rules.Load(QString::number(idRule));
    if (rules.Count() == 0) {
        FAccount = nullptr;
        return;
    }
    // Lets a rule that is switched off run as well. This changes only the copy in the local list,
    // which is not stored here.
    rules.Get(0)->SetEnabled(true);
    rules.LoadCondActions();
    for (qsizetype i = 0; i < messages.Count(); ++i) {
        TMessage* m = messages.Get(i);
        if (rules.ProcessInOutMessage(*m) && m->Modified()) {
            m->SetidFolder(deleted);
            m->Store(false);
        }
    }
    FAccount = nullptr;
    UpdateActiveFormData();
}

// Shows the window and waits until it is done, then returns mrOk or another result; a window that
// was closed or hidden without one counts as cancelled.
int TMailRuleEditDialog::ShowParentModal() {
    QWidget* owner = FOwnerWindow ? FOwnerWindow.data() : parentWidget();
    const TModalOwnerScope scope(owner);
    // An item window among the owners keeps its own taskbar entry: the
    // editor then runs a loop of its own over the disabled owner.
    FModalResult = mrNone;
    // With an owner, disabling that window is enough. Without one the whole application is
    // blocked, and this has to be set before show(), as Qt applies a new modality only when the
    // window is shown again.
    if (!owner) setWindowModality(Qt::ApplicationModal);
    if (owner) owner->setEnabled(false);
    show();
    raise();
    activateWindow();
    // The window may be deleted while the loop runs. The pointer then becomes null, which ends the
    // loop and keeps the code after it from using members.
    QPointer<TMailRuleEditDialog> self(this);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    // The loop is not tied to any one button: every 20 ms it looks whether the window is gone,
    // hidden or has a result.
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!self || !self->isVisible() || self->FModalResult != mrNone) loop.quit();
    });
    poll.start();
    loop.exec();
    // Comes before the test of self, so the owner can be used again even when the editor was
    // deleted.
    if (owner) {
        owner->setEnabled(true);
        owner->raise();
    }
    if (!self) return mrCancel;
    WriteSettings();
    hide();
    return FModalResult == mrNone ? mrCancel : FModalResult;
}

void TMailRuleEditDialog::closeEvent(QCloseEvent* Event) {
    WriteSettings();
    // Closing by the title bar sets no result and counts as cancel. After OK in a free window the
    // result is already mrOk and stays.
    if (FModalResult == mrNone) FModalResult = mrCancel;
    TAppWindowForm::closeEvent(Event);
}

void TMailRuleEditDialog::keyPressEvent(QKeyEvent* Event) {
    // Handled here and not passed on, so Escape takes the same way as the Cancel button in both
    // kinds of window.
    if (Event->key() == Qt::Key_Escape) {
        CancelBtnClick();
        return;
    }
    TAppWindowForm::keyPressEvent(Event);
}

// Runs the editor modally on a rule the caller owns and returns true when it was stored. The rule
// has to outlive the call, as the editor keeps only a pointer to it.
bool ExecuteMailRuleEditor(TMailRule& Rule, QWidget* Owner, bool DontLoadFromDB, qint64 idFolder) {
    QWidget* window = Owner ? Owner->window() : nullptr;
    auto* editor = new TMailRuleEditDialog(nullptr);
    if (window) {
        // Transient for the owner, so it stays above it; not its child, which
        // the disabled owner would disable as well.
        editor->winId();
        if (editor->windowHandle() && window->windowHandle())
            editor->windowHandle()->setTransientParent(window->windowHandle());
        editor->FOwnerWindow = window;
    }
    // The unique_ptr below owns the editor, so it must not delete itself on closing.
    editor->setAttribute(Qt::WA_DeleteOnClose, false);
    QPointer<TMailRuleEditDialog> guard(editor);
    std::unique_ptr<TMailRuleEditDialog> owned(editor);
    editor->FMailRule = &Rule;
    editor->DontLoadFromDB = DontLoadFromDB;
    editor->PrepareRunFolder(idFolder);
    editor->FormShow();
    // An editor destroyed during its loop gives mrCancel, so the test below stops at the result
    // and does not touch it.
    const int result = editor->ShowParentModal();
    if (result == mrOk && editor->RunNowCB->isVisible() && editor->RunNowCB->isChecked()
        && editor->FoldersCB->currentData().toLongLong() > 0)
        editor->RunRuleOnFolder(editor->FoldersCB->currentData().toLongLong(), Rule.idRule());
    // If something else has already deleted the editor, ownership is given up, so that it is not
    // deleted a second time.
    if (!guard) owned.release();
    return result == mrOk;
}

// Opens the editor as a window of its own and returns at once. The editor takes over the list and
// keeps only a pointer to the rule, which has to live as long as the window.
TMailRuleEditDialog* EditMailRule(TMailRule& Rule, std::unique_ptr<TMailRuleList> List, qint64 idFolder) {
    auto* editor = new TMailRuleEditDialog(nullptr);
    editor->FFreeWindow = true;
    editor->FMailRule = &Rule;
    editor->FList = std::move(List);
    // The conditions and actions must already be in the rule object, because FormShow does not
    // load them in this case.
    editor->DontLoadFromDB = true;
    editor->PrepareRunFolder(idFolder);
    editor->FormShow();
    editor->Show();
    return editor;
}
