#pragma once
// The compact rich-text editor of a sticky window: character styles toggled
// by shortcut, a font-size ladder, indentation, bullet and numbered lists,
// check-box lists that strike out ticked lines, a line typed as dashes,
// insert and overwrite modes, automatic links and a paste that understands
// item links and bare bitmaps. It saves its window when the focus leaves
// for another window and shows scroll bars only while it has the focus.
// The window owns it.

#include "ui/foundation/richtext/RichViewEdit.h"

#include <QColor>

class QAction;
class QMenu;
class TStickForm;

// Style conversion codes of the sticky commands.
enum TStickyConversion {
    scBold = 450, scItalic = 451, scUnderline = 452, scStrike = 475, scFontColor = 455, scSizeUp = 503,
    scSizeDown = 504, scIndentDec = 463, scIndentInc = 464
};

class TStickyEdit : public TRichViewEdit {
public:
    TStickyEdit(TStickForm* Form, QWidget* Parent);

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

protected:
    void keyPressEvent(QKeyEvent* E) override;
    void focusInEvent(QFocusEvent* E) override;
    void focusOutEvent(QFocusEvent* E) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
    void mouseMoveEvent(QMouseEvent* E) override;

private:
    int StyleConversion(int StyleNo, int Code);
    int ParaConversion(int ParaNo, int Code);
    void CaretMoved();
    void AfterChange();
    // Turns the word before the caret into a link when it is an address.
    void LinkWordBeforeCaret();

    TStickForm* FForm;
    quint8 FFontStyles = 0;
    QColor FLastFontColor = QColor(0, 0, 0);
    bool FInsertMode = true;
    bool FAddCheckbox = false;
    int FClickedCheckBoxItem = -1;
    int FSaveSelStart = 0, FSaveSelCount = 0;
};
