#pragma once
// TDropBoxWizardDialog: connects the program to the user's Dropbox and
// chooses the name a database is kept under there. Page 1 waits for the
// authorisation: a normal install registers the "vexa-auth" URL protocol
// while the wizard is open and gets the redirect from a second program
// start; a packaged install lets the user paste the code. Page 2 proposes
// a name not taken in the program's Dropbox folder.

#include <QDialog>
#include <QStringList>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QWidget;
class TDropbox;

class TDropBoxWizardDialog : public QDialog {
public:
    TDropBoxWizardDialog(bool NewFile, const QString& FileName, QWidget* Parent = nullptr);
    ~TDropBoxWizardDialog() override;

    const QString& FileName() const { return FFileName; }
    const QString& RefreshToken() const { return FRefreshToken; }
    int Page() const;
    TDropbox& Client() { return *FDropBox; }

    void UpdateBtn();
    void AllowBtnClick();
    void NextBtnClick();
    void PrevBtnClick();
    // The redirect a second program start handed over.
    qint64 WMCopyData(const QString& Text);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool HandleBadRequest(const std::exception& Error);
    void ProposeName();

    QWidget* Panel1;
    QListWidget* StepsLB;
    QStackedWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QLabel* Label1;
    QLabel* Label2;
    QWidget* CodePan;
    QLabel* UploadLab;
    QPushButton* AllowBtn;
    QLineEdit* CodeEd;
    QLabel* Label3;
    QLabel* Label5;
    QLabel* Label4;
    QLineEdit* DBNameEd;
    QLabel* Label6;
    QPushButton* PrevBtn;
    QPushButton* NextBtn;
    QPushButton* CancelBtn;

    bool FNewFile;
    QString FFileName;
    std::unique_ptr<TDropbox> FDropBox;
    QString FRefreshToken;
    QStringList FDropBoxFiles;
    QString FUsedCode;
    bool FShown = false;
    bool FBusy = false;
};

// FileName: the open database's file name without folder for a move, empty
// for a new database. On OK FileName is the chosen Dropbox name (with
// ".vexa"), Token empty and RefreshToken the wizard's authorisation.
bool ShowDropboxWizard(bool NewFile, QString& FileName, QString& Token, QString& RefreshToken);
