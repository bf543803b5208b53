#pragma once
// The drawing and hint caches of the tasks window's task tree, so that a
// paint or a mouse move asks the database nothing it asked before: the
// sub-task counts of every task of the view's list (built at most once per
// paint, again only when the list changed in number, order or parents or the
// hide-completed flag, and moved task by task for a changed completion or
// read-only state), the user names
// of the creator, last editor and readers columns (read once per key), the
// hint text of the task under the mouse (built again when that task's stamp
// changes) and the text of the item the last hovered link points to. The
// tasks window owns one (TToDosForm::Caches()); its delegate and hints read
// through it.

#include "core/utils/LimitedCache.h"

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <vector>

class QModelIndex;
class TToDo;
class TToDoList;
class TToDosForm;

class TToDosCaches {
public:
    explicit TToDosCaches(TToDosForm& Form);

    // ---- Sub-task counts ----
    // Before every paint of the task tree: the next request checks the list.
    void InvalidateBranchCounts() { FBranchCountsValid = false; }
    // The visible sub-tasks below the task (CompletedOnly: the completed ones
    // among them); 0 for a task the view's list does not hold.
    int SubTaskCount(const TToDo* Task, bool CompletedOnly);
    // The same for the task of a row of the task tree; 0 for other rows.
    int SubTaskCount(const QModelIndex& Node, bool CompletedOnly);
    // A read-only task lies below: from the counts for a task of the view's
    // list, asked of the task itself for any other.
    bool HasReadOnlyBelow(TToDo& Task);

    // ---- Texts ----
    // The server columns: Kind 'e' the last editor, 'c' the creator, 'u' the
    // users who may read the task. Empty on a local database, which has no
    // users to name (and then nothing is read).
    QString CellText(char Kind, TToDo& Task);
    // The task's hint (its full text); built again only when the task, its
    // change stamp, its read-only state or the search text differ.
    QString HintText(TToDo& Task);
    // The text of the item a program link into the open database points to;
    // empty for any other link. Looked up again only for another link.
    QString LinkText(const QString& Link);

    // Marks the tasks without attachments as such and reads every task's
    // repeat flag, two statements in all, so that painting the rows reads
    // nothing per row (tasks with attachments read their file names once).
    void LoadRowFacts(TToDoList& Tasks);

    // Empties the cell texts, the hint and the link text (every load of the
    // tasks, every refresh). The counts follow the list by themselves.
    void Clear();

    // How often the counts were built or changed (tests).
    int BranchBuilds() const { return FBranchBuilds; }

    // ---- State ----
    TBranchCounts FBranchCounts;
    bool FBranchCountsValid = false;
    // The inputs of the last build, one entry per task of the view's list in
    // list order: the object, its id, its parent's id, bit 0 completed and
    // bit 1 read-only; and the hide-completed flag of that build.
    std::vector<const TToDo*> FBranchItems;
    std::vector<qint64> FBranchIDs;
    std::vector<qint64> FBranchParents;
    std::vector<quint8> FBranchFlags;
    // The list position of each task's parent at that build (-1: none).
    std::vector<int> FBranchParentAt;
    bool FBranchHide = false;
    // The tasks' change stamps at the build. A task's read-only state is
    // compared again only after the caches were cleared (every load and
    // refresh, which bring changed lists, categories and rights); between
    // them a paint compares the stamps, which any change of the task itself
    // renews, so that a paint does not ask every task for its rights.
    std::vector<double> FBranchStamps;
    bool FBranchReadOnlyKnown = false;
    // "e" + id + ":" + change stamp, "c" + id, "u" + id + ":" + read mask.
    QHash<QString, QString> FCellTexts;
    TItemStamp FHintStamp;
    QString FHintText;
    QString FHintURL;
    QString FHintURLText;

private:
    // Makes the counts valid: keeps them when the list matches the last build.
    void EnsureBranchCounts();
    // Brings the counts up to date for the tasks at Touched of the list they
    // were built from (same tasks, same parents): a new stamp alone changes
    // nothing, a new completion or read-only state moves the counts of the
    // branches above the task. False when only a full count can tell.
    bool UpdateBranchCounts(TToDoList& Tasks, const std::vector<size_t>& Touched);

    TToDosForm& FForm;
    int FBranchBuilds = 0;
};
