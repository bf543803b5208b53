/*
 * Gives each test two connections to one database: Owner, from the base fixture, creates rows and
 * checks what was stored, while Main, opened as the second login, is the main database the window
 * works on. A test first creates its contacts through Owner, then calls Open, which builds the
 * form and loads them, and then finds or selects them by id. Error texts gather in Errors, and
 * TearDown fails the test if one is left.
 */
#pragma once
// The contacts window on a shared database of the test server, working as
// the second login; the owner login makes the rows it may or may not write.

#include "modules/contacts/ContactsForm.h"
#include "modules/calendar/tests/ErrorBoxes.h"

#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ModuleViews.h"
#include "core/items/tests/ItemServerFixture.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "modules/contacts/ContactsList.h"
#include "modules/frames/SyncThr.h"
#include "ui/foundation/MainServices.h"

#include <QItemSelectionModel>
#include <gtest/gtest.h>
#include <memory>

namespace vexatest {

class ContactsServerTest : public ItemServerTest {
protected:
    static void SetUpTestSuite() {
        ItemServerTest::SetUpTestSuite();
        InstallItemModelServices();
    }
    void SetUp() override {
        ItemServerTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the code below would go on to use the login and database name.
        if (HasFatalFailure()) return;
        SetLangTexts({{179, QStringLiteral("me")}, {188, QStringLiteral("by")}, {237, QStringLiteral("My contacts")}});
        Settings::Contacts::VerticalSplit2 = 0;
        Settings::Contacts::QuickAdd = true;
        Boxes = std::make_unique<TErrorBoxes>(Errors, 80);
        // The window works as the second login.
        Main = std::make_unique<TDatabase>();
        Main->DBParams().Assign(
            QStringList{QStringLiteral("user_name=") + *SecondLogin, QStringLiteral("password=") + SecondPassword()});
        static_cast<TDB&>(*Main).Open(*DatabaseName);
        SetMainDatabase(Main.get());
    }
    // Runs even when SetUp stopped early, hence the check on Main. The form goes first and the
    // refresh threads stop next, so both are done before the database is unset and closed.
    void TearDown() override {
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        SetMainDatabase(nullptr);
        if (Main) Main->Close();
        Main.reset();
        Settings::Contacts::VerticalSplit2.Reset();
        ClearLangTexts();
        ItemServerTest::TearDown();
    }
    qint64 NewContact(TDB& db, const QString& first) {
        TContactList list(db);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, first);
        c->Store(false);
        return c->idItem();
    }
    void Open() {
        Form = std::make_unique<TContactsForm>();
        Form->resize(900, 600);
        Form->UpdateData();
        Form->FContView->Contacts().LoadAll();
        // These flags are static and would otherwise carry over from an earlier test.
        TContactsForm::ContactsChanged = TContactsForm::GroupsChanged = false;
        Form->LoadContacts(QString(), false);
    }
    // Null when the id is not among the loaded contacts, for example a row created after Open.
    TContact* Find(qint64 id) {
        TContactList& list = Form->FContView->Contacts();
        const qsizetype i = list.IndexOfItem(id);
        return i >= 0 ? list.Get(i) : nullptr;
    }
    // Counts in the database through Owner, so it sees what was stored, not what the window holds
    // in memory.
    qint64 FavoriteRows(qint64 id) {
        return Owner->ReadFieldAsInt64(QStringLiteral("select count(*) from ContactEditView where idContact=:P0 and "
                                                      "FieldsData like '0000006100011%'"),
                                       id);
    }

    // Selects the rows of the ids, the first focused.
    void Select(const QList<qint64>& ids) {
        auto* sel = Form->ContactsVT->selectionModel();
        sel->clearSelection();
        QModelIndex first;
        for (const qint64 id : ids) {
            for (int r = 0; r < Form->FContactsModel->NodeCount(); ++r) {
                if (Form->FContactsModel->MarkAt(r) != 0 || Form->FContactsModel->ContactAt(r)->idItem() != id) continue;
                const QModelIndex node = Form->FContactsModel->index(r, 0);
                sel->select(node, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                if (!first.isValid()) first = node;
            }
        }
        // NoUpdate moves the focus alone; a selecting flag could change the rows just picked.
        sel->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    }
    // A contact the second login may read but not write, and one it may.
    void LockedAndOpen(qint64& locked, qint64& open) {
        // Call before Open, so that the window loads both rows with the changed access.
        locked = NewContact(*Owner, QStringLiteral("Locked"));
        open = NewContact(*Owner, QStringLiteral("Open"));
        Owner->ExecWriteSQL(1, QStringLiteral("update ContactEditView set WriteAccess=1 where idContact=%1").arg(locked),
                            false);
    }

    std::unique_ptr<TDatabase> Main;
    std::unique_ptr<TContactsForm> Form;
    QStringList Errors;
    std::unique_ptr<TErrorBoxes> Boxes;
};

} // namespace vexatest
