#pragma once
// The about window: the program's name, version and build over a background
// picture of the light or dark theme, the notice line and the link to the
// web site. Made for each showing and freed when it closes.

#include "core/utils/Colors.h"
#include "ui/foundation/Forms.h"

#include <QString>

class QLabel;
class TImageList;

class TAboutForm : public TParentModalForm {
public:
    explicit TAboutForm(QWidget* Owner = nullptr);

    void FormShow();
    void Image1Paint(QPainter& Canvas);
    void PillPaint(QPainter& Canvas);
    void Label3Click();

    // Font has no style; "Segoe UI" becomes "Segoe UI Semibold", any other
    // face of the form turns bold. Height in pixels.
    void SetPillFont(QFont& Font, int Height) const;
    int MeasurePillText(const QString& Text, int Height, bool Semibold, int LetterSpacing) const;
    void SetPill(QWidget* Box, const QString& Text, int X, int Y);
    // The picture Image1 paints: of the dark or the light list.
    QImage Background() const;

    QWidget* Image1 = nullptr;
    QLabel* NameLab = nullptr;
    QWidget* BuildLab = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    TImageList* ImageIL = nullptr;
    TImageList* ImageIL150 = nullptr;
    TImageList* ImageIL200 = nullptr;
    TImageList* ImageDarkIL = nullptr;
    TImageList* ImageDarkIL150 = nullptr;
    TImageList* ImageDarkIL200 = nullptr;

    bool FDark = false;
    TColor FBackColor = 0xFFFFFF;
    TColor FPillLine = 0;
    TColor FPillText = 0;
    QString FBuildText;

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
};

// Owned by the application, shown modally, freed afterwards.
void ShowAboutForm();
// Registers Help's About for the main window (IAboutShell).
void InstallAboutForm();
