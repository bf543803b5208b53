// The walk by keyboard alone: no mouse event at all. Every module is reached
// by the program's own keys, an item of each main kind is made through its
// editor by typing and confirmed by Enter, another is cancelled by Escape,
// and every window met holds a visible focus. Each failure names the module
// and the step.
#include "app/tests/WalkFixture.h"
#include "app/tests/WalkKeys.h"

#include "core/db/schema/Database.h"
#include "core/utils/LangText.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/calendar/TasksForm.h"
#include "ui/foundation/widgets/CheckDateEdit.h"
#include "modules/contacts/ContEditDlg.h"
#include "modules/notes/NoteEditForm.h"
#include "modules/notes/NoteProp.h"
#include "modules/passwords/PassEditDlg.h"
#include "modules/todo/ToDoDlg.h"
#include "ui/shell/ProgramWindow.h"

#include <QMenu>

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <QTest>
#include <gtest/gtest.h>

namespace vexawalk {

void KeysBackToMainWindow() {
    // What the desktop's window manager does when the active window closes:
    // the main window becomes active again (offscreen there is none).
    if (!QApplication::activeWindow() && !QApplication::activeModalWidget() && Form().Widget()->isVisible()) {
        Form().Widget()->activateWindow();
        SpinUntil([] { return QApplication::activeWindow() != nullptr; }, 2000);
    }
}

const std::vector<TKeysModule>& KeysModules() {
    static const std::vector<TKeysModule> modules = {
        {vmToday, "GoToday", "today"},          {vmCalendar, "GoTasks", "calendar"}, {vmTasks, "GoToDos", "to-dos"},
        {vmNotes, "GoNotes", "notes"},          {vmContacts, "GoContacts", "contacts"}, {vmMail, "GoMail", "mail"},
        {vmPasswords, "GoPass", "passwords"},   {vmTrash, "GoTrash", "trash"},
    };
    return modules;
}

QString KeysFocusFault(QWidget* Window) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return QStringLiteral("no widget has the keyboard");
    if (Window && focus != Window && !Window->isAncestorOf(focus))
        return QStringLiteral("the keyboard is in %1, outside the window").arg(KeysWidgetName(focus));
    if (!focus->isVisible()) {
        QString chain;
        for (const QWidget* p = focus->parentWidget(); p; p = p->parentWidget())
            chain += QStringLiteral(" < %1%2%3").arg(QString::fromLatin1(p->metaObject()->className()), p->objectName().isEmpty() ? QString() : u'/' + p->objectName(), p->isHidden() ? QStringLiteral("(H)") : QString());
        return QStringLiteral("the focused %1 is hidden%2").arg(KeysWidgetName(focus), chain);
    }
    if (!focus->isEnabled()) return QStringLiteral("the focused %1 is disabled").arg(KeysWidgetName(focus));
    if (focus->width() < 2 || focus->height() < 2)
        return QStringLiteral("the focused %1 has no room on the screen").arg(KeysWidgetName(focus));
    return QString();
}

QString KeysWidgetName(const QWidget* W) {
    if (!W) return QStringLiteral("nothing");
    QString name = QString::fromLatin1(W->metaObject()->className());
    if (!W->objectName().isEmpty()) name += u'/' + W->objectName();
    // The nearest named parent says where it sits.
    for (const QWidget* p = W->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
            name += QStringLiteral(" in ") + p->objectName();
            break;
        }
    return name;
}

bool PressKeys(const QKeySequence& Keys) {
    if (Keys.isEmpty()) return false;
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    if (!target) target = Form().Widget();
    const QKeyCombination chord = Keys[0];
    QTest::keyClick(target, chord.key(), chord.keyboardModifiers());
    return true;
}

void PressKey(Qt::Key Key, Qt::KeyboardModifiers Modifiers) {
    // An open completion list or menu takes the keys first.
    QWidget* target = QApplication::activePopupWidget();
    if (!target) target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    if (!target) target = Form().Widget();
    QTest::keyClick(target, Key, Modifiers);
}

void TypeKeys(const QString& Text) {
    QWidget* target = QApplication::focusWidget();
    if (!target) return;
    QTest::keyClicks(target, Text);
}

QString ReachModuleByKeys(const TKeysModule& Module) {
    if (CurrentModule() == Module.View) return QString();
    KeysBackToMainWindow();
    QAction* go = Form().CommandAction(QString::fromLatin1(Module.Go));
    if (!go) return QStringLiteral("the main window has no %1 command").arg(QString::fromLatin1(Module.Go));
    if (!go->shortcut().isEmpty()) {
        // A key of its own, when the shortcut table gives it one.
        PressKeys(go->shortcut());
    } else {
        // Alt+G opens the Go menu; the arrow keys reach the module, Enter opens it.
        QMenu* menu = Form().Control<QMenu>(QStringLiteral("GoMI"));
        if (!menu) return QStringLiteral("the main window has no Go menu");
        PressKey(Qt::Key_G, Qt::AltModifier);
        if (!SpinUntil([menu] { return menu->isVisible(); }, 5000)) return QStringLiteral("Alt+G opened no Go menu");
        for (int i = 0; i < 40 && menu->activeAction() != go; ++i) QTest::keyClick(menu, Qt::Key_Down);
        if (menu->activeAction() != go) {
            menu->close();
            return QStringLiteral("the arrow keys do not reach %1 in the Go menu").arg(ShownCaption(go));
        }
        QTest::keyClick(menu, Qt::Key_Return);
    }
    if (!SpinUntil([&] { return CurrentModule() == Module.View; }, 10000))
        return QStringLiteral("%1 by its keys did not open the module").arg(ShownCaption(go));
    Spin(30);
    return QString();
}

void EnsureMainWindowHasKeys() {
    CloseOtherWindows();
    // What the desktop's window manager does when a window closes: the
    // main window becomes active again (offscreen there is none).
    Form().Widget()->activateWindow();
    SpinUntil([] { return QApplication::activeWindow() == Form().Widget(); }, 5000);
}

} // namespace vexawalk

using namespace vexawalk;

namespace {

// One main item kind: its module, its new-item command, the SQL that counts
// its rows of a title, and what is typed.
struct TKbKind {
    int View;
    const char* Name;
    const char* Command;
    const char* CountSQL;
    // The password entry's grid moves to the next row on Enter; the entry
    // is confirmed by Ctrl+Enter.
    bool EnterMovesOn = false;
};

const TKbKind KbKinds[] = {
    {vmCalendar, "event", "InsertTask", "select count(*) from Tasks where Title=:P0 and Deleted is null"},
    {vmTasks, "to-do", "InsertToDo", "select count(*) from ToDos where Title=:P0 and Deleted is null"},
    {vmNotes, "note", "InsertNote", "select count(*) from Notes where Title=:P0 and Deleted is null"},
    {vmContacts, "contact", "InsertContact",
     "select count(*) from Contacts where Deleted is null and position(:P0 in Subject) > 0"},
    {vmPasswords, "password", "InsertPass", "select count(*) from PassEntries where Subject=:P0 and Deleted is null", true},
};

int KbCount(const TKbKind& Kind, const QString& Title) {
    TSQL& q = *Form().Database()->PrepareReadSQL(QString::fromLatin1(Kind.CountSQL));
    q.Params()[0].SetAsUTF8String(Title);
    q.ExecQuery();
    const int n = q.Eof() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    return n;
}

bool KbModelHolds(const QAbstractItemModel& Model, const QModelIndex& Parent, const QString& Text, int Depth) {
    if (Depth > 6) return false;
    for (int r = 0; r < Model.rowCount(Parent); ++r) {
        for (int c = 0; c < Model.columnCount(Parent); ++c)
            if (Model.index(r, c, Parent).data(Qt::DisplayRole).toString().contains(Text)) return true;
        const QModelIndex child = Model.index(r, 0, Parent);
        if (Model.rowCount(child) > 0 && KbModelHolds(Model, child, Text, Depth + 1)) return true;
    }
    return false;
}

bool KbShownListHolds(const QString& Text) {
    if (!Form().ActiveForm()) return false;
    for (QAbstractItemView* view : Form().ActiveForm()->findChildren<QAbstractItemView*>()) {
        if (!view->isVisible() || !view->model() || qobject_cast<QHeaderView*>(view)) continue;
        if (KbModelHolds(*view->model(), view->rootIndex(), Text, 0)) return true;
    }
    return false;
}

// The window the command opened with the keyboard in it: a new top-level
// window that was not shown before, or null.
QWidget* KbNewWindow(const QList<QPointer<QWidget>>& Before) {
    QWidget* found = nullptr;
    SpinUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != Form().Widget() && w->isVisible() && !Before.contains(w) && !qobject_cast<QMenu*>(w) &&
                    w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
                    found = w;
            return found != nullptr;
        },
        10000);
    return found;
}

bool KbTakesTyping(QWidget* W) {
    return qobject_cast<QTextEdit*>(W) || qobject_cast<QLineEdit*>(W) || qobject_cast<QPlainTextEdit*>(W) ||
           qobject_cast<QAbstractSpinBox*>(W) || qobject_cast<QAbstractItemView*>(W);
}

bool KbNewWindowShown(const QList<QPointer<QWidget>>& Before) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != Form().Widget() && w->isVisible() && !Before.contains(w) && !qobject_cast<QMenu*>(w) &&
            w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
            return true;
    return false;
}

// Alt+F opens the File menu; the arrow keys reach the command, Enter runs it.
void KbChooseFromFileMenuByKeys(QAction* Command) {
    QMenu* file = Form().Control<QMenu>(QStringLiteral("FileMI"));
    ASSERT_NE(file, nullptr);
    KeysBackToMainWindow();
    PressKey(Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(SpinUntil([file] { return file->isVisible(); }, 5000)) << "Alt+F opened no File menu";
    for (int i = 0; i < 60 && file->activeAction() != Command; ++i) QTest::keyClick(file, Qt::Key_Down);
    ASSERT_EQ(file->activeAction(), Command) << "the arrow keys do not reach " << ShownCaption(Command).toStdString();
    QTest::keyClick(file, Qt::Key_Return);
}

QList<QPointer<QWidget>> KbShownWindows() {
    QList<QPointer<QWidget>> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) shown << w;
    return shown;
}

// The typed title of the kind's editor: where the keyboard is when it
// opens, or for the password entry's grid the title row.
void KbTypeTitle(const TKbKind& Kind, QWidget* Editor, const QString& Title) {
    (void)Kind;
    (void)Editor;
    TypeKeys(Title);
    Spin(20);
}

// The question whether to keep the changes, answered No by its key.
void KbAnswerNoByKeys(QMessageBox& Box) {
    const QString fault = KeysFocusFault(&Box);
    if (!fault.isEmpty()) ADD_FAILURE() << "the question \"" << Box.text().toStdString() << "\": " << fault.toStdString();
    QAbstractButton* no = Box.button(QMessageBox::No);
    if (!no) {
        ADD_FAILURE() << "the question \"" << Box.text().toStdString() << "\" offers no No";
        PressKey(Qt::Key_Escape);
        return;
    }
    // The mnemonic of No, as the box's own keys take it.
    const QString text = no->text();
    const qsizetype amp = text.indexOf(u'&');
    if (amp >= 0 && amp + 1 < text.size()) {
        QTest::keyClick(&Box, Qt::Key(text.at(amp + 1).toUpper().unicode()));
    } else {
        ADD_FAILURE() << "the question's No has no mnemonic";
        PressKey(Qt::Key_Escape);
    }
}

// One editor of the kind: opened by the command's shortcut, the title
// typed, then Enter (Confirm) or Escape; the window must go and the item
// be stored (or not). Notes first ask for their properties in a modal
// window: its title typed and confirmed the same way, then the note window.
void KbEditorPass(const TKbKind& Kind, const QString& Title, bool Confirm) {
    const std::string step = std::string(Kind.Name) + (Confirm ? " confirmed by Enter" : " cancelled by Escape");
    SCOPED_TRACE(step);
    QAction* command = Form().CommandAction(QString::fromLatin1(Kind.Command));
    ASSERT_NE(command, nullptr) << "no command " << Kind.Command;
    ASSERT_TRUE(command->isEnabled()) << ShownCaption(command).toStdString() << " is off";
    const QList<QPointer<QWidget>> before = KbShownWindows();
    bool propertiesDone = false;
    QString modalFault;
    bool inModal = false;
    bool answered = false;
    QPointer<QMessageBox> answeredBox;
    SetModalHandler([&](QWidget* Modal) {
        if (inModal || (answeredBox && Modal == answeredBox)) return true;
        // Only the editor's question whether to keep the changes.
        if (auto* box = qobject_cast<QMessageBox*>(Modal); box && !Confirm && !answered &&
                   box->text() == GetLangStr(191).section(u'|', 0, 0)) {
            answered = true;
            answeredBox = box;
            // Escape on a typed editor asks whether to keep the changes.
            inModal = true;
            SpinUntil([box] { return KeysFocusFault(box).isEmpty(); }, 5000);
            KbAnswerNoByKeys(*box);
            inModal = false;
            return true;
        }
        auto* props = dynamic_cast<TNotePropDialog*>(Modal);
        if (!props || propertiesDone) return false;
        propertiesDone = true;
        inModal = true;
        SpinUntil([props] { return KeysFocusFault(props).isEmpty(); }, 5000);
        if (const QString fault = KeysFocusFault(props); !fault.isEmpty()) modalFault = QStringLiteral("note properties: ") + fault;
        TypeKeys(Title);
        PressKey(Confirm ? Qt::Key_Return : Qt::Key_Escape);
        inModal = false;
        return true;
    });
    const auto restore = qScopeGuard([] { SetModalHandler({}); });
    // New <item> of the File menu, reached by its keys.
    KbChooseFromFileMenuByKeys(command);
    if (::testing::Test::HasFatalFailure()) return;
    if (QString::fromLatin1(Kind.Command) == QLatin1String("InsertNote")) {
        ASSERT_TRUE(SpinUntil([&] { return propertiesDone; }, 10000)) << "the note properties window did not open";
        EXPECT_TRUE(modalFault.isEmpty()) << modalFault.toStdString();
        if (!Confirm) {
            // The properties cancelled: no note, no note window.
            Spin(100);
            for (QWidget* w : QApplication::topLevelWidgets())
                EXPECT_FALSE(dynamic_cast<TNoteEditForm*>(w) && w->isVisible()) << "Escape in the note properties opened the note";
            EXPECT_EQ(KbCount(Kind, Title), 0) << "Escape in the note properties stored a note";
            return;
        }
    }
    QWidget* editor = KbNewWindow(before);
    ASSERT_NE(editor, nullptr) << ShownCaption(command).toStdString() << " ("
                               << command->shortcut().toString(QKeySequence::PortableText).toStdString()
                               << ") opened no editor";
    // The editor opens with the keyboard in its first field.
    SpinUntil([&] { return KeysFocusFault(editor).isEmpty() && KbTakesTyping(QApplication::focusWidget()); }, 5000);
    const QString fault = KeysFocusFault(editor);
    ASSERT_TRUE(fault.isEmpty()) << "the " << Kind.Name << " editor: " << fault.toStdString();
    ASSERT_TRUE(KbTakesTyping(QApplication::focusWidget()))
        << "the " << Kind.Name << " editor opens with the keyboard on "
        << KeysWidgetName(QApplication::focusWidget()).toStdString() << ", not in a field";
    QPointer<QWidget> alive(editor);
    if (dynamic_cast<TNoteEditForm*>(editor)) {
        // The note's text; its window is confirmed by the key its OK names.
        TypeKeys(QStringLiteral("Typed by keys"));
        auto* note = static_cast<TNoteEditForm*>(editor);
        if (Confirm) {
            ASSERT_NE(note->OKBtn, nullptr);
            PressKey(Qt::Key_Return, Qt::ControlModifier);
        } else {
            PressKey(Qt::Key_Escape);
        }
    } else {
        KbTypeTitle(Kind, editor, Title);
        // A completion list open under the typed title is closed first.
        if (QApplication::activePopupWidget()) PressKey(Qt::Key_Escape);
        if (Confirm && Kind.EnterMovesOn) {
            QWidget* field = QApplication::focusWidget();
            PressKey(Qt::Key_Return);
            EXPECT_TRUE(SpinUntil([&] {
                return alive && alive->isVisible() && KeysFocusFault(editor).isEmpty() && QApplication::focusWidget() != field;
            }, 5000))
                << "Enter in the first field of the " << Kind.Name << " editor does not move to the next field";
            PressKey(Qt::Key_Return, Qt::ControlModifier);
        } else {
            PressKey(Confirm ? Qt::Key_Return : Qt::Key_Escape);
        }
    }
    const bool gone = SpinUntil([&] { return !alive || !alive->isVisible(); }, 10000);
    if (!gone) {
        ADD_FAILURE() << (Confirm ? "Enter" : "Escape") << " left the " << Kind.Name << " editor open (keyboard in "
                      << KeysWidgetName(QApplication::focusWidget()).toStdString() << ')';
        CloseDiscardingChanges(editor);
        return;
    }
    if (Confirm) {
        EXPECT_GT(KbCount(Kind, Title), 0) << "Enter did not store the " << Kind.Name << " typed";
        // The calendar's list view holds the rows; its other views draw boxes
        // (and the calendar may still go to the new event's day in one).
        auto* calendar = Kind.View == vmCalendar ? dynamic_cast<TTasksForm*>(Form().ActiveForm()) : nullptr;
        const auto shown = [&] {
            if (calendar) {
                if (calendar->TasksViewMode() != 4) calendar->ViewActions.value(4)->trigger();
                // The list shows a range of days until its dates are taken away.
                if (calendar->FromDateDTP && calendar->FromDateDTP->Checked()) calendar->FromDateDTP->SetChecked(false);
                if (calendar->ToDateDTP && calendar->ToDateDTP->Checked()) calendar->ToDateDTP->SetChecked(false);
            }
            return KbShownListHolds(Title);
        };
        QStringList rows;
        if (!SpinUntil(shown, 5000)) {
            rows << QStringLiteral("none");
            for (QAbstractItemView* view : Form().ActiveForm()->findChildren<QAbstractItemView*>())
                if (view->isVisible() && view->model() && !qobject_cast<QHeaderView*>(view))
                    for (int r = 0; r < std::min(view->model()->rowCount(), 8); ++r)
                        rows << view->objectName() + u':' + view->model()->index(r, 0).data().toString();
        }
        EXPECT_TRUE(rows.isEmpty()) << "the " << Kind.Name << " made by keys is not in the module's list; rows: "
                                    << rows.join(QStringLiteral(" | ")).toStdString();
    } else {
        EXPECT_EQ(KbCount(Kind, Title), 0) << "Escape stored the " << Kind.Name;
    }
    // The keyboard comes back to the main window, once the desktop makes
    // it the active one again.
    Form().Widget()->activateWindow();
    EXPECT_TRUE(SpinUntil([] { return KeysFocusFault(Form().Widget()).isEmpty(); }, 5000))
        << "after the " << Kind.Name << " editor: " << KeysFocusFault(Form().Widget()).toStdString();
}

} // namespace

// Every module by its own key, then Ctrl+Tab through all of them; in each
// the keyboard is in a shown part of the module.
TEST_F(Walk, byKeyboardAloneEveryModuleIsReachedAndAnItemOfEachKindIsMadeAndCancelled) {
    EnsureMainWindowHasKeys();
    for (const TKeysModule& module : KeysModules()) {
        SCOPED_TRACE(module.Name);
        const QString fault = ReachModuleByKeys(module);
        EXPECT_TRUE(fault.isEmpty()) << module.Name << ": " << fault.toStdString();
        if (!fault.isEmpty()) continue;
        // A question the module asked and that was answered hands the
        // keyboard back to the main window.
        SpinUntil([] { return !QApplication::activeModalWidget(); }, 5000);
        KeysBackToMainWindow();
        EXPECT_TRUE(SpinUntil([] { return KeysFocusFault(Form().Widget()).isEmpty(); }, 3000))
            << module.Name << ": " << KeysFocusFault(Form().Widget()).toStdString();
    }
    // Ctrl+Tab visits every module once and comes back.
    QSet<int> seen;
    const int start = vexawalk::CurrentModule();
    for (size_t i = 0; i < KeysModules().size(); ++i) {
        const int was = vexawalk::CurrentModule();
        PressKey(Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_TRUE(SpinUntil([&] { return vexawalk::CurrentModule() != was; }, 5000)) << "Ctrl+Tab left module " << was;
        seen << vexawalk::CurrentModule();
    }
    EXPECT_EQ(seen.size(), int(KeysModules().size())) << "Ctrl+Tab does not reach every module";
    EXPECT_EQ(vexawalk::CurrentModule(), start);

    for (const TKbKind& kind : KbKinds) {
        SCOPED_TRACE(kind.Name);
        EnsureMainWindowHasKeys();
        const auto module = std::find_if(KeysModules().begin(), KeysModules().end(),
                                         [&](const TKeysModule& m) { return m.View == kind.View; });
        const QString fault = ReachModuleByKeys(*module);
        if (!fault.isEmpty()) {
            ADD_FAILURE() << kind.Name << ": " << fault.toStdString();
            Form().GoExecute(kind.View);
            SpinUntil([&] { return vexawalk::CurrentModule() == kind.View; }, 5000);
        }
        KbEditorPass(kind, QStringLiteral("Keyed %1").arg(QString::fromLatin1(kind.Name)), true);
        CloseOtherWindows();
        KbEditorPass(kind, QStringLiteral("Dropped %1").arg(QString::fromLatin1(kind.Name)), false);
        CloseOtherWindows();
    }
}
