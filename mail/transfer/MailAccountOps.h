#pragma once
// The account mail operations the windows, the search and the account
// dialogs call on the user-interface thread: each starts a worker or queues
// an action on the account's IMAP manager and returns at once. Queuing is
// silent: without a manager (offline, a pseudo account, shutting down) or
// for a folder that is not kept on the server nothing is queued. Results
// come back through TMailCallbackRegistry on the user-interface thread.

#include "mail/transfer/IMAPAction.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class TMailAccount;
class TMessage;
class TMessageList;

using TSearchResultProc = std::function<void(const QString& IDs)>;
using TGetQuotaResultProc = std::function<void(qint64 Usage, qint64 Limit)>;
using TLoadMessageProc = std::function<void(TMessage* Message, bool Loaded)>;

void CheckMail(TMailAccount& Account, bool ShowProgress);
// A folder of an IMAP or Graph account whose SyncType is 1, 2 or 4, while
// offline mode is off.
bool IsServerFolder(TMailAccount* Account, qint64 idFolder);
// Data2 "-1" replaces the flags by Flag, else "1"/"0" sets or clears it.
void ChangeFlags(TMailAccount& Account, qint64 idFolder, const QString& IDs, const QString& Flag, bool Value,
                 bool Replace);
void MoveMessages(TMailAccount& Account, qint64 Source, qint64 Target, const QString& IDs);
void SeenAndMoveMessages(TMailAccount& Account, qint64 Source, qint64 Target, const QString& IDs);
void UnseenAndMoveMessages(TMailAccount& Account, qint64 Source, qint64 Target, const QString& IDs);
// Both server folders: the move; into a server folder: its sync (which
// uploads); out of one: its sync and expunge.
void MoveOnServer(TMailAccount& Account, qint64 Source, qint64 Target, const QString& IDs, TIMAPAction Action);
void AppendMessage(TMailAccount& Account, qint64 idFolder, qint64 idMessage, bool Flag);
void LoadMessageBody(TMailAccount& Account, qint64 idFolder, qint64 idMessage);
void SyncFolder(TMailAccount& Account, qint64 idFolder);
// The folder list only.
void SyncAllFolders(TMailAccount* Account);
void Expunge(TMailAccount& Account, qint64 idFolder);
// Owner: the caller; when it goes before the answer, the answer is dropped.
void SearchOnServer(TMailAccount* Account, qint64 idFolder, const QString& SearchID, TSearchResultProc ResultProc,
                    QObject* Owner = nullptr);
void RenameFolder(TMailAccount& Account, qint64 idFolder, const QString& NewName);
void MoveFolder(TMailAccount& Account, qint64 idFolder, qint64 NewParent, qint64 OldParent);
// idFolder 0: the Inbox. (-1, -1) when the server gives no quota.
void GetQuota(TMailAccount& Account, qint64 idFolder, TGetQuotaResultProc ResultProc, QObject* Owner = nullptr);
// The message is filled by the worker; Proc runs on the user-interface
// thread. The callback number (Data1 and Data2) takes (source bytes, loaded).
void LoadMessage(TMailAccount& Account, TMessage& Message, TLoadMessageProc Proc, QObject* Owner = nullptr);
void LoadMessageSync(TMailAccount& Account, qint64 idFolder, qint64 idMessage, const QString& Text);
// Proc for every message, last first; header-only ones are loaded from the
// server first (Proc then runs later).
void ForEachLoaded(TMessageList& List, const TLoadMessageProc& Proc);
// The server's mailbox names; waits, running the event loop.
void ListServerFolders(TMailAccount& Account, QStringList& List);

bool IsIMAPActionRunning(TIMAPAction Action);
void CancelIMAPAction(TIMAPAction Action);
bool IdleSupported(qint64 idAccount);
QChar GetMailBoxSeparator(qint64 idAccount);

// The OAuth sign-in of an account (the account dialogs fill it); true when
// the account was authorised again.
using TAuthorizeAccountHook = std::function<bool(TMailAccount& Account, const QString& EMail)>;
void SetAuthorizeAccountHook(TAuthorizeAccountHook Hook);
// The sign-in through the hook; false without one.
bool AuthorizeAccount(TMailAccount& Account, const QString& EMail);

// The action routines of folder-list and folder synchronisation and quota,
// and the item model's and message loader's server seams.
void InstallIMAPSync();

// The main window's mail transfer interface: the accounts of its send and
// receive menus, one account's check and send, the cancel of a kind of IMAP
// work, and the Deleted Items folders emptied at close with their folder
// syncs and expunge. Each loads the accounts of the main database itself.
void InstallMailTransferEntries();
