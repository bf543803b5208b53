#pragma once
// Helpers of the passwords module's ui tests: acting inside a dialog's own
// modal loop, and saving and restoring the settings the tests change.

#include "core/db/WriteTransaction.h"
#include "core/settings/SettingsItems.h"
#include "ui/shell/tests/MainWindowUnderTest.h"
#include "ui/foundation/MainServices.h"
#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/NoteIcon.h"
#include "ui/foundation/pickers/SelIconDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "testing/ReportShellFake.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace vexapasstest {

// Calls Act with the first visible top-level widget of type T once the
// modal loop that follows has shown it.
template <class T> void WhenShown(std::function<void(T&)> Act) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, Act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<T*>(w); dialog && dialog->isVisible()) {
                poll->stop();
                poll->deleteLater();
                Act(*dialog);
                return;
            }
    });
    poll->start();
}

// The icon rows a new database is made with, in the test's database: the
// icon picker lists them.
inline void AddBuiltInIcons(TDatabase& DB) {
    TWriteTransaction tr(DB);
    TSQL* rows = DB.PrepareWriteSQL(
        1, QStringLiteral("insert into NoteIcons (idNoteIcon,LastChanged,IconIndex) values(:P0,'1.1.1',:P0)"));
    for (int i = 0; i < NoteIconBuiltInCount; ++i) {
        rows->Params()[0].SetAsInteger(i);
        rows->ExecQuery();
    }
    tr.Commit();
}

// Answers the next icon picker through its buttons: FetchOffered gets
// whether its site-icon button was enabled; with IconId >= 0 that icon is
// chosen and OK pressed, else the site-icon button closes it.
inline std::shared_ptr<bool> AnswerIconPicker(int IconId, bool& FetchOffered) {
    return vexauitest::Once<TSelIconDialog>([IconId, &FetchOffered](TSelIconDialog* d) {
        FetchOffered = d->FavIconBtn->isVisible() && d->FavIconBtn->isEnabled();
        if (IconId < 0) {
            d->FavIconBtn->click();
            return;
        }
        for (int row = 0; row < d->IconsLV->count(); ++row)
            if (TNoteIcon* icon = d->IconOf(d->IconsLV->item(row)); icon && icon->idNoteIcon == IconId)
                d->SelectIconItem(d->IconsLV, row);
        d->OKBtn->click();
    });
}

// The generator's settings back to their defaults.
inline void ResetPassGenSettings() {
    using namespace Settings;
    for (auto* s : {&PassGen::Upper, &PassGen::Lower, &PassGen::Numbers, &PassGen::Special, &Passwords::Exclude})
        s->Reset();
    PassGen::Length.Reset();
    Passwords::Excluded = Passwords::Excluded.Default();
    Passwords::SpecChars = Passwords::DefaultSpecChars();
    Passwords::ClearCBSecondsAfter.Reset();
    Passwords::ShowPassword.Reset();
}

// A main window for one test whose quick prints are recorded; the test's
// connection stays the main one. The shell's state is reset around it.
struct TTestMainWindow {
    explicit TTestMainWindow(TDatabase* Main) : FMain(Main) {
        ResetShellStateForTesting();
        Form = std::make_unique<TMainForm>();
        FirstIdlePending = false;
        // The window brings a connection of its own.
        SetMainDatabase(FMain);
    }
    ~TTestMainWindow() {
        Form.reset();
        SetMainDatabase(FMain);
        ResetShellStateForTesting();
    }
    std::unique_ptr<TMainForm> Form;
    // The quick prints asked for, in order.
    vexatest::TReportShellFake Reports;
    std::vector<TShellReportRequest>& Printed = Reports.Printed;

private:
    TDatabase* FMain;
};

} // namespace vexapasstest
