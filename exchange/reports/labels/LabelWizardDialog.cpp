/*
 * Lets the user pick contacts, a label sheet, a label design and a printer, then turns these
 * choices into a label report. The constructor builds the pages in that order, and BtNextClick and
 * ShowPage address them by index 0 to 3. Choosing a vendor reloads the sheet types, and choosing a
 * type fills lbInfo, from which the sheet model, the editor's geometry, the summary and the report
 * are derived. FormShow must run after Selection is set and before the dialog is executed.
 * BuildReport gathers the state into a TLabelJob for both preview and printing.
 */
#include "exchange/reports/labels/LabelWizardDialog.h"

#include <algorithm>

#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ModuleViews.h"
#include "core/items/View.h"
#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/IniFile.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportPrinters.h"
#include "exchange/reports/UserDataSet.h"
#include "exchange/reports/labels/LabelReport.h"
#include "exchange/reports/labels/MyShape.h"
#include "exchange/reports/labels/WizardFrame.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString LabelSection = QStringLiteral("Label");

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double Value) { return int(std::nearbyint(Value)); }
// A twip is 1/1440 inch and the screen is taken as 96 pixels per inch, so 15 twips make a pixel
// and a label 3780 twips wide becomes 252 pixels.
int TwipsToPixels(int Twips) { return RoundEven(Twips * 96.0 / 1440); }

} // namespace

// The model of the sheet: a click on a label makes it the start label.
class TLabelSheetModel : public QWidget {
public:
    TLabelSheetModel(TLabelWizardDialog& Wizard, QWidget* Parent) : QWidget(Parent), W(Wizard) {
        setMinimumSize(200, 260);
    }
    // The labels' rectangles in widget pixels, numbered from 1 in list order.
    std::vector<QRect> Labels(bool ForPaint, double& Scale, int& LeftEdge) const {
        // Fits the page into the widget by height first, then by width if it would stick out. For
        // a page of 12240 by 15840 twips in a widget of 200 by 260, the height gives 259 / 15840,
        // which makes the page 200.1 pixels wide, so the scale becomes 199 / 12240 instead.
        std::vector<QRect> rects;
        const TLabelInfo& i = W.lbInfo;
        Scale = 0;
        LeftEdge = 0;
        // Scale is still 0 here, which paintEvent takes as nothing to draw.
        if (i.pgHeight <= 0 || i.pgWidth <= 0) return rects;
        double e = double(height() - 1) / i.pgHeight;
        if (i.pgWidth * e > width()) e = double(width() - 1) / i.pgWidth;
        Scale = e;
        LeftEdge = width() / 2 - RoundEven(e * i.pgWidth / 2);
        // For painting, a DYMO label fills the whole page. Clicks are tested against the label
        // area described by Width, Height, Left and Top.
        const bool dymo = ForPaint && W.IsDymo();
        const int lw = dymo ? i.pgWidth : i.Width, lh = dymo ? i.pgHeight : i.Height;
        const int left = dymo ? 0 : i.Left, top = dymo ? 0 : i.Top;
        int y = RoundEven(e * top);
        for (int r = 0; r < i.numDown; ++r) {
            int x = LeftEdge + RoundEven(e * left);
            const int bottom = std::min(y + RoundEven(lh * e), height());
            for (int c = 0; c < i.numAcross; ++c) {
                const int right = x + RoundEven(lw * e);
                rects.emplace_back(QPoint(x, y), QPoint(right, bottom));
                // The next label starts from the rounded right edge of this one, so a gap keeps
                // its width on screen. With no gap, neighbours share an edge.
                x = right + RoundEven(e * i.horizGap);
            }
            y = bottom + RoundEven(e * i.vertGap);
        }
        return rects;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        double e = 0;
        int left = 0;
        const std::vector<QRect> rects = Labels(true, e, left);
        if (e <= 0) return;
        QPainter p(this);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(QRect(QPoint(left, 0), QPoint(left + RoundEven(e * W.lbInfo.pgWidth), RoundEven(e * W.lbInfo.pgHeight))));
        const int r = RoundEven((W.IsDymo() ? 180 : W.lbInfo.Radius) * e);
        for (size_t n = 0; n < rects.size(); ++n) {
            // The list counts from 0 and FStartLabel from 1. The start label is the hatched one.
            p.setBrush(int(n) + 1 == W.FStartLabel ? QBrush(Qt::black, Qt::FDiagPattern) : QBrush(Qt::NoBrush));
            p.drawRoundedRect(rects[n], r, r);
        }
    }
    void mousePressEvent(QMouseEvent* Event) override {
        double e = 0;
        int left = 0;
        // The first rectangle that holds the point wins, so a click on an edge shared by two
        // labels in a row picks the lower number. A click beside the labels keeps the start label
        // as it was.
        const std::vector<QRect> rects = Labels(false, e, left);
        const QPoint at = Event->position().toPoint();
        for (size_t n = 0; n < rects.size(); ++n)
            if (at.x() >= rects[n].left() && at.x() <= rects[n].left() + rects[n].width() && at.y() >= rects[n].top() &&
                at.y() <= rects[n].top() + rects[n].height()) {
                W.FStartLabel = int(n) + 1;
                update();
                return;
            }
    }

private:
    // Read afresh at each paint and click, so the wizard has to call update() on the model after
    // it changes lbInfo or FStartLabel.
    TLabelWizardDialog& W;
};

// With Spread, one contact fills whole sheets and Copies counts sheets: 30 labels per sheet, 2
// copies and start label 5 give 60 - 5 + 1 = 56 labels on 2 pages.
void LabelSummary(int Contacts, int Copies, int StartLabel, int PerSheet, bool Spread, int& Labels, int& Pages) {
    if (Spread) {
        Labels = PerSheet * Copies - StartLabel + 1;
        Pages = Copies;
        return;
    }
    Labels = Contacts * Copies;
    // Rounds up after adding the labels skipped before the start label. For 25 contacts from label
    // 10 on a sheet of 30, (25 + 9 + 29) / 30 gives 2 pages, and 3 copies make 6. The skipped
    // labels count again in each copy.
    Pages = PerSheet > 0 ? (Contacts + StartLabel - 1 + PerSheet - 1) / PerSheet * Copies : 0;
}

TLabelWizardDialog::TLabelWizardDialog(QWidget* Parent, TDB* DB) : QDialog(Parent), FDB(DB) {
    DetectDymoPrinter();
    // Must come before the other pages: it creates pcPages and puts the contacts page in as page
    // 0.
    QVBoxLayout* outer = BuildFrame(*this, QStringLiteral("LabelWizardDialog"), 7000, 7002);

    // Label sheet.
    auto* sheet = new QWidget;
    auto* sl = new QGridLayout(sheet);
    sl->addWidget(new QLabel(GetLangStr(7005)), 0, 0);
    cbVendors = new QComboBox;
    cbVendors->setObjectName(QStringLiteral("cbVendors"));
    sl->addWidget(cbVendors, 1, 0);
    sl->addWidget(new QLabel(GetLangStr(7006)), 2, 0);
    cbTypes = new QComboBox;
    sl->addWidget(cbTypes, 3, 0);
    auto* gbInfo = new QGroupBox(GetLangStr(7007));
    auto* il = new QGridLayout(gbInfo);
    const int captions[] = {654, 7008, 7009, 7010, 7011, 7012};
    // Runs parallel to captions: the loop creates each value label and stores it in the member
    // whose address stands at the same position.
    QLabel** values[] = {&lbType, &lbWidth, &lbHeight, &lbPgWidth, &lbPgHeight, &lbFormat};
    for (int i = 0; i < 6; ++i) {
        il->addWidget(new QLabel(GetLangStr(captions[i])), i, 0);
        *values[i] = new QLabel;
        il->addWidget(*values[i], i, 1);
    }
    sl->addWidget(gbInfo, 4, 0);
    auto* find = new QHBoxLayout;
    auto* findLabel = new QLabel(GetLangStr(7027));
    edFindSheet = new QLineEdit;
    edFindSheet->setObjectName(QStringLiteral("edFindSheet"));
    edFindSheet->setClearButtonEnabled(true);
    findLabel->setBuddy(edFindSheet);
    find->addWidget(findLabel);
    find->addWidget(edFindSheet, 1);
    sl->addLayout(find, 5, 0);
    lbFindSheet = new QLabel;
    lbFindSheet->setWordWrap(true);
    sl->addWidget(lbFindSheet, 6, 0);
    sl->addWidget(new QLabel(GetLangStr(7019)), 0, 1);
    pbModel = new TLabelSheetModel(*this, sheet);
    // The model spans rows 1 to 7 beside the controls. Row 7 holds nothing else and takes the
    // spare height, so the left column stays packed at the top.
    sl->addWidget(pbModel, 1, 1, 7, 1);
    sl->setRowStretch(7, 1);
    pcPages->addWidget(sheet);

    // Label design.
    auto* design = new QWidget;
    auto* dl = new QVBoxLayout(design);
    auto* bar = new QHBoxLayout;
    auto button = [&](const QString& Text) {
        auto* b = new QPushButton(Text);
        // As wide as its text: the bar keeps the wizard narrower than a screen.
        b->setFixedWidth(std::max(b->fontMetrics().horizontalAdvance(Text) + 16, 2 * b->fontMetrics().height()));
        bar->addWidget(b);
        return b;
    };
    AddFormatBar(bar);
    btInsField = button(GetLangStr(2910));
    btZoomOut = button(QStringLiteral("-"));
    lbZoom = new QLabel;
    bar->addWidget(lbZoom);
    btZoomIn = button(QStringLiteral("+"));
    bar->addStretch();
    btSaveTemplate = button(GetLangStr(7021));
    btPreview = button(GetLangStr(2906));
    dl->addLayout(bar);
    pnEditor = new QScrollArea;
    pnEditor->setMinimumSize(420, 260);
    auto* canvas = new QWidget;
    pnEditor->setWidget(canvas);
    // Sibling widgets stack in order of creation, so the shape has to be made before the editor to
    // lie beneath it. The canvas has no layout, and ApplyScale places both.
    RRect = new TMyShape(canvas);
    srve = new TRichViewEdit(canvas);
    srve->setFrameStyle(QFrame::NoFrame);
    srve->SetMargins(0, 0, 0, 0);
    dl->addWidget(pnEditor, 1);
    pmFields = new QMenu(this);
    pcPages->addWidget(design);

    // Printer.
    auto* printer = new QWidget;
    auto* pl = new QGridLayout(printer);
    AddPrinterControls(pl);
    SpreadCB = new QCheckBox(GetLangStr(7020));
    // Hidden until BtNextClick finds exactly one contact. The code that reads the box tests its
    // visibility as well as its check mark.
    SpreadCB->setVisible(false);
    pl->addWidget(SpreadCB, 3, 1);
    pl->addWidget(Summary({{7016, &lbLabelsNum}, {7017, &lbPagesNum}}), 4, 0, 1, 2);
    pl->setRowStretch(5, 1);
    pcPages->addWidget(printer);

    // Needs the finished pages' captions in page order, because the step list marks the row whose
    // number equals the current page. It also creates the Back and Next buttons that ShowPage
    // uses.
    FinishFrame(outer, {7001, 7004, 7013, 7018});

    // The activated signal comes from the user's choice and not from setCurrentIndex, so code that
    // changes a combo box has to call the handler itself.
    connect(cbVendors, &QComboBox::activated, this, [this] { cbVendorsChange(); });
    connect(cbTypes, &QComboBox::activated, this, [this] { cbTypesSelect(); });
    connect(edFindSheet, &QLineEdit::textEdited, this, [this] { FindSheet(); });
    connect(btZoomIn, &QPushButton::clicked, this, [this] { btZoomInClick(); });
    connect(btZoomOut, &QPushButton::clicked, this, [this] { btZoomOutClick(); });
    // Answers the editor's request for a paragraph style: a copy of the present one, or a default
    // if the number is out of range, with the alignment of the pressed button. Other paragraph
    // settings carry over.
    srve->OnParaStyleConversion = [this](int ParaNo, int) {
        const auto& paras = srve->Style().ParaStyles;
        TParaInfo para = ParaNo >= 0 && ParaNo < int(paras.size()) ? paras[size_t(ParaNo)] : TParaInfo();
        para.Alignment = GetAlignment();
        return srve->Style().FindOrAddParaStyle(para);
    };
    // IgnoreChanges is set while the toolbar is being filled, and the caret is then not reported
    // back to it. The scroll area expects canvas coordinates, so the editor's position is added to
    // that of the caret.
    srve->OnCaretMove = [this] {
        if (IgnoreChanges) return;
        ShowEditorStyle(srve);
        pnEditor->ensureVisible(srve->x() + srve->cursorRect().center().x(), srve->y() + srve->cursorRect().center().y());
    };
    connect(SpreadCB, &QCheckBox::clicked, this, [this] { CopiesEChange(); });
    ConnectButtons(srve, Settings::Files::LabelsDir, 7023, QStringLiteral("lbl"));

    srve->OnStyleConversion = [this](int StyleNo, int Code) {
        TFontInfo font = srve->Style().TextStyles[size_t(srve->Style().ValidTextNo(StyleNo))];
        ConvertFont(font, Code);
        return srve->Style().FindOrAddTextStyle(font);
    };

    // The order matters: this call creates the context menu's field submenu and OpenContacts fills
    // FieldNames. SetFields needs both, since it skips a menu that does not exist yet and lists
    // the names known at that moment.
    AttachContextMenu(srve, false);
    OpenContacts(FDB);
    if (ContView) SetFields();
    FStartLabel = 1;
    TemplateName.clear();
    ShowPage(0);
}

// The editor is a child widget, so the QWidget base deletes it after this body, when the wizard's
// members and the TWizardFrame part are already destroyed. The handlers capture this and would
// reach into them.
TLabelWizardDialog::~TLabelWizardDialog() {
    // The editor outlives the toolbar while the children go: it reports to nobody.
    srve->OnCaretMove = nullptr;
    srve->OnStyleConversion = nullptr;
    srve->OnParaStyleConversion = nullptr;
}

// Goes by the vendor's displayed name, compared exactly and with case, so it follows the combo box
// at once.
bool TLabelWizardDialog::IsDymo() const { return cbVendors->currentText() == QLatin1String("DYMO"); }

int TLabelWizardDialog::ContactCount() const {
    return ContactRows();
}

void TLabelWizardDialog::LoadContacts() {
    LoadChosenContacts();
}

void TLabelWizardDialog::FormShow() {
    // More than one selected item starts on the selection.
    CheckSelection(true);
    QStringList names;
    // Names and VendorIDs run parallel: a row in the vendor box is the index of its identifier.
    // The vendor and type handlers and the template code rely on it.
    LoadVendors(names, VendorIDs);
    cbVendors->clear();
    cbVendors->addItems(names);
    cbVendors->setCurrentIndex(names.isEmpty() ? -1 : 0);
    cbVendorsChange();
    EmptyDesign(srve, QStringLiteral("Times New Roman"));
    ShowEditorStyle(srve);
}

void TLabelWizardDialog::BtNextClick() {
    const int page = pcPages->currentIndex();
    if (page == 0) {
        // The contacts are loaded on leaving the first page, so their number is known before the
        // spread box is offered and the summary is computed. Going back and changing the choice
        // loads them again.
        LoadContacts();
        SpreadCB->setVisible(ContactCount() == 1);
    }
    if (page == 1 && !SheetUsable()) {
        Message(GetLangStr(7025));
        return;
    }
    if (page < pcPages->count() - 1) {
        ShowPage(page + 1);
        return;
    }
    // With spread on, the copies are sheets of the same contact and reach the report through its
    // job, so the printer is asked for one copy.
    PrintAndAccept(QStringLiteral("Labels"),
                   SpreadCB->isVisible() && SpreadCB->isChecked() ? 1 : CopiesUD->value());
}

void TLabelWizardDialog::cbVendorsChange() {
    const int index = cbVendors->currentIndex();
    QStringList names;
    // LBIDs is replaced together with the type list and belongs to the chosen vendor. An index
    // found in it before a vendor change means nothing afterwards.
    if (index >= 0 && index < VendorIDs.size()) LoadLabelTypes(VendorIDs[index], names, LBIDs);
    else LBIDs.clear();
    cbTypes->clear();
    cbTypes->addItems(names);
    cbTypes->setCurrentIndex(names.isEmpty() ? -1 : 0);
    cbTypesSelect();
}

void TLabelWizardDialog::FindSheet() {
    QString vendorId, productId;
    if (!FindLabelSheet(edFindSheet->text(), vendorId, productId)) {
        lbFindSheet->setText(edFindSheet->text().trimmed().isEmpty() ? QString()
                                                                      : GetLangStr(7028).arg(edFindSheet->text().trimmed()));
        return;
    }
    lbFindSheet->clear();
    const int vendor = int(VendorIDs.indexOf(vendorId));
    if (vendor < 0) return;
    // The vendor goes first, because cbVendorsChange loads the LBIDs searched below. It also
    // selects the vendor's first type, which the following step then replaces if needed.
    if (cbVendors->currentIndex() != vendor) {
        cbVendors->setCurrentIndex(vendor);
        cbVendorsChange();
    }
    const int type = int(LBIDs.indexOf(productId));
    // A sheet that is already chosen is left alone, since cbTypesSelect would put the start label
    // back to 1 and refit the zoom.
    if (type >= 0 && cbTypes->currentIndex() != type) {
        cbTypes->setCurrentIndex(type);
        cbTypesSelect();
    }
}

void TLabelWizardDialog::cbTypesSelect() {
    const int index = cbTypes->currentIndex();
    if (index >= 0 && index < LBIDs.size()) {
        DymoPaperSize = -1;
        if (!IsDymo()) {
            // The identifier is passed as a plain number: "0012" becomes "12", and text that is no
            // number becomes "0".
            GetLabelInfo(cbVendors->currentText(), QString::number(LBIDs[index].toLongLong()), lbInfo);
        } else {
            GetDymoLabelInfo(cbTypes->currentText(), lbInfo);
            if (DymoPrinterIndex != -1) {
                // The two printer lists are numbered separately, so the name links them. Setting
                // the combo box does not raise activated, hence the explicit SetPrinterIndex.
                const QString name = LabelPrinters().Name(DymoPrinterIndex);
                const int at = cbPrinters->findText(name);
                if (at >= 0) {
                    cbPrinters->setCurrentIndex(at);
                    ReportPrinters().SetPrinterIndex(at);
                }
            }
        }
        lbType->setText(lbInfo.lbDescr.isEmpty() ? QStringLiteral("Unknown") : lbInfo.lbDescr);
        lbWidth->setText(TwipsToMMText(lbInfo.Width));
        lbHeight->setText(TwipsToMMText(lbInfo.Height));
        lbPgWidth->setText(TwipsToMMText(lbInfo.pgWidth));
        lbPgHeight->setText(TwipsToMMText(lbInfo.pgHeight));
        lbFormat->setText(GetPageFormatName(lbInfo.pgWidth, lbInfo.pgHeight));
        // A start label of the former sheet may lie beyond the new one. LoadTemplate therefore
        // sets its own start label after calling this method.
        FStartLabel = 1;
        pbModel->update();
        if (!IsDymo()) {
            rad = TwipsToPixels(lbInfo.Radius);
            px = TwipsToPixels(lbInfo.Width);
            py = TwipsToPixels(lbInfo.Height);
            // The inset at which the editor's corner touches the arc of the rounded corner at 45
            // degrees. A radius of 12 pixels gives 12 - 8.49 = 3.51, rounded to 4.
            dx = RoundEven(rad - rad * std::cos(M_PI / 4));
            dy = RoundEven(rad - rad * std::sin(M_PI / 4));
        } else {
            // For DYMO the outline is the paper, and the writing area is a rectangle of lx by ly
            // inside it, offset by dx and dy.
            px = TwipsToPixels(lbInfo.pgWidth);
            py = TwipsToPixels(lbInfo.pgHeight);
            dx = TwipsToPixels(lbInfo.Left);
            dy = TwipsToPixels(lbInfo.Top);
            lx = TwipsToPixels(lbInfo.Width);
            ly = TwipsToPixels(lbInfo.Height);
        }
        FitZoom();
    }
    ApplyScale(ScaleFactor);
}

void TLabelWizardDialog::FitZoom() {
    const QSize client = pnEditor->viewport()->size();
    if (px <= 0 || py <= 0 || (px <= client.width() && py <= client.height())) {
        ScaleFactor = 1;
    } else {
        // Rounds down to quarter steps so that the label fits: 384 pixels in a view 300 wide give
        // floor(299 * 4 / 384) / 4 = 0.75. A very large label can give 0, which the clamp below
        // raises to 0.25.
        ScaleFactor = std::floor((client.width() - 1) * 4.0 / px) / 4;
        if (py * ScaleFactor > client.height()) ScaleFactor = std::floor((client.height() - 1) * 4.0 / py) / 4;
    }
    btZoomIn->setEnabled(ScaleFactor < 1.5);
    btZoomOut->setEnabled(ScaleFactor > 0.25);
    ScaleFactor = std::clamp(ScaleFactor, 0.25, 1.5);
    OrigSF = ScaleFactor;
    ShowZoom();
}

void TLabelWizardDialog::ShowZoom() { lbZoom->setText(QString::number(RoundEven(ScaleFactor * 100)) + QLatin1Char('%')); }

void TLabelWizardDialog::ApplyScale(double Factor) {
    const int a = RoundEven(px * Factor), b = RoundEven(py * Factor), c = RoundEven(dx * Factor),
              d = RoundEven(dy * Factor);
    RRect->Rad = IsDymo() ? 3 : RoundEven(rad * Factor);
    RRect->setGeometry(0, 0, std::max(a, 1), std::max(b, 1));
    // Leaves one pixel more than the inset on each side, so the outline stays visible. With px
    // 384, dx 4 and factor 0.75, the outline is 288 wide, the inset 3 and the editor 280, starting
    // at 4.
    const QSize editor = IsDymo() ? QSize(RoundEven(lx * Factor) - 2, RoundEven(ly * Factor) - 2)
                                  : QSize(a - 2 * c - 2, b - 2 * d - 2);
    srve->setGeometry(RRect->x() + c + 1, RRect->y() + d + 1, std::max(editor.width(), 1), std::max(editor.height(), 1));
    srve->SetZoom(std::clamp(RoundEven(Factor * 100), 10, 500));
    srve->verticalScrollBar()->setValue(0);
    // The canvas takes the size of the label, from which the scroll area decides whether it needs
    // scroll bars.
    pnEditor->widget()->resize(std::max(a, 1), std::max(b, 1));
    RRect->update();
}

void TLabelWizardDialog::btZoomInClick() {
    // Quarter steps are exact in binary, so the comparison with 1.5 is reliable: the step from
    // 1.25 to 1.5 disables the button.
    ScaleFactor += 0.25;
    btZoomIn->setEnabled(ScaleFactor < 1.5);
    ScaleFactor = std::min(ScaleFactor, 1.5);
    btZoomOut->setEnabled(true);
    ShowZoom();
    ApplyScale(ScaleFactor);
    srve->ensureCursorVisible();
}

void TLabelWizardDialog::btZoomOutClick() {
    ScaleFactor -= 0.25;
    btZoomOut->setEnabled(ScaleFactor > 0.25);
    ScaleFactor = std::max(ScaleFactor, 0.25);
    btZoomIn->setEnabled(true);
    ShowZoom();
    ApplyScale(ScaleFactor);
    srve->ensureCursorVisible();
}

void TLabelWizardDialog::ApplyTextStyle(int Code) {
    // The editor hands the code to OnStyleConversion, which lets ConvertFont change the font. The
    // value to apply, such as FontName or FColor, must be stored before this call.
    srve->ApplyStyleConversion(Code);
    // The colour buttons keep the focus.
    if (Code != 455 && Code != 456) srve->setFocus();
    ShowEditorStyle(srve);
}

void TLabelWizardDialog::SetFields() {
    FillFieldMenu([this](int Index) { InsertField(Index); });
}

void TLabelWizardDialog::InsertField(int Index) {
    if (Index < 0 || Index >= FieldNames.size()) return;
    // The tag carries the position in FieldNames, such as "mergefield:3". FieldIDs has the same
    // order, so LabelRtf can hand it over to resolve the tags.
    InsertMergeField(srve, FieldNames[Index], LabelFieldTagPrefix + QString::number(Index));
}

void TLabelWizardDialog::CopiesEChange() {
    LabelSummary(ContactCount(), CopiesUD->value(), FStartLabel, LabelsPerSheet(lbInfo),
                 SpreadCB->isVisible() && SpreadCB->isChecked(), LabelsNum, PagesNum);
    lbLabelsNum->setText(QString::number(LabelsNum));
    lbPagesNum->setText(QString::number(PagesNum));
}

void TLabelWizardDialog::SaveTemplate(const QString& FileName) {
    TMemIniFile ini;
    BeginTemplate(ini, FileName, LabelSection);
    const int vendor = cbVendors->currentIndex();
    // Identifiers are stored instead of list positions, so the template still finds its sheet when
    // the lists are ordered differently. Without a choice the value is empty.
    ini.WriteString(LabelSection, QStringLiteral("VendorID"), vendor >= 0 && vendor < VendorIDs.size() ? VendorIDs[vendor] : QString());
    const int type = cbTypes->currentIndex();
    ini.WriteString(LabelSection, QStringLiteral("LabelID"), type >= 0 && type < LBIDs.size() ? LBIDs[type] : QString());
    ini.WriteString(LabelSection, QStringLiteral("StartLabel"), QString::number(FStartLabel));
    ini.WriteString(LabelSection, QStringLiteral("LabelContent"), TemplateContentText(srve->SaveNative()));
    ini.SaveToFile(FileName);
}

bool TLabelWizardDialog::LoadTemplate(const QString& FileName) {
    TMemIniFile ini;
    if (!ReadTemplate(ini, FileName, LabelSection)) return false;
    // The design is read first: content that is no document leaves the current one.
    const QString hex = ini.ReadString(LabelSection, QStringLiteral("LabelContent"));
    QByteArray data;
    // An empty value leaves the editor as it is. Other content is decoded and parsed on trial
    // before the editor gets it.
    if (!hex.isEmpty() && (!DecodeTemplateContent(hex, data) || !srve->LoadNative(data))) {
        Message(GetLangStr(7026));
        return false;
    }
    ReadTemplateSelection(ini, LabelSection);
    const int vendor = int(VendorIDs.indexOf(ini.ReadString(LabelSection, QStringLiteral("VendorID"))));
    // The lookup of the type has to wait until the vendor is set, because cbVendorsChange replaces
    // LBIDs.
    const int type = vendor >= 0 ? [&] {
        cbVendors->setCurrentIndex(vendor);
        cbVendorsChange();
        return int(LBIDs.indexOf(ini.ReadString(LabelSection, QStringLiteral("LabelID"))));
    }() : -1;
    if (type < 0) {
        // A sheet that is not offered (another catalogue, or one without labels).
        ShowPage(1);
        Message(GetLangStr(7024));
        return false;
    }
    cbTypes->setCurrentIndex(type);
    cbTypesSelect();
    bool ok = false;
    const int start = ini.ReadString(LabelSection, QStringLiteral("StartLabel"), QStringLiteral("1")).toInt(&ok);
    // On a sheet of 30, the values "0", "31" and "abc" all fall back to 1. If the sheet reports no
    // labels, there is no upper limit to check against.
    FStartLabel = ok && start >= 1 && (LabelsPerSheet(lbInfo) == 0 || start <= LabelsPerSheet(lbInfo)) ? start : 1;
    pbModel->update();
    return true;
}

QByteArray TLabelWizardDialog::LabelRtf() const {
    return MergeDesignRtf(srve->SaveNative(), LabelFieldTagPrefix, FieldIDs);
}

void TLabelWizardDialog::BuildReport(TfrxReport& Report, TfrxUserDataSet& Contacts, bool Preview) {
    TLabelJob job;
    job.Info = lbInfo;
    job.Dymo = IsDymo();
    job.StartLabel = FStartLabel;
    job.Copies = CopiesUD->value();
    job.Spread = SpreadCB->isVisible() && SpreadCB->isChecked();
    job.Collate = CollateCB->isChecked();
    job.Preview = Preview;
    job.Rtf = LabelRtf();
    job.ContactCount = ContactCount();
    // Reads the contact's text from the view on demand. Field is a number in text form, and a
    // missing view or a row outside the list gives an empty value.
    job.ContactValue = [this](int Row, const QString& Field) -> QVariant {
        TVexaItemList* list = ContView ? ContView->GetDataList() : nullptr;
        if (!list || Row < 0 || Row >= list->Count()) return {};
        return ContView->GetFieldText(*list->Get(Row), Field.toInt(), false);
    };
    BuildLabelReport(Report, Contacts, job);
}

void ShowLabelWizard() {
    TDatabase* db = MainDatabase();
    TLabelWizardDialog dialog(nullptr, db);
    // Has to be set before FormShow, which asks for the selection to decide between the two
    // contact choices.
    dialog.Selection = ActiveModuleSelection;
    dialog.FormShow();
    dialog.exec();
}
