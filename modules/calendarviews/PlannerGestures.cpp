// The gestures every calendar view shares: resizing an item's start or end,
// moving or copying the selected items by drag and drop (also between
// views), renaming an item in place after a slow click, and creating an item
// by typing into selected cells. Every gesture ends in the source's
// OnItemSave; the host's handlers may free items on the way, so each step
// checks that the item is still in its source before touching it again.

#include "modules/calendarviews/BasePlanner.h"

#include "core/settings/ActionLog.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlannerSource.h"
#include "ui/foundation/widgets/TagEditFrameBase.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTimerEvent>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <unordered_set>

namespace {

constexpr qint64 GesturesMsPerDay = 86400000;
constexpr double GesturesMinute = 1.0 / 1440.0;

qint64 GesturesMs(double Days) {
    return std::llrint(Days * TDateTime::MSecsPerDay);
}
// The views write whole milliseconds: a drop on 14:00 stores 14:00:00.000.
double GesturesWholeMs(double Days) {
    return double(GesturesMs(Days)) / TDateTime::MSecsPerDay;
}
bool GesturesWholeDays(double Days) {
    return GesturesMs(Days) % GesturesMsPerDay == 0;
}
double GesturesDayPart(double Days) {
    const qint64 ms = GesturesMs(Days);
    qint64 day = ms / GesturesMsPerDay;
    if (ms % GesturesMsPerDay < 0) --day;
    return double(day);
}
// A cell's length in whole minutes: rounded first, as a 30-minute cell made
// of doubles may come to a hair below 30 minutes.
int GesturesCellMinutes(TDateTime Start, TDateTime End) {
    return int(GesturesMs(End.Value() - Start.Value()) / 60000);
}
// An item the view works on across the host's handlers. Once the host has
// freed anything, the address may belong to a new item: the lease ends.
class GesturesLease {
public:
    GesturesLease(TSPCustomSource* Source, TSPPlanItem* Item)
        : FSource(Source), FItem(Item), FFreed(Source ? Source->FreedCount() : 0) {}
    bool Alive() const {
        return FSource && FItem && FSource->FreedCount() == FFreed && FSource->Contains(FItem);
    }
    TSPPlanItem* Item() const { return FItem; }

private:
    QPointer<TSPCustomSource> FSource;
    TSPPlanItem* FItem;
    quint64 FFreed;
};
// How far a drop on the cell moves the pressed item: onto a day cell it
// keeps its time of day, onto a timed cell its start becomes the cell's.
double GesturesDropDelta(TDateTime CellStart, TDateTime CellEnd, const TSPPlanItem* Pressed) {
    if (!Pressed) return 0;
    if (GesturesWholeDays(CellStart) && GesturesWholeDays(CellEnd))
        return CellStart.Value() - GesturesDayPart(Pressed->StartTime());
    return CellStart.Value() - Pressed->StartTime().Value();
}
// The widget is the frame or lies inside it, pop-up windows of its own included.
bool GesturesInside(const QWidget* Widget, const QWidget* Frame) {
    for (const QWidget* w = Widget; w; w = w->parentWidget())
        if (w == Frame) return true;
    return false;
}
// No top margin, a left margin of 3; the document stays unmodified.
void GesturesTrimMargins(QTextEdit* Edit) {
    QTextDocument* doc = Edit->document();
    const bool modified = doc->isModified();
    doc->setDocumentMargin(0);
    QTextFrameFormat margins = doc->rootFrame()->frameFormat();
    margins.setTopMargin(0);
    margins.setLeftMargin(3);
    doc->rootFrame()->setFrameFormat(margins);
    doc->setModified(modified);
}

} // namespace

bool TSPBasePlanner::HoldsItem(const TSPPlanItem* Item) const {
    return FSource && Item && FSource->Contains(Item);
}

bool TSPBasePlanner::SaveItem(TSPPlanItem* Item) {
    TSPCustomSource* source = Item->Source();
    if (!source) {
        Item->AcceptChanges();
        return true;
    }
    const GesturesLease lease(source, Item);
    source->DoItemSave(Item);
    // The host may have refilled the source: only a held item takes its saved copy.
    if (!lease.Alive()) return false;
    Item->AcceptChanges();
    return true;
}

// --- Cursor and resizing --------------------------------------------------------

void TSPBasePlanner::ChooseCursor(int X, int Y) {
    TSPPlanItem* item = FItemUnderMouse;
    if (item && FAllowResize && !item->ReadOnly && CanModify()) {
        switch (GetItemHit(item, QPoint(X, Y))) {
        case ihLeft:
        case ihRight:
            setCursor(Qt::SizeHorCursor);
            return;
        case ihTop:
        case ihBottom:
            setCursor(Qt::SizeVerCursor);
            return;
        case ihSelect:
            setCursor(Qt::SizeAllCursor);
            return;
        default:
            break;
        }
    }
    unsetCursor();
}

void TSPBasePlanner::ItemMouseMove(Qt::KeyboardModifiers, int X, int Y) {
    if (!CanModify()) return;
    if (FItemResize != irNone) {
        if (FItemUnderMouse) ResizeMove(X, Y);
        return;
    }
    int col, row;
    GetCellAtPos(X, Y, col, row);
    if (!IsValidCell(col, row)) return;
    EndEdit(false);
    TSPPlanItem* item = FItemUnderMouse;
    if (!item || item->ReadOnly || SelectedCount() == 0) return;
    if (GetItemHit(item, QPoint(X, Y)) == ihNone) return;
    // Unscaled pixels, not the platform's drag distance.
    if (std::abs(X - FLastMouseDownPos.x()) <= 5 && std::abs(Y - FLastMouseDownPos.y()) <= 5) return;
    StartItemDrag();
}

void TSPBasePlanner::ResizeMove(int X, int Y) {
    TSPPlanItem* item = FItemUnderMouse;
    int col, row;
    QRect cell;
    GetCellAtPos(X, Y, col, row, cell);
    ItemToEditCol = col;
    ItemToEditRow = row;
    TDateTime cs, ce;
    GetCellTimes(col, row, cs, ce);
    // The fine step, in minutes, on half-hour and hour cells: the quarter
    // hour under the pointer.
    std::optional<int> fine;
    if (col >= 0 && row >= 0 && row < FRowCount) {
        const int minutes = GesturesCellMinutes(cs, ce);
        if (minutes == 30 || minutes == 60) {
            const int n = minutes / 15;
            const int h = FRowHeights[size_t(row)];
            const double f = h > 0 ? double(Y - cell.y() - 1) / double(h) : 0.0;
            const double lead = FItemResize == irEnd ? double(30 / minutes) : 0.2;
            fine = minutes * int(std::trunc(n * (f + lead))) / n;
        }
    }
    bool allowed = !item->ReadOnly;
    if (allowed && FGroupBy != grNone)
        if (TSPPlannerResource* resource = GetResourceAt(col, row)) allowed = resource->Name() == item->Resource();
    if (!allowed) return;
    auto moveAnchor = [&] {
        FStartSelectCol = FFocusCol = col;
        FStartSelectRow = FFocusRow = row;
        QRect selection;
        selection.setCoords(col, row, col, row);
        SetSelection(selection);
    };
    if (FItemResize == irStart) {
        if (!(cs.Value() > 0 && GesturesMs(item->EndTime()) > GesturesMs(cs))) return;
        double start;
        if (fine) {
            start = cs.Value() + *fine * GesturesMinute;
        } else {
            TDateTime as, ae;
            GetCellTimes(FStartSelectCol, FStartSelectRow, as, ae);
            start = item->StartTime().Value() + cs.Value() - as.Value();
        }
        start = GesturesWholeMs(start);
        if (GesturesMs(start) >= GesturesMs(item->EndTime())) return;
        const GesturesLease lease(FSource, item);
        item->SetStartTime(start);
        if (!lease.Alive()) return;
        moveAnchor();
    } else if (FItemResize == irEnd) {
        if (!(ce.Value() >= 0 && GesturesMs(ce) > GesturesMs(item->StartTime()))) return;
        double end;
        if (fine) {
            end = ce.Value() + (*fine - 45) * GesturesMinute;
        } else {
            TDateTime as, ae;
            GetCellTimes(FStartSelectCol, FStartSelectRow, as, ae);
            end = item->EndTime().Value() + ce.Value() - ae.Value();
        }
        end = GesturesWholeMs(end);
        if (GesturesMs(end) <= GesturesMs(item->StartTime())) return;
        const GesturesLease lease(FSource, item);
        item->SetEndTime(end);
        if (!lease.Alive()) return;
        moveAnchor();
    }
}

void TSPBasePlanner::FinishResize() {
    if (FItemResize == irNone) return;
    FItemResize = irNone;
    if (TSPPlanItem* item = FItemUnderMouse)
        if (HoldsItem(item)) SaveItem(item);
}

void TSPBasePlanner::CancelResize() {
    if (FItemResize == irNone) return;
    FItemResize = irNone;
    // Until the release, moves neither resize nor drag.
    FGestureEnded = true;
    if (TSPPlanItem* item = FItemUnderMouse)
        if (HoldsItem(item)) item->Revert();
}

// --- Dragging --------------------------------------------------------------

Qt::DropAction TSPBasePlanner::ExecDrag(QDrag* Drag) {
    return Drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void TSPBasePlanner::StartItemDrag() {
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(PlanItemsMimeType), QByteArray());
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(mime);
    QPointer<TSPBasePlanner> self(this);
    FClickTimer.stop();
    ItemToEdit = nullptr;
    FDragging = true;
    if (OnStartDrag) OnStartDrag(this);
    if (self && drag) ExecDrag(drag);
    if (!self) return;
    FDragging = false;
    // The drag took the release: nothing more happens until the next press.
    FLeftPressed = false;
    FGestureEnded = true;
    if (OnEndDrag) OnEndDrag(this);
    if (drag) drag->deleteLater();
}

void TSPBasePlanner::DragOver(QObject* Source, int X, int Y, TDragState State, bool& Accept) {
    FClickTimer.stop();
    const double oldOffset = DragOffset;
    const QString oldResource = DragResourceName;
    const TSPBasePlanner* oldPlanner = FDragPlanner;
    DragOffset = 0;
    DragResourceName.clear();
    auto* planner = dynamic_cast<TSPBasePlanner*>(Source);
    FDragPlanner = planner;
    if (State == dsDragMove && planner) {
        Accept = false;
        int col, row;
        GetCellAtPos(X, Y, col, row);
        if (planner->SelectedCount() > 0 && IsValidCell(col, row)) {
            Accept = true;
            if (FGroupBy != grNone && FResources.Count() > 0) {
                const QString first = planner->GetSelectedItems(0)->Resource();
                for (int i = 1; i < planner->SelectedCount() && Accept; ++i)
                    Accept = planner->GetSelectedItems(i)->Resource() == first;
            }
            if (Accept)
                if (TSPPlannerResource* resource = GetResourceAt(col, row)) DragResourceName = resource->Name();
        }
        if (Accept) {
            TDateTime cs, ce;
            GetCellTimes(col, row, cs, ce);
            TSPPlanItem* pressed = planner->ItemUnderMouse() ? planner->ItemUnderMouse() : planner->GetSelectedItems(0);
            DragOffset = GesturesDropDelta(cs, ce, pressed);
        }
    }
    // A view that may not change refuses every planner's items, whatever the host says.
    const bool refused = planner && !CanModify();
    if (refused) Accept = false;
    DragAcceptItems = Accept;
    if (OnDragOver) {
        bool host = true;
        QPointer<TSPBasePlanner> self(this);
        OnDragOver(this, Source, X, Y, State, host);
        if (!self) return;
        Accept = host && !refused;
        if (DragAcceptItems) DragAcceptItems = Accept;
    }
    if (!Accept) DragOffset = 0;
    if (DragOffset != oldOffset || DragResourceName != oldResource || FDragPlanner != oldPlanner) SourceChanged();
}

void TSPBasePlanner::DragDrop(QObject* Source, int X, int Y) {
    const bool laidOutForDrag = FDragPlanner || DragOffset != 0 || !DragResourceName.isEmpty();
    FDragPlanner = nullptr;
    DragOffset = 0;
    DragResourceName.clear();
    QPointer<TSPBasePlanner> self(this);
    if (OnDragDrop) OnDragDrop(this, Source, X, Y);
    if (!self) return;
    auto* from = dynamic_cast<TSPBasePlanner*>(Source);
    QPointer<TSPCustomSource> target = FSource;
    if (from && target && CanModify() && from->SelectedCount() > 0) {
        int col, row;
        GetCellAtPos(X, Y, col, row);
        QString resName;
        if (TSPPlannerResource* resource = GetResourceAt(col, row)) resName = resource->Name();
        TDateTime cs, ce;
        GetCellTimes(col, row, cs, ce);
        TSPPlanItem* pressed = from->ItemUnderMouse() ? from->ItemUnderMouse() : from->GetSelectedItems(0);
        const double delta = GesturesDropDelta(cs, ce, pressed);
        const bool wholeDays = GesturesWholeDays(delta);
        QPointer<TSPCustomSource> origin = from->Source();
        bool copy = origin != target;
        if (CopyOnDrop && !copy)
            copy = FGroupBy != grNone && resName != from->GetSelectedItems(0)->Resource();
        const bool grouped = FGroupBy != grNone && FResources.Count() > 0;
        std::vector<GesturesLease> items;
        for (int i = 0; i < from->SelectedCount(); ++i)
            items.emplace_back(origin, from->GetSelectedItems(i));
        target->BeginUpdate();
        for (const GesturesLease& held : items) {
            // Items the host freed on the way are skipped.
            if (!target || !held.Alive()) continue;
            TSPPlanItem* p = held.Item();
            // A move leaves read-only items where they are; a copy may take them.
            if (!copy && p->ReadOnly) continue;
            const bool wasAllDay = p->AllDayEvent();
            TSPPlanItem* t = p;
            if (copy) {
                t = target->Add();
                t->Assign(p);
            }
            const GesturesLease placed(target, t);
            t->SetAllDayEvent(row < 0 || (wasAllDay && wholeDays));
            if (!placed.Alive()) continue;
            const double start = GesturesWholeMs(t->StartTime().Value() + delta);
            const double end = GesturesWholeMs(t->EndTime().Value() + delta);
            t->MoveBy(start - t->StartTime().Value());
            // Exactly whole milliseconds (each setter is silent when nothing changes).
            if (placed.Alive()) t->SetStartTime(start);
            if (placed.Alive()) t->SetEndTime(end);
            if (grouped && placed.Alive()) t->SetResource(resName);
            if (placed.Alive()) SaveItem(t);
        }
        if (target) target->EndUpdate();
    }
    if (self && laidOutForDrag) SourceChanged();
}

void TSPBasePlanner::dragEnterEvent(QDragEnterEvent* Event) {
    const QPoint pt = Event->position().toPoint();
    QObject* source = Event->source();
    FDragSource = source;
    bool accept = false;
    DragOver(source, pt.x(), pt.y(), dsDragEnter, accept);
    // Planners' items are judged on every move that follows.
    if (accept || dynamic_cast<TSPBasePlanner*>(source))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TSPBasePlanner::dragMoveEvent(QDragMoveEvent* Event) {
    const QPoint pt = Event->position().toPoint();
    QObject* source = Event->source();
    FDragSource = source;
    bool accept = false;
    DragOver(source, pt.x(), pt.y(), dsDragMove, accept);
    if (accept) {
        Event->setDropAction(Qt::MoveAction);
        Event->accept();
    } else {
        Event->ignore();
    }
}

void TSPBasePlanner::dragLeaveEvent(QDragLeaveEvent*) {
    const QPoint pt = mapFromGlobal(QCursor::pos());
    bool accept = false;
    DragOver(FDragSource, pt.x(), pt.y(), dsDragLeave, accept);
    FDragSource = nullptr;
    // The items are laid out where they are again.
    if (FDragPlanner) {
        FDragPlanner = nullptr;
        SourceChanged();
    }
}

void TSPBasePlanner::dropEvent(QDropEvent* Event) {
    const QPoint pt = Event->position().toPoint();
    FDragSource = nullptr;
    DragDrop(Event->source(), pt.x(), pt.y());
    Event->setDropAction(Qt::MoveAction);
    Event->accept();
}

// --- In-place editing --------------------------------------------------------

void TSPBasePlanner::Click() {
    if (OnClick) OnClick(this);
    ItemToEdit = nullptr;
    if (FNoEdits || !CanModify() || SelectedCount() != 1) return;
    TSPPlanItem* item = GetSelectedItems(0);
    if (item != FItemUnderMouse || item->ReadOnly || FItemHit != ihContent) return;
    ItemToEdit = item;
    FClickTimer.start(QApplication::doubleClickInterval(), this);
}

void TSPBasePlanner::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() != FClickTimer.timerId()) {
        QWidget::timerEvent(Event);
        return;
    }
    FClickTimer.stop();
    TSPPlanItem* item = ItemToEdit;
    ItemToEdit = nullptr;
    if (item && hasFocus() && !FDragging && item == FItemUnderMouse) EditItem(item);
}

bool TSPBasePlanner::Editing() const {
    return Editor && !Editor->isHidden() && EditedItem;
}

void TSPBasePlanner::EditItem(TSPPlanItem* Item) {
    if (Editing() && EditedItem != Item) EndEdit(true);
    ItemToEdit = nullptr;
    if (!Item || !CanModify() || Item->ReadOnly || !HoldsItem(Item)) return;
    const QRect r = GetEditRect(Item, ItemToEditCol, ItemToEditRow);
    if (r.width() <= 0 || r.height() <= 0) return;
    if (!Editor) {
        TSPInplaceEdit* frame = CreateTagEditFrame(this);
        if (!frame) {
            AddLog(QStringLiteral("Calendar view: no rich-text field is available for editing in place"));
            return;
        }
        frame->hide();
        frame->setFocusPolicy(Qt::NoFocus);
        QTextEdit* edit = frame->RichViewEdit();
        edit->setFrameShape(QFrame::NoFrame);
        edit->setLineWrapMode(QTextEdit::WidgetWidth);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setFocusPolicy(Qt::ClickFocus);
        frame->FOnKeyDown = [this](QKeyEvent* Event) {
            switch (Event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                EndEdit(true);
                return true;
            case Qt::Key_Escape:
                EndEdit(false);
                return true;
            default:
                return false;
            }
        };
        Editor = frame;
    }
    EditedItem = Item;
    TSPInplaceEdit* frame = Editor;
    QTextEdit* edit = frame->RichViewEdit();
    frame->setGeometry(r);
    const bool intoTitle = !Item->Title().isEmpty() || Item->Notes().isEmpty();
    frame->SetText(intoTitle ? Item->Title() : Item->Notes());
    GesturesTrimMargins(edit);
    frame->show();
    frame->raise();
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    QObject::disconnect(FEditorFocus);
    FEditorFocus = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget*, QWidget* Now) { EditorFocusChanged(Now); });
}

void TSPBasePlanner::EditorFocusChanged(QWidget* Now) {
    // No widget (another program took the focus) and the editor's own
    // pop-ups (completion list, context menu) are no focus loss.
    if (!Now || !Editing() || QApplication::activePopupWidget()) return;
    if (GesturesInside(Now, Editor)) return;
    EndEdit(true);
}

void TSPBasePlanner::CloseEditorWidget(TSPInplaceEdit* Frame) {
    if (!Frame) return;
    if (Editor == Frame) Editor = nullptr;
    QObject::disconnect(FEditorFocus);
    if (GesturesInside(QApplication::focusWidget(), Frame)) setFocus(Qt::OtherFocusReason);
    Frame->hide();
    // Later: the frame may be inside its own key handler.
    Frame->deleteLater();
}

void TSPBasePlanner::EndEdit(bool Accept) {
    QPointer<TSPInplaceEdit> frame = Editor;
    TSPPlanItem* item = EditedItem;
    const bool isNew = EditingNewItem;
    const bool open = frame && !frame->isHidden() && item;
    // Cleared first: the host's handlers below may reach the view again.
    QObject::disconnect(FEditorFocus);
    Editor = nullptr;
    EditedItem = nullptr;
    EditingNewItem = false;
    ItemToEdit = nullptr;
    if (open) {
        QPointer<TSPCustomSource> source = FSource;
        const GesturesLease lease(source, item);
        if (Accept) {
            const QString text = frame->GetText();
            // Taking the focus back ends nothing more: the edit is closed already.
            if (GesturesInside(QApplication::focusWidget(), frame)) setFocus(Qt::OtherFocusReason);
            if (lease.Alive()) {
                if (!item->Title().isEmpty() || item->Notes().isEmpty())
                    item->SetTitle(text);
                else
                    item->SetNotes(text);
                if (lease.Alive()) SaveItem(item);
            } else {
                AddLog(QStringLiteral("Calendar view: the item edited in place was removed; the text is not stored"));
            }
        } else if (isNew && lease.Alive()) {
            source->Delete(source->IndexOf(item));
        }
    }
    CloseEditorWidget(frame);
}

void TSPBasePlanner::KeyPress(const QString& Text) {
    if (Text.isEmpty() || Text[0].unicode() < 32 || SelectedCount() > 0 || Editing()) return;
    QString resource;
    TDateTime start, end;
    if (!AllowNewItem(resource, start, end)) return;
    QPointer<TSPCustomSource> source = FSource;
    source->BeginUpdate();
    TSPPlanItem* item = source->AddItem(resource, {}, {}, {}, GesturesWholeMs(start), GesturesWholeMs(end),
                                        FSelection.top() == -1, false, clNone, bsBusy, -1, {});
    const GesturesLease lease(source, item);
    AddToSelected(item);
    DoInsertItem(item);
    if (source) source->EndUpdate();
    if (!lease.Alive()) return;
    if (IsItemVisible(item)) {
        EditingNewItem = true;
        ItemToEditCol = FSelection.left();
        ItemToEditRow = FSelection.top();
        EditItem(item);
        if (Editing() && EditedItem == item) {
            // The frame's typing rules apply to the first letter too.
            QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, Text);
            QApplication::sendEvent(Editor->RichViewEdit(), &typed);
            return;
        }
        EditingNewItem = false;
    }
    if (lease.Alive()) source->Delete(source->IndexOf(item));
}

bool TSPBasePlanner::AllowNewItem(QString& ResourceName, TDateTime& StartTime, TDateTime& EndTime) {
    ResourceName.clear();
    StartTime = 0;
    EndTime = 0;
    if (!CanModify()) return false;
    TDateTime s1, e1, s2, e2;
    GetCellTimes(FSelection.left(), FSelection.top(), s1, e1);
    GetCellTimes(FSelection.right(), FSelection.bottom(), s2, e2);
    TSPPlannerResource* first = GetResourceAt(FSelection.left(), FSelection.top());
    TSPPlannerResource* last = GetResourceAt(FSelection.right(), FSelection.bottom());
    const TDateTime end = first != last ? e1 : e2;
    if (!(s1.Value() >= 0 && end.Value() >= 0 && s1.Value() < end.Value())) return false;
    if (first) ResourceName = first->Name();
    StartTime = s1;
    EndTime = end;
    return true;
}

// ---- the items a view lays out while a drag passes over it ------------------------------

bool TSPBasePlanner::ExactlyOneDay(const TSPPlanItem* Item) {
    return std::llrint((Item->EndTime().Value() - Item->StartTime().Value()) * TDateTime::MSecsPerDay) == 86400000;
}

void TSPBasePlanner::PlaceSourceAndDraggedItems(double From, double To,
                                                const std::function<void(TSPPlanItem* Item, double Offset)>& Place) {
    TSPCustomSource* source = Source();
    TSPBasePlanner* drag = DragPlanner();
    const double offset = DragOffset;
    auto overlapsShifted = [&](const TSPPlanItem* Item) {
        return Item->StartTime().Value() + offset < To && Item->EndTime().Value() + offset > From;
    };
    // A single dragged all-day item of one day moves as a whole day.
    const bool singleDay = drag && drag->SelectedCount() == 1 && drag->GetSelectedItems(0)->AllDayEvent() &&
                           ExactlyOneDay(drag->GetSelectedItems(0));
    std::unordered_set<const TSPPlanItem*> placedShifted;
    if (source) {
        const int count = source->Count();
        for (int i = 0; i < count; ++i) {
            // The items lie apart in memory, each with its texts: their
            // times are asked for a few items ahead of the one laid out.
            if (i + 8 < count) PrefetchObject(source->Items(i + 8), 48);
            TSPPlanItem* item = source->Items(i);
            if (!drag) {
                if (item->StartTime().Value() < To && item->EndTime().Value() > From) Place(item, 0);
                continue;
            }
            if (item->EndTime().Value() <= From) continue;
            if (drag->Source() != source || !drag->IsItemSelected(item)) {
                Place(item, 0);
            } else if (singleDay && overlapsShifted(item)) {
                Place(item, offset);
                placedShifted.insert(item);
            }
        }
    }
    // Every dragged item the pass above did not show is shown where it would
    // land: the items of another planner's source (a single day of one
    // included) and one of this source's that ends before the range.
    if (drag)
        for (int i = 0; i < drag->SelectedCount(); ++i) {
            TSPPlanItem* item = drag->GetSelectedItems(i);
            if (!placedShifted.count(item) && overlapsShifted(item)) Place(item, offset);
        }
}
