#pragma once
// The shell's registry of typed interfaces: the layers above the main window
// (modules, mail, AI, exchange, admin, sync) register the object that
// implements an interface once at start-up, and the shell asks for it by its
// type and gets it or nothing. The registry does not own what it holds: an
// implementation outlives its registration (the program's are static, a
// test's fake un-registers before it goes). User-interface thread only.
//
// The one map lives in the ui/shell library, so every shared library of the
// program sees the same registrations.
#include <typeindex>
#include <typeinfo>

namespace ShellInterfaces {
void Register(std::type_index Interface, void* Implementation);
// Forgets the registration only while it is still Implementation.
void Unregister(std::type_index Interface, void* Implementation);
void* Find(std::type_index Interface);
} // namespace ShellInterfaces

template <class T> void RegisterShellInterface(T* Implementation) {
    ShellInterfaces::Register(std::type_index(typeid(T)), Implementation);
}
template <class T> void UnregisterShellInterface(T* Implementation) {
    ShellInterfaces::Unregister(std::type_index(typeid(T)), Implementation);
}
// The registered implementation of T, nullptr while none is.
template <class T> T* ShellInterface() {
    return static_cast<T*>(ShellInterfaces::Find(std::type_index(typeid(T))));
}

// Logs once per run that a step was skipped (ui/shell/ShellState.h).
void ShellLogMissingService(const char* EntryName);
// The registered implementation of T; while none is, Name (the interface's
// name) is logged as a missing service and the caller skips its step.
template <class T> T* ShellInterfaceOrLog(const char* Name) {
    T* implementation = ShellInterface<T>();
    if (!implementation) ShellLogMissingService(Name);
    return implementation;
}

// A fake registered for the scope of a test: the one registered before comes
// back when it goes.
template <class T> class TShellInterfaceScope {
public:
    explicit TShellInterfaceScope(T* Implementation) : FImplementation(Implementation), FPrevious(ShellInterface<T>()) {
        RegisterShellInterface<T>(FImplementation);
    }
    ~TShellInterfaceScope() {
        if (FPrevious) RegisterShellInterface<T>(FPrevious);
        else UnregisterShellInterface<T>(FImplementation);
    }
    TShellInterfaceScope(const TShellInterfaceScope&) = delete;
    TShellInterfaceScope& operator=(const TShellInterfaceScope&) = delete;

private:
    T* FImplementation;
    T* FPrevious;
};
