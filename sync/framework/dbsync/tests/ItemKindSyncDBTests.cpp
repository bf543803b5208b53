// The generic pass of a kind between two database files, with an edit the
// user makes in either database while the run holds its copies: the edit is
// never written over, and the next run settles both sides by the later
// stamp, wherever the pair rows are kept.

#include "core/items/Contact.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/ItemKindSync.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"

#include <functional>
#include <ostream>

using namespace vexatest;

namespace {

// Contacts match by their first name; the last name is what travels.
TItemKindRules ByFirstName() {
    TItemKindRules rules;
    rules.MatchKey = [](TVexaItem& Item, bool) { return static_cast<TContact&>(Item).GetFieldByID(1); };
    rules.Same = [](TVexaItem&, TVexaItem&) { return true; };
    rules.Copy = [](TVexaItem& Source, TVexaItem& Target, bool) {
        auto& s = static_cast<TContact&>(Source);
        auto& t = static_cast<TContact&>(Target);
        t.SetFieldByID(1, s.GetFieldByID(1));
        t.SetFieldByID(2, s.GetFieldByID(2));
        t.SetLastChanged(s.LastChanged());
        return true;
    };
    rules.Create = [](TVexaItemList& Target, TVexaItem&) -> TVexaItem* {
        return static_cast<TContactList&>(Target).AddNew();
    };
    rules.Store = [](TVexaItemList& List, bool) { static_cast<TContactList&>(List).Store(true); };
    return rules;
}

struct TEditCase {
    const char* Name;
    bool PairsInFirst; // the pair rows are kept in the first database
    bool EditFirst;    // the user edits the first database's item
    bool Matched;      // the items meet unpaired (else they were paired before)
};
void PrintTo(const TEditCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ItemKindEditedMeanwhileTest : public DBSyncTest, public ::testing::WithParamInterface<TEditCase> {
protected:
    void SetUp() override {
        DBSyncTest::SetUp();
        At(T0);
    }
    TDB& Side(bool first) { return first ? static_cast<TDB&>(*First) : static_cast<TDB&>(*Second); }
    QString PathOf(bool first) const { return first ? DatabaseFile() : SecondPath; }

    // One two-way pass of the contacts; Meanwhile runs after the pass has
    // decided its copies and before it stores them.
    void RunKind(const std::function<void()>& Meanwhile = {}) {
        const TDateTime stamp = TDateTime::Now();
        TDBSyncRun run(*First, *Second, DBSyncDirection::BothWays, false, stVexaSync);
        const bool inFirst = GetParam().PairsInFirst;
        TSyncInfoList pairs(Side(inFirst), stVexaSync);
        pairs.Load(Side(!inFirst).idDB(), DBSyncKind::Contacts);
        TContactList first(*First), second(*Second);
        first.LoadAll();
        second.LoadAll();
        TItemKindSync sync(run, pairs, first, second, ByFirstName());
        ASSERT_TRUE(sync.PairLists());
        ASSERT_TRUE(sync.Reconcile());
        if (Meanwhile) Meanwhile();
        sync.Write(stamp);
    }
    static qint64 AddContact(TDB& db, const QString& firstName, const QString& lastName) {
        TContactList list(db);
        TContact& c = *list.AddNew();
        c.SetFieldByID(1, firstName);
        c.SetFieldByID(2, lastName);
        list.Store(false);
        return c.idItem();
    }
    // Renames the only contact's last name through a connection of its own,
    // as a window of the program does.
    void EditOnOwnConnection(bool first, const QString& lastName) {
        auto other = OpenFile(PathOf(first));
        TContactList list(*other);
        list.LoadAll();
        ASSERT_EQ(list.Count(), 1);
        list.Get(0)->SetFieldByID(2, lastName);
        list.Store(false);
    }
    static void SetLastName(TDB& db, const QString& lastName) {
        TContactList list(db);
        list.LoadAll();
        ASSERT_EQ(list.Count(), 1);
        list.Get(0)->SetFieldByID(2, lastName);
        list.Store(false);
    }
    static QStringList Names(TDB& db) {
        TContactList list(db);
        list.LoadAll();
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i)
            out << list.Get(i)->GetFieldByID(1) + u' ' + list.Get(i)->GetFieldByID(2);
        return out;
    }
};

TEST_P(ItemKindEditedMeanwhileTest, anEditMadeWhileTheRunHoldsItsCopyIsKeptAndWinsTheNextRun) {
    const TEditCase& c = GetParam();
    const bool editFirst = c.EditFirst;
    if (c.Matched) {
        // The edited side's item is the older one: the match copies onto it.
        AddContact(Side(editFirst), QStringLiteral("Ann"), QStringLiteral("Old"));
        At(T0 + Minute);
        AddContact(Side(!editFirst), QStringLiteral("Ann"), QStringLiteral("Lee"));
    } else {
        AddContact(Side(!editFirst), QStringLiteral("Ann"), QStringLiteral("Old"));
        RunKind();
        ASSERT_EQ(Names(Side(editFirst)), QStringList{QStringLiteral("Ann Old")});
        At(T0 + Minute);
        SetLastName(Side(!editFirst), QStringLiteral("Lee"));
    }
    ASSERT_EQ(AllPairRows(DBSyncKind::Contacts), c.Matched ? 0 : 1);

    At(T0 + 2 * Minute);
    RunKind([&] {
        At(T0 + 3 * Minute);
        EditOnOwnConnection(editFirst, QStringLiteral("Edit"));
    });
    EXPECT_EQ(Names(Side(editFirst)), QStringList{QStringLiteral("Ann Edit")});
    EXPECT_EQ(Names(Side(!editFirst)), QStringList{QStringLiteral("Ann Lee")});
    // The pairing is kept (a new one as never in step): the items are not
    // taken for unpaired again.
    EXPECT_EQ(PairRows(Side(c.PairsInFirst), DBSyncKind::Contacts), 1);
    EXPECT_EQ(PairRows(Side(!c.PairsInFirst), DBSyncKind::Contacts), 0);

    At(T0 + 4 * Minute);
    RunKind();
    EXPECT_EQ(Names(*First), QStringList{QStringLiteral("Ann Edit")});
    EXPECT_EQ(Names(*Second), QStringList{QStringLiteral("Ann Edit")});
    EXPECT_EQ(AllPairRows(DBSyncKind::Contacts), 1);
}

INSTANTIATE_TEST_SUITE_P(
    EitherSide, ItemKindEditedMeanwhileTest,
    ::testing::Values(TEditCase{"pairsInFirst_editFirst", true, true, false},
                      TEditCase{"pairsInFirst_editSecond", true, false, false},
                      TEditCase{"pairsInSecond_editFirst", false, true, false},
                      TEditCase{"pairsInSecond_editSecond", false, false, false},
                      TEditCase{"matched_pairsInFirst_editFirst", true, true, true},
                      TEditCase{"matched_pairsInSecond_editSecond", false, false, true},
                      TEditCase{"matched_pairsInSecond_editFirst", false, true, true}),
    [](const ::testing::TestParamInfo<TEditCase>& Info) { return std::string(Info.param.Name); });

} // namespace
