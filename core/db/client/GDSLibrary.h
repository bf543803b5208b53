#pragma once
// The one binding to the Firebird client library. Every database component
// keeps a reference to IGDSLibrary and makes every client call through it;
// the library itself is loaded at run time (see TDynamicLibrary).

#include <QString>
#include <QtGlobal>
#include <array>
#include <ibase.h>
#include <memory>
#include <vector>

// Which raising substitute an entry gets when the client does not offer it.
enum TGDSSubstituteGroup { gdsRequired, gdsIB60, gdsIB70, gdsIB71, gdsIB2007 };

// Client version as a fixed-point decimal in ten-thousandths (6.0 = 60000).
using TClientVersion = qint64;
constexpr TClientVersion ClientVersion(int major, int minor) {
    return major * 10000 + minor * 1000;
}

// isc_event_block always receives exactly this many name slots.
constexpr int IBMaxEventNames = 15;
using TEventNames = std::array<const char*, IBMaxEventNames>;

class IGDSLibrary {
public:
    virtual ~IGDSLibrary() = default;

    virtual void LoadIBLibrary() = 0;
    virtual void FreeIBLibrary() = 0;
    virtual bool TryIBLoad() = 0;
    virtual void CheckIBLoaded() = 0;
    virtual TClientVersion GetIBClientVersion() = 0;

#define GDS_ENTRY(R, N, P, A, G, H) virtual R N P = 0;
#define GDS_EVENT_BLOCK_SLOT                                                                                 \
    virtual ISC_LONG isc_event_block(ISC_UCHAR** eventBuffer, ISC_UCHAR** resultBuffer, ISC_USHORT count,    \
                                     const TEventNames& names) = 0;
#include "core/db/client/GDSEntries.inc"
#undef GDS_ENTRY
#undef GDS_EVENT_BLOCK_SLOT
};

using IGDSLibraryPtr = std::shared_ptr<IGDSLibrary>;

// The process-wide binding, created on first call; creating it loads nothing.
IGDSLibraryPtr ClientLibrary();
// The binding with the client loaded; raises when the client cannot be.
IGDSLibraryPtr LoadedClientLibrary();
// Frees the library and drops the process-wide binding (program end).
void ReleaseClientLibrary();
// Test hook: puts another binding (a recording decorator, say) in place of the
// process-wide one and returns the previous one.
IGDSLibraryPtr SetClientLibraryForTesting(IGDSLibraryPtr library);

// Folder searched first for the client library (the program folder, with its
// trailing separator), and the file looked for there.
void SetClientLibraryFolder(const QString& folder);
QString ClientLibraryFolder();
extern const char* const ClientLibraryFileName; // "libfbclient.so.2"

// Parameter and descriptor blocks: grows the block to newSize and zeroes the
// bytes from oldSize on; the bytes below oldSize keep their values.
void GrowZeroed(std::vector<char>& buffer, qsizetype oldSize, qsizetype newSize);
// Byte size of a descriptor area for n variables (64-bit layout).
constexpr qsizetype XSQLDALength(int n) {
    return 24 + 160 * static_cast<qsizetype>(n);
}

// Forwards every operation to another binding; tests override single entries.
class TGDSLibraryDecorator : public IGDSLibrary {
public:
    explicit TGDSLibraryDecorator(IGDSLibraryPtr inner) : FInner(std::move(inner)) {}
    const IGDSLibraryPtr& Inner() const { return FInner; }

    void LoadIBLibrary() override { FInner->LoadIBLibrary(); }
    void FreeIBLibrary() override { FInner->FreeIBLibrary(); }
    bool TryIBLoad() override { return FInner->TryIBLoad(); }
    void CheckIBLoaded() override { FInner->CheckIBLoaded(); }
    TClientVersion GetIBClientVersion() override { return FInner->GetIBClientVersion(); }

#define GDS_ENTRY(R, N, P, A, G, H)                                                                          \
    R N P override {                                                                                         \
        return FInner->N A;                                                                                  \
    }
#define GDS_EVENT_BLOCK_SLOT                                                                                 \
    ISC_LONG isc_event_block(ISC_UCHAR** eventBuffer, ISC_UCHAR** resultBuffer, ISC_USHORT count,            \
                             const TEventNames& names) override {                                            \
        return FInner->isc_event_block(eventBuffer, resultBuffer, count, names);                             \
    }
#include "core/db/client/GDSEntries.inc"
#undef GDS_ENTRY
#undef GDS_EVENT_BLOCK_SLOT

private:
    IGDSLibraryPtr FInner;
};
