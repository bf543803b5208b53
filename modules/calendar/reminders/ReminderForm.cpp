/*
 * Shows the due reminders in a window with an active and a snoozed tab, where the user can snooze,
 * dismiss, open, complete or delete them. The scheduler reaches the window through
 * TReminderWindowHost, which creates the form on the first need; the form answers through the
 * scheduler and the host's optional service functions. The list model holds plain pointers into
 * the scheduler's due list, so a row has to go before its reminder does. Columns and sorting come
 * from two views that live from FormShow to FormHide, and FCurrentView points at the one of the
 * shown tab. A command writes the database first, then the reminders, then the rows.
 */
#include "modules/calendar/reminders/ReminderForm.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/items/Invitations.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/Note.h"
#include "core/items/ReminderStates.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "modules/calendar/ItemsCompletion.h"
#include "modules/calendar/reminders/ReminderTabs.h"
#include "modules/calendar/reminders/ReminderView.h"
#include "modules/frames/RemBeforeDlg.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QCursor>
#include <QDeadlineTimer>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <cmath>

namespace Reminders {

namespace {

// The window's rectangle kept per desktop size.
const QString ReminderFormBoundsKey = QStringLiteral("Reminder");
// The parameter holds minutes joined by commas, such as 15,60,5, with the latest choice first.
// FormHide writes it and LoadLastReminders reads it back.
const QString ReminderFormLastRemindersParam = QStringLiteral("LastReminders");
// This caps what is stored and what is listed, and the snooze delegate uses it to find the row
// that gets the separator.
constexpr int ReminderFormMaxRecent = 3;
// Item data of the entry that opens the time dialog. Being negative it can't clash with a
// duration, and SnoozeButtonClick turns it down with its test for a positive number.
constexpr int ReminderFormCustomEntry = -1;
// The fixed snooze durations in minutes.
constexpr int ReminderFormFixedMinutes[] = {5,   10,  15,  30,   45,   60,   120,  180,
                                            240, 360, 720, 1440, 2880, 4320, 10080};

// The last two decimal digits of a field id tell the kind of field, so 3, 103 and 203 all count as
// a subject.
bool ReminderFormIsSubject(qint32 idField) {
    return idField % 100 == 3;
}
// FieldAt gives 0 when there is no field, which matches neither this test nor the one for the
// subject.
bool ReminderFormIsType(qint32 idField) {
    return idField % 100 == 1;
}

// Weighted brightness from 0 (black) to 1 (white); no colour counts as the window's colour. Pure
// yellow gives 0.299 + 0.587 = 0.886 and pure blue 0.114, so a dark theme writes black on the
// first and white on the second.
double ReminderFormBrightness(TColor Color) {
    const TColor rgb = ResolveColor(Color == clNone ? clWindow : Color);
    return (0.299 * RedOf(rgb) + 0.587 * GreenOf(rgb) + 0.114 * BlueOf(rgb)) / 255.0;
}

// The colour square of an event or to-do's subject; clNone for none.
TColor ReminderFormSquareColor(const TReminder& R) {
    const TItemType kind = ItemTypeOfID(R.idTask);
    // Without a category colour there is no square at all, not even for an event that would show
    // its calendar's colour.
    if (R.CategoryColor == clNone) return clNone;
    // The square shows the colour that ReminderRowColor does not use for the row: with DisplCat 0
    // the row has the category's colour and the square the calendar's, otherwise the other way
    // round.
    if (kind == itTask) return Settings::Tasks::DisplCat != 0 ? R.CategoryColor : R.CalendarColor;
    if (kind == itToDo) return Settings::ToDos::DisplCat != 0 ? R.CategoryColor : clNone;
    return clNone;
}

// The keep-on-top button's push pin, drawn here: a round head, a collar
// and a needle, in the text colour.
QIcon ReminderFormPinIcon(const QColor& Color) {
    const int size = ScaleByDPI(16);
    QPixmap pin(size, size);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn on it.
    pin.fill(Qt::transparent);
    QPainter p(&pin);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on all coordinates and the pen width are in a grid of 16 by 16 units, whatever the
    // real pixel size is.
    p.scale(size / 16.0, size / 16.0);
    p.setPen(QPen(Color, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 10), QPointF(8, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(Color);
    p.drawRoundedRect(QRectF(4.5, 8.5, 7, 2), 1, 1);
    p.drawEllipse(QRectF(5, 1.5, 6, 7));
    return QIcon(pin);
}

QPixmap ReminderFormTableImage(int Index) {
    TImageList* images = MainImageList(TMainImageList::TableIL);
    // An index outside the list gives a null pixmap, which the callers test for before they draw.
    if (!images || Index < 0 || Index >= images->Count()) return {};
    return images->Pixmap(Index);
}

} // namespace

// Keeps a row between one and two default heights. With a default of 20, a text of 8 gives 15 and
// is raised to 20, a text of 15 gives 22, and a text of 60 gives 70 and is cut to 40.
int ReminderRowHeight(int TextHeight, int DefaultRowHeight) {
    const int wanted = TextHeight > DefaultRowHeight ? TextHeight + 10 : TextHeight + 7;
    return std::clamp(wanted, DefaultRowHeight, 2 * DefaultRowHeight);
}

// Background of a whole row. Kinds other than events and to-dos return clNone, and the delegate
// then leaves the list's own background in place.
TColor ReminderRowColor(const TReminder& Reminder) {
    switch (ItemTypeOfID(Reminder.idTask)) {
    case itTask:
        return Settings::Tasks::DisplCat == 0 ? Reminder.CategoryColor : Reminder.CalendarColor;
    case itToDo:
        return Settings::ToDos::DisplCat == 0 ? Reminder.CategoryColor : Reminder.CalendarColor;
    default:
        return clNone;
    }
}

// ---- The list's rows ------------------------------------------------------------------

// The rows of the shown tab: due reminders owned by the scheduler, never by
// the model; the scheduler drops a reminder's rows before it frees it.
class TReminderListModel : public QAbstractTableModel {
public:
    // The form is the parent that frees the model and also the source of the current view, which
    // the model asks for anew on each call.
    TReminderListModel(TReminderForm& Form) : QAbstractTableModel(&Form), FForm(Form) {}

    // Changed only through SortRows, Clear, Append and RemoveAt, which tell the tree about it. A
    // direct change would leave the tree with stale indexes.
    std::vector<TReminder*> Rows;

    // The rows have no children, so a valid parent gets 0 and the tree stays a flat list.
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override {
        return Parent.isValid() ? 0 : int(Rows.size());
    }
    // Counts the hidden fields too, and gives 0 while there is no view. Whoever changes
    // FCurrentView therefore has to reset the model, as BuildColumns and FormHide do.
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override {
        if (Parent.isValid() || !FForm.FCurrentView) return 0;
        return int(FForm.FCurrentView->Fields().Count());
    }
    // Column is the logical column, which equals the field's position in the view's list even
    // after the user has moved the columns.
    qint32 FieldAt(int Column) const {
        if (!FForm.FCurrentView || Column < 0 || Column >= FForm.FCurrentView->Fields().Count()) return 0;
        return FForm.FCurrentView->Fields().Get(Column)->idField();
    }
    // Gives nullptr for a row out of range, so callers can pass the row of an index without
    // checking it first.
    TReminder* At(int Row) const { return Row >= 0 && Row < int(Rows.size()) ? Rows[size_t(Row)] : nullptr; }
    // Compares pointers, not ids, and gives -1 when the reminder is not listed in the shown tab.
    // SelectRow accepts that -1 and does nothing.
    int RowOf(const TReminder* R) const {
        for (size_t i = 0; i < Rows.size(); ++i)
            if (Rows[i] == R) return int(i);
        return -1;
    }

    QVariant data(const QModelIndex& Index, int Role) const override {
        TReminder* r = Index.isValid() ? At(Index.row()) : nullptr;
        if (!r) return {};
        const qint32 field = FieldAt(Index.column());
        switch (Role) {
        case Qt::DisplayRole:
            return ReminderFieldText(*r, field);
        case Qt::UserRole:
            return r->idReminder;
        default:
            return {};
        }
    }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
        if (Orientation != Qt::Horizontal || !FForm.FCurrentView || Section >= columnCount()) return {};
        TField* field = FForm.FCurrentView->Fields().Get(Section);
        // The type column has a picture in place of a caption; its name is still given in the tool
        // tip.
        const bool type = ReminderFormIsType(field->idField());
        switch (Role) {
        case Qt::DisplayRole:
            return type ? QString() : field->Name().toUpper();
        case Qt::DecorationRole:
            if (type) {
                const QPixmap image = ReminderFormTableImage(4);
                if (!image.isNull()) return image;
            }
            return {};
        case Qt::ToolTipRole:
            return GetLangStr(2320).replace(QStringLiteral("%s"), field->Name());
        default:
            return {};
        }
    }
    // The view's sort fields decide; the header's column and order were
    // written into the view already.
    void sort(int /*Column*/, Qt::SortOrder /*Order*/) override { SortRows(); }

    // Sorts by the view's comparison and keeps the order of reminders that compare equal, then
    // moves the tree's selection and current row along with their reminders.
    void SortRows() {
        TReminderView* view = FForm.FCurrentView;
        if (!view || Rows.size() < 2) return;
        // Has to come before the rows move: on this signal the selection model notes its selection
        // as persistent indexes, which are corrected below.
        emit layoutAboutToBeChanged();
        // The old order is needed to learn which reminder a persistent index stood for. If row 2
        // held a reminder that now sorts to row 0, its index is moved from 2 to 0.
        const std::vector<TReminder*> before = Rows;
        std::stable_sort(Rows.begin(), Rows.end(),
                         [view](TReminder* a, TReminder* b) { return view->CompareReminders(*a, *b) < 0; });
        // Fetched after the signal above, so that the indexes the selection model has just made
        // are included.
        const QModelIndexList old = persistentIndexList();
        QModelIndexList moved;
        for (const QModelIndex& i : old) {
            const int row = RowOf(before[size_t(i.row())]);
            moved << index(row, i.column());
        }
        changePersistentIndexList(old, moved);
        emit layoutChanged();
    }
    // Leaves the rows as they are and makes the tree ask for columns and cells again. The tree
    // loses its selection and current row by it.
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    void Clear() {
        beginResetModel();
        Rows.clear();
        endResetModel();
    }
    // Adds at the end without sorting; the caller sorts once it has added all its rows.
    void Append(TReminder* R) {
        beginInsertRows(QModelIndex(), int(Rows.size()), int(Rows.size()));
        Rows.push_back(R);
        endInsertRows();
    }
    // Row must be valid, since it is used unchecked. The reminder itself is not touched.
    void RemoveAt(int Row) {
        beginRemoveRows(QModelIndex(), Row, Row);
        Rows.erase(Rows.begin() + Row);
        endRemoveRows();
    }

private:
    TReminderForm& FForm;
};

namespace {

// Cells: the list's background, the row colour, the type image, the
// subject's colour square, priority image and mini-markup text.
class TReminderCellDelegate : public QStyledItemDelegate {
public:
    TReminderCellDelegate(TReminderForm& Form, TReminderListModel& Model)
        : QStyledItemDelegate(&Form), FForm(Form), FModel(Model) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        TReminder* r = FModel.At(Index.row());
        if (!r) return;
        QTreeView* tree = FForm.RemindersVT;
        const qint32 field = FModel.FieldAt(Index.column());
        QRect cell = Option.rect;
        const bool highlighted = Option.state & QStyle::State_Selected;
        const TColor color = ReminderRowColor(*r);
        PaintTreeCellBackground(tree, *Painter, Index, Index.column(), cell, false, clNone, false, false,
                                true, Option.state);
        // The colour goes over the background only on unselected rows, so the selection stays
        // visible on a coloured row.
        if (!highlighted && color != clNone) Painter->fillRect(Option.rect, ToQColor(color));

        // In a light theme the palette's colour stands. In a dark theme the brightness of the row
        // colour decides, and a row without one is judged by the window's colour.
        QColor text = Option.palette.color(QPalette::Text);
        if (highlighted)
            text = Option.palette.color(QPalette::HighlightedText);
        else if (IsDarkTheme())
            text = ReminderFormBrightness(color) >= 0.5 ? QColor(Qt::black) : QColor(Qt::white);

        QRect area = Option.rect;
        const QHeaderView* header = tree->header();
        // The outermost columns get three pixels of margin. They are found by their visual place,
        // since the user can move columns and the logical numbers don't follow.
        if (header->visualIndex(Index.column()) == 0) area.setLeft(area.left() + 3);
        if (Index.column() == header->logicalIndex(header->count() - 1)) area.setRight(area.right() - 3);

        // Pen and font are put back at the end, because the same painter goes on to other cells.
        Painter->save();
        Painter->setPen(text);
        Painter->setFont(Option.font);
        if (ReminderFormIsType(field)) {
            // The image index is looked up once and kept on the reminder, so that repainting the
            // list does not ask for it again. The flag is set whatever the result was, so a
            // missing image is not looked up again either.
            if (!r->TypeImageLoaded) {
                r->TypeImage = GetItemTypeImageIndex(FForm.Scheduler().ReminderDB(), r->idTask);
                r->TypeImageLoaded = true;
            }
            const QPixmap image = ReminderFormTableImage(r->TypeImage);
            if (!image.isNull()) {
                // The size in logical pixels is the one to centre by; on a scaled display the
                // pixmap's raw size would be too large.
                const QSize size = image.deviceIndependentSize().toSize();
                Painter->drawPixmap(area.left() + 4, area.top() + (area.height() - size.height()) / 2, image);
            }
        } else {
            QRect textArea = area.adjusted(6, 2, 0, 0);
            // Runs before the text is drawn, because it narrows textArea by the room of the square
            // and the priority image.
            if (ReminderFormIsSubject(field)) LayoutSubject(*Painter, *r, area, textArea);
            const QString value = ReminderFieldText(*r, field);
            if (ReminderFormIsSubject(field))
                DrawHighlightedTagText(*Painter, value, textArea, DT_WORDBREAK, QString());
            else
                Painter->drawText(textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, value);
        }
        Painter->restore();
        // Drawn last, so that the row's colour does not cover the lines.
        PaintTreeRowLines(tree, *Painter, Index, Option.rect, true, false, true, false);
    }

    // The colour square at the right and the priority image at the left
    // take their room out of the subject's text area.
    void LayoutSubject(QPainter& Painter, TReminder& R, const QRect& Area, QRect& TextArea) const {
        // Reminders of other kinds keep the full text area.
        const TItemType kind = ItemTypeOfID(R.idTask);
        if (kind != itTask && kind != itToDo) return;
        const TColor square = ReminderFormSquareColor(R);
        if (square != clNone) {
            const int size = ScaleByDPI(13);
            // Centred in the default row height, not in the cell, so that the square stays beside
            // the first line of a wrapped subject. With a row of 25 and a square of 13 it starts 6
            // pixels down.
            const int top = Area.top() + (FForm.DefaultRowHeight() - size) / 2;
            DrawColorSquare(Painter, Area.right() - ScaleByDPI(14), top, size, square);
            TextArea.setRight(TextArea.right() - ScaleByDPI(16));
        }
        // Priority 0 has no image, and the text then starts at its usual place.
        if (R.Priority != 0) {
            const QPixmap image = ReminderFormTableImage(PriorityImageIndex(R.Priority));
            if (!image.isNull()) {
                const QSize size = image.deviceIndependentSize().toSize();
                Painter.drawPixmap(TextArea.left(),
                                   Area.top() + (FForm.DefaultRowHeight() - size.height()) / 2, image);
                // An image 16 pixels wide moves the text from 6 to 24 pixels inside the area: 6 +
                // 16 + 2.
                TextArea.setLeft(TextArea.left() + size.width() + 2);
            }
        }
    }

    // The tree takes the largest height of a row's cells. All columns but the subject answer with
    // the default height, so the wrapped subject decides how tall the row gets.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const int rowHeight = FForm.DefaultRowHeight();
        TReminder* r = FModel.At(Index.row());
        const qint32 field = FModel.FieldAt(Index.column());
        if (!r) return {20, rowHeight};
        if (ReminderFormIsType(field)) return {20, rowHeight};
        const QString value = ReminderFieldText(*r, field);
        const QFontMetrics metrics(Option.font);
        if (!ReminderFormIsSubject(field)) return {metrics.horizontalAdvance(value) + 6, rowHeight};
        // The subject wraps at its column's width.
        const int width = std::max(20, FForm.RemindersVT->header()->sectionSize(Index.column()) - 6);
        // Measuring the markup needs a painter. Nothing is drawn to be seen, so an image of one
        // pixel is enough.
        QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&scratch);
        painter.setFont(Option.font);
        // The rectangle is made far taller than any row, so that the text is measured whole;
        // ReminderRowHeight then limits the result.
        const int textHeight = CalcTagTextHeight(painter, value, QRect(0, 0, width, 100000), DT_WORDBREAK);
        return {metrics.horizontalAdvance(value) + 6, ReminderRowHeight(textHeight, rowHeight)};
    }

private:
    TReminderForm& FForm;
    TReminderListModel& FModel;
};

// The snooze box's entries: the text 6 pixels in, a frame round the
// selected one, a line between the recent and the fixed durations.
class TReminderSnoozeDelegate : public QStyledItemDelegate {
public:
    // Keeps references to the form's two fields, not copies, so the separator follows each refill
    // of the box without a call to this delegate.
    TReminderSnoozeDelegate(QComboBox& Box, const bool& Separator, const QStringList& Recent)
        : QStyledItemDelegate(&Box), FBox(Box), FSeparator(Separator), FRecent(Recent) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        Painter->save();
        Painter->fillRect(Option.rect, Option.palette.color(QPalette::Base));
        // The entries are painted entirely here, so the grey of a disabled box has to be chosen
        // here as well.
        Painter->setPen(FBox.isEnabled() ? Option.palette.color(QPalette::Text) : QColor(Qt::gray));
        const QRect text = Option.rect.adjusted(ScaleByDPI(6), 0, 0, 0);
        Painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, Index.data(Qt::DisplayRole).toString());
        if (Option.state & QStyle::State_Selected) {
            Painter->setPen(Option.palette.color(QPalette::Highlight));
            // An outline is drawn one pixel beyond the rectangle's width and height, hence the -1;
            // otherwise the frame would reach into the next entry.
            Painter->drawRect(Option.rect.adjusted(0, 0, -1, -1));
        }
        // The line lies on the top edge of the first fixed duration. With two recent entries in
        // rows 0 and 1 it is drawn in row 2; with none there is no line.
        const int recent = std::min(int(FRecent.size()), ReminderFormMaxRecent);
        if (FSeparator && recent > 0 && Index.row() == recent) {
            Painter->setPen(QColor(218, 218, 218));
            Painter->drawLine(Option.rect.left() + ScaleByDPI(7), Option.rect.top(), Option.rect.right(),
                              Option.rect.top());
        }
        Painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        // A lower limit only: a larger font still gets the height it asks for.
        size.setHeight(std::max(size.height(), ScaleByDPI(23)));
        return size;
    }

private:
    QComboBox& FBox;
    const bool& FSeparator;
    const QStringList& FRecent;
};

} // namespace

// ---- The host ----------------------------------------------------------------------------

TReminderWindowHost::TReminderWindowHost(TReminderScheduler& Scheduler) : FScheduler(&Scheduler) {
    // From here on the scheduler can call this host. The form is not created yet.
    FScheduler->SetWindow(this);
    // What needs no main window is there from the start.
    FServices.UpdateActiveModule = [] { UpdateActiveFormData(); };
    // A duration of 0 keeps the alert going until the window becomes active.
    FServices.Alert = [](QWidget* Window) { QApplication::alert(Window, 0); };
    // Before and Exact come back through the references. SnoozeListChosen reads an Exact that is
    // not empty as a chosen moment, otherwise Before as a duration in days.
    FServices.SelectSnoozeTime = [](QWidget* Owner, TDateTime& Before, TDateTime& Exact) {
        return SelectReminderTime(Owner, Before, 927, Exact, false);
    };
    FServices.SetItemsCompletion = [](TDB& DB, const QString& IDs, int Percent) {
        ::SetItemsCompletion(DB, IDs, Percent);
    };
}

TReminderWindowHost::~TReminderWindowHost() {
    // Closes the form while the scheduler is still attached, since hiding it stores settings in
    // the scheduler's database.
    Close();
    // Detaches only itself; if another host has registered in the meantime, that one stays.
    if (FScheduler->Window() == this) FScheduler->SetWindow(nullptr);
}

// Gives nullptr before the first show and after Close, so callers have to test it.
TReminderForm* TReminderWindowHost::Form() const {
    return FForm.data();
}

// Creates the form if needed, puts it in place and shows it. Reload also loads the due reminders
// anew and refills the list; without it the caller adds the rows itself, as ShowOne does.
void TReminderWindowHost::ShowReminderWindow(bool Reload, bool Focus) {
    if (!FForm) FForm = new TReminderForm(*this);
    TReminderForm& form = *FForm;
    form.EnableControls();

    // The saved place, pulled onto a screen and up to the smallest size.
    QRect rect = FitRectToScreen(Settings::Layout::WindowBounds(ReminderFormBoundsKey));
    // The saved size may be below the minimum. With a minimum of 660 by 160, a saved 500 by 300
    // becomes 660 by 300.
    rect.setSize(rect.size().expandedTo(form.minimumSize()));
    // A window that is already visible stays where the user has put it.
    if (!form.isVisible()) {
        // Hidden, the flag changes without a round of hide and show.
        form.ApplyAlwaysOnTop();
        form.setGeometry(rect);
    }
    // Takes away just the minimised flag, so a maximised window comes back maximised.
    // RemoveSelected and DismissAll leave the flag set when they hide the window.
    if (form.windowState() & Qt::WindowMinimized)
        form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
    // Showing runs FormShow, which creates the views. It has to happen before FillList, which
    // sorts by the current view.
    form.show();
    form.raise();
    if (Focus) form.RemindersVT->setFocus(Qt::OtherFocusReason);
    if (Reload) {
        // Painting is held back until the list is complete, so the empty list in between is not
        // seen.
        form.RemindersVT->setUpdatesEnabled(false);
        FScheduler->LoadActiveReminders(false);
        form.FillList(0);
        form.RemindersVT->setUpdatesEnabled(true);
        form.UpdateStatusCount();
    }
}

bool TReminderWindowHost::IsShown() const {
    return FForm && FForm->isVisible();
}

// Adds one reminder that has come due. In a batch the rows are added unsorted and without an
// alert, and a single Flash at the end does both.
void TReminderWindowHost::ShowOne(TReminder& Reminder, bool Focus, bool Batch) {
    if (!IsShown()) ShowReminderWindow(false, Focus);
    TReminderForm& form = *FForm;
    // A reminder that comes due belongs on the active tab, so the snoozed tab is left first. The
    // refill may list this reminder already; AddRow replaces such a row and makes no second one.
    if (form.TabIndex() == 1) {
        form.SetTabIndex(0);
        form.FillList(0);
    }
    form.RemindersVT->setUpdatesEnabled(false);
    form.AddRow(Reminder, !Batch);
    form.RemindersVT->setUpdatesEnabled(true);
    if (!Batch) form.FlashReminderWindow();
}

// Ends a batch of ShowOne calls: the rows are sorted once, and captions, count and alert follow
// once.
void TReminderWindowHost::Flash() {
    if (!FForm) return;
    FForm->SortList();
    FForm->FlashReminderWindow();
}

// Fills the list again from the due list and keeps the focus on idReminder where it is listed; 0
// asks for no particular row. With nothing due the window is emptied and hidden.
void TReminderWindowHost::Refill(qint64 idReminder) {
    if (!FForm) return;
    if (FScheduler->DueReminders().empty()) {
        FForm->ClearList();
        FForm->hide();
        return;
    }
    FForm->FillList(idReminder);
}

// Gives 0 without a window or a focused row. Refill accepts this 0 and then selects the first row.
qint64 TReminderWindowHost::FocusedReminderID() const {
    if (!FForm) return 0;
    TReminder* r = FForm->FocusedReminder();
    return r ? r->idReminder : 0;
}

void TReminderWindowHost::RemoveRows(qint64 idReminder) {
    if (FForm) FForm->RemoveRowsOf(idReminder);
}

void TReminderWindowHost::ClearRows() {
    if (FForm) FForm->ClearList();
}

// The status count is kept up even while no form exists; the scheduler's number then goes straight
// to the service.
void TReminderWindowHost::UpdateCount() {
    if (FForm)
        FForm->UpdateStatusCount();
    else if (FServices.StatusCount)
        FServices.StatusCount(FScheduler->ActiveCount());
}

void TReminderWindowHost::Close() {
    // Hidden first, so the recent durations and the columns are stored
    // while the connection is still there.
    if (FForm && FForm->isVisible()) FForm->hide();
    // Deleting a null pointer does nothing, so Close can be called again, as the destructor does
    // after an earlier Close.
    delete FForm.data();
    FForm = nullptr;
}

// ---- The window ---------------------------------------------------------------------------

TReminderForm::TReminderForm(TReminderWindowHost& Host) : TLanguageForm(nullptr, Qt::Window), FHost(&Host) {
    setObjectName(QStringLiteral("ReminderForm"));
    // Comes up beside the user's work without taking the keyboard from it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing it while the main window sits in the tray does not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(GetLangStr(845));
    setMinimumSize(660, 160);
    resize(652, 216);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    RemindersTC = NewReminderTabs(this, 2);
    RemindersTC->setFixedHeight(std::max(26, RemindersTC->sizeHint().height()));
    layout->addWidget(RemindersTC);

    RemindersVT = new QTreeView(this);
    RemindersVT->setObjectName(QStringLiteral("RemindersVT"));
    RemindersVT->setRootIsDecorated(false);
    RemindersVT->setItemsExpandable(false);
    RemindersVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    RemindersVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    RemindersVT->setAllColumnsShowFocus(true);
    // Wrapped subjects make rows of different height, so the tree must ask the delegate for every
    // row.
    RemindersVT->setUniformRowHeights(false);
    // Mouse moves are needed without a pressed button, for the hints and for the hand cursor over
    // links.
    RemindersVT->setMouseTracking(true);
    RemindersVT->setContextMenuPolicy(Qt::CustomContextMenu);
    RemindersVT->setWordWrap(true);
    auto* header = new TViewHeader(RemindersVT);
    RemindersVT->setHeader(header);
    // A header that is set by hand is not clickable by itself, and without this sectionClicked
    // would not arrive.
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    FModel = new TReminderListModel(*this);
    // The tree gets its selection model here, so the selection signals further down can only be
    // connected after this line.
    RemindersVT->setModel(FModel);
    RemindersVT->setItemDelegate(new TReminderCellDelegate(*this, *FModel));
    layout->addWidget(RemindersVT, 1);

    Shape1 = new QFrame(this);
    Shape1->setFrameShape(QFrame::HLine);
    Shape1->setFixedHeight(1);
    layout->addWidget(Shape1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(49);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(8, 10, 8, 10);
    PinBtn = new QToolButton(Panel1);
    PinBtn->setObjectName(QStringLiteral("PinBtn"));
    PinBtn->setCheckable(true);
    PinBtn->setAutoRaise(true);
    PinBtn->setFixedSize(20, 20);
    // The caption of its language text is its hint; the button shows the pin.
    PinBtn->setToolButtonStyle(Qt::ToolButtonIconOnly);
    PinBtn->setIcon(ReminderFormPinIcon(palette().color(QPalette::ButtonText)));
    SetTag(PinBtn, -4004);
    RemindBtn = new QPushButton(Panel1);
    RemindBtn->setObjectName(QStringLiteral("RemindBtn"));
    RemindBtn->setFixedHeight(29);
    RemindBtn->setMinimumWidth(100); // wider when its caption needs it
    RemindBtn->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    SetTag(RemindBtn, -927);
    RemindCB = new QComboBox(Panel1);
    RemindCB->setObjectName(QStringLiteral("RemindCB"));
    RemindCB->setFixedWidth(141);
    RemindCB->setItemDelegate(new TReminderSnoozeDelegate(*RemindCB, FRecentSeparator, FLastReminders));
    ShowBtn = new QToolButton(Panel1);
    ShowBtn->setObjectName(QStringLiteral("ShowBtn"));
    ShowBtn->setFixedHeight(29);
    ShowBtn->setMinimumWidth(124); // wider when its caption needs it
    ShowBtn->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The face of the button and its arrow work apart: the face sends clicked and repeats the
    // current mode, the arrow opens the menu.
    ShowBtn->setPopupMode(QToolButton::MenuButtonPopup);
    ShowBtn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    SetTag(ShowBtn, -8508);
    DismissBtn = new QPushButton(Panel1);
    DismissBtn->setObjectName(QStringLiteral("DismissBtn"));
    DismissBtn->setFixedHeight(29);
    DismissBtn->setMinimumWidth(92); // wider when its caption needs it
    DismissBtn->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    SetTag(DismissBtn, -49);
    DismissAllBtn = new QPushButton(Panel1);
    DismissAllBtn->setObjectName(QStringLiteral("DismissAllBtn"));
    DismissAllBtn->setFixedHeight(29);
    DismissAllBtn->setMinimumWidth(100); // wider when its caption needs it
    DismissAllBtn->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    SetTag(DismissAllBtn, -50);
    buttons->addWidget(PinBtn);
    buttons->addWidget(RemindBtn);
    buttons->addWidget(RemindCB);
    buttons->addStretch(1);
    buttons->addWidget(ShowBtn);
    buttons->addWidget(DismissBtn);
    buttons->addWidget(DismissAllBtn);
    layout->addWidget(Panel1);

    // Runs from FormShow to FormHide. Whether it runs also tells FormCanResize that the window's
    // place may be stored.
    Timer1 = new QTimer(this);
    Timer1->setInterval(200);

    ReminderPM = new QMenu(this);
    // The actions start without text; LanguageChanged at the end of the constructor sets it, and
    // sets it again when the language changes.
    ShowItem2MI = ReminderPM->addAction(QString(), this, [this] { OpenItem(); });
    GotoItem2MI = ReminderPM->addAction(QString(), this, [this] { GotoItem(); });
    ReminderPM->addSeparator();
    MarkCompleteMI = ReminderPM->addAction(QString(), this, [this] { MarkComplete(); });
    DeleteMI = ReminderPM->addAction(QString(), this, [this] { DeleteItems(); });
    ShowPM = new QMenu(this);
    // The drop-down's action becomes the button's own.
    GotoItemMI = ShowPM->addAction(QString(), this, [this] {
        Settings::Options::RemShowItemMode = false;
        UpdateShowButton();
        GotoItem();
    });
    ShowItemMI = ShowPM->addAction(QString(), this, [this] {
        Settings::Options::RemShowItemMode = true;
        UpdateShowButton();
        OpenItem();
    });
    ShowBtn->setMenu(ShowPM);

    connect(Timer1, &QTimer::timeout, this, [this] { TimerTick(); });
    connect(PinBtn, &QToolButton::clicked, this, [this] { TogglePin(); });
    connect(RemindBtn, &QPushButton::clicked, this, [this] { SnoozeButtonClick(); });
    // The signal comes only from a choice of the user, so refilling the box from code does not
    // start a snooze.
    connect(RemindCB, &QComboBox::activated, this, [this](int Index) { SnoozeListChosen(Index); });
    connect(DismissBtn, &QPushButton::clicked, this, [this] { DismissSelected(); });
    connect(DismissAllBtn, &QPushButton::clicked, this, [this] { DismissAll(); });
    connect(ShowBtn, &QToolButton::clicked, this, [this] { ShowButtonClick(); });
    connect(RemindersVT->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateActions(); });
    // The focused row can change while the selection stays the same, and deleting and completing
    // depend on the focused row.
    connect(RemindersVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateActions(); });
    connect(RemindersVT, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { RowPopup(P); });
    connect(RemindersVT, &QAbstractItemView::doubleClicked, this, [this] { ListDoubleClick(); });
    connect(header, &QHeaderView::sectionClicked, this, [this](int Column) { HeaderClicked(Column); });
    // A wider or narrower subject wraps anew: the rows take their heights again.
    connect(header, &QHeaderView::sectionResized, RemindersVT, [this] { RemindersVT->doItemsLayout(); });
    connect(header, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) { FieldsPopup(P); });
    SetReminderTabHandlers(
        RemindersTC, [this] { TabChanging(); }, [this] { TabChanged(); });
    // Two filters are needed: keys arrive at the tree itself, mouse events at its viewport.
    RemindersVT->installEventFilter(this);
    RemindersVT->viewport()->installEventFilter(this);

    // Comes after all widgets and actions exist, because it writes to nearly all of them. It also
    // reads the recent durations for the snooze box.
    LanguageChanged();
    UpdateActions();
}

TReminderForm::~TReminderForm() {
    HideItemHint();
    // The list draws through the views: it goes first.
    RemindersVT->setModel(nullptr);
    FCurrentView = nullptr;
}

void TReminderForm::LanguageChanged() {
    TLanguageForm::LanguageChanged();
    SetReminderTabCaption(RemindersTC, 0, GetLangStr(908));
    ShowItem2MI->setText(GetLangStr(846));
    GotoItem2MI->setText(GetLangStr(8508));
    MarkCompleteMI->setText(GetLangStr(892));
    DeleteMI->setText(GetLangStr(34));
    GotoItemMI->setText(GetLangStr(8508));
    ShowItemMI->setText(GetLangStr(846));
    RemindCB->setToolTip(GetLangStr(849));
    UpdateShowButton();
    UpdateCaptions();
    // The durations are listed as text in the current language, so the entries are built anew.
    FillSnoozeList();
    if (FModel && FModel->columnCount() > 0)
        emit FModel->headerDataChanged(Qt::Horizontal, 0, FModel->columnCount() - 1);
}

// ---- Showing and hiding -------------------------------------------------------------------

void TReminderForm::showEvent(QShowEvent* Event) {
    TLanguageForm::showEvent(Event);
    // A spontaneous event comes from the desktop, for instance on restoring a minimised window,
    // and needs no new set-up. An existing FActiveView marks a window that is set up already,
    // which ApplyAlwaysOnTop relies on.
    if (!Event->spontaneous() && !FActiveView) FormShow();
}

void TReminderForm::hideEvent(QHideEvent* Event) {
    TLanguageForm::hideEvent(Event);
    // A minimised window is hidden by the desktop, not by the program.
    if (!Event->spontaneous() && FActiveView && !isVisible()) FormHide();
}

void TReminderForm::closeEvent(QCloseEvent* Event) {
    // The close box hides; the reminders stay due.
    Event->ignore();
    // The window is kept for the next reminder; hiding it runs FormHide, which stores the layout
    // and frees the views.
    hide();
}

void TReminderForm::FormShow() {
    // The window's flag was set before it was shown (ShowReminderWindow).
    {
        const QSignalBlocker block(PinBtn);
        PinBtn->setChecked(Settings::Options::RemAlwaysOnTop);
    }
    if (Settings::Layout::ReminderMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    QFont formFont = font();
    const int size = Settings::Layout::FontSize.Get();
    // The stored size is kept within 6 and 12 points: 4 becomes 6, 9 stays 9 and 14 becomes 12.
    formFont.setPointSize(size > 11 ? 12 : std::max(6, size));
    setFont(formFont);

    if (TDB* db = Scheduler().ReminderDB()) {
        // Each tab has a view of its own, so columns, widths and sorting are kept apart. The flag
        // tells the snoozed one.
        FActiveView = std::make_unique<TReminderView>(*db, false);
        FSnoozedView = std::make_unique<TReminderView>(*db, true);
        FActiveView->Load(0);
        FSnoozedView->Load(0);
    }
    // Stays null when there is no database. The model then has no columns, and the column code
    // returns early.
    FCurrentView = TabIndex() == 1 ? FSnoozedView.get() : FActiveView.get();
    static_cast<TViewHeader*>(RemindersVT->header())->SetView(FCurrentView);

    RemindersVT->setFont(formFont);
    // A font 16 pixels high gives rows of 21. The delegate takes its row heights and the place of
    // the images from this value, so it is set before the columns are built.
    FDefaultRowHeight = QFontMetrics(formFont).height() + 5;
    RemindCB->view()->setFont(formFont);
    UpdateShowButton();
    // From here on moving or resizing the window stores its place.
    Timer1->start();
    BuildColumns();
}

void TReminderForm::FormHide() {
    if (!FLastReminders.isEmpty() || FLastRemindersLoaded) {
        if (TDB* db = Scheduler().ReminderDB()) {
            // Stored in the order of the list, latest first, so that the next start offers the
            // last duration at the top.
            const QStringList keep = FLastReminders.mid(0, ReminderFormMaxRecent);
            try {
                WriteParam2(*db, ReminderFormLastRemindersParam, keep.join(u','), 0);
            } catch (const std::exception& e) {
                // Losing the recent durations is no reason to keep the window.
                LogDiagnosticLine(QStringLiteral("Reminders"),
                                  QStringLiteral("Recent snooze durations not stored: %1")
                                      .arg(QString::fromUtf8(e.what())));
            }
        }
    }
    if (FCurrentView) {
        // A failure is logged and goes no further, so that the clean-up below still runs and the
        // views are freed.
        try {
            SaveColumnsToView(RemindersVT->header(), *FCurrentView);
        } catch (const std::exception& e) {
            LogDiagnosticLine(
                QStringLiteral("Reminders"),
                QStringLiteral("Column layout not stored: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    // Kept apart from the bounds, since FormCanResize stores no rectangle while the window is
    // maximised.
    Settings::Layout::ReminderMaximized = bool(windowState() & Qt::WindowMaximized);
    // Also keeps later moves of the hidden window from being stored as its place.
    Timer1->stop();
    HideItemHint();
    ClearHintCache();
    // The order matters: first the pointer, then the header's view, then a reset that leaves the
    // model without columns. Only then are the views freed, so that nothing reads a view that is
    // gone.
    FCurrentView = nullptr;
    static_cast<TViewHeader*>(RemindersVT->header())->SetView(nullptr);
    FModel->Reset();
    FActiveView.reset();
    FSnoozedView.reset();
}

void TReminderForm::resizeEvent(QResizeEvent* Event) {
    TLanguageForm::resizeEvent(Event);
    FormCanResize();
}

void TReminderForm::moveEvent(QMoveEvent* Event) {
    TLanguageForm::moveEvent(Event);
    FormCanResize();
}

void TReminderForm::FormCanResize() {
    // A maximised or minimised rectangle is not the place to come back to, and before FormShow the
    // window is still being set up.
    if (!Timer1->isActive() || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) return;
    const QScreen* shown = screen();
    if (!shown) return;
    const QRect screenRect = shown->geometry();
    const QRect r = geometry();
    // Allows six pixels more than the screen. On a screen 1920 wide a window of 1926 is stored,
    // one of 1927 is not.
    if (r.width() <= screenRect.width() + 6 && r.height() <= screenRect.height() + 6)
        Settings::Layout::SetWindowBounds(ReminderFormBoundsKey, r);
}

void TReminderForm::BuildColumns() {
    // Done even without a view, so that the tree drops the old columns. Selection and current row
    // are lost, so the list is usually filled right after.
    FModel->Reset();
    QHeaderView* header = RemindersVT->header();
    if (!FCurrentView) return;
    TFieldList& fields = FCurrentView->Fields();
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        TField* f = fields.Get(i);
        RemindersVT->setColumnHidden(int(i), !f->Visible());
        // A field without a stored width keeps the header's own.
        if (f->Width() > 0) RemindersVT->setColumnWidth(int(i), f->Width());
    }
    // The stored order of the columns.
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        // The stored index is the visual place, while the loop counts logical columns. If field 2
        // has index 0, its section moves from place 2 to 0 and the first two shift to the right.
        const int index = fields.Get(i)->Index();
        if (index >= 0 && index < header->count() && header->visualIndex(int(i)) != index)
            header->moveSection(header->visualIndex(int(i)), index);
    }
    SetHeaderSort(header, *FCurrentView);
}

// ---- Rows ---------------------------------------------------------------------------------

bool TReminderForm::ShownTabSnoozed() const {
    return TabIndex() == 1;
}

int TReminderForm::TabIndex() const {
    // Any answer other than 1 counts as the active tab, so callers meet only 0 and 1.
    return ReminderTabIndex(RemindersTC) == 1 ? 1 : 0;
}

QString TReminderForm::TabCaption(int Index) const {
    return ReminderTabCaption(RemindersTC, Index);
}

// Does what a click on the tab does: stores the columns, switches, and fills the list with the
// other tab's reminders.
void TReminderForm::ChooseTab(int Index) {
    if (TabIndex() == Index) return;
    TabChanging();
    SetReminderTabIndex(RemindersTC, Index);
    TabChanged();
}

// Switches view and columns but leaves the rows to the caller, so FillList has to follow, as in
// ShowOne.
void TReminderForm::SetTabIndex(int Index) {
    if (TabIndex() == Index) return;
    // The columns are stored before the switch, while FCurrentView and the header still belong to
    // the tab being left.
    TabChanging();
    SetReminderTabIndex(RemindersTC, Index);
    FCurrentView = Index == 1 ? FSnoozedView.get() : FActiveView.get();
    static_cast<TViewHeader*>(RemindersVT->header())->SetView(FCurrentView);
    BuildColumns();
}

void TReminderForm::TabChanging() {
    if (FCurrentView) SaveColumnsToView(RemindersVT->header(), *FCurrentView);
}

void TReminderForm::TabChanged() {
    FCurrentView = TabIndex() == 1 ? FSnoozedView.get() : FActiveView.get();
    // The header and the columns take over the new view before the list is filled, because filling
    // sorts by that view.
    static_cast<TViewHeader*>(RemindersVT->header())->SetView(FCurrentView);
    BuildColumns();
    FillList(0);
}

std::vector<TReminder*> TReminderForm::ListedReminders() const {
    // Returns a copy of the list, but the reminders in it still belong to the scheduler.
    return FModel->Rows;
}

TReminder* TReminderForm::FocusedReminder() const {
    const QModelIndex current = RemindersVT->currentIndex();
    return current.isValid() ? FModel->At(current.row()) : nullptr;
}

void TReminderForm::SelectRow(int Row) {
    QItemSelectionModel* selection = RemindersVT->selectionModel();
    // Out of range is simply ignored, so the -1 of RowOf and row 0 of an empty list can be passed
    // in.
    if (Row < 0 || Row >= FModel->rowCount()) return;
    const QModelIndex index = FModel->index(Row, 0);
    // Makes the row the current one and the only selected one.
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TReminderForm::ClearHintCache() {
    // No reminder is meant by 0, so the next mouse move over a row fetches its text again.
    FHintRemID = 0;
    FHintRemText.clear();
    FHintURL.clear();
    FHintURLText.clear();
}

void TReminderForm::EnableControls() {
    const bool any = !Scheduler().DueReminders().empty();
    // Switches the panel's controls on or off as a whole. UpdateActions at the end then narrows
    // this by the selection, so it has to come second.
    for (QWidget* control : Panel1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        control->setEnabled(any);
    RemindersVT->setEnabled(any);
    UpdateActions();
}

// Rebuilds the rows of the shown tab from the due list. The row of idReminder gets the focus when
// it is on this tab; otherwise, and for 0, the first row does.
void TReminderForm::FillList(qint64 idReminder) {
    ClearHintCache();
    RemindersVT->setUpdatesEnabled(false);
    FModel->Clear();
    const bool snoozed = ShownTabSnoozed();
    TReminder* focus = nullptr;
    for (const std::unique_ptr<TReminder>& r : Scheduler().DueReminders()) {
        // The Snoozed flag alone decides on which of the two tabs a reminder is listed.
        if (r->Snoozed != snoozed) continue;
        FModel->Append(r.get());
        if (idReminder != 0 && r->idReminder == idReminder) focus = r.get();
    }
    // Sorted before a row is selected, so that RowOf gives the final place.
    FModel->SortRows();
    if (focus) SelectRow(FModel->RowOf(focus));
    if (!RemindersVT->currentIndex().isValid()) SelectRow(0);
    RemindersVT->setUpdatesEnabled(true);
    UpdateCaptions();
    EnableControls();
}

void TReminderForm::AddRow(TReminder& Reminder, bool Sort) {
    // An earlier row with the same reminder id is replaced, so the list never holds the id twice
    // and an older object of that id is no longer pointed to.
    for (int row = FModel->rowCount() - 1; row >= 0; --row)
        if (FModel->At(row)->idReminder == Reminder.idReminder) {
            FModel->RemoveAt(row);
            break;
        }
    FModel->Append(&Reminder);
    // The new row is selected only when nothing has the focus; otherwise the user's selection is
    // left alone.
    if (!RemindersVT->currentIndex().isValid()) {
        RemindersVT->selectionModel()->clearSelection();
        SelectRow(FModel->rowCount() - 1);
    }
    if (Sort) SortList();
    // A window opened by the command with nothing due takes its commands
    // back with the first reminder.
    EnableControls();
}

void TReminderForm::RemoveRowsOf(qint64 idReminder) {
    // Runs from the end, because a removal shifts the rows behind it and a forward loop would skip
    // one.
    for (int row = FModel->rowCount() - 1; row >= 0; --row)
        if (FModel->At(row)->idReminder == idReminder) FModel->RemoveAt(row);
    if (FHintRemID == idReminder) ClearHintCache();
}

void TReminderForm::ClearList() {
    ClearHintCache();
    FModel->Clear();
    UpdateActions();
}

void TReminderForm::SortList() {
    FModel->SortRows();
    // Sorting may have moved the focused row out of sight.
    if (RemindersVT->currentIndex().isValid()) RemindersVT->scrollTo(RemindersVT->currentIndex());
}

int TReminderForm::ActiveCount() const {
    return Scheduler().ActiveCount();
}

int TReminderForm::SnoozedCount() const {
    return Scheduler().SnoozedCount();
}

// The title carries the count of active reminders in place of the text's %d. The snoozed tab shows
// its count only above zero, for example (3).
void TReminderForm::UpdateCaptions() {
    setWindowTitle(GetLangStr(907).replace(QStringLiteral("%d"), QString::number(ActiveCount())));
    QString snoozed = GetLangStr(909);
    if (SnoozedCount() > 0) snoozed += QStringLiteral(" (%1)").arg(SnoozedCount());
    SetReminderTabCaption(RemindersTC, 1, snoozed);
}

void TReminderForm::UpdateStatusCount() {
    // The service may not be set; the count is then shown nowhere but in this window.
    if (Host().Services().StatusCount) Host().Services().StatusCount(ActiveCount());
}

void TReminderForm::FlashReminderWindow() {
    UpdateCaptions();
    UpdateStatusCount();
    if (Host().Services().Alert) Host().Services().Alert(this);
}

// Takes the selected rows out of the list and chooses the next focus. Snoozing passes true, as the
// reminders stay due; dismissing passes false, and the scheduler drops them as well.
void TReminderForm::RemoveSelected(bool KeepInList) {
    QItemSelectionModel* selection = RemindersVT->selectionModel();
    std::vector<TReminder*> chosen;
    // The reminders are gathered as pointers first, since each removal changes the row numbers
    // behind it.
    std::vector<bool> selected(size_t(FModel->rowCount()), false);
    for (const QModelIndex& i : selection->selectedRows()) {
        selected[size_t(i.row())] = true;
        chosen.push_back(FModel->At(i.row()));
    }
    // The next unselected row after the focused one, else the one before.
    TReminder* next = nullptr;
    // With rows A, B, C, D, the focus on B and B and C selected, the search goes down and finds D.
    // If D were selected too, it would go up and find A.
    const QModelIndex current = RemindersVT->currentIndex();
    if (current.isValid()) {
        for (int row = current.row() + 1; row < FModel->rowCount() && !next; ++row)
            if (!selected[size_t(row)]) next = FModel->At(row);
        for (int row = current.row() - 1; row >= 0 && !next; --row)
            if (!selected[size_t(row)]) next = FModel->At(row);
    }
    // All rows go before the scheduler is told to drop the reminders, so the tree can't draw one
    // that no longer exists.
    for (TReminder* r : chosen) {
        const int row = FModel->RowOf(r);
        if (row >= 0) FModel->RemoveAt(row);
        if (r->idReminder == FHintRemID) ClearHintCache();
    }
    if (!KeepInList)
        for (TReminder* r : chosen)
            Scheduler().RemoveReminder(r);
    // The reminder is looked up again, because the removals have changed its row.
    if (next) SelectRow(FModel->RowOf(next));
    UpdateStatusCount();
    // The window stays while something is due, but the active tab also needs an active reminder.
    // If only snoozed ones are left there, it hides.
    if (!Scheduler().DueReminders().empty() && (ShownTabSnoozed() || ActiveCount() > 0)) {
        UpdateCaptions();
    } else {
        showMinimized();
        hide();
    }
    UpdateActions();
}

// Value is in days and has two meanings. Up to 1000 it is a span from now, so 15 minutes is 15 /
// 1440, about 0.0104. Above that it is the moment itself, such as 45000.5. A span must therefore
// not exceed 1000 days.
void TReminderForm::SnoozeSelected(double Value) {
    std::vector<TReminder*> chosen;
    for (const QModelIndex& i : RemindersVT->selectionModel()->selectedRows())
        chosen.push_back(FModel->At(i.row()));
    if (chosen.empty()) return;
    TDB* db = Scheduler().ReminderDB();
    if (!db) return;
    const TDateTime showTime = Value > 1000 ? TDateTime(Value) : TDateTime(TDateTime::Now().Value() + Value);
    // All or nothing: a failure leaves the rows, the due list and the
    // transaction as they were before the command.
    QList<qint64> ids;
    for (TReminder* r : chosen) ids << r->idReminder;
    SnoozeReminders(*db, ids, showTime);
    // Done after the database has accepted the change and before RemoveSelected, which asks the
    // scheduler for its counts to decide whether the window stays.
    for (TReminder* r : chosen) {
        r->Snoozed = true;
        r->UserShowTime = showTime;
    }
    RemoveSelected(true);
    // Comes last, when the reminders already hold their new times.
    Scheduler().RemindersChanged();
}

// Writes the status to the database first; if that throws, the reminders keep their flags. The
// database is used unchecked, so the caller has to test it.
void TReminderForm::WriteStatus(const std::vector<TReminder*>& Reminders, int Status, int idTR) {
    QList<qint64> ids;
    for (TReminder* r : Reminders) ids << r->idReminder;
    SetRemindersStatus(*Scheduler().ReminderDB(), ids, Status, idTR);
    for (TReminder* r : Reminders) r->Snoozed = false;
}

void TReminderForm::DismissSelected() {
    std::vector<TReminder*> chosen;
    for (const QModelIndex& i : RemindersVT->selectionModel()->selectedRows())
        chosen.push_back(FModel->At(i.row()));
    // WriteStatus relies on this test. Without a database nothing is dismissed and the rows stay.
    if (!Scheduler().ReminderDB()) return;
    WriteStatus(chosen, 2, 2);
    RemoveSelected(false);
}

void TReminderForm::DismissAll() {
    TDB* db = Scheduler().ReminderDB();
    if (!db) return;
    // The entries of the shown tab, from the last to the first.
    std::vector<TReminder*> listed;
    TReminderList& due = Scheduler().DueReminders();
    // Only reminders listed in the shown tab are taken; those of the other tab stay due.
    for (auto it = due.rbegin(); it != due.rend(); ++it)
        if (FModel->RowOf(it->get()) >= 0) listed.push_back(it->get());
    QList<qint64> ids;
    for (TReminder* r : listed) ids << r->idReminder;
    SetRemindersStatus(*db, ids, rsDismissed);
    // The rows are emptied before the scheduler drops the reminders, so no row points at one that
    // is gone.
    ClearList();
    for (TReminder* r : listed)
        Scheduler().RemoveReminder(r);
    // The shown tab is empty now. The snoozed tab stays open as long as something else is due,
    // while the active tab hides even if snoozed reminders remain.
    if (!Scheduler().DueReminders().empty() && ShownTabSnoozed()) {
        UpdateCaptions();
    } else {
        showMinimized();
        hide();
    }
    if (Host().Services().UpdateActiveModule) Host().Services().UpdateActiveModule();
    UpdateStatusCount();
}

// ---- Item actions -------------------------------------------------------------------------

void TReminderForm::OpenItem() {
    TReminder* r = FocusedReminder();
    if (!r) return;
    // Opening leaves the reminder due, unlike GotoItem, which dismisses the selection.
    if (Host().Services().EditItem) Host().Services().EditItem(r->idTask);
}

void TReminderForm::GotoItem() {
    TReminder* r = FocusedReminder();
    if (!r) return;
    if (Host().Services().SelectRecord) Host().Services().SelectRecord(r->VideoMode, r->idTask);
    // Has to be the last step: it makes the scheduler drop the reminder, so r must not be used
    // afterwards.
    DismissSelected();
}

void TReminderForm::MarkComplete() {
    TDB* db = Scheduler().ReminderDB();
    if (!db) return;
    // The ids are read from the selection, so this has to happen before the rows are dismissed
    // below.
    if (Host().Services().SetItemsCompletion)
        Host().Services().SetItemsCompletion(*db, GetSelectedItemIDs(), 100);
    DismissSelected();
}

void TReminderForm::DeleteItems() {
    TDB* db = Scheduler().ReminderDB();
    if (!db) return;
    const QString ids = GetSelectedItemIDs();
    // If this answers no, nothing is deleted and the reminders stay due.
    if (!AskCancelInvitationsForIDs(*db, ids)) return;
    QStringList tasks, todos, notes;
    // The ids are sorted by kind because each kind has its own delete call. Ids of other kinds are
    // passed over.
    for (const QString& text : ids.split(u',', Qt::SkipEmptyParts)) {
        const qint64 id = text.toLongLong();
        switch (ItemTypeOfID(id)) {
        case itTask:
            tasks << text;
            break;
        case itToDo:
            todos << text;
            break;
        case itNote:
            notes << text;
            break;
        default:
            break;
        }
    }
    if (!tasks.isEmpty()) DeleteTasks(*db, tasks.join(u','), true);
    if (!todos.isEmpty()) DeleteToDos(*db, todos.join(u','), true);
    if (!notes.isEmpty()) DeleteNotes(*db, notes.join(u','), true);
    DismissSelected();
}

void TReminderForm::TogglePin() {
    // The setting leads, not the button: ApplyAlwaysOnTop sets the button's checked state from it.
    Settings::Options::RemAlwaysOnTop = !Settings::Options::RemAlwaysOnTop;
    ApplyAlwaysOnTop();
}

QString TReminderForm::GetSelectedItemIDs() const {
    QStringList ids;
    QModelIndexList rows = RemindersVT->selectionModel()->selectedRows();
    // The selection gives its rows in no promised order, so they are sorted to list the ids from
    // top to bottom.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // These are the ids of the items, not of the reminders. Two selected reminders of one item
    // give its id twice.
    for (const QModelIndex& i : rows)
        if (TReminder* r = FModel->At(i.row())) ids << QString::number(r->idTask);
    return ids.join(u',');
}

// The button's face shows the current mode, and the drop-down offers just the other one.
void TReminderForm::UpdateShowButton() {
    const bool open = Settings::Options::RemShowItemMode;
    ShowBtn->setText(GetLangStr(open ? 846 : 8508));
    GotoItemMI->setVisible(open);
    ShowItemMI->setVisible(!open);
}

void TReminderForm::ApplyAlwaysOnTop() {
    const bool onTop = Settings::Options::RemAlwaysOnTop;
    {
        const QSignalBlocker block(PinBtn);
        PinBtn->setChecked(onTop);
    }
    // Ends early when the flag is right already, which spares a visible window being hidden and
    // shown again.
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == onTop) return;
    // A change of the flags hides the window; it comes back in place,
    // still without activation, and without a round of hide and show.
    const bool shown = isVisible();
    const QRect place = geometry();
    const bool hadViews = bool(FActiveView);
    // Taking the views away hides them from hideEvent, which then does not run FormHide. They are
    // put back before the window is shown, so showEvent does not run FormShow either. FCurrentView
    // stays valid, since the objects themselves do not move.
    auto active = std::move(FActiveView);
    auto snoozed = std::move(FSnoozedView);
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    FActiveView = std::move(active);
    FSnoozedView = std::move(snoozed);
    if (shown) {
        setGeometry(place);
        show();
        if (hadViews && !Timer1->isActive()) Timer1->start();
    }
}

// ---- Snooze durations ---------------------------------------------------------------------

void TReminderForm::LoadLastReminders() {
    // Reads once in the form's life. Later calls must not replace durations the user has chosen
    // since.
    if (FLastRemindersLoaded) return;
    // Set before reading, so a missing database or a failed read is not tried again.
    FLastRemindersLoaded = true;
    TDB* db = Scheduler().ReminderDB();
    if (!db) return;
    QString text;
    try {
        text = ReadParam2(*db, ReminderFormLastRemindersParam, 0);
    } catch (const std::exception& e) {
        LogDiagnosticLine(
            QStringLiteral("Reminders"),
            QStringLiteral("Recent snooze durations not read: %1").arg(QString::fromUtf8(e.what())));
    }
    // Entries of other versions that are no positive number are dropped.
    FLastReminders.clear();
    // A text of 15, x, 60, 15 gives the two entries 15 and 60.
    for (const QString& entry : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int minutes = entry.trimmed().toInt(&ok);
        if (ok && minutes > 0 && !FLastReminders.contains(QString::number(minutes)))
            FLastReminders << QString::number(minutes);
    }
}

// Builds the box from up to three recent durations, then the fixed ones, then the entry for a
// chosen time. The first entry is the one the Remind button uses.
void TReminderForm::FillSnoozeList() {
    LoadLastReminders();
    const QSignalBlocker block(RemindCB);
    RemindCB->clear();
    QStringList texts;
    for (const QString& entry : FLastReminders.mid(0, ReminderFormMaxRecent)) {
        const int minutes = entry.toInt();
        // Durations are handed over in days, so 90 minutes becomes 0.0625.
        const QString text = DurationToText(minutes / 1440.0, false);
        texts << text;
        RemindCB->addItem(text, minutes);
    }
    FRecentSeparator = !FLastReminders.isEmpty();
    for (int minutes : ReminderFormFixedMinutes) {
        const QString text = DurationToText(minutes / 1440.0, false);
        // Compared by text, so a recent duration is not listed a second time among the fixed ones.
        if (texts.contains(text)) continue;
        texts << text;
        RemindCB->addItem(text, minutes);
    }
    RemindCB->setCurrentIndex(0);
    RemindCB->addItem(GetLangStr(1437), ReminderFormCustomEntry);
}

// Gives the durations in the order of the box, with 0 for the entry that opens the dialog.
QList<int> TReminderForm::SnoozeMinutes() const {
    QList<int> minutes;
    for (int i = 0; i < RemindCB->count(); ++i) {
        const int value = RemindCB->itemData(i).toInt();
        minutes << (value == ReminderFormCustomEntry ? 0 : value);
    }
    return minutes;
}

void TReminderForm::MoveToFrontOfRecent(int Minutes) {
    if (Minutes <= 0) return;
    LoadLastReminders();
    // Removed first, so a duration chosen again moves up without being doubled. From 5, 15, 60,
    // choosing 15 gives 15, 5, 60, and choosing 30 gives 30, 5, 15.
    FLastReminders.removeAll(QString::number(Minutes));
    FLastReminders.prepend(QString::number(Minutes));
    while (FLastReminders.size() > ReminderFormMaxRecent)
        FLastReminders.removeLast();
}

// Choosing a duration only brings it to the top of the box; the snoozing waits for the Remind
// button. A time set in the dialog snoozes at once.
void TReminderForm::SnoozeListChosen(int Index) {
    if (Index < 0 || Index >= RemindCB->count()) return;
    const int value = RemindCB->itemData(Index).toInt();
    if (value != ReminderFormCustomEntry) {
        MoveToFrontOfRecent(value);
        FillSnoozeList();
        return;
    }
    const int first = RemindCB->itemData(0).toInt();
    // The dialog starts with the duration at the top of the box.
    TDateTime before = first > 0 ? first / 1440.0 : 0.0;
    TDateTime exact = TDateTime::Now();
    const bool ok =
        Host().Services().SelectSnoozeTime && Host().Services().SelectSnoozeTime(this, before, exact);
    if (!ok) {
        // Brings the box back to its first entry after a cancelled dialog, so the custom entry
        // does not stay selected. A service that is not set is treated like a cancel.
        FillSnoozeList();
        return;
    }
    if (!exact.IsEmpty()) {
        FillSnoozeList();
        // An exact moment is passed on as a date, which SnoozeSelected tells from a span by its
        // size. It does not join the recent durations.
        SnoozeSelected(exact.Value());
        return;
    }
    // Rounded, not cut off, since going from minutes to days and back can fall just short of a
    // whole number. Less than half a minute gives 0 and is dropped below.
    const int minutes = int(std::lround(before.Value() * 1440.0));
    if (minutes <= 0) {
        FillSnoozeList();
        return;
    }
    MoveToFrontOfRecent(minutes);
    FillSnoozeList();
    SnoozeSelected(minutes / 1440.0);
}

void TReminderForm::SnoozeButtonClick() {
    // The first entry is the chosen one, because SnoozeListChosen moves it there.
    const int minutes = RemindCB->count() > 0 ? RemindCB->itemData(0).toInt() : 0;
    if (minutes <= 0) return;
    SnoozeSelected(minutes / 1440.0);
}

// ---- Clock, enabling, mouse ----------------------------------------------------------------

void TReminderForm::ShowButtonClick() {
    // Shared by the button, the double click and the keys, so all of them follow the same mode.
    if (Settings::Options::RemShowItemMode)
        OpenItem();
    else
        GotoItem();
}

void TReminderForm::TimerTick() {
    // Without the service the main window counts as enabled.
    const bool mainEnabled = !Host().Services().MainWindowEnabled || Host().Services().MainWindowEnabled();
    const int selected = int(RemindersVT->selectionModel()->selectedRows().size());
    // Checked on every tick, because no signal reaches this form when the main window is blocked
    // by a dialog.
    ShowBtn->setEnabled(RemindersVT->currentIndex().isValid() && selected == 1 &&
                        !Scheduler().DueReminders().empty() && mainEnabled);
    int hour = 0, minute = 0, second = 0, msec = 0;
    TDateTime::Now().DecodeTime(hour, minute, second, msec);
    // The rows are drawn again once the minute has changed, not on each of the five ticks a
    // second.
    if (minute != FLastMinute) {
        FLastMinute = minute;
        RemindersVT->viewport()->update();
    }
}

void TReminderForm::UpdateActions() {
    const int selected = int(RemindersVT->selectionModel()->selectedRows().size());
    DismissBtn->setEnabled(selected > 0);
    RemindCB->setEnabled(selected > 0);
    RemindBtn->setEnabled(selected > 0);
    // Opening and going to an item work on one reminder, so these need exactly one selected row.
    ShowItem2MI->setEnabled(selected == 1);
    GotoItem2MI->setEnabled(selected == 1);
    ShowBtn->setEnabled(selected == 1);
    TReminder* focused = FocusedReminder();
    // The focused row decides about deleting and completing. Both are off for a read-only one, and
    // completing also for a note.
    DeleteMI->setEnabled(focused && !focused->ReadOnly);
    MarkCompleteMI->setEnabled(focused && !focused->ReadOnly && ItemTypeOfID(focused->idTask) != itNote);
}

void TReminderForm::HeaderClicked(int Column) {
    if (!FCurrentView) return;
    // Shift adds a sort level, as in the program's other lists.
    Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
    if (modifiers & Qt::ShiftModifier) modifiers |= Qt::ControlModifier;
    // This writes the new sort order into the view, which SortList then reads, so the two steps
    // can't be swapped.
    ApplyHeaderClick(RemindersVT, *FCurrentView, Column, modifiers, false);
    SortList();
}

void TReminderForm::FieldsPopup(const QPoint& Pos) {
    if (!FCurrentView) return;
    QMenu menu(this);
    FillFieldsPopupMenu(
        &menu,
        [this](QAction* Item) {
            const int at = int(MenuItemData(Item).Tag);
            // The menu runs its own event loop, in which the window may be hidden and its views
            // freed, so the view is tested again here.
            if (!FCurrentView || at < 0 || at >= FCurrentView->Fields().Count()) return;
            TField* f = FCurrentView->Fields().Get(at);
            f->SetVisible(!f->Visible());
            // The header is changed first, because the call below takes the layout from the header
            // into the view.
            RemindersVT->setColumnHidden(at, !f->Visible());
            SaveColumnsToView(RemindersVT->header(), *FCurrentView);
        },
        FCurrentView->Fields());
    menu.exec(RemindersVT->header()->mapToGlobal(Pos));
}

void TReminderForm::RowPopup(const QPoint& Pos) {
    // Brings the menu's enabled states up to date just before it opens.
    UpdateActions();
    ReminderPM->popup(RemindersVT->viewport()->mapToGlobal(Pos));
}

void TReminderForm::ListDoubleClick() {
    // One press of the button per double click; the second half of a
    // quick triple click is not another one.
    const qint64 now = QDeadlineTimer::current().deadline();
    if (now < FDoubleClickBlockedUntil) return;
    FDoubleClickBlockedUntil = now + 200;
    // The button's state is the one gate for double click and keys, so they work only where the
    // button would.
    if (ShowBtn->isEnabled()) ShowButtonClick();
}

// Gives the text for the hint at Pos and, on the way, sets the cursor. A link to an item of this
// database shows that item's text; otherwise the text of the reminder's own item is shown.
QString TReminderForm::HintFor(TReminder& Reminder, int Column, const QPoint& Pos) {
    TDB* db = Scheduler().ReminderDB();
    if (!db) return {};
    const qint32 field = FModel->FieldAt(Column);
    const TItemType kind = ItemTypeOfID(Reminder.idTask);
    QString url;
    if (ReminderFormIsSubject(field) && (kind == itTask || kind == itToDo)) {
        const QRect cell = RemindersVT->visualRect(FModel->index(FModel->RowOf(&Reminder), Column));
        QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&scratch);
        painter.setFont(RemindersVT->font());
        // The point is passed relative to the text, not to the list: in a cell at 100, 20 the
        // position 110, 34 becomes 4, 10.
        url = TagTextURLAt(painter, Reminder.TaskText, QRect(0, 0, cell.width() - 6, cell.height()),
                           DT_WORDBREAK, Pos.x() - cell.left() - 6, Pos.y() - cell.top() - 4);
    }
    // Set before the test for switched-off tool tips, so links still show the hand cursor then.
    RemindersVT->viewport()->setCursor(url.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (Settings::Options::DisableTooltips) return {};
    if (!url.isEmpty() && IsItemLink(url) &&
        CompareTextNatural(GetItemLinkDatabase(url), db->DatabaseName()) == 0) {
        // Mouse moves come in quick succession, so the text is fetched only when the link under
        // the pointer changes.
        if (url != FHintURL) {
            FHintURL = url;
            FHintURLText = GetItemLinkText(*db, url);
        }
        return FHintURLText;
    }
    // The same for the reminder's own text, which is kept until the pointer reaches another
    // reminder or the cache is cleared.
    if (Reminder.idReminder != FHintRemID) {
        FHintRemID = Reminder.idReminder;
        FHintRemText = GetItemFullText(*db, Reminder.idTask, int(kind), 0, false);
    }
    return FHintRemText;
}

void TReminderForm::ListMouseMove(const QPoint& Pos) {
    const QModelIndex index = RemindersVT->indexAt(Pos);
    TReminder* r = index.isValid() ? FModel->At(index.row()) : nullptr;
    // Over the empty part of the list the cursor, the hint and the kept texts all go back to their
    // start.
    if (!r) {
        RemindersVT->viewport()->setCursor(Qt::ArrowCursor);
        HideItemHint();
        ClearHintCache();
        return;
    }
    const QString hint = HintFor(*r, index.column(), Pos);
    // Moved down and to the right, so that the hint does not lie under the pointer.
    if (!hint.isEmpty()) ShowItemHint(RemindersVT->viewport()->mapToGlobal(Pos) + QPoint(8, 16), hint);
}

void TReminderForm::ListClick(const QPoint& Pos) {
    const QModelIndex index = RemindersVT->indexAt(Pos);
    TReminder* r = index.isValid() ? FModel->At(index.row()) : nullptr;
    // Links are looked for only in the subject, so clicks in other columns do nothing here.
    if (!r || !ReminderFormIsSubject(FModel->FieldAt(index.column()))) return;
    const QRect cell = RemindersVT->visualRect(index);
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    painter.setFont(RemindersVT->font());
    // The text is laid out again with the same width and offsets as in HintFor, so a click finds
    // the link for which the hand cursor was shown.
    const QString url = TagTextURLAt(painter, r->TaskText, QRect(0, 0, cell.width() - 6, cell.height()),
                                     DT_WORDBREAK, Pos.x() - cell.left() - 6, Pos.y() - cell.top() - 4);
    if (!url.isEmpty()) OpenLink(url);
}

bool TReminderForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == RemindersVT && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            if (ShowBtn->isEnabled()) ShowButtonClick();
            // The key counts as handled even when the button is off, so the tree does not act on
            // it by itself.
            return true;
        }
    }
    if (Watched == RemindersVT->viewport()) {
        if (Event->type() == QEvent::MouseMove)
            ListMouseMove(static_cast<QMouseEvent*>(Event)->position().toPoint());
        else if (Event->type() == QEvent::Leave) {
            // On leaving the list the texts are dropped too, so the next visit fetches them fresh.
            HideItemHint();
            ClearHintCache();
        } else if (Event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
            ListClick(static_cast<QMouseEvent*>(Event)->position().toPoint());
    }
    // Mouse events are passed on after they were looked at, so the tree still selects and scrolls
    // as usual.
    return TLanguageForm::eventFilter(Watched, Event);
}

} // namespace Reminders
