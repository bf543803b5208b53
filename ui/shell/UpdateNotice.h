#pragma once
// The update notice: one window per run with the history of the versions
// the user does not have yet, a progress bar and a button that downloads
// the new version's file into the user's download folder (nothing fetched
// is ever run; the notice offers to show the folder). The history is shown
// without scripts or remote content; its first "<!--" gives the window's
// size ("<!--640x480").

#include <QSize>
#include <QString>
#include <QWidget>

class QProgressBar;
class QPushButton;
class QTextBrowser;

class TAutoUpdateForm : public QWidget {
public:
    // Throws EVexaError when the history's size comment does not read.
    TAutoUpdateForm(const QString& History, const QString& FileURL);
    ~TAutoUpdateForm() override;

    QTextBrowser* Browser() const { return WebBrowser1; }
    QPushButton* DownloadButton() const { return DownloadBtn; }
    const QString& DownloadURL() const { return FFileURL; }

    void DownloadBtnClick();
    void CancelBtnClick();
    void LanguageChanged();
    // The file a download of FileURL is saved as: the URL's file name in
    // the download folder (empty when the URL names no file).
    static QString DownloadTarget(const QString& FileURL);
    // Tests: the folder downloads go to instead of the user's download folder.
    static QString FDownloadFolder;

    QTextBrowser* WebBrowser1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* DownloadBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QString FFileURL;
    bool FDownloading = false;
    bool FCancelled = false;

protected:
    void closeEvent(QCloseEvent* Event) override;
    bool event(QEvent* Event) override;
};

// The size the history asks for: three characters after its first "<!--"
// the width, three after one further character the height, at 96 dots per
// inch, scaled to DotsPerInch and each capped at 80 % of the virtual
// screen. Invalid when the text has no "<!--" or the numbers do not read.
QSize UpdateNoticeSize(const QString& History, double DotsPerInch, const QSize& VirtualScreen);
// Makes the window on first use (later calls keep its first history) and
// shows it, restored when minimised. A malformed size comment raises
// EVexaError and leaves no window.
void ShowUpdateNotice(const QString& History, const QString& DownloadURL);
// The window of this run, nullptr before the first notice and after it closed.
TAutoUpdateForm* UpdateNoticeWindow();
void CloseUpdateNoticeForTesting();

// The program's question with the program title as caption, no check box
// and two buttons captioned with the language texts given (0: Yes and No).
// 1 for the first button, 7 for the second.
int AskInstallUpdate(const QString& Text, int FirstButtonText, int SecondButtonText);

// Positive when VersionText names a newer version than the running
// program, 0 when the same, negative when older.
int CompareWithProgramVersion(const QString& VersionText);
