/*
 * Lets the user edit a border through four linked settings: kind, main colour, light colour and
 * width. SetData loads a stored style into the controls, the change handlers keep them consistent,
 * and GetData turns them back into a style, leaving alone whatever the chosen kind does not use.
 * The width list's delegate asks the dialog for its colours at each paint, so the samples follow
 * the current choice. Callers set ColorDialog and call SetData before the first show, because
 * showEvent then passes the chooser on and fits the visible controls to the kind.
 */
#include "modules/editor/dialogs/RVTableBrdrFrm.h"

#include "core/platform/richtext/RVContent.h"
#include "core/utils/LangText.h"
#include "modules/editor/dialogs/RVAControlPanel.h"
#include "modules/editor/dialogs/RVColorCombo.h"
#include "modules/editor/dialogs/RVOfficeRadioGroup.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/SystemColors.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>

namespace {
// Each width entry drawn as a line of that width in the kind's two colours.
class TRVBorderWidthDelegate : public QStyledItemDelegate {
public:
    TRVBorderWidthDelegate(TfrmRVTableBrdr* Dialog) : QStyledItemDelegate(Dialog), FDialog(Dialog) {}
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QStyleOptionViewItem O = Option;
        initStyleOption(&O, Index);
        const QString Text = O.text;
        O.text.clear();
        // The style draws the entry with its text removed, so background and selection come first
        // and the sample and the number are painted over them.
        O.widget->style()->drawControl(QStyle::CE_ItemViewItem, &O, P, O.widget);
        const int W = Index.data(Qt::UserRole).toInt();
        TColor C1, C2;
        FDialog->SampleColors(C1, C2);
        // The strip left free on the right is for the number, which is drawn last.
        const QRect R = O.rect.adjusted(4, 0, -40, 0);
        const int Top = R.center().y() - W / 2;
        // The first colour takes half the rows, at least one, and the second the rest: a width of
        // 5 gives 2 and 3 rows. A width of 1 has one row, in the first colour only.
        const int Half = std::max(1, W / 2);
        P->fillRect(QRect(R.left(), Top, R.width(), Half), ToQColor(C1));
        if (W > 1) P->fillRect(QRect(R.left(), Top + Half, R.width(), W - Half), ToQColor(C2));
        P->setPen(O.palette.color(QPalette::Text));
        P->drawText(O.rect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, Text);
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize S = QStyledItemDelegate::sizeHint(Option, Index);
        // The thickest sample is 8 pixels, so a height of 12 keeps neighbouring samples apart.
        S.setHeight(std::max(S.height(), 12));
        return S;
    }

private:
    TfrmRVTableBrdr* FDialog;
};

// The pictures of the border kinds, 24 by 24 at 96 per inch.
QIcon RVBorderKindPicture(int Kind) {
    const int S = TfrmRVBase::Scaled(24);
    QPixmap Pix(S, S);
    Pix.fill(Qt::transparent);
    QPainter P(&Pix);
    // The inset keeps the two-pixel frames clear of the pixmap's edge, where they would be cut
    // off.
    const QRect R(3, 3, S - 6, S - 6);
    QPalette Pal;
    switch (Kind) {
    case rvbkNone:
        P.setPen(QPen(ToQColor(clGrayText), 1, Qt::DotLine));
        P.drawRect(R);
        break;
    case rvbkSunken: qDrawShadeRect(&P, R, Pal, true, 2); break;
    case rvbkRaised: qDrawShadeRect(&P, R, Pal, false, 2); break;
    default:
        P.setPen(QPen(ToQColor(clWindowText), 2));
        P.drawRect(R);
        break;
    }
    return QIcon(Pix);
}
} // namespace

TfrmRVTableBrdr::TfrmRVTableBrdr(QWidget* Owner, TRVAControlPanel* ControlPanel, bool UseThemeColors)
    : TfrmRVBase(Owner, ControlPanel, UseThemeColors) {
    setObjectName(QStringLiteral("frmRVTableBrdr"));
    SetTag(this, -3761);
    auto* Main = new QVBoxLayout(this);
    gbTableBorder = new QGroupBox(this);
    gbTableBorder->setObjectName(QStringLiteral("gbTableBorder"));
    SetTag(gbTableBorder, -3741);
    auto* Row = new QHBoxLayout(gbTableBorder);
    rgBorderType = new TRVOfficeRadioGroup(gbTableBorder);
    rgBorderType->setObjectName(QStringLiteral("rgBorderType"));
    SetTag(rgBorderType, -3763);
    Row->addWidget(rgBorderType);
    auto* Grid = new QGridLayout;
    Row->addLayout(Grid);
    // This label gets no tag because its caption depends on the kind; Localize and
    // rgBorderTypeClick set it.
    lblTableBorderColor = new QLabel(gbTableBorder);
    lblTableBorderColor->setObjectName(QStringLiteral("lblTableBorderColor"));
    cmbBorderColor = new TRVColorCombo(gbTableBorder);
    cmbBorderColor->setObjectName(QStringLiteral("cmbBorderColor"));
    // The automatic colour also stands in for a box that is still indeterminate, both in the
    // samples and in the result.
    cmbBorderColor->SetAutoColor(clWindowText);
    cmbBorderColor->SetIndeterminate(true);
    lblTableBorderLightColor = new QLabel(gbTableBorder);
    lblTableBorderLightColor->setObjectName(QStringLiteral("lblTableBorderLightColor"));
    SetTag(lblTableBorderLightColor, -3748);
    cmbBorderLightColor = new TRVColorCombo(gbTableBorder);
    cmbBorderLightColor->setObjectName(QStringLiteral("cmbBorderLightColor"));
    cmbBorderLightColor->SetAutoColor(clBtnFace);
    cmbBorderLightColor->SetIndeterminate(true);
    lblTableBorderWidth = new QLabel(gbTableBorder);
    lblTableBorderWidth->setObjectName(QStringLiteral("lblTableBorderWidth"));
    SetTag(lblTableBorderWidth, -3702);
    cmbBorderWidth = new QComboBox(gbTableBorder);
    cmbBorderWidth->setObjectName(QStringLiteral("cmbBorderWidth"));
    cmbBorderWidth->setItemDelegate(new TRVBorderWidthDelegate(this));
    // The widths for pixel display: 1 to 8.
    for (int W = 1; W <= 8; ++W) {
        cmbBorderWidth->addItem(QString::number(W));
        // The width is read back from this data, not from the caption, by SelectedWidth, the
        // delegate and the findData calls.
        cmbBorderWidth->setItemData(W - 1, W, Qt::UserRole);
    }
    // Adding the first entry to an empty combo box selects it, so the choice is cleared to start
    // with no width.
    cmbBorderWidth->setCurrentIndex(-1);
    lblTableBorderColor->setBuddy(cmbBorderColor);
    lblTableBorderLightColor->setBuddy(cmbBorderLightColor);
    lblTableBorderWidth->setBuddy(cmbBorderWidth);
    Grid->addWidget(lblTableBorderColor, 0, 0);
    Grid->addWidget(cmbBorderColor, 0, 1);
    Grid->addWidget(lblTableBorderLightColor, 1, 0);
    Grid->addWidget(cmbBorderLightColor, 1, 1);
    Grid->addWidget(lblTableBorderWidth, 2, 0);
    Grid->addWidget(cmbBorderWidth, 2, 1);
    Grid->setRowStretch(3, 1);
    Main->addWidget(gbTableBorder);
    AddOKCancelRow(this, Main, btnOk, btnCancel);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    rgBorderType->OnClick = [this] { rgBorderTypeClick(); };
    cmbBorderColor->OnColorChange = [this] { ColorChanged(); };
    cmbBorderLightColor->OnColorChange = [this] { ColorChanged(); };
    // The activated signal comes only from the user's choice, so the setCurrentIndex calls in this
    // class do not reach WidthChanged.
    connect(cmbBorderWidth, &QComboBox::activated, this, [this](int) { WidthChanged(); });
    FinishCreate();
}

void TfrmRVTableBrdr::Localize() {
    TfrmRVBase::Localize();
    QStringList Kinds;
    // The items must stay in the order of TRVBorderKind, since the group's index is used as the
    // kind everywhere.
    for (int k = 0; k < 4; ++k) Kinds << GetLangStrItem(3764, k);
    rgBorderType->SetItems(Kinds);
    for (int k = 0; k < 4; ++k) rgBorderType->SetItemImage(k, RVBorderKindPicture(k));
    lblTableBorderColor->setText(GetLangStr(rgBorderType->ItemIndex() == rvbkFlat ? 3762 : 3747));
    cmbBorderColor->SetAutoCaption(GetLangStr(3714));
    cmbBorderLightColor->SetAutoCaption(GetLangStr(3714));
}

// The width decides first: a style with width 0 is shown as no border, whatever the style says.
// The plain and the coloured variant of a style share one kind, and an unlisted style counts as
// raised.
int TfrmRVTableBrdr::KindOf(int Style, int Width) {
    if (Width <= 0) return rvbkNone;
    switch (Style) {
    case rvtbLowered:
    case rvtbLoweredColor: return rvbkSunken;
    case rvtbColor: return rvbkFlat;
    default: return rvbkRaised;
    }
}

// The plain styles carry no colours of their own, so they are used only when both boxes are
// automatic. Flat has a single style, and GetData returns before it could ask for the style of no
// border.
int TfrmRVTableBrdr::StyleOf(int Kind, bool BothAutomatic) {
    switch (Kind) {
    case rvbkSunken: return BothAutomatic ? rvtbLowered : rvtbLoweredColor;
    case rvbkRaised: return BothAutomatic ? rvtbRaised : rvtbRaisedColor;
    default: return rvtbColor;
    }
}

// Plain raised and lowered borders ignore the passed colours and show the automatic ones, which
// lets GetData recognise them again: a raised border left unchanged comes back as rvtbRaised, not
// rvtbRaisedColor.
void TfrmRVTableBrdr::SetData(int Style, TColor ColorL, TColor ColorD, int Width) {
    // While this is set, rgBorderTypeClick does nothing, so half-loaded controls cannot alter the
    // width being loaded.
    FUpdating = true;
    if (Style == rvtbRaised || Style == rvtbLowered) {
        cmbBorderColor->SetChosenColor(cmbBorderColor->AutoColor());
        cmbBorderLightColor->SetChosenColor(cmbBorderLightColor->AutoColor());
    } else {
        cmbBorderColor->SetChosenColor(ColorD);
        cmbBorderLightColor->SetChosenColor(ColorL);
    }
    // Adding 0.5 before the cut rounds to the nearest pixel: 2.6 becomes 3 and 2.4 becomes 2.
    const int Shown = int(ControlPanel().ToDisplay(Width) + 0.5);
    cmbBorderWidth->setCurrentIndex(Width > 0 ? cmbBorderWidth->findData(Shown, Qt::UserRole) : -1);
    rgBorderType->SetItemIndex(KindOf(Style, Width));
    FUpdating = false;
}

// Writes only what the kind uses, so callers should pass in the current values. No border changes
// the width alone, flat leaves ColorL, and a plain raised or sunken border leaves both colours.
void TfrmRVTableBrdr::GetData(int& Style, TColor& ColorL, TColor& ColorD, int& Width) const {
    const int Kind = rgBorderType->ItemIndex();
    if (Kind == rvbkNone) {
        Width = 0;
        return;
    }
    // A visible border is at least 1 document unit wide, even if the conversion gives 0, because a
    // width of 0 would read back as no border.
    Width = std::max(1, ControlPanel().ToDocument(SelectedWidth()));
    // Picking the automatic colour by hand counts the same as never choosing one.
    auto Automatic = [](const TRVColorCombo* C) { return C->Indeterminate() || C->ChosenColor() == C->AutoColor(); };
    auto ColorOf = [](const TRVColorCombo* C) { return C->Indeterminate() ? C->AutoColor() : C->ChosenColor(); };
    if (Kind == rvbkFlat) {
        Style = rvtbColor;
        ColorD = ColorOf(cmbBorderColor);
        return;
    }
    const bool BothAutomatic = Automatic(cmbBorderColor) && Automatic(cmbBorderLightColor);
    Style = StyleOf(Kind, BothAutomatic);
    // One chosen colour is enough for the coloured style; the other box then supplies its
    // automatic colour.
    if (!BothAutomatic) {
        ColorD = ColorOf(cmbBorderColor);
        ColorL = ColorOf(cmbBorderLightColor);
    }
}

int TfrmRVTableBrdr::SelectedWidth() const {
    const int I = cmbBorderWidth->currentIndex();
    return I < 0 ? 0 : cmbBorderWidth->itemData(I, Qt::UserRole).toInt();
}

// First is the upper band of a sample and Second the lower. Sunken puts the main colour on top,
// raised swaps the two, and the other kinds use the main colour for both.
void TfrmRVTableBrdr::SampleColors(TColor& First, TColor& Second) const {
    auto ColorOf = [](const TRVColorCombo* C) { return C->Indeterminate() ? C->AutoColor() : C->ChosenColor(); };
    const TColor Main = ColorOf(cmbBorderColor), Light = ColorOf(cmbBorderLightColor);
    switch (rgBorderType->ItemIndex()) {
    case rvbkSunken: First = Main; Second = Light; break;
    case rvbkRaised: First = Light; Second = Main; break;
    default: First = Second = Main; break;
    }
}

// Brings width, captions and light colour controls in line with the kind. The other handlers call
// it too after they change the kind themselves.
void TfrmRVTableBrdr::rgBorderTypeClick() {
    if (FUpdating) return;
    const int Kind = rgBorderType->ItemIndex();
    // No border has no width. Coming back to a real kind without one selects the entry for 1
    // document unit, while a width already chosen is kept.
    if (Kind == rvbkNone) cmbBorderWidth->setCurrentIndex(-1);
    else if (cmbBorderWidth->currentIndex() < 0)
        cmbBorderWidth->setCurrentIndex(cmbBorderWidth->findData(int(ControlPanel().ToDisplay(1) + 0.5), Qt::UserRole));
    const bool Flat = Kind == rvbkFlat;
    lblTableBorderColor->setText(GetLangStr(Flat ? 3762 : 3747));
    lblTableBorderLightColor->setVisible(!Flat);
    cmbBorderLightColor->setVisible(!Flat);
    cmbBorderWidth->update();
}

// Choosing a colour while there is no border implies that one is wanted, so the kind becomes
// sunken and gets a width.
void TfrmRVTableBrdr::ColorChanged() {
    cmbBorderWidth->update();
    if (rgBorderType->ItemIndex() == rvbkNone) {
        rgBorderType->SetItemIndex(rvbkSunken);
        rgBorderTypeClick();
    }
}

// The new width is already current here, so rgBorderTypeClick finds an entry selected and keeps
// it.
void TfrmRVTableBrdr::WidthChanged() {
    if (rgBorderType->ItemIndex() == rvbkNone) {
        rgBorderType->SetItemIndex(rvbkSunken);
        rgBorderTypeClick();
    }
}

void TfrmRVTableBrdr::showEvent(QShowEvent* Event) {
    TfrmRVBase::showEvent(Event);
    // The setup belongs to the first show only; showing the dialog again keeps the controls as
    // they are.
    if (FActivated) return;
    FActivated = true;
    cmbBorderColor->ColorDialog = ColorDialog;
    cmbBorderLightColor->ColorDialog = ColorDialog;
    // SetData held this handler back, so the label and the light colour controls are matched to
    // the loaded kind here.
    rgBorderTypeClick();
}
