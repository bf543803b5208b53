// Password entries, their field definitions and password groups on the
// program database: values by position and by field, the field data split
// and its damaged forms, copies and pastes, the group tree, members and
// group names, identifier lists from outside, restoring, readable texts,
// and secrets kept out of logs and status texts.
#include "core/db/DB.h"
#include "core/db/SQLLog.h"
#include "core/db/WriteTransaction.h"
#include "core/items/FieldData.h"
#include "core/items/ItemIDList.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/ItemWrites.h"
#include "core/items/Links.h"
#include "core/db/ColumnCrypto.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/items/MemoryStream.h"
#include "core/items/PassEntry.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/items/tests/ItemStoreSuite.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/Status.h"

#include <gtest/gtest.h>

namespace {

// The markup characters are there on purpose: a value passed through HTML escaping or stripping on
// its way to the database or a stream would no longer equal this string, so a plain comparison is
// enough to notice it.
const QString PassSecret = QStringLiteral("S3cr3t<&>Pa55");

// Adds to the item fixture the shortcuts the tests share: entries and groups made through their
// lists, and the two field data columns read and written directly with SQL. The direct path lets a
// test plant bytes that the list classes would not write themselves, and compare what a store
// really left in the row.
class PassEntryDBTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        vexatest::ItemDBTest::SetUp();
        // Field names and the saving status come from language texts, so the ones the tests
        // compare with are fixed here. The base set-up has to run first and the field lists have
        // to be built afterwards, in the tests themselves.
        SetLangTexts({{179, QStringLiteral("Me")},
                      {226, QStringLiteral("Notes")},
                      {1005, QStringLiteral("Saving password entries...")},
                      {6851, QStringLiteral("Title")},
                      {6852, QStringLiteral("User name")},
                      {6853, QStringLiteral("Password")},
                      {6855, QStringLiteral("Web address")}});
    }
    // Stores one entry through a list of its own and answers its identifier. The entry pointer
    // comes from the list and is not used beyond it; the identifier is taken while the list is
    // still there. An empty password leaves field 803 unset instead of storing an empty value.
    qint64 NewEntry(TDB& db, const QString& title, const QString& password = QString()) {
        TPassEntryList list(db);
        TPassEntry* e = list.AddNew();
        e->SetFieldByID(801, title);
        if (!password.isEmpty()) e->SetFieldByID(803, password);
        e->Store(false);
        return e->idItem();
    }
    qint64 NewEntry(const QString& title, const QString& password = QString()) { return NewEntry(*DB, title, password); }
    // A parent of 0 leaves the group at the top level. Members are passed as text, unchecked, so a
    // test can hand in duplicates or words that are no identifiers. Storing the list saves the
    // group together with its members; no separate call to StorePassEntries is needed here.
    qint64 NewGroup(const QString& title, qint64 parent = 0, const QStringList& members = {}) {
        TPassGroupList list(*DB);
        TPassGroup* g = list.AddNew();
        g->SetTitle(title);
        if (parent) g->SetidParent(parent);
        for (const QString& m : members) g->AddPassEntry(m);
        list.Store(false);
        return g->idItem();
    }
    // Answers the field data as one run of bytes, whichever way it was divided: the first column,
    // then the overflow column, which adds nothing when the value was short enough for one. A row
    // must exist for the identifier, since the result of the query is not checked.
    QByteArray StoredData(qint64 id) {
        TSQL& q = *DB->PrepareReadSQL(
            QStringLiteral("select FieldsData,FieldsData2 from PassEntries where idPassEntry=:P0"));
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        // The sum is a new byte array, so it stays valid when the statement is closed below. The
        // statement itself comes from the database object and is not released here.
        QByteArray data = q.Fields(0).AsRawByteString() + q.Fields(1).AsRawByteString();
        q.Close();
        return data;
    }
    // Plants any bytes as an entry's field data, damaged ones included, past the checks of the
    // entry classes. A list loaded earlier does not see the change, so tests load a fresh one
    // afterwards.
    void WriteData(qint64 id, const QByteArray& data) {
        // Dividing with the program's own function and limit keeps the planted row in the layout a
        // regular store gives it, so that only the content can be what a test trips over.
        const auto [head, rest] = SplitFieldData(data, PassEntryFieldDataSplit);
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("update PassEntries set FieldsData=:P0,FieldsData2=:P1 where idPassEntry=:P2"));
        sql.Params()[0].SetAsRawByteString(head);
        // An empty remainder is written as null, not as an empty string. With the 2000 byte limit,
        // 43 bytes of data fill the first column alone and this parameter is cleared.
        if (rest.isEmpty())
            sql.Params()[1].Clear();
        else
            sql.Params()[1].SetAsRawByteString(rest);
        sql.Params()[2].SetAsInt64(id);
        sql.ExecQuery();
        tr.Commit();
    }
    // A user field made by SQL; answers its id.
    qint32 InsertField(const QString& name, int enabled, int type = 0) {
        // Starting at 20000 keeps made-up fields clear of the built-in identifiers, which the
        // tests use from 801 to 899.
        const qint32 id = 20000 + qint32(RandomBelow(100000));
        // The name is placed inside quotes in the statement text, not bound as a parameter, so
        // callers pass plain words without an apostrophe. A field list built before this insert
        // does not know the field; the tests construct a new list after calling it.
        Exec(QStringLiteral("insert into PassEntryFields (idField,LastChanged,Enabled,Name,FieldType,DefFieldIndex) "
                            "values (%1,'1.1.2020',%2,'%3',%4,10)")
                 .arg(id)
                 .arg(enabled)
                 .arg(name)
                 .arg(type));
        return id;
    }
    // Lists load by text holding one or more identifiers, separated by commas, hence the
    // conversion at nearly every load.
    static QString Id(qint64 id) { return QString::number(id); }
};

} // namespace

// Built-in fields take their names from the language texts until they are renamed. Title accepts a
// new name and keeps it over a store and a reload; the notes field ignores one.
TEST_F(PassEntryDBTest, fieldNamesFollowTheRule) {
    TPassEntryFieldList fields(*DB);
    ASSERT_EQ(fields.EnabledCount(), 5);
    EXPECT_EQ(fields.GetEnabledID(), QStringLiteral("801,802,803,805,899"));
    EXPECT_EQ(fields.FindField(801)->GetName(), QStringLiteral("Title"));
    EXPECT_EQ(fields.FindField(805)->GetName(), QStringLiteral("Web address"));
    // Being masked belongs to the definition, and password has it from the start while user name
    // does not. The next test turns it on for the user name and finds it in the FieldType column.
    EXPECT_TRUE(fields.FindField(803)->Masked());
    EXPECT_FALSE(fields.FindField(802)->Masked());
    TPassEntryField* notes = fields.FindField(899);
    notes->SetName(QStringLiteral("Remarks"));
    EXPECT_EQ(notes->GetName(), QStringLiteral("Notes")) << "the notes field keeps its language text";
    TPassEntryField* title = fields.FindField(801);
    title->SetName(QStringLiteral("Site"));
    EXPECT_EQ(title->GetName(), QStringLiteral("Site"));
    fields.Store(false);
    TPassEntryFieldList loaded(*DB);
    EXPECT_EQ(loaded.FindField(801)->GetName(), QStringLiteral("Site"));
    // The refused rename must not leave a trace either: storing the list writes no definition row
    // for the notes field, although SetName was called on it.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from PassEntryFields where idField=899")), 0);
}

// The same call is made twice, first by a login whose field definitions are read-only, then by the
// owner. The refusal is silent: nothing is thrown, the flag stays off and the field does not count
// as modified, so a caller has to look at Masked() to learn what happened.
TEST_F(PassEntryDBTest, maskedIsRefusedWithoutTheDefinitionRight) {
    ConnectSecondLogin();
    ASSERT_TRUE(User->ContFieldReadOnly());
    {
        TPassEntryFieldList fields(*User);
        TPassEntryField* user = fields.FindField(802);
        user->SetMasked(true);
        EXPECT_FALSE(user->Masked());
        EXPECT_FALSE(user->Modified());
        // Storing after the refusal shows that nothing slipped into the list unnoticed: FieldType
        // is still 0 when read over the other connection.
        fields.Store(false);
    }
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select FieldType from PassEntryFields where idField=802")), 0);

    TPassEntryFieldList fields(*DB);
    TPassEntryField* user = fields.FindField(802);
    user->SetMasked(true);
    EXPECT_TRUE(user->Masked());
    EXPECT_TRUE(user->Modified());
    fields.Store(false);
    // A masked field is kept as FieldType 1. The fresh list below then shows that the value is
    // also read back as masked, and not just written.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select FieldType from PassEntryFields where idField=802")), 1);
    TPassEntryFieldList again(*DB);
    EXPECT_TRUE(again.FindField(802)->Masked());
}

// Four records are planted: two of enabled fields, one of a field that exists but is switched off,
// and one whose identifier has no definition. Loading keeps the first two, and the next store
// writes just those, so opening and saving an entry removes the other data for good.
TEST_F(PassEntryDBTest, recordsOfFieldsNotEnabledAreDroppedAndGoneAfterTheNextStore) {
    const qint32 off = InsertField(QStringLiteral("PIN"), 0);
    const qint64 id = NewEntry(QStringLiteral("placeholder"));
    QByteArray data;
    AppendFieldDataRecord(data, 801, QStringLiteral("Bank"));
    AppendFieldDataRecord(data, off, QStringLiteral("1234"));
    AppendFieldDataRecord(data, 803, PassSecret);
    AppendFieldDataRecord(data, 31337, QStringLiteral("unknown"));
    WriteData(id, data);

    TPassEntryList list(*DB);
    list.Load(Id(id));
    ASSERT_EQ(list.Count(), 1);
    TPassEntry* e = list.Get(0);
    EXPECT_EQ(e->GetFieldByID(801), QStringLiteral("Bank"));
    EXPECT_EQ(e->GetFieldByID(803), PassSecret) << "a masked value is plain text, markup characters and all";
    EXPECT_EQ(e->GetFieldByID(off), QString());
    // Some change is needed before the store, and the icon is one that has nothing to do with the
    // field values. The stored bytes shrink all the same, because the field data is written anew
    // from what was loaded.
    e->SetIconIndex(3);
    e->Store(false);
    // The expected bytes are built with the same record function and in the same order, 801 before
    // 803, so the comparison covers the record heads and the order as well as the values.
    QByteArray expected;
    AppendFieldDataRecord(expected, 801, QStringLiteral("Bank"));
    AppendFieldDataRecord(expected, 803, PassSecret);
    EXPECT_EQ(StoredData(id), expected);
}

// Damage costs the values it touches, not the entry: loading must not throw and the entry must
// still be in the list.
TEST_F(PassEntryDBTest, damagedFieldDataIsReadAsFarAsTheBytesGo) {
    const qint64 id = NewEntry(QStringLiteral("placeholder"));
    QByteArray data;
    AppendFieldDataRecord(data, 801, QStringLiteral("Mail"));
    AppendFieldDataRecord(data, 802, QStringLiteral("ann@example.org"));
    // Cut in the middle of the second value, then a record head alone.
    for (const QByteArray& damaged : {data.left(data.size() - 5), data.left(16 + 12 + 3), QByteArray("0000032")}) {
        WriteData(id, damaged);
        TPassEntryList list(*DB);
        ASSERT_NO_THROW(list.Load(Id(id)));
        ASSERT_EQ(list.Count(), 1);
        // For the 38 and 31 byte cases the first record is whole, so its title must be readable.
        // The 7 byte case passes by the size test, as there is no title to expect.
        EXPECT_TRUE(damaged.size() < 16 || list.Get(0)->GetFieldByID(801) == QStringLiteral("Mail"));
    }
}

TEST_F(PassEntryDBTest, longFieldDataIsSplitAt2000BytesAndOverlongValuesAreCut) {
    TPassEntryList list(*DB);
    TPassEntry* e = list.AddNew();
    e->SetFieldByID(801, QStringLiteral("Long"));
    // Sized so that the whole comes to exactly 2500 bytes: two heads of 12, the 4 bytes of "Long"
    // and 2472 bytes of notes. One column then holds 2000 bytes and the other the remaining 500.
    const QString notes(2500 - 2 * 12 - 4, u'n');
    e->SetNotesHTML(notes);
    e->Store(false);
    const QByteArray data = StoredData(e->idItem());
    EXPECT_EQ(data.size(), 2500);
    // Asks the database for the length of the first column alone. StoredData joins both columns
    // and could not tell where the split lies.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select octet_length(FieldsData) from PassEntries where "
                                                    "idPassEntry=:P0"),
                                     e->idItem()),
              2000);
    TPassEntryList loaded(*DB);
    loaded.Load(Id(e->idItem()));
    ASSERT_EQ(loaded.Count(), 1);
    // The split falls in the middle of the notes value, so getting it back whole proves that the
    // columns are joined before the records are read.
    EXPECT_EQ(loaded.Get(0)->GetNotesHTML(), notes);

    // A masked value over the record's limit: cut at a character boundary.
    TPassEntry* big = list.AddNew();
    big->SetFieldByID(801, QStringLiteral("Big"));
    // This letter takes two bytes in UTF-8, so 40000 of them make 80000 bytes. What comes back is
    // half the byte limit in whole letters: the tail is lost without an error, but no letter is
    // broken in two.
    big->SetFieldByID(803, QString(40000, QChar(0xE9)));
    big->Store(false);
    TPassEntryList again(*DB);
    again.Load(Id(big->idItem()));
    ASSERT_EQ(again.Count(), 1);
    const QString cut = again.Get(0)->GetFieldByID(803);
    EXPECT_EQ(cut, QString(FieldDataMaxValueBytes / 2, QChar(0xE9)));
}

// Values can be set by field identifier or by position among the enabled fields. By identifier a
// field may be switched on along the way; by position nothing is added, and a position outside the
// range is answered with false.
TEST_F(PassEntryDBTest, settersByFieldAndPseudoFields) {
    TPassEntryList list(*DB);
    TPassEntry* e = list.AddNew();
    EXPECT_EQ(e->IconIndex(), -1);
    // A new entry has not been used yet, so its last use starts out equal to its change stamp.
    EXPECT_EQ(e->LastUsed().Value(), e->LastChanged().Value());
    // The title is a plain text field: given as HTML it loses its tags. Subject follows field 801
    // whichever setter was used.
    e->SetFieldByIDHTML(801, QStringLiteral("<b>Bank</b>"));
    EXPECT_EQ(e->Subject(), QStringLiteral("Bank"));
    EXPECT_EQ(e->GetFieldByID(801), QStringLiteral("Bank"));
    e->SetFieldByID(801, QStringLiteral("Shop"));
    EXPECT_EQ(e->Subject(), QStringLiteral("Shop"));
    EXPECT_FALSE(e->ChangeField(-1, QStringLiteral("x")));
    // Positions run from 0 to EnabledCount() - 1, so with the five standard fields position 5 is
    // the first one refused.
    EXPECT_FALSE(e->ChangeField(list.Fields().EnabledCount(), QStringLiteral("x"))) << "beyond the enabled fields";

    const qint32 off = InsertField(QStringLiteral("Account"), 0);
    // A second list is needed because the first one read its definitions before the field was
    // inserted.
    TPassEntryList withOff(*DB);
    TPassEntry* f = withOff.AddNew();
    const qint32 enabled = withOff.Fields().EnabledCount();
    f->SetFieldByID(off, QString());
    EXPECT_EQ(withOff.Fields().EnabledCount(), enabled) << "an empty value enables nothing";
    f->SetFieldByID(off, QStringLiteral("12-34"));
    EXPECT_EQ(withOff.Fields().EnabledCount(), enabled + 1);
    // The field that was switched on is placed after those already enabled, so its position equals
    // the former count. With five enabled fields before, it is found at 5 and the count becomes 6.
    EXPECT_EQ(withOff.Fields().IndexOfField(off, true), enabled);
    EXPECT_EQ(f->GetField(enabled), QStringLiteral("12-34"));

    e->SetTags(QStringLiteral("bank"));
    e->Store(false);
    // 893, 894 and 895 are answered from the entry's own stamps and tags, not from the field data.
    // The dates come as the same text with either getter; for the tags the HTML getter gives the
    // HTML form and the plain getter the plain one.
    EXPECT_EQ(e->GetFieldByID(893), DateTimeToStr(e->Created()));
    EXPECT_EQ(e->GetFieldByIDHTML(893), e->GetFieldByID(893));
    EXPECT_EQ(e->GetFieldByID(894), DateTimeToStr(e->LastChanged()));
    EXPECT_EQ(e->GetFieldByIDHTML(895), e->GetTagsHTML());
    EXPECT_EQ(e->GetFieldByID(895), e->GetTags());

    // LastUsed alone: stored, no change stamp.
    const TDateTime stamp = e->LastChanged();
    // Modified() has to become true, otherwise a new time of use would not be saved, yet the entry
    // must not look edited because somebody used it.
    e->SetLastUsed(TDateTime::EncodeDate(2024, 5, 6));
    EXPECT_TRUE(e->Modified());
    EXPECT_EQ(e->LastChanged().Value(), stamp.Value());
}

// GetFullText is the text that contains the password. The other texts drop the masked line
// altogether, label included, so nothing even hints that a password is set. Tags follow the fields
// after a blank line.
TEST_F(PassEntryDBTest, textsLeaveSecretsOut) {
    TPassEntryList list(*DB);
    TPassEntry* e = list.AddNew();
    e->SetFieldByID(801, QStringLiteral("Bank"));
    e->SetFieldByID(802, QStringLiteral("ann"));
    e->SetFieldByID(803, PassSecret);
    e->SetTags(QStringLiteral("money"));
    e->Store(false);
    EXPECT_EQ(e->GetFullText(), QStringLiteral("Title: Bank\r\nUser name: ann\r\nPassword: ") + PassSecret +
                                    QStringLiteral("\r\n\r\nmoney"));
    EXPECT_EQ(GetPassEntryText(*e), QStringLiteral("Title: Bank\r\nUser name: ann\r\n\r\nmoney"));
    EXPECT_EQ(GetVisiblePassEntryText(*e), GetPassEntryText(*e));
    EXPECT_EQ(e->GetHintText(), GetPassEntryText(*e));
    // The first call passes -1 as the type and the second names it; both must give the text
    // without the password.
    EXPECT_EQ(GetItemFullText(*DB, e->idItem(), -1, 0, false), GetPassEntryText(*e));
    EXPECT_EQ(GetItemFullText(*DB, e->idItem(), itPassEntry, 0, false), GetPassEntryText(*e));
    const qint64 group = NewGroup(QStringLiteral("Finance"));
    // Groups are asked for with the type of entries too, so the function has to tell the two apart
    // by the identifier. A group answers with its title.
    EXPECT_EQ(GetItemFullText(*DB, group, itPassEntry, 0, false), QStringLiteral("Finance"));
    EXPECT_FALSE(e->IsEmpty());
    EXPECT_TRUE(list.AddNew()->IsEmpty());
}

// Stores and deletes an entry with a known password and then searches the SQL log, the parameters
// kept for the main thread and the action log for it. Both logs are emptied first, so what is
// found comes from these steps.
TEST_F(PassEntryDBTest, noSecretReachesTheLogsOrTheStatusText) {
    ResetSQLLogForTesting();
    ClearActionLogForTesting();
    // A status has to be open before the store, since the store changes the text of the one that
    // belongs to the thread. The text is general and does not name the entry or its values.
    ShowStatus(QStringLiteral("Passwords"), 0, false);
    TPassEntryList list(*DB);
    TPassEntry* e = list.AddNew();
    e->SetFieldByID(801, QStringLiteral("Vault"));
    e->SetFieldByID(803, PassSecret);
    list.Store(false);
    const TStatusPtr status = FindStatus(StatusThreadID());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->Text(), QStringLiteral("Saving password entries..."));
    HideStatus();
    // The deletion comes before the checks on purpose: it writes to the logs as well and has to be
    // covered by the same search.
    list.DeleteItem(e, true, false);
    EXPECT_FALSE(SQLLogText().contains(PassSecret));
    EXPECT_FALSE(LastMainThreadParams().contains(PassSecret));
    EXPECT_FALSE(ActionLogText().contains(PassSecret));
}

// "Bank " and " Bank" differ only in outer spaces and count as equal. The password takes part in
// the comparison although it is masked, so two entries with the same title and different passwords
// are not duplicates.
TEST_F(PassEntryDBTest, equalEntriesCompareByTheirTrimmedValues) {
    TPassEntryList list(*DB);
    TPassEntry* a = list.AddNew();
    a->SetFieldByID(801, QStringLiteral("Bank "));
    a->SetFieldByID(803, QStringLiteral("pw"));
    TPassEntry* b = list.AddNew();
    b->SetFieldByID(801, QStringLiteral(" Bank"));
    b->SetFieldByID(803, QStringLiteral("pw"));
    EXPECT_TRUE(a->IsEqual(*b));
    b->SetFieldByID(803, QStringLiteral("other"));
    EXPECT_FALSE(a->IsEqual(*b));
}

// One stream is pasted twice with opposite results, depending on whether the identifier in it is
// still in use. While the original exists the entry gets a new identifier; once it is gone the old
// one is taken up again.
TEST_F(PassEntryDBTest, pastesMakeCopiesOrPutDeletedEntriesBack) {
    TPassEntryList list(*DB);
    TPassEntry* e = list.AddNew();
    e->SetFieldByID(801, QStringLiteral("Bank"));
    e->SetFieldByID(803, PassSecret);
    e->SetNotesHTML(QStringLiteral("a | \"quoted\" note"));
    e->SetIconIndex(7);
    e->Store(false);
    const qint64 id = e->idItem();
    TMemoryStream stream;
    list.StoreToStream(stream);

    // Writing leaves the position at the end, so it is set back before the stream is read, and
    // again before the second paste.
    stream.SetPosition(0);
    TPassEntryList pasted(*DB);
    pasted.LoadFromStream(stream);
    ASSERT_EQ(pasted.Count(), 1);
    TPassEntry* copy = pasted.Get(0);
    EXPECT_NE(copy->idItem(), id) << "the original is still here: a copy";
    EXPECT_EQ(copy->GetFieldByID(803), PassSecret);
    EXPECT_EQ(copy->GetNotesHTML(), QStringLiteral("a | \"quoted\" note"));
    EXPECT_EQ(copy->IconIndex(), 7);
    pasted.Store(false);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from PassEntries where Subject='Bank'")), 2);

    // With the trash switched off the deletion removes the entry for good. An entry lying in the
    // trash would still occupy its identifier, which is why its absence is asserted before the
    // second paste.
    Settings::Trash::Enabled = false;
    list.DeleteItem(id, false, false);
    ASSERT_FALSE(ItemExists(*DB, id));
    stream.SetPosition(0);
    TPassEntryList back(*DB);
    back.LoadFromStream(stream);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Get(0)->idItem(), id) << "a deleted entry comes back under its identifier";
    back.Store(false);
    TPassEntryList loaded(*DB);
    loaded.Load(Id(id));
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Get(0)->GetFieldByID(803), PassSecret);
}

// Two kinds of bad input, handled differently. A stream of another kind is not an error: the list
// ends up empty. A stream of the right kind that stops too early throws, and the list keeps what
// it had, so loading must not replace the old items until all is read.
TEST_F(PassEntryDBTest, streamsOfAnotherKindReadNothingAndTruncatedOnesChangeNothing) {
    TPassEntryList list(*DB);
    TPassEntry* e = list.AddNew();
    e->SetFieldByID(801, QStringLiteral("Bank"));
    TMemoryStream stream;
    list.StoreToStream(stream);

    TPassEntryList target(*DB);
    target.AddNew()->SetFieldByID(801, QStringLiteral("kept"));
    QByteArray other = stream.Data();
    // The first byte tells the kind of the stream. With a foreign value there, reading stops after
    // that byte, which is why the position is 1.
    other[0] = char(3);
    TMemoryStream wrong(other);
    target.LoadFromStream(wrong);
    EXPECT_EQ(target.Count(), 0);
    EXPECT_EQ(wrong.Position(), 1) << "nothing more is read";

    // The list was emptied by the foreign stream, so it needs an item again for the cuts below to
    // have something to spare.
    target.AddNew()->SetFieldByID(801, QStringLiteral("kept"));
    // The cuts lie near the start, in the middle and one byte before the end. The last is the
    // hardest: nearly everything has been read by the time the error comes.
    for (const qsizetype cut : {qsizetype(5), stream.Size() / 2, stream.Size() - 1}) {
        TMemoryStream truncated(stream.Data().left(cut));
        try {
            target.LoadFromStream(truncated);
            FAIL() << "no error at " << cut;
        } catch (const EStreamError& err) {
            EXPECT_EQ(err.Message(), QStringLiteral("Stream read error"));
        }
        ASSERT_EQ(target.Count(), 1) << cut;
        EXPECT_EQ(target.Get(0)->Subject(), QStringLiteral("kept"));
    }

    // Groups are read by a class of their own, so the promise to leave the list alone is checked
    // for them separately.
    TPassGroupList groups(*DB);
    groups.AddNew()->SetTitle(QStringLiteral("G"));
    TMemoryStream groupStream;
    groups.StoreToStream(groupStream);
    TPassGroupList keep(*DB);
    keep.AddNew()->SetTitle(QStringLiteral("kept"));
    TMemoryStream cutGroups(groupStream.Data().left(groupStream.Size() - 2));
    EXPECT_THROW(keep.LoadFromStream(cutGroups), EStreamError);
    ASSERT_EQ(keep.Count(), 1);
    EXPECT_EQ(keep.Get(0)->Title(), QStringLiteral("kept"));
}

// Copying between lists may meet a field the target does not know. Without the right to change
// definitions its value is left out and the rest is copied; with the right the definition is added
// to the target and the value follows.
TEST_F(PassEntryDBTest, copyingWithoutTheDefinitionRightLeavesTheMissingFieldOut) {
    TPassEntryList source(*DB);
    // The field is added to this list and not stored, so other lists do not have it, whichever
    // login they use.
    const qsizetype pin = source.Fields().AddField(QStringLiteral("PIN"), 0);
    ASSERT_GE(pin, 0);
    const qint32 pinID = source.Fields().Get(pin)->idField();
    TPassEntry* a = source.AddNew();
    a->SetFieldByID(801, QStringLiteral("Card"));
    a->SetFieldByID(pinID, QStringLiteral("4321"));
    a->SetFieldByID(803, PassSecret);

    ConnectSecondLogin();
    TPassEntryList target(*User);
    ASSERT_LT(target.Fields().IndexOfField(pinID, false), 0);
    TPassEntry* b = target.AddNew();
    b->Assign(*a, false);
    EXPECT_EQ(b->GetFieldByID(801), QStringLiteral("Card"));
    EXPECT_EQ(b->GetFieldByID(803), PassSecret);
    // Looked up by identifier and by name, because a definition added under a new identifier would
    // escape the first check.
    EXPECT_LT(target.Fields().IndexOfField(pinID, false), 0);
    EXPECT_LT(target.Fields().IndexOfFieldByName(QStringLiteral("PIN")), 0);

    // With the right the field comes along.
    TPassEntryList owner(*DB);
    TPassEntry* c = owner.AddNew();
    c->Assign(*a, false);
    // Found by name, so the test does not depend on which identifier the field has in the target
    // list.
    const qsizetype added = owner.Fields().IndexOfFieldByName(QStringLiteral("PIN"));
    ASSERT_GE(added, 0);
    EXPECT_EQ(c->GetField(added), QStringLiteral("4321"));
}

// Three nested groups are copied while the originals stay, so all of them need new identifiers,
// and the parent links have to be translated with them. A link left as it was would hang the new
// Mid under the old Top.
TEST_F(PassEntryDBTest, aPastedGroupTreeKeepsItsShapeUnderNewIdentifiers) {
    const qint64 top = NewGroup(QStringLiteral("Top"));
    const qint64 mid = NewGroup(QStringLiteral("Mid"), top);
    const qint64 leaf = NewGroup(QStringLiteral("Leaf"), mid);
    TPassGroupList copied(*DB);
    // Listed from the leaf upwards, so that children come before their parents and a paste cannot
    // rely on having met the parent already.
    copied.Load(QStringLiteral("%1,%2,%3").arg(leaf).arg(mid).arg(top));
    ASSERT_EQ(copied.Count(), 3);
    TMemoryStream stream;
    copied.StoreToStream(stream);

    stream.SetPosition(0);
    TPassGroupList pasted(*DB);
    pasted.LoadFromStream(stream);
    ASSERT_EQ(pasted.Count(), 3);
    TPassGroup* newTop = static_cast<TPassGroup*>(pasted.FindItem(QStringLiteral("Top")));
    TPassGroup* newMid = static_cast<TPassGroup*>(pasted.FindItem(QStringLiteral("Mid")));
    TPassGroup* newLeaf = static_cast<TPassGroup*>(pasted.FindItem(QStringLiteral("Leaf")));
    ASSERT_TRUE(newTop && newMid && newLeaf);
    EXPECT_NE(newTop->idItem(), top);
    EXPECT_NE(newMid->idItem(), mid);
    EXPECT_NE(newLeaf->idItem(), leaf);
    EXPECT_EQ(newTop->idParent(), 0);
    EXPECT_EQ(newMid->idParent(), newTop->idItem());
    EXPECT_EQ(newLeaf->idParent(), newMid->idItem());
    // Stored in the list's order the leaf comes first: parents still go first.
    pasted.Store(false);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select idParent from PassGroups where idPassGroup=:P0"),
                                   newLeaf->idItem()),
              newMid->idItem());

    // A sub-group copied without its parent becomes a top-level group.
    TPassGroupList alone(*DB);
    alone.Load(Id(leaf));
    TMemoryStream one;
    alone.StoreToStream(one);
    one.SetPosition(0);
    TPassGroupList pastedLeaf(*DB);
    pastedLeaf.LoadFromStream(one);
    ASSERT_EQ(pastedLeaf.Count(), 1);
    // The old parent still exists in the database, yet the copy does not attach itself to it: what
    // counts is whether the parent is in the stream.
    EXPECT_EQ(pastedLeaf.Get(0)->idParent(), 0);
}

TEST_F(PassEntryDBTest, membersAndGroupNames) {
    const qint64 bank = NewEntry(QStringLiteral("Bank"));
    const qint64 mail = NewEntry(QStringLiteral("Mail"));
    // Four members are given and two are kept: the second mention of the bank entry and the word
    // that is no number are dropped.
    const qint64 work = NewGroup(QStringLiteral("Work"), 0, {Id(bank), Id(mail), Id(bank), QStringLiteral("x")});
    NewGroup(QStringLiteral("Finance"), 0, {Id(bank)});

    TPassGroupList groups(*DB);
    groups.Load(Id(work));
    ASSERT_EQ(groups.Count(), 1);
    TPassGroup* g = groups.Get(0);
    const TDateTime stamp = g->LastChanged();
    EXPECT_EQ(g->GetPassEntries().size(), 2);
    EXPECT_EQ(g->LastChanged().Value(), stamp.Value()) << "loading members stamps nothing";
    EXPECT_FALSE(g->Modified());
    EXPECT_FALSE(g->PassEntriesModified());

    TPassEntryList entries(*DB);
    entries.LoadAll();
    TPassEntry* b = static_cast<TPassEntry*>(entries.FindItem(bank));
    ASSERT_NE(b, nullptr);
    // Work was created first, so the order of the names comes from sorting and not from creation
    // or identifiers.
    EXPECT_EQ(b->GetGroupNames(), QStringLiteral("Finance, Work")) << "in the tree's order: titles";
    EXPECT_EQ(b->GetPath(), b->GetGroupNames());
    b->UpdateGroupNames();
    EXPECT_TRUE(b->GetGroupNames().contains(QStringLiteral("Work")));

    TPassGroupList other(*DB);
    TPassGroup* copy = other.AddNew();
    // Whether a group is open is copied along with the title, unlike its members.
    g->SetExpanded(true);
    copy->Assign(*g, false);
    EXPECT_EQ(copy->Title(), QStringLiteral("Work"));
    EXPECT_TRUE(copy->Expanded());
    EXPECT_NE(copy->idItem(), g->idItem());
    EXPECT_TRUE(copy->GetPassEntries().isEmpty()) << "members are not copied";

    // Changing members sets a flag of its own and is saved with StorePassEntries, without storing
    // the whole group. The list loaded next reads the members from the database, so it finds just
    // the bank entry.
    g->DeletePassEntry(Id(mail));
    EXPECT_TRUE(g->PassEntriesModified());
    g->StorePassEntries(false);
    TPassEntryList ofWork(*DB);
    ofWork.LoadGroups(Id(work));
    ASSERT_EQ(ofWork.Count(), 1);
    EXPECT_EQ(ofWork.Get(0)->idItem(), bank);
}

// AddGroupMembers writes rows behind the back of a loaded group, and MembersWritten tells the
// group about them. Afterwards its member list must equal a fresh reading, whatever state it was
// in before: read, changed without storing, or not read at all.
TEST_F(PassEntryDBTest, membersJustWrittenLeaveTheListAsAReadingWould) {
    const qint64 first = NewEntry(QStringLiteral("First"));
    const qint64 second = NewEntry(QStringLiteral("Second"));
    const qint64 third = NewEntry(QStringLiteral("Third"));
    const qint64 fourth = NewEntry(QStringLiteral("Fourth"));
    enum TBefore { bRead, bChangedHere, bNeverRead };
    const struct {
        const char* Name;
        TBefore Before;
    } Cases[] = {{"read and unchanged", bRead}, {"changed here, not stored", bChangedHere}, {"never read", bNeverRead}};
    for (const auto& c : Cases) {
        const qint64 group = NewGroup(QString::fromLatin1(c.Name), 0, {Id(first)});
        TPassGroupList groups(*DB);
        groups.Load(Id(group));
        ASSERT_EQ(groups.Count(), 1);
        TPassGroup* g = groups.Get(0);
        // Asking for the members is what reads them, so the third case must skip this line; the
        // check would otherwise turn it into the first case.
        if (c.Before != bNeverRead) ASSERT_EQ(g->GetPassEntries(), QStringList{Id(first)});
        if (c.Before == bChangedHere) g->DeletePassEntry(Id(first));
        // Written in an order of their own: the list keeps a reading's.
        const QList<qint64> written{fourth, second, third};
        AddGroupMembers(*DB, group, written);
        g->MembersWritten(written);
        // A change of the list's own that was never stored is gone, as after a reading.
        const QStringList stored = ReadAssigneeIDs(*DB, group);
        // The first entry plus the three written ones. This holds for the changed case too,
        // because removing the first entry there touched the group in memory and not the table.
        EXPECT_EQ(stored.size(), 4) << c.Name;
        EXPECT_EQ(g->GetPassEntries(), stored) << c.Name;
        EXPECT_FALSE(g->PassEntriesModified()) << c.Name;
    }
}

// Identifier lists can come from outside, so pieces that are no valid identifier must be dropped
// and must not reach the statement text. Groups and entries by group are both tried, with short
// lists and with one longer than a single statement takes.
TEST_F(PassEntryDBTest, identifierListsFromOutsideAreParsedAndChunked) {
    const qint64 bank = NewEntry(QStringLiteral("Bank"));
    const qint64 mail = NewEntry(QStringLiteral("Mail"));
    const qint64 a = NewGroup(QStringLiteral("A"), 0, {Id(bank)});
    const qint64 b = NewGroup(QStringLiteral("B"), 0, {Id(bank), Id(mail)});

    struct TCase {
        QString IDs;
        int Count;
    };
    // Twenty digits, beyond the largest 64-bit number, so it has to be dropped and not wrapped
    // round to some other identifier.
    const QString big = QStringLiteral("99999999999999999999");
    // In turn: an empty list; two pieces without a usable number; a duplicate and a space after a
    // comma, which leave A and B; and one good identifier between a piece that merely starts with
    // a digit and the oversized number, which leaves A.
    const TCase cases[] = {
        {QString(), 0},
        {QStringLiteral("x,0) or (1=1"), 0},
        {Id(a) + QStringLiteral(",") + Id(a) + QStringLiteral(", ") + Id(b), 2},
        {QStringLiteral("1) or 1=1 --,") + Id(a) + QStringLiteral(",") + big, 1},
    };
    for (const TCase& c : cases) {
        TPassGroupList groups(*DB);
        EXPECT_NO_THROW(groups.Load(c.IDs)) << c.IDs.toStdString();
        EXPECT_EQ(groups.Count(), c.Count) << c.IDs.toStdString();
    }

    // More than one chunk: the groups lie in different ones, each entry comes once.
    QStringList ids;
    ids << Id(a);
    // The filler puts A and B more than two chunk lengths apart, so they cannot share a chunk.
    // Bank belongs to both groups and is therefore met in two separate queries, yet it must be in
    // the list once.
    for (int i = 0; i < 2 * int(ItemIDChunkSize) + 17; ++i) ids << QString::number(1000000 + i);
    ids << Id(b) << QStringLiteral("drop table PassEntries");
    TPassEntryList entries(*DB);
    entries.LoadGroups(ids.join(u','));
    EXPECT_EQ(entries.Count(), 2);
    TPassGroupList groups(*DB);
    groups.Load(ids.join(u','));
    EXPECT_EQ(groups.Count(), 2);
    TPassEntryList none(*DB);
    // When no identifier is left the result must be empty. A load that simply dropped its
    // condition would bring in all entries.
    none.LoadGroups(QStringLiteral("0) or (1=1"));
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(PassEntryDBTest, restoringGroupsWhoseParentStaysInTheTrash) {
    const qint64 parent = NewGroup(QStringLiteral("Parent"));
    const qint64 child = NewGroup(QStringLiteral("Child"), parent);
    // The status is set with SQL because deleting a group through its list removes it outright and
    // would leave nothing to restore.
    Exec(QStringLiteral("update PassGroups set Status=1 where idPassGroup in (%1,%2)").arg(parent).arg(child));
    // Only the child is restored, and the junk after the comma is skipped. Its parent stays in the
    // trash, so the child moves to the top level; keeping the old link would leave it below a
    // group that is not shown.
    RestorePassGroups(*DB, Id(child) + QStringLiteral(",junk"));
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select Status from PassGroups where idPassGroup=:P0"), child), 0);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select idParent from PassGroups where idPassGroup=:P0"), child), 0);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select Status from PassGroups where idPassGroup=:P0"), parent), 1);

    const qint64 entry = NewEntry(QStringLiteral("Old"));
    TPassEntryList list(*DB);
    list.Load(Id(entry));
    list.DeleteItem(entry, true, false);
    EXPECT_TRUE(IsItemDeleted(*DB, entry));
    // The second argument makes the list read the trash; a list without it is the kind used for
    // entries in normal use.
    TPassEntryList trash(*DB, true);
    trash.Load(Id(entry));
    EXPECT_EQ(trash.Count(), 1);
    RestorePassEntries(*DB, Id(entry));
    EXPECT_FALSE(IsItemDeleted(*DB, entry));
}

// The groups are created in the order B, A, B2, so the expected order can come only from sorting.
TEST_F(PassEntryDBTest, theGroupViewOrdersTheTreeByTitles) {
    const qint64 b = NewGroup(QStringLiteral("B"));
    NewGroup(QStringLiteral("A"));
    NewGroup(QStringLiteral("B2"), b);
    TPassGroupView view(*DB);
    EXPECT_EQ(view.idView(), 9);
    EXPECT_EQ(view.DefSortField(), 3);
    view.Load(0);
    view.Groups().LoadAll();
    // Sorting arranges the groups already loaded, so it has to follow LoadAll.
    view.Sort();
    QStringList order;
    for (qsizetype i = 0; i < view.Groups().Count(); ++i) order << view.Groups().Get(i)->Title();
    EXPECT_EQ(order, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("B2")}));
}

// Renaming an anchor updates the text of links to it, but only where that text was the old name; a
// text the user chose, here "Other", stays. The password in the same entry must survive the
// rewriting unchanged.
TEST_F(PassEntryDBTest, renamingAnAnchorRewritesTheLinkTextsInEntries) {
    const qint64 note = InsertNote(QStringLiteral("Book"));
    const qint64 page = NewItemID(itNoteTab);
    Exec(QStringLiteral("insert into NOTETABEDITVIEW (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, NAME, STATUS) "
                        "values (%1, %2, -1, -1, 'Chapter', 0)")
             .arg(page)
             .arg(note));
    TAnchorList anchors(*DB, page);
    TAnchor* a = anchors.AddNew();
    a->SetName(QStringLiteral("Intro"));
    const QString link = a->GetLink();

    TPassEntryList list(*DB);
    TPassEntry* e = list.AddNew();
    e->SetFieldByID(801, QStringLiteral("Linked"));
    e->SetFieldByID(803, PassSecret);
    // Both links lead to the same anchor and differ in their text alone, so the target by itself
    // cannot decide which one is rewritten.
    e->SetNotesHTML(QStringLiteral("see <a href=\"%1\">Intro</a> and <a href=\"%1\">Other</a>").arg(link));
    e->Store(false);
    ASSERT_FALSE(StoredData(e->idItem()).contains(link.toUtf8())) << "the link is kept as its link row";

    a->SetName(QStringLiteral("Start"));
    // The old name is passed in because the anchor already carries the new one. The rename must
    // come first: the links take their new text from the anchor.
    a->CheckLinks(QStringLiteral("Intro"));
    TPassEntryList loaded(*DB);
    loaded.Load(Id(e->idItem()));
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Get(0)->GetNotesHTML(),
              QStringLiteral("see <a href=\"%1\">Start</a> and <a href=\"%1\">Other</a>").arg(link));
    EXPECT_EQ(loaded.Get(0)->GetFieldByID(803), PassSecret);
}

// The password has to be set before the store for the values to be written enciphered. Reading
// them back through a new list, with the password still set, shows that they are deciphered again.
TEST_F(PassEntryDBTest, underADataPasswordTheValuesAreEncipheredAndReadBack) {
    DB->SetPassword(DataPasswordBytes(QStringLiteral("data")), craRijndael_256);
    TPassEntryList list(*DB);
    TPassEntry* e = list.AddNew();
    e->SetFieldByID(801, QStringLiteral("Vault"));
    e->SetFieldByID(803, PassSecret);
    e->Store(false);
    const qint64 id = e->idItem();
    TPassEntryList loaded(*DB);
    loaded.Load(Id(id));
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Get(0)->GetFieldByID(803), PassSecret);
    // With the password taken off, the read cannot decipher anything, so the search looks at the
    // bytes as they lie in the columns.
    DB->SetPassword(QByteArray(), craRijndael_256);
    EXPECT_FALSE(StoredData(id).contains(PassSecret.toUtf8()));
}

// The setting is one global value per module and takes effect at once: the same unstored entry
// gives an empty hint while private items are hidden and its text when they are not.
TEST_F(PassEntryDBTest, hintsFollowThePrivacyAndLockOfThePasswordsModule) {
    TPassEntryList list(*DB);
    TPassEntry* e = list.AddNew();
    e->SetFieldByID(801, QStringLiteral("Private"));
    e->SetStatus(isPrivate);
    HidePrivateInModule[miPasswords] = true;
    EXPECT_TRUE(GetVisiblePassEntryText(*e).isEmpty());
    HidePrivateInModule[miPasswords] = false;
    EXPECT_EQ(GetVisiblePassEntryText(*e), QStringLiteral("Title: Private"));
}

// --- The store, delete and trash contract ----------------------------------------------------

namespace {

// Tells the shared suite how to make, change and look up entries. The list made by MakeList
// creates TPassEntry objects, which is what makes the cast in ChangeShared valid.
struct PassEntryTraits {
    using TList = TPassEntryList;
    static constexpr bool HasTrash = true;
    // Entries keep no per-user row.
    static constexpr bool NoUserRow = true;
    static void Prepare(TDB&) {}
    static std::unique_ptr<TList> MakeList(TDB& db, bool trash) { return std::make_unique<TList>(db, trash); }
    static TVexaItem* NewItem(TList& list) { return list.AddNew(); }
    static void ChangeShared(TVexaItem& item, const QString& text) {
        static_cast<TPassEntry&>(item).SetFieldByID(801, text);
    }
    // Reads the title from the database, not from the item, so the suite sees what was really
    // stored. Subject is the column that follows field 801, the one ChangeShared sets.
    static QString StoredText(TDB& db, qint64 id) {
        return db.ReadFieldAsUTF8String(QStringLiteral("select Subject from PassEntryEditView where idPassEntry=:P0"),
                                        id);
    }
    // An entry has no setting per user to change, so its index is moved by one, which gives a
    // different value each time.
    static void ChangeUserData(TVexaItem& item) { item.SetIndex(item.Index() + 1); }
    static int UserRows(TDB& db, qint64 id) {
        return db.ReadFieldAsInteger(QStringLiteral("select count(*) from PassEntryUserDataView where idPassEntry=:P0"),
                                     id);
    }
};

// The same contract for groups. Unlike entries they have data per user, so the constant that
// denies such a row is not declared here.
struct PassGroupTraits {
    using TList = TPassGroupList;
    // Groups deleted through their list are removed outright.
    static constexpr bool HasTrash = false;
    static void Prepare(TDB&) {}
    static std::unique_ptr<TList> MakeList(TDB& db, bool trash) { return std::make_unique<TList>(db, trash); }
    static TVexaItem* NewItem(TList& list) { return list.AddNew(); }
    static void ChangeShared(TVexaItem& item, const QString& text) { static_cast<TPassGroup&>(item).SetTitle(text); }
    static QString StoredText(TDB& db, qint64 id) {
        return db.ReadFieldAsUTF8String(QStringLiteral("select Subject from PassGroupEditView where idPassGroup=:P0"),
                                        id);
    }
    // The open state is the per-user value of a group. It is flipped, not set, so the call is a
    // real change from either state.
    static void ChangeUserData(TVexaItem& item) {
        auto& g = static_cast<TPassGroup&>(item);
        g.SetExpanded(!g.Expanded());
    }
    static int UserRows(TDB& db, qint64 id) {
        return db.ReadFieldAsInteger(QStringLiteral("select count(*) from PassGroupUserDataView where idPassGroup=:P0"),
                                     id);
    }
};

} // namespace

namespace vexatest {
// GoogleTest wants a typed suite instantiated in the namespace that defines it, hence the separate
// block. The first argument becomes a prefix of the test names and keeps the runs for entries and
// groups apart.
INSTANTIATE_TYPED_TEST_SUITE_P(PassEntries, ItemStoreSuite, ::testing::Types<PassEntryTraits>);
INSTANTIATE_TYPED_TEST_SUITE_P(PassGroups, ItemStoreSuite, ::testing::Types<PassGroupTraits>);
} // namespace vexatest
