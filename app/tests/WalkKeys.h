#pragma once
// The walk's keyboard: keys sent to the widget that has the keyboard, as a
// user's keys go, and the checks that a window shows where they go.

#include <QKeySequence>
#include <QString>
#include <vector>

class QWidget;

namespace vexawalk {

// A module, the Go command that opens it, and its name in failures.
struct TKeysModule {
    int View;
    const char* Go;
    const char* Name;
};
// Every module a user reaches, in the Go menu's order.
const std::vector<TKeysModule>& KeysModules();

// What is wrong with the keyboard's place in Window (none, outside, hidden,
// disabled), or an empty text.
QString KeysFocusFault(QWidget* Window);
// Class, name and nearest named parent of a widget, for failures.
QString KeysWidgetName(const QWidget* W);

// The first chord of Keys, pressed where the keyboard is (false: no keys).
bool PressKeys(const QKeySequence& Keys);
void PressKey(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier);
// Text typed where the keyboard is.
void TypeKeys(const QString& Text);

// The module opened by its Go command's shortcut; what went wrong, or an
// empty text.
QString ReachModuleByKeys(const TKeysModule& Module);
// The main window made active when no window is (as a window manager does).
void KeysBackToMainWindow();
// Other windows closed, the main window active.
void EnsureMainWindowHasKeys();

} // namespace vexawalk
