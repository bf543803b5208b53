#pragma once
// Small helpers the CalDAV client and its items share: pieces of URLs and
// hrefs, XML local names, colours as "#RRGGBB", and the time zones of
// CalDAV items with the VTIMEZONE definitions they embed. The definitions
// come from the program's own table (resource 30, made once from the zone
// data by scripts/generators/vtimezones.sh), so the components written never
// depend on the machine's zone data.

#include "core/platform/VexaError.h"
#include "core/utils/Colors.h"
#include "core/utils/DateTime.h"

#include <QString>
#include <QTimeZone>

class TXMLNode;

class EBundledTimeZoneError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// One zone by its IANA id, or none (a default-constructed value): a small
// value around QTimeZone.
class TBundledTimeZone {
public:
    TBundledTimeZone() = default;
    // Raises "Could not find any data for timezone" and the id when the
    // zone data do not know it.
    static TBundledTimeZone GetTimeZone(const QString& ID);
    static TBundledTimeZone UTC() { return GetTimeZone(QStringLiteral("UTC")); }
    // A zone under a name the zone data do not know (an item's own
    // VTIMEZONE, a Windows name): written with that name.
    static TBundledTimeZone Named(const QString& ID, const QTimeZone& Zone) {
        TBundledTimeZone z;
        z.FID = ID;
        z.FZone = Zone;
        return z;
    }

    bool IsNull() const { return FID.isEmpty(); }
    explicit operator bool() const { return !IsNull(); }
    const QString& ID() const { return FID; }
    bool IsUTC() const { return FID == QStringLiteral("UTC"); }
    const QTimeZone& Zone() const { return FZone; }
    // A wall time of this zone as UTC wall time, and back.
    TDateTime ToUniversalTime(TDateTime Wall) const;
    TDateTime ToLocalTime(TDateTime UTCTime) const;

    friend bool operator==(const TBundledTimeZone& A, const TBundledTimeZone& B) { return A.FID == B.FID; }

private:
    QString FID;
    QTimeZone FZone;
};

QString ExtractURLHost(const QString& URL);
// Scheme and host ("https://host:port"); empty without "://".
QString ExtractServerURL(const QString& URL);
// The text after the last "/" (empty for an href ending in "/").
QString ExtractHRefFileName(const QString& HRef);
// An XML node name after its first ":".
QString XMLLocalName(const QString& NodeName);
// The first child element of that local name in that namespace, or none
// (also for no node).
TXMLNode* DAVChild(TXMLNode* Node, const QString& Name, const QString& NS);
// The first child that is an element, or none.
TXMLNode* DAVFirstElement(TXMLNode* Node);
// Whether a redirect of the well-known lookup stays inside the domain the
// user named (the host itself, a host below it, or one of its sibling
// hosts under the same parent domain); never for IP addresses.
bool DAVInsideUserDomain(const QString& BaseHost, const QString& Target);
QString RemoveFileExt(const QString& FileName);
// "#RRGGBB" (system colours resolved first).
QString ColorToHex(TColor Color);
// "#RRGGBB…" (further characters ignored); clNone for anything else.
TColor HexToColor(const QString& Text);

// The VTIMEZONE component of the zone (CR LF lines, a closing CR LF), found
// by its exact, case-sensitive name; empty when the table has none. The
// table is decoded once per process and only read afterwards.
QString FindVTimeZone(const QString& TZID);
// The computer's zone when the table knows it, else none.
TBundledTimeZone LocalTimeZone();
