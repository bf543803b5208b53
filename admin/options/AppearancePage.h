#pragma once
// The colour lists of the options dialog draw their items themselves: a
// swatch, a name or nothing, by list and marker value. The look is a value
// of its own so that what an item shows can be read without painting.

#include "core/utils/Colors.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <functional>

class QComboBox;
class QPainter;
class QWidget;

// What one item of a colour list shows.
struct TColorItemLook {
    QString Text;            // empty: no text
    bool TextAtLeft = false; // at the left edge instead of beside the swatch
    bool Swatch = false;
    TColor SwatchColor = 0; // a Windows colour value 0x00BBGGRR
};
TColorItemLook ColorCBItemLook(const QComboBox* Combo, int Index);

// Paints item Index of a colour list into Rect (the item's rectangle).
void ColorCBDrawItem(const QComboBox* Combo, int Index, QPainter& Canvas, const QRect& Rect, bool Selected);

// The font dialog of the two font buttons: Font in and out, true on OK.
// Tests put their own answer in place.
std::function<bool(QWidget* Owner, QFont& Font)>& OptionsFontDialogHook();
