/*
 * Lists the pairs of a synchronisation and lets the user set a direction for each.
 * ShowSyncDecisions points the form at the caller's list; the first show event runs FormShow,
 * which makes a row per entry and proposes a direction from the time stamps. The event filter on
 * the list's viewport turns mouse events into clicks, which step the arrow, and double clicks,
 * which open the text comparison. Directions are written straight into the caller's list, so after
 * Cancel it holds changed values too and only the return value tells whether they were accepted.
 */
#include "ui/foundation/forms/SynchrFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/ItemOperations.h"
#include "core/items/VexaItem.h"
#include "core/settings/ActionLog.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/forms/ListViewCells.h"
#include "ui/foundation/forms/PreviewTextFrm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Kept on column 0: the index of the row's entry in the caller's list. The number differs from
// ListViewImageRole, which uses the same column.
constexpr int SynchrRecordRole = Qt::UserRole + 41;

// The list paints every cell itself through the form's two handlers.
class TSynchrListView : public QTreeWidget {
public:
    TSynchrListView(QWidget* Parent, TSynchrForm* Form) : QTreeWidget(Parent), FForm(Form) {}

protected:
    // The base drawRow is not called, so the delegate paints nothing here and matters only for the
    // row height. The focus frame comes last because each cell fills its background and would
    // cover it.
    void drawRow(QPainter* Painter, const QStyleOptionViewItem&, const QModelIndex& Index) const override {
        if (Index.parent().isValid()) return;
        const int row = Index.row();
        // These are logical column numbers; ListViewCellRect finds the displayed place of a moved
        // column.
        for (int column = 0; column < columnCount(); ++column) FForm->SyncItemsLVCustomDrawSubItem(Painter, row, column);
        FForm->SyncItemsLVAdvancedCustomDrawItem(Painter, row);
    }

private:
    TSynchrForm* FForm;
};

// Three text lines per row.
class TSynchrRowDelegate : public QStyledItemDelegate {
public:
    TSynchrRowDelegate(QObject* Parent, TSynchrForm* Form) : QStyledItemDelegate(Parent), FForm(Form) {}
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // Only the height is replaced. FormShow computes it before it adds the first row, since
        // the list uses uniform row heights.
        return {QStyledItemDelegate::sizeHint(Option, Index).width(), FForm->RowHeight()};
    }

private:
    TSynchrForm* FForm;
};

// The arrows of the action column: 0 towards the other side, 1 towards the
// local side, 2 neither (a bar).
QImage SynchrArrowImage(int Action, int Size) {
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x20, 0x60, 0xC0));
    const double s = Size, mid = s / 2;
    if (Action == 2) {
        painter.setBrush(QColor(0x80, 0x80, 0x80));
        painter.drawRect(QRectF(s * 0.15, mid - s * 0.12, s * 0.7, s * 0.24));
        return image;
    }
    QPainterPath path;
    const bool right = Action == 0;
    // The left arrow mirrors the right one. At size 15 the right arrow has its tip at 14.25, the
    // base of its head at 6.75 and its tail at 0.75; the left one has 0.75, 8.25 and 14.25.
    const double tip = right ? s * 0.95 : s * 0.05, base = right ? s * 0.45 : s * 0.55,
                 tail = right ? s * 0.05 : s * 0.95;
    // The outline runs from the tip over the upper corner of the head, along the shaft to the tail
    // and back below to the lower corner.
    path.moveTo(tip, mid);
    path.lineTo(base, s * 0.1);
    path.lineTo(base, mid - s * 0.15);
    path.lineTo(tail, mid - s * 0.15);
    path.lineTo(tail, mid + s * 0.15);
    path.lineTo(base, mid + s * 0.15);
    path.lineTo(base, s * 0.9);
    path.closeSubpath();
    painter.drawPath(path);
    return image;
}

// Puts the stamp on a line of its own below the text, introduced by language text 186.
QString SynchrStampLine(const QString& Text, TDateTime Stamp) {
    return Text + QStringLiteral("\r\n") + GetLangStr(186) + QLatin1Char(' ') + DateTimeToStr(Stamp);
}

QString SynchrDrawnLines(QString Text) {
    // CR LF is replaced before the single CR, otherwise one break would count as two lines and
    // overrun the three-line row.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return Text;
}

} // namespace

TSynchrForm::TSynchrForm(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("SynchrForm"));
    setSizeGripEnabled(true);
    TextLab = new QLabel(this);
    TextLab->setObjectName(QStringLiteral("TextLab"));
    TextLab->setWordWrap(true);
    TextLab->setTextFormat(Qt::PlainText);
    auto* list = new TSynchrListView(this, this);
    SyncItemsLV = list;
    SyncItemsLV->setObjectName(QStringLiteral("SyncItemsLV"));
    SyncItemsLV->setColumnCount(4);
    SyncItemsLV->setRootIsDecorated(false);
    SyncItemsLV->setUniformRowHeights(true);
    SyncItemsLV->setSelectionBehavior(QAbstractItemView::SelectRows);
    SyncItemsLV->setSelectionMode(QAbstractItemView::SingleSelection);
    SyncItemsLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SyncItemsLV->setItemDelegate(new TSynchrRowDelegate(SyncItemsLV, this));
    QHeaderView* header = SyncItemsLV->header();
    // The user may reorder the columns, which is why drawing and hit testing go through the
    // helpers for logical columns.
    header->setSectionsMovable(true);
    header->setSectionsClickable(false);
    // A narrow image column moved to the end would otherwise be stretched.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    // The two text columns share the width that the image columns leave over.
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Interactive);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    header->resizeSection(0, ScaleByDPI(48));
    header->resizeSection(2, ScaleByDPI(48));
    // Mouse events of a scroll area arrive at its viewport, not at the list widget itself.
    SyncItemsLV->viewport()->installEventFilter(this);

    ArrowIL = new TImageList(this, QStringLiteral("ArrowIL"), 15, 15);
    // The images are added in the order of the Direction values, so a Direction is also its index
    // in ArrowIL.
    for (int action = 0; action < 3; ++action) ArrowIL->Add(SynchrArrowImage(action, 15));

    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -1205, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    connect(OKBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });

    auto* layout = new QVBoxLayout(this);
    const int m = ScaleByDPI(8);
    layout->setContentsMargins(m, m, m, m);
    layout->addWidget(TextLab);
    layout->addWidget(SyncItemsLV, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    resize(ScaleByDPI(632), ScaleByDPI(446));
}

// Returns the entry behind a row, or null for a missing row, without a list or with an index out
// of range. The pointer leads into the caller's list, so the list must not be resized while it is
// in use.
TSyncItems* TSynchrForm::Decision(int Row) const {
    QTreeWidgetItem* item = SyncItemsLV->topLevelItem(Row);
    if (!item || !FItems) return nullptr;
    const qsizetype index = item->data(0, SynchrRecordRole).toLongLong();
    return index >= 0 && index < qsizetype(FItems->size()) ? &(*FItems)[size_t(index)] : nullptr;
}

void TSynchrForm::FormShow() {
    LocalizeComponent(this);
    setWindowTitle(GetLangStr(1200));
    ScaleFormImageLists(this);
    QRect bounds = UIValues::WindowRects::SynchrForm.Get();
    // Without a stored rectangle the form starts at a scaled 640 by 480, centred on the virtual
    // screen.
    if (bounds.isEmpty()) {
        bounds = QRect(0, 0, ScaleByDPI(640), ScaleByDPI(480));
        const QRect screen = VirtualScreenRect();
        if (!screen.isEmpty()) bounds.moveCenter(screen.center());
    }
    setGeometry(FitRectToScreen(bounds));

    SyncItemsLV->clear();
    // Three text lines and 15 spare pixels: a font height of 16 gives 63.
    FRowHeight = 3 * QFontMetrics(SyncItemsLV->font()).height() + 15;
    if (!FItems) return;
    TDatabase* db = MainDatabase();
    for (size_t i = 0; i < FItems->size(); ++i) {
        TSyncItems& decision = (*FItems)[i];
        auto* row = new QTreeWidgetItem(SyncItemsLV);
        row->setData(0, SynchrRecordRole, qlonglong(i));
        for (int column = 0; column < 4; ++column) row->setText(column, QString());
        // Every entry starts with 0, towards the other side, whatever the caller had in it. Only a
        // strictly newer stamp on the other side changes this to 1: local 10:00 against 10:05
        // gives 1, and equal stamps stay at 0.
        decision.Direction = 0;
        // get_if tells whether Item1 holds this kind of object, and the second test rules out a
        // null pointer of that kind.
        if (auto* const* item = std::get_if<TVexaItem*>(&decision.Item1); item && *item) {
            SetListItemCellImage(row, 0, GetItemTypeImageIndex(db, (*item)->idItem()));
            row->setText(1, SynchrStampLine((*item)->GetShortText(), (*item)->LastChanged()));
            if (decision.LastChanged2 > (*item)->LastChanged()) decision.Direction = 1;
        } else if (auto* const* attachment = std::get_if<TAttachment*>(&decision.Item1); attachment && *attachment) {
            SetListItemCellImage(row, 0, GetItemTypeImageIndex(db, (*attachment)->idAttachment));
            row->setText(1, SynchrStampLine((*attachment)->FileName(), (*attachment)->LastChanged));
            if (decision.LastChanged2 > (*attachment)->LastChanged) decision.Direction = 1;
        } else {
            // The row still appears, with an empty local side and direction 0.
            AddLog(QStringLiteral("Synchronisation decision %1 has no local object").arg(i));
        }
        // An entry without a stamp shows its title alone instead of an empty date.
        row->setText(3, decision.LastChanged2.IsEmpty() ? decision.Title2
                                                        : SynchrStampLine(decision.Title2, decision.LastChanged2));
        SetListItemCellImage(row, ArrowColumn, decision.Direction);
    }
    // Caption and taskbar entry flash until the window comes to the front.
    QApplication::alert(this, 0);
}

void TSynchrForm::showEvent(QShowEvent* Event) {
    // The flag limits the filling to the first show; a second run would reset the directions the
    // user has chosen.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
    TParentModalForm::showEvent(Event);
}

void TSynchrForm::FormCanResize(int NewWidth, int NewHeight) {
    const QRect screen = VirtualScreenRect();
    // A size more than 6 pixels beyond the screen is not remembered: on a screen 1920 wide, 1926
    // is still stored and 1927 is not.
    if (screen.isEmpty() || NewWidth - 6 > screen.width() || NewHeight - 6 > screen.height()) return;
    UIValues::WindowRects::SynchrForm = QRect(x(), y(), NewWidth, NewHeight);
}

void TSynchrForm::resizeEvent(QResizeEvent* Event) {
    TParentModalForm::resizeEvent(Event);
    // The size set in the constructor comes before the first show and is not stored.
    if (FShown && isVisible()) FormCanResize(width(), height());
}

// Paints one cell completely: background, then either its image or its text. A cell with an image
// index does not draw its text.
void TSynchrForm::SyncItemsLVCustomDrawSubItem(QPainter* Painter, int Row, int Column) {
    QTreeWidgetItem* item = SyncItemsLV->topLevelItem(Row);
    if (!item) return;
    const QRect cell = ListViewCellRect(SyncItemsLV, Row, Column);
    if (cell.isEmpty()) return;
    const QPalette& palette = SyncItemsLV->palette();
    const bool selected = item->isSelected();
    Painter->save();
    Painter->fillRect(cell, selected ? palette.highlight() : palette.base());
    Painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    // Keeps long lines out of the neighbouring cell; restore at the end lifts the clip again
    // before the next cell.
    Painter->setClipRect(cell);
    const QRect content = cell.adjusted(3, 2, 0, 0);
    const int image = ListItemCellImage(item, Column);
    if (image < 0) {
        Painter->drawText(content, Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs,
                          SynchrDrawnLines(ListItemCellText(item, Column)));
    } else if (Column != 0) {
        // Outside column 0 an image index refers to the arrows, in column 0 to the main window's
        // item images.
        Painter->drawPixmap(content.topLeft(), ArrowIL->Pixmap(image));
    } else if (TImageList* kinds = MainImageList(TMainImageList::TableIL); kinds && image < kinds->Count()) {
        Painter->drawPixmap(cell.topLeft() + QPoint(4, 1), kinds->Pixmap(image));
    }
    Painter->restore();
}

void TSynchrForm::SyncItemsLVAdvancedCustomDrawItem(QPainter* Painter, int Row) {
    QTreeWidgetItem* item = SyncItemsLV->topLevelItem(Row);
    if (!item || !SyncItemsLV->hasFocus() || SyncItemsLV->currentItem() != item) return;
    QStyleOptionFocusRect option;
    option.initFrom(SyncItemsLV);
    // The item's rectangle supplies top and bottom; left and right are then widened to the whole
    // viewport, so the frame encloses the row in full.
    option.rect = SyncItemsLV->visualItemRect(item);
    option.rect.setLeft(0);
    option.rect.setRight(SyncItemsLV->viewport()->width() - 1);
    option.backgroundColor = SyncItemsLV->palette().base().color();
    SyncItemsLV->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, Painter, SyncItemsLV);
}

void TSynchrForm::SyncItemsLVClick(const QPoint& Point) {
    QTreeWidgetItem* item = SyncItemsLV->itemAt(Point);
    if (!item) return;
    // Clicks in other columns only select the row, which the list does itself.
    if (ListViewColumnAt(SyncItemsLV, Point.x(), Point.y()) != ArrowColumn) return;
    // Steps through 0, 1, 2 and back to 0. The image index serves as the current state, and a cell
    // without an image (-1) would begin at 0.
    int action = ListItemCellImage(item, ArrowColumn) + 1;
    if (action > 2) action = 0;
    // The entry and the cell image are changed together; painting reads only the image, the caller
    // only the entry.
    if (TSyncItems* decision = Decision(SyncItemsLV->indexOfTopLevelItem(item))) decision->Direction = action;
    SetListItemCellImage(item, ArrowColumn, action);
    SyncItemsLV->viewport()->update();
    // Starts the time window in which SyncItemsLVDblClick ignores a double click.
    FArrowClicked.start();
}

void TSynchrForm::SyncItemsLVDblClick() {
    // Two quick clicks on an arrow also arrive as a double click, and this keeps them from opening
    // the preview. The timer is invalid until the first arrow click, so the guard does not apply
    // before that.
    if (FArrowClicked.isValid() && FArrowClicked.elapsed() < ArrowClickGuardMs) return;
    QTreeWidgetItem* item = SyncItemsLV->currentItem();
    if (!item) return;
    TSyncItems* decision = Decision(SyncItemsLV->indexOfTopLevelItem(item));
    if (!decision) return;
    // Stays empty when the entry has no local object; for an attachment the file name stands in
    // for a text.
    QString text1;
    if (auto* const* local = std::get_if<TVexaItem*>(&decision->Item1); local && *local)
        text1 = (*local)->GetFullText();
    else if (auto* const* attachment = std::get_if<TAttachment*>(&decision->Item1); attachment && *attachment)
        text1 = (*attachment)->FileName();
    // The other side's object supplies the text if there is one, else the text stored with the
    // entry.
    const QString text2 = decision->Item2 ? decision->Item2->GetFullText() : decision->Text2;
    PreviewTexts(text1, text2);
}

bool TSynchrForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == SyncItemsLV->viewport()) {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
            // A new press begins a new click and clears a flag whose release did not arrive.
            FInDoubleClick = false;
            break;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
                // The release that ends a double click is no click of its own.
                FInDoubleClick = true;
                // Called after the flag is set, because the preview is modal and this call returns
                // only once it is closed.
                SyncItemsLVDblClick();
            }
            break;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(Event);
            if (mouse->button() != Qt::LeftButton) break;
            // A double click arrives as press, release, double click, release. The first release
            // counts as a click, the second is dropped here, so the arrow moves one step and not
            // two.
            if (FInDoubleClick) {
                FInDoubleClick = false;
                break;
            }
            SyncItemsLVClick(mouse->position().toPoint());
            break;
        }
        default:
            break;
        }
    }
    // The events are only observed and pass on, so the list still handles selection and focus.
    return TParentModalForm::eventFilter(Watched, Event);
}

bool ShowSyncDecisions(TSynchrDecisions& Items, const QString& ColumnCaptions, const QString& Text) {
    TSynchrForm form;
    // Must be set before the form is shown, because FormShow fills the list from it. The form
    // keeps only the pointer; the entries remain the caller's.
    form.FItems = &Items;
    form.TextLab->setText(LabelText(Text));
    // The position starts at 1 and is carried from call to call, so that the four captions are
    // taken one after another from the CR-separated string.
    int pos = 1;
    QStringList captions;
    for (int column = 0; column < 4; ++column) captions << FetchToken(ColumnCaptions, pos, QLatin1Char('\r'));
    form.SyncItemsLV->setHeaderLabels(captions);
    return form.ShowParentModal() == mrOk;
}
