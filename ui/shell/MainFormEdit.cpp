// The one gate through which anything opens an item: the checks every
// editor passes (private items, disabled and locked modules), the dispatch
// to the editor registered for the kind, the selection of an item in its
// module, and what the first command-line argument names.
#include "ui/shell/MainForm.h"
#include "ui/shell/NotesShell.h"
#include "ui/shell/ContactsShell.h"
#include "ui/shell/PasswordsShell.h"

#include "core/db/schema/Database.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/MailSeam.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/settings/Folders.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Forms.h"
#include "ui/shell/ShellEditors.h"
#include "ui/shell/ImportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/MessageWindowsShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

namespace {

// The whole number of a text; 0 when it is none.
qint64 EditNumber(const QString& Text) {
    bool ok = false;
    const qint64 value = Text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

void EditFocusWindow(QWidget* Window) {
    if (Window->isMinimized()) Window->showNormal();
    Window->show();
    Window->raise();
    Window->activateWindow();
}

// A file name with the letter case the disk has: each part of the path
// matched without regard to case where the exact one does not exist.
QString EditCaseOnDisk(const QString& Path) {
    const QString full = QFileInfo(Path).absoluteFilePath();
    if (QFileInfo::exists(full)) return QFileInfo(full).canonicalFilePath();
    const QStringList parts = full.split(u'/', Qt::SkipEmptyParts);
    QString found;
    for (const QString& part : parts) {
        QDir dir(found.isEmpty() ? QStringLiteral("/") : found);
        QString match = part;
        if (!dir.exists(part)) {
            for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    match = entry;
                    break;
                }
        }
        found += u'/' + match;
    }
    return found;
}

} // namespace

QStringList TMainForm::ProgramArguments() {
    return QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
}

bool TMainForm::EditGate(TEditRequest& Request, bool Modal) {
    if (Request.ItemType < 0) Request.ItemType = Request.idItem != 0 ? int(ItemTypeOfID(Request.idItem)) : -1;
    if (Request.ItemType < 0 || Request.ItemType >= ItemTypeCount) return false;
    const auto kind = TItemType(Request.ItemType);
    // A new item and a mail message are never private.
    if (Request.idItem != 0 && kind != itMessage && FDB && FDB->Connected() && HidePrivateItems(kind) &&
        GetItemAccessKind(*FDB, Request.idItem) == 1) {
        ShowMessageBoxOwned(this, GetLangStr(2610), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (!IsModuleEnabled(kind)) return false;
    const int module = ItemTypeModule(kind);
    if (module >= 0 && module != CurrentModule.load() && (LockedModules.load() & (quint32(1) << module)) &&
        !DBCheckPassword(false))
        return false;
    if (!Modal && FActiveForm) FActiveForm->SaveData();
    return true;
}

qint64 TMainForm::ChosenContactGroup() {
    if (CurrentModule.load() != vmContacts || !FActiveForm) return 0;
    IContactsShell* contacts = ShellInterfaceOrLog<IContactsShell>("IContactsShell");
    if (!contacts) return 0;
    const TShellContactsGroupNode node = contacts->ContactsFocusedGroup(FActiveForm);
    // The top level holds the sections of the tree, not groups; below the
    // first section the nodes are groups, below the others only deeper down.
    if (node.Depth <= 1) return 0;
    if (node.Depth == 2) return node.ParentIsFirstTop ? node.idGroup : 0;
    return node.idGroup;
}

bool TMainForm::DispatchEdit(TEditRequest& Request, bool Modal) {
    Request.Modal = Modal;
    const qint64 id = Request.idItem;
    // A group identifier always opens the group editor.
    if (Request.ItemType == itContact && id != 0 && ItemTypeOfID(id) == itContGroup) Request.ItemType = itContGroup;

    switch (Request.ItemType) {
    case itContact:
    case itContGroup:
        if (!Modal) {
            Request.idGroup = ChosenContactGroup();
            if (Request.ItemType == itContact && id != 0 && FDB && FDB->Connected())
                Request.CollAdr =
                    FDB->ReadFieldAsInteger(QStringLiteral("select CollAdr from ContactEditView where idContact=:P0"), id) ==
                    1;
        }
        break;
    case itNote:
        if (id == 0) {
            // A new note: its properties first; Cancel opens nothing.
            INotesShell* notesModule = ShellInterfaceOrLog<INotesShell>("INotesShell");
            if (!FDB || !notesModule) return false;
            TNoteList notes(*FDB, Request.Deleted);
            TNote* note = notes.AddNew();
            if (CurrentModule.load() == vmNotes && FActiveForm)
                note->SetidTree(notesModule->NotesDefaultTree(FActiveForm));
            if (!notesModule->EditNoteProperties(*note)) return false;
            Request.idItem = note->idItem();
        }
        Request.idNote = Request.idItem;
        if (Modal) {
            Request.idNoteTab = EditNumber(Request.Params);
        } else {
            const QStringList fields = Request.Params.split(u'/');
            Request.idNoteTab = EditNumber(fields.value(0));
            Request.AnchorToGo = int(EditNumber(fields.value(1)));
        }
        break;
    case itNoteTab:
        Request.idNote = 0;
        Request.idNoteTab = id;
        break;
    case itTask:
        // An unchanged occurrence of a series edits the occurrence only.
        Request.RepeatEnabled =
            Modal || !FDB || !FDB->Connected() ||
            FDB->ReadFieldAsInteger(QStringLiteral("select Repeating from TaskEditView where idTask=:P0"), id) != 1;
        break;
    case itToDo:
    case itPassEntry:
        break;
    case itMessage:
        if (id != 0) {
            IMailAccountsShell* accounts = ShellInterfaceOrLog<IMailAccountsShell>("IMailAccountsShell");
            if (accounts && FDB) Request.idAccount = accounts->MessageAccount(*FDB, id);
        } else {
            IMailAccountsShell* accounts = ShellInterfaceOrLog<IMailAccountsShell>("IMailAccountsShell");
            if (accounts && FDB) Request.idAccount = accounts->DefaultMailAccount(*FDB);
            IMailWindowShell* mailWindow = ShellInterface<IMailWindowShell>();
            if (CurrentModule.load() == vmMail && FActiveForm && mailWindow) {
                const qint64 selected = mailWindow->MailSelectedAccount(FActiveForm);
                if (selected != 0) Request.idAccount = selected;
            }
        }
        // The reader and the composer are never modal.
        Modal = false;
        Request.Modal = false;
        break;
    case itPassGroup: {
        IPasswordsShell* passwords = ShellInterfaceOrLog<IPasswordsShell>("IPasswordsShell");
        if (!FDB || !passwords) return false;
        TPassGroupList groups(*FDB, Request.Deleted);
        bool added = false;
        if (id != 0) groups.Load(QString::number(id));
        if (groups.Count() == 0) {
            TPassGroup* group = groups.AddNew();
            if (id != 0) {
                // Only shown: a group that vanished is not made again.
                group->SetidItem(id);
            } else {
                // A new group is stored before its dialog shows; Cancel takes it back.
                group->Store(false);
                added = true;
            }
        }
        TPassGroup* group = groups.Get(0);
        const bool ok = passwords->EditPassGroupModal(*group);
        if (!ok && added) groups.DeleteItem(group, false, false);
        return Modal ? ok : false;
    }
    default:
        return false;
    }

    if (!Modal && Request.idItem != 0) {
        if (QWidget* open = FindItemWindow(Request.idItem)) {
            const TItemEditor* editor = ItemEditorOf(Request.ItemType);
            // A note window moves to the asked anchor and tab first.
            if (Request.ItemType == itNote && editor && editor->Reuse) editor->Reuse(open, Request);
            EditFocusWindow(open);
            return false;
        }
    }
    const TItemEditor* editor = ItemEditorOf(Request.ItemType);
    if (!editor) {
        ShellLog(QStringLiteral("no editor for item kind %1").arg(Request.ItemType));
        return false;
    }
    if (Modal) {
        if (editor->EditModal) return editor->EditModal(Request);
        ShellLog(QStringLiteral("no modal editor for item kind %1").arg(Request.ItemType));
        return false;
    }
    if (editor->Edit) editor->Edit(Request);
    else ShellLog(QStringLiteral("no window editor for item kind %1").arg(Request.ItemType));
    return false;
}

void TMainForm::EditItem(qint64 idItem, int ItemType, bool Deleted, const QString& Params, TUndoStack* UndoStack) {
    TEditRequest request;
    request.idItem = idItem;
    request.ItemType = ItemType;
    request.Deleted = Deleted;
    request.Params = Params;
    request.UndoStack = UndoStack;
    if (!EditGate(request, false)) return;
    DispatchEdit(request, false);
}

bool TMainForm::EditItemModal(qint64 idItem, int ItemType, bool Deleted, const QString& Params) {
    TEditRequest request;
    request.idItem = idItem;
    request.ItemType = ItemType;
    request.Deleted = Deleted;
    request.Params = Params;
    if (!EditGate(request, true)) return false;
    return DispatchEdit(request, true);
}

void TMainForm::EditItems(const QString& IDs, int ItemType, TUndoStack* UndoStack) {
    for (const QString& text : IDs.split(u',', Qt::SkipEmptyParts)) {
        const qint64 id = EditNumber(text);
        if (id != 0) EditItem(id, ItemType, false, QString(), UndoStack);
    }
}

void TMainForm::SelectRecord(int ViewMode, qint64 ID, const QString& Params) {
    // The restore from the tray asks a locked module's password itself.
    bool asked = false;
    if (FMinimized) {
        RestoreFromTray();
        if (FMinimized) return;
        asked = true;
    }
    ChangeViewMode(ViewMode, !asked);
    if (FActiveForm && FViewMode == ViewMode) FActiveForm->SelectRecord(ID, Params);
}

void TMainForm::SelectRecord(qint64 ID) {
    const int module = ItemTypeModule(ItemTypeOfID(ID));
    if (module < 0) return;
    SelectRecord(module, ID, QString());
}

void TMainForm::OpenStartupTarget() {
    const QString raw = FStartupArguments.value(0);
    const QString argument = raw.toLower();
    auto openLast = [this](int Module) {
        return DBOpen(ExpandDatabasePath(Settings::Files::LastOpenFile()), true, Module, true);
    };

    static const QStringList itemFiles{QStringLiteral(".ics"), QStringLiteral(".ical"), QStringLiteral(".ifb"),
                                       QStringLiteral(".icalendar"), QStringLiteral(".vcs"), QStringLiteral(".vcf"),
                                       QStringLiteral(".vcard"), QStringLiteral(".eml")};
    const QString suffix = u'.' + QFileInfo(QString(argument).section(u'?', 0, 0)).suffix();
    const bool mailto = argument.startsWith(QLatin1String("/mailto:"));

    // A switch ("/autorun") is one word after its "/": absolute file paths
    // begin with "/" too.
    const bool isSwitch = argument.startsWith(u'/') && !mailto && argument.indexOf(u'/', 1) < 0 &&
                          !QFileInfo::exists(raw);
    if (argument.isEmpty() || isSwitch) {
        if (FFirstRun || Settings::Files::LastOpenFile().isEmpty()) {
            const QString test = DataDir + QStringLiteral("test") + DBFileExt;
            // No data folder: nothing is made in the working folder.
            if (DataDir.isEmpty()) {
                ShellLog(QStringLiteral("no data folder: no database opened"));
            } else if (QFileInfo::exists(test)) {
                FFirstRun = false;
                DBOpen(test, true, -1, true);
            } else {
                CreateNewDatabase(test);
            }
        } else {
            openLast(-1);
        }
    } else if (!itemFiles.contains(suffix) && !mailto) {
        if (IsItemLink(raw)) {
            const int kind = GetItemLinkType(raw);
            const int module = kind >= 0 && kind < ItemTypeCount ? ItemTypeModule(TItemType(kind)) : -1;
            if (DBOpen(ExpandDatabasePath(GetItemLinkDatabase(raw)), true, module, true)) {
                const qint64 id = GetItemLinkID(raw);
                if (id != 0) EditItem(id, kind, false, GetItemLinkSubID(raw), nullptr);
            }
        } else if (argument.endsWith(DBFileExt)) {
            DBOpen(EditCaseOnDisk(raw), true, -1, true);
        } else {
            openLast(-1);
        }
    } else if (!Settings::Files::LastOpenFile().isEmpty()) {
        if (mailto) {
            if (openLast(vmMail) && ModuleEnabled[miMail] && FDB && HasMailAccount(*FDB, true)) {
                const QString line = FStartupArguments.join(u' ');
                const int at = int(line.indexOf(QLatin1String("/mailto:"), 0, Qt::CaseInsensitive));
                if (at >= 0) EditItem(0, itMessage, false, line.mid(at + 8), nullptr);
            }
        } else if (openLast(-1)) {
            IImportShell* imports = ShellInterface<IImportShell>();
            // The importer's opener, or the missing interface logged.
            auto open = [imports](void (IImportShell::*Opener)(const QString&), const QString& Value) {
                if (imports) (imports->*Opener)(Value);
                else ShellLogMissingService("IImportShell");
            };
            if (argument.startsWith(QLatin1String("webcal://")) || argument.startsWith(QLatin1String("http://")) ||
                argument.startsWith(QLatin1String("https://")))
                open(&IImportShell::SubscribeICalFeed, raw);
            else if (suffix == u".eml") {
                if (IMessageWindowsShell* messageWindows = ShellInterfaceOrLog<IMessageWindowsShell>("IMessageWindowsShell"))
                    messageWindows->OpenEMLFile(raw);
            }
            else if (suffix == u".vcf" || suffix == u".vcard")
                open(&IImportShell::OpenVCardFile, raw);
            else
                open(&IImportShell::OpenICalFile, raw);
        }
    }
    if (!Connected() && NoDBOpenLab) NoDBOpenLab->show();
}
