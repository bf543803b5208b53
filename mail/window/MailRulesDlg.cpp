// The mail rules dialog.

#include "mail/window/MailRulesDlg.h"
#include "ui/foundation/DialogService.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/items/MemoryStream.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailQueries.h"
#include "mail/model/MailRule.h"
#include "mail/model/Message.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/window/MailRuleEditDlg.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/Fillers.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {

// The parameter names hold at most 20 characters: the enabled and
// last-changed settings use shortened names.
constexpr int RuleRole = Qt::UserRole + 1;

// A stamp of 0 stands for no date and gives empty text, so the date column stays blank for such a
// rule.
QString RuleDateText(TDateTime Stamp) {
    if (Stamp.Value() == 0) return QString();
    return Stamp.ToQDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

// Text that is missing or not a number, zero and negative values fall back to Default, so a
// damaged setting cannot collapse a column. With Default 70, a stored "85" gives 85, while "0" or
// "abc" gives 70.
int ReadWidth(TDB& DB, const QString& Name, int Default) {
    bool ok = false;
    const int n = ReadParam2(DB, Name, 0).toInt(&ok);
    return ok && n > 0 ? n : Default;
}

} // namespace

// Builds the widgets and wires their signals to the handler methods, but reads no data. FDB is
// still null here; ShowMailRulesDialog sets it and then calls FormShow, which loads the settings,
// accounts and rules. From then on each model row carries a raw pointer to a rule owned by
// FMailRules, and the handlers work on the rows until OKBtnClick writes the result to the
// database.
TMailRulesDialog::TMailRulesDialog(QWidget* Owner) : TAppWindowForm(Owner) {
    setObjectName(QStringLiteral("MailRulesDialog"));
    SetTag(this, -6650);
    setMinimumSize(400, 400);
    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTag(Label1, -6623);
    FindCB = new QLineEdit(this);
    FindCB->setObjectName(QStringLiteral("FindCB"));
    FindCB->setClearButtonEnabled(true);
    auto* top = new QHBoxLayout();
    top->addWidget(Label1);
    top->addStretch(1);
    top->addWidget(FindCB);
    grid->addLayout(top, 0, 0, 1, 2);
    MailRulesVT = new QTreeView(this);
    MailRulesVT->setObjectName(QStringLiteral("MailRulesVT"));
    MailRulesVT->setRootIsDecorated(false);
    MailRulesVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    MailRulesVT->setSelectionMode(QAbstractItemView::SingleSelection);
    MailRulesVT->setAllColumnsShowFocus(true);
    MailRulesVT->setUniformRowHeights(true);
    MailRulesVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Column 0 is the rule's number, 1 its name and icon, 2 the enable box and 3 the last changed
    // date. These positions are used as plain numbers throughout the dialog and FSortBy is stored
    // as column + 1, so moving a column also changes what a stored sort setting means.
    FModel = new QStandardItemModel(0, 4, this);
    MailRulesVT->setModel(FModel);
    // The header emits sectionClicked for clickable sections only, and sorting depends on that
    // signal. The tree's own sorting stays off, as ApplySort orders the rows itself.
    MailRulesVT->header()->setSectionsClickable(true);
    MailRulesVT->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->addWidget(MailRulesVT, 1, 0);
    auto* side = new QVBoxLayout();
    AddBtn = NewDialogButton(this, QStringLiteral("AddBtn"), -46);
    EditBtn = NewDialogButton(this, QStringLiteral("EditBtn"), -21);
    CopyBtn = NewDialogButton(this, QStringLiteral("CopyBtn"), -6608);
    DeleteBtn = NewDialogButton(this, QStringLiteral("DeleteBtn"), -13);
    MoveUpBtn = NewDialogButton(this, QStringLiteral("MoveUpBtn"), -43);
    MoveDownBtn = NewDialogButton(this, QStringLiteral("MoveDownBtn"), -44);
    ExportBtn = NewDialogButton(this, QStringLiteral("ExportBtn"), -6157);
    ImportBtn = NewDialogButton(this, QStringLiteral("ImportBtn"), -6158);
    for (QPushButton* b : {AddBtn, EditBtn, CopyBtn, DeleteBtn, MoveUpBtn, MoveDownBtn, ExportBtn, ImportBtn})
        side->addWidget(b);
    side->addStretch(1);
    grid->addLayout(side, 1, 1);
    auto* run = new QHBoxLayout();
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    SetTag(Label2, -6609);
    FoldersCB = new QComboBox(this);
    FoldersCB->setObjectName(QStringLiteral("FoldersCB"));
    FoldersCB->setMaxVisibleItems(20);
    RunBtn = NewDialogButton(this, QStringLiteral("RunBtn"), -6610);
    run->addWidget(Label2);
    run->addSpacing(10);
    run->addWidget(FoldersCB, 1);
    run->addSpacing(10);
    grid->addLayout(run, 2, 0);
    grid->addWidget(RunBtn, 2, 1);
    auto* ok = new QHBoxLayout();
    ok->addStretch(1);
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    ok->addWidget(OKBtn);
    ok->addWidget(CancelBtn);
    grid->addLayout(ok, 3, 0, 1, 2);
    FieldsPM = new QMenu(this);
    LastChangedMI = FieldsPM->addAction(QString());
    LastChangedMI->setCheckable(true);
    SetTag(LastChangedMI, -406);

    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
    connect(CopyBtn, &QPushButton::clicked, this, [this] { CopyBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(MoveUpBtn, &QPushButton::clicked, this, [this] { MoveUpBtnClick(); });
    connect(MoveDownBtn, &QPushButton::clicked, this, [this] { MoveDownBtnClick(); });
    connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
    connect(ImportBtn, &QPushButton::clicked, this, [this] { ImportBtnClick(); });
    connect(RunBtn, &QPushButton::clicked, this, [this] { RunBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(true); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(FindCB, &QLineEdit::textChanged, this, [this] { FindCBChange(); });
    connect(FoldersCB, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { FoldersCBChange(); });
    connect(MailRulesVT, &QTreeView::doubleClicked, this, [this] { EditBtnClick(); });
    connect(MailRulesVT->header(), &QHeaderView::sectionClicked, this,
            [this](int Column) { MailRulesVTHeaderClick(Column); });
    connect(MailRulesVT->header(), &QHeaderView::customContextMenuRequested, this, [this](const QPoint& At) {
        // The check mark is taken from the column's real state at each popup, so it is right
        // whether the settings or an earlier click last changed the column.
        LastChangedMI->setChecked(!MailRulesVT->isColumnHidden(3));
        FieldsPM->popup(MailRulesVT->header()->mapToGlobal(At));
    });
    connect(MailRulesVT->header(), &QHeaderView::sectionResized, this, [this](int Column, int, int Size) {
        // Widths set while FUpdating is on, as FormShow does, do not count as a change by the
        // user. Columns 0 and 2 are remembered here; WriteSettings reads the widths of columns 1
        // and 3 from the view.
        if (FUpdating) return;
        if (Column == 0) FNumWidth = Size;
        if (Column == 2) FEnabledWidth = Size;
        FWidthsChanged = true;
    });
    connect(LastChangedMI, &QAction::triggered, this, [this] { LastChangedMIClick(); });
    connect(FModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* Item) {
        // itemChanged also fires for changes made by code. FUpdating filters those out while rows
        // are built, and the column test leaves just the enable box. The database does not see the
        // new state until OKBtnClick stores the list.
        if (FUpdating || Item->column() != 2) return;
        // The enable box changes the rule in memory at once.
        if (auto* rule = static_cast<TMailRule*>(Item->data(RuleRole).value<void*>()))
            rule->SetEnabled(Item->checkState() == Qt::Checked);
        MailRulesVT->viewport()->update();
    });
}

// Covers a dialog destroyed without a close event; after a normal close this call does nothing.
// The child widgets still exist at this point, because QWidget deletes them after this body has
// run.
TMailRulesDialog::~TMailRulesDialog() { WriteSettings(); }

// Runs once per dialog, from closeEvent or the destructor, whichever comes first. The flag is set
// before the writing starts, so a failed attempt is not repeated. Exceptions end here in a
// warning, since one that left the destructor would terminate the program.
void TMailRulesDialog::WriteSettings() {
    if (FSettingsWritten || !FDB) return;
    FSettingsWritten = true;
    try {
        const bool shown = !MailRulesVT->isColumnHidden(3);
        WriteParam2(*FDB, QStringLiteral("MailRulesShowChanged"), shown ? QStringLiteral("1") : QString(), 0);
        WriteParam2(*FDB, QStringLiteral("MailRulesSort"), QString::number(FSortBy), 0);
        if (FWidthsChanged) {
            WriteParam2(*FDB, QStringLiteral("MailRulesNumWidth"), QString::number(FNumWidth), 0);
            WriteParam2(*FDB, QStringLiteral("MailRulesEnabledWid"), QString::number(FEnabledWidth), 0);
            WriteParam2(*FDB, QStringLiteral("MailRulesNameWidth"), QString::number(MailRulesVT->columnWidth(1)), 0);
            // A hidden column reports width 0, so the width remembered in FModifiedWidth is stored
            // instead.
            WriteParam2(*FDB, QStringLiteral("MailRulesChangedWid"),
                        QString::number(shown ? MailRulesVT->columnWidth(3) : FModifiedWidth), 0);
        }
        Settings::Layout::MailRulesMaximized.Set(isMaximized());
        // The geometry of a maximized window is that of the screen, so the earlier normal bounds
        // are kept in that case. The window is still visible during closeEvent, which lets that
        // call store the bounds.
        if (!isMaximized() && isVisible()) Settings::Layout::SetWindowBounds(QStringLiteral("MailRules"), geometry());
    } catch (const std::exception& E) {
        qWarning("Mail rules settings not stored: %s", E.what());
    }
}

// Needs FDB to be set. The layout comes first, under FUpdating so that the resize handler ignores
// it, followed by the accounts, the rules and the run folder.
void TMailRulesDialog::FormShow() {
    if (!FDB) return;
    FUpdating = true;
    const bool showChanged = ReadParam2(*FDB, QStringLiteral("MailRulesShowChanged"), 0) == QLatin1String("1");
    FModifiedWidth = ReadWidth(*FDB, QStringLiteral("MailRulesChangedWid"), 110);
    MailRulesVT->setColumnHidden(3, !showChanged);
    // The stored name width is used just when the date column is shown. With that column hidden
    // the name column starts at 317, whatever was stored.
    MailRulesVT->setColumnWidth(1, showChanged ? ReadWidth(*FDB, QStringLiteral("MailRulesNameWidth"), 317) : 317);
    MailRulesVT->setColumnWidth(3, FModifiedWidth);
    // A missing or unreadable setting gives 0, which means the rules' own order with no sort
    // arrow.
    FSortBy = ReadParam2(*FDB, QStringLiteral("MailRulesSort"), 0).toInt();
    FNumWidth = ReadWidth(*FDB, QStringLiteral("MailRulesNumWidth"), 40);
    FEnabledWidth = ReadWidth(*FDB, QStringLiteral("MailRulesEnabledWid"), 70);
    MailRulesVT->setColumnWidth(0, FNumWidth);
    MailRulesVT->setColumnWidth(2, FEnabledWidth);
    FWidthsChanged = false;
    LocalizeComponent(this);
    FindCB->setPlaceholderText(GetLangStr(6622));
    // Setting the labels creates the header items. The tooltip lines below use
    // horizontalHeaderItem, which returns null for a header not yet set, so the labels have to
    // come first.
    FModel->setHorizontalHeaderLabels({QStringLiteral("#"), GetLangStr(6618).toUpper(), GetLangStr(6619).toUpper(),
                                       GetLangStr(406).toUpper()});
    // The first column's label is just "#", so its tooltip takes a separate text. The other
    // columns insert their own label.
    FModel->horizontalHeaderItem(0)->setToolTip(GetLangStr(2320).replace(QStringLiteral("%s"), GetLangStr(6623)));
    for (int c = 1; c < 4; ++c)
        FModel->horizontalHeaderItem(c)->setToolTip(GetLangStr(2320).replace(QStringLiteral("%s"), FModel->horizontalHeaderItem(c)->text()));
    const QRect bounds = FitRectToScreen(Settings::Layout::WindowBounds(QStringLiteral("MailRules")));
    // Empty bounds leave the size and position of the window as they are.
    if (!bounds.isEmpty()) setGeometry(bounds);
    if (Settings::Layout::MailRulesMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    FUpdating = false;
    FAccounts = std::make_unique<TMailAccountList>(*FDB);
    FAccounts->LoadAll();
    FAccounts->LoadFolders();
    FMailRules = std::make_unique<TMailRuleList>(*FDB);
    FMailRules->LoadAll();
    FillRulesList();
    ApplySort();
    FillMailFolderCombo(FoldersCB, GetSpecialFolderID(*FDB, GetDefAccountID(*FDB), mftInbox), FDB);
    // When FillRulesList updated the focus state above, the folder box had no entries to select
    // from. Now that it is filled, this second call can pick the run folder that suits the focused
    // rule.
    MailRulesVTFocusChanged();
}

// The pointers belong to FMailRules. They are valid until that list is reloaded or the rule is
// deleted from it, so the rows have to go before either happens.
std::vector<TMailRule*> TMailRulesDialog::Rows() const {
    std::vector<TMailRule*> rows;
    for (int r = 0; r < FModel->rowCount(); ++r)
        rows.push_back(static_cast<TMailRule*>(FModel->item(r, 0)->data(RuleRole).value<void*>()));
    return rows;
}

// Gives -1 when no row is current, which FocusRow accepts in turn as a request to clear the focus.
int TMailRulesDialog::FocusedRow() const {
    const QModelIndex at = MailRulesVT->currentIndex();
    return at.isValid() ? at.row() : -1;
}

TMailRule* TMailRulesDialog::FocusedRule() const {
    const int row = FocusedRow();
    return row < 0 ? nullptr : static_cast<TMailRule*>(FModel->item(row, 0)->data(RuleRole).value<void*>());
}

// A row outside the list, such as -1 or one past the end, clears the current row instead of
// failing. Callers rely on this when the list has become empty or the wanted rule has no row.
void TMailRulesDialog::FocusRow(int Row) {
    if (Row < 0 || Row >= FModel->rowCount()) {
        MailRulesVT->setCurrentIndex(QModelIndex());
        return;
    }
    MailRulesVT->setCurrentIndex(FModel->index(Row, 0));
    MailRulesVT->scrollTo(FModel->index(Row, 0));
}

bool TMailRulesDialog::RowChecked(int Row) const { return FModel->item(Row, 2)->checkState() == Qt::Checked; }

// Called while FUpdating is off, this passes through the itemChanged handler and so changes the
// rule in memory as well as the box.
void TMailRulesDialog::SetRowChecked(int Row, bool Checked) {
    FModel->item(Row, 2)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

// Appends one row at the end, without sorting it in. The previous FUpdating value is put back at
// the end, so a caller that is filling the list under the flag still has it set after each row.
// Checked is passed separately because a rebuilt list takes it from the old boxes.
void TMailRulesDialog::AddRow(TMailRule* Rule, bool Checked) {
    const bool updating = FUpdating;
    FUpdating = true;
    QList<QStandardItem*> items;
    for (int c = 0; c < 4; ++c) {
        auto* item = new QStandardItem();
        // All four items carry the pointer, so the itemChanged handler finds the rule on the box's
        // own item, while the other methods read it from column 0.
        item->setData(QVariant::fromValue(static_cast<void*>(Rule)), RuleRole);
        item->setEditable(false);
        items << item;
    }
    // The number comes from the rule's index, not from its row: the rule with index 0 shows "1"
    // wherever a sort by name puts it.
    items[0]->setText(QString::number(Rule->Index() + 1));
    items[0]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    items[1]->setText(Rule->Name());
    items[1]->setIcon(QIcon::fromTheme(Rule->ApplyToOutMessages() ? QStringLiteral("mail-send")
                                                                  : QStringLiteral("mail-receive")));
    items[2]->setCheckable(true);
    items[2]->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
    items[3]->setText(RuleDateText(Rule->LastChanged()));
    // Unchecked rules are drawn in grey.
    if (!Checked) {
        items[1]->setForeground(QColor(0x80, 0x80, 0x80));
        items[3]->setForeground(QColor(0x80, 0x80, 0x80));
    }
    FModel->appendRow(items);
    FUpdating = updating;
}

void TMailRulesDialog::ClearRulesRows() {
    const bool updating = FUpdating;
    FUpdating = true;
    FModel->removeRows(0, FModel->rowCount());
    FUpdating = updating;
}

// Rebuilds the rows from FMailRules, leaving out rules marked as deleted and those the find text
// excludes, then sorts and restores the focus. The rules already in memory are used; nothing is
// reloaded from the database except missing conditions and actions.
void TMailRulesDialog::FillRulesList() {
    TMailRule* remembered = FocusedRule();
    // The id is read through the old row's pointer, so this has to precede the removal of the
    // rows. After a reload ClearRulesRows must have run already, or the pointer would lead to a
    // freed rule. Without a focused row -1 is remembered.
    const qint32 rememberedID = remembered ? remembered->idRule() : -1;
    FUpdating = true;
    FModel->removeRows(0, FModel->rowCount());
    const QString find = FindCB->text().toUpper();
    int focus = -1;
    for (qsizetype i = 0; i < FMailRules->Count(); ++i) {
        TMailRule* rule = FMailRules->Get(i);
        if (FDeleted.count(rule)) continue;
        // The trimmed text merely decides whether to filter, so a find box with blanks alone shows
        // the full list. The match ignores case and accepts the text anywhere in the name.
        if (!FindCB->text().trimmed().isEmpty() && !rule->Name().toUpper().contains(find)) continue;
        // Conditions and actions are loaded on demand, before IsValid is asked and before the
        // focus handler reads them. A rule with id 0 is left out of this.
        if (rule->idRule() != 0 && rule->ConditionsCount() == 0 && rule->ActionsCount() == 0) rule->LoadCondActions();
        // The box shows enabled and valid together. As OKBtnClick copies the boxes back to the
        // rules, an enabled rule that is not valid is stored as disabled.
        AddRow(rule, rule->Enabled() && rule->IsValid());
        if (rule->idRule() == rememberedID) focus = FModel->rowCount() - 1;
    }
    FUpdating = false;
    // If the remembered rule is deleted or filtered out, the first row takes the focus.
    if (focus < 0 && FModel->rowCount() > 0) focus = 0;
    ApplySort();
    if (focus >= 0) {
        // The focused rule may have moved in the sort.
        TMailRule* target = static_cast<TMailRule*>(FModel->item(focus, 0)->data(RuleRole).value<void*>());
        if (rememberedID >= 0)
            for (int r = 0; r < FModel->rowCount(); ++r)
                if (Rows()[size_t(r)]->idRule() == rememberedID) target = Rows()[size_t(r)];
        // The position is looked up again by pointer because ApplySort has rebuilt the rows and
        // the row number found while filling no longer applies.
        const std::vector<TMailRule*> rows = Rows();
        const auto it = std::find(rows.begin(), rows.end(), target);
        FocusRow(it == rows.end() ? 0 : int(it - rows.begin()));
    }
    ExportBtn->setEnabled(FModel->rowCount() > 0);
    MailRulesVTFocusChanged();
}

// Row1 and Row2 index the two vectors, which are copies taken before the sort, so the model is not
// consulted. FSortBy holds column + 1, negative for descending: 2 sorts by name upwards, -2 by
// name downwards, and 0 gives column -1, which ends in the default case and the rules' own order.
int TMailRulesDialog::CompareRules(int Row1, int Row2, const std::vector<TMailRule*>& Rules,
                                   const std::vector<bool>& Checked) const {
    const int column = std::abs(FSortBy) - 1;
    TMailRule* a = Rules[size_t(Row1)];
    TMailRule* b = Rules[size_t(Row2)];
    int result = 0;
    switch (column) {
    case 1: result = CompareTextNatural(a->Name(), b->Name()); break;
    // The operands are reversed so that checked rules come first in ascending order: a checked
    // Row1 against an unchecked Row2 gives 0 - 1 = -1.
    case 2: result = int(Checked[size_t(Row2)]) - int(Checked[size_t(Row1)]); break;
    case 3:
        result = a->LastChanged().Value() < b->LastChanged().Value() ? -1
               : a->LastChanged().Value() > b->LastChanged().Value() ? 1 : 0;
        break;
    default: result = a->Index() - b->Index(); break;
    }
    if (FSortBy < 0 && column >= 0) result = -result;
    return result;
}

// Replaces the rows with Rules in the given order. Checked must be as long as Rules, as both are
// read with the same index. If Focus is null or not among the rules, no row is current afterwards.
// FUpdating is off on return.
void TMailRulesDialog::RebuildRows(const std::vector<TMailRule*>& Rules, const std::vector<bool>& Checked,
                                   TMailRule* Focus) {
    FUpdating = true;
    FModel->removeRows(0, FModel->rowCount());
    int focus = -1;
    for (size_t i = 0; i < Rules.size(); ++i) {
        AddRow(Rules[i], Checked[i]);
        if (Rules[i] == Focus) focus = int(i);
    }
    FUpdating = false;
    FocusRow(focus);
}

void TMailRulesDialog::UpdateSortIndicator() {
    QHeaderView* header = MailRulesVT->header();
    // With FSortBy 0 there is no sort column: 0 - 1 would give section -1, so the arrow is hidden
    // instead.
    header->setSortIndicatorShown(FSortBy != 0);
    if (FSortBy != 0)
        header->setSortIndicator(std::abs(FSortBy) - 1, FSortBy < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Sorts the rows by rebuilding them. The rules and box states are copied out, an array of row
// numbers is sorted, and both copies are put in that order. For the names b, a, c sorted by name
// the row numbers become 1, 0, 2. Taking the box states from the rows keeps them as shown.
void TMailRulesDialog::ApplySort() {
    UpdateSortIndicator();
    const std::vector<TMailRule*> rules = Rows();
    std::vector<bool> checked;
    for (int r = 0; r < FModel->rowCount(); ++r) checked.push_back(RowChecked(r));
    std::vector<int> order(rules.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort keeps rows that compare equal, such as two rules with the same date, in the
    // order they had before.
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return CompareRules(x, y, rules, checked) < 0; });
    std::vector<TMailRule*> sortedRules;
    std::vector<bool> sortedChecked;
    for (int i : order) {
        sortedRules.push_back(rules[size_t(i)]);
        sortedChecked.push_back(checked[size_t(i)]);
    }
    // FocusedRule is evaluated before RebuildRows removes the old rows, so the focus follows the
    // rule to its new place.
    RebuildRows(sortedRules, sortedChecked, FocusedRule());
}

void TMailRulesDialog::MailRulesVTHeaderClick(int Column) {
    // A second click on the same column reverses the order, for instance 2 to -2. With FSortBy 0
    // the left side is -1, which matches no column, so a first click on "#" sets 1.
    if (std::abs(FSortBy) - 1 == Column) FSortBy = -FSortBy;
    else FSortBy = Column + 1;
    ApplySort();
    MailRulesVTFocusChanged();
}

// Sets the buttons and the run folder from the focused row. Code that moves the focus or changes
// the rows calls it afterwards.
void TMailRulesDialog::MailRulesVTFocusChanged() {
    const int row = FocusedRow();
    const bool focused = row >= 0;
    // Moving is turned off while text is in the find box, because RenumberRules numbers the shown
    // rows from 0. If just the rules with index 1 and 3 were shown, they would become 0 and 1 and
    // clash with hidden rules.
    const bool filtered = !FindCB->text().isEmpty();
    EditBtn->setEnabled(focused);
    DeleteBtn->setEnabled(focused);
    CopyBtn->setEnabled(focused);
    MoveUpBtn->setEnabled(focused && row > 0 && !filtered);
    MoveDownBtn->setEnabled(focused && row + 1 < FModel->rowCount() && !filtered);
    ExportBtn->setEnabled(FModel->rowCount() > 0);
    Label2->setEnabled(focused);
    FoldersCB->setEnabled(focused);
    if (TMailRule* rule = FocusedRule(); rule && FDB) {
        // The run folder follows the rule's accounts; disagreement or none
        // falls back to the default account.
        std::set<qint64> accounts;
        // The set drops repeats, so two conditions naming account 3 still count as one account.
        // The folders of the actions are looked at just when no condition names an account.
        for (qsizetype i = 0; i < rule->ConditionsCount(); ++i)
            if (rule->GetCondition(i)->Field == rfAccount) accounts.insert(rule->GetCondition(i)->Text.toLongLong());
        if (accounts.empty())
            for (qsizetype i = 0; i < rule->ActionsCount(); ++i)
                if (rule->GetAction(i)->idFolder > 0)
                    accounts.insert(GetFolderAccountID(*FDB, rule->GetAction(i)->idFolder));
        const qint64 account = accounts.size() == 1 ? *accounts.begin() : GetDefAccountID(*FDB);
        const qint64 folder =
            GetSpecialFolderID(*FDB, account, rule->ApplyToOutMessages() ? mftSentItems : mftInbox);
        const int at = FoldersCB->findData(folder);
        if (at >= 0) {
            // The blocker keeps the selection from calling FoldersCBChange through the signal; it
            // is called once at the end in any case. If the folder is not in the box, the
            // selection stays as it was.
            const QSignalBlocker blocker(FoldersCB);
            FoldersCB->setCurrentIndex(at);
        }
    }
    FoldersCBChange();
}

void TMailRulesDialog::FoldersCBChange() {
    // An empty folder box has no current data, which converts to 0 and keeps the button off.
    RunBtn->setEnabled(FocusedRow() >= 0 && FoldersCB->currentData().toLongLong() > 0);
}

void TMailRulesDialog::AddBtnClick() {
    TMailRule* rule = FMailRules->AddNew();
    // The new rule gets the last index: with four rules before, Count is now 5, the index 4 and
    // the number shown 5.
    rule->SetIndex(qint32(FMailRules->Count() - 1));
    if (ExecuteMailRuleEditor(*rule, this, false, 0)) {
        AddRow(rule, rule->Enabled() && rule->IsValid());
        // The new row is focused before the sort because ApplySort keeps the focus on the rule
        // that has it at that moment.
        FocusRow(FModel->rowCount() - 1);
        ApplySort();
    } else {
        // Nothing was stored: the rule leaves the list again.
        const qsizetype at = FMailRules->Count() - 1;
        if (at >= 0 && FMailRules->Get(at) == rule) FMailRules->DeleteRule(rule->idRule(), false);
    }
    MailRulesVTFocusChanged();
}

void TMailRulesDialog::EditBtnClick() {
    TMailRule* rule = FocusedRule();
    if (!rule) return;
    const int row = FocusedRow();
    // The texts are changed in place, with no sort afterwards, so the row keeps its position and
    // focus even if the new name would sort elsewhere.
    if (ExecuteMailRuleEditor(*rule, this, false, 0)) {
        const bool updating = FUpdating;
        FUpdating = true;
        FModel->item(row, 1)->setText(rule->Name());
        FModel->item(row, 3)->setText(RuleDateText(rule->LastChanged()));
        FUpdating = updating;
    }
}

void TMailRulesDialog::CopyBtnClick() {
    TMailRule* source = FocusedRule();
    if (!source) return;
    TMailRule* rule = FMailRules->AddNew();
    rule->SetIndex(qint32(FMailRules->Count() - 1));
    rule->Assign(*source);
    const QString word = GetLangStr(114);
    QString name;
    // Tries rising numbers until the name is free. With "Bills" as the source and W as the word,
    // "Bills (W 1)" comes first and "Bills (W 2)" next if that exists. Rules marked as deleted are
    // still in the list, so their names count as taken, and the comparison respects case.
    for (int n = 1;; ++n) {
        name = QStringLiteral("%1 (%2 %3)").arg(source->Name(), word).arg(n);
        bool taken = false;
        for (qsizetype i = 0; i < FMailRules->Count() && !taken; ++i)
            taken = FMailRules->Get(i) != rule && FMailRules->Get(i)->Name() == name;
        if (!taken) break;
    }
    rule->SetName(name);
    if (ExecuteMailRuleEditor(*rule, this, true, 0)) {
        AddRow(rule, rule->Enabled() && rule->IsValid());
        FocusRow(FModel->rowCount() - 1);
        ApplySort();
    } else {
        FMailRules->DeleteRule(rule->idRule(), false);
    }
    MailRulesVTFocusChanged();
}

// Takes the row away and marks the rule; FMailRules and the database keep it until OKBtnClick
// runs. Its pointer therefore stays valid, and cancelling leaves the stored rule in place.
void TMailRulesDialog::DeleteBtnClick() {
    const int row = FocusedRow();
    TMailRule* rule = FocusedRule();
    if (!rule) return;
    FDeleted.insert(rule);
    FUpdating = true;
    FModel->removeRow(row);
    FUpdating = false;
    // The focus goes to the rule that moved up into this row, or to the one before if the last was
    // deleted. Deleting row 2 of three focuses row 1; deleting the sole row gives -1 and clears
    // the focus.
    FocusRow(row < FModel->rowCount() ? row : row - 1);
    MailRulesVTFocusChanged();
}

// Makes the shown order the rules' own order. It needs an unfiltered list; rules marked as deleted
// have no row and keep their old index.
void TMailRulesDialog::RenumberRules() {
    const std::vector<TMailRule*> rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i) rows[i]->SetIndex(qint32(i));
}

// Swaps the rule with the one shown above it, and then fixes the whole shown order as the rules'
// order. In a list sorted by name, one move therefore renumbers the other rules by name too.
void TMailRulesDialog::MoveUpBtnClick() {
    const int row = FocusedRow();
    if (row <= 0 || !FindCB->text().isEmpty()) return;
    std::vector<TMailRule*> rules = Rows();
    std::vector<bool> checked;
    for (int r = 0; r < FModel->rowCount(); ++r) checked.push_back(RowChecked(r));
    TMailRule* focus = rules[size_t(row)];
    std::swap(rules[size_t(row)], rules[size_t(row - 1)]);
    // The elements of a vector of bool are proxies, not real references, so std::swap does not
    // take them as it does the pointers above. The vector's own static swap handles them.
    checked.swap(checked[size_t(row)], checked[size_t(row - 1)]);
    RebuildRows(rules, checked, focus);
    // RenumberRules reads the order from the model, so the rebuild has to come first. The sort
    // with FSortBy 0 then leaves the order alone, but redraws the numbers, which the rebuild had
    // taken from the old indexes, and removes the sort arrow.
    RenumberRules();
    FSortBy = 0;
    ApplySort();
    MailRulesVTFocusChanged();
}

// The counterpart of MoveUpBtnClick, with the same sequence of rebuilding, renumbering and
// sorting. The focus stays with the moved rule, and the last row is refused because it has no
// neighbour below.
void TMailRulesDialog::MoveDownBtnClick() {
    const int row = FocusedRow();
    if (row < 0 || row + 1 >= FModel->rowCount() || !FindCB->text().isEmpty()) return;
    FocusRow(row + 1);
    std::vector<TMailRule*> rules = Rows();
    TMailRule* focus = rules[size_t(row)];
    std::vector<bool> checked;
    for (int r = 0; r < FModel->rowCount(); ++r) checked.push_back(RowChecked(r));
    std::swap(rules[size_t(row)], rules[size_t(row + 1)]);
    checked.swap(checked[size_t(row)], checked[size_t(row + 1)]);
    RebuildRows(rules, checked, focus);
    RenumberRules();
    FSortBy = 0;
    ApplySort();
    MailRulesVTFocusChanged();
}

void TMailRulesDialog::FindCBChange() { FillRulesList(); }

// Runs the focused rule over the messages of the chosen folder. It uses a rule list of its own,
// whose callbacks turn the rule's actions into operations on FAccount, so the rules edited in the
// dialog are not touched. FAccount is set just for the run, and the callbacks that use it do
// nothing while it is null.
void TMailRulesDialog::RunBtnClick() {
    TMailRule* focused = FocusedRule();
    if (!focused || !FDB) return;
    TMessageList messages(*FDB);
    TMailRuleList rules(*FDB);
    auto ids = [](TMessage& M) { return QString::number(M.idItem()); };
    rules.OnMoveMessage = [this, ids](TMessage& M, qint64 From, qint64 To) {
        if (FAccount) MoveMessages(*FAccount, From, To, ids(M));
    };
    rules.OnMarkRead = [this, ids](TMessage& M) {
        if (FAccount) ChangeFlags(*FAccount, M.idFolder(), ids(M), QStringLiteral("\\Seen"), true, false);
    };
    rules.OnMarkUnRead = [this, ids](TMessage& M) {
        if (FAccount) ChangeFlags(*FAccount, M.idFolder(), ids(M), QStringLiteral("\\Seen"), false, false);
    };
    rules.OnFlagMessage = [this, ids](TMessage& M) {
        if (FAccount) ChangeFlags(*FAccount, M.idFolder(), ids(M), QStringLiteral("\\Flagged"), true, false);
    };
    rules.OnTagMessage = [this, ids](TMessage& M) {
        if (FAccount) ChangeFlags(*FAccount, M.idFolder(), ids(M), M.GetFlagsStr(), true, true);
    };
    rules.OnChangedMessage = [this](TMessage& M) {
        if (FAccount) AppendMessage(*FAccount, M.idFolder(), M.idItem(), true);
    };
    rules.OnForwardMessage = [this](TMessage& M, const QString& Recipients) {
        TMailAccountList accounts(*FDB);
        accounts.Load(M.idAccount(), true);
        TMailAccount* account = accounts.FindAccount(M.idAccount());
        if (!account) return;
        const QString params = QStringLiteral("$$$qr$$$=\"Ident=%1\",\"Text=%2\"")
                                   .arg(account->GetidIdentity())
                                   .arg(Recipients);
        OpenMessageEditor(M.idAccount(), -1, M.idItem(), 0, rtForwardSilent, params);
    };
    const qint64 idFolder = FoldersCB->currentData().toLongLong();
    // The folder and its account belong to FAccounts, which lives as long as the dialog, so
    // FAccount can point into it without owning anything.
    TMailFolder* folder = idFolder > 0 ? FAccounts->FindFolder(idFolder) : nullptr;
    if (!folder || !folder->Account()) return;
    FAccount = folder->Account();
    const qint64 deleted = FAccount->GetSpecialFolders(mftDeletedItems);
    // Without a deleted items folder the run does not start, since the loop below may need it as a
    // target.
    if (deleted <= 0) {
        FAccount = nullptr;
        return;
    }
    messages.LoadFromFolder(idFolder, false, false, false);
    // The stored version runs, enabled for this run.
    rules.Load(QString::number(focused->idRule()));
    // A rule not found in the database gives an empty list, and the messages are left alone.
    if (rules.Count() > 0) {
        rules.Get(0)->SetEnabled(true);
        rules.LoadCondActions();
        for (qsizetype i = 0; i < messages.Count(); ++i) {
            TMessage* m = messages.Get(i);
            if (rules.ProcessInOutMessage(*m) && m->Modified()) {
                // The move takes the message's present folder as its source, so it has to come
                // before SetidFolder. After that the new folder is stored with the message.
                SeenAndMoveMessages(*FAccount, m->idFolder(), deleted, ids(*m));
                m->SetidFolder(deleted);
                m->Store(false);
            }
        }
    }
    FAccount = nullptr;
    UpdateActiveFormData();
}

void TMailRulesDialog::ExportBtnClick() {
    QString fileName;
    if (!AskSaveFile(this, fileName, GetLangStr(6159) + QStringLiteral("|*.vmr"), QStringLiteral("vmr")) ||
        fileName.isEmpty())
        return;
    // The ending is compared without regard to case: "rules" becomes "rules.vmr", while
    // "Rules.VMR" stays as it is.
    if (!fileName.endsWith(QLatin1String(".vmr"), Qt::CaseInsensitive)) fileName += QStringLiteral(".vmr");
    // Pending deletions, order and box states are stored first, so the file holds what the dialog
    // shows. Cancelling the dialog later does not undo this.
    OKBtnClick(false);
    FMailRules->LoadCondActions();
    TMemoryStream stream;
    FMailRules->StoreToStream(stream);
    // Written whole or not at all: a failed write keeps the old file.
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file and puts it in place of the target on commit. A short
    // write skips the commit, which leaves an existing file unchanged.
    if (!file.open(QIODevice::WriteOnly) || file.write(stream.Data()) != stream.Size() || !file.commit())
        throw EVexaError(QStringLiteral("The file \"%1\" cannot be written: %2").arg(fileName, file.errorString()));
    ShowMessageBoxOwned(this, GetLangStr(6155).replace(QStringLiteral("%d"), QString::number(FMailRules->Count())), GetLangStr(83), MB_OK);
}

void TMailRulesDialog::ImportBtnClick() {
    QString fileName;
    if (!AskOpenFile(this, fileName, GetLangStr(6159) + QStringLiteral("|*.vmr")) || fileName.isEmpty()) return;
    // The reload below replaces the rules in memory with those of the database, so changes made in
    // the dialog are stored beforehand. This call also clears the find box, so the imported rules
    // are not filtered out later.
    OKBtnClick(false);
    // The set holds plain pointers. One left over from before the reload could match a new rule at
    // the same address, which would then be hidden and deleted.
    FDeleted.clear();
    // The list's rows point at the rules the reload frees.
    ClearRulesRows();
    FMailRules->LoadAll();
    FMailRules->LoadCondActions();
    // Taken after the reload and before the import, so the difference at the end is the number of
    // added rules: 5 before and 8 after reports 3.
    const qsizetype before = FMailRules->Count();
    TMemoryStream stream;
    stream.LoadFromFile(fileName);
    try {
        FMailRules->LoadFromStream(stream, true);
    } catch (...) {
        // What was stored before the damage is shown.
        ClearRulesRows();
        FMailRules->LoadAll();
        FillRulesList();
        throw;
    }
    FillRulesList();
    // The rows must be filled before this call, because it takes indexes and enable states from
    // them. It numbers the imported rules together with the older ones and stores the result.
    OKBtnClick(false);
    ShowMessageBoxOwned(this, GetLangStr(6156).replace(QStringLiteral("%d"), QString::number(FMailRules->Count() - before)), GetLangStr(83), MB_OK);
}

// Writes the dialog's state to the database: deletions first, then the order and enable states of
// the rows. Export and import call it with Close false. The row position becomes the index, so a
// list sorted by name is stored in that order.
void TMailRulesDialog::OKBtnClick(bool Close) {
    if (!FMailRules) return;
    // A filtered list lacks rows for the hidden rules, and numbering it would miss them, so the
    // full list is restored first. The blocker avoids a second fill through textChanged. Box
    // states survive the refill, as the itemChanged handler has already put them into the rules.
    if (!FindCB->text().isEmpty()) {
        const QSignalBlocker blocker(FindCB);
        FindCB->clear();
        FillRulesList();
    }
    // Counting down keeps the remaining positions valid while DeleteRule shortens the list. The
    // deleted rules have no rows any more, so Rows below returns no pointer to them.
    for (qsizetype i = FMailRules->Count() - 1; i >= 0; --i) {
        TMailRule* rule = FMailRules->Get(i);
        if (!FDeleted.count(rule)) continue;
        FDeleted.erase(rule);
        FMailRules->DeleteRule(rule->idRule(), false);
    }
    const std::vector<TMailRule*> rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i]->SetEnabled(RowChecked(int(i)));
        rows[i]->SetIndex(qint32(i));
    }
    FMailRules->Store(false);
    if (Close) close();
}

// Leaves the rules unstored, apart from what an export or import has already written. Column and
// window settings are still saved, since closeEvent does that for either button.
void TMailRulesDialog::CancelBtnClick() { close(); }

void TMailRulesDialog::LastChangedMIClick() {
    if (!MailRulesVT->isColumnHidden(3)) {
        // The width has to be read before hiding, as a hidden column reports 0.
        FModifiedWidth = MailRulesVT->columnWidth(3);
        MailRulesVT->setColumnHidden(3, true);
    } else {
        MailRulesVT->setColumnHidden(3, false);
        MailRulesVT->setColumnWidth(3, FModifiedWidth);
        // The name column gives up the space the date column takes, but keeps at least 100: 317 -
        // 110 leaves 207, while 180 - 110 = 70 is raised to 100.
        MailRulesVT->setColumnWidth(1, std::max(100, MailRulesVT->columnWidth(1) - FModifiedWidth));
    }
    FWidthsChanged = true;
}

void TMailRulesDialog::closeEvent(QCloseEvent* Event) {
    // Settings are written before the base class handles the event, while the window is still
    // visible and its bounds can be stored.
    WriteSettings();
    TAppWindowForm::closeEvent(Event);
}

TMailRulesDialog* ShowMailRulesDialog(TDatabase& DB) {
    auto* dialog = new TMailRulesDialog(nullptr);
    // FDB has to be set before FormShow, which returns at once without it. The dialog keeps this
    // pointer and uses it until its destructor, so DB must outlive the window.
    dialog->FDB = &DB;
    dialog->FormShow();
    dialog->Show();
    return dialog;
}
