#pragma once
// The mail window over a real program database: the main connection the
// window reads (published as the program's), the English language file, the
// program's clock fixed on a Wednesday morning, and a mailbox built through
// the mail model's own operations: two IMAP accounts and a POP3 account with
// their role and user folders, favourites, and about two hundred messages in
// every date group, pinned, flagged, read and unread. The window itself is
// made offscreen on demand.

#include "core/db/schema/Database.h"
#include "core/utils/DateTime.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/window/MailFrm.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace vexatest {

// One message of the fixture's mailbox as it was stored.
struct TFixtureMessage {
    qint64 ID = 0;
    qint64 Folder = 0;
    qint64 Account = 0;
    TDateTime Date;
    bool Unread = false;
    bool Flagged = false;
    bool Pinned = false;
    QString Subject;
};

// A message to add: what a test sets; the rest gets fixture defaults.
struct TFixtureMessageShape {
    qint64 Folder = 0;
    TDateTime Date;          // Received and Sent; 0 stays empty
    QString Subject = QStringLiteral("Subject");
    QString From = QStringLiteral("Sender <sender@example.org>");
    bool Unread = false;
    bool Flagged = false;
    bool Pinned = false;
    QString InReplyTo;       // a Message-ID without brackets
    QString MessageID;       // empty: made from the row id
    int BodyLines = 1;
    QByteArray Raw;          // the whole MIME text, used as it is when set
};

// The database, texts and clock; no accounts yet.
class MailWindowBaseTest : public MailModelDBTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Wednesday 16 December 2026, 10:00 (local time; the tests run in UTC).
    static TDateTime FixedNow() { return TDateTime::Encode(2026, 12, 16, 10, 0, 0); }
    // The fixed clock's day minus Days, at Hour.
    static TDateTime DaysAgo(int Days, int Hour = 9);

    // A stored account (Protocol 0 POP3, 1 IMAP) with its default folders;
    // WithSpamArchive adds Spam and Archive.
    TMailAccount* AddAccount(const QString& Name, int Protocol, bool WithSpamArchive);
    // A stored ordinary folder below Parent (0: at the top of the account).
    qint64 AddFolder(TMailAccount& Account, const QString& Name, qint64 Parent = 0, bool Favorite = false);
    // Marks a stored folder a favourite (or not) and stores it.
    void SetFavorite(TMailAccount& Account, qint64 Folder, bool Favorite);
    // Stores a message of that shape in its folder's account and answers it.
    TFixtureMessage AddMessage(const TFixtureMessageShape& Shape);
    // The folder's account in the fixture's list.
    TMailAccount* AccountOfFolder(qint64 Folder) const;

    // Records a stored unread message as new mail (the receiving workers'
    // notice).
    void MarkNewMail(qint64 idMessage);

    // The window on the program connection, offscreen, shown and loaded.
    TMailForm& OpenForm();
    void CloseForm();

    std::unique_ptr<TDatabase> Program; // the main connection the window uses
    std::unique_ptr<TMailAccountList> Accounts;
    std::unique_ptr<TMailForm> Form;
    std::vector<TFixtureMessage> Messages;

    // The raw MIME text of a message of that shape.
    QByteArray RawMessage(const TFixtureMessageShape& Shape, const QString& MessageID) const;
};

// The full mailbox, built before every test.
class MailWindowTest : public MailWindowBaseTest {
protected:
    void SetUp() override;

    // The mailbox, ids of what was built.
    struct TFixtureAccount {
        TMailAccount* Account = nullptr;
        qint64 ID = 0;
        QHash<int, qint64> Roles; // TMailFolderType -> folder id
        qint64 Inbox() const { return Roles.value(0); }
    };
    TFixtureAccount Work;  // IMAP "Work": Inbox ... Archive, "Projects" with "Alpha"
    TFixtureAccount Home;  // IMAP "Home": Inbox ... Archive, "Family"
    TFixtureAccount Pop;   // POP3 "Pop": the default folders
    qint64 WorkProjects = 0;
    qint64 WorkAlpha = 0;   // a favourite below Projects
    qint64 HomeFamily = 0;
    // The pinned message of the Work Inbox and its pinned reply.
    qint64 PinnedRootID = 0;
    qint64 PinnedReplyID = 0;

    // The stored messages of a folder, and how many of them are unread.
    std::vector<TFixtureMessage> MessagesOf(qint64 Folder) const;
    int UnreadOf(qint64 Folder) const;

    // The day offsets the generated messages cycle through: every date
    // group from today back to "older", and one date in the future.
    static const QList<int>& DayOffsets();

private:
    void BuildMailbox();
    void FillFolder(qint64 Folder, int Count, int Seed);
};

} // namespace vexatest
