// The mail rule editor, its action rows and the rules dialog on the
// fixture's mailbox: the rows' kinds and checks, the folder list, the
// editor's conditions, naming and storing, the rules dialog's commands, and
// the rules made from a message or a folder.
#include "mail/window/tests/MailWindowFixture.h"
#include "testing/DialogAnswerer.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include <QPushButton>

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailRule.h"
#include "mail/model/Message.h"
#include "mail/model/MailQueries.h"
#include "mail/window/FilterListFrm.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MailRuleActFr.h"
#include "mail/window/MailRuleEditDlg.h"
#include "mail/window/MailRulesDlg.h"
#include "mail/window/TagsFr.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailThread.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

using namespace vexatest;

namespace {

// Gives the tests one rule editor at a time and drives it by calling its handlers directly,
// without a modal loop. Controls are changed through the widgets where a signal must fire, and
// through plain fields such as FFolderID where none is wanted; in the second case the test has to
// call OnChange itself. What was stored is judged by reading the database again, not by looking at
// the edited objects.
class MailRuleTest : public MailWindowTest {
protected:
    // An editor on a new rule of List, shown offscreen and filled.
    TMailRuleEditDialog& OpenEditor(TMailRule& Rule, bool DontLoad = true) {
        // The assignment destroys the editor of an earlier call, so a reference returned before,
        // and row pointers taken from it, are dead after a second OpenEditor in the same test.
        Editor = std::make_unique<TMailRuleEditDialog>(nullptr);
        // The unique_ptr owns the editor. Were it also deleted by its own close, the later reset
        // would free it a second time.
        Editor->setAttribute(Qt::WA_DeleteOnClose, false);
        // The rule and the load switch have to be set before FormShow, which fills the controls
        // from them. The editor gets a bare pointer to the caller's rule, so edits that pass OK
        // end up in that object.
        Editor->FMailRule = &Rule;
        Editor->DontLoadFromDB = DontLoad;
        Editor->FormShow();
        return *Editor;
    }
    void TearDown() override {
        // The editor goes first, while the window and database set up by the base fixture still
        // stand.
        Editor.reset();
        MailWindowTest::TearDown();
    }
    int StoredRuleCount() {
        // Counts what the database holds. Rules that exist just in a list in memory do not show up
        // here, which is what the tests on cancelling and on delayed deletion rely on.
        return Program->ReadFieldAsInteger(QStringLiteral("select count(*) from MailRuleView"));
    }
    std::unique_ptr<TMailRuleEditDialog> Editor;
};

// Reads the kind numbers from the item data in the order shown, so the result does not depend on
// the texts of the current language.
QList<int> OfferedKinds(const TMailRuleActionFrame& Row) {
    QList<int> kinds;
    for (int i = 0; i < Row.ActionsCB->count(); ++i) kinds << Row.ActionsCB->itemData(i).toInt();
    return kinds;
}

} // namespace

// Kind numbers are what gets stored, while the list has its own order: 12 stands before 11. Code
// must therefore go from kind to entry by findData and not take the kind as an index. The second
// half checks how the rows share the kinds between them.
TEST_F(MailRuleTest, actionKindsListTwelveBeforeElevenAndSecondRowLacksMove) {
    QList<int> order;
    for (const auto& [text, kind] : MailRuleActionKinds()) order << kind;
    EXPECT_EQ(order, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 11}));

    TMailRuleList list(*Program);
    TMailRule* rule = list.AddNew();
    TMailRuleEditDialog& ed = OpenEditor(*rule);
    ASSERT_EQ(ed.FActionRows.size(), 1u);
    // A new rule starts with one row, and that row is a move. This uses up the move kind, so the
    // next row can no longer offer it.
    EXPECT_EQ(ed.FActionRows[0]->Action, raMove);
    ed.AddActionBtnClick();
    ASSERT_EQ(ed.FActionRows.size(), 2u);
    // The first free kind is copy; the second row offers everything but move.
    TMailRuleActionFrame* second = ed.FActionRows[1];
    EXPECT_EQ(second->Action, raCopy);
    EXPECT_EQ(OfferedKinds(*second), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 11}));
    // Copy and save-attachments stay free any number of times; a used
    // kind leaves the other rows.
    EXPECT_TRUE(ed.ActionIdIsFree(raCopy));
    EXPECT_TRUE(ed.ActionIdIsFree(raSaveAttachments));
    EXPECT_FALSE(ed.ActionIdIsFree(raMove));
    ed.AddActionBtnClick();
    EXPECT_EQ(ed.FActionRows[2]->Action, raCopy);
    // Going through the combo box fires its change handler, which refreshes the lists of the other
    // rows. Setting the row's Action field would leave them still offering flag.
    second->ActionsCB->setCurrentIndex(second->ActionsCB->findData(int(raFlag)));
    EXPECT_FALSE(OfferedKinds(*ed.FActionRows[0]).contains(int(raFlag)));
    EXPECT_TRUE(OfferedKinds(*ed.FActionRows[2]).contains(int(raCopy)));
}

// The row is built with neither parent nor editor, so SetAction, Check and GetAction have to work
// on a row that stands alone.
TEST_F(MailRuleTest, actionRowCheckPerKind) {
    TMailRuleActionFrame row(nullptr, nullptr);
    struct TCase {
        int Kind;
        qint32 Folder;
        QString Text;
        bool Complete;
    };
    const TCase cases[] = {
        {raMove, 0, {}, false},
        {raMove, qint32(Work.Inbox()), {}, true},
        {raCopy, qint32(WorkProjects), {}, true},
        {raDelete, 0, {}, true},
        {raMarkRead, 0, {}, true},
        {raSetPriority, 0, {}, true},
        {raMarkUnread, 0, {}, true},
        {raFlag, 0, {}, true},
        {raDoNotNotify, 0, {}, true},
        {raAddTags, 0, {}, false},
        {raAddTags, 0, QStringLiteral("red,blue"), true},
        {raPrefixSubject, 0, {}, false},
        {raPrefixSubject, 0, QStringLiteral("[list]"), true},
        {raForward, 0, QStringLiteral("   "), false},
        {raForward, 0, QStringLiteral("ann@example.org;bob@example.org"), true},
        {raForward, 0, QStringLiteral("ann@example.org, bob@example.org"), true},
        {raForward, 0, QStringLiteral("a@b."), false},
        {raForward, 0, QStringLiteral("Ann <ann@example.org>"), false},
        {raSaveAttachments, 0, {}, false},
        {raSaveAttachments, 0, QStringLiteral("/tmp/a&b/"), true},
        {raSetCategory, 0, {}, true},
    };
    for (const TCase& c : cases) {
        TMailRuleAction a;
        a.Action = c.Kind;
        a.idFolder = c.Folder;
        a.Text = c.Text;
        // One row serves all the cases, so SetAction must replace everything the case before left
        // behind. After the tags "red,blue" the empty prefix has to fail, which it would not do if
        // the old text lingered.
        row.SetAction(a);
        EXPECT_EQ(row.Check(), c.Complete) << "kind " << c.Kind << " text " << c.Text.toStdString();
    }
    // The path keeps its "&" in the stored text; the button doubles it.
    TMailRuleAction path;
    path.Action = raSaveAttachments;
    path.Text = QStringLiteral("/tmp/a&b/");
    row.SetAction(path);
    // Qt takes a single "&" in a button text as the mark of a shortcut key, and "&&" as one
    // visible "&". The doubling belongs to the display alone, so GetAction must return "/tmp/a&b/"
    // with one.
    EXPECT_EQ(row.FoldersBT->text(), QStringLiteral("/tmp/a&&b/"));
    TMailRuleAction out;
    row.GetAction(out);
    EXPECT_EQ(out.Text, QStringLiteral("/tmp/a&b/"));

    // Kind 10 through the folder dialog: before a path the row is
    // incomplete, after one it passes.
    TMailRuleAction save;
    // An action without text also clears the path of the step above; otherwise the row would pass
    // before a folder was chosen.
    save.Action = raSaveAttachments;
    row.SetAction(save);
    EXPECT_FALSE(row.Check());
    {
        // The queued answer stands in for the real folder dialog while this object lives. It has
        // to exist before FoldersBTClick, which asks for the folder and returns with the answer
        // taken.
        TDialogAnswerer dialogs;
        dialogs.AnswerFolder(QStringLiteral("/srv/mail/"));
        row.FoldersBTClick();
        ASSERT_EQ(dialogs.Calls.size(), 1);
        EXPECT_EQ(dialogs.Calls[0].Kind, TDialogKind::ChooseFolder);
        EXPECT_EQ(dialogs.Calls[0].Caption, GetLangStr(1716));
    }
    EXPECT_TRUE(row.Check());
    row.GetAction(out);
    EXPECT_EQ(out.Text, QStringLiteral("/srv/mail/"));
}

TEST_F(MailRuleTest, priorityTextsAndKindChangeKeepsFolder) {
    TMailRuleActionFrame row(nullptr, nullptr);
    ASSERT_EQ(row.PriorityCB->count(), 5);
    EXPECT_EQ(row.PriorityCB->itemText(2), GetLangStr(861).remove(u'&'));
    // The stored text is read as a number and held within the entries 0 to 4: "9" gives 4 and "-3"
    // gives 0. Text that is empty or no number gives the middle entry, 2.
    const std::pair<QString, int> priorities[] = {
        {QStringLiteral("9"), 4}, {QString(), 2}, {QStringLiteral("x"), 2}, {QStringLiteral("0"), 0},
        {QStringLiteral("-3"), 0}, {QStringLiteral("3"), 3}};
    for (const auto& [text, entry] : priorities) {
        TMailRuleAction a;
        a.Action = raSetPriority;
        a.Text = text;
        row.SetAction(a);
        EXPECT_EQ(row.PriorityCB->currentIndex(), entry) << text.toStdString();
        TMailRuleAction out;
        row.GetAction(out);
        // The row writes back the entry it shows, not the text it was given, so loading "9" and
        // saving stores "4".
        EXPECT_EQ(out.Text, QString::number(entry));
    }

    TMailRuleAction move;
    move.Action = raMove;
    move.idFolder = qint32(WorkProjects);
    row.SetAction(move);
    EXPECT_EQ(row.FolderCaption(), QStringLiteral("Projects"));
    // Changing the kind from move to copy resets the caption to the placeholder but leaves the
    // folder identifier in place. The caption is thus no sign of whether a folder is set;
    // FFolderID is.
    row.ActionsCB->setCurrentIndex(row.ActionsCB->findData(int(raCopy)));
    EXPECT_EQ(row.Action, raCopy);
    EXPECT_EQ(row.FolderCaption(), GetLangStr(6624));
    EXPECT_EQ(row.FFolderID, WorkProjects);
    TMailRuleAction out;
    row.GetAction(out);
    EXPECT_EQ(out.Action, raCopy);
    EXPECT_EQ(out.idFolder, qint32(WorkProjects));

    // A folder that is gone: the placeholder, the identifier kept.
    move.idFolder = 999999;
    row.SetAction(move);
    EXPECT_EQ(row.FolderCaption(), GetLangStr(6624));
    // Check looks at the identifier alone: 0 fails, as in the test above, while 999999 passes
    // although no such folder exists.
    EXPECT_TRUE(row.Check());
}

// Filter and keys work on a tree whose top nodes are accounts and whose folders lie below them.
// Only folders can be chosen, so the key handler has to step over the account nodes.
TEST_F(MailRuleTest, folderListFiltersAndKeys) {
    QWidget host;
    host.resize(600, 40);
    // The host widget owns the row and deletes it at the end of the test, which is why there is no
    // delete here.
    TMailRuleActionFrame* row = new TMailRuleActionFrame(&host, nullptr);
    host.show();
    TMailRuleAction move;
    move.Action = raMove;
    row->SetAction(move);
    row->ShowFoldersList();
    ASSERT_TRUE(row->FFoldersList);
    // These pointers belong to this one opening of the list. It may be destroyed on closing, so
    // the Escape part below fetches the model again.
    QTreeView* tree = row->FFoldersList->ListVT;
    auto* model = static_cast<QStandardItemModel*>(tree->model());
    // Kept for the "inbox" filter further down: each account has an inbox, so that filter must
    // bring back just as many top nodes.
    const int accountsShown = model->rowCount();
    EXPECT_GE(accountsShown, 3);

    // "alp" matches Alpha only: its account and Projects stay, the other
    // accounts go.
    row->FFoldersList->FilterEd->setText(QStringLiteral("alp"));
    // A match keeps its ancestors, though their own names do not match: Alpha stays reachable as
    // Work, Projects, Alpha. Siblings without a match are gone, hence one child on each level.
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->item(0)->text(), QStringLiteral("Work"));
    ASSERT_EQ(model->item(0)->rowCount(), 1);
    EXPECT_EQ(model->item(0)->child(0)->text(), QStringLiteral("Projects"));
    ASSERT_EQ(model->item(0)->child(0)->rowCount(), 1);
    EXPECT_EQ(model->item(0)->child(0)->child(0)->text(), QStringLiteral("Alpha"));

    // "INBOX" shows as "Inbox" and matches.
    row->FFoldersList->FilterEd->setText(QStringLiteral("inbox"));
    EXPECT_EQ(model->rowCount(), accountsShown);
    EXPECT_EQ(model->item(0)->child(0)->text(), QStringLiteral("Inbox"));

    row->FFoldersList->FilterEd->setText(QString());
    // Takes the focus off whatever the filtering left current, so that the next key starts from no
    // node at all.
    tree->setCurrentIndex(QModelIndex());
    // Down with nothing focused goes to the node after the first.
    EXPECT_TRUE(row->FoldersListKeyDown(Qt::Key_Down));
    // The first child of the first account. The very first node is that account, which cannot be
    // chosen, so Down from nowhere lands here.
    const QModelIndex afterFirst = model->index(0, 0, model->index(0, 0));
    EXPECT_EQ(tree->currentIndex(), afterFirst);
    // Up from the first folder skips the account node and stays.
    EXPECT_TRUE(row->FoldersListKeyDown(Qt::Key_Up));
    EXPECT_EQ(tree->currentIndex(), afterFirst);
    EXPECT_TRUE(row->FoldersListKeyDown(Qt::Key_Down));
    // The folder identifier lies in the item data under Qt::UserRole + 1. It is read before Enter,
    // because the list may be gone afterwards.
    const qint64 chosen = tree->currentIndex().data(Qt::UserRole + 1).toLongLong();
    const QString chosenName = tree->currentIndex().data().toString();
    EXPECT_GT(chosen, 0);
    // Enter takes the focused folder and closes the list.
    int changes = 0;
    row->FOnChange = [&] { ++changes; };
    EXPECT_TRUE(row->FoldersListKeyDown(Qt::Key_Return));
    EXPECT_EQ(row->FFolderID, chosen);
    EXPECT_EQ(row->FolderCaption(), chosenName);
    // One choice must report exactly one change; the handler is set just before the key so that
    // the moves above are not counted.
    EXPECT_EQ(changes, 1);
    QApplication::processEvents();
    // Closing may hide the list or delete it, and both are accepted. The events are processed
    // first, since the closing can be finished by a posted event.
    EXPECT_TRUE(!row->FFoldersList || !row->FFoldersList->isVisible());

    // Escape closes without a choice.
    row->ShowFoldersList();
    ASSERT_TRUE(row->FFoldersList);
    model = static_cast<QStandardItemModel*>(row->FFoldersList->ListVT->model());
    // Puts the focus on a folder of the second account, away from the one chosen before. If Escape
    // took the focused folder, FFolderID would change and the check below would show it.
    row->FFoldersList->ListVT->setCurrentIndex(model->index(0, 0, model->index(1, 0)));
    EXPECT_TRUE(row->FoldersListKeyDown(Qt::Key_Escape));
    QApplication::processEvents();
    EXPECT_EQ(row->FFolderID, chosen);
    EXPECT_TRUE(!row->FFoldersList || !row->FFoldersList->isVisible());
}

// Follows a new rule from its defaults to the database: the name builds itself from the first
// condition until the user types into it, and OK stays off until both the condition and the action
// are complete.
TEST_F(MailRuleTest, newRuleDefaultsNamingAndOKEnabling) {
    TMailRuleList list(*Program);
    TMailRule* rule = list.AddNew();
    TMailRuleEditDialog& ed = OpenEditor(*rule, false);
    EXPECT_EQ(ed.ApplyToCB->currentIndex(), 0);
    EXPECT_TRUE(ed.ApplyAllRB1->isChecked());
    EXPECT_FALSE(ed.NotApplySpamFilterCB->isChecked());
    ASSERT_EQ(ed.FCondRows.size(), 1u);
    TMailRuleConditionRow* row = ed.FCondRows[0];
    EXPECT_EQ(row->Field(), rfFrom);
    EXPECT_EQ(row->CheckValue(), rcContains);
    EXPECT_TRUE(row->TextEd->text().isEmpty());
    ASSERT_EQ(ed.FActionRows.size(), 1u);
    EXPECT_EQ(ed.FActionRows[0]->Action, raMove);
    EXPECT_FALSE(ed.RunNowCB->isVisible());
    // The name fills itself in; OK waits for a text and a folder.
    EXPECT_EQ(ed.NameEd->text(), GetLangStr(6001) + u' ' + GetLangStrItem(6603, 0) + u' ');
    EXPECT_FALSE(ed.OKBtn->isEnabled());
    // The only row's "-" is off.
    EXPECT_FALSE(row->DeleteBtn->isEnabled());

    row->FieldCB->setCurrentIndex(row->FieldCB->findData(int(rfSubject)));
    // The check is set by its position, which for this field equals its number. The field above
    // needs findData, because its list is not in numeric order.
    row->CheckCB->setCurrentIndex(rcEquals);
    row->TextEd->setText(QStringLiteral("x"));
    EXPECT_EQ(ed.NameEd->text(), GetLangStr(1902) + u' ' + GetLangStrItem(6603, 2) + QStringLiteral(" x"));
    EXPECT_FALSE(ed.OKBtn->isEnabled());
    // The field is set without a signal, so OnChange has to be called for OK to be judged again.
    // The condition has its text already; the folder was the last thing missing.
    ed.FActionRows[0]->FFolderID = WorkProjects;
    ed.OnChange();
    EXPECT_TRUE(ed.OKBtn->isEnabled());

    // One key typed into the name ends the automatic naming.
    ed.NameEd->setFocus();
    // The key goes to the end of the name, turning " x" into " xz". From then on a change of the
    // condition's text no longer touches the name, so "other" must not appear in it.
    QTest::keyClick(ed.NameEd, Qt::Key_Z);
    row->TextEd->setText(QStringLiteral("other"));
    EXPECT_EQ(ed.NameEd->text(), GetLangStr(1902) + u' ' + GetLangStrItem(6603, 2) + QStringLiteral(" xz"));

    ed.AddConditionBtnClick();
    EXPECT_TRUE(row->DeleteBtn->isEnabled());
    // With two rows both can be removed; back at one, its button goes off again, so a rule in the
    // editor keeps at least one condition row.
    ed.DeleteRowBtnClick(ed.FCondRows[1]);
    EXPECT_FALSE(row->DeleteBtn->isEnabled());

    ASSERT_TRUE(ed.OKBtnClick());
    // A fresh list reads everything from the database. LoadAll brings the rules, and their
    // conditions and actions come with the separate LoadCondActions.
    TMailRuleList stored(*Program);
    stored.LoadAll();
    ASSERT_EQ(stored.Count(), 1);
    stored.LoadCondActions();
    TMailRule* s = stored.Get(0);
    EXPECT_EQ(s->Name(), GetLangStr(1902) + u' ' + GetLangStrItem(6603, 2) + QStringLiteral(" xz"));
    ASSERT_EQ(s->ConditionsCount(), 1);
    EXPECT_EQ(s->GetCondition(0)->Field, rfSubject);
    EXPECT_EQ(s->GetCondition(0)->Check, rcEquals);
    EXPECT_EQ(s->GetCondition(0)->Text, QStringLiteral("other"));
    ASSERT_EQ(s->ActionsCount(), 1);
    EXPECT_EQ(s->GetAction(0)->idFolder, qint32(WorkProjects));
}

// The account field knows two checks where the sender field has more, so on a change of field the
// old check must be turned into one of the two. The pairs show the mapping: 3 and 1 become 1, 5
// and 0 become 0.
TEST_F(MailRuleTest, fieldChangeToAccountMapsTheCheck) {
    TMailRuleList list(*Program);
    TMailRule* rule = list.AddNew();
    TMailRuleEditDialog& ed = OpenEditor(*rule);
    TMailRuleConditionRow* row = ed.FCondRows[0];
    const std::pair<int, int> cases[] = {{3, 1}, {5, 0}, {1, 1}, {0, 0}};
    for (const auto& [from, to] : cases) {
        // Goes back to the sender field first in each round. Its longer list is needed to select
        // check 3 or 5, which the two entries left by the round before do not have.
        row->FieldCB->setCurrentIndex(row->FieldCB->findData(int(rfFrom)));
        row->CheckCB->setCurrentIndex(from);
        row->FieldCB->setCurrentIndex(row->FieldCB->findData(int(rfAccount)));
        EXPECT_EQ(row->CheckValue(), to) << "from check " << from;
        EXPECT_EQ(row->CheckCB->count(), 2);
        EXPECT_FALSE(row->TextShown());
        EXPECT_FALSE(row->AccountCB->isHidden());
    }
    // The field list: Cc third, subject sixth.
    QList<int> fields;
    for (int i = 0; i < 7; ++i) fields << row->FieldCB->itemData(i).toInt();
    EXPECT_EQ(fields, (QList<int>{0, 1, 5, 3, 4, 2, 6}));
    // The address checks hide the text.
    row->FieldCB->setCurrentIndex(row->FieldCB->findData(int(rfTo)));
    row->CheckCB->setCurrentIndex(rcNotInAddressBook);
    EXPECT_TRUE(row->TextEd->isHidden());
}

// The field list ends in a command, not a field: picking it opens a dialog for header names. The
// test checks that the command never stays behind as the row's field, and how the chosen name is
// listed and stored.
TEST_F(MailRuleTest, customHeaderCommand) {
    TMailRuleList list(*Program);
    TMailRule* rule = list.AddNew();
    TMailRuleEditDialog& ed = OpenEditor(*rule);
    TMailRuleConditionRow* row = ed.FCondRows[0];
    row->FieldCB->setCurrentIndex(row->FieldCB->findData(int(rfBody)));
    // Plays the user's steps in order: open the list, pick the command by its text, close the
    // list. The dialog is modal and is answered before this returns, so the answer has to be
    // prepared before each call.
    auto pickCommand = [&] {
        ed.CondFieldCBDropDown(row);
        for (int i = 0; i < row->FieldCB->count(); ++i)
            if (row->FieldCB->itemText(i) == GetLangStr(6462)) row->FieldCB->setCurrentIndex(i);
        ed.CondFieldCBCloseUp(row);
    };
    // Cancelled: the row is back on its field.
    auto asked = vexauitest::Once<TCategoryDialog>([](TCategoryDialog* D) { D->CancelBtn->click(); });
    pickCommand();
    EXPECT_TRUE(*asked);
    // After Cancel the field is the one from before, and the list is back to its seven entries,
    // without the command.
    EXPECT_EQ(row->Field(), rfBody);
    EXPECT_EQ(row->FieldCB->count(), 7);

    // A name picked: one field-7 entry, stored as "name&!&!&text"; the
    // list is written back without names that cannot be stored.
    asked = vexauitest::Once<TCategoryDialog>([](TCategoryDialog* D) {
        // A new name comes first in the list: the last one typed leads.
        for (const QString& name :
             {QStringLiteral("List-Id"), QStringLiteral("X-Bad&!&!&Name"), QStringLiteral("X-Spam-Flag")}) {
            D->AddBtnClick();
            D->CategoriesVTNewText(D->FocusedRow(), name);
        }
        // Each new name goes to the top, so typing List-Id, the bad name and X-Spam-Flag leaves
        // List-Id in row 2, the one ticked here.
        for (int r = 0; r < D->RowCount({}); ++r) D->SetChecked(D->Row(r, {}), r == 2);
        D->OKBtn->click();
    });
    pickCommand();
    EXPECT_TRUE(*asked);
    EXPECT_EQ(row->Field(), rfCustomHeader);
    EXPECT_EQ(row->FieldCB->currentText(), QStringLiteral("List-Id"));
    EXPECT_EQ(row->FieldCB->count(), 8);
    // "&!&!&" separates the header name from the text in a stored condition, so a name may not
    // contain it. It is cut out: "X-Bad&!&!&Name" is kept as "X-BadName". The names are stored in
    // the order of the dialog, joined by line feeds.
    EXPECT_EQ(ReadParam2(*Program, QStringLiteral("MailHeaders"), 0).split(u'\n'),
              (QStringList{QStringLiteral("X-Spam-Flag"), QStringLiteral("X-BadName"), QStringLiteral("List-Id")}));

    // Opening the list offers the stored names with the prefix; closing on
    // another name keeps only that one.
    ed.CondFieldCBDropDown(row);
    EXPECT_GE(row->FieldCB->findText(QStringLiteral("   X-Spam-Flag")), 0);
    row->FieldCB->setCurrentIndex(row->FieldCB->findText(QStringLiteral("   X-Spam-Flag")));
    ed.CondFieldCBCloseUp(row);
    // The three leading blanks belong to the open list. Once it closes, the entry shows the bare
    // name, and the count stays at eight: seven fields and the one header in use.
    EXPECT_EQ(row->FieldCB->currentText(), QStringLiteral("X-Spam-Flag"));
    EXPECT_EQ(row->FieldCB->count(), 8);

    // A name added and the current one picked again: the field stays on it.
    asked = vexauitest::Once<TCategoryDialog>([](TCategoryDialog* D) {
        D->AddBtnClick();
        D->CategoriesVTNewText(D->FocusedRow(), QStringLiteral("X-Other"));
        // Ticks by name and not by row, since the new name has moved the others down.
        for (int r = 0; r < D->RowCount({}); ++r)
            D->SetChecked(D->Row(r, {}), D->RowText(D->Row(r, {})) == u"X-Spam-Flag");
        D->OKBtn->click();
    });
    pickCommand();
    EXPECT_TRUE(*asked);
    EXPECT_EQ(row->Field(), rfCustomHeader);
    EXPECT_EQ(row->FieldCB->currentText(), QStringLiteral("X-Spam-Flag"));
    EXPECT_TRUE(ReadParam2(*Program, QStringLiteral("MailHeaders"), 0).split(u'\n').contains(QStringLiteral("X-Other")));

    row->TextEd->setText(QStringLiteral("yes"));
    // The default move would need a folder for OK to accept the rule; flag needs nothing more.
    ed.FActionRows[0]->ActionsCB->setCurrentIndex(ed.FActionRows[0]->ActionsCB->findData(int(raFlag)));
    ASSERT_TRUE(ed.OKBtnClick());
    rule->LoadCondActions();
    ASSERT_EQ(rule->ConditionsCount(), 1);
    EXPECT_EQ(rule->GetCondition(0)->Field, rfCustomHeader);
    // Header name, separator and text share the one text column of the condition, so reading it
    // back means splitting at the separator.
    EXPECT_EQ(rule->GetCondition(0)->Text, QStringLiteral("X-Spam-Flag&!&!&yes"));
}

// Size conditions take a whole number that is not negative, and a refused one stores nothing. The
// second half checks that name, conditions and actions are written together or not at all.
TEST_F(MailRuleTest, attachmentSizeConditionAndOneTransaction) {
    TMailRuleList list(*Program);
    TMailRule* rule = list.AddNew();
    rule->SetName(QStringLiteral("Big"));
    TMailRuleEditDialog& ed = OpenEditor(*rule);
    TMailRuleConditionRow* row = ed.FCondRows[0];
    row->FieldCB->setCurrentIndex(row->FieldCB->findData(int(rfAttachment)));
    row->CheckCB->setCurrentIndex(rcLargerThan);
    ed.FActionRows[0]->ActionsCB->setCurrentIndex(ed.FActionRows[0]->ActionsCB->findData(int(raFlag)));
    for (const QString& bad : {QStringLiteral("-1"), QStringLiteral("ten"), QString()}) {
        // A new answerer for each round, so that the count of prompts starts at zero and a single
        // one is expected for each bad text.
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        row->TextEd->setText(bad);
        EXPECT_FALSE(ed.OKBtnClick()) << bad.toStdString();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, GetLangStr(6627));
        EXPECT_EQ(answers.Calls()[0].Caption, GetLangStr(80));
        EXPECT_EQ(StoredRuleCount(), 0);
    }
    // The text is stored as the number it stands for, read as decimal: "010" becomes "10".
    row->TextEd->setText(QStringLiteral("010"));
    ASSERT_TRUE(ed.OKBtnClick());
    rule->LoadCondActions();
    EXPECT_EQ(rule->GetCondition(0)->Text, QStringLiteral("10"));

    // A condition the store refuses: neither the new name nor anything else
    // of the rule reaches the database.
    TMailRuleEditDialog& again = OpenEditor(*rule, false);
    again.NameEd->setText(QStringLiteral("Renamed"));
    again.FCondRows[0]->FieldCB->setCurrentIndex(again.FCondRows[0]->FieldCB->findData(int(rfSubject)));
    // QLineEdit cuts its text to the maximum length. The limit is raised so that a text one
    // character too long gets through to the store; it must stay above MailRuleConditionTextWidth
    // for this to work.
    again.FCondRows[0]->TextEd->setMaxLength(1000);
    again.FCondRows[0]->TextEd->setText(QString(MailRuleConditionTextWidth + 1, u'a'));
    // The failure has to undo the whole save. The name was changed to "Renamed" as well, yet the
    // database must still say "Big" and hold the attachment condition.
    EXPECT_THROW(again.OKBtnClick(), std::exception);
    EXPECT_EQ(Program->ReadFieldAsString(QStringLiteral("select Name from MailRuleView")), QStringLiteral("Big"));
    TMailRuleList stored(*Program);
    stored.LoadAll();
    stored.LoadCondActions();
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.Get(0)->GetCondition(0)->Field, rfAttachment);
}

TEST_F(MailRuleTest, cancelledInvalidSizeLeavesTheRuleUntouched) {
    {
        // The list ends with this block, so the rules dialog below works on its own copy from the
        // database and not on these objects.
        TMailRuleList list(*Program);
        TMailRule* rule = list.AddNew();
        rule->SetName(QStringLiteral("Keep"));
        TMailRuleCondition* c = rule->AddNewCondition();
        c->Field = rfSubject;
        c->Text = QStringLiteral("report");
        rule->AddNewAction()->Action = raFlag;
        rule->Store(false);
        rule->StoreCondActions(false);
    }
    TMailRulesDialog* dialog = ShowMailRulesDialog(*Program);
    // The dialog may delete itself when it is closed by OK. The guard then turns null, and the
    // delete at the end is skipped.
    QPointer<TMailRulesDialog> guard(dialog);
    ASSERT_EQ(dialog->Rows().size(), 1u);
    TMailRule* rule = dialog->Rows()[0];
    // The editor: a bad size, OK refused, then Cancel.
    bool answered = false;
    // EditBtnClick does not return until the modal editor closes, so the steps inside the editor
    // are queued beforehand and run in its event loop. The captured locals are still alive then,
    // as this function is waiting on the stack.
    QTimer::singleShot(0, dialog, [&] {
        TMailRuleEditDialog* editor = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = dynamic_cast<TMailRuleEditDialog*>(w); e && e->isVisible()) editor = e;
        if (!editor) return;
        editor->NameEd->setText(QStringLiteral("Changed"));
        TMailRuleConditionRow* row = editor->FCondRows[0];
        row->FieldCB->setCurrentIndex(row->FieldCB->findData(int(rfAttachment)));
        row->CheckCB->setCurrentIndex(rcSmallerThan);
        row->TextEd->setText(QStringLiteral("-5"));
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        editor->OKBtn->click();
        answered = answers.Calls().size() == 1;
        editor->CancelBtn->click();
    });
    // Never left waiting: a lost editor is cancelled.
    QTimer::singleShot(5000, dialog, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = dynamic_cast<TMailRuleEditDialog*>(w)) e->CancelBtnClick();
    });
    dialog->EditBtnClick();
    EXPECT_TRUE(answered);
    // The refused OK must not have written anything into the rule object: Cancel has no second
    // chance to put it back.
    EXPECT_EQ(rule->Name(), QStringLiteral("Keep"));
    // Storing from the rules dialog makes a half-changed rule visible: if the name or the
    // condition had leaked into the list, they would now reach the database.
    dialog->OKBtnClick(true);
    QApplication::processEvents();
    TMailRuleList stored(*Program);
    stored.LoadAll();
    stored.LoadCondActions();
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.Get(0)->Name(), QStringLiteral("Keep"));
    EXPECT_EQ(stored.Get(0)->GetCondition(0)->Field, rfSubject);
    if (guard) delete guard.data();
}

namespace {

// Stores a rule named Name that flags messages whose subject holds Text.
void StoreFlagRule(TDB& DB, const QString& Name, int Index, const QString& Text = QStringLiteral("x"),
                   bool Enabled = true) {
    TMailRuleList list(DB);
    TMailRule* rule = list.AddNew();
    rule->SetName(Name);
    rule->SetIndex(Index);
    rule->SetEnabled(Enabled);
    TMailRuleCondition* c = rule->AddNewCondition();
    c->Field = rfSubject;
    c->Text = Text;
    rule->AddNewAction()->Action = raFlag;
    rule->Store(false);
    rule->StoreCondActions(false);
}

// The names in the order LoadAll returns them, which the sort test uses to see the stored rule
// order.
QStringList StoredNames(TDB& DB) {
    TMailRuleList list(DB);
    list.LoadAll();
    QStringList names;
    for (qsizetype i = 0; i < list.Count(); ++i) names << list.Get(i)->Name();
    return names;
}

// The names as the dialog shows them, after sorting and filtering. They can differ from
// StoredNames until OK has stored the list.
QStringList ShownNames(const TMailRulesDialog& Dialog) {
    QStringList names;
    for (TMailRule* r : Dialog.Rows()) names << r->Name();
    return names;
}

// Answers the next modal rule editor with OK or Cancel.
void AnswerNextEditor(bool OK) {
    // Must be called before the click that opens the editor, as that click blocks; the timer then
    // fires inside the editor's own loop. One call answers one editor. For OK it fills in a text
    // and picks flag, so that no folder is needed.
    QTimer::singleShot(0, [OK] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = dynamic_cast<TMailRuleEditDialog*>(w); e && e->isVisible()) {
                if (OK) {
                    e->FCondRows[0]->TextEd->setText(QStringLiteral("report"));
                    e->FActionRows[0]->ActionsCB->setCurrentIndex(
                        e->FActionRows[0]->ActionsCB->findData(int(raFlag)));
                    e->OKBtnClick();
                } else {
                    e->CancelBtnClick();
                }
            }
    });
}

// Deletes the dialog at the end of the test, also when a failed ASSERT leaves early. The QPointer
// covers a dialog that is gone already.
struct TDialogCloser {
    QPointer<TMailRulesDialog> Dialog;
    ~TDialogCloser() {
        if (Dialog) delete Dialog.data();
    }
};

} // namespace

TEST_F(MailRuleTest, rulesDialogSortCopyDeleteAndAdd) {
    StoreFlagRule(*Program, QStringLiteral("b10"), 0);
    StoreFlagRule(*Program, QStringLiteral("A"), 1);
    StoreFlagRule(*Program, QStringLiteral("b9"), 2);
    TMailRulesDialog* dialog = ShowMailRulesDialog(*Program);
    TDialogCloser closer{dialog};
    EXPECT_EQ(ShownNames(*dialog), (QStringList{"b10", "A", "b9"}));
    // By name, digits as numbers; a second click turns the order round.
    dialog->MailRulesVTHeaderClick(1);
    EXPECT_EQ(ShownNames(*dialog), (QStringList{"A", "b9", "b10"}));
    dialog->MailRulesVTHeaderClick(1);
    // The sign of FSortBy holds the direction: the second click on column 1 makes it -2. The third
    // click below turns the list back to ascending, which the rows focused by the copy steps count
    // on.
    EXPECT_EQ(dialog->FSortBy, -2);
    EXPECT_EQ(ShownNames(*dialog), (QStringList{"b10", "b9", "A"}));
    dialog->MailRulesVTHeaderClick(1);

    // Copies: "A (t 1)", "A (t 2)", then a copy of the copy.
    const QString t = GetLangStr(114);
    dialog->FocusRow(0);
    AnswerNextEditor(true);
    dialog->CopyBtnClick();
    // The focus is set again before each copy, since the new row may have taken it. The name "A (t
    // 1)" is in use by now, so the second copy gets the next number.
    dialog->FocusRow(0);
    AnswerNextEditor(true);
    dialog->CopyBtnClick();
    const QString firstCopy = QStringLiteral("A (%1 1)").arg(t);
    // New rows take their place in the sort.
    ASSERT_EQ(ShownNames(*dialog).mid(0, 3), (QStringList{"A", firstCopy, QStringLiteral("A (%1 2)").arg(t)}));
    dialog->FocusRow(1);
    AnswerNextEditor(true);
    dialog->CopyBtnClick();
    // The copies are in the database as soon as their editor is accepted, before OK of the rules
    // dialog. Copying a copy adds a new suffix to the full name instead of raising the old number.
    EXPECT_TRUE(StoredNames(*Program).contains(firstCopy));
    EXPECT_TRUE(StoredNames(*Program).contains(QStringLiteral("A (%1 2)").arg(t)));
    EXPECT_TRUE(StoredNames(*Program).contains(QStringLiteral("A (%1 1) (%1 1)").arg(t)));

    // Add then Cancel leaves nothing.
    const int before = StoredRuleCount();
    // Counts the list in memory too: a cancelled rule must leave that as well, or a later OK of
    // the dialog would store it.
    const qsizetype inList = dialog->FMailRules->Count();
    AnswerNextEditor(false);
    dialog->AddBtnClick();
    EXPECT_EQ(StoredRuleCount(), before);
    EXPECT_EQ(dialog->FMailRules->Count(), inList);

    // OK stores the shown (alphabetical) order as the rule order.
    dialog->OKBtnClick(false);
    QStringList sorted = StoredNames(*Program);
    EXPECT_EQ(sorted.mid(0, 1), QStringList{"A"});
    EXPECT_EQ(sorted.last(), QStringLiteral("b10"));

    // Deleting the last row focuses the one before; deleting every row
    // leaves the buttons off; OK deletes them.
    const int rows = dialog->FModel->rowCount();
    dialog->FocusRow(rows - 1);
    dialog->DeleteBtnClick();
    EXPECT_EQ(dialog->FocusedRow(), rows - 2);
    while (dialog->FModel->rowCount() > 0) dialog->DeleteBtnClick();
    EXPECT_FALSE(dialog->EditBtn->isEnabled());
    EXPECT_FALSE(dialog->DeleteBtn->isEnabled());
    EXPECT_FALSE(dialog->CopyBtn->isEnabled());
    EXPECT_FALSE(dialog->ExportBtn->isEnabled());
    // Deleting just takes the rows out of the dialog; all six rules, three and their three copies,
    // stay in the database until OK.
    EXPECT_EQ(StoredRuleCount(), rows);
    dialog->OKBtnClick(false);
    EXPECT_EQ(StoredRuleCount(), 0);
}

TEST_F(MailRuleTest, rulesDialogFilterUnnamedRulesAndFiles) {
    StoreFlagRule(*Program, QStringLiteral("Alpha"), 0);
    StoreFlagRule(*Program, QStringLiteral("Beta"), 1);
    StoreFlagRule(*Program, QString(), 2);
    TMailRulesDialog* dialog = ShowMailRulesDialog(*Program);
    TDialogCloser closer{dialog};
    // A stored rule without a name is listed and kept.
    ASSERT_EQ(dialog->FModel->rowCount(), 3);
    dialog->FindCB->setText(QStringLiteral("alp"));
    ASSERT_EQ(ShownNames(*dialog), QStringList{"Alpha"});
    EXPECT_FALSE(dialog->MoveUpBtn->isEnabled());
    EXPECT_FALSE(dialog->MoveDownBtn->isEnabled());
    // Changes a rule while the other two are hidden by the filter. OK must clear the filter and
    // store the full list; taking just the shown row would lose Beta and the unnamed rule.
    dialog->SetRowChecked(0, false);
    dialog->OKBtnClick(false);
    EXPECT_TRUE(dialog->FindCB->text().isEmpty());
    TMailRuleList stored(*Program);
    stored.LoadAll();
    ASSERT_EQ(stored.Count(), 3);
    EXPECT_FALSE(stored.Get(0)->Enabled());
    EXPECT_TRUE(stored.Get(1)->Enabled());
    EXPECT_EQ(stored.Get(2)->Name(), QString());

    // Export with the list filtered writes every rule; import adds them.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rules.vmr"));
    TDialogAnswerer dialogs;
    // One answer each for the export, the import and the import of the cut file, all with the same
    // path.
    for (int i = 0; i < 3; ++i) dialogs.AnswerFile(file);
    dialog->FindCB->setText(QStringLiteral("beta"));
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        dialog->ExportBtnClick();
        ASSERT_EQ(answers.Calls().size(), 1);
        // The number reported is 3, although the filter shows one rule.
        EXPECT_EQ(answers.Calls()[0].Text, GetLangStr(6155).replace(QStringLiteral("%d"), QStringLiteral("3")));
        EXPECT_EQ(answers.Calls()[0].Caption, GetLangStr(83));
    }
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        dialog->ImportBtnClick();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, GetLangStr(6156).replace(QStringLiteral("%d"), QStringLiteral("3")));
    }
    EXPECT_EQ(StoredRuleCount(), 6);
    // Import does not merge by name: three rules and three imported ones make six, with each name
    // there twice.
    EXPECT_EQ(StoredNames(*Program).count(QStringLiteral("Beta")), 2);
    // A cut file: the error reaches the caller, what was stored is shown.
    QFile cut(file);
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    cut.resize(cut.size() - 3);
    cut.close();
    EXPECT_THROW(dialog->ImportBtnClick(), std::exception);
    // The import failed partway, and the rules read before the cut may be stored. The dialog must
    // show just what the database holds, however many that is.
    EXPECT_EQ(dialog->FModel->rowCount(), StoredRuleCount());
    ASSERT_EQ(dialogs.Calls.size(), 3);
    EXPECT_EQ(dialogs.Calls[0].Kind, TDialogKind::SaveFile);
    EXPECT_EQ(dialogs.Calls[0].File.Filter, GetLangStr(6159) + QStringLiteral("|*.vmr"));
    EXPECT_EQ(dialogs.Calls[1].Kind, TDialogKind::OpenFile);
}

// The folder offered for a run follows from the rule's account conditions and its direction; the
// rule's enabled state has no say in a run started by hand.
TEST_F(MailRuleTest, rulesDialogRunPreselectionAndDisabledRuleRuns) {
    {
        TMailRuleList list(*Program);
        TMailRule* rule = list.AddNew();
        rule->SetName(QStringLiteral("Two accounts"));
        for (qint64 account : {Work.ID, Home.ID}) {
            TMailRuleCondition* c = rule->AddNewCondition();
            c->Field = rfAccount;
            c->Text = QString::number(account);
        }
        rule->AddNewAction()->Action = raFlag;
        rule->Store(false);
        rule->StoreCondActions(false);
        TMailRule* home = list.AddNew();
        home->SetName(QStringLiteral("Home only"));
        home->SetIndex(1);
        home->SetApplyToOutMessages(true);
        TMailRuleCondition* c = home->AddNewCondition();
        c->Field = rfAccount;
        c->Text = QString::number(Home.ID);
        home->AddNewAction()->Action = raFlag;
        home->Store(false);
        home->StoreCondActions(false);
    }
    const std::vector<TFixtureMessage> alpha = MessagesOf(WorkAlpha);
    ASSERT_FALSE(alpha.empty());
    const QString word = alpha.front().Subject;
    int matching = 0;
    // Counts what should be flagged after the run: messages whose subject holds the word in any
    // case, and those flagged before, as the rule removes no flag.
    for (const TFixtureMessage& m : alpha) matching += m.Subject.contains(word, Qt::CaseInsensitive) || m.Flagged;
    StoreFlagRule(*Program, QStringLiteral("Flag Alpha"), 2, word, false);
    TMailRulesDialog* dialog = ShowMailRulesDialog(*Program);
    TDialogCloser closer{dialog};
    const qint64 defInbox = GetSpecialFolderID(*Program, GetDefAccountID(*Program), mftInbox);
    dialog->FocusRow(0);
    dialog->MailRulesVTFocusChanged();
    // With conditions on two accounts no single one can be taken from the rule, so the default
    // account's inbox is offered.
    EXPECT_EQ(dialog->FoldersCB->currentData().toLongLong(), defInbox);
    dialog->FocusRow(1);
    dialog->MailRulesVTFocusChanged();
    // One account and outgoing messages: the folder is Home's Sent Items and not its inbox.
    EXPECT_EQ(dialog->FoldersCB->currentData().toLongLong(), Home.Roles.value(mftSentItems));
    EXPECT_TRUE(dialog->RunBtn->isEnabled());

    // The disabled rule runs over the Alpha folder all the same.
    dialog->FocusRow(2);
    dialog->FoldersCB->setCurrentIndex(dialog->FoldersCB->findData(WorkAlpha));
    ASSERT_TRUE(dialog->RunBtn->isEnabled());
    const int flaggedBefore = Program->ReadFieldAsInteger(
        QStringLiteral("select count(*) from MessageView where idFolder=:P0 and Flagged=1"), WorkAlpha);
    dialog->RunBtnClick();
    const int flaggedAfter = Program->ReadFieldAsInteger(
        QStringLiteral("select count(*) from MessageView where idFolder=:P0 and Flagged=1"), WorkAlpha);
    // Equality with the expected count alone would also hold if all matches had been flagged
    // beforehand; the rise proves that the run did something.
    EXPECT_GT(flaggedAfter, flaggedBefore);
    EXPECT_EQ(flaggedAfter, matching);
}

namespace {

// The free rule editor the last command opened.
TMailRuleEditDialog* OpenFreeEditor() {
    // Skips modal editors by FFreeWindow. The order of the top-level widgets is not fixed, so a
    // test has to close one free editor before it opens the next, or it may get the old one.
    TMailRuleEditDialog* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = dynamic_cast<TMailRuleEditDialog*>(w); e && e->FFreeWindow && e->isVisible()) found = e;
    return found;
}

} // namespace

TEST_F(MailRuleTest, rulesFromMessagesFoldersAndAddresses) {
    TMailForm& form = OpenForm();
    auto show = [&](qint64 Folder) {
        form.LoadFolderTree(false, Folder);
        // The messages are loaded some time after the folder is chosen. Selecting one has to wait
        // until the timer has stopped and the loading is over, for at most 20 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.ShowMessagesTimer->isActive() && !form.FLoading; }, 20000));
        form.RebuildMessageList(true, QString(), true);
    };
    auto select = [&](qint64 ID) {
        SelectNodesByIDs(form.MessagesVT, QString::number(ID));
        form.FPMNode = nullptr;
    };

    // An incoming message: sender, subject and account, all must hold.
    TFixtureMessageShape shape;
    shape.Folder = Work.Inbox();
    // The markup and the "&" must arrive in the condition unchanged, while of the sender below
    // just the address is taken, without the display name.
    shape.Subject = QStringLiteral("Weekly <b>Q&A</b>");
    shape.From = QStringLiteral("Ann <ann@example.org>");
    const TFixtureMessage in = AddMessage(shape);
    show(Work.Inbox());
    select(in.ID);
    form.RuleFromMessageUpdate();
    EXPECT_TRUE(form.RuleFromMessage->isEnabled());
    form.RuleFromMessageExecute();
    TMailRuleEditDialog* ed = OpenFreeEditor();
    ASSERT_NE(ed, nullptr);
    TMailRule* rule = ed->FMailRule;
    ASSERT_EQ(rule->ConditionsCount(), 3);
    EXPECT_EQ(rule->GetCondition(0)->Field, rfFrom);
    EXPECT_EQ(rule->GetCondition(0)->Text, QStringLiteral("ann@example.org"));
    EXPECT_EQ(rule->GetCondition(1)->Field, rfSubject);
    EXPECT_EQ(rule->GetCondition(1)->Check, rcEquals);
    EXPECT_EQ(rule->GetCondition(1)->Text, shape.Subject);
    EXPECT_EQ(rule->GetCondition(2)->Field, rfAccount);
    EXPECT_EQ(rule->GetCondition(2)->Text, QString::number(Work.ID));
    EXPECT_TRUE(rule->ApplyAll());
    EXPECT_FALSE(rule->ApplyToOutMessages());
    EXPECT_TRUE(ed->RunNowCB->isVisible());
    EXPECT_EQ(ed->FoldersCB->currentData().toLongLong(), Work.Inbox());

    // Run now: the stored rule moves the matching message and closes.
    ed->FActionRows[0]->FFolderID = WorkProjects;
    ed->RunNowCB->setChecked(true);
    ed->OnChange();
    ASSERT_TRUE(ed->OKBtn->isEnabled());
    QPointer<TMailRuleEditDialog> guard(ed);
    ed->OKBtnClick();
    QApplication::processEvents();
    // The editor deletes itself by a deferred event, which processEvents alone need not deliver
    // here. Sending it by hand makes the guard null at a known point.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    EXPECT_EQ(Program->ReadFieldAsInt64(QStringLiteral("select idFolder from MessageView where idMessage=:P0"), in.ID),
              WorkProjects);
    EXPECT_EQ(StoredRuleCount(), 1);

    // A message of Sent Items: an outgoing rule without account condition.
    shape.Folder = Work.Roles.value(mftSentItems);
    const TFixtureMessage out = AddMessage(shape);
    show(shape.Folder);
    select(out.ID);
    form.RuleFromMessageExecute();
    ed = OpenFreeEditor();
    ASSERT_NE(ed, nullptr);
    // One condition fewer than for the incoming message, where the account was the third.
    EXPECT_EQ(ed->FMailRule->ConditionsCount(), 2);
    EXPECT_TRUE(ed->FMailRule->ApplyToOutMessages());
    EXPECT_EQ(ed->ApplyToCB->currentIndex(), 1);
    ed->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A folder: one move action into it, named after it.
    show(WorkProjects);
    form.RuleFromFolderUpdate();
    EXPECT_TRUE(form.RuleFromFolder->isVisible());
    form.RuleFromFolderExecute();
    ed = OpenFreeEditor();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->NameEd->text(), GetLangStr(6628).replace(QStringLiteral("%s"), QStringLiteral("Projects")));
    ASSERT_EQ(ed->FActionRows.size(), 1u);
    EXPECT_EQ(ed->FActionRows[0]->FFolderID, WorkProjects);
    EXPECT_FALSE(ed->RunNowCB->isVisible());
    ed->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The address menu's rule: one condition, a move without folder.
    InstallMailWindowShell();
    ShellInterface<IMailWindowShell>()->CreateAddressMailRule(rfTo, QStringLiteral("bob@example.org"), true);
    ed = OpenFreeEditor();
    ASSERT_NE(ed, nullptr);
    ASSERT_EQ(ed->FCondRows.size(), 1u);
    EXPECT_EQ(ed->FCondRows[0]->Field(), rfTo);
    EXPECT_EQ(ed->FCondRows[0]->TextEd->text(), QStringLiteral("bob@example.org"));
    EXPECT_FALSE(ed->FMailRule->ApplyAll());
    EXPECT_TRUE(ed->FMailRule->ApplyToOutMessages());
    EXPECT_EQ(ed->FActionRows[0]->Action, raMove);
    // OK stays off because the move has no folder yet, though the condition is complete.
    EXPECT_FALSE(ed->OKBtn->isEnabled());
    ed->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {

// Uses the base fixture without the ready mailbox, so the account added in the test is the only
// one.
class MailRuleOneAccountTest : public MailWindowBaseTest {};

} // namespace

TEST_F(MailRuleOneAccountTest, ruleFromAMessageOfTheOnlyAccountHasNoAccountCondition) {
    TMailAccount* solo = AddAccount(QStringLiteral("Solo"), 1, false);
    ASSERT_NE(solo, nullptr);
    TFixtureMessageShape shape;
    shape.Folder = solo->GetSpecialFolders(mftInbox);
    shape.Subject = QStringLiteral("Only one");
    const TFixtureMessage m = AddMessage(shape);
    TMailForm& form = OpenForm();
    form.LoadFolderTree(false, shape.Folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.ShowMessagesTimer->isActive() && !form.FLoading; }, 20000));
    form.RebuildMessageList(true, QString(), true);
    SelectNodesByIDs(form.MessagesVT, QString::number(m.ID));
    form.FPMNode = nullptr;
    form.RuleFromMessageExecute();
    TMailRuleEditDialog* ed = OpenFreeEditor();
    ASSERT_NE(ed, nullptr);
    // An incoming message gave three conditions above. With one account the account condition
    // would exclude nothing, so sender and subject remain.
    EXPECT_EQ(ed->FMailRule->ConditionsCount(), 2);
    EXPECT_FALSE(ed->FMailRule->ApplyToOutMessages());
    ed->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {

// An account's action queue that keeps what it is asked.
class TRuleKeepingManager : public TIMAPThreadManager {
public:
    using TIMAPThreadManager::TIMAPThreadManager;
    ~TRuleKeepingManager() override {
        // The thread has to end here, before this class's part of the object is gone: it is still
        // running Execute of this class, and Qt does not allow a running QThread to be destroyed.
        requestInterruption();
        wait();
    }

protected:
    // Idles instead of working off the queue, so the queued actions stay readable for the test.
    // The short sleep lets the destructor's wait end soon after the interruption.
    void Execute() override {
        while (!isInterruptionRequested()) QThread::msleep(5);
    }
};

class MailRuleRunTest : public MailRuleTest {
protected:
    void SetUp() override {
        MailRuleTest::SetUp();
        // A failed ASSERT in the base SetUp returns just from there, and the account used below
        // might not exist.
        if (HasFatalFailure()) return;
        // The factory must be in place before the first manager for the account is made; one made
        // earlier would be of the normal kind.
        SetMailManagerFactory([](TDB&, TMailAccount& Account) -> std::unique_ptr<TMailThread> {
            return std::make_unique<TRuleKeepingManager>(Account);
        });
        for (qsizetype i = 0; i < Work.Account->Folders().Count(); ++i) {
            Work.Account->Folders().Get(i)->SetSyncType(2);
            Work.Account->Folders().Get(i)->Store(false);
        }
    }
    void TearDown() override {
        // The threads stop while the accounts they refer to still exist. The factory is shared by
        // the whole program, so it is emptied for the tests that follow.
        StopMailThreads();
        SetMailManagerFactory({});
        MailRuleTest::TearDown();
    }
};

} // namespace

TEST_F(MailRuleRunTest, runNowMovesTheMatchingMessagesAndQueuesTheServerMoves) {
    TFixtureMessageShape shape;
    shape.Folder = Work.Inbox();
    shape.Subject = QStringLiteral("Invoice 42");
    const TFixtureMessage a = AddMessage(shape);
    const TFixtureMessage b = AddMessage(shape);
    shape.Subject = QStringLiteral("Lunch");
    const TFixtureMessage other = AddMessage(shape);
    // The editor takes over the list and with it the rule. Moving the unique_ptr does not move the
    // list itself, so the rule reference passed along with it stays valid.
    auto rules = std::make_unique<TMailRuleList>(*Program);
    TMailRule* rule = rules->AddNew();
    TMailRuleCondition* c = rule->AddNewCondition();
    c->Field = rfSubject;
    // Lower case on purpose: the messages say "Invoice 42", and the check ignores case.
    c->Text = QStringLiteral("invoice 42");
    TMailRuleAction* move = rule->AddNewAction();
    move->Action = raMove;
    move->idFolder = qint32(WorkProjects);
    TMailRuleEditDialog* ed = EditMailRule(*rule, std::move(rules), Work.Inbox());
    QPointer<TMailRuleEditDialog> guard(ed);
    ed->RunNowCB->setChecked(true);
    EXPECT_TRUE(ed->FoldersCB->isEnabled());
    ASSERT_TRUE(ed->OKBtn->isEnabled());
    ed->OKBtnClick();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard) << "the free editor closes";
    auto folderOf = [&](qint64 ID) {
        return Program->ReadFieldAsInt64(QStringLiteral("select idFolder from MessageView where idMessage=:P0"), ID);
    };
    EXPECT_EQ(folderOf(a.ID), WorkProjects);
    EXPECT_EQ(folderOf(b.ID), WorkProjects);
    EXPECT_EQ(folderOf(other.ID), Work.Inbox());
    // The local move is not enough: the run must also have queued the moves for the server with
    // the account's manager, which the factory above made.
    auto* manager = dynamic_cast<TIMAPThreadManager*>(FindIMAPManager(Work.ID));
    ASSERT_NE(manager, nullptr);
    QStringList moved;
    // Accepts actions under the source or the target folder, as either may be the one a move is
    // queued with. The identifiers are then joined into one text, so it does not matter whether
    // the moves were queued singly or together.
    for (const TIMAPActionData& q : manager->QueuedActions())
        if (q.idFolder == Work.Inbox() || q.idFolder == WorkProjects) moved << q.ID;
    const QString queued = moved.join(u',');
    EXPECT_TRUE(queued.contains(QString::number(a.ID))) << queued.toStdString();
    EXPECT_TRUE(queued.contains(QString::number(b.ID))) << queued.toStdString();
    EXPECT_FALSE(queued.contains(QString::number(other.ID))) << queued.toStdString();
}
