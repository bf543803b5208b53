// The notes window's trees: drag and drop forwarding, and the delegates
// that measure and paint note rows, date-group headers and notebook rows.
#include "modules/notes/NotesTreeView.h"

#include "core/items/Calendar.h"
#include "core/items/Note.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DateTime.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/items/ModuleViews.h"
#include "modules/notes/NotesFrm.h"
#include "core/items/NoteIcon.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// The view turns mouse, drag and paint events into callbacks that its owner sets, and holds back
// the base class where a callback takes over. The two delegates ask the notes form for text,
// rectangles and icons, and paint from the answers. Row height links measuring to painting:
// sizeHint makes a note row two lines high when its tag chips do not fit, and paint reads that
// choice back from the height it is given. A scoped change object limits repainting after rows are
// added or removed. Notebook edits that rebuild or rename are queued until the editor has closed.
const int NoteTreeColors[17] = {0xE6C09A, 0x75D2F3, 0xA0D28A, 0xA6A6F4, 0xD3A6D6, 0xDFD099, 0x7FB8F1, 0xD1A8F2, 0xE1B29F,
                                0xDFAFB4, 0x98B2D4, 0x82DAC1, 0x8BD5AB, 0xC2D488, 0xB5B5F1, 0xCFC9C3, 0x1FFFFFFF};

// Group picks the wording: 0 and 1 are fixed strings, 2 to 6 weekday names, 7 to 11 fixed strings
// again, 12 and 13 month names, and any other value the last string. Count is used only when
// Collapsed is true.
QString NoteDateGroupCaption(int Group, double Today, bool Collapsed, int Count) {
    const QLocale locale;
    QString text;
    // The time of day is cut off so that the day arithmetic below works on whole dates.
    const TDateTime today(std::floor(Today));
    if (Group == 0 || Group == 1) {
        text = GetLangStrItem(6242, Group);
    } else if (Group >= 2 && Group <= 6) {
        // The group number is the distance in days: if today is a Wednesday, group 2 gives Monday.
        text = locale.dayName(TDateTime(today.Value() - Group).ISODayOfWeek(), QLocale::LongFormat);
    } else if (Group >= 7 && Group <= 11) {
        // Groups 7 to 11 continue in the same string list at entries 2 to 6, straight after the
        // two used above.
        text = GetLangStrItem(6242, Group - 5);
    } else if (Group == 12 || Group == 13) {
        int y = 0, m = 0, d = 0;
        today.DecodeDate(y, m, d);
        // Group 12 goes back two months and group 13 three. In January, group 12 gives 1 - 2 = -1,
        // which the loop below lifts to 11, November.
        m -= Group - 10;
        while (m < 1) m += 12;
        text = locale.monthName(m, QLocale::LongFormat);
    } else {
        text = GetLangStrItem(6242, 7);
    }
    if (Collapsed) text += QStringLiteral(" (") + QString::number(Count) + u')';
    return text.toUpper();
}

QFont NotesStaticFont(const QWidget* Tree) {
    QFont f = Tree->font();
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    // A 9 point tree font gives 7, and the floor of 5 keeps small fonts readable. It also covers a
    // font set in pixels, for which Qt reports a point size of -1.
    f.setPointSize(std::max(f.pointSize() - 2, 5));
    return f;
}

namespace {

// Measuring and painting both call this, so they agree on what one line is. The font's height plus
// 6 serves when the program metrics hold no positive row height.
int NotesTreeRowHeight(const QWidget* Tree) {
    const int program = ProgramRowMetrics().TreeRow;
    return program > 0 ? program : QFontMetrics(Tree->font()).height() + 6;
}

} // namespace

// ---- The view ------------------------------------------------------------------------

TNotesTreeView::TNotesTreeView(QWidget* Parent) : TRowsTreeView(Parent) {
    setHeaderHidden(true);
    // Heights differ by row: the note delegate returns zero, one or two lines, or a taller group
    // header. With uniform heights Qt would apply one row's height to all.
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAutoScroll(false);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
}

// Sets FDropMode from the pointer: 0 off any row, 1 in the top quarter, 2 in the middle, 3 in the
// bottom quarter. For a row 24 high with its top at 100, the edge is 6, so y 100 to 105 gives 1,
// 106 to 117 gives 2 and 118 to 123 gives 3.
void TNotesTreeView::UpdateDropMode(const QPoint& Pos) {
    const QModelIndex node = indexAt(Pos);
    if (!node.isValid()) {
        FDropMode = 0;
        return;
    }
    const QRect rect = visualRect(node);
    // The minimum of 2 pixels keeps both edge zones present on very low rows.
    const int edge = std::max(rect.height() / 4, 2);
    if (Pos.y() < rect.top() + edge) FDropMode = 1;
    else if (Pos.y() > rect.bottom() - edge) FDropMode = 3;
    else FDropMode = 2;
}

void TNotesTreeView::dragEnterEvent(QDragEnterEvent* Event) {
    // Every drag is let in here, because Qt sends no move events to a widget that refuses the
    // enter. Whether a place takes the data is decided on each move.
    Event->acceptProposedAction();
}

void TNotesTreeView::dragMoveEvent(QDragMoveEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    // The drop mode is set before either callback runs, so that both find it matching the current
    // position.
    UpdateDropMode(pos);
    // Called for every move, also over places where the drop is then refused.
    if (OnDragMove) OnDragMove(pos);
    const bool copy = Event->modifiers() & Qt::ControlModifier;
    if (OnDragOver && OnDragOver(Event->mimeData(), indexAt(pos), copy)) {
        Event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        Event->accept();
    } else {
        Event->setDropAction(Qt::IgnoreAction);
        Event->ignore();
    }
}

void TNotesTreeView::dragLeaveEvent(QDragLeaveEvent* Event) {
    if (OnDragLeave) OnDragLeave();
    QTreeView::dragLeaveEvent(Event);
}

void TNotesTreeView::dropEvent(QDropEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    UpdateDropMode(pos);
    const bool copy = Event->modifiers() & Qt::ControlModifier;
    const QModelIndex target = indexAt(pos);
    // The question is put again at the drop, with the position and Ctrl key of this event. Without
    // OnDragOver every drop is refused.
    if (!OnDragOver || !OnDragOver(Event->mimeData(), target, copy)) {
        Event->ignore();
        return;
    }
    Event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    Event->accept();
    // The base class is not called, so the model's own drop handling stays out and this callback
    // alone moves or copies the data.
    if (OnDragDrop) OnDragDrop(Event->mimeData(), target, copy);
}

void TNotesTreeView::startDrag(Qt::DropActions Actions) {
    QMimeData* data = OnStartDrag ? OnStartDrag() : nullptr;
    // A null result cancels the drag before it starts, and OnEndDrag is then not called.
    if (!data) return;
    auto* drag = new QDrag(this);
    // The QDrag takes ownership of the data, so it must not be deleted here.
    drag->setMimeData(data);
    // This call returns when the drag is over, dropped or cancelled, so OnEndDrag runs in both
    // cases. The result is not used: unlike the base class, no rows are removed here after a move.
    drag->exec(Actions, Qt::MoveAction);
    if (OnEndDrag) OnEndDrag();
}

void TNotesTreeView::mousePressEvent(QMouseEvent* Event) {
    // When OnClick returns true the press ends here, and the base class neither changes the
    // selection nor prepares a drag.
    if (Event->button() == Qt::LeftButton && OnClick && OnClick(Event->position().toPoint())) {
        Event->accept();
        return;
    }
    QTreeView::mousePressEvent(Event);
}

void TNotesTreeView::paintEvent(QPaintEvent* Event) {
    // The rows are painted first, so whatever OnAfterPaint draws lies on top of them. It works in
    // viewport coordinates.
    QTreeView::paintEvent(Event);
    if (!OnAfterPaint) return;
    QPainter canvas(viewport());
    OnAfterPaint(canvas);
}

// ---- A change of a few rows ---------------------------------------------------------

TNotesRowChange::TNotesRowChange(TNotesTreeView& View)
    : FView(View), FRelaid(View.RelaidChanges()), FScrollX(View.horizontalScrollBar()->value()),
      FScrollY(View.verticalScrollBar()->value()) {
    // The layout counter and scroll positions were taken above, so the object must be created
    // before the rows change. With a hidden view or updates switched off, it does nothing at all.
    FActive = View.isVisible() && View.viewport()->updatesEnabled();
}

// The end of the scope is what triggers the repaint, so the object has to outlive the whole
// change.
TNotesRowChange::~TNotesRowChange() {
    if (!FActive) return;
    QWidget* port = FView.viewport();
    // After a layout of all rows, or a scroll, all shown is painted again.
    if (FView.RelaidChanges() != FRelaid || FView.horizontalScrollBar()->value() != FScrollX ||
        FView.verticalScrollBar()->value() != FScrollY) {
        port->update();
        return;
    }
    // The rows moved on screen as they are; their parents' sub-note counts
    // changed.
    for (const QPersistentModelIndex& parent : std::as_const(FParents)) {
        // A parent noted earlier may itself have been removed since; its persistent index is then
        // invalid.
        if (!parent.isValid()) continue;
        const QRect rect = FView.ShownRowRect(parent);
        // An empty rectangle means there is nothing on screen to repaint for this parent.
        if (!rect.isEmpty()) port->update(rect);
    }
}

// Call this while the row is still in the model, since its parent is read from it. The persistent
// index then follows the parent as rows shift. Top-level rows have no parent count and are passed
// over.
void TNotesRowChange::Removing(const QModelIndex& Row) {
    if (FActive && Row.isValid() && Row.parent().isValid()) FParents.append(QPersistentModelIndex(Row.parent()));
}

// The counterpart of Removing, to be called once the row is in the model and has its parent.
void TNotesRowChange::Added(const QModelIndex& Row) {
    if (FActive && Row.isValid() && Row.parent().isValid()) FParents.append(QPersistentModelIndex(Row.parent()));
}

// ---- Note rows ---------------------------------------------------------------------------

TNotesTreeDelegate::TNotesTreeDelegate(TNotesForm* Form, QAbstractItemView* Tree)
    : TVTEditDelegate(Tree, [Form](QAbstractItemView*, const QModelIndex& Node, int) { return Form->NotesVTCreateEditor(Node); }),
      FForm(Form) {}

QSize TNotesTreeDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    const int kind = NodeMark(Index);
    const int row = NotesTreeRowHeight(FForm->NotesVT);
    // The quick-add node stays in the model but takes no height; paint skips it as well.
    if (IsQuickAddNode(kind)) return QSize(1, 0);
    if (IsGroupNode(kind)) return QSize(Option.rect.width(), row + ScaleByDPI(8));
    TNote* note = FForm->NoteOfNode(Index);
    // Tags hidden for this module by its bit in the HideTags mask cost no second line. Paint tests
    // the same bit before it draws chips.
    if (!note || note->TagsRaw().isEmpty() || (Settings::Options::HideTags.Get() & (1u << miNotes)))
        return QSize(Option.rect.width(), row);
    // Chips that do not fit beside the title go to a second line.
    const int chips = FForm->ChipsWidth(note->GetTags());
    // Chips exactly as wide as the space already count as not fitting. With a row of 22, chips 90
    // wide in a space of 90 give a height of 44.
    return QSize(Option.rect.width(), chips >= FForm->TagChipsRect(Index, true).width() ? 2 * row : row);
}

void TNotesTreeDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    const int kind = NodeMark(Index);
    if (IsQuickAddNode(kind)) return;
    QStyleOptionViewItem opt(Option);
    initStyleOption(&opt, Index);
    const QPalette& pal = opt.palette;
    if (IsGroupNode(kind)) {
        Painter->fillRect(opt.rect, pal.color(QPalette::Base));
        QFont f = opt.font;
        f.setBold(true);
        Painter->setFont(f);
        Painter->setPen(pal.color(QPalette::Text));
        const bool collapsed = !FForm->NotesVT->isExpanded(Index);
        // Children are counted only for a collapsed group, as the caption leaves the number out
        // otherwise.
        const int count = collapsed ? CountChildren(FForm->NotesVT, Index, false) : 0;
        const QString text =
            NoteDateGroupCaption(kind - nkDateGroup, std::floor(TDateTime::Now().Value()), collapsed, count);
        Painter->drawText(opt.rect.adjusted(ScaleByDPI(32) - opt.rect.left() + opt.rect.left(), 0, 0, -5),
                          Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, text);
        return;
    }
    TNote* note = FForm->NoteOfNode(Index);
    if (!note) return;
    opt.text.clear();
    // The style draws just the row's panel, with its selection and hover look; icon, title and the
    // rest are painted by hand over it.
    QApplication::style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, Painter, opt.widget);
    const int row = NotesTreeRowHeight(FForm->NotesVT);
    QRect line = opt.rect;
    // Title, icons and count stay on the first line: a row 44 high with a line of 22 uses only its
    // top half for them.
    line.setHeight(std::min(row, opt.rect.height()));
    Painter->save();
    Painter->setClipRect(opt.rect);
    // The note's icon.
    const TImageList* noteImages = MainImageList(TMainImageList::NotesIL);
    const int image = FForm->FNoteIcons && note->IconIndex() >= 0 ? FForm->FNoteIcons->GetImageListIndex(note->IconIndex()) : -1;
    if (noteImages && image >= 0 && image < noteImages->Count())
        DrawImageAdaptive(*Painter, noteImages, image, line.left() + 2, line.top() + (line.height() - noteImages->Height()) / 2);
    // Ancestors shown only for the quick find's matches are grey.
    QColor text = pal.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
    // This comes after the selection colour and replaces it, so such a row is grey even when
    // selected.
    if (FForm->FQFParents.contains(note->idItem())) text = IsDarkTheme() ? QColor(Qt::gray) : QColor(192, 192, 192);
    Painter->setPen(text);
    Painter->setFont(opt.font);
    // The words marked: the find dialog's for the focused row, else the
    // find box's when it searches titles.
    QString words;
    const QString find = FForm->FindCB->text().trimmed();
    const int field = Settings::Notes::FindField;
    if (!find.isEmpty() && (field == 0 || field == -1)) words = find;
    // The form gives the rectangle relative to the row's top, so it is moved down to the row being
    // painted. Its right side then runs to the row's end, and the strip painted later covers the
    // part under the icons.
    QRect textRect = FForm->NodeTextRect(Index, true).translated(0, line.top());
    textRect.setRight(opt.rect.right());
    DrawHighlightedTagText(*Painter, FForm->NoteDisplayTitle(*note), textRect,
                           DT_SINGLELINE | DT_VCENTER, words);
    // The static count of sub-notes.
    const QString count = FForm->NotesVTStaticText(Index);
    const int client = FForm->NotesVT->viewport()->width();
    // Status icons from the right edge leftwards, over a strip in the
    // tree's colour so that a long title does not run under them.
    const QList<int> icons = TNotesForm::NoteStatusIcons(*note);
    const int w = TNotesForm::StatusIconWidth();
    const int staticWidth = count.isEmpty() ? 0 : FForm->StaticWidth() + 15;
    if (!icons.isEmpty() || !count.isEmpty()) {
        // With a viewport of 300, a StaticWidth of 25 and two icons 18 wide, staticWidth is 40 and
        // the strip starts at 300 - 12 - 40 - 36 = 212. The icons land at 232 and 214, so it
        // begins 2 pixels before the leftmost.
        const int from = client - 12 - staticWidth - w * int(icons.size());
        Painter->fillRect(QRect(from, line.top(), client - from, line.height()),
                          opt.state & QStyle::State_Selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    }
    if (!count.isEmpty()) {
        Painter->setFont(NotesStaticFont(FForm->NotesVT));
        Painter->setPen(pal.color(QPalette::PlaceholderText));
        Painter->drawText(QRect(client - 10 - FForm->StaticWidth(), line.top(), FForm->StaticWidth(), line.height()),
                          Qt::AlignRight | Qt::AlignVCenter, count);
        Painter->setFont(opt.font);
    }
    const TImageList* table = MainImageList(TMainImageList::TableIL);
    int x = client - 10 - staticWidth;
    for (int icon : icons) {
        // The first icon in the list ends up furthest right. The place is used up even when the
        // image list lacks the icon, so the others keep their positions.
        x -= w;
        if (table && icon < table->Count()) DrawImageAdaptive(*Painter, table, icon, x, line.top() + (line.height() - w) / 2);
    }
    // The star shown on hover, at the next place to the left.
    const bool dragging = static_cast<TNotesTreeView*>(FForm->NotesVT)->Dragging();
    // The star is left out during a drag and for notes that are already favourites.
    if (!dragging && !note->Favorite() && (opt.state & QStyle::State_MouseOver)) {
        const QRect star = FForm->NoteFavRect(Index);
        if (table && table->Count() > 32) DrawImageAdaptive(*Painter, table, 32, star.left(), star.top());
        else {
            Painter->setPen(pal.color(QPalette::PlaceholderText));
            Painter->drawText(star, Qt::AlignCenter, QStringLiteral("\u2606"));
        }
    }
    // Chips on the second line of a two-line row, else beside the title.
    if (!note->TagsRaw().isEmpty() && !(Settings::Options::HideTags.Get() & (1u << miNotes))) {
        QRect chips;
        // This reads back the choice made in sizeHint: a height above one line means that the
        // chips were given a second one.
        if (opt.rect.height() > row) {
            chips = QRect(textRect.left(), opt.rect.bottom() - row, client - textRect.left(), row - 3);
        } else {
            // This rectangle too is relative to the row, hence the shift by the row's top.
            chips = FForm->TagChipsRect(Index, true).translated(0, opt.rect.top());
        }
        DrawTagChips(*Painter, chips, note->GetTags(), false, words, false, false);
    }
    Painter->restore();
}

// ---- Notebook rows ------------------------------------------------------------------------

TNotesTreesDelegate::TNotesTreesDelegate(TNotesForm* Form, QObject* Parent) : QStyledItemDelegate(Parent), FForm(Form) {}

QSize TNotesTreesDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    const int row = NotesTreeRowHeight(FForm->TreesVT);
    (void)Index;
    return QSize(Option.rect.width(), row);
}

QString NotesTreesRowCaption(const QFontMetrics& Metrics, const QString& Caption, const QString& Count, int Width) {
    // A width of 120 and a count 20 wide leave 94 for the name at a scale where the gap is 6. An
    // empty count needs no gap.
    const int room = Count.isEmpty() ? Width : Width - Metrics.horizontalAdvance(Count) - ScaleByDPI(6);
    if (Metrics.horizontalAdvance(Caption) <= room) return Caption;
    // A count wider than the row would make the room negative, so it is held at 0.
    return Metrics.elidedText(Caption, Qt::ElideRight, std::max(room, 0));
}

void TNotesTreesDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    QStyleOptionViewItem opt(Option);
    initStyleOption(&opt, Index);
    // The caption is kept before the option's text is cleared, as it is drawn by hand further
    // down.
    const QString caption = opt.text;
    opt.text.clear();
    QApplication::style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, Painter, opt.widget);
    const QPalette& pal = opt.palette;
    const int kind = NodeMark(Index);
    Painter->save();
    Painter->setFont(opt.font);
    QRect rect = opt.rect.adjusted(4, 0, -4, 0);
    if (kind == nkTreeAdd) {
        Painter->setPen(pal.color(QPalette::PlaceholderText));
        Painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(" +  ") + GetLangStr(3955));
        // Each early return after save needs its own restore, or the painter's state would leak
        // into the next row.
        Painter->restore();
        return;
    }
    const TNodeObject object = NodeObject(Index);
    // Rows without a parent are headings: bold, in capitals, with no swatch, count or icon.
    if (!Index.parent().isValid()) {
        QFont f = opt.font;
        f.setBold(true);
        Painter->setFont(f);
        Painter->setPen(pal.color(QPalette::Text));
        Painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, caption.toUpper());
        Painter->restore();
        return;
    }
    auto* tree = dynamic_cast<TTreeInfo*>(object.Item);
    // Two values stand for no colour, and both must be ruled out. The cast gives null for items of
    // another type, which also get no swatch.
    if (tree && tree->Color() != TTreeInfo::NoColor && tree->Color() != int(clNone)) {
        const int size = ScaleByDPI(8);
        const QRect swatch(rect.left(), rect.center().y() - size / 2, size, size);
        Painter->setRenderHint(QPainter::Antialiasing);
        Painter->setBrush(ToQColor(TColor(tree->Color())));
        Painter->setPen(Qt::NoPen);
        Painter->drawEllipse(swatch);
    }
    // The indent applies with or without a swatch, so that all names start at the same place.
    rect.setLeft(rect.left() + ScaleByDPI(14));
    const QString count = FForm->TreesVTCountText(Index);
    // A private or read-only notebook shows its access icon left of the count.
    QString shown = NotesTreesRowCaption(Painter->fontMetrics(), caption, count, rect.width());
    const TImageList* table = MainImageList(TMainImageList::TableIL);
    const int access = FForm->TreesVTAccessIcon(Index);
    if (access >= 0 && table && access < table->Count()) {
        const int w = table->Width();
        // With a right edge of 200, a count 20 wide and an icon of 16, the icon starts at 200 - 20
        // - 16 - 16 = 148. Without a count it starts at 178.
        const int iconLeft = (count.isEmpty() ? rect.right() - 6 : rect.right() - Painter->fontMetrics().horizontalAdvance(count) - 16) - w;
        DrawImageAdaptive(*Painter, table, access, iconLeft, rect.top() + (rect.height() - w) / 2);
        // The name ends before the icon.
        shown = NotesTreesRowCaption(Painter->fontMetrics(), caption, QString(), iconLeft - ScaleByDPI(4) - rect.left());
    }
    // The pen has to be set again here, since drawing a swatch leaves it at NoPen.
    Painter->setPen(pal.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    Painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (!count.isEmpty()) {
        Painter->setPen(pal.color(QPalette::PlaceholderText));
        Painter->drawText(rect, Qt::AlignRight | Qt::AlignVCenter, count);
    }
    Painter->restore();
}

// ---- In-place editing -----------------------------------------------------------------------

QWidget* TNotesTreesDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                                           const QModelIndex& Index) const {
    (void)Option;
    const int kind = NodeMark(Index);
    const TNodeObject object = NodeObject(Index);
    // The add row can always be edited. Elsewhere a null return means no editing: for the account
    // with id 1, for a read-only item, and for a row with neither account nor item.
    if (kind != nkTreeAdd) {
        if (object.Account && object.Account->idAccount() == 1) return nullptr;
        if (object.Item && object.Item->GetReadOnly()) return nullptr;
        if (!object.Account && !object.Item) return nullptr;
    }
    return new QLineEdit(Parent);
}

void TNotesTreesDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
    auto* edit = static_cast<QLineEdit*>(Editor);
    const TNodeObject object = NodeObject(Index);
    if (NodeMark(Index) == nkTreeAdd) {
        // The name a new notebook would get, from a notebook made and dropped.
        TTreeInfo* probe = FForm->FTrees->AddNew();
        edit->setText(probe->GetName());
        // The name was copied into the editor above, so the probe can go. It must not be used
        // after this line.
        FForm->FTrees->Delete(FForm->FTrees->IndexOf(probe));
    }
    else if (object.Account) edit->setText(object.Account->GetName());
    else if (auto* tree = dynamic_cast<TTreeInfo*>(object.Item)) edit->setText(tree->GetName());
    // With all text selected, typing replaces the proposed or current name at once.
    edit->selectAll();
}

void TNotesTreesDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const {
    (void)Model;
    // The cast relies on createEditor, which makes no other kind of editor than QLineEdit.
    const QString text = static_cast<QLineEdit*>(Editor)->text();
    const TNodeObject object = NodeObject(Index);
    // The list is rebuilt after the edit has closed.
    if (NodeMark(Index) == nkTreeAdd) {
        // The text is captured by value, because the editor may be gone when the call runs. With
        // the form as context, Qt drops the call if the form is destroyed first. The text goes on
        // as typed, even when empty.
        QMetaObject::invokeMethod(FForm, [form = FForm, text] { form->TreesVTNewData(text); }, Qt::QueuedConnection);
    } else if (object.Account) {
        // A blank name leaves the account as it was, with nothing stored or reloaded.
        if (text.trimmed().isEmpty()) return;
        object.Account->SetName(text.trimmed());
        object.Account->Store(false);
        // The name is set and stored at once; only the reload of the tree waits for the event
        // loop.
        QMetaObject::invokeMethod(FForm, [form = FForm] { form->LoadTrees(QString()); }, Qt::QueuedConnection);
    } else if (auto* tree = dynamic_cast<TTreeInfo*>(object.Item)) {
        // The id is captured instead of the pointer, since the notebook may be gone by the time
        // the queued call runs. It is looked up again then, and the rename is skipped if it is not
        // found.
        const qint64 id = tree->idItem();
        QMetaObject::invokeMethod(
            FForm,
            [form = FForm, id, text] {
                if (auto* t = static_cast<TTreeInfo*>(form->FTrees->FindItem(id))) form->TreeRenamed(*t, text);
            },
            Qt::QueuedConnection);
    }
}
