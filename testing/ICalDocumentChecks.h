#pragma once
// The rules of RFC 5545 and RFC 5546 that every document the program writes
// must keep, checked on the bytes as written: CR LF lines of at most 75
// octets of whole UTF-8 characters without control characters, the content
// line grammar (names, parameters, quoted values), components balanced and
// nested where the RFC allows them, the required properties, value types of
// DTSTART and its end, TEXT escapes, and a VTIMEZONE for every TZID.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vexatest {

struct TICalDocument {
    // The content lines with the folding undone.
    QStringList Lines;
    // What is wrong with the document; empty when it passes.
    QStringList Errors;
    // The lines of the first component of that name (BEGIN and END left out).
    QStringList Component(const QString& Name, int Index = 0) const;
    // The first unfolded line of the component whose property name is Name.
    QString Property(const QStringList& ComponentLines, const QString& Name) const;
};

// OrganizerKnown: invitations and cancellations must then name an ORGANIZER.
// CalDAVResource: a calendar object resource of RFC 4791 4.1, which carries
// no METHOD.
TICalDocument CheckICalDocument(const QByteArray& Bytes, bool OrganizerKnown = true, bool CalDAVResource = false);

} // namespace vexatest
