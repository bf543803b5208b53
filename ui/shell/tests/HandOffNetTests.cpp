// Hand-offs reaching the main window through the running copy's per-user
// socket: the command lines of second starts and the mail a local program
// hands over in a shared memory block.
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/items/ItemLinks.h"
#include "core/items/MailSeam.h"
#include "core/items/ToDo.h"
#include "core/settings/HandOff.h"
#include "testing/ImportShellFake.h"
#include "testing/TestSupport.h"
#include "ui/shell/ShellEditors.h"
#include "ui/shell/tests/ShellTestWindow.h"
#include "testing/MessageWindowsShellFake.h"

#include <QEventLoop>
#include <QFile>
#include <QSharedMemory>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace vexashelltest {
namespace {

// Drives the running copy's side of a hand-off end to end: a request goes through a real socket
// from a second thread, the main form acts on it, and the test checks both the numeric answer and
// what was opened. Fakes stand at the far end, so nothing is really imported or edited; they
// append to Edits, Opened and Messages. Most tests open the database first, because without one
// requests are answered 0. Mail blocks travel in a shared memory segment instead, with only their
// length sent over the socket, and the helpers near the end build those blocks byte by byte.
class HandOffNetTest : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        // The socket lives in this fixture's own temporary folder, so tests do not meet the socket
        // of a copy that is really running.
        Listener.Start(Runtime.Path());
        for (int kind = 0; kind < ItemTypeCount; ++kind) {
            TItemEditor editor;
            // The request is copied, so a test can look at it after the edit call has returned.
            editor.Edit = [this](TEditRequest& Request) { Edits.push_back(Request); };
            RegisterItemEditor(kind, editor);
        }
        Imports = std::make_unique<vexatest::TImportShellFake>();
        Imports->OnOpenVCardFile = [this](const QString& FileName) {
            Opened << QStringLiteral("vcard:") + FileName;
            // The window state is noted during the call, because a check after the answer could
            // not tell whether the window came up before or after the import began.
            WindowUpWhenOpened = Form->isVisible() && !Form->isMinimized();
        };
        Imports->OnOpenICalFile = [this](const QString& FileName) { Opened << QStringLiteral("ical:") + FileName; };
        MessageWindows.OnOpenEMLFile = [this](const QString& FileName) { Opened << QStringLiteral("eml:") + FileName; };
        Imports->OnSubscribeICalFeed = [this](const QString& Address) { Opened << QStringLiteral("feed:") + Address; };
        MessageWindows.OnNewMessage = [this](const QString& Subject, const QString& Body, const QString& Recipients,
                                             const std::vector<IMessageWindowsShell::TNewMessageAttachment>& Attachments) {
            Messages.push_back({Subject, Body, Recipients, Attachments});
        };
        // Mail counts as available by default. Tests of the refusal swap in a check that returns
        // false.
        SetMailAccountCheck([](TDB&, bool) { return true; });
    }
    // Held by pointer so that a test can drop the importers halfway and see the answer change.
    std::unique_ptr<vexatest::TImportShellFake> Imports;
    void TearDown() override {
        // The registered editors capture this fixture, so they must go before it is destroyed.
        ClearItemEditors();
        SetMailAccountCheck(nullptr);
        ShellDBTest::TearDown();
    }

    // Sends from a thread of its own (as a second process would) while
    // this thread serves the socket.
    THandOffAnswer Send(quint64 Id, const QString& Text) {
        std::optional<THandOffAnswer> answer;
        QEventLoop loop;
        // Ends the wait after 20 seconds if no answer comes, so that a hand-off nobody serves does
        // not keep the loop running.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        const QString path = Listener.SocketPath();
        std::thread sender([&] {
            answer = SendHandOff(path, Id, QString(), Text);
            // The quit is queued to the loop's own thread. If the sender finishes before exec()
            // starts, the call waits in the queue and still ends the loop.
            QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
        loop.exec();
        // Joining before the return makes the write to answer visible here and keeps the locals
        // that the thread captured by reference alive until it is done.
        sender.join();
        return answer.value_or(THandOffAnswer());
    }
    qint64 Answer(const QString& Text) {
        const THandOffAnswer answer = Send(HandOffCommandLineID, Text);
        // The kind is checked along with the number, so a test that expects 0 also demands that a
        // result was really delivered.
        EXPECT_EQ(answer.Kind, THandOffAnswer::akResult) << Text.toStdString();
        return answer.Result;
    }

    struct TMessage {
        QString Subject, Body, Recipients;
        std::vector<IMessageWindowsShell::TNewMessageAttachment> Attachments;
    };
    vexatest::TMessageWindowsShellFake MessageWindows;
    vexatest::TempFolder Runtime;
    // Declared after Runtime and therefore destroyed before it, while the folder with its socket
    // still exists.
    THandOffListener Listener;
    std::vector<TEditRequest> Edits;
    QStringList Opened;
    bool WindowUpWhenOpened = false;
    std::vector<TMessage> Messages;
};

TEST_F(HandOffNetTest, jumpListWordsInAnyCaseOpenTheNewItem) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(Answer(QStringLiteral("/JUMPLIST NEWTODO")), 1);
    ASSERT_EQ(Edits.size(), 1u);
    EXPECT_EQ(Edits[0].ItemType, int(itToDo));
    // Id 0 goes with a new item; a link to a stored item carries that item's id instead.
    EXPECT_EQ(Edits[0].idItem, 0);
    // The first word of the table wins, whatever the order in the text.
    EXPECT_EQ(Answer(QStringLiteral("/jumplist newcontact newtask")), 1);
    ASSERT_EQ(Edits.size(), 2u);
    EXPECT_EQ(Edits[1].ItemType, int(itTask));
    // An unknown word is taken, but opens nothing.
    EXPECT_EQ(Answer(QStringLiteral("/jumplist newthing")), 1);
    EXPECT_EQ(Edits.size(), 2u);
}

TEST_F(HandOffNetTest, whatThisCopyDoesNotTakeIsAnsweredZeroAndChangesNothing) {
    ASSERT_TRUE(Open());
    TToDoList list(*Form->FDB);
    TToDo* todo = list.AddNew();
    todo->SetTitle(QStringLiteral("chore"));
    todo->Store(false);
    const QString own = GetItemLink(*Form->FDB, itToDo, todo->idItem());
    QString other = own;
    // Only the database part of a valid link is exchanged, so the refusal can come from nothing
    // but the foreign database.
    other.replace(GetItemLinkDatabase(own), QStringLiteral("/elsewhere/other.vexa"));
    const struct {
        QString Text;
        qint64 Result;
    } cases[] = {
        {other, 0},
        {QStringLiteral("/home/user/Other.vexa"), 0},
        {QStringLiteral("/home/user/readme.txt"), 0},
        {QStringLiteral("something unknown"), 0},
        {QString(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Answer(c.Text), c.Result) << c.Text.toStdString();
    EXPECT_TRUE(Edits.empty());
    EXPECT_TRUE(Opened.isEmpty());

    // The untouched link is taken, which shows that the 0 for its twin was due to the database and
    // not to the link's form.
    EXPECT_EQ(Answer(own), 1);
    ASSERT_EQ(Edits.size(), 1u);
    EXPECT_EQ(Edits[0].idItem, todo->idItem());
}

// A second start with a feed address cannot open the database this copy
// holds, so this copy subscribes, as a start with the address would.
TEST_F(HandOffNetTest, webAddressesAreSubscribedToByThisCopy) {
    ASSERT_TRUE(Open());
    const QStringList addresses = {QStringLiteral("webcal://calendar.invalid/Feed.ics"),
                                   QStringLiteral("https://calendar.invalid/feed.ICS"),
                                   QStringLiteral("HTTP://calendar.invalid/plain")};
    // The scheme is matched in any case, and the last address has no .ics ending, so the scheme
    // alone is enough. The importer gets each address with its letters unchanged.
    for (const QString& address : addresses) EXPECT_EQ(Answer(address), 1) << address.toStdString();
    QStringList expected;
    for (const QString& address : addresses) expected << QStringLiteral("feed:") + address;
    EXPECT_EQ(Opened, expected);
    EXPECT_TRUE(Edits.empty());
    // With the importers gone nobody can subscribe, so an address that was answered 1 before is
    // now answered 0.
    Imports.reset();
    EXPECT_EQ(Answer(addresses.first()), 0);
}

TEST_F(HandOffNetTest, withoutAnOpenDatabaseEveryRequestIsAnsweredZero) {
    // Editors, importers and the mail account check are all in place here, which leaves the closed
    // database as the reason for the zeros.
    for (const QString& text : {QStringLiteral("/jumplist newnote"), QStringLiteral("/tmp/card.vcf"),
                                QStringLiteral("/mailto:someone@example.org")})
        EXPECT_EQ(Answer(text), 0) << text.toStdString();
    EXPECT_TRUE(Edits.empty());
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(HandOffNetTest, itemFilesGoToTheirImportersAndACardBringsTheWindowBack) {
    ASSERT_TRUE(Open());
    Form->show();
    Form->showMinimized();
    // The state change reaches the form as an event, so the queue has to run before FMinimized can
    // be relied on.
    QCoreApplication::processEvents();
    ASSERT_TRUE(Form->FMinimized);
    EXPECT_EQ(Answer(QStringLiteral("/tmp/People.VCF")), 1);
    EXPECT_TRUE(WindowUpWhenOpened);
    EXPECT_FALSE(Form->FMinimized);
    EXPECT_EQ(Answer(QStringLiteral("/tmp/dates.ics")), 1);
    EXPECT_EQ(Answer(QStringLiteral("/tmp/letter.eml")), 1);
    EXPECT_EQ(Opened, QStringList({QStringLiteral("vcard:/tmp/People.VCF"), QStringLiteral("ical:/tmp/dates.ics"),
                                   QStringLiteral("eml:/tmp/letter.eml")}));
    // Mail needs an account that can send.
    SetMailAccountCheck([](TDB&, bool) { return false; });
    EXPECT_EQ(Answer(QStringLiteral("/tmp/other.eml")), 0);
    EXPECT_EQ(Answer(QStringLiteral("/mailto:someone@example.org")), 0);
    SetMailAccountCheck([](TDB&, bool) { return true; });
    EXPECT_EQ(Answer(QStringLiteral("/mailto:someone@example.org")), 1);
    // A single edit after two mailto requests shows that the refused one opened nothing.
    ASSERT_EQ(Edits.size(), 1u);
    EXPECT_EQ(Edits[0].ItemType, int(itMessage));
}

TEST_F(HandOffNetTest, aComeToTheFrontRequestRestoresTheWindowThroughTheGate) {
    ASSERT_TRUE(Open());
    Form->show();
    Form->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Form->FMinimized);
    // Uses Send directly because Answer sends its text under the command line id. This request is
    // the id alone, with no text.
    const THandOffAnswer answer = Send(HandOffBringToFrontID, QString());
    EXPECT_EQ(answer.Result, 1);
    EXPECT_FALSE(Form->FMinimized);
    // The form's own flag and Qt's window state are separate, so both have to be back to normal.
    EXPECT_FALSE(Form->isMinimized());
}

// ---- Mail handed over in shared memory -------------------------------------------------------

QByteArray HandOffU32(quint32 Value) {
    QByteArray b(4, 0);
    // The byte order is fixed whatever the host: 2 becomes 02 00 00 00.
    qToLittleEndian(Value, b.data());
    return b;
}
// A four-byte length followed by the bytes, without a terminator: "S" takes 4 + 1 = 5 bytes. The
// length counts bytes and not characters, so paths are converted to UTF-8 first.
QByteArray HandOffCounted(const QByteArray& Text) {
    return HandOffU32(quint32(Text.size())) + Text;
}

// The sending program's side: the segment lives while this object does.
class MapiSender {
public:
    explicit MapiSender(const QByteArray& Block) : FMemory(QStringLiteral("VexaMAPIMESSAGE")) {
        // A segment cannot be created with size zero, hence the minimum of one byte.
        EXPECT_TRUE(FMemory.create(std::max<qsizetype>(Block.size(), 1))) << FMemory.errorString().toStdString();
        // Holding the lock during the copy keeps a reader that also locks from seeing half a
        // block.
        FMemory.lock();
        memcpy(FMemory.data(), Block.constData(), size_t(Block.size()));
        FMemory.unlock();
    }

private:
    QSharedMemory FMemory;
};

TEST_F(HandOffNetTest, aMessageFromSharedMemoryOpensWithItsRecipientsAndExistingFiles) {
    ASSERT_TRUE(Open());
    vexatest::TempFolder files;
    const QString present = files.File(QStringLiteral("present.txt"));
    {
        QFile f(present);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Layout: subject, body, recipient count, then a number, name and address for each recipient;
    // after that the file count, then two numbers, a path and a file name for each file.
    const QByteArray block =
        HandOffCounted("Quarterly figures") + HandOffCounted("See the attachment.") + HandOffU32(2) + HandOffU32(1) +
        HandOffCounted("A") + HandOffCounted("a@x") + HandOffU32(2) + HandOffCounted("B") + HandOffCounted("b@x") +
        HandOffU32(2) + HandOffU32(0) + HandOffU32(0) + HandOffCounted(present.toUtf8()) +
        HandOffCounted("Reports/Figures.txt") + HandOffU32(0) + HandOffU32(0) +
        HandOffCounted(files.File(QStringLiteral("missing.txt")).toUtf8()) + HandOffCounted("Missing.txt");
    MapiSender sender(block);
    // The text is just the block's size in decimal; the receiver finds the segment by its fixed
    // key.
    const THandOffAnswer answer = Send(TMainForm::MapiHandOffID, QString::number(block.size()));
    EXPECT_EQ(answer.Kind, THandOffAnswer::akResult);
    EXPECT_EQ(answer.Result, 1);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Subject, QStringLiteral("Quarterly figures"));
    EXPECT_EQ(Messages[0].Body, QStringLiteral("See the attachment."));
    EXPECT_EQ(Messages[0].Recipients, QStringLiteral("A <a@x>, B <b@x>"));
    // Two files were listed, but only present.txt was created, so the other is dropped and the
    // message still opens.
    ASSERT_EQ(Messages[0].Attachments.size(), 1u);
    EXPECT_EQ(Messages[0].Attachments[0].Path, present);
    // The name given is the file-name field's, without its folder.
    EXPECT_EQ(Messages[0].Attachments[0].Name, QStringLiteral("Figures.txt"));
}

TEST_F(HandOffNetTest, craftedBlocksOpenNothingAndCountAsHandled) {
    ASSERT_TRUE(Open());
    // The smallest complete message: 5 bytes each for subject and body and 4 for each of the two
    // zero counts, 18 in all. Length 10 therefore ends right before the recipient count.
    const QByteArray whole = HandOffCounted("S") + HandOffCounted("T") + HandOffU32(0) + HandOffU32(0);
    const struct {
        const char* Name;
        QByteArray Block;
        qint64 Length;
    } cases[] = {
        {"a subject length of 0xFFFFFFFF", HandOffU32(0xFFFFFFFFu) + "abcd", 8},
        {"a truncated body", HandOffCounted("S") + HandOffU32(100) + "abc", 11},
        {"recipients beyond the block", HandOffCounted("S") + HandOffCounted("T") + HandOffU32(0x10000000), 22},
        {"files beyond the block", HandOffCounted("S") + HandOffCounted("T") + HandOffU32(0) + HandOffU32(99999), 26},
        {"a length beyond the segment", whole, 1 << 20},
        {"a shorter length than the block", whole, 10},
        {"length zero", whole, 0},
    };
    for (const auto& c : cases) {
        // Created anew in each round: the previous segment has to be released before the same key
        // can be created again.
        MapiSender sender(c.Block);
        const THandOffAnswer answer = Send(TMainForm::MapiHandOffID, QString::number(c.Length));
        // A block that cannot be read is still answered 1; only the message count below tells it
        // from one that opened.
        EXPECT_EQ(answer.Result, 1) << c.Name;
    }
    // Only the block read in full within the segment parses: the long length
    // is cut to the segment, which holds the whole message.
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Subject, QStringLiteral("S"));
    // No segment at all.
    EXPECT_EQ(Send(TMainForm::MapiHandOffID, QStringLiteral("40")).Result, 1);
    EXPECT_EQ(Messages.size(), 1u);
    // A copy that cannot send leaves the message to others.
    SetMailAccountCheck([](TDB&, bool) { return false; });
    // The block is the complete one, so the 0 comes from the account check and not from the
    // parsing.
    MapiSender sender(whole);
    EXPECT_EQ(Send(TMainForm::MapiHandOffID, QString::number(whole.size())).Result, 0);
    EXPECT_EQ(Messages.size(), 1u);
}

} // namespace
} // namespace vexashelltest
