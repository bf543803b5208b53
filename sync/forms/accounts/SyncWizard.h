#pragma once
// The wizard that sets up a new sync account step by step: the account's
// data and item kinds, the browser sign-in for the services that need one
// (the redirect comes back to a loopback listener and must carry the state
// of the sign-in this wizard started), then name, schedule and direction.
// Finish stores the profile; closing starts its first run.

#include "core/items/SyncInfo.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QWidget;
class TAndroidServerExt;
class TAuthRedirectListener;
class TCalendarList;
class TiPhoneServer;
class TLog;
class TMailAccount;
class TThreadParam;
class QTimer;

class TSyncWizardDialog : public QDialog {
public:
    TSyncWizardDialog(QWidget* Parent, int SyncType, int OnlyType);
    ~TSyncWizardDialog() override;

    // Opens the browser for a sign-in address; tests replace it.
    static std::function<bool(const QString& URL)>& OpenBrowser();
    // Starts the new profile's first run and reloads the schedule.
    static std::function<void(qint32 idThread)>& StartFirstRun();
    // Runs once on every profile store before it is written (tests inject
    // failures there).
    static std::function<void(TThreadParam&)>& BeforeProfileStore();
    // Runs on each pairing server before it first starts (tests keep the
    // iPhone server unannounced there).
    static std::function<void(TiPhoneServer&)>& PrepareiPhoneServer();
    static std::function<void(TAndroidServerExt&)>& PrepareAndroidServer();
    // Refreshes the launcher entry's tasks after Finish (a new mail account
    // may add the new-message task); the main window's own refresh unless
    // tests replace it.
    static std::function<void()>& RefreshJumpList();
    // Tries the server database of a server profile behind the wait notice
    // (the connection test; tests answer it themselves).
    static std::function<bool(const QString& Name, const QString& User, const QString& Password)>&
    CheckServerConnection();

    // The ports the pairing servers try, first to last.
    static constexpr quint16 iPhoneFirstPort = 21108, iPhoneLastPort = 21117;
    static constexpr quint16 AndroidFirstPort = 21114, AndroidLastPort = 21123;
    // How long Finish waits for a phone told to reconnect to hang up.
    static constexpr int PhoneReconnectWaitMs = 1500;

    TItemTypes GetCheckedItemTypes() const;
    int GetDirection() const;
    void UpdateBtn();
    void NextBtnClick();
    void PrevBtnClick();
    int ActivePage() const;
    // A sign-in redirect handed over by a second start of the program:
    // taken only on the sign-in page, with the sign-in's state, from a
    // text of at most MaxHandOffText characters. 1 when it was taken.
    static constexpr int MaxHandOffText = 10000;
    qint64 WMCopyData(const QString& Text);
    bool PageEnabled(int Index) const;
    qint32 idThreadParam() const { return FidThreadParam; }
    // The port of the loopback redirect listener (8998 unless changed
    // before the first sign-in).
    quint16 RedirectPort = 8998;
    // The address the last sign-in opened (its state is the one accepted).
    const QString& LastAuthURL() const { return FLastAuthURL; }
    // The pairing servers (null until page 2 needed them).
    TiPhoneServer* iPhoneServer() const { return FiPhoneServer.get(); }
    TAndroidServerExt* AndroidServer() const { return FAndroidServer.get(); }
    // Restarts the iPhone server on the port typed into "ChangePort"; a
    // text that is no port keeps the old one.
    void ChangePort(const QString& Text);
    // The phone that was accepted (empty: none yet).
    const QString& AcceptedDevice() const { return FAcceptedDevice; }

    // Page 0.
    QWidget* URLPan;
    QLabel* Label4;
    QLineEdit* URLEd;
    QWidget* LoginPan;
    QLabel* Label2;
    QLineEdit* LoginEd;
    QWidget* PassPan;
    QLineEdit* PassEd;
    QLabel* iCloudPassLab;
    QGroupBox* VexaGB;
    QLineEdit* VexaLoginEd;
    QLineEdit* VexaPassEd;
    QLineEdit* VexaDataPassEd;
    QWidget* TasksPan;
    QCheckBox* TasksCB;
    QPushButton* GoogleCalBtn;
    QComboBox* CalendarsCB;
    QWidget* TasksParamPan;
    QComboBox* DateRangeFromCB;
    QComboBox* DateRangeToCB;
    QCheckBox* ToDosCB;
    QCheckBox* NotesCB;
    QCheckBox* ContCB;
    QWidget* PassEntryPan;
    QCheckBox* PassEntryCB;
    QWidget* MasterPassPan;
    QLineEdit* MasterPassEd;
    QLabel* MasterPassLab;
    QCheckBox* MailCB;
    QWidget* OutlPan;
    QRadioButton* OutlProfRB;
    QRadioButton* OutlPSTRB;
    QComboBox* OutlFileCB;
    QPushButton* OutlOpenBtn;
    QLabel* OutlComLab;
    // Page 1.
    QLabel* TagText1;
    QLineEdit* GoogleCodeEd;
    // Page 2.
    QLabel* TagText2;
    QWidget* AndrPan;
    QLabel* AndrLab;
    // Page 3.
    QLineEdit* NameEd;
    QWidget* RunPan;
    QCheckBox* OnStartCB;
    QCheckBox* OnExitCB;
    QCheckBox* RunEveryCB;
    QSpinBox* RunEveryUD;
    QWidget* DirectionPan;
    QRadioButton* Direction1RB;
    QRadioButton* Direction2RB;
    QRadioButton* Direction3RB;
    QCheckBox* DeleteItemsCB;
    QWidget* LocalAccPan;
    QCheckBox* LocalAccCB;
    // Android: attachments too, the app's own lists, and where to start.
    QCheckBox* AndrAttachmCB;
    QLabel* AndrTextPan;
    QCheckBox* SyncNowCB;
    QLabel* AndrSyncLab;
    // Frame.
    QListWidget* StepsLB;
    QStackedWidget* PageControl1;
    QPushButton* PrevBtn;
    QPushButton* NextBtn;
    QPushButton* CancelBtn;

    TSyncType FSyncType;
    int FOnlyType;
    QString FGoogleEmail;
    QString FToken;
    QString FRefreshToken;
    QString FGoogleCalSelected;
    QString FLastGoogleURL;
    QString FOutlookEmail;
    // The MAPI profile whose stores are offered and those stores.
    QString FOutlProfileName;
    QStringList FOutlProfiles;
    // The program's calendars for CalendarsCB (made on first need).
    std::unique_ptr<TCalendarList> FCalendars;
    qint32 FidThreadParam = 0;
    bool FMSUseIMAP = false;
    QString FResult;

protected:
    void done(int Result) override;

private:
    // Next with its errors shown as the user interface shows them.
    void GuardedNext();
    void PreparePage0();
    void PreparePage2();
    void PreparePage3();
    // The phone app reported itself: ask whether to pair with it.
    void PhoneInfoReceived();
    void ShowPairingText();
    void URLEdExit();
    // Lists the Outlook stores once: the default profile's stores join the
    // recent data files, the chosen profile's stores fill FOutlProfiles.
    void LoadOutlookStores();
    // Shows the profile's stores or the recent data files in OutlFileCB.
    void OutlRBClick();
    void OutlOpenBtnClick();
    void FillCalendars();
    bool GoToPage(int Index);
    bool GoogleSignIn();
    bool GoogleExchange();
    bool MicrosoftSignIn(bool IMAPOnly);
    void StartListener(const QString& URL);
    void ServerTimerTimer();
    void FinishWizard();
    void FillWizardMailAccount(TMailAccount& Account);
    void FillWizardProfile(TThreadParam& Profile, TItemTypes Kinds);
    void ReconnectWizardPhone();
    QString DefaultName() const;
    void CloseWizard();

    std::unique_ptr<TAuthRedirectListener> LServer;
    QTimer* ServerTimer;
    QString FLastAuthURL;
    // The open Microsoft sign-in asked for mail only.
    bool FIMAPSignInPending = false;
    bool FClosed = false;
    bool FOutlStoresLoaded = false;
    std::unique_ptr<TiPhoneServer> FiPhoneServer;
    std::unique_ptr<TAndroidServerExt> FAndroidServer;
    QString FAcceptedDevice, FDeviceUUID;
    bool FPhoneQuestionOpen = false;
};

// The mail account the wizard makes for a Google, iCloud or Microsoft
// account: Secret is the refresh token (OAuth) or the app password.
struct TWizardMailPreset {
    QString Email;
    int InProtocol = 1;
    QString InServer;
    int InPort = 993;
    int InSSL = 2;
    QString InLogin;
    QString InPass;
    QString OutServer;
    int OutPort = 0;
    int OutSSL = 0;
    QString OutLogin;
    QString OutPass;
    QString DisplayLogin;
};
TWizardMailPreset WizardMailPreset(TSyncType SyncType, const QString& Address, const QString& Secret, bool IMAPOnly);

bool ShowSyncWizard(int SyncType, int OnlyType);
// The connection name a server profile's run opens: the server (a leading
// "\\" dropped), a colon and the database path; a typed "\\host\C\path"
// is reduced as the run reduces it (ServerDatabaseName).
QString VexaServerConnectionName(const QString& Server, const QString& Database);
// A line of the "SyncWizard" log when [Sync] FullLogs is on.
void WizardLog(quint32 Id, const QString& Text);
// The file of that log; empty before its first line.
QString WizardLogFile();
// Closes that log (at program end); the next line starts a new file.
void CloseWizardLog();
