#pragma once
// Who a registered procedure is: a plain function, or a receiver and one of
// its member functions. Two registrations of the same procedure compare
// equal; a receiver that is a QObject is watched, so that its registrations
// can be dropped once it is destroyed.

#include <QObject>
#include <QPointer>
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <typeindex>

class TProcedureIdentity {
public:
    template <class F> static TProcedureIdentity OfFunction(F* proc) {
        TProcedureIdentity id(nullptr, typeid(F));
        static_assert(sizeof(proc) <= KeySize);
        std::memcpy(id.FKey.data(), &proc, sizeof(proc));
        return id;
    }
    template <class T, class M> static TProcedureIdentity OfMember(T* receiver, M method) {
        TProcedureIdentity id(receiver, typeid(M));
        static_assert(sizeof(method) <= KeySize);
        std::memcpy(id.FKey.data(), &method, sizeof(method));
        if constexpr (std::is_base_of_v<QObject, T>) {
            id.FGuarded = true;
            id.FGuard = receiver;
        }
        return id;
    }

    bool operator==(const TProcedureIdentity& other) const {
        return FReceiver == other.FReceiver && FType == other.FType && FKey == other.FKey;
    }
    // False once a receiver that is a QObject was destroyed.
    bool Alive() const { return !FGuarded || !FGuard.isNull(); }

private:
    TProcedureIdentity(const void* receiver, std::type_index type) : FReceiver(receiver), FType(type) {}
    static constexpr std::size_t KeySize = 2 * sizeof(void*) + sizeof(std::ptrdiff_t);
    const void* FReceiver;
    std::type_index FType;
    std::array<unsigned char, KeySize> FKey{};
    bool FGuarded = false;
    QPointer<QObject> FGuard;
};
