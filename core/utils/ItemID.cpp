/*
 * Draws random numbers from a per-thread generator, builds identifiers that carry their item kind
 * and reads the kind back. A new identifier takes its random bits through NewRandomID and
 * RandomBelow from NextRandom64, which seeds the state from the clock unless it is already seeded.
 * The kind number also indexes a table that tells which view and key column serve that kind.
 */
#include "core/utils/ItemID.h"

#include <chrono>
#include <unistd.h>

namespace {

// xoshiro256** state; zero-initialised per thread, seeded on the first draw.
struct TRandomState {
    // With all four words zero the generator would yield 0 for ever, so SeedState must run before
    // the first draw.
    quint64 s[4];
    bool Seeded;
};

thread_local TRandomState RandomState{};

constexpr quint64 Rotl(quint64 x, int k) {
    // k must lie between 1 and 63, since a shift by 64 is undefined; the callers use 7 and 45.
    return (x << k) | (x >> (64 - k));
}

void SeedState(TRandomState& state, quint64 seed) {
    // SplitMix64 spreads one seed over four words, so that neighbouring seeds give unrelated
    // states.
    quint64 x = seed;
    for (quint64& word : state.s) {
        x += 0x9E3779B97F4A7C15ull;
        quint64 z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        word = z ^ (z >> 31);
    }
    state.Seeded = true;
}

quint64 ClockSeed() {
    // The thread id keeps threads apart that start in the same clock tick.
    const auto ticks =
        static_cast<quint64>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    const auto tid = static_cast<quint64>(static_cast<quint32>(::gettid()));
    const auto pid = static_cast<quint64>(static_cast<quint32>(::getpid()));
    return ticks ^ (tid << 32) ^ pid;
}

bool IsShortIDKind(quint64 kind) {
    // These kinds must be the ones with ShortID set in ItemTypeInfoTable. This test decides both
    // how an identifier is built and how it is read back.
    return kind == itMailFolder || kind == itNoteTree || kind == itToDoList || kind == itAnchor ||
           kind == itCalendar;
}

} // namespace

quint64 NextRandom64() {
    TRandomState& st = RandomState;
    if (!st.Seeded) SeedState(st, ClockSeed());
    quint64* s = st.s;
    // The result comes from s[1] before the state moves on; the order of the steps below fixes the
    // sequence that a given seed yields.
    const quint64 result = Rotl(s[1] * 5, 7) * 9;
    const quint64 t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return result;
}

quint64 RandomBelow(quint64 range) {
    // Guards the remainder against division by zero. RandomInt31 and NewRandomID pass powers of
    // two, for which the remainder just keeps the low bits and has no bias.
    if (range == 0) return 0;
    // Plain remainder: the bias is negligible for the ranges in use.
    return NextRandom64() % range;
}

int RandomInt31() {
    return static_cast<int>(RandomBelow(quint64(1) << 31));
}

qint64 NewRandomID() {
    return static_cast<qint64>(RandomBelow(quint64(1) << 63));
}

int RandomIDFrom(int Min) {
    // With Min at 0 or below the first draw is taken. The nearer Min is to 2^31 - 1, the more
    // draws are needed.
    int result;
    do
        result = RandomInt31();
    while (result < Min);
    return result;
}

qint64 NewItemID(TItemType ItemType) {
    const auto kind = static_cast<quint64>(ItemType);
    const auto random = static_cast<quint64>(NewRandomID());
    // itCalendar is 17, so its identifiers run from 0x11000000 to 0x11FFFFFF and fit a signed
    // 32-bit column. itTask is 3 and gets 03 as the top byte of the 64 bits.
    if (IsShortIDKind(kind)) return static_cast<qint64>((kind << 24) | (random & 0xFFFFFFull));
    return static_cast<qint64>((kind << 56) | (random & 0x00FFFFFFFFFFFFFFull));
}

TItemType ItemTypeOfID(qint64 ID) {
    const auto id = static_cast<quint64>(ID);
    quint64 candidate = id >> 56;
    // A value below 2^32 has a zero top byte and would read as itContact, so bits 24 to 31 are
    // tried. 0x11000005 gives 17, itCalendar; 0x02000005 names itNote there, which is no short
    // kind, and stays itContact.
    if (id < (quint64(1) << 32)) {
        const quint64 low = (id >> 24) & 0xFF;
        if (IsShortIDKind(low)) candidate = low;
    }
    return candidate < ItemTypeCount ? static_cast<TItemType>(candidate) : itContact;
}

bool IsItemLink(const QString& Text) {
    return Text.toLower().startsWith(QLatin1String("vexa://"));
}

void SeedRandomForTesting(quint64 seed) {
    // Also marks the state as seeded, so the next draw on this thread does not replace it by a
    // clock seed. Other threads are not affected.
    SeedState(RandomState, seed);
}

namespace {

// The row's position is the kind number, so rows follow the order of TItemType. A new kind needs
// its row and a higher ItemTypeCount; a row left out would be filled with null names.
constexpr TItemTypeInfo ItemTypeInfoTable[ItemTypeCount] = {
    {false, "ContactEditView", "idContact", 4},
    {false, "GroupEditView", "idContact", 4},
    {false, "NoteEditView", "idNote", 3},
    {false, "TaskEditView", "idTask", 1},
    {false, "ToDoEditView", "idToDo", 2},
    {false, "AttachmentEditView", "idAttachment", -1},
    {false, "NoteTabEditView", "idNoteTab", 3},
    {false, "MessageView", "idMessage", 5},
    {true, "MailFolderView", "idFolder", 5},
    {false, "MailAccountView", "idAccount", 5},
    {false, "PassEntryEditView", "idPassEntry", 6},
    {false, "PassGroupEditView", "idPassGroup", 6},
    {true, "NoteTreeEditView", "idNoteTree", 3},
    {true, "ToDoListEditView", "idToDoList", 2},
    {false, "MailIdentityView", "idIdentity", 5},
    {false, "MailSMTPServerView", "idServer", 5},
    {true, "AnchorEditView", "idAnchor", 3},
    {true, "CalendarEditView", "idCalendar", 1},
};

} // namespace

const TItemTypeInfo& ItemTypeInfo(TItemType ItemType) {
    const int k = static_cast<int>(ItemType);
    // The check keeps a number cast from elsewhere from indexing outside the table.
    return ItemTypeInfoTable[IsItemTypeNumber(k) ? k : 0];
}

QString ItemTypeEditView(TItemType ItemType) {
    return QString::fromLatin1(ItemTypeInfo(ItemType).EditView);
}

QString ItemTypeIDColumn(TItemType ItemType) {
    return QString::fromLatin1(ItemTypeInfo(ItemType).IDColumn);
}
