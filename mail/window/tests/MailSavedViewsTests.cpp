// The customized-view bar on a small mailbox: what a saved view stores and
// what loading it sets, the return to the normal view, the bar's links and
// its close button, the sort menu's arrows, the column menu, and the list's
// context menu.
#include "mail/window/MailFrm.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "mail/window/MessageListModel.h"

#include "core/items/Template.h"
#include "core/items/View.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsMail.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/Edits.h"
#include "core/utils/LangText.h"
#include "ui/foundation/widgets/TagText.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

using vexatest::MailWindowBaseTest;

// The tests drive the form's members and handlers directly. A test sets quick-filter flags on the
// form and then calls UpdateCustomizedPnl, because a plain flag assignment does not refresh the
// bar. Saving and loading go through the handlers of the menu and the combo box, while SavedText
// and StoredColumnFilters load fresh template lists, so they report what was stored and not what
// the form remembers.
class MailSavedViewsTest : public MailWindowBaseTest {
protected:
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // account would be added to a half-built fixture.
        if (HasFatalFailure()) return;
        // These settings are shared by the whole process; they are pinned here and reset in
        // TearDown so that one test's bar or layout does not leak into the next.
        Settings::Mail::CardView = false;
        Settings::Options::HideCustomViewBar = 0;
        Settings::Options::CustomViewBarForced = 0;
        Account = AddAccount(QStringLiteral("Work"), 1, false);
        ASSERT_NE(Account, nullptr);
        Inbox = Account->GetSpecialFolders(mftInbox);
        // Message 0 is the newest, one day old, and the only flagged one; 0 and 2 are unread, 1
        // and 3 are read. Unread and starred together therefore match message 0 alone.
        for (int i = 0; i < 4; ++i) {
            vexatest::TFixtureMessageShape shape;
            shape.Folder = Inbox;
            shape.Date = DaysAgo(i + 1);
            shape.Subject = QStringLiteral("message %1").arg(i);
            shape.Unread = i % 2 == 0;
            shape.Flagged = i == 0;
            AddMessage(shape);
        }
    }
    void TearDown() override {
        // The form goes first, while the settings still hold the test's values and before the base
        // class takes down what the form uses.
        CloseForm();
        Settings::Mail::CardView.Reset();
        Settings::Options::HideCustomViewBar.Reset();
        Settings::Options::CustomViewBarForced.Reset();
        MailWindowBaseTest::TearDown();
    }
    // Keeps events running until Done holds or Ms milliseconds have passed. A timeout is not
    // reported, so a test that depends on the condition has to assert it afterwards.
    static void WaitFor(const std::function<bool()>& Done, int Ms = 3000) {
        QElapsedTimer clock;
        clock.start();
        while (!Done() && clock.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    TMailForm& Show() {
        TMailForm& f = OpenForm();
        f.LoadFolderTree(false, Inbox);
        // Loading a folder continues from a timer, so both the timer and the loading flag must be
        // quiet before the list is rebuilt; checking one alone could catch the gap between them.
        WaitFor([&] { return !f.ShowMessagesTimer->isActive() && !f.FLoading; });
        f.RebuildMessageList(true, QString(), true);
        return f;
    }
    // The stored text of the saved view of that name.
    QStringList SavedText(const QString& Name) {
        // The first view with a matching name wins. A missing one is a non-fatal failure with an
        // empty list, and callers stay within bounds because value(0) of an empty list is an empty
        // string.
        TTemplateList views(*Program);
        views.Load(ttMailView);
        for (qsizetype i = 0; i < views.Count(); ++i)
            if (views.Get(i)->Name() == Name) return views.Get(i)->Text();
        ADD_FAILURE() << "no saved view " << Name.toStdString();
        return {};
    }
    int StoredColumnFilters() {
        // Counts the filter templates of all folders together, so zero means that none is stored
        // anywhere.
        TTemplateList filters(*Program);
        filters.Load(ttMailFilter);
        return int(filters.Count());
    }
    void ChooseView(TMailForm& F, const QString& Name) {
        const int at = F.ViewTemplatesCB->findText(Name);
        ASSERT_GE(at, 0) << Name.toStdString();
        // A programmatic index change does not emit activated, the signal of a user's choice, so
        // the change handler is called by hand on the next line.
        F.ViewTemplatesCB->setCurrentIndex(at);
        F.ViewTemplatesCBChange(at);
    }
    // Saves the customized view under Name through the name dialog; the
    // name the dialog proposed comes back.
    static QString SaveViewAs(TMailForm& F, const QString& Name) {
        // Held by a shared pointer because the lambda and this function both use it, whichever of
        // them ends last.
        auto proposed = std::make_shared<QString>();
        // The hook must be armed before the save handler runs, since that call does not return
        // until the name dialog is closed. Inside it the proposed name is read before the new one
        // overwrites it.
        auto named = vexauitest::Once<TInputTextDialog>([Name, proposed](TInputTextDialog* D) {
            *proposed = D->TextEd->text();
            D->TextEd->setText(Name);
            D->OKBtn->click();
        });
        F.CustomizedSaveMIClick();
        EXPECT_TRUE(*named) << "the name is asked";
        return *proposed;
    }
    TMailAccount* Account = nullptr;
    qint64 Inbox = 0;
    QString NextName;
};

// Saves one state, moves the form to a different one and loads the view, which must switch the
// saved flags on and the others off.
TEST_F(MailSavedViewsTest, aSavedViewStoresTheQuickFlagsInOrderAndLoadingSetsExactlyThem) {
    TMailForm& f = Show();
    f.FUnreadQuickFilter = true;
    f.FQFStarred = true;
    f.UpdateCustomizedPnl();
    EXPECT_FALSE(f.CustomizedPnl->isHidden());
    NextName = QStringLiteral("Unread starred");
    EXPECT_EQ(SaveViewAs(f, NextName), GetLangStr(805) + QStringLiteral(" 1")) << "the first free name is offered";
    const QStringList text = SavedText(NextName);
    // Column-filter mode off: no filter lines, the six values only.
    EXPECT_EQ(text.value(0), QStringLiteral("HideRead=0"));
    // Each active flag adds a bar and its word, so unread and starred give "|unread|starred"; with
    // no tag filter the Tags line is still written, with nothing after the equals sign.
    EXPECT_TRUE(text.contains(QStringLiteral("Quick=|unread|starred"))) << text.join(u'\n').toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Tags=")));
    // A positive number is the id of the saved view in use. The other tests show the remaining
    // values: 0 for the normal view and -1 for a customized state that is not saved.
    EXPECT_GT(f.FCurCustTemplateID, 0);

    // Another state, and a stored column filter that loading the view drops.
    f.FUnreadQuickFilter = f.FQFStarred = false;
    // A flag the view does not name is on and the two it names are off, so a load that only adds
    // flags, or only clears them, fails.
    f.FQFAttachment = true;
    // A filter line is a field number, an equals sign and the text to look for.
    f.FFilters = std::make_unique<QStringList>(QStringList{QStringLiteral("706=message 1")});
    {
        TTemplateList filters(*Program);
        filters.Load(ttMailFilter);
        // Column filters are stored per folder, under the folder's id as the template name.
        TTemplate* t = filters.FindTemplate(QString::number(Inbox), true);
        t->SetTemplateType(ttMailFilter);
        t->SetText(*f.FFilters);
        t->Store(false);
    }
    // Without a stored filter at this point, the zero expected after the load would prove nothing.
    ASSERT_EQ(StoredColumnFilters(), 1);
    f.UpdateCustomizedPnl();
    ChooseView(f, NextName);
    EXPECT_TRUE(f.FUnreadQuickFilter);
    EXPECT_TRUE(f.FQFStarred);
    EXPECT_FALSE(f.FQFAttachment);
    EXPECT_FALSE(f.FQFTags || f.FQFContact || f.FQFCategorized || f.FQFFollowUp);
    // The filter has to go in both places: a null pointer in the form, and no template left in the
    // store.
    EXPECT_EQ(f.FFilters, nullptr);
    EXPECT_EQ(StoredColumnFilters(), 0);
    EXPECT_EQ(f.ViewTemplatesCB->currentText(), NextName);
}

// Loads a view that hides a column, changes the star and the sort on top of it, and then picks the
// first combo entry to see what is undone and what stays.
TEST_F(MailSavedViewsTest, theNormalViewRestoresTheColumnsBeforeTheLoadAndKeepsQuickFiltersAndSort) {
    TMailForm& f = Show();
    ASSERT_FALSE(f.MessagesVT->isHeaderHidden());
    TFieldList& fields = f.FView->Fields();
    // A saved view in which the first visible column is hidden.
    qsizetype first = -1;
    for (qsizetype i = 0; i < fields.Count() && first < 0; ++i)
        if (fields.Get(i)->Visible()) first = i;
    ASSERT_GE(first, 0);
    // The id is kept and not the position, because the field is looked up again in the view's
    // field list after each load.
    const qint32 firstField = fields.Get(first)->idField();
    f.FTagsFiltered = {QStringLiteral("red")};
    NextName = QStringLiteral("Narrow");
    SaveViewAs(f, NextName);
    QStringList text = SavedText(NextName);
    // In the Fields line a minus sign before the value marks a hidden column. For a field with id
    // 12, "12=80" becomes "12=-80".
    for (QString& line : text)
        if (line.startsWith(QLatin1String("Fields=")))
            line.replace(QStringLiteral("%1=").arg(firstField), QStringLiteral("%1=-").arg(firstField));
    {
        TTemplateList views(*Program);
        views.Load(ttMailView);
        TTemplate* t = views.FindTemplate(NextName, false);
        ASSERT_NE(t, nullptr);
        t->SetText(text);
        t->Store(false);
    }
    // Emptied before the load, so that finding "red" again shows it came from the saved view.
    f.FTagsFiltered.clear();
    f.UpdateCustomizedPnl();
    ChooseView(f, NextName);
    EXPECT_EQ(f.FTagsFiltered, QStringList{QStringLiteral("red")});
    ASSERT_NE(f.FView->Fields().FindField(firstField), nullptr);
    EXPECT_FALSE(f.FView->Fields().FindField(firstField)->Visible());

    // Back to the normal view: the column is back, the quick filter and sort stay.
    f.FQFStarred = true;
    // The sign carries the direction: 706 and -706 sort by the same field, in opposite order.
    f.ApplySortField(-706);
    f.FPreventCustomizedHide = false;
    // Entry 0 of the combo box is the normal view.
    f.ViewTemplatesCB->setCurrentIndex(0);
    f.ViewTemplatesCBChange(0);
    ASSERT_NE(f.FView->Fields().FindField(firstField), nullptr);
    EXPECT_TRUE(f.FView->Fields().FindField(firstField)->Visible());
    // The tag filter arrived with the saved view and leaves with it, while the star was switched
    // on afterwards and stays.
    EXPECT_TRUE(f.FTagsFiltered.isEmpty());
    EXPECT_TRUE(f.FQFStarred);
    EXPECT_EQ(f.FView->SortField(), -706);
    EXPECT_EQ(f.FCurCustTemplateID, -1); // still customized by the quick filter
}

// Starts from the plain state, where the bar is hidden and the id is 0, then switches on three
// filters and follows the caption, one link and the close button.
TEST_F(MailSavedViewsTest, theBarNamesEachActiveFilterAndStaysClosedOnceClosed) {
    TMailForm& f = Show();
    f.UpdateCustomizedPnl();
    EXPECT_TRUE(f.CustomizedPnl->isHidden());
    EXPECT_EQ(f.FCurCustTemplateID, 0);
    f.FQFStarred = true;
    f.FUnreadQuickFilter = true;
    f.FTagsFiltered = {QStringLiteral("red")};
    f.UpdateCustomizedPnl();
    EXPECT_FALSE(f.CustomizedPnl->isHidden());
    EXPECT_EQ(f.FCurCustTemplateID, -1);
    const QString caption = f.CustomizedLbl->Caption();
    // The link names are searched for, not the visible words, so the check does not depend on the
    // language.
    const qsizetype unread = caption.indexOf(QLatin1String("\"q_unread\""));
    const qsizetype star = caption.indexOf(QLatin1String("\"q_star\""));
    const qsizetype tags = caption.indexOf(QLatin1String("\"tags\""));
    // indexOf gives -1 for a missing link, and the chain of comparisons then fails; it therefore
    // proves presence as well as order. The order is fixed, since the star was set before unread.
    EXPECT_TRUE(unread > 0 && unread < star && star < tags) << caption.toStdString();
    // A colon followed by a comma would mean that a separator was written before the first filter.
    EXPECT_FALSE(caption.contains(QLatin1String(":,"))) << caption.toStdString();
    // A link offers to clear its filter; clearing the star leaves the rest.
    f.CustomizedLblURLClick(QStringLiteral("q_star"));
    EXPECT_TRUE(f.CustomizedClearMI->isVisible());
    EXPECT_FALSE(f.CustomizedShowMI->isVisible());
    f.CustomizedPM->hide();
    // This handler takes no argument. It acts on the filter whose link was clicked last, so the
    // link click has to come first.
    f.CustomizedClearMIClick();
    EXPECT_FALSE(f.FQFStarred);
    EXPECT_TRUE(f.FUnreadQuickFilter);
    // Closed: hidden while filters stay on; pinned later it does not come back
    // until the close flag goes.
    f.CustHideBtnClick();
    f.UpdateCustomizedPnl();
    EXPECT_TRUE(f.CustomizedPnl->isHidden());
    // Pinning does not override the close flag; the bar returns only after the flag is zero and
    // the panel is updated again.
    f.CustomizedPinBtnClick();
    EXPECT_TRUE(f.CustomizedPnl->isHidden());
    Settings::Options::HideCustomViewBar = 0;
    f.UpdateCustomizedPnl();
    EXPECT_FALSE(f.CustomizedPnl->isHidden());
}

TEST_F(MailSavedViewsTest, theSortMenuMarksTheCurrentFieldAndItsEntryTurnsTheDirection) {
    TMailForm& f = Show();
    f.ApplySortField(706);
    f.QSortBtnPopup();
    QAction* subject = nullptr;
    int sortEntries = 0;
    for (QAction* a : f.QSortPM->actions()) {
        // The data may carry the sort direction as its sign, hence abs; the up arrow U+2191 picks
        // the entry that shows the ascending order.
        if (std::abs(a->data().toInt()) == 706 && a->isCheckable() && a->text().contains(u'\u2191')) subject = a;
        // Group-by entries can be checkable too, so only those standing before the group-by label
        // count as sort entries.
        if (a->isCheckable() && a->data().toInt() != 0 && f.QSortPM->actions().indexOf(a) <
                                                            f.QSortPM->actions().indexOf(f.GroupByLabelVexaMI))
            ++sortEntries;
    }
    EXPECT_EQ(sortEntries, 9);
    ASSERT_NE(subject, nullptr);
    EXPECT_TRUE(subject->isChecked());
    // Choosing the field that is already sorted by flips its sign, from 706 to -706.
    subject->trigger();
    EXPECT_EQ(f.FView->SortField(), -706);
    // Opened again: the same nine entries, now with the down arrow.
    f.QSortBtnPopup();
    int arrows = 0;
    for (QAction* a : f.QSortPM->actions()) arrows += a->text().contains(u'\u2193');
    EXPECT_EQ(arrows, 1);
    // The group-by entries follow their label.
    EXPECT_LT(f.QSortPM->actions().indexOf(f.GroupByLabelVexaMI), f.QSortPM->actions().size() - 1);
}

TEST_F(MailSavedViewsTest, theColumnMenuListsTheFieldsAndHidesAColumnFromIt) {
    TMailForm& f = Show();
    f.FieldsPMPopup();
    const QList<QAction*> items = f.FieldsPM->actions();
    const qsizetype separator =
        std::find_if(items.begin(), items.end(), [](QAction* a) { return a->isSeparator(); }) - items.begin();
    // The fields fill positions 0 to Count - 1, so the first separator must stand at Count.
    EXPECT_EQ(separator, f.FView->Fields().Count());
    EXPECT_TRUE(items.contains(f.FieldsResetMI));
    EXPECT_TRUE(items.contains(f.FieldsPreventMI));
    // Hiding the first visible field through its entry.
    qsizetype first = -1;
    // Entry i belongs to field i and is checked while that column is visible, so one index serves
    // both lists.
    for (qsizetype i = 0; i < separator && first < 0; ++i)
        if (items[i]->isChecked()) first = i;
    ASSERT_GE(first, 0);
    const qint32 field = f.FView->Fields().Get(first)->idField();
    items[first]->trigger();
    // A second view object loaded from the store shows that the hidden state was saved and not
    // only applied on screen.
    TMessageView stored(*Program);
    stored.Load(Inbox);
    ASSERT_NE(stored.Fields().FindField(field), nullptr);
    EXPECT_FALSE(stored.Fields().FindField(field)->Visible());
}

TEST_F(MailSavedViewsTest, theContextMenuActsOnTheRowUnderTheMouseAndShowsTheEntriesOfItsOpener) {
    TMailForm& f = Show();
    ASSERT_GE(f.GetMessageRowCount(), 2);
    // The first row selected, the second right-clicked.
    const QModelIndex first = f.MessagesVT->model()->index(0, 0);
    const QModelIndex second = f.MessagesVT->model()->index(1, 0);
    ASSERT_FALSE(f.IsGroupRow(first) || f.IsGroupRow(second));
    f.MessagesVT->setCurrentIndex(first);
    TMessage* clicked = f.MessageOf(f.RowOf(second));
    ASSERT_NE(clicked, nullptr);
    // Read before the menu opens, because the star entry triggered inside the hook reverses it.
    const bool wasFlagged = clicked->Flagged();
    bool replyShown = false, starShown = false, collapseShown = true;
    TMsgRow* during = nullptr;
    // Runs while the popup handler is still active, which is when FPMNode points at the clicked
    // row. The entries are read after aboutToShow, emitted here by hand. The hook refers to
    // locals, so it is removed right after the call.
    f.MessagesPopupHook = [&](QMenu* Menu) {
        emit Menu->aboutToShow();
        replyShown = f.Reply->isVisible();
        collapseShown = f.GrCollapseMI->isVisible();
        QAction* star = wasFlagged ? f.MarkAsUnstarredMI : f.MarkAsStarredMI;
        starShown = star->isVisible();
        during = f.FPMNode;
        star->trigger();
    };
    f.MessagesVTContextPopup(f.MessagesVT->visualRect(second).center());
    f.MessagesPopupHook = nullptr;
    EXPECT_TRUE(replyShown);
    EXPECT_FALSE(collapseShown);
    EXPECT_TRUE(starShown) << "the entry follows the clicked message's star";
    EXPECT_EQ(during, f.RowOf(second));
    EXPECT_EQ(f.FPMNode, nullptr);
    // The star changed on the clicked message although the first row remained selected.
    EXPECT_NE(clicked->Flagged(), wasFlagged);
    EXPECT_TRUE(f.MessagesVT->selectionModel()->isSelected(first));
    // From the preview header's more button the reply entries stay away.
    f.MessagesPM->setProperty("PopupComponent", QStringLiteral("Header1TB"));
    // One menu serves several openers, told apart by the PopupComponent property, and its entries
    // are set again each time it is about to show.
    emit f.MessagesPM->aboutToShow();
    EXPECT_FALSE(f.Reply->isVisible());
    EXPECT_FALSE(f.HideReadMsg->isVisible());
    EXPECT_EQ(f.MessagesPM->defaultAction(), f.OpenAction);
    EXPECT_FALSE(f.OpenAction->text().isEmpty());
}

TEST_F(MailSavedViewsTest, theTablesSubjectCellEditsInPlaceOnlyWhenAllowedAndStoresOnEnter) {
    Settings::Mail::EditSubject = false;
    TMailForm& f = Show();
    f.SelectFirstMessageRow();
    TMessage* m = f.GetFocusedMessage();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->FullLoaded());
    const qsizetype subject = f.FColumnFields.indexOf(706);
    ASSERT_GE(subject, 0);
    const QModelIndex cell = f.MessagesVT->currentIndex().siblingAtColumn(int(subject));
    ASSERT_TRUE(cell.isValid());
    // The flag is set although editing is switched off; the setting takes effect only when an
    // editor would open, as the null editor below shows.
    EXPECT_TRUE(f.FListModel->flags(cell) & Qt::ItemIsEditable);
    for (int column = 0; column < f.FListModel->columnCount(); ++column)
        if (column != subject)
            EXPECT_FALSE(f.FListModel->flags(cell.siblingAtColumn(column)) & Qt::ItemIsEditable) << column;
    // Looked up anew on each call, because the editor exists only while the cell is being edited.
    const auto editor = [&] { return f.MessagesVT->findChild<QLineEdit*>(QStringLiteral("SubjectCellEd")); };
    // Editing switched off: no editor.
    f.MessagesVT->edit(cell);
    QApplication::processEvents();
    EXPECT_EQ(editor(), nullptr);
    Settings::Mail::EditSubject = true;
    f.MessagesVT->edit(cell);
    QApplication::processEvents();
    QLineEdit* line = editor();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), m->GetSubject());
    EXPECT_GE(line->geometry().left(), f.MessagesVT->visualRect(cell).left() + 1);
    line->setText(QStringLiteral("Cell edited subject"));
    // sendEvent delivers at once and takes no ownership, so the event can live on the stack.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(line, &enter);
    QApplication::processEvents();
    EXPECT_EQ(m->GetSubject(), QStringLiteral("Cell edited subject"));
    // Loads the message a second time by its id, so the check reads the stored subject and not the
    // object just edited.
    TMessageList again(*Program);
    again.Load(QString::number(m->idItem()));
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Get(0)->GetSubject(), QStringLiteral("Cell edited subject"));
    // The card layout edits nothing in place.
    Settings::Mail::CardView = true;
    // The same index loses its editable flag at once, so the model consults the setting on each
    // call.
    EXPECT_FALSE(f.FListModel->flags(cell) & Qt::ItemIsEditable);
    Settings::Mail::CardView = false;
    Settings::Mail::EditSubject.Reset();
}

TEST_F(MailSavedViewsTest, theSubjectBoxStoresAnEditedSubjectOnEnterAndEscPutsItBack) {
    Settings::Mail::EditSubject = true;
    Settings::Mail::ShowPreview = true;
    TMailForm& f = Show();
    f.SelectFirstMessageRow();
    TMessage* m = f.GetFocusedMessage();
    ASSERT_NE(m, nullptr);
    f.ShowFocusedMessage(true);
    // The subject box must already hold the focused message, or the edit below would be compared
    // with the wrong one.
    ASSERT_EQ(LastShownMessageID, m->idItem());
    ASSERT_FALSE(f.SubjectEd->isReadOnly());
    const QString old = m->GetSubject();
    f.SubjectEd->setPlainText(QStringLiteral("Edited \u00E9t\u00E9 subject"));
    // True means the key was consumed. The text is set again afterwards because Escape discards
    // it, and Return then has an edit to store.
    EXPECT_TRUE(f.SubjectEdKeyDown(Qt::Key_Escape));
    EXPECT_EQ(f.SubjectEd->toPlainText(), old);
    f.SubjectEd->setPlainText(QStringLiteral("Edited \u00E9t\u00E9 subject"));
    EXPECT_TRUE(f.SubjectEdKeyDown(Qt::Key_Return));
    EXPECT_EQ(m->GetSubject(), QStringLiteral("Edited \u00E9t\u00E9 subject"));
    TMessageList again(*Program);
    again.Load(QString::number(m->idItem()));
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Get(0)->GetSubject(), QStringLiteral("Edited \u00E9t\u00E9 subject"));
    Settings::Mail::EditSubject.Reset();
    Settings::Mail::ShowPreview.Reset();
}

} // namespace
