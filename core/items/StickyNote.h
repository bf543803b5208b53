#pragma once
// Sticky notes: a note pinned to the desktop in a small window of its own,
// with a rectangle, colour, transparency and on-top switch kept per user.
// TStickyNote carries only what such a window needs; TStickyNoteList loads
// the live notes the user has pinned and owns them. New windows without a
// stored rectangle are placed along one process-wide cascade.

#include "core/items/Note.h"

#include <QPoint>
#include <QSize>
#include <array>
#include <functional>

class TStickyNoteList;

// The window rectangle as stored: four signed 16-bit values packed
// little-endian (left, top, width, height). Width 0: none stored yet.
struct TStickyRect {
    qint16 Left = 0;
    qint16 Top = 0;
    qint16 Width = 0;
    qint16 Height = 0;

    quint64 Packed() const;
    static TStickyRect FromPacked(quint64 Value);
    bool operator==(const TStickyRect& Other) const = default;
};

// The default colour of new sticky windows ($BBGGRR) and the palette the
// options offer; [Sticky] Color -1 picks a palette colour at random.
inline constexpr std::array<qint32, 16> StickyPalette = {
    0xE6C09A, 0x75D2F3, 0xA0D28A, 0xA6A6F4, 0xD3A6D6, 0xDFD099, 0x7FB8F1, 0xD1A8F2,
    0xE1B29F, 0xDFAFB4, 0x98B2D4, 0x82DAC1, 0x8BD5AB, 0xC2D488, 0xB5B5F1, 0xCFC9C3};
qint32 StickyDefaultColor();

// The virtual screen's size, set by the user interface; 1920 x 1080 without.
using TVirtualScreenSizeHook = std::function<QSize()>;
void SetVirtualScreenSizeHook(TVirtualScreenSizeHook Hook);
// Advances the cascade point (both start at 200, 20 pixels a step, back to
// 200 past the screen's size less 200) and answers it.
QPoint NextStickyCascadePoint();
// Back to the start (tests).
void ResetStickyCascade();

class TStickyNote : public TNote {
public:
    explicit TStickyNote(TStickyNoteList& List);
    TStickyNote(TStickyNoteList& List, TForLoading Loading);

    qint8 Sticky() const { return FSticky; }
    void SetSticky(qint8 Value);
    TStickyRect Rect() const { return FRect; }
    void SetRect(const TStickyRect& Value);
    qint32 Color() const { return FColor; }
    void SetColor(qint32 Value);
    bool StOnTop() const { return FStOnTop; }
    void SetStOnTop(bool Value);

    void LoadFromSQL(TSQL& Query) override;
    // Writes the shared columns the window changes and the user's sticky
    // row; fires no store event.
    void Store(bool InTransaction) override;

private:
    qint8 FSticky = -1;
    TStickyRect FRect;
    qint32 FColor = 0;
    bool FStOnTop = false;
};

class TStickyNoteList : public TNoteList {
public:
    explicit TStickyNoteList(TDB& DB);

    TStickyNote* Get(qsizetype Index) const { return static_cast<TStickyNote*>(TNoteList::Get(Index)); }
    TStickyNote* AddNew() override;
    using TNoteList::Load;
    // Appends the note when it is a live pinned note.
    void Load(qint64 ID);
    // Appends the rows under the private-row rule, without clearing.
    void LoadFromSQL(TSQL& Query) override;

protected:
    std::unique_ptr<TNote> NewForLoading() override;
};
