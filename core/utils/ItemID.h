#pragma once
// The item kinds and the identifiers that name them. Every stored item gets
// a random 64-bit identifier whose top byte (bits 24 to 31 for the 32-bit
// kinds) holds its kind, so any part of the program can tell the kind from
// the identifier alone. The generator keeps one state per thread: no locks.

#include <QString>
#include <QtGlobal>

// The numbers are stored in identifiers and index every per-kind table.
enum TItemType : int {
    itContact = 0,
    itContGroup = 1,
    itNote = 2,
    itTask = 3, // calendar event
    itToDo = 4,
    itAttachment = 5,
    itNoteTab = 6, // note page
    itMessage = 7,
    itMailFolder = 8,
    itMailAccount = 9,
    itPassEntry = 10,
    itPassGroup = 11,
    itNoteTree = 12,
    itToDoList = 13,
    itMailIdentity = 14,
    itSMTPServer = 15,
    itAnchor = 16,
    itCalendar = 17,
};

inline constexpr int ItemTypeCount = 18;

// The next value of the calling thread's generator, seeding it on first use.
quint64 NextRandom64();
// A value in [0, range); 0 without a draw when range is 0.
quint64 RandomBelow(quint64 range);
// A value in [0, 2^31).
int RandomInt31();
// A value in [0, 2^63), for identifiers that carry no kind.
qint64 NewRandomID();
// The first RandomInt31 value that is at least `Min`.
int RandomIDFrom(int Min);

// A new identifier of the kind: the kind in bits 56 to 63, or in bits 24 to
// 31 for the kinds kept in 32-bit columns.
qint64 NewItemID(TItemType ItemType);
// The kind an identifier names; itContact for values that name none.
TItemType ItemTypeOfID(qint64 ID);

// True for a text of the program's own link scheme, in any letter case.
bool IsItemLink(const QString& Text);

// Replaces the calling thread's generator state by the one made from `seed`,
// so that tests can check exact sequences.
void SeedRandomForTesting(quint64 seed);
