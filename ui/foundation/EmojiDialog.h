#pragma once
// The program's one store of emoji pictures, behind the editors' emoji
// palettes: 40 drawings loaded once, in the background, from the ZIP archive
// built into the program (":/emoji/EMOJI"), sorted by name ("0001_1f600":
// order number, "_", code point in hexadecimal) and drawn smoothly into
// palette cells. The load thread fills a list of its own and hands it over
// by a queued call; a failed load leaves the store unloaded for the rest of
// the run. User-interface thread only.

#include <QByteArray>
#include <QString>
#include <functional>

class QObject;
class QPainter;
class QRect;

class TEmojiDialog {
public:
    // The palette's entries: the loaded list, or the 40 of the archive's
    // layout before it is loaded.
    static int Count();
    // The character of an entry (its code point from the name); empty
    // outside the list.
    static QString Emoji(int Index);
    // The entry's name ("0001_1f600"); empty before loading or outside.
    static QString Name(int Index);
    // The code point an entry's name carries: the hexadecimal digits after
    // its first "_" (a "0" put before an odd number of them); 0 for none.
    static char32_t CodePointOfName(const QString& Name);
    // Draws one emoji anti-aliased and scaled into Rect; nothing before
    // loading or for an index outside the list.
    static void DrawEmoji(QPainter& Canvas, const QRect& Rect, int Index);
    // The handler a load's end tells, and the object it belongs to (it is
    // not told once that object is gone); the last one set wins.
    static void SetOnLoaded(QObject* Receiver, std::function<void()> Callback);
    // Starts a load unless the store is loaded or a load is running (or
    // failed).
    static void LoadEmoji();
    static bool Loaded();
    static bool Loading();

    // Stops a running load and waits for it, then empties the store (the
    // end of the program; tests).
    static void Free();
    // Tests: the archive to read instead of the built-in one (a null array:
    // the built-in one again); frees the store first.
    static void SetArchiveForTesting(const QByteArray& Archive);
};
