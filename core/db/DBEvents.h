#pragma once
// Program-wide database events: the main window raises them as it opens and
// closes the database and starts and stops the background threads; any unit
// registers a procedure for an event type while it initialises. Procedures
// run in the order of registration. Registered and raised on the
// user-interface thread only.

#include "core/db/ProcedureIdentity.h"

#include <functional>
#include <vector>

enum TDBEventType { dbeAfterOpen, dbeBeforeClose, dbeAfterClose, dbeStartThreads, dbeStopThreads };

class TDBEvents {
public:
    // Nothing when the same pair (type, procedure) is registered already.
    static void RegisterEvent(TDBEventType AEventType, void (*AProc)()) {
        Register(AEventType, TProcedureIdentity::OfFunction(AProc), AProc);
    }
    template <class T> static void RegisterEvent(TDBEventType AEventType, T* receiver, void (T::*method)()) {
        Register(AEventType, TProcedureIdentity::OfMember(receiver, method),
                 [receiver, method] { (receiver->*method)(); });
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
        TProcedureIdentity Identity;
        std::function<void()> Call;
    };
    static void Register(TDBEventType AEventType, const TProcedureIdentity& identity,
                         std::function<void()> call);
    static std::vector<TProc>* FProcs;
};
