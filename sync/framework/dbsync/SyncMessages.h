#pragma once
// The stored messages of two program databases, after their mail
// configuration: every message gets a partner in the partner folder,
// changes go by their stamps, deletions with the delete flag; then the
// message list's layout and the messages' attachments.

#include <QString>

class TDBSyncRun;
class TMessage;
class TSyncInfoList;

// The match key's parts of a message: Created and Received to the
// millisecond, the Message-ID header (empty when there is none), subject,
// sender, and the folder (given as the first database's id).
QString MessageMatchKey(TMessage& Message, qint64 FirstFolderID);

// Each copy commits in a transaction of its own before the pair row that
// names it; a cancel or an error still stores the rows of the copies made
// so far. Raises "Message sync error." when a message's folder has no
// partner.
void SyncMessages(TDBSyncRun& Run);
