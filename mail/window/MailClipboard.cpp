// The edit commands of the mail window on the focused control, the preview
// browser or the messages of the list. Messages go onto the clipboard as
// their full text and as the stream of a message list under the program's
// own message format; pasting stores copies in the selected folder.

#include "mail/window/MailFrm.h"
#include "mail/window/MailBrowser.h"

#include "core/db/schema/Database.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Category.h"
#include "core/items/MemoryStream.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/EditCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QTextBrowser>
#include <QTreeView>

namespace {

QAction* MailClipAction(TMailForm& Form, const char* Name, int Text, QKeySequence Key) {
    auto* a = new QAction(GetLangStr(Text), &Form);
    a->setObjectName(QString::fromLatin1(Name));
    if (!Key.isEmpty()) {
        a->setShortcut(Key);
        // The shortcut works while the form or one of its children has the focus. For that the
        // action has to be added to the form, as done below.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    Form.addAction(a);
    return a;
}

const QString MailClipSeparator = QStringLiteral("\r\n\r\n-------------------------\r\n\r\n");

} // namespace

void TMailForm::CreateClipboardCommands() {
    CutAction = MailClipAction(*this, "Cut", 113, QKeySequence::Cut);
    CopyAction = MailClipAction(*this, "Copy", 114, QKeySequence::Copy);
    CopyLinkAction = MailClipAction(*this, "CopyLink", 118, QKeySequence());
    PasteAction = MailClipAction(*this, "Paste", 115, QKeySequence::Paste);
    SelectAllAction = MailClipAction(*this, "SelectAll", 116, QKeySequence::SelectAll);
    QObject::connect(CutAction, &QAction::triggered, this, [this] { CutMIClick(); });
    QObject::connect(CopyAction, &QAction::triggered, this, [this] { CopyMIClick(); });
    QObject::connect(CopyLinkAction, &QAction::triggered, this, [this] { CopyLinkMIClick(); });
    QObject::connect(PasteAction, &QAction::triggered, this, [this] { PasteExecute(); });
    QObject::connect(SelectAllAction, &QAction::triggered, this, [this] { SelectAllExecute(); });
    EditMenu->addSeparator();
    EditMenu->addActions({CutAction, CopyAction, CopyLinkAction, PasteAction, SelectAllAction});
    // The states are worked out when the menu opens, so they follow the focus, the selection and
    // the clipboard of that moment.
    QObject::connect(EditMenu, &QMenu::aboutToShow, this, [this] {
        CopyUpdate();
        PasteUpdate();
        SelectAllUpdate();
    });
}

bool TMailForm::BrowserCanCopy() const {
    return HTML && HTML->hasFocus() && HTML->textCursor().hasSelection();
}

// The message of the context menu goes before the selection. Copied receives the ids that reached
// the clipboard and is emptied first, so each early return leaves it empty.
bool TMailForm::CopyMessagesToClipboard(QString* Copied) {
    if (Copied) Copied->clear();
    TDatabase* db = MainDatabase();
    if (!db) return false;
    TMessage* menu = GetMenuMessage();
    QString ids = menu ? QString::number(menu->idItem()) : GetSelection(false);
    if (ids.isEmpty()) return false;
    TMessageList list(*db);
    list.Load(ids);
    // Messages without a downloaded body have nothing to give.
    for (qsizetype i = list.Count() - 1; i >= 0; --i)
        if (!list.Get(i)->FullLoaded()) list.Delete(i);
    if (list.Count() == 0) return false;
    QStringList texts, copied;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        texts << list.Get(i)->GetFullText();
        copied << QString::number(list.Get(i)->idItem());
    }
    SetClipboardText(texts.join(MailClipSeparator), true);
    // The attachments' data has to be in the list before it is written, since a paste has nothing
    // but this stream to rebuild the messages from.
    list.LoadAttachmentsWithData();
    TMemoryStream stream;
    list.StoreToStream(stream);
    const bool ok = PutClipboardData(stream.Data(), CF_VexaMessage, false);
    // Ids are reported only after the message format was put, so a failure there makes CutMIClick
    // delete nothing.
    if (ok && Copied) *Copied = copied.join(u',');
    return ok;
}

void TMailForm::CutMIClick() {
    // A focused edit control takes the command first; the messages are touched only when it did
    // not handle it.
    if (EditCut()) return;
    QString copied;
    if (!CopyMessagesToClipboard(&copied)) return;
    // Only what reached the clipboard is deleted: a message without its body
    // would otherwise be gone (with Shift for good) with no copy anywhere.
    const QStringList targets =
        (GetMenuMessage() ? QString::number(GetMenuMessage()->idItem()) : GetSelection(false))
            .split(u',', Qt::SkipEmptyParts);
    const QStringList kept = copied.split(u',', Qt::SkipEmptyParts);
    // DeleteMIClick is given no ids, so the selection has to be narrowed beforehand. With 5, 7 and
    // 9 selected and 7 not downloaded, copied is "5,9"; three targets against two copies select
    // just 5 and 9. A context menu message needs no narrowing: it is a single one, and the copy
    // fails when it has no body.
    if (targets.size() != kept.size() && !GetMenuMessage()) SelectRowsByIDs(copied);
    DeleteMIClick(this);
}

void TMailForm::CopyMIClick() {
    if (EditCopy()) return;
    // With the focus in the preview the command ends here even without selected text, so it does
    // not fall through to copying whole messages.
    if (HTML && HTML->hasFocus()) {
        HTML->copy();
        return;
    }
    CopyMessagesToClipboard();
}

void TMailForm::CopyLinkMIClick() {
    // CopySelectedLinks works on the list's selection, so a context menu message is selected for
    // the moment of the copy. The former selection has to be read before it is cleared, and is
    // selected again afterwards.
    const QString remembered = GetSelectedIDs(MessagesVT, false, true);
    if (TMessage* menu = GetMenuMessage()) {
        MessagesVT->selectionModel()->clear();
        SelectNodesByIDs(MessagesVT, QString::number(menu->idItem()));
    }
    CopySelectedLinks(MessagesVT, true);
    if (GetMenuMessage()) SelectNodesByIDs(MessagesVT, remembered);
}

void TMailForm::PasteExecute() {
    if (EditPaste()) return;
    const QByteArray data = GetClipboardData(CF_VexaMessage);
    TDatabase* db = MainDatabase();
    TMailFolder* folder = GetSelectedFolder();
    if (data.isEmpty() || !db || !folder) return;
    TMessageList list(*db);
    try {
        TMemoryStream stream(data);
        list.LoadFromStream(stream);
        // The list has to use up the stream exactly; bytes left over mean that the data is not
        // what was read. The whole list is parsed before the transaction starts, so a refusal
        // leaves the database as it was.
        if (stream.Remaining() != 0) throw std::runtime_error("trailing bytes");
    } catch (const std::exception& e) {
        // Outside data: refused whole before anything is stored.
        AddLog(QStringLiteral("Paste of messages refused: ") + QString::fromUtf8(e.what()));
        return;
    }
    if (list.Count() == 0) return;
    if (!FCategories) FCategories = std::make_unique<TCategoryList>(*db);
    // Loaded at each paste, so that the lookup below works on the stored categories and not on
    // those of an earlier paste.
    FCategories->Load();
    QStringList ids;
    {
        // Messages and categories share one transaction. An exception on the way leaves the block
        // before Commit is reached.
        TWriteTransaction tr(*db);
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TMessage* m = list.Get(i);
            // Folder and account are replaced before Store, as the values from the stream belong
            // to the place the message was copied from. The account is kept when the folder has
            // none.
            m->SetidFolder(folder->FolderID());
            if (folder->Account()) m->SetidAccount(folder->Account()->GetidAccount());
            m->Store(true, true, true);
            ids << QString::number(m->idItem());
            // A category that came along with the message is added only when its id is not known
            // here; messages without a category are skipped.
            if (m->idCategory() > 0 && m->Category() && !FCategories->FindCategory(m->idCategory()))
                FCategories->AddCategory(*m->Category());
        }
        FCategories->Store(true);
        tr.Commit();
    }
    // The copies come into the shown list as rows of their own, selected.
    RefreshList();
    SelectRowsByIDs(ids.join(u','));
    // Runs after the commit, so that the counts include the pasted messages.
    UpdateUnreadCounts(folder->FolderID());
}

void TMailForm::SelectAllExecute() {
    if (EditSelectAll()) return;
    // The order edit control, preview, list is that of CopyMIClick, so one focus decides alike for
    // both commands.
    if (HTML && HTML->hasFocus()) {
        HTML->selectAll();
        return;
    }
    MessagesVT->selectAll();
}

void TMailForm::CopyUpdate() {
    // CreateClipboardCommands makes these actions together, so one test covers CopyLinkAction and
    // CopyAction too.
    if (!CutAction) return;
    TMessage* menu = GetMenuMessage();
    const bool listed = menu || (MessagesVT->hasFocus() && MessagesVT->selectionModel()->hasSelection());
    // Open keeps the list's own rule (a focused row opens, with or without
    // the list's keyboard focus).
    CopyLinkAction->setEnabled(listed);
    if (PrintAction) PrintAction->setEnabled(listed);
    bool messages = listed && GetSelectedFolderHighType() != mftTemplates;
    if (messages) {
        // One message decides for the whole selection: the context menu's, else the focused one.
        // CopyMessagesToClipboard drops the others that have no body.
        TMessage* m = menu ? menu : GetFocusedMessage();
        messages = m && m->FullLoaded();
    }
    // While a context menu message is set, text selected in the preview or in an edit control does
    // not enable the commands, as they are then about that message.
    CopyAction->setEnabled(messages || (!menu && (BrowserCanCopy() || EditCanCopy())));
    CutAction->setEnabled(messages || (!menu && EditCanDelete()));
}

void TMailForm::PasteUpdate() {
    if (!PasteAction) return;
    const QMimeData* mime = QApplication::clipboard() ? QApplication::clipboard()->mimeData() : nullptr;
    // The message format counts only with a folder to paste into. An edit control that can paste
    // enables the command by itself.
    PasteAction->setEnabled((GetSelectedFolder() && mime && mime->hasFormat(CF_VexaMessage)) || EditCanPaste());
}

void TMailForm::SelectAllUpdate() {
    if (!SelectAllAction) return;
    SelectAllAction->setEnabled(MessagesVT->hasFocus() || (HTML && HTML->hasFocus()) || EditCanSelectAll());
}
