// The note and mail exports to files: notes into one file or a file per
// note or page in a folder, messages as .eml files mirroring their folders
// or printed into PDF files. The writers belong to the import and export
// and the mail parts; these commands choose, name, ask and report.
#include "ui/shell/MainForm.h"

#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/FileDialogs.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/forms/RBDlg.h"
#include "ui/shell/ExportShell.h"
#include "ui/shell/FileExportNames.h"
#include "ui/shell/MailTransferShell.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>

// Every result other than the four explicit answers is folded into Cancel, so the caller only has
// to handle Cancel as its stop case. Being a replaceable function object, it may also be empty,
// and ExportNotesToFiles tests for that before calling.
std::function<int(QWidget* Owner, const QString& Text)> TMainForm::FOverwriteQuestion = [](QWidget* Owner,
                                                                                          const QString& Text) {
    QMessageBox box(QMessageBox::Warning, GetLangStr(81), Text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::NoToAll
                        | QMessageBox::YesToAll,
                    Owner);
    // With five buttons the box is told explicitly which one the Escape key stands for, so
    // dismissing it stops the export instead of choosing a file policy.
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    return answer == QMessageBox::Yes || answer == QMessageBox::No || answer == QMessageBox::NoToAll
            || answer == QMessageBox::YesToAll
        ? answer
        : int(QMessageBox::Cancel);
};

// Folder works in both directions: callers preload it with the last export directory and read the
// chosen one back. A false result ends the command before the stored directory is changed.
std::function<bool(QWidget* Owner, const QString& Caption, QString& Folder)> TMainForm::FBrowseForFolder =
    [](QWidget* Owner, const QString& Caption, QString& Folder) { return BrowseForFolder(Owner, Caption, Folder); };

// Choice is preset by the caller and holds the picked index afterwards. In both mail commands
// index 1 requests message scope 1, and any other index starts from scope 0.
std::function<bool(QWidget* Owner, int& Choice)> TMainForm::FMailExportChoice = [](QWidget* Owner, int& Choice) {
    return ExecuteRadioDialog(Owner, GetLangStr(1767), GetLangStrItems(1768), Choice);
};

// The state of one running .eml export, read by SaveMessageAsEML.
struct TMainForm::TEMLExportRun {
    // Must end with a slash or be empty, because SaveMessageAsEML appends the relative folder and
    // the file name to it directly.
    QString Folder;
    // When set, a message that has a folder path goes into a mirrored subfolder; otherwise all
    // files land directly in Folder.
    bool FolderMode = false;
    int Written = 0;
    int Failed = 0;
    // Ids whose save has not been attempted yet. The .eml command waits until this is empty, so an
    // id has to leave it on failure as well as on success.
    QSet<qint64> Pending;
};

namespace {

// Indexed by Format, in step with the filter table below. A new format needs an entry at the same
// position in both tables and a higher upper bound in the clamp of ExportNotesToFiles.
const char* const FileExportExtensions[] = {".htm", ".rtf", ".txt", ".docx", ".md"};
const char* const FileExportFilters[] = {"*.htm;*.html|*.htm;*.html", "*.rtf|*.rtf", "*.txt|*.txt",
                                         "*.docx|*.docx", "*.md|*.md"};

QString FileExportFolderOf(const QString& Folder) {
    // "C:/out" becomes "C:/out/", while "C:/out/" stays as it is. An empty folder stays empty,
    // since adding a slash would turn it into the root directory.
    return Folder.isEmpty() || Folder.endsWith(u'/') ? Folder : Folder + u'/';
}

QString FileExportDoneText(const QString& Count) {
    return GetLangStr(1705) + u'\n' + GetLangStr(1707) + u' ' + Count;
}

QString FileExportMessagesText(int Count) {
    QString text = GetLangStr(1733);
    text.replace(QStringLiteral("%d"), QString::number(Count));
    return text;
}

void FileExportInfo(QWidget* Owner, const QString& Text, int Caption = 83) {
    ShowMessageBoxOwned(Owner, Text, GetLangStr(Caption), MB_OK | MB_ICONINFORMATION);
}

// The status window is closed on every path, also when a writer raises.
struct TFileExportStatusGuard {
    // Callers keep the guard in an inner block, so the status window is gone before the closing
    // message box opens.
    ~TFileExportStatusGuard() { HideStatus(); }
};

TNoteNameParts FileExportNoteParts(TNote& Note, TNoteTreeInfoList& Trees) {
    TNoteNameParts parts;
    parts.Subject = Note.Subject();
    parts.Created = Note.Created();
    parts.Path = Note.GetPath();
    // A note whose tree is not found keeps the default TreeName; the other parts are filled either
    // way.
    if (TVexaItem* tree = Trees.FindItem(qint64(Note.idTree()))) parts.TreeName = tree->Subject();
    return parts;
}

} // namespace

// ---- Notes --------------------------------------------------------------------

void TMainForm::FileExpNotesMIClick(int Format) {
    if (!Connected()) return;
    // One view serves the whole command: the selection step fills it with notes, and
    // ExportNotesToFiles then reads them from it.
    TNoteView view(*FDB, false, false);
    TNoteExportChoice choice;
    const bool chosen = FSelectNotesForFileExport ? FSelectNotesForFileExport(view, choice)
                                                  : SelectNotesForFileExport(view, choice);
    if (!chosen) return;
    ExportNotesToFiles(view, choice, Format);
}

bool TMainForm::SelectNotesForFileExport(TNoteView& View, TNoteExportChoice& Choice) {
    // The export commands' guards: the module lock, the pending edits, the
    // selection and the private notes.
    if (!ConfirmModuleUnlock(vmNotes)) return false;
    if (FActiveForm) FActiveForm->SaveData();
    TNotesExportChoice selection;
    // The order matters: the private note question looks at View.Notes(), which has its content
    // only after the selection has succeeded.
    if (!SelectNotesForExport(View, selection, false) || !ConfirmPrivateExport(View.Notes())) return false;
    // The braces fill TNoteExportChoice by position, so the order here must follow the order of
    // its fields.
    Choice = {selection.Headers, selection.OneFile, selection.SplitPages, selection.Naming};
    return true;
}

void TMainForm::ExportNotesToFiles(TNoteView& View, const TNoteExportChoice& Choice, int Format) {
    IExportShell* exports = ShellInterfaceOrLog<IExportShell>("IExportShell");
    if (!exports) return;
    // Both format tables have five entries, so clamping to 0..4 keeps the lookups in range; a
    // Format of 9 is handled as 4, ".md".
    Format = qBound(0, Format, 4);
    const QString extension = QString::fromLatin1(FileExportExtensions[Format]);
    TNoteList& notes = View.Notes();
    TNoteTreeInfoList trees(*FDB);
    trees.Load();
    TExportNameList names(extension);
    names.Reserve(int(notes.Count()));
    int runningNumber = 1;
    // Captures runningNumber by reference, so each call uses the number current at that moment and
    // not the one from when the lambda was made.
    const auto noteName = [&](TNote& Note, const QString& Folder) {
        return NoteExportFileName(Folder, Choice.Naming, runningNumber, FileExportNoteParts(Note, trees));
    };
    const qsizetype noteCount = notes.Count();
    const bool onePage = noteCount == 1 && notes[0]->Tabs().Count() == 1;
    // One file is used if asked for, or if the result would be a single file anyway. Without
    // OneFile, one note with three pages goes to a folder when pages are split but to one file
    // when they are not; one note with one page is a single file in both cases; five notes always
    // go to a folder.
    const bool oneFile = Choice.OneFile || (!Choice.SplitPages && noteCount == 1) || (Choice.SplitPages && onePage);
    int total = 0;
    if (oneFile) {
        QString preset;
        if (noteCount == 1) {
            TNote& note = *notes[0];
            // The folder is left empty because the preset is a bare file name; the dialog gets its
            // directory separately.
            QString base = noteName(note, QString());
            if (Choice.SplitPages && !Choice.OneFile && onePage)
                base = PageExportFileName(base, note.Tabs().Get(0)->Subject());
            preset = names.UniqueExportName(base);
            // Cuts as many characters as the extension has, five for ".docx", so the dialog is
            // offered the name alone and gets the extension through DefaultExt.
            preset.chop(extension.size());
        }
        TFileDialogRequest request;
        request.Save = true;
        request.Filter = QString::fromLatin1(FileExportFilters[Format]);
        request.DefaultExt = extension;
        request.Folder = Settings::Files::LastExportDir.Get();
        request.FileName = preset;
        QStringList files;
        // Leaving here on a cancelled dialog keeps the stored export directory unchanged.
        if (!FFileDialog || !FFileDialog(this, request, files) || files.isEmpty()) return;
        const QString fileName = WithDefaultExtension(files.first(), extension);
        Settings::Files::LastExportDir.Set(FileExportFolderOf(QFileInfo(fileName).absolutePath()));
        {
            TFileExportStatusGuard status;
            ShowStatus(GetLangStr(83), 1, false);
            total = exports->ExportNotes(View, fileName, Choice.WithHeaders);
        }
    } else {
        QString folder = Settings::Files::LastExportDir.Get();
        if (!FBrowseForFolder || !FBrowseForFolder(this, GetLangStr(1716), folder)) return;
        folder = FileExportFolderOf(folder);
        Settings::Files::LastExportDir.Set(folder);
        TFileExportStatusGuard status;
        ShowStatus(GetLangStr(83), int(noteCount), true);
        // The writer takes a view and not a single note, so this scratch view carries one copied
        // note at a time. Working on a copy lets pages be deleted without touching the notes the
        // user selected.
        TNoteView single(*FDB, false, false);
        bool overwriteAll = false;
        bool skipAll = false;
        // Writes the single view's note under Name unless the user keeps the
        // file there; the count, -1 to stop the whole export.
        const auto writeOne = [&](const QString& Name) {
            // A name that points outside the chosen folder is logged and counts as zero, so the
            // export continues with the next file.
            if (!PathInsideFolder(folder, Name)) {
                ShellLog(QStringLiteral("note export: %1 lies outside the export folder").arg(Name));
                return 0;
            }
            if (QFileInfo::exists(Name) && !overwriteAll) {
                // NoToAll affects only names that already exist; files with new names are still
                // written. YesToAll skips this whole block from then on.
                if (skipAll) return 0;
                QString question = GetLangStr(8822);
                question.replace(QStringLiteral("%s"), Name);
                // Without a question step the answer is Cancel, so an existing file is never
                // overwritten unasked.
                switch (FOverwriteQuestion ? FOverwriteQuestion(this, question) : int(QMessageBox::Cancel)) {
                    case QMessageBox::Yes: break;
                    case QMessageBox::No: return 0;
                    case QMessageBox::NoToAll: skipAll = true; return 0;
                    case QMessageBox::YesToAll: overwriteAll = true; break;
                    default: return -1;
                }
            }
            return exports->ExportNotes(single, Name, Choice.WithHeaders);
        };
        // total doubles as the stop flag: -1 ends both loops and selects the failure message at
        // the end. Files written before that stay in the folder.
        for (qsizetype i = 0; i < noteCount && total >= 0; ++i) {
            TNote& note = *notes[i];
            NextStatusStep();
            // The page count comes from the source note, because the copy loses pages during the
            // loop. A note without pages writes nothing when pages are split.
            const qsizetype pages = Choice.SplitPages ? note.Tabs().Count() : 1;
            for (qsizetype k = 0; k < pages && total >= 0; ++k) {
                single.Notes().Clear();
                TNote* copy = single.Notes().AddNew();
                copy->Assign(note, true);
                // The running number moves on with every file written.
                const QString base = noteName(note, folder);
                QString name;
                if (Choice.SplitPages) {
                    // Deleting from the back keeps the remaining indexes valid. With three pages
                    // and k = 1, page 2 goes first, then page 0, and page 1 is left.
                    for (qsizetype j = copy->Tabs().Count() - 1; j >= 0; --j)
                        if (j != k) copy->Tabs().Delete(j);
                    // The page subject is read from the source note, where k is still the right
                    // index; in the trimmed copy the kept page has moved to index 0.
                    name = names.UniqueExportName(PageExportFileName(base, note.Tabs().Get(k)->Subject()));
                } else {
                    name = names.UniqueExportName(base);
                }
                const int count = writeOne(name);
                // A negative count stops the export whether it comes from a cancelled question or
                // from the writer itself.
                if (count < 0) total = -1;
                else {
                    total += count;
                    // Only a negative count bypasses this step, so the number also advances past a
                    // file that was skipped with a count of 0.
                    ++runningNumber;
                }
            }
            // Cancelling is looked at between notes, so all pages of a note in progress are dealt
            // with first.
            if (StatusCancelled()) total = -1;
        }
        single.Notes().Clear();
    }
    if (total < 0) FileExportInfo(this, GetLangStr(1739));
    else FileExportInfo(this, FileExportDoneText(CountToText(total, Choice.SplitPages ? 6 : 2)));
}

// ---- Mail as .eml files ---------------------------------------------------------

bool TMainForm::MailExportUnlocked() {
    // If FExportUnlockStep is set, it replaces the normal unlock question entirely and its answer
    // is final.
    return FExportUnlockStep ? FExportUnlockStep(vmMail) : ConfirmModuleUnlock(vmMail);
}

bool TMainForm::SaveMessageAsEML(qint64 idMessage) {
    IMessageFilesShell* files = ShellInterface<IMessageFilesShell>();
    TEMLExportRun* run = FEMLExport;
    // The run exists only while FileExpMailEMLMIClick is active; a call at any other time writes
    // nothing and returns false.
    if (!run) return false;
    // Done before anything can fail. If a failed message stayed in the set, the waiting loop of
    // the export would not end until the user cancelled.
    run->Pending.remove(idMessage);
    bool written = false;
    QString subject;
    try {
        TShellMailMessage message;
        // A missing interface is tested inside the try block, so it takes the same path as an
        // unreadable message: logged, counted as failed and followed by a status step.
        if (!files || !files->MailExportInfo(*FDB, idMessage, message))
            throw std::runtime_error("the message cannot be loaded");
        subject = message.Subject;
        QString relative;
        // A message without a folder path leaves relative empty and is saved directly in the
        // export folder.
        if (run->FolderMode && !message.FolderPath.isEmpty()
            && !MirrorMailFolder(run->Folder, message.FolderPath, relative))
            throw std::runtime_error("its folder cannot be made under the export folder");
        QString fileName = run->Folder + relative + MessageExportFileName(message.Created, message.Subject, QStringLiteral(".eml"));
        // Checked on the finished path, after the mirrored folder and the message name have been
        // joined, and before any file is created.
        if (!PathInsideFolder(run->Folder, fileName)) throw std::runtime_error("its name leaves the export folder");
        QFile file;
        QString error;
        if (!CreateExportFile(file, fileName, error)) throw std::runtime_error(error.toStdString());
        try {
            files->SaveMessageMIME(*FDB, idMessage, file);
            file.close();
            // A failed write on a QFile sets its error state and does not throw, so the state is
            // turned into an exception here to reach the cleanup below.
            if (file.error() != QFileDevice::NoError) throw std::runtime_error(file.errorString().toStdString());
        } catch (...) {
            // No half-written message stays behind.
            file.close();
            file.remove();
            // Passes the error on to the outer handler, which logs it and lets the message count
            // as failed.
            throw;
        }
        written = true;
    } catch (const std::exception& error) {
        ShellLog(QStringLiteral("message \"%1\" not exported: %2").arg(subject, QString::fromUtf8(error.what())));
    }
    if (written) ++run->Written;
    else ++run->Failed;
    NextStatusStep();
    return written;
}

// Works in two phases: messages already loaded are saved at once through the callback, then the
// method waits until the remaining ids have been handled by further SaveMessageAsEML calls. Both
// phases report into the same run object.
void TMainForm::FileExpMailEMLMIClick(QObject* Sender) {
    if (!Connected()) return;
    IMailWindowShell* mailWindow = ShellInterfaceOrLog<IMailWindowShell>("IMailWindowShell");
    IMessageFilesShell* files = ShellInterfaceOrLog<IMessageFilesShell>("IMessageFilesShell");
    if (!mailWindow || !files) return;
    // The command is shared, and the sender's object name decides the mode. Any other sender, or
    // none, leads to the scope question.
    const bool selectionMode = Sender && Sender->objectName() == QLatin1String("SaveAsFileMI");
    if (!MailExportUnlocked()) return;
    if (FActiveForm) FActiveForm->SaveData();
    int choice = 1;
    if (!selectionMode) {
        choice = 0;
        if (!FMailExportChoice || !FMailExportChoice(this, choice)) return;
    }
    QString folder = Settings::Files::LastExportDir.Get();
    if (!FBrowseForFolder || !FBrowseForFolder(this, GetLangStr(1716), folder)) return;
    folder = FileExportFolderOf(folder);
    Settings::Files::LastExportDir.Set(folder);
    TSyncForm* mailForm = FForms[vmMail];
    QList<qint64> ids;
    bool folderMode = false;
    if (choice == 1) {
        mailWindow->MailExportMessages(*FDB, mailForm, 1, ids);
    } else {
        folderMode = true;
        mailWindow->MailExportMessages(*FDB, mailForm, 0, ids);
        // Scope 2 is a fallback, asked for only when scope 0 yields no messages; folder mirroring
        // stays on for both.
        if (ids.isEmpty()) mailWindow->MailExportMessages(*FDB, mailForm, 2, ids);
    }
    TEMLExportRun run;
    run.Folder = folder;
    run.FolderMode = folderMode;
    // Filled before the first save, because each save removes its own id from the set.
    for (qint64 id : ids) run.Pending.insert(id);
    // FEMLExport points to a local variable, so it has to be reset on every way out of this
    // method, including exceptions.
    FEMLExport = &run;
    bool cancelled = false;
    {
        TFileExportStatusGuard status;
        ShowStatus(GetLangStr(83), GetLangStr(selectionMode ? 6690 : 1025), int(ids.size()), true);
        try {
            files->MailForEachLoaded(*FDB, ids, [this](qint64 id) { SaveMessageAsEML(id); });
            // The bodies of messages held as headers come in from the mail
            // engine; each saved message leaves the pending set.
            while (!run.Pending.isEmpty()) {
                if (StatusCancelled()) {
                    cancelled = true;
                    if (IMailTransferShell* transfer = ShellInterface<IMailTransferShell>())
                        transfer->CancelIMAPAction(IMailTransferShell::IMAPBodyFetchForExport);
                    break;
                }
                // Events have to be processed here, since both the arriving messages and the
                // user's cancel reach the program through the event loop.
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
            }
        } catch (...) {
            // Cleared before rethrowing, because run is destroyed while the stack unwinds and a
            // late save would otherwise use a dangling pointer.
            FEMLExport = nullptr;
            throw;
        }
    }
    FEMLExport = nullptr;
    // Only files actually written count; nothing written is a failure.
    const bool failed = cancelled || run.Written == 0;
    if (selectionMode) {
        if (failed) FileExportInfo(this, GetLangStr(6692));
        else FileExportInfo(this, GetLangStr(6678), 6680);
    } else {
        if (failed) FileExportInfo(this, GetLangStr(1739));
        else FileExportInfo(this, FileExportDoneText(FileExportMessagesText(run.Written)));
    }
}

// ---- Mail as PDF files ------------------------------------------------------------

void TMainForm::ExportMailMessages(bool AsPDF, QObject* Sender) {
    if (AsPDF)
        FileExpMailPDFMIClick(Sender);
    else
        FileExpMailEMLMIClick(Sender);
}

// Two different results come from one command: from the selection menu each message gets its own
// PDF in a chosen folder, otherwise all messages in scope go into one PDF chosen in a save dialog.
void TMainForm::FileExpMailPDFMIClick(QObject* Sender) {
    if (!Connected()) return;
    IMailWindowShell* mailWindow = ShellInterfaceOrLog<IMailWindowShell>("IMailWindowShell");
    IMessageFilesShell* messageFiles = ShellInterfaceOrLog<IMessageFilesShell>("IMessageFilesShell");
    if (!mailWindow || !messageFiles) return;
    const bool selectionMode = Sender && Sender->objectName() == QLatin1String("SaveAsFileMI");
    if (!MailExportUnlocked()) return;
    if (FActiveForm) FActiveForm->SaveData();
    TSyncForm* mailForm = FForms[vmMail];
    if (selectionMode) {
        QString folder = Settings::Files::LastExportDir.Get();
        if (!FBrowseForFolder || !FBrowseForFolder(this, GetLangStr(1716), folder)) return;
        folder = FileExportFolderOf(folder);
        Settings::Files::LastExportDir.Set(folder);
        QList<qint64> ids;
        mailWindow->MailExportMessages(*FDB, mailForm, 1, ids);
        bool cancelled = false;
        {
            TFileExportStatusGuard status;
            ShowStatus(GetLangStr(83), GetLangStr(6690), int(ids.size()), true);
            for (qint64 id : ids) {
                if (StatusCancelled()) {
                    cancelled = true;
                    break;
                }
                TShellMailMessage message;
                if (messageFiles->MailExportInfo(*FDB, id, message)) {
                    const QString name =
                        UniqueFileName(folder + MessageExportFileName(message.Created, message.Subject, QStringLiteral(".pdf")));
                    // A negative result is logged and the loop moves on, so one message that
                    // cannot be printed does not hold up the others.
                    if (PathInsideFolder(folder, name) && messageFiles->ExportMessagesPDF(*FDB, {id}, name) < 0)
                        ShellLog(QStringLiteral("message \"%1\" not printed to PDF").arg(message.Subject));
                }
                NextStatusStep();
            }
        }
        if (cancelled) FileExportInfo(this, GetLangStr(6692));
        else FileExportInfo(this, GetLangStr(6678), 6680);
        return;
    }
    int choice = 0;
    if (!FMailExportChoice || !FMailExportChoice(this, choice)) return;
    QList<qint64> ids;
    mailWindow->MailExportMessages(*FDB, mailForm, choice == 1 ? 1 : 0, ids);
    QString preset;
    TShellMailMessage message;
    // A single chosen message lends its subject to the file name. In all other cases, including a
    // message whose details cannot be read, the name comes from the selected mail folder, and
    // without a title the preset stays empty.
    if (choice == 1 && ids.size() == 1 && messageFiles->MailExportInfo(*FDB, ids.first(), message)) {
        preset = ValidFileName(message.Subject) + QStringLiteral(".pdf");
    } else {
        const QString title = mailWindow->MailSelectedFolderTitle(*FDB, mailForm);
        if (!title.isEmpty())
            preset = QFileInfo(UniqueFileName(FileExportFolderOf(Settings::Files::LastExportDir.Get()) + ValidFileName(title)
                                              + QStringLiteral(".pdf")))
                         .fileName();
    }
    TFileDialogRequest request;
    request.Save = true;
    request.Filter = QStringLiteral("*.pdf|*.pdf");
    request.DefaultExt = QStringLiteral(".pdf");
    request.Folder = Settings::Files::LastExportDir.Get();
    request.FileName = preset;
    QStringList files;
    if (!FFileDialog || !FFileDialog(this, request, files) || files.isEmpty()) return;
    const QString fileName = WithDefaultExtension(files.first(), request.DefaultExt);
    Settings::Files::LastExportDir.Set(FileExportFolderOf(QFileInfo(fileName).absolutePath()));
    int count = 0;
    {
        TFileExportStatusGuard status;
        // One step without cancelling, because all messages are handed over in a single call that
        // gives this method no point to check in between.
        ShowStatus(GetLangStr(83), 1, false);
        count = messageFiles->ExportMessagesPDF(*FDB, ids, fileName);
    }
    // Only a negative count is a failure; zero still produces the normal closing text with the
    // number 0.
    if (count < 0) FileExportInfo(this, GetLangStr(1739));
    else FileExportInfo(this, FileExportDoneText(FileExportMessagesText(count)));
}
