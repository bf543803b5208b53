// The note tools' own parts: page order and the item-link clean-up.
#include "AINoteToolFixture.h"

#include "ai/server/AIToolText.h"
#include "ai/server/tools/AINoteTools.h"
#include "ai/server/tools/AITextMatch.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/utils/ItemID.h"

#include <gtest/gtest.h>

TEST(AINoteTabOrder, indexThenNaturalCaptionThenId) {
    // Index 0 puts 13 first and index 2 puts 10 last. Of the four keys with index 1, the two named
    // "Page 9" go by id, 5 before 12, then comes "Page 10" because 9 is less than 10, and "page 9"
    // is last although its id 1 is the lowest.
    const std::vector<TAITabOrderKey> Keys = {
        {2, "Intro", 10}, {1, "Page 10", 11}, {1, "Page 9", 12}, {0, "z", 13}, {1, "Page 9", 5}, {1, "page 9", 1},
    };
    std::vector<qint64> Ids;
    // The sort returns positions in Keys, not tab ids, so each one is looked up again.
    for (const size_t I : SortedTabs(Keys)) Ids.push_back(Keys[I].IdTab);
    // Upper case before lower case, digit runs as numbers.
    EXPECT_EQ(Ids, (std::vector<qint64>{13, 5, 12, 11, 1, 10}));
}

// Only the part between the scheme and a known module goes. It may itself hold colons, slashes,
// dots or a space, as in "C:/data/home.fdb", and the text around a link stays as it was.
TEST(AINoteItemLinks, databaseNameDroppedFromProgramLinks) {
    const struct {
        const char* In;
        const char* Out;
    } Cases[] = {
        {"see vexa://Home/notes/12", "see vexa://notes/12"},
        {"vexa://C:/data/home.fdb/contacts/7,8", "vexa://contacts/7,8"},
        {"vexa://notes/12 stays", "vexa://notes/12 stays"},
        {"two: vexa://A/todos/1 and vexa://B/mails/2", "two: vexa://todos/1 and vexa://mails/2"},
        // No digit after the module: not an item link.
        {"vexa://Home/notes/x", "vexa://Home/notes/x"},
        {"vexa://Home/calendar/5", "vexa://Home/calendar/5"},
        // A link never reaches across a line break or into the next link.
        {"vexa://Home\n/notes/3", "vexa://Home\n/notes/3"},
        {"vexa://x vexa://Y/tasks/4", "vexa://x vexa://tasks/4"},
        {"vexa://My DB/passwords/9", "vexa://passwords/9"},
        {"no links here", "no links here"},
        {"", ""},
    };
    for (const auto& C : Cases) EXPECT_EQ(NormaliseItemLinks(QString::fromUtf8(C.In)), QString::fromUtf8(C.Out)) << C.In;
}


// "Shopping" has the newest date but no match, so its absence shows the filter, and the other
// three come out as 2030, 2029, 2028. The query is in capitals, while "Trip" matches only through
// a lower-case page text.
TEST_F(AINoteToolsTest, findsByTitleOrPageTextNewestFirst) {
    const qint64 Old = NewNote(Work, "Budget 2029", {{"Main", "nothing"}}, TDateTime::Encode(2029, 1, 1));
    const qint64 Pages = NewNote(Work, "Trip", {{"Plan", "flights"}, {"Costs", "the budget is tight"}},
                                 TDateTime::Encode(2030, 1, 1));
    NewNote(Work, "Shopping", {{"", "milk"}}, TDateTime::Encode(2030, 2, 1));
    // Without an account filter the search covers the trees of both accounts; the second account
    // is what makes the account_id case below tell them apart.
    Exec(QStringLiteral("insert into ACCOUNTS (IDACCOUNT, NAME, LASTCHANGED) values (2, 'Club', current_timestamp)"));
    const qint32 Other = InsertTree("Home", 2);
    NewNote(Other, "Home budget", {{"", ""}}, TDateTime::Encode(2028, 1, 1));

    const QJsonObject R = Result("search_notes", {{"query", "BUDGET"}});
    EXPECT_EQ(Titles(R), (QStringList{"Trip", "Budget 2029", "Home budget"}));
    const QJsonArray Notes = R.value("notes").toArray();
    const QJsonObject Trip = Notes.at(0).toObject();
    EXPECT_EQ(Trip.value("id").toString(), QString::number(Pages));
    // The snippet comes from the page that matched, which is among the returned ids.
    EXPECT_TRUE(Trip.value("snippet").toString().contains("budget is tight")) << Trip.value("snippet").toString().toStdString();
    EXPECT_EQ(Trip.value("tree_name").toString(), "Work");
    EXPECT_TRUE(Trip.contains("last_changed"));
    // Without a matching page, the first page with any text; none: empty.
    EXPECT_EQ(Notes.at(1).toObject().value("snippet").toString(), "nothing");
    EXPECT_EQ(Notes.at(2).toObject().value("snippet").toString(), "");
    // Read before the next call, since last() is the newest journal row. The row must name the
    // matching page as well as the note.
    EXPECT_TRUE(JournalLines().last().contains(QString::number(PageOf(Pages, "the budget is tight"))))
        << JournalLines().last().toStdString();

    // The tree filter drops "Home budget", which lies in the other tree.
    EXPECT_EQ(Titles(Result("search_notes", {{"query", "budget"}, {"tree_id", QString::number(Work)}})),
              (QStringList{"Trip", "Budget 2029"}));
    EXPECT_EQ(Titles(Result("search_notes", {{"query", "budget"}, {"account_id", "2"}})), QStringList{"Home budget"});
    // The limit cuts the sorted list, so the newest match is the one that stays.
    EXPECT_EQ(Titles(Result("search_notes", {{"query", "budget"}, {"limit", 1}})), QStringList{"Trip"});
    EXPECT_EQ(Old, Notes.at(1).toObject().value("id").toString().toLongLong());

    // The expected strings are the error code, a space and the message, as ErrorOf joins them. A
    // query of blanks is told apart from a missing one.
    const struct {
        QJsonObject Params;
        const char* Error;
    } Cases[] = {
        {{}, "invalid_params Invalid parameters: query is required."},
        {{{"query", "  "}}, "invalid_params Invalid parameters: query must not be empty."},
        {{{"query", "x"}, {"tree_id", "123"}}, "not_found No such note tree."},
        {{{"query", "x"}, {"account_id", "77"}}, "not_found No such account."},
    };
    for (const auto& C : Cases) EXPECT_EQ(ErrorOf(Call("search_notes", C.Params)), C.Error);
}

TEST_F(AINoteToolsTest, aPrivateTreeOfAnotherUserIsUnseen) {
    // Read access 1 shares no bit with the AI user's 8. Both notes match "plan", so only the
    // tree's access can keep one out, and naming the tree gives the same error as a tree that does
    // not exist.
    const qint32 Private = InsertTree("Private", 1, 1);
    NewNote(Private, "Secret plan", {{"", "plan"}}, TDateTime::Encode(2030, 1, 1));
    NewNote(Work, "Open plan", {{"", "plan"}}, TDateTime::Encode(2030, 1, 1));
    EXPECT_EQ(Titles(Result("search_notes", {{"query", "plan"}})), QStringList{"Open plan"});
    EXPECT_EQ(ErrorOf(Call("search_notes", {{"query", "plan"}, {"tree_id", QString::number(Private)}})),
              "not_found No such note tree.");
}

TEST_F(AINoteToolsTest, aWordAcrossTheStoredHalvesOfALongPageIsFound) {
    // Long page texts are kept in two columns; the word lies across the
    // place where the first one ends, after a two-byte character.
    QString Text = QString(1990, u'a') + QStringLiteral(" caf\u00e9 zebracrossing ") + QString(3000, u'b');
    const qint64 Id = NewNote(Work, "Long", {{"", Text}}, TDateTime::Encode(2030, 1, 1));
    // Stops the test if the text did not spill into the second column, because the searches would
    // then say nothing about joining the halves.
    ASSERT_GT(Int(QStringLiteral("select char_length(TEXT2) from NOTETABS where IDNOTE = %1").arg(Id)), 0);
    EXPECT_EQ(Titles(Result("search_notes", {{"query", "zebracrossing"}})), QStringList{"Long"});
    EXPECT_EQ(Titles(Result("search_notes", {{"query", "caf\u00e9 zebra"}})), QStringList{"Long"});
}

// AIContainsText is the yardstick: the matcher must agree with it on every pair, match or no
// match, so no expected results are listed.
TEST(AIQueryMatcher, findsWhatTheCollapsedCaseFreeTestFinds) {
    const QString Long = QString(300, u'x') + u'Y';
    // The texts mix runs of white space, a no-break space, letters whose case forms differ in
    // length or lie outside ASCII, and a character of four bytes.
    const char* Texts[] = {
        "The Budget is tight", "the\tbudget\r\n\r\nis  tight", "budge", "BUDGET", "a budget", "bud get",
        "Caf\u00e9 Z\u00fcrich", "CAF\u00c9 Z\u00dcRICH", "\u0130stanbul", "istanbul", "\u212a", "k",
        "stra\u00dfe", "STRASSE", "x\u00a0y", "x y", "", "  ", "abcabcabd", "\xF0\x9F\x98\x80 smile",
    };
    const QString Queries[] = {
        "budget", "BUDGET is", "budget is tight", "is tight", "get", "caf\u00e9", "Z\u00dcRICH", "i\u0307stanbul",
        "istanbul", "k", "\u212a", "strasse", "stra\u00dfe", "x y", "y", "abcabd", "\xF0\x9F\x98\x80", " ", "",
        "xY", Long,
    };
    for (const QString& Q : Queries) {
        // One matcher serves all the texts of a query, so anything it kept from one text would
        // show up in the next.
        TAIQueryMatcher M(Q);
        for (const char* T : Texts) {
            const QString Text = QString::fromUtf8(T);
            EXPECT_EQ(M.In(Text), AIContainsText(Text, Q)) << Q.toStdString() << " in " << T;
            // The same text as two runs of bytes, cut anywhere (inside a
            // character too).
            const QByteArray Bytes = Text.toUtf8();
            // Both ends are included, so either run may be empty. The smile text has 10 bytes and
            // gets 11 cuts, of which 1, 2 and 3 fall inside its first character.
            for (qsizetype Cut = 0; Cut <= Bytes.size(); ++Cut)
                EXPECT_EQ(M.InUtf8(QByteArrayView(Bytes).first(Cut), QByteArrayView(Bytes).sliced(Cut)),
                          AIContainsText(Text, Q))
                    << Q.toStdString() << " in " << T << " cut at " << Cut;
        }
        // Holds the 301-letter query in the opposite case, for a match longer than those in the
        // table.
        const QString LongText = QStringLiteral("a ") + QString(300, u'X') + QStringLiteral("y b");
        EXPECT_EQ(M.In(LongText), AIContainsText(LongText, Q)) << Q.toStdString();
    }
}
