#include "sync/iphone/tests/iPhonePeer.h"

#include <QXmlStreamReader>

namespace vexatest {

TiPhonePeer::TiPhonePeer(quint16 Port, Handler Responder) : ScriptedPeer(QByteArrayLiteral("</command>")) {
    SetHandler(std::move(Responder));
    Connect(Port);
}

QByteArray PhoneMessage(int Type, int Id, const QByteArray& Body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<command><type>" + QByteArray::number(Type) + "</type><id>" +
           QByteArray::number(Id) + "</id>" + Body + "</command>";
}

QByteArray DeviceInfoMessage(const QByteArray& UUID, const QByteArray& Now) {
    return PhoneMessage(4, 3, "<UUID>" + UUID + "</UUID><name>Test Phone</name><systemVersion>17.2</systemVersion>"
                              "<syncVersion>3</syncVersion><NOW>" + Now + "</NOW>");
}

QList<qint64> BatchOpNums(const QByteArray& Message) {
    QList<qint64> result;
    QXmlStreamReader reader(Message);
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("opNum"))
            result.append(reader.readElementText().toLongLong());
    return result;
}

namespace {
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
