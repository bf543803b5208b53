#pragma once
// The properties window of the program: for a stored item when it was
// created and changed (and on a server database by whom and who may see
// it), a contact's last mail, a message's size; for a trash row its three
// stamps; for a mail folder or account its messages counted with their size,
// the server quota, and for a folder the unread-count and auto-archive
// choices. A second page lists the item's stored previous versions, to open
// one read-only or restore it. One dialog per call.

#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QWidget;
class TDB;
class TDeletedItem;
class THistoryItem;
class THistoryList;
class TMailAccountBase;
class TMailFolderBase;
class TVexaItem;

class TPropertiesDialog : public TParentModalForm {
public:
    explicit TPropertiesDialog(QWidget* Owner = nullptr);
    ~TPropertiesDialog() override;

    // What showing does: the General and History pages for what is set.
    void Prepare();
    // Folders and accounts: counts while FSize is 0 (the first activation).
    void Activate();
    // The versions list sorted by FSortBy, the focused version kept.
    void SortHistory();
    void HeaderClick(int Column);
    void PreviewBtnClick();
    void RestoreBtnClick();
    void SettingsBtnClick();
    void ChangeLabClick();
    // A folder's choices written and stored; false when the store failed
    // (reported, the dialog stays open).
    bool ApplyOK();
    // The focused version, or none.
    THistoryItem* FocusedVersion() const;

    TVexaItem* FItem = nullptr;
    TMailFolderBase* FFolder = nullptr;
    TMailAccountBase* FAccount = nullptr;
    TDeletedItem* FDeletedItem = nullptr;
    qint64 FidItem = 0;
    qint64 FCount = 0;
    qint64 FSubCount = 0;
    qint64 FSize = 0;
    qint64 FSubSize = 0;
    std::unique_ptr<THistoryList> FHistory;
    int FSortBy = -2;
    // The auto-archive page was offered and filled.
    bool FArchiveFilled = false;
    bool FCounting = false;
    // Settings asked for the options page after closing.
    bool FOpenOptions = false;

    QTabWidget* PageControl;
    QWidget* GeneralTS;
    QWidget* HistoryTS;
    QWidget* ArchiveTS;
    QLabel* Cap1;
    QLabel* Val1;
    QLabel* Cap2;
    QLabel* Val2;
    QLabel* Cap3;
    QLabel* Val3;
    QLabel* ReceivedCap;
    QLabel* ReceivedLab;
    QLabel* SentCap;
    QLabel* SentLab;
    QCheckBox* ShowUnreadCB;
    QGroupBox* QuotaGB;
    QProgressBar* QuotaPB;
    QLabel* QuotaLab;
    QLabel* FUsersLab = nullptr;
    QLabel* FUsersCap = nullptr;
    QLabel* FChangeLab = nullptr;
    QTreeWidget* HistoryLV;
    QLabel* EmptyLab;
    QPushButton* SettingsBtn;
    QPushButton* PreviewBtn;
    QPushButton* RestoreBtn;
    QRadioButton* NoArchiveRB;
    QRadioButton* ArchiveRB;
    QSpinBox* DaysEd;
    QLabel* DaysLab;
    QRadioButton* MoveRB;
    QRadioButton* DeleteRB;
    QPushButton* OKBtn;
    QTimer* CountTimer;

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    TDB* ItemDB() const;
    void PrepareStored();
    void PrepareMail();
    void PrepareHistory();
    void FillArchivePage();
    void UpdateArchiveControls();
    void UpdateCountRows(bool Final);
    void PlaceUsers();
    void UpdateHistoryButtons();
    void MailLinkClick(const QString& Target);
    bool FActivated = false;
    bool FMailPrepared = false;
    bool FHistoryOffered = false;
    std::vector<THistoryItem*> FOrder;
};

// Shows the properties of a stored item, a mail folder or a mail account
// (the caller sets their QuotaUsage and QuotaLimit first), or of a trash row.
void ShowItemProperties(TVexaItem& Item);
void ShowItemProperties(TMailFolderBase& Folder);
void ShowItemProperties(TMailAccountBase& Account);
void ShowDeletedItemProperties(TDeletedItem& DeletedItem);

// Counts the rows of a message statement (one parameter, the folder or
// account): each adds 1 to Count and its value + 2000 to Size. Pump runs at
// most every 50 ms; when Stop then answers true the count ends early
// (false). The statements are the properties dialog's own.
bool CountMailMessages(TDB& DB, const QString& SQL, qint64 ID, qint64& Count, qint64& Size,
                       const std::function<void()>& Pump = {}, const std::function<bool()>& Stop = {});
// The dialog's statements for a folder's or an account's messages and
// their attachments.
QString MailCountSQL(bool Account);
QString MailAttachmentSizeSQL(bool Account);
