#pragma once
// TTaskPreviewDialog: the small card a click on an event (or a scheduled
// to-do) in a calendar view opens beside the item: a caption strip in the
// calendar's colour, the item's title and time, its repeat rule, reminders,
// location and notes when it has them, and Edit and Delete buttons. It is a
// frameless tool window that never takes the focus; it shows its own copy
// of the item, loaded when it opens. The calendar module window creates
// it, closes it from outside and is told through OnClose when the card
// wants to close; the card is owned by the window (its Qt parent).

#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QToolButton;
class TBaseTask;
class TCalendarList;
class TTaskList;
class TUndoStack;

// Where the card goes: beside the item (right, else left), or above or
// below it centred on the mouse when neither side has room; always inside
// the main window's client area on the item's monitor (the monitor's work
// area when the window is too small). Anchor: the item's screen rectangle,
// or an empty rectangle at the mouse. Answers the card's top left corner.
QPoint PlacePreviewCard(const QRect& Anchor, const QPoint& Mouse, const QSize& Card, const QRect& Work,
                        const QRect& MainClient, int Margin);

class TTaskPreviewDialog : public QWidget {
public:
    // Loads a fresh copy of Task (a copy of Task itself when it is not stored).
    TTaskPreviewDialog(QWidget* Owner, TBaseTask& Task);
    ~TTaskPreviewDialog() override;

    // Fills, lays out, shows without activating and places the card.
    void ShowCard();
    // The card wants to close (the owner closes it: ClosePreview).
    std::function<void()> OnClose;
    // The undo stack the editor and the delete record into.
    TUndoStack* UndoStack = nullptr;
    // The screen rectangle of the clicked item; empty: the mouse.
    QRect FItemRect;
    bool Busy() const { return FBusy; }
    TBaseTask& Task() const { return *FTask; }

    QWidget* CaptionPan = nullptr;
    QLabel* CaptionLbl = nullptr;
    QLabel* SubCaptionLbl = nullptr;
    QToolButton* CloseBtn = nullptr;
    QWidget* TopPan = nullptr;
    QLabel* TitleLbl = nullptr;
    QLabel* TimeLbl = nullptr;
    QWidget* RepeatPan = nullptr;
    QLabel* RepeatLbl = nullptr;
    QWidget* ReminderPan = nullptr;
    QLabel* ReminderLbl = nullptr;
    QWidget* LocationPan = nullptr;
    QLabel* ContentLocationLbl = nullptr;
    QWidget* NotesPan = nullptr;
    QLabel* NotesLbl = nullptr;
    QWidget* BottomPan = nullptr;
    QPushButton* EditBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    // The close button's image: 1 on a light caption, 2 on a dark one.
    int CloseImage() const { return FCloseImage; }

    void CloseBtnClick();
    void ContentLocationLblClick();
    void EditBtnClick();
    void DeleteBtnClick();
    // The text of the reminders section.
    QString ReminderText() const;
    // The caption strip's names fitted to the card's width.
    void FormResize();

protected:
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Fill();
    void Place();
    void RequestClose();

    std::unique_ptr<TCalendarList> FCalendars;
    std::unique_ptr<TTaskList> FTasks;
    TBaseTask* FTask = nullptr;
    bool FBusy = false;
    int FCloseImage = 1;
    QString FCaptionText;
    QString FSubCaptionText;
};
