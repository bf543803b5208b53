/*
 * Fills, lays out and paints a list of contact dates near today, each row with a coloured day
 * badge, a name and an age. UpdateData copies matching records from the contact date cache into
 * FContactDates. The model exposes that vector by reference, and the delegate hands each row back
 * to the pane to paint. Pointer events take the same route: the tree forwards them, and the pane
 * keeps the hot row in FHotNode, sets the cursor and opens the clicked contact. Because model and
 * painting both read the one vector, it is changed only inside a model reset.
 */
#include "modules/today/ContSubForm.h"

#include "core/db/schema/Database.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/PaintBox.h"

#include <QAbstractListModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <array>

// The shown entries as rows of one column; the pane paints them itself.
class TContDatesModel : public QAbstractListModel {
public:
    // Keeps a reference to the pane's vector, not a copy, so the vector must outlive the model.
    TContDatesModel(const std::vector<TContactDate>& Dates, QObject* Parent)
        : QAbstractListModel(Parent), FDates(Dates) {}

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override {
        return Parent.isValid() ? 0 : int(FDates.size());
    }
    QVariant data(const QModelIndex& Index, int Role) const override {
        if (!Index.isValid() || Index.row() >= int(FDates.size())) return {};
        const TContactDate& d = FDates[size_t(Index.row())];
        // The delegate paints from the pane's entries and doesn't read this text; it serves
        // callers that ask the model, such as accessibility tools.
        if (Role == Qt::DisplayRole || Role == Qt::AccessibleTextRole)
            return d.AgeText.isEmpty() ? d.FullName : d.FullName + u'\n' + d.AgeText;
        return {};
    }
    // Rows are enabled but not selectable.
    Qt::ItemFlags flags(const QModelIndex& Index) const override {
        return Index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

    // Brackets every change to the vector. Between the two calls the view's knowledge of the rows
    // is out of date, so EndUpdate must follow on every path.
    void BeginUpdate() { beginResetModel(); }
    void EndUpdate() { endResetModel(); }

private:
    const std::vector<TContactDate>& FDates;
};

namespace {

// The badge colours: background, then text (#RRGGBB).
constexpr std::array<std::array<quint32, 2>, 34> ContBadgeTable{{
    {0xDE3232, 0xFFFFFF}, {0xED008C, 0xFFFFFF}, {0xF9C6CB, 0xFFFFFF}, {0xFFB6AD, 0xFFFFFF},
    {0xF68B69, 0xFFFFFF}, {0xE63E23, 0xFFFFFF}, {0xFAAF5E, 0xFFFFFF}, {0xFAD165, 0xFFFFFF},
    {0xFFF16C, 0x000000}, {0xCED65C, 0xFFFFFF}, {0xD2EDDA, 0x000000}, {0xA0CF5F, 0xFFFFFF},
    {0x979A53, 0xFFFFFF}, {0xDDE0C3, 0x000000}, {0xADD2EC, 0xFFFFFF}, {0xA1D2CF, 0xFFFFFF},
    {0x1687A9, 0xFFFFFF}, {0x00939D, 0xFFFFFF}, {0x0064A8, 0xFFFFFF}, {0x002B55, 0xFFFFFF},
    {0x985396, 0xFFFFFF}, {0x660032, 0xFFFFFF}, {0x391143, 0xFFFFFF}, {0xCEC4DD, 0xFFFFFF},
    {0xE7E5D9, 0x000000}, {0xB2B2A6, 0xFFFFFF}, {0x57574B, 0xFFFFFF}, {0xC5AB8A, 0xFFFFFF},
    {0x572B2A, 0xFFFFFF}, {0x313131, 0xFFFFFF}, {0xFFF2EC, 0x000000}, {0xB48E4F, 0xFFFFFF},
    {0xFFE294, 0x000000}, {0xCCCBD1, 0xFFFFFF},
}};

// The list's text height of the program's font size; the tree's own before
// the main window has measured it.
int ContListTextHeight(const QWidget* Tree) {
    const int metric = ProgramRowMetrics().TextHeight;
    return metric > 0 ? metric : Tree->fontMetrics().height();
}

// A font sized in pixels reports a point size of -1, so the growth then goes to the pixel size.
// For example, 9 points grown by 3 gives 12 points.
QFont ContSizedFont(QFont Font, int Grow) {
    if (Font.pointSizeF() > 0) Font.setPointSizeF(Font.pointSizeF() + Grow);
    else Font.setPixelSize(Font.pixelSize() + Grow);
    return Font;
}

bool ContIsTahoma(const QFont& Font) {
    return Font.family().compare(QLatin1String("Tahoma"), Qt::CaseInsensitive) == 0;
}

// The tree forwards its pointer to the pane, which decides the cursor,
// the hot row and the click.
class TContVTView : public QTreeView {
public:
    explicit TContVTView(TContSubForm& Form, QWidget* Parent) : QTreeView(Parent), FForm(Form) {}

protected:
    void mouseMoveEvent(QMouseEvent* Event) override {
        // The tree handles the event first. The position is in viewport coordinates, which is what
        // indexAt and visualRect use in the pane.
        QTreeView::mouseMoveEvent(Event);
        FForm.ContVTMouseMove(Event->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        QTreeView::mouseReleaseEvent(Event);
        FForm.ContVTMouseUp(Event->button(), Event->position().toPoint());
    }
    void leaveEvent(QEvent* Event) override {
        QTreeView::leaveEvent(Event);
        FForm.ContVTMouseLeave();
    }

private:
    TContSubForm& FForm;
};

class TContVTDelegate : public QStyledItemDelegate {
public:
    // The form is the parent because a view doesn't take ownership of its delegate.
    explicit TContVTDelegate(TContSubForm& Form) : QStyledItemDelegate(&Form), FForm(Form) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // ContVTDrawNode changes the pen and font; without save and restore they would carry over
        // into whatever the view paints next.
        Painter->save();
        FForm.ContVTDrawNode(*Painter, Option.rect, Index.row());
        Painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex&) const override {
        return {Option.rect.width(), FForm.DefaultNodeHeight()};
    }

private:
    TContSubForm& FForm;
};

} // namespace

// The day of the year modulo 34 gives an index from 0 to 33, so it stays inside the table. For 1
// March in a common year, day 60 gives 26 and the pair 0x57574B with white; in a leap year, day 61
// gives 27 and the next pair.
TContBadgeColors ContBadgeColors(TDateTime Date) {
    const auto& pair = ContBadgeTable[size_t(Date.ToQDate().dayOfYear() % 34)];
    return {QColor(QRgb(pair[0])), QColor(QRgb(pair[1]))};
}

TContSubForm::TContSubForm(QWidget* Parent) : TSyncForm(Parent) {
    FormCreate();
}

TContSubForm::~TContSubForm() {
    // The model reads the entries, which go before the children do.
    delete ContVT;
    ContVT = nullptr;
    // The view is deleted first, so it never refers to a dead model. Deleting both here also
    // removes them from the form's children, so the base destructor doesn't delete them again.
    delete FModel;
    FModel = nullptr;
}

void TContSubForm::FormCreate() {
    setObjectName(QStringLiteral("ContSubForm"));
    setAutoFillBackground(true);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    // Needs Panel1 to exist already. ContVT is still null at this point, which UpdateColors allows
    // for.
    UpdateColors();

    ContactsCaptionLbl = new QLabel(this);
    ContactsCaptionLbl->setObjectName(QStringLiteral("ContactsCaptionLbl"));
    QFont caption = ContactsCaptionLbl->font();
    caption.setPixelSize(ScaleByDPI(16));
    ContactsCaptionLbl->setFont(caption);
    ContactsCaptionLbl->move(ScaleByDPI(12), ScaleByDPI(6));

    MorePM = new QMenu(this);
    MorePM->setObjectName(QStringLiteral("MorePM"));
    d1 = MorePM->addAction(QString());
    d1->setObjectName(QStringLiteral("d1"));
    SetTag(d1, -68);
    connect(d1, &QAction::triggered, this, [this] { d1Click(); });

    MorePB = new TPaintBox(
        this, "MorePB", [this](QPainter& Canvas) { MorePBPaint(Canvas); }, [this] { MorePBClick(); });
    MorePB->setFont(caption);

    FModel = new TContDatesModel(FContactDates, this);
    ContVT = new TContVTView(*this, this);
    ContVT->setObjectName(QStringLiteral("ContVT"));
    ContVT->setModel(FModel);
    ContVT->setItemDelegate(new TContVTDelegate(*this));
    ContVT->setHeaderHidden(true);
    ContVT->setRootIsDecorated(false);
    ContVT->setIndentation(16);
    ContVT->setFrameShape(QFrame::NoFrame);
    ContVT->setSelectionMode(QAbstractItemView::NoSelection);
    ContVT->setDragEnabled(false);
    ContVT->setUniformRowHeights(false);
    ContVT->setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events arrive only while a button is held, and the hot row and hand
    // cursor wouldn't follow the pointer.
    ContVT->setMouseTracking(true);
    ContVT->viewport()->setMouseTracking(true);

    // Comes last because it sets the caption's text and places the More button, so both must
    // exist.
    LanguageChanged();
}

void TContSubForm::UpdateColors() {
    // The pane and its separator line take the theme's colours again; the
    // caption, the list and the More button follow the pane.
    QPalette own = palette();
    own.setColor(QPalette::Window, ToQColor(clWindow));
    setPalette(own);
    QPalette line = Panel1->palette();
    line.setColor(QPalette::Window, ToQColor(clScrollBar));
    Panel1->setPalette(line);
    if (ContVT) ContVT->viewport()->update();
}

void TContSubForm::LanguageChanged() {
    TSyncForm::LanguageChanged();
    ContactsCaptionLbl->setText(GetLangStr(2205).toUpper());
    // No layout manages the label, so it has to be resized to the new text or a longer translation
    // would be cut off.
    ContactsCaptionLbl->adjustSize();
    PlaceMorePB();
}

// With no DPI scaling and a text height of 15, a row is 16 + 2 * 15 = 46 pixels high. ContVT must
// exist, as its font is the fallback measure.
int TContSubForm::DefaultNodeHeight() const {
    return ScaleByDPI(16) + 2 * ContListTextHeight(ContVT);
}

// Rebuilds the whole list from the cache. With no database the list ends up empty.
void TContSubForm::UpdateData() {
    // Follow the font size from the layout settings.
    QFont font = ContVT->font();
    // Qt requires a point size above zero, so a zero or negative setting becomes 1.
    font.setPointSize(std::max(1, int(Settings::Layout::FontSize.Get())));
    ContVT->setFont(font);
    FModel->BeginUpdate();
    FContactDates.clear();
    // The old index could now mean another entry or none, so no row is hot until the pointer moves
    // again.
    FHotNode = -1;
    // Collect the contact dates meant for this list that fall on the days shown; private ones
    // are left out when the Today module hides private items.
    if (TDatabase* db = MainDatabase()) {
        TContactDateList& cache = GetContactDates(*db);
        const bool hidePrivate = HidePrivateInModule[miToday];
        const TDateTime today = TDateTime::Today();
        // Yesterday first, then today, tomorrow and the day after.
        for (int d = -1; d <= 2; ++d) {
            // Days form the outer loop, so rows come out grouped by day; within a day they keep
            // the cache's order.
            const TDateTime day = today + d;
            for (qsizetype i = 0; i < cache.Count(); ++i) {
                const TContactDate& entry = *cache.Get(i);
                if (!entry.ShowAtBottom || !cache.IsAnniversary(i, day)) continue;
                if (entry.IsPrivate && hidePrivate) continue;
                FContactDates.push_back(entry);
            }
        }
    }
    FModel->EndUpdate();
    // Lays the rows out at once, so their heights match the font set above.
    ContVT->doItemsLayout();
}

// ---- Drawing -------------------------------------------------------------------------------

QRect TContSubForm::BadgeRect(const QRect& Cell) {
    QRect badge = Cell.adjusted(ScaleByDPI(12), ScaleByDPI(6), -ScaleByDPI(12), -ScaleByDPI(6));
    badge.setWidth(badge.height() - ScaleByDPI(2));
    return badge;
}

// The left edge moves right by the rectangle's own height, which leaves room for the badge. In a
// 46-pixel row that is 12 + 40 = 52, 8 pixels past the badge's end at 44.
QRect TContSubForm::TextRect(const QRect& Cell) {
    QRect text = Cell.adjusted(ScaleByDPI(12), ScaleByDPI(6), -ScaleByDPI(12), 0);
    text.setLeft(text.left() + text.height());
    return text;
}

void TContSubForm::ContVTDrawNode(QPainter& Canvas, const QRect& Cell, int Node) const {
    // Guards the vector access below; a row outside the current entries paints nothing.
    if (Node < 0 || Node >= NodeCount()) return;
    const TContactDate& entry = FContactDates[size_t(Node)];
    const bool dark = IsDarkTheme();
    // Row background, highlighted under the pointer.
    const QColor back = Node == FHotNode ? (dark ? QColor(0x38, 0x38, 0x38) : QColor(0xE6, 0xF2, 0xFA))
                                         : ContVT->viewport()->palette().color(QPalette::Base);
    Canvas.fillRect(Cell.adjusted(ScaleByDPI(4), 0, -ScaleByDPI(4), 0), back);
    // The date badge, in colours picked by the day of the year.
    const QRect badge = BadgeRect(Cell);
    const TContBadgeColors colors = ContBadgeColors(entry.Date);
    Canvas.fillRect(badge, colors.Background);
    Canvas.setPen(colors.Text);
    const QFont tree = ContVT->font();
    const bool tahoma = ContIsTahoma(tree);
    QFont bold = tree;
    bold.setBold(true);
    // Day of the month at the top of the badge.
    int year = 0, month = 0, day = 0;
    entry.Date.DecodeDate(year, month, day);
    // Tahoma grows one step less than other fonts. From a 9-point list font the day is 12 points
    // and the month 11; with Tahoma they are 11 and 10.
    Canvas.setFont(ContSizedFont(bold, tahoma ? 2 : 3));
    Canvas.drawText(badge.translated(0, tahoma ? ScaleByDPI(1) : 0), Qt::AlignHCenter | Qt::AlignTop,
                    QString::number(day));
    // Abbreviated month name below it.
    Canvas.setFont(ContSizedFont(bold, tahoma ? 1 : 2));
    // Moved down by one list text line to sit under the day number. The name is cut to three
    // characters because some languages abbreviate months to more.
    Canvas.drawText(badge.translated(0, ContListTextHeight(ContVT)), Qt::AlignHCenter | Qt::AlignTop,
                    FormatDateTime(QStringLiteral("mmm"), entry.Date).left(3).toUpper());
    // Name and age beside the badge.
    Canvas.setFont(tree);
    Canvas.setPen(dark ? ToQColor(clWindowText) : QColor(0x3B, 0x3B, 0x3B));
    // The line break puts the age on the second line; an empty age just leaves that line blank.
    Canvas.drawText(TextRect(Cell), Qt::AlignLeft | Qt::AlignTop, entry.FullName + u'\n' + entry.AgeText);
}

// ---- Pointer -------------------------------------------------------------------------------

int TContSubForm::LinkNodeAt(const QPoint& Pos) const {
    const QModelIndex index = ContVT->indexAt(Pos);
    if (!index.isValid()) return -1;
    const QRect row = ContVT->visualRect(index).adjusted(3, 0, -3, 0);
    return row.contains(Pos) ? index.row() : -1;
}

// The hot row covers the full width of the item, while the hand needs LinkNodeAt. In the 3 pixels
// at either side a row is therefore highlighted without the hand.
void TContSubForm::ContVTMouseMove(const QPoint& Pos) {
    if (LinkNodeAt(Pos) >= 0) ContVT->viewport()->setCursor(Qt::PointingHandCursor);
    else ContVT->viewport()->unsetCursor();
    const QModelIndex under = ContVT->indexAt(Pos);
    const int hot = under.isValid() ? under.row() : -1;
    // Moves within one row change nothing visible, so they cause no repaint.
    if (hot == FHotNode) return;
    FHotNode = hot;
    ContVT->viewport()->update();
}

void TContSubForm::ContVTMouseLeave() {
    ContVT->viewport()->unsetCursor();
    if (FHotNode < 0) return;
    FHotNode = -1;
    ContVT->viewport()->update();
}

void TContSubForm::ContVTMouseUp(Qt::MouseButton Button, const QPoint& Pos) {
    // The hand cursor set by the last move marks a clickable spot. The node is still looked up
    // again below, because a reload can change the rows under a pointer that hasn't moved.
    if (Button != Qt::LeftButton || ContVT->viewport()->cursor().shape() != Qt::PointingHandCursor) return;
    const int node = LinkNodeAt(Pos);
    if (node < 0) return;
    const qint64 id = FContactDates[size_t(node)].idContact;
    // With no handler set, the click does nothing.
    if (const auto& select = LinkServices().SelectRecord) select(miContacts, id, QString());
}

// ---- Menu button ---------------------------------------------------------------------------

QString TContSubForm::MorePBText() const {
    // The character is a column of three dots. The spaces before it widen the button, since the
    // same string is measured in PlaceMorePB and drawn in MorePBPaint.
    return QStringLiteral("   \u2807");
}

// Keeps the button against the pane's right edge, so it must run again whenever the pane's width
// changes.
void TContSubForm::PlaceMorePB() {
    if (!MorePB) return;
    const int width = QFontMetrics(MorePB->font()).horizontalAdvance(MorePBText()) + ScaleByDPI(6);
    const QRect place(this->width() - width, ScaleByDPI(6), width, ScaleByDPI(24));
    // This also runs from the button's own paint handler, so the geometry is set only when it
    // really differs.
    if (MorePB->geometry() != place) MorePB->setGeometry(place);
}

void TContSubForm::MorePBPaint(QPainter& Canvas) {
    Canvas.fillRect(MorePB->rect(), ToQColor(clWindow));
    PlaceMorePB();
    Canvas.setPen(QColor(0x99, 0x99, 0x99));
    Canvas.setFont(MorePB->font());
    // drawText with a point takes the baseline, so the ascent puts the top of the text at the
    // button's top.
    Canvas.drawText(QPoint(0, Canvas.fontMetrics().ascent()), MorePBText());
}

void TContSubForm::MorePBClick() {
    // The menu opens 12 scaled pixels above the button's bottom edge. The point is in the pane's
    // coordinates, hence the pane's mapToGlobal.
    const QPoint at(MorePB->x(), MorePB->y() + MorePB->height() - ScaleByDPI(12));
    MorePM->popup(mapToGlobal(at));
}

void TContSubForm::d1Click() {
    // Set before the update is requested, so that the reload finds the new value.
    Settings::Today::Anniversaries = false;
    // The Today window hides the pane on its reload.
    UpdateActiveFormData();
}

void TContSubForm::resizeEvent(QResizeEvent* Event) {
    TSyncForm::resizeEvent(Event);
    Panel1->setGeometry(0, 0, width(), 1);
    const int left = ScaleByDPI(12), top = ScaleByDPI(34);
    // The list starts below the caption row and runs to the right and bottom edges. A pane smaller
    // than the offsets would give a negative size, so that is held at 0.
    ContVT->setGeometry(left, top, std::max(0, width() - left), std::max(0, height() - top));
    PlaceMorePB();
}
