/*
 * Asks which contacts and groups a command should cover and returns the answer as a byte of flags.
 * SelectContactRange drives it: it builds the dialog, has the counts written into the captions,
 * hands over the field lists, picks check box or radio button mode and reads the flags once the
 * modal loop ends. The captions double as state, as ContSelZero reads a zero count back from the
 * text. CBClick derives the enabled states afresh from the buttons, so it has to run after a
 * change of mode, counts or choice.
 */
#include "ui/foundation/pickers/ContSelDlg.h"
#include "ui/foundation/pickers/SelFieldsDlg.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/ItemIDList.h"
#include "core/items/ItemOperations.h"
#include "core/items/VexaItem.h"
#include "core/utils/LangText.h"
#include "ui/foundation/ControlHelpers.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"

#include <QSet>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The static is built on the first call, so a hook can be installed during start-up without
// depending on the order in which globals are constructed. Setter and reader share the slot
// through the returned reference.
std::function<QString()>& ContSelSelectionHook() {
    static std::function<QString()> hook;
    return hook;
}

template <class T> T* ContSelControl(QWidget* Parent, const char* Name, int Tag) {
    auto* control = new T(Parent);
    control->setObjectName(QLatin1String(Name));
    SetTag(control, Tag);
    return control;
}

// Matches the text that ContSelAppendCount writes: "  (0)" contains " (0)", while "  (10)" does
// not, because the bracket must come right before the zero. A caption without a count yet is not
// zero.
bool ContSelZero(const QWidget* Choice) { return Choice->property("text").toString().contains(u" (0)"); }

// Adds to the caption as it stands, so a second run on the same dialog would leave two counts in
// it.
void ContSelAppendCount(QWidget* Choice, int Count) {
    Choice->setProperty("text", Choice->property("text").toString() + QStringLiteral("  (%1)").arg(Count));
}

} // namespace

// The order matters: CBClick touches both panels, the field buttons and OK, so it may first run
// when all of them exist. The start state is therefore set before the toggled signals are
// connected, and SetExclusive at the end makes the first run.
TContSelectDialog::TContSelectDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("ContSelectDialog"));
    SetTag(this, -1756);
    auto* layout = new QVBoxLayout(this);

    // Each kind's check box and radio button share one place; one is shown.
    auto* contRow = new QHBoxLayout;
    ContactsCB = ContSelControl<QCheckBox>(this, "ContactsCB", -124);
    ContactsRB = ContSelControl<QRadioButton>(this, "ContactsRB", -124);
    contRow->addWidget(ContactsCB);
    contRow->addWidget(ContactsRB);
    contRow->addStretch();
    ContFieldsBtn = NewDialogButton(this, QStringLiteral("ContFieldsBtn"), -1762);
    contRow->addWidget(ContFieldsBtn);
    layout->addLayout(contRow);
    ContPan = new QWidget(this);
    ContPan->setObjectName(QStringLiteral("ContPan"));
    auto* contLayout = new QVBoxLayout(ContPan);
    contLayout->setContentsMargins(20, 0, 0, 0);
    // Qt makes radio buttons with the same parent exclude one another. With ContPan as parent
    // these three form a group of their own, so checking one leaves the kind buttons and the group
    // panel alone.
    ContAllRB = ContSelControl<QRadioButton>(ContPan, "ContAllRB", -1791);
    ContGroupRB = ContSelControl<QRadioButton>(ContPan, "ContGroupRB", -1772);
    ContSelRB = ContSelControl<QRadioButton>(ContPan, "ContSelRB", -1752);
    for (QRadioButton* b : {ContAllRB, ContGroupRB, ContSelRB}) contLayout->addWidget(b);
    layout->addWidget(ContPan);

    auto* groupRow = new QHBoxLayout;
    GroupsCB = ContSelControl<QCheckBox>(this, "GroupsCB", -233);
    GroupsRB = ContSelControl<QRadioButton>(this, "GroupsRB", -233);
    groupRow->addWidget(GroupsCB);
    groupRow->addWidget(GroupsRB);
    groupRow->addStretch();
    GrFieldsBtn = NewDialogButton(this, QStringLiteral("GrFieldsBtn"), -1762);
    groupRow->addWidget(GrFieldsBtn);
    layout->addLayout(groupRow);
    GroupsPan = new QWidget(this);
    GroupsPan->setObjectName(QStringLiteral("GroupsPan"));
    auto* groupLayout = new QVBoxLayout(GroupsPan);
    groupLayout->setContentsMargins(20, 0, 0, 0);
    GroupAllRB = ContSelControl<QRadioButton>(GroupsPan, "GroupAllRB", -1791);
    GroupSelRB = ContSelControl<QRadioButton>(GroupsPan, "GroupSelRB", -1752);
    for (QRadioButton* b : {GroupAllRB, GroupSelRB}) groupLayout->addWidget(b);
    layout->addWidget(GroupsPan);

    AddOKCancelRow(this, layout, OKBtn, CancelBtn);

    // The two kind radio buttons are one group, apart from the panels' ones.
    ContactsCB->setChecked(true);
    GroupsCB->setChecked(true);
    ContactsRB->setChecked(true);
    ContAllRB->setChecked(true);
    GroupAllRB->setChecked(true);

    // Changing from one radio button to another toggles both, so CBClick runs twice. That is
    // harmless, since it keeps nothing between runs and the last one sees the final state.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             ContactsCB, ContactsRB, GroupsCB, GroupsRB, ContAllRB, ContGroupRB, ContSelRB, GroupAllRB, GroupSelRB})
        connect(b, &QAbstractButton::toggled, this, [this] { CBClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(ContFieldsBtn, &QPushButton::clicked, this, [this] {
        // The list is null until SelectContactRange sets it, and the button does nothing without
        // one. The caller keeps ownership.
        if (FContFields) SelectFields(this, *FContFields, FShowInclNames);
    });
    connect(GrFieldsBtn, &QPushButton::clicked, this, [this] {
        if (FGrFields) SelectFields(this, *FGrFields, FShowInclNames);
    });
    LocalizeComponent(this);
    SetExclusive(false);
}

// Hiding a button does not uncheck it, so both sets keep their own state and FExclusive decides
// which is read. With the constructor's defaults the check boxes take contacts and groups, the
// radio buttons contacts alone.
void TContSelectDialog::SetExclusive(bool Exclusive) {
    FExclusive = Exclusive;
    ContactsCB->setVisible(!Exclusive);
    GroupsCB->setVisible(!Exclusive);
    ContactsRB->setVisible(Exclusive);
    GroupsRB->setVisible(Exclusive);
    CBClick();
}

bool TContSelectDialog::ContactsTaken() const {
    return FExclusive ? ContactsRB->isChecked() : ContactsCB->isChecked();
}

bool TContSelectDialog::GroupsTaken() const { return FExclusive ? GroupsRB->isChecked() : GroupsCB->isChecked(); }

// Run once per dialog, after the constructor. Without a DB the counts that need one are 0, while
// those of the selected items come from the selection text itself.
void TContSelectDialog::ShowCounts(TDB* DB, const QString& Selection) {
    // Only the numbers of the selection count, each once (a row can come
    // from its current and its selected cells); 0 is no item.
    QStringList ids;
    QSet<qint64> seen;
    for (qint64 id : ParseItemIDs(Selection))
        if (id != 0 && !seen.contains(id)) {
            seen.insert(id);
            ids << QString::number(id);
        }
    // A selection of "7,0,7,9" becomes "7,9" here. An empty selection stays empty and gives the
    // selected choices a count of 0.
    const QString selection = ids.join(u',');
    const QString groups = FilterIDsByType(selection, itContGroup);
    ContSelAppendCount(ContAllRB, DB ? GetItemCountOfType(*DB, itContact) : 0);
    ContSelAppendCount(ContGroupRB, DB && !groups.isEmpty() ? CountGroupContacts(*DB, groups) : 0);
    ContSelAppendCount(ContSelRB, CountItemsOfType(selection, itContact));
    ContSelAppendCount(GroupAllRB, DB ? GetItemCountOfType(*DB, itContGroup) : 0);
    ContSelAppendCount(GroupSelRB, CountItemsOfType(selection, itContGroup));
    // The new captions decide which choices are empty, so the enabled states are worked out again.
    CBClick();
}

void TContSelectDialog::CBClick() {
    const bool contacts = ContactsTaken();
    EnableControls(ContPan, contacts, 1);
    ContFieldsBtn->setEnabled(contacts);
    // Set after EnableControls, so that the zero count has the last word on this button even when
    // the panel is enabled.
    ContGroupRB->setEnabled(ContPan->isEnabled() && !ContSelZero(ContGroupRB));
    const bool groups = GroupsTaken();
    EnableControls(GroupsPan, groups, 1);
    GrFieldsBtn->setEnabled(groups);
    auto chosen = [](std::initializer_list<QRadioButton*> Buttons) -> QRadioButton* {
        for (QRadioButton* b : Buttons)
            if (b->isChecked()) return b;
        return nullptr;
    };
    QRadioButton* cont = chosen({ContAllRB, ContGroupRB, ContSelRB});
    QRadioButton* group = chosen({GroupAllRB, GroupSelRB});
    // One kind with something in it is enough. With all contacts at "(0)" and all groups at "(3)"
    // OK is enabled, and Choice still reports both flags, 1 + 8 = 9.
    OKBtn->setEnabled((ContPan->isEnabled() && cont && !ContSelZero(cont)) ||
                      (GroupsPan->isEnabled() && group && !ContSelZero(group)));
}

// The contact flag and the group flag use different bits and are combined: selected contacts and
// selected groups give 4 + 16 = 20. When neither of the other buttons of a panel is checked, the
// selected items are taken. The counts play no part here.
quint8 TContSelectDialog::Choice() const {
    quint8 choice = 0;
    if (ContactsTaken())
        choice = ContAllRB->isChecked() ? crAllContacts : ContGroupRB->isChecked() ? crGroupContacts : crSelectedContacts;
    if (GroupsTaken()) choice |= GroupAllRB->isChecked() ? crAllGroups : crSelectedGroups;
    return choice;
}

// Runs one query per piece of at most ItemIDChunkSize ids and adds up the results. The ids should
// be distinct, as ShowCounts makes them: one repeated in a later piece would have its contacts
// counted again. An empty list runs no query and gives 0.
int CountGroupContacts(TDB& DB, const QString& GroupIDs) {
    const QList<qint64> ids = ParseItemIDs(GroupIDs);
    int count = 0;
    for (qsizetype from = 0; from < ids.size(); from += ItemIDChunkSize) {
        const qsizetype n = qMin(ItemIDChunkSize, ids.size() - from);
        QStringList marks;
        // Three ids give the text ":P0,:P1,:P2". The numbering restarts with each piece, so only
        // the last, shorter piece needs another statement text.
        for (qsizetype i = 0; i < n; ++i) marks << QStringLiteral(":P%1").arg(i);
        TSQL& query = *DB.PrepareReadSQL(
            QStringLiteral("select count(C.idContact) from ContactEditView C left join Assignees A on "
                           "A.idContact=C.idContact where Status=0 and CollAdr=0 and idTask in(%1)")
                .arg(marks.join(u',')));
        // Parameter i of this piece stands for id from + i of the whole list; the order of the
        // marks and of the values must stay the same.
        for (qsizetype i = 0; i < n; ++i) query.Params()[int(i)].SetAsInt64(ids[from + i]);
        query.ExecQuery();
        if (!query.Eof()) count += query.Fields(0).AsInteger();
        query.Close();
    }
    return count;
}

void SetContactsSelectionHook(std::function<QString()> Hook) { ContSelSelectionHook() = std::move(Hook); }

// The field lists are used while the dialog runs and must outlive the call. Choice is also
// overwritten on Cancel, so a caller has to look at the result before using it.
bool SelectContactRange(quint8& Choice, TFieldList* ContFields, TFieldList* GrFields, bool Exclusive,
                        bool ShowInclNames) {
    TContSelectDialog dialog;
    // Without an installed hook the selection is empty, and the choices that depend on it show 0.
    const QString selection = ContSelSelectionHook() ? ContSelSelectionHook()() : QString();
    dialog.ShowCounts(MainDatabase(), selection);
    dialog.FContFields = ContFields;
    dialog.FGrFields = GrFields;
    dialog.FShowInclNames = ShowInclNames;
    dialog.SetExclusive(Exclusive);
    const bool ok = dialog.ShowParentModal() == mrOk;
    Choice = dialog.Choice();
    return ok;
}
