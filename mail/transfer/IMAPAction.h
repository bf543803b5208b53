#pragma once
// The actions of an account's IMAP (or Graph) queue and the record one
// action travels in. References to a caller's object or procedure travel in
// the text fields as the address in decimal.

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
    // Same kind, folder and ID text.
    bool SameAs(const TIMAPActionData& Other) const {
        return Action == Other.Action && idFolder == Other.idFolder && ID == Other.ID;
    }
};
