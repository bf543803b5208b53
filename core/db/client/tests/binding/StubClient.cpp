// A stand-in for the client library. Each entry records its name and
// returns StubResult, so a test sees which symbol a binding slot reached.
// The build makes one file per client generation from the STUB_* switches;
// a definition such as isc_dsql_prepare=hidden_isc_dsql_prepare leaves one
// entry out under its own name. Prototypes are held to ibase.h wherever it
// declares the entry.

#include "StubClient.h"

#include <cstdarg>

namespace {
const char* LastCall = "";
StubEventCall EventCall;
} // namespace

#define STUB_VALUE(R, N, P)                                                                                  \
    extern "C" R N P {                                                                                       \
        LastCall = #N;                                                                                       \
        return StubResult;                                                                                   \
    }
#define STUB_VOID(N, P)                                                                                      \
    extern "C" void N P {                                                                                    \
        LastCall = #N;                                                                                       \
    }

extern "C" const char* stub_last_call() {
    return LastCall;
}
extern "C" const StubEventCall* stub_event_call() {
    return &EventCall;
}

// Reads exactly the fifteen name slots the binding always passes and answers
// how many of them were set.
extern "C" ISC_LONG isc_event_block(ISC_UCHAR** eventBuffer, ISC_UCHAR** resultBuffer, ISC_USHORT count,
                                    ...) {
    LastCall = "isc_event_block";
    EventCall.EventBuffer = eventBuffer;
    EventCall.ResultBuffer = resultBuffer;
    EventCall.Count = count;
    ISC_LONG named = 0;
    va_list names;
    va_start(names, count);
    for (const char*& slot : EventCall.Names) {
        slot = va_arg(names, const char*);
        if (slot) ++named;
    }
    va_end(names);
    return named;
}

// The entries every client has.
STUB_VALUE(int, BLOB_get, (FB_BLOB_STREAM))
STUB_VALUE(int, BLOB_put, (ISC_SCHAR, FB_BLOB_STREAM))
STUB_VALUE(ISC_LONG, isc_sqlcode, (const ISC_STATUS*))
STUB_VOID(isc_sql_interprete, (short, ISC_SCHAR*, short))
STUB_VALUE(ISC_LONG, isc_interprete, (ISC_SCHAR*, ISC_STATUS**))
STUB_VALUE(ISC_LONG, isc_vax_integer, (const ISC_SCHAR*, short))
STUB_VALUE(ISC_STATUS, isc_blob_info,
           (ISC_STATUS*, isc_blob_handle*, short, const ISC_SCHAR*, short, ISC_SCHAR*))
STUB_VALUE(ISC_STATUS, isc_open_blob2,
           (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, isc_blob_handle*, ISC_QUAD*, ISC_USHORT,
            const ISC_UCHAR*))
STUB_VALUE(ISC_STATUS, isc_close_blob, (ISC_STATUS*, isc_blob_handle*))
STUB_VALUE(ISC_STATUS, isc_get_segment,
           (ISC_STATUS*, isc_blob_handle*, unsigned short*, unsigned short, ISC_SCHAR*))
STUB_VALUE(ISC_STATUS, isc_put_segment, (ISC_STATUS*, isc_blob_handle*, unsigned short, const ISC_SCHAR*))
STUB_VALUE(ISC_STATUS, isc_create_blob2,
           (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, isc_blob_handle*, ISC_QUAD*, short,
            const ISC_SCHAR*))
STUB_VALUE(ISC_STATUS, isc_cancel_blob, (ISC_STATUS*, isc_blob_handle*))
STUB_VALUE(ISC_STATUS, isc_array_gen_sdl,
           (ISC_STATUS*, const ISC_ARRAY_DESC*, ISC_SHORT*, ISC_UCHAR*, ISC_SHORT*))
STUB_VALUE(ISC_STATUS, isc_array_get_slice,
           (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, ISC_QUAD*, const ISC_ARRAY_DESC*, void*, ISC_LONG*))
STUB_VALUE(ISC_STATUS, isc_array_lookup_bounds,
           (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, const ISC_SCHAR*, const ISC_SCHAR*, ISC_ARRAY_DESC*))
STUB_VALUE(ISC_STATUS, isc_array_lookup_desc,
           (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, const ISC_SCHAR*, const ISC_SCHAR*, ISC_ARRAY_DESC*))
STUB_VALUE(ISC_STATUS, isc_array_set_desc,
           (ISC_STATUS*, const ISC_SCHAR*, const ISC_SCHAR*, const short*, const short*, const short*,
            ISC_ARRAY_DESC*))
STUB_VALUE(ISC_STATUS, isc_array_put_slice,
           (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, ISC_QUAD*, const ISC_ARRAY_DESC*, void*, ISC_LONG*))
STUB_VOID(isc_blob_default_desc, (ISC_BLOB_DESC*, const ISC_UCHAR*, const ISC_UCHAR*))
STUB_VALUE(ISC_STATUS, isc_blob_gen_bpb,
           (ISC_STATUS*, const ISC_BLOB_DESC*, const ISC_BLOB_DESC*, unsigned short, ISC_UCHAR*,
            unsigned short*))
STUB_VALUE(ISC_STATUS, isc_blob_lookup_desc,
           (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, const ISC_UCHAR*, const ISC_UCHAR*, ISC_BLOB_DESC*,
            ISC_UCHAR*))
STUB_VALUE(ISC_STATUS, isc_blob_set_desc,
           (ISC_STATUS*, const ISC_UCHAR*, const ISC_UCHAR*, short, short, short, ISC_BLOB_DESC*))
STUB_VOID(isc_decode_date, (const ISC_QUAD*, void*))
STUB_VOID(isc_encode_date, (const void*, ISC_QUAD*))
STUB_VALUE(ISC_STATUS, isc_dsql_free_statement, (ISC_STATUS*, isc_stmt_handle*, unsigned short))
STUB_VALUE(ISC_STATUS, isc_dsql_execute2,
           (ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short, const XSQLDA*, const XSQLDA*))
STUB_VALUE(ISC_STATUS, isc_dsql_execute,
           (ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short, const XSQLDA*))
STUB_VALUE(ISC_STATUS, isc_dsql_set_cursor_name,
           (ISC_STATUS*, isc_stmt_handle*, const ISC_SCHAR*, unsigned short))
STUB_VALUE(ISC_STATUS, isc_dsql_fetch, (ISC_STATUS*, isc_stmt_handle*, unsigned short, const XSQLDA*))
STUB_VALUE(ISC_STATUS, isc_dsql_sql_info,
           (ISC_STATUS*, isc_stmt_handle*, short, const ISC_SCHAR*, short, ISC_SCHAR*))
STUB_VALUE(ISC_STATUS, isc_dsql_alloc_statement2, (ISC_STATUS*, isc_db_handle*, isc_stmt_handle*))
STUB_VALUE(ISC_STATUS, isc_dsql_prepare,
           (ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short, const ISC_SCHAR*, unsigned short,
            XSQLDA*))
STUB_VALUE(ISC_STATUS, isc_dsql_describe_bind, (ISC_STATUS*, isc_stmt_handle*, unsigned short, XSQLDA*))
STUB_VALUE(ISC_STATUS, isc_dsql_describe, (ISC_STATUS*, isc_stmt_handle*, unsigned short, XSQLDA*))
STUB_VALUE(ISC_STATUS, isc_dsql_execute_immediate,
           (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, unsigned short, const ISC_SCHAR*, unsigned short,
            const XSQLDA*))
STUB_VALUE(ISC_STATUS, isc_drop_database, (ISC_STATUS*, isc_db_handle*))
STUB_VALUE(ISC_STATUS, isc_detach_database, (ISC_STATUS*, isc_db_handle*))
STUB_VALUE(ISC_STATUS, isc_attach_database,
           (ISC_STATUS*, short, const ISC_SCHAR*, isc_db_handle*, short, const ISC_SCHAR*))
STUB_VALUE(ISC_STATUS, isc_database_info,
           (ISC_STATUS*, isc_db_handle*, short, const ISC_SCHAR*, short, ISC_SCHAR*))
STUB_VALUE(ISC_STATUS, isc_start_multiple, (ISC_STATUS*, isc_tr_handle*, short, void*))
STUB_VALUE(ISC_STATUS, isc_commit_transaction, (ISC_STATUS*, isc_tr_handle*))
STUB_VALUE(ISC_STATUS, isc_commit_retaining, (ISC_STATUS*, isc_tr_handle*))
STUB_VALUE(ISC_STATUS, isc_rollback_transaction, (ISC_STATUS*, isc_tr_handle*))
STUB_VALUE(ISC_STATUS, isc_cancel_events, (ISC_STATUS*, isc_db_handle*, ISC_LONG*))
STUB_VALUE(ISC_STATUS, isc_que_events,
           (ISC_STATUS*, isc_db_handle*, ISC_LONG*, short, const ISC_UCHAR*, ISC_EVENT_CALLBACK, void*))
STUB_VOID(isc_event_counts, (ISC_ULONG*, short, ISC_UCHAR*, const ISC_UCHAR*))
STUB_VALUE(ISC_LONG, isc_free, (ISC_SCHAR*))
STUB_VALUE(ISC_STATUS, isc_add_user, (ISC_STATUS*, const USER_SEC_DATA*))
STUB_VALUE(ISC_STATUS, isc_delete_user, (ISC_STATUS*, const USER_SEC_DATA*))
STUB_VALUE(ISC_STATUS, isc_modify_user, (ISC_STATUS*, const USER_SEC_DATA*))
STUB_VALUE(ISC_STATUS, isc_prepare_transaction, (ISC_STATUS*, isc_tr_handle*))
STUB_VALUE(ISC_STATUS, isc_prepare_transaction2, (ISC_STATUS*, isc_tr_handle*, ISC_USHORT, const ISC_UCHAR*))
STUB_VALUE(ISC_STATUS, isc_transaction_info,
           (ISC_STATUS*, isc_tr_handle*, short, const ISC_SCHAR*, short, ISC_SCHAR*))

#ifdef STUB_IB60
STUB_VALUE(ISC_STATUS, isc_rollback_retaining, (ISC_STATUS*, isc_tr_handle*))
STUB_VALUE(ISC_STATUS, isc_service_attach,
           (ISC_STATUS*, unsigned short, const ISC_SCHAR*, isc_svc_handle*, unsigned short, const ISC_SCHAR*))
STUB_VALUE(ISC_STATUS, isc_service_detach, (ISC_STATUS*, isc_svc_handle*))
STUB_VALUE(ISC_STATUS, isc_service_query,
           (ISC_STATUS*, isc_svc_handle*, isc_resv_handle*, unsigned short, const ISC_SCHAR*, unsigned short,
            const ISC_SCHAR*, unsigned short, ISC_SCHAR*))
STUB_VALUE(ISC_STATUS, isc_service_start,
           (ISC_STATUS*, isc_svc_handle*, isc_resv_handle*, unsigned short, const ISC_SCHAR*))
STUB_VOID(isc_decode_sql_date, (const ISC_DATE*, void*))
STUB_VOID(isc_decode_sql_time, (const ISC_TIME*, void*))
STUB_VOID(isc_decode_timestamp, (const ISC_TIMESTAMP*, void*))
STUB_VOID(isc_encode_sql_date, (const void*, ISC_DATE*))
STUB_VOID(isc_encode_sql_time, (const void*, ISC_TIME*))
STUB_VOID(isc_encode_timestamp, (const void*, ISC_TIMESTAMP*))
#endif

#ifdef STUB_CLIENT_MAJOR
STUB_VOID(isc_get_client_version, (ISC_SCHAR*))
extern "C" int isc_get_client_major_version() {
    LastCall = "isc_get_client_major_version";
    return STUB_CLIENT_MAJOR;
}
extern "C" int isc_get_client_minor_version() {
    LastCall = "isc_get_client_minor_version";
    return STUB_CLIENT_MINOR;
}
#endif

// The array and blob descriptor entries of the 7.0 clients (not in ibase.h).
#ifdef STUB_IB70
STUB_VALUE(ISC_STATUS, isc_array_gen_sdl2, (ISC_STATUS*, const void*, ISC_SHORT*, ISC_UCHAR*, ISC_SHORT*))
STUB_VALUE(ISC_STATUS, isc_array_get_slice2,
           (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, ISC_QUAD*, const void*, void*, ISC_LONG*))
STUB_VALUE(ISC_STATUS, isc_array_lookup_bounds2,
           (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, const ISC_SCHAR*, const ISC_SCHAR*, void*))
STUB_VALUE(ISC_STATUS, isc_array_lookup_desc2,
           (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, const ISC_SCHAR*, const ISC_SCHAR*, void*))
STUB_VALUE(ISC_STATUS, isc_array_set_desc2,
           (ISC_STATUS*, const ISC_SCHAR*, const ISC_SCHAR*, const short*, const short*, const short*, void*))
STUB_VALUE(ISC_STATUS, isc_array_put_slice2,
           (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, ISC_QUAD*, const void*, void*, ISC_LONG*))
STUB_VOID(isc_blob_default_desc2, (void*, const ISC_UCHAR*, const ISC_UCHAR*))
STUB_VALUE(ISC_STATUS, isc_blob_gen_bpb2,
           (ISC_STATUS*, const void*, const void*, unsigned short, ISC_UCHAR*, unsigned short*))
STUB_VALUE(ISC_STATUS, isc_blob_lookup_desc2,
           (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, const ISC_UCHAR*, const ISC_UCHAR*, void*,
            ISC_UCHAR*))
STUB_VALUE(ISC_STATUS, isc_blob_set_desc2,
           (ISC_STATUS*, const ISC_UCHAR*, const ISC_UCHAR*, short, short, short, void*))
#endif

#ifdef STUB_IB71
STUB_VALUE(ISC_STATUS, isc_start_savepoint, (ISC_STATUS*, isc_tr_handle*, const ISC_SCHAR*))
STUB_VALUE(ISC_STATUS, isc_release_savepoint, (ISC_STATUS*, isc_tr_handle*, const ISC_SCHAR*))
STUB_VALUE(ISC_STATUS, isc_rollback_savepoint, (ISC_STATUS*, isc_tr_handle*, const ISC_SCHAR*, ISC_USHORT))
#endif

#ifdef STUB_IB2007
STUB_VALUE(ISC_STATUS, isc_dsql_batch_execute_immed,
           (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, unsigned short, ISC_ULONG, const ISC_SCHAR* const*,
            ISC_ULONG*))
STUB_VALUE(ISC_STATUS, isc_dsql_batch_execute,
           (ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short, XSQLDA*, unsigned short, XSQLVAR**,
            ISC_ULONG*))
#endif
