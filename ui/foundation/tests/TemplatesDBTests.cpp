// Templates against the program database: suggested names, saving under a
// name (asked again after No, replaced after Yes), the panel's entries, the
// default applied at once, the manage entry cancelled, and the templates
// dialog's deletions, order and picking modes stored in one transaction.

#include "core/items/Template.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/forms/TemplatePanelFr.h"
#include "ui/foundation/forms/TemplatesDlg.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

// Add and Names go through lists of their own on DB, so a test compares what is stored and not
// what a dialog or panel holds in memory.
class TemplatesDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        // The tests compare with these texts word for word; "Template" is also the stem of the
        // suggested names.
        SetLangTexts({{1303, QStringLiteral("Template")},
                      {1308, QStringLiteral("(No template)")},
                      {1309, QStringLiteral("Manage templates...")},
                      {6429, QStringLiteral("default")}});
    }
    void TearDown() override {
        // The functions set by the tests capture their locals by reference and must not outlive
        // them.
        SetTemplateNameInput({});
        FormsDBTest::TearDown();
    }
    // Stores the template at once and returns its ID, which is read after Store. The text is a
    // single line such as "Title=A", which lets a test see whether a later save has replaced it.
    qint32 Add(TTemplateType type, const QString& name, int index, bool isDefault = false) {
        TTemplateList list(*DB);
        TTemplate* t = list.AddNew();
        t->SetTemplateType(type);
        t->SetName(name);
        t->SetIndex(index);
        t->SetDefault(isDefault);
        t->SetText({QStringLiteral("Title=") + name});
        list.Store(false);
        return t->idTemplate();
    }
    // Loads afresh on each call and keeps the list's order, so it shows both what was stored and
    // in which sequence.
    QStringList Names(TTemplateType type) {
        TTemplateList list(*DB);
        list.Load(type);
        QStringList names;
        for (qsizetype i = 0; i < list.Count(); ++i)
            names << list[i]->Name();
        return names;
    }
    static QStringList ComboTexts(const QComboBox* combo) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }
};

TEST_F(TemplatesDBTest, suggestedNameFollowsTheLargestNumber) {
    TTemplateList list(*DB);
    EXPECT_EQ(SuggestedTemplateName(list), QStringLiteral("Template 1"));
    // 2 and 7 count, so 8 comes next. "Other 9" has another stem, "Template x" no number and
    // "Templates" no space. The list is never stored: the suggestion works on the entries in
    // memory.
    for (const char* name : {"Template 2", "Template 7", "Other 9", "Template x", "Templates"}) {
        TTemplate* t = list.AddNew();
        t->SetName(QString::fromUtf8(name));
    }
    EXPECT_EQ(SuggestedTemplateName(list), QStringLiteral("Template 8"));
}

TEST_F(TemplatesDBTest, savingUnderAnExistingNameAsksAgainUntilYes) {
    const qint32 call = Add(ttTask, QStringLiteral("Call"), 0);
    TTemplateList list(*DB);
    list.Load(ttTask);
    QList<QStringList> asked;
    QList<QList<bool>> seen;
    // Stands in for the name question. It notes the suggested name, the number of check boxes and
    // the ticks it is given, then answers "Call", which is already taken.
    SetTemplateNameInput([&](QWidget*, const QString&, const QString&, QString& name, const QStringList& checks,
                             QList<bool>& checked) {
        asked << QStringList{name, QString::number(checks.size())};
        seen << checked;
        // Ticks are set the first time only, so the second entry in seen shows what SaveTemplateAs
        // itself carried over.
        if (asked.size() == 1) checked = {true, false, true};
        name = QStringLiteral("Call");
        return true;
    });
    TPromptAnswerer answers;
    // No to replacing brings the name question back; Yes on the second round replaces. That makes
    // two names asked and two prompts.
    answers.AnswerButton(IDNO);
    answers.AnswerButton(IDYES);
    qint32 id = 0;
    ASSERT_TRUE(SaveTemplateAs(nullptr, list, ttTask, id));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0][0], QStringLiteral("Template 1"));
    EXPECT_EQ(asked[0][1], QStringLiteral("3"));
    // The second question keeps what the user typed and ticked.
    EXPECT_EQ(seen[1], (QList<bool>{true, false, true}));
    EXPECT_EQ(answers.Calls().size(), 2);
    // Replacing keeps the row and its ID, so references to the template stay valid.
    EXPECT_EQ(id, call);

    TTemplateList stored(*DB);
    stored.Load(ttTask);
    ASSERT_EQ(stored.Count(), 1);
    // The old line "Title=Call" is gone: the text is made anew from the ticked boxes.
    EXPECT_EQ(stored[0]->Text(), QStringList{QStringLiteral("StartTime=0")});
    EXPECT_TRUE(stored[0]->Default());
}

TEST_F(TemplatesDBTest, savingANewToDoTemplateAndCancelling) {
    TTemplateList list(*DB);
    list.Load(ttToDo);
    SetTemplateNameInput([&](QWidget*, const QString&, const QString&, QString& name, const QStringList& checks,
                             QList<bool>& checked) {
        // The choice of boxes depends on the kind: three for a task, two for a to-do, none for a
        // search.
        EXPECT_EQ(checks.size(), 2);
        checked = {true, false};
        name = QStringLiteral("Weekly");
        return true;
    });
    qint32 id = 0;
    ASSERT_TRUE(SaveTemplateAs(nullptr, list, ttToDo, id));
    EXPECT_GT(id, 0);
    TTemplateList stored(*DB);
    stored.Load(id);
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored[0]->Text(), QStringList{QStringLiteral("idList=0")});
    // The second box was left unticked here; in the task test the last box was ticked and the
    // template became the default.
    EXPECT_FALSE(stored[0]->Default());

    SetTemplateNameInput([](QWidget*, const QString&, const QString&, QString&, const QStringList& checks,
                            QList<bool>&) {
        EXPECT_TRUE(checks.isEmpty());
        // False means the question was cancelled: nothing is saved and the caller's ID stays as it
        // was.
        return false;
    });
    TTemplateList other(*DB);
    qint32 none = 0;
    EXPECT_FALSE(SaveTemplateAs(nullptr, other, ttSearch, none));
    EXPECT_EQ(none, 0);
}

TEST_F(TemplatesDBTest, panelEntriesForAnEmptyKindAndTheDefault) {
    TTemplatePanelFrame panel;
    int changes = 0;
    // The panel also calls this while it fills its list, so a handler has to ask GetIgnoreChanges
    // before it applies anything.
    panel.OnTemplateChange = [&] {
        if (!panel.GetIgnoreChanges()) ++changes;
    };
    // The first flag marks a new item, which gets the default template; the second makes the panel
    // read-only, as the next panel shows.
    panel.Load(*Main, ttToDo, true, false);
    // With no template of the kind there is not even a manage entry, and the single entry cannot
    // be chosen from.
    EXPECT_EQ(ComboTexts(panel.TemplatesCB), QStringList{QStringLiteral("(No template)")});
    EXPECT_FALSE(panel.TemplatesCB->isEnabled());
    EXPECT_EQ(panel.GetSelected(), nullptr);
    EXPECT_FALSE(panel.GetIgnoreChanges());
    EXPECT_EQ(changes, 0);
    panel.Done();

    Add(ttToDo, QStringLiteral("A"), 0);
    Add(ttToDo, QStringLiteral("B"), 1, true);
    TTemplatePanelFrame second;
    int applied = 0;
    QString appliedName;
    second.OnTemplateChange = [&] {
        if (second.GetIgnoreChanges()) return;
        ++applied;
        // GetSelected is null for "(No template)", so the pointer is checked before use.
        if (TTemplate* t = second.GetSelected()) appliedName = t->Name();
    };
    second.Load(*Main, ttToDo, true, true);
    EXPECT_EQ(ComboTexts(second.TemplatesCB), (QStringList{QStringLiteral("(No template)"), QStringLiteral("A"),
                                                          QStringLiteral("B"), QStringLiteral("Manage templates...")}));
    // Applied once and not again for each entry added; this happens although the panel is
    // disabled.
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(appliedName, QStringLiteral("B"));
    EXPECT_FALSE(second.isEnabled());

    // An item already stored opens with entry 0.
    TTemplatePanelFrame third;
    int thirdChanges = 0;
    // Counts without asking GetIgnoreChanges: for a stored item the handler is not called at all,
    // so the item's own values are not overwritten.
    third.OnTemplateChange = [&] { ++thirdChanges; };
    third.Load(*Main, ttToDo, false, false);
    EXPECT_EQ(third.TemplatesCB->currentIndex(), 0);
    EXPECT_EQ(thirdChanges, 0);
    EXPECT_TRUE(third.TemplatesCB->isEnabled());
}

TEST_F(TemplatesDBTest, manageEntryCancelledReselectsTheTemplateChosenBefore) {
    Add(ttTask, QStringLiteral("A"), 0);
    Add(ttTask, QStringLiteral("B"), 1);
    TTemplatePanelFrame panel;
    QStringList appliedNames;
    panel.OnTemplateChange = [&] {
        if (panel.GetIgnoreChanges()) return;
        TTemplate* t = panel.GetSelected();
        appliedNames << (t ? t->Name() : QString());
    };
    panel.Load(*Main, ttTask, false, false);
    // Entry 0 is "(No template)", 1 is A, 2 is B and 3 opens the dialog.
    panel.TemplatesCB->setCurrentIndex(2);
    EXPECT_EQ(appliedNames, QStringList{QStringLiteral("B")});
    auto handled = Once<TTemplatesDialog>([](TTemplatesDialog* d) {
        EXPECT_EQ(d->TemplatesSG->count(), 2);
        // Deletes in the dialog's list only; the cancel that follows has to leave both rows in the
        // database.
        d->DeleteBtn->click();
        d->CancelBtn->click();
    });
    // The dialog opens and closes inside this call, so the callback has to be registered before
    // it.
    panel.TemplatesCB->setCurrentIndex(3);
    EXPECT_TRUE(*handled);
    // The combo may not rest on the manage entry. It goes back to B without applying B a second
    // time, which would overwrite what the user has changed since.
    EXPECT_EQ(panel.TemplatesCB->currentIndex(), 2);
    EXPECT_EQ(appliedNames, QStringList{QStringLiteral("B")});
    EXPECT_EQ(Names(ttTask), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(Refreshes, 0);
}

TEST_F(TemplatesDBTest, dialogStoresOrderNamesDefaultAndDeletions) {
    Add(ttToDo, QStringLiteral("A"), 0);
    Add(ttToDo, QStringLiteral("B"), 1, true);
    Add(ttToDo, QStringLiteral("C"), 2);
    // Used without being run as a modal dialog, so FormShow and StoreChanges are called by hand,
    // in this order.
    TTemplatesDialog d(nullptr, *Main, ttToDo);
    d.FormShow();
    ASSERT_EQ(d.TemplatesSG->count(), 3);
    // Row 0 is current after FormShow, so there is nothing above it to move past.
    EXPECT_FALSE(d.MoveUpBtn->isEnabled());
    EXPECT_TRUE(d.MoveDownBtn->isEnabled());
    EXPECT_TRUE(d.SetDefBtn->isEnabled());
    EXPECT_FALSE(d.UnsetDefBtn->isEnabled());
    d.TemplatesSG->setCurrentRow(2);
    EXPECT_FALSE(d.MoveDownBtn->isEnabled());
    // Takes the default from B and gives it to C, as there is at most one in the stored result.
    d.SetDefBtnClick();
    EXPECT_TRUE(d.UnsetDefBtn->isEnabled());
    // A, B, C becomes A, C, B, and the current row moves along with C from 2 to 1.
    d.MoveUpBtnClick();
    EXPECT_EQ(d.TemplatesSG->currentRow(), 1);
    // Renames C by editing its row. Deleting row 0 next leaves C2, B, and the default stays with
    // C2.
    d.TemplatesSG->item(1)->setText(QStringLiteral("C2"));
    d.TemplatesSG->setCurrentRow(0);
    d.DeleteBtnClick();
    d.StoreChanges();
    EXPECT_EQ(Names(ttToDo), (QStringList{QStringLiteral("C2"), QStringLiteral("B")}));
    TTemplateList stored(*DB);
    stored.Load(ttToDo);
    EXPECT_TRUE(stored[0]->Default());
    EXPECT_FALSE(stored[1]->Default());
    // One notice for the move, rename, default and deletion together, not one for each.
    EXPECT_EQ(Refreshes, 1);
    EXPECT_EQ(SideBars, 1);
}

TEST_F(TemplatesDBTest, aFailedStoreKeepsTheDeletedTemplate) {
    Add(ttToDo, QStringLiteral("A"), 0);
    Add(ttToDo, QStringLiteral("B"), 1);
    TTemplatesDialog d(nullptr, *Main, ttToDo);
    d.FormShow();
    // A name of 5000 characters makes the store fail. It is set before the deletion, which would
    // shift B to row 0.
    d.TemplatesSG->item(1)->setText(QString(5000, u'x'));
    d.TemplatesSG->setCurrentRow(0);
    d.DeleteBtnClick();
    EXPECT_ANY_THROW(d.StoreChanges());
    // The failure must end the transaction too. A is back only because its deletion was part of
    // the same transaction as the failed rename.
    EXPECT_FALSE(Main->InTransaction(1));
    EXPECT_EQ(Names(ttToDo), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(TemplatesDBTest, deletingTheOnlyTemplateLeavesOneEmptyRow) {
    Add(ttTask, QStringLiteral("Only"), 0);
    auto handled = Once<TTemplatesDialog>([](TTemplatesDialog* d) {
        d->TemplatesSG->setCurrentRow(0);
        d->DeleteBtn->click();
        // The list keeps one row without a template, so code that walks the rows has to expect
        // null from RowTemplate.
        EXPECT_EQ(d->TemplatesSG->count(), 1);
        EXPECT_EQ(d->RowTemplate(0), nullptr);
        EXPECT_FALSE(d->TemplatesSG->isEnabled());
        for (QPushButton* b : {d->UnsetDefBtn, d->SetDefBtn, d->MoveUpBtn, d->MoveDownBtn, d->DeleteBtn})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        // OK must stay usable, because the deletion is stored only when the dialog is confirmed.
        EXPECT_TRUE(d->OKBtn->isEnabled());
        EXPECT_TRUE(d->CancelBtn->isEnabled());
        d->OKBtn->click();
    });
    EXPECT_TRUE(EditTemplates(nullptr, ttTask));
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(Names(ttTask).isEmpty());
}

TEST_F(TemplatesDBTest, pickingModesAskBeforeDeletingAndStoreAtOnce) {
    Add(ttNewsletterProject, QStringLiteral("Spring"), 0);
    const qint32 summer = Add(ttNewsletterProject, QStringLiteral("Summer"), 1);
    Add(ttNewsletterProject, QStringLiteral("Autumn"), 2);
    TPromptAnswerer answers;
    // Answers are used in order: the first Delete is refused and leaves three rows, the second
    // goes through.
    answers.AnswerButton(IDNO);
    answers.AnswerButton(IDYES);
    QStringList afterDelete;
    Once<TTemplatesDialog>([&](TTemplatesDialog* d) {
        EXPECT_FALSE(d->SetDefBtn->isVisible());
        EXPECT_FALSE(d->MoveUpBtn->isVisible());
        d->TemplatesSG->setCurrentRow(0);
        d->DeleteBtn->click();
        EXPECT_EQ(d->TemplatesSG->count(), 3);
        d->DeleteBtn->click();
        // Read while the dialog is still open: in this mode a deletion reaches the database at
        // once and a later Cancel would not bring it back.
        afterDelete = Names(ttNewsletterProject);
        // Spring is gone, so row 0 is now Summer, whose ID is the result.
        d->TemplatesSG->setCurrentRow(0);
        d->OKBtn->click();
    });
    EXPECT_EQ(PickNewsletterProject(nullptr), summer);
    EXPECT_EQ(afterDelete, (QStringList{QStringLiteral("Summer"), QStringLiteral("Autumn")}));
    ASSERT_EQ(answers.Calls().size(), 2);
    // The flags also carry the buttons; the mask leaves just the icon bits to compare.
    EXPECT_EQ(answers.Calls()[0].Flags & MB_ICONMASK, MB_ICONWARNING);

    Add(ttContactsView, QStringLiteral("Mine"), 0);
    Once<TTemplatesDialog>([](TTemplatesDialog* d) {
        EXPECT_FALSE(d->UnsetDefBtn->isVisible());
        // isVisibleTo asks whether the button itself was hidden, whatever the state of the dialog
        // around it. This kind has an order, but no default.
        EXPECT_TRUE(d->MoveUpBtn->isVisibleTo(d));
        d->CancelBtn->click();
    });
    EXPECT_FALSE(ManageTemplates(nullptr, ttContactsView));
    Once<TTemplatesDialog>([](TTemplatesDialog* d) { d->CancelBtn->click(); });
    // 0 stands for no project chosen.
    EXPECT_EQ(PickNewsletterProject(nullptr), 0);
}

} // namespace

namespace {

TEST_F(TemplatesDBTest, panelSaveAsSelectsTheStoredTemplate) {
    Add(ttSearch, QStringLiteral("Template 3"), 0);
    TTemplatePanelFrame panel;
    int changes = 0;
    // Counts each call, even one under GetIgnoreChanges: saving selects the new entry silently,
    // since the item already has these values.
    panel.OnTemplateChange = [&] { ++changes; };
    panel.Load(*Main, ttSearch, false, false);
    QString suggested;
    SetTemplateNameInput([&](QWidget*, const QString&, const QString&, QString& name, const QStringList&,
                             QList<bool>&) {
        suggested = name;
        name = QStringLiteral("Open tasks");
        return true;
    });
    ASSERT_TRUE(panel.SaveAs());
    EXPECT_EQ(suggested, QStringLiteral("Template 4"));
    EXPECT_EQ(changes, 0);
    ASSERT_NE(panel.GetSelected(), nullptr);
    EXPECT_EQ(panel.GetSelected()->Name(), QStringLiteral("Open tasks"));
    // "(No template)", the two templates and the manage entry.
    EXPECT_EQ(ComboTexts(panel.TemplatesCB).size(), 4);
    // Renaming the chosen one suggests its own name.
    ASSERT_TRUE(panel.SaveAs());
    EXPECT_EQ(suggested, QStringLiteral("Open tasks"));
    // Still two names: saving the chosen template under its own name replaces it and adds none.
    EXPECT_EQ(Names(ttSearch), (QStringList{QStringLiteral("Template 3"), QStringLiteral("Open tasks")}));
}

} // namespace

namespace {

TEST_F(TemplatesDBTest, droppedListIsAsWideAsItsEntriesUpToTwiceTheCombo) {
    // Sixty wide letters, so that the entry is likely to need more room than the combo has.
    Add(ttToDo, QString(60, u'W'), 0);
    TTemplatePanelFrame panel;
    panel.resize(200, 30);
    panel.Load(*Main, ttToDo, false, false);
    panel.show();
    panel.TemplatesCB->showPopup();
    // Read after show, when the layout has given the combo its real width.
    const int width = panel.TemplatesCB->width();
    const int widest = QFontMetrics(panel.TemplatesCB->font()).horizontalAdvance(QString(60, u'W')) + 15;
    // Never narrower than the combo, nor wider than twice that: with a combo of 150 and an entry
    // of 700 the list gets 300.
    EXPECT_EQ(panel.TemplatesCB->view()->minimumWidth(), qBound(width, widest, 2 * width));
    panel.TemplatesCB->hidePopup();
    panel.Done();
    // Done gives up the list, so pointers taken from GetSelected before must not be used after it.
    EXPECT_EQ(panel.Templates(), nullptr);
    EXPECT_EQ(panel.GetSelected(), nullptr);
}

} // namespace

namespace {

TEST_F(TemplatesDBTest, newsletterProjectsAreChosenOrDeletedOnTheGivenDatabase) {
    SetLangTexts({{8582, QStringLiteral("Newsletter Projects")}});
    // The given connection alone: the main window's database is not asked.
    SetMainDatabase(nullptr);
    const qint32 spring = Add(ttNewsletterProject, QStringLiteral("Spring"), 0);
    const qint32 summer = Add(ttNewsletterProject, QStringLiteral("Summer"), 1);
    // Same table but another kind: it must neither be shown nor be touched by the deletions.
    Add(ttCannedResponse, QStringLiteral("Not a project"), 0);
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    QStringList shown;
    Once<TTemplatesDialog>([&](TTemplatesDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Newsletter Projects"));
        for (int row = 0; row < d->TemplatesSG->count(); ++row) shown << d->TemplatesSG->item(row)->text();
        for (QPushButton* b : {d->UnsetDefBtn, d->SetDefBtn, d->MoveUpBtn, d->MoveDownBtn})
            EXPECT_FALSE(b->isVisibleTo(d)) << b->objectName().toStdString();
        EXPECT_TRUE(d->DeleteBtn->isVisibleTo(d));
        d->TemplatesSG->setCurrentRow(0);
        d->DeleteBtn->click();
        // Deleting Spring moves Summer up, so row 0 is selected again before OK.
        d->TemplatesSG->setCurrentRow(0);
        d->OKBtn->click();
    });
    EXPECT_EQ(ChooseNewsletterProject(*DB, nullptr), summer);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Spring"), QStringLiteral("Summer")}));
    EXPECT_EQ(Names(ttNewsletterProject), QStringList{QStringLiteral("Summer")});
    // Only the deletion asks; choosing with OK does not.
    EXPECT_EQ(answers.Calls().size(), 1);
    EXPECT_NE(spring, summer);

    Once<TTemplatesDialog>([](TTemplatesDialog* d) {
        d->TemplatesSG->setCurrentRow(0);
        d->CancelBtn->click();
    });
    // A row was current, but Cancel still gives 0.
    EXPECT_EQ(ChooseNewsletterProject(*DB, nullptr), 0);
    // Deleting the last one leaves nothing to choose.
    Once<TTemplatesDialog>([](TTemplatesDialog* d) {
        d->TemplatesSG->setCurrentRow(0);
        d->DeleteBtn->click();
        d->OKBtn->click();
    });
    // Queued before the dialog opens, because the earlier Yes was used up by Spring's deletion.
    answers.AnswerButton(IDYES);
    // OK with the list empty gives the same 0 as Cancel, so a caller needs just one check.
    EXPECT_EQ(ChooseNewsletterProject(*DB, nullptr), 0);
    EXPECT_TRUE(Names(ttNewsletterProject).isEmpty());
    EXPECT_EQ(Names(ttCannedResponse), QStringList{QStringLiteral("Not a project")});
}

} // namespace
