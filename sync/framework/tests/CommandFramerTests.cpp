/*
 * Feeds byte pieces to a TCommandFramer and checks which whole messages come out. Feed collects
 * bytes until a terminator ends a message, HasMessage and TakeMessage hand finished ones out in
 * order, and PendingBytes counts the unfinished rest. Feed returns false once a message passes the
 * cap, and the framer then starts empty.
 */
#include "sync/framework/CommandFramer.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

QList<QByteArray> Drain(TCommandFramer& F) {
    QList<QByteArray> out;
    while (F.HasMessage()) out << F.TakeMessage();
    return out;
}

const QByteArray A = "<command><type>4</type><id>0</id></command>";
// The line break in front belongs to the message that follows it, so B comes out with it.
const QByteArray B = "\r\n<command><type>4</type><id>1</id></command>";

} // namespace

TEST(CommandFramer, cutsAMessageFedByteByByteAtItsTerminator) {
    TCommandFramer F;
    const QByteArray Both = A + B;
    for (qsizetype i = 0; i < Both.size(); ++i) {
        ASSERT_TRUE(F.Feed(Both.mid(i, 1)));
        if (i + 1 < A.size()) EXPECT_FALSE(F.HasMessage()) << i;
    }
    EXPECT_EQ(Drain(F), (QList<QByteArray>{A, B}));
    EXPECT_EQ(F.PendingBytes(), 0);
}

TEST(CommandFramer, keepsSeveralMessagesOfOneWriteInOrderAndTheUnfinishedRest) {
    TCommandFramer F;
    ASSERT_TRUE(F.Feed(A + B + "<command><ty"));
    EXPECT_EQ(Drain(F), (QList<QByteArray>{A, B}));
    EXPECT_EQ(F.PendingBytes(), 12);
    ASSERT_TRUE(F.Feed("pe>2</type></comm"));
    EXPECT_FALSE(F.HasMessage());
    ASSERT_TRUE(F.Feed("and>"));
    EXPECT_EQ(Drain(F), (QList<QByteArray>{"<command><type>2</type></command>"}));
}

TEST(CommandFramer, findsATerminatorSplitAtEveryPlace) {
    const QByteArray Term = TCommandFramer::Terminator();
    for (qsizetype cut = 1; cut < Term.size(); ++cut) {
        TCommandFramer F;
        ASSERT_TRUE(F.Feed("<command>x" + Term.left(cut)));
        EXPECT_FALSE(F.HasMessage());
        ASSERT_TRUE(F.Feed(Term.mid(cut)));
        EXPECT_EQ(Drain(F), (QList<QByteArray>{"<command>x" + Term})) << cut;
    }
}

TEST(CommandFramer, refusesAMessagePastTheCapAndStartsAfresh) {
    struct Case {
        const char* Name;
        QList<QByteArray> Writes;
        bool Accepted;
    };
    const QByteArray Term = TCommandFramer::Terminator();
    // The terminator counts towards the cap of 100, so one more byte in front is refused. Ten
    // messages in one write hold 400 letters and still pass, as the cap is for each message.
    const QByteArray Fits = QByteArray(100 - Term.size(), 'x') + Term; // exactly the cap
    const std::vector<Case> Cases = {
        {"exactly the cap", {Fits}, true},
        {"one byte more, finished", {"y" + Fits}, false},
        {"unfinished past the cap", {QByteArray(60, 'x'), QByteArray(41, 'x')}, false},
        {"many small messages", {(QByteArray(40, 'x') + Term).repeated(10)}, true},
    };
    for (const Case& C : Cases) {
        TCommandFramer F(100);
        bool ok = true;
        // No write follows a refused one, so the checks below see the state the refusal left.
        for (const QByteArray& W : C.Writes) ok = ok && F.Feed(W);
        EXPECT_EQ(ok, C.Accepted) << C.Name;
        if (!C.Accepted) {
            EXPECT_FALSE(F.HasMessage()) << C.Name;
            EXPECT_EQ(F.PendingBytes(), 0) << C.Name;
            // A count of 1 shows that nothing of the refused message was kept.
            ASSERT_TRUE(F.Feed(A.right(0) + "<command></command>"));
            EXPECT_EQ(F.MessageCount(), 1) << C.Name;
        }
    }
}
