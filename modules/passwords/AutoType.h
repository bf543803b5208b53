#pragma once
// Auto-type: the user name, a Tab, the password and Return typed into the
// window of another program lying below the main window, through XTest on
// an X11 display. Nothing is typed unless that window took the keyboard
// focus and no modifier key is held. Typed values never reach a log.

#include <QString>
#include <QtGlobal>
#include <functional>

class QWidget;

// Whether auto-type can work here (the xcb platform with its display).
// Without one the first call of a run logs that auto-type needs X11.
bool AutoTypeAvailable();

// The outcome of one auto-type.
enum class TAutoTypeResult { Typed, NoDisplay, NoTarget, ModifiersHeld, FocusRefused };

// Finds the target below MainWindow, activates it and types
// UserName, Tab, Password, Return.
TAutoTypeResult AutoTypeCredentials(QWidget* MainWindow, const QString& UserName, const QString& Password);

// The keysym a code point is typed as; 0 for control characters that are
// skipped.
quint32 AutoTypeKeySym(char32_t CodePoint);

// For tests: called once when typing waits for held modifiers, and after the
// last key of the text before spare keycodes get their old mapping back.
struct TAutoTypeHooks {
    std::function<void()> WaitingForModifiers;
    std::function<void()> BeforeMappingRestored;
    int FocusTimeoutMs = 1000;
    int ModifierTimeoutMs = 2000;
    // The run's line saying auto-type is off was written.
    bool OffLogged = false;
};
TAutoTypeHooks& AutoTypeHooks();
