#pragma once
// The update notice: one window per run with the history of the versions
// the user does not have yet and a button that opens the download page in
// the browser. The history is shown without scripts or remote content;
// its first "<!--" may give the window's size ("<!--640x480").

#include <QSize>
#include <QString>
#include <QWidget>

class QPushButton;
class QTextBrowser;

class TAutoUpdateForm : public QWidget {
public:
    TAutoUpdateForm(const QString& History, const QString& DownloadURL);
    QTextBrowser* Browser() const { return FBrowser; }
    QPushButton* DownloadButton() const { return FDownload; }
    const QString& DownloadURL() const { return FDownloadURL; }

private:
    QTextBrowser* FBrowser = nullptr;
    QPushButton* FDownload = nullptr;
    QString FDownloadURL;
};

// The size the history asks for: three characters after its first "<!--"
// the width, three after one further character the height, at 96 dots per
// inch, scaled to DotsPerInch and each capped at 80 % of the virtual
// screen. Invalid when the text has no "<!--" or the numbers do not read.
QSize UpdateNoticeSize(const QString& History, double DotsPerInch, const QSize& VirtualScreen);
// Makes the window on first use (later calls keep its first history) and
// shows it, restored when minimised.
void ShowUpdateNotice(const QString& History, const QString& DownloadURL);
// The window of this run, nullptr before the first notice.
TAutoUpdateForm* UpdateNoticeWindow();
void CloseUpdateNoticeForTesting();
