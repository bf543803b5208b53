#pragma once
// The note editor's claim on its own keyboard shortcuts: the main window's
// application filter asks the route first with every event; the note
// editor module fills it.

#include <functional>

class QEvent;
class QObject;

enum class TEditorShortcutRoute {
    NotDealt,        // the filter goes on as usual
    Consumed,        // a command took the key: the filter consumes the event
    DeliverToTarget, // the event goes on to its receiver, past the filter's own key handling
};

inline std::function<TEditorShortcutRoute(QObject* Receiver, QEvent* Event)>& EditorShortcutRoute() {
    static std::function<TEditorShortcutRoute(QObject*, QEvent*)> Route;
    return Route;
}
