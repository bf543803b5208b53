/*
 * Plays the phone's side of the protocol: it builds the XML commands a phone sends and picks apart
 * those it receives. The handler from AppResponder reads a message's type and id, answers fetch
 * requests with chunks of the lists in TiPhoneAppData, and answers store batches with a status per
 * operation. How far each fetch has come is kept between calls in shared TChunker objects, which
 * the first request of a fetch sets back to the start. Store batches are also recorded in the
 * caller's data, so a test can look at them afterwards.
 */
#include "sync/iphone/tests/iPhonePeer.h"

#include <QXmlStreamReader>

namespace vexatest {

// The handler is set before connecting, so that it is in place when the server's first message
// arrives.
TiPhonePeer::TiPhonePeer(quint16 Port, Handler Responder) : ScriptedPeer(QByteArrayLiteral("</command>")) {
    SetHandler(std::move(Responder));
    Connect(Port);
}

// Body is inserted as it is, so the caller must pass well-formed, escaped XML.
QByteArray PhoneMessage(int Type, int Id, const QByteArray& Body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<command><type>" + QByteArray::number(Type) + "</type><id>" +
           QByteArray::number(Id) + "</id>" + Body + "</command>";
}

QByteArray DeviceInfoMessage(const QByteArray& UUID, const QByteArray& Now) {
    return PhoneMessage(4, 3, "<UUID>" + UUID + "</UUID><name>Test Phone</name><systemVersion>17.2</systemVersion>"
                              "<syncVersion>3</syncVersion><NOW>" + Now + "</NOW>");
}

// Finds the numbers at whatever depth, in document order. Text that is not a number gives 0, and
// malformed XML ends the loop with the numbers read so far.
QList<qint64> BatchOpNums(const QByteArray& Message) {
    QList<qint64> result;
    QXmlStreamReader reader(Message);
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("opNum"))
            result.append(reader.readElementText().toLongLong());
    return result;
}

namespace {
// Only children of the root count: "command" is depth 1 and its own "type" depth 2, so the "type"
// of an email inside a contact is passed over. Text that is not a number gives 0, which differs
// from the -1 of a missing element.
int TopNumber(const QByteArray& Message, QLatin1String Name) {
    QXmlStreamReader reader(Message);
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && reader.name() == Name) return reader.readElementText().trimmed().toInt();
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return -1;
}
} // namespace

int MessageType(const QByteArray& Message) { return TopNumber(Message, QLatin1String("type")); }
int MessageId(const QByteArray& Message) { return TopNumber(Message, QLatin1String("id")); }

} // namespace vexatest

#include "sync/framework/PhoneFieldCipher.h"
#include "sync/iphone/iPhoneCipher.h"


namespace vexatest {

// Without a master password the result is empty, and AppResponder then sends an empty checkText
// element.
QByteArray AppCheckText(const QByteArray& MasterPassword) {
    if (MasterPassword.isEmpty()) return {};
    return PhoneFieldEncrypt(QByteArray(iPhoneCipherTable, 128), MasterPassword, QString::fromLatin1(iPhoneCheckText)).toLatin1();
}

namespace {

QByteArray Join(const QList<QByteArray>& Items, qsizetype From, qsizetype Count) {
    QByteArray out;
    for (qsizetype i = From; i < Items.size() && i < From + Count; ++i) out += Items[i];
    return out;
}

// Containers first, then items, in chunks; the state keeps the position.
struct TChunker {
    qsizetype Sent = 0;
    // With 120 items and a ChunkSize of 50, three calls send 50, 50 and 20 items with ids 1, 1 and
    // 0, where id 1 says that more follows. Containers go out in the first chunk only, while the
    // count is the full number of items each time. An empty list still gives one closing message
    // with id 0. ChunkSize must be positive, or Sent would not move.
    QByteArray Next(int Type, const QByteArray& ContainersName, const QList<QByteArray>& Containers, const QByteArray& ItemsName,
                    const QList<QByteArray>& Items, int ChunkSize, const QByteArray& Extra = {}) {
        QByteArray body = "<count>" + QByteArray::number(Items.size()) + "</count>" + Extra;
        if (Sent == 0 && !Containers.isEmpty()) body += "<" + ContainersName + ">" + Join(Containers, 0, Containers.size()) + "</" + ContainersName + ">";
        body += "<" + ItemsName + ">" + Join(Items, Sent, ChunkSize) + "</" + ItemsName + ">";
        Sent += ChunkSize;
        const bool more = Sent < Items.size();
        return PhoneMessage(Type, more ? 1 : 0, body);
    }
};

QByteArray Statuses(TiPhoneAppData& Data, int Type, const QByteArray& Message) {
    // Each operation is an element under a container of "command".
    QByteArray statuses;
    QXmlStreamReader reader(Message);
    int depth = 0;
    qint64 start = -1;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth == 3) start = reader.characterOffset();
        } else if (token == QXmlStreamReader::EndElement) {
            // Compares the depth before lowering it, so the count is kept right for each end tag
            // while only the end of an operation's element goes on.
            if (depth-- != 3) continue;
            const QByteArray inner = Message.mid(start, reader.characterOffset() - start);
            const QList<qint64> ops = BatchOpNums("<x>" + inner + "</x>");
            if (ops.isEmpty()) continue;
            const qint64 opNum = ops.last();
            QPair<int, QByteArray> answer{0, {}};
            // A test's own Status replaces the default entirely. By default the code is 0, and
            // only operation 0 gets a record identifier, so opNum 7 is answered with "new-7".
            if (Data.Status) answer = Data.Status(Type, opNum, inner);
            else if (inner.contains("<operation>0</operation>")) answer.second = "new-" + QByteArray::number(opNum);
            statuses += "<status><opNum>" + QByteArray::number(opNum) + "</opNum><code>" + QByteArray::number(answer.first) + "</code>";
            if (!answer.second.isEmpty()) statuses += "<recordId>" + answer.second + "</recordId>";
            statuses += "</status>";
        }
    }
    return PhoneMessage(Type, 0, "<statuses>" + statuses + "</statuses>");
}

} // namespace

// The chunkers are held by shared pointers because the lambda's own captures are constant and
// copies of the handler must continue from the same position.
ScriptedPeer::Handler AppResponder(TiPhoneAppData& Data) {
    auto contacts = std::make_shared<TChunker>();
    auto events = std::make_shared<TChunker>();
    auto tasks = std::make_shared<TChunker>();
    auto passwords = std::make_shared<TChunker>();
    return [&Data, contacts, events, tasks, passwords](const QByteArray& m) -> QList<QByteArray> {
        const int type = MessageType(m), id = MessageId(m);
        switch (type) {
        case 2:
            // Id 0 starts the fetch over; another id continues where the last chunk ended.
            if (id == 0) contacts->Sent = 0;
            return {contacts->Next(1, "groups", Data.Groups, "contacts", Data.Contacts, Data.ChunkSize)};
        case 6:
            if (id == 0) events->Sent = 0;
            return {events->Next(5, "calendars", Data.Calendars, "events", Data.Events, Data.ChunkSize)};
        case 9:
            if (id == 0) tasks->Sent = 0;
            return {tasks->Next(8, "taskLists", Data.TaskLists, "tasks", Data.Tasks, Data.ChunkSize)};
        case 12:
            // Passwords take two steps: id 2 rewinds and gets the check text, and a later request
            // with another id gets the data chunks.
            if (id == 2) {
                passwords->Sent = 0;
                // The check text comes alone, the data after the server asks.
                return {PhoneMessage(11, 1, "<checkText>" + AppCheckText(Data.MasterPassword) + "</checkText>")};
            }
            return {passwords->Next(11, "passwordGroups", Data.PassGroups, "passwords", Data.Passwords, Data.ChunkSize)};
        case 3: case 7: case 10: case 13:
            Data.Batches.append(m);
            return {Statuses(Data, type, m)};
        default:
            return {};
        }
    };
}

} // namespace vexatest
