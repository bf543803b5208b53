/*
 * Reads a multistatus answer with a pull reader straight into plain structs, without building a
 * tree. ReadDAVMultistatus finds the document element and gives each of its children to
 * ReadResponse, which passes propstats to ReadPropstat, which passes its prop to ReadProp. They
 * all rest on ReadElement, which runs the loop over one element and calls back for each child; a
 * callback must leave the reader on that child's end tag, or the levels lose step. A false at any
 * level goes straight up and ends the read, and the output may then be partly filled.
 */
#include "sync/dav/DAVMultistatus.h"

#include "core/utils/XMLDocument.h"

#include <QXmlStreamReader>

namespace {

const QString MultistatusNsDAV = QStringLiteral("DAV:");

bool IsDAV(QStringView NS) {
    return NS.compare(MultistatusNsDAV, Qt::CaseInsensitive) == 0;
}

// The few names and namespaces of an answer, each made once and shared.
QString Interned(QStringView Text) {
    // One list per thread, so no lock is needed. A linear search is enough because an answer
    // repeats the same few names.
    thread_local std::vector<QString> seen;
    for (const QString& s : seen)
        if (s == Text) return s;
    // Keeps an answer full of distinct names from growing the list without end. Strings returned
    // earlier stay valid, since each holds its own reference to the shared text.
    if (seen.size() >= 64) seen.clear();
    seen.push_back(Text.toString());
    return seen.back();
}

// Reads the element the reader stands on to its end tag: its first text
// or CDATA child (a run of character data split only by other nodes, and
// holding more than blanks) into Text, and each child element to Child,
// which must read that child to its end tag as well.
template <class TChild> bool ReadElement(QXmlStreamReader& Reader, QString* Text, TChild&& Child, int Depth) {
    // Bounds the recursion. The document element is read at depth 1, a response at 2, a propstat
    // at 3, its prop at 4 and a property at 5; below that SkipElement takes over.
    if (Depth > XMLMaxNestingDepth) return false;
    // found: the text is settled and later runs are ignored. open: a run is being gathered.
    // content: that run holds more than blanks.
    bool found = false, content = false, open = false;
    QString run;
    // Ends the current run. A blank run is dropped without settling the text, so the indentation
    // before a child does not count: "<a> <b/>x</a>" gives "x".
    const auto flush = [&] {
        if (!found && content && Text) {
            *Text = std::move(run);
            found = true;
        }
        run = QString();
        content = open = false;
    };
    while (!Reader.atEnd()) {
        const QXmlStreamReader::TokenType token = Reader.readNext();
        if (token == QXmlStreamReader::Characters && !Reader.isCDATA()) {
            if (!found && Text) {
                // The reader may deliver one run as several tokens, so a run under way is
                // extended, not replaced.
                if (open)
                    run += Reader.text();
                else
                    run = Reader.text().toString();
                open = true;
                content = content || !Reader.isWhitespace();
            }
            continue;
        }
        // Any other token ends the run, even a comment: "ab<!-- c -->cd" gives "ab".
        flush();
        switch (token) {
        case QXmlStreamReader::Characters: // CDATA
            // CDATA counts even when it is blank, unlike plain character data.
            if (!found && Text) {
                *Text = Reader.text().toString();
                found = true;
            }
            break;
        case QXmlStreamReader::StartElement:
            if (!Child(Depth + 1)) return false;
            break;
        case QXmlStreamReader::EndElement:
            return true;
        // A reference the reader could not resolve would leave a hole in the text, so the whole
        // read fails.
        case QXmlStreamReader::EntityReference:
            return false;
        default:
            break;
        }
    }
    // The input ended or broke before the end tag.
    return false;
}

// To the end tag of the element the reader stands on, in a loop: what
// lies below the properties may nest as deep as it likes.
bool SkipElement(QXmlStreamReader& Reader, int) {
    // Starts at 1 for the element already entered. For "<a><b/></a>" the depth goes 1, 2, 1, 0 and
    // the reader stops on the end tag of a.
    for (int depth = 1; depth > 0;) {
        if (Reader.atEnd()) return false;
        switch (Reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::Invalid:
            return false;
        default:
            break;
        }
    }
    return true;
}

// Adds every child of the prop, repeated ones too; Find later picks the first. A property made up
// of child elements alone keeps an empty Text, as those children are skipped.
bool ReadProp(QXmlStreamReader& Reader, TDAVPropstat& Propstat, int Depth) {
    return ReadElement(
        Reader, nullptr,
        [&](int D) {
            TDAVProperty p;
            p.Name = Interned(Reader.name());
            p.NS = Interned(Reader.namespaceUri());
            if (!ReadElement(Reader, &p.Text, [&](int E) { return SkipElement(Reader, E); }, D)) return false;
            Propstat.Props.push_back(std::move(p));
            return true;
        },
        Depth);
}

// Status and prop may come in either order. The flags are set before the element is read, so an
// empty first status still counts and a second one is skipped.
bool ReadPropstat(QXmlStreamReader& Reader, TDAVPropstat& Propstat, int Depth) {
    bool status = false;
    return ReadElement(
        Reader, nullptr,
        [&](int D) {
            const bool dav = IsDAV(Reader.namespaceUri());
            if (dav && !status && Reader.name() == u"status") {
                status = true;
                return ReadElement(Reader, &Propstat.Status, [&](int E) { return SkipElement(Reader, E); }, D);
            }
            if (dav && !Propstat.HasProp && Reader.name() == u"prop") {
                Propstat.HasProp = true;
                return ReadProp(Reader, Propstat, D);
            }
            return SkipElement(Reader, D);
        },
        Depth);
}

// Called for each child of the document element, whatever its name; this is how the text of a
// sync-token ends up in Response.Text. The first href and status count, but every DAV: propstat is
// kept.
bool ReadResponse(QXmlStreamReader& Reader, TDAVResponse& Response, int Depth) {
    bool status = false;
    return ReadElement(
        Reader, &Response.Text,
        [&](int D) {
            const bool dav = IsDAV(Reader.namespaceUri());
            if (dav && !Response.HasHRef && Reader.name() == u"href") {
                Response.HasHRef = true;
                return ReadElement(Reader, &Response.HRef, [&](int E) { return SkipElement(Reader, E); }, D);
            }
            if (dav && !status && Reader.name() == u"status") {
                status = true;
                return ReadElement(Reader, &Response.Status, [&](int E) { return SkipElement(Reader, E); }, D);
            }
            if (dav && Reader.name() == u"propstat") {
                TDAVPropstat p;
                p.NS = Interned(Reader.namespaceUri());
                if (!ReadPropstat(Reader, p, D)) return false;
                Response.Propstats.push_back(std::move(p));
                return true;
            }
            return SkipElement(Reader, D);
        },
        Depth);
}

} // namespace

// An empty NameSpace matches any namespace. The name itself is compared with regard to case.
const TDAVProperty* TDAVPropstat::Find(QStringView Name, QStringView NameSpace) const {
    for (const TDAVProperty& p : Props)
        if (p.Name == Name && (NameSpace.isEmpty() || p.NS.compare(NameSpace, Qt::CaseInsensitive) == 0)) return &p;
    return nullptr;
}

bool ReadDAVMultistatus(const QString& Text, TDAVMultistatus& Out) {
    // Drops what an earlier read left in a reused Out.
    Out = TDAVMultistatus();
    QXmlStreamReader reader(Text);
    bool root = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EntityReference) return false;
        if (token != QXmlStreamReader::StartElement) continue;
        if (root) return false; // a second document element
        root = true;
        Out.RootName = reader.name().toString();
        const bool ok = ReadElement(
            reader, nullptr,
            [&](int D) {
                TDAVResponse r;
                r.Name = Interned(reader.name());
                r.NS = Interned(reader.namespaceUri());
                if (!ReadResponse(reader, r, D)) return false;
                Out.Responses.push_back(std::move(r));
                return true;
            },
            1);
        if (!ok) return false;
    }
    // The loop goes on past the document element, so stray content after it sets the reader's
    // error and is caught here. Empty input fails as well, with no root found.
    return root && !reader.hasError();
}
