#pragma once
// The label wizard: prints one label per contact on a label sheet of the
// catalogue. Four pages chosen with Back and Next: the contacts, the sheet
// (with the label to start on), the label design with merge fields, and the
// printer with copies and the summary. The wizard owns its contact view.

#include "exchange/reports/labels/LabelCatalogue.h"
#include "exchange/reports/labels/WizardFrame.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QLabel;
class QPushButton;
class QScrollArea;
class TDB;
class TfrxReport;
class TfrxUserDataSet;
class TLabelSheetModel;
class TMyShape;
class TRichViewEdit;

// The tag that marks a text item of the label design as a merge field: the
// prefix, then the field's index in the contact view's field list.
inline const QString LabelFieldTagPrefix = QStringLiteral("mergefield:");

// Labels and pages the wizard's summary shows. Zero labels per sheet give no pages.
void LabelSummary(int Contacts, int Copies, int StartLabel, int PerSheet, bool Spread, int& Labels, int& Pages);

class TLabelWizardDialog : public QDialog, public TWizardFrame {
public:
    // DB null: no contacts are loaded (the design and sheet pages still work).
    explicit TLabelWizardDialog(QWidget* Parent, TDB* DB);
    ~TLabelWizardDialog() override;

    QStringList LBIDs;
    QStringList VendorIDs;
    TLabelInfo lbInfo;
    double ScaleFactor = 1, OrigSF = 1;
    int px = 0, py = 0, dx = 0, dy = 0, rad = 0, lx = 0, ly = 0;
    int FStartLabel = 1;
    // Fills the merge field menu from FieldNames.
    void SetFields();

    QComboBox *cbVendors = nullptr, *cbTypes = nullptr;
    // Finds a sheet by vendor and part number and chooses it.
    QLineEdit* edFindSheet = nullptr;
    QLabel* lbFindSheet = nullptr;
    void FindSheet();
    QLabel *lbType = nullptr, *lbWidth = nullptr, *lbHeight = nullptr, *lbPgWidth = nullptr, *lbPgHeight = nullptr,
           *lbFormat = nullptr;
    TLabelSheetModel* pbModel = nullptr;
    QPushButton *btZoomOut = nullptr, *btZoomIn = nullptr;
    QLabel* lbZoom = nullptr;
    QScrollArea* pnEditor = nullptr;
    TMyShape* RRect = nullptr;
    TRichViewEdit* srve = nullptr;
    QCheckBox* SpreadCB = nullptr;
    QLabel* lbPagesNum = nullptr;

    // The contacts to print (loaded on leaving the first page).
    int ContactCount() const;
    void LoadContacts();

    void FormShow();
    void BtNextClick() override;
    void cbVendorsChange();
    void cbTypesSelect();
    void ApplyScale(double Factor);
    void btZoomInClick();
    void btZoomOutClick();
    // Inserts a merge field for the field of index Index at the caret.
    void InsertField(int Index);
    void CopiesEChange() override;
    TRichViewEdit* CurrentEditor() const override { return srve; }
    void ApplyTextStyle(int Code) override;
    void SaveTemplate(const QString& FileName) override;
    // False (a message shown, the current design kept) when the file cannot be used.
    bool LoadTemplate(const QString& FileName) override;
    // The report of the current state; Preview adds the label outlines.
    void BuildReport(TfrxReport& Report, TfrxUserDataSet& Contacts, bool Preview) override;
    bool IsDymo() const;
    // The chosen sheet has labels to lay out.
    bool SheetUsable() const { return LabelsPerSheet(lbInfo) > 0; }

    int LabelsNum = 0, PagesNum = 0;

private:
    void FitZoom();
    void ShowZoom();
    QByteArray LabelRtf() const;
    TDB* FDB = nullptr;
};

// Creates the wizard over the program's database, shows it modally, frees it.
void ShowLabelWizard();
