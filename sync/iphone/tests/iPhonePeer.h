#pragma once
// A fake iPhone app for the server's tests: the scripted loopback peer
// cutting what the server sends at "</command>", with the app's messages.

#include "testing/ScriptedPeer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <functional>

namespace vexatest {

class TiPhonePeer : public ScriptedPeer {
public:
    // Connects at once; Responder answers every message the server sends.
    explicit TiPhonePeer(quint16 Port, Handler Responder = {});

    // Each piece its own write.
    void SendPieces(const QByteArray& Bytes, int PieceSize) { ScriptedPeer::Send(Bytes, PieceSize); }
    // True once the connection has ended.
    bool Closed() const { return Disconnected(); }
};

// The messages of the phone app, in the shapes the server reads.
QByteArray PhoneMessage(int Type, int Id, const QByteArray& Body = {});
QByteArray DeviceInfoMessage(const QByteArray& UUID = "dev-1", const QByteArray& Now = "<year>2026</year><month>12</month>"
                                                                                     "<day>20</day><hour>11</hour><minute>59</minute><second>0</second>");
// The "opNum" values of a store batch the server sent.
QList<qint64> BatchOpNums(const QByteArray& Message);
// Type and id of a message the server sent; -1 when missing.
int MessageType(const QByteArray& Message);
int MessageId(const QByteArray& Message);

} // namespace vexatest

namespace vexatest {

// The app's side of a whole pass, for the run and store tests: what it
// holds of each kind (record elements as XML) and how it answers the
// server's requests, chunk by chunk, with a status per operation.
struct TiPhoneAppData {
    QList<QByteArray> Contacts, Groups, Calendars, Events, TaskLists, Tasks, PassGroups, Passwords;
    // The app's own master password; empty: the app has none.
    QByteArray MasterPassword;
    int ChunkSize = 50;
    // The status of one operation: code and the identifier of a created
    // record (empty: none). The default confirms, naming new records
    // "new-<opNum>".
    std::function<QPair<int, QByteArray>(int Type, qint64 OpNum, const QByteArray& Element)> Status;
    // The batches received, by message type.
    QList<QByteArray> Batches;
};

// Answers like the app; the data stays the caller's and must outlive it.
ScriptedPeer::Handler AppResponder(TiPhoneAppData& Data);
// The app's check text under a master password, as it sends it.
QByteArray AppCheckText(const QByteArray& MasterPassword);

} // namespace vexatest
