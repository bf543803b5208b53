#pragma once
// The label wizard: prints one label per contact on a label sheet of the
// catalogue. Four pages chosen with Back and Next: the contacts, the sheet
// (with the label to start on), the label design with merge fields, and the
// printer with copies and the summary. The wizard owns its contact view.

#include "exchange/reports/labels/LabelCatalogue.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class TContactView;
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

class TLabelWizardDialog : public QDialog {
public:
    // DB null: no contacts are loaded (the design and sheet pages still work).
    explicit TLabelWizardDialog(QWidget* Parent, TDB* DB);
    ~TLabelWizardDialog() override;

    QStringList LBIDs;
    QStringList VendorIDs;
    std::unique_ptr<TContactView> ContView;
    bool IgnoreChanges = false;
    TLabelInfo lbInfo;
    double ScaleFactor = 1, OrigSF = 1;
    int px = 0, py = 0, dx = 0, dy = 0, rad = 0, lx = 0, ly = 0;
    int FStartLabel = 1;
    QString TemplateName;
    // The active module's selection (comma-separated ids).
    std::function<QString()> Selection;
    // The merge fields offered: names and contact field ids, in the contact
    // view's field order (a merge field keeps its index here).
    QStringList FieldNames;
    QList<int> FieldIDs;
    // Fills the merge field menu from FieldNames.
    void SetFields();

    QStackedWidget* pcPages = nullptr;
    QListWidget* LVActions = nullptr;
    QPushButton *BtBack = nullptr, *BtNext = nullptr, *BtCancel = nullptr;
    QRadioButton *rbAll = nullptr, *rbSelected = nullptr;
    QPushButton* tbLoadTemplate = nullptr;
    QComboBox *cbVendors = nullptr, *cbTypes = nullptr;
    QLabel *lbType = nullptr, *lbWidth = nullptr, *lbHeight = nullptr, *lbPgWidth = nullptr, *lbPgHeight = nullptr,
           *lbFormat = nullptr;
    TLabelSheetModel* pbModel = nullptr;
    QPushButton *btZoomOut = nullptr, *btZoomIn = nullptr, *btInsField = nullptr, *btSaveTemplate = nullptr,
                *btPreview = nullptr;
    QPushButton *btnBold = nullptr, *btnItalic = nullptr, *btnUnderline = nullptr;
    QPushButton *btnLeft = nullptr, *btnCenter = nullptr, *btnRight = nullptr, *btnJustify = nullptr;
    // The paragraph alignment (TRVAlignment) the alignment buttons show, and
    // pushing the button of one.
    int GetAlignment() const;
    void SetAlignmentButtons(int Alignment);
    QComboBox *cmbFont = nullptr, *cmbFontSize = nullptr;
    QString FontName;
    int FontSize = 10;
    // Applies the font box's name (453) or the size box's size (454) to the selection.
    void cmbFontClick();
    void cmbFontSizeClick();
    QLabel* lbZoom = nullptr;
    QMenu* pmFields = nullptr;
    QScrollArea* pnEditor = nullptr;
    TMyShape* RRect = nullptr;
    TRichViewEdit* srve = nullptr;
    QComboBox* cbPrinters = nullptr;
    QSpinBox* CopiesUD = nullptr;
    QCheckBox *CollateCB = nullptr, *SpreadCB = nullptr;
    QLabel *lbLabelsNum = nullptr, *lbPagesNum = nullptr;

    // The contacts to print (loaded on leaving the first page).
    int ContactCount() const;
    void LoadContacts();

    void FormShow();
    void BtBackClick();
    void BtNextClick();
    void cbVendorsChange();
    void cbTypesSelect();
    void ApplyScale(double Factor);
    void btZoomInClick();
    void btZoomOutClick();
    // Inserts a merge field for the field of index Index at the caret.
    void InsertField(int Index);
    void CopiesEChange();
    void SaveTemplate(const QString& FileName);
    // False (a message shown, the current design kept) when the file cannot be used.
    bool LoadTemplate(const QString& FileName);
    // The report of the current state; Preview adds the label outlines.
    void BuildReport(TfrxReport& Report, TfrxUserDataSet& Contacts, bool Preview);
    bool IsDymo() const;
    // The chosen sheet has labels to lay out.
    bool SheetUsable() const { return LabelsPerSheet(lbInfo) > 0; }

    int LabelsNum = 0, PagesNum = 0;

private:
    void ShowPage(int Index);
    void FitZoom();
    void ShowZoom();
    void ToggleStyle(int Code);
    QByteArray LabelRtf() const;
    void Message(const QString& Text);
    QString TemplateDialogStart() const;
    TDB* FDB = nullptr;
};

// Creates the wizard over the program's database, shows it modally, frees it.
void ShowLabelWizard();
