#pragma once
// The two mail tools: "search_mail" finds messages in the folders the AI
// may read, "get_mail" reads one. Mail is read on the mail source's own
// connection, never on the AI user's; every answer carries the warning
// that mail is other people's text.
//
// The statements are constant texts with bound values, except the folder
// condition of the candidate query, which is built only from the 32-bit
// folder ids of the folder dictionary (never from the call's arguments).

#include "ai/server/AIPipe.h"
#include "core/utils/DateTime.h"

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class IAIMailSource;
class TAIToolCatalog;
class TAIToolContext;
class TAIToolResponse;
class TDB;

// The longest address search_mail takes.
inline constexpr int AIMailAddressLimit = 60;
// Candidates are examined in batches of this many messages, for at most
// this long, when a query is given.
inline constexpr int AIMailBatchSize = 256;
inline constexpr qint64 AIMailSearchTimeMs = 30000;
// HTML bodies longer than this are never converted.
inline constexpr qsizetype AIMailHtmlLimit = 200000;

struct TAIMailSearch {
    // Collapsed; empty: none.
    QString Query;
    // Lower-cased; empty: none.
    QString Address;
    bool FolderGiven = false;
    qint64 IdFolder = 0;
    bool DateFromGiven = false;
    TDateTime DateFrom;
    bool DateToGiven = false;
    TDateTime DateTo;
    bool UnreadOnly = false;
    int Limit = 25;
};

struct TMailCandidate {
    qint64 IdMessage = 0;
    qint32 IdFolder = 0;
    // Received, else created, else sent; local time.
    TDateTime Date;
};

enum TAIMailBodyState { ambText, ambEncrypted, ambTooLarge, ambUnread };

struct TAIMailAttachmentView {
    qint64 IdAttachment = 0;
    QString FileName;
    qint32 Size = 0;
};

struct TAIMailMessageView {
    qint64 Id = 0;
    QString Subject;
    QString From;
    QStringList To, Cc;
    TDateTime Sent, Received, Created;
    qint32 IdFolder = 0;
    QString FolderName;
    bool Unread = false;
    bool Flagged = false;
    bool HasAttachments = false;
    std::vector<TAIMailAttachmentView> Attachments;
    QString Body;
    // The HTML body still to be turned into text, when there is no text body.
    QString Html;
    TAIMailBodyState BodyState = ambText;
};

// Folder id to its path, for the folders the AI may read.
using TAIMailFolderDictionary = QHash<qint32, QString>;

// The milliseconds of a steady clock; tests put in their own.
using TAIMailClock = std::function<qint64()>;

TAIMailSearch ReadMailSearch(const QJsonValue& Params);
bool AIIsMailSearchAddress(const QString& Address);
struct TAIMailFolderEntry;
// Every mail account with its folders, reduced to the folders the AI may read.
std::vector<TAIMailFolderEntry> AIMailReadableFolders(TDB& MailDB);
TAIMailFolderDictionary AIMailFolderDictionary(TDB& MailDB);
// Newest first, then the higher id first.
std::vector<TMailCandidate> MailCandidates(TDB& MailDB, const TAIMailSearch& Search,
                                           const TAIMailFolderDictionary& Folders);
// Each entry of a header's address list as "Name <address>" or the address.
QStringList MailAddressTexts(const QString& HeaderValue);
// The HTML's text, made on the user-interface thread.
QString MailHtmlText(const TAIToolContext* Context, const QString& Html);

void SearchMailHandler(TAIToolContext& Context, TAIToolResponse& Response, IAIMailSource* MailSource,
                       const TAIPipeLogProc& Log, const TAIMailClock& Clock = {});
void GetMailHandler(TAIToolContext& Context, TAIToolResponse& Response, IAIMailSource* MailSource,
                    const TAIPipeLogProc& Log);
void AIToolMailAdd(TAIToolCatalog& Catalog, std::shared_ptr<IAIMailSource> MailSource, TAIPipeLogProc Log,
                   TAIMailClock Clock = {});
