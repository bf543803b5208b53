// The message list's fields, the text of a message per field and the size
// groups, on messages stored in the embedded database.

#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/window/MailFields.h"
#include "mail/window/MailFrm.h"
#include "mail/window/tests/MailWindowFixture.h"

#include <gtest/gtest.h>

using namespace vexatest;

// Checks the mail field table, then the texts, search matches and size groups built on field IDs.
// Here the IDs must rise strictly from above -1, which also rules out duplicates, and a lookup
// must return the table's own entry, not a copy. The database tests compare one message's texts
// with literal expectations, and put changed settings back through destructors.
TEST(MailFields, everyIdIsFoundOnceWithItsNameText) {
    qint32 previous = -1;
    for (const TMailField& field : MailFields()) {
        EXPECT_LT(previous, field.ID);
        previous = field.ID;
        ASSERT_EQ(FindMailField(field.ID), &field);
    }
    EXPECT_EQ(FindMailField(706)->NameText, 1902);
    EXPECT_EQ(FindMailField(794)->NameText, 0);
    for (const qint32 missing : {-1, 1, 700, 715, 800}) EXPECT_EQ(FindMailField(missing), nullptr) << missing;
}

class MailFieldsDBTest : public MailWindowBaseTest {};

TEST_F(MailFieldsDBTest, theTextOfAMessagePerField) {
    // Reads the setting when constructed and writes it back when destroyed, so it is restored even
    // if an ASSERT leaves the test early. It must therefore exist before the setting is changed.
    struct TKeep {
        int ShowType = Settings::Mail::ContactsShowType2.Get();
        ~TKeep() { Settings::Mail::ContactsShowType2 = ShowType; }
    } keep;
    Settings::Mail::ContactsShowType2 = 1;
    TMailAccount* account = AddAccount(QStringLiteral("Work"), 1, false);
    TFixtureMessageShape shape;
    shape.Folder = account->GetSpecialFolders(mftInbox);
    shape.Subject = QStringLiteral("Plans");
    shape.From = QStringLiteral("Ann Lee <ann@example.org>");
    shape.Flagged = true;
    shape.BodyLines = 2;
    const TFixtureMessage stored = AddMessage(shape);
    TMessageView view(*Program);
    TMessageList list(*Program);
    list.Load(QString::number(stored.ID));
    ASSERT_EQ(list.Count(), 1);
    TMessage* m = list.Get(0);
    const QString body = m->GetBodyText();
    // Without a line break in the body, the later check that a cell has none would prove nothing.
    ASSERT_TRUE(body.contains(QStringLiteral("\r\n")));
    // The combined fields keep a separator for each empty part: 798 has five bars, so six parts,
    // of which the last three are empty.
    const struct {
        qint32 Field;
        QString Text;
    } cases[] = {
        {0, body},
        {703, QString()},
        {704, QStringLiteral("Ann Lee")},
        {705, QStringLiteral("Me")},
        {706, QStringLiteral("Plans")},
        {712, GetLangStr(6081)},
        {794, QStringLiteral("Ann Lee <ann@example.org>")},
        {795, QStringLiteral("Me <me@example.org>")},
        {796, QStringLiteral("Me <me@example.org>||")},
        {798, QStringLiteral("Ann Lee <ann@example.org>|Me <me@example.org>|Plans|||")},
        {799, body},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetMessageFieldText(view, m, c.Field), c.Text) << c.Field;
        // A null message gives empty text for each of these fields and must not be dereferenced.
        EXPECT_TRUE(GetMessageFieldText(view, nullptr, c.Field).isEmpty()) << c.Field;
    }
    // Every other field is the view's own text.
    for (const TMailField& field : MailFields()) {
        // Fields listed in the table above are skipped, since their text is already compared with
        // a literal.
        const bool own = std::any_of(std::begin(cases), std::end(cases), [&](const auto& c) { return c.Field == field.ID; });
        if (!own) EXPECT_EQ(GetMessageFieldText(view, m, field.ID), view.GetFieldText(*m, field.ID, false)) << field.ID;
    }
    // As a cell, 799 has each line break turned into one space, while field 0 keeps its breaks.
    const QString cell = GetMessageCellText(view, m, 799);
    EXPECT_FALSE(cell.contains(QStringLiteral("\r\n")));
    EXPECT_EQ(cell, QString(body).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    EXPECT_EQ(GetMessageCellText(view, m, 0), body);

    // The search: every field of the whole-message search, or the chosen one.
    struct TKeepFind {
        int Field = Settings::Mail::FindField.Get();
        ~TKeepFind() { Settings::Mail::FindField = Field; }
    } keepFind;
    // With -1 the column passed in does not limit the search: the four texts sit in the subject,
    // sender, recipient and body, and all match under 706. They also differ in case from the
    // stored text.
    Settings::Mail::FindField = -1;
    for (const char* text : {"PLANS", "ANN@EXAMPLE", "ME <ME@", "LINE 2 OF"})
        EXPECT_TRUE(MatchesFindText(view, m, QLatin1String(text), 706)) << text;
    EXPECT_FALSE(MatchesFindText(view, m, QStringLiteral("NOWHERE"), 706));
    EXPECT_FALSE(MatchesFindText(view, nullptr, QStringLiteral("PLANS"), 706));
    // With 0 the column passed in decides, so the body line is no longer found under 706, while
    // the sender is found under 704.
    Settings::Mail::FindField = 0;
    EXPECT_TRUE(MatchesFindText(view, m, QStringLiteral("PLANS"), 706));
    EXPECT_FALSE(MatchesFindText(view, m, QStringLiteral("LINE 2 OF"), 706));
    EXPECT_TRUE(MatchesFindText(view, m, QStringLiteral("ANN LEE"), 704));
}

TEST_F(MailFieldsDBTest, sizeGroupsByKilobytes) {
    TMailForm form(nullptr);
    TMessageList list(*Program);
    TMessage* m = list.AddNew();
    // The sizes lie on both sides of each limit, and a limit belongs to the larger group: 9 KB
    // gives item 0, 10 KB gives item 1. Digit and item add up to 6, so larger sizes get smaller
    // digits and come first in an ascending text sort.
    const struct {
        qint32 KB;
        const char* Digit;
        int Item;
        const char* Band;
    } cases[] = {
        {0, "6", 0, " (< 10 KB)"},       {9, "6", 0, " (< 10 KB)"},         {10, "5", 1, " (10 - 25 KB)"},
        {24, "5", 1, " (10 - 25 KB)"},   {25, "4", 2, " (25 KB - 1 MB)"},   {1023, "4", 2, " (25 KB - 1 MB)"},
        {1024, "3", 3, " (1 - 5 MB)"},   {5119, "3", 3, " (1 - 5 MB)"},     {5120, "2", 4, " (5 - 10 MB)"},
        {10239, "2", 4, " (5 - 10 MB)"}, {10240, "1", 5, " (> 10 MB)"},
    };
    for (const auto& c : cases) {
        // The size is set in bytes on a message held in memory; the largest, 10240 KB, is 10485760
        // bytes and fits in 32 bits.
        m->SetSize(c.KB * 1024);
        const QString band = GetLangStrItem(6183, c.Item) + QLatin1String(c.Band);
        // The last argument decides whether the digit is put in front; the rest of the text is the
        // same either way.
        EXPECT_EQ(form.GetGroupText(*m, 709, true), QLatin1String(c.Digit) + band) << c.KB;
        EXPECT_EQ(form.GetGroupText(*m, 709, false), band) << c.KB;
    }
}
