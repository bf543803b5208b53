/*
 * Edits paragraph values through a set of spin boxes and lists and shows them at half scale in a
 * small preview. FormShow loads the controls from the first selected paragraph or from the record
 * copy, the change handlers keep them consistent and end in UpdatePreview, and ParaValues turns
 * them back into a paragraph style. In editor mode OKBtnClick runs ParaValues over the selection's
 * styles inside one undo group; in record mode the caller fetches the result after the dialog has
 * closed. A hanging first line is held as a positive length plus a list choice, so both controls
 * must be read together.
 */
#include "modules/editor/dialogs/RVParaDlg.h"

#include "core/platform/richtext/RVDocument.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>

#include <cmath>

namespace {

QSpinBox* RVParaDlgSpin(QWidget* Parent, const char* Name, int Min, int Max, int Step) {
    auto* S = new QSpinBox(Parent);
    S->setObjectName(QString::fromLatin1(Name));
    S->setRange(Min, Max);
    S->setSingleStep(Step);
    return S;
}

QLabel* RVParaDlgLabel(QWidget* Parent, const char* Name, int Tag, QWidget* Buddy) {
    auto* L = new QLabel(Parent);
    L->setObjectName(QString::fromLatin1(Name));
    SetTag(L, Tag);
    if (Buddy) L->setBuddy(Buddy);
    return L;
}

QComboBox* RVParaDlgList(QWidget* Parent, const char* Name, int Tag) {
    auto* C = new QComboBox(Parent);
    C->setObjectName(QString::fromLatin1(Name));
    SetTag(C, Tag);
    return C;
}

} // namespace

// A negative width counts as 0. With width 2 a single line gives 2, a double 2 * 2 + 1 = 5 and a
// triple 3 * 2 + 2 = 8.
int RVBorderTotalWidth(const TRVBorder& Border) {
    const int W = std::max(0, Border.Width);
    switch (Border.Style) {
    case 0:
        return 0;
    case 1:
        return W;
    case 3:
        return 3 * W + 2; // triple
    default:
        return 2 * W + 1; // double and the thick-inside/outside kinds
    }
}

// Loads new content that carries the preview's own style sheet along. One number picks both the
// text and the paragraph style, so the sheet needs entries 0 and 1 in both lists before this is
// called.
void RVFillStylePreview(TRichViewEdit& RV, const QString& Sample, int First, int Middle, int Last) {
    TRVContent C;
    C.Style = RV.Style();
    auto Para = [&C](int Style, const QString& Text) {
        TRVBlockData B;
        B.Para.ParaNo = Style;
        TRVItemData I;
        I.StyleNo = Style;
        I.Text = Text;
        B.Para.Items.push_back(I);
        C.Body.push_back(std::move(B));
    };
    Para(0, Sample.repeated(First));
    Para(1, Sample.repeated(Middle));
    Para(0, Sample.repeated(Last));
    RV.RVData().FromContent(std::move(C));
}

TRVParaDialog::TRVParaDialog(QWidget* Owner, TRichViewEdit* Editor, const TParaInfo* ParaInfo)
    : TParentModalForm(Owner), FRVE(Editor) {
    // The editor wins when both arguments are given; the record is then not copied and FormShow
    // reads the selection.
    if (!Editor && ParaInfo) FParaInfo = std::make_unique<TParaInfo>(*ParaInfo);
    setObjectName(QStringLiteral("RVParaDialog"));
    SetTag(this, -3600);
    auto* Main = new QVBoxLayout(this);

    auto* Top = new QHBoxLayout;
    AlignmentCB = RVParaDlgList(this, "AlignmentCB", -3602);
    Label7 = RVParaDlgLabel(this, "Label7", -3601, AlignmentCB);
    Top->addWidget(Label7);
    Top->addWidget(AlignmentCB);
    Top->addStretch(1);
    Main->addLayout(Top);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    SetTag(GroupBox2, -3603);
    auto* G2 = new QGridLayout(GroupBox2);
    IndLeftUD = RVParaDlgSpin(GroupBox2, "IndLeftEd", 0, 1000, 1);
    IndRightUD = RVParaDlgSpin(GroupBox2, "IndRightEd", 0, 1000, 1);
    FirstLineCB = RVParaDlgList(GroupBox2, "FirstLineCB", -3607);
    FistLineUD = RVParaDlgSpin(GroupBox2, "FistLineEd", 0, 1000, 1);
    Label1 = RVParaDlgLabel(GroupBox2, "Label1", -3604, IndLeftUD);
    Label2 = RVParaDlgLabel(GroupBox2, "Label2", -3605, IndRightUD);
    Label3 = RVParaDlgLabel(GroupBox2, "Label3", -3606, FirstLineCB);
    G2->addWidget(Label1, 0, 0);
    G2->addWidget(IndLeftUD, 0, 1);
    G2->addWidget(Label3, 0, 2);
    G2->addWidget(FirstLineCB, 0, 3);
    G2->addWidget(Label2, 1, 0);
    G2->addWidget(IndRightUD, 1, 1);
    G2->addWidget(FistLineUD, 1, 3);
    Main->addWidget(GroupBox2);

    GroupBox3 = new QGroupBox(this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    SetTag(GroupBox3, -3608);
    auto* G3 = new QGridLayout(GroupBox3);
    SpBeforeUD = RVParaDlgSpin(GroupBox3, "SpBeforeEd", 0, 1000, 1);
    SpAfterUD = RVParaDlgSpin(GroupBox3, "SpAfterEd", 0, 1000, 1);
    LineSpasingCB = RVParaDlgList(GroupBox3, "LineSpasingCB", -3612);
    LineSpacingEd = new QLineEdit(GroupBox3);
    LineSpacingEd->setObjectName(QStringLiteral("LineSpacingEd"));
    // The percent arrows beside the factor text.
    LineSpacingUD = RVParaDlgSpin(GroupBox3, "LineSpacingUD", 0, 1000, 10);
    Label4 = RVParaDlgLabel(GroupBox3, "Label4", -3609, SpBeforeUD);
    Label5 = RVParaDlgLabel(GroupBox3, "Label5", -3610, SpAfterUD);
    Label6 = RVParaDlgLabel(GroupBox3, "Label6", -3611, LineSpasingCB);
    G3->addWidget(Label4, 0, 0);
    G3->addWidget(SpBeforeUD, 0, 1);
    G3->addWidget(Label6, 0, 2);
    G3->addWidget(LineSpasingCB, 0, 3);
    G3->addWidget(Label5, 1, 0);
    G3->addWidget(SpAfterUD, 1, 1);
    auto* LS = new QHBoxLayout;
    LS->addWidget(LineSpacingEd);
    LS->addWidget(LineSpacingUD);
    G3->addLayout(LS, 1, 3);
    Main->addWidget(GroupBox3);

    GroupBox4 = new QGroupBox(this);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    SetTag(GroupBox4, -3614);
    auto* G4 = new QVBoxLayout(GroupBox4);
    RV = new TRichViewEdit(GroupBox4);
    RV->setObjectName(QStringLiteral("RV"));
    RV->setReadOnly(true);
    RV->setFocusPolicy(Qt::NoFocus);
    RV->setMinimumHeight(110);
    G4->addWidget(RV);
    Main->addWidget(GroupBox4);

    // The preview's style sheet: grey peripheral text around the main one.
    TRVStyle& S = RVS();
    // RVFillStylePreview refers to entries 0 and 1, and UpdatePreview writes into paragraph style
    // 1, so both lists must have two entries before the dialog is shown.
    S.TextStyles.assign(2, TFontInfo());
    S.ParaStyles.assign(2, TParaInfo());
    for (TFontInfo& F : S.TextStyles) {
        F.FontName = font().family();
        F.SizeHalfPoints = 12;
    }
    S.TextStyles[0].StyleName = QStringLiteral("Peripheral Text");
    S.TextStyles[0].Color = QColor(0x80, 0x80, 0x80);
    S.TextStyles[1].StyleName = QStringLiteral("Main Text");
    S.ParaStyles[0].StyleName = QStringLiteral("Peripheral");
    S.ParaStyles[1].StyleName = QStringLiteral("Main");
    S.ParaStyles[1].Background = palette().color(QPalette::ToolTipBase);

    AddOKCancelRow(this, Main, OKBtn, CancelBtn);
    // The editor is changed before accept closes the dialog. In record mode nothing is written
    // here; ExecuteParaInfoDialog asks for the values.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (FRVE) OKBtnClick();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    connect(IndLeftUD, &QSpinBox::valueChanged, this, [this] { IndLeftEdChange(); });
    connect(FistLineUD, &QSpinBox::valueChanged, this, [this] { FirstLineChange(); });
    connect(FirstLineCB, &QComboBox::currentIndexChanged, this, [this] { FirstLineChange(); });
    // activated reports a choice by the user, so LineSpacingUDChangingEx can set the matching
    // preset without coming back through LineSpasingCBChange. For the same reason the factor text
    // is watched with textEdited, which stays silent on setText.
    connect(LineSpasingCB, &QComboBox::activated, this, [this] { LineSpasingCBChange(); });
    connect(LineSpacingUD, &QSpinBox::valueChanged, this, [this] { LineSpacingUDChangingEx(); });
    connect(LineSpacingEd, &QLineEdit::textEdited, this, [this] { LineSpacingEdChange(); });
    for (QSpinBox* UD : {IndRightUD, SpBeforeUD, SpAfterUD})
        connect(UD, &QSpinBox::valueChanged, this, [this] { Change(); });
    connect(AlignmentCB, &QComboBox::currentIndexChanged, this, [this] { Change(); });
    LocalizeComponent(this);
}

TRVParaDialog::~TRVParaDialog() = default;

TRVStyle& TRVParaDialog::RVS() {
    return RV->Style();
}

void TRVParaDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    // Values are loaded on the first show; a later show event would otherwise overwrite what the
    // user has entered.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TRVParaDialog::FormShow() {
    LocalizeComponent(this);
    const QString Sample = (GetLangStr(3615) + u' ').repeated(5);
    TParaInfo Para;
    int MarginLeft = 0, MarginRight = 0;
    if (FRVE) {
        QTextCursor C = FRVE->textCursor();
        QTextBlock B = FRVE->document()->findBlock(C.selectionStart());
        // A selection that starts at the end of a paragraph starts with the next one.
        if (C.hasSelection() && C.selectionStart() == B.position() + B.length() - 1 && B.next().isValid() &&
            B.next().position() <= C.selectionEnd())
            B = B.next();
        const TRVStyle& Doc = FRVE->Style();
        Para = Doc.ParaStyles.at(size_t(Doc.ValidParaNo(TRVDocument::ParaOfBlock(B).ParaNo)));
        const QTextFrameFormat F = FRVE->document()->rootFrame()->frameFormat();
        MarginLeft = int(F.leftMargin());
        MarginRight = int(F.rightMargin());
    } else if (FParaInfo) {
        Para = *FParaInfo;
    }
    // Indents may reach into the page margin but not past it: a left margin of 20 allows values
    // down to -20. Without an editor the margins are 0 and so is the lower limit.
    IndLeftUD->setMinimum(-MarginLeft);
    IndRightUD->setMinimum(-MarginRight);
    RV->document()->rootFrame()->setFrameFormat([&] {
        QTextFrameFormat F = RV->document()->rootFrame()->frameFormat();
        F.setLeftMargin(MarginLeft / 2);
        F.setRightMargin(MarginRight / 2);
        return F;
    }());
    {
        // A stored pair has to arrive unchanged. With a lower limit of 0, a left indent of 10 and
        // a hanging indent of 20, an unblocked IndLeftEdChange would cut the hanging indent to 10.
        const QSignalBlocker B1(FirstLineCB), B2(FistLineUD), B3(IndLeftUD);
        AlignmentCB->setCurrentIndex(std::clamp(Para.Alignment, 0, std::max(0, AlignmentCB->count() - 1)));
        FirstLineCB->setCurrentIndex(Para.FirstIndent < 0 ? 1 : 0);
        FistLineUD->setValue(std::abs(Para.FirstIndent));
        IndLeftUD->setValue(Para.LeftIndent);
    }
    IndRightUD->setValue(Para.RightIndent);
    SpBeforeUD->setValue(Para.SpaceBefore);
    SpAfterUD->setValue(Para.SpaceAfter);
    LineSpacingUD->setValue(Para.LineSpacing);
    // setValue emits nothing when the value is already there, so the preset and the factor text
    // are brought up to date explicitly.
    LineSpacingUDChangingEx();
    RVFillStylePreview(*RV, Sample, 1, 1, 1);
    UpdatePreview();
}

void TRVParaDialog::UpdatePreview() {
    // Writes into the live style sheet of the preview, and RefreshFormats then applies it to the
    // text already loaded. Lengths are halved to fit, while line spacing stays whole because it is
    // a percentage.
    TParaInfo& P = RVS().ParaStyles[1];
    P.Alignment = AlignmentCB->currentIndex() < 0 ? 0 : AlignmentCB->currentIndex();
    P.SpaceBefore = SpBeforeUD->value() / 2;
    P.SpaceAfter = SpAfterUD->value() / 2;
    // The highlighted background covers the spaces.
    P.Border.Padding = 0;
    P.LeftIndent = IndLeftUD->value() / 2;
    P.RightIndent = IndRightUD->value() / 2;
    P.FirstIndent = FistLineUD->value() / 2 * (FirstLineCB->currentIndex() == 1 ? -1 : 1);
    P.LineSpacing = LineSpacingUD->value();
    P.LineSpacingType = rvlsPercent;
    RV->RVData().RefreshFormats();
}

// Lowering the left indent shortens a hanging first line that would pass the limit. With a minimum
// of -10, left 5 and hanging 20, the line would start at -15; hanging becomes 5 + 10 = 15 and the
// line starts at -10.
void TRVParaDialog::IndLeftEdChange() {
    if (FirstLineCB->currentIndex() == 1 && FistLineUD->value() > 0 &&
        IndLeftUD->value() - FistLineUD->value() < IndLeftUD->minimum())
        FistLineUD->setValue(IndLeftUD->value() - IndLeftUD->minimum());
    UpdatePreview();
}

// The counterpart of IndLeftEdChange: here the left indent gives way. With a minimum of -10, left
// 5 and hanging 20, left becomes 20 - 10 = 10. The two handlers trigger each other through
// valueChanged but settle, as neither acts once the limit is met.
void TRVParaDialog::FirstLineChange() {
    if (FirstLineCB->currentIndex() == 1 && IndLeftUD->value() - FistLineUD->value() < IndLeftUD->minimum())
        IndLeftUD->setValue(FistLineUD->value() + IndLeftUD->minimum());
    UpdatePreview();
}

void TRVParaDialog::LineSpasingCBChange() {
    const int Item = LineSpasingCB->currentIndex();
    // Items 0, 1 and 2 stand for 100, 150 and 200 percent; a later item leaves the percentage as
    // it is.
    if (Item >= 0 && Item <= 2) LineSpacingUD->setValue(100 + 50 * Item);
    UpdatePreview();
}

void TRVParaDialog::LineSpacingUDChangingEx() {
    const int V = LineSpacingUD->value();
    const int Preset = V == 100 ? 0 : V == 150 ? 1 : V == 200 ? 2 : 3;
    if (Preset < LineSpasingCB->count()) LineSpasingCB->setCurrentIndex(Preset);
    // While the user types the factor, the text stays as typed.
    if (!FEditing) LineSpacingEd->setText(QLocale().toString(V / 100.0, 'f', QLocale::FloatingPointShortest));
    UpdatePreview();
}

void TRVParaDialog::LineSpacingEdChange() {
    bool Ok = false;
    double Factor = QLocale().toDouble(LineSpacingEd->text().trimmed(), &Ok);
    // Text that is no number falls back to the current percentage, so a half-typed factor changes
    // nothing.
    if (!Ok || !std::isfinite(Factor)) Factor = LineSpacingUD->value() / 100.0;
    // Limits the factor before the conversion to int, which is undefined for values out of range;
    // the spin box then narrows it to 0 to 1000. Rounding matters too: 1.15 * 100 lies just below
    // 115 in binary and would be cut to 114.
    const double Percent = std::clamp(Factor * 100.0, -1.0, 1.0e6);
    FEditing = true;
    LineSpacingUD->setValue(int(std::nearbyint(Percent)));
    FEditing = false;
}

void TRVParaDialog::Change() {
    UpdatePreview();
}

// Starts from Source so that settings without a control here, such as the border, survive.
TParaInfo TRVParaDialog::ParaValues(const TParaInfo& Source) const {
    TParaInfo P = Source;
    P.Alignment = std::max(0, AlignmentCB->currentIndex());
    P.LeftIndent = IndLeftUD->value();
    P.RightIndent = IndRightUD->value();
    P.FirstIndent = FirstLineCB->currentIndex() == 1 ? -FistLineUD->value() : FistLineUD->value();
    P.SpaceBefore = SpBeforeUD->value();
    P.SpaceAfter = SpAfterUD->value();
    P.LineSpacing = LineSpacingUD->value();
    P.LineSpacingType = rvlsPercent;
    if (P.Border.Style != 0) {
        // Text never runs into its border.
        const int W = RVBorderTotalWidth(P.Border) - 1;
        // A triple border of width 1 is 5 wide, so W is 4; with a padding of 3 the four distances
        // become at least 7.
        const int Offset = P.Border.Padding;
        P.LeftIndent = std::max(P.LeftIndent, W + Offset);
        P.SpaceBefore = std::max(P.SpaceBefore, W + Offset);
        P.RightIndent = std::max(P.RightIndent, W + Offset);
        P.SpaceAfter = std::max(P.SpaceAfter, W + Offset);
    }
    return P;
}

void TRVParaDialog::OKBtnClick() {
    if (!FRVE) return;
    // Puts the previous handler back however the function is left. EndGroup is declared later and
    // so destroyed first: the undo group closes before the handler returns.
    struct TRestore {
        TRichViewEdit* E;
        std::function<int(int, int)> Old;
        ~TRestore() { E->OnParaStyleConversion = std::move(Old); }
    } Restore{FRVE, FRVE->OnParaStyleConversion};
    TRichViewEdit* E = FRVE;
    // Each paragraph style is converted from its own old values, so paragraphs that differ in
    // other settings keep those differences. ParaValues builds its result before
    // FindOrAddParaStyle may enlarge the list that Old refers into.
    FRVE->OnParaStyleConversion = [this, E](int ParaNo, int) {
        TRVStyle& S = E->Style();
        const TParaInfo& Old = S.ParaStyles.at(size_t(S.ValidParaNo(ParaNo)));
        if (Old.Options & rvpaoStyleProtect) return ParaNo;
        return S.FindOrAddParaStyle(ParaValues(Old));
    };
    FRVE->BeginUndoGroup(rvutPara);
    struct TEndGroup {
        TRichViewEdit* E;
        ~TEndGroup() { E->EndUndoGroup(); }
    } EndGroup{FRVE};
    FRVE->ApplyParaStyleConversion(0);
    FRVE->SetModified(true);
}

bool ExecuteParaDialog(QWidget* Owner, TRichViewEdit* Editor) {
    if (!Editor) return false;
    TRVParaDialog D(Owner, Editor, nullptr);
    return D.ShowParentModal() == mrOk;
}

bool ExecuteParaInfoDialog(QWidget* Owner, TParaInfo& ParaInfo) {
    TRVParaDialog D(Owner, nullptr, &ParaInfo);
    if (D.ShowParentModal() != mrOk) return false;
    // The dialog is closed but still exists, so its controls can be read. After a cancel this line
    // is not reached and the caller's record stays untouched.
    ParaInfo = D.ParaValues(*D.FParaInfo);
    return true;
}
