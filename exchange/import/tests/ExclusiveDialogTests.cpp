// The busy-time prompt offscreen: its texts from the language file, each
// answer button's answer, and -1 for Cancel, Escape and closing.
#include "core/utils/LangText.h"
#include "exchange/import/ExclusiveDialog.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Shows the real prompt for one fixed event, "Dentist", with two fixed busy lines. AskAndThen
// returns whatever the dialog answered, so a test only has to supply the action that ends it.
class ExclusiveDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLangTexts({{11, QStringLiteral("Cancel")},
                      {2701, QStringLiteral("\"%s\" overlaps busy time:")},
                      {2702, QStringLiteral("Import it and make them free?")},
                      {2703, QStringLiteral("Skip")},
                      {2704, QStringLiteral("Skip all")},
                      {2705, QStringLiteral("Import")},
                      {2706, QStringLiteral("Import all")}});
    }
    // Ask with the dialog's own window, acted on once it is shown.
    static int AskAndThen(const std::function<void(TExclusiveDialog&)>& Act) {
        // Queued before Ask(), because Ask() does not return until the prompt is answered. The
        // zero timer fires in the event loop that runs while the dialog is open.
        QTimer::singleShot(0, [Act] {
            auto* dialog = dynamic_cast<TExclusiveDialog*>(QApplication::activeModalWidget());
            // Falls back to a visible top-level dialog when the application reports no active
            // modal widget of this type.
            if (!dialog)
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = dynamic_cast<TExclusiveDialog*>(w); d && d->isVisible()) dialog = d;
            ASSERT_NE(dialog, nullptr);
            Act(*dialog);
        });
        return TExclusiveDialog::Ask(QStringLiteral("Dentist"),
                                     {QStringLiteral("20/05 10:00 - 11:00  Morning"), QStringLiteral("All day  Away")});
    }
};

TEST_F(ExclusiveDialogTest, showsTheEventAndTheBusyEventsInTheLanguagesTexts) {
    const int answer = AskAndThen([](TExclusiveDialog& d) {
        EXPECT_EQ(d.TaskLab->text(), QStringLiteral("\"Dentist\" overlaps busy time:"));
        EXPECT_EQ(d.Label1->text(), QStringLiteral("Import it and make them free?"));
        ASSERT_EQ(d.TasksLB->count(), 2);
        EXPECT_EQ(d.TasksLB->item(1)->text(), QStringLiteral("All day  Away"));
        EXPECT_EQ(d.SkipBtn->text(), QStringLiteral("Skip"));
        EXPECT_EQ(d.ImportAllBtn->text(), QStringLiteral("Import all"));
        EXPECT_EQ(d.CancelBtn->text(), QStringLiteral("Cancel"));
        // The click ends the prompt; without it Ask() would keep waiting and no answer would reach
        // the check below.
        d.CancelBtn->click();
    });
    EXPECT_EQ(answer, eaCancel);
}

TEST_F(ExclusiveDialogTest, eachButtonGivesItsAnswerAndEscapeOrClosingCancels) {
    const struct {
        // A pointer to member lets the table name a button before any dialog exists; (d.*button)
        // resolves it on the dialog shown in that round.
        QPushButton* TExclusiveDialog::*Button;
        int Answer;
    } buttons[] = {{&TExclusiveDialog::SkipBtn, eaSkip},
                   {&TExclusiveDialog::SkipAllBtn, eaSkipAll},
                   {&TExclusiveDialog::ImportBtn, eaImport},
                   {&TExclusiveDialog::ImportAllBtn, eaImportAll}};
    for (const auto& b : buttons) {
        const auto button = b.Button;
        EXPECT_EQ(AskAndThen([button](TExclusiveDialog& d) { (d.*button)->click(); }), b.Answer);
    }
    EXPECT_EQ(AskAndThen([](TExclusiveDialog& d) {
                  // Sent straight to the dialog, so the result does not depend on which widget has
                  // the focus. sendEvent() handles it before returning, so a local event is
                  // enough.
                  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                  QApplication::sendEvent(&d, &escape);
              }),
              eaCancel);
    EXPECT_EQ(AskAndThen([](TExclusiveDialog& d) { d.close(); }), eaCancel);
}

} // namespace
