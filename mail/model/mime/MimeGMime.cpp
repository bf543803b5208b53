// GMime and GLib come first: their headers use names that Qt's keywords
// would replace.
#include <gmime/gmime.h>

#include "mail/model/mime/MimeGMime_p.h"

#include "mail/model/mime/MimeMessage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

void GMimeInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

struct GMimeUnref {
    void operator()(gpointer Object) const {
        if (Object) g_object_unref(Object);
    }
};
template <class T>
using TGMimeRef = std::unique_ptr<T, GMimeUnref>;

// The lines of Buffer[Begin, End). A slice that reaches the end of the buffer
// carries its last line end; one inside a container stops before the line
// end that belongs to the next delimiter.
QByteArrayList GMimeSliceLines(const QByteArray& Buffer, qsizetype Begin, qsizetype End) {
    QByteArrayList out;
    const qsizetype size = Buffer.size();
    if (Begin >= End) {
        // An empty slice is one empty line when a line end follows it.
        if (End < size && Buffer[End] == '\n' && (Begin == 0 || Buffer[Begin - 1] == '\n')) out << QByteArray();
        return out;
    }
    const char* data = Buffer.constData();
    qsizetype start = Begin;
    for (qsizetype i = Begin; i < End; ++i) {
        if (data[i] != '\n') continue;
        out << QByteArray(data + start, i - start);
        start = i + 1;
    }
    if (start < End || End < size) out << QByteArray(data + start, End - start);
    return out;
}

QByteArrayList GMimeTextLines(const char* Text) {
    if (!Text) return {};
    const QByteArray t(Text);
    QByteArrayList out = t.split('\n');
    if (t.endsWith('\n')) out.removeLast();
    return out;
}

// The source as GMime reads it: the lines joined with LF, a last LF, and
// where each line starts.
struct TGMimeSource {
    const QByteArrayList& Lines;
    QByteArray Buffer;
    std::vector<qsizetype> Starts;

    explicit TGMimeSource(const QByteArrayList& L) : Lines(L) {
        qsizetype n = 0;
        for (const QByteArray& l : L) n += l.size() + 1;
        Buffer = QByteArray(n, Qt::Uninitialized);
        Starts.reserve(size_t(L.size()) + 1);
        char* out = Buffer.data();
        for (const QByteArray& l : L) {
            Starts.push_back(out - Buffer.constData());
            memcpy(out, l.constData(), size_t(l.size()));
            out += l.size();
            *out++ = '\n';
        }
        Starts.push_back(n);
    }

    // The line that starts at Offset, or -1.
    qsizetype LineAt(qsizetype Offset) const {
        const auto it = std::lower_bound(Starts.begin(), Starts.end() - 1, Offset);
        return it != Starts.end() - 1 && *it == Offset ? qsizetype(it - Starts.begin()) : -1;
    }

    // As GMimeSliceLines, taken from Lines when the slice is whole lines.
    QByteArrayList Slice(qsizetype Begin, qsizetype End) const {
        const qsizetype first = LineAt(Begin);
        if (first >= 0) {
            if (End >= Buffer.size()) return Lines.mid(first);
            if (Buffer[End] == '\n') {
                const qsizetype last = LineAt(End + 1);
                if (last >= first + 1) return Lines.mid(first, last - first);
            } else if (Begin == End) {
                return {};
            }
        }
        return GMimeSliceLines(Buffer, Begin, End);
    }
};

struct TGMimeWalk {
    const TGMimeSource& Source;
    const QByteArray& Buffer;
    int MaxDepth;
    std::vector<TMimePart>& Parts;

    // Where the part that starts at From ends: at the line end before the
    // next delimiter of any container it lies in, or at the end.
    qsizetype PartEnd(qsizetype From, int Parent) const {
        qsizetype end = Buffer.size();
        for (int q = Parent; q >= 0; q = Parts[size_t(q)].ParentIndex) {
            const QByteArray& b = Parts[size_t(q)].Boundary.toLatin1();
            if (b.isEmpty()) continue;
            const QByteArray mark = "\n--" + b;
            for (qsizetype at = Buffer.indexOf(mark, qMax<qsizetype>(0, From - 1)); at >= 0 && at < end;
                 at = Buffer.indexOf(mark, at + 1)) {
                // The whole line is the delimiter (or the closing one), blanks
                // after it aside; a longer boundary that starts alike is not.
                qsizetype k = at + mark.size();
                if (Buffer.mid(k, 2) == "--") k += 2;
                while (k < Buffer.size() && (Buffer[k] == ' ' || Buffer[k] == '\t')) ++k;
                if (k >= Buffer.size() || Buffer[k] == '\n') {
                    end = at;
                    break;
                }
            }
        }
        return end;
    }

    // The lines after the header block up to the part's end, as received.
    QByteArrayList RawBody(qsizetype HeadersEnd, int Parent) const {
        if (HeadersEnd < 0) return {};
        qsizetype begin = HeadersEnd;
        if (begin < Buffer.size() && Buffer[begin] == '\n') ++begin;
        const qsizetype end = PartEnd(HeadersEnd, Parent);
        return Source.Slice(qMin(begin, end), end);
    }

    void Read(GMimeObject* Object, int Parent, int Depth) {
        const int index = int(Parts.size());
        Parts.emplace_back();
        Parts.back().ParentIndex = Parent;
        // The header lines as received; where the last one ends is where the
        // separator line (or, without one, the body) starts.
        qsizetype headersEnd = -1;
        {
            TMimePart& p = Parts.back();
            GMimeHeaderList* list = g_mime_object_get_header_list(Object);
            const int count = list ? g_mime_header_list_get_count(list) : 0;
            for (int i = 0; i < count; ++i) {
                GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
                const char* name = g_mime_header_get_raw_name(h);
                const char* value = g_mime_header_get_raw_value(h);
                const gint64 offset = g_mime_header_get_offset(h);
                // The header's own lines of the source: its first line and the
                // continuation lines after it (GMime's value text stops at a
                // NUL byte, the lines do not).
                const qsizetype first = offset >= 0 ? Source.LineAt(qsizetype(offset)) : -1;
                if (first >= 0) {
                    qsizetype last = first + 1;
                    while (last < Source.Lines.size() && !Source.Lines[last].isEmpty() &&
                           (Source.Lines[last][0] == ' ' || Source.Lines[last][0] == '\t'))
                        ++last;
                    p.Headers += Source.Lines.mid(first, last - first);
                    headersEnd = qMax(headersEnd, Source.Starts[size_t(last)]);
                    continue;
                }
                QByteArray line = QByteArray(name ? name : "") + ':' + QByteArray(value ? value : "");
                if (line.endsWith('\n')) line.chop(1);
                for (const QByteArray& l : line.split('\n')) p.Headers << l;
            }
            p.ReadHeaderValues();
        }
        if (GMIME_IS_MULTIPART(Object)) {
            GMimeMultipart* multi = GMIME_MULTIPART(Object);
            const int count = g_mime_multipart_get_count(multi);
            TMimePart& p = Parts[size_t(index)];
            if (p.PartType != TMimePartType::mptMultipart || p.Boundary.isEmpty() || count == 0 ||
                Depth >= MaxDepth) {
                // A container without parts reads as text; one without a
                // boundary or too deep as one opaque part.
                if (p.PartType == TMimePartType::mptMultipart)
                    p.PartType = count == 0 && !p.Boundary.isEmpty() ? TMimePartType::mptText
                                                                      : TMimePartType::mptAttachment;
                if (count == 0) {
                    // All its text is what GMime holds as the prologue.
                    p.Body = GMimeTextLines(g_mime_multipart_get_prologue(multi));
                    p.Body += GMimeTextLines(g_mime_multipart_get_epilogue(multi));
                } else {
                    p.Body = RawBody(headersEnd, Parent);
                }
                return;
            }
            p.Preamble = GMimeTextLines(g_mime_multipart_get_prologue(multi));
            p.Epilogue = GMimeTextLines(g_mime_multipart_get_epilogue(multi));
            p.Closed = multi->write_end_boundary;
            for (int i = 0; i < count; ++i) Read(g_mime_multipart_get_part(multi, i), index, Depth + 1);
            return;
        }
        if (GMIME_IS_MESSAGE_PART(Object)) {
            // An embedded message is kept as its raw lines, not read into.
            Parts[size_t(index)].Body = RawBody(headersEnd, Parent);
            return;
        }
        if (!GMIME_IS_PART(Object)) return;
        GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(Object));
        GMimeStream* stream = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
        qsizetype begin = 0, end = 0;
        if (stream) {
            begin = qsizetype(stream->bound_start);
            end = stream->bound_end < 0 ? Buffer.size() : qsizetype(stream->bound_end);
        } else {
            // GMime gives no content when every line after the headers was
            // skipped: the part runs to its container's next delimiter.
            Parts[size_t(index)].Body = RawBody(headersEnd, Parent);
            return;
        }
        // GMime skips lines after the headers that are not header lines
        // (mail without a separator line); they are body text.
        if (headersEnd >= 0 && headersEnd < begin) {
            begin = headersEnd;
            if (Buffer[begin] == '\n') ++begin;
        }
        Parts[size_t(index)].Body = Source.Slice(qMin(begin, end), end);
    }
};

} // namespace

void GMimeReadParts(const QByteArrayList& Lines, int MaxDepth, std::vector<TMimePart>& Parts) {
    GMimeInitOnce();
    const TGMimeSource source(Lines);
    const QByteArray& buffer = source.Buffer;
    // The stream reads the buffer in place: the byte array borrows its data
    // and is let go (without the data) once the parse is over.
    GByteArray* borrowed =
        g_byte_array_new_take(reinterpret_cast<guint8*>(const_cast<char*>(buffer.constData())), gsize(buffer.size()));
    {
        TGMimeRef<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(borrowed));
        g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.get()), FALSE);
        TGMimeRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
        g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
        TGMimeRef<GMimeObject> root(g_mime_parser_construct_part(parser.get(), nullptr));
        if (root) {
            TGMimeWalk{source, buffer, MaxDepth, Parts}.Read(root.get(), -1, 0);
        } else {
            TMimePart whole;
            whole.Body = Lines;
            whole.ReadHeaderValues();
            Parts.push_back(std::move(whole));
        }
    }
    g_byte_array_free(borrowed, FALSE);
}

QByteArray GMimeEncode(TGMimeCoding Coding, const QByteArray& Data) {
    GMimeInitOnce();
    GMimeEncoding state;
    g_mime_encoding_init_encode(&state, Coding == TGMimeCoding::Base64 ? GMIME_CONTENT_ENCODING_BASE64
                                                                         : GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    QByteArray out(qsizetype(g_mime_encoding_outlen(&state, size_t(Data.size()))) + 8, Qt::Uninitialized);
    out.truncate(qsizetype(g_mime_encoding_flush(&state, Data.constData(), size_t(Data.size()), out.data())));
    return out;
}

QByteArray GMimeDecode(TGMimeCoding Coding, const QByteArray& Data) {
    GMimeInitOnce();
    GMimeEncoding state;
    g_mime_encoding_init_decode(&state, Coding == TGMimeCoding::Base64 ? GMIME_CONTENT_ENCODING_BASE64
                                                                         : GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    QByteArray out(qsizetype(g_mime_encoding_outlen(&state, size_t(Data.size()))) + 8, Qt::Uninitialized);
    out.truncate(qsizetype(g_mime_encoding_flush(&state, Data.constData(), size_t(Data.size()), out.data())));
    return out;
}
