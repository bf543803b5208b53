/*
 * Converts between the forms CalDAV data arrives in and those the program works with: time zones,
 * URLs and hrefs, colours and parsed XML nodes. Zone lookups rest on two process-wide stores, a
 * table of VTIMEZONE texts filled on first use and a mutex-guarded cache of zone objects.
 * LocalTimeZone needs the system zone to be found through both. Apart from GetTimeZone, which
 * throws for an unknown ID, the helpers report a missing result as an empty string, null pointer,
 * null zone or clNone.
 */
#include "sync/dav/CalDAVUtils.h"

#include "core/utils/XMLDocument.h"

#include <QHostAddress>

#include "core/utils/TextDB.h"

#include <QHash>

#include <mutex>

namespace {

constexpr int VTimeZoneTableID = 30;

const QHash<QString, QString>& VTimeZoneTable() {
    // Decoded once; a damaged table raises its error at every look-up.
    static const QHash<QString, QString> table = [] {
        TTextDB db;
        db.LoadFromResource(VTimeZoneTableID, true);
        db.SetSeparator(u'\t');
        QHash<QString, QString> t;
        for (int row = 0; row < db.RowCount(); ++row) {
            const QString key = db.AsString(row, QStringLiteral("Name"));
            // The first row of a name wins; later duplicates and unnamed rows are dropped.
            if (key.isEmpty() || t.contains(key)) continue;
            QString text = db.AsString(row, QStringLiteral("Text"));
            // A table row holds one line of text, so "|" marks the line breaks; with the CRLF
            // added below, every stored block ends in a complete content line.
            text.replace(u'|', QStringLiteral("\r\n"));
            t.insert(key, text + QStringLiteral("\r\n"));
        }
        return t;
    }();
    return table;
}

} // namespace

TBundledTimeZone TBundledTimeZone::GetTimeZone(const QString& ID) {
    // Zones are made once per process: QTimeZone reads the zone data.
    static std::mutex lock;
    static QHash<QString, TBundledTimeZone> cache;
    {
        std::lock_guard guard(lock);
        const auto it = cache.constFind(ID);
        if (it != cache.constEnd()) return it.value();
    }
    // Built outside the lock, so two threads may both make the same zone; the second insert just
    // replaces an equal entry. A failed ID throws before the insert and is looked up again next
    // time.
    const QTimeZone zone(ID.toUtf8());
    if (ID.isEmpty() || !zone.isValid())
        throw EBundledTimeZoneError(QStringLiteral("Could not find any data for timezone ") + ID);
    TBundledTimeZone z;
    z.FID = ID;
    z.FZone = zone;
    std::lock_guard guard(lock);
    cache.insert(ID, z);
    return z;
}

TDateTime TBundledTimeZone::ToUniversalTime(TDateTime Wall) const {
    if (IsNull()) return Wall;
    // Reading the value as UTC yields its date and clock time unshifted; the next line places them
    // in the zone. 12:00 in a zone two hours ahead of UTC becomes 10:00.
    const QDateTime naive = QDateTime::fromMSecsSinceEpoch(Wall.ToEpochMSecs(), Qt::UTC);
    const QDateTime inZone(naive.date(), naive.time(), FZone);
    return TDateTime::FromEpochMSecs(inZone.toMSecsSinceEpoch());
}

TDateTime TBundledTimeZone::ToLocalTime(TDateTime UTCTime) const {
    if (IsNull()) return UTCTime;
    const qint64 ms = UTCTime.ToEpochMSecs();
    return TDateTime::FromEpochMSecs(
        ms + qint64(FZone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC))) * 1000);
}

QString ExtractURLHost(const QString& URL) {
    const qsizetype p = URL.indexOf(QStringLiteral("://"));
    if (p < 0) return QString();
    const QString rest = URL.mid(p + 3);
    const qsizetype slash = rest.indexOf(u'/');
    return slash < 0 ? rest : rest.left(slash);
}

QString ExtractServerURL(const QString& URL) {
    const qsizetype p = URL.indexOf(QStringLiteral("://"));
    if (p < 0) return QString();
    return URL.left(p + 3) + ExtractURLHost(URL);
}

QString ExtractHRefFileName(const QString& HRef) {
    // Without a slash, lastIndexOf gives -1 and the whole text is returned; an href ending in a
    // slash gives an empty name.
    return HRef.mid(HRef.lastIndexOf(u'/') + 1);
}

QString XMLLocalName(const QString& NodeName) {
    return NodeName.mid(NodeName.indexOf(u':') + 1);
}

QString RemoveFileExt(const QString& FileName) {
    for (qsizetype i = FileName.size() - 1; i >= 0; --i) {
        const QChar c = FileName[i];
        if (c == u'.') return FileName.left(i);
        if (c == u'\\' || c == u':') break;
    }
    return FileName;
}

QString ColorToHex(TColor Color) {
    // Red sits in the low byte, so 0x0080FF is written as "#FF8000".
    const std::uint32_t rgb = std::uint32_t(ResolveColor(Color));
    return QStringLiteral("#%1%2%3")
        .arg(rgb & 0xFF, 2, 16, QChar(u'0'))
        .arg((rgb >> 8) & 0xFF, 2, 16, QChar(u'0'))
        .arg((rgb >> 16) & 0xFF, 2, 16, QChar(u'0'))
        .toUpper();
}

TColor HexToColor(const QString& Text) {
    if (!Text.startsWith(u'#')) return clNone;
    // Only six digits are read, so an alpha pair after RRGGBB is ignored.
    const QString digits = Text.mid(1, 6);
    bool ok = false;
    const uint rgb = digits.toUInt(&ok, 16);
    if (!ok || digits.isEmpty()) return clNone;
    // RRGGBB: red goes to the low byte.
    return TColor(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

QString FindVTimeZone(const QString& TZID) {
    const auto& table = VTimeZoneTable();
    const auto it = table.constFind(TZID);
    if (it == table.constEnd()) return QString();
    return it.value();
}

TBundledTimeZone LocalTimeZone() {
    // Linux names the IANA zone itself; no Windows key to map.
    const QString id = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    // A zone without a VTIMEZONE text counts as unknown, even if QTimeZone has data for it.
    if (id.isEmpty() || FindVTimeZone(id).isEmpty()) return {};
    try {
        return TBundledTimeZone::GetTimeZone(id);
    } catch (const EBundledTimeZoneError&) {
        return {};
    }
}

TXMLNode* DAVChild(TXMLNode* Node, const QString& Name, const QString& NS) {
    if (!Node || !Node->ChildList()) return nullptr;
    return Node->ChildList()->FindNode(Name, NS);
}

TXMLNode* DAVFirstElement(TXMLNode* Node) {
    if (!Node || !Node->ChildList()) return nullptr;
    for (const auto& c : *Node->ChildList())
        if (c->NodeType() == ntElement) return c.get();
    return nullptr;
}

bool DAVInsideUserDomain(const QString& BaseHost, const QString& Target) {
    const QString b = BaseHost.toLower();
    const QString t = Target.toLower();
    if (b.isEmpty() || t.isEmpty()) return false;
    if (t == b || t.endsWith(u'.' + b)) return true;
    if (!QHostAddress(b).isNull()) return false;
    // Sibling hosts match too: dav.example.com accepts cal.example.com through ".example.com". A
    // base of example.com has one dot and stops here, or ".com" would match.
    return b.count(u'.') >= 2 && t.endsWith(b.mid(b.indexOf(u'.')));
}
