#pragma once
// The exception family of the database components, the table of client
// errors they detect themselves, and how a status vector becomes an error.

#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"

#include <array>
#include <ibase.h>
#include <initializer_list>

class IGDSLibrary;

// The status vector every client call fills: argument type / value pairs,
// ending with type 0.
constexpr int IBStatusVectorLength = 20;
using TStatusVector = std::array<ISC_STATUS, IBStatusVectorLength>;

class EIBError : public EVexaError {
public:
    EIBError(int sqlCode, QString message) : EIBError(sqlCode, 0, std::move(message)) {}
    EIBError(int sqlCode, int ibErrorCode, QString message)
        : EVexaError(std::move(message)), FSQLCode(sqlCode), FIBErrorCode(ibErrorCode) {}
    int SQLCode() const noexcept { return FSQLCode; }
    int IBErrorCode() const noexcept { return FIBErrorCode; }

private:
    int FSQLCode;
    int FIBErrorCode;
};

class EIBInterBaseError : public EIBError {
public:
    using EIBError::EIBError;
};

// An engine error with SQL code -551: no permission.
class EIBInterBaseRoleError : public EIBError {
public:
    using EIBError::EIBError;
};

class EIBClientError : public EIBError {
public:
    using EIBError::EIBError;
};

class EIBPlanError : public EIBError {
public:
    using EIBError::EIBError;
};

// Numbers of the client errors the components raise by name.
enum TIBClientErrorCode {
    ibxeUnknownError = 0,
    ibxeGDSLibraryNotFound = 1,
    ibxeIB60feature = 3,
    ibxeNotSupported = 4,
    ibxeNotPermitted = 5,
    ibxeOperationCancelled = 10,
    ibxeDPBConstantNotSupported = 11,
    ibxeTPBConstantNotSupported = 13,
    ibxeDatabaseClosed = 15,
    ibxeDatabaseOpen = 16,
    ibxeDatabaseNameMissing = 17,
    ibxeNotInTransaction = 18,
    ibxeInTransaction = 19,
    ibxeTimeoutNegative = 20,
    ibxeNoDatabasesInTransaction = 21,
    ibxeDatabaseNotAssigned = 24,
    ibxeTransactionNotAssigned = 25,
    ibxeXSQLDAIndexOutOfRange = 26,
    ibxeIBSQLIsOpen = 31,
    ibxeIBSQLNotOpen = 32,
    ibxeUnknownSQLDataType = 35,
    ibxeInvalidDataConversion = 38,
    ibxeBlobCannotBeRead = 40,
    ibxeBlobCannotBeWritten = 41,
    ibxeEmptyQuery = 42,
    ibxeFieldNotFound = 46,
    ibxeSQLParseError = 55,
    ibxeNoTableName = 75,
    ibxeInvalidEvent = 81,
    ibxeSQLDialectInvalid = 87,
    ibxeDPBConstantUnknownEx = 114,
    ibxeTPBConstantUnknownEx = 115,
    ibxeCannotGetPlan = 116,
    ibxeEventAlreadyRegistered = 118,
    ibxeStringTooLarge = 119,
};

constexpr int IBClientErrorCount = 124;
// The message format of client error n (0 to 123); empty outside the table.
QString ClientErrorText(int number);

// Formats client error n with its arguments and raises EIBClientError with
// SQL code n.
[[noreturn]] void RaiseClientError(int number, std::initializer_list<TFormatArg> args = {});

// Composes the interpreted text of a status vector: its pieces joined by
// CR LF, one final "." dropped.
QString InterpretStatusVector(const TStatusVector& status, IGDSLibrary& library);
// The engine code carried by a status vector (the low 32 bits of element 1).
int StatusEngineCode(const TStatusVector& status);

// Raises EIBInterBaseRoleError (SQL code -551) or EIBInterBaseError.
[[noreturn]] void RaiseEngineError(const TStatusVector& status, IGDSLibrary& library);
[[noreturn]] void RaiseEngineError(int sqlCode, int engineCode, const QString& message);

// Whether the vector carries one of the codes as an error or number argument.
bool StatusHasCode(const TStatusVector& status, std::initializer_list<ISC_LONG> codes);

// Engine codes the components recognise.
constexpr ISC_LONG isc_lost_db_connection_code = 335544741;
constexpr ISC_LONG isc_net_read_err_code = 335544726;
constexpr ISC_LONG isc_net_write_err_code = 335544727;
constexpr ISC_LONG isc_network_error_code = 335544721;
constexpr ISC_LONG isc_segment_code = 335544366;
