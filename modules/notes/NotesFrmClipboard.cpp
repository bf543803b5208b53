// The notes window's cut, copy and paste of whole notes: the selected notes
// with their sub-notes, pages, pictures, attachments, anchors, links and
// reminders travel in the "Vexa Note" format (the note list's own stream),
// and beside it the selected notes' plain text for other programs.
#include "modules/notes/NotesFrm.h"

#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/EditCommands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTreeView>

namespace {

// Between two notes of the plain text.
const QString NotesClipSeparator = QStringLiteral("\r\n\r\n") + QString(25, u'-') + QStringLiteral("\r\n\r\n");

} // namespace

bool ClipboardOffersNotes() {
    const QMimeData* data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
    return data && data->hasFormat(CF_VexaNote);
}

bool CopyNotesToClipboard(TDB& DB, const QString& Selected, const QStringList& WithSubNotes) {
    if (Selected.isEmpty()) return false;
    // The text of the selected notes only, for other programs.
    {
        TNoteList list(DB);
        list.Load(Selected);
        QStringList texts;
        for (const QString& id : Selected.split(u',', Qt::SkipEmptyParts)) {
            auto* note = static_cast<TNote*>(list.FindItem(id.toLongLong()));
            if (!note) continue;
            note->LoadTabs(false);
            texts << note->GetFullText();
        }
        if (!SetClipboardText(texts.join(NotesClipSeparator), true)) return false;
    }
    // The notes with their sub-notes, parents first, complete.
    TNoteList list(DB);
    list.Load(WithSubNotes.join(u','));
    if (list.Count() == 0) return false;
    list.SortByLevel(false);
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TNote* note = list.Get(i);
        note->LoadTabs(true);
        for (qsizetype k = 0; k < note->Tabs().Count(); ++k) note->Tabs().Get(k)->GetAnchors().Load();
        note->GetAttachments().Load(true);
    }
    list.LoadNonTextLinks();
    TMemoryStream stream;
    list.StoreToStream(stream);
    return PutClipboardData(stream.Data(), CF_VexaNote, false);
}

QStringList PasteNotesFromClipboard(TNoteList& Pasted, qint32 idTree, qint64 idParent) {
    const QByteArray bytes = GetClipboardData(CF_VexaNote);
    if (bytes.isEmpty()) return {};
    TDB& DB = Pasted.DB();
    // A damaged or foreign stream is refused whole before anything is stored.
    TMemoryStream stream(bytes);
    Pasted.LoadFromStream(stream);
    QStringList ids;
    for (qsizetype i = 0; i < Pasted.Count(); ++i) {
        TNote* note = Pasted.Get(i);
        note->SetidTree(idTree);
        if (note->idParent() == 0 && idParent != 0) note->SetidParent(idParent);
        ids << QString::number(note->idItem());
    }
    // Parents first, each with its pages, in one transaction.
    {
        TWriteTransaction write(DB);
        for (qsizetype i = 0; i < Pasted.Count(); ++i) {
            Pasted.Get(i)->Store(true);
            Pasted.Get(i)->Tabs().Store(true);
        }
        write.Commit();
    }
    return ids;
}

bool TNotesForm::CopyToClipboard() {
    const QString selected = GetSelectedIDs(NotesVT, false, true);
    if (selected.isEmpty()) return false;
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // Read-only notes are copied too: only cutting leaves them where they are.
    return CopyNotesToClipboard(FView->Notes().DB(), selected, GetSelectedIDList(NotesVT, &FView->Notes(), 0));
}

void TNotesForm::CopyMIClick() {
    if (!NotesVT->hasFocus() && EditCopy()) return;
    try {
        CopyToClipboard();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TNotesForm::CutMIClick() {
    if (!NotesVT->hasFocus() && EditCut()) return;
    CutSelectedNotes();
}

void TNotesForm::CutSelectedNotes() {
    try {
        if (!CopyToClipboard()) return;
        // Gone for good, not into the trash: a paste brings them back under
        // their own ids.
        const QStringList ids = WritableSelectionIDs();
        if (ids.isEmpty()) return;
        const qint64 next = GetFocusedItem(NotesVT);
        FView->Notes().DeleteItems(ids.join(u','), false, false);
        LoadNotes(false, next > 0 ? QString::number(next) : QString());
        PruneHistory();
        FSearchChanged = true;
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

QStringList TNotesForm::PasteMIClick() {
    if (!NotesVT->hasFocus() && EditPaste()) return {};
    return PasteNotes();
}

QStringList TNotesForm::PasteNotes() {
    if (!ClipboardOffersNotes()) return {};
    StoreHeaderTitle();
    RichEditFrame1->Store();
    QStringList ids;
    try {
        TNote* focused = SelectedNodeCount() > 0 ? FocusedNote() : nullptr;
        TNoteList pasted(FView->Notes().DB());
        ids = PasteNotesFromClipboard(pasted, GetDefaultidTree(), focused ? focused->idItem() : 0);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return {};
    }
    // Shown by the refresh that the database's change alert starts.
    FSelectedID = ids;
    FJustCreatedID = ids.isEmpty() ? 0 : ids.first().toLongLong();
    return ids;
}

bool TNotesForm::CopyUpdate(const QAction* Action) const {
    if (NotesVT->hasFocus()) return SelectedNodeCount() > 0;
    // Only the copy command falls back to the text control.
    return Action && Action->objectName() == u"Copy" && EditCanCopy();
}

bool TNotesForm::PasteUpdate() const {
    if (NotesVT->hasFocus()) return ClipboardOffersNotes() && !SelectedTreeReadOnly();
    return EditCanPaste();
}
