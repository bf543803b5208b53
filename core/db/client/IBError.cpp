/*
 * Maps two kinds of failure onto the exception family: errors the components detect themselves,
 * whose texts come from a fixed table indexed by error number, and errors the client library
 * reports in a status vector. For the second kind, the engine code, the SQL code and the
 * interpreted text are all read from the same vector before the exception class is chosen.
 * StatusHasCode stands apart: it only searches a vector and raises nothing.
 */
#include "core/db/client/IBError.h"

#include "core/db/client/GDSLibrary.h"
#include "core/platform/AnsiCodePage.h"

#include <vector>

namespace {
// The component set's own English texts, by client error number.
const char* const ClientErrorTexts[IBClientErrorCount] = {
    "Unknown error",
    "InterBase library %s not found in the path. Please install InterBase to use this functionality",
    "InterBase Install DLL ibinstall.dll not found in the path. Please install InterBase 6 to use this "
    "functionality",
    "%s is an InterBase 6 function. Please upgrade to InterBase 6 to use this functonality",
    "Unsupported feature",
    "Not permitted",
    "Temporary file access error",
    "Database connection timed out",
    "Cannot set database",
    "Cannot set transaction",
    "Operation cancelled at user's request",
    "DPB Constant (isc_dpb_%s) is unsupported",
    "DPB Constant (%d) is unknown",
    "TPB Constant (isc_tpb_%s) is unsupported",
    "TPB Constant (%d) is unknown",
    "Cannot perform operation -- DB is not open",
    "Cannot perform operation -- DB is currently open",
    "Database name is missing",
    "Transaction is not active",
    "Transaction is active",
    "Timeout values cannot be negative",
    "No databases are listed in transaction component",
    "Updating wrong database",
    "Updating wrong transaction. Unique transaction expected in set",
    "Database not assigned",
    "Transaction not assigned",
    "XSQLDA index out of range",
    "XSQLDA name does not exist (%s)",
    "End of file",
    "Beginning of file",
    "Invalid statement handle",
    "IBSQL Open",
    "IBSQL Closed",
    "Dataset open",
    "Dataset closed",
    "Unknown SQL Data type (%d)",
    "Invalid column index (index exceeds permitted range)",
    "Invalid parameter index (index exceeds permitted range)",
    "Invalid data conversion",
    "Column cannot be set to null (%s)",
    "Blob stream cannot be read",
    "Blob stream cannot be written",
    "Empty query",
    "Cannot \"open\" a non-select statement. Use ExecQuery",
    "No access to field \"%s\"",
    "Field \"%s\" is read-only",
    "Field \"%s\" not found",
    "Not in edit mode",
    "Cannot insert into dataset. (No insert query)",
    "Cannot post. (No update/insert query)",
    "Cannot update. (No update query)",
    "Cannot delete from dataset. (No delete query)",
    "Cannot refresh row. (No refresh query)",
    "Buffer not set",
    "Circular references not permitted",
    "SQL Parse Error:\r\n\r\n%s",
    "User abort",
    "Data set is uni-directional",
    "Cannot create shared resource. (Windows error %d)",
    "Windows API error. (Windows error %d [$%.8x])",
    "Column lists do not match",
    "Column types don't match. (From index: %d; To index: %d)",
    "Can't end a shared transaction unless it is forced and equal to the transaction's TimeoutAction",
    "Unsupported Field Type",
    "Circular DataLink Reference",
    "Empty SQL Statement",
    "use Open for a Select Statement",
    "Required Param value not set",
    "No Stored Procedure Name assigned",
    "use ExecProc for Procedure; use TQuery for Select procedures",
    "Update Failed",
    "CachedUpdates not enabled",
    "Request is not live - cannot modify",
    "No Provider",
    "No Records Affected",
    "No Table Name assigned",
    "Cannot Create Primary Index; are created automatically",
    "Cannot Drop System Index",
    "Table Name Mismatch",
    "Index Field Missing",
    "Cannot Cancel events while processing",
    "Invalid Event",
    "Exceded Maximum Event limits",
    "No Events Registered",
    "Invalid Queueing",
    "Invalid Registration",
    "Invalid Batch Move",
    "SQL Dialect Invalid",
    "SPB Constant Not supported",
    "SPB Constant Unknown",
    "Cannot perform operation -- service is not attached",
    "Cannot perform operation -- service is attached",
    "Server Name Missing",
    "Query Parameters missing or incorrect",
    "start Parameters missing or incorrect",
    "Unexpected Output buffer value",
    "Generic ServiceStart not applicable: Use Specific Procedures to set configuration params",
    "SQL Monitor Instance is already present",
    "Cannot print value",
    "SEOFReached",
    "EOF in comment detected",
    "EOF in string detected",
    "Parameter name expected",
    "Successful execution",
    "EVexaError %s",
    "No Install Options selected",
    "DestinationDirectory is not set",
    "SourceDirectory is not set",
    "Uninstall File Name is not set",
    "%s component requires Client to function properly",
    "%s component requires Server to function properly",
    "Invalid option specified",
    "Unexpected onError return value",
    "Unexpected onStatus return value",
    "DPB Constant (%s) is unknown",
    "TPB Constant (%s) is unknown",
    "Unknown Error - Can't retrieve plan",
    "Size Mismatch - Field %s size is too small for data",
    "Events already registered",
    "Trying to store a string of length %d into a field that can only contain %d",
    "%s is an InterBase 6.5 function. Please upgrade to InterBase 6.5 to use this functonality",
    "%s is an InterBase 7.0 function. Please upgrade to InterBase 7.0 to use this functonality",
    "%s is not a registered server type",
    "Invalid library type assigned.  Valid strings are %s",
};
// isc_interprete is given no buffer length, so this is all the room a single message piece has.
constexpr int InterpreteBufferSize = 20480;
} // namespace

// The number is the position in the table, so inserting or removing a text shifts every later one
// away from its ibxe constant. For example, ibxeFieldNotFound is 46 and must stay on the "not
// found" text.
QString ClientErrorText(int number) {
    if (number < 0 || number >= IBClientErrorCount) return QString();
    return QString::fromLatin1(ClientErrorTexts[number]);
}

// The two-argument constructor leaves the engine code at 0, so a closed database gives SQLCode 15
// and IBErrorCode 0. The arguments must suit the placeholders of the chosen text: number 119 needs
// two integers, number 15 needs none.
void RaiseClientError(int number, std::initializer_list<TFormatArg> args) {
    throw EIBClientError(number, FormatText(ClientErrorText(number), args));
}

int StatusEngineCode(const TStatusVector& status) {
    // ISC_STATUS is pointer-wide, so on 64-bit builds the value is narrowed explicitly. Element 0
    // is not looked at: the result is an engine code only if the vector opens with an isc_arg_gds
    // pair.
    return static_cast<int>(static_cast<qint32>(status[1]));
}

QString InterpretStatusVector(const TStatusVector& status, IGDSLibrary& library) {
    // isc_interprete walks a copy: it moves the cursor on and may not write
    // past the vector's end marker.
    TStatusVector copy = status;
    ISC_STATUS* cursor = copy.data();
    // The extra byte gives the terminator written after each call a slot of its own.
    std::vector<char> buffer(InterpreteBufferSize + 1, 0);
    QString message;
    // Each call yields one piece of text and advances the cursor; a result of zero or less means
    // nothing is left. A vector without messages therefore gives an empty string.
    while (library.isc_interprete(buffer.data(), &cursor) > 0) {
        buffer[InterpreteBufferSize] = 0;
        // Pieces "A" and "B." become "A", CR LF, "B" once the final dot is dropped. A piece that
        // already ends in a line feed gets no second break.
        if (!message.isEmpty() && !message.endsWith(u'\n')) message += QStringLiteral("\r\n");
        message += FromAnsi(buffer.data());
        // The piece just read is kept, but another call would start reading outside the copy.
        if (cursor < copy.data() || cursor >= copy.data() + copy.size()) break;
    }
    if (message.endsWith(u'.')) message.chop(1);
    return message;
}

// The role error is a sibling of EIBInterBaseError, not a subclass, so a handler for
// EIBInterBaseError does not catch -551; EIBError covers both.
void RaiseEngineError(int sqlCode, int engineCode, const QString& message) {
    if (sqlCode == -551) throw EIBInterBaseRoleError(sqlCode, engineCode, message);
    throw EIBInterBaseError(sqlCode, engineCode, message);
}

// Throws whatever the vector holds, even one that reports success, so the caller must have
// established the failure first.
void RaiseEngineError(const TStatusVector& status, IGDSLibrary& library) {
    const int engineCode = StatusEngineCode(status);
    const int sqlCode = library.isc_sqlcode(status.data());
    RaiseEngineError(sqlCode, engineCode, InterpretStatusVector(status, library));
}

bool StatusHasCode(const TStatusVector& status, std::initializer_list<ISC_LONG> codes) {
    int i = 0;
    while (i < IBStatusVectorLength) {
        const ISC_STATUS type = status[i];
        // Slots after the end marker may be leftovers and are not examined.
        if (type == isc_arg_end) return false;
        if (type == isc_arg_cstring) {
            // A counted string takes three slots: type, length and pointer. Stepping by two would
            // read the pointer as the next argument type.
            i += 3;
        } else if (type == isc_arg_gds || type == isc_arg_number) {
            // A type in slot 19 would have its value in slot 20, beyond the array.
            if (i + 1 >= IBStatusVectorLength) return false;
            for (ISC_LONG code : codes)
                if (status[i + 1] == code) return true;
            i += 2;
        } else {
            // Other arguments are also pairs, but their value can be a pointer, so it is not
            // compared. In {gds, 335544721, string, pointer, gds, 335544726, end}, a search for
            // 335544726 visits slots 0, 2 and 4 and matches at 4.
            i += 2;
        }
    }
    return false;
}
