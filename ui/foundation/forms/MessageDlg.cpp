/*
 * Builds, sizes and runs the message box. Each ShowMessageDialog overload fills in the arguments
 * it lacks and ends in the one that takes an Owner; that one makes the dialog on the stack, calls
 * Prepare, runs it modally and then reads the check box and the result. The constructor only lays
 * out blank controls at the design size, so Prepare has to run before the dialog is shown. Prepare
 * settles the width first, then the height of the text in that width, then the height of the form,
 * and last the buttons.
 */
#include "ui/foundation/forms/MessageDlg.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/widgets/TagText.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>

namespace {

// The form's design, in pixels of a 96 dpi screen.
constexpr int MessageDlgDesignWidth = 434;
constexpr int MessageDlgDesignHeight = 133;
constexpr int MessageDlgTextLeft = 16;
constexpr int MessageDlgTextTop = 8;
// The text ends at 16 + 401 = 417, the same right edge as the OK button at 337 + 80.
constexpr int MessageDlgTextWidth = 401;
constexpr int MessageDlgCheckTop = 72;
constexpr int MessageDlgButtonTop = 99;
constexpr int MessageDlgButtonWidth = 80;
constexpr int MessageDlgButtonHeight = 26;
constexpr int MessageDlgOKLeft = 337;
// Yes ends at 241 + 80 = 321, which leaves a gap of 16 to No at 337.
constexpr int MessageDlgYesLeft = 241;
// Longer messages get the wide form.
constexpr int MessageDlgLongText = 200;
constexpr int MessageDlgWideWidth = 560;
// Language text id, set as a negated tag on the check box; it stays in use when the caller passes
// 0 as CheckTextID.
constexpr int MessageDlgDontShowText = 8912;

} // namespace

TMessageDialog::TMessageDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("MessageDialog"));
    TagText1 = new TTagText(this);
    TagText1->setObjectName(QStringLiteral("TagText1"));
    // The label reports link clicks through this callback; the captured dialog is the label's
    // parent and so outlives it.
    TagText1->OnURLClick = [this](TTagText* Sender, const QString& URL) { TagText1URLClick(Sender, URL); };
    DontShowCB = new QCheckBox(this);
    DontShowCB->setObjectName(QStringLiteral("DontShowCB"));
    SetTag(DontShowCB, -MessageDlgDontShowText);
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10);
    YesBtn = NewDialogButton(this, QStringLiteral("YesBtn"), -25);
    NoBtn = NewDialogButton(this, QStringLiteral("NoBtn"), -26);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    // Yes closes with the same result as OK, so the runner needs one comparison for both forms of
    // the dialog.
    connect(YesBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(NoBtn, &QPushButton::clicked, this, [this] { done(mrNo); });
    for (QPushButton* button : {OKBtn, YesBtn, NoBtn})
        button->resize(MessageDlgButtonWidth, MessageDlgButtonHeight);
    TagText1->setGeometry(MessageDlgTextLeft, MessageDlgTextTop, MessageDlgTextWidth, 17);
    DontShowCB->adjustSize();
    DontShowCB->move(MessageDlgTextLeft, MessageDlgCheckTop);
    OKBtn->move(MessageDlgOKLeft, MessageDlgButtonTop);
    // No shares the place of OK; Prepare shows only one of the two.
    NoBtn->move(MessageDlgOKLeft, MessageDlgButtonTop);
    YesBtn->move(MessageDlgYesLeft, MessageDlgButtonTop);
    resize(MessageDlgDesignWidth, MessageDlgDesignHeight);
}

// Prepare calls this twice, after setting the width and again after setting the height, because
// the positions are derived from the current size.
void TMessageDialog::PlaceControls() {
    // The check box and the buttons keep their distance to the bottom edge,
    // the buttons theirs to the right edge; the text spans the width.
    const int w = width();
    const int h = height();
    // The right margin is 434 - 16 - 401 = 17, so a form 560 wide gives the text 560 - 16 - 17 =
    // 527.
    TagText1->resize(w - MessageDlgTextLeft - (MessageDlgDesignWidth - MessageDlgTextLeft - MessageDlgTextWidth),
                     TagText1->height());
    // The distances to the bottom edge are 133 - 72 = 61 for the check box and 133 - 99 = 34 for
    // the buttons.
    DontShowCB->move(MessageDlgTextLeft, h - (MessageDlgDesignHeight - MessageDlgCheckTop));
    const int buttonTop = h - (MessageDlgDesignHeight - MessageDlgButtonTop);
    const int shift = w - MessageDlgDesignWidth;
    OKBtn->move(MessageDlgOKLeft + shift, buttonTop);
    // No and Yes keep their x here. Prepare sets it after the first call, and the second call then
    // changes only their y.
    NoBtn->move(NoBtn->x(), buttonTop);
    YesBtn->move(YesBtn->x(), buttonTop);
}

// Show is the incoming state of the message, not of the box: true leaves the check box unticked.
// The handler is taken by value and moved into the dialog at the end.
void TMessageDialog::Prepare(const QString& Caption, const QString& Text, bool Show, int CheckTextID, int YesTextID,
                             int NoTextID, TMessageURLClickEvent OnURLClick) {
    // Runs before the caller's texts are set, so that those have the last word over the texts from
    // the tags.
    LocalizeComponent(this);
    setWindowTitle(Caption);
    int clientWidth = MessageDlgDesignWidth;
    // The length counts the raw text with its markup, and exactly 200 characters still get the
    // narrow form.
    if (Text.size() > MessageDlgLongText) clientWidth = ScaleByDPI(MessageDlgWideWidth);
    const int shift = clientWidth - MessageDlgDesignWidth;
    resize(clientWidth, height());
    PlaceControls();
    // With a client width of 560 the shift is 126, which puts No at 463 and Yes at 367.
    NoBtn->move(MessageDlgOKLeft + shift, NoBtn->y());
    YesBtn->move(MessageDlgYesLeft + shift, YesBtn->y());

    // The label's height is that of the markup as the label draws it, in
    // its width and with its line spacing: measuring the plain text instead
    // clips long messages (markup lines are taller, bold runs wider).
    TagText1->SetCaption(Text);
    {
        // The one-pixel image only gives the painter a device to measure on. The height of 1 << 20
        // in the rectangle leaves the text practically unbounded downwards, so only the width
        // wraps it.
        QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&scratch);
        painter.setFont(TagText1->font());
        const int height = CalcTagTextHeight(painter, Text, QRect(0, 0, TagText1->width(), 1 << 20), DT_WORDBREAK,
                                             TagText1->LineSpacing());
        TagText1->resize(TagText1->width(), height);
    }

    DontShowCB->setVisible(CheckTextID >= 0);
    if (CheckTextID > 0) DontShowCB->setText(GetLangStr(CheckTextID));
    // Sized for its text now that it has one (it was sized blank when made),
    // within the form's width.
    DontShowCB->resize(qMin(DontShowCB->sizeHint().width(), width() - 2 * MessageDlgTextLeft),
                       DontShowCB->sizeHint().height());
    // A message that is still switched on (Show true) starts with the box unticked.
    DontShowCB->setChecked(!Show);
    // The dialog is not shown yet, so isVisible would be false here; isVisibleTo asks whether the
    // box will appear together with the form. With a text height H the form is H + 80 high, the
    // box starts at H + 19 and the buttons at H + 46, below a text that ends at H + 8. Without the
    // box its height is taken off and the buttons move up.
    const int clientHeight = DontShowCB->isVisibleTo(this)
                                 ? TagText1->height() + MessageDlgCheckTop + 8
                                 : TagText1->height() + MessageDlgCheckTop - DontShowCB->height();
    resize(width(), clientHeight);
    // The height has changed, so the controls tied to the bottom edge are placed again.
    PlaceControls();

    // Both ids are needed; with just one above 0 the dialog falls back to OK.
    const bool yesNo = YesTextID > 0 && NoTextID > 0;
    OKBtn->setVisible(!yesNo);
    YesBtn->setVisible(yesNo);
    NoBtn->setVisible(yesNo);
    if (YesTextID > 0) YesBtn->setText(GetLangStr(YesTextID));
    if (NoTextID > 0) NoBtn->setText(GetLangStr(NoTextID));
    if (yesNo) {
        // Wide enough for their captions; No keeps its right edge and Yes
        // the gap to No.
        const int gap = NoBtn->x() - (YesBtn->x() + YesBtn->width());
        const int noRight = NoBtn->x() + NoBtn->width();
        // A caption 90 wide plus a padding of 24 gives 114 instead of 80. In the narrow form No
        // then runs from 303 to 417, and Yes has to end at 287.
        const int noWidth = qMax(NoBtn->fontMetrics().horizontalAdvance(NoBtn->text()) + ScaleByDPI(24), NoBtn->width());
        NoBtn->setGeometry(noRight - noWidth, NoBtn->y(), noWidth, NoBtn->height());
        const int yesWidth =
            qMax(YesBtn->fontMetrics().horizontalAdvance(YesBtn->text()) + ScaleByDPI(24), YesBtn->width());
        YesBtn->setGeometry(NoBtn->x() - gap - yesWidth, YesBtn->y(), yesWidth, YesBtn->height());
        YesBtn->setDefault(true);
    } else {
        OKBtn->setDefault(true);
    }
    // Freezes the size just computed, so it has to follow the last resize.
    setFixedSize(size());
    FOnURLClick = std::move(OnURLClick);
}

// The handler receives the dialog as sender, not the label that was clicked. An empty handler, as
// from the overloads that pass nullptr, leaves the link to OpenLink.
void TMessageDialog::TagText1URLClick(QWidget*, const QString& URL) {
    if (FOnURLClick)
        FOnURLClick(this, URL);
    else
        OpenLink(URL);
}

bool ShowMessageDialog(QWidget* Owner, const QString& Caption, const QString& Text, bool& Show, int CheckTextID,
                       int YesTextID, int NoTextID, const TMessageURLClickEvent& OnURLClick) {
    TMessageDialog dialog(Owner);
    dialog.Prepare(Caption, Text, Show, CheckTextID, YesTextID, NoTextID, OnURLClick);
    const int result = dialog.ShowParentModal();
    // Read while the dialog object still exists, and also after No or a plain close.
    Show = !dialog.DontShowCB->isChecked();
    return result == mrOk;
}

bool ShowMessageDialog(const QString& Text, int CheckTextID, int YesTextID, int NoTextID,
                       const TMessageURLClickEvent& OnURLClick) {
    bool show = true;
    return ShowMessageDialog(nullptr, QGuiApplication::applicationDisplayName(), Text, show, CheckTextID, YesTextID,
                             NoTextID, OnURLClick);
}

bool ShowMessageDialog(const QString& Caption, const QString& Text, bool& Show, int CheckTextID, int YesTextID,
                       int NoTextID, const TMessageURLClickEvent& OnURLClick) {
    return ShowMessageDialog(nullptr, Caption, Text, Show, CheckTextID, YesTextID, NoTextID, OnURLClick);
}

bool ShowMessageDialog(const QString& Text, bool& Show, int CheckTextID, int YesTextID, int NoTextID,
                       const TMessageURLClickEvent& OnURLClick) {
    return ShowMessageDialog(nullptr, QGuiApplication::applicationDisplayName(), Text, Show, CheckTextID, YesTextID,
                             NoTextID, OnURLClick);
}

bool ShowMessageDialog(const QString& Caption, const QString& Text, bool& Show, bool YesNo, int CheckTextID) {
    // An id of 0 for both buttons selects the single OK button.
    return ShowMessageDialog(nullptr, Caption, Text, Show, CheckTextID, YesNo ? 25 : 0, YesNo ? 26 : 0, nullptr);
}

bool ShowMessageDialog(const QString& Text, bool& Show, bool YesNo, int CheckTextID) {
    return ShowMessageDialog(QGuiApplication::applicationDisplayName(), Text, Show, YesNo, CheckTextID);
}

bool ShowMessageDialog(const QString& Text) {
    bool show = true;
    return ShowMessageDialog(nullptr, QGuiApplication::applicationDisplayName(), Text, show, -1, 0, 0, nullptr);
}

// If either id is not above 0, the message appears with OK alone.
bool ShowMessageDialog(const QString& Text, int YesTextID, int NoTextID) {
    bool show = true;
    return ShowMessageDialog(nullptr, QGuiApplication::applicationDisplayName(), Text, show, -1, YesTextID, NoTextID,
                             nullptr);
}
