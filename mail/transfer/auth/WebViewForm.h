#pragma once
// The sign-in window. There is no embedded browser: the window opens the
// provider's sign-in page in the desktop's browser, shows its address as a
// link, and takes the end of the sign-in from the text the user pastes (the
// final address, the page's title or the bare code the provider shows),
// from a redirect its loopback listener catches while it is open, and from
// a redirect a second start of the program hands over. Each text runs the
// code check; a refusal ("access_denied") ends it with Cancel, as closing
// does. One class serves the Graph, OneDrive, WebView2 and Toodledo
// callers, which differ in caption and size. Owned by its caller.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TAuthRedirectListener;
class TLog;

enum TWebViewVariant { wvGraph, wvOneDrive, wvWebView2, wvToodledo };

class TWebViewForm : public QDialog {
public:
    TWebViewForm(TWebViewVariant Variant, const QString& URL, QWidget* Parent = nullptr);
    ~TWebViewForm() override;

    // The code of the first text that holds one ("?code=" or "&code=", found
    // in any case, the value in its own case up to the next "&"); a text
    // whose state is not the sign-in's is no code. False when none was
    // caught or one is held already.
    bool CheckForCode(const QString& Text);
    // The handling of every text that arrives: a code ends with OK, a
    // refusal with Cancel. Pasted: a lone word is taken as the bare code.
    void HandleText(const QString& Text, bool Pasted);

    TWebViewVariant Variant() const { return FVariant; }
    QLineEdit* CodeEdit() const { return FCodeEdit; }
    // The listener that catches a loopback redirect; null when the sign-in
    // returns elsewhere or its port is taken.
    TAuthRedirectListener* Listener() const { return FListener; }

    QString FURL;
    QString FCode;
    TLog* FLog = nullptr;
    bool FChecking = false;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void OpenInBrowser();

    TWebViewVariant FVariant;
    QString FExpectedState;
    QLabel* FInfoLabel;
    QLabel* FLinkLabel;
    QLineEdit* FCodeEdit;
    QPushButton* FOpenButton;
    QPushButton* FContinueButton;
    QPushButton* FCancelButton;
    TAuthRedirectListener* FListener = nullptr;
    bool FOpened = false;
};
