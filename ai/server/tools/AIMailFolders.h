#pragma once
// The mail folders the AI may read: every folder of the accounts that keep
// folders of their own, named by its path from the account down, never the
// deleted-items or spam folder nor anything below them. And the fixed order
// of calls in which the mail tools use the host's mail connection.

#include <QString>
#include <array>
#include <functional>
#include <vector>

inline constexpr int AIMailFolderTypeCount = 8;

struct TAIMailAccountInfo {
    qint32 Id = 0;
    QString Name;
    // The account keeps its mail in the shared folders.
    bool UseGlobalFolders = false;
    // The special folder of each folder type, 0 when none.
    std::array<qint32, AIMailFolderTypeCount> Special{};
};

struct TAIMailFolderInfo {
    qint32 Id = 0;
    // Below 1, or the folder's own id: a top folder.
    qint32 ParentId = 0;
    qint32 AccountId = 0;
    QString Name;
    // A mail folder type, or another number for an ordinary folder.
    qint32 FolderType = -1;
};

struct TAIMailFolderEntry {
    qint32 Id = 0;
    QString Path;
    QString TypeCode;

    bool operator==(const TAIMailFolderEntry&) const = default;
};

// "inbox", "outbox", "sent", "drafts", "templates", "archive" or "other".
QString AIMailFolderTypeCode(qint32 FolderType);

// Accounts in the program's order; Folders of every account. The entries
// come by account, then by path in natural order, then by id.
std::vector<TAIMailFolderEntry> AIMailAllowedFolders(const std::vector<TAIMailAccountInfo>& Accounts,
                                                     const std::vector<TAIMailFolderInfo>& Folders);

// The host's mail connection, driven in this order for each read.
class IAIMailCall {
public:
    virtual ~IAIMailCall() = default;
    virtual void Open() = 0;
    virtual void BeginCall() = 0;
    virtual void EndCall() = 0;
    virtual void Close() = 0;
};

// Open, BeginCall, Work, EndCall (also after Work raised), Close (also when
// Open or BeginCall raised); the exception passes on after the clean-up.
void AIMailCallRun(IAIMailCall& Call, const std::function<void()>& Work);
