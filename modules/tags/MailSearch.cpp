#include "modules/tags/MailSearch.h"

#include "core/db/DB.h"
#include "core/settings/ActionLog.h"

#include <QCoreApplication>
#include <QSet>
#include <algorithm>
#include <exception>

namespace {

// Deleted-items folders of the accounts; an account without one (NULL) must
// not turn the "not in" test into unknown for every row.
const QLatin1String MailSearchLiveFolders(
    " and M.idFolder not in(select DelFolder from MailAccountView where DelFolder is not null)");

QString MailSearchBody(int Count) {
    return QStringLiteral("from MessageEmailView E left join MessageView M on E.idMessage=M.idMessage where ") +
           MailAddressCondition(Count);
}

QList<QStringList> MailSearchChunks(const QStringList& Addresses) {
    QList<QStringList> chunks;
    for (qsizetype i = 0; i < Addresses.size(); i += MailAddressChunk)
        chunks << Addresses.mid(i, MailAddressChunk);
    return chunks;
}

} // namespace

QStringList MailAddressList(const QString& Emails) {
    QStringList result;
    QSet<QString> seen;
    for (const QString& part : Emails.split(u',')) {
        const QString address = part.trimmed();
        if (address.isEmpty() || seen.contains(address)) continue;
        seen.insert(address);
        result << address;
    }
    return result;
}

QString MailAddressCondition(int Count) {
    if (Count <= 0) return QString();
    QString condition = QStringLiteral("Email=:P0");
    for (int k = 1; k < Count; ++k) condition += QStringLiteral(" or Email=:P") + QString::number(k);
    return Count > 1 ? u'(' + condition + u')' : condition;
}

void BindMailAddresses(TDB& DB, TSQL& Query, const QStringList& Addresses) {
    for (int k = 0; k < Addresses.size(); ++k) {
        TIBXSQLVAR& param = Query.Params()[k];
        param.SetAsRawByteString(Addresses.at(k).toUtf8());
        DB.EncodeParam(param);
    }
}

bool HasAnyMailAccount(TDB& DB) {
    return DB.ReadFieldAsInt64(QStringLiteral("select first 1 idAccount from MailAccountView")) != 0;
}

qint32 CountContactMails(TDB& DB, const QString& Emails, int Limit) {
    const QStringList addresses = MailAddressList(Emails);
    if (addresses.isEmpty()) return 0;
    const QList<QStringList> chunks = MailSearchChunks(addresses);
    if (chunks.size() == 1) {
        // A message carrying two of the addresses is one message.
        const QString body = MailSearchBody(int(addresses.size())) + MailSearchLiveFolders;
        const QString sql = Limit <= 0 ? QStringLiteral("select count(distinct E.idMessage) ") + body
                                       : QStringLiteral("select count(L.idMessage) from (select first ") +
                                             QString::number(Limit + 1) + QStringLiteral(" distinct E.idMessage ") +
                                             body + QStringLiteral(") L");
        TSQL& q = *DB.PrepareReadSQL(sql);
        BindMailAddresses(DB, q, addresses);
        q.ExecQuery();
        const qint32 n = q.Eof() ? 0 : q.Fields(0).AsInteger();
        q.Close();
        return n;
    }
    // Several statements: the ids are merged so that each message counts once.
    QSet<qint64> ids;
    for (const QStringList& chunk : chunks) {
        const QString first = Limit > 0 ? QStringLiteral("first ") + QString::number(Limit + 1) + u' ' : QString();
        TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select ") + first + QStringLiteral("distinct E.idMessage ") +
                                     MailSearchBody(int(chunk.size())) + MailSearchLiveFolders);
        BindMailAddresses(DB, q, chunk);
        q.ExecQuery();
        while (!q.Eof()) {
            ids.insert(q.Fields(0).AsInt64());
            q.Next();
        }
        q.Close();
        if (Limit > 0 && ids.size() > Limit) return Limit + 1;
    }
    return qint32(ids.size());
}

TMailSearchThread::TMailSearchThread(QObject* Wnd, TDB& Source, const QString& Emails, bool Deleted, int Request)
    : FEmails(Emails), FDeleted(Deleted), FWnd(Wnd), FRequest(Request), FDatabaseName(Source.DatabaseName()),
      FParams(Source.DBParams().Lines()), FPassword(Source.Password()), FCryptoAlg(int(Source.CryptoAlg())) {
    start();
}

TMailSearchThread::~TMailSearchThread() {
    requestInterruption();
    wait();
}

void TMailSearchThread::run() {
    try {
        Execute();
    } catch (...) {
        // What was collected stays; the window still gets its event.
        FErrorText = CurrentExceptionText();
        AddLog(QStringLiteral("Mail search: ") + FErrorText);
    }
    // The last act: the window reads the results only after this.
    if (QObject* wnd = FWnd.data()) QCoreApplication::postEvent(wnd, new TMailSearchDoneEvent(FRequest));
}

void TMailSearchThread::Execute() {
    const QStringList addresses = MailAddressList(FEmails);
    if (addresses.isEmpty() || isInterruptionRequested()) return;
    TDB db;
    db.DBParams().Assign(FParams);
    db.Open(FDatabaseName);
    db.SetPassword(FPassword, TABSCryptoAlgorithm(FCryptoAlg));
    if (isInterruptionRequested()) return;

    // The deleted-items folders, tested in memory against each row.
    QList<qint64> deletedFolders;
    {
        TSQL& q = *db.ExecReadSQL(
            QStringLiteral("select DelFolder from MailAccountView where DelFolder is not null"));
        while (!q.Eof()) {
            deletedFolders << q.Fields(0).AsInt64();
            q.Next();
        }
        q.Close();
    }
    std::sort(deletedFolders.begin(), deletedFolders.end());

    QSet<qint64> seen;
    for (const QStringList& chunk : MailSearchChunks(addresses)) {
        if (isInterruptionRequested()) return;
        TSQL& q = *db.PrepareReadSQL(QStringLiteral("select E.idMessage,LastChanged,CharSet,idFolder ") +
                                     MailSearchBody(int(chunk.size())));
        BindMailAddresses(db, q, chunk);
        q.ExecQuery();
        while (!q.Eof() && !isInterruptionRequested()) {
            // A row of a message no longer stored has no folder; the count
            // leaves it out as well.
            if (!q.Fields(3).IsNull()) {
                const qint64 id = q.Fields(0).AsInt64();
                const bool inDeleted =
                    std::binary_search(deletedFolders.cbegin(), deletedFolders.cend(), q.Fields(3).AsInt64());
                if (inDeleted == FDeleted && !seen.contains(id)) {
                    seen.insert(id);
                    FMessageInfo.push_back({id, q.Fields(1).AsDateTime(), q.Fields(2).AsString()});
                }
            }
            q.Next();
        }
        q.Close();
    }
}
