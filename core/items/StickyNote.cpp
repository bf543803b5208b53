/*
 * Loads the notes pinned to the desktop and writes them back to two views: the note's shared
 * columns go to NoteEditView, the user's window state to NoteUserDataView. The list runs the query
 * and fills notes by column position, so the order in FLoadFields and the field numbers in both
 * LoadFromSQL methods must change together. Setters compare, assign and raise a flag, and Store
 * later writes just the part whose flag is up. A note without a stored width takes its place from
 * a cascade point shared by the whole process under a lock.
 */
#include "core/items/StickyNote.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/TagsList.h"

#include <QRandomGenerator>
#include <mutex>

namespace {

// The colour older versions stored for new windows.
constexpr qint32 StickyOldDefaultColor = 0xC0FFFF;
constexpr int StickyCascadeStart = 200;
constexpr int StickyCascadeStep = 20;

struct TStickyCascade {
    std::mutex Lock;
    int X = StickyCascadeStart;
    int Y = StickyCascadeStart;
    TVirtualScreenSizeHook Screen;
};

// Made on the first call, which C++ runs once even when threads race for it, so a hook can be set
// before any window exists.
TStickyCascade& StickyCascade() {
    static TStickyCascade cascade;
    return cascade;
}

} // namespace

quint64 TStickyRect::Packed() const {
    // The step through quint16 keeps a negative value within its own 16 bits: Left -10 becomes
    // 0xFFF6. Widened straight to 64 bits it would set all the higher bits and spoil the other
    // three fields.
    return quint64(quint16(Left)) | (quint64(quint16(Top)) << 16) | (quint64(quint16(Width)) << 32) |
           (quint64(quint16(Height)) << 48);
}

TStickyRect TStickyRect::FromPacked(quint64 Value) {
    TStickyRect r;
    // The inner cast cuts off the fields above, the outer one brings the sign back: 0xFFF6 is -10
    // again.
    r.Left = qint16(quint16(Value));
    r.Top = qint16(quint16(Value >> 16));
    r.Width = qint16(quint16(Value >> 32));
    r.Height = qint16(quint16(Value >> 48));
    return r;
}

qint32 StickyDefaultColor() {
    const qint32 color = Settings::Sticky::Color.Get();
    if (color != -1) return color;
    // The bound is exclusive, so 16 colours give an index from 0 to 15.
    return StickyPalette[size_t(QRandomGenerator::global()->bounded(int(StickyPalette.size())))];
}

void SetVirtualScreenSizeHook(TVirtualScreenSizeHook Hook) {
    TStickyCascade& c = StickyCascade();
    std::lock_guard<std::mutex> guard(c.Lock);
    c.Screen = std::move(Hook);
}

QPoint NextStickyCascadePoint() {
    TStickyCascade& c = StickyCascade();
    std::lock_guard<std::mutex> guard(c.Lock);
    // The hook runs with the lock held and must not call a cascade function itself: std::mutex is
    // not recursive.
    const QSize screen = c.Screen ? c.Screen() : QSize(1920, 1080);
    // The point moves before it is answered, so the first window lands at 220,220. The axes wrap
    // apart: on 1920 x 1080 the limits are 1720 and 880, and the 35th call takes Y from 880 back
    // to 200 while X goes on to 900. Later rounds therefore do not cover the first diagonal.
    c.X += StickyCascadeStep;
    if (c.X > screen.width() - StickyCascadeStart) c.X = StickyCascadeStart;
    c.Y += StickyCascadeStep;
    if (c.Y > screen.height() - StickyCascadeStart) c.Y = StickyCascadeStart;
    return {c.X, c.Y};
}

void ResetStickyCascade() {
    TStickyCascade& c = StickyCascade();
    std::lock_guard<std::mutex> guard(c.Lock);
    // The hook stays set; only the point goes back.
    c.X = c.Y = StickyCascadeStart;
}

// --- TStickyNote ------------------------------------------------------------------------

TStickyNote::TStickyNote(TStickyNoteList& List) : TNote(List) {}

TStickyNote::TStickyNote(TStickyNoteList& List, TForLoading Loading) : TNote(List, Loading) {}

// Like the other window setters, this raises FUserDataModified alone, so a change of the window
// rewrites the user's row and leaves the shared columns as they are. An equal value raises nothing
// and costs no write.
void TStickyNote::SetSticky(qint8 Value) {
    if (Value == FSticky) return;
    FSticky = Value;
    FUserDataModified = true;
}

void TStickyNote::SetRect(const TStickyRect& Value) {
    if (Value == FRect) return;
    FRect = Value;
    FUserDataModified = true;
}

void TStickyNote::SetColor(qint32 Value) {
    if (Value == FColor) return;
    FColor = Value;
    FUserDataModified = true;
}

void TStickyNote::SetStOnTop(bool Value) {
    if (Value == FStOnTop) return;
    FStOnTop = Value;
    FUserDataModified = true;
}

// Query must stand on a row whose columns come in the order of FLoadFields; the caller moves it
// on.
void TStickyNote::LoadFromSQL(TSQL& Query) {
    FidItem = Query.Fields(0).AsInt64();
    FLastChanged = Query.Fields(1).AsDateTime();
    FSubjectHTML = Query.Fields(2).AsUTF8String();
    FSubject = TagTextToPlain(FSubjectHTML);
    FSubjectHTMLLinksLoaded = false;
    FSelectedTab = Query.Fields(3).AsInt64();
    FSticky = qint8(Query.Fields(4).AsInteger());
    FRect = TStickyRect::FromPacked(quint64(Query.Fields(5).AsInt64()));
    FColor = Query.Fields(6).AsInteger();
    // Replaced in memory only. The flags are cleared below, so the table keeps the old colour
    // until a setter changes something and Store writes the user's row.
    if (FColor == StickyOldDefaultColor) FColor = 0x75D2F3;
    FStOnTop = Query.Fields(7).AsInteger() == 1;
    FidEditor = Query.Fields(8).AsInteger();
    FReadAccess = quint64(Query.Fields(9).AsInt64());
    FWriteAccess = quint64(Query.Fields(10).AsInt64());
    FTags = Query.Fields(11).AsUTF8String();
    // Width 0 means no rectangle is stored. The note then gets position, size and colour together,
    // and a colour read above is given up for the default.
    if (FRect.Width == 0) {
        const QPoint at = NextStickyCascadePoint();
        FRect.Left = qint16(at.x());
        FRect.Top = qint16(at.y());
        FRect.Width = qint16(Settings::Sticky::Width.Get());
        FRect.Height = qint16(Settings::Sticky::Height.Get());
        FColor = StickyDefaultColor();
    }
    // Cleared last, so a place just taken from the cascade does not count as a change: a note that
    // is merely loaded is not written back.
    FModified = false;
    FUserDataModified = false;
    FIsStored = true;
    FSubjectOrig = FSubject;
}

void TStickyNote::Store(bool InTransaction) {
    if (!FModified && !FUserDataModified) return;
    TDB& db = DB();
    TWriteTransaction tr(db);
    if (FModified) {
        // One binder serves both statements, because update and insert number their placeholders
        // alike, with idNote as P5.
        const auto bind = [this](TSQL& sql) {
            sql.Params()[0].SetAsDateTime(FLastChanged);
            sql.Params()[1].SetAsUTF8String(EncodeLinks(GetSubjectHTML()));
            sql.Params()[2].SetAsInt64(qint64(FReadAccess));
            sql.Params()[3].SetAsInt64(qint64(FWriteAccess));
            sql.Params()[4].SetAsUTF8String(FTags);
            sql.Params()[5].SetAsInt64(FidItem);
        };
        TSQL& update = *db.PrepareWriteSQL(
            1,
            QStringLiteral("update NoteEditView set LastChanged=:P0,Title=:P1,ReadAccess=:P2,WriteAccess=:P3,"
                           "Tags=:P4 where idNote=:P5"));
        bind(update);
        update.ExecQuery();
        // No row matched, so the note has none yet and the insert makes it. The user part below
        // works the same way.
        if (update.RowsAffected() == 0) {
            TSQL& insert = *db.PrepareWriteSQL(
                1, QStringLiteral(
                       "insert into NoteEditView (LastChanged,Title,ReadAccess,WriteAccess,Tags,idNote) "
                       "values(:P0,:P1,:P2,:P3,:P4,:P5)"));
            bind(insert);
            insert.ExecQuery();
        }
        // Inside the same transaction and after the note's row exists, so text and links are
        // committed together.
        StoreLinks(false);
    }
    if (FUserDataModified) {
        const auto bind = [this](TSQL& sql) {
            sql.Params()[0].SetAsInt64(FSelectedTab);
            sql.Params()[1].SetAsInteger(FSticky);
            sql.Params()[2].SetAsInt64(qint64(FRect.Packed()));
            sql.Params()[3].SetAsInteger(FColor);
            sql.Params()[4].SetAsInteger(FStOnTop ? 1 : 0);
            sql.Params()[5].SetAsInt64(FidItem);
        };
        TSQL& update = *db.PrepareWriteSQL(
            1, QStringLiteral("update NoteUserDataView set SelectedTab=:P0,Sticky=:P1,StRect=:P2,StColor=:P3,"
                              "StOnTop=:P4 where idNote=:P5"));
        bind(update);
        update.ExecQuery();
        if (update.RowsAffected() == 0) {
            TSQL& insert = *db.PrepareWriteSQL(
                1, QStringLiteral(
                       "insert into NoteUserDataView (SelectedTab,Sticky,StRect,StColor,StOnTop,idNote) "
                       "values(:P0,:P1,:P2,:P3,:P4,:P5)"));
            bind(insert);
            insert.ExecQuery();
        }
    }
    tr.Commit();
    // Lowered after the commit: an exception before it leaves the flags up, and the next Store
    // writes again.
    FModified = false;
    FUserDataModified = false;
}

// --- TStickyNoteList --------------------------------------------------------------------

TStickyNoteList::TStickyNoteList(TDB& DB) : TNoteList(DB, false) {
    // A new note starts with Sticky -1, so it does not match this condition until SetSticky gives
    // it 0 or more and Store has run.
    FSelectStr = QStringLiteral("Status=0 and Sticky>=0");
    FLoadFields = QStringLiteral(
        "idNote,LastChanged,Title,SelectedTab,Sticky,StRect,StColor,StOnTop,idEditor,ReadAccess,WriteAccess,Tags");
}

TStickyNote* TStickyNoteList::AddNew() {
    auto note = std::make_unique<TStickyNote>(*this);
    TStickyNote* added = static_cast<TStickyNote*>(Add(std::move(note)));
    added->SetidTree(FDefaultidTree);
    // Count already includes the added note, so the first one gets index 0.
    added->SetIndex(qint32(Count() - 1));
    return added;
}

std::unique_ptr<TNote> TStickyNoteList::NewForLoading() {
    return std::make_unique<TStickyNote>(*this, TVexaItem::TForLoading{});
}

void TStickyNoteList::Load(qint64 ID) {
    // The list's own condition is added to the id, so a note that is not pinned or not live gives
    // no row and the list stays as it was.
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select %1 from %2 where idNote=:P0 and %3").arg(FLoadFields, FLoadTable, FSelectStr));
    q.Params()[0].SetAsInt64(ID);
    q.ExecQuery();
    LoadFromSQL(q);
}

void TStickyNoteList::LoadFromSQL(TSQL& Query) {
    while (!Query.Eof()) {
        // Field 9 is ReadAccess; a row with 0 there is private and skipped unless FLoadPrivate is
        // set.
        if (FLoadPrivate || Query.Fields(9).AsInt64() != 0) {
            // Read before it joins the list, so the list's id index knows its id.
            std::unique_ptr<TNote> note = NewForLoading();
            note->LoadFromSQL(Query);
            Add(std::move(note));
        }
        Query.Next();
    }
    Query.Close();
}
