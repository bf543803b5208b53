/*
 * Builds one fixed-size dialog whose texts, visible controls and layout follow from the mode it is
 * made with. The constructor creates the controls, SetTexts fills and shows those the mode's table
 * row names, and LayoutWelcome or LayoutNotice then measures the wrapped texts and stacks the
 * controls from top to bottom. ShowAIWelcomeWindow runs the dialog modally and reads back both the
 * answer and the check box; the two functions after it each pass on one of these. In the welcome
 * mode the set-up button depends on the state of the main window's AI menu item.
 */
#include "ai/host/windows/AIWelcomeFrm.h"

#include "ai/host/AIHostLog.h"
#include "ai/host/windows/AIWindowOps.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/WindowUtils.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace {

// SetTexts uses FMode as the index into the table, so the rows must stay in the order of the enum.
// The numbers are text ids for GetLangStr. The awmRestart row, for instance, has 0 for Control,
// Later, Link and SetUp, which leaves the title, two texts and the close button. Close is not
// tested for 0 and needs an id in every row.
struct TWelcomeTexts {
    int Title, Feature, Limits, Control, Later, Link, SetUp, Close;
    bool Bullets, Steps;
};

// By TAIWelcomeMode; 0 hides the control.
const TWelcomeTexts KWelcomeTexts[] = {
    {7561, 7562, 7563, 7564, 7568, 7567, 7565, 7566, false, false},
    {7494, 7495, 7496, 0, 0, 0, 0, 10, false, false},
    {7497, 7674, 7679, 7681, 0, 0, 7427, 7566, true, true},
    {7682, 7683, 7684, 0, 0, 0, 0, 10, true, false},
};
const int KBulletTexts[] = {7675, 7676, 7677, 7678};
const int KStepTexts[] = {7670, 7429, 7672, 7680};

// Labels start hidden and SetTexts shows the ones in use. Plain text keeps markup in a text from
// being interpreted and lets LabelLineCount measure an ampersand as a visible character.
QLabel* MakeLabel(QWidget* Parent, const char* Name, bool Wrap = true) {
    auto* L = new QLabel(Parent);
    L->setObjectName(QLatin1String(Name));
    L->setWordWrap(Wrap);
    L->setTextFormat(Qt::PlainText);
    L->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    L->hide();
    return L;
}

int LinesOf(QLabel* L) {
    return std::max(1, LabelLineCount(L));
}

} // namespace

TAIWelcomeForm::TAIWelcomeForm(QWidget* Parent, TAIWelcomeMode Mode, bool OfferMark)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      FMode(Mode), FOfferMark(OfferMark && Mode == awmReinstall) {
    setObjectName(QStringLiteral("AIWelcomeForm"));
    // The font from before ApplyFormFont is kept for the buttons and the check box, which get it
    // back below.
    const QFont Before = font();
    ApplyFormFont(this);
    TitleLabel = MakeLabel(this, "TitleLabel", false);
    QFont TitleFont = TitleLabel->font();
    TitleFont.setPixelSize(ScaleByDPI(17));
    TitleLabel->setFont(TitleFont);
    FeatureLabel = MakeLabel(this, "FeatureLabel");
    LimitsLabel = MakeLabel(this, "LimitsLabel");
    ControlLabel = MakeLabel(this, "ControlLabel");
    LaterLabel = MakeLabel(this, "LaterLabel");
    static const char* const StepNums[] = {"Step1NumLabel", "Step2NumLabel", "Step3NumLabel",
                                           "Step4NumLabel"};
    static const char* const Steps[] = {"Step1Label", "Step2Label", "Step3Label", "Step4Label"};
    static const char* const Marks[] = {"Bullet1MarkLabel", "Bullet2MarkLabel", "Bullet3MarkLabel",
                                        "Bullet4MarkLabel"};
    static const char* const Bullets[] = {"Bullet1Label", "Bullet2Label", "Bullet3Label", "Bullet4Label"};
    for (int i = 0; i < 4; ++i) {
        StepNumLabels[i] = MakeLabel(this, StepNums[i], false);
        StepLabels[i] = MakeLabel(this, Steps[i]);
        BulletMarkLabels[i] = MakeLabel(this, Marks[i], false);
        BulletLabels[i] = MakeLabel(this, Bullets[i]);
    }
    LearnMoreLink = new QLabel(this);
    LearnMoreLink->setObjectName(QStringLiteral("LearnMoreLink"));
    LearnMoreLink->setTextFormat(Qt::RichText);
    LearnMoreLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    LearnMoreLink->hide();
    connect(LearnMoreLink, &QLabel::linkActivated, this, [](const QString& Url) { OpenLink(Url); });
    SaveBtn = new QPushButton(this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    SaveBtn->hide();
    SetUpBtn = new QPushButton(this);
    SetUpBtn->setObjectName(QStringLiteral("SetUpBtn"));
    CloseBtn = new QPushButton(this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    DontShowCheck = new QCheckBox(this);
    DontShowCheck->setObjectName(QStringLiteral("DontShowCheck"));
    DontShowCheck->hide();
    for (QWidget* W : std::initializer_list<QWidget*>{SaveBtn, SetUpBtn, CloseBtn, DontShowCheck})
        W->setFont(Before);
    connect(SetUpBtn, &QPushButton::clicked, this, [this] { SetUpBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The texts have to be in place before the layout, since line counts, the title width and
    // button size hints are measured from them.
    SetTexts();
    if (FMode == awmWelcome)
        LayoutWelcome();
    else
        LayoutNotice();
}

void TAIWelcomeForm::SetTexts() {
    const TWelcomeTexts& T = KWelcomeTexts[FMode];
    setWindowTitle(GetLangStr(7560));
    auto Put = [](QLabel* L, int Id) {
        L->setVisible(Id != 0);
        if (Id) L->setText(GetLangStr(Id));
    };
    Put(TitleLabel, T.Title);
    Put(FeatureLabel, T.Feature);
    Put(LimitsLabel, T.Limits);
    Put(ControlLabel, T.Control);
    Put(LaterLabel, T.Later);
    LearnMoreLink->setVisible(T.Link != 0);
    if (T.Link) LearnMoreLink->setText(GetLangStr(T.Link));
    for (int i = 0; i < 4; ++i) {
        BulletMarkLabels[i]->setText(QStringLiteral("\u2022"));
        BulletMarkLabels[i]->setVisible(T.Bullets);
        Put(BulletLabels[i], T.Bullets ? KBulletTexts[i] : 0);
        StepNumLabels[i]->setText(QStringLiteral("%1.").arg(i + 1));
        StepNumLabels[i]->setVisible(T.Steps);
        Put(StepLabels[i], T.Steps ? KStepTexts[i] : 0);
    }
    SaveBtn->setVisible(T.Steps);
    if (T.Steps) SaveBtn->setText(GetLangStr(7671));
    SetUpBtn->setVisible(T.SetUp != 0);
    if (T.SetUp) SetUpBtn->setText(GetLangStr(T.SetUp));
    CloseBtn->setText(GetLangStr(T.Close));
    DontShowCheck->setVisible(FOfferMark);
    if (FOfferMark) DontShowCheck->setText(GetLangStr(8912));
}

void TAIWelcomeForm::LayoutWelcome() {
    const int W = ScaleByDPI(560), Left = ScaleByDPI(16), TextW = W - 2 * Left;
    TitleLabel->setGeometry(Left, ScaleByDPI(16), TextW, ScaleByDPI(24));
    int Top = ScaleByDPI(48);
    for (QLabel* L : {FeatureLabel, LimitsLabel, ControlLabel, LaterLabel}) {
        L->setGeometry(Left, Top, TextW, ScaleByDPI(19));
        // The height can be set only after the width, because the line count depends on where the
        // text wraps.
        L->setFixedHeight(LinesHeight19(LinesOf(L)));
        Top += L->height() + ScaleByDPI(12);
    }
    // Replaces the 12 pixel gap after the last label by one of 2. With unscaled sizes and four
    // one-line texts Top goes from 48 to 172 and then to 162, the buttons sit there, and the
    // window becomes 162 + 26 + 8 = 196 high.
    Top += ScaleByDPI(2) - ScaleByDPI(12);
    const int BtnW = ScaleByDPI(120), BtnH = ScaleByDPI(26);
    SetUpBtn->setGeometry(Left, Top, BtnW, BtnH);
    CloseBtn->setGeometry(W - Left - BtnW, Top, BtnW, BtnH);
    const int LinkW = std::max(0, CloseBtn->x() - SetUpBtn->x() - BtnW - ScaleByDPI(16));
    LearnMoreLink->setGeometry(SetUpBtn->x() + BtnW + ScaleByDPI(8), Top + (BtnH - ScaleByDPI(19)) / 2, LinkW,
                               ScaleByDPI(19));
    LearnMoreLink->setAlignment(Qt::AlignCenter);
    SetUpBtn->setDefault(true);
    SetUpBtn->setEnabled(CanClickAIWizardMenuItem());
    setFixedSize(W, Top + BtnH + ScaleByDPI(8));
}

void TAIWelcomeForm::LayoutNotice() {
    int W = ScaleByDPI(560);
    const int Left = ScaleByDPI(16);
    const int TitleW = QFontMetrics(TitleLabel->font()).horizontalAdvance(TitleLabel->text());
    // A long (translated) title widens the window and every text column.
    const int Extra = std::max(0, Left + TitleW + ScaleByDPI(16) - W);
    // With unscaled sizes and a title 540 pixels wide, Extra is 16 + 540 + 16 - 560 = 12 and the
    // window becomes 572 wide.
    W += Extra;
    const int TextW = W - 2 * Left, MarkW = ScaleByDPI(16);
    TitleLabel->setGeometry(Left, ScaleByDPI(16), TextW, ScaleByDPI(24));
    int Top = ScaleByDPI(48);
    QLabel* Last = nullptr;
    // Puts a label at the current Top, moves Top past its measured height and remembers it in Last
    // for the gap before the bottom controls.
    auto Place = [&](QLabel* L, int X, int Width) {
        L->setGeometry(X, Top, Width, ScaleByDPI(19));
        L->setFixedHeight(LinesHeight19(LinesOf(L)));
        Top += L->height();
        Last = L;
    };
    Place(FeatureLabel, Left, TextW);
    // These two modes must match the rows of KWelcomeTexts with Bullets set, or space would be
    // laid out for hidden labels.
    if (FMode == awmReinstall || FMode == awmChatGPT)
        for (int i = 0; i < 4; ++i) {
            Top += ScaleByDPI(4);
            BulletMarkLabels[i]->setGeometry(Left, Top, MarkW, ScaleByDPI(19));
            Place(BulletLabels[i], Left + MarkW, TextW - MarkW);
        }
    Top += ScaleByDPI(12);
    Place(LimitsLabel, Left, TextW);
    if (FMode == awmReinstall) {
        Top += ScaleByDPI(12);
        for (int i = 0; i < 4; ++i) {
            if (i > 0) Top += ScaleByDPI(4);
            StepNumLabels[i]->setGeometry(Left, Top, ScaleByDPI(20), ScaleByDPI(19));
            Place(StepLabels[i], Left + ScaleByDPI(20), TextW - ScaleByDPI(20));
            // The save button belongs to the first step. The 4 taken off below comes back as the
            // next step's own gap, so step two starts 30 unscaled pixels under the button.
            if (i == 0) {
                Top += ScaleByDPI(8);
                SaveBtn->setGeometry(Left + ScaleByDPI(20), Top,
                                     std::max(ScaleByDPI(160), SaveBtn->sizeHint().width()), ScaleByDPI(26));
                Top += ScaleByDPI(26) + ScaleByDPI(30) - ScaleByDPI(4);
            }
        }
        Top += ScaleByDPI(12);
        Place(ControlLabel, Left, TextW);
    }
    // Each line of the last label beyond the first takes 2 pixels off the 14 pixel gap below it:
    // three lines leave 10, and from eight lines on nothing is left.
    const int ExtraLines = Last ? LinesOf(Last) - 1 : 0;
    Top += std::max(0, ScaleByDPI(14) - ScaleByDPI(2) * ExtraLines);
    if (FOfferMark) {
        DontShowCheck->setGeometry(Left, Top, W - Left - ScaleByDPI(16), ScaleByDPI(17));
        Top += ScaleByDPI(17) + ScaleByDPI(28);
    }
    const int BtnW = ScaleByDPI(140), BtnH = ScaleByDPI(26);
    CloseBtn->setGeometry(W - ScaleByDPI(16) - BtnW, Top, BtnW, BtnH);
    SetUpBtn->setGeometry(Left, Top, std::max(BtnW, SetUpBtn->sizeHint().width()), BtnH);
    CloseBtn->setDefault(true);
    SetUpBtn->setDefault(false);
    // A button in a QDialog is auto-default and would become the default on getting focus;
    // switching this off leaves Enter to the close button.
    SetUpBtn->setAutoDefault(false);
    setFixedSize(W, Top + BtnH + ScaleByDPI(8));
}

void TAIWelcomeForm::SetUpBtnClick() {
    if (FMode == awmReinstall) {
        AIHostLog(QStringLiteral("AI connector notice: Open Claude Desktop opens claude://"));
        OpenLink(QStringLiteral("claude://"));
        return;
    }
    // The menu item may have been disabled while the window was open. The window then stays up
    // with the button greyed instead of being accepted.
    if (CanClickAIWizardMenuItem())
        accept();
    else
        SetUpBtn->setEnabled(false);
}

void TAIWelcomeForm::SaveBtnClick() {
    SaveConnectorPackage(QStringLiteral("AI connector notice"), AIPackageSaveDesktop(this));
}

bool TAIWelcomeForm::MarkTicked() const {
    return FOfferMark && DontShowCheck->isChecked();
}

TAIWelcomeResult ShowAIWelcomeWindow(TAIWelcomeMode Mode, bool OfferMark) {
    TAIWelcomeForm F(AIMainWindow(), Mode, OfferMark);
    TAIWelcomeResult R;
    R.Ok = F.exec() == QDialog::Accepted;
    // The tick is read whichever way the window was closed, so it counts with the close button
    // too.
    R.Ticked = F.MarkTicked();
    return R;
}

bool ShowAIWelcome() {
    return ShowAIWelcomeWindow(awmWelcome, false).Ok;
}

bool ShowConnectorNoticeWindow(int Kind, bool OfferMark) {
    // Only kind 1 passes OfferMark on; the other kinds show no check box and so give false.
    if (Kind == 1) return ShowAIWelcomeWindow(awmReinstall, OfferMark).Ticked;
    return ShowAIWelcomeWindow(Kind == 11 ? awmChatGPT : awmRestart, false).Ticked;
}
