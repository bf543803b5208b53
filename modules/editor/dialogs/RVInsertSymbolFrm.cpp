/*
 * Turns grid positions into character codes and follows the selected cell with a label, the insert
 * button and the zoom panel. The chosen block sets Offset and Endpos; the model takes its row
 * count from them, and CodeAt and IsCellChoosable decide what a cell holds. Changes of block,
 * selection, scroll position or dialog size end in dgSelectCell, which works out the button and
 * the panel afresh. The font name and the height found by FitGridFont are shared by the drawing
 * code. SelectSymbol runs the dialog and copies the result out before it is destroyed.
 */
#include "modules/editor/dialogs/RVInsertSymbolFrm.h"

#include "core/platform/FormatText.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

// The position in this table is also the caption number: entry i is named by string 3670 + i, so
// table and strings must keep the same order. Entry 0 spans the whole range. No code exceeds
// 0xFFFF, which lets a cell be drawn as a single char16_t.
const TfrmRVInsertSymbol::TBlock TfrmRVInsertSymbol::Blocks[BlockCount] = {
    {0x0020, 0xFFFF}, {0x0020, 0x007F}, {0x1D00, 0x1D7F}, {0x2000, 0x206F}, {0x2070, 0x209F},
    {0x20A0, 0x20CF}, {0x2100, 0x214F}, {0x2150, 0x218F}, {0x2190, 0x21FF}, {0x2200, 0x22FF},
    {0x2300, 0x23FF}, {0x2460, 0x24FF}, {0x2500, 0x257F}, {0x2580, 0x259F}, {0x25A0, 0x25FF},
    {0x2600, 0x26FF}, {0x2700, 0x27BF}, {0x2800, 0x28FF}, {0x2B00, 0x2BFF}, {0x2FF0, 0x2FFF},
};

// The grid's cells are computed from their position: no object per code.
class TRVSymbolModel : public QAbstractTableModel {
public:
    explicit TRVSymbolModel(TfrmRVInsertSymbol* Dialog) : QAbstractTableModel(Dialog), FDialog(Dialog) {}
    int rowCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : FDialog->RowCount(); }
    int columnCount(const QModelIndex& Parent) const override {
        return Parent.isValid() ? 0 : TfrmRVInsertSymbol::ColCount;
    }
    // Empty for every role, because the delegate draws the character straight from the row and
    // column.
    QVariant data(const QModelIndex&, int) const override { return {}; }
    // Cells past the end of the block can be selected too; IsCellChoosable is what keeps them from
    // being inserted.
    Qt::ItemFlags flags(const QModelIndex& Index) const override {
        return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    // Call this after Offset or Endpos changes, so that the view asks for the row count again. A
    // reset also drops the current cell and the selection.
    void Reset() {
        beginResetModel();
        endResetModel();
    }

private:
    TfrmRVInsertSymbol* FDialog;
};

namespace {
class TRVSymbolDelegate : public QStyledItemDelegate {
public:
    explicit TRVSymbolDelegate(TfrmRVInsertSymbol* Dialog) : QStyledItemDelegate(Dialog), FDialog(Dialog) {}
    // The base class is not called, so no selection highlight is drawn in the cell; the zoom panel
    // marks the selected one.
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        FDialog->dgDrawCell(*P, Option.rect, Index.row(), Index.column());
    }

private:
    TfrmRVInsertSymbol* FDialog;
};

// An empty name keeps the application's default family. The height is held at 1 or more because Qt
// rejects a pixel size of zero or less, which a very low zoom panel could otherwise ask for.
QFont RVInsertSymbolFont(const QString& Name, int PixelHeight) {
    QFont F;
    if (!Name.isEmpty()) F.setFamily(Name);
    F.setPixelSize(std::max(1, PixelHeight));
    F.setBold(false);
    F.setItalic(false);
    return F;
}
} // namespace

// ---- zoom panel ---------------------------------------------------------------------

TZoomPanel::TZoomPanel(QWidget* Parent) : QWidget(Parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("Panel"));
}

void TZoomPanel::paintEvent(QPaintEvent*) {
    QPainter P(this);
    const QPalette& Pal = palette();
    P.fillRect(rect(), Pal.color(QPalette::Highlight));
    P.setPen(Pal.color(QPalette::Mid));
    // A one pixel outline reaches one pixel beyond the rectangle's right and bottom edges, hence
    // the -1 to keep it inside the widget.
    P.drawRect(rect().adjusted(0, 0, -1, -1));
    if (TextW.isEmpty()) return;
    P.setFont(RVInsertSymbolFont(FontName, height() - 10));
    P.setPen(Pal.color(QPalette::HighlightedText));
    P.drawText(rect(), Qt::AlignCenter, TextW);
}

// ---- dialog ---------------------------------------------------------------------------

TfrmRVInsertSymbol::TfrmRVInsertSymbol(QWidget* Owner, TRVAControlPanel* ControlPanel, bool UseThemeColors)
    : TfrmRVBase(Owner, ControlPanel, UseThemeColors) {
    setObjectName(QStringLiteral("frmRVInsertSymbol"));
    SetTag(this, -10477);
    setSizeGripEnabled(true);

    auto* Main = new QVBoxLayout(this);
    auto* Top = new QHBoxLayout;
    lblFont = new QLabel(this);
    lblFont->setObjectName(QStringLiteral("lblFont"));
    SetTag(lblFont, -3661);
    cmbFont = new QFontComboBox(this);
    cmbFont->setObjectName(QStringLiteral("cmbFont"));
    lblFont->setBuddy(cmbFont);
    AlwaysFontCB = new QCheckBox(this);
    AlwaysFontCB->setObjectName(QStringLiteral("AlwaysFontCB"));
    SetTag(AlwaysFontCB, -3665);
    lblCharset = new QLabel(this);
    lblCharset->setObjectName(QStringLiteral("lblCharset"));
    cmbCharset = new QComboBox(this);
    cmbCharset->setObjectName(QStringLiteral("cmbCharset"));
    cmbCharset->addItem(QStringLiteral("Unicode"), 1);
    cmbCharset->setCurrentIndex(0);
    Top->addWidget(lblFont);
    Top->addWidget(cmbFont, 1);
    Top->addWidget(AlwaysFontCB);
    Top->addWidget(lblCharset);
    Top->addWidget(cmbCharset);
    Main->addLayout(Top);

    lblBlock = new QLabel(this);
    lblBlock->setObjectName(QStringLiteral("lblBlock"));
    SetTag(lblBlock, -3662);
    Main->addWidget(lblBlock);

    auto* Middle = new QHBoxLayout;
    Middle->setSpacing(0);
    cmbBlock = new QListWidget(this);
    cmbBlock->setObjectName(QStringLiteral("cmbBlock"));
    lblBlock->setBuddy(cmbBlock);
    dg = new QTableView(this);
    dg->setObjectName(QStringLiteral("dg"));
    FModel = new TRVSymbolModel(this);
    dg->setModel(FModel);
    dg->setItemDelegate(new TRVSymbolDelegate(this));
    dg->horizontalHeader()->hide();
    dg->verticalHeader()->hide();
    dg->horizontalHeader()->setMinimumSectionSize(CellWidth);
    dg->horizontalHeader()->setDefaultSectionSize(CellWidth);
    dg->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dg->verticalHeader()->setMinimumSectionSize(CellHeight);
    dg->verticalHeader()->setDefaultSectionSize(CellHeight);
    dg->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dg->setSelectionMode(QAbstractItemView::SingleSelection);
    dg->setSelectionBehavior(QAbstractItemView::SelectItems);
    dg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that is always there keeps the viewport's width the same for short and long
    // blocks, so the font fitted to the columns does not depend on the block.
    dg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dg->setShowGrid(true);
    dg->setGridStyle(Qt::SolidLine);
    {
        // One pixel lines in the scroll bar's colour.
        QPalette Pal = dg->palette();
        Pal.setColor(QPalette::Mid, Pal.color(QPalette::Button));
        dg->setPalette(Pal);
    }
    // Room for all 28 columns and 8 rows, each with its grid line: 28 × 33 = 924 pixels across and
    // 8 × 21 = 168 down, before the scroll bar and frame are added.
    const int GridWidth = ColCount * (CellWidth + 1) + dg->verticalScrollBar()->sizeHint().width() + 2 * dg->frameWidth() + 2;
    const int GridHeight = VisibleRows * (CellHeight + 1) + 2 * dg->frameWidth() + 1;
    dg->setMinimumSize(GridWidth, GridHeight);
    // Both are watched because the focus arrives at the table itself while the size that matters
    // for the font is that of its viewport.
    dg->installEventFilter(this);
    dg->viewport()->installEventFilter(this);
    cmbBlock->setFixedWidth(Scaled(190));
    Middle->addWidget(cmbBlock);
    Middle->addSpacing(Scaled(11));
    Middle->addWidget(dg, 1);
    Middle->addSpacing(Scaled(22));
    Main->addLayout(Middle, 1);

    auto* Bottom = new QHBoxLayout;
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Bottom->addWidget(Label1, 1);
    btnOk = NewDialogButton(this, QStringLiteral("btnOk"), -23, true);
    btnCancel = NewDialogButton(this, QStringLiteral("btnCancel"), -11);
    Bottom->addWidget(btnOk);
    Bottom->addWidget(btnCancel);
    Main->addLayout(Bottom);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    Panel = new TZoomPanel(this);
    Panel->hide();
    // The layout's minimum holds the whole grid, and never less than 630 × 300.
    Main->setSizeConstraint(QLayout::SetMinimumSize);
    setMinimumSize(Main->minimumSize().expandedTo(QSize(630, 300)));

    // FormCreate: the whole range, the blocks with "all characters" first.
    Offset = 32;
    Endpos = 0xFFFF;
    struct TEntry {
        QString Text;
        int Index;
    };
    std::vector<TEntry> Entries;
    // The blocks are sorted by their translated captions, so a list row says nothing about the
    // table position; each item carries its table index instead. Entry 0 is put in front after the
    // sort to keep it first in any language.
    for (int i = 1; i < BlockCount; ++i) Entries.push_back({GetLangStr(3670 + i), i});
    std::stable_sort(Entries.begin(), Entries.end(), [](const TEntry& A, const TEntry& B) {
        return A.Text.compare(B.Text, Qt::CaseInsensitive) < 0;
    });
    Entries.insert(Entries.begin(), TEntry{GetLangStr(3670), 0});
    for (const TEntry& E : Entries) {
        auto* Item = new QListWidgetItem(E.Text, cmbBlock);
        Item->setData(Qt::UserRole, E.Index);
    }
    cmbBlock->setCurrentRow(0);

    // Connected only now, so filling the lists above does not run the handlers. The selection
    // model must be fetched after setModel, which replaces it.
    connect(cmbFont, &QFontComboBox::currentFontChanged, this, [this] { cmbFontClick(); });
    connect(cmbBlock, &QListWidget::currentRowChanged, this, [this] { cmbBlockClick(); });
    connect(cmbCharset, &QComboBox::activated, this, [this] { cmbCharsetClick(); });
    connect(dg->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { dgSelectCell(); });
    // Scrolling moves the selected cell under the zoom panel without changing the selection, so
    // the panel has to be placed again.
    connect(dg->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { dgSelectCell(); });
    connect(dg, &QAbstractItemView::doubleClicked, this, [this] { dgDblClick(); });

    // The dialog shows Unicode blocks only: the character set list stays
    // hidden with its Unicode entry.
    lblCharset->hide();
    cmbCharset->hide();
    FinishCreate();
    BlockOrCharsetChanged(true);
    FitGridFont();
}

TfrmRVInsertSymbol::~TfrmRVInsertSymbol() = default;

// Rounds up, so the last row may be partly unused. The block 0x0020 to 0x007F has 96 codes: (96 +
// 27) / 28 gives 4 rows, or 112 cells, the last 16 of them without a character.
int TfrmRVInsertSymbol::RowCount() const {
    const int Count = Endpos - Offset + 1;
    return Count <= 0 ? 0 : (Count + ColCount - 1) / ColCount;
}

// The -1 that SelectedRow and SelectedCol return for no selection is refused here, so callers may
// pass them on unchecked. In the block 0x0020 to 0x007F, row 3 column 11 is 84 + 32 + 11 = 127 and
// can be chosen; column 12 gives 128 and cannot.
bool TfrmRVInsertSymbol::IsCellChoosable(int Row, int Col) const {
    if (Row < 0 || Col < 0 || Col >= ColCount) return false;
    const int Code = CodeAt(Row, Col);
    return Code <= Endpos && !(Code >= 0xD800 && Code <= 0xDFFF);
}

int TfrmRVInsertSymbol::SelectedRow() const {
    const QModelIndex I = dg->currentIndex();
    return I.isValid() ? I.row() : -1;
}

int TfrmRVInsertSymbol::SelectedCol() const {
    const QModelIndex I = dg->currentIndex();
    return I.isValid() ? I.column() : -1;
}

void TfrmRVInsertSymbol::SelectCell(int Row, int Col) {
    if (Row < 0 || Col < 0) {
        dg->selectionModel()->clearCurrentIndex();
        dg->clearSelection();
    } else {
        dg->setCurrentIndex(FModel->index(Row, Col));
        dg->scrollTo(FModel->index(Row, Col));
    }
    // Called directly because making the same cell current again emits no currentChanged.
    dgSelectCell();
}

int TfrmRVInsertSymbol::SelectedCode() const {
    const int Row = SelectedRow(), Col = SelectedCol();
    return Row < 0 ? -1 : CodeAt(Row, Col);
}

void TfrmRVInsertSymbol::Init(const QString& StartFont) {
    // MatchFixedString compares the whole name without regard to case. The index stays -1 only
    // when the font list is empty.
    int Index = StartFont.isEmpty() ? -1 : cmbFont->findText(StartFont, Qt::MatchFixedString);
    if (Index < 0) Index = cmbFont->count() > 0 ? 0 : -1;
    {
        // With the signals held back, cmbFontClick runs exactly once, from the call below, even
        // when the index does not change.
        const QSignalBlocker Block(cmbFont);
        cmbFont->setCurrentIndex(Index);
    }
    SelectCell(-1, -1);
    cmbFontClick();
    cmbCharset->setCurrentIndex(0);
    // The activated signal comes only from the user, so the handler is called by hand. It keeps
    // the selection, which has just been cleared.
    cmbCharsetClick();
}

void TfrmRVInsertSymbol::cmbFontClick() {
    // This only schedules the repaint; by the time the cells are drawn, FontName and FontHeight
    // below are up to date.
    dg->viewport()->update();
    FontName = cmbFont->currentText();
    Panel->FontName = FontName;
    Panel->FontCharset = FontCharset;
    Panel->AlwaysUnicode = FAlwaysUnicode;
    Panel->update();
    // The character set list belongs to the font; only Unicode is offered.
    if (cmbCharset->count() != 1) {
        cmbCharset->clear();
        cmbCharset->addItem(QStringLiteral("Unicode"), 1);
    }
    FitGridFont();
}

void TfrmRVInsertSymbol::cmbCharsetClick() { BlockOrCharsetChanged(false); }

void TfrmRVInsertSymbol::cmbBlockClick() { BlockOrCharsetChanged(true); }

void TfrmRVInsertSymbol::BlockOrCharsetChanged(bool ClearSelection) {
    // Read before the model reset, which would lose them.
    const int Row = ClearSelection ? -1 : SelectedRow(), Col = ClearSelection ? -1 : SelectedCol();
    const QListWidgetItem* Item = cmbBlock->currentItem();
    const int Index = Item ? std::clamp(Item->data(Qt::UserRole).toInt(), 0, BlockCount - 1) : 0;
    Offset = Blocks[Index].First;
    Endpos = Blocks[Index].Last;
    FModel->Reset();
    cmbBlock->setVisible(FUseBlocks);
    lblBlock->setVisible(FUseBlocks);
    // RowCount already reflects the new block, so a row that no longer exists is not restored. The
    // restored cell keeps its position, not its code: in another block it stands for another
    // character.
    if (Row >= 0 && Row < RowCount()) dg->setCurrentIndex(FModel->index(Row, Col));
    // The reset clears the current cell without a signal, so the label, button and panel are
    // updated explicitly.
    dgSelectCell();
}

void TfrmRVInsertSymbol::dgDrawCell(QPainter& P, const QRect& Rect, int Row, int Col) const {
    P.fillRect(Rect, palette().color(QPalette::Base));
    if (!IsCellChoosable(Row, Col)) return;
    P.setFont(RVInsertSymbolFont(FontName, FontHeight));
    P.setPen(palette().color(QPalette::Text));
    P.drawText(Rect, Qt::AlignCenter, QString(QChar(char16_t(CodeAt(Row, Col)))));
}

// Finds the largest height at which the wide letters @, R and W fit a column, starting from the
// row height. A viewport of 924 × 168 has 8 rows: H starts at 168 / 8 - 4 = 17 and shrinks until
// all three are narrower than 924 / 28 - 2 = 31. A higher dialog shows more rows rather than
// larger text, since the row height is fixed. The search stops at 1 if nothing fits.
void TfrmRVInsertSymbol::FitGridFont() {
    const int Rows = std::max(1, dg->viewport()->height() / (CellHeight + 1));
    const int MaxWidth = dg->viewport()->width() / ColCount - 2;
    int H = dg->viewport()->height() / std::max(Rows, VisibleRows) - 4;
    H = std::max(H, CellHeight - 4);
    while (H > 1) {
        const QFontMetrics M(RVInsertSymbolFont(FontName, H));
        if (M.horizontalAdvance(u'@') < MaxWidth && M.horizontalAdvance(u'R') < MaxWidth &&
            M.horizontalAdvance(u'W') < MaxWidth)
            break;
        --H;
    }
    FontHeight = std::max(1, H);
}

// Starts from the "nothing chosen" state and enables the button only for a choosable cell.
void TfrmRVInsertSymbol::dgSelectCell() {
    Label1->setText(GetLangStr(3664));
    btnOk->setEnabled(false);
    const int Row = SelectedRow(), Col = SelectedCol();
    // The panel waits until the grid has had the focus once, as FSelected records. Since isVisible
    // is also false while the dialog itself is hidden, the button stays disabled until the dialog
    // is shown.
    Panel->setVisible(Row >= 0 && FSelected);
    if (Panel->isVisible()) {
        btnOk->setEnabled(true);
        if (!IsCellChoosable(Row, Col)) {
            Label1->setText(GetLangStr(3664));
            btnOk->setEnabled(false);
            // The panel stays visible but blank, so the user still sees where the selection is.
            Panel->TextW.clear();
        } else {
            const int Code = CodeAt(Row, Col);
            // The code is given in decimal and as at least four hexadecimal digits: 65 becomes 65
            // and 0x0041.
            Label1->setText(Format(GetLangStr(3663),
                                   {Code, QStringLiteral("0x") + QString::number(Code, 16).toUpper().rightJustified(4, u'0')}));
            Panel->TextW = QString(QChar(char16_t(Code)));
        }
        UpdateZoomPanel();
    }
}

void TfrmRVInsertSymbol::UpdateZoomPanel() {
    const QRect Cell = dg->visualRect(dg->currentIndex());
    // The panel is a child of the dialog, not of the viewport, so the cell is mapped to dialog
    // coordinates. That lets the panel overlap the grid's edges.
    QRect R(dg->viewport()->mapTo(this, Cell.topLeft()), Cell.size());
    R.adjust(-10, -10, 10, 10);
    Panel->DefWidth = R.width();
    if (!Panel->TextW.isEmpty()) {
        // The same height as in TZoomPanel::paintEvent, so the width measured here is the width
        // drawn there. A character wider than the panel extends it to the right; the left edge
        // stays in place.
        const QFontMetrics M(RVInsertSymbolFont(FontName, R.height() - 10));
        const int W = M.horizontalAdvance(Panel->TextW);
        if (W > Panel->DefWidth) R.setWidth(W);
    }
    Panel->setGeometry(R);
    Panel->raise();
    Panel->update();
}

// A double click reaches accept without passing through the button, so its disabled state alone
// would not stop it.
void TfrmRVInsertSymbol::dgDblClick() {
    // Only a character that can be inserted closes the dialog, as the
    // disabled button says: beyond the block's end there is none.
    if (!IsCellChoosable(SelectedRow(), SelectedCol())) return;
    accept();
}

void TfrmRVInsertSymbol::resizeEvent(QResizeEvent* Event) {
    TfrmRVBase::resizeEvent(Event);
    FitGridFont();
    // Resizing can move the selected cell, so the panel must follow.
    dgSelectCell();
}

bool TfrmRVInsertSymbol::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == dg && Event->type() == QEvent::FocusIn) {
        // Set before dgSelectCell, which shows the panel only with this flag. It is not cleared
        // when the focus leaves, so the panel remains while the user works in the other controls.
        FSelected = true;
        dgSelectCell();
    } else if (Watched == dg->viewport() && Event->type() == QEvent::Resize) {
        FitGridFont();
    }
    return TfrmRVBase::eventFilter(Watched, Event);
}

// ---- SelectSymbol -----------------------------------------------------------------------

bool SelectSymbol(QWidget* Owner, QString& FontName, int& Char, bool OKCaption) {
    TfrmRVInsertSymbol D(Owner, nullptr, false);
    D.FUseBlocks = true;
    QString Start = FontName;
    // A remembered font takes precedence over the caller's, and the ticked box shows that it is in
    // force.
    const QString Remembered = Settings::Notes::SymbolFont.Get();
    if (!Remembered.isEmpty()) {
        Start = Remembered;
        D.AlwaysFontCB->setChecked(true);
    }
    D.Init(Start);
    if (OKCaption) {
        SetTag(D.btnOk, -10);
        D.btnOk->setText(GetLangStr(10));
    }
    const bool Ok = D.ShowModal() == mrOk;
    // Stored after Cancel as well. With the box unticked an empty name is written, which the next
    // call treats as no remembered font.
    Settings::Notes::SymbolFont.Set(D.AlwaysFontCB->isChecked() ? D.cmbFont->currentText() : QString());
    // Checked before the code is read, since SelectedCode gives -1 without a selection. On false
    // the caller's FontName and Char are left unchanged.
    if (!Ok || !D.IsCellChoosable(D.SelectedRow(), D.SelectedCol())) return false;
    Char = D.SelectedCode();
    FontName = D.FontName;
    return true;
}
