/*
 * Makes notes, events, to-dos, contacts and password entries through the editors a user opens,
 * then reads them back from the database and the shown lists. Making and finding are separate
 * steps that share only the item texts held as constants: the finding steps run after a restart
 * and look rows up by those texts, not by remembered ids. The helpers poll with SpinUntil until a
 * condition holds or its time runs out, and a modal window is answered by a handler set before its
 * command runs. Two further steps try input an editor may refuse and bring a to-do back from the
 * trash.
 */
#include "app/tests/WalkItems.h"

#include "app/tests/WalkFixture.h"
#include "admin/database/TrashFrm.h"
#include "core/items/ToDo.h"
#include "core/db/schema/Database.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/settings/Modules.h"
#include "core/utils/DateTime.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/calendar/TasksForm.h"
#include "ui/foundation/widgets/CheckDateEdit.h"
#include "modules/contacts/ContEditDlg.h"
#include "modules/contacts/FieldFrame.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/notes/NoteEditForm.h"
#include "modules/notes/NoteProp.h"
#include "modules/passwords/PassEditDlg.h"
#include "modules/todo/ToDoDlg.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/CheckDateEdit.h"
#include "ui/foundation/widgets/TimeCombo.h"
#include "ui/shell/ProgramWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace vexawalk {
namespace {

// ---- finding windows and fields --------------------------------------------------------------

template <class T> T* ShownWindow(T* Except = nullptr) {
    // Stays null when no such window shows within ten seconds, so callers must check the result.
    // Of several visible ones the last in the application's list is taken, and Except leaves out a
    // window the caller already knows.
    T* found = nullptr;
    SpinUntil(
        [&found, Except] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* t = dynamic_cast<T*>(w); t && t != Except && t->isVisible()) found = t;
            return found != nullptr;
        },
        10000);
    // The window a user looks at has the keyboard.
    if (found) {
        found->activateWindow();
        Spin(30);
    }
    return found;
}

// Gone means hidden or deleted. The QPointer turns null when the window is destroyed during the
// wait, so the poll does not touch a dead object. False means that the window still shows after
// ten seconds.
template <class T> bool WaitGone(T* Window) {
    QPointer<QWidget> guard(Window);
    return SpinUntil([&guard] { return !guard || !guard->isVisible(); }, 10000);
}

QAction* MainAction(const char* Name) {
    return Form().CommandAction(QString::fromLatin1(Name));
}

// A File menu command, chosen as a user does: the menu bar's File entry
// clicked, then the command's line.
void ChooseFromFileMenu(const char* Name) {
    IProgramWindow& form = Form();
    QAction* command = MainAction(Name);
    ASSERT_NE(command, nullptr) << "the main window has no command " << Name;
    QMenu* file = form.Control<QMenu>(QStringLiteral("FileMI"));
    QMenuBar* bar = form.Control<QMenuBar>(QStringLiteral("TBXToolbar1"));
    // The text doubles as a flag: each later step runs only while it is empty, so the first
    // obstacle is the one reported.
    QString fault;
    if (!file || !bar) fault = QStringLiteral("the main window has no File menu");
    else if (!file->menuAction()->isVisible()) fault = QStringLiteral("the File menu is hidden");
    if (fault.isEmpty()) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
        if (!SpinUntil([file] { return file->isVisible(); }, 5000)) fault = QStringLiteral("the File menu did not open");
    }
    // Only the File menu's own entries count here. A command that sits in one of its submenus is
    // reported as not offered.
    if (fault.isEmpty() && (!file->actions().contains(command) || !command->isVisible() || !command->isEnabled())) {
        // An open menu would take the next input for itself, so it is closed before the command is
        // triggered directly.
        file->close();
        fault = QStringLiteral("the File menu offers no enabled %1").arg(QString::fromLatin1(Name));
    }
    if (!fault.isEmpty()) {
        // The walk goes on through the command itself to find what else is wrong.
        ADD_FAILURE() << fault.toStdString();
        command->trigger();
        return;
    }
    QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(command).center());
}

// The widget that takes the typed keys of a field.
QWidget* KeysTarget(QWidget* Field) {
    // The tag frame is a container around its text widget, and the keys have to go to that inner
    // widget. Other fields take their keys themselves.
    if (auto* tag = dynamic_cast<TTagEditFrame*>(Field)) return tag->RichViewEdit();
    return Field;
}

// Types into a field as a user does: a click into it, then the keys.
void TypeInto(QWidget* Field, const QString& Text) {
    // Nothing is cleared first, so a field that already holds text is not replaced by intent. The
    // focus is set in addition to the click, so that the field has it even where the click alone
    // does not move it.
    QWidget* target = KeysTarget(Field);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    target->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(target, Text);
}

// Text that no keyboard types key by key (emoji, another script) arrives as
// an input method's commit.
void CommitInto(QWidget* Field, const QString& Text) {
    QWidget* target = KeysTarget(Field);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    target->setFocus(Qt::MouseFocusReason);
    // The whole string travels in one event, so an emoji made of two UTF-16 units is not torn
    // apart and a title of 100,000 characters costs one step. sendEvent delivers at once: the
    // field has had the text when this returns.
    QInputMethodEvent commit;
    commit.setCommitString(Text);
    QApplication::sendEvent(target, &commit);
}

void ClickButton(QAbstractButton* Button) {
    // A completion list or menu that opened late (a loaded machine) would take
    // the click to close itself: a user closes it first.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        // Closing one popup can bring another below it to the front, which is why this loops. The
        // events are processed so that the close has taken effect before the next look.
        popup->close();
        QApplication::processEvents();
    }
    // A mouse click and not click(): it goes through the button's own mouse handling, and a
    // disabled button ignores it, which the caller then sees because the window stays open.
    QTest::mouseClick(Button, Qt::LeftButton, {}, Button->rect().center());
}

// ---- reading back ---------------------------------------------------------------------------

// The first column of the first row of SQL with one text parameter.
qint64 IdOfText(const QString& SQL, const QString& Text) {
    // Zero stands for no row, which is why callers test for ids above zero. The value is taken out
    // before Close, and the query is closed whether or not a row came.
    TSQL& q = *Form().Database()->PrepareReadSQL(SQL);
    q.Params()[0].SetAsUTF8String(Text);
    q.ExecQuery();
    const qint64 id = q.Eof() ? 0 : q.Fields(0).AsInt64();
    q.Close();
    return id;
}

QString TextOf(const QString& SQL, qint64 ID) {
    return Form().Database()->ReadFieldAsUTF8String(SQL, ID);
}

// Searches depth first for a cell that contains Text, with case counting. Children are looked for
// under column 0 alone, where tree models hang them. The root call has depth 0 and a call with
// depth 7 returns at once, so seven levels are read and a model that nests without end still
// stops.
bool ModelHolds(const QAbstractItemModel& Model, const QModelIndex& Parent, const QString& Text, int Depth) {
    if (Depth > 6) return false;
    for (int r = 0; r < Model.rowCount(Parent); ++r) {
        for (int c = 0; c < Model.columnCount(Parent); ++c)
            if (Model.index(r, c, Parent).data(Qt::DisplayRole).toString().contains(Text)) return true;
        const QModelIndex child = Model.index(r, 0, Parent);
        if (Model.hasChildren(child) && ModelHolds(Model, child, Text, Depth + 1)) return true;
    }
    return false;
}

// Whether a list or tree the shown module window shows holds a row with Text.
bool ShownListHolds(const QString& Text) {
    if (!Form().ActiveForm()) return false;
    for (QAbstractItemView* view : Form().ActiveForm()->findChildren<QAbstractItemView*>()) {
        // A header is an item view too and shares the model of its table, so without the cast the
        // same model would be searched again through it.
        if (!view->isVisible() || !view->model() || qobject_cast<QHeaderView*>(view)) continue;
        // The search starts at the view's root index, so a view set to one branch is not credited
        // with the rest of its model. It reads the model and not the screen: a row scrolled out of
        // sight or under a closed node counts as held.
        if (ModelHolds(*view->model(), view->rootIndex(), Text, 0)) return true;
    }
    return false;
}

// The module is opened first because ShownListHolds looks only into the active module window. The
// list then gets three seconds to fill. A missing row is not fatal, so the calling step goes on.
void ExpectShownInList(int Module, const QString& Text) {
    OpenFromGoMenu(Module);
    const bool shown = SpinUntil([&Text] { return ShownListHolds(Text); }, 3000);
    EXPECT_TRUE(shown) << "the module's list shows no row \"" << Text.left(80).toStdString() << '"';
}

// A TDateTime counts days and keeps the time of day as the fraction. Tomorrow is the walk's day
// plus 1, and the minutes are divided by the 1440 of a day: 9:55 is 595 minutes, which adds 595 /
// 1440 or about 0.413. The steps that make an event and those that check it both use this, so they
// mean the same moment.
TDateTime TomorrowAt(int Hour, int Minute = 0) {
    return TDateTime(double(WalkDay()) + 1 + (Hour * 60 + Minute) / 1440.0);
}

// ---- the items -----------------------------------------------------------------------------

const QString NoteTitle = QStringLiteral("Walk notebook page");
// Ends in a space, so that the plain and the bold part join to "Plain start bold words", the
// string the check after the restart looks for.
const QString NotePlain = QStringLiteral("Plain start ");
const QString NoteBold = QStringLiteral("bold words");
const QString EventTitle = QStringLiteral("Walk planning meeting");
const QString ToDoTitle = QStringLiteral("Walk to-do with a due date");
const QString ContactFirst = QStringLiteral("Wanda");
const QString ContactLast = QStringLiteral("Walker");
// Contacts are looked up by this text anywhere in their stored fields, so no other contact of the
// walk may contain it.
const QString ContactMail = QStringLiteral("wanda.walker@example.org");
const QString ContactPhone = QStringLiteral("+49 30 1234567");
const QString PassTitle = QStringLiteral("Walk bank login");
const QString PassUser = QStringLiteral("wanda-user");
const QString PassWord = QStringLiteral("S3cret-Walk!");

// Rows with a deletion stamp are left out, so an item in the trash does not pass for a stored one.
// With two notes of one title either may be returned, so each step uses a title of its own.
qint64 NoteID(const QString& Title) {
    return IdOfText(QStringLiteral("select first 1 idNote from Notes where Title=:P0 and Deleted is null"), Title);
}
qint64 EventID(const QString& Title) {
    return IdOfText(QStringLiteral("select first 1 idTask from Tasks where Title=:P0 and Deleted is null"), Title);
}

// A new note as File > New note makes it: the properties window takes the
// title, the note window the text.
void MakeNote(const QString& Title, bool Commit, const std::function<void(TNoteEditForm&)>& Text) {
    bool propertiesShown = false;
    // Must be in place before the command is chosen: the click on the menu may not return until
    // the properties window has been closed, and this handler is what closes it. The flag limits
    // it to one window and tells afterwards that it came.
    SetModalHandler([&](QWidget* Modal) {
        auto* props = dynamic_cast<TNotePropDialog*>(Modal);
        if (!props || propertiesShown) return false;
        propertiesShown = true;
        // Keys cannot type the emoji title, so TypeBadInput asks for the input method here. The
        // ordinary note takes the way of the keyboard.
        if (Commit) CommitInto(props->TitleEd, Title);
        else TypeInto(props->TitleEd, Title);
        ClickButton(props->OKBtn);
        return true;
    });
    ChooseFromFileMenu("InsertNote");
    SpinUntil([&] { return propertiesShown; }, 10000);
    // The handler holds references to this function's locals and parameters, so it is taken out
    // before they end.
    SetModalHandler({});
    ASSERT_TRUE(propertiesShown) << "File > New note showed no note properties window";
    TNoteEditForm* window = ShownWindow<TNoteEditForm>();
    if (!window) {
        // The module's own editor takes the new note's text.
        ADD_FAILURE() << "File > New note opened no note window";
        // Text is not called in this case. The callers still look the title up, which tells
        // whether the note itself was made.
        return;
    }
    Spin(100);
    // The callback runs between the opening and OK, so it can check the still empty note before it
    // types, and what it types is what OK has to store.
    Text(*window);
    ClickButton(window->OKBtn);
    EXPECT_TRUE(WaitGone(window)) << "OK left the note window open";
}

// A new event through File > New event, its title typed, tomorrow From-To.
TTaskDialog* OpenEventEditor() {
    // The editor the command opens, not one an earlier step left open.
    QList<QPointer<TTaskDialog>> before;
    // The old editors are held as QPointers because one may be destroyed while the new one is
    // awaited. A plain address could then be given to the new editor, which would be mistaken for
    // an old one and skipped.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<TTaskDialog*>(w); t && t->isVisible()) before << t;
    ChooseFromFileMenu("InsertTask");
    TTaskDialog* editor = nullptr;
    SpinUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* t = dynamic_cast<TTaskDialog*>(w); t && t->isVisible() && !before.contains(t)) editor = t;
            return editor != nullptr;
        },
        10000);
    if (editor) {
        editor->activateWindow();
        Spin(30);
    }
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and null handed back. Callers assert on the pointer or skip their block.
    EXPECT_NE(editor, nullptr) << "File > New event opened no event editor";
    return editor;
}

// The start goes in before the end, so if the editor shifts the end along with the start, the end
// given here still has the last word. The order of the two moments is not checked: TypeBadInput
// passes 11:00 to 10:00 on purpose.
void SetEventTimes(TTaskDialog& Editor, TDateTime Start, TDateTime End) {
    Editor.DateDTP->setDate(Start.ToQDate());
    Editor.TimeDTP->SetTime(Start);
    Editor.EndDateDTP->setDate(End.ToQDate());
    Editor.EndTimeDTP->SetTime(End);
    Spin(50);
}

// The editor's reminder box a user sees (the live row's).
QComboBox* ShownReminderBox(TTaskDialog& Editor) {
    for (QComboBox* box : Editor.findChildren<QComboBox*>(QStringLiteral("ReminderCB")))
        if (box->isVisible()) return box;
    return nullptr;
}

// Looks once and does not wait, so callers spin the event loop first. Any visible event editor
// counts, whichever step opened it.
bool TaskEditorOpen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<TTaskDialog*>(w) && w->isVisible()) return true;
    return false;
}

} // namespace

// ---- notes ----------------------------------------------------------------------------------

void MakeNoteThroughItsEditor() {
    SCOPED_TRACE("note");
    OpenFromGoMenu(vmNotes);
    MakeNote(NoteTitle, false, [](TNoteEditForm& Window) {
        // The new page's empty text: the toolbar shows the font and the
        // style typing will use.
        EXPECT_FALSE(Window.RichEditFrame1->FontsCB->currentText().isEmpty()) << "the font box is empty";
        EXPECT_FALSE(Window.RichEditFrame1->StyleCB->currentText().isEmpty()) << "the style box is empty";
        QWidget* text = Window.RichEditFrame1->RichViewEdit;
        TypeInto(text, NotePlain);
        // The first Ctrl+B turns bold on for what is typed next and the second turns it off,
        // giving "Plain start bold words plain end" with only the middle in bold.
        QTest::keyClick(text, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClicks(text, NoteBold);
        QTest::keyClick(text, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClicks(text, QStringLiteral(" plain end"));
    });
    // Only the title is checked now. The text and its bold part are read back by
    // FindNoteAfterRestart, when nothing of the editor is left in memory.
    const qint64 id = NoteID(NoteTitle);
    EXPECT_GT(id, 0) << "the note was not stored with its title";
}

void FindNoteAfterRestart() {
    SCOPED_TRACE("note");
    const qint64 id = NoteID(NoteTitle);
    ASSERT_GT(id, 0) << "the note is gone after the restart";
    // The text belongs to the note's page and not to the note, so the page is found through idNote
    // first and its text is then read by the page's own id.
    const qint64 tab = Form().Database()->ReadFieldAsInt64(
        QStringLiteral("select first 1 idNoteTab from NoteTabs where idNote=:P0 and Deleted is null"), id);
    ASSERT_GT(tab, 0) << "the note has no page";
    const QString text = TextOf(QStringLiteral("select Text from NoteTabs where idNoteTab=:P0"), tab);
    // Both parts are sought as one string, so a character lost at the switch to bold would show
    // here as well.
    EXPECT_TRUE(text.contains(NotePlain + NoteBold)) << "the note's text: " << text.toStdString();
    ExpectShownInList(vmNotes, NoteTitle);
    // Chosen in the module's list, the note shows its text with the words
    // typed after Ctrl+B in bold.
    ASSERT_TRUE(ClickShownRow(NoteTitle));
    // The window may hold several text fields, so the right one is recognised by being visible and
    // containing the bold words. The wait gives the chosen note time to load.
    QTextEdit* shown = nullptr;
    SpinUntil([&shown] {
        for (QTextEdit* e : Form().ActiveForm()->findChildren<QTextEdit*>())
            if (e->isVisible() && e->toPlainText().contains(NoteBold)) shown = e;
        return shown != nullptr;
    }, 5000);
    SaveScreenshot(QStringLiteral("notes-chosen-after-restart"));
    ASSERT_NE(shown, nullptr) << "the notes module shows no text of the chosen note";
    // A cursor's charFormat describes the character before it. "Plain start " has 12 characters,
    // so in a document that begins with it the bold words start at 12 and position 13 reads their
    // first letter. Position 1 likewise reads the first letter of the document.
    const int at = int(shown->toPlainText().indexOf(NoteBold));
    QTextCursor cursor(shown->document());
    cursor.setPosition(at + 1);
    EXPECT_GE(cursor.charFormat().fontWeight(), int(QFont::Bold)) << "the words typed after Ctrl+B are not bold";
    cursor.setPosition(1);
    EXPECT_LT(cursor.charFormat().fontWeight(), int(QFont::Bold)) << "the words typed before Ctrl+B are bold";
}

// ---- events ---------------------------------------------------------------------------------

void MakeEventThroughItsEditor() {
    SCOPED_TRACE("event");
    OpenFromGoMenu(vmCalendar);
    TTaskDialog* editor = OpenEventEditor();
    ASSERT_NE(editor, nullptr);
    TypeInto(editor->TitleEd, EventTitle);
    SetEventTimes(*editor, TomorrowAt(10), TomorrowAt(11));
    // A reminder: the row's lead time, one of the offered ones.
    QComboBox* lead = ShownReminderBox(*editor);
    ASSERT_NE(lead, nullptr) << "the event editor shows no reminder row";
    // Two steps down must end on the five-minute entry, since FindEventAfterRestart expects the
    // reminder at 9:55 for a start at 10:00. The check of the index shows only that the box has
    // left its first entry.
    lead->setFocus();
    QTest::keyClick(lead, Qt::Key_Down);
    QTest::keyClick(lead, Qt::Key_Down);
    ASSERT_GT(lead->currentIndex(), 0);
    ClickButton(editor->OKBtn);
    ASSERT_TRUE(WaitGone(editor)) << "OK left the event editor open";
    const qint64 id = EventID(EventTitle);
    EXPECT_GT(id, 0) << "the event was not stored";
    EXPECT_GT(Form().Database()->ReadFieldAsInteger(QStringLiteral("select count(*) from Reminders where idTask=:P0"), id), 0)
        << "the event's reminder was not stored";
}

// The event editor's Meet box: with an authorised Meet account, OK stores
// the event and the filled editor entry gives it the link Google made.
void GiveAnEventAMeetLinkThroughItsEditor(const QString& Title) {
    SCOPED_TRACE("event with a Meet link");
    OpenFromGoMenu(vmCalendar);
    TTaskDialog* editor = OpenEventEditor();
    ASSERT_NE(editor, nullptr);
    TypeInto(editor->TitleEd, Title);
    SetEventTimes(*editor, TomorrowAt(14), TomorrowAt(15));
    ASSERT_NE(editor->GoogleMeetCB, nullptr);
    editor->GoogleMeetCB->setChecked(true);
    ASSERT_TRUE(editor->GoogleMeetCB->isChecked()) << "the Meet box was turned back (offline?)";
    ClickButton(editor->OKBtn);
    const bool gone = WaitGone(editor);
    // The result is kept and not asserted at once, so that a stuck editor is reported along with
    // the visible windows, the modal one and the collected failures before the assertion ends the
    // step.
    if (!gone) {
        QStringList shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shown << QString::fromLatin1(w->metaObject()->className()) + u'/' + w->objectName() + u'/' +
                             w->windowTitle();
        const QWidget* modal = QApplication::activeModalWidget();
        ADD_FAILURE() << "shown: " << shown.join(QStringLiteral(", ")).toStdString() << " modal: "
                      << (modal ? modal->metaObject()->className() : "none") << " closed: "
                      << TakeClosedWindows().join(QStringLiteral(", ")).toStdString()
                      << " failures: " << TakeFailures().join(QStringLiteral(" | ")).toStdString();
    }
    ASSERT_TRUE(gone) << "OK left the event editor open";
    const qint64 id = EventID(Title);
    ASSERT_GT(id, 0) << "the event was not stored";
    // Storing and linking must come off without a message, so any window noted as closed on the
    // way is a failure here.
    for (const QString& w : TakeClosedWindows()) ADD_FAILURE() << "a window came up: " << w.toStdString();
    // The row can be stored before its link arrives, so the column is read again and again for up
    // to ten seconds and not once after OK.
    EXPECT_TRUE(SpinUntil([&] {
        return TextOf(QStringLiteral("select GoogleMeeting from Tasks where idTask=:P0"), id).startsWith(u"https://");
    }, 10000)) << "the event got no Meet link: "
               << TextOf(QStringLiteral("select GoogleMeeting from Tasks where idTask=:P0"), id).toStdString();
}

void FindEventAfterRestart() {
    SCOPED_TRACE("event");
    TDatabase& db = *Form().Database();
    const qint64 id = EventID(EventTitle);
    ASSERT_GT(id, 0) << "the event is gone after the restart";
    const TDateTime start = db.ReadFieldAsDateTime(QStringLiteral("select StartTime from Tasks where idTask=:P0"), id);
    const TDateTime end = db.ReadFieldAsDateTime(QStringLiteral("select EndTime from Tasks where idTask=:P0"), id);
    // The tolerance of 1.0 / 1440 is one minute. Rounding of the stored day fraction passes, while
    // a shift by an hour, 1 / 24 or about 0.042, does not.
    EXPECT_NEAR(start.Value(), TomorrowAt(10).Value(), 1.0 / 1440);
    EXPECT_NEAR(end.Value(), TomorrowAt(11).Value(), 1.0 / 1440);
    // "5 minutes" before the start, as chosen.
    const TDateTime shown = db.ReadFieldAsDateTime(QStringLiteral("select first 1 ShowTime from Reminders where idTask=:P0"), id);
    EXPECT_NEAR(shown.Value(), TomorrowAt(9, 55).Value(), 1.0 / 1440) << "the event's reminder is gone or moved";
    // The calendar's list view holds its row.
    OpenFromGoMenu(vmCalendar);
    if (auto* list = Form().ActiveForm()->findChild<QAction*>(QStringLiteral("TableView"))) {
        // The action lists the widgets it was added to. Only a toolbar that is visible has a
        // button a user could press, and after one click the loop ends, so a second toolbar does
        // not get another.
        for (QObject* o : list->associatedObjects())
            if (auto* bar = qobject_cast<QToolBar*>(o); bar && bar->isVisible())
                if (QWidget* button = bar->widgetForAction(list)) {
                    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
                    break;
                }
        Spin(100);
    } else {
        ADD_FAILURE() << "the calendar offers no list view";
    }
    // The list shows today's items until its end date is taken away.
    if (auto* calendar = dynamic_cast<TTasksForm*>(Form().ActiveForm()); calendar && calendar->ToDateDTP)
        calendar->ToDateDTP->SetChecked(false);
    const bool shownInList = SpinUntil([] { return ShownListHolds(EventTitle); }, 3000);
    SaveScreenshot(QStringLiteral("calendar-list-after-restart"));
    // Filled only when the event is missing: the first cell with text from each top-level row, so
    // that the failure tells what the list held in its place.
    QStringList rows;
    if (!shownInList)
        if (auto* view = Form().ActiveForm()->findChild<QAbstractItemView*>(QStringLiteral("TasksVT")))
            for (int r = 0; r < view->model()->rowCount(); ++r)
                for (int c = 0; c < view->model()->columnCount(); ++c)
                    if (const QString t = view->model()->index(r, c).data().toString(); !t.isEmpty()) {
                        rows << t;
                        break;
                    }
    EXPECT_TRUE(shownInList) << "the calendar's list shows no row of the event tomorrow; its rows: "
                             << rows.join(QStringLiteral(" | ")).toStdString();
}

// ---- to-dos ---------------------------------------------------------------------------------

namespace {
// Half past five tomorrow afternoon, 17.5 / 24 or about 0.729 of a day. The editor is filled from
// this and the check after the restart compares with it to within half a minute, so a change here
// moves both.
TDateTime ToDoDue() {
    return TDateTime(double(WalkDay()) + 1 + 17.5 / 24);
}
} // namespace

void MakeToDoThroughItsEditor() {
    SCOPED_TRACE("to-do");
    OpenFromGoMenu(vmTasks);
    ChooseFromFileMenu("InsertToDo");
    TToDoDialog* editor = ShownWindow<TToDoDialog>();
    ASSERT_NE(editor, nullptr) << "File > New to-do opened no to-do editor";
    TypeInto(editor->TitleEd, ToDoTitle);
    // The due date: its box ticked, tomorrow picked.
    QCheckBox* due = editor->EndDateDTP->CheckBox();
    // A click on a box that is already ticked would clear it and take the due date away, so it is
    // clicked only when the date is off.
    if (!editor->EndDateDTP->Checked()) ClickButton(due);
    EXPECT_TRUE(editor->EndDateDTP->Checked()) << "a click does not tick the due date";
    // The day number without a fraction gives the date alone. The time has a field of its own and
    // is set separately below.
    editor->EndDateDTP->DateEdit()->setDate(TDateTime(double(WalkDay()) + 1).ToQDateTime().date());
    // A time of its own: the one the editor proposes is the clock's next ten
    // minutes, which in the day's last ones is midnight, a due without time.
    editor->EndTimeDTP->SetTime(ToDoDue());
    Spin(50);
    EXPECT_TRUE(editor->EndTimeDTP->HasTime()) << "the due time is not shown";
    ClickButton(editor->OKBtn);
    ASSERT_TRUE(WaitGone(editor)) << "OK left the to-do editor open";
    EXPECT_GT(IdOfText(QStringLiteral("select first 1 idToDo from ToDos where Title=:P0 and Deleted is null"), ToDoTitle), 0)
        << "the to-do was not stored";
}

void MakeToDoByKeyboardAlone(const QString& Title) {
    SCOPED_TRACE("to-do by keyboard");
    OpenFromGoMenu(vmTasks);
    QAction* command = MainAction("InsertToDo");
    ASSERT_NE(command, nullptr);
    // Alt+F opens the File menu; the arrow keys reach the command, Enter runs it.
    QMenu* file = Form().Control<QMenu>(QStringLiteral("FileMI"));
    ASSERT_NE(file, nullptr);
    // The keys go to the widget that has the focus, as a user's would. When none has it, the main
    // window takes them.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : Form().Widget();
    QTest::keyClick(focus, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(SpinUntil([file] { return file->isVisible(); }, 5000)) << "Alt+F opened no File menu";
    // The active line is compared before each key, so the loop stops on the command and does not
    // step past it. The limit of 60 ends it in a menu whose arrows go round without ever reaching
    // the command.
    for (int i = 0; i < 60 && file->activeAction() != command; ++i) QTest::keyClick(file, Qt::Key_Down);
    ASSERT_EQ(file->activeAction(), command) << "the arrow keys do not reach New to-do in the File menu";
    QTest::keyClick(file, Qt::Key_Return);
    TToDoDialog* editor = nullptr;
    // The assignment inside the condition keeps the pointer for the steps below. ShownWindow also
    // activates the editor, so that it can take the keyboard.
    ASSERT_TRUE(SpinUntil([&] { return (editor = ShownWindow<TToDoDialog>()) != nullptr; }, 10000))
        << "the shortcut of New to-do opened no to-do editor";
    // The text below is typed into whatever has the focus and not into a named field, so the focus
    // must lie inside the editor first. That the field was the title is shown by the stored row.
    ASSERT_TRUE(SpinUntil([&] { return QApplication::focusWidget() != nullptr && editor->isAncestorOf(QApplication::focusWidget()); }, 5000))
        << "the editor does not take the keyboard";
    QTest::keyClicks(QApplication::focusWidget(), Title);
    // Enter in the title confirms, as the default button does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(WaitGone(editor)) << "Enter left the to-do editor open";
    EXPECT_GT(IdOfText(QStringLiteral("select first 1 idToDo from ToDos where Title=:P0 and Deleted is null"), Title), 0)
        << "the to-do was not stored";
}

void FindToDoAfterRestart() {
    SCOPED_TRACE("to-do");
    const qint64 id = IdOfText(QStringLiteral("select first 1 idToDo from ToDos where Title=:P0 and Deleted is null"), ToDoTitle);
    ASSERT_GT(id, 0) << "the to-do is gone after the restart";
    const TDateTime end = Form().Database()->ReadFieldAsDateTime(QStringLiteral("select EndTime from ToDos where idToDo=:P0"), id);
    EXPECT_NEAR(end.Value(), ToDoDue().Value(), 0.5 / 1440) << "the due is not tomorrow at 17:30";
    ExpectShownInList(vmTasks, ToDoTitle);
}

// ---- contacts -------------------------------------------------------------------------------

namespace {
// Finds a field by the position of its frame and the field's id. The result is null when the
// editor has fewer frames, when the frame lacks that field or when the field's control is null,
// and the caller reports it by its plain name.
QWidget* ContactField(TContEditDialog& Editor, size_t Frame, int idField) {
    if (Frame >= Editor.FFieldFrames.size()) return nullptr;
    TFFField* field = Editor.FFieldFrames[Frame]->FindFieldWithID(idField);
    return field ? field->EditControl.data() : nullptr;
}

// The contact editor with the names, e-mail and phone typed; OK pressed.
void MakeContact(const QString& First, const QString& Last, const QString& Mail, const QString& Phone) {
    ChooseFromFileMenu("InsertContact");
    TContEditDialog* editor = ShownWindow<TContEditDialog>();
    ASSERT_NE(editor, nullptr) << "File > New contact opened no contact editor";
    Spin(100);
    // The names frame holds first (1) and last name (2); the e-mail (5) and
    // the phone (3) are shown in their frames always.
    const struct {
        size_t Frame;
        int ID;
        // Refers to the arguments and copies nothing, which holds because the table does not
        // outlive this call.
        const QString& Text;
        const char* What;
    } fields[] = {{0, 1, First, "first name"}, {0, 2, Last, "last name"}, {1, 5, Mail, "e-mail"}, {2, 3, Phone, "phone"}};
    for (const auto& f : fields) {
        QWidget* field = ContactField(*editor, f.Frame, f.ID);
        EXPECT_NE(field, nullptr) << "the contact editor shows no " << f.What << " field";
        // A missing field is recorded above and passed over, so the others are still filled. An
        // empty text, as TypeBadInput gives for the phone, is a click into the field and no keys.
        if (field) TypeInto(field, f.Text);
    }
    ClickButton(editor->OKBtn);
    ASSERT_TRUE(WaitGone(editor)) << "OK left the contact editor open";
}

// FieldsData holds a contact's fields in one text, so the address is sought inside it. The SQL
// position function counts from 1 and gives 0 for not found, hence the comparison with 0.
qint64 ContactOfMail(const QString& Mail) {
    return IdOfText(
        QStringLiteral("select first 1 idContact from Contacts where Deleted is null and position(:P0 in FieldsData) > 0"),
        Mail);
}
} // namespace

void MakeContactThroughItsEditor() {
    SCOPED_TRACE("contact");
    OpenFromGoMenu(vmContacts);
    MakeContact(ContactFirst, ContactLast, ContactMail, ContactPhone);
    EXPECT_GT(ContactOfMail(ContactMail), 0) << "the contact was not stored with its e-mail";
}

void FindContactAfterRestart() {
    SCOPED_TRACE("contact");
    const qint64 id = ContactOfMail(ContactMail);
    ASSERT_GT(id, 0) << "the contact is gone after the restart";
    const QString subject = TextOf(QStringLiteral("select Subject from Contacts where idContact=:P0"), id);
    // Both names must be in the subject, but neither their order nor what stands between them is
    // fixed here.
    EXPECT_TRUE(subject.contains(ContactFirst) && subject.contains(ContactLast)) << "the contact's name: " << subject.toStdString();
    const QString fields = TextOf(QStringLiteral("select FieldsData from Contacts where idContact=:P0"), id);
    EXPECT_TRUE(fields.contains(ContactPhone)) << "the contact's phone is not stored: " << fields.toStdString();
    ExpectShownInList(vmContacts, ContactLast);
}

// ---- passwords ------------------------------------------------------------------------------

namespace {
// A value typed into the entry grid's row as a user does: the value cell
// double-clicked, the keys typed, Enter.
void TypeIntoGridRow(QTableWidget& Grid, int Row, const QString& Text, bool Enter) {
    // The row numbers come from the password editor's own fields. A negative one would name no
    // cell and give an empty rectangle to click, so the typing stops here.
    ASSERT_GE(Row, 0);
    // Column 1 holds the values. visualRect answers in the coordinates of the viewport, so the
    // clicks are sent to the viewport and not to the grid.
    const QRect cell = Grid.visualRect(Grid.model()->index(Row, 1));
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, cell.center());
    Spin(50);
    // The title and user rows show a text field of their own over the
    // cell; the other rows edit in the grid's editor.
    QWidget* target = nullptr;
    // (The field's class has no meta-object of its own: found by its type.)
    for (QWidget* w : Grid.findChildren<QWidget*>())
        if (auto* frame = dynamic_cast<TTagEditFrame*>(w); frame && frame->isVisible() &&
            QRect(frame->mapTo(Grid.viewport(), QPoint(0, 0)), frame->size()).contains(cell.center()))
            target = frame->RichViewEdit();
    // No text field lies over the cell, so a double click opens the grid's own editor. That is a
    // line edit which may not exist before the double click, so it is searched for only
    // afterwards.
    if (!target) {
        QTest::mouseDClick(Grid.viewport(), Qt::LeftButton, {}, cell.center());
        Spin(30);
        for (QLineEdit* edit : Grid.findChildren<QLineEdit*>())
            if (edit->isVisible()) target = edit;
    }
    ASSERT_NE(target, nullptr) << "row " << Row << " of the entry's grid takes no typing";
    target->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(target, Text);
    if (Enter) QTest::keyClick(target, Qt::Key_Return);
    Spin(30);
}

// Looks an entry up by its password, which leaves the title and the user name free to be checked
// on the row that is found. An entry that lost its password is not found at all.
qint64 PassEntryOf(const QString& Secret) {
    return IdOfText(QStringLiteral(
                        "select first 1 idPassEntry from PassEntries where Deleted is null and position(:P0 in FieldsData) > 0"),
                    Secret);
}
} // namespace

void MakePasswordThroughItsEditor() {
    SCOPED_TRACE("password entry");
    OpenFromGoMenu(vmPasswords);
    ChooseFromFileMenu("InsertPass");
    TPassEditDialog* editor = ShownWindow<TPassEditDialog>();
    ASSERT_NE(editor, nullptr) << "File > New password opened no password editor";
    Spin(100);
    QTableWidget& grid = *editor->PersonalSG;
    TypeIntoGridRow(grid, editor->FTitleRow, PassTitle, true);
    TypeIntoGridRow(grid, editor->FLoginRow, PassUser, true);
    // The password is left in its open editor: OK must take it.
    TypeIntoGridRow(grid, editor->FPasswordRow, PassWord, false);
    ClickButton(editor->OKBtn);
    ASSERT_TRUE(WaitGone(editor)) << "OK left the password editor open";
    // Zero here can mean that OK did not take the text out of the cell still being edited, even if
    // a row with the other values was stored.
    const qint64 id = PassEntryOf(PassWord);
    ASSERT_GT(id, 0) << "the password entry was not stored with its password";
    EXPECT_EQ(TextOf(QStringLiteral("select Subject from PassEntries where idPassEntry=:P0"), id).toStdString(),
              PassTitle.toStdString())
        << "the title typed into the entry's grid was lost";
    EXPECT_TRUE(TextOf(QStringLiteral("select FieldsData from PassEntries where idPassEntry=:P0"), id).contains(PassUser))
        << "the user name typed into the entry's grid was lost";
}

void FindPasswordAfterRestart() {
    SCOPED_TRACE("password entry");
    const qint64 id = PassEntryOf(PassWord);
    ASSERT_GT(id, 0) << "the password entry is gone after the restart";
    EXPECT_EQ(TextOf(QStringLiteral("select Subject from PassEntries where idPassEntry=:P0"), id).toStdString(),
              PassTitle.toStdString())
        << "the password entry's title is lost";
    const QString fields = TextOf(QStringLiteral("select FieldsData from PassEntries where idPassEntry=:P0"), id);
    EXPECT_TRUE(fields.contains(PassUser)) << "the user name typed is not stored";
    ExpectShownInList(vmPasswords, PassTitle);
}

// ---- bad input ------------------------------------------------------------------------------

void TypeBadInput() {
    // What earlier steps left in the two collections is thrown away, so that anything taken from
    // them below comes from this step's input.
    TakeFailures();
    TakeClosedWindows();
    // Emoji and right-to-left text, stored as typed.
    const QString mixed = QStringLiteral("Walk \U0001F600\U0001F44D\U0001F3FD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627");
    {
        SCOPED_TRACE("note titled with emoji and right-to-left text");
        OpenFromGoMenu(vmNotes);
        MakeNote(mixed, true, [](TNoteEditForm& Window) { TypeInto(Window.RichEditFrame1->RichViewEdit, QStringLiteral("x")); });
        EXPECT_GT(NoteID(mixed), 0) << "the note's title is not stored as typed";
    }
    {
        SCOPED_TRACE("event titled with emoji and right-to-left text");
        OpenFromGoMenu(vmCalendar);
        // A missing editor has already been reported by OpenEventEditor. The block is then
        // skipped, and the later kinds of bad input are still tried.
        if (TTaskDialog* editor = OpenEventEditor()) {
            CommitInto(editor->TitleEd, mixed);
            ClickButton(editor->OKBtn);
            EXPECT_TRUE(WaitGone(editor)) << "OK left the event editor open";
            EXPECT_GT(EventID(mixed), 0) << "the event's title is not stored as typed";
        }
    }
    for (const QString& failure : TakeFailures()) ADD_FAILURE() << "emoji and right-to-left titles: " << failure.toStdString();
    CloseOtherWindows();

    // A title of 100,000 characters: the program's message or the title cut
    // to what the row holds, and never an unexpected error or half a row.
    {
        SCOPED_TRACE("event with a 100,000-character title");
        QString huge;
        const QString word = QStringLiteral("Overlong ");
        while (huge.size() < 100000) huge += word;
        // The word with its space has 9 characters. After 11,111 of them the text has 99,999, so
        // one more is added to make 100,008, and the cut brings it to exactly 100,000.
        huge.truncate(100000);
        // Counts the deleted rows as well, so the comparison below notices any extra row, even one
        // that is not shown as an event: one more if the title was stored, none if it was refused.
        const qint64 before = Form().Database()->ReadFieldAsInt64(QStringLiteral("select count(*) from Tasks"));
        if (TTaskDialog* editor = OpenEventEditor()) {
            CommitInto(editor->TitleEd, huge);
            Spin(50);
            ClickButton(editor->OKBtn);
            // The editor may close or stay open with a message, and both are accepted. There is no
            // single condition to wait for, so a fixed time is given.
            Spin(300);
            const QStringList failures = TakeFailures();
            for (const QString& failure : failures)
                ADD_FAILURE() << "a 100,000-character title gave an error report: " << failure.left(300).toStdString();
            const QStringList messages = TakeClosedWindows();
            // A title that was cut no longer equals the typed one, so the row is sought by its
            // first 60 characters. This finds it as long as the cut leaves at least that many.
            const qint64 id = IdOfText(
                QStringLiteral("select first 1 idTask from Tasks where Title starting with :P0 and Deleted is null"),
                huge.left(60));
            if (id != 0) {
                const QString stored = TextOf(QStringLiteral("select Title from Tasks where idTask=:P0"), id);
                EXPECT_TRUE(huge.startsWith(stored)) << "the stored title is not the start of the typed one";
                EXPECT_EQ(Form().Database()->ReadFieldAsInt64(QStringLiteral("select count(*) from Tasks")), before + 1)
                    << "the event was stored more than once";
            } else {
                EXPECT_FALSE(messages.isEmpty()) << "the 100,000-character title was refused without a message";
                EXPECT_EQ(Form().Database()->ReadFieldAsInt64(QStringLiteral("select count(*) from Tasks")), before)
                    << "a refused event left rows behind";
            }
        }
        CloseOtherWindows();
        EXPECT_FALSE(TaskEditorOpen()) << "the refused event's editor stayed open after it was left";
        // Reports that came while the editor was being left are dropped here, so that the next
        // block does not count them as its own.
        TakeFailures();
    }

    // An event that ends before it starts: the editor's message and nothing
    // stored, or the end moved to the start; never stored backwards.
    {
        SCOPED_TRACE("event ending before it starts");
        const QString title = QStringLiteral("Walk backwards event");
        if (TTaskDialog* editor = OpenEventEditor()) {
            TypeInto(editor->TitleEd, title);
            SetEventTimes(*editor, TomorrowAt(11), TomorrowAt(10));
            ClickButton(editor->OKBtn);
            Spin(300);
            const QStringList messages = TakeClosedWindows();
            const qint64 id = EventID(title);
            if (id != 0) {
                const TDateTime start =
                    Form().Database()->ReadFieldAsDateTime(QStringLiteral("select StartTime from Tasks where idTask=:P0"), id);
                const TDateTime end =
                    Form().Database()->ReadFieldAsDateTime(QStringLiteral("select EndTime from Tasks where idTask=:P0"), id);
                // Equal times pass, because an end moved up to the start is one of the accepted
                // outcomes. Only an end before the start fails.
                EXPECT_GE(end.Value(), start.Value()) << "an event ending before its start was stored";
            } else {
                // An editor still open is as good as a message: the typed event is still in front
                // of the user and has not been lost.
                EXPECT_TRUE(!messages.isEmpty() || TaskEditorOpen())
                    << "an event ending before its start vanished without a message";
            }
        }
        CloseOtherWindows();
        for (const QString& failure : TakeFailures()) ADD_FAILURE() << "backwards event: " << failure.toStdString();
    }

    // An invalid e-mail address: the program's message or stored as typed.
    {
        SCOPED_TRACE("contact with an invalid e-mail address");
        const QString bad = QStringLiteral("not an address@@example");
        OpenFromGoMenu(vmContacts);
        // A fatal check inside MakeContact ends only MakeContact. The lines below run in any case
        // and look the address up.
        MakeContact(QStringLiteral("Ivan"), QStringLiteral("Invalid"), bad, QString());
        const QStringList messages = TakeClosedWindows();
        // An address stored as typed needs no message. Only when no contact has it must some
        // window have told the user.
        if (ContactOfMail(bad) == 0) {
            EXPECT_FALSE(messages.isEmpty()) << "the contact with an invalid e-mail address vanished without a message";
        }
        CloseOtherWindows();
        for (const QString& failure : TakeFailures()) ADD_FAILURE() << "invalid e-mail: " << failure.toStdString();
    }
}

} // namespace vexawalk


namespace vexawalk {

void RestoreToDoFromTheTrash() {
    // A to-do of its own: the walk's other items are checked after the
    // restart, and a restored item keeps its deletion stamp.
    const QString title = QStringLiteral("Walk to-do for the trash");
    qint64 id = 0;
    {
        // The list and its item live only in this block. The id alone is carried out of it, since
        // everything afterwards works on the stored row.
        TToDoList todos(*Form().Database());
        TToDo* todo = todos.AddNew();
        todo->SetTitle(title);
        todo->Store(false);
        // Read before the delete, so that nothing relies on the item object after DeleteItem has
        // had it.
        id = todo->idItem();
        // As the to-do module's delete does it: the loaded item to the trash.
        todos.DeleteItem(todo, true, false);
    }
    const QString status = QStringLiteral("select first 1 Status from ToDos where idToDo=:P0");
    // The row's Status is 1 after the delete and 0 again once it is restored, and the same query
    // serves both checks. Without the 1 here, the 0 at the end would prove nothing.
    ASSERT_EQ(Form().Database()->ReadFieldAsInteger(status, id), 1);
    OpenFromGoMenu(vmTrash);
    // An assertion that fails inside OpenFromGoMenu does not stop this function, so the failure is
    // asked for before the active window is taken for the trash.
    if (::testing::Test::HasFatalFailure()) return;
    auto* trash = dynamic_cast<TTrashForm*>(Form().ActiveForm());
    ASSERT_NE(trash, nullptr) << "the trash shows no trash window";
    // The displayed ids come as one text with commas. It is split so that whole ids are compared:
    // a plain search for 12 would also succeed in 112.
    ASSERT_TRUE(SpinUntil([&] { return trash->GetDisplayed().split(u',').contains(QString::number(id)); }, 10000))
        << "the deleted to-do is not listed";
    trash->SelectIDs({id});
    trash->ItemsVT->setFocus();
    Spin(50);
    SaveScreenshot(QStringLiteral("trash"));
    // The main menu bar carries the trash's Edit menu with its Restore.
    QMenuBar* bar = Form().Control<QMenuBar>(QStringLiteral("TBXToolbar1"));
    ASSERT_NE(bar, nullptr);
    bool restoreInMenu = false;
    // The action itself is looked for, not its caption, so a Restore of another module does not
    // count. Only visible menus of the bar and their direct entries are searched.
    for (QAction* top : bar->actions())
        if (top->isVisible() && top->menu() && top->menu()->actions().contains(trash->RestoreAct)) restoreInMenu = true;
    EXPECT_TRUE(restoreInMenu) << "no shown menu of the main menu bar holds the trash's Restore";
    // Brings the actions up to date with the selection just made, so that the enabled state tested
    // next is the one for this to-do.
    trash->UpdateActions();
    ASSERT_TRUE(trash->RestoreAct->isEnabled());
    trash->RestoreAct->trigger();
    EXPECT_TRUE(SpinUntil([&] { return Form().Database()->ReadFieldAsInteger(status, id) == 0; }, 10000))
        << "the to-do is not back";
    // Checked without a wait of its own: once the row's Status is back to 0, the list must already
    // have let the to-do go.
    EXPECT_FALSE(trash->GetDisplayed().split(u',').contains(QString::number(id)));
}

} // namespace vexawalk
