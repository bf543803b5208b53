#pragma once
// TNewMail: the new messages to announce (tray count, notices, sound, the
// folder to open for new mail). Its records are the program's one
// NewMailList (ui/shell), which the main window reads; this unit adds the
// operations that need mail types. Receiving workers call OnNewMessage
// from their own threads; everything else runs on the user-interface
// thread. The accounts it looks folders up in live on a connection of its
// own, made on first need and freed by Clear.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TDB;
class TMailAccountList;
class TMessage;

class TNewMail {
public:
    TNewMail();
    ~TNewMail();

    // The new-message event of the receiving message lists.
    void OnNewMessage(TMessage& Message);
    // IDs: comma lists of message ids.
    void Delete(const QString& IDs);
    // The messages were shown: their accounts' records count as seen.
    void OnMessage(const QString& IDs);
    void ClearAccount(qint64 idAccount);
    void ClearFolder(qint64 idFolder, qint64 idAccount);
    void DeleteFolder(qint64 idFolder);
    // Every record, and the accounts and their connection.
    void Clear();
    bool HasFolder(qint64 idFolder);
    bool HasMessage(qint64 idMessage);
    // 0 without records; else, from the newest, the first Inbox record's
    // folder, else the newest record below an Inbox, else the newest.
    qint64 GetNewMailFolder();
    int GetTrayCount();
    int TrayCount() { return GetTrayCount(); }
    int GetCount();

private:
    std::mutex FLock;
    std::unique_ptr<TDB> FDB;
    std::unique_ptr<TMailAccountList> FAccounts;
};

// The program's one (made on first use, lives to the end).
TNewMail* NewMail();

// The sound of the first new message: the player (the main window's, queued
// to its thread) and whether desktop notices are in use, which play their
// own sound. Filled by the program's session (app/Program.cpp) with the main
// window; unset, no sound plays.
struct TNewMailSound {
    std::function<void(const QString& FileName)> Play;
    std::function<bool()> NoticesPlaySound;
};
TNewMailSound& NewMailSound();
