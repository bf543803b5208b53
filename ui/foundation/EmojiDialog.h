#pragma once
// The emoji picture set the editors' emoji palette and the autocomplete
// memo draw from: a fixed list of emoji drawn in colour from the system's
// colour emoji font. Loading is started once and its completion callback
// runs on the user-interface thread by a queued call, as when the set had
// been made on a thread of its own. User-interface thread only.

#include <QString>
#include <functional>

class QObject;
class QPainter;
class QRect;

class TEmojiDialog {
public:
    // The pictures, numbered from 0.
    static int Count();
    static QString Emoji(int Index);
    // Draws one emoji anti-aliased, centred and scaled into Rect; nothing
    // for an index outside the list.
    static void DrawEmoji(QPainter& Canvas, const QRect& Rect, int Index);
    // The callback LoadEmoji runs when the set is ready, and the object it
    // belongs to (it does not run once that object is gone).
    static void SetOnLoaded(QObject* Receiver, std::function<void()> Callback);
    // Starts loading (once); the stored callback runs by a queued call.
    static void LoadEmoji();
    static bool Loaded();
};
