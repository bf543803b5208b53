// The global search's server criteria as the IMAP worker's searches: one
// ANDed key list per alternative, and the queries its keys cannot carry.

#include "mail/transfer/GlobalSearchMail.h"
#include "mail/transfer/IMAP4.h"

#include <gtest/gtest.h>

namespace {

// Checks how a flat criteria list in prefix notation becomes separate IMAP searches. Keys builds
// such a list from literal pairs, and Encoded hands it to ServerSearches and renders each
// resulting search as one string, so the expected results can be written as plain text. A list
// that cannot be expressed must give false and no searches.
TServerSearchList Keys(std::initializer_list<std::pair<const char*, const char*>> L) {
    TServerSearchList R;
    for (const auto& [Key, Text] : L) {
        TServerSearchRec Rec{QString::fromLatin1(Key), QString::fromUtf8(Text), 0};
        // Size keys carry a number, not text: {"LARGER", "512"} ends with Size 512 and an empty
        // Text.
        if (Rec.Key == QLatin1String("LARGER") || Rec.Key == QLatin1String("SMALLER")) {
            Rec.Size = Rec.Text.toLongLong();
            Rec.Text.clear();
        }
        R.push_back(Rec);
    }
    return R;
}

QStringList Encoded(const TServerSearchList& Criteria, bool* Ok = nullptr) {
    std::vector<std::vector<TIMAPSearchRec>> Searches;
    const bool R = TGlobalSearchMailImpl::ServerSearches(Criteria, Searches);
    if (Ok) *Ok = R;
    QStringList L;
    for (const auto& S : Searches) L << EncodeIMAPSearchKeys(S);
    return L;
}

TEST(GlobalSearchMailServer, alternativesBecomeOneSearchEach) {
    struct Case {
        TServerSearchList Criteria;
        QStringList Expected;
    };
    // OR takes the next two operands, and keys after them join every alternative: OR TO, OR CC
    // BCC, then UNSEEN gives three searches, each with UNSEEN. NOT is folded into an opposite key,
    // as SEEN into UNSEEN.
    const Case Cases[] = {
        {Keys({{"OR", ""}, {"SUBJECT", "x"}, {"BODY", "x"}}), {"SUBJECT:x", "BODY:x"}},
        {Keys({{"SUBJECT", "x y"}}), {"SUBJECT:x%20y"}},
        {Keys({{"FROM", "a"}, {"SUBJECT", "s"}}), {"FROM:a;SUBJECT:s"}},
        {Keys({{"OR", ""}, {"FROM", "a"}, {"OR", ""}, {"(", ""}, {"SMALLER", "1536"}, {"LARGER", "512"}, {")", ""},
               {"SUBJECT", "s"}}),
         {"FROM:a", "SMALLER:1536;LARGER:512", "SUBJECT:s"}},
        {Keys({{"NOT", ""}, {"SEEN", ""}, {"NOT", ""}, {"ANSWERED", ""}}), {"UNSEEN:;UNANSWERED:"}},
        {Keys({{"NOT", ""}, {"RECENT", ""}}), {"OLD:"}},
        {Keys({{"OR", ""}, {"TO", "q"}, {"OR", ""}, {"CC", "q"}, {"BCC", "q"}, {"UNSEEN", ""}}),
         {"TO:q;UNSEEN:", "CC:q;UNSEEN:", "BCC:q;UNSEEN:"}},
    };
    for (const Case& C : Cases) EXPECT_EQ(Encoded(C.Criteria), C.Expected);
}

TEST(GlobalSearchMailServer, keysTheWorkerCannotSendLeaveTheSearchLocal) {
    for (const TServerSearchList& L :
         {Keys({{"NOT", ""}, {"FROM", "a"}}), Keys({{"HEADER", "X-Priority: 5"}}), Keys({}),
          Keys({{"NOT", ""}, {"(", ""}, {"SEEN", ""}, {"ANSWERED", ""}, {")", ""}}), Keys({{"OR", ""}, {"FROM", "a"}})}) {
        // Starts as true, so the false expected below must come from the call.
        bool Ok = true;
        EXPECT_TRUE(Encoded(L, &Ok).isEmpty());
        EXPECT_FALSE(Ok);
    }
}

} // namespace
