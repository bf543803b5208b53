#pragma once
// The passwords window over an embedded database, shared by the window's
// and the commands' tests: entries and groups stored on the test
// connection, the window opened and filled by its first refresh.

#include "modules/passwords/PassFrm.h"
#include "testing/TestSupport.h"

#include "core/items/PassEntry.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "modules/frames/SyncThr.h"
#include "modules/passwords/PassEntriesList.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/undo/UndoStack.h"

#include <QItemSelectionModel>
#include <functional>
#include <memory>

namespace vexapasstest {

class PassFrmTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        SetLangTexts({{6801, QStringLiteral("All")}, {3970, QStringLiteral("New group")}, {244, QStringLiteral("Items: %d")},
                      {2004, QStringLiteral("Customized")}, {2034, QStringLiteral("tags")}, {2006, QStringLiteral("private")},
                      {2035, QStringLiteral("modified")}, {757, QStringLiteral("Attachments")}, {8840, QStringLiteral("None for %s")}});
        Settings::Passwords::QuickAdd = true;
        Settings::Passwords::VerticalSplit = false;
        Settings::Passwords::VertEntryMode = false;
        Settings::Passwords::FindField = 0;
        HidePrivateInModule[miPasswords] = false;
    }
    void TearDown() override {
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        // The module's undo stack lives for the program run on the database
        // it was made on; each test has its own database.
        TPasswordsForm::PassUndoStack.reset();
        HidePrivateInModule[miPasswords] = false;
        for (auto* s : {&Settings::Passwords::QuickAdd, &Settings::Passwords::VerticalSplit,
                        &Settings::Passwords::VertEntryMode, &Settings::Passwords::HideGroups})
            s->Reset();
        Settings::Passwords::FindField.Reset();
        Settings::Passwords::PassFind = QStringList();
        TPasswordsForm::OpenLinkHook = nullptr;
        TDateTime::ReleaseClockForTesting();
        FormsDBTest::TearDown();
    }

    // An entry stored through a second connection; Changed fixes its stamp.
    qint64 NewEntry(const QString& title, const QString& user = QString(), const QString& tags = QString(),
                    TItemStatus status = isPublic, TDateTime changed = TDateTime()) {
        if (changed != 0) TDateTime::SetClockForTesting(changed);
        TPassEntryList list(*DB);
        TPassEntry* e = list.AddNew();
        e->SetFieldByID(801, title);
        if (!user.isEmpty()) e->SetFieldByID(802, user);
        e->SetFieldByID(803, QStringLiteral("s3cr3t"));
        if (!tags.isEmpty()) e->SetTags(tags);
        if (status != isPublic) e->SetStatus(status);
        e->Store(false);
        if (changed != 0) TDateTime::ReleaseClockForTesting();
        return e->idItem();
    }
    qint64 NewGroup(const QString& title, const QList<qint64>& members) {
        TPassGroupList list(*DB);
        TPassGroup* g = list.AddNew();
        g->SetTitle(title);
        for (qint64 m : members) g->AddPassEntry(QString::number(m));
        list.Store(false);
        return g->idItem();
    }
    // Waits until the condition holds, letting the refresh results arrive.
    static bool WaitFor(const std::function<bool()>& condition, int ms = 20000) {
        return vexatest::ProcessUntil(condition, ms);
    }
    // Opens the window and waits for the first refresh to fill the list.
    void Open(int expected) {
        Form = std::make_unique<TPasswordsForm>();
        Form->resize(900, 600);
        Form->UpdateData();
        Form->show();
        ASSERT_TRUE(WaitFor([&] { return Form->GetEntryCount() == expected && (expected == 0 || !TPasswordsForm::EntriesChanged); }))
            << Form->GetEntryCount();
    }
    QStringList Titles() const {
        QStringList titles;
        auto* model = static_cast<TPassEntriesModel*>(Form->PassEntriesVT->model());
        for (int row = 0; row < model->NodeCount(); ++row)
            if (model->Node(row).Mark == 0) titles << model->Node(row).Entry->GetFieldByID(801);
        return titles;
    }
    TPassEntriesModel& Model() const { return *static_cast<TPassEntriesModel*>(Form->PassEntriesVT->model()); }
    int RowOfTitle(const QString& title) const {
        for (int row = 0; row < Model().NodeCount(); ++row)
            if (Model().Node(row).Mark == 0 && Model().Node(row).Entry->GetFieldByID(801) == title) return row;
        return -1;
    }
    void FocusRow(int row, int column = 0) {
        Form->PassEntriesVT->selectionModel()->setCurrentIndex(Model().index(row, column),
                                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    std::unique_ptr<TPasswordsForm> Form;
};

} // namespace vexapasstest
