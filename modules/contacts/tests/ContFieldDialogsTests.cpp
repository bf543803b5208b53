// The field definition dialog, the address-part and yes/no dialogs and the
// field chooser on the embedded database, driven as the user would.
#include "modules/contacts/AddrFieldDialog.h"
#include "modules/contacts/ContFieldDialog.h"
#include "modules/contacts/ContFieldsDialog.h"
#include "modules/contacts/YesNoValuesDialog.h"

#include "modules/contacts/tests/ContEditFixture.h"
#include "core/items/Category.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/settings/ErrorReport.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/Edits.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

using vexauitest::Once;

// Holds one definition list and at most one dialog of each kind as members, so the references the
// helpers hand out live until the next Open or the teardown. Tests either drive a prepared dialog
// directly through Open, or run the modal entry point and act inside a Once handler.
class ContFieldDialogTest : public ContEditTest {
protected:
    void SetUp() override {
        ContEditTest::SetUp();
        // The expectations below compare against these texts. Those joined with a bar are split by
        // position: text 658 names the kinds in the order of their codes, so a combo field, code
        // 4, is shown as "List", the fifth entry.
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {82, QStringLiteral("Question")},
                      {256, QStringLiteral("Street")},
                      {257, QStringLiteral("City")},
                      {258, QStringLiteral("Postcode")},
                      {259, QStringLiteral("State")},
                      {260, QStringLiteral("Country")},
                      {614, QStringLiteral("Delete for everyone?")},
                      {615, QStringLiteral("In use. Delete?")},
                      {267, QStringLiteral("Suffix")},
                      {288, QStringLiteral("Pager")},
                      {616, QStringLiteral("Home")},
                      {621, QStringLiteral("Internet")},
                      {623, QStringLiteral("Other")},
                      {650, QStringLiteral("New field")},
                      {651, QStringLiteral("Edit field")},
                      {658, QStringLiteral("Text|Phone|Address|Date|List|Yes/No|Check box|Check list")},
                      {661, QStringLiteral("Yes/No|On/Off|True/False")},
                      {877, QStringLiteral("(None)")},
                      {1404, QStringLiteral("Main")}});
        // False asks for the contacts' own definitions; the chooser test passes true to get the
        // list for groups.
        Fields = std::make_unique<TContactFieldList>(*Main, false);
    }
    void TearDown() override {
        // The dialogs hold a raw pointer to the list in FFields, so they have to go before it
        // does.
        Dlg.reset();
        Chooser.reset();
        Fields.reset();
        // The collapsed sections are kept in a setting outside the fixture, so a section one test
        // collapsed would still be collapsed in the next.
        Settings::Contacts::FieldsEditCollapsedSections.Reset();
        ContEditTest::TearDown();
    }
    // Prepare reads the fields set before it, so they have to be filled in first. The new dialog
    // replaces the previous one, which makes a reference from an earlier call invalid; values
    // needed from it must be copied beforehand.
    TContFieldDialog& Open(int Index, int Preset, TBaseFieldList* List = nullptr) {
        Dlg = std::make_unique<TContFieldDialog>();
        Dlg->FFields = List ? List : Fields.get();
        Dlg->FIndex = Index < 0 ? -1 : Index;
        // Taken from the argument and not from FIndex, which is already -1 for any negative index.
        // Open(-1, ...) therefore sets the flag, while Open(-3, ...) would give the same FIndex
        // with the flag clear.
        Dlg->FDontCheckName = Index == -1;
        Dlg->FDefaultType = Preset;
        Dlg->Prepare();
        return *Dlg;
    }
    // A position shifts when definitions are moved, switched on or removed, so tests look it up
    // again by id and do not keep it.
    int At(qint32 ID) const { return int(Fields->IndexOfField(ID, false)); }
    // A custom definition of the kind, enabled; answers its id.
    qint32 Custom(const QString& Name, TFieldType Kind, const QStringList& Values = {}) {
        // AddField answers a position. The id is returned in its place because it still finds the
        // definition after the order has changed.
        const qsizetype at = Fields->AddField(Name, Kind);
        Fields->Get(at)->SetValues(Values);
        return Fields->Get(at)->idField();
    }
    // Reads the kind code from the item data, as the row number says little once kinds are left
    // out: a to-do list offers 0, 3, 4, 5, 6, 7, so its row 1 carries code 3.
    static QList<int> Codes(const TContFieldDialog& d) {
        QList<int> codes;
        for (int i = 0; i < d.TypeCB->count(); ++i) codes << d.TypeCB->itemData(i).toInt();
        return codes;
    }
    // Goes through the item data for the same reason. A code that is not offered makes findData
    // answer -1, which leaves the box with no selection.
    static void SelectCode(TContFieldDialog& d, int Code) { d.TypeCB->setCurrentIndex(d.TypeCB->findData(Code)); }
    // The list's definitions as "id:name:kind:enabled" in list order.
    QStringList Picture() const {
        // The values follow as a fifth part, joined with a bar. The bottom flag, the task category
        // and Index() are not in the picture, so two equal pictures say nothing about those; a
        // test that cares has to compare them itself.
        QStringList lines;
        for (qsizetype i = 0; i < Fields->Count(); ++i) {
            const TContactField* f = Fields->Get(i);
            lines << QStringLiteral("%1:%2:%3:%4:%5")
                         .arg(f->idField())
                         .arg(f->StoredName())
                         .arg(int(f->StoredType()))
                         .arg(int(f->Enabled()))
                         .arg(f->Values().join(u'|'));
        }
        return lines;
    }
    // A new address named "Holiday" gets the part "Gate code", which makes
    // its block; answers the block's head.
    static qint32 AddGateCodeToNewBlock(TContFieldDialog& d) {
        // The name goes in before the part is added, because adding the part is what creates the
        // block, and the block takes its name from this box.
        d.NameCB->setEditText(QStringLiteral("Holiday"));
        SelectCode(d, TContFieldDialog::kcAddress);
        // Registered before the click, since the click opens a modal dialog and returns after it
        // has closed. The flag behind the pointer then tells whether the handler ran at all.
        auto part = Once<TAddrFieldDialog>([](TAddrFieldDialog* a) {
            a->NameEd->setText(QStringLiteral("Gate code"));
            a->OKBtn->click();
        });
        d.AddAddrBtn->click();
        EXPECT_TRUE(*part);
        // Adding the part has already put the block into the list, so FIndex points at the head
        // although OK was not pressed. 0 stands for no block.
        return d.FIndex < 0 ? 0 : d.FFields->Get(d.FIndex)->idField();
    }
    // Reads the fixture's own dialog, so it works after Open. Tests that run the dialog through
    // ExecuteContFieldDialog have to collect the entries from the pointer their handler receives.
    QStringList AddrEntries() const {
        QStringList entries;
        for (int i = 0; i < Dlg->AddrFieldsLB->count(); ++i) entries << Dlg->AddrFieldsLB->item(i)->text();
        return entries;
    }

    // Declared before the dialogs because members are destroyed in reverse order, which keeps the
    // list alive until both dialogs are gone.
    std::unique_ptr<TContactFieldList> Fields;
    std::unique_ptr<TContFieldDialog> Dlg;
    std::unique_ptr<TContFieldsDialog> Chooser;
};

// ---- the definition dialog -------------------------------------------------------------------

TEST_F(ContFieldDialogTest, listKindsNeedAValueAndYesNoFormatsTakeTheirPairsAsTyped) {
    for (const int code : {TContFieldDialog::kcCombo, TContFieldDialog::kcCheckList}) {
        SCOPED_TRACE(code);
        TContFieldDialog& d = Open(-1, -1);
        d.NameCB->setEditText(QStringLiteral("Colour"));
        SelectCode(d, code);
        EXPECT_EQ(d.TypePages->currentWidget(), d.ValuesPage);
        // A name and a kind are not enough while the value list is empty.
        EXPECT_FALSE(d.OKBtn->isEnabled());
        d.ValuesLB->addItem(QStringLiteral(" Red "));
        // The value was put straight into the list widget, past the dialog's own buttons, so the
        // button states have to be refreshed by hand.
        d.UpdateButtons();
        ASSERT_TRUE(d.OKBtn->isEnabled());
        d.OKBtnClick();
        // After OK, FIndex is the position of the definition just made, where it was -1 before.
        const TContactField* f = Fields->Get(d.FIndex);
        EXPECT_EQ(f->GetFieldType(), code == TContFieldDialog::kcCombo ? ftComboBox : ftCheckList);
        // The blanks around the value are expected to survive; a trim on the way to the list would
        // fail here.
        EXPECT_EQ(f->Values(), QStringList{QStringLiteral(" Red ")});
    }

    // A pair that is not among the predefined ones is added and selected.
    const qint32 agree = Custom(QStringLiteral("Agree"), ftYesNo, {QStringLiteral("Ja"), QStringLiteral("Nein")});
    TContFieldDialog& d = Open(At(agree), -1);
    // Text 661 supplies three predefined pairs at rows 0 to 2, so the field's own pair makes four
    // and sits at row 3.
    ASSERT_EQ(d.FormatCB->count(), 4);
    EXPECT_EQ(d.FormatCB->currentIndex(), 3);
    EXPECT_EQ(d.FormatCB->currentText(), QStringLiteral("Ja/Nein"));
    // The "..." button replaces that pair; a second slash stays in the
    // second caption.
    QString shown1, shown2;
    bool okWithOneEmpty = true;
    // The captions are copied out and checked after the dialog has closed. They must be read
    // before the handler overwrites them with the new pair.
    auto handled = Once<TYesNoValuesDialog>([&](TYesNoValuesDialog* y) {
        shown1 = y->Value1Ed->text();
        shown2 = y->Value2Ed->text();
        // With one caption empty the OK button has to be off. The state is saved here because both
        // captions are filled again before the click.
        y->Value2Ed->clear();
        okWithOneEmpty = y->OKBtn->isEnabled();
        y->Value1Ed->setText(QStringLiteral("Up"));
        y->Value2Ed->setText(QStringLiteral("Down/Side"));
        y->OKBtn->click();
    });
    d.FormatBtnClick();
    EXPECT_TRUE(*handled);
    EXPECT_EQ(shown1, QStringLiteral("Ja"));
    EXPECT_EQ(shown2, QStringLiteral("Nein"));
    EXPECT_FALSE(okWithOneEmpty);
    // Still four entries: the new pair took the place of Ja/Nein and was not appended as a fifth.
    EXPECT_EQ(d.FormatCB->count(), 4);
    EXPECT_EQ(d.FormatCB->currentText(), QStringLiteral("Up/Down/Side"));
    d.OKBtnClick();
    // "Up/Down/Side" has to come apart at the first slash, giving "Up" and "Down/Side". A split at
    // the last one would give "Up/Down" and "Side".
    EXPECT_EQ(Fields->FindField(agree)->Values(), (QStringList{QStringLiteral("Up"), QStringLiteral("Down/Side")}));
}

// Opens one definition of each sort and checks which kind is shown and whether it can be changed.
// "Nickname" and "Hobby" are both text fields and differ in the bottom flag alone, which is enough
// to fix the kind of the first.
TEST_F(ContFieldDialogTest, theKindIsFixedWhereAFieldsValuesDependOnIt) {
    const qint32 bottom = Custom(QStringLiteral("Nickname"), ftText);
    Fields->FindField(bottom)->SetShowAtBottom(true);
    const qint32 text = Custom(QStringLiteral("Hobby"), ftText);
    const qint32 web = Custom(QStringLiteral("Blog"), ftInternet);
    const qint32 list = Custom(QStringLiteral("Size"), ftComboBox, {QStringLiteral("S")});
    const qint32 yesNo = Custom(QStringLiteral("Agree"), ftYesNo, {QStringLiteral("Yes"), QStringLiteral("No")});
    const qint32 box = Custom(QStringLiteral("Member"), ftCheckBox);
    struct Case {
        qint32 ID;
        int Code;
        bool Enabled;
        QList<int> Codes;
    };
    // A fixed box still lists all eight kinds. Where the kind may change, just text and phone are
    // offered, as {0, 1}.
    const QList<int> all{0, 1, 2, 3, 4, 5, 6, 7};
    // The columns are id, shown code, whether the box is enabled, and the offered codes. The
    // Internet field is expected under code 0, text, so the shown code alone does not tell the two
    // apart. Field 3 shows that a built-in phone may be changed as well.
    const Case cases[] = {
        {1, 0, false, all},          {2, 0, false, all},         {21, 0, false, all},
        {77, 0, false, all},         {bottom, 0, false, all},    {15, 3, false, all},
        {list, 4, false, all},       {yesNo, 5, false, all},     {box, 6, false, all},
        {6, 2, false, all},          {text, 0, true, {0, 1}},    {web, 0, true, {0, 1}},
        {3, 1, true, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ID);
        TContFieldDialog& d = Open(At(c.ID), -1);
        EXPECT_EQ(d.KindCode(), c.Code);
        EXPECT_EQ(d.TypeCB->isEnabled(), c.Enabled);
        EXPECT_EQ(Codes(d), c.Codes);
        // An existing definition is named in the plain edit; the combo box, which can offer
        // switched-off fields, belongs to new ones.
        EXPECT_FALSE(d.NameEd->isHidden());
        EXPECT_TRUE(d.NameCB->isHidden());
    }
}

TEST_F(ContFieldDialogTest, aKindFromAnotherVersionShowsAsFixedTextAndIsKeptAcrossOKAndCancel) {
    const qint32 mood = Custom(QStringLiteral("Mood"), ftText);
    // The row has to be on file before the update can give it a kind this program does not know,
    // and the list is then built again so that it reads the 42.
    Fields->Store(false);
    Exec(QStringLiteral("update CONTACTFIELDS set FIELDTYPE=42 where IDFIELD=%1").arg(mood));
    Fields = std::make_unique<TContactFieldList>(*Main, false);
    // Asks the database and not the list, so it reflects a change in the list after the next Store
    // and not before.
    const auto storedKind = [&] {
        return DB->ReadFieldAsInteger(QStringLiteral("select FIELDTYPE from CONTACTFIELDS where IDFIELD=:P0"), mood);
    };
    // Cancel goes first, because the confirmed pass renames the field and the cancelled one still
    // expects "Mood".
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        int index = At(mood);
        auto handled = Once<TContFieldDialog>([&](TContFieldDialog* d) {
            EXPECT_EQ(d->KindCode(), TContFieldDialog::kcText);
            EXPECT_FALSE(d->TypeCB->isEnabled());
            d->NameEd->setText(QStringLiteral("Temper"));
            (confirm ? d->OKBtn : d->CancelBtn)->click();
        });
        EXPECT_EQ(ExecuteContFieldDialog(nullptr, *Fields, index, -1), confirm);
        ASSERT_TRUE(*handled);
        // The dialog displays the field as text, yet the unknown kind has to outlast OK too.
        // Writing the displayed kind back would turn 42 into text just by renaming the field.
        EXPECT_EQ(Fields->FindField(mood)->ForeignType(), 42);
        EXPECT_EQ(Fields->FindField(mood)->GetName(), confirm ? QStringLiteral("Temper") : QStringLiteral("Mood"));
    }
    Fields->Store(false);
    // Storing the renamed definition must write 42 again and not the text kind it is treated as.
    EXPECT_EQ(storedKind(), 42);
    // The chooser lists it as text.
    TContFieldsDialog chooser;
    chooser.FFields = Fields.get();
    chooser.Prepare();
    // Fields sit below section nodes, so the search has to be recursive. It starts at the first
    // row, compares ids exactly and stops after one hit.
    const QModelIndexList found = chooser.FModel->match(chooser.FModel->index(0, 0), TContFieldsDialog::FieldIDRole,
                                                        mood, 1, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().data().toString(), QStringLiteral("Temper  (Text)"));
    // Only another kind replaces it.
    Fields->FindField(mood)->SetFieldType(ftText);
    // Text is what the field already passes for, so setting it counts as no change and the 42
    // stays.
    EXPECT_EQ(Fields->FindField(mood)->ForeignType(), 42);
    Fields->FindField(mood)->SetFieldType(ftPhone);
    // -1 means that no unknown kind is held any more, so the next Store writes the phone kind in
    // its place.
    EXPECT_EQ(Fields->FindField(mood)->ForeignType(), -1);
    Fields->Store(false);
    EXPECT_EQ(storedKind(), int(ftPhone));
}

TEST_F(ContFieldDialogTest, anInternetFieldStaysInternetUntilSwitchedToPhone) {
    const qint32 web = Custom(QStringLiteral("Blog"), ftInternet);
    // The box shows an Internet field as text, so an OK without any change must not store it as
    // ftText.
    Open(At(web), -1).OKBtnClick();
    EXPECT_EQ(Fields->FindField(web)->GetFieldType(), ftInternet);
    TContFieldDialog& d = Open(At(web), -1);
    SelectCode(d, TContFieldDialog::kcPhone);
    d.OKBtnClick();
    EXPECT_EQ(Fields->FindField(web)->GetFieldType(), ftPhone);
    // A new text field from the Internet preset is an Internet field.
    TContFieldDialog& n = Open(-1, ftInternet);
    // The preset decides the kind, so the box is locked, and OK has to produce ftInternet although
    // the dialog works with the text code.
    EXPECT_FALSE(n.TypeCB->isEnabled());
    n.NameCB->setEditText(QStringLiteral("Portfolio"));
    n.OKBtnClick();
    EXPECT_EQ(Fields->Get(n.FIndex)->GetFieldType(), ftInternet);
}

TEST_F(ContFieldDialogTest, aToDoListOffersNeitherPhoneNorAddressNorAYearlyEventAndKeepsAFieldsKind) {
    TTaskFieldList todo(*Main, itToDo);
    TContFieldDialog& d = Open(-1, -1, &todo);
    // Codes 1 and 2, phone and address, are missing; the others keep their numbers, so there is a
    // gap in the codes and not a renumbering.
    EXPECT_EQ(Codes(d), (QList<int>{0, 3, 4, 5, 6, 7}));
    SelectCode(d, TContFieldDialog::kcDate);
    // For a contact the date page holds the yearly event and its category. A to-do list has
    // neither, so the whole group is hidden.
    EXPECT_TRUE(d.TypeGB->isHidden());
    d.NameCB->setEditText(QStringLiteral("Review"));
    d.OKBtnClick();
    ASSERT_GE(d.FIndex, 0);
    EXPECT_EQ(todo.Get(d.FIndex)->GetFieldType(), ftDate);
    // The index is copied into the argument before Open replaces the dialog. From here on d refers
    // to a destroyed object.
    TContFieldDialog& e = Open(d.FIndex, -1, &todo);
    EXPECT_EQ(e.KindCode(), TContFieldDialog::kcDate);
    EXPECT_FALSE(e.TypeCB->isEnabled());
}

TEST_F(ContFieldDialogTest, theYearlyEventBoxGivesTheCategoryAndLeavingTheDateKindResetsIt) {
    // The category has to exist before a dialog is opened, since the tests look for it in the
    // category box.
    Exec(QStringLiteral("insert into Categories (idCategory, LastChanged, Name, Color, CategoryIndex) values "
                        "(700, current_timestamp, 'Family', 255, 0)"));
    struct Case {
        bool Yearly;
        bool Category;
        qint32 Expected;
    };
    // The three results are distinct: -1 for no yearly event, even with a category chosen, 0 for
    // an event without a category, and the category's id, 700, for an event with one.
    for (const Case c : {Case{false, true, -1}, Case{true, false, 0}, Case{true, true, 700}}) {
        SCOPED_TRACE(c.Expected);
        TContFieldDialog& d = Open(-1, -1);
        d.NameCB->setEditText(QStringLiteral("Anniversary"));
        SelectCode(d, TContFieldDialog::kcDate);
        EXPECT_EQ(d.TypePages->currentWidget(), d.DatePage);
        const int family = d.CategoryCB->findText(QStringLiteral("Family"));
        // Row 0 is "(None)", so a real category has to be found further down; findText would
        // answer -1 if it were missing.
        ASSERT_GT(family, 0);
        EXPECT_EQ(d.CategoryCB->itemText(0), QStringLiteral("(None)"));
        d.YearlyCB->setChecked(c.Yearly);
        d.CategoryCB->setCurrentIndex(c.Category ? family : 0);
        d.BottomCB->setChecked(true);
        d.OKBtnClick();
        const TContactField* f = Fields->Get(d.FIndex);
        EXPECT_EQ(f->TaskCategory(), c.Expected);
        // The bottom flag is set in all three cases to show that it is stored whatever the event
        // settings are.
        EXPECT_TRUE(f->ShowAtBottom());
    }
    TContFieldDialog& d = Open(-1, -1);
    SelectCode(d, TContFieldDialog::kcDate);
    d.CategoryCB->setCurrentIndex(d.CategoryCB->findText(QStringLiteral("Family")));
    SelectCode(d, TContFieldDialog::kcText);
    // Switching from date to text must put the category back to "(None)", or a choice the user can
    // no longer see would remain set.
    EXPECT_EQ(d.CategoryCB->currentIndex(), 0);
    // An existing date field shows its event's category.
    const qint32 date = Custom(QStringLiteral("Wedding"), ftDate);
    Fields->FindField(date)->SetTaskCategory(700);
    TContFieldDialog& e = Open(At(date), -1);
    // A stored category of 700 implies a yearly event, so the check box is derived from the
    // category when the dialog opens.
    EXPECT_TRUE(e.YearlyCB->isChecked());
    EXPECT_EQ(e.CategoryCB->currentText(), QStringLiteral("Family"));
}

TEST_F(ContFieldDialogTest, aPartAddedToANewAddressMakesTheBlockAndCancelTakesItAway) {
    const QStringList before = Picture();
    // The cancelled pass comes first: it has to leave the list as it was, whereas the confirmed
    // one adds the block for good.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        int index = -1;
        qint32 head = 0;
        QStringList entries;
        auto handled = Once<TContFieldDialog>([&](TContFieldDialog* d) {
            head = AddGateCodeToNewBlock(*d);
            EXPECT_TRUE(d->FNewAddrField);
            // Once a part has been added the block exists in the list, so the kind can no longer
            // be switched away from address.
            EXPECT_FALSE(d->TypeCB->isEnabled());
            for (int i = 0; i < d->AddrFieldsLB->count(); ++i) entries << d->AddrFieldsLB->item(i)->text();
            (confirm ? d->OKBtn : d->CancelBtn)->click();
        });
        EXPECT_EQ(ExecuteContFieldDialog(nullptr, *Fields, index, -1), confirm);
        ASSERT_TRUE(*handled);
        // A new block starts with the five standard parts, and the added one goes to the end.
        EXPECT_EQ(entries, (QStringList{"Street", "City", "Postcode", "State", "Country", "Gate code"}));
        if (!confirm) {
            EXPECT_EQ(Picture(), before);
            continue;
        }
        ASSERT_GE(index, 0);
        const TContactField* block = Fields->Get(index);
        EXPECT_EQ(block->idField(), head);
        EXPECT_EQ(block->GetAddressName(), QStringLiteral("Holiday"));
        EXPECT_EQ(block->GetFieldType(), ftAddress);
        QStringList parts;
        // The search covers the enabled definitions from the head onwards. The head is itself a
        // part and names itself as parent, so it is counted too. GetName puts the block's name in
        // front, giving "Holiday Street" where the dialog lists "Street".
        for (qsizetype i = index; i < Fields->EnabledCount(); ++i)
            if (Fields->Get(i)->GetidParent() == head) parts << Fields->Get(i)->GetName();
        EXPECT_EQ(parts, (QStringList{"Holiday Street", "Holiday City", "Holiday Postcode", "Holiday State",
                                      "Holiday Country", "Holiday Gate code"}));
    }
}

TEST_F(ContFieldDialogTest, theHeadPartMovesButKeepsItsNameAndStays) {
    TContFieldDialog& d = Open(At(6), -1);
    ASSERT_EQ(d.KindCode(), TContFieldDialog::kcAddress);
    EXPECT_EQ(AddrEntries(), (QStringList{"Street", "City", "Postcode", "State", "Country"}));
    // The head is selected at first. It stands in row 0, so it cannot go up, and as the head it
    // can be neither renamed nor removed.
    EXPECT_FALSE(d.RenameAddrBtn->isEnabled());
    EXPECT_FALSE(d.RemoveAddrBtn->isEnabled());
    EXPECT_FALSE(d.UpAddrBtn->isEnabled());
    EXPECT_TRUE(d.DownAddrBtn->isEnabled());
    d.MoveAddr(1);
    EXPECT_EQ(d.AddrFieldsLB->currentRow(), 1);
    // The selection moved along to row 1. Removal is still off, so the ban follows the head part
    // and not the first row.
    EXPECT_FALSE(d.RemoveAddrBtn->isEnabled());
    d.AddrFieldsLB->setCurrentRow(4);
    EXPECT_TRUE(d.RemoveAddrBtn->isEnabled());
    EXPECT_FALSE(d.DownAddrBtn->isEnabled());
    d.RemoveAddrClick(); // Country
    d.OKBtnClick();
    QStringList order;
    for (qsizetype i = 0; i < Fields->EnabledCount(); ++i)
        if (Fields->Get(i)->GetidParent() == 6) order << QString::number(Fields->Get(i)->idField());
    // City, id 7, now comes before the head, id 6, and Country, id 10, is gone from the enabled
    // parts. The parent id stays 6, although the head is no longer first.
    EXPECT_EQ(order, (QStringList{"7", "6", "8", "9"}));
    // Country is a built-in definition: it stays in the list and is merely switched off.
    EXPECT_EQ(Fields->FindField(10)->Enabled(), 0);
    // FIndex has to follow the head to its new position, which is one further than City's.
    EXPECT_EQ(d.FIndex, At(6));
}

TEST_F(ContFieldDialogTest, indexMinusOneAlwaysMakesANewFieldAndAnotherNegativeIndexReusesTheName) {
    // Field 17 is switched off in a new database.
    ASSERT_EQ(Fields->FindField(17)->Enabled(), 0);
    // -3 runs first, while field 17 is still switched off and can be taken up again by its name.
    // The -1 pass then has to make a second "Suffix" with an id of its own.
    for (const int index : {-3, -1}) {
        SCOPED_TRACE(index);
        // Set up by hand, because Open would turn the -3 into -1 before the dialog sees it.
        Dlg = std::make_unique<TContFieldDialog>();
        Dlg->FFields = Fields.get();
        Dlg->FIndex = index;
        Dlg->FDontCheckName = index == -1;
        Dlg->Prepare();
        Dlg->NameCB->setEditText(QStringLiteral("Suffix"));
        Dlg->OKBtnClick();
        const TContactField* f = Fields->Get(Dlg->FIndex);
        EXPECT_EQ(f->GetName(), QStringLiteral("Suffix"));
        if (index == -1) {
            EXPECT_NE(f->idField(), 17);
        } else {
            EXPECT_EQ(f->idField(), 17);
        }
    }
    EXPECT_GT(Fields->FindField(17)->Enabled(), 0);
}

TEST_F(ContFieldDialogTest, aSwitchedOffFieldOfThePresetsKindIsOfferedAndChoosingItEnablesIt) {
    TContFieldDialog& d = Open(-1, 0);
    const int offered = d.NameCB->findText(QStringLiteral("Suffix"));
    ASSERT_GE(offered, 0);
    // A switched-off phone is not of the preset's kind.
    EXPECT_LT(d.NameCB->findText(QStringLiteral("Pager")), 0);
    // Without a preset, kinds are not filtered and the phone is offered too. This call also
    // replaces the dialog behind d, hence the fresh one below.
    EXPECT_GE(Open(-1, -1).NameCB->findText(QStringLiteral("Pager")), 0);
    TContFieldDialog& e = Open(-1, 0);
    // Picks the offered entry from the list where other tests type a name, so OK has to enable
    // field 17 and not create a new definition.
    e.NameCB->setCurrentIndex(e.NameCB->findText(QStringLiteral("Suffix")));
    e.OKBtnClick();
    EXPECT_EQ(Fields->Get(e.FIndex)->idField(), 17);
    EXPECT_GT(Fields->FindField(17)->Enabled(), 0);
    // The main section's preset offers nothing.
    EXPECT_EQ(Open(-1, -2).NameCB->count(), 0);
}

TEST_F(ContFieldDialogTest, aNewTextFieldGoesToTheSectionOfItsPreset) {
    // Preset -2 stands for the main section, box row 0, and stores the field with the bottom flag
    // set. Preset 0 gives row 1 and leaves the flag clear.
    for (const int preset : {-2, 0}) {
        SCOPED_TRACE(preset);
        TContFieldDialog& d = Open(-1, preset);
        EXPECT_FALSE(d.SectionCB->isHidden());
        EXPECT_EQ(d.SectionCB->currentIndex(), preset == -2 ? 0 : 1);
        if (preset == 0) {
            // With the text preset, phone and address drop out of the offered kinds.
            EXPECT_EQ(Codes(d), (QList<int>{0, 3, 4, 5, 6, 7}));
        }
        d.NameCB->setEditText(QStringLiteral("Alias"));
        d.OKBtnClick();
        EXPECT_EQ(Fields->Get(d.FIndex)->ShowAtBottom(), preset == -2);
    }
    EXPECT_TRUE(Open(-1, -1).SectionCB->isHidden());
}

TEST_F(ContFieldDialogTest, enterInTheNameBoxConfirmsAndEscapeCancels) {
    const QStringList before = Picture();
    // Escape first, since the comparison with the earlier picture holds just as long as nothing
    // has been confirmed.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(int(key));
        int index = -1;
        auto handled = Once<TContFieldDialog>([&](TContFieldDialog* d) {
            d->NameCB->lineEdit()->setText(QStringLiteral("Pet"));
            // The key goes to the combo box's inner line edit, where the typing happens, so the
            // test covers the way from there to the dialog's OK and Cancel.
            QTest::keyClick(d->NameCB->lineEdit(), key);
        });
        EXPECT_EQ(ExecuteContFieldDialog(nullptr, *Fields, index, -1), key == Qt::Key_Return);
        EXPECT_TRUE(*handled);
        if (key == Qt::Key_Escape) EXPECT_EQ(Picture(), before);
        else EXPECT_EQ(Fields->Get(index)->GetName(), QStringLiteral("Pet"));
    }
}

TEST_F(ContFieldDialogTest, aListThatRefusesTheNewDefinitionClosesTheDialogWithoutAChange) {
    // The right is withdrawn before the second connection is opened, and the assertion below makes
    // sure that this connection really sees the list as read-only.
    Exec(QStringLiteral("update USERS set EDITCONTFIELD=0 where NAME='SYSDBA'"));
    std::unique_ptr<TDB> locked = Connect(QStringLiteral("SYSDBA"));
    TContactFieldList fields(*locked, false);
    ASSERT_TRUE(locked->ContFieldReadOnly());
    const qsizetype count = fields.Count();
    // Both are tried because an address creates a whole block of definitions and a text field a
    // single one; neither may leave anything behind.
    for (const int code : {TContFieldDialog::kcText, TContFieldDialog::kcAddress}) {
        SCOPED_TRACE(code);
        int index = -1;
        auto handled = Once<TContFieldDialog>([&](TContFieldDialog* d) {
            d->NameCB->setEditText(QStringLiteral("Shoe size"));
            SelectCode(*d, code);
            d->OKBtn->click();
        });
        // OK was clicked, and still the call has to answer false with the index left at -1, so a
        // caller does not go looking for a field that was not made.
        EXPECT_FALSE(ExecuteContFieldDialog(nullptr, fields, index, -1));
        EXPECT_TRUE(*handled);
        EXPECT_EQ(index, -1);
        EXPECT_EQ(fields.Count(), count);
    }
}

TEST_F(ContFieldDialogTest, cancelPutsBackWhatThePartButtonsDidToAnExistingBlock) {
    const QStringList before = Picture();
    // The address is remembered to check at the end that Cancel restores the existing objects and
    // does not swap in new ones, which would leave other holders with dangling pointers.
    const TContactField* city = Fields->FindField(7);
    int index = At(6);
    auto handled = Once<TContFieldDialog>([&](TContFieldDialog* d) {
        // Row 1 is City and row 4 below is Country, in the block's original order.
        d->AddrFieldsLB->setCurrentRow(1);
        auto renamed = Once<TInputTextDialog>([](TInputTextDialog* i) {
            i->TextEd->setText(QStringLiteral("Town"));
            i->OKBtn->click();
        });
        d->RenameAddrBtn->click();
        EXPECT_TRUE(*renamed);
        d->AddrFieldsLB->setCurrentRow(4);
        d->RemoveAddrBtn->click();
        // Adding a part writes the renamed and removed parts to the list.
        auto part = Once<TAddrFieldDialog>([](TAddrFieldDialog* a) {
            // Which of the two name inputs is shown depends on whether the block has switched-off
            // parts to offer, so both receive the name.
            a->NameCB->setEditText(QStringLiteral("Floor"));
            a->NameEd->setText(QStringLiteral("Floor"));
            a->OKBtn->click();
        });
        d->AddAddrBtn->click();
        EXPECT_TRUE(*part);
        // Proves that the changes had reached the list before Cancel. Without this the final
        // comparison would also pass if nothing had ever been written.
        EXPECT_NE(Picture(), before);
        d->CancelBtn->click();
    });
    EXPECT_FALSE(ExecuteContFieldDialog(nullptr, *Fields, index, -1));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(Picture(), before);
    // Whoever points at a definition still points into the list.
    EXPECT_EQ(Fields->FindField(7), city);
    EXPECT_EQ(city->GetName(), QStringLiteral("City"));
}

TEST_F(ContFieldDialogTest, aCancelTheDatabaseRefusesKeepsTheNewBlockAndTheDialogOpen) {
    // The block's rows are on file by the time Cancel takes them away; the
    // database refuses to let custom definitions go.
    Exec(QStringLiteral("create exception CF_KEEP 'definitions are kept'"));
    // The limit of 10000 separates custom definitions from built-in ones, so the deletion of the
    // new block's rows fails and other deletions go through.
    Exec(QStringLiteral("create trigger CF_KEEP_D for CONTACTFIELDS before delete as begin if (old.IDFIELD >= 10000) "
                        "then exception CF_KEEP; end"));
    QStringList errors;
    // Collects the reported errors in a local list, so the test can count them and look at their
    // text.
    SetErrorReportWindow({{}, [&](const QString& Text) { errors << Text; }, {}});
    const auto rows = [this] {
        return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from CONTACTFIELDS where IDFIELD >= :P0"), 10000);
    };
    const int rowsBefore = rows();
    int index = -1;
    qint32 head = 0;
    bool openAfterCancel = false;
    QStringList listAfterCancel, listBeforeCancel;
    auto handled = Once<TContFieldDialog>([&](TContFieldDialog* d) {
        head = AddGateCodeToNewBlock(*d);
        // Writes the block's rows to the database now, so that Cancel has to delete them there and
        // runs into the trigger.
        Fields->Store(false);
        listBeforeCancel = Picture();
        d->CancelBtn->click();
        openAfterCancel = d->isVisible();
        listAfterCancel = Picture();
        // The refused Cancel left the modal dialog running, so something else has to end it. OK
        // also shows that the dialog is still usable.
        d->OKBtn->click();
    });
    EXPECT_TRUE(ExecuteContFieldDialog(nullptr, *Fields, index, -1));
    // Comes before the assertions that can leave the test early, because the installed handler
    // refers to the local error list.
    SetErrorReportWindow({});
    ASSERT_TRUE(*handled);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("definitions are kept"))) << errors.first().toStdString();
    EXPECT_TRUE(openAfterCancel);
    // Rolled back: every row of the block is still there, and so is the
    // block in the list.
    EXPECT_EQ(rows(), rowsBefore + 6);
    EXPECT_EQ(listAfterCancel, listBeforeCancel);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Fields->Get(index)->idField(), head);
}

TEST_F(ContFieldDialogTest, anAddressPartWhoseHeadIsMissingListsNoPartsAndKeepsItsPlace) {
    const qint32 orphan = Custom(QStringLiteral("Old Street"), ftAddress);
    // Points the part at an id that no definition has, as if the head of its block had been lost.
    Fields->FindField(orphan)->SetidParent(orphan + 50);
    const int at = At(orphan);
    TContFieldDialog& d = Open(at, -1);
    EXPECT_EQ(d.KindCode(), TContFieldDialog::kcAddress);
    EXPECT_FALSE(d.TypeCB->isEnabled());
    EXPECT_EQ(d.AddrFieldsLB->count(), 0);
    EXPECT_FALSE(d.RenameAddrBtn->isEnabled() || d.RemoveAddrBtn->isEnabled() || d.UpAddrBtn->isEnabled() ||
                 d.DownAddrBtn->isEnabled());
    // Without its head the block has no name to show.
    EXPECT_TRUE(d.NameEd->text().isEmpty());
    EXPECT_FALSE(d.OKBtn->isEnabled());
    // OK is off without a name, so one is typed before confirming.
    d.NameEd->setText(QStringLiteral("Old"));
    const qsizetype count = Fields->Count();
    d.OKBtnClick();
    EXPECT_EQ(d.ModalResult(), mrOk);
    EXPECT_EQ(d.FIndex, at);
    // Confirming must neither move the part nor build a new block around it, so position and count
    // stay as they were.
    EXPECT_EQ(Fields->Count(), count);
}

TEST_F(ContFieldDialogTest, theAddressPartDialogOffersTheBlocksSwitchedOffParts) {
    // Part 9, State, is a built-in, so this switches it off and leaves it available for the dialog
    // to offer.
    Fields->DeleteField(9, false, false);
    TAddrFieldDialog a;
    a.FFields = Fields.get();
    a.FidParent = 6;
    a.Prepare();
    ASSERT_FALSE(a.NameCB->isHidden());
    EXPECT_EQ(a.NameCB->count(), 1);
    EXPECT_EQ(a.NameCB->itemText(0), QStringLiteral("State"));
    // The offered name is not preselected as an answer; OK waits until the user has chosen it.
    EXPECT_FALSE(a.OKBtn->isEnabled());
    a.NameCB->setCurrentIndex(0);
    EXPECT_TRUE(a.OKBtn->isEnabled());
    a.OKBtnClick();
    // The result is the position of the existing part 9, switched on again, and not of a new
    // definition with the same name.
    EXPECT_EQ(a.FIndex, At(9));
    EXPECT_GT(Fields->FindField(9)->Enabled(), 0);
    // No switched-off parts: the plain edit, and a new part by its name.
    TAddrFieldDialog b;
    b.FFields = Fields.get();
    b.FidParent = 6;
    b.Prepare();
    // State is enabled again by now, so the block has nothing left to offer.
    EXPECT_TRUE(b.NameCB->isHidden());
    b.NameEd->setText(QStringLiteral("Door"));
    b.OKBtnClick();
    ASSERT_GE(b.FIndex, 0);
    EXPECT_EQ(Fields->Get(b.FIndex)->GetidParent(), 6);
    EXPECT_EQ(Fields->Get(b.FIndex)->GetName(), QStringLiteral("Door"));
}

// ---- the field chooser -----------------------------------------------------------------------

class ContFieldsDialogTest : public ContFieldDialogTest {
protected:
    // Replaces the previous chooser, so Node, Section and Focus work on the newest one and model
    // indexes from an earlier chooser must not be used any more.
    TContFieldsDialog& OpenChooser(TBaseFieldList* List = nullptr) {
        Chooser = std::make_unique<TContFieldsDialog>();
        Chooser->FFields = List ? List : Fields.get();
        Chooser->Prepare();
        return *Chooser;
    }
    // Finds a field at any depth. An invalid index means that the chooser does not show the field,
    // which several tests use as their check for a deleted or hidden one.
    QModelIndex Node(qint32 ID) const {
        const QModelIndexList found = Chooser->FModel->match(Chooser->FModel->index(0, 0),
                                                             TContFieldsDialog::FieldIDRole, ID, 1,
                                                             Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.first();
    }
    // Counts from 1, so Section(2) is row 1 of the model. Meaningful for the contacts' list alone,
    // as the groups' list has no section nodes.
    QModelIndex Section(int n) const { return Chooser->FModel->index(n - 1, 0); }
    void Focus(const QModelIndex& Index) {
        Chooser->FieldsVT->setCurrentIndex(Index);
        Chooser->FieldsVT->selectionModel()->select(Index, QItemSelectionModel::ClearAndSelect);
    }
    // The list must not be empty, as its first entry becomes the current one. The current node is
    // set last and with NoUpdate, since an ordinary change of the current node would reduce the
    // selection to that node.
    void SelectNodes(const QList<qint32>& IDs) {
        Chooser->FieldsVT->selectionModel()->clearSelection();
        for (const qint32 id : IDs) Chooser->FieldsVT->selectionModel()->select(Node(id), QItemSelectionModel::Select);
        Chooser->FieldsVT->selectionModel()->setCurrentIndex(Node(IDs.first()), QItemSelectionModel::NoUpdate);
    }
    QStringList Texts(const QModelIndex& Parent) const {
        QStringList texts;
        for (int r = 0; r < Chooser->FModel->rowCount(Parent); ++r)
            texts << Chooser->FModel->index(r, 0, Parent).data().toString();
        return texts;
    }
};

TEST_F(ContFieldsDialogTest, fiveSectionsListTheEnabledFieldsAndAGroupListIsFlatWithKinds) {
    const qint32 size = Custom(QStringLiteral("Size"), ftComboBox, {QStringLiteral("S")});
    const qint32 hobby = Custom(QStringLiteral("Hobby"), ftText);
    TContFieldsDialog& c = OpenChooser();
    ASSERT_EQ(c.FModel->rowCount(), 5);
    EXPECT_EQ(Section(1).data().toString(), QStringLiteral("Main"));
    // Section nodes carry a tag, 101 for the first, while the fields of the flat groups' list
    // carry 0.
    EXPECT_EQ(Section(1).data(TContFieldsDialog::NodeTagRole).toInt(), 101);
    EXPECT_EQ(Node(1).parent(), Section(1));
    EXPECT_EQ(Node(3).parent(), Section(2));
    EXPECT_EQ(Node(5).parent(), Section(3));
    EXPECT_EQ(Node(6).parent(), Section(4));
    EXPECT_FALSE(Node(7).isValid()); // a block shows by its head
    // The address block appears under its block name and not as "Street", the name of its head
    // part.
    EXPECT_EQ(Node(6).data().toString(), QStringLiteral("Home"));
    EXPECT_EQ(Node(size).parent(), Section(5));
    // The kind in brackets is shown for custom fields, as their names do not give it away; the
    // built-in block above is listed without one.
    EXPECT_EQ(Node(size).data().toString(), QStringLiteral("Size  (List)"));
    EXPECT_EQ(Node(hobby).data().toString(), QStringLiteral("Hobby  (Text)"));
    // Field 99 is in the definition list but gets no node.
    EXPECT_FALSE(Node(99).isValid());
    // A section node can neither be edited nor deleted.
    Focus(Section(2));
    EXPECT_FALSE(c.EditBtn->isEnabled() || c.DelBtn->isEnabled());

    TContactFieldList groups(*Main, true);
    TContFieldsDialog& g = OpenChooser(&groups);
    EXPECT_FALSE(g.FieldsVT->rootIsDecorated());
    for (int r = 0; r < g.FModel->rowCount(); ++r) {
        const QModelIndex node = g.FModel->index(r, 0);
        EXPECT_EQ(node.data(TContFieldsDialog::NodeTagRole).toInt(), 0);
        EXPECT_TRUE(node.data().toString().endsWith(u')')) << node.data().toString().toStdString();
    }
    Focus(Node(80));
    EXPECT_TRUE(g.EditBtn->isEnabled());
    // A field can be open to editing and still be barred from deletion, so the two buttons have to
    // be decided separately.
    EXPECT_FALSE(g.DelBtn->isEnabled());
}

TEST_F(ContFieldsDialogTest, theNameFieldsStayAndTheFirstAndLastOfASectionDoNotMoveOut) {
    TContFieldsDialog& c = OpenChooser();
    // These are the same built-in fields whose kind the definition dialog keeps fixed; here they
    // can be edited but not deleted.
    for (const qint32 id : {1, 2, 21, 77}) {
        SCOPED_TRACE(id);
        Focus(Node(id));
        EXPECT_TRUE(c.EditBtn->isEnabled());
        EXPECT_FALSE(c.DelBtn->isEnabled());
    }
    const QModelIndex phones = Section(2);
    // The buttons stop at the section's own edges: its first node has other sections above it, and
    // Up must still be off.
    Focus(c.FModel->index(0, 0, phones));
    EXPECT_FALSE(c.UpBtn->isEnabled());
    EXPECT_TRUE(c.DownBtn->isEnabled());
    Focus(c.FModel->index(c.FModel->rowCount(phones) - 1, 0, phones));
    EXPECT_TRUE(c.UpBtn->isEnabled());
    EXPECT_FALSE(c.DownBtn->isEnabled());
    // Up moves the definition before its neighbour's, and the node too.
    const qint32 last = c.FocusedFieldID();
    // The neighbour's id is read before the move, because afterwards the same row holds the moved
    // field.
    const qint32 before = c.FModel->index(c.FModel->rowCount(phones) - 2, 0, phones).data(TContFieldsDialog::FieldIDRole).toInt();
    c.MoveField(-1);
    EXPECT_LT(At(last), At(before));
    EXPECT_EQ(c.FocusedFieldID(), last);
    // Having been last, the field is now one row higher, at the row count minus two, and has kept
    // the focus.
    EXPECT_EQ(c.FieldsVT->currentIndex().row(), c.FModel->rowCount(phones) - 2);
}

TEST_F(ContFieldsDialogTest, deletingAskesOnlyWhenAContactHoldsAValueAndTestsTheFieldsOnOneLoad) {
    const qint32 used = Custom(QStringLiteral("Shoe size"), ftText);
    const qint32 unused = Custom(QStringLiteral("Hat size"), ftText);
    // The definitions are stored first, so that the contact's values refer to fields that are on
    // file.
    Fields->Store(false);
    {
        // The inner scope closes the contact list after storing, so the usage check below works
        // from stored data.
        TContactList contacts(*Main);
        TContact* c = contacts.AddNew();
        c->SetFieldByID(1, QStringLiteral("Ann"));
        c->SetFieldByID(used, QStringLiteral("38"));
        c->SetFieldByID(7, QStringLiteral("Oslo")); // a part of the home block
        contacts.Store(false);
    }
    // One load answers each field as its own test would.
    TFieldUsage usage(*Fields);
    for (const qint32 id : {used, unused, 6, 27, 16}) {
        SCOPED_TRACE(id);
        // The shared object and the single test must agree for a used field, an unused one, an
        // address block and two built-ins.
        EXPECT_EQ(usage.IsFieldUnused(id), IsFieldUnused(*Fields, id));
    }
    // Five questions were asked and the data was still loaded once.
    EXPECT_EQ(usage.Loads(), 1);
    // Nothing was entered in field 6 itself; the block counts as used because its part 7 holds
    // "Oslo".
    EXPECT_FALSE(usage.IsFieldUnused(6));
    EXPECT_TRUE(usage.IsFieldUnused(27));

    TContFieldsDialog& c = OpenChooser();
    {
        TPromptAnswerer answers;
        SelectNodes({unused});
        c.DelBtnClick();
        // A field without values goes at once, with no prompt recorded.
        EXPECT_TRUE(answers.Calls().isEmpty());
        EXPECT_FALSE(Node(unused).isValid());
    }
    // No comes first, as Yes takes away the nodes that the other pass needs to select.
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        TPromptAnswerer answers;
        answers.AnswerButton(answer);
        SelectNodes({16, used});
        c.DelBtnClick();
        // Two selected fields lead to a single question, and the answer applies to both: after No,
        // field 16 stays together with the one in use.
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().first().Text, QStringLiteral("In use. Delete?"));
        EXPECT_EQ(Node(used).isValid(), answer == IDNO);
        EXPECT_EQ(Node(16).isValid(), answer == IDNO);
    }
}

TEST_F(ContFieldsDialogTest, addTakesTheFocusedSectionsPresetAndACollapsedSectionIsRemembered) {
    struct Case {
        int Section;
        bool Bottom;
        TFieldType Kind;
    };
    for (const Case s : {Case{1, true, ftText}, Case{3, false, ftInternet}}) {
        SCOPED_TRACE(s.Section);
        TContFieldsDialog& c = OpenChooser();
        // Focuses the first field inside the section and not the section node, so the preset has
        // to be found through the field's parent.
        Focus(c.FModel->index(0, 0, Section(s.Section)));
        int preset = 0;
        auto handled = Once<TContFieldDialog>([&](TContFieldDialog* d) {
            preset = d->FDefaultType;
            d->NameCB->setEditText(QStringLiteral("Added %1").arg(s.Section));
            d->OKBtn->click();
        });
        c.AddBtnClick();
        ASSERT_TRUE(*handled);
        // The main section passes -2, which makes a text field with the bottom flag. The third
        // section passes the Internet kind itself.
        EXPECT_EQ(preset, s.Section == 1 ? -2 : int(ftInternet));
        const qint32 id = c.FocusedFieldID();
        // An id of 0 would mean that no field has the focus; the added one is expected to have it.
        ASSERT_NE(id, 0);
        EXPECT_EQ(c.FieldsVT->currentIndex().parent(), Section(s.Section));
        EXPECT_EQ(Fields->FindField(id)->ShowAtBottom(), s.Bottom);
        EXPECT_EQ(Fields->FindField(id)->GetFieldType(), s.Kind);
    }
    TContFieldsDialog& c = OpenChooser();
    c.FieldsVT->collapse(Section(2));
    // The setting is a bit mask by section number, not by row: section 2 sets bit 2, which is the
    // value 4, although its row is 1.
    EXPECT_EQ(Settings::Contacts::FieldsEditCollapsedSections.Get(), 1 << 2);
    TContFieldsDialog& again = OpenChooser();
    EXPECT_FALSE(again.FieldsVT->isExpanded(Section(2)));
    EXPECT_TRUE(again.FieldsVT->isExpanded(Section(3)));
    again.FieldsVT->expand(Section(2));
    // Expanding clears the bit again, and with no other section collapsed the mask returns to 0.
    EXPECT_EQ(Settings::Contacts::FieldsEditCollapsedSections.Get(), 0);
}

TEST_F(ContFieldsDialogTest, okSwitchesOffABuiltInRemovesACustomDefinitionAndKeepsTheNotes) {
    const qint32 hobby = Custom(QStringLiteral("Hobby"), ftText);
    TPromptAnswerer answers;
    TContFieldsDialog& c = OpenChooser();
    // One of each sort: a built-in field, a custom one and the head of an address block.
    SelectNodes({16, hobby, 6});
    c.DelBtnClick();
    // Nothing changes in the list before OK.
    EXPECT_GT(Fields->FindField(16)->Enabled(), 0);
    c.OKBtnClick();
    EXPECT_EQ(c.ModalResult(), mrOk);
    EXPECT_EQ(Fields->FindField(16)->Enabled(), 0);
    // A custom definition leaves the list altogether, while the built-in ones stay with Enabled at
    // 0 and can be offered again later.
    EXPECT_EQ(Fields->FindField(hobby), nullptr);
    // Just the head was selected, but the whole block, parts 6 to 10, has to go with it.
    for (qint32 id = 6; id <= 10; ++id) EXPECT_EQ(Fields->FindField(id)->Enabled(), 0) << id;
    // Field 99 has no node in the chooser, so OK must not take a missing node to mean that the
    // user deleted the field.
    EXPECT_GT(Fields->FindField(99)->Enabled(), 0);
    // After the removal the stored indexes have to run without gaps and match the positions in the
    // list.
    for (qsizetype i = 0; i < Fields->Count(); ++i) EXPECT_EQ(Fields->Get(i)->Index(), i);
}

TEST_F(ContFieldsDialogTest, cancelPutsBackWhatAddEditUpAndDownChanged) {
    const qint32 hobby = Custom(QStringLiteral("Hobby"), ftText);
    const QStringList before = Picture();
    // Kept apart from the picture, which does not contain Index(), so that a wrong numbering after
    // Cancel is noticed.
    QList<qint32> indexes;
    for (qsizetype i = 0; i < Fields->Count(); ++i) indexes << Fields->Get(i)->Index();
    auto handled = Once<TContFieldsDialog>([&](TContFieldsDialog* c) {
        auto added = Once<TContFieldDialog>([](TContFieldDialog* d) {
            d->NameCB->setEditText(QStringLiteral("Pet"));
            d->OKBtn->click();
        });
        c->AddBtnClick();
        EXPECT_TRUE(*added);
        // The fixture's Node works on its own chooser, and this one was opened by
        // ExecuteContFieldsDialog, so the search is written out here.
        const QModelIndexList found = c->FModel->match(c->FModel->index(0, 0), TContFieldsDialog::FieldIDRole, hobby,
                                                       1, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty());
        c->FieldsVT->setCurrentIndex(found.first());
        auto edited = Once<TContFieldDialog>([](TContFieldDialog* d) {
            d->NameEd->setText(QStringLiteral("Pastime"));
            d->OKBtn->click();
        });
        c->EditBtnClick();
        EXPECT_TRUE(*edited);
        c->MoveField(-1);
        // Makes sure that add, edit and move really changed the list, so that the comparison after
        // Cancel means something.
        EXPECT_NE(Picture(), before);
        c->CancelBtn->click();
    });
    EXPECT_FALSE(ExecuteContFieldsDialog(nullptr, *Fields));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(Picture(), before);
    QList<qint32> after;
    for (qsizetype i = 0; i < Fields->Count(); ++i) after << Fields->Get(i)->Index();
    EXPECT_EQ(after, indexes);
}

} // namespace
