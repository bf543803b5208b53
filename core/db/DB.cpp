/*
 * Runs one database connection: opening, closing, pooled statements, two numbered write
 * transactions, and cached rights and ids. A read goes through PrepareReadSQL, which takes a slot
 * of the read pool under one lasting read transaction; the ReadField functions then fetch and
 * close the cursor. A write runs StartTransaction, PrepareWriteSQL, execution, CommitTransaction,
 * and FLossCount tells the commit whether the attachment broke in between. SetPassword hangs the
 * cipher handlers into FDB and has to follow Open, which clears them. Free functions at the end
 * take database names apart and build the diagnostics line.
 */
#include "core/db/DB.h"

#include "core/db/SQLLog.h"
#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBError.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/settings/ErrorReport.h"
#include "core/utils/TextHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QStringView>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <climits>
#include <openssl/crypto.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Connections are numbered in the SQL log from 1, on whatever thread they are made.
std::atomic<qint32> ConnectionCounter{0};

// All bits set until an item editor stores a mask. Shared by every connection of the process;
// DefaultNewItemAccess reads it for databases on a server.
std::atomic<quint64> LastReadAccess{~quint64(0)};
std::atomic<bool> LastReadOnly{false};

// The connection whose line goes into error reports.
std::atomic<TDB*> DiagInfoDatabase{nullptr};

// Read-only and read committed, so one transaction can stay open across many reads and still see
// what others commit. With rec_version a reader takes the last committed version of a row instead
// of stumbling over an uncommitted one.
const QStringList ReadTransactionParams = {QStringLiteral("read"), QStringLiteral("read_committed"),
                                           QStringLiteral("rec_version")};
// With no_rec_version and wait, a statement that meets another transaction's uncommitted row waits
// for that transaction to end instead of failing at once.
const QStringList WriteTransactionParams = {QStringLiteral("read_committed"),
                                            QStringLiteral("no_rec_version"), QStringLiteral("wait")};

// The type codes with the lowest bit clear. That bit only says that the value may be null, so a
// raw type has to be masked with ~1 before it is compared with these.
constexpr int SQLTypeVarying = 448;
constexpr int SQLTypeText = 452;

// Without blanks and control characters at either end, as pooled texts are compared.
QStringView TrimmedView(QStringView text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from].unicode() <= 32)
        ++from;
    while (to > from && text[to - 1].unicode() <= 32)
        --to;
    // The result points into the caller's text and copies nothing, so it must not outlive that
    // text. A text of blanks alone gives an empty view.
    return text.mid(from, to - from);
}

QString Trimmed(const QString& text) {
    return TrimmedView(text).toString();
}

// Only the pooled side is trimmed. The text asked for has to come without blanks at its ends, or
// it matches no slot and is prepared anew. Letter case and inner blanks count too.
bool PooledTextIs(TSQL& sql, const QString& text) {
    const QStringList& lines = sql.SQL().Lines();
    // Statements set by this object hold one line; no text need be built.
    if (lines.size() == 1) return TrimmedView(lines.front()) == text;
    return TrimmedView(sql.SQL().Text()) == text;
}

// EVexaError keeps its text as a QString, which is taken directly; the what() of any other
// exception is read as UTF-8.
QString MessageOf(const std::exception& e) {
    if (const auto* vexa = dynamic_cast<const EVexaError*>(&e)) return vexa->Message();
    return QString::fromUtf8(e.what());
}

// Recognised by the beginning of the message, not by an error code. RetryOnIOError depends on this
// wording to decide whether a second try is made.
bool IsIOError(const QString& message) {
    return message.startsWith(QLatin1String("I/O error"));
}

// Has to run before idTR - 1 is used as an index into FWriteTR, FWriteSQLs or FWriteStarted, which
// hold two entries.
void CheckTransactionNumber(int idTR) {
    if (idTR < 1 || idTR > 2)
        throw EListError(QStringLiteral("Transaction number %1 is neither 1 nor 2").arg(idTR));
}

// An empty text is refused as well, so the extra empty value that a trailing comma produces in
// SplitCommaText raises an error for a number parameter, while a text parameter takes it as an
// empty string.
qint64 BatchValueToInt64(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

// A value of a batch's list: text parameters take it as it is, all others
// as a whole number.
void SetBatchValue(TIBXSQLVAR& Param, const QString& Value) {
    // Clears the nullable bit: a text column that may be null reports 453 and becomes 452 here.
    const int type = Param.SQLType() & ~1;
    if (type == SQLTypeText || type == SQLTypeVarying)
        Param.SetAsString(Value);
    else
        Param.SetAsInt64(BatchValueToInt64(Value));
}

// A comma text: values separated by commas, or by blanks outside double
// quotes; a value in double quotes may hold both, a doubled quote in it
// stands for one. A comma at the very end gives one more, empty value.
QStringList SplitCommaText(const QString& text) {
    // For 1 2,"x,y", the values are 1, 2, x,y and an empty one: the blank separates like a comma,
    // the quotes keep the inner comma, and the last comma adds the empty value. Two commas in a
    // row give an empty value between them. An empty or blank text gives no values at all.
    QStringList values;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Tests the bound itself, so the loops below may call it with i already at the end of the
    // text.
    const auto isBlank = [&](qsizetype k) {
        return k < n && text[k].unicode() >= 1 && text[k].unicode() <= 32;
    };
    while (isBlank(i))
        ++i;
    while (i < n) {
        QString value;
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        value += u'"';
                        i += 2;
                        continue;
                    }
                    // Steps over the closing quote. A value whose closing quote is missing runs to
                    // the end of the text.
                    ++i;
                    break;
                }
                value += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && text[i].unicode() > 32 && text[i] != u',')
                ++i;
            value = text.mid(start, i - start);
        }
        values.append(value);
        while (isBlank(i))
            ++i;
        if (i < n && text[i] == u',') {
            // Only a comma that is the very last character adds the empty value; a comma followed
            // by blanks up to the end does not.
            if (i + 1 == n) values.append(QString());
            do
                ++i;
            while (isBlank(i));
        }
    }
    return values;
}

// Overwrites a password no other copy shares before it is let go.
void WipePassword(QByteArray& Password) {
    // On a shared array data() would first make a private copy, and only that copy would be
    // overwritten while the other holders kept theirs. OPENSSL_cleanse is used because a plain
    // memset before a release may be optimised away.
    if (!Password.isEmpty() && Password.isDetached())
        OPENSSL_cleanse(Password.data(), size_t(Password.size()));
    Password.clear();
}

// The folder of the program file, with its trailing separator.
QString ProgramFolder() {
    char path[4096];
    // readlink writes no terminating zero, so the byte count has to go along into the QByteArray.
    // For /opt/app/prog the result is /opt/app/, and on failure it is empty.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return QString();
    const QString file = QFile::decodeName(QByteArray(path, n));
    return file.left(file.lastIndexOf(u'/') + 1);
}

// The client library is looked for in the program folder first.
[[maybe_unused]] const bool ClientLibraryFolderSet = [] {
    // Runs while the static objects of this unit are set up, so the folder is known before a TDB
    // made later from main loads the library. The constant exists only to trigger the call.
    SetClientLibraryFolder(ProgramFolder());
    return true;
}();

} // namespace

// --- Rights --------------------------------------------------------------

TDBRights MakeDBRights(quint64 UserMask, quint64 WriteAccessMask, qint32 FullAccess, qint32 EditCategory,
                       qint32 EditContField, qint32 EditNoteIcon) {
    // The masks are taken over bit by bit. Of the four flags only the exact value 1 grants
    // something; any other number leaves full access off or the item read-only.
    TDBRights r;
    r.UserMask = UserMask;
    r.WriteAccessMask = WriteAccessMask;
    r.FullAccess = FullAccess == 1;
    r.CategoryReadOnly = EditCategory != 1;
    r.ContFieldReadOnly = EditContField != 1;
    r.NoteIconReadOnly = EditNoteIcon != 1;
    return r;
}

// What LoadRights falls back to when Users has no row for the login: the three kinds of edits are
// read-only, and the masks keep the defaults of TDBRights.
TDBRights NoDBRights() {
    TDBRights r;
    r.CategoryReadOnly = r.ContFieldReadOnly = r.NoteIconReadOnly = true;
    return r;
}

TDBRights OpenDBRights() {
    TDBRights r;
    r.WriteAccessMask = ~quint64(0);
    return r;
}

// --- TSQL ----------------------------------------------------------------

TSQL::~TSQL() {
    // PrepareReadSQL and PrepareWriteSQL register their statement as the last one of the main
    // thread. Without this call that record would keep a pointer to a destroyed object.
    ForgetMainThreadStatement(this);
}

// --- TDB: life cycle -----------------------------------------------------

TDB::TDB()
    : FDB(std::make_unique<TIBDatabase>()), FLogNo(++ConnectionCounter),
      FLogPrefixText(u'#' + QString::number(FLogNo) + u' ') {
    FDB->SetLoginPrompt(false);
    // A successful connect, whether by Open or by ReopenIfLost, ends the lost state. FLossCount is
    // left alone on purpose of the comparison in CommitTransaction: a write transaction begun
    // before the loss must still be recognised after a reopen.
    FDB->AfterConnect = [this](TObject*) { FLost = false; };
    FDB->AfterDisconnect = [this](TObject*) {
        // CloseDataBase and Close set FClosing around their own disconnects, so only a disconnect
        // nobody asked for counts as a loss.
        if (FClosing) return;
        FLost = true;
        ++FLossCount;
    };
}

TDB::~TDB() {
    TDB* self = this;
    // Clears the pointer only if it is this connection; another one registered for error reports
    // stays registered.
    DiagInfoDatabase.compare_exchange_strong(self, nullptr);
    // The hooks go first, so that nothing done while closing calls back into an owner that may
    // itself be going away.
    OnCommitTransaction = nullptr;
    OnRollbackTransaction = nullptr;
    Close();
    try {
        FreeReadPool();
    } catch (const std::exception& e) {
        LogFailure(e);
    }
    try {
        FreeWritePools();
    } catch (const std::exception& e) {
        LogFailure(e);
    }
    // Whatever a failed rollback left goes with its transaction, by force.
    FReadTR.reset();
    FReadSQLs.clear();
    for (int i = 0; i < 2; ++i) {
        FWriteTR[i].reset();
        FWriteSQLs[i].clear();
    }
    // The database goes last, because the transactions and statements released above were made
    // with a plain pointer to it.
    FDB.reset();
}

void TDB::Log(const QString& line) const {
    AddSQLLog(LogPrefix() + line);
}

void TDB::LogFailure(const std::exception& e) const noexcept {
    try {
        Log(QStringLiteral("Error ") + MessageOf(e));
    } catch (...) {
        // A log that cannot be written must not turn a close into a failure.
    }
}

// Writes the line for a prepared statement and returns true only when it had to be built. The
// caller then moves it into the slot that ends up holding the text, so the next use of that slot
// skips the cleaning. A slot may be null; a cached line counts only if text and prefix state are
// both unchanged.
bool TDB::LogPrep(const TSQL* slot, const QString& SQLText, TSQL::TPrepLine& made) const {
    const bool prefixed = !FDB->OnConnectionLost;
    if (slot && slot->FPrepLine.Valid && slot->FPrepLine.Prefixed == prefixed &&
        slot->FPrepLine.SQLText == SQLText) {
        AddCleanedSQLLog(slot->FPrepLine.Line, slot->FPrepLine.Cleaned);
        return false;
    }
    made.Valid = true;
    made.SQLText = SQLText;
    made.Prefixed = prefixed;
    made.Line = LogPrefix() + QStringLiteral("Prep ") + SQLText;
    made.Cleaned = CleanSQLLogText(made.Line);
    AddCleanedSQLLog(made.Line, made.Cleaned);
    return true;
}

// A connection with an OnConnectionLost handler logs without its number. LogPrep therefore
// remembers whether its cached line was built with the prefix.
QString TDB::LogPrefix() const {
    if (FDB->OnConnectionLost) return QString();
    return FLogPrefixText;
}

void TDB::SetPassword(const QByteArray& PasswordArg, TABSCryptoAlgorithm CryptoAlg) {
    // A copy: the argument may be this connection's own Password.
    const QByteArray Password = PasswordArg;
    // Both stay empty for an empty password, and passing an empty cipher on below is what takes
    // the handlers out of FDB.
    TProtectionRef<TCipher> read;
    TProtectionRef<TCipher> write;
    if (!Password.isEmpty()) {
        // An unknown choice would write the data in plain beside enciphered rows.
        if (!IsCryptoAlgorithm(CryptoAlg))
            throw EDataPassword(QStringLiteral("Unknown cipher choice %1 for the data password (0 to 7)")
                                    .arg(int(CryptoAlg)));
        // Both are built before either side changes, so a failure leaves the old state.
        read = CreateCipher(CryptoAlg, Password);
        write = CreateCipher(CryptoAlg, Password);
    }
    SetReadCipher(std::move(read));
    SetWriteCipher(std::move(write));
    // After an earlier call both members share one array. The first call therefore finds it shared
    // and merely lets go; the second, now possibly the last holder, can overwrite the bytes. If
    // the argument was this connection's own password, the local copy keeps the array shared and
    // it survives for the assignment below.
    WipePassword(FWritePassword);
    WipePassword(FReadPassword);
    FReadPassword = FWritePassword = Password;
    FReadCryptoAlg = FWriteCryptoAlg = CryptoAlg;
}

// Replaces the reading side alone; the password members are not touched. Without a cipher the
// handlers are removed, so rows and blobs arrive as they are stored.
void TDB::SetReadCipher(TProtectionRef<TCipher> Cipher) {
    FReadCrypto = std::move(Cipher);
    FNoCryptMemo.Clear();
    if (!FReadCrypto) {
        FDB->AfterSQLRead = nullptr;
        FDB->AfterBufferRead = nullptr;
        return;
    }
    // The component raises these with its statement as sender.
    FDB->AfterSQLRead = [this](TObject* Sender) {
        // Cipher and mask are read through this at the time of the call, so a later change of
        // FReadNoCryptParams takes effect without installing the handler again. The cast requires
        // that the sender is a TIBSQL.
        DecipherRow(*static_cast<TIBSQL*>(Sender), *FReadCrypto, FReadNoCryptParams, FNoCryptMemo);
    };
    FDB->AfterBufferRead = [this](char* Buffer, qint32 BufSize) {
        DecipherBlob(*FReadCrypto, Buffer, BufSize);
    };
}

// The counterpart for writing. Parameters are enciphered in their own buffers just before the
// statement runs, so after an execution the bound texts hold the enciphered bytes.
void TDB::SetWriteCipher(TProtectionRef<TCipher> Cipher) {
    FWriteCrypto = std::move(Cipher);
    FNoCryptMemo.Clear();
    if (!FWriteCrypto) {
        FDB->BeforeSQLWrite = nullptr;
        FDB->BeforeBufferWrite = nullptr;
        return;
    }
    FDB->BeforeSQLWrite = [this](TObject* Sender) {
        EncipherParams(*static_cast<TIBSQL*>(Sender), *FWriteCrypto, FWriteNoCryptParams, FNoCryptMemo);
    };
    FDB->BeforeBufferWrite = [this](char* Buffer, qint32 BufSize) {
        EncipherBlob(*FWriteCrypto, Buffer, BufSize);
    };
}

void TDB::EncodeBuffer(void* Buffer, qint64 DataSize) {
    // Without a write cipher the buffer stays plain, so callers need not ask first whether the
    // database has a password.
    if (DataSize > 0 && FWriteCrypto) EncipherValue(*FWriteCrypto, Buffer, DataSize);
}

void TDB::DecodeBuffer(void* Buffer, qint64 DataSize) {
    if (DataSize > 0 && FReadCrypto) DecipherValue(*FReadCrypto, Buffer, DataSize);
}

// For a parameter the write handler does not cover, such as a text compared in a select. It works
// in place, so it may run once per bound value: a second call would encipher the enciphered bytes
// again.
void TDB::EncodeParam(TIBXSQLVAR& Param) {
    if (FReadPassword.isEmpty() || Param.IsNull()) return;
    TSQLVAR& v = Param.SqlVar();
    char* data = v.SqlData();
    if (!data) return;
    switch (v.SqlDef()) {
    case SQLTypeText:
        EncodeBuffer(data, v.SqlLen());
        break;
    case SQLTypeVarying:
        // A variable-length value starts with a two-byte length, and the text follows. The smaller
        // of that length and the declared one is used: with 300 in front and 10 declared, 10 bytes
        // are enciphered.
        EncodeBuffer(data + 2, std::min<qint64>(qFromLittleEndian<quint16>(data), v.SqlLen()));
        break;
    default:
        break;
    }
}

void TDB::Open(const QString& FileName) {
    // Everything remembered from a previous database is dropped before the new name is set:
    // password, ids, rights, network state and access defaults. A data password therefore has to
    // be set after Open, as CloneDB does.
    SetPassword(QByteArray(), craRijndael_128);
    FidDB = 0;
    FUserID = 0;
    FRightsLoaded = false;
    FNetworkDBKnown = false;
    FNewItemAccessSet = false;
    FDB->SetDatabaseName(DBNameFromFileName(FileName));
    OpenDataBase();
}

void TDB::OpenDataBase() {
    Log(QStringLiteral("Open"));
    FDB->Open();
}

void TDB::Close() {
    const QString name = FDB->DatabaseName();
    // The orderly close is tried for a server database, whose path cannot be tested from here, and
    // for a local file that still exists. For a vanished file it is skipped and the forced close
    // below takes over.
    if (FDB->Connected() && (!ExtractDBServer(name).isEmpty() || QFile::exists(name))) {
        try {
            CloseDataBase();
        } catch (const std::exception& e) {
            LogFailure(e);
        }
    }
    // A local file that is gone (or a close that failed) still leaves the
    // attachment open; the component refuses a new name while it is.
    if (FDB->Connected()) {
        // Keeps AfterDisconnect from recording the forced close as a loss, which would let
        // ReopenIfLost open the database again.
        FClosing = true;
        try {
            FDB->ForceClose();
        } catch (const std::exception& e) {
            LogFailure(e);
        }
        FClosing = false;
    }
    try {
        FDB->SetDatabaseName(QString());
    } catch (const std::exception& e) {
        LogFailure(e);
    }
    // A closed connection is not a lost one. Together with the emptied name this keeps later reads
    // from reopening it.
    FLost = false;
    FWriteStarted = {};
    SetPassword(QByteArray(), craRijndael_128);
}

// Open write transactions are rolled back, never committed, so unfinished work does not reach the
// database. The read transaction has changed nothing and is simply committed.
void TDB::CloseDataBase() {
    Log(QStringLiteral("Close"));
    for (int i = 0; i < 2; ++i) {
        // Cleared before the rollback, so that a late CommitTransaction does not take this
        // deliberate end for a lost connection.
        FWriteStarted[i] = false;
        if (FWriteTR[i] && FWriteTR[i]->Active()) FWriteTR[i]->Rollback();
    }
    if (FReadTR && FReadTR->Active()) FReadTR->Commit();
    FClosing = true;
    try {
        FDB->Close();
    } catch (const std::exception& e) {
        // The component is disconnected by force after a failed detach.
        LogFailure(e);
    }
    FClosing = false;
}

void TDB::ReopenIfLost() {
    // Reopens only after an unrequested disconnect, and only when no OnConnectionLost handler has
    // taken over that job.
    if (FLost && !FDB->Connected() && !FDB->OnConnectionLost) {
        Log(QStringLiteral("Reopen"));
        OpenDataBase();
    }
}

// --- Reading -------------------------------------------------------------

TIBTransaction* TDB::ReadTransaction() {
    // Created on first use and not started here; ReadPool starts it. Later calls return the same
    // object until FreeReadPool or the destructor drops it.
    if (!FReadTR) {
        auto tr = std::make_unique<TIBTransaction>();
        tr->SetParams(ReadTransactionParams);
        tr->SetDefaultDatabase(FDB.get());
        FReadTR = std::move(tr);
    }
    return FReadTR.get();
}

// Gives a usable pool: reopens a lost connection, fills the slots once, and makes sure the read
// transaction is active. The pool owns its statements, and a change of their order does not move
// the objects themselves.
TDB::TSQLPool& TDB::ReadPool() {
    ReopenIfLost();
    TIBTransaction* tr = ReadTransaction();
    if (FReadSQLs.empty()) {
        FReadSQLs.reserve(ReadPoolSize);
        for (int i = 0; i < ReadPoolSize; ++i) {
            auto sql = std::make_unique<TSQL>(FDB.get());
            sql->SetTransaction(tr);
            FReadSQLs.push_back(std::move(sql));
        }
    }
    if (!tr->Active()) tr->StartTransaction();
    return FReadSQLs;
}

void TDB::SetLogStatements(bool On) {
    if (On == FLogStatements) return;
    FLogStatements = On;
    Log(On ? QStringLiteral("Statements logged") : QStringLiteral("Statements not logged"));
}

// Returns a prepared statement on the read transaction, with its parameters still to be bound. The
// pool is ordered by use, the latest in front. The result belongs to the pool: once its cursor is
// closed a later call may give it another text, and when all cursors are open the oldest is closed
// even though somebody may still hold it.
TSQL* TDB::PrepareReadSQL(const QString& SQLText) {
    // The line goes before anything the pool does (a reopen, a cursor closed).
    TSQL::TPrepLine made;
    bool madeLine = false;
    if (FLogStatements) {
        const TSQL* logged = nullptr;
        // Any slot with this text will do here, even one with an open cursor, since only its
        // cached log line is wanted. The slot actually used is chosen after ReadPool.
        for (auto it = FReadSQLs.rbegin(); it != FReadSQLs.rend() && !logged; ++it)
            if (PooledTextIs(**it, SQLText)) logged = it->get();
        madeLine = LogPrep(logged, SQLText, made);
    }
    TSQLPool& pool = ReadPool();
    const auto size = qsizetype(pool.size());
    qsizetype found = -1;
    // A matching slot with an open cursor is passed over, because its caller is still reading
    // rows. The same text can therefore occupy several slots at once, for instance in nested
    // loops.
    for (qsizetype i = size - 1; i >= 0; --i) {
        if (!pool[i]->Open() && PooledTextIs(*pool[i], SQLText)) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        // No free slot holds the text, so the closed one used longest ago gives up its statement.
        for (qsizetype i = size - 1; i >= 0; --i) {
            if (!pool[i]->Open()) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            // Every cursor is open: the one used least recently is closed.
            found = size - 1;
            Log(QStringLiteral("Open ") + Trimmed(pool[found]->SQL().Text()));
            pool[found]->Close();
        }
        pool[found]->SetSQL(SQLText);
    }
    // Moves the slot to the front and keeps the others in order: with slots A B C D and found = 2
    // the pool becomes C A B D. The eviction above relies on this order.
    std::rotate(pool.begin(), pool.begin() + found, pool.begin() + found + 1);
    TSQL* sql = pool.front().get();
    if (madeLine) sql->FPrepLine = std::move(made);
    // While the statement is being prepared only its text is recorded, without a statement to ask.
    // The pointer is filled in once Prepare has succeeded.
    SetLastMainThreadStatement(nullptr, SQLText);
    RetryOnIOError([sql] { sql->Prepare(); });
    SetLastMainThreadStatement(sql, SQLText);
    return sql;
}

// Runs step at most twice, so it must be harmless to repeat. Only an I/O error earns the pause and
// the second try; any other error is logged and passed on at once, and so is a second failure.
void TDB::RetryOnIOError(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        const QString message = MessageOf(e);
        Log(QStringLiteral("Error ") + message);
        if (!IsIOError(message)) throw;
        QThread::msleep(IOErrorRetryMilliseconds);
        try {
            step();
        } catch (const std::exception& again) {
            Log(QStringLiteral("Error ") + MessageOf(again));
            throw;
        }
    }
}

// Preparing and executing each have their own retry, so an I/O error during execution does not
// prepare the statement again.
TSQL* TDB::ExecReadSQL(const QString& SQLText) {
    TSQL* sql = PrepareReadSQL(SQLText);
    RetryOnIOError([sql] { sql->ExecQuery(); });
    return sql;
}

namespace {

// Reads the first row (or all rows) of an executed statement and closes its
// cursor whatever happens, so that a failed read leaves no slot open.
template <class Fn> auto ReadAndClose(TSQL* sql, Fn read) {
    try {
        // The value has to be taken out completely before Close, because the fields belong to the
        // current row of the cursor.
        auto value = read(*sql);
        sql->Close();
        return value;
    } catch (...) {
        try {
            sql->Close();
        } catch (...) {
            // The first error is the one the caller needs.
        }
        throw;
    }
}

// The statement needs at least one parameter, since the first is bound unconditionally. Unlike
// ExecReadSQL the execution is not repeated after an I/O error.
TSQL* ExecWithParam(TDB& db, const QString& SQLText, qint64 Param) {
    TSQL* sql = db.PrepareReadSQL(SQLText);
    sql->Params()[0].SetAsInt64(Param);
    sql->ExecQuery();
    return sql;
}

} // namespace

// Without a row the result is 0, while the overload with a parameter gives -1. A caller that
// switches between the two has to change its test for a missing row; the Int64 pair follows the
// same rule.
qint32 TDB::ReadFieldAsInteger(const QString& SQLText) {
    return ReadAndClose(ExecReadSQL(SQLText), [](TSQL& q) { return q.Eof() ? 0 : q.Fields(0).AsInteger(); });
}

qint32 TDB::ReadFieldAsInteger(const QString& SQLText, qint64 Param) {
    return ReadAndClose(ExecWithParam(*this, SQLText, Param),
                        [](TSQL& q) { return q.Eof() ? -1 : q.Fields(0).AsInteger(); });
}

qint64 TDB::ReadFieldAsInt64(const QString& SQLText) {
    return ReadAndClose(ExecReadSQL(SQLText),
                        [](TSQL& q) { return q.Eof() ? qint64(0) : q.Fields(0).AsInt64(); });
}

qint64 TDB::ReadFieldAsInt64(const QString& SQLText, qint64 Param) {
    return ReadAndClose(ExecWithParam(*this, SQLText, Param),
                        [](TSQL& q) { return q.Eof() ? qint64(-1) : q.Fields(0).AsInt64(); });
}

QString TDB::ReadFieldAsString(const QString& SQLText) {
    return ReadAndClose(ExecReadSQL(SQLText),
                        [](TSQL& q) { return q.Eof() ? QString() : q.Fields(0).AsString(); });
}

QString TDB::ReadFieldAsString(const QString& SQLText, qint64 Param) {
    return ReadAndClose(ExecWithParam(*this, SQLText, Param),
                        [](TSQL& q) { return q.Eof() ? QString() : q.Fields(0).AsString(); });
}

// Param is a pattern for LIKE, a beginning followed by "%", not a value for an equality test. With
// a data password SetPrefixParam enciphers whole blocks only: a beginning of 20 single-byte
// characters, given room in the parameter, is bound as 16 enciphered bytes and "%".
QString TDB::ReadFieldAsString(const QString& SQLText, const QString& Param) {
    TSQL* sql = PrepareReadSQL(SQLText);
    SetPrefixParam(*this, sql->Params()[0], Param);
    sql->ExecQuery();
    return ReadAndClose(sql, [](TSQL& q) { return q.Eof() ? QString() : q.Fields(0).AsString(); });
}

QString TDB::ReadFieldAsUTF8String(const QString& SQLText) {
    return ReadAndClose(ExecReadSQL(SQLText),
                        [](TSQL& q) { return q.Eof() ? QString() : q.Fields(0).AsUTF8String(); });
}

QString TDB::ReadFieldAsUTF8String(const QString& SQLText, qint64 Param) {
    return ReadAndClose(ExecWithParam(*this, SQLText, Param),
                        [](TSQL& q) { return q.Eof() ? QString() : q.Fields(0).AsUTF8String(); });
}

TDateTime TDB::ReadFieldAsDateTime(const QString& SQLText) {
    return ReadAndClose(ExecReadSQL(SQLText),
                        [](TSQL& q) { return q.Eof() ? TDateTime() : q.Fields(0).AsDateTime(); });
}

TDateTime TDB::ReadFieldAsDateTime(const QString& SQLText, qint64 Param) {
    return ReadAndClose(ExecWithParam(*this, SQLText, Param),
                        [](TSQL& q) { return q.Eof() ? TDateTime() : q.Fields(0).AsDateTime(); });
}

// Reads all rows and joins the first column with commas; no row gives an empty text. The values
// are not quoted, so the result suits lists of numbers such as ExecSQLBatch takes.
QString TDB::ReadFieldAsCommaString(const QString& SQLText) {
    return ReadAndClose(ExecReadSQL(SQLText), [](TSQL& q) {
        QString text;
        for (bool first = true; !q.Eof(); q.Next(), first = false) {
            if (!first) text += u',';
            text += q.Fields(0).AsString();
        }
        return text;
    });
}

// --- Writing -------------------------------------------------------------

TIBTransaction* TDB::WriteTransaction(int idTR) {
    CheckTransactionNumber(idTR);
    std::unique_ptr<TIBTransaction>& slot = FWriteTR[idTR - 1];
    if (!slot) {
        auto tr = std::make_unique<TIBTransaction>();
        tr->SetParams(WriteTransactionParams);
        tr->SetDefaultDatabase(FDB.get());
        tr->SetAllowAutoStart(false);
        // A write transaction ended by force (a lost or dropped attachment)
        // never commits half of the caller's work.
        tr->SetDefaultAction(TARollback);
        slot = std::move(tr);
    }
    return slot.get();
}

// Fills the pool of one write transaction on first use. Each transaction has its own slots, since
// a statement is tied to its transaction when it is made.
TDB::TSQLPool& TDB::WritePool(int idTR) {
    TIBTransaction* tr = WriteTransaction(idTR);
    TSQLPool& pool = FWriteSQLs[idTR - 1];
    if (pool.empty()) {
        const int size = idTR == 1 ? WritePool1Size : WritePool2Size;
        pool.reserve(size);
        for (int i = 0; i < size; ++i) {
            auto sql = std::make_unique<TSQL>(FDB.get());
            sql->SetTransaction(tr);
            pool.push_back(std::move(sql));
        }
    }
    return pool;
}

#ifdef NDEBUG
// With NDEBUG a nested start is logged and tolerated; without it the start throws, so the mistaken
// call shows up during development. Being a static member, the switch applies to every connection.
std::atomic<bool> TDB::NestedStartRaises{false};
#else
std::atomic<bool> TDB::NestedStartRaises{true};
#endif

// Starts write transaction 1 or 2, refused while an AI tool call owns the transactions. A lost
// connection is reopened first, so a fresh write can go on after a loss.
void TDB::StartTransaction(int idTR) {
    CheckAICall();
    CheckTransactionNumber(idTR);
    ReopenIfLost();
    Log(QStringLiteral("StartTr"));
    TIBTransaction* tr = WriteTransaction(idTR);
    if (tr->Active()) {
        if (!tr->StatementFailed()) {
            // Rolling back here would throw away the writes of the scope
            // that started the transaction and has not committed yet.
            Log(QStringLiteral("StartTr nested"));
            qWarning("Write transaction %d started while open", idTR);
            if (NestedStartRaises)
                throw ENestedTransaction(QStringLiteral("Write transaction %1 is already open").arg(idTR));
            // The caller joins the transaction already open. Its start mark and loss mark stay as
            // the first start set them, so the loss check still covers the earlier writes.
            return;
        }
        // What a failed operation left behind.
        tr->Rollback();
    }
    // Stays false if the start below throws, so a later commit does not report lost writes for a
    // transaction that never began.
    FWriteStarted[idTR - 1] = false;
    tr->StartTransaction();
    FWriteStarted[idTR - 1] = true;
    // Remembers the number of losses at the start. If it is 3 now and 4 at the commit, the
    // attachment broke in between, even when the connection has been reopened meanwhile.
    FWriteLossMark[idTR - 1] = FLossCount;
}

void TDB::CommitTransaction(int idTR) {
    CheckAICall();
    CheckTransactionNumber(idTR);
    Log(QStringLiteral("CommitTr"));
    const int i = idTR - 1;
    // A loss ends the transaction on the server; the component then finds it
    // inactive. Its writes are gone, and the caller must know.
    const auto lostMeanwhile = [&] { return FWriteStarted[i] && FLossCount != FWriteLossMark[i]; };
    bool lost = lostMeanwhile();
    if (!lost && FWriteTR[i] && FWriteTR[i]->Active()) {
        try {
            FWriteTR[i]->Commit();
        } catch (...) {
            // Still open after a refused commit: the next start ends it.
            if (FWriteTR[i]->Active()) FWriteTR[i]->SetStatementFailed();
            throw;
        }
        // Checked again because the connection can break during the commit itself without Commit
        // throwing.
        lost = lostMeanwhile();
    }
    FWriteStarted[i] = false;
    if (lost) {
        TStatusVector status{};
        // A status vector in the form the client library would return: the marker, one error code,
        // the end. Callers so see the same kind of error as for a loss reported by the server, and
        // OnCommitTransaction is not reached.
        status[0] = isc_arg_gds;
        status[1] = isc_lost_db_connection_code;
        status[2] = isc_arg_end;
        IGDSLibrary& lib = *FDB->GDSLibrary();
        Log(QStringLiteral("Error ") + InterpretStatusVector(status, lib));
        RaiseEngineError(status, lib);
    }
    if (OnCommitTransaction) OnCommitTransaction(this);
}

void TDB::RollbackTransaction(int idTR) {
    CheckAICall();
    CheckTransactionNumber(idTR);
    // An intended rollback, so the loss check of a later commit no longer applies. Nothing happens
    // for a transaction that was never created.
    FWriteStarted[idTR - 1] = false;
    TIBTransaction* tr = FWriteTR[idTR - 1].get();
    if (!tr) return;
    const bool active = tr->Active();
    tr->Rollback();
    // The hook runs only if there was an active transaction to undo, so cleanup code may call this
    // without announcing a rollback that did not take place.
    if (active && OnRollbackTransaction) OnRollbackTransaction(this);
}

bool TDB::InTransaction(int idTR) {
    return WriteTransaction(idTR)->Active();
}

// Returns a prepared statement on write transaction idTR and starts nothing itself, so the caller
// has to have started the transaction. Preparation is not retried after an I/O error, unlike on
// the reading side.
TSQL* TDB::PrepareWriteSQL(int idTR, const QString& SQLText) {
    // A wrong number is refused after its line.
    if (idTR < 1 || idTR > 2) {
        if (FLogStatements) Log(QStringLiteral("Prep ") + SQLText);
        CheckTransactionNumber(idTR);
    }
    // Finding the slot changes nothing; its line goes before a new text is set.
    TSQLPool& pool = WritePool(idTR);
    qsizetype found = -1;
    for (qsizetype i = qsizetype(pool.size()) - 1; i >= 0; --i) {
        if (PooledTextIs(*pool[i], SQLText)) {
            found = i;
            break;
        }
    }
    TSQL::TPrepLine made;
    const bool madeLine = FLogStatements && LogPrep(found >= 0 ? pool[found].get() : nullptr, SQLText, made);
    if (found < 0) {
        // The last slot is the one used longest ago, because every use moves its slot to the
        // front.
        found = qsizetype(pool.size()) - 1;
        pool[found]->SetSQL(SQLText);
    }
    std::rotate(pool.begin(), pool.begin() + found, pool.begin() + found + 1);
    TSQL* sql = pool.front().get();
    if (madeLine) sql->FPrepLine = std::move(made);
    SetLastMainThreadStatement(nullptr, SQLText);
    sql->Prepare();
    SetLastMainThreadStatement(sql, SQLText);
    return sql;
}

// InTransaction true means that the caller has started the transaction and will commit it. With
// false the statement gets its own, and an error leaves that one open for the next
// StartTransaction, which rolls it back if it is marked as failed.
TSQL* TDB::ExecWriteSQL(int idTR, const QString& SQLText, bool InTransaction) {
    Log(QStringLiteral("Exec ") + SQLText);
    if (!InTransaction) StartTransaction(idTR);
    TSQL* sql = PrepareWriteSQL(idTR, SQLText);
    sql->ExecQuery();
    if (!InTransaction) CommitTransaction(idTR);
    return sql;
}

TSQL* TDB::ExecWriteSQL(int idTR, const QString& SQLText, qint64 Param, bool InTransaction) {
    if (!InTransaction) StartTransaction(idTR);
    TSQL* sql = PrepareWriteSQL(idTR, SQLText);
    sql->Params()[0].SetAsInt64(Param);
    sql->ExecQuery();
    if (!InTransaction) CommitTransaction(idTR);
    return sql;
}

namespace {

// A statement's text after the comments and blanks in front of it.
QString WithoutLeadingComments(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (;;) {
        while (i < n && text[i].isSpace())
            ++i;
        if (text.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0) return QString();
            i = end + 2;
        } else if (text.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = text.indexOf(u'\n', i);
            if (end < 0) return QString();
            i = end + 1;
        } else {
            return text.mid(i);
        }
    }
}

// The next statement of a script, up to the terminator; a terminator inside a
// quoted literal, a quoted name or a comment does not end the statement.
QString FetchScriptStatement(const QString& text, qsizetype& pos, QChar terminator) {
    // Returns the text from pos up to the terminator and moves pos behind it. Without a further
    // terminator the rest of the script is returned and pos stands at its end, so the next call
    // gives an empty text.
    const qsizetype n = text.size();
    const qsizetype start = pos;
    qsizetype i = pos;
    while (i < n) {
        const QChar c = text[i];
        if (c == terminator) {
            pos = i + 1;
            return text.mid(start, i - start);
        }
        if (c == u'\'' || c == u'"') {
            // A doubled quote stays inside the literal.
            qsizetype j = i + 1;
            for (;;) {
                j = text.indexOf(c, j);
                // Stops at a quote that is not followed by another one. In 'a;''b'; the pair in
                // the middle is stepped over, the literal ends after b, and only the last
                // semicolon ends the statement.
                if (j < 0 || j + 1 >= n || text[j + 1] != c) break;
                j += 2;
            }
            // A quote that is never closed takes the rest of the script into this statement.
            i = j < 0 ? n : j + 1;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            const qsizetype end = text.indexOf(u'\n', i + 2);
            i = end < 0 ? n : end + 1;
        } else {
            ++i;
        }
    }
    pos = n;
    return text.mid(start);
}

} // namespace

void TDB::ExecSQLStrings(int idTR, const QString& SQLText, bool InTransaction, bool NoShowError) {
    if (SQLText.contains(QLatin1String("DROP VIEW"))) {
        // A view in use by a prepared statement cannot be dropped.
        FreeReadPool();
        FreeWritePools();
    }
    if (!InTransaction) StartTransaction(idTR);
    // The slot used longest ago is borrowed without going through PrepareWriteSQL, so the single
    // statements of a script do not push the other prepared texts out of the pool.
    TSQL* sql = WritePool(idTR).back().get();
    // In a procedure or trigger body a colon marks a variable, which the parameter scan would take
    // for a parameter. One colon anywhere turns the scan off for the whole script.
    const bool noParamScan = SQLText.contains(u':');
    struct TParamScanOff {
        TSQL* Sql;
        bool Active;
        ~TParamScanOff() {
            if (!Active) return;
            // Done in a destructor so that the scan is on again however the function is left,
            // including by a failing statement; otherwise the pooled slot would keep it off for
            // its next user.
            Sql->SetParamCheck(true);
            // Prepared without the scan: a later use of the same text scans again.
            try {
                Sql->Unprepare();
            } catch (...) {
                // The handle goes with the statement or its attachment.
            }
        }
    } scanGuard{sql, noParamScan};
    if (noParamScan) {
        if (sql->Prepared()) sql->Unprepare();
        sql->SetParamCheck(false);
    }
    QChar terminator = u';';
    qsizetype pos = 0;
    QString text = FetchScriptStatement(SQLText, pos, terminator);
    sql->SetSQL(text);
    while (!text.isEmpty()) {
        const QString head = WithoutLeadingComments(text);
        if (head.toUpper().startsWith(QLatin1String("SET TERM "))) {
            // "SET TERM " has 9 characters, so head[9] is the new terminator: "SET TERM ^ ;" makes
            // it ^, and "SET TERM ; ^" later brings the semicolon back. The line is for this loop
            // only and is not sent to the server.
            if (head.size() > 9) terminator = head[9];
        } else {
            // A "COMMIT" in the script ended the transaction; the rest runs in a new one.
            TIBTransaction* tr = sql->Transaction();
            if (!tr->Active()) tr->StartTransaction();
            try {
                sql->ExecQuery();
            } catch (const std::exception&) {
                Log(QStringLiteral("ExecError ") + text);
                // With NoShowError a failed statement is logged and the script goes on with the
                // next one; otherwise it stops here, and the transaction is left uncommitted.
                if (!NoShowError) throw;
            }
        }
        // Blanks after the last terminator trim to an empty text, which ends the loop. That empty
        // text is still set on the slot, so the pool does not keep the script's last statement.
        text = Trimmed(FetchScriptStatement(SQLText, pos, terminator));
        sql->SetSQL(text);
    }
    if (!InTransaction) {
        if (NoShowError) {
            try {
                CommitTransaction(idTR);
            } catch (const std::exception& e) {
                Log(QStringLiteral("Error ") + MessageOf(e));
            }
        } else {
            CommitTransaction(idTR);
        }
    }
}

// Runs the statement once per listed value, with the value bound to every parameter: "4,7,9" for a
// delete by ID makes three deletes. All runs share one transaction, and an empty list runs
// nothing.
void TDB::ExecSQLBatch(int idTR, const QString& SQLText, const QString& SQLParams, bool InTransaction) {
    if (!InTransaction) StartTransaction(idTR);
    TSQL* sql = PrepareWriteSQL(idTR, SQLText);
    TIBXSQLDA& params = sql->Params();
    const int count = params.Count();
    for (const QString& value : SplitCommaText(SQLParams)) {
        for (int j = 0; j < count; ++j) SetBatchValue(params[j], value);
        sql->ExecQuery();
    }
    if (!InTransaction) CommitTransaction(idTR);
}

void TDB::ExecSQLBatch(int idTR, const QString& SQLText, const QString& SQLParams, const QVariantList& FixedParams,
                       bool InTransaction) {
    if (!InTransaction) StartTransaction(idTR);
    TSQL* sql = PrepareWriteSQL(idTR, SQLText);
    TIBXSQLDA& params = sql->Params();
    const int count = params.Count();
    // The fixed values are bound once; only P0 changes from row to row.
    std::vector<int> listed;
    for (int j = 0; j < count; ++j) {
        TIBXSQLVAR& param = params[j];
        const QString& name = param.Name();
        bool ok = false;
        // The number behind the P picks the fixed value: P1 takes FixedParams[0], P2 the next. The
        // name is then compared with the rebuilt form, so P01, which also reads as 1, is refused.
        const int k = name.startsWith(u'P') ? name.mid(1).toInt(&ok) : -1;
        if (name == QLatin1String("P0")) {
            // P0 may occur more than once in the statement if the component lists each occurrence;
            // every position noted here gets the current value of the list.
            listed.push_back(j);
        } else if (ok && k >= 1 && k <= FixedParams.size() && name == QStringLiteral("P%1").arg(k)) {
            param.SetAsVariant(FixedParams[k - 1]);
        } else {
            // Only a transaction started here is rolled back; one that belongs to the caller stays
            // open for the caller to decide. No row has been executed yet at this point.
            if (!InTransaction) RollbackTransaction(idTR);
            throw EListError(QStringLiteral("Batch parameter %1 has no value").arg(name));
        }
    }
    for (const QString& value : SplitCommaText(SQLParams)) {
        for (const int j : listed) SetBatchValue(params[j], value);
        sql->ExecQuery();
    }
    if (!InTransaction) CommitTransaction(idTR);
}

// Destroys all reading statements, so pointers returned by PrepareReadSQL are invalid afterwards.
// ReadPool builds transaction and slots anew when next asked.
void TDB::FreeReadPool() {
    FReadTR.reset();
    FReadSQLs.clear();
}

// Ends both write transactions by rollback and destroys their statements. Pointers from
// PrepareWriteSQL become invalid, and later use creates everything again.
void TDB::FreeWritePools() {
    for (int i = 0; i < 2; ++i) {
        FWriteStarted[i] = false;
        if (FWriteTR[i] && FWriteTR[i]->Active()) FWriteTR[i]->Rollback();
        FWriteTR[i].reset();
        FWriteSQLs[i].clear();
    }
}

// --- Users and access ----------------------------------------------------

void TDB::LoadRights() {
    FRights = ReadAndClose(
        ExecReadSQL(QStringLiteral("select UserMask,WriteAccessMask,FullAccess,EditCategory,EditContField,"
                                   "EditNoteIcon from Users where Name=USER")),
        [](TSQL& q) {
            // A login without a row in Users gets no rights to edit, instead of an error.
            if (q.Eof()) return NoDBRights();
            // The masks are stored as signed 64-bit numbers; the cast keeps all 64 bits, so a mask
            // with the top bit set, read as a negative number, comes out right.
            return MakeDBRights(quint64(q.Fields(0).AsInt64()), quint64(q.Fields(1).AsInt64()),
                                q.Fields(2).AsInteger(), q.Fields(3).AsInteger(), q.Fields(4).AsInteger(),
                                q.Fields(5).AsInteger());
        });
    // Set only after the row has been read, so a failed query is tried again on the next call of
    // Rights.
    FRightsLoaded = true;
}

void TDB::ResetRights() {
    FRightsLoaded = false;
}

// The reference is to the member itself, so a reload after ResetRights or Open changes what an
// earlier caller still holds.
const TDBRights& TDB::Rights() {
    if (!FRightsLoaded) LoadRights();
    return FRights;
}

void TDB::SetNewItemAccess(quint64 ReadAccess, quint64 WriteAccess) {
    FNewItemReadAccess = ReadAccess;
    FNewItemWriteAccess = WriteAccess;
    FNewItemAccessSet = true;
}

void TDB::GetNewItemAccess(quint64& ReadAccess, quint64& WriteAccess) {
    if (FNewItemAccessSet) {
        ReadAccess = FNewItemReadAccess;
        WriteAccess = FNewItemWriteAccess;
    } else {
        DefaultNewItemAccess(ReadAccess, WriteAccess);
    }
}

void TDB::DefaultNewItemAccess(quint64& ReadAccess, quint64& WriteAccess) {
    // A database without a server part has no users to keep apart, so new items are open to all.
    if (ExtractDBServer(DatabaseName()).isEmpty()) {
        ReadAccess = WriteAccess = ~quint64(0);
        return;
    }
    ReadAccess = ItemEditorLastReadAccess();
    // Read-only for others gives no write access. Otherwise writing follows reading, except that a
    // read mask of 0 gives all bits. For a read mask of 6 the write mask is 0 or 6.
    if (ItemEditorLastReadOnly())
        WriteAccess = 0;
    else
        WriteAccess = ReadAccess != 0 ? ReadAccess : ~quint64(0);
}

// Passes on only what is already known: the user id and the network state are taken from the
// members, not through UserID or NetworkDB. Building a line for an error report so never runs a
// query on a connection that may be the one failing.
QString TDB::DiagInfo() {
    return DBDiagInfoText(DatabaseName(), !FReadPassword.isEmpty(), Connected(),
                          FNetworkDBKnown ? int(FNetworkDB) : -1, FUserID, IsOnNetworkFileSystem);
}

qint32 TDB::idDB() {
    // 0 means not yet read. It is also the result for an empty table, in which case each call asks
    // again.
    if (FidDB == 0) FidDB = ReadFieldAsInteger(QStringLiteral("select ID from DBParams"));
    return FidDB;
}

qint32 TDB::UserID() {
    if (FUserID == 0)
        FUserID = ReadFieldAsInteger(QStringLiteral("select idUser from Users where Name=USER"));
    return FUserID;
}

bool TDB::NetworkDB() {
    if (!FNetworkDBKnown) {
        // Derived from the name until SetNetworkDB states otherwise; Open forgets either answer.
        FNetworkDB = !ExtractDBServer(DatabaseName()).isEmpty();
        FNetworkDBKnown = true;
    }
    return FNetworkDB;
}

void TDB::SetNetworkDB(bool value) {
    FNetworkDB = value;
    FNetworkDBKnown = true;
}

// --- AI tool calls -------------------------------------------------------

void TDB::CheckAICall() const {
    // StartTransaction, CommitTransaction and RollbackTransaction ask this first. During a tool
    // call, code called on the way therefore cannot end or commit the transaction the call works
    // in.
    if (FAICallActive)
        throw EAICallTransaction(
            QStringLiteral("The transactions of this connection belong to the running AI tool call"));
}

void TDB::AIBeginCall() {
    if (FAICallActive)
        throw EAICallTransaction(QStringLiteral("An AI tool call is already running on this connection"));
    // The list is emptied at the beginning of a call and not at its end, so the ids stay in place
    // after AIEndCall.
    FAICreated.clear();
    FAICallActive = true;
}

void TDB::AIEndCall() {
    FAICallActive = false;
}

TIBTransaction* TDB::AIReadTransaction() {
    // Called for its effects: it reopens a lost connection and creates and starts the read
    // transaction, which is therefore present and active on return.
    ReadPool();
    return FReadTR.get();
}

TIBTransaction* TDB::AIWriteTransaction() {
    // Returned without being started. The tool call has to work on the object directly, because
    // StartTransaction refuses while the call is active.
    return WriteTransaction(1);
}

void TDB::AICheckContainerCreate() const {
    if (FAICallActive) throw EAIContainerCreate(QStringLiteral("An AI tool call does not create containers"));
}

void TDB::AIAddCreated(qint64 ID) {
    // Outside a tool call the id is ignored, so code that creates items can report them without
    // asking who called.
    if (FAICallActive) FAICreated.push_back(ID);
}

// --- Functions of the unit -----------------------------------------------

QString DBNameFromFileName(const QString& FileName) {
    return FileName;
}

QString ServerDatabaseName(const QString& Login) {
    // Turns a share path into a server name: \\srv\c\db\x becomes srv:c:\db\x. Only a share of one
    // letter can stand for a drive; \\srv\data\x and everything else come back unchanged.
    if (!Login.startsWith(QStringLiteral("\\\\"))) return Login;
    const qsizetype hostEnd = Login.indexOf(u'\\', 2);
    // A host of at least one character, a one-letter share, then the path.
    if (hostEnd <= 2 || hostEnd + 2 >= Login.size()) return Login;
    const QChar share = Login[hostEnd + 1];
    if (!share.isLetter() || Login[hostEnd + 2] != u'\\') return Login;
    return Login.mid(2, hostEnd - 2) + u':' + share + u':' + Login.mid(hostEnd + 2);
}

namespace {
// The position (from 1) of the colon that ends the server part, 0 when there
// is none. An IPv6 address is written in brackets ("[::1]/3051:/x.vexa"), so
// the colons inside them belong to the host, as the client library reads it.
qsizetype DBServerColon(const QString& DBName) {
    if (DBName.startsWith(u'[')) {
        // For [::1]/3051:/x.vexa the search starts behind the bracket and finds the colon at
        // position 11, which leaves [::1]/3051 as server and /x.vexa as path. A bracket that is
        // not closed counts as no server.
        const qsizetype close = DBName.indexOf(u']');
        if (close < 0) return 0;
        return DBName.indexOf(u':', close + 1) + 1;
    }
    return DBName.indexOf(u':') + 1;
}
} // namespace

QString ExtractDBServer(const QString& DBName) {
    const qsizetype p = DBServerColon(DBName);
    // A colon at position 2 belongs to a drive letter, as in C:\x, and 0 means there is none, so
    // neither names a server. For srv:/x the position is 4 and the server is srv.
    if (p <= 2) return QString();
    return DBName.left(p - 1);
}

QString ExtractDBPath(const QString& DBName) {
    const qsizetype p = DBServerColon(DBName);
    // The same limit as in ExtractDBServer, so that the two agree: whatever is not split off as
    // server stays part of the path.
    if (p <= 2) return DBName;
    return DBName.mid(p);
}

std::unique_ptr<TDB> CloneDB(TDB& Source) {
    return CloneDB(Source.DatabaseName(), Source.DBParams().Lines(), Source.Password(), Source.CryptoAlg());
}

std::unique_ptr<TDB> CloneDB(const QString& DatabaseName, const QStringList& Params, const QByteArray& Password,
                             TABSCryptoAlgorithm CryptoAlg) {
    auto db = std::make_unique<TDB>();
    // The parameters have to be in place before Open, which connects with them; the password comes
    // after it, because Open clears it. If either step throws, the half-made connection is
    // destroyed on the way out.
    db->DBParams().Assign(Params);
    db->Open(DatabaseName);
    db->SetPassword(Password, CryptoAlg);
    return db;
}

QString DBDiagInfoText(const QString& DatabaseName, bool Enciphered, bool Connected, int NetworkDB,
                       qint32 UserID, const std::function<bool(const QString& path)>& OnNetworkFileSystem) {
    // The line gives the kind of location but neither the name nor the path, for example "db=local
    // enc=1 conn=1 multi=0 user=7". Values that are not known appear as a question mark.
    const QString server = ExtractDBServer(DatabaseName);
    const QString path = ExtractDBPath(DatabaseName);
    // A port after the host ("localhost/3051") still names this machine.
    const QString host = server.section(u'/', 0, 0);
    QString kind;
    if (!server.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0 &&
        host != QLatin1String("127.0.0.1")) {
        kind = QStringLiteral("server");
    } else {
        // The path is examined only when it lies on this machine; for another host it would say
        // nothing here. A local server such as localhost:/d/x adds "+srv" to the kind found.
        if (path.startsWith(QLatin1String("\\\\")))
            kind = QStringLiteral("unc");
        else if (OnNetworkFileSystem && OnNetworkFileSystem(path))
            kind = QStringLiteral("net");
        else
            kind = QStringLiteral("local");
        if (!server.isEmpty()) kind += QLatin1String("+srv");
    }
    QString line = QStringLiteral("db=") + kind + QStringLiteral(" enc=") + QChar(Enciphered ? u'1' : u'0') +
                   QStringLiteral(" conn=") + QChar(Connected ? u'1' : u'0');
    line +=
        NetworkDB < 0 ? QStringLiteral(" multi=?") : QStringLiteral(" multi=") + QString::number(NetworkDB);
    line += UserID == 0 ? QStringLiteral(" user=?") : QStringLiteral(" user=") + QString::number(UserID);
    return line;
}

bool IsNetworkFileSystemType(qint64 fsType) {
    // The cast drops the sign extension: a type such as 0xFF534D42 can arrive as a negative number
    // from a signed field and would otherwise match no case.
    switch (quint32(fsType)) {
    case 0x6969u:     // NFS
    case 0x517Bu:     // SMB
    case 0xFF534D42u: // CIFS
    case 0xFE534D42u: // SMB2
        return true;
    default:
        return false;
    }
}

bool IsOnNetworkFileSystem(const QString& path) {
    if (path.isEmpty()) return false;
    struct statfs info {};
    QByteArray name = QFile::encodeName(path);
    if (::statfs(name.constData(), &info) != 0) {
        // The file itself may not exist yet, so its folder is asked instead. If that fails too,
        // the path counts as local.
        name = QFile::encodeName(QFileInfo(path).absolutePath());
        if (::statfs(name.constData(), &info) != 0) return false;
    }
    return IsNetworkFileSystemType(qint64(info.f_type));
}

quint64 ItemEditorLastReadAccess() {
    // Relaxed order is enough, because the mask and the read-only flag are separate settings and
    // no other data is published through them.
    return LastReadAccess.load(std::memory_order_relaxed);
}

void SetItemEditorLastReadAccess(quint64 mask) {
    LastReadAccess.store(mask, std::memory_order_relaxed);
}

bool ItemEditorLastReadOnly() {
    return LastReadOnly.load(std::memory_order_relaxed);
}

void SetItemEditorLastReadOnly(bool readOnly) {
    LastReadOnly.store(readOnly, std::memory_order_relaxed);
}

void SetDiagInfoDatabase(TDB* db) {
    // The pointer is not owned. The hook looks it up at each report, so after the connection's
    // destructor has cleared it the report gets an empty line.
    DiagInfoDatabase.store(db);
    if (!db) {
        SetDatabaseDiagInfoHook({});
        return;
    }
    SetDatabaseDiagInfoHook([] {
        TDB* current = DiagInfoDatabase.load();
        return current ? current->DiagInfo() : QString();
    });
}
