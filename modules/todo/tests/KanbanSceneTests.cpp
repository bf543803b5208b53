// The Kanban board on a real X server (Xvfb): a card in each column, the
// overdue one with a category, the window's picture read back from the
// server and written to the test output folder.

#include "modules/todo/KanbanFrame.h"

#include "core/items/Category.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString KanbanSceneOutputFolder() {
    const QString folder = qEnvironmentVariable("VEXA_TEST_OUTPUT_DIR", QDir::tempPath());
    QDir().mkpath(folder);
    return folder;
}

class KanbanSceneTest : public vexatest::ToDoDBTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
        ToDoDBTest::SetUp();
        SetLangTexts({{5100, QStringLiteral("To do")},
                      {5101, QStringLiteral("In progress")},
                      {1914, QStringLiteral("Completed")}});
        SetPixelsPerInch(96);
        ApplyLightStyle();
        Settings::ToDos::DisplCat = 0;
        List = std::make_unique<TToDoList>(*DB);
        Board = std::make_unique<TKanbanFrame>();
        Board->resize(900, 300);
    }
    void TearDown() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        Board.reset();
        List.reset();
        Settings::ToDos::DisplCat.Reset();
        SetPixelsPerInch(0);
        ToDoDBTest::TearDown();
    }
    TToDo* Make(const QString& Title, int Completion, double Due = 0) {
        TToDo* todo = List->AddNew();
        todo->SetTitle(Title);
        if (Due) todo->SetEndTime(TDateTime(Due));
        todo->SetCompletion(Completion);
        todo->Store(false);
        return todo;
    }
    // The board's window as the X server holds it.
    QImage Grab() {
        return Board->screen()->grabWindow(Board->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    std::unique_ptr<TToDoList> List;
    std::unique_ptr<TKanbanFrame> Board;
};

TEST_F(KanbanSceneTest, theBoardOnTheServerShowsEachColumnsCardWithItsFill) {
    TToDo* late = Make(QStringLiteral("An overdue report"), -1, Now.Value() - 1);
    late->Category().SetidCategory(3);
    late->Category().SetColor(0x30C0F0); // orange
    Make(QStringLiteral("Half done"), 50);
    Make(QStringLiteral("Finished"), 100);
    Make(QStringLiteral("Later"), -1, Now.Value() + 3);
    Board->BeginUpdate();
    for (qsizetype i = 0; i < List->Count(); ++i)
        Board->AddToDo(List->Get(i));
    Board->Sort();
    Board->RemeasureNodes();
    Board->EndUpdate();
    Board->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Board.get()));

    // Where each column's first card is filled, in the window's coordinates.
    const auto cardPoint = [&](TKanbanColumn Column) {
        QTreeView* tree = Board->Tree(Column);
        const QRect row = tree->visualRect(tree->model()->index(0, 0));
        return tree->viewport()->mapTo(Board.get(), QPoint(8, row.center().y()));
    };
    const QColor orange = ToQColor(ColorToRGB(TColor(0x30C0F0)));
    const QColor window = ToQColor(ColorToRGB(clWindow));
    const QColor face = ToQColor(ColorToRGB(clBtnFace));
    QImage image;
    // The server's picture follows the painting; wait until it shows the cards.
    ASSERT_TRUE(vexauitest::SpinUntil(
        [&] {
            image = Grab();
            return image.pixelColor(cardPoint(TKanbanColumn::InProgress)) == orange;
        },
        10000));
    image.save(KanbanSceneOutputFolder() + QStringLiteral("/kanban-board.png"));
    EXPECT_EQ(Board->Caption(TKanbanColumn::InProgress)->text(), QStringLiteral("IN PROGRESS 2"));
    EXPECT_EQ(image.pixelColor(cardPoint(TKanbanColumn::ToDo)), window);
    EXPECT_EQ(image.pixelColor(cardPoint(TKanbanColumn::Completed)), window);
    // Between the cards' left edge and the tree's, the column's face.
    const QPoint beside = cardPoint(TKanbanColumn::ToDo) - QPoint(6, 0);
    EXPECT_EQ(image.pixelColor(beside), face);
}

} // namespace
