#pragma once
// A program database for the shared dialogs: the schema fixture's copy,
// opened once more as the main window's database (the dialogs store through
// it), with the main window's refresh hooks counted.

#include "core/db/schema/Database.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/ItemModelServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/MainServices.h"

#include <memory>

namespace vexauitest {

class FormsDBTest : public vexatest::SchemaTest {
protected:
    static void SetUpTestSuite() {
        SchemaTest::SetUpTestSuite();
        InstallItemModelServices();
    }
    void SetUp() override {
        SchemaTest::SetUp();
        Main = std::make_unique<TDatabase>();
        Main->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Main).Open(DatabaseFile());
        SetMainDatabase(Main.get());
        SetUpdateActiveFormDataHook([this] { ++Refreshes; });
        SetUpdateSideBarHook([this] { ++SideBars; });
    }
    void TearDown() override {
        SetUpdateActiveFormDataHook({});
        SetUpdateSideBarHook({});
        SetMainDatabase(nullptr);
        Main.reset();
        ClearLangTexts();
        SchemaTest::TearDown();
    }

    std::unique_ptr<TDatabase> Main;
    int Refreshes = 0;
    int SideBars = 0;
};

} // namespace vexauitest
