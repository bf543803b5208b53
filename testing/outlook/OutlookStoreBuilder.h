#pragma once
// Outlook stores for tests, built in code through the message-store
// interface: a catalogue with the profile "Outlook" (the default one), a
// store file with the usual folders as its default store, the provider
// registered for the layer while the builder lives.

#include "core/utils/DateTime.h"
#include "sync/outlook/MapiStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TLocalMsgStoreProvider;

namespace vexatest {

class TOutlookTestStore {
public:
    // Folders: "Deleted Items" (first under the root), "Inbox", "Outbox",
    // "Sent Items", "Drafts", "Calendar", "Contacts", "Tasks", "Notes",
    // "Journal", "Junk E-mail"; the default-folder ids on the store and the
    // inbox unless Bare (then only the root and "Deleted Items").
    explicit TOutlookTestStore(const QString& Folder,
                               const QString& DisplayName = QStringLiteral("Personal Folders"),
                               bool Bare = false);
    ~TOutlookTestStore();
    TOutlookTestStore(const TOutlookTestStore&) = delete;
    TOutlookTestStore& operator=(const TOutlookTestStore&) = delete;

    std::shared_ptr<TLocalMsgStoreProvider> Provider;
    QString Catalogue;
    QString StoreFile;
    std::shared_ptr<IMAPISession> Session;
    std::shared_ptr<IMsgStore> Store;

    QByteArray RootID() const;
    // A folder made by the constructor, by name; empty when none.
    QByteArray FolderID(const QString& Name) const;
    std::shared_ptr<IMAPIFolder> OpenFolder(const QByteArray& ID) const;
    std::shared_ptr<IMessage> OpenMessage(const QByteArray& ID) const;
    QByteArray AddFolder(const QByteArray& Parent, const QString& Name, const QString& ContainerClass,
                         bool Hidden = false);
    // A saved message; Mime given: its MIME form.
    QByteArray AddMessage(const QByteArray& Folder, const std::vector<TSPropValue>& Props);
    // The entry ids of a folder's messages in its contents table's order.
    QList<QByteArray> Messages(const QByteArray& Folder) const;
    TSPropValue Prop(const QByteArray& Message, quint32 Tag) const;
    // The full tag of a named property of the store.
    quint32 Named(const char* Guid, qint32 ID, quint16 Type, const QString& Name = QString()) const;

    static TSPropValue Text(quint32 Tag, const QString& Value);
    static TSPropValue Long(quint32 Tag, qint32 Value);
    static TSPropValue Bool(quint32 Tag, bool Value);
    static TSPropValue Dbl(quint32 Tag, double Value);
    // A local time, stored as UTC.
    static TSPropValue Time(quint32 Tag, TDateTime Local);
    static TSPropValue Bin(quint32 Tag, const QByteArray& Value);
    static TSPropValue MVText(quint32 Tag, const QStringList& Value);

private:
    std::vector<std::pair<QString, QByteArray>> FFolders;
};

} // namespace vexatest
