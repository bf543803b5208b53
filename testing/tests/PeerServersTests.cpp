// The real servers of the peer tests answer as the tests expect them to:
// a new mail user logs in over IMAPS, STARTTLS and POP3S with the test CA
// and has the special-use folders; the SMTP sink keeps what it accepts; a
// new DAV user has a calendar, a task list and an address book of its own.
#include "testing/PeerServers.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using namespace vexatest;

// The script checks the server from the inside and prints the mailbox list as JSON; the C++ part
// then looks for the special-use folders in that output.
TEST(PeerServers, aNewMailUserHasItsOwnMailboxWithTheSpecialUseFolders) {
    VEXA_REQUIRE_PEERS(peers);
    NewMailUser(peers);
    // Inside the script the INBOX must be empty, the listed IMAP extensions must be announced, and
    // the same user must get in over STARTTLS and POP3S. The ports and the login come in as args,
    // in the order of the list after the script.
    const TPeerScriptResult r = RunIMAPScript(peers, QStringLiteral(R"PY(
typ, boxes = imap.list()
print(json.dumps(sorted(b.decode() for b in boxes)))
typ, data = imap.select("INBOX")
assert typ == "OK" and data[0] == b"0", data
caps = imap.capability()[1][0].decode()
for c in ("CONDSTORE", "QRESYNC", "UIDPLUS", "MOVE", "SPECIAL-USE"):
    assert c in caps, (c, caps)
plain = imaplib.IMAP4(imap.host, int(args[0]))
plain.starttls(_ctx)
plain.login(args[1], args[2])
import poplib
pop = poplib.POP3_SSL(imap.host, int(args[3]), context=_ctx)
pop.user(args[1]); pop.pass_(args[2])
assert pop.stat() == (0, 0)
)PY"),
                                              {QString::number(peers.IMAPPort), peers.User, peers.Password,
                                               QString::number(peers.POP3SPort)});
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    // The script printed with json.dumps, which puts a backslash before each backslash and quote.
    // A list line ending in \Drafts) "/" Drafts therefore arrives as \\Drafts) \"/\" Drafts, and
    // the C++ literal escapes that once more.
    for (const char* box : {"\\\\Drafts) \\\"/\\\" Drafts", "\\\\Sent) \\\"/\\\" Sent", "\\\\Trash) \\\"/\\\" Trash",
                            "\\\\Junk) \\\"/\\\" Junk"})
        EXPECT_TRUE(r.Out.contains(box)) << box << " in " << r.Out.constData();
}

TEST(PeerServers, theSMTPSinkKeepsWhatItAccepts) {
    VEXA_REQUIRE_PEERS(peers);
    // The unique subject tells this run's message from others that may lie in the sink's folder.
    const QString marker = UniqueName(QStringLiteral("sink"));
    // A wrong password must be refused before the right one is tried on the same connection. If it
    // is taken, sys.exit ends the script with an error, which the except clause does not catch.
    const TPeerScriptResult r = RunIMAPScript(peers, QStringLiteral(R"PY(
import smtplib
s = smtplib.SMTP(args[0], int(args[1]))
s.starttls(context=_ctx)
try:
    s.login(args[2], "wrong")
    sys.exit("a wrong password was taken")
except smtplib.SMTPAuthenticationError:
    pass
s.login(args[2], args[3])
s.sendmail("ann@example.test", ["bob@example.test"], "Subject: %s\r\n\r\nbody\r\n" % args[4])
s.quit()
)PY"),
                                              {peers.Host, QString::number(peers.SMTPPort), peers.User, peers.Password, marker});
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    int found = 0;
    for (const QFileInfo& f : QDir(peers.SMTPFolder).entryInfoList({QStringLiteral("*.eml")})) {
        QFile file(f.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        if (file.readAll().contains(marker.toUtf8())) ++found;
    }
    // Exactly one file may hold the marker: 0 means the message was lost, 2 that it was stored
    // twice.
    EXPECT_EQ(found, 1);
}

TEST(PeerServers, aNewDAVUserHasItsOwnCollections) {
    VEXA_REQUIRE_PEERS(peers);
    NewDAVUser(peers);
    // Status 207 is the multi-status answer of PROPFIND, and Depth 1 makes it cover the
    // collections directly under the principal. The PUT must give 201, created, so x.ics may not
    // exist yet. Its address is formed by plain joining, so the calendar URL has to end in a
    // slash.
    const TPeerScriptResult r = RunDAVScript(peers, QStringLiteral(R"PY(
status, _, body = dav("PROPFIND", args[0], None, {"Depth": "1"})
assert status == 207, status
for name in (b"/calendar/", b"/tasks/", b"/contacts/"):
    assert name in body, (name, body)
status, headers, _ = dav("PUT", args[1] + "x.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:x\r\nDTSTAMP:20270101T000000Z\r\nDTSTART:20270101T100000Z\r\nSUMMARY:Room 4, Building\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", {"Content-Type": "text/calendar"})
assert status == 201, status
assert "ETag" in headers or "Etag" in headers, headers
)PY"),
                                             {peers.PrincipalUrl().toString(), peers.CalendarUrl().toString()});
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    bool logged = false;
    // The method and the user must stand on the same log line; a PUT by another user does not
    // count.
    for (const QString& line : LogLinesSince(peers.RadicaleLog, 0))
        logged = logged || (line.contains(QStringLiteral("PUT")) && line.contains(peers.User));
    EXPECT_TRUE(logged) << "Radicale's log names each request";
}

} // namespace
