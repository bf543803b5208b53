/*
 * Manages one database attachment: it turns the text parameters into a binary parameter block,
 * attaches, detaches, and tells linked statements, transactions and event notifiers about it. Open
 * and close requests go through SetConnected to DoConnect and DoDisconnect, while ForceClose tears
 * down regardless of errors. Many client results pass through Call, which also resets the idle
 * flag and handles lost connections. Catalogue lookups and password statements run in a private
 * internal transaction, kept apart from the transactions that statements adopt by default.
 */
#include "core/db/client/IBDatabase.h"

#include "core/db/client/IBBase.h"
#include "core/db/client/IBDatabaseInfo.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/db/client/IBTransaction.h"
#include "core/platform/AnsiCodePage.h"

#include <algorithm>

namespace {
// The position is the data: an entry's index plus one is its parameter code, so "cdd_pathname" is
// 1 and "user_name" is 28. Inserting, removing or reordering a name shifts the codes after it.
const char* const DPBNames[DPBNameCount] = {
    "cdd_pathname",
    "allocation",
    "journal",
    "page_size",
    "num_buffers",
    "buffer_length",
    "debug",
    "garbage_collect",
    "verify",
    "sweep",
    "enable_journal",
    "disable_journal",
    "dbkey_scope",
    "number_of_users",
    "trace",
    "no_garbage_collect",
    "damaged",
    "license",
    "sys_user_name",
    "encrypt_key",
    "activate_shadow",
    "sweep_interval",
    "delete_shadow",
    "force_write",
    "begin_log",
    "quit_log",
    "no_reserve",
    "user_name",
    "password",
    "password_enc",
    "sys_user_name_enc",
    "interp",
    "online_dump",
    "old_file_size",
    "old_num_files",
    "old_file_name",
    "old_start_page",
    "old_start_seqno",
    "old_start_file",
    "drop_walfile",
    "old_dump_id",
    "wal_backup_dir",
    "wal_chkptlen",
    "wal_numbufs",
    "wal_bufsize",
    "wal_grp_cmt_wait",
    "lc_messages",
    "lc_ctype",
    "cache_manager",
    "shutdown",
    "online",
    "shutdown_delay",
    "reserved",
    "overwrite",
    "sec_attach",
    "disable_wal",
    "connect_timeout",
    "dummy_packet_interval",
    "gbak_attach",
    "sql_role_name",
    "set_page_buffers",
    "working_directory",
    "sql_dialect",
    "set_db_readonly",
    "set_db_sql_dialect",
    "gfix_attach",
    "gstat_attach",
    "gbak_ods_version",
    "gbak_ods_minor_version",
    "set_group_commit",
    "gbak_validate",
    "client_interbase_var",
    "admin_option",
    "flush_interval",
    "instance_name",
    "old_overwrite",
    "archive_database",
    "archive_journals",
    "archive_sweep",
    "archive_dumps",
    "archive_recover",
    "recover_until",
    "force",
    "preallocate",
    "sys_encrypt_password",
};

// How a parameter's value is encoded: one number byte, a fixed byte for sweep and switch, four
// bytes for long, or length-prefixed text.
enum TDPBClass { dcUnsupported, dcByte, dcSweep, dcSwitch, dcLong, dcText };

// Codes missing here are known by name but refused by BuildDPB; "page_size", code 4, is one.
TDPBClass ClassOf(int code) {
    switch (code) {
    case 5:
    case 9:
    case 13:
    case 17:
    case 24:
    case 27:
    case 33:
    case 34:
    case 54:
    case 76:
        return dcByte;
    case 10:
        return dcSweep;
    case 21:
    case 23:
    case 25:
    case 26:
        return dcSwitch;
    case 22:
        return dcLong;
    case 18:
    case 19:
    case 20:
    case 28:
    case 29:
    case 30:
    case 36:
    case 47:
    case 48:
    case 60:
    case 63:
    case 75:
    case 85:
        return dcText;
    default:
        return dcUnsupported;
    }
}


// Surrounding blanks are accepted; an empty or non-numeric text raises with the text as it was
// given.
qint64 StrToInt(const QString& text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

// Embedded double quotes are doubled, so a"b becomes "a""b" and cannot end the identifier early.
QString QuotedIdentifier(const QString& name) {
    QString t = name;
    t.replace(u'"', QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

// Strips trailing blanks and control characters, which removes the padding of fixed-width
// catalogue names. Leading ones stay.
QString TrimRight(const QString& s) {
    qsizetype e = s.size();
    while (e > 0 && s[e - 1] <= u' ') --e;
    return s.left(e);
}

// Names the engine keeps as written in dialect 3 even without quotes.
bool IsReservedWord(const QString& upper) {
    // The comparison is case-sensitive, so the caller must pass the word in upper case.
    static const QStringList words = {
        "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "AVG", "BETWEEN", "BY", "CASE", "CHAR", "CHECK", "COLUMN",
        "COMMIT", "CONNECT", "COUNT", "CREATE", "CROSS", "CURRENT", "CURSOR", "DATE", "DAY", "DECIMAL",
        "DECLARE", "DEFAULT", "DELETE", "DISTINCT", "DOUBLE", "DROP", "ELSE", "END", "ESCAPE", "EXECUTE",
        "EXISTS", "FETCH", "FILTER", "FLOAT", "FOR", "FOREIGN", "FROM", "FULL", "FUNCTION", "GRANT", "GROUP",
        "HAVING", "HOUR", "IN", "INDEX", "INNER", "INSERT", "INT", "INTEGER", "INTO", "IS", "JOIN", "KEY",
        "LEFT", "LIKE", "MAX", "MIN", "MINUTE", "MONTH", "NATURAL", "NOT", "NULL", "NUMERIC", "OF", "ON",
        "OR", "ORDER", "OUTER", "PRIMARY", "PROCEDURE", "REFERENCES", "RIGHT", "ROLLBACK", "ROWS", "SECOND",
        "SELECT", "SET", "SOME", "SUM", "TABLE", "THEN", "TIME", "TIMESTAMP", "TO", "TRIGGER", "UNION",
        "UNIQUE", "UPDATE", "USER", "VALUE", "VALUES", "VARCHAR", "VIEW", "WHEN", "WHERE", "WITH", "YEAR",
    };
    return words.contains(upper);
}

// Doubles single quotes: it's becomes 'it''s', which stays one SQL literal.
QString QuotedSQL(const QString& text) {
    QString t = text;
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}
} // namespace

// Returns the 1-based code, or 0 for an unknown name. The match is exact, so the caller lowers the
// case and strips any "isc_dpb_" prefix first.
int DPBCodeOf(const QString& name) {
    for (int i = 0; i < DPBNameCount; ++i)
        if (name == QLatin1String(DPBNames[i])) return i + 1;
    return 0;
}

// Names are matched exactly, case included. "NONE" gives 0, and a name not in the table gives
// DefaultAnsiCodePage.
int CharacterSetToCodePage(const QString& cs) {
    static const struct {
        const char* Name;
        int CodePage;
    } table[] = {
        {"NONE", 0},          {"UTF8", 65001},    {"UNICODE_FSS", 65001}, {"SJIS_0208", 932},
        {"WIN1250", 1250},    {"WIN1251", 1251},  {"WIN1252", 1252},      {"WIN1253", 1253},
        {"WIN1254", 1254},    {"ASCII", 20127},   {"DOS437", 437},        {"KSC_5601", 949},
        {"DOS850", 850},      {"DOS852", 852},    {"DOS857", 857},        {"DOS860", 860},
        {"DOS861", 861},      {"DOS863", 863},    {"DOS865", 865},        {"EUCJ_0208", 20936},
        {"ISO8859_1", 28591}, {"GB_2312", 52936},
    };
    for (const auto& e : table)
        if (cs == QLatin1String(e.Name)) return e.CodePage;
    return DefaultAnsiCodePage;
}

// Encodes "name=value" lines as a version byte followed by one item per line: code, length, value.
// For example "user_name=ab" becomes 28, 2, 'a', 'b'. Unknown or unsupported names raise, so no
// partial block is ever returned.
TDPB BuildDPB(const QStringList& lines) {
    TDPB dpb;
    QByteArray& b = dpb.Bytes;
    b.append(char(isc_dpb_version1));
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        // Lines without "=" or with a blank name are skipped silently rather than refused.
        if (eq < 0) continue;
        const QString written = line.left(eq);
        if (written.trimmed().isEmpty()) continue;
        QString name = written.toLower();
        const QString valueText = line.mid(eq + 1);
        const QByteArray value = ToAnsi(valueText);
        // Both spellings are accepted: "isc_dpb_user_name" and "user_name" give the same code. The
        // prefix is 8 characters long.
        if (name.startsWith(QLatin1String("isc_dpb_"))) name = name.mid(8);
        const int code = DPBCodeOf(name);
        if (code == 0) RaiseClientError(ibxeDPBConstantUnknownEx, {written});
        switch (ClassOf(code)) {
        case dcByte:
            b.append(char(code));
            b.append(char(1));
            b.append(char(StrToInt(valueText) & 0xFF));
            break;
        // The text after "=" is not used here, nor for the switches below; the line's presence
        // alone adds the item.
        case dcSweep:
            b.append(char(code));
            b.append(char(1));
            b.append(char(isc_dpb_records));
            break;
        case dcSwitch:
            b.append(char(code));
            b.append(char(1));
            b.append(char(0));
            break;
        case dcLong: {
            // Stored low byte first whatever the host's byte order: 1000 is 0x3E8 and goes out as
            // E8 03 00 00.
            const quint32 v = static_cast<quint32>(StrToInt(valueText));
            b.append(char(code));
            b.append(char(4));
            for (int i = 0; i < 4; ++i)
                b.append(char((v >> (8 * i)) & 0xFF));
            break;
        }
        case dcText: {
            // One length byte: a longer value would wrap it and corrupt the block.
            if (value.size() > MaxTextValue)
                RaiseClientError(ibxeStringTooLarge, {value.size(), MaxTextValue});
            QByteArray v = value;
            // The dialect travels as a number, not a digit: '3' (51) minus '0' (48) gives 3. Only
            // the first character is converted.
            if (code == isc_dpb_sql_dialect && !v.isEmpty()) v[0] = char(v[0] - '0');
            b.append(char(code));
            b.append(char(v.size()));
            b.append(v);
            break;
        }
        case dcUnsupported:
            RaiseClientError(ibxeDPBConstantNotSupported, {name});
        }
        // The character set is also reported to the caller, which needs it for text conversion. If
        // several such lines occur, the last one wins.
        if (code == isc_dpb_lc_ctype) {
            dpb.CharacterSet = valueText;
            dpb.CharacterSetCodePage = CharacterSetToCodePage(valueText);
        }
    }
    // Callers pass the block's size to the attach call as a short, so 32767 is the most that fits.
    if (b.size() > MaxParameterBlock) RaiseClientError(ibxeStringTooLarge, {b.size(), MaxParameterBlock});
    return dpb;
}

// Setting the server type loads the client library, so construction raises when the client cannot
// be loaded.
TIBDatabase::TIBDatabase() {
    SetServerType(QStringLiteral("IBServer"));
    // The parameters are frozen while connected, since the block has already been sent. Any other
    // edit marks the block for rebuilding at the next connect.
    FDBParams.OnChanging = [this] {
        if (Connected()) RaiseClientError(ibxeDatabaseOpen);
    };
    FDBParams.OnChange = [this] { FDBParamsChanged = true; };
    FInternalTransaction = std::make_unique<TIBTransaction>();
    FInternalTransaction->SetDefaultDatabase(this);
}

// Nothing may escape a destructor, so each shutdown step falls back to a forced one. The order
// matters: end the internal transaction while the attachment still exists, close, then release the
// links, and only then destroy the internal transaction, which may itself be in the transaction
// list.
TIBDatabase::~TIBDatabase() {
    // From here on the disconnect handlers are no longer called, because they would receive a
    // half-destroyed object.
    FDestroying = true;
    if (FInternalTransaction && FInternalTransaction->InTransaction()) {
        try {
            FInternalTransaction->Rollback();
        } catch (...) {
            FInternalTransaction->EndByDefaultActionForced();
        }
    }
    FTimer.SetInterval(0);
    if (Connected()) {
        try {
            Close();
        } catch (...) {
            try {
                ForceClose();
            } catch (...) {
            }
        }
    }
    // DoDatabaseFree unlinks the object, shrinking the list during the walk. Going from the back
    // and testing the index again keeps access in range even when a handler removes further links.
    for (auto i = FSQLObjects.size(); i-- > 0;) {
        if (i < FSQLObjects.size()) FSQLObjects[i]->DoDatabaseFree();
    }
    RemoveTransactions();
    FInternalTransaction.reset();
    FDBParams.OnChanging = nullptr;
    FDBParams.OnChange = nullptr;
}

// Setting the current state again does nothing, so no events fire. If DoConnect raises,
// AfterConnect is not called.
void TIBDatabase::SetConnected(bool value) {
    if (value == Connected()) return;
    if (value) {
        if (BeforeConnect) BeforeConnect(this);
        DoConnect();
        if (AfterConnect) AfterConnect(this);
    } else {
        if (BeforeDisconnect && !FDestroying) BeforeDisconnect(this);
        DoDisconnect();
        if (AfterDisconnect && !FDestroying) AfterDisconnect(this);
    }
}

void TIBDatabase::SetDatabaseName(const TIBFileName& value) {
    if (value == FDBName) return;
    if (Connected()) RaiseClientError(ibxeDatabaseOpen);
    FDBName = value;
}

// The former default is dropped from the list only when its own default database is another one;
// otherwise it stays registered. The new default is linked from both sides before it is stored.
void TIBDatabase::SetDefaultTransaction(TIBTransaction* value) {
    if (FDefaultTransaction && FDefaultTransaction != value && FindTransaction(FDefaultTransaction) >= 0 &&
        FDefaultTransaction->DefaultDatabase() != this)
        RemoveTransaction(FDefaultTransaction);
    if (value && value != FDefaultTransaction) {
        value->AddDatabase(this);
        AddTransaction(value);
    }
    FDefaultTransaction = value;
}

// The first non-empty value sticks: later ones are ignored until an empty value clears both the
// type and the library reference.
void TIBDatabase::SetServerType(const QString& value) {
    if (value.isEmpty()) {
        FGDSLibrary.reset();
        FServerType.clear();
        return;
    }
    if (!FServerType.isEmpty()) return;
    if (Connected())
        throw EIBError(0, QStringLiteral("ServerType can not be changed on an active connection"));
    // Loading comes before the assignment, so a failure leaves FServerType empty and a later call
    // can try again.
    FGDSLibrary = LoadedClientLibrary(); // unchanged when the client cannot be loaded
    FServerType = value;
}

// Loads on demand when a server type is set but no library is held. With an empty server type it
// raises instead, so the returned pointer is usable until the reference is reset.
IGDSLibrary* TIBDatabase::GDSLibrary() {
    if (!FServerType.isEmpty() && !FGDSLibrary) FGDSLibrary = LoadedClientLibrary();
    if (!FGDSLibrary) RaiseClientError(ibxeGDSLibraryNotFound, {QString::fromLatin1(ClientLibraryFileName)});
    return FGDSLibrary.get();
}

int TIBDatabase::IdleTimer() const {
    return FTimer.Interval();
}

void TIBDatabase::SetIdleTimer(int milliseconds) {
    FTimer.SetInterval(milliseconds);
}

// While connected the dialect may be lowered but not raised above the database's own: on a dialect
// 1 database, 3 is refused.
void TIBDatabase::SetSQLDialect(int value) {
    if (value <= 0 || (Connected() && value > FDBSQLDialect)) RaiseClientError(ibxeSQLDialectInvalid);
    FSQLDialect = value;
}

// The read-only item is requested only for major ODS versions above 9; older databases report
// false without that query.
bool TIBDatabase::IsReadOnly() {
    TIBDatabaseInfo info;
    info.SetDatabase(this);
    return info.ODSMajorVersion() > 9 && info.ReadOnly() != 0;
}

// Accepts the name at the start of a line or at position 8, behind an "isc_dpb_" prefix. The case
// is ignored.
int TIBDatabase::IndexOfDBConst(const QString& st) const {
    const QString name = st.toLower();
    for (int i = 0; i < FDBParams.Count(); ++i) {
        const QString line = FDBParams[i].toLower();
        const qsizetype pos = line.indexOf(name);
        if (pos == 0 || pos == 8) return i;
    }
    return -1;
}

QString TIBDatabase::GetDBParamByDPB(int Idx) const {
    if (Idx < 1 || Idx > DPBNameCount) return QString();
    const int i = IndexOfDBConst(QLatin1String(DPBNames[Idx - 1]));
    return i < 0 ? QString() : TStringList::ValueOf(FDBParams[i]);
}

// An empty value deletes the line. Otherwise the matching line is rewritten in its short form, so
// "isc_dpb_lc_ctype=NONE" set to UTF8 becomes "lc_ctype=UTF8". Codes out of range are ignored.
void TIBDatabase::SetDBParamByDPB(int Idx, const QString& Value) {
    if (Idx < 1 || Idx > DPBNameCount) return;
    const QString name = QLatin1String(DPBNames[Idx - 1]);
    const int i = IndexOfDBConst(name);
    if (Value.isEmpty()) {
        if (i >= 0) FDBParams.Delete(i);
    } else if (i >= 0) {
        FDBParams.Put(i, name + u'=' + Value);
    } else {
        FDBParams.Add(name + u'=' + Value);
    }
}

// Takes the result of a client call already made. With RaiseError false it only resets the idle
// flag and returns the code, leaving the error to the caller. With it true, a lost connection is
// closed here and other positive codes raise.
ISC_STATUS TIBDatabase::Call(ISC_STATUS ErrCode, bool RaiseError, TStatusVector& StatusVector) {
    FCanTimeout = false;
    if (RaiseError && StatusHasCode(StatusVector, {isc_lost_db_connection_code, isc_net_read_err_code,
                                                   isc_net_write_err_code})) {
        // The error is read out before ForceClose, because the detach inside it writes to
        // FStatusVector, which may be the very vector passed in.
        IGDSLibrary* lib = GDSLibrary();
        const int sqlCode = lib->isc_sqlcode(StatusVector.data());
        const int engineCode = StatusEngineCode(StatusVector);
        const QString message = InterpretStatusVector(StatusVector, *lib);
        ForceClose();
        // With a handler installed the loss is not raised: the caller gets the error code back and
        // finds the database closed.
        if (OnConnectionLost) {
            OnConnectionLost(this);
            return ErrCode;
        }
        throw EIBInterBaseError(sqlCode, engineCode, message);
    }
    if (RaiseError && ErrCode > 0) RaiseEngineError(StatusVector, *GDSLibrary());
    return ErrCode;
}

void TIBDatabase::CheckActive() {
    if (!Connected()) RaiseClientError(ibxeDatabaseClosed);
}

void TIBDatabase::CheckInactive() {
    if (Connected()) RaiseClientError(ibxeDatabaseOpen);
}

void TIBDatabase::CheckDatabaseName() {
    if (FDBName.trimmed().isEmpty()) RaiseClientError(ibxeDatabaseNameMissing);
}

bool TIBDatabase::Login() {
    if (!OnLogin)
        throw EIBError(0,
                       QStringLiteral("Can not find default login prompt dialog.  Please add DBLogDlg to the "
                                      "uses section of your main file."));
    // The handler edits a copy, so if it raises, the real list is untouched.
    TStringList loginParams(FDBParams.Lines());
    OnLogin(this, loginParams);
    FDBParams.Assign(loginParams);
    for (int i = 0; i < FDBParams.Count(); ++i) {
        // The password is moved out of the visible parameters into FHiddenPassword; DoConnect adds
        // it back only to the temporary list it encodes. The loop must stop after the deletion,
        // since the later indexes have shifted.
        if (FDBParams.Names(i).trimmed().toLower().startsWith(QLatin1String("password"))) {
            FHiddenPassword = ToAnsi(FDBParams.ValueFromIndex(i));
            FDBParams.Delete(i);
            break;
        }
    }
    return true;
}

int TIBDatabase::ReadDBSQLDialect() {
    TIBDatabaseInfo info;
    info.SetDatabase(this);
    return info.DBSQLDialect();
}

// The name check, login and parameter block come first, so bad input is refused before the server
// is contacted. The dialect is read next, which needs the live handle, and events are registered
// last.
void TIBDatabase::DoConnect() {
    CheckInactive();
    CheckDatabaseName();
    // With the prompt switched off, a password left from an earlier login is forgotten, and the
    // block is rebuilt so that it no longer contains it.
    if (!FLoginPrompt && !FHiddenPassword.isEmpty()) {
        FHiddenPassword.clear();
        FDBParamsChanged = true;
    }
    if (FLoginPrompt && !Login()) RaiseClientError(ibxeOperationCancelled);
    if (FDBParamsChanged) {
        QStringList lines = FDBParams.Lines();
        if (FLoginPrompt && !FHiddenPassword.isEmpty())
            lines.append(QStringLiteral("password=") + FromAnsi(FHiddenPassword));
        // Built aside: a refused line leaves the flag set, so the next attach
        // builds from the list again and never uses half a block.
        TDPB dpb = BuildDPB(lines);
        FDPB = std::move(dpb.Bytes);
        FCharacterSet = dpb.CharacterSet;
        FCharacterSetCodePage = dpb.CharacterSetCodePage;
        FDBParamsChanged = false;
    }
    IGDSLibrary* lib = GDSLibrary();
    const QByteArray name = ToAnsi(FDBName);
    const ISC_STATUS r =
        lib->isc_attach_database(FStatusVector.data(), static_cast<short>(name.size()), name.constData(),
                                 &FHandle, static_cast<short>(FDPB.size()), FDPB.constData());
    // Called without raising so that the handle can be cleared first; otherwise a failed attach
    // might leave the object looking connected.
    if (Call(r, false) > 0) {
        FHandle = 0;
        RaiseEngineError(FStatusVector, *lib);
    }
    FDBSQLDialect = ReadDBSQLDialect();
    // Dialect 3 requested on a dialect 1 database drops to 1, and stays there for later connects.
    // The handler is told only after the change.
    if (FDBSQLDialect < FSQLDialect) {
        FSQLDialect = FDBSQLDialect;
        if (OnDialectDowngradeWarning) OnDialectDowngradeWarning(this);
    }
    // The loop runs over a copy, because registering may add or remove notifiers. DoDisconnect
    // does the same.
    for (IIBEventNotifier* n : std::vector<IIBEventNotifier*>(FEventNotifiers))
        if (n->GetAutoRegister()) n->RegisterEvents();
}

// Notifiers are unregistered while the attachment is still alive. If the normal close fails, the
// forced one runs and the first error is still passed on, so the caller learns of it with the
// handle already released.
void TIBDatabase::DoDisconnect() {
    for (IIBEventNotifier* n : std::vector<IIBEventNotifier*>(FEventNotifiers))
        n->UnRegisterEvents();
    if (Connected()) {
        try {
            CloseAttachment(false);
        } catch (...) {
            ForceClose();
            FDBSQLDialect = 1;
            throw;
        }
    }
    FDBSQLDialect = 1;
}

// Common path of the normal and the forced close. Unforced, the first error stops it, possibly
// before the detach; forced, errors from links and transactions are swallowed and the handle is
// cleared in the end.
void TIBDatabase::CloseAttachment(bool Force) {
    CheckActive();
    isc_db_handle saved = 0;
    // During a forced close the handle reads 0 while the others are notified, so they do not use a
    // connection that may be dead. It is restored afterwards because the detach needs it.
    if (Force) {
        saved = FHandle;
        FHandle = 0;
    }
    // Iterates over a copy, since a notified link may unlink itself. Statements are told before
    // transactions so that they can finish while their transaction still exists.
    for (TIBBase* link : std::vector<TIBBase*>(FSQLObjects)) {
        try {
            link->DoBeforeDatabaseDisconnect();
        } catch (...) {
            if (!Force) throw;
        }
    }
    for (TIBTransaction* tr : std::vector<TIBTransaction*>(FTransactions)) {
        try {
            tr->BeforeDatabaseDisconnect(this);
        } catch (...) {
            if (!Force) throw;
        }
    }
    if (Force) FHandle = saved;
    // A handle lent through SetHandle belongs to someone else, so it is merely forgotten, not
    // detached.
    if (!FHandleIsShared) {
        IGDSLibrary* lib = GDSLibrary();
        const ISC_STATUS r = Call(lib->isc_detach_database(FStatusVector.data(), &FHandle), false);
        if (r > 0 && !Force) RaiseEngineError(FStatusVector, *lib);
    }
    FHandle = 0;
    FHandleIsShared = false;
    for (TIBBase* link : std::vector<TIBBase*>(FSQLObjects)) {
        try {
            link->DoAfterDatabaseDisconnect();
        } catch (...) {
            if (!Force) throw;
        }
    }
}

void TIBDatabase::ForceClose() {
    if (!Connected()) return;
    if (BeforeDisconnect && !FDestroying) BeforeDisconnect(this);
    CloseAttachment(true);
    if (AfterDisconnect && !FDestroying) AfterDisconnect(this);
}

// Here the parameters are appended as SQL text, not encoded as a block, so they must be clauses of
// the CREATE DATABASE statement. The statement fills FHandle, leaving the new database attached.
void TIBDatabase::CreateDatabase() {
    CheckInactive();
    QString text = QStringLiteral("CREATE DATABASE ") + QuotedSQL(FDBName) + u' ' + FDBParams.Text();
    const QByteArray sql = ToAnsi(text);
    IGDSLibrary* lib = GDSLibrary();
    isc_tr_handle tr = 0;
    Call(lib->isc_dsql_execute_immediate(FStatusVector.data(), &FHandle, &tr, 0, sql.constData(),
                                         static_cast<unsigned short>(FSQLDialect), nullptr),
         true);
    FDBSQLDialect = ReadDBSQLDialect();
}

// Links and transactions are wound up first, while the attachment still works. An error from one
// of them, or from the drop itself, leaves FHandle uncleared here.
void TIBDatabase::DropDatabase() {
    CheckActive();
    for (TIBBase* link : std::vector<TIBBase*>(FSQLObjects))
        link->DoBeforeDatabaseDisconnect();
    for (TIBTransaction* tr : std::vector<TIBTransaction*>(FTransactions))
        tr->BeforeDatabaseDisconnect(this);
    Call(GDSLibrary()->isc_drop_database(FStatusVector.data(), &FHandle), true);
    FHandle = 0;
    FDBSQLDialect = 1;
}

// Makes a small information request just to reach the server; the answer is not examined. Any
// failure closes the connection and gives false.
bool TIBDatabase::TestConnected() {
    if (!Connected()) return false;
    try {
        const char item = isc_info_base_level;
        char answer[512] = {};
        Call(GDSLibrary()->isc_database_info(FStatusVector.data(), &FHandle, 1, &item, sizeof answer, answer),
             true);
    } catch (...) {
        ForceClose();
        return false;
    }
    // Asked again because a loss handled by OnConnectionLost does not raise: Call has then closed
    // the database and this gives false.
    return Connected();
}

// Adopts a handle opened elsewhere. A previously borrowed one is let go first, but a connection of
// our own must be closed by the caller beforehand. Passing 0 leaves the object disconnected.
void TIBDatabase::SetHandle(isc_db_handle value) {
    if (FHandleIsShared)
        Close();
    else
        CheckInactive();
    FHandle = value;
    FHandleIsShared = value != 0;
}

void TIBDatabase::AddEventNotifier(IIBEventNotifier* notifier) {
    FEventNotifiers.push_back(notifier);
}

void TIBDatabase::RemoveEventNotifier(IIBEventNotifier* notifier) {
    const auto it = std::find(FEventNotifiers.begin(), FEventNotifiers.end(), notifier);
    if (it != FEventNotifiers.end()) FEventNotifiers.erase(it);
}

// Returns the new position, or -1 when the transaction is already listed, so it is never held
// twice.
int TIBDatabase::AddTransaction(TIBTransaction* tr) {
    if (FindTransaction(tr) >= 0) return -1;
    FTransactions.push_back(tr);
    return TransactionCount() - 1;
}

int TIBDatabase::FindTransaction(TIBTransaction* tr) const {
    return IndexOfLink(FTransactions, tr);
}

// The explicit default wins, then the first listed transaction whose default database is this one.
// The internal transaction is excluded, because statements adopting it would be committed along
// with the catalogue queries.
TIBTransaction* TIBDatabase::FindDefaultTransaction() const {
    if (FDefaultTransaction) return FDefaultTransaction;
    for (TIBTransaction* tr : FTransactions)
        if (tr->DefaultDatabase() == this && tr != FInternalTransaction.get()) return tr;
    return nullptr;
}

// The entry is erased before the transaction is told, so a call back into this method finds
// nothing and the mutual removal ends.
void TIBDatabase::RemoveTransaction(TIBTransaction* tr) {
    const int i = FindTransaction(tr);
    if (i >= 0) {
        FTransactions.erase(FTransactions.begin() + i);
        if (tr->FindDatabase(this) >= 0) tr->RemoveDatabase(this);
    }
    if (FDefaultTransaction == tr) FDefaultTransaction = nullptr;
}

// Each pass removes at least the last entry, and re-testing for empty copes with callbacks that
// remove more.
void TIBDatabase::RemoveTransactions() {
    while (!FTransactions.empty())
        RemoveTransaction(FTransactions.back());
}

TIBBase* TIBDatabase::GetSQLObject(int index) const {
    if (index < 0 || index >= SQLObjectCount()) RaiseListIndexError(index, SQLObjectCount());
    return FSQLObjects[index];
}

TIBTransaction* TIBDatabase::GetTransaction(int index) const {
    if (index < 0 || index >= TransactionCount()) RaiseListIndexError(index, TransactionCount());
    return FTransactions[index];
}

int TIBDatabase::AddSQLObject(TIBBase* link) {
    return AddLink(FSQLObjects, link);
}

void TIBDatabase::RemoveSQLObject(TIBBase* link) {
    RemoveLink(FSQLObjects, link);
}

namespace {
// Runs a catalogue query in the internal transaction and collects its first
// column, trimmed right.
QStringList InternalQuery(TIBDatabase& db, TIBTransaction& tr, const QString& sql,
                          const std::function<void(TIBSQL&)>& bind) {
    // Connects a closed database on its own. An internal transaction already running is joined
    // rather than restarted, and it is committed at the end either way.
    if (!db.Connected()) db.Open();
    if (!tr.InTransaction()) tr.StartTransaction();
    QStringList list;
    {
        // The inner block closes and destroys the query before the commit, so no cursor is open
        // when its transaction ends.
        TIBSQL q(&db);
        q.SetTransaction(&tr);
        q.SetSQL(sql);
        if (bind) bind(q);
        q.ExecQuery();
        while (!q.Eof()) {
            list << TrimRight(q.Fields(0).AsString());
            q.Next();
        }
        q.Close();
    }
    tr.Commit();
    return list;
}
} // namespace

// The RDB$VIEW_BLR test leaves out views, and the system flag test leaves out the engine's own
// tables unless they are asked for. List is replaced, not appended to.
void TIBDatabase::GetTableNames(QStringList& List, bool SystemTables) {
    List = InternalQuery(*this, *FInternalTransaction,
                         SystemTables ? QStringLiteral("Select RDB$RELATION_NAME from RDB$RELATIONS  where "
                                                       "RDB$VIEW_BLR is NULL ORDER BY RDB$RELATION_NAME")
                                      : QStringLiteral("Select RDB$RELATION_NAME from RDB$RELATIONS  where "
                                                       "RDB$VIEW_BLR is NULL and RDB$SYSTEM_FLAG = 0 ORDER BY "
                                                       "RDB$RELATION_NAME"),
                         nullptr);
}

void TIBDatabase::GetFieldNames(const QString& TableName, QStringList& List) {
    if (TableName.isEmpty()) RaiseClientError(75);
    QString name = TableName.trimmed();
    // Dialect 1 names are stored in upper case, so "orders" is looked up as ORDERS. In other
    // dialects a name with lower-case letters is looked up as written, since it must have been
    // created quoted.
    if (FSQLDialect == 1) {
        name = name.toUpper();
    } else {
        const bool asWritten = name.contains(u' ') || name != name.toUpper() || IsReservedWord(name.toUpper());
        if (!asWritten) name = name.toUpper();
    }
    // The table name travels as a parameter, never inside the SQL text.
    List = InternalQuery(*this, *FInternalTransaction,
                         QStringLiteral("Select R.RDB$FIELD_NAME from RDB$RELATION_FIELDS R, RDB$FIELDS F where "
                                        "R.RDB$RELATION_NAME = :TABLE_NAME and R.RDB$FIELD_SOURCE = "
                                        "F.RDB$FIELD_NAME ORDER BY RDB$FIELD_POSITION"),
                         [&](TIBSQL& q) { q.ParamByName(QStringLiteral("TABLE_NAME")).SetAsString(name); });
}

namespace {
// Runs one statement without results and commits it. Unlike InternalQuery it does not connect by
// itself but raises when closed.
void ExecuteInternal(TIBDatabase& db, TIBTransaction& tr, const QString& sql) {
    if (!db.Connected()) throw EIBError(0, QStringLiteral("Connection must be active to set encryption passwords"));
    if (!tr.InTransaction()) tr.StartTransaction();
    {
        TIBSQL q(&db);
        q.SetTransaction(&tr);
        // The text contains a quoted password, in which a colon must not be taken for the start of
        // a parameter.
        q.SetParamCheck(false);
        q.SetSQL(sql);
        q.ExecQuery();
    }
    tr.Commit();
}
} // namespace

// The password goes in as a string literal and the encryption name as an identifier. Both are
// passed to a single arg call, which substitutes in one pass, so a password containing "%2" stays
// intact.
void TIBDatabase::EncryptionPassword(const QString& password, const QString& Encryption) {
    ExecuteInternal(*this, *FInternalTransaction,
                    QStringLiteral("set password %1 for encryption %2").arg(QuotedSQL(password), QuotedIdentifier(Encryption)));
}

void TIBDatabase::ColumnEncryptionPassword(const QString& password, const QString& tablename, const QString& column) {
    // Checked before the names, so a closed database is reported first even when the names are
    // empty too.
    if (!Connected()) throw EIBError(0, QStringLiteral("Connection must be active to set encryption passwords"));
    if (tablename.isEmpty() || column.isEmpty())
        throw EIBError(0, QStringLiteral("Both tablename and column name are required to set column level encryption "
                                         "passwords"));
    ExecuteInternal(*this, *FInternalTransaction,
                    QStringLiteral("set password %1 for column %2.%3")
                        .arg(QuotedSQL(password), QuotedIdentifier(tablename), QuotedIdentifier(column)));
}

// The dump is requested through attach parameters, so it needs its own short attachment and
// refuses to run on an open one.
void TIBDatabase::OnlineDump(const QList<QByteArray>& Files, const QList<qint32>& Sizes, bool /*Full*/,
                             bool Overwrite) {
    // The counts may differ by one: three files with two sizes pass, leaving the last file without
    // a size. An empty size list is always accepted.
    if (!Sizes.isEmpty() && std::abs(Sizes.size() - Files.size()) > 1)
        throw EIBError(
            0, QStringLiteral("If you supply sizes you must supply 1 size for every file in the Files "
                              "list (last size optional)"));
    if (Connected())
        throw EIBError(0, QStringLiteral("Database can not be connected when performing an Online Dump"));
    QStringList lines;
    for (const char* n : {"user_name", "password", "instance_name"}) {
        const QString v = FDBParams.Values(QLatin1String(n));
        // The user name and password lines are sent even when empty; an empty instance name is
        // left out.
        if (!v.isEmpty() || qstrcmp(n, "instance_name") != 0) lines << QLatin1String(n) + u'=' + v;
    }
    lines << QStringLiteral("online_dump=1")
          << (Overwrite ? QStringLiteral("old_overwrite=1") : QStringLiteral("old_overwrite=0"));
    for (qsizetype i = 0; i < Files.size(); ++i) {
        lines << QStringLiteral("old_file_name=") + FromAnsi(Files[i]);
        // Each size follows directly after its file's name, so the pairs stay in order in the
        // block.
        if (i < Sizes.size()) lines << QStringLiteral("old_file_size=") + QString::number(Sizes[i]);
    }
    // Encoded into a local block, so the one kept for normal connects is untouched.
    const TDPB dpb = BuildDPB(lines);
    IGDSLibrary* lib = GDSLibrary();
    const QByteArray name = ToAnsi(FDBName);
    const ISC_STATUS r =
        lib->isc_attach_database(FStatusVector.data(), static_cast<short>(name.size()), name.constData(),
                                 &FHandle, static_cast<short>(dpb.Bytes.size()), dpb.Bytes.constData());
    if (r > 0) {
        FHandle = 0;
        RaiseEngineError(FStatusVector, *lib);
    }
    Close();
}

// Closing takes two calls with no activity between them: the first arms the flag, the second
// closes, and Call disarms it. With calls every 60 seconds and the last activity at 10, the flag
// is set at 60 and the connection closes at 120.
void TIBDatabase::TimeoutConnection() {
    if (!Connected()) return;
    if (FCanTimeout) {
        ForceClose();
        if (OnIdleTimer) OnIdleTimer(this);
    } else {
        FCanTimeout = true;
    }
}
