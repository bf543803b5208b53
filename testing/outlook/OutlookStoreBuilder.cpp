/*
 * Builds an Outlook-like message store on disk for a test and fills it through the MAPI-style
 * interfaces. The constructor makes the store file, puts it in a profile, logs on and opens the
 * store, and the other methods work through that open Store. Entry ids tie the calls together:
 * AddFolder and AddMessage return them, and OpenFolder, OpenMessage, Messages and Prop take them.
 * The static helpers make the property values that go into SetProps.
 */
#include "testing/outlook/OutlookStoreBuilder.h"

#include "core/utils/DateUtils.h"
#include "sync/outlook/LocalMsgStore.h"
#include "sync/outlook/MAPIProps.h"

#include <QDir>
#include <stdexcept>

namespace vexatest {

namespace {
// Turns a failed result into an exception that names the step, for example "test store: log-on
// failed", so a set-up error stops the test where it happens.
void Must(HRESULT hr, const char* what) {
    if (MAPIFailed(hr)) throw std::runtime_error(std::string("test store: ") + what + " failed");
}
} // namespace

// The order matters: the store file exists before the profile refers to it, the log-on needs the
// profile, and the folders need the opened Store.
TOutlookTestStore::TOutlookTestStore(const QString& Folder, const QString& DisplayName, bool Bare) {
    Catalogue = QDir(Folder).filePath(QStringLiteral("OutlookStores.json"));
    StoreFile = QDir(Folder).filePath(QStringLiteral("Personal.vxstore"));
    if (!TLocalMsgStoreProvider::CreateStoreFile(StoreFile, DisplayName))
        throw std::runtime_error("store file");
    Provider = std::make_shared<TLocalMsgStoreProvider>(Catalogue);
    Provider->AddProfile(QStringLiteral("Outlook"), true);
    Provider->AddStoreToProfile(QStringLiteral("Outlook"), StoreFile, true);
    RegisterMAPIProvider(Provider);
    Must(Provider->MAPILogonEx(QStringLiteral("Outlook"), MAPI_EXTENDED, Session), "log-on");
    std::shared_ptr<IMAPITable> table;
    Must(Session->GetMsgStoresTable(table), "store table");
    // With the entry id as the only column, at(0).at(0) below is the id of the first store; an
    // empty table makes at() throw.
    table->SetColumns({PR_ENTRYID});
    TSRowSet rows;
    table->QueryRows(1, rows);
    Must(Session->OpenMsgStore(rows.at(0).at(0).Bytes, MAPI_BEST_ACCESS, Store), "store");

    const QByteArray root = RootID();
    FFolders.push_back({QStringLiteral("Deleted Items"),
                        AddFolder(root, QStringLiteral("Deleted Items"), QStringLiteral("IPF.Note"))});
    // A bare store leaves here, so it has the "Deleted Items" folder but no default-folder ids
    // written by this constructor, not even the one for the wastebasket.
    if (Bare) return;
    const std::pair<const char*, const char*> folders[] = {
        {"Inbox", "IPF.Note"},      {"Outbox", "IPF.Note"},          {"Sent Items", "IPF.Note"},
        {"Drafts", "IPF.Note"},     {"Calendar", "IPF.Appointment"}, {"Contacts", "IPF.Contact"},
        {"Tasks", "IPF.Task"},      {"Notes", "IPF.StickyNote"},     {"Journal", "IPF.Journal"},
        {"Junk E-mail", "IPF.Note"}};
    for (const auto& [name, cls] : folders)
        FFolders.push_back({QString::fromLatin1(name),
                            AddFolder(root, QString::fromLatin1(name), QString::fromLatin1(cls))});
    // These ids go on the store itself; the ones for Calendar, Contacts and the like go on the
    // inbox further down. The folders must be in FFolders by now, because FolderID returns an
    // empty id for a name it does not know.
    Must(Store->SetProps({Bin(PR_IPM_OUTBOX_ENTRYID, FolderID(QStringLiteral("Outbox"))),
                          Bin(PR_IPM_SENTMAIL_ENTRYID, FolderID(QStringLiteral("Sent Items"))),
                          Bin(PR_IPM_WASTEBASKET_ENTRYID, FolderID(QStringLiteral("Deleted Items")))}),
         "store props");
    const QByteArray inbox = FolderID(QStringLiteral("Inbox"));
    Provider->SetReceiveFolder(StoreFile, inbox);
    TSPropValue ren;
    // The ids in this multi-valued property are told apart by position alone. Junk E-mail is the
    // fifth entry, index 4, so the four empty ones before it must stay.
    ren.ulPropTag = PR_ADDITIONAL_REN_ENTRYIDS;
    ren.MVBytes = {QByteArray(), QByteArray(), QByteArray(), QByteArray(),
                   FolderID(QStringLiteral("Junk E-mail"))};
    Must(OpenFolder(inbox)->SetProps({Bin(PR_IPM_APPOINTMENT_ENTRYID, FolderID(QStringLiteral("Calendar"))),
                                      Bin(PR_IPM_CONTACT_ENTRYID, FolderID(QStringLiteral("Contacts"))),
                                      Bin(PR_IPM_TASK_ENTRYID, FolderID(QStringLiteral("Tasks"))),
                                      Bin(PR_IPM_NOTE_ENTRYID, FolderID(QStringLiteral("Notes"))),
                                      Bin(PR_IPM_JOURNAL_ENTRYID, FolderID(QStringLiteral("Journal"))),
                                      Bin(PR_IPM_DRAFTS_ENTRYID, FolderID(QStringLiteral("Drafts"))), ren}),
         "inbox props");
}

// Lets go of the store before the session it was opened from. The provider is unregistered only if
// it is still the registered one: when a second builder has registered its own meanwhile,
// destroying the first leaves that one in place.
TOutlookTestStore::~TOutlookTestStore() {
    Store.reset();
    Session.reset();
    if (RegisteredMAPIProvider() == Provider) RegisterMAPIProvider(nullptr);
}

// Asks for the top of the visible folder tree, the parent under which the constructor puts its
// folders. One tag is asked for, so the value is at index 0.
QByteArray TOutlookTestStore::RootID() const {
    std::vector<TSPropValue> v;
    Store->GetProps({PR_IPM_SUBTREE_ENTRYID}, v);
    return v.at(0).Bytes;
}

// Looks only at the constructor's list, with an exact, case-sensitive match. A folder added later
// through AddFolder is not found here; keep the id that call returned.
QByteArray TOutlookTestStore::FolderID(const QString& Name) const {
    for (const auto& [n, id] : FFolders)
        if (n == Name) return id;
    return {};
}

// OpenEntry yields a general object, and the cast picks the folder interface. The id of something
// other than a folder gives a null pointer, not an exception.
std::shared_ptr<IMAPIFolder> TOutlookTestStore::OpenFolder(const QByteArray& ID) const {
    std::shared_ptr<IMAPIProp> obj;
    Must(Store->OpenEntry(ID, MAPI_BEST_ACCESS, obj), "open folder");
    return std::dynamic_pointer_cast<IMAPIFolder>(obj);
}

std::shared_ptr<IMessage> TOutlookTestStore::OpenMessage(const QByteArray& ID) const {
    std::shared_ptr<IMAPIProp> obj;
    Must(Store->OpenEntry(ID, MAPI_BEST_ACCESS, obj), "open message");
    return std::dynamic_pointer_cast<IMessage>(obj);
}

// The container class tells what kind of items the folder holds, such as IPF.Contact. The entry id
// is read back from the new folder, since the store assigns it.
QByteArray TOutlookTestStore::AddFolder(const QByteArray& Parent, const QString& Name,
                                        const QString& ContainerClass, bool Hidden) {
    std::shared_ptr<IMAPIFolder> folder;
    Must(OpenFolder(Parent)->CreateFolder(Name, folder), "create folder");
    std::vector<TSPropValue> props{Text(PR_CONTAINER_CLASS_W, ContainerClass)};
    if (Hidden) props.push_back(Bool(PR_ATTR_HIDDEN, true));
    Must(folder->SetProps(props), "folder props");
    std::vector<TSPropValue> id;
    folder->GetProps({PR_ENTRYID}, id);
    return id.at(0).Bytes;
}

QByteArray TOutlookTestStore::AddMessage(const QByteArray& Folder, const std::vector<TSPropValue>& Props) {
    std::shared_ptr<IMessage> msg;
    Must(OpenFolder(Folder)->CreateMessage(msg), "create message");
    Must(msg->SetProps(Props), "message props");
    // Saving comes before the id is read, and KEEP_OPEN_READWRITE keeps the message usable for
    // that read.
    Must(msg->SaveChanges(KEEP_OPEN_READWRITE), "save message");
    std::vector<TSPropValue> id;
    msg->GetProps({PR_ENTRYID}, id);
    return id.at(0).Bytes;
}

// Takes the row count first and then asks for that many rows, so one QueryRows call covers the
// table.
QList<QByteArray> TOutlookTestStore::Messages(const QByteArray& Folder) const {
    std::shared_ptr<IMAPITable> table;
    Must(OpenFolder(Folder)->GetContentsTable(0, table), "contents");
    table->SetColumns({PR_ENTRYID});
    quint32 count = 0;
    table->GetRowCount(count);
    TSRowSet rows;
    table->QueryRows(qint32(count), rows);
    QList<QByteArray> ids;
    for (const auto& r : rows)
        ids.append(r.at(0).Bytes);
    return ids;
}

TSPropValue TOutlookTestStore::Prop(const QByteArray& Message, quint32 Tag) const {
    std::vector<TSPropValue> v;
    OpenMessage(Message)->GetProps({Tag}, v);
    return v.at(0);
}

quint32 TOutlookTestStore::Named(const char* Guid, qint32 ID, quint16 Type, const QString& Name) const {
    return GetNamedPropTag(Store.get(), MAPIGuid(Guid), ID, Name, Type);
}

// The type in the tag decides which member carries the text: PT_STRING8 takes Latin-1 bytes, other
// types the Unicode string. Characters outside Latin-1 do not survive the first form.
TSPropValue TOutlookTestStore::Text(quint32 Tag, const QString& Value) {
    TSPropValue v;
    v.ulPropTag = Tag;
    if (PROP_TYPE(Tag) == PT_STRING8)
        v.Bytes = Value.toLatin1();
    else
        v.Text = Value;
    return v;
}
TSPropValue TOutlookTestStore::Long(quint32 Tag, qint32 Value) {
    TSPropValue v;
    v.ulPropTag = Tag;
    v.Int = Value;
    return v;
}
// A boolean travels in the integer member as 1 or 0.
TSPropValue TOutlookTestStore::Bool(quint32 Tag, bool Value) {
    return Long(Tag, Value ? 1 : 0);
}
TSPropValue TOutlookTestStore::Dbl(quint32 Tag, double Value) {
    TSPropValue v;
    v.ulPropTag = Tag;
    v.Dbl = Value;
    return v;
}
// Converts to UTC before making the file time, so tests can write wall-clock times; the result
// depends on the local time zone.
TSPropValue TOutlookTestStore::Time(quint32 Tag, TDateTime Local) {
    TSPropValue v;
    v.ulPropTag = Tag;
    v.FileTime = DateTimeToFileTime(LocalToUTC(Local));
    return v;
}
TSPropValue TOutlookTestStore::Bin(quint32 Tag, const QByteArray& Value) {
    TSPropValue v;
    v.ulPropTag = Tag;
    v.Bytes = Value;
    return v;
}
TSPropValue TOutlookTestStore::MVText(quint32 Tag, const QStringList& Value) {
    TSPropValue v;
    v.ulPropTag = Tag;
    v.MVText = Value;
    return v;
}

} // namespace vexatest
