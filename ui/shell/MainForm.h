#pragma once
// The main window: owns the user-interface database connection, opens and
// closes the database in one fixed order, starts and stops the background
// work, hosts the eight module windows and is the one gate through which
// anything opens an item. Its members are defined in several files, one
// per area (life cycle, database, idle duties, module hosting, file
// operations, editor dispatch, item windows).

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <memory>

class TDatabase;
class TSyncForm;
class TUndoStack;
class QLabel;
class QTimer;
class QWidget;

// Module windows by view index.
constexpr int ViewCount = 8;
enum TViewIndex : int {
    vmToday = 0, vmCalendar = 1, vmTasks = 2, vmNotes = 3, vmContacts = 4, vmMail = 5, vmPasswords = 6, vmTrash = 7
};

class TMainForm : public QMainWindow {
public:
    explicit TMainForm(QWidget* Parent = nullptr);
    ~TMainForm() override;

    // ---- Window life cycle --------------------------------------------------

    // The user-interface database connection (owned).
    std::unique_ptr<TDatabase> FDB;
    // Module windows by view index; an empty slot until first used.
    std::array<TSyncForm*, ViewCount> FForms{};
    // The shown module, -1 while the views are rebuilt.
    int FViewMode = -1;
    // The visible module window (one of FForms).
    TSyncForm* FActiveForm = nullptr;

    // ---- Database open and close --------------------------------------------

    bool DBOpen(const QString& FileName, bool GoToday, int ViewMode, bool RemoteCheck);
    void DBSave();
    void DBClose(bool Force);
    void DBStartThreads(bool RunStartProfiles);
    void DBStopThreads();

    // ---- Idle duties --------------------------------------------------------

    // ---- Module hosting -----------------------------------------------------

    TSyncForm* GetViewForm(int ViewIndex);
    void SetViewMode(int ViewIndex);
    void RestoreViews();
    void ReleaseViews();

    // ---- Database file operations -------------------------------------------

    // ---- Item editor dispatch -----------------------------------------------

    void EditItem(qint64 idItem, int ItemType, bool Deleted, const QString& Params, TUndoStack* UndoStack);
    void SelectRecord(int ViewMode, qint64 ID, const QString& Params);
    void SelectRecord(qint64 ID);

    // ---- Item windows and history -------------------------------------------

    // Asks every open item window to close; false when one refused.
    bool CloseItemWindows();

    // ---- Filled by the later shell units -------------------------------------

    // Brings the window back from the tray (the tray unit fills it).
    void RestoreFromTray();
};
