#pragma once
// THTMLEditFrame: the small HTML editor of signatures and canned responses.
// A formatting toolbar over the message windows' browser control in edit
// mode; it edits one HTML fragment (the body's inner HTML) whose inline
// pictures live in an attachment list the host owns and hands to Init.
// The frame registers that list with the "cid:" answerer while it shows a
// fragment, so the pictures show while editing. User-interface thread only.

#include "core/utils/Colors.h"

#include <QSet>
#include <QWidget>
#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QToolBar;
class QToolButton;
class TAttachmentList;
class TWebBrowser;

// Whether a colour emoji family is installed (the one the program's set-up
// installs); tests set the answer (a null hook: the font database decides).
bool EmojiFontInstalled();
void SetEmojiFontInstalledHook(std::function<bool()> Hook);

// The HTML the palette inserts for an emoji entry's name ("0001_1f600"):
// the code point in the "Segoe UI Emoji" face, which recipients on other
// systems read; here it is substituted by the installed emoji family.
QString EmojiInsertHTML(const QString& Name);

class THTMLEditFrame : public QWidget {
public:
    explicit THTMLEditFrame(QWidget* Owner = nullptr);
    ~THTMLEditFrame() override;

    TAttachmentList* FAttachments = nullptr;
    TColor FDefTextColor;
    TColor FLastFontColor;
    bool FSettingText = false;
    bool FShowing = false;
    std::function<void()> FOnChange;

    QToolBar* FormatTB;
    QComboBox* FontsCB;
    QComboBox* FontSizeCB;
    QAction *BoldA, *ItalicA, *UnderlineA, *LeftA, *CenterA, *RightA;
    QToolButton* FontColorMI;
    QMenu* FontColorPM;
    QAction *InsertImageA, *InsertHyperlinkA, *InsertSymbolA;
    QToolButton* EmojiSMI;
    QWidget* EmojiTP;
    QAction* EmojiA;
    TWebBrowser* HTMLEd;
    QMenu* EditPM;
    QAction *UndoA, *RedoA, *CutA, *CopyA, *PasteA, *PastePlainA, *SelectAllA;

    // The symbol dialog (the note editor's insert-symbol dialog): FontName in
    // and out, the chosen code point; false when cancelled. Tests replace it.
    static std::function<bool(QWidget* Owner, QString& FontName, int& Char)>& SymbolDialogHook();

    void Init(TAttachmentList* Attachments);
    void Done();
    QString Text();
    void SetText(const QString& Value);
    bool IsEmpty();

    // The placeholder of an empty fragment: a division in the default font
    // holding a zero-width space.
    QString PlaceholderHTML() const;

    void HTMLEdChange();
    void HTMLEdDisplayChanged();
    void UpdateActions();
    void FontsCBChange();
    void FontSizeCBChange();
    void ApplyFontColor(TColor Color);
    void FontColorDropDown();
    void CutCopy(bool Cut);
    void PasteClick();
    void PastePlainClick();
    void InsertSymbolClick();
    void EmojiCellClick(int Index);
    // Repeats Init's emoji test (the store's load ended).
    void UpdateEmojiButton();
    // The colour bar under the font-colour icon.
    QIcon FontColorIcon() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Local pictures the user put in become inline attachments of
    // FAttachments; nothing is deleted from the list here (the host drops
    // the ones no fragment uses when it stores).
    void ImagePass();
    void WaitNotBusy();

    QSet<QString> FUserFiles;
    bool FMouseDown = false;
};
