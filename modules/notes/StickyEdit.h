#pragma once
// The compact rich-text editor of a sticky window: character styles toggled
// by shortcut, a font-size ladder, indentation, bullet and numbered lists,
// check-box lists that strike out ticked lines, a line typed as dashes,
// insert and overwrite modes, automatic links with hints and Ctrl/Alt-click,
// tag completion after "#" and item-link completion after "@", a paste that
// understands item links and bare bitmaps, date and time insertion and live
// spelling with suggestions in its context menu. It saves its window when
// the focus leaves for another window and shows scroll bars only while it
// has the focus. The window owns it.

#include "ui/foundation/richtext/RichViewEdit.h"

#include <QColor>
#include <QPointer>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class TPopListForm;
class TStickForm;
class TVexaSearchInfoList;
struct TPopListEntry;

// Style conversion codes of the sticky commands.
enum TStickyConversion {
    scBold = 450, scItalic = 451, scUnderline = 452, scStrike = 475, scFontColor = 455, scSizeUp = 503,
    scSizeDown = 504, scIndentDec = 463, scIndentInc = 464
};

class TStickyEdit : public TRichViewEdit {
public:
    TStickyEdit(TStickForm* Form, QWidget* Parent);
    ~TStickyEdit() override;

    // ---- commands ----
    // Bold, italic, underline, strike: flips the window's own toggle state
    // and applies it (the first Ctrl+B after loading always makes bold).
    void ToggleFontStyle(int Code);
    // One ladder size larger (503) or smaller (504).
    void ChangeSize(int Code);
    // The list level in a list, else the left indent by 20 (0..200).
    void Indent(bool More);
    void BulletsExecute();
    void NumberingExecute();
    void ChBoxesExecute();
    bool CaretInBullets() const;
    bool CaretInNumbering() const;
    // Inserts the clipboard as the sticky paste does.
    void PasteClipboard();
    // Pastes the clipboard as plain text.
    void PastePlainClipboard();
    // Inserts the date and time (with the format dialog or in the last
    // chosen format) into the page rename field when it has the focus,
    // else at the caret.
    void InsertDateTime(bool ShowDialog);
    // Ticks or unticks the check box at Position, striking out or
    // restoring the text after it.
    bool ClickCheckBox(int Position);

    bool InsertMode() const { return FInsertMode; }
    void SetInsertMode(bool On) { FInsertMode = On; }
    // Back to the state a freshly bound note has.
    void ResetForNote();
    void SetLinkColor(const QColor& Color);
    // The font-size ladder of the size commands.
    static int NextLadderSize(int Size, bool Larger);

    // ---- completion ----
    // The open completion list ("#" tags or "@" items), none when closed.
    TPopListForm* PopList() const;
    bool WaitForHash() const { return FWaitForHash; }
    const QString& TagCandidate() const { return FTagCandidate; }

    // ---- spelling ----
    // Live spelling against the program's spell checker, when it is on for
    // notes; else the marks go.
    void RestartLiveSpelling();
    // Fills the context menu: the spelling entries and suggestions for a
    // marked word at the caret, hidden otherwise.
    void EditPMPopup();
    const QString& MisWord() const { return FMisWord; }

    QAction* BoldAction = nullptr;
    QAction* ItalicAction = nullptr;
    QAction* UnderlineAction = nullptr;
    QAction* StrikeAction = nullptr;
    QAction* SizeUpAction = nullptr;
    QAction* SizeDownAction = nullptr;
    QAction* BulletsAction = nullptr;
    QAction* NumberingAction = nullptr;
    QAction* ChBoxesAction = nullptr;
    QAction* IndentIncAction = nullptr;
    QAction* IndentDecAction = nullptr;
    QAction* PastePlainAction = nullptr;
    QAction* InsDateTimeAction = nullptr;
    QAction* InsDateTimeDialogAction = nullptr;
    QMenu* EditPM = nullptr;
    QAction* AddToDictMI = nullptr;
    QAction* IgnoreWordMI = nullptr;

protected:
    void keyPressEvent(QKeyEvent* E) override;
    void focusInEvent(QFocusEvent* E) override;
    void focusOutEvent(QFocusEvent* E) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
    void mouseMoveEvent(QMouseEvent* E) override;
    void wheelEvent(QWheelEvent* E) override;
    void contextMenuEvent(QContextMenuEvent* E) override;

private:
    int StyleConversion(int StyleNo, int Code);
    int ParaConversion(int ParaNo, int Code);
    void CaretMoved();
    void AfterChange();
    // Turns the word before the caret into a link when it is an address.
    void LinkWordBeforeCaret();
    // The completion step of a typed character (before the editor takes it).
    void CompletionKey(QChar Ch);
    void OpenPopList(char16_t Symbol);
    void PopListItemSelected(TPopListForm* Sender, int ItemIndex, const QString& CurWord);
    void UpdateItemList(const QString& Prefix, std::vector<TPopListEntry>& Rows);
    void PopListDestroyed(TPopListForm* Sender);
    void FreePopList();
    void AddNoteTag(const QString& Tag);
    void BuildEditMenu();
    void ReplaceMisspelledWord(const QString& Word);

    TStickForm* FForm;
    quint8 FFontStyles = 0;
    QColor FLastFontColor = QColor(0, 0, 0);
    bool FInsertMode = true;
    bool FAddCheckbox = false;
    int FClickedCheckBoxItem = -1;
    int FSaveSelStart = 0, FSaveSelCount = 0;
    QPointer<TPopListForm> FPopListForm;
    std::unique_ptr<TVexaSearchInfoList> FSearchItems;
    // The item links of the rows of the "@" list, in row order.
    QStringList FPopListLinks;
    bool FPopListChoosing = false;
    bool FWaitForHash = false;
    QString FTagCandidate;
    QString FMisWord;
    // Set while the date and time dialog runs: losing the focus to it saves nothing.
    bool FExitDetached = false;
};
