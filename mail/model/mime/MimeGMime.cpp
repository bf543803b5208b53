// GMime and GLib come first: their headers use names that Qt's keywords
// would replace.
#include <gmime/gmime.h>

#include "mail/model/mime/MimeGMime_p.h"

#include "mail/model/mime/MimeMessage.h"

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

QByteArrayList GMimeWrittenLines(GMimeObject* Object, bool ContentOnly) {
    TGMimeRef<GMimeStream> mem(g_mime_stream_mem_new());
    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_UNIX);
    if (ContentOnly)
        g_mime_object_write_content_to_stream(Object, options, mem.get());
    else
        g_mime_object_write_to_stream(Object, options, mem.get());
    g_mime_format_options_free(options);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
    QByteArray written(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
    if (!written.endsWith('\n')) written += '\n';
    return GMimeSliceLines(written, 0, written.size());
}

struct TGMimeWalk {
    const QByteArray& Buffer;
    int MaxDepth;
    std::vector<TMimePart>& Parts;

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
                QByteArray line = QByteArray(name ? name : "") + ':' + QByteArray(value ? value : "");
                const gint64 offset = g_mime_header_get_offset(h);
                if (offset >= 0) headersEnd = qMax(headersEnd, qsizetype(offset) + line.size());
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
                    p.Body = GMimeWrittenLines(Object, true);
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
            GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(Object));
            if (inner) Parts[size_t(index)].Body = GMimeWrittenLines(GMIME_OBJECT(inner), false);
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
            if (headersEnd < 0) return;
            begin = end = headersEnd;
            if (begin < Buffer.size() && Buffer[begin] == '\n') ++begin;
            if (Parent < 0) {
                end = Buffer.size();
            } else {
                const qsizetype next =
                    Buffer.indexOf("\n--" + Parts[size_t(Parent)].Boundary.toLatin1(), qMax<qsizetype>(0, headersEnd - 1));
                end = next < 0 ? Buffer.size() : next;
            }
        }
        // GMime skips lines after the headers that are not header lines
        // (mail without a separator line); they are body text.
        if (headersEnd >= 0 && headersEnd < begin) {
            begin = headersEnd;
            if (Buffer[begin] == '\n') ++begin;
        }
        Parts[size_t(index)].Body = GMimeSliceLines(Buffer, qMin(begin, end), end);
    }
};

} // namespace

void GMimeReadParts(const QByteArray& Buffer, int MaxDepth, std::vector<TMimePart>& Parts) {
    GMimeInitOnce();
    // The stream reads Buffer in place: the byte array borrows its data and
    // is let go (without the data) once the parse is over.
    GByteArray* borrowed =
        g_byte_array_new_take(reinterpret_cast<guint8*>(const_cast<char*>(Buffer.constData())), gsize(Buffer.size()));
    {
        TGMimeRef<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(borrowed));
        g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.get()), FALSE);
        TGMimeRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
        g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
        TGMimeRef<GMimeObject> root(g_mime_parser_construct_part(parser.get(), nullptr));
        if (root) {
            TGMimeWalk{Buffer, MaxDepth, Parts}.Read(root.get(), -1, 0);
        } else {
            TMimePart whole;
            whole.Body = GMimeSliceLines(Buffer, 0, Buffer.size());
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
