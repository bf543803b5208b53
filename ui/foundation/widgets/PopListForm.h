#pragma once
// The small completion list under the caret of a rich-text editor or the tag
// chips: after "#" tags, after "@" people, in tag fields the known tags, or
// the owner's words. It never takes the focus: the editor keeps the caret
// and feeds it the typed characters, and while it is shown one application
// filter hands it the key presses first. At most one list is shown at a time.

#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class TImageList;

// One candidate word and its number: an image index when the list has
// images (-1 none), else a flag value (PopListBoldFirst…PopListBoldLast
// draws it bold).
struct TPopListEntry {
    QString Text;
    qint64 Object = 0;
};
using TPopListEntries = std::vector<TPopListEntry>;

constexpr qint64 PopListBoldFirst = 0x10000000;
constexpr qint64 PopListBoldLast = 0x1FFFFFFF;

class TPopListForm;
// A row was accepted (ItemIndex -1 and Object 0 report a word that matches
// no row).
using TPopListItemSelectedEvent =
    std::function<void(TPopListForm* Sender, int ItemIndex, qint64 SelectedObject, const QString& CurWord)>;
// The owner fills List with the candidates for the prefix.
using TPopListUpdateListEvent =
    std::function<void(TPopListForm* Sender, const QString& CurrentPrefix, TPopListEntries& List)>;

class TPopListForm : public QWidget {
    Q_OBJECT
public:
    // The list opens for EditControl, whose window owns it.
    TPopListForm(QWidget* Owner, QWidget* EditControl);
    ~TPopListForm() override;

    // Feeds one typed character (Backspace removes one); TopLeft is taken
    // when the word has just begun.
    void CheckAndShowList(QChar Key, QPoint TopLeft, int TextHeight);
    // Sets the whole word; TopLeft is taken only while the list is hidden.
    void CheckAndShowList(const QString& Word, QPoint TopLeft, int TextHeight);
    // A key pressed in the editor (a Qt::Key); true when the list used it
    // and the editor must not.
    bool CheckKeyDown(int Key);
    void UpdateList();

    // Modes: tags typed in text ('#'), people ('@'), tag chips, the owner's
    // suggestions, none (the trigger was deleted or the word completed).
    static constexpr char16_t ModeTags = 35;
    static constexpr char16_t ModePeople = 64;
    static constexpr char16_t ModeTagChips = 1;
    static constexpr char16_t ModeSuggestions = 2;
    static constexpr char16_t ModeNone = 0;

    TPopListEntries FList;
    QString FCurWord;
    char16_t FSymbol = ModeNone;
    QPoint FTopLeft;
    int FTextHeight = 0;
    TImageList* FImageList = nullptr;
    TPopListItemSelectedEvent FOnItemSelected;
    QPointer<QWidget> FEditControl;
    TPopListUpdateListEvent FOnUpdateList;
    bool FAfterResize = false;
    bool FUnknownWords = false;
    bool FShowAll = false;

    QListWidget* ListLB() const { return FListLB; }
    // The rows shown (a copy of the candidates).
    const TPopListEntries& Rows() const { return FRows; }
    // Hides the list while its mode holds, else frees it (later).
    void CloseList();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void ShowList();
    void EndWord();
    void AcceptRow(int Row);
    void InstallHooks();
    void RemoveHooks();
    bool InSizeGrip(QPoint Pos) const;

    QListWidget* FListLB = nullptr;
    TPopListEntries FRows;
    bool FHooked = false;
    bool FResizing = false;
    QPoint FResizeStart;
    QSize FResizeStartSize;
};

// The list currently shown, or none.
TPopListForm* CurrentPopList();
