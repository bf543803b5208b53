#pragma once
// The rules of RFC 2426 (vCard 3.0) and the line rules RFC 6350 shares that
// every vCard the program writes must keep, checked on the bytes as
// written: CR LF lines of at most 75 octets, folded between whole UTF-8
// characters; the content line grammar with upper-case property and
// parameter names; BEGIN, VERSION:3.0 and END in place; FN, N and UID once
// per card; text values escaped; N and ADR components separated by ";";
// PHOTO inline as ENCODING=b Base64 with a TYPE.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vexatest {

struct TVCardDocument {
    // The content lines of each card with the folding undone (BEGIN and END
    // included).
    QList<QStringList> Cards;
    // What is wrong with the document; empty when it passes.
    QStringList Errors;
    // The first unfolded line of the card whose property name (group left
    // out) is Name; empty when none.
    QString Property(int Card, const QString& Name) const;
};

TVCardDocument CheckVCardDocument(const QByteArray& Bytes);

} // namespace vexatest
