#include "core/utils/DesktopServices.h"
#include "ui/foundation/widgets/PopListForm.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// An editor that counts the keys it gets.
class PopListEditor : public QTextEdit {
public:
    using QTextEdit::QTextEdit;
    QList<int> Keys;

protected:
    void keyPressEvent(QKeyEvent* Event) override {
        Keys << Event->key();
        QTextEdit::keyPressEvent(Event);
    }
};

struct PopListChoice {
    int Index;
    qint64 Object;
    QString Word;
    bool operator==(const PopListChoice&) const = default;
};

class PopListFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetPixelsPerInch(96);
        auto* layout = new QVBoxLayout(&Window);
        layout->addWidget(Editor);
        layout->addWidget(Button);
        Window.move(40, 40);
        Window.show();
        QApplication::setActiveWindow(&Window);
        Editor->setFocus();
        QCoreApplication::processEvents();
        List = new TPopListForm(&Window, Editor);
        List->FSymbol = TPopListForm::ModeTags;
        List->FList = {{"work", 0}, {"world", 0}, {"home", 0}};
        List->FOnItemSelected = [this](TPopListForm*, int Index, qint64 Object, const QString& Word) {
            Chosen.push_back({Index, Object, Word});
        };
    }
    void TearDown() override { delete List.data(); }
    void Feed(const QString& Typed) {
        for (const QChar c : Typed)
            List->CheckAndShowList(c, QPoint(100, 100), 16);
        Settle();
    }
    // The owner window keeps (or takes back) the activation.
    void Settle() {
        QCoreApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == &Window; }, 5000));
        QCoreApplication::processEvents();
    }
    QStringList Rows() const {
        QStringList rows;
        for (const TPopListEntry& e : List->Rows())
            rows << e.Text;
        return rows;
    }

    QWidget Window;
    PopListEditor* Editor = new PopListEditor(&Window);
    QPushButton* Button = new QPushButton(QStringLiteral("b"), &Window);
    QPointer<TPopListForm> List;
    std::vector<PopListChoice> Chosen;
};

TEST_F(PopListFormTest, typedWordOffersMatchesAndEnterHandsTheFirstOver) {
    Feed("wo");
    ASSERT_TRUE(List->isVisible());
    EXPECT_EQ(Rows(), QStringList({"work", "world"}));
    EXPECT_EQ(List->ListLB()->currentRow(), 0);
    EXPECT_EQ(List->pos(), QPoint(100, 100));
    EXPECT_EQ(CurrentPopList(), List);
    // Never the focus: the editor keeps it.
    EXPECT_EQ(QApplication::focusWidget(), Editor);
    EXPECT_TRUE(List->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(List->windowFlags() & Qt::WindowDoesNotAcceptFocus);

    Editor->Keys.clear();
    QTest::keyClick(Editor, Qt::Key_Down);
    EXPECT_EQ(List->ListLB()->currentRow(), 1);
    QTest::keyClick(Editor, Qt::Key_Down); // stops at the last
    QTest::keyClick(Editor, Qt::Key_Up);
    QTest::keyClick(Editor, Qt::Key_Up); // stops at the first
    EXPECT_EQ(List->ListLB()->currentRow(), 0);
    QTest::keyClick(Editor, Qt::Key_Return);
    EXPECT_TRUE(Editor->Keys.isEmpty()); // all eaten
    EXPECT_EQ(Chosen, std::vector<PopListChoice>({{0, 0, "wo"}}));
    EXPECT_EQ(Editor->toPlainText(), ""); // no line break reached the editor
    EXPECT_FALSE(List->isVisible());
    EXPECT_EQ(CurrentPopList(), nullptr);
    // The word is done and its trigger with it: the list is freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(List.isNull());

    // The next Enter belongs to the editor again.
    QTest::keyClick(Editor, Qt::Key_Return);
    EXPECT_EQ(Editor->Keys, QList<int>({Qt::Key_Return}));
    EXPECT_EQ(Chosen.size(), 1u);
}

TEST_F(PopListFormTest, escapeIsEatenOnceAndOtherEndKeysPassOn) {
    List->FSymbol = TPopListForm::ModeTagChips; // kept between words
    Feed("h");
    ASSERT_TRUE(List->isVisible());
    Editor->Keys.clear();
    QTest::keyClick(Editor, Qt::Key_Escape);
    EXPECT_FALSE(List->isVisible());
    EXPECT_TRUE(Editor->Keys.isEmpty());
    EXPECT_TRUE(Chosen.empty());
    QTest::keyClick(Editor, Qt::Key_Escape);
    EXPECT_EQ(Editor->Keys, QList<int>({Qt::Key_Escape}));

    Feed("w");
    ASSERT_TRUE(List->isVisible());
    Editor->Keys.clear();
    QTest::keyClick(Editor, Qt::Key_Left); // closes, and the caret still moves
    EXPECT_FALSE(List->isVisible());
    EXPECT_EQ(Editor->Keys, QList<int>({Qt::Key_Left}));
    EXPECT_TRUE(Chosen.empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(List.isNull());
}

TEST_F(PopListFormTest, aWindowShortcutDoesNotTakeTheListsKeys) {
    int fired = 0;
    auto* close = new QAction(&Window);
    close->setShortcut(Qt::Key_Escape);
    Window.addAction(close);
    QObject::connect(close, &QAction::triggered, close, [&fired] { ++fired; });
    Feed("w");
    ASSERT_TRUE(List->isVisible());
    QTest::keyClick(Editor, Qt::Key_Escape);
    EXPECT_FALSE(List->isVisible());
    EXPECT_EQ(fired, 0);
}

TEST_F(PopListFormTest, anUnknownWordIsReportedWhenEnded) {
    List->FUnknownWords = true;
    Feed("newtag");
    EXPECT_FALSE(List->isVisible());
    EXPECT_FALSE(List->CheckKeyDown(Qt::Key_Space));
    EXPECT_EQ(Chosen, std::vector<PopListChoice>({{-1, 0, "newtag"}}));
    EXPECT_EQ(List->FCurWord, "");
    EXPECT_EQ(List->FSymbol, TPopListForm::ModeNone);

    // Suggestions may hold blanks: the word goes on.
    QSignalBlocker keep(List);
    auto* other = new TPopListForm(&Window, Editor);
    QPointer<TPopListForm> guard(other);
    other->FSymbol = TPopListForm::ModeSuggestions;
    other->FCurWord = "new";
    other->CheckKeyDown(Qt::Key_Space);
    EXPECT_EQ(other->FCurWord, "new");
    EXPECT_EQ(other->FSymbol, TPopListForm::ModeSuggestions);
    delete guard.data();
}

TEST_F(PopListFormTest, backspaceOverTheTriggerFreesTheList) {
    Feed("w");
    ASSERT_TRUE(List->isVisible());
    List->CheckAndShowList(QChar(8), QPoint(100, 100), 16);
    EXPECT_FALSE(List->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(List.isNull());
    List->CheckAndShowList(QChar(8), QPoint(100, 100), 16); // the # itself
    EXPECT_EQ(List->FSymbol, TPopListForm::ModeNone);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(List.isNull());
}

TEST_F(PopListFormTest, twelveCandidatesShowEightRowsAndAScrollBar) {
    List->FList.clear();
    for (int i = 0; i < 12; ++i)
        List->FList.push_back({QStringLiteral("tag%1").arg(i % 10), 0});
    Feed("t");
    ASSERT_TRUE(List->isVisible());
    const int rowHeight = List->fontMetrics().height() + 3;
    EXPECT_EQ(List->height(), 7 + 8 * rowHeight);
    const int wide = List->width();
    List->FList.resize(8);
    List->CheckAndShowList(QStringLiteral("t"), QPoint(), 16);
    EXPECT_EQ(List->height(), 7 + 8 * rowHeight);
    EXPECT_EQ(wide - List->width(), List->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, List->ListLB()));

    // Flagged words are measured (and drawn) bold.
    List->FList = {{"mmmmmmmm", 0}};
    List->CheckAndShowList(QStringLiteral("m"), QPoint(), 16);
    const int plainWidth = List->width();
    List->FList = {{"mmmmmmmm", PopListBoldFirst}};
    List->CheckAndShowList(QStringLiteral("m"), QPoint(), 16);
    QFont bold = List->ListLB()->font();
    bold.setBold(true);
    EXPECT_EQ(List->width() - plainWidth,
              QFontMetrics(bold).horizontalAdvance("mmmmmmmm") - List->fontMetrics().horizontalAdvance("mmmmmmmm"));
}

TEST_F(PopListFormTest, nearTheBottomTheListOpensAboveTheLine) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint caret(100, screen.bottom() - 10);
    List->CheckAndShowList(QChar('w'), caret, 16);
    Settle();
    ASSERT_TRUE(List->isVisible());
    EXPECT_EQ(List->y(), caret.y() - 16 - List->height());
    EXPECT_EQ(List->x(), 100);
}

TEST_F(PopListFormTest, anOwnerSuppliesTheCandidates) {
    List->FSymbol = TPopListForm::ModePeople;
    QStringList asked;
    List->FOnUpdateList = [&asked](TPopListForm*, const QString& Prefix, TPopListEntries& Out) {
        asked << Prefix;
        Out = {{Prefix + "ina", 7}, {Prefix + "ora", 8}};
    };
    Feed("N");
    EXPECT_EQ(asked, QStringList({"N"}));
    EXPECT_EQ(Rows(), QStringList({"Nina", "Nora"}));
    List->CheckKeyDown(Qt::Key_Down);
    EXPECT_TRUE(List->CheckKeyDown(Qt::Key_Enter));
    EXPECT_EQ(Chosen, std::vector<PopListChoice>({{1, 8, "N"}}));
    // People mode ends with the word: the list is freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(List.isNull());
}

TEST_F(PopListFormTest, clicksOnARowAcceptItAndOutsideCloseIt) {
    List->FSymbol = TPopListForm::ModeTagChips; // kept between words
    Feed("wor");
    ASSERT_TRUE(List->isVisible());
    QWidget* viewport = List->ListLB()->viewport();
    const QPoint second = List->ListLB()->visualItemRect(List->ListLB()->item(1)).center();
    auto mouse = [](QWidget* W, QEvent::Type Type, QPoint Pos) {
        QMouseEvent event(Type, QPointF(Pos), QPointF(W->mapToGlobal(Pos)), Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(W, &event);
    };
    mouse(viewport, QEvent::MouseMove, second);
    EXPECT_EQ(List->ListLB()->currentRow(), 1);
    mouse(viewport, QEvent::MouseButtonPress, second);
    EXPECT_TRUE(List->isVisible());
    mouse(viewport, QEvent::MouseButtonRelease, second);
    EXPECT_EQ(Chosen, std::vector<PopListChoice>({{1, 0, "wor"}}));
    EXPECT_FALSE(List->isVisible());
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), Editor);

    Feed("h");
    ASSERT_TRUE(List->isVisible());
    mouse(Button, QEvent::MouseButtonPress, QPoint(2, 2));
    EXPECT_FALSE(List->isVisible());
    EXPECT_EQ(List->FCurWord, "");
    EXPECT_EQ(Chosen.size(), 1u);
}

TEST_F(PopListFormTest, theBottomRightCornerResizes) {
    Feed("w");
    ASSERT_TRUE(List->isVisible());
    const QSize before = List->size();
    const QPoint corner(List->width() - 2, List->height() - 2);
    auto mouse = [this](QEvent::Type Type, QPoint Pos, Qt::MouseButtons Buttons) {
        QMouseEvent event(Type, QPointF(Pos), QPointF(List->mapToGlobal(Pos)),
                          Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(List, &event);
    };
    mouse(QEvent::MouseButtonPress, corner, Qt::LeftButton);
    mouse(QEvent::MouseMove, corner + QPoint(30, 20), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, corner + QPoint(30, 20), Qt::NoButton);
    EXPECT_EQ(List->size(), before + QSize(30, 20));
    EXPECT_TRUE(List->FAfterResize);
}

} // namespace
