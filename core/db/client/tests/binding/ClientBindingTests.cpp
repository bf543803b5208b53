// The client-library binding against stand-in clients (StubClient.cpp): what
// each client generation gets bound and what raises instead, how a client
// lacking an entry is refused, and loading again after a free. Every case
// puts its stand-in in a folder of its own first, so the real client is never
// looked for.

#include "core/db/client/DynamicLibrary.h"
#include "core/db/client/IBError.h"
#include "core/db/client/tests/binding/StubClient.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <algorithm>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

const QString NotLoadedText = QStringLiteral(
    "InterBase library libfbclient.so.2 not found in the path. Please install InterBase to use this "
    "functionality");

// Calls one entry with value-initialised arguments; the stand-ins never look
// at them. Answers the entry's result, if it has one.
template <class R, class... A>
std::optional<qint64> CallWithDefaults(TDynamicLibrary& lib, R (TDynamicLibrary::*entry)(A...)) {
    if constexpr (std::is_void_v<R>) {
        (lib.*entry)(A{}...);
        return std::nullopt;
    } else {
        return static_cast<qint64>((lib.*entry)(A{}...));
    }
}

struct TEntry {
    const char* Name;
    std::optional<qint64> (*Call)(TDynamicLibrary&);
};

// Every entry the binding offers, straight from its own entry list.
const std::vector<TEntry>& OfferedEntries() {
    static const std::vector<TEntry> entries = {
#define GDS_ENTRY(R, N, P, A, G, H)                                                                          \
    {#N, [](TDynamicLibrary& l) { return CallWithDefaults(l, &TDynamicLibrary::N); }},
#define GDS_EVENT_BLOCK_SLOT                                                                                 \
    {"isc_event_block", [](TDynamicLibrary& l) -> std::optional<qint64> {                                    \
         return l.isc_event_block(nullptr, nullptr, 0, TEventNames{});                                       \
     }},
#include "core/db/client/GDSEntries.inc"
#undef GDS_ENTRY
#undef GDS_EVENT_BLOCK_SLOT
    };
    return entries;
}

// The entry groups as the client generations introduced them; an entry not
// named here belongs to every client.
enum TGroup { Base, IB60, VersionInfo, IB70, IB71, IB2007 };

const std::map<std::string, TGroup>& Groups() {
    static const std::map<std::string, TGroup> groups = {
        {"isc_rollback_retaining", IB60},
        {"isc_service_attach", IB60},
        {"isc_service_detach", IB60},
        {"isc_service_query", IB60},
        {"isc_service_start", IB60},
        {"isc_decode_sql_date", IB60},
        {"isc_decode_sql_time", IB60},
        {"isc_decode_timestamp", IB60},
        {"isc_encode_sql_date", IB60},
        {"isc_encode_sql_time", IB60},
        {"isc_encode_timestamp", IB60},
        {"isc_get_client_version", VersionInfo},
        {"isc_get_client_major_version", VersionInfo},
        {"isc_get_client_minor_version", VersionInfo},
        {"isc_array_gen_sdl2", IB70},
        {"isc_array_get_slice2", IB70},
        {"isc_array_lookup_bounds2", IB70},
        {"isc_array_lookup_desc2", IB70},
        {"isc_array_set_desc2", IB70},
        {"isc_array_put_slice2", IB70},
        {"isc_blob_default_desc2", IB70},
        {"isc_blob_gen_bpb2", IB70},
        {"isc_blob_lookup_desc2", IB70},
        {"isc_blob_set_desc2", IB70},
        {"isc_start_savepoint", IB71},
        {"isc_release_savepoint", IB71},
        {"isc_rollback_savepoint", IB71},
        {"isc_dsql_batch_execute_immed", IB2007},
        {"isc_dsql_batch_execute", IB2007},
    };
    return groups;
}

TGroup GroupOf(const char* name) {
    const auto it = Groups().find(name);
    return it == Groups().end() ? Base : it->second;
}

const TEntry& Entry(const char* name) {
    for (const TEntry& e : OfferedEntries())
        if (qstrcmp(e.Name, name) == 0) return e;
    throw std::logic_error(std::string("the binding offers no entry ") + name);
}

template <class E, class F> std::optional<E> Raised(F&& call) {
    try {
        call();
    } catch (const E& e) {
        return e;
    }
    return std::nullopt;
}

// Checks that an entry raised its group's substitute error.
void ExpectSubstitute(TDynamicLibrary& lib, const TEntry& entry, TGroup group) {
    const auto error = Raised<EIBClientError>([&] { entry.Call(lib); });
    ASSERT_TRUE(error) << "reached the client";
    const QString name = QString::fromLatin1(entry.Name);
    auto upgradeText = [&](const char* release) {
        return name +
               QStringLiteral(" is an InterBase %1 function. Please upgrade to InterBase %1 to use this "
                              "functonality")
                   .arg(QLatin1String(release));
    };
    switch (group) {
    case IB60: {
        EXPECT_EQ(error->SQLCode(), 3);
        // The text names the entry called, or isc_service_attach for the
        // whole group.
        const QString tail = QStringLiteral(
            " is an InterBase 6 function. Please upgrade to InterBase 6 to use this functonality");
        EXPECT_TRUE(error->Message() == name + tail ||
                    error->Message() == QStringLiteral("isc_service_attach") + tail)
            << error->Message().toStdString();
        break;
    }
    case VersionInfo:
    case IB70:
        EXPECT_EQ(error->SQLCode(), 0);
        EXPECT_EQ(error->Message(), upgradeText("7.0"));
        break;
    case IB71:
        EXPECT_EQ(error->SQLCode(), 0);
        EXPECT_EQ(error->Message(), upgradeText("7.1"));
        break;
    case IB2007:
        EXPECT_EQ(error->SQLCode(), 0);
        EXPECT_EQ(error->Message(), upgradeText("2007"));
        break;
    case Base:
        ADD_FAILURE() << "a base entry has no substitute";
        break;
    }
}

void ExpectNotLoaded(TDynamicLibrary& lib, const TEntry& entry) {
    const auto error = Raised<EIBClientError>([&] { entry.Call(lib); });
    ASSERT_TRUE(error) << entry.Name << " reached a client";
    EXPECT_EQ(error->SQLCode(), 1) << entry.Name;
    EXPECT_EQ(error->Message(), NotLoadedText) << entry.Name;
}

// The files mapped into the process, from the kernel's list; asking the
// dynamic loader instead would make it open the real client's file.
std::vector<std::string> MappedFiles() {
    std::vector<std::string> files;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (const auto slash = line.find('/'); slash != std::string::npos)
            files.push_back(line.substr(slash));
    return files;
}

bool Mapped(const QString& path) {
    const std::vector<std::string> files = MappedFiles();
    return std::find(files.begin(), files.end(), QFile::encodeName(path).toStdString()) != files.end();
}

// The stand-in's record of its calls, through a second reference to the
// loaded file; it must go before the binding frees the library.
class TStubProbe {
public:
    explicit TStubProbe(const QString& path)
        : FHandle(::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD)) {
        if (!FHandle) throw std::runtime_error("the stand-in client is not loaded");
        FLastCall = reinterpret_cast<decltype(&stub_last_call)>(::dlsym(FHandle, "stub_last_call"));
        FEventCall = reinterpret_cast<decltype(&stub_event_call)>(::dlsym(FHandle, "stub_event_call"));
        if (!FLastCall || !FEventCall) throw std::runtime_error("the file is no stand-in client");
    }
    ~TStubProbe() { ::dlclose(FHandle); }
    TStubProbe(const TStubProbe&) = delete;
    TStubProbe& operator=(const TStubProbe&) = delete;

    std::string LastCall() const { return FLastCall(); }
    const StubEventCall& EventCall() const { return *FEventCall(); }

private:
    void* FHandle;
    decltype(&stub_last_call) FLastCall = nullptr;
    decltype(&stub_event_call) FEventCall = nullptr;
};

class ClientBinding : public ::testing::Test {
protected:
    // Puts the stand-in under the client's file name into the test's folder
    // and makes that folder the one searched. Answers the file's path.
    QString Place(const char* stub) {
        const QString target = Folder.File(QString::fromLatin1(ClientLibraryFileName));
        QFile::remove(target);
        if (!QFile::copy(vexatest::BuiltFile(stub), target))
            throw std::runtime_error(std::string("cannot place the stand-in client ") + stub);
        SetClientLibraryFolder(Folder.Path());
        return target;
    }

    void TearDown() override {
        Lib.FreeIBLibrary();
        // Neither the stand-in stays mapped after the free, nor was the real
        // client ever mapped.
        for (const std::string& file : MappedFiles())
            EXPECT_EQ(file.find(ClientLibraryFileName), std::string::npos) << file;
    }

    vexatest::TempFolder Folder;
    TDynamicLibrary Lib;
};

TEST(ClientEntries, EveryNewerEntryIsOffered) {
    for (const auto& item : Groups())
        EXPECT_NO_THROW(Entry(item.first.c_str())) << item.first;
}

struct TGeneration {
    const char* Label;
    const char* Stub;
    TClientVersion Version;
    std::set<TGroup> Bound; // besides the base entries
};

void PrintTo(const TGeneration& g, std::ostream* os) {
    *os << g.Label;
}

class ClientGenerations : public ClientBinding, public ::testing::WithParamInterface<TGeneration> {};

TEST_P(ClientGenerations, BindWhatTheVersionCallsForAndSubstituteTheRest) {
    const TGeneration& g = GetParam();
    const QString path = Place(g.Stub);
    ASSERT_TRUE(Lib.TryIBLoad());
    EXPECT_EQ(Lib.LibraryPath(), path);
    EXPECT_EQ(Lib.GetIBClientVersion(), g.Version);

    const TStubProbe probe(path);
    for (const TEntry& entry : OfferedEntries()) {
        SCOPED_TRACE(entry.Name);
        const TGroup group = GroupOf(entry.Name);
        if (group != Base && !g.Bound.count(group)) {
            ExpectSubstitute(Lib, entry, group);
            continue;
        }
        const std::optional<qint64> result = entry.Call(Lib);
        EXPECT_EQ(probe.LastCall(), entry.Name);
        if (!result) continue;
        qint64 expected = StubResult;
        if (qstrcmp(entry.Name, "isc_get_client_major_version") == 0) expected = g.Version / 10000;
        if (qstrcmp(entry.Name, "isc_get_client_minor_version") == 0) expected = g.Version % 10000 / 1000;
        if (qstrcmp(entry.Name, "isc_event_block") == 0) expected = 0; // no names given
        EXPECT_EQ(*result, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, ClientGenerations,
    ::testing::Values(TGeneration{"v5_0", STUB_V50, 50000, {}}, TGeneration{"v6_0", STUB_V60, 60000, {IB60}},
                      TGeneration{"v3_0", STUB_V30, 30000, {IB60, VersionInfo}},
                      // Below 7.0 the newer entries are substituted even when exported.
                      TGeneration{"v6_3_exporting_all", STUB_V63_ALL, 63000, {IB60, VersionInfo}},
                      TGeneration{"v7_0", STUB_V70, 70000, {IB60, VersionInfo, IB70}},
                      TGeneration{"v7_1", STUB_V71, 71000, {IB60, VersionInfo, IB70, IB71}},
                      TGeneration{"v8_0", STUB_V80, 80000, {IB60, VersionInfo, IB70, IB71, IB2007}}),
    [](const ::testing::TestParamInfo<TGeneration>& info) { return std::string(info.param.Label); });

struct TMissingEntry {
    const char* Stub;
    const char* Symbol;
};

void PrintTo(const TMissingEntry& m, std::ostream* os) {
    *os << m.Symbol;
}

class ClientLackingAnEntry : public ClientBinding, public ::testing::WithParamInterface<TMissingEntry> {};

TEST_P(ClientLackingAnEntry, IsRefusedAndLeftClosed) {
    const QString path = Place(GetParam().Stub);
    const QString dlerrorText =
        path + QStringLiteral(": undefined symbol: ") + QLatin1String(GetParam().Symbol);
    // A second attempt loads the file again and fails the same way.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto error = Raised<EOSError>([&] { Lib.TryIBLoad(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->ErrorCode(), 127);
        EXPECT_EQ(error->Message(), dlerrorText);
        EXPECT_FALSE(Lib.Loaded());
        EXPECT_FALSE(Mapped(path));
    }
    // No entry points into the closed file, nor raises a substitute's text.
    for (const TEntry& entry : OfferedEntries())
        ExpectNotLoaded(Lib, entry);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ClientLackingAnEntry,
    ::testing::Values(TMissingEntry{STUB_NO_DSQL_PREPARE, "isc_dsql_prepare"},
                      TMissingEntry{STUB_NO_EVENT_BLOCK, "isc_event_block"},
                      TMissingEntry{STUB_NO_ARRAY_GEN_SDL, "isc_array_gen_sdl"},
                      TMissingEntry{STUB_V60_NO_ENCODE_TIMESTAMP, "isc_encode_timestamp"},
                      TMissingEntry{STUB_V30_NO_MINOR_VERSION, "isc_get_client_minor_version"},
                      TMissingEntry{STUB_V70_NO_BLOB_SET_DESC2, "isc_blob_set_desc2"},
                      TMissingEntry{STUB_V71_NO_ROLLBACK_SAVEPOINT, "isc_rollback_savepoint"},
                      TMissingEntry{STUB_V80_NO_BATCH_EXECUTE, "isc_dsql_batch_execute"}),
    [](const ::testing::TestParamInfo<TMissingEntry>& info) { return std::string(info.param.Symbol); });

TEST_F(ClientBinding, FileThatIsNoLibraryIsReportedAsNotFound) {
    const QString path = Folder.File(QString::fromLatin1(ClientLibraryFileName));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared object\n");
    file.close();
    SetClientLibraryFolder(Folder.Path());

    EXPECT_FALSE(Lib.TryIBLoad());
    EXPECT_EQ(Lib.LibraryPath(), path);
    EXPECT_FALSE(Lib.Loaded());
    for (auto check : {+[](TDynamicLibrary& l) { l.CheckIBLoaded(); },
                       +[](TDynamicLibrary& l) { l.GetIBClientVersion(); }}) {
        const auto error = Raised<EIBClientError>([&] { check(Lib); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->SQLCode(), 1);
        EXPECT_EQ(error->Message(), NotLoadedText);
    }
}

TEST_F(ClientBinding, LoadsAgainAfterFree) {
    const QString path = Place(STUB_V71);
    Lib.CheckIBLoaded();
    EXPECT_EQ(Lib.GetIBClientVersion(), 71000);

    Lib.FreeIBLibrary();
    EXPECT_FALSE(Lib.Loaded());
    EXPECT_FALSE(Mapped(path));
    ExpectNotLoaded(Lib, Entry("isc_start_savepoint"));

    Lib.CheckIBLoaded();
    EXPECT_TRUE(Lib.Loaded());
    EXPECT_EQ(Lib.GetIBClientVersion(), 71000);
    {
        const TStubProbe probe(path);
        EXPECT_EQ(Lib.isc_start_savepoint(nullptr, nullptr, "SP"), StubResult);
        EXPECT_EQ(probe.LastCall(), "isc_start_savepoint");
    }

    // Freed for real: an older client put in its place is what loads next,
    // with the substitutes its version calls for.
    Lib.FreeIBLibrary();
    Place(STUB_V50);
    EXPECT_EQ(Lib.GetIBClientVersion(), 50000);
    ExpectSubstitute(Lib, Entry("isc_start_savepoint"), IB71);
    ExpectSubstitute(Lib, Entry("isc_rollback_retaining"), IB60);
}

TEST_F(ClientBinding, EventBlockPassesAllFifteenNameSlots) {
    const QString path = Place(STUB_V50);
    Lib.CheckIBLoaded();
    const TStubProbe probe(path);
    static const char* const names[IBMaxEventNames] = {"E0", "E1", "E2",  "E3",  "E4",  "E5",  "E6", "E7",
                                                       "E8", "E9", "E10", "E11", "E12", "E13", "E14"};
    for (int used : {IBMaxEventNames, 3, 0}) {
        SCOPED_TRACE(used);
        TEventNames given{};
        for (int i = 0; i < used; ++i)
            given[i] = names[i];
        ISC_UCHAR* eventBuffer = nullptr;
        ISC_UCHAR* resultBuffer = nullptr;

        const ISC_LONG named =
            Lib.isc_event_block(&eventBuffer, &resultBuffer, static_cast<ISC_USHORT>(used), given);

        EXPECT_EQ(named, used);
        const StubEventCall& seen = probe.EventCall();
        EXPECT_EQ(seen.EventBuffer, &eventBuffer);
        EXPECT_EQ(seen.ResultBuffer, &resultBuffer);
        EXPECT_EQ(seen.Count, used);
        for (int i = 0; i < IBMaxEventNames; ++i)
            EXPECT_EQ(static_cast<const void*>(seen.Names[i]), static_cast<const void*>(given[i]))
                << "slot " << i;
    }
}

} // namespace
