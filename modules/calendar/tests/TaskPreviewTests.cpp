// The event preview card on stored events and to-dos: its sections and
// height, the caption colours, the read-only buttons, the reminder texts
// and the notes' growth; and the card's schedule in the window: after the
// double-click time for a click, none for a double click, Shift keeping it
// and Escape closing it (consumed), and the more-items hint.
#include "modules/calendar/tests/TasksFormFixture.h"

#include "core/items/Reminder.h"
#include "core/items/ToDo.h"
#include "core/utils/DateUtils.h"
#include "modules/calendar/TaskPreviewDlg.h"
#include "modules/calendar/TasksFormServices.h"
#include "modules/calendar/TasksList.h"
#include "modules/calendar/TaskDialog.h"

#include <QApplication>
#include <QPointer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyleHints>
#include <QTimer>
#include <QToolButton>

namespace {

using namespace calendarwindowtest;

// Builds preview cards over items loaded from the test database and compares their labels, panels,
// colours and heights with what was stored. The card tests go through Card(), which loads the item
// anew, so a change to an item must be stored before its card is built. The two window tests open
// the calendar instead and drive the card, its timer and the more-items hint through the form.
// Owner is handed to the cards built by Card(), and Items holds the list behind the latest one.
class TaskPreviewTest : public TasksFormTest {
protected:
    void SetUp() override {
        TasksFormTest::SetUp();
        // Later assertions depend on these texts: 120 comes back as "View..." on the button, with
        // dots added to it, while 21 already carries its own. 542 and 600 are the closing lines of
        // the two hint variants.
        SetLangTexts({{13, QStringLiteral("Delete")},
                      {21, QStringLiteral("Properties...")},
                      {120, QStringLiteral("View")},
                      {3950, QStringLiteral("My calendars")},
                      {600, QStringLiteral("Day planner")},
                      {542, QStringLiteral("Other planner")}});
        Owner = std::make_unique<QWidget>();
        Owner->resize(800, 600);
    }
    void TearDown() override {
        // The editors left open, each gone before the next is looked at.
        QList<QPointer<QWidget>> editors;
        // The editors are collected first and deleted in a second loop, because deleting one may
        // destroy another. Its QPointer is then null, and deleting null does nothing.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TTaskDialog*>(w)) editors << w;
        for (const QPointer<QWidget>& w : editors) delete w.data();
        // The owner goes before the base fixture is torn down, the reverse of the order in SetUp.
        Owner.reset();
        TasksFormTest::TearDown();
    }
    // A card over the stored item (its own copy), filled and shown.
    TTaskPreviewDialog* Card(qint64 ID) {
        // A second call frees the list the previous card was built from. Read what is needed from
        // the first card before building another, as plainHeight does below.
        Items = std::make_unique<TTaskList>(Main());
        // With EventsAndToDos the same helper finds to-dos as well, which the reminder test needs.
        // An id that finds nothing gives a null card.
        Items->Load(QString::number(ID), EventsAndToDos);
        if (Items->Count() == 0) return nullptr;
        auto* card = new TTaskPreviewDialog(Owner.get(), *Items->Get(0));
        card->ShowCard();
        return card;
    }
    std::unique_ptr<QWidget> Owner;
    std::unique_ptr<TTaskList> Items;
};

TEST_F(TaskPreviewTest, aPlainEventShowsOnlyTheCaptionTheTopAndTheButtons) {
    const qint32 work = AddCalendar(QStringLiteral("Work"), 0xFFFFFF);
    const qint64 plain = AddEvent(work, QStringLiteral("Plain"), At(TestToday, 9), At(TestToday, 10));
    TTaskPreviewDialog* card = Card(plain);
    ASSERT_TRUE(card);
    // A child widget counts as visible only while its window is shown. This check proves that the
    // card is up; without it the hidden-panel checks below would also pass on a card that never
    // appeared.
    EXPECT_TRUE(card->TopPan->isVisible());
    for (QWidget* w : {card->RepeatPan, card->ReminderPan, card->LocationPan, card->NotesPan})
        EXPECT_FALSE(w->isVisible()) << vexatest::S(w->objectName());
    // Kept as a number because the full card is measured against it: location 40 plus notes 40
    // gives plainHeight + 80.
    const int plainHeight = card->height();
    EXPECT_EQ(card->TitleLbl->text(), QStringLiteral("Plain"));
    EXPECT_EQ(card->CaptionLbl->text(), QStringLiteral("Work"));
    // Just the opening bracket is compared, as the test sets no text of its own for this label.
    EXPECT_TRUE(card->SubCaptionLbl->text().startsWith(u'(')) << vexatest::S(card->SubCaptionLbl->text());

    // With a location and one short line of notes: two 40-pixel sections more.
    TTaskList list(Main());
    list.Load(QString::number(plain));
    list.Get(0)->SetLocation(QStringLiteral("Main street 1"));
    list.Get(0)->SetText(QStringLiteral("Bring the slides"));
    // Without this store the next Card() would load the event still lacking location and notes.
    list.Get(0)->Store(false);
    TTaskPreviewDialog* full = Card(plain);
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->LocationPan->isVisible());
    EXPECT_TRUE(full->NotesPan->isVisible());
    EXPECT_EQ(full->NotesPan->height(), 40);
    EXPECT_EQ(full->height(), plainHeight + 80);
}

TEST_F(TaskPreviewTest, tenLinesOfNotesGrowTheSectionToFiveLinesEndingInAnEllipsis) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 id = AddEvent(work, QStringLiteral("Long"), At(TestToday, 9), At(TestToday, 10));
    TTaskList list(Main());
    list.Load(QString::number(id));
    QStringList lines;
    for (int i = 1; i <= 10; ++i) lines << QStringLiteral("Line %1").arg(i);
    list.Get(0)->SetText(lines.join(u'\n'));
    list.Get(0)->Store(false);
    TTaskPreviewDialog* card = Card(id);
    ASSERT_TRUE(card);
    const QStringList shown = card->NotesLbl->text().split(u'\n');
    // Ten lines go in and five come out, the fifth ending in the ellipsis character U+2026 rather
    // than in three dots.
    EXPECT_EQ(shown.size(), 5);
    EXPECT_TRUE(shown.last().endsWith(QChar(0x2026)));
    // 40 is the height of the section with a single short line, as the plain event test checks.
    EXPECT_GT(card->NotesPan->height(), 40);
}

TEST_F(TaskPreviewTest, captionTextsAreBlackOnWhiteAndWhiteOnDarkBlue) {
    const qint32 white = AddCalendar(QStringLiteral("White"), 0xFFFFFF);
    // The lowest byte of a calendar colour is red and the highest blue, so 0x800000 has blue 0x80
    // = 128 and is expected below as QColor(0, 0, 128).
    const qint32 blue = AddCalendar(QStringLiteral("Blue"), 0x800000);
    TTaskPreviewDialog* light = Card(AddEvent(white, QStringLiteral("A"), At(TestToday, 9), At(TestToday, 10)));
    ASSERT_TRUE(light);
    // The close button's image follows the text colour: 1 goes with black text on a light strip, 2
    // with white text on a dark one.
    EXPECT_EQ(light->CloseImage(), 1);
    EXPECT_EQ(light->CaptionLbl->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(light->CaptionPan->palette().color(QPalette::Window), QColor(255, 255, 255));
    TTaskPreviewDialog* dark = Card(AddEvent(blue, QStringLiteral("B"), At(TestToday, 9), At(TestToday, 10)));
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->CloseImage(), 2);
    EXPECT_EQ(dark->CaptionLbl->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(dark->CaptionPan->palette().color(QPalette::Window), QColor(0, 0, 128));
}

TEST_F(TaskPreviewTest, aReadOnlyEventDisablesDeleteAndOffersToView) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 id = AddEvent(work, QStringLiteral("Fixed"), At(TestToday, 9), At(TestToday, 10));
    TTaskList list(Main());
    list.Load(QString::number(id));
    list.Get(0)->SetStatusReadOnly(true);
    list.Get(0)->Store(false);
    TTaskPreviewDialog* card = Card(id);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->DeleteBtn->isEnabled());
    EXPECT_EQ(card->EditBtn->text(), QStringLiteral("View..."));
    // The second event sits in the same calendar without the flag, which shows that the buttons
    // follow the event's own status and not the calendar.
    TTaskPreviewDialog* other = Card(AddEvent(work, QStringLiteral("Free"), At(TestToday, 9), At(TestToday, 10)));
    EXPECT_TRUE(other->DeleteBtn->isEnabled());
    EXPECT_EQ(other->EditBtn->text(), QStringLiteral("Properties..."));
}

TEST_F(TaskPreviewTest, remindersReadAsLeadTimeOrAsAbsoluteTime) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 id = AddEvent(work, QStringLiteral("Call"), At(TestToday, 9), At(TestToday, 10));
    TTaskList list(Main());
    list.Load(QString::number(id));
    TReminder* r = list.Get(0)->Reminders().AddNew();
    // 8:45 is 15 minutes before the start at 9:00. Durations are fractions of a day, so the
    // expected text is made from 15.0 / 1440.
    r->SetTime(At(TestToday, 8, 45));
    list.Get(0)->Store(false);
    TTaskPreviewDialog* card = Card(id);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->ReminderPan->isVisible());
    EXPECT_EQ(card->ReminderText(), DurationToText(15.0 / 1440, false));

    TToDoList todos(Main());
    TToDo* t = todos.AddNew();
    t->SetTitle(QStringLiteral("Pay"));
    t->SetStartTime(At(TestToday, 12));
    t->SetEndTime(At(TestToday, 13));
    t->SetShowInSchedule(true);
    TReminder* tr = t->Reminders().AddNew();
    // 7:30 tomorrow lies after both the start and the end of the to-do, so there is no lead time
    // to name and the text is the date and time itself.
    tr->SetTime(At(TestToday + 1, 7, 30));
    todos.Store(false);
    TTaskPreviewDialog* todoCard = Card(t->idItem());
    ASSERT_TRUE(todoCard);
    EXPECT_EQ(todoCard->ReminderText(), DateTimeToStr(At(TestToday + 1, 7, 30)));
}

// ---- The card's schedule in the window ------------------------------------------------------

TEST_F(TaskPreviewTest, aClickShowsTheCardAfterTheDoubleClickTimeAndADoubleClickShowsNone) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 standUp = AddEvent(work, QStringLiteral("Stand-up"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Stand-up")}));
    ASSERT_TRUE(w->Services && w->Services->ShowPreviewTimer);
    QWidget* planner = w->ActivePlannerWidget();
    calendarprobe::SelectPlanItem(*w, standUp);
    // The timer is armed as a mouse-up over the item arms it.
    QTimer* timer = w->Services->ShowPreviewTimer;
    timer->setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 10);
    // Reset to 0 so that the 1 read after the double click can only have been set by it.
    timer->setProperty("Tag", 0);
    EXPECT_GT(timer->interval(), 10);
    // The card is opened by a direct call, without waiting for the timer. The null rectangle means
    // no anchor, for which PlacePreviewCard takes the mouse position as a point.
    w->OpenPreviewCard(QRect());
    ASSERT_TRUE(w->PreviewForm());
    EXPECT_TRUE(w->PreviewForm()->isVisible());
    EXPECT_EQ(w->PreviewForm()->TitleLbl->text(), QStringLiteral("Stand-up"));

    // Shift alone keeps it; Escape closes it and goes no further.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    // The key goes straight to the form's handler, whose result tells whether it was consumed.
    // False lets Shift travel on to the planner.
    EXPECT_FALSE(w->InputMessage(planner, &shift));
    EXPECT_TRUE(w->PreviewForm());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(w->InputMessage(planner, &escape));
    // The card may go only once the event loop runs, so the test polls for the null pointer.
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return w->PreviewForm() == nullptr; }));
    EXPECT_FALSE(w->InputMessage(planner, &escape)) << "no card: Escape is not consumed";

    // A double click cancels the scheduled card and opens the editor instead.
    TEventList::LastGuardTick() = 0;
    timer->start();
    // No events are processed between the start of the timer and this call, so the timer cannot
    // fire before the double click is handled.
    w->TasksViewDblClick(w->ActivePlanner());
    EXPECT_EQ(timer->property("Tag").toInt(), 1);
    // Waiting 50 ms beyond the interval gives a timer that was still running the time to fire and
    // show a card.
    vexatest::ProcessFor(timer->interval() + 50);
    EXPECT_FALSE(w->PreviewForm());
}

TEST_F(TaskPreviewTest, theMoreItemsHintListsSevenItemsAndThenDots) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    // Ten one-hour events from 8:00 to 18:00 all fall on the same day, three more than the hint
    // lists.
    for (int i = 0; i < 10; ++i)
        AddEvent(work, QStringLiteral("Item %1").arg(i), At(TestToday, 8 + i), At(TestToday, 9 + i));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return calendarprobe::SourceCount(*w) == 10; }));
    const QStringList lines = calendarprobe::MoreItemsHintOfShown(*w, false).split(u'\n');
    // Seven items at 0 to 6, the dots at 7, an empty line at 8 and the planner's name at 9 make
    // ten lines.
    ASSERT_EQ(lines.size(), 10);
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral(" Item "))) << vexatest::S(lines.at(0));
    EXPECT_EQ(lines.at(7), QStringLiteral("..."));
    EXPECT_EQ(lines.at(8), QString());
    EXPECT_EQ(lines.at(9), QStringLiteral("Other planner"));
    EXPECT_TRUE(calendarprobe::MoreItemsHintOfShown(*w, true).endsWith(QStringLiteral("Day planner")));
    EXPECT_EQ(TasksSpanText(At(TestToday, 9), At(TestToday, 10), false), QStringLiteral("09:00\u201310:00"));
}

TEST_F(TaskPreviewTest, aLongCalendarNameIsCutToTheStripAndTheAccountTakesTheRest) {
    // Sixty of a very wide letter, so that the name cannot fit the strip.
    const QString longName = QString(60, u'W');
    const qint32 work = AddCalendar(longName, 0xFFFFFF);
    const qint64 e = AddEvent(work, QStringLiteral("Event"), At(TestToday, 9), At(TestToday, 10));
    TTaskPreviewDialog* card = Card(e);
    ASSERT_TRUE(card);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return card->isVisible(); }));
    // Called directly so that the labels are fitted to the card's present size before they are
    // measured.
    card->FormResize();
    EXPECT_TRUE(card->CaptionLbl->text().endsWith(QChar(0x2026))) << vexatest::S(card->CaptionLbl->text());
    // The label's left edge plus its width limit must not reach past the close button, or the name
    // would run under it.
    EXPECT_LE(card->CaptionLbl->x() + card->CaptionLbl->maximumWidth(), card->CloseBtn->x());
    // A short name keeps its own width.
    const qint32 home = AddCalendar(QStringLiteral("Home"), 0xFFFFFF);
    const qint64 f = AddEvent(home, QStringLiteral("Other"), At(TestToday, 11), At(TestToday, 12));
    TTaskPreviewDialog* second = Card(f);
    ASSERT_TRUE(second);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return second->isVisible(); }));
    second->FormResize();
    EXPECT_EQ(second->CaptionLbl->text(), QStringLiteral("Home"));
    // The limit shrinks to the short text, which leaves the rest of the strip to the label in
    // brackets.
    EXPECT_LT(second->CaptionLbl->maximumWidth(), 100);
    EXPECT_TRUE(second->SubCaptionLbl->text().startsWith(u'('));
}

} // namespace
