// The container properties dialog over a real database: captions, the
// default reminder, the custom colour on the last swatch, the account row,
// the read-only lock, feed calendars and their profiles, and Cancel leaving
// the container as it was.
#include "modules/frames/CalendarDlg.h"

#include "core/db/DB.h"
#include "core/items/Calendar.h"
#include "core/items/SyncProfile.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/platform/SecretStore.h"
#include "modules/frames/RemBeforeDlg.h"
#include "testing/TestSupport.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include "testing/DialogAnswerer.h"

#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

// Opens the container properties dialog through EditListProperties on items made in the fixture's
// database, then checks the item or the profile stored for it. A test creates its containers
// through a typed list on Main and hands Run a step. The step works the controls while the dialog
// is open and has to end with OK or Cancel, so that the call can return. Run's result tells which
// of the two closed the dialog.
class CalendarDlgDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        TSecretStore::ResetForTests(Secrets.Path());
        // The captions and combo entries compared in the tests come from these texts. A text with
        // bars holds several entries, so "Public|Private|Custom" puts Custom at index 2.
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {184, QStringLiteral("Properties")},
                      {239, QStringLiteral("Public|Private|Custom")},
                      {899, QStringLiteral("(none)")},
                      {900, QStringLiteral("minutes|hours|days")},
                      {901, QStringLiteral("minute|hour|day")},
                      {1437, QStringLiteral("Custom...")},
                      {3951, QStringLiteral("New calendar")},
                      {3955, QStringLiteral("New list")}});
    }
    void TearDown() override {
        // The store is reset while the folder still exists: Secrets is a member, and gtest
        // destroys the fixture object after TearDown has returned.
        TSecretStore::ResetForTests();
        FormsDBTest::TearDown();
    }
    bool Run(TVexaItem& Container, const std::function<void(TCalendarDialog*)>& Step) {
        // The step is armed before the dialog opens because EditListProperties does not return
        // until the dialog is closed. The flag proves that the step ran, so a call that showed no
        // dialog cannot pass for a plain Cancel.
        auto handled = Once<TCalendarDialog>(Step);
        const bool ok = EditListProperties(Container);
        EXPECT_TRUE(*handled);
        return ok;
    }
    vexatest::TempFolder Secrets;
};

TEST_F(CalendarDlgDBTest, captionsNameNewAndStoredContainers) {
    TCalendarList calendars(*Main);
    TCalendar* fresh = calendars.AddNew();
    EXPECT_FALSE(Run(*fresh, [](TCalendarDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("New calendar"));
        EXPECT_TRUE(d->ReminderCB->isVisible());
        d->CancelBtn->click();
    }));
    fresh->SetName(QStringLiteral("Stored"));
    fresh->Store(false);
    EXPECT_FALSE(Run(*fresh, [](TCalendarDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Properties"));
        EXPECT_EQ(d->NameEd->text(), QStringLiteral("Stored"));
        d->CancelBtn->click();
    }));
    TToDoListInfoList lists(*Main);
    TTreeInfo* list = lists.AddNew();
    // A to-do list uses the same dialog as a calendar, but the default reminder and the box for
    // hiding reminders are not shown for it.
    EXPECT_FALSE(Run(*list, [](TCalendarDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("New list"));
        EXPECT_FALSE(d->ReminderCB->isVisible());
        EXPECT_FALSE(d->HideRemindersCB->isVisible());
        EXPECT_FALSE(d->AccountCB->isVisible()) << "a single account";
        d->CancelBtn->click();
    }));
    TNoteTreeInfoList trees(*Main);
    TTreeInfo* tree = trees.AddNew();
    EXPECT_FALSE(Run(*tree, [](TCalendarDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("New list"));
        d->CancelBtn->click();
    }));
}

TEST_F(CalendarDlgDBTest, noDefaultReminderShowsNoneAndACancelledTimeGoesBackToIt) {
    TCalendarList calendars(*Main);
    TCalendar* calendar = calendars.AddNew();
    calendar->SetName(QStringLiteral("Home"));
    calendar->SetReminderMinutesBefore(-1);
    calendar->Store(false);
    ASSERT_FALSE(Run(*calendar, [&](TCalendarDialog* d) {
        EXPECT_EQ(d->ReminderCB->currentIndex(), 0);
        EXPECT_EQ(d->ReminderCB->currentText(), QStringLiteral("(none)"));
        auto cancelled = Once<TRemBeforeDialog>([](TRemBeforeDialog* r) {
            EXPECT_FALSE(r->ExactRB->isVisible()) << "a lead time only";
            r->CancelBtn->click();
        });
        // The last entry opens the lead-time dialog. QComboBox emits activated for a user's choice
        // and not for setCurrentIndex, so the test calls the handler itself. After the inner
        // Cancel the combo has to leave this entry again, as it stands for no time.
        d->ReminderCB->setCurrentIndex(d->ReminderCB->count() - 1);
        d->ReminderChanged(d->ReminderCB->count() - 1);
        EXPECT_TRUE(*cancelled);
        EXPECT_EQ(d->ReminderCB->currentIndex(), 0);
        // Another time: inserted before the last entry and chosen.
        auto chosen = Once<TRemBeforeDialog>([](TRemBeforeDialog* r) {
            r->BeforeEd->setValue(7);
            r->UnitCB->setCurrentIndex(0);
            r->OKBtn->click();
        });
        // The index is taken before the handler runs. The new time is inserted here and pushes the
        // entry that opens the dialog to last + 1, so last then points at the new time.
        const int last = d->ReminderCB->count() - 1;
        d->ReminderCB->setCurrentIndex(last);
        d->ReminderChanged(last);
        EXPECT_TRUE(*chosen);
        EXPECT_EQ(d->ReminderCB->currentIndex(), last);
        // The combo keeps its times in seconds while the calendar keeps minutes: 7 minutes is 420
        // here and 7 in ReminderMinutesBefore after OK.
        EXPECT_EQ(d->ReminderCB->currentData().toLongLong(), 7 * 60);
        d->CancelBtn->click();
    }));
    EXPECT_EQ(calendar->ReminderMinutesBefore(), -1) << "Cancel changes nothing";
    ASSERT_TRUE(Run(*calendar, [&](TCalendarDialog* d) {
        auto chosen = Once<TRemBeforeDialog>([](TRemBeforeDialog* r) {
            r->BeforeEd->setValue(7);
            r->UnitCB->setCurrentIndex(0);
            r->OKBtn->click();
        });
        const int last = d->ReminderCB->count() - 1;
        d->ReminderCB->setCurrentIndex(last);
        d->ReminderChanged(last);
        d->OKBtn->click();
    }));
    EXPECT_EQ(calendar->ReminderMinutesBefore(), 7);
}

TEST_F(CalendarDlgDBTest, aCustomColourStaysOnTheLastSwatchByClickAndByEnter) {
    const TColor custom = RGBColor(1, 2, 3);
    TCalendarList calendars(*Main);
    TCalendar* calendar = calendars.AddNew();
    calendar->SetName(QStringLiteral("Odd"));
    calendar->SetColor(custom);
    calendar->Store(false);
    ASSERT_TRUE(Run(*calendar, [&](TCalendarDialog* d) {
        EXPECT_EQ(d->ColorLV->ItemIndex(), 15);
        EXPECT_EQ(d->FCustColor, custom);
        QTest::mouseClick(d->ColorLV, Qt::LeftButton, {}, d->ColorLV->SwatchRect(2).center());
        EXPECT_EQ(d->FColor, TCalendarDialog::TableColor(2));
        // Choosing swatch 2 changed FColor but left FCustColor alone, which is why the last swatch
        // can still give the custom colour back.
        QTest::mouseClick(d->ColorLV, Qt::LeftButton, {}, d->ColorLV->SwatchRect(15).center());
        EXPECT_EQ(d->FColor, custom) << "swatch 16 stands for the custom colour";
        d->NoneLab->setFocus();
        QTest::keyClick(d->NoneLab, Qt::Key_Space);
        EXPECT_EQ(d->FColor, clNone);
        d->ColorLV->setFocus();
        // Return applies the swatch that is still current, index 15, although NoneLab has cleared
        // FColor in between. A QDialog normally passes Return on to its default button, hence the
        // check that the dialog stays open.
        QTest::keyClick(d->ColorLV, Qt::Key_Return);
        EXPECT_EQ(d->FColor, custom);
        EXPECT_TRUE(d->isVisible()) << "Enter on the swatches does not close the dialog";
        d->OKBtn->click();
    }));
    EXPECT_EQ(TColor(calendar->Color()), custom);

    // The custom link: a colour of the table is no custom colour.
    TDialogAnswerer colours;
    colours.AnswerColor(TCalendarDialog::TableColor(4));
    ASSERT_TRUE(Run(*calendar, [&](TCalendarDialog* d) {
        d->CustomLab->setFocus();
        QTest::keyClick(d->CustomLab, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        // The chosen colour equals table entry 4, so it counts as an ordinary swatch and the
        // earlier custom colour is dropped.
        EXPECT_EQ(d->FCustColor, clNone);
        d->OKBtn->click();
    }));
    EXPECT_EQ(TColor(calendar->Color()), TCalendarDialog::TableColor(4));
}

TEST_F(CalendarDlgDBTest, aTickedReadOnlyBoxLocksTheContainerOnALocalDatabase) {
    TNoteTreeInfoList trees(*Main);
    TTreeInfo* tree = trees.AddNew();
    tree->SetName(QStringLiteral("Notes"));
    tree->Store(false);
    ASSERT_TRUE(Run(*tree, [&](TCalendarDialog* d) {
        EXPECT_FALSE(d->ReadOnlyCB->isChecked());
        EXPECT_FALSE(d->NameEd->isReadOnly());
        // The click lands 6 pixels from the left edge, on the box itself. A check box can be wider
        // than the area that reacts to clicks, so its centre might miss.
        QTest::mouseClick(d->ReadOnlyCB, Qt::LeftButton, {}, QPoint(6, d->ReadOnlyCB->height() / 2));
        // The lock takes effect at once, before OK. The read-only box stays enabled so that the
        // tick can be taken back.
        EXPECT_TRUE(d->NameEd->isReadOnly());
        EXPECT_FALSE(d->ColorLV->isEnabled());
        EXPECT_FALSE(d->NoneLab->isEnabled());
        EXPECT_FALSE(d->CustomLab->isEnabled());
        EXPECT_FALSE(d->StatusCB->isEnabled());
        EXPECT_TRUE(d->ReadOnlyCB->isEnabled());
        d->OKBtn->click();
    }));
    EXPECT_TRUE(tree->GetStatusReadOnly());
}

TEST_F(CalendarDlgDBTest, aFeedCalendarCarriesItsNameAndColourIntoItsProfile) {
    TCalendarList calendars(*Main);
    TCalendar* feed = calendars.AddNew();
    feed->SetName(QStringLiteral("Feed"));
    feed->SetCalendarType(ctSubscription);
    feed->Store(false);
    TCalendar* plain = calendars.AddNew();
    plain->SetName(QStringLiteral("Plain"));
    plain->Store(false);
    // Stores a profile whose idCalendar parameter names the given calendar. The list is local to
    // the call, so the returned id is what later finds the stored record.
    const auto profile = [&](TCalendar* For, const QString& Name) {
        TThreadParamList list(*Main);
        TThreadParam& p = *list.AddNew();
        p.SetSyncType(stGoogle);
        p.SetName(Name);
        p.SetItemTypes(ItemTypeBit(itTask));
        p.Params().SetValue(QStringLiteral("idCalendar"), QString::number(For->idItem()));
        p.Store(false);
        return p.idThreadParam();
    };
    const qint32 feedProfile = profile(feed, QStringLiteral("Feed"));
    const qint32 plainProfile = profile(plain, QStringLiteral("Plain"));
    // Both calendars get the same edit and have profiles of the same kind, so the calendar type is
    // what separates the two outcomes below.
    for (TCalendar* c : {feed, plain})
        ASSERT_TRUE(Run(*c, [&](TCalendarDialog* d) {
            d->NameEd->setText(d->NameEd->text() + QStringLiteral(" renamed"));
            QTest::mouseClick(d->ColorLV, Qt::LeftButton, {}, d->ColorLV->SwatchRect(3).center());
            d->OKBtn->click();
        }));
    TThreadParamList stored(*Main);
    stored.LoadAll();
    EXPECT_EQ(stored.FindParam(feedProfile)->Name(), QStringLiteral("Feed renamed"));
    // The helper above set no Color, so this value was written on OK. It is kept as the decimal
    // text of the table colour.
    EXPECT_EQ(stored.FindParam(feedProfile)->Params().Values(QStringLiteral("Color")),
              QString::number(TCalendarDialog::TableColor(3)));
    EXPECT_EQ(stored.FindParam(plainProfile)->Name(), QStringLiteral("Plain")) << "other calendars leave profiles";
    EXPECT_EQ(plain->GetName(), QStringLiteral("Plain renamed"));
}

TEST_F(CalendarDlgDBTest, cancelAfterAStatusChangeLeavesTheContainerAsItWas) {
    // A remembered set of users offers the custom entry.
    quint64 read = 0;
    quint64 write = 0;
    Main->GetNewItemAccess(read, write);
    Main->SetNewItemAccess(6, write);
    TCalendarList calendars(*Main);
    TCalendar* calendar = calendars.AddNew();
    calendar->SetName(QStringLiteral("Shared"));
    calendar->Store(false);
    // Taken after Store as the reference for Cancel, which has to leave both the access value and
    // the modified flag as they were.
    const quint64 before = calendar->Access();
    const bool modified = calendar->Modified();
    ASSERT_FALSE(Run(*calendar, [&](TCalendarDialog* d) {
        ASSERT_EQ(d->StatusCB->count(), 3) << "the custom entry is offered";
        d->StatusCB->setCurrentIndex(2);
        d->StatusChanged(2);
        EXPECT_EQ(d->StatusCB->currentIndex(), 2);
        d->CancelBtn->click();
    }));
    EXPECT_EQ(calendar->Access(), before);
    EXPECT_EQ(calendar->Modified(), modified);
    ASSERT_TRUE(Run(*calendar, [&](TCalendarDialog* d) {
        d->StatusCB->setCurrentIndex(2);
        d->StatusChanged(2);
        d->OKBtn->click();
    }));
    // 6 is the read value given to SetNewItemAccess above; with the custom entry chosen, OK hands
    // it to the container.
    EXPECT_EQ(calendar->Access(), 6u);
    Main->SetNewItemAccess(read, write);
}

TEST_F(CalendarDlgDBTest, aContainerWhoseAccountIsGoneShowsTheFirstAccount) {
    TAccountList accounts(*Main, itTask);
    TAccount* extra = accounts.AddNew();
    extra->SetidAccount(7);
    extra->SetName(QStringLiteral("Second"));
    extra->Store(false);
    TCalendarList calendars(*Main);
    TCalendar* calendar = calendars.AddNew();
    calendar->SetName(QStringLiteral("Orphan"));
    // No account has the id 99, so the combo falls back to index 0. The second account stored
    // above is needed too, since the row is hidden for a single account.
    calendar->SetidAccount(99);
    ASSERT_TRUE(Run(*calendar, [](TCalendarDialog* d) {
        EXPECT_TRUE(d->AccountCB->isVisible());
        EXPECT_EQ(d->AccountCB->currentIndex(), 0);
        d->AccountCB->setCurrentIndex(d->AccountCB->findData(7));
        d->OKBtn->click();
    }));
    EXPECT_EQ(calendar->idAccount(), 7);
}

} // namespace
