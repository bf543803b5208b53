/*
 * Models a mail message and the list that loads and stores messages. A message keeps its raw
 * lines, and whatever is derived from them (headers, dates, sizes, cached addresses) is rebuilt by
 * SourceChange or read from the database on first use. Storing goes the other way: attachment
 * parts are taken out of the body, the text columns are deflated and one row is written with its
 * address and attachment rows. A list store asks once which rows exist and prepares compressed
 * values on helper threads. It then writes all messages in one transaction. Prepared values are
 * matched to a message by the identity of its line data, so a changed message falls back to being
 * computed as it is stored.
 */
#include "mail/model/Message.h"

#include "core/items/ItemOperations.h"
#include <QScopeGuard>

#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/Category.h"
#include "core/items/ItemOperations.h"
#include "core/items/MemoryStream.h"
#include "core/items/WriteTransaction.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateUtils.h"
#include "core/utils/HTMLText.h"
#include "core/utils/TextHelpers.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailHeaderText.h"
#include "mail/model/mime/MimeMessage.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <unordered_map>
#include <zlib.h>

namespace {

// An unset time passes through as it is; moved by the zone offset it would no longer count as
// empty when the row is read back.
TDateTime MessageToUTCTime(TDateTime T) {
    return T.IsEmpty() ? T : LocalToUTC(T);
}
TDateTime MessageFromUTCTime(TDateTime T) {
    return T.IsEmpty() ? T : UTCToLocalTime(T);
}

// Every line of the list followed by CR LF.
QByteArray MessageJoinCrlf(const QByteArrayList& Lines) {
    QByteArray out;
    qsizetype n = 0;
    for (const QByteArray& l : Lines) n += l.size() + 2;
    out.reserve(n);
    for (const QByteArray& l : Lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

qint32 MessageLinesSize(const QByteArrayList& Lines) {
    qint64 n = 0;
    // Each line counts two bytes more for its CR LF, so the result equals the length of
    // MessageJoinCrlf without building the text: the lines "ab" and "" give 4 + 2 = 6. The sum is
    // kept in 64 bits and capped at the largest 32-bit value rather than wrapping to a negative
    // size.
    for (const QByteArray& l : Lines) n += l.size() + 2;
    return qint32(qMin<qint64>(n, INT32_MAX));
}

// Each character one byte: the raw text survives a copy whatever its charset.
QString MessageBytesAsLatin1(const QByteArray& Bytes) {
    return QString::fromLatin1(Bytes);
}
// The way back from MessageBytesAsLatin1. Just the low byte of each character is kept, so the
// round trip is exact for text made by that function; a character above 255 would lose its high
// part.
QByteArray MessageLatin1AsBytes(const QString& Text) {
    QByteArray out(Text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < Text.size(); ++i) out[i] = char(Text[i].unicode() & 0xFF);
    return out;
}

// An item that is empty or holds a comma, a quote or a blank is put in quotes with its inner
// quotes doubled, so MessageFromCommaText can tell separators from content. The items "en_de=a b"
// and "x" become "en_de=a b",x with the quotes around the first alone. A list of one empty item
// gives a pair of quotes, which keeps it apart from an empty list.
QString MessageCommaText(const QStringList& List) {
    QStringList parts;
    for (const QString& s : List) {
        if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char(' ')) ||
            s.isEmpty()) {
            QString q = s;
            q.replace(QLatin1String("\""), QLatin1String("\"\""));
            parts << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            parts << s;
        }
    }
    return parts.join(QLatin1Char(','));
}

// Reads what MessageCommaText writes. Inside quotes a doubled quote stands for one, and a comma is
// plain text; an unclosed quote takes the rest of the input. Whatever stands between a closing
// quote and the next comma is dropped, while an unquoted item keeps its blanks. Empty text gives
// an empty list.
QStringList MessageFromCommaText(const QString& Text) {
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = Text.size();
    while (i < n) {
        QString item;
        if (Text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (Text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && Text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += Text[i++];
            }
            while (i < n && Text[i] != QLatin1Char(',')) ++i;
        } else {
            while (i < n && Text[i] != QLatin1Char(',')) item += Text[i++];
        }
        out << item;
        if (i < n && Text[i] == QLatin1Char(',')) {
            ++i;
            // A comma at the very end announces one more, empty item that the loop would not
            // reach: "a," gives "a" and "".
            if (i == n) out << QString();
        }
    }
    return out;
}

// Word and bit are paired by position, so both tables must be changed together. The order also
// matters: writing flags stops after the first five entries and so leaves out the last one, while
// reading accepts all six.
const char* const MessageFlagWords[] = {"\\Answered", "\\Flagged", "\\Deleted", "\\Draft", "\\Seen", "\\Recent"};
const TMessageFlags MessageFlagBits[] = {mfAnswered, mfFlagged, mfDeleted, mfDraft, mfSeen, mfRecent};

// Whether Text is Source's text as it stands, so that setting it would split
// it into the very same lines: equal bytes, no line holding a CR, LF or NUL.
bool SourceTextIs(const TRawByteStringList& Source, const QByteArray& Text) {
    if (Text.size() != Source.GetSize()) return false;
    const char* p = Text.constData();
    for (const QByteArray& line : Source.Lines()) {
        const size_t n = size_t(line.size());
        const char* l = line.constData();
        if (std::memcmp(p, l, n) != 0 || p[n] != '\r' || p[n + 1] != '\n') return false;
        if (std::memchr(l, '\r', n) || std::memchr(l, '\n', n) || std::memchr(l, '\0', n)) return false;
        p += n + 2;
    }
    return true;
}

} // namespace

namespace {

// One deflate stream per thread, reset for every value: setting a stream up
// costs more than compressing a small message. The raw stream goes inside
// the zlib frame by hand (header 78 9C, Adler-32 of the bytes at the end),
// as compress() would write it; the readers know a compressed value by those
// header bytes, and any inflater reads the stream whatever level made it.
// The fastest level: a first sync compresses every message it stores, and
// the default level costs about three times as much for columns only about
// a tenth smaller.
class TColumnDeflater {
public:
    // The negative window size asks zlib for a bare deflate stream without header or checksum,
    // which Compress adds itself. If the setup fails, FReady stays false and each later Compress
    // returns an empty array, which callers take as "no value made".
    explicit TColumnDeflater(int MemLevel) {
        FReady = deflateInit2(&FStream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, MemLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~TColumnDeflater() {
        if (FReady) deflateEnd(&FStream);
    }
    // A copy would share zlib's internal state, and both destructors would then release it.
    TColumnDeflater(const TColumnDeflater&) = delete;
    TColumnDeflater& operator=(const TColumnDeflater&) = delete;

    // Builds two header bytes, the deflate stream and four checksum bytes in one buffer. Returns
    // an empty array when zlib fails. The data is borrowed for the call, and the stream is reset
    // first, so nothing of the previous value carries over into this one.
    QByteArray Compress(const QByteArray& Data) {
        if (!FReady || deflateReset(&FStream) != Z_OK) return {};
        // deflateBound gives the largest size the stream can take for this input, so one call with
        // Z_FINISH must reach the end; any other return code is a failure and not a sign that more
        // room is needed.
        const qsizetype bound = qsizetype(deflateBound(&FStream, uLong(Data.size())));
        QByteArray out(2 + bound + 4, Qt::Uninitialized);
        out[0] = char(0x78);
        out[1] = char(0x9C);
        FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
        FStream.avail_in = uInt(Data.size());
        FStream.next_out = reinterpret_cast<Bytef*>(out.data() + 2);
        FStream.avail_out = uInt(bound);
        if (deflate(&FStream, Z_FINISH) != Z_STREAM_END) return {};
        // The checksum follows directly on the bytes really written. With a stream of 50 bytes,
        // end is 52, the checksum fills places 52 to 55 and the buffer is cut to 56. Its highest
        // byte comes first, as the zlib format asks.
        const qsizetype end = 2 + qsizetype(FStream.total_out);
        const uLong sum = adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(Data.constData()),
                                  uInt(Data.size()));
        out[end] = char((sum >> 24) & 0xFF);
        out[end + 1] = char((sum >> 16) & 0xFF);
        out[end + 2] = char((sum >> 8) & 0xFF);
        out[end + 3] = char(sum & 0xFF);
        out.truncate(end + 4);
        return out;
    }

private:
    z_stream FStream{};
    bool FReady = false;
};

} // namespace

namespace {

// Set per thread and not owned: a cache installed on the storing thread is not seen by the helper
// threads, which compress for themselves. Whoever installs one has to take it out again before it
// is destroyed.
thread_local const TMessageColumnCache* MessageColumnCache = nullptr;
// Below this many new messages a store prepares nothing ahead.
constexpr qsizetype PreparedStoreMinimum = 8;

bool StartsWithNoCase(const QByteArray& Line, QByteArrayView Word) {
    return Line.size() >= Word.size() && qstrnicmp(Line.constData(), Word.size(), Word.data(), Word.size()) == 0;
}

// Whether a new message of these lines (headers end at HeaderEnd) most
// likely has attachment parts that its store takes out of the body: a
// multipart root with a part given as an attachment. A wrong guess only
// moves the body's compression onto the storing thread.
bool LosesPartsWhenStored(const QByteArrayList& Lines, qsizetype HeaderEnd) {
    // Header names are compared without regard to case, and the cut at 13 and 20 characters is the
    // length of the name with its colon. Just the text on the header's own line is looked at, so a
    // value folded onto the next line counts as not found.
    bool multipart = false;
    for (qsizetype i = 0; i < HeaderEnd && !multipart; ++i)
        if (StartsWithNoCase(Lines[i], "content-type:"))
            multipart = Lines[i].mid(13).trimmed().toLower().startsWith("multipart/");
    if (!multipart) return false;
    for (qsizetype i = HeaderEnd + 1; i < Lines.size(); ++i)
        if (StartsWithNoCase(Lines[i], "content-disposition:") &&
            Lines[i].mid(20).trimmed().toLower().startsWith("attachment"))
            return true;
    return false;
}

// A reset clears the stream's hash table, whose size follows the memory
// level: at zlib's default (8) that is 64 KiB for every value, more than
// compressing a message's headers costs. Short values go through a stream
// of a small table (the same frame, the window as large; only the matches
// found may differ a little).
constexpr qsizetype SmallColumnValue = 16 * 1024;

QByteArray DeflateMessageColumn(const QByteArray& Data) {
    // The two streams live as long as their thread and are made on first use. A value of 16383
    // bytes takes the small one, a value of 16384 bytes the other. Both write the same format, so
    // a reader need not know which was used.
    if (Data.size() < SmallColumnValue) {
        thread_local TColumnDeflater small(4);
        return small.Compress(Data);
    }
    thread_local TColumnDeflater deflater(8);
    return deflater.Compress(Data);
}

} // namespace

// Gives the form in which a text column is stored; InflateMessageColumn turns it back. Empty input
// stays empty, which the writer stores as null.
QByteArray CompressMessageColumn(const QByteArray& Data) {
    if (Data.isEmpty()) return {};
    if (MessageColumnCache) {
        // The lookup is by content here, so it also serves a value joined afresh. A miss is a null
        // array; the prepare methods put no empty result into the table, so a hit cannot be
        // mistaken for a miss.
        QByteArray prepared = MessageColumnCache->Find(Data);
        if (!prepared.isNull()) return prepared;
    }
    return DeflateMessageColumn(Data);
}

// Keeps the bare pointer, for the calling thread alone. Pass null before the cache goes away;
// TMessageList::Store does so through a scope guard, so an exception on the way clears it as well.
void SetMessageColumnCache(const TMessageColumnCache* Cache) {
    MessageColumnCache = Cache;
}

// Compresses the header and body values of whole raw messages on helper threads and files them by
// their bytes, for CompressMessageColumn to find. The calling thread waits until all of them are
// done.
void TMessageColumnCache::PrepareRawMessages(const QByteArrayList& Raw, int Threads) {
    // As WriteRow joins them: every header line and every body line followed
    // by CR LF, the empty line between them in neither.
    QByteArrayList values;
    values.reserve(Raw.size() * 2);
    for (const QByteArray& m : Raw) {
        // The first empty line divides the message. For "A: 1", CR LF, CR LF, "hi" it is found at
        // 4: the first 6 bytes are the headers with their own CR LF, and the body starts at 8 and
        // gets a final CR LF, as the store would join it. A message without that line is left out
        // and is compressed when stored.
        const qsizetype end = m.indexOf("\r\n\r\n");
        if (end < 0) continue;
        values.append(m.left(end + 2));
        QByteArray body = m.mid(end + 4);
        if (body.isEmpty()) continue;
        if (!body.endsWith("\r\n")) body += "\r\n";
        values.append(body);
    }
    // Sized before the threads start, so no slot moves while they run. Each worker claims an index
    // from the shared counter and writes that slot alone, which is why no lock is needed; the
    // shared table is filled after the join, by one thread.
    std::vector<QByteArray> packed(size_t(values.size()));
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype i = next++; i < values.size(); i = next++) packed[size_t(i)] = DeflateMessageColumn(values[i]);
    };
    std::vector<std::thread> helpers;
    // One helper for every eight values, at least one and at most Threads: 40 values with Threads
    // 4 give 5, held down to 4, while 10 values give 1.
    const int count = int(std::clamp<qsizetype>(values.size() / 8, 1, std::max(1, Threads)));
    for (int i = 0; i < count; ++i) helpers.emplace_back(work);
    for (std::thread& t : helpers) t.join();
    FValues.reserve(FValues.size() + values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
        if (!packed[size_t(i)].isEmpty()) FValues.insert(values[i], std::move(packed[size_t(i)]));
}

void TMessageColumnCache::PrepareMessages(const QByteArrayList& Raw, int Threads) {
    Prepare(Raw.size(), [&Raw](qsizetype i) { return SplitMessageLines(Raw[i]); }, Threads);
}

void TMessageColumnCache::PrepareMessageLines(const std::vector<QByteArrayList>& Lines, int Threads) {
    Prepare(qsizetype(Lines.size()), [&Lines](qsizetype i) { return Lines[size_t(i)]; }, Threads);
}

void TMessageColumnCache::Prepare(qsizetype Count, const std::function<QByteArrayList(qsizetype)>& LinesOf,
                                  int Threads) {
    // Earlier results stay in place and the new ones are added behind them, so an index within
    // this call has to be shifted by base. The vector gets its full size before any worker starts;
    // growing it later would move the elements they write to.
    const size_t base = FMessages.size();
    FMessages.resize(base + size_t(Count));
    std::atomic<qsizetype> next{0};
    // Each value as WriteRow joins it from the lines: every header line and
    // every body line followed by CR LF, the empty line between them in
    // neither; an empty value is a null column.
    const auto join = [](const QByteArrayList& Lines, qsizetype From, qsizetype To) {
        qsizetype n = 0;
        for (qsizetype i = From; i < To; ++i) n += Lines[i].size() + 2;
        QByteArray out;
        if (n == 0) return out;
        out.resize(n);
        char* p = out.data();
        for (qsizetype i = From; i < To; ++i) {
            const QByteArray& l = Lines[i];
            std::memcpy(p, l.constData(), size_t(l.size()));
            p += l.size();
            *p++ = '\r';
            *p++ = '\n';
        }
        return out;
    };
    const auto work = [&] {
        for (qsizetype i = next++; i < Count; i = next++) {
            TPrepared& m = FMessages[base + size_t(i)];
            m.Lines = LinesOf(i);
            const QByteArrayList& l = m.Lines;
            // Stops at the first empty line, so this is both the number of header lines and the
            // place of the separator. Without an empty line it equals the number of lines, and the
            // body below comes out empty.
            qsizetype end = 0;
            while (end < l.size() && !l[end].isEmpty()) ++end;
            m.HeaderEnd = end;
            const QByteArray headers = join(l, 0, end);
            if (!headers.isEmpty()) m.Headers = DeflateMessageColumn(headers);
            const bool losesParts = LosesPartsWhenStored(l, end);
            if (losesParts) {
                // Its body is stored without the attachment parts, which the
                // store takes out first: compressing the body as it came
                // (the attachments' bytes the larger share) would be wasted.
                // The headers are kept by their bytes for that store.
                m.HeaderText = headers;
            } else {
                const QByteArray body = join(l, end < l.size() ? end + 1 : end, l.size());
                if (!body.isEmpty()) m.Body = DeflateMessageColumn(body);
            }
            std::shared_ptr<const TPreparedMessageHeaders> values = TMessage::PrepareHeaders(l);
            // The shared values are const, so the parse is attached to a copy and the copy put in
            // their place. Messages that keep their whole body skip this, as their store can often
            // do without a parse.
            if (values && losesParts) {
                // The store parses such a message to take its attachments
                // out: parsed here, the storing thread does not.
                auto withParse = std::make_shared<TPreparedMessageHeaders>(*values);
                withParse->Parsed = std::make_shared<const TMimeMessage>(TMessage::ParseSourceLines(l));
                values = std::move(withParse);
            }
            m.Values = std::move(values);
        }
    };
    std::vector<std::thread> helpers;
    const int count = int(std::clamp<qsizetype>(Count / 8, 1, std::max(1, Threads)));
    // With few messages the calling thread does the work itself and the cost of starting a thread
    // is saved.
    if (count == 1) {
        work();
    } else {
        for (int i = 0; i < count; ++i) helpers.emplace_back(work);
        for (std::thread& t : helpers) t.join();
    }
    FByFirstLine.reserve(qsizetype(FMessages.size()));
    // Runs after the join, on one thread, because the lookup tables are shared. Messages are filed
    // in one of two ways: by the bytes of their headers when the store will change their body,
    // otherwise by the address of their first line's data.
    for (size_t i = base; i < FMessages.size(); ++i) {
        TPrepared& prepared = FMessages[i];
        if (!prepared.HeaderText.isNull()) {
            // Stored as changed lines: found by its headers' bytes alone.
            if (!prepared.Headers.isEmpty()) FValues.insert(prepared.HeaderText, prepared.Headers);
            prepared.HeaderText = QByteArray();
            continue;
        }
        const QByteArrayList& l = prepared.Lines;
        // A message without headers, or one whose compression failed, is
        // stored as usual.
        const bool failed = (FMessages[i].HeaderEnd > 0 && FMessages[i].Headers.isEmpty()) ||
                            (FMessages[i].Body.isEmpty() && FMessages[i].HeaderEnd + 1 < l.size());
        // The address can serve as a key because the cache holds a reference to the line, so no
        // other array can take that place meanwhile. An empty first line has no data of its own to
        // tell messages apart. As an example of a failure, 3 header lines, the separator and 2
        // body lines make 6 lines: 4 is less than 6, so an empty Body value rules the message out.
        if (!l.isEmpty() && !l[0].isEmpty() && !failed) FByFirstLine.insert(l[0].constData(), qsizetype(i));
    }
}

// Finds both column values of a message without joining or hashing its text. It compares where the
// line data lies, so lines with equal text from another source are not found here and go the
// slower way through Find. On false the two outputs are left untouched; on true an empty output
// stands for a null column.
bool TMessageColumnCache::FindMessage(const QByteArrayList& Source, const QByteArrayList& Headers,
                                      QByteArray& HeaderValue, QByteArray& BodyValue) const {
    if (Source.isEmpty() || Source[0].isEmpty()) return false;
    const auto at = FByFirstLine.constFind(Source[0].constData());
    if (at == FByFirstLine.cend()) return false;
    const TPrepared& m = FMessages[size_t(*at)];
    // The cache holds every prepared line: bytes at the same place and of the
    // same length are those very bytes (a shared line is copied before it is
    // changed).
    const auto same = [](const QByteArray& A, const QByteArray& B) {
        return A.size() == B.size() && (A.isEmpty() || A.constData() == B.constData());
    };
    // The number of header lines must agree too: headers edited apart from the source would
    // otherwise be stored with the old compressed value.
    if (Source.size() != m.Lines.size() || Headers.size() != m.HeaderEnd) return false;
    // The very list (not a copy changed since) holds the very lines.
    if (Source.constData() != m.Lines.constData())
        for (qsizetype i = 0; i < Source.size(); ++i)
            if (!same(Source[i], m.Lines[i])) return false;
    for (qsizetype i = 0; i < Headers.size(); ++i)
        if (!same(Headers[i], m.Lines[i])) return false;
    HeaderValue = m.Headers;
    BodyValue = m.Body;
    // Counts values, not messages: one with headers and a body adds 2, one of headers alone adds
    // 1.
    FHits += (m.Headers.isEmpty() ? 0 : 1) + (m.Body.isEmpty() ? 0 : 1);
    return true;
}

QByteArray TMessageColumnCache::Find(const QByteArray& Data) const {
    const auto at = FValues.constFind(Data);
    if (at == FValues.cend()) return {};
    ++FHits;
    return *at;
}

// Unpacks a stored column in steps of 64 KiB, since the full length is not known beforehand. The
// result is empty unless the stream reaches its proper end, so a cut or damaged value does not
// yield half a text; callers cannot tell it from an empty column.
QByteArray InflateMessageColumn(const QByteArray& Data) {
    if (Data.isEmpty()) return {};
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    z.avail_in = uInt(Data.size());
    QByteArray out;
    char buf[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buf, qsizetype(sizeof buf - z.avail_out));
        // All input is used and the buffer still has room, so nothing more can come. A buffer
        // filled to the brim means there may be output pending, and the loop goes round again even
        // without further input.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break; // truncated
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}

// --- TMessage ----------------------------------------------------------------

TMessage::TMessage(TMessageList& List) : TVexaItem(List, itMessage) {
    AttachSourceHandler();
}

TMessage::TMessage(TMessageList& List, TForLoading) : TVexaItem(List, TForLoading{}) {
    AttachSourceHandler();
}

TMessage::~TMessage() {
    // Detaches the handler, which holds a pointer to this message, before the members are torn
    // down.
    FSource.OnChange = nullptr;
}

TMessageList& TMessage::MessageList() const {
    // The cast holds because both constructors take a TMessageList as their list.
    return static_cast<TMessageList&>(List());
}

// Routes changes of the source text to SourceChange. The switch FSourceHandlerOn silences it while
// the source is merely put together from database columns or is being adjusted by SourceChange
// itself.
void TMessage::AttachSourceHandler() {
    FSource.OnChange = [this](TObject*) {
        if (FSourceHandlerOn) SourceChange();
    };
}

TRawByteStringList& TMessage::Headers() {
    // Asks the database at most once: the flag is set before the query, and a message of size 0 is
    // not asked for at all. When the row has no headers, one empty line is put in as a mark of
    // "read, but nothing there"; code using the list must treat a single empty line as no headers,
    // as Source and WriteRow do.
    if (FHeaders.IsEmpty() && FSize != 0 && !FHeadersRead) {
        FHeadersRead = true;
        FHeaders.SetText(ReadBlobColumn(QStringLiteral("Headers")));
        if (FHeaders.IsEmpty()) FHeaders.Add(QByteArray());
    }
    return FHeaders;
}

TRawByteStringList& TMessage::Source() {
    if (FSource.IsEmpty()) {
        // Neither part read yet: both come in one query (a copy of a whole
        // message reads each once).
        QByteArray body;
        bool bodyRead = false;
        // The joint query is made when neither part is loaded and the message has a row. If the
        // headers are already in memory, the body alone is read further down.
        if (FHeaders.IsEmpty() && FSize != 0 && !FHeadersRead && (IsStoredKnown() || GetIsStored())) {
            TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select Headers, Body from MessageView where idMessage=:P0"));
            q.Params()[0].SetAsInt64(FidItem);
            q.ExecQuery();
            QByteArray headers;
            if (!q.Eof()) {
                if (!q.Fields(0).IsNull()) headers = q.Fields(0).AsBytes();
                if (!q.Fields(1).IsNull()) body = q.Fields(1).AsBytes();
            }
            q.Close();
            FHeadersRead = true;
            FHeaders.SetText(InflateMessageColumn(headers));
            if (FHeaders.IsEmpty()) FHeaders.Add(QByteArray());
            body = InflateMessageColumn(body);
            bodyRead = true;
        }
        const QByteArrayList& h = Headers().Lines();
        // No headers means no source: the list stays empty instead of becoming a text that begins
        // with a separator.
        if (!h.isEmpty() && !(h.size() == 1 && h[0].isEmpty())) {
            // Filling in the source counts as reading, not as an edit. With the handler on,
            // SourceChange would drop the cached values, work out the dates again and mark the
            // message as modified.
            FSourceHandlerOn = false;
            QByteArray text = MessageJoinCrlf(h);
            text += "\r\n";
            text += bodyRead ? body : ReadBlobColumn(QStringLiteral("Body"));
            FSource.SetText(text);
            FSourceHandlerOn = true;
        }
    }
    return FSource;
}

QByteArray TMessage::SourceText() {
    return Source().GetText();
}

void TMessage::SetSourceText(const QByteArray& Text) {
    FSource.SetText(Text);
}

void TMessage::SetSourceLines(const QByteArrayList& Lines) {
    SetSourceLines(Lines, nullptr);
}

void TMessage::SetSourceLines(const QByteArrayList& Lines, std::shared_ptr<const TPreparedMessageHeaders> Prepared) {
    // Prepared values are accepted when they were made from this very list, judged by the address
    // and length of its data. Anything else is dropped and the values are read from the lines
    // again.
    if (Prepared && (Prepared->Lines.constData() != Lines.constData() || Prepared->Lines.size() != Lines.size()))
        Prepared.reset();
    FPrepared = std::move(Prepared);
    // Clearing and adding are bundled into one change. Seen on its own, the cleared list would not
    // match the prepared values, and SourceChange would throw them away before the lines arrive.
    // The guard ends the update when adding throws, too.
    FSource.BeginUpdate();
    const auto end = qScopeGuard([&] { FSource.EndUpdate(); });
    FSource.Clear();
    FSource.AddLines(Lines);
}

std::optional<QByteArrayList> TMessage::LinesToPrepare() {
    // Offers lines for preparing when the message is modified, has source lines and has neither a
    // parsed form nor prepared values nor a row. GetIsStored stands last because it may need a
    // query, which the cheaper tests often spare.
    if (!FModified || FMsg || FPrepared || FSource.Count() == 0 || GetIsStored()) return std::nullopt;
    return FSource.Lines();
}

// Takes values made by a helper after the lines were set. They are ignored without notice if the
// message already has some or if its list is no longer the one they were made from.
void TMessage::UsePrepared(std::shared_ptr<const TPreparedMessageHeaders> Prepared) {
    const QByteArrayList& lines = FSource.Lines();
    if (!Prepared || FPrepared || Prepared->Lines.constData() != lines.constData() ||
        Prepared->Lines.size() != lines.size())
        return;
    FPrepared = std::move(Prepared);
}

// Tells whether the header list is still the prepared one. An edit gives the list other data or
// another length, and the prepared columns may then not be written.
bool TMessage::PreparedFits() const {
    return FPrepared && FHeaders.Lines().constData() == FPrepared->Headers.constData() &&
           FHeaders.Count() == FPrepared->Headers.size();
}

// Works on the lines alone and touches no message, so it can run on a helper thread. Sent and
// Received stay unset in Out when there is no Received header, and HasReceived tells the caller
// so.
void TMessage::ReadHeaderDates(const QByteArrayList& h, TPreparedMessageHeaders& Out) {
    Out.Date = ParseMailDate(QString::fromLatin1(RawHeaderValue("Date", h)));
    QStringList received;
    for (qsizetype i = 0; i < h.size(); ++i) {
        if (!h[i].startsWith("Received: ")) continue;
        QByteArray v = h[i].mid(10);
        // Joins folded lines with one blank each and moves the outer loop past them. "Received:
        // from a" followed by a line of a tab and "; Mon, 1 Jan 2024" is read as "from a ; Mon, 1
        // Jan 2024".
        while (i + 1 < h.size() && !h[i + 1].isEmpty() && (h[i + 1][0] == ' ' || h[i + 1][0] == '\t'))
            v += ' ' + h[++i].trimmed();
        received << QString::fromLatin1(v.trimmed());
    }
    // The date follows the last semicolon. Without one, it is looked for by an English month name,
    // starting three characters earlier to catch the day: in "by x 12 Mar 2020" the month stands
    // at 8, so the text from 5 on, "12 Mar 2020", is parsed. The qMax keeps the start from going
    // below 0 when the month stands near the beginning.
    const auto receivedDate = [](const QString& V) {
        if (const qsizetype semi = V.lastIndexOf(QLatin1Char(';')); semi >= 0)
            return ParseMailDate(V.mid(semi + 1));
        static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        for (const char* m : months)
            if (const qsizetype at = V.indexOf(QLatin1String(m)); at >= 0)
                return ParseMailDate(V.mid(qMax<qsizetype>(0, at - 3)));
        return ParseMailDate(V);
    };
    Out.HasReceived = !received.isEmpty();
    if (Out.HasReceived) {
        // Each mail server puts its Received line on top of the earlier ones. The last line is
        // therefore the first hop, taken as the sending time, and the first line is the latest
        // hop, taken as the arrival.
        Out.Sent = receivedDate(received.last());
        Out.Received = receivedDate(received.first());
    }
}

namespace {
const QByteArray& MessageNbsp4() {
    // SourceChange replaces this run of bytes by a single blank, and PrepareHeaders refuses lines
    // that hold it. Both must use the same bytes, or prepared values would describe lines that are
    // changed afterwards.
    static const QByteArray nbsp4("\xC2\xA0\xC2\xA0\xC2\xA0\xC2\xA0");
    return nbsp4;
}
qint32 MessageBodyLength(const QByteArrayList& Lines, qsizetype HeaderEnd) {
    // Skips every empty line after the headers and counts the bytes of the rest without their line
    // ends: a body of "", "abc" and "de" gives 5. It is thus a measure of content and smaller than
    // the body's size in the message.
    qsizetype i = HeaderEnd;
    while (i < Lines.size() && Lines[i].isEmpty()) ++i;
    qint64 n = 0;
    for (; i < Lines.size(); ++i) n += Lines[i].size();
    return qint32(qMin<qint64>(n, INT32_MAX));
}
} // namespace

// Works out ahead what SourceChange and the store would derive from the lines, without touching a
// message. Returns null where that cannot be used: when SourceChange would alter a line, or when
// there are no headers. The lines are kept in the result, since later checks compare against their
// address.
std::shared_ptr<const TPreparedMessageHeaders> TMessage::PrepareHeaders(const QByteArrayList& Lines, bool Columns) {
    const QByteArray& nbsp4 = MessageNbsp4();
    // The search for a single byte is a cheap first filter; the full comparison runs just for
    // lines that contain it.
    for (const QByteArray& l : Lines)
        if (l.indexOf('\xC2') >= 0 && l.contains(nbsp4)) return nullptr;
    qsizetype headerEnd = 0;
    while (headerEnd < Lines.size() && !Lines[headerEnd].isEmpty()) ++headerEnd;
    if (headerEnd == 0) return nullptr;
    auto p = std::make_shared<TPreparedMessageHeaders>();
    p->Lines = Lines;
    p->Headers = Lines.mid(0, headerEnd);
    p->BodyLength = MessageBodyLength(Lines, headerEnd);
    p->Size = MessageLinesSize(Lines);
    ReadHeaderDates(p->Headers, *p);
    ReadHeaderValues(p->Headers, *p);
    p->NoAttachmentParts = NoAttachmentPartsIn(Lines);
    if (Columns) {
        // As WriteRow joins and compresses them.
        p->HeadersColumn = CompressMessageColumn(MessageJoinCrlf(p->Headers));
        p->BodyColumn = CompressMessageColumn(MessageJoinCrlf(Lines.mid(headerEnd + 1)));
        // Needed besides the two values because an empty value is a valid result, for instance for
        // a message without a body.
        p->HasColumns = true;
    }
    return p;
}

// Splits through the same list class that holds a message's source, so prepared lines break at the
// same places as those of a message given the text.
QByteArrayList SplitMessageLines(const QByteArray& Text) {
    TRawByteStringList lines;
    lines.SetText(Text);
    return lines.Lines();
}

QByteArray TMessage::ReadBlobColumn(const QString& Column) {
    // A message known to have no row needs no query. The empty result is the same for that case,
    // for a null column and for one that cannot be unpacked.
    if (!IsStoredKnown() && !GetIsStored()) return {};
    // The column names are the program's own: Headers, Body, BodyText.
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select %1 from MessageView where idMessage=:P0").arg(Column));
    q.Params()[0].SetAsInt64(FidItem);
    q.ExecQuery();
    QByteArray data;
    if (!q.Eof() && !q.Fields(0).IsNull()) data = q.Fields(0).AsBytes();
    q.Close();
    return InflateMessageColumn(data);
}

// Each value goes together with its "read" flag: an empty text whose flag stayed set would be
// taken for the real value and not be read from the new headers.
void TMessage::ClearHeaderCaches() {
    FSubject.clear();
    FSubjectRead = false;
    FFrom.clear();
    FRecipient.clear();
    FAddressesRead = false;
    FBodyText.clear();
    FBodyTextLoaded = false;
    FMessageID.clear();
    FMessageIDRead = false;
    FInReplyTo.clear();
    FInReplyToRead = false;
    FThreadID.clear();
    FThreadIDRead = false;
    FReferences.reset();
}

void TMessage::SourceChange() {
    ClearHeaderCaches();
    FHeaders.Clear();
    // The headers now come from the source. Without the flag, Headers() could fetch the old ones
    // from the row when the new source has none.
    FHeadersRead = true;
    // Replacing lines below changes the source again and would call this method from within
    // itself. The small guard object switches the handler on again however the method is left,
    // also by an exception.
    FSourceHandlerOn = false;
    struct Reattach {
        bool& On;
        ~Reattach() { On = true; }
    } reattach{FSourceHandlerOn};

    const QByteArrayList& lines = FSource.Lines();
    // Values prepared from these very lines stand for what is read below.
    const bool prepared =
        FPrepared && FPrepared->Lines.constData() == lines.constData() && FPrepared->Lines.size() == lines.size();
    // Values that belong to other lines are dropped at this point, so a later store cannot write
    // their columns for the new text.
    if (!prepared) FPrepared.reset();
    const TPreparedMessageHeaders* p = FPrepared.get();

    if (!prepared) {
        const QByteArray& nbsp4 = MessageNbsp4();
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].indexOf('\xC2') >= 0 && lines[i].contains(nbsp4)) {
                QByteArray l = lines[i];
                l.replace(nbsp4, " ");
                FSource.Put(i, l);
            }
    }
    if (prepared) {
        FHeaders.AddLines(p->Headers);
    } else {
        qsizetype headerEnd = 0;
        while (headerEnd < lines.size() && !lines[headerEnd].isEmpty()) ++headerEnd;
        FHeaders.AddLines(lines.mid(0, headerEnd));
    }
    const qsizetype headerEnd = FHeaders.Count();

    // Measured once, from the first source the message gets. A store may rewrite the source
    // without its attachments, and the length must not follow that.
    if (!FStoring && FBodyLength == 0) FBodyLength = prepared ? p->BodyLength : MessageBodyLength(lines, headerEnd);

    TPreparedMessageHeaders read;
    if (!prepared) ReadHeaderDates(FHeaders.Lines(), read);
    const TPreparedMessageHeaders& dates = prepared ? *p : read;
    FCreated = dates.Date;
    // Without a Received header the arrival time is cleared, but FSent keeps what it had, so a
    // sending time set earlier survives a change of the text.
    if (dates.HasReceived) {
        FSent = dates.Sent;
        FReceived = dates.Received;
    } else {
        FReceived = TDateTime();
    }
    // A creation date below this value counts as missing or unreadable. The replacement is the
    // sending time, then the arrival, then the present moment, so a message always gets a date to
    // sort by.
    if (FCreated.Value() < 30000) {
        if (!FSent.IsEmpty())
            FCreated = FSent;
        else if (!FReceived.IsEmpty())
            FCreated = FReceived;
        else
            FCreated = TDateTime::Now();
    }
    // During a store the source may lose its attachment parts while the size has to go on counting
    // them; Store sets it itself.
    if (!FStoring) FSize = prepared ? p->Size : MessageLinesSize(lines);
    FModified = true;
}

// Reads the columns by number, in the order LoadFields lists them, so both must change together.
// Created, Sent and Received are kept as UTC in the row and turned into local time; LastChanged is
// taken over unchanged, just as WriteRow writes it.
void TMessage::LoadFromSQLRow(TSQL& Query) {
    const auto i32 = [&](int c) { return Query.Fields(c).IsNull() ? 0 : Query.Fields(c).AsInteger(); };
    const auto dt = [&](int c) { return Query.Fields(c).IsNull() ? TDateTime() : Query.Fields(c).AsDateTime(); };
    SetidItem(Query.Fields(0).AsInt64());
    FidParent = Query.Fields(1).IsNull() ? 0 : Query.Fields(1).AsInt64();
    // Remembers the parent the row itself holds, apart from the one the message may be given
    // later.
    FStoredParent = FidParent;
    FParent = nullptr;
    FidFolder = Query.Fields(2).IsNull() ? 0 : Query.Fields(2).AsInt64();
    FidAccount = Query.Fields(3).IsNull() ? 0 : Query.Fields(3).AsInt64();
    FCreated = MessageFromUTCTime(dt(4));
    FSubject = ControlCharsToSpaces(Query.Fields(5).AsUTF8String());
    FSubjectRead = true;
    FLastChanged = dt(6);
    FSent = MessageFromUTCTime(dt(7));
    FReceived = MessageFromUTCTime(dt(8));
    // One number carries three things: the status in the low byte, 256 for a processed invitation
    // and 512 for a pinned message. The value 769 is 512 + 256 + 1, so a pinned message with a
    // processed invitation and status 1.
    const qint32 status = i32(9);
    FStatus = TMessageStatus(status & 0xFF);
    FHasProcessedInvite = (status & 256) != 0;
    FIsPinned = (status & 512) != 0;
    FUnread = i32(10) == 1;
    FSize = i32(11);
    FCharSet = Query.Fields(12).AsString();
    FBodyLength = i32(13);
    FFlagged = i32(14) == 1;
    FTags = Query.Fields(15).AsUTF8String();
    FPGPFlags = TPGPFlags(i32(16));
    FMDNSent = i32(17) == 1;
    FMessageID = Query.Fields(18).AsString();
    FMessageIDRead = true;
    FThreadID = Query.Fields(19).AsString();
    FThreadIDRead = true;
    FidCategory = i32(20);
    FCategoryModified = false;
    FHasAttachments = i32(21) > 0;
    // Not every load asks for this column: LoadFields alone gives 22, numbered 0 to 21. A missing
    // or null one becomes -2, the value UpdateFollowUp also uses for "no open follow-up".
    FFollowUp = (Query.FieldCount() < 23 || Query.Fields(22).IsNull()) ? -2 : Query.Fields(22).AsInteger();
    FFolderPath.clear();
    LoadDone();
    // The row already says that there are none, so the names count as loaded and need no query.
    if (!FHasAttachments) {
        FAttachmentNames.clear();
        FAttNamesLoaded = true;
    }
    // The links between replies were worked out without this message and have to be made anew when
    // next asked for.
    MessageList().FFirstChildValid = false;
}

// Binds the message to any of the four statements of Store, which therefore must keep the same
// parameter order. The id comes last in both the long and the short form.
void TMessage::WriteRow(TSQL& Statement) {
    auto& p = Statement.Params();
    // The short form has 20 parameters and the long one 23, so more than 20 means that the text
    // columns are written too.
    const bool full = p.Count() > 20;
    // The write may still be rolled back: the row's parent is not known.
    FStoredParent = UnknownStoredParent;
    p[0].SetAsInt64(FidParent);
    p[1].SetAsInt64(FidFolder);
    p[2].SetAsInt64(FidAccount);
    // The three times are most often one: converted once.
    const TDateTime createdUTC = MessageToUTCTime(FCreated);
    const auto toUTC = [&](TDateTime T) { return T.Value() == FCreated.Value() ? createdUTC : MessageToUTCTime(T); };
    p[3].SetAsDateTime(createdUTC);
    p[4].SetAsDateTime(FLastChanged);
    // Subject, character set and the two message ids are cut to 400, 20 and 255 characters for the
    // row alone; the message in memory keeps its full values.
    p[5].SetAsUTF8String(FSubject.left(400));
    p[6].SetAsDateTime(toUTC(FSent));
    p[7].SetAsDateTime(toUTC(FReceived));
    p[8].SetAsInteger(int(FStatus) + (FHasProcessedInvite ? 256 : 0) + (FIsPinned ? 512 : 0));
    p[9].SetAsInteger(FUnread ? 1 : 0);
    p[10].SetAsInteger(FSize);
    p[11].SetAsString(FCharSet.left(20));
    p[12].SetAsInteger(FFlagged ? 1 : 0);
    p[13].SetAsUTF8String(FTags);
    p[14].SetAsInteger(FPGPFlags);
    p[15].SetAsInteger(FMDNSent ? 1 : 0);
    p[16].SetAsString(FMessageID.left(255));
    p[17].SetAsString(FThreadID.left(255));
    p[18].SetAsInteger(FidCategory);
    if (full) {
        const auto blob = [&](int i, const QByteArray& data) {
            if (data.isEmpty())
                p[i].SetIsNull(true);
            else
                p[i].SetAsBytes(CompressMessageColumn(data));
        };
        // Headers() here and BodyLines() below fetch what has not been loaded yet, so an update of
        // a stored message writes its existing text back and not null columns.
        const QByteArrayList& h = Headers().Lines();
        QByteArray headerValue;
        QByteArray bodyValue;
        // Three ways lead to the stored form, the cheapest first: columns made with the prepared
        // values, columns the cache holds for these very lines, and last the joined text through
        // CompressMessageColumn. The first demands that both the header list and the source are
        // unchanged since they were prepared.
        const bool preparedColumns = FPrepared && FPrepared->HasColumns && PreparedFits() &&
                                     FSource.Lines().constData() == FPrepared->Lines.constData() &&
                                     FSource.Count() == FPrepared->Lines.size();
        if (preparedColumns) {
            headerValue = FPrepared->HeadersColumn;
            bodyValue = FPrepared->BodyColumn;
        }
        if (preparedColumns ||
            (MessageColumnCache && MessageColumnCache->FindMessage(FSource.Lines(), h, headerValue, bodyValue))) {
            // Compressed ahead from these very lines.
            const auto prepared = [&](int i, const QByteArray& value) {
                if (value.isEmpty())
                    p[i].SetIsNull(true);
                else
                    p[i].SetAsBytes(value);
            };
            prepared(19, headerValue);
            prepared(20, bodyValue);
        } else {
            // The single empty line that Headers() puts in for "nothing there" must not reach the
            // row, where it would be stored as a line of its own.
            blob(19, (h.size() == 1 && h[0].isEmpty()) ? QByteArray() : MessageJoinCrlf(h));
            blob(20, MessageJoinCrlf(BodyLines()));
        }
        blob(21, FBodyText.toUtf8());
        p[22].SetAsInt64(FidItem);
    } else {
        p[19].SetAsInt64(FidItem);
    }
    Statement.ExecQuery();
    FModified = false;
}

// Leaves out the headers and the one separator line. Further empty lines belong to the body and
// are kept, unlike in MessageBodyLength, or the stored text would not give the same message back.
// A source without a separator has an empty body.
QByteArrayList TMessage::BodyLines() {
    const QByteArrayList& l = Source().Lines();
    qsizetype i = 0;
    while (i < l.size() && !l[i].isEmpty()) ++i;
    if (i < l.size()) ++i;
    return l.mid(i);
}

std::vector<std::pair<QString, int>> TMessage::EmailRowsOf(const TEMailAddressList& From, const TEMailAddressList& To,
                                                          const QString& CC, const QString& BCC) {
    // The map sorts the addresses and keeps one row for each. emplace does not overwrite, so the
    // order of the calls below decides the role: somebody in both From (0) and CC (2) gets one row
    // with type 0. Addresses are compared after lowering and cutting, so two long ones alike up to
    // the column width also become one row.
    std::map<QString, int> rows;
    const auto add = [&](const TEMailAddressList& List, int Type) {
        for (const TEMailAddressItem& a : List) {
            const QString e = a.Address.trimmed().toLower().left(MessageEmailColumnWidth);
            if (!e.isEmpty()) rows.emplace(e, Type);
        }
    };
    add(From, 0);
    add(To, 1);
    add(ParseEMailAddressList(CC), 2);
    add(ParseEMailAddressList(BCC), 3);
    return {rows.begin(), rows.end()};
}


// A message's address rows, through the one prepared statement of the
// connection's write transaction.
static void InsertEmailRows(TDB& DB, qint64 idMessage, const std::vector<std::pair<QString, int>>& Rows) {
    if (Rows.empty()) return;
    TSQL& ins = *DB.PrepareWriteSQL(
        1, QStringLiteral("insert into MessageEmailView (idMessage,Email,EmailType) values (:P0,:P1,:P2)"));
    for (const auto& [email, type] : Rows) {
        ins.Params()[0].SetAsInt64(idMessage);
        ins.Params()[1].SetAsString(email);
        ins.Params()[2].SetAsInteger(type);
        ins.ExecQuery();
    }
}

void TMessage::StoreEmails(bool New) {
    TDB& db = DB();
    // A stored message gets its rows replaced as a whole, since its addresses may have changed. A
    // new one has none to delete.
    if (!New) {
        TSQL& del = *db.PrepareWriteSQL(1, QStringLiteral("delete from MessageEmailView where idMessage=:P0"));
        del.Params()[0].SetAsInt64(FidItem);
        del.ExecQuery();
    }
    // Sorted, first role wins; the column holds 60 characters, so a longer
    // address is cut for the index only.
    ReadAddressCaches();
    std::vector<std::pair<QString, int>> made;
    // The ready-made rows are used when the address lists were read from the values this message
    // still holds. After any change of the addresses' origin the rows are made from the lists.
    const bool prepared = FAddressesFrom && FAddressesFrom == FPrepared.get();
    if (!prepared) made = EmailRowsOf(FFromList, FRecipientList, FCC, FBCC);
    const std::vector<std::pair<QString, int>>& rows = prepared ? FAddressesFrom->EmailRows : made;
    if (rows.empty()) return;
    // With a batch installed, the rows of new messages are collected here and not yet written.
    // Whoever installed it has to call its Store, or the addresses will be missing from the index.
    if (New && EmailBatch) {
        EmailBatch->Add(FidItem, rows);
        return;
    }
    InsertEmailRows(db, FidItem, rows);
}

void TMessageEmailBatch::Add(qint64 idMessage, const std::vector<std::pair<QString, int>>& Rows) {
    FRows.emplace_back(idMessage, Rows);
}

void TMessageEmailBatch::Store(TDB& DB) {
    for (const auto& [idMessage, rows] : FRows) InsertEmailRows(DB, idMessage, rows);
    // Emptied after all inserts went through; if one throws, the batch still holds its rows.
    FRows.clear();
}

// With StoreMsg the whole message is written, text columns included, after its source has been
// brought into the form to be stored. Without it the short row is written, which leaves the text
// columns of an existing row alone. Nothing happens when neither the message nor its category has
// changed. All preparation is done before the transaction is opened.
void TMessage::Store(bool InTransaction, bool StoreMsg, bool LoadAttachments) {
    if (!FModified && !FCategoryModified) return;
    TDB& db = DB();
    // Asked once: each ask of a new message is a query.
    const bool stored = GetIsStored();
    if (StoreMsg) {
        // Tells SourceChange that the source is being rewritten for storage, so size and body
        // length keep describing the complete message. The guard resets the flag on every way out.
        FStoring = true;
        struct Off {
            bool& F;
            ~Off() { F = false; }
        } off{FStoring};
        const bool hadMsg = FMsg != nullptr;
        const auto attachmentCount = [&] { return HasAttachments() ? GetAttachments().Count() : 0; };
        // Nothing below needs the parse of a new message of headers only
        // (no attachments, no body to take them from), of one plain text
        // part or of text parts only (no attachment to take from its body).
        const bool unparsed = FStoreUnparsed && !hadMsg && !stored && attachmentCount() == 0 &&
                              (Source().Count() <= Headers().Count() + 2 || IsOnePlainTextPart() ||
                               HasNoAttachmentParts());
        if (!hadMsg) {
            if (!unparsed) Msg();
        } else if (!stored && attachmentCount() == 0) {
            // A new message that was built in memory is written out first, so that the source and
            // the size match its parsed form before anything is derived from them.
            const QByteArray bytes = FMsg->Write();
            FSize = qint32(bytes.size());
            // The written form is most often the source as it came: its lines
            // stay and only what a change of them brings about is done.
            if (!SourceTextIs(FSource, bytes))
                FSource.SetText(bytes);
            else if (FSourceHandlerOn)
                SourceChange();
        }
        if (LoadAttachments && !unparsed && attachmentCount() == 0 && Source().Count() > Headers().Count() + 2)
            LoadAttachmentsFromMessage();
        // Attachments are stored as items of their own, so their parts are taken out of the body
        // here. Delivery reports of the type named below keep theirs, as their parts make up the
        // message itself.
        if (!hadMsg) {
            if (attachmentCount() > 0 &&
                RawHeaderValue("Content-Type", Headers()) !=
                    QByteArray("multipart/report; report-type=disposition-notification"))
                StripAttachmentParts();
        } else if (stored || HasAttachments()) {
            // The parsed form is the newer one here, so the source is written from it again and
            // the size measured with the attachments counted in.
            FSource.SetText(FMsg->Write());
            UpdateSize();
        }
        // Worked out anew at each store, so a mark from an earlier text does not stay behind.
        FPGPFlags = 0;
        // A stored message's plain text is made afresh; a new one's is made
        // when first read (from its raw text, until a later store keeps it).
        if (stored) {
            const QString html = GetBodyHTML();
            FBodyText =
                html.isEmpty() ? DecodedBodyText().trimmed() : CleanHTMLForView(html, false, true).trimmed();
            FBodyTextLoaded = true;
        }
        qsizetype eol = 0;
        while (eol < FBodyText.size() && FBodyText[eol] != QLatin1Char('\r') && FBodyText[eol] != QLatin1Char('\n'))
            ++eol;
        const QString first = FBodyText.left(eol);
        if (first.contains(QLatin1String("BEGIN PGP MESSAGE"))) FPGPFlags = pfEncrypted;
        if (first.contains(QLatin1String("BEGIN PGP SIGNED MESSAGE"))) FPGPFlags |= pfSigned;
        // The raw header, not the parsed form: measuring the size above
        // drops that form, and a PGP/MIME message stored without its mark
        // went out as a plain message with two attachments.
        const QByteArray rootType = RawHeaderValue("Content-Type", Headers()).toLower();
        if ((rootType.contains("multipart/encrypted") || rootType.contains("multipart/mixed")) &&
            attachmentCount() == 2) {
            TAttachmentList& al = GetAttachments();
            bool version = false, asc = false;
            // An encrypted PGP/MIME message shows as two attachments: a small version part and the
            // encrypted data as an .asc file. "Version: 1" has 10 characters, so sizes of 10 to 20
            // leave room for line ends, and the size is tested first so that large data is not
            // turned into text for the comparison.
            for (qsizetype i = al.Count() - 1; i >= 0; --i) {
                TAttachment* a = al.Get(i);
                if (a->FileName() == QLatin1String("attachment1") && a->GetSize() >= 10 && a->GetSize() <= 20 &&
                    a->AsString().trimmed() == QLatin1String("Version: 1"))
                    version = true;
                if (a->FileName().endsWith(QLatin1String(".asc"), Qt::CaseInsensitive)) asc = true;
            }
            if (version && asc) FPGPFlags |= pfEncryptedMIME;
        }
        // A parent of -1 means "not looked up yet". The message this one answers is searched for
        // by its id within the same account.
        if (FidParent == -1) {
            FidParent = FindOwnMessage(db, GetInReplyTo(), FidAccount);
            FLastChanged = TDateTime::Now();
        }
    }
    // WriteRow binds the fields FSubject, FMessageID and FThreadID as they are. These calls are
    // made for their side effect of filling them from the headers; without them an unread value
    // would be stored empty.
    GetSubject();
    GetMessageID();
    GetThreadID();
    bool isNew = false;
    InWriteTransaction(db, InTransaction, [&] {
        if (StoreMsg) {
            isNew = !stored;
            static const QString cols = QStringLiteral(
                "idParent,idFolder,idAccount,Created,LastChanged,Subject,Sent,Received,Status,Unread,MsgSize,"
                "CharSet,Flagged,Tags,PGPFlags,MDNSent,idMessageStr,idThread,Category,Headers,Body,BodyText,"
                "idMessage");
            TSQL& q = *db.PrepareWriteSQL(
                1, isNew ? QStringLiteral("insert into MessageView (%1) values (:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,"
                                          ":P9,:P10,:P11,:P12,:P13,:P14,:P15,:P16,:P17,:P18,:P19,:P20,:P21,:P22)")
                               .arg(cols)
                         : QStringLiteral(
                               "update MessageView set idParent=:P0,idFolder=:P1,idAccount=:P2,Created=:P3,"
                               "LastChanged=:P4,Subject=:P5,Sent=:P6,Received=:P7,Status=:P8,Unread=:P9,"
                               "MsgSize=:P10,CharSet=:P11,Flagged=:P12,Tags=:P13,PGPFlags=:P14,MDNSent=:P15,"
                               "idMessageStr=:P16,idThread=:P17,Category=:P18,Headers=:P19,Body=:P20,"
                               "BodyText=:P21 where idMessage=:P22"));
            WriteRow(q);
            FModified = true; // until the whole store went through
            StoreEmails(isNew);
            // A reply may lie in another folder than the message it answers. A new reply in folder
            // 7 to a message in folder 5 gets an index row for folder 5, and the threaded load of
            // that folder then lists it as well.
            if (isNew && GetidParent() > 0) {
                const qint64 parentFolder = db.ReadFieldAsInt64(
                    QStringLiteral("select idFolder from MessageView where idMessage=:P0"), GetidParent());
                if (parentFolder > 0 && parentFolder != FidFolder) {
                    TSQL& ix =
                        *db.PrepareWriteSQL(1, QStringLiteral("insert into IndexView (idItem,idParent) values (:P0,:P1)"));
                    ix.Params()[0].SetAsInt64(FidItem);
                    ix.Params()[1].SetAsInt64(parentFolder);
                    ix.ExecQuery();
                }
            }
        } else {
            static const QString set = QStringLiteral(
                "idParent=:P0,idFolder=:P1,idAccount=:P2,Created=:P3,LastChanged=:P4,Subject=:P5,Sent=:P6,"
                "Received=:P7,Status=:P8,Unread=:P9,MsgSize=:P10,CharSet=:P11,Flagged=:P12,Tags=:P13,"
                "PGPFlags=:P14,MDNSent=:P15,idMessageStr=:P16,idThread=:P17,Category=:P18");
            TSQL& up = *db.PrepareWriteSQL(1, QStringLiteral("update MessageView set %1 where idMessage=:P19").arg(set));
            WriteRow(up);
            // No row was hit, so the message is new after all and is inserted without its text
            // columns. Both statements have 20 parameters in the same order, which lets WriteRow
            // serve them in turn.
            if (up.RowsAffected() == 0) {
                isNew = true;
                TSQL& ins = *db.PrepareWriteSQL(
                    1, QStringLiteral("insert into MessageView (idParent,idFolder,idAccount,Created,LastChanged,"
                                      "Subject,Sent,Received,Status,Unread,MsgSize,CharSet,Flagged,Tags,PGPFlags,"
                                      "MDNSent,idMessageStr,idThread,Category,idMessage) values (:P0,:P1,:P2,:P3,"
                                      ":P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,:P13,:P14,:P15,:P16,:P17,:P18,:P19)"));
                WriteRow(ins);
            }
        }
        // Follows the message's own row within the same transaction, so a failing attachment takes
        // the message back too. The parent id is set first because a new message's attachments
        // must point to it.
        if (HasAttachments()) {
            GetAttachments().SetidParent(FidItem);
            GetAttachments().Store(true);
        }
    });
    // Reached when the transaction block did not throw. After a failure the message still counts
    // as modified and can be stored again.
    FModified = false;
    FIsStored = true;
    FCategoryModified = false;
    // Told after the block, with the flags already set. With InTransaction the caller's
    // transaction may still be open at this point and may yet be rolled back.
    if (isNew && MessageList().FOnNewMessage) MessageList().FOnNewMessage(*this);
}

// Copies the source line by line and leaves out the parts that are stored as attachments, together
// with their delimiter lines. Lines "--b", a text/plain part, "--b", an image/png part and "--b--"
// come out as the first delimiter, the text part and "--b--". It works on a copy of the lines,
// since the source itself is replaced at the end.
void TMessage::StripAttachmentParts() {
    const QByteArrayList src = Source().Lines();
    QByteArrayList out;
    qsizetype pos = 0;
    // Reads one header of the block starting at From. The first line is taken even if empty, so
    // the block may begin at a delimiter line; the next empty line ends it.
    const auto headerOf = [&](const QByteArray& Name, qsizetype From) {
        // The part's header block starts after its delimiter line.
        QByteArrayList block;
        for (qsizetype i = From; i < src.size(); ++i) {
            if (i > From && src[i].isEmpty()) break;
            block << src[i];
        }
        return RawHeaderValue(Name, block);
    };
    // Handles one multipart level; pos is shared by all levels and just moves forward. A nested
    // call starts on its own delimiter line and returns behind its closing line, where the outer
    // level goes on.
    std::function<void(bool)> walk = [&](bool Top) {
        const QByteArray ct = headerOf("Content-Type", pos);
        const QString boundary = GetHeaderParam(QString::fromLatin1(ct), QStringLiteral("boundary"));
        if (pos >= src.size()) return;
        // A message that is not a multipart is a single attachment here: its headers are kept, the
        // body is dropped. The Content-Disposition header goes too, with one folded line after it,
        // because the remaining text is no longer an attachment.
        if (boundary.isEmpty()) {
            if (!Top) return;
            const bool attachment =
                headerOf("Content-Disposition", pos).toLower().contains("attachment");
            for (; pos < src.size() && !src[pos].isEmpty(); ++pos) {
                if (attachment && src[pos].left(19).toLower() == "content-disposition") {
                    if (pos + 1 < src.size() && !src[pos + 1].isEmpty() &&
                        (src[pos + 1][0] == ' ' || src[pos + 1][0] == '\t'))
                        ++pos;
                    continue;
                }
                out << src[pos];
            }
            out << QByteArray();
            pos = src.size();
            return;
        }
        // Copies the line the level starts on, which for a nested level is the outer delimiter.
        // Without this step the inner loop would begin on a line that belongs to the outer level.
        out << src[pos++];
        const QByteArray open = "--" + boundary.toLatin1();
        const QByteArray close = open + "--";
        while (pos < src.size() && src[pos] != close) {
            if (src[pos] != open) {
                // Everything that is not one of this level's delimiters is copied, so the headers
                // and text of a kept part pass through here line by line.
                out << src[pos++];
                continue;
            }
            const QByteArray pct = headerOf("Content-Type", pos).toLower();
            const bool container = pct.contains("multipart");
            // A container without a boundary is one opaque part to the parse,
            // taken out as an attachment; read into, it would be met here
            // again and again.
            if (container && !GetHeaderParam(QString::fromLatin1(pct), QStringLiteral("boundary")).isEmpty()) {
                walk(false);
                continue;
            }
            // A part is taken out when its type is given and is neither text/plain nor text/html,
            // or when it is marked as an attachment. An inline image goes for its type, a
            // text/plain file for its disposition; a part without any type is kept unless it is so
            // marked.
            const bool attachment =
                container ||
                (!pct.isEmpty() && !pct.startsWith("text/plain") && !pct.startsWith("text/html")) ||
                headerOf("Content-Disposition", pos).toLower().contains("attachment");
            if (attachment || pct.contains("text/calendar")) {
                // Skips to the next line beginning with the delimiter, which also matches the
                // closing line. The loop stops on the last line at the latest, so a message that
                // breaks off does not run past the end.
                ++pos;
                while (pos < src.size() - 1 && !src[pos].startsWith(open)) ++pos;
                continue;
            }
            out << src[pos++];
        }
        // Adds the closing line. Text after the closing line of the outermost level is not copied.
        if (pos < src.size()) out << src[pos++];
    };
    walk(true);
    // Grouped so that SourceChange runs once on the finished list and not for every line added.
    FSource.BeginUpdate();
    FSource.Clear();
    for (const QByteArray& l : out) FSource.Add(l);
    FSource.EndUpdate();
}

// The order and width of the values are the format: LoadFromStream reads them back one by one
// without names or lengths to go by, so any change has to be made in both methods. Reading the
// message's parts here may fetch them from the database.
void TMessage::StoreToStream(TMemoryStream& Stream) {
    TVexaItem::StoreToStream(Stream);
    Stream.WriteInt32(qint32(FidFolder));
    Stream.WriteInt32(qint32(FidAccount));
    WriteStringToStream(Stream, MessageBytesAsLatin1(Source().GetText()));
    WriteStringToStream(Stream, MessageBytesAsLatin1(Headers().GetText()));
    WriteStringToStream(Stream, GetFrom());
    WriteStringToStream(Stream, GetRecipient());
    Stream.WriteDouble(FSent.Value());
    Stream.WriteDouble(FReceived.Value());
    const quint8 status = FStatus, unread = FUnread, flagged = FFlagged, mdn = FMDNSent, pinned = FIsPinned;
    Stream.WriteBuffer(&status, 1);
    Stream.WriteBuffer(&unread, 1);
    Stream.WriteInt32(FSize);
    WriteStringToStream(Stream, FCharSet);
    WriteStringToStream(Stream, GetBodyText());
    Stream.WriteBuffer(&flagged, 1);
    WriteStringToStream(Stream, FTags);
    Stream.WriteBuffer(&mdn, 1);
    WriteStringToStream(Stream, GetMessageID());
    WriteStringToStream(Stream, GetThreadID());
    WriteStringToStream(Stream, GetInReplyTo());
    // The references go out as one text with a line end after each; an unread list is written as
    // empty, which the reader turns back into "not set".
    QString refs;
    if (FReferences)
        for (const QString& r : *FReferences) refs += r + QLatin1String("\r\n");
    WriteStringToStream(Stream, refs);
    {
        // A category record is written even when the message has none, with id 0, because the
        // reader expects one at this place.
        TCategory record;
        if (FCategory) record.Assign(FCategory.get(), true);
        record.SetidCategory(FidCategory);
        record.StoreToStream(Stream);
    }
    Stream.WriteInt32(FFollowUp);
    Stream.WriteBuffer(&pinned, 1);
}

void TMessage::LoadFromStream(TMemoryStream& Stream) {
    // Read whole first so a cut record changes nothing.
    const TBaseRecord base = ReadBaseRecord(Stream);
    const auto byte = [&] {
        quint8 b = 0;
        Stream.ReadBuffer(&b, 1);
        return b;
    };
    const qint32 folder = Stream.ReadInt32();
    const qint32 account = Stream.ReadInt32();
    const QByteArray source = MessageLatin1AsBytes(ReadStringFromStream(Stream));
    const QByteArray headers = MessageLatin1AsBytes(ReadStringFromStream(Stream));
    const QString from = ReadStringFromStream(Stream);
    const QString recipient = ReadStringFromStream(Stream);
    const double sent = Stream.ReadDouble();
    const double received = Stream.ReadDouble();
    const quint8 status = byte();
    const quint8 unread = byte();
    const qint32 size = Stream.ReadInt32();
    const QString charset = ReadStringFromStream(Stream);
    const QString bodyText = ReadStringFromStream(Stream);
    const quint8 flagged = byte();
    const QString tags = ReadStringFromStream(Stream);
    const quint8 mdn = byte();
    const QString messageID = ReadStringFromStream(Stream);
    const QString threadID = ReadStringFromStream(Stream);
    const QString inReplyTo = ReadStringFromStream(Stream);
    const QString refs = ReadStringFromStream(Stream);
    auto category = std::make_unique<TCategory>();
    category->LoadFromStream(Stream);
    const qint32 followUp = Stream.ReadInt32();
    const quint8 pinned = byte();

    ApplyBaseRecord(base);
    // A loaded message is a new one: it gets an id of its own and counts as not stored, so the
    // next store inserts it and leaves the original alone.
    SetidItem(NewItemID(itMessage));
    FIsStored = false;
    FidFolder = folder;
    FidAccount = account;
    FSent = TDateTime(sent);
    FReceived = TDateTime(received);
    // Set to 0 so that SourceChange measures the body of the new source; it does so just when no
    // length is known.
    FBodyLength = 0;
    FSource.SetText(source);
    FHeaders.SetText(headers);
    FHeadersRead = true;
    // Sets both times again, because the new source made SourceChange read them from the headers.
    // For the same reason the cached texts below are assigned after the source: set earlier, they
    // would have been cleared.
    FSent = TDateTime(sent);
    FReceived = TDateTime(received);
    FFrom = from;
    FRecipient = recipient;
    FStatus = TMessageStatus(status & 3);
    FUnread = unread != 0;
    FSize = size;
    FCharSet = charset;
    FBodyText = bodyText;
    FBodyTextLoaded = true;
    FFlagged = flagged != 0;
    FTags = tags;
    FMDNSent = mdn != 0;
    FMessageID = messageID;
    FMessageIDRead = true;
    FThreadID = threadID;
    FThreadIDRead = true;
    FInReplyTo = inReplyTo;
    FInReplyToRead = true;
    if (refs.isEmpty())
        FReferences.reset();
    else
        FReferences = std::make_unique<QStringList>(refs.split(QLatin1String("\r\n"), Qt::SkipEmptyParts));
    FidCategory = category->idCategory();
    // Makes sure a category that came with the record is written at the next store; id 0 means
    // none.
    FCategoryModified = FidCategory != 0;
    if (FidCategory != 0) FCategory = std::move(category);
    else FCategory.reset();
    FFollowUp = followUp;
    FIsPinned = pinned != 0;
    FModified = true;
}

// --- translations ----------------------------------------------------------

void TMessage::LoadTranslations() {
    DetectedLangs.clear();
    CurrTranslationFrom.clear();
    CurrTranslationTo.clear();
    FTranslations.clear();
    TSQL& q = *DB().PrepareReadSQL(
        QStringLiteral("select detected,curtrans,hidden,translations from MessagesTrans where idMessage=:P0"));
    q.Params()[0].SetAsInt64(FidItem);
    q.ExecQuery();
    if (!q.Eof()) {
        DetectedLangs = q.Fields(0).AsString();
        const QString cur = q.Fields(1).AsString();
        // The current pair is stored as one text and divided at the first underscore: "en_de"
        // gives "en" and "de". A text without an underscore leaves both empty.
        if (const qsizetype u = cur.indexOf(QLatin1Char('_')); u >= 0) {
            CurrTranslationFrom = cur.left(u);
            CurrTranslationTo = cur.mid(u + 1);
        }
        TransIsHidden = !q.Fields(2).IsNull() && q.Fields(2).AsInteger() != 0;
        if (!q.Fields(3).IsNull()) FTranslations = MessageFromCommaText(QString::fromUtf8(q.Fields(3).AsBytes()));
    }
    q.Close();
}

void TMessage::StoreTranslations() {
    // Needs an existing row for the message. With no language detected and no current pair it
    // leaves the table as it is, so rows written earlier stay.
    if (!GetIsStored()) return;
    if (DetectedLangs.isEmpty() && CurrTranslationFrom.isEmpty() && CurrTranslationTo.isEmpty()) return;
    TDB& db = DB();
    InWriteTransaction(db, false, [&] {
        // Deleting and inserting in one transaction replaces the row without having to know
        // whether there was one; a failing insert brings the old row back.
        TSQL& del = *db.PrepareWriteSQL(1, QStringLiteral("delete from MessagesTrans where idMessage=:P0"));
        del.Params()[0].SetAsInt64(FidItem);
        del.ExecQuery();
        TSQL& ins = *db.PrepareWriteSQL(
            1, QStringLiteral("insert into MessagesTrans (detected,curtrans,hidden,translations,idMessage) values "
                              "(:P0,:P1,:P2,:P3,:P4)"));
        ins.Params()[0].SetAsString(DetectedLangs.left(255));
        // Without this test an unset pair would be stored as a lone underscore.
        const bool pair = !CurrTranslationFrom.isEmpty() || !CurrTranslationTo.isEmpty();
        ins.Params()[1].SetAsString(pair ? CurrTranslationFrom + QLatin1Char('_') + CurrTranslationTo : QString());
        ins.Params()[2].SetAsInteger(TransIsHidden ? 1 : 0);
        ins.Params()[3].SetAsBytes(MessageCommaText(FTranslations).toUtf8());
        ins.Params()[4].SetAsInt64(FidItem);
        ins.ExecQuery();
    });
}

void TMessage::PutTranslation(const QString& AFrom, const QString& ATo, const QString& AText) {
    // Entries have the form "en_de=text". An older one for the same pair is removed first, so each
    // pair has one text. The loop runs backwards because removing an entry shifts those behind it,
    // which have been looked at by then.
    const QString name = AFrom + QLatin1Char('_') + ATo + QLatin1Char('=');
    for (qsizetype i = FTranslations.size() - 1; i >= 0; --i)
        if (FTranslations[i].startsWith(name)) FTranslations.removeAt(i);
    FTranslations << name + AText;
    CurrTranslationFrom = AFrom;
    CurrTranslationTo = ATo;
}

bool TMessage::HasTranslation(const QString& AFrom, const QString& ATo) const {
    const QString name = AFrom + QLatin1Char('_') + ATo + QLatin1Char('=');
    for (const QString& t : FTranslations)
        if (t.startsWith(name)) return true;
    return false;
}

QString TMessage::Translation(const QString& AFrom, const QString& ATo) const {
    // The equals sign belongs to the name looked for, so "en_de" does not match an entry for
    // "en_de-AT". The rest of the entry after it is the text, which may hold further equals signs.
    const QString name = AFrom + QLatin1Char('_') + ATo + QLatin1Char('=');
    for (const QString& t : FTranslations)
        if (t.startsWith(name)) return t.mid(name.size());
    return {};
}

// --- flags -------------------------------------------------------------------

TMessageFlags TMessage::GetFlags() const {
    TMessageFlags f = 0;
    // A reply and a forward share one flag, so the flags alone cannot bring a forward back; the
    // text form carries a keyword for it.
    if (FStatus == msReply || FStatus == msForward) f |= mfAnswered;
    if (FStatus == msDraft) f |= mfDraft;
    if (!FUnread) f |= mfSeen;
    if (FFlagged) f |= mfFlagged;
    return f;
}

void TMessage::SetFlags(TMessageFlags Value) {
    // Answered goes before draft, and with neither the status becomes new. A forward is therefore
    // lost here and has to be set again afterwards, as SetFlagsStr does.
    SetMessageStatus((Value & mfAnswered) ? msReply : (Value & mfDraft) ? msDraft : msNew);
    SetUnread(!(Value & mfSeen));
    SetFlagged(Value & mfFlagged);
}

namespace {
// The IMAP flag words of the flags, then the tags as keywords.
QString MessageFlagsText(TMessageFlags f, const QString& Tags) {
    QStringList words;
    // Stops before the sixth flag, \Recent, which under IMAP is for the server to set and not for
    // a client to send.
    for (int i = 0; i < 5; ++i)
        if (f & MessageFlagBits[i]) words << QLatin1String(MessageFlagWords[i]);
    QString result = words.join(QLatin1Char(' '));
    if (!Tags.isEmpty()) {
        // Tags are separated by commas and keywords by blanks. Blanks inside a tag must be
        // replaced first: "work,my list" becomes "work my_list". The other way round, the new
        // separators would turn into underscores as well and all tags would run together.
        QString t = Tags;
        t.replace(QLatin1Char(' '), QLatin1Char('_'));
        t.replace(QLatin1Char(','), QLatin1Char(' '));
        result += QLatin1Char(' ') + t;
    }
    return result.trimmed();
}
} // namespace

QString TMessage::GetFlagsStr() const {
    // A forward is told by its own keyword, not as an answer.
    TMessageFlags f = GetFlags();
    // With the answered bit removed, a read, forwarded message tagged "work" gives "\Seen
    // $Forwarded work". simplified() takes out the extra blanks when one of the pieces is empty.
    if (FStatus == msForward) f &= TMessageFlags(~mfAnswered);
    QStringList states;
    if (FStatus == msForward) states << QStringLiteral("$Forwarded");
    if (FMDNSent) states << QStringLiteral("$MDNSent");
    if (states.isEmpty()) return MessageFlagsText(f, FTags);
    const QString system = MessageFlagsText(f, QString());
    const QString tags = MessageFlagsText(0, FTags);
    return (system + u' ' + states.join(u' ') + u' ' + tags).simplified();
}

namespace {
// The keywords that stand for a state of the message rather than a tag.
struct TMessageKeywordStates {
    bool Forwarded = false;
    bool MDNSent = false;
};
void MessageReadFlagWords(const QString& Value, TMessageFlags& Flags, QStringList* Tags,
                          TMessageKeywordStates* States = nullptr) {
    // Sorts the words into flags, states and tags. Flags are added to what the caller passes, so
    // it must start at 0. "\Seen $Forwarded work" sets mfSeen and Forwarded and yields the tag
    // "work"; a word with a dollar sign and the others listed below do not become tags. Passing no
    // Tags or States skips that kind.
    for (const QString& raw : Value.split(QLatin1Char(' '))) {
        const QString w = raw.trimmed();
        if (w.isEmpty()) continue;
        if (States && w.compare(QLatin1String("$Forwarded"), Qt::CaseInsensitive) == 0) States->Forwarded = true;
        if (States && w.compare(QLatin1String("$MDNSent"), Qt::CaseInsensitive) == 0) States->MDNSent = true;
        if (w.startsWith(QLatin1Char('\\'))) {
            for (int i = 0; i < 6; ++i)
                if (w.compare(QLatin1String(MessageFlagWords[i]), Qt::CaseInsensitive) == 0) Flags |= MessageFlagBits[i];
            continue;
        }
        if (!Tags || w.startsWith(QLatin1Char('$')) || w.startsWith(QLatin1String("DTAG")) ||
            w == QLatin1String("encrypted") || w == QLatin1String("system_hamon") ||
            w.compare(QLatin1String("nonjunk"), Qt::CaseInsensitive) == 0)
            continue;
        // Kept as the server spells it: a tag cannot hold a blank, so the
        // keyword's underscore would split it into two tags, and the next
        // replacement of the server's flags would write those back instead.
        *Tags << w;
    }
}
} // namespace

void TMessage::SetFlagsStr(const QString& Value) {
    TMessageFlags f = 0;
    QStringList tags;
    TMessageKeywordStates states;
    MessageReadFlagWords(Value, f, &tags, &states);
    // The order counts: SetFlags knows no forward and resets the status, so the forward is put in
    // after it. States and tags missing from Value are cleared, since the text stands for the
    // complete set.
    SetFlags(f);
    if (states.Forwarded) SetMessageStatus(msForward);
    SetMDNSent(states.MDNSent);
    SetTags(tags.join(QLatin1Char(',')));
}

void TMessage::SetFlagsStrNoTags(const QString& Value) {
    TMessageFlags f = 0;
    TMessageKeywordStates states;
    MessageReadFlagWords(Value, f, nullptr, &states);
    // Like SetFlagsStr, except that the message keeps the tags it has.
    SetFlags(f);
    if (states.Forwarded) SetMessageStatus(msForward);
    SetMDNSent(states.MDNSent);
}

// --- setters -----------------------------------------------------------------

void TMessage::SetidFolder(qint64 Value) {
    // Like the setters below, returns at once for an equal value, so that the message does not
    // count as changed. The folder path is cached and belongs to the old folder.
    if (Value == FidFolder) return;
    FidFolder = Value;
    FFolderPath.clear();
    Stamp();
}

void TMessage::SetidAccount(qint64 Value) {
    if (Value == FidAccount) return;
    FidAccount = Value;
    FFolderPath.clear();
    // The parent was found among the messages of the old account, so -1 has it looked up again at
    // the next full store. A parent of -2 is left as it is.
    if (FidParent != -2) FidParent = -1;
    Stamp();
}

void TMessage::SetMessageStatus(TMessageStatus Value) {
    if (Value == FStatus) return;
    FStatus = Value;
    Stamp();
}

void TMessage::SetUnread(bool Value) {
    if (Value == FUnread) return;
    FUnread = Value;
    Stamp();
    // Comes after the new mark is set, as the check may depend on it.
    CheckReadReceipt();
}

void TMessage::SetFlagged(bool Value) {
    if (Value == FFlagged) return;
    FFlagged = Value;
    Stamp();
}

void TMessage::SetPGPFlags(TPGPFlags Value) {
    if (Value == FPGPFlags) return;
    FPGPFlags = Value;
    Stamp();
}

void TMessage::SetMDNSent(bool Value) {
    if (Value == FMDNSent) return;
    FMDNSent = Value;
    Stamp();
}

void TMessage::SetSize(qint32 Value) {
    if (Value == FSize) return;
    FSize = Value;
    Stamp();
}

void TMessage::SetHasProcessedInvite(bool Value) {
    if (Value == FHasProcessedInvite) return;
    FHasProcessedInvite = Value;
    Stamp();
}

void TMessage::SetIsPinned(bool Value) {
    if (Value == FIsPinned) return;
    FIsPinned = Value;
    // Marks the message for storing without calling Stamp(), unlike the setters around it.
    FModified = true;
}

void TMessage::SetidCategory(qint32 Value) {
    if (Value == FidCategory) return;
    FidCategory = Value;
    // The record kept here describes the old category. The change has a flag of its own, which
    // lets Store run even if nothing else was modified.
    FCategory.reset();
    FCategoryModified = true;
}

void TMessage::AssignCategory(const TCategory& Category) {
    if (!FCategory) FCategory = std::make_unique<TCategory>();
    // Fills in the record for an id the message already has, as after a load, and so does not mark
    // the category as modified.
    FCategory->Assign(&Category, true);
    FidCategory = Category.idCategory();
}

void TMessage::UpdateSize() {
    // The stored source lacks its attachment parts, so its lines alone would give too small a
    // size; the full size is asked for then. Reports keep their parts in the source and are
    // measured directly, as are messages without attachments.
    const bool report = RawHeaderValue("Content-Type", Headers()).contains("disposition-notification");
    if (report || !HasAttachments() || GetAttachments().Count() == 0)
        SetSize(MessageLinesSize(Source().Lines()));
    else
        SetSize(SourceFullSize());
}

TDateTime TMessage::GetMessageDate() const {
    // The arrival comes first, then the creation date, then the sending time; the first two are
    // passed over when they are 0.
    if (FReceived.Value() != 0) return FReceived;
    if (Created().Value() != 0) return Created();
    return FSent;
}

bool TMessage::FullLoaded() {
    // True when there is at least one line after the separator: 5 header lines need 7 lines in
    // all. Calling Source() here loads the text from the database when it is not in memory yet. A
    // known body length above 10 or an attachment is enough as well.
    return Source().Count() >= Headers().Count() + 2 || FBodyLength > 10 || FHasAttachments ||
           (HasAttachments() && GetAttachments().Count() > 0);
}

TMessage* TMessage::GetFirstChild() {
    if (!MessageList().FFirstChildValid) MessageList().UpdateFirstChilds();
    return FFirstChild;
}

qint64 TMessage::GetidParent() const {
    // In reversed conversations the newest message is on top, so what is shown as a message's
    // parent is its first child, or 0 if it has none. The cast is needed because asking for it may
    // rebuild the links of the whole list.
    if (MessageList().FReverseThreads) {
        TMessage* self = const_cast<TMessage*>(this);
        TMessage* child = self->GetFirstChild();
        return child ? child->idItem() : 0;
    }
    return FidParent;
}

void TMessage::SetidParent(qint64 ID) {
    if (GetNetworkReadOnly() || ID == FidParent) return;
    if (ID > 0 && ID != FidItem) {
        // A message cannot hang below one created later; such a parent is refused without notice.
        // This can be checked just for a parent in the same list, so others are accepted as given.
        const TVexaItem* other = List().FindItem(ID);
        if (other && other->Created() > FCreated) return;
    }
    TVexaItem::SetidParent(ID);
}

// --- list ------------------------------------------------------------------------

TMessageList::TMessageList(TDB& DB) : TVexaItemList(DB, itMessage) {}
TMessageList::~TMessageList() = default;

TMessage* TMessageList::AddNew() {
    return static_cast<TMessage*>(Add(std::make_unique<TMessage>(*this)));
}

QString TMessageList::LoadFields() {
    // The column order is what LoadFromSQLRow counts on, and the query must name MessageView M.
    // The length asked for is that of Body as stored, so a load does not fetch the texts
    // themselves. A query may add Completion as one more column at the end.
    return QStringLiteral(
        "idMessage,M.idParent,M.idFolder,idAccount,M.Created,Subject,M.LastChanged,Sent,Received,M.Status,Unread,"
        "MsgSize,CharSet,char_length(Body),Flagged,M.Tags,PGPFlags,MDNSent,idMessageStr,idThread,M.Category,"
        "(select first 1 1 from AttachmentNameView A where A.idParent=idMessage)");
}

void TMessageList::LoadRows(TSQL& Query) {
    // A long load on the user-interface thread lets the window repaint now and then.
    const bool uiThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    qint64 rows = 0;
    while (!Query.Eof()) {
        auto* m = static_cast<TMessage*>(Add(std::make_unique<TMessage>(*this, TVexaItem::TForLoading{})));
        m->LoadFromSQLRow(Query);
        Query.Next();
        // Every 10000 rows pending events are handled, but no user input, which could start
        // another action on a half-filled list.
        if (uiThread && ++rows % 10000 == 0) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Closing frees the prepared statement for its next use; Load runs the same one again for each
    // id.
    Query.Close();
    FFirstChildValid = false;
}

void TMessageList::LoadFromSQL(TSQL& Query) {
    LoadRows(Query);
}

// Adds to the list without clearing it. Parts that are not numbers and messages already in the
// list are passed over, so an id given twice is loaded once.
void TMessageList::Load(const QString& IDs) {
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select %1 from MessageView M where idMessage=:P0").arg(LoadFields()));
    for (const QString& part : IDs.split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (!ok || FindItem(id)) continue;
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        LoadRows(q);
    }
    LoadCategories();
}

namespace {
const QString& MessageFollowUpJoin() {
    // Joins the open to-do entry (Status 0) that follows up a message. It is a left join, so
    // messages without one stay in the result with a null Completion.
    static const QString j = QStringLiteral("left join ToDoEditView T on FollowUpID=idMessage and T.Status=0");
    return j;
}
} // namespace

void TMessageList::LoadFromFolder(qint64 idFolder, bool Threads, bool SubFolders, bool Ordered) {
    Clear();
    const QString fields = LoadFields();
    QString sql;
    // Threads goes before SubFolders, and Ordered takes effect when neither is set. The threaded
    // form adds the conversation members that lie in other folders, known from IndexView, and
    // union drops a message found both ways. The subfolder form has no Completion column, so its
    // messages load without a follow-up.
    if (Threads)
        sql = QStringLiteral("select %1,Completion from MessageView M %2 where M.idFolder=:P0 union select %1,"
                             "Completion from IndexView I left join MessageView M on I.idItem=M.idMessage %2 where "
                             "I.idParent=:P0")
                  .arg(fields, MessageFollowUpJoin());
    else if (SubFolders)
        sql = QStringLiteral("with recursive FolderTree as (select idFolder from MailFolderView where idFolder=:P0 "
                             "union all select F.idFolder from MailFolderView F join FolderTree FT on "
                             "F.idParent=FT.idFolder) select %1 from MessageView M join FolderTree FT on "
                             "M.idFolder=FT.idFolder order by Subject")
                  .arg(fields);
    else
        sql = QStringLiteral("select %1,Completion from MessageView M %2 where M.idFolder=:P0%3")
                  .arg(fields, MessageFollowUpJoin(), Ordered ? QStringLiteral(" order by M.Created") : QString());
    TSQL& q = *DB().PrepareReadSQL(sql);
    // The threaded query names its parameter twice; the loop sets as many as the statement
    // reports.
    for (int i = 0; i < q.Params().Count(); ++i) q.Params()[i].SetAsInt64(idFolder);
    q.ExecQuery();
    LoadRows(q);
    LoadCategories();
}

void TMessageList::LoadFolderRows(qint64 idFolder) {
    Clear();
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select %1 from MessageView M where M.idFolder=:P0").arg(LoadFields()));
    q.Params()[0].SetAsInt64(idFolder);
    q.ExecQuery();
    LoadRows(q);
    LoadCategories();
}

// Reads just what a comparison of flags needs, without making message objects or changing the
// list.
std::vector<TMessageList::TFlagRow> TMessageList::ReadFolderFlags(qint64 idFolder) {
    std::vector<TFlagRow> out;
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral(
        "select idMessage,M.Created,M.Status,Unread,Flagged,M.Tags,char_length(Body),"
        "(select first 1 1 from AttachmentNameView A where A.idParent=idMessage) from MessageView M where M.idFolder=:P0"));
    q.Params()[0].SetAsInt64(idFolder);
    q.ExecQuery();
    const auto i32 = [&](int c) { return q.Fields(c).IsNull() ? 0 : q.Fields(c).AsInteger(); };
    while (!q.Eof()) {
        TFlagRow& r = out.emplace_back();
        r.idMessage = q.Fields(0).AsInt64();
        r.Created = MessageFromUTCTime(q.Fields(1).IsNull() ? TDateTime() : q.Fields(1).AsDateTime());
        // As GetFlags reads the loaded columns.
        const TMessageStatus status = TMessageStatus(i32(2) & 0xFF);
        TMessageFlags f = 0;
        if (status == msReply || status == msForward) f |= mfAnswered;
        if (status == msDraft) f |= mfDraft;
        // Unread is stored as 1, so anything else, null included, counts as seen. This agrees with
        // LoadFromSQLRow followed by GetFlags.
        if (i32(3) != 1) f |= mfSeen;
        if (i32(4) == 1) f |= mfFlagged;
        r.FlagsStr = MessageFlagsText(f, q.Fields(5).AsUTF8String());
        r.BodyLength = i32(6);
        r.HasAttachments = i32(7) > 0;
        q.Next();
    }
    q.Close();
    return out;
}

void TMessageList::LoadFromAccount(qint64 idAccount, bool Threads) {
    Clear();
    // The all-inboxes account has no folders of its own: it lists the Inbox
    // of every account, with the conversation members kept for it.
    const bool allInboxes = idAccount == 2;
    // In the threaded form "and" binds before "or": a message is taken for lying in an Inbox, or
    // for having an index row under parent 2.
    const QString where =
        !allInboxes ? QStringLiteral("M.idFolder=any(select idFolder from MailFolderView where idAccount=:P0)")
        : Threads   ? QStringLiteral("M.idFolder=any(select InboxFolder from MailAccountView) or M.idMessage>0 and "
                                     "M.idMessage=any(select idItem from IndexView where idParent=2)")
                    : QStringLiteral("M.idFolder=any(select InboxFolder from MailAccountView)");
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select %1,Completion from MessageView M %2 where %3")
                                       .arg(LoadFields(), MessageFollowUpJoin(), where));
    // The two all-inboxes conditions have no parameter, so there is nothing to set for them.
    if (!allInboxes) q.Params()[0].SetAsInt64(idAccount);
    q.ExecQuery();
    LoadRows(q);
    LoadCategories();
}

void TMessageList::Store(bool InTransaction) {
    if (Count() == 0) return;
    // Which of the messages already have a row, asked for all at once rather
    // than once per message; the rest are inserted without asking again.
    QList<qint64> unknown;
    for (qsizetype i = 0; i < Count(); ++i) {
        TMessage* m = Get(i);
        if (!m->IsStoredKnown() && !AssumeNotStored()) unknown << m->idItem();
    }
    const bool assumeNotStored = AssumeNotStored();
    // The list's setting is changed below for the length of this store and put back even if it
    // throws.
    const auto restore = qScopeGuard([&] { SetAssumeNotStored(assumeNotStored); });
    if (!unknown.isEmpty()) {
        const QSet<qint64> stored = ExistingItemIDs(DB(), itMessage, unknown);
        for (qsizetype i = 0; i < Count(); ++i)
            if (stored.contains(Get(i)->idItem())) Get(i)->SetIsStored(true);
        // The messages with a row are marked by now, so the others can be inserted without a query
        // each.
        SetAssumeNotStored(true);
    }
    // Many new messages: their parses and column values are made on helper
    // threads first (not inside a store that prepared its own).
    std::optional<TMessageColumnCache> prepared;
    // Declared after the cache, so it runs before the cache is destroyed and the thread is not
    // left with a pointer to it.
    const auto uninstall = qScopeGuard([&] {
        if (prepared) SetMessageColumnCache(nullptr);
    });
    if (!MessageColumnCache && Count() >= PreparedStoreMinimum) {
        std::vector<QByteArrayList> lines;
        std::vector<TMessage*> owners;
        for (qsizetype i = 0; i < Count(); ++i)
            if (std::optional<QByteArrayList> l = Get(i)->LinesToPrepare()) {
                lines.push_back(std::move(*l));
                owners.push_back(Get(i));
            }
        // Counted again because not every message qualifies: of 20 messages with 5 new ones
        // nothing is prepared, as the gain would not cover the effort.
        if (qsizetype(lines.size()) >= PreparedStoreMinimum) {
            prepared.emplace();
            prepared->PrepareMessageLines(lines, std::clamp(QThread::idealThreadCount(), 1, 4));
            // The header values go to the messages before the cache is installed; the stores below
            // then find both.
            for (size_t i = 0; i < owners.size(); ++i) owners[i]->UsePrepared(prepared->HeaderValues(qsizetype(i)));
            SetMessageColumnCache(&*prepared);
        }
    }
    // One transaction for the whole list: if one message fails, none of them is written.
    InWriteTransaction(DB(), InTransaction, [&] {
        for (qsizetype i = 0; i < Count(); ++i) Get(i)->Store(true, true, true);
    });
}

// Replaces the folder's conversation index by the messages in this list that lie elsewhere. Those
// in the folder itself are left out, since a load finds them by their folder. An empty list
// returns early and leaves the old index standing.
void TMessageList::StoreConversations(qint64 AidFolder) {
    if (Count() == 0) return;
    TDB& db = DB();
    InWriteTransaction(db, false, [&] {
        TSQL& del = *db.PrepareWriteSQL(1, QStringLiteral("delete from IndexView where idParent=:P0"));
        del.Params()[0].SetAsInt64(AidFolder);
        del.ExecQuery();
        TSQL& ins = *db.PrepareWriteSQL(1, QStringLiteral("insert into IndexView(idItem,idParent) values(:P0,:P1)"));
        for (qsizetype i = 0; i < Count(); ++i) {
            if (Get(i)->idFolder() == AidFolder) continue;
            ins.Params()[0].SetAsInt64(Get(i)->idItem());
            ins.Params()[1].SetAsInt64(AidFolder);
            ins.ExecQuery();
        }
    });
}

void TMessageList::UpdateFollowUp() {
    // Resets all messages first, so one whose follow-up has been finished or deleted loses its
    // mark. An open one without a completion value counts as 0, which keeps it apart from -2 for
    // none.
    for (qsizetype i = 0; i < Count(); ++i) Get(i)->SetFollowUp(-2);
    TSQL& q = *DB().ExecReadSQL(
        QStringLiteral("select FollowUpID,Completion from ToDoEditView where Status=0 and FollowUpID>0"));
    while (!q.Eof()) {
        if (TMessage* m = FindMessage(q.Fields(0).AsInt64()))
            m->SetFollowUp(q.Fields(1).IsNull() ? 0 : q.Fields(1).AsInteger());
        q.Next();
    }
    q.Close();
}

void TMessageList::LoadCategories() {
    if (Count() == 0) return;
    TCategoryList categories(DB());
    // Loaded once for the whole list, not per message. A message whose category is not found keeps
    // its id without a record.
    categories.Load(CategoryTypeBit(ctCategory));
    for (qsizetype i = 0; i < Count(); ++i) {
        TMessage* m = Get(i);
        if (m->idCategory() == 0) continue;
        if (const TCategory* c = categories.FindCategory(m->idCategory())) m->AssignCategory(*c);
    }
}

void TMessageList::LoadAttachmentsWithData() {
    TVexaItemList::LoadAttachments(true);
    for (qsizetype i = 0; i < Count(); ++i) Get(i)->LoadAttachmentsToMessage();
}

void TMessageList::DeleteMessage(qint64 idMessage, bool InTransaction) {
    const qsizetype at = IndexOfItem(idMessage);
    if (at < 0) return;
    // The row goes first: if the statement throws, the message is still in the list. An id that is
    // not in the list does nothing, even if a row exists.
    DB().ExecWriteSQL(1, QStringLiteral("delete from MessageView where idMessage=:P0"), idMessage, InTransaction);
    Delete(at);
    FFirstChildValid = false;
}

// Links the messages for the reversed view, in three passes. Take P with replies A, B and C, C the
// newest: the second pass makes C the first child of P, the third makes C the first child of A and
// B. Read backwards, P, A and B then all hang below C.
void TMessageList::UpdateFirstChilds() {
    const qsizetype n = Count();
    std::vector<TMessage*> parents(size_t(n), nullptr);
    for (qsizetype i = 0; i < n; ++i) {
        TMessage* m = Get(i);
        m->SetFirstChild(nullptr);
        // ThreadParent() is asked and not GetidParent(), which in reversed order would come back
        // here while the links are not valid yet. A message naming itself as parent is treated as
        // having none.
        if (m->ThreadParent() > 0) {
            TMessage* p = FindMessage(m->ThreadParent());
            parents[size_t(i)] = p != m ? p : nullptr;
        }
    }
    // The newest direct reply; on equal times the one listed first.
    for (qsizetype i = 0; i < n; ++i) {
        TMessage* p = parents[size_t(i)];
        if (!p) continue;
        TMessage* cur = p->FirstChildPeek();
        if (!cur || Get(i)->Created() > cur->Created()) p->SetFirstChild(Get(i));
    }
    // A message without replies hangs below its newest sibling (or that one's reply).
    for (qsizetype i = 0; i < n; ++i) {
        TMessage* m = Get(i);
        TMessage* p = parents[size_t(i)];
        if (!p || m->FirstChildPeek()) continue;
        TMessage* q = p->FirstChildPeek();
        if (!q || q == m) continue;
        // If the newest sibling has a reply of its own, the message is hung below that one, so it
        // does not stand beside it.
        m->SetFirstChild(q->FirstChildPeek() ? q->FirstChildPeek() : q);
    }
    FFirstChildValid = true;
}

void TMessageList::SortByLevel(bool Desc) {
    Q_UNUSED(Desc);
    // Levels are worked out once, before anything moves. Sorting by level puts parents ahead of
    // their replies; within a level the older message comes first, and equal ones keep their
    // order.
    std::vector<std::pair<int, TMessage*>> keyed;
    for (qsizetype i = 0; i < Count(); ++i) keyed.emplace_back(Get(i)->GetLevel(), Get(i));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& A, const auto& B) {
        if (A.first != B.first) return A.first < B.first;
        return A.second->Created() < B.second->Created();
    });
    // Brings the list into the sorted order by exchanges, with the current place of each message
    // kept up to date. From C, A, B to A, B, C: A is swapped with C, giving A, C, B, then B with
    // C. A place is final once passed, so at most one exchange is made for each.
    std::unordered_map<const TMessage*, qsizetype> at;
    for (qsizetype i = 0; i < Count(); ++i) at[Get(i)] = i;
    for (qsizetype i = 0; i < Count(); ++i) {
        TMessage* want = keyed[size_t(i)].second;
        const qsizetype from = at[want];
        if (from == i) continue;
        TMessage* here = Get(i);
        Exchange(i, from);
        at[here] = from;
        at[want] = i;
    }
}

void TMessageList::StoreToStream(TMemoryStream& Stream) {
    Stream.WriteInt32(qint32(Count()));
    for (qsizetype i = 0; i < Count(); ++i) Get(i)->StoreToStream(Stream);
}

void TMessageList::LoadFromStream(TMemoryStream& Stream) {
    Clear();
    const qint32 n = Stream.ReadInt32();
    // A message takes more than one byte, so a count above the bytes left cannot be true; it is
    // refused before any message is made.
    if (n < 0 || n > Stream.Remaining()) RaiseStreamReadError();
    for (qint32 i = 0; i < n; ++i) {
        auto m = std::make_unique<TMessage>(*this);
        m->LoadFromStream(Stream);
        // Added after it was read completely, so a record that breaks off leaves no half message
        // in the list. Those read before it stay.
        Add(std::move(m));
    }
}
