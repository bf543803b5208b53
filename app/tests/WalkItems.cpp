#include "app/tests/WalkItems.h"

#include "app/tests/WalkFixture.h"
#include "core/db/schema/Database.h"
#include "core/utils/DateTime.h"
#include "modules/calendar/TaskDialog.h"
#include "core/items/Task.h"
#include "core/items/Reminder.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/widgets/TimeCombo.h"
#include "ui/shell/MainForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace vexawalk {
namespace {

template <class T> T* ShownWindow() {
    T* found = nullptr;
    SpinUntil(
        [&found] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) found = t;
            return found != nullptr;
        },
        10000);
    return found;
}

QAction* MainAction(const char* Name) {
    return Form().findChild<QAction*>(QString::fromLatin1(Name));
}

// Types into a field as a user does: a click into it, then the keys.
void TypeInto(QWidget* Field, const QString& Text) {
    QTest::mouseClick(Field, Qt::LeftButton, {}, Field->rect().center());
    Field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(Field, Text);
}

const QString EventTitle = QStringLiteral("Walk planning meeting");

TDateTime TomorrowAt(int Hour) {
    return TDateTime(double(TDateTime::Today().Value()) + 1 + Hour / 24.0);
}

} // namespace

void MakeEventThroughItsEditor() {
    OpenFromGoMenu(vmCalendar);
    QAction* newEvent = MainAction("InsertTask");
    ASSERT_NE(newEvent, nullptr);
    newEvent->trigger();
    TTaskDialog* editor = ShownWindow<TTaskDialog>();
    ASSERT_NE(editor, nullptr) << "File > New event opened no event editor";
    TypeInto(editor->TitleEd->RichViewEdit(), EventTitle);
    editor->DateDTP->setDate(QDate::currentDate().addDays(1));
    editor->TimeDTP->SetTime(TomorrowAt(10));
    editor->EndTimeDTP->SetTime(TomorrowAt(11));
    Spin(50);
    // A reminder: the row's lead time, one of the offered ones.
    QComboBox* lead = editor->findChild<QComboBox*>(QStringLiteral("ReminderCB"));
    ASSERT_NE(lead, nullptr) << "the event editor shows no reminder row";
    lead->setFocus();
    QTest::keyClick(lead, Qt::Key_Down);
    QTest::keyClick(lead, Qt::Key_Down);
    ASSERT_GT(lead->currentIndex(), 0);
    std::printf("lead: %s (%d of %d) rows %d reminders %d time %f start %f\n", qPrintable(lead->currentText()), lead->currentIndex(), lead->count(),
                int(editor->ReminderRowList().size()), int(editor->FTask->Reminders().Count()),
                editor->FTask->Reminders().Get(0)->Time().Value(), editor->GetStartTime().Value());
    Spin(20);
    QTest::mouseClick(editor->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TTaskDialog*>(w) && w->isVisible()) return false;
        return true;
    }, 10000)) << "OK left the event editor open";
    const qint64 id = Form().FDB->ReadFieldAsInt64(
        QStringLiteral("select first 1 idTask from Tasks where Title='%1' and Deleted is null").arg(EventTitle));
    EXPECT_GT(id, 0) << "the event was not stored";
    EXPECT_GT(Form().FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from Reminders where idTask=:P0"), id), 0)
        << "the event's reminder was not stored";
}

void FindEventAfterRestart() {
    TDatabase& db = *Form().FDB;
    const qint64 id = db.ReadFieldAsInt64(
        QStringLiteral("select first 1 idTask from Tasks where Title='%1' and Deleted is null").arg(EventTitle));
    ASSERT_GT(id, 0) << "the event is gone after the restart";
    const TDateTime start = db.ReadFieldAsDateTime(QStringLiteral("select StartTime from Tasks where idTask=:P0"), id);
    const TDateTime end = db.ReadFieldAsDateTime(QStringLiteral("select EndTime from Tasks where idTask=:P0"), id);
    EXPECT_NEAR(start.Value(), TomorrowAt(10).Value(), 1.0 / 1440);
    EXPECT_NEAR(end.Value(), TomorrowAt(11).Value(), 1.0 / 1440);
    EXPECT_GT(db.ReadFieldAsInteger(QStringLiteral("select count(*) from Reminders where idTask=:P0"), id), 0)
        << "the event's reminder is gone; reminders: "
        << db.ReadFieldAsCommaString(QStringLiteral("select idTask || ':' || ItemType || ':' || coalesce(ShowTime, 'null') from Reminders")).toStdString();
}

} // namespace vexawalk
