#pragma once
// Window layout: positions, sizes, splitters and side panes, kept in a
// section per desktop size ("MainForm 3840x1080") so that another monitor
// set-up starts from the defaults and the old layout returns with the old
// set-up. Sizes are pixels; defaults given at 96 dots per inch are scaled.

#include "core/settings/Settings.h"

#include <QList>
#include <QRect>
#include <QString>
#include <vector>

namespace Settings::Layout {

// The section of the current desktop size: the size of all screens together.
QString LayoutSection();

// Main window and general.
extern TIntSetting FontSize; // 9 above 96 dots per inch, else 10
extern TBoolSetting Maximized;
extern TBoolSetting LeftPan;
extern TBoolSetting PinLeftPan;
extern TIntSetting PinnedLeftPanWidth;
extern TBoolSetting ToolBar;
extern TBoolSetting StatusBar;

// Side panes, one item per module index: 1 calendar, 2 to-dos, 3 notes.
extern TIntListSetting SubFormsOrder; // pane digits from top to bottom, 0 none
extern TIntListSetting SubFormSwitchable;
extern TIntListSetting ShowSubWidth;
extern TIntListSetting SubToDosHeight;
extern TIntListSetting SubCalHeight;
extern TIntListSetting SubNotesHeight;
extern TIntListSetting SubCalRowsNumber; // at least 1; -1 as many as fit

// Pane and splitter values.
extern TBoolSetting SubFormToDosShowSearch;
extern TBoolSetting SubFormSmallFont;
extern TBoolSetting SubFormNotesShowSearch;
extern TIntSetting CalendarCount;
extern TIntSetting TodayMessagesWidth;
extern TIntSetting TodayToDosWidth;
extern TIntSetting TasksHeight;
extern TIntSetting TasksWidth;
extern TIntSetting TasksCalendarsWidth;
extern TIntSetting ToDosHeight;
extern TIntSetting ToDosWidth;
extern TIntSetting ToDosListsWidth;
extern TIntSetting ToDosMaxTabLines;
extern TIntSetting NotesWidth;
extern TIntSetting NotesTreesWidth;
extern TIntSetting NotesTreesHeight;
extern TIntSetting NotesLeafMaxTabLines;
extern TIntSetting NotesStickyLeafMaxTabLines;
extern TIntSetting NotesScalePercent;
extern TIntSetting ContactsHeight;
extern TIntSetting ContListWidth;
extern TIntSetting ContGroupsWidth;
extern TIntSetting ContGroupEditGridHeight;
extern TIntSetting MailFoldersWidth;
extern TIntSetting MailMessageHeight;
extern TIntSetting MailMessageWidth;
extern TIntSetting MailRuleEditSplit;
extern TIntSetting MailQuickReplyHeight;
extern TIntSetting MsgQuickReplyHeight;
extern TIntSetting MailZoomScale; // a percentage scaled like a size
extern TIntSetting PassHeight;
extern TIntSetting PassWidth;
extern TIntSetting PassGroupsWidth;
extern TIntSetting PassEditGridHeight;
extern TIntSetting AttManTab1Left;
extern TIntSetting AttManTab2Left;
extern TIntSetting CannRespTopHeight;
extern TIntSetting TagExplorerLeftWidth;
extern TIntSetting SelTagsTopOffset;
extern TIntSetting SelTagsLeftOffset;
extern TIntSetting SelTagsWidth;
extern TIntSetting SelTagsHeight; // -1 not yet sized
extern TIntSetting SpellFormLeft;
extern TIntSetting SpellFormTop;
// FilterWindow..., ToDoTreeForm..., NoteTreeForm..., PassTreeForm... sizes
// and MailSelContWidth are the values of UIValues::WindowSizes and
// UIValues::WindowRects.

// Attachment strips: rows per module, and the modules showing full details.
extern TIntSetting AttRowsCount[8];
extern TIndexSetSetting AttFullMode;

// Four column widths packed as 16-bit fields of a 64-bit number in decimal,
// the first column in the lowest bits.
extern TTextSetting MailThreadsColumns;
extern TTextSetting StatThreadsColumns;
QList<int> UnpackColumnWidths(const QString& packed);
QString PackColumnWidths(const QList<int>& widths);

// Maximised flags of the windows that keep one.
extern TBoolSetting TaskEdMaximized;
extern TBoolSetting ToDoEdMaximized;
extern TBoolSetting NoteEdMaximized;
extern TBoolSetting AnchorsMaximized;
extern TBoolSetting ContEditMaximized;
extern TBoolSetting ContGroupEditMaximized;
extern TBoolSetting MassMailMaximized;
extern TBoolSetting ReminderMaximized;
extern TBoolSetting PreviewMaximized; // default true
extern TBoolSetting MsgEditMaximized;
extern TBoolSetting MsgSrcMaximized;
extern TBoolSetting MailRulesMaximized;
extern TBoolSetting MailRuleEditMaximized;
extern TBoolSetting PassEditMaximized;
extern TBoolSetting AttManMaximized;
extern TBoolSetting TagExplorerMaximized;

// Window rectangles by key prefix ("" the main window, "TaskEd", ...): the
// last saved one, else the default size scaled and centred on the screen.
// An unknown prefix gives an empty rectangle.
QRect WindowBounds(const QString& prefix);
void SetWindowBounds(const QString& prefix, const QRect& bounds);

} // namespace Settings::Layout

// Rows of the window-layout section.
void AddLayoutRows(std::vector<TSettingRow>& rows);
