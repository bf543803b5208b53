// The dark style switches the whole application: style, palette, and what
// new widgets inherit.
#include "ui/foundation/DarkStyle.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>

TEST(DarkStyle, switchesTheApplicationToADarkFusionPalette) {
    const QString oldStyle = QApplication::style()->name();
    const QPalette oldPalette = QApplication::palette();

    ApplyDarkStyle();
    EXPECT_TRUE(DarkStyleActive());
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    const QPalette p = QApplication::palette();
    EXPECT_LT(p.color(QPalette::Window).lightness(), 100);
    EXPECT_LT(p.color(QPalette::Base).lightness(), 100);
    EXPECT_GT(p.color(QPalette::WindowText).lightness(), 180);
    EXPECT_GT(p.color(QPalette::Text).lightness(), 180);
    // Disabled text stays readable but set apart from enabled text.
    EXPECT_LT(p.color(QPalette::Disabled, QPalette::Text).lightness(), p.color(QPalette::Text).lightness());
    QLabel label(QStringLiteral("x"));
    EXPECT_EQ(label.palette().color(QPalette::Window), p.color(QPalette::Window));

    QApplication::setStyle(QStyleFactory::create(oldStyle));
    QApplication::setPalette(oldPalette);
}
