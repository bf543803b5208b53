#pragma once
// What the main window asks of the mail engine. IMailManagersShell: the
// check and send-later managers, the mail workers and their progress
// window, the new-mail list, the spam filter and the work around a
// database close; IMailTransferShell: the send and receive menus' accounts,
// one account's check and send, the cancel of a kind of IMAP work and the
// Deleted Items folders emptied at close. Both implemented by
// mail/transfer (MailCheckManager.cpp and MailAccountOps.cpp), registered by
// InstallMailManagersShell and InstallMailTransferEntries.
#include <QString>
#include <QtGlobal>
#include <vector>

class TDB;

class IMailManagersShell {
public:
    virtual ~IMailManagersShell() = default;
    // The managers of checks and later sends (CheckNow: a check at once),
    // and their stop; every mail worker stopped, whether one runs; the
    // progress window (NoAutoClose: it stays open).
    virtual void StartMailManagers(bool CheckNow) = 0;
    virtual void StopMailManagers() = 0;
    virtual void StopMailThreads() = 0;
    virtual bool AnyMailThreadRunning() = 0;
    virtual void ShowMailProgress(bool NoAutoClose) = 0;
    // The count of mail accounts of the main database (0 while none is open).
    virtual int MailAccountCount() = 0;
    // The work before a close: every account's Outbox sent when asked
    // (SendOutbox); whether a send or a queued expunge still runs.
    virtual void MailBeforeClose(bool SendOutbox) = 0;
    virtual bool MailBusy() = 0;
    // The new-mail list emptied around every open and close.
    virtual void RefreshNewMail() = 0;
    // Stores the spam filter (Prune: with forced pruning).
    virtual void OptimizeSpamFilter(bool Prune) = 0;
};

class IMailTransferShell {
public:
    // An account of the send and receive menus.
    struct TTransferAccount {
        qint64 ID = 0;
        QString Name;
        bool ReceiveAll = true;
    };
    // A deleted-items folder emptied at close, and whether the account has
    // a transfer engine's queue for it.
    struct TMailTrashFolder {
        qint64 idAccount = 0;
        qint64 idFolder = 0;
        bool HasIMAPManager = false;
    };
    // The counts of what an emptied folder lost.
    struct TMailEmptied {
        int Messages = 0;
        int Folders = 0;
    };
    // The kind of IMAP work that fetches message bodies for an export (the
    // message list's for-each fetches), the one File > Export cancels.
    static constexpr int IMAPBodyFetchForExport = 14;

    virtual ~IMailTransferShell() = default;
    // The accounts (identifier, name, marked for receive-all) without the
    // pseudo account 1; one account checks or sends now.
    virtual std::vector<TTransferAccount> TransferAccounts() = 0;
    virtual void CheckMail(qint64 idAccount, bool ShowProgress) = 0;
    virtual void SendMail(qint64 idAccount, bool ShowProgress) = 0;
    // Cancels the running IMAP work of one kind on every account.
    virtual void CancelIMAPAction(int Action) = 0;
    // The deleted-items folders emptied at close, of the loaded accounts in
    // order whose folder exists and that empty it on exit.
    virtual std::vector<TMailTrashFolder> MailTrashFoldersToEmpty() = 0;
    // Takes every message and subfolder out of a folder in one transaction
    // of the connection given (nothing goes when any row fails).
    virtual TMailEmptied MailEmptyFolder(TDB& DB, qint64 idFolder) = 0;
    // The transfer engine's queued work on a folder's account: the folder
    // list, one folder's sync, its expunge.
    virtual void MailSyncAllFolders(qint64 idAccount) = 0;
    virtual void MailSyncFolder(qint64 idAccount, qint64 idFolder) = 0;
    virtual void MailExpunge(qint64 idAccount, qint64 idFolder) = 0;
};
