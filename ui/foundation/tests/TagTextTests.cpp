/*
 * Sends mouse events to a TTagText label and checks where link clicks go, which cursor is shown
 * and when the label repaints. TagTextFixture shows a label whose caption starts with a link and
 * works out points on and beside it from the label's font. TagTextHandOffRecorder replaces the
 * process-wide desktop hand-off while it lives, so a test creates it before the first click. A
 * clicked link then ends in the OnURLClick handler or, without one, in the recorder's list.
 */
#include "ui/foundation/widgets/TagText.h"

#include "core/utils/DesktopServices.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

class TagTextPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) ++Paints;
        // False lets the event go on to the label; the filter only counts.
        return false;
    }
};

// Collects what would go to the desktop instead of opening it.
struct TagTextHandOffRecorder {
    QStringList Opened;
    TagTextHandOffRecorder() {
        SetDesktopHandOff({[this](const QUrl& Url) {
                               Opened << Url.toString();
                               return true;
                           },
            [this](const QString& Program, const QStringList&) {
                Opened << Program;
                return true;
            }});
    }
    // The functions set above hold this object's address, so they must not stay installed after it
    // is gone.
    ~TagTextHandOffRecorder() { SetDesktopHandOff({}); }
};

void TagTextClick(QWidget* Widget, QPoint Pos) {
    const QPointF global = Widget->mapToGlobal(QPointF(Pos));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(Pos), global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(Widget, &press);
    // On release the left button is the cause but no longer held, hence NoButton as the state.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(Pos), global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(Widget, &release);
}

struct TagTextFixture {
    TTagText Label;
    TagTextFixture() {
        QFont font = Label.font();
        // A fixed pixel size keeps y = 8, used by both points, inside the first line of text.
        font.setPixelSize(14);
        Label.setFont(font);
        Label.resize(300, 60);
        Label.SetCaption("<a href=\"mailto:user@localhost\">link</a> and plain text");
        Label.show();
        // Lets the first paint happen now, so that it is not counted by a test that counts
        // repaints.
        QCoreApplication::processEvents();
    }
    // The width of "l" plus 2 pixels lies just behind the first letter, inside "link".
    QPoint OnLink() const { return QPoint(QFontMetrics(Label.font()).horizontalAdvance("l") + 2, 8); }
    QPoint Beside() const {
        return QPoint(QFontMetrics(Label.font()).horizontalAdvance("link and pla"), 8);
    }
};

} // namespace

TEST(TagText, clickOutsideALinkDoesNothing) {
    TagTextHandOffRecorder handOff;
    TagTextFixture f;
    QStringList clicked;
    f.Label.OnURLClick = [&](TTagText*, const QString& Url) { clicked << Url; };
    TagTextClick(&f.Label, f.Beside());
    // Inside the 300 x 60 label, but below and to the right of the text.
    TagTextClick(&f.Label, QPoint(290, 50));
    EXPECT_TRUE(clicked.isEmpty());
    f.Label.OnURLClick = nullptr;
    TagTextClick(&f.Label, f.Beside());
    EXPECT_TRUE(handOff.Opened.isEmpty());
}

TEST(TagText, clickOnALinkGoesToTheHandlerOrElseTheDesktop) {
    TagTextHandOffRecorder handOff;
    TagTextFixture f;
    QStringList clicked;
    f.Label.OnURLClick = [&](TTagText* Sender, const QString& Url) {
        EXPECT_EQ(Sender, &f.Label);
        clicked << Url;
    };
    TagTextClick(&f.Label, f.OnLink());
    EXPECT_EQ(clicked, QStringList({"mailto:user@localhost"}));
    EXPECT_TRUE(handOff.Opened.isEmpty());
    f.Label.OnURLClick = nullptr;
    TagTextClick(&f.Label, f.OnLink());
    EXPECT_EQ(handOff.Opened, QStringList({"mailto:user@localhost"}));
}

TEST(TagText, handCursorOnlyOverLinks) {
    TagTextFixture f;
    QMouseEvent move(QEvent::MouseMove, QPointF(f.OnLink()), f.Label.mapToGlobal(QPointF(f.OnLink())), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&f.Label, &move);
    EXPECT_EQ(f.Label.cursor().shape(), Qt::PointingHandCursor);
    QMouseEvent away(QEvent::MouseMove, QPointF(f.Beside()), f.Label.mapToGlobal(QPointF(f.Beside())), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&f.Label, &away);
    EXPECT_EQ(f.Label.cursor().shape(), Qt::ArrowCursor);
}

TEST(TagText, sameLineSpacingDoesNotRepaint) {
    TagTextFixture f;
    TagTextPaintCounter counter;
    f.Label.installEventFilter(&counter);
    // 2 is the spacing the label already has, and the next line sets the present colour again;
    // neither may cause a paint.
    f.Label.SetLineSpacing(2);
    f.Label.SetURLColor(f.Label.URLColor());
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.Paints, 0);
    f.Label.SetLineSpacing(6);
    // No events are processed in between: a changed spacing repaints before the setter returns.
    EXPECT_GE(counter.Paints, 1);
    EXPECT_EQ(f.Label.LineSpacing(), 6);
    EXPECT_EQ(f.Label.EffectiveURLColor(), 0xFF0000);
}
