#pragma once
// What the main window asks of the option dialogs of its file exports and
// imports: the notes export, the contacts' scope of a database export, the
// Outlook options, the iCalendar source and the placement of imported note
// files. Implemented by exchange/import/ExchangeDialogs.cpp, registered by
// InstallExchangeDialogEntries. Each dialog answers true on OK.
#include <QString>
#include <QStringList>
#include <QtGlobal>


class IExchangeDialogsShell {
public:
    virtual ~IExchangeDialogsShell() = default;
    // The notes export (Scope 0 all, 1 displayed, 2 selected; remembers its
    // choices on OK).
    virtual bool ShowNotesExportOptions(int& Scope, bool& AllPages, bool& Headers, bool& OneFile, bool& SplitPages,
                                        int& Naming, bool ForDatabase) = 0;
    // The contacts' scope of a database export (bits 1 all, 4 selected, 8 groups).
    virtual bool ShowContactsDatabaseScope(int& Flags, bool SeveralSelected) = 0;
    // The Outlook options dialog (Import: with messages and an account);
    // kinds contacts 1, notes 4, events 8, to-dos 16, messages 128.
    virtual bool ShowOutlookOptions(bool Import, int& Kinds, double& From, double& To, qint64& idAccount) = 0;
    // The iCalendar source dialog over the two recent lists (the chosen
    // entry moved to the top).
    virtual bool ShowICalendarSource(QStringList& LocalList, QStringList& WebList, QString& Source) = 0;
    // The placement of imported note files (0 new notes, 1 children of the
    // selected note, 2 its pages).
    virtual bool ShowNotesImportOptions(bool NoteSelected, int& Placement) = 0;
};
