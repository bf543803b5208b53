#pragma once
// The editor's margins and text width for a client width, zoom, screen
// resolution, page margins, word wrap and ruler, as one computation the
// frame applies and the tests check case by case.

struct TTextLayoutInput {
    int ClientWidth = 0;            // W
    int Zoom = 100;                 // Z, percent
    int PixelsPerInch = 96;         // P
    int MarginTop = 10;             // MT
    int MarginLeft = 0;             // ML
    int MarginRight = 0;            // MR
    bool WordWrap = true;           // WW
    bool RulerShown = false;        // R
    int DocMinWidth = 0;            // D
};

struct TTextLayout {
    int Top = 0;
    int Left = 0;
    int Right = 0;
    int TextWidth = 0;
    int MarginRight = 0;            // M: the value stored back into the setting
    bool operator==(const TTextLayout&) const = default;
};

// Rounds halves to the even neighbour, as every computed length does.
int RoundEven(double Value);

TTextLayout ComputeMargins(const TTextLayoutInput& In);
