/*
 * Loads the InterBase or Firebird client library at run time, binds its functions by name and
 * forwards calls to them. Loading maps the file, works out the client's version from what it
 * exports, and then either binds each later function or marks it as too new for this client. The
 * forwarding methods at the end call the bound pointer or raise an error saying why there is none.
 * The entry list GDSEntries.inc is expanded separately for the prototype checks, the binding table
 * and the forwarders, which keeps the three in step. Loading and freeing hold a lock but
 * forwarding does not, so no call may be running when the library is freed.
 */
#include "core/db/client/DynamicLibrary.h"

#include "core/db/client/IBError.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <dlfcn.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace {

// Where an embedded engine keeps its lock files when the caller set nothing:
// a per-user folder, so that two users of one machine never share one.
void EnsureLockFolder() {
    // A value set by the user wins, even an empty one.
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK")) return;
    QString folder;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder already belongs to one user. The temporary folder is shared, so there the
    // user id goes into the name, as in vexa-firebird-1000.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        folder = runtime + QStringLiteral("/vexa-firebird");
    else
        folder = QDir::tempPath() + QStringLiteral("/vexa-firebird-") + QString::number(getuid());
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    ::chmod(path.constData(), 0700);
    ::setenv("FIREBIRD_LOCK", path.constData(), 0);
}

// Turns a call to an unbound entry into an error that fits the reason: the release that brings the
// function, or a library that is not loaded. The cases have no break because each of them throws;
// one that returned would run into the next message.
[[noreturn]] void RaiseSubstitute(TGDSSubstituteGroup group, const char* name) {
    const QString n = QString::fromLatin1(name);
    switch (group) {
    case gdsIB60:
        RaiseClientError(ibxeIB60feature, {n});
    case gdsIB70:
        throw EIBClientError(
            0, n + QStringLiteral(" is an InterBase 7.0 function. Please upgrade to InterBase 7.0 "
                                  "to use this functonality"));
    case gdsIB71:
        throw EIBClientError(
            0, n + QStringLiteral(" is an InterBase 7.1 function. Please upgrade to InterBase 7.1 "
                                  "to use this functonality"));
    case gdsIB2007:
        throw EIBClientError(0,
                             n + QStringLiteral(" is an InterBase 2007 function. Please upgrade to InterBase "
                                                "2007 to use this functonality"));
    case gdsRequired:
        break;
    }
    // A required entry that is not bound: the library is not loaded.
    RaiseClientError(ibxeGDSLibraryNotFound, {QString::fromLatin1(ClientLibraryFileName)});
}

// The base entries every client must export, in binding order.
const char* const RequiredEntries[] = {
    "BLOB_get",
    "BLOB_put",
    "isc_sqlcode",
    "isc_sql_interprete",
    "isc_interprete",
    "isc_vax_integer",
    "isc_blob_info",
    "isc_open_blob2",
    "isc_close_blob",
    "isc_get_segment",
    "isc_put_segment",
    "isc_create_blob2",
    "isc_cancel_blob",
    "isc_array_gen_sdl",
    "isc_array_get_slice",
    "isc_array_lookup_bounds",
    "isc_array_lookup_desc",
    "isc_array_set_desc",
    "isc_array_put_slice",
    "isc_blob_default_desc",
    "isc_blob_gen_bpb",
    "isc_blob_lookup_desc",
    "isc_blob_set_desc",
    "isc_decode_date",
    "isc_encode_date",
    "isc_dsql_free_statement",
    "isc_dsql_execute2",
    "isc_dsql_execute",
    "isc_dsql_set_cursor_name",
    "isc_dsql_fetch",
    "isc_dsql_sql_info",
    "isc_dsql_alloc_statement2",
    "isc_dsql_prepare",
    "isc_dsql_describe_bind",
    "isc_dsql_describe",
    "isc_dsql_execute_immediate",
    "isc_drop_database",
    "isc_detach_database",
    "isc_attach_database",
    "isc_database_info",
    "isc_start_multiple",
    "isc_commit_transaction",
    "isc_commit_retaining",
    "isc_rollback_transaction",
    "isc_cancel_events",
    "isc_que_events",
    "isc_event_counts",
    "isc_event_block",
    "isc_free",
    "isc_add_user",
    "isc_delete_user",
    "isc_modify_user",
    "isc_prepare_transaction",
    "isc_prepare_transaction2",
    "isc_transaction_info",
};
// Catches an entry lost or added by accident; a deliberate change of the list has to change this
// number too.
static_assert(std::size(RequiredEntries) == 55);

// BindEntries takes isc_rollback_retaining as the sign of a 6.0 client and then requires all ten
// of these.
const char* const IB60Entries[] = {
    "isc_service_attach",  "isc_service_detach",   "isc_service_query",    "isc_service_start",
    "isc_decode_sql_date", "isc_decode_sql_time",  "isc_decode_timestamp", "isc_encode_sql_date",
    "isc_encode_sql_time", "isc_encode_timestamp",
};
// Required from client version 7.0 on, substituted below it.
const char* const IB70Entries[] = {
    "isc_array_gen_sdl2",    "isc_array_get_slice2", "isc_array_lookup_bounds2", "isc_array_lookup_desc2",
    "isc_array_set_desc2",   "isc_array_put_slice2", "isc_blob_default_desc2",   "isc_blob_gen_bpb2",
    "isc_blob_lookup_desc2", "isc_blob_set_desc2",
};
// Required from 7.1 on; a 7.0 client gets substitutes for these.
const char* const IB71Entries[] = {"isc_release_savepoint", "isc_rollback_savepoint", "isc_start_savepoint"};
// InterBase 2007 counts as version 8.0 in the comparisons of BindEntries.
const char* const IB2007Entries[] = {"isc_dsql_batch_execute_immed", "isc_dsql_batch_execute"};
// Bound or substituted together, depending on whether the first one is exported.
const char* const VersionEntries[] = {"isc_get_client_version", "isc_get_client_major_version",
                                      "isc_get_client_minor_version"};

} // namespace

// Every entry by name: how to bind it and how to give it its substitute.
struct TEntrySlot {
    const char* Name;
    // Pointer and flag together give three states: a pointer with the flag off is bound, null with
    // the flag on is a function this client is too old for, and null with the flag off means that
    // no library is loaded. Code that sets one must set the other, or the forwarders raise the
    // wrong message.
    void (*Bind)(TDynamicLibrary&, void*);
    void (*Substitute)(TDynamicLibrary&, bool);
};

// Expands the entry list twice, with GDS_ENTRY defined anew before each include and undefined
// after it.
struct TDynamicLibraryAccess {
    // Declarations from the client's header are checked against our prototypes.
    static void CheckPrototypes() {
// The last column of the list, H, picks the macro: 1 compares the header's declaration with the
// member's type, 0 skips the entry. A mismatch stops the build and shows the entry's name, so
// CheckPrototypes does its work without being called.
#define GDS_CHECK_1(N) static_assert(std::is_same_v<decltype(&::N), decltype(TDynamicLibrary::F##N)>, #N);
#define GDS_CHECK_0(N)
#define GDS_ENTRY(R, N, P, A, G, H) GDS_CHECK_##H(N)
#define GDS_EVENT_BLOCK_SLOT
#include "core/db/client/GDSEntries.inc"
#undef GDS_ENTRY
#undef GDS_EVENT_BLOCK_SLOT
    }
    static const TEntrySlot* Slots(size_t& count) {
        // Built once, on first use. The lambdas capture nothing, so they convert to the plain
        // function pointers of TEntrySlot. isc_event_block and isc_array_gen_sdl have a Substitute
        // that does nothing: both are required entries and are never marked as too new.
        static const TEntrySlot entryTable[] = {
#define GDS_ENTRY(R, N, P, A, G, H)                                                                          \
    {#N, [](TDynamicLibrary& d, void* p) { d.F##N = reinterpret_cast<decltype(d.F##N)>(p); },                \
     [](TDynamicLibrary& d, bool on) { d.FSub_##N = on; }},
#define GDS_EVENT_BLOCK_SLOT                                                                                 \
    {"isc_event_block",                                                                                      \
     [](TDynamicLibrary& d, void* p) {                                                                       \
         d.Fisc_event_block = reinterpret_cast<decltype(d.Fisc_event_block)>(p);                             \
     },                                                                                                      \
     [](TDynamicLibrary&, bool) {}},
#include "core/db/client/GDSEntries.inc"
#undef GDS_ENTRY
#undef GDS_EVENT_BLOCK_SLOT
            {"isc_array_gen_sdl",
             [](TDynamicLibrary& d, void* p) {
                 d.Fisc_array_gen_sdl = reinterpret_cast<decltype(d.Fisc_array_gen_sdl)>(p);
             },
             [](TDynamicLibrary&, bool) {}},
        };
        count = std::size(entryTable);
        return entryTable;
    }
};

namespace {
const TEntrySlot& SlotByName(const char* name) {
    size_t count = 0;
    const TEntrySlot* entryTable = TDynamicLibraryAccess::Slots(count);
    for (size_t i = 0; i < count; ++i)
        if (qstrcmp(entryTable[i].Name, name) == 0) return entryTable[i];
    // Names come only from the lists above and from literals in BindEntries, so a miss means that
    // those and the table disagree. That is a programming error, and qFatal ends the program.
    qFatal("unknown client entry %s", name);
}
} // namespace

namespace {
// Set by an exit handler made right after the client library is first
// mapped, so it runs before the library's own static teardown. A binding
// destroyed by the process's end after that teardown (a static one whose
// owner never released it) must not call into the torn-down client: it
// leaves the library to the end of the process.
std::atomic<bool> ClientLibraryExiting{false};
void WatchClientLibraryExit() {
    // The flag is shared by all bindings, so one handler per process is enough however often a
    // library is loaded. Exit handlers run in reverse order of registration, which is why this
    // must come after the library is mapped.
    static std::once_flag once;
    std::call_once(once, [] { std::atexit([] { ClientLibraryExiting = true; }); });
}
} // namespace

TDynamicLibrary::~TDynamicLibrary() {
    if (ClientLibraryExiting) return;
    FreeIBLibrary();
}

// A library that cannot be opened is no exception here: FHandle stays null and TryIBLoad reports
// false. A library that opens but lacks a required entry throws.
void TDynamicLibrary::LoadIBLibrary() {
    std::lock_guard guard(FLoadLock);
    if (FHandle) return; // loaded already: a second dlopen would keep the library past FreeIBLibrary
    // The variable must be in place before an engine inside the library looks for it.
    EnsureLockFolder();

    // Only the program folder's copy is tried when it has one; otherwise the
    // dynamic loader resolves the soname. Never a relative path.
    const QString folder = ClientLibraryFolder();
    QString path = QString::fromLatin1(ClientLibraryFileName);
    if (!folder.isEmpty()) {
        const QString candidate = QDir(folder).absoluteFilePath(path);
        if (QFileInfo::exists(candidate)) path = candidate;
    }
    // Stored before the library is opened, because BindEntries names the path in its error text.
    FLibraryPath = path;
    // RTLD_NOW resolves the library's own references here, so one with missing dependencies fails
    // now and not in the middle of a later call. RTLD_LOCAL keeps its symbols from being used by
    // libraries loaded afterwards.
    FHandle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) return;
    WatchClientLibraryExit();

    // Entries bound before the failure point into the library about to be unmapped, so every slot
    // is cleared as well. With the handle null again, a later call can start afresh.
    try {
        BindEntries();
    } catch (...) {
        ::dlclose(FHandle);
        FHandle = nullptr;
        FClientVersion = 0;
        size_t count = 0;
        const TEntrySlot* entryTable = TDynamicLibraryAccess::Slots(count);
        for (size_t i = 0; i < count; ++i) {
            entryTable[i].Bind(*this, nullptr);
            entryTable[i].Substitute(*this, false);
        }
        throw;
    }
}

// The order matters: the base entries come first, then the version is settled, and only then can
// the groups that depend on it be bound or substituted. Throws at the first required entry that is
// missing and leaves the clean-up to LoadIBLibrary.
void TDynamicLibrary::BindEntries() {
    auto lookup = [this](const char* name) { return ::dlsym(FHandle, name); };
    // Empties dlerror before the lookup, so that a message read afterwards belongs to this name
    // and not to an earlier failure.
    auto required = [&](const char* name) {
        ::dlerror();
        void* p = lookup(name);
        if (!p) {
            // dlerror may have nothing to say, in which case the message is put together from the
            // path and the name.
            const char* why = ::dlerror();
            throw EOSError(127, why ? QString::fromLocal8Bit(why)
                                    : QStringLiteral("%1: undefined symbol: %2").arg(FLibraryPath, name));
        }
        const TEntrySlot& s = SlotByName(name);
        s.Bind(*this, p);
        s.Substitute(*this, false);
    };
    // Leaves the pointer null and sets the flag, so that loading succeeds and only a call to this
    // function raises an error.
    auto substitute = [&](const char* name) {
        const TEntrySlot& s = SlotByName(name);
        s.Bind(*this, nullptr);
        s.Substitute(*this, true);
    };

    for (const char* name : RequiredEntries)
        required(name);

    // A first estimate from one export: 6.0 when it is there, 5.0 when not. It stands unless the
    // client can report its own version below.
    if (void* p = lookup("isc_rollback_retaining")) {
        FClientVersion = ClientVersion(6, 0);
        SlotByName("isc_rollback_retaining").Bind(*this, p);
        SlotByName("isc_rollback_retaining").Substitute(*this, false);
        for (const char* name : IB60Entries)
            required(name);
    } else {
        FClientVersion = ClientVersion(5, 0);
        substitute("isc_rollback_retaining");
        for (const char* name : IB60Entries)
            substitute(name);
    }

    if (void* p = lookup("isc_get_client_version")) {
        SlotByName("isc_get_client_version").Bind(*this, p);
        SlotByName("isc_get_client_version").Substitute(*this, false);
        required("isc_get_client_major_version");
        required("isc_get_client_minor_version");
        const int major = Fisc_get_client_major_version();
        const int minor = Fisc_get_client_minor_version();
        // Major 7 and minor 1 give 71000. Rounding is needed because 7.1 has no exact binary form
        // and a plain cast could end one too low, which would fail the comparison with 7.1.
        FClientVersion = std::llround((major + minor / 10.0) * 10000.0);
    } else {
        for (const char* name : VersionEntries)
            substitute(name);
    }

    // The version alone decides here: below 7.0 these entries are substituted without looking
    // whether the library exports them.
    if (FClientVersion < ClientVersion(7, 0)) {
        for (const char* name : IB70Entries)
            substitute(name);
        for (const char* name : IB71Entries)
            substitute(name);
        for (const char* name : IB2007Entries)
            substitute(name);
    } else {
        for (const char* name : IB70Entries)
            required(name);
        for (const char* name : IB71Entries) {
            // A 7.0 client gets the array and blob entries only, 7.1 adds the savepoints, and 8.0
            // adds the batch calls as well.
            if (FClientVersion >= ClientVersion(7, 1))
                required(name);
            else
                substitute(name);
        }
        for (const char* name : IB2007Entries) {
            if (FClientVersion >= ClientVersion(8, 0))
                required(name);
            else
                substitute(name);
        }
    }
}

void TDynamicLibrary::FreeIBLibrary() {
    std::lock_guard guard(FLoadLock);
    // Freeing twice, or without a load, does nothing.
    if (!FHandle) return;
    // A client with an engine in it runs threads of its own (timers, the
    // engine's workers) that outlive the last attachment; unmapped under them,
    // the next one to wake runs into freed code. The client's own shutdown
    // ends them first. Clients without the entry have no such threads.
    using TShutdown = int (*)(unsigned int, int);
    // Looked up by hand and not kept, since this entry is optional and is used only here.
    if (auto shutdown = reinterpret_cast<TShutdown>(::dlsym(FHandle, "fb_shutdown"))) {
        // The wait is in milliseconds, so this method, and the destructor that calls it, can block
        // for ten seconds.
        constexpr unsigned int ShutdownWaitMs = 10000;
        constexpr int ReasonApplicationStopped = -3;
        shutdown(ShutdownWaitMs, ReasonApplicationStopped);
    }
    ::dlclose(FHandle);
    FHandle = nullptr;
    // Entry pointers into an unloaded library must never be called: they are
    // cleared here and bound again by the next load.
    size_t count = 0;
    const TEntrySlot* entryTable = TDynamicLibraryAccess::Slots(count);
    for (size_t i = 0; i < count; ++i) {
        entryTable[i].Bind(*this, nullptr);
        // The flag is cleared too, so a call made now reports a library that is not loaded and not
        // a client that is too old.
        entryTable[i].Substitute(*this, false);
    }
}

bool TDynamicLibrary::TryIBLoad() {
    // LoadIBLibrary takes the same lock again while it is held here, so the lock has to be
    // recursive.
    std::lock_guard guard(FLoadLock);
    if (!FHandle) LoadIBLibrary();
    return FHandle != nullptr;
}

void TDynamicLibrary::CheckIBLoaded() {
    // Covers only a library that could not be opened; an error from binding passes through with
    // its own text.
    if (!TryIBLoad()) RaiseClientError(ibxeGDSLibraryNotFound, {QString::fromLatin1(ClientLibraryFileName)});
}

TClientVersion TDynamicLibrary::GetIBClientVersion() {
    // The version is known only after binding, so asking for it loads the library when needed.
    CheckIBLoaded();
    return FClientVersion;
}

// Defines one forwarding method per entry: R is the result type, N the name, P the parameter list
// and A the arguments passed on. With no pointer, the flag decides whether the error names the
// group G or a missing library.
#define GDS_ENTRY(R, N, P, A, G, H)                                                                          \
    R TDynamicLibrary::N P {                                                                                 \
        if (!F##N) RaiseSubstitute(FSub_##N ? G : gdsRequired, #N);                                          \
        return F##N A;                                                                                       \
    }
// Written out by hand because the client's function takes a variable number of names. All 15 are
// passed every time, and `count` tells the client how many of them to read.
#define GDS_EVENT_BLOCK_SLOT                                                                                 \
    ISC_LONG TDynamicLibrary::isc_event_block(ISC_UCHAR** eventBuffer, ISC_UCHAR** resultBuffer,             \
                                              ISC_USHORT count, const TEventNames& n) {                      \
        if (!Fisc_event_block) RaiseSubstitute(gdsRequired, "isc_event_block");                              \
        return Fisc_event_block(eventBuffer, resultBuffer, count, n[0], n[1], n[2], n[3], n[4], n[5], n[6],  \
                                n[7], n[8], n[9], n[10], n[11], n[12], n[13], n[14]);                        \
    }
#include "core/db/client/GDSEntries.inc"
#undef GDS_ENTRY
#undef GDS_EVENT_BLOCK_SLOT
