#pragma once
// The interleavings every adapter of the reconcile pass must come through
// without losing or doubling an item: edits and deletions on either side
// after the items were paired, an edit made while a run holds the item, and
// a run ended (as by a kill) between its local store and its server batch or
// between the batch and the store of the pairs it sent. Each adapter's test
// supplies a driver over its own stand-in server; the table and its runner
// are the same for all.

#include "core/platform/VexaError.h"
#include "sync/framework/ReconcilePass.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace interleavings {

// What the table does to one adapter's two sides, by the items' names.
class TDriver {
public:
    virtual ~TDriver() = default;
    virtual void AddLocal(const QString& Name) = 0;
    virtual void RenameLocal(const QString& From, const QString& To) = 0;
    virtual void DeleteLocal(const QString& Name) = 0;
    virtual void AddRemote(const QString& Name) = 0;
    virtual void RenameRemote(const QString& From, const QString& To) = 0;
    virtual void DeleteRemote(const QString& Name) = 0;
    // One two-way run that deletes: its error text (empty when none); the
    // conflicts it listed (none is applied).
    virtual QString Sync(int& Conflicts) = 0;
    // The names on each side, sorted.
    virtual QStringList Local() = 0;
    virtual QStringList Remote() = 0;
    // The program's clock (and so the server's) goes on by a minute.
    virtual void Tick() = 0;
    // False for an adapter that settles an item changed on both sides by
    // the sides' times (the newer wins) instead of listing a conflict.
    virtual bool ListsConflicts() const { return true; }
};

enum class TStep { AddLocal, RenameLocal, DeleteLocal, AddRemote, RenameRemote, DeleteRemote };

struct TAct {
    TStep Step;
    const char* Name;
    const char* NewName = "";
};

// Where the second run is interrupted: at the end of its local store or
// after its server batch; None: it runs through.
enum class TPoint { None = 0, AfterLocalStore = 1, AfterBatch = 2 };

struct TCase {
    const char* Name;
    // After a first run paired "Ann" on both sides.
    std::vector<TAct> Before;
    TPoint At = TPoint::None;
    // Ends the second run at At; else At only marks when During is done.
    bool Kill = false;
    // Done at At, while the second run holds its items.
    std::vector<TAct> During;
    // After the second run.
    std::vector<TAct> Between;
    // Both sides after the third and the fourth run, and the conflicts each
    // of them lists (AtMostOne: none, or one whose two sides already agree;
    // an adapter that compares the contents settles it by itself).
    QStringList Local;
    QStringList Remote;
    int Conflicts = 0;
    bool AtMostOne = false;
    // Both sides changed: the name both sides hold instead, without a
    // conflict, with an adapter that lets the newer side (the edit made
    // last) win; empty: as above.
    const char* Newer = "";
    friend void PrintTo(const TCase& C, std::ostream* Out) { *Out << C.Name; }
};

inline QStringList Names(std::initializer_list<const char*> List) {
    QStringList out;
    for (const char* n : List) out << QString::fromUtf8(n);
    return out;
}

inline const std::vector<TCase>& Cases() {
    using S = TStep;
    static const std::vector<TCase> cases = {
        {"localEditAfterPairing", {{S::RenameLocal, "Ann", "Cid"}}, TPoint::None, false, {}, {}, Names({"Cid"}),
         Names({"Cid"}), 0},
        {"remoteEditAfterPairing", {{S::RenameRemote, "Ann", "Bob"}}, TPoint::None, false, {}, {}, Names({"Bob"}),
         Names({"Bob"}), 0},
        // Both changed: listed each run, neither side overwritten.
        {"bothEdited", {{S::RenameLocal, "Ann", "Cid"}, {S::RenameRemote, "Ann", "Bob"}}, TPoint::None, false, {},
         {}, Names({"Cid"}), Names({"Bob"}), 1, false, "Bob"},
        {"deletedLocally", {{S::DeleteLocal, "Ann"}}, TPoint::None, false, {}, {}, Names({}), Names({}), 0},
        {"deletedRemotely", {{S::DeleteRemote, "Ann"}}, TPoint::None, false, {}, {}, Names({}), Names({}), 0},
        // The user edits the item again after the run sent the first edit,
        // before the run stored the pair: the second edit still goes out.
        {"localEditWhileTheRunStoresThePair", {{S::RenameLocal, "Ann", "Bob"}}, TPoint::AfterBatch, false,
         {{S::RenameLocal, "Bob", "Cid"}}, {}, Names({"Cid"}), Names({"Cid"}), 0},
        // A remote item brought in by a run ended before its batch: it is
        // paired with the local item it made, so a rename is no new item.
        {"remoteNewKilledAfterLocalStore", {{S::AddRemote, "Eve"}}, TPoint::AfterLocalStore, true, {},
         {{S::RenameLocal, "Eve", "Eva"}}, Names({"Ann", "Eva"}), Names({"Ann", "Eva"}), 0},
        // A remote edit stored locally by a run ended before its batch is
        // in step with the server afterwards: no conflict.
        {"remoteEditKilledAfterLocalStore", {{S::RenameRemote, "Ann", "Bob"}}, TPoint::AfterLocalStore, true, {},
         {}, Names({"Bob"}), Names({"Bob"}), 0},
        // A local deletion of a run ended before its batch is still sent.
        {"localDeleteKilledBeforeBatch", {{S::DeleteLocal, "Ann"}}, TPoint::AfterLocalStore, true, {}, {},
         Names({}), Names({}), 0},
        {"remoteDeleteKilledAfterLocalStore", {{S::DeleteRemote, "Ann"}}, TPoint::AfterLocalStore, true, {}, {},
         Names({}), Names({}), 0},
        // A new local item sent by a run ended before its pair was stored
        // is matched with its copy, not sent again.
        {"localNewKilledAfterBatch", {{S::AddLocal, "Dan"}}, TPoint::AfterBatch, true, {}, {},
         Names({"Ann", "Dan"}), Names({"Ann", "Dan"}), 0},
        // A local edit sent by a run ended before its pair was stored: both
        // sides hold the edit; where both look changed the user is asked.
        {"localEditKilledAfterBatch", {{S::RenameLocal, "Ann", "Cid"}}, TPoint::AfterBatch, true, {}, {},
         Names({"Cid"}), Names({"Cid"}), 1, true},
    };
    return cases;
}

inline void Apply(TDriver& D, const std::vector<TAct>& Acts) {
    for (const TAct& a : Acts) {
        const QString name = QString::fromUtf8(a.Name), to = QString::fromUtf8(a.NewName);
        switch (a.Step) {
        case TStep::AddLocal: D.AddLocal(name); break;
        case TStep::RenameLocal: D.RenameLocal(name, to); break;
        case TStep::DeleteLocal: D.DeleteLocal(name); break;
        case TStep::AddRemote: D.AddRemote(name); break;
        case TStep::RenameRemote: D.RenameRemote(name, to); break;
        case TStep::DeleteRemote: D.DeleteRemote(name); break;
        }
    }
}

// The interruption of a run at a store point.
class EKilledRun : public EVexaError {
public:
    EKilledRun() : EVexaError(QStringLiteral("run ended at a store point")) {}
};

inline void RunCase(TDriver& D, const TCase& C) {
    struct THookReset {
        ~THookReset() { Reconcile::SetStorePointHookForTesting({}); }
    } reset;
    int conflicts = 0;
    D.AddLocal(QStringLiteral("Ann"));
    ASSERT_EQ(D.Sync(conflicts), QString());
    ASSERT_EQ(D.Local(), Names({"Ann"}));
    ASSERT_EQ(D.Remote(), Names({"Ann"}));
    D.Tick();
    // An adapter that settles by time gets a minute between two edits, so
    // the later one is later on every clock (a table keeps whole seconds).
    for (const TAct& a : C.Before) {
        Apply(D, {a});
        if (!D.ListsConflicts()) D.Tick();
    }
    D.Tick();

    bool reached = false;
    if (C.At != TPoint::None)
        Reconcile::SetStorePointHookForTesting([&](int Point) {
            if (reached || Point != int(C.At)) return;
            reached = true;
            D.Tick();
            Apply(D, C.During);
            if (C.Kill) throw EKilledRun();
        });
    conflicts = 0;
    const QString second = D.Sync(conflicts);
    Reconcile::SetStorePointHookForTesting({});
    if (C.At != TPoint::None) EXPECT_TRUE(reached) << "the run never reached its store point";
    if (C.Kill)
        EXPECT_FALSE(second.isEmpty());
    else
        EXPECT_EQ(second, QString());
    D.Tick();
    Apply(D, C.Between);
    D.Tick();

    const bool newer = !D.ListsConflicts() && *C.Newer;
    const QStringList local = newer ? QStringList{QString::fromUtf8(C.Newer)} : C.Local;
    const QStringList remote = newer ? QStringList{QString::fromUtf8(C.Newer)} : C.Remote;
    for (int run = 3; run <= 4; ++run) {
        SCOPED_TRACE(run);
        conflicts = 0;
        EXPECT_EQ(D.Sync(conflicts), QString());
        if (C.AtMostOne)
            EXPECT_LE(conflicts, 1);
        else
            EXPECT_EQ(conflicts, newer ? 0 : C.Conflicts);
        EXPECT_EQ(D.Local(), local);
        EXPECT_EQ(D.Remote(), remote);
        D.Tick();
    }
}

} // namespace interleavings
