#pragma once
// The database manager: where the open database lives, its size, how many
// items each module holds and roughly how much room they take, which
// program versions opened it, and four maintenance commands (optimise,
// remove attachment rows whose linked file is gone, remove one sync kind's
// bookkeeping, move into or out of Dropbox). The counting runs on the
// user-interface thread and pumps events; a command clicked meanwhile stops
// the pass, runs once the cursor is closed, and the numbers are counted again.

#include "ui/foundation/Forms.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TDB;

// What the dialog asks of the main window; ShowDBManDialog takes the
// installed one.
struct TDBManMainWindow {
    // Compresses the open database (with its own progress); false on an
    // error or when the user cancelled.
    std::function<bool()> DBOptimize;
    std::function<void()> MoveToDropboxExecute;
    std::function<void()> MoveFromDropboxExecute;
    // The open database's Dropbox name, empty when it is not kept there.
    std::function<QString()> DropboxName;
};

class TDBManDialog : public TParentModalForm {
public:
    TDBManDialog(TDB& DB, TDBManMainWindow MainWindow, QWidget* Owner = nullptr);

    void FormShow();
    void FormHide();
    void CalcDBSizeTimerTimer();
    void CalcNumbers();
    // One row: its counting query, the further size query (may be empty)
    // and the attachment sum; Overhead is added per counted row. False when
    // the pass was asked to stop.
    bool CountKindSize(QTreeWidgetItem* Row, qint64& Count, qint64& Size, const QString& CountSQL,
                       const QString& SizeSQL, const QString& AttachmentSQL, int Overhead);
    void ScanOldLinks();
    bool CalcStopRequested() const;
    bool DeferIfCalculating(std::function<void()> Action);
    void RunPendingAction();

    void ComperssBtnClick();
    void ClearLinksBtnClick();
    void ClearBtnClick();
    void DropboxBtnClick();

    TDB* FDB;
    TDBManMainWindow FMainWindow;
    QStringList FOldLinks;
    bool FCalculating = false;
    bool FStopCalc = false;
    std::function<void()> FPendingAction;
    // The refresh rule of the counting pass: every RefreshRows rows, at most
    // every RefreshMs. Tests lower them to reach the pumps of a small database.
    int FRefreshRows = 1000;
    int FRefreshMs = 250;
    // Row refreshes of the passes so far, and a hook run after each pump
    // (tests click there).
    int FRefreshCount = 0;
    std::function<void()> FOnPump;
    // The sync runs of a kind are awaited before its rows go; the wait polls
    // at this interval.
    int FSyncPollMs = 20;

    QLineEdit* FilePathEd = nullptr;
    QLabel* DropboxLab = nullptr;
    QPushButton* DropboxBtn = nullptr;
    QTreeWidget* NumbersLV = nullptr;
    QLabel* DBSizeLab = nullptr;
    QPushButton* ComperssBtn = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* OldLinksLab = nullptr;
    QPushButton* ClearLinksBtn = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QComboBox* ClearCB = nullptr;
    QPushButton* ClearBtn = nullptr;
    QLineEdit* DBVersionsEd = nullptr;
    QPushButton* OKBtn = nullptr;
    QTimer* CalcDBSizeTimer = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void Pump();
    bool FShown = false;
    QElapsedTimer FLastRefresh;
};

// The queries of one row of the counting table (0 events ... 5 passwords):
// the counting query, the further size query (empty when none), the
// attachment sum and the estimate per counted row; Trash the same for the
// items in the trash ("Status=1").
struct TDBManQueries {
    QString CountSQL;
    QString SizeSQL;
    QString AttachmentSQL;
    int Overhead = 0;
};
TDBManQueries DBManRowQueries(int Row, bool Trash);

// Installs the main window the dialog works with.
void SetDBManMainWindow(TDBManMainWindow MainWindow);
// Modal over the open database; freed when it closes.
void ShowDBManDialog(TDB& DB);
