/*
 * Opens, creates and closes the program's Firebird database, and keeps its users, rights and event
 * alerts. The first Open turns a backup copy into a restored file and settles the login; the
 * second connects, checks that the file is the program's, asks for the data password, upgrades the
 * schema and loads the rights, in that order. A new local file is built under another name and
 * gets its real one only when finished. Writes go through transaction 1, and methods with an
 * InTransaction argument leave its start and end to the caller when that is true. The login and
 * the published rights are shared by the whole process behind one mutex.
 */
#include "core/db/schema/Database.h"

#include "core/db/ColumnCrypto.h"
#include "core/db/IBSecurityService.h"
#include "core/db/IBServices.h"
#include "core/db/ItemServices.h"
#include "core/db/client/IBDatabaseInfo.h"
#include "core/db/client/IBSQL.h"
#include "core/db/schema/DatabaseThreads.h"
#include "core/db/schema/Schema.h"
#include "core/db/schema/Upgrade.h"
#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The local engine checks no password; the create statement wants one.
const QString LocalEnginePassword = QStringLiteral("m");

// Language texts of the program's own (the others are named where used).
constexpr int TextOwnerNotDeleted = 3341;
constexpr int TextNotAProgramDatabase = 3342;
constexpr int TextDoNotAskAgain = 3343;
constexpr int TextBackupCopyUnreadable = 5200;
constexpr int TextFileEmpty = 5208, TextFileCutShort = 5209, TextFileNoDatabase = 5210, TextFilePagesDamaged = 5211;
constexpr int TextRecreateIncomplete = 3347;
constexpr int TextDatabaseInUse = 3348;

// One mutex for both the login and the published rights. Login() and PublishedRights() hand out
// bare references and take no lock themselves, so they are to be used only with this mutex held;
// the public functions further down do that and pass copies in and out.
std::mutex& StateMutex() {
    static std::mutex m;
    return m;
}
TDatabaseLogin& Login() {
    static TDatabaseLogin login;
    return login;
}
// Until SetProgramRights is first called, the published rights are those of OpenDBRights(), not an
// empty set.
TDBRights& PublishedRights() {
    static TDBRights rights = OpenDBRights();
    return rights;
}
// Restores through the database object itself unless another hook is set. An empty hook makes Open
// refuse backup copies. Hooks are stored and called without the state mutex, so they should be in
// place before other threads open databases.
TRestoreBackupHook& RestoreHook() {
    static TRestoreBackupHook hook = [](TDatabase& db, const QString& BackupName,
                                        const QString& RestoredName) {
        return db.RestoreFromFile(BackupName, RestoredName);
    };
    return hook;
}
// Empty at the start. While it is empty and the trash is switched on, DeleteOldCompletedToDos
// removes nothing.
TTrashToDosHook& TrashHook() {
    static TTrashToDosHook hook;
    return hook;
}

QString Caption() {
    return GetLangStr(80);
}

QString ErrorText(const std::exception& e) {
    if (const auto* v = dynamic_cast<const EVexaError*>(&e)) return v->Message();
    return QString::fromUtf8(e.what());
}

// The connections table and its triggers as a script of their own, for a
// file whose table was lost or whose rows lack a process id.
QString ConnectionsScript() {
    // The COMMIT makes the table exist before the triggers that refer to it are created. The
    // closing delete removes the rows without a process id, the very rows that Open counts to
    // decide whether to run this script, so they do not trigger it again at the next open.
    return QStringLiteral(
               "CREATE TABLE CONNECTIONS (IDCONNECTION INTEGER,USERNAME VARCHAR(31),CONNECTTIME TIMESTAMP,"
               "REMOTEADDR VARCHAR(255),REMOTEPID INTEGER,REMOTEPROCESS VARCHAR(255));\nCOMMIT;\n") +
           SchemaScript(QStringLiteral("ConnectionTriggers")) +
           QStringLiteral("\nGRANT SELECT ON CONNECTIONS TO PUBLIC;\ndelete from Connections where RemotePID "
                          "is null;\n");
}

void LogDatabase(const QString& text) {
    LogDiagnosticLine(QStringLiteral("Database"), text);
}

// Moves a new database file into place without ever replacing a file:
// a rename that refuses an existing target, or, across file systems, a copy
// under a hidden name in the target folder, flushed, then linked in under
// the real name (which fails when that exists) and the source removed.
void MoveNewDatabase(const QString& from, const QString& to) {
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    // RENAME_NOREPLACE makes the test for an existing target and the rename one step, so a file
    // that appears at the last moment is not overwritten.
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST)
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". The file exists.").arg(to));
    // Three errors lead on to the copy: EXDEV (the target is on another file system), EINVAL (the
    // file system does not know the flag) and ENOSYS (the kernel lacks the call). Anything else,
    // such as a missing permission or a full disk, would hit the copy too and is reported at once.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS)
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(to, QString::fromLocal8Bit(strerror(errno))));
    const QFileInfo target(to);
    // The copy has to lie in the target's own folder, because the hard link that gives it its
    // final name cannot cross file systems. The random number keeps two copies for the same target
    // apart.
    const QString hidden = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                           QStringLiteral(".%1.part").arg(RandomInt31());
    const QByteArray tmp = QFile::encodeName(hidden);
    // Always throws, so the code after a call to it may count on the step having worked. The
    // partial copy is removed first.
    auto fail = [&](const QString& why) {
        ::unlink(tmp.constData());
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(to, why));
    };
    {
        QFile in(from);
        if (!in.open(QIODevice::ReadOnly)) fail(in.errorString());
        // O_EXCL refuses a name that exists already, a symbolic link included, and mode 0600 keeps
        // the data readable by its owner alone from the first byte on.
        const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) fail(QString::fromLocal8Bit(strerror(errno)));
        QFile out;
        // AutoCloseHandle gives the descriptor to the QFile, which closes it at the end of this
        // block, also when fail throws.
        if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) fail(out.errorString());
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            // An empty chunk before the end of the file is a read error. Without this test the
            // loop would go round for ever on it.
            if (chunk.isEmpty() && !in.atEnd()) fail(in.errorString());
            if (out.write(chunk) != chunk.size()) fail(out.errorString());
        }
        // Two stages: flush hands Qt's buffer to the kernel, fsync makes the kernel write it to
        // the disk. Both come before the link, because the source is deleted soon after and the
        // copy is then the only one.
        out.flush();
        if (::fsync(out.handle()) != 0) fail(QString::fromLocal8Bit(strerror(errno)));
    }
    if (::link(tmp.constData(), dst.constData()) != 0) {
        // Kept at once, since the calls made while building the message may change errno.
        const int err = errno;
        fail(err == EEXIST ? QStringLiteral("The file exists.") : QString::fromLocal8Bit(strerror(err)));
    }
    ::unlink(tmp.constData());
    ::unlink(src.constData());
}

// Gives a finished new database file its name: a rename in one folder that
// refuses an existing target, then the folder itself flushed, so the name
// stands for the whole file after a power loss too.
void PutNewDatabaseInPlace(const QString& from, const QString& to) {
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    {
        // The content is flushed before the rename, so that the final name does not come to stand
        // for pages that never reached the disk. fsync works on a read-only descriptor. If the
        // file cannot be opened here, the flush is skipped and the rename below decides.
        const int fd = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) != 0) {
        const int err = errno;
        if (err == EEXIST)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". The file exists.").arg(to));
        // Unlike in MoveNewDatabase, EXDEV is not among the errors passed over: both names lie in
        // one folder.
        if (err != EINVAL && err != ENOSYS)
            throw EFCreateError(
                QStringLiteral("Cannot create file \"%1\". %2").arg(to, QString::fromLocal8Bit(strerror(err))));
        // A file system without the no-replace rename: a hard link refuses
        // an existing name just the same.
        if (::link(src.constData(), dst.constData()) != 0) {
            const int again = errno;
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                    .arg(to, again == EEXIST ? QStringLiteral("The file exists.")
                                                             : QString::fromLocal8Bit(strerror(again))));
        }
        ::unlink(src.constData());
    }
    // A rename is a change to the folder, so the folder needs a flush of its own. Failing to get
    // one raises nothing, as the finished file already has its name by now.
    const int dir = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// lstat looks at the entry itself, so a symbolic link that points nowhere counts as existing,
// where QFileInfo::exists would say no. Any error of lstat counts as no entry.
bool EntryExists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

// Written as the comment on a new database by CreateDatabase and looked for by
// IsIncompleteProgramFile. It is pasted between single quotes into SQL, so it must hold no
// apostrophe, and only the first 100 characters of the comment are compared, so it must not be
// longer. Files already marked with it are no longer recognised when it changes.
const QString DatabaseCreationMarker = QStringLiteral("VexaPlanner program database");
const QString CreationWorkInfix = QStringLiteral(".creating-");

TDatabaseLogin CurrentLogin() {
    std::lock_guard lock(StateMutex());
    return Login();
}

void SetCurrentLogin(const TDatabaseLogin& login) {
    std::lock_guard lock(StateMutex());
    Login() = login;
}

TDBRights ProgramRights() {
    std::lock_guard lock(StateMutex());
    return PublishedRights();
}

void SetProgramRights(const TDBRights& rights) {
    std::lock_guard lock(StateMutex());
    PublishedRights() = rights;
}

void SetRestoreBackupHook(TRestoreBackupHook hook) {
    RestoreHook() = std::move(hook);
}

void SetTrashToDosHook(TTrashToDosHook hook) {
    TrashHook() = std::move(hook);
}

// On any thread but the user interface's the text is thrown as an EVexaError instead of shown. A
// "return false" after a call is then not reached, so callers close the connection before calling,
// not after.
int ShowOpenMessage(const QString& Text, const QString& Caption, int Flags) {
    if (!IsUserInterfaceThread()) throw EVexaError(Text);
    return ShowMessageBox(Text, Caption, Flags);
}

// Recognises the engine's messages by their English wording, some at the start of the text and
// some anywhere in it. A message that matches nothing comes back unchanged. FileName serves only
// the damaged-file texts; the file already in use is named from the message itself.
QString TranslateOpenError(const QString& Message, const QString& FileName) {
    if (Message.startsWith(QLatin1String("lock manager error"))) return GetLangStr(3325);
    // A damaged file: what is wrong in the program's words, then the engine's.
    {
        const QString path = ExtractDBPath(FileName);
        const bool local = !FileName.isEmpty() && ExtractDBServer(FileName).isEmpty();
        int text = 0;
        if (Message.contains(QLatin1String("page appears encrypted")) ||
            Message.contains(QLatin1String("Missing crypt plugin")) ||
            Message.contains(QLatin1String("database file appears corrupt")) ||
            Message.contains(QLatin1String("wrong page type")))
            text = TextFilePagesDamaged;
        else if (Message.contains(QLatin1String("is not a valid database")))
            text = TextFileNoDatabase;
        else if (Message.startsWith(QLatin1String("I/O error during \"read\" operation")))
            text = local && QFileInfo::exists(path) && QFileInfo(path).size() == 0 ? TextFileEmpty : TextFileCutShort;
        if (text != 0) {
            // The engine's own message stays below the program's sentence, so the detail is not
            // lost. An unknown file name is shown as a question mark.
            const QString shown = FileName.isEmpty() ? QStringLiteral("?") : path;
            return GetLangStr(text).replace(QLatin1String("%s"), shown) + QStringLiteral("\n\n") + Message;
        }
    }
    // Another process has the file attached (the embedded engine lets only
    // one): the file's name from the message, in the program's own words.
    if (Message.contains(QLatin1String("Database already opened with engine instance")) ||
        Message.startsWith(QLatin1String("I/O error during \"lock\" operation for file"))) {
        // In: I/O error during "lock" operation for file "/d/a.vexa", the search starts at "for
        // file" and so steps over the quotes around lock, giving /d/a.vexa. With no quoted name
        // after it, close is -1, the comparison fails and the name stays empty.
        const qsizetype open = Message.indexOf(u'"', Message.indexOf(QLatin1String("for file")));
        const qsizetype close = open < 0 ? -1 : Message.indexOf(u'"', open + 1);
        const QString file = close > open ? Message.mid(open + 1, close - open - 1) : QString();
        return GetLangStr(TextDatabaseInUse).replace(QLatin1String("%s"), file);
    }
    if (Message.startsWith(QLatin1String("Your user name and password are not defined.")))
        return GetLangStr(3322);
    return Message;
}

// Settles the login that the next open will use and returns false only when the user cancels the
// prompt, leaving the current login as it was. A local file never asks, because the embedded
// engine checks no password.
bool LoginForFile(const QString& FileName) {
    const QString name = DBNameFromFileName(FileName);
    if (ExtractDBServer(name).isEmpty()) {
        SetCurrentLogin({QStringLiteral("SYSDBA"), LocalEnginePassword});
        return true;
    }
    QString user = Settings::Logins::LastLogin.Get();
    QString password = Settings::Logins::LastPassword.Get();
    // A remembered password is used without a prompt; whether it is right shows only when the
    // connection is made. An empty one means that nothing was remembered.
    if (!password.isEmpty()) {
        SetCurrentLogin({user, password});
        return true;
    }
    bool remember = false;
    if (!InputLogin(Caption(), GetLangStr(3303), user, password, remember)) return false;
    // Firebird stores names given without quotes in upper case, and QuotedLogin later compares by
    // exact case.
    user = user.toUpper();
    Settings::Logins::LastLogin.Set(user);
    // Without the tick an empty password is stored, which also wipes one remembered earlier, so
    // the next open asks again.
    Settings::Logins::LastPassword.Set(remember ? password : QString());
    SetCurrentLogin({user, password});
    return true;
}

// Makes a quoted SQL identifier, with inner quotes doubled: a"b becomes "a""b". Quoted names are
// matched by exact case, so the name must be given as the server stores it.
QString QuotedLogin(const QString& UserName) {
    QString name = UserName;
    name.replace(u'"', QStringLiteral("\"\""));
    return u'"' + name + u'"';
}

// What is deleted is the user's own data; items the user merely edited last stay and name user 1
// as their editor instead. Each statement ends in "=" because DeleteUser appends the number, so a
// new one must end the same way.
const QStringList& DelUserScript() {
    static const QStringList script = {
        QStringLiteral("delete from ContactFieldUserData where idUser="),
        QStringLiteral("update Contacts set idEditor=1 where idEditor="),
        QStringLiteral("delete from Fields where idUser="),
        QStringLiteral("update Groups set idEditor=1 where idEditor="),
        QStringLiteral("delete from GroupUserData where idUser="),
        QStringLiteral("delete from MailAccounts where idUser="),
        QStringLiteral("delete from MailRules where idUser="),
        QStringLiteral("update Notes set idEditor=1 where idEditor="),
        QStringLiteral("delete from NoteUserData where idUser="),
        QStringLiteral("update NoteTabs set idEditor=1 where idEditor="),
        QStringLiteral("delete from NoteTabUserData where idUser="),
        QStringLiteral("update NoteTrees set idEditor=1 where idEditor="),
        QStringLiteral("delete from NoteTreeUserData where idUser="),
        QStringLiteral("delete from Params where idUser="),
        QStringLiteral("delete from PassEntryFieldUserData where idUser="),
        QStringLiteral("update PassEntries set idEditor=1 where idEditor="),
        QStringLiteral("delete from PassEntryUserData where idUser="),
        QStringLiteral("update PassGroups set idEditor=1 where idEditor="),
        QStringLiteral("delete from PassGroupUserData where idUser="),
        QStringLiteral("delete from PGPKeys where idUser="),
        QStringLiteral("delete from ReminderUserData where idUser="),
        QStringLiteral("delete from SyncInfo where idUser="),
        QStringLiteral("delete from TaskFieldUserData where idUser="),
        QStringLiteral("update Tasks set idEditor=1 where idEditor="),
        QStringLiteral("delete from Templates where idUser="),
        QStringLiteral("delete from Threads where idUser="),
        QStringLiteral("update ToDos set idEditor=1 where idEditor="),
        QStringLiteral("delete from ToDoUserData where idUser="),
        QStringLiteral("update ToDoLists set idEditor=1 where idEditor="),
        QStringLiteral("delete from ToDoListUserData where idUser="),
        QStringLiteral("delete from Users where idUser="),
        QStringLiteral("delete from ViewParams where idUser="),
    };
    return script;
}

// Builds one update per table and access column, 18 tables by 2 columns, so 36 statements. %1 and
// %2 are filled in here, while %d stays for DeleteUser to replace with the user's bit. With the
// bit 4, a value of 6 becomes 2. A value of -1, all bits set, is left alone, and so are rows that
// lack the bit.
const QStringList& ClearAccessScript() {
    static const QStringList script = [] {
        QStringList lines;
        for (const char* table :
             {"Contacts", "Groups", "Notes", "NoteTabs", "NoteTrees", "Tasks", "ToDos", "ToDoLists",
              "Calendars", "PassEntries", "PassGroups", "HistContacts", "HistGroups", "HistNotes",
              "HistNoteTabs", "HistPassEntries", "HistTasks", "HistToDos"}) {
            for (const char* column : {"ReadAccess", "WriteAccess"})
                lines << QStringLiteral(
                             "update %1 set %2=BIN_AND(%2,BIN_NOT(%d)) where %2<>-1 and BIN_AND(%2,%d)<>0")
                             .arg(QLatin1String(table), QLatin1String(column));
        }
        return lines;
    }();
    return script;
}

// The triggers that ChangePassword switches off while it rewrites rows. SwitchUpdateTriggers
// alters these without looking them up, whereas the history triggers are first sought in the
// catalogue, so each name here has to exist in the database. They are in upper case because the
// catalogue's names are compared with them exactly.
const QStringList& UpdateTrigers() {
    static const QStringList names = {
        QStringLiteral("ATTACHMENTS_BU0"), QStringLiteral("CONTACTS_BU0"),   QStringLiteral("GROUPS_BU0"),
        QStringLiteral("NOTES_BU0"),       QStringLiteral("NOTETABS_BU0"),   QStringLiteral("NOTETREES_BU0"),
        QStringLiteral("PASSENTRIES_BU0"), QStringLiteral("PASSGROUPS_BU0"), QStringLiteral("REMINDERS_BU0"),
        QStringLiteral("TASKS_BU0"),       QStringLiteral("TODOS_BU0"),      QStringLiteral("TODOLISTS_BU0"),
    };
    return names;
}

// Finds outdated views by their stored source: one without NOT EXISTS is an old one, and a single
// such view has the whole script run. A view that is absent is not counted. Returns true only when
// the script was run.
bool TDatabase::RepairHistoryViews() {
    // A file made before the history views asked for the item's rights too.
    if (ReadFieldAsInteger(QStringLiteral(
            "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME in ('HISTCONTACTVIEW','HISTGROUPVIEW',"
            "'HISTNOTEVIEW','HISTNOTETABVIEW','HISTPASSENTRYVIEW','HISTTASKVIEW','HISTTODOVIEW') and "
            "RDB$VIEW_SOURCE not containing 'NOT EXISTS' /*$NoCr*/")) == 0)
        return false;
    ExecSQLStrings(1, SchemaScript(QStringLiteral("HistoryViews")), false, true);
    LogDatabase(QStringLiteral("The history views now ask for the item's rights too"));
    return true;
}

TDatabase::TDatabase() = default;

// FileName goes in and out: after a restore it holds the restored file, which is then the one
// opened. The text from the mark on is cut off, so /d/plan.backup_2012 gives /d/plan_restored plus
// the database extension.
bool TDatabase::Open(QString& FileName, const QString& DataPassword, bool MainDatabase) {
    for (const char* mark : {".backup_20", ".backup_optimization"}) {
        const qsizetype at = FileName.indexOf(QLatin1String(mark));
        if (at < 0) continue;
        // A backup copy made by the program: restored next to it first.
        QString restored = FileName.left(at) + QStringLiteral("_restored") + DBFileExt;
        // Free space and an unused name can be checked only for a local target. For a server the
        // name is taken as it is.
        if (ExtractDBServer(DBNameFromFileName(restored)).isEmpty()) {
            if (!CheckDiskSpace(restored, QFileInfo(FileName).size())) return false;
            restored = UniqueFileName(restored);
        }
        if (!RestoreHook()) {
            LogDatabase(QStringLiteral("No restore of backup copies is installed: ") + FileName);
            return false;
        }
        ShowStatus(QString(), GetLangStr(3324), false);
        bool ok = false;
        // Tells a cancelled login from a failed restore. Both leave ok false, but only the failure
        // is worth a message.
        bool loggedIn = false;
        try {
            loggedIn = LoginForFile(restored);
            ok = loggedIn && RestoreHook()(*this, FileName, restored);
        } catch (const EIBError&) {
            ok = false;
        } catch (...) {
            HideStatus();
            throw;
        }
        HideStatus();
        if (!ok) {
            // A garbage or truncated copy: said in the program's words, with
            // the engine's first lines for whoever looks further.
            if (loggedIn) {
                QString text = GetLangStr(TextBackupCopyUnreadable).replace(QLatin1String("%s"), FileName);
                if (!RestoreErrors().isEmpty())
                    text += QStringLiteral("\n\n") + RestoreErrors().mid(0, 3).join(u'\n');
                ShowOpenMessage(text, Caption(), MB_ICONERROR);
            }
            return false;
        }
        FileName = restored;
        break;
    }
    if (!LoginForFile(FileName)) return false;
    const TDatabaseLogin login = CurrentLogin();
    return Open(FileName, login.UserName, login.Password, DataPassword, MainDatabase);
}

bool TDatabase::Open(const QString& FileName, const QString& UserName, const QString& UserPassword,
                     const QString& DataPassword, bool MainDatabase) {
    // Connect.
    DBParams().Assign(
        QStringList{QStringLiteral("user_name=") + UserName, QStringLiteral("password=") + UserPassword});
    try {
        TDB::Open(FileName);
    } catch (const std::exception& first) {
        // Closed before any message, since ShowOpenMessage may throw and a failed connect may have
        // left the object half set up.
        Close();
        const QString message = ErrorText(first);
        // Only a file that could not be opened gets a second attempt, after the user confirms; any
        // other failure is final. The second attempt is not repeated.
        if (!message.contains(QLatin1String("Error while trying to open file"))) {
            ShowOpenMessage(TranslateOpenError(message, FileName), Caption(), MB_ICONERROR);
            return false;
        }
        if (ShowOpenMessage(GetLangStr(2628), Caption(), MB_ICONERROR | MB_OKCANCEL) != IDOK) return false;
        try {
            TDB::Open(FileName);
        } catch (const std::exception& again) {
            Close();
            ShowOpenMessage(ErrorText(again), Caption(), MB_ICONERROR);
            return false;
        }
    }
    // From here to the matching catch the connection is open. Each refusal closes it before
    // returning false, and an exception closes it before passing on.
    try {
        // Only a program database is touched: another Firebird database is
        // closed as it was found.
        // The table is looked up in the catalogue, which every login reads;
        // reading its row is a matter of the login's rights and may raise.
        const bool programDatabase =
            ReadFieldAsInteger(QStringLiteral(
                "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME='DBPARAMS'")) == 1 &&
            ReadFieldAsInteger(QStringLiteral("select count(*) from DBParams")) >= 1;
        if (!programDatabase) {
            // Asked before Close, because the examination reads the catalogue through this
            // connection. Off the user-interface thread nobody could answer the offer, so it is
            // not made there.
            const bool incomplete = IsUserInterfaceThread() && IsIncompleteProgramFile(FileName);
            Close();
            if (incomplete) return OfferRecreation(FileName, UserName, UserPassword, DataPassword, MainDatabase);
            ShowOpenMessage(GetLangStr(TextNotAProgramDatabase).replace(QLatin1String("%s"), FileName),
                            Caption(), MB_ICONERROR);
            return false;
        }
        // What a killed backup, restore or optimisation of this file left.
        if (ExtractDBServer(DatabaseName()).isEmpty()) RemoveMaintenanceLeftovers(ExtractDBPath(DatabaseName()));
        // The connections table with its triggers, repaired when rows lack a process.
        if (UserName == QLatin1String("SYSDBA")) {
            // 2 stands for a table that could not be read at all, and any value from 1 up runs the
            // script. So a missing table and a single row without a process id are both repaired,
            // and 0 leaves everything alone.
            int missing = 2;
            try {
                missing = ReadFieldAsInteger(
                    QStringLiteral("select count(idConnection) from Connections where RemotePID is null"));
            } catch (const std::exception&) {
                missing = 2;
            }
            if (missing >= 1) ExecSQLStrings(1, ConnectionsScript(), false, true);
        }
        // A second connection of the same login: asked about once. Only rows
        // of attachments that exist now count: a restored copy brings the
        // rows of the connections its original had, and the engine numbers
        // a new file's attachments afresh, so an old row may carry the
        // number of a live one, but not a time after that one began.
        if (Settings::Options::DBSameUserWarning.Get() &&
            ReadFieldAsInteger(QStringLiteral(
                "select count(C.idConnection) from Connections C where C.UserName=User and exists (select 1 "
                "from MON$ATTACHMENTS A where A.MON$ATTACHMENT_ID=C.idConnection and C.ConnectTime>="
                "dateadd(-1 second to A.MON$TIMESTAMP))")) > 1) {
            // The dialog reports the tick through show. The choice is saved before the answer is
            // looked at, so it holds even when the user declines to open the file.
            bool show = true;
            const bool confirmed = ShowMessageDialog(GetLangStr(3307), show, TextDoNotAskAgain, 25, 26);
            if (!show) Settings::Options::DBSameUserWarning.Set(false);
            if (!confirmed) {
                Close();
                return false;
            }
        }
        // Whether the services manager answers for this database (backups, checks).
        if (UserName == QLatin1String("SYSDBA")) {
            // Attaching is the whole test. A failure leaves the flag false, as Close set it, and
            // the open goes on without backups and checks.
            try {
                TIBBackupService probe;
                probe.SetLoginPrompt(false);
                probe.SetParams(DBParams().Lines());
                probe.SetServerName(ExtractDBServer(DatabaseName()));
                probe.Attach();
                FBackupServiceEnabled = true;
            } catch (const std::exception& e) {
                LogDatabase(QStringLiteral("No backup service: ") + ErrorText(e));
            }
        }
        // A file that was not closed properly, or whose last backup failed,
        // is checked first (the failure flag is cleared right after).
        if (IsUserInterfaceThread() && FBackupServiceEnabled &&
            (Settings::Backup::Error.Get() || !Settings::Files::FileClosed.Get())) {
            if (!CheckError()) {
                Close();
                return false;
            }
        }
        Settings::Backup::Error.Set(false);
        // A login the program has switched off may not open the file.
        if (ReadFieldAsInteger(QStringLiteral("select UserActive from Users where Name=USER")) != 1) {
            Close();
            ShowOpenMessage(GetLangStr(3322), Caption(), MB_ICONERROR);
            return false;
        }
        // The data password, asked for until it matches the stored hash.
        TSQL* params = ExecReadSQL(QStringLiteral("select PasswordHash,CryptoAlg from DBParams"));
        // A hash of 0 means that the data has no password, and so does a missing row; no prompt
        // appears then.
        const qint64 hash = params->Eof() ? 0 : params->Fields(0).AsInt64();
        const int alg = params->Eof() ? 0 : params->Fields(1).AsInteger();
        params->Close();
        if (hash != 0) {
            // The password passed in is tried first and in silence. If it is wrong, the first
            // prompt comes without an error box, and the box appears only after a typed password
            // has failed as well.
            QString password = DataPassword;
            bool asked = false;
            while (DataPasswordHash(password) != hash) {
                if (asked) ShowOpenMessage(GetLangStr(93), Caption(), MB_ICONERROR);
                password.clear();
                if (!InputPassword(password, FileName)) {
                    Close();
                    return false;
                }
                asked = true;
            }
            // Comes before the upgrade and before the ReadParam2 calls at the end, because the
            // text columns of Params2 are among the enciphered ones.
            SetPassword(DataPasswordBytes(password), TABSCryptoAlgorithm(alg));
        }
        // Every write is allowed while the schema is brought up to date.
        FRights = OpenDBRights();
        FRightsLoaded = true;
        // The main database's rights are seen by the whole program, so they too are opened up,
        // with all 64 bits of the mask set. The login's real rights replace them once LoadRights
        // has run.
        if (MainDatabase) {
            TDBRights rights = ProgramRights();
            rights.WriteAccessMask = ~quint64(0);
            SetProgramRights(rights);
        }
        // The schema brought to the program's version, or the open refused.
        quint16 version = 0;
        if (!UpgradeSchema(*this, version)) {
            // The earlier builds' 26.7 waits for its owner as an older file does.
            if (UserID() != 1 && (version < CurrentSchemaVersion || version == EarlierBuildSchemaVersion))
                ShowOpenMessage(GetLangStr(2607), Caption(), MB_ICONERROR);
            else if (version > EarlierBuildSchemaVersion) {
                if (!IsUserInterfaceThread()) throw EVexaError(GetLangStr(2613));
                // The version keeps its minor part in the lowest four bits: 423 is shown as 26.7,
                // since 423 >> 4 is 26 and 423 & 15 is 7.
                ShowOpenMessage(
                    Format(GetLangStr(193), {ProgramVersion, FileName, QString::number(version >> 4),
                                             QString::number(version & 15)}),
                    Caption(), MB_ICONERROR);
            }
            Close();
            return false;
        }
        // The version row, then the login's own rights in force.
        AddDBVersion();
        // Ends the period in which every write was allowed. It has to come after the upgrade and
        // the version row, which a login with fewer rights could not be sure to write.
        LoadRights();
        // A password change that never finished leaves the rights triggers off.
        if (UserID() == 1) {
            // The order counts: the triggers are on before the database is brought online, because
            // from that moment other logins can attach and the triggers are what holds them to
            // their rights.
            try {
                ReactivateUpdateTriggers();
                // On a server such a change keeps the database to itself
                // until then; with the triggers on it may be shared again.
                if (!ExtractDBServer(DatabaseName()).isEmpty() && DatabaseShutdownMode(*this) != 0) {
                    CloseDataBase();
                    SetSingleUserShutdown(*this, false);
                    OpenDataBase();
                    LogDatabase(QStringLiteral("The database left in single-user shutdown is online again"));
                }
            } catch (const std::exception& e) {
                LogDatabase(QStringLiteral("Update triggers not checked: ") + ErrorText(e));
                // The failure may have come between closing and reopening. The rest of this method
                // needs a connection, so it is made again here.
                if (!Connected()) TDB::OpenDataBase();
            }
            // Each of these repairs has a try of its own, so one that fails is logged and keeps
            // neither the others nor the open from going on.
            try {
                RepairHistoryViews();
            } catch (const std::exception& e) {
                LogDatabase(QStringLiteral("History views not checked: ") + ErrorText(e));
            }
            try {
                TightenParamsGrants();
            } catch (const std::exception& e) {
                LogDatabase(QStringLiteral("Rights on DBPARAMS not checked: ") + ErrorText(e));
            }
        }
        if (MainDatabase) SetProgramRights(Rights());
        // Whether the server's user list can be read (the users dialog).
        if (UserID() == 1 && !ExtractDBServer(DatabaseName()).isEmpty()) {
            // Attaching alone does not prove that the login may read the user list, so the list is
            // actually fetched once.
            try {
                TIBSecurityService security;
                security.SetLoginPrompt(false);
                security.SetParams(DBParams().Lines());
                security.SetServerName(ExtractDBServer(DatabaseName()));
                security.Attach();
                security.DisplayUsers();
                FSecurityServiceEnabled = true;
            } catch (const std::exception& e) {
                LogDatabase(QStringLiteral("No security service: ") + ErrorText(e));
            }
        }
        // The view settings row every database has.
        if (ReadFieldAsInteger(QStringLiteral("select count(*) from ParamView")) == 0)
            ExecWriteSQL(1, QStringLiteral("insert into ParamView (ViewMode,ToDosViewMode) values(0,1)"),
                         false);
        // Completed to-dos older than the setting go.
        if (IsModuleEnabled(itToDo)) DeleteOldCompletedToDos(false);
        // The contacts list's own columns, taken from the defaults when missing.
        if (ReadFieldAsInteger(
                QStringLiteral("select idField from FieldEditView where idTable=1 and idParent=1")) <= 0)
            ExecSQLStrings(
                1,
                QStringLiteral("insert into FieldEditView(idField,Visible,Width,FieldIndex,idTable,idParent) "
                               "select idField,Visible,Width,FieldIndex,1,1 from FieldFullView where "
                               "idTable=1 and idParent=0 and idField not in(select idField from "
                               "FieldFullView where idTable=1 and idParent=1);update FieldEditView set "
                               "Visible=1 where idField=6 and idTable=1 and idParent=1"),
                false, false);
        // When the last backup ran and its size, for the schedule.
        bool ok = false;
        // The time is kept as minutes since the start of 2020, while TDateTime counts days, hence
        // the division by 1440: a stored 2160 means noon on the second day. Text that is no number
        // counts as 0.
        const qint64 minutes = ReadParam2(*this, QStringLiteral("BackupLast"), 0).toLongLong(&ok);
        FBackupLast = TDateTime::EncodeDate(2020, 1, 1) + double(ok ? minutes : 0) / 1440.0;
        FBackupSize = ReadParam2(*this, QStringLiteral("BackupSize"), 0).toLongLong();
        return true;
    } catch (...) {
        // Close may already have run when ShowOpenMessage threw on a worker thread, so it has to
        // bear being called twice.
        Close();
        throw;
    }
}

// Needs the connection to the file still open. A name of the kind CreateDatabase uses while it
// works is proof enough; beyond that only one path is considered, the test database in the data
// folder, so no other foreign database is ever offered for replacement.
bool TDatabase::IsIncompleteProgramFile(const QString& FileName) {
    const QString name = DBNameFromFileName(FileName);
    if (!ExtractDBServer(name).isEmpty()) return false;
    const QString path = QFileInfo(ExtractDBPath(name)).absoluteFilePath();
    if (IsCreationWorkFile(path)) return true;
    if (DataDir.isEmpty() || path != QFileInfo(DataDir + QStringLiteral("test") + DBFileExt).absoluteFilePath())
        return false;
    try {
        // The comment on a database is a blob, so its first 100 characters are cast to a varchar
        // before they are compared with the marker.
        if (ReadFieldAsInteger(QStringLiteral("select count(*) from RDB$DATABASE where "
                                              "cast(substring(RDB$DESCRIPTION from 1 for 100) as varchar(100))='") +
                               DatabaseCreationMarker + QStringLiteral("'")) > 0)
            return true;
        // A file of an older version, killed while it was made: the
        // program's first tables without their row, or no table at all.
        return ReadFieldAsInteger(QStringLiteral(
                   "select count(*) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG,0)=0 and "
                   "RDB$RELATION_NAME not in ('DBPARAMS','CONNECTIONS','NOTEICONS','CONTACTS','NOTES',"
                   "'TASKS','TODOS','USERS','PARAMS')")) == 0;
    } catch (const std::exception& e) {
        // A file that cannot be examined counts as not incomplete, so it is reported as no program
        // database and stays where it is.
        LogDatabase(QStringLiteral("The file could not be examined: ") + ErrorText(e));
        return false;
    }
}

// The caller must have closed the file, since it is renamed here and a new one is made under its
// name. Refusing the offer or failing to rename leaves it untouched. If making the new one fails,
// the old file remains under the name it was set aside with.
bool TDatabase::OfferRecreation(const QString& FileName, const QString& UserName, const QString& UserPassword,
                                const QString& DataPassword, bool MainDatabase) {
    const QString path = ExtractDBPath(DBNameFromFileName(FileName));
    const QFileInfo info(path);
    const QString stem = info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".incomplete_") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmm"));
    // A name already taken gets -1, -2 and so on before the extension. Should the chosen name be
    // taken while the user is still reading the question, the rename below refuses to replace that
    // file.
    QString kept = stem + DBFileExt + QStringLiteral(".bak");
    for (int n = 1; EntryExists(kept); ++n)
        kept = stem + QStringLiteral("-%1").arg(n) + DBFileExt + QStringLiteral(".bak");
    if (ShowMessageBox(Format(GetLangStr(TextRecreateIncomplete), {path, QFileInfo(kept).fileName()}),
                       GetLangStr(82), MB_ICONQUESTION | MB_YESNO) != IDYES)
        return false;
    // The old file is kept, never deleted: the user decides about it.
    if (::renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD, QFile::encodeName(kept).constData(),
                    RENAME_NOREPLACE) != 0) {
        ShowOpenMessage(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))), Caption(),
                        MB_ICONERROR);
        return false;
    }
    LogDatabase(QStringLiteral("An incomplete database was set aside as %1 and is made anew").arg(kept));
    try {
        CreateDatabase(FileName);
    } catch (const std::exception& e) {
        ShowOpenMessage(ErrorText(e), Caption(), MB_ICONERROR);
        return false;
    }
    return Open(FileName, UserName, UserPassword, DataPassword, MainDatabase);
}

// Events are handled before the flag is read, so a click on Cancel that was waiting in the queue
// takes effect in this same call. A result of false asks the upload to stop.
bool TDatabase::BackupUploadProgress() {
    // Only the user-interface thread has events to pump; the backup thread
    // just looks at its status's cancel flag.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::processEvents();
    return !StatusCancelled();
}

void TDatabase::BackupUploadLogLine(const QString& Line) {
    // Without a log the line is simply dropped.
    if (FBackupUploadLog) FBackupUploadLog->Add(Line);
}

void TDatabase::DeleteOldCompletedToDos(bool InTransaction) {
    // A negative number of days turns the removal off. With 30, to-dos completed 30 days ago or
    // earlier go; with 0, all that were completed up to this moment.
    const int days = Settings::ToDos::DeleteCompletedDaysAfter.Get();
    if (days < 0) return;
    const TDateTime before = TDateTime::Now() - days;
    // With the trash on, the deletion belongs to the hook alone, which is also told whether a
    // transaction is already running.
    if (Settings::Trash::Enabled.Get()) {
        if (TrashHook()) TrashHook()(*this, before, InTransaction);
        return;
    }
    if (!InTransaction) StartTransaction(1);
    try {
        TSQL* sql = PrepareWriteSQL(
            1, QStringLiteral("delete from ToDoEditView where Completion>=100 and Completed<=:P0"));
        sql->Params()[0].SetAsDateTime(before);
        sql->ExecQuery();
        if (!InTransaction) CommitTransaction(1);
    } catch (...) {
        // The argument hides the method of the same name, hence this->. A transaction that the
        // caller started is left for the caller to roll back.
        if (!InTransaction && this->InTransaction(1)) RollbackTransaction(1);
        throw;
    }
}

TDatabase::~TDatabase() {
    // A running backup works on this object: it ends first.
    if (TBackupThread* thread = FBackupThread.load()) thread->wait();
    // The events component unregisters its names as it goes; then the
    // connection object closes the connection.
    FEvents.reset();
    FEventAlerts.clear();
}

void TDatabase::OpenDataBase() {
    TDB::OpenDataBase();
    // The events component is tied to the new connection and registered again if it has names to
    // wait for. Code that wants the alerts to stay off, as ChangePassword does, calls
    // TDB::OpenDataBase instead and skips this.
    if (FEvents && !FEvents->Events().isEmpty()) {
        FEvents->SetDatabase(FDB.get());
        if (!FEvents->Registered()) FEvents->SetRegistered(true);
    }
}

// The alerts go with the connection, so they have to be added again after the next open. The
// service flags describe the database just closed and are found out anew by Open.
void TDatabase::Close() {
    FEventAlerts.clear();
    TDB::Close();
    FSecurityServiceEnabled = false;
    FBackupServiceEnabled = false;
}

// --- Event alerts ------------------------------------------------------------

void TDatabase::AddAlert(const QString& EventName, const TProcedureIdentity& identity, TOnEventAlertP1 p1,
                         TOnEventAlertP2 p2) {
    // Entries whose owner is gone are swept out here, at the next addition; until then EventAlert
    // passes over them. After that an identity is listed only once, and a second call with the
    // same one returns without changing its entry or its event names.
    std::erase_if(FEventAlerts, [](const TEventAlert& a) { return !a.Identity.Alive(); });
    for (const TEventAlert& a : FEventAlerts)
        if (a.Identity == identity) return;
    FEventAlerts.push_back({EventName, identity, std::move(p1), std::move(p2)});
    RegisterEventNames(EventName);
}

void TDatabase::RegisterEventNames(const QString& EventName) {
    // Names the events component waits for already need no new
    // registration (each one is a round trip to the engine).
    if (FEvents && FEvents->Registered() && FDB->Connected()) {
        const QStringList known = FEvents->Events();
        bool allKnown = true;
        for (const QString& part : EventName.split(u',')) {
            // EventName may list several names separated by commas, as in "NOTE, TASK". Each is
            // trimmed, and case makes no difference. One name not known yet is enough to register
            // anew.
            const QString name = part.trimmed();
            if (!name.isEmpty() && !known.contains(name, Qt::CaseInsensitive)) allKnown = false;
        }
        if (allKnown) return;
    }
    if (!FEvents) FEvents = std::make_unique<TIBEvents>();
    // The list is changed only while unregistered. If the component still reports itself
    // registered, it gets 200 milliseconds to finish.
    FEvents->SetRegistered(false);
    if (FEvents->Registered()) QThread::msleep(200);
    for (const QString& part : EventName.split(u',')) {
        const QString name = part.trimmed();
        if (!name.isEmpty()) FEvents->AddEvent(name);
    }
    FEvents->SetDatabase(FDB.get());
    // The handler holds this object's address, which is one reason why the destructor drops the
    // component before the other members go.
    FEvents->OnEventAlert = [this](TObject* sender, const QString& name, qint32 count, bool& cancel) {
        EventAlert(sender, name, count, cancel);
    };
    // With no connection the names are just kept, and OpenDataBase registers them later.
    if (!FEvents->Registered() && FDB->Connected()) FEvents->SetRegistered(true);
}

QStringList TDatabase::AlertNames() const {
    return FEvents ? FEvents->Events() : QStringList();
}

void TDatabase::EventAlert(TObject*, const QString& EventName, qint32, bool&) {
    // FLocked is set for the length of a password change. Alerts that arrive during it are
    // dropped, not queued.
    if (FLocked || FEventAlerts.empty()) return;
    if (EventName.compare(QLatin1String("NOTETAB"), Qt::CaseInsensitive) == 0)
        AddLog(QStringLiteral("Event ") + EventName);
    // A procedure may add alerts: walk a copy of the list.
    const std::vector<TEventAlert> alerts = FEventAlerts;
    for (const TEventAlert& a : alerts) {
        // Asked again at each entry, because a procedure called earlier in this walk may have
        // ended the owner of a later one.
        if (!a.Identity.Alive()) continue;
        bool listed = false;
        for (const QString& part : a.EventName.split(u','))
            if (part.trimmed().compare(EventName, Qt::CaseInsensitive) == 0) listed = true;
        if (!listed) continue;
        if (a.P1)
            a.P1(EventName);
        else if (a.P2)
            a.P2();
    }
}

// --- Creation and versions ----------------------------------------------------------

QString TDatabase::CreationScript(const QString& name) const {
    return SchemaScript(name);
}

// Only finds a name that is free at this moment; it creates nothing and reserves nothing.
QString TDatabase::TempDatabaseName() {
    const QString folder = QDir::tempPath() + u'/';
    QString name;
    do {
        name = folder + QStringLiteral("tmp%1.vexa").arg(RandomBelow(0x3FFFFFFF));
    } while (QFileInfo::exists(name));
    return name;
}

// RemoveCreationLeftovers deletes by this test, so it is strict. .plan.vexa.creating-0A1B2C3D
// passes; .creating-0A1B2C3D does not, as no file name stands before the infix, and neither does a
// tail in lower case or of another length than eight. The last infix counts, so a target whose own
// name contains it works too.
bool IsCreationWorkFile(const QString& FileName) {
    const QString name = QFileInfo(FileName).fileName();
    const qsizetype at = name.lastIndexOf(CreationWorkInfix);
    if (!name.startsWith(u'.') || at <= 1) return false;
    const QString tail = name.mid(at + CreationWorkInfix.size());
    if (tail.size() != 8) return false;
    for (const QChar c : tail)
        if (!c.isDigit() && !(c >= u'A' && c <= u'F')) return false;
    return true;
}

// The counterpart of IsCreationWorkFile, and the two must change together. For /d/plan.vexa and
// the number 0x1A2B3C it gives /d/.plan.vexa.creating-001A2B3C: padded with zeros to eight digits
// and in upper case. Whether the name is free is for the caller to check.
QString CreationWorkFileName(const QString& Target) {
    const QFileInfo target(Target);
    // Hidden by one leading dot, never two: the engine reads a name that
    // begins with ".." as the folder above.
    const QString hidden = target.fileName().startsWith(u'.') ? QString() : QStringLiteral(".");
    return target.absolutePath() + u'/' + hidden + target.fileName() + CreationWorkInfix +
           QStringLiteral("%1").arg(quint32(RandomBelow(quint64(1) << 32)), 8, 16, QChar(u'0')).toUpper();
}

int RemoveCreationLeftovers(const QString& Folder) {
    int removed = 0;
    const QDir dir(Folder);
    // The Hidden filter is needed, since all the names looked for begin with a dot and would
    // otherwise not be listed.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!IsCreationWorkFile(name)) continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        // O_NOFOLLOW makes a symbolic link fail to open, so it is skipped. The lock below is asked
        // for without waiting, and the file is deleted while the lock is held.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // The engine holds an attached file under an exclusive lock: a free
        // lock means the creation that made it no longer runs.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (::unlink(path.constData()) == 0) {
                ++removed;
                LogDatabase(QStringLiteral("Removed the leftover of an unfinished creation: ") +
                            dir.filePath(name));
            }
        }
        ::close(fd);
    }
    return removed;
}

void TDatabase::CreateDatabase(const QString& DatabaseName) {
    const QString path = ExtractDBPath(DatabaseName);
    const bool local = ExtractDBServer(DatabaseName).isEmpty();
    // A local file is made whole under a name of its own and only then put
    // in place, so that a kill, a crash or a power loss leaves no file at
    // the target that looks like a database and is not one.
    QString target = DatabaseName;
    // Set when a portable installation creates a file in its own data folder. The file is then
    // built in the temporary folder, which may be on another file system, so it is brought home by
    // MoveNewDatabase with its copying fallback and not by the plain rename.
    bool detour = false;
    if (local) {
        const QFileInfo info(path);
        const QString folder = info.absolutePath();
        RemoveCreationLeftovers(folder);
        if (EntryExists(path))
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". The file exists.").arg(path));
        if (PortableMode && folder.compare(QDir(DataDir).absolutePath(), Qt::CaseInsensitive) == 0) {
            target = TempDatabaseName();
            detour = true;
        } else {
            do {
                target = CreationWorkFileName(path);
            } while (EntryExists(target));
        }
    }
    FDB->SetDatabaseName(DBNameFromFileName(target));
    FDB->SetParams({QStringLiteral("USER 'SYSDBA'"), QStringLiteral("PASSWORD '%1'").arg(LocalEnginePassword),
                    QStringLiteral("PAGE_SIZE 4096")});
    FDB->CreateDatabase();
    // From here on the file is this call's: any failure removes it again.
    try {
        // Readable by the user alone, as every file of the user's data.
        if (local) ::chmod(QFile::encodeName(ExtractDBPath(target)).constData(), 0600);
        // The marker first, committed: even a file whose scripts never ran
        // is then known as the program's.
        ExecWriteSQL(1, QStringLiteral("COMMENT ON DATABASE IS '%1'").arg(DatabaseCreationMarker), false);
        // The tables, icons, ID and version number are written in one transaction, so a file that
        // is cut off before the commit has none of them and only the marker tells whose it is.
        StartTransaction(1);
        ExecSQLStrings(1, CreationScript(QStringLiteral("NewDBScript")), true, false);
        TSQL* icons = PrepareWriteSQL(
            1, QStringLiteral("insert into NoteIcons (idNoteIcon,LastChanged) values(:P0,'1.1.1')"));
        // One prepared insert run 73 times, for the icon numbers 0 to 72.
        for (int i = 0; i <= 72; ++i) {
            icons->Params()[0].SetAsInteger(i);
            icons->ExecQuery();
        }
        // The ID is kept in the object and in the table, and the two must agree.
        const qint32 id = RandomIDFrom(1);
        SetidDB(id);
        ExecWriteSQL(1, QStringLiteral("update DBParams set ID=:P0"), id, true);
        ExecSQLStrings(1, CreationScript(QStringLiteral("To266Script")), true, false);
        ExecSQLStrings(1, SchemaVersionStatement(), true, false);
        CommitTransaction(1);
        // Closed before the move, so that the engine has written its pages and let go of the file
        // while it is still under its working name.
        CloseDataBase();
        if (detour)
            MoveNewDatabase(target, path);
        else if (local)
            PutNewDatabaseInPlace(ExtractDBPath(target), path);
        // The connection object still names the working file, which no longer exists, so it is
        // pointed at the real one for the next open.
        FDB->SetDatabaseName(DatabaseName);
    } catch (...) {
        try {
            // While connected, the engine deletes the file itself, and for a server this is the
            // only way. The local removal after it covers a failure that came once the connection
            // was closed. Both concern the working name, not the path the user asked for.
            if (FDB->Connected()) FDB->DropDatabase();
        } catch (const std::exception& e) {
            LogDatabase(
                QStringLiteral("A new database could not be removed: %1").arg(QString::fromUtf8(e.what())));
        }
        if (local) QFile::remove(ExtractDBPath(target));
        throw;
    }
    // A new file has no failed backup and no improper close behind it. Without these two lines,
    // settings left by an earlier file would make the next Open run its check.
    Settings::Backup::Error.Set(false);
    Settings::Files::FileClosed.Set(true);
}

void TDatabase::AddDBVersion() {
    QStringList parts;
    for (const QString& part :
         ReadFieldAsString(QStringLiteral("select DBVersions from DBParams /*$NoCr*/")).split(u',')) {
        const QString version = part.trimmed();
        if (!version.isEmpty()) parts << version;
    }
    for (const QString& version : parts)
        if (version.compare(ProgramVersion, Qt::CaseInsensitive) == 0) return;
    parts << ProgramVersion;
    StartTransaction(1);
    try {
        TSQL* sql = PrepareWriteSQL(1, QStringLiteral("update DBParams set DBVersions=:P0 /*$NoCr*/"));
        sql->Params()[0].SetAsString(parts.join(QStringLiteral(", ")));
        sql->ExecQuery();
        CommitTransaction(1);
    } catch (...) {
        if (InTransaction(1)) RollbackTransaction(1);
        throw;
    }
}

// Counts processes, not connections, so a program with several connections counts once. When the
// table cannot be read, the number of user names reported by the engine stands in for it.
qint32 TDatabase::GetConnectionsCount() {
    try {
        return ReadFieldAsInteger(QStringLiteral("select count(distinct RemotePID) from Connections"));
    } catch (const std::exception&) {
        TIBDatabaseInfo info(FDB.get());
        return qint32(info.UserNames().size());
    }
}

// --- Users and rights ------------------------------------------------------------

void TDatabase::Grant(const QString& UserName, bool EditCategory, bool EditContField, bool EditNoteIcon,
                      bool InTransaction) {
    if (!InTransaction) StartTransaction(1);
    try {
        const QString login = QuotedLogin(UserName);
        // Each line holds a right without its receiver, and the login is added in quotes. A line
        // that fails is logged and passed over; the three optional grants below have no such
        // handler, so a failure there undoes the whole call.
        for (const QString& right : GrantScriptLines()) {
            try {
                ExecWriteSQL(1, QStringLiteral("GRANT %1 TO %2").arg(right, login), true);
            } catch (const std::exception& e) {
                // An object an older database lacks: the rest still counts.
                LogDatabase(QStringLiteral("GRANT %1 skipped: %2").arg(right, QString::fromUtf8(e.what())));
            }
        }
        if (EditCategory) ExecWriteSQL(1, QStringLiteral("GRANT ALL ON CATEGORIES TO ") + login, true);
        if (EditContField) ExecWriteSQL(1, QStringLiteral("GRANT ALL ON CONTACTFIELDS TO ") + login, true);
        if (EditNoteIcon) ExecWriteSQL(1, QStringLiteral("GRANT ALL ON NOTEICONS TO ") + login, true);
        if (!InTransaction) CommitTransaction(1);
    } catch (...) {
        if (!InTransaction && this->InTransaction(1)) RollbackTransaction(1);
        throw;
    }
}

// Takes back the rights of Grant, the optional ones included, whether or not they were given. It
// neither starts nor ends transaction 1, and a statement that fails stops it, so the caller has to
// roll back.
void TDatabase::Revoke(const QString& UserName) {
    const QString login = QuotedLogin(UserName);
    for (const QString& right : GrantScriptLines())
        ExecWriteSQL(1, QStringLiteral("REVOKE %1 FROM %2").arg(right, login), true);
    // DBPARAMS too: an older program granted all of it.
    for (const char* table : {"CATEGORIES", "CONTACTFIELDS", "NOTEICONS", "DBPARAMS"})
        ExecWriteSQL(1, QStringLiteral("REVOKE ALL ON %1 FROM %2").arg(QLatin1String(table), login), true);
}

// Picks logins that may insert into or delete from DBPARAMS, or update the whole row; an update
// right on a single column has a field name and does not count. The current user, SYSDBA and the
// table's owner are left out. Returns the number of logins changed, and 0 without opening a write
// transaction when there are none.
int TDatabase::TightenParamsGrants() {
    // Logins that an older program gave all rights on the file's own row.
    QStringList logins;
    TSQL* query = ExecReadSQL(QStringLiteral(
        "select distinct trim(P.RDB$USER) from RDB$USER_PRIVILEGES P where P.RDB$RELATION_NAME='DBPARAMS' and "
        "P.RDB$USER_TYPE=8 and P.RDB$USER<>CURRENT_USER and P.RDB$USER<>'SYSDBA' and P.RDB$USER<>(select "
        "R.RDB$OWNER_NAME from RDB$RELATIONS R where R.RDB$RELATION_NAME='DBPARAMS') and (P.RDB$PRIVILEGE in "
        "('I','D') or (P.RDB$PRIVILEGE='U' and P.RDB$FIELD_NAME is null)) /*$NoCr*/"));
    while (!query->Eof()) {
        logins << query->Fields(0).AsString();
        query->Next();
    }
    query->Close();
    if (logins.isEmpty()) return 0;
    StartTransaction(1);
    try {
        for (const QString& name : logins) {
            const QString login = QuotedLogin(name);
            // Revoking comes first and the program's present rights on the table are granted
            // afterwards; the other way round the revoke would take those away as well. One
            // transaction covers all logins, so none is left without rights if a statement fails.
            ExecWriteSQL(1, QStringLiteral("REVOKE ALL ON DBPARAMS FROM ") + login, true);
            for (const QString& right : GrantScriptLines())
                if (right.endsWith(QLatin1String(" ON DBPARAMS")))
                    ExecWriteSQL(1, QStringLiteral("GRANT %1 TO %2").arg(right, login), true);
        }
        CommitTransaction(1);
    } catch (...) {
        if (InTransaction(1)) RollbackTransaction(1);
        throw;
    }
    LogDatabase(QStringLiteral("Rights on DBPARAMS reduced to reading and the version list: ") +
                logins.join(QLatin1String(", ")));
    return int(logins.size());
}

// UserMask is the user's bit in the access columns, not the user number. The statements run in
// transaction 1, which is neither started nor ended here, so the caller must commit, or roll back
// when one of them throws.
void TDatabase::DeleteUser(qint32 idUser, qint64 UserMask) {
    // Every upgrade needs the owner: the first user stays.
    if (idUser == 1) throw EVexaError(GetLangStr(TextOwnerNotDeleted));
    const QString number = QString::number(idUser);
    for (const QString& statement : DelUserScript())
        ExecWriteSQL(1, statement + number, true);
    // With a mask of 0 no row could match the condition, so the 36 updates are spared.
    if (UserMask == 0) return;
    const QString mask = QString::number(UserMask);
    // The loop variable is a copy on purpose: replace changes the string it works on, and the
    // script is one static list that must keep its %d for the next user.
    for (QString statement : ClearAccessScript())
        ExecWriteSQL(1, statement.replace(QLatin1String("%d"), mask), true);
}
