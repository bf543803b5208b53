#pragma once
// What the global search needs of the mail part, which lies above the
// modules: the accounts with their folders, a folder's messages with the
// values the tests read, the HTML body and its write-back, the queued
// server search and message deletion. The mail transfer layer implements
// it (TGlobalSearchMailImpl) and app/ installs it at start-up; without one
// the search offers no mail module.

#include "core/utils/DateTime.h"
#include "modules/search/GlobalSearchIndex.h"
#include "modules/search/GlobalSearchMatch.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class TDB;
class TVexaItem;

// A folder as the search walks it.
struct TGlobalSearchFolder {
    qint64 ID = 0;
    QString Name;
    // The path of its parents, "\"-separated, without the folder.
    QString Path;
    // mftDeletedItems, mftTemplates, mftDrafts and the others (mail/model).
    int FolderType = 0;
    bool IsDeletedItems = false;
    bool IsTemplates = false;
    bool IsDrafts = false;
};
struct TGlobalSearchAccount {
    qint64 ID = 0;
    QString Name;
    // 0 POP3 (and the local folders), 1 IMAP, others (Graph).
    int InProtocol = 0;
    std::vector<TGlobalSearchFolder> Folders;
};
// The values of one message that the tests read.
struct TGlobalSearchMessage {
    qint64 ID = 0;
    qint64 idFolder = 0;
    bool FullLoaded = true;
    QString Subject;
    QString FromFull;
    QString RecipientFull;
    QString CC;
    QString BCC;
    QString BodyText;
    QString Tags;
    QString AttachmentNames;
    qint64 Size = 0;
    int Priority = 0;
    TDateTime Received;
    TDateTime Created;
    TDateTime LastChanged;
    qint32 idCategory = 0;
    QString CategoryName;
    bool Unread = false;
    bool Replied = false;
    bool Forwarded = false;
};

// A result message as a file for a mail: its MIME form with the
// attachments put back, its subject and the account it lies in.
struct TGlobalSearchMessageFile {
    qint64 ID = 0;
    qint64 idAccount = 0;
    QString Subject;
    QByteArray MIME;
};
// What a result message's image columns show: its priority (the item
// scale, 0 normal), its status (0 new, 1 replied, 2 forwarded, 3 draft),
// read state, flag, whether its body is stored and whether it carries
// OpenPGP flags; InFirstDrafts for a message in the Drafts folder of the
// first listed account.
struct TGlobalSearchMessageLook {
    int Priority = 0;
    int Status = 0;
    bool Unread = false;
    bool Flagged = false;
    bool FullLoaded = true;
    bool PGP = false;
    bool InFirstDrafts = false;
};

// The reply type of a forward for OpenMessageEditor.
inline constexpr int GlobalSearchForward = 3;

class TGlobalSearchMail {
public:
    virtual ~TGlobalSearchMail() = default;
    virtual std::vector<TGlobalSearchAccount> Accounts(TDB& DB) = 0;
    // Every message of the folder (no sub-folders), in stored order.
    virtual std::vector<TGlobalSearchMessage> FolderMessages(TDB& DB, qint64 idFolder) = 0;
    // For the text index: each message of the folder with a stamp of what
    // its texts are made of, in stored order; false when the mail part
    // gives none (the folder is then tested whole).
    virtual bool FolderStamps(TDB& DB, qint64 idFolder, std::vector<TGlobalSearchStamp>& Rows) {
        Q_UNUSED(DB);
        Q_UNUSED(idFolder);
        Q_UNUSED(Rows);
        return false;
    }
    // A digest of the folder's stamps (counts and sums the database adds
    // up): while it stays the same the stamps have not changed. Empty when
    // the mail part gives none (the stamps are then read at every run).
    virtual QByteArray FolderDigest(TDB& DB, qint64 idFolder) {
        Q_UNUSED(DB);
        Q_UNUSED(idFolder);
        return {};
    }
    // The messages of IDs as FolderMessages gives them (those that are gone
    // left out).
    virtual std::vector<TGlobalSearchMessage> Messages(TDB& DB, const QList<qint64>& IDs) {
        Q_UNUSED(DB);
        Q_UNUSED(IDs);
        return {};
    }
    // A message loaded by its id as a result item (owned by the mail part's
    // list that Results holds); null when it is gone.
    virtual TVexaItem* LoadResult(TDB& DB, qint64 idMessage) = 0;
    // Frees the result messages (before a run, and when the window goes).
    virtual void ClearResults() = 0;
    virtual QString BodyHTML(TDB& DB, qint64 idMessage) = 0;
    virtual void SetBodyHTML(TDB& DB, qint64 idMessage, const QString& HTML) = 0;
    // Queues a server search of the folder; Hits gets the comma list of
    // local message ids on the user-interface thread (never after Cancel).
    virtual void SearchOnServer(qint64 idAccount, qint64 idFolder, const TServerSearchList& Criteria,
                                std::function<void(const QString& IDs)> Hits) = 0;
    virtual bool SearchRunning() = 0;
    virtual void CancelSearches() = 0;
    virtual void DeleteMessages(TDB& DB, const QList<qint64>& IDs, bool ForGood) = 0;
    // Whether a result message lies in its account's Deleted Items folder.
    virtual bool InDeletedItems(TVexaItem& Message) {
        Q_UNUSED(Message);
        return false;
    }
    // A result message loaded again as it is stored now (the old copy is
    // freed: the caller's row points at the new one); null when it is gone.
    virtual TVexaItem* ReloadResult(TDB& DB, qint64 idMessage) {
        Q_UNUSED(DB);
        Q_UNUSED(idMessage);
        return nullptr;
    }
    // The mail view's columns for the result list: their ids, a caption and
    // a result message's text of one; where a message lies (account, folder
    // path and name joined). Empty where the mail part offers none.
    virtual std::vector<qint32> MessageViewFields() { return {}; }
    virtual QString MessageFieldName(qint32 idField) { Q_UNUSED(idField); return {}; }
    virtual QString MessageFieldText(TVexaItem& Message, qint32 idField) { Q_UNUSED(Message); Q_UNUSED(idField); return {}; }
    virtual QString MessageLocation(TVexaItem& Message) { Q_UNUSED(Message); return {}; }
    // The image columns' values of a result message; false when the mail
    // part gives none (no images drawn).
    virtual bool MessageLook(TVexaItem& Message, TGlobalSearchMessageLook& Look) {
        Q_UNUSED(Message);
        Q_UNUSED(Look);
        return false;
    }
    // A result message whose subject or body the replacement changed is
    // stored with its MIME form rebuilt.
    virtual void StoreMessage(TDB& DB, TVexaItem& Message) { Q_UNUSED(DB); Q_UNUSED(Message); }
    // What a replacement may change in a result message: its subject and
    // its body (the HTML body when it has one, IsHTML set). False for a
    // message outside Drafts and Templates or not fully loaded.
    virtual bool EditableTexts(TVexaItem& Message, QString& Subject, QString& Body, bool& IsHTML) {
        Q_UNUSED(Message);
        Q_UNUSED(Subject);
        Q_UNUSED(Body);
        Q_UNUSED(IsHTML);
        return false;
    }
    virtual void SetEditableTexts(TVexaItem& Message, const QString& Subject, const QString& Body) {
        Q_UNUSED(Message);
        Q_UNUSED(Subject);
        Q_UNUSED(Body);
    }
    // The messages among IDs (a comma list) as files, in the list's order.
    virtual std::vector<TGlobalSearchMessageFile> MessageFiles(TDB& DB, const QString& IDs) {
        Q_UNUSED(DB);
        Q_UNUSED(IDs);
        return {};
    }
    // Opens the composer for the message with that reply type (idIdentity
    // -1: the account's default identity); false when no composer took it.
    virtual bool OpenMessageEditor(qint64 idAccount, qint64 idIdentity, qint64 idMessage, qint64 idSecondMessage,
                                   int ReplyType, const QString& Params) {
        Q_UNUSED(idAccount);
        Q_UNUSED(idIdentity);
        Q_UNUSED(idMessage);
        Q_UNUSED(idSecondMessage);
        Q_UNUSED(ReplyType);
        Q_UNUSED(Params);
        return false;
    }
};

// The installed implementation, null while none is.
TGlobalSearchMail* GlobalSearchMail();
void SetGlobalSearchMail(std::unique_ptr<TGlobalSearchMail> Mail);
