#pragma once
// The CalDAV and CardDAV runs of the program against the real DAV server of
// the peer tests (Radicale), each test as a DAV user of its own over an
// embedded program database; what the server keeps is read back by Python
// (icalendar, vobject) through plain requests of its own.

#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/ItemModelServices.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DateTime.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "sync/davsync/CalDAVSync.h"
#include "sync/davsync/CardDAVSync.h"
#include "testing/PeerServers.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <optional>

namespace davpeer {
using namespace vexatest;

// Python helpers every script of these tests gets: the parsed objects of a
// collection, keyed by their file names.
inline const QString PyPrelude = QStringLiteral(R"PY(
import icalendar, vobject, re
def hrefs(url):
    st, _, body = dav("PROPFIND", url, '<?xml version="1.0"?><propfind xmlns="DAV:"><prop><getetag/></prop></propfind>', {"Depth": "1"})
    assert st == 207, st
    out = []
    for h in re.findall(rb"<(?:\w+:)?href>([^<]*)</(?:\w+:)?href>", body):
        h = h.decode()
        if h.endswith(".ics") or h.endswith(".vcf"):
            out.append(h)
    return out
def texts(url):
    base = url.split("/", 3)
    root = base[0] + "//" + base[2]
    out = {}
    for h in hrefs(url):
        st, hd, body = dav("GET", root + h)
        assert st == 200, (st, h)
        out[h.rsplit("/", 1)[1]] = body.decode("utf-8")
    return out
def events(url):
    out = []
    for name, text in sorted(texts(url).items()):
        cal = icalendar.Calendar.from_ical(text)
        for c in cal.walk():
            if c.name in ("VEVENT", "VTODO"):
                out.append((name, c, text))
    return out
def cards(url):
    return [(name, vobject.readOne(text), text) for name, text in sorted(texts(url).items())]
)PY");

class DAVPeerTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        QString why;
        if (!PeerServersAvailable(Peers, why)) GTEST_FAIL() << why.toStdString();
        NewDAVUser(Peers);
        // As the program runs: the item model's services (birthdays, ...) in place.
        InstallItemModelServices();
        TSecretStore::ResetForTests(Secrets.Path());
        // The shipped texts: the messages a user reads are the tests' subject.
        TLangTexts texts;
        QFile lng(qEnvironmentVariable("VEXA_SOURCE_DIR") + QStringLiteral("/core/resources/Languages/English.lng"));
        EXPECT_TRUE(lng.open(QIODevice::ReadOnly)) << lng.fileName().toStdString();
        for (const QByteArray& raw : lng.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            const qsizetype eq = line.indexOf(u'=');
            bool ok = false;
            const int id = eq > 0 ? line.left(eq).toInt(&ok) : 0;
            if (ok) texts[id] = line.mid(eq + 1);
        }
        SetLangTexts(std::move(texts));
        Settings::Sync::FullLogs = false;
        Clock = TDateTime::Encode(2027, 3, 1, 8, 0, 0);
        TDateTime::SetClockForTesting(Clock);
    }
    void TearDown() override {
        if (OldWindow) SetStatusWindow(*OldWindow);
        TDateTime::ReleaseClockForTesting();
        Settings::Sync::FullLogs.Reset();
        ClearLangTexts();
        TSecretStore::ResetForTests();
        SchemaTest::TearDown();
    }
    // The program's clock a minute on: a local edit after a run counts as
    // one, whatever the machine's speed.
    void Tick() {
        Clock = TDateTime(Clock.Value() + 1.0 / 1440.0);
        TDateTime::SetClockForTesting(Clock);
    }

    qint32 Profile(TSyncType Type, const QUrl& URL, TItemTypes Types, TSyncDirection Direction = sd2Way) {
        TThreadParamList list(*DB);
        TThreadParam& p = *list.AddNew();
        p.SetSyncType(Type);
        p.SetName(QStringLiteral("Radicale"));
        p.SetURL(URL.toString());
        p.SetLogin(Peers.User);
        p.SetPassword(Peers.Password);
        p.SetItemTypes(Types);
        p.SetDirection(Direction);
        p.SetDeleteItems(true);
        p.Store(false);
        return p.idThreadParam();
    }
    // One run as the sync thread runs it; the text it fails with, empty
    // when none. Ask answers the conflict window (none: cancelled).
    QString Run(qint32 id, const CalDAVSync::TAskConflicts& Ask = {}) {
        Tick();
        TThreadParamList list(*DB);
        list.Load(id);
        TThreadParam& p = *list.FindParam(id);
        const auto ask = Ask ? Ask : CalDAVSync::TAskConflicts([this](std::vector<::TSyncItems>& Items) {
            Asked += int(Items.size());
            return false;
        });
        try {
            if (p.SyncType() == stCardDav) CardDAVSyncRun(*DB, p.URL(), p, ask);
            else CalDAVSync::CalDAVSyncRun(*DB, p.URL(), p, ask);
        } catch (const std::exception& e) {
            Tick();
            return QString::fromUtf8(e.what());
        }
        Tick();
        return QString();
    }
    // Python against the server; its output as JSON.
    QJsonValue Py(const QString& Code, const QStringList& Args = {}) {
        const TPeerScriptResult r = RunDAVScript(Peers, PyPrelude + Code, Args);
        EXPECT_TRUE(r.Ok) << r.Error.toStdString() << "\n" << r.Out.constData();
        if (!r.Ok) return QJsonValue();
        const QByteArray out = r.Out.trimmed();
        const qsizetype last = out.lastIndexOf('\n');
        const QJsonDocument doc = QJsonDocument::fromJson("[" + out.mid(last + 1) + "]");
        return doc.array().isEmpty() ? QJsonValue() : doc.array().at(0);
    }
    // A PUT of a whole object by the other client; its status.
    int PutObject(const QUrl& Collection, const QString& Name, const QString& Text) {
        return Py(QStringLiteral("st, h, b = dav('PUT', args[0] + args[1], args[2].encode('utf-8'), "
                                 "{'Content-Type': 'text/calendar' if args[1].endswith('.ics') else 'text/vcard'})\n"
                                 "assert st in (201, 204), (st, b)\nprint(st)"),
                  {Collection.toString(), Name, Text})
            .toInt();
    }
    // The request lines Radicale logged from Mark on with this method.
    int Logged(qint64 Mark, const QString& Method) const {
        int n = 0;
        for (const QString& line : LogLinesSince(Peers.RadicaleLog, Mark))
            if (line.contains(Method + QStringLiteral(" request for '/") + Peers.User + u'/') &&
                !line.contains(QStringLiteral("Python-urllib")))
                ++n;
        return n;
    }

    // Local items of the main account.
    std::vector<std::pair<QString, qint64>> LocalEvents() {
        TTaskList list(*DB);
        list.LoadAccount(1, TDateTime(), TDateTime());
        std::vector<std::pair<QString, qint64>> out;
        for (qsizetype i = 0; i < list.Count(); ++i) out.emplace_back(list.Get(i)->Title(), list.Get(i)->idItem());
        return out;
    }
    template <class F> void EditEvent(const QString& Title, F&& Edit) {
        Tick();
        TTaskList list(*DB);
        list.LoadAccount(1, TDateTime(), TDateTime());
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->Title() == Title) {
                Edit(*list.Get(i));
                list.Store(false, false);
                Tick();
                return;
            }
        ADD_FAILURE() << "no local event " << Title.toStdString();
    }
    void DeleteEvent(const QString& Title) {
        Tick();
        TTaskList list(*DB);
        list.LoadAccount(1, TDateTime(), TDateTime());
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->Title() == Title) {
                DeleteTask(list.Get(i), true, true, false);
                Tick();
                return;
            }
        ADD_FAILURE() << "no local event " << Title.toStdString();
    }
    qint64 AddEvent(const QString& Title, TDateTime Start, TDateTime End, const std::function<void(TTask&)>& More = {}) {
        TTaskList list(*DB);
        TTask* t = list.AddNew();
        t->SetTitle(Title);
        t->SetStartTime(Start);
        t->SetEndTime(End);
        if (More) More(*t);
        list.Store(false, false);
        Tick();
        return t->idItem();
    }

    // Fires once, on the run's first step after its listing and fetches
    // (before any write): an edit by another client at that moment.
    void BetweenReadAndWrite(std::function<void()> Edit) {
        auto fired = std::make_shared<bool>(false);
        TStatusWindow w;
        w.StepChanged = [fired, Edit = std::move(Edit)](const TStatusPtr&) {
            if (*fired) return;
            *fired = true;
            Edit();
        };
        OldWindow = SetStatusWindow(w);
    }

    TPeerServers Peers;
    TempFolder Secrets;
    TDateTime Clock;
    int Asked = 0;
    std::optional<TStatusWindow> OldWindow;
};

// The event of a simple calendar object.
inline QString EventText(const QString& UID, const QString& Body) {
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other client//EN\r\nBEGIN:VEVENT\r\nUID:%1\r\n"
                          "%2END:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(UID, Body);
}

} // namespace davpeer

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}
