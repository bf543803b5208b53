// Attachments of notes between two database files: new ones travel with
// their contents under paired parents, links travel as paths, a page's
// "cid:" reference names the partner page, trashed parents keep theirs,
// unchanged pairs are left alone and a pair whose parent lost its partner
// ends the kind with its error and nothing written.

#include "core/items/Attachment.h"
#include "core/platform/VexaError.h"
#include "core/utils/Status.h"
#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/SyncAttachments.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"

using namespace vexatest;

namespace {

class SyncAttachmentsTest : public DBSyncTest {
protected:
    void SetUp() override {
        DBSyncTest::SetUp();
        FirstNote = AddNote(*First);
        SecondNote = AddNote(*Second);
        ParentPairs = std::make_unique<TSyncInfoList>(*First, stVexaSync);
        ParentPairs->Add(SecondNote, FirstNote, QString(), QString());
        CIDPairs = std::make_unique<TSyncInfoList>(*First, stVexaSync);
        CIDPairs->Add(110, 11, QString(), QString());
    }
    static qint64 AddNote(TDB& db) {
        const qint64 tree = NewItemID(itNoteTree);
        db.ExecWriteSQL(1,
                        QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, "
                                       "NAME) values (%1, 1, -1, -1, 'Work')")
                            .arg(tree),
                        false);
        const qint64 id = NewItemID(itNote);
        db.ExecWriteSQL(1,
                        QStringLiteral("insert into NOTEEDITVIEW (IDNOTE, IDPARENT, IDNOTETREE, READACCESS, "
                                       "WRITEACCESS, TITLE, STATUS, CREATED, LASTCHANGED) values (%1, 0, %2, -1, -1, "
                                       "'n', 0, timestamp '2020-01-01 00:00:00', timestamp '2020-01-01 00:00:00')")
                            .arg(id)
                            .arg(tree),
                        false);
        return id;
    }
    static qint64 Attach(TDB& db, qint64 parent, const QString& name, const QString& text,
                         const QString& cid = QString()) {
        TAttachmentList list(db, parent);
        TAttachment& a = *list.AddNew();
        a.SetFileName(name);
        a.CID = cid;
        if (!a.IsLink()) a.SetAsString(text);
        a.Store(false);
        return a.idAttachment;
    }
    static void Rewrite(TDB& db, qint64 id, const QString& text) {
        TAttachmentList list(db, 0);
        list.Load(QString::number(id));
        ASSERT_EQ(list.Count(), 1);
        TAttachment& a = *list.Get(0);
        a.SetAsString(text);
        a.LastChanged = TDateTime::Now();
        a.Store(false);
    }
    // "name|cid|contents" of a database's note attachments, sorted; a link
    // shows "-" for contents it does not hold.
    static QStringList Attachments(TDB& db) {
        TAttachmentList all(db, 0);
        all.LoadAll(true);
        QStringList out;
        for (qsizetype i = 0; i < all.Count(); ++i) {
            TAttachment& a = *all.Get(i);
            out << a.FileName() + u'|' + a.CID + u'|' + (a.IsLink() ? QStringLiteral("-") : a.AsString());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    void Run(quint8 direction, bool deleteItems) {
        SyncAttachments(*First, *Second, itNote, *ParentPairs, direction, deleteItems, stVexaSync, CIDPairs.get());
    }
    static qint64 AttachmentPairs(TDB& db) { return PairRows(db, DBSyncKind::Attachments(itNote)); }
    qint64 AllAttachmentPairs() { return AttachmentPairs(*First) + AttachmentPairs(*Second); }

    qint64 FirstNote = 0, SecondNote = 0;
    std::unique_ptr<TSyncInfoList> ParentPairs, CIDPairs;
};

TEST_F(SyncAttachmentsTest, newAttachmentsTravelWithTheirContentsAndPairOnce) {
    At(T0);
    Attach(*First, FirstNote, QStringLiteral("a.txt"), QStringLiteral("alpha"));
    Attach(*Second, SecondNote, QStringLiteral("b.txt"), QStringLiteral("beta"));
    // Same name under paired parents: one pair, no copy for equal stamps.
    Attach(*First, FirstNote, QStringLiteral("c.txt"), QStringLiteral("gamma"));
    Attach(*Second, SecondNote, QStringLiteral("c.txt"), QStringLiteral("gamma"));
    At(T0 + Minute);
    Run(3, false);
    const QStringList all{QStringLiteral("a.txt||alpha"), QStringLiteral("b.txt||beta"),
                          QStringLiteral("c.txt||gamma")};
    EXPECT_EQ(Attachments(*First), all);
    EXPECT_EQ(Attachments(*Second), all);
    EXPECT_EQ(AttachmentPairs(*Second), 3);
    At(T0 + 2 * Minute);
    Run(3, false);
    EXPECT_EQ(Attachments(*First), all);
    EXPECT_EQ(Attachments(*Second), all);
    EXPECT_EQ(AllAttachmentPairs(), 3);
}

TEST_F(SyncAttachmentsTest, aLinkTravelsAsItsPathAndAPageReferenceNamesThePartnerPage) {
    At(T0);
    Attach(*First, FirstNote, QStringLiteral("/srv/files/plan.pdf"), QString());
    Attach(*First, FirstNote, QStringLiteral("shot.png"), QStringLiteral("png"), QStringLiteral("cid:11"));
    Attach(*First, FirstNote, QStringLiteral("other.png"), QStringLiteral("png"), QStringLiteral("cid:12"));
    At(T0 + Minute);
    Run(1, false);
    EXPECT_EQ(Attachments(*Second),
              (QStringList{QStringLiteral("/srv/files/plan.pdf||-"), QStringLiteral("other.png|cid:12|png"),
                           QStringLiteral("shot.png|cid:110|png")}));
    const qint64 size = Second->ReadFieldAsInt64(
        QStringLiteral("select coalesce(octet_length(Data), 0) from ATTACHMENTS where FileName='/srv/files/plan.pdf'"));
    EXPECT_EQ(size, 0);
}

TEST_F(SyncAttachmentsTest, attachmentsOfATrashedParentNeitherTravelNorGo) {
    At(T0);
    const qint64 kept = Attach(*First, FirstNote, QStringLiteral("kept.txt"), QStringLiteral("k"));
    At(T0 + Minute);
    Run(1, false);
    ASSERT_EQ(Attachments(*Second).size(), 1);
    First->ExecWriteSQL(1, QStringLiteral("update NOTES set STATUS=1 where IDNOTE=%1").arg(FirstNote), false);
    Attach(*First, FirstNote, QStringLiteral("late.txt"), QStringLiteral("l"));
    At(T0 + 2 * Minute);
    Run(1, true);
    // The trashed note's attachments stay in the first; the partner's stays
    // too, with its row, for when the note comes back.
    EXPECT_EQ(Attachments(*First).size(), 2);
    EXPECT_EQ(Attachments(*Second), QStringList{QStringLiteral("kept.txt||k")});
    EXPECT_EQ(AllAttachmentPairs(), 1);
    EXPECT_NE(kept, 0);
}

TEST_F(SyncAttachmentsTest, unchangedPairsAreLeftAloneAndChangesTravelByTheirStamps) {
    At(T0);
    const qint64 a = Attach(*First, FirstNote, QStringLiteral("a.txt"), QStringLiteral("one"));
    At(T0 + Minute);
    Run(3, false);
    const qint64 partner = Second->ReadFieldAsInt64(QStringLiteral("select idAttachment from ATTACHMENTS"));
    // Contents changed behind the stamps' back do not count as a change.
    Second->ExecWriteSQL(
        1, QStringLiteral("update ATTACHMENTS set Data=null where idAttachment=%1").arg(partner), false);
    At(T0 + 2 * Minute);
    Run(3, false);
    EXPECT_EQ(Second->ReadFieldAsInt64(
                  QStringLiteral("select count(*) from ATTACHMENTS where Data is null and idAttachment=%1").arg(partner)),
              1);
    // A stamped change travels; both changed: the later wins.
    At(T0 + 3 * Minute);
    Rewrite(*First, a, QStringLiteral("two"));
    At(T0 + 4 * Minute);
    Run(3, false);
    EXPECT_EQ(Attachments(*Second), QStringList{QStringLiteral("a.txt||two")});
    At(T0 + 5 * Minute);
    Rewrite(*First, a, QStringLiteral("first"));
    At(T0 + 6 * Minute);
    Rewrite(*Second, partner, QStringLiteral("second"));
    At(T0 + 7 * Minute);
    Run(3, false);
    EXPECT_EQ(Attachments(*First), QStringList{QStringLiteral("a.txt||second")});
    EXPECT_EQ(Attachments(*Second), QStringList{QStringLiteral("a.txt||second")});
}

struct AttachmentDeleteCase {
    const char* Name;
    bool DeleteInFirst;
    quint8 Direction;
    bool DeleteItems;
    int FirstAfter, SecondAfter;
};

class AttachmentDeleteTable : public SyncAttachmentsTest,
                              public ::testing::WithParamInterface<AttachmentDeleteCase> {};

TEST_P(AttachmentDeleteTable, deletionsTravelOnlyWithDeleteItemsAndTheirDirection) {
    const AttachmentDeleteCase& c = GetParam();
    At(T0);
    const qint64 a = Attach(*First, FirstNote, QStringLiteral("a.txt"), QStringLiteral("one"));
    At(T0 + Minute);
    Run(3, false);
    TDB& side = c.DeleteInFirst ? *First : *Second;
    const qint64 id = c.DeleteInFirst ? a : Second->ReadFieldAsInt64(QStringLiteral("select idAttachment from ATTACHMENTS"));
    DeleteAttachmentRows(side, {id}, false);
    At(T0 + 2 * Minute);
    Run(c.Direction, c.DeleteItems);
    EXPECT_EQ(Attachments(*First).size(), c.FirstAfter);
    EXPECT_EQ(Attachments(*Second).size(), c.SecondAfter);
    EXPECT_EQ(AllAttachmentPairs(), c.FirstAfter == 1 && c.SecondAfter == 1 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Deletions, AttachmentDeleteTable,
    ::testing::Values(AttachmentDeleteCase{"first_gone_d1_carried", true, 1, true, 0, 0},
                      AttachmentDeleteCase{"first_gone_d1_kept_alone", true, 1, false, 0, 1},
                      AttachmentDeleteCase{"first_gone_d2_made_again", true, 2, false, 1, 1},
                      AttachmentDeleteCase{"second_gone_d1_made_again", false, 1, false, 1, 1},
                      AttachmentDeleteCase{"second_gone_d3_carried", false, 3, true, 0, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SyncAttachmentsTest, aPairWhoseParentLostItsPartnerEndsWithTheErrorAndWritesNothing) {
    At(T0);
    const qint64 a = Attach(*First, FirstNote, QStringLiteral("a.txt"), QStringLiteral("one"));
    Attach(*First, FirstNote, QStringLiteral("b.txt"), QStringLiteral("two"));
    At(T0 + Minute);
    Run(1, false);
    At(T0 + 2 * Minute);
    Rewrite(*First, a, QStringLiteral("changed"));
    Attach(*First, FirstNote, QStringLiteral("new.txt"), QStringLiteral("n"));
    const QStringList before = Attachments(*Second);
    const qint64 rows = AllAttachmentPairs();
    ParentPairs->Clear();
    At(T0 + 3 * Minute);
    try {
        Run(1, false);
        ADD_FAILURE() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Attachment sync error."));
    }
    EXPECT_EQ(Attachments(*Second), before);
    EXPECT_EQ(AllAttachmentPairs(), rows);
    EXPECT_FALSE(First->InTransaction(1));
    EXPECT_FALSE(Second->InTransaction(1));
}

TEST_F(SyncAttachmentsTest, aCancelInTheLoopStoresNothingAndTheRerunPairsWithoutDuplicates) {
    At(T0);
    for (int i = 0; i < 5; ++i)
        Attach(*First, FirstNote, QStringLiteral("f%1.txt").arg(i), QStringLiteral("x"));
    At(T0 + Minute);
    int positions = 0;
    TStatusWindow window;
    window.PosChanged = [&](const TStatusPtr& status) {
        if (++positions == 3) status->Cancel = true;
    };
    const TStatusWindow saved = SetStatusWindow(window);
    ShowStatus(QStringLiteral("sync"), 4, true);
    Run(1, false);
    HideStatus();
    SetStatusWindow(saved);
    EXPECT_EQ(positions, 3);
    EXPECT_TRUE(Attachments(*Second).isEmpty());
    EXPECT_EQ(AllAttachmentPairs(), 0);
    Run(1, false);
    EXPECT_EQ(Attachments(*Second).size(), 5);
    EXPECT_EQ(AllAttachmentPairs(), 5);
}

} // namespace
