#pragma once
// The subscription to an iCalendar feed: the dialog that takes the feed's
// address, name, colour and options and tests the address (a short probe
// download that looks for the calendar and its name, asking for a login
// when the server wants one), and SubscribeICalFeed, which shows it and
// makes the feed's sync profile.

#include "ui/foundation/Forms.h"

#include <QElapsedTimer>
#include <QString>

class QBuffer;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class TDB;
class TEdit;
class TThreadParamList;

class TiCalFeedDialog : public TParentModalForm {
public:
    // DB: the connection whose profiles a new address must not repeat.
    explicit TiCalFeedDialog(TDB& DB, QWidget* Owner = nullptr);
    ~TiCalFeedDialog() override;

    TEdit* URLEd;
    TEdit* NameEd;
    QComboBox* TaskBackgrCB;
    QWidget* AdvancedPnl;
    QCheckBox* RemAlertsCB;
    QCheckBox* RemAttachmentsCB;
    QComboBox* RefreshCB;
    QLabel* AdvLbl;
    QFrame* LineSh;
    QToolButton* CollBTN;
    QWidget* Shape1;
    QWidget* ButtonPnl;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The probe's download so far (UTF-8), the calendar name it found, when
    // it started, whether the address gave a calendar.
    QBuffer* FStream;
    QString FCalName;
    QElapsedTimer FStartedTick;
    bool FCalendarFound = false;
    int FFullHeight = 0;
    int FSmallHeight = 0;
    // The login the server asked for during the probe.
    QString FLogin;
    QString FPassword;

    // The chosen colour (red in the low byte) and refresh interval in minutes.
    qint32 SelectedColor() const;
    int RefreshMinutes() const;
    bool AdvancedOpen() const;

    // Tests the address: the calendar's name from the feed (may be empty);
    // sets FCalendarFound. A duplicate of a stored profile's address (same
    // letter case) shows text 1131; a document that is no calendar text 1122.
    QString CheckFeedURL(const QString& URL);
    // Runs on every piece the probe receives; false ends the download once
    // the name was found or 2000 ms have passed. Final: the download ended,
    // an unfinished last line counts too.
    bool ProbeWork(bool Final);

    void FormShow();
    void CollBTNClick();
    void TaskBackgrCBSelect();
    void URLEdChange();
    void NameEdChange();
    void URLEdExit();
    void OKBtnClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void done(int Result) override;

private:
    // Escape, Enter and the address's exit; true when the key was taken.
    bool FormKeyDown(int Key);
    void FormCloseQuery();
    void UpdateOKBtn();
    void LayOut();
    TDB* FDB;
    bool FShown = false;
    bool FClosing = false;
    bool FChecking = false;
    bool FOpen = true;
};

// Shows the dialog (URL in the address edit when given). On OK a profile of
// sync type 26 is added to ProfileList, which the caller stores; without
// one it is stored at once on the main connection and its first run is
// started. True when a profile was made.
bool SubscribeICalFeed(const QString& URL, TThreadParamList* ProfileList = nullptr);
// The same on DB instead of the main connection.
bool SubscribeICalFeed(TDB& DB, const QString& URL, TThreadParamList* ProfileList);
