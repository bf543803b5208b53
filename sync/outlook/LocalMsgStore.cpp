/*
 * Offers the MAPI-like interfaces over JSON files: a catalogue lists profiles, whose services
 * point at store files, and each store is a tree of numbered nodes held in memory. A logon gives a
 * session, the session opens stores, and a store opens folders and messages, which share its data
 * and look up their node by number at each call. Message changes wait in the object until
 * SaveChanges; folder and store changes apply at once. Each write renders the whole store file,
 * unless writes are deferred until a flush.
 */
#include "sync/outlook/LocalMsgStore.h"

#include "sync/outlook/MAPIProps.h"

#include "core/settings/Folders.h"
#include "core/utils/DateTime.h"
#include "core/utils/DateUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <map>
#include <mutex>

namespace {

// Written into each store file and compared when it is loaded, so a change here makes existing
// files unreadable.
const QString StoreFormat = QStringLiteral("VexaPro local message store");
// Values larger than this come back from GetProps as errors; the caller
// reads them through the property stream.
constexpr qsizetype MaxInlineBytes = 16 * 1024;
// The provider part of a store entry id.
const QByteArray ProviderUID = QByteArray::fromHex("5665786150726F4C6F63616C53746F72");

// A static inside a function is built at its first use, so a provider can be registered even while
// other static objects are still being set up. RegistryProvider is to be used only with this mutex
// held.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<TMAPIProvider>& RegistryProvider() {
    static std::shared_ptr<TMAPIProvider> p;
    return p;
}

using TPropMap = std::map<quint16, TSPropValue>; // by property id

// Num identifies the attachment within its message. It is not an index: after a deletion the
// others keep their numbers.
struct TAttachData {
    quint32 Num = 0;
    TPropMap Props;
};

// One record for both folders and messages. They share one map and one number sequence, and
// IsFolder tells which of the fields apply.
struct TNode {
    quint32 Node = 0;
    quint32 Parent = 0; // folders: parent folder; messages: their folder
    bool IsFolder = false;
    TPropMap Props;
    std::vector<TAttachData> Attachments;
    // Only counts up, so the number of a deleted attachment isn't given to a new one.
    quint32 NextAttach = 0;
    QByteArray Mime;
    // Tells a message without a MIME form from one whose MIME text is empty.
    bool HasMime = false;
    std::vector<quint32> Children; // folders: sub folders, in creation order
    std::vector<quint32> Messages; // folders: messages, in creation order
};

// A named property of this store and the id it was given. With ID at 0 or above the number names
// it, below 0 the Name does.
struct TNamedEntry {
    QByteArray Guid;
    qint32 ID = -1;
    QString Name;
    quint16 PropID = 0;
};

// A whole store file in memory. All open store, folder and message objects of one file share one
// instance.
struct TStoreData {
    QString FileName;
    QByteArray UID;
    QString DisplayName;
    // Node numbers are not reused, so an entry id kept from a deleted object finds nothing instead
    // of a newer object.
    quint32 NextNode = 2;
    quint32 Root = 1;
    // 0 means that no receive folder is set.
    quint32 ReceiveFolder = 0;
    // Reverses the rows of contents tables; the stored order of messages stays as it is.
    bool NewestFirst = false;
    // Ids from 0x8000 upwards are those of named properties in MAPI; fixed properties lie below.
    quint16 NextNamed = 0x8000;
    std::vector<TNamedEntry> Named;
    TPropMap StoreProps;
    std::map<quint32, TNode> Nodes;
    // Set when memory is ahead of the file, and cleared only after a successful write.
    bool Dirty = false;
    struct TSink {
        quint32 Connection;
        quint32 Mask;
        TMAPINotifyFn Fn;
    };
    // Live callbacks, which are not written to the file.
    std::vector<TSink> Sinks;
    quint32 NextConnection = 1;
};

// One message service of a profile, which stands for one store file. The UID is how a caller picks
// it for configuration.
struct TService {
    QByteArray UID;
    QString Name;
    QString Path; // empty until configured
    bool Default = false;
};

struct TProfile {
    QString Name;
    bool Default = false;
    std::vector<TService> Services;
};

} // namespace

// The state behind one provider. Sessions, tables and store objects keep a plain reference to it,
// so the provider has to outlive everything it handed out.
struct TLocalProviderData {
    // Recursive, because locked methods call each other: CreateAttach goes through OpenAttach, and
    // SetDeferredWrites through Flush.
    mutable std::recursive_mutex Lock;
    QString Catalogue;
    std::vector<TProfile> Profiles;
    // A file is read once and then served from here, so two sessions on one file see each other's
    // changes.
    std::map<QString, std::shared_ptr<TStoreData>> Stores; // by absolute path
    bool Deferred = false;
    // Asked with a call's name before the call does its work; a failure code makes the call fail
    // with it, and an empty hook lets all pass.
    std::function<HRESULT(const char*)> Fault;
    int SaveChangesCalls = 0;
    int SetPropsCalls = 0;

    HRESULT FaultOf(const char* Call) const { return Fault ? Fault(Call) : S_OK; }
    // Names match without regard to case. The pointer leads into the vector, so it holds only
    // until a profile is added or removed.
    TProfile* FindProfile(const QString& Name) {
        for (auto& p : Profiles)
            if (p.Name.compare(Name, Qt::CaseInsensitive) == 0) return &p;
        return nullptr;
    }
    void LoadCatalogue();
    void SaveCatalogue() const;
    std::shared_ptr<TStoreData> OpenStore(const QString& Path);
    void WriteStore(TStoreData& S, bool Force = false);
};

using Guard = std::lock_guard<std::recursive_mutex>;

namespace {

// Stores are keyed by this form, so a relative and an absolute name of one file lead to one
// TStoreData.
QString AbsPath(const QString& Path) {
    return QFileInfo(Path).absoluteFilePath();
}

// ---- JSON form of values ----------------------------------------------------

QJsonValue ValueToJson(const TSPropValue& V) {
    // The JSON kind chosen for each type has to match what JsonToValue reads. The tag is stored
    // beside the value, as JSON alone couldn't tell PT_LONG from PT_BOOLEAN.
    switch (V.Type()) {
    case PT_I2:
    case PT_LONG:
    case PT_BOOLEAN:
    case PT_ERROR:
        return double(V.Int);
    case PT_DOUBLE:
        return V.Dbl;
    case PT_SYSTIME:
        // Written as text, since a JSON number is read as a double. File times of today are above
        // 10^17, and a double is exact for whole numbers only up to about 9 * 10^15.
        return QString::number(V.FileTime);
    case PT_STRING8:
        // Latin-1 maps each byte to one character and back, so the bytes survive in whatever code
        // page they are.
        return QString::fromLatin1(V.Bytes);
    case PT_UNICODE:
        return V.Text;
    case PT_BINARY:
        return QString::fromLatin1(V.Bytes.toHex().toUpper());
    case PT_MV_LONG: {
        QJsonArray a;
        for (qint32 n : V.Longs)
            a.append(n);
        return a;
    }
    case PT_MV_STRING8:
    case PT_MV_BINARY: {
        QJsonArray a;
        for (const QByteArray& b : V.MVBytes)
            a.append(V.Type() == PT_MV_BINARY ? QString::fromLatin1(b.toHex().toUpper())
                                              : QString::fromLatin1(b));
        return a;
    }
    case PT_MV_UNICODE:
        return QJsonArray::fromStringList(V.MVText);
    default:
        return QJsonValue();
    }
}

// V is cleared first, then filled by the type in Tag. The result says whether the JSON value was
// of the kind expected: a PT_LONG stored as text gives false.
bool JsonToValue(quint32 Tag, const QJsonValue& J, TSPropValue& V) {
    V = TSPropValue();
    V.ulPropTag = Tag;
    switch (PROP_TYPE(Tag)) {
    case PT_I2:
    case PT_LONG:
    case PT_BOOLEAN:
    case PT_ERROR:
        V.Int = qint64(J.toDouble());
        return J.isDouble();
    case PT_DOUBLE:
        V.Dbl = J.toDouble();
        return J.isDouble();
    case PT_SYSTIME:
        V.FileTime = J.toString().toLongLong();
        return J.isString();
    case PT_STRING8:
        V.Bytes = J.toString().toLatin1();
        return J.isString();
    case PT_UNICODE:
        V.Text = J.toString();
        return J.isString();
    case PT_BINARY:
        V.Bytes = QByteArray::fromHex(J.toString().toLatin1());
        return J.isString();
    case PT_MV_LONG:
        for (const auto& e : J.toArray())
            V.Longs.append(qint32(e.toDouble()));
        return J.isArray();
    case PT_MV_STRING8:
        for (const auto& e : J.toArray())
            V.MVBytes.append(e.toString().toLatin1());
        return J.isArray();
    case PT_MV_BINARY:
        for (const auto& e : J.toArray())
            V.MVBytes.append(QByteArray::fromHex(e.toString().toLatin1()));
        return J.isArray();
    case PT_MV_UNICODE:
        for (const auto& e : J.toArray())
            V.MVText.append(e.toString());
        return J.isArray();
    default:
        // A type without a JSON form makes JsonToProps fail, and with it the loading of the whole
        // file.
        return false;
    }
}

// Skip leaves out properties that the caller writes under keys of their own, so that they don't
// stand in the file twice.
QJsonArray PropsToJson(const TPropMap& Props, std::initializer_list<quint16> Skip = {}) {
    QJsonArray a;
    for (const auto& [id, v] : Props) {
        if (std::find(Skip.begin(), Skip.end(), id) != Skip.end()) continue;
        QJsonObject o;
        // The full tag with its type, always eight digits: PR_DISPLAY_NAME_W becomes "3001001F".
        o.insert(QStringLiteral("t"), QString::number(v.ulPropTag, 16).rightJustified(8, u'0').toUpper());
        o.insert(QStringLiteral("v"), ValueToJson(v));
        a.append(o);
    }
    return a;
}

// Stops at the first bad entry and leaves the earlier ones in Props, so callers drop the object on
// false. When an id occurs twice, the later entry wins.
bool JsonToProps(const QJsonValue& J, TPropMap& Props) {
    if (!J.isArray()) return false;
    for (const auto& e : J.toArray()) {
        const QJsonObject o = e.toObject();
        bool ok = false;
        const quint32 tag = o.value(QStringLiteral("t")).toString().toUInt(&ok, 16);
        TSPropValue v;
        if (!ok || !JsonToValue(tag, o.value(QStringLiteral("v")), v)) return false;
        Props[PROP_ID(tag)] = v;
    }
    return true;
}

TSPropValue TextValue(quint32 Tag, const QString& Text) {
    TSPropValue v;
    v.ulPropTag = Tag;
    v.Text = Text;
    return v;
}
TSPropValue IntValue(quint32 Tag, qint64 N) {
    TSPropValue v;
    v.ulPropTag = Tag;
    v.Int = N;
    return v;
}
TSPropValue BinValue(quint32 Tag, const QByteArray& B) {
    TSPropValue v;
    v.ulPropTag = Tag;
    v.Bytes = B;
    return v;
}
// Keeps the property id and changes only the type, so the caller can tell which property the code
// in Int belongs to.
TSPropValue ErrorValue(quint32 Tag, HRESULT Code) {
    TSPropValue v;
    v.ulPropTag = CHANGE_PROP_TYPE(Tag, PT_ERROR);
    v.Int = Code;
    return v;
}

// Reads either text type, since a name may have been set in its ANSI or its Unicode form. A
// property that isn't there gives an empty string.
QString PropText(const TPropMap& Props, quint32 Tag) {
    auto it = Props.find(PROP_ID(Tag));
    if (it == Props.end()) return {};
    return it->second.Type() == PT_STRING8 ? MAPIFromAnsi(it->second.Bytes) : it->second.Text;
}

// For example, 1000 ms after the start of 1970 gives 116444736000000000 + 10000000.
qint64 NowFileTime() {
    // 100-ns steps from 1601 to 1970, then the program's clock.
    return 116444736000000000LL + TDateTime::NowUTCMSecs() * 10000;
}

// Four zero bytes, the store's 16-byte UID, then the node number with the lowest byte first, 24
// bytes in all. Node 0x0102 ends in 02 01 00 00. The UID keeps ids of different stores apart.
QByteArray NodeEntryID(const TStoreData& S, quint32 Node) {
    QByteArray id(4, '\0');
    id += S.UID;
    for (int i = 0; i < 4; ++i)
        id += char((Node >> (8 * i)) & 0xFF);
    return id;
}

// 0 when the id is not one of this store's.
quint32 NodeOfEntryID(const TStoreData& S, const QByteArray& ID) {
    // Checks only the form and the UID. The node may have been deleted since, so callers still
    // have to look it up. Node 0 is not used for objects and can therefore stand for no match.
    if (ID.size() != 24 || ID.mid(4, 16) != S.UID) return 0;
    quint32 n = 0;
    for (int i = 0; i < 4; ++i)
        n |= quint32(quint8(ID[20 + i])) << (8 * i);
    return n;
}

// Holds the path itself, so a store can be opened from its id alone: 4 zero bytes, the provider
// UID, 2 zero bytes, the path as UTF-16 with the low byte first, and a closing zero character. The
// path "/a" gives 22 + 4 + 2 = 28 bytes.
QByteArray StoreEntryID(const QString& Path) {
    QByteArray id(4, '\0');
    id += ProviderUID;
    id += QByteArray(2, '\0');
    for (QChar c : Path) {
        id += char(c.unicode() & 0xFF);
        id += char(c.unicode() >> 8);
    }
    id += QByteArray(2, '\0');
    return id;
}

QString PathOfStoreEntryID(const QByteArray& ID) {
    // 24 bytes are the header and the closing zero, the length for an empty path. Anything shorter
    // or with another UID gives an empty string, which callers take as an invalid id.
    if (ID.size() < 24 || ID.mid(4, 16) != ProviderUID) return {};
    QString path;
    // The test on i + 1 keeps a stray last byte from being read as half a character.
    for (qsizetype i = 22; i + 1 < ID.size(); i += 2) {
        const char16_t c = char16_t(quint8(ID[i]) | (quint8(ID[i + 1]) << 8));
        if (c == 0) break;
        path += QChar(c);
    }
    return path;
}

// A value as asked for by its tag: type conversions of texts, errors for
// missing and large values.
TSPropValue Fetch(const TPropMap& Props, quint32 Tag) {
    // GetIDsFromNames can hand out a tag of 0 or one with id 0, so a tag of 0 is answered without
    // a lookup.
    if (Tag == 0) return ErrorValue(Tag, MAPI_E_NOT_FOUND);
    auto it = Props.find(PROP_ID(Tag));
    if (it == Props.end()) return ErrorValue(Tag, MAPI_E_NOT_FOUND);
    // A copy, as the conversions below must not change what is stored.
    TSPropValue v = it->second;
    const quint16 want = PROP_TYPE(Tag);
    // PT_UNSPECIFIED takes the value in whatever type it has. Otherwise only ANSI and Unicode
    // texts are turned into each other, single or in lists; any other mismatch counts as not
    // found.
    if (want != PT_UNSPECIFIED && want != v.Type()) {
        if (want == PT_STRING8 && v.Type() == PT_UNICODE) {
            v.Bytes = MAPIToAnsi(v.Text);
            v.Text.clear();
        } else if (want == PT_UNICODE && v.Type() == PT_STRING8) {
            v.Text = MAPIFromAnsi(v.Bytes);
            v.Bytes.clear();
        } else if (want == PT_MV_UNICODE && v.Type() == PT_MV_STRING8) {
            for (const auto& b : v.MVBytes)
                v.MVText.append(MAPIFromAnsi(b));
            v.MVBytes.clear();
        } else if (want == PT_MV_STRING8 && v.Type() == PT_MV_UNICODE) {
            for (const auto& t : v.MVText)
                v.MVBytes.append(MAPIToAnsi(t));
            v.MVText.clear();
        } else
            return ErrorValue(Tag, MAPI_E_NOT_FOUND);
        // Only now, after the conversion, may the tag change: Type() reads it, and the branches
        // above still needed the stored type.
        v.ulPropTag = Tag;
    }
    // Measured after the conversion and in bytes, so a Unicode text of 8192 characters still fits
    // into 16 KiB and one of 8193 doesn't. The entries of multi-value lists are not counted.
    const qsizetype size = v.Type() == PT_UNICODE ? v.Text.size() * 2 : v.Bytes.size();
    if (size > MaxInlineBytes) return ErrorValue(Tag, MAPI_E_NOT_ENOUGH_MEMORY);
    return v;
}

QByteArray StreamBytes(const TSPropValue& V) {
    // Two bytes per character and no closing zero, the form that FromStreamBytes reads back.
    if (V.Type() == PT_UNICODE)
        return QByteArray(reinterpret_cast<const char*>(V.Text.utf16()), V.Text.size() * 2);
    return V.Bytes;
}

// A Unicode text takes whole pairs of bytes, so 5 bytes give 2 characters and the last byte is
// dropped.
TSPropValue FromStreamBytes(quint32 Tag, const QByteArray& B) {
    TSPropValue v;
    v.ulPropTag = Tag;
    if (PROP_TYPE(Tag) == PT_UNICODE)
        v.Text = QString(reinterpret_cast<const QChar*>(B.constData()), B.size() / 2);
    else
        v.Bytes = B;
    return v;
}

// ---- tables -------------------------------------------------------------------

class TRowTable : public IMAPITable {
public:
    // Each entry answers a column's value for one row.
    using TRowFn = std::function<TSPropValue(quint32 Tag)>;
    // The set of rows is fixed here, but their values are fetched only in QueryRows. A row can
    // therefore show a change made after the table was opened.
    TRowTable(TLocalProviderData& D, std::vector<TRowFn> Rows) : FD(D), FRows(std::move(Rows)) {}
    // Has to come before QueryRows, which gives rows without values as long as no columns are set.
    HRESULT SetColumns(const TSPropTagArray& Columns) override {
        FColumns = Columns;
        return S_OK;
    }
    HRESULT GetRowCount(quint32& Count) override {
        Count = quint32(FRows.size());
        return S_OK;
    }
    // Goes on where the last call stopped, and an empty result marks the end: with 5 rows, calls
    // for 3 give 3, 2 and 0. The values of a row stand in the order of the columns.
    HRESULT QueryRows(qint32 RowCount, TSRowSet& Rows) override {
        Guard g(FD.Lock);
        Rows.clear();
        while (RowCount-- > 0 && FCursor < FRows.size()) {
            TSRow row;
            row.reserve(FColumns.size());
            for (quint32 c : FColumns)
                row.push_back(FRows[FCursor](c));
            Rows.push_back(std::move(row));
            ++FCursor;
        }
        return S_OK;
    }

private:
    TLocalProviderData& FD;
    std::vector<TRowFn> FRows;
    TSPropTagArray FColumns;
    size_t FCursor = 0;
};

// ---- the objects of a store ---------------------------------------------------------

class TLocalStore;

// Common property handling: Pending holds the object's values until SaveChanges.
template <class Base> class TPropObject : public Base {
public:
    // FS is shared, so the store's data stays alive as long as an object uses it, even after the
    // store object is gone.
    TPropObject(TLocalProviderData& D, std::shared_ptr<TStoreData> S) : FD(D), FS(std::move(S)) {}
    // Gives one value per tag in the order asked, so a caller can go by position. Failures stand
    // in their places as PT_ERROR values, and the result is then a warning and not a failure.
    HRESULT GetProps(const TSPropTagArray& Tags, std::vector<TSPropValue>& Values) override {
        Guard g(FD.Lock);
        Values.clear();
        const TPropMap props = Current();
        bool errors = false;
        for (quint32 t : Tags) {
            Values.push_back(Fetch(props, t));
            // A caller who asks for the type PT_ERROR itself is not counted as having met an
            // error.
            errors = errors || (Values.back().Type() == PT_ERROR && PROP_TYPE(t) != PT_ERROR);
        }
        return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
    }
    // Keeps the values in this object only. The folder and store classes override this and change
    // the stored data directly.
    HRESULT SetProps(const std::vector<TSPropValue>& Values) override {
        Guard g(FD.Lock);
        ++FD.SetPropsCalls;
        for (const auto& v : Values) {
            // Error values are passed over, so the answer of GetProps can be handed back here
            // without storing its failures.
            if (v.ulPropTag == 0 || v.Type() == PT_ERROR) continue;
            FPending[PROP_ID(v.ulPropTag)] = v;
            // Setting a property takes back an earlier deletion, as the later of the two calls
            // counts.
            FDeleted.erase(PROP_ID(v.ulPropTag));
        }
        FTouched = true;
        return S_OK;
    }
    HRESULT DeleteProps(const TSPropTagArray& Tags) override {
        Guard g(FD.Lock);
        for (quint32 t : Tags) {
            FPending.erase(PROP_ID(t));
            // The map serves as a set of ids, and the 0 has no meaning. An id is noted even when
            // nothing is stored under it, so deleting an absent property succeeds.
            FDeleted.insert({PROP_ID(t), 0});
        }
        FTouched = true;
        return S_OK;
    }
    HRESULT OpenProperty(quint32 Tag, bool Create, std::shared_ptr<IPropStream>& Stream) override;
    HRESULT GetIDsFromNames(const QByteArray& Guid, qint32 ID, const QString& Name, quint32 Flags,
                            quint32& Tag) override;
    HRESULT GetLastError(HRESULT Result, QString& Text) override {
        Text = Result == FLastResult ? FLastError : QString();
        return S_OK;
    }
    // The stored values with the pending changes over them.
    virtual TPropMap Stored() const = 0;
    // What the object looks like to its user before a save: the stored values, less the deleted
    // ones, plus the pending ones.
    TPropMap Current() const {
        TPropMap m = Stored();
        for (const auto& [id, v] : FDeleted)
            m.erase(id);
        for (const auto& [id, v] : FPending)
            m[id] = v;
        return m;
    }
    // Used when a property stream is committed. Unlike SetProps it doesn't count as a SetProps
    // call.
    void SetPendingValue(const TSPropValue& V) {
        FPending[PROP_ID(V.ulPropTag)] = V;
        FDeleted.erase(PROP_ID(V.ulPropTag));
        FTouched = true;
    }

protected:
    // Remembers the text together with the code. GetLastError gives the text only when asked for
    // that same code, so a failure overwritten by a later one with another code yields an empty
    // text.
    HRESULT Fail(HRESULT R, const QString& Text) {
        FLastResult = R;
        FLastError = Text;
        return R;
    }
    TLocalProviderData& FD;
    std::shared_ptr<TStoreData> FS;
    // An id stands in FPending or in FDeleted but not in both, as setting and deleting each remove
    // it from the other. New code that changes one has to keep the other in step.
    TPropMap FPending;
    std::map<quint16, int> FDeleted;
    bool FTouched = false;
    HRESULT FLastResult = 0;
    QString FLastError;
};

// A property's bytes as a stream. Writing changes only this buffer, and the property itself gets
// the bytes at Commit.
class TBufferStream : public IPropStream {
public:
    TBufferStream(QByteArray Data, std::function<HRESULT(const QByteArray&)> OnCommit)
        : FData(std::move(Data)), FCommit(std::move(OnCommit)) {}
    qint64 Read(char* Data, qint64 MaxSize) override {
        // Limits the read to what is left, so the end of the data gives 0 and not an error.
        const qint64 n = qMin(MaxSize, qint64(FData.size()) - FPos);
        if (n <= 0) return 0;
        memcpy(Data, FData.constData() + FPos, size_t(n));
        FPos += n;
        return n;
    }
    // Adds at the end, whatever the read position is.
    HRESULT Write(const char* Data, qint64 Size) override {
        FData.append(Data, Size);
        return S_OK;
    }
    // A stream opened for reading has no callback and refuses the commit.
    HRESULT Commit() override { return FCommit ? FCommit(FData) : MAPI_E_NO_ACCESS; }

private:
    QByteArray FData;
    qint64 FPos = 0;
    std::function<HRESULT(const QByteArray&)> FCommit;
};

template <class Base>
HRESULT TPropObject<Base>::OpenProperty(quint32 Tag, bool Create, std::shared_ptr<IPropStream>& Stream) {
    Guard g(FD.Lock);
    if (Create) {
        // Starts empty even when the property has a value, as the stream replaces it. The callback
        // holds a plain pointer to this object, so the object has to be alive when the stream is
        // committed. The bytes then wait in FPending like a value from SetProps.
        Stream = std::make_shared<TBufferStream>(QByteArray(), [this, Tag](const QByteArray& B) {
            Guard g2(FD.Lock);
            SetPendingValue(FromStreamBytes(Tag, B));
            return S_OK;
        });
        return S_OK;
    }
    const TPropMap props = Current();
    auto it = props.find(PROP_ID(Tag));
    if (it == props.end()) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The property is not set."));
    // Gives the value in full and as stored, without the size limit and the text conversion of
    // Fetch. This is the way to values that GetProps answers with MAPI_E_NOT_ENOUGH_MEMORY.
    Stream = std::make_shared<TBufferStream>(StreamBytes(it->second), nullptr);
    return S_OK;
}

template <class Base>
HRESULT TPropObject<Base>::GetIDsFromNames(const QByteArray& Guid, qint32 ID, const QString& Name,
                                           quint32 Flags, quint32& Tag) {
    Guard g(FD.Lock);
    Tag = 0;
    // Guid and ID must both match; the Name is compared only for a negative ID, since numbered
    // properties are stored without one.
    for (const auto& e : FS->Named)
        if (e.Guid == Guid && e.ID == ID && (ID >= 0 || e.Name == Name)) {
            Tag = PROP_TAG(PT_UNSPECIFIED, e.PropID);
            return S_OK;
        }
    if (!(Flags & MAPI_CREATE)) {
        // Without MAPI_CREATE an unknown name is only a warning, and the error type in Tag marks
        // it.
        Tag = PROP_TAG(PT_ERROR, 0);
        return MAPI_W_ERRORS_RETURNED;
    }
    // The last id given out is 0xFFFE. Stopping here keeps the 16-bit counter from wrapping round
    // to 0 and into the fixed properties.
    if (FS->NextNamed == 0xFFFF)
        return Fail(MAPI_E_NOT_ENOUGH_MEMORY, QStringLiteral("No named property ids left."));
    TNamedEntry e;
    e.Guid = Guid;
    e.ID = ID;
    e.Name = ID < 0 ? Name : QString();
    e.PropID = FS->NextNamed++;
    FS->Named.push_back(e);
    // Written at once and not at the next SaveChanges, as the mapping belongs to the store and not
    // to this object.
    FD.WriteStore(*FS);
    // The type is left open, so the caller has to put in the one it wants before it sets a value.
    Tag = PROP_TAG(PT_UNSPECIFIED, e.PropID);
    return S_OK;
}

// An attachment of an open message. Its SaveChanges writes into the message object's own list, and
// only the message's SaveChanges takes that list into the store. Both have to be called, the
// attachment's first.
class TLocalAttach : public TPropObject<IAttach> {
public:
    // Target finds the attachment anew at each use. A kept pointer would go stale when the
    // message's vector grows or loses an entry.
    TLocalAttach(TLocalProviderData& D, std::shared_ptr<TStoreData> S, std::function<TAttachData*()> Target,
                 quint32 Num)
        : TPropObject(D, std::move(S)), FTarget(std::move(Target)), FNum(Num) {}
    quint32 ObjectType() const override { return MAPI_ATTACH; }
    TPropMap Stored() const override {
        TPropMap m;
        if (TAttachData* a = FTarget()) m = a->Props;
        // The number comes from this object and overrides whatever is stored under the tag.
        m[PROP_ID(PR_ATTACH_NUM)] = IntValue(PR_ATTACH_NUM, FNum);
        return m;
    }
    HRESULT SaveChanges(quint32) override {
        Guard g(FD.Lock);
        ++FD.SaveChangesCalls;
        // Null when the attachment was deleted from the message while this object was still open.
        TAttachData* a = FTarget();
        if (!a) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The attachment is gone."));
        for (const auto& [id, v] : FDeleted)
            a->Props.erase(id);
        for (const auto& [id, v] : FPending)
            a->Props[id] = v;
        FPending.clear();
        FDeleted.clear();
        return S_OK;
    }

private:
    std::function<TAttachData*()> FTarget;
    quint32 FNum;
};

// Attachment objects and table rows hold a shared pointer to the message, so it lives as long as
// they do. For that it must itself be created through a shared pointer.
class TLocalMessage : public TPropObject<IMessage>, public std::enable_shared_from_this<TLocalMessage> {
public:
    // Node 0: a new message of Folder, stored at its first SaveChanges.
    TLocalMessage(TLocalProviderData& D, std::shared_ptr<TStoreData> S, quint32 Node, quint32 Folder)
        : TPropObject(D, std::move(S)), FNode(Node), FFolder(Folder) {
        // Works on a copy of the attachments, so additions and deletions stay in this object until
        // SaveChanges.
        if (TNode* n = NodePtr()) {
            FAttachments = n->Attachments;
            FNextAttach = n->NextAttach;
        }
    }
    quint32 ObjectType() const override { return MAPI_MESSAGE; }
    // Null for a message that was never saved and for one deleted meanwhile; a reference kept over
    // calls couldn't show the latter.
    TNode* NodePtr() const {
        auto it = FS->Nodes.find(FNode);
        return FNode && it != FS->Nodes.end() ? &it->second : nullptr;
    }
    TPropMap Stored() const override {
        TPropMap m;
        if (TNode* n = NodePtr()) {
            m = n->Props;
            // Made from the node number, so a new message has no entry id before its first save.
            m[PROP_ID(PR_ENTRYID)] = BinValue(PR_ENTRYID, NodeEntryID(*FS, FNode));
        }
        return m;
    }
    HRESULT SaveChanges(quint32) override {
        Guard g(FD.Lock);
        ++FD.SaveChangesCalls;
        // Comes before any change, so after a refusal the pending values are still there and the
        // save can be tried again.
        if (HRESULT f = FD.FaultOf("SaveChanges")) return Fail(f, QStringLiteral("The save was refused."));
        const bool created = FNode == 0;
        if (created) {
            auto fit = FS->Nodes.find(FFolder);
            if (fit == FS->Nodes.end()) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The folder is gone."));
            // The number is drawn only now. A message that is never saved uses none and leaves
            // nothing in the folder.
            FNode = FS->NextNode++;
            TNode n;
            n.Node = FNode;
            n.Parent = FFolder;
            FS->Nodes[FNode] = n;
            // The iterator found before the insertion is still valid here, because inserting into
            // a std::map doesn't move its other entries.
            fit->second.Messages.push_back(FNode);
        }
        TNode* n = NodePtr();
        // For a message opened from the store, the node can be gone by now.
        if (!n) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The message is gone."));
        // Has to be read before the pending values are cleared. A modification time set by the
        // caller, as when copying a message, is kept and not replaced by the current time.
        const bool modSet = FPending.count(PROP_ID(PR_LAST_MODIFICATION_TIME)) > 0;
        for (const auto& [id, v] : FDeleted)
            n->Props.erase(id);
        for (const auto& [id, v] : FPending)
            n->Props[id] = v;
        // The object's list replaces the stored one as a whole, which also carries out the
        // deletions.
        n->Attachments = FAttachments;
        n->NextAttach = FNextAttach;
        const qint64 now = NowFileTime();
        if (!modSet)
            n->Props[PROP_ID(PR_LAST_MODIFICATION_TIME)] = [&] {
                TSPropValue v;
                v.ulPropTag = PR_LAST_MODIFICATION_TIME;
                v.FileTime = now;
                return v;
            }();
        // Set at the first save that finds none, so a time given by the caller or by an earlier
        // save stays.
        if (!n->Props.count(PROP_ID(PR_CREATION_TIME))) {
            TSPropValue v;
            v.ulPropTag = PR_CREATION_TIME;
            v.FileTime = now;
            n->Props[PROP_ID(PR_CREATION_TIME)] = v;
        }
        FPending.clear();
        FDeleted.clear();
        // Comes before the callbacks, so that they find the message in its place, and in the file
        // too unless writes are deferred.
        FD.WriteStore(*FS);
        if (created) {
            const QByteArray id = NodeEntryID(*FS, FNode);
            // Goes over a copy, as a callback may add or remove sinks. The callbacks run with the
            // lock held, and only the first save of a message triggers them.
            const auto sinks = FS->Sinks;
            for (const auto& s : sinks)
                if (s.Mask & fnevObjectCreated) s.Fn(fnevObjectCreated, MAPI_MESSAGE, id);
        }
        return S_OK;
    }
    // Lists this object's attachments, including those added since the last save.
    HRESULT GetAttachmentTable(std::shared_ptr<IMAPITable>& Table) override {
        Guard g(FD.Lock);
        std::vector<TRowTable::TRowFn> rows;
        auto self = shared_from_this();
        for (size_t i = 0; i < FAttachments.size(); ++i) {
            // A row remembers the number and not the index, so after a deletion it answers with
            // errors instead of the values of its neighbour.
            const quint32 num = FAttachments[i].Num;
            rows.push_back([self, num](quint32 Tag) {
                for (const auto& a : self->FAttachments)
                    if (a.Num == num) {
                        TPropMap m = a.Props;
                        m[PROP_ID(PR_ATTACH_NUM)] = IntValue(PR_ATTACH_NUM, num);
                        return Fetch(m, Tag);
                    }
                return ErrorValue(Tag, MAPI_E_NOT_FOUND);
            });
        }
        Table = std::make_shared<TRowTable>(FD, std::move(rows));
        return S_OK;
    }
    HRESULT OpenAttach(quint32 AttachNum, quint32, std::shared_ptr<IAttach>& Attach) override {
        Guard g(FD.Lock);
        if (!FindAttach(AttachNum)) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("No such attachment."));
        // Keeps the message alive for as long as the attachment object exists.
        auto self = shared_from_this();
        Attach = std::make_shared<TLocalAttach>(
            FD, FS, [self, AttachNum] { return self->FindAttach(AttachNum); }, AttachNum);
        return S_OK;
    }
    // The attachment is in the message's list at once, even before it has any properties or is
    // saved itself.
    HRESULT CreateAttach(quint32& AttachNum, std::shared_ptr<IAttach>& Attach) override {
        Guard g(FD.Lock);
        TAttachData a;
        // The first attachment gets number 0, so 0 is a valid number here, unlike with nodes.
        a.Num = FNextAttach++;
        FAttachments.push_back(a);
        AttachNum = a.Num;
        return OpenAttach(AttachNum, MAPI_BEST_ACCESS, Attach);
    }
    // Takes effect in the store only with the message's SaveChanges.
    HRESULT DeleteAttach(quint32 AttachNum) override {
        Guard g(FD.Lock);
        for (auto it = FAttachments.begin(); it != FAttachments.end(); ++it)
            if (it->Num == AttachNum) {
                FAttachments.erase(it);
                return S_OK;
            }
        return Fail(MAPI_E_NOT_FOUND, QStringLiteral("No such attachment."));
    }
    // Gives the text stored by SetMessageMIME. It isn't built from the properties, so pending
    // changes don't show in it.
    HRESULT ToMIME(QByteArray& Text) override {
        Guard g(FD.Lock);
        TNode* n = NodePtr();
        if (!n || !n->HasMime) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The message has no MIME form."));
        Text = n->Mime;
        return S_OK;
    }
    // The pointer holds until the list next changes, so callers use it at once and don't keep it.
    TAttachData* FindAttach(quint32 Num) {
        for (auto& a : FAttachments)
            if (a.Num == Num) return &a;
        return nullptr;
    }

private:
    quint32 FNode;
    quint32 FFolder;
    std::vector<TAttachData> FAttachments;
    quint32 FNextAttach = 0;
};

// Removes a folder with all that lies below it. The entry in the parent's Children is left alone,
// and callers have to take it out themselves.
void RemoveNodeTree(TStoreData& S, quint32 Node) {
    auto it = S.Nodes.find(Node);
    if (it == S.Nodes.end()) return;
    // Uses a copy of the node, so the lists being walked don't depend on the map that is
    // shrinking.
    const TNode n = it->second;
    for (quint32 c : n.Children)
        RemoveNodeTree(S, c);
    for (quint32 m : n.Messages)
        S.Nodes.erase(m);
    S.Nodes.erase(Node);
}

// A folder of the store. It keeps only the node number, so objects for one folder always agree,
// and a deleted one answers with "The folder is gone."
class TLocalFolder : public TPropObject<IMAPIFolder> {
public:
    TLocalFolder(TLocalProviderData& D, std::shared_ptr<TStoreData> S, quint32 Node)
        : TPropObject(D, std::move(S)), FNode(Node) {}
    quint32 ObjectType() const override { return MAPI_FOLDER; }
    quint32 Node() const { return FNode; }
    TNode* NodePtr() const {
        auto it = FS->Nodes.find(FNode);
        return it != FS->Nodes.end() ? &it->second : nullptr;
    }
    // The entry id, the message count and the sub folder flag are worked out at each call and
    // override stored values of the same tags, so they can't fall out of step with the lists.
    TPropMap Stored() const override {
        TPropMap m;
        if (TNode* n = NodePtr()) {
            m = n->Props;
            m[PROP_ID(PR_ENTRYID)] = BinValue(PR_ENTRYID, NodeEntryID(*FS, FNode));
            m[PROP_ID(PR_CONTENT_COUNT)] = IntValue(PR_CONTENT_COUNT, qint64(n->Messages.size()));
            m[PROP_ID(PR_SUBFOLDERS)] = IntValue(PR_SUBFOLDERS, n->Children.empty() ? 0 : 1);
        }
        return m;
    }
    // Folder changes apply at once; SaveChanges writes the file.
    HRESULT SetProps(const std::vector<TSPropValue>& Values) override {
        Guard g(FD.Lock);
        ++FD.SetPropsCalls;
        TNode* n = NodePtr();
        if (!n) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The folder is gone."));
        // Values without a tag and error values are passed over, as in the base class.
        for (const auto& v : Values)
            if (v.ulPropTag && v.Type() != PT_ERROR) n->Props[PROP_ID(v.ulPropTag)] = v;
        FD.WriteStore(*FS);
        return S_OK;
    }
    HRESULT DeleteProps(const TSPropTagArray& Tags) override {
        Guard g(FD.Lock);
        TNode* n = NodePtr();
        if (!n) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The folder is gone."));
        for (quint32 t : Tags)
            n->Props.erase(PROP_ID(t));
        FD.WriteStore(*FS);
        return S_OK;
    }
    // The properties were already changed by SetProps, so this only writes the file once more.
    HRESULT SaveChanges(quint32) override {
        Guard g(FD.Lock);
        ++FD.SaveChangesCalls;
        FD.WriteStore(*FS);
        return S_OK;
    }
    // Lists the direct sub folders; deeper levels need a table from each of them.
    HRESULT GetHierarchyTable(quint32, std::shared_ptr<IMAPITable>& Table) override {
        Guard g(FD.Lock);
        TNode* n = NodePtr();
        if (!n) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The folder is gone."));
        std::vector<TRowTable::TRowFn> rows;
        for (quint32 c : n->Children)
            rows.push_back(RowOf(c, true));
        Table = std::make_shared<TRowTable>(FD, std::move(rows));
        return S_OK;
    }
    HRESULT GetContentsTable(quint32, std::shared_ptr<IMAPITable>& Table) override {
        Guard g(FD.Lock);
        if (HRESULT f = FD.FaultOf("GetContentsTable"))
            return Fail(f, QStringLiteral("The table was refused."));
        TNode* n = NodePtr();
        if (!n) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The folder is gone."));
        std::vector<TRowTable::TRowFn> rows;
        rows.reserve(n->Messages.size());
        for (quint32 m : n->Messages)
            rows.push_back(RowOf(m, false));
        // Only the rows of this table are turned round: messages 2, 3 and 5 are listed as 5, 3, 2.
        if (FS->NewestFirst) std::reverse(rows.begin(), rows.end());
        Table = std::make_shared<TRowTable>(FD, std::move(rows));
        return S_OK;
    }
    // Names have to differ from those of the sibling folders without regard to case; the same name
    // elsewhere in the tree is allowed.
    HRESULT CreateFolder(const QString& Name, std::shared_ptr<IMAPIFolder>& Folder) override {
        Guard g(FD.Lock);
        TNode* n = NodePtr();
        if (!n) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The folder is gone."));
        for (quint32 c : n->Children)
            if (PropText(FS->Nodes[c].Props, PR_DISPLAY_NAME_W).compare(Name, Qt::CaseInsensitive) == 0)
                return Fail(MAPI_E_COLLISION, QStringLiteral("A folder of that name exists."));
        TNode f;
        f.Node = FS->NextNode++;
        f.Parent = FNode;
        f.IsFolder = true;
        f.Props[PROP_ID(PR_DISPLAY_NAME_W)] = TextValue(PR_DISPLAY_NAME_W, Name);
        FS->Nodes[f.Node] = f;
        FS->Nodes[FNode].Children.push_back(f.Node);
        FD.WriteStore(*FS);
        Folder = std::make_shared<TLocalFolder>(FD, FS, f.Node);
        return S_OK;
    }
    // A move hangs one node into another Children list and changes its Parent. Number, entry id
    // and contents stay as they are, so ids held by callers remain valid.
    HRESULT CopyFolder(const QByteArray& EntryID, IMAPIFolder* Dest, quint32 Flags) override {
        Guard g(FD.Lock);
        const quint32 node = NodeOfEntryID(*FS, EntryID);
        auto* dest = dynamic_cast<TLocalFolder*>(Dest);
        TNode* n = NodePtr();
        // The cast gives null for a folder object of another implementation, which is refused like
        // a copy without FOLDER_MOVE.
        if (!node || !dest || !n || !FS->Nodes.count(node) || !(Flags & FOLDER_MOVE))
            return Fail(MAPI_E_NO_SUPPORT, QStringLiteral("Only moves within the store are done."));
        auto& kids = n->Children;
        kids.erase(std::remove(kids.begin(), kids.end(), node), kids.end());
        FS->Nodes[node].Parent = dest->Node();
        FS->Nodes[dest->Node()].Children.push_back(node);
        FD.WriteStore(*FS);
        return S_OK;
    }
    HRESULT DeleteFolder(const QByteArray& EntryID, quint32) override {
        Guard g(FD.Lock);
        const quint32 node = NodeOfEntryID(*FS, EntryID);
        TNode* n = NodePtr();
        if (!n || !node) return Fail(MAPI_E_INVALID_ENTRYID, QStringLiteral("Not a folder of this store."));
        // Only a direct sub folder can be deleted through this object; one lying deeper counts as
        // not found.
        auto& kids = n->Children;
        if (std::find(kids.begin(), kids.end(), node) == kids.end())
            return Fail(MAPI_E_NOT_FOUND, QStringLiteral("Not a sub folder."));
        // The link has to go together with the nodes, as StoreToJson expects each listed child to
        // exist.
        kids.erase(std::remove(kids.begin(), kids.end(), node), kids.end());
        RemoveNodeTree(*FS, node);
        FD.WriteStore(*FS);
        return S_OK;
    }
    // Removes messages and sub folders alike, while the folder itself keeps its properties.
    HRESULT EmptyFolder(quint32) override {
        Guard g(FD.Lock);
        TNode* n = NodePtr();
        if (!n) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The folder is gone."));
        for (quint32 c : n->Children)
            RemoveNodeTree(*FS, c);
        for (quint32 m : n->Messages)
            FS->Nodes.erase(m);
        n->Children.clear();
        n->Messages.clear();
        FD.WriteStore(*FS);
        return S_OK;
    }
    HRESULT CreateMessage(std::shared_ptr<IMessage>& Message) override {
        Guard g(FD.Lock);
        if (HRESULT f = FD.FaultOf("CreateMessage"))
            return Fail(f, QStringLiteral("The message was refused."));
        // Node 0 marks a message that isn't in the store yet; it joins this folder at its first
        // save.
        Message = std::make_shared<TLocalMessage>(FD, FS, 0, FNode);
        return S_OK;
    }
    HRESULT DeleteMessages(const QList<QByteArray>& EntryIDs, quint32) override {
        Guard g(FD.Lock);
        if (HRESULT f = FD.FaultOf("DeleteMessages"))
            return Fail(f, QStringLiteral("The deletion was refused."));
        TNode* n = NodePtr();
        if (!n) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The folder is gone."));
        // An id has to name a message that lies directly in this folder. Each is taken out of the
        // folder's list and out of the node map together.
        for (const QByteArray& id : EntryIDs) {
            const quint32 m = NodeOfEntryID(*FS, id);
            auto& msgs = n->Messages;
            auto it = std::find(msgs.begin(), msgs.end(), m);
            if (!m || it == msgs.end()) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("No such message."));
            msgs.erase(it);
            FS->Nodes.erase(m);
        }
        FD.WriteStore(*FS);
        return S_OK;
    }

private:
    // The row holds the store's data and a node number and no pointer to the node. If the object
    // is deleted while the table is open, the row answers with errors.
    TRowTable::TRowFn RowOf(quint32 Node, bool Folder) {
        auto s = FS;
        return [s, Node, Folder](quint32 Tag) {
            auto it = s->Nodes.find(Node);
            if (it == s->Nodes.end()) return ErrorValue(Tag, MAPI_E_NOT_FOUND);
            if (PROP_ID(Tag) == PROP_ID(PR_ENTRYID)) return BinValue(PR_ENTRYID, NodeEntryID(*s, Node));
            // Counts aren't kept in Props, so Fetch wouldn't find them.
            if (Folder && Tag == PR_CONTENT_COUNT) return IntValue(Tag, qint64(it->second.Messages.size()));
            if (Folder && Tag == PR_SUBFOLDERS) return IntValue(Tag, it->second.Children.empty() ? 0 : 1);
            return Fetch(it->second.Props, Tag);
        };
    }
    quint32 FNode;
};

// An opened store. Several of these can stand on one TStoreData, and each keeps a list of the
// connections it made.
class TLocalStore : public TPropObject<IMsgStore> {
public:
    TLocalStore(TLocalProviderData& D, std::shared_ptr<TStoreData> S) : TPropObject(D, std::move(S)) {}
    // Takes out the callbacks registered through this object, as they would otherwise be called
    // after their owner has gone. Those of other objects on the same file stay.
    ~TLocalStore() override {
        Guard g(FD.Lock);
        auto& sinks = FS->Sinks;
        sinks.erase(std::remove_if(sinks.begin(), sinks.end(),
                                   [this](const TStoreData::TSink& s) {
                                       return std::find(FMine.begin(), FMine.end(), s.Connection) !=
                                              FMine.end();
                                   }),
                    sinks.end());
    }
    quint32 ObjectType() const override { return MAPI_STORE; }
    // The name, the root folder's id and the store's own id are kept as fields or derived from
    // them, and so are put over StoreProps here.
    TPropMap Stored() const override {
        TPropMap m = FS->StoreProps;
        m[PROP_ID(PR_DISPLAY_NAME_W)] = TextValue(PR_DISPLAY_NAME_W, FS->DisplayName);
        m[PROP_ID(PR_IPM_SUBTREE_ENTRYID)] = BinValue(PR_IPM_SUBTREE_ENTRYID, NodeEntryID(*FS, FS->Root));
        m[PROP_ID(PR_ENTRYID)] = BinValue(PR_ENTRYID, StoreEntryID(FS->FileName));
        return m;
    }
    HRESULT SetProps(const std::vector<TSPropValue>& Values) override {
        Guard g(FD.Lock);
        for (const auto& v : Values)
            if (v.ulPropTag && v.Type() != PT_ERROR) {
                // The Unicode display name goes to its own field, as Stored would hide one kept in
                // StoreProps.
                if (v.ulPropTag == PR_DISPLAY_NAME_W)
                    FS->DisplayName = v.Text;
                else
                    FS->StoreProps[PROP_ID(v.ulPropTag)] = v;
            }
        FD.WriteStore(*FS);
        return S_OK;
    }
    HRESULT DeleteProps(const TSPropTagArray& Tags) override {
        Guard g(FD.Lock);
        for (quint32 t : Tags)
            FS->StoreProps.erase(PROP_ID(t));
        FD.WriteStore(*FS);
        return S_OK;
    }
    HRESULT SaveChanges(quint32) override {
        Guard g(FD.Lock);
        FD.WriteStore(*FS);
        return S_OK;
    }
    // The message class is not looked at: one folder receives all classes. A folder that was
    // deleted since is treated like none.
    HRESULT GetReceiveFolder(const QString&, QByteArray& EntryID) override {
        Guard g(FD.Lock);
        EntryID.clear();
        if (!FS->ReceiveFolder || !FS->Nodes.count(FS->ReceiveFolder))
            return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The store has no receive folder."));
        EntryID = NodeEntryID(*FS, FS->ReceiveFolder);
        return S_OK;
    }
    HRESULT OpenEntry(const QByteArray& EntryID, quint32, std::shared_ptr<IMAPIProp>& Object) override {
        Guard g(FD.Lock);
        if (HRESULT f = FD.FaultOf("OpenEntry")) return Fail(f, QStringLiteral("The entry was refused."));
        // An id of another form or store is invalid, while a proper id whose node has been deleted
        // is not found. Callers can tell the two apart by the code.
        const quint32 node = NodeOfEntryID(*FS, EntryID);
        if (!node) return Fail(MAPI_E_INVALID_ENTRYID, QStringLiteral("Not an entry of this store."));
        auto it = FS->Nodes.find(node);
        if (it == FS->Nodes.end()) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The entry is gone."));
        // The hook is asked a second time under the name "OpenMessage", so a test can make
        // messages fail while folders still open.
        if (it->second.IsFolder)
            Object = std::make_shared<TLocalFolder>(FD, FS, node);
        else if (HRESULT f = FD.FaultOf("OpenMessage"))
            return Fail(f, QStringLiteral("The message was refused."));
        else
            Object = std::make_shared<TLocalMessage>(FD, FS, node, it->second.Parent);
        return S_OK;
    }
    // Connection numbers are counted per store file and not per object, so they are unique among
    // all who listen to it.
    HRESULT Advise(quint32 EventMask, TMAPINotifyFn Sink, quint32& Connection) override {
        Guard g(FD.Lock);
        Connection = FS->NextConnection++;
        FS->Sinks.push_back({Connection, EventMask, std::move(Sink)});
        FMine.push_back(Connection);
        return S_OK;
    }
    // The number remains in FMine, which does no harm in the destructor, as a connection number
    // isn't given out again.
    HRESULT Unadvise(quint32 Connection) override {
        Guard g(FD.Lock);
        auto& sinks = FS->Sinks;
        const auto before = sinks.size();
        sinks.erase(std::remove_if(sinks.begin(), sinks.end(),
                                   [&](const TStoreData::TSink& s) { return s.Connection == Connection; }),
                    sinks.end());
        return sinks.size() == before ? MAPI_E_NOT_FOUND : S_OK;
    }

private:
    std::vector<quint32> FMine;
};

// ---- sessions and administration ------------------------------------------------

HRESULT StoresTable(TLocalProviderData& D, const QString& Profile, std::shared_ptr<IMAPITable>& Table) {
    // Called with the lock already held by the session.
    TProfile* p = D.FindProfile(Profile);
    if (!p) return MAPI_E_NOT_FOUND;
    std::vector<TRowTable::TRowFn> rows;
    // Takes copies of the fields, because the rows can outlive the service entries they describe.
    for (const TService& s : p->Services) {
        const QString path = s.Path;
        const bool def = s.Default;
        const QByteArray uid = s.UID;
        QString name;
        // The name stands in the store file, so listing the stores opens each of them. An
        // unconfigured or unreadable one is listed with an empty name.
        if (!path.isEmpty())
            if (auto data = D.OpenStore(path)) name = data->DisplayName;
        rows.push_back([path, def, uid, name](quint32 Tag) {
            // A service without a file gets an id of 17 bytes, 0xFF and its UID.
            // PathOfStoreEntryID finds it too short, so opening it fails with
            // MAPI_E_INVALID_ENTRYID.
            if (Tag == PR_ENTRYID)
                return BinValue(PR_ENTRYID,
                                path.isEmpty() ? QByteArray(1, char(0xFF)) + uid : StoreEntryID(path));
            if (Tag == PR_DEFAULT_STORE) return IntValue(Tag, def ? 1 : 0);
            if (Tag == PR_DISPLAY_NAME_W) return TextValue(Tag, name);
            if (Tag == PR_DISPLAY_NAME_A) return BinValue(Tag, MAPIToAnsi(name));
            return ErrorValue(Tag, MAPI_E_NOT_FOUND);
        });
    }
    Table = std::make_shared<TRowTable>(D, std::move(rows));
    return S_OK;
}

// Adds stores to a profile in three steps: create a service, find its UID in the service table,
// and configure it with a file. The profile is looked up by name in each call, since it may have
// been deleted in between.
class TLocalServiceAdmin : public IMsgServiceAdmin {
public:
    TLocalServiceAdmin(TLocalProviderData& D, QString Profile) : FD(D), FProfile(std::move(Profile)) {}
    // Accepts two service names and treats them alike. The new service has no path yet and stands
    // last in the table.
    HRESULT CreateMsgService(const QString& ServiceName) override {
        Guard g(FD.Lock);
        if (ServiceName != QLatin1String("MSUPST MS") && ServiceName != QLatin1String("MSPST MS"))
            return Fail(MAPI_E_NOT_FOUND, QStringLiteral("Unknown message service."));
        TProfile* p = FD.FindProfile(FProfile);
        if (!p) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The profile is gone."));
        TService s;
        s.Name = ServiceName;
        s.UID = QByteArray(16, '\0');
        // Four random 32-bit numbers fill the 16 bytes.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(s.UID.data()), 4);
        p->Services.push_back(s);
        FD.SaveCatalogue();
        return S_OK;
    }
    HRESULT GetMsgServiceTable(std::shared_ptr<IMAPITable>& Table) override {
        Guard g(FD.Lock);
        TProfile* p = FD.FindProfile(FProfile);
        if (!p) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The profile is gone."));
        std::vector<TRowTable::TRowFn> rows;
        for (const TService& s : p->Services) {
            const QByteArray uid = s.UID;
            rows.push_back([uid](quint32 Tag) {
                return Tag == PR_SERVICE_UID ? BinValue(Tag, uid) : ErrorValue(Tag, MAPI_E_NOT_FOUND);
            });
        }
        Table = std::make_shared<TRowTable>(FD, std::move(rows));
        return S_OK;
    }
    // Binds the service to a file, which is created when it doesn't exist. The path comes in
    // Unicode and the name in ANSI, each under exactly that tag.
    HRESULT ConfigureMsgService(const QByteArray& ServiceUID, quint32,
                                const std::vector<TSPropValue>& Values) override {
        Guard g(FD.Lock);
        TProfile* p = FD.FindProfile(FProfile);
        if (!p) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The profile is gone."));
        auto it = std::find_if(p->Services.begin(), p->Services.end(),
                               [&](const TService& s) { return s.UID == ServiceUID; });
        if (it == p->Services.end()) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("No such service."));
        // The name is used only when a new file is made; an existing store keeps the one it has.
        QString path, name = QStringLiteral("Personal folders");
        for (const auto& v : Values) {
            if (v.ulPropTag == PR_PST_PATH_W) path = v.Text;
            if (v.ulPropTag == PR_DISPLAY_NAME_A) name = MAPIFromAnsi(v.Bytes);
        }
        if (path.isEmpty()) return Fail(MAPI_E_INVALID_PARAMETER, QStringLiteral("No file given."));
        path = AbsPath(path);
        if (!QFileInfo::exists(path)) TLocalMsgStoreProvider::CreateStoreFile(path, name);
        // Opening is the test whether the file is a store, and it covers a failed creation as
        // well.
        if (!FD.OpenStore(path)) {
            // Not a store of ours: the service goes again and the caller
            // finds no store for the file.
            p->Services.erase(it);
            FD.SaveCatalogue();
            return S_OK;
        }
        it->Path = path;
        FD.SaveCatalogue();
        return S_OK;
    }
    HRESULT GetLastError(HRESULT Result, QString& Text) override {
        Text = Result == FLastResult ? FLastError : QString();
        return S_OK;
    }

private:
    HRESULT Fail(HRESULT R, const QString& Text) {
        FLastResult = R;
        FLastError = Text;
        return R;
    }
    TLocalProviderData& FD;
    QString FProfile;
    HRESULT FLastResult = 0;
    QString FLastError;
};

// A logged-on profile, kept by name and looked up when the stores are listed.
class TLocalSession : public IMAPISession {
public:
    TLocalSession(TLocalProviderData& D, QString Profile) : FD(D), FProfile(std::move(Profile)) {}
    HRESULT GetMsgStoresTable(std::shared_ptr<IMAPITable>& Table) override {
        Guard g(FD.Lock);
        // Logoff closes only this table. Stores, folders and messages opened before it go on
        // working.
        if (FLoggedOff) return Fail(MAPI_E_CALL_FAILED, QStringLiteral("The session is logged off."));
        const HRESULT hr = StoresTable(FD, FProfile, Table);
        return MAPIFailed(hr) ? Fail(hr, QStringLiteral("The profile is gone.")) : hr;
    }
    // The path is taken from the entry id. Each call makes a new store object, while the data
    // behind it is shared through OpenStore.
    HRESULT OpenMsgStore(const QByteArray& EntryID, quint32, std::shared_ptr<IMsgStore>& Store) override {
        Guard g(FD.Lock);
        const QString path = PathOfStoreEntryID(EntryID);
        if (path.isEmpty()) return Fail(MAPI_E_INVALID_ENTRYID, QStringLiteral("Not a store entry."));
        auto data = FD.OpenStore(path);
        // Covers a file that can't be opened as well as one that isn't a valid store.
        if (!data) return Fail(MAPI_E_NOT_FOUND, QStringLiteral("The store file cannot be read."));
        Store = std::make_shared<TLocalStore>(FD, data);
        return S_OK;
    }
    HRESULT AdminServices(std::shared_ptr<IMsgServiceAdmin>& Admin) override {
        Admin = std::make_shared<TLocalServiceAdmin>(FD, FProfile);
        return S_OK;
    }
    HRESULT Logoff() override {
        FLoggedOff = true;
        return S_OK;
    }
    HRESULT GetLastError(HRESULT Result, QString& Text) override {
        Text = Result == FLastResult ? FLastError : QString();
        return S_OK;
    }

private:
    HRESULT Fail(HRESULT R, const QString& Text) {
        FLastResult = R;
        FLastError = Text;
        return R;
    }
    TLocalProviderData& FD;
    QString FProfile;
    bool FLoggedOff = false;
    HRESULT FLastResult = 0;
    QString FLastError;
};

// Manages the list of profiles. Each change is saved to the catalogue before the call returns.
class TLocalProfAdmin : public IProfAdmin {
public:
    explicit TLocalProfAdmin(TLocalProviderData& D) : FD(D) {}
    HRESULT CreateProfile(const QString& Name) override {
        Guard g(FD.Lock);
        // A name that differs only in case counts as taken, in line with FindProfile.
        if (FD.FindProfile(Name)) return Fail(MAPI_E_NO_ACCESS, QStringLiteral("The profile exists."));
        TProfile p;
        p.Name = Name;
        FD.Profiles.push_back(p);
        FD.SaveCatalogue();
        return S_OK;
    }
    // Removes the profile from the catalogue only; the store files of its services stay on disk.
    HRESULT DeleteProfile(const QString& Name) override {
        Guard g(FD.Lock);
        for (auto it = FD.Profiles.begin(); it != FD.Profiles.end(); ++it)
            if (it->Name.compare(Name, Qt::CaseInsensitive) == 0) {
                FD.Profiles.erase(it);
                FD.SaveCatalogue();
                return S_OK;
            }
        return Fail(MAPI_E_NOT_FOUND, QStringLiteral("No such profile."));
    }
    // The rows hold copies of name and flag, so they show the profiles as they were when the table
    // was made.
    HRESULT GetProfileTable(std::shared_ptr<IMAPITable>& Table) override {
        Guard g(FD.Lock);
        std::vector<TRowTable::TRowFn> rows;
        for (const TProfile& p : FD.Profiles) {
            const QString name = p.Name;
            const bool def = p.Default;
            rows.push_back([name, def](quint32 Tag) {
                if (Tag == PR_DISPLAY_NAME_A) return BinValue(Tag, MAPIToAnsi(name));
                if (Tag == PR_DISPLAY_NAME_W) return TextValue(Tag, name);
                if (Tag == PR_DEFAULT_PROFILE) return IntValue(Tag, def ? 1 : 0);
                return ErrorValue(Tag, MAPI_E_NOT_FOUND);
            });
        }
        Table = std::make_shared<TRowTable>(FD, std::move(rows));
        return S_OK;
    }
    HRESULT GetLastError(HRESULT Result, QString& Text) override {
        Text = Result == FLastResult ? FLastError : QString();
        return S_OK;
    }

private:
    HRESULT Fail(HRESULT R, const QString& Text) {
        FLastResult = R;
        FLastError = Text;
        return R;
    }
    TLocalProviderData& FD;
    HRESULT FLastResult = 0;
    QString FLastError;
};

// ---- the store file ---------------------------------------------------------------------

QJsonObject StoreToJson(const TStoreData& S) {
    // Keys and forms have to agree with StoreFromJson, which refuses a file when a required key is
    // absent.
    QJsonObject o;
    o.insert(QStringLiteral("format"), StoreFormat);
    o.insert(QStringLiteral("version"), 1);
    o.insert(QStringLiteral("uid"), QString::fromLatin1(S.UID.toHex().toUpper()));
    o.insert(QStringLiteral("displayName"), S.DisplayName);
    // A 32-bit number fits into a double exactly, so node numbers come back unchanged.
    o.insert(QStringLiteral("nextNode"), double(S.NextNode));
    o.insert(QStringLiteral("ipmSubtree"), double(S.Root));
    o.insert(QStringLiteral("receiveFolder"), double(S.ReceiveFolder));
    o.insert(QStringLiteral("contentsNewestFirst"), S.NewestFirst);
    o.insert(QStringLiteral("nextNamedId"), double(S.NextNamed));
    QJsonArray named;
    for (const auto& e : S.Named) {
        QJsonObject n;
        n.insert(QStringLiteral("guid"), QString::fromLatin1(e.Guid.toHex().toUpper()));
        n.insert(QStringLiteral("id"), e.ID);
        n.insert(QStringLiteral("name"), e.Name);
        n.insert(QStringLiteral("propId"), double(e.PropID));
        named.append(n);
    }
    o.insert(QStringLiteral("namedProperties"), named);
    o.insert(QStringLiteral("storeProps"), PropsToJson(S.StoreProps));
    QJsonArray folders, messages;
    // Parents before children: walk the tree from the root.
    std::function<void(quint32)> walk = [&](quint32 node) {
        // The call to at throws when a node isn't there, so Children and Messages must name only
        // existing nodes.
        const TNode& n = S.Nodes.at(node);
        QJsonObject f;
        f.insert(QStringLiteral("node"), double(node));
        // StoreFromJson doesn't read this entry; it works the id out again from the UID and the
        // node number.
        f.insert(QStringLiteral("entryId"), QString::fromLatin1(NodeEntryID(S, node).toHex().toUpper()));
        f.insert(QStringLiteral("parent"), double(n.Parent));
        f.insert(QStringLiteral("name"), PropText(n.Props, PR_DISPLAY_NAME_W));
        f.insert(QStringLiteral("containerClass"), PropText(n.Props, PR_CONTAINER_CLASS_W));
        auto hidden = n.Props.find(PROP_ID(PR_ATTR_HIDDEN));
        f.insert(QStringLiteral("hidden"), hidden != n.Props.end() && hidden->second.Int == 1);
        // The three properties with keys of their own are left out here and put back on loading.
        f.insert(QStringLiteral("props"),
                 PropsToJson(n.Props, {PROP_ID(PR_DISPLAY_NAME_W), PROP_ID(PR_CONTAINER_CLASS_W),
                                       PROP_ID(PR_ATTR_HIDDEN)}));
        folders.append(f);
        for (quint32 m : n.Messages) {
            const TNode& msg = S.Nodes.at(m);
            QJsonObject j;
            j.insert(QStringLiteral("node"), double(m));
            j.insert(QStringLiteral("entryId"), QString::fromLatin1(NodeEntryID(S, m).toHex().toUpper()));
            j.insert(QStringLiteral("folder"), double(node));
            j.insert(QStringLiteral("props"), PropsToJson(msg.Props));
            QJsonArray atts;
            for (const auto& a : msg.Attachments) {
                QJsonObject ja;
                ja.insert(QStringLiteral("num"), double(a.Num));
                ja.insert(QStringLiteral("props"), PropsToJson(a.Props));
                atts.append(ja);
            }
            j.insert(QStringLiteral("attachments"), atts);
            j.insert(QStringLiteral("nextAttach"), double(msg.NextAttach));
            // The key is written only when there is a MIME form, and its presence alone sets
            // HasMime on loading, so an empty text is kept too.
            if (msg.HasMime) j.insert(QStringLiteral("mime"), QString::fromUtf8(msg.Mime));
            messages.append(j);
        }
        for (quint32 c : n.Children)
            walk(c);
    };
    // Only what can be reached from the root gets into the file.
    walk(S.Root);
    o.insert(QStringLiteral("folders"), folders);
    o.insert(QStringLiteral("messages"), messages);
    return o;
}

// Gives null for anything that doesn't fit and never a half-loaded store. FileName isn't taken
// from the file, so a store file can be moved.
std::shared_ptr<TStoreData> StoreFromJson(const QJsonObject& o, const QString& FileName) {
    // The keys not listed here may be absent and then read as 0, false, empty or a default.
    static const char* required[] = {"format",          "uid",     "displayName", "nextNode", "ipmSubtree",
                                     "namedProperties", "folders", "messages"};
    for (const char* r : required)
        if (!o.contains(QLatin1String(r))) return nullptr;
    if (o.value(QStringLiteral("format")).toString() != StoreFormat) return nullptr;
    auto s = std::make_shared<TStoreData>();
    s->FileName = FileName;
    s->UID = QByteArray::fromHex(o.value(QStringLiteral("uid")).toString().toLatin1());
    // Entry ids hold exactly 16 bytes of UID, and NodeOfEntryID relies on that length.
    if (s->UID.size() != 16) return nullptr;
    s->DisplayName = o.value(QStringLiteral("displayName")).toString();
    s->NextNode = quint32(o.value(QStringLiteral("nextNode")).toDouble());
    s->Root = quint32(o.value(QStringLiteral("ipmSubtree")).toDouble());
    s->ReceiveFolder = quint32(o.value(QStringLiteral("receiveFolder")).toDouble());
    s->NewestFirst = o.value(QStringLiteral("contentsNewestFirst")).toBool();
    // Without the key the count starts at 0x8000, the first id for named properties.
    s->NextNamed = quint16(o.value(QStringLiteral("nextNamedId")).toInt(0x8000));
    for (const auto& e : o.value(QStringLiteral("namedProperties")).toArray()) {
        const QJsonObject n = e.toObject();
        TNamedEntry ne;
        ne.Guid = QByteArray::fromHex(n.value(QStringLiteral("guid")).toString().toLatin1());
        ne.ID = n.value(QStringLiteral("id")).toInt();
        ne.Name = n.value(QStringLiteral("name")).toString();
        ne.PropID = quint16(n.value(QStringLiteral("propId")).toInt());
        s->Named.push_back(ne);
    }
    // An absent list counts as empty, while one with a bad entry makes the file invalid.
    if (!JsonToProps(o.value(QStringLiteral("storeProps")).isUndefined()
                         ? QJsonArray()
                         : o.value(QStringLiteral("storeProps")),
                     s->StoreProps))
        return nullptr;
    for (const auto& e : o.value(QStringLiteral("folders")).toArray()) {
        const QJsonObject f = e.toObject();
        TNode n;
        n.IsFolder = true;
        n.Node = quint32(f.value(QStringLiteral("node")).toDouble());
        n.Parent = quint32(f.value(QStringLiteral("parent")).toDouble());
        // Number 0 is refused, because it stands for no node elsewhere.
        if (!n.Node || !JsonToProps(f.value(QStringLiteral("props")), n.Props)) return nullptr;
        // Puts back the properties that PropsToJson left out. An empty class and a false hidden
        // flag stand for properties that weren't set.
        n.Props[PROP_ID(PR_DISPLAY_NAME_W)] =
            TextValue(PR_DISPLAY_NAME_W, f.value(QStringLiteral("name")).toString());
        const QString cls = f.value(QStringLiteral("containerClass")).toString();
        if (!cls.isEmpty()) n.Props[PROP_ID(PR_CONTAINER_CLASS_W)] = TextValue(PR_CONTAINER_CLASS_W, cls);
        if (f.value(QStringLiteral("hidden")).toBool())
            n.Props[PROP_ID(PR_ATTR_HIDDEN)] = IntValue(PR_ATTR_HIDDEN, 1);
        s->Nodes[n.Node] = n;
        // The parent must have been read already, which holds because StoreToJson writes parents
        // first. The order of the file becomes the order of Children. A parent of 0 marks a top
        // folder.
        if (n.Parent) {
            auto p = s->Nodes.find(n.Parent);
            if (p == s->Nodes.end()) return nullptr;
            p->second.Children.push_back(n.Node);
        }
    }
    // The tree is useless without its root, and StoreToJson would throw on the next write.
    if (!s->Nodes.count(s->Root)) return nullptr;
    // Comes after the folders, since each message has to find its folder and is refused without
    // one.
    for (const auto& e : o.value(QStringLiteral("messages")).toArray()) {
        const QJsonObject j = e.toObject();
        TNode n;
        n.Node = quint32(j.value(QStringLiteral("node")).toDouble());
        n.Parent = quint32(j.value(QStringLiteral("folder")).toDouble());
        auto p = s->Nodes.find(n.Parent);
        if (!n.Node || p == s->Nodes.end() || !p->second.IsFolder ||
            !JsonToProps(j.value(QStringLiteral("props")), n.Props))
            return nullptr;
        for (const auto& a : j.value(QStringLiteral("attachments")).toArray()) {
            TAttachData ad;
            ad.Num = quint32(a.toObject().value(QStringLiteral("num")).toDouble());
            if (!JsonToProps(a.toObject().value(QStringLiteral("props")), ad.Props)) return nullptr;
            n.Attachments.push_back(ad);
        }
        n.NextAttach = quint32(j.value(QStringLiteral("nextAttach")).toDouble());
        if (j.contains(QStringLiteral("mime"))) {
            n.HasMime = true;
            n.Mime = j.value(QStringLiteral("mime")).toString().toUtf8();
        }
        p->second.Messages.push_back(n.Node);
        s->Nodes[n.Node] = n;
    }
    return s;
}

} // namespace

// Replaces the profiles in memory. A file that is absent or isn't valid JSON leaves the list
// empty, without an error.
void TLocalProviderData::LoadCatalogue() {
    Profiles.clear();
    QFile f(Catalogue);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    for (const auto& e : o.value(QStringLiteral("profiles")).toArray()) {
        const QJsonObject jp = e.toObject();
        TProfile p;
        p.Name = jp.value(QStringLiteral("name")).toString();
        p.Default = jp.value(QStringLiteral("default")).toBool();
        for (const auto& s : jp.value(QStringLiteral("services")).toArray()) {
            const QJsonObject js = s.toObject();
            TService sv;
            sv.UID = QByteArray::fromHex(js.value(QStringLiteral("uid")).toString().toLatin1());
            sv.Name = js.value(QStringLiteral("service")).toString();
            sv.Path = js.value(QStringLiteral("path")).toString();
            sv.Default = js.value(QStringLiteral("default")).toBool();
            p.Services.push_back(sv);
        }
        // A profile without a name couldn't be found by FindProfile callers or logged on to, so it
        // is dropped.
        if (!p.Name.isEmpty()) Profiles.push_back(p);
    }
}

void TLocalProviderData::SaveCatalogue() const {
    QJsonArray profiles;
    for (const TProfile& p : Profiles) {
        QJsonObject jp;
        jp.insert(QStringLiteral("name"), p.Name);
        jp.insert(QStringLiteral("default"), p.Default);
        QJsonArray services;
        for (const TService& s : p.Services) {
            QJsonObject js;
            js.insert(QStringLiteral("uid"), QString::fromLatin1(s.UID.toHex().toUpper()));
            js.insert(QStringLiteral("service"), s.Name);
            js.insert(QStringLiteral("path"), s.Path);
            js.insert(QStringLiteral("default"), s.Default);
            services.append(js);
        }
        jp.insert(QStringLiteral("services"), services);
        profiles.append(jp);
    }
    QJsonObject o;
    o.insert(QStringLiteral("profiles"), profiles);
    // The folder may not exist yet at the first save.
    QDir().mkpath(QFileInfo(Catalogue).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place only at commit, so a failed write
    // leaves the old catalogue as it was.
    QSaveFile f(Catalogue);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(o).toJson(QJsonDocument::Indented));
        f.commit();
    }
}

// The only way to a TStoreData for sessions and settings, so that all of them share one instance
// per file.
std::shared_ptr<TStoreData> TLocalProviderData::OpenStore(const QString& Path) {
    const QString abs = AbsPath(Path);
    auto it = Stores.find(abs);
    // The file isn't read again, so a change made to it from outside is not seen and is
    // overwritten by the next write.
    if (it != Stores.end()) return it->second;
    QFile f(abs);
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return nullptr;
    auto s = StoreFromJson(doc.object(), abs);
    // Only a good store is remembered. A file that failed is read anew at the next try, for
    // instance after it has been created.
    if (s) Stores[abs] = s;
    return s;
}

// Called after each change with the lock held. Force writes even while writes are deferred, and
// only Flush uses it.
void TLocalProviderData::WriteStore(TStoreData& S, bool Force) {
    // Set before the early returns, so a deferred or failed write leaves the store marked and the
    // next Flush tries again.
    S.Dirty = true;
    if (Deferred && !Force) return;
    QSaveFile f(S.FileName);
    if (!f.open(QIODevice::WriteOnly)) return;
    // The complete store goes out each time, so the cost of one small change grows with the size
    // of the store. Deferring helps when many changes follow each other.
    f.write(QJsonDocument(StoreToJson(S)).toJson(QJsonDocument::Compact));
    if (f.commit()) S.Dirty = false;
}

// ---- the provider ---------------------------------------------------------------------------

void RegisterMAPIProvider(std::shared_ptr<TMAPIProvider> Provider) {
    // Takes the place of an earlier provider; a null pointer leaves none registered.
    std::lock_guard<std::mutex> g(RegistryMutex());
    RegistryProvider() = std::move(Provider);
}

// The caller gets its own shared pointer, so the provider stays alive for it even if another is
// registered meanwhile.
std::shared_ptr<TMAPIProvider> RegisteredMAPIProvider() {
    std::lock_guard<std::mutex> g(RegistryMutex());
    return RegistryProvider();
}

TLocalMsgStoreProvider::TLocalMsgStoreProvider(const QString& CatalogueFile)
    : FData(std::make_unique<TLocalProviderData>()) {
    FData->Catalogue = CatalogueFile;
    FData->LoadCatalogue();
}

// Writes what was deferred; without this, changes made since the last flush would be lost.
TLocalMsgStoreProvider::~TLocalMsgStoreProvider() {
    Flush();
}

QString TLocalMsgStoreProvider::DefaultCatalogueFile() {
    // No per-user folder yet: no catalogue either.
    return DataDir.isEmpty() ? QString() : QDir(DataDir).filePath(QStringLiteral("OutlookStores.json"));
}

// Reads the catalogue into data of its own and so leaves running providers alone. A service that
// was created but never given a file doesn't count, and the store files themselves are not looked
// at.
bool TLocalMsgStoreProvider::CatalogueHasStores(const QString& CatalogueFile) {
    if (!QFileInfo::exists(CatalogueFile)) return false;
    TLocalProviderData d;
    d.Catalogue = CatalogueFile;
    d.LoadCatalogue();
    for (const auto& p : d.Profiles)
        for (const auto& s : p.Services)
            if (!s.Path.isEmpty()) return true;
    return false;
}

// Reads the catalogue again, so profiles added to the file since the provider was made are seen.
// Stores already open stay in memory.
HRESULT TLocalMsgStoreProvider::MAPIInitialize() {
    Guard g(FData->Lock);
    FData->LoadCatalogue();
    return S_OK;
}

void TLocalMsgStoreProvider::MAPIUninitialize() {
    Flush();
}

// The profile is chosen by name, or by the default mark when the name is empty and the flag allows
// it. An unknown name and an absent default give the same failure.
HRESULT TLocalMsgStoreProvider::MAPILogonEx(const QString& ProfileName, quint32 Flags,
                                            std::shared_ptr<IMAPISession>& Session) {
    Guard g(FData->Lock);
    QString name = ProfileName;
    if (name.isEmpty() && (Flags & MAPI_USE_DEFAULT)) {
        for (const auto& p : FData->Profiles)
            if (p.Default) name = p.Name;
    }
    TProfile* p = name.isEmpty() ? nullptr : FData->FindProfile(name);
    if (!p) return MAPI_E_LOGON_FAILED;
    // Hands on the name as the profile spells it, not as the caller typed it.
    Session = std::make_shared<TLocalSession>(*FData, p->Name);
    return S_OK;
}

HRESULT TLocalMsgStoreProvider::MAPIAdminProfiles(std::shared_ptr<IProfAdmin>& ProfAdmin) {
    ProfAdmin = std::make_shared<TLocalProfAdmin>(*FData);
    return S_OK;
}

// Writes an empty store with just a root folder. It goes straight to disk and not through Stores,
// and replaces a file already there, so callers check for one first.
bool TLocalMsgStoreProvider::CreateStoreFile(const QString& FileName, const QString& DisplayName) {
    TStoreData s;
    s.FileName = AbsPath(FileName);
    s.UID = QByteArray(16, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(s.UID.data()), 4);
    s.DisplayName = DisplayName;
    TNode root;
    root.Node = 1;
    root.IsFolder = true;
    root.Props[PROP_ID(PR_DISPLAY_NAME_W)] =
        TextValue(PR_DISPLAY_NAME_W, QStringLiteral("Top of Personal Folders"));
    // The root takes number 1, so the next free number set below has to be 2.
    s.Nodes[1] = root;
    s.Root = 1;
    s.NextNode = 2;
    QDir().mkpath(QFileInfo(s.FileName).absolutePath());
    QSaveFile f(s.FileName);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QJsonDocument(StoreToJson(s)).toJson(QJsonDocument::Compact));
    // True only when the file is really in place; a failure before that leaves no partial file.
    return f.commit();
}

// False when the name is taken, without regard to case; the existing profile then stays as it is.
bool TLocalMsgStoreProvider::AddProfile(const QString& Name, bool Default) {
    Guard g(FData->Lock);
    if (FData->FindProfile(Name)) return false;
    // At most one profile may be the default, so the mark is taken from the others first.
    if (Default)
        for (auto& p : FData->Profiles)
            p.Default = false;
    TProfile p;
    p.Name = Name;
    p.Default = Default;
    FData->Profiles.push_back(p);
    FData->SaveCatalogue();
    return true;
}

// Does in one step what the service administration does in three. The file is neither created nor
// checked here, so one that isn't a store shows only when it is opened.
bool TLocalMsgStoreProvider::AddStoreToProfile(const QString& Profile, const QString& FileName,
                                               bool DefaultStore) {
    Guard g(FData->Lock);
    TProfile* p = FData->FindProfile(Profile);
    if (!p) return false;
    TService s;
    s.Name = QStringLiteral("MSUPST MS");
    s.UID = QByteArray(16, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(s.UID.data()), 4);
    s.Path = AbsPath(FileName);
    s.Default = DefaultStore;
    // The mark is unique within the profile; other profiles keep their own default store.
    if (DefaultStore)
        for (auto& o : p->Services)
            o.Default = false;
    p->Services.push_back(s);
    FData->SaveCatalogue();
    return true;
}

QStringList TLocalMsgStoreProvider::ProfileNames() const {
    Guard g(FData->Lock);
    QStringList names;
    for (const auto& p : FData->Profiles)
        names << p.Name;
    return names;
}

// While deferred, changes stay in memory. Switching it off writes them at once, so no store is
// left waiting for a change that may not come.
void TLocalMsgStoreProvider::SetDeferredWrites(bool Deferred) {
    Guard g(FData->Lock);
    FData->Deferred = Deferred;
    if (!Deferred) Flush();
}

// Passes over stores without changes. The lock may already be held by SetDeferredWrites, which the
// recursive mutex allows.
void TLocalMsgStoreProvider::Flush() {
    Guard g(FData->Lock);
    for (auto& [path, s] : FData->Stores)
        if (s->Dirty) FData->WriteStore(*s, true);
}

// Applies to contents tables opened from now on; it is kept in the store file. Nothing happens
// when the file can't be opened.
void TLocalMsgStoreProvider::SetContentsNewestFirst(const QString& FileName, bool NewestFirst) {
    Guard g(FData->Lock);
    if (auto s = FData->OpenStore(FileName)) {
        s->NewestFirst = NewestFirst;
        FData->WriteStore(*s);
    }
}

void TLocalMsgStoreProvider::SetReceiveFolder(const QString& FileName, const QByteArray& FolderEntryID) {
    Guard g(FData->Lock);
    if (auto s = FData->OpenStore(FileName)) {
        // An id that isn't of this store gives 0, which clears the receive folder.
        s->ReceiveFolder = NodeOfEntryID(*s, FolderEntryID);
        FData->WriteStore(*s);
    }
}

// Attaches the text that ToMIME returns later. The properties of the message are not changed by
// it.
void TLocalMsgStoreProvider::SetMessageMIME(const QString& FileName, const QByteArray& EntryID,
                                            const QByteArray& Text) {
    Guard g(FData->Lock);
    if (auto s = FData->OpenStore(FileName)) {
        // A foreign id gives node 0, which isn't in the map, so it ends at the same test as a
        // deleted message.
        auto it = s->Nodes.find(NodeOfEntryID(*s, EntryID));
        if (it == s->Nodes.end() || it->second.IsFolder) return;
        it->second.Mime = Text;
        it->second.HasMime = true;
        FData->WriteStore(*s);
    }
}

// The hook gets the names "SaveChanges", "CreateMessage", "DeleteMessages", "GetContentsTable",
// "OpenEntry" and "OpenMessage". It runs with the lock held, and S_OK lets the call go on. An
// empty function takes the hook out.
void TLocalMsgStoreProvider::SetFaultHook(std::function<HRESULT(const char* Call)> Hook) {
    Guard g(FData->Lock);
    FData->Fault = std::move(Hook);
}

// Counts the calls on messages, attachments and folders, including those that then failed; saving
// a store object isn't counted.
int TLocalMsgStoreProvider::SaveChangesCount() const {
    return FData->SaveChangesCalls;
}
// Counts calls and not values, so setting five properties at once adds one. Store objects aren't
// counted here either.
int TLocalMsgStoreProvider::SetPropsCount() const {
    return FData->SetPropsCalls;
}
