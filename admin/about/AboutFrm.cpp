/*
 * Shows the about window: a drawn background, the program name, a build pill, a notice line and a
 * link. The constructor makes the widgets and six background pictures; each show event then runs
 * FormShow, which reads the theme and sets colours, texts and positions. The two paint boxes call
 * back into the form and draw from what FormShow and SetPill left in FDark, the colour fields and
 * FBuildText, so those must be set before the first paint. InstallAboutForm registers a static
 * shell object through which the window can be opened without naming the form class.
 */
#include "admin/about/AboutFrm.h"

#include "core/settings/Folders.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/platform/FormatText.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/AdminShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QDate>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace {

// A widget whose painting is the form's handler.
class TAboutPaintBox : public QWidget {
public:
    TAboutPaintBox(QWidget* Parent, std::function<void(QPainter&)> OnPaint)
        : QWidget(Parent), FOnPaint(std::move(OnPaint)) {}

protected:
    // The painter lives only for this event, so a handler must draw at once and not keep a
    // reference to it.
    void paintEvent(QPaintEvent*) override {
        QPainter canvas(this);
        FOnPaint(canvas);
    }

private:
    // Called without a test; an empty std::function would throw here, so a callable must be given.
    std::function<void(QPainter&)> FOnPaint;
};

// A label that runs its handler when the left button is released; other buttons do nothing.
class TAboutLink : public QLabel {
public:
    TAboutLink(QWidget* Parent, std::function<void()> OnClick) : QLabel(Parent), FOnClick(std::move(OnClick)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override {
        if (Event->button() == Qt::LeftButton) FOnClick();
    }

private:
    std::function<void()> FOnClick;
};

// The background: a soft diagonal wash with two arcs at the right, drawn
// for the list's size so every density gets a sharp picture.
QImage AboutBackground(int Width, int Height, bool Dark) {
    // A new QImage holds undefined pixels. The opaque wash below fills the whole rectangle, so
    // none of them shows through.
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wash(0, 0, Width, Height);
    wash.setColorAt(0, Dark ? QColor(0x26, 0x26, 0x26) : QColor(0xFF, 0xFF, 0xFF));
    wash.setColorAt(1, Dark ? QColor(0x1B, 0x2A, 0x3A) : QColor(0xE6, 0xEF, 0xFA));
    canvas.fillRect(image.rect(), wash);
    const QColor arc = Dark ? QColor(0x4D, 0xB4, 0xFF, 60) : QColor(0x16, 0x9C, 0xF2, 50);
    // The line grows with the picture: 440 high gives 11 pixels, 660 gives 16.5 and 880 gives 22.
    canvas.setPen(QPen(arc, Height / 40.0));
    canvas.setBrush(Qt::NoBrush);
    // Both radii come from Width, so the shape is a circle. At 720 x 440 its centre is (612, 242)
    // and its radius 201.6, so it runs past the right edge and only an arc stays visible.
    canvas.drawEllipse(QPointF(Width * 0.85, Height * 0.55), Width * 0.28, Width * 0.28);
    canvas.drawEllipse(QPointF(Width * 0.92, Height * 0.35), Width * 0.18, Width * 0.18);
    return image;
}

// The list holds one picture, at index 0, which is the index Background reads.
TImageList* AboutImageList(QObject* Owner, const char* Name, int Width, int Height, bool Dark) {
    auto* list = new TImageList(Owner, QString::fromLatin1(Name), Width, Height);
    list->Add(AboutBackground(Width, Height, Dark));
    return list;
}

// The site's address as shown: the host and path without scheme and the
// closing "/".
QString AboutSiteText(const QString& URL) {
    QString text = URL;
    text.remove(QStringLiteral("https://"));
    text.remove(QStringLiteral("http://"));
    // One closing slash is cut: "host/a/" is shown as "host/a".
    if (text.endsWith(u'/')) text.chop(1);
    return text;
}

} // namespace

TAboutForm::TAboutForm(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(ScaleByDPI(14));
    setFont(font);
    // Must come before Image1 is made, which takes its size from width() and height().
    setFixedSize(ScaleByDPI(720), ScaleByDPI(440));

    // Each theme has its picture at 100, 150 and 200 percent: 720 x 440, 1080 x 660 and 1440 x
    // 880. Background reads just ImageIL and ImageDarkIL, after FormShow has passed the form to
    // ScaleFormImageLists.
    ImageIL = AboutImageList(this, "ImageIL", 720, 440, false);
    ImageIL150 = AboutImageList(this, "ImageIL150", 1080, 660, false);
    ImageIL200 = AboutImageList(this, "ImageIL200", 1440, 880, false);
    ImageDarkIL = AboutImageList(this, "ImageDarkIL", 720, 440, true);
    ImageDarkIL150 = AboutImageList(this, "ImageDarkIL150", 1080, 660, true);
    ImageDarkIL200 = AboutImageList(this, "ImageDarkIL200", 1440, 880, true);

    // Made first among the children: Qt stacks later siblings above earlier ones, so the labels
    // and the pill lie over the picture.
    Image1 = new TAboutPaintBox(this, [this](QPainter& Canvas) { Image1Paint(Canvas); });
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, width(), height());
    NameLab = new QLabel(this);
    NameLab->setObjectName(QStringLiteral("NameLab"));
    BuildLab = new TAboutPaintBox(this, [this](QPainter& Canvas) { PillPaint(Canvas); });
    BuildLab->setObjectName(QStringLiteral("BuildLab"));
    // Stays hidden until SetPill gives it a text and a width.
    BuildLab->hide();
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    SetTag(Label2, -183);
    Label3 = new TAboutLink(this, [this] { Label3Click(); });
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->setText(AboutSiteText(WebsiteURL));
    // The tool tip keeps the full address, and Label3Click opens it from there; a change of the
    // tool tip changes the target.
    Label3->setToolTip(WebsiteURL);
}

void TAboutForm::showEvent(QShowEvent* Event) {
    // Runs before the base class handles the event, so that it finds texts, fonts and positions
    // already set.
    FormShow();
    TParentModalForm::showEvent(Event);
}

void TAboutForm::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    TParentModalForm::keyPressEvent(Event);
}

void TAboutForm::FormShow() {
    FDark = IsDarkTheme();
    FBackColor = FDark ? 0x262626 : 0xFFFFFF;
    FPillLine = FDark ? 0x4A4A4A : 0xDCCDC3;
    FPillText = FDark ? 0xA3A3A3 : 0x866D5F;
    const TColor nameColor = FDark ? 0xEDEDED : 0x331B10;
    const TColor noticeColor = FDark ? 0xA3A3A3 : 0x60453A;
    // A TColor has blue in its high byte and red in its low one: 0xF29C16 is red 16, green 9C,
    // blue F2, the colour of the light background's arcs.
    const TColor linkColor = FDark ? 0xFFB44D : 0xF29C16;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ToQColor(FBackColor));
    setPalette(palette);
    setAutoFillBackground(true);

    ScaleFormImageLists(this);
    // The form's own texts are set after this call, so they replace whatever it writes to the same
    // labels.
    LocalizeComponent(this);

    QString caption = GetLangStr(182);
    const qsizetype word = caption.indexOf(QStringLiteral("Vexa"));
    // The 4 is the length of the word searched for. Only its first occurrence is replaced, and a
    // caption without it stays as it is.
    if (word >= 0) caption.replace(word, 4, ProgramTitle);
    setWindowTitle(caption);

    Label2->setText(Format(GetLangStr(183), {QDate::currentDate().year()}));
    QFont small(font().family());
    small.setPixelSize(ScaleByDPI(15));
    Label2->setFont(small);
    Label3->setFont(small);
    const auto colour = [](QLabel* Label, TColor Color) {
        QPalette p = Label->palette();
        p.setColor(QPalette::WindowText, ToQColor(Color));
        Label->setPalette(p);
    };
    colour(Label2, noticeColor);
    colour(Label3, linkColor);
    colour(NameLab, nameColor);

    QFont nameFont = font();
    SetPillFont(nameFont, ScaleByDPI(34));
    NameLab->setFont(nameFont);
    NameLab->setText(ProgramTitle + u' ' + ProgramVersion);
    // Needs the font and the text set just above, as the label takes its size from both.
    NameLab->adjustSize();
    NameLab->move(ScaleByDPI(64), ScaleByDPI(60));

    QString build;
    // Number 1234 gives "BUILD 1234". Number 0 gives the file date in an unpackaged program and
    // "BUILD 0" in a packaged one.
    if (ExeBuildNumber == 0 && !Packaged)
        build = QStringLiteral("BUILD ") + FormatDateTime(FormatSettings()->ShortDateFormat, ExeFileDate);
    else
        build = Format(QStringLiteral("BUILD %d"), {int(ExeBuildNumber)});
    SetPill(BuildLab, build, ScaleByDPI(64), ScaleByDPI(115));

    Label2->adjustSize();
    Label3->adjustSize();
    Label2->move(ScaleByDPI(64), ScaleByDPI(175));
    Label3->move(ScaleByDPI(64), ScaleByDPI(196));
    // The theme may differ from that of the last showing, so the picture is painted again.
    Image1->update();
}

void TAboutForm::Label3Click() { OpenLink(Label3->toolTip()); }

QImage TAboutForm::Background() const {
    const TImageList* list = FDark ? ImageDarkIL : ImageIL;
    return list->Image(0);
}

void TAboutForm::Image1Paint(QPainter& Canvas) { Canvas.drawImage(0, 0, Background()); }

void TAboutForm::SetPillFont(QFont& Font, int Height) const {
    // The family comes from the form, not from the Font passed in, which is overwritten as a
    // whole.
    const QString family = font().family();
    Font = QFont(family == u"Segoe UI" ? QStringLiteral("Segoe UI Semibold") : family);
    Font.setBold(family != u"Segoe UI");
    // QFont refuses a pixel size of zero or less, hence the lower bound of 1.
    Font.setPixelSize(std::max(1, Height));
}

int TAboutForm::MeasurePillText(const QString& Text, int Height, bool Semibold, int LetterSpacing) const {
    QFont measured = font();
    if (Semibold) {
        SetPillFont(measured, Height);
    } else {
        measured = QFont(font().family());
        measured.setPixelSize(std::max(1, Height));
    }
    // The measured font has no letter spacing, so it is added for each character: "BUILD 1234" has
    // 10, which makes 10 pixels more at a spacing of 1.
    return QFontMetrics(measured).horizontalAdvance(Text) + LetterSpacing * int(Text.size());
}

void TAboutForm::SetPill(QWidget* Box, const QString& Text, int X, int Y) {
    // PillPaint draws from this field, so it is set before the box is shown.
    FBuildText = Text;
    Box->setGeometry(X, Y, MeasurePillText(Text, ScaleByDPI(11), true, ScaleByDPI(1)) + ScaleByDPI(24),
                     ScaleByDPI(20));
    Box->show();
    // With an unchanged geometry Qt would not repaint by itself, and the old text would stay.
    Box->update();
}

void TAboutForm::PillPaint(QPainter& Canvas) {
    const QRect box = BuildLab->rect();
    Canvas.setBrush(ToQColor(FBackColor));
    // One pixel less on the right and at the bottom keeps the outline inside the widget.
    DrawRoundRect(Canvas, box.adjusted(0, 0, -1, -1), 20, FPillLine);
    Canvas.setBrush(Qt::NoBrush);
    QFont pill = font();
    SetPillFont(pill, ScaleByDPI(11));
    const int spacing = ScaleByDPI(1);
    pill.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    Canvas.setFont(pill);
    Canvas.setPen(ToQColor(FPillText));
    // Measured without spacing, because the next sum subtracts the spacing itself; the spaced font
    // would count it twice.
    QFont plain = pill;
    plain.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const int textWidth = QFontMetrics(plain).horizontalAdvance(FBuildText);
    // Centres the text. At 100 percent, a text 60 wide with 10 characters gets a box of 60 + 10 +
    // 24 = 94, so left is (94 - 60 - 10) / 2 = 12.
    const int left = (box.width() - textWidth - int(FBuildText.size()) * spacing) / 2;
    Canvas.drawText(QRect(left, 0, box.width() - left, box.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    FBuildText);
}

void ShowAboutForm() {
    TAboutForm form(nullptr);
    form.ShowParentModal();
}

namespace {

// Help's About as the main window asks it.
class TAboutWindowShell final : public IAboutShell {
public:
    void ShowAboutWindow() override { ShowAboutForm(); }
};

// Static, so the address given to the registry stays valid for as long as the program runs.
TAboutWindowShell AboutWindowShell;

} // namespace

void InstallAboutForm() { RegisterShellInterface<IAboutShell>(&AboutWindowShell); }
