// The dark style switches the whole application: style, palette, and what
// new widgets inherit.
#include "ui/foundation/DarkStyle.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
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

namespace {

double DarkStyleLuminance(QColor c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The strongest contrast against Background among the pixels that differ
// between the two pictures of the same place, measured in the second.
double DarkStyleChangeContrast(const QImage& A, const QImage& B, QColor Background) {
    const double back = DarkStyleLuminance(Background);
    double best = 1.0;
    for (int y = 0; y < std::min(A.height(), B.height()); ++y)
        for (int x = 0; x < std::min(A.width(), B.width()); ++x) {
            if (A.pixel(x, y) == B.pixel(x, y)) continue;
            const double l = DarkStyleLuminance(QColor(B.pixel(x, y)));
            best = std::max(best, (std::max(l, back) + 0.05) / (std::min(l, back) + 0.05));
        }
    return best;
}

} // namespace

TEST(DarkStyle, aFocusedButtonAndFieldShowAFrameThatStandsOutFromTheWindow) {
    const QString oldStyle = QApplication::style()->name();
    const QPalette oldPalette = QApplication::palette();
    ApplyDarkStyle();
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        // Without a caret: only the focus mark tells the focused field.
        field->setReadOnly(true);
        auto* button = new QPushButton(QStringLiteral("OK"), &window);
        auto* other = new QPushButton(QStringLiteral("Cancel"), &window);
        layout->addWidget(field);
        layout->addWidget(button);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
        // What the window shows around each control, frame margin included.
        const auto around = [&](QWidget* W) { return window.grab(W->geometry().adjusted(-4, -4, 4, 4)).toImage(); };
        const QImage fieldPlain = around(field);
        const QImage buttonPlain = around(button);
        // Reached by the keyboard, as a user without a mouse does.
        QTest::keyClick(&window, Qt::Key_Tab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
        const QImage fieldFocused = around(field);
        QTest::keyClick(&window, Qt::Key_Tab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }));
        const QImage buttonFocused = around(button);
        const QColor back = QApplication::palette().color(QPalette::Window);
        // At least the 3:1 that non-text marks need to be seen.
        EXPECT_GE(DarkStyleChangeContrast(fieldPlain, fieldFocused, back), 3.0);
        EXPECT_GE(DarkStyleChangeContrast(buttonPlain, buttonFocused, back), 3.0);
        // Back in the light style the frame goes.
        ApplyLightStyle();
        EXPECT_EQ(DarkStyleFocusFrame(), nullptr);
    }
    QApplication::setStyle(QStyleFactory::create(oldStyle));
    QApplication::setPalette(oldPalette);
}
