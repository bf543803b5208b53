#include "sync/iphone/iPSXml_p.h"

#include "core/platform/VexaError.h"
#include "core/utils/DateUtils.h"
#include "core/utils/XMLDocument.h"

namespace ipsxml {

qint64 ToInt64(const QString& Text) {
    bool ok = false;
    const qint64 value = Text.toLongLong(&ok, 10);
    if (!ok || Text.trimmed() != Text) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
    return value;
}

qint32 ToInt(const QString& Text) {
    bool ok = false;
    const qint32 value = Text.toInt(&ok, 10);
    if (!ok || Text.trimmed() != Text) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
    return value;
}

TXMLNode* Child(TXMLNode* Node, const QString& Name) {
    if (!Node || !Node->ChildList()) return nullptr;
    for (const auto& child : *Node->ChildList())
        if (child->NodeType() == ntElement && child->NodeName() == Name) return child.get();
    return nullptr;
}

QString ChildText(TXMLNode* Node, const QString& Name) {
    TXMLNode* child = Child(Node, Name);
    return child ? child->Text() : QString();
}

qint32 ChildInt(TXMLNode* Node, const QString& Name) { return ToInt(ChildText(Node, Name)); }

TDateTime ReadStamp(TXMLNode* Node, TDateTime Offset) {
    const TDateTime utc = TDateTime::Encode(ChildInt(Node, QStringLiteral("year")), ChildInt(Node, QStringLiteral("month")),
                                            ChildInt(Node, QStringLiteral("day")), ChildInt(Node, QStringLiteral("hour")),
                                            ChildInt(Node, QStringLiteral("minute")), ChildInt(Node, QStringLiteral("second")));
    return TDateTime(UTCToLocal(utc).Value() + Offset.Value());
}

void StartDocument(TXMLDocument& Doc, const QString& RootName) {
    Doc.LoadFromXML(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<%1/>").arg(RootName));
}

TXMLNode* AddText(TXMLNode* Parent, const QString& Name, const QString& Value) {
    TXMLNode* node = Parent->AddChild(Name);
    node->SetText(Value);
    return node;
}

TXMLNode* AddInt(TXMLNode* Parent, const QString& Name, qint64 Value) {
    return AddText(Parent, Name, QString::number(Value));
}

QString Finish(TXMLDocument& Doc) {
    QString text = Doc.SaveToXML();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

} // namespace ipsxml
