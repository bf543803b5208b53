#pragma once
// The real servers of the `peer` tests (scripts/test-peers, started by
// ./vexa test): Dovecot for IMAP and POP3, an SMTP sink that keeps every
// message as a file, and Radicale for CalDAV and CardDAV. All on loopback,
// one test user, certificates signed by a CA made at start.
//
// The peers are shared by every peer test program running at once, so a
// test works in folders and collections of its own (UniqueName) and never
// expects an empty server.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace vexatest {

struct TPeerServers {
    QString Host;
    QString User;
    QString Password;
    QString CAFile;       // the CA that signed the servers' certificate
    int IMAPPort = 0;     // plain, with STARTTLS
    int IMAPSPort = 0;    // TLS from the start
    int POP3Port = 0;
    int POP3SPort = 0;
    QString DovecotLog;   // Dovecot's log (logins, failures)
    int SMTPPort = 0;     // STARTTLS and AUTH PLAIN/LOGIN
    QString SMTPFolder;   // NNNNNN.eml (the DATA bytes) and NNNNNN.json (envelope)
    QUrl DAVUrl;          // Radicale's root; the user's collections are below User/
    QString RadicaleLog;  // one line per request (method, path, status)
    QString DovecotUsers;  // the passwd-file Dovecot reads on every login
    QString RadicaleUsers; // the htpasswd file Radicale reads on every login

    // Radicale's collections made at start.
    QUrl CalendarUrl() const;  // VEVENT
    QUrl TaskListUrl() const;  // VTODO
    QUrl AddressBookUrl() const;
    QUrl PrincipalUrl() const;
};

// The settings from the environment, or false with a text that says how to
// start the peers.
bool PeerServersAvailable(TPeerServers& peers, QString& why);

// A name no other test (or run) uses: Prefix plus a random suffix.
QString UniqueName(const QString& prefix);

// A login of the servers' own: its name, its password.
struct TPeerLogin {
    QString User;
    QString Password;
};
// A new mail user with an empty mailbox (Dovecot makes it, with Drafts, Sent,
// Trash and Junk, at the first login). Peers changes to that user, so the
// scripts below run as it. A test that wants a mailbox of its own starts
// with this; tests running at once never share one.
TPeerLogin NewMailUser(TPeerServers& peers);
// A new DAV user with a calendar, a task list and an address book of its own.
TPeerLogin NewDAVUser(TPeerServers& peers);

// Runs Python code against the IMAP server with an `imap` object logged in
// over IMAPS (imaplib, with the test CA), and the argument list in `args`.
// The code prints its findings; a non-zero exit fails. Returns the output,
// or sets Error.
struct TPeerScriptResult {
    bool Ok = false;
    QByteArray Out;
    QString Error;
};
TPeerScriptResult RunIMAPScript(const TPeerServers& peers, const QString& code, const QStringList& args = {});
// Same with `dav(method, url, body=None, headers={})` returning
// (status, headers, body) for requests to Radicale as the test user.
TPeerScriptResult RunDAVScript(const TPeerServers& peers, const QString& code, const QStringList& args = {});

// The lines of a log that were added after Mark (a byte offset taken with
// LogSize before the step).
qint64 LogSize(const QString& path);
QStringList LogLinesSince(const QString& path, qint64 mark);

} // namespace vexatest

// Fails the current test (never skips it) when the peers are not there.
#define VEXA_REQUIRE_PEERS(peers)                                                                            \
    ::vexatest::TPeerServers peers;                                                                          \
    do {                                                                                                     \
        QString why_;                                                                                        \
        if (!::vexatest::PeerServersAvailable(peers, why_)) FAIL() << why_.toStdString();                    \
    } while (0)
