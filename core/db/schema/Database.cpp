#include "core/db/schema/Database.h"

#include "core/db/client/IBDatabaseInfo.h"
#include "core/db/client/IBSQL.h"
#include "core/db/schema/Schema.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The local engine checks no password; the create statement wants one.
const QString LocalEnginePassword = QStringLiteral("m");

// Language text: the owner of the database cannot be deleted.
constexpr int TextOwnerNotDeleted = 3341;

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
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST)
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". The file exists.").arg(to));
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS)
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(to, QString::fromLocal8Bit(strerror(errno))));
    const QFileInfo target(to);
    const QString hidden = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                           QStringLiteral(".%1.part").arg(RandomInt31());
    const QByteArray tmp = QFile::encodeName(hidden);
    auto fail = [&](const QString& why) {
        ::unlink(tmp.constData());
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(to, why));
    };
    {
        QFile in(from);
        if (!in.open(QIODevice::ReadOnly)) fail(in.errorString());
        const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) fail(QString::fromLocal8Bit(strerror(errno)));
        QFile out;
        if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) fail(out.errorString());
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            if (chunk.isEmpty() && !in.atEnd()) fail(in.errorString());
            if (out.write(chunk) != chunk.size()) fail(out.errorString());
        }
        out.flush();
        if (::fsync(out.handle()) != 0) fail(QString::fromLocal8Bit(strerror(errno)));
    }
    if (::link(tmp.constData(), dst.constData()) != 0) {
        const int err = errno;
        fail(err == EEXIST ? QStringLiteral("The file exists.") : QString::fromLocal8Bit(strerror(err)));
    }
    ::unlink(tmp.constData());
    ::unlink(src.constData());
}

} // namespace

QString QuotedLogin(const QString& UserName) {
    QString name = UserName;
    name.replace(u'"', QStringLiteral("\"\""));
    return u'"' + name + u'"';
}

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

const QStringList& UpdateTrigers() {
    static const QStringList names = {
        QStringLiteral("ATTACHMENTS_BU0"), QStringLiteral("CONTACTS_BU0"),   QStringLiteral("GROUPS_BU0"),
        QStringLiteral("NOTES_BU0"),       QStringLiteral("NOTETABS_BU0"),   QStringLiteral("NOTETREES_BU0"),
        QStringLiteral("PASSENTRIES_BU0"), QStringLiteral("PASSGROUPS_BU0"), QStringLiteral("REMINDERS_BU0"),
        QStringLiteral("TASKS_BU0"),       QStringLiteral("TODOS_BU0"),      QStringLiteral("TODOLISTS_BU0"),
    };
    return names;
}

TDatabase::TDatabase() = default;

TDatabase::~TDatabase() {
    // The events component unregisters its names as it goes; then the
    // connection object closes the connection.
    FEvents.reset();
    FEventAlerts.clear();
}

void TDatabase::OpenDataBase() {
    TDB::OpenDataBase();
    if (FEvents && !FEvents->Events().isEmpty()) {
        FEvents->SetDatabase(FDB.get());
        if (!FEvents->Registered()) FEvents->SetRegistered(true);
    }
}

void TDatabase::Close() {
    FEventAlerts.clear();
    TDB::Close();
    FSecurityServiceEnabled = false;
    FBackupServiceEnabled = false;
}

// --- Event alerts ------------------------------------------------------------

void TDatabase::AddAlert(const QString& EventName, const TProcedureIdentity& identity, TOnEventAlertP1 p1,
                         TOnEventAlertP2 p2) {
    std::erase_if(FEventAlerts, [](const TEventAlert& a) { return !a.Identity.Alive(); });
    for (const TEventAlert& a : FEventAlerts)
        if (a.Identity == identity) return;
    FEventAlerts.push_back({EventName, identity, std::move(p1), std::move(p2)});
    RegisterEventNames(EventName);
}

void TDatabase::RegisterEventNames(const QString& EventName) {
    if (!FEvents) FEvents = std::make_unique<TIBEvents>();
    FEvents->SetRegistered(false);
    if (FEvents->Registered()) QThread::msleep(200);
    for (const QString& part : EventName.split(u',')) {
        const QString name = part.trimmed();
        if (!name.isEmpty()) FEvents->AddEvent(name);
    }
    FEvents->SetDatabase(FDB.get());
    FEvents->OnEventAlert = [this](TObject* sender, const QString& name, qint32 count, bool& cancel) {
        EventAlert(sender, name, count, cancel);
    };
    if (!FEvents->Registered() && FDB->Connected()) FEvents->SetRegistered(true);
}

QStringList TDatabase::AlertNames() const {
    return FEvents ? FEvents->Events() : QStringList();
}

void TDatabase::EventAlert(TObject*, const QString& EventName, qint32, bool&) {
    if (FLocked || FEventAlerts.empty()) return;
    if (EventName.compare(QLatin1String("NOTETAB"), Qt::CaseInsensitive) == 0)
        AddLog(QStringLiteral("Event ") + EventName);
    // A procedure may add alerts: walk a copy of the list.
    const std::vector<TEventAlert> alerts = FEventAlerts;
    for (const TEventAlert& a : alerts) {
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

QString TDatabase::TempDatabaseName() {
    const QString folder = QDir::tempPath() + u'/';
    QString name;
    do {
        name = folder + QStringLiteral("tmp%1.vexa").arg(RandomBelow(0x3FFFFFFF));
    } while (QFileInfo::exists(name));
    return name;
}

void TDatabase::CreateDatabase(const QString& DatabaseName) {
    const QString path = ExtractDBPath(DatabaseName);
    QString target = DatabaseName;
    bool detour = false;
    if (PortableMode && ExtractDBServer(DatabaseName).isEmpty()) {
        const QString folder = QFileInfo(path).absolutePath();
        const QString data = QDir(DataDir).absolutePath();
        if (folder.compare(data, Qt::CaseInsensitive) == 0) {
            target = TempDatabaseName();
            detour = true;
        }
    }
    FDB->SetDatabaseName(DBNameFromFileName(target));
    FDB->SetParams({QStringLiteral("USER 'SYSDBA'"), QStringLiteral("PASSWORD '%1'").arg(LocalEnginePassword),
                    QStringLiteral("PAGE_SIZE 4096")});
    FDB->CreateDatabase();
    // From here on the file is this call's: any failure removes it again.
    try {
        StartTransaction(1);
        ExecSQLStrings(1, CreationScript(QStringLiteral("NewDBScript")), true, false);
        TSQL* icons = PrepareWriteSQL(
            1, QStringLiteral("insert into NoteIcons (idNoteIcon,LastChanged) values(:P0,'1.1.1')"));
        for (int i = 0; i <= 72; ++i) {
            icons->Params()[0].SetAsInteger(i);
            icons->ExecQuery();
        }
        const qint32 id = RandomIDFrom(1);
        SetidDB(id);
        ExecWriteSQL(1, QStringLiteral("update DBParams set ID=:P0"), id, true);
        ExecSQLStrings(1, CreationScript(QStringLiteral("To266Script")), true, false);
        CommitTransaction(1);
        CloseDataBase();
        if (detour) {
            MoveNewDatabase(target, path);
            FDB->SetDatabaseName(DatabaseName);
        }
    } catch (...) {
        try {
            if (FDB->Connected()) FDB->DropDatabase();
        } catch (const std::exception& e) {
            LogDatabase(
                QStringLiteral("A new database could not be removed: %1").arg(QString::fromUtf8(e.what())));
        }
        if (ExtractDBServer(target).isEmpty()) QFile::remove(ExtractDBPath(target));
        throw;
    }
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

void TDatabase::Revoke(const QString& UserName) {
    const QString login = QuotedLogin(UserName);
    for (const QString& right : GrantScriptLines())
        ExecWriteSQL(1, QStringLiteral("REVOKE %1 FROM %2").arg(right, login), true);
    for (const char* table : {"CATEGORIES", "CONTACTFIELDS", "NOTEICONS"})
        ExecWriteSQL(1, QStringLiteral("REVOKE ALL ON %1 FROM %2").arg(QLatin1String(table), login), true);
}

void TDatabase::DeleteUser(qint32 idUser, qint64 UserMask) {
    // Every upgrade needs the owner: the first user stays.
    if (idUser == 1) throw EVexaError(GetLangStr(TextOwnerNotDeleted));
    const QString number = QString::number(idUser);
    for (const QString& statement : DelUserScript())
        ExecWriteSQL(1, statement + number, true);
    if (UserMask == 0) return;
    const QString mask = QString::number(UserMask);
    for (QString statement : ClearAccessScript())
        ExecWriteSQL(1, statement.replace(QLatin1String("%d"), mask), true);
}
