/*
 * Takes two open databases through the item kinds in one fixed order and carries tag colours and
 * small settings along. SyncDatabases fills one run object, separates equal database identifiers,
 * pairs users and, where needed, categories, then hands the requested kinds to RunDBSyncKind. The
 * order matters because later kinds translate ids through pair lists that earlier ones opened in
 * the run. Cancellation is polled between steps, and returning there keeps what was already
 * committed. Tag colours travel as text lines, and the program's own list is refreshed through a
 * hook on the application's thread.
 */
#include "sync/framework/dbsync/SyncDatabases.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/items/SyncProfile.h"
#include "core/items/User.h"
#include "core/platform/SecretStore.h"
#include "core/utils/ItemID.h"
#include "core/utils/Status.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/SyncCategories.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/SyncUsers.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// The item type's number is the bit position: a type numbered 3 is present when Types contains 8.
// The mask has 32 bits, so type numbers must lie between 0 and 31.
constexpr bool Has(quint32 Types, TItemType Type) {
    return (Types & (quint32(1) << int(Type))) != 0;
}

// The sync type narrows the deletion: rows kept for the same device under another sync type
// survive.
void DropRowsOfDevice(TDB& DB, TSyncType SyncType, qint32 idDevice) {
    TWriteTransaction tr(DB);
    TSQL& sql = *DB.PrepareWriteSQL(1, QStringLiteral("delete from SyncInfoView where SyncType=:P0 and idDevice=:P1"));
    sql.Params()[0].SetAsInteger(int(SyncType));
    sql.Params()[1].SetAsInteger(idDevice);
    sql.ExecQuery();
    tr.Commit();
}

// A static inside the function is built on first use, so the hook can be set or read at any point
// of start-up.
std::function<void()>& TagColorsReloadHook() {
    static std::function<void()> hook;
    return hook;
}

// The hook is copied before use, so a queued call keeps the function it was given even if another
// one is installed meanwhile. From another thread this returns before the reload has run; without
// an application object the hook runs right here.
void ReloadProgramTagColors() {
    const std::function<void()> hook = TagColorsReloadHook();
    if (!hook) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) hook();
    else QMetaObject::invokeMethod(app, hook, Qt::QueuedConnection);
}

// The main window files a database's Dropbox refresh token in the secret
// store under the database's identifier, section "Dropbox", keyed by the
// Dropbox name of the database's settings row.
void CopyDropboxToken(TDB& DB, qint32 ToID) {
    const QString name = DB.ReadFieldAsString(QStringLiteral("select first 1 DropboxName from ParamView")).trimmed();
    if (name.isEmpty()) return;
    TSecretStore& store = TSecretStore::Instance();
    const QString section = QStringLiteral("Dropbox");
    const std::optional<QString> token = store.Read(TThreadParamList::SecretFileOf(DB.idDB()), section, name);
    // A missing or empty token writes nothing, so the new identifier gets no blank entry.
    if (token && !token->isEmpty()) store.Write(TThreadParamList::SecretFileOf(ToID), section, name, *token);
}

// The secrets the first database files under its identifier, filed under
// the new one too before the database takes it: a kill in between leaves
// the old address intact. The old entries stay: the copy keeps that
// identifier and reads them there.
void CopySecretsToIdentity(TDB& DB, qint32 ToID) {
    TThreadParamList profiles(DB);
    profiles.LoadAll();
    profiles.CopySecretsTo(ToID);
    CopyDropboxToken(DB, ToID);
}

} // namespace

QStringList ReadTagColors(TDB& DB) {
    QStringList lines;
    TSQL& q = *DB.ExecReadSQL(QStringLiteral("select Tag,Color from TagColors"));
    for (; !q.Eof(); q.Next()) lines << q.Fields(0).AsUTF8String() + u'=' + QString::number(q.Fields(1).AsInteger());
    q.Close();
    return lines;
}

void WriteTagColors(TDB& DB, const QStringList& Colors) {
    TWriteTransaction tr(DB);
    // The deletion and the inserts share one transaction, so other connections do not see the
    // table emptied in between.
    DB.ExecWriteSQL(1, QStringLiteral("delete from TagColors"), true);
    TSQL& ins = *DB.PrepareWriteSQL(1, QStringLiteral("insert into TagColors (Tag,Color) values(:P0,:P1)"));
    QStringList written;
    for (const QString& line : Colors) {
        const qsizetype eq = line.indexOf(u'=');
        bool ok = false;
        const int color = line.mid(eq + 1).toInt(&ok);
        const QString tag = line.left(eq);
        // Skips a line without "=" (eq is -1), with an empty tag (eq is 0), with a colour that is
        // no integer, or with a tag already written. Of "Work=255" followed by "Work=9", 255 is
        // stored and the later line ignored.
        if (eq <= 0 || !ok || written.contains(tag)) continue;
        written << tag;
        ins.Params()[0].SetAsUTF8String(tag);
        ins.Params()[1].SetAsInteger(color);
        ins.ExecQuery();
    }
    tr.Commit();
}

void SyncTagColors(TDBSyncRun& Run) {
    if (Run.Direction == DBSyncDirection::FirstToSecond) {
        WriteTagColors(Run.Second, ReadTagColors(Run.First));
    } else if (Run.Direction == DBSyncDirection::SecondToFirst) {
        WriteTagColors(Run.First, ReadTagColors(Run.Second));
    } else {
        QStringList first = ReadTagColors(Run.First), second = ReadTagColors(Run.Second);
        // Merging in both directions gives the two lists the same tags, while a shared tag may
        // keep two colours. With "Work=1" in the first and "Work=2", "Home=3" in the second, the
        // first gains "Home=3" and the second stays as it was.
        MergeNameValues(first, second);
        MergeNameValues(second, first);
        WriteTagColors(Run.First, first);
        WriteTagColors(Run.Second, second);
    }
    // Comes after the commits above, so a hook that reads the database finds the new colours.
    ReloadProgramTagColors();
}

void SetTagColorsReloadHook(std::function<void()> Hook) {
    TagColorsReloadHook() = std::move(Hook);
}

bool SeparateSameIdentity(TDB& First, TDB& Second, TSyncType SyncType) {
    const qint32 id = First.idDB();
    if (id != Second.idDB()) return false;
    // Must happen while both still carry the shared number. The second database keeps it, so rows
    // left in the first would afterwards read as pairs with the second.
    DropRowsOfDevice(First, SyncType, id);
    DropRowsOfDevice(Second, SyncType, id);
    // Starts equal on purpose, so the loop draws at least once and repeats until the number
    // differs from the shared one.
    qint32 fresh = id;
    while (fresh == id) fresh = RandomIDFrom(1);
    CopySecretsToIdentity(First, fresh);
    TWriteTransaction tr(First);
    TSQL& sql = *First.PrepareWriteSQL(1, QStringLiteral("update DBParams set ID=:P0"));
    sql.Params()[0].SetAsInteger(fresh);
    sql.ExecQuery();
    tr.Commit();
    // The open object takes the new identifier after the commit, so it does not report a number
    // the file does not hold yet.
    First.SetidDB(fresh);
    return true;
}

void CopyDBParam(TDBSyncRun& Run, const QString& Name) {
    if (Run.Direction == DBSyncDirection::FirstToSecond)
        WriteParam2(Run.Second, Name, ReadParam2(Run.First, Name, 0), 0);
    else if (Run.Direction == DBSyncDirection::SecondToFirst)
        WriteParam2(Run.First, Name, ReadParam2(Run.Second, Name, 0), 0);
}

bool IDsHaveAccountItems(TDBSyncRun& Run, const QString& IDs) {
    TDB& db = Run.Direction == DBSyncDirection::FirstToSecond ? Run.First : Run.Second;
    for (const QString& part : IDs.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (!ok) continue;
        // The nested select leads from the event to its calendar and on to that calendar's
        // account. The list does not say which kind an id belongs to, so with both types requested
        // the same number is tried as an event and as a to-do; the first hit ends the search.
        if (Has(Run.ItemTypes, itTask) &&
            db.ReadFieldAsInt64(QStringLiteral("select idAccount from CalendarEditView where idCalendar=(select "
                                               "Calendar from TaskEditView where idTask=:P0)"),
                                id) > 1)
            return true;
        if (Has(Run.ItemTypes, itToDo) &&
            db.ReadFieldAsInt64(QStringLiteral("select idAccount from ToDoListEditView where idToDoList=(select "
                                               "idList from ToDoEditView where idToDo=:P0)"),
                                id) > 1)
            return true;
    }
    return false;
}

void SyncDatabases(TDatabase& First, TDatabase& Second, quint8 Direction, quint32 ItemTypes, bool DeleteItems,
                   const QString& IDs, const QString& CategoryIDs, TSyncType SyncType) {
    // Everything the run opens lives in the run object and goes with it,
    // on every way out.
    TDBSyncRun run(First, Second, Direction, DeleteItems, SyncType);
    run.IDs = IDs;
    run.CategoryIDs = CategoryIDs;
    run.ItemTypes = ItemTypes;
    const bool full = IDs.isEmpty();
    TDBSyncKinds& kinds = DBSyncKinds();

    // Comes before the pair lists are opened below, because it deletes stored pair rows and
    // changes the first database's identifier.
    SeparateSameIdentity(First, Second, SyncType);

    // Kept in the run because later kinds need both user lists to translate access masks.
    run.FirstUsers = std::make_unique<TUserList>(First);
    run.SecondUsers = std::make_unique<TUserList>(Second);
    SyncUsers(First, Second, run.Pairs(DBSyncKind::Users), *run.FirstUsers, *run.SecondUsers, Direction,
              DeleteItems);
    if (StatusCancelled()) return;

    if (Has(ItemTypes, itTask) || Has(ItemTypes, itToDo) || Has(ItemTypes, itMessage)) {
        SyncCategories(First, Second, run.Pairs(DBSyncKind::Categories), Direction, DeleteItems, CategoryIDs);
        if (StatusCancelled()) return;
    }
    const bool accountKinds =
        Has(ItemTypes, itContact) || Has(ItemTypes, itNote) || Has(ItemTypes, itTask) || Has(ItemTypes, itToDo);
    // Profiles go before accounts, whose matching reads the profile pairs. A limited run skips
    // both when its listed events and to-dos all lie in the local account.
    if (full || (accountKinds && IDsHaveAccountItems(run, IDs))) {
        RunDBSyncKind(kinds.SyncProfiles, QStringLiteral("sync profiles"), run);
        RunDBSyncKind(kinds.Accounts, QStringLiteral("calendar accounts"), run);
    }
    if (Has(ItemTypes, itMessage)) {
        RunDBSyncKind(kinds.Messages, QStringLiteral("messages"), run);
        CopyDBParam(run, QStringLiteral("SpamFilterMessages"));
        CopyDBParam(run, QStringLiteral("SpamFilterWords"));
        if (StatusCancelled()) return;
    }
    // A limited run with to-dos takes contacts along even if their bit is not set; a full run with
    // the same mask does not. Contacts precede events, whose contact references are mapped through
    // the contact pairs.
    if (Has(ItemTypes, itContact) || (!full && Has(ItemTypes, itToDo))) {
        RunDBSyncKind(kinds.Contacts, QStringLiteral("contacts"), run);
        if (Has(ItemTypes, itMessage))
            RunDBSyncKind(kinds.CollectedContacts, QStringLiteral("collected contacts"), run);
        if (StatusCancelled()) return;
    }
    // Notes and passwords both need the icons; the flag keeps a run with both from syncing them
    // twice.
    bool iconsDone = false;
    if (Has(ItemTypes, itNote)) {
        RunDBSyncKind(kinds.NoteIcons, QStringLiteral("note icons"), run);
        iconsDone = true;
        RunDBSyncKind(kinds.Notes, QStringLiteral("notes"), run);
        CopyDBParam(run, QStringLiteral("NoteStickSleepFor"));
        if (StatusCancelled()) return;
    }
    if (Has(ItemTypes, itTask) || Has(ItemTypes, itToDo)) {
        if (Has(ItemTypes, itTask)) {
            RunDBSyncKind(kinds.Events, QStringLiteral("events"), run);
            if (StatusCancelled()) return;
        }
        if (Has(ItemTypes, itToDo)) {
            RunDBSyncKind(kinds.ToDos, QStringLiteral("to-dos"), run);
            if (StatusCancelled()) return;
        }
        CopyDBParam(run, QStringLiteral("Locations"));
    }
    if (Has(ItemTypes, itPassEntry)) {
        if (!iconsDone) RunDBSyncKind(kinds.NoteIcons, QStringLiteral("note icons"), run);
        RunDBSyncKind(kinds.Passwords, QStringLiteral("passwords"), run);
        if (StatusCancelled()) return;
    }
    // Follows the item kinds, since a link can be carried over once the items at its ends are
    // paired. Limited runs get here too.
    RunDBSyncKind(kinds.ItemLinks, QStringLiteral("item links"), run);
    if (full) {
        // The result is dropped: the call makes sure the run holds the category pairs before the
        // templates, even when the mask skipped the category step.
        run.Pairs(DBSyncKind::Categories);
        RunDBSyncKind(kinds.Templates, QStringLiteral("templates"), run);
        RunDBSyncKind(kinds.PGPKeys, QStringLiteral("PGP keys"), run);
        CopyDBParam(run, QStringLiteral("OfflineMode"));
        CopyDBParam(run, QStringLiteral("Tags"));
        CopyDBParam(run, QStringLiteral("TagsShortcuts"));
        SyncTagColors(run);
    }
}
