// The properties dialog on a server database: who created and changed an
// item, who may see it, no list for a private item, no change link for an
// item read-only by status, and a confirmed users dialog storing the mask.
#include "modules/frames/PropertiesDlg.h"

#include "core/db/schema/Database.h"
#include "core/items/ItemOperations.h"
#include "core/items/ItemModelServices.h"
#include "core/items/tests/ItemServerFixture.h"
#include "core/utils/LangText.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace vexatest {
namespace {

using vexauitest::Once;

class PropertiesServerTest : public ItemServerTest {
protected:
    static void SetUpTestSuite() {
        ItemServerTest::SetUpTestSuite();
        InstallItemModelServices();
    }
    void SetUp() override {
        ItemServerTest::SetUp();
        if (HasFatalFailure()) return;
        SetLangTexts({{10, QStringLiteral("OK")}, {179, QStringLiteral("me")}, {188, QStringLiteral("by")}, {189, QStringLiteral("Never")},
                      {184, QStringLiteral("Properties")}, {723, QStringLiteral("Change...")}});
        Main = std::make_unique<TDatabase>();
        Main->DBParams().Assign(
            QStringList{QStringLiteral("user_name=") + Server->User, QStringLiteral("password=") + Server->Password});
        static_cast<TDB&>(*Main).Open(*DatabaseName);
        SetMainDatabase(Main.get());
    }
    void TearDown() override {
        SetMainDatabase(nullptr);
        if (Main) Main->Close();
        Main.reset();
        ClearLangTexts();
        ItemServerTest::TearDown();
    }
    // A note of Anna's that the owner sees, changed an hour after it was made.
    qint64 AnnasNote(qint64 ReadAccess, qint64 WriteAccess) {
        const qint64 id = InsertNote(*Anna, QStringLiteral("Shared"), ReadAccess, WriteAccess);
        Anna->ExecWriteSQL(1,
                           QStringLiteral("update NOTEEDITVIEW set CREATED=timestamp '2024-01-01 10:00:00', "
                                          "LASTCHANGED=timestamp '2024-01-01 11:00:00' where IDNOTE=%1")
                               .arg(id),
                           false);
        return id;
    }
    TVexaItem* Find(TTestNoteList& List, qint64 ID) { return List.FindItem(ID); }
    std::unique_ptr<TDatabase> Main;
};

TEST_F(PropertiesServerTest, creatorEditorAndReadersAreNamed) {
    const qint64 id = AnnasNote(-1, -1);
    Owner->ExecWriteSQL(1, QStringLiteral("update NOTEEDITVIEW set TITLE='Edited' where IDNOTE=%1").arg(id), false);
    auto list = Loaded(*Main);
    TVexaItem* note = Find(*list, id);
    ASSERT_TRUE(note);
    const QString creator = GetItemCreatorName(*Main, id);
    const QString editor = GetItemEditorName(*Main, id);
    ASSERT_FALSE(creator.isEmpty());
    ASSERT_FALSE(editor.isEmpty());
    auto handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        EXPECT_TRUE(d->Val1->text().endsWith(QStringLiteral(" by ") + creator)) << d->Val1->text().toStdString();
        EXPECT_TRUE(d->Val2->text().endsWith(QStringLiteral(" by ") + editor)) << d->Val2->text().toStdString();
        ASSERT_NE(d->FUsersLab, nullptr);
        EXPECT_EQ(d->FUsersLab->text(), GetItemReadersText(*note).replace(QStringLiteral(", "), QStringLiteral("\n")));
        EXPECT_NE(d->FChangeLab, nullptr);
        EXPECT_FALSE(d->HistoryLV->isColumnHidden(2)) << "the editor column on a server database";
        d->OKBtn->click();
    });
    ShowItemProperties(*note);
    EXPECT_TRUE(*handled);
}

TEST_F(PropertiesServerTest, aPrivateItemHasNoListAndAStatusReadOnlyOneNoChangeLink) {
    const qint64 own = InsertNote(*Main, QStringLiteral("Mine"), 0, 0);
    const qint64 locked = AnnasNote(-1, 0);
    auto list = Loaded(*Main);
    auto handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        EXPECT_EQ(d->FUsersLab, nullptr) << "private";
        d->OKBtn->click();
    });
    ShowItemProperties(*Find(*list, own));
    EXPECT_TRUE(*handled);
    handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        EXPECT_NE(d->FUsersLab, nullptr);
        EXPECT_EQ(d->FChangeLab, nullptr) << "read-only by status";
        d->OKBtn->click();
    });
    ShowItemProperties(*Find(*list, locked));
    EXPECT_TRUE(*handled);
}

TEST_F(PropertiesServerTest, aConfirmedUsersDialogStoresTheNewMask) {
    const qint64 id = InsertNote(*Main, QStringLiteral("To share"), -1, -1);
    auto list = Loaded(*Main);
    TVexaItem* note = Find(*list, id);
    ASSERT_TRUE(note);
    auto handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        ASSERT_NE(d->FChangeLab, nullptr);
        auto picked = Once<TSelUsersDialog>([](TSelUsersDialog* u) {
            u->SelectedRB->click();
            for (int i = 0; i < u->AllUsersLB->count(); ++i) u->AllUsersLB->item(i)->setSelected(true);
            u->SelectBtn->click();
            u->OKBtn->click();
        });
        emit d->FChangeLab->linkActivated(QStringLiteral("change"));
        EXPECT_TRUE(*picked);
        EXPECT_EQ(d->FUsersLab->text(), GetItemReadersText(*note).replace(QStringLiteral(", "), QStringLiteral("\n")));
        EXPECT_EQ(d->FChangeLab->y(), d->FUsersLab->geometry().bottom() + 1 + 4);
        d->OKBtn->click();
    });
    ShowItemProperties(*note);
    EXPECT_TRUE(*handled);
    const qint64 stored =
        Owner->ReadFieldAsInt64(QStringLiteral("select READACCESS from NOTES where IDNOTE=:P0"), id);
    EXPECT_NE(stored, -1);
    EXPECT_EQ(stored & SecondMask, SecondMask) << "the second login may read it now";
    EXPECT_EQ(qint64(note->Access()), stored);
    quint64 read = 0;
    quint64 write = 0;
    Main->GetNewItemAccess(read, write);
    EXPECT_EQ(qint64(read), stored) << "remembered for new items";
}

TEST_F(PropertiesServerTest, aRefusedRestoreIsReportedAndLeavesTheDialogAndTheItem) {
    const qint64 id = InsertNote(*Owner, QStringLiteral("First"), -1, 1);
    Owner->ExecWriteSQL(1, QStringLiteral("update NOTEEDITVIEW set TITLE='Second' where IDNOTE=%1").arg(id), false);
    // Anna may read the note but not write it.
    auto anna = std::make_unique<TDatabase>();
    anna->DBParams().Assign(
        QStringList{QStringLiteral("user_name=") + *SecondLogin, QStringLiteral("password=") + SecondPassword()});
    static_cast<TDB&>(*anna).Open(*DatabaseName);
    SetMainDatabase(anna.get());
    auto list = Loaded(*anna);
    TVexaItem* note = Find(*list, id);
    ASSERT_TRUE(note);
    auto handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        ASSERT_EQ(d->HistoryLV->topLevelItemCount(), 1);
        d->HistoryLV->setCurrentItem(d->HistoryLV->topLevelItem(0));
        d->RestoreBtn->click();
        EXPECT_TRUE(d->isVisible()) << "the dialog stays as it was";
        EXPECT_EQ(d->HistoryLV->topLevelItemCount(), 1);
        d->OKBtn->click();
    });
    ShowItemProperties(*note);
    EXPECT_TRUE(*handled);
    SetMainDatabase(Main.get());
    anna->Close();
    EXPECT_EQ(Owner->ReadFieldAsUTF8String(QStringLiteral("select TITLE from NOTES where IDNOTE=:P0"), id),
              QStringLiteral("Second"));
    EXPECT_EQ(Owner->ReadFieldAsInt64(QStringLiteral("select count(*) from HISTNOTES where IDNOTE=:P0"), id), 1)
        << "the version stays";
}

} // namespace
} // namespace vexatest
