#pragma once
// The object properties dialog of the note editor: the picture pages (size,
// padding, border, transparency, replacing and saving the picture) for a
// picture at the caret, and the table, rows, columns and cells pages for a
// table with its selected cells. It reads the object into its controls, and
// on OK (the caller calls GetItem or GetTable) writes back through the
// editor's undoable operations; undecided controls leave their values alone.

#include "core/platform/richtext/RVContent.h"
#include "core/utils/Colors.h"
#include "modules/editor/dialogs/RVBaseFrm.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextTable;
class TRichViewEdit;
class TRVColorCombo;
class TRVOfficeRadioGroup;
class TRVSpinEdit;

// The picture pages' working values.
struct TRVImagePropRecord {
    bool HeightEditedLast = false;  // the dimension proportional scaling starts from
    bool Adjusting = false;         // one dimension is being fitted to the other
    bool ItemGraphic = true;        // the item's own graphic is applied (no replacement loaded)
    int NaturalWidth = 0;           // of the previewed graphic, in pixels
    int NaturalHeight = 0;
    int BorderWidth = 0;
    bool VShiftPixels = false;
};

// The table pages' working values.
struct TRVTablePropRecord {
    int TableWidthPixels = 0;
    int TableWidthPercent = 100;
    int CellWidthPixels = 0;
    int CellWidthPercent = 0;
    int CellHSpacing = 0, CellVSpacing = 0, BorderHSpacing = 0, BorderVSpacing = 0;
    int BorderStyle = rvtbColor;
    TColor BorderColor = clNone, BorderLightColor = clNone;
    int BorderWidth = 0;
    int CellBorderStyle = rvtbColor;
    TColor CellBorderColor = clNone, CellBorderLightColor = clNone;
    int CellBorderWidth = 0;
    bool NoCellBorderColor = false;       // the selected cells have no border colour of their own
    bool NoCellBorderLightColor = false;
    bool TableSides[4] = {true, true, true, true};   // left, top, right, bottom
    bool CellSides[4] = {true, true, true, true};
    bool CellSidesSame[4] = {true, true, true, true};
};

// The width types of the table and cell width boxes.
enum TRVWidthType { rvwtUndecided = -1, rvwtAuto = 0, rvwtPercent, rvwtPixels };

class TfrmRVItemProp : public TfrmRVBase {
public:
    TfrmRVItemProp(QWidget* Owner, TRVAControlPanel* ControlPanel = nullptr, bool UseThemeColors = false);
    ~TfrmRVItemProp() override;

    // Set by the caller before showing; handed to every colour box.
    std::function<bool(QWidget*, TColor&)> ColorDialog;

    // Pictures: reads the picture at the caret (false when there is none);
    // GetItem writes the dialog back to it as one undo step.
    bool SetItem(TRichViewEdit* Editor);
    void GetItem(TRichViewEdit* Editor);
    // Tables: reads the table with the selected cells (and the one the caret
    // is in); OnlyTable shows the table page alone.
    void SetTable(TRichViewEdit* Editor, QTextTable* Table, bool OnlyTable = false);
    void GetTable(TRichViewEdit* Editor, QTextTable* Table);

    void Localize() override;

    // ---- pages ----
    QTabWidget* PageControl1;
    QWidget *tsImage, *tsImgLayout, *tsImgAppearance, *tsTable, *tsRows, *tsColumns, *tsCells;
    QPushButton *btnOk, *btnCancel;
    QCheckBox* cbDefault;

    // ---- picture pages ----
    QWidget* Panel1;
    QLabel *img, *lblPreview;
    QPushButton *btnChangeImage, *btnSaveImage;
    QGroupBox* gbTransp;
    QCheckBox* cbTransp;
    QLabel* lblTrColor;
    TRVColorCombo* cmbColor;
    QGroupBox* gbSize;
    TRVSpinEdit *seWidth, *seHeight, *seWidthPrc, *seHeightPrc;
    QLabel *lblWidth, *lblHeight, *lblDefSize;
    QCheckBox* cbImgScaleProportionally;
    QPushButton* btnImgSizeReset;
    QGroupBox *gbImgInsideBorder, *gbImgBorder;
    TRVSpinEdit* seImgSpacing;
    TRVColorCombo* cmbImgBorderColor;
    QComboBox* cmbImgBorderWidth;
    // Not shown; read from the picture and written back.
    QGroupBox* gbVAlign;
    QComboBox *cmbAlignTo, *cmbVShiftType, *cmbImgSizeUnits;
    TRVSpinEdit *seVShift, *seImgOuterHSpacing, *seImgOuterVSpacing;
    TRVColorCombo* cmbImgFillColor;
    QLineEdit *txtAlt, *txtImgHint;

    TRVImagePropRecord ImgProps;
    bool FUpdatingCombos = false;
    // The previewed graphic: its encoded bytes, format and picture.
    QByteArray FPreviewData;
    QByteArray FPreviewFormat;
    QImage FPreviewImage;

    void SetGraphic(const TRVPictureInfo& Info);
    void GetGraphic(TRichViewEdit* Editor);
    void btnChangeImageClick();
    void btnSaveImageClick();
    void btnImgSizeResetClick();
    // The previewed graphic's kind.
    bool PreviewIsBitmap() const;
    bool PreviewIsIcon() const;


    // ---- table pages ----
    QGroupBox *gbTableSize, *gbTableBackAndBorder, *gbTablePrint;
    QComboBox* cmbTWType;
    TRVSpinEdit *seTableWidth, *seCellHPadding, *seCellVPadding, *seHRC;
    QLabel *lblTableWidth, *lblTableDefWidth;
    QPushButton *btnSpacing, *btnCellBorder, *btnTableBorder, *btnTableBack, *btnTableVisibleBorders;
    TRVColorCombo* cmbTableColor;
    QCheckBox* cbNoSplit;
    TRVOfficeRadioGroup* rgRowVAlign;
    QGroupBox *gbRowColors, *gbRowPrint;
    QCheckBox* cbRowKeepTogether;
    TRVColorCombo *cmbHeadingRowColor, *cmbLastRowColor, *cmbOddRowsColor, *cmbEvenRowsColor;
    TRVSpinEdit* seRowBandSize;
    QGroupBox* gbColColors;
    TRVColorCombo *cmbFirstColColor, *cmbLastColColor, *cmbOddColsColor, *cmbEvenColsColor;
    TRVSpinEdit* seColBandSize;
    QGroupBox *gbCells, *gbCellBorder;
    QComboBox* cmbCellBWType;
    TRVSpinEdit *seCellBestWidth, *seCellBestHeight;
    QLabel* lblCellDefWidth;
    TRVOfficeRadioGroup *rgCellVAlign, *rgCellRotation;
    TRVColorCombo *cmbCellColor, *cmbCellBorderColor, *cmbCellBorderLightColor;
    QLabel *lblCellBorder, *lblCellBorderColor, *lblCellBorderLightColor;
    QPushButton *btnCellVisibleBorders, *btnCellBack;

    TRVTablePropRecord TableProps;
    TRVTableInfo FTableInfo;   // the table's values, written back where no control decides
    bool FOpacityUndecided = false;
    bool FCellsShown = false;

    void cmbTWTypeClick();
    void cmbCellBWTypeClick();
    void UpdateCellBorderControls();
    void btnSpacingClick();
    void btnCellBorderClick();
    void btnCellVisibleBordersClick();
    // The spacings as they are written: a negative cell spacing becomes minus
    // the cell border width, a negative border spacing minus the smaller of
    // the cell border width and the table's border width.
    static void NormalizeSpacing(int& CellH, int& CellV, int& BorderH, int& BorderV, int CellBorderWidth,
                                 int BorderWidth);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void BuildPicturePages();
    void BuildTablePages();
    void ShowPages(bool Pictures);
    void ShowPreview();
    void RefreshNaturalSize();
    // The size-field rules.
    void PercentFromSize(bool Width);
    void SizeFromPercent(bool Width);
    void WidthChanged();
    void HeightChanged();
    void WidthPrcChanged();
    void HeightPrcChanged();
    void AdjustProportionally();
    void TableWidthEdited();
    void CellWidthEdited();
    void CellColorChosen(TRVColorCombo* Box);
    QByteArray AppliedGraphic(bool& IsNew) const;

    QTextTable* FTable = nullptr;
    std::vector<std::pair<int, int>> FCells;   // row, column of the visited cells
    int FCellWidthType = rvwtAuto;
    int FTableWidthType = rvwtAuto;
};
