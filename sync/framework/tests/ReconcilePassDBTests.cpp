// The reconciliation pass over a fake address book in memory: contacts and
// pairs in an embedded program database, the remote side a list of cards
// whose batch stamps what it stores with the program's (fixed) clock.

#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Contact.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Hashes.h"
#include "core/utils/Status.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/framework/tests/InterleavingTable.h"

#include <QStringList>
#include <algorithm>
#include <map>

namespace reconcilepasstest {
using namespace vexatest;
using namespace Reconcile;

// The time each test starts at. With the clock held here, contacts, cards and pairs stored before
// a test moves it carry the same stamp.
const TDateTime Base = TDateTime::Encode(2026, 3, 2, 9, 0, 0);
// The value of a TDateTime counts days, so seconds are divided by 86400. At(0.001) is one
// millisecond after Base.
TDateTime At(double Seconds) {
    return TDateTime(Base.Value() + Seconds / 86400.0);
}

// One item on the server. The pass's callbacks set the three marks and TFakeBook::Batch acts on
// them and clears them, so a marked card is a request not yet sent.
struct TFakeCard {
    QString UID;
    QString First;
    QString Last;
    TDateTime Modified;
    bool Dirty = false;
    bool Fresh = false; // made by the pass, not yet sent
    bool ToDelete = false;
};

// The remote side: cards with a batch that stores what is marked.
struct TFakeBook {
    // Entries, conflict records and tests keep plain pointers to cards. Holding each card by
    // unique_ptr keeps those pointers good while the vector grows; erasing a card ends them.
    std::vector<std::unique_ptr<TFakeCard>> Cards;
    // Cards whose request Batch refuses. A listed card without a mark is left alone, since there
    // is no request to refuse.
    QSet<QString> FailUIDs;
    // The three counters run on through all the runs of a test, so tests compare them with an
    // earlier value or set them back.
    int Puts = 0;
    int Deletes = 0;
    int Batches = 0;

    TFakeCard* Add(const QString& UID, const QString& First, const QString& Last, TDateTime Modified) {
        auto card = std::make_unique<TFakeCard>();
        card->UID = UID;
        card->First = First;
        card->Last = Last;
        card->Modified = Modified;
        Cards.push_back(std::move(card));
        return Cards.back().get();
    }
    // Gives the first card with that first name, or null. Tests that follow the result at once
    // rely on the card being there, and after a rename must look it up by its new name.
    TFakeCard* Find(const QString& First) const {
        for (auto& c : Cards)
            if (c->First == First) return c.get();
        return nullptr;
    }
    // Removes a card behind the pass's back, as another client of the server would: neither
    // Deletes nor Batches moves.
    void Erase(const TFakeCard* Card) {
        std::erase_if(Cards, [&](auto& c) { return c.get() == Card; });
    }
    // Carries out the marked requests in one walk. Refusal is checked first, so a refused card is
    // neither counted nor stamped. Each erase hands back the next position, and the continue then
    // skips the step forward, so no card is passed over.
    TBatchResult Batch() {
        ++Batches;
        TBatchResult result;
        for (auto it = Cards.begin(); it != Cards.end();) {
            TFakeCard& c = **it;
            if (FailUIDs.contains(c.UID) && (c.Dirty || c.ToDelete)) {
                // The key is built as in BuildRemote and CreateRemote, which lets the pass tell
                // whose pair belongs to the failed request.
                result.Failed.insert(TextHash64(c.UID));
                result.Error += QStringLiteral("Contact [%1]: 500 Internal Server Error\n").arg(c.First);
                // The server never had a refused new card, so it goes altogether. A card that was
                // there before stays and just loses its marks.
                if (c.Fresh) {
                    it = Cards.erase(it);
                    continue;
                }
                c.Dirty = c.ToDelete = false;
            } else if (c.ToDelete) {
                ++Deletes;
                it = Cards.erase(it);
                continue;
            } else if (c.Dirty) {
                ++Puts;
                // The server's stamp comes from the program's clock. While a test holds the clock
                // still, a card sent in a run has that run's time, and the next run does not take
                // it for a change.
                c.Modified = TDateTime::Now();
                c.Dirty = c.Fresh = false;
            }
            ++it;
        }
        // The heading is put in front once, and only when some request failed, so an empty Error
        // means that all went through.
        if (!result.Error.isEmpty()) result.Error.prepend(QStringLiteral("Errors during sync:\n"));
        return result;
    }
    // Gives "First Last" for each card, sorted, with duplicates kept: an item sent twice shows up
    // as two equal names.
    QStringList Names() const {
        QStringList names;
        for (auto& c : Cards) names << c->First + QLatin1Char(' ') + c->Last;
        names.sort();
        return names;
    }
};

// The pass's handle on one remote item. ID is the hash of the card's UID and the key a pair is
// stored under; the card itself stays in the book.
struct TEntry {
    qint64 ID = 0;
    TFakeCard* Card = nullptr;
};
// A conflict record that also knows its card. Kind's SetRecordRemote fills the pointer in, and
// tests use it to see that the right card was listed.
struct TRecord : ::TSyncItems {
    TFakeCard* Card = nullptr;
};
using TRun = TReconcileRun<TEntry, TRecord>;

class ReconcilePassTest : public SchemaTest {
public:
    void SetUp() override {
        SchemaTest::SetUp();
        TDateTime::SetClockForTesting(Base);
        // Settings outlive a test, so both are reset before and after each one. Otherwise a case
        // that turns ConflictReplace on would change the rules for the next.
        Settings::Sync::ConflictReplace.Reset();
        Settings::Options::ExportPrivate.Reset();
    }
    void TearDown() override {
        Settings::Sync::ConflictReplace.Reset();
        Settings::Options::ExportPrivate.Reset();
        TDateTime::ReleaseClockForTesting();
        SchemaTest::TearDown();
    }

    // Builds the full set of callbacks for one contacts pass. Sync calls it anew for each run, so
    // what a test changes through Adapt lasts for that run alone.
    TPassKind<TEntry, TRecord> Kind() {
        TPassKind<TEntry, TRecord> k;
        k.Name = QStringLiteral("SyncContacts");
        k.CountText = QStringLiteral("Contacts.Count ");
        k.StoreText = QStringLiteral("ContactsStore");
        k.BatchText = QStringLiteral("BatchStoreContacts");
        // Pair rows are stored under the profile's id and this number. PairRows and the tests load
        // them with the same -1.
        k.KindKey = -1;
        // Account 1 is where AddContact puts its contacts. The casts in these callbacks hold
        // because the tests hand the pass a TContactList.
        k.LoadLocal = [](TVexaItemList& L) {
            L.Clear();
            static_cast<TContactList&>(L).LoadAccount(1);
        };
        // Lists the cards as they are when the run asks, in the book's order. The entries are new
        // for each run, the cards behind them are not.
        k.BuildRemote = [this](TPassKind<TEntry, TRecord>::TRemoteList& Remote) {
            for (auto& c : Book.Cards) Remote.push_back(std::make_unique<TEntry>(TEntry{TextHash64(c->UID), c.get()}));
        };
        // The rule for pairing items that have no pair yet: both names must be equal, where field
        // 1 is the first name and field 2 the last.
        k.Matches = [](TVexaItem& L, TEntry& R) {
            auto& c = static_cast<TContact&>(L);
            return c.GetFieldByID(1) == R.Card->First && c.GetFieldByID(2) == R.Card->Last;
        };
        k.RemoteModified = [](const TEntry& R) { return R.Card->Modified; };
        k.ToLocal = [this](TEntry& R, TVexaItem& L, bool Scratch) {
            auto& c = static_cast<TContact&>(L);
            c.SetFieldByID(1, R.Card->First);
            c.SetFieldByID(2, R.Card->Last);
            // A scratch item is a preview filled for a conflict, not one to be stored. The count
            // lets a test see how many previews were made.
            if (Scratch) ++Scratches;
        };
        // The names change on the card at once, while its stamp waits for Batch. That is why
        // TFakeBookDriver::Sync puts the cards back after a run that ended before its batch.
        k.ToRemote = [](TVexaItem& L, TEntry& R) {
            auto& c = static_cast<TContact&>(L);
            R.Card->First = c.GetFieldByID(1);
            R.Card->Last = c.GetFieldByID(2);
            R.Card->Dirty = true;
        };
        k.NewLocal = [](TVexaItemList& L) -> TVexaItem* { return static_cast<TContactList&>(L).AddNew(); };
        k.CreateRemote = [this](TVexaItem& L) {
            auto& c = static_cast<TContact&>(L);
            // The UID is "c" and the local id, so a test can work out the key of a sent contact
            // beforehand: local id 12 gives the hash of "c12".
            TFakeCard* card = Book.Add(QStringLiteral("c%1").arg(c.idItem()), c.GetFieldByID(1), c.GetFieldByID(2),
                                       TDateTime());
            // Dirty makes Batch send the card, and Fresh makes it vanish if the request is
            // refused.
            card->Dirty = card->Fresh = true;
            return TextHash64(card->UID);
        };
        // The card is just marked and stays in the book until Batch, so the entries that point to
        // it hold for the rest of the walk.
        k.DeleteRemote = [](TEntry& R) { R.Card->ToDelete = true; };
        k.SetRecordRemote = [](TRecord& Record, TEntry& R) { Record.Card = R.Card; };
        k.StoreLocal = [](TVexaItemList& L) { static_cast<TContactList&>(L).Store(false); };
        k.SendBatch = [this] { return Book.Batch(); };
        return k;
    }

    // How one run went. A cancelled run has Completed false and no Error, a failed one has
    // Completed false and the exception's text.
    struct TResult {
        bool Completed = false;
        QString Error;
        std::vector<TRecord> Conflicts;
        bool Applied = false;
    };
    // One run with one contacts pass and its conflict step.
    TResult Sync(TSyncDirection Direction, bool DeleteItems, const TAskConflicts& Ask = {},
                 const std::function<void(TPassKind<TEntry, TRecord>&)>& Adapt = {}) {
        // The profile is made anew for each run and not stored here. What ties the runs of a test
        // together is the id 7, under which the next run finds the pair rows.
        TThreadParamList params(*DB);
        TThreadParam& profile = *params.AddNew();
        profile.SetidThreadParam(7);
        profile.SetDirection(Direction);
        profile.SetDeleteItems(DeleteItems);
        TContactList contacts(*DB);
        TSyncInfoList pairs(*DB, stCardDav);
        // The run is handed references to both lists. They are declared before it, so they are
        // still there when it goes.
        TRun run(profile);
        TResult result;
        auto kind = Kind();
        // Adapt comes after the defaults are in place, so a test can wrap a callback, replace it
        // or clear it.
        if (Adapt) Adapt(kind);
        try {
            // Conflicts are put to Ask after a completed run. Without an Ask the answer is false,
            // which counts as cancelled and leaves both sides as they are.
            result.Completed = run.Pass(std::move(kind), contacts, pairs).Run();
            if (result.Completed) result.Applied = run.ApplyConflicts(Ask ? Ask : [](std::vector<::TSyncItems>&) {
                return false;
            });
        } catch (const std::exception& e) {
            // The one place that fills Error: a refused request of the batch, too, reaches the
            // tests as an exception thrown by the run.
            result.Error = QString::fromUtf8(e.what());
        }
        // Taken after the try block, so the conflicts found are handed back for a failed run as
        // well.
        result.Conflicts = run.Conflicts();
        return result;
    }

    // Stores one contact in account 1 and gives its id. Its stamp is the clock's time at the
    // store, so a test sets the clock first.
    qint64 AddContact(const QString& First, const QString& Last, bool Private = false) {
        TContactList list(*DB);
        list.SetDefaultidAccount(1);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, First);
        c->SetFieldByID(2, Last);
        // Access 0 makes the contact private: such a one takes part in a run only while
        // ExportPrivate is on.
        if (Private) c->SetAccess(0);
        list.Store(false);
        return c->idItem();
    }
    TContact* Find(TContactList& List, const QString& First) {
        for (qsizetype i = 0; i < List.Count(); ++i)
            if (List[i]->GetFieldByID(1) == First) return List[i];
        return nullptr;
    }
    // Changes the first name and stores it, which stamps the contact with the clock's time. A
    // failed ASSERT here leaves this helper, not the test that called it.
    void RenameLocal(const QString& First, const QString& NewFirst) {
        TContactList list(*DB);
        list.LoadAccount(1);
        TContact* c = Find(list, First);
        ASSERT_NE(c, nullptr);
        c->SetFieldByID(1, NewFirst);
        list.Store(false);
    }
    // Deletes the contact but not its pair row. The next run finds a pair whose local item is
    // gone, which is how it learns of the deletion.
    void DeleteLocal(const QString& First) {
        TContactList list(*DB);
        list.LoadAccount(1);
        TContact* c = Find(list, First);
        ASSERT_NE(c, nullptr);
        list.DeleteItem(c, true, false);
    }
    // Reads the database again through a list of its own, so it shows what was stored and nothing
    // a run holds in memory.
    QStringList LocalNames() {
        TContactList list(*DB);
        list.LoadAccount(1);
        QStringList names;
        for (qsizetype i = 0; i < list.Count(); ++i)
            names << list[i]->GetFieldByID(1) + QLatin1Char(' ') + list[i]->GetFieldByID(2);
        names.sort();
        return names;
    }
    // Counts stored rows. A pair that waits in a run's list, or was stored under another device
    // than 7, is not in the count.
    qsizetype PairRows() {
        TSyncInfoList pairs(*DB, stCardDav);
        pairs.Load(7, -1);
        return pairs.Count();
    }
    // The database gives the rows in its storage order, which need not be
    // the order they were made in (a changed or deleted row leaves room a
    // later one may take): a case that needs an order loads the contacts
    // with the given ones moved to the end, in that order.
    static std::function<void(TVexaItemList&)> LoadWithLast(std::vector<qint64> IDs) {
        // The ids are captured by value, since the function returned is called after this one has
        // ended.
        return [IDs](TVexaItemList& List) {
            List.Clear();
            static_cast<TContactList&>(List).LoadAccount(1);
            for (const qint64 id : IDs) {
                const qsizetype at = List.IndexOfItem(id);
                ASSERT_GE(at, 0);
                // Moves the contact to the end by swapping neighbours, which keeps the order of
                // the others: a, b, c with a given becomes b, c, a. With several ids the last one
                // given ends up last.
                for (qsizetype i = at; i + 1 < List.Count(); ++i)
                    List.Exchange(i, i + 1);
            }
        };
    }

    // The server keeps its cards between the runs of a test, as the database keeps the contacts
    // and pairs.
    TFakeBook Book;
    int Scratches = 0;
};

// What the case does after the first run has paired Ann Lee at Base.
enum TChange {
    chRemoteAt5s,
    chRemoteAt5s1ms,
    chLocalAt1ms,
    // The rename is stored with the clock still at Base, so its stamp equals the pair's.
    chLocalEqualTime,
    // The server's change at 30 s is newer than the local one at 20 s, and it is a conflict all
    // the same.
    chBoth,
    // With ConflictReplace on the newer side wins; here both changed at 20 s, which tests the tie.
    chBothReplaceEqual,
    chRemoteGone,
    chLocalGone,
    chRemoteUnpaired,
};

// Local and Server are the names expected after the second run and again after the third, in
// sorted order. PrintTo makes a failing case show its name; being a friend function it takes no
// place in the positional initialisers.
struct TCase {
    const char* Name;
    friend void PrintTo(const TCase& C, std::ostream* Out) { *Out << C.Name; }
    TSyncDirection Direction;
    bool DeleteItems;
    TChange Change;
    QStringList Local;
    QStringList Server;
    int Conflicts;
};

// Lists are compared item by item with the sorted names of each side, so the names must be given
// in sorted order.
QStringList L(std::initializer_list<const char*> Names) {
    QStringList list;
    for (const char* n : Names) list << QString::fromUtf8(n);
    return list;
}

class ReconcileTableTest : public ReconcilePassTest, public ::testing::WithParamInterface<TCase> {};

// The second run must bring both sides to the state in the table, and the third must leave them
// there. That also catches a change that comes back or is sent again once it was settled.
TEST_P(ReconcileTableTest, secondAndThirdRunsLeaveBothSidesAsTheRulesSay) {
    const TCase& c = GetParam();
    AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    // Paired both ways first; the case's settings apply from the second run.
    ASSERT_TRUE(Sync(sd2Way, false).Completed);
    ASSERT_EQ(Book.Names(), L({"Ann Lee"}));
    ASSERT_EQ(PairRows(), 1);
    TFakeCard* card = Book.Find(QStringLiteral("Ann"));
    ASSERT_NE(card, nullptr);
    // The batch stamped the card at Base. The offsets in the cases below count from this moment.
    ASSERT_EQ(card->Modified.Value(), Base.Value());

    switch (c.Change) {
    case chRemoteAt5s:
        card->First = QStringLiteral("Bob");
        card->Modified = At(5);
        break;
    case chRemoteAt5s1ms:
        card->First = QStringLiteral("Bob");
        card->Modified = At(5.001);
        break;
    case chLocalAt1ms:
        // The clock is moved before the rename, because the store takes the stamp from it.
        TDateTime::SetClockForTesting(At(0.001));
        RenameLocal(QStringLiteral("Ann"), QStringLiteral("Cid"));
        break;
    case chLocalEqualTime:
        RenameLocal(QStringLiteral("Ann"), QStringLiteral("Cid"));
        break;
    case chBoth:
        card->First = QStringLiteral("Bob");
        card->Modified = At(30);
        TDateTime::SetClockForTesting(At(20));
        RenameLocal(QStringLiteral("Ann"), QStringLiteral("Cid"));
        break;
    case chBothReplaceEqual:
        // The fixture's TearDown resets the setting, so it ends with this case.
        Settings::Sync::ConflictReplace = true;
        card->First = QStringLiteral("Bob");
        card->Modified = At(20);
        TDateTime::SetClockForTesting(At(20));
        RenameLocal(QStringLiteral("Ann"), QStringLiteral("Cid"));
        break;
    case chRemoteGone:
        // Erased directly and not through the batch, so the pass sees a pair whose card has gone.
        Book.Erase(card);
        break;
    case chLocalGone:
        DeleteLocal(QStringLiteral("Ann"));
        break;
    case chRemoteUnpaired:
        // No contact is called Zed Quinn, so the matching rule finds no partner and the direction
        // alone decides about the card.
        Book.Add(QStringLiteral("z1"), QStringLiteral("Zed"), QStringLiteral("Quinn"), Base);
        break;
    }

    for (int run = 2; run <= 3; ++run) {
        SCOPED_TRACE(run);
        // The runs take place at 120 s and 180 s, later than any change made above, the latest of
        // which is at 30 s. What a run stores is therefore newer than what it settles.
        TDateTime::SetClockForTesting(At(60.0 * run));
        const TResult r = Sync(c.Direction, c.DeleteItems);
        EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        EXPECT_TRUE(r.Completed);
        EXPECT_EQ(int(r.Conflicts.size()), c.Conflicts);
        EXPECT_EQ(LocalNames(), c.Local);
        EXPECT_EQ(Book.Names(), c.Server);
    }
}

// The direction says which side is copied, and DeleteItems whether items may be deleted to follow
// it. With Ann gone on the server, sdFromVexa sends her again with or without deletes, while
// sdToVexa deletes her locally or, without deletes, leaves the sides different. In
// remote5sIsNoChange the sides also stay different: local Ann, server Bob.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReconcileTableTest,
    ::testing::Values(
        // The remote time test: 5 s exactly is no change, a millisecond more is.
        TCase{"remote5sIsNoChange", sd2Way, true, chRemoteAt5s, L({"Ann Lee"}), L({"Bob Lee"}), 0},
        TCase{"remote5s1msComesIn", sd2Way, true, chRemoteAt5s1ms, L({"Bob Lee"}), L({"Bob Lee"}), 0},
        TCase{"remote5s1msOverwrittenFromVexa", sdFromVexa, true, chRemoteAt5s1ms, L({"Ann Lee"}), L({"Ann Lee"}), 0},
        TCase{"remote5s1msToVexa", sdToVexa, false, chRemoteAt5s1ms, L({"Bob Lee"}), L({"Bob Lee"}), 0},
        // The local test: strictly later than the pair, no tolerance.
        TCase{"local1msGoesOut", sd2Way, true, chLocalAt1ms, L({"Cid Lee"}), L({"Cid Lee"}), 0},
        TCase{"local1msFromVexa", sdFromVexa, false, chLocalAt1ms, L({"Cid Lee"}), L({"Cid Lee"}), 0},
        TCase{"local1msOverwrittenToVexa", sdToVexa, true, chLocalAt1ms, L({"Ann Lee"}), L({"Ann Lee"}), 0},
        TCase{"localEqualTimeIsNoChange", sd2Way, true, chLocalEqualTime, L({"Cid Lee"}), L({"Ann Lee"}), 0},
        // Both sides changed.
        TCase{"bothChangedIsAConflictEachRun", sd2Way, true, chBoth, L({"Cid Lee"}), L({"Bob Lee"}), 1},
        TCase{"bothChangedFromVexaLocalWins", sdFromVexa, true, chBoth, L({"Cid Lee"}), L({"Cid Lee"}), 0},
        TCase{"bothChangedToVexaRemoteWins", sdToVexa, true, chBoth, L({"Bob Lee"}), L({"Bob Lee"}), 0},
        TCase{"conflictReplaceEqualTimesRemoteWins", sd2Way, true, chBothReplaceEqual, L({"Bob Lee"}), L({"Bob Lee"}),
              0},
        // Deleted on the server.
        TCase{"remoteGoneDeletesLocal", sd2Way, true, chRemoteGone, L({}), L({}), 0},
        TCase{"remoteGoneKeptWithoutDeletes", sd2Way, false, chRemoteGone, L({"Ann Lee"}), L({}), 0},
        TCase{"remoteGoneFromVexaSentAgain", sdFromVexa, true, chRemoteGone, L({"Ann Lee"}), L({"Ann Lee"}), 0},
        TCase{"remoteGoneFromVexaNoDeletes", sdFromVexa, false, chRemoteGone, L({"Ann Lee"}), L({"Ann Lee"}), 0},
        TCase{"remoteGoneToVexaDeletesLocal", sdToVexa, true, chRemoteGone, L({}), L({}), 0},
        TCase{"remoteGoneToVexaNoDeletes", sdToVexa, false, chRemoteGone, L({"Ann Lee"}), L({}), 0},
        // Deleted locally.
        TCase{"localGoneDeletesRemote", sd2Way, true, chLocalGone, L({}), L({}), 0},
        TCase{"localGoneKeptWithoutDeletes", sd2Way, false, chLocalGone, L({}), L({"Ann Lee"}), 0},
        TCase{"localGoneFromVexaDeletesRemote", sdFromVexa, true, chLocalGone, L({}), L({}), 0},
        TCase{"localGoneToVexaMadeAgain", sdToVexa, true, chLocalGone, L({"Ann Lee"}), L({"Ann Lee"}), 0},
        TCase{"localGoneToVexaNoDeletesMadeAgain", sdToVexa, false, chLocalGone, L({"Ann Lee"}), L({"Ann Lee"}), 0},
        // An unpaired server item.
        TCase{"unpairedComesIn", sd2Way, false, chRemoteUnpaired, L({"Ann Lee", "Zed Quinn"}),
              L({"Ann Lee", "Zed Quinn"}), 0},
        TCase{"unpairedFromVexaDeleted", sdFromVexa, true, chRemoteUnpaired, L({"Ann Lee"}), L({"Ann Lee"}), 0},
        TCase{"unpairedFromVexaLeftAlone", sdFromVexa, false, chRemoteUnpaired, L({"Ann Lee"}),
              L({"Ann Lee", "Zed Quinn"}), 0}),
    [](const ::testing::TestParamInfo<TCase>& Info) { return std::string(Info.param.Name); });

// Two equal contacts and one equal card. The match goes to the contact that is later in the list,
// so LoadWithLast fixes that order; the other is sent as a card of its own.
TEST_F(ReconcilePassTest, ofTwoMatchingNewItemsTheLaterIsPairedAndTheOtherSent) {
    const qint64 first = AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    const qint64 second = AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    Book.Add(QStringLiteral("s1"), QStringLiteral("Ann"), QStringLiteral("Lee"), Base);
    ASSERT_TRUE(Sync(sd2Way, true, {}, [&](TPassKind<TEntry, TRecord>& K) {
                    K.LoadLocal = LoadWithLast({second});
                }).Completed);
    TSyncInfoList pairs(*DB, stCardDav);
    pairs.Load(7, -1);
    ASSERT_EQ(pairs.Count(), 2);
    // A negative index means that no pair has this key. The lookup is by the server's key, not the
    // local id.
    const qsizetype matched = pairs.IndexOfSyncInfo(TextHash64(QStringLiteral("s1")), false);
    ASSERT_GE(matched, 0);
    EXPECT_EQ(pairs[matched]->idLocalRecord(), second);
    // The contact left over got a UID of its own from CreateRemote, so its pair is found under the
    // hash of "c" and its id.
    EXPECT_GE(pairs.IndexOfSyncInfo(TextHash64(QStringLiteral("c%1").arg(first)), false), 0);
    EXPECT_EQ(Book.Names(), L({"Ann Lee", "Ann Lee"}));
    EXPECT_EQ(Book.Puts, 1); // the match copies nothing
}

// With match keys a card is compared with the new contacts of its own key, here the last name.
// Card s1 looks among the three contacts named Lee and takes the later Ann; s2, Cid Lee, finds no
// match there and comes in as a new contact.
TEST_F(ReconcilePassTest, withMatchKeysTheLatestMatchingNewItemOfTheKeyIsPaired) {
    AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    const qint64 second = AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    AddContact(QStringLiteral("Bob"), QStringLiteral("Lee")); // same key, no match
    AddContact(QStringLiteral("Ann"), QStringLiteral("Ray")); // matching names elsewhere would not pair
    Book.Add(QStringLiteral("s1"), QStringLiteral("Ann"), QStringLiteral("Lee"), Base);
    Book.Add(QStringLiteral("s2"), QStringLiteral("Cid"), QStringLiteral("Lee"), Base);
    int keyed = 0;
    ASSERT_TRUE(Sync(sd2Way, true, {}, [&](TPassKind<TEntry, TRecord>& K) {
                    K.LoadLocal = LoadWithLast({second});
                    K.LocalMatchKey = [&](TVexaItem& L) {
                        ++keyed;
                        return static_cast<TContact&>(L).GetFieldByID(2);
                    };
                    K.RemoteMatchKey = [](const TEntry& R) { return R.Card->Last; };
                }).Completed);
    // Each of the four contacts is asked for its key once, although two cards look for a partner.
    EXPECT_EQ(keyed, 4);
    TSyncInfoList pairs(*DB, stCardDav);
    pairs.Load(7, -1);
    // One pair for the match, one for Cid brought in, and three for the contacts sent: the other
    // Ann Lee, Bob Lee and Ann Ray.
    ASSERT_EQ(pairs.Count(), 5);
    const qsizetype matched = pairs.IndexOfSyncInfo(TextHash64(QStringLiteral("s1")), false);
    ASSERT_GE(matched, 0);
    EXPECT_EQ(pairs[matched]->idLocalRecord(), second);
    EXPECT_EQ(Book.Names(), L({"Ann Lee", "Ann Lee", "Ann Ray", "Bob Lee", "Cid Lee"}));
    EXPECT_EQ(LocalNames(), L({"Ann Lee", "Ann Lee", "Ann Ray", "Bob Lee", "Cid Lee"}));
}

TEST_F(ReconcilePassTest, privateItemsTakeNoPartWithoutExportPrivate) {
    Settings::Options::ExportPrivate = false;
    AddContact(QStringLiteral("Pia"), QStringLiteral("Vey"), true);
    // A private contact is neither sent nor paired, yet the run completes as usual.
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    EXPECT_TRUE(Book.Names().isEmpty());
    EXPECT_EQ(PairRows(), 0);

    // Paired while exported; its remote item then goes.
    Settings::Options::ExportPrivate = true;
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    ASSERT_EQ(Book.Names(), L({"Pia Vey"}));
    Settings::Options::ExportPrivate = false;
    // With deletes on, a missing card would delete an ordinary paired contact, as in
    // remoteGoneDeletesLocal. The private one must survive that together with its pair row.
    Book.Cards.clear();
    TDateTime::SetClockForTesting(At(60));
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    EXPECT_EQ(LocalNames(), L({"Pia Vey"})); // only dropped from the run
    EXPECT_EQ(PairRows(), 1);
    EXPECT_TRUE(Book.Names().isEmpty());
    // From the program to the server the missing card makes the old pair useless, so pruning drops
    // it.
    ASSERT_TRUE(Sync(sdFromVexa, true).Completed);
    EXPECT_EQ(PairRows(), 0); // the row goes; the item is not sent while private
    EXPECT_TRUE(Book.Names().isEmpty());
}

// Pruning writes to the database before the walk, so its work outlives a cancel. What the walk
// collects is stored after it, and a cancelled run does not get that far.
TEST_F(ReconcilePassTest, aCancelDuringTheWalkKeepsOnlyWhatPruningWrote) {
    AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    AddContact(QStringLiteral("Bea"), QStringLiteral("Kim"));
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    ASSERT_EQ(PairRows(), 2);
    // Bea goes on the server (pruning deletes her locally); two new cards come.
    Book.Erase(Book.Find(QStringLiteral("Bea")));
    Book.Add(QStringLiteral("n1"), QStringLiteral("Neo"), QStringLiteral("One"), Base);
    Book.Add(QStringLiteral("n2"), QStringLiteral("Nia"), QStringLiteral("Two"), Base);
    AddContact(QStringLiteral("Dan"), QStringLiteral("New"));
    TDateTime::SetClockForTesting(At(60));

    // The status belongs to this thread. Without it the FindStatus call in the callback below
    // would have nothing to set Cancel on.
    ShowStatus(QStringLiteral("Sync"), QStringLiteral("Contacts"), 7, true);
    const TResult r = Sync(sd2Way, true, {}, [](TPassKind<TEntry, TRecord>& K) {
        // The default is copied before K.ToLocal is replaced, so the new callback can still call
        // it.
        auto toLocal = K.ToLocal;
        K.ToLocal = [toLocal](TEntry& R, TVexaItem& Item, bool Scratch) {
            toLocal(R, Item, Scratch);
            // Set when the first new card is copied in. The contact is filled by then but not
            // stored, and must not appear afterwards.
            FindStatus(StatusThreadID())->Cancel = true;
        };
    });
    HideStatus();
    TStatusPtr own = FindStatus(StatusThreadID());
    // The test showed the status itself, so it also frees it, with the Cancel it still carries.
    FreeStatus(own);

    // A cancel is no failure: Run returns false and nothing is thrown.
    EXPECT_FALSE(r.Completed);
    EXPECT_TRUE(r.Error.isEmpty());
    EXPECT_EQ(LocalNames(), L({"Ann Lee", "Dan New"}));     // Bea trashed, no newcomer stored
    EXPECT_EQ(Book.Names(), L({"Ann Lee", "Neo One", "Nia Two"})); // nothing sent
    EXPECT_EQ(Book.Batches, 1);                              // only the first run's
    EXPECT_EQ(PairRows(), 1);                                // Bea's row went, none added
}

// An answer that settles nothing must leave the pair as it was, or the next run would no longer
// see the conflict. So the two unsettled answers come first, and after each one the names on both
// sides are still different.
TEST_F(ReconcilePassTest, aSkippedOrCancelledConflictIsListedAgainAndAnAnsweredOneIsSettled) {
    AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    TFakeCard* card = Book.Find(QStringLiteral("Ann"));
    card->First = QStringLiteral("Bob");
    card->Modified = At(30);
    TDateTime::SetClockForTesting(At(20));
    RenameLocal(QStringLiteral("Ann"), QStringLiteral("Cid"));

    // Confirm is what the callback returns, Direction what it sets in each record. Returning true
    // with direction 2 skips the record, and returning false cancels the whole answer.
    const struct {
        const char* Name;
        bool Confirm;
        int Direction;
        int Scratches; // preview items filled so far
    } answers[] = {{"skipped", true, 2, 1}, {"cancelled", false, 0, 2}};
    int minute = 1;
    for (const auto& a : answers) {
        SCOPED_TRACE(a.Name);
        // The minute is raised before use, so these runs are at 120 s and 180 s. The clock then
        // goes on to 300 s and 360 s and never back.
        TDateTime::SetClockForTesting(At(60.0 * ++minute));
        int asked = 0;
        const TResult r = Sync(sd2Way, true, [&](std::vector<::TSyncItems>& Records) {
            ++asked;
            EXPECT_EQ(Records.size(), 1u);
            // Title2 and LastChanged2 describe the server's side of the conflict: Bob Lee, changed
            // at 30 s.
            EXPECT_EQ(Records[0].Title2, QStringLiteral("Bob Lee"));
            EXPECT_EQ(Records[0].LastChanged2.Value(), At(30).Value());
            for (auto& rec : Records) rec.Direction = a.Direction;
            return a.Confirm;
        });
        EXPECT_EQ(asked, 1);
        // Applied is false for the skipped record too, although the callback confirmed.
        EXPECT_FALSE(r.Applied);
        ASSERT_EQ(r.Conflicts.size(), 1u);
        EXPECT_EQ(r.Conflicts[0].Card, card);
        // Each run fills one preview item for its one conflict, so the count goes up by one per
        // run.
        EXPECT_EQ(Scratches, a.Scratches);
        EXPECT_EQ(LocalNames(), L({"Cid Lee"}));
        EXPECT_EQ(Book.Names(), L({"Bob Lee"}));
    }
    // The server's version taken: settled, and not listed again.
    TDateTime::SetClockForTesting(At(300));
    const TResult taken = Sync(sd2Way, true, [](std::vector<::TSyncItems>& Records) {
        // Direction 1 takes the server's version: Bob replaces Cid in the contacts.
        for (auto& rec : Records) rec.Direction = 1;
        return true;
    });
    EXPECT_TRUE(taken.Applied);
    EXPECT_EQ(LocalNames(), L({"Bob Lee"}));
    TDateTime::SetClockForTesting(At(360));
    const TResult after = Sync(sd2Way, true);
    // Settling also brought the pair up to date. If it had not, the local store at 300 s would
    // look like a new change here.
    EXPECT_TRUE(after.Conflicts.empty());
    EXPECT_EQ(LocalNames(), L({"Bob Lee"}));
    EXPECT_EQ(Book.Names(), L({"Bob Lee"}));
}

TEST_F(ReconcilePassTest, pairsAreStampedAfterTheLocalChangesOfTheirRun) {
    // The real clock runs on during this test. With a fixed one all stamps would be equal, and a
    // pair stamped too early would not show.
    TDateTime::ReleaseClockForTesting();
    for (int i = 0; i < 5; ++i)
        Book.Add(QStringLiteral("r%1").arg(i), QStringLiteral("R%1").arg(i), QStringLiteral("Remote"),
                 TDateTime::Now());
    AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    TContactList list(*DB);
    list.LoadAccount(1);
    // The five cards brought in and Ann, who is sent.
    ASSERT_EQ(list.Count(), 6);
    TSyncInfoList pairs(*DB, stCardDav);
    pairs.Load(7, -1);
    ASSERT_EQ(pairs.Count(), 6);
    for (qsizetype i = 0; i < pairs.Count(); ++i) {
        TVexaItem* item = list.FindItem(pairs[i]->idLocalRecord());
        ASSERT_NE(item, nullptr);
        // A contact counts as changed when its stamp is later than the pair's. A pair stamped
        // before its contact was stored would thus make the next run send the contact back.
        EXPECT_FALSE(LocalChanged(item->LastChanged(), pairs[i]->LastChanged));
    }
    const int puts = Book.Puts;
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    // The same rule seen from outside: the second run sends nothing.
    EXPECT_EQ(Book.Puts, puts);
    EXPECT_EQ(LocalNames().size(), 6);
}

TEST_F(ReconcilePassTest, aFailedRequestKeepsThePairsOfTheOthersAndTheNextRunMendsIt) {
    // The number is padded to two digits, so 7 gives N07, the name looked for below.
    for (int i = 0; i < 20; ++i) AddContact(QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("X"));
    TContactList list(*DB);
    list.LoadAccount(1);
    TContact* failing = Find(list, QStringLiteral("N07"));
    ASSERT_NE(failing, nullptr);
    // The card does not exist yet, but its UID can be foreseen, as CreateRemote builds it from the
    // local id.
    Book.FailUIDs.insert(QStringLiteral("c%1").arg(failing->idItem()));

    // The batch drops the refused new card, and its pair must not be stored. The other 19 keep
    // both card and pair, although the run as a whole reports an error.
    const TResult r = Sync(sd2Way, true);
    EXPECT_TRUE(r.Error.startsWith(QStringLiteral("Errors during sync:"))) << r.Error.toStdString();
    EXPECT_TRUE(r.Error.contains(QStringLiteral("Contact [N07]")));
    EXPECT_EQ(Book.Cards.size(), 19u);
    EXPECT_EQ(PairRows(), 19);

    Book.FailUIDs.clear();
    TDateTime::SetClockForTesting(At(60));
    // N07 has no pair and no card now, so it goes out as a new contact; the other 19 are found
    // paired.
    const TResult next = Sync(sd2Way, true);
    EXPECT_TRUE(next.Error.isEmpty());
    EXPECT_TRUE(next.Conflicts.empty());
    EXPECT_EQ(Book.Cards.size(), 20u);
    // removeDuplicates gives the number of names it took out, so 0 means that no contact was sent
    // twice.
    EXPECT_EQ(Book.Names().removeDuplicates(), 0);
    EXPECT_EQ(LocalNames().size(), 20);
    EXPECT_EQ(PairRows(), 20);
    const int puts = Book.Puts;
    TDateTime::SetClockForTesting(At(120));
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    EXPECT_EQ(Book.Puts, puts);
}

// A server that names what it stores only in its answer to the batch: a
// new item's pair waits without a key and takes the one the answer gave;
// one the server did not store leaves no pair and goes again next run; a
// run ended after the answer, before its pairs were stored, pairs the item
// next run by the matching rule instead of sending it twice.
TEST_F(ReconcilePassTest, aPendingPairTakesTheKeyOfTheAnswerOrGoes) {
    AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    AddContact(QStringLiteral("Bob"), QStringLiteral("Lee"));
    // Refusal goes by first name here, because a new card has no UID to go by.
    QSet<QString> refused{QStringLiteral("Bob")};
    // The server's answer: which new card got which key. The card's address is the handle the pass
    // holds for a pending pair.
    std::map<const void*, qint64> named;
    int created = 0;
    const auto pending = [&](TPassKind<TEntry, TRecord>& K) {
        // The pass is left with CreatePending, which cannot name a key yet and gives a handle
        // instead.
        K.CreateRemote = {};
        K.CreatePending = [&](TVexaItem& L) -> void* {
            auto& c = static_cast<TContact&>(L);
            ++created;
            // The empty UID marks a card the server has not named. SendBatch looks for it.
            TFakeCard* card = Book.Add(QString(), c.GetFieldByID(1), c.GetFieldByID(2), TDateTime());
            card->Dirty = card->Fresh = true;
            return card;
        };
        K.SendBatch = [&] {
            // Each answer stands for itself: a handle from an earlier batch must not find a key
            // here.
            named.clear();
            for (auto it = Book.Cards.begin(); it != Book.Cards.end();) {
                TFakeCard& c = **it;
                if (c.UID.isEmpty() && refused.contains(c.First)) {
                    // The refused card goes without an error, so the run completes and the missing
                    // key alone tells the pass about it.
                    it = Book.Cards.erase(it);
                    continue;
                }
                if (c.UID.isEmpty()) {
                    // Named before Book.Batch runs, which then stamps the card like any other. Ann
                    // becomes "n-Ann", and her key is the hash of that.
                    c.UID = QStringLiteral("n-") + c.First;
                    named[&c] = TextHash64(c.UID);
                }
                ++it;
            }
            return Book.Batch();
        };
        K.PendingKey = [&](void* Handle) {
            const auto it = named.find(Handle);
            // 0 says that the server stored nothing for this handle. The handle is looked up and
            // not followed, since a refused card has already been freed.
            return it == named.end() ? qint64(0) : it->second;
        };
    };
    // Ann and Bob are both created, but Bob is refused, so one card and one pair remain.
    ASSERT_TRUE(Sync(sd2Way, true, {}, pending).Completed);
    EXPECT_EQ(Book.Names(), L({"Ann Lee"}));
    TSyncInfoList pairs(*DB, stCardDav);
    pairs.Load(7, -1);
    ASSERT_EQ(pairs.Count(), 1);
    EXPECT_EQ(pairs[0]->idRecord(), TextHash64(QStringLiteral("n-Ann")));

    // Accepted now, but the run ends before the pairs of the answer are stored.
    refused.clear();
    TDateTime::SetClockForTesting(At(60));
    Reconcile::SetStorePointHookForTesting([](int Point) {
        // Point 2 comes after the batch and before its pairs are stored. Bob is on the server
        // then, while the database knows nothing of it.
        if (Point == 2) throw std::runtime_error("ended");
    });
    const TResult ended = Sync(sd2Way, true, {}, pending);
    // The hook outlives the run, so it is cleared before the checks and the next run.
    Reconcile::SetStorePointHookForTesting({});
    EXPECT_FALSE(ended.Error.isEmpty());
    EXPECT_EQ(created, 3); // Bob once more
    EXPECT_EQ(Book.Names(), L({"Ann Lee", "Bob Lee"}));
    EXPECT_EQ(PairRows(), 1);

    TDateTime::SetClockForTesting(At(120));
    ASSERT_TRUE(Sync(sd2Way, true, {}, pending).Completed);
    // No third attempt for Bob: the matching rule finds his card by both names and just adds the
    // pair.
    EXPECT_EQ(created, 3);
    EXPECT_EQ(Book.Names(), L({"Ann Lee", "Bob Lee"}));
    EXPECT_EQ(LocalNames(), L({"Ann Lee", "Bob Lee"}));
    EXPECT_EQ(PairRows(), 2);
}

// A pass holding its batch stores what came from the server and sends
// nothing; the pairs of what goes (a new item, a deletion) wait in the list
// for whoever sends the batch: the run's SendHeld, or the caller (which
// meets the store points itself).
TEST_F(ReconcilePassTest, aHeldBatchLeavesTheSentAndDeletedPairsToItsSender) {
    const auto key = [](qint64 Local) { return TextHash64(QStringLiteral("c%1").arg(Local)); };
    for (const THeldBatch mode : {THeldBatch::Run, THeldBatch::Caller}) {
        SCOPED_TRACE(int(mode));
        TDateTime::SetClockForTesting(Base);
        // Clears what the first mode left, on the server, in the pairs and in the contacts, so
        // that both modes start from nothing.
        Book.Cards.clear();
        {
            TSyncInfoList pairs(*DB, stCardDav);
            pairs.Delete(7, -1);
            TContactList list(*DB);
            list.LoadAccount(1);
            while (list.Count()) list.DeleteItem(list[0], false, false);
        }
        const qint64 ann = AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
        ASSERT_TRUE(Sync(sd2Way, true).Completed);
        ASSERT_EQ(PairRows(), 1);
        // Ann was paired at 0 s. She is deleted and Bob is made at 60 s, Cid's card is from 50 s,
        // and the run is at 120 s. It thus has one deletion and one new contact to send and one
        // card to bring in.
        TDateTime::SetClockForTesting(At(60));
        DeleteLocal(QStringLiteral("Ann"));
        const qint64 bob = AddContact(QStringLiteral("Bob"), QStringLiteral("Lee"));
        Book.Add(QStringLiteral("cid"), QStringLiteral("Cid"), QStringLiteral("Lee"), At(50));
        TDateTime::SetClockForTesting(At(120));
        Book.Batches = 0;

        // Set up by hand and not through Sync, because the run and its list of pairs are needed
        // after Run has returned.
        TThreadParamList params(*DB);
        TThreadParam& profile = *params.AddNew();
        profile.SetidThreadParam(7);
        profile.SetDirection(sd2Way);
        profile.SetDeleteItems(true);
        TContactList contacts(*DB);
        TSyncInfoList pairs(*DB, stCardDav);
        TRun run(profile);
        auto kind = Kind();
        kind.HoldBatch = mode;
        int points = 0;
        // Counts the store points the pass meets by itself: one when the run will send the batch,
        // none when the caller does.
        Reconcile::SetStorePointHookForTesting([&points](int) { ++points; });
        const bool completed = run.Pass(std::move(kind), contacts, pairs).Run();
        Reconcile::SetStorePointHookForTesting({});
        ASSERT_TRUE(completed);
        EXPECT_EQ(Book.Batches, 0);
        EXPECT_EQ(points, mode == THeldBatch::Run ? 1 : 0);
        EXPECT_EQ(LocalNames(), L({"Bob Lee", "Cid Lee"}));
        // Ann's pair stays stored until her deletion went, Cid's is stored
        // with Cid, Bob's waits in the list, marked.
        EXPECT_EQ(PairRows(), 2);
        // Looked up in the run's list, not in the database, since Bob's pair is held only there.
        const qsizetype sent = pairs.IndexOfSyncInfo(key(bob), false);
        ASSERT_GE(sent, 0);
        EXPECT_TRUE(pairs[sent]->IsNew);
        const qsizetype deleted = pairs.IndexOfSyncInfo(key(ann), false);
        ASSERT_GE(deleted, 0);

        if (mode == THeldBatch::Run) {
            // SendHeld sends the batch and then brings the stored pairs in line with it; the
            // caller's branch below does both steps by hand.
            run.SendHeld({}, [this] { return Book.Batch(); });
        } else {
            // The caller's batch, then its store of the pairs.
            Book.Batch();
            // The index found above still holds, as nothing was removed from the list in between.
            // The batch goes first, so a deletion that failed would still have its pair.
            pairs.Delete(deleted, false);
            pairs.Store(false, false);
        }
        EXPECT_EQ(Book.Names(), L({"Bob Lee", "Cid Lee"}));
        // Still two rows, but now Bob's and Cid's: his was added and Ann's removed.
        EXPECT_EQ(PairRows(), 2);
        EXPECT_LT(pairs.IndexOfSyncInfo(key(ann), false), 0);
    }
}

// The two tests for a change differ. The remote one allows five seconds, so 5 is no change and
// 5.001 is; the local one allows nothing, so a single millisecond counts.
TEST(ReconcileTimes, fiveSecondsAndEqualTimesAreNoChange) {
    const struct {
        double Remote; // seconds after the pair
        bool Changed;
    } remote[] = {{0, false}, {5, false}, {5.001, true}, {-10, false}};
    for (const auto& c : remote)
        EXPECT_EQ(RemoteChanged(At(c.Remote), Base), c.Changed) << c.Remote;
    // A card without a time, such as a new one before its batch, does not count as changed.
    EXPECT_FALSE(RemoteChanged(TDateTime(), Base));
    EXPECT_FALSE(LocalChanged(Base, Base));
    EXPECT_TRUE(LocalChanged(At(0.001), Base));
}

} // namespace reconcilepasstest

namespace reconcilepasstest {

// An adapter writing each item at once in one write transaction per pass.
void WritesAtOnce(TPassKind<TEntry, TRecord>& K, TFakeBook& Book) {
    // Both local stores and pair rows go into one transaction, which a cancel or an exception
    // rolls back as a whole.
    K.OneTransaction = true;
    K.BatchText.clear();
    K.SendBatch = {};
    // Copied, because WriteRemote outlives this function and must not depend on K.
    auto toRemote = K.ToRemote;
    K.WriteRemote = [toRemote, &Book](TVexaItem& L, TEntry& R) {
        toRemote(L, R);
        // Batch walks the whole book but acts on marked cards alone. It stamps the card just
        // written, as a server that stores at once would.
        Book.Batch();
        // True says that the write went through, so the pass may mark the pair as settled.
        return true;
    };
}

TEST_F(ReconcilePassTest, inOneTransactionACancelOrAFailureLeavesTheDatabaseAsItWas) {
    AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    AddContact(QStringLiteral("Bea"), QStringLiteral("Kim"));
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    ASSERT_EQ(PairRows(), 2);
    // Bea goes on the server: pruning trashes her inside the transaction.
    Book.Erase(Book.Find(QStringLiteral("Bea")));
    Book.Add(QStringLiteral("n1"), QStringLiteral("Neo"), QStringLiteral("One"), Base);
    AddContact(QStringLiteral("Dan"), QStringLiteral("New"));
    TDateTime::SetClockForTesting(At(60));

    // The second round needs no new setup: the first must have left the database as it was, and no
    // card was sent.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "failure");
        ShowStatus(QStringLiteral("Sync"), QStringLiteral("Contacts"), 7, true);
        // Unlike the cancel test without a transaction, here even the deletion made by pruning has
        // to be undone.
        const TResult r = Sync(sd2Way, true, {}, [&](TPassKind<TEntry, TRecord>& K) {
            WritesAtOnce(K, Book);
            auto toLocal = K.ToLocal;
            K.ToLocal = [toLocal, cancel](TEntry& R, TVexaItem& Item, bool Scratch) {
                toLocal(R, Item, Scratch);
                if (cancel) FindStatus(StatusThreadID())->Cancel = true;
            };
            // Replaced in both rounds, but the cancel comes before Dan would be created, so its
            // error is seen in the failure round alone.
            K.CreateRemote = [](TVexaItem&) -> qint64 { throw std::runtime_error("refused"); };
        });
        HideStatus();
        TStatusPtr own = FindStatus(StatusThreadID());
        FreeStatus(own);
        EXPECT_FALSE(r.Completed);
        EXPECT_EQ(r.Error.isEmpty(), cancel);
        // Rolling back must also end the transaction, or the next round would start inside it.
        EXPECT_FALSE(DB->InTransaction(1));
        EXPECT_EQ(LocalNames(), L({"Ann Lee", "Bea Kim", "Dan New"})) << "the trash and the newcomer rolled back";
        EXPECT_EQ(PairRows(), 2);
    }
}

TEST_F(ReconcilePassTest, adapterRulesForPruningWritingAndChanges) {
    AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    AddContact(QStringLiteral("Bea"), QStringLiteral("Kim"));
    ASSERT_TRUE(Sync(sd2Way, true).Completed);

    // Not in a listing of changes: the pairs of missing entries stay, and
    // so do their items.
    {
        std::vector<std::unique_ptr<TFakeCard>> kept;
        // Sets the cards aside, so the run sees an empty server while both pairs are still stored.
        kept.swap(Book.Cards);
        const TResult r = Sync(sd2Way, true, {}, [](TPassKind<TEntry, TRecord>& K) {
            // Says of each missing pair that the listing just did not mention it. Without this,
            // pruning would take both cards for deleted and delete the contacts.
            K.Unreported = [](const TSyncInfo&) { return true; };
        });
        EXPECT_TRUE(r.Completed);
        EXPECT_EQ(LocalNames(), L({"Ann Lee", "Bea Kim"}));
        EXPECT_EQ(PairRows(), 2);
        // Swapping again puts the same cards back, with the UIDs their pairs know.
        kept.swap(Book.Cards);
    }

    // Gone locally: dropping the pair leaves the remote card alone and does
    // not bring it back; forgetting it keeps the row.
    DeleteLocal(QStringLiteral("Ann"));
    DeleteLocal(QStringLiteral("Bea"));
    TDateTime::SetClockForTesting(At(60));
    ASSERT_TRUE(Sync(sd2Way, true, {}, [](TPassKind<TEntry, TRecord>& K) {
                    // By default a two-way run with deletes would delete both cards, as in
                    // localGoneDeletesRemote. The adapter decides otherwise, for Ann and Bea
                    // separately.
                    K.LocalGone = [](const TSyncInfo&, TEntry& R) {
                        return R.Card->First == QStringLiteral("Ann") ? TLocalGone::DropPair : TLocalGone::ForgetPair;
                    };
                }).Completed);
    EXPECT_EQ(Book.Names(), L({"Ann Lee", "Bea Kim"})) << "nothing deleted remotely";
    EXPECT_TRUE(LocalNames().isEmpty()) << "and nothing brought back";
    EXPECT_EQ(PairRows(), 1) << "Bea's row forgotten, kept";
}

TEST_F(ReconcilePassTest, writesAtOnceLocalWinsAndTheChangeStep) {
    AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    const auto writes = [&](TPassKind<TEntry, TRecord>& K) {
        WritesAtOnce(K, Book);
        // Rows now go under 99 in place of the profile's id 7, which is why PairRows finds none of
        // them.
        K.PairDevice = 99;
    };
    ASSERT_TRUE(Sync(sd2Way, true, {}, writes).Completed);
    EXPECT_EQ(PairRows(), 0) << "the pairs went under the kind's device";
    TSyncInfoList pairs(*DB, stCardDav);
    pairs.Load(99, -1);
    ASSERT_EQ(pairs.Count(), 1);

    // A refused write leaves the pair unmarked: the change is seen again.
    TDateTime::SetClockForTesting(At(60));
    RenameLocal(QStringLiteral("Ann"), QStringLiteral("Ada"));
    TDateTime::SetClockForTesting(At(120));
    int tries = 0;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(Sync(sd2Way, true, {}, [&](TPassKind<TEntry, TRecord>& K) {
                        // WritesAtOnce sets WriteRemote itself, so it has to come before the line
                        // that replaces it.
                        writes(K);
                        // Counts the attempt and returns false: the write was refused and the card
                        // is not touched.
                        K.WriteRemote = [&](TVexaItem&, TEntry&) { return ++tries, false; };
                    }).Completed);
    // Both runs try, because a refused write leaves the pair as it was and the rename still looks
    // like a change.
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(Book.Names(), L({"Ann Lee"}));

    // Both changed in two-way: the local item wins without a conflict.
    Book.Find(QStringLiteral("Ann"))->Last = QStringLiteral("Server");
    // Ada's rename from 60 s is still not settled, so with this change at 150 s both sides have
    // changed since the pair.
    Book.Find(QStringLiteral("Ann"))->Modified = At(150);
    TDateTime::SetClockForTesting(At(200));
    TResult r = Sync(sd2Way, true, {}, [&](TPassKind<TEntry, TRecord>& K) {
        writes(K);
        // The whole contact is written, so the server's new last name is lost too and the card
        // reads Ada Lee.
        K.LocalWins = true;
    });
    EXPECT_TRUE(r.Conflicts.empty());
    EXPECT_EQ(Book.Names(), L({"Ada Lee"}));

    // The change step decides: None copies nothing either way.
    Book.Find(QStringLiteral("Ada"))->Last = QStringLiteral("Later");
    // Well after the write at 200 s, so the card counts as changed while the contact does not.
    Book.Find(QStringLiteral("Ada"))->Modified = At(400);
    TDateTime::SetClockForTesting(At(500));
    std::vector<std::pair<bool, bool>> asked;
    std::vector<TAction> actions;
    r = Sync(sd2Way, true, {}, [&](TPassKind<TEntry, TRecord>& K) {
        writes(K);
        K.Changed = [&](TVexaItem&, TEntry&, const TSyncInfo&, bool Remote, bool Local) {
            asked.emplace_back(Remote, Local);
            // The namespace is needed here, because the enum TChange of the table test hides the
            // one in Reconcile.
            return Reconcile::TChange::None;
        };
        K.FormatAction = [&](TAction A, qint64, const TEntry*, qint64) {
            actions.push_back(A);
            return QString();
        };
    });
    EXPECT_TRUE(r.Completed);
    // One pair, asked once, with Remote true and Local false.
    EXPECT_EQ(asked, (std::vector<std::pair<bool, bool>>{{true, false}}));
    // FormatAction is called for what the pass does, so None leaves no action behind either.
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(LocalNames(), L({"Ada Lee"}));
    EXPECT_EQ(Book.Names(), L({"Ada Later"}));

    // Entries that may not be exported are walked over.
    Book.Add(QStringLiteral("p1"), QStringLiteral("Pri"), QStringLiteral("Vate"), Base);
    Book.Add(QStringLiteral("o1"), QStringLiteral("Ope"), QStringLiteral("N"), Base);
    actions.clear();
    ASSERT_TRUE(Sync(sd2Way, true, {}, [&](TPassKind<TEntry, TRecord>& K) {
                    writes(K);
                    K.RemoteCanExport = [](const TEntry& R) { return R.Card->First != QStringLiteral("Pri"); };
                    // Ada's card still differs from the contact. Answering None again keeps it out
                    // of the run, so that bringing in Ope is the one action left.
                    K.Changed = [](TVexaItem&, TEntry&, const TSyncInfo&, bool, bool) {
                        return Reconcile::TChange::None;
                    };
                    K.FormatAction = [&](TAction A, qint64, const TEntry*, qint64) {
                        actions.push_back(A);
                        return QString();
                    };
                }).Completed);
    EXPECT_EQ(LocalNames(), L({"Ada Lee", "Ope N"}));
    EXPECT_EQ(actions, std::vector<TAction>{TAction::NewLocal});
}

TEST_F(ReconcilePassTest, keptEntriesGonePairsAndUnlistedPairs) {
    AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    AddContact(QStringLiteral("Bea"), QStringLiteral("Kim"));
    AddContact(QStringLiteral("Cy"), QStringLiteral("Ode"));
    ASSERT_TRUE(Sync(sd2Way, false).Completed);
    ASSERT_EQ(PairRows(), 3);

    // Ann deleted locally, her pair dropped, her entry kept: she comes back.
    // Cy gone on both sides: the adapter hears of his pair first.
    DeleteLocal(QStringLiteral("Ann"));
    DeleteLocal(QStringLiteral("Cy"));
    // Taken before the card is erased, as its UID goes with it.
    const qint64 cyKey = TextHash64(Book.Find(QStringLiteral("Cy"))->UID);
    Book.Erase(Book.Find(QStringLiteral("Cy")));
    TDateTime::SetClockForTesting(At(60));
    std::vector<qint64> bothGone;
    ASSERT_TRUE(Sync(sd2Way, false, {}, [&](TPassKind<TEntry, TRecord>& K) {
                    // Dropping the pair while keeping the entry makes Ann's card look new, so she
                    // comes in again even though she was deleted here. DropPair, in the test
                    // before, left the card alone.
                    K.LocalGone = [](const TSyncInfo&, TEntry&) { return TLocalGone::DropPairKeepEntry; };
                    // Cy's pair has neither a contact nor a card any more. The adapter is told of
                    // it, and the row then goes.
                    K.BothGone = [&](const TSyncInfo& P) { bothGone.push_back(P.idRecord()); };
                }).Completed);
    EXPECT_EQ(LocalNames(), L({"Ann Lee", "Bea Kim"}));
    EXPECT_EQ(Book.Names(), L({"Ann Lee", "Bea Kim"}));
    EXPECT_EQ(bothGone, std::vector<qint64>{cyKey});
    // Bea's old pair and the new one for Ann.
    EXPECT_EQ(PairRows(), 2);

    // Bea changed locally while a listing of changes leaves her out: the
    // adapter writes her by her pair, which is then marked.
    TDateTime::SetClockForTesting(At(120));
    RenameLocal(QStringLiteral("Bea"), QStringLiteral("Bee"));
    TDateTime::SetClockForTesting(At(180));
    std::vector<QString> unlisted;
    // The lambdas below leave this card out and write to it. The book keeps it, so the pointer
    // holds for the whole run.
    TFakeCard* bea = Book.Find(QStringLiteral("Bea"));
    ASSERT_TRUE(Sync(sd2Way, false, {}, [&](TPassKind<TEntry, TRecord>& K) {
                    K.BuildRemote = [&](TPassKind<TEntry, TRecord>::TRemoteList& Remote) {
                        for (auto& c : Book.Cards)
                            if (c.get() != bea)
                                Remote.push_back(std::make_unique<TEntry>(TEntry{TextHash64(c->UID), c.get()}));
                    };
                    // Bea's card is missing from the list, and without this answer it would count
                    // as gone from the server.
                    K.Unreported = [](const TSyncInfo&) { return true; };
                    K.PairedUnlisted = [&](TVexaItem& Item, TSyncInfo&) {
                        unlisted.push_back(static_cast<TContact&>(Item).GetFieldByID(1));
                        // Written straight to the card: no mark, no batch and no new time. The
                        // next run therefore sees no remote change.
                        bea->First = static_cast<TContact&>(Item).GetFieldByID(1);
                        // True marks the pair as settled. Otherwise the rename at 120 s would
                        // still look like a local change to the next run.
                        return true;
                    };
                }).Completed);
    EXPECT_EQ(unlisted, std::vector<QString>{QStringLiteral("Bee")});
    const int puts = Book.Puts;
    TDateTime::SetClockForTesting(At(240));
    ASSERT_TRUE(Sync(sd2Way, false).Completed);
    // This run lists all the cards again and finds nothing to send for Bee.
    EXPECT_EQ(Book.Puts, puts) << "the marked pair took the change";

    EXPECT_EQ(Book.Names(), L({"Ann Lee", "Bee Kim"}));
    EXPECT_EQ(PairRows(), 2);
}

// A creation that brings a second remote item: the new local item still to
// come that matches it is paired, not created again, whichever of the two
// the list holds first.
class ReconcileCreationOrderTest : public ReconcilePassTest,
                                   public ::testing::WithParamInterface<const char*> {};

TEST_P(ReconcileCreationOrderTest, anEntryBroughtByACreationPairsTheNewItemStillToCome) {
    AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    ASSERT_TRUE(Sync(sd2Way, false).Completed);
    ASSERT_EQ(PairRows(), 1);

    const qint64 sam = AddContact(QStringLiteral("Sam"), QStringLiteral("Ser"));
    const qint64 tia = AddContact(QStringLiteral("Tia"), QStringLiteral("Two"));
    const QString first = QString::fromUtf8(GetParam());
    TDateTime::SetClockForTesting(At(60));
    int made = 0;
    QString created;
    ASSERT_TRUE(Sync(sd2Way, false, {}, [&](TPassKind<TEntry, TRecord>& K) {
                    // The contact that is not to come first is moved to the end, so the walk
                    // creates the one named by the parameter.
                    K.LoadLocal = LoadWithLast({first == QStringLiteral("Sam") ? tia : sam});
                    // Gives back a whole entry where CreateRemote gives a key, so the pass has the
                    // new card itself at hand.
                    K.CreateRemoteEntry = [&](TVexaItem& Item) {
                        ++made;
                        auto& c = static_cast<TContact&>(Item);
                        created = c.GetFieldByID(1);
                        TFakeCard* card = Book.Add(QStringLiteral("c%1").arg(c.idItem()), c.GetFieldByID(1),
                                                   c.GetFieldByID(2), TDateTime());
                        card->Dirty = card->Fresh = true;
                        return std::make_unique<TEntry>(TEntry{TextHash64(card->UID), card});
                    };
                    // The first creation brings the other contact, the one
                    // still to come, as a second remote item.
                    K.MoreEntries = [&](std::vector<std::unique_ptr<TEntry>>& More) {
                        // Adds the second card after the first creation and not after a later one,
                        // so a contact created by mistake would show in made.
                        if (made != 1) return;
                        const bool samMade = created == QStringLiteral("Sam");
                        TFakeCard* card = Book.Add(
                            QStringLiteral("t1"), samMade ? QStringLiteral("Tia") : QStringLiteral("Sam"),
                            samMade ? QStringLiteral("Two") : QStringLiteral("Ser"), TDateTime::Now());
                        More.push_back(std::make_unique<TEntry>(TEntry{TextHash64(card->UID), card}));
                    };
                }).Completed);
    // The second contact was paired with the card t1. Had it been created as well, made would be 2
    // and its name would be on the server twice.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(created, first);
    EXPECT_EQ(Book.Names(), L({"Ann Lee", "Sam Ser", "Tia Two"}));
    EXPECT_EQ(PairRows(), 3);

    // The next run finds every item paired: nothing is made or sent.
    const int puts = Book.Puts;
    TDateTime::SetClockForTesting(At(120));
    ASSERT_TRUE(Sync(sd2Way, false).Completed);
    EXPECT_EQ(Book.Names(), L({"Ann Lee", "Sam Ser", "Tia Two"}));
    EXPECT_EQ(LocalNames(), L({"Ann Lee", "Sam Ser", "Tia Two"}));
    EXPECT_EQ(Book.Puts, puts);
    EXPECT_EQ(PairRows(), 3);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ReconcileCreationOrderTest, ::testing::Values("Sam", "Tia"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                             // The parameter is a plain character pointer, so it becomes a
                             // std::string before the suffix is added, giving SamFirst and
                             // TiaFirst.
                             return std::string(Info.param) + "First";
                         });

} // namespace reconcilepasstest

namespace reconcilepasstest {

TEST_F(ReconcilePassTest, anItemEditedInTheProgramWhileTheRunHoldsTheServersVersionKeepsTheEdit) {
    // The edit must survive both ways of storing: local changes written at the end, or all within
    // one transaction.
    for (const bool oneTransaction : {false, true}) {
        SCOPED_TRACE(oneTransaction ? "one transaction" : "store at the end");
        Book.Cards.clear();
        Book.Add(QStringLiteral("u1"), QStringLiteral("Ann"), QStringLiteral("Lee"), Base);
        TDateTime::SetClockForTesting(Base);
        ASSERT_TRUE(Sync(sd2Way, true).Completed);
        ASSERT_EQ(LocalNames(), L({"Ann Lee"}));
        // From here on the card is found as Anna, which is why the next line looks for that name.
        Book.Find(QStringLiteral("Ann"))->First = QStringLiteral("Anna");
        Book.Find(QStringLiteral("Anna"))->Modified = At(60);
        TDateTime::SetClockForTesting(At(120));
        bool edited = false;
        const TResult r = Sync(sd2Way, true, {}, [&](TPassKind<TEntry, TRecord>& K) {
            K.OneTransaction = oneTransaction;
            K.AfterStep = [&](int Step) {
                // The edit is made once, when the run reports step 6. The check of edited below
                // makes sure that the run got there.
                if (Step != 6 || edited) return;
                edited = true;
                // Later than the run's 120 s, so the edit has a newer stamp than the contact the
                // run loaded.
                TDateTime::SetClockForTesting(At(125));
                // The user's window works on a connection of its own.
                TDB other;
                other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
                // A second connection to the same database: the run's list knows nothing of this
                // store and has to find out that the row has changed.
                other.Open(DB->DatabaseName());
                TContactList list(other);
                list.LoadAccount(1);
                ASSERT_EQ(list.Count(), 1);
                list[0]->SetFieldByID(1, QStringLiteral("Annie"));
                list.Store(false);
            };
        });
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        ASSERT_TRUE(edited);
        // The run leaves the edited contact out and does not write the server's Anna over it.
        EXPECT_EQ(LocalNames(), L({"Annie Lee"}));
        // Both sides changed since the last settled run: the next run asks.
        TDateTime::SetClockForTesting(At(180));
        const TResult next = Sync(sd2Way, true);
        ASSERT_TRUE(next.Completed);
        // Leaving the contact out also left its pair unsettled. The server's change at 60 s and
        // the user's at 125 s are thus both still open.
        EXPECT_EQ(next.Conflicts.size(), 1u);
        EXPECT_EQ(LocalNames(), L({"Annie Lee"}));
        DeleteLocal(QStringLiteral("Annie"));
        // This Delete takes the profile's id and the kind; the one in the held-batch test takes an
        // index. It clears the rows for the second round.
        TSyncInfoList(*DB, stCardDav).Delete(qint32(7), qint32(-1));
        ASSERT_EQ(PairRows(), 0);
        ASSERT_TRUE(LocalNames().isEmpty());
    }
}

// Step 8 with LeaveOutEditedAnswers: the server's version answered while
// the user edits the item in the program (after the answer was checked,
// before its store) is not stored over the edit, and the next run asks
// again; without an edit the answer is stored and settled.
TEST_F(ReconcilePassTest, anAnswerCopiedWhileTheUserEditsTheItemKeepsTheEditWhenTheAnswersLeaveOutEdits) {
    for (const bool editDuringCopy : {false, true}) {
        SCOPED_TRACE(editDuringCopy ? "edited during the copy" : "not edited");
        Book.Cards.clear();
        Book.Add(QStringLiteral("u1"), QStringLiteral("Ann"), QStringLiteral("Lee"), Base);
        TDateTime::SetClockForTesting(Base);
        ASSERT_TRUE(Sync(sd2Way, true).Completed);
        TDateTime::SetClockForTesting(At(30));
        // Renamed at 30 s, while the card changes at 60 s, both after the pair, so the run lists
        // one conflict.
        RenameLocal(QStringLiteral("Ann"), QStringLiteral("Anne"));
        Book.Find(QStringLiteral("Ann"))->First = QStringLiteral("Anna");
        Book.Find(QStringLiteral("Anna"))->Modified = At(60);
        TDateTime::SetClockForTesting(At(120));
        // Set in the answer callback, so that ToLocal can tell the copy of an answer from the
        // previews and copies made before it.
        bool answering = false, edited = false;
        const TResult r = Sync(
            sd2Way, true,
            [&](std::vector<::TSyncItems>& Records) {
                for (::TSyncItems& c : Records)
                    c.Direction = 1;
                answering = true;
                return true;
            },
            [&](TPassKind<TEntry, TRecord>& K) {
                K.OneTransaction = true;
                K.KeepEditsOnAnswers = true;
                K.LeaveOutEditedAnswers = true;
                // The default is captured under its own name while the new callback is built,
                // before the assignment replaces it.
                K.ToLocal = [&, toLocal = K.ToLocal](TEntry& R, TVexaItem& Local, bool Scratch) {
                    toLocal(R, Local, Scratch);
                    // The edit is made once, while a real item is being filled for the answer;
                    // previews do not count.
                    if (!answering || Scratch || !editDuringCopy || edited) return;
                    edited = true;
                    // Five seconds after the time of the run, so the user's store is newer than
                    // what the run checked the answer against.
                    TDateTime::SetClockForTesting(At(125));
                    // The user's window works on a connection of its own.
                    TDB other;
                    other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
                    other.Open(DB->DatabaseName());
                    TContactList list(other);
                    list.LoadAccount(1);
                    ASSERT_EQ(list.Count(), 1);
                    list[0]->SetFieldByID(1, QStringLiteral("Annie"));
                    list.Store(false);
                };
            });
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        // The list still holds the conflict that was found, whether or not its answer was stored.
        ASSERT_EQ(r.Conflicts.size(), 1u);
        EXPECT_EQ(edited, editDuringCopy);
        EXPECT_EQ(LocalNames(), editDuringCopy ? L({"Annie Lee"}) : L({"Anna Lee"}));
        TDateTime::SetClockForTesting(At(180));
        const TResult next = Sync(sd2Way, true);
        ASSERT_TRUE(next.Completed);
        // The answer that was left out did not settle the pair, so the question comes again. The
        // one that was stored leaves nothing to ask.
        EXPECT_EQ(next.Conflicts.size(), editDuringCopy ? 1u : 0u);
        EXPECT_EQ(LocalNames(), editDuringCopy ? L({"Annie Lee"}) : L({"Anna Lee"}));
        DeleteLocal(editDuringCopy ? QStringLiteral("Annie") : QStringLiteral("Anna"));
        TSyncInfoList(*DB, stCardDav).Delete(qint32(7), qint32(-1));
        ASSERT_EQ(PairRows(), 0);
    }
}

// The interleavings table over the fake address book: what the batch did
// not send when a run ended before it never reached the server.
class TFakeBookDriver : public interleavings::TDriver {
public:
    // Works on the test's own database and book, so both must outlive the driver.
    explicit TFakeBookDriver(ReconcilePassTest& Test, TFakeBook& Book) : FTest(Test), FBook(Book) {}
    // The table knows items by first name, so they all share one last name and the matching rule
    // turns on the first name alone.
    void AddLocal(const QString& Name) override { FTest.AddContact(Name, QStringLiteral("Lee")); }
    void RenameLocal(const QString& From, const QString& To) override { FTest.RenameLocal(From, To); }
    void DeleteLocal(const QString& Name) override { FTest.DeleteLocal(Name); }
    void AddRemote(const QString& Name) override {
        // The UID starts with "r-", so it cannot clash with the "c" and number of a card sent by
        // the pass.
        FBook.Add(QStringLiteral("r-") + Name, Name, QStringLiteral("Lee"), TDateTime::Now());
    }
    void RenameRemote(const QString& From, const QString& To) override {
        TFakeCard* card = FBook.Find(From);
        ASSERT_NE(card, nullptr);
        card->First = To;
        // A remote edit must bring its time along, since the pass tells a changed card by that and
        // not by its names.
        card->Modified = TDateTime::Now();
    }
    void DeleteRemote(const QString& Name) override {
        TFakeCard* card = FBook.Find(Name);
        ASSERT_NE(card, nullptr);
        FBook.Erase(card);
    }
    QString Sync(int& Conflicts) override {
        // The server as it was: a run ended before its batch sent nothing.
        std::vector<TFakeCard> before;
        // Copies of the cards, not pointers, because a run changes the names on the cards in
        // place.
        for (auto& c : FBook.Cards) before.push_back(*c);
        const int batches = FBook.Batches;
        const auto r = FTest.Sync(sd2Way, true);
        // Counted before the cards may be put back, which would leave the pointers in the conflict
        // records without a card.
        Conflicts = int(r.Conflicts.size());
        // An error with no new batch means that the run ended before sending. A run killed after
        // its batch has raised the count, and its cards stay as sent.
        if (FBook.Batches == batches && !r.Error.isEmpty()) {
            FBook.Cards.clear();
            for (const TFakeCard& c : before) FBook.Cards.push_back(std::make_unique<TFakeCard>(c));
        }
        return r.Error;
    }
    QStringList Local() override { return FirstNames(FTest.LocalNames()); }
    QStringList Remote() override { return FirstNames(FBook.Names()); }
    // Reads the fixed clock and sets it 60 seconds, a 1440th of a day, further on.
    void Tick() override { TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 60.0 / 86400.0)); }

private:
    static QStringList FirstNames(const QStringList& Full) {
        QStringList out;
        // Keeps the part before the first space, so "Ann Lee" becomes "Ann", the form the table
        // uses.
        for (const QString& n : Full) out << n.section(u' ', 0, 0);
        out.sort();
        return out;
    }
    ReconcilePassTest& FTest;
    TFakeBook& FBook;
};

class FakeBookInterleavingTest : public ReconcilePassTest,
                                 public ::testing::WithParamInterface<interleavings::TCase> {};

// The driver does not override ListsConflicts, so the conflict counts of the table apply as they
// stand, and bothEdited must list one conflict in each of the last two runs.
TEST_P(FakeBookInterleavingTest, nothingIsLostOrDoubled) {
    TFakeBookDriver driver(*this, Book);
    interleavings::RunCase(driver, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, FakeBookInterleavingTest, ::testing::ValuesIn(interleavings::Cases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace reconcilepasstest
