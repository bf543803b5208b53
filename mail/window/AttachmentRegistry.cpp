/*
 * Keeps one process-wide list of attachment lists and resolves an address against it, either to a
 * list and an index or, through the handler, to the attachment's bytes. The registry stores bare
 * pointers, so a list has to be unregistered before it is destroyed. The handler copies the bytes
 * into its own buffer at Start, so reading them later needs neither the registry nor the list.
 */
#include "mail/window/AttachmentRegistry.h"

#include "core/db/DBEvents.h"
#include "core/items/Attachment.h"
#include "core/settings/Diagnostics.h"

#include <QBuffer>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::vector<TAttachmentList*>& Registered() {
    static std::vector<TAttachmentList*> Lists;
    return Lists;
}

// The lists belong to windows of the closed database.
void ClearAttachmentRegistry() {
    Registered().clear();
}

} // namespace

void RegisterAttachmentList(TAttachmentList* List) {
    if (!List) return;
    TDBEvents::RegisterEvent(dbeAfterClose, &ClearAttachmentRegistry);
    auto& lists = Registered();
    if (std::find(lists.begin(), lists.end(), List) == lists.end()) lists.push_back(List);
}

void UnregisterAttachmentList(TAttachmentList* List) {
    auto& lists = Registered();
    lists.erase(std::remove(lists.begin(), lists.end(), List), lists.end());
}

bool FindRegisteredAttachment(const QString& Text, TAttachmentList*& List, qsizetype& Index) {
    for (TAttachmentList* list : Registered()) {
        const qsizetype at = list->IndexOfItem(Text);
        if (at >= 0) {
            List = list;
            Index = at;
            return true;
        }
    }
    List = nullptr;
    Index = -1;
    return false;
}

bool TNSHandler::Start(const QString& URL) {
    Terminate();
    // A copy: a list may leave the registry while its data is read.
    const std::vector<TAttachmentList*> lists = Registered();
    for (TAttachmentList* list : lists) {
        try {
            const qsizetype at = list->IndexOfItem(URL);
            if (at < 0) continue;
            QBuffer buffer(&FData);
            buffer.open(QIODevice::WriteOnly);
            list->Get(at)->StoreDataToStream(buffer);
            return true;
        } catch (const std::exception& e) {
            // A read that throws may already have written part of the data; the next list has to
            // start from an empty buffer.
            FData.clear();
            LogDiagnosticLine(QStringLiteral("Mail"), QStringLiteral("Inline content %1 skipped in a list: %2")
                                                          .arg(URL, QString::fromUtf8(e.what())));
        }
    }
    return false;
}

bool TNSHandler::Read(char* Buffer, qint64 Size, qint64& Count) {
    // With 10 bytes, FPosition 8 and Size 4, Count becomes 2; the outer max turns a negative Size
    // into 0.
    Count = std::max<qint64>(0, std::min(Size, qint64(FData.size()) - FPosition));
    if (Count > 0) std::memcpy(Buffer, FData.constData() + FPosition, size_t(Count));
    FPosition += Count;
    // True comes together with the last bytes, not on an extra empty call, and at once when there
    // is no data.
    return FPosition >= FData.size();
}

QByteArray TNSHandler::ReadAll() {
    const QByteArray rest = FData.mid(FPosition);
    FPosition = FData.size();
    return rest;
}

void TNSHandler::Terminate() {
    FData.clear();
    FPosition = 0;
}
