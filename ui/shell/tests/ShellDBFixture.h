#pragma once
// The main window over a program database of the schema fixture: the file
// is closed again so that the window's own open runs every step; its step
// log and the program-wide database events are recorded in order.

#include "core/db/DBEvents.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/ItemModelServices.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/shell/MainForm.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"

#include <QStringList>
#include <memory>

namespace vexashelltest {

// The recorded lines: step log lines of the main window and "event:<n>".
inline QStringList& ShellRecord() {
    static QStringList Lines;
    return Lines;
}
inline void ShellRecordAfterOpen() { ShellRecord() << QStringLiteral("event:AfterOpen"); }
inline void ShellRecordBeforeClose() { ShellRecord() << QStringLiteral("event:BeforeClose"); }
inline void ShellRecordAfterClose() { ShellRecord() << QStringLiteral("event:AfterClose"); }
inline void ShellRecordStartThreads() { ShellRecord() << QStringLiteral("event:StartThreads"); }
inline void ShellRecordStopThreads() { ShellRecord() << QStringLiteral("event:StopThreads"); }

class ShellDBTest : public vexatest::SchemaTest {
protected:
    static void SetUpTestSuite() {
        SchemaTest::SetUpTestSuite();
        InstallItemModelServices();
        TDBEvents::RegisterEvent(dbeAfterOpen, &ShellRecordAfterOpen);
        TDBEvents::RegisterEvent(dbeBeforeClose, &ShellRecordBeforeClose);
        TDBEvents::RegisterEvent(dbeAfterClose, &ShellRecordAfterClose);
        TDBEvents::RegisterEvent(dbeStartThreads, &ShellRecordStartThreads);
        TDBEvents::RegisterEvent(dbeStopThreads, &ShellRecordStopThreads);
    }
    // A system tray whose icons are recorded, not shown.
    static void UseFakeTray() {
        TMainForm::FSystemTrayAvailable = [] { return true; };
        TMainForm::FTrayIconFactory = [](TMainForm&, quint32, const QIcon&, const QString&, std::function<void(int)>) {
            return std::make_unique<TMainForm::TTrayIconHandle>();
        };
    }
    void SetUp() override {
        SchemaTest::SetUp();
        DB->Close();
        ResetShellStateForTesting();
        Settings::Options::DBSameUserWarning.Set(false);
        for (auto& enabled : ModuleEnabled) enabled = true;
        SetLangTexts({{80, QStringLiteral("Error")},
                      {81, QStringLiteral("Warning")},
                      {83, QStringLiteral("Information")},
                      {190, QStringLiteral("open already")},
                      {198, QStringLiteral("file vanished")}});
        ShellRecord().clear();
        SetDiagnosticSink([](const QString& component, const QString& text) {
            if (component == QLatin1String("MainForm")) ShellRecord() << text;
        });
        Form = std::make_unique<TMainForm>();
        // The first idle pass would open the remembered database by itself.
        FirstIdlePending = false;
    }
    void TearDown() override {
        Form.reset();
        SetDiagnosticSink({});
        ClearLangTexts();
        Settings::Options::StartModule.Reset();
        for (auto& enabled : ModuleEnabled) enabled = true;
        SchemaTest::TearDown();
    }
    bool Open(int ViewMode = -1) { return Form->DBOpen(DatabaseFile(), false, ViewMode, false); }
    // The recorded lines that are one of the given ones, in order.
    static QStringList Only(const QStringList& Wanted) {
        QStringList seen;
        for (const QString& line : ShellRecord())
            if (Wanted.contains(line)) seen << line;
        return seen;
    }

    std::unique_ptr<TMainForm> Form;
};

} // namespace vexashelltest
