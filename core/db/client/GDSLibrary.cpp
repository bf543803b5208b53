/*
 * Holds one shared binding to the client library, made lazily by ClientLibrary and loaded by
 * LoadedClientLibrary, along with the folder setting. Both live in function-local statics guarded
 * by one mutex. Callers get shared_ptr copies, so a binding object outlives its replacement while
 * someone still holds it.
 */
#include "core/db/client/GDSLibrary.h"

#include "core/db/client/DynamicLibrary.h"

#include <algorithm>
#include <mutex>

const char* const ClientLibraryFileName = "libfbclient.so.2";

namespace {
std::mutex& BindingLock() {
    static std::mutex lock;
    return lock;
}
IGDSLibraryPtr& Binding() {
    static IGDSLibraryPtr binding;
    return binding;
}
QString& Folder() {
    static QString folder;
    return folder;
}
} // namespace

IGDSLibraryPtr ClientLibrary() {
    std::lock_guard guard(BindingLock());
    IGDSLibraryPtr& b = Binding();
    if (!b) b = std::make_shared<TDynamicLibrary>();
    return b;
}

IGDSLibraryPtr LoadedClientLibrary() {
    IGDSLibraryPtr library = ClientLibrary();
    library->CheckIBLoaded();
    return library;
}

// The pointer is taken out under the lock and freed after it, so unloading never runs while
// BindingLock is held.
void ReleaseClientLibrary() {
    IGDSLibraryPtr b;
    {
        std::lock_guard guard(BindingLock());
        b = std::move(Binding());
        Binding().reset();
    }
    if (b) b->FreeIBLibrary();
}

IGDSLibraryPtr SetClientLibraryForTesting(IGDSLibraryPtr library) {
    std::lock_guard guard(BindingLock());
    IGDSLibraryPtr previous = std::move(Binding());
    Binding() = std::move(library);
    return previous;
}

void SetClientLibraryFolder(const QString& folder) {
    std::lock_guard guard(BindingLock());
    Folder() = folder;
}

QString ClientLibraryFolder() {
    std::lock_guard guard(BindingLock());
    return Folder();
}

// With oldSize 4 and newSize 10, bytes 4 to 9 become zero. An oldSize beyond newSize is clamped,
// so shrinking only truncates.
void GrowZeroed(std::vector<char>& buffer, qsizetype oldSize, qsizetype newSize) {
    if (newSize < 0) newSize = 0;
    buffer.resize(static_cast<size_t>(newSize));
    const qsizetype from = std::clamp<qsizetype>(oldSize, 0, newSize);
    std::fill(buffer.begin() + from, buffer.end(), 0);
}

static_assert(XSQLDALength(1) == XSQLDA_LENGTH(1) && XSQLDALength(7) == XSQLDA_LENGTH(7),
              "descriptor layout differs from the client's header");
