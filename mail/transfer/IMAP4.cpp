/*
 * Speaks the client side of IMAP over a line-based mail connection: it builds tagged commands,
 * reads the answers and turns them into flags, UIDs, headers, messages and mailbox lists. Most
 * commands go through SendCmd, which writes under a fresh tag and gathers untagged lines up to the
 * tagged completion, while message downloads read line by line and fetch the literal bytes
 * themselves. The free routines parse FETCH lines and encode mailbox names, strings, flags, dates
 * and search keys for both paths. FConnectionState gates the commands: Connect comes first, then
 * Login or Authenticate, then a selected mailbox for everything addressed by UID. One connection
 * carries one command at a time, so an answer has to be read to its end before the next command is
 * sent.
 */
#include "mail/transfer/IMAP4.h"
#include "mail/model/Message.h"

#include "core/settings/Folders.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "mail/transfer/MailErrors.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <poll.h>
#include <set>
#include <unordered_set>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A line longer than this without a literal ends the connection.
constexpr qsizetype MaxIMAPLine = 1024 * 1024;

// Fixed English names, because the protocol's dates must not follow the user's locale.
const char* const IMAPMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Message of the exception HandleUntagged throws when the server says BYE without a logout having
// been asked for.
const QString GracefulText =
    QStringLiteral("Server has gracefully disconnected you, possibly because the connection was idle for too long.");

// Texts of the language file for the failures a user sees.
constexpr int TextNoStartTLS = 17201;

// The fallback covers a language file that yields an empty text for this id, so the user still
// sees a reason.
QString IMAPLangText(int id, const QString& fallback) {
    const QString text = GetLangStr(id);
    return text.isEmpty() ? fallback : text;
}

// Throws instead of returning 0, so a garbled number is never mistaken for a real zero.
// ParseIMAPFetchLine also calls it just for this check and keeps the text.
qint32 IMAPToInt32(const QByteArray& text) {
    bool ok = false;
    const qint32 value = text.toInt(&ok);
    if (!ok) throw EMailConvertError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(text)));
    return value;
}

// UIDs are unsigned 32-bit numbers: those above 2^31 are valid too.
qint64 IMAPToUID(const QByteArray& text) {
    bool ok = false;
    // Read as 64 bits first so that the range can be tested: 4294967295 passes, 4294967296 throws.
    const qulonglong value = text.toULongLong(&ok);
    if (!ok || value > 0xFFFFFFFFull)
        throw EMailConvertError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(text)));
    return qint64(value);
}

// Reads the tokens of a response line whose literals are inlined as
// "{n}" CR LF and the n bytes.
class TIMAPReader {
public:
    explicit TIMAPReader(const QByteArray& text, qsizetype pos = 0) : FTextP(&text), FPos(pos) {}
    // Blanks are skipped first, so a text with nothing but blanks left counts as finished.
    bool AtEnd() {
        SkipBlanks();
        return FPos >= FTextP->size();
    }
    // Returns a zero byte at the end of the text, which matches none of the delimiters the callers
    // compare with, so they need no separate length check.
    char Peek() {
        SkipBlanks();
        return FPos < FTextP->size() ? (*FTextP)[FPos] : '\0';
    }
    void Skip() { ++FPos; }
    qsizetype Pos() const { return FPos; }
    // An atom, up to a blank, parenthesis or bracket end; with brackets, a
    // section such as BODY[HEADER.FIELDS (A B)] stays whole.
    QByteArray Atom(bool sections = false) {
        SkipBlanks();
        const qsizetype start = FPos;
        int depth = 0;
        while (FPos < FTextP->size()) {
            const char c = (*FTextP)[FPos];
            // Brackets are counted only for item names; while the depth is above zero, blanks and
            // parentheses belong to the atom.
            if (sections && c == '[') ++depth;
            if (sections && c == ']' && depth > 0) {
                --depth;
                ++FPos;
                continue;
            }
            // The delimiter is not consumed. An atom that starts on one comes back empty with the
            // position unchanged, so a loop over atoms has to step on by itself or it never ends.
            if (depth == 0 && (c == ' ' || c == '(' || c == ')' || c == '\r' || c == '\n')) break;
            if (!sections && (c == ']')) break;
            ++FPos;
        }
        return FTextP->mid(start, FPos - start);
    }
    // A string (quoted, literal or atom); IsNil set for NIL. A literal at
    // the very end of the text (not inlined) sets LiteralCount instead.
    QByteArray String(bool* isNil = nullptr, qint64* literalCount = nullptr) {
        SkipBlanks();
        if (isNil) *isNil = false;
        if (FPos >= FTextP->size()) return {};
        const char c = (*FTextP)[FPos];
        if (c == '"') {
            QByteArray out;
            ++FPos;
            while (FPos < FTextP->size() && (*FTextP)[FPos] != '"') {
                // A backslash makes the next character plain text: the wire form "a\"b" is read as
                // a"b.
                if ((*FTextP)[FPos] == '\\' && FPos + 1 < FTextP->size()) ++FPos;
                out += (*FTextP)[FPos++];
            }
            // Steps over the closing quote. If the quote is missing, the position ends up past the
            // text, which the other methods treat as the end because they compare by range and not
            // for equality.
            ++FPos;
            return out;
        }
        if (c == '{') {
            const qsizetype close = FTextP->indexOf('}', FPos);
            if (close < 0) throw EIMAPProtocolError(QStringLiteral("A literal without its closing brace"));
            QByteArray digits = FTextP->mid(FPos + 1, close - FPos - 1);
            // A plus sign, as in {12+}, marks a literal sent without waiting for a continuation;
            // the count before it is read the same way.
            if (digits.endsWith('+')) digits.chop(1);
            bool ok = false;
            const qint64 n = digits.toLongLong(&ok);
            // Counts beyond INT_MAX are refused here, before the number is used as a length.
            if (!ok || n < 0 || n > INT_MAX)
                throw EMailConvertError(
                    QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(digits)));
            FPos = close + 1;
            // With nothing after the brace the bytes are still on the connection. The count is
            // handed out and the caller has to read that many bytes before it reads another line.
            if (FPos >= FTextP->size()) {
                if (literalCount) *literalCount = n;
                return {};
            }
            // ReadResponseLine puts this line break between the count and the inlined bytes; it is
            // not part of the n bytes.
            if (FTextP->mid(FPos, 2) == "\r\n") FPos += 2;
            const QByteArray out = FTextP->mid(FPos, n);
            FPos += n;
            return out;
        }
        const QByteArray atom = Atom();
        // Set for the bare atom only: a quoted "NIL" has returned above and stays an ordinary
        // string.
        if (isNil && atom.compare("NIL", Qt::CaseInsensitive) == 0) *isNil = true;
        return atom;
    }
    // A parenthesised list as its text without the outer parentheses.
    QByteArray List() {
        SkipBlanks();
        // A value that is no list is read as a string, so the caller gets its text and the
        // position still moves past it.
        if (FPos >= FTextP->size() || (*FTextP)[FPos] != '(') return String();
        const qsizetype start = ++FPos;
        int depth = 1;
        bool quoted = false;
        while (FPos < FTextP->size()) {
            const char c = (*FTextP)[FPos];
            if (quoted) {
                // Skips the escaped character too, so that \" inside a quoted string does not end
                // it and a parenthesis after it is not counted.
                if (c == '\\') ++FPos;
                else if (c == '"') quoted = false;
            } else if (c == '"') {
                quoted = true;
            } else if (c == '{') {
                // An inlined literal inside a list.
                TIMAPReader inner(*FTextP, FPos);
                // The literal's bytes may hold quotes and parentheses of their own, so a second
                // reader jumps over them as a block and hands back its position. At the end of the
                // text the position then equals the size and the loop stops.
                qint64 pending = -1;
                inner.String(nullptr, &pending);
                FPos = inner.Pos();
                continue;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0) break;
            }
            ++FPos;
        }
        const QByteArray out = FTextP->mid(start, FPos - start);
        // Steps over the closing parenthesis, so the next read starts behind the list; an unclosed
        // list leaves the position at the end.
        if (FPos < FTextP->size()) ++FPos;
        return out;
    }
    // Skips one value of any kind.
    void SkipValue() {
        if (Peek() == '(') List();
        else String();
    }

private:
    void SkipBlanks() {
        while (FPos < FTextP->size() && (*FTextP)[FPos] == ' ') ++FPos;
    }
    // Points at the caller's text and keeps no copy: the text must outlive the reader, so a
    // temporary must not be passed. A pointer rather than a reference lets ParseIMAPFetchLine
    // assign a new reader to an old one.
    const QByteArray* FTextP;
    qsizetype FPos;
};

// True when Word is Lower (an ASCII lower-case name) in any letter case.
bool IMAPWordIs(QByteArrayView Word, QByteArrayView Lower) {
    // Unequal lengths end the comparison at once; the loop below may then index both views with
    // the same number.
    if (Word.size() != Lower.size()) return false;
    for (qsizetype i = 0; i < Word.size(); ++i) {
        char c = Word[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != Lower[i]) return false;
    }
    return true;
}

// Takes the inside of a flag list, for example "\Seen \Flagged", and gives mfSeen with mfFlagged.
// Words without a bit here, such as keywords, are passed over; callers keep them through FlagsStr.
TIdMessageFlags IMAPFlagBits(QByteArrayView text) {
    TIdMessageFlags bits = 0;
    // Word by word in place: a listing has one list per message.
    qsizetype start = 0;
    // The bound includes the size itself, which yields one empty word for an empty text or a
    // trailing blank. It matches no flag, and start then moves past the size and ends the loop.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(' ', start);
        if (end < 0) end = text.size();
        const QByteArrayView f = text.sliced(start, end - start);
        if (IMAPWordIs(f, "\\answered")) bits |= mfAnswered;
        else if (IMAPWordIs(f, "\\flagged")) bits |= mfFlagged;
        else if (IMAPWordIs(f, "\\deleted")) bits |= mfDeleted;
        else if (IMAPWordIs(f, "\\draft")) bits |= mfDraft;
        else if (IMAPWordIs(f, "\\seen")) bits |= mfSeen;
        else if (IMAPWordIs(f, "\\recent")) bits |= mfRecent;
        start = end + 1;
    }
    return bits;
}

// True for printable ASCII other than the characters that would end or alter an atom in a command.
// Bytes from 0x7F up fail as well, so anything passing can be sent as one byte.
bool IMAPAtomChar(QChar c) {
    const ushort u = c.unicode();
    if (u <= 0x20 || u >= 0x7F) return false;
    return !QByteArrayView("(){%*\"\\]").contains(char(u));
}

// The first word of a response line after "* " or the tag, and the rest.
QByteArray IMAPWordAt(const QByteArray& line, qsizetype& pos) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const qsizetype start = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    // Leaves pos on the blank after the word or at the end of the line, so repeated calls walk
    // through the words; past the last one the result is empty.
    return line.mid(start, pos - start);
}

// The same word as a view into the line, for tests that keep nothing.
QByteArrayView IMAPWordViewAt(const QByteArray& line, qsizetype& pos) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const qsizetype start = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    // The view is valid only as long as the line lives unchanged.
    return QByteArrayView(line).sliced(start, pos - start);
}

// A mailbox name for a command: modified UTF-7, then quoted.
QByteArray IMAPMailboxArg(const QString& name) {
    return IMAPQuoteString(IMAPEncodeMailboxName(name));
}

// Recognises "* 12 FETCH ..." in any letter case. The number has to be checked too: "* OK FETCH
// ..." is a status text and no message data.
bool IMAPIsFetchLine(const QByteArray& line) {
    if (!line.startsWith("* ")) return false;
    qsizetype pos = 2;
    const QByteArrayView number = IMAPWordViewAt(line, pos);
    if (number.isEmpty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return IMAPWordIs(IMAPWordViewAt(line, pos), "fetch");
}

// The literal count a line ends with, or -1.
qint64 IMAPTrailingLiteral(const QByteArray& line) {
    if (!line.endsWith('}')) return -1;
    const qsizetype open = line.lastIndexOf('{');
    if (open < 0) return -1;
    // Takes what stands between the last opening brace and the final one: for "BODY[] {42}" that
    // is 42.
    QByteArray digits = line.mid(open + 1, line.size() - open - 2);
    if (digits.endsWith('+')) digits.chop(1);
    if (digits.isEmpty()) return -1;
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    // Something like "{abc}" at the end of a line throws instead of being passed over. Without a
    // usable count the reader could not tell data bytes from the next response line.
    if (!ok || n < 0 || n > INT_MAX)
        throw EMailConvertError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(digits)));
    return n;
}

// The common line of a listing, "* 12 FETCH (UID 345 FLAGS (\\Seen))", read
// in place: true when Line has just that form (single blanks, only UID and
// FLAGS items, a flag list without quotes, literals or inner lists, the
// closing parenthesis last) and Out is filled as the general reading fills
// it. False leaves the line to the general reading.
bool IMAPReadPlainFetchLine(const QByteArray& Line, TIMAPLineStruct& Out) {
    // Works on views and one index, so a listing of many messages costs few allocations. On false,
    // Out may be half filled; ParseIMAPFetchLine clears it before the general reading.
    const QByteArrayView l(Line);
    const qsizetype n = l.size();
    qsizetype p = 0;
    const auto at = [&](char c) { return p < n && l[p] == c; };
    // Up to nine digits: the value fits without a range check.
    const auto digits = [&](QByteArrayView& Text, qint64& Value) {
        const qsizetype start = p;
        Value = 0;
        while (p < n && l[p] >= '0' && l[p] <= '9' && p - start < 10) Value = Value * 10 + (l[p++] - '0');
        // The loop above takes at most ten digits and the check below accepts nine, so 999999999
        // passes while a UID such as 4294967295 goes to the general reading, which checks the
        // range.
        Text = l.sliced(start, p - start);
        return p > start && p - start <= 9;
    };
    if (!l.startsWith("* ")) return false;
    p = 2;
    QByteArrayView text;
    qint64 value = 0;
    if (!digits(text, value) || !at(' ')) return false;
    Out.MessageNumber = qint32(value);
    ++p;
    // Seven characters are needed from here: the five letters of the word, a blank and the opening
    // parenthesis. The length test comes first because the accesses after it are unchecked.
    if (n - p < 7 || !IMAPWordIs(l.sliced(p, 5), "fetch") || l[p + 5] != ' ' || l[p + 6] != '(') return false;
    p += 7;
    for (;;) {
        const qsizetype start = p;
        while (p < n && ((l[p] >= 'A' && l[p] <= 'Z') || (l[p] >= 'a' && l[p] <= 'z'))) ++p;
        const QByteArrayView name = l.sliced(start, p - start);
        if (!at(' ')) return false;
        ++p;
        if (IMAPWordIs(name, "uid")) {
            if (!digits(text, value)) return false;
            Out.Items.append(QStringLiteral("UID"));
            Out.UID = QString::fromLatin1(text);
        } else if (IMAPWordIs(name, "flags")) {
            if (!at('(')) return false;
            const qsizetype open = ++p;
            while (p < n && l[p] != ')') {
                const char c = l[p];
                // These characters mean nesting, quoting or a literal, where the first closing
                // parenthesis need not be the end of the list.
                if (c == '(' || c == '"' || c == '{' || c == '\r' || c == '\n') return false;
                ++p;
            }
            if (!at(')')) return false;
            const QByteArrayView flags = l.sliced(open, p - open);
            ++p;
            Out.Items.append(QStringLiteral("FLAGS"));
            Out.FlagsStr = QString::fromUtf8(flags);
            Out.Flags = IMAPFlagBits(flags);
            Out.HasFlags = true;
        } else {
            return false;
        }
        if (at(' ')) {
            ++p;
            continue;
        }
        // The closing parenthesis must be the very last byte. A line that goes on, or that ends in
        // a literal count, is therefore left to the general reading.
        return at(')') && p + 1 == n;
    }
}

} // namespace

// --- Free routines -----------------------------------------------------------------

bool ParseIMAPFetchLine(const QByteArray& Line, TIMAPLineStruct& Out, const QStringList& Required, bool Continuation) {
    // The names met are upper case already.
    const auto hasRequired = [&] {
        // Required names are compared with those collected in Items, so an item counts as present
        // as soon as its name was met, whatever its value.
        for (const QString& item : Required)
            if (!Out.Items.contains(item, Qt::CaseInsensitive)) return false;
        return true;
    };
    if (!Continuation) {
        // Every fresh line starts from an empty result, so callers may reuse one struct for a
        // whole listing. A continuation keeps what the first part gave.
        Out = TIMAPLineStruct();
        if (IMAPReadPlainFetchLine(Line, Out)) return hasRequired();
        // Cleared again because the quick reading may have added items before it gave up; they
        // would otherwise be listed twice.
        Out = TIMAPLineStruct();
    }
    TIMAPReader r(Line);
    if (!Continuation) {
        if (!IMAPIsFetchLine(Line)) return false;
        qsizetype pos = 2;
        Out.MessageNumber = IMAPToInt32(IMAPWordAt(Line, pos));
        // Called only to move pos over the word FETCH, so that the reader starts at the
        // parenthesis.
        IMAPWordViewAt(Line, pos);
        r = TIMAPReader(Line, pos);
        if (r.Peek() != '(') return false;
        r.Skip();
    } else {
        // Forgets the count of the literal just read. If the rest of the answer holds no further
        // literal, it stays -1.
        Out.ByteCount = -1;
    }
    // Works through name and value pairs. For "UID 77 FLAGS (\Seen) BODY[] {2048}" it stores the
    // UID and flags, then meets the literal and stops with ByteCount 2048; the text after those
    // bytes is given back later as a continuation.
    while (!r.AtEnd() && r.Peek() != ')') {
        const QByteArray name = r.Atom(true).toUpper();
        if (name.isEmpty()) {
            r.Skip(); // a stray character: the line is not ours to judge further
            continue;
        }
        // The common names are kept as constants: a listing names them on every line.
        if (name == "FLAGS") Out.Items.append(QStringLiteral("FLAGS"));
        else if (name == "UID") Out.Items.append(QStringLiteral("UID"));
        else Out.Items.append(QString::fromLatin1(name));
        if (name == "FLAGS") {
            const QByteArray flags = r.List();
            Out.FlagsStr = QString::fromUtf8(flags);
            Out.Flags = IMAPFlagBits(flags);
            Out.HasFlags = true;
        } else if (name == "UID") {
            const QByteArray uid = r.Atom();
            // Called for its exception alone: a UID outside 32 bits is refused here, and the text
            // is stored as received.
            IMAPToUID(uid);
            Out.UID = QString::fromLatin1(uid);
        } else if (name == "RFC822.SIZE") {
            const QByteArray size = r.Atom();
            IMAPToInt32(size);
            Out.IMAPValue = QString::fromLatin1(size);
        } else if (r.Peek() == '(') {
            // A list under a name that is not handled is read and dropped, so that its inner words
            // are not taken for item names.
            r.List();
        } else {
            qint64 count = -1;
            r.String(nullptr, &count);
            if (count >= 0) {
                // A count of zero or more means the value is still to be read from the connection;
                // nothing on this line can follow it.
                Out.ByteCount = count;
                break;
            }
        }
    }
    return hasRequired();
}

void ClearMessageInfoList(TMessageInfoList& List) {
    List.clear();
}

// Builds the date for APPEND, for example " 5-Mar-2024 09:07:00 +0530": the day is padded with a
// blank to two places, as the protocol asks, and the zone is the local offset on that very date.
QString FormatIMAPInternalDate(TDateTime DateTime) {
    const QDateTime local = DateTime.ToQDateTime();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DateTime.DecodeDate(year, month, day);
    DateTime.DecodeTime(hour, minute, second, msec);
    const int offset = local.isValid() ? local.offsetFromUtc() : 0;
    // The sign is taken off first, so hours and minutes come from a positive number: -12600
    // seconds give 3 and 30, written as -0330.
    const int absOffset = offset < 0 ? -offset : offset;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                             .arg(absOffset / 3600, 2, 10, QLatin1Char('0'))
                             .arg((absOffset % 3600) / 60, 2, 10, QLatin1Char('0'));
    // The zone goes in last and as one finished text; the month index is clamped so that it stays
    // inside the table.
    return QStringLiteral("%1-%2-%3 %4:%5:%6 %7")
        .arg(day, 2, 10, QLatin1Char(' '))
        .arg(QLatin1String(IMAPMonthNames[qBound(1, month, 12) - 1]))
        .arg(year)
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'))
        .arg(zone);
}

// Modified UTF-7: printable ASCII stands for itself, an ampersand becomes "&-", and runs of other
// characters become base64 of their UTF-16 bytes. For é the bytes 00 E9 give "AOk=", written as
// "&AOk-".
QByteArray IMAPEncodeMailboxName(const QString& Name) {
    QByteArray out;
    QByteArray pending; // UTF-16 big-endian bytes of the run being encoded
    auto flush = [&] {
        if (pending.isEmpty()) return;
        QByteArray b64 = pending.toBase64(QByteArray::OmitTrailingEquals);
        // The slash is a common hierarchy separator in mailbox names, so this base64 variant uses
        // a comma instead; IMAPDecodeMailboxName turns it back.
        b64.replace('/', ',');
        out += '&' + b64 + '-';
        pending.clear();
    };
    for (QChar c : Name) {
        const ushort u = c.unicode();
        if (u >= 0x20 && u <= 0x7E) {
            // The pending run must be written before the plain character, or the order of the name
            // would change.
            flush();
            if (u == '&') out += "&-";
            else out += char(u);
        } else {
            // A character outside the basic plane arrives as two surrogate units; both land in the
            // same run, high byte first.
            pending += char(u >> 8);
            pending += char(u & 0xFF);
        }
    }
    // Needed for a name that ends in an encoded run.
    flush();
    return out;
}

// Reverses IMAPEncodeMailboxName: "&AOk-" becomes é and "&-" a plain ampersand. The loop above the
// pairs takes whole 16-bit units and drops an odd byte at the end.
QString IMAPDecodeMailboxName(const QByteArray& Wire) {
    QString out;
    qsizetype i = 0;
    while (i < Wire.size()) {
        const char c = Wire[i];
        if (c != '&') {
            out += QChar::fromLatin1(c);
            ++i;
            continue;
        }
        const qsizetype end = Wire.indexOf('-', i + 1);
        if (end < 0) return QString::fromUtf8(Wire); // not modified UTF-7: taken as it came
        if (end == i + 1) {
            out += u'&';
        } else {
            QByteArray b64 = Wire.mid(i + 1, end - i - 1);
            b64.replace(',', '/');
            const QByteArray utf16 = QByteArray::fromBase64(b64);
            for (qsizetype k = 0; k + 1 < utf16.size(); k += 2)
                out += QChar(ushort((uchar(utf16[k]) << 8) | uchar(utf16[k + 1])));
        }
        i = end + 1;
    }
    return out;
}

// Chooses between two wire forms. Line breaks, zero bytes and 8-bit bytes are not allowed in a
// quoted string, so a value holding one becomes a literal: é in UTF-8 gives {2}, a line break and
// its two bytes. WriteCommand later splits the command at that point.
QByteArray IMAPQuoteString(const QByteArray& Value) {
    const bool literal = std::any_of(Value.begin(), Value.end(), [](char c) {
        return c == '\r' || c == '\n' || c == '\0' || (uchar(c) & 0x80);
    });
    if (literal) return '{' + QByteArray::number(Value.size()) + "}\r\n" + Value;
    QByteArray out = "\"";
    for (char c : Value) {
        // Quote and backslash are the two characters that need an escape: a"b is sent as "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// Filters a blank-separated list down to flags that can stand in a command: "\Seen foo(bar Done"
// comes back as "\Seen Done". The dropped ones raise no error, so the result may be empty.
QString IMAPValidFlags(const QString& Flags) {
    QStringList kept;
    for (const QString& flag : Flags.split(u' ', Qt::SkipEmptyParts)) {
        // Names beyond ASCII are encoded like mailbox names, which makes them valid atoms instead
        // of losing them.
        const QString f = QString::fromLatin1(IMAPEncodeMailboxName(flag));
        // One leading backslash marks a system flag and is set aside for the check; a second one
        // fails it.
        const QStringView atom = f.startsWith(u'\\') ? QStringView(f).mid(1) : QStringView(f);
        if (atom.isEmpty() || !std::all_of(atom.begin(), atom.end(), IMAPAtomChar)) continue;
        kept.append(f);
    }
    return kept.join(u' ');
}

namespace {

struct TIMAPSearchKeyName {
    TIMAPSearchKey Key;
    const char* Name;
    char Kind; // s string, d date, n size, u UID set, k keyword, '-' none
};

// One table drives three routines: the search command, EncodeIMAPSearchKeys and
// DecodeIMAPSearchKeys. Kind selects the field that carries the value: Date for d, Size for n,
// Text for s, u and k. The names go to the server and into the encoded text, so a renamed entry
// makes earlier text undecodable.
constexpr TIMAPSearchKeyName IMAPSearchKeyNames[] = {
    {skAll, "ALL", '-'},           {skAnswered, "ANSWERED", '-'},     {skBcc, "BCC", 's'},
    {skBefore, "BEFORE", 'd'},     {skBody, "BODY", 's'},             {skCc, "CC", 's'},
    {skDeleted, "DELETED", '-'},   {skDraft, "DRAFT", '-'},           {skFlagged, "FLAGGED", '-'},
    {skFrom, "FROM", 's'},         {skKeyword, "KEYWORD", 'k'},       {skLarger, "LARGER", 'n'},
    {skNew, "NEW", '-'},           {skOld, "OLD", '-'},               {skOn, "ON", 'd'},
    {skRecent, "RECENT", '-'},     {skSeen, "SEEN", '-'},             {skSentBefore, "SENTBEFORE", 'd'},
    {skSentOn, "SENTON", 'd'},     {skSentSince, "SENTSINCE", 'd'},   {skSince, "SINCE", 'd'},
    {skSmaller, "SMALLER", 'n'},   {skSubject, "SUBJECT", 's'},       {skText, "TEXT", 's'},
    {skTo, "TO", 's'},             {skUID, "UID", 'u'},               {skUnanswered, "UNANSWERED", '-'},
    {skUndeleted, "UNDELETED", '-'}, {skUndraft, "UNDRAFT", '-'},     {skUnflagged, "UNFLAGGED", '-'},
    {skUnKeyword, "UNKEYWORD", 'k'}, {skUnseen, "UNSEEN", '-'},
};

// Null for a key without an entry; IMAPSearchCriteria then throws, while EncodeIMAPSearchKeys
// leaves the key out.
const TIMAPSearchKeyName* IMAPSearchKeyByKey(TIMAPSearchKey Key) {
    for (const auto& k : IMAPSearchKeyNames)
        if (k.Key == Key) return &k;
    return nullptr;
}

// Expects the bare name in front of the colon, in any letter case.
const TIMAPSearchKeyName* IMAPSearchKeyByName(QStringView Name) {
    for (const auto& k : IMAPSearchKeyNames)
        if (Name.compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0) return &k;
    return nullptr;
}

// "5-Mar-2024" with the English month names the protocol uses.
QByteArray IMAPSearchDate(const QDate& Date) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Needs a valid date, since the month is used as an index without a check; IMAPSearchCriteria
    // tests that first.
    return QByteArray::number(Date.day()) + '-' + months[Date.month() - 1] + '-' + QByteArray::number(Date.year());
}

// Checks the characters, not the meaning: "1:5,9,*" passes, while an empty text or one with a
// blank or line break fails, so the set cannot run into the next criterion. The test below 128 is
// there because isDigit accepts digits of other scripts.
bool IMAPIsUIDSet(const QString& Set) {
    if (Set.isEmpty()) return false;
    for (QChar c : Set)
        if (!(c.isDigit() && c.unicode() < 128) && c != u',' && c != u':' && c != u'*') return false;
    return true;
}

} // namespace

// Joins the keys with blanks, which the protocol reads as "and": FROM with "bob" plus SEEN gives
// FROM "bob" SEEN. Utf8 is set when a text value holds an 8-bit byte, and the caller then has to
// name the charset. A missing or malformed value throws before anything is sent.
QByteArray IMAPSearchCriteria(const TIMAPSearchRecArray& Keys, bool& Utf8) {
    Utf8 = false;
    QByteArrayList parts;
    for (const TIMAPSearchRec& rec : Keys) {
        const TIMAPSearchKeyName* key = IMAPSearchKeyByKey(rec.SearchKey);
        if (!key) throw EMailConvertError(QStringLiteral("Unknown search key %1").arg(int(rec.SearchKey)));
        QByteArray part = key->Name;
        switch (key->Kind) {
        case 's': {
            const QByteArray value = rec.Text.toUtf8();
            if (std::any_of(value.begin(), value.end(), [](char c) { return uchar(c) & 0x80; })) Utf8 = true;
            part += ' ' + IMAPQuoteString(value);
            break;
        }
        case 'd':
            if (!rec.Date.isValid()) throw EMailConvertError(QStringLiteral("A search date is missing"));
            part += ' ' + IMAPSearchDate(rec.Date);
            break;
        case 'n':
            if (rec.Size < 0) throw EMailConvertError(QStringLiteral("A search size is negative"));
            part += ' ' + QByteArray::number(rec.Size);
            break;
        case 'u':
            if (!IMAPIsUIDSet(rec.Text)) throw EMailConvertError(QStringLiteral("Invalid UID set: %1").arg(rec.Text));
            part += ' ' + rec.Text.toLatin1();
            break;
        case 'k': {
            // A keyword is a flag atom; anything else could end the command.
            const QString keyword = rec.Text.trimmed();
            if (keyword.isEmpty() || keyword.startsWith(u'\\') || IMAPValidFlags(keyword) != keyword)
                throw EMailConvertError(QStringLiteral("Invalid keyword: %1").arg(rec.Text));
            part += ' ' + keyword.toLatin1();
            break;
        }
        default:
            break;
        }
        parts.append(part);
    }
    // A search command needs at least one criterion; no keys at all mean every message.
    return parts.isEmpty() ? QByteArray("ALL") : parts.join(' ');
}

// Writes the keys as "NAME:value" joined by semicolons, for example "SUBJECT:a%3Bb;SEEN:". Percent
// encoding turns semicolons and colons inside texts into %3B and %3A, and that is what makes
// splitting at these characters reliable.
QString EncodeIMAPSearchKeys(const TIMAPSearchRecArray& Keys) {
    QStringList parts;
    for (const TIMAPSearchRec& rec : Keys) {
        const TIMAPSearchKeyName* key = IMAPSearchKeyByKey(rec.SearchKey);
        if (!key) continue;
        QString value;
        switch (key->Kind) {
        // An invalid date becomes an empty value, which DecodeIMAPSearchKeys refuses.
        case 'd': value = rec.Date.isValid() ? rec.Date.toString(Qt::ISODate) : QString(); break;
        case 'n': value = QString::number(rec.Size); break;
        case '-': break;
        default: value = QString::fromLatin1(QUrl::toPercentEncoding(rec.Text)); break;
        }
        parts.append(QLatin1String(key->Name) + u':' + value);
    }
    return parts.join(u';');
}

bool DecodeIMAPSearchKeys(const QString& Text, TIMAPSearchRecArray& Keys) {
    // Keys is emptied first and filled part by part, so after a false result it may hold the parts
    // read before the faulty one. An empty text is refused too.
    Keys.clear();
    if (Text.isEmpty()) return false;
    for (const QString& part : Text.split(u';')) {
        const qsizetype colon = part.indexOf(u':');
        if (colon < 0) return false;
        const TIMAPSearchKeyName* key = IMAPSearchKeyByName(QStringView(part).left(colon));
        if (!key) return false;
        const QString value = part.mid(colon + 1);
        TIMAPSearchRec rec;
        rec.SearchKey = key->Key;
        bool ok = true;
        switch (key->Kind) {
        case 'd':
            rec.Date = QDate::fromString(value, Qt::ISODate);
            ok = rec.Date.isValid();
            break;
        case 'n':
            rec.Size = value.toLongLong(&ok);
            break;
        case '-': break;
        default: rec.Text = QString::fromUtf8(QByteArray::fromPercentEncoding(value.toLatin1())); break;
        }
        if (!ok) return false;
        Keys.push_back(std::move(rec));
    }
    return true;
}

QString SupportEMailAddress() {
    QString host = QUrl(WebsiteURL).host();
    if (host.startsWith(QLatin1String("www."))) host.remove(0, 4);
    return host.isEmpty() ? QString() : QStringLiteral("support@") + host;
}

TMailProxy MailProxyFromSettings() {
    TMailProxy proxy;
    const int type = UIValues::Proxy::Type.Get();
    const QString host = UIValues::Proxy::Host.Get();
    // With no host set, or with a type other than these two, the default-constructed proxy is
    // returned and the remaining settings are not read.
    if (host.isEmpty() || (type != 2 && type != 3)) return proxy;
    proxy.Type = type;
    proxy.Host = host;
    proxy.Port = UIValues::Proxy::Port.Get();
    proxy.Username = UIValues::Proxy::Username.Get();
    proxy.Password = UIValues::Proxy::Password.Get();
    return proxy;
}

// --- The client ------------------------------------------------------------------

TIMAP4::TIMAP4() : TMailConnection(QStringLiteral("IMAP"), 143) {
    // The event descriptor lets InterruptIdle wake the poll in Idle. It is non-blocking so that
    // draining it cannot hang. If creation fails it is negative; the other uses test for that, and
    // poll ignores negative descriptors.
    FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TIMAP4::~TIMAP4() {
    // Closes the socket without a LOGOUT; a polite end needs Disconnect beforehand.
    CloseSocket();
    if (FWakeFd >= 0) ::close(FWakeFd);
}

QString TIMAP4::LastCmdText() const {
    return (FLastCmdResult.Code + u' ' + FLastCmdResult.Text).trimmed();
}

// A BYE or a reported break makes this false even while the socket itself still looks connected.
bool TIMAP4::Connected() const {
    return FSocket && FSocket->state() == QAbstractSocket::ConnectedState &&
           FConnectionState != csUnexpectedlyDisconnected;
}

void TIMAP4::ConnectionBroken() {
    // In csAny no session exists, before the greeting or after a logout, so a closing connection
    // is no surprise there and the state stays.
    if (FConnectionState != csAny) FConnectionState = csUnexpectedlyDisconnected;
}

void TIMAP4::RaiseLineTooLong(qsizetype Max) {
    throw EIMAPProtocolError(QStringLiteral("The server sent a line longer than %1 bytes").arg(Max));
}

// Resets the session, reads the greeting and, where asked for, moves to TLS. It ends before any
// login: credentials are sent by Login or Authenticate, after the STARTTLS step has succeeded or
// thrown.
void TIMAP4::Connect() {
    FCapabilities.clear();
    FConnectionState = csAny;
    FSelected.clear();
    // Drops an interruption meant for an earlier connection, which would otherwise end the first
    // Idle at once.
    FIdleInterrupt.store(false);
    OpenSocket();
    const QByteArray greeting = ReadLn();
    if (greeting.startsWith("* BYE")) {
        FConnectionState = csUnexpectedlyDisconnected;
        throw EMailClosedGracefully(QString::fromUtf8(greeting.mid(6)));
    }
    // PREAUTH means the server already knows the user. Login and Authenticate then throw, because
    // both ask for csNonAuthenticated.
    if (greeting.startsWith("* PREAUTH")) FConnectionState = csAuthenticated;
    else if (greeting.startsWith("* OK")) FConnectionState = csNonAuthenticated;
    else throw EIMAPProtocolError(QStringLiteral("Not an IMAP greeting: %1").arg(QString::fromUtf8(greeting.left(200))));
    ParseCapabilities(greeting);
    // Many servers list their capabilities in the greeting, which saves this round trip.
    if (FCapabilities.isEmpty()) Capability();
    if (UseTLS == 1) {
        if (!HasCapability(QStringLiteral("STARTTLS")))
            throw EMailTLSError(IMAPLangText(
                TextNoStartTLS, QStringLiteral("The server does not offer STARTTLS; the login is refused so that the "
                                               "password does not travel in the clear.")));
        StartTLS();
    }
}

void TIMAP4::StartTLS() {
    const TIMAPCmdResult r = SendCmd("STARTTLS");
    if (r.Code != QLatin1String("OK"))
        throw EMailTLSError(QStringLiteral("STARTTLS refused: %1").arg(LastCmdText()));
    // The handshake may start only once the tagged OK has been read, because the next bytes on the
    // wire belong to TLS.
    StartSocketTLS();
    // Capabilities learnt before TLS are forgotten.
    FCapabilities.clear();
    // Asked again because a server may offer other things once encrypted, such as further login
    // methods.
    Capability();
}

void TIMAP4::InterruptIdle() {
    // The flag is set before the wake-up, so that Idle finds it when poll returns. It stays set
    // until an Idle consumes it or Connect clears it: an interruption while nothing waits ends the
    // next wait. Neither the socket nor the command state is touched.
    FIdleInterrupt.store(true);
    const quint64 one = 1;
    if (FWakeFd >= 0) (void)!::write(FWakeFd, &one, sizeof one);
}

void TIMAP4::Disconnect() {
    if (!FSocket) return;
    try {
        // LOGOUT is sent only within a running session. Its failure is logged and not passed on,
        // so the socket is closed in every case.
        if (Connected() && FConnectionState != csAny) Logout();
    } catch (const std::exception& e) {
        Log(QStringLiteral("IMAP: logout failed: %1").arg(QString::fromUtf8(e.what())));
    }
    CloseSocket();
    FConnectionState = csAny;
    FSelected.clear();
}

QByteArray TIMAP4::NextTag() {
    // Gives C1, C2 and so on. Authenticate and Idle rebuild the running command's tag from
    // FCmdCounter, so no new tag may be drawn before they have finished.
    return 'C' + QByteArray::number(++FCmdCounter);
}

// Throws before anything is written, so a command in the wrong state leaves the connection as it
// was.
void TIMAP4::CheckState(std::initializer_list<TIdIMAP4ConnectionState> Allowed) const {
    if (std::find(Allowed.begin(), Allowed.end(), FConnectionState) == Allowed.end())
        throw EIMAPConnectionStateError(QStringLiteral("You must be in a different state to use this command."));
}

void TIMAP4::WriteLine(const QByteArray& Line, const QString& LogText) {
    WriteRaw(Line + "\r\n");
    // LogText replaces the line in the log; callers pass one where the line carries credentials or
    // message data.
    Log(QStringLiteral("IMAP> %1").arg(LogText.isEmpty() ? QString::fromUtf8(Line.left(500)) : LogText));
}

// Writes a command whose synchronising literals each wait for the
// server's continuation.
void TIMAP4::WriteCommand(const QByteArray& Tag, const QByteArray& Command, const QString& LogText) {
    // For a search text é the command ends in {2}, a line break and two bytes. The part up to the
    // brace goes out as a line, the server's "+" is awaited, the two bytes follow, and rest is
    // then empty. A command that ends in a bare "{n}", as for APPEND, has no such break and is
    // sent whole; its caller waits for the "+" itself.
    QByteArray rest = Tag + ' ' + Command;
    for (;;) {
        const qsizetype marker = rest.indexOf("}\r\n");
        qsizetype open = marker >= 0 ? rest.lastIndexOf('{', marker) : -1;
        if (marker < 0 || open < 0) break;
        bool ok = false;
        const qint64 n = rest.mid(open + 1, marker - open - 1).toLongLong(&ok);
        if (!ok) break;
        WriteLine(rest.left(marker + 1), LogText.isEmpty() ? QString() : LogText);
        TIMAPCmdResult r = ReadCompletion(Tag, true);
        if (r.Code != QLatin1String("+")) {
            // Stored before the throw, because LastCmdText reads it for the message and callers
            // can still see the server's reason.
            FLastCmdResult = r;
            throw EIMAPProtocolError(QStringLiteral("The server refused a literal: %1").arg(LastCmdText()));
        }
        WriteRaw(rest.mid(marker + 3, n));
        rest = rest.mid(marker + 3 + n);
    }
    // Sent even when rest is empty: the line break alone ends a command whose last argument was a
    // literal.
    WriteLine(rest, LogText);
}

QByteArray TIMAP4::ReadLn(int TimeoutMs) {
    return ReadLine(MaxIMAPLine, TimeoutMs);
}

QByteArray TIMAP4::ReadBytes(qint64 Count) {
    QByteArray out = TMailConnection::ReadBytes(Count);
    // Counts the bytes of literals, not the response lines around them, and only after the read
    // has succeeded.
    FBytesRead.fetch_add(Count);
    return out;
}

QByteArray TIMAP4::ReadResponseLine() {
    QByteArray line = ReadLn();
    for (;;) {
        // The line after a literal may itself end in a count, so this repeats until a line ends
        // without one. The result is the form TIMAPReader expects: "{n}", a line break, the n
        // bytes and the rest of the answer.
        const qint64 n = IMAPTrailingLiteral(line);
        if (n < 0) return line;
        line += "\r\n" + ReadBytes(n);
        line += ReadLn();
    }
}

// Understands a bracketed code, "[CAPABILITY IMAP4rev1 IDLE]", inside any status line and the
// untagged "* CAPABILITY IMAP4rev1 IDLE". A text with neither leaves the known list alone; one
// with a list replaces it.
void TIMAP4::ParseCapabilities(const QByteArray& Text) {
    qsizetype start = Text.indexOf("[CAPABILITY ");
    QByteArray list;
    if (start >= 0) {
        const qsizetype end = Text.indexOf(']', start);
        list = Text.mid(start + 12, end < 0 ? -1 : end - start - 12);
    } else if (Text.startsWith("* CAPABILITY ")) {
        list = Text.mid(13);
    } else {
        return;
    }
    FCapabilities.clear();
    for (const QByteArray& word : list.split(' '))
        if (!word.isEmpty() && std::all_of(word.begin(), word.end(), [](char c) { return uchar(c) > 32 && uchar(c) < 127; }))
            FCapabilities.append(QString::fromLatin1(word));
}

bool TIMAP4::HasCapability(const QString& Name) const {
    return FCapabilities.contains(Name, Qt::CaseInsensitive);
}

void TIMAP4::HandleUntagged(const QByteArray& Line) {
    // A BYE during LOGOUT is the expected farewell and falls through; at any other time the
    // session is over and the waiting command ends with this exception.
    if (Line.startsWith("* BYE") && !FLoggingOut) {
        FConnectionState = csUnexpectedlyDisconnected;
        Log(QStringLiteral("IMAP< %1").arg(QString::fromUtf8(Line.left(300))));
        throw EMailClosedGracefully(GracefulText);
    }
    qsizetype pos = 2;
    const QByteArrayView first = IMAPWordViewAt(Line, pos);
    const QByteArrayView second = IMAPWordViewAt(Line, pos);
    // "* 23 EXISTS" sets FExists to 23, whichever command happens to be running when the line
    // arrives.
    if (IMAPWordIs(second, "exists")) {
        bool ok = false;
        const int n = first.toInt(&ok);
        if (ok) FExists = n;
    }
    // Every code looked for below opens with a bracket; a listing's lines
    // mostly have none and are not searched three times over.
    if (!Line.contains('[') && !Line.startsWith("* CAPABILITY ")) return;
    ParseCapabilities(Line);
    const qsizetype code = Line.indexOf("[UIDVALIDITY ");
    // The offset 13 is the length of the text searched for: "* OK [UIDVALIDITY 77] ..." gives 77.
    // SelectOrExamine zeroes the value beforehand.
    if (code >= 0) FUIDValidity = Line.mid(code + 13, Line.indexOf(']', code) - code - 13).toLongLong();
    const qsizetype next = Line.indexOf("[UIDNEXT ");
    if (next >= 0) FUIDNext = Line.mid(next + 9, Line.indexOf(']', next) - next - 9).toLongLong();
}

void TIMAP4::Judge(const QByteArray& Tag, const QByteArray& Line, TIMAPCmdResult& Result) {
    // Splits "C12 OK [READ-WRITE] done" into the code OK and the text "[READ-WRITE] done". The
    // code is made upper case because callers compare it with "OK" exactly.
    qsizetype pos = Tag.size() + 1;
    Result.Code = QString::fromLatin1(IMAPWordAt(Line, pos)).toUpper();
    Result.Text = QString::fromUtf8(Line.mid(pos).trimmed());
    ParseCapabilities(Line);
    Log(QStringLiteral("IMAP< %1").arg(QString::fromUtf8(Line.left(300))));
}

TIMAPCmdResult TIMAP4::ReadCompletion(const QByteArray& Tag, bool ContinuationEnds) {
    TIMAPCmdResult result;
    // The blank is part of the prefix, so that C1 does not match a line tagged C12.
    const QByteArray prefix = Tag + ' ';
    for (;;) {
        const QByteArray line = ReadResponseLine();
        if (line.startsWith(prefix)) {
            Judge(Tag, line, result);
            return result;
        }
        if (line.startsWith('+')) {
            // With ContinuationEnds a "+" line is handed back as a result whose code is "+", and
            // the command is still open: the caller has to go on and read its completion.
            // Otherwise the line is passed over.
            if (ContinuationEnds) {
                result.Code = QStringLiteral("+");
                result.Text = QString::fromUtf8(line.mid(1).trimmed());
                return result;
            }
            continue;
        }
        if (line.startsWith("* ")) {
            // Shared values are updated before the line is kept, and a BYE throws here instead of
            // leaving the loop waiting for a completion.
            HandleUntagged(line);
            result.Lines.push_back(line);
        }
        // Anything else is not ours: left unread.
    }
}

TIMAPCmdResult TIMAP4::SendCmd(const QByteArray& Command, bool ContinuationEnds,
                               const std::function<void()>& Meanwhile) {
    const QByteArray tag = NextTag();
    DiscardInput();
    QString logText;
    // Credentials are masked: for LOGIN everything after the word, for AUTHENTICATE everything
    // after the mechanism. Its name starts at offset 13, so the blank searched for from there is
    // the one that ends it.
    if (Command.startsWith("LOGIN ")) logText = QString::fromLatin1(tag) + QStringLiteral(" LOGIN ***");
    else if (Command.startsWith("AUTHENTICATE "))
        logText = QString::fromLatin1(tag + ' ' + Command.left(Command.indexOf(' ', 13) < 0 ? Command.size() : Command.indexOf(' ', 13))) +
                  QStringLiteral(" ***");
    else if (Command.contains("}\r\n")) logText = QString::fromUtf8((tag + ' ' + Command).left(200)) + QStringLiteral("...");
    WriteCommand(tag, Command, logText);
    // The answer is read whatever the caller's work does meanwhile, so that
    // the connection stays in step.
    std::exception_ptr failed;
    if (Meanwhile) {
        try {
            // Runs after the command is written and before the answer is read, so the caller's
            // work overlaps with the server's. It must not use this connection.
            Meanwhile();
        } catch (...) {
            failed = std::current_exception();
        }
    }
    FLastCmdResult = ReadCompletion(tag, ContinuationEnds);
    // Passed on only after the completion was read. If reading fails itself, that exception leaves
    // first and the saved one is lost.
    if (failed) std::rethrow_exception(failed);
    return FLastCmdResult;
}

bool TIMAP4::Capability() {
    return SendCmd("CAPABILITY").Code == QLatin1String("OK");
}

bool TIMAP4::Noop() {
    return SendCmd("NOOP").Code == QLatin1String("OK");
}

bool TIMAP4::Login() {
    CheckState({csNonAuthenticated});
    // A name or password with 8-bit characters becomes a literal, and WriteCommand then sends the
    // command in pieces.
    const bool ok = SendCmd("LOGIN " + IMAPQuoteString(Username.toUtf8()) + ' ' + IMAPQuoteString(Password.toUtf8()))
                        .Code == QLatin1String("OK");
    if (ok) {
        FConnectionState = csAuthenticated;
        // Servers often announce more after a login. Judge has already taken a list from the
        // completion if there was one; otherwise it is asked for. A refused login leaves the state
        // unchanged, so another try is allowed.
        if (!FLastCmdResult.Text.contains(QLatin1String("[CAPABILITY "))) Capability();
    }
    return ok;
}

bool TIMAP4::Authenticate(const QByteArray& Mechanism, const QByteArray& InitialResponse) {
    CheckState({csNonAuthenticated});
    const QByteArray encoded = InitialResponse.toBase64();
    TIMAPCmdResult r;
    // With SASL-IR the response travels in the command itself; without it the server must first
    // send "+", and the response follows on a line of its own.
    if (HasCapability(QStringLiteral("SASL-IR"))) {
        r = SendCmd("AUTHENTICATE " + Mechanism + ' ' + encoded, true);
    } else {
        r = SendCmd("AUTHENTICATE " + Mechanism, true);
        if (r.Code == QLatin1String("+")) {
            // Built from the counter because SendCmd does not return its tag; the response line
            // belongs to the same command and gets none.
            const QByteArray tag = 'C' + QByteArray::number(FCmdCounter);
            WriteLine(encoded, QStringLiteral("***"));
            // A further "+" is accepted here so that a challenge after the response comes back to
            // the check below instead of being passed over.
            r = ReadCompletion(tag, true);
            FLastCmdResult = r;
        }
    }
    if (r.Code == QLatin1String("+")) {
        // A refusal with details (XOAUTH2 sends them as a challenge): an empty
        // answer ends the exchange and the server sends the completion.
        const QByteArray tag = 'C' + QByteArray::number(FCmdCounter);
        Log(QStringLiteral("IMAP: %1 refused: %2")
                .arg(QString::fromLatin1(Mechanism), QString::fromUtf8(QByteArray::fromBase64(r.Text.toLatin1()))));
        WriteLine(QByteArray(), QStringLiteral("(empty)"));
        // From here only the tagged completion ends the wait. A mechanism needing a second real
        // answer cannot be completed this way.
        r = ReadCompletion(tag, false);
        FLastCmdResult = r;
    }
    const bool ok = r.Code == QLatin1String("OK");
    if (ok) {
        FConnectionState = csAuthenticated;
        if (!r.Text.contains(QLatin1String("[CAPABILITY "))) Capability();
    }
    return ok;
}

bool TIMAP4::Logout() {
    if (!FSocket) return false;
    // Lets the server's BYE pass in HandleUntagged. Both ways out reset it, or a later BYE in
    // another session would go unnoticed.
    FLoggingOut = true;
    bool ok = false;
    try {
        ok = SendCmd("LOGOUT").Code == QLatin1String("OK");
    } catch (...) {
        FLoggingOut = false;
        FConnectionState = csAny;
        throw;
    }
    FLoggingOut = false;
    // The session is over but the socket is still open; Disconnect closes it.
    FConnectionState = csAny;
    return ok;
}

bool TIMAP4::SelectOrExamine(const QByteArray& Verb, const QString& Name) {
    CheckState({csAuthenticated, csSelected});
    // Cleared before the command, because the answer's untagged lines fill these fields while
    // SendCmd runs. A server that leaves one out yields 0 and not the previous mailbox's value.
    FExists = 0;
    FUIDValidity = 0;
    FUIDNext = 0;
    const bool ok = SendCmd(Verb + ' ' + IMAPMailboxArg(Name)).Code == QLatin1String("OK");
    // A failed SELECT also gives up the mailbox selected before, so the state falls back to
    // csAuthenticated and the name is emptied.
    FConnectionState = ok ? csSelected : csAuthenticated;
    FSelected = ok ? Name : QString();
    return ok;
}

bool TIMAP4::SelectMailBox(const QString& Name) {
    return SelectOrExamine("SELECT", Name);
}

bool TIMAP4::ExamineMailBox(const QString& Name) {
    return SelectOrExamine("EXAMINE", Name);
}

bool TIMAP4::CloseMailBox() {
    CheckState({csSelected});
    // After a SELECT, CLOSE also removes the messages marked as deleted, without listing them.
    const bool ok = SendCmd("CLOSE").Code == QLatin1String("OK");
    if (ok) {
        FConnectionState = csAuthenticated;
        FSelected.clear();
    }
    return ok;
}

bool TIMAP4::Expunge() {
    CheckState({csSelected});
    // Removes every message marked \Deleted in the selected mailbox, including those marked by
    // other clients.
    return SendCmd("EXPUNGE").Code == QLatin1String("OK");
}

bool TIMAP4::CreateMailBox(const QString& Name) {
    CheckState({csAuthenticated, csSelected});
    return SendCmd("CREATE " + IMAPMailboxArg(Name)).Code == QLatin1String("OK");
}

bool TIMAP4::DeleteMailBox(const QString& Name) {
    CheckState({csAuthenticated, csSelected});
    return SendCmd("DELETE " + IMAPMailboxArg(Name)).Code == QLatin1String("OK");
}

bool TIMAP4::RenameMailBox(const QString& OldName, const QString& NewName) {
    CheckState({csAuthenticated, csSelected});
    return SendCmd("RENAME " + IMAPMailboxArg(OldName) + ' ' + IMAPMailboxArg(NewName)).Code == QLatin1String("OK");
}

bool TIMAP4::MailBoxUIDValidity(const QString& Name, qint64& Validity) {
    CheckState({csAuthenticated, csSelected});
    // Set before the command, so a true result with 0 means the server answered OK without giving
    // the value. STATUS does not select the mailbox, and the current selection stays.
    Validity = 0;
    const TIMAPCmdResult r = SendCmd("STATUS " + IMAPMailboxArg(Name) + " (UIDVALIDITY)");
    if (r.Code != QLatin1String("OK")) return false;
    for (const QByteArray& line : r.Lines) {
        // The upper-case copy serves the search alone; its positions match the original. In "*
        // STATUS INBOX (UIDVALIDITY 77)" the digits start 12 bytes after the match.
        const qsizetype at = line.toUpper().indexOf("UIDVALIDITY ");
        if (!line.startsWith("* STATUS ") && !line.startsWith("* status ")) continue;
        if (at < 0) continue;
        qsizetype end = at + 12;
        while (end < line.size() && line.at(end) >= '0' && line.at(end) <= '9') ++end;
        Validity = line.mid(at + 12, end - at - 12).toLongLong();
    }
    return true;
}

bool TIMAP4::ListMailBoxes(std::vector<TIMAPMailboxEntry>& Out, const QString& Pattern) {
    CheckState({csAuthenticated, csSelected});
    Out.clear();
    // The pattern is quoted like a name, but the wildcards * and % keep their meaning inside
    // quotes.
    const TIMAPCmdResult r = SendCmd("LIST \"\" " + IMAPQuoteString(IMAPEncodeMailboxName(Pattern)));
    if (r.Code != QLatin1String("OK")) return false;
    for (const QByteArray& line : r.Lines) {
        if (!line.startsWith("* LIST ") && !line.startsWith("* list ")) continue;
        // Starts behind "* LIST ". The parts have to be read in the server's order: attributes,
        // delimiter, name.
        TIMAPReader reader(line, 7);
        if (reader.Peek() != '(') continue;
        TIMAPMailboxEntry entry;
        for (const QByteArray& a : reader.List().split(' '))
            if (!a.isEmpty()) entry.Attributes.append(QString::fromLatin1(a));
        bool nil = false;
        const QByteArray delimiter = reader.String(&nil);
        // NIL means a flat name without hierarchy and leaves the delimiter as constructed.
        if (!nil) entry.Delimiter = QString::fromLatin1(delimiter);
        // Kept as received beside the decoded name, which need not encode back to the same bytes
        // when the server's form was unusual.
        entry.WireName = reader.String();
        entry.Name = IMAPDecodeMailboxName(entry.WireName);
        Out.push_back(std::move(entry));
    }
    return true;
}

bool TIMAP4::UIDStoreFlags(const QString& AMsgUID, const QString& Flags, bool SetFlags) {
    CheckState({csSelected});
    // Nothing to change counts as success, and no command with an empty set is sent.
    if (AMsgUID.isEmpty()) return true;
    // Adds or removes the given flags and leaves the others alone. SILENT asks the server not to
    // send a FETCH line for every changed message.
    return SendCmd("UID STORE " + AMsgUID.toLatin1() + (SetFlags ? " +FLAGS.SILENT (" : " -FLAGS.SILENT (") +
                   IMAPValidFlags(Flags).toLatin1() + ')')
               .Code == QLatin1String("OK");
}

bool TIMAP4::UIDStoreFlags(const QString& AMsgUID, const QString& Flags) {
    CheckState({csSelected});
    if (AMsgUID.isEmpty()) return true;
    // Without a sign the list replaces all flags of the messages, so an empty list clears them.
    return SendCmd("UID STORE " + AMsgUID.toLatin1() + " FLAGS.SILENT (" + IMAPValidFlags(Flags).toLatin1() + ')')
               .Code == QLatin1String("OK");
}

bool TIMAP4::UIDCopyMsg(const QString& AMsgUID, const QString& AMBName) {
    CheckState({csSelected});
    // Unlike for storing flags, an empty set is a failure here: the caller must not believe that a
    // copy exists.
    if (AMsgUID.isEmpty() || AMBName.isEmpty()) return false;
    return SendCmd("UID COPY " + AMsgUID.toLatin1() + ' ' + IMAPMailboxArg(AMBName)).Code == QLatin1String("OK");
}

bool TIMAP4::UIDMoveMsg(const QString& AMsgUID, const QString& AMBName) {
    CheckState({csSelected});
    if (AMsgUID.isEmpty() || AMBName.isEmpty()) return false;
    if (HasCapability(QStringLiteral("MOVE")))
        return SendCmd("UID MOVE " + AMsgUID.toLatin1() + ' ' + IMAPMailboxArg(AMBName)).Code == QLatin1String("OK");
    // Without MOVE: copy, then mark the originals; expunging is the caller's.
    if (!UIDCopyMsg(AMsgUID, AMBName)) return false;
    // Reached after the copy succeeded, so a false from here means that the copies already exist
    // in the target while the originals are not marked; repeating the move would copy them again.
    return UIDStoreFlags(AMsgUID, QStringLiteral("\\Deleted"), true);
}

bool TIMAP4::AppendMsgNoEncodeFromStream(const QString& AMBName, const QByteArray& AStream, const QString& AFlagsStr,
                                         TDateTime ADateTime) {
    CheckState({csAuthenticated, csSelected});
    if (AMBName.isEmpty()) return false;
    QByteArray command = "APPEND " + IMAPMailboxArg(AMBName) + ' ';
    const QString flags = IMAPValidFlags(AFlagsStr);
    if (!flags.isEmpty()) command += '(' + flags.toLatin1() + ") ";
    if (!ADateTime.IsEmpty()) command += '"' + FormatIMAPInternalDate(ADateTime).toLatin1() + "\" ";
    // Ends the command with the byte count alone, for example: APPEND "Sent" (\Seen) {2048}.
    // WriteCommand sends it as one line, and the message waits for the server's "+".
    command += '{' + QByteArray::number(AStream.size()) + '}';
    const QByteArray tag = NextTag();
    DiscardInput();
    WriteCommand(tag, command, {});
    FLastCmdResult = ReadCompletion(tag, true);
    // A server that refuses, for instance because the mailbox does not exist, does so before the
    // message is sent; its reason is in FLastCmdResult.
    if (FLastCmdResult.Code != QLatin1String("+")) return false;
    WriteRaw(AStream);
    // The empty line ends the command after the counted bytes; it is not part of the message.
    WriteLine(QByteArray(), QStringLiteral("(%1 bytes)").arg(AStream.size()));
    FLastCmdResult = ReadCompletion(tag, false);
    return FLastCmdResult.Code == QLatin1String("OK");
}

// Reads lines up to the first untagged FETCH (into FetchLine: true) or the
// tagged completion (FLastCmdResult: false).
bool TIMAP4::ReadUntilFetch(const QByteArray& Tag, QByteArray& FetchLine) {
    const QByteArray prefix = Tag + ' ';
    for (;;) {
        // Reads plain lines and does not join literals: the bytes after a FETCH line stay on the
        // connection. The caller must read them and the rest of the answer before it calls this
        // again, or message text would be taken for responses.
        const QByteArray line = ReadLn();
        if (line.startsWith(prefix)) {
            FLastCmdResult = TIMAPCmdResult();
            Judge(Tag, line, FLastCmdResult);
            return false;
        }
        if (IMAPIsFetchLine(line)) {
            FetchLine = line;
            return true;
        }
        if (line.startsWith("* ")) {
            HandleUntagged(line);
            // An untagged answer with a literal of its own: its bytes are skipped.
            const qint64 n = IMAPTrailingLiteral(line);
            if (n >= 0) {
                // Together with the read below this keeps the stream in step, so the literal's
                // content is not parsed as response lines.
                ReadBytes(n);
                ReadLn();
            }
        }
    }
}

bool TIMAP4::UIDRetrieveMsg(const QString& AMsgUID, const TNewMessageProc& NewMessageProc) {
    CheckState({csSelected});
    if (AMsgUID.isEmpty()) return false;
    const QByteArray tag = NextTag();
    DiscardInput();
    // PEEK fetches the message without setting \Seen.
    WriteLine(tag + " UID FETCH " + AMsgUID.toLatin1() + " (FLAGS BODY.PEEK[])");
    QByteArray line;
    if (!ReadUntilFetch(tag, line)) return false;
    line.replace(line.indexOf("BODY[]"), 6, "BODY");
    // The answer looks like "* 4 FETCH (UID 77 FLAGS (\Seen) BODY[] {2048}". The section name was
    // shortened to BODY above so that it matches the required name. Flags and body must both be
    // named before the literal.
    TIMAPLineStruct ls;
    if (line.indexOf("BODY") < 0 || !ParseIMAPFetchLine(line, ls, {QStringLiteral("FLAGS"), QStringLiteral("BODY")}) ||
        ls.ByteCount <= 0)
        return false;
    const QByteArray message = ReadBytes(ls.ByteCount);
    // The rest of the answer, at least its closing parenthesis, may carry further items such as
    // the UID; they are added to the same struct.
    ParseIMAPFetchLine(ReadLn(), ls, {}, true);
    FLastCmdResult = ReadCompletion(tag, false);
    if (FLastCmdResult.Code != QLatin1String("OK")) return false;
    bool cancel = false;
    // Called once the completion is OK, so the message was received in full and the connection is
    // free again.
    if (NewMessageProc) NewMessageProc(ls.UID, message, ls.FlagsStr, cancel, 0);
    return true;
}

bool TIMAP4::UIDRetrieveMsgs(const QString& AMsgUIDs, const TNewMessageProc& NewMessageProc) {
    const QByteArray tag = UIDRetrieveMsgsSend(AMsgUIDs);
    if (tag.isEmpty()) return false;
    return UIDRetrieveMsgsRead(tag, NewMessageProc);
}

QByteArray TIMAP4::UIDRetrieveMsgsSend(const QString& AMsgUIDs) {
    // Sending is split from UIDRetrieveMsgsRead so that the caller can work while the server
    // prepares the answer. Until that answer has been read with the returned tag, no other command
    // may use the connection. An empty tag means that nothing was sent.
    CheckState({csSelected});
    if (AMsgUIDs.isEmpty()) return {};
    const QByteArray tag = NextTag();
    DiscardInput();
    WriteLine(tag + " UID FETCH " + AMsgUIDs.toLatin1() + " (FLAGS BODY.PEEK[])");
    return tag;
}

bool TIMAP4::UIDRetrieveMsgsRead(const QByteArray& Tag, const TNewMessageProc& NewMessageProc) {
    const QByteArray& tag = Tag;
    struct TFetched {
        QString UID;
        QByteArray Message;
        QString FlagsStr;
    };
    // Messages are held in memory until the completion arrives: a failed fetch delivers none of
    // them, and the callback runs when no answer is pending any more.
    std::vector<TFetched> fetched;
    QByteArray line;
    while (ReadUntilFetch(tag, line)) {
        const qsizetype body = line.indexOf("BODY[]");
        if (body >= 0) line.replace(body, 6, "BODY");
        TIMAPLineStruct ls;
        // Flags are not required here, unlike for a single message, since they may follow the body
        // and are then picked up by the continuation.
        const bool parsed = line.indexOf("BODY") >= 0 && ParseIMAPFetchLine(line, ls, {QStringLiteral("BODY")});
        if (!parsed || ls.ByteCount < 0) continue; // a FETCH of flags only (another client's change)
        QByteArray message = ReadBytes(ls.ByteCount);
        ParseIMAPFetchLine(ReadLn(), ls, {}, true);
        if (ls.UID.isEmpty() || ls.ByteCount == 0) continue;
        fetched.push_back({ls.UID, std::move(message), ls.FlagsStr});
    }
    if (FLastCmdResult.Code != QLatin1String("OK")) return false;
    bool cancel = false;
    for (TFetched& f : fetched) {
        if (NewMessageProc) NewMessageProc(f.UID, f.Message, f.FlagsStr, cancel, 0);
        // Cancelling stops the delivery only; by then all messages have been read.
        if (cancel) break;
    }
    return true;
}

QByteArray TIMAP4::UIDRetrieveMsgBody(const QString& AMsgUID) {
    CheckState({csSelected});
    if (AMsgUID.isEmpty()) return {};
    const QByteArray tag = NextTag();
    DiscardInput();
    WriteLine(tag + " UID FETCH " + AMsgUID.toLatin1() + " (BODY.PEEK[])");
    QByteArray line;
    if (!ReadUntilFetch(tag, line)) return {};
    TIMAPLineStruct ls;
    // No names are required, so the literal is accepted under whatever section name the server
    // returns.
    if (!ParseIMAPFetchLine(line, ls) || ls.ByteCount <= 0) return {};
    QByteArray body = ReadBytes(ls.ByteCount);
    // Drops the rest of the FETCH answer, which has to be taken off the connection before the
    // completion.
    ReadLn();
    FLastCmdResult = ReadCompletion(tag, false);
    // A body whose command did not end in OK is discarded; an empty result stands for every kind
    // of failure.
    if (FLastCmdResult.Code != QLatin1String("OK")) body.clear();
    return body;
}

bool TIMAP4::UIDRetrieveMsgsInfo(const QString& AMsgUID, TMessageInfoList& MessageInfoList, bool LoadHeaders,
                                 bool LoadDeleted) {
    ClearMessageInfoList(MessageInfoList);
    CheckState({csSelected});
    if (AMsgUID.isEmpty()) return false;
    if (!LoadHeaders) return RetrieveFlags(AMsgUID, MessageInfoList, LoadDeleted, {});
    const QByteArray tag = NextTag();
    DiscardInput();
    WriteLine(tag + " UID FETCH " + AMsgUID.toLatin1() + " (FLAGS RFC822.SIZE RFC822.HEADER)");
    // Both names must appear before the header literal, because the required names are checked
    // when the line stops there. The size is converted further down and would throw if it were
    // missing.
    const QStringList required = {QStringLiteral("RFC822.SIZE"), QStringLiteral("RFC822.HEADER")};
    const QByteArray prefix = tag + ' ';
    bool result = false;
    for (;;) {
        QByteArray text;
        if (!ReadUntilFetch(tag, text)) break;
        TIMAPLineStruct ls;
        bool parsed = ParseIMAPFetchLine(text, ls, required) && ls.ByteCount > 0;
        // A FETCH answer split over two lines: the literal comes on the next
        // one. Only an unfinished answer is joined, and a completion there
        // ends the listing instead of being waited past.
        if (!parsed && ls.ByteCount < 0 && !text.trimmed().endsWith(')')) {
            const QByteArray more = ReadLn();
            // Has to be tested before joining: a completion glued to the text would be lost and
            // the loop would wait for it forever.
            if (more.startsWith(prefix)) {
                FLastCmdResult = TIMAPCmdResult();
                Judge(tag, more, FLastCmdResult);
                result = FLastCmdResult.Code == QLatin1String("OK");
                break;
            }
            text += ' ' + more;
            parsed = ParseIMAPFetchLine(text, ls, required) && ls.ByteCount > 0;
        }
        if (parsed) {
            QByteArray headers = ReadBytes(ls.ByteCount);
            ParseIMAPFetchLine(ReadLn(), ls, {}, true);
            // Tested after the bytes have been read: a message that is not wanted must still be
            // taken off the connection.
            if (!((ls.Flags & mfDeleted) && !LoadDeleted)) {
                // Cuts blanks and line breaks, every byte below 33, from the end; a header block
                // closes with an empty line.
                if (!headers.isEmpty() && uchar(headers.back()) < 33)
                    while (!headers.isEmpty() && uchar(headers.back()) < 33) headers.chop(1);
                auto info = std::make_unique<TMessageInfo>();
                info->Number = ls.MessageNumber;
                info->UID = ls.UID.isEmpty() ? 0 : IMAPToUID(ls.UID.toLatin1());
                info->FlagsStr = ls.FlagsStr;
                info->Headers = std::move(headers);
                info->Size = IMAPToInt32(ls.IMAPValue.toLatin1());
                MessageInfoList.push_back(std::move(info));
            }
        } else if (ls.ByteCount >= 0) {
            // An answer we do not take: its bytes are skipped.
            ReadBytes(ls.ByteCount);
            ReadLn();
        }
        result = true;
    }
    return result;
}

bool TIMAP4::RetrieveFlags(const QString& AMsgUID, TMessageInfoList& MessageInfoList, bool LoadDeleted,
                           const std::function<void()>& Meanwhile) {
    const TIMAPCmdResult r = SendCmd("UID FETCH " + AMsgUID.toLatin1() + " (FLAGS)", false, Meanwhile);
    if (r.Code != QLatin1String("OK")) return false;
    // A message listed twice counts once: by its UID's value, as the
    // callers key the list.
    std::unordered_set<qint64> seen;
    seen.reserve(r.Lines.size());
    MessageInfoList.reserve(r.Lines.size());
    const QStringList required = {QStringLiteral("FLAGS")};
    TIMAPLineStruct ls;
    for (const QByteArray& line : r.Lines) {
        if (!ParseIMAPFetchLine(line, ls, required) || ls.UID.isEmpty()) continue;
        const qint64 uid = IMAPToUID(ls.UID.toLatin1());
        // Marked as seen before the test for deleted, so the first listing decides: a message
        // first listed as deleted is left out even if a later line shows it without that flag.
        if (!seen.insert(uid).second) continue;
        if ((ls.Flags & mfDeleted) && !LoadDeleted) continue;
        auto info = std::make_unique<TMessageInfo>();
        // Only number, UID and flags are set; size and headers come from the header listing in
        // UIDRetrieveMsgsInfo.
        info->Number = ls.MessageNumber;
        info->UID = uid;
        info->FlagsStr = ls.FlagsStr;
        MessageInfoList.push_back(std::move(info));
    }
    return true;
}

bool TIMAP4::RetrieveAllMsgInfo(TMessageInfoList& MessageInfoList, const std::function<void()>& Meanwhile) {
    ClearMessageInfoList(MessageInfoList);
    CheckState({csSelected});
    // The range 1:* covers the whole mailbox; messages marked as deleted are left out.
    return RetrieveFlags(QStringLiteral("1:*"), MessageInfoList, false, Meanwhile);
}

bool TIMAP4::GetQuotaRoot(const QString& MailBox, qint64& Usage, qint64& Limit) {
    // Both stay at -1 when the server answers OK but reports no storage quota, so true alone does
    // not mean that a limit is known.
    Usage = Limit = -1;
    CheckState({csAuthenticated, csSelected});
    const TIMAPCmdResult r = SendCmd("GETQUOTAROOT " + IMAPMailboxArg(MailBox));
    if (r.Code != QLatin1String("OK")) return false;
    for (const QByteArray& line : r.Lines) {
        if (!line.startsWith("* QUOTA ")) continue;
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        const QList<QByteArray> items = line.mid(open + 1, close - open - 1).simplified().split(' ');
        // Resources come in groups of three: name, usage, limit. For (MESSAGE 3 100 STORAGE 512
        // 10240) the second round gives usage 512 and limit 10240. The bound skips an incomplete
        // group at the end.
        for (qsizetype i = 0; i + 2 < items.size(); i += 3) {
            if (items.at(i).toUpper() != "STORAGE") continue;
            bool ok1 = false, ok2 = false;
            const qint64 usage = items.at(i + 1).toLongLong(&ok1);
            const qint64 limit = items.at(i + 2).toLongLong(&ok2);
            if (ok1 && ok2) {
                Usage = usage;
                Limit = limit;
                return true;
            }
        }
    }
    return true;
}

bool TIMAP4::UIDSearch(const QString& Criteria, QStringList& UIDs) {
    CheckState({csSelected});
    UIDs.clear();
    // Sends the caller's criteria as they are; UIDSearchMailBox builds them from keys and handles
    // the charset.
    const TIMAPCmdResult r = SendCmd("UID SEARCH " + Criteria.toUtf8());
    if (r.Code != QLatin1String("OK")) return false;
    for (const QByteArray& line : r.Lines) {
        if (!line.startsWith("* SEARCH")) continue;
        // Eight is the length of "* SEARCH", so "* SEARCH 4 9" yields 4 and 9, and a bare "*
        // SEARCH" yields an empty list with a true result.
        for (const QByteArray& uid : line.mid(8).split(' '))
            if (!uid.isEmpty()) UIDs.append(QString::fromLatin1(uid));
    }
    return true;
}

bool TIMAP4::UIDSearchMailBox(const TIMAPSearchRecArray& Keys, QStringList& UIDs) {
    CheckState({csSelected});
    UIDs.clear();
    bool utf8 = false;
    const QByteArray criteria = IMAPSearchCriteria(Keys, utf8);
    // The charset is named only when a text needs it, so that plain ASCII searches also work on
    // servers without support for it.
    const TIMAPCmdResult r = SendCmd("UID SEARCH " + QByteArray(utf8 ? "CHARSET UTF-8 " : "") + criteria);
    if (r.Code != QLatin1String("OK")) return false;
    for (const QByteArray& line : r.Lines) {
        if (!line.startsWith("* SEARCH")) continue;
        for (const QByteArray& uid : line.mid(8).split(' '))
            if (!uid.trimmed().isEmpty()) UIDs.append(QString::fromLatin1(uid.trimmed()));
    }
    return true;
}

bool TIMAP4::ExpungeMailBox() {
    return Expunge();
}

bool TIMAP4::Idle() {
    CheckState({csSelected});
    // Returns at the server's "+"; the command stays open until DONE is sent, so nothing else may
    // be written before that.
    const TIMAPCmdResult r = SendCmd("IDLE", true);
    if (r.Code != QLatin1String("+")) return false;
    const QByteArray tag = 'C' + QByteArray::number(FCmdCounter);
    QByteArray line;
    // Waits for the server or an interruption, whichever comes first.
    try {
        QDeadlineTimer deadline(IdleTimeout);
        for (;;) {
            // Lines already buffered come first, then bytes Qt holds: both have left the system's
            // socket, so poll would not report them.
            if (LineBuffered()) {
                line = ReadLn();
                break;
            }
            if (FSocket->bytesAvailable() > 0) {
                TakeAvailable();
                continue;
            }
            if (FIdleInterrupt.exchange(false)) break;
            if (FSocket->state() != QAbstractSocket::ConnectedState) break;
            // Computed anew each round, so wake-ups without a line do not lengthen the wait. A
            // timer that never expires gives -1, which poll takes as no limit.
            const qint64 left = deadline.remainingTime();
            if (left == 0) break;
            pollfd fds[2] = {{int(FSocket->socketDescriptor()), POLLIN, 0}, {FWakeFd, POLLIN, 0}};
            const int n = ::poll(fds, 2, int(std::min<qint64>(left, INT_MAX)));
            // A signal ended the wait early; the next round goes on with the time that is left.
            if (n < 0 && errno == EINTR) continue;
            if (fds[1].revents & POLLIN) {
                // Reading resets the event counter, so several interruptions in a row count as one
                // wake-up; the flag tested above is what ends the loop.
                quint64 value = 0;
                (void)!::read(FWakeFd, &value, sizeof value);
            }
            // Any event, a hang-up included, makes Qt look at the socket without waiting. The next
            // round then finds new bytes or a changed state.
            if (fds[0].revents) FSocket->waitForReadyRead(0);
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("IMAP: IDLE wait ended: %1").arg(QString::fromUtf8(e.what())));
        line.clear();
    }
    if (line.startsWith("* BYE")) {
        FConnectionState = csUnexpectedlyDisconnected;
        Log(QStringLiteral("IMAP< %1").arg(QString::fromUtf8(line.left(300))));
        return false;
    }
    // True means that the server reported something. Timeout, interruption and a broken wait give
    // false, and Connected tells whether the session survived.
    const bool result = line.startsWith("* ");
    if (result) HandleUntagged(line);
    // A tagged line means that the server ended IDLE by itself, and DONE would then be read as a
    // new command. Otherwise DONE closes the command, and its completion must be read so that the
    // next one starts in step.
    if (!line.startsWith(tag + ' ')) {
        try {
            WriteLine("DONE");
            FLastCmdResult = ReadCompletion(tag, false);
        } catch (const std::exception& e) {
            // The result found above still holds; a lost connection shows up in the state or at
            // the next command.
            Log(QStringLiteral("IMAP: ending IDLE failed: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    return result;
}

bool TIMAP4::SendID() {
    CheckState({csAuthenticated, csSelected});
    auto q = [](const QString& s) { return IMAPQuoteString(s.toUtf8()); };
    // The arguments are pairs of field name and value in one parenthesised list, all quoted. A
    // server that refuses the command yields false and the session goes on.
    const QByteArray command = "ID (" + q(QStringLiteral("name")) + ' ' + q(ProgramTitle) + ' ' +
                               q(QStringLiteral("version")) + ' ' + q(ProgramVersion) + ' ' +
                               q(QStringLiteral("vendor")) + ' ' + q(QStringLiteral("Vexa Technologies Inc.")) + ' ' +
                               q(QStringLiteral("support-email")) + ' ' + q(SupportEMailAddress()) + ')';
    return SendCmd(command).Code == QLatin1String("OK");
}
