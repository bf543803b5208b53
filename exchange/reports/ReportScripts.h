#pragma once
// The report scripts as classes of event procedures. TasksScript serves
// the event, contact, list-control and password tables (dataset "Tasks");
// ToDosScript the to-do, notes and quick printouts (dataset "ToDos"), whose
// placement procedure also joins a child row's frame to its parent's.

#include "exchange/reports/ReportScript.h"

class TRowScript : public TReportScript {
protected:
    explicit TRowScript(const QString& DataSet);
    QVariant Row(const QString& Field) const;
    void Place(TfrxComponent& Sender) const;
    QString FDataSet;
};

class TTasksScript : public TRowScript {
public:
    TTasksScript();
};

class TToDosScript : public TRowScript {
public:
    TToDosScript();

private:
    void FrameRule(TfrxComponent& Sender) const;
    void TextMemOnAfterData(TfrxComponent& Sender) const;
};
