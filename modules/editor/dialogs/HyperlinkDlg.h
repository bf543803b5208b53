#pragma once
// The hyperlink dialog: the text of a link and its target, which is an item
// of the database (chosen with the link picker), an Internet address or a
// file. Used by the note editor, the rich-text fields and the composer.
//
// Hooks and the unit that fills each ("tests only": set by tests alone,
// the program runs the default):
//   SetSelectItemLinksHook: app/Program.cpp

#include "ui/foundation/Forms.h"

#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;

// The link picker of the tags and links module: Link preselects an item,
// at most MaxCount items may be chosen. On OK Titles holds the chosen
// items' titles as one comma text and Links their links, one per line.
// False when cancelled or refused.
using TSelectItemLinksHook =
    std::function<bool(QWidget* Owner, const QString& Link, int MaxCount, QString& Titles, QString& Links)>;
// Until a picker is installed the item page cannot browse.
void SetSelectItemLinksHook(TSelectItemLinksHook Hook);
bool HasSelectItemLinksHook();

class THyperlinkDialog : public TParentModalForm {
public:
    explicit THyperlinkDialog(QWidget* Owner = nullptr);

    // The text still follows the chosen items or the target.
    bool FChangeText = false;
    // The target at the last change of any field.
    QString FOldTarget;
    // The titles last picked, as one comma text.
    QString FCommaText;

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
    QRadioButton *ItemRB, *InternetRB, *FileRB;
    QLineEdit* TextEd;
    QStackedWidget* PageControl1;
    QWidget *ItemTS, *InternetTS, *FileTS;
    QLineEdit *ItemLinkEd, *IntLinkEd, *FileNameEd;
    QPushButton *BrowseBtn, *TestBtn, *FileBrowseBtn;
    QPushButton *OKBtn, *CancelBtn;

    void RBClick();
    void TextChange();
    void BrowseBtnClick();
    void TestBtnClick();
    void FileBrowseBtnClick();

    // The link field of the page shown.
    QString CurrentTarget() const;
    // Puts the opening values in, as the dialog opens with them.
    void Prepare(const QString& Text, const QString& Target, bool OnlyInternet);
    // The values OK gives, normalised.
    void GetResult(QString& Text, QString& Target) const;

    // The page shown when the dialog was last closed with OK (0 item, 1
    // Internet, 2 file); kept for the program's run only.
    static int RememberedPage;
    // The folder of the program file; tests replace it.
    static std::function<QString()> ProgramFolder;
    // The link a chosen file name gets: the bare name inside the program's
    // folder, the full name elsewhere; a name that is no file gives its folder.
    static QString FileLinkFor(const QString& FileName);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void SetLocked(bool Locked);
    void FocusLinkField();
};

// True after OK: Text and Target are the link's text and target (several
// items: their titles as a comma text and their links joined by ", ").
// Cancel leaves both alone. OnlyInternet allows Internet addresses only.
bool ExecuteHyperlinkDialog(QWidget* Owner, QString& Text, QString& Target, bool OnlyInternet);
