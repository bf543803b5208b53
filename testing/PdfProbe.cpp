/*
 * Parses a PDF held in memory and replays its page contents into text runs, filled rectangles and
 * stroked lines. LoadData starts from the end of the data: startxref gives the cross-reference
 * table, the table gives the objects, the trailer gives the catalogue and the page tree gives the
 * pages in order. Each page's content is split by PdfTokens and run through a small graphics-state
 * interpreter, with the tables from PdfCMap turning glyph codes into text. Structural errors end
 * the load with a message, while operators the interpreter does not know are passed over.
 */
#include "testing/PdfProbe.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTransform>

#include <zlib.h>

#include <functional>

namespace vexatest {

namespace {

// One indirect object. Dict is the raw text before the stream keyword, or the whole body when
// there is no stream; Stream is already inflated when Dict names FlateDecode.
struct TPdfObject {
    QByteArray Dict;
    QByteArray Stream;
};

// Inflates zlib data in pieces of 64 KB. What was decoded before an error is still returned, so
// damaged data gives a short or empty result and no message.
QByteArray PdfInflate(const QByteArray& In) {
    QByteArray out;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.constData()));
    zs.avail_in = uInt(In.size());
    char buffer[65536];
    int rc = Z_OK;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        // Input that runs out before the end mark makes inflate return Z_BUF_ERROR, so the loop
        // ends then too.
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
    } while (rc == Z_OK);
    inflateEnd(&zs);
    return out;
}

// Finds the object number in a reference: "/Root 12 0 R" gives 12. The result is -1 when the key
// is missing or its value is not a reference of generation 0. The blank required after the key
// keeps "/Font" from matching "/FontDescriptor".
int PdfRef(const QByteArray& Dict, const char* Key) {
    const QRegularExpression re(QStringLiteral("/%1\\s+(\\d+)\\s+0\\s+R").arg(QLatin1String(Key)));
    const auto m = re.match(QString::fromLatin1(Dict));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// A token of a content stream.
struct TPdfToken {
    // Value is filled for Number, Text for Name, String and Operator; the array brackets carry
    // neither.
    enum TKind { Number, Name, String, ArrayStart, ArrayEnd, Operator } Kind;
    double Value = 0;
    QByteArray Text;
};

// Splits a content stream from left to right; each branch moves i past what it consumed. "/F1 12
// Tf" gives the name F1, the number 12 and the operator Tf: operands come before their operator,
// so the interpreter can gather them until it arrives.
std::vector<TPdfToken> PdfTokens(const QByteArray& S) {
    std::vector<TPdfToken> tokens;
    qsizetype i = 0;
    const qsizetype n = S.size();
    // These characters end a name, number or operator without a blank, so "[(A)-20(B)]TJ" splits
    // correctly.
    auto isDelim = [](char c) { return QByteArray("()<>[]{}/%").contains(c) || isspace(uchar(c)); };
    while (i < n) {
        const char c = S[i];
        if (isspace(uchar(c))) { ++i; continue; }
        if (c == '%') { while (i < n && S[i] != '\n') ++i; continue; }
        if (c == '[') { tokens.push_back({TPdfToken::ArrayStart}); ++i; continue; }
        if (c == ']') { tokens.push_back({TPdfToken::ArrayEnd}); ++i; continue; }
        if (c == '/') {
            qsizetype j = i + 1;
            while (j < n && !isDelim(S[j])) ++j;
            // Stored without the slash and with any #xx escape as written, the same form in which
            // the font names are taken from the resources.
            tokens.push_back({TPdfToken::Name, 0, S.mid(i + 1, j - i - 1)});
            i = j;
            continue;
        }
        if (c == '(') {
            QByteArray text;
            // Balanced parentheses may stand unescaped in a string. depth counts them, and the one
            // that brings it to zero ends the string: (a(b)c) gives a(b)c.
            int depth = 1;
            ++i;
            while (i < n && depth > 0) {
                char ch = S[i++];
                if (ch == '\\' && i < n) {
                    char e = S[i++];
                    switch (e) {
                    case 'n': text += '\n'; break;
                    case 'r': text += '\r'; break;
                    case 't': text += '\t'; break;
                    case 'b': text += '\b'; break;
                    case 'f': text += '\f'; break;
                    default:
                        if (e >= '0' && e <= '7') {
                            // Up to three octal digits make one byte: \101 gives 1*64 + 0*8 + 1 =
                            // 65, the letter A.
                            int v = e - '0';
                            for (int k = 0; k < 2 && i < n && S[i] >= '0' && S[i] <= '7'; ++k) v = v * 8 + (S[i++] - '0');
                            text += char(v);
                        } else {
                            text += e;
                        }
                    }
                    // Skips the parenthesis test below, so an escaped parenthesis does not change
                    // depth.
                    continue;
                }
                if (ch == '(') ++depth;
                if (ch == ')' && --depth == 0) break;
                text += ch;
            }
            tokens.push_back({TPdfToken::String, 0, text});
            continue;
        }
        // A single < opens a hex string; a double one opens a dictionary and is left to the branch
        // further down.
        if (c == '<' && i + 1 < n && S[i + 1] != '<') {
            const qsizetype end = S.indexOf('>', i);
            // Without a closing bracket the rest cannot be split, so the tokens found so far are
            // returned.
            if (end < 0) break;
            QByteArray hex = S.mid(i + 1, end - i - 1).simplified().replace(" ", "");
            // The PDF format takes a missing last digit as 0: <41A> gives the bytes 41 and A0.
            if (hex.size() % 2) hex += '0';
            tokens.push_back({TPdfToken::String, 0, QByteArray::fromHex(hex)});
            i = end + 1;
            continue;
        }
        if (c == '<' || c == '>') { // dictionaries (inline images are not written by Qt)
            i += 2;
            continue;
        }
        qsizetype j = i;
        while (j < n && !isDelim(S[j])) ++j;
        // A delimiter that no branch above took, such as a stray closing parenthesis, is stepped
        // over; otherwise i would stand still and the loop would not end.
        if (j == i) { ++i; continue; }
        const QByteArray word = S.mid(i, j - i);
        bool ok = false;
        const double v = word.toDouble(&ok);
        if (ok) tokens.push_back({TPdfToken::Number, v});
        else tokens.push_back({TPdfToken::Operator, 0, word});
        i = j;
    }
    return tokens;
}

// Code to text of a ToUnicode CMap.
QHash<uint, QString> PdfCMap(const QByteArray& Data) {
    // A later entry for a code replaces an earlier one. Ranges are read after single characters,
    // whatever their order in the data, so a range wins over a single entry.
    QHash<uint, QString> map;
    // Target text is UTF-16 in hex with the high byte first, so two bytes make one QChar: 00660069
    // gives "fi". Surrogate pairs survive because both halves are appended in order; an odd last
    // byte is dropped.
    auto hexText = [](const QByteArray& Hex) {
        const QByteArray b = QByteArray::fromHex(Hex);
        QString s;
        for (qsizetype i = 0; i + 1 < b.size(); i += 2) s += QChar(ushort((uchar(b[i]) << 8) | uchar(b[i + 1])));
        return s;
    };
    const QString text = QString::fromLatin1(Data);
    // The lazy match keeps one block from running into the next, and the dot must match line
    // breaks because a block spans several lines.
    static const QRegularExpression chars(QStringLiteral("beginbfchar(.*?)endbfchar"),
                                          QRegularExpression::DotMatchesEverythingOption);
    // Code, then text: <0003> <0041> maps code 3 to A.
    static const QRegularExpression pair(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
    for (auto it = chars.globalMatch(text); it.hasNext();) {
        const QString block = it.next().captured(1);
        for (auto p = pair.globalMatch(block); p.hasNext();) {
            const auto m = p.next();
            map.insert(m.captured(1).toUInt(nullptr, 16), hexText(m.captured(2).toLatin1()));
        }
    }
    static const QRegularExpression ranges(QStringLiteral("beginbfrange(.*?)endbfrange"),
                                           QRegularExpression::DotMatchesEverythingOption);
    // Group 4 is a single start text for the whole range; group 5 is the inside of a bracketed
    // list with one text per code.
    static const QRegularExpression range(
        QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(<([0-9A-Fa-f]+)>|\\[([^\\]]*)\\])"));
    for (auto it = ranges.globalMatch(text); it.hasNext();) {
        const QString block = it.next().captured(1);
        for (auto r = range.globalMatch(block); r.hasNext();) {
            const auto m = r.next();
            const uint lo = m.captured(1).toUInt(nullptr, 16), hi = m.captured(2).toUInt(nullptr, 16);
            if (!m.captured(4).isEmpty()) {
                const QString start = hexText(m.captured(4).toLatin1());
                // Only the last UTF-16 unit counts up: <0010> <0012> <0041> maps 16, 17 and 18 to
                // A, B and C. An empty start has no last unit to index, so the range is then left
                // out.
                for (uint code = lo; code <= hi && !start.isEmpty(); ++code) {
                    QString s = start;
                    s[s.size() - 1] = QChar(ushort(s.back().unicode() + (code - lo)));
                    map.insert(code, s);
                }
            } else {
                static const QRegularExpression item(QStringLiteral("<([0-9A-Fa-f]+)>"));
                // Codes are handed out in list order until the list or the range ends, whichever
                // comes first.
                uint code = lo;
                for (auto e = item.globalMatch(m.captured(5)); e.hasNext() && code <= hi; ++code)
                    map.insert(code, hexText(e.next().captured(1).toLatin1()));
            }
        }
    }
    return map;
}

} // namespace

QString TPdfProbe::TPage::AllText() const {
    QStringList parts;
    for (const TTextRun& run : Texts) parts << run.Text;
    return parts.join(QLatin1Char(' '));
}

std::vector<TPdfProbe::TTextRun> TPdfProbe::TPage::Find(const QString& Part) const {
    std::vector<TTextRun> found;
    for (const TTextRun& run : Texts)
        if (run.Text.contains(Part)) found.push_back(run);
    return found;
}

bool TPdfProbe::Load(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        FError = QStringLiteral("cannot open %1").arg(FileName);
        return false;
    }
    return LoadData(file.readAll());
}

// Clears the results of an earlier load first. Pages are added only after the structural checks
// have passed, so whenever this returns false the page list is empty.
bool TPdfProbe::LoadData(const QByteArray& Data) {
    FPages.clear();
    FError.clear();
    if (!Data.startsWith("%PDF-")) {
        FError = QStringLiteral("no PDF header");
        return false;
    }
    // Searched from the end, because the last startxref is the one in force.
    const qsizetype sx = Data.lastIndexOf("startxref");
    if (sx < 0 || Data.indexOf("%%EOF", sx) < 0) {
        FError = QStringLiteral("no startxref and end marker");
        return false;
    }
    // The offset follows the keyword of 9 letters. Text that is no number converts to 0, which the
    // next test rejects.
    const qsizetype xref = Data.mid(sx + 9, 32).trimmed().split('\n').value(0).trimmed().toLongLong();
    // Only a classic table is accepted; where a cross-reference stream is used, the offset leads
    // to an object instead and the file is refused.
    if (xref <= 0 || xref >= Data.size() || !Data.mid(xref, 4).startsWith("xref")) {
        FError = QStringLiteral("startxref does not point at a cross-reference table");
        return false;
    }
    const qsizetype trailer = Data.indexOf("trailer", xref);
    if (trailer < 0 || trailer > sx) {
        FError = QStringLiteral("no trailer");
        return false;
    }
    // The cross-reference entries must point at their objects.
    QHash<int, TPdfObject> objects;
    {
        const QList<QByteArray> lines = Data.mid(xref, trailer - xref).split('\n');
        int number = 0, left = 0;
        for (qsizetype li = 1; li < lines.size(); ++li) {
            const QList<QByteArray> f = lines[li].simplified().split(' ');
            if (f.size() == 2 && left == 0) {
                number = f[0].toInt();
                left = f[1].toInt();
                continue;
            }
            if (f.size() < 3 || left == 0) continue;
            // A free entry uses up its number too, so both counters move before free entries are
            // skipped; otherwise the later objects would get wrong numbers.
            --left;
            const int obj = number++;
            if (f[2] != "n") continue;
            const qsizetype off = f[0].toLongLong();
            // For object 7 the offset must land exactly on "7 0 obj".
            const QByteArray head = QByteArray::number(obj) + " 0 obj";
            if (off <= 0 || off >= Data.size() || Data.mid(off, head.size()) != head) {
                FError = QStringLiteral("cross-reference offset of object %1 is wrong").arg(obj);
                return false;
            }
            const qsizetype end = Data.indexOf("endobj", off);
            if (end < 0) {
                FError = QStringLiteral("object %1 has no end").arg(obj);
                return false;
            }
            TPdfObject o;
            const QByteArray body = Data.mid(off + head.size(), end - off - head.size());
            const qsizetype st = body.indexOf("stream");
            // A body counts as a stream object only when an endstream follows the first "stream";
            // otherwise all of it becomes Dict.
            if (st >= 0 && body.indexOf("endstream") > st) {
                o.Dict = body.left(st);
                // The keyword has 6 letters and is followed by CR LF or LF. That line break is not
                // data, and left in front it would make inflating fail.
                qsizetype begin = st + 6;
                if (body[begin] == '\r') ++begin;
                if (body[begin] == '\n') ++begin;
                qsizetype stop = body.lastIndexOf("endstream");
                // A line break before endstream may remain at the end; zlib stops at its own end
                // mark and does not look at it.
                QByteArray stream = body.mid(begin, stop - begin);
                // Inflated at once, so that CMaps and page contents can be read as plain text
                // further down.
                if (o.Dict.contains("/FlateDecode")) stream = PdfInflate(stream);
                o.Stream = stream;
            } else {
                o.Dict = body;
            }
            objects.insert(obj, o);
        }
    }
    // A trailer without a Root reference gives -1, which is not an object number, so one test
    // covers both a missing and a dangling catalogue.
    const int root = PdfRef(Data.mid(trailer, sx - trailer), "Root");
    if (!objects.contains(root)) {
        FError = QStringLiteral("trailer names no catalogue");
        return false;
    }
    std::vector<int> pageIds;
    // Goes depth first in the order of Kids, which is the page order of the document. A node with
    // the type Pages is an inner one; whatever else is reached counts as a page.
    std::function<void(int)> walk = [&](int id) {
        const QByteArray dict = objects.value(id).Dict;
        if (dict.contains("/Type /Pages") || dict.contains("/Type/Pages")) {
            static const QRegularExpression kids(QStringLiteral("/Kids\\s*\\[([^\\]]*)\\]"));
            static const QRegularExpression ref(QStringLiteral("(\\d+)\\s+0\\s+R"));
            const QString list = kids.match(QString::fromLatin1(dict)).captured(1);
            for (auto it = ref.globalMatch(list); it.hasNext();) walk(it.next().captured(1).toInt());
        } else {
            pageIds.push_back(id);
        }
    };
    walk(PdfRef(objects.value(root).Dict, "Pages"));
    // Keyed by the font's object number and kept across pages, so a font used on several pages has
    // its map parsed once.
    QHash<int, QHash<uint, QString>> cmaps;
    for (int id : pageIds) {
        const QByteArray dict = objects.value(id).Dict;
        TPage page;
        static const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[\\s*([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)"));
        const auto mb = box.match(QString::fromLatin1(dict));
        if (mb.hasMatch())
            page.MediaBox = QRectF(QPointF(mb.captured(1).toDouble(), mb.captured(2).toDouble()),
                                   QPointF(mb.captured(3).toDouble(), mb.captured(4).toDouble()));
        // PDF measures y upwards from the bottom. Subtracting from the height gives the distance
        // from the top: on a page 842 points high, y = 800 becomes 42.
        const double pageHeight = page.MediaBox.height();
        // Fonts of the page's resources: name to ToUnicode map.
        QByteArray resources = dict;
        // Resources can be written inside the page's dictionary or be a reference; in the first
        // case the page's own text is searched.
        if (const int r = PdfRef(dict, "Resources"); r >= 0) resources = objects.value(r).Dict;
        QHash<QByteArray, int> fonts;
        {
            // Group 2 is a font list written in place, group 3 the number of the object that holds
            // it.
            static const QRegularExpression fontDict(QStringLiteral("/Font\\s*(<<(.*?)>>|(\\d+)\\s+0\\s+R)"),
                                                     QRegularExpression::DotMatchesEverythingOption);
            const auto fm = fontDict.match(QString::fromLatin1(resources));
            QString entries = fm.captured(2);
            if (!fm.captured(3).isEmpty()) entries = QString::fromLatin1(objects.value(fm.captured(3).toInt()).Dict);
            static const QRegularExpression entry(QStringLiteral("/([^\\s/]+)\\s+(\\d+)\\s+0\\s+R"));
            for (auto it = entry.globalMatch(entries); it.hasNext();) {
                const auto m = it.next();
                const int fontId = m.captured(2).toInt();
                fonts.insert(m.captured(1).toLatin1(), fontId);
                if (!cmaps.contains(fontId)) {
                    const int tu = PdfRef(objects.value(fontId).Dict, "ToUnicode");
                    // A font without ToUnicode gets an empty map, which makes decode fall back to
                    // Latin-1.
                    cmaps.insert(fontId, tu >= 0 ? PdfCMap(objects.value(tu).Stream) : QHash<uint, QString>());
                }
            }
        }
        QByteArray content;
        // Group 3 is a single stream, group 2 the inside of an array of streams.
        static const QRegularExpression contents(QStringLiteral("/Contents\\s*(\\[([^\\]]*)\\]|(\\d+)\\s+0\\s+R)"));
        const auto cm = contents.match(QString::fromLatin1(dict));
        if (!cm.captured(3).isEmpty()) content = objects.value(cm.captured(3).toInt()).Stream;
        else {
            static const QRegularExpression ref(QStringLiteral("(\\d+)\\s+0\\s+R"));
            // The parts of an array form one stream; the line break keeps the last token of one
            // part from merging with the first of the next.
            for (auto it = ref.globalMatch(cm.captured(2)); it.hasNext();)
                content += objects.value(it.next().captured(1).toInt()).Stream + '\n';
        }
        // Interpret the operators that place text and paint paths.
        struct TState {
            // What q saves and Q restores: the matrix to page space and the two colours.
            QTransform Ctm;
            QColor Fill = Qt::black, Stroke = Qt::black;
        };
        // The bottom entry is never popped, so back() stays valid even when Q outnumbers q.
        std::vector<TState> stack{TState()};
        // tm places the next text, tlm is the start of the current line. Line moves build on tlm
        // and then set both.
        QTransform tm, tlm;
        double fontSize = 0, leading = 0;
        // Points into cmaps, which must not grow while a page is interpreted; the page's fonts
        // were all entered above.
        const QHash<uint, QString>* cmap = nullptr;
        // path is the subpath being built, subpaths holds the finished ones. Their points stay in
        // user space until flushPath maps them.
        std::vector<QPointF> path;
        std::vector<std::vector<QPointF>> subpaths;
        std::vector<double> nums;
        const auto tokens = PdfTokens(content);
        std::vector<QByteArray> arrayStrings;
        bool inArray = false;
        std::vector<QByteArray> strings;
        QByteArray lastName;
        // Uses the matrix on top of the stack at the time of the call, so shapes must be mapped
        // before a later cm or Q changes it.
        auto toPage = [&](QPointF p) {
            const QPointF d = stack.back().Ctm.map(p);
            return QPointF(d.x(), pageHeight - d.y());
        };
        // With a map, two bytes are one glyph code, high byte first: 00 24 looks up code 36, and a
        // code not in the map adds nothing. Without a map each byte is one Latin-1 character.
        auto decode = [&](const QByteArray& Bytes) {
            QString s;
            if (cmap && !cmap->isEmpty()) {
                for (qsizetype i = 0; i + 1 < Bytes.size(); i += 2) s += cmap->value((uchar(Bytes[i]) << 8) | uchar(Bytes[i + 1]));
            } else {
                s = QString::fromLatin1(Bytes);
            }
            return s;
        };
        // True once the current text object has added a run. BT resets it, so text from two text
        // objects is not joined.
        bool joinable = false;
        // Adds text at the current position or joins it to the last run. Showing text does not
        // advance tm by the glyph widths; positions come from the explicit moves alone.
        auto show = [&](QString Text) {
            if (Text.isEmpty()) return;
            QString plain;
            for (QChar ch : Text) {
                if (ch.unicode() < 0x20) plain += QLatin1Char(' ');
                // Ligature glyphs ("fi", "fl") read as their letters.
                else if (ch.unicode() >= 0xFB00 && ch.unicode() <= 0xFB06) plain += QString(ch).normalized(QString::NormalizationForm_KC);
                else plain += ch;
            }
            Text = plain;
            // QTransform applies the left factor first: text space goes through tm, then through
            // the page matrix.
            const QTransform trm = tm * stack.back().Ctm;
            const QPointF origin = trm.map(QPointF(0, 0));
            // The root of the determinant is the mean scale of both axes: size 10 under a scaling
            // of 0.5 by 0.5 has determinant 0.25 and gives 5. A mirrored axis makes it negative,
            // hence the abs.
            const double size = fontSize * std::sqrt(std::abs(trm.determinant()));
            // Qt places glyph by glyph: the glyphs of one text object on one
            // baseline make one run.
            if (joinable && !page.Texts.empty()) {
                TTextRun& last = page.Texts.back();
                // X remains the start of the run, so a new glyph is compared with that start and
                // not with the glyph before it.
                if (std::abs(last.Y - (pageHeight - origin.y())) < 0.5 && std::abs(last.Size - size) < 0.01 &&
                    origin.x() >= last.X) {
                    last.Text += Text;
                    return;
                }
            }
            joinable = true;
            TTextRun run;
            run.Text = Text;
            run.X = origin.x();
            run.Y = pageHeight - origin.y();
            run.Size = size;
            page.Texts.push_back(run);
        };
        // Paints the gathered subpaths and drops them, since a painting operator ends the path. A
        // fill records the bounding box of each subpath with at least 4 points, whatever its
        // shape; a stroke records one line for each pair of neighbouring points.
        auto flushPath = [&](bool Fill, bool Stroke) {
            if (!path.empty()) subpaths.push_back(path);
            for (const auto& sp : subpaths) {
                if (Fill && sp.size() >= 4) {
                    QRectF r;
                    // united() ignores a null rectangle, so a bare point at the origin or
                    // elsewhere would be lost. Each point therefore becomes a square of 0.0001,
                    // and the box is larger than the shape by that much.
                    for (const QPointF& p : sp) r = r.isNull() ? QRectF(toPage(p), QSizeF(0.0001, 0.0001)) : r.united(QRectF(toPage(p), QSizeF(0.0001, 0.0001)));
                    page.Rects.push_back({r, stack.back().Fill});
                }
                if (Stroke)
                    for (size_t k = 1; k < sp.size(); ++k) page.Lines.push_back({toPage(sp[k - 1]), toPage(sp[k]), stack.back().Stroke});
            }
            path.clear();
            subpaths.clear();
        };
        for (const TPdfToken& t : tokens) {
            // Operands go back to the loop from inside the switch; only an operator reaches the
            // dispatch and the clearing at its end.
            switch (t.Kind) {
            case TPdfToken::Number: nums.push_back(t.Value); continue;
            case TPdfToken::Name: lastName = t.Text; continue;
            case TPdfToken::String:
                if (inArray) arrayStrings.push_back(t.Text);
                else strings.push_back(t.Text);
                continue;
            case TPdfToken::ArrayStart: inArray = true; arrayStrings.clear(); continue;
            case TPdfToken::ArrayEnd: inArray = false; continue;
            case TPdfToken::Operator: break;
            }
            const QByteArray& op = t.Text;
            // Counts operands from the last one: in "1 0 0 1 50 700 cm", num(0) is 700, num(1) is
            // 50 and num(5) the first 1. A missing operand reads as 0.
            auto num = [&](size_t k) { return nums.size() > k ? nums[nums.size() - 1 - k] : 0.0; };
            if (op == "q") stack.push_back(stack.back());
            else if (op == "Q") { if (stack.size() > 1) stack.pop_back(); }
            else if (op == "cm" && nums.size() >= 6)
                stack.back().Ctm = QTransform(num(5), num(4), num(3), num(2), num(1), num(0)) * stack.back().Ctm;
            else if (op == "BT") { tm = tlm = QTransform(); joinable = false; }
            else if (op == "Tf") {
                // "/F1 12 Tf" has left F1 in lastName and 12 as the last number. A name that is
                // not among the page's fonts gives -1 and so no map.
                fontSize = num(0);
                const int id = fonts.value(lastName, -1);
                cmap = cmaps.contains(id) ? &cmaps[id] : nullptr;
            } else if (op == "TL") leading = num(0);
            else if (op == "Tm" && nums.size() >= 6) tm = tlm = QTransform(num(5), num(4), num(3), num(2), num(1), num(0));
            else if (op == "Td" || op == "TD") {
                // TD also sets the leading to minus its y move: "0 -14 TD" sets 14, so a following
                // T* goes down by 14 again.
                if (op == "TD") leading = -num(0);
                // The move is the left factor, so it is measured in the units of the line matrix
                // and scales with it.
                tm = tlm = QTransform::fromTranslate(num(1), num(0)) * tlm;
            } else if (op == "T*") tm = tlm = QTransform::fromTranslate(0, -leading) * tlm;
            else if (op == "Tj" || op == "'" || op == "\"") {
                // The two quote operators go to the next line before they show their string, as T*
                // would.
                if (op != "Tj") tm = tlm = QTransform::fromTranslate(0, -leading) * tlm;
                if (!strings.empty()) show(decode(strings.back()));
            } else if (op == "TJ") {
                QString s;
                // The spacing numbers between the strings are not used, so a wide gap does not
                // become a blank.
                for (const QByteArray& b : arrayStrings) s += decode(b);
                show(s);
            } else if (op == "rg" && nums.size() >= 3) stack.back().Fill = QColor::fromRgbF(float(num(2)), float(num(1)), float(num(0)));
            else if (op == "RG" && nums.size() >= 3) stack.back().Stroke = QColor::fromRgbF(float(num(2)), float(num(1)), float(num(0)));
            else if ((op == "scn" || op == "sc") && nums.size() >= 3) stack.back().Fill = QColor::fromRgbF(float(num(2)), float(num(1)), float(num(0)));
            else if ((op == "SCN" || op == "SC") && nums.size() >= 3) stack.back().Stroke = QColor::fromRgbF(float(num(2)), float(num(1)), float(num(0)));
            else if (op == "g") stack.back().Fill = QColor::fromRgbF(float(num(0)), float(num(0)), float(num(0)));
            else if (op == "G") stack.back().Stroke = QColor::fromRgbF(float(num(0)), float(num(0)), float(num(0)));
            else if (op == "m") { if (!path.empty()) subpaths.push_back(path); path = {QPointF(num(1), num(0))}; }
            else if (op == "l") path.push_back(QPointF(num(1), num(0)));
            else if (op == "c") path.push_back(QPointF(num(1), num(0)));
            else if (op == "h") { if (!path.empty()) path.push_back(path.front()); }
            else if (op == "re" && nums.size() >= 4) {
                // A rectangle is a subpath of its own, so one still being built is put aside
                // first. The corner repeated at the end gives four edges when stroked, and the
                // five points pass the four-point test when filled.
                if (!path.empty()) subpaths.push_back(path);
                const double x = num(3), y = num(2), w = num(1), h = num(0);
                path = {QPointF(x, y), QPointF(x + w, y), QPointF(x + w, y + h), QPointF(x, y + h), QPointF(x, y)};
            } else if (op == "f" || op == "F" || op == "f*") flushPath(true, false);
            else if (op == "S" || op == "s") flushPath(false, true);
            else if (op == "B" || op == "B*" || op == "b" || op == "b*") flushPath(true, true);
            else if (op == "n") { path.clear(); subpaths.clear(); }
            // Operands belong to one operator, known or not; left over, they would be taken for
            // those of the next. lastName and arrayStrings stay until a new name or array replaces
            // them.
            nums.clear();
            strings.clear();
        }
        FPages.push_back(std::move(page));
    }
    if (FPages.empty()) {
        FError = QStringLiteral("no pages");
        return false;
    }
    return true;
}

} // namespace vexatest
