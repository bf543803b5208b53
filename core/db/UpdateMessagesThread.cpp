#include "core/db/UpdateMessagesThread.h"

#include "core/db/DB.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/settings/ActionLog.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/RawByteStringList.h"

#include <QHash>
#include <algorithm>
#include <vector>
#include <zlib.h>

void TFolderQueue::Add(qint32 idFolder) {
    std::lock_guard lock(FLock);
    FFolders.push_back(idFolder);
}

bool TFolderQueue::TakeFirst(qint32& idFolder) {
    std::lock_guard lock(FLock);
    if (FFolders.empty()) return false;
    idFolder = FFolders.front();
    FFolders.pop_front();
    return true;
}

int TFolderQueue::Count() const {
    std::lock_guard lock(FLock);
    return int(FFolders.size());
}

namespace {

// Address types of MESSAGEEMAILS.EMAILTYPE.
enum TEmailType { etFrom = 0, etTo = 1, etCc = 2, etBcc = 3 };

// Inflates whole zlib streams, one after the other, with one decompressor
// and one output buffer.
class TInflater {
public:
    TInflater() { FReady = inflateInit(&FStream) == Z_OK; }
    ~TInflater() {
        if (FReady) inflateEnd(&FStream);
    }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    // False for a stream that is damaged or ends early.
    bool Inflate(const QByteArray& in, QByteArray& out) {
        out.resize(0);
        if (!FReady || in.isEmpty() || inflateReset(&FStream) != Z_OK) return false;
        z_stream& zs = FStream;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        zs.avail_in = uInt(in.size());
        // Headers compress to about a third.
        out.resize(qMax<qsizetype>(qMax<qsizetype>(4096, out.capacity()), in.size() * 4));
        int rc = Z_OK;
        for (;;) {
            if (zs.total_out == uLong(out.size())) out.resize(out.size() * 2);
            zs.next_out = reinterpret_cast<Bytef*>(out.data()) + zs.total_out;
            zs.avail_out = uInt(out.size() - qsizetype(zs.total_out));
            rc = inflate(&zs, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) break;
            if (rc != Z_OK && !(rc == Z_BUF_ERROR && zs.avail_out == 0)) break;
            // Without input left and without the end, the stream is cut short.
            if (zs.avail_in == 0 && zs.avail_out != 0) {
                rc = Z_DATA_ERROR;
                break;
            }
        }
        const bool whole = rc == Z_STREAM_END;
        out.resize(whole ? qsizetype(zs.total_out) : 0);
        return whole;
    }

private:
    z_stream FStream{};
    bool FReady = false;
};

bool IsBlank(char c) {
    return uchar(c) >= 1 && uchar(c) <= ' ';
}

QByteArray TrimmedBytes(const QByteArray& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && uchar(s[b]) <= ' ')
        ++b;
    while (e > b && uchar(s[e - 1]) <= ' ')
        --e;
    return s.mid(b, e - b);
}

// The tokens of a References value as a comma text: parted at commas when
// it holds one, else at blanks; blanks always part, double quotes group.
QByteArrayList SplitReferences(const QByteArray& value) {
    QByteArrayList out;
    const qsizetype zero = value.indexOf('\0');
    const QByteArray v = zero >= 0 ? value.left(zero) : value;
    const char delimiter = v.contains(',') ? ',' : ' ';
    const qsizetype n = v.size();
    qsizetype p = 0;
    while (p < n && IsBlank(v[p]))
        ++p;
    while (p < n) {
        QByteArray token;
        if (v[p] == '"') {
            ++p;
            while (p < n) {
                if (v[p] == '"') {
                    if (p + 1 < n && v[p + 1] == '"') {
                        token += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                token += v[p++];
            }
        } else {
            const qsizetype b = p;
            while (p < n && uchar(v[p]) > ' ' && v[p] != delimiter)
                ++p;
            token = v.mid(b, p - b);
        }
        out.append(token);
        while (p < n && IsBlank(v[p]))
            ++p;
        if (p < n && v[p] == delimiter) {
            if (p + 1 == n) out.append(QByteArray());
            do
                ++p;
            while (p < n && IsBlank(v[p]));
        }
    }
    return out;
}

// Message-IDs and roots compare without regard to case.
QByteArray Key(const QByteArray& value) {
    return value.toLower();
}

// A value already listed keeps the first message that carried it.
void AddFirst(QHash<QByteArray, int>& list, const QByteArray& value, int index) {
    const QByteArray key = Key(value);
    if (!list.contains(key)) list.insert(key, index);
}

// The working state of one worker, valid for one folder at a time.
struct TFolderState {
    std::vector<qint64> MessageIDs;
    // Value to the index of the first message that carried it.
    QHash<QByteArray, int> MessageIDIndex;
    QHash<QByteArray, int> RootIndex;
    TInflater Inflater;
    QByteArray Inflated;
    TRawByteStringList Lines;
    // Sorted; an address keeps the type it was found with first.
    QList<std::pair<QString, int>> Addresses;

    void Clear() {
        MessageIDs.clear();
        MessageIDIndex.clear();
        RootIndex.clear();
    }

    // 0 for an empty value, the message found, or -1. A message never
    // answers itself, whatever its headers say.
    qint64 Lookup(const QHash<QByteArray, int>& list, const QByteArray& value, int self) const {
        if (TrimmedBytes(value).isEmpty()) return 0;
        const auto it = list.constFind(Key(value));
        if (it == list.cend() || it.value() == self) return -1;
        return MessageIDs[size_t(it.value())];
    }
};

// The headers read from each message, in the order of HeaderNames.
enum THeader { hdMessageID, hdInReplyTo, hdReferences, hdFrom, hdTo, hdCc, hdBcc };
const QByteArrayList HeaderNames = {"Message-ID", "In-Reply-To", "References", "From", "To", "Cc", "Bcc"};

void AddAddresses(TFolderState& state, const QByteArray& value, int type) {
    if (value.isEmpty()) return;
    for (const TEMailAddressItem& item : ParseEMailAddressList(QString::fromUtf8(value))) {
        if (item.Address.isEmpty()) continue;
        const QString address = item.Address.toLower();
        auto& list = state.Addresses;
        const auto at =
            std::lower_bound(list.begin(), list.end(), address,
                             [](const std::pair<QString, int>& e, const QString& a) { return e.first < a; });
        if (at == list.end() || at->first != address) list.insert(at, {address, type});
    }
}

void UpdateFolder(TDB& db, TSQL& read, qint32 idFolder, TFolderState& state, std::atomic<qint32>& count) {
    state.Clear();
    read.Params()[0].SetAsInteger(idFolder);
    read.ExecQuery();
    db.StartTransaction(1);
    TSQL* update = db.PrepareWriteSQL(1, QString::fromLatin1(UpdateMessagesUpdateSQL));
    TSQL* insert = db.PrepareWriteSQL(1, QString::fromLatin1(UpdateMessagesInsertSQL));
    TIBXSQLDA& up = update->Params();
    TIBXSQLDA& ins = insert->Params();
    int i = 0;
    while (!read.Eof()) {
        const qint64 idMessage = read.Fields(0).AsInt64();
        TIBXSQLVAR& headers = read.Fields(1);
        // Missing or damaged headers leave the message without header lines.
        if (!headers.IsNull() && state.Inflater.Inflate(headers.AsRawByteString(), state.Inflated))
            state.Lines.SetText(state.Inflated);
        else
            state.Lines.Clear();
        const qint32 idUser = read.Fields(2).AsInteger();
        state.MessageIDs.push_back(idMessage);

        const QByteArrayList values = RawHeaderValues(HeaderNames, state.Lines.Lines());

        const QByteArray messageID = StripAngleBrackets(values[hdMessageID]);
        up[0].SetAsRawByteString(messageID);
        AddFirst(state.MessageIDIndex, messageID, i);

        const QByteArray replyTo = StripAngleBrackets(values[hdInReplyTo]);
        QByteArrayList tokens = SplitReferences(values[hdReferences]);
        for (QByteArray& t : tokens)
            t = StripAngleBrackets(t);
        if (!tokens.isEmpty() && tokens.last() == replyTo) tokens.removeLast();
        const QByteArray root = tokens.isEmpty() ? replyTo : tokens.first();

        qint64 parent = state.Lookup(state.MessageIDIndex, replyTo, i);
        for (qsizetype k = tokens.size() - 1; k >= 0 && parent < 1; --k)
            parent = state.Lookup(state.MessageIDIndex, tokens[k], i);
        if (parent == -1) {
            parent = state.Lookup(state.RootIndex, root, i);
            if (parent == -1) parent = 0;
        }
        if (!root.isEmpty()) AddFirst(state.RootIndex, root, i);

        up[1].SetAsRawByteString(root);
        up[2].SetAsInt64(parent);
        up[3].SetAsInt64(idMessage);
        update->ExecQuery();

        state.Addresses.clear();
        AddAddresses(state, values[hdFrom], etFrom);
        AddAddresses(state, values[hdTo], etTo);
        AddAddresses(state, values[hdCc], etCc);
        AddAddresses(state, values[hdBcc], etBcc);
        for (const auto& [address, type] : state.Addresses) {
            ins[0].SetAsInteger(idUser);
            ins[1].SetAsInt64(idMessage);
            ins[2].SetAsUTF8String(address);
            ins[3].SetAsInteger(type);
            insert->ExecQuery();
        }

        ++count;
        ++i;
        read.Next();
    }
    db.CommitTransaction(1);
    read.Close();
}

} // namespace

TUpdateMessagesThread::TUpdateMessagesThread(TDB& DB, TFolderQueue& Folders) : FDB(DB), FFolders(Folders) {
    start();
}

TUpdateMessagesThread::~TUpdateMessagesThread() {
    wait();
}

void TUpdateMessagesThread::run() {
    qint32 folder = 0;
    bool inFolder = false;
    try {
        std::unique_ptr<TDB> db = CloneDB(FDB);
        TSQL* read = db->PrepareReadSQL(QString::fromLatin1(UpdateMessagesReadSQL));
        TFolderState state;
        while (FFolders.TakeFirst(folder)) {
            inFolder = true;
            UpdateFolder(*db, *read, folder, state, FTotalCount);
            inFolder = false;
        }
        // Leaving the scope frees the cloned connection.
    } catch (...) {
        // The worker ends; the folder's open transaction went with the
        // connection, uncommitted. The other workers go on.
        FErrorText = CurrentExceptionText();
        FFailedFolder = inFolder ? folder : 0;
        AddLog(inFolder ? QStringLiteral("Message thread rebuild: folder %1 failed: %2")
                              .arg(QString::number(folder), FErrorText)
                        : QStringLiteral("Message thread rebuild failed: %1").arg(FErrorText));
    }
    FFinished.store(true);
}
