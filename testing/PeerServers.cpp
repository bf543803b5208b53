/*
 * Reads the settings of running mail and DAV servers and lets a test act on them as a user. One
 * TPeerServers value carries the ports, paths and current login: PeerServersAvailable fills it
 * from the environment, the two New...User functions add an account to a server's user file and
 * switch the value to it, and the script runners log in with whatever it holds at that moment.
 * Each runner puts a Python prelude with that login in front of the caller's code. The log
 * functions work as a pair around a step: size before, lines after.
 */
#include "PeerServers.h"

#include "OutsideJudge.h"

#include <QFile>
#include <algorithm>
#include <QFileInfo>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <stdexcept>

namespace vexatest {

namespace {
// Nothing puts a slash between the root and the user, so DAVUrl has to end in one: root path "/"
// with user "dav-x1" and "tasks/" gives "/dav-x1/tasks/". An empty path gives the user's own
// "/dav-x1/".
QUrl Below(const TPeerServers& p, const QString& path) {
    QUrl u = p.DAVUrl;
    u.setPath(u.path() + p.User + u'/' + path);
    return u;
}
} // namespace

QUrl TPeerServers::CalendarUrl() const { return Below(*this, QStringLiteral("calendar/")); }
QUrl TPeerServers::TaskListUrl() const { return Below(*this, QStringLiteral("tasks/")); }
QUrl TPeerServers::AddressBookUrl() const { return Below(*this, QStringLiteral("contacts/")); }
QUrl TPeerServers::PrincipalUrl() const { return Below(*this, QString()); }

bool PeerServersAvailable(TPeerServers& p, QString& why) {
    p.Host = qEnvironmentVariable("VEXA_TEST_PEER_HOST");
    p.User = qEnvironmentVariable("VEXA_TEST_PEER_USER");
    p.Password = qEnvironmentVariable("VEXA_TEST_PEER_PASSWORD");
    p.CAFile = qEnvironmentVariable("VEXA_TEST_PEER_CA_FILE");
    // toInt gives 0 for an unset or non-numeric variable, which the check below counts as missing
    // for the two ports it looks at.
    p.IMAPPort = qEnvironmentVariable("VEXA_TEST_IMAP_PORT").toInt();
    p.IMAPSPort = qEnvironmentVariable("VEXA_TEST_IMAPS_PORT").toInt();
    p.POP3Port = qEnvironmentVariable("VEXA_TEST_POP3_PORT").toInt();
    p.POP3SPort = qEnvironmentVariable("VEXA_TEST_POP3S_PORT").toInt();
    p.DovecotLog = qEnvironmentVariable("VEXA_TEST_DOVECOT_LOG");
    p.SMTPPort = qEnvironmentVariable("VEXA_TEST_SMTP_PORT").toInt();
    p.SMTPFolder = qEnvironmentVariable("VEXA_TEST_SMTP_DIR");
    p.DAVUrl = QUrl(qEnvironmentVariable("VEXA_TEST_DAV_URL"));
    p.RadicaleLog = qEnvironmentVariable("VEXA_TEST_RADICALE_LOG");
    p.DovecotUsers = qEnvironmentVariable("VEXA_TEST_DOVECOT_USERS");
    p.RadicaleUsers = qEnvironmentVariable("VEXA_TEST_RADICALE_USERS");
    // Only these five settings decide the result; the others may be empty although true is
    // returned. An unset DAV URL is caught too, as an empty QUrl is not valid.
    if (p.Host.isEmpty() || p.User.isEmpty() || p.IMAPSPort <= 0 || p.SMTPPort <= 0 || !p.DAVUrl.isValid()) {
        why = QStringLiteral(
            "this test needs the real mail and DAV servers of scripts/test-peers: run it through "
            "'./vexa test' (for these tests alone: './vexa test -L peer'), which starts Dovecot, the "
            "SMTP sink and Radicale and sets VEXA_TEST_PEER_*, VEXA_TEST_IMAP*_PORT, VEXA_TEST_SMTP_* "
            "and VEXA_TEST_DAV_URL");
        return false;
    }
    return true;
}

QString UniqueName(const QString& prefix) {
    // Base 36 turns the 64 random bits into at most 13 digits and lower-case letters. No list of
    // used names is kept: uniqueness rests on the size of the random number.
    return prefix + u'-' + QString::number(QRandomGenerator::global()->generate64(), 36);
}

namespace {
// One short append: the servers read the file whole at each login, and
// appends from test programs running at once do not interleave.
void AppendLine(const QString& path, const QByteArray& line) {
    QFile f(path);
    // Append keeps the users already in the file; WriteOnly alone would truncate it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error(("cannot add a user to " + path).toStdString());
    f.write(line + '\n');
}
QString NewSecret() {
    // Hex digits only, so the secret fits between the colons of a user file and inside a quoted
    // Python string without escaping.
    return QString::number(QRandomGenerator::global()->generate64(), 16);
}
} // namespace

// The peers value holds one login for both servers, so a later NewDAVUser on the same value
// replaces this one; the returned login keeps it.
TPeerLogin NewMailUser(TPeerServers& p) {
    TPeerLogin login{UniqueName(QStringLiteral("mail")).toLower(), NewSecret()};
    // The passwd-file format separates its fields with colons: {PLAIN} says how the password is
    // stored, and the six colons leave the remaining fields empty.
    AppendLine(p.DovecotUsers, (login.User + QStringLiteral(":{PLAIN}") + login.Password + QStringLiteral("::::::")).toUtf8());
    p.User = login.User;
    p.Password = login.Password;
    // Dovecot reads the file again only when its time stamp (in seconds)
    // changed: two users added within one second, the second would be
    // unknown. The stamp is moved on until a login as the new user works.
    QDeadlineTimer deadline(60000);
    for (;;) {
        {
            QFile f(p.DovecotUsers);
            // ReadWrite does not truncate, and setFileTime needs an open file. If opening fails,
            // this round only tries the login again.
            if (f.open(QIODevice::ReadWrite)) {
                const QDateTime stamp = QFileInfo(p.DovecotUsers).lastModified();
                const QDateTime now = QDateTime::currentDateTime();
                // With a stamp of 12:00:05 and a clock at 12:00:05.4 the new stamp is 12:00:06; at
                // 12:00:09 it is the clock's time. Either way the stamp moves on by at least a
                // second per round.
                f.setFileTime(std::max(now, stamp.addSecs(1)), QFileDevice::FileModificationTime);
            }
        }
        // The script itself does nothing; the login in the prelude is the test, since imaplib
        // raises an exception when it is refused. The deadline is looked at only after a failed
        // try, so at least one is made.
        if (RunIMAPScript(p, QStringLiteral("pass\n")).Ok) break;
        if (deadline.hasExpired()) throw std::runtime_error("Dovecot does not take the new mail user");
    }
    return login;
}

TPeerLogin NewDAVUser(TPeerServers& p) {
    TPeerLogin login{UniqueName(QStringLiteral("dav")).toLower(), NewSecret()};
    AppendLine(p.RadicaleUsers, (login.User + u':' + login.Password).toUtf8());
    p.User = login.User;
    p.Password = login.Password;
    // The script's args follow the order of the URL list at the end of the call: calendar, task
    // list, address book. The first answer other than 201 (Created) ends it with exit code 1, and
    // the collections after that one are not made.
    const TPeerScriptResult made = RunDAVScript(p, QStringLiteral(R"PY(
cal = """<?xml version="1.0"?><C:mkcalendar xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav"><D:set><D:prop>
<D:displayname>%s</D:displayname><C:supported-calendar-component-set><C:comp name="%s"/></C:supported-calendar-component-set>
</D:prop></D:set></C:mkcalendar>"""
book = """<?xml version="1.0"?><D:mkcol xmlns:D="DAV:" xmlns:CR="urn:ietf:params:xml:ns:carddav"><D:set><D:prop>
<D:resourcetype><D:collection/><CR:addressbook/></D:resourcetype><D:displayname>Contacts</D:displayname></D:prop></D:set></D:mkcol>"""
for url, method, body in ((args[0], "MKCALENDAR", cal % ("Calendar", "VEVENT")),
                          (args[1], "MKCALENDAR", cal % ("Tasks", "VTODO")),
                          (args[2], "MKCOL", book)):
    status, _, text = dav(method, url, body, {"Content-Type": "application/xml"})
    if status != 201:
        print(method, url, status, text)
        sys.exit(1)
)PY"),
                                                   {p.CalendarUrl().toString(), p.TaskListUrl().toString(),
                                                    p.AddressBookUrl().toString()});
    if (!made.Ok) throw std::runtime_error(("cannot make the DAV collections: " + made.Error).toStdString());
    return login;
}

namespace {
TPeerScriptResult RunWith(const QString& prelude, const QString& code, const QStringList& args) {
    // The code is joined on after the prelude's placeholders were filled, so a %s or %1 in a
    // caller's script reaches Python unchanged.
    const TJudgeResult r = RunPythonJudge(prelude + code, args);
    TPeerScriptResult out;
    out.Out = r.Out;
    out.Ok = r.Ok();
    if (!out.Ok) out.Error = r.Describe();
    return out;
}
} // namespace

TPeerScriptResult RunIMAPScript(const TPeerServers& p, const QString& code, const QStringList& args) {
    // The arg calls fill the lowest placeholders left: CA file and host, then the port, then user
    // and password. The default SSL context also checks the host name, so Host must be a name the
    // certificate covers.
    const QString prelude = QStringLiteral(
        "import sys, ssl, imaplib, json, email, email.policy\n"
        "args = sys.argv[1:]\n"
        "_ctx = ssl.create_default_context(cafile=%1)\n"
        "imap = imaplib.IMAP4_SSL(%2, %3, ssl_context=_ctx)\n"
        "imap.login(%4, %5)\n")
                                .arg(QStringLiteral("'%1'").arg(p.CAFile), QStringLiteral("'%1'").arg(p.Host))
                                .arg(p.IMAPSPort)
                                .arg(QStringLiteral("'%1'").arg(p.User), QStringLiteral("'%1'").arg(p.Password));
    return RunWith(prelude, code, args);
}

TPeerScriptResult RunDAVScript(const TPeerServers& p, const QString& code, const QStringList& args) {
    // An HTTP error status comes back as a normal result, so scripts can check for a 404
    // themselves; a refused connection still raises and ends the script. Headers given by the
    // caller replace the prepared Authorization if they name it.
    const QString prelude = QStringLiteral(
        "import sys, base64, json, urllib.request, urllib.error\n"
        "args = sys.argv[1:]\n"
        "_auth = 'Basic ' + base64.b64encode(('%1:%2').encode()).decode()\n"
        "def dav(method, url, body=None, headers={}):\n"
        "    h = {'Authorization': _auth}\n"
        "    h.update(headers)\n"
        "    data = body.encode() if isinstance(body, str) else body\n"
        "    req = urllib.request.Request(url, data=data, method=method, headers=h)\n"
        "    try:\n"
        "        with urllib.request.urlopen(req) as r:\n"
        "            return r.status, dict(r.headers), r.read()\n"
        "    except urllib.error.HTTPError as e:\n"
        "        return e.code, dict(e.headers), e.read()\n")
                                .arg(p.User, p.Password);
    return RunWith(prelude, code, args);
}

// A log that does not exist yet has size 0, so everything written to it later counts as new.
qint64 LogSize(const QString& path) {
    return QFile(path).size();
}

QStringList LogLinesSince(const QString& path, qint64 mark) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // With a mark of 120 and a log of 180 bytes, the last 60 bytes are split. A line still being
    // written comes back as far as it got.
    f.seek(mark);
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace vexatest
