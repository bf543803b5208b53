/*
 * Tests the strip of assignee chips that edits whom a to-do is assigned to, working on a test
 * database. The fixture puts the frame inside a host widget, swaps the contact picker and the
 * contact opener for recording lambdas, and stores one to-do. The tests load that to-do, drive the
 * frame through its handlers or through Qt events, and compare the chips, the to-do in memory and
 * the rows of the Assignees table. The second argument of Load decides whether a change reaches
 * the table at once, so many row counts depend on it.
 */
#include "modules/todo/AssigneeFrame2.h"

#include "modules/calendar/ToDoHooks.h"
#include "modules/contacts/SelectContacts.h"
#include "modules/todo/ToDoCompletion.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include "core/items/Contact.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/Colors.h"
#include "ui/foundation/SystemColors.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Holds the frame, its to-do and a record of what the frame asked for. The picker and opener hooks
// are static, so they are set anew for each test and cleared after it.
class AssigneeFrameTest : public vexatest::ToDoDBTest {
protected:
    void SetUp() override {
        ToDoDBTest::SetUp();
        Host = std::make_unique<QWidget>();
        Host->resize(600, 300);
        Frame = new TAssigneeFrame2(Host.get());
        Frame->resize(590, 40);
        // Counts change notices, which lets a test tell one notice per edit from one per contact
        // or none.
        Frame->FOnDataChange = [this] { ++DataChanges; };
        TAssigneeFrame2::OpenContactHook() = [this](qint64 ID) { Opened << ID; };
        // Stands in for the contact dialog. IDs is both input and output: the list the frame
        // passes in is recorded, then overwritten with the prepared answer. Returning false means
        // the user cancelled, and IDs is then left untouched.
        TAssigneeFrame2::SelectContactsHook() = [this](TDB&, const QString& Caption, QString& IDs, bool Offer,
                                                       bool Mail) {
            PickerCalls << IDs;
            EXPECT_FALSE(Offer);
            EXPECT_FALSE(Mail);
            LastCaption = Caption;
            if (!PickerAnswer) return false;
            IDs = *PickerAnswer;
            return true;
        };
        List = std::make_unique<TToDoList>(*DB);
        ToDo = List->AddNew();
        ToDo->SetTitle(QStringLiteral("Plan"));
        ToDo->Store(false);
    }
    // The hooks capture this fixture and outlive it, so they are cleared first. Host goes before
    // List because it owns the frame, and the frame still points at a to-do made by the list.
    void TearDown() override {
        TAssigneeFrame2::SelectContactsHook() = nullptr;
        TAssigneeFrame2::OpenContactHook() = nullptr;
        Settings::Options::Theme.Reset();
        Host.reset();
        List.reset();
        ToDoDBTest::TearDown();
    }
    // Writes the contact by SQL and returns its new identifier. The name is placed between single
    // quotes as it is, so it must not contain one. A status of 1 makes a deleted contact, as the
    // loading test uses it.
    qint64 InsertContact(const QString& name, int status = 0) {
        const qint64 id = NewItemID(itContact);
        Exec(QStringLiteral(
                 "insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject, "
                 "Status, Created, LastChanged) values (%1, 1, -1, -1, '%2', %3, current_timestamp, "
                 "current_timestamp)")
                 .arg(id)
                 .arg(name)
                 .arg(status));
        return id;
    }
    // Builds the comma-separated form the picker uses: 3 and 7 become "3,7", and no identifiers
    // give an empty string.
    static QString Ids(std::initializer_list<qint64> ids) {
        QStringList parts;
        for (const qint64 id : ids)
            parts << QString::number(id);
        return parts.join(u',');
    }
    // Counts in the database and not in the object, which is how a test tells a stored change from
    // one held in memory.
    qint64 StoredRows() {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Assignees where idTask=:P0"),
                                    ToDo->idItem());
    }
    // The to-do with these assignees stored, as the editors find it.
    void Assign(std::initializer_list<qint64> ids) {
        // Empty parts are skipped so that an empty list means no assignees and not one assignee
        // with an empty identifier.
        ToDo->SetAssignees(Ids(ids).split(u',', Qt::SkipEmptyParts));
        ToDo->Store(false);
    }
    // Reads the names from the frame's contact list, not from the chip widgets; ChipCount covers
    // the widgets.
    QStringList ChipNames() const {
        QStringList names;
        for (qsizetype i = 0; i < Frame->Assignee()->Count(); ++i)
            names << Frame->Assignee()->Get(i)->Subject();
        return names;
    }

    std::unique_ptr<QWidget> Host;
    // Owned by Host as its child widget, so it is never deleted here.
    TAssigneeFrame2* Frame = nullptr;
    std::unique_ptr<TToDoList> List;
    TToDo* ToDo = nullptr;
    int DataChanges = 0;
    QList<qint64> Opened;
    QStringList PickerCalls;
    QString LastCaption;
    // No value means the picker is cancelled. An empty string is a real answer and clears the
    // assignees.
    std::optional<QString> PickerAnswer;
};

TEST_F(AssigneeFrameTest, theFirstAssigneeShowsTheFrameAtItsParentsBottomAndTheEditorStoresNothing) {
    const qint64 anna = InsertContact(QStringLiteral("Anna"));
    const qint64 ben = InsertContact(QStringLiteral("Ben"));
    Frame->Load(ToDo, false);
    EXPECT_TRUE(Frame->isHidden());
    EXPECT_EQ(Frame->ChipCount(), 0);

    PickerAnswer = Ids({anna, ben});
    Frame->AddBtnClick();
    // One call, made with an empty list because nobody was assigned yet.
    EXPECT_EQ(PickerCalls, QStringList{QString()});
    EXPECT_EQ(LastCaption, GetLangStr(1986));
    EXPECT_FALSE(Frame->isHidden());
    EXPECT_EQ(Frame->ChipCount(), 2);
    EXPECT_EQ(ChipNames(), (QStringList{QStringLiteral("Anna"), QStringLiteral("Ben")}));
    // The frame places itself against the lower edge of its parent when it appears, so its bottom
    // must equal the host's height.
    EXPECT_EQ(Frame->y() + Frame->height(), Host->height());
    EXPECT_EQ(ToDo->GetAssignees(), Ids({anna, ben}).split(u','));
    EXPECT_TRUE(ToDo->Modified());
    // Load was given false, so the to-do has changed in memory while the table still has no row
    // for it.
    EXPECT_EQ(StoredRows(), 0);
    // Two contacts were added by one pick, and that counts as one change.
    EXPECT_EQ(DataChanges, 1);

    // The picker gets the current list and its answer replaces it whole.
    PickerAnswer = Ids({ben});
    Frame->AddBtnClick();
    EXPECT_EQ(PickerCalls.last(), Ids({anna, ben}));
    EXPECT_EQ(ChipNames(), QStringList{QStringLiteral("Ben")});
    EXPECT_EQ(DataChanges, 2);
}

TEST_F(AssigneeFrameTest, theInstalledPickerShowsTheAssigneesTickedAndItsTicksBecomeTheChips) {
    // Replaces the fixture's recording picker, so this test runs the real contact dialog.
    InstallToDoHooks();
    const qint64 anna = InsertContact(QStringLiteral("Anna"));
    const qint64 ben = InsertContact(QStringLiteral("Ben"));
    Assign({anna});
    Frame->Load(ToDo, false);
    QString caption;
    QStringList ticked;
    // The handler has to be registered before AddBtnClick, because the dialog is modal and that
    // call returns only once the dialog is closed. The ticked names are read before Ben is added,
    // so they show what the dialog started with.
    auto handled = vexauitest::Once<TSelContDialog>([&](TSelContDialog* d) {
        caption = d->windowTitle();
        for (int i = 0; i < d->FSelModel->rowCount(); ++i)
            ticked << d->FSelModel->index(i).data().toString();
        const QModelIndex row = d->FAllModel->index(d->FAllModel->RowOfID(ben));
        d->AllContactsLB->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
        d->AddBtn->click();
        d->OKBtn->click();
    });
    Frame->AddBtnClick();
    EXPECT_TRUE(*handled);
    EXPECT_EQ(caption, GetLangStr(1986));
    EXPECT_EQ(ticked, QStringList{QStringLiteral("Anna")});
    EXPECT_EQ(ChipNames(), (QStringList{QStringLiteral("Anna"), QStringLiteral("Ben")}));
    EXPECT_EQ(ToDo->GetAssignees(), Ids({anna, ben}).split(u','));
    EXPECT_EQ(DataChanges, 1);
    // TearDown clears only the frame's own two hooks, so the calendar hooks installed above are
    // put back to empty here.
    ToDoHooks() = TToDoHooks();
}

TEST_F(AssigneeFrameTest, storingInTheDatabaseWritesTheRowsAtEachChangeOnlyWhenAsked) {
    const qint64 anna = InsertContact(QStringLiteral("Anna"));
    const qint64 ben = InsertContact(QStringLiteral("Ben"));
    // Each pass starts from Anna alone. With true the table follows along: two rows after the
    // pick, then Ben's after the removal. With false it keeps Anna's row throughout, and only the
    // to-do in memory changes.
    for (const bool store : {true, false}) {
        SCOPED_TRACE(store);
        Assign({anna});
        Frame->Load(ToDo, store);
        PickerAnswer = Ids({anna, ben});
        Frame->AddBtnClick();
        EXPECT_EQ(StoredRows(), store ? 2 : 1);
        EXPECT_EQ(ToDo->Modified(), !store);
        Frame->DeleteExecute(Frame->ChipRemoveButton(0));
        EXPECT_EQ(ChipNames(), QStringList{QStringLiteral("Ben")});
        // Both modes end with one row, but not the same one, so the contact in it is checked next.
        EXPECT_EQ(StoredRows(), store ? 1 : 1);
        EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select idContact from Assignees where idTask=:P0"),
                                       ToDo->idItem()),
                  store ? ben : anna);
    }
}

TEST_F(AssigneeFrameTest, aCancelledOrUnchangedPickChangesNothingAndAnEmptyOneRemovesEveryAssignee) {
    const qint64 anna = InsertContact(QStringLiteral("Anna"));
    struct Case {
        const char* Name;
        std::optional<QString> Answer;
        bool Removes;
    };
    // An answer that leaves nobody removes everyone, and one made up only of blanks and commas
    // counts as such. A cancelled pick and a pick of the same list must both stay silent.
    const Case cases[] = {{"cancelled", std::nullopt, false},
                          {"same", Ids({anna}), false},
                          {"empty", QString(), true},
                          {"only commas", QStringLiteral(" , ,"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Assign({anna});
        Frame->Load(ToDo, true);
        // Reset after Load so that only the pick itself is counted.
        DataChanges = 0;
        PickerAnswer = c.Answer;
        Frame->AddBtnClick();
        EXPECT_EQ(DataChanges, c.Removes ? 1 : 0);
        EXPECT_EQ(ToDo->GetAssignees(), c.Removes ? QStringList() : QStringList{QString::number(anna)});
        EXPECT_EQ(ChipNames(), c.Removes ? QStringList() : QStringList{QStringLiteral("Anna")});
        EXPECT_EQ(Frame->isHidden(), c.Removes);
        // Stored at once in the tasks window's pane.
        EXPECT_EQ(StoredRows(), c.Removes ? 0 : 1);
    }
    // Without any picker installed the add does nothing either.
    DataChanges = 0;
    TAssigneeFrame2::SelectContactsHook() = nullptr;
    Frame->AddBtnClick();
    EXPECT_EQ(DataChanges, 0);
}

TEST_F(AssigneeFrameTest, removingByButtonOrMenuTakesThatChipAndTheLastOneHidesTheFrame) {
    const qint64 anna = InsertContact(QStringLiteral("Anna"));
    const qint64 ben = InsertContact(QStringLiteral("Ben"));
    const qint64 cleo = InsertContact(QStringLiteral("Cleo"));
    Assign({anna, ben, cleo});
    Frame->Load(ToDo, true);
    ASSERT_EQ(Frame->ChipCount(), 3);

    // A click on Ben's remove button.
    auto* remove = qobject_cast<QAbstractButton*>(Frame->ChipRemoveButton(1));
    // The button is clicked as a widget here, which also tests its connection to the removal;
    // further down DeleteExecute is called directly.
    ASSERT_NE(remove, nullptr);
    remove->click();
    EXPECT_EQ(ChipNames(), (QStringList{QStringLiteral("Anna"), QStringLiteral("Cleo")}));
    EXPECT_EQ(DataChanges, 1);

    // The menu opened on Cleo's chip removes Cleo.
    QWidget* chip = Frame->Chip(1);
    // With Ben gone, Cleo has moved from index 2 to index 1.
    ASSERT_NE(chip, nullptr);
    Frame->ChipMouseDown(chip, chip->mapToGlobal(QPoint(2, 2)), Qt::RightButton);
    EXPECT_TRUE(Frame->MenuPopped());
    EXPECT_TRUE(Frame->DeleteMI->isVisible());
    // The menu is closed before its item is triggered, so the frame must still know which chip it
    // was opened on.
    Frame->AssigneePM->close();
    EXPECT_FALSE(Frame->MenuPopped());
    Frame->DeleteMI->trigger();
    EXPECT_EQ(ChipNames(), QStringList{QStringLiteral("Anna")});
    EXPECT_FALSE(Frame->isHidden());

    Frame->DeleteExecute(Frame->ChipRemoveButton(0));
    EXPECT_TRUE(Frame->isHidden());
    EXPECT_EQ(StoredRows(), 0);
    EXPECT_EQ(DataChanges, 3);
    // A stale index removes nothing.
    Frame->DeleteExecute(remove);
    EXPECT_EQ(DataChanges, 3);
}

TEST_F(AssigneeFrameTest, readOnlyShowsNoRemoveButtonsADisabledAddChipAndNoDeleteItem) {
    const qint64 anna = InsertContact(QStringLiteral("Anna"));
    Assign({anna});
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly);
        Frame->Load(ToDo, false);
        // The chips already exist at this point, so the switch has to change them and not just the
        // ones built later.
        Frame->SetReadOnly(readOnly);
        EXPECT_EQ(Frame->ChipRemoveButton(0) == nullptr, readOnly);
        EXPECT_EQ(Frame->AddBtn->isEnabled(), !readOnly);
        EXPECT_EQ(Frame->AddMI->isEnabled(), !readOnly);
        Frame->ChipMouseDown(Frame->Chip(0), QPoint(5, 5), Qt::RightButton);
        EXPECT_EQ(Frame->DeleteMI->isVisible(), !readOnly);
        Frame->AssigneePM->close();
        PickerAnswer = Ids({anna, InsertContact(QStringLiteral("X"))});
        PickerCalls.clear();
        // The direct call passes by the disabled button, which shows that the handler itself
        // refuses when read-only.
        Frame->AddBtnClick();
        EXPECT_EQ(PickerCalls.isEmpty(), readOnly);
    }
}

TEST_F(AssigneeFrameTest, chipsWrapOntoFurtherRowsWhenNarrowedAndTheFrameGrowsByAChipHeightPerRow) {
    QStringList ids;
    for (int i = 0; i < 8; ++i)
        ids << QString::number(InsertContact(QStringLiteral("Contact number %1").arg(i)));
    ToDo->SetAssignees(ids);
    ToDo->Store(false);
    // Wide enough for all eight chips to stand in one row, which gives the height of a single row
    // to compare with.
    Host->resize(4000, 300);
    Frame->resize(4000, 40);
    Frame->Load(ToDo, false);
    Host->show();
    const int chipHeight = Frame->AddBtn->height();
    ASSERT_GT(chipHeight, 0);
    EXPECT_EQ(Frame->height(), chipHeight + 14);
    for (int i = 0; i < Frame->ChipCount(); ++i)
        EXPECT_EQ(Frame->Chip(i)->y(), 0) << i;

    // About two chips to a row.
    const int narrow = 20 + Frame->AddBtn->width() + Frame->Chip(0)->width() + Frame->Chip(1)->width() / 2;
    Frame->resize(narrow, Frame->height());
    // Turns the height back into a row count, 14 being the part that is not chips. With chips 24
    // high, a frame of 110 gives (110 - 14) / 24 = 4. The division rounds down, so the check below
    // multiplies back to catch a remainder.
    const int rows = (Frame->height() - 14) / chipHeight;
    EXPECT_GT(rows, 2);
    EXPECT_EQ(Frame->height(), rows * chipHeight + 14);
    int row = 0;
    for (int i = 0; i < Frame->ChipCount(); ++i) {
        QWidget* chip = Frame->Chip(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(chip->y() % chipHeight, 0);
        EXPECT_GE(chip->y() / chipHeight, row);
        row = chip->y() / chipHeight;
        // A chip starts a row, or fits behind its neighbour.
        EXPECT_TRUE(chip->x() == 0 || chip->x() + chip->width() <= Frame->AssigneePan->width());
        // Neighbours in a row overlap by one pixel: a chip at 0 that is 100 wide puts the next one
        // at 99.
        if (i > 0 && chip->y() == Frame->Chip(i - 1)->y()) {
            EXPECT_EQ(chip->x(), Frame->Chip(i - 1)->x() + Frame->Chip(i - 1)->width() - 1);
        }
    }
    // The last chip stands in the last row, so the frame has not grown by an empty one.
    EXPECT_EQ(row + 1, rows);

    Frame->resize(4000, Frame->height());
    EXPECT_EQ(Frame->height(), chipHeight + 14);
}

TEST_F(AssigneeFrameTest, deletedContactsAreNotLoadedAndNoToDoEmptiesTheFrame) {
    const qint64 anna = InsertContact(QStringLiteral("Anna"));
    const qint64 gone = InsertContact(QStringLiteral("Gone"), 1);
    Assign({anna, gone});
    Frame->Load(ToDo, false);
    EXPECT_EQ(ChipNames(), QStringList{QStringLiteral("Anna")});
    // Without a to-do the frame hides, and adding does not even ask the picker.
    Frame->Load(nullptr, true);
    EXPECT_TRUE(Frame->isHidden());
    EXPECT_EQ(Frame->ToDo(), nullptr);
    Frame->AddBtnClick();
    EXPECT_TRUE(PickerCalls.isEmpty());
}

TEST_F(AssigneeFrameTest, aDoubleClickOrTheOpenItemOpensThatChipsContact) {
    const qint64 anna = InsertContact(QStringLiteral("Anna"));
    const qint64 ben = InsertContact(QStringLiteral("Ben"));
    Assign({anna, ben});
    Frame->Load(ToDo, false);
    Host->show();
    QWidget* benChip = Frame->Chip(1);
    // The event is sent straight to the chip, so the frame has to work out the contact from the
    // widget that was hit.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(3, 3), benChip->mapToGlobal(QPointF(3, 3)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(benChip, &dbl);
    EXPECT_EQ(Opened, QList<qint64>{ben});
    Frame->ChipMouseDown(Frame->Chip(0), QPoint(1, 1), Qt::RightButton);
    Frame->AssigneePM->close();
    Frame->OpenMI->trigger();
    EXPECT_EQ(Opened, (QList<qint64>{ben, anna}));
    // The left button opens no menu.
    Frame->ChipMouseDown(Frame->Chip(0), QPoint(1, 1), Qt::LeftButton);
    EXPECT_FALSE(Frame->MenuPopped());
}

TEST_F(AssigneeFrameTest, hoverColoursFollowTheThemeAndStayWhileTheMenuIsOpen) {
    const qint64 anna = InsertContact(QStringLiteral("Anna"));
    Assign({anna});
    struct Case {
        int Theme;
        QColor Hover;
    };
    // Theme 0 has a fixed hover colour, while theme 1 takes the system's scroll bar colour. Load
    // runs after the theme is set so that the chips are coloured for it.
    for (const Case& c : {Case{0, QColor(231, 244, 252)}, Case{1, ToQColor(ColorToRGB(clScrollBar))}}) {
        SCOPED_TRACE(c.Theme);
        Settings::Options::Theme = c.Theme;
        Frame->Load(ToDo, false);
        QWidget* chip = Frame->Chip(0);
        const QColor window = ToQColor(ColorToRGB(clWindow));
        EXPECT_EQ(chip->palette().color(QPalette::Window), window);
        // The mouse enters the label inside the chip, yet the whole chip must change colour.
        Frame->PanelMouseEnter(chip->findChild<QLabel*>());
        EXPECT_EQ(chip->palette().color(QPalette::Window), c.Hover);
        Frame->ChipMouseDown(chip, QPoint(1, 1), Qt::RightButton);
        // Leaving while the menu is open keeps the hover colour, so the chip the menu belongs to
        // stays marked. Closing the menu brings back the window colour.
        Frame->PanelMouseLeave(chip);
        EXPECT_EQ(chip->palette().color(QPalette::Window), c.Hover);
        Frame->AssigneePM->close();
        EXPECT_EQ(chip->palette().color(QPalette::Window), window);
    }
}

} // namespace
