// Copies between the open database and another program database file: the
// import of whole kinds, the export of a chosen set into a new or an
// existing file (one sync pass in one direction on a clone of the main
// connection), and the two guards every export passes (module lock,
// private items).
#include "ui/shell/MainForm.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ItemIDList.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DateUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Forms.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cstdio>
#include <unistd.h>

// Makes the TDatabase object for the other side of a transfer. Import and export both create
// theirs through this hook, so a replacement set here serves both directions.
std::function<std::unique_ptr<TDatabase>()> TMainForm::FNewTransferDatabase = [] {
    return std::make_unique<TDatabase>();
};

namespace {

// The name a new file's default container carries during the pass. It must stay unlike anything a
// user would type, so that no container being copied shares it.
constexpr const char* TransferPlaceholder = "_$%some_unusual_name_to_not_match%$_";
constexpr int TransferSyncType = 5; // stVexaSync

// Fills a language text that holds either marker: %s and %d both take the same ready-made string,
// so callers pass a count already turned into words. With "3 notes", a text "%d copied" becomes "3
// notes copied".
QString TransferFormat(int Text, const QString& Value) {
    QString text = GetLangStr(Text);
    text.replace(QStringLiteral("%s"), Value);
    text.replace(QStringLiteral("%d"), Value);
    return text;
}

// One bit per kind: a kind with enum value 3 gives 8. Masks are joined with "or" and tested with
// the same shift in the import report, so kind values must stay below 32.
quint32 TransferKindBit(TItemType Kind) {
    return quint32(1) << int(Kind);
}

// The file dialog of the program databases.
bool TransferChooseFile(TMainForm& Form, bool Save, QString& FileName) {
    TMainForm::TExportFileRequest request;
    request.Save = Save;
    request.DefaultExt = QStringLiteral(".vexa");
    request.Filter = QStringLiteral("*.vexa|*.vexa");
    request.Folder = Settings::Files::LastExportDir.Get();
    // An unset dialog hook counts as a cancelled dialog. FileName is written only on success, so a
    // caller's string stays untouched after false.
    if (!TMainForm::FExportFileDialog || !TMainForm::FExportFileDialog(&Form, request)) return false;
    if (request.FileName.isEmpty()) return false;
    FileName = request.FileName;
    return true;
}

// Both sides of a transfer would be one file.
bool TransferIsOpenDatabase(TMainForm& Form, const QString& FileName) {
    if (!Form.FDB) return false;
    const QString open = Form.FDB->DatabaseName();
    if (TMainForm::SameDatabaseName(open, FileName)) return true;
    // The names can differ while the file is one, for instance through a symbolic link, so the
    // resolved paths are compared too. Both files must exist first, because canonicalFilePath
    // gives an empty string for a missing file and two missing files would then compare equal.
    const QFileInfo a(open), b(FileName);
    return a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
}

// Appends Id to the comma list once.
void TransferAppendID(QString& List, QSet<qint64>& Seen, qint64 Id) {
    // Zero means no item and is dropped together with repeats, and the comma is written only
    // between numbers. Adding 7, 0, 7 and 9 leaves "7,9".
    if (Id == 0 || Seen.contains(Id)) return;
    Seen.insert(Id);
    if (!List.isEmpty()) List += u',';
    List += QString::number(Id);
}

// The list's identifiers in list order, each once.
QString TransferListIDs(TVexaItemList& List) {
    QString ids;
    QSet<qint64> seen;
    seen.reserve(int(List.Count()));
    for (qsizetype i = 0; i < List.Count(); ++i) TransferAppendID(ids, seen, List.Get(i)->idItem());
    return ids;
}

// A task's category once, in the order met; none (0) skipped.
void TransferAppendCategory(QString& Categories, QSet<qint64>& Seen, TBaseTask& Task) {
    TransferAppendID(Categories, Seen, Task.Category().idCategory());
}

// The default container of a new target file: renamed out of the way for
// the transfer and deleted again when it is over, on every path.
class TTransferPlaceholder {
public:
    // Works on Target, which must outlive this object because the destructor deletes through it.
    // Kinds other than itToDo take the note tree branch, so the caller has to limit the kinds it
    // passes.
    TTransferPlaceholder(TDatabase& Target, TItemType Kind) {
        qint32 id = 0;
        if (Kind == itToDo) {
            id = GetDefaultToDoList(Target, 0, false, true);
            FList = std::make_unique<TToDoListInfoList>(Target);
        } else {
            id = GetWritableNoteTree(Target, 0, false, true);
            FList = std::make_unique<TNoteTreeInfoList>(Target);
        }
        // Without a default container, or if it can't be loaded, FContainer stays null and the
        // destructor has nothing to delete.
        if (id == 0) return;
        FList->Load(QString::number(id));
        if (FList->Count() == 0) return;
        FContainer = FList->Get(0);
        FContainer->SetName(TMainForm::TransferPlaceholderName());
        FContainer->Store(false);
    }
    ~TTransferPlaceholder() {
        if (!FContainer) return;
        // Runs also while a failed transfer unwinds: its own failure is
        // logged, never allowed to replace the transfer's error.
        try {
            FList->DeleteItem(FContainer, false, false);
        } catch (const std::exception& e) {
            ShellLog(QStringLiteral("Transfer placeholder not removed: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    // A copy would delete the same container a second time.
    TTransferPlaceholder(const TTransferPlaceholder&) = delete;
    TTransferPlaceholder& operator=(const TTransferPlaceholder&) = delete;

private:
    std::unique_ptr<TTreeInfoList> FList;
    // Points at the entry held by FList. The destructor body runs before the members are
    // destroyed, so the list is still there when the container is deleted.
    TTreeInfo* FContainer = nullptr;
};

// The assignees of every to-do in one pass over the membership rows
// instead of a query per to-do (contacts switched off: none, as the
// to-dos' own load does).
void TransferLoadAssignees(TDB& DB, TToDoList& ToDos) {
    if (!IsModuleEnabled(itContact)) return;
    QList<qint64> ids;
    ids.reserve(ToDos.Count());
    for (qsizetype i = 0; i < ToDos.Count(); ++i) ids << ToDos.Get(i)->idItem();
    QHash<qint64, QStringList> assignees;
    // The identifiers are split into chunks so that a large selection doesn't end up in one
    // statement.
    for (const QString& chunk : ItemIDChunks(ids)) {
        // Only numbers reach the statement text.
        TSQL& q = *DB.ExecReadSQL(
            QStringLiteral("select idTask,idContact from Assignees where idTask in(%1)").arg(chunk));
        // Each row is one pair of to-do and contact, so a to-do with three assignees collects
        // three entries under its identifier.
        for (; !q.Eof(); q.Next()) assignees[q.Fields(0).AsInt64()] << QString::number(q.Fields(1).AsInt64());
        q.Close();
    }
    for (qsizetype i = 0; i < ToDos.Count(); ++i) {
        TToDo* todo = ToDos.Get(i);
        // A to-do whose assignees are already loaded keeps them. One without rows gets an empty
        // list and is marked as loaded as well, since having no assignees is also a known answer.
        if (todo->AssigneesLoaded()) continue;
        todo->SetAssignees(assignees.value(todo->idItem()));
        todo->SetAssigneesLoaded(true);
    }
}

// Whether the file at Path can be taken away: its folder takes changes.
bool TransferCanReplace(const QString& Path) {
    // Replacing a file by renaming changes its folder's entries, so write and search rights on the
    // folder decide, not the rights on the file itself.
    const QByteArray folder = QFile::encodeName(QFileInfo(Path).absolutePath());
    return ::access(folder.constData(), W_OK | X_OK) == 0;
}

} // namespace

QString TMainForm::TransferPlaceholderName() {
    return QString::fromLatin1(TransferPlaceholder);
}

// ---- Guards -------------------------------------------------------------------------

bool TMainForm::ConfirmModuleUnlock(int Module) {
    // Settings::Lock::Modules holds one bit per module. With the value 5, modules 0 and 2 are
    // locked: module 2 asks for the password and module 1 passes. The module in view passes
    // without asking, and a negative number is ruled out before it can reach the shift.
    const quint32 locked = quint32(Settings::Lock::Modules.Get());
    if (Module == FViewMode || Module < 0 || !(locked & (quint32(1) << Module))) return true;
    return DBCheckPassword(false);
}

// Asks at most once for each list, at the first private item. The password is skipped when the
// list's module is in view with its private items not hidden, or when another module is locked and
// so has been asked for already. This relies on ConfirmModuleUnlock having run first; an empty
// list passes.
bool TMainForm::ConfirmPrivateExport(TVexaItemList& List) {
    const TItemType kind = List.ItemType();
    const int module = ItemTypeModule(kind);
    const quint32 locked = quint32(Settings::Lock::Modules.Get());
    if (module == FViewMode && !HidePrivateItems(kind)) return true;
    // The module's password was asked by ConfirmModuleUnlock already.
    if (module != FViewMode && module >= 0 && (locked & (quint32(1) << module))) return true;
    for (qsizetype i = 0; i < List.Count(); ++i)
        if (List.Get(i)->GetStatus() == isPrivate) return DBCheckPassword(false);
    return true;
}

// ---- Identifier lists -----------------------------------------------------------------

void TMainForm::EventTransferIDs(TTaskList& Events, QString& IDs, QString& Categories) {
    // Items and categories have separate sets, because a category may carry the same number as an
    // item and must not be dropped for it.
    QSet<qint64> seen, categories;
    seen.reserve(int(Events.Count()));
    // The output strings are emptied first, so nothing from an earlier call remains when the list
    // is empty.
    IDs.clear();
    Categories.clear();
    for (qsizetype i = 0; i < Events.Count(); ++i) {
        TTask* task = Events.Get(i);
        TransferAppendID(IDs, seen, task->idItem());
        TransferAppendCategory(Categories, categories, *task);
    }
}

void TMainForm::ToDoTransferIDs(TToDoList& ToDos, QString& IDs, QString& Categories) {
    // The item set is shared by to-dos and assignees. A contact assigned to several to-dos is
    // therefore listed once, after all the to-dos.
    QSet<qint64> seen, categories;
    seen.reserve(int(ToDos.Count()) * 2);
    IDs.clear();
    Categories.clear();
    for (qsizetype i = 0; i < ToDos.Count(); ++i) TransferAppendID(IDs, seen, ToDos.Get(i)->idItem());
    // The assignees go along, each once, so the copies keep them.
    for (qsizetype i = 0; i < ToDos.Count(); ++i) {
        TToDo* todo = ToDos.Get(i);
        for (const QString& text : todo->GetAssignees()) {
            bool ok = false;
            // Assignees are kept as text. An entry that isn't a number is passed over, and a zero
            // is dropped by TransferAppendID.
            const qint64 id = text.trimmed().toLongLong(&ok);
            if (ok) TransferAppendID(IDs, seen, id);
        }
        TransferAppendCategory(Categories, categories, *todo);
    }
}

// ---- Transfer ---------------------------------------------------------------------------

void TMainForm::TransferItems(TDatabase& Other, int Direction, quint32 Kinds, bool Option, const QString& IDs,
                              const QString& Categories) {
    // Runs one pass between the open database and Other. The import passes Direction 2 and the
    // exports pass 1. If the sync interface is absent nothing is copied, and the counters keep
    // what the caller put into them.
    IDatabaseSyncShell* sync = ShellInterfaceOrLog<IDatabaseSyncShell>("IDatabaseSyncShell");
    if (!sync) return;
    // The main connection's transactions stay out of the pass.
    std::unique_ptr<TDB> clone = CloneDB(*FDB);
    // The two counter arrays are filled through plain pointers and indexed by item kind, so they
    // need an entry for each kind. The clone lives until this function returns, after the pass has
    // ended.
    sync->SyncDatabases(*clone, Other, Direction, Kinds, Option, IDs, Categories, TransferSyncType,
                        FTransferCopied.data(), FTransferUnchanged.data());
}

// Asks for a file, creates it if wanted, and returns it opened. A null result covers a cancelled
// dialog as well as the failures, whose messages are shown on the way, so callers simply stop.
std::unique_ptr<TDatabase> TMainForm::OpenTargetDatabase(bool CreateNew) {
    QString fileName;
    if (!TransferChooseFile(*this, CreateNew, fileName)) return nullptr;
    Settings::Files::LastExportDir.Set(QFileInfo(fileName).absolutePath() + u'/');
    // Checked before anything is created or renamed, because with CreateNew the rename below would
    // otherwise put an empty database over the one in use.
    if (TransferIsOpenDatabase(*this, fileName)) {
        ShowMessageBoxOwned(this, GetLangStr(3239), GetLangStr(80), MB_OK | MB_ICONERROR);
        return nullptr;
    }
    std::unique_ptr<TDatabase> target = FNewTransferDatabase();
    if (CreateNew) {
        // Asked before the creation, so that a folder that refuses changes is reported without
        // building a database that couldn't be moved into place.
        if (QFileInfo::exists(fileName) && !TransferCanReplace(fileName)) {
            ShowMessageBoxOwned(this, GetLangStr(1610), GetLangStr(80), MB_OK | MB_ICONERROR);
            return nullptr;
        }
        // Made beside the chosen file and renamed over it only once it
        // exists: a failed creation leaves the old file as it was.
        const QFileInfo info(fileName);
        QString temporary;
        // The temporary name lies in the target's own folder because rename can't move a file
        // across file systems. For "my.data.vexa" it looks like ".my.data.new123.vexa";
        // completeBaseName cuts only the last suffix. A name already taken is drawn again.
        do {
            temporary = info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() +
                        QStringLiteral(".new%1.vexa").arg(RandomInt31());
        } while (QFileInfo::exists(temporary));
        try {
            target->CreateDatabase(DBNameFromFileName(temporary));
        } catch (const std::exception& e) {
            // A creation that fails midway may leave a partial file behind, so it is removed
            // before the message.
            QFile::remove(temporary);
            ShowMessageBoxOwned(this, QString::fromUtf8(e.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
            return nullptr;
        }
        // On POSIX systems rename replaces an existing file in one step, so the chosen path holds
        // either the old database or the new one. Until this line the old file hasn't been
        // touched.
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(fileName).constData()) != 0) {
            QFile::remove(temporary);
            ShowMessageBoxOwned(this, GetLangStr(1610), GetLangStr(80), MB_OK | MB_ICONERROR);
            return nullptr;
        }
    }
    // The database is opened under the chosen name, since the temporary name is gone after the
    // rename.
    QString name = DBNameFromFileName(fileName);
    if (!target->Open(name, QString(), false)) return nullptr;
    return target;
}

// ---- Import -------------------------------------------------------------------------------

void TMainForm::ImportFromProgramDatabase(quint32 Kinds) {
    if (!Connected()) return;
    QString fileName;
    if (!TransferChooseFile(*this, false, fileName)) return;
    if (TransferIsOpenDatabase(*this, fileName)) {
        ShowMessageBoxOwned(this, GetLangStr(3239), GetLangStr(80), MB_OK | MB_ICONERROR);
        return;
    }
    // Edits still pending in the active form are stored first, so that the pass works on what the
    // user sees.
    if (FActiveForm) FActiveForm->SaveData();
    Settings::Files::LastExportDir.Set(QFileInfo(fileName).absolutePath() + u'/');
    {
        // The inner block ends the life of the other database before the form is refreshed and the
        // report is shown.
        std::unique_ptr<TDatabase> other = FNewTransferDatabase();
        QString name = DBNameFromFileName(fileName);
        // The database layer tells the user why an open failed.
        if (!other->Open(name, QString(), false)) return;
        if (FActiveForm) FActiveForm->SaveData();
        // The counters are members shared with the exports. They are cleared once the file is
        // open, so the report doesn't include an earlier transfer.
        FTransferCopied.fill(0);
        FTransferUnchanged.fill(0);
        TransferItems(*other, 2, Kinds, false, QString(), QString());
    }
    if (FActiveForm) FActiveForm->UpdateData();
    QString text = GetLangStr(1704);
    for (int kind = 0; kind < ItemTypeCount; ++kind) {
        // Every requested kind gets a line, even with nothing copied, while the unchanged part
        // appears only above zero. With 5 copied and 2 unchanged notes, the line holds both
        // counts.
        if (!(Kinds & (quint32(1) << kind))) continue;
        text += QStringLiteral("\r\n") + TransferFormat(3237, CountToTextShort(FTransferCopied[size_t(kind)], kind));
        if (FTransferUnchanged[size_t(kind)] > 0)
            text += QStringLiteral(". ") +
                    TransferFormat(3238, CountToTextShort(FTransferUnchanged[size_t(kind)], kind));
        text += u'.';
    }
    ShowMessageBoxOwned(this, text, GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

void TMainForm::FileImpVexaMIClick() {
    quint32 kinds = 0;
    // Only kinds whose module is switched on are imported, so the data of a disabled module isn't
    // brought in unnoticed.
    for (TItemType kind : {itContact, itNote, itTask, itToDo, itPassEntry})
        if (IsModuleEnabled(kind)) kinds |= TransferKindBit(kind);
    ImportFromProgramDatabase(kinds);
}
void TMainForm::FileImpTasksVexaMIClick() { ImportFromProgramDatabase(TransferKindBit(itTask)); }
void TMainForm::FileImpToDosVexaMIClick() { ImportFromProgramDatabase(TransferKindBit(itToDo)); }
void TMainForm::FileImpNotesVexaMIClick() { ImportFromProgramDatabase(TransferKindBit(itNote)); }
void TMainForm::FileImpContVexaMIClick() { ImportFromProgramDatabase(TransferKindBit(itContact)); }
void TMainForm::FileImpPassVexaMIClick() { ImportFromProgramDatabase(TransferKindBit(itPassEntry)); }

// ---- Export ------------------------------------------------------------------------------

namespace {

// The common end of the five exports: the target, the placeholder of a new
// file's default container, the pass and the report.
struct TTransferExport {
    TItemType Kind;
    // Comma lists as TransferAppendID builds them. IDs may also name groups or assignees beside
    // items of Kind; the report counts Kind alone.
    QString IDs;
    QString Categories;
};

// Expects finished identifier strings and no views, since the selection views are already gone by
// now. Counters are cleared only once a target exists, so a cancelled dialog leaves them alone.
void TransferRunExport(TMainForm& Form, const TTransferExport& Export, bool NewFile) {
    std::unique_ptr<TDatabase> target = Form.OpenTargetDatabase(NewFile);
    if (!target) return;
    Form.FTransferCopied.fill(0);
    Form.FTransferUnchanged.fill(0);
    {
        // The placeholder lives in this inner block because its destructor deletes through the
        // target. It has to be gone before target.reset() below, also when the pass throws.
        std::unique_ptr<TTransferPlaceholder> placeholder;
        // In an existing file the default container may hold the user's items, so it is neither
        // renamed nor deleted there.
        if (NewFile && (Export.Kind == itToDo || Export.Kind == itNote))
            placeholder = std::make_unique<TTransferPlaceholder>(*target, Export.Kind);
        // The import passes empty lists to take whole kinds. An export with nothing chosen must
        // therefore skip the pass, or it would ask for everything.
        if (!Export.IDs.isEmpty())
            Form.TransferItems(*target, 1, TransferKindBit(Export.Kind), false, Export.IDs, Export.Categories);
    }
    // The target is released before the message box, so the file isn't held open while the user
    // reads the report.
    target.reset();
    const int kind = int(Export.Kind);
    QString text = GetLangStr(1705) + QStringLiteral("\r\n") + GetLangStr(1742) + u' ' +
                   CountToTextShort(Form.FTransferCopied[size_t(kind)], kind);
    if (Form.FTransferUnchanged[size_t(kind)] > 0)
        text += QStringLiteral(". ") + TransferFormat(3238, CountToTextShort(Form.FTransferUnchanged[size_t(kind)], kind));
    text += u'.';
    ShowMessageBoxOwned(&Form, text, GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

} // namespace

void TMainForm::FileExpTasksVexaMIClick(bool NewFile) {
    // The five exports share one order: the module lock, saving the active form, the selection,
    // the private check, the identifiers, then the run. A refusal at any of these steps comes
    // before the target file is asked for, so no file is created.
    if (!Connected() || !ConfirmModuleUnlock(miCalendar)) return;
    if (FActiveForm) FActiveForm->SaveData();
    TTransferExport job{itTask, {}, {}};
    {
        // The view is needed only to build the strings in job. Closing the block frees it before
        // the pass starts.
        TTaskView view(*FDB);
        double from = 0, to = 0;
        if (!SelectTasksForExport(view, from, to)) return;
        if (!ConfirmPrivateExport(view.Tasks())) return;
        EventTransferIDs(view.Tasks(), job.IDs, job.Categories);
    }
    TransferRunExport(*this, job, NewFile);
}

void TMainForm::FileExpToDosVexaMIClick(bool NewFile) {
    if (!Connected() || !ConfirmModuleUnlock(miToDo)) return;
    if (FActiveForm) FActiveForm->SaveData();
    TTransferExport job{itToDo, {}, {}};
    {
        TToDoView view(*FDB, 3);
        if (!SelectToDosForExport(view, GetLangStr(1758), false, false)) return;
        if (!ConfirmPrivateExport(view.ToDos())) return;
        TransferLoadAssignees(*FDB, view.ToDos());
        ToDoTransferIDs(view.ToDos(), job.IDs, job.Categories);
    }
    TransferRunExport(*this, job, NewFile);
}

void TMainForm::FileExpNotesVexaMIClick(bool NewFile) {
    if (!Connected() || !ConfirmModuleUnlock(miNotes)) return;
    if (FActiveForm) FActiveForm->SaveData();
    TTransferExport job{itNote, {}, {}};
    {
        TNoteView view(*FDB, false, false);
        TNotesExportChoice choice;
        if (!SelectNotesForExport(view, choice, true)) return;
        if (!ConfirmPrivateExport(view.Notes())) return;
        // Notes pass no categories, so job.Categories stays empty.
        job.IDs = TransferListIDs(view.Notes());
    }
    TransferRunExport(*this, job, NewFile);
}

void TMainForm::FileExpContVexaMIClick(bool NewFile) {
    if (!Connected() || !ConfirmModuleUnlock(miContacts)) return;
    if (FActiveForm) FActiveForm->SaveData();
    TTransferExport job{itContact, {}, {}};
    {
        TContactView view(*FDB, false, false);
        TGroupView groups(*FDB);
        int flags = 0;
        if (!SelectContactsForExport(view, groups, false, true, false, flags)) return;
        if (!ConfirmPrivateExport(view.Contacts())) return;
        // Contacts and groups are checked as separate lists, so private entries in both can lead
        // to two password questions.
        if (!ConfirmPrivateExport(groups.Groups())) return;
        job.IDs = TransferListIDs(view.Contacts());
        const QString groupIDs = TransferListIDs(groups.Groups());
        // The comma is added only if contacts come before it: "4,9" and "12" give "4,9,12", while
        // groups alone give "12".
        if (!groupIDs.isEmpty()) job.IDs += (job.IDs.isEmpty() ? QString() : QStringLiteral(",")) + groupIDs;
    }
    TransferRunExport(*this, job, NewFile);
}

void TMainForm::FileExpPassVexaMIClick(bool NewFile) {
    if (!Connected() || !ConfirmModuleUnlock(miPasswords)) return;
    if (FActiveForm) FActiveForm->SaveData();
    TTransferExport job{itPassEntry, {}, {}};
    {
        TPassEntryView view(*FDB);
        TPassGroupView groups(*FDB);
        // The selection fills the groups as well as the entries, and both go into one list so that
        // the copied entries and their groups travel in the same pass.
        if (!SelectPassEntriesForExport(view, &groups, true, false)) return;
        if (!ConfirmPrivateExport(view.Entries())) return;
        job.IDs = TransferListIDs(view.Entries());
        const QString groupIDs = TransferListIDs(groups.Groups());
        if (!groupIDs.isEmpty()) job.IDs += (job.IDs.isEmpty() ? QString() : QStringLiteral(",")) + groupIDs;
    }
    TransferRunExport(*this, job, NewFile);
}
