// The main toolbar's layout on offscreen widgets, the tag shortcuts and
// the colours of tag menu items.
#include "ui/shell/MainForm.h"

#include "core/settings/Tags.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/tests/ShellTestWindow.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

class ToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellStateForTesting();
        ShellServicesTable() = TShellServices();
        Form = std::make_unique<TMainForm>();
        FirstIdlePending = false;
    }
    void TearDown() override {
        Form.reset();
        TagShortcuts.Clear();
        TMainForm::FActiveWindowQuery = {};
        ResetShellStateForTesting();
    }
    // A module toolbar of labelled buttons hosted in the main toolbar.
    QToolBar* HostModuleToolbar(int Buttons) {
        auto* bar = new QToolBar;
        QPixmap icon(16, 16);
        icon.fill(Qt::red);
        for (int i = 0; i < Buttons; ++i) {
            QAction* action = bar->addAction(QIcon(icon), QStringLiteral("Command %1").arg(i));
            qobject_cast<QToolButton*>(bar->widgetForAction(action))->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        Form->TBXToolbar2->addWidget(bar);
        return bar;
    }
    static QList<bool> Labels(QToolBar* Bar) {
        QList<bool> labels;
        for (QAction* action : Bar->actions())
            labels << (qobject_cast<QToolButton*>(Bar->widgetForAction(action))->toolButtonStyle() !=
                       Qt::ToolButtonIconOnly);
        return labels;
    }
    std::unique_ptr<TMainForm> Form;
};

TEST_F(ToolbarTest, theSearchBoxIsAtLeast205PixelsWide) {
    EXPECT_EQ(TMainForm::SearchBoxWidth(ScaleByDPI(1200)), ScaleByDPI(205));
    EXPECT_EQ(TMainForm::SearchBoxWidth(ScaleByDPI(1600)), std::max(ScaleByDPI(205), ScaleByDPI(600) * 3 / 4));
    FakeModule module(nullptr);
    auto* find = new QLineEdit(&module);
    find->setObjectName(QStringLiteral("FindCB"));
    Form->FActiveForm = &module;
    Form->resize(ScaleByDPI(1200), 600);
    Form->TBXToolbar2Resize();
    EXPECT_EQ(find->width(), ScaleByDPI(205));
    Form->FActiveForm = nullptr;
}

TEST_F(ToolbarTest, labelsGoFromTheRightAndComeBackFromTheLeft) {
    QToolBar* bar = HostModuleToolbar(4);
    const int full = TMainForm::ToolbarNeededWidth(bar);
    QToolButton* first = qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions().first()));
    const int labelWidth = first->sizeHint().width();
    first->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const int iconWidth = first->sizeHint().width();
    first->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    // Room for two labels.
    Form->LayoutModuleToolbar(bar, 2 * labelWidth + 2 * iconWidth + 2);
    EXPECT_EQ(Labels(bar), QList<bool>({true, true, false, false}));
    // Narrower: the second label goes too.
    Form->LayoutModuleToolbar(bar, labelWidth + 3 * iconWidth + 2);
    EXPECT_EQ(Labels(bar), QList<bool>({true, false, false, false}));
    // Wide again: all labels back, from the left.
    Form->LayoutModuleToolbar(bar, full + 100);
    EXPECT_EQ(Labels(bar), QList<bool>({true, true, true, true}));
}

TEST_F(ToolbarTest, removedItemsStayHiddenAndNegativeHelpNeverGetsALabel) {
    QToolBar* bar = HostModuleToolbar(3);
    bar->actions()[1]->setProperty("GroupIndex", -999);
    bar->actions()[0]->setProperty("HelpContext", -1);
    qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions()[0]))->setToolButtonStyle(Qt::ToolButtonIconOnly);
    Form->LayoutModuleToolbar(bar, 5000);
    EXPECT_FALSE(bar->actions()[1]->isVisible());
    EXPECT_EQ(Labels(bar), QList<bool>({false, true, true}));
}

TEST_F(ToolbarTest, aRenamedTagFreesItsActionAndMakesANewOne) {
    const TShortCut ctrlT = KeySequenceToShortCut(QKeySequence(Qt::CTRL | Qt::Key_T));
    TagShortcuts.SetValue(QStringLiteral("Work"), QString::number(ctrlT));
    TagShortcuts.SetValue(QStringLiteral("Broken"), QStringLiteral("abc"));
    TagShortcuts.SetValue(QStringLiteral("None"), QStringLiteral("0"));
    Form->UpdateTagShortcuts();
    ASSERT_EQ(Form->FTagActions.size(), 1);
    QPointer<QAction> work = Form->FTagActions.first();
    EXPECT_EQ(work->text(), QStringLiteral("Work"));
    EXPECT_EQ(work->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));

    TagShortcuts.Clear();
    TagShortcuts.SetValue(QStringLiteral("Office"), QString::number(ctrlT));
    Form->UpdateTagShortcuts();
    EXPECT_TRUE(work.isNull());
    ASSERT_EQ(Form->FTagActions.size(), 1);
    EXPECT_EQ(Form->FTagActions.first()->text(), QStringLiteral("Office"));
}

TEST_F(ToolbarTest, aTagShortcutGoesToTheActiveItemWindow) {
    struct TaggedItemWindow : TAppWindowForm {
        QStringList Tags;
        void AddTag(const QString& TagName) override { Tags << TagName; }
    } itemWindow;
    struct TaggedModule : FakeModule {
        using FakeModule::FakeModule;
        QStringList Tags;
        void AddTag(const QString& TagName) override { Tags << TagName; }
    } module(nullptr);
    Form->FActiveForm = &module;
    TMainForm::FActiveWindowQuery = [&]() -> QWidget* { return &itemWindow; };
    Form->TagShortcutExecute(QStringLiteral("Work"));
    EXPECT_EQ(itemWindow.Tags, QStringList({QStringLiteral("Work")}));
    EXPECT_TRUE(module.Tags.isEmpty());
    TMainForm::FActiveWindowQuery = [&]() -> QWidget* { return Form.get(); };
    Form->TagShortcutExecute(QStringLiteral("Home"));
    EXPECT_EQ(module.Tags, QStringList({QStringLiteral("Home")}));
    Form->FActiveForm = nullptr;
}

TEST_F(ToolbarTest, tagMenuTextIsBlackOnLightTagsAndWhiteOnDarkOnes) {
    const QColor own(Qt::darkGreen);
    // Colours in the stored order 0x00BBGGRR.
    EXPECT_EQ(TMainForm::TagMenuFontColor(0x0000FFFF, own), QColor(Qt::black)); // yellow
    EXPECT_EQ(TMainForm::TagMenuFontColor(0x00800000, own), QColor(Qt::white)); // dark blue
    EXPECT_EQ(TMainForm::TagMenuFontColor(0x1FFFFFFF, own), own);
}

} // namespace
} // namespace vexashelltest
