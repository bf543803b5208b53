#pragma once
// The transfers behind a database kept in Dropbox: the closed local file
// goes up as the Dropbox file of that name (or comes down into it,
// replacing it only when complete), on a worker thread with a
// client of its own while the caller's event loop keeps running. The
// client's refreshed tokens and the copy's new revision come back.

#include <QString>

// True on success; a failure raises EVexaError with the client's message.
bool UploadDatabaseFile(const QString& LocalFile, const QString& DropboxName, QString& Token,
                        QString& RefreshToken, QString& Revision);
// KnownRevision: the revision the local copy corresponds to; when the
// Dropbox copy still has it, nothing is transferred.
bool DownloadDatabaseFile(const QString& LocalFile, const QString& DropboxName, QString& Token,
                          QString& RefreshToken, QString& Revision, const QString& KnownRevision = QString());
