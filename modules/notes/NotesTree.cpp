// The notes window's note tree: focus, expand and collapse, double clicks,
// in-place titles, measuring, and drag and drop (moving and copying notes,
// files dropped from outside, a page dropped on a note, notes dragged out
// as files).
#include "modules/notes/NotesFrm.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/ItemWrites.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/Startup.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemLinks.h"
#include "core/items/NoteIcon.h"
#include "core/items/Reminder.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/UserPrompts.h"
#include "core/web/WebFunctions.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/TagMarkup.h"
#include "modules/notes/NotesTreeView.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/shell/ExportShell.h"
#include "ui/shell/ImportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

namespace {

QStringList NotesTreeIDs(const QMimeData* Data, const char* Format) {
    // Data in another format reads as empty bytes, and skipping empty parts turns that into an
    // empty list instead of one blank id.
    return QString::fromUtf8(Data->data(QString::fromLatin1(Format))).split(u',', Qt::SkipEmptyParts);
}

// Goes by the end of the name alone, ignoring case: "Plan.RTF" is accepted and "plan.docx" is not.
// The file itself is not opened.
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
        // A page that the view does not return leaves idSource at 0, and the move is refused below
        // before anything is loaded.
        TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select idNote from NoteTabEditView where idNoteTab=:P0"));
        q.Params()[0].SetAsInt64(idTab);
        q.ExecQuery();
        if (!q.Eof()) idSource = q.Fields(0).AsInt64();
        q.Close();
    }
    if (idSource == 0 || idTargetNote <= 0) return false;
    TNoteList notes(DB);
    // The rights are read from freshly loaded notes, not from the window's objects. Source and
    // target may be the same note, as when a page is copied within its own note.
    notes.Load(QString::number(idSource) + u',' + QString::number(idTargetNote));
    TNote* source = static_cast<TNote*>(notes.FindItem(idSource));
    TNote* target = static_cast<TNote*>(notes.FindItem(idTargetNote));
    if (!source || !target || source->GetReadOnly() || target->GetReadOnly()) return false;
    // Loaded without the rich text, because the page is only looked up and its read-only mark
    // tested.
    source->LoadTabs(false);
    TNoteTab* page = static_cast<TNoteTab*>(source->Tabs().FindItem(idTab));
    if (!page || page->GetReadOnly()) return false;
    MoveNotePage(DB, idTab, idTargetNote);
    return true;
}

// ---- Focus, expand, clicks ------------------------------------------------------------------

void TNotesForm::NotesVTFocusChanged(const QModelIndex& Node) {
    if (FLoading || FInDestroy) return;
    // An invalid node passes as a plain note here; it then has no note object and goes on with the
    // id 0.
    const int kind = Node.isValid() ? NodeMark(Node) : nkNote;
    if (IsGroupNode(kind)) return;
    // Up from the first note lands on the hidden quick-add row: the typing
    // goes on in the quick-add bar, and the note shown stays.
    if (IsQuickAddNode(kind) && NotesAddNewPan->isVisibleTo(this) && FAddNewModel->rowCount() > 0) {
        StoreHeaderTitle();
        RichEditFrame1->Store();
        NotesVT->selectionModel()->clearSelection();
        NotesAddNewVT->setFocus();
        const QModelIndex row = FAddNewModel->index(0, 0);
        NotesAddNewVT->setCurrentIndex(row);
        // The mark is set before edit() is called, so the row already counts as being edited when
        // its editor is created.
        FAddNewModel->setData(row, nkQuickAddEditing, NodeMarkRole);
        NotesAddNewVT->viewport()->update();
        NotesAddNewVT->edit(row);
        return;
    }
    TNote* note = NoteOfNode(Node);
    const qint64 id = note ? note->idItem() : 0;
    // Focus coming back to the note already selected, for example after a reload, must not store
    // and show it again.
    if (FSelectedID.size() == 1 && FSelectedID.first() == QString::number(id)) return;
    // The editor stores what it holds before another note shows.
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // The note is not shown inside the focus change but left to the timer. Starting a running
    // QTimer begins its interval anew, so quick moves along the rows keep putting it off.
    ShowNoteTimer->start();
    if (note) FSelectedID = QStringList{QString::number(id)};
    if (TTreeInfo* tree = SelectedTree()) tree->SetSelectedItem(id);
    // With a filter on, the focused note's own notebook becomes the selected one, so the view's
    // selection follows the note.
    if (note && Settings::Notes::FilterType > 0) {
        FView->SetSelectedID(note->idTree());
        FView->Store();
    }
    UpdateStatusBar();
}

void TNotesForm::NotesVTExpandedCollapsed(const QModelIndex& Node, bool Expanded) {
    // Opening or closing a node changes which rows are in sight, and StaticWidth measures only
    // those. The key is cleared during loading too, ahead of the early return.
    FStaticWidthKey.clear();
    if (FLoading) return;
    const int kind = NodeMark(Node);
    if (IsGroupNode(kind)) {
        // Each date group owns one bit, counted from nkDateGroup. For the third group the bit is
        // 4: closing it turns sections 1 into 5, and opening it gives 1 again.
        const int bit = 1 << (kind - nkDateGroup);
        const int sections = Settings::Notes::CollapsedSections;
        Settings::Notes::CollapsedSections = Expanded ? (sections & ~bit) : (sections | bit);
    } else if (TNote* note = NoteOfNode(Node)) {
        note->SetExpanded(Expanded);
        try {
            // A failed store is only logged; the row stays as the user set it and the window goes
            // on working.
            note->Store(false);
        } catch (const std::exception& e) {
            AddLog(QString::fromUtf8(e.what()));
        }
    }
    // Remembered for NotesVTDblClick, which ignores a double click that comes too soon after this.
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
        EditMIClick();
    } else if (!SelectedTreeReadOnly()) {
        AddNote(QModelIndex(), -1);
    }
    // Set after the action as well, so that further quick clicks do not open the editor or add a
    // note a second time.
    LastExpandTick = qint64(ShellTickCount());
}

// The order is a contract. NoteRemRect walks this list from the right edge to find icon 36, and
// NoteFavRect relies on 40 being last, so a new icon has to go in before the favourite one.
QList<int> TNotesForm::NoteStatusIcons(TNote& Note) {
    QList<int> icons;
    const int access = ItemAccessImageIndex(Note, true);
    if (access >= 0) icons << access;
    if (!Note.GetAttachmentNames().isEmpty()) icons << 33;
    if (!Note.Reminder().Time().IsEmpty()) icons << 36;
    if (Note.Favorite()) icons << 40;
    return icons;
}

int TNotesForm::StatusIconWidth() {
    const TImageList* images = MainImageList(TMainImageList::TableIL);
    return images ? images->Width() : ScaleByDPI(16);
}

QRect TNotesForm::NoteLineRect(const QModelIndex& Node) const {
    QRect row = NotesVT->visualRect(Node);
    const int program = ProgramRowMetrics().TreeRow;
    const int line = program > 0 ? program : QFontMetrics(NotesVT->font()).height() + 6;
    // A row can be taller than one line; the icons and the title belong to its first line. A row
    // 40 high with a line of 22 gives 22.
    row.setHeight(std::min(row.height(), line));
    return row;
}

QString TNotesForm::NotesVTStaticText(const QModelIndex& Node) const {
    if (!Settings::Notes::ShowSubCount || !Node.isValid()) return QString();
    // A note without children gets an empty text rather than "0", and callers take the empty text
    // to mean that no room is needed.
    const int count = CountChildren(NotesVT, Node, false);
    return count > 0 ? QString::number(count) : QString();
}


int TNotesForm::StaticWidth() {
    const QFont f = NotesStaticFont(NotesVT);
    // The cache key holds the font and the setting but not the rows, which is why
    // NotesVTExpandedCollapsed clears it.
    const QString key = f.family() + u'|' + QString::number(QFontMetrics(f).height()) + u'|' +
                        (Settings::Notes::ShowSubCount ? QStringLiteral("True") : QStringLiteral("False"));
    if (key == FStaticWidthKey) return FStaticWidth;
    // The key first: measuring rows below asks for the width again.
    FStaticWidthKey = key;
    FStaticWidth = 0;
    if (Settings::Notes::ShowSubCount) {
        const QFontMetrics fm(f);
        // The rows shown: the tree scrolls by rows, from the first one shown.
        const int program = ProgramRowMetrics().TreeRow;
        const int line = std::max(program > 0 ? program : QFontMetrics(NotesVT->font()).height() + 6, 1);
        // The extra row covers one cut off at the bottom: a viewport 300 high with lines of 22
        // gives 13 whole rows and 14 measured ones.
        int rows = NotesVT->viewport()->height() / line + 1;
        QModelIndex node = FNotesModel->index(0, 0);
        for (int skip = NotesVT->verticalScrollBar()->value(); skip > 0 && node.isValid(); --skip)
            node = NotesVT->indexBelow(node);
        for (; node.isValid() && rows > 0; node = NotesVT->indexBelow(node), --rows) {
            const QString text = NotesVTStaticText(node);
            // The widest count in sight sets the width for every row, so the icons line up in a
            // column.
            if (!text.isEmpty()) FStaticWidth = std::max(FStaticWidth, fm.horizontalAdvance(text));
        }
    }
    return FStaticWidth;
}

namespace {

// The right edge the status icons start from: 10 from the client's right,
// or left of the static text with 15 between.
int NotesIconsRight(TNotesForm& Form, const QModelIndex& Node) {
    int right = Form.NotesVT->viewport()->width() - 10;
    // In a viewport 300 wide the icons start from 290; with counts 18 wide they start from 290 -
    // 33 = 257.
    if (!Form.NotesVTStaticText(Node).isEmpty()) right -= Form.StaticWidth() + 15;
    return right;
}

} // namespace

// An empty rectangle stands for no reminder or no note. It contains no point, so the hit test in
// NotesVTMouseMove needs no separate check.
QRect TNotesForm::NoteRemRect(const QModelIndex& Node) const {
    TNote* note = NoteOfNode(Node);
    if (!note || note->Reminder().Time().IsEmpty()) return QRect();
    // StaticWidth updates its cache and is therefore not const, though the geometry asked for here
    // changes nothing the user sees.
    auto& self = const_cast<TNotesForm&>(*this);
    const QRect line = NoteLineRect(Node);
    const int w = StatusIconWidth();
    int x = NotesIconsRight(self, Node);
    for (int icon : NoteStatusIcons(*note)) {
        x -= w;
        // From a right edge of 290 with icons 16 wide and the list 33, 36, 40, the attachment
        // stands at 274 and the reminder at 258.
        if (icon == 36) return QRect(x, line.top() + (line.height() - w) / 2, w, w);
    }
    return QRect();
}

QRect TNotesForm::NoteFavRect(const QModelIndex& Node) const {
    TNote* note = NoteOfNode(Node);
    if (!note) return QRect();
    auto& self = const_cast<TNotesForm&>(*this);
    const QRect line = NoteLineRect(Node);
    const int w = StatusIconWidth();
    // The favourite icon is the last one drawn; the hover star takes the
    // next place to its left.
    int x = NotesIconsRight(self, Node) - w * int(NoteStatusIcons(*note).size());
    // With two other icons 16 wide from a right edge of 290, the place is 258 for a favourite
    // whose star is one of the two, and 242 for a note that has no star yet.
    if (!note->Favorite()) x -= w;
    return QRect(x, line.top() + (line.height() - w) / 2, w, w);
}

QRect TNotesForm::MeasureRowRect(const QModelIndex& Node) const {
    // Where the row lies across, without asking the view for the row's
    // height (measuring a row must not measure it again).
    const int program = ProgramRowMetrics().TreeRow;
    const int line = program > 0 ? program : QFontMetrics(NotesVT->font()).height() + 6;
    // With an indentation of 20, a node on level 1 in a tree with root decoration starts at 2 * 20
    // = 40, less the horizontal scroll. The top is always 0, so the result serves for widths and
    // not for hit tests.
    const int left = NotesVT->indentation() * (NodeLevel(Node) + (NotesVT->rootIsDecorated() ? 1 : 0)) -
                     NotesVT->horizontalScrollBar()->value();
    return QRect(left, 0, std::max(NotesVT->viewport()->width() - left, 0), line);
}

// Measure must be true when called while a row's height is being worked out; NoteLineRect would
// ask the view for that very height.
QRect TNotesForm::NodeTextRect(const QModelIndex& Node, bool Measure) {
    QRect line = Measure ? MeasureRowRect(Node) : NoteLineRect(Node);
    TNote* note = NoteOfNode(Node);
    if (!note) return line;
    int left = line.left() + 3;
    const TImageList* images = MainImageList(TMainImageList::NotesIL);
    // Room for an icon is kept only if its index still leads to an image; otherwise the title
    // moves to the left edge.
    if (images && FNoteIcons && note->IconIndex() >= 0 && FNoteIcons->GetImageListIndex(note->IconIndex()) >= 0)
        left += images->Width() + ScaleByDPI(4);
    return QRect(left, line.top(), TitleWidth(*note), line.height());
}

QRect TNotesForm::TagChipsRect(const QModelIndex& Node, bool Measure) {
    TNote* note = NoteOfNode(Node);
    if (!note) return QRect();
    const QRect text = NodeTextRect(Node, Measure);
    const int client = NotesVT->viewport()->width();
    // These margins are 2 more than those of NotesIconsRight: 12 against 10, and 27 against 10 +
    // 15. The chips thus end a little before the icons.
    int right = NotesVTStaticText(Node).isEmpty() ? client - 12 : client - StaticWidth() - 27;
    // One icon's room for each of access, attachments and reminder, and one
    // more in every case (the favourite place).
    const int w = StatusIconWidth();
    // The favourite icon is skipped here and its place taken off below in any case, so marking or
    // unmarking a note does not change the room for its chips.
    for (int icon : NoteStatusIcons(*note))
        if (icon != 40) right -= w;
    right -= w;
    const int left = text.right() + 1 + ScaleByDPI(5);
    // A long title can leave nothing for the chips; the width is then 0 and not negative.
    return QRect(left, text.top(), std::max(right - left, 0), text.height());
}

QString TNotesForm::NoteTitleLinkAt(const QModelIndex& Node, const QPoint& Pos) {
    TNote* note = NoteOfNode(Node);
    if (!note) return QString();
    // The one-pixel image is never shown. It only gives the painter a device, so that the title's
    // font can be measured outside a paint event.
    QImage device(1, 1, QImage::Format_ARGB32);
    QPainter canvas(&device);
    canvas.setFont(NotesVT->font());
    QRect text = NodeTextRect(Node);
    text.setRight(NotesVT->viewport()->width());
    // Centred on the line as the title is drawn.
    const int height = canvas.fontMetrics().height();
    // The order matters: setTop keeps the bottom edge and so changes the height, which setHeight
    // then puts right. A 16 high text in a 22 high line starts 3 lower.
    text.setTop(text.top() + (text.height() - height) / 2);
    text.setHeight(height);
    return TagTextURLAt(canvas, NoteDisplayTitle(*note), text, DT_SINGLELINE, Pos.x() - 3, Pos.y() - 2);
}

void TNotesForm::NotesVTMouseMove(const QPoint& Pos) {
    const QModelIndex node = NotesVT->indexAt(Pos);
    // The headers' arrows follow the pointer.
    NotesVT->viewport()->update();
    TNote* note = NoteOfNode(node);
    const auto showHint = [&](const QString& Text) {
        FHintText = Text;
        // The text is remembered even when hints are switched off, so FHintText tells what is
        // under the pointer, not what is displayed.
        if (Text.isEmpty() || Settings::Options::DisableTooltips) HideItemHint();
        else ShowItemHint(NotesVT->viewport()->mapToGlobal(Pos) + QPoint(8, 16), Text);
    };
    if (!note) {
        NotesVT->viewport()->unsetCursor();
        HideItemHint();
        FHintText.clear();
        FHintID = 0;
        return;
    }
    const QString count = NotesVTStaticText(node);
    if (!count.isEmpty()) {
        const QRect line = NoteLineRect(node);
        const int right = NotesVT->viewport()->width() - 10;
        // The zone reaches to the viewport's edge: with a width of 300 and counts 18 wide it runs
        // from 272 to 300.
        if (QRect(right - StaticWidth(), line.top(), StaticWidth() + 10, line.height()).contains(Pos)) {
            FHintID = 0;
            showHint(GetLangStr(971));
            return;
        }
    }
    if (NoteRemRect(node).contains(Pos)) {
        // Clearing the id makes the note's own hint count as new when the pointer moves back from
        // the icon to the title. The count and the star do the same.
        FHintID = 0;
        showHint(GetLangStr(8532) + QStringLiteral(": ") + DateTimeToStr(note->Reminder().Time()));
        return;
    }
    if (NoteFavRect(node).contains(Pos)) {
        FHintID = 0;
        showHint(GetLangStr(note->Favorite() ? 6167 : 6166));
        return;
    }
    const QString link = NoteTitleLinkAt(node, Pos);
    if (link.isEmpty()) NotesVT->viewport()->unsetCursor();
    else NotesVT->viewport()->setCursor(VexaCursor(101));
    // Comes after the cursor is set, so links still show their cursor with hints switched off.
    if (Settings::Options::DisableTooltips) return;
    // While the pointer stays on the same note and link, the text is not built again; that could
    // mean reading from the database at every mouse move.
    if (FHintID == note->idItem() && FHintURL == link) return;
    FHintID = note->idItem();
    FHintURL = link;
    QString text;
    TDatabase* db = MainDatabase();
    if (!link.isEmpty() && db && IsItemLinkOfDatabase(link, *db)) {
        try {
            // If this fails the text stays empty, and showHint then hides the hint.
            text = GetItemLinkText(*db, link);
        } catch (const std::exception& e) {
            AddLog(QString::fromUtf8(e.what()));
        }
    } else {
        // The whole text of the note; pages not read yet are read plain.
        if (note->Tabs().Count() == 0 && !FNoPages.contains(note->idItem())) {
            try {
                note->LoadTabs(false);
            } catch (const std::exception& e) {
                AddLog(QString::fromUtf8(e.what()));
            }
            // Notes that yield no pages, whether they have none or reading failed, are remembered
            // so that the next mouse move does not read them again.
            if (note->Tabs().Count() == 0) FNoPages.insert(note->idItem());
        }
        text = ShortenText(note->GetFullText(), 1000);
    }
    showHint(text);
}

int TNotesForm::CompareRecentNotes(TNote& A, TNote& B, int FilterType, TNoteView* View) {
    if (FilterType != 2 && FilterType != 3) return View ? View->CompareItem(&A, &B) : 0;
    // Filter 2 orders by the last viewing, filter 3 by the last change. The values 45000.5 and
    // 45000.25 give -1, so the later one comes first. Other filters use the view's own order, or 0
    // without a view.
    const double a = (FilterType == 2 ? A.LastViewed() : A.LastChanged()).Value();
    const double b = (FilterType == 2 ? B.LastViewed() : B.LastChanged()).Value();
    // Later first.
    return a > b ? -1 : (a < b ? 1 : 0);
}

int TNotesForm::NotesVTCompareNodes(const QModelIndex& A, const QModelIndex& B) const {
    const int kindA = NodeMark(A), kindB = NodeMark(B);
    const bool headerA = IsGroupNode(kindA), headerB = IsGroupNode(kindB);
    // Two headers sort by their kind, whatever notes they hold. A header against a note counts as
    // equal, since no order is defined between them.
    if (headerA && headerB) return kindA - kindB;
    if (headerA || headerB) return 0;
    TNote* a = NoteOfNode(A);
    TNote* b = NoteOfNode(B);
    if (!a || !b) return 0;
    return CompareRecentNotes(*a, *b, Settings::Notes::FilterType, FView.get());
}

// True means the click was used up here; false leaves it to the tree's normal handling, such as
// selecting the row.
bool TNotesForm::NotesVTClick(const QPoint& Pos) {
    const QModelIndex node = NotesVT->indexAt(Pos);
    if (!node.isValid()) return false;
    if (IsGroupNode(NodeMark(node))) {
        // Only the left 32 scaled pixels of a header, where its arrow is, open or close it.
        if (Pos.x() >= NotesVT->visualRect(node).left() + ScaleByDPI(32)) return false;
        NotesVT->setExpanded(node, !NotesVT->isExpanded(node));
        return true;
    }
    TNote* note = NoteOfNode(node);
    if (!note) return false;
    if (!NoteFavRect(node).contains(Pos)) {
        // A link in the title of the focused row opens; a dead file link
        // the user chose to remove leaves the title.
        if (node.siblingAtColumn(0) != NotesVT->currentIndex().siblingAtColumn(0)) return false;
        const QString link = NoteTitleLinkAt(node, Pos);
        if (link.isEmpty()) return false;
        try {
            OpenLink(link, QString(), true);
        } catch (const EDeadLinkDecision& decision) {
            // The click counts as used even if the link is kept or the note is read-only, because
            // the user has already answered the question.
            if (!decision.Remove() || note->GetReadOnly()) return true;
            QString title = note->TitleHTML();
            if (!ReplaceLinkText(title, link)) return true;
            note->SetTitleHTML(title);
            // The header shows the title too: it must not write the old one back.
            if (HeaderTEF && note->idItem() == LastShownNoteID) HeaderTEF->SetText(note->TitleHTML());
            try {
                note->Store(false);
            } catch (const std::exception& e) {
                ShowError(QString::fromUtf8(e.what()));
                return true;
            }
            LoadNotes(true, QString::number(note->idItem()));
        } catch (const std::exception& e) {
            // Another failure leaves the note as it is.
            AddLog(QString::fromUtf8(e.what()));
        }
        return true;
    }
    // The mark is the user's own: read-only notes take it too.
    note->SetFavorite(!note->Favorite());
    try {
        note->Store(false);
    } catch (const std::exception& e) {
        // The mark stays changed in memory after a failed store; the user sees the error and the
        // row is still redrawn below.
        ShowError(QString::fromUtf8(e.what()));
    }
    NotesVT->update(node);
    // Under filter 1 the mark can change which notes are listed, so the list is loaded again.
    // Elsewhere the counts are enough.
    if (Settings::Notes::FilterType == 1) LoadNotes(false, QString());
    else UpdateFilterCounts();
    return true;
}

QString TNotesForm::NoteDisplayTitle(TNote& Note) const {
    // Text 410 is the title of an unnamed note. Such a note shows a title taken from its text, but
    // only while it is in the editor; other unnamed notes keep the stored title.
    if (Note.Title() == GetLangStr(410) && RichEditFrame1->FNote && RichEditFrame1->FNote->idItem() == Note.idItem()) {
        const QString derived = RichEditFrame1->TitleFromText();
        if (!derived.isEmpty()) return derived;
    }
    return Note.TitleHTML();
}

void TNotesForm::TitleEditDone(TNote& Note, const QString& Title) {
    // A blank title is dropped and the old one stays, so editing can't leave a row without text.
    if (Title.trimmed().isEmpty() || Note.GetReadOnly()) return;
    Note.SetTitleHTML(Title);
    if (HeaderTEF && Note.idItem() == LastShownNoteID) HeaderTEF->SetText(Note.TitleHTML());
    Note.Store(false);
    // The row shows the new title where it is, unless the view's order now
    // puts the note elsewhere.
    NoteRowChanged(Note);
    if (!NoteRowInOrder(Note)) LoadNotes(true, GetSelectedIDs(NotesVT, false, true));
}

std::unique_ptr<TVTCustomEditor> TNotesForm::NotesVTCreateEditor(const QModelIndex& Node) {
    TNote* note = NoteOfNode(Node);
    // No editor means the title can't be edited: only the focused note that is not read-only gets
    // one.
    if (!note || note != FocusedNote() || note->GetReadOnly()) return nullptr;
    // An unnamed note starts from the title its text gives.
    if (note->Title() == GetLangStr(410) && RichEditFrame1->FNote && RichEditFrame1->FNote->idItem() == note->idItem()) {
        const QString derived = RichEditFrame1->TitleFromText();
        if (!derived.isEmpty()) note->SetTitle(derived);
    }
    // The rich title itself: links and formatting stay what they are.
    const qint64 id = note->idItem();
    auto editor = std::make_unique<TVTTagTextEdit>(
        note->TitleHTML(),
        [this, id](QAbstractItemView*, const QVariant& Data) {
            const qsizetype at = FView->Notes().IndexOfItem(id);
            if (at >= 0) TitleEditDone(*FView->Notes().Get(at), Data.toString());
        },
        (Settings::Options::SpellCheckModules.Get() & 4) != 0, false, true, false, false);
    QRect bounds = NodeTextRect(Node).adjusted(-1, -2, 1, 2);
    const int points = NotesVT->font().pointSize();
    // The least height grows in steps with the font: 11 points give 24, 12 points give 34 and 18
    // points give 44. A font set in pixels reports -1 points and takes the first step.
    const int least = ScaleByDPI(points <= 11 ? 24 : (points <= 17 ? 34 : 44));
    if (bounds.height() < least) bounds.setHeight(least);
    bounds.setLeft(bounds.left() + 2);
    // The editor runs to the right edge of the viewport whatever the title's width, to leave room
    // for typing.
    bounds.setRight(NotesVT->viewport()->width() - 1);
    editor->SetCustomBounds(bounds);
    return editor;
}

// Climbs until the parent is missing or a group header, so a note directly under a date group is
// itself top level. An invalid node comes back invalid.
QModelIndex TNotesForm::TopLevelNode(const QModelIndex& Node) const {
    QModelIndex node = Node.siblingAtColumn(0);
    while (node.isValid() && node.parent().isValid() && !IsGroupNode(NodeMark(node.parent()))) node = node.parent();
    return node;
}

// ---- Measuring ------------------------------------------------------------------------------

int TNotesForm::NodeLevel(const QModelIndex& Node) const {
    // Group headers count as levels too: a note directly under a date group is on level 1.
    int level = 0;
    for (QModelIndex p = Node.parent(); p.isValid(); p = p.parent()) ++level;
    return level;
}

int TNotesForm::TitleWidth(TNote& Note) {
    // Widths are kept by note id and not by title, so after a title or font change RemeasureNodes
    // has to drop them.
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
    // The cache key is the whole tag text. "home, work" gives both text widths plus twice the
    // scaled 14 for the frames of the chips.
    for (const QString& tag : Tags.split(QStringLiteral(", "), Qt::SkipEmptyParts))
        width += fm.horizontalAdvance(tag) + ScaleByDPI(14);
    FMeasureTags.insert(Tags, width);
    return width;
}

void TNotesForm::RemeasureNodes(const QString& IDs) {
    FMeasureTags.clear();
    // An empty list means every row, as after a change of font; the height reset then covers the
    // whole tree.
    if (IDs.isEmpty()) {
        FMeasureTitles.clear();
        ResetNodeHeights(NotesVT);
        return;
    }
    for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts)) {
        // The width is dropped even if the note has no row at present, so it is measured anew when
        // it appears again.
        FMeasureTitles.remove(id.toLongLong());
        const QModelIndex node = FindNodeByID(NotesVT, id.toLongLong());
        // Naming only the size role tells the view that the row's height may differ while its data
        // is the same.
        if (node.isValid()) emit FNotesModel->dataChanged(node, node, {Qt::SizeHintRole});
    }
}

// ---- Drag and drop ----------------------------------------------------------------------------

bool TNotesForm::NotesVTDragOver(const QMimeData* Data, const QModelIndex& Target, bool Copy) const {
    const int filter = Settings::Notes::FilterType;
    if (Data->hasFormat(QString::fromLatin1(NoteNodesMimeType))) {
        // Filters 2 and 3 order the notes by time, so a place beside or under a given note has no
        // meaning there.
        if ((filter == 2 || filter == 3) && Target.isValid()) return false;
        if (SelectedTreeReadOnly()) return false;
        if (Copy) return true;
        const QModelIndexList selected = NotesVT->selectionModel()->selectedRows();
        for (const QModelIndex& node : selected) {
            // Walks from the target up to the root: a note can't move onto itself or into its own
            // subtree, which would cut the branch off from the tree. Copies returned earlier, as
            // they leave the original in place.
            for (QModelIndex t = Target; t.isValid(); t = t.parent())
                if (t == node) return false;
            TNote* note = NoteOfNode(node);
            if (!note) continue;
            if (!note->GetReadOnly()) continue;
            // A read-only note may travel along with its selected parent, since its own parent
            // stays the same. On its own it may only move among its siblings.
            if (node.parent().isValid() && selected.contains(node.parent())) continue;
            if (!Target.isValid() || node.parent() != Target.parent()) return false;
        }
        return true;
    }
    if (Data->hasFormat(QString::fromLatin1(NoteTabMimeType))) {
        if ((filter == 2 || filter == 3) && !Target.isValid()) return false;
        TNote* target = NoteOfNode(Target);
        if (!target || target->GetReadOnly()) return false;
        // The data reads note id, slash, page id: "12/57" is page 57 of note 12.
        const QStringList parts = QString::fromUtf8(Data->data(QString::fromLatin1(NoteTabMimeType))).split(u'/');
        const qint64 idNote = parts.value(0).toLongLong();
        // Moving a page within its own note would change nothing; copying it there is allowed.
        if (idNote == target->idItem() && !Copy) return false;
        // A page of a read-only note stays where it is.
        const qsizetype s = FView->Notes().IndexOfItem(idNote);
        // A source that is not in this list passes here; MoveNoteTab tests the rights again on the
        // drop.
        if (s >= 0 && FView->Notes().Get(s)->GetReadOnly()) return false;
        return true;
    }
    // Files this window is itself dragging out are refused, so that they are not imported back as
    // new notes.
    return Data->hasUrls() && !FDraggedOut;
}

void TNotesForm::NotesVTDragDrop(const QMimeData* Data, const QModelIndex& Target, bool Copy) {
    auto* view = static_cast<TNotesTreeView*>(NotesVT);
    // As PlaceCopiedNotes reads it, mode 1 is above the target, 2 onto it and 3 below it; 0 means
    // no target.
    const int mode = Target.isValid() ? view->DropMode() : 0;
    if (Data->hasFormat(QString::fromLatin1(NoteNodesMimeType))) {
        // The title and the text still being edited are stored first, because the notes are copied
        // or loaded again below.
        StoreHeaderTitle();
        RichEditFrame1->Store();
        const QStringList ids = NotesTreeIDs(Data, NoteNodesMimeType);
        if (Copy) {
            // Copies of the subtrees, placed at the target in the default
            // notebook.
            TNote* targetNote = NoteOfNode(Target);
            qint64 parent = 0;
            // Onto a note, the copies become its children; above or below it they share its
            // parent. Without a target they go to the top level.
            if (targetNote) parent = mode == 2 ? targetNote->idItem() : targetNote->idParent();
            const QString list = GetSelectedIDList(NotesVT, &FView->Notes(), 2).join(u',');
            const QStringList copies = DuplicateNotes(list.split(u',', Qt::SkipEmptyParts), GetDefaultidTree(), parent);
            PlaceCopiedNotes(copies, targetNote ? targetNote->idItem() : 0, mode);
            NotesDropToManualOrder();
            if (targetNote && mode == 2) {
                // The target is opened so that the copies just put under it can be seen.
                targetNote->SetExpanded(true);
                targetNote->Store(false);
            }
            ReloadAllNotes();
            LoadNotes(false, copies.join(u','));
            return;
        }
        if (mode == 0 && !Target.isValid()) {
            // Onto empty space: to the top.
            for (const QModelIndex& node : NotesVT->selectionModel()->selectedRows())
                if (TNote* note = NoteOfNode(node); note && !note->GetReadOnly()) note->SetidParent(0);
        } else {
            // A valid target without a drop mode is treated as a drop onto the note.
            MoveSelectedToDropTarget(NotesVT, Target, mode == 0 ? 2 : mode, true);
        }
        NotesDropToManualOrder();
        // The new order is taken from the tree's rows, so this must come before LoadNotes builds
        // the tree again, and the store after it writes the order down.
        StoreNodeIndexes(NotesVT);
        FView->Notes().Store(false);
        UpdatePathString();
        FFindAlreadySorted = false;
        LoadNotes(false, ids.join(u','));
        return;
    }
    if (Data->hasFormat(QString::fromLatin1(NoteTabMimeType))) {
        NoteSwitchTimer->stop();
        TNote* target = NoteOfNode(Target);
        if (!target) return;
        const QStringList parts = QString::fromUtf8(Data->data(QString::fromLatin1(NoteTabMimeType))).split(u'/');
        qint64 idTab = parts.value(1).toLongLong();
        // The page may be the one in the editor; its latest text has to be stored before it is
        // copied or moved.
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
                // Stored before the move, because MoveNoteTab finds the page by reading the
                // database and needs its id there.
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
    // The target is kept as an id, since the import may run later from the timer, after the list
    // has been loaded again.
    FDragTargetNoteId = NoteOfNode(Target) ? NoteOfNode(Target)->idItem() : 0;
    FDragDropMode = mode;
    if (kept.isEmpty()) {
        FDragMessageType = 1;
        // The timer fires only after this handler has returned to the event loop, so the drop is
        // finished before the user is told. Type 1 stands for no usable file, type 2 for only
        // some.
        DragActionTimer->start();
        return;
    }
    if (kept.size() < files.size()) {
        FDragFilesList = kept;
        FDragMessageType = 2;
        DragActionTimer->start();
        return;
    }
    ImportDroppedAtTarget(kept);
}

void TNotesForm::NotesDropToManualOrder() {
    // A drop puts notes where the user wants them: a sorted view would move
    // them straight back.
    if (FView->SortField() == 0) return;
    FView->SetSortField(0);
    FView->Store();
}

void TNotesForm::ImportDroppedAtTarget(const QStringList& Files) {
    // Onto a note: its children; above or below one: its siblings.
    qint64 parent = 0;
    if (FDragTargetNoteId != 0) {
        const qsizetype i = FView->Notes().IndexOfItem(FDragTargetNoteId);
        // A target no longer in the list leaves the parent at 0, and the notes arrive at the top
        // level.
        if (i >= 0) parent = FDragDropMode == 2 ? FDragTargetNoteId : FView->Notes().Get(i)->idParent();
    }
    const QStringList ids = ImportDroppedFiles(Files, GetDefaultidTree(), parent);
    // Above or below a note: the new notes take their places beside it.
    if (ids.isEmpty() || FDragTargetNoteId == 0 || (FDragDropMode != 1 && FDragDropMode != 3)) return;
    try {
        PlaceCopiedNotes(ids, FDragTargetNoteId, FDragDropMode);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    NotesDropToManualOrder();
    ReloadAllNotes();
    LoadNotes(false, ids.join(u','));
}

TNote* CopyNoteInto(TNote& Source, TNoteList& Into, qint32 idTree) {
    // The pages with their rich text and the attachments come along.
    Source.LoadTabs(true);
    Source.GetAttachments().Load(true);
    // Nothing is stored here. The note belongs to Into, and the parent stays 0 until
    // DuplicateNotesInto settles it.
    TNote* copy = Into.AddNew();
    copy->Assign(Source, false);
    copy->SetidParent(0);
    copy->SetidTree(idTree);
    return copy;
}

std::vector<TNote*> DuplicateNotesInto(TNoteList& Notes, const QStringList& IDs, TNoteList& Into, qint32 idTree,
                                       qint64 idParent) {
    const QSet<QString> wanted(IDs.begin(), IDs.end());
    // The sources first: Into may be Notes, which grows below.
    std::vector<TNote*> sources;
    // The result follows the order of Notes and not that of IDs, so a caller wanting tree order
    // must sort Notes first.
    for (qsizetype i = 0; i < Notes.Count(); ++i)
        if (wanted.contains(QString::number(Notes.Get(i)->idItem()))) sources.push_back(Notes.Get(i));
    std::vector<TNote*> copies;
    QHash<qint64, qint64> copyOf;
    for (TNote* source : sources) {
        copies.push_back(CopyNoteInto(*source, Into, idTree));
        copyOf.insert(source->idItem(), copies.back()->idItem());
    }
    // A copy whose source's parent was copied hangs under that copy.
    for (size_t k = 0; k < sources.size(); ++k) {
        // A second pass, so that parents and children may come in any order. If 10 and its child
        // 11 become 50 and 51, then 51 goes under 50, while 50 goes under idParent because the
        // parent of 10 was not copied. The copies' ids are therefore used before they are stored.
        const auto at = copyOf.constFind(sources[k]->idParent());
        copies[k]->SetidParent(at != copyOf.constEnd() ? *at : idParent);
    }
    return copies;
}

QStringList TNotesForm::DuplicateNotes(const QStringList& IDs, qint32 idTree, qint64 idParent) {
    TNoteList& notes = FView->Notes();
    TDB& db = notes.DB();
    // A list of its own keeps the copies out of the window's notes until these are loaded again.
    // It must outlive the loop below, which works with pointers into it.
    TNoteList copies(db);
    // In tree order, so parents come before their children.
    FView->Sort();
    const std::vector<TNote*> made = DuplicateNotesInto(notes, IDs, copies, idTree, idParent);
    QStringList result;
    {
        // All copies share one transaction: if storing one fails, Commit is not reached, so no
        // half-copied tree is committed.
        TWriteTransaction write(db);
        for (TNote* copy : made) {
            copy->Store(true);
            copy->Tabs().Store(true);
            result << QString::number(copy->idItem());
        }
        write.Commit();
    }
    return result;
}

void TNotesForm::PlaceCopiedNotes(const QStringList& Copies, qint64 idTarget, int Mode) {
    if (Copies.isEmpty()) return;
    TDB& db = FView->Notes().DB();
    TNoteList copies(db);
    copies.Load(Copies.join(u','));
    const QSet<qint64> ids = [&] {
        QSet<qint64> out;
        for (const QString& id : Copies) out.insert(id.toLongLong());
        return out;
    }();
    // The top copies (their parent was not copied along), in drop order.
    QList<TNote*> top;
    for (const QString& id : Copies)
        if (auto* copy = static_cast<TNote*>(copies.FindItem(id.toLongLong())); copy && !ids.contains(copy->idParent()))
            top << copy;
    if (top.isEmpty()) return;
    // The first copy speaks for all: callers create the top copies with one common parent and
    // notebook.
    const qint64 idParent = top.first()->idParent();
    const qint32 idTree = top.first()->idTree();
    // Their new siblings in their order; the copies go before the target
    // (above), after it (below), or last (onto, or no target).
    QList<TNote*> siblings;
    TNoteList& notes = FView->Notes();
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* note = notes.Get(i);
        // The copies themselves are left out, because after an import the window's list already
        // holds them and they would be placed twice.
        if (note->idParent() == idParent && note->idTree() == idTree && !ids.contains(note->idItem())) siblings << note;
    }
    // Stable, so siblings with equal indexes keep the order they have in the list.
    std::stable_sort(siblings.begin(), siblings.end(), [](TNote* A, TNote* B) { return A->Index() < B->Index(); });
    qsizetype at = siblings.size();
    if (idTarget != 0 && (Mode == 1 || Mode == 3)) {
        // With siblings A, B, C and target B, above gives 1 and the order A, copies, B, C; below
        // gives 2 and A, B, copies, C. A target not among the siblings leaves the copies at the
        // end.
        for (qsizetype k = 0; k < siblings.size(); ++k)
            if (siblings[k]->idItem() == idTarget) at = Mode == 1 ? k : k + 1;
    }
    QList<TNote*> order;
    for (qsizetype k = 0; k < siblings.size(); ++k) {
        if (k == at) order << top;
        order << siblings[k];
    }
    // The loop stops before the last position, so copies that belong at the end, or have no
    // siblings at all, are added here.
    if (at >= siblings.size()) order << top;
    {
        TWriteTransaction write(db);
        for (qsizetype k = 0; k < order.size(); ++k) {
            // Notes already at their place are not written; for copies put in at 1, sibling 0
            // stays untouched.
            if (order[k]->Index() == k) continue;
            order[k]->SetIndex(qint32(k));
            order[k]->Store(true);
        }
        write.Commit();
    }
}

QStringList TNotesForm::ImportDroppedFiles(const QStringList& Files, qint32 idTree, qint64 idParent) {
    IImportShell* imports = ShellInterface<IImportShell>();
    if (!imports) return {};
    // The import hands back the ids of the notes it made.
    QStringList ids = Files;
    try {
        ShowStatus(GetLangStr(83), int(Files.size()), true);
        // The list goes in as file names and comes back as note ids, so after a failure it must be
        // emptied, or the names would be taken for ids.
        const int count = imports->ImportNoteFiles(ids, idParent, idParent ? 1 : 0, idTree, false);
        HideStatus();
        if (count < 0) ids.clear();
    } catch (const std::exception& e) {
        // The status has to go on this path as well, and before the error is shown.
        HideStatus();
        ids.clear();
        ShowError(QString::fromUtf8(e.what()));
    }
    if (ids.isEmpty()) return ids;
    ReloadAllNotes();
    LoadNotes(false, ids.join(u','));
    return ids;
}

QStringList TNotesForm::DropperDropUp(const QString& Folder) {
    FDragFilesList.clear();
    IExportShell* exports = ShellInterface<IExportShell>();
    TDatabase* db = MainDatabase();
    if (!exports || !db) return FDragFilesList;
    const QStringList ids = GetSelectedIDList(NotesVT, &FView->Notes(), 0);
    for (const QString& id : ids) {
        const qsizetype i = FView->Notes().IndexOfItem(id.toLongLong());
        if (i < 0) continue;
        TNote* note = FView->Notes().Get(i);
        // Two notes with the same title get different file names, so the second does not overwrite
        // the first.
        const QString name = UniqueFileName(QDir(Folder).filePath(ValidFileName(note->Title()) + QStringLiteral(".docx")));
        try {
            // One DOCX file per note, without titles.
            TNoteView single(*db, false, false);
            single.Notes().Load(id);
            single.Notes().LoadTabs(false);
            exports->ExportNotes(single, name, false);
        } catch (const std::exception& e) {
            AddLog(QString::fromUtf8(e.what()));
        }
        // Only files that really exist are handed to the drag; a failed export would otherwise
        // offer a name with nothing behind it.
        if (QFileInfo::exists(name)) FDragFilesList << name;
    }
    return FDragFilesList;
}

void TNotesForm::DropperEndDrag(const QStringList& Files) {
    // From here on NotesVTDragOver accepts files again.
    FDraggedOut = false;
    DragActionTimer->stop();
    // The receiving program reads the files after the drop: they go at
    // program end.
    for (const QString& f : Files) AddDeleteOnExit(f);
    FDragFilesList.clear();
}
