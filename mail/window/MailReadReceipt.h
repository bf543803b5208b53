#pragma once
// The message disposition notification the mail window sends when the user
// agrees to answer a read-receipt request: a "multipart/report" message of
// three parts (the human-readable text, the machine-readable report and the
// read message's header lines).

#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

class TMessage;

// What the report says, gathered from the read message and the identity.
struct TReadReceiptData {
    qint64 idReceipt = 0;
    QString FromText;        // the identity's From text
    QString IdentityAddress; // the identity's address
    QString To;              // the request's addresses, one header value
    QString Subject;         // the read message's subject
    QString MessageID;       // the read message's Message-ID, no brackets
    QByteArray RawHeaders;   // the read message's header lines
    TDateTime Sent;          // the read message's sent time
    TDateTime Now;           // the local time of the report
    QString ZoneName;        // the local zone's abbreviation at Now
    QDateTime DateHeader;    // the Date header's moment
};

// The addresses of a "Disposition-Notification-To" value that are
// addresses, written back as one header value; empty when none remains.
QString ReadReceiptRecipients(const QString& HeaderValue);
// The human-readable text of the report, wrapped at 78 characters.
QString ReadReceiptText(const TReadReceiptData& Data);
// The whole raw message of the report.
QByteArray ReadReceiptSource(const TReadReceiptData& Data);
