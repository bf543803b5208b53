#pragma once
// A fake Android app for the server's tests: a scripted loopback client that
// builds the app's messages and, when asked, confirms store batches the way
// the app does (a status per operation, new identifiers for inserts).

#include "testing/ScriptedPeer.h"

#include <QString>
#include <functional>
#include <vector>

// One operation of a store batch the PC sent.
struct TPeerOperation {
    QString Element; // "group", "contact", "calendar", "event"
    qint64 OpNum = 0;
    int Operation = -1;
    QString ID;
    bool HasContactID = false;
};

// What one message of the PC holds.
struct TPeerCommand {
    int Type = -1;
    int Id = -1;
    std::vector<QString> Containers; // the direct children after type and id
    std::vector<TPeerOperation> Operations;
};

class AndroidPhonePeer : public vexatest::ScriptedPeer {
public:
    AndroidPhonePeer();

    static TPeerCommand Parse(const QByteArray& Message);
    static QByteArray Command(int Type, int Id, const QString& Body = QString());
    // Device information (type 4 id 3); Now empty: no "NOW".
    static QByteArray Info(const QString& UUID, int ClientID = 7, const QString& Extra = QString());
    static QString NowElement(const QDateTime& UTC);
    static QString Contact(int ID, int JoinedID, const QString& FirstName, const QString& Extra = QString());
    static QString Group(int ID, const QString& Name, const QString& SystemID = QString());
    static QString Status(qint64 OpNum, const QString& Children);

    // What the peer answers a store batch with; the default confirms each
    // operation (code 0, a new identifier for an insert).
    using TStatusRule = std::function<QString(const TPeerOperation& Op)>;
    // Confirms every store batch (types 3 and 7) with Rule.
    void ConfirmBatches(TStatusRule Rule = {});
    // Answers the store batches of the program's own families (types 10,
    // 13, 16, 19, 22, 24): a status per operation from Rule (default code
    // 0; an empty text leaves the operation out) inside "statuses"; Close
    // false leaves the "statuses" element as one empty-element tag.
    void ConfirmOwnBatches(TStatusRule Rule = {}, bool Close = true);
    std::vector<TPeerCommand> Commands() const;
    int NextNewID = 1000;
};
