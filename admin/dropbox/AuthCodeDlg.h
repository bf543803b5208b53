#pragma once
// The authorisation-code window (class TGoogleCodeDialog) the cloud clients
// share. A packaged install shows the authorisation address and lets the
// user paste the code the service's page shows; otherwise the window
// registers the "vexa-auth" URL protocol while it is open, opens the address
// in the browser and waits for the redirect that a second program start
// hands over.

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The code of a redirect text: after "code=" (found in any case) up to the
// next "&", with its letters as handed over; empty without "code=". Texts
// beyond 10,000 characters are looked at up to there.
QString ExtractAuthCode(const QString& RedirectText);

class TGoogleCodeDialog : public QDialog {
public:
    TGoogleCodeDialog(const QString& URL, QWidget* Parent = nullptr);
    ~TGoogleCodeDialog() override;
    QString Code() const;
    // The hand-off of a redirect (the receiver's text).
    qint64 ReceiveRedirect(const QString& Text);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QString FURL;
    QString FCode;
    bool FRedirect;
    bool FOpened = false;
    QLabel* FTextLab;
    QLineEdit* FCodeEd;
    QPushButton* FOKBtn;
};

// Opens an authorisation page in the browser (OpenLink); tests put a
// recorder in place.
void OpenAuthorizationPage(const QString& URL);
void SetAuthorizationPageOpener(std::function<void(const QString& URL)> Opener);

// Runs Work on a worker thread while a local event loop keeps the windows
// painted and answers calls the worker makes to the user-interface thread;
// Work's exception is raised here.
void RunOffUserInterfaceThread(const std::function<void()>& Work);

// User-interface thread: the window, modal; true with Code on OK.
bool ShowAuthCodeDialog(const QString& URL, QString& Code);
// Any thread: ShowAuthCodeDialog on the user-interface thread (or the
// handler tests install), waiting for its answer.
bool RequestAuthorizationCode(const QString& URL, QString& Code);
void SetAuthCodeRequestHandler(std::function<bool(const QString& URL, QString& Code)> Handler);
