#pragma once
// The common base of the cipher and hash objects: reference counting, a
// chain of protection objects that run behind one another, and the actions
// that run a cipher or a hash over a buffer, a stream or a file.

#include "core/platform/VexaError.h"

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <utility>

class QIODevice;

enum TPAction : quint8 { paEncode, paDecode, paScramble, paCalc, paWipe };

// A set of TPAction values, one bit per action.
class TPActions {
public:
    constexpr TPActions() = default;
    constexpr TPActions(std::initializer_list<TPAction> Actions) {
        for (TPAction A : Actions)
            FBits |= quint8(1u << A);
    }
    static constexpr TPActions All() { return {paEncode, paDecode, paScramble, paCalc, paWipe}; }
    constexpr bool Contains(TPAction A) const { return (FBits >> A) & 1u; }
    constexpr void Include(TPAction A) { FBits |= quint8(1u << A); }
    constexpr void Exclude(TPAction A) { FBits &= quint8(~(1u << A)); }
    constexpr bool operator==(const TPActions&) const = default;

private:
    quint8 FBits = 0;
};

// A chain of protection objects that would reach itself.
class EProtection : public EVexaError {
public:
    using EVexaError::EVexaError;
};

class TProtection;

// Holds one reference to a protection object. A new object starts with no
// reference; the first holder takes it.
template <class T> class TProtectionRef {
public:
    TProtectionRef() = default;
    TProtectionRef(std::nullptr_t) {}
    explicit TProtectionRef(T* Object) : FObject(Object) {
        if (FObject) FObject->AddRef();
    }
    TProtectionRef(const TProtectionRef& Other) : TProtectionRef(Other.FObject) {}
    template <class U> TProtectionRef(const TProtectionRef<U>& Other) : TProtectionRef(Other.get()) {}
    TProtectionRef(TProtectionRef&& Other) noexcept : FObject(Other.FObject) { Other.FObject = nullptr; }
    ~TProtectionRef() { reset(); }
    TProtectionRef& operator=(TProtectionRef Other) noexcept {
        std::swap(FObject, Other.FObject);
        return *this;
    }
    void reset() {
        T* Old = FObject;
        FObject = nullptr;
        if (Old) Old->Release();
    }
    T* get() const { return FObject; }
    T* operator->() const { return FObject; }
    T& operator*() const { return *FObject; }
    explicit operator bool() const { return FObject != nullptr; }

private:
    T* FObject = nullptr;
};

// Receives (protection object, bytes done, bytes in all) while a stream is
// coded: (0, total) first, after every chunk, and (0, 0) at the end.
using TProtectionProgress = std::function<void(TProtection* Sender, qint64 Done, qint64 Total)>;
// One callback for the whole program; an empty one reports nothing.
void SetProtectionProgress(TProtectionProgress Progress);
TProtectionProgress ProtectionProgress();

class TProtection {
public:
    // AProtection is chained behind the new object (one reference).
    explicit TProtection(TProtection* AProtection = nullptr);
    TProtection(const TProtection&) = delete;
    TProtection& operator=(const TProtection&) = delete;
    virtual ~TProtection();

    // The name of the object's class, as the program's classes are named.
    virtual const char* ClassName() const { return "TProtection"; }

    virtual void StartAction(TPAction Action);
    virtual void FinishAction(TPAction Action);
    virtual void ApplyAction(void* Buffer, qint64 Size, TPAction Action);
    // Dest nullptr: the source itself. DataSize < 0: the whole source from
    // position 0. Works in chunks of 4096 bytes.
    virtual void CodeStream(QIODevice* Source, QIODevice* Dest, qint64 DataSize, TPAction Action);
    virtual void CodeFile(const QString& Source, const QString& Dest, TPAction Action);
    virtual qint64 CodeBuffer(void* Buffer, qint64 BufferSize, TPAction Action);

    // A 16-bit number of the class name (CRC-16).
    quint16 Identity() const;
    void AddRef();
    void Release();
    int RefCount() const { return FRefCount; }

    TProtection* Protection() const { return FProtection.get(); }
    // Raises EProtection, the chain unchanged, when AProtection would reach this object.
    void SetProtection(TProtection* AProtection);
    TPActions Actions() const { return FActions; }
    void SetActions(TPActions Value) { FActions = Value; }

protected:
    TProtectionRef<TProtection> FProtection;
    TPActions FActions = TPActions::All();

private:
    int FRefCount = 0;
};
