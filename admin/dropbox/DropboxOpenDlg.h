#pragma once
// TDropBoxOpenDialog: lists the databases (".vexa" files) kept in the root
// of the program's Dropbox folder and lets the user pick one. The listing
// runs when the dialog first shows, on a worker while the dialog keeps
// painting; a refused refresh token is renewed once per dialog.

#include <QDialog>
#include <exception>
#include <memory>

class QPushButton;
class QTimer;
class QTreeWidget;
class TDropbox;
class TDFileInfo;

// The Dropbox state of the open database as the main window holds it.
struct TDropboxOpenState {
    QString OldToken;     // a token of an earlier scheme: not used, cleared
    QString RefreshToken; // in and out
    QString DropboxName;  // the open database's Dropbox name
};

class TDropBoxOpenDialog : public QDialog {
public:
    TDropBoxOpenDialog(TDropboxOpenState& State, QWidget* Parent = nullptr);
    ~TDropBoxOpenDialog() override;

    // The focused entry's path, empty without one.
    QString ChosenPath() const;
    bool Loaded() const { return FLoaded; }
    bool Failed() const { return FError; }
    int EntryCount() const;
    // An error that ended the listing and passes on to the caller.
    std::exception_ptr Failure() const { return FFailure; }
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormActivate();
    void List();
    void Timer1Timer();
    void FilesVTFocusChanged();
    void FilesVTPaintBackground();

    QTreeWidget* FilesVT;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QTimer* Timer1;
    std::unique_ptr<TDropbox> FDropBox;
    bool FLoaded = false;
    bool FError = false;
    bool FActivated = false;
    TDropboxOpenState& FState;
    std::exception_ptr FFailure;
};

// The chosen entry's lower-case Dropbox path ("/home.vexa"), empty on
// Cancel; an error of the listing other than a refused authorisation is
// raised after the dialog closed.
QString ShowDropboxOpenDialog(TDropboxOpenState& State);
