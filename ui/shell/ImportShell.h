#pragma once
// What the main window, the calendar and to-do modules and the notes tree ask
// of the file imports: the openers of an item file or a feed address handed
// to the program, the iCalendar import of a file or web address, the note
// files, TreePad and KeyNote files, CSV files, vCard files and the password
// lists of KeePass and RoboForm. Implemented by
// exchange/import/ImportShell.cpp, registered by the exchange library's
// install function. Without one the import commands are hidden.
#include <QString>
#include <QStringList>
#include <QtGlobal>

class TDB;

class IImportShell {
public:
    virtual ~IImportShell() = default;
    // An .ics or .vcf file, or a feed address, named on the command line or
    // handed over by a second start (an empty address: the feed dialog asks).
    virtual void OpenICalFile(const QString& FileName) = 0;
    virtual void OpenVCardFile(const QString& FileName) = 0;
    virtual void SubscribeICalFeed(const QString& URL) = 0;
    // The iCalendar import into a calendar or to-do list; true when it
    // imported (it reports itself).
    virtual bool ImportICalendar(TDB& DB, const QString& Source, bool Events, qint64 idTarget) = 0;
    // The importers answer their count, negative on failure. ImportNoteFiles
    // places the files' notes (0 new notes, 1 children of the selected note,
    // 2 its pages) and hands back the ids of the notes it made in Files.
    virtual int ImportNoteFiles(QStringList& Files, qint64 idSelectedNote, int Placement, qint32 idTree,
                                bool Markdown) = 0;
    virtual int ImportTreePad(const QString& FileName) = 0;
    virtual int ImportKeyNote(const QString& FileName) = 0;
    virtual int ImportVCard(const QStringList& Files, qint64 idGroup, qint64 idAccount) = 0;
    virtual int ImportRoboFormHTML(const QString& FileName, qint64 idGroup) = 0;
    virtual int ImportKeePassXML(const QString& FileName) = 0;
    // The CSV imports map the columns in their own dialog and report
    // themselves (true on OK): contacts or password entries, events into a
    // calendar, to-dos into a list.
    virtual bool ImportCSV(const QString& FileName, qint64 idGroup, bool PassEntries, qint64 idAccount) = 0;
    virtual bool ImportEventsFromCSV(const QString& FileName, qint32 idCalendar) = 0;
    virtual bool ImportToDosFromCSV(const QString& FileName, qint32 idList) = 0;
};
