/*
 * Builds the phone's messages as text and reads the PC's messages back into plain structures.
 * Small builders return fragments that callers nest into one another and at last into Command,
 * which adds the envelope. The two confirming methods install a handler that parses an incoming
 * message, picks out store batches and returns the reply; an empty list means no reply. Commands
 * runs the same parser over what was received, so tests judge the PC's messages by the rules the
 * handlers use.
 */
#include "sync/android/tests/AndroidPhonePeer.h"

#include <QDateTime>
#include <QXmlStreamReader>

AndroidPhonePeer::AndroidPhonePeer() : vexatest::ScriptedPeer("</command>") {}

// Depth counts the open elements: 1 is the command, 2 its type, id and containers, 3 the
// operations, 4 their fields. So the id at depth 2 is the message's and the one at depth 4 the
// record's. Broken XML raises nothing: reading ends and what was found so far is returned.
TPeerCommand AndroidPhonePeer::Parse(const QByteArray& Message) {
    TPeerCommand c;
    QXmlStreamReader r(Message);
    int depth = 0;
    TPeerOperation op;
    QString text;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            text.clear();
            const QString name = r.name().toString();
            if (depth == 2 && name != u"type" && name != u"id") c.Containers.push_back(name);
            // Starts each operation afresh, so no field carries over from the one before. In a
            // type 4 message Element stays empty, so no end tag matches it and no operation is
            // listed.
            if (depth == 3 && c.Type != 4) op = TPeerOperation{name};
        } else if (r.isCharacters()) {
            text += r.text();
        } else if (r.isEndElement()) {
            const QString name = r.name().toString();
            if (depth == 2 && name == u"type") c.Type = text.toInt();
            if (depth == 2 && name == u"id") c.Id = text.toInt();
            if (depth == 4 && name == u"opNum") op.OpNum = text.toLongLong();
            if (depth == 4 && name == u"operation") op.Operation = text.toInt();
            if (depth == 4 && name == u"id") op.ID = text;
            if (depth == 4 && name == u"contactId") op.HasContactID = true;
            if (depth == 3 && name == op.Element) c.Operations.push_back(op);
            --depth;
            text.clear();
        }
    }
    return c;
}

// Body goes in last and unescaped: it must be finished markup, and a percent sign in it is not
// taken for a placeholder.
QByteArray AndroidPhonePeer::Command(int Type, int Id, const QString& Body) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<command><type>%1</type><id>%2</id>%3</command>")
        .arg(Type)
        .arg(Id)
        .arg(Body)
        .toUtf8();
}

QByteArray AndroidPhonePeer::Info(const QString& UUID, int ClientID, const QString& Extra) {
    return Command(4, 3,
                   QStringLiteral("<UUID>%1</UUID><ClientID>%2</ClientID><MANUFACTURER>Maker</MANUFACTURER>"
                                  "<MODEL>Model 5</MODEL><VERSION>312</VERSION><syncVersion>4</syncVersion>%3")
                       .arg(UUID)
                       .arg(ClientID)
                       .arg(Extra));
}

QString AndroidPhonePeer::NowElement(const QDateTime& UTC) {
    const QDate d = UTC.date();
    const QTime t = UTC.time();
    return QStringLiteral("<NOW><year>%1</year><month>%2</month><day>%3</day><hour>%4</hour><minute>%5</minute>"
                          "<second>%6</second><millisecond>%7</millisecond></NOW>")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second())
        .arg(t.msec());
}

// FirstName and Extra are filled in by one call, so a sequence like %4 inside the name stays text.
QString AndroidPhonePeer::Contact(int ID, int JoinedID, const QString& FirstName, const QString& Extra) {
    return QStringLiteral("<contact><id>%1</id><contactId>%2</contactId><firstName>%3</firstName>%4</contact>")
        .arg(ID)
        .arg(JoinedID)
        .arg(FirstName, Extra);
}

QString AndroidPhonePeer::Group(int ID, const QString& Name, const QString& SystemID) {
    return QStringLiteral("<group><id>%1</id><name>%2</name><systemId>%3</systemId></group>").arg(ID).arg(Name, SystemID);
}

QString AndroidPhonePeer::Status(qint64 OpNum, const QString& Children) {
    return QStringLiteral("<status><opNum>%1</opNum>%2</status>").arg(OpNum).arg(Children);
}

void AndroidPhonePeer::ConfirmBatches(TStatusRule Rule) {
    SetHandler([this, Rule](const QByteArray& Message) -> QList<QByteArray> {
        const TPeerCommand c = Parse(Message);
        if ((c.Type != 3 && c.Type != 7) || c.Operations.empty()) return {};
        QString body = QStringLiteral("<statuses>");
        for (const TPeerOperation& op : c.Operations) {
            QString children;
            if (Rule) {
                children = Rule(op);
            } else {
                children = QStringLiteral("<code>0</code>");
                // An insert takes the next number: with NextNewID at 1000 the first three inserts
                // get 1000, 1001 and 1002.
                if (op.Operation == 0) children += QStringLiteral("<id>%1</id>").arg(NextNewID++);
            }
            body += Status(op.OpNum, children);
        }
        body += QStringLiteral("</statuses>");
        return {Command(c.Type, 0, body)};
    });
}

void AndroidPhonePeer::ConfirmOwnBatches(TStatusRule Rule, bool Close) {
    SetHandler([Rule, Close](const QByteArray& Message) -> QList<QByteArray> {
        const TPeerCommand c = Parse(Message);
        static const QList<int> StoreTypes = {10, 13, 16, 19, 22, 24};
        if (!StoreTypes.contains(c.Type) || c.Operations.empty()) return {};
        // Rule is not called in this case, even if one was passed.
        if (!Close) return {Command(c.Type, 0, QStringLiteral("<statuses/>"))};
        QString body = QStringLiteral("<statuses>");
        for (const TPeerOperation& op : c.Operations) {
            const QString children = Rule ? Rule(op) : QStringLiteral("<code>0</code>");
            if (!children.isEmpty()) body += Status(op.OpNum, children);
        }
        body += QStringLiteral("</statuses>");
        return {Command(c.Type, 0, body)};
    });
}

std::vector<TPeerCommand> AndroidPhonePeer::Commands() const {
    std::vector<TPeerCommand> out;
    for (const QByteArray& m : Received()) out.push_back(Parse(m));
    return out;
}
