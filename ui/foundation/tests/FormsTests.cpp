/*
 * Runs the modal dialogs, the app window form and the sync form on real widgets. Desktop supplies
 * a main window and two editors, and WhileOpen queues a check that runs inside the loop
 * ShowParentModal starts and then ends that loop. BlockWatcher and FakeStickyNote record what a
 * dialog does to the windows around it. The owner list, the main form, the report window and the
 * language texts are shared by the whole process, so tests that change them must leave them clean
 * for the next one.
 */
#include "core/platform/VexaError.h"
#include "core/settings/ErrorReport.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/ExceptionDialog.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

// Counts the WindowBlocked and WindowUnblocked events a window gets: Qt sends
// them when a modal dialog starts or stops blocking that window's input.
class BlockWatcher : public QObject {
public:
    // The window is not owned. A watcher declared after its window is destroyed first, and its
    // filter goes with it.
    explicit BlockWatcher(QWidget* window) : FWindow(window) { window->installEventFilter(this); }
    bool Blocked() const { return FBlocked; }
    int TimesBlocked() const { return FTimesBlocked; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == FWindow) {
            if (event->type() == QEvent::WindowBlocked) {
                FBlocked = true;
                ++FTimesBlocked;
            } else if (event->type() == QEvent::WindowUnblocked) {
                FBlocked = false;
            }
        }
        // Returning false passes the event on, so watching a window does not change how it
        // behaves.
        return false;
    }

private:
    QWidget* FWindow;
    bool FBlocked = false;
    int FTimesBlocked = 0;
};

// Stands in for a stay-on-top window and counts the calls it gets. It is registered for exactly
// its own lifetime, so the registry holds no dangling pointer after a test.
class FakeStickyNote : public TStayOnTopWindow {
public:
    FakeStickyNote() { RegisterStayOnTopWindow(this); }
    ~FakeStickyNote() override { UnregisterStayOnTopWindow(this); }
    void SetNotTopmost() override { ++NotTopmost; }
    void UpdateStOnTop() override { ++Updated; }
    int NotTopmost = 0;
    int Updated = 0;
};

// The main window and two item editors on the screen.
struct Desktop {
    // The main window and the first editor get fixed places far apart, so a dialog centred on one
    // cannot pass for centred on the other.
    Desktop() {
        Main.setObjectName(QStringLiteral("MainForm"));
        Main.setGeometry(100, 100, 800, 600);
        Main.show();
        SetMainForm(&Main);
        Editor1 = new TAppWindowForm();
        // The destructor deletes the editors, so closing one must not free it as well.
        Editor1->setAttribute(Qt::WA_DeleteOnClose, false);
        Editor1->setGeometry(1000, 100, 400, 300);
        Editor1->Show();
        Editor2 = new TAppWindowForm();
        Editor2->setAttribute(Qt::WA_DeleteOnClose, false);
        Editor2->Show();
    }
    ~Desktop() {
        delete Editor1;
        delete Editor2;
        // Main is a member and is destroyed after this body, so the global pointer is cleared
        // while the window still exists.
        SetMainForm(nullptr);
    }
    QWidget Main;
    TAppWindowForm* Editor1;
    TAppWindowForm* Editor2;
};

// Runs Check once the dialog is open, then closes it with Result.
void WhileOpen(TParentModalForm& dialog, std::function<void()> check, int result = mrOk) {
    // Must be queued before ShowParentModal, which does not return until the dialog ends. The
    // dialog is the timer's context, so the check is dropped if the dialog is destroyed first. The
    // check may capture the test's locals by reference because they outlive the loop.
    QTimer::singleShot(50, &dialog, [&dialog, check, result] {
        ASSERT_TRUE(dialog.isVisible());
        check();
        dialog.done(result);
    });
}

} // namespace

// --- ModalOwners -------------------------------------------------------------------

TEST(ModalOwners, OneEntryPerDialogAndNilForNoOwner) {
    ASSERT_TRUE(ModalOwners().IsEmpty());
    auto owner = std::make_unique<QWidget>();
    {
        // The same window may be listed twice, and a dialog without an owner still takes an entry,
        // so the count equals the number of open scopes.
        TModalOwnerScope a(owner.get());
        TModalOwnerScope b(nullptr);
        TModalOwnerScope c(owner.get());
        EXPECT_EQ(ModalOwners().Count(), 3);
        EXPECT_EQ(ModalOwners().Windows(), (std::vector<QWidget*>{owner.get(), nullptr, owner.get()}));
        QWidget* gone = owner.get();
        owner.reset();
        // A destroyed owner reads as nil but its entry still goes with its dialog.
        EXPECT_EQ(ModalOwners().Windows(), (std::vector<QWidget*>{nullptr, nullptr, nullptr}));
        // The entry still answers to the address of the destroyed owner, although Windows gives
        // nil for it.
        EXPECT_TRUE(ModalOwners().Contains(gone));
    }
    EXPECT_TRUE(ModalOwners().IsEmpty());
}

// --- ShowParentModal ----------------------------------------------------------------

TEST(ShowParentModal, OwnedByAnEditorBlocksOnlyThatEditor) {
    Desktop desktop;
    // One watcher per window shows that the block reaches the owner and neither of the others.
    BlockWatcher mainWatch(&desktop.Main), editor1Watch(desktop.Editor1), editor2Watch(desktop.Editor2);
    FakeStickyNote note;
    TParentModalForm dialog(desktop.Editor1);
    dialog.resize(200, 100);
    bool checked = false;
    WhileOpen(dialog, [&] {
        EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
        EXPECT_TRUE(editor1Watch.Blocked());
        EXPECT_FALSE(mainWatch.Blocked()) << "the main window still takes clicks";
        EXPECT_FALSE(editor2Watch.Blocked()) << "another editor still takes clicks";
        EXPECT_EQ(ModalOwners().Windows(), std::vector<QWidget*>{desktop.Editor1});
        // While the dialog is open the note has been told to give up its topmost place;
        // UpdateStOnTop follows once the dialog has ended.
        EXPECT_EQ(note.NotTopmost, 1);
        EXPECT_EQ(note.Updated, 0);
        // Centred on its owner (give or take the window frames).
        EXPECT_LE((dialog.geometry().center() - desktop.Editor1->geometry().center()).manhattanLength(), 12);
        checked = true;
    });
    EXPECT_EQ(dialog.ShowParentModal(), mrOk);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(ModalOwners().IsEmpty());
    EXPECT_EQ(note.Updated, 1);
    // Lets events still waiting in the queue reach the filter before the last check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor1Watch.Blocked());
}

TEST(ShowParentModal, OwnedByAControlDisablesItWhileOpen) {
    Desktop desktop;
    auto* button = new QPushButton(QStringLiteral("Go"), desktop.Editor1);
    button->show();
    // The owner is a button inside the editor, not a window. The dialog is modal to the window
    // around it, and the button itself is disabled until the dialog ends.
    TParentModalForm dialog(button);
    WhileOpen(
        dialog,
        [&] {
            EXPECT_FALSE(button->isEnabled());
            EXPECT_EQ(dialog.windowModality(), Qt::WindowModal) << "the control's editor is an app window";
            // The control is no form: its entry is nil.
            EXPECT_EQ(ModalOwners().Windows(), std::vector<QWidget*>{nullptr});
        },
        mrCancel);
    EXPECT_EQ(dialog.ShowParentModal(true), mrCancel);
    EXPECT_TRUE(button->isEnabled());
}

TEST(ShowParentModal, OwnedByTheMainFormIsWindowModal) {
    Desktop desktop;
    BlockWatcher mainWatch(&desktop.Main), editorWatch(desktop.Editor1);
    TParentModalForm dialog(&desktop.Main);
    WhileOpen(dialog, [&] {
        // The main form gets no special treatment as an owner: it is blocked alone and the editors
        // stay usable.
        EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
        EXPECT_TRUE(mainWatch.Blocked());
        EXPECT_FALSE(editorWatch.Blocked());
        EXPECT_EQ(ModalOwners().Windows(), std::vector<QWidget*>{&desktop.Main});
    });
    EXPECT_EQ(dialog.ShowParentModal(), mrOk);
}

TEST(ShowParentModal, WithoutOwnerIsApplicationModalCentredOnTheMainForm) {
    Desktop desktop;
    BlockWatcher mainWatch(&desktop.Main), editorWatch(desktop.Editor1);
    TParentModalForm dialog(nullptr);
    dialog.resize(300, 200);
    WhileOpen(
        dialog,
        [&] {
            EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
            EXPECT_TRUE(mainWatch.Blocked());
            EXPECT_TRUE(editorWatch.Blocked());
            EXPECT_EQ(ModalOwners().Windows(), std::vector<QWidget*>{nullptr});
            // The Manhattan length adds both offsets: 7 across and 5 down make 12, which still
            // passes.
            EXPECT_LE((dialog.geometry().center() - desktop.Main.geometry().center()).manhattanLength(), 12);
        },
        mrYes);
    EXPECT_EQ(dialog.ShowParentModal(), mrYes);
    EXPECT_TRUE(ModalOwners().IsEmpty());
    // The modality is put back after the run, so nothing of it carries over to a later use of the
    // dialog.
    EXPECT_EQ(dialog.windowModality(), Qt::NonModal);
}

TEST(ShowParentModal, AHiddenOwnerFormGivesANilEntryAndApplicationModality) {
    Desktop desktop;
    TAppWindowForm* hidden = desktop.Editor2;
    // A hidden form cannot serve as the owner, so the dialog falls back to the same state as with
    // no owner at all.
    hidden->hide();
    TParentModalForm dialog(hidden);
    WhileOpen(dialog, [&] {
        EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(ModalOwners().Windows(), std::vector<QWidget*>{nullptr});
    });
    EXPECT_EQ(dialog.ShowParentModal(), mrOk);
}

TEST(ShowParentModal, HidingTheDialogEndsWithZero) {
    Desktop desktop;
    // Covers both kinds of modality. The casts give the two list entries one common type, which
    // the braced list needs.
    for (QWidget* owner : {static_cast<QWidget*>(desktop.Editor1), static_cast<QWidget*>(nullptr)}) {
        TParentModalForm dialog(owner);
        // Hiding sets no result, yet the loop must still end; otherwise ShowParentModal would
        // never return.
        QTimer::singleShot(50, &dialog, [&dialog] { dialog.hide(); });
        EXPECT_EQ(dialog.ShowParentModal(), mrNone) << (owner ? "window-modal" : "application-modal");
        EXPECT_TRUE(ModalOwners().IsEmpty());
    }
}

TEST(ShowParentModal, ModalResultSetByAHandlerEndsTheLoop) {
    Desktop desktop;
    TParentModalForm dialog(desktop.Editor1);
    // Setting the result is enough to end the loop; no call to done or close is needed.
    QTimer::singleShot(50, &dialog, [&dialog] { dialog.SetModalResult(mrRetry); });
    EXPECT_EQ(dialog.ShowParentModal(), mrRetry);
    EXPECT_FALSE(dialog.isVisible());
    // Escape and the close button answer Cancel.
    QTimer::singleShot(50, &dialog, [&dialog] { dialog.close(); });
    // The same dialog is run a second time: the mrRetry of the first run must not show through in
    // the answer.
    EXPECT_EQ(dialog.ShowParentModal(), mrCancel);
}

TEST(ShowParentModal, AHandlersExceptionIsRethrownAfterTheCleanUp) {
    // Whatever reaches the report window instead of the loop is recorded, so
    // that no report window blocks the test.
    int reported = 0;
    TErrorReportWindow stub;
    // The handlers count into a local variable, so the stub must be replaced before this test
    // returns; the Install call at the end does that.
    stub.ShowException = [&](const QString&, const QString&) { ++reported; };
    stub.ShowErrorMessage = [&](const QString&) { ++reported; };
    SetErrorReportWindow(stub);

    for (bool windowModal : {true, false}) {
        SCOPED_TRACE(windowModal ? "window-modal" : "application-modal");
        Desktop desktop;
        FakeStickyNote note;
        auto* button = new QPushButton(QStringLiteral("Go"), desktop.Editor1);
        // With the button as owner, the test also shows that a control disabled for the dialog is
        // enabled again when an exception ends the loop.
        TParentModalForm dialog(windowModal ? static_cast<QWidget*>(button) : nullptr);
        // Thrown from a timer, so it starts inside the dialog's own event loop and has to be
        // carried out of it to reach the catch below.
        QTimer::singleShot(50, &dialog, [] { throw std::runtime_error("handler failed"); });
        // A safety net: the loop must not outlive a lost exception.
        QTimer::singleShot(5000, &dialog, [&dialog] { dialog.done(mrAbort); });
        bool thrown = false;
        try {
            dialog.ShowParentModal();
        } catch (const std::runtime_error& e) {
            // The text is compared too, so another runtime_error does not count as the handler's.
            thrown = std::string(e.what()) == "handler failed";
        }
        // A report instead of the exception means the loop's trap is broken.
        EXPECT_TRUE(thrown) << "the handler's exception did not leave ShowParentModal (" << reported
                            << " reported instead)";
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(ModalOwners().IsEmpty());
        EXPECT_TRUE(button->isEnabled());
        // The note is created anew for both rounds, so one update means the clean-up ran exactly
        // once.
        EXPECT_EQ(note.Updated, 1);
    }
    EXPECT_EQ(reported, 0);
    TExceptionDialog::Install();
}

TEST(ModalLoopExceptionTrap, TheInnermostLoopTakesTheFirstException) {
    // With no trap alive there is nobody to take the exception, and Keep says so by returning
    // false.
    EXPECT_FALSE(TModalLoopExceptionTrap::Keep(std::make_exception_ptr(std::runtime_error("none"))));
    TModalLoopExceptionTrap outer;
    {
        TModalLoopExceptionTrap inner;
        EXPECT_TRUE(TModalLoopExceptionTrap::Keep(std::make_exception_ptr(std::runtime_error("first"))));
        // The trap holds one exception, the first; a later one is refused while that is kept.
        EXPECT_FALSE(TModalLoopExceptionTrap::Keep(std::make_exception_ptr(std::runtime_error("second"))));
        EXPECT_TRUE(inner.HasException());
        EXPECT_THROW(inner.RethrowIfAny(), std::runtime_error);
        // Rethrowing empties the trap, so the second call has nothing left to throw.
        EXPECT_NO_THROW(inner.RethrowIfAny());
    }
    // What the inner trap took never reached the outer one. With the inner trap gone, the outer
    // one is innermost and takes the next exception.
    EXPECT_FALSE(outer.HasException());
    EXPECT_TRUE(TModalLoopExceptionTrap::Keep(std::make_exception_ptr(EAbort())));
    EXPECT_THROW(outer.RethrowIfAny(), EAbort);
}

// --- TAppWindowForm -------------------------------------------------------------------

TEST(AppWindowForm, AloneItIsATopLevelWindowFreedWhenClosed) {
    QWidget main;
    // The form frees itself after closing, and the QPointer lets the test see that without
    // touching freed memory.
    QPointer<TAppWindowForm> form = new TAppWindowForm(&main);
    EXPECT_TRUE(form->isWindow());
    EXPECT_EQ(form->parentWidget(), nullptr) << "owned by nobody, with its own taskbar entry";
    EXPECT_FALSE(form->IsDocked());
    form->Show();
    EXPECT_TRUE(form->isVisible());
    form->close();
    // Deletion on close is deferred, and no event loop runs here to carry it out, so the pending
    // delete events are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

TEST(AppWindowForm, InAPanelItStaysInside) {
    QWidget main;
    auto* panel = new QWidget(&main);
    auto* layout = new QVBoxLayout(panel);
    // The panel is a child widget, not a window, so the form stays inside it and also joins its
    // layout. Compare the test above, where a window passed as the parent is not kept as one.
    auto* form = new TAppWindowForm(panel);
    EXPECT_FALSE(form->isWindow());
    EXPECT_EQ(form->parentWidget(), panel);
    EXPECT_TRUE(form->IsDocked());
    EXPECT_GE(layout->indexOf(form), 0);
    // A child counts as visible only when its ancestors are, so the main window is shown first.
    main.show();
    form->Show();
    EXPECT_TRUE(form->isVisible());
    // A docked form belongs to its panel, so closing it must not free it.
    EXPECT_FALSE(form->testAttribute(Qt::WA_DeleteOnClose));
}

TEST(AppWindowForm, AltAloneKeepsTheFocus) {
    TAppWindowForm form;
    // The form lives on the stack, so it must never delete itself on close.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(&form);
    auto* first = new QLineEdit(&form);
    auto* second = new QLineEdit(&form);
    layout->addWidget(first);
    layout->addWidget(second);
    form.Show();
    second->setFocus();
    ASSERT_EQ(form.focusWidget(), second);
    EXPECT_FALSE(form.HasMenuBar());

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    // Press and release go straight to the focused edit, with no other key between them: the case
    // in which a menu bar could take the focus.
    QApplication::sendEvent(second, &press);
    QApplication::sendEvent(second, &release);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.focusWidget(), second);
    EXPECT_EQ(second->text(), QString());
}

// --- TSyncForm -----------------------------------------------------------------------

namespace {
class CountingSyncForm : public TSyncForm {
public:
    // Notes whether the panel was hidden at the moment of the call, which is how the tests check
    // the order of steps. isHidden reads the panel's own state, while isVisible would also be
    // false just because the form is not shown.
    void UpdateCustomizedPnl() override {
        ++Updates;
        // Runs before the panel's visibility is set.
        if (auto* panel = findChild<QWidget*>(QStringLiteral("CustomizedPnl")))
            SeenHidden = panel->isHidden();
    }
    int Updates = 0;
    bool SeenHidden = false;
};
} // namespace

TEST(SyncForm, BaseOperationsAnswerNothing) {
    TSyncForm form;
    EXPECT_EQ(form.GetUndoStack(), nullptr);
    EXPECT_EQ(form.GetSelection(true), QString());
    EXPECT_EQ(form.GetSelection(false), QString());
    EXPECT_EQ(form.GetDisplayed(), QString());
    EXPECT_FALSE(form.ViewIsCustomized());
    EXPECT_FALSE(form.FLoading);
    EXPECT_EQ(form.FJustCreatedID, 0);
    // These calls have no result to check; the test shows that they can be made on a bare form
    // without harm.
    form.UpdateData();
    form.SaveData();
    form.SelectRecord(5, QStringLiteral("1/2"));
    form.DropToTrash();
    form.AddTag(QStringLiteral("tag"));
    form.UpdateColors();
    form.CustomzToolbar();
    EXPECT_FALSE(form.CustomBarVisible()) << "no CustomizedPnl";
    // Without a child of that name there is nothing to show, so the request has no effect and the
    // answer stays false.
    form.SetCustomBarVisible(true);
    EXPECT_FALSE(form.CustomBarVisible());
}

TEST(SyncForm, CustomBarVisibleFollowsCustomizedPnl) {
    CountingSyncForm form;
    auto* panel = new QWidget(&form);
    // The form finds the panel by this object name, so the name must match exactly.
    panel->setObjectName(QStringLiteral("CustomizedPnl"));
    panel->hide();
    EXPECT_FALSE(form.CustomBarVisible());
    form.SetCustomBarVisible(true);
    EXPECT_EQ(form.Updates, 1);
    EXPECT_TRUE(form.SeenHidden) << "UpdateCustomizedPnl runs first";
    EXPECT_TRUE(form.CustomBarVisible()) << "also while the form itself is hidden";
    form.SetCustomBarVisible(false);
    // Hiding the bar goes through UpdateCustomizedPnl as well, so the count rises in both
    // directions.
    EXPECT_EQ(form.Updates, 2);
    EXPECT_FALSE(form.CustomBarVisible());
}

TEST(SyncForm, TranslatesItselfWhenShown) {
    SetLangTexts({{7001, QStringLiteral("Translated")}});
    TSyncForm form;
    auto* label = new QLabel(QStringLiteral("raw"), &form);
    // The negative tag -7001 picks the text numbered 7001. The translation happens on show, so
    // both the texts and the tag must be set before it.
    SetTag(label, -7001);
    form.show();
    EXPECT_EQ(label->text(), QStringLiteral("Translated"));
    // The texts are global and would otherwise stay for the tests that follow.
    ClearLangTexts();
}

TEST(ShowParentModal, WhileTheMainWindowIsMinimisedTheDialogComesBack) {
    Desktop desktop;
    // The owner is minimised before the dialog opens, and the first timer then minimises the
    // dialog as well.
    desktop.Main.showMinimized();
    TParentModalForm dialog(&desktop.Main);
    bool checked = false;
    QTimer::singleShot(50, &dialog, [&] {
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        dialog.showMinimized();
    });
    // The check waits until 1500 ms, well after the dialog was minimised at 50 ms, to give it time
    // to come back. It also ends the loop, so ShowParentModal can return.
    QTimer::singleShot(1500, &dialog, [&] {
        EXPECT_FALSE(dialog.isMinimized());
        EXPECT_TRUE(dialog.isVisible());
        checked = true;
        dialog.done(mrOk);
    });
    EXPECT_EQ(dialog.ShowParentModal(), mrOk);
    EXPECT_TRUE(checked);
}
