/*
 * Tests a written vCard file on its raw bytes and collects each broken rule as text, so one run
 * shows several faults together. CheckVCardDocument cuts the bytes at CR LF, checks the physical
 * lines, undoes the folding and groups the content lines into cards. Each finished card goes
 * through VChecksCard, which parses line by line with VChecksParse and then tests the value by
 * property name. Nothing is decoded on the way: values keep their escapes, and Cards holds the
 * unfolded lines that Property searches later.
 */
#include "core/formats/tests/VCardDocumentChecks.h"

#include <QStringDecoder>

namespace vexatest {

namespace {

bool VChecksValidUtf8(const QByteArray& Bytes) {
    // The decoder converts when its result becomes a QString, so hasError is asked only after
    // that. Stateless makes a sequence cut off at the end an error. The round trip also refuses a
    // leading byte order mark, which decoding drops.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(Bytes);
    return !decoder.hasError() && text.toUtf8() == Bytes;
}

bool VChecksUpperName(QStringView Name) {
    if (Name.isEmpty()) return false;
    for (const QChar c : Name)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-')) return false;
    return true;
}

// Unlike a property name, a group may have lower-case letters, as in item1. A leading dot gives an
// empty group, which fails.
bool VChecksGroupName(QStringView Name) {
    if (Name.isEmpty()) return false;
    for (const QChar c : Name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-') return false;
    return true;
}

// One parsed content line: Group without its dot, parameter values without their quotes, and Value
// still escaped as it stood after the colon.
struct TVChecksLine {
    QString Group, Name, Value;
    QList<QPair<QString, QStringList>> Params;
};

// The content line grammar; false with the reason in Error.
bool VChecksParse(const QString& Line, TVChecksLine& Out, QString& Error) {
    // Finds the first colon outside quotes and the semicolons before it. In TEL;TYPE="a:b":1 the
    // colon at 11 is quoted, so colon becomes 14 and semis holds 3. A quote left open hides every
    // later colon and ends as "no ':'".
    qsizetype i = 0;
    bool quoted = false;
    qsizetype colon = -1;
    QList<qsizetype> semis;
    for (; i < Line.size(); ++i) {
        const QChar c = Line[i];
        if (c == u'"') quoted = !quoted;
        else if (!quoted && c == u';') semis << i;
        else if (!quoted && c == u':') {
            colon = i;
            break;
        }
    }
    if (colon < 0) {
        Error = QStringLiteral("no ':' in a content line");
        return false;
    }
    const qsizetype nameEnd = semis.isEmpty() ? colon : semis.front();
    QString name = Line.left(nameEnd);
    const qsizetype dot = name.indexOf(u'.');
    // The part before the first dot counts as the group, so X-VEXA.10042 is checked as property
    // 10042 in group X-VEXA.
    if (dot >= 0) {
        Out.Group = name.left(dot);
        if (!VChecksGroupName(Out.Group)) {
            Error = QStringLiteral("bad group name");
            return false;
        }
        name = name.mid(dot + 1);
    }
    if (!VChecksUpperName(name)) {
        Error = QStringLiteral("property name not upper-case: ") + name;
        return false;
    }
    Out.Name = name;
    // The colon closes the last parameter. TEL;TYPE=HOME:1 gives the positions 3 and 13, hence the
    // one piece TYPE=HOME; a line without parameters gives one position and no pass through the
    // loop.
    semis << colon;
    for (qsizetype k = 0; k + 1 < semis.size(); ++k) {
        const QString p = Line.mid(semis[k] + 1, semis[k + 1] - semis[k] - 1);
        const qsizetype eq = p.indexOf(u'=');
        // Covers both a missing "=" (-1) and a missing name (0), so the bare ;HOME of version 2.1
        // is refused.
        if (eq <= 0) {
            Error = QStringLiteral("parameter without a value: ") + p;
            return false;
        }
        const QString pname = p.left(eq);
        if (!VChecksUpperName(pname)) {
            Error = QStringLiteral("parameter name not upper-case: ") + pname;
            return false;
        }
        QStringList values;
        QStringList raw;
        // Commas inside quotes belong to the value. The quotes stay in raw because the next loop
        // tells quoted values by them.
        bool inQuotes = false;
        QString current;
        for (const QChar c : p.mid(eq + 1)) {
            if (c == u'"') inQuotes = !inQuotes;
            if (c == u',' && !inQuotes) {
                raw << current;
                current.clear();
            } else {
                current += c;
            }
        }
        raw << current;
        for (const QString& v : raw) {
            if (v.startsWith(u'"')) {
                // The size test is for a lone quote, which both starts and ends the value.
                if (!v.endsWith(u'"') || v.size() < 2 || v.mid(1, v.size() - 2).contains(u'"')) {
                    Error = QStringLiteral("bad quoted parameter value");
                    return false;
                }
                values << v.mid(1, v.size() - 2);
            } else {
                if (v.contains(u'"') || v.contains(u':')) {
                    Error = QStringLiteral("unquoted parameter value with '\"' or ':'");
                    return false;
                }
                values << v;
            }
        }
        Out.Params.append({pname, values});
    }
    Out.Value = Line.mid(colon + 1);
    return true;
}

// Backslashes escape only backslash, comma, semicolon and n; Separators
// lists the characters that may stand unescaped.
bool VChecksTextEscapes(const QString& Value, const QString& Separators) {
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
        if (c == u'\\') {
            if (i + 1 >= Value.size()) return false;
            // Steps over the escaped character too, so in a\\,b the second backslash starts no new
            // escape and the comma counts as bare.
            const QChar n = Value[++i];
            if (n != u'\\' && n != u',' && n != u';' && n != u'n' && n != u'N') return false;
            continue;
        }
        if ((c == u',' || c == u';') && !Separators.contains(c)) return false;
    }
    return true;
}

int VChecksUnescapedCount(const QString& Value, QChar C) {
    int n = 0;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        // The character after a backslash is skipped, so x\;y;z has one unescaped semicolon.
        if (Value[i] == u'\\') {
            ++i;
            continue;
        }
        if (Value[i] == C) ++n;
    }
    return n;
}

// Joins the values of a repeated parameter: TYPE=HOME;TYPE=pref and TYPE=HOME,pref both give
// HOME,pref.
QString VChecksParamValue(const TVChecksLine& Line, const QString& Name) {
    QStringList values;
    for (const auto& p : Line.Params)
        if (p.first == Name) values += p.second;
    return values.join(u',');
}

void VChecksCard(const QStringList& Lines, int Index, QStringList& Errors) {
    const QString at = QStringLiteral("card %1: ").arg(Index);
    if (Lines.size() < 2 || Lines[1] != u"VERSION:3.0") Errors << at + QStringLiteral("VERSION:3.0 is not the second line");
    int fn = 0, n = 0, uid = 0;
    // The caller hands over BEGIN as the first line and END as the last, so both are left out
    // here. A line that cannot be parsed is reported and the rest still checked.
    for (qsizetype i = 1; i + 1 < Lines.size(); ++i) {
        TVChecksLine line;
        QString error;
        if (!VChecksParse(Lines[i], line, error)) {
            Errors << at + error + QStringLiteral(" in ") + Lines[i].left(60);
            continue;
        }
        const QString& name = line.Name;
        if (name == u"BEGIN" || name == u"END") {
            Errors << at + QStringLiteral("nested card");
            continue;
        }
        if (name == u"FN") ++fn;
        if (name == u"UID") {
            ++uid;
            if (line.Value.isEmpty()) Errors << at + QStringLiteral("empty UID");
        }
        if (name == u"N") {
            ++n;
            // Four separators make five components: Berg;Ann;;; passes with three of them empty.
            if (VChecksUnescapedCount(line.Value, u';') != 4) Errors << at + QStringLiteral("N has not five components");
            if (!VChecksTextEscapes(line.Value, QStringLiteral(";,"))) Errors << at + QStringLiteral("bad escape in N");
        } else if (name == u"ADR") {
            if (VChecksUnescapedCount(line.Value, u';') != 6) Errors << at + QStringLiteral("ADR has not seven components");
            if (!VChecksTextEscapes(line.Value, QStringLiteral(";,"))) Errors << at + QStringLiteral("bad escape in ADR");
        } else if (name == u"ORG") {
            if (!VChecksTextEscapes(line.Value, QStringLiteral(";"))) Errors << at + QStringLiteral("bad escape in ORG");
        } else if (name == u"CATEGORIES" || name == u"NICKNAME") {
            if (!VChecksTextEscapes(line.Value, QStringLiteral(",;"))) Errors << at + QStringLiteral("bad escape in ") + name;
        } else if (name == u"PHOTO") {
            if (VChecksParamValue(line, QStringLiteral("ENCODING")).compare(u"b", Qt::CaseInsensitive) != 0)
                Errors << at + QStringLiteral("PHOTO without ENCODING=b");
            if (VChecksParamValue(line, QStringLiteral("TYPE")).isEmpty()) Errors << at + QStringLiteral("PHOTO without TYPE");
            // Without the abort option, characters outside the alphabet would be skipped and
            // damaged data would pass.
            if (!QByteArray::fromBase64Encoding(line.Value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors))
                Errors << at + QStringLiteral("PHOTO is no Base64");
        } else if (name == u"BDAY" || name == u"X-ANNIVERSARY") {
            // Tests the length and the two hyphens: 1980-03-05 passes, 19800305 does not.
            if (line.Value.size() != 10 || line.Value[4] != u'-' || line.Value[7] != u'-')
                Errors << at + name + QStringLiteral(" is no date");
        } else if (name == u"URL" || name == u"UID") {
            // URIs and identifiers are no text values: no escapes, but no controls either.
            for (const QChar c : line.Value)
                if (c.unicode() < 0x20 || c.unicode() == 0x7F) Errors << at + QStringLiteral("control in ") + name;
        } else if (name != u"VERSION") {
            // Text values (TEL, EMAIL, URL, NOTE, TITLE, X- ...): no unescaped commas. A ";"
            // the card model writes as it stands (its peers join the components again).
            if (!VChecksTextEscapes(line.Value, QStringLiteral(";"))) Errors << at + QStringLiteral("bad escape in ") + name;
        }
    }
    if (fn != 1) Errors << at + QStringLiteral("FN %1 times").arg(fn);
    // A card without any name component carries no N line.
    if (n > 1) Errors << at + QStringLiteral("N %1 times").arg(n);
    if (uid != 1) Errors << at + QStringLiteral("UID %1 times").arg(uid);
}

} // namespace

QString TVCardDocument::Property(int Card, const QString& Name) const {
    if (Card < 0 || Card >= Cards.size()) return QString();
    for (const QString& line : Cards[Card]) {
        qsizetype end = line.size();
        for (qsizetype i = 0; i < line.size(); ++i)
            if (line[i] == u';' || line[i] == u':') {
                end = i;
                break;
            }
        QString name = line.left(end);
        if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) name = name.mid(dot + 1);
        if (name == Name) return line;
    }
    return QString();
}

TVCardDocument CheckVCardDocument(const QByteArray& Bytes) {
    TVCardDocument doc;
    // Empty input gives neither cards nor errors; a caller that expects cards has to look at Cards
    // as well.
    if (Bytes.isEmpty()) return doc;
    if (!VChecksValidUtf8(Bytes)) doc.Errors << QStringLiteral("not UTF-8");
    if (!Bytes.endsWith("\r\n")) doc.Errors << QStringLiteral("does not end with CR LF");
    QStringList lines;
    qsizetype start = 0;
    int lineNo = 0;
    while (start < Bytes.size()) {
        qsizetype end = Bytes.indexOf("\r\n", start);
        // A last line without CR LF is still checked; start then passes the end and the loop
        // stops.
        if (end < 0) end = Bytes.size();
        const QByteArray physical = Bytes.mid(start, end - start);
        ++lineNo;
        if (physical.contains('\r') || physical.contains('\n'))
            doc.Errors << QStringLiteral("line %1: bare CR or LF").arg(lineNo);
        if (physical.size() > 75) doc.Errors << QStringLiteral("line %1: %2 octets").arg(lineNo).arg(physical.size());
        // Each physical line is decoded by itself, so a character split by a fold is reported with
        // its line number.
        if (!VChecksValidUtf8(physical)) doc.Errors << QStringLiteral("line %1: folded inside a UTF-8 character").arg(lineNo);
        const QString text = QString::fromUtf8(physical);
        if (!text.isEmpty() && (text[0] == u' ' || text[0] == u'\t')) {
            // Only one blank or tab is taken off, since a second one belongs to the value.
            if (lines.isEmpty()) doc.Errors << QStringLiteral("line %1: continuation first").arg(lineNo);
            else lines.back() += text.mid(1);
        } else {
            if (text.isEmpty()) doc.Errors << QStringLiteral("line %1: empty").arg(lineNo);
            lines << text;
        }
        start = end + 2;
    }
    QStringList card;
    bool inCard = false;
    for (const QString& line : lines) {
        if (!inCard) {
            if (line != u"BEGIN:VCARD") {
                doc.Errors << QStringLiteral("text outside a card: ") + line.left(40);
                continue;
            }
            inCard = true;
            card = {line};
            continue;
        }
        card << line;
        if (line == u"END:VCARD") {
            // The index is taken before the card is appended, so it counts from 0 as Property
            // does.
            VChecksCard(card, int(doc.Cards.size()), doc.Errors);
            doc.Cards << card;
            inCard = false;
        }
    }
    // Such a card is neither checked line by line nor added to Cards.
    if (inCard) doc.Errors << QStringLiteral("last card without END:VCARD");
    return doc;
}

} // namespace vexatest
