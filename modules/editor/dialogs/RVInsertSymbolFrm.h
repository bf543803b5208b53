#pragma once
// The insert symbol dialog: one character picked from a grid of 28 columns,
// filtered by a Unicode block, in a chosen font, with an enlarged view of the
// character under the selection. The grid is a virtual view: its cells are
// computed from their position and only the visible ones are drawn. The
// dialog lives for one SelectSymbol call.

#include "modules/editor/dialogs/RVBaseFrm.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableView;
class TRVSymbolModel;

// The enlarged view of the selected cell. Mouse hits go through to the grid.
class TZoomPanel : public QWidget {
public:
    explicit TZoomPanel(QWidget* Parent);
    int DefWidth = 0;               // its width for the current cell
    QString FontName;
    int FontCharset = 1;
    bool AlwaysUnicode = true;
    QString TextW;                  // the character shown

protected:
    void paintEvent(QPaintEvent* Event) override;
};

class TfrmRVInsertSymbol : public TfrmRVBase {
public:
    TfrmRVInsertSymbol(QWidget* Owner, TRVAControlPanel* ControlPanel = nullptr, bool UseThemeColors = false);
    ~TfrmRVInsertSymbol() override;

    // The grid's shape.
    static constexpr int ColCount = 28;
    static constexpr int VisibleRows = 8;
    static constexpr int CellWidth = 32;
    static constexpr int CellHeight = 20;

    // The Unicode blocks offered: index, first and last code.
    struct TBlock {
        int First, Last;
    };
    static constexpr int BlockCount = 20;
    static const TBlock Blocks[BlockCount];

    bool FUseBlocks = true;
    int FontHeight = 12;
    QString FontName;
    int FontCharset = 1;            // the default character set, treated as Unicode
    int Offset = 32;
    int Endpos = 0xFFFF;
    bool FSelected = false;
    TZoomPanel* Panel = nullptr;
    bool FAlwaysUnicode = true;

    QLabel *lblFont = nullptr, *lblBlock = nullptr, *lblCharset = nullptr, *Label1 = nullptr;
    QFontComboBox* cmbFont = nullptr;
    QCheckBox* AlwaysFontCB = nullptr;
    QListWidget* cmbBlock = nullptr;  // each entry carries its table index
    QComboBox* cmbCharset = nullptr;
    QTableView* dg = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

    // Sets up the dialog for a run: the font to start with (the first of the
    // list when it is missing), no selection, the whole block.
    void Init(const QString& StartFont);
    // The grid's row count.
    int RowCount() const;
    // The code of a cell: row × 28 + Offset + column.
    int CodeAt(int Row, int Col) const { return Row * ColCount + Offset + Col; }
    // Whether the cell holds a character that can be chosen: within the
    // block and not half of a surrogate pair (a lone one cannot be stored).
    bool IsCellChoosable(int Row, int Col) const;
    // The selected cell (-1 when none).
    int SelectedRow() const;
    int SelectedCol() const;
    void SelectCell(int Row, int Col);
    // The chosen character; only meaningful when a choosable cell is selected.
    int SelectedCode() const;

    void cmbFontClick();
    void cmbCharsetClick();
    void cmbBlockClick();
    void dgSelectCell();
    void dgDblClick();
    void FitGridFont();
    void dgDrawCell(class QPainter& P, const QRect& Rect, int Row, int Col) const;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BlockOrCharsetChanged(bool ClearSelection);
    void UpdateZoomPanel();
    TRVSymbolModel* FModel = nullptr;
};

// Shows the dialog modal; true when a character was chosen. FontName is the
// font to start with and returns the font of the chosen character; Char
// returns its code. With OKCaption the insert button reads "OK" (the list
// level editor chooses rather than inserts). [Notes] SymbolFont remembers
// the font when the user asks for it.
bool SelectSymbol(QWidget* Owner, QString& FontName, int& Char, bool OKCaption);
