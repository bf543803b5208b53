#pragma once
// The first step of adding any account: the kinds of accounts the program
// connects to, as a grid of large icons in groups, filtered by the module
// that asks, handing the chosen kind to the dialog that sets it up (the
// sync wizard, the mail account wizard or the cloud banner). Made for one
// call of ShowAddAccountsDialog and freed at its end.

#include <QDialog>
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QStandardItemModel;
class QModelIndex;

// One row of the fixed table of account kinds; the row number is also the
// icon's index.
struct TAddAccountsEntry {
    QString Caption;
    int SyncType;   // handed to the sync wizard; -1 for the mail and the cloud entry
    int Group;      // 0 to 4
    bool Contacts;  // listed for the contacts module (0)
    bool Calendar;  // ... the calendar module (3)
    bool ToDos;     // ... the to-do module (4)
};
inline constexpr int AddAccountsEntryCount = 15;
inline constexpr int AddAccountsMailEntry = 4;
inline constexpr int AddAccountsCloudEntry = 5;
// The table with its captions in the current language.
std::vector<TAddAccountsEntry> AddAccountsEntries();
// Whether entry Entry is listed for OnlyType (-1 all, 0 contacts, 3
// calendar, 4 to-dos; any other value lists nothing).
bool AddAccountsEntryListed(int Entry, int OnlyType);

class TAddAccountsDialog : public QDialog {
public:
    TAddAccountsDialog(QWidget* Parent, int OnlyType);

    QLabel* Label1 = nullptr;
    QListView* ItemsLV = nullptr;
    QPushButton* ContinueBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    // One 48-pixel icon per entry, in entry order.
    std::vector<QImage> IconsIL;

    int FItemWidth = 230;
    int FOnlyType = -1;

    void FormShow();
    void ItemsLVChange();
    // A press at Pos (the list's viewport coordinates) selects the entry
    // of the cell under it.
    void ItemsLVMouseDown(const QPoint& Pos);
    void ContinueBtnClick();
    // Group 4's header folds its entries in and out.
    void ToggleGroup4();

    // The entry the selection holds, -1 without one.
    int SelectedEntry() const;
    // The listed entries in display order (also those folded away).
    std::vector<int> ListedEntries() const;
    // The entry's cell in the viewport; empty when it is not shown.
    QRect EntryRect(int Entry) const;
    bool Group4Collapsed() const { return FGroup4Collapsed; }

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Fill();
    int RowOfEntry(int Entry) const;
    QStandardItemModel* FModel = nullptr;
    bool FGroup4Collapsed = true;
    bool FShown = false;
};

// What Continue leads to; the program's own dialogs unless tests replace them.
struct TAddAccountsTargets {
    std::function<bool()> AddMailAccount;
    std::function<bool()> ShowCloudBanner;
    std::function<bool(int SyncType, int OnlyType)> ShowSyncWizard;
};
TAddAccountsTargets& AddAccountsTargets();

// Modal over the active window; true when it was closed with Continue.
bool ShowAddAccountsDialog(int OnlyType);

// Registers the choosers, the wizards and the cloud sign-in for the shell
// (ISyncAccountsShell); the program calls it once at start-up.
void RegisterAddAccountServices();
