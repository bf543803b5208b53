#pragma once
// The actions of an account's IMAP (or Graph) queue and the record one
// action travels in. References to a caller's object or procedure travel in
// the text fields as TMailCallbackRegistry numbers in decimal, never as
// addresses; a search action's ID is its keys as EncodeIMAPSearchKeys writes them.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

enum TIMAPAction : quint8 {
    acSyncFolders = 0,
    acSyncFolder = 1,
    acChangeFlags = 2,
    acMoveMessages = 3,
    acSeenAndMoveMessages = 4,
    acUnseenAndMoveMessages = 5,
    acAppendMessage = 6,
    acLoadMessageBody = 7,
    acSearch = 8,
    acExpunge = 9,
    acNone = 10,
    acRename = 11,
    acIdle = 12,
    acGetQuota = 13,
    acLoadMessage = 14,
    acLoadMessageSync = 15,
};

struct TIMAPActionData {
    TIMAPAction Action = acNone;
    qint64 idFolder = 0;
    QString ID;
    QString Data1;
    QString Data2;
    // Results a worker hands back; the procedures are callback numbers of
    // TMailCallbackRegistry (0: none), never addresses.
    qint64 FSearchResultProc = 0;
    QString FSearchResult{}; // comma list of local message ids
    qint64 FGetQuotaResultProc = 0;
    qint64 FQuotaUsage = -1;
    qint64 FQuotaLimit = -1;
    qint64 FLoadMessageProc = 0;
    QByteArray FLoadMessage{}; // the loaded source; empty when nothing was loaded
    // Same kind, folder and ID text.
    bool SameAs(const TIMAPActionData& Other) const {
        return Action == Other.Action && idFolder == Other.idFolder && ID == Other.ID;
    }
};
