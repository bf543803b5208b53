// Contact field definitions without a database: the kinds fixed by
// identifier, address block heads, displayed names and the stream block.
#include "core/db/DB.h"
#include "core/items/ContactField.h"
#include "core/items/MemoryStream.h"
#include "core/platform/VexaError.h"
#include "core/utils/LangText.h"

#include <gtest/gtest.h>

namespace {

// Holds only the values that differ between test definitions; ContactFieldTestBlock writes the
// other parts of a record as constants.
struct ContactFieldTestDef {
    qint32 id;
    TFieldType type;
    const char* name;
    qint8 enabled;
};

// A definition block as another copy writes it.
TMemoryStream ContactFieldTestBlock(std::initializer_list<ContactFieldTestDef> defs, qint32 enabledCount) {
    // The order and width of the writes are the format itself: two counts, then one record after
    // another with no separators. A value left out or written in another size would shift
    // everything read after it.
    TMemoryStream s;
    // The enabled count is passed in and not worked out from the definitions, so that a test can
    // claim more than it sends.
    s.WriteInt32(enabledCount);
    s.WriteInt32(qint32(defs.size()));
    for (const ContactFieldTestDef& d : defs) {
        s.WriteInt32(d.id);
        const quint8 enabled = quint8(d.enabled);
        s.Write(&enabled, 1);
        WriteStringToStream(s, QString::fromLatin1(d.name));
        const quint8 type = quint8(d.type);
        s.Write(&type, 1);
        WriteStringToStream(s, QString());
        const quint8 zero = 0;
        s.Write(&zero, 1);
        s.Write(&zero, 1);
        s.WriteDouble(46000.5);
        s.WriteInt32(0);
        s.WriteInt32(-1);
        s.Write(&zero, 1);
    }
    // Writing leaves the position at the end; the reader has to start at the two counts.
    s.SetPosition(0);
    return s;
}

class ContactFieldUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLangTexts({{226, QStringLiteral("Notes")},
                      {256, QStringLiteral("Street")},
                      {257, QStringLiteral("City")},
                      {258, QStringLiteral("Postcode")},
                      {265, QStringLiteral("Birthday")},
                      {278, QStringLiteral("Business city")},
                      {314, QStringLiteral("Display name")},
                      {617, QStringLiteral("Business")}});
        // Several types are sent wrong on purpose, such as 8 and 15 as text and 500 as an address,
        // to show that the identifier decides. Of the 14 definitions only 30000 is flagged off,
        // which matches the count of 13.
        TMemoryStream block = ContactFieldTestBlock(
            {{8, ftText, "", 1},         {15, ftText, "", 1},     {21, ftDate, "", 1},       {500, ftAddress, "", 1},
             {27, ftAddress, "", 1},     {28, ftAddress, "", 1},  {29, ftAddress, "", 1},    {77, ftText, "", 1},
             {20001, ftAddress, "Holiday", 1}, {20002, ftAddress, "", 1}, {20003, ftAddress, "", 1},
             {30000, ftCheckList, "Hobbies", 0}, {3, ftText, "", 1}, {5, ftText, "", 1}},
            13);
        Fields.LoadFromStream(block);
    }
    // The language texts are shared by the whole program and would otherwise reach the tests that
    // run next.
    void TearDown() override { ClearLangTexts(); }
    // Dereferences the result unchecked, so the identifier must be in Fields. Where a definition
    // may be absent, call FindField and compare with nullptr.
    TContactField& F(qint32 id) { return *Fields.FindField(id); }

    // Must stand before Fields, which is built on it: members are constructed in the order of
    // declaration and destroyed in reverse.
    TDB DB;
    TContactFieldList Fields{DB, false, false};
};

TEST_F(ContactFieldUnitTest, kindsFixedByIdentifier) {
    // 8, 15, 500, 3 and 5 were sent with another type and are corrected by their identifier. The
    // other four keep the type they came with.
    struct Case {
        qint32 id;
        TFieldType type;
    } cases[] = {{8, ftAddress}, {15, ftDate},  {500, ftText},     {3, ftPhone},       {5, ftInternet},
                 {27, ftAddress}, {77, ftText}, {20002, ftAddress}, {30000, ftCheckList}};
    for (const Case& c : cases) EXPECT_EQ(F(c.id).GetFieldType(), c.type) << c.id;
}

TEST_F(ContactFieldUnitTest, blockHeads) {
    // 6 is not in the list, so the head is worked out from the identifier and not by searching the
    // definitions.
    EXPECT_EQ(F(8).GetidParent(), 6);
    EXPECT_EQ(F(29).GetidParent(), 27);
    EXPECT_EQ(F(20003).GetidParent(), 20001);
    EXPECT_EQ(F(20001).GetidParent(), 20001);
    // 0 means that the definition belongs to no address block.
    EXPECT_EQ(F(15).GetidParent(), 0);
}

TEST_F(ContactFieldUnitTest, displayedNamesFromTheLanguageTexts) {
    // The text number is the identifier plus 250 here: 28 gives 278, and 15 gives 265 below.
    EXPECT_EQ(F(28).GetName(), QStringLiteral("Business city"));
    // 29 is the third part of the block headed by 27, so it falls back to the third part text,
    // 258.
    EXPECT_EQ(F(29).GetName(), QStringLiteral("Postcode")); // no text 279: the part's default
    EXPECT_EQ(F(15).GetName(), QStringLiteral("Birthday"));
    EXPECT_EQ(F(77).GetName(), QStringLiteral("Display name"));
    EXPECT_EQ(F(27).GetAddressName(), QStringLiteral("Business"));
    EXPECT_EQ(F(29).GetAddressName(), QStringLiteral("Business"));
    // 20002 was sent without a name. It takes Holiday from its head 20001 and adds the text of a
    // second part, 257.
    EXPECT_EQ(F(20002).GetName(), QStringLiteral("Holiday City"));
    EXPECT_EQ(F(20001).GetName(), QStringLiteral("Holiday Street"));
    EXPECT_EQ(F(20003).GetAddressName(), QStringLiteral("Holiday"));
    EXPECT_EQ(F(30000).GetName(), QStringLiteral("Hobbies"));
}

TEST_F(ContactFieldUnitTest, streamBlockRoundTripsAndIsCheckedOnReading) {
    EXPECT_EQ(Fields.EnabledCount(), 13);
    TMemoryStream out;
    Fields.StoreToStream(out);
    out.SetPosition(0);
    TContactFieldList copy(DB, false, false);
    copy.LoadFromStream(out);
    ASSERT_EQ(copy.Count(), Fields.Count());
    for (qsizetype i = 0; i < copy.Count(); ++i) {
        EXPECT_EQ(copy.Get(i)->idField(), Fields.Get(i)->idField());
        // The stored name is compared because the displayed one can come from the language texts
        // and would match even if the stored name were lost.
        EXPECT_EQ(copy.Get(i)->StoredName(), Fields.Get(i)->StoredName());
        EXPECT_EQ(copy.Get(i)->LastChanged().Value(), Fields.Get(i)->LastChanged().Value());
        EXPECT_EQ(copy.Get(i)->TaskCategory(), Fields.Get(i)->TaskCategory());
    }
    // The counts at the front stay whole while the data ends five bytes early, so reading has to
    // raise and not accept a partial list.
    TMemoryStream cut(out.Data().left(out.Size() - 5));
    TContactFieldList damaged(DB, false, false);
    EXPECT_THROW(damaged.LoadFromStream(cut), EVexaError);

    // A count of enabled definitions beyond those sent is clamped.
    TMemoryStream claim = ContactFieldTestBlock({{8, ftText, "", 1}}, 40);
    TContactFieldList clamped(DB, false, false);
    clamped.LoadFromStream(claim);
    // 40 were claimed and one was sent. Code that walks up to EnabledCount, as the database tests
    // do, would run past the end if the claim were kept.
    EXPECT_EQ(clamped.EnabledCount(), 1);
}

TEST_F(ContactFieldUnitTest, aSavedStatePutsTheListBackAndKeepsTheObjectsStillThere) {
    // The addresses are taken before the state is saved, to show later that RestoreState reuses
    // these objects and does not build new ones.
    TContactField* hobbies = &F(30000);
    TContactField* street = &F(8);
    const TBaseFieldListState state = Fields.SaveState();
    const qint32 enabled = Fields.EnabledCount();
    QStringList order;
    for (qsizetype i = 0; i < Fields.Count(); ++i) order << QString::number(Fields.Get(i)->idField());

    hobbies->SetValues({QStringLiteral("Chess")});
    street->SetIndex(42);
    // A move stays inside the enabled part.
    EXPECT_EQ(Fields.MoveField(0, Fields.Count() - 1), enabled - 1);
    // Each position is looked up just before its deletion, since the first deletion shifts what
    // follows. These two objects are gone, so RestoreState has to make them anew from the state.
    Fields.Delete(Fields.IndexOfField(20001, false));
    Fields.Delete(Fields.IndexOfField(20002, false));
    // Only the identifier is kept, because the restore drops the added definition and a pointer to
    // it would dangle.
    const qint32 added = Fields.AddNew()->idField();
    Fields.RestoreState(state);

    QStringList restored;
    for (qsizetype i = 0; i < Fields.Count(); ++i) restored << QString::number(Fields.Get(i)->idField());
    EXPECT_EQ(restored, order);
    EXPECT_EQ(Fields.EnabledCount(), enabled);
    EXPECT_EQ(&F(30000), hobbies);
    EXPECT_EQ(&F(8), street);
    EXPECT_TRUE(hobbies->Values().isEmpty());
    // The undone values must not leave the definition marked as changed.
    EXPECT_FALSE(hobbies->Modified());
    EXPECT_EQ(street->Index(), 0);
    EXPECT_EQ(F(20001).GetAddressName(), QStringLiteral("Holiday"));
    EXPECT_EQ(Fields.FindField(added), nullptr);
}

} // namespace

TEST_F(ContactFieldUnitTest, aKindThisVersionDoesNotKnowWorksAsTextAndTravelsOn) {
    // 42 stands for a kind that TFieldType does not have, next to a known one for comparison.
    TMemoryStream block = ContactFieldTestBlock({{40000, TFieldType(42), "Mood", 1}, {40001, ftPhone, "Pager", 1}}, 2);
    TContactFieldList foreign(DB, false, false);
    foreign.LoadFromStream(block);
    const TContactField& mood = *foreign.FindField(40000);
    // The unknown kind is kept apart from the working type: the field behaves as text, while 42
    // stays available for writing. For a known kind ForeignType is -1 and the stored code is the
    // type itself.
    EXPECT_EQ(mood.GetFieldType(), ftText);
    EXPECT_EQ(mood.ForeignType(), 42);
    EXPECT_EQ(mood.StoredTypeCode(), 42);
    EXPECT_EQ(foreign.FindField(40001)->ForeignType(), -1);
    EXPECT_EQ(foreign.FindField(40001)->StoredTypeCode(), int(ftPhone));
    // A copy written from here still carries the kind.
    TMemoryStream written;
    foreign.StoreToStream(written);
    written.SetPosition(0);
    TContactFieldList copy(DB, false, false);
    copy.LoadFromStream(written);
    // If the working type were written instead, one pass through this program would turn the field
    // into plain text for good.
    EXPECT_EQ(copy.FindField(40000)->ForeignType(), 42);
    EXPECT_EQ(copy.FindField(40000)->GetName(), QStringLiteral("Mood"));
}
