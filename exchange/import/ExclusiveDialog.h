#pragma once
// The busy-time check of an import: an imported event that overlaps busy
// events of the target calendar asks the user whether to skip it or to
// import it and make those events free (TExclusiveDialog).

#include <QDialog>
#include <QStringList>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class TDB;
class TTask;
class TTaskList;

// The answers a run keeps (0 at its start) and passes back in.
enum TExclusiveAnswer : int {
    eaNoConflict = 0,
    eaCancel = -1,
    eaSkip = -2,
    eaSkipAll = -3,
    eaImport = -4,
    eaImportAll = -5,
};

// Busy: the target calendar's busy events, loaded once per run; those made
// free are taken out. Answers -4 and -5 free the conflicting events inside
// the caller's write transaction 1 (nothing is committed here). Returns the
// new answer.
int CheckExclusiveConflicts(TDB& DB, TTask& Item, TTaskList& Busy, int Answer);

// The prompt: the event's title and the conflicting events' periods.
class TExclusiveDialog : public QDialog {
public:
    explicit TExclusiveDialog(QWidget* Parent = nullptr);

    QLabel* TaskLab;
    QListWidget* TasksLB;
    QLabel* Label1;
    QPushButton* SkipBtn;
    QPushButton* SkipAllBtn;
    QPushButton* ImportBtn;
    QPushButton* ImportAllBtn;
    QPushButton* CancelBtn;
    int BtnResult = eaCancel;

    // The answer of one prompt: an answer button's, else -1 (Cancel,
    // Escape, the window closed).
    static int Ask(const QString& Title, const QStringList& Lines);

private:
    void BtnClick(int Answer);
};
