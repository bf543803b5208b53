#pragma once
// The browser sign-in a Google sync run asks for when its profile holds no
// tokens: the scopes of the profile's kinds, the code from the loopback
// redirect, the exchange and the scope check. Runs on the user-interface
// thread (the sync thread's synchronised call); changes the profile in
// memory only, and only after a complete and sufficient sign-in.

#include "core/items/SyncProfile.h"

#include <QString>

// The granted scope (blank-separated) holds every scope the kinds need and
// the e-mail scope.
bool GoogleScopeSufficient(const QString& Scope, TItemTypes Types);

class TInputCode {
public:
    explicit TInputCode(TThreadParam* Param = nullptr) : ThreadParam(Param) {}
    TThreadParam* ThreadParam; // not owned
    void InputCode();
};
