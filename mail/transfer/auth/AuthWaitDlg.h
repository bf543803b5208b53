#pragma once
// The small dialog that waits for a browser sign-in: it ends with OK at the
// first redirect its listener accepts or at a redirect handed over by a
// second start of the program ("TAuthWaitDlg"), and with Cancel by the
// user. FResult is the code of the redirect or the handed-over text. Owned
// by the caller of WaitForAuthCode; the listener stops with it.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class TAuthRedirectListener;

class TAuthWaitDlg : public QDialog {
public:
    // A redirect or hand-off that names a state must name ExpectedState.
    explicit TAuthWaitDlg(const QString& ExpectedState = QString(), QWidget* Parent = nullptr);
    ~TAuthWaitDlg() override;

    // The handed-over text is cut here.
    static constexpr int MaxHandOffText = 9999;

    // Listens on the loopback port; raises when it cannot be bound.
    void StartServer(quint16 Port);
    // What a hand-off does: the text (cut at a null or MaxHandOffText)
    // becomes the result and the dialog ends with OK; a text whose state
    // is another than ours is ignored (false).
    bool TakeHandOff(const QString& Text);

    QLabel* MainLbl;
    QPushButton* CancelBtn;
    TAuthRedirectListener* Server;
    QString FResult;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QString FExpectedState;
};
