/*
 * Lets the user choose who shares an item and turns the choice into a bit mask, where -1 stands
 * for everybody. SelectUsers fills the dialog from the main database, runs it and, if it was
 * confirmed with a change, asks ResultMask for the new value. Fill loads FUsers and puts pointers
 * to its records into the list entries; the buttons copy or remove entries on the right-hand side
 * only. FChanged ties these together: Fill clears it and the click handlers set it.
 */
#include "ui/foundation/pickers/SelUsersDlg.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/User.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace {

int SelUsersS(int N) { return ScaleByDPI(N); }

constexpr int SelUsersInfoRole = Qt::UserRole + 1;

// The pointer travels as void*, which QVariant holds without a registered type. It is valid only
// as long as FUsers keeps the record.
TUserInfo* SelUsersInfoOf(const QListWidgetItem* Item) {
    return static_cast<TUserInfo*>(Item->data(SelUsersInfoRole).value<void*>());
}

QListWidget* SelUsersList(QWidget* Parent, const char* Name) {
    auto* list = new QListWidget(Parent);
    list->setObjectName(QLatin1String(Name));
    // Sorting by name means that a row number says nothing about the position in FUsers, so each
    // entry carries its record's pointer.
    list->setSortingEnabled(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // One text line and a pixel per entry, as the design has it.
    list->setUniformItemSizes(true);
    return list;
}

QPushButton* SelUsersButton(QWidget* Parent, const char* Name, const QString& Caption) {
    auto* button = new QPushButton(Caption, Parent);
    button->setObjectName(QLatin1String(Name));
    return button;
}

// The login name of the connection as the server sees it (what the rights
// of table Users are read by).
QString SelUsersLogin(TDB& DB) {
    // RDB$DATABASE has exactly one row in Firebird, so the query returns a single value.
    return DB.ReadFieldAsString(QStringLiteral("select trim(current_user) from RDB$DATABASE")).trimmed();
}

} // namespace

TSelUsersDialog::TSelUsersDialog(QWidget* Owner) : TParentModalForm(Owner), FUsers(std::make_unique<TUserInfoList>()) {
    setObjectName(QStringLiteral("SelUsersDialog"));
    setWindowTitle(GetLangStr(3460));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTag(Label1, -3465);
    AllUsersLB = SelUsersList(this, "AllUsersLB");
    SelUsersLB = SelUsersList(this, "SelUsersLB");
    Label1->setBuddy(AllUsersLB);
    AllRB = new QRadioButton(this);
    AllRB->setObjectName(QStringLiteral("AllRB"));
    SetTag(AllRB, -3463);
    SelectedRB = new QRadioButton(this);
    SelectedRB->setObjectName(QStringLiteral("SelectedRB"));
    SetTag(SelectedRB, -3462);
    SelectBtn = SelUsersButton(this, "SelectBtn", QStringLiteral("->"));
    UnselBtn = SelUsersButton(this, "UnselBtn", QStringLiteral("<-"));
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);

    const int m = SelUsersS(8);
    Label1->setGeometry(m, m, SelUsersS(177), SelUsersS(16));
    AllUsersLB->setGeometry(m, SelUsersS(28), SelUsersS(177), SelUsersS(265));
    SelectBtn->setGeometry(SelUsersS(192), SelUsersS(120), SelUsersS(49), SelUsersS(25));
    UnselBtn->setGeometry(SelUsersS(192), SelUsersS(152), SelUsersS(49), SelUsersS(25));
    AllRB->setGeometry(SelUsersS(248), m, SelUsersS(177), SelUsersS(17));
    SelectedRB->setGeometry(SelUsersS(248), SelUsersS(28), SelUsersS(177), SelUsersS(17));
    SelUsersLB->setGeometry(SelUsersS(248), SelUsersS(56), SelUsersS(177), SelUsersS(237));
    OKBtn->setGeometry(SelUsersS(269), SelUsersS(304), SelUsersS(75), SelUsersS(25));
    CancelBtn->setGeometry(SelUsersS(350), SelUsersS(304), SelUsersS(75), SelUsersS(25));
    setFixedSize(SelUsersS(433), SelUsersS(337));

    // The item height: one line of the list's font and a pixel.
    const int itemHeight = QFontMetrics(AllUsersLB->font()).height() + 1;
    // AddEntry reads the height back from this property of the list it adds to, so it has to be
    // set before the lists are filled.
    AllUsersLB->setProperty("ItemHeight", itemHeight);
    SelUsersLB->setProperty("ItemHeight", itemHeight);

    connect(SelectBtn, &QPushButton::clicked, this, [this] { SelectBtnClick(); });
    connect(UnselBtn, &QPushButton::clicked, this, [this] { UnselBtnClick(); });
    // Qt emits clicked for user clicks but not for setChecked, so the setChecked calls in Fill do
    // not mark the dialog as changed.
    connect(AllRB, &QRadioButton::clicked, this, [this] { SelectedRBClick(); });
    connect(SelectedRB, &QRadioButton::clicked, this, [this] { SelectedRBClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    LocalizeComponent(this);
}

// Members are destroyed before the base class deletes the child widgets, so without this the lists
// would briefly outlive the records.
TSelUsersDialog::~TSelUsersDialog() {
    // The entries point into FUsers: they go first.
    AllUsersLB->clear();
    SelUsersLB->clear();
}

void TSelUsersDialog::AddEntry(QListWidget* List, TUserInfo* User) {
    auto* entry = new QListWidgetItem(User->FullName);
    entry->setData(SelUsersInfoRole, QVariant::fromValue(static_cast<void*>(User)));
    entry->setSizeHint(QSize(-1, List->property("ItemHeight").toInt()));
    List->addItem(entry);
}

void TSelUsersDialog::Fill(TDB& DB, qint64 Mask) {
    AllUsersLB->clear();
    SelUsersLB->clear();
    // The radio buttons are set before the loop below, which consults SelectedRB to decide whether
    // the right-hand list is filled.
    SelectedRB->setChecked(Mask != -1);
    AllRB->setChecked(Mask == -1);
    SelUsersLB->setEnabled(SelectedRB->isChecked());
    FUsers->Load(DB);
    const QString login = SelUsersLogin(DB);
    for (qsizetype i = 0; i < FUsers->Count(); ++i) {
        TUserInfo* user = FUsers->Get(i);
        // The connected user is not offered for choice; their own bits come back through OwnMask
        // in ResultMask.
        if (user->Name.compare(login, Qt::CaseSensitive) == 0) continue;
        AddEntry(AllUsersLB, user);
        // A shared bit is enough: with Mask 6, users with masks 2 and 4 appear on the right and
        // one with mask 1 does not. For everybody the right-hand list stays empty.
        if (SelectedRB->isChecked() && (quint64(Mask) & user->Mask) != 0) AddEntry(SelUsersLB, user);
    }
    FChanged = false;
}

// Bits are combined with OR: OwnMask 1 and chosen users with 2 and 8 give 11. With nobody chosen
// the result is OwnMask alone. AllRB takes precedence over entries still standing in the disabled
// list.
qint64 TSelUsersDialog::ResultMask(quint64 OwnMask) const {
    if (AllRB->isChecked()) return -1;
    quint64 mask = OwnMask;
    for (int i = 0; i < SelUsersLB->count(); ++i) mask |= SelUsersInfoOf(SelUsersLB->item(i))->Mask;
    return qint64(mask);
}

void TSelUsersDialog::SelectBtnClick() {
    // Choosing a user implies sharing with selected users. Since setChecked emits no clicked
    // signal, the handler is called by hand to enable the right-hand list.
    SelectedRB->setChecked(true);
    SelectedRBClick();
    for (int i = 0; i < AllUsersLB->count(); ++i) {
        QListWidgetItem* entry = AllUsersLB->item(i);
        if (!entry->isSelected()) continue;
        TUserInfo* user = SelUsersInfoOf(entry);
        bool present = false;
        // Compares records, not names, so two users with the same full name can both be added
        // while one user is never listed twice.
        for (int k = 0; k < SelUsersLB->count() && !present; ++k) present = SelUsersInfoOf(SelUsersLB->item(k)) == user;
        if (!present) AddEntry(SelUsersLB, user);
    }
    FChanged = true;
}

void TSelUsersDialog::UnselBtnClick() {
    if (!SelUsersLB->isEnabled()) return;
    // Runs backwards because taking a row moves the later ones up; going forwards would skip the
    // entry after a removed one. The taken item belongs to the caller, hence the delete.
    for (int i = SelUsersLB->count() - 1; i >= 0; --i)
        if (SelUsersLB->item(i)->isSelected()) delete SelUsersLB->takeItem(i);
    FChanged = true;
}

// Also called directly by SelectBtnClick. A click counts as a change even if it leaves the choice
// as it was.
void TSelUsersDialog::SelectedRBClick() {
    SelUsersLB->setEnabled(SelectedRB->isChecked());
    AllRB->setChecked(!SelectedRB->isChecked());
    FChanged = true;
}

bool SelectUsers(QWidget* Owner, qint64& Mask) {
    TDatabase* db = MainDatabase();
    if (!db) return false;
    TSelUsersDialog dialog(Owner);
    dialog.Fill(*db, Mask);
    // Cancelling and confirming without a change look the same to the caller: false, with Mask and
    // the last shared mask untouched.
    if (dialog.ShowParentModal() != mrOk || !dialog.FChanged) return false;
    Mask = dialog.ResultMask(db->UserMask());
    UIValues::Sharing::LastSharedMask = Mask;
    return true;
}
