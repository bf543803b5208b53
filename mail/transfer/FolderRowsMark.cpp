#include "mail/transfer/FolderRowsMark.h"

#include "core/db/DB.h"
#include "mail/transfer/MailLog.h"

#include <exception>

// What the engine says of the folder's messages and pairing rows without
// reading them out: for each table the count of the rows and the sum and
// the highest of their record versions (the transaction that wrote each row
// as it stands), as one value. A row added, deleted, moved or changed moves
// it. -1 when the engine tells no versions: then the rows are compared.
qint64 FolderRowsMark(TDB& DB, qint64 idFolder, qint64 idAccount, int SyncType) {
    quint64 h = 14695981039346656037ULL;
    const auto add = [&h](qint64 Value) {
        for (int i = 0; i < 8; ++i) h = (h ^ quint64((Value >> (8 * i)) & 0xFF)) * 1099511628211ULL;
    };
    try {
        // The tables' own rows (a view hands out no record versions), the
        // user's as the views select them.
        TSQL& messages = *DB.PrepareReadSQL(QStringLiteral(
            "select count(*),max(M.rdb$record_version),sum(M.rdb$record_version) from Messages M "
            "where M.idFolder=:P0 and M.idUser=(select idUser from Users where Name=current_user)"));
        messages.Params()[0].SetAsInt64(idFolder);
        TSQL& rows = *DB.PrepareReadSQL(QStringLiteral(
            "select count(*),max(S.rdb$record_version),sum(S.rdb$record_version) from SyncInfo S "
            "where S.idUser=(select idUser from Users where Name=current_user) and S.SyncType=:P0 and "
            "S.idDevice=:P1 and S.idDatabase=:P2"));
        rows.Params()[0].SetAsInt64(SyncType);
        rows.Params()[1].SetAsInt64(idAccount);
        rows.Params()[2].SetAsInt64(idFolder);
        for (TSQL* q : {&messages, &rows}) {
            q->ExecQuery();
            const qint64 count = q->Eof() ? 0 : q->Fields(0).AsInt64();
            const qint64 highest = q->Eof() || q->Fields(1).IsNull() ? 0 : q->Fields(1).AsInt64();
            const qint64 sum = q->Eof() || q->Fields(2).IsNull() ? 0 : q->Fields(2).AsInt64();
            q->Close();
            // Rows without versions tell nothing but their count.
            if (count > 0 && highest <= 0) return -1;
            add(count);
            add(highest);
            add(sum);
        }
    } catch (const std::exception& e) {
        WriteMailLog(QStringLiteral("Folder rows mark: %1").arg(QString::fromUtf8(e.what())));
        return -1;
    }
    return qint64(h & 0x7FFFFFFFFFFFFFFFULL);
}
