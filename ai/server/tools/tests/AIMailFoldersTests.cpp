// The mail folders the AI may read and the order of the mail connection's calls.
#include "ai/server/tools/AIMailFolders.h"

#include "core/items/MailSeam.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Deleted and Spam are folder ids stored by role in Special. The defaults of 0 match no folder id
// used in these tests.
TAIMailAccountInfo Account(qint32 Id, const QString& Name, qint32 Deleted = 0, qint32 Spam = 0, bool Global = false) {
    TAIMailAccountInfo A;
    A.Id = Id;
    A.Name = Name;
    A.UseGlobalFolders = Global;
    A.Special[mftDeletedItems] = Deleted;
    A.Special[mftSpam] = Spam;
    return A;
}

// Flattens each entry to "id path type", so one list comparison checks content and order together.
// Path and type go in through a single arg call, so a percent sign in a folder name can't be taken
// for a placeholder.
QStringList Listed(const std::vector<TAIMailFolderEntry>& Entries) {
    QStringList L;
    for (const TAIMailFolderEntry& E : Entries) L << QStringLiteral("%1 %2 %3").arg(E.Id).arg(E.Path, E.TypeCode);
    return L;
}

} // namespace

TEST(AIMailAllowedFolders, hidesTrashAndSpamWithEverythingBelowThem) {
    const std::vector<TAIMailAccountInfo> Accounts = {Account(1, "Home", 3, 4)};
    const std::vector<TAIMailFolderInfo> Folders = {
        {1, 0, 1, "Inbox", mftInbox},
        {2, 1, 1, "Trash", -1}, // only ids and types count, not names
        {3, 0, 1, "Deleted", mftDeletedItems},
        {30, 3, 1, "Old", -1},
        {31, 30, 1, "Older", -1},
        {4, 0, 1, "Junk", -1}, // the account's spam folder by id
        {40, 4, 1, "Maybe", -1},
        {5, 0, 1, "Spam by type", mftSpam},
        {6, 0, 1, "Sent", mftSentItems},
    };
    // Hiding passes down the parent links: 31 goes because 30 sits under 3, and 40 because its
    // parent 4 is the account's spam folder, though both 4 and 40 have type -1. Folder 5 goes by
    // its type alone, as the account names 4 instead.
    EXPECT_EQ(Listed(AIMailAllowedFolders(Accounts, Folders)),
              (QStringList{"1 Home/Inbox inbox", "2 Home/Inbox/Trash other", "6 Home/Sent sent"}));
}

TEST(AIMailAllowedFolders, ordersByAccountThenNaturalPathThenId) {
    const std::vector<TAIMailAccountInfo> Accounts = {Account(7, "Zeta"), Account(2, "Alpha"),
                                                      Account(9, "Shared", 0, 0, true)};
    const std::vector<TAIMailFolderInfo> Folders = {
        {20, 0, 2, "Archive", mftArchive}, {10, 0, 7, "Box 10", -1}, {11, 0, 7, "Box 2", -1},
        {12, 12, 7, "Self", mftDrafts},    // a parent link to itself marks a top folder
        {13, 0, 9, "Shared inbox", mftInbox}, {14, 0, 7, "Box 2", mftTemplates},
    };
    // Zeta comes first because accounts keep the order of the input list, not that of name or id.
    // Box 2 precedes Box 10 by number, and the two equal paths fall back to id, 11 before 14.
    // Folder 13 is missing because its account uses global folders.
    EXPECT_EQ(Listed(AIMailAllowedFolders(Accounts, Folders)),
              (QStringList{"11 Zeta/Box 2 other", "14 Zeta/Box 2 templates", "10 Zeta/Box 10 other",
                           "12 Zeta/Self drafts", "20 Alpha/Archive archive"}));
}

TEST(AIMailAllowedFolders, brokenParentLinks) {
    const std::vector<TAIMailAccountInfo> Accounts = {Account(1, "Home"), Account(1, "Home again"),
                                                      Account(2, "Other")};
    const std::vector<TAIMailFolderInfo> Folders = {
        {1, 0, 1, "Top", mftOutbox},
        {2, 99, 1, "Lost", -1},   // the parent is gone: shown from the highest folder found
        {3, 2, 1, "Child", -1},
        {4, 5, 1, "Ping", -1},    // a loop in the parent links
        {5, 4, 1, "Pong", -1},
        {6, 1, 2, "Not mine", -1}, // the parent is looked up in the folder's own account
        {1, 0, 2, "Top of other", 42},
    };
    // The repeated account 1 lists its folders once, under the first name. Ping and Pong never
    // reach a top folder and are left out. Type 42 is unknown and reads as other.
    EXPECT_EQ(Listed(AIMailAllowedFolders(Accounts, Folders)),
              (QStringList{"2 Home/Lost other", "3 Home/Lost/Child other", "1 Home/Top outbox",
                           "1 Other/Top of other other", "6 Other/Top of other/Not mine other"}));
}

namespace {

class TRecordingCall : public IAIMailCall {
public:
    void Open() override { Step("open"); }
    void BeginCall() override { Step("begin"); }
    void EndCall() override { Step("end"); }
    void Close() override { Step("close"); }
    void Step(const char* Name) {
        // Recorded before the throw, so a failing step still shows in the list.
        Steps << Name;
        if (Fail == Name) throw std::runtime_error(Name);
    }
    QStringList Steps;
    QString Fail;
};

} // namespace

TEST(AIMailCallRun, cleansUpOnEveryPath) {
    // Close is expected even when open fails, but end only once begin has succeeded.
    const struct {
        const char* Fail;
        bool WorkRaises;
        QStringList Steps;
    } Cases[] = {
        {"", false, {"open", "begin", "work", "end", "close"}},
        {"", true, {"open", "begin", "work", "end", "close"}},
        {"open", false, {"open", "close"}},
        {"begin", false, {"open", "begin", "close"}},
        {"end", false, {"open", "begin", "work", "end", "close"}},
    };
    for (const auto& C : Cases) {
        TRecordingCall Call;
        Call.Fail = C.Fail;
        bool Raised = false;
        try {
            AIMailCallRun(Call, [&] {
                // Shares the recorder's list, which fixes the work's place between begin and end.
                Call.Steps << "work";
                if (C.WorkRaises) throw std::logic_error("work");
            });
        } catch (const std::exception&) {
            Raised = true;
        }
        EXPECT_EQ(Call.Steps, C.Steps) << C.Fail << C.WorkRaises;
        // Cleaning up must not swallow the error: a failure in the work or in a connection step
        // has to reach the caller.
        EXPECT_EQ(Raised, C.WorkRaises || !Call.Fail.isEmpty()) << C.Fail;
    }
}
