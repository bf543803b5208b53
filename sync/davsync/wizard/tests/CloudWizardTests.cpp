// The cloud set-up wizard offscreen over an embedded program database, with
// a fake Vexa Cloud adapter in the sync registry.

#include "sync/framework/tests/SyncFrameworkFixture.h"

#include "core/utils/DesktopServices.h"
#include "sync/davsync/wizard/CloudWizardDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace vexatest {
namespace {

// The cloud run as the registry makes it, recording that it ran.
class TFakeCloudRun : public TSynchrThread {
public:
    using TSynchrThread::TSynchrThread;
    // The registry's factory builds the runs, so a test can't hand them its log. This shared
    // pointer must therefore be set before any run starts.
    static inline TAdapterLog* Runs = nullptr;

protected:
    void DoSync() override { Runs->Add(QStringLiteral("cloud %1").arg(idThread())); }
};

class CloudWizardTest : public SyncFrameworkTest {
protected:
    void SetUp() override {
        SyncFrameworkTest::SetUp();
        TFakeCloudRun::Runs = &Log;
        // The fake has to be in the registry before a test finishes the wizard, because finishing
        // starts the stored profile's first run at once.
        TSyncAdapters::RegisterThreadFactory(stVexaCloud, [](qint32 id, TDB& DB) -> std::unique_ptr<TBaseSynchrThread> {
            return std::make_unique<TFakeCloudRun>(id, DB, stVexaCloud, true);
        });
        Wizard = std::make_unique<TCloudWizardDialog>();
        Wizard->show();
    }
    // The wizard goes first, then the scheduler, and the base fixture last, so neither outlives
    // what the fixture set up. The scheduler call also runs after tests that never started one.
    void TearDown() override {
        Wizard.reset();
        FreeThreadManager();
        SyncFrameworkTest::TearDown();
    }
    int Page() const { return Wizard->PageControl1->currentIndex(); }
    // Reads the column as it is stored, past the decoding in TThreadParam. A missing row gives an
    // empty text, in which nothing can be found, so check that the profile exists before relying
    // on a negative result.
    QString ParamsColumn(qint32 id) {
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select Params from ThreadView where idThread=:P0"));
        q.Params()[0].SetAsInteger(id);
        q.ExecQuery();
        const QString text = q.Eof() ? QString() : q.Fields(0).AsString();
        q.Close();
        return text;
    }
    std::unique_ptr<TCloudWizardDialog> Wizard;
};

} // namespace

TEST_F(CloudWizardTest, anEmptyLoginKeepsTheFirstPage) {
    EXPECT_FALSE(Wizard->NextBtn->isEnabled());
    // The handler is called directly because click() does nothing on a disabled button. This way
    // the handler's own check of the login is tested too.
    Wizard->NextBtnClick();
    EXPECT_EQ(Page(), 0);
    QTest::keyClicks(Wizard->LoginEd, QStringLiteral("ann"));
    EXPECT_TRUE(Wizard->NextBtn->isEnabled());
    Wizard->NextBtn->click();
    EXPECT_EQ(Page(), 1);
    EXPECT_TRUE(Wizard->PrevBtn->isVisibleTo(Wizard.get()));
    Wizard->PrevBtn->click();
    EXPECT_EQ(Page(), 0);
    EXPECT_FALSE(Wizard->PrevBtn->isVisibleTo(Wizard.get()));
}

// Follows one value through both directions: unticking turns 60 into 0 and blanks the field,
// ticking at 0 brings back 60, typing 0 unticks the box, and typing 15 ticks it again.
TEST_F(CloudWizardTest, theIntervalAndItsBoxFollowEachOther) {
    ASSERT_TRUE(Wizard->RunEveryCB->isChecked());
    EXPECT_EQ(Wizard->RunEveryUD->value(), 60);
    Wizard->RunEveryCB->click(); // untick
    EXPECT_EQ(Wizard->RunEveryUD->value(), 0);
    EXPECT_TRUE(Wizard->RunEveryEd->text().isEmpty());
    Wizard->RunEveryCB->click(); // tick again with 0
    EXPECT_EQ(Wizard->RunEveryUD->value(), 60);
    EXPECT_EQ(Wizard->RunEveryEd->text(), QStringLiteral("60"));
    Wizard->RunEveryEd->setText(QStringLiteral("0")); // typing 0
    EXPECT_FALSE(Wizard->RunEveryCB->isChecked());
    EXPECT_TRUE(Wizard->RunEveryEd->text().isEmpty());
    Wizard->RunEveryEd->setText(QStringLiteral("15"));
    EXPECT_TRUE(Wizard->RunEveryCB->isChecked());
    EXPECT_EQ(Wizard->RunEveryUD->value(), 15);
}

TEST_F(CloudWizardTest, finishingStoresStartsAndReloadsTheProfile) {
    // Started before the wizard finishes, so that the test can see the running scheduler pick up
    // the new profile.
    StartThreadManager(false);
    Wizard->LoginEd->setText(QStringLiteral("ann"));
    Wizard->PasswordEd->setText(QStringLiteral("s3cret-pass"));
    Wizard->NextBtnClick();
    Wizard->ContCB->setChecked(false);
    Wizard->OnExitCB->setChecked(false);
    Wizard->LocalAccCB->setChecked(false);
    Wizard->RunEveryEd->setText(QStringLiteral("30"));
    Wizard->NextBtnClick();
    ASSERT_EQ(Page(), 2);
    Wizard->NextBtnClick();
    const qint32 id = Wizard->CreatedProfile();
    ASSERT_GE(id, 100);
    TThreadParamList list(*DB);
    list.Load(id);
    ASSERT_EQ(list.Count(), 1);
    const TThreadParam& p = *list.Get(0);
    EXPECT_EQ(int(p.SyncType()), 25);
    EXPECT_EQ(p.Name(), QStringLiteral("Vexa Cloud"));
    // With ContCB unticked the mask is 8 + 16 + 4 + 1024 = 1052.
    EXPECT_EQ(p.StoredItemTypes(), TItemTypes((1 << 3) | (1 << 4) | (1 << 2) | (1 << 10)));
    // OnExitCB was unticked and OnStartCB left alone, which gives 1. The next test unticks both
    // and expects 0.
    EXPECT_EQ(int(p.Run()), 1);
    EXPECT_EQ(p.RunEvery(), 30);
    EXPECT_EQ(p.Params().Values(QStringLiteral("SyncCalendars")), QStringLiteral("1"));
    EXPECT_EQ(p.Password(), QStringLiteral("s3cret-pass"));
    // The password must come back through the profile object but must not stand in clear text in
    // the raw column.
    EXPECT_FALSE(ParamsColumn(id).contains(QStringLiteral("s3cret-pass")));
    // The run works on its own thread, so the log is polled instead of read once. Exactly one
    // entry also shows that reloading the schedule didn't start the profile a second time.
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return Log.Get().size() == 1; }, 5000)) << Log.Get().join(u',').toStdString();
    EXPECT_EQ(Log.Get(), QStringList{QStringLiteral("cloud %1").arg(id)});
    ASSERT_TRUE(ThreadManager());
    EXPECT_EQ(ThreadManager()->CurThread(), id) << "the scheduler knows the new profile";
    ASSERT_TRUE(Ended(id));
}

// No scheduler is started here, so the first run has to come from the wizard itself. An empty
// selection is stored as mask 0 and is no reason to refuse the profile.
TEST_F(CloudWizardTest, everyKindUntickedStillStoresAndStarts) {
    Wizard->LoginEd->setText(QStringLiteral("bob"));
    Wizard->NextBtnClick();
    for (QCheckBox* box : {Wizard->TasksCB, Wizard->ToDosCB, Wizard->NotesCB, Wizard->ContCB, Wizard->PassCB,
                           Wizard->OnStartCB, Wizard->OnExitCB})
        box->setChecked(false);
    Wizard->NextBtnClick();
    Wizard->NextBtnClick();
    const qint32 id = Wizard->CreatedProfile();
    ASSERT_GE(id, 100);
    TThreadParamList list(*DB);
    list.Load(id);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->StoredItemTypes(), TItemTypes(0));
    EXPECT_EQ(list.Get(0)->Params().Values(QStringLiteral("SyncCalendars")), QStringLiteral("0"));
    EXPECT_EQ(int(list.Get(0)->Run()), 0);
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return Log.Get().size() == 1; }));
    ASSERT_TRUE(Ended(id));
}

TEST_F(CloudWizardTest, buttonsMoveAndChangeWithThePage) {
    Wizard->LoginEd->setText(QStringLiteral("ann"));
    // Taken on the first page, as the reference for the shift to the left on the closing page.
    const int nextX = Wizard->NextBtn->x();
    Wizard->NextBtnClick();
    Wizard->NextBtnClick();
    EXPECT_LT(Wizard->NextBtn->x(), nextX);
    EXPECT_FALSE(Wizard->CancelBtn->isVisibleTo(Wizard.get()));
    EXPECT_FALSE(Wizard->PrevBtn->isVisibleTo(Wizard.get()));
    EXPECT_EQ(Wizard->width(), ScaleByDPI(702));
    // 14343132 is 0xDADBDC. Read as blue, green, red, it gives red DC, green DB and blue DA.
    EXPECT_EQ(Wizard->palette().color(QPalette::Window), QColor(0xDC, 0xDB, 0xDA));
}

} // namespace vexatest
