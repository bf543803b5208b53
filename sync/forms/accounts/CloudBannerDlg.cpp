/*
 * Builds and runs the frameless cloud banner, then starts whatever the user picked in it.
 * ShowCloudBanner is the entry: the constructor creates the widgets, FormCreate picks theme,
 * pictures and widths, and the first show runs FormShow, which places what depends on measured
 * text. The paint boxes hold no drawing code of their own; they call back into the dialog's paint
 * and click methods. A click only records a number in FFollow and closes the dialog, and
 * ShowCloudBanner reads that number before deleting the banner and calls the matching entry of
 * CloudBannerTargets.
 */
#include "sync/forms/accounts/CloudBannerDlg.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "sync/forms/accounts/CloudLoginDlg.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace {

constexpr int BannerWidth = 1142;
constexpr int BannerHeight = 399;
constexpr int RightWidth = 378;

QFont BannerFont(int PixelSize, bool Bold = false) {
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(ScaleByDPI(PixelSize));
    font.setBold(Bold);
    return font;
}

// Child widgets do not paint their palette's Window colour by themselves, so the auto-fill flag is
// needed for the colour to show.
void Fill(QWidget* W, TColor Color) {
    QPalette palette = W->palette();
    palette.setColor(QPalette::Window, ToQColor(Color));
    W->setPalette(palette);
    W->setAutoFillBackground(true);
}

// Leaves the label without a text: the negated number goes on it as its tag, and the label is
// measured only after LocalizeComponent has run in FormCreate.
QLabel* Text(QWidget* Parent, int Tag, int PixelSize, const char* Name) {
    auto* label = new QLabel(Parent);
    label->setObjectName(QLatin1String(Name));
    SetTag(label, -Tag);
    label->setFont(BannerFont(PixelSize));
    return label;
}

// The pictures of the banner, drawn in code: the logo (a cloud and the
// program's name), the check mark, and the two ends of the price tag in the
// tag's middle colour.
QImage LogoPicture(bool Dark) {
    const int w = ScaleByDPI(296), h = ScaleByDPI(60);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(TCloudBannerDialog::LinkColor));
    // All shapes are laid out in sixths of the height, so the cloud keeps its proportions at any
    // scale. With h = 60, u is 10: the middle circle is 32 across starting at x 18, and the words
    // begin at x 72.
    const qreal u = h / 6.0;
    p.drawEllipse(QRectF(u * 0.5, u * 2.2, u * 2.6, u * 2.6));
    p.drawEllipse(QRectF(u * 1.8, u * 1.0, u * 3.2, u * 3.2));
    p.drawEllipse(QRectF(u * 3.6, u * 2.0, u * 2.8, u * 2.8));
    // Closes the gap under the circles, which gives the cloud its flat base.
    p.drawRect(QRectF(u * 1.8, u * 3.4, u * 3.2, u * 1.4));
    p.setPen(Dark ? QColor(Qt::white) : QColor(0x33, 0x33, 0x33));
    p.setFont(BannerFont(30, true));
    p.drawText(QRect(int(u * 7.2), 0, w, h), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vexa Cloud"));
    return image;
}

QImage CheckPicture() {
    const int s = ScaleByDPI(24);
    QImage image(s, s, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(TCloudBannerDialog::StartColor));
    p.drawEllipse(QRectF(0, 0, s, s));
    // The pen is set after the disc is drawn, so the disc has no outline and only the tick is
    // stroked. At s = 24 the stroke is 2.4 wide.
    QPen pen(Qt::white);
    pen.setWidthF(s / 10.0);
    p.setPen(pen);
    p.drawPolyline(QPolygonF({QPointF(s * 0.27, s * 0.52), QPointF(s * 0.44, s * 0.68), QPointF(s * 0.74, s * 0.34)}));
    return image;
}

// Draws one end of the tag on a transparent ground, so that the panel colour PricePBPaint fills
// first shows around the point, through the hole and at the rounded corners.
QImage TagEnd(bool Left, TColor Middle) {
    const int w = ScaleByDPI(20), h = ScaleByDPI(45);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(Middle));
    QPainterPath path;
    if (Left) {
        // The pointed end with its hole.
        path.moveTo(w, 0);
        // With w = 20 and h = 45 the shoulders lie at x 9, the tip at (0, 22.5), and the hole is
        // centred at (11, 22.5) with a radius of 2.4.
        path.lineTo(w * 0.45, 0);
        path.lineTo(0, h / 2.0);
        path.lineTo(w * 0.45, h);
        path.lineTo(w, h);
        path.closeSubpath();
        path.addEllipse(QPointF(w * 0.55, h / 2.0), w * 0.12, w * 0.12);
        // Under the odd-even rule the ellipse inside the outline counts as outside, which is what
        // cuts the hole.
        path.setFillRule(Qt::OddEvenFill);
    } else {
        // The rectangle starts one width left of the image, so its left corners are clipped away.
        // Only the right corners look round, and the straight left edge joins the tag's middle
        // without a seam.
        path.addRoundedRect(QRectF(-w, 0, 2 * w, h), w * 0.3, w * 0.3);
    }
    p.drawPath(path);
    return image;
}

// The words of Text wrapped greedily at Width; the lines.
QStringList WrapWords(const QStringList& Words, const QFontMetrics& Metrics, int Width) {
    QStringList lines;
    QString line;
    for (const QString& word : Words) {
        const QString candidate = line.isEmpty() ? word : line + u' ' + word;
        // The test for an empty line keeps a word wider than Width from producing a blank line: it
        // takes a line of its own and sticks out. At 10 per character and Width 80, "per user and
        // month" gives "per user" (exactly 80 still fits), "and", "month".
        if (!line.isEmpty() && Metrics.horizontalAdvance(candidate) > Width) {
            lines << line;
            line = word;
        } else {
            line = candidate;
        }
    }
    // The last line is still pending when the words run out; with no words the result is an empty
    // list.
    if (!line.isEmpty()) lines << line;
    return lines;
}

// The small close button with its cross.
class TBannerCloseButton : public QAbstractButton {
public:
    explicit TBannerCloseButton(QWidget* Parent) : QAbstractButton(Parent) {
        setCursor(Qt::PointingHandCursor);
        // Keeps the button out of the tab order and stops a click on it from taking the keyboard
        // focus.
        setFocusPolicy(Qt::NoFocus);
    }
    // Must match the panel behind the button, because paintEvent fills the whole rectangle with
    // it; FormCreate sets it to the theme's colour.
    TColor Background = clWhite;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), ToQColor(Background));
        QPen pen(underMouse() ? ToQColor(TCloudBannerDialog::StartColor) : QColor(0x80, 0x80, 0x80));
        pen.setWidthF(1.5);
        p.setPen(pen);
        const QRectF glyph(width() / 2.0 - ScaleByDPI(6), height() / 2.0 - ScaleByDPI(6), ScaleByDPI(12), ScaleByDPI(12));
        p.drawLine(glyph.topLeft(), glyph.bottomRight());
        p.drawLine(glyph.topRight(), glyph.bottomLeft());
    }
};

} // namespace

// ---- the paint box ------------------------------------------------------------------------------

TBannerPaintBox::TBannerPaintBox(QWidget* Parent) : QWidget(Parent) {
    // Makes Qt repaint the box when the pointer enters or leaves.
    setAttribute(Qt::WA_Hover);
}

void TBannerPaintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The callback draws straight on the widget's painter; a box without one stays as the panel
    // behind it.
    if (OnPaint) OnPaint(p);
}

void TBannerPaintBox::enterEvent(QEnterEvent*) {
    FHot = true;
    if (OnEnterLeave) OnEnterLeave();
}

void TBannerPaintBox::leaveEvent(QEvent*) {
    FHot = false;
    if (OnEnterLeave) OnEnterLeave();
}

void TBannerPaintBox::mousePressEvent(QMouseEvent* Event) {
    // Other buttons go to the base class, which ignores them, so they travel on to the parent
    // widget.
    if (Event->button() != Qt::LeftButton) return QWidget::mousePressEvent(Event);
    FDown = true;
    if (OnDownUp) OnDownUp();
}

// A click is a left press followed by a release inside the box. Qt keeps sending the mouse to the
// pressed widget, so the release arrives even from outside, and dragging off the box cancels the
// click.
void TBannerPaintBox::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(Event);
    const bool wasDown = FDown;
    // Cleared before the notification, so that a handler asking Down() already sees the released
    // state.
    FDown = false;
    if (OnDownUp) OnDownUp();
    // Comes last because the handler may close the dialog; no member of the box is used after it.
    if (wasDown && rect().contains(Event->position().toPoint()) && OnClick) OnClick();
}

// ---- the banner ---------------------------------------------------------------------------------

std::function<int()>& TCloudBannerDialog::ScreenWidth() {
    // Returned by reference, so assigning to the result replaces the function for later banners.
    // The default takes the primary screen's usable width, or 1280 when there is no screen.
    static std::function<int()> width = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry().width() : 1280;
    };
    return width;
}

// This and the three colours below depend on FDark, so FormCreate has to set the flag before it
// asks for one.
TColor TCloudBannerDialog::LeftColor() const {
    return FDark ? 2301466 : clWhite;
}
TColor TCloudBannerDialog::RightColor() const {
    return FDark ? 1906965 : 16184305;
}
TColor TCloudBannerDialog::TagMiddleColor() const {
    return FDark ? 3354153 : clWhite;
}
TColor TCloudBannerDialog::ShadowColor() const {
    return FDark ? 1709586 : 15131618;
}

TCloudBannerDialog::TCloudBannerDialog(QWidget* Parent) : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("CloudBannerDialog"));
    setFixedSize(ScaleByDPI(BannerWidth), ScaleByDPI(BannerHeight));
    Fill(this, clScrollBar);

    LeftPan = new QWidget(this);
    LeftPan->setObjectName(QStringLiteral("LeftPan"));
    RightPan = new QWidget(this);
    RightPan->setObjectName(QStringLiteral("RightPan"));

    // Positions and sizes are given unscaled and relative to the parent panel.
    auto box = [](QWidget* Parent, const char* Name, int X, int Y, int W, int H) {
        auto* b = new TBannerPaintBox(Parent);
        b->setObjectName(QLatin1String(Name));
        b->setGeometry(ScaleByDPI(X), ScaleByDPI(Y), ScaleByDPI(W), ScaleByDPI(H));
        return b;
    };
    LogoImg = box(LeftPan, "LogoImg", 79, 69, 296, 60);
    LogoImg->OnPaint = [this](QPainter& p) { p.drawImage(0, 0, LogoIL); };
    HeaderLbl = Text(LeftPan, 2651, 28, "HeaderLbl");
    HeaderLbl->move(ScaleByDPI(83), ScaleByDPI(166));
    const int checkY[3] = {228, 262, 296};
    TBannerPaintBox** checks[3] = {&Check1Img, &Check2Img, &Check3Img};
    QLabel** checkLabels[3] = {&Check1Lbl, &Check2Lbl, &Check3Lbl};
    const char* checkNames[3] = {"Check1Img", "Check2Img", "Check3Img"};
    const char* labelNames[3] = {"Check1Lbl", "Check2Lbl", "Check3Lbl"};
    for (int i = 0; i < 3; ++i) {
        *checks[i] = box(LeftPan, checkNames[i], 79, checkY[i], 24, 24);
        (*checks[i])->OnPaint = [this](QPainter& p) { p.drawImage(0, 0, CheckIL); };
        *checkLabels[i] = Text(LeftPan, 2652 + i, 18, labelNames[i]);
        (*checkLabels[i])->move(ScaleByDPI(112), ScaleByDPI(checkY[i] - 1));
    }

    TopTextLbl = Text(RightPan, 2655, 18, "TopTextLbl");
    TopTextLbl->setAlignment(Qt::AlignCenter);
    PricePB = box(RightPan, "PricePB", 139, 125, 105, 45);
    PricePB->OnPaint = [this](QPainter& p) { PricePBPaint(p); };
    MiddleTextLbl = Text(RightPan, 2658, 16, "MiddleTextLbl");
    MiddleTextLbl->setAlignment(Qt::AlignCenter);
    // Created before StartPB, because siblings stack in creation order and the button has to cover
    // its shadow. The shadow sits 5 to the right and 5 down: 71, 223 against 66, 218.
    StartShPB = box(RightPan, "StartShPB", 71, 223, 250, 48);
    StartShPB->OnPaint = [this](QPainter& p) { StartShPBPaint(p); };
    StartPB = box(RightPan, "StartPB", 66, 218, 250, 48);
    StartPB->setFont(BannerFont(18));
    SetTag(StartPB, -2659);
    StartPB->setCursor(Qt::PointingHandCursor);
    StartPB->OnPaint = [this](QPainter& p) { StartPBPaint(p); };
    // The box keeps the hover and press flags itself; the dialog only has to ask for a repaint, in
    // which StartPBPaint reads them.
    StartPB->OnEnterLeave = [this] { StartPB->update(); };
    StartPB->OnDownUp = [this] { StartPB->update(); };
    StartPB->OnClick = [this] { StartPBClick(); };
    BottomTextLbl = Text(RightPan, 2660, 15, "BottomTextLbl");
    SignInPB = box(RightPan, "SignInPB", 200, 322, 80, 22);
    SignInPB->setFont(BannerFont(15));
    SetTag(SignInPB, -2661);
    SignInPB->OnPaint = [this](QPainter& p) { SignInPBPaint(p); };
    SignInPB->OnEnterLeave = [this] { SignInPB->update(); };
    SignInPB->OnClick = [this] { SignInPBClick(); };
    auto* close = new TBannerCloseButton(RightPan);
    close->setObjectName(QStringLiteral("CloseBtn"));
    close->setToolTip(GetLangStr(11));
    CloseBtn = close;
    connect(CloseBtn, &QAbstractButton::clicked, this, [this] { CloseBtnClick(); });

    // These are the spots that drag the window. The start button, the sign-in link and the close
    // button are left out, since the filter swallows left presses and they would no longer react
    // to clicks.
    for (QWidget* w : std::initializer_list<QWidget*>{LeftPan, RightPan, LogoImg, HeaderLbl, Check1Img, Check2Img,
                                                      Check3Img, Check1Lbl, Check2Lbl, Check3Lbl, TopTextLbl, PricePB,
                                                      MiddleTextLbl, StartShPB, BottomTextLbl})
        w->installEventFilter(this);
    // Has to come last, as it lays out, colours and measures the widgets created above.
    FormCreate();
}

// Runs once for the design size and again after widening. The right panel keeps its width, so only
// the left one grows: at 1142 wide it gets 1142 - 2 - 378 = 762. The 1 pixel left free on each
// side shows the dialog's own colour as a frame.
void TCloudBannerDialog::Layout() {
    const int right = ScaleByDPI(RightWidth);
    LeftPan->setGeometry(1, 1, width() - 2 - right, height() - 2);
    RightPan->setGeometry(width() - 1 - right, 1, right, height() - 2);
    const int rw = RightPan->width();
    TopTextLbl->setGeometry(0, ScaleByDPI(70), rw, ScaleByDPI(30));
    MiddleTextLbl->setGeometry(0, ScaleByDPI(180), rw, ScaleByDPI(26));
    CloseBtn->setGeometry(rw - ScaleByDPI(30), ScaleByDPI(6), ScaleByDPI(24), ScaleByDPI(24));
}

void TCloudBannerDialog::FormCreate() {
    // 1. The theme's pictures and colours; the texts.
    FDark = IsDarkTheme();
    LogoIL = LogoPicture(FDark);
    CheckIL = CheckPicture();
    PriceIL[0] = TagEnd(true, TagMiddleColor());
    PriceIL[1] = TagEnd(false, TagMiddleColor());
    Layout();
    Fill(LeftPan, LeftColor());
    Fill(RightPan, RightColor());
    // CloseBtn is declared as the general button type because the class is local to this source
    // file. The cast holds as long as the constructor creates a TBannerCloseButton.
    static_cast<TBannerCloseButton*>(CloseBtn)->Background = RightColor();
    const QColor text = FDark ? QColor(0xE8, 0xE8, 0xE8) : QColor(0x20, 0x20, 0x20);
    for (QLabel* l : {HeaderLbl, Check1Lbl, Check2Lbl, Check3Lbl, TopTextLbl, MiddleTextLbl, BottomTextLbl}) {
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, text);
        l->setPalette(palette);
    }
    // Needs to precede the measuring below, which depends on the texts actually shown.
    LocalizeComponent(this);
    // 2. Texts of the left panel that come closer than 60 to its edge widen
    // the banner, never past the screen width less 60.
    int overflow = 0;
    for (QLabel* l : {HeaderLbl, Check1Lbl, Check2Lbl, Check3Lbl}) {
        l->adjustSize();
        // QRect's right() is the last pixel inside, hence the 1. Unscaled, a label at 83 that is
        // 650 wide ends at 733, and 733 + 60 - 762 asks for 31 more. Starting from 0 means short
        // texts never shrink the banner.
        overflow = qMax(overflow, l->geometry().right() + 1 + ScaleByDPI(60) - LeftPan->width());
    }
    if (overflow > 0) {
        // For an overflow of 31 on a screen of 1280 this is the smaller of 1173 and 1220. If the
        // limit is below the present width, the check that follows leaves the banner as it is.
        const int wanted = qMin(width() + overflow, ScreenWidth()() - ScaleByDPI(60));
        if (wanted > width()) {
            setFixedSize(wanted, height());
            Layout();
        }
    }
    // 3. A caption wider than the start button less 40 widens it, up to the
    // panel less 40, centred with its shadow 5 to the right.
    const int captionWidth = QFontMetrics(StartPB->font()).horizontalAdvance(GetControlText(StartPB));
    const int room = StartPB->width() - ScaleByDPI(40);
    if (captionWidth > room) {
        // Unscaled, a caption of 240 exceeds the room of 210 by 30, so the button grows from 250
        // to 280, at x 49 with the shadow at 54. The limit is 338; a caption that still does not
        // fit is shrunk by StartPBPaint.
        const int w = qMin(StartPB->width() + captionWidth - room, RightPan->width() - ScaleByDPI(40));
        StartPB->setGeometry((RightPan->width() - w) / 2, StartPB->y(), w, StartPB->height());
        StartShPB->setGeometry(StartPB->x() + ScaleByDPI(5), StartShPB->y(), w, StartShPB->height());
    }
}

void TCloudBannerDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Only the first show lays out; hiding and showing the banner again keeps the positions.
    if (!FShownOnce) {
        FShownOnce = true;
        FormShow();
    }
}

void TCloudBannerDialog::FormShow() {
    const int rw = RightPan->width();
    // 1. The link after the bottom text, the pair centred.
    SignInPB->setCursor(Qt::PointingHandCursor);
    // The extra 12 is split by the centred drawing in SignInPBPaint, leaving about 6 on either
    // side of the link's words.
    const int linkWidth = QFontMetrics(SignInPB->font()).horizontalAdvance(GetControlText(SignInPB)) + ScaleByDPI(12);
    SignInPB->resize(linkWidth, SignInPB->height());
    BottomTextLbl->adjustSize();
    // The 3 centres the visible words, not the boxes: a gap of 9 plus the link's left margin of 6,
    // less the 12 of margin already in linkWidth. Unscaled, with a panel of 378, a text of 150 and
    // a link of 72, the text starts at 76 and the link box at 235.
    BottomTextLbl->move((rw - BottomTextLbl->width() - linkWidth - ScaleByDPI(3)) / 2, ScaleByDPI(324));
    SignInPB->move(BottomTextLbl->geometry().right() + 1 + ScaleByDPI(9),
                   BottomTextLbl->y() + (BottomTextLbl->height() - SignInPB->height()) / 2);
    // 2. The price caption: one line, or two balanced ones.
    const QFontMetrics price(BannerFont(28, true));
    const QFontMetrics caption(BannerFont(14));
    const int endWidth = PriceIL[0].width();
    // What the caption may take so that the whole tag stays within the panel less 40. With a price
    // 70 wide and ends of 20 that is 378 - 40 - 70 - 16 - 6 - 40 = 206.
    const int room = rw - ScaleByDPI(40) - price.horizontalAdvance(CloudPriceText()) - ScaleByDPI(16) - ScaleByDPI(6) -
                     2 * endWidth;
    const QString text = GetLangStr(2656);
    FPer = text;
    FMonth.clear();
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    // Two words always go on two lines, even if they would fit on one, and the wider one sets the
    // width.
    if (words.size() == 2) {
        FPer = words[0];
        FMonth = words[1];
        FCaptionWidth = qMin(qMax(caption.horizontalAdvance(FPer), caption.horizontalAdvance(FMonth)), room);
    } else if (words.size() > 2) {
        // The narrowest width that still wraps into two lines at most.
        int best = room;
        for (int w = room; w >= ScaleByDPI(30); --w) {
            // Narrowing never reduces the number of lines, so the first width that needs a third
            // one ends the search. If even the full room needs three, best stays at room.
            if (WrapWords(words, caption, w).size() > 2) break;
            best = w;
        }
        const QStringList lines = WrapWords(words, caption, best);
        FPer = lines.value(0);
        // Whatever did not go on the first line is joined again, so no word is lost when there are
        // more than two lines.
        FMonth = lines.mid(1).join(u' ');
        FCaptionWidth = best;
    } else {
        // One word or an empty text: FPer holds the text as it is and FMonth stays empty, which
        // PricePBPaint takes as a single line.
        FCaptionWidth = qMin(caption.horizontalAdvance(text), room);
    }
    // 3. The tag's size, centred in the panel.
    const int w = price.horizontalAdvance(CloudPriceText()) + ScaleByDPI(16) + 2 * endWidth + FCaptionWidth +
                  ScaleByDPI(6);
    PricePB->setGeometry((rw - w) / 2, PricePB->y(), w, PriceIL[0].height());
}

void TCloudBannerDialog::PricePBPaint(QPainter& Canvas) {
    const QRect r = PricePB->rect();
    Canvas.fillRect(r, ToQColor(RightColor()));
    const int end = PriceIL[0].width();
    // Fills only between the two ends; painting under them would close the hole and square off the
    // corners.
    Canvas.fillRect(QRect(end, 0, r.width() - 2 * end, r.height()), ToQColor(TagMiddleColor()));
    Canvas.drawImage(0, 0, PriceIL[0]);
    Canvas.drawImage(r.width() - PriceIL[1].width(), 0, PriceIL[1]);
    Canvas.setRenderHint(QPainter::TextAntialiasing);
    const QFont priceFont = BannerFont(28, true);
    Canvas.setFont(priceFont);
    Canvas.setPen(ToQColor(PriceColor));
    const QString priceText = CloudPriceText();
    const int priceWidth = QFontMetrics(priceFont).horizontalAdvance(priceText);
    Canvas.drawText(QRect(end + ScaleByDPI(6), 1, priceWidth + 2, r.height()), Qt::AlignLeft | Qt::AlignTop |
                    Qt::TextSingleLine, priceText);
    Canvas.setFont(BannerFont(14));
    Canvas.setPen(FDark ? QColor(0xE8, 0xE8, 0xE8) : QColor(0x40, 0x40, 0x40));
    const int x = end + ScaleByDPI(6) + priceWidth + ScaleByDPI(10);
    // One rectangle serves both lines: FPer hangs from its top and FMonth stands on its bottom.
    // With a tag 45 high it runs from 4 to 36.
    const QRect captionRect(x, ScaleByDPI(4), r.width() - x, r.height() - ScaleByDPI(4) - ScaleByDPI(9));
    Canvas.drawText(captionRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FPer);
    if (!FMonth.isEmpty()) Canvas.drawText(captionRect, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, FMonth);
}

void TCloudBannerDialog::SignInPBPaint(QPainter& Canvas) {
    Canvas.fillRect(SignInPB->rect(), ToQColor(RightColor()));
    QFont font = SignInPB->font();
    font.setUnderline(SignInPB->Hot());
    Canvas.setFont(font);
    Canvas.setPen(ToQColor(LinkColor));
    Canvas.drawText(SignInPB->rect(), Qt::AlignCenter | Qt::TextSingleLine, GetControlText(SignInPB));
}

void TCloudBannerDialog::StartPBPaint(QPainter& Canvas) {
    QPixmap bitmap(StartPB->size());
    TColor color = StartColor;
    // One luminance step for hovering and a second for pressing. A press shows only while the
    // pointer is over the button, so dragging off returns it to the plain colour.
    if (StartPB->Hot()) {
        color = AdjustLuminance(color, -18);
        if (StartPB->Down()) color = AdjustLuminance(color, -18);
    }
    bitmap.fill(ToQColor(color));
    {
        // The inner block ends this painter before the pixmap is drawn on the canvas.
        QPainter p(&bitmap);
        QFont font = StartPB->font();
        const QString caption = GetControlText(StartPB);
        // Shrunk one pixel at a time until the caption fits.
        while (QFontMetrics(font).horizontalAdvance(caption) > StartPB->width() - ScaleByDPI(40) && font.pixelSize() > 5)
            font.setPixelSize(font.pixelSize() - 1);
        // The shrinking worked on a copy of the font, so each paint starts again from the widget's
        // own size. The loop gives up at 5 pixels, where a very long caption may still be too
        // wide.
        FStartFontPixels = font.pixelSize();
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(bitmap.rect(), Qt::AlignCenter | Qt::TextSingleLine, caption);
    }
    Canvas.drawPixmap(0, 0, bitmap);
}

void TCloudBannerDialog::StartShPBPaint(QPainter& Canvas) {
    Canvas.fillRect(StartShPB->rect(), ToQColor(ShadowColor()));
}

// FFollow stays 0, so ShowCloudBanner starts nothing afterwards.
void TCloudBannerDialog::CloseBtnClick() {
    reject();
}

void TCloudBannerDialog::SignInPBClick() {
    FFollow = 2;
    accept();
}

// This runs inside the dialog's event loop, so FFollow and the accepted result are in place before
// exec() returns, although the window is hidden first.
void TCloudBannerDialog::StartPBClick() {
    hide();
    FFollow = 1;
    accept();
}

void TCloudBannerDialog::LeftPanMouseDown() {
    // The banner has no frame: any free spot of it moves the window.
    FDragStarted = true;
    // There is no window handle until the dialog has a native window; the flag above is set in
    // either case.
    if (QWindow* window = windowHandle()) window->startSystemMove();
}

bool TCloudBannerDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton &&
        Watched->isWidgetType()) {
        LeftPanMouseDown();
        // Consumes the press, so a filtered paint box never enters its pressed state and the press
        // is not passed on to the panel, which would start a second move.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

QString CloudPriceText() {
    // Goes by the default locale's currency symbol; the amount is a fixed text and is not
    // converted or formatted.
    return QLocale().currencySymbol(QLocale::CurrencySymbol) == QStringLiteral("\u20AC") ? QStringLiteral("2,99 \u20AC")
                                                                                         : QStringLiteral("$2.99");
}

TCloudBannerTargets& CloudBannerTargets() {
    // Built on the first call and kept, so replaced functions stay in force. The checkout address
    // is worked out on each run; when it is empty the page is skipped, but the wizard still opens.
    static TCloudBannerTargets targets{[] {
                                           const QString url = CloudCheckoutURL();
                                           TCloudDialogTargets& pages = CloudDialogTargets();
                                           if (!url.isEmpty() && pages.OpenPage) pages.OpenPage(url);
                                           if (pages.ShowCloudWizard) pages.ShowCloudWizard();
                                       },
                                       [] { return AddCloudAccount(); }};
    return targets;
}

bool ShowCloudBanner() {
    // The parent window owns the banner and could destroy it while it is open. The guarded pointer
    // then turns null, which makes the result false and the follow-up 0, and deleting null does
    // nothing.
    QPointer<TCloudBannerDialog> banner = new TCloudBannerDialog(QApplication::activeWindow());
    const bool ok = banner->exec() == QDialog::Accepted && banner;
    const int follow = banner ? banner->Follow() : 0;
    delete banner.data();
    // The follow-ups run once the banner is gone.
    TCloudBannerTargets& targets = CloudBannerTargets();
    if (follow == 1 && targets.StartSubscription) targets.StartSubscription();
    if (follow == 2 && targets.AddCloudAccount) targets.AddCloudAccount();
    return ok;
}
