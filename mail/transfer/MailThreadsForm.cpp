/*
 * Shows running and failed mail workers in a window of its own and lets the user stop them, open
 * links in their status or log in again. Data flows one way: ReadRegistry copies the workers'
 * states under the registry lock, RefreshList merges the copies into the model, and the delegate
 * paints from the model's roles. A half-second timer drives this and decides when the window opens
 * on an error or closes by itself, with FErrorShow, FIgnoreError and FNoAutoClose as its memory.
 * Rows know a worker by address alone, so stopping one looks the address up in the registry again.
 * The engine reaches the window through hooks that run on the user-interface thread.
 */
#include "mail/transfer/MailThreadsForm.h"

#include "core/db/schema/Database.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/TextFit.h"
#include "core/utils/URLDetection.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/transfer/IMAPThread.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailThread.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/ProgramIcon.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The one window. QPointer turns null by itself when the form is destroyed, so a queued call that
// runs late finds null and not a dangling pointer.
QPointer<TMailThreadsForm> GMailThreadsForm;

// Numbers of language texts. TextColumns holds all column captions as items of one text;
// TextAuthorizationFailed is compared with a worker's status to recognize a refused login.
constexpr int TextCaption = 6300;
constexpr int TextColumns = 6301;
constexpr int TextHide = 6302;
constexpr int TextStopAll = 6303;
constexpr int TextStop = 6304;
constexpr int TextAuthorizationFailed = 4274;

// The columns are account, task, progress and status, in this order. data, sizeHint, paint and
// LinkAt use the bare numbers 0 to 3, so a changed order must be followed in all of them.
constexpr int ColumnCount = 4;
constexpr int DefaultWidths[ColumnCount] = {200, 220, 100, 164};
constexpr int DesignRowHeight = 24;
// The tree's own roles besides the node object and mark.
constexpr int ProgressRole = Qt::UserRole + 1;
// The index for ThreadStateImage, computed from the row's state at each query and not stored.
constexpr int IconRole = Qt::UserRole + 2;
constexpr int ErrorRole = Qt::UserRole + 3;

// What a row shows of its worker, read under the registry lock: the rows
// keep these copies, so painting never touches a worker the registry may
// already have freed and replaced.
struct TMailThreadState {
    // A key for comparing, not for calling: once the registry lock is released the worker may be
    // freed, so the pointer must not be dereferenced.
    const TMailThread* Thread = nullptr;
    qint64 idAccount = 0;
    TMailThreadMode Mode = mtmRetrieve;
    QString AccountName;
    QString Task;
    QString Status;
    // Negative means nothing can be measured; the progress cell then stays without a bar.
    double Progress = -1;
    bool Error = false;
    bool Finished = false;
    bool Cancelled = false;
    bool Run = false;
    bool Manager = false;
    // Filled for a manager by ReadState. The copy kept in a row has it emptied, because the child
    // rows carry these states.
    std::vector<TMailThreadState> Workers;

    // Decides whether a worker has a row: one that ended without an error disappears at the next
    // refresh, a failed one stays until the registry drops or replaces it.
    bool Listed() const { return Run || Error; }
};

// Must run while the registry lock is held, since it calls into the worker. A manager's workers
// are read by the same function, which gives the nested states for the second level of the tree.
TMailThreadState ReadState(const TMailThread& t) {
    TMailThreadState s;
    s.Thread = &t;
    s.idAccount = t.idAccount();
    s.Mode = t.Mode();
    s.AccountName = t.AccountName();
    s.Task = t.Task();
    s.Status = t.GetStatus();
    s.Progress = t.GetProgress();
    s.Error = t.HasError();
    s.Finished = t.Finished();
    s.Cancelled = t.Cancelled();
    s.Run = t.IsRun();
    if (const auto* manager = dynamic_cast<const TIMAPThreadManager*>(&t)) {
        s.Manager = true;
        for (int i = 0; i < manager->WorkerCount(); ++i)
            s.Workers.push_back(ReadState(manager->Worker(i)));
    }
    return s;
}

// The lock is held just for the copying. Callers work on the result afterwards, so they can change
// widgets or open windows without blocking the registry.
std::vector<TMailThreadState> ReadRegistry() {
    std::vector<TMailThreadState> states;
    ForEachMailThread([&](TMailThread& t) { states.push_back(ReadState(t)); });
    return states;
}

int StateIcon(const TMailThreadState& s) {
    return MailThreadStateIcon(s.Error, s.Finished, s.Cancelled, s.Mode, s.Progress);
}

// The order of the names is the contract with MailThreadStateIcon: 0 receive, 1 send, 2 done, 3
// pause, 4 error. The icons are made on the first call and kept; an index outside the table is
// clamped, so 7 gives the error image.
const QIcon& ThreadStateImage(int Index) {
    struct TImage {
        const char* Name;
        const char* Caption;
    };
    static const TImage names[] = {{"mail-receive", "R"},
                                   {"mail-send", "S"},
                                   {"object-select", "D"},
                                   {"media-playback-pause", "P"},
                                   {"dialog-error", "E"}};
    static std::vector<QIcon> icons;
    if (icons.empty())
        for (const TImage& image : names)
            icons.push_back(ProgramIcon(QString::fromLatin1(image.Name), QString::fromLatin1(image.Caption)));
    return icons[size_t(std::clamp(Index, 0, int(std::size(names)) - 1))];
}

// Shared by measuring, painting and link hit-testing. All three must use the same margin, or text
// is cut off and links react beside their words.
int VerticalMargin() {
    return Settings::Layout::FontSize.Get() > 9 ? 5 : 4;
}

// The rows: manager rows own their worker rows.
struct TMailThreadRow {
    TMailThreadState State;
    // Null for a row of the top level.
    TMailThreadRow* Parent = nullptr;
    // Model indexes hold the raw address of a row. Owning each row through a pointer keeps that
    // address stable while the vector grows or loses other rows.
    std::vector<std::unique_ptr<TMailThreadRow>> Children;
};

} // namespace

// The registry as a two-level model; the node object of a row is its worker,
// an opaque key the shared tree helpers only compare.
class TMailThreadsModel : public QAbstractItemModel {
public:
    explicit TMailThreadsModel(QObject* Parent) : QAbstractItemModel(Parent) {}

    // The row itself travels in the index as its internal pointer, which RowAt reads back. An
    // index kept beyond the removal of its row must not be used.
    QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override {
        const auto& rows = RowsOf(Parent);
        if (Row < 0 || Row >= int(rows.size()) || Column < 0 || Column >= ColumnCount) return {};
        return createIndex(Row, Column, rows[size_t(Row)].get());
    }
    // The parent index is in column 0, the column under which rowCount reports children.
    QModelIndex parent(const QModelIndex& Child) const override {
        const TMailThreadRow* row = RowAt(Child);
        if (!row || !row->Parent) return {};
        return IndexOf(row->Parent, 0);
    }
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override {
        if (Parent.isValid() && Parent.column() != 0) return 0;
        return int(RowsOf(Parent).size());
    }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return ColumnCount; }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
        if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 || Section >= ColumnCount)
            return {};
        return FCaptions.value(Section);
    }
    QVariant data(const QModelIndex& Index, int Role) const override {
        const TMailThreadRow* row = RowAt(Index);
        if (!row) return {};
        const TMailThreadState& s = row->State;
        switch (Role) {
        case Qt::DisplayRole:
            switch (Index.column()) {
            case 0:
                // A worker row leaves the account blank, since its manager's row above already
                // names it.
                return row->Parent ? QString() : s.AccountName;
            case 1:
                return s.Task;
            case 3:
                return s.Status;
            default:
                return QString();
            }
        case ProgressRole:
            return s.Progress;
        case IconRole:
            return StateIcon(s);
        case ErrorRole:
            return s.Error;
        case NodeObjectRole: {
            TNodeObject object;
            // Only the address is carried, so that FindNodeByObject can find the row of a worker.
            // The object is not a TAccount and must never be used as one.
            object.Account = reinterpret_cast<TAccount*>(const_cast<TMailThread*>(s.Thread));
            return QVariant::fromValue(object);
        }
        case NodeMarkRole:
            return nmItem;
        default:
            return {};
        }
    }

    void SetCaptions(const QStringList& Captions) {
        FCaptions = Captions;
        emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    }

    // An invalid index gives null, which RowsOf takes as the invisible root above the top rows.
    TMailThreadRow* RowAt(const QModelIndex& Index) const {
        return Index.isValid() ? static_cast<TMailThreadRow*>(Index.internalPointer()) : nullptr;
    }
    // The position is searched among the siblings each time, because removing a row shifts those
    // after it. A row that is not in its list gives an invalid index.
    QModelIndex IndexOf(const TMailThreadRow* Row, int Column) const {
        const auto& siblings = Row->Parent ? Row->Parent->Children : FRows;
        for (size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i].get() == Row)
                return createIndex(int(i), Column, const_cast<TMailThreadRow*>(Row));
        return {};
    }
    int TopCount() const { return int(FRows.size()); }
    TMailThreadRow* Top(int Row) const { return FRows[size_t(Row)].get(); }

    void Clear() {
        // The timer calls this at every tick while the window is hidden; without the test each
        // tick would reset the model and the view for nothing.
        if (FRows.empty()) return;
        beginResetModel();
        FRows.clear();
        endResetModel();
    }
    void RemoveRow(TMailThreadRow* Row) {
        // The index has to be taken before the erase, which frees the row together with its
        // children. The caller's pointer is dead afterwards.
        const QModelIndex index = IndexOf(Row, 0);
        if (!index.isValid()) return;
        auto& siblings = Row->Parent ? Row->Parent->Children : FRows;
        beginRemoveRows(index.parent(), index.row(), index.row());
        siblings.erase(siblings.begin() + index.row());
        endRemoveRows();
    }
    TMailThreadRow* AddRow(TMailThreadRow* Parent, const TMailThreadState& State) {
        auto& siblings = Parent ? Parent->Children : FRows;
        // New rows go to the end, so the size before the insertion is the position announced to
        // the view.
        const int at = int(siblings.size());
        beginInsertRows(Parent ? IndexOf(Parent, 0) : QModelIndex(), at, at);
        auto row = std::make_unique<TMailThreadRow>();
        row->State = State;
        row->State.Workers.clear();
        row->Parent = Parent;
        siblings.push_back(std::move(row));
        endInsertRows();
        return siblings.back().get();
    }
    // True when the row's texts changed (its height may too).
    bool Update(TMailThreadRow* Row, const TMailThreadState& State) {
        TMailThreadState& s = Row->State;
        // Both comparisons must come before the state is overwritten. Progress going from 0.4 to
        // 0.5 repaints the row but returns false, so the caller skips the costly new layout; a
        // changed status returns true because its wrapped height may differ.
        const bool texts =
            s.AccountName != State.AccountName || s.Task != State.Task || s.Status != State.Status;
        const bool other =
            s.Progress != State.Progress || StateIcon(s) != StateIcon(State) || s.Error != State.Error;
        s = State;
        s.Workers.clear();
        if (texts || other) emit dataChanged(IndexOf(Row, 0), IndexOf(Row, ColumnCount - 1));
        return texts;
    }

private:
    const std::vector<std::unique_ptr<TMailThreadRow>>& RowsOf(const QModelIndex& Parent) const {
        if (const TMailThreadRow* row = RowAt(Parent)) return row->Children;
        return FRows;
    }

    std::vector<std::unique_ptr<TMailThreadRow>> FRows;
    QStringList FCaptions;
};

namespace {

// The first visible row starts 2 pixels lower.
bool IsFirstRow(const QModelIndex& Index) {
    return !Index.parent().isValid() && Index.row() == 0;
}

// The rectangle the text of a status cell is laid out in, for drawing and
// for finding links.
QRect StatusTextRect(const QRect& Cell, bool FirstRow) {
    // With margin 4, a cell 164 wide and 24 high leaves a text area 145 wide (8 off the left, 11
    // off the right) and 16 high. In the first row the text also starts 2 lower and loses those 2
    // in height.
    const int margin = VerticalMargin();
    // The status column is the last one: inset 3 on the right, 8 for the text.
    return Cell.adjusted(8, margin + (FirstRow ? 2 : 0), -3 - 8, -margin);
}

// A painter for measuring and hit-testing text off screen.
struct TMeasurePainter {
    // Nothing is drawn on the image; it merely gives the painter a device. It is declared before
    // the painter so that the painter, destroyed first, never outlives it.
    QImage Image{1, 1, QImage::Format_ARGB32_Premultiplied};
    QPainter Painter;
    explicit TMeasurePainter(const QFont& Font) : Painter(&Image) { Painter.setFont(Font); }
};

// Passes mouse positions on to the form, which knows the links. The positions are in viewport
// coordinates, as indexAt and visualRect expect.
class TMailThreadsTree : public QTreeView {
public:
    TMailThreadsTree(TMailThreadsForm* Form, QWidget* Parent) : QTreeView(Parent), FForm(Form) {}

protected:
    // The row's grid lines after its cells.
    void drawRow(QPainter* Painter, const QStyleOptionViewItem& Option,
                 const QModelIndex& Index) const override {
        QTreeView::drawRow(Painter, Option, Index);
        PaintTreeRowLines(this, *Painter, Index, Option.rect, true, true, true, false);
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        QTreeView::mouseMoveEvent(Event);
        const bool link = !FForm->LinkAt(Event->position().toPoint()).isEmpty();
        // The cursor is set on the viewport, the widget that is under the mouse inside a scroll
        // area.
        viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        QTreeView::mouseReleaseEvent(Event);
        // Links react to the release of the left button, after the tree has done its own handling
        // of the click.
        if (Event->button() == Qt::LeftButton) FForm->ThreadsVTClick(Event->position().toPoint());
    }

private:
    TMailThreadsForm* FForm;
};

class TMailThreadsDelegate : public QStyledItemDelegate {
public:
    TMailThreadsDelegate(TMailThreadsForm* Form, QTreeView* Tree)
        : QStyledItemDelegate(Tree), FForm(Form), FTree(Tree) {}

    // The tree takes the tallest hint of a row's cells, so the status column alone can make a row
    // higher than the default.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const int base = FForm->DefaultRowHeight();
        const bool first = IsFirstRow(Index);
        int height = base;
        if (Index.column() == 3) {
            // The current column width is used because wrapping depends on it. The cell is
            // measured as an ordinary row's; the 2 extra pixels of the first row are added once,
            // at the end.
            const QRect cell(0, 0, FTree->columnWidth(3), base);
            const QRect text = StatusTextRect(cell, false);
            TMeasurePainter measure(Option.font);
            // The same markup as in painting, so that tags do not count as text. The selected flag
            // changes just a colour and so does not matter for the height.
            const QString markup = MailThreadCellText(Index.data().toString(), false, true);
            const int needed = CalcTagTextHeight(
                measure.Painter, markup, QRect(text.topLeft(), QSize(text.width(), 10000)), DT_WORDBREAK);
            // At least the default height and at most four times that. With a default of 24 and
            // margin 4, text of 40 gives 48, while text of 120 would need 128 and is held at 96.
            height = std::clamp(needed + 2 * VerticalMargin(), base, 4 * base);
        }
        // The width a column needs: the bar's 100 pixels, else the text's.
        const int width = Index.column() == 2
                              ? 100
                              : QFontMetrics(Option.font).horizontalAdvance(Index.data().toString()) + 6;
        return {width, height + (first ? 2 : 0)};
    }

    // Every case leaves the switch by break and not by return, so that the painter's saved state
    // is restored at the end.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        const int column = Index.column();
        QRect cell = Option.rect;
        PaintTreeCellBackground(FTree, *Painter, Index, column, cell, true, clNone, false, false, true,
                                Option.state & QStyle::State_MouseOver);
        const bool selected = IsNodeHighlighted(FTree, Index, column);
        const QColor text = selected ? FTree->palette().color(QPalette::HighlightedText)
                                     : FTree->palette().color(QPalette::WindowText);
        const QColor background =
            selected ? FTree->palette().color(QPalette::Highlight) : FTree->palette().color(QPalette::Base);
        const int margin = VerticalMargin();
        const bool first = IsFirstRow(Index);
        Painter->save();
        Painter->setFont(Option.font);
        Painter->setPen(text);
        // Keeps wrapped text that is taller than its cell from running into the rows below.
        Painter->setClipRect(Option.rect);
        switch (column) {
        case 0: {
            if (Index.parent().isValid()) break;
            const QRect r = cell.adjusted(6, margin, -6, -margin);
            DrawTagTextEx(*Painter, MailThreadCellText(Index.data().toString(), selected, false), r,
                          DT_WORDBREAK, false, 0, 2, &background);
            break;
        }
        case 1: {
            const int side = 16;
            const int iconX = cell.left() + 8;
            // Beside the first line of the task, which starts at the top of a tall row.
            const int line = Painter->fontMetrics().height();
            // Centres the icon on the first text line and keeps it inside the cell. With a line
            // height of 20, margin 5 and a cell 24 high, the offset is 5 + (20 - 16) / 2 = 7,
            // below the limit of 24 - 16 = 8.
            const QRect icon(iconX, cell.top() + std::max(0, std::min(cell.height() - side, margin + (line - side) / 2)),
                             side, side);
            ThreadStateImage(Index.data(IconRole).toInt()).paint(Painter, icon);
            // The text starts 20 after the icon's left edge: 16 for the icon and 4 as a gap.
            const QRect r(iconX + 20, cell.top() + margin, std::max(0, cell.right() - iconX - 20 - 3),
                          std::max(0, cell.height() - 2 * margin));
            // Fitting works on the plain text, before the tags are added, so that a tag is neither
            // measured nor cut in two.
            const QString fitted = FitTextToWidth(*Painter, Index.data().toString(), r, false);
            DrawTagTextEx(*Painter, MailThreadCellText(fitted, selected, false), r, DT_WORDBREAK, false, 0, 2,
                          &background);
            break;
        }
        case 2: {
            const double progress = Index.data(ProgressRole).toDouble();
            if (progress < 0) break;
            // A cell 100 wide gives a bar of 80, so a progress of 0.5 fills 40 of it. The height
            // is fixed at 9 and centred in the row.
            const QRect bar(cell.left() + 10, cell.top() + (cell.height() - 9) / 2,
                            std::max(0, cell.width() - 20), 9);
            Painter->fillRect(bar, selected ? QColor(0xC0, 0xC0, 0xC0) : QColor(0xF0, 0xF0, 0xF0));
            // A worker may report more than 1; the clamp keeps the filled part within the bar.
            const int filled = int(std::lround(bar.width() * std::clamp(progress, 0.0, 1.0)));
            Painter->fillRect(QRect(bar.left(), bar.top(), filled, bar.height()),
                              selected ? FTree->palette().color(QPalette::Window) : QColor(0x31, 0x9D, 0xD5));
            break;
        }
        case 3: {
            // Uses the rectangle of the whole cell, as LinkAt does with visualRect. The two must
            // agree, or a click misses the link the user sees.
            const QRect r = StatusTextRect(Option.rect, first);
            DrawTagTextEx(*Painter, MailThreadCellText(Index.data().toString(), selected, true), r,
                          DT_WORDBREAK, false, 0, 2, &background);
            break;
        }
        default:
            break;
        }
        Painter->restore();
    }

private:
    TMailThreadsForm* FForm;
    QTreeView* FTree;
};

// The size is fixed here; the place is set by Panel1Resize, since the panel has no layout.
QToolButton* NewButton(QWidget* Parent, const char* Name, int Width) {
    auto* button = new QToolButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFixedSize(Width, 29);
    return button;
}

// At the end of the session or program the window may close by itself even when it was asked to
// stay open.
bool ProgramTerminating() {
    return SessionEnding || QCoreApplication::closingDown();
}

// The engine may call its hooks from a worker's thread; the window lives on
// the user-interface thread.
void OnUserInterfaceThread(std::function<void()> Call) {
    // On the user-interface thread the call runs at once; from another thread it is queued and the
    // caller goes on before it has run. A call must therefore capture by value and look the form
    // up itself. Without an application object it is dropped.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() == app->thread())
        Call();
    else
        QMetaObject::invokeMethod(app, std::move(Call), Qt::QueuedConnection);
}

} // namespace

// The first matching test wins, so an error outranks all else. A running IMAP worker shows the
// done image when nothing is measured (-1) or all is complete (1), and the receive image in
// between, for example at 0.4.
int MailThreadStateIcon(bool Error, bool Finished, bool Cancelled, TMailThreadMode Mode, double Progress) {
    if (Error) return 4;
    if (Finished) return Cancelled ? 0 : 2;
    if (Mode == mtmIMAPManager || Mode == mtmIMAP) {
        if (Progress < 0) return 2;
        return Progress < 1 ? 0 : 2;
    }
    return Mode == mtmSend ? 1 : 0;
}

// Turns a plain text into the markup that measuring, painting and hit-testing share. A closing
// remark in parentheses is greyed: of "Inbox (3)" the part "(3)" gets the font tag. Text that does
// not end with a parenthesis stays as it is.
QString MailThreadCellText(const QString& Text, bool Selected, bool Links) {
    QString text = Text;
    if (Links) {
        // The test for an empty text keeps an empty status from matching a language text that is
        // itself empty. The link target "reauth" is no address; ThreadsVTClick recognizes it and
        // starts the login.
        if (!text.isEmpty() && text == GetLangStr(TextAuthorizationFailed))
            text = QStringLiteral("<a href=\"reauth\">%1</a>").arg(text);
        else
            text = URLsToHTMLLinks(text, false);
    }
    const qsizetype open = text.indexOf(u'(');
    if (open >= 0 && text.endsWith(u')'))
        text = text.left(open) +
               QStringLiteral("<font color=\"%1\">").arg(Selected ? u"#DDDDDD" : u"#999999") +
               text.mid(open) + QStringLiteral("</font>");
    return text;
}

// Gives a full set of widths whatever was stored. A stored 0, 300 becomes 200, 300, 100, 164:
// zero, negative and missing entries take the default of their column.
QList<int> MailThreadsColumnWidths(const QString& Packed) {
    const QList<int> widths = Settings::Layout::UnpackColumnWidths(Packed);
    QList<int> result;
    for (int i = 0; i < ColumnCount; ++i) {
        const int width = i < widths.size() ? widths[i] : 0;
        result << (width > 0 ? width : DefaultWidths[i]);
    }
    return result;
}

// Receives the account of each failed worker, or -2 when no worker has failed. The reference lets
// a caller replace the default, and an empty function turns the report off.
std::function<void(int)>& TMailThreadsForm::AccountErrorHook() {
    static std::function<void(int)> hook = [](int Id) {
        if (IMainWindow* main = ShellMainWindow()) main->ShowAccountError(Id);
    };
    return hook;
}

// Without a main window or status bar the answer is false, which lets the timer open the progress
// window for an error.
std::function<bool()>& TMailThreadsForm::StatusBarVisibleHook() {
    static std::function<bool()> hook = [] {
        IMainWindow* main = ShellMainWindow();
        return main && main->StatusBar() && main->StatusBar()->isVisible();
    };
    return hook;
}

// Gives null while no database is connected; a click on the login link then does nothing.
std::function<TDB*()>& TMailThreadsForm::AccountsDatabaseHook() {
    static std::function<TDB*()> hook = []() -> TDB* {
        TDatabase* db = MainDatabase();
        return db && db->Connected() ? db : nullptr;
    };
    return hook;
}

TMailThreadsForm::TMailThreadsForm(QWidget* Owner) : TAppWindowForm(Owner) {
    setObjectName(QStringLiteral("MailThreadsForm"));
    // A window of its own beside the main window, hidden (not freed) when closed.
    setWindowFlag(Qt::Window, true);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumWidth(335);
    QFont font = this->font();
    // Larger program fonts are limited to 12 points in this window.
    font.setPointSize(std::min<int>(Settings::Layout::FontSize.Get(), 12));
    setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FModel = new TMailThreadsModel(this);
    ThreadsVT = new TMailThreadsTree(this, this);
    ThreadsVT->setObjectName(QStringLiteral("ThreadsVT"));
    ThreadsVT->setFrameShape(QFrame::NoFrame);
    ThreadsVT->setModel(FModel);
    // The expand arrows stand in the task column, because the account column is blank in worker
    // rows.
    ThreadsVT->setTreePosition(1);
    ThreadsVT->setIndentation(16);
    ThreadsVT->setRootIsDecorated(true);
    // Rows differ in height with their wrapped status text, so the view must ask for the height of
    // each one.
    ThreadsVT->setUniformRowHeights(false);
    ThreadsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ThreadsVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, move events arrive only while a button is pressed and the cursor would not
    // change over a link.
    ThreadsVT->setMouseTracking(true);
    ThreadsVT->setAllColumnsShowFocus(true);
    ThreadsVT->setItemDelegate(new TMailThreadsDelegate(this, ThreadsVT));
    ThreadsVT->header()->setStretchLastSection(false);
    ThreadsVT->header()->setSectionsMovable(true);
    ThreadsVT->header()->setSectionResizeMode(QHeaderView::Interactive);
    layout->addWidget(ThreadsVT, 1);

    Shape1 = new QFrame(this);
    Shape1->setFrameShape(QFrame::HLine);
    Shape1->setFixedHeight(1);
    layout->addWidget(Shape1);

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(49);
    layout->addWidget(Panel1);
    StopAll = NewButton(Panel1, "StopAll", 100);
    StopBtn = NewButton(Panel1, "StopBtn", 92);
    HideBtn = NewButton(Panel1, "HideBtn", 92);
    StopBtn->setEnabled(false);
    // The panel's resize events come through the filter and lead to Panel1Resize, which places the
    // buttons.
    Panel1->installEventFilter(this);

    connect(StopAll, &QToolButton::clicked, this, [this] { StopAllClick(); });
    connect(StopBtn, &QToolButton::clicked, this, [this] { StopBtnClick(); });
    connect(HideBtn, &QToolButton::clicked, this, [this] { HideBtnClick(); });
    // Connected after setModel, which gives the view a new selection model; a connection to the
    // earlier one would be lost.
    connect(ThreadsVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { ThreadsVTFocusChanged(); });
    connect(ThreadsVT, &QTreeView::collapsed, this,
            [this](const QModelIndex& i) { ThreadsVTCollapsed(i, false); });
    connect(ThreadsVT, &QTreeView::expanded, this,
            [this](const QModelIndex& i) { ThreadsVTCollapsed(i, true); });
    // The width of the status column decides where its text wraps, so the row heights are computed
    // anew.
    connect(ThreadsVT->header(), &QHeaderView::sectionResized, this, [this](int Section) {
        if (Section == 3) ThreadsVT->doItemsLayout();
    });

    // The list row height of the main window's font size, 2 more; the
    // design height before the main window computed it.
    const int listRow = ProgramRowMetrics().ListRow;
    FDefaultRowHeight = listRow > 0 ? listRow + 2 : DesignRowHeight;
    const QList<int> widths = MailThreadsColumnWidths(Settings::Layout::MailThreadsColumns.Get());
    for (int i = 0; i < ColumnCount; ++i)
        ThreadsVT->setColumnWidth(i, widths[i]);
    const QRect bounds = Settings::Layout::WindowBounds(QStringLiteral("MailThreads"));
    // Stored bounds may lie on a screen that is no longer there, so they are fitted first. With
    // none stored, the window keeps its default place.
    if (!bounds.isEmpty()) setGeometry(FitRectToScreen(bounds));

    // Runs while the window is hidden too, because it is the timer that reports account errors and
    // opens the window for them.
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] {
        try {
            // An exception must not pass through Qt's event loop. It is logged, and the next tick
            // tries again.
            Timer1Timer();
        } catch (...) {
            MailLogException();
        }
    });
    Timer1->start();
    // Needs the buttons and the model to exist, since it fills their texts and captions.
    LanguageChanged();
    Panel1Resize();
}

TMailThreadsForm::~TMailThreadsForm() {
    Timer1->stop();
    StoreColumns();
    // FreeProgressWindow has already cleared the pointer when it deletes the form, so it is reset
    // here only if it still names this one.
    if (GMailThreadsForm == this) GMailThreadsForm = nullptr;
}

void TMailThreadsForm::StoreColumns() {
    QList<int> widths;
    for (int i = 0; i < ColumnCount; ++i)
        widths << ThreadsVT->columnWidth(i);
    Settings::Layout::MailThreadsColumns.Set(Settings::Layout::PackColumnWidths(widths));
}

void TMailThreadsForm::LanguageChanged() {
    TAppWindowForm::LanguageChanged();
    setWindowTitle(GetLangStr(TextCaption));
    StopAll->setText(GetLangStr(TextStopAll));
    StopBtn->setText(GetLangStr(TextStop));
    HideBtn->setText(GetLangStr(TextHide));
    QStringList captions;
    // Upper-cased here, so the language text can keep normal spelling.
    for (int i = 0; i < ColumnCount; ++i)
        captions << GetLangStrItem(TextColumns, i).toUpper();
    FModel->SetCaptions(captions);
}

// Right-aligned from right to left, 12 pixels apart and from the edge.
void TMailThreadsForm::Panel1Resize() {
    // At the minimum width of 335 the left edges are 231 for Hide, 127 for Stop and 15 for Stop
    // all, so the three just fit. In the panel of 49 the buttons of 29 start at 10.
    int right = Panel1->width() - 12;
    for (QToolButton* button : {HideBtn, StopBtn, StopAll}) {
        right -= button->width();
        button->move(right, (Panel1->height() - button->height()) / 2);
        right -= 12;
    }
}

// Refreshes the rows, reports failed accounts and then opens or closes the window. FromMainWindow
// lets an error open it although the status bar is visible.
void TMailThreadsForm::Timer1Timer(bool FromMainWindow) {
    if (!MailThreadListExists()) return;
    const std::vector<TMailThreadState> states = ReadRegistry();
    if (isVisible()) {
        RefreshList();
    } else {
        // A hidden window keeps no rows; they are built anew when it is shown.
        FModel->Clear();
        StopBtn->setEnabled(false);
    }
    int errors = 0;
    int running = 0;
    for (const TMailThreadState& s : states) {
        // The error is tested first, so a failed worker that still runs counts as an error and not
        // as running.
        if (s.Error) {
            if (AccountErrorHook()) AccountErrorHook()(int(s.idAccount));
            ++errors;
        } else if (s.Run) {
            ++running;
        }
    }
    // Tells the receiver that no account has an error any more, so that it can take back an
    // earlier one.
    if (errors == 0 && AccountErrorHook()) AccountErrorHook()(-2);
    if (isVisible()) {
        // A visible window closes once nothing runs and nothing has failed. FNoAutoClose holds it
        // open, except when the program is ending.
        if ((!FNoAutoClose || ProgramTerminating()) && running == 0 && errors == 0) {
            close();
            // Must follow close, whose closeEvent may set the flag. This closing was not the
            // user's, so the next error may open the window again.
            FIgnoreError = false;
        }
    } else if (errors == 0) {
        // With no error left the episode is over, and a later error counts as a new one.
        FErrorShow = false;
    } else {
        // An error opens the window once. The first tick shows it and sets FErrorShow; if the user
        // closes it, closeEvent sets FIgnoreError, and later ticks with the same error leave it
        // hidden.
        if (!FErrorShow && !FIgnoreError) {
            const bool statusBar = StatusBarVisibleHook() && StatusBarVisibleHook()();
            if (!statusBar || FromMainWindow) {
                Show();
                RefreshList();
            }
        }
        // Set even when the visible status bar kept the window hidden, so that later ticks do not
        // open it for the same run of errors.
        FErrorShow = true;
    }
}

// Merges the registry into the existing rows instead of rebuilding them, so that selection,
// expansion and scroll position survive each tick. Rows are matched by the worker's address:
// vanished ones are removed, known ones updated, new ones appended.
void TMailThreadsForm::RefreshList() {
    const std::vector<TMailThreadState> states = ReadRegistry();
    const QStringList collapsed = Settings::Mail::MailCollapsedAccounts.Get();
    // The expanding further down emits the same signal as a click; the flag keeps
    // ThreadsVTCollapsed from storing it as the user's choice.
    FRefreshing = true;
    ThreadsVT->setUpdatesEnabled(false);
    bool relayout = false;
    // Rows whose worker left the registry or neither runs nor failed.
    for (int i = FModel->TopCount(); i-- > 0;) {
        // Going from the last row to the first, a removal shifts just the rows already visited.
        TMailThreadRow* row = FModel->Top(i);
        const bool keep = std::any_of(states.begin(), states.end(), [&](const TMailThreadState& s) {
            return s.Thread == row->State.Thread && s.Listed();
        });
        if (!keep) FModel->RemoveRow(row);
    }
    for (const TMailThreadState& s : states) {
        if (!s.Listed()) continue;
        const QModelIndex found = FindNodeByObject(ThreadsVT, s.Thread);
        // The search also covers worker rows; a match below a manager is not a row for a registry
        // entry and is ignored.
        TMailThreadRow* row = found.isValid() && !found.parent().isValid() ? FModel->RowAt(found) : nullptr;
        if (!row) {
            row = FModel->AddRow(nullptr, s);
            relayout = true;
        } else if (FModel->Update(row, s)) {
            relayout = true;
        }
        if (!s.Manager) continue;
        // Backwards again, because RemoveRow shortens this list during the loop.
        for (size_t c = row->Children.size(); c-- > 0;) {
            TMailThreadRow* child = row->Children[c].get();
            const auto worker =
                std::find_if(s.Workers.begin(), s.Workers.end(),
                             [&](const TMailThreadState& w) { return w.Thread == child->State.Thread; });
            // A worker that ended without an error loses its row, even though the manager still
            // holds it.
            if (worker == s.Workers.end() || !worker->Listed()) {
                FModel->RemoveRow(child);
                relayout = true;
            } else if (FModel->Update(child, *worker)) {
                relayout = true;
            }
        }
        for (const TMailThreadState& w : s.Workers) {
            if (!w.Listed()) continue;
            const bool has = std::any_of(row->Children.begin(), row->Children.end(),
                                         [&](const auto& child) { return child->State.Thread == w.Thread; });
            if (!has) {
                FModel->AddRow(row, w);
                relayout = true;
            }
        }
        // A failed manager always shows its workers.
        if (!collapsed.contains(QString::number(s.idAccount)) || s.Error)
            ThreadsVT->expand(FModel->IndexOf(row, 0));
    }
    // One layout for all changes of this pass. It is skipped when nothing but progress or icons
    // changed, the usual case during a transfer.
    if (relayout) ThreadsVT->doItemsLayout();
    ThreadsVT->setUpdatesEnabled(true);
    ThreadsVT->viewport()->update();
    FRefreshing = false;
    // Removing rows can clear or move the current row, so the Stop button is set again.
    ThreadsVTFocusChanged();
}

void TMailThreadsForm::ThreadsVTCollapsed(const QModelIndex& Row, bool Expanded) {
    // Only the user's collapsing is remembered, not the refresh's expanding
    // of a failed manager.
    if (FRefreshing) return;
    const TMailThreadRow* row = FModel->RowAt(Row);
    if (!row) return;
    QStringList collapsed = Settings::Mail::MailCollapsedAccounts.Get();
    const QString id = QString::number(row->State.idAccount);
    // Removing before appending keeps an account in the list at most once.
    collapsed.removeAll(id);
    if (!Expanded) collapsed.append(id);
    // Sorted by number, not as text: 9 comes before 10.
    std::sort(collapsed.begin(), collapsed.end(),
              [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    Settings::Mail::MailCollapsedAccounts.Set(collapsed);
}

void TMailThreadsForm::ThreadsVTFocusChanged() {
    StopBtn->setEnabled(ThreadsVT->currentIndex().isValid());
}

// The result may be compared but not used, because its worker may already be gone.
const TMailThread* TMailThreadsForm::RowThread(const QModelIndex& Row) const {
    const TMailThreadRow* row = FModel->RowAt(Row);
    return row ? row->State.Thread : nullptr;
}

// Repeats the layout of the painted status cell, with the same rectangle, markup and wrapping, and
// asks which link lies at the point. An empty result means no link. A change to how paint draws
// this column must be made here too.
QString TMailThreadsForm::LinkAt(const QPoint& Pos) const {
    const QModelIndex index = ThreadsVT->indexAt(Pos);
    if (!index.isValid() || index.column() != 3) return {};
    const QRect r = StatusTextRect(ThreadsVT->visualRect(index), IsFirstRow(index));
    TMeasurePainter measure(ThreadsVT->font());
    const bool selected = IsNodeHighlighted(ThreadsVT, index, 3);
    return TagTextURLAt(measure.Painter, MailThreadCellText(index.data().toString(), selected, true), r,
                        DT_WORDBREAK, Pos.x(), Pos.y());
}

void TMailThreadsForm::ThreadsVTClick(const QPoint& Pos) {
    const QString link = LinkAt(Pos);
    if (link.isEmpty()) return;
    try {
        if (link != QLatin1String("reauth")) {
            OpenLink(link);
            return;
        }
        // The row holds just the account's number, so the accounts are loaded afresh from the
        // database. The account and its identity belong to the local list and last until the end
        // of this block.
        const TMailThreadRow* row = FModel->RowAt(ThreadsVT->indexAt(Pos));
        TDB* db = AccountsDatabaseHook() ? AccountsDatabaseHook()() : nullptr;
        if (!row || !db) return;
        TMailAccountList accounts(*db);
        accounts.LoadAll();
        TMailAccount* account = accounts.FindAccount(row->State.idAccount);
        // The account may have been deleted since the worker failed.
        if (!account) return;
        TMailIdentity* identity = account->GetDefIdentity();
        // The account is stored only after a successful login. One without a default identity
        // passes an empty address.
        if (AuthorizeAccount(*account, identity ? identity->GetEmail() : QString())) account->Store(false);
    } catch (const std::exception& e) {
        // Logged before the message box, which waits for the user.
        MailLogException();
        ShowMessageBox(QString::fromUtf8(e.what()), GetLangStr(TextCaption), MB_ICONERROR);
    }
}

void TMailThreadsForm::HideBtnClick() {
    // Goes through closeEvent, so hiding the window while an error is shown counts as dismissing
    // it.
    close();
}

void TMailThreadsForm::StopBtnClick() {
    const TMailThread* target = RowThread(ThreadsVT->currentIndex());
    if (!target) return;
    // Found again under the registry lock: the row's worker may be gone.
    ForEachMailThread([&](TMailThread& t) {
        // A forced cancel, so a worker stuck in a network call loses its connection too.
        if (&t == target) t.Cancel(true);
        // A manager's workers are not registry entries themselves and are reached through the
        // manager, which is cancelled only if its own row is the current one.
        if (auto* manager = dynamic_cast<TIMAPThreadManager*>(&t))
            for (int i = 0; i < manager->WorkerCount(); ++i)
                if (&manager->Worker(i) == target) manager->Worker(i).Cancel(true);
    });
}

void TMailThreadsForm::StopAllClick() {
    // Cancels the registry's entries, managers included; the managers' workers get no separate
    // call from here.
    ForEachMailThread([](TMailThread& t) { t.Cancel(true); });
}

void TMailThreadsForm::closeEvent(QCloseEvent* Event) {
    // Closing after an error has been noted counts as dismissal. The mark stays until a new start
    // of a worker clears it through the ClearProgressIgnoreError hook.
    if (FErrorShow) FIgnoreError = true;
    // The next opening decides again whether the window stays.
    FNoAutoClose = false;
    TAppWindowForm::closeEvent(Event);
}

// The bounds are kept while shown and not larger than the screen.
void TMailThreadsForm::KeepBounds() {
    // Move and resize events also come before the window is shown, for example from the
    // constructor's setGeometry; storing those would overwrite the user's bounds.
    if (!isVisible()) return;
    const QRect screen = VirtualScreenRect();
    // The 6 pixels allow for a window slightly larger than the screen: on one 1920 wide, 1926 is
    // still stored and 1927 is not.
    if (!screen.isEmpty() && (width() > screen.width() + 6 || height() > screen.height() + 6)) return;
    Settings::Layout::SetWindowBounds(QStringLiteral("MailThreads"), geometry());
}

void TMailThreadsForm::resizeEvent(QResizeEvent* Event) {
    TAppWindowForm::resizeEvent(Event);
    KeepBounds();
}

bool TMailThreadsForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Panel1 && Event->type() == QEvent::Resize) Panel1Resize();
    return TAppWindowForm::eventFilter(Watched, Event);
}

void TMailThreadsForm::moveEvent(QMoveEvent* Event) {
    TAppWindowForm::moveEvent(Event);
    KeepBounds();
}

// Null until the engine has created its registry and again after it has freed the window; callers
// must test it.
TMailThreadsForm* MailThreadsForm() {
    return GMailThreadsForm.data();
}

// Has to run before the registry is created, or the creation hook is missed and the other hooks
// find no window.
void InstallMailThreadsForm() {
    TMailEngineHooks& hooks = MailEngineHooks();
    hooks.CreateProgressWindow = [] {
        OnUserInterfaceThread([] {
            // At most one window is made, and none in a program without widgets, where the
            // application object is not a QApplication.
            if (!GMailThreadsForm && qobject_cast<QApplication*>(QCoreApplication::instance()))
                GMailThreadsForm = new TMailThreadsForm(nullptr);
        });
    };
    hooks.ShowProgressWindow = [](bool NoAutoClose) {
        OnUserInterfaceThread([NoAutoClose] {
            // Looked up when the call runs, not when it was queued: the window may have been freed
            // in between.
            TMailThreadsForm* form = GMailThreadsForm.data();
            if (!form) return;
            // A request to stay open is never withdrawn by a later one without it; closeEvent
            // resets the flag.
            if (NoAutoClose) form->FNoAutoClose = true;
            // Beside an open modal dialog the window appears without taking
            // the focus from it.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (form->isVisible()) return;
                // Set just around show, so that later openings take the focus as usual.
                form->setAttribute(Qt::WA_ShowWithoutActivating, true);
                form->show();
                form->setAttribute(Qt::WA_ShowWithoutActivating, false);
                modal->activateWindow();
                // Fills the list at once instead of leaving it empty until the next tick, up to
                // half a second later.
                form->RefreshList();
                return;
            }
            if (form->isMinimized()) form->showNormal();
            form->Show();
            form->RefreshList();
        });
    };
    hooks.ClearProgressIgnoreError = [] {
        OnUserInterfaceThread([] {
            // Another error can then open the window again, provided FErrorShow has been reset by
            // a tick without errors.
            if (TMailThreadsForm* form = GMailThreadsForm.data()) form->FIgnoreError = false;
        });
    };
    hooks.FreeProgressWindow = [] {
        OnUserInterfaceThread([] {
            TMailThreadsForm* form = GMailThreadsForm.data();
            // Cleared before the deletion, so that code running during the destructor already
            // finds no window. Deleting null does nothing if none was made.
            GMailThreadsForm = nullptr;
            delete form;
        });
    };
}
