// Meeting participants without a database: finding, the text forms, the
// mailbox formatter of address lists, and the participants' records.
#include "core/items/MemoryStream.h"
#include "core/items/Participant.h"
#include "core/platform/VexaError.h"
#include "core/utils/ItemID.h"

#include <gtest/gtest.h>

namespace {

// One participant has a name with a comma and one has no name, which is where the text forms
// differ.
TEST(ParticipantTest, findingAndTheTextForms) {
    TParticipantList list(nullptr);
    TParticipant* smith = list.AddNew();
    smith->SetName(QStringLiteral("Smith, John"));
    smith->SetEmail(QStringLiteral("john.smith@example.org"));
    TParticipant* plain = list.AddNew();
    plain->SetEmail(QStringLiteral("ann@example.org"));
    // The comma is dropped from the name because it separates the entries of this form. The
    // line-based forms below keep it.
    EXPECT_EQ(list.AsText(), QStringLiteral("Smith John <john.smith@example.org>,ann@example.org"));
    // With true the names alone are listed. The second participant has none and gives an empty
    // line, which is why the text ends in a line break.
    EXPECT_EQ(list.AsTextList(true), QStringLiteral("Smith, John\r\n"));
    EXPECT_EQ(list.AsTextList(false),
              QStringLiteral("Smith, John <john.smith@example.org>\r\nann@example.org"));
    EXPECT_EQ(list.FindByAddress(QStringLiteral("ANN@EXAMPLE.ORG")), plain);
    EXPECT_EQ(list.FindByAddress(QStringLiteral("nobody@example.org")), nullptr);
    EXPECT_EQ(list.IndexOfParticipant(smith->idParticipant()), 0);
    EXPECT_EQ(list.FindParticipant(plain->idParticipant()), plain);
    EXPECT_EQ(list.IndexOfParticipant(-5), -1);
}

// Commas go first, so "Smith, John" needs no quotes afterwards. Names with a dot, semicolon,
// quote, backslash, angle bracket or at sign are quoted, and inside the quotes a backslash is put
// before quotes and backslashes. Umlauts, apostrophes and hyphens need no quoting. A blank name
// leaves the bare address, blanks around an address are trimmed, and a missing or malformed
// address gives an empty result.
TEST(ParticipantTest, theAddressFormatterWritesMailboxesParsersAccept) {
    struct Case {
        const char16_t* name;
        const char16_t* email;
        const char16_t* expected;
    } cases[] = {
        {u"Smith, John", u"john@example.org", u"Smith John <john@example.org>"},
        {u"", u"ann@example.org", u"ann@example.org"},
        {u"   ", u"ann@example.org", u"ann@example.org"},
        {u"Ann \"the boss\"; CEO", u"ann@example.org", u"\"Ann \\\"the boss\\\"; CEO\" <ann@example.org>"},
        {u"a\\b <x@y> @home", u"ab@example.org", u"\"a\\\\b <x@y> @home\" <ab@example.org>"},
        {u"Jürgen Müller", u"jm@example.de", u"Jürgen Müller <jm@example.de>"},
        {u"O'Neil-Smith", u" on@example.org ", u"O'Neil-Smith <on@example.org>"},
        {u"Dr. No", u"no@example.org", u"\"Dr. No\" <no@example.org>"},
        {u"Nobody", u"", u""},
        {u"Typo", u"not an address", u""},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(FormatMailboxAddress(name, QString::fromUtf16(c.email)), QString::fromUtf16(c.expected))
            << name.toStdString();
    }
    // Participants without an address are left out of the list.
    TParticipantList list(nullptr);
    // The name alone is not enough for an entry, and no stray comma is left in its place.
    list.AddNew()->SetName(QStringLiteral("No address"));
    list.AddNew()->SetEmail(QStringLiteral("ann@example.org"));
    EXPECT_EQ(list.AsText(), QStringLiteral("ann@example.org"));
}

TEST(ParticipantTest, theRecordRoundTripsAndADamagedOneChangesNothing) {
    TParticipantList list(nullptr);
    TParticipant* p = list.AddNew();
    p->SetName(QStringLiteral("Ann"));
    p->SetEmail(QStringLiteral("ann@example.org"));
    p->SetidContact(NewItemID(itContact));
    p->SetStatus(tpsTentative);
    p->SetOptional(true);
    // Sent is set while asked is left off, so a record that mixed up the two flags would be
    // noticed.
    p->SetInviteSent(true);
    TMemoryStream stream;
    list.StoreToStream(stream);

    TParticipantList copy(nullptr);
    stream.SetPosition(0);
    copy.LoadFromStream(stream);
    ASSERT_EQ(copy.Count(), 1);
    const TParticipant& c = *copy.Get(0);
    EXPECT_EQ(c.idParticipant(), p->idParticipant());
    EXPECT_EQ(c.idContact(), p->idContact());
    EXPECT_EQ(c.Name(), QStringLiteral("Ann"));
    EXPECT_EQ(c.Email(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(c.Status(), tpsTentative);
    EXPECT_TRUE(c.Optional());
    EXPECT_FALSE(c.InviteAsked());
    EXPECT_TRUE(c.InviteSent());
    // Participants read from a record count as changed, even though their values equal those of
    // the source.
    EXPECT_TRUE(c.Modified());

    // Cuts the record at each length from 0 to one byte short of complete. Every cut must throw,
    // and the participant read before must still be there, so the list may not be emptied before
    // the whole record has been read.
    for (qint64 cut = 0; cut < stream.Size(); ++cut) {
        TMemoryStream part(stream.Data().left(cut));
        EXPECT_THROW(copy.LoadFromStream(part), EStreamError) << cut;
        EXPECT_EQ(copy.Count(), 1) << cut;
    }
}

} // namespace
