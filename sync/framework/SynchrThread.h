#pragma once
// The thread a synchronisation adapter runs on. What the adapters share of
// it so far: handing the user's decisions over to the user-interface thread.

#include <QString>
#include <QThread>
#include <vector>

struct TSynchrDecision;

class TSynchrThread : public QThread {
public:
    explicit TSynchrThread(QObject* Parent = nullptr);

    // Shows the decision window on the user-interface thread and waits for
    // it; true on OK, with each record's Action the user's choice. Called on
    // the user-interface thread itself, it shows the window directly. An
    // error of the window is raised here, on the calling thread.
    bool SynchrItems(std::vector<TSynchrDecision>& Items, const QString& ColumnsCaption, const QString& TextStr);
};
