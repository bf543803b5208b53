// The database's open, save and close sequences and the start and stop of
// the background work. The order of the steps is what the rest of the
// program relies on: the program-wide database events are raised here and
// nowhere else.
#include "core/items/RowWrites.h"
#include "core/items/Task.h"
#include "ui/shell/MainForm.h"

#include "core/db/DBEvents.h"
#include "core/db/ItemServices.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/ItemHelpers.h"
#include "core/items/SyncProfile.h"
#include "core/items/Tags.h"
#include "core/items/ToDo.h"
#include "core/items/Trash.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/Tags.h"
#include "core/utils/DateTime.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Forms.h"
#include "ui/shell/QuitSignalMask.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/CalendarShell.h"
#include "ui/shell/DropboxShell.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/MailTransferShell.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/MessageWindowsShell.h"
#include "ui/shell/ProgramShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncShell.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QStatusBar>
#include "ui/shell/SenderPictures.h"

#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {

// The default of the recent event durations, in minutes.
constexpr int MainFormDatabaseDefaultDurations[] = {0,    5,    10,   15,   30,   45,   60,  120,
                                                    180,  1440, 2880, 4320, 5760, 7200, 10080};
// The default list above has exactly 15 entries, so it fills this cap: the first new duration
// added to it pushes one out.
constexpr int MainFormDatabaseMaxDurations = 15;
// Starts a value of the DropboxToken column that stands for a refresh token; a value without it is
// taken as a plain access token.
const QString MainFormDatabaseRefreshTokenMark = QStringLiteral("$RT$");

// Where the Meet account's refresh token is kept: per database, in the
// secret store.
const QString GoogleMeetSecretSection = QStringLiteral("Google Meet");
const QString GoogleMeetSecretKey = QStringLiteral("RefreshToken");
// The database's own id is part of the name, so two databases opened on one machine don't
// overwrite each other's token.
QString GoogleMeetSecretFile(TDB& DB) {
    return QStringLiteral("database %1").arg(DB.idDB());
}

// PARAMS2 names hold 20 characters: longer names of the per-database
// settings are kept under their first 20, for reading and writing alike.
QString MainFormDatabaseParamName(const char* Name) {
    // "MailCollapsedFieldSections" is kept as "MailCollapsedFieldSe" and
    // "TasksGoogleMeetRefreshToken" as "TasksGoogleMeetRefre". A new setting must differ from the
    // others within its first 20 characters, or the two would share one row.
    return QString::fromLatin1(Name).left(20);
}
// The values as the database holds them are kept, so that a save writes
// only what changed (each write is a transaction of its own).
QString MainFormDatabaseRead(TDB& DB, QHash<QString, QString>& Stored, const char* Name) {
    const QString name = MainFormDatabaseParamName(Name);
    const QString value = ReadParam2(DB, name, 0);
    // Keyed by the shortened name, the same key the write looks up.
    Stored.insert(name, value);
    return value;
}
// Writes a setting only when it differs from the value last read or written. A name that was not
// read since the open has no known value and is therefore written at the first save, whatever its
// row holds.
void MainFormDatabaseWrite(TDB& DB, QHash<QString, QString>& Stored, const char* Name, const QString& Value) {
    const QString name = MainFormDatabaseParamName(Name);
    const auto known = Stored.constFind(name);
    if (known != Stored.constEnd() && *known == Value) return;
    // Forgotten before the write and noted again after it: if the write throws, no value is known,
    // and the next save tries again instead of taking the row for current.
    Stored.remove(name);
    WriteParam2(DB, name, Value, 0);
    Stored.insert(name, Value);
}

// Pads to eight digits, so 90 becomes "00000090" and 1440 becomes "00001440". The sorts below
// compare these texts, and up to eight digits text order is the same as order by length.
QString MainFormDatabaseDurationText(qint64 Minutes) {
    return QStringLiteral("%1").arg(Minutes, 8, 10, QLatin1Char('0'));
}

// Folder of a path with a trailing "/", canonical when it exists.
QString MainFormDatabaseFolderOf(const QString& Path) {
    // A relative path is resolved against the current directory here, before the folder is taken.
    QFileInfo info(Path);
    QString folder = info.absolutePath();
    // The canonical path is empty for a folder that does not exist; the plain absolute folder is
    // kept then.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty()) folder = canonical;
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// Brings a folder to the form MainFormDatabaseFolderOf returns, so the two can be compared as
// text. An empty folder stays empty and matches nothing, since the other function's result ends in
// a slash even at the root.
QString MainFormDatabaseCanonicalFolder(const QString& Folder) {
    if (Folder.isEmpty()) return QString();
    QString canonical = QFileInfo(Folder).canonicalFilePath();
    if (canonical.isEmpty()) canonical = QDir::cleanPath(Folder);
    return canonical.endsWith(u'/') ? canonical : canonical + u'/';
}

// Posts the attachments-changed event to every attachment frame below W.
void MainFormDatabasePostToAttachmentFrames(QWidget* W) {
    // The search is recursive, so frames nested at any depth are found. The events are posted, not
    // sent: each frame handles its own later from the event loop, and the queue owns and deletes
    // the event, which is why each frame gets a new one.
    for (QWidget* child : W->findChildren<QWidget*>()) {
        if (child->property(AttachmentFrameProperty).toBool())
            QCoreApplication::postEvent(child, new QEvent(QEvent::Type(AttachmentsChangedEventType)));
    }
}

} // namespace

// ---- Names ------------------------------------------------------------------

QString TMainForm::ShortenDatabasePath(const QString& Name) {
    // Server names and bare names have no local folder to strip and are returned as they are.
    if (Name.isEmpty() || !ExtractDBServer(Name).isEmpty()) return Name;
    if (!Name.contains(u'/')) return Name;
    const QString folder = MainFormDatabaseFolderOf(Name);
    // Both sides are canonical, so a folder reached through a symbolic link is still recognised. A
    // file in the program or data folder is reduced to its bare name, which ExpandDatabasePath
    // turns back into a path; the stored name thus stays valid when that folder moves.
    if (folder == MainFormDatabaseCanonicalFolder(ProgramDir) || folder == MainFormDatabaseCanonicalFolder(DataDir))
        return QFileInfo(Name).fileName();
    return Name;
}

// The reverse of ShortenDatabasePath. A name with a colon (as in a server name) or a slash is
// already complete. For a bare name the program folder is tried before the data folder, so it wins
// when both hold such a file; a name found in neither is returned unchanged.
QString TMainForm::ExpandDatabasePath(const QString& Name) {
    if (Name.isEmpty() || Name.contains(u':') || Name.contains(u'/')) return Name;
    if (!ProgramDir.isEmpty() && QFileInfo::exists(ProgramDir + Name)) return ProgramDir + Name;
    if (!DataDir.isEmpty() && QFileInfo::exists(DataDir + Name)) return DataDir + Name;
    return Name;
}

// A server name equals another one only by identical text, and never a local path. Local paths are
// compared after links are resolved, so two spellings of one existing file count as the same
// database.
bool TMainForm::SameDatabaseName(const QString& A, const QString& B) {
    const bool serverA = !ExtractDBServer(A).isEmpty();
    const bool serverB = !ExtractDBServer(B).isEmpty();
    if (serverA || serverB) return serverA && serverB && A == B;
    const auto canonical = [](const QString& path) {
        // A missing file has no canonical path; its cleaned absolute path is compared instead, so
        // recent entries of deleted files can still be matched.
        const QString c = QFileInfo(path).canonicalFilePath();
        return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
    };
    return canonical(A) == canonical(B);
}

bool TMainForm::Connected() const {
    return FDB && FDB->Connected();
}

void TMainForm::RememberDatabaseFile() {
    if (!Connected()) return;
    const QString name = FDB->DatabaseName();
    const QString shortName = ShortenDatabasePath(name);
    Settings::Files::SetLastOpenFile(shortName);
    // A temporary database becomes the last open file but does not enter the recent list.
    if (IsTempDatabase(name)) return;
    QStringList recent = Settings::Files::RecentFiles.Get();
    // Already at the top: the list would not change, so the settings are not written for it.
    if (!recent.isEmpty() && SameDatabaseName(ExpandDatabasePath(recent.first()), name)) return;
    // Runs from the end so that a removal does not shift the entries still to be visited. Every
    // spelling of the same file is removed, not just the first.
    for (qsizetype i = recent.size() - 1; i >= 0; --i) {
        if (SameDatabaseName(ExpandDatabasePath(recent.at(i)), name)) recent.removeAt(i);
    }
    recent.prepend(shortName);
    Settings::Files::RecentFiles.Set(recent);
    // An unwritable settings file is logged and must not make the open fail; the list stays
    // changed in memory.
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("settings not written: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TMainForm::UpdateCaption() {
    QString caption = ProgramTitle;
    if (Connected()) {
        // The Dropbox name is shown only when the last download worked. After a failed one the
        // user is on the local copy, and the caption shows that file's name.
        if (!FDropboxName.isEmpty() && !FDropboxFailed)
            caption = FDropboxName + QStringLiteral(" - ") + ProgramTitle;
        else
            caption = QFileInfo(FDB->DatabaseName()).fileName() + QStringLiteral(" - ") + ProgramTitle;
    }
    setWindowTitle(caption);
    // The application name follows the title, so it changes with each open and close and cannot
    // serve as a fixed key.
    if (QCoreApplication::instance()) QCoreApplication::setApplicationName(caption);
}

// ---- Dropbox token ----------------------------------------------------------

void TMainForm::ReadDropboxToken(const QString& Stored) {
    // "$RT$" alone means the token is in the secret store, "$RT$abc" carries the refresh token
    // "abc" in the column itself, and "abc" is an access token. One of the two members is cleared
    // in each case, so a token of the previous database does not stay behind.
    if (Stored.startsWith(MainFormDatabaseRefreshTokenMark)) {
        FDropboxToken.clear();
        FDropboxRefreshToken = Stored.mid(MainFormDatabaseRefreshTokenMark.size());
        // The token lives in the secret store; one still in the column (an
        // older copy) is used and moved there at the next write.
        if (FDropboxRefreshToken.isEmpty()) LoadDropboxRefreshToken();
    } else {
        FDropboxToken = Stored;
        FDropboxRefreshToken.clear();
    }
}

QString TMainForm::StoredDropboxToken() {
    // The database file travels to Dropbox: it keeps only the mark.
    SaveDropboxRefreshToken();
    // Read back by ReadDropboxToken, the bare mark leads to the secret store again.
    return MainFormDatabaseRefreshTokenMark;
}

// ---- Durations --------------------------------------------------------------

void TMainForm::ReadDurations(const QString& Text) {
    // The text is a list such as "00000030=66000000,00000060=0": the length in minutes, then the
    // minute of last use. Blank text, as in a new database, gives the defaults.
    FDurations.clear();
    if (Text.trimmed().isEmpty()) {
        // The defaults get stamp 0, so they rank behind every duration that was really used.
        for (int minutes : MainFormDatabaseDefaultDurations)
            FDurations.push_back({MainFormDatabaseDurationText(minutes), 0});
    } else {
        // Entries that cannot be read are skipped one by one: no equals sign, a part that is no
        // number, or a negative length. If none is left, the list stays empty; the defaults are
        // not put in.
        for (const QString& entry : Text.split(u',', Qt::SkipEmptyParts)) {
            const qsizetype eq = entry.indexOf(u'=');
            if (eq < 0) continue;
            bool okMinutes = false, okStamp = false;
            const qint64 minutes = entry.left(eq).trimmed().toLongLong(&okMinutes);
            const qint64 stamp = entry.mid(eq + 1).trimmed().toLongLong(&okStamp);
            if (!okMinutes || !okStamp || minutes < 0) continue;
            const QString text = MainFormDatabaseDurationText(minutes);
            // Compared in padded form, so "30=5" and "00000030=9" are the same duration. The first
            // one wins, even if the later stamp is newer.
            const bool repeated = std::any_of(FDurations.begin(), FDurations.end(),
                                              [&](const TDurationEntry& d) { return d.Text == text; });
            if (repeated) continue;
            FDurations.push_back({text, stamp});
        }
        // Newest first when trimming, then by length.
        std::stable_sort(FDurations.begin(), FDurations.end(), [](const TDurationEntry& a, const TDurationEntry& b) {
            return a.Stamp != b.Stamp ? a.Stamp > b.Stamp : a.Text < b.Text;
        });
        // Has to come between the two sorts: here the least recently used are at the end and are
        // cut off, while after the sort by length the longest would be.
        if (FDurations.size() > size_t(MainFormDatabaseMaxDurations)) FDurations.resize(MainFormDatabaseMaxDurations);
        std::sort(FDurations.begin(), FDurations.end(),
                  [](const TDurationEntry& a, const TDurationEntry& b) { return a.Text < b.Text; });
    }
    QStringList texts;
    for (const TDurationEntry& d : FDurations) texts << d.Text;
    // Only the lengths are published, shortest first; the stamps stay in FDurations.
    TasksDurations.Set(texts);
}

// Writes the format ReadDurations parses. The padded lengths read back correctly because the
// conversion is decimal: leading zeros do not make them octal.
QString TMainForm::DurationsText() const {
    QStringList parts;
    for (const TDurationEntry& d : FDurations) parts << d.Text + u'=' + QString::number(d.Stamp);
    return parts.join(u',');
}

// Marks a duration as used now, adding it if it is new. With the untouched default list, 90
// becomes the sixteenth entry; it has the newest stamp, the others tie at 0 and are ordered by
// length, so 10080 is last and is dropped.
void TMainForm::AppendDuration(qint64 Minutes) {
    if (Minutes < 0) return;
    const QString text = MainFormDatabaseDurationText(Minutes);
    // The date value counts days, so times 1440 it counts minutes: 1.5 gives 2160. Two uses within
    // the same minute tie, and then the shorter duration ranks first.
    const qint64 stamp = qint64(TDateTime::Now().Value() * 1440.0);
    auto found = std::find_if(FDurations.begin(), FDurations.end(),
                              [&](const TDurationEntry& d) { return d.Text == text; });
    if (found != FDurations.end())
        found->Stamp = stamp;
    else
        FDurations.push_back({text, stamp});
    std::stable_sort(FDurations.begin(), FDurations.end(), [](const TDurationEntry& a, const TDurationEntry& b) {
        return a.Stamp != b.Stamp ? a.Stamp > b.Stamp : a.Text < b.Text;
    });
    if (FDurations.size() > size_t(MainFormDatabaseMaxDurations)) FDurations.resize(MainFormDatabaseMaxDurations);
    // Back to order by length, the order in which the list is published and saved.
    std::sort(FDurations.begin(), FDurations.end(),
              [](const TDurationEntry& a, const TDurationEntry& b) { return a.Text < b.Text; });
    QStringList texts;
    for (const TDurationEntry& d : FDurations) texts << d.Text;
    TasksDurations.Set(texts);
}

// ---- Event alerts -----------------------------------------------------------

void TMainForm::DateCachesAlert(const QString& EventName) {
    MarkDateCachesStale(EventName);
}

void TMainForm::ItemsChangedAlert() {
    // Only sets a flag, so a burst of changes costs nothing here; the work is left to whoever
    // reads it.
    FItemsChanged = true;
}

void TMainForm::AttachmentAlert() {
    for (QWidget* top : QApplication::topLevelWidgets()) MainFormDatabasePostToAttachmentFrames(top);
    // The walk above posts only to widgets marked as attachment frames. The forms get the event
    // themselves, and a slot of the list may be empty.
    for (TSyncForm* form : FForms) {
        if (form) QCoreApplication::postEvent(form, new QEvent(QEvent::Type(AttachmentsChangedEventType)));
    }
    if (IMessageWindowsShell* messageWindows = ShellInterfaceOrLog<IMessageWindowsShell>("IMessageWindowsShell"))
        messageWindows->RefreshMailReaderAttachments();
}

void TMainForm::TagColorsAlert() {
    if (!Connected()) return;
    // The colours are loaded before the repaints are requested, so the windows paint with the new
    // ones.
    LoadTagColors(*FDB);
    for (QWidget* top : QApplication::topLevelWidgets()) top->update();
    if (FActiveForm) {
        // What the form holds is saved before it is refreshed, so the refresh does not come ahead
        // of the user's pending input.
        FActiveForm->SaveData();
        FActiveForm->UpdateData();
    }
}

void TMainForm::ContactAlert() {
    FContactsChanged = true;
    // The sender pictures are the status-bar unit's; it empties its cache here.
    if (IMailAccountsShell* accounts = ShellInterfaceOrLog<IMailAccountsShell>("IMailAccountsShell"))
        accounts->ClearSenderPictures();
    if (FSenderPictures) FSenderPictures->ContactsChanged();
    // The two views named here are repainted at once; the others are left alone.
    if (FActiveForm && (FViewMode == vmContacts || FViewMode == vmMail)) FActiveForm->update();
    // The mail window's caches and header strip, then every open reader.
    if (IMailWindowShell* mail = ShellInterfaceOrLog<IMailWindowShell>("IMailWindowShell")) mail->MailContactsChanged();
    if (IMessageReadersShell* readers = ShellInterfaceOrLog<IMessageReadersShell>("IMessageReadersShell"))
        readers->ReadersContactsChanged();
}

namespace {

// The categories of shared Google calendars and their events, deleted (the
// first user's part when no Google calendar profile is left). The names are
// enciphered with a data password: they are read (and deciphered) and
// compared here, never matched in SQL.
void MainFormDeleteGoogleSharedCategories(TDB& DB) {
    // The ids are collected first and the query is closed before the write transaction starts, so
    // no row is deleted while the table is still being read.
    QList<qint64> ids;
    TSQL& q = *DB.ExecReadSQL(QStringLiteral("select idCategory,Name from Categories"));
    for (; !q.Eof(); q.Next()) {
        if (q.Fields(1).AsUTF8String().startsWith(QStringLiteral("_$googleshared$_")))
            ids << q.Fields(0).AsInt64();
    }
    q.Close();
    // The usual case: without a match no write transaction is opened at all.
    if (ids.isEmpty()) return;
    TWriteTransaction tr(DB);
    // All categories go in one transaction, committed after the last one.
    for (qint64 id : ids) PurgeSharedCalendarCategory(DB, id);
    tr.Commit();
}

} // namespace

// ---- Open -------------------------------------------------------------------

bool TMainForm::DBOpen(const QString& FileName, bool GoToday, int ViewMode, bool RemoteCheck) {
    // The message boxes and the event processing below can deliver a second open request while
    // this one runs; the flag turns it away. It also makes an unforced DBClose return at once.
    if (FileName.isEmpty() || FOpening) return false;
    FOpening = true;
    // Clears the flag on every way out, the early returns and exceptions included. A flag left set
    // would block every later open.
    struct TOpeningGuard {
        bool& Flag;
        ~TOpeningGuard() { Flag = false; }
    } guard{FOpening};
    ShellLog(QStringLiteral("DBOpen"));
    QString name = ExpandDatabasePath(FileName);
    IProgramShell* program = ShellInterface<IProgramShell>();

    if (Connected()) {
        // A local file that is already open is only reported, and the result is true because the
        // wanted database is open. A server database skips this test and is closed and opened
        // again.
        if (ExtractDBServer(FDB->DatabaseName()).isEmpty() && SameDatabaseName(FDB->DatabaseName(), name)) {
            ShowMessageBoxOwned(this, GetLangStr(190), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
            return true;
        }
        // Either refusal leaves the current database open and untouched.
        if (!CloseItemWindows() || !ConfirmCloseForOpen()) return false;
        // Has to be forced: FOpening is set by now, and an unforced close would do nothing.
        DBClose(true);
    }

    // The client library, the engine threads it starts at attach time and
    // every thread the open starts never take the quit signals: they are
    // held until the open is over, when the program takes them back (its
    // handlers first, then the signals).
    TQuitSignalMask mask;
    // Declared after the mask and so destroyed before it: AfterDatabaseOpen runs on every return
    // while the signals are still held, and they are released after it. Swapping the two
    // declarations would reverse that.
    struct TAfterOpenGuard {
        IProgramShell* Program;
        ~TAfterOpenGuard() {
            if (Program) Program->AfterDatabaseOpen();
        }
    } afterOpen{program};
    if (program) program->BeforeDatabaseOpen();
    bool opened = false;
    try {
        opened = FDB->Open(name, QString(), true);
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("DBOpen failed: %1").arg(QString::fromUtf8(e.what())));
        ShowMessageBoxOwned(this, QString::fromUtf8(e.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
        opened = false;
    }
    if (!opened || !Connected()) {
        // A failed open may leave the connection half made; it is closed so that Connected() tells
        // the truth afterwards.
        if (FDB->Connected()) FDB->Close();
        if (NoDBOpenLab) NoDBOpenLab->show();
        return false;
    }

    LogDiagnosticLine(QStringLiteral("Database"), QStringLiteral("opened %1").arg(FDB->DatabaseName()));
    InstallConnectionLostHandler();
    Settings::Files::FileClosed = false;
    if (NoDBOpenLab) NoDBOpenLab->hide();
    RememberDatabaseFile();
    FNetworkDatabase = !ExtractDBServer(FDB->DatabaseName()).isEmpty();

    // Per-database settings.
    FStoredParams.clear();
    // The stored values were emptied first, since those of the previous database would make DBSave
    // skip writes this one needs. Any text at all in the row means offline.
    OfflineMode = !MainFormDatabaseRead(*FDB, FStoredParams, "OfflineMode").isEmpty();
    FMailCollapsedFieldSections =
        MainFormDatabaseRead(*FDB, FStoredParams, "MailCollapsedFieldSections").split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : FMailCollapsedFieldSections) line = line.trimmed();
    // Reads a number and falls back to 300 when the row is empty or no number: "0" gives 0, while
    // "" and "abc" give 300.
    const auto readInt = [this](const char* key) {
        bool ok = false;
        const int value = MainFormDatabaseRead(*FDB, FStoredParams, key).trimmed().toInt(&ok);
        return ok ? value : 300;
    };
    FTodayToDosArrangeBy = readInt("TodayToDosArrangeBy");
    FToDosSubArrangeBy = readInt("ToDosSubArrangeBy");
    FTasksGoogleMeetEMail = MainFormDatabaseRead(*FDB, FStoredParams, "TasksGoogleMeetEMail");
    FTasksGoogleMeetRefreshToken.clear();
    if (!FTasksGoogleMeetEMail.isEmpty()) {
        // The token lives in the secret store under the database; a row of
        // an older copy may still hold it, and the next save moves it there.
        try {
            FTasksGoogleMeetRefreshToken =
                TSecretStore::Instance()
                    .Read(GoogleMeetSecretFile(*FDB), GoogleMeetSecretSection, GoogleMeetSecretKey)
                    .value_or(QString());
        } catch (const std::exception& e) {
            ShellLog(QStringLiteral("the Google Meet authorisation could not be read: %1").arg(QString::fromUtf8(e.what())));
        }
        // Reading the row also records its value. When it still holds a token, DBSave sees that it
        // differs from the empty text it writes and clears the row.
        if (FTasksGoogleMeetRefreshToken.isEmpty())
            FTasksGoogleMeetRefreshToken = MainFormDatabaseRead(*FDB, FStoredParams, "TasksGoogleMeetRefreshToken");
    }
    ReadDurations(MainFormDatabaseRead(*FDB, FStoredParams, "TasksDurations"));

    if (StatusBar1) StatusBar1->update();

    // With RemoteCheck false the Dropbox members are neither read nor cleared, and the file is
    // used as it is.
    if (RemoteCheck) {
        if (FNetworkDatabase) {
            // A server database is not synchronised through Dropbox; an empty name also keeps
            // DBClose from uploading.
            FDropboxName.clear();
            FDropboxToken.clear();
            FDropboxRefreshToken.clear();
            FDropboxRevision.clear();
            SendAnaliticsEvent(QStringLiteral("Open"), QStringLiteral("Network"));
        } else {
            TSQL& q = *FDB->ExecReadSQL(QStringLiteral(
                "select DropboxName,DropboxToken,DropboxTokenSecret,DropboxRevision from ParamView"));
            if (!q.Eof()) {
                FDropboxName = q.Fields(0).AsUTF8String();
                ReadDropboxToken(q.Fields(1).AsUTF8String());
                FDropboxRevision = q.Fields(3).AsUTF8String();
            }
            q.Close();
            if (!FDropboxName.isEmpty()) {
                if (OfflineMode) {
                    // The default button is No, and anything but Yes abandons the open. Yes leaves
                    // offline mode and goes on to the download.
                    if (ShowMessageBoxOwned(this, GetLangStr(8572), GetLangStr(81),
                                            MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) != IDYES) {
                        // Emptied before the close, because DBClose uploads whenever a Dropbox
                        // name is set; an open the user gave up must not send the file.
                        FDropboxName.clear();
                        DBClose(true);
                        return false;
                    }
                    OfflineMode = false;
                }
                // The name is taken while connected, then the file is closed, since the download
                // works on that same file.
                const QString file = FDB->DatabaseName();
                FDB->Close();
                QString revision = FDropboxRevision;
                bool ok = false;
                IDropboxShell* dropbox = ShellInterfaceOrLog<IDropboxShell>("IDropboxShell");
                if (dropbox)
                    ok = dropbox->DropboxDownload(file, FDropboxName, FDropboxToken, FDropboxRefreshToken,
                                                  FDropboxRevision, revision);
                FDropboxFailed = !ok;
                // After a failed download, OK goes on with the local copy. Cancel ends the open;
                // the connection is already closed here, so DBClose skips its saving steps and
                // only does the final cleanup.
                if (!ok && ShowMessageBoxOwned(this, GetLangStr(4373), GetLangStr(81), MB_OKCANCEL | MB_ICONWARNING) ==
                               IDCANCEL) {
                    FDropboxName.clear();
                    DBClose(true);
                    return false;
                }
                QString reopen = file;
                bool again = false;
                try {
                    // Uses the password the database object still holds, so the user is not asked
                    // a second time.
                    again = FDB->Open(reopen, QString::fromUtf8(FDB->Password()), true);
                } catch (const std::exception& e) {
                    ShellLog(QStringLiteral("DBOpen failed: %1").arg(QString::fromUtf8(e.what())));
                }
                if (!again) {
                    if (NoDBOpenLab) NoDBOpenLab->show();
                    return false;
                }
                // The new revision is taken over only with the downloaded file. After a failure
                // the old one stays, as it still describes the local copy.
                if (ok) FDropboxRevision = revision;
                // Written after the reopening, since a downloaded file brings its own values in
                // these columns. The token column gets the bare mark and the old secret column is
                // emptied.
                WriteDatabaseParams(*FDB, {{"DropboxToken", StoredDropboxToken()},
                                           {"DropboxTokenSecret", QString()},
                                           {"DropboxRevision", FDropboxRevision}});
                if (dropbox)
                    dropbox->StartDropboxWatcher(FDropboxName, FDropboxToken, FDropboxRefreshToken, FDropboxRevision);
                SendAnaliticsEvent(QStringLiteral("Open"), QStringLiteral("Dropbox"));
            } else {
                SendAnaliticsEvent(QStringLiteral("Open"), QString());
            }
        }
    }

    UpdateCaption();

    // Both lists are built on the open connection, so they are created after any reopening for
    // Dropbox, and DBClose destroys them before it closes the connection.
    FGlobalAttachments = std::make_unique<TAttachmentList>(*FDB, 0);
    FSyncAccounts = std::make_unique<TThreadParamList>(*FDB);
    IMailManagersShell* mail = ShellInterface<IMailManagersShell>();
    FMailAccountCount = mail ? mail->MailAccountCount() : 0;

    // The names overlap on purpose of the lists: a change to CONTACT reaches DateCachesAlert,
    // ItemsChangedAlert and ContactAlert, and one to TASK the first two.
    FDB->AddEventAlert(QStringLiteral("CONTACT,CONTACTDATEFIELD,TASK"), this, &TMainForm::DateCachesAlert);
    FDB->AddEventAlert(QStringLiteral("CONTACT,GROUP,NOTE,PASSENTRY,TASK,TODO"), this, &TMainForm::ItemsChangedAlert);
    FDB->AddEventAlert(QStringLiteral("ATTACHMENT"), this, &TMainForm::AttachmentAlert);
    FDB->AddEventAlert(QStringLiteral("TAGCOLORS"), this, &TMainForm::TagColorsAlert);
    FDB->AddEventAlert(QStringLiteral("CONTACT"), this, &TMainForm::ContactAlert);

    EventDaysChanged = true;
    if (GoToday) {
        if (ICalendarShell* calendar = ShellInterfaceOrLog<ICalendarShell>("ICalendarShell")) calendar->CalendarGoToToday();
    }

    FMailUnreadCount = 0;
    // Cuts off the time of day and keeps the whole day number.
    FLastDate = double(qint64(TDateTime::Now().Value()));
    ShowModuleUIStep(true);
    ArrangeNavPanel();
    CollapseNavPanel();

    // The module to show.
    int module = ViewMode;
    // The module is chosen in steps: the one asked for, then the start module of the settings if
    // it is enabled, then the one saved in the database, then 0. An out-of-range request such as
    // -1 thus means "no preference".
    if (module < 0 || module >= ViewCount) {
        module = -1;
        const int start = Settings::Options::StartModule;
        if (start >= 0 && start < ViewCount && ModuleEnabled[size_t(start)]) module = start;
        if (module < 0) {
            module = FDB->ReadFieldAsInteger(QStringLiteral("select ViewMode from ParamView"));
            if (module < 0 || module >= ViewCount) module = 0;
        }
    }
    // Checked for every source, since a requested or saved module may have been disabled
    // meanwhile: the first enabled one is taken, or 0 if none is.
    if (!ModuleEnabled[size_t(module)]) {
        int first = -1;
        for (int i = 0; i < ViewCount && first < 0; ++i) {
            if (ModuleEnabled[size_t(i)]) first = i;
        }
        module = first < 0 ? 0 : first;
    }
    CurrentModule = module;
    FOpenModule = module;

    const quint64 now = ShellTickCount();
    // Every module counts as just used; with old times, the idle time would include the time
    // before this open.
    FLastActivityModules.fill(now);
    LockedModules = 0;

    LoadTagColors(*FDB);
    TagNames.SetCommaText(MainFormDatabaseRead(*FDB, FStoredParams, "Tags"));
    TagShortcuts.Assign(DecodeCommaText(MainFormDatabaseRead(*FDB, FStoredParams, "TagsShortcuts")));
    TagShortcutsChanged = false;
    FMailAddOffered = false;
    FMailUnreadChanged = true;
    FItemsChanged = true;

    // The views are left unbuilt only when all three hold: the first idle is still to come, the
    // program started minimized, and it minimizes to the tray.
    if (!(FirstIdlePending && StartedMinimized && Settings::Options::MinimizeToTray)) RestoreViews();

    // Lets the queued events of the new views run before the program hears of the open. FOpening
    // is still set, so an open request among them is refused.
    QCoreApplication::processEvents();
    StoreFloatingToDos(*FDB);
    // The event comes before the threads start, so its listeners are done with their setup when
    // background work begins.
    TDBEvents::DoEvent(dbeAfterOpen);
    DBStartThreads(true);
    if (mail) mail->RefreshNewMail();
    else ShellLogMissingService("IMailManagersShell");

    UpdateShortCuts();
    UpdateTagShortcuts();
    FillJumpList();
    // An interval of 0 means automatic saving is off.
    if (AutoSaveTimer && AutoSaveTimer->interval() > 0) AutoSaveTimer->start();
    ShellLog(QStringLiteral("DBOpen OK"));
    return true;
}

// ---- Save -------------------------------------------------------------------

void TMainForm::DBSave() {
    ShellLog(QStringLiteral("DBSave"));
    if (!Connected()) return;
    const QString name = FDB->DatabaseName();
    // The file of a local database may have been deleted or its drive removed while it was open;
    // the save then stops before anything is written. A server name cannot be checked this way.
    if (ExtractDBServer(name).isEmpty() && !QFileInfo::exists(name)) {
        ShowMessageBoxOwned(this, GetLangStr(198), GetLangStr(80), MB_OK | MB_ICONERROR);
        return;
    }
    // The forms hand over their data first, so that everything written below includes the latest
    // input.
    if (FActiveForm) FActiveForm->SaveData();
    if (FSubForm && FSubForm->isVisible()) FSubForm->SaveData();

    MainFormDatabaseWrite(*FDB, FStoredParams, "Tags", TagNames.CommaText());
    StoreTagColors(*FDB);
    // The shortcuts are encoded and compared only after a change; the flag is cleared after the
    // write, so a write that throws leaves it set.
    if (TagShortcutsChanged) {
        MainFormDatabaseWrite(*FDB, FStoredParams, "TagsShortcuts", EncodeCommaText(TagShortcuts.Lines()));
        TagShortcutsChanged = false;
    }
    PurgeTrash(*FDB, Settings::Trash::DeleteDays);

    // The stored view is read and compared first, to save a write transaction when it is the same.
    if (FViewMode >= 0 && FViewMode < ViewCount &&
        FViewMode != FDB->ReadFieldAsInteger(QStringLiteral("select ViewMode from ParamView"))) {
        WriteDatabaseParams(*FDB, {{"ViewMode", FViewMode}});
    }

    // Off is stored as empty text, not as "0": DBOpen takes any text in the row for on.
    MainFormDatabaseWrite(*FDB, FStoredParams, "OfflineMode", OfflineMode ? QStringLiteral("1") : QString());
    MainFormDatabaseWrite(*FDB, FStoredParams, "TodayToDosArrangeBy", QString::number(FTodayToDosArrangeBy));
    {
        // Every user of a shared database can read its rows: the row keeps
        // no token.
        QString rowToken;
        try {
            // A change takes the store's lock and writes it back: it is
            // made only when the stored token differs (mostly there is none
            // to remove, at every close).
            TSecretStore& store = TSecretStore::Instance();
            const QString file = GoogleMeetSecretFile(*FDB);
            const std::optional<QString> stored = store.Read(file, GoogleMeetSecretSection, GoogleMeetSecretKey);
            // Three cases: no token in memory removes a stored one, an equal token changes
            // nothing, and a different or missing one is written. A missing value compares as
            // different from any token.
            if (FTasksGoogleMeetRefreshToken.isEmpty()) {
                if (stored.has_value()) store.Remove(file, GoogleMeetSecretSection, GoogleMeetSecretKey);
            } else if (stored != FTasksGoogleMeetRefreshToken) {
                store.Write(file, GoogleMeetSecretSection, GoogleMeetSecretKey, FTasksGoogleMeetRefreshToken);
            }
        } catch (const std::exception& e) {
            // Kept in memory for this run; the user authorises again later.
            ShellLog(QStringLiteral("the Google Meet authorisation could not be stored: %1").arg(QString::fromUtf8(e.what())));
        }
        // Outside the try block, so the row is cleared even when the secret store failed.
        MainFormDatabaseWrite(*FDB, FStoredParams, "TasksGoogleMeetRefreshToken", rowToken);
    }
    MainFormDatabaseWrite(*FDB, FStoredParams, "TasksGoogleMeetEMail", FTasksGoogleMeetEMail);
    MainFormDatabaseWrite(*FDB, FStoredParams, "ToDosSubArrangeBy", QString::number(FToDosSubArrangeBy));
    // Joined with line breaks, the separator DBOpen splits at.
    MainFormDatabaseWrite(*FDB, FStoredParams, "MailCollapsedFieldSections", FMailCollapsedFieldSections.join(u'\n'));
    MainFormDatabaseWrite(*FDB, FStoredParams, "TasksDurations", DurationsText());
    ShellLog(QStringLiteral("DBSave OK"));
}

// ---- Close ------------------------------------------------------------------

void TMainForm::DBClose(bool Force) {
    // An unforced close does nothing while an open or another close runs, or without a connection.
    // A forced one runs through to the end even when not connected, so the cleanup and the
    // after-close event still happen.
    if (!Force && (FOpening || FClosing || !Connected())) return;
    FClosing = true;
    // Resets the state on every way out. The field sections are cleared here, at the very end,
    // because DBSave still writes them during the close.
    struct TClosingGuard {
        TMainForm& Form;
        ~TClosingGuard() {
            Form.FMailCollapsedFieldSections.clear();
            Form.FClosing = false;
            if (Form.NoDBOpenLab) Form.NoDBOpenLab->show();
        }
    } guard{*this};
    ShellLog(QStringLiteral("DBClose"));

    // Stopped first: events are processed during the waits below, and an automatic save must not
    // start in the middle of the close.
    if (AutoSaveTimer) AutoSaveTimer->stop();
    FStatusTexts.clear();
    FErrorAccounts.clear();
    ClearJumpList();
    if (QWidget* focus = focusWidget()) focus->clearFocus();

    // A failing step is logged and the close goes on: the connection is
    // always closed in the end.
    if (Connected()) try {
        if (ModuleEnabled[miMail]) {
            IMailManagersShell* mail = ShellInterface<IMailManagersShell>();
            const int accounts = mail ? mail->MailAccountCount() : 0;
            if (accounts > 0) {
                // The mail work is started before the wait, which then goes on until it is done.
                // Events are processed meanwhile, in slices of at most 50 ms, so the window stays
                // alive.
                mail->MailBeforeClose(bool(Settings::Mail::SendAllOnExit));
                // Deleted-items folders set to be emptied; their sync and
                // expunge are queued before the wait below.
                EmptyMailTrashesOnExit();
                while (mail->MailBusy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
        }

        // Raised while the connection is open and the views still exist, so listeners can still
        // write, and what they change in the settings members goes into the save that follows.
        TDBEvents::DoEvent(dbeBeforeClose);
        DBSave();
        // Only after DBSave, which takes the data from the active form.
        ReleaseViews();
        UpdateModuleMenusStep();
        ShowModuleUIStep(false);

        // The manager is stopped before the threads are waited for, so that it does not start new
        // ones meanwhile.
        if (ISyncShell* sync = ShellInterfaceOrLog<ISyncShell>("ISyncShell")) sync->StopThreadManager();
        DBStopThreads();

        // Zero days means nothing is kept beyond the session, so the trash is emptied at each
        // close.
        if (Settings::Trash::DeleteDays == 0) EmptyTrash(*FDB);
        // Profiles without a sync type are temporary; the write transaction
        // is opened only when there is one.
        // The first user reads the table itself: the view's user filter is
        // compiled for nothing when there is no such profile at all. The
        // same statement tells whether a Google calendar profile keeps the
        // categories of shared calendars (only the first user deletes them).
        if (FDB->UserID() == 1) {
            // RDB$DATABASE has exactly one row, so the statement returns one row with both
            // answers, and a field is null when no such profile exists. The helper below turns
            // null into 0.
            TSQL& q = *FDB->ExecReadSQL(QStringLiteral(
                "select (select first 1 idThread from Threads where SyncType=0),"
                "(select first 1 idThread from Threads where SyncType=6) from RDB$DATABASE"));
            const auto value = [&q](int Field) {
                return q.Eof() || q.Fields(Field).IsNull() ? qint64(0) : q.Fields(Field).AsInt64();
            };
            const bool temporary = value(0) != 0;
            const bool googleCalendars = value(1) > 0;
            // Closed before the deletions below, which write to the database.
            q.Close();
            if (temporary) DeleteUnsavedSyncProfiles(*FDB);
            if (!googleCalendars) MainFormDeleteGoogleSharedCategories(*FDB);
        } else if (FDB->ReadFieldAsInt64(QStringLiteral("select first 1 idThread from ThreadView where SyncType=0")) != 0) {
            DeleteUnsavedSyncProfiles(*FDB);
        }
        ClearHistory(*FDB, Settings::Options::PrevVersionsDays, Settings::Options::PrevVersionsSteps);

        // The shared upload keeps the revision and tokens.
        if (!FDropboxName.isEmpty()) UploadDatabaseToDropbox(false);
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("DBClose step failed: %1").arg(QString::fromUtf8(e.what())));
    }
    FDropboxName.clear();

    // Both lists refer to the database and go before its connection.
    FSyncAccounts.reset();
    FGlobalAttachments.reset();
    FMailAccountCount = 0;
    try {
        // In a try block of its own, so that it runs after a failed step above and its own failure
        // does not stop the rest of the cleanup.
        if (FDB) FDB->Close();
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("DBClose failed: %1").arg(QString::fromUtf8(e.what())));
    }

    Settings::Files::FileClosed = true;
    for (int panel : {1, 2}) {
        if (StatusPanels[size_t(panel)]) StatusPanels[size_t(panel)]->clear();
    }
    // Raised on every close that gets here, even after a failed step or without a connection, so
    // listeners must not rely on the database any more.
    TDBEvents::DoEvent(dbeAfterClose);
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("settings not written: %1").arg(QString::fromUtf8(e.what())));
    }
    // Runs after the connection is closed, so the title falls back to the program's name alone.
    UpdateCaption();
    UnregisterHotKeys(101);
    ShellLog(QStringLiteral("DBClose OK"));
}

// ---- Background work --------------------------------------------------------

void TMainForm::DBStartThreads(bool RunStartProfiles) {
    ShellLog(QStringLiteral("DBStartThreads"));
    // Threads started from here inherit the held quit signals.
    TQuitSignalMask mask;
    if (IMailManagersShell* mail = ShellInterfaceOrLog<IMailManagersShell>("IMailManagersShell"))
        mail->StartMailManagers(RunStartProfiles);
    if (ISyncShell* sync = ShellInterfaceOrLog<ISyncShell>("ISyncShell")) sync->StartThreadManager(RunStartProfiles);
    // Raised after the mail and sync managers were told to start; DBStopThreads raises its
    // counterpart before it waits for anything.
    TDBEvents::DoEvent(dbeStartThreads);
    ShellLog(QStringLiteral("DBStartThreads OK"));
}

void TMainForm::DBStopThreads() {
    ShellLog(QStringLiteral("DBStopThreads"));
    // Tells the listeners to stop first; the waits below would otherwise be for threads nobody has
    // asked to end.
    TDBEvents::DoEvent(dbeStopThreads);
    QThread::msleep(50);

    ISyncShell* sync = ShellInterfaceOrLog<ISyncShell>("ISyncShell");
    if (sync && sync->AnySyncThreadRunning()) sync->WaitForSyncThreads();

    // A running backup is waited for, not broken off, since its database must not close under it.
    // The wait has no time limit; the status text is shown and events are processed until the
    // thread id is back at 0.
    if (FDB && FDB->BackupThreadID() != 0) {
        ShowStatus(QString(), GetLangStr(2615), -1, false);
        while (FDB->BackupThreadID() != 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        HideStatus();
    }

    // Freed only after the wait for the sync threads, when none of them is running any more.
    if (sync) sync->FreeSyncScheduler();
    if (IMailManagersShell* mail = ShellInterfaceOrLog<IMailManagersShell>("IMailManagersShell"))
        mail->RefreshNewMail();
    if (IMailAccountsShell* accounts = ShellInterfaceOrLog<IMailAccountsShell>("IMailAccountsShell"))
        accounts->ClearSenderPictures();
    // Its connection is a clone of the one that closes next.
    FSenderPictures.reset();
    ShellLog(QStringLiteral("DBStopThreads OK"));
}

// ---- Categories of shared Google calendars ------------------------------------

void TMainForm::DeleteGoogleSharedCategories() {
    // The check DBClose makes, for use while the database stays open: only the first user deletes
    // these categories, and only when no profile with SyncType 6 is left. A missing profile must
    // read as 0 or less here.
    if (!Connected() || FDB->UserID() != 1) return;
    if (FDB->ReadFieldAsInt64(QStringLiteral("select first 1 idThread from Threads where SyncType=6")) > 0) return;
    MainFormDeleteGoogleSharedCategories(*FDB);
}

// ---- Steps of the other areas -------------------------------------------------

bool TMainForm::ConfirmCloseForOpen() {
    // Without a step installed the answer is yes, so the open goes on.
    return FConfirmCloseNewDatabaseStep ? FConfirmCloseNewDatabaseStep() : true;
}
void TMainForm::ShowModuleUIStep(bool Show) {
    // The step is optional; without one the call does nothing.
    if (FShowModuleUIStep) FShowModuleUIStep(Show);
}
void TMainForm::UpdateModuleMenusStep() {
    if (FUpdateModuleMenusStep) FUpdateModuleMenusStep();
}

// Only the value 1 counts as true, the value WriteMailHideRead stores. Neither goes through
// FStoredParams, so each write reaches the database at once.
bool TMainForm::ReadMailHideRead(TDB& DB) {
    return DB.ReadFieldAsInteger(QStringLiteral("select MailHideRead from ParamView")) == 1;
}

void TMainForm::WriteMailHideRead(TDB& DB, bool Value) {
    WriteDatabaseParams(DB, {{"MailHideRead", Value ? 1 : 0}});
}
