#pragma once
// Reading and writing helpers the phone-side records share.

#include "core/utils/DateTime.h"
#include "core/utils/XMLDocument.h"
#include "sync/framework/CommandFramer.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QString>


namespace ipsxml {

// A whole decimal number, else EConvertError.
qint32 ToInt(const QString& Text);
qint64 ToInt64(const QString& Text);
// The first child element of that name; null when none.
TXMLNode* Child(TXMLNode* Node, const QString& Name);
// The child's text; empty when the child is missing.
QString ChildText(TXMLNode* Node, const QString& Name);
// A missing child reads as empty text, which is no number.
qint32 ChildInt(TXMLNode* Node, const QString& Name);
// Six children "year" … "second", UTC, to local time plus Offset.
TDateTime ReadStamp(TXMLNode* Node, TDateTime Offset);
// Surrounding white space removed, something is left.
inline bool NotBlank(const QString& Text) { return !Text.trimmed().isEmpty(); }

// A document holding the declaration and an empty root element of that name.
void StartDocument(TXMLDocument& Doc, const QString& RootName);
TXMLNode* AddText(TXMLNode* Parent, const QString& Name, const QString& Value);
TXMLNode* AddInt(TXMLNode* Parent, const QString& Name, qint64 Value);
// The serialised document with LF line breaks.
QString Finish(TXMLDocument& Doc);

template <class T>
T* AppendNew(std::vector<std::unique_ptr<T>>& List) {
    List.push_back(std::make_unique<T>());
    return List.back().get();
}

template <class T>
void EraseEntry(std::vector<std::unique_ptr<T>>& List, const T* Entry) {
    auto it = std::find_if(List.begin(), List.end(), [Entry](const auto& P) { return P.get() == Entry; });
    if (it != List.end()) List.erase(it);
}

template <class F>
void ForEachElement(TXMLNode* Node, F&& Fn) {
    if (!Node->ChildList()) return;
    for (const auto& child : *Node->ChildList())
        if (child->NodeType() == ntElement) Fn(child.get());
}

} // namespace ipsxml
