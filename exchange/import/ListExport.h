#pragma once
// Item list exports of the grid views: delimited text of any view, the
// contact cards (HTML, RTF or plain text), the to-do tree table and the
// event table (HTML), with the icon files the HTML pages show beside them.
// User-interface thread; every file is written whole through QSaveFile, and
// a cancelled run leaves an earlier file of that name as it was.

#include "core/utils/DateTime.h"

#include <QString>
#include <QStringList>

class QImage;
class TView;
class TVexaItemList;
class TContactView;
class TContactList;
class TGroupView;
class TToDoView;
class TTaskView;

// Text with the characters special to HTML written as entities.
QString HTMLEscape(const QString& Text);
// A plain value as page text: a link (escaped) when it names an http, https
// or mailto target or one of the program's own links, else the escaped text.
QString HTMLLinkValue(const QString& Value);
// A rich caption text reduced to the tags of the caption mini-markup.
QString HTMLRichText(const QString& Text);

// Saves Graphic as Name in the folder of HTMLFileName; answers its img tag.
QString WriteImageTag(const QImage& Graphic, const QString& Name, const QString& HTMLFileName);
// The img tag of icon Index of list 1 (8 px), 2 (12 px) or 3 (14 px),
// written beside the page as "img%.2d%d.bmp".
QString ListImageTag(int List, int Index, const QString& HTMLFileName);

// Lines joined with CR LF, saved as UTF-8 with a byte-order mark.
void SaveHTMLLines(const QStringList& Lines, const QString& FileName);

// The view's visible columns of Items as delimited text; answers the count.
int ExportViewCSV(TView& View, TVexaItemList& Items, const QString& FileName, bool NoHeader);
// The caption of a contact column in delimited text, which the CSV import
// maps back: the field's name, with the block's name before the parts of
// the built-in addresses ("Home Street", "Business Street"); the computed
// columns by their texts.
QString ContactCSVCaption(TContactList& List, qint32 idField);
// The separator of the locale's lists: ";" where the decimal separator is a
// comma, else ",".
QChar ListSeparatorOfLocale();

int ExportContactsHTML(TContactView& ContactView, TGroupView* GroupView, const QString& FileName);
// One card of the item Index of View (two to a row), appended to Lines.
void ContactCardHTML(TView& View, TVexaItemList& Items, int Index, const QString& HTMLFileName, QString& Lines);
int ExportContactsRichText(TContactView& ContactView, TGroupView* GroupView, const QString& FileName);

int ExportToDosHTML(TToDoView& View, const QString& FileName);
// The header row, the rows and the end of an event table page whose head
// the calendar export started.
void EventTableHTML(TTaskView& View, QStringList& Lines, const QString& HTMLFileName);

// --- Calendar pages: Mode 0 day, 1 week, 2 month pages, 4 the event table.
// Answers the number of events of the view, -1 when cancelled.
int ExportCalendarHTML(TTaskView& View, TDateTime StartDate, TDateTime EndDate, const QString& FileName, int Mode,
                       bool UseColours);
// A blue-green-red colour lightened halfway to white as "#RRGGBB"; white
// without colours or for the window colour.
QString ColorToHTML(qint32 Color, bool UseColours);
// The number of the time column for Hour, and in AMPM its AM/PM text or "00".
QString HourLabel(int Hour, QString* AMPM = nullptr);
// Text cut after N visible characters (outside tags), its tags closed.
QString CutHTMLText(const QString& Text, int N);
// [Tasks] WeekViewDays, values outside 1-14 read as 7.
int ExportWeekViewDays();
