#pragma once
// Shared by the units of the iCalendar model only.

#include <QString>
#include <QStringView>

namespace iCal {

// GetICalValue as a view into the line.
QStringView ICalValueView(const QString& Line);

} // namespace iCal
