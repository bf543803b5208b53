#pragma once
// What the item model asks of the mail part, which registers itself here at
// start-up. With nothing registered there is no account to send with, no
// message loads and nothing is posted.

#include "core/utils/DateTime.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class TDB;

// Whether the database has a mail account (ForSending: one that can send);
// false while no mail part is registered.
using TMailAccountCheck = std::function<bool(TDB& DB, bool ForSending)>;
void SetMailAccountCheck(TMailAccountCheck Check);
bool HasMailAccount(TDB& DB, bool ForSending);

// Whether the item is an invitation received from someone else (its
// organizer is not one of the user's accounts); false while no mail part
// is registered.
class TBaseTask;
using TForeignOrganizerCheck = std::function<bool(TBaseTask& Item)>;
void SetForeignOrganizerCheck(TForeignOrganizerCheck Check);
bool IsForeignOrganizer(TBaseTask& Item);

// The e-mail addresses of all identities of all mail accounts as one comma
// list, and the name and address of the default account's default identity
// (false, both empty, without one); nothing while no mail part is
// registered.
using TAccountEMailsReader = std::function<QString(TDB& DB)>;
using TDefFromAddressReader = std::function<bool(TDB& DB, QString& Name, QString& Address)>;
void SetAccountEMailsReaders(TAccountEMailsReader EMails, TDefFromAddressReader DefFrom);
QString GetAccountEMails(TDB& DB);
bool MailDefFromAddress(TDB& DB, QString& Name, QString& Address);

// The event the mail module window and every open message window receive
// when the tags of messages were changed elsewhere (no parameters).
inline constexpr int MessageTagsChangedEventType = 1034;

// Windows that show messages register while they are shown; a destroyed
// window drops out by itself.
void RegisterMessageWindow(QObject* Window);
void UnregisterMessageWindow(QObject* Window);
// Posts the tags-changed event to every registered window.
void PostMessageTagsChanged();

// Loads the messages and the accounts and queues on each message's account
// the replacement of the message's flags on the server by its flag words.
using TMessageFlagsReplacer = std::function<void(TDB& DB, const QList<qint64>& idMessages)>;
void SetMessageFlagsReplacer(TMessageFlagsReplacer Replacer);

// The tags of these messages changed: the windows are told and the flags
// replaced. Nothing happens for an empty list.
void MessageTagsChanged(TDB& DB, const QList<qint64>& idMessages);

// A message's subject and plain body text, read by the mail part. With none
// registered the subject is the item's own and the body is empty.
class TVexaItem;
using TMessageTextReader = std::function<QString(TVexaItem& Message)>;
void SetMessageTextReaders(TMessageTextReader Subject, TMessageTextReader BodyText);
QString MessageSubject(TVexaItem& Message);
QString MessageBodyText(TVexaItem& Message);
// A message's tags as a comma list, read by the mail part (its flag words
// may carry them); with none registered the item's own tags.
void SetMessageTagsReader(TMessageTextReader Tags);
QString MessageTags(TVexaItem& Message);

// With StripOnly the subject without its leading reply and forward
// prefixes ("Re:", "Res:", "AW:", "Fw:", "Fwd:", numbered "Re[2]:", in any
// case, with the blanks after them); otherwise the subject of a reply to
// it: "Re: " or, with the [Mail] ReplyNumbers setting and earlier replies,
// "Re[n]: " outermost, a removed forward mark kept as "Fw: " inside it
// (outside when the subject began with it before its replies).
QString ReplySubject(const QString& Subject, bool StripOnly);

// --- What the properties dialog shows of mail -----------------------------

// The special folders of an account, numbered as the account's folder
// columns; an ordinary folder has no type (-1), the container folder of a
// Gmail server -2.
enum TMailFolderType : int {
    mftInbox = 0,
    mftOutbox = 1,
    mftSentItems = 2,
    mftDeletedItems = 3,
    mftDrafts = 4,
    mftTemplates = 5,
    mftSpam = 6,
    mftArchive = 7,
};
inline constexpr int mftNone = -1;
inline constexpr int mftGmailContainer = -2;

// A mail account as the shared dialogs see it; the mail part implements it.
class TMailAccountBase {
public:
    virtual ~TMailAccountBase() = default;
    virtual TDB& AccountDB() const = 0;
    virtual qint64 AccountID() const = 0;
    virtual QString GetName() const = 0;
    // Days after which the Spam folder's messages go (0: never).
    virtual qint32 GetSpamDays() const = 0;
    virtual void SetSpamDays(qint32 Value) = 0;
    virtual void Store(bool InTransaction) = 0;
    // What the server reported, in kilobytes; -1 when not known.
    qint64 QuotaUsage = -1;
    qint64 QuotaLimit = -1;
};

// A mail folder as the shared dialogs see it; the mail part implements it.
class TMailFolderBase {
public:
    virtual ~TMailFolderBase() = default;
    virtual TDB& FolderDB() const = 0;
    virtual qint64 MailFolderID() const = 0;
    virtual QString GetName() const = 0;
    virtual int GetFolderType() const = 0;
    // The Spam folder's days are its account's spam days.
    virtual qint32 GetDeleteDays() const = 0;
    virtual void SetDeleteDays(qint32 Value) = 0;
    // Old messages move to the archive (true) or are deleted.
    virtual bool GetAutoArchive() const = 0;
    virtual void SetAutoArchive(bool Value) = 0;
    virtual bool GetShowUnread() const = 0;
    // Applies to every sub-folder too.
    virtual void SetShowUnread(bool Value) = 0;
    // Null when the account is gone.
    virtual TMailAccountBase* GetAccount() const = 0;
    // The folders of the same list below this one: the direct children, or
    // every folder that has this one as parent or ancestor.
    virtual QList<TMailFolderBase*> SubFolders(bool DirectOnly) const = 0;
    // Stores every changed folder of the folder's list.
    virtual void StoreFolderList(bool InTransaction) = 0;
    qint64 QuotaUsage = -1;
    qint64 QuotaLimit = -1;
};

// Over every address of the contact (lower-cased, each once): the newest
// message received from one and the newest sent to one, with their ids; 0
// dates and ids when none or without the mail part.
using TLastMailDatesReader = std::function<void(TDB& DB, TVexaItem& Contact, TDateTime& LastSent,
                                                TDateTime& LastReceived, qint64& SentMessage,
                                                qint64& ReceivedMessage)>;
void SetLastMailDatesReader(TLastMailDatesReader Reader);
void GetLastMailDates(TDB& DB, TVexaItem& Contact, TDateTime& LastSent, TDateTime& LastReceived,
                      qint64& SentMessage, qint64& ReceivedMessage);

// A stored message's size in bytes; 0 without the mail part.
using TMessageSizeReader = std::function<qint64(TDB& DB, qint64 idMessage)>;
void SetMessageSizeReader(TMessageSizeReader Reader);
qint64 MessageSize(TDB& DB, qint64 idMessage);

// Whether the message lies in its account's Templates folder (the
// attachment views of a template keep their changes with the message);
// false without the mail part.
using TTemplateMessageCheck = std::function<bool(TDB& DB, qint64 idMessage)>;
void SetTemplateMessageCheck(TTemplateMessageCheck Check);
bool IsTemplateMessage(TDB& DB, qint64 idMessage);

// --- What the links panel and the link picker list of mail ------------------

class TVexaItemList;

// The mail part's message list as the item lists see it. The panel and the
// picker list messages only while one is registered; without it no message
// is listed and their mail tab, Look-in node and new-message entries stay
// hidden.
class IMailMessageLoader {
public:
    virtual ~IMailMessageLoader() = default;
    // An empty list of messages over DB whose Load takes comma id lists
    // (each message it finds is appended).
    virtual std::unique_ptr<TVexaItemList> NewMessageList(TDB& DB) = 0;
    // Appends a stand-in for a found message that Load did not return:
    // that id, the character set, size 1 and the last-changed stamp.
    virtual void AddPlaceholder(TVexaItemList& List, qint64 idMessage, const QString& CharSet,
                                TDateTime LastChanged) = 0;
    // A listed message's folder and account (0 when not known).
    virtual qint64 MessageFolderID(TVexaItem& Message) = 0;
    virtual qint64 MessageAccountID(TVexaItem& Message) = 0;
    // "\\" account name, the folder's path and its name.
    virtual QString MessageFolderPath(TVexaItem& Message) = 0;
    // Queued on the account's server: the messages marked seen and moved
    // from one folder to another.
    virtual void SeenAndMoveMessages(TDB& DB, qint64 idAccount, const QList<qint64>& idMessages,
                                     qint64 idFromFolder, qint64 idToFolder) = 0;
    // Queued on the account's server: the flag set (or cleared) on the
    // messages, "\\Deleted" for a message deleted for good.
    virtual void ChangeFlags(TDB& DB, qint64 idAccount, const QList<qint64>& idMessages,
                             const QString& Flag, bool Set) = 0;
    // The mail module window hears that messages of the folder were deleted
    // elsewhere (its event 1034 with the folder id); nothing by default.
    virtual void PostFolderChanged(qint64 idFolder) { Q_UNUSED(idFolder); }
    // The accounts with their folders, as the picker's Look-in tree shows
    // them (loaded afresh on each call); none by default.
    struct TFolder {
        qint64 ID = 0;
        qint64 idParent = 0; // 0 for a root folder of its account
        QString Name;
    };
    struct TAccount {
        qint64 ID = 0;
        QString Name;
        std::vector<TFolder> Folders;
    };
    virtual std::vector<TAccount> AccountsWithFolders(TDB& DB) {
        Q_UNUSED(DB);
        return {};
    }
};
void SetMailMessageLoader(std::shared_ptr<IMailMessageLoader> Loader);
// Null while none is registered.
std::shared_ptr<IMailMessageLoader> MailMessageLoader();
