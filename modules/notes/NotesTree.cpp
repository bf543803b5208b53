// The notes window's note tree: focus, expand and collapse, double clicks,
// in-place titles, measuring, and drag and drop (moving and copying notes,
// files dropped from outside, a page dropped on a note, notes dragged out
// as files).
#include "modules/notes/NotesFrm.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/Startup.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/web/WebFunctions.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/notes/NotesFiles.h"
#include "modules/notes/NotesTreeView.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/shell/ShellState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTimer>
#include <QTreeView>

namespace {

QStringList NotesTreeIDs(const QMimeData* Data, const char* Format) {
    return QString::fromUtf8(Data->data(QString::fromLatin1(Format))).split(u',', Qt::SkipEmptyParts);
}

bool NotesTreeIsNoteFile(const QString& Name) {
    const QString lower = Name.toLower();
    return lower.endsWith(QLatin1String(".rtf")) || lower.endsWith(QLatin1String(".txt")) ||
           lower.endsWith(QLatin1String(".md"));
}

} // namespace

bool MoveNoteTab(TDB& DB, qint64 idTab, qint64 idTargetNote) {
    // The page's note, and both notes and the page as the user may see them.
    qint64 idSource = 0;
    {
        TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select idNote from NoteTabEditView where idNoteTab=:P0"));
        q.Params()[0].SetAsInt64(idTab);
        q.ExecQuery();
        if (!q.Eof()) idSource = q.Fields(0).AsInt64();
        q.Close();
    }
    if (idSource == 0 || idTargetNote <= 0) return false;
    TNoteList notes(DB);
    notes.Load(QString::number(idSource) + u',' + QString::number(idTargetNote));
    TNote* source = static_cast<TNote*>(notes.FindItem(idSource));
    TNote* target = static_cast<TNote*>(notes.FindItem(idTargetNote));
    if (!source || !target || source->GetReadOnly() || target->GetReadOnly()) return false;
    source->LoadTabs(false);
    TNoteTab* page = static_cast<TNoteTab*>(source->Tabs().FindItem(idTab));
    if (!page || page->GetReadOnly()) return false;
    DB.StartTransaction(1);
    try {
        TSQL& move = *DB.PrepareWriteSQL(
            1, QStringLiteral("update NoteTabEditView set idNote=:P0, LastChanged=current_timestamp where idNoteTab=:P1"));
        move.Params()[0].SetAsInt64(idTargetNote);
        move.Params()[1].SetAsInt64(idTab);
        move.ExecQuery();
        // Last among the target's pages; a note without others gives 0.
        TSQL& place = *DB.PrepareWriteSQL(
            1, QStringLiteral("update NoteTabUserDataView set TabIndex=coalesce((select max(TabIndex) from "
                              "NoteTabUserDataView where idNoteTab in (select idNoteTab from NoteTabEditView where "
                              "idNote=:P0) and idNoteTab<>:P1), -1)+1 where idNoteTab=:P2"));
        place.Params()[0].SetAsInt64(idTargetNote);
        place.Params()[1].SetAsInt64(idTab);
        place.Params()[2].SetAsInt64(idTab);
        place.ExecQuery();
        DB.CommitTransaction(1);
    } catch (...) {
        if (DB.InTransaction(1)) DB.RollbackTransaction(1);
        throw;
    }
    return true;
}

// ---- Focus, expand, clicks ------------------------------------------------------------------

void TNotesForm::NotesVTFocusChanged(const QModelIndex& Node) {
    if (FLoading || FInDestroy) return;
    const int kind = Node.isValid() ? NodeMark(Node) : nkNote;
    if (IsGroupNode(kind)) return;
    TNote* note = NoteOfNode(Node);
    const qint64 id = note ? note->idItem() : 0;
    if (FSelectedID.size() == 1 && FSelectedID.first() == QString::number(id)) return;
    // The editor stores what it holds before another note shows.
    StoreHeaderTitle();
    RichEditFrame1->Store();
    ShowNoteTimer->start();
    if (note) FSelectedID = QStringList{QString::number(id)};
    if (TTreeInfo* tree = SelectedTree()) tree->SetSelectedItem(id);
    if (note && Settings::Notes::FilterType > 0) {
        FView->SetSelectedID(note->idTree());
        FView->Store();
    }
    UpdateStatusBar();
}

void TNotesForm::NotesVTExpandedCollapsed(const QModelIndex& Node, bool Expanded) {
    if (FLoading) return;
    const int kind = NodeMark(Node);
    if (IsGroupNode(kind)) {
        const int bit = 1 << (kind - nkDateGroup);
        const int sections = Settings::Notes::CollapsedSections;
        Settings::Notes::CollapsedSections = Expanded ? (sections & ~bit) : (sections | bit);
    } else if (TNote* note = NoteOfNode(Node)) {
        note->SetExpanded(Expanded);
        try {
            note->Store(false);
        } catch (const std::exception& e) {
            AddLog(QString::fromUtf8(e.what()));
        }
    }
    LastExpandTick = qint64(ShellTickCount());
}

void TNotesForm::NotesVTDblClick(const QModelIndex& Node) {
    if (Node.isValid() && IsGroupNode(NodeMark(Node))) {
        NotesVT->setExpanded(Node, !NotesVT->isExpanded(Node));
        return;
    }
    // A double click right after an expand belongs to the expand.
    if (qint64(ShellTickCount()) - LastExpandTick < 1000) return;
    if (Node.isValid()) {
        // The note window opens it (the edit command).
    } else if (!SelectedTreeReadOnly()) {
        AddNote(QModelIndex(), -1);
    }
    LastExpandTick = qint64(ShellTickCount());
}

QRect TNotesForm::NoteFavRect(const QModelIndex& Node) const {
    const QRect row = NotesVT->visualRect(Node);
    const int size = ScaleByDPI(16);
    const int program = ProgramRowMetrics().TreeRow;
    const int line = std::min(row.height(), program > 0 ? program : QFontMetrics(NotesVT->font()).height() + 6);
    int right = NotesVT->viewport()->width() - ScaleByDPI(10);
    if (Settings::Notes::ShowSubCount) right -= ScaleByDPI(15) + QFontMetrics(NotesVT->font()).horizontalAdvance(QStringLiteral("000"));
    // Centred on the first line; the chips of a two-line row lie below.
    return QRect(right - size, row.top() + (line - size) / 2, size, size);
}

bool TNotesForm::NotesVTClick(const QPoint& Pos) {
    const QModelIndex node = NotesVT->indexAt(Pos);
    if (!node.isValid()) return false;
    if (IsGroupNode(NodeMark(node))) {
        if (Pos.x() >= NotesVT->visualRect(node).left() + ScaleByDPI(32)) return false;
        NotesVT->setExpanded(node, !NotesVT->isExpanded(node));
        return true;
    }
    TNote* note = NoteOfNode(node);
    if (!note || !NoteFavRect(node).contains(Pos)) return false;
    // The mark is the user's own: read-only notes take it too.
    note->SetFavorite(!note->Favorite());
    try {
        note->Store(false);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    NotesVT->update(node);
    if (Settings::Notes::FilterType == 1) LoadNotes(false, QString());
    else UpdateFilterCounts();
    return true;
}

QString TNotesForm::NoteDisplayTitle(TNote& Note) const {
    if (Note.Title() == GetLangStr(410) && RichEditFrame1->FNote && RichEditFrame1->FNote->idItem() == Note.idItem()) {
        const QString derived = RichEditFrame1->TitleFromText();
        if (!derived.isEmpty()) return derived;
    }
    return Note.TitleHTML();
}

void TNotesForm::TitleEditDone(TNote& Note, const QString& Title) {
    if (Title.trimmed().isEmpty() || Note.GetReadOnly()) return;
    Note.SetTitleHTML(Title);
    Note.Store(false);
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_NOTES_RELOAD)));
}

QModelIndex TNotesForm::TopLevelNode(const QModelIndex& Node) const {
    QModelIndex node = Node.siblingAtColumn(0);
    while (node.isValid() && node.parent().isValid() && !IsGroupNode(NodeMark(node.parent()))) node = node.parent();
    return node;
}

// ---- Measuring ------------------------------------------------------------------------------

int TNotesForm::NodeLevel(const QModelIndex& Node) const {
    int level = 0;
    for (QModelIndex p = Node.parent(); p.isValid(); p = p.parent()) ++level;
    return level;
}

int TNotesForm::TitleWidth(TNote& Note) {
    const auto at = FMeasureTitles.constFind(Note.idItem());
    if (at != FMeasureTitles.constEnd()) return *at;
    const int width = QFontMetrics(NotesVT->font()).horizontalAdvance(Note.Title()) + 6;
    FMeasureTitles.insert(Note.idItem(), width);
    return width;
}

int TNotesForm::ChipsWidth(const QString& Tags) {
    const auto at = FMeasureTags.constFind(Tags);
    if (at != FMeasureTags.constEnd()) return *at;
    const QFontMetrics fm(NotesVT->font());
    int width = 0;
    for (const QString& tag : Tags.split(QStringLiteral(", "), Qt::SkipEmptyParts))
        width += fm.horizontalAdvance(tag) + ScaleByDPI(14);
    FMeasureTags.insert(Tags, width);
    return width;
}

void TNotesForm::RemeasureNodes(const QString& IDs) {
    FMeasureTags.clear();
    if (IDs.isEmpty()) {
        FMeasureTitles.clear();
        ResetNodeHeights(NotesVT);
        return;
    }
    for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts)) {
        FMeasureTitles.remove(id.toLongLong());
        const QModelIndex node = FindNodeByID(NotesVT, id.toLongLong());
        if (node.isValid()) emit FNotesModel->dataChanged(node, node, {Qt::SizeHintRole});
    }
}

// ---- Drag and drop ----------------------------------------------------------------------------

bool TNotesForm::NotesVTDragOver(const QMimeData* Data, const QModelIndex& Target, bool Copy) const {
    const int filter = Settings::Notes::FilterType;
    if (Data->hasFormat(QString::fromLatin1(NoteNodesMimeType))) {
        if ((filter == 2 || filter == 3) && Target.isValid()) return false;
        if (SelectedTreeReadOnly()) return false;
        if (Copy) return true;
        const QModelIndexList selected = NotesVT->selectionModel()->selectedRows();
        for (const QModelIndex& node : selected) {
            for (QModelIndex t = Target; t.isValid(); t = t.parent())
                if (t == node) return false;
            TNote* note = NoteOfNode(node);
            if (!note) continue;
            if (!note->GetReadOnly()) continue;
            if (node.parent().isValid() && selected.contains(node.parent())) continue;
            if (!Target.isValid() || node.parent() != Target.parent()) return false;
        }
        return true;
    }
    if (Data->hasFormat(QString::fromLatin1(NoteTabMimeType))) {
        if ((filter == 2 || filter == 3) && !Target.isValid()) return false;
        TNote* target = NoteOfNode(Target);
        if (!target || target->GetReadOnly()) return false;
        const QStringList parts = QString::fromUtf8(Data->data(QString::fromLatin1(NoteTabMimeType))).split(u'/');
        const qint64 idNote = parts.value(0).toLongLong();
        if (idNote == target->idItem() && !Copy) return false;
        // A page of a read-only note stays where it is.
        const qsizetype s = FView->Notes().IndexOfItem(idNote);
        if (s >= 0 && FView->Notes().Get(s)->GetReadOnly()) return false;
        return true;
    }
    return Data->hasUrls() && !FDraggedOut;
}

void TNotesForm::NotesVTDragDrop(const QMimeData* Data, const QModelIndex& Target, bool Copy) {
    auto* view = static_cast<TNotesTreeView*>(NotesVT);
    const int mode = Target.isValid() ? view->DropMode() : 0;
    if (Data->hasFormat(QString::fromLatin1(NoteNodesMimeType))) {
        StoreHeaderTitle();
        RichEditFrame1->Store();
        const QStringList ids = NotesTreeIDs(Data, NoteNodesMimeType);
        if (Copy) {
            // Copies of the subtrees, placed at the target in the default
            // notebook.
            TNote* targetNote = NoteOfNode(Target);
            qint64 parent = 0;
            if (targetNote) parent = mode == 2 ? targetNote->idItem() : targetNote->idParent();
            const QString list = GetSelectedIDList(NotesVT, &FView->Notes(), 2).join(u',');
            const QStringList copies = DuplicateNotes(list.split(u',', Qt::SkipEmptyParts), GetDefaultidTree(), parent);
            ReloadAllNotes();
            LoadNotes(false, copies.join(u','));
            return;
        }
        if (mode == 0 && !Target.isValid()) {
            // Onto empty space: to the top.
            for (const QModelIndex& node : NotesVT->selectionModel()->selectedRows())
                if (TNote* note = NoteOfNode(node); note && !note->GetReadOnly()) note->SetidParent(0);
        } else {
            MoveSelectedToDropTarget(NotesVT, Target, mode == 0 ? 2 : mode, true);
        }
        StoreNodeIndexes(NotesVT);
        FView->Notes().Store(false);
        UpdatePathString();
        LoadNotes(false, ids.join(u','));
        return;
    }
    if (Data->hasFormat(QString::fromLatin1(NoteTabMimeType))) {
        NoteSwitchTimer->stop();
        TNote* target = NoteOfNode(Target);
        if (!target) return;
        const QStringList parts = QString::fromUtf8(Data->data(QString::fromLatin1(NoteTabMimeType))).split(u'/');
        qint64 idTab = parts.value(1).toLongLong();
        RichEditFrame1->Store();
        try {
            if (Copy) {
                // A copy of the page, stored in its own note first, then moved.
                const qsizetype s = FView->Notes().IndexOfItem(parts.value(0).toLongLong());
                if (s < 0) return;
                TNote* source = FView->Notes().Get(s);
                source->LoadTabs(true);
                auto* original = static_cast<TNoteTab*>(source->Tabs().FindItem(idTab));
                if (!original) return;
                TNoteTab* copy = source->Tabs().AddNew();
                copy->Assign(*original, false);
                copy->Store(false);
                idTab = copy->idItem();
            }
            if (!MoveNoteTab(*MainDatabase(), idTab, target->idItem())) return;
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
            return;
        }
        if (TNote* focused = FocusedNote()) focused->SetLastChanged(TDateTime::Now());
        ShowNote(true);
        return;
    }
    QStringList files;
    GetDroppedFiles(Data, files);
    QStringList kept;
    for (const QString& f : files)
        if (NotesTreeIsNoteFile(f)) kept << f;
    FDragTargetNoteId = NoteOfNode(Target) ? NoteOfNode(Target)->idItem() : 0;
    FDragDropMode = mode;
    if (kept.isEmpty()) {
        FDragMessageType = 1;
        DragActionTimer->start();
        return;
    }
    if (kept.size() < files.size()) {
        FDragFilesList = kept;
        FDragMessageType = 2;
        DragActionTimer->start();
        return;
    }
    TNote* targetNote = NoteOfNode(Target);
    ImportDroppedFiles(kept, GetDefaultidTree(), targetNote && mode == 2 ? targetNote->idItem() : 0);
}

QStringList TNotesForm::DuplicateNotes(const QStringList& IDs, qint32 idTree, qint64 idParent) {
    TNoteList& notes = FView->Notes();
    TDB& db = notes.DB();
    const QSet<QString> wanted(IDs.begin(), IDs.end());
    TNoteList copies(db);
    QList<std::pair<TNote*, TNote*>> order;
    // In tree order, so parents come before their children.
    FView->Sort();
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* source = notes.Get(i);
        if (!wanted.contains(QString::number(source->idItem()))) continue;
        // The pages with their rich text and the attachments come along.
        source->LoadTabs(true);
        source->GetAttachments().Load(true);
        TNote* copy = copies.AddNew();
        copy->Assign(*source, false);
        copy->SetidTree(idTree);
        order.append(std::make_pair(source, copy));
    }
    QHash<qint64, qint64> copyOf;
    QStringList result;
    db.StartTransaction(1);
    try {
        for (const auto& [source, copy] : order) {
            // A copy whose source's parent was copied hangs under that copy.
            const auto at = copyOf.constFind(source->idParent());
            copy->SetidParent(at != copyOf.constEnd() ? *at : idParent);
            copy->Store(true);
            copy->Tabs().Store(true);
            copyOf.insert(source->idItem(), copy->idItem());
            result << QString::number(copy->idItem());
        }
        db.CommitTransaction(1);
    } catch (...) {
        if (db.InTransaction(1)) db.RollbackTransaction(1);
        throw;
    }
    return result;
}

QStringList TNotesForm::ImportDroppedFiles(const QStringList& Files, qint32 idTree, qint64 idParent) {
    QStringList ids;
    try {
        ids = ImportNoteFilesLeast(*MainDatabase(), Files, idTree, idParent);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    if (ids.isEmpty()) return ids;
    ReloadAllNotes();
    LoadNotes(false, ids.join(u','));
    return ids;
}

QStringList TNotesForm::DropperDropUp(const QString& Folder) {
    FDragFilesList.clear();
    const QStringList ids = GetSelectedIDList(NotesVT, &FView->Notes(), 0);
    for (const QString& id : ids) {
        const qsizetype i = FView->Notes().IndexOfItem(id.toLongLong());
        if (i < 0) continue;
        TNote* note = FView->Notes().Get(i);
        const QString name = UniqueFileName(QDir(Folder).filePath(ValidFileName(note->Title()) + QStringLiteral(".docx")));
        try {
            ExportNoteDocx(*note, name);
        } catch (const std::exception& e) {
            AddLog(QString::fromUtf8(e.what()));
        }
        if (QFileInfo::exists(name)) FDragFilesList << name;
    }
    return FDragFilesList;
}

void TNotesForm::DropperEndDrag(const QStringList& Files) {
    FDraggedOut = false;
    DragActionTimer->stop();
    // The receiving program reads the files after the drop: they go at
    // program end.
    for (const QString& f : Files) AddDeleteOnExit(f);
    FDragFilesList.clear();
}
