#pragma once
// The editor's three list actions: apply bullets, apply numbering, and the
// bullets and numbering gallery whose result they apply. Each changes the
// selected paragraphs of one editor as one undo step. The list action keeps
// the gallery's bullet and numbering lists, edited or reset by the user, for
// as long as it exists (the note editor frame creates it once).

#include "core/platform/richtext/RVStyle.h"

#include <array>
#include <functional>
#include <memory>

class QWidget;
class TRichViewEdit;
class TRVAControlPanel;

// The list styles of the paragraphs: the selected ones get ListNo (a list
// style of the editor's sheet) keeping their level when they were in a list,
// the first of them starting at StartFrom when UseStartFrom; ListNo below 0
// removes their lists. One undo step.
void RVApplyListStyle(TRichViewEdit* Editor, int ListNo, int StartFrom, bool UseStartFrom);
void RVRemoveLists(TRichViewEdit* Editor);
// The list style of the caret's paragraph; -1 when it is in none.
int RVCaretListNo(TRichViewEdit* Editor);

// The lists the bullet and numbering actions apply when given none.
TRVListInfo RVDefaultBulletList(int IndentStep = 24);
TRVListInfo RVDefaultNumberingList(int IndentStep = 24);

class TrvActionParaBullets {
public:
    // A list style of the editor's sheet, -1 for the default bullets.
    int ListIndex = -1;
    int IndentStep = 24;
    void Execute(TRichViewEdit* Editor);
};

class TrvActionParaNumbering {
public:
    int IndentStep = 24;
    void Execute(TRichViewEdit* Editor);
};

class TrvActionParaList {
public:
    TrvActionParaList();
    ~TrvActionParaList();

    int IndentStep = 24;
    TRVAControlPanel* ControlPanel = nullptr;  // nullptr: the program-wide one
    // The gallery's lists, per page (0 bullets, 1 numbering), made from the
    // built-in formats at the first opening.
    bool HasRemembered() const { return FRemembered != nullptr; }
    std::array<std::array<TRVListInfo, 7>, 2>& Remembered();

    // Opens the gallery on the editor's selection and applies its choice;
    // true when the gallery was confirmed.
    bool Execute(QWidget* Owner, TRichViewEdit* Editor);

private:
    std::unique_ptr<std::array<std::array<TRVListInfo, 7>, 2>> FRemembered;
};
