#pragma once
// The binding object: loads the client library with dlopen, resolves its
// entries into typed pointers and puts raising substitutes in place of the
// entries an older client lacks. Reached only through IGDSLibrary.

#include "core/db/client/GDSLibrary.h"

#include <mutex>

class TDynamicLibrary : public IGDSLibrary {
public:
    TDynamicLibrary() = default;
    ~TDynamicLibrary() override;

    void LoadIBLibrary() override;
    void FreeIBLibrary() override;
    bool TryIBLoad() override;
    void CheckIBLoaded() override;
    TClientVersion GetIBClientVersion() override;

#define GDS_ENTRY(R, N, P, A, G, H) R N P override;
#define GDS_EVENT_BLOCK_SLOT                                                                                 \
    ISC_LONG isc_event_block(ISC_UCHAR** eventBuffer, ISC_UCHAR** resultBuffer, ISC_USHORT count,            \
                             const TEventNames& names) override;
#include "core/db/client/GDSEntries.inc"
#undef GDS_ENTRY
#undef GDS_EVENT_BLOCK_SLOT

    bool Loaded() const {
        return FHandle != nullptr;
    }
    // The path the last load tried, for messages and tests.
    const QString& LibraryPath() const {
        return FLibraryPath;
    }

private:
    friend struct TDynamicLibraryAccess;
    void BindEntries();

    void* FHandle = nullptr;
    TClientVersion FClientVersion = 0;
    QString FLibraryPath;
    std::recursive_mutex FLoadLock;

    // One entry pointer per client function, typed after its prototype. A
    // null pointer with FSub… set stands for the raising substitute.
#define GDS_ENTRY(R, N, P, A, G, H)                                                                          \
    R(*F##N) P = nullptr;                                                                                    \
    bool FSub_##N = false;
#define GDS_EVENT_BLOCK_SLOT                                                                                 \
    ISC_LONG (*Fisc_event_block)(ISC_UCHAR**, ISC_UCHAR**, ISC_USHORT, ...) = nullptr;
#include "core/db/client/GDSEntries.inc"
#undef GDS_ENTRY
#undef GDS_EVENT_BLOCK_SLOT
    ISC_STATUS (*Fisc_array_gen_sdl)
    (ISC_STATUS*, const ISC_ARRAY_DESC*, ISC_SHORT*, ISC_UCHAR*, ISC_SHORT*) = nullptr;
};
