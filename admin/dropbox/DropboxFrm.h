#pragma once
// TDropboxForm: the progress window of one transfer of a Dropbox-kept
// database. It starts the transfer thread it owns when shown, shows the
// thread's status record every 250 ms, closes the client's connection when
// the user cancels and closes itself when the thread has finished: OK for
// success (also when there was nothing to do), Cancel for a failure or a
// cancel. The window menu offers no Close.

#include "admin/dropbox/DropboxThread.h"

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TDropboxForm : public QDialog {
public:
    explicit TDropboxForm(std::unique_ptr<TDropboxThread> Thread, QWidget* Parent = nullptr);
    // Frees the thread after it has ended.
    ~TDropboxForm() override;
    TDropboxThread& Thread() { return *FThread; }
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void reject() override;

private:
    void FormShow();
    void Timer1Timer();

    QLabel* StatusLab;
    QProgressBar* ProgressBar1;
    QPushButton* CancelBtn;
    QTimer* Timer1;
    std::unique_ptr<TDropboxThread> FThread;
    quint32 FCancelClick = 0;
    bool FClosing = false;
};

// Runs the transfer with its progress window; Token, TokenRefresh and
// Revision come back after a failure or a cancel too. True when the window
// closed with OK.
bool RunDropboxTransfer(const QString& LocalFileName, const QString& DropboxFileName, QString& Token,
                        QString& TokenRefresh, QString& Revision, TDropboxOperation Operation);
bool UploadToDropbox(const QString& LocalFileName, const QString& DropboxFileName, QString& Token,
                     QString& TokenRefresh, QString& Revision);
bool DownloadFromDropbox(const QString& LocalFileName, const QString& DropboxFileName, QString& Token,
                         QString& TokenRefresh, QString& Revision);
