// The table, rows, columns and cells pages of the object properties dialog.
#include "modules/editor/dialogs/RVItemPropFrm.h"

#include "core/platform/richtext/RVDocument.h"
#include "core/utils/LangText.h"
#include "modules/editor/dialogs/RVAControlPanel.h"
#include "modules/editor/dialogs/RVColorCombo.h"
#include "modules/editor/dialogs/RVOfficeRadioGroup.h"
#include "modules/editor/dialogs/RVSpacingFrm.h"
#include "modules/editor/dialogs/RVSpinEdit.h"
#include "modules/editor/dialogs/RVTableBrdrFrm.h"
#include "modules/editor/dialogs/RVVisibleSidesFrm.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// An invalid QColor and clNone both stand for "no colour" here. This pair turns one into the
// other, so an unset colour read by SetTable comes back as an unset colour in GetTable.
TColor TablePropColorOf(const QColor& C) { return C.isValid() ? FromQColor(C) : clNone; }
QColor TablePropQColor(TColor C) { return C == clNone ? QColor() : ToQColor(C); }

// Sides in the order left, top, right, bottom, as bits 1, 2, 4, 8.
void TablePropSides(int Bits, bool Sides[4]) {
    // Example: 5 is 1 + 4, which sets left and right and clears top and bottom.
    for (int i = 0; i < 4; ++i) Sides[i] = Bits & (1 << i);
}
// Inverse of TablePropSides for the values 0 to 15. Higher bits do not survive the round trip,
// because just four sides are carried.
int TablePropSideBits(const bool Sides[4]) {
    int Bits = 0;
    for (int i = 0; i < 4; ++i)
        if (Sides[i]) Bits |= 1 << i;
    return Bits;
}
} // namespace

// Creates the controls of the four pages and wires their events; values come later from SetTable.
// The two width type combos get no entries here. Whoever fills them must keep the entries in the
// order of the rvwt constants, because the combo index is used directly as the width type.
void TfrmRVItemProp::BuildTablePages() {
    // Table page.
    auto* TablePage = new QVBoxLayout(tsTable);
    gbTableSize = new QGroupBox(tsTable);
    gbTableSize->setObjectName(QStringLiteral("gbTableSize"));
    SetTag(gbTableSize, -144);
    auto* Size = new QGridLayout(gbTableSize);
    cmbTWType = new QComboBox(gbTableSize);
    cmbTWType->setObjectName(QStringLiteral("cmbTWType"));
    SetTag(cmbTWType, -3720);
    seTableWidth = TfrmRVBase::NewSpin(gbTableSize, "seTableWidth", 1, 10000);
    lblTableWidth = TfrmRVBase::NewLabel(gbTableSize, "lblTableWidth", -3702, seTableWidth);
    lblTableDefWidth = TfrmRVBase::NewLabel(gbTableSize, "lblTableDefWidth", -3719);
    Size->addWidget(lblTableWidth, 0, 0);
    Size->addWidget(cmbTWType, 0, 1);
    Size->addWidget(seTableWidth, 0, 2);
    // The spin box and this label share one grid cell. cmbTWTypeClick shows one and hides the
    // other, so the row keeps its place when the width type changes.
    Size->addWidget(lblTableDefWidth, 0, 2);
    seCellHPadding = TfrmRVBase::NewSpin(gbTableSize, "seCellHPadding", 0, 10000);
    seCellVPadding = TfrmRVBase::NewSpin(gbTableSize, "seCellVPadding", 0, 10000);
    Size->addWidget(TfrmRVBase::NewLabel(gbTableSize, "lblCellHPadding", -3717, seCellHPadding), 1, 0);
    Size->addWidget(seCellHPadding, 1, 1);
    Size->addWidget(TfrmRVBase::NewLabel(gbTableSize, "lblCellHPaddingUnits", -3711), 1, 2);
    Size->addWidget(TfrmRVBase::NewLabel(gbTableSize, "lblCellVPadding", -3718, seCellVPadding), 2, 0);
    Size->addWidget(seCellVPadding, 2, 1);
    Size->addWidget(TfrmRVBase::NewLabel(gbTableSize, "lblCellVPaddingUnits", -3711), 2, 2);
    btnSpacing = NewDialogButton(gbTableSize, QStringLiteral("btnSpacing"), -3721);
    Size->addWidget(btnSpacing, 3, 0, 1, 3);
    TablePage->addWidget(gbTableSize);
    gbTableBackAndBorder = new QGroupBox(tsTable);
    gbTableBackAndBorder->setObjectName(QStringLiteral("gbTableBackAndBorder"));
    SetTag(gbTableBackAndBorder, -3722);
    auto* Back = new QGridLayout(gbTableBackAndBorder);
    btnCellBorder = NewDialogButton(gbTableBackAndBorder, QStringLiteral("btnCellBorder"), -3725);
    Back->addWidget(btnCellBorder, 0, 0);
    // Kept and written back unchanged, not offered.
    cmbTableColor = TfrmRVBase::NewColorCombo(gbTableBackAndBorder, "cmbTableColor");
    btnTableBack = NewDialogButton(gbTableBackAndBorder, QStringLiteral("btnTableBack"), 0);
    btnTableBorder = NewDialogButton(gbTableBackAndBorder, QStringLiteral("btnTableBorder"), 0);
    btnTableVisibleBorders = NewDialogButton(gbTableBackAndBorder, QStringLiteral("btnTableVisibleBorders"), 0);
    // The hidden controls stay children of the group box. The colour combo has to exist even
    // unseen, since SetTable loads the table's colour and opacity into it and GetTable reads them
    // back from it.
    for (QWidget* W : {static_cast<QWidget*>(cmbTableColor), static_cast<QWidget*>(btnTableBack),
                       static_cast<QWidget*>(btnTableBorder), static_cast<QWidget*>(btnTableVisibleBorders)})
        W->hide();
    TablePage->addWidget(gbTableBackAndBorder);
    gbTablePrint = new QGroupBox(tsTable);
    gbTablePrint->setObjectName(QStringLiteral("gbTablePrint"));
    auto* Print = new QVBoxLayout(gbTablePrint);
    seHRC = TfrmRVBase::NewSpin(gbTablePrint, "seHRC", 0, 1000);
    cbNoSplit = new QCheckBox(QStringLiteral("&Keep table on single page"), gbTablePrint);
    Print->addWidget(seHRC);
    Print->addWidget(cbNoSplit);
    TablePage->addWidget(gbTablePrint);
    TablePage->addStretch();
    // This fires for changes made by code as well as by the user, so code that sets the index
    // raises FUpdatingCombos first to keep the handler from running halfway through an update.
    connect(cmbTWType, &QComboBox::currentIndexChanged, this, [this](int) { cmbTWTypeClick(); });
    seTableWidth->OnChange = [this] { TableWidthEdited(); };
    connect(btnSpacing, &QPushButton::clicked, this, [this] { btnSpacingClick(); });
    connect(btnCellBorder, &QPushButton::clicked, this, [this] { btnCellBorderClick(); });

    // Rows page: the alignment, then the colours 10 pixels below it.
    auto* RowsPage = new QVBoxLayout(tsRows);
    RowsPage->setSpacing(Scaled(10));
    rgRowVAlign = new TRVOfficeRadioGroup(tsRows);
    rgRowVAlign->setObjectName(QStringLiteral("rgRowVAlign"));
    SetTag(rgRowVAlign, -3727);
    rgRowVAlign->SetColumns(3);
    RowsPage->addWidget(rgRowVAlign);
    gbRowColors = new QGroupBox(tsRows);
    gbRowColors->setObjectName(QStringLiteral("gbRowColors"));
    SetTag(gbRowColors, -3728);
    auto* RowColors = new QGridLayout(gbRowColors);
    cmbHeadingRowColor = TfrmRVBase::NewColorCombo(gbRowColors, "cmbHeadingRowColor");
    cmbLastRowColor = TfrmRVBase::NewColorCombo(gbRowColors, "cmbLastRowColor");
    cmbOddRowsColor = TfrmRVBase::NewColorCombo(gbRowColors, "cmbOddRowsColor");
    cmbEvenRowsColor = TfrmRVBase::NewColorCombo(gbRowColors, "cmbEvenRowsColor");
    seRowBandSize = TfrmRVBase::NewSpin(gbRowColors, "seRowBandSize", 1, 1000);
    RowColors->addWidget(TfrmRVBase::NewLabel(gbRowColors, "lblHeadingRowColor", -3729, cmbHeadingRowColor), 0, 0);
    RowColors->addWidget(cmbHeadingRowColor, 0, 1);
    RowColors->addWidget(TfrmRVBase::NewLabel(gbRowColors, "lblLastRowColor", -3731, cmbLastRowColor), 1, 0);
    RowColors->addWidget(cmbLastRowColor, 1, 1);
    RowColors->addWidget(TfrmRVBase::NewLabel(gbRowColors, "lblOddRowsColor", -3732, cmbOddRowsColor), 2, 0);
    RowColors->addWidget(cmbOddRowsColor, 2, 1);
    RowColors->addWidget(TfrmRVBase::NewLabel(gbRowColors, "lblEvenRowsColor", -3733, cmbEvenRowsColor), 3, 0);
    RowColors->addWidget(cmbEvenRowsColor, 3, 1);
    RowColors->addWidget(TfrmRVBase::NewLabel(gbRowColors, "lblRowBandSize", -3730, seRowBandSize), 4, 0);
    RowColors->addWidget(seRowBandSize, 4, 1);
    RowsPage->addWidget(gbRowColors);
    gbRowPrint = new QGroupBox(tsRows);
    gbRowPrint->setObjectName(QStringLiteral("gbRowPrint"));
    auto* RowPrint = new QVBoxLayout(gbRowPrint);
    cbRowKeepTogether = new QCheckBox(QStringLiteral("&Keep content together"), gbRowPrint);
    cbRowKeepTogether->setTristate(true);
    RowPrint->addWidget(cbRowKeepTogether);
    RowsPage->addWidget(gbRowPrint);
    RowsPage->addStretch();

    // Columns page.
    auto* ColsPage = new QVBoxLayout(tsColumns);
    gbColColors = new QGroupBox(tsColumns);
    gbColColors->setObjectName(QStringLiteral("gbColColors"));
    SetTag(gbColColors, -3728);
    auto* ColColors = new QGridLayout(gbColColors);
    cmbFirstColColor = TfrmRVBase::NewColorCombo(gbColColors, "cmbFirstColColor");
    cmbLastColColor = TfrmRVBase::NewColorCombo(gbColColors, "cmbLastColColor");
    cmbOddColsColor = TfrmRVBase::NewColorCombo(gbColColors, "cmbOddColsColor");
    cmbEvenColsColor = TfrmRVBase::NewColorCombo(gbColColors, "cmbEvenColsColor");
    seColBandSize = TfrmRVBase::NewSpin(gbColColors, "seColBandSize", 1, 1000);
    ColColors->addWidget(TfrmRVBase::NewLabel(gbColColors, "lblFirstColColor", -3736, cmbFirstColColor), 0, 0);
    ColColors->addWidget(cmbFirstColColor, 0, 1);
    ColColors->addWidget(TfrmRVBase::NewLabel(gbColColors, "lblLastColColor", -3738, cmbLastColColor), 1, 0);
    ColColors->addWidget(cmbLastColColor, 1, 1);
    ColColors->addWidget(TfrmRVBase::NewLabel(gbColColors, "lblOddColsColor", -3739, cmbOddColsColor), 2, 0);
    ColColors->addWidget(cmbOddColsColor, 2, 1);
    ColColors->addWidget(TfrmRVBase::NewLabel(gbColColors, "lblEvenColsColor", -3740, cmbEvenColsColor), 3, 0);
    ColColors->addWidget(cmbEvenColsColor, 3, 1);
    ColColors->addWidget(TfrmRVBase::NewLabel(gbColColors, "lblColBandSize", -3737, seColBandSize), 4, 0);
    ColColors->addWidget(seColBandSize, 4, 1);
    ColsPage->addWidget(gbColColors);
    ColsPage->addStretch();

    // Cells page.
    auto* CellsPage = new QGridLayout(tsCells);
    gbCells = new QGroupBox(tsCells);
    gbCells->setObjectName(QStringLiteral("gbCells"));
    SetTag(gbCells, -3741);
    auto* Cells = new QGridLayout(gbCells);
    cmbCellBWType = new QComboBox(gbCells);
    cmbCellBWType->setObjectName(QStringLiteral("cmbCellBWType"));
    SetTag(cmbCellBWType, -3720);
    seCellBestWidth = TfrmRVBase::NewSpin(gbCells, "seCellBestWidth", 1, 10000);
    lblCellDefWidth = TfrmRVBase::NewLabel(gbCells, "lblCellDefWidth", -3743);
    seCellBestHeight = TfrmRVBase::NewSpin(gbCells, "seCellBestHeight", 0, 10000);
    Cells->addWidget(TfrmRVBase::NewLabel(gbCells, "lblCellBestWidth", -3709, seCellBestWidth), 0, 0);
    Cells->addWidget(cmbCellBWType, 0, 1);
    Cells->addWidget(seCellBestWidth, 0, 2);
    // Shares its grid cell with seCellBestWidth in the same way as on the table page;
    // cmbCellBWTypeClick switches between the two.
    Cells->addWidget(lblCellDefWidth, 0, 2);
    Cells->addWidget(TfrmRVBase::NewLabel(gbCells, "lblCellBestHeight", -3710, seCellBestHeight), 1, 0);
    Cells->addWidget(seCellBestHeight, 1, 1);
    Cells->addWidget(TfrmRVBase::NewLabel(gbCells, "lblCellBestHeightUnits", -3711), 1, 2);
    CellsPage->addWidget(gbCells, 0, 0, 1, 2);
    rgCellVAlign = new TRVOfficeRadioGroup(tsCells);
    rgCellVAlign->setObjectName(QStringLiteral("rgCellVAlign"));
    SetTag(rgCellVAlign, -3727);
    rgCellRotation = new TRVOfficeRadioGroup(tsCells);
    rgCellRotation->setObjectName(QStringLiteral("rgCellRotation"));
    SetTag(rgCellRotation, -3745);
    CellsPage->addWidget(rgCellVAlign, 1, 0);
    CellsPage->addWidget(rgCellRotation, 1, 1);
    gbCellBorder = new QGroupBox(tsCells);
    gbCellBorder->setObjectName(QStringLiteral("gbCellBorder"));
    SetTag(gbCellBorder, -3722);
    auto* CellBorder = new QGridLayout(gbCellBorder);
    cmbCellColor = TfrmRVBase::NewColorCombo(gbCellBorder, "cmbCellColor");
    cmbCellBorderColor = TfrmRVBase::NewColorCombo(gbCellBorder, "cmbCellBorderColor");
    cmbCellBorderLightColor = TfrmRVBase::NewColorCombo(gbCellBorder, "cmbCellBorderLightColor");
    lblCellBorder = TfrmRVBase::NewLabel(gbCellBorder, "lblCellBorder", -3749);
    lblCellBorderColor = TfrmRVBase::NewLabel(gbCellBorder, "lblCellBorderColor", -3747, cmbCellBorderColor);
    lblCellBorderLightColor = TfrmRVBase::NewLabel(gbCellBorder, "lblCellBorderLightColor", -3748, cmbCellBorderLightColor);
    btnCellVisibleBorders = NewDialogButton(gbCellBorder, QStringLiteral("btnCellVisibleBorders"), -3726);
    btnCellBack = NewDialogButton(gbCellBorder, QStringLiteral("btnCellBack"), 0);
    btnCellBack->hide();
    CellBorder->addWidget(TfrmRVBase::NewLabel(gbCellBorder, "lblCellColor", -3704, cmbCellColor), 0, 0);
    CellBorder->addWidget(cmbCellColor, 0, 1);
    CellBorder->addWidget(lblCellBorder, 1, 0, 1, 2);
    CellBorder->addWidget(lblCellBorderColor, 2, 0);
    CellBorder->addWidget(cmbCellBorderColor, 2, 1);
    CellBorder->addWidget(lblCellBorderLightColor, 3, 0);
    CellBorder->addWidget(cmbCellBorderLightColor, 3, 1);
    CellBorder->addWidget(btnCellVisibleBorders, 4, 0, 1, 2);
    CellsPage->addWidget(gbCellBorder, 2, 0, 1, 2);
    CellsPage->setRowStretch(3, 1);
    connect(cmbCellBWType, &QComboBox::currentIndexChanged, this, [this](int) { cmbCellBWTypeClick(); });
    seCellBestWidth->OnChange = [this] { CellWidthEdited(); };
    // Both border colour boxes report to one handler, which tells them apart by the pointer passed
    // in.
    cmbCellBorderColor->OnColorChange = [this] { CellColorChosen(cmbCellBorderColor); };
    cmbCellBorderLightColor->OnColorChange = [this] { CellColorChosen(cmbCellBorderLightColor); };
    connect(btnCellVisibleBorders, &QPushButton::clicked, this, [this] { btnCellVisibleBordersClick(); });
}

// ---- width types -----------------------------------------------------------------

void TfrmRVItemProp::cmbTWTypeClick() {
    // The flag works both ways: it stops this handler while other code fills the controls, and
    // while it is raised below, TableWidthEdited ignores the numbers written into the spin box.
    if (FUpdatingCombos) return;
    FUpdatingCombos = true;
    FTableWidthType = cmbTWType->currentIndex();
    // An empty combo selection gives index -1 and is shown like the automatic width, without a
    // number field. The cell counterpart treats -1 differently, as an undecided width.
    const bool Auto = FTableWidthType == rvwtAuto || FTableWidthType < 0;
    seTableWidth->setVisible(!Auto);
    lblTableDefWidth->setVisible(Auto);
    if (FTableWidthType == rvwtPercent) {
        // The limit is changed before the value, so that a pixel width such as 600 is not held
        // against the limit of 100 left over from percent. Percent and pixels are remembered apart
        // in TableProps, so switching back and forth brings back the number last used for each
        // type.
        seTableWidth->SetMaxValue(100);
        seTableWidth->SetValue(TableProps.TableWidthPercent);
    } else if (FTableWidthType == rvwtPixels) {
        seTableWidth->SetMaxValue(10000);
        seTableWidth->SetValue(TableProps.TableWidthPixels);
    }
    FUpdatingCombos = false;
}

void TfrmRVItemProp::cmbCellBWTypeClick() {
    // Works like cmbTWTypeClick for the selected cells, but has a fourth state: a negative type
    // means that the cells have different widths.
    if (FUpdatingCombos) return;
    FUpdatingCombos = true;
    FCellWidthType = cmbCellBWType->currentIndex();
    const bool Auto = FCellWidthType == rvwtAuto;
    seCellBestWidth->setVisible(!Auto);
    lblCellDefWidth->setVisible(Auto);
    if (FCellWidthType == rvwtPercent) {
        seCellBestWidth->SetMaxValue(100);
        seCellBestWidth->SetValue(TableProps.CellWidthPercent);
    } else if (FCellWidthType == rvwtPixels) {
        seCellBestWidth->SetMaxValue(10000);
        seCellBestWidth->SetValue(TableProps.CellWidthPixels);
    } else if (FCellWidthType < 0) {
        // Undecided: an empty pixel field.
        seCellBestWidth->SetMaxValue(10000);
        // The empty field also protects the cells: GetTable writes no width while the type is
        // negative, so cells of different widths keep their own unless the user picks a type or
        // types a number.
        seCellBestWidth->SetIndeterminate(true);
    }
    FUpdatingCombos = false;
}

void TfrmRVItemProp::TableWidthEdited() {
    // Changes made by code, changes while the dialog is not on screen and an empty field are
    // ignored. What remains is stored under the current type, leaving the number of the other type
    // untouched for cmbTWTypeClick to restore.
    if (FUpdatingCombos || !isVisible() || seTableWidth->Indeterminate()) return;
    if (FTableWidthType == rvwtPercent) TableProps.TableWidthPercent = seTableWidth->AsInteger();
    else if (FTableWidthType == rvwtPixels) TableProps.TableWidthPixels = seTableWidth->AsInteger();
}

void TfrmRVItemProp::CellWidthEdited() {
    if (FUpdatingCombos || !isVisible() || seCellBestWidth->Indeterminate()) return;
    if (FCellWidthType < 0) {
        // A number typed into an undecided width is a width in pixels.
        FUpdatingCombos = true;
        // The flag must be up here. Otherwise the index change would run cmbCellBWTypeClick, which
        // would replace the number just typed with the stored CellWidthPixels. With the flag up,
        // the type is set by hand and the typed number is stored further down.
        cmbCellBWType->setCurrentIndex(rvwtPixels);
        FCellWidthType = rvwtPixels;
        seCellBestWidth->SetMaxValue(10000);
        FUpdatingCombos = false;
    }
    // Reached with the type already turned from undecided into pixels where needed, so a first
    // digit typed into the empty field is stored at once as a pixel width.
    if (FCellWidthType == rvwtPercent) TableProps.CellWidthPercent = seCellBestWidth->AsInteger();
    else if (FCellWidthType == rvwtPixels) TableProps.CellWidthPixels = seCellBestWidth->AsInteger();
}

// ---- cell borders -------------------------------------------------------------------

void TfrmRVItemProp::UpdateCellBorderControls() {
    // Fits the border controls of the cells page to the table's cell border style and width. It
    // runs at the end of SetTable and again after the cell border dialog, because either can
    // change which colours apply. Hiding a colour box here also has an effect on saving: GetTable
    // skips the colour of a hidden box.
    const TRVTablePropRecord& R = TableProps;
    QWidget* All[] = {btnCellVisibleBorders, cmbCellBorderColor, cmbCellBorderLightColor, lblCellBorderColor,
                      lblCellBorderLightColor, lblCellBorder};
    // Without a border width there is nothing to colour or to switch off side by side, so the
    // whole set is hidden, and the cells' own border colours stay as they are on saving.
    if (R.CellBorderWidth == 0) {
        for (QWidget* W : All) W->hide();
        return;
    }
    btnCellVisibleBorders->show();
    // One colour is used by rvtbColor and two by the raised and lowered colour styles. Other
    // styles offer no colour choice, just the button for the visible sides.
    const bool Single = R.CellBorderStyle == rvtbColor;
    const bool Two = R.CellBorderStyle == rvtbRaisedColor || R.CellBorderStyle == rvtbLoweredColor;
    lblCellBorder->setVisible(Single || Two);
    lblCellBorderColor->setVisible(Single || Two);
    cmbCellBorderColor->setVisible(Single || Two);
    lblCellBorderLightColor->setVisible(Two);
    cmbCellBorderLightColor->setVisible(Two);
    if (Single || Two) {
        lblCellBorderColor->setText(LabelText(GetLangStr(Single ? 3713 : 3747)));
        // The undecided state is read before the automatic colour is replaced and put back
        // afterwards, so that cells with different colours do not end up showing one common
        // colour. A box that follows the table takes the table's new colour instead, and a box
        // with a colour of its own keeps it.
        const bool Undecided = cmbCellBorderColor->Indeterminate();
        cmbCellBorderColor->SetAutoColor(R.CellBorderColor);
        if (R.NoCellBorderColor) cmbCellBorderColor->SetChosenColor(R.CellBorderColor);
        else if (Undecided) cmbCellBorderColor->SetIndeterminate(true);
    }
    if (Two) {
        // The same three cases as for the first colour, with the light colour and its own flag.
        const bool Undecided = cmbCellBorderLightColor->Indeterminate();
        cmbCellBorderLightColor->SetAutoColor(R.CellBorderLightColor);
        if (R.NoCellBorderLightColor) cmbCellBorderLightColor->SetChosenColor(R.CellBorderLightColor);
        else if (Undecided) cmbCellBorderLightColor->SetIndeterminate(true);
    }
}

void TfrmRVItemProp::CellColorChosen(TRVColorCombo* Box) {
    // The choice is recognised by comparing colours, so a colour equal to the table's counts as
    // the automatic entry. The flag then makes GetTable store an invalid colour, and the cell goes
    // on following the table if the table's colour is changed later.
    const bool Automatic = Box->ChosenColor() == Box->AutoColor();
    if (Box == cmbCellBorderColor) TableProps.NoCellBorderColor = Automatic;
    else TableProps.NoCellBorderLightColor = Automatic;
}

// ---- buttons ------------------------------------------------------------------------

void TfrmRVItemProp::btnSpacingClick() {
    // The dialog works on TableProps; the table itself is changed in GetTable. Cancelling leaves
    // the record as it was.
    TfrmRVSpacing D(this, &ControlPanel(), UseThemeColors());
    TRVTablePropRecord& R = TableProps;
    D.SetSpacing(R.BorderHSpacing, R.CellHSpacing, R.BorderVSpacing, R.CellVSpacing);
    if (D.ShowModal() != mrOk) return;
    int BH = R.BorderHSpacing, CH = R.CellHSpacing, BV = R.BorderVSpacing, CV = R.CellVSpacing;
    bool BHSet, CHSet, BVSet, CVSet;
    D.GetSpacing(BH, CH, BV, CV, BHSet, CHSet, BVSet, CVSet);
    // Each spacing comes back with a flag of its own. A spacing without its flag keeps the value
    // already in the record, so one field can be changed without touching the other three.
    if (BHSet) R.BorderHSpacing = BH;
    if (CHSet) R.CellHSpacing = CH;
    if (BVSet) R.BorderVSpacing = BV;
    if (CVSet) R.CellVSpacing = CV;
}

void TfrmRVItemProp::btnCellBorderClick() {
    TfrmRVTableBrdr D(this, &ControlPanel(), UseThemeColors());
    D.setWindowTitle(GetLangStr(3766));
    D.ColorDialog = ColorDialog;
    TRVTablePropRecord& R = TableProps;
    D.SetData(R.CellBorderStyle, R.CellBorderLightColor, R.CellBorderColor, R.CellBorderWidth);
    if (D.ShowModal() != mrOk) return;
    D.GetData(R.CellBorderStyle, R.CellBorderLightColor, R.CellBorderColor, R.CellBorderWidth);
    // The new style, width or colours can change which boxes the cells page shows and what their
    // automatic colour is, so the page is refreshed before the user gets back to it.
    UpdateCellBorderControls();
}

void TfrmRVItemProp::btnCellVisibleBordersClick() {
    TfrmRVVisibleSides D(this, &ControlPanel(), UseThemeColors());
    TRVTablePropRecord& R = TableProps;
    // For each side two values go in and come out: whether it is visible, and whether that value
    // holds for all the chosen cells. GetTable leaves a side alone where the second is false.
    D.SetSides(R.CellSides[0], R.CellSides[1], R.CellSides[2], R.CellSides[3], R.CellSidesSame[0], R.CellSidesSame[1],
               R.CellSidesSame[2], R.CellSidesSame[3]);
    if (D.ShowModal() != mrOk) return;
    D.GetSides(R.CellSides[0], R.CellSides[1], R.CellSides[2], R.CellSides[3], R.CellSidesSame[0], R.CellSidesSame[1],
               R.CellSidesSame[2], R.CellSidesSame[3]);
}

// ---- filling ------------------------------------------------------------------------

void TfrmRVItemProp::SetTable(TRichViewEdit* Editor, QTextTable* Table, bool OnlyTable) {
    // Loads the dialog from the table and, where the caret allows it, from its cells. The order
    // matters: the table's values come first, because the proposed cell widths and the fallback
    // cell border colours are taken from them. Table must not be null, while Editor may be;
    // without an editor no cells are found and just the table's values are offered.
    FTable = Table;
    FCells.clear();
    ShowPages(false);
    TableProps = TRVTablePropRecord();
    TRVTablePropRecord& R = TableProps;
    const TRVTableInfo I = TRVDocument::TableInfo(Table);
    FTableInfo = I;
    QTextDocument* Doc = Table->document();
    const int LaidOut = int(std::lrint(Doc->documentLayout()->frameBoundingRect(Table).width()));
    // The laid-out width is the number proposed if the user switches an automatic or percent table
    // to pixels. The lower bound of 1 matches the minimum of the spin box when the layout gives no
    // width.
    R.TableWidthPixels = std::max(1, LaidOut);
    R.TableWidthPercent = 100;
    int Type = rvwtAuto;
    // The sign carries the unit: 400 means 400 pixels, -50 means 50 percent and 0 means automatic.
    // GetTable encodes the width the same way.
    if (I.Width > 0) {
        Type = rvwtPixels;
        R.TableWidthPixels = I.Width;
    } else if (I.Width < 0) {
        Type = rvwtPercent;
        R.TableWidthPercent = -I.Width;
    }
    // The index is set silently and the handler is then called directly. Relying on the signal
    // would not be enough, as a combo sends none when the index stays the same, and the number
    // field would keep its old content.
    FUpdatingCombos = true;
    cmbTWType->setCurrentIndex(Type);
    FUpdatingCombos = false;
    cmbTWTypeClick();

    // Raised once more, because cmbTWTypeClick lowers the flag when it ends.
    FUpdatingCombos = true;
    cbNoSplit->setChecked(false);
    seHRC->SetValue(I.HeadingRows);
    cmbTableColor->SetChosenColor(TablePropColorOf(I.Color));
    cmbTableColor->SetChosenOpacity(I.Opacity);
    struct TBand {
        TRVColorCombo* Box;
        QColor Color;
    } Bands[] = {{cmbHeadingRowColor, I.HeadingRowColor}, {cmbLastRowColor, I.LastRowColor},
                 {cmbOddRowsColor, I.OddRowsColor},       {cmbEvenRowsColor, I.EvenRowsColor},
                 {cmbFirstColColor, I.FirstColumnColor},  {cmbLastColColor, I.LastColumnColor},
                 {cmbOddColsColor, I.OddColumnsColor},    {cmbEvenColsColor, I.EvenColumnsColor}};
    for (const TBand& B : Bands) {
        // For the band colours the automatic entry means no colour, unlike the cell border boxes,
        // whose automatic colour is the table's.
        B.Box->SetAutoColor(clNone);
        B.Box->SetChosenColor(TablePropColorOf(B.Color));
    }
    seRowBandSize->SetValue(I.RowBandSize);
    seColBandSize->SetValue(I.ColBandSize);
    seCellHPadding->SetValue(I.CellPadding);
    // Vertical padding and vertical cell spacing are worked out by helpers from the whole record
    // instead of being read from a single field. GetTable stores the resulting numbers as explicit
    // vertical values.
    seCellVPadding->SetValue(RVCellVPadding(I));
    R.CellHSpacing = I.CellSpacing;
    R.CellVSpacing = RVCellVSpacing(I);
    R.BorderHSpacing = I.BorderHSpacing;
    R.BorderVSpacing = I.BorderVSpacing;
    // The table's outer border and visible sides have no offered control on these pages. They
    // travel through the record so that GetTable can write them back.
    R.BorderStyle = I.BorderStyle;
    R.BorderColor = TablePropColorOf(I.BorderColor);
    R.BorderLightColor = TablePropColorOf(I.BorderLightColor);
    R.BorderWidth = I.BorderWidth;
    R.CellBorderStyle = I.CellBorderStyle;
    R.CellBorderColor = TablePropColorOf(I.CellBorderColor);
    R.CellBorderLightColor = TablePropColorOf(I.CellBorderLightColor);
    R.CellBorderWidth = I.CellBorderWidth;
    TablePropSides(I.VisibleSides, R.TableSides);
    FUpdatingCombos = false;

    // The cells: the selected ones and the one the caret is in.
    const QTextCursor C = Editor ? Editor->textCursor() : QTextCursor();
    // One flag for each grid position, numbered row by row: with 3 columns, row 1 and column 2
    // give index 1 * 3 + 2 = 5. A flag array removes duplicates, since the caret's cell usually
    // lies inside the selection as well.
    std::vector<char> Chosen(size_t(Table->rows()) * size_t(Table->columns()), 0);
    bool Any = false;
    QTextTableCell Edited;
    // The innermost table at the caret has to be this one. With the caret in a table nested in a
    // cell, no cell of the outer table is chosen and the pages for rows, columns and cells stay
    // hidden.
    if (!C.isNull() && C.currentTable() == Table) {
        Edited = Table->cellAt(C.position());
        if (Edited.isValid()) {
            Chosen[size_t(Edited.row()) * Table->columns() + Edited.column()] = 1;
            Any = true;
        }
        if (C.hasComplexSelection()) {
            int R0 = 0, NR = 0, C0 = 0, NC = 0;
            C.selectedTableCells(&R0, &NR, &C0, &NC);
            for (int r = R0; r < R0 + NR; ++r)
                for (int c = C0; c < C0 + NC; ++c) {
                    const QTextTableCell Cell = Table->cellAt(r, c);
                    // A merged cell is returned for each position it covers, but reports the row
                    // and column of its top left corner. The flag is set there, so the cell is
                    // marked even if the selection touches just another part of it.
                    Chosen[size_t(Cell.row()) * Table->columns() + Cell.column()] = 1;
                    Any = true;
                }
        }
    }
    // This also decides what is saved: GetTable writes to cells when the flag is set. With
    // OnlyTable the cells stay untouched even if the caret is in one of them.
    FCellsShown = Any && !OnlyTable;
    for (QWidget* P : {tsRows, tsColumns, tsCells}) PageControl1->setTabVisible(PageControl1->indexOf(P), FCellsShown);
    if (!FCellsShown) return;

    const int Cols = std::max(1, Table->columns());
    // The proposals are equal shares of the table: 100 percent over 3 columns gives 33, and 600
    // pixels over 4 columns gives 150. They serve for a width type the cells do not use yet; a
    // width stored in the first chosen cell replaces its proposal below.
    R.CellWidthPercent = int(std::lrint(double(R.TableWidthPercent) / Cols));
    R.CellWidthPixels = R.TableWidthPixels / Cols;
    if (Edited.isValid()) {
        // The laid-out width of the cell being edited.
        const QRectF First = Doc->documentLayout()->blockBoundingRect(Edited.firstCursorPosition().block());
        if (First.width() > 0) R.CellWidthPixels = int(std::lrint(First.width()));
    }

    // The first chosen cell fills the controls and is kept in F. Each later one is compared with
    // F, and a property that differs is marked undecided. No later cell clears such a mark, so the
    // order of the cells does not matter. GetTable leaves undecided properties alone in each cell.
    FUpdatingCombos = true;
    bool FirstCell = true, FirstRow = true;
    TRVCellInfo F;
    FCellWidthType = rvwtAuto;
    int RowAlign = 0;
    for (int r = 0; r < Table->rows(); ++r) {
        bool RowHasCell = false;
        int ThisRowAlign = 0;
        for (int c = 0; c < Table->columns(); ++c) {
            const QTextTableCell Cell = Table->cellAt(r, c);
            // Positions covered by a merged cell report another row or column and are skipped, so
            // the cell is listed once, under its top left corner.
            if (Cell.row() != r || Cell.column() != c || !Chosen[size_t(r) * Table->columns() + c]) continue;
            FCells.emplace_back(r, c);
            const TRVCellInfo CI = TRVDocument::CellInfo(Cell);
            const int WType = CI.Width > 0 ? rvwtPixels : CI.Width < 0 ? rvwtPercent : rvwtAuto;
            // A row's alignment is taken from its first chosen cell.
            if (!RowHasCell) ThisRowAlign = CI.RowVAlign;
            RowHasCell = true;
            if (FirstCell) {
                FirstCell = false;
                F = CI;
                FCellWidthType = WType;
                if (CI.Width > 0) R.CellWidthPixels = CI.Width;
                else if (CI.Width < 0) R.CellWidthPercent = -CI.Width;
                seCellBestHeight->SetValue(CI.BestHeight);
                cmbCellColor->SetAutoColor(clNone);
                cmbCellColor->SetChosenColor(TablePropColorOf(CI.Color));
                cmbCellColor->SetChosenOpacity(CI.Opacity);
                FOpacityUndecided = false;
                rgCellVAlign->SetItemIndex(CI.VAlign);
                rgCellRotation->SetItemIndex(CI.Rotation);
                // The flag records that the cell has no border colour of its own. The box then
                // shows the table's colour, and UpdateCellBorderControls keeps it in step with the
                // table.
                R.NoCellBorderColor = !CI.BorderColor.isValid();
                R.NoCellBorderLightColor = !CI.BorderLightColor.isValid();
                cmbCellBorderColor->SetChosenColor(CI.BorderColor.isValid() ? FromQColor(CI.BorderColor) : R.CellBorderColor);
                cmbCellBorderLightColor->SetChosenColor(CI.BorderLightColor.isValid() ? FromQColor(CI.BorderLightColor)
                                                                                     : R.CellBorderLightColor);
                TablePropSides(CI.VisibleSides, R.CellSides);
                for (bool& Same : R.CellSidesSame) Same = true;
                continue;
            }
            // The whole width is compared, not just its type, so cells of 100 and 120 pixels are
            // undecided although both are set in pixels.
            if (CI.Width != F.Width) FCellWidthType = rvwtUndecided;
            if (CI.BestHeight != F.BestHeight) seCellBestHeight->SetIndeterminate(true);
            if (CI.Color != F.Color) cmbCellColor->SetIndeterminate(true);
            // Opacity is tracked apart from the colour, so cells with one colour but different
            // opacities still show and save that colour.
            if (CI.Opacity != F.Opacity) FOpacityUndecided = true;
            if (CI.VAlign != F.VAlign) rgCellVAlign->SetItemIndex(-1);
            if (CI.Rotation != F.Rotation) rgCellRotation->SetItemIndex(-1);
            bool Sides[4];
            TablePropSides(CI.VisibleSides, Sides);
            for (int s = 0; s < 4; ++s)
                if (Sides[s] != R.CellSides[s]) R.CellSidesSame[s] = false;
            if (CI.BorderColor != F.BorderColor) {
                cmbCellBorderColor->SetIndeterminate(true);
                // The flag must drop here. Left set, it would make UpdateCellBorderControls put
                // the table's colour into the box and wipe out the undecided state.
                R.NoCellBorderColor = false;
            }
            if (CI.BorderLightColor != F.BorderLightColor) {
                cmbCellBorderLightColor->SetIndeterminate(true);
                R.NoCellBorderLightColor = false;
            }
        }
        // Set after each row, with the flag still raised; the value from the last row counts, once
        // all the cells have been compared.
        cmbCellBWType->setCurrentIndex(FCellWidthType);
        if (!RowHasCell) continue;
        // The row page tells apart the values 0, 1 and 2. Other values count as 0, so rows holding
        // 0 and 3 are seen as having the same alignment.
        const int Align = ThisRowAlign == 1 || ThisRowAlign == 2 ? ThisRowAlign : 0;
        if (FirstRow) {
            FirstRow = false;
            RowAlign = Align;
            rgRowVAlign->SetItemIndex(Align);
        } else if (Align != RowAlign) {
            rgRowVAlign->SetItemIndex(-1);
        }
    }
    FUpdatingCombos = false;
    // Must come after the flag is lowered, or the handler would return at once. It shows the
    // number field or the label and fills in the width found above.
    cmbCellBWTypeClick();
    UpdateCellBorderControls();
}

// ---- writing back -----------------------------------------------------------------------

void TfrmRVItemProp::NormalizeSpacing(int& CellH, int& CellV, int& BorderH, int& BorderV, int CellBorderWidth,
                                      int BorderWidth) {
    // A negative spacing is treated as a request for borders to overlap, and its size is replaced
    // by a border width: with a cell border of 2 and a table border of 1, a cell spacing of -1
    // becomes -2 and a border spacing of -1 stays -1. Zero and positive values pass unchanged.
    if (CellH < 0) CellH = -CellBorderWidth;
    if (CellV < 0) CellV = -CellBorderWidth;
    // Between the table's border and the cells two borders meet, so the thinner one limits the
    // overlap. If either is 0, a negative border spacing becomes 0.
    const int Smaller = std::min(CellBorderWidth, BorderWidth);
    if (BorderH < 0) BorderH = -Smaller;
    if (BorderV < 0) BorderV = -Smaller;
}

void TfrmRVItemProp::GetTable(TRichViewEdit* Editor, QTextTable* Table) {
    if (!Editor || !Table) return;
    const TRVTablePropRecord& R = TableProps;
    Editor->BeginItemModify();
    // Starts from what the table holds now, so values without a control here, and those left
    // undecided, are written back as they were.
    TRVTableInfo I = TRVDocument::TableInfo(Table);
    if (FTableWidthType == rvwtAuto) I.Width = 0;
    else if (!seTableWidth->Indeterminate()) {
        // Percent is stored as a negative number, so 50 becomes -50, and the cap keeps it from
        // going beyond -100.
        if (FTableWidthType == rvwtPercent) I.Width = -std::min(100, seTableWidth->AsInteger());
        else if (FTableWidthType == rvwtPixels) I.Width = seTableWidth->AsInteger();
    }
    if (!seCellHPadding->Indeterminate()) I.CellPadding = seCellHPadding->AsInteger();
    if (!seCellVPadding->Indeterminate()) I.CellVPadding = seCellVPadding->AsInteger();
    int CellH = R.CellHSpacing, CellV = R.CellVSpacing, BorderH = R.BorderHSpacing, BorderV = R.BorderVSpacing;
    // Done on copies and at the last moment, because the overlap depends on the cell border width,
    // which may have been changed in the border dialog after the spacing was entered.
    NormalizeSpacing(CellH, CellV, BorderH, BorderV, R.CellBorderWidth, R.BorderWidth);
    I.VisibleSides = TablePropSideBits(R.TableSides);
    I.CellSpacing = CellH;
    I.CellVSpacing = CellV;
    I.BorderHSpacing = BorderH;
    I.BorderVSpacing = BorderV;
    if (!cmbTableColor->Indeterminate()) I.Color = TablePropQColor(cmbTableColor->ChosenColor());
    I.Opacity = cmbTableColor->ChosenOpacity();
    struct TBand {
        TRVColorCombo* Box;
        QColor* Color;
    } Bands[] = {{cmbHeadingRowColor, &I.HeadingRowColor}, {cmbLastRowColor, &I.LastRowColor},
                 {cmbOddRowsColor, &I.OddRowsColor},       {cmbEvenRowsColor, &I.EvenRowsColor},
                 {cmbFirstColColor, &I.FirstColumnColor},  {cmbLastColColor, &I.LastColumnColor},
                 {cmbOddColsColor, &I.OddColumnsColor},    {cmbEvenColsColor, &I.EvenColumnsColor}};
    for (const TBand& B : Bands)
        if (!B.Box->Indeterminate()) *B.Color = TablePropQColor(B.Box->ChosenColor());
    if (!seRowBandSize->Indeterminate()) I.RowBandSize = seRowBandSize->AsInteger();
    if (!seColBandSize->Indeterminate()) I.ColBandSize = seColBandSize->AsInteger();
    I.BorderWidth = R.BorderWidth;
    I.BorderStyle = R.BorderStyle;
    I.BorderColor = TablePropQColor(R.BorderColor);
    I.BorderLightColor = TablePropQColor(R.BorderLightColor);
    I.CellBorderWidth = R.CellBorderWidth;
    I.CellBorderColor = TablePropQColor(R.CellBorderColor);
    I.CellBorderLightColor = TablePropQColor(R.CellBorderLightColor);
    I.CellBorderStyle = R.CellBorderStyle;
    // A table cannot have more heading rows than rows: 5 entered for a table of 3 rows is stored
    // as 3.
    if (!seHRC->Indeterminate()) I.HeadingRows = std::min(seHRC->AsInteger(), Table->rows());
    TRVDocument::SetTableInfo(Table, I);

    // The cells' part is applied whenever the cells were shown; the rows'
    // alignment only when one is chosen, so cells in rows of different
    // alignments still take what was changed for them.
    if (FCellsShown) {
        std::vector<int> Rows;
        for (const auto& [r, c] : FCells) {
            QTextTableCell Cell = Table->cellAt(r, c);
            // The positions were gathered in SetTable. One that no longer exists in the table
            // gives an invalid cell and is passed over.
            if (!Cell.isValid()) continue;
            TRVCellInfo CI = TRVDocument::CellInfo(Cell);
            if (FCellWidthType == rvwtAuto) CI.Width = 0;
            else if (FCellWidthType >= 0 && !seCellBestWidth->Indeterminate()) {
                if (FCellWidthType == rvwtPercent) CI.Width = -std::min(100, seCellBestWidth->AsInteger());
                else CI.Width = seCellBestWidth->AsInteger();
            }
            if (!seCellBestHeight->Indeterminate()) CI.BestHeight = seCellBestHeight->AsInteger();
            if (!cmbCellColor->Indeterminate()) CI.Color = TablePropQColor(cmbCellColor->ChosenColor());
            if (!FOpacityUndecided) CI.Opacity = cmbCellColor->ChosenOpacity();
            // An index of -1 means that the cells differ and nothing was picked, so the cell keeps
            // its own value. The rotation follows the same rule.
            if (rgCellVAlign->ItemIndex() >= 0) CI.VAlign = rgCellVAlign->ItemIndex();
            if (rgCellRotation->ItemIndex() >= 0) CI.Rotation = rgCellRotation->ItemIndex();
            bool Sides[4];
            TablePropSides(CI.VisibleSides, Sides);
            for (int s = 0; s < 4; ++s)
                if (R.CellSidesSame[s]) Sides[s] = R.CellSides[s];
            CI.VisibleSides = TablePropSideBits(Sides);
            // The automatic entry is no colour of the cell's own: it follows the table.
            if (!cmbCellBorderColor->isHidden() && !cmbCellBorderColor->Indeterminate())
                CI.BorderColor = R.NoCellBorderColor ? QColor() : TablePropQColor(cmbCellBorderColor->ChosenColor());
            if (!cmbCellBorderLightColor->isHidden() && !cmbCellBorderLightColor->Indeterminate())
                CI.BorderLightColor =
                    R.NoCellBorderLightColor ? QColor() : TablePropQColor(cmbCellBorderLightColor->ChosenColor());
            TRVDocument::SetCellInfo(Cell, CI);
            if (std::find(Rows.begin(), Rows.end(), r) == Rows.end()) Rows.push_back(r);
        }
        // A second pass is needed because the alignment belongs to the whole row, including cells
        // that were not selected. Reading CellInfo again keeps what the first pass has just stored
        // in the chosen cells.
        if (rgRowVAlign->ItemIndex() >= 0)
            for (int r : Rows)
                for (int c = 0; c < Table->columns(); ++c) {
                    QTextTableCell Cell = Table->cellAt(r, c);
                    // A cell merged down from a row above is not written here; it takes the
                    // alignment of the row it starts in.
                    if (Cell.row() != r || Cell.column() != c) continue;
                    TRVCellInfo CI = TRVDocument::CellInfo(Cell);
                    CI.RowVAlign = rgRowVAlign->ItemIndex();
                    TRVDocument::SetCellInfo(Cell, CI);
                }
    }
    Editor->EndItemModify();
    // The document is marked as modified on each call that gets this far, even when the values
    // written equal the old ones.
    Editor->SetModified(true);
}
