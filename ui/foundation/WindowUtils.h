#pragma once
// What every form uses when it is created or shown: image lists fitted to the
// screen density and swapped for the dark theme, the default form font, date
// picker formats, keeping a window on the screen, bringing it to the front,
// a modal loop of its own, the found/not-found label of search boxes and
// pictures read from streams (with an optional crop header).

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>

class QDialog;
class QFont;
class QIODevice;
class QKeyEvent;
class QLabel;
class QObject;
class QWidget;
class TImageList;

// Sets the core's pixels per inch from the primary screen's logical dots per
// inch and follows later changes of the primary screen. Called once at
// start-up, after the application object exists.
void InitScreenScaling();

// Fits the form's image lists to the screen density: a list named like
// another plus three digits ("Images150") is a ready-made variant for that
// percentage, "100IL" in a name keeps the list as drawn, Tag 1 marks images
// drawn at 192 pixels per inch.
void ScaleFormImageLists(QObject* Form);
// Re-draws every image of List at the new size (smooth, keeping alpha);
// nothing when the size is unchanged.
void ResizeImageList(TImageList& List, int Width, int Height);
// Each list "DarkName" exchanges its images with the list "Name".
void ApplyThemeImageLists(QObject* Form);

// The desktop prefers dark applications: the desktop portal's colour scheme
// (1 = dark), else the GTK 3 settings file (prefer-dark flag or a "-dark"
// theme). The first answer of a source is kept for the run; while no source
// answers, the result is false and the next call asks again (a silent portal
// at most every 30 seconds).
bool SystemUsesDarkTheme();
// Forgets the kept answer; AskPortal false leaves the desktop portal out (tests
// read the settings file alone).
void ResetSystemDarkThemeCache(bool AskPortal = true);
// [Options] Theme is 1 (dark), or 2 (follow the desktop) and the desktop
// prefers dark applications.
bool IsDarkTheme();

// The font new forms start from: the application's default font, which is
// the desktop's general font unless the classic look (or a test program) set
// another.
QFont DefaultFormFont();
// The default font of forms (DefaultFormFont at 13 pixels scaled) and their
// text colour, applied to Component and every form inside it; labels bound
// to a control get a semibold font.
void ApplyFormFont(QWidget* Component);
// Qt paints every widget double-buffered already: nothing to do.
void EnableDoubleBuffering(QWidget* Component);
// Display formats of every date and time editor inside Component: times in
// the program's short time format; dates in the locale's short date format
// (its leading "ddd, " removed) while [Formats] UseSystem is on, else in the
// program's short date format.
void SetDatePickerFormats(QWidget* Component);
// The program's date-time picture ("dd/mm/yyyy hh:nn") as a Qt display format.
QString PictureToQtFormat(const QString& Picture);

// The screens' geometries FitRectToScreen works with. An empty provider (the
// default) means the real screens.
using TScreenListProvider = std::function<QList<QRect>()>;
void SetScreenListProvider(TScreenListProvider Provider);
// The bounding rectangle of all screens; empty without a screen.
QRect VirtualScreenRect();
// Keeps a window rectangle on the virtual screen: its size cut to the
// screen's, a rectangle mostly beyond an edge moved back to it.
QRect FitRectToScreen(const QRect& Rect);

// Shows the window (without activation while the main window is minimised
// and the window hidden), raises and activates it.
void BringWindowToFront(QWidget* Window);

// Shows Form application-modal with a loop of its own until it has a modal
// result, is hidden or the desktop ends the session; the window active
// before is activated again. Returns the modal result (0 when hidden).
int ShowModalLoop(QDialog* Form);

// Control or one of its parents has exactly that object name.
bool HasParentNamed(const QString& Name, const QObject* Control);
// False only inside a message editor whose first message is the item being
// dragged (DragSourceItemID).
bool IsCurrentMessageFrame(const QWidget* Frame);

// The found/not-found label of a search box: shown while SearchText is not
// empty (and, with HideWhenNone, only while something was found); green with
// the count (text 8842) or red (text 8841). A change re-lays out the main
// window's search toolbar.
void SetFindResultLabel(QLabel* Label, const QString& SearchText, int Count, bool HideWhenNone);


// The Windows virtual-key number of a key press (13 Return or Enter, 27
// Escape, 36 Home, 46 Delete, 187 "=" and 189 "-" of the main keyboard, 107
// "+" of the keypad, 0x5D the context-menu key ...), by the key and the
// keypad modifier, not by the layout's character; 0 for a key without one.
int VirtualKeyOfEvent(const QKeyEvent& Event);
