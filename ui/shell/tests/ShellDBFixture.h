#pragma once
// A program database for the main window's tests: the schema fixture's copy
// opened as the main window's connection, with the item model's services.

#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/shell/MainForm.h"

#include <memory>

namespace vexashelltest {

class ShellDBTest : public vexauitest::FormsDBTest {
protected:
    // A main window whose connection is a second one to the test's file.
    std::unique_ptr<TMainForm> NewMainForm() {
        auto form = std::make_unique<TMainForm>();
        form->FDB = std::make_unique<TDatabase>();
        form->FDB->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*form->FDB).Open(DatabaseFile());
        return form;
    }
};

} // namespace vexashelltest
