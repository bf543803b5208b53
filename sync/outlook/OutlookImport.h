#pragma once
// Import from and export to an Outlook data file: the file is attached to
// the scratch profile as a store for the call, and items are copied with the
// readers and writers of the item mapping under a cancellable progress window.
// Kinds: contacts 1, notes 4, events 8, to-dos 16, messages 128.

#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>

class TDB;
class TFolderList;
class TMsgStore;
class IMAPIFolder;

constexpr int OutlookKindContacts = 1;
constexpr int OutlookKindNotes = 4;
constexpr int OutlookKindEvents = 8;
constexpr int OutlookKindToDos = 16;
constexpr int OutlookKindMail = 128;

// True when every asked kind was done; false when the progress window or
// the store's opening was cancelled. Other failures raise after clean-up.
bool ImportFromOutlook(TDB& DB, const QString& FileName, int ItemTypes, TDateTime FromTime, TDateTime ToTime,
                       qint64 idAccount);
bool ExportToOutlook(TDB& DB, const QString& FileName, int ItemTypes, TDateTime FromTime, TDateTime ToTime);

void ImportOutlookContacts(TDB& DB, TMsgStore& Store, TFolderList& Folders);
void ImportOutlookAppointments(TDB& DB, TMsgStore& Store, TFolderList& Folders, TDateTime FromTime,
                               TDateTime ToTime);
void ImportOutlookTasks(TDB& DB, TMsgStore& Store, TFolderList& Folders);
void ImportOutlookNotes(TDB& DB, TMsgStore& Store, TFolderList& Folders);
void ImportOutlookMail(TDB& DB, TMsgStore& Store, TFolderList& Folders, qint64 idAccount);

void ExportOutlookContacts(TDB& DB, TMsgStore& Store, IMAPIFolder* Folder);
void ExportOutlookAppointments(TDB& DB, TMsgStore& Store, IMAPIFolder* Folder, TDateTime FromTime,
                               TDateTime ToTime);
void ExportOutlookTasks(TDB& DB, TMsgStore& Store, IMAPIFolder* Folder);
void ExportOutlookNotes(TDB& DB, TMsgStore& Store, IMAPIFolder* Folder);
