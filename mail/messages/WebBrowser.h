#pragma once
// TWebBrowser: the program's HTML view and editor control (composer editor,
// reader body, canned-response and template previews). It is the mail
// preview's view (TMailBrowser: one resource rule, no scripts, remote
// content only when allowed) with a document life cycle on top: a document
// is created on demand and waited for, the control switches between browse
// mode (read-only, links handed on) and edit mode (editable, carrying the
// spell checker's HTML-editor property), the HTML is read back with its
// head and signature marks, and key, mouse and change events reach the
// owner. Document completion arrives by a queued call, so Busy and the
// waits behave as with an asynchronous engine. Owned by its parent widget;
// user-interface thread only.

#include "core/utils/Colors.h"
#include "mail/window/MailBrowser.h"

#include <QColor>
#include <QList>
#include <QUrl>
#include <QMetaObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>

class QMimeData;
class QTextCursor;
class QTextDocument;
class TFindDialog;
class TWebBrowser;

// The alignment of the selection's paragraphs; JustifyNone is a paragraph
// without an alignment of its own.
enum TJustify : quint8 { JustifyNone, JustifyLeft, JustifyCenter, JustifyRight, JustifyFull };

// Why a document load is pending; dcrUndefined means idle.
enum TDHTMLEditDocumentCompleteReason : quint8 {
    dcrUndefined,
    dcrCreate,
    dcrTimeout,
    dcrLoadURL,
    dcrLoadFromFile,
    dcrStop,
    dcrClearUndo,
    dcrLoadURLError
};

// Told of every change of the document in edit mode; FCalling keeps the
// owner's OnChange from re-entering itself.
class TDHTMLEditChangeSink {
public:
    explicit TDHTMLEditChangeSink(TWebBrowser* Owner) : FOwner(Owner) {}
    void Notify();

    TWebBrowser* FOwner;
    bool FCalling = false;
};

class TWebBrowser : public TMailBrowser {
public:
    explicit TWebBrowser(QWidget* Parent = nullptr);
    ~TWebBrowser() override;

    TDHTMLEditDocumentCompleteReason FDocumentCompleteReason = dcrUndefined;
    // The wanted mode while no document exists or one is being created.
    bool FBrowseMode = true;
    // The next navigation is the program's own and goes through once.
    bool FDoNavigate = false;
    std::unique_ptr<TDHTMLEditChangeSink> FChangeSink;
    // The key code as the owner's key handler left it.
    int FCharCode = 0;
    // Handed the drops on the view when set (not owned).
    QObject* FDropTarget = nullptr;
    // Text colour of the host style sheet under FForcedBWColors.
    QColor FDefFontColor;
    // Body HTML kept across a re-creation of the view, put back into the
    // next document.
    QString FLastHTML;
    // Link clicks go on inside the control instead of being handed on.
    bool FDisableShellExecuteOnURL = false;

    // Selection or command state changed while no load is pending.
    std::function<void()> OnDisplayChanged;
    // The document changed (edit mode only).
    std::function<void()> OnChange;
    // Key events with the virtual-key number (VirtualKeyOfEvent) or, for
    // OnKeyUp, the typed character's code, as the spell checker and the
    // windows expect them: a handler that sets Key to 0 swallows the key,
    // one that changes it makes the document see the new key.
    std::function<void(int& Key, Qt::KeyboardModifiers Shift)> OnKeyDown;
    std::function<void(int& Key, Qt::KeyboardModifiers Shift)> OnKeyPress;
    std::function<void(int& Key, Qt::KeyboardModifiers Shift)> OnKeyUp;
    // Mouse events in the document's client coordinates.
    std::function<void(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint At)> OnMouseDown;
    std::function<void(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint At)> OnMouseUp;
    std::function<void(Qt::KeyboardModifiers Shift, QPoint At)> OnMouseMove;
    // A local picture file the user put into the document (picture dialog,
    // paste or drop of files), as a file path.
    std::function<void(const QString& Path)> OnPictureFile;
    // Hands a "file:" picture address the user put in to OnPictureFile.
    void NotePictureFile(const QString& URL);
    // Where a clicked link of a shown message goes (OpenMailLink when empty).
    std::function<bool(const QString& URL)> OnOpenLink;

    bool Busy() const { return FDocumentCompleteReason != dcrUndefined; }
    // The current document, created (as "about:blank") and waited for when
    // there is none; false at once while a load is pending.
    bool GetDOM(QTextDocument*& Document);
    bool HasDocument() const { return FHasDocument; }

    bool GetBrowseMode() const;
    void SetBrowseMode(bool Value);

    // The whole document as HTML with the head and signature marks of the
    // last write; clears Modified.
    QString Source();
    // Writes the document (under FForcedBWColors "color:windowtext" becomes
    // black), then the page colour check and the change hooks.
    void SetSource(const QString& HTML);
    // The text, variable links as their values.
    QString GetText() const;
    // The variables' style element in the head the document carries.
    bool HasVariablesStyle() const;
    void SetVariablesStyle(bool Value);
    bool GetModified() const;
    // Ignored while Busy.
    void SetModified(bool Value);
    // The body's background picture address.
    QString GetBackground() const;
    void SetBackground(const QString& URL);
    // The page's background colour as "#RRGGBB"; empty for none.
    QString GetBgColor() const;
    // The host style sheet under FForcedBWColors, empty otherwise.
    QString HostStyleSheet() const;

    // A navigation of the program's own, never cancelled.
    void Navigate(const QString& URL);
    // The navigation rule for a link: true when the navigation is cancelled.
    bool BeforeNavigate(const QString& URL);
    // The address a navigation that went on last went to.
    QString LastNavigation() const { return FLastNavigation; }

    // The zoom in percent; 0 without a document.
    int GetCurrentScale() const;
    // Waits while a load is pending, then zooms; the percent applied, 0
    // when it could not.
    int ScaleSet(int Percent);
    void ScaleReset() { ScaleSet(100); }
    bool Focused() const;
    // The source of the picture at a point; empty elsewhere.
    QString ImgAtPoint(int X, int Y) const;

    // The engine version the last created document reported.
    double EngineVersion() const { return FEngineVersion; }

    // --- editing commands ---------------------------------------------------
    // Each query answers whether its command can run now; every query is
    // false and every command does nothing (answering false) while Busy or
    // without a document. Formatting acts on the selection, or at a bare
    // caret on the text typed next.
    bool CanToggleBold() const;
    bool ToggleBold();
    // False for a selection whose parts disagree.
    bool GetBold() const;
    void SetBold(bool Value);
    bool CanToggleItalic() const;
    bool ToggleItalic();
    bool GetItalic() const;
    void SetItalic(bool Value);
    bool CanToggleUnderline() const;
    bool ToggleUnderline();
    bool GetUnderline() const;
    void SetUnderline(bool Value);
    bool CanToggleStrikeOut() const;
    bool ToggleStrikeOut();
    // The state at the selection's start.
    bool GetStrikeOut() const;
    void SetStrikeOut(bool Value);
    // Bullets (disc) and numbering (decimal) on the selected paragraphs.
    bool CanToggleBullets() const;
    bool ToggleBullets();
    bool GetBullets() const;
    void SetBullets(bool Value);
    bool CanToggleNumbering() const;
    bool ToggleNumbering();
    bool GetNumbering() const;
    void SetNumbering(bool Value);
    // Paragraph indentation, the list level inside a list.
    bool CanIncreaseIndentation() const;
    bool IncreaseIndentation();
    bool CanDecreaseIndentation() const;
    bool DecreaseIndentation();
    // Character formatting off the selection (links stay).
    bool CanRemoveFormat() const;
    bool RemoveFormat();
    bool CanSetFontName() const;
    // Empty when the selection's parts disagree.
    QString GetFontName() const;
    void SetFontName(const QString& Name);
    bool CanSetFontHTMLSize() const;
    // The HTML size 1 to 7 (HTMLFontSizePoints); 0 when the parts disagree.
    quint8 GetFontHTMLSize() const;
    void SetFontHTMLSize(quint8 Size);
    // Colours: clNone when none or the parts disagree. Writing clNone,
    // clDefault (and for the text colour clWindowText) removes the colour.
    TColor GetForeColor() const;
    void SetForeColor(TColor Color);
    TColor GetBackColor() const;
    void SetBackColor(TColor Color);
    // The page colour; clNone for none.
    TColor BgColor() const;
    void SetBgColor(TColor Color);
    bool CanInsertImage() const;
    bool CanPaste() const;
    bool PasteFromClipboard();
    bool CanCopy() const;
    // Copy and cut keep the HTML and put the text with one line break
    // between paragraphs.
    bool CopyToClipboard();
    bool CanCut() const;
    bool CutToClipboard();
    bool CanSelectAll() const;
    bool SelectAll();
    bool CanUndo() const;
    bool Undo();
    bool CanRedo() const;
    bool Redo();
    // The find dialog in find mode over this document.
    bool CanDisplayFindDialog() const;
    bool FindDialog();
    // One search step as the find dialog asks for it; true when found (the
    // match is selected).
    bool FindText(const QString& Text, bool MatchCase, bool WholeWord, bool Down);
    // The link dialog (Internet links): a link on the selection or a new
    // one at the caret.
    bool CanDisplayHyperlinkDialog() const;
    bool HyperlinkDialog();
    // Creates, changes or removes the link at the selection through the
    // link dialog (Internet links), owned by Owner or else by this editor's
    // window: a link around the selected text or a new one at the caret, a
    // link's address and text changed, a picture linked, a link removed
    // with its text kept. False when cancelled or without a document.
    bool EditHyperlink(QWidget* Owner = nullptr);
    // The picture dialog (file, alternate text, width).
    bool CanDisplayPictureDialog() const;
    bool PictureDialog();
    bool CanJustifyNone() const;
    bool CanJustifyLeft() const;
    bool CanJustifyCenter() const;
    bool CanJustifyRight() const;
    bool CanJustifyFull() const;
    TJustify GetJustify() const;
    void SetJustify(TJustify Value);
    bool CanFind() const { return !Busy(); }
    // Cursor positions (a paragraph break counts one); -1 without a
    // document and, for SelStart, while a picture alone is selected. A
    // write is clamped to the text and reads back as written.
    int GetSelStart() const;
    void SetSelStart(int Value);
    int GetSelLength() const;
    void SetSelLength(int Value);
    // The selected text, paragraphs separated by "\n"; a write replaces it.
    QString GetSelText() const;
    void SetSelText(const QString& Value);
    // The selection as HTML (its text when it carries no formatting); a
    // write is InsertHTML.
    QString GetSelHTML() const;
    void SetSelHTML(const QString& Value) { InsertHTML(Value); }
    bool CanInsertHTML() const;
    // The fragment over the selection in one undo step; false in browse
    // mode or without a document.
    bool InsertHTML(const QString& HTML);
    bool CanClearUndo() const;
    // Empties the undo history; the selection stays.
    bool ClearUndo();
    // A picture (or a whole table) alone is selected.
    bool IsControlSelection() const;

protected:
    QString DocumentHTML(const QString& HTML) const override;
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    // Variable links travel as their anchors, so a cut and paste or a drag
    // moves them as one piece.
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* Source) override;
    bool canInsertFromMimeData(const QMimeData* Source) const override;

private:
    friend class TDHTMLEditChangeSink;
    void StartNavigation(const QString& URL);
    void NavigateComplete();
    void DocumentComplete();
    void SetDesignMode(bool Edit);
    void HookDocumentEvents();
    void HookChangeLog();
    void WriteDocument(const QString& HTML);
    void InsertHTMLAt(QTextCursor& Cursor, const QString& HTML);
    // The local picture files of a paste or drop without markup.
    static QList<QUrl> PictureFiles(const QMimeData* Source);
    void SaveBodyForRecreation();

    bool Editable() const;
    bool Readable() const;
    bool ToggleCharFormat(int Which);
    bool GetCharState(int Which) const;
    void SetCharState(int Which, bool Value);
    bool ToggleList(int Style);
    bool GetListState(int Style) const;
    void SetListState(int Style, bool Value);
    bool CanJustifyText() const;
    bool PutSelectionOnClipboard(const QString& Text);

    TFindDialog* FFindDialog = nullptr;
    bool FHasDocument = false;
    bool FNavigationError = false;
    QString FHead;
    QString FLastNavigation;
    double FEngineVersion = 0;
    QMetaObject::Connection FChangeConnection;
};

// The point sizes of the HTML font sizes 1 to 7.
extern const int HTMLFontSizePoints[7];
// The HTML size (1 to 7) nearest to a point size; 0 for none.
int HTMLFontSizeOfPoints(double Points);

// The user agent the control reports (the engine-11 form).
QString WebBrowserUserAgent();
// The engine version in a user agent: the number after "MSIE " or "rv:" up
// to the next ";" (or ")"); 0 when there is none or it is malformed.
double GetIEVersion(const QString& UserAgent);
// "#RRGGBB" in upper-case hexadecimal.
QString ColorToHTMLColor(const QColor& Color);
// The reverse: an invalid colour (none) for text that is empty, does not
// begin with "#" or holds no hexadecimal number.
QColor HTMLColorToColor(const QString& Text);
// Picture widths in percent of the page, which QTextDocument cannot hold:
// the percentages of the picture tags of HTML in order (0 for a tag without
// one, -1 for a width that is no number: the picture keeps its own size;
// empty when every tag gives 0); given to the pictures of [From, To) of a
// document read from those tags (when the counts agree) with a display
// width after PageWidth; and written back into the document's HTML.
QList<int> RelativeImageWidths(const QString& HTML);
void ApplyRelativeImageWidths(QTextDocument* Document, int From, int To, const QList<int>& Percents, int PageWidth);
QString WriteRelativeImageWidths(const QTextDocument* Document, const QString& HTML);
// QTextDocument gives the first paragraph of a quotation its depth only:
// MarkQuotations puts marks at the ends of each quotation of HTML, from
// which ApplyQuotationMarks gives every paragraph of the document read
// from it its depth, the marks taken out again.
QString MarkQuotations(const QString& HTML);
void ApplyQuotationMarks(QTextDocument* Document);
// A document's HTML as Write gives it, with its quoted paragraphs inside
// blockquote elements of the program's quotation style (QTextDocument
// writes them as indented paragraphs); paragraphs of lists and tables
// count as outside a quotation.
QString WriteQuotations(const QTextDocument* Document, const std::function<QString(const QTextDocument*)>& Write);
// Saved document bytes as text: a UTF-16 little-endian mark, a UTF-8 mark,
// else the system ANSI code page.
QString DecodeSavedHTML(const QByteArray& Bytes);
