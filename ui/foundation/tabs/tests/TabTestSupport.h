#pragma once
// Small fixtures shared by the tab control tests: a shown control with a
// known font and captions, and pixel helpers for pictures.

#include "ui/foundation/tabs/VexaPageControl.h"
#include "ui/foundation/tabs/VexaTabControl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include "testing/QTestChecks.h"
#include <memory>

inline QFont TestFont() {
    QFont F = QApplication::font();
    F.setPixelSize(14);
    return F;
}

inline std::unique_ptr<TVexaTabControl> MakeTabs(const QStringList& Captions, QSize Size = {300, 100}) {
    auto C = std::make_unique<TVexaTabControl>();
    C->setFont(TestFont());
    C->resize(Size);
    for (const QString& S : Captions)
        C->Tabs().Add()->SetCaption(S);
    return C;
}

// The length along a top strip of a tab with this caption and no image: the
// caption (6 wider than its text) after the image margin of 2, at least "AAA",
// plus the spacing (6, or 15 in the new look).
inline int TabLengthFor(const QFont& F, const QString& Caption, bool NewLook = false) {
    const QFontMetrics FM(F);
    return std::max(FM.horizontalAdvance(Caption) + 6 + 2, FM.horizontalAdvance(QStringLiteral("AAA")) + 6) +
           (NewLook ? 15 : 6);
}

inline int CountPixels(const QImage& Image, const QRect& Area, QColor Color) {
    int N = 0;
    const QRect R = Area & Image.rect();
    for (int Y = R.top(); Y <= R.bottom(); ++Y)
        for (int X = R.left(); X <= R.right(); ++X)
            if (Image.pixelColor(X, Y).rgb() == Color.rgb()) ++N;
    return N;
}

// The bounding box of pixels that differ clearly from the background colour.
inline QRect InkBox(const QImage& Image, const QRect& Area, QColor Background) {
    QRect Box;
    const QRect R = Area & Image.rect();
    for (int Y = R.top(); Y <= R.bottom(); ++Y)
        for (int X = R.left(); X <= R.right(); ++X) {
            const QColor C = Image.pixelColor(X, Y);
            if (std::abs(C.red() - Background.red()) + std::abs(C.green() - Background.green()) +
                    std::abs(C.blue() - Background.blue()) >
                120)
                Box |= QRect(X, Y, 1, 1);
        }
    return Box;
}

inline void ShowAndWait(QWidget& W) {
    W.show();
    W.activateWindow();
    (void)QTest::qWaitForWindowExposed(&W);
    QApplication::processEvents();
}
