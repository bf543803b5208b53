/*
 * Runs one transfer from the user interface's side. RunDropboxTransfer builds the worker thread,
 * gives it to the form and enters a modal loop, while a timer copies the worker's status record to
 * the label and the bar. Cancelling only sets a flag in that record; a later tick closes the
 * connection, and the dialog ends once the worker reports that it has finished. FClosing is the
 * gate for this: until it is set, neither a close event nor Escape ends the dialog.
 */
#include "admin/dropbox/DropboxFrm.h"

#include "core/settings/Folders.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

TDropboxForm::TDropboxForm(std::unique_ptr<TDropboxThread> Thread, QWidget* Parent)
    : QDialog(Parent), FThread(std::move(Thread)) {
    setObjectName(QStringLiteral("DropboxForm"));
    // No Close on the window menu: the transfer ends by itself or by Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(ScaleByDPI(297), ScaleByDPI(110));
    StatusLab = new QLabel(this);
    StatusLab->setObjectName(QStringLiteral("StatusLab"));
    StatusLab->setGeometry(ScaleByDPI(12), ScaleByDPI(10), ScaleByDPI(273), ScaleByDPI(18));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(ScaleByDPI(12), ScaleByDPI(34), ScaleByDPI(273), ScaleByDPI(18));
    ProgressBar1->setTextVisible(false);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    SetTag(CancelBtn, -11);
    CancelBtn->setGeometry(ScaleByDPI(111), ScaleByDPI(70), ScaleByDPI(75), ScaleByDPI(25));
    connect(CancelBtn, &QPushButton::clicked, this, &TDropboxForm::CancelBtnClick);
    Timer1 = new QTimer(this);
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, &TDropboxForm::Timer1Timer);
}

TDropboxForm::~TDropboxForm() {
    // The tick handler reads FThread, so the timer stops before the thread is freed below.
    Timer1->stop();
    // A running transfer is told to stop and its connection closed first.
    if (TStatusPtr status = FThread->Status()) status->Cancel = true;
    FThread->CloseConnection();
    // The thread's destructor waits for run() to return, so this line can block until the worker
    // has wound up.
    FThread.reset();
}

void TDropboxForm::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    FormShow();
}

void TDropboxForm::FormShow() {
    // A show event can come more than once; a thread that runs or has finished is not started
    // again.
    if (FThread->isRunning() || FThread->Finished()) return;
    LocalizeComponent(this);
    setWindowTitle(ProgramTitle);
    CancelBtn->setText(GetLangStr(11));
    FThread->start();
    Timer1->start();
}

void TDropboxForm::closeEvent(QCloseEvent* Event) {
    if (!FClosing) {
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}

void TDropboxForm::reject() {
    // Escape cancels like the button; the window closes when the thread ends.
    if (FClosing)
        QDialog::reject();
    else
        CancelBtnClick();
}

void TDropboxForm::CancelBtnClick() {
    TStatusPtr status = FThread->Status();
    if (status && !status->Cancel) {
        status->Cancel = true;
        FCancelClick = quint32(QDateTime::currentMSecsSinceEpoch());
    } else if (!status) {
        // Without a status record there is no flag to set, so the dialog ends at once and
        // RunDropboxTransfer winds up the worker.
        FClosing = true;
        done(QDialog::Rejected);
    }
}

void TDropboxForm::Timer1Timer() {
    try {
        if (TStatusPtr status = FThread->Status()) {
            StatusLab->setText(status->Text());
            // A range of 0 to 0 would turn the bar into a busy indicator, hence at least 1. The
            // maximum goes first because QProgressBar ignores a value outside its range: 5 of 10
            // MiB arrives as 5120 of 10240, and 5120 would be dropped while the maximum was still
            // 1.
            ProgressBar1->setMaximum(qMax(1, status->Max.load()));
            ProgressBar1->setValue(status->Pos);
            // Closing the connection ends the request at once.
            if (status->Cancel && FThread->HasClient()) FThread->CloseConnection();
        }
        if (FThread->Finished()) {
            Timer1->stop();
            FClosing = true;
            done(FThread->Cancelled() || !FThread->ErrorMessage().isEmpty() ? QDialog::Rejected : QDialog::Accepted);
        }
    } catch (const std::exception&) {
        // Qt does not support exceptions that leave a slot, so a failing tick ends the dialog as a
        // cancel, and the stopped timer cannot repeat it.
        Timer1->stop();
        FClosing = true;
        done(QDialog::Rejected);
    }
}

bool RunDropboxTransfer(const QString& LocalFileName, const QString& DropboxFileName, QString& Token,
                        QString& TokenRefresh, QString& Revision, TDropboxOperation Operation) {
    auto thread =
        std::make_unique<TDropboxThread>(LocalFileName, DropboxFileName, Token, TokenRefresh, Revision, Operation);
    // Stays valid after the move, since the form owns the thread until form.reset().
    TDropboxThread* raw = thread.get();
    auto form = std::make_unique<TDropboxForm>(std::move(thread));
    const int result = ShowModalLoop(form.get());
    if (!raw->Finished()) {
        if (TStatusPtr status = raw->Status()) status->Cancel = true;
        raw->CloseConnection();
    }
    // run() stores the tokens near its end, so the results are read only after it has returned.
    raw->wait();
    // Comes back empty after a run, because the worker clears the old token whatever the outcome.
    Token = raw->Token();
    TokenRefresh = raw->TokenRefresh();
    Revision = raw->Revision();
    form.reset();
    return result == QDialog::Accepted;
}

bool UploadToDropbox(const QString& LocalFileName, const QString& DropboxFileName, QString& Token,
                     QString& TokenRefresh, QString& Revision) {
    return RunDropboxTransfer(LocalFileName, DropboxFileName, Token, TokenRefresh, Revision, doUpload);
}

bool DownloadFromDropbox(const QString& LocalFileName, const QString& DropboxFileName, QString& Token,
                         QString& TokenRefresh, QString& Revision) {
    return RunDropboxTransfer(LocalFileName, DropboxFileName, Token, TokenRefresh, Revision, doDownload);
}
