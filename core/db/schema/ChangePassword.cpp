// The data password change: every enciphered column of the program's tables
// read with the old cipher and written back with the new one, in one
// transaction, with the rights triggers switched off around it; a server
// database is in single-user shutdown meanwhile, so no other login can
// attach while they are off.
#include "core/db/ColumnCrypto.h"
#include "core/db/IBServices.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/schema/Database.h"
#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/LogFiles.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <exception>
#include <thread>
#include <unistd.h>

namespace {

constexpr int ChangePwTextSetting = 98;
constexpr int ChangePwTextRemoving = 99;
constexpr int ChangePwTextOtherAttachments = 3346;
constexpr int ChangePwTextNoExclusiveUse = 5201;
constexpr int ChangePwStatusSteps = 45;
constexpr qint64 ChangePwEventsMilliseconds = 50;

TRelocateSecretsHook& ChangePwRelocateHook() {
    static TRelocateSecretsHook hook;
    return hook;
}

void ChangePwLog(const QString& text) {
    LogDiagnosticLine(QStringLiteral("Database"), text);
}

QString ChangePwErrorText(const std::exception& e) {
    if (const auto* v = dynamic_cast<const EVexaError*>(&e)) return v->Message();
    return QString::fromUtf8(e.what());
}

// The first column of a one-value query, read in a transaction of its own
// so that it sees the catalogue and the monitoring tables as they are now
// (the connection's kept read transaction may hold an older snapshot).
qint64 ChangePwCountOwnSession(TIBDatabase* DB, const QString& SQLText, qint64 Param = 0,
                               bool WithParam = false) {
    TIBTransaction tr;
    tr.SetParams({QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                  QStringLiteral("nowait")});
    tr.SetDefaultDatabase(DB);
    TIBSQL sql(DB);
    sql.SetTransaction(&tr);
    tr.StartTransaction();
    qint64 value = 0;
    try {
        sql.SetSQL(SQLText);
        sql.Prepare();
        if (WithParam) sql.Params()[0].SetAsInt64(Param);
        sql.ExecQuery();
        if (!sql.Eof()) value = sql.Fields(0).AsInt64();
        sql.Close();
        tr.Commit();
    } catch (...) {
        if (tr.Active()) tr.Rollback();
        throw;
    }
    return value;
}

// Clears both masks however the table is left.
struct TChangePwMaskGuard {
    TDB& DB;
    ~TChangePwMaskGuard() {
        DB.SetReadNoCryptParams(0);
        DB.SetWriteNoCryptParams(0);
    }
};

} // namespace

void SetSingleUserShutdown(TDB& DB, bool Single) {
    TIBControlService service;
    service.SetLoginPrompt(false);
    service.SetParams(DB.DBParams().Lines());
    service.SetServerName(ExtractDBServer(DB.DatabaseName()));
    service.Attach();
    try {
        service.AddStartByte(isc_action_svc_properties);
        service.AddStartText(isc_spb_dbname, ExtractDBPath(DB.DatabaseName()));
        if (Single) {
            service.AddStartByte(isc_spb_prp_shutdown_mode);
            service.AddStartByte(isc_spb_prp_sm_single);
            // Nobody else is attached (checked before): at once.
            service.AddStartNumber(isc_spb_prp_force_shutdown, 0);
        } else {
            service.AddStartByte(isc_spb_prp_online_mode);
            service.AddStartByte(isc_spb_prp_sm_normal);
        }
        service.ServiceStart();
        while (service.IsServiceRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } catch (...) {
        service.Detach();
        throw;
    }
    service.Detach();
}

int DatabaseShutdownMode(TDB& DB) {
    return int(ChangePwCountOwnSession(DB.DB(), QStringLiteral("select MON$SHUTDOWN_MODE from MON$DATABASE")));
}

void SetRelocateSecretsHook(TRelocateSecretsHook hook) {
    ChangePwRelocateHook() = std::move(hook);
}

const std::vector<TReencipherTableRow>& ReencipherTables() {
    // Keys identify one row each: Params2 rows of one name exist per user and
    // container, mail accounts per user, and a copied rule keeps the numbers
    // of its conditions.
    static const std::vector<TReencipherTableRow> rows = {
        {"Accounts", "idAccount", "Name", ""},
        {"Anchors", "idAnchor", "Name", ""},
        {"Attachments", "idAttachment", "FileName,Data", ""},
        {"Calendars", "idCalendar", "Name", ""},
        {"Categories", "idCategory", "Name", "Name<>''"},
        {"ContactFields", "idField", "Name,FieldValues", ""},
        {"Contacts", "idContact", "Subject,FieldsData,FieldsData2,Picture,Path,Tags", ""},
        {"Groups", "idContact", "Subject,FieldsData,FieldsData2,Path,Tags", ""},
        {"HistContacts", "idHistory", "Subject,FieldsData,FieldsData2,Picture,Tags", ""},
        {"HistGroups", "idHistory", "Subject,FieldsData,FieldsData2,Tags", ""},
        {"HistNotes", "idHistory", "Title,Tags", ""},
        {"HistNoteTabs", "idHistory,idNoteHistory", "Name,Text,Text2,FormatedText", ""},
        {"HistPassEntries", "idHistory", "Subject,FieldsData,FieldsData2,Tags", ""},
        {"HistTasks", "idHistory", "Title,Text,Text2,Location,Tags", ""},
        {"HistToDos", "idHistory", "Title,Text,Text2,Location,Tags,FieldsData,FieldsData2", ""},
        {"Links", "idLink", "Link", ""},
        {"MailAccounts", "idAccount,idUser", "Name,InServer,InLogin", ""},
        {"MailFolders", "idFolder", "Name", "Name<>''"},
        {"MailIdentities", "idIdentity", "UserName,Organization,Email,Reply,SignatureHTML", ""},
        {"MailSMTPServers", "idServer", "Server,Login", ""},
        {"MailRules", "idRule", "Name", ""},
        {"MailRuleConditions", "idRule,idCondition", "Text", ""},
        {"Messages", "idMessage", "idMessageStr,idThread,Subject,Headers,Body,BodyText,Charset,Tags", ""},
        {"MessageEmails", "Email", "Email", ""},
        {"Notes", "idNote", "Title,Path,Tags", ""},
        {"NoteTabs", "idNoteTab", "Name,Text,Text2,FormatedText,Path", ""},
        {"NoteTrees", "idNoteTree", "Name", ""},
        {"NoteIcons", "idNoteIcon", "Icon", ""},
        {"Params", "idUser", "ContPrintFields,DropboxName,DropboxRevision,DropboxToken,DropboxTokenSecret",
         ""},
        {"Params2", "Name,idUser,idParent", "Name,Text,Text2", ""},
        {"PassEntryFields", "idField", "Name", "Name<>''"},
        {"PassEntries", "idPassEntry", "Subject,FieldsData,FieldsData2,Path,Tags", ""},
        {"PassGroups", "idPassGroup", "Subject,Path", ""},
        {"PGPKeys", "idKey", "PublicData,PrivateData,Emails", ""},
        {"ReceivedMessages", "idMessage", "idMessage", ""},
        {"Reminders", "idReminder", "SoundFile,MessageText,RunProgram", ""},
        {"SyncInfo", "idUser,SyncType,idDevice,idDatabase,idLocalRecord", "IDStr", ""},
        {"TagColors", "Tag", "Tag", ""},
        {"TaskFields", "idField", "Name,FieldValues", ""},
        {"Tasks", "idTask", "Title,Text,Text2,Location,Path,Tags,FieldsData,FieldsData2", ""},
        {"Templates", "idTemplate", "Name,Text", ""},
        {"Threads", "idThread", "Name,URL,Login,Params", ""},
        {"ToDos", "idToDo", "Title,Text,Text2,Location,Path,Tags,FieldsData,FieldsData2", ""},
        {"ToDoLists", "idToDoList", "Name", ""},
        {"ViewParams", "idUser,idView,idParent", "SortFields", ""},
        {"AIJournal", "idEntry", "Tool,Params,ResultCode,ReturnedIDs,CreatedIDs,SyncStatus", ""},
    };
    return rows;
}

bool AIJournalTableExists(TDB& DB) {
    return ChangePwCountOwnSession(
               DB.DB(),
               QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME='AIJOURNAL'")) > 0;
}

qint32 TDatabase::OtherAttachmentsCount() {
    qint64 count = ChangePwCountOwnSession(
        FDB.get(), QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG=0 and "
                                  "MON$ATTACHMENT_ID<>CURRENT_CONNECTION"));
    // Other logins on a server see only their own attachments in the
    // monitoring tables: the program's connection rows name the others.
    if (!ExtractDBServer(DatabaseName()).isEmpty()) {
        try {
            count += ChangePwCountOwnSession(
                FDB.get(), QStringLiteral("select count(*) from Connections where RemotePID<>:P0"),
                qint64(::getpid()), true);
        } catch (const std::exception& e) {
            ChangePwLog(QStringLiteral("Connections not read: ") + ChangePwErrorText(e));
        }
    }
    return qint32(count);
}

const QStringList& HistoryTrigers() {
    static const QStringList names = {
        QStringLiteral("CONTACTS_AU1"), QStringLiteral("GROUPS_AU1"),      QStringLiteral("NOTES_AU1"),
        QStringLiteral("NOTETABS_AU1"), QStringLiteral("PASSENTRIES_AU1"), QStringLiteral("TASKS_AU1"),
        QStringLiteral("TODOS_AU1"),
    };
    return names;
}

void TDatabase::SwitchUpdateTriggers(bool On) {
    // The history triggers of the file (an older one may lack some): a
    // rewritten item is no edit, and a history row made of its old bytes
    // would stay in the old cipher for good.
    QStringList history;
    TSQL* query = ExecReadSQL(QStringLiteral("select RDB$TRIGGER_NAME from RDB$TRIGGERS /*$NoCr*/"));
    while (!query->Eof()) {
        const QString name = query->Fields(0).AsString().trimmed();
        if (HistoryTrigers().contains(name)) history << name;
        query->Next();
    }
    query->Close();
    StartTransaction(1);
    const QString text =
        On ? QStringLiteral("ALTER TRIGGER %1 ACTIVE") : QStringLiteral("ALTER TRIGGER %1 INACTIVE");
    for (const QString& name : UpdateTrigers() + history)
        ExecWriteSQL(1, text.arg(name), true);
    CommitTransaction(1);
}

int TDatabase::ReactivateUpdateTriggers() {
    QStringList inactive;
    TSQL* query = ExecReadSQL(
        QStringLiteral("select RDB$TRIGGER_NAME from RDB$TRIGGERS where RDB$TRIGGER_INACTIVE=1 /*$NoCr*/"));
    while (!query->Eof()) {
        const QString name = query->Fields(0).AsString().trimmed();
        if (UpdateTrigers().contains(name) || HistoryTrigers().contains(name)) inactive << name;
        query->Next();
    }
    query->Close();
    if (inactive.isEmpty()) return 0;
    StartTransaction(1);
    try {
        for (const QString& name : inactive)
            ExecWriteSQL(1, QStringLiteral("ALTER TRIGGER %1 ACTIVE").arg(name), true);
        CommitTransaction(1);
    } catch (...) {
        if (InTransaction(1)) RollbackTransaction(1);
        throw;
    }
    ChangePwLog(QStringLiteral("Update triggers left inactive switched on again: ") + inactive.join(u','));
    return int(inactive.size());
}

bool TDatabase::ReencipherTable(const QString& Table, const QString& Keys, const QString& Columns,
                                const QString& Condition) {
    if (StatusCancelled()) return false;
    const QStringList columns = Columns.split(u',');
    const QStringList keys = Keys.split(u',');
    const qsizetype n = columns.size();
    const bool single = Columns == Keys && !Columns.contains(u',');
    QString select = QStringLiteral("select %1,%2 from %3").arg(Columns, Keys, Table);
    if (!Condition.isEmpty()) select += QStringLiteral(" where ") + Condition;
    // One row per distinct value: the update changes every row holding it.
    if (single) select += QStringLiteral(" group by 1");
    QStringList setPart;
    for (qsizetype i = 0; i < n; ++i)
        setPart << columns[i] + QStringLiteral("=:P") + QString::number(i);
    QStringList wherePart;
    for (qsizetype j = 0; j < keys.size(); ++j)
        wherePart << keys[j] + QStringLiteral("=:P") + QString::number(10 + j);

    // Text keys are read and compared as stored, not deciphered and
    // enciphered again; numeric keys no handler touches.
    quint32 mask = 0;
    const bool numericKeys =
        (Columns != Keys || Columns.contains(u',')) && Keys.startsWith(QLatin1String("id"));
    if (!numericKeys) {
        for (qsizetype j = 0; j < keys.size(); ++j)
            if (n + j < 32) mask |= quint32(1) << (n + j);
    }
    TChangePwMaskGuard guard{*this};
    SetReadNoCryptParams(mask);
    SetWriteNoCryptParams(mask);

    bool cancelled = false;
    TSQL* query = ExecReadSQL(select);
    try {
        if (!query->Eof()) {
            TSQL* update = PrepareWriteSQL(
                1, QStringLiteral("update %1 set %2 where %3")
                       .arg(Table, setPart.join(u','), wherePart.join(QLatin1String(" and "))));
            const int count = int(n + keys.size());
            const bool uiThread = IsUserInterfaceThread();
            // A pass of the event loop polls the system; once a row, that
            // was a measurable share of the whole change.
            QElapsedTimer sinceEvents;
            sinceEvents.start();
            QByteArray blobBytes;
            while (!query->Eof()) {
                for (int k = 0; k < count; ++k) {
                    TIBXSQLVAR& source = query->Fields(k);
                    TIBXSQLVAR& param = update->Params()[k];
                    if (source.IsNull()) {
                        param.SetIsNull(true);
                        continue;
                    }
                    switch (source.SQLType() & ~1) {
                    case 452: // SQL_TEXT
                    case 448: // SQL_VARYING
                        param.SetAsRawByteString(source.AsRawByteString());
                        break;
                    case 520: { // SQL_BLOB: deciphered whole on reading, enciphered whole on writing
                        QBuffer stream(&blobBytes);
                        stream.open(QIODevice::ReadWrite | QIODevice::Truncate);
                        source.SaveToStream(stream);
                        stream.seek(0);
                        param.LoadFromStream(stream);
                        break;
                    }
                    default:
                        param.SetAsVariant(source.AsVariant());
                        break;
                    }
                }
                update->ExecQuery();
                query->Next();
                // The status window's Cancel button is a window message,
                // seen within a twentieth of a second.
                if (uiThread && sinceEvents.elapsed() >= ChangePwEventsMilliseconds) {
                    QCoreApplication::processEvents();
                    sinceEvents.restart();
                }
                if (StatusCancelled()) {
                    cancelled = true;
                    break;
                }
            }
            blobBytes.clear();
        }
        query->Close();
    } catch (...) {
        query->Close();
        throw;
    }
    SetStatusPos(1, 1);
    NextStatusStep();
    return !cancelled;
}

void TDatabase::ChangePassword(const QString& NewPassword, TABSCryptoAlgorithm NewCryptoAlg) {
    // Refusals before anything changes.
    if (!NewPassword.isEmpty() && !IsCryptoAlgorithm(NewCryptoAlg))
        throw EDataPassword(
            QStringLiteral("Unknown cipher choice %1 for the data password (0 to 7)").arg(int(NewCryptoAlg)));
    // Other attachments keep their own ciphers and would write rows that no
    // one can read while the rights triggers are off for everyone.
    if (OtherAttachmentsCount() > 0) throw EDataPassword(GetLangStr(ChangePwTextOtherAttachments));
    const QByteArray newBytes = DataPasswordBytes(NewPassword);
    // Both ciphers are made first, so an unavailable cipher changes nothing.
    TProtectionRef<TCipher> newWrite;
    TProtectionRef<TCipher> newRead;
    if (!newBytes.isEmpty()) {
        newWrite = CreateCipher(NewCryptoAlg, newBytes);
        newRead = CreateCipher(NewCryptoAlg, newBytes);
    }
    const bool hadPassword = !FReadPassword.isEmpty();

    if (FEvents && FEvents->Registered()) FEvents->SetRegistered(false);
    // While the rights triggers are off, any login could write what its
    // rights forbid: a server database is in single-user shutdown for the
    // whole change (the engine then lets no other attachment in), and a
    // change killed or hung there leaves it so until the owner's next open
    // switches the triggers on and brings it online. A local file is the
    // embedded engine's alone anyway.
    const bool server = !ExtractDBServer(DatabaseName()).isEmpty();
    bool exclusive = false;
    if (server) {
        CloseDataBase();
        try {
            SetSingleUserShutdown(*this, true);
            exclusive = true;
        } catch (const std::exception& e) {
            ChangePwLog(QStringLiteral("The database could not be had alone: ") + ChangePwErrorText(e));
        }
        TDB::OpenDataBase();
        if (!exclusive) {
            if (FEvents && !FEvents->Events().isEmpty() && !FEvents->Registered()) FEvents->SetRegistered(true);
            throw EDataPassword(GetLangStr(ChangePwTextNoExclusiveUse));
        }
        // Someone may have come in between the count and the shutdown.
        if (DatabaseShutdownMode(*this) != isc_spb_prp_sm_single || OtherAttachmentsCount() > 0) {
            CloseDataBase();
            SetSingleUserShutdown(*this, false);
            TDB::OpenDataBase();
            if (FEvents && !FEvents->Events().isEmpty() && !FEvents->Registered()) FEvents->SetRegistered(true);
            throw EDataPassword(GetLangStr(ChangePwTextOtherAttachments));
        }
    }
    // Back online once the triggers are on again. The event alerts stay off
    // until the change is over (the base class's reconnect leaves them).
    auto online = [&] {
        if (!exclusive) return;
        CloseDataBase();
        SetSingleUserShutdown(*this, false);
        exclusive = false;
        TDB::OpenDataBase();
    };
    ShowStatus(QString(), GetLangStr(NewPassword.isEmpty() ? ChangePwTextRemoving : ChangePwTextSetting),
               ChangePwStatusSteps, true);
    FLocked = true;

    std::exception_ptr failure;
    bool changed = false;
    bool triggersOff = false;
    try {
        SwitchUpdateTriggers(false);
        triggersOff = true;
        try {
            SetWriteCipher(std::move(newWrite));
            FWritePassword = newBytes;
            FWriteCryptoAlg = NewCryptoAlg;
            const bool journal = AIJournalTableExists(*this);
            StartTransaction(1);
            bool cancelled = false;
            const auto& tables = ReencipherTables();
            for (size_t i = 0; i < tables.size() && !cancelled; ++i) {
                if (i + 1 == tables.size() && !journal) break;
                const TReencipherTableRow& row = tables[i];
                cancelled = !ReencipherTable(QLatin1String(row.Table), QLatin1String(row.Keys),
                                             QLatin1String(row.Columns), QLatin1String(row.Condition));
            }
            if (cancelled) {
                RollbackTransaction(1);
            } else {
                ExecWriteSQL(1,
                             QStringLiteral("update DBParams set PasswordHash=%1,CryptoAlg=%2")
                                 .arg(DataPasswordHash(NewPassword))
                                 .arg(int(NewCryptoAlg)),
                             true);
                CommitTransaction(1);
                SetReadCipher(std::move(newRead));
                FReadPassword = newBytes;
                FReadCryptoAlg = NewCryptoAlg;
                changed = true;
            }
        } catch (...) {
            failure = std::current_exception();
            try {
                if (InTransaction(1)) RollbackTransaction(1);
            } catch (const std::exception& e) {
                ChangePwLog(QStringLiteral("Password change not rolled back: ") + ChangePwErrorText(e));
            }
        }
        if (!changed) {
            // The write side goes back to the read side's (old) password.
            SetWriteCipher(FReadPassword.isEmpty() ? TProtectionRef<TCipher>()
                                                   : CreateCipher(FReadCryptoAlg, FReadPassword));
            FWritePassword = FReadPassword;
            FWriteCryptoAlg = FReadCryptoAlg;
        }
        triggersOff = false;
        SwitchUpdateTriggers(true);
        online();
        if (!failure && changed) {
            if (hadPassword != !newBytes.isEmpty() && ChangePwRelocateHook()) ChangePwRelocateHook()(*this);
            Compress(TBackupOptions());
        }
    } catch (...) {
        if (!failure) failure = std::current_exception();
        try {
            if (InTransaction(1)) RollbackTransaction(1);
        } catch (const std::exception& e) {
            ChangePwLog(QStringLiteral("Password change not rolled back: ") + ChangePwErrorText(e));
        }
        if (triggersOff) {
            try {
                SwitchUpdateTriggers(true);
                triggersOff = false;
            } catch (const std::exception& e) {
                // The next open by the owner switches them on.
                ChangePwLog(QStringLiteral("Update triggers not switched on: ") + ChangePwErrorText(e));
            }
        }
        // Online only with the triggers on: else the shutdown keeps others out.
        if (!triggersOff) {
            try {
                online();
            } catch (const std::exception& e) {
                ChangePwLog(QStringLiteral("The database could not be brought online: ") + ChangePwErrorText(e));
            }
        }
        try {
            if (!Connected()) TDB::OpenDataBase();
        } catch (const std::exception& e) {
            ChangePwLog(QStringLiteral("The database could not be opened again: ") + ChangePwErrorText(e));
        }
    }
    HideStatus();
    try {
        if (FEvents && !FEvents->Events().isEmpty() && Connected() && !FEvents->Registered())
            FEvents->SetRegistered(true);
    } catch (const std::exception& e) {
        ChangePwLog(QStringLiteral("Event alerts not registered again: ") + ChangePwErrorText(e));
    }
    FLocked = false;
    if (failure) std::rethrow_exception(failure);
}
