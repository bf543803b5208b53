// The global search window over a real database on offscreen widgets: the
// condition rows and their kinds, the module and time-filter rules, Enter
// and Escape, closing during a run, and the run per module with trash,
// private items, series and the Replace page.

#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/PassEntry.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/items/ModuleViews.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemOperations.h"
#include "core/items/TaskField.h"
#include "core/items/View.h"
#include "ui/foundation/forms/CustomizeDlg.h"
#include "core/items/MemoryStream.h"
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/platform/richtext/RVText.h"
#include "core/settings/Languages.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/search/GlobalSearchFrm.h"
#include "modules/search/GlobalSearchDelegate.h"
#include "modules/search/GlobalSearchResults.h"
#include "modules/search/GlobalSearchMail.h"
#include "modules/search/GlobalSearchIndex.h"
#include "modules/search/GlobalSearchMatch.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "testing/ReportShellFake.h"
#include <memory>
#include "ui/shell/ShellServices.h"
#include "modules/search/tests/GlobalSearchTestFixture.h"
#include "ui/foundation/TreeNodes.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QItemSelectionModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QSet>
#include <QSignalSpy>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <QListWidget>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace {

using searchtest::GlobalSearchDBTest;

// The names below are Qt object names, which findChild compares, so renaming a control's
// objectName fails here even though the member of the same name still compiles.
TEST_F(GlobalSearchDBTest, theWindowHasItsControlsCaptionsAndBounds) {
    TGlobalSearchFrm* F = Open();
    EXPECT_EQ(F->windowTitle(), QStringLiteral("Advanced search"));
    EXPECT_EQ(F->minimumSize(), QSize(500, 281));
    // findChild looks through all descendants, and asking for QObject lets the menu and the timer
    // be found just like the widgets. The name streamed at the end tells which one is missing.
    for (const char* Name : {"ModulesCB", "InclDeletedCB", "InclPrivateCB", "SearchPC", "GeneralTS", "AdvancedTS",
                             "ReplaceTS", "SearchForCB", "SearchInCB", "MatchWordCB", "MatchCaseCB", "TimeCB",
                             "TimeFieldCB", "FromDTP", "ToDTP", "MatchAllRB", "MatchAnyRB", "ConditionsSB",
                             "ReplaceToCB", "FindBtn", "StopBtn", "NewBtn", "ResultVT", "ResultSB", "ResultLbl",
                             "FieldsPM", "WaitTMR"})
        EXPECT_NE(F->findChild<QObject*>(QLatin1String(Name)), nullptr) << Name;
    EXPECT_EQ(F->SearchPC->tabText(2), QStringLiteral("Replace"));
    EXPECT_EQ(F->FindBtn->text(), QStringLiteral("&Find"));
    EXPECT_TRUE(F->MatchAllRB->isChecked());
    // Tests further down rely on this first row: they call SetField for row 0 on a newly opened
    // window without inserting a row before.
    EXPECT_EQ(F->Rows().size(), 1u);
    EXPECT_EQ(F->SearchInCB->count(), 5);
    // The tab change alone must refill the list, from five entries to three, before
    // setCurrentIndex returns; no handler is called by hand here. Tests that set SearchInCB on the
    // Replace page therefore switch the page first.
    F->SearchPC->setCurrentIndex(2);
    EXPECT_EQ(F->SearchInCB->count(), 3) << "the Replace page has no tags entry";
    // Without the mail part the mail module is not offered.
    EXPECT_EQ(F->ModulesCB->findData(int(TGlobalSearchFrm::smMail)), -1);
    // Entry 0 carries the data 0 and stands for no particular module, which is why the module test
    // later goes back to index 0 to get every field menu enabled again.
    EXPECT_EQ(F->ModulesCB->itemData(0).toInt(), 0);
    for (const char* Name : {"ScheduleFieldsMI", "ToDoFieldsMI", "NoteFieldsMI", "ContactFieldsMI", "MailFieldsMI",
                             "PassFieldsMI", "CommonFieldsMI"})
        EXPECT_NE(F->FieldsPM->findChild<QMenu*>(QLatin1String(Name)), nullptr) << Name;
}

TEST(GlobalSearchPriorityList, eachEntryShowsTheImageOfItsPriority) {
    // Seven entries stand for priorities 3 down to -3; the mail list of five
    // lacks "above normal" and "lowest".
    const struct {
        // In the list of seven the priority is 3 minus the entry, so entry 6 gives -3. In the list
        // of five the entries from 2 on lie behind the gap and shift by one more: entry 2 gives 3
        // - 2 - 1 = 0, entry 4 gives -2.
        int Entry, Count, Priority;
    } Cases[] = {{0, 7, 3}, {1, 7, 2}, {2, 7, 1}, {3, 7, 0}, {4, 7, -1}, {6, 7, -3},
                 {0, 5, 3}, {1, 5, 2}, {2, 5, 0}, {3, 5, -1}, {4, 5, -2}};
    for (const auto& c : Cases)
        EXPECT_EQ(TGlobalSearchFrm::PriorityEntryImage(c.Entry, c.Count), PriorityImageIndex(c.Priority))
            << c.Entry << " of " << c.Count;
    // Entries outside the list, one past the end or negative, answer -1 for no image. A combo box
    // with nothing chosen has the index -1, so that value must not reach the calculation.
    EXPECT_EQ(TGlobalSearchFrm::PriorityEntryImage(7, 7), -1);
    EXPECT_EQ(TGlobalSearchFrm::PriorityEntryImage(-1, 5), -1);
}

// The shared table image list is swapped for plain coloured squares, and the middle pixel of each
// entry's icon is compared with the square that its priority should have picked.
TEST_F(GlobalSearchDBTest, priorityValueListsCarryTheTableImages) {
    // Table images of one colour each, so that an entry's icon tells which it is.
    TImageList Table(nullptr, QStringLiteral("TableIL"));
    std::vector<QImage> Images;
    for (int i = 0; i < 40; ++i) {
        QImage I(16, 16, QImage::Format_ARGB32_Premultiplied);
        // The hue runs from 0 to 39 * 9 = 351, inside the 0 to 359 that fromHsv takes, so no two
        // squares share a colour. A smaller step count would also leave some image index without a
        // square, as Images is read without a range check.
        I.fill(QColor::fromHsv(i * 9, 255, 255));
        Images.push_back(I);
    }
    Table.SetImages(16, 16, Images);
    // The image list is shared by the whole process and Table is a local object, so the former
    // pointer is kept to be put back at the end.
    TImageList* Saved = MainImageList(TMainImageList::TableIL);
    SetMainImageList(TMainImageList::TableIL, &Table);
    TGlobalSearchFrm* F = Open();
    const auto colour = [](QComboBox* L, int k) { return L->itemIcon(k).pixmap(16, 16).toImage().pixelColor(8, 8); };
    QFrame* Row = SetField(F, 0, 701);
    auto* Mail = qobject_cast<QComboBox*>(Value(Row));
    ASSERT_NE(Mail, nullptr);
    ASSERT_EQ(Mail->count(), 5);
    EXPECT_EQ(colour(Mail, 0), Images[size_t(PriorityImageIndex(3))].pixelColor(8, 8));
    EXPECT_EQ(colour(Mail, 3), Images[size_t(PriorityImageIndex(-1))].pixelColor(8, 8));
    EXPECT_EQ(colour(Mail, 4), Images[size_t(PriorityImageIndex(-2))].pixelColor(8, 8));
    // An alpha of 0 means that the middle of the icon is fully transparent. Comparing with a
    // colour would not do, since every square in Table is opaque.
    EXPECT_EQ(colour(Mail, 2).alpha(), 0) << "normal has no image";
    // The frame of the row stays while its field changes, but the value control may be another one
    // afterwards, so it is asked for again through Value instead of using the Mail pointer on.
    SetField(F, 0, 302);
    auto* ToDo = qobject_cast<QComboBox*>(Value(Row));
    ASSERT_EQ(ToDo->count(), 7);
    EXPECT_EQ(colour(ToDo, 2), Images[size_t(PriorityImageIndex(1))].pixelColor(8, 8));
    EXPECT_EQ(colour(ToDo, 6), Images[size_t(PriorityImageIndex(-3))].pixelColor(8, 8));
    // The order matters: the window goes first, then the events it left are handled, and last the
    // former list is put back. Table dies with this function, so no widget that draws from it
    // should be left by then.
    TGlobalSearchFrm::FreeGlobalSearch();
    QApplication::processEvents();
    SetMainImageList(TMainImageList::TableIL, Saved);
}

// Follows one user-defined field through all the places that know it by a number: the stored
// definition, the menu entry, the condition row and the result column.
TEST_F(GlobalSearchDBTest, aToDoFieldOfTheUsersOwnIsAConditionAndAColumn) {
    TTaskFieldList Defs(*Main, itToDo);
    Defs.AddField(QStringLiteral("Budget code"), 0);
    Defs.Store(false);
    // The id is looked up by name in a second list built after the store, so the test works with
    // the definition as a later reader gets it.
    TTaskFieldList Again(*Main, itToDo);
    const qint32 ID = Again.Get(Again.IndexOfFieldByName(QStringLiteral("Budget code")))->idField();
    // The id is the base of two other numbers, the menu entry at 10000 + id and the result column
    // at 2100 + id. With an id of 3101 these are 13101 and 5201, so the column lies above the
    // result ids from 1001 to 2999 used elsewhere in these tests.
    ASSERT_GT(ID, 3100);
    TToDoList L(*Main);
    TToDo* Plan = L.AddNew();
    Plan->SetTitle(QStringLiteral("Plan"));
    Plan->SetFieldByID(ID, QStringLiteral("BX-7 \"quoted\""));
    Plan->Store(false);
    // A second to-do without the field, so that a condition which let everything through would
    // show up as an extra hit.
    NewToDo(QStringLiteral("Other"));
    TGlobalSearchFrm* F = Open();
    F->FieldsPMPopup();
    QAction* A = Entry(F, 10000 + ID);
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(A->text(), QStringLiteral("Budget code"));
    EXPECT_EQ(F->ToDoFieldsMI->actions().indexOf(A), 12) << "the own fields come at their place";
    // Built afresh each time, never twice.
    F->FieldsPMPopup();
    int Entries = 0;
    // The bool of each comparison is added as 0 or 1. The menu has been filled twice by now, so
    // entries left over from the first time would make the sum 2.
    for (QAction* E : F->ToDoFieldsMI->actions()) Entries += E->data().toInt() == 10000 + ID;
    EXPECT_EQ(Entries, 1);
    F->SearchPC->setCurrentIndex(1);
    F->ModulesCB->setCurrentIndex(F->ModulesCB->findData(int(TGlobalSearchFrm::smToDos)));
    // The handler is called directly after setCurrentIndex, so that the rows and menus follow the
    // module without a user's click. It runs before SetField because it removes rows that do not
    // belong to the module.
    F->ModulesCBChange();
    QFrame* Row = SetField(F, 0, 10000 + ID);
    EXPECT_EQ(Cond(Row)->count(), 4) << "a text condition";
    // Index 2 is the operator "contains", which lets the lower-case "bx-7" below find the stored
    // text that starts with "BX-7".
    EXPECT_EQ(Cond(Row)->currentIndex(), 2);
    qobject_cast<QLineEdit*>(Value(Row))->setText(QStringLiteral("bx-7"));
    F->FindBtnClick();
    EXPECT_EQ(Subjects(F), QStringList{"Plan"});
    // The to-dos' own layout shows the field as a column with its text.
    const int Column = 2100 + ID;
    // The column id is the field id moved up by 2100. The same step links other fields and columns
    // here, such as event field 206 and column 2306.
    EXPECT_EQ(F->ResultFieldName(Column), QStringLiteral("Budget code"));
    ASSERT_EQ(F->ResultItems().size(), 1);
    EXPECT_EQ(F->ResultCellText(*F->ResultItems()[0], Column), QStringLiteral("BX-7 \"quoted\""));
    bool Shown = false;
    for (int c = 0; c < F->ResultVT->header()->count(); ++c) Shown |= F->ColumnFieldID(c) == Column;
    EXPECT_TRUE(Shown) << "the module view has the field's column";
}

// The cell image is asked for through a static method with the item and the column, so neither a
// window nor a stored contact is needed.
TEST_F(GlobalSearchDBTest, contactAndPasswordColumnsShowTheAccessImage) {
    TContactList L(*Main);
    TContact* C = L.AddNew();
    C->SetFieldByID(1, QStringLiteral("Private person"));
    EXPECT_EQ(TGlobalSearchDelegate::CellImage(*C, 2191), -1) << "an ordinary contact";
    C->SetStatus(isPrivate);
    EXPECT_EQ(TGlobalSearchDelegate::CellImage(*C, 2191), ItemAccessImageIndex(*C, true));
    // Checked against the helper above and against the plain number as well, so a change in the
    // helper's numbering is noticed here too.
    EXPECT_EQ(TGlobalSearchDelegate::CellImage(*C, 2191), 34);
    // Column 2991 belongs to another kind of item. The column is matched with the item's kind
    // first, so the private status of the contact must not give it an image.
    EXPECT_EQ(TGlobalSearchDelegate::CellImage(*C, 2991), -1) << "a password column on a contact";
}

// One row is led through many fields in turn, so each step also checks that what the former field
// had set up, its operators and its value control, is gone or carried over as it should be.
TEST_F(GlobalSearchDBTest, fieldKindsGiveTheirOperatorsValuesAndInitialChoices) {
    TGlobalSearchFrm* F = Open();
    QFrame* Row = SetField(F, 0, 306);
    EXPECT_EQ(Cond(Row)->count(), 4);
    EXPECT_EQ(Cond(Row)->currentIndex(), 2);
    qobject_cast<QLineEdit*>(Value(Row))->setText(QStringLiteral("kept \"text\"\r\n"));
    // Field 306 and field 1002 both take free text, so the typed text is carried over unchanged,
    // quotes and line end included.
    SetField(F, 0, 1002);
    ASSERT_NE(qobject_cast<QLineEdit*>(Value(Row)), nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit*>(Value(Row))->text(), QStringLiteral("kept \"text\"\r\n"))
        << "the text stays between text fields";
    SetField(F, 0, 701);
    auto* Priorities = qobject_cast<QComboBox*>(Value(Row));
    ASSERT_NE(Priorities, nullptr);
    EXPECT_EQ(Priorities->count(), 5);
    EXPECT_EQ(Priorities->currentText(), QStringLiteral("Normal"));
    EXPECT_EQ(Cond(Row)->count(), 2);
    // The row held the priority list in between, and the text was lost there. Going from text to
    // list and back therefore starts with an empty edit, unlike the direct change between two text
    // fields above.
    SetField(F, 0, 706);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(Value(Row))->text().isEmpty()) << "a list field drops the text";
    SetField(F, 0, 302);
    EXPECT_EQ(qobject_cast<QComboBox*>(Value(Row))->count(), 7);
    // The to-do list of seven starts at entry 3, which is priority 3 - 3 = 0. The mail list above
    // reaches the same priority at its entry "Normal", one place earlier because of its gap.
    EXPECT_EQ(qobject_cast<QComboBox*>(Value(Row))->currentIndex(), 3);
    SetField(F, 0, 799);
    EXPECT_EQ(Cond(Row)->count(), 4) << "mail body without an IMAP account";
    F->FHasIMAPAccount = true;
    // Setting the flag alone changes nothing in a row that exists. The same field is set again so
    // that the row builds its operators anew and drops from four to two.
    SetField(F, 0, 799);
    EXPECT_EQ(Cond(Row)->count(), 2) << "mail body with an IMAP account";
    EXPECT_EQ(Cond(Row)->currentIndex(), 0);
    SetField(F, 0, 316);
    // Cond answers a null pointer for such a row, so code that walks over the rows has to check
    // the operator box before it uses it.
    EXPECT_EQ(Cond(Row), nullptr) << "yes/no rows have no operator";
    EXPECT_EQ(qobject_cast<QComboBox*>(Value(Row))->count(), 2);
    SetField(F, 0, 307);
    EXPECT_EQ(Cond(Row)->count(), 5);
    EXPECT_EQ(qobject_cast<QComboBox*>(Value(Row))->count(), 6);
    SetField(F, 0, 204);
    EXPECT_NE(qobject_cast<QDateEdit*>(Value(Row)), nullptr);
    SetField(F, 0, 702);
    EXPECT_EQ(Cond(Row)->currentIndex(), 2);
    Cond(Row)->setCurrentIndex(0);
    // isVisibleTo asks whether the control would show if the row did. A plain isVisible would be
    // false anyway here, as the page with the rows is not the current one.
    EXPECT_FALSE(Value(Row)->isVisibleTo(Row)) << "has attachments needs no name";
    SetField(F, 0, 709);
    EXPECT_EQ(Cond(Row)->count(), 3);
    EXPECT_EQ(TGlobalSearchFrm::RowField(Row), 709);
    EXPECT_TRUE(Row->findChild<QWidget*>(QStringLiteral("AddCondBtn"))->isVisibleTo(Row));
}

// The rows are set up as one of to-dos, one of events, one common and one empty. Changing the
// module drops the rows of the other modules for good and leaves the common and the empty one.
TEST_F(GlobalSearchDBTest, theModuleChoiceKeepsOnlyItsOwnAndCommonRows) {
    TGlobalSearchFrm* F = Open();
    SetField(F, 0, 306);
    F->InsertConditionRow(1);
    SetField(F, 1, 206);
    F->InsertConditionRow(2);
    SetField(F, 2, 1002);
    F->InsertConditionRow(3);
    EXPECT_EQ(Fields(F), (QStringList{"306", "206", "1002", "0"}));
    F->ModulesCB->setCurrentIndex(F->ModulesCB->findData(int(TGlobalSearchFrm::smEvents)));
    F->ModulesCBChange();
    // The to-do row 306 goes, while 206 belongs to events and stays. The next change to to-dos
    // then drops 206, and 306 does not come back.
    EXPECT_EQ(Fields(F), (QStringList{"206", "1002", "0"}));
    EXPECT_FALSE(F->ToDoFieldsMI->isEnabled());
    EXPECT_TRUE(F->ScheduleFieldsMI->isEnabled());
    EXPECT_TRUE(F->CommonFieldsMI->isEnabled());
    F->ModulesCB->setCurrentIndex(F->ModulesCB->findData(int(TGlobalSearchFrm::smToDos)));
    F->ModulesCBChange();
    EXPECT_EQ(Fields(F), (QStringList{"1002", "0"}));
    F->ModulesCB->setCurrentIndex(0);
    F->ModulesCBChange();
    // Going back to all modules brings no removed row back; only the field menus are enabled
    // again.
    EXPECT_EQ(Fields(F), (QStringList{"1002", "0"}));
    EXPECT_TRUE(F->ToDoFieldsMI->isEnabled());
    // The first row's "-" only while there are more rows.
    while (F->Rows().size() > 1) F->DeleteConditionRow(0);
    EXPECT_FALSE(F->Rows().front()->findChild<QWidget*>(QStringLiteral("RemoveCondBtn"))->isEnabled());
    // A row number beyond the end is ignored. There is one row here, so 5 must change nothing.
    F->DeleteConditionRow(5);
    EXPECT_EQ(F->Rows().size(), 1u);
}

// A stamp can be limited by the time filter or by a condition row, not by both. Field 1003 is the
// created stamp and 1008 the last-changed one, and the filter takes over whichever TimeFieldCB
// names.
TEST_F(GlobalSearchDBTest, theTimeFilterRemovesTheRowsOfItsStamp) {
    TGlobalSearchFrm* F = Open();
    SetField(F, 0, 1003);
    F->InsertConditionRow(1);
    SetField(F, 1, 1008);
    F->TimeCB->setChecked(true);
    F->TimeCBClick();
    EXPECT_TRUE(F->FromDTP->isEnabled());
    EXPECT_EQ(Fields(F), QStringList{"1008"});
    EXPECT_FALSE(F->CmCreatedMI->isEnabled());
    F->TimeFieldCB->setCurrentIndex(1);
    F->TimeFieldCBChange();
    // The filter now claims 1008, the last row left. Removing it would leave no row at all, so an
    // empty one, listed as 0, stands in its place.
    EXPECT_EQ(Fields(F), QStringList{"0"});
    // The created entry is offered again as soon as the filter moves to the other stamp, but the
    // row 1003 that was removed does not return.
    EXPECT_TRUE(F->CmCreatedMI->isEnabled());
    EXPECT_FALSE(F->CmLastChangedMI->isEnabled());
    F->TimeCB->setChecked(false);
    F->TimeCBClick();
    EXPECT_FALSE(F->TimeFieldCB->isEnabled());
    EXPECT_TRUE(F->CmLastChangedMI->isEnabled());
}

TEST_F(GlobalSearchDBTest, enterWithOnlyEmptyRowsRunsNothing) {
    // This note is here so that a run started by mistake would have something to list; in an empty
    // database a count of 0 would prove nothing.
    NewNote(QStringLiteral("Anything"), QStringLiteral("x"));
    TGlobalSearchFrm* F = Open();
    F->SearchPC->setCurrentIndex(1);
    F->InsertConditionRow(1);
    QKeyEvent Enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the rows and results can be checked on the
    // next line. The two empty rows shrink to one and no run starts.
    QApplication::sendEvent(F, &Enter);
    EXPECT_EQ(F->Rows().size(), 1u);
    EXPECT_EQ(F->ResultCount(), 0);
    EXPECT_FALSE(F->ResultPnl->isVisibleTo(F));
}

TEST_F(GlobalSearchDBTest, escapeDuringARunStopsItAndASecondOneCloses) {
    for (int i = 0; i < 5; ++i) NewNote(QStringLiteral("Note %1").arg(i), QStringLiteral("x"));
    TGlobalSearchFrm* F = Open();
    QPointer<TGlobalSearchFrm> Guard(F);
    bool StopWasOn = false;
    // The timer is set before the run and can only fire once the run itself handles events. What
    // the lambda sees is therefore the state in the middle of a run, with Stop enabled.
    QTimer::singleShot(0, F, [F, &StopWasOn] {
        StopWasOn = F->StopBtn->isEnabled();
        QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(F, &Esc);
    });
    Find(F, QString(), TGlobalSearchFrm::smNotes);
    // The first Escape must only have stopped the run. The pointer is checked before F is used
    // again, as it would dangle if that key had closed the window.
    ASSERT_TRUE(Guard);
    EXPECT_TRUE(StopWasOn);
    EXPECT_TRUE(F->isVisible());
    // An empty search text lists every note, so a run left alone would have found all five. Fewer
    // than five shows that the stop took effect between two items.
    EXPECT_LT(F->ResultCount(), 5) << "the run stopped early";
    EXPECT_TRUE(F->FindBtn->isEnabled());
    QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(F, &Esc);
    // The window is deleted later, not inside close, and no event loop runs in the test at this
    // point. Sending the pending delete events by hand makes the deletion happen, and the QPointer
    // turns null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Guard) << "the window is freed when closed";
    // The next opening starts afresh, the recent texts remain.
    TGlobalSearchFrm* G = Open();
    EXPECT_EQ(G->Rows().size(), 1u);
    EXPECT_EQ(G->SearchForCB->currentText(), QString());
}

TEST_F(GlobalSearchDBTest, closingDuringARunClosesWhenTheRunReturns) {
    for (int i = 0; i < 3; ++i) NewNote(QStringLiteral("Note %1").arg(i), QStringLiteral("x"));
    TGlobalSearchFrm* F = Open();
    QPointer<TGlobalSearchFrm> Guard(F);
    // The close arrives while the run's own code is still on the stack. The window has to outlive
    // that code, so its deletion may only happen after Find has returned.
    QTimer::singleShot(0, F, [F] { F->close(); });
    Find(F, QString(), TGlobalSearchFrm::smNotes);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Guard);
    // The global pointer must be cleared along with the window, or the next opening would be
    // handed a deleted one.
    EXPECT_EQ(GlobalSearchForm(), nullptr);
}

TEST_F(GlobalSearchDBTest, theRunListsEachModuleWithTrashAndPrivateItemsOnRequest) {
    NewNote(QStringLiteral("Alpha note"), QStringLiteral("plain page"));
    // Private, and with the word on its page only. The same note later tells the private option
    // and the names-only choice apart.
    NewNote(QStringLiteral("Secret"), QStringLiteral("alpha inside"), true);
    NewToDo(QStringLiteral("Alpha to-do"));
    // The second argument puts the to-do into the trash, so it may only turn up once deleted items
    // are included.
    NewToDo(QStringLiteral("Alpha binned"), true);
    // A near miss: "Alphonse" shares four letters with "alpha" but does not contain it, so it must
    // stay out of every list below.
    NewContact(QStringLiteral("Alphonse"));
    NewContact(QStringLiteral("Alpha Person"));
    TTaskList Events(*Main);
    NewEvent(Events, QStringLiteral("Alpha meeting"), TDateTime::EncodeDate(2025, 3, 3));
    TGlobalSearchFrm* F = Open();
    // Set by hand, so that the expected lists do not depend on how the option starts out.
    F->InclPrivateCB->setChecked(false);
    // Case ignored; private notes and the trash left out.
    EXPECT_EQ(Find(F, QStringLiteral("ALPHA")),
              (QStringList{"Alpha Person", "Alpha meeting", "Alpha note", "Alpha to-do"}));
    F->MatchWordCB->setChecked(true);
    EXPECT_EQ(Find(F, QStringLiteral("alpha"), TGlobalSearchFrm::smContacts), QStringList{"Alpha Person"});
    F->MatchWordCB->setChecked(false);
    EXPECT_EQ(Find(F, QStringLiteral("alpha"), TGlobalSearchFrm::smToDos), QStringList{"Alpha to-do"});
    F->InclDeletedCB->setChecked(true);
    EXPECT_EQ(Find(F, QStringLiteral("alpha"), TGlobalSearchFrm::smToDos),
              (QStringList{"Alpha binned", "Alpha to-do"}));
    F->InclPrivateCB->setChecked(true);
    EXPECT_EQ(Find(F, QStringLiteral("alpha"), TGlobalSearchFrm::smNotes), (QStringList{"Alpha note", "Secret"}));
    // Search in: names only.
    F->SearchInCB->setCurrentIndex(1);
    // "Secret" has the word on its page and not in its name, so it drops out here, although
    // private notes are included by now.
    EXPECT_EQ(Find(F, QStringLiteral("alpha"), TGlobalSearchFrm::smNotes), QStringList{"Alpha note"});
    F->SearchInCB->setCurrentIndex(0);
    // An empty text lists every item of the module.
    EXPECT_EQ(Find(F, QString(), TGlobalSearchFrm::smEvents), QStringList{"Alpha meeting"});
    EXPECT_EQ(F->ResultLbl->text(), QStringLiteral("Items found: 1"));
    // The run just before had an empty text and must leave no entry in the history, so the last
    // real text is still on top.
    EXPECT_EQ(Settings::Search::SearchHistory.Get().value(0), QStringLiteral("alpha"));
    // The Replace page never lists the trash.
    F->SearchPC->setCurrentIndex(2);
    F->SearchForCB->setEditText(QStringLiteral("alpha"));
    F->ModulesCB->setCurrentIndex(F->ModulesCB->findData(int(TGlobalSearchFrm::smToDos)));
    // InclDeletedCB is still checked from above, so the missing "Alpha binned" is due to the
    // Replace page and not to the option.
    F->FindBtnClick();
    EXPECT_EQ(Subjects(F), QStringList{"Alpha to-do"});
}

// The same search runs before and after the data changes behind the window's back. The second run
// has to notice items that were renamed, added, edited on a page or sent to the trash, without
// listing anything from the older state.
TEST_F(GlobalSearchDBTest, aLaterTextRunSeesWhatChangedAddedOrWentSinceTheLastOne) {
    const qint64 Pick = NewToDo(QStringLiteral("Pick kiwi"));
    const qint64 Plain = NewToDo(QStringLiteral("Plain"));
    // Enough unchanged to-dos that the changed ones are made again one by one.
    for (int i = 0; i < 12; ++i) NewToDo(QStringLiteral("Filler %1").arg(i));
    const qint64 Fruit = NewNote(QStringLiteral("Fruit"), QStringLiteral("a kiwi page"));
    NewNote(QStringLiteral("Secret"), QStringLiteral("kiwi"), true);
    const qint64 Grower = NewContact(QStringLiteral("Kiwi Grower"));
    TTaskList Events(*Main);
    NewEvent(Events, QStringLiteral("Kiwi tasting"), TDateTime::EncodeDate(2025, 3, 3));
    TGlobalSearchFrm* F = Open();
    F->InclPrivateCB->setChecked(false);
    EXPECT_EQ(Find(F, QStringLiteral("kiwi")), (QStringList{"Fruit", "Kiwi Grower", "Kiwi tasting", "Pick kiwi"}));
    // Without this check the test would pass just as well if each run read all items afresh and
    // the index were never filled.
    ASSERT_GT(TGlobalSearchIndex::For(*Main).EntryCount(), 0) << "the run went through the text index";
    {
        // The changes are made through lists of their own, not through the window's items, so the
        // window is told nothing directly. The lists are gone again before the next run starts.
        TToDoList L(*Main);
        L.LoadAll();
        static_cast<TToDo*>(L.FindItem(Pick))->SetTitle(QStringLiteral("Pick plums"));
        static_cast<TToDo*>(L.FindItem(Plain))->SetTitle(QStringLiteral("Plain KIWI"));
        L.Store(false);
        TToDo* Jam = L.AddNew();
        Jam->SetTitle(QStringLiteral("Kiwi jam"));
        Jam->Store(false);
        TNoteList Notes(*Main);
        Notes.LoadAll();
        auto* N = static_cast<TNote*>(Notes.FindItem(Fruit));
        // The pages are loaded in a step of their own, before the first one is reached by its
        // index.
        N->LoadTabs(true);
        N->Tabs()[0]->SetText(QStringLiteral("apples"));
        N->Tabs().Store(false);
        TContactList Contacts(*Main);
        Contacts.LoadAll();
        // The contact goes to the trash rather than being removed: it is found again below once
        // deleted items are included.
        Contacts.DeleteItem(Grower, true, false);
    }
    // "Pick kiwi" became plums, the page of "Fruit" is now about apples and the grower is in the
    // trash, so these three go. "Plain KIWI" and "Kiwi jam" come in, and "Kiwi tasting" was not
    // touched. "Secret" still matches but is private.
    EXPECT_EQ(Find(F, QStringLiteral("kiwi")), (QStringList{"Kiwi jam", "Kiwi tasting", "Plain KIWI"}))
        << "changed, added and trashed items as they are now";
    F->InclPrivateCB->setChecked(true);
    // Nothing was stored since the last run, only the option changed. The private note must
    // therefore still be known to the index and be held back by the run's options alone.
    EXPECT_EQ(Find(F, QStringLiteral("kiwi"), TGlobalSearchFrm::smNotes), QStringList{"Secret"});
    F->InclPrivateCB->setChecked(false);
    F->InclDeletedCB->setChecked(true);
    EXPECT_EQ(Find(F, QStringLiteral("kiwi"), TGlobalSearchFrm::smContacts), QStringList{"Kiwi Grower"});
    F->InclDeletedCB->setChecked(false);
    // The run's own rules still decide: case, whole words.
    F->MatchCaseCB->setChecked(true);
    // With the case respected, "Plain KIWI" no longer matches, though the index had found it for
    // the lower-case text.
    EXPECT_EQ(Find(F, QStringLiteral("Kiwi")), (QStringList{"Kiwi jam", "Kiwi tasting"}));
    F->MatchCaseCB->setChecked(false);
    F->MatchWordCB->setChecked(true);
    // "kiw" is part of several names but a whole word in none, so a hit by part of a word must
    // still be turned down by the run.
    EXPECT_EQ(Find(F, QStringLiteral("kiw")), QStringList{});
}

TEST_F(GlobalSearchDBTest, occurrencesHangUnderTheirMasterOnlyWhenItIsAHit) {
    TTaskList Events(*Main);
    const TDateTime Day = TDateTime::EncodeDate(2024, 5, 10);
    TTask* Master = NewEvent(Events, QStringLiteral("Stand-up"), Day);
    TTaskRepeatInfo& Rule = Master->RepeatInfo();
    Rule.SetStartDate(Day);
    Rule.SetRepeatType(rtDaily);
    // A daily rule with four occurrences from 10 May 2024 covers 10, 11, 12 and 13 May. The search
    // for 12 May below meets the third of them and not the master's own date.
    Rule.SetOccurCount(4);
    Rule.Store(false);
    Master->Store(false);
    TGlobalSearchFrm* F = Open();
    Find(F, QStringLiteral("stand"), TGlobalSearchFrm::smEvents);
    ASSERT_GT(F->ResultCount(), 1);
    // rowCount without a parent counts top-level rows only. The result count above is larger than
    // one, so the other results must be children of this row.
    EXPECT_EQ(F->ResultVT->model()->rowCount(), 1) << "one top-level row, the master";
    EXPECT_TRUE(F->ResultVT->rootIsDecorated());
    // A date row that only an occurrence meets: a top-level row of its own.
    F->SearchPC->setCurrentIndex(1);
    QFrame* Row = SetField(F, 0, 204);
    qobject_cast<QDateEdit*>(Value(Row))->setDate(QDate(2024, 5, 12));
    F->FindBtnClick();
    EXPECT_EQ(F->ResultCount(), 1);
    EXPECT_EQ(F->ResultVT->model()->rowCount(), 1);
    // The master is not a hit this time, so the occurrence has nothing to hang under, and with no
    // children in the list the tree shows no expand marks.
    EXPECT_FALSE(F->ResultVT->rootIsDecorated());
}

TEST_F(GlobalSearchDBTest, advancedRowsWithMatchAllAndMatchAny) {
    NewToDo(QStringLiteral("Buy milk"));
    NewToDo(QStringLiteral("Buy bread"));
    NewNote(QStringLiteral("Milk facts"), QStringLiteral("cows"));
    TGlobalSearchFrm* F = Open();
    F->SearchPC->setCurrentIndex(1);
    QFrame* A = SetField(F, 0, 1002);
    qobject_cast<QLineEdit*>(Value(A))->setText(QStringLiteral("milk"));
    F->InsertConditionRow(1);
    QFrame* B = SetField(F, 1, 306);
    qobject_cast<QLineEdit*>(Value(B))->setText(QStringLiteral("buy"));
    F->FindBtnClick();
    // Row A asks for "milk" in the name of any kind of item, row B for "buy" in a to-do's title.
    // Both hold for one item alone: "Buy bread" fails the first, and the note "Milk facts" cannot
    // meet a to-do field.
    EXPECT_EQ(Subjects(F), QStringList{"Buy milk"});
    F->MatchAnyRB->setChecked(true);
    F->FindBtnClick();
    // Now one passing row is enough: "Buy bread" comes in through row B and the note through row
    // A.
    EXPECT_EQ(Subjects(F), (QStringList{"Buy bread", "Buy milk", "Milk facts"}));
    // Negated text row: does not contain.
    F->MatchAllRB->setChecked(true);
    Cond(A)->setCurrentIndex(3);
    F->FindBtnClick();
    // Row A now holds for names without "milk", and row B still has to hold as well. "Buy milk"
    // fails the first and the note fails both.
    EXPECT_EQ(Subjects(F), QStringList{"Buy bread"});
    // Note page text rows become the highlight text.
    SetField(F, 1, 599);
    // The field of row 1 has just changed, so its value control is fetched anew from the window's
    // rows.
    qobject_cast<QLineEdit*>(Value(F->Rows()[1]))->setText(QStringLiteral("cows"));
    Cond(A)->setCurrentIndex(2);
    F->FindBtnClick();
    EXPECT_EQ(Subjects(F), QStringList{"Milk facts"});
    // The name row also holds a text, "milk", but it is the text of the page row that is kept, as
    // that is what can be marked on a note's page.
    EXPECT_EQ(F->FLastSearchFor, QStringLiteral("cows"));
}

// Four to-dos, three with "milk" in a different place each: the title, the text and the tags.
// Field 300 has to look in all three, and its negation has to fail as soon as one of them matches.
TEST_F(GlobalSearchDBTest, negatedAllFieldsAndAttachmentRows) {
    NewToDo(QStringLiteral("Buy milk"));
    NewToDo(QStringLiteral("Buy bread"));
    {
        TToDoList L(*Main);
        TToDo* T = L.AddNew();
        T->SetTitle(QStringLiteral("Shopping"));
        T->SetText(QStringLiteral("two litres of MILK"));
        T->Store(false);
        TToDo* U = L.AddNew();
        U->SetTitle(QStringLiteral("Errand"));
        U->SetTags(QStringLiteral("milk"));
        U->Store(false);
    }
    TGlobalSearchFrm* F = Open();
    F->SearchPC->setCurrentIndex(1);
    F->ModulesCB->setCurrentIndex(F->ModulesCB->findData(int(TGlobalSearchFrm::smToDos)));
    F->ModulesCBChange();
    QFrame* Row = SetField(F, 0, 300);
    qobject_cast<QLineEdit*>(Value(Row))->setText(QStringLiteral("milk"));
    F->FindBtnClick();
    EXPECT_EQ(Subjects(F), (QStringList{"Buy milk", "Errand", "Shopping"})) << "title, text or tags";
    // Not in any field: the text and the tags count as well as the title.
    Cond(Row)->setCurrentIndex(3);
    F->FindBtnClick();
    // A negation that looked at the title alone would also list "Shopping" and "Errand", whose
    // titles do not have the word.
    EXPECT_EQ(Subjects(F), QStringList{"Buy bread"});
    // Attachment rows over items without attachments, by their four operators.
    SetField(F, 0, 309);
    qobject_cast<QLineEdit*>(Value(Row))->setText(QStringLiteral("pdf"));
    // Operators 0 and 2 ask for a match and 1 and 3 for its absence. With no attachment at all
    // there is nothing to match, so the first two give 0 hits and the other two all 4 to-dos.
    const struct {
        int Operator;
        int Hits;
    } Cases[] = {{0, 0}, {1, 4}, {2, 0}, {3, 4}};
    for (const auto& c : Cases) {
        Cond(Row)->setCurrentIndex(c.Operator);
        F->FindBtnClick();
        EXPECT_EQ(F->ResultCount(), c.Hits) << "operator " << c.Operator;
    }
}

TEST_F(GlobalSearchDBTest, personalAndBusinessRowsAreAlikeAndNeverHoldForGroups) {
    NewContact(QStringLiteral("Anna Berg"));
    NewContact(QStringLiteral("Carl Lund"));
    {
        // The second argument makes this a list of groups, so that AddNew gives a TContactGroup as
        // the cast below expects.
        TContactList Groups(*Main, true);
        auto* G = static_cast<TContactGroup*>(Groups.AddNew());
        // The group's name contains "berg" as well. If the rows below looked at groups, they would
        // list it next to "Anna Berg".
        G->SetFieldByID(80, QStringLiteral("Berg family"));
        G->Store(false);
    }
    TGlobalSearchFrm* F = Open();
    F->SearchPC->setCurrentIndex(1);
    F->ModulesCB->setCurrentIndex(F->ModulesCB->findData(int(TGlobalSearchFrm::smContacts)));
    F->ModulesCBChange();
    // Both fields must give the same single hit, and the number streamed at the end tells which of
    // the two went wrong.
    for (const int Field : {2, 3}) {
        QFrame* Row = SetField(F, 0, Field);
        qobject_cast<QLineEdit*>(Value(Row))->setText(QStringLiteral("berg"));
        F->FindBtnClick();
        EXPECT_EQ(Subjects(F), QStringList{"Anna Berg"}) << Field;
    }
    // The group itself is searched: the General page finds it by its name.
    EXPECT_TRUE(Find(F, QStringLiteral("berg"), TGlobalSearchFrm::smContacts).contains(QStringLiteral("Berg family")));
}

// The title is stored as HTML. The search must see only the text a user sees, and the replacement
// must leave the tags around it as they are.
TEST_F(GlobalSearchDBTest, replacePageReplacesOnlyVisibleTextWithTheRunFlags) {
    TToDoList L(*Main);
    TToDo* T = L.AddNew();
    T->SetTitleHTML(QStringLiteral("<b>Cat</b> and CAT and cats"));
    T->Store(false);
    TGlobalSearchFrm* F = Open();
    F->SearchPC->setCurrentIndex(2);
    F->SearchInCB->setCurrentIndex(1);
    F->MatchWordCB->setChecked(true);
    // "b" occurs in the title as a whole word only inside the tags. With whole words on, a hit
    // could come from nowhere but the markup.
    F->SearchForCB->setEditText(QStringLiteral("b"));
    F->ModulesCB->setCurrentIndex(F->ModulesCB->findData(int(TGlobalSearchFrm::smToDos)));
    F->FindBtnClick();
    EXPECT_EQ(F->ResultCount(), 0) << "markup is not searched";
    F->SearchForCB->setEditText(QStringLiteral("cat"));
    F->ReplaceToCB->setEditText(QStringLiteral("dog"));
    F->FindBtnClick();
    ASSERT_EQ(F->ResultCount(), 1);
    TVexaItem* Hit = F->ResultItems().front();
    // The second argument makes the match also replace. The change is made in the item held by the
    // result list, which is why the item is read back directly below.
    ASSERT_TRUE(F->ItemMatches(*Hit, true));
    // The case is ignored, so "Cat" and "CAT" both change, while "cats" stays because whole words
    // are asked for. The bold tags keep their place around the new word.
    EXPECT_EQ(static_cast<TToDo*>(Hit)->TitleHTML(), QStringLiteral("<b>dog</b> and dog and cats"));
    // The replacement marks the item as changed, so that a later store has something to write.
    EXPECT_TRUE(Hit->Modified());
}

} // namespace

namespace {

// The replacement "cats" contains the searched "cat". A search that went on from the start of the
// inserted text would find it again and again, so it must go on behind it.
TEST_F(GlobalSearchDBTest, notePagesAreReplacedThroughTheDocumentModelWithoutLooping) {
    {
        TNoteList L(*Main);
        TNote* N = L.AddNew();
        N->SetTitle(QStringLiteral("Pets"));
        TNoteTab* P = N->Tabs().AddNew();
        // A page keeps its content twice, as plain text and as formatted text. Both are filled
        // here with the same sentence, and both must have changed in the end.
        P->SetText(QStringLiteral("My cat and the Cat."));
        TRVContent Content;
        RVLoadText(QStringLiteral("My cat and the Cat."), Content);
        const QByteArray Rtf = RVSaveRtf(Content);
        P->FormatedText().Write(Rtf.constData(), Rtf.size());
        // Marked by hand, as the formatted text was written straight into the stream of the page.
        P->SetModified(true);
        L.Store(false);
        ASSERT_FALSE(Rtf.isEmpty());
        // Makes sure that the formatted text has reached the database. Without it the test could
        // pass on the plain text alone and say nothing of the document model.
        ASSERT_GT(Main->ReadFieldAsInteger(QStringLiteral("select octet_length(FormatedText) from NOTETABS")), 0);
    }
    TGlobalSearchFrm* F = Open();
    F->SearchPC->setCurrentIndex(2);
    F->SearchInCB->setCurrentIndex(2);
    F->SearchForCB->setEditText(QStringLiteral("cat"));
    F->ReplaceToCB->setEditText(QStringLiteral("cats"));
    F->ModulesCB->setCurrentIndex(F->ModulesCB->findData(int(TGlobalSearchFrm::smNotes)));
    F->FindBtnClick();
    ASSERT_EQ(F->ResultCount(), 1);
    auto* N = static_cast<TNote*>(F->ResultItems().front());
    ASSERT_TRUE(F->ItemMatches(*N, true));
    TNoteTab* P = N->Tabs()[0];
    // Both words are replaced by the text as typed, so "Cat" becomes "cats" and its capital is not
    // carried over.
    EXPECT_EQ(P->Text().trimmed(), QStringLiteral("My cats and the cats."));
    TRVContent Back;
    ASSERT_TRUE(RVLoadRtf(P->FormatedText().Data(), Back));
    // The formatted text is loaded again and turned into plain text, which shows that it is still
    // a readable document and agrees with the plain copy.
    EXPECT_EQ(RVSaveText(Back).trimmed(), QStringLiteral("My cats and the cats."));
}

} // namespace

namespace {

TEST_F(GlobalSearchDBTest, deleteSendsResultsToTheTrashOrWithShiftForGood) {
    const qint64 A = NewToDo(QStringLiteral("Old task A"));
    const qint64 B = NewToDo(QStringLiteral("Old task B"));
    TGlobalSearchFrm* F = Open();
    Find(F, QStringLiteral("old task"), TGlobalSearchFrm::smToDos);
    ASSERT_EQ(F->ResultCount(), 2);
    TPromptAnswerer Answers;
    // One Yes is ready for each of the three deletes below, since a real question box would wait
    // for a user.
    for (int i = 0; i < 3; ++i) Answers.AnswerButton(IDYES);
    // Finds the row by the text in column 1 and makes it both current and selected. The rows are
    // looked up on every call, as their numbers change when a result is deleted.
    const auto select = [F](const QString& Subject) {
        QAbstractItemModel* M = F->ResultVT->model();
        for (int r = 0; r < M->rowCount(); ++r)
            if (M->index(r, 1).data().toString() == Subject) {
                F->ResultVT->setCurrentIndex(M->index(r, 0));
                F->ResultVT->selectionModel()->select(M->index(r, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            }
    };
    select(QStringLiteral("Old task A"));
    EXPECT_TRUE(F->DetailsBtn->isEnabled());
    EXPECT_TRUE(F->GoToItemBtn->isEnabled());
    F->DeleteMIClick(false);
    // The to-do is still stored, as the plain delete only moves it to the trash. Its row is gone
    // from the results because deleted items are not listed in this run.
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from TODOS where IDTODO=:P0"), A), 1);
    EXPECT_EQ(F->ResultCount(), 1);
    F->InclDeletedCB->setChecked(true);
    Find(F, QStringLiteral("old task"), TGlobalSearchFrm::smToDos);
    ASSERT_EQ(F->ResultCount(), 2) << "the trashed one is listed from the trash";
    select(QStringLiteral("Old task B"));
    // With true, as for Shift, the live to-do is removed from the database without a stay in the
    // trash.
    F->DeleteMIClick(true);
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from TODOS where IDTODO=:P0"), B), 0)
        << "gone for good";
    select(QStringLiteral("Old task A"));
    // The same plain delete as the first one, but the to-do is in the trash already, so this time
    // its record goes.
    F->DeleteMIClick(false);
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from TODOS where IDTODO=:P0"), A), 0)
        << "a deleted result goes for good";
    EXPECT_EQ(F->ResultCount(), 0);
}

// Each kind gets two containers and one item in either. A positive row then has exactly one item
// to find, and a negated one exactly one to leave over.
TEST_F(GlobalSearchDBTest, containerNamesAreConditionsAndPartOfAllFields) {
    Exec(QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, Name) "
                        "values (7301, 1, -1, -1, 'Garden club')"));
    Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name) "
                        "values (7302, 1, -1, -1, 'Errands')"));
    Exec(QStringLiteral("insert into NoteTreeEditView (idNoteTree, idAccount, ReadAccess, WriteAccess, Name) "
                        "values (7303, 1, -1, -1, 'Recipes')"));
    // Each kind's other container, so that no item lands in the named one by default.
    Exec(QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, Name) "
                        "values (7304, 1, -1, -1, 'Work')"));
    Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name) "
                        "values (7305, 1, -1, -1, 'Office')"));
    Exec(QStringLiteral("insert into NoteTreeEditView (idNoteTree, idAccount, ReadAccess, WriteAccess, Name) "
                        "values (7306, 1, -1, -1, 'Diary')"));
    {
        TTaskList Events(*Main);
        TTask* E = NewEvent(Events, QStringLiteral("Pruning"), TDateTime::EncodeDate(2025, 4, 2));
        E->SetidCalendar(7301);
        E->Store(false);
        TTask* D = NewEvent(Events, QStringLiteral("Dentist"), TDateTime::EncodeDate(2025, 4, 3));
        D->SetidCalendar(7304);
        D->Store(false);
        TToDoList ToDos(*Main);
        TToDo* T = ToDos.AddNew();
        T->SetTitle(QStringLiteral("Post office"));
        T->SetidList(7302);
        T->Store(false);
        TToDo* U = ToDos.AddNew();
        U->SetTitle(QStringLiteral("Tax return"));
        U->SetidList(7305);
        U->Store(false);
        TNoteList Notes(*Main);
        TNote* N = Notes.AddNew();
        N->SetTitle(QStringLiteral("Soup"));
        N->SetidTree(7303);
        N->Store(false);
        TNote* O = Notes.AddNew();
        O->SetTitle(QStringLiteral("Elsewhere"));
        O->SetidTree(7306);
        O->Store(false);
    }
    TGlobalSearchFrm* F = Open();
    F->SearchPC->setCurrentIndex(1);
    const struct {
        int Field;
        int Operator;
        const char* Value;
        QStringList Hits;
    } Cases[] = {
        {219, 2, "garden", {"Pruning"}},           // calendar name contains
        {219, 0, "Garden club", {"Pruning"}},      // is
        {219, 3, "garden", {"Dentist"}},           // does not contain
        {200, 2, "club", {"Pruning"}},             // all event fields take the calendar name
        {319, 2, "errand", {"Post office"}},       // to-do list contains
        {319, 3, "errand", {"Tax return"}},        // does not contain
        {300, 2, "errand", {}},                    // all to-do fields: the list is not one of them
        {500, 2, "recipes", {"Soup"}},             // all note fields take the tree name
        {500, 3, "recipes", {"Elsewhere"}},        // and a negated row leaves the note out
    };
    // The module is left as it was, so every row runs over all kinds of items. That makes the
    // negated rows stricter: "calendar name does not contain garden" lists "Dentist" but none of
    // the to-dos and notes, which have no calendar.
    for (const auto& c : Cases) {
        QFrame* Row = SetField(F, 0, c.Field);
        // The row's former controls go first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Cond(Row)->setCurrentIndex(c.Operator);
        qobject_cast<QLineEdit*>(Value(Row))->setText(QString::fromUtf8(c.Value));
        F->FindBtnClick();
        EXPECT_EQ(Subjects(F), c.Hits) << "field " << c.Field << " operator " << c.Operator;
    }
    // Where a note or to-do lies: its tree or list by name.
    F->SearchPC->setCurrentIndex(0);
    Find(F, QString());
    std::map<QString, QString> Places;
    // Column 1004 gives the place of an item. The texts are kept by subject, so the checks do not
    // depend on the order of the results.
    for (TVexaItem* I : F->ResultItems()) Places[I->Subject()] = F->ResultCellText(*I, 1004);
    // An item missing from the results would give an empty text here, as the map adds an empty
    // entry for an unknown key, and the comparison would fail.
    EXPECT_EQ(Places[QStringLiteral("Soup")], QStringLiteral("Recipes"));
    EXPECT_EQ(Places[QStringLiteral("Tax return")], QStringLiteral("Office"));
}

// With the trash listed, a deleted item still belongs to the results. Its row stays and changes to
// the trashed state, and only a second delete takes the row away.
TEST_F(GlobalSearchDBTest, withTheTrashListedDeletedResultsStayAsTrashedItems) {
    const qint64 A = NewToDo(QStringLiteral("Old task A"));
    NewToDo(QStringLiteral("Old task B"));
    const qint64 C = NewContact(QStringLiteral("Old friend"));
    TGlobalSearchFrm* F = Open();
    F->InclDeletedCB->setChecked(true);
    Find(F, QStringLiteral("old"));
    ASSERT_EQ(F->ResultCount(), 3);
    TPromptAnswerer Answers;
    for (int i = 0; i < 3; ++i) Answers.AnswerButton(IDYES);
    QAbstractItemModel* M = F->ResultVT->model();
    // Looks the item up anew on each call instead of keeping a pointer, as a delete may change
    // what the results hold. An unknown subject gives a null pointer, which the checks below ask
    // for first.
    const auto row = [&](const QString& Subject) -> TVexaItem* {
        for (TVexaItem* I : F->ResultItems())
            if (I->Subject() == Subject) return I;
        return nullptr;
    };
    const auto select = [&](const QStringList& Subjects) {
        F->ResultVT->selectionModel()->clearSelection();
        auto* Results = static_cast<TGlobalSearchResults*>(M);
        for (int r = 0; r < M->rowCount(); ++r)
            if (Subjects.contains(Results->ItemAt(M->index(r, 0))->Subject())) {
                // NoUpdate moves the current row without touching the selection. A default change
                // of the current row would clear the rows selected earlier in the loop, and two
                // subjects could not be selected together.
                F->ResultVT->selectionModel()->setCurrentIndex(M->index(r, 0), QItemSelectionModel::NoUpdate);
                F->ResultVT->selectionModel()->select(M->index(r, 0),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
    };
    select({QStringLiteral("Old task A"), QStringLiteral("Old friend")});
    // One call deletes two items of different kinds, so a to-do and a contact each have to find
    // the way to their own table.
    F->DeleteMIClick(false);
    // The status 1 marks the record as being in the trash; the record itself stays.
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select Status from TODOS where IDTODO=:P0"), A), 1);
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select Status from CONTACTS where IDCONTACT=:P0"), C), 1);
    ASSERT_EQ(F->ResultCount(), 3) << "the rows stay";
    ASSERT_NE(row(QStringLiteral("Old task A")), nullptr);
    ASSERT_NE(row(QStringLiteral("Old friend")), nullptr);
    EXPECT_TRUE(F->IsDeletedResult(row(QStringLiteral("Old task A")))) << "shown as in the trash";
    EXPECT_TRUE(F->IsDeletedResult(row(QStringLiteral("Old friend"))));
    EXPECT_FALSE(F->IsDeletedResult(row(QStringLiteral("Old task B"))));
    // The row still stands for the same to-do, not for a copy with a new id.
    EXPECT_EQ(row(QStringLiteral("Old task A"))->idItem(), A);
    // A row already in the trash goes for good, and its row with it.
    select({QStringLiteral("Old task A")});
    F->DeleteMIClick(false);
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from TODOS where IDTODO=:P0"), A), 0);
    EXPECT_EQ(F->ResultCount(), 2);
    // Without the trash listed, a deleted row goes.
    F->InclDeletedCB->setChecked(false);
    Find(F, QStringLiteral("old"));
    // "Old task A" is gone for good and "Old friend" is in the trash, so one live item is left to
    // find.
    ASSERT_EQ(F->ResultCount(), 1);
    select({QStringLiteral("Old task B")});
    F->DeleteMIClick(false);
    EXPECT_EQ(F->ResultCount(), 0);
}

TEST_F(GlobalSearchDBTest, aReadOnlyResultIsNotDeletedAndWarnedOf) {
    const qint64 Kept = NewToDo(QStringLiteral("Shared plan"));
    // The item is made read-only by taking its write access away in the database, before the
    // window loads it.
    Exec(QStringLiteral("update ToDoEditView set WriteAccess=0 where idToDo=%1").arg(Kept));
    TGlobalSearchFrm* F = Open();
    Find(F, QStringLiteral("shared plan"), TGlobalSearchFrm::smToDos);
    ASSERT_EQ(F->ResultCount(), 1);
    ASSERT_TRUE(F->ResultItems()[0]->GetStatusReadOnly());
    QAbstractItemModel* M = F->ResultVT->model();
    F->ResultVT->setCurrentIndex(M->index(0, 0));
    F->ResultVT->selectionModel()->select(M->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDOK);
    // This answer must stay unused. It is there so that a question asked by mistake after the
    // warning would be answered and counted, and not hold up the test.
    Answers.AnswerButton(IDYES);
    F->DeleteMIClick(false);
    ASSERT_FALSE(Answers.Calls().isEmpty());
    EXPECT_EQ(Answers.Calls()[0].Text, GetLangStr(215)) << "the read-only warning, and no question after it";
    EXPECT_EQ(Answers.Calls().size(), 1);
    EXPECT_EQ(F->ResultCount(), 1) << "the row stays";
    EXPECT_EQ(Find(F, QStringLiteral("shared plan"), TGlobalSearchFrm::smToDos), QStringList{"Shared plan"})
        << "still a live item, not in the trash";
}

TEST_F(GlobalSearchDBTest, detailsNeedOneToFifteenSelectedRows) {
    // One more than the limit of fifteen, so that taking a single row out of the selection crosses
    // it.
    for (int i = 0; i < 16; ++i) NewToDo(QStringLiteral("Row %1").arg(i));
    TGlobalSearchFrm* F = Open();
    Find(F, QStringLiteral("row"), TGlobalSearchFrm::smToDos);
    ASSERT_EQ(F->ResultCount(), 16);
    QAbstractItemModel* M = F->ResultVT->model();
    F->ResultVT->setCurrentIndex(M->index(0, 0));
    F->ResultVT->selectAll();
    EXPECT_FALSE(F->DetailsBtn->isEnabled());
    EXPECT_FALSE(F->GoToItemBtn->isEnabled());
    // Sixteen selected rows become fifteen, the largest number for which the details can be
    // opened.
    F->ResultVT->selectionModel()->select(M->index(15, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    EXPECT_TRUE(F->DetailsBtn->isEnabled());
}

} // namespace

namespace {

// Results that arrive are sorted in and deleted ones taken out by rows: the
// rows that stay keep their order, the selection and the current row stay on
// their items, and a row under one that goes takes its place.
TEST_F(GlobalSearchDBTest, sortedAndRemovedResultsChangeRowsWithoutAResetAndKeepTheRest) {
    // Declared before the model and the view, so it is destroyed after them and the items it made
    // outlive everything that points at them.
    TToDoList L(*Main);
    const auto item = [&L](const char* Title) {
        TToDo* T = L.AddNew();
        T->SetTitle(QString::fromLatin1(Title));
        return T;
    };
    TToDo* C = item("c");
    TToDo* A = item("a");
    TToDo* B = item("b");
    TToDo* D = item("d");
    TToDo* B1 = item("b one");
    TGlobalSearchResults Model;
    // Added out of order on purpose, so that the sort has rows to move. The selected "c" starts in
    // row 0 and ends in row 2.
    for (TToDo* T : {C, A, B, D}) Model.Add(T);
    // "b one" hangs under "b", which is removed later while its child stays.
    Model.Add(B1, B);
    QTreeView View;
    View.setModel(&Model);
    View.expandAll();
    const auto top = [&] {
        QStringList Out;
        for (int r = 0; r < Model.rowCount(); ++r) Out << Model.ItemAt(Model.index(r, 0))->Subject();
        return Out;
    };
    View.selectionModel()->setCurrentIndex(Model.index(0, 0), QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
    ASSERT_EQ(Model.ItemAt(View.currentIndex()), C);
    // A reset would make the view drop its selection and its expanded rows, so the count of this
    // signal must still be 0 at the very end.
    QSignalSpy Resets(&Model, &QAbstractItemModel::modelAboutToBeReset);
    Model.Sort();
    EXPECT_EQ(top(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(Model.ItemAt(View.currentIndex()), C);
    // The selection has moved with the item from row 0 to row 2. The view keeps it only if the
    // model moves the persistent indexes along with the rows.
    EXPECT_TRUE(View.selectionModel()->isRowSelected(2, QModelIndex()));
    QSignalSpy Removed(&Model, &QAbstractItemModel::rowsRemoved);
    // "a" simply goes, while "b" leaves its child behind, which moves up to the top level into the
    // place of "b". Of five nodes three are left.
    Model.Remove({A, B});
    EXPECT_EQ(Resets.count(), 0);
    EXPECT_EQ(Removed.count(), 2);
    EXPECT_EQ(top(), (QStringList{"b one", "c", "d"}));
    EXPECT_EQ(Model.NodeCount(), 3);
    EXPECT_FALSE(Model.Contains(A));
    EXPECT_FALSE(Model.IsChild(Model.index(0, 0)));
    EXPECT_EQ(Model.ItemAt(View.currentIndex()), C);
    EXPECT_EQ(View.selectionModel()->selectedRows().size(), 1);
    const QList<TVexaItem*> Left = Model.Items();
    // Compared as sets, since the order in which Items lists them is not what is checked here.
    EXPECT_EQ(QSet<TVexaItem*>(Left.begin(), Left.end()), (QSet<TVexaItem*>{C, D, B1}));
    // A row under a row that stays goes alone.
    TToDo* D1 = item("d one");
    Model.Add(D1, D);
    Model.Remove({D1});
    // "d" stands in row 2 and keeps its place; it only loses the child that was added a moment
    // ago.
    EXPECT_EQ(Model.rowCount(Model.index(2, 0)), 0);
    EXPECT_EQ(Model.NodeCount(), 3);
    EXPECT_EQ(Resets.count(), 0);
}

TEST_F(GlobalSearchDBTest, headerClicksSortTheRowsBothWays) {
    for (const char* T : {"Task 10", "Task 9", "Task 100"}) NewToDo(QString::fromLatin1(T));
    TGlobalSearchFrm* F = Open();
    Find(F, QStringLiteral("task"), TGlobalSearchFrm::smToDos);
    ASSERT_EQ(F->ResultCount(), 3);
    QAbstractItemModel* M = F->ResultVT->model();
    int Name = -1;
    // The place of the name column depends on the view, so it is searched for by its field id.
    for (int c = 0; c < M->columnCount(); ++c)
        if (F->ColumnFieldID(c) == 1002) Name = c;
    ASSERT_GE(Name, 0);
    const auto column = [M, Name] {
        QStringList R;
        for (int r = 0; r < M->rowCount(); ++r) R << M->index(r, Name).data().toString();
        return R;
    };
    // A click makes the column the sort field, a second one turns it.
    emit F->ResultVT->header()->sectionClicked(Name);
    const QStringList Up = column();
    EXPECT_EQ(Up.size(), 3);
    emit F->ResultVT->header()->sectionClicked(Name);
    QStringList Down = column();
    // The test does not say whether "Task 9" comes before "Task 10". It only asks that the second
    // click gives the exact reverse of the first.
    std::reverse(Down.begin(), Down.end());
    EXPECT_EQ(Down, Up);
    // Guards against a list that is the same in both directions, which would mean that the rows
    // were not sorted at all.
    EXPECT_NE(column(), Up);
    // Without the report part the list cannot be printed.
    F->ResultsPMPopup();
    EXPECT_FALSE(F->PrintListMI->isVisible());
    bool Printed = false;
    const QString First = column().first();
    auto Reports = std::make_unique<vexatest::TReportShellFake>();
    // Stands in for the printing. It checks that it gets the window's own tree and that the text
    // function gives the text which the cell shows.
    Reports->OnTableReport = [&](QTreeView* Tree, const IReportShell::TTableItemGetText& GetText) {
        Printed = Tree == F->ResultVT && GetText(Tree->model()->index(0, Name), Name) == First;
    };
    // The entry is shown or hidden when the menu opens, so the popup handler has to run again
    // after the fake has been put in place.
    F->ResultsPMPopup();
    EXPECT_TRUE(F->PrintListMI->isVisible());
    F->PrintListMI->trigger();
    Reports.reset();
    EXPECT_TRUE(Printed);
}

// The result ids of the view's columns, in order, the hidden ones in brackets.
QStringList ViewColumns(const TView& View) {
    QStringList R;
    for (qsizetype i = 0; i < View.Fields().Count(); ++i) {
        const TField* Field = View.Fields().Get(i);
        const QString ID = QString::number(Field->idField());
        R << (Field->Visible() ? ID : u'(' + ID + u')');
    }
    return R;
}

std::vector<qint32> ListIDs(const QListWidget* List) {
    return TCustomizeDialog::RowIDs(List);
}

// Selects the row that carries the id and makes it the current one. An id that is not in the list
// leaves nothing selected, so callers check first or notice it by a button that does nothing.
void SelectID(QListWidget* List, qint32 ID) {
    List->clearSelection();
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->data(Qt::UserRole + 1).toInt() == ID) {
            List->item(i)->setSelected(true);
            // Select is passed because a plain change of the current row would go by the list's
            // selection mode and might undo the line above.
            List->setCurrentRow(i, QItemSelectionModel::Select);
        }
}

TEST_F(GlobalSearchDBTest, resultColumnsComeFromTheViewOfTheChosenModules) {
    NewToDo(QStringLiteral("Alpha"));
    NewNote(QStringLiteral("Alpha note"), QStringLiteral("text"));
    TGlobalSearchFrm* F = Open();
    Find(F, QStringLiteral("alpha"));
    // FView is not a view of its own but points at one of the views the window holds. The cast to
    // the base type makes the two pointers comparable.
    ASSERT_EQ(F->FView, static_cast<TView*>(F->FSearchView.get()));
    ASSERT_GT(F->ResultVT->model()->columnCount(), 3);
    // The kind icon first, without a caption; the others by their result names.
    EXPECT_EQ(F->ColumnFieldID(0), 1001);
    EXPECT_TRUE(F->ResultVT->model()->headerData(0, Qt::Horizontal).toString().isEmpty());
    EXPECT_EQ(F->ResultVT->model()->headerData(1, Qt::Horizontal).toString(), GetLangStr(1902));
    EXPECT_TRUE(F->ResultVT->model()->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString().contains(GetLangStr(1902)));
    EXPECT_EQ(F->ResultVT->model()->columnCount(), int(F->FView->Fields().Count()));
    // Only events keep their own columns without the kind icon.
    Find(F, QStringLiteral("alpha"), TGlobalSearchFrm::smEvents);
    EXPECT_EQ(F->FView, static_cast<TView*>(F->FTasksView.get()));
    // A negative index means that the field is not in the view.
    EXPECT_LT(F->FView->Fields().IndexOfField(1001), 0);
    Find(F, QStringLiteral("alpha"), TGlobalSearchFrm::smNotes);
    EXPECT_EQ(F->FView, static_cast<TView*>(F->FNotesView.get()));
    // The notes view does have the kind column, although a single module is chosen here too, so
    // the number of chosen modules is not what decides it.
    EXPECT_EQ(F->FView->Fields().Get(0)->idField(), 1001);
    EXPECT_EQ(F->ColumnFieldID(0), 1001);
    EXPECT_EQ(F->ResultCount(), 1);
    // The notes' title column is the common name column.
    int Name = -1;
    for (int c = 0; c < F->ResultVT->model()->columnCount(); ++c)
        if (F->ColumnFieldID(c) == 1002) Name = c;
    ASSERT_GE(Name, 0);
    EXPECT_EQ(F->ResultVT->model()->index(0, Name).data().toString(), QStringLiteral("Alpha note"));
}

TEST_F(GlobalSearchDBTest, theColumnDialogHidesCommonColumnsDeletesModuleOnesAndResets) {
    NewToDo(QStringLiteral("Alpha"));
    TGlobalSearchFrm* F = Open();
    Find(F, QStringLiteral("alpha"));
    ASSERT_EQ(F->FView, static_cast<TView*>(F->FSearchView.get()));
    // Runs Act inside the dialog, then ends it with OK or Cancel.
    const auto dialog = [F](std::function<void(TCustomizeDialog&, QComboBox&)> Act, bool OK) {
        bool Ran = false;
        QTimer::singleShot(0, F, [&] {
            TCustomizeDialog* D = F->FCustDlg;
            ASSERT_NE(D, nullptr);
            auto* ModuleCB = D->findChild<QComboBox*>(QStringLiteral("ModuleCB"));
            ASSERT_NE(ModuleCB, nullptr);
            Act(*D, *ModuleCB);
            // A failed ASSERT inside the lambda only leaves the lambda. The flag lets the outer
            // code notice that the steps were not carried out.
            Ran = true;
            (OK ? D->OKBtn : D->CancelBtn)->click();
        });
        F->CustomizeResultColumns();
        EXPECT_TRUE(Ran);
        EXPECT_EQ(F->FCustDlg, nullptr);
    };
    const auto offered = [](TCustomizeDialog& D) {
        // The offered fields are put into a set, as only their presence matters and not their
        // place in the list.
        const std::vector<qint32> IDs = ListIDs(D.DisabledFieldsLB);
        return std::set<qint32>(IDs.begin(), IDs.end());
    };
    // Add the to-do column 2307, remove the common column 1003; the excluded
    // columns of each module are never offered.
    dialog([&](TCustomizeDialog& D, QComboBox& ModuleCB) {
        EXPECT_EQ(ModuleCB.count(), 7);
        EXPECT_EQ(ModuleCB.currentIndex(), 0);
        // The name column is shown already, and a column is offered only while it is not shown.
        EXPECT_FALSE(offered(D).count(1002));
        ModuleCB.setCurrentIndex(6);
        for (qint32 Never : {2901, 2904, 2992, 2993, 2994, 2999}) EXPECT_FALSE(offered(D).count(Never)) << Never;
        EXPECT_FALSE(offered(D).empty());
        ModuleCB.setCurrentIndex(4);
        for (qint32 Never : {2192, 2193, 2194}) EXPECT_FALSE(offered(D).count(Never)) << Never;
        ModuleCB.setCurrentIndex(3);
        EXPECT_EQ(offered(D), (std::set<qint32>{2610, 2699}));
        ModuleCB.setCurrentIndex(2);
        for (qint32 Never : {2401, 2403, 2406, 2409, 2413, 2414}) EXPECT_FALSE(offered(D).count(Never)) << Never;
        ASSERT_TRUE(offered(D).count(2407));
        SelectID(D.DisabledFieldsLB, 2407);
        // Moves the selected entry over to the shown columns; the check below makes sure that it
        // is no longer offered as well.
        D.IncludeBtnClick();
        EXPECT_FALSE(offered(D).count(2407));
        SelectID(D.EnabledFieldsLB, 1003);
        D.ExcludeBtn->click();
        // The exclude button refills the offered list of the chosen module.
        EXPECT_FALSE(offered(D).count(1003));
        ModuleCB.setCurrentIndex(0);
        EXPECT_TRUE(offered(D).count(1003));
    }, true);
    TField* Added = F->FSearchView->Fields().FindField(2407);
    ASSERT_NE(Added, nullptr);
    // The width for a new column comes from its id: ResultColumnWidth gives 70 for 2407.
    EXPECT_EQ(Added->Width(), 70);
    ASSERT_NE(F->FSearchView->Fields().FindField(1003), nullptr);
    // A common column that is taken out stays in the view and is only hidden, while the module
    // column taken out below is deleted from it.
    EXPECT_FALSE(F->FSearchView->Fields().FindField(1003)->Visible());
    EXPECT_EQ(F->ResultVT->model()->columnCount(), int(F->FSearchView->Fields().Count()));
    {
        // A second view loaded from the database shows that OK has stored the layout, with the
        // hidden columns and the order included.
        TSearchView Stored(*Main);
        Stored.Load(0);
        EXPECT_EQ(ViewColumns(Stored), ViewColumns(*F->FSearchView));
    }
    // Removing the module column deletes it.
    dialog([&](TCustomizeDialog& D, QComboBox&) {
        SelectID(D.EnabledFieldsLB, 2407);
        D.ExcludeBtn->click();
    }, true);
    EXPECT_EQ(F->FSearchView->Fields().FindField(2407), nullptr);
    // Reset then Cancel changes nothing; Reset then OK leaves 1001 to 1005.
    const QStringList Before = ViewColumns(*F->FSearchView);
    dialog([&](TCustomizeDialog& D, QComboBox&) {
        D.ResetToDefBtn->click();
        EXPECT_EQ(ListIDs(D.EnabledFieldsLB), (std::vector<qint32>{1001, 1002, 1003, 1004, 1005}));
    }, false);
    EXPECT_EQ(ViewColumns(*F->FSearchView), Before);
    dialog([&](TCustomizeDialog& D, QComboBox&) { D.ResetToDefBtn->click(); }, true);
    // The reset may leave hidden columns behind, so the bracketed ids are skipped and only the
    // shown ones are compared.
    QStringList Shown;
    for (const QString& C : ViewColumns(*F->FSearchView))
        if (!C.startsWith(u'(')) Shown << C;
    EXPECT_EQ(Shown, (QStringList{"1001", "1002", "1003", "1004", "1005"}));
}

TEST_F(GlobalSearchDBTest, resettingTheColumnsTouchesOnlyTheUsersOwnLayout) {
    // The second login is needed first, as the layout of the other user is written through its own
    // connection.
    ConnectSecondLogin();
    // Another user's layout and the shipped defaults of the search view.
    Exec(*User, QStringLiteral("insert into FIELDEDITVIEW (IDFIELD, IDTABLE, IDPARENT, VISIBLE, WIDTH, FIELDINDEX) "
                               "values (2307, 10, 0, 1, 70, 6)"));
    const auto count = [this](const char* Where) {
        return Int(*Main, QStringLiteral("select count(*) from FIELDS where IDTABLE = 10 and IDPARENT = 0 and ") +
                              QLatin1String(Where));
    };
    const qint64 Defaults = count("IDUSER = -1");
    // Both counts must be above zero before the reset, or comparing them afterwards would be 0
    // against 0 and show nothing.
    ASSERT_GT(Defaults, 0);
    const qint64 Others = count("IDUSER <> -1 and IDFIELD = 2307");
    ASSERT_EQ(Others, 1);
    NewToDo(QStringLiteral("Alpha"));
    TGlobalSearchFrm* F = Open();
    Find(F, QStringLiteral("alpha"));
    // Queued before the dialog opens, so that it presses Reset and OK inside the dialog's own
    // event loop.
    QTimer::singleShot(0, F, [F] {
        ASSERT_NE(F->FCustDlg, nullptr);
        F->FCustDlg->ResetToDefBtn->click();
        F->FCustDlg->OKBtn->click();
    });
    F->CustomizeResultColumns();
    EXPECT_EQ(count("IDUSER = -1"), Defaults);
    EXPECT_EQ(count("IDUSER <> -1 and IDFIELD = 2307"), Others);
}

// The texts are asked for directly from entries that were never searched for. The main rule is
// that the password itself appears neither in a cell nor in the hint.
TEST_F(GlobalSearchDBTest, cellTextsOfTheResultFieldsAndTheMaskedPasswordColumns) {
    TGlobalSearchFrm* F = Open();
    TPassEntryList Passes(*Main);
    TPassEntry* Full = Passes.AddNew();
    Full->SetFieldByID(801, QStringLiteral("Bank"));
    Full->SetFieldByID(802, QStringLiteral("anna"));
    Full->SetFieldByID(803, QStringLiteral("secret \"quoted\""));
    Passes.Store(false);
    TPassEntry* Empty = Passes.AddNew();
    Empty->SetFieldByID(801, QStringLiteral("Shop"));
    Passes.Store(false);
    struct TCase {
        TPassEntry* Entry;
        int Field;
        const char* Text;
    };
    // The mask has eight stars whatever the length, although the password here has fifteen
    // characters. An entry without a password shows an empty cell and no stars, and a column of
    // another kind, such as 2301, is empty too.
    for (const TCase& c : {TCase{Full, 2903, "********"}, TCase{Full, 2902, "anna"}, TCase{Empty, 2903, ""},
                           TCase{Empty, 2904, ""}, TCase{Full, 1002, "Bank"}, TCase{Full, 2301, ""},
                           TCase{Full, 1004, ""}})
        EXPECT_EQ(F->ResultCellText(*c.Entry, c.Field), QString::fromUtf8(c.Text)) << c.Field;
    // The hint of an entry never carries the password, on any page.
    for (int Page : {0, 2}) {
        F->SearchPC->setCurrentIndex(Page);
        const QString Hint = F->ResultHintText(*Full);
        EXPECT_FALSE(Hint.contains(QStringLiteral("secret"))) << Page;
    }
    // Events and to-dos: the category, the snippet of their text, the
    // dates; a column of another module stays empty.
    TToDoList ToDos(*Main);
    TToDo* T = ToDos.AddNew();
    T->SetTitle(QStringLiteral("Write"));
    T->Store(false);
    EXPECT_EQ(F->ResultCellText(*T, 1002), QStringLiteral("Write"));
    EXPECT_FALSE(F->ResultCellText(*T, 1003).isEmpty());
    // This to-do has no text and no dates, so the cells for them must be empty; the creation date
    // above is the one that every stored item has.
    EXPECT_EQ(F->ResultCellText(*T, 1005), QString());
    EXPECT_EQ(F->ResultCellText(*T, 2399), QString());
    EXPECT_EQ(F->ResultCellText(*T, 2904), QString());
    EXPECT_EQ(F->ResultCellText(*T, 2610), QString());
}

TEST_F(GlobalSearchDBTest, sortingByAModuleColumnPutsItsKindFirstBothWays) {
    TTaskList Events(*Main);
    NewEvent(Events, QStringLiteral("Zeta event"), TDateTime::EncodeDate(2026, 3, 2));
    NewEvent(Events, QStringLiteral("Alpha event"), TDateTime::EncodeDate(2026, 3, 3));
    NewToDo(QStringLiteral("Mid todo"));
    NewNote(QStringLiteral("Beta note"), QStringLiteral("bbb"));
    NewNote(QStringLiteral("Gamma note"), QStringLiteral("aaa"));
    TGlobalSearchFrm* F = Open();
    Find(F, QString());
    ASSERT_EQ(F->FView, static_cast<TView*>(F->FSearchView.get()));
    QAbstractItemModel* M = F->ResultVT->model();
    const auto order = [F, M] {
        QStringList R;
        // The name column 1002 is used for reading the order, as it has a text for every kind of
        // item, whichever column is being sorted by.
        for (int r = 0; r < M->rowCount(); ++r) R << F->ResultCellText(*static_cast<TGlobalSearchResults*>(M)->ItemAt(M->index(r, 0)), 1002);
        return R;
    };
    const auto sortBy = [F, M](int Field) {
        // The sign of the field gives the direction, so -2306 sorts downwards. The order is taken
        // from the view's sort field, and the 0 given to sort only starts it.
        F->FView->SetSortField(Field);
        M->sort(0);
    };
    // The event title column (206 of the events view).
    sortBy(2306);
    QStringList R = order();
    ASSERT_GE(R.size(), 5);
    EXPECT_EQ(R.mid(0, 2), (QStringList{"Alpha event", "Zeta event"}));
    // The three rows that are not events are remembered. They have no value in this column, so
    // turning the direction must neither bring them to the front nor change their order.
    const QStringList OthersUp = R.mid(2);
    sortBy(-2306);
    R = order();
    EXPECT_EQ(R.mid(0, 2), (QStringList{"Zeta event", "Alpha event"}));
    // The other rows keep their relative order.
    EXPECT_EQ(R.mid(2), OthersUp);
    // The note text column: notes first, by the snippet of their pages.
    sortBy(2699);
    // The note texts run against the titles: "Gamma note" has "aaa" and "Beta note" has "bbb".
    // Sorting by the title by mistake would give the opposite order.
    EXPECT_EQ(order().mid(0, 2), (QStringList{"Gamma note", "Beta note"}));
    sortBy(-2699);
    EXPECT_EQ(order().mid(0, 2), (QStringList{"Beta note", "Gamma note"}));
}

TEST_F(GlobalSearchDBTest, highlightedRowsAreDrawnInTheSelectionColours) {
    NewToDo(QStringLiteral("First"));
    NewToDo(QStringLiteral("Second"));
    TGlobalSearchFrm* F = Open();
    Find(F, QString(), TGlobalSearchFrm::smToDos);
    ASSERT_EQ(F->ResultCount(), 2);
    QPalette Pal = F->ResultVT->palette();
    // Both groups are set, as the offscreen window may count as active or inactive and the check
    // must not depend on it.
    for (QPalette::ColorGroup G : {QPalette::Active, QPalette::Inactive}) {
        Pal.setColor(G, QPalette::Base, Qt::white);
        Pal.setColor(G, QPalette::Highlight, Qt::red);
    }
    F->ResultVT->setPalette(Pal);
    QAbstractItemModel* M = F->ResultVT->model();
    F->ResultVT->selectionModel()->select(M->index(0, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Every column of both rows: the background at the cell's right end.
    for (int Column = 0; Column < M->columnCount(); ++Column)
        for (int Row = 0; Row < 2; ++Row) {
            QImage Cell(120, 20, QImage::Format_RGB32);
            // Blue is neither of the two expected colours, so a cell that paints no background at
            // all fails instead of passing by chance.
            Cell.fill(Qt::blue);
            QPainter P(&Cell);
            // The option is given no selected state. The delegate has to learn from the view
            // itself, passed as the widget, that a row is selected.
            QStyleOptionViewItem Option;
            Option.rect = QRect(0, 0, 120, 20);
            Option.palette = Pal;
            Option.widget = F->ResultVT;
            Option.fontMetrics = F->ResultVT->fontMetrics();
            F->ResultVT->itemDelegate()->paint(&P, Option, M->index(Row, Column));
            // The painter is ended before the pixel is read, so that everything it drew has
            // reached the image.
            P.end();
            // The pixel at 119, 10 lies at the right edge and half way down, away from the short
            // texts that start on the left.
            EXPECT_EQ(QColor(Cell.pixel(119, 10)), Row == 0 ? QColor(Qt::red) : QColor(Qt::white))
                << Row << " " << Column;
        }
    // Print shows only with the report part's quick print.
    F->ResultVT->setCurrentIndex(M->index(0, 0));
    F->ResultsPMPopup();
    EXPECT_FALSE(F->PrintMI->isVisible());
    auto Reports = std::make_unique<vexatest::TReportShellFake>();
    F->ResultsPMPopup();
    EXPECT_TRUE(F->PrintMI->isVisible());
    // The printed list: the kind column as a picture, the others as text.
    QStringList Cells;
    Reports->OnReportImageFile = [](int Kind, int Index, qint32) {
        return QStringLiteral("picture %1 %2").arg(Kind).arg(Index);
    };
    Reports->OnTableReport = [&](QTreeView* Tree, const IReportShell::TTableItemGetText& GetText) {
        // Each column of the first row is asked for, hidden ones included, so the list has as many
        // entries as the model has columns.
        for (int Column = 0; Column < Tree->model()->columnCount(); ++Column)
            Cells << GetText(Tree->model()->index(0, Column), Column);
    };
    F->PrintListMIClick();
    Reports.reset();
    ASSERT_EQ(Cells.size(), M->columnCount());
    for (int Column = 0; Column < M->columnCount(); ++Column) {
        if (F->ColumnFieldID(Column) == 1001) EXPECT_TRUE(Cells[Column].startsWith(QStringLiteral("picture 5 ")));
        if (F->ColumnFieldID(Column) == 1002) EXPECT_EQ(Cells[Column], M->index(0, Column).data().toString());
        // Only the kind column's cells answer the row's item, which the
        // printout's kind pictures are drawn from.
        const QVariant Id = M->index(0, Column).data(NodeItemIDRole);
        if (F->ColumnFieldID(Column) == 1001)
            EXPECT_EQ(Id.toLongLong(), static_cast<TGlobalSearchResults*>(M)->ItemAt(M->index(0, 0))->idItem());
        else
            EXPECT_FALSE(Id.isValid()) << Column;
    }
}

TEST(GlobalSearchDelegate, textMarginsAndWidthsOfTheCells) {
    struct TCase {
        int Field;
        bool Root, Child, Category;
        int Left, Right;
    };
    // The normal left margin is 3. The name column gets 18 more when the tree shows expand marks,
    // which makes 21, and another 10 for a child row, which makes 31. Column 1003 stays at 3 in
    // the same tree, and the category mark moves column 1005 to 17.
    const TCase Cases[] = {{1002, false, false, false, 3, 1}, {1002, true, false, false, 21, 1},
                           {1002, true, true, false, 31, 1},  {1003, true, true, false, 3, 1},
                           {1005, false, false, true, 17, 1}, {1005, false, false, false, 3, 1},
                           {2805, false, false, false, 3, 2}, {2899, false, false, false, 3, 1}};
    for (const TCase& c : Cases) {
        const TGlobalSearchDelegate::TMargins M =
            TGlobalSearchDelegate::TextMargins(c.Field, c.Root, c.Child, c.Category);
        EXPECT_EQ(M.Left, c.Left) << c.Field;
        EXPECT_EQ(M.Right, c.Right) << c.Field;
    }
    // An icon column is 20 wide whatever its text measures. The others add to the text's 50:
    // column 1005 adds 22 and gets 72, column 2304 adds 6 and gets 56.
    EXPECT_EQ(TGlobalSearchDelegate::CellWidth(1001, 50), 20);
    EXPECT_EQ(TGlobalSearchDelegate::CellWidth(1006, 50), 20);
    EXPECT_EQ(TGlobalSearchDelegate::CellWidth(1005, 50), 72);
    EXPECT_EQ(TGlobalSearchDelegate::CellWidth(2304, 50), 56);
}

// A language change writes the operator and value lists of the rows again. The chosen entries,
// texts and dates must come through that, so each row is given something other than its initial
// choice before.
TEST_F(GlobalSearchDBTest, aLanguageChangeRelabelsTheRowsKeepingTheirChoices) {
    TGlobalSearchFrm* F = Open();
    F->SearchPC->setCurrentIndex(1);
    ASSERT_GE(F->Rows().size(), 1u);
    F->InsertConditionRow(1);
    F->InsertConditionRow(2);
    QFrame* Text = SetField(F, 0, 1002);
    QFrame* Priority = SetField(F, 1, 302);
    QFrame* Date = SetField(F, 2, 204);
    qobject_cast<QLineEdit*>(Value(Text))->setText(QStringLiteral("odd \\ text"));
    Cond(Text)->setCurrentIndex(1);
    qobject_cast<QComboBox*>(Value(Priority))->setCurrentIndex(5);
    Cond(Priority)->setCurrentIndex(1);
    qobject_cast<QDateEdit*>(Value(Date))->setDate(QDate(2025, 2, 3));
    F->FHasIMAPAccount = true;
    // Row 0 changes from the name field to the mail body. The flag is set before, so that the row
    // is built with two operators.
    QFrame* Body = SetField(F, 0, 799);
    ASSERT_EQ(Cond(Body)->count(), 2);
    Cond(Body)->setCurrentIndex(1);
    qobject_cast<QLineEdit*>(Value(Body))->setText(QStringLiteral("odd \\ text"));
    F->LanguageChanged();
    EXPECT_FALSE(F->FLanguageChanging);
    EXPECT_EQ(Fields(F), (QStringList{"799", "302", "204"}));
    // The list is filled again on the language change and must follow the same rule as before;
    // four entries here would mean that the account flag was forgotten.
    EXPECT_EQ(Cond(Body)->count(), 2) << "the IMAP rule stays";
    EXPECT_EQ(Cond(Body)->currentIndex(), 1);
    EXPECT_EQ(qobject_cast<QLineEdit*>(Value(Body))->text(), QStringLiteral("odd \\ text"));
    EXPECT_EQ(Cond(Priority)->currentIndex(), 1);
    EXPECT_EQ(qobject_cast<QComboBox*>(Value(Priority))->currentIndex(), 5);
    EXPECT_EQ(qobject_cast<QDateEdit*>(Value(Date))->date(), QDate(2025, 2, 3));
    EXPECT_FALSE(qobject_cast<QPushButton*>(Body->findChild<QPushButton*>(QStringLiteral("FieldBtn")))->text().isEmpty());
}

TEST(GlobalSearchColumns, widthsOfAddedColumnsAndIconColumns) {
    // The pairs are result ids and widths. The unknown id 4242 gets 100, the same width as for ids
    // without a special one, such as 1003.
    const std::pair<int, int> Widths[] = {{1001, 28}, {2801, 28}, {2418, 28}, {1002, 200}, {2805, 200}, {1004, 120},
                                          {2105, 120}, {2121, 120}, {2116, 100}, {2903, 120}, {2193, 110},
                                          {2811, 110}, {1005, 90},  {2115, 80},  {2307, 70},  {2407, 70},
                                          {2419, 60},  {2809, 48},  {2999, 100}, {1003, 100}, {4242, 100}};
    for (const auto& [ID, Width] : Widths) EXPECT_EQ(TGlobalSearchFrm::ResultColumnWidth(ID), Width) << ID;
    // Column 2803 and field 703, which lie 2100 apart, give the same image. The value -1 means
    // that the column's header has no image.
    const std::pair<int, int> Images[] = {{1001, 4}, {1006, 0}, {2803, 31}, {2812, 32}, {703, 31}, {1002, -1},
                                          {2309, -1}};
    for (const auto& [ID, Image] : Images) EXPECT_EQ(TGlobalSearchFrm::ColumnImage(ID), Image) << ID;
}

} // namespace

namespace {

// The mail side as a recording stand-in: two accounts, their folders and
// messages; results are stored notes standing for the messages.
class TFakeSearchMail : public TGlobalSearchMail {
public:
    explicit TFakeSearchMail(TDB& DB) : Results(DB) {}
    struct TQueued {
        qint64 Account, Folder;
        QString Criteria;
    };
    std::vector<TGlobalSearchAccount> AccountList;
    // The messages by folder id. FolderMessages reads them through operator[], so a folder that a
    // test did not fill counts as an empty one.
    std::map<qint64, std::vector<TGlobalSearchMessage>> Messages;
    // The searches are only written down here and no answer comes by itself; tests hand in the
    // hits through ServerSearchHit.
    std::vector<TQueued> Queued;
    // The server searches are running while this answers true; each
    // question is counted.
    std::function<bool()> Running;
    int RunningAsked = 0;
    std::function<void(const QString&)> LastHits;
    bool Cancelled = false;
    TNoteList Results;

    std::vector<TGlobalSearchAccount> Accounts(TDB&) override { return AccountList; }
    std::vector<TGlobalSearchMessage> FolderMessages(TDB&, qint64 idFolder) override { return Messages[idFolder]; }
    TVexaItem* LoadResult(TDB&, qint64 idMessage) override {
        // The first pass looks among the results loaded already, and only when the id is missing
        // there is it loaded and looked for once more. An id that cannot be loaded ends in a null
        // pointer.
        for (int Pass = 0; Pass < 2; ++Pass) {
            for (qsizetype i = Results.Count() - 1; i >= 0; --i)
                if (Results[i]->idItem() == idMessage) return Results[i];
            if (Pass == 0) Results.Load(QString::number(idMessage));
        }
        return nullptr;
    }
    void ClearResults() override { Results.Clear(); }
    QString BodyHTML(TDB&, qint64) override { return QString(); }
    void SetBodyHTML(TDB&, qint64, const QString&) override {}
    void SearchOnServer(qint64 idAccount, qint64 idFolder, const TServerSearchList& Criteria,
                        std::function<void(const QString& IDs)> Hits) override {
        // The criteria are kept as the text that would go to the server, so a test can compare
        // them as one string.
        Queued.push_back({idAccount, idFolder, ServerSearchText(Criteria)});
        LastHits = std::move(Hits);
    }
    bool SearchRunning() override {
        ++RunningAsked;
        // Without a function set, no search counts as running and the window does not wait.
        return Running ? Running() : false;
    }
    void CancelSearches() override { Cancelled = true; }
    void DeleteMessages(TDB&, const QList<qint64>&, bool) override {}
    std::map<qint64, TGlobalSearchMessageLook> Looks;
    bool MessageLook(TVexaItem& Message, TGlobalSearchMessageLook& Look) override {
        const auto It = Looks.find(Message.idItem());
        // A false answer tells the delegate that nothing is known about the message, and no image
        // is shown for it.
        if (It == Looks.end()) return false;
        Look = It->second;
        return true;
    }
};

class GlobalSearchMailDBTest : public GlobalSearchDBTest {
protected:
    void SetUp() override {
        // The base class comes first, because the fake needs the open database that Main points
        // at.
        GlobalSearchDBTest::SetUp();
        auto M = std::make_unique<TFakeSearchMail>(*Main);
        // The plain pointer is taken before the ownership is handed over, since M is empty after
        // the move.
        Mail = M.get();
        SetGlobalSearchMail(std::move(M));
    }
    void TearDown() override {
        // The window goes first, as it asks the mail side for its results. Then the mail side is
        // removed, which holds a list on the database, and only then does the base class take its
        // part down.
        TGlobalSearchFrm::FreeGlobalSearch();
        QApplication::processEvents();
        SetGlobalSearchMail(nullptr);
        GlobalSearchDBTest::TearDown();
    }
    TGlobalSearchMessage Message(const QString& Subject, bool FullLoaded = true) {
        TGlobalSearchMessage M;
        // The id is that of a note which is really stored, so that LoadResult can load an item for
        // the message.
        M.ID = NewNote(Subject, QString());
        M.Subject = Subject;
        M.FullLoaded = FullLoaded;
        // Both stamps are the present moment, which lets a test shut the message out with a filter
        // that starts tomorrow.
        M.Created = M.LastChanged = TDateTime::Now();
        return M;
    }
    TFakeSearchMail* Mail = nullptr;
};

TEST_F(GlobalSearchMailDBTest, theMailFoldersAreSearchedByTheirRulesAndTheServerHitsJoin) {
    TGlobalSearchAccount Pop{100, QStringLiteral("pop"), 0, {}};
    Pop.Folders = {{11, QStringLiteral("Inbox"), QString(), 0}, {12, QStringLiteral("All Mail"), QString(), 0},
                   {13, QStringLiteral("Deleted Items"), QString(), 3, true}};
    TGlobalSearchAccount Imap{200, QStringLiteral("imap"), 1, {}};
    Imap.Folders = {{21, QStringLiteral("Inbox"), QString(), 0},
                    {22, QStringLiteral("Templates"), QString(), 5, false, true}};
    Mail->AccountList = {Pop, Imap};
    Mail->Messages[11] = {Message(QStringLiteral("Hit in inbox"))};
    Mail->Messages[12] = {Message(QStringLiteral("Hit in all mail"))};
    Mail->Messages[13] = {Message(QStringLiteral("Hit deleted"))};
    const TGlobalSearchMessage HeaderOnly = Message(QStringLiteral("Hit header only"), false);
    Mail->Messages[21] = {Message(QStringLiteral("Hit on server")), HeaderOnly};
    Mail->Messages[22] = {Message(QStringLiteral("Hit template"))};
    TGlobalSearchFrm* F = Open();
    ASSERT_GT(F->ModulesCB->findData(int(TGlobalSearchFrm::smMail)), 0) << "mail is offered with the mail part";
    // Five of the six messages lie in places the rules look at differently: "All Mail" is passed
    // over, the trash folder needs the option, and the message with only a header is left to the
    // server. The inbox and the templates give the three hits.
    EXPECT_EQ(Find(F, QStringLiteral("hit"), TGlobalSearchFrm::smMail),
              (QStringList{"Hit in inbox", "Hit on server", "Hit template"}));
    ASSERT_EQ(Mail->Queued.size(), 1u) << "only the IMAP inbox is searched on the server";
    EXPECT_EQ(Mail->Queued[0].Folder, 21);
    EXPECT_EQ(Mail->Queued[0].Criteria.toStdString(), "OR SUBJECT \"hit\" BODY \"hit\"");
    // The server's answer: one already listed, the header-only one new.
    const qint64 Listed = Mail->Messages[11][0].ID;
    // Two ids come in one answer, separated by a comma. The first is in the list already and is
    // passed over, so three results become four.
    F->ServerSearchHit(QStringLiteral("%1,%2").arg(Listed).arg(HeaderOnly.ID));
    EXPECT_EQ(F->ResultCount(), 4);
    F->ServerSearchHit(QString::number(HeaderOnly.ID));
    EXPECT_EQ(F->ResultCount(), 4) << "a hit already listed is not added twice";
    // An empty answer, a search without hits, must not be taken for an id.
    F->ServerSearchHit(QString());
    EXPECT_EQ(F->ResultCount(), 4);
    // The trash folder only with include deleted.
    F->InclDeletedCB->setChecked(true);
    EXPECT_TRUE(Find(F, QStringLiteral("hit"), TGlobalSearchFrm::smMail).contains(QStringLiteral("Hit deleted")));
    // Outside the time filter a server hit is dropped.
    F->TimeCB->setChecked(true);
    F->TimeCBClick();
    // The filter starts tomorrow, and all messages were made today.
    F->FromDTP->setDate(QDate::currentDate().addDays(1));
    Find(F, QStringLiteral("hit"), TGlobalSearchFrm::smMail);
    EXPECT_EQ(F->ResultCount(), 0);
    // The hit comes from the server, which was not told of the filter by this call, so the window
    // has to check the stamps of the message itself.
    F->ServerSearchHit(QString::number(HeaderOnly.ID));
    EXPECT_EQ(F->ResultCount(), 0);
    // Stop cancels the queued searches.
    F->StopBtn->setEnabled(true);
    F->StopBtnClick();
    EXPECT_TRUE(Mail->Cancelled);
    // Tags and attachment names are not searched on the server.
    Mail->Queued.clear();
    F->TimeCB->setChecked(false);
    F->TimeCBClick();
    F->SearchInCB->setCurrentIndex(3);
    Find(F, QStringLiteral("hit"), TGlobalSearchFrm::smMail);
    EXPECT_TRUE(Mail->Queued.empty());
}

// While the server searches run the window waits in its event loop, idle
// between events: queued work of the window runs meanwhile, the wait asks
// the searches now and then rather than in a loop, and it ends when they
// are through, or at once when Stop is pressed.
TEST_F(GlobalSearchMailDBTest, theWaitForServerSearchesLeavesTheWindowAnsweringAndEndsWithThemOrStop) {
    TGlobalSearchAccount Imap{200, QStringLiteral("imap"), 1, {}};
    Imap.Folders = {{21, QStringLiteral("Inbox"), QString(), 0}};
    Mail->AccountList = {Imap};
    Mail->Messages[21] = {Message(QStringLiteral("Hit on server"))};
    TGlobalSearchFrm* F = Open();
    // The first round ends because the searches are through, the second because Stop is pressed
    // while they still claim to be running.
    for (const bool stop : {false, true}) {
        bool running = true;
        Mail->Running = [&running] { return running; };
        Mail->RunningAsked = 0;
        bool answered = false;
        // Work the window gets while it waits; it ends the searches (or
        // presses Stop) some while later.
        QTimer::singleShot(0, F, [&] { answered = true; });
        QTimer::singleShot(300, F, [&, stop] {
            if (stop)
                F->StopBtnClick();
            else
                running = false;
        });
        EXPECT_EQ(Find(F, QStringLiteral("hit"), TGlobalSearchFrm::smMail), QStringList{"Hit on server"}) << stop;
        EXPECT_TRUE(answered) << stop;
        EXPECT_EQ(Mail->Cancelled, stop);
        // The wait lasts about 300 ms, so fewer than 100 questions means more than 3 ms between
        // two on average. A loop without a pause would ask far more often.
        EXPECT_LT(Mail->RunningAsked, 100) << "the wait spun on the searches";
        EXPECT_FALSE(F->IsSearching());
        // The function refers to the local variable running, which ends with this round of the
        // loop, so it is removed before that.
        Mail->Running = {};
        Mail->Cancelled = false;
    }
}

TEST_F(GlobalSearchMailDBTest, messageColumnsShowPriorityStatusAndFlagImages) {
    TNoteList Items(*Main);
    TNote* Message = Items.AddNew();
    // The top byte of the id holds the kind of item, which makes this note count as a message. The
    // cast comes before the shift because shifting by 56 would not fit into an int.
    const qint64 ID = (qint64(itMessage) << 56) + 77;
    Message->SetidItem(ID);
    TNote* Note = Items.AddNew();
    struct TCase {
        const char* Name;
        TGlobalSearchMessageLook Look;
        int Priority, Flag, Status, Printed;
    };
    const auto look = [](int Priority, int Status, bool Unread, bool Flagged, bool Full, bool PGP, bool FirstDrafts) {
        TGlobalSearchMessageLook L;
        L.Priority = Priority;
        L.Status = Status;
        L.Unread = Unread;
        L.Flagged = Flagged;
        L.FullLoaded = Full;
        L.PGP = PGP;
        L.InFirstDrafts = FirstDrafts;
        return L;
    };
    // An unread message adds 4 to its status, so forwarded 2 becomes 6 and draft 3 becomes 7. A
    // new message in the first drafts folder counts as 3. In print a message with only its header
    // adds another 8, so 4 becomes 12, and one with OpenPGP flags gets 16. The flag is 40 when
    // set, otherwise 39.
    const TCase Cases[] = {
        {"new, read, normal", look(0, 0, false, false, true, false, false), -1, 39, 0, 0},
        {"new, unread, highest, flagged", look(3, 0, true, true, true, false, false), PriorityImageIndex(3), 40, 4, 4},
        {"replied, lowest", look(-3, 1, false, false, true, false, false), PriorityImageIndex(-3), 39, 1, 1},
        {"forwarded, unread", look(0, 2, true, false, true, false, false), -1, 39, 6, 6},
        {"in the first account's drafts", look(0, 0, false, false, true, false, true), -1, 39, 3, 3},
        {"unread draft", look(0, 3, true, false, true, false, false), -1, 39, 7, 7},
        {"header only, unread", look(0, 0, true, false, false, false, false), -1, 39, 4, 12},
        {"OpenPGP flags", look(0, 1, false, false, true, true, false), -1, 39, 1, 16},
    };
    for (const TCase& c : Cases) {
        Mail->Looks[ID] = c.Look;
        EXPECT_EQ(TGlobalSearchDelegate::CellImage(*Message, 2801), c.Priority) << c.Name;
        EXPECT_EQ(TGlobalSearchDelegate::CellImage(*Message, 2812), c.Flag) << c.Name;
        EXPECT_EQ(TGlobalSearchDelegate::StatusImage(*Message, 2803, false), c.Status) << c.Name;
        EXPECT_EQ(TGlobalSearchDelegate::StatusImage(*Message, 2803, true), c.Printed) << c.Name;
    }
    EXPECT_EQ(TGlobalSearchDelegate::CellImage(*Message, 2802), -1) << "no attachment names";
    EXPECT_EQ(TGlobalSearchDelegate::StatusImage(*Message, 2801, false), -1);
    // Items of other kinds, and a message the mail part tells nothing of, show none.
    Mail->Looks[Note->idItem()] = look(3, 1, true, true, true, false, false);
    for (const int Field : {2801, 2803, 2812}) {
        EXPECT_EQ(TGlobalSearchDelegate::CellImage(*Note, Field), -1) << Field;
        EXPECT_EQ(TGlobalSearchDelegate::StatusImage(*Note, Field, false), -1) << Field;
    }
    Mail->Looks.clear();
    EXPECT_EQ(TGlobalSearchDelegate::CellImage(*Message, 2812), -1);
    EXPECT_EQ(TGlobalSearchDelegate::StatusImage(*Message, 2803, false), -1);
    // Every status the cells and the print ask for has its picture; unread ones differ from read ones.
    TImageList& Status = TGlobalSearchDelegate::MessageStatusImages();
    // The indexes run from 0 to 16, and 16 is the highest number the table above asks for, in the
    // print of a message with OpenPGP flags.
    ASSERT_EQ(Status.Count(), 17);
    for (int i = 0; i < Status.Count(); ++i) EXPECT_FALSE(Status.Image(i).isNull()) << i;
    EXPECT_NE(Status.Image(0), Status.Image(4));
    EXPECT_NE(Status.Image(4), Status.Image(12)) << "a message without its body is drawn apart";
}

TEST_F(GlobalSearchMailDBTest, accountRowsWithMatchAllAndMatchAny) {
    TGlobalSearchAccount A{100, QStringLiteral("a"), 0, {{11, QStringLiteral("Inbox"), QString(), 0}}};
    TGlobalSearchAccount B{200, QStringLiteral("b"), 0, {{21, QStringLiteral("Inbox"), QString(), 0}}};
    Mail->AccountList = {A, B};
    Mail->Messages[11] = {Message(QStringLiteral("From a"))};
    Mail->Messages[21] = {Message(QStringLiteral("From b")), Message(QStringLiteral("Other b"))};
    TGlobalSearchFrm* F = Open();
    F->SearchPC->setCurrentIndex(1);
    F->ModulesCB->setCurrentIndex(F->ModulesCB->findData(int(TGlobalSearchFrm::smMail)));
    QFrame* Account = SetField(F, 0, 711);
    auto* Accounts = qobject_cast<QComboBox*>(Value(Account));
    ASSERT_NE(Accounts, nullptr);
    // The account list comes from the mail model; here the row gets its two accounts.
    Accounts->clear();
    Accounts->addItem(QStringLiteral("a"), 100);
    Accounts->addItem(QStringLiteral("b"), 200);
    // Account b is chosen, whose two messages differ in the subject, so that the subject row below
    // has something to decide.
    Accounts->setCurrentIndex(1);
    F->InsertConditionRow(1);
    QFrame* Subject = SetField(F, 1, 706);
    qobject_cast<QLineEdit*>(Value(Subject))->setText(QStringLiteral("from"));
    F->FindBtnClick();
    EXPECT_EQ(Subjects(F), QStringList{"From b"});
    F->MatchAnyRB->setChecked(true);
    F->FindBtnClick();
    // "From a" meets the subject row and is still missing: the account row limits which accounts
    // are searched even when any row may match. Within account b that row passes by itself, so
    // "Other b" is listed as well.
    EXPECT_EQ(Subjects(F), (QStringList{"From b", "Other b"})) << "every message of the passing account";
}

} // namespace

namespace {

TEST_F(GlobalSearchDBTest, recentTextsDropEmptyLinesAndKeepTen) {
    QStringList Stored;
    // An empty line follows each of the twelve texts, so there are 24 entries. The empty ones must
    // be dropped before the ten are counted, or only five texts would be left.
    for (int i = 0; i < 12; ++i) Stored << QStringLiteral("text %1").arg(i) << QString();
    Settings::Search::SearchHistory.Set(Stored);
    TGlobalSearchFrm* F = Open();
    EXPECT_EQ(F->SearchForCB->count(), 10);
    EXPECT_EQ(F->SearchForCB->findText(QString()), -1);
    F->SearchForCB->setEditText(QStringLiteral("text 5"));
    // Reads the controls into the fields of the run and stores the history on the way, without
    // starting a search.
    F->ReadSearchOptions();
    const QStringList After = Settings::Search::SearchHistory.Get();
    EXPECT_EQ(After.size(), 10);
    EXPECT_EQ(After.value(0), QStringLiteral("text 5")) << "a text used moves to the top";
    // The text was in the list before. It has to be moved and not added a second time, which also
    // keeps the size at ten.
    EXPECT_EQ(After.count(QStringLiteral("text 5")), 1);
    EXPECT_EQ(F->FSearchForCBText, QStringLiteral("text 5"));
    F->MatchCaseCB->setChecked(false);
    F->SearchForCB->setEditText(QStringLiteral("MiXeD \"q\"\\"));
    F->ReadSearchOptions();
    // The text is lowered only because the case is ignored, set just above. Quotes and the
    // backslash pass through unchanged.
    EXPECT_EQ(F->FSearchForCBText, QStringLiteral("mixed \"q\"\\")) << "lower-cased once for the run";
}

} // namespace
