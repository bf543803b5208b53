#pragma once
// The colour pop-up: a frameless pop-up with an optional automatic (or
// transparent) button and a second default button, the palette of 40
// colours, a button for more colours and, optionally, an opacity field. It
// frees itself when it closes; its opener learns the result through
// OnDestroy (FChosen, FColor and the opacity field). As a Qt pop-up it
// loses its activation by a press outside it: that closes it, unless the
// press comes within the double-click time of its showing (the click that
// opened it).

#include "core/utils/Colors.h"
#include "modules/editor/dialogs/RVBaseFrm.h"

#include <QFrame>

#include <functional>
#include <vector>

class QButtonGroup;
class QLabel;
class QToolButton;
class TRVSpinEdit;

// The panel that fills the pop-up and holds its buttons.
class TRVColorBackPanel : public QFrame {
public:
    explicit TRVColorBackPanel(QWidget* Parent, TRVAControlPanel* ControlPanel);
    TRVAControlPanel* ControlPanel;
    bool CustomPaint = true;
    int LineY = -1;   // y of the separator line; none when negative

protected:
    void paintEvent(QPaintEvent* Event) override;
};

class TfrmColor : public TfrmRVBase {
public:
    TfrmColor(QWidget* Owner, TRVAControlPanel* ControlPanel = nullptr, bool UseThemeColors = false);
    ~TfrmColor() override;

    // Builds the buttons (see the class comment). ColorDialog empty: the
    // control panel's. Opacity in thousandths of a percent; negative shows
    // the field undecided.
    void Init(TColor DefaultColor, std::function<bool(QWidget*, TColor&)> ColorDialog, TColor Color, int Opacity,
              bool UseOpacity, bool UseDefaultColors, bool AddSecondDefault, TColor SecondDefaultColor);
    // Shows the pop-up under the screen rectangle (above it when there is no
    // room below), inside the work area of its screen.
    void PopupAt(const QRect& ScreenRect);
    void PopupAtControl(QWidget* Control);
    void PopupAtMouse();

    std::function<bool(QWidget*, TColor&)> FColorDialog;
    TColor FColor = clNone;
    bool FChosen = false;
    int Index = -1;
    std::vector<QToolButton*> ColorButtons;
    int DefColorCount = 0;
    QString FDefaultCaption;
    qint64 FPopupTime = 0;   // milliseconds of PopupClock() when shown
    bool Popup = true;
    bool NoSound = false;    // there is no pop-up sound here in any case
    TRVColorBackPanel* FBackPanel;
    QLabel* lblOpacity = nullptr;
    TRVSpinEdit* seOpacity = nullptr;
    QToolButton* btnMore = nullptr;
    std::function<void(TfrmColor*)> OnDestroy;

    // The monotonic clock FPopupTime is read from.
    static qint64 PopupClock();
    // The colour of a button of ColorButtons.
    static TColor ButtonColor(const QToolButton* Button);
    // The swatch glyph of a colour: Size square, frame and fill, with a
    // transparent outer ring.
    static QPixmap SwatchGlyph(TColor Color, int Size);

    // The keyboard moves (Left, Right, Up, Down) on Index.
    void MoveIndex(int Key);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QToolButton* NewColorButton(TColor Color, int X, int Y, int W, int H, const QString& Caption, int Swatch);
    void MoreColors();
    void SelectIndex(int NewIndex);
    bool TooEarlyToClose() const;

    QButtonGroup* FGroup;
};
