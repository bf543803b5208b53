#pragma once
// A stand-in for the reports as the shell sees them: the requests of the
// previews, quick prints and print dialogs are kept in order, each other
// call runs the test's function when it set one (unset: nothing happens,
// the page setup is cancelled, planner days are calendar days, no picture
// file); the wizards, mass mail windows and theme changes are counted, no
// account sends unless the test says so. Registered while it lives. Test
// programs that include this link vexa_ui_shell.

#include "ui/shell/ReportShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <functional>
#include <vector>

namespace vexatest {

class TReportShellFake final : public IReportShell {
public:
    std::vector<TShellReportRequest> Previews;
    std::vector<TShellReportRequest> Printed;
    std::vector<TShellReportRequest> Dialogs;
    int PageSetups = 0;
    int LabelWizards = 0;
    int EnvelopeWizards = 0;
    int MassMails = 0;
    int MassMailThemeChanges = 0;
    bool SendingMailAccount = false;
    std::function<void()> OnShowLabelWizard;
    std::function<void()> OnShowEnvelopeWizard;
    std::function<void(const TShellReportRequest& Request)> OnQuickPrintReport;
    std::function<void(QTreeView* Tree, const TTableItemGetText& GetText)> OnTableReport;
    std::function<QString(int Kind, int ImageIndex, qint32 Color)> OnReportImageFile;
    std::function<void(QObject* Report, TTaskView& TaskView, TToDoView& ToDoView, QObject* FolderView,
                       const std::vector<TContactDate>& ContactDates, bool ForOrganizer)>
        OnTodayReport;

    TReportShellFake() : FScope(this) {}

    void CreateReports() override {}
    bool PageSetup() override {
        ++PageSetups;
        return false;
    }
    void PreviewReport(const TShellReportRequest& Request) override { Previews.push_back(Request); }
    void QuickPrintReport(const TShellReportRequest& Request) override {
        Printed.push_back(Request);
        if (OnQuickPrintReport) OnQuickPrintReport(Request);
    }
    void PrintDialog(const TShellReportRequest& Request) override { Dialogs.push_back(Request); }
    int VisibleToReal(int Days, TDateTime) override { return Days; }
    void TableReport(QTreeView* Tree, const TTableItemGetText& GetText) override {
        if (OnTableReport) OnTableReport(Tree, GetText);
    }
    QString ReportImageFile(int Kind, int ImageIndex, qint32 Color) override {
        return OnReportImageFile ? OnReportImageFile(Kind, ImageIndex, Color) : QString();
    }
    void TodayReport(QObject* Report, TTaskView& TaskView, TToDoView& ToDoView, QObject* FolderView,
                     const std::vector<TContactDate>& ContactDates, bool ForOrganizer) override {
        if (OnTodayReport) OnTodayReport(Report, TaskView, ToDoView, FolderView, ContactDates, ForOrganizer);
    }
    void ShowLabelWizard() override {
        ++LabelWizards;
        if (OnShowLabelWizard) OnShowLabelWizard();
    }
    void ShowEnvelopeWizard() override {
        ++EnvelopeWizards;
        if (OnShowEnvelopeWizard) OnShowEnvelopeWizard();
    }
    bool HasSendingMailAccount(TDB&) override { return SendingMailAccount; }
    void ShowMassMail(const QString&, qint64) override { ++MassMails; }
    void MassMailThemeChanged() override { ++MassMailThemeChanges; }

private:
    TShellInterfaceScope<IReportShell> FScope;
};

} // namespace vexatest
