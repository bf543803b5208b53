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

// Visibility class of an item: from its read mask (and the database kind).
enum TItemStatus : int { isPublic = 0, isPrivate = 1, isCustom = 2 };

// Kind of a custom field.
enum TFieldType : int {
    ftText = 0,
    ftDate = 1,
    ftComboBox = 2,
    ftYesNo = 3,
    ftCheckBox = 4,
    ftPhone = 5,
    ftInternet = 6,
    ftAddress = 7,
    ftCheckList = 8,
};

// What the generic item code needs of a kind: the identifier form, the view
// through which single rows are tested, trashed and deleted, that view's key
// column, and the number of the main window's module that shows the kind
// (0 Today … 7 trash; -1 for attachments, which belong to none).
struct TItemTypeInfo {
    bool ShortID; // 32-bit identifiers in 32-bit columns
    const char* EditView;
    const char* IDColumn;
    int Module;
};
// The row of the kind; a number outside the kinds reads as itContact.
const TItemTypeInfo& ItemTypeInfo(TItemType ItemType);
QString ItemTypeEditView(TItemType ItemType);
QString ItemTypeIDColumn(TItemType ItemType);
// True for 0 to ItemTypeCount - 1.
constexpr bool IsItemTypeNumber(qint64 Number) {
    return Number >= 0 && Number < ItemTypeCount;
}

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
