#pragma once
// Shared by the units of the iCalendar model only.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimeZone>

namespace iCal {

// GetICalValue as a view into the line.
QStringView ICalValueView(const QString& Line);

// While a document is read, the zones its VTIMEZONE blocks define under
// names the zone database does not know (Outlook's "Customized Time Zone"):
// ICalTimeZone answers those names with the zone whose offsets and
// transitions match the block's rules. Scopes do not nest.
class TICalDocumentZones {
public:
    explicit TICalDocumentZones(const QHash<QString, QTimeZone>& Zones);
    ~TICalDocumentZones();
    TICalDocumentZones(const TICalDocumentZones&) = delete;
    TICalDocumentZones& operator=(const TICalDocumentZones&) = delete;
};

} // namespace iCal
