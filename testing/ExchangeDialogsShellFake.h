#pragma once
// A stand-in for the option dialogs of the file exports and imports as the
// shell sees them: each dialog runs the test's function when it set one,
// else it is cancelled. Registered while it lives. Test programs that
// include this link vexa_ui_shell.

#include "ui/shell/ExchangeDialogsShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace vexatest {

class TExchangeDialogsShellFake final : public IExchangeDialogsShell {
public:
    std::function<bool(int& Scope, bool& AllPages, bool& Headers, bool& OneFile, bool& SplitPages, int& Naming,
                       bool ForDatabase)>
        OnShowNotesExportOptions;
    std::function<bool(int& Flags, bool SeveralSelected)> OnShowContactsDatabaseScope;
    std::function<bool(bool Import, int& Kinds, double& From, double& To, qint64& idAccount)> OnShowOutlookOptions;
    std::function<bool(QStringList& LocalList, QStringList& WebList, QString& Source)> OnShowICalendarSource;
    std::function<bool(bool NoteSelected, int& Placement)> OnShowNotesImportOptions;

    TExchangeDialogsShellFake() : FScope(this) {}

    bool ShowNotesExportOptions(int& Scope, bool& AllPages, bool& Headers, bool& OneFile, bool& SplitPages,
                                int& Naming, bool ForDatabase) override {
        return OnShowNotesExportOptions &&
               OnShowNotesExportOptions(Scope, AllPages, Headers, OneFile, SplitPages, Naming, ForDatabase);
    }
    bool ShowContactsDatabaseScope(int& Flags, bool SeveralSelected) override {
        return OnShowContactsDatabaseScope && OnShowContactsDatabaseScope(Flags, SeveralSelected);
    }
    bool ShowOutlookOptions(bool Import, int& Kinds, double& From, double& To, qint64& idAccount) override {
        return OnShowOutlookOptions && OnShowOutlookOptions(Import, Kinds, From, To, idAccount);
    }
    bool ShowICalendarSource(QStringList& LocalList, QStringList& WebList, QString& Source) override {
        return OnShowICalendarSource && OnShowICalendarSource(LocalList, WebList, Source);
    }
    bool ShowNotesImportOptions(bool NoteSelected, int& Placement) override {
        return OnShowNotesImportOptions && OnShowNotesImportOptions(NoteSelected, Placement);
    }

private:
    TShellInterfaceScope<IExchangeDialogsShell> FScope;
};

} // namespace vexatest
