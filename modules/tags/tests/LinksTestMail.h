/*
 * Lets code that works through IMailMessageLoader run in tests without a mail module. The part
 * hands out a message list, the list builds its messages from query rows, and the folder and
 * account getters read back what a message took from its row. Calls that would change mail on a
 * server only append a line to Queued, in call order, for a test to compare. FolderPaths and
 * Accounts are filled by the test and answered unchanged.
 */
#pragma once
// A message kind for the tests of the link lists: messages read from the
// schema's MessageView, and a mail part that records what it was asked to
// queue on the servers.

#include "core/db/DB.h"
#include "core/items/MailSeam.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/items/ItemIDList.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class LinksTestMessageList;

class LinksTestMessage : public TVexaItem {
public:
    LinksTestMessage(TVexaItemList& List, TForLoading Loading) : TVexaItem(List, Loading) {}
    QString GetFullText() override { return FSubject; }
    // Fields are read by position, so the column order here must match both FLoadFields and the
    // select in Load.
    void LoadFromSQL(TSQL& Query) override {
        FidItem = Query.Fields(0).AsInt64();
        FSubject = Query.Fields(1).AsUTF8String();
        idFolder = Query.Fields(2).AsInt64();
        idAccount = Query.Fields(3).AsInt64();
        // All 64 bits are set in both masks, so a check of any single right succeeds.
        FReadAccess = FWriteAccess = ~quint64(0);
        LoadDone();
    }
    void Store(bool) override {}
    void SetID(qint64 ID) { FidItem = ID; }
    using TVexaItem::FReadAccess;
    using TVexaItem::FWriteAccess;
    qint64 idFolder = 0;
    qint64 idAccount = 0;
    bool Placeholder = false;
};

class LinksTestMessageList : public TVexaItemList {
public:
    explicit LinksTestMessageList(TDB& DB) : TVexaItemList(DB, itMessage) {
        FLoadFields = QStringLiteral("idMessage, Subject, idFolder, idAccount");
        FLoadTable = QStringLiteral("MessageView");
    }
    // Expects an executed query, reads to its end and closes it. An id without a row adds nothing,
    // because Eof holds at once.
    void LoadFromSQL(TSQL& Query) override {
        while (!Query.Eof()) {
            auto m = std::make_unique<LinksTestMessage>(*this, TVexaItem::TForLoading{});
            m->LoadFromSQL(Query);
            Add(std::move(m));
            Query.Next();
        }
        Query.Close();
    }
    void Load(const QString& IDs) override {
        for (const qint64 id : ParseItemIDs(IDs)) {
            TSQL& q = *DB().PrepareReadSQL(QStringLiteral(
                "select idMessage, Subject, idFolder, idAccount from MessageView where idMessage=:P0"));
            q.Params()[0].SetAsInt64(id);
            q.ExecQuery();
            LoadFromSQL(q);
        }
    }
};

class LinksTestMailPart : public IMailMessageLoader {
public:
    std::unique_ptr<TVexaItemList> NewMessageList(TDB& DB) override {
        return std::make_unique<LinksTestMessageList>(DB);
    }
    // The text and time passed in are ignored. A placeholder keeps folder and account 0, as no row
    // was read for it.
    void AddPlaceholder(TVexaItemList& List, qint64 idMessage, const QString&, TDateTime) override {
        auto m = std::make_unique<LinksTestMessage>(List, TVexaItem::TForLoading{});
        m->SetID(idMessage);
        m->Placeholder = true;
        m->FReadAccess = m->FWriteAccess = ~quint64(0);
        List.Add(std::move(m));
    }
    // The cast is unchecked here and in the next two getters, so they take only messages created
    // by this header.
    qint64 MessageFolderID(TVexaItem& Message) override { return static_cast<LinksTestMessage&>(Message).idFolder; }
    qint64 MessageAccountID(TVexaItem& Message) override { return static_cast<LinksTestMessage&>(Message).idAccount; }
    QString MessageFolderPath(TVexaItem& Message) override {
        return FolderPaths.value(static_cast<LinksTestMessage&>(Message).idFolder);
    }
    // Only the first id is recorded, or 0 for an empty list: message 5 of account 1 going from
    // folder 11 to 12 gives "move 1 5 11>12".
    void SeenAndMoveMessages(TDB&, qint64 idAccount, const QList<qint64>& ids, qint64 from, qint64 to) override {
        Queued << QStringLiteral("move %1 %2 %3>%4").arg(idAccount).arg(ids.value(0)).arg(from).arg(to);
    }
    void ChangeFlags(TDB&, qint64 idAccount, const QList<qint64>& ids, const QString& Flag, bool Set) override {
        Queued << QStringLiteral("flag %1 %2 %3 %4").arg(idAccount).arg(ids.value(0)).arg(Flag, Set ? QStringLiteral("set") : QStringLiteral("cleared"));
    }
    std::vector<TAccount> AccountsWithFolders(TDB&) override { return Accounts; }
    void PostFolderChanged(qint64 idFolder) override { Queued << QStringLiteral("folder %1").arg(idFolder); }
    QStringList Queued;
    QHash<qint64, QString> FolderPaths;
    std::vector<TAccount> Accounts;
};
