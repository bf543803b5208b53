#pragma once
// The Internet date forms servers send: RFC 1123 ("Sun, 06 Nov 1994
// 08:49:37 GMT"), RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT"), asctime
// ("Sun Nov  6 08:49:37 1994") and ISO 8601 ("1994-11-06T08:49:37Z", the
// usual WebDAV creationdate). No state: any thread.

#include <QDateTime>
#include <QString>

// The moment in UTC; a zone offset in the text is applied, a missing one
// means UTC. Invalid when the text is none of these forms.
QDateTime InternetDateToUTC(const QString& Text);
