// Toolbar layout strings: reading and applying them in plain and module mode.
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/ToolbarLayout.h"

#include <QAction>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

QAction* LayoutTestButton(QToolBar& Bar, qint64 Tag, int GroupIndex = 3) {
    QAction* a = Bar.addAction(QString::number(Tag));
    TMenuItemData data;
    data.Tag = Tag;
    SetMenuItemData(a, data);
    SetToolbarGroupIndex(a, GroupIndex);
    return a;
}

// Visible items as a text: tags, "|" for lines, "_" for gaps.
QString LayoutTestShown(QToolBar& Bar) {
    QStringList out;
    for (QAction* a : Bar.actions()) {
        if (!a->isVisible()) continue;
        if (IsToolbarGap(a))
            out << QStringLiteral("_");
        else if (a->isSeparator())
            out << QStringLiteral("|");
        else
            out << QString::number(MenuItemData(a).Tag);
    }
    return out.join(u' ');
}

// A module toolbar: a fixed button and separator, then the module's buttons.
void LayoutTestModuleBar(QToolBar& Bar) {
    LayoutTestButton(Bar, -1000, 0);
    Bar.addSeparator();
    for (qint64 tag : {-413, -415, -825, 825, -1922, -527})
        LayoutTestButton(Bar, tag, 3);
}

} // namespace

TEST(ToolbarLayout, PlainModeRoundTripKeepsTheToolbar) {
    QToolBar bar;
    for (qint64 tag : {11, 12, 13}) LayoutTestButton(bar, tag);
    SetToolbarLayout(&bar, QStringLiteral("12,0,11,3,13"), false, true);
    EXPECT_EQ(LayoutTestShown(bar), QStringLiteral("12 _ 11 | 13"));
    const QString layout = GetToolbarLayout(&bar, true);
    EXPECT_EQ(layout, QStringLiteral("12,0,11,3,13"));
    SetToolbarLayout(&bar, layout, false, true);
    EXPECT_EQ(GetToolbarLayout(&bar, true), layout);
    EXPECT_EQ(LayoutTestShown(bar), QStringLiteral("12 _ 11 | 13"));
}

TEST(ToolbarLayout, TablesOfLayouts) {
    struct Case {
        const char* Layout;
        bool Plain;
        const char* Shown;
        const char* Read;
    };
    const Case cases[] = {
        // A missing tag and junk are ignored, unnamed buttons hidden.
        {"12, 99 x -1", true, "12", "12"},
        {"empty", true, "", "empty"},
        {"", true, "", "empty"},
        // A tag named twice stays at its first mention.
        {"13,11,13", true, "13 11", "13,11"},
        {"\"11\" 13", true, "11 13", "11,13"},
    };
    for (const Case& c : cases) {
        QToolBar bar;
        for (qint64 tag : {11, 12, 13}) LayoutTestButton(bar, tag);
        SetToolbarLayout(&bar, QString::fromLatin1(c.Layout), false, c.Plain);
        EXPECT_EQ(LayoutTestShown(bar), QString::fromLatin1(c.Shown)) << c.Layout;
        EXPECT_EQ(GetToolbarLayout(&bar, c.Plain), QString::fromLatin1(c.Read)) << c.Layout;
    }
}

TEST(ToolbarLayout, ModuleModeKeepsTheFixedPartAndPairsPartners) {
    struct Case {
        const char* Layout;
        const char* Shown;
        const char* Read;
    };
    const Case cases[] = {
        {"-825", "-1000 | -825 825 _", "-825"},
        // Partners never stand in the layout themselves.
        {"825,-413", "-1000 | -413 _", "-413"},
        {"empty", "-1000 | _", "empty"},
        {"-413,2,-415,-1922", "-1000 | -413 _ -415 -1922 _", "-413,2,-415,-1922"},
        // The closing separator is not written; one before it is.
        {"-413,0", "-1000 | -413 _ _", "-413,0"},
    };
    for (const Case& c : cases) {
        QToolBar bar;
        LayoutTestModuleBar(bar);
        SetToolbarLayout(&bar, QString::fromLatin1(c.Layout), false, false);
        EXPECT_EQ(LayoutTestShown(bar), QString::fromLatin1(c.Shown)) << c.Layout;
        const QString read = GetToolbarLayout(&bar, false);
        EXPECT_EQ(read, QString::fromLatin1(c.Read)) << c.Layout;
        EXPECT_FALSE(read.split(u',').contains(QStringLiteral("825"))) << c.Layout;
        // Applying what was read gives the same layout again.
        SetToolbarLayout(&bar, read, false, false);
        EXPECT_EQ(GetToolbarLayout(&bar, false), read) << c.Layout;
    }
}

TEST(ToolbarLayout, ModuleModeGroupsAndHiddenButtons) {
    QToolBar bar;
    LayoutTestModuleBar(bar);
    SetToolbarGroupIndex(bar.actions()[3], -3); // -415 with a negative group
    SetToolbarLayout(&bar, QStringLiteral("-413,2,-415"), false, false);
    const QList<QAction*> items = bar.actions();
    EXPECT_EQ(ToolbarGroupIndex(items[0]), 0);
    EXPECT_EQ(ToolbarGroupIndex(items[2]), 3);
    EXPECT_EQ(ToolbarGroupIndex(items[4]), -2);
    // Hidden buttons carry 999 with their sign and are not written.
    const int hidden = IndexOfTag(&bar, -527);
    ASSERT_GE(hidden, 0);
    EXPECT_EQ(ToolbarGroupIndex(items[hidden]), 999);
    EXPECT_FALSE(items[hidden]->isVisible());
    EXPECT_EQ(GetToolbarLayout(&bar, false), QStringLiteral("-413,2,-415"));
}

TEST(ToolbarLayout, IndexOfTagFindsTheFirstItem) {
    QToolBar bar;
    LayoutTestButton(bar, 5);
    bar.addSeparator();
    LayoutTestButton(bar, 7);
    LayoutTestButton(bar, 7);
    EXPECT_EQ(IndexOfTag(&bar, 7), 2);
    EXPECT_EQ(IndexOfTag(&bar, 8), -1);
    EXPECT_EQ(IndexOfTag(nullptr, 7), -1);
}
