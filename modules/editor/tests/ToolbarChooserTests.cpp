// The toolbar button chooser offscreen: it lists the buttons but never the
// overflow submenus, a click toggles through the handler while it stays
// open, a press outside closes it and one in its rows list does not; the
// overflow copies mirror their buttons.
#include "modules/editor/ToolbarChooser.h"
#include "ui/foundation/PickMenus.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Adds a button the way the chooser reads one: the text sits on the action, while the tag and help
// context go into its menu item data. help stays 0 for plain buttons.
QAction* Tagged(QToolBar& bar, const QString& text, qint64 tag, int help = 0) {
    QAction* a = bar.addAction(text);
    TMenuItemData d;
    d.Tag = tag;
    d.HelpContext = help;
    SetMenuItemData(a, d);
    return a;
}

// Sends the press straight to the widget, so any event filter has run when this returns. The
// global position is mapped from the widget, for code that tests by screen position.
void Press(QWidget* w) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

TEST(ToolbarChooserTest, listsButtonsWithoutOverflowMenusAndTogglesWhileOpen) {
    QToolBar bar;
    Tagged(bar, QStringLiteral("Bold"), -450);
    QAction* italic = Tagged(bar, QStringLiteral("Italic"), -451);
    bar.addSeparator();
    Tagged(bar, QStringLiteral("More"), -999, 99);
    Tagged(bar, QStringLiteral("Last"), -998, 100);
    Tagged(bar, QStringLiteral("Style box"), -696);
    // Hiding the button must not drop it from the chooser. It stays listed and is merely
    // unchecked, which the {true, false, true} below proves.
    italic->setVisible(false);
    TSelTBItemsDialog d;
    std::vector<qint64> clicked;
    // A null action is recorded as 0, so it could not pass for a button's tag.
    d.FOnSelectClick = [&](QAction* a) { clicked.push_back(a ? MenuItemData(a).Tag : 0); };
    d.Fill(&bar, nullptr);
    QStringList texts;
    std::vector<bool> checked;
    for (QAction* a : d.ItemsTB->actions())
        if (!a->isSeparator()) {
            texts << a->text();
            checked.push_back(a->isChecked());
        }
    // Five buttons went in. The two with help contexts 99 and 100 are left out, which leaves Bold,
    // Italic and Style box.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("Bold"));
    EXPECT_EQ(texts[1], QStringLiteral("Italic"));
    EXPECT_EQ(checked, (std::vector<bool>{true, false, true}));
    // With the caller's hidden list the list decides.
    const QStringList hidden{QStringLiteral("450")};
    // The entry "450" stands for the button tagged -450, so the sign is dropped in this list. Bold
    // is visible on the bar and still comes out unchecked.
    d.Fill(&bar, &hidden);
    EXPECT_FALSE(d.ItemsTB->actions().first()->isChecked());

    d.show();
    // Bold starts unchecked after the second Fill(), so one trigger must report -450 and leave it
    // checked.
    d.ItemsTB->actions().first()->trigger();
    EXPECT_EQ(clicked, (std::vector<qint64>{-450}));
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.ItemsTB->actions().first()->isChecked());
}

TEST(ToolbarChooserTest, aPressInTheRowsListKeepsItOpenAPressOutsideClosesIt) {
    QToolBar bar;
    Tagged(bar, QStringLiteral("Bold"), -450);
    QWidget desktop;
    desktop.resize(50, 50);
    desktop.move(900, 900);
    desktop.show();
    bool multiline = false;
    TSelTBItemsDialog d;
    int calls = 0;
    // Counts just the calls with a null action, which is how a change of the row count is told
    // apart from a button click.
    d.FOnSelectClick = [&](QAction* a) { calls += a == nullptr; };
    d.FMultiline = &multiline;
    d.Fill(&bar, nullptr);
    d.show();
    d.NumRowsCB->showPopup();
    // The popup list is a window of its own, outside the dialog's rectangle, yet a press there
    // belongs to the dialog.
    Press(d.NumRowsCB->view()->viewport());
    EXPECT_TRUE(d.isVisible());
    d.NumRowsCB->hidePopup();
    // Choosing more rows stores it and tells the caller.
    d.NumRowsCB->setCurrentIndex(1);
    d.NumRowsCBClick();
    EXPECT_TRUE(multiline);
    EXPECT_EQ(calls, 1);
    // The same choice again changes nothing, so the caller must not be told twice.
    d.NumRowsCBClick();
    EXPECT_EQ(calls, 1);
    Press(&desktop);
    EXPECT_FALSE(d.isVisible());
}

TEST(ToolbarChooserTest, overflowCopiesMirrorTheirButtons) {
    QToolBar bar;
    QAction* bold = Tagged(bar, QStringLiteral("Bold"), -450);
    QMenu more;
    QAction* copy = more.addAction(QStringLiteral("Bold"));
    TMenuItemData d;
    d.Tag = -450;
    SetMenuItemData(copy, d);
    QAction* orphan = more.addAction(QStringLiteral("None"));
    // No button on the bar has this tag, so the copy has nothing to mirror and must come out
    // disabled.
    d.Tag = -12345;
    SetMenuItemData(orphan, d);
    bold->setEnabled(false);
    LastMoreSMIPopup(&more, &bar);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(orphan->isEnabled());
    bold->setEnabled(true);
    // The state is taken over at each popup, so the second call has to undo the first.
    LastMoreSMIPopup(&more, &bar);
    EXPECT_TRUE(copy->isEnabled());
}

} // namespace
