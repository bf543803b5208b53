#pragma once
// The proxy page (the proxy every web client of the program uses) and the
// Google Meet page (the authorisation to create meeting links) of the
// options dialog. The handler object is a child of the dialog; the Meet
// account stays in the dialog's FGoogleMeetToken and FGoogleMeetEMail until
// OK, the sign-in itself is the calendar module's (TasksFormParts()).

#include <QObject>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TOptionsDialog;
class TOptionsPage;

class TProxyMeetPages : public QObject {
public:
    explicit TProxyMeetPages(TOptionsDialog& Dialog);

    // The proxy page.
    QCheckBox* ProxyCB = nullptr;
    QGroupBox* ProxyGB = nullptr;
    QLineEdit* ProxyHostEd = nullptr;
    QLineEdit* ProxyPortEd = nullptr;
    QComboBox* ProxyTypeCB = nullptr;
    QCheckBox* ProxyAuthCB = nullptr;
    QWidget* Panel5 = nullptr;
    QLineEdit* ProxyUserNameEd = nullptr;
    QLineEdit* ProxyPassEd = nullptr;
    void ProxyCBClick();
    void ProxyTypeCBChange();
    void ProxyAuthCBClick();

    // The Google Meet page.
    QLabel* GoogleMeetingLbl = nullptr;
    QLabel* GoogleMeeting2Lbl = nullptr;
    QPushButton* GoogleMeetingAuthBtn = nullptr;
    QPushButton* GoogleMeetingUnauthBtn = nullptr;
    void UpdateGoogleMeetState();
    void GoogleMeetingAuthBtnClick();
    void GoogleMeetingUnauthBtnClick();
    // The first time the page is shown: a remembered authorisation that is
    // no longer valid is dropped from the dialog's copy.
    void CheckGoogleMeetToken();

    void BuildProxyPage(TOptionsPage& Page);
    void BuildGoogleMeetPage(TOptionsPage& Page);

private:
    bool ProxySOCKS4() const;
    // Runs a calendar hook on the dialog's copy of the account: the hooks
    // work on the account the program holds, which gets its own values
    // back afterwards, so Cancel leaves it as it was.
    template <class F> bool OnDialogAccount(const F& Hook);

    TOptionsDialog& FDialog;
    bool FMeetChecked = false;
};

// The Meet account the calendar hooks read and write: the main window's
// fields, or, without a main window, this unit's own pair.
struct TGoogleMeetAccountRef {
    QString& RefreshToken;
    QString& EMail;
};
TGoogleMeetAccountRef OptionsGoogleMeetAccount();

void BuildProxyPage(TOptionsDialog& Dialog, TOptionsPage& Page);
void BuildGoogleMeetPage(TOptionsDialog& Dialog, TOptionsPage& Page);
// The handlers of the dialog's proxy and Meet pages; none before BuildPages.
TProxyMeetPages* ProxyMeetPagesOf(const TOptionsDialog& Dialog);
