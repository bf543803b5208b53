#pragma once
// TACEdit: a one-line text box built on a memo, so that long content wraps
// and the box grows to a few lines, with a drop-down of suggestions for the
// entry being typed in a delimited list (the participants of events and
// to-dos, the subject of a message). The suggestion list is a top-level of
// its own that never takes the focus; the box owns it while it is open.

#include "ui/foundation/widgets/Edits.h"

#include <QListWidget>
#include <QStringList>
#include <functional>

class TACEdit;

// The memo's suggestion list; the search box has a list of the same name in
// its own scope.
namespace ACEdit {

class TDropDownListBox : public QListWidget {
public:
    explicit TDropDownListBox(TACEdit* Owner);

protected:
    bool event(QEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    TACEdit* FOwner;
};

} // namespace ACEdit

// Sender, the entry being typed, the list to fill with suggestions.
using TGetStringsEvent = std::function<void(TACEdit* Sender, const QString& EditText, QStringList& Strings)>;
// Sender, the accepted row's index and text.
using TSelectEvent = std::function<void(TACEdit* Sender, int AIndex, const QString& AString)>;

class TACEdit : public TMemo {
public:
    explicit TACEdit(QWidget* Parent = nullptr);
    ~TACEdit() override;

    TGetStringsEvent OnGetStrings;
    // When set, an accepted suggestion is handed to it instead of inserted.
    TSelectEvent OnSelect;
    // After an automatic height change.
    std::function<void(TACEdit*)> OnResize;
    // The owner's change event, after the box has tidied its text.
    std::function<void(TACEdit*)> OnChange;

    bool AutoVSize() const { return FAutoVSize; }
    void SetAutoVSize(bool Value);
    int MaxLines() const { return FMaxLines; }
    void SetMaxLines(int Value);
    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar Value) { FDelimiter = Value; }
    // Colour emoji while unfocused: the text engine draws them from the
    // system's emoji font, so this only records the wish.
    bool ColorEmoji() const { return FColorEmoji; }
    void SetColorEmoji(bool Value);
    // Keep the list inside the screen instead of inside the box.
    bool UseScreenBounds() const { return FUseScreenBounds; }
    void SetUseScreenBounds(bool Value) { FUseScreenBounds = Value; }

    ACEdit::TDropDownListBox* DropDown() const { return FDropDown; }
    // 1-based position where the entry being typed begins.
    int NewTextStart() const { return FNewTextStart; }

    // Works out the entry being typed and opens, refreshes or closes the
    // list; runs after every change of the text.
    void ShowAC();
    // Closes the list; with ApplySelection the selected row replaces the
    // entry (it alone, up to the next delimiter) or goes to OnSelect.
    void HideAC(bool ApplySelection);
    // The width of the whole text in the box's font.
    int TextWidth() const;
    // The height of Lines lines of text with the frame and margins.
    int HeightForLines(int Lines) const;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    // While the list is open: activation, moves and presses of the form
    // outside the box and the list close it.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void TextChanged();
    void AdjustHeight();
    void UpdateScrollBar();
    int LineCount() const;
    void PlaceList();
    void SetHooked(bool Value);
    // The 0-based end of the entry that starts at FNewTextStart.
    int EntryEnd(const QString& Text) const;

    int FNewTextStart = 1;
    QChar FDelimiter = QLatin1Char(',');
    bool FAutoVSize = true;
    int FMaxLines = 4;
    bool FChanging = false;
    bool FColorEmoji = false;
    bool FUseScreenBounds = false;
    bool FHooked = false;
    ACEdit::TDropDownListBox* FDropDown = nullptr;
};
