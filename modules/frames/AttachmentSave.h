#pragma once
// Writing attachments to files the user picks: one through the save
// dialog, several into one folder, each optionally decrypted on the way.
// Only attachments that hold data can be saved: a linked file already is
// a file. User-interface thread only.

#include <QList>
#include <QString>
#include <functional>

class QWidget;
class TAttachment;

// Stored data: a name without folder, or a copy in the temporary folder.
bool IsSaveable(const TAttachment& Attachment);

// The name proposed for saving: the file name (only its last component for
// a copy in the temporary folder), without ".pgp" when decrypting.
QString AttachmentSaveName(const TAttachment& Attachment, bool Decrypt);

// Nothing for a linked file. Errors of writing reach the caller; a failed
// write leaves a file already there whole.
void SaveAttachmentAs(TAttachment& Attachment, bool Decrypt, QWidget* Owner);
// Asks for a folder (starting at and updating [Files] LastExportDir) and
// saves each saveable attachment into it; a name used twice in one run gets
// a "-n" suffix. Errors reach the caller; files written before stay.
void SaveAttachmentsToFolder(const QList<TAttachment*>& Attachments, QWidget* Owner, bool Decrypt);

// The save dialog: FileName in (the proposed name) and out, true on OK.
using TAttachmentSaveDialog = std::function<bool(QWidget* Owner, QString& FileName, const QString& DefaultExt)>;
// The folder dialog: Folder in and out (with a trailing "/"), true on OK.
using TAttachmentFolderDialog = std::function<bool(QWidget* Owner, const QString& Caption, QString& Folder)>;
// Tests and the main window may replace the two; empty restores the desktop's.
void SetAttachmentSaveDialogs(TAttachmentSaveDialog Save, TAttachmentFolderDialog Folder);
