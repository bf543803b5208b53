#pragma once
// The event procedures of a report, bound to its objects by name: an object
// keeps the names of its procedures (as "OnAfterData") and the report runs
// them through the script it was given. A script is a C++ class whose
// procedures are registered under their names; there is no interpreter.

#include <QString>

#include <functional>
#include <map>

class TfrxComponent;
class TfrxBand;
class TfrxReport;

class TReportScript {
public:
    using TObjectProc = std::function<void(TfrxComponent& Sender)>;
    virtual ~TReportScript() = default;

    // Runs the procedure Name for Sender; a name the script lacks does nothing.
    void Run(const QString& Name, TfrxComponent& Sender) const;
    bool Has(const QString& Name) const { return FProcs.count(Name) != 0; }

    TfrxReport* Report() const { return FReport; }
    void SetReport(TfrxReport* Value) { FReport = Value; }

protected:
    void Register(const QString& Name, TObjectProc Proc) { FProcs[Name] = std::move(Proc); }

private:
    std::map<QString, TObjectProc> FProcs;
    TfrxReport* FReport = nullptr;
};
