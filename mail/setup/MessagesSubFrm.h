#pragma once
// The Today page's mail pane: the accounts with the folders picked for the
// Today page, each with its number of unread messages, as links into the
// mail module. The mail engine tells it of new mail in a folder (event
// 1044); it recounts one waiting folder per 200 ms tick. Its window is the
// engine's target only while it is shown.

#include "ui/foundation/Forms.h"

#include <QStringList>
#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TMailAccount;
class TMailFolderView;

class TMessagesSubForm : public TSyncForm {
public:
    explicit TMessagesSubForm(QWidget* Parent = nullptr);
    ~TMessagesSubForm() override;

    std::unique_ptr<TMailFolderView> FFolderView;
    QStringList FChangedFolders;

    QWidget* MessagesCaptionPan;
    QLabel* MessagesCaptionLbl;
    QPushButton* MorePB;
    QMenu* MorePM;
    QAction *N11, *d1;
    QTreeWidget* MessVT;
    QTimer* UpdateMessagesTimer;

    // Node roles: the kind (0 account, 1 folder) and the item id.
    static constexpr int KindRole = Qt::UserRole + 1;
    static constexpr int IDRole = Qt::UserRole + 2;

    void UpdateData() override;
    void LanguageChanged() override;
    void UpdateColors() override;
    // A message arrived in the folder (the engine's event 1044).
    void FolderChanged(qint64 idFolder);
    void UpdateMessagesTimerTimer();
    // Opens the mail module on the row's account or folder.
    void OpenRow(QTreeWidgetItem* Item);
    void ChooseFolders();
    void HidePane();
    // The row's height by its kind and place.
    int RowHeight(const QTreeWidgetItem* Item) const;
    int DefaultRowHeight() const { return FDefaultRowHeight; }

    // How the pane counts a folder's unread messages, and how it opens the
    // mail module (module 5) on an id; tests watch them.
    static std::function<void(TMailAccount& Account, qint64 idFolder)> Recount;
    static std::function<void(int ViewMode, qint64 ID)> SelectRecord;

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    int FDefaultRowHeight = 18;
};

// Registers the interface by which the Today page makes the pane and sizes
// it.
void InstallTodayMailPane();
