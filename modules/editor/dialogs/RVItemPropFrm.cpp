/*
 * Builds the object properties dialog's frame and picture pages, fills them from the picture at
 * the caret and writes them back to it. SetItem leads to SetGraphic, which loads the controls,
 * ImgProps and the preview trio of bytes, format name and decoded image; GetItem leads to
 * GetGraphic, which asks the editor for the current picture again, so the caret has to be on the
 * same picture both times. In between, the size fields keep pixels, percentages and proportions in
 * step through their change handlers. Two flags stop those handlers from chasing one another:
 * FUpdatingCombos silences them completely, while ImgProps.Adjusting blocks just the fitting of
 * one dimension to the other.
 */
#include "modules/editor/dialogs/RVItemPropFrm.h"
#include "ui/foundation/DialogService.h"

#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/dialogs/RVAControlPanel.h"
#include "modules/editor/dialogs/RVColorCombo.h"
#include "modules/editor/dialogs/RVOfficeRadioGroup.h"
#include "modules/editor/dialogs/RVSpinEdit.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QSaveFile>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>


namespace {
// The kind of encoded picture bytes, as Qt's readers name it ("png", "bmp", …).
QByteArray ItemPropFormatOf(const QByteArray& Data) {
    // The format comes from the bytes themselves, not from a file name. Bytes that no reader
    // recognises give an empty name, which makes both PreviewIsBitmap and PreviewIsIcon false.
    QBuffer Buf;
    Buf.setData(Data);
    Buf.open(QIODevice::ReadOnly);
    return QImageReader(&Buf).format().toLower();
}

// "%d" placeholders filled in order.
QString ItemPropFormatInts(QString Text, std::initializer_list<int> Values) {
    // The search restarts at the beginning for each value, which works because the placeholder
    // just filled is gone: "%d x %d" with 640 and 480 becomes "640 x %d", then "640 x 480".
    // Surplus values are dropped, and surplus placeholders stay in the text.
    for (int V : Values) {
        const qsizetype At = Text.indexOf(QLatin1String("%d"));
        if (At < 0) break;
        Text.replace(At, 2, QString::number(V));
    }
    return Text;
}

// The border widths drawn as line samples in the chosen border colour.
class ItemPropBorderWidthDelegate : public QStyledItemDelegate {
public:
    // Keeps a pointer to the colour box rather than a colour, so the samples follow a later
    // choice. The box has to outlive this delegate.
    ItemPropBorderWidthDelegate(QObject* Parent, const TRVColorCombo* Color) : QStyledItemDelegate(Parent), FColor(Color) {}
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // Works on a copy of the option with its text removed, so that the style draws just the
        // background and selection; the number is painted afterwards at the right, clear of the
        // line sample.
        QStyleOptionViewItem O = Option;
        initStyleOption(&O, Index);
        const QString Text = O.text;
        O.text.clear();
        O.widget->style()->drawControl(QStyle::CE_ItemViewItem, &O, P, O.widget);
        // The row number serves as the line width in pixels, which holds because SetGraphic fills
        // the list with 0 to 8 in order. Inserting or sorting rows would draw wrong samples.
        const int W = Index.row();
        // With no definite border colour the sample falls back to the window text colour, so there
        // is still a line to see.
        const TColor C = FColor->Indeterminate() || FColor->ChosenColor() == clNone ? clWindowText : FColor->ChosenColor();
        if (W > 0) {
            // The 30 pixels cut off at the right leave room for the number. The line is centred on
            // the row: a width of 5 starts 5 / 2 = 2 pixels above the middle and ends 2 below it.
            const QRect R = O.rect.adjusted(4, 0, -30, 0);
            P->fillRect(QRect(R.left(), R.center().y() - W / 2, R.width(), W), ToQColor(C));
        }
        P->setPen(O.palette.color(QPalette::Text));
        P->drawText(O.rect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, Text);
    }

private:
    const TRVColorCombo* FColor;
};

// The editor's colour values are 0xRRGGBB, -1 for none.
int ItemPropEditorColor(TColor C) { return C == clNone ? -1 : int(ToQColor(C).rgb() & 0xFFFFFFu); }
} // namespace

// The order matters: the page widgets have to exist before the two Build methods put layouts on
// them, and the printing groups can be hidden only once they have been built.
TfrmRVItemProp::TfrmRVItemProp(QWidget* Owner, TRVAControlPanel* ControlPanel, bool UseThemeColors)
    : TfrmRVBase(Owner, ControlPanel, UseThemeColors) {
    setObjectName(QStringLiteral("frmRVItemProp"));
    SetTag(this, -3700);
    auto* Main = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    Main->addWidget(PageControl1);
    // Holds the addresses of the page fields, so one loop can create each page and store it in its
    // member. The order of the entries is the order of the tabs.
    struct TPage {
        QWidget** Page;
        const char* Name;
        int Tag;
    } Pages[] = {{&tsImage, "tsImage", -141},       {&tsImgLayout, "tsImgLayout", -6005},
                 {&tsImgAppearance, "tsImgAppearance", -1597}, {&tsTable, "tsTable", -144},
                 {&tsRows, "tsRows", -3705},         {&tsColumns, "tsColumns", -3734},
                 {&tsCells, "tsCells", -3708}};
    for (const TPage& P : Pages) {
        *P.Page = new QWidget;
        (*P.Page)->setObjectName(QLatin1String(P.Name));
        SetTag(*P.Page, P.Tag);
        PageControl1->addTab(*P.Page, QString());
    }
    BuildPicturePages();
    BuildTablePages();
    auto* Buttons = new QHBoxLayout;
    cbDefault = new QCheckBox(QStringLiteral("Default"), this);
    cbDefault->setObjectName(QStringLiteral("cbDefault"));
    cbDefault->hide();
    Buttons->addWidget(cbDefault);
    Buttons->addStretch();
    btnOk = NewDialogButton(this, QStringLiteral("btnOk"), -10, true);
    btnCancel = NewDialogButton(this, QStringLiteral("btnCancel"), -11);
    Buttons->addWidget(btnOk);
    Buttons->addWidget(btnCancel);
    Main->addLayout(Buttons);
    // OK merely closes the dialog with an accepted result; the controls keep their values for the
    // later GetItem or GetTable.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The printing groups have no use in notes.
    gbTablePrint->hide();
    gbRowPrint->hide();
    FinishCreate();
}

TfrmRVItemProp::~TfrmRVItemProp() = default;

// Several controls are created here and then hidden, because SetGraphic and GetGraphic still store
// values in them and read them back. Their pointers have no initial value, so leaving one out
// would break those methods.
void TfrmRVItemProp::BuildPicturePages() {
    // Image page: preview, change and save, transparency.
    auto* ImageLayout = new QGridLayout(tsImage);
    lblPreview = TfrmRVBase::NewLabel(tsImage, "lblPreview", -1570);
    ImageLayout->addWidget(lblPreview, 0, 0, 1, 2);
    Panel1 = new QWidget(tsImage);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // ShowPreview scales pictures against this panel, so its fixed size keeps the limit
    // independent of the picture on show.
    Panel1->setFixedSize(Scaled(200), Scaled(150));
    auto* PanelLayout = new QVBoxLayout(Panel1);
    PanelLayout->setContentsMargins(0, 0, 0, 0);
    img = new QLabel(Panel1);
    img->setObjectName(QStringLiteral("img"));
    img->setAlignment(Qt::AlignCenter);
    // A QLabel has no double-click signal, so the click is caught in eventFilter.
    img->installEventFilter(this);
    PanelLayout->addWidget(img);
    ImageLayout->addWidget(Panel1, 1, 0, 3, 1);
    btnChangeImage = NewDialogButton(tsImage, QStringLiteral("btnChangeImage"), -8804);
    btnSaveImage = NewDialogButton(tsImage, QStringLiteral("btnSaveImage"), -19);
    ImageLayout->addWidget(btnChangeImage, 1, 1);
    ImageLayout->addWidget(btnSaveImage, 2, 1);
    connect(btnChangeImage, &QPushButton::clicked, this, [this] { btnChangeImageClick(); });
    connect(btnSaveImage, &QPushButton::clicked, this, [this] { btnSaveImageClick(); });
    gbTransp = new QGroupBox(tsImage);
    gbTransp->setObjectName(QStringLiteral("gbTransp"));
    SetTag(gbTransp, -4001);
    auto* TranspLayout = new QGridLayout(gbTransp);
    cbTransp = new QCheckBox(gbTransp);
    cbTransp->setObjectName(QStringLiteral("cbTransp"));
    SetTag(cbTransp, -8802);
    cmbColor = TfrmRVBase::NewColorCombo(gbTransp, "cmbColor");
    lblTrColor = TfrmRVBase::NewLabel(gbTransp, "lblTrColor", -8803, cmbColor);
    TranspLayout->addWidget(cbTransp, 0, 0, 1, 2);
    TranspLayout->addWidget(lblTrColor, 1, 0);
    TranspLayout->addWidget(cmbColor, 1, 1);
    ImageLayout->addWidget(gbTransp, 4, 0, 1, 2);
    ImageLayout->setRowStretch(5, 1);
    // Picking a colour implies that transparency is wanted. The visibility test keeps a colour set
    // while the dialog is still hidden, as in SetGraphic before showing, from ticking the box.
    cmbColor->OnColorChange = [this] {
        if (isVisible()) cbTransp->setChecked(true);
    };

    // Layout page: the stretch group, and the hidden vertical alignment.
    auto* LayoutPage = new QVBoxLayout(tsImgLayout);
    gbSize = new QGroupBox(tsImgLayout);
    gbSize->setObjectName(QStringLiteral("gbSize"));
    SetTag(gbSize, -8809);
    auto* SizeGrid = new QGridLayout(gbSize);
    // The range starts at 1, so "no explicit size" can't be shown as 0; it is shown as an
    // indeterminate field and turned back into 0 in GetGraphic.
    seWidth = TfrmRVBase::NewSpin(gbSize, "seWidth", 1, 10000);
    seHeight = TfrmRVBase::NewSpin(gbSize, "seHeight", 1, 10000);
    seWidthPrc = TfrmRVBase::NewSpin(gbSize, "seWidthPrc", 1, 3000);
    seHeightPrc = TfrmRVBase::NewSpin(gbSize, "seHeightPrc", 1, 3000);
    lblWidth = TfrmRVBase::NewLabel(gbSize, "lblWidth", -3702, seWidth);
    lblHeight = TfrmRVBase::NewLabel(gbSize, "lblHeight", -8810, seHeight);
    SizeGrid->addWidget(lblWidth, 0, 0);
    SizeGrid->addWidget(seWidth, 0, 1);
    SizeGrid->addWidget(TfrmRVBase::NewLabel(gbSize, "lblWidthUnits", -3711), 0, 2);
    SizeGrid->addWidget(seWidthPrc, 0, 3);
    SizeGrid->addWidget(new QLabel(QStringLiteral("%"), gbSize), 0, 4);
    SizeGrid->addWidget(lblHeight, 1, 0);
    SizeGrid->addWidget(seHeight, 1, 1);
    SizeGrid->addWidget(TfrmRVBase::NewLabel(gbSize, "lblHeightUnits", -3711), 1, 2);
    SizeGrid->addWidget(seHeightPrc, 1, 3);
    SizeGrid->addWidget(new QLabel(QStringLiteral("%"), gbSize), 1, 4);
    lblDefSize = new QLabel(gbSize);
    lblDefSize->setObjectName(QStringLiteral("lblDefSize"));
    SizeGrid->addWidget(lblDefSize, 2, 0, 1, 5);
    cbImgScaleProportionally = new QCheckBox(gbSize);
    cbImgScaleProportionally->setObjectName(QStringLiteral("cbImgScaleProportionally"));
    SetTag(cbImgScaleProportionally, -8812);
    SizeGrid->addWidget(cbImgScaleProportionally, 3, 0, 1, 3);
    btnImgSizeReset = NewDialogButton(gbSize, QStringLiteral("btnImgSizeReset"), -58);
    SizeGrid->addWidget(btnImgSizeReset, 3, 3, 1, 2);
    cmbImgSizeUnits = new QComboBox(gbSize);
    cmbImgSizeUnits->setObjectName(QStringLiteral("cmbImgSizeUnits"));
    cmbImgSizeUnits->addItem(QStringLiteral("Pixels"));
    cmbImgSizeUnits->hide();
    LayoutPage->addWidget(gbSize);
    seWidth->OnChange = [this] { WidthChanged(); };
    seHeight->OnChange = [this] { HeightChanged(); };
    seWidthPrc->OnChange = [this] { WidthPrcChanged(); };
    seHeightPrc->OnChange = [this] { HeightPrcChanged(); };
    // Uses clicked, which setChecked doesn't emit, so SetGraphic can set the box without changing
    // the sizes. Ticking it by hand fits the other dimension at once.
    connect(cbImgScaleProportionally, &QCheckBox::clicked, this, [this] {
        if (cbImgScaleProportionally->isChecked()) AdjustProportionally();
    });
    connect(btnImgSizeReset, &QPushButton::clicked, this, [this] { btnImgSizeResetClick(); });
    gbVAlign = new QGroupBox(tsImgLayout);
    gbVAlign->setObjectName(QStringLiteral("gbVAlign"));
    SetTag(gbVAlign, -8808);
    auto* VAlignLayout = new QHBoxLayout(gbVAlign);
    cmbAlignTo = new QComboBox(gbVAlign);
    cmbAlignTo->setObjectName(QStringLiteral("cmbAlignTo"));
    // Our pictures' vertical alignments, in the order of TRVVAlign.
    cmbAlignTo->addItems({QStringLiteral("Baseline"), QStringLiteral("Middle"), QStringLiteral("Top"),
                          QStringLiteral("Bottom"), QStringLiteral("Centre")});
    seVShift = TfrmRVBase::NewSpin(gbVAlign, "seVShift", -500, 500);
    cmbVShiftType = new QComboBox(gbVAlign);
    cmbVShiftType->setObjectName(QStringLiteral("cmbVShiftType"));
    SetTag(cmbVShiftType, -3703);
    // The position counts: GetGraphic takes index 1 as a shift in pixels and any other as a
    // percentage.
    cmbVShiftType->addItems({QStringLiteral("%"), QStringLiteral("pixels")});
    VAlignLayout->addWidget(cmbAlignTo);
    VAlignLayout->addWidget(seVShift);
    VAlignLayout->addWidget(cmbVShiftType);
    LayoutPage->addWidget(gbVAlign);
    gbVAlign->hide();
    LayoutPage->addStretch();

    // Appearance page: padding and border; the fill colour and the outer
    // spacings are kept but not shown.
    auto* Appearance = new QVBoxLayout(tsImgAppearance);
    gbImgInsideBorder = new QGroupBox(tsImgAppearance);
    gbImgInsideBorder->setObjectName(QStringLiteral("gbImgInsideBorder"));
    SetTag(gbImgInsideBorder, -8813);
    auto* Inside = new QHBoxLayout(gbImgInsideBorder);
    seImgSpacing = TfrmRVBase::NewSpin(gbImgInsideBorder, "seImgSpacing", 0, 10000);
    Inside->addWidget(TfrmRVBase::NewLabel(gbImgInsideBorder, "lblImgSpacing", -8814, seImgSpacing));
    Inside->addWidget(seImgSpacing);
    Inside->addWidget(TfrmRVBase::NewLabel(gbImgInsideBorder, "lblImgSpacingUnits", -3711));
    cmbImgFillColor = TfrmRVBase::NewColorCombo(gbImgInsideBorder, "cmbImgFillColor");
    cmbImgFillColor->hide();
    Appearance->addWidget(gbImgInsideBorder);
    gbImgBorder = new QGroupBox(tsImgAppearance);
    gbImgBorder->setObjectName(QStringLiteral("gbImgBorder"));
    SetTag(gbImgBorder, -3722);
    auto* Border = new QGridLayout(gbImgBorder);
    cmbImgBorderColor = TfrmRVBase::NewColorCombo(gbImgBorder, "cmbImgBorderColor");
    cmbImgBorderWidth = new QComboBox(gbImgBorder);
    cmbImgBorderWidth->setObjectName(QStringLiteral("cmbImgBorderWidth"));
    cmbImgBorderWidth->setItemDelegate(new ItemPropBorderWidthDelegate(cmbImgBorderWidth, cmbImgBorderColor));
    cmbImgBorderColor->OnColorChange = [this] { cmbImgBorderWidth->update(); };
    Border->addWidget(TfrmRVBase::NewLabel(gbImgBorder, "lblImgBorderColor", -8815, cmbImgBorderColor), 0, 0);
    Border->addWidget(cmbImgBorderColor, 0, 1);
    Border->addWidget(TfrmRVBase::NewLabel(gbImgBorder, "lblImgBorderWidth", -8816, cmbImgBorderWidth), 1, 0);
    Border->addWidget(cmbImgBorderWidth, 1, 1);
    Appearance->addWidget(gbImgBorder);
    seImgOuterHSpacing = TfrmRVBase::NewSpin(tsImgAppearance, "seImgOuterHSpacing", 0, 10000);
    seImgOuterVSpacing = TfrmRVBase::NewSpin(tsImgAppearance, "seImgOuterVSpacing", 0, 10000);
    seImgOuterHSpacing->hide();
    seImgOuterVSpacing->hide();
    txtAlt = new QLineEdit(tsImgAppearance);
    txtAlt->setObjectName(QStringLiteral("txtAlt"));
    txtAlt->hide();
    txtImgHint = new QLineEdit(tsImgAppearance);
    txtImgHint->setObjectName(QStringLiteral("txtImgHint"));
    txtImgHint->hide();
    Appearance->addStretch();
}

// Touches controls of both the picture and the table pages, so it may run only after both have
// been built.
void TfrmRVItemProp::Localize() {
    cmbTableColor->SetUseOpacity(true);
    cmbCellColor->SetUseOpacity(true);
    TfrmRVBase::Localize();
    // Reads a list of captions item by item. One empty item is enough to replace the whole list by
    // the fallback, so the two sources don't mix within one group. Count has to match the number
    // of parts in Fallback, as in 3 for "&Top|&Center|&Bottom".
    auto Items = [](int Id, int Count, const char* Fallback) {
        QStringList L;
        for (int k = 0; k < Count; ++k) L << GetLangStrItem(Id, k);
        // A language file whose text of that id is no such list.
        if (L.contains(QString())) L = QString::fromUtf8(Fallback).split(QLatin1Char('|'));
        return L;
    };
    rgRowVAlign->SetItems(Items(3707, 3, "&Top|&Center|&Bottom"));
    rgCellVAlign->SetItems(Items(3712, 4, "&Top|&Center|&Bottom|&Default"));
    rgCellRotation->SetItems(Items(9105, 4, "&None|&90°|&180°|&270°"));
    for (TRVColorCombo* C : {cmbHeadingRowColor, cmbLastRowColor, cmbOddRowsColor, cmbEvenRowsColor, cmbFirstColColor,
                             cmbLastColColor, cmbOddColsColor, cmbEvenColsColor, cmbCellBorderColor,
                             cmbCellBorderLightColor, cmbImgBorderColor})
        C->SetDefaultCaption(GetLangStr(3714));
    for (TRVColorCombo* C : {cmbTableColor, cmbCellColor, cmbColor, cmbImgFillColor})
        C->SetDefaultCaption(GetLangStr(3715));
}

// The colour dialog is handed over on showing rather than in the constructor, because the caller
// sets it on the finished object. A new colour box has to be added to this list to get it.
void TfrmRVItemProp::showEvent(QShowEvent* Event) {
    TfrmRVBase::showEvent(Event);
    for (TRVColorCombo* C : {cmbColor, cmbImgBorderColor, cmbImgFillColor, cmbTableColor, cmbHeadingRowColor,
                             cmbLastRowColor, cmbOddRowsColor, cmbEvenRowsColor, cmbFirstColColor, cmbLastColColor,
                             cmbOddColsColor, cmbEvenColsColor, cmbCellColor, cmbCellBorderColor,
                             cmbCellBorderLightColor})
        C->ColorDialog = ColorDialog;
}

bool TfrmRVItemProp::eventFilter(QObject* Watched, QEvent* Event) {
    // Double-clicking the preview does the same as the change button. Returning true ends the
    // handling of that event; other events go on to the base class.
    if (Watched == img && Event->type() == QEvent::MouseButtonDblClick) {
        btnChangeImageClick();
        return true;
    }
    return TfrmRVBase::eventFilter(Watched, Event);
}

// Tabs are hidden, not removed, so indexOf keeps finding them and one dialog can switch between
// pictures and tables. The current page is chosen last, since hiding the current tab makes the tab
// widget move to another by itself.
void TfrmRVItemProp::ShowPages(bool Pictures) {
    for (QWidget* P : {tsImage, tsImgLayout, tsImgAppearance})
        PageControl1->setTabVisible(PageControl1->indexOf(P), Pictures);
    for (QWidget* P : {tsTable, tsRows, tsColumns, tsCells})
        PageControl1->setTabVisible(PageControl1->indexOf(P), !Pictures);
    PageControl1->setCurrentWidget(Pictures ? tsImage : tsTable);
}

// Decides whether the transparency group is shown and whether AppliedGraphic may recolour the
// picture, so both follow the same test.
bool TfrmRVItemProp::PreviewIsBitmap() const { return FPreviewFormat == "bmp"; }
bool TfrmRVItemProp::PreviewIsIcon() const { return FPreviewFormat == "ico" || FPreviewFormat == "cur"; }

// Affects the label alone; the natural size in ImgProps stays that of the full picture. With a
// panel of 200 x 150, a picture of 800 x 300 is shown at 200 x 75, while one of 100 x 80 keeps its
// size.
void TfrmRVItemProp::ShowPreview() {
    // Clears the label so that an earlier picture doesn't stay visible when the bytes can't be
    // decoded.
    if (FPreviewImage.isNull()) {
        img->setPixmap(QPixmap());
        return;
    }
    QPixmap Pix = QPixmap::fromImage(FPreviewImage);
    // Larger than the panel: scaled down, the aspect ratio kept.
    if (Pix.width() > Panel1->width() || Pix.height() > Panel1->height())
        Pix = Pix.scaled(Panel1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    img->setPixmap(Pix);
}

// To be called after FPreviewFormat and the natural sizes are set, as it depends on both.
// Replacing a BMP with a PNG, for example, makes the transparency group disappear.
void TfrmRVItemProp::RefreshNaturalSize() {
    lblDefSize->setText(ItemPropFormatInts(GetLangStr(8811), {ImgProps.NaturalWidth, ImgProps.NaturalHeight}));
    gbTransp->setVisible(PreviewIsBitmap());
}

// On false the controls are left as they were, so the caller shouldn't show the dialog. The tag
// isn't kept, as GetGraphic fetches it again.
bool TfrmRVItemProp::SetItem(TRichViewEdit* Editor) {
    TRVPictureInfo Info;
    QString Tag;
    if (!Editor || !Editor->GetCurrentPictureInfo(Info, Tag)) return false;
    SetGraphic(Info);
    return true;
}

void TfrmRVItemProp::SetGraphic(const TRVPictureInfo& Info) {
    ShowPages(true);
    // Stays set until the end of the method, so the size handlers ignore the values stored below
    // instead of recalculating from half-filled fields.
    FUpdatingCombos = true;
    cmbImgBorderWidth->clear();
    for (int W = 0; W <= 8; ++W) cmbImgBorderWidth->addItem(QString::number(W));
    cmbImgBorderWidth->setMinimumHeight(fontMetrics().height() + 2);
    // Starts from a fresh record, which also sets ItemGraphic back to true: a replacement loaded
    // for an earlier picture no longer counts.
    ImgProps = TRVImagePropRecord();
    FPreviewData = Info.Data;
    FPreviewFormat = ItemPropFormatOf(Info.Data);
    FPreviewImage = QImage();
    // Bytes that can't be decoded leave a null image and natural sizes of 0. The size rules take 0
    // as "unknown" and avoid dividing by it.
    FPreviewImage.loadFromData(Info.Data);
    ImgProps.NaturalWidth = FPreviewImage.isNull() ? 0 : FPreviewImage.width();
    ImgProps.NaturalHeight = FPreviewImage.isNull() ? 0 : FPreviewImage.height();
    if (PreviewIsBitmap()) {
        // A bitmap that already has an alpha channel starts with transparency ticked and the
        // automatic colour.
        cbTransp->setChecked(FPreviewImage.hasAlphaChannel());
        cmbColor->SetChosenColor(cmbColor->AutoColor());
    }
    ShowPreview();
    // An alignment outside the list selects nothing, and GetGraphic then leaves the picture's own
    // value alone.
    cmbAlignTo->setCurrentIndex(Info.VAlign >= 0 && Info.VAlign < cmbAlignTo->count() ? Info.VAlign : -1);
    // Our pictures keep no shift of their own: 0 percent.
    ImgProps.VShiftPixels = false;
    cmbVShiftType->setCurrentIndex(0);
    seVShift->SetValue(0);
    // A width or height of 0 or less means that the picture has no explicit size in that
    // direction.
    if (Info.Width > 0) seWidth->SetValue(Info.Width);
    else seWidth->SetIndeterminate(true);
    if (Info.Height > 0) seHeight->SetValue(Info.Height);
    else seHeight->SetIndeterminate(true);
    // Has to follow both the natural sizes and the size fields, from which the percentages are
    // derived; the proportional box below in turn compares the percentages.
    PercentFromSize(true);
    PercentFromSize(false);
    // Ticked when neither size is set or both percentages agree. A 400 x 200 picture shown at 200
    // x 100 gives 50 and 50, so it is ticked; at 200 x 150 it gives 50 and 75, so it isn't. The
    // compared values are rounded, so a slight distortion still counts as proportional.
    cbImgScaleProportionally->setChecked(
        (seWidth->Indeterminate() && seHeight->Indeterminate()) ||
        (!seWidthPrc->Indeterminate() && !seHeightPrc->Indeterminate() &&
         seWidthPrc->AsInteger() == seHeightPrc->AsInteger()));
    RefreshNaturalSize();
    gbSize->setVisible(!PreviewIsIcon());
    seImgSpacing->SetValue(0);
    seImgOuterHSpacing->SetValue(Info.SpacingH);
    seImgOuterVSpacing->SetValue(Info.SpacingV);
    txtAlt->clear();
    txtImgHint->clear();
    cmbImgFillColor->SetChosenColor(clNone);
    cmbImgBorderColor->SetChosenColor(Info.BorderColor.isValid() ? FromQColor(Info.BorderColor) : clNone);
    // Keeps the exact width because the list ends at 8. A border of 12 selects no row, and
    // GetGraphic writes 12 back unless a row is picked.
    ImgProps.BorderWidth = Info.BorderWidth;
    cmbImgBorderWidth->setCurrentIndex(Info.BorderWidth >= 0 && Info.BorderWidth <= 8 ? Info.BorderWidth : -1);
    ImgProps.HeightEditedLast = false;
    FUpdatingCombos = false;
}

// ---- the size fields ---------------------------------------------------------

void TfrmRVItemProp::PercentFromSize(bool Width) {
    // Derives the percentage from the pixel size: 320 of a natural 640 gives 50, and 213 gives
    // 33.28, rounded to 33. An unset size counts as the natural one, so 100; an unknown natural
    // size leaves the percentage undecided.
    TRVSpinEdit* Size = Width ? seWidth : seHeight;
    TRVSpinEdit* Prc = Width ? seWidthPrc : seHeightPrc;
    const int Natural = Width ? ImgProps.NaturalWidth : ImgProps.NaturalHeight;
    // The earlier state is restored at the end rather than cleared, because SetGraphic calls this
    // with the flag already set and still needs it afterwards. Without the flag, the rounded
    // percentage could be turned back into pixels and alter what was typed: 213 would become 33 %
    // of 640, which is 211.
    const bool Was = FUpdatingCombos;
    FUpdatingCombos = true;
    if (Natural == 0) Prc->SetIndeterminate(true);
    else if (Size->Indeterminate()) Prc->SetValue(100);
    else Prc->SetValue(std::lrint(Size->Value() * 100.0 / Natural));
    FUpdatingCombos = Was;
}

// The reverse of PercentFromSize: 50 % of a natural 640 gives 320, and an undecided percentage
// counts as 100. With no known natural size the pixel field keeps its value.
void TfrmRVItemProp::SizeFromPercent(bool Width) {
    TRVSpinEdit* Size = Width ? seWidth : seHeight;
    TRVSpinEdit* Prc = Width ? seWidthPrc : seHeightPrc;
    const int Natural = Width ? ImgProps.NaturalWidth : ImgProps.NaturalHeight;
    if (Natural == 0) return;
    const double Percent = Prc->Indeterminate() ? 100 : Prc->Value();
    const bool Was = FUpdatingCombos;
    FUpdatingCombos = true;
    Size->SetValue(std::lrint(Percent * Natural / 100.0));
    FUpdatingCombos = Was;
}

// Width becomes the leading dimension before AdjustProportionally runs, since that method reads
// HeightEditedLast to decide which field to recalculate.
void TfrmRVItemProp::WidthChanged() {
    if (FUpdatingCombos) return;
    PercentFromSize(true);
    ImgProps.HeightEditedLast = false;
    AdjustProportionally();
}

void TfrmRVItemProp::HeightChanged() {
    if (FUpdatingCombos) return;
    PercentFromSize(false);
    ImgProps.HeightEditedLast = true;
    AdjustProportionally();
}

// With proportional scaling the percentage itself is copied to the height, instead of fitting the
// pixels, so both show the same number. For a 640 x 480 picture, 50 gives a width of 320, and the
// height's own handler turns its 50 into 240.
void TfrmRVItemProp::WidthPrcChanged() {
    if (FUpdatingCombos) return;
    SizeFromPercent(true);
    ImgProps.HeightEditedLast = false;
    if (cbImgScaleProportionally->isChecked() && !ImgProps.Adjusting) {
        // Keeps HeightPrcChanged from copying the value back here. That handler also marks the
        // height as edited last, which is why the mark is set again afterwards.
        ImgProps.Adjusting = true;
        if (seWidthPrc->Indeterminate()) seHeightPrc->SetIndeterminate(true);
        else seHeightPrc->SetValue(seWidthPrc->Value());
        ImgProps.Adjusting = false;
        ImgProps.HeightEditedLast = false;
    }
}

// The mirror of WidthPrcChanged, with the height leading; a change to one usually needs the same
// change in the other.
void TfrmRVItemProp::HeightPrcChanged() {
    if (FUpdatingCombos) return;
    SizeFromPercent(false);
    ImgProps.HeightEditedLast = true;
    if (cbImgScaleProportionally->isChecked() && !ImgProps.Adjusting) {
        ImgProps.Adjusting = true;
        if (seHeightPrc->Indeterminate()) seWidthPrc->SetIndeterminate(true);
        else seWidthPrc->SetValue(seHeightPrc->Value());
        ImgProps.Adjusting = false;
        ImgProps.HeightEditedLast = true;
    }
}

// Recalculates the dimension that wasn't edited last. For a natural 640 x 480, a width of 200
// gives a height of 150. When the natural size is unknown, both fields stay as they are.
void TfrmRVItemProp::AdjustProportionally() {
    if (!cbImgScaleProportionally->isChecked() || ImgProps.Adjusting) return;
    const bool NoWidth = seWidth->Indeterminate(), NoHeight = seHeight->Indeterminate();
    // Two unset sizes stand for the natural size, which is in proportion already.
    if (NoWidth && NoHeight) return;
    // With a single size set, that one has to lead, whichever was edited last.
    if (NoWidth) ImgProps.HeightEditedLast = true;
    else if (NoHeight) ImgProps.HeightEditedLast = false;
    // Held in a local variable because the other field's change handler may flip the member during
    // SetValue; it is put back at the end. FUpdatingCombos is deliberately not set here, so that
    // handler can still refresh its percentage.
    const bool HeightLast = ImgProps.HeightEditedLast;
    ImgProps.Adjusting = true;
    // The natural ratio, not the current one.
    if (HeightLast && ImgProps.NaturalHeight > 0)
        seWidth->SetValue(std::lrint(seHeight->Value() * ImgProps.NaturalWidth / ImgProps.NaturalHeight));
    else if (!HeightLast && ImgProps.NaturalWidth > 0)
        seHeight->SetValue(std::lrint(seWidth->Value() * ImgProps.NaturalHeight / ImgProps.NaturalWidth));
    ImgProps.Adjusting = false;
    ImgProps.HeightEditedLast = HeightLast;
}

// Returns to the natural size by clearing both fields, which GetGraphic writes as 0. Adjusting is
// needed because, once the width is cleared, the height still set would lead and fill the width in
// again.
void TfrmRVItemProp::btnImgSizeResetClick() {
    ImgProps.Adjusting = true;
    seWidth->SetIndeterminate(true);
    seHeight->SetIndeterminate(true);
    ImgProps.Adjusting = false;
}

// ---- replacing and saving the picture -------------------------------------------

void TfrmRVItemProp::btnChangeImageClick() {
    // Offers the formats that Qt can read at run time, as one filter entry with patterns joined by
    // semicolons, such as "*.bmp;*.png".
    QStringList Patterns;
    for (const QByteArray& F : QImageReader::supportedImageFormats()) Patterns << QStringLiteral("*.") + QString::fromLatin1(F);
    const QString Filter = GetLangStr(141) + QLatin1Char('|') + Patterns.join(QLatin1Char(';'));
    QString FileName;
    if (ExecuteOpenDialog(this, FileName, QString(), Filter)) {
        QFile File(FileName);
        QByteArray Data;
        // A file that can't be opened leaves Data empty and so ends in the same message as one
        // that isn't a picture.
        if (File.open(QIODevice::ReadOnly)) Data = File.readAll();
        // Decoded into a local image first, so a failed load leaves the preview and its bytes
        // untouched.
        QImage Loaded;
        if (Data.isEmpty() || !Loaded.loadFromData(Data)) {
            // Any file may be chosen: one that is no picture keeps the previous one.
            ShowMessageBoxOwned(this, GetLangStr(1355), GetLangStr(80), MB_OK | MB_ICONERROR);
        } else {
            // From here on AppliedGraphic reports new bytes. The bytes, format name and image are
            // replaced together, as the other methods expect them to describe the same picture.
            ImgProps.ItemGraphic = false;
            FPreviewData = Data;
            FPreviewFormat = ItemPropFormatOf(Data);
            FPreviewImage = Loaded;
            ImgProps.NaturalWidth = Loaded.width();
            ImgProps.NaturalHeight = Loaded.height();
            ShowPreview();
        }
    }
    RefreshNaturalSize();
}

// Writes the encoded bytes as they were loaded, without encoding them again; a transparency chosen
// in the dialog isn't applied to the saved file.
void TfrmRVItemProp::btnSaveImageClick() {
    if (FPreviewData.isEmpty()) return;
    // The format name doubles as extension and filter, giving "PNG|*.png" for "png". Unrecognised
    // bytes are offered as png but are not converted.
    const QString Ext = FPreviewFormat.isEmpty() ? QStringLiteral("png") : QString::fromLatin1(FPreviewFormat);
    TFileQuestion Question;
    Question.Owner = this;
    Question.Filter = Ext.toUpper() + QStringLiteral("|*.") + Ext;
    Question.DefaultExt = Ext;
    QString FileName;
    if (!Dialogs().SaveFile(Question, FileName) || FileName.isEmpty()) return;
    // QSaveFile puts the data in place only on commit, so a failed or short write leaves an
    // existing file as it was. The tests run in order, and commit is reached only after a complete
    // write.
    QSaveFile Out(FileName);
    if (!Out.open(QIODevice::WriteOnly) || Out.write(FPreviewData) != FPreviewData.size() || !Out.commit())
        ShowMessageBoxOwned(this, Out.errorString(), GetLangStr(80), MB_OK | MB_ICONERROR);
}

// ---- applying ----------------------------------------------------------------

QByteArray TfrmRVItemProp::AppliedGraphic(bool& IsNew) const {
    // IsNew tells the caller whether the returned bytes have to replace the item's own. Without a
    // transparency to apply, the previewed bytes are returned unchanged.
    IsNew = !ImgProps.ItemGraphic;
    if (!PreviewIsBitmap() || !cbTransp->isChecked() || FPreviewImage.isNull()) return FPreviewData;
    // A transparent bitmap: the chosen colour (automatic: the bottom-left
    // pixel's) becomes transparent; the result is kept as PNG.
    QImage Img = FPreviewImage.convertToFormat(QImage::Format_ARGB32);
    const QRgb Key = cmbColor->Indeterminate() || cmbColor->ChosenColor() == cmbColor->AutoColor()
                         ? Img.pixel(0, Img.height() - 1)
                         : ToQColor(cmbColor->ChosenColor()).rgb();
    // The mask leaves alpha out of the comparison, and the match is exact: with a key of FFFFFF, a
    // pixel of FEFEFE stays opaque. Matching pixels become 0, fully transparent black.
    for (int y = 0; y < Img.height(); ++y) {
        auto* Line = reinterpret_cast<QRgb*>(Img.scanLine(y));
        for (int x = 0; x < Img.width(); ++x)
            if ((Line[x] & 0xFFFFFFu) == (Key & 0xFFFFFFu)) Line[x] = 0;
    }
    QByteArray Png;
    QBuffer Buf(&Png);
    Buf.open(QIODevice::WriteOnly);
    Img.save(&Buf, "PNG");
    // The bytes differ from the item's own even when no other file was loaded, so they have to be
    // written.
    IsNew = true;
    return Png;
}

// Groups the separate changes into a single undo step. The group is closed on an exception as
// well, before it is passed on, so that later edits don't end up in it.
void TfrmRVItemProp::GetItem(TRichViewEdit* Editor) {
    if (!Editor) return;
    Editor->BeginUndoGroup(rvutModifyItem);
    try {
        GetGraphic(Editor);
    } catch (...) {
        Editor->EndUndoGroup();
        throw;
    }
    Editor->EndUndoGroup();
}

void TfrmRVItemProp::GetGraphic(TRichViewEdit* Editor) {
    TRVPictureInfo Info;
    QString Tag;
    // Starts from the picture's present values, so whatever the dialog doesn't set in Info, and
    // the tag, go back unchanged. Without a picture at the caret nothing is written.
    if (!Editor->GetCurrentPictureInfo(Info, Tag)) return;
    bool IsNew = false;
    const QByteArray Data = AppliedGraphic(IsNew);
    if (IsNew) Info.Data = Data;
    if (cmbAlignTo->currentIndex() >= 0) Info.VAlign = cmbAlignTo->currentIndex();
    // Comes before the single properties because Info still carries the old size and spacings; the
    // values from the controls are to have the last word.
    Editor->SetCurrentPictureInfo(Info, Tag);
    Editor->BeginCurrentItemModify();
    auto Int = [Editor](TRVExtraItemProperty P, int V) { Editor->SetCurrentItemExtraIntProperty(P, V); };
    // An undecided size is written as 0, no explicit size, unlike the undecided spacings below,
    // which are skipped.
    Int(rvepImageWidth, seWidth->Indeterminate() ? 0 : seWidth->AsInteger());
    Int(rvepImageHeight, seHeight->Indeterminate() ? 0 : seHeight->AsInteger());
    // The unit and the amount are written or skipped together, as the number has no meaning
    // without its unit.
    if (!seVShift->Indeterminate()) {
        Int(rvepVShiftAbs, cmbVShiftType->currentIndex() == 1 ? 1 : 0);
        Int(rvepVShift, seVShift->AsInteger());
    }
    if (!seImgSpacing->Indeterminate()) Int(rvepSpacing, seImgSpacing->AsInteger());
    if (!seImgOuterHSpacing->Indeterminate()) Int(rvepOuterHSpacing, seImgOuterHSpacing->AsInteger());
    if (!seImgOuterVSpacing->Indeterminate()) Int(rvepOuterVSpacing, seImgOuterVSpacing->AsInteger());
    Editor->SetCurrentItemExtraStrProperty(rvespAlt, txtAlt->text());
    Editor->SetCurrentItemExtraStrProperty(rvespHint, txtImgHint->text());
    // ItemPropEditorColor turns clNone into -1, so "no colour" stays distinct from black, which is
    // 0.
    Int(rvepBackgroundColor, ItemPropEditorColor(cmbImgFillColor->ChosenColor()));
    Int(rvepBorderColor, ItemPropEditorColor(cmbImgBorderColor->ChosenColor()));
    Int(rvepBorderWidth, cmbImgBorderWidth->currentIndex() >= 0 ? cmbImgBorderWidth->currentIndex() : ImgProps.BorderWidth);
    Editor->EndCurrentItemModify();
    Editor->SetModified(true);
}
