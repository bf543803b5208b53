#pragma once
// What the tiles panel and the attachment manager share with the attachment
// list frame: opening and saving, the file icons, the link checks that
// answer to a window, the module of a parent item, and the program-wide
// drag state. One place, so both views behave alike. User-interface thread
// only.

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <vector>

class QObject;
class QWidget;
class TAttachment;
class TLinkStates;
class TDB;

// Opens the attachment (a linked file in place, stored data as a watched
// temporary copy). Raises "remove" when a missing linked file should be
// dropped, "dontremove" when it should stay.
bool AttViewsOpen(TAttachment& Attachment, bool ReadOnly, QWidget* Owner);
// Stored data (no folder part, or a copy in the temporary folder).
bool AttViewsIsSaveable(const TAttachment& Attachment);
void AttViewsSaveAs(TAttachment& Attachment, QWidget* Owner);
// Asks for a folder and writes every attachment there, names unique per run.
void AttViewsSaveToFolder(const std::vector<TAttachment*>& Attachments, QWidget* Owner);
// The shell icon of a file name (small 16 or large 32 pixels).
QIcon AttViewsFileIcon(const QString& FileName, bool Large);
// Link states whose checks answer to Receiver with event 1229.
std::unique_ptr<TLinkStates> AttViewsNewLinkStates(QObject* Receiver);
// The module index of a parent id: 4 contacts, 3 notes, 1 events, 2 to-dos,
// 5 mail, 6 passwords; an id that names no kind counts as a contact.
int AttViewsModuleOf(qint64 idParent);
// The parent is a message kept in its account's templates folder.
bool AttViewsIsTemplateMessage(TDB& DB, qint64 idMessage);
// A file handed out by a drag, deleted when the program ends.
void AttViewsAddTempFileToDelete(const QString& FileName);
// Whether FileName lies directly in the program's temporary folder.
bool AttViewsInTempFolder(const QString& FileName);
