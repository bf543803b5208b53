/*
 * Turns vCard text into property lists and back. File bytes are first decoded to text, the text is
 * cut into cards, and a card's physical lines are joined into logical ones before they are parsed
 * and their values decoded. Writing runs the other way: parameters and values are put together as
 * UTF-8 bytes, then folded. Between the two, text values stay backslash-escaped, so splitting has
 * to come before unescaping. The line walker and the BEGIN and END tests are shared by the
 * splitter and the card reader, which therefore count nested cards alike.
 */
#include "exchange/import/vcard/VCardContact.h"

#include "core/utils/Windows1252.h"

#include <QStringDecoder>

namespace {

// Calls Line for every line of Text (CR LF, LF or CR ends one).
template <class F> void VCardForEachLine(const QString& Text, F&& Line) {
    // The views handed to Line point into Text and must be copied to be kept. Empty text causes no
    // call, and a break at the very end adds no empty last line.
    const qsizetype n = Text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text[i];
        if (c != u'\r' && c != u'\n') continue;
        Line(QStringView(Text).mid(start, i - start));
        // CR LF counts as one break: in "a\r\nb" the LF at index 2 is skipped and the next line
        // starts at 3. Otherwise an empty line would appear between the two.
        if (c == u'\r' && i + 1 < n && Text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) Line(QStringView(Text).mid(start));
}

bool VCardIsBeginLine(QStringView Line) {
    const QStringView t = Line.trimmed();
    if (t.compare(u"BEGIN:VCARD", Qt::CaseInsensitive) == 0) return true;
    // A 2.1 agent written on its property's line: "AGENT:BEGIN:VCARD".
    return t.endsWith(u":BEGIN:VCARD", Qt::CaseInsensitive) && t.contains(u"AGENT", Qt::CaseInsensitive);
}

bool VCardIsEndLine(QStringView Line) {
    return Line.trimmed().compare(u"END:VCARD", Qt::CaseInsensitive) == 0;
}

// The position of the first Separator outside double quotes, -1 when none.
qsizetype VCardIndexOutsideQuotes(QStringView Text, QChar Separator, qsizetype From = 0) {
    // From must lie outside quotes, because the state starts as unquoted. After an opening quote
    // that is never closed, no separator is found.
    bool quoted = false;
    for (qsizetype i = From; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == u'"') quoted = !quoted;
        else if (c == Separator && !quoted) return i;
    }
    return -1;
}

// The result has at least one part, even for empty text, so callers may take front() unchecked.
// Quotes stay in the parts.
QStringList VCardSplitOutsideQuotes(QStringView Text, QChar Separator) {
    QStringList parts;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = VCardIndexOutsideQuotes(Text, Separator, start);
        if (at < 0) break;
        parts << Text.mid(start, at - start).toString();
        start = at + 1;
    }
    parts << Text.mid(start).toString();
    return parts;
}

QString VCardUnquote(const QString& Value) {
    // The size test keeps a lone quote from being taken as both the opening and the closing one.
    if (Value.size() >= 2 && Value.front() == u'"' && Value.back() == u'"') return Value.mid(1, Value.size() - 2);
    return Value;
}

bool VCardNameIsValid(QStringView Name) {
    if (Name.isEmpty()) return false;
    // The limit of 128 is needed because isLetterOrNumber also accepts letters such as "é".
    for (const QChar c : Name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_') return false;
    return true;
}

int VCardHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Quoted-printable with "=XX" escapes; false for an escape that is none.
bool VCardDecodeQuotedPrintable(const QByteArray& In, QByteArray& Out) {
    // The result is bytes, not text: "=C3=A9" gives two bytes that become one character only once
    // the charset is applied.
    Out.clear();
    Out.reserve(In.size());
    for (qsizetype i = 0; i < In.size(); ++i) {
        const char c = In[i];
        if (c != '=') {
            Out += c;
            continue;
        }
        // "=" at the very end is a soft break left over.
        if (i == In.size() - 1) break;
        // An escape cut short, such as "=4" at the end, fails the whole value.
        if (i + 2 >= In.size()) return false;
        const int hi = VCardHexDigit(In[i + 1]), lo = VCardHexDigit(In[i + 2]);
        if (hi < 0 || lo < 0) return false;
        Out += char(hi * 16 + lo);
        // Skips the two digits; the loop's own step passes the "=".
        i += 2;
    }
    return true;
}

QString VCardDecodeCharset(const QByteArray& Bytes, const QString& Charset) {
    const QString cs = Charset.trimmed().toUpper();
    if (cs == u"ISO-8859-1" || cs == u"LATIN1" || cs == u"ISO_8859-1" || cs == u"ISO-8859-15")
        return QString::fromLatin1(Bytes);
    if (cs == u"WINDOWS-1252" || cs == u"CP1252" || cs == u"ANSI") return DecodeWindows1252(Bytes);
    // UTF-8, an unknown charset or none: UTF-8 when the bytes are valid.
    return DecodeUtf8OrWindows1252(Bytes);
}

// Strict Base64 (blanks and line breaks skipped); false when it is not.
bool VCardDecodeBase64(QStringView Text, QByteArray& Out) {
    QByteArray compact;
    compact.reserve(Text.size());
    for (const QChar c : Text)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') {
            // Narrowing to char would turn some other characters into valid Base64 letters, for
            // instance U+0141 into "A" (0x41).
            if (c.unicode() > 127) return false;
            compact += char(c.unicode());
        }
    // Four characters give three bytes, so this bounds the size before any decoding. The extra 3
    // leaves room for padding: an object of exactly 10485760 bytes is estimated at 10485762.
    // Callers check the exact size afterwards.
    if (compact.size() / 4 * 3 > VCardMaxInlineObject + 3) return false;
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return false;
    Out = std::move(*result);
    return true;
}

void VCardRemoveParam(TVCardProperty& Property, const QString& Name) {
    // Runs backwards so that a removal does not shift entries still to be visited.
    for (qsizetype i = Property.Params.size() - 1; i >= 0; --i)
        if (Property.Params[i].first == Name) Property.Params.removeAt(i);
}

// Undoes the property's transfer encoding and charset; false drops it.
bool VCardDecodeValue(TVCardProperty& Property) {
    // Repeated ENCODING parameters arrive joined by a comma, match none of the known names and so
    // make the property fail.
    const QString encoding = Property.Param(QStringLiteral("ENCODING")).toUpper();
    if (encoding == u"QUOTED-PRINTABLE") {
        QByteArray bytes;
        if (!VCardDecodeQuotedPrintable(Property.Value.toUtf8(), bytes)) return false;
        // CHARSET has to be read before it is removed below. Both parameters go because the value
        // is plain Unicode text from here on.
        Property.Value = VCardDecodeCharset(bytes, Property.Param(QStringLiteral("CHARSET")));
        VCardRemoveParam(Property, QStringLiteral("ENCODING"));
        VCardRemoveParam(Property, QStringLiteral("CHARSET"));
        return true;
    }
    // Without quoted-printable the value was already decoded together with the file's text, so the
    // charset has nothing left to describe.
    VCardRemoveParam(Property, QStringLiteral("CHARSET"));
    if (encoding == u"B" || encoding == u"BASE64") {
        if (!VCardDecodeBase64(Property.Value, Property.Binary)) return false;
        if (Property.Binary.size() > VCardMaxInlineObject) return false;
        Property.HasBinary = true;
        Property.Value.clear();
        VCardRemoveParam(Property, QStringLiteral("ENCODING"));
        return true;
    }
    // A value in an unknown encoding is refused rather than kept as if it were readable text.
    if (!encoding.isEmpty() && encoding != u"8BIT" && encoding != u"7BIT") return false;
    VCardRemoveParam(Property, QStringLiteral("ENCODING"));
    const bool object = Property.Name == u"PHOTO" || Property.Name == u"LOGO";
    if (object && Property.Value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        // "data:image/jpeg;base64,…"
        const qsizetype comma = Property.Value.indexOf(u',');
        if (comma < 0) return false;
        // For "data:image/png;base64,AAAA" the comma is at 21, so head is the 16 characters
        // "image/png;base64". The first part then yields TYPE=PNG and the second selects Base64.
        const QString head = Property.Value.mid(5, comma - 5);
        const QStringList parts = head.split(u';');
        const bool base64 = parts.contains(QStringLiteral("base64"), Qt::CaseInsensitive);
        const QStringView data = QStringView(Property.Value).mid(comma + 1);
        if (base64) {
            if (!VCardDecodeBase64(data, Property.Binary)) return false;
        } else {
            // Without the base64 mark the data is percent-encoded, so "%41" becomes the byte for
            // "A".
            Property.Binary = QByteArray::fromPercentEncoding(data.toUtf8());
        }
        if (Property.Binary.size() > VCardMaxInlineObject) return false;
        const QString mime = parts.value(0);
        const qsizetype slash = mime.indexOf(u'/');
        if (slash >= 0) Property.SetParam(QStringLiteral("TYPE"), {mime.mid(slash + 1).toUpper()});
        // The object is now held inline, so a VALUE parameter describing an address would no
        // longer fit.
        VCardRemoveParam(Property, QStringLiteral("VALUE"));
        Property.HasBinary = true;
        Property.Value.clear();
    }
    return true;
}

// Reads one logical line, already unfolded. For example, item1.tel;TYPE=work,"cell":123 gives
// group ITEM1, name TEL, TYPE values work and cell, and value 123. On false the property may be
// partly filled and must be thrown away.
bool VCardParseLine(QStringView Line, TVCardProperty& Property) {
    const qsizetype colon = VCardIndexOutsideQuotes(Line, u':');
    // Refuses a line without a colon as well as one with nothing before it. Colons inside quoted
    // parameters do not count.
    if (colon <= 0) return false;
    const QStringList head = VCardSplitOutsideQuotes(Line.left(colon), u';');
    QStringView name = head.front();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) {
        if (!VCardNameIsValid(name.left(dot))) return false;
        Property.Group = name.left(dot).toString().toUpper();
        name = name.mid(dot + 1);
    }
    if (!VCardNameIsValid(name)) return false;
    Property.Name = name.toString().toUpper();
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QString& p = head[i];
        // Passes over the empty piece left by a doubled or trailing semicolon.
        if (p.trimmed().isEmpty()) continue;
        const qsizetype eq = p.indexOf(u'=');
        if (eq < 0) {
            // 2.1 bare parameters: an encoding or a type.
            const QString bare = p.trimmed().toUpper();
            if (bare == u"QUOTED-PRINTABLE" || bare == u"BASE64" || bare == u"8BIT" || bare == u"7BIT" || bare == u"B")
                Property.Params.append({QStringLiteral("ENCODING"), {bare}});
            else
                Property.Params.append({QStringLiteral("TYPE"), {bare}});
            continue;
        }
        QStringList values;
        for (const QString& v : VCardSplitOutsideQuotes(QStringView(p).mid(eq + 1), u','))
            values << VCardUnquote(v.trimmed());
        Property.Params.append({p.left(eq).trimmed().toUpper(), values});
    }
    // Later colons belong to the value, and its blanks are kept.
    Property.Value = Line.mid(colon + 1).toString();
    return VCardDecodeValue(Property);
}

bool VCardHeadNamesQuotedPrintable(QStringView Line) {
    const qsizetype colon = VCardIndexOutsideQuotes(Line, u':');
    // Looks left of the colon only, so a note that merely mentions the encoding is not joined as
    // one. This covers both the bare 2.1 form and "ENCODING=".
    return colon > 0 && Line.left(colon).contains(u"QUOTED-PRINTABLE", Qt::CaseInsensitive);
}

QString VCardQuoteParam(const QString& Value) {
    for (const QChar c : Value)
        if (c == u':' || c == u';' || c == u',') return u'"' + QString(Value).remove(u'"') + u'"';
    return Value;
}

// Appends Line folded at 75 octets, never inside a UTF-8 sequence, and CR LF.
void VCardAppendFolded(QByteArray& Out, const QByteArray& Line) {
    qsizetype pos = 0;
    bool first = true;
    while (pos < Line.size()) {
        // Later pieces begin with a blank that counts towards the 75 octets. A line of 150 octets
        // is cut into 75, 74 and 1.
        const qsizetype room = first ? 75 : 74;
        qsizetype cut = qMin(Line.size(), pos + room);
        if (cut < Line.size())
            while (cut > pos + 1 && (uchar(Line[cut]) & 0xC0) == 0x80) --cut;
        if (!first) Out += ' ';
        Out.append(Line.constData() + pos, cut - pos);
        Out += "\r\n";
        pos = cut;
        first = false;
    }
    if (Line.isEmpty()) Out += "\r\n";
}

} // namespace

// --- TVCardProperty ------------------------------------------------------------------------

QString TVCardProperty::Param(const QString& ParamName) const {
    QStringList values;
    for (const auto& p : Params)
        if (p.first == ParamName) values += p.second;
    return values.join(u',');
}

QStringList TVCardProperty::Types() const {
    QStringList types;
    for (const auto& p : Params) {
        if (p.first != u"TYPE") continue;
        for (const QString& v : p.second)
            for (const QString& item : v.split(u',', Qt::SkipEmptyParts)) {
                const QString t = item.trimmed().toUpper();
                if (!t.isEmpty() && !types.contains(t)) types << t;
            }
    }
    return types;
}

// Replaces every parameter of that name with one at the end; an empty list just removes them.
void TVCardProperty::SetParam(const QString& ParamName, const QStringList& Values) {
    VCardRemoveParam(*this, ParamName);
    if (!Values.isEmpty()) Params.append({ParamName, Values});
}

QString TVCardProperty::Text() const {
    return UnescapeVCardText(Value);
}

QStringList TVCardProperty::Components() const {
    // Splitting first keeps an escaped separator inside its component: "A\;B;C" gives "A;B" and
    // "C". Empty components stay, since their position carries the meaning.
    QStringList parts = SplitVCardValue(Value, u';');
    for (QString& p : parts) p = UnescapeVCardText(p);
    return parts;
}

QStringList TVCardProperty::ListItems() const {
    QStringList parts;
    for (const QString& p : SplitVCardValue(Value, u',')) {
        const QString item = UnescapeVCardText(p).trimmed();
        // Unlike components, list items have no fixed places, so empty ones are dropped.
        if (!item.isEmpty()) parts << item;
    }
    return parts;
}

QString EscapeVCardText(const QString& Text) {
    QString out;
    out.reserve(Text.size() + 8);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        switch (c.unicode()) {
        case u'\\': out += QLatin1String("\\\\"); break;
        case u',': out += QLatin1String("\\,"); break;
        case u';': out += QLatin1String("\\;"); break;
        case u'\r':
            // CR LF becomes a single "\n" escape. A raw break would end the property's line in the
            // written card.
            if (i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
            out += QLatin1String("\\n");
            break;
        case u'\n': out += QLatin1String("\\n"); break;
        default: out += c;
        }
    }
    return out;
}

QString UnescapeVCardText(const QString& Text) {
    if (!Text.contains(u'\\')) return Text;
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        // A single backslash at the very end escapes nothing and is kept.
        if (c != u'\\' || i + 1 >= Text.size()) {
            out += c;
            continue;
        }
        // Consuming both characters in one pass matters: an escaped backslash followed by "n"
        // becomes a backslash and "n", not a line break.
        const QChar next = Text[++i];
        if (next == u'n' || next == u'N') out += u'\n';
        else out += next;
    }
    return out;
}

QStringList SplitVCardValue(const QString& Value, QChar Separator) {
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        if (Value[i] == u'\\') {
            // Steps over the escaped character, so neither an escaped separator nor the second
            // half of an escaped backslash is examined.
            ++i;
            continue;
        }
        if (Value[i] == Separator) {
            parts << Value.mid(start, i - start);
            start = i + 1;
        }
    }
    parts << Value.mid(start);
    return parts;
}

// --- TCDContact ----------------------------------------------------------------------------

TCDContact::TCDContact(TCDContactList& List) : FList(&List) {}

TCDContact::~TCDContact() = default;

void TCDContact::Clear() {
    FProperties.clear();
    FReadVersion.clear();
}

// Expects the text of one card, as SplitVCards delivers it; the properties of several cards would
// all land in this one.
void TCDContact::SetvCard(const QString& Text) {
    Clear();
    // The logical lines: folded continuations (a leading blank or tab) and
    // the soft breaks of quoted-printable values joined to their line.
    QStringList lines;
    // Tells whether the logical line being built is quoted-printable. Continuations return before
    // it is set again, so it holds for the whole joined line.
    bool softBreaks = false;
    VCardForEachLine(Text, [&](QStringView Line) {
        // Tested before folding, because a soft break also continues on a line without a leading
        // blank: "ab=" followed by "cd" becomes "abcd". An ordinary value ending in "=", such as
        // Base64 padding, is left alone.
        if (!lines.isEmpty() && softBreaks && lines.back().endsWith(u'=')) {
            lines.back().chop(1);
            lines.back() += Line.trimmed();
            return;
        }
        if (!lines.isEmpty() && !Line.isEmpty() && (Line[0] == u' ' || Line[0] == u'\t')) {
            // Just the one folding character is removed; further blanks are part of the value.
            lines.back() += Line.mid(1);
            return;
        }
        if (Line.trimmed().isEmpty()) return;
        lines << Line.toString();
        softBreaks = VCardHeadNamesQuotedPrintable(Line);
    });
    int depth = 0;
    for (const QString& line : lines) {
        if (VCardIsBeginLine(line)) {
            ++depth;
            continue;
        }
        if (VCardIsEndLine(line)) {
            --depth;
            continue;
        }
        // The lines of a nested card (an agent) are not this card's.
        if (depth > 1) continue;
        TVCardProperty property;
        if (!VCardParseLine(line, property)) continue;
        // The version is kept apart from the properties because GetvCardBytes writes its own
        // VERSION line.
        if (property.Name == u"VERSION" && property.Group.isEmpty()) {
            FReadVersion = property.Value.trimmed();
            continue;
        }
        FProperties.push_back(std::move(property));
    }
}

QString TCDContact::GetvCard() const {
    // Built from the bytes because folding counts octets, not characters.
    return QString::fromUtf8(GetvCardBytes());
}

QByteArray TCDContact::GetvCardBytes() const {
    QByteArray out;
    out.reserve(256 + qsizetype(FProperties.size()) * 48);
    out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    QByteArray line;
    for (const TVCardProperty& p : FProperties) {
        line.clear();
        if (!p.Group.isEmpty()) line += p.Group.toUtf8() + '.';
        line += p.Name.toUtf8();
        bool encodingWritten = false;
        for (const auto& param : p.Params) {
            if (param.first == u"ENCODING") {
                // Text values were decoded on reading, so an encoding left on them would be
                // untrue. For a binary value an existing parameter is written and noted, so that
                // "ENCODING=b" is not added twice.
                if (!p.HasBinary) continue;
                encodingWritten = true;
            }
            line += ';';
            line += param.first.toUtf8();
            line += '=';
            QStringList values;
            for (const QString& v : param.second) values << VCardQuoteParam(v);
            line += values.join(u',').toUtf8();
        }
        if (p.HasBinary && !encodingWritten) line += ";ENCODING=b";
        line += ':';
        if (p.HasBinary) line += p.Binary.toBase64();
        else line += p.Value.toUtf8();
        VCardAppendFolded(out, line);
    }
    out += "END:VCARD\r\n";
    return out;
}

// Names are compared exactly and the parser stores them in upper case. The pointer holds until the
// properties change.
const TVCardProperty* TCDContact::Find(const QString& Name) const {
    for (const TVCardProperty& p : FProperties)
        if (p.Name == Name) return &p;
    return nullptr;
}

// Value must already be escaped where it needs to be; AddText does that for plain text. The
// returned reference can become invalid with the next property added.
TVCardProperty& TCDContact::Add(const QString& Name, const QString& Value, const QString& Group) {
    TVCardProperty p;
    p.Group = Group;
    p.Name = Name;
    p.Value = Value;
    FProperties.push_back(std::move(p));
    return FProperties.back();
}

TVCardProperty& TCDContact::AddText(const QString& Name, const QString& Text, const QString& Group) {
    return Add(Name, EscapeVCardText(Text), Group);
}

TVCardProperty& TCDContact::AddStructured(const QString& Name, const QStringList& Components) {
    QStringList escaped;
    escaped.reserve(Components.size());
    // Escaping before joining keeps the separators distinct: "Doe;X" and "Ann" become
    // "Doe\;X;Ann".
    for (const QString& c : Components) escaped << EscapeVCardText(c);
    return Add(Name, escaped.join(u';'));
}

// --- TCDContactList ------------------------------------------------------------------------

TCDContactList::TCDContactList() = default;

TCDContactList::~TCDContactList() = default;

TCDContact* TCDContactList::NewContact() {
    // The list owns the card. Later additions do not move it, since the vector holds pointers, so
    // the returned pointer stays good until the card is removed.
    FContacts.push_back(std::make_unique<TCDContact>(*this));
    return FContacts.back().get();
}

void TCDContactList::LoadFromText(const QString& Text) {
    // Adds to the cards already present. Going through the virtual NewContact lets a derived list
    // supply its own kind of card.
    for (const QString& card : SplitVCards(Text)) NewContact()->SetvCard(card);
}

QStringList SplitVCards(const QString& Text) {
    QStringList cards;
    QString current;
    int depth = 0;
    VCardForEachLine(Text, [&](QStringView Line) {
        if (VCardIsBeginLine(Line)) {
            // Cleared for an outermost BEGIN only; a nested one must keep the outer card's lines
            // gathered so far.
            if (depth == 0) current.clear();
            ++depth;
        } else if (depth == 0) {
            return;
        }
        current += Line;
        current += QLatin1String("\r\n");
        // The END line is already in current when the card is stored. Depth falls on END lines
        // alone and cannot go below zero, because lines at depth 0 returned above.
        if (VCardIsEndLine(Line) && --depth == 0) cards << current;
    });
    return cards;
}

QString DecodeVCardFileText(const QByteArray& Bytes) {
    // The three bytes of the mark are left out of the text; the UTF-16 branches drop their two in
    // the same way.
    if (Bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(Bytes.constData() + 3, Bytes.size() - 3);
    if (Bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder(Bytes.mid(2));
    }
    if (Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder(Bytes.mid(2));
    }
    return DecodeUtf8OrWindows1252(Bytes);
}
