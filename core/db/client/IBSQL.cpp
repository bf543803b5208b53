/*
 * Runs one SQL statement through the Firebird client API, from its text to its rows. ScanParams
 * turns named parameters into question marks; Prepare sends that text, asks for the statement kind
 * and sizes the parameter and column areas; ExecQuery executes it, and for a select opens the
 * cursor that Next walks. API results go through Call, with the details in the shared
 * FStatusVector, which the next API call overwrites. DoClose ends the cursor but keeps the
 * statement prepared, while DoFreeHandle drops the statement itself. Callbacks set in the
 * constructor run one or both before a disconnect, a transaction end or a text change.
 */
#include "core/db/client/IBSQL.h"

#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/platform/AnsiCodePage.h"


namespace {
// Next takes this code as the end of the rows, not as a failure.
constexpr ISC_LONG isc_dsql_cursor_err_code = 335544572;
// Ignored when closing or dropping, as there is nothing left to release; for a stored procedure it
// triggers one new prepare and a second execution.
constexpr ISC_LONG isc_bad_stmt_handle_code = 335544485;
constexpr ISC_LONG isc_dsql_cursor_close_err_code = 335544577;

// ASCII only, so an accented letter, a dot or a blank ends an unquoted parameter name. Such names
// have to be written in double quotes after the colon.
bool IsIdentifierChar(QChar c) {
    const char16_t u = c.unicode();
    return u == '$' || u == '_' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

[[noreturn]] void RaiseParseError(const char* what) {
    RaiseClientError(55, {QString::fromLatin1(what)});
}

// ssParam covers everything from the marker to the end of the name; quotedName tells the two forms
// of name apart.
enum TScanState { ssDefault, ssComment, ssQuote, ssParam };
} // namespace

// A state machine over single characters. A case may move i forward itself; the shared tail of the
// loop then copies the character at i, unless a parameter is being read, and steps on.
TParamScan ScanParams(const QString& sql, bool generateParamNames) {
    TParamScan result;
    QString& out = result.ProcessedSQL;
    out.reserve(sql.size() + 1);
    TScanState state = ssDefault;
    bool quotedName = false;
    QChar quoteChar;
    QString name;
    int generated = 0;
    const qsizetype n = sql.size();
    // Reading past the end yields a NUL, so the look-ahead needs no bounds check of its own.
    auto at = [&](qsizetype i) { return i < n ? sql[i] : QChar(u'\0'); };
    qsizetype i = 0;
    while (i < n) {
        const QChar cur = sql[i];
        const QChar next = at(i + 1);
        switch (state) {
        case ssDefault:
            if (cur == u'\'' || cur == u'"') {
                quoteChar = cur;
                state = ssQuote;
            } else if (cur == u':' || cur == u'?') {
                // Both markers are handled alike: "?ID" gives a parameter named ID just as ":ID"
                // does.
                out += u'?';
                state = ssParam;
                name.clear();
                quotedName = false;
            } else if (cur == u'/' && next == u'*') {
                out += cur;
                ++i;
                state = ssComment;
            }
            break;
        case ssComment:
            if (next == u'\0') RaiseParseError("EOF in comment detected");
            if (cur == u'*' && next == u'/') state = ssDefault;
            break;
        case ssQuote:
            if (next == u'\0') RaiseParseError("EOF in string detected");
            if (cur == quoteChar) {
                // A doubled quote is an escaped one: in 'it''s' both middle quotes are copied and
                // the string goes on. Markers inside strings are therefore never taken for
                // parameters.
                if (next == quoteChar) {
                    out += cur;
                    ++i;
                } else {
                    state = ssDefault;
                }
            }
            break;
        case ssParam:
            if (quotedName) {
                // The closing quote ends the name and is skipped, so :"My Id" gives the name My
                // Id, blanks kept and quotes dropped, and a single "?" in the output.
                if (cur == u'"') {
                    ++i;
                    result.Names.append(name);
                    state = ssDefault;
                } else {
                    name += cur;
                }
                break;
            }
            if (cur == u'"') {
                quotedName = true;
            } else if (IsIdentifierChar(cur)) {
                name += cur;
            } else {
                // Reached when no name follows the marker. With generated names, "VALUES (?, ?)"
                // yields IBXParam0 and IBXParam1.
                if (!generateParamNames) RaiseParseError("Parameter name expected");
                result.Names.append(QStringLiteral("IBXParam") + QString::number(generated++));
                state = ssDefault;
            }
            // Looks ahead to finish the name on its last character. In "A=:ID," the D sees the
            // comma: ID is stored, i moves to the comma, and the tail copies it, giving "A=?,".
            if (state == ssParam && !quotedName && !IsIdentifierChar(next)) {
                result.Names.append(name);
                ++i;
                state = ssDefault;
            }
            break;
        }
        // Parameter names stay out of the output. The bounds test is needed because a name that
        // ends the text has already moved i to n.
        if (state != ssParam && i < n) out += sql[i];
        ++i;
    }
    return result;
}

TIBSQL::TIBSQL(TObject* owner) : FBase(this) {
    FSQLParams = std::make_unique<TIBXSQLDA>(this);
    FSQLRecord = std::make_unique<TIBXSQLDA>(this);
    // Runs while the connection can still be used, so the server can be told to close the cursor
    // and drop the statement before the handle loses its meaning.
    FBase.BeforeDatabaseDisconnect = [this](TObject*) {
        if (FHandle) {
            DoClose(true);
            DoFreeHandle(true);
        }
    };
    // Only the cursor is closed here; the statement stays prepared and can be executed again in a
    // later transaction.
    FBase.BeforeTransactionEnd = [this](TObject*) {
        if (FOpen) DoClose(true);
    };
    // The prepared handle belongs to the old text, so it is dropped after the user's handler has
    // run. An exception from that handler leaves the statement prepared.
    FSQL.OnChanging = [this] {
        if (OnSQLChanging) OnSQLChanging(this);
        if (FHandle) DoFreeHandle(true);
    };
    if (auto* db = dynamic_cast<TIBDatabase*>(owner)) SetDatabase(db);
    else if (auto* tr = dynamic_cast<TIBTransaction*>(owner)) SetTransaction(tr);
}

// Server errors are not raised and exceptions are swallowed, since one leaving a destructor would
// end the program.
TIBSQL::~TIBSQL() {
    try {
        if (FOpen) DoClose(false);
        if (FHandle) DoFreeHandle(false);
    } catch (...) {
    }
    // The callback captures this object, so it is removed before the members are destroyed.
    FSQL.OnChanging = nullptr;
}

void TIBSQL::SetDatabase(TIBDatabase* value) {
    if (value != FBase.Database()) FBase.SetDatabase(value);
}

void TIBSQL::SetTransaction(TIBTransaction* value) {
    if (value == FBase.Transaction()) return;
    // Dropped before the switch because DoFreeHandle reports through Call, which uses the
    // transaction assigned at that moment.
    if (FPrepared) DoFreeHandle(true);
    FBase.SetTransaction(value);
}

void TIBSQL::SetSQL(const QStringList& lines) {
    if (lines == FSQL.Lines()) return;
    FSQL.Assign(lines);
}

IGDSLibrary* TIBSQL::GDSLibrary() const {
    if (!Database()) RaiseClientError(ibxeDatabaseNotAssigned);
    return Database()->GDSLibrary();
}

int TIBSQL::SQLDialect() const { return Database() ? Database()->SQLDialect() : 3; }

int TIBSQL::CharacterSetCodePage() const { return Database() ? Database()->CharacterSetCodePage() : 0; }

int TIBSQL::FieldCount() const { return FSQLRecord->Count(); }

QString TIBSQL::UniqueRelationName() const {
    if (FPrepared && FSQLType == SQLSelect) return FSQLRecord->UniqueRelationName();
    return QString();
}

// With a transaction, its Call decides what is raised and returned. Without one, a positive code
// is raised through the database if asked for, and otherwise the result is 0 whatever ErrCode was.
ISC_STATUS TIBSQL::Call(ISC_STATUS ErrCode, bool RaiseError) {
    if (Transaction()) return Transaction()->Call(ErrCode, RaiseError, FStatusVector);
    if (RaiseError && ErrCode > 0 && Database()) Database()->Call(ErrCode, true, FStatusVector);
    return 0;
}

void TIBSQL::CheckClosed() {
    if (FOpen) RaiseClientError(31);
}

void TIBSQL::CheckOpen() {
    if (!FOpen) RaiseClientError(32);
}

void TIBSQL::CheckValidStatement() {
    FBase.CheckTransaction();
    // The statement text is added to the message so that the failing SQL can be recognised.
    if (!FHandle) throw EIBClientError(30, QStringLiteral("Invalid statement handle\r\n") + FSQL.Text());
}

QByteArray TIBSQL::EncodedSQL() const {
    // The same mapping the values use: UTF-8 without a connection character set.
    return EncodeCodePage(FProcessedSQL.join(QString()), CharacterSetCodePage());
}

void TIBSQL::PrepareText(const QByteArray& text) {
    IGDSLibrary* lib = GDSLibrary();
    // Length 0 tells the API that the text is NUL-terminated, which QByteArray guarantees. No
    // output area is passed, as Prepare describes the columns separately.
    Call(lib->isc_dsql_prepare(FStatusVector.data(), TRHandle(), &FHandle, 0, text.constData(),
                               static_cast<unsigned short>(SQLDialect()), nullptr),
         true);
}

// Does nothing when already prepared. FPrepared is set as the last step, so a failure anywhere
// earlier leaves the statement unprepared and its handle dropped.
void TIBSQL::Prepare() {
    CheckClosed();
    FBase.CheckDatabase();
    FBase.CheckTransaction();
    if (FPrepared) return;
    const QString text = FSQL.Text();
    if (text.trimmed().isEmpty()) RaiseClientError(42);
    if (FParamCheck) {
        TParamScan scan = ScanParams(text, FGenerateParamNames);
        FProcessedSQL = QStringList{scan.ProcessedSQL};
        // The area is sized first, then each name is stored at the position of its question mark.
        // A name used twice takes two positions.
        FSQLParams->SetCount(static_cast<int>(scan.Names.size()));
        for (qsizetype i = 0; i < scan.Names.size(); ++i) FSQLParams->AddName(scan.Names[i], static_cast<int>(i));
    } else {
        // Without the parameter check the text goes to the server as written, and no names are
        // collected.
        FProcessedSQL = QStringList{text};
    }
    if (FProcessedSQL.join(QString()).trimmed().isEmpty()) RaiseClientError(42);
    IGDSLibrary* lib = GDSLibrary();
    try {
        Call(lib->isc_dsql_alloc_statement2(FStatusVector.data(), DBHandle(), &FHandle), true);
        PrepareText(EncodedSQL());
        const char item = isc_info_sql_stmt_type;
        char reply[8] = {};
        Call(lib->isc_dsql_sql_info(FStatusVector.data(), &FHandle, 1, &item, sizeof reply, reply), true);
        if (static_cast<quint8>(reply[0]) != isc_info_sql_stmt_type) RaiseClientError(0);
        // The reply is an item byte, a two-byte length and the value, low byte first. A length of
        // 4 followed by 1, 0, 0, 0 gives 1, SQLSelect. A length outside 1 to 4 gives 0,
        // SQLUnknown.
        const int length = lib->isc_vax_integer(reply + 1, 2);
        const int type = length > 0 && length <= 4 ? lib->isc_vax_integer(reply + 3, static_cast<short>(length)) : 0;
        FSQLType = static_cast<TIBSQLTypes>(type & 0xFF);
        switch (FSQLType) {
        case SQLGetSegment:
        case SQLPutSegment:
        case SQLStartTransaction:
            // These kinds are refused. The handle is already zero when the error reaches the catch
            // block, so it is not dropped twice.
            DoFreeHandle(true);
            RaiseClientError(5);
        case SQLSelect:
        case SQLInsert:
        case SQLUpdate:
        case SQLDelete:
        case SQLDDL:
        case SQLExecProcedure:
        case SQLCommit:
        case SQLRollback:
        case SQLSelectForUpdate:
        case SQLSetGenerator: {
            const unsigned short dialect = static_cast<unsigned short>(SQLDialect());
            if (FSQLParams->AsXSQLDA())
                Call(lib->isc_dsql_describe_bind(FStatusVector.data(), &FHandle, dialect, FSQLParams->AsXSQLDA()),
                     true);
            FSQLParams->SetupVars();
            if (FSQLType == SQLSelect || FSQLType == SQLExecProcedure || FSQLType == SQLSelectForUpdate) {
                // Starts with room for one column, as the number is not known yet. The server
                // reports the real number in sqld: for five columns sqld is 5 against sqln 1, so
                // the area grows to five and is described again.
                FSQLRecord->SetCount(1);
                Call(lib->isc_dsql_describe(FStatusVector.data(), &FHandle, dialect, FSQLRecord->AsXSQLDA()), true);
                const XSQLDA* da = FSQLRecord->AsXSQLDA();
                if (da->sqld > da->sqln) {
                    FSQLRecord->SetCount(da->sqld);
                    Call(lib->isc_dsql_describe(FStatusVector.data(), &FHandle, dialect, FSQLRecord->AsXSQLDA()),
                         true);
                } else if (da->sqld == 0) {
                    // No output columns, as for a procedure that returns nothing: the one
                    // provisional column is removed.
                    FSQLRecord->SetCount(0);
                }
                FSQLRecord->SetupVars();
            }
            break;
        }
        default: break;
        }
        FPrepared = true;
    } catch (...) {
        // A second failure while dropping the handle is swallowed so that the caller gets the
        // original error.
        if (FHandle) {
            try {
                DoFreeHandle(true);
            } catch (...) {
            }
        }
        throw;
    }
}

void TIBSQL::ExecQuery() {
    try {
        ExecQueryInTransaction();
    } catch (...) {
        // The transaction is marked only if still active; the error itself goes on to the caller
        // unchanged.
        if (TIBTransaction* tr = Transaction(); tr && tr->Active()) tr->SetStatementFailed();
        throw;
    }
}

void TIBSQL::ExecQueryInTransaction() {
    CheckClosed();
    if (!FPrepared) Prepare();
    CheckValidStatement();
    IGDSLibrary* lib = GDSLibrary();
    TIBDatabase* db = Database();
    // Called before anything is executed, so an exception from the hook prevents the write.
    if ((FSQLType == SQLInsert || FSQLType == SQLUpdate) && db->BeforeSQLWrite) db->BeforeSQLWrite(this);
    const unsigned short dialect = static_cast<unsigned short>(SQLDialect());
    switch (FSQLType) {
    case SQLSelect: {
        const ISC_STATUS r = lib->isc_dsql_execute2(FStatusVector.data(), TRHandle(), &FHandle, dialect,
                                                    FSQLParams->AsXSQLDA(), nullptr);
        // A lost connection handled without an exception leaves no cursor to walk.
        if (Call(r, true) > 0 || !db->Connected()) return;
        // The cursor now stands before the first row. By default Next is called at once, so the
        // first row is already loaded, or Eof set, when ExecQuery returns.
        FOpen = true;
        FBOF = true;
        FEOF = false;
        FRecordCount = 0;
        if (FGoToFirstRecordOnExecute) Next();
        break;
    }
    case SQLExecProcedure: {
        // A procedure's single output row is written straight into FSQLRecord by the execution
        // itself; no cursor is opened and FOpen stays false.
        ISC_STATUS r = lib->isc_dsql_execute2(FStatusVector.data(), TRHandle(), &FHandle, dialect,
                                              FSQLParams->AsXSQLDA(), FSQLRecord->AsXSQLDA());
        r = Call(r, false);
        if (r == 0) break;
        // The server no longer knows the handle: the same text is prepared again and executed once
        // more. An error of this prepare is not raised here; the second execution does raise its
        // own.
        if (r > 0 && FStatusVector[1] == isc_bad_stmt_handle_code) {
            const QByteArray text = EncodedSQL();
            Call(lib->isc_dsql_prepare(FStatusVector.data(), TRHandle(), &FHandle, 0, text.constData(), dialect,
                                       nullptr),
                 false);
            Call(lib->isc_dsql_execute2(FStatusVector.data(), TRHandle(), &FHandle, dialect, FSQLParams->AsXSQLDA(),
                                        FSQLRecord->AsXSQLDA()),
                 true);
        } else {
            db->Call(r, true, FStatusVector);
        }
        break;
    }
    default:
        Call(lib->isc_dsql_execute(FStatusVector.data(), TRHandle(), &FHandle, dialect, FSQLParams->AsXSQLDA()),
             true);
        break;
    }
}

TIBXSQLDA* TIBSQL::Next() {
    // Tested before CheckOpen, so repeated calls after the last row return null, whereas a closed
    // statement raises client error 32.
    if (FEOF) return nullptr;
    CheckOpen();
    TIBDatabase* db = Database();
    IGDSLibrary* lib = GDSLibrary();
    const ISC_STATUS r = Call(lib->isc_dsql_fetch(FStatusVector.data(), &FHandle,
                                                  static_cast<unsigned short>(SQLDialect()), FSQLRecord->AsXSQLDA()),
                              false);
    TIBXSQLDA* result = nullptr;
    // 100 is the fetch result for "no more rows". FRecordCount then keeps the number of rows
    // fetched.
    if (r == 100 || StatusHasCode(FStatusVector, {isc_dsql_cursor_err_code})) {
        FEOF = true;
    } else if (r > 0) {
        try {
            db->Call(r, true, FStatusVector);
        } catch (...) {
            // Closed without raising, so that the fetch error is the one the caller sees.
            DoClose(false);
            throw;
        }
        // A handled lost connection: nothing more runs on the dead statement.
        FEOF = true;
        DoClose(false);
        return nullptr;
    } else {
        // Counts rows fetched so far, not the size of the result. The returned area is the same
        // object for every row, so values must be read before the next fetch overwrites them.
        ++FRecordCount;
        FBOF = false;
        result = FSQLRecord.get();
    }
    if (!FEOF && db->AfterSQLRead) db->AfterSQLRead(this);
    return result;
}

void TIBSQL::DoClose(bool raiseError) {
    try {
        TIBDatabase* db = Database();
        // The server is called only for an open select on a live connection; in other cases just
        // the local state is reset.
        if (FHandle && FSQLType == SQLSelect && FOpen && db && db->Connected()) {
            const ISC_STATUS r =
                Call(GDSLibrary()->isc_dsql_free_statement(FStatusVector.data(), &FHandle, DSQL_close), false);
            // A cursor that is already closed, or a statement the server no longer knows, counts
            // as success, as the aim is reached either way.
            if (FStatusVector[0] == 1 && r > 0 &&
                !StatusHasCode(FStatusVector, {isc_bad_stmt_handle_code, isc_dsql_cursor_close_err_code}) &&
                raiseError)
                db->Call(r, true, FStatusVector);
        }
    } catch (...) {
        // The state is reset before the error goes on, so the statement counts as closed even when
        // the server call failed.
        FEOF = false;
        FBOF = false;
        FOpen = false;
        FRecordCount = 0;
        throw;
    }
    FEOF = false;
    FBOF = false;
    FOpen = false;
    FRecordCount = 0;
}

void TIBSQL::DoFreeHandle(bool raiseError) {
    try {
        TIBDatabase* db = Database();
        // Without a connection the server is not called; the handle is simply forgotten below.
        if (FHandle && db && db->Connected()) {
            const ISC_STATUS r =
                Call(GDSLibrary()->isc_dsql_free_statement(FStatusVector.data(), &FHandle, DSQL_drop), false);
            // A lost connection is not raised here, nor is an unknown handle, since neither leaves
            // a statement that could be dropped.
            if (FStatusVector[0] == 1 && r > 0 && FStatusVector[1] != isc_bad_stmt_handle_code &&
                FStatusVector[1] != isc_lost_db_connection_code && raiseError)
                db->Call(r, true, FStatusVector);
        }
    } catch (...) {
        FPrepared = false;
        FHandle = 0;
        throw;
    }
    FPrepared = false;
    FHandle = 0;
}

TIBXSQLDA& TIBSQL::Params() {
    TIBTransaction* tr = Transaction();
    if (!tr) RaiseClientError(ibxeTransactionNotAssigned);
    const bool started = !tr->InTransaction();
    if (started) tr->StartTransaction();
    if (!FPrepared) Prepare();
    // Ends only a transaction started here; one that was already running is left alone. The
    // statement stays prepared after the commit, so the returned parameters can be filled before
    // ExecQuery.
    if (started) tr->Commit();
    return *FSQLParams;
}

TIBXSQLVAR& TIBSQL::ParamByName(const QString& name) {
    // Unlike Params, this starts no transaction, so on an unprepared statement Prepare's
    // transaction check applies.
    if (!FPrepared) Prepare();
    TIBXSQLVAR* v = FSQLParams->FindVar(name);
    if (!v) RaiseClientError(46, {name});
    return *v;
}

TIBXSQLVAR& TIBSQL::FieldByName(const QString& name) {
    const int i = GetFieldIndex(name);
    if (i < 0) RaiseClientError(46, {name});
    return GetFields(i);
}

TIBXSQLVAR& TIBSQL::GetFields(int index) {
    if (index < 0 || index >= FieldCount()) RaiseClientError(46, {QString::number(index)});
    return FSQLRecord->Vars(index);
}

int TIBSQL::GetFieldIndex(const QString& name) const {
    // The wanted name is normalised for the dialect before the exact comparison. If several
    // columns share a name, the first one is found.
    const QString wanted = NormalizeSQLName(name, SQLDialect());
    for (int i = 0; i < FSQLRecord->Count(); ++i)
        if (FSQLRecord->Vars(i).Name() == wanted) return i;
    return -1;
}

// Gives -1 when unprepared, when the reply is not the expected one, and for kinds other than
// update, delete and insert.
int TIBSQL::RowsAffected() {
    if (!FPrepared) return -1;
    const char item = isc_info_sql_records;
    QByteArray reply(1049, '\0');
    IGDSLibrary* lib = GDSLibrary();
    Call(lib->isc_dsql_sql_info(FStatusVector.data(), &FHandle, 1, &item, static_cast<short>(reply.size()),
                                reply.data()),
         true);
    if (static_cast<quint8>(reply[0]) != isc_info_sql_records) return -1;
    // After a 3-byte header come 7-byte entries: item, two-byte length, four-byte count. The count
    // of the first is at 3 + 3 = 6, the second at 13 and the fourth at 27; the third, at 20, is
    // not used.
    switch (FSQLType) {
    case SQLUpdate: return lib->isc_vax_integer(reply.constData() + 6, 4);
    case SQLDelete: return lib->isc_vax_integer(reply.constData() + 13, 4);
    case SQLInsert: return lib->isc_vax_integer(reply.constData() + 27, 4);
    default: return -1;
    }
}

// Other statement kinds, and unprepared statements, give an empty string rather than an error.
QString TIBSQL::Plan() {
    if (!FPrepared || !(FSQLType == SQLSelect || FSQLType == SQLUpdate || FSQLType == SQLDelete ||
                        FSQLType == SQLSelectForUpdate))
        return QString();
    const char item = isc_info_sql_get_plan;
    QByteArray reply(16385, '\0');
    IGDSLibrary* lib = GDSLibrary();
    Call(lib->isc_dsql_sql_info(FStatusVector.data(), &FHandle, 1, &item, static_cast<short>(reply.size()),
                                reply.data()),
         true);
    if (static_cast<quint8>(reply[0]) != isc_info_sql_get_plan)
        throw EIBPlanError(116, ClientErrorText(116));
    const int length = lib->isc_vax_integer(reply.constData() + 1, 2);
    // The length comes from the reply, so it is checked against the buffer before that many bytes
    // are read after the 3-byte header.
    if (length < 0 || 3 + length > reply.size()) throw EIBPlanError(116, ClientErrorText(116));
    QString plan = FromAnsi(reply.constData() + 3, length);
    // Blanks and control characters at both ends go.
    qsizetype b = 0, e = plan.size();
    while (b < e && plan[b] <= u' ') ++b;
    while (e > b && plan[e - 1] <= u' ') --e;
    return plan.mid(b, e - b);
}
