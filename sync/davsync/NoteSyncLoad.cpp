#include "sync/davsync/NoteSyncLoad.h"

#include "core/db/DB.h"
#include "core/items/Note.h"
#include "core/items/Reminder.h"

#include <unordered_set>

namespace {

// The note views' columns in the note list's load order, up to the
// reminder. The reader's rights as the views look them up: P0 the user id
// (P4 1 when there is one), P1 the read mask (P5 1 when there is one), P2
// the full-access mark (0 when none); a look-up that finds nothing matches
// nothing, as the views' comparisons with null do.
const QString NoteRows = QStringLiteral(
    "select N.idNote,N.idParent,N.idNoteTree,N.Created,N.LastChanged,N.Title,U.Expanded,N.IconIndex,"
    "U.SelectedTab,U.NoteIndex,N.idEditor,N.ReadAccess,N.WriteAccess,N.Tags,U.Favorite,U.LastViewed "
    "from Notes N left join NoteUserData U on U.idNote=N.idNote and :P4=1 and U.idUser=:P0 "
    "where N.Status=0 and (N.ReadAccess=-1 or (:P5=1 and bin_and(N.ReadAccess,:P1)<>0) or "
    "(:P4=1 and N.idEditor=:P0) or :P2=1) "
    "and N.idNoteTree in(select idNoteTree from NoteTreeEditView where idAccount=:P3)");

// The first pending reminder of one note, as the full view picks it.
const QString NoteReminder = QStringLiteral(
    "select idReminder,ShowTime,SoundType,SoundFile,MessageType,MessageText,RunProgram from NoteFullView "
    "where idNote=:P0");

} // namespace

void LoadAccountNotesForSync(TDB& DB, TNoteList& Notes, qint32 idAccount) {
    Notes.SetDefaultidAccount(idAccount);
    bool known = false, hasMask = false, hasFull = false;
    qint32 idUser = 0, full = 0;
    qint64 mask = 0;
    {
        TSQL& user = *DB.PrepareReadSQL(
            QStringLiteral("select idUser,ReadAccessMask,FullAccess from Users where Name=current_user"));
        user.ExecQuery();
        if (!user.Eof()) {
            known = !user.Fields(0).IsNull();
            idUser = user.Fields(0).AsInteger();
            hasMask = !user.Fields(1).IsNull();
            mask = user.Fields(1).AsInt64();
            hasFull = !user.Fields(2).IsNull();
            full = user.Fields(2).AsInteger();
        }
        user.Close();
    }
    TSQL& q = *DB.PrepareReadSQL(NoteRows);
    TIBXSQLDA& p = q.Params();
    p.ByName(QStringLiteral("P0")).SetAsInteger(known ? idUser : 0);
    p.ByName(QStringLiteral("P1")).SetAsInt64(hasMask ? mask : 0);
    p.ByName(QStringLiteral("P2")).SetAsInteger(hasFull ? full : 0);
    p.ByName(QStringLiteral("P3")).SetAsInteger(idAccount);
    p.ByName(QStringLiteral("P4")).SetAsInteger(known ? 1 : 0);
    p.ByName(QStringLiteral("P5")).SetAsInteger(hasMask ? 1 : 0);
    q.ExecQuery();
    // The rows end before the reminder columns: every note reads none.
    Notes.LoadFromSQL(q);

    // The few notes with a reminder take theirs from the view.
    std::unordered_set<qint64> withReminder;
    {
        TSQL& r = *DB.PrepareReadSQL(QStringLiteral("select distinct idTask from Reminders where ItemType=2"));
        r.ExecQuery();
        for (; !r.Eof(); r.Next()) withReminder.insert(r.Fields(0).AsInt64());
        r.Close();
    }
    if (withReminder.empty()) return;
    for (qsizetype i = 0; i < Notes.Count(); ++i) {
        TNote* note = Notes.Get(i);
        if (!withReminder.count(note->idItem())) continue;
        TSQL& one = *DB.PrepareReadSQL(NoteReminder);
        one.Params()[0].SetAsInt64(note->idItem());
        one.ExecQuery();
        note->Reminder().LoadFromSQL(one);
        one.Close();
    }
}
