#pragma once
// Program-wide database events: the main window raises them as it opens and
// closes the database and starts and stops the background threads; any unit
// registers a procedure for an event type while it initialises. Procedures
// run in the order of registration. Registered and raised on the
// user-interface thread only.

#include <QObject>
#include <QPointer>
#include <array>
#include <cstring>
#include <functional>
#include <type_traits>
#include <typeindex>
#include <vector>

enum TDBEventType { dbeAfterOpen, dbeBeforeClose, dbeAfterClose, dbeStartThreads, dbeStopThreads };

// Who a procedure is: a plain function, or a receiver and one of its member
// functions. Two registrations of the same procedure compare equal.
class TDBEventProcedure {
public:
    explicit TDBEventProcedure(void (*proc)());
    template <class T> TDBEventProcedure(T* receiver, void (T::*method)());

    bool operator==(const TDBEventProcedure& other) const;
    // False once a receiver that is a QObject was destroyed.
    bool Alive() const;
    void operator()() const { FCall(); }

private:
    static constexpr size_t KeySize = 2 * sizeof(void*) + sizeof(std::ptrdiff_t);
    const void* FReceiver = nullptr;
    std::type_index FType;
    std::array<unsigned char, KeySize> FKey{};
    bool FGuarded = false;
    QPointer<QObject> FGuard;
    std::function<void()> FCall;
};

class TDBEvents {
public:
    // Nothing when the same pair (type, procedure) is registered already.
    static void RegisterEvent(TDBEventType AEventType, const TDBEventProcedure& AProc);
    static void RegisterEvent(TDBEventType AEventType, void (*AProc)()) {
        RegisterEvent(AEventType, TDBEventProcedure(AProc));
    }
    template <class T> static void RegisterEvent(TDBEventType AEventType, T* receiver, void (T::*method)()) {
        RegisterEvent(AEventType, TDBEventProcedure(receiver, method));
    }
    // Calls every procedure registered for the type, in registration order,
    // over the registrations that existed when the walk began. An exception
    // stops the walk and reaches the caller. Nothing before any registration.
    static void DoEvent(TDBEventType AEventType);
    // The registrations that are still alive (tests).
    static int Count();

private:
    struct TProc {
        TDBEventType EventType;
        TDBEventProcedure Proc;
    };
    static std::vector<TProc>* FProcs;
};

template <class T>
TDBEventProcedure::TDBEventProcedure(T* receiver, void (T::*method)())
    : FReceiver(receiver), FType(typeid(T)) {
    static_assert(sizeof(method) <= KeySize);
    std::memcpy(FKey.data(), &method, sizeof(method));
    if constexpr (std::is_base_of_v<QObject, T>) {
        FGuarded = true;
        FGuard = receiver;
    }
    FCall = [receiver, method] { (receiver->*method)(); };
}
