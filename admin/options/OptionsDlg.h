#pragma once
// The options dialog: a tree of settings pages on the left, the focused
// page on the right. Each page fills its controls from the settings in
// memory when the dialog is shown and writes them back only on OK or Apply;
// the caller saves the settings file afterwards. The sync profiles of the
// open database hang in the same tree and share one editor page.

#include "core/items/SyncInfo.h"
#include "core/utils/FileUtils.h"

#include <QDialog>
#include <QHash>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TCalendarList;
class TDatabase;
class TDropbox;
class TOptionsDialog;
class TTemplateList;
class TThreadParam;
class TThreadParamList;
class TTreeInfoList;
struct TSyncPageControls;
enum TSyncDirection : quint8;

// The first entry of Table[0..High] nearest to Value (ties: the earlier
// one); Value itself for an empty table.
int NearestValue(int Value, const int* Table, int High);
// The index of the first entry equal to NearestValue; -1 when none.
int IndexOfNearestValue(int Value, const int* Table, int High);
// The display text of a shortcut word; language text 899 for none.
QString ShortCutDisplayText(TShortCut ShortCut);
// A desktop entry LinkFile that starts Target in Target's folder.
void CreateShellLink(const QString& Target, const QString& LinkFile);
// Rewrites Icon= of the desktop entries directly inside Folder whose Exec
// names Target; entries that cannot be read or written are skipped.
void RefreshShortcutIcons(const QString& Folder, const QString& Target);
// The same for the user's desktop and applications folders and the
// system-wide applications folders, with the program file as Target.
void RefreshProgramShortcutIcons();
// The drop-down list of a combo box.
QWidget* GetComboListHandle(QComboBox* Combo);
// The quick actions of the message list with their values.
void FillQuickActionCombo(QComboBox* Combo);

// The colour lists of the pages (presets in order; the custom item follows).
enum class TColorListKind { clA, clB, clC, clD, clE };
QList<int> ColorListPresets(TColorListKind Kind);
// Fills Combo with the presets (FirstValue first unless it is 0, as the
// note lists' "no colour" entry) and the custom item; selects Value's item,
// else the custom item carrying Value.
void FillColorList(QComboBox* Combo, TColorListKind Kind, int Value, int FirstValue = 0);
int ColorListValue(const QComboBox* Combo);

// The shortcut edit of the shortcuts page: a key with its modifiers
// becomes its value; Space with modifiers is taken too.
class TShortCutHotKey : public QLineEdit {
public:
    explicit TShortCutHotKey(QWidget* Parent = nullptr);
    TShortCut HotKey() const { return FHotKey; }
    void SetHotKey(TShortCut Value);
    std::function<void()> OnChange;
    // The navigation-key mark of keys 33 to 45 (Page Up to Insert), so
    // that the box names them rather than the number pad's keys.
    bool Extended = false;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TShortCut FHotKey = 0;
};

// What the page handlers of later work add to the pages. An empty entry
// changes nothing and refuses nothing.
struct TOptionsPageHooks {
    std::function<void(TOptionsDialog&)> ShowBackupState;
    std::function<void(TOptionsDialog&)> UpdateBackupButtons;
    // True: the backups do not fit the cloud storage (the store refuses).
    std::function<bool(TOptionsDialog&, bool Force)> CheckCloudBackupSpace;
    std::function<void(TOptionsDialog&)> FillDictionaries;
    std::function<void(TOptionsDialog&, const QString& Descr, double Lat, double Lng)> SetWeatherLocation;
    std::function<void(TOptionsDialog&)> UpdateGoogleMeetState;
    std::function<void(TOptionsDialog&, TThreadParam& Profile)> ShowSyncParams;
    // False: the input of the selected profile is not valid.
    std::function<bool(TOptionsDialog&)> StoreSyncParams;
};
TOptionsPageHooks& OptionsPageHooks();

// A page of the dialog. Fill shows the settings, Store writes the controls
// back by the same rules; the dialog calls them in its own order.
// Adds Control to Layout, beside a label of LabelText when it is above 0.
void AddOptionsRow(QBoxLayout& Layout, QWidget* Control, int LabelText);

template <class T> class TScalarSetting;
class TOptionsPage;

// A check box and a spin box bound to their settings: filled from them, and
// stored into them on OK (a check box Inverted shows the setting's opposite;
// a spin box keeps a stored value outside its range unless the user moved it).
// With a Layout they go there, on Parent; otherwise into the page's column.
QCheckBox* OptionsCheck(TOptionsPage& Page, const QString& Name, int Text, TScalarSetting<bool>& Setting,
                        bool Inverted = false, QWidget* Parent = nullptr, QBoxLayout* Layout = nullptr);
QSpinBox* OptionsSpin(TOptionsPage& Page, const QString& Name, int Min, int Max, TScalarSetting<int>& Setting,
                      int LabelText = 0, int Step = 1, QWidget* Parent = nullptr, QBoxLayout* Layout = nullptr);

class TOptionsPage : public QWidget {
public:
    TOptionsPage(TOptionsDialog& Dialog, const QString& Name, int CaptionText);
    QString Caption() const;
    int CaptionText() const { return FCaptionText; }
    void Fill();
    void Store();

    // Binding helpers: each adds a control in the page's column, with the
    // fill and store rule of its setting.
    QCheckBox* AddCheck(const QString& Name, int Text);
    QComboBox* AddList(const QString& Name, const QStringList& Items, int LabelText = 0);
    QWidget* AddRow(QWidget* Control, int LabelText = 0);
    void OnFill(std::function<void()> Rule) { FFills.push_back(std::move(Rule)); }
    void OnStore(std::function<void()> Rule) { FStores.push_back(std::move(Rule)); }

    TOptionsDialog& Dialog() { return FDialog; }

private:
    TOptionsDialog& FDialog;
    int FCaptionText;
    std::vector<std::function<void()>> FFills;
    std::vector<std::function<void()>> FStores;
};

class TOptionsDialog : public QDialog {
public:
    explicit TOptionsDialog(QWidget* Parent = nullptr);
    ~TOptionsDialog() override;

    QWidget* LeftPan;
    QTreeWidget* ContentsVT;
    QLabel* LogsFolderLbl;
    QStackedWidget* PageControl1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* ApplyBtn;

    bool FSetParams = false;
    bool FChanged = false;
    bool FNeedReopen = false;
    bool FThreadsUpdate = false;
    bool FBackupChanged = false;
    bool FSyncParamChanged = false;
    bool FGoogleSyncAllCalChanged = false;

    std::unique_ptr<TThreadParamList> FThreadParams;
    QStringList FAddedSubs;
    QStringList FGoogleSyncCalChanged;
    std::unique_ptr<TCalendarList> FCalendars;
    std::unique_ptr<TTreeInfoList> FToDoLists;
    std::unique_ptr<TTemplateList> FRespList;
    QStringList FMailAttKeywords;
    QStringList FTodayTasksShowCategories;
    QStringList FTodayToDosShowCategories;
    QStringList FWeatherSavedLocations;
    QString FGoogleMeetEMail;
    QString FGoogleMeetToken;
    QString FWeatherDescr;
    double FWeatherLat = 999;
    double FWeatherLng = 999;
    QString FWeatherGoogleSessionID;
    QString FDesktopShortCut;
    QString FStartMenuGroup;
    QTreeWidgetItem* FSubsNode = nullptr;
    // The sync accounts page: the account shown, the Outlook profile whose
    // message stores the page listed (made on the first Outlook account).
    TThreadParam* FSelectedThreadParam = nullptr;
    std::optional<QStringList> FSyncOutlProfiles;
    QString FSyncOutlProfileName;
    // A feed's calendar and to-do list take its name and colour with the
    // profiles on OK or Apply, never while the dialog is open.
    struct TFeedRename {
        qint64 idCalendar = 0;
        qint64 TreeID = 0;
        QString Name;
        int Color = 0;
    };
    QHash<qint32, TFeedRename> FFeedRenames;
    // Whether the mail page's system notification group is shown.
    bool FSystemNotifications = false;

    // The open database (none: every database-bound control is off).
    TDatabase* DB() const { return FDB; }
    TOptionsPage* Page(const QString& Name) const;
    // Pages sit each in a scroll area of their own in PageControl1, so a tall
    // page scrolls instead of making the dialog taller than the screen.
    void AddPage(TOptionsPage* Page);
    void ShowPage(TOptionsPage* Page);
    TOptionsPage* CurrentPage() const;
    template <class T> T* Control(const QString& Name) const { return findChild<T*>(Name); }

    // Steps of the first show: lists, texts, tree, every page filled.
    void FormShow();
    void UpdateButtons();
    // The store of OK and Apply; false when it refused (the dialog stays).
    bool OKBtnClick();
    void ApplyBtnClick();
    void ClearCannedResponseShortcut(TShortCut ShortCut);
    void FillWeatherLocationCombo();

    // The tree: the page or profile of a node, and a move of the focus as
    // the user's click makes it (false when refused).
    QString NodePageName(const QTreeWidgetItem* Node) const;
    TThreadParam* NodeProfile(const QTreeWidgetItem* Node) const;
    bool FocusNode(QTreeWidgetItem* Node);
    QTreeWidgetItem* FindPageNode(const QString& Name) const;
    QTreeWidgetItem* FindProfileNode(qint32 ID) const;

    // The sync accounts page (SyncTS).
    void ShowSyncParams();
    bool StoreSyncParams();
    TItemTypes GetSyncItemTypes() const;
    TSyncDirection GetSyncDirection() const;
    void SyncParamChange(QObject* Sender);
    void DirectionRBClick();
    void SyncDelItemsCBClick();
    void SyncPassEntrCBClick();
    void RunEveryCBClick();
    void RunEveryEdChange();
    void SyncOutlRBClick();
    void SyncOutlFileCBDropDown();
    void SyncOutlOpenBtnClick();
    void SyncGoogleCalBtnClick();
    void SyncDeleteBtnClick();
    void SyncDelAllBtnClick();
    void AddSubsBtnClick();
    const TSyncPageControls& SyncPage() const { return *FSyncPage; }

    // The auto-save, backup, previous-versions, trash and Dropbox pages
    // (BackupPage.cpp). The Dropbox client lives from the first Dropbox
    // sign-in until the dialog ends.
    QTimer* BackupTimer = nullptr;
    std::unique_ptr<TDropbox> FDropBox;
    bool BackupServiceAuthorized(int Service) const;
    void BackupFolderRBClick();
    void UpdateBackupButtons();
    void ShowBackupState();
    void BackupTimerTimer();
    void BackupBtnClick();
    void BackupAuthBtnClick();
    // True when it warned that the backups do not fit the cloud storage.
    bool CheckCloudBackupSpace(bool Force);
    void BackupSizeLBURLClick();
    void BrowseBtnClick();
    void PrevVerDelBtnClick();
    void CleaningCBClick();
    void AutoPurgeEdChange();
    void DropboxBtnClick();
    void LogBrowseBtnClick();

    // The appearance page and the colour lists of every page
    // (AppearancePage.cpp).
    void FontSizeCBChange();
    void GridLinesColorCBSelect(QComboBox* Combo);
    void GridLinesColorDefBtnClick();
    void AlternateLinesColorDefBtnClick();
    void ColorCBSelect(QComboBox* Combo);
    void NotesFontBtnClick();
    void MailFontBtnClick();
    // The sample list's default row height.
    int FontPreviewRowHeight() const { return FPreviewRowHeight; }

    // The page names and profile ids of the tree, depth first, children
    // indented by two blanks (for the tests and the diagnostics).
    QStringList TreeOutline() const;

protected:
    void showEvent(QShowEvent* Event) override;
    void done(int Result) override;

private:
    void BuildPages();
    // Puts a label before each list, edit and spin box that needs words of its own.
    void LabelControls();
    void BuildSyncPage();
    void BuildBackupPages(const std::function<TOptionsPage*(const char*, int)>& NewPage);
    void BuildAppearancePage(TOptionsPage* Page);
    // The drawing and custom choice of the colour lists of all pages and
    // the two font buttons, once every page is built.
    void InstallColorListsAndFontButtons();
    void BackupAuthorizedConfirmation();
    void ApplyFeedRenames();
    void BuildTree();
    void FocusChanged(QTreeWidgetItem* Node);
    void FormDestroy();
    void StoreSyncProfiles();
    void WaitForSyncRunsToEnd(const QList<qint32>& IDs);

    TDatabase* FDB = nullptr;
    bool FShown = false;
    bool FDestroyed = false;
    QTreeWidgetItem* FCurrentNode = nullptr;
    std::vector<TOptionsPage*> FPages;
    // Asked once per store, before anything is written: -1 no question,
    // else the button pressed.
    int FReminderAnswer = -1;
    // The sync type of each profile as loaded (the profile page sets a
    // deleted one's type to 0), for the removal of its sync rows.
    QHash<qint32, int> FLoadedSyncTypes;
    std::unique_ptr<TSyncPageControls> FSyncPage;
    int FPreviewRowHeight = 0;
};

// The caption of a direction button for the sync type's display name: Text
// formatted, broken once (at the first " (", else after the first "%s ")
// when it is wider than the button; the button gets one or two lines' height.
QString FitDirectionCaption(QRadioButton* Button, const QString& Text, const QString& Name);

// The page name or profile id the dialog was last closed on (this run only).
QString& LastOptionsPage();

// Shows the dialog at StartPage (a page name or a profile id; empty: where
// it was last closed). True when OK or Apply stored the settings;
// NeedReopen: a module was switched on or off.
bool ShowOptionsDialog(const QString& StartPage, bool& NeedReopen);

// Registers the options and data password dialogs for the shell
// (IOptionsShell) and fills the shared dialogs' options hook.
void RegisterOptionsDialog();
