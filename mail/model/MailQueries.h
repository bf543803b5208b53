#pragma once
// Small questions answered straight from the mail tables on the caller's
// connection, without loading accounts or folders: where a message or a
// folder lives, which folder fills a role, whether a folder may go, a
// folder's IMAP high-water mark and the POP3 list of messages left on the
// server. Missing rows give -1 or 0, never an exception.

#include "core/items/MemList.h"
#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>

class TDB;

// A message retrieved by POP3 and left on the server: its unique id there
// and when it was retrieved.
struct TRetrievedMessageInfo {
    QString ID;
    TDateTime Date;
};

// -1 when the message does not exist.
qint64 GetMessageFolderID(TDB& DB, qint64 idMessage);
// -1 when the folder does not exist.
qint64 GetFolderAccountID(TDB& DB, qint64 idFolder);
// The role's slot of the account; 0 when it does not exist.
qint64 GetSpecialFolderID(TDB& DB, qint64 idAccount, int FolderType);
// Whether the message lies in the Templates folder of the account owning its
// folder (so a message of the shared Templates folder counts). The item
// model reaches it through its seam IsTemplateMessage (MailSeam.h).
bool MailIsTemplateMessage(TDB& DB, qint64 idMessage);
// No message and no switched-on sub-folder; false on a closed connection.
bool IsFolderEmpty(TDB& DB, qint64 idFolder);
// -1 when the folder does not exist.
qint64 GetFolderLastUID(TDB& DB, qint64 idFolder);
// A folder's change mark and that of a POP3 account's received-message
// rows: a number that grows with every committed change, or -1 when the
// database has none, which tells the caller to check in full. The
// database format of this version keeps no marks, so both answer -1.
qint64 GetFolderChangeMark(TDB& DB, qint64 idFolder);
qint64 GetReceivedChangeMark(TDB& DB, qint64 idAccount);
// In its own write transaction 1.
void SetFolderLastUID(TDB& DB, qint64 idFolder, qint64 LastUID);
// Empties the list, then one record per row of the account.
void LoadRetrievedInfos(TDB& DB, qint64 idAccount, TMemList<TRetrievedMessageInfo>& List);
// In its own write transaction 1.
void AddRetrievedInfo(TDB& DB, qint64 idAccount, const QString& ID, TDateTime Date);
void ClearRetrievedInfos(TMemList<TRetrievedMessageInfo>& List);
