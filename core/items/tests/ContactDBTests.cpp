// Contacts on the program database: values of every field kind stored and
// read back, the subject rule, initials, comparison, the clipboard record,
// and the store, delete and trash contract of the kind.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/client/IBError.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/FieldData.h"
#include "core/items/MemoryStream.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/items/tests/ItemStoreSuite.h"
#include "core/utils/FormatSettings.h"

#include <gtest/gtest.h>

namespace {

// Exercises contacts from the single field value up to whole lists. Fields are set by number on a
// contact of a list, stored, and read back through a fresh list or as raw record data, so memory
// and database are compared rather than assumed equal. The date format is fixed for all tests,
// since dates go in and come out as text. The last part hands contacts to the suite of store,
// delete and trash tests shared by the item kinds.
class ContactDBTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        // A copy of the global settings is kept so that TearDown can put them back. With the
        // format set here 04/05/1990 means the 4th of May, which the date tests rely on.
        FOldFormat = *FormatSettings();
        TFormatSettings fs = FOldFormat;
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        fs.NoYearFormat = QStringLiteral("dd/mm");
        fs.DateSeparator = QLatin1Char('/');
        SetFormatSettings(fs);
    }
    void TearDown() override {
        SetFormatSettings(FOldFormat);
        ItemDBTest::TearDown();
    }
    // A fresh list reading the stored contact.
    std::unique_ptr<TContactList> Reloaded(qint64 id) {
        // The list owns its contacts, so a pointer taken from it is good only as long as the
        // returned list lives. Tests that use the contact in several statements keep the list in a
        // variable.
        auto list = std::make_unique<TContactList>(*DB);
        list->Load(QString::number(id));
        return list;
    }
    QByteArray StoredData(qint64 id) {
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select FieldsData,FieldsData2 from Contacts where idContact=:P0"));
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        // The record data is spread over two columns and is one sequence only when they are joined
        // in this order.
        QByteArray data = q.Fields(0).AsRawByteString() + q.Fields(1).AsRawByteString();
        q.Close();
        return data;
    }
    TFormatSettings FOldFormat;
};

TEST_F(ContactDBTest, theSubjectFollowsTheNameFields) {
    TContactList list(*DB);
    TContact* c = list.AddNew();
    c->SetFieldByID(1, QStringLiteral("Jane"));
    c->SetFieldByID(2, QStringLiteral("Doe"));
    EXPECT_EQ(c->Subject(), QStringLiteral("Jane Doe"));
    EXPECT_TRUE(c->SubjectChanged());
    // Field 77 replaces the subject for the moment. Setting another name field works it out afresh
    // from the first and last name, so the change of field 21 below brings Jane Doe back.
    c->SetFieldByID(77, QStringLiteral("J. D."));
    EXPECT_EQ(c->Subject(), QStringLiteral("J. D."));
    c->SetFieldByID(21, QStringLiteral("Acme"));
    EXPECT_EQ(c->Subject(), QStringLiteral("Jane Doe"));
    c->SetFieldByID(77, QStringLiteral("J. D."));
    // With both names empty the subject falls back to field 21.
    c->SetFieldByID(1, QString());
    c->SetFieldByID(2, QString());
    EXPECT_EQ(c->Subject(), QStringLiteral("Acme"));
    // Names in Chinese characters are joined last name first and without a space. A first name in
    // Katakana keeps that order but brings the space back.
    c->SetFieldByID(1, QStringLiteral("太郎"));
    c->SetFieldByID(2, QStringLiteral("山田"));
    EXPECT_EQ(c->Subject(), QStringLiteral("山田太郎"));
    c->SetFieldByID(1, QStringLiteral("タロウ"));
    EXPECT_EQ(c->Subject(), QStringLiteral("山田 タロウ"));
    c->SetFullName(QStringLiteral("Ann Berg"));
    EXPECT_EQ(c->GetFieldByID(1), QStringLiteral("Ann"));
    EXPECT_EQ(c->GetFieldByID(2), QStringLiteral("Berg"));
    // A single word replaces the first name only; the last name stays as it was.
    c->SetFullName(QStringLiteral("Cher"));
    EXPECT_EQ(c->GetFieldByID(1), QStringLiteral("Cher"));
    EXPECT_EQ(c->GetFieldByID(2), QStringLiteral("Berg"));
}

TEST_F(ContactDBTest, aSubjectLongerThanItsColumnIsRefusedWithNothingWritten) {
    TContactList list(*DB);
    TContact* c = list.AddNew();
    // The subject follows field 1, so 201 characters here make a subject one longer than its
    // column takes.
    c->SetFieldByID(1, QString(201, QChar(u'a')));
    const qint64 contacts = DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Contacts"));
    try {
        c->Store(false);
        FAIL() << "an over-long subject was stored";
    } catch (const EIBInterBaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("string right truncation"))) << e.Message().toStdString();
    }
    // A refused store must leave the contact marked as modified, no transaction open and no row
    // behind. Otherwise the second attempt below would either write nothing or start inside a
    // broken transaction.
    EXPECT_TRUE(c->Modified());
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Contacts")), contacts);
    // Mended, the same contact stores whole.
    c->SetFieldByID(1, QString(200, QChar(u'a')));
    c->Store(false);
    EXPECT_FALSE(c->Modified());
    EXPECT_EQ(Reloaded(c->idItem())->Get(0)->Subject(), QString(200, QChar(u'a')));
}

TEST_F(ContactDBTest, initials) {
    // The letters are raised to capitals. With a last name its letter comes second and that of a
    // second first name after it, so John Paul D gives JDP. The lastFirst flag turns AB into BA,
    // and field 21 is used only when both names are empty.
    struct Case {
        const char* first;
        const char* last;
        const char* org;
        bool lastFirst;
        const char* initials;
    } cases[] = {
        {"anna", "Berg", "", false, "AB"}, {"anna", "Berg", "", true, "BA"}, {"Mary Jane", "", "", false, "MJ"},
        {"mary jane", "", "", false, "MJ"}, {"John Paul", "D", "", false, "JDP"}, {"", "", "acme corp", false, "AC"},
        {"", "", "", false, ""},
    };
    for (const Case& k : cases) {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, QString::fromUtf8(k.first));
        c->SetFieldByID(2, QString::fromUtf8(k.last));
        c->SetFieldByID(21, QString::fromUtf8(k.org));
        EXPECT_EQ(c->GetInitials(k.lastFirst), QString::fromUtf8(k.initials)) << k.first << "/" << k.org;
    }
}

TEST_F(ContactDBTest, aFavouriteWithOnlyAFirstNameIsStoredAsItsRecords) {
    TContactList list(*DB);
    TContact* c = list.AddNew();
    c->Store(false);
    // A contact without values has no records at all.
    EXPECT_TRUE(StoredData(c->idItem()).isEmpty());
    c->SetFavorite(true);
    c->SetFieldByID(1, QStringLiteral("Ann"));
    c->Store(false);
    // Each record is a field number of eight hexadecimal digits, a length of four and the text.
    // The first is field 0x61 with length 1 and the value 1, which is the favourite mark; the
    // second is field 1 with length 3 and the text Ann. The subject has no record of its own.
    EXPECT_EQ(StoredData(c->idItem()), QByteArray("0000006100011000000010003Ann"));
    auto again = Reloaded(c->idItem());
    ASSERT_EQ(again->Count(), 1);
    EXPECT_TRUE(again->Get(0)->Favorite());
    EXPECT_EQ(again->Get(0)->GetFieldByID(1), QStringLiteral("Ann"));
    EXPECT_EQ(again->Get(0)->Subject(), QStringLiteral("Ann"));
    // Decoding goes through the same fields as an edit but must not mark the contact as changed.
    EXPECT_FALSE(again->Get(0)->Modified());
}

TEST_F(ContactDBTest, valuesOfEveryKindAreStoredAndReadBack) {
    TContactList list(*DB);
    TContactFieldList& fields = list.Fields();
    const qsizetype yes = fields.AddField(QStringLiteral("Vegan"), ftYesNo);
    fields.Get(yes)->SetValues({QStringLiteral("Yes"), QStringLiteral("No")});
    const qsizetype check = fields.AddField(QStringLiteral("Pets"), ftCheckList);
    fields.Get(check)->SetValues({QStringLiteral("Cat"), QStringLiteral("Dog")});
    const qsizetype combo = fields.AddField(QStringLiteral("Size"), ftComboBox);
    fields.Get(combo)->SetValues({QStringLiteral("S"), QStringLiteral("M")});
    fields.Store(false);
    // AddField gives a position in the list, whereas contacts address fields by identifier. The
    // identifiers are read once the definitions are stored.
    const qint32 yesID = fields.Get(yes)->idField();
    const qint32 checkID = fields.Get(check)->idField();
    const qint32 comboID = fields.Get(combo)->idField();

    TContact* c = list.AddNew();
    EXPECT_EQ(c->GetFieldByID(yesID), QStringLiteral("No")); // unset yes/no reads its second text
    c->SetFieldByID(yesID, QStringLiteral("Yes"));
    // Only the defined choices are kept, whatever their case: Bird goes, as do the empty entry and
    // the blanks, and dog keeps the spelling typed. What comes back is "dog, Cat".
    c->SetFieldByID(checkID, QStringLiteral(" dog, Bird ,,Cat"));
    // The combo box takes the text as typed and does not turn it into the defined M.
    c->SetFieldByID(comboID, QStringLiteral("m"));
    c->SetFieldByID(15, QStringLiteral("31/02/1990")); // no date: stays empty
    EXPECT_TRUE(c->GetFieldByID(15).isEmpty());
    c->SetFieldByID(15, QStringLiteral("04/05/1990"));
    c->SetFieldByID(99, QStringLiteral("line one\r\nline two"));
    // A tab in this field becomes a space, while field 99 above keeps its line break.
    c->SetFieldByID(1, QStringLiteral("Tab\there"));
    EXPECT_EQ(c->GetFieldByID(1), QStringLiteral("Tab here"));
    // The changed date fields are listed until the contact is stored, and Store empties the list.
    EXPECT_TRUE(c->DateFieldsChanged().contains(QStringLiteral("15")));
    c->Store(false);
    EXPECT_TRUE(c->DateFieldsChanged().isEmpty());
    // Field 15 is written as 0000000F, followed by the length 5 and the date as a whole number of
    // days. No date format enters the row, which is why the display can follow the settings later.
    EXPECT_TRUE(StoredData(c->idItem()).contains("0000000F0005" + QByteArray::number(qint64(TDateTime::EncodeDate(1990, 5, 4).Value()))));

    auto again = Reloaded(c->idItem());
    ASSERT_EQ(again->Count(), 1);
    TContact* r = again->Get(0);
    EXPECT_EQ(r->GetFieldByID(yesID), QStringLiteral("Yes"));
    EXPECT_EQ(r->GetFieldByID(checkID), QStringLiteral("dog, Cat"));
    EXPECT_EQ(r->GetFieldByID(comboID), QStringLiteral("m"));
    EXPECT_EQ(r->GetFieldByID(15), QStringLiteral("04/05/1990"));
    EXPECT_EQ(r->GetFieldByID(99), QStringLiteral("line one\r\nline two"));
    EXPECT_TRUE(r->IsEqual(*c));

    // The display follows the current date format.
    TFormatSettings fs = *FormatSettings();
    fs.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    fs.DateSeparator = QLatin1Char('-');
    SetFormatSettings(fs);
    EXPECT_EQ(Reloaded(c->idItem())->Get(0)->GetFieldByID(15), QStringLiteral("1990-05-04"));
}

TEST_F(ContactDBTest, decodedValuesReadTheSameWhicheverIsAskedFirst) {
    // Multi-byte text, markup, a date, records out of field order, a repeated
    // record (the last one counts) and a record cut short by the end.
    QByteArray data;
    AppendFieldDataRecord(data, 2, QStringLiteral("M\u00FCller \U0001F600"));
    AppendFieldDataRecord(data, 1, QStringLiteral("J\u00FCrgen"));
    AppendFieldDataRecord(data, 99, QStringLiteral("<b>bold</b> &amp; more"));
    AppendFieldDataRecord(data, 15, QString::number(qint64(TDateTime::EncodeDate(1990, 5, 4).Value())));
    AppendFieldDataRecord(data, 1, QStringLiteral("J\u00F6rg"));
    AppendFieldDataRecord(data, 21, QStringLiteral("\u00C4rzte GmbH"));
    // This cuts three characters off the record added last, so its length now claims more than is
    // there. Its text must be read up to the end and give the shortened company name. The
    // characters cut are single bytes, so none is split.
    data.chop(3);
    // Order 0 asks for the plain value first, order 1 for the markup, and order 2 encodes before
    // anything was read. All three must end with the same values, or a contact would depend on who
    // looked at it first.
    const auto check = [&](int order) {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        c->DecodeFieldsData(data);
        if (order == 1) EXPECT_EQ(c->GetFieldByIDHTML(99), QStringLiteral("<b>bold</b> &amp; more"));
        if (order == 2) {
            // Encoded before any value was read.
            TContact* early = list.AddNew();
            early->DecodeFieldsData(c->EncodeFieldsData());
            EXPECT_EQ(early->GetFieldByID(1), QStringLiteral("J\u00F6rg"));
            EXPECT_EQ(early->GetFieldByID(15), QStringLiteral("04/05/1990"));
        }
        // Field 1 occurs twice in the data, and the later record wins.
        EXPECT_EQ(c->GetFieldByID(1), QStringLiteral("J\u00F6rg"));
        EXPECT_EQ(c->GetFieldByID(2), QStringLiteral("M\u00FCller \U0001F600"));
        // The plain value loses the tags but keeps the entity as it is written.
        EXPECT_EQ(c->GetFieldByID(99), QStringLiteral("bold &amp; more"));
        EXPECT_EQ(c->GetFieldByIDHTML(99), QStringLiteral("<b>bold</b> &amp; more"));
        EXPECT_EQ(c->GetFieldByID(15), QStringLiteral("04/05/1990"));
        EXPECT_EQ(c->GetFieldByID(21), QStringLiteral("\u00C4rzte G"));
        // Written again, the values come back as they were read.
        TContact* copy = list.AddNew();
        // Goes from decoded values to records and back. Nothing may be lost, and the shortened
        // field must come out as an ordinary complete record.
        copy->DecodeFieldsData(c->EncodeFieldsData());
        EXPECT_TRUE(copy->IsEqual(*c)) << order;
        EXPECT_EQ(copy->GetFieldByID(21), QStringLiteral("\u00C4rzte G"));
    };
    for (int order = 0; order < 3; ++order) check(order);
}

TEST_F(ContactDBTest, recordsOfDisabledFieldsAreDroppedAndSettingOneEnablesIt) {
    TContactList list(*DB);
    TContactFieldList& fields = list.Fields();
    ASSERT_LT(fields.EnabledCount(), fields.Count());
    // The enabled fields stand first in the list, so the position EnabledCount() is that of the
    // first disabled one. The check before it makes sure that there is one.
    const qint32 disabled = fields.Get(fields.EnabledCount())->idField();
    TContact* c = list.AddNew();
    // An empty value must not switch the field on; a real text does, as the end of this test
    // shows.
    c->SetFieldByID(disabled, QString());
    EXPECT_LE(fields.FindField(disabled)->Enabled(), 0);
    c->SetFieldByID(1, QStringLiteral("Kept"));
    c->Store(false);
    // A record of a field that is switched off (and one that is not defined).
    QByteArray data = StoredData(c->idItem());
    AppendFieldDataRecord(data, disabled, QStringLiteral("hidden"));
    AppendFieldDataRecord(data, 0x7FFF0000, QStringLiteral("unknown"));
    // The row is changed by direct SQL, because a contact would not write records of such fields
    // itself.
    TWriteTransaction tr(*DB);
    TSQL& sql = *DB->PrepareWriteSQL(1, QStringLiteral("update ContactEditView set FieldsData=:P0 where idContact=:P1"));
    sql.Params()[0].SetAsRawByteString(data);
    sql.Params()[1].SetAsInt64(c->idItem());
    sql.ExecQuery();
    tr.Commit();
    auto again = Reloaded(c->idItem());
    TContact* r = again->Get(0);
    EXPECT_TRUE(r->GetFieldByID(disabled).isEmpty());
    // A real change is needed here, as Store has to write the records anew for the two foreign
    // ones to disappear.
    r->SetFieldByID(1, QStringLiteral("Changed"));
    r->Store(false);
    // What is left is field 1 with length 7 and its new text.
    EXPECT_EQ(StoredData(c->idItem()), QByteArray("000000010007Changed"));

    c->SetFieldByID(disabled, QStringLiteral("now shown"));
    EXPECT_GT(fields.FindField(disabled)->Enabled(), 0);
    EXPECT_EQ(c->GetFieldByID(disabled), QStringLiteral("now shown"));
}

TEST_F(ContactDBTest, equalityIgnoresBlanksAndTheStreamCarriesTheValues) {
    TContactList list(*DB);
    TContact* a = list.AddNew();
    TContact* b = list.AddNew();
    a->SetFieldByID(1, QStringLiteral("Ann"));
    a->SetFieldByID(99, QStringLiteral("a | \"quoted\" note"));
    // The surrounding blanks do not count in the comparison with the same name above.
    b->SetFieldByID(1, QStringLiteral("  Ann "));
    b->SetFieldByID(99, QStringLiteral("a | \"quoted\" note"));
    EXPECT_TRUE(a->IsEqual(*b));
    b->SetFieldByID(2, QStringLiteral("Berg"));
    EXPECT_FALSE(a->IsEqual(*b));

    a->SetFavorite(true);
    TMemoryStream stream;
    a->StoreToStream(stream);
    TContact* c = list.AddNew();
    // Writing leaves the position at the end, so it has to go back to 0 before the contact can be
    // read.
    stream.SetPosition(0);
    c->LoadFromStream(stream);
    EXPECT_EQ(c->GetFieldByID(1), QStringLiteral("Ann"));
    EXPECT_EQ(c->GetFieldByIDHTML(99), a->GetFieldByIDHTML(99));
    EXPECT_TRUE(c->Favorite());
    EXPECT_EQ(c->AvaColor(), a->AvaColor());

    // A truncated record raises and changes nothing.
    TMemoryStream cut(stream.Data().left(stream.Size() - 3));
    TContact* d = list.AddNew();
    d->SetFieldByID(1, QStringLiteral("Untouched"));
    EXPECT_THROW(d->LoadFromStream(cut), EStreamError);
    EXPECT_EQ(d->GetFieldByID(1), QStringLiteral("Untouched"));
}

TEST_F(ContactDBTest, aContactStoredWithoutColourGetsItsIdentifiersColour) {
    TContactList list(*DB);
    TContact* c = list.AddNew();
    c->SetFieldByID(1, QStringLiteral("Grey"));
    // The value 0 stands for no colour. It is replaced by one worked out from the identifier, so
    // each reload shows the same colour.
    c->SetAvaColor(0);
    c->Store(false);
    auto first = Reloaded(c->idItem());
    EXPECT_EQ(first->Get(0)->AvaColor(), TContact::ColorOfID(c->idItem()));
    EXPECT_EQ(Reloaded(c->idItem())->Get(0)->AvaColor(), first->Get(0)->AvaColor());
}

TEST_F(ContactDBTest, anIdentifierListLoadsOnlyNumbers) {
    TContactList list(*DB);
    TContact* c = list.AddNew();
    c->SetFieldByID(1, QStringLiteral("One"));
    c->Store(false);
    TContactList loaded(*DB);
    // Of the three parts between the commas only the last is a number. The others are dropped and
    // never become part of the condition, so exactly one contact is loaded.
    loaded.Load(QStringLiteral("1) or (1=1, x,%1").arg(c->idItem()));
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Get(0)->idItem(), c->idItem());
    // Loading into a list that already holds the contact must not make it appear twice.
    loaded.LoadAll();
    EXPECT_EQ(loaded.Count(), 1);
}

TEST_F(ContactDBTest, textsOfTheCard) {
    TContactList list(*DB);
    TContact* c = list.AddNew();
    c->SetFieldByID(1, QStringLiteral("Ann"));
    c->SetFieldByID(21, QStringLiteral("Acme"));
    // This e-mail field comes first but holds no address, so GetFirstEMail has to go on to field
    // 11.
    c->SetFieldByID(5, QStringLiteral("not an address"));
    c->SetFieldByID(11, QStringLiteral("Ann <ann@example.org>"));
    c->SetFieldByID(3, QStringLiteral("  555 1234 "));
    // Fields 6 and 7 belong to one address and are joined by a space, or by line breaks in the
    // full text. Field 28 belongs to another address and must stay out of the first one.
    c->SetFieldByID(6, QStringLiteral("Main St 1"));
    c->SetFieldByID(7, QStringLiteral("Springfield"));
    c->SetFieldByID(28, QStringLiteral("Elsewhere"));
    c->SetTags(QStringLiteral("friends"));
    EXPECT_EQ(c->GetShortText(), QStringLiteral("Ann\r\nAcme"));
    EXPECT_EQ(c->GetFirstEMail(), QStringLiteral("Ann <ann@example.org>"));
    EXPECT_EQ(c->GetFirstPhone(), QStringLiteral("555 1234"));
    EXPECT_EQ(c->GetFirstAddress(), QStringLiteral("Main St 1 Springfield"));
    const QString full = c->GetFullText();
    EXPECT_TRUE(full.contains(QStringLiteral("Main St 1\r\nSpringfield\r\n"))) << full.toStdString();
    EXPECT_TRUE(full.endsWith(QStringLiteral("friends")));
    EXPECT_FALSE(c->GetForNoteText().endsWith(QLatin1Char('\n')));
    EXPECT_FALSE(c->IsEmpty());
    // A contact just added, with nothing set, counts as empty.
    EXPECT_TRUE(list.AddNew()->IsEmpty());
}

TEST_F(ContactDBTest, groupRowsAreWrittenAndReadWithTheirName) {
    // The second argument makes it a list of groups: new entries get identifiers of the group type
    // and take their subject from field 80.
    TContactList groups(*DB, true);
    TContact* g = groups.AddNew();
    EXPECT_EQ(ItemTypeOfID(g->idItem()), itContGroup);
    g->SetFieldByID(80, QStringLiteral("Friends"));
    EXPECT_EQ(g->Subject(), QStringLiteral("Friends"));
    g->SetIndex(3);
    g->Store(false);
    TContactList again(*DB, true);
    again.LoadAll();
    TContact* r = static_cast<TContact*>(again.FindItem(g->idItem()));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Subject(), QStringLiteral("Friends"));
    EXPECT_EQ(r->GetFieldByID(80), QStringLiteral("Friends"));
    EXPECT_EQ(r->Index(), 3);
    // Collected addresses are a list of their own.
    TContactList collected(*DB, false, true);
    collected.AddNew()->SetFieldByID(11, QStringLiteral("x@example.org"));
    collected.Get(0)->Store(false);
    TContactList ordinary(*DB);
    ordinary.LoadAll();
    EXPECT_EQ(ordinary.FindItem(collected.Get(0)->idItem()), nullptr);
    TContactList collectedAgain(*DB, false, true);
    collectedAgain.LoadAll();
    EXPECT_NE(collectedAgain.FindItem(collected.Get(0)->idItem()), nullptr);
}

TEST_F(ContactDBTest, aCopyIntoAListWithoutTheFieldAddsItsDefinition) {
    TContactList source(*DB);
    // The definition is added to this list only and is not stored, so the target list, loaded from
    // the database, cannot know it.
    const qsizetype custom = source.Fields().AddField(QStringLiteral("Shoe size"), ftText);
    ASSERT_GE(custom, 0);
    TContact* a = source.AddNew();
    a->SetFieldByID(1, QStringLiteral("Ann"));
    a->SetFieldByID(source.Fields().Get(custom)->idField(), QStringLiteral("38"));
    a->SetFavorite(true);
    TContactList target(*DB);
    ASSERT_EQ(target.Fields().IndexOfField(QStringLiteral("Shoe size"), ftText, false), -1);
    TContact* b = target.AddNew();
    // Assign must bring the missing definition into the target's field list before it can place
    // the value there.
    b->Assign(*a, false);
    EXPECT_EQ(b->GetFieldByID(1), QStringLiteral("Ann"));
    EXPECT_EQ(b->Subject(), QStringLiteral("Ann"));
    EXPECT_TRUE(b->Favorite());
    const qsizetype added = target.Fields().IndexOfField(QStringLiteral("Shoe size"), ftText, false);
    ASSERT_GE(added, 0);
    // GetField takes the position in the target's field list, which need not be the one the field
    // has in the source.
    EXPECT_EQ(b->GetField(added), QStringLiteral("38"));
}

TEST_F(ContactDBTest, contactsTakenOverFromAListOfAnotherConnectionBelongToTheTakingListAndItsConnection) {
    TContactList writer(*DB);
    for (const char* name : {"Ann", "Bob"}) {
        TContact* c = writer.AddNew();
        c->SetFieldByID(1, QString::fromLatin1(name));
        c->SetFieldByID(2, QStringLiteral("Lee"));
    }
    writer.Store(false);
    const qint64 bob = writer.Get(1)->idItem();
    TContactList mine(*DB);
    TContact* kept = mine.AddNew();
    kept->SetFieldByID(1, QStringLiteral("Cy"));
    // Ids looked up before: the index follows what is taken over.
    EXPECT_EQ(mine.FindItem(bob), nullptr);
    std::vector<TContact*> read;
    {
        // Read as a refresh thread reads: its own connection, its own list.
        std::unique_ptr<TDB> other = Connect(QStringLiteral("SYSDBA"));
        // Declared after its connection, the list is destroyed before it when the block ends.
        // Anything still tied to either one would then show up in the checks below.
        TContactList theirs(*other);
        theirs.LoadAll();
        ASSERT_EQ(theirs.Count(), 2);
        for (qsizetype i = 0; i < theirs.Count(); ++i) {
            read.push_back(theirs.Get(i));
            // Made through the reading connection.
            theirs.Get(i)->GetAttachments();
        }
        mine.TakeItems(theirs);
        EXPECT_TRUE(theirs.IsEmpty());
    }
    // Nothing of what was taken went with the reading list or its connection.
    ASSERT_EQ(mine.Count(), 3);
    EXPECT_EQ(mine.Get(0), kept);
    for (qsizetype i = 1; i < mine.Count(); ++i) {
        TContact* c = mine.Get(i);
        // The same objects must arrive, not copies. Position 0 is the contact that was there
        // before, so entry 1 of this list matches entry 0 of those read.
        EXPECT_EQ(c, read[size_t(i - 1)]);
        EXPECT_EQ(&c->GetList(), &mine);
        EXPECT_EQ(&c->DB(), DB.get());
        EXPECT_EQ(&c->GetAttachments().DB(), DB.get());
        EXPECT_EQ(c->GetFieldByID(2), QStringLiteral("Lee"));
        EXPECT_FALSE(c->Modified());
    }
    // One contact was there and two were taken over in order, so the second of them stands at
    // position 2.
    EXPECT_EQ(mine.FindItem(bob), mine.Get(2));
    // Taken items are stored through the taking list's connection.
    mine.Get(2)->SetFieldByID(2, QStringLiteral("Park"));
    mine.Get(2)->Store(false);
    EXPECT_EQ(Reloaded(bob)->Get(0)->GetFieldByID(2), QStringLiteral("Park"));
}

TEST_F(ContactDBTest, aFullCopyOfAStoredRowTakesItsValuesWholeAndResolvesLinksThroughItsOwnList) {
    TContactList writer(*DB);
    TContact* w = writer.AddNew();
    w->SetFieldByID(1, QStringLiteral("Ann"));
    w->SetFieldByID(2, QStringLiteral("Lee"));
    // The link names the very database the contact is stored in, so reading it back needs the
    // contact's list and connection.
    const QString link = QStringLiteral("vexa://") + DB->DatabaseName() + QStringLiteral("/notes/5");
    w->SetFieldByIDHTML(99, QStringLiteral("See <a href=\"%1\">the note</a>").arg(link));
    w->SetFavorite(true);
    w->Store(false);
    const qint64 id = w->idItem();
    // The window's copy, read before the change made elsewhere.
    auto mineList = Reloaded(id);
    TContact* mine = mineList->Get(0);
    // From here the window's copy is out of date in two fields, and Assign has to bring both over.
    w->SetFieldByID(2, QStringLiteral("Park"));
    w->SetFieldByID(21, QStringLiteral("Acme"));
    w->Store(false);
    auto fresh = Reloaded(id);
    ASSERT_EQ(fresh->Count(), 1);
    // Taken now because the source is freed before the comparison.
    const TDateTime stamp = fresh->Get(0)->LastChanged();
    // With true the copy is complete: it takes over the time of the last change as well and does
    // not count as modified, unlike a copy into a new contact.
    mine->Assign(*fresh->Get(0), true);
    // The source goes, as a refresh frees its result: the copy stands alone.
    fresh.reset();
    EXPECT_EQ(mine->Subject(), QStringLiteral("Ann Park"));
    EXPECT_EQ(mine->GetFieldByID(2), QStringLiteral("Park"));
    EXPECT_EQ(mine->GetFieldByID(21), QStringLiteral("Acme"));
    EXPECT_TRUE(mine->Favorite());
    EXPECT_EQ(mine->LastChanged(), stamp);
    EXPECT_FALSE(mine->Modified());
    // The link is resolved only now, after the source list has gone, and so must go through the
    // copy's own list.
    EXPECT_TRUE(mine->GetFieldByIDHTML(99).contains(link)) << mine->GetFieldByIDHTML(99).toStdString();
    EXPECT_EQ(mine->GetFieldByID(99), QStringLiteral("See the note"));

    // Where a before-change hook listens the copy goes value by value, and
    // the hook hears it.
    w->SetFieldByID(21, QStringLiteral("Beta"));
    w->Store(false);
    fresh = Reloaded(id);
    int heard = 0;
    // The listener is connected after the first full copy, so that one ran without it and this one
    // has to take the other path. Both must give the same values, subject and link.
    const TListenerHandle beforeChangeHook1 = mineList->OnBeforeChange.Connect([&heard](TVexaItem&) { ++heard; });
    mine->Assign(*fresh->Get(0), true);
    EXPECT_GT(heard, 0);
    EXPECT_EQ(mine->GetFieldByID(21), QStringLiteral("Beta"));
    EXPECT_EQ(mine->Subject(), QStringLiteral("Ann Park"));
    EXPECT_TRUE(mine->GetFieldByIDHTML(99).contains(link));
}

// Tells the shared suite how to handle contacts: how to make a list, change an item, and find the
// result in the tables.
struct ContactTraits {
    using TList = TContactList;
    static constexpr bool HasTrash = true;
    static void Prepare(TDB&) {}
    static std::unique_ptr<TList> MakeList(TDB& db, bool trash) {
        // The fourth argument asks for the list of trashed contacts. The two before it are those
        // for groups and collected addresses and stay off.
        return std::make_unique<TList>(db, false, false, trash);
    }
    static TVexaItem* NewItem(TList& list) { return list.AddNew(); }
    // Field 1 alone makes up the subject of such a contact, so StoredText finds the same text in
    // the Subject column.
    static void ChangeShared(TVexaItem& item, const QString& text) {
        static_cast<TContact&>(item).SetFieldByID(1, text);
    }
    static QString StoredText(TDB& db, qint64 id) {
        return db.ReadFieldAsUTF8String(QStringLiteral("select Subject from ContactEditView where idContact=:P0"), id);
    }
    // The position is kept for each user apart from the contact's row. Adding 1 always gives a new
    // value, so there is something to store, and UserRows counts the rows it leaves in IndexView.
    static void ChangeUserData(TVexaItem& item) { item.SetIndex(item.Index() + 1); }
    static int UserRows(TDB& db, qint64 id) {
        return db.ReadFieldAsInteger(QStringLiteral("select count(*) from IndexView where idParent=0 and idItem=:P0"), id);
    }
};

} // namespace

namespace vexatest {
// This stands in namespace vexatest because the suite is named without a qualifier. The traits in
// the unnamed namespace above can still be reached from here.
INSTANTIATE_TYPED_TEST_SUITE_P(Contacts, ItemStoreSuite, ::testing::Types<ContactTraits>);
}
