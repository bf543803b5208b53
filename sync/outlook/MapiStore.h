#pragma once
// The message-store interface the Outlook layer talks to: sessions, profile
// and service administration, tables, stores, folders, messages and
// attachments, with 32-bit result codes. On this platform a store provider
// of our own answers it (TLocalMsgStoreProvider); whatever provider is
// registered owns its objects, callers hold them through shared pointers.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

using HRESULT = qint32;

constexpr HRESULT S_OK = 0;
constexpr HRESULT MAPI_W_ERRORS_RETURNED = 0x00040380;
constexpr HRESULT MAPI_E_CALL_FAILED = HRESULT(0x80004005);
constexpr HRESULT MAPI_E_NO_ACCESS = HRESULT(0x80070005);
constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = HRESULT(0x8007000E);
constexpr HRESULT MAPI_E_INVALID_PARAMETER = HRESULT(0x80070057);
constexpr HRESULT MAPI_E_NO_SUPPORT = HRESULT(0x80040102);
constexpr HRESULT MAPI_E_INVALID_ENTRYID = HRESULT(0x80040107);
constexpr HRESULT MAPI_E_NOT_FOUND = HRESULT(0x8004010F);
constexpr HRESULT MAPI_E_USER_CANCEL = HRESULT(0x80040113);
constexpr HRESULT MAPI_E_EXTENDED_ERROR = HRESULT(0x80040119);
constexpr HRESULT MAPI_E_COLLISION = HRESULT(0x80040604);

inline bool MAPIFailed(HRESULT hr) {
    return hr < 0;
}

// Property types (low 16 bits of a tag).
constexpr quint16 PT_UNSPECIFIED = 0x0000;
constexpr quint16 PT_I2 = 0x0002;
constexpr quint16 PT_LONG = 0x0003;
constexpr quint16 PT_DOUBLE = 0x0005;
constexpr quint16 PT_ERROR = 0x000A;
constexpr quint16 PT_BOOLEAN = 0x000B;
constexpr quint16 PT_STRING8 = 0x001E;
constexpr quint16 PT_UNICODE = 0x001F;
constexpr quint16 PT_SYSTIME = 0x0040;
constexpr quint16 PT_BINARY = 0x0102;
constexpr quint16 PT_MV_LONG = 0x1003;
constexpr quint16 PT_MV_STRING8 = 0x101E;
constexpr quint16 PT_MV_UNICODE = 0x101F;
constexpr quint16 PT_MV_BINARY = 0x1102;

constexpr quint16 PROP_TYPE(quint32 Tag) {
    return quint16(Tag & 0xFFFF);
}
constexpr quint16 PROP_ID(quint32 Tag) {
    return quint16(Tag >> 16);
}
constexpr quint32 PROP_TAG(quint16 Type, quint16 ID) {
    return (quint32(ID) << 16) | Type;
}
constexpr quint32 CHANGE_PROP_TYPE(quint32 Tag, quint16 Type) {
    return (Tag & 0xFFFF0000u) | Type;
}

// Flags of the calls.
constexpr quint32 MAPI_EXTENDED = 0x20;
constexpr quint32 MAPI_USE_DEFAULT = 0x40;
constexpr quint32 MAPI_NEW_SESSION = 0x2;
constexpr quint32 MAPI_NO_MAIL = 0x8000;
constexpr quint32 MAPI_ALLOW_OTHERS = 0x8;
constexpr quint32 MAPI_BEST_ACCESS = 0x10;
constexpr quint32 MAPI_MODIFY = 0x1;
constexpr quint32 MAPI_CREATE = 0x2;
constexpr quint32 MAPI_UNICODE = 0x80000000u;
constexpr quint32 KEEP_OPEN_READWRITE = 0x2;
constexpr quint32 FOLDER_MOVE = 0x1;
constexpr quint32 COPY_SUBFOLDERS = 0x10;
constexpr quint32 DEL_ASSOCIATED = 0x8;
constexpr quint32 SERVICE_UI_ALLOWED = 0x10;
constexpr quint32 fnevObjectCreated = 0x4;
constexpr quint32 MAPI_STORE = 1;
constexpr quint32 MAPI_FOLDER = 3;
constexpr quint32 MAPI_MESSAGE = 5;
constexpr quint32 MAPI_ATTACH = 7;

// One property value. The member that carries the value depends on the
// tag's type: Int (PT_I2, PT_LONG, PT_BOOLEAN; PT_ERROR: the error code),
// Dbl (PT_DOUBLE), FileTime (PT_SYSTIME, UTC), Bytes (PT_STRING8 in the
// ANSI code page, PT_BINARY), Text (PT_UNICODE), Longs (PT_MV_LONG),
// MVBytes (PT_MV_STRING8, PT_MV_BINARY), MVText (PT_MV_UNICODE).
struct TSPropValue {
    quint32 ulPropTag = 0;
    qint64 Int = 0;
    double Dbl = 0;
    qint64 FileTime = 0;
    QByteArray Bytes;
    QString Text;
    QList<qint32> Longs;
    QList<QByteArray> MVBytes;
    QStringList MVText;

    quint16 Type() const { return PROP_TYPE(ulPropTag); }
};
using TSPropTagArray = std::vector<quint32>;
using TSRow = std::vector<TSPropValue>;
using TSRowSet = std::vector<TSRow>;

// A property opened as a stream.
class IPropStream {
public:
    virtual ~IPropStream() = default;
    // Up to MaxSize bytes from the current position; 0 at the end.
    virtual qint64 Read(char* Data, qint64 MaxSize) = 0;
    virtual HRESULT Write(const char* Data, qint64 Size) = 0;
    // Makes the written bytes the property's value.
    virtual HRESULT Commit() = 0;
};

class IMAPITable {
public:
    virtual ~IMAPITable() = default;
    virtual HRESULT SetColumns(const TSPropTagArray& Columns) = 0;
    virtual HRESULT GetRowCount(quint32& Count) = 0;
    // Up to RowCount rows from the cursor on (the cursor moves past them).
    virtual HRESULT QueryRows(qint32 RowCount, TSRowSet& Rows) = 0;
};

// Any object with properties; the extended text of its last failure.
class IMAPIProp {
public:
    virtual ~IMAPIProp() = default;
    virtual quint32 ObjectType() const = 0;
    // Values in the order of Tags; an unavailable one comes as PT_ERROR.
    virtual HRESULT GetProps(const TSPropTagArray& Tags, std::vector<TSPropValue>& Values) = 0;
    virtual HRESULT SetProps(const std::vector<TSPropValue>& Values) = 0;
    virtual HRESULT DeleteProps(const TSPropTagArray& Tags) = 0;
    virtual HRESULT SaveChanges(quint32 Flags) = 0;
    // Create: an empty stream whose commit replaces the value.
    virtual HRESULT OpenProperty(quint32 Tag, bool Create, std::shared_ptr<IPropStream>& Stream) = 0;
    // ID < 0: the name; the answered tag carries no type.
    virtual HRESULT GetIDsFromNames(const QByteArray& Guid, qint32 ID, const QString& Name, quint32 Flags,
                                    quint32& Tag) = 0;
    virtual HRESULT GetLastError(HRESULT Result, QString& Text) = 0;
};

class IAttach : public IMAPIProp {};

class IMessage : public IMAPIProp {
public:
    virtual HRESULT GetAttachmentTable(std::shared_ptr<IMAPITable>& Table) = 0;
    virtual HRESULT OpenAttach(quint32 AttachNum, quint32 Flags, std::shared_ptr<IAttach>& Attach) = 0;
    virtual HRESULT CreateAttach(quint32& AttachNum, std::shared_ptr<IAttach>& Attach) = 0;
    virtual HRESULT DeleteAttach(quint32 AttachNum) = 0;
    // The message as RFC 822/MIME text (the converter's work).
    virtual HRESULT ToMIME(QByteArray& Text) = 0;
};

class IMAPIFolder : public IMAPIProp {
public:
    virtual HRESULT GetHierarchyTable(quint32 Flags, std::shared_ptr<IMAPITable>& Table) = 0;
    virtual HRESULT GetContentsTable(quint32 Flags, std::shared_ptr<IMAPITable>& Table) = 0;
    virtual HRESULT CreateFolder(const QString& Name, std::shared_ptr<IMAPIFolder>& Folder) = 0;
    virtual HRESULT CopyFolder(const QByteArray& EntryID, IMAPIFolder* Dest, quint32 Flags) = 0;
    virtual HRESULT DeleteFolder(const QByteArray& EntryID, quint32 Flags) = 0;
    virtual HRESULT EmptyFolder(quint32 Flags) = 0;
    virtual HRESULT CreateMessage(std::shared_ptr<IMessage>& Message) = 0;
    virtual HRESULT DeleteMessages(const QList<QByteArray>& EntryIDs, quint32 Flags) = 0;
};

using TMAPINotifyFn = std::function<void(quint32 EventType, quint32 ObjType, const QByteArray& EntryID)>;

class IMsgStore : public IMAPIProp {
public:
    virtual HRESULT GetReceiveFolder(const QString& MessageClass, QByteArray& EntryID) = 0;
    virtual HRESULT OpenEntry(const QByteArray& EntryID, quint32 Flags,
                              std::shared_ptr<IMAPIProp>& Object) = 0;
    virtual HRESULT Advise(quint32 EventMask, TMAPINotifyFn Sink, quint32& Connection) = 0;
    virtual HRESULT Unadvise(quint32 Connection) = 0;
};

class IMsgServiceAdmin {
public:
    virtual ~IMsgServiceAdmin() = default;
    virtual HRESULT CreateMsgService(const QString& ServiceName) = 0;
    virtual HRESULT GetMsgServiceTable(std::shared_ptr<IMAPITable>& Table) = 0;
    virtual HRESULT ConfigureMsgService(const QByteArray& ServiceUID, quint32 Flags,
                                        const std::vector<TSPropValue>& Values) = 0;
    virtual HRESULT GetLastError(HRESULT Result, QString& Text) = 0;
};

class IMAPISession {
public:
    virtual ~IMAPISession() = default;
    virtual HRESULT GetMsgStoresTable(std::shared_ptr<IMAPITable>& Table) = 0;
    virtual HRESULT OpenMsgStore(const QByteArray& EntryID, quint32 Flags,
                                 std::shared_ptr<IMsgStore>& Store) = 0;
    virtual HRESULT AdminServices(std::shared_ptr<IMsgServiceAdmin>& Admin) = 0;
    virtual HRESULT Logoff() = 0;
    virtual HRESULT GetLastError(HRESULT Result, QString& Text) = 0;
};

class IProfAdmin {
public:
    virtual ~IProfAdmin() = default;
    virtual HRESULT CreateProfile(const QString& Name) = 0;
    virtual HRESULT DeleteProfile(const QString& Name) = 0;
    virtual HRESULT GetProfileTable(std::shared_ptr<IMAPITable>& Table) = 0;
    virtual HRESULT GetLastError(HRESULT Result, QString& Text) = 0;
};

// The entry points of a store provider.
class TMAPIProvider {
public:
    virtual ~TMAPIProvider() = default;
    virtual HRESULT MAPIInitialize() = 0;
    virtual void MAPIUninitialize() = 0;
    // Empty ProfileName with MAPI_USE_DEFAULT: the default profile.
    virtual HRESULT MAPILogonEx(const QString& ProfileName, quint32 Flags,
                                std::shared_ptr<IMAPISession>& Session) = 0;
    virtual HRESULT MAPIAdminProfiles(std::shared_ptr<IProfAdmin>& ProfAdmin) = 0;
};

// The provider the layer uses; none registered means no store can be reached.
void RegisterMAPIProvider(std::shared_ptr<TMAPIProvider> Provider);
std::shared_ptr<TMAPIProvider> RegisteredMAPIProvider();

// Tags the layer and the local store share.
constexpr quint32 PR_ENTRYID = 0x0FFF0102;
constexpr quint32 PR_DISPLAY_NAME_A = 0x3001001E;
constexpr quint32 PR_DISPLAY_NAME_W = 0x3001001F;
constexpr quint32 PR_DEFAULT_PROFILE = 0x3D04000B;
constexpr quint32 PR_DEFAULT_STORE = 0x3400000B;
constexpr quint32 PR_SERVICE_UID = 0x3D0C0102;
constexpr quint32 PR_PST_PATH_W = 0x6700001F;
constexpr quint32 PR_PST_PW_SZ_OLD = 0x6703001E;
constexpr quint32 PR_PST_PW_SZ_NEW = 0x6704001E;
constexpr quint32 PR_PST_REMEMBER_PW = 0x6701000B;
constexpr quint32 PR_IPM_SUBTREE_ENTRYID = 0x35E00102;
constexpr quint32 PR_IPM_OUTBOX_ENTRYID = 0x35E20102;
constexpr quint32 PR_IPM_WASTEBASKET_ENTRYID = 0x35E30102;
constexpr quint32 PR_IPM_SENTMAIL_ENTRYID = 0x35E40102;
constexpr quint32 PR_IPM_APPOINTMENT_ENTRYID = 0x36D00102;
constexpr quint32 PR_IPM_CONTACT_ENTRYID = 0x36D10102;
constexpr quint32 PR_IPM_JOURNAL_ENTRYID = 0x36D20102;
constexpr quint32 PR_IPM_NOTE_ENTRYID = 0x36D30102;
constexpr quint32 PR_IPM_TASK_ENTRYID = 0x36D40102;
constexpr quint32 PR_IPM_DRAFTS_ENTRYID = 0x36D70102;
constexpr quint32 PR_ADDITIONAL_REN_ENTRYIDS = 0x36D81102;
constexpr quint32 PR_CONTAINER_CLASS_W = 0x3613001F;
constexpr quint32 PR_CONTENT_COUNT = 0x36020003;
constexpr quint32 PR_SUBFOLDERS = 0x360A000B;
constexpr quint32 PR_ATTR_HIDDEN = 0x10F4000B;
constexpr quint32 PR_MESSAGE_CLASS_W = 0x001A001F;
constexpr quint32 PR_LAST_MODIFICATION_TIME = 0x30080040;
constexpr quint32 PR_CREATION_TIME = 0x30070040;
constexpr quint32 PR_ATTACH_NUM = 0x0E210003;
constexpr quint32 PR_ATTACH_DATA_BIN = 0x37010102;
constexpr quint32 PR_ATTACH_METHOD = 0x37050003;
constexpr quint32 PR_ATTACHMENT_CONTACTPHOTO = 0x7FFF000B;
constexpr quint32 PR_HASATTACH = 0x0E1B000B;
constexpr quint32 PR_SUBJECT_W = 0x0037001F;
constexpr quint32 PR_BODY_W = 0x1000001F;
constexpr quint32 PR_IMPORTANCE = 0x00170003;
constexpr quint32 PR_SENSITIVITY = 0x00360003;
constexpr quint32 PR_CLIENT_SUBMIT_TIME = 0x00390040;
constexpr quint32 PR_MESSAGE_DELIVERY_TIME = 0x0E060040;
constexpr quint32 PR_BIRTHDAY = 0x3A420040;
constexpr quint32 PR_WEDDING_ANNIVERSARY = 0x3A410040;
constexpr quint32 PR_GIVEN_NAME_W = 0x3A06001F;
constexpr quint32 PR_SURNAME_W = 0x3A11001F;
constexpr quint32 PR_COMPANY_NAME_W = 0x3A16001F;
