#pragma once
// A combo-box-like control that shows a chosen colour (or the automatic
// colour's caption) and drops down the colour pop-up when clicked. Used by
// the editor's formatting and properties dialogs for text, background,
// border and fill colours; it may be undecided (a mixed selection).

#include "core/utils/Colors.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class TfrmColor;
class TRVAControlPanel;

class TRVColorCombo : public QWidget {
public:
    explicit TRVColorCombo(QWidget* Parent = nullptr);
    ~TRVColorCombo() override;

    TColor AutoColor() const { return FAutoColor; }
    void SetAutoColor(TColor Value);
    TColor ChosenColor() const { return FChosenColor; }
    // Also makes the box decided.
    void SetChosenColor(TColor Value);
    int ChosenOpacity() const { return FChosenOpacity; }
    void SetChosenOpacity(int Value) { FChosenOpacity = Value; }
    bool Indeterminate() const { return FIndeterminate; }
    void SetIndeterminate(bool Value);
    bool UseOpacity() const { return FUseOpacity; }
    void SetUseOpacity(bool Value) { FUseOpacity = Value; }
    bool ShowAutoButton() const { return FShowAutoButton; }
    void SetShowAutoButton(bool Value) { FShowAutoButton = Value; }
    QString AutoCaption() const { return FAutoCaption; }
    void SetAutoCaption(const QString& Value);
    QString TransparentCaption() const { return FTransparentCaption; }
    void SetTransparentCaption(const QString& Value);
    QString DefaultCaption() const { return FDefaultCaption; }
    void SetDefaultCaption(const QString& Value);
    // The colour dialog for "more colours"; empty: the control panel's.
    std::function<bool(QWidget*, TColor&)> ColorDialog;
    TRVAControlPanel* ControlPanel() const;
    void SetControlPanel(TRVAControlPanel* Value) { FControlPanel = Value; }
    bool UseXPThemes = true;
    bool UseVCLThemeColors = false;

    // After the user picked a colour.
    std::function<void()> OnColorChange;

    // What the control shows: the caption drawn on the field (empty for
    // none), whether the field is filled with ChosenColor, and the field.
    QString ShownCaption() const;
    bool FillsField() const;
    QRect FieldRect() const;
    // The open pop-up, if any.
    TfrmColor* PopupForm() const { return frm; }
    // Opens the pop-up (or closes an open one), as a click does.
    void DropDown();

    // The lightness of a colour on the scale 0 to 240.
    static int Lightness(TColor Color);
    // The height for a font of text height H when the screen font's is S.
    static int HeightFor(int H, int S);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void PopupDestroyed(TfrmColor* Form);
    void FitHeight();
    QColor CaptionColor() const;

    TColor FAutoColor = clNone;
    TColor FChosenColor = clNone;
    bool FIndeterminate = false;
    int FChosenOpacity = 100000;
    bool FUseOpacity = false;
    bool FShowAutoButton = true;
    QString FAutoCaption, FTransparentCaption, FDefaultCaption;
    TRVAControlPanel* FControlPanel = nullptr;
    bool FHot = false;
    TfrmColor* frm = nullptr;
};
