/*
 * Lets the user enter a time of day by typing into an edit or by picking from a pop-up grid. The
 * grid holds the hours and minutes for both; the combo's text is formatted from them, and an empty
 * text alone means that there is no time. Picks, arrow keys and typed digits go through the grid's
 * setters, whose callbacks rewrite the text, select the part being edited and store the value in
 * the combo. Values set from the combo use the silent setter, which keeps that circle from running
 * again. While the combo has the focus, changes are held back and reported once when it leaves.
 */
#include "ui/foundation/widgets/TimeCombo.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// Whether a picture of the format language shows a 12-hour clock.
bool TimeComboIsTwelveHourPicture(const QString& Picture) {
    return Picture.contains(QLatin1String("ampm"), Qt::CaseInsensitive) ||
           Picture.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
           Picture.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
}

// VCL-style rectangle: right and bottom are exclusive.
QRect TimeComboLTRB(int Left, int Top, int Right, int Bottom) {
    // QRect takes a width, and its own right() is the last column inside: from 10 to 30 gives a
    // width of 20 and a right() of 29.
    return QRect(Left, Top, Right - Left, Bottom - Top);
}

} // namespace

// ---------------------------------------------------------------------------
// TTimeSelector

TTimeSelector::TTimeSelector(TMyTimeCombo* Combo)
    : QWidget(Combo, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      FCombo(Combo) {
    setObjectName(QStringLiteral("TimeSelector"));
    // The grid must never take the focus: the combo keeps it and goes on receiving the keys, and
    // losing it would close the grid at once.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Hot buttons follow the mouse with no button held, which needs tracking.
    setMouseTracking(true);
    hide();
}

int TTimeSelector::S(int N) const { return ScaleByDPI(N); }

bool TTimeSelector::ComboShowsTime() const { return FCombo->HasTime(); }

// The same value is dropped only while the combo shows a time. With an empty text the stored hour
// may already be 0, and picking 0 must still call back so that the text gets filled.
void TTimeSelector::SetHoursValue(int Value) {
    Value = std::clamp(Value, 0, 23);
    if (Value == FHoursValue && ComboShowsTime()) return;
    FHoursValue = Value;
    update();
    if (OnHoursChanged) OnHoursChanged();
}

void TTimeSelector::SetMinutesValue(int Value) {
    Value = std::clamp(Value, 0, 59);
    if (Value == FMinutesValue && ComboShowsTime()) return;
    FMinutesValue = Value;
    update();
    if (OnMinutesChanged) OnMinutesChanged();
}

// Used when the combo itself sets the values: no callback runs, so SetTime is not entered again
// from within SetTime.
void TTimeSelector::SetValuesSilently(int Hours, int Minutes) {
    FHoursValue = std::clamp(Hours, 0, 23);
    FMinutesValue = std::clamp(Minutes, 0, 59);
    update();
}

void TTimeSelector::SetNewLook(bool Value) {
    if (Value == FNewLook) return;
    FNewLook = Value;
    // A hidden grid needs no new size here, since it is measured again each time it opens.
    if (isVisible()) UpdateSize();
    update();
}

void TTimeSelector::SetButtonTexts(const QString& None, const QString& OK, const QString& Now) {
    FNoneString = None;
    FOKString = OK;
    FNowString = Now;
}

// Relies on the hour picture that UpdateSize chooses, so the size must have been computed before
// labels are drawn.
QString TTimeSelector::HourLabel(int Hour) const {
    return FormatDateTime(FHourFormat, TDateTime::EncodeTime(Hour, 0, 0, 0));
}

QFont TTimeSelector::CanvasFont() const {
    QFont f = font();
    if (FNewLook) f.setPixelSize(std::max(1, S(12)));
    return f;
}

QFont TTimeSelector::ButtonFont() const {
    QFont f = font();
    f.setPixelSize(std::max(1, S(13)));
    return f;
}

int TTimeSelector::ButtonTextWidth(const QString& Text) const {
    return QFontMetrics(ButtonFont()).horizontalAdvance(Text);
}

// Rereads the format settings and measures the grid. It must run before the grid is shown and
// after the button captions are set, because cell sizes, the 12-hour layout and the height for the
// buttons all come from here.
void TTimeSelector::UpdateSize() {
    const auto fs = FormatSettings();
    FAMString = fs->TimeAMString;
    FPMString = fs->TimePMString;
    FTwelveHours = TimeComboIsTwelveHourPicture(fs->LongTimeFormat);
    FHourFormat = FTwelveHours ? QStringLiteral("h AMPM") : QStringLiteral("h");
    int w, h;
    if (FNewLook) {
        const QFontMetrics m(CanvasFont());
        HWidth = std::max(m.horizontalAdvance(HoursChar), m.horizontalAdvance(MinutesChar)) + 18;
        // The last of the twelve columns ends at 25 * 11 + 38 = 313 scaled units after the title
        // column, which leaves a margin of 21 out of 334.
        w = HWidth + S(334);
        h = S(121);
        // One captioned button is enough to add the strip at the bottom; all three share it.
        if (!FNoneString.isEmpty() || !FOKString.isEmpty() || !FNowString.isEmpty()) h += S(40);
    } else {
        const QFontMetrics m(font());
        int hw = 0, mw = 0, th = 0;
        // All 24 labels are measured because their widths differ with the digits and the morning
        // or afternoon mark; the widest sets both hour columns.
        for (int hour = 0; hour < 24; ++hour) {
            const QString label = HourLabel(hour);
            hw = std::max(hw, m.horizontalAdvance(label));
            th = std::max(th, m.boundingRect(label).height());
        }
        for (int i = 0; i < 12; ++i) {
            const QString label = QString::asprintf(":%.2d", i * 5);
            mw = std::max(mw, m.horizontalAdvance(label));
        }
        th = std::max(th, m.height());
        HWidth = hw + 8;
        MWidth = mw + 8;
        THeight = th + 2;
        w = 2 * HWidth + MWidth + 1;
        // Thirteen rows are the titles and twelve rows of values, with one pixel more for the
        // frame; a caption for no time adds a fourteenth row.
        h = 13 * THeight + 1;
        if (!FNoneString.isEmpty()) h += THeight;
    }
    setFixedSize(w, h);
}

// Maps an hour to its cell in the new look. With a 24-hour clock 0 to 11 fill the upper row and 12
// to 23 the lower one: 14 falls in column 2, from 66 to 88 units after the titles, in the lower
// row. With a 12-hour clock only the lower row is used, as the AM and PM choice takes the space
// above. Painting and clicking both use this.
QRect TTimeSelector::HourCellRect(int Hour) const {
    const int column = Hour % 12;
    const bool secondRow = FTwelveHours || Hour >= 12;
    const int top = secondRow ? S(46) : S(17), bottom = secondRow ? S(65) : S(36);
    return TimeComboLTRB(HWidth + S(25 * column + 16), top, HWidth + S(25 * column + 38), bottom);
}

QRect TTimeSelector::MinuteCellRect(int Index) const {
    return TimeComboLTRB(HWidth + S(25 * Index + 16), S(79), HWidth + S(25 * Index + 38), S(98));
}

// The click areas for AM and PM are wider than the drawn radio buttons, so that they take in the
// labels too. They mean something only with a 12-hour clock, which callers check first.
QRect TTimeSelector::AMRect() const { return QRect(HWidth + S(15), S(10), S(60), S(30)); }
QRect TTimeSelector::PMRect() const { return QRect(HWidth + S(81), S(10), S(60), S(30)); }

// The button is as wide as its text plus 20 scaled units on either side, and is placed from the
// right edge. Without a caption the rectangle is empty, which hover tracking takes as no button.
QRect TTimeSelector::OKRect() const {
    if (FOKString.isEmpty()) return {};
    const int w = ButtonTextWidth(FOKString);
    return TimeComboLTRB(width() - w - S(60), height() - S(45), width() - S(20), height() - S(15));
}

QRect TTimeSelector::NoneRect() const {
    if (FNoneString.isEmpty()) return {};
    const int w = ButtonTextWidth(FNoneString);
    QRect r = TimeComboLTRB(width() - w - S(60), height() - S(45), width() - S(20), height() - S(15));
    // Takes the right corner when there is no OK button; otherwise it moves left by that button's
    // width and a gap of 10 pixels.
    if (!FOKString.isEmpty()) r.translate(-(OKRect().width() + 10), 0);
    return r;
}

QRect TTimeSelector::NowRect() const {
    if (FNowString.isEmpty()) return {};
    const int w = ButtonTextWidth(FNowString);
    return TimeComboLTRB(S(20), height() - S(45), w + S(60), height() - S(15));
}

bool TTimeSelector::event(QEvent* Event) {
    // A platform that activates the grid despite its flags hands the
    // activation straight back to the combo's window.
    if (Event->type() == QEvent::WindowActivate && FCombo->window()->isVisible()) FCombo->window()->activateWindow();
    return QWidget::event(Event);
}

void TTimeSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (FNewLook)
        PaintNew(p);
    else
        PaintClassic(p);
}

// Draws two hour columns and one of minutes, at the row positions PressClassic computes backwards
// from the mouse. Row 0 holds the titles, rows 1 to 12 the values, and row 13 the choice of no
// time if it has a caption. Nothing but that last row is highlighted while the combo is empty.
void TTimeSelector::PaintClassic(QPainter& P) {
    const QPalette& pal = palette();
    const bool shows = ComboShowsTime();
    P.fillRect(rect(), pal.color(QPalette::Base));
    P.setFont(font());
    // Titles: their first characters, bold, on the button face.
    QFont bold = font();
    bold.setBold(true);
    P.setFont(bold);
    P.fillRect(QRect(0, 0, width(), THeight + 1), pal.color(QPalette::Button));
    P.setPen(pal.color(QPalette::ButtonText));
    P.drawText(QRect(0, 1, 2 * HWidth, THeight), Qt::AlignCenter, HoursChar.left(1));
    P.drawText(QRect(2 * HWidth, 1, MWidth, THeight), Qt::AlignCenter, MinutesChar.left(1));
    P.setFont(font());
    auto cell = [&](const QRect& r, const QString& label, const QColor& back, const QColor& text) {
        P.fillRect(r, back);
        P.setPen(text);
        P.drawText(r.adjusted(0, 1, -3, 0), Qt::AlignRight | Qt::AlignTop, label);
    };
    for (int row = 1; row <= 12; ++row) {
        const int top = 1 + row * THeight;
        for (int column = 0; column < 2; ++column) {
            // The second column adds half a day: row 3 shows 2 in the first column and 14 in the
            // second.
            const int hour = row - 1 + 12 * column;
            const bool current = shows && hour == FHoursValue;
            cell(QRect(column * HWidth, top, HWidth, THeight), HourLabel(hour),
                 pal.color(current ? QPalette::Highlight : QPalette::Base),
                 pal.color(current ? QPalette::HighlightedText : QPalette::Text));
        }
        const int minutes = 5 * (row - 1);
        // Minutes between two steps mark the step below them: 37 / 5 is 7, which highlights row 8,
        // labelled :35.
        const bool current = shows && FMinutesValue / 5 == row - 1;
        cell(QRect(2 * HWidth, top, MWidth, THeight), QString::asprintf(":%.2d", minutes),
             pal.color(current ? QPalette::Highlight : QPalette::Button),
             pal.color(current ? QPalette::HighlightedText : QPalette::ButtonText));
    }
    if (!FNoneString.isEmpty()) {
        const QRect r(0, 1 + 13 * THeight, width(), THeight);
        P.fillRect(r, pal.color(shows ? QPalette::Button : QPalette::Highlight));
        P.setPen(pal.color(shows ? QPalette::ButtonText : QPalette::HighlightedText));
        P.drawText(r, Qt::AlignCenter, FNoneString);
    }
    P.setPen(pal.color(QPalette::Dark));
    P.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TTimeSelector::PaintButton(QPainter& P, const QRect& R, const QString& Text, bool Hot) {
    const QPalette& pal = palette();
    QColor face = pal.color(QPalette::Button), text = pal.color(QPalette::ButtonText);
    if (Hot) {
        const QColor window = pal.color(QPalette::Base);
        // Weighs the channels by how bright they look to the eye, giving 0 to 1. On a background
        // darker than one half the hot face is the palette's highlight, otherwise a fixed colour.
        const double luminance = (0.299 * window.red() + 0.587 * window.green() + 0.114 * window.blue()) / 255.0;
        face = luminance < 0.5 ? pal.color(QPalette::Highlight) : QColor(49, 156, 213);
        text = Qt::white;
    }
    P.fillRect(R, face);
    P.setPen(pal.color(QPalette::Dark));
    P.drawRect(R.adjusted(0, 0, -1, -1));
    P.setPen(text);
    P.setFont(ButtonFont());
    P.drawText(R, Qt::AlignCenter | Qt::TextSingleLine, Text);
}

// Paints the new look from the same cell and button rectangles that PressNew tests, so a moved
// cell stays clickable where it is drawn.
void TTimeSelector::PaintNew(QPainter& P) {
    const QPalette& pal = palette();
    const bool shows = ComboShowsTime();
    P.fillRect(rect(), pal.color(QPalette::Base));
    P.setPen(pal.color(QPalette::Dark));
    P.drawRect(rect().adjusted(0, 0, -1, -1));
    const QFont canvas = CanvasFont();
    P.setFont(canvas);
    P.setPen(pal.color(QPalette::Text));
    // The title stands beside the first hour row in use: the upper one with a 24-hour clock, the
    // lower one when AM and PM sit above.
    const int hoursBottom = (FTwelveHours ? S(67) : S(38)) - 5;
    P.drawText(TimeComboLTRB(S(20), 0, HWidth + S(20), hoursBottom), Qt::AlignLeft | Qt::AlignBottom, HoursChar);
    P.drawText(TimeComboLTRB(S(20), S(65), HWidth + S(20), S(99) - 5), Qt::AlignLeft | Qt::AlignBottom, MinutesChar);
    if (FTwelveHours) {
        // With no time shown and a button for it on offer, neither AM nor PM is marked; without
        // that button the stored hour still marks one.
        const bool marks = shows || FNoneString.isEmpty();
        auto radio = [&](int X, bool Checked, int TextX, const QString& Text) {
            QStyleOptionButton option;
            option.initFrom(this);
            option.rect = QRect(X, S(18), S(13), S(13));
            option.state = QStyle::State_Enabled | (Checked ? QStyle::State_On : QStyle::State_Off);
            style()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &P, this);
            P.setPen(pal.color(QPalette::Text));
            // Text drawn at a point starts from its baseline, so the ascent is added to get from
            // the top edge down to it.
            P.drawText(QPoint(TextX, S(14) + QFontMetrics(canvas).ascent()), Text);
        };
        radio(HWidth + S(22), marks && FHoursValue < 12, HWidth + S(38), FAMString);
        radio(HWidth + S(85), marks && FHoursValue >= 12, HWidth + S(101), FPMString);
    }
    auto cell = [&](const QRect& r, const QString& label, bool current) {
        P.fillRect(r, pal.color(current ? QPalette::Highlight : QPalette::Base));
        P.setPen(pal.color(current ? QPalette::HighlightedText : QPalette::Text));
        P.drawText(r.adjusted(0, 0, 0, -S(1)), Qt::AlignHCenter | Qt::AlignBottom, label);
    };
    if (FTwelveHours) {
        // The first column stands for both midnight and noon and reads 12. The hour is matched
        // without its half of the day, so 14 marks column 2.
        for (int column = 0; column < 12; ++column)
            cell(HourCellRect(column), QString::number(column == 0 ? 12 : column), shows && FHoursValue % 12 == column);
    } else {
        for (int hour = 0; hour < 24; ++hour) cell(HourCellRect(hour), QString::number(hour), shows && FHoursValue == hour);
    }
    for (int i = 0; i < 12; ++i)
        cell(MinuteCellRect(i), QString::asprintf("%.2d", i * 5), shows && FMinutesValue / 5 == i);
    if (!FOKString.isEmpty()) PaintButton(P, OKRect(), FOKString, FMouseWasInOK);
    if (!FNoneString.isEmpty()) PaintButton(P, NoneRect(), FNoneString, FMouseWasInNone);
    if (!FNowString.isEmpty()) PaintButton(P, NowRect(), FNowString, FMouseWasInNow);
}

// Zeroes the fields directly, since the setters would call back and write midnight into the text
// that ClearTime is about to empty. ClearTime then reports the change.
void TTimeSelector::PressNone() {
    FHoursValue = 0;
    FMinutesValue = 0;
    FCombo->ClearTime();
    DoubleClicked();
}

// Goes through the normal setters, so the hour reaches the combo first with the old minutes and
// the minutes follow. Seconds are dropped.
void TTimeSelector::PressNow() {
    int h, m, s, ms;
    TDateTime::Now().DecodeTime(h, m, s, ms);
    SetHoursValue(h);
    SetMinutesValue(m);
    DoubleClicked();
}

// Closes the grid and gives the combo the focus, but only if the last press hit something: the
// press handlers clear CanClose for titles and blank space, so a double click there leaves the
// grid open.
void TTimeSelector::DoubleClicked() {
    if (!CanClose) return;
    FCombo->MyCloseUp();
    FCombo->setFocus(Qt::OtherFocusReason);
}

void TTimeSelector::PressClassic(const QPoint& At) {
    CanClose = true;
    // Undoes the row layout of the painting. With rows 20 pixels high, y = 65 gives 64 / 20 = 3,
    // the row of 2 and 14; the lower bound of 1 keeps the division valid before the grid is
    // measured.
    const int row = (At.y() - 1) / std::max(1, THeight);
    if (row == 13 && !FNoneString.isEmpty()) {
        PressNone();
        return;
    }
    if (At.y() >= 1 && row >= 1 && row <= 12) {
        // The hour column follows from x: with columns 40 pixels wide, x = 50 is column 1, so row
        // 3 there picks 14.
        if (At.x() < 2 * HWidth)
            SetHoursValue(row - 1 + 12 * (At.x() / std::max(1, HWidth)));
        else
            SetMinutesValue(5 * (row - 1));
        return;
    }
    CanClose = false;
}

// Tests the cells first, then AM and PM, then the buttons, and returns at the first hit. A press
// that hits none of them falls through to the end, where closing by double click is ruled out.
void TTimeSelector::PressNew(const QPoint& At) {
    CanClose = true;
    const int cells = FTwelveHours ? 12 : 24;
    for (int hour = 0; hour < cells; ++hour)
        if (HourCellRect(hour).contains(At)) {
            // A cell in the 12-hour layout keeps the half of the day already chosen: with 15
            // stored, cell 4 picks 16, and with 3 stored it picks 4.
            SetHoursValue(FTwelveHours && FHoursValue >= 12 ? hour + 12 : hour);
            return;
        }
    for (int i = 0; i < 12; ++i)
        if (MinuteCellRect(i).contains(At)) {
            SetMinutesValue(5 * i);
            return;
        }
    // True for an empty combo with nothing picked yet. AM must then set 0 explicitly to fill the
    // text, although the stored hour is 0 already.
    const bool none = !ComboShowsTime() && FHoursValue == 0 && FMinutesValue == 0;
    if (FTwelveHours && AMRect().contains(At)) {
        if (none)
            SetHoursValue(0);
        else if (FHoursValue >= 12)
            SetHoursValue(FHoursValue - 12);
        return;
    }
    if (FTwelveHours && PMRect().contains(At)) {
        if (none)
            SetHoursValue(12);
        else if (FHoursValue < 12)
            SetHoursValue(FHoursValue + 12);
        return;
    }
    if (!FNoneString.isEmpty() && NoneRect().contains(At)) {
        PressNone();
        return;
    }
    if (!FNowString.isEmpty() && NowRect().contains(At)) {
        PressNow();
        return;
    }
    if (!FOKString.isEmpty() && OKRect().contains(At)) {
        DoubleClicked();
        return;
    }
    CanClose = false;
}

void TTimeSelector::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    const QPoint at = Event->position().toPoint();
    if (FNewLook)
        PressNew(at);
    else
        PressClassic(at);
}

void TTimeSelector::mouseDoubleClickEvent(QMouseEvent* Event) {
    // The second press of a double click counts as a press too; it decides
    // whether the double click may close the grid.
    if (Event->button() != Qt::LeftButton) return;
    mousePressEvent(Event);
    // The press may itself have closed the grid, as the buttons do; there is nothing left to close
    // then.
    if (isVisible()) DoubleClicked();
}

void TTimeSelector::TrackButtons(const QPoint& At) {
    if (!FNewLook) return;
    // Repaints a button only when the mouse enters or leaves it, so moves within it cost nothing.
    auto track = [&](bool& Was, const QRect& R) {
        const bool in = !R.isEmpty() && R.contains(At);
        if (in == Was) return;
        Was = in;
        update(R);
    };
    track(FMouseWasInOK, OKRect());
    track(FMouseWasInNone, NoneRect());
    track(FMouseWasInNow, NowRect());
}

void TTimeSelector::mouseMoveEvent(QMouseEvent* Event) { TrackButtons(Event->position().toPoint()); }

// A point outside the grid lies in no button, so this turns every hot button off.
void TTimeSelector::leaveEvent(QEvent*) { TrackButtons(QPoint(-1, -1)); }

// A key that lands on the grid is treated just as one typed in the combo; what the combo declines
// is passed on.
void TTimeSelector::keyPressEvent(QKeyEvent* Event) {
    if (!FCombo->HandleKey(Event)) Event->ignore();
}

void TTimeSelector::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // The filter sees every event of the application, so it is installed only while the grid is
    // visible and is taken out again on hiding.
    qApp->installEventFilter(this);
}

void TTimeSelector::hideEvent(QHideEvent* Event) {
    qApp->removeEventFilter(this);
    // The hot marks are dropped here so that the grid does not open next time with a button still
    // lit.
    FMouseWasInOK = FMouseWasInNone = FMouseWasInNow = false;
    QWidget::hideEvent(Event);
}

// Closes the grid when something happens around it. It watches without swallowing: a click
// elsewhere closes the grid and still reaches its target.
bool TTimeSelector::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* widget = qobject_cast<QWidget*>(Watched);
        // Events also pass through objects that are not widgets, such as native window objects;
        // they are ignored here.
        if (!widget) break;
        // Presses on the combo are left to the combo. Closing here as well would make its arrow
        // open the grid again, since showPopup toggles by what is visible.
        if (widget == this || isAncestorOf(widget) || widget == FCombo || FCombo->isAncestorOf(widget)) break;
        FCombo->MyCloseUp();
        break;
    }
    case QEvent::Move:
    case QEvent::Resize:
        // The grid's position is computed only on opening, so it would stay behind when the
        // combo's window moves.
        if (Watched == FCombo->window()) FCombo->MyCloseUp();
        break;
    case QEvent::WindowDeactivate:
        if (Watched == FCombo->window() && QApplication::activeWindow() != this) FCombo->MyCloseUp();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------
// TMyTimeCombo

TMyTimeCombo::TMyTimeCombo(QWidget* Parent) : QComboBox(Parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    // The filter puts this class in front of the edit, which then never changes the text by its
    // own key handling.
    lineEdit()->installEventFilter(this);
    FPickList = new TTimeSelector(this);
    FPickList->OnHoursChanged = [this] { HoursChanged(); };
    FPickList->OnMinutesChanged = [this] { MinutesChanged(); };
    SetTextValue();
}

// The flag is set first, so that losing the focus during destruction does not call OnChange.
// Hiding the grid here takes its application-wide filter out while the combo it refers to is still
// whole.
TMyTimeCombo::~TMyTimeCombo() {
    FDestroying = true;
    lineEdit()->removeEventFilter(this);
    FPickList->hide();
}

// The text decides, because the stored values cannot: 0 hours and 0 minutes are also midnight.
bool TMyTimeCombo::HasTime() const { return !lineEdit()->text().isEmpty(); }

bool TMyTimeCombo::GridShown() const { return FPickList->isVisible(); }

bool TMyTimeCombo::TwelveHours() const { return TimeComboIsTwelveHourPicture(FTimeFormat); }

// Derives the picture of the text from the short time format with the seconds cut out: h:mm:ss
// AMPM becomes h:mm AMPM.
void TMyTimeCombo::UpdateFormat() {
    const auto fs = FormatSettings();
    FAMString = fs->TimeAMString;
    FPMString = fs->TimePMString;
    FTimeSeparator = fs->TimeSeparator.isNull() ? QChar(u':') : fs->TimeSeparator;
    // The combo never shows seconds, whether the picture writes them with
    // one letter or two.
    QString format = fs->ShortTimeFormat;
    // The picture may hold a plain colon or the locale's own separator. Two letters are looked for
    // before one, as cutting only :s from h:mm:ss would leave a stray s.
    for (const QChar separator : {QChar(u':'), FTimeSeparator}) {
        if (const qsizetype at = format.indexOf(separator + QStringLiteral("ss"), 0, Qt::CaseInsensitive); at >= 0) {
            format.remove(at, 3);
            break;
        }
        if (const qsizetype at = format.indexOf(separator + QStringLiteral("s"), 0, Qt::CaseInsensitive); at >= 0) {
            format.remove(at, 2);
            break;
        }
    }
    FTimeFormat = format;
}

QString TMyTimeCombo::TimeText(int Hours, int Minutes) const {
    return FormatDateTime(FTimeFormat, TDateTime::EncodeTime(std::clamp(Hours, 0, 23), std::clamp(Minutes, 0, 59), 0, 0));
}

// Writes the grid's values as text. The format is refreshed first, so changed settings take effect
// with the next value, and the part is selected again since new text loses the selection.
void TMyTimeCombo::SetTextValue() {
    UpdateFormat();
    const QString text = TimeText(FPickList->HoursValue(), FPickList->MinutesValue());
    if (lineEdit()->text() != text) lineEdit()->setText(text);
    SelectPart();
}

// Answers the part being edited: 1 for hours, 2 for minutes, 3 for what follows the blank. 0 means
// not known yet, and the part is then read from the caret. In 10:30 AM the colon is the third
// character and the blank the sixth, so caret 2 gives 1, caret 4 gives 2 and caret 7 gives 3.
int TMyTimeCombo::EditMode() {
    if (FEditMode == 0) {
        const QString text = lineEdit()->text();
        const int caret = lineEdit()->cursorPosition();
        const int separator = int(text.indexOf(FTimeSeparator)) + 1;
        FEditMode = separator < caret ? 2 : 1;
        const int blank = int(text.indexOf(u' ')) + 1;
        if (blank > 0 && blank < caret) FEditMode = 3;
        FirstNumber = true;
    }
    return FEditMode;
}

// Moves to a part and wraps at both ends: one before the hours is the last part, one after the
// last is the hours. A new part starts with a fresh first digit, while the same part keeps the
// digit already typed. The due separator is dropped in any case, so callers that want it set it
// afterwards.
void TMyTimeCombo::SetEditMode(int Value) {
    FSeparatorDue = false;
    const int last = TwelveHours() ? 3 : 2;
    if (Value < 1) Value = last;
    if (Value > last) Value = 1;
    if (Value == FEditMode) return;
    FEditMode = Value;
    FirstNumber = true;
    SelectPart();
}

void TMyTimeCombo::SelectPart() {
    QLineEdit* edit = lineEdit();
    // Without the focus or an open grid nothing is being edited; forgetting the part makes the
    // next entry read it from the caret.
    if (!GridShown() && !hasFocus()) {
        FEditMode = 0;
        edit->deselect();
        return;
    }
    const QString text = edit->text();
    const int mode = EditMode();
    const int separator = int(text.indexOf(FTimeSeparator));
    switch (mode) {
    case 1:
        edit->setSelection(0, separator >= 0 ? separator : int(text.size()));
        break;
    case 2:
        if (separator >= 0) edit->setSelection(separator + 1, 2);
        break;
    case 3:
        // The selection starts at the blank itself and runs to the end of the text.
        if (const int blank = int(text.indexOf(u' ')); blank >= 0) edit->setSelection(blank, int(text.size()) - blank);
        break;
    default:
        break;
    }
}

// Joins the date kept in FTime with the grid's hours and minutes, so the seconds of a value passed
// to SetTime do not come back.
TDateTime TMyTimeCombo::Time() const {
    return FTime.DatePart() + TDateTime::EncodeTime(FPickList->HoursValue(), FPickList->MinutesValue(), 0, 0);
}

// Stores the value and brings grid and text into line with it. An equal value still fills an empty
// text, but only a different one is reported.
void TMyTimeCombo::SetTime(TDateTime Value) {
    int h, m, s, ms;
    Value.DecodeTime(h, m, s, ms);
    const bool changed = Value != FTime;
    // An unchanged value that the text already shows needs nothing.
    if (!changed && HasTime() && FPickList->HoursValue() == h && FPickList->MinutesValue() == m) return;
    FTime = Value;
    FPickList->SetValuesSilently(h, m);
    SetTextValue();
    if (changed) ReportChange();
}

// While the combo has the focus a change is only remembered, so typing several digits gives one
// call when the focus leaves. Without the focus the owner is told at once.
void TMyTimeCombo::ReportChange() {
    if (hasFocus())
        FChanged = true;
    else if (OnChange)
        OnChange();
}

void TMyTimeCombo::SetNone() {
    FPickList->SetValuesSilently(0, 0);
    SetTime(0);
    // Emptied after SetTime, which may have written midnight into the text.
    lineEdit()->setText(QString());
    FPickList->update();
}

// Empties the text and zeroes the grid but leaves FTime alone, so the date part is still there for
// the next time picked.
void TMyTimeCombo::ClearTime() {
    FPickList->SetValuesSilently(0, 0);
    lineEdit()->setText(QString());
    FPickList->update();
    // Clearing is a change the owner hears of like any other.
    ReportChange();
}

void TMyTimeCombo::SetHoursText(const QString& Value) {
    FPickList->HoursChar = Value;
    FPickList->update();
}

void TMyTimeCombo::SetMinutesText(const QString& Value) {
    FPickList->MinutesChar = Value;
    FPickList->update();
}

void TMyTimeCombo::SetNewLook(bool Value) {
    FPickList->SetNewLook(Value);
    QFont f = font();
    f.setPixelSize(std::max(1, ScaleByDPI(15)));
    FPickList->setFont(f);
}

// Runs after the grid's hour changed. The text comes first, because selecting the hours works on
// the text as it then stands; storing the value comes last and reports it.
void TMyTimeCombo::HoursChanged() {
    SetTextValue();
    SetEditMode(1);
    SetTime(FTime.DatePart() + TDateTime::EncodeTime(FPickList->HoursValue(), FPickList->MinutesValue(), 0, 0));
}

void TMyTimeCombo::MinutesChanged() {
    SetTextValue();
    SetEditMode(2);
    SetTime(FTime.DatePart() + TDateTime::EncodeTime(FPickList->HoursValue(), FPickList->MinutesValue(), 0, 0));
}

void TMyTimeCombo::SetGridHours(int Value) { FPickList->SetHoursValue(Value); }
void TMyTimeCombo::SetGridMinutes(int Value) { FPickList->SetMinutesValue(Value); }

void TMyTimeCombo::MyDropDown() {
    if (!GridShown()) {
        // The captions must be in place before measuring, since they decide whether there is room
        // for the buttons, and the size must be known before the position.
        FPickList->SetButtonTexts(FNoneString, FOKString, FNowString);
        FPickList->UpdateSize();
        const QSize size = FPickList->size();
        QPoint at = mapToGlobal(QPoint(0, height()));
        QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect area = where ? where->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
        // QRect's bottom is the last row inside, hence the + 1. On a screen 1080 high, a combo
        // from 976 to 1000 has no room for a grid of 161 below, as 1161 is past 1080; the grid
        // goes above, at 976 - 161 = 815.
        if (at.y() + size.height() > area.bottom() + 1) at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        // The wider new look may pass the right edge of the screen; its right side is then lined
        // up with the combo's.
        if (FPickList->NewLook() && at.x() + size.width() > area.right() + 1)
            at.setX(mapToGlobal(QPoint(width(), 0)).x() - size.width());
        FPickList->move(at);
        FPickList->show();
        if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    }
    SelectPart();
}

// May be called with the grid already hidden. The selection is still brought up to date, which
// removes it once the focus is gone.
void TMyTimeCombo::MyCloseUp() {
    if (GridShown()) FPickList->hide();
    SelectPart();
}

// Takes the place of the base class's list: the arrow, F4 and Alt with an arrow key all open the
// grid or close it if it is open.
void TMyTimeCombo::showPopup() {
    if (GridShown())
        MyCloseUp();
    else
        MyDropDown();
}

void TMyTimeCombo::hidePopup() { MyCloseUp(); }

// Takes a time from the clipboard; blank text or text that is no time changes nothing. Hours and
// minutes are kept, seconds dropped.
void TMyTimeCombo::Paste() {
    const QString text = QApplication::clipboard()->text().trimmed();
    if (text.isEmpty()) return;
    TDateTime value;
    if (!TryStrToTime(text, value)) return;
    int h, m, s, ms;
    value.DecodeTime(h, m, s, ms);
    FPickList->SetValuesSilently(h, m);
    SetTime(FTime.DatePart() + TDateTime::EncodeTime(h, m, 0, 0));
    // SetTime can return early because the grid already holds the pasted values, so the text is
    // written here in any case.
    SetTextValue();
}

// Answers true for a key that is used up. Only Tab, Copy and Escape without a grid are let
// through; all other keys end here even if they do nothing, so the edit never inserts or deletes
// text itself.
bool TMyTimeCombo::HandleKey(QKeyEvent* Event) {
    const int key = Event->key();
    const Qt::KeyboardModifiers mods = Event->modifiers();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return false;
    // Without the grid Escape is the form's (its Cancel button).
    if (key == Qt::Key_Escape && !GridShown()) return false;
    if (Event->matches(QKeySequence::Copy)) return false;
    if (Event->matches(QKeySequence::Paste)) {
        Paste();
        return true;
    }
    if ((key == Qt::Key_F4 && !(mods & Qt::AltModifier)) ||
        ((key == Qt::Key_Down || key == Qt::Key_Up) && (mods & Qt::AltModifier))) {
        showPopup();
        return true;
    }
    HandleKeyDown(key, mods);
    // Letters with Control or Alt are commands and not input, so they are not passed on as
    // characters.
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier)))
        for (const QChar c : Event->text())
            if (c.isPrint()) HandleChar(c);
    return true;
}

void TMyTimeCombo::HandleKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    const bool shown = GridShown();
    // The classic grid runs its rows downwards: Up and Down follow the eye.
    if (shown && !NewLook()) {
        if (Key == Qt::Key_Up)
            Key = Qt::Key_Down;
        else if (Key == Qt::Key_Down)
            Key = Qt::Key_Up;
    }
    const int h = FPickList->HoursValue(), m = FPickList->MinutesValue();
    const bool none = !FNoneString.isEmpty();
    switch (Key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // The time can be deleted only if the owner gave a caption for having none.
        if (none && HasTime()) ClearTime();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (shown)
            MyCloseUp();
        else
            MyDropDown();
        break;
    case Qt::Key_Escape:
        MyCloseUp();
        break;
    case Qt::Key_End:
    case Qt::Key_Home: {
        const int mode = EditMode();
        const bool end = Key == Qt::Key_End;
        if (mode == 1)
            SetGridHours(end ? 23 : 0);
        else if (mode == 2)
            SetGridMinutes(end ? 59 : 0);
        break;
    }
    case Qt::Key_Left:
        // With the grid open Left first goes to the other half of the day, from 15 to 3; in the
        // morning hours it moves to the previous part.
        if (EditMode() == 1 && shown && h >= 12)
            SetGridHours(h - 12);
        else
            SetEditMode(EditMode() - 1);
        break;
    case Qt::Key_Right:
        if (!HasTime()) break;
        if (shown && h < 12)
            SetGridHours(h + 12);
        else
            SetEditMode(EditMode() + 1);
        break;
    case Qt::Key_Up: {
        if (!HasTime()) {
            SetGridHours(0);
            SetGridMinutes(0);
            // Each setter selects its own part, so the part wanted is set after both.
            SetEditMode(shown ? 1 : 2);
            break;
        }
        const int mode = EditMode();
        if (mode == 1) {
            if (h == 23) {
                // With the grid open, going past the last hour reaches the choice of no time if
                // there is one; otherwise the hours wrap to 0.
                if (none && shown)
                    ClearTime();
                else
                    SetGridHours(0);
            } else {
                SetGridHours(h + 1);
            }
        } else if (mode == 2) {
            if (shown)
                SetGridMinutes(m >= 55 ? 0 : (m / 5 + 1) * 5);
            else
                SetGridMinutes(m == 59 ? 0 : m + 1);
        } else if (mode == 3) {
            // Changes the half of the day, 15 to 3 or 3 to 15. Changing the hour selects the
            // hours, so the third part is selected again.
            SetGridHours((h + 12) % 24);
            SetEditMode(3);
        }
        break;
    }
    case Qt::Key_Down: {
        if (!HasTime()) {
            SetGridHours(23);
            if (shown) {
                SetGridMinutes(0);
                SetEditMode(1);
            } else {
                SetGridMinutes(59);
                SetEditMode(2);
            }
            break;
        }
        const int mode = EditMode();
        if (mode == 1) {
            if (h == 0) {
                if (none && shown)
                    ClearTime();
                else
                    SetGridHours(23);
            } else {
                SetGridHours(h - 1);
            }
        } else if (mode == 2) {
            if (shown) {
                // Goes to the next lower step: 37 gives 41 / 5 * 5 - 5 = 35, and 35 gives 30. From
                // 0 the result is -5, which wraps to 55.
                const int v = (m + 4) / 5 * 5 - 5;
                SetGridMinutes(v < 0 ? 55 : v);
            } else {
                SetGridMinutes(m == 0 ? 59 : m - 1);
            }
        } else if (mode == 3) {
            SetGridHours((h + 12) % 24);
            SetEditMode(3);
        }
        break;
    }
    case Qt::Key_A:
    case Qt::Key_P: {
        if (Modifiers & (Qt::ControlModifier | Qt::AltModifier)) break;
        // Read before the hour changes, because that change moves the selection to the hours; the
        // part is put back afterwards.
        const int mode = EditMode();
        if (Key == Qt::Key_A && h >= 12)
            SetGridHours(h - 12);
        else if (Key == Qt::Key_P && h < 12)
            SetGridHours(h + 12);
        SetEditMode(mode);
        break;
    }
    default:
        break;
    }
}

// Takes one typed character: a separator moves on to the next part, a digit builds up the hours or
// minutes, and anything else is ignored. FirstNumber tells whether the next digit starts a number
// or is added to the last one.
void TMyTimeCombo::HandleChar(QChar C) {
    if (C == u':' || C == FTimeSeparator) {
        // A finished hour has already moved on to the minutes. The separator typed out of habit
        // after it, as in 9:30, is then taken as said and does not move a second time.
        const bool confirms = FSeparatorDue && EditMode() == 2;
        FSeparatorDue = false;
        if (!confirms) SetEditMode(EditMode() + 1);
        return;
    }
    FSeparatorDue = false;
    if (!C.isDigit() || C.digitValue() < 0) return;
    const int digit = C.digitValue();
    if (!HasTime()) {
        SetEditMode(1);
        FirstNumber = true;
    }
    const bool twelve = TwelveHours();
    const int mode = EditMode();
    if (mode == 1) {
        const int h = FPickList->HoursValue();
        const bool afternoon = twelve && h >= 12;
        if (FirstNumber) {
            // An afternoon hour stays one while typing with a 12-hour clock: 3 becomes 15.
            SetGridHours(afternoon ? digit + 12 : digit);
            FirstNumber = false;
            // No hour of a 12-hour clock has two digits starting with 2 or more, so the entry
            // moves on to the minutes without waiting.
            if (twelve && digit >= 2) {
                SetEditMode(2);
                FSeparatorDue = true;
            }
            return;
        }
        // The afternoon's 12 is taken off before the digit is added: 1 was stored as 13, and
        // another 1 gives 1 * 10 + 1 = 11, stored as 23. With a 24-hour clock 2 and then 7 would
        // be 27, so 7 starts a new hour.
        int value = (afternoon ? h - 12 : h) * 10 + digit;
        if (value < 24) {
            FirstNumber = true;
        } else {
            value = digit;
        }
        if (afternoon && value < 12) value += 12;
        const bool first = FirstNumber;
        SetGridHours(value);
        FirstNumber = first;
        SetEditMode(2);
        FSeparatorDue = true;
    } else if (mode == 2) {
        const int m = FPickList->MinutesValue();
        // A digit that would reach 60 starts over: 7 and then 5 would be 75, so the minutes become
        // 5. After 4 and then 5 they are 45, and a third digit begins anew.
        if (FirstNumber || m * 10 + digit >= 60) {
            SetGridMinutes(digit);
            FirstNumber = false;
        } else {
            SetGridMinutes(m * 10 + digit);
            FirstNumber = true;
        }
    }
}

// On a mouse click the caret is not placed yet, so choosing the part is left to the press
// handling.
void TMyTimeCombo::LineEditFocusIn(Qt::FocusReason Reason) {
    if (Reason != Qt::MouseFocusReason && !FMouseDown) SelectPart();
}

// Ends the editing: the grid closes, the part is forgotten and a change held back is reported. The
// flag is cleared before the call, so a change made inside the handler is not lost.
void TMyTimeCombo::LineEditFocusOut() {
    if (FDestroying) return;
    MyCloseUp();
    FEditMode = 0;
    lineEdit()->deselect();
    if (FChanged) {
        FChanged = false;
        if (OnChange) OnChange();
    }
}

// Runs once the edit has placed the caret. Setting the part to 0 makes EditMode read it from
// there; a text selected as a whole is left that way.
void TMyTimeCombo::LineEditPressed() {
    QLineEdit* edit = lineEdit();
    if (edit->selectedText().size() != edit->text().size() || edit->text().isEmpty()) {
        FEditMode = 0;
        EditMode();
        SelectPart();
    }
}

bool TMyTimeCombo::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != lineEdit()) return QComboBox::eventFilter(Watched, Event);
    QObject* edit = Watched;
    switch (Event->type()) {
    case QEvent::KeyPress:
        return HandleKey(static_cast<QKeyEvent*>(Event));
    case QEvent::MouseButtonPress:
        FMouseDown = true;
        // The edit gets the press here directly, so that its caret is placed before the part is
        // chosen; answering true keeps it from being delivered a second time.
        edit->event(Event);
        LineEditPressed();
        return true;
    case QEvent::MouseButtonRelease:
        FMouseDown = false;
        break;
    case QEvent::MouseButtonDblClick:
        // Swallowed, as the edit would select a word and undo the selection of the part.
        return true;
    default:
        break;
    }
    return QComboBox::eventFilter(Watched, Event);
}

// The combo holds the focus for its edit (the edit's focus proxy) and hands
// it the focus events itself; the part is selected after the edit's own
// handling (select all on Tab).
void TMyTimeCombo::focusInEvent(QFocusEvent* Event) {
    QComboBox::focusInEvent(Event);
    LineEditFocusIn(Event->reason());
}

void TMyTimeCombo::focusOutEvent(QFocusEvent* Event) {
    QComboBox::focusOutEvent(Event);
    // A context menu or another pop-up only borrows the focus, and so does
    // the grid's own (refused) activation.
    if (Event->reason() == Qt::PopupFocusReason) return;
    if (Event->reason() == Qt::ActiveWindowFocusReason && QApplication::activeWindow() == FPickList) return;
    LineEditFocusOut();
}

// Serves keys that reach the combo without passing through the edit's filter; only those HandleKey
// declines go on to the base class.
void TMyTimeCombo::keyPressEvent(QKeyEvent* Event) {
    if (!HandleKey(Event)) QComboBox::keyPressEvent(Event);
}
