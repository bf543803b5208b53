#include "core/utils/MailHeaders.h"

#include "core/utils/RawByteStringList.h"

#include <optional>

namespace {

bool IsTrimmable(char c) {
    return uchar(c) <= ' ';
}

QByteArray TrimBytes(const QByteArray& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && IsTrimmable(s[b]))
        ++b;
    while (e > b && IsTrimmable(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool StartsWithIgnoringCase(const QByteArray& line, const QByteArray& key) {
    if (line.size() < key.size()) return false;
    return qstrnicmp(line.constData(), key.constData(), size_t(key.size())) == 0;
}

// --- Address lists ---------------------------------------------------------------

enum TTokenKind { tkWord, tkQuoted, tkComment, tkAngle, tkComma, tkColon, tkSemicolon };

struct TToken {
    TTokenKind Kind;
    QString Text; // unquoted content, or the cleaned address of an angle address
    QString Raw;  // as written, for words and quoted strings inside a bare address
    bool SpaceBefore = false;
};

bool IsSpecial(QChar c) {
    switch (c.unicode()) {
    case u'(':
    case u')':
    case u'<':
    case u'>':
    case u',':
    case u';':
    case u':':
    case u'"':
        return true;
    default:
        return false;
    }
}

// A comment from its "(" on, nested comments and escapes included. False,
// with p unchanged, for one that never ends.
bool ReadComment(const QString& s, qsizetype& p, QString& text) {
    qsizetype q = p;
    text.clear();
    int depth = 0;
    while (q < s.size()) {
        const QChar c = s[q++];
        if (c == u'\\' && q < s.size()) {
            text += s[q++];
        } else if (c == u'(') {
            if (depth++ > 0) text += c;
        } else if (c == u')') {
            if (--depth == 0) {
                p = q;
                text = text.trimmed();
                return true;
            }
            text += c;
        } else {
            text += c;
        }
    }
    return false;
}

// A quoted string from its opening quote on; `raw` receives it as written.
// False, with p unchanged, for one that never ends.
bool ReadQuoted(const QString& s, qsizetype& p, QString& text, QString& raw) {
    qsizetype q = p + 1;
    text.clear();
    while (q < s.size()) {
        const QChar c = s[q++];
        if (c == u'\\' && q < s.size()) {
            text += s[q++];
        } else if (c == u'"') {
            raw = s.mid(p, q - p);
            p = q;
            return true;
        } else {
            text += c;
        }
    }
    return false;
}

// An angle address from its "<" on: comments and blanks outside quoted
// parts dropped, an old source route ("@a,@b:") removed.
QString ReadAngle(const QString& s, qsizetype& p) {
    ++p;
    QString address;
    while (p < s.size()) {
        const QChar c = s[p];
        if (c == u'>') {
            ++p;
            break;
        }
        QString text, raw;
        if (c == u'(' && ReadComment(s, p, text)) {
            continue;
        } else if (c == u'"' && ReadQuoted(s, p, text, raw)) {
            address += raw;
        } else if (c == u'<') {
            // A second opener without a closer: the first address ends here.
            break;
        } else {
            // Blanks and unpaired quotes or parentheses carry no address.
            if (!c.isSpace() && c != u'"' && c != u'(' && c != u')') address += c;
            ++p;
        }
    }
    if (address.startsWith(u'@')) {
        const qsizetype colon = address.indexOf(u':');
        if (colon >= 0) address = address.mid(colon + 1);
    }
    return address;
}

QList<TToken> Tokenize(const QString& s) {
    QList<TToken> tokens;
    qsizetype p = 0;
    bool space = false;
    while (p < s.size()) {
        const QChar c = s[p];
        if (c.isSpace()) {
            space = true;
            ++p;
            continue;
        }
        TToken t{tkWord, QString(), QString(), space};
        space = false;
        switch (c.unicode()) {
        case u'(':
            t.Kind = tkComment;
            // An opener that is never closed is passed over.
            if (!ReadComment(s, p, t.Text)) {
                ++p;
                continue;
            }
            break;
        case u'"':
            t.Kind = tkQuoted;
            if (!ReadQuoted(s, p, t.Text, t.Raw)) {
                ++p;
                continue;
            }
            break;
        case u'<':
            t.Kind = tkAngle;
            t.Text = ReadAngle(s, p);
            break;
        case u',':
            t.Kind = tkComma;
            ++p;
            break;
        case u':':
            t.Kind = tkColon;
            ++p;
            break;
        case u';':
            t.Kind = tkSemicolon;
            ++p;
            break;
        case u')':
        case u'>':
            // Stray closers carry nothing.
            ++p;
            continue;
        default: {
            const qsizetype start = p;
            while (p < s.size() && !s[p].isSpace() && !IsSpecial(s[p]))
                ++p;
            t.Text = t.Raw = s.mid(start, p - start);
            break;
        }
        }
        tokens.append(std::move(t));
    }
    return tokens;
}

// One item under construction: the words before an address, the comments
// and the address in angle brackets.
struct TPending {
    QList<TToken> Words;
    QStringList Comments;
    std::optional<QString> Angle;
};

QString PhraseText(const QList<TToken>& words) {
    QString text;
    for (const TToken& w : words) {
        if (!text.isEmpty() && w.SpaceBefore) text += u' ';
        text += w.Text;
    }
    return text.trimmed();
}

// Words without angle brackets: runs of words not parted by blanks (or
// parted only around "." and "@", the old form) are candidates; each
// candidate with an "@" is an address, named by the words before it.
void FlushBare(const TPending& item, TEMailAddressList& out) {
    struct TChunk {
        QString Raw;
        QList<TToken> Words;
    };
    QList<TChunk> chunks;
    for (const TToken& w : item.Words) {
        const bool joins = !chunks.isEmpty() && (!w.SpaceBefore || chunks.last().Raw.endsWith(u'.') ||
                                                 chunks.last().Raw.endsWith(u'@') || w.Raw.startsWith(u'.') ||
                                                 w.Raw.startsWith(u'@'));
        if (!joins) chunks.append(TChunk());
        chunks.last().Raw += w.Raw;
        TToken shown = w;
        if (!joins) shown.SpaceBefore = true;
        chunks.last().Words.append(shown);
    }
    QList<TToken> nameWords;
    bool found = false;
    for (const TChunk& c : chunks) {
        if (!c.Raw.contains(u'@')) {
            nameWords += c.Words;
            continue;
        }
        QString name = PhraseText(nameWords);
        if (name.isEmpty() && !found && !item.Comments.isEmpty()) name = item.Comments.first();
        out.append({name, c.Raw});
        nameWords.clear();
        found = true;
    }
    if (!found) {
        QString name = PhraseText(nameWords);
        if (name.isEmpty() && !item.Comments.isEmpty()) name = item.Comments.first();
        if (!name.isEmpty()) out.append({name, QString()});
    }
}

void Flush(TPending& item, TEMailAddressList& out) {
    if (item.Angle) {
        QString name = PhraseText(item.Words);
        if (name.isEmpty() && !item.Comments.isEmpty()) name = item.Comments.first();
        if (!name.isEmpty() || !item.Angle->isEmpty()) out.append({name, *item.Angle});
    } else if (!item.Words.isEmpty() || !item.Comments.isEmpty()) {
        FlushBare(item, out);
    }
    item = TPending();
}

// The value of the header line at i, whose name takes `nameLength` bytes:
// the rest of the line and its continuation lines, trimmed and joined.
QByteArray HeaderValueAt(const QByteArrayList& lines, qsizetype i, qsizetype nameLength) {
    QByteArray value = TrimBytes(lines[i].mid(nameLength + 1));
    for (qsizetype j = i + 1; j < lines.size(); ++j) {
        const QByteArray& next = lines[j];
        if (next.isEmpty() || (next[0] != ' ' && next[0] != '\t')) break;
        if (!value.isEmpty()) value += ' ';
        value += TrimBytes(next);
    }
    return value;
}

} // namespace

QByteArray RawHeaderValue(const QByteArray& name, const QByteArrayList& lines, int startLine) {
    const QByteArray key = name + ':';
    for (qsizetype i = qMax(0, startLine); i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty()) break;
        if (StartsWithIgnoringCase(line, key)) return HeaderValueAt(lines, i, name.size());
    }
    return QByteArray();
}

QByteArrayList RawHeaderValues(const QByteArrayList& names, const QByteArrayList& lines, int startLine) {
    QByteArrayList values(names.size());
    QList<bool> found(names.size(), false);
    qsizetype missing = names.size();
    for (qsizetype i = qMax(0, startLine); i < lines.size() && missing > 0; ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty()) break;
        // A line begins with "name:" exactly when its first colon ends that name.
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        for (qsizetype k = 0; k < names.size(); ++k) {
            if (found[k] || names[k].size() != colon) continue;
            if (qstrnicmp(line.constData(), names[k].constData(), size_t(colon)) != 0) continue;
            values[k] = HeaderValueAt(lines, i, colon);
            found[k] = true;
            --missing;
        }
    }
    return values;
}

QByteArray RawHeaderValue(const QByteArray& name, const TRawByteStringList& lines, int startLine) {
    return RawHeaderValue(name, lines.Lines(), startLine);
}

QString StripAngleBrackets(const QString& value) {
    QStringView v(value);
    if (v.startsWith(u'<')) v = v.mid(1);
    if (v.endsWith(u'>')) v.chop(1);
    return v.size() == value.size() ? value : v.toString();
}

QByteArray StripAngleBrackets(const QByteArray& value) {
    qsizetype b = 0, e = value.size();
    if (e > 0 && value[0] == '<') ++b;
    if (e > b && value[e - 1] == '>') --e;
    return b == 0 && e == value.size() ? value : value.mid(b, e - b);
}

TEMailAddressList ParseEMailAddressList(const QString& text) {
    TEMailAddressList out;
    TPending item;
    for (const TToken& t : Tokenize(text)) {
        switch (t.Kind) {
        case tkWord:
        case tkQuoted:
            // Words after a complete address belong to the next one (a
            // missing comma).
            if (item.Angle) Flush(item, out);
            item.Words.append(t);
            break;
        case tkComment:
            item.Comments.append(t.Text);
            break;
        case tkAngle:
            if (item.Angle) Flush(item, out);
            item.Angle = t.Text;
            break;
        case tkComma:
            Flush(item, out);
            break;
        case tkColon:
            // The group's name is no address; its members follow.
            if (item.Angle) Flush(item, out);
            item = TPending();
            break;
        case tkSemicolon:
            Flush(item, out);
            break;
        }
    }
    Flush(item, out);
    return out;
}
