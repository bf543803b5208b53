#pragma once
// The mail side of the global search: accounts and folders from the mail
// model, a folder's messages with the values the search tests, the result
// messages in a list of its own, and the server search queued on the
// account's IMAP worker. The IMAP keys the worker sends are ANDed; the
// search's prefix criteria are therefore sent as one search per
// alternative (a union of hits), and a query the key set cannot carry (a
// negated text, a header key) is left to the local test.

#include "modules/search/GlobalSearchMail.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

class TMessageList;
class TMessageView;
struct TIMAPSearchRec;

class TGlobalSearchMailImpl : public TGlobalSearchMail {
public:
    TGlobalSearchMailImpl();
    ~TGlobalSearchMailImpl() override;

    std::vector<TGlobalSearchAccount> Accounts(TDB& DB) override;
    std::vector<TGlobalSearchMessage> FolderMessages(TDB& DB, qint64 idFolder) override;
    bool FolderStamps(TDB& DB, qint64 idFolder, std::vector<TGlobalSearchStamp>& Rows) override;
    std::vector<TGlobalSearchMessage> Messages(TDB& DB, const QList<qint64>& IDs) override;
    QByteArray FolderDigest(TDB& DB, qint64 idFolder) override;
    bool InDeletedItems(TVexaItem& Message) override;
    TVexaItem* ReloadResult(TDB& DB, qint64 idMessage) override;
    TVexaItem* LoadResult(TDB& DB, qint64 idMessage) override;
    void ClearResults() override;
    QString BodyHTML(TDB& DB, qint64 idMessage) override;
    void SetBodyHTML(TDB& DB, qint64 idMessage, const QString& HTML) override;
    void SearchOnServer(qint64 idAccount, qint64 idFolder, const TServerSearchList& Criteria,
                        std::function<void(const QString& IDs)> Hits) override;
    bool SearchRunning() override;
    void CancelSearches() override;
    void DeleteMessages(TDB& DB, const QList<qint64>& IDs, bool ForGood) override;
    std::vector<qint32> MessageViewFields() override;
    QString MessageFieldName(qint32 idField) override;
    QString MessageFieldText(TVexaItem& Message, qint32 idField) override;
    QString MessageLocation(TVexaItem& Message) override;
    bool MessageLook(TVexaItem& Message, TGlobalSearchMessageLook& Look) override;
    void StoreMessage(TDB& DB, TVexaItem& Message) override;
    bool EditableTexts(TVexaItem& Message, QString& Subject, QString& Body, bool& IsHTML) override;
    void SetEditableTexts(TVexaItem& Message, const QString& Subject, const QString& Body) override;
    std::vector<TGlobalSearchMessageFile> MessageFiles(TDB& DB, const QString& IDs) override;
    bool OpenMessageEditor(qint64 idAccount, qint64 idIdentity, qint64 idMessage, qint64 idSecondMessage,
                           int ReplyType, const QString& Params) override;

    // The criteria as the worker's searches, one per alternative; false
    // when they cannot be sent.
    static bool ServerSearches(const TServerSearchList& Criteria, std::vector<std::vector<TIMAPSearchRec>>& Searches);

private:
    struct TFolderPlace {
        qint64 idAccount = 0;
        QString Location;
        int FolderType = 0;
    };
    // The folders of every account as the last Accounts read them.
    const TFolderPlace* Place(qint64 idFolder);
    TMessageView& View();

    std::unique_ptr<TMessageList> FResults;
    std::unique_ptr<TMessageView> FView;
    std::map<qint64, TFolderPlace> FPlaces;
    TDB* FPlacesDB = nullptr;
    // The first listed account's Drafts folder, 0 when it has none.
    qint64 FFirstDrafts = 0;
    // Answers of searches queued for an owner that is gone are dropped.
    std::unique_ptr<QObject> FOwner;
};
