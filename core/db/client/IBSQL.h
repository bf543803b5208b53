#pragma once
// One SQL statement: its text with named parameters (":name"), turned into
// positional markers, prepared once on the server and executed many times in
// a transaction; for a select, a cursor walked row by row. Parameter and
// column values live in two value areas (TIBXSQLDA). The write hook of the
// database runs before every INSERT and UPDATE, the read hook after every
// fetched row. A statement belongs to the thread of its connection.

#include "core/db/client/IBBase.h"
#include "core/db/client/IBError.h"
#include "core/platform/NotifyEvent.h"
#include "core/platform/StringList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ibase.h>
#include <memory>

class TIBDatabase;
class TIBTransaction;
class TIBXSQLDA;
class TIBXSQLVAR;
class IGDSLibrary;

// Statement kinds, numbered as the server's isc_info_sql_stmt_type codes.
enum TIBSQLTypes {
    SQLUnknown,
    SQLSelect,
    SQLInsert,
    SQLUpdate,
    SQLDelete,
    SQLDDL,
    SQLGetSegment,
    SQLPutSegment,
    SQLExecProcedure,
    SQLStartTransaction,
    SQLCommit,
    SQLRollback,
    SQLSelectForUpdate,
    SQLSetGenerator,
};

// The parameter scan: the text with every named parameter replaced by "?",
// and the names in order. Raises client error 55 for an unterminated comment
// or string and for a missing name (unless names are generated).
struct TParamScan {
    QString ProcessedSQL;
    QStringList Names;
};
TParamScan ScanParams(const QString& sql, bool generateParamNames);

class TIBSQL : public TObject {
public:
    // An owner that is a TIBDatabase becomes the database, a TIBTransaction the transaction.
    explicit TIBSQL(TObject* owner = nullptr);
    ~TIBSQL() override;
    TIBSQL(const TIBSQL&) = delete;
    TIBSQL& operator=(const TIBSQL&) = delete;

    TIBDatabase* Database() const { return FBase.Database(); }
    void SetDatabase(TIBDatabase* value);
    TIBTransaction* Transaction() const { return FBase.Transaction(); }
    void SetTransaction(TIBTransaction* value);
    bool GoToFirstRecordOnExecute() const { return FGoToFirstRecordOnExecute; }
    void SetGoToFirstRecordOnExecute(bool value) { FGoToFirstRecordOnExecute = value; }
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool value) { FParamCheck = value; }
    bool GenerateParamNames() const { return FGenerateParamNames; }
    void SetGenerateParamNames(bool value) { FGenerateParamNames = value; }
    // The text as written. Changing its lines directly always unprepares;
    // SetSQL with the same lines changes nothing.
    TStringList& SQL() { return FSQL; }
    void SetSQL(const QStringList& lines);
    void SetSQL(const QString& text) { SetSQL(QStringList{text}); }
    TNotifyEvent OnSQLChanging;

    bool Bof() const { return FBOF; }
    bool Eof() const { return FEOF || !FOpen; }
    bool Open() const { return FOpen; }
    bool Prepared() const { return FPrepared; }
    int RecordCount() const { return FRecordCount; }
    int RowsAffected();
    int FieldCount() const;
    TIBSQLTypes SQLType() const { return FSQLType; }
    isc_stmt_handle Handle() const { return FHandle; }
    isc_stmt_handle* HandleAddress() { return &FHandle; }
    isc_db_handle* DBHandle() { return FBase.DBHandle(); }
    isc_tr_handle* TRHandle() { return FBase.TRHandle(); }
    QString Plan();
    QString UniqueRelationName() const;
    const QStringList& ProcessedSQL() const { return FProcessedSQL; }

    // Prepares in a short transaction of its own when idle.
    TIBXSQLDA& Params();
    TIBXSQLVAR& Fields(int index) { return GetFields(index); }
    int FieldIndex(const QString& name) const { return GetFieldIndex(name); }
    TIBXSQLVAR& GetFields(int index);
    int GetFieldIndex(const QString& name) const;

    void Prepare();
    void ExecQuery();
    // The output area after a fetched row, null when none was fetched.
    TIBXSQLDA* Next();
    void Close() { DoClose(true); }
    void FreeHandle() { DoFreeHandle(true); }
    void Unprepare() { DoFreeHandle(true); }
    TIBXSQLDA& Current() { return *FSQLRecord; }
    TIBXSQLVAR& ParamByName(const QString& name);
    TIBXSQLVAR& FieldByName(const QString& name);
    ISC_STATUS Call(ISC_STATUS ErrCode, bool RaiseError);
    TStatusVector& StatusVector() { return FStatusVector; }
    void CheckClosed();
    void CheckOpen();
    void CheckValidStatement();
    QString GetUniqueRelationName() const { return UniqueRelationName(); }

    // The database's binding, dialect and code page, for the value areas.
    IGDSLibrary* GDSLibrary() const;
    int SQLDialect() const;
    int CharacterSetCodePage() const;

private:
    // ExecQuery's work; ExecQuery marks the transaction when it fails.
    void ExecQueryInTransaction();
    void DoClose(bool raiseError);
    void DoFreeHandle(bool raiseError);
    void PrepareText(const QByteArray& text);
    QByteArray EncodedSQL() const;

    TIBBase FBase;
    bool FBOF = false;
    bool FEOF = false;
    bool FGoToFirstRecordOnExecute = true;
    bool FOpen = false;
    bool FPrepared = false;
    int FRecordCount = 0;
    isc_stmt_handle FHandle = 0;
    TStringList FSQL;
    bool FParamCheck = true;
    QStringList FProcessedSQL;
    std::unique_ptr<TIBXSQLDA> FSQLParams;
    std::unique_ptr<TIBXSQLDA> FSQLRecord;
    TIBSQLTypes FSQLType = SQLUnknown;
    bool FGenerateParamNames = false;
    TStatusVector FStatusVector{};
};
