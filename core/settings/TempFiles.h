#pragma once
// Temporary copies the program handed to other programs (attachments
// dragged out, copies whose watch could not delete them): they must not
// outlive the program, so they are listed here and deleted at its end.
// Thread-safe.

#include <QString>
#include <QStringList>

// Adds the file once; only names inside TempDir are taken.
void AddTempFileToDelete(const QString& FileName);
QStringList TempFilesToDelete();
// Deletes every listed file that still exists and empties the list; what
// cannot be deleted is logged.
void DeleteTempFilesToDelete();
