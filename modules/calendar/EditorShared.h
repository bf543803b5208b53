#pragma once
// What the event and the to-do editor share beyond their classes: the
// dialog entries they add to their boxes (the category box's last entry,
// text 2003, opens the categories dialog; the status box's users entry, text
// 3464, the users dialog), the window's own keys, and the remembered window
// rectangle. Both dialogs are reached through the event editor's service
// table, so that one fake serves both editors in the tests.

#include "ui/foundation/Forms.h"

#include <QIcon>
#include <QtGlobal>
#include <functional>

class QComboBox;
class QKeyEvent;
class QSize;
class QString;
class QWidget;
class TDB;
class TTagEditFrame;
class TVexaItem;

// Entry Index of a category box filled by FillCategoryList is its dialog entry.
bool IsCategoryDialogEntry(const QComboBox* Box, int Index);
// The category of entry Index; 0 for the first entry, the dialog entry or none.
qint32 CategoryOfEntry(const QComboBox* Box, int Index);
// When the box's dialog entry is chosen: the categories dialog on
// CategoryId (in: the item's, out: the focused one), then Refill, since the
// dialog may have added, renamed or removed categories. True on OK.
bool RunCategoryEntry(QWidget* Owner, QComboBox* Box, int& CategoryId, const std::function<void()>& Refill);

// Entry Index of a status box is its users entry.
bool IsUsersDialogEntry(const QComboBox* Box, int Index);
// When the box's users entry is chosen: the users dialog on the item's read
// mask. On OK the chosen mask becomes the default read mask of new items and
// the item's own, and RebuildEntries refills the box. In every case the box
// shows the item's status again. True when a mask was chosen.
bool RunUsersEntry(QWidget* Owner, QComboBox* Box, TDB& DB, TVexaItem& Item,
                   const std::function<void()>& RebuildEntries);

// The parts of an editor window its own keys reach.
struct TEditorKeyParts {
    // Alt with the accelerator of text 1927 switches the completion between
    // none and done; false when it cannot change now (the letter then goes
    // on to the boxes below).
    std::function<bool()> ToggleCompletion;
    // Alt with the accelerator of texts 877, 861 and 1974 focuses these
    // boxes while they are enabled and visible.
    QWidget* CategoryCB = nullptr;
    QWidget* PriorityCB = nullptr;
    QComboBox* LocationCB = nullptr;
    TTagEditFrame* TitleEd = nullptr;
    TTagEditFrame* TextMem = nullptr;
    // Set when a quick letter was taken.
    bool* QuickKeyPressed = nullptr;
    // Enter outside the text (Ctrl+Enter anywhere), Escape while the
    // location list is closed, Ctrl+P.
    std::function<void()> Ok, Cancel, QuickPrint;
    // The editor's message seam; empty: the owned message box.
    std::function<int(QWidget* Owner, const QString& Text, const QString& Caption, int Flags)> Message;
};

// The editor window's own keys: the quick letters with Alt, Enter, Escape,
// F7 (the spelling of title and text, then text 720 when both are done),
// Ctrl+P and Ctrl+F (the text's find-next). True when the key was taken.
bool EditorFormKeyDown(QWidget* Window, QKeyEvent* Event, const TEditorKeyParts& Parts);

// The parts both editors name alike: the boxes, the title and text, the
// quick-key flag, OK (modal result OK, then the OK button's store), cancel
// (modal result Cancel, then close) and the quick print. The completion
// toggle and the message seam are each editor's own.
template <class TEditor> TEditorKeyParts EditorKeyPartsOf(TEditor& Editor) {
    TEditorKeyParts parts;
    parts.CategoryCB = Editor.CategoryCB;
    parts.PriorityCB = Editor.PriorityCB;
    parts.LocationCB = Editor.LocationCB;
    parts.TitleEd = Editor.TitleEd;
    parts.TextMem = Editor.TextMem;
    parts.QuickKeyPressed = &Editor.FQuickKeyPressed;
    parts.Ok = [&Editor] {
        Editor.FModalResult = mrOk;
        Editor.OKBtnClick(Editor.OKBtn);
    };
    parts.Cancel = [&Editor] {
        Editor.FModalResult = mrCancel;
        Editor.close();
    };
    parts.QuickPrint = [&Editor] { Editor.QuickPrintTBIClick(); };
    return parts;
}

// Remembers the window's rectangle at NewSize under the settings name
// (ToDoEd, TaskEd), unless the size is beyond the screen plus 6 pixels (a
// window being maximised).
void RememberEditorBounds(const QWidget& Window, const QSize& NewSize, const QString& Name);

// The picture of an editor's window: the event's (ToDo false) or the to-do's
// item picture from the program's table images, so that the taskbar tells
// the two editors apart, also after the switch between a new event and a
// new to-do. Without those images the theme's calendar or task picture.
QIcon EditorWindowIcon(bool ToDo);

// After an editor restored its item from the trash: the trash module, when it
// is the shown module, lists its items again, so that the restored one is gone
// from it (the trash window follows no database events of its own).
void ReloadShownTrash();
