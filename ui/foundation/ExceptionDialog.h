#pragma once
// The crash report window: the error report of an exception that escaped on
// the user-interface thread, with links to open or copy it and a button that
// hands it to the user's mail program. At most one exists; ShowException
// owns it for the time it is shown.

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QString>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

class TExceptionDialog : public QDialog {
public:
    explicit TExceptionDialog(QWidget* parent = nullptr);
    ~TExceptionDialog() override;

    // Shows the report modally; ReportShowing is set for the whole call and
    // PrevExceptions gains the report's first line when the window closes.
    static void ShowException(const QString& report, const QString& fileName);
    // The open report window, or none.
    static TExceptionDialog* Showing();
    // The application's standard error message box.
    static void ShowErrorBox(const QString& message);
    // Installs this window, the message box and the widget style's name as
    // the error report's window seam.
    static void Install();
    // How the view link opens the error log (the desktop's viewer unless a
    // test replaces it).
    static std::function<void(const QString& fileName)> OpenLogFile;

    void FormShow();
    void FormPaint();
    void ViewLabClick();
    void CopyLabClick();
    void SendBtnClick();

    QLabel* Label1;
    QLabel* Label2;
    QWidget* PaintBox1;
    QLabel* MemoLab;
    QPlainTextEdit* DetailsMemo;
    QLabel* ViewLab;
    QLabel* CopyLab;
    QPushButton* SendBtn;
    QPushButton* CloseBtn;
    QList<QPixmap> ImageIL;
    QString FFileName;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
