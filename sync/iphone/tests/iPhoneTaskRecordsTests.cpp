// To-do lists, to-dos, password groups and entries of the iPhone app: their
// elements both ways, the references resolved at the end of a transfer and
// the field cipher, read through the server without a connection.
#include "core/platform/VexaError.h"
#include "core/utils/DateTime.h"
#include "core/utils/XMLDocument.h"
#include "sync/iphone/BonjourRegistrar.h"
#include "sync/iphone/iPSPassword.h"
#include "sync/iphone/iPSTask.h"
#include "sync/iphone/iPhoneCipher.h"
#include "sync/iphone/iPhoneServerExt.h"
#include "sync/iphone/tests/iPhonePeer.h"
#include "sync/framework/PhoneFieldCipher.h"
#include "testing/TestSupport.h"
#include "testing/ZoneScope.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

QStringList Paths(const QString& Xml) {
    QStringList paths, stack;
    QXmlStreamReader reader(Xml);
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            stack.append(reader.name().toString());
            paths.append(stack.join(QLatin1Char('/')));
        } else if (token == QXmlStreamReader::EndElement) {
            stack.removeLast();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return paths;
}

QString Text(const QString& Xml, const QString& Path) {
    QStringList stack;
    QXmlStreamReader reader(Xml);
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            stack.append(reader.name().toString());
            if (stack.join(QLatin1Char('/')) == Path) return reader.readElementText();
        } else if (token == QXmlStreamReader::EndElement) {
            stack.removeLast();
        }
    }
    return QStringLiteral("<missing>");
}

class ExtTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server.SetPort(0);
        Server.SetBonjourRegistrar(NewSilentRegistrar(QStringLiteral("testhost")));
        Server.OnLog = [this](QObject*, const QString& Text) { Log.append(Text); };
        Server.OnReadFailure = [this](std::exception_ptr E) {
            try {
                std::rethrow_exception(E);
            } catch (const EVexaError& e) {
                Failures.append(e.Message());
            } catch (const std::exception& e) {
                Failures.append(QString::fromUtf8(e.what()));
            }
        };
    }
    void Identify() { ASSERT_TRUE(Server.ParseData(QString::fromUtf8(DeviceInfoMessage()))); }
    // A reply of the phone's tasks, parsed directly (no connection: the
    // last chunk asks for nothing).
    void Tasks(int Id, const QByteArray& Lists, const QByteArray& Tasks) {
        Server.ParseData(QString::fromUtf8(PhoneMessage(8, Id, "<taskLists>" + Lists + "</taskLists><tasks>" + Tasks + "</tasks>")));
    }
    TiPSTask* Task(const QString& ID) const { return Server.TaskWithID(ID); }

    vexatest::TZoneScope Zone{"UTC0"};
    QStringList Log, Failures;
    TiPhoneServerExt Server;
};

const QByteArray List1 = "<taskList><recordId>L1</recordId><title>Home</title></taskList>";

QByteArray TaskXml(const QByteArray& Id, const QByteArray& Parent = {}, const QByteArray& List = "L1") {
    return "<task><recordId>" + Id + "</recordId><listId>" + List + "</listId>" +
           (Parent.isEmpty() ? QByteArray() : "<parentId>" + Parent + "</parentId>") + "<subject>" + Id + "</subject></task>";
}

// ---- task records ----------------------------------------------------------------

TEST_F(ExtTest, expandedIsReadByPresenceAndWrittenEmpty) {
    Identify();
    EXPECT_TRUE(Paths(TiPSTask(&Server).XML()).contains(QStringLiteral("task/expanded")));
    struct TCase {
        const char* Element;
        bool Expanded;
    } cases[] = {{"", false}, {"<expanded>0</expanded>", true}, {"<expanded/>", true}, {"<expanded>1</expanded>", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Element);
        Tasks(0, List1, QByteArray("<task><recordId>t</recordId><listId>L1</listId>") + c.Element + "</task>");
        ASSERT_EQ(Server.TasksCount(), 1);
        EXPECT_EQ(Server.GetTask(0)->Expanded(), c.Expanded);
        Server.RemoveTask(Server.GetTask(0));
    }
}

TEST_F(ExtTest, taskFieldsRoundTripInTheirOrder) {
    vexatest::TZoneScope east{"<+02>-2"}; // two hours ahead of UTC, no daylight saving
    Identify();
    Tasks(0, List1, {});
    TiPSTaskList* list = Server.TaskListWithID(QStringLiteral("L1"));
    ASSERT_NE(list, nullptr);
    TiPSTask* t = Server.NewTask();
    t->SetTitle(QStringLiteral("Pay"));
    t->SetList(list);
    t->SetDueDate(TDateTime::EncodeDate(2026, 12, 31));
    t->SetAlertTime(TDateTime::Encode(2026, 6, 1, 9, 30, 15));
    t->SetPriority(-1);
    t->SetCompletion(100);
    t->SetNotes(QStringLiteral("a\r\nb"));
    const QString xml = t->XML();
    EXPECT_EQ(Paths(xml), (QStringList{"task", "task/subject", "task/listId", "task/expanded", "task/dateTo", "task/dateTo/year",
                                        "task/dateTo/month", "task/dateTo/day", "task/alertTime", "task/alertTime/year",
                                        "task/alertTime/month", "task/alertTime/day", "task/alertTime/hour", "task/alertTime/minute",
                                        "task/alertTime/second", "task/completion", "task/priority", "task/notes"}));
    EXPECT_FALSE(xml.contains(QLatin1Char('\r')));
    EXPECT_EQ(Text(xml, QStringLiteral("task/dateTo/day")), QStringLiteral("31"));
    EXPECT_EQ(Text(xml, QStringLiteral("task/dateTo/month")), QStringLiteral("12"));
    EXPECT_EQ(Text(xml, QStringLiteral("task/alertTime/hour")), QStringLiteral("7"));
    EXPECT_EQ(Text(xml, QStringLiteral("task/alertTime/minute")), QStringLiteral("30"));
    EXPECT_EQ(Text(xml, QStringLiteral("task/alertTime/second")), QStringLiteral("15"));
    EXPECT_EQ(Text(xml, QStringLiteral("task/priority")), QStringLiteral("-1"));
    EXPECT_EQ(Text(xml, QStringLiteral("task/completion")), QStringLiteral("100"));
    EXPECT_EQ(Text(xml, QStringLiteral("task/listId")), QStringLiteral("L1"));

    QString back = xml;
    back.replace(QStringLiteral("<task>"), QStringLiteral("<task><recordId>T9</recordId>"));
    Tasks(0, List1, back.mid(back.indexOf(QStringLiteral("<task>"))).toUtf8());
    TiPSTask* read = Task(QStringLiteral("T9"));
    ASSERT_NE(read, nullptr);
    EXPECT_DOUBLE_EQ(read->AlertTime().Value(), TDateTime::Encode(2026, 6, 1, 9, 30, 15).Value());
    EXPECT_DOUBLE_EQ(read->DueDate().Value(), TDateTime::EncodeDate(2026, 12, 31).Value());
    EXPECT_EQ(read->Priority(), -1);
    EXPECT_EQ(read->Completion(), 100);
    EXPECT_EQ(read->Notes(), QStringLiteral("a\r\nb"));
    EXPECT_EQ(read->List(), Server.TaskListWithID(QStringLiteral("L1")));
}

TEST_F(ExtTest, dueDateStaysTheSameDayInEveryZone) {
    for (const char* zone : {"<-10>10", "UTC0", "<+14>-14"}) {
        SCOPED_TRACE(zone);
        vexatest::TZoneScope z{zone};
        TiPSTask t(&Server);
        t.SetDueDate(TDateTime::EncodeDate(2026, 12, 31));
        const QString xml = t.XML();
        EXPECT_EQ(Text(xml, QStringLiteral("task/dateTo/day")), QStringLiteral("31"));
        EXPECT_EQ(Text(xml, QStringLiteral("task/dateTo/month")), QStringLiteral("12"));
        EXPECT_FALSE(Paths(xml).contains(QStringLiteral("task/dateFrom")));
        EXPECT_FALSE(Paths(xml).contains(QStringLiteral("task/alertTime")));
    }
}

TEST_F(ExtTest, blankNotesAreLeftOutAndBadNumbersFailTheWholeMessage) {
    Identify();
    TiPSTask t(&Server);
    t.SetNotes(QStringLiteral("  \r\n "));
    EXPECT_FALSE(Paths(t.XML()).contains(QStringLiteral("task/notes")));
    EXPECT_TRUE(Paths(t.XML()).contains(QStringLiteral("task/listId")));
    const QByteArray bad[] = {
        "<task><recordId>x</recordId><priority>high</priority></task>",
        "<task><recordId>x</recordId><dateTo><year>2026</year><month>2</month><day>30</day></dateTo></task>",
        "<task><recordId>x</recordId><dateFrom><year>2026</year><month>2</month></dateFrom></task>",
    };
    for (const QByteArray& b : bad) {
        SCOPED_TRACE(b.constData());
        EXPECT_ANY_THROW(Tasks(0, List1, TaskXml("ok") + b));
        EXPECT_EQ(Server.TasksCount(), 0);
        EXPECT_EQ(Server.TaskListsCount(), 0);
    }
}

TEST_F(ExtTest, levelsAndLaterParentsAcrossChunks) {
    Identify();
    int received = 0;
    Server.OnTasksReceived = [&](QObject*) { ++received; };
    // Grandchild first, its parent in the same reply, the top in a later chunk.
    // Without a phone the request for the next chunk fails after the chunk was taken.
    EXPECT_THROW(Server.ParseData(QString::fromUtf8(PhoneMessage(8, 1, "<taskLists>" + List1 + "</taskLists><tasks>" +
                                                                           TaskXml("c2", "c1") + TaskXml("c1", "top") + "</tasks>"))),
                 EVexaError);
    EXPECT_EQ(received, 0);
    Tasks(0, {}, TaskXml("top") + TaskXml("orphan", "nowhere"));
    EXPECT_EQ(received, 1);
    ASSERT_EQ(Server.TasksCount(), 4);
    EXPECT_EQ(Task("top")->GetLevel(), 0);
    EXPECT_EQ(Task("c1")->GetLevel(), 1);
    EXPECT_EQ(Task("c2")->GetLevel(), 2);
    EXPECT_EQ(Task("c1")->Parent(), Task("top"));
    EXPECT_EQ(Task("orphan")->Parent(), nullptr);
    for (qsizetype i = 1; i < Server.TasksCount(); ++i)
        EXPECT_LE(Server.GetTask(i - 1)->GetLevel(), Server.GetTask(i)->GetLevel());
    EXPECT_EQ(Server.GetTask(3), Task("c2"));
}

TEST_F(ExtTest, parentLoopsAreDroppedToTheTop) {
    Identify();
    Tasks(0, List1, TaskXml("self", "self") + TaskXml("a", "b") + TaskXml("b", "a") + TaskXml("under", "a"));
    ASSERT_EQ(Server.TasksCount(), 4);
    EXPECT_EQ(Task("self")->Parent(), nullptr);
    // One of the two loses its parent, the other stays under it.
    const bool aTop = Task("a")->Parent() == nullptr;
    EXPECT_NE(aTop, Task("b")->Parent() == nullptr);
    for (const char* id : {"a", "b", "under"}) EXPECT_LE(Task(id)->GetLevel(), 2);
    EXPECT_EQ(Log.filter(QStringLiteral("would close a loop")).size(), 2);
    // The setter keeps chains free of loops too.
    TiPSTask* top = Task(aTop ? "a" : "b");
    top->SetParent(Task("under"));
    EXPECT_EQ(top->Parent(), nullptr);
}

TEST_F(ExtTest, unsentListAndTaskGoAtOnceAndChildrenMoveUp) {
    Identify();
    Tasks(0, List1, TaskXml("a"));
    TiPSTaskList* fresh = Server.NewTaskList();
    TiPSTask* p = Server.NewTask();
    p->SetList(fresh);
    TiPSTask* c = Server.NewTask();
    c->SetList(Server.TaskListWithID(QStringLiteral("L1")));
    c->SetParent(p);
    TiPSTask* g = Server.NewTask();
    g->SetList(Server.TaskListWithID(QStringLiteral("L1")));
    g->SetParent(c);
    c->Delete(false); // never sent: freed, its child takes its parent
    EXPECT_EQ(Server.TasksCount(), 3);
    EXPECT_EQ(g->Parent(), p);
    fresh->Delete(false); // never sent: its unsent task goes with it
    EXPECT_EQ(Server.TaskListsCount(), 1);
    ASSERT_EQ(Server.TasksCount(), 2);
    EXPECT_EQ(g->Parent(), nullptr);
    EXPECT_NE(Task("a"), nullptr);
}

// ---- password records ------------------------------------------------------------

TEST_F(ExtTest, entryFieldsAreEncipheredAndWrittenWhenNotEmpty) {
    Identify();
    Server.ParseData(QString::fromUtf8(PhoneMessage(11, 0, {}))); // no password yet: nothing is read
    const QString master = QStringLiteral("m\u00e4ster");
    // The key the records use is the one GetPasswords set; without a client
    // it raises after setting it.
    EXPECT_ANY_THROW(Server.GetPasswords(master));
    ASSERT_EQ(Server.MasterPassword(), master);

    TiPSPassword* blank = Server.NewPassword();
    blank->SetTitle(QStringLiteral("Bank"));
    blank->SetNotes(QStringLiteral("   "));
    EXPECT_EQ(Paths(blank->XML()), (QStringList{"password", "password/title", "password/notes"}));
    EXPECT_EQ(TiPhoneServerExt::Decrypt(master, Text(blank->XML(), QStringLiteral("password/notes"))), QStringLiteral("   "));

    TiPSPassword* empty = Server.NewPassword();
    EXPECT_EQ(Paths(empty->XML()), (QStringList{"password", "password/title"}));

    TiPSPassGroup* group = Server.NewPassGroup();
    group->SetTitle(QStringLiteral("Work"));
    TiPSPassGroup* child = Server.NewPassGroup();
    child->SetParent(group);
    EXPECT_EQ(group->GetLevel(), 0);
    EXPECT_EQ(child->GetLevel(), 1);
    EXPECT_TRUE(Paths(child->XML()).contains(QStringLiteral("passwordGroup/parentId")));
    EXPECT_EQ(TiPhoneServerExt::Decrypt(master, Text(group->XML(), QStringLiteral("passwordGroup/title"))), QStringLiteral("Work"));

    TiPSPassword* full = Server.NewPassword();
    full->SetTitle(QStringLiteral("Mail"));
    full->SetGroup(group);
    full->SetPassword(QStringLiteral("s3cr\u00ebt"));
    full->SetUsername(QStringLiteral("me"));
    full->SetURL(QStringLiteral("https://example.invalid/"));
    const QString xml = full->XML();
    EXPECT_EQ(Paths(xml), (QStringList{"password", "password/title", "password/groupId", "password/password", "password/username",
                                        "password/url"}));
    EXPECT_FALSE(xml.contains(QStringLiteral("s3cr")));
}

TEST_F(ExtTest, entriesReadUnderTheCheckedPasswordFindTheirLaterGroups) {
    Identify();
    const QString master = QStringLiteral("pw");
    EXPECT_ANY_THROW(Server.GetPasswords(master));
    int received = 0;
    Server.OnPasswordsReceived = [&](QObject*) { ++received; };
    auto enc = [&](const char* t) { return TiPhoneServerExt::Encrypt(master, QString::fromUtf8(t)).toUtf8(); };
    const QByteArray body = "<checkText>" + AppCheckText("pw") + "</checkText>" + "<passwordGroups><passwordGroup><recordId>g2</recordId>"
                            "<parentId>g1</parentId><title>" + enc("Child") + "</title></passwordGroup><passwordGroup><recordId>g1</recordId><title>" +
                            enc("Top") + "</title></passwordGroup></passwordGroups><passwords><password><recordId>p1</recordId><groupId>g2</groupId>"
                            "<title>" + enc("Mail") + "</title><password>" + enc("x\u00fc") + "</password></password><password><recordId>p2</recordId>"
                            "<groupId>g9</groupId></password><password><recordId>p3</recordId></password></passwords>";
    ASSERT_TRUE(Server.ParseData(QString::fromUtf8(PhoneMessage(11, 0, body))));
    EXPECT_EQ(received, 1);
    EXPECT_TRUE(Server.MasterPasswordChecked());
    ASSERT_EQ(Server.PassGroupsCount(), 2);
    EXPECT_EQ(Server.GetPassGroup(0)->ID(), QStringLiteral("g1"));
    EXPECT_EQ(Server.GetPassGroup(1)->Parent(), Server.GetPassGroup(0));
    EXPECT_EQ(Server.GetPassGroup(1)->Title(), QStringLiteral("Child"));
    ASSERT_EQ(Server.PasswordsCount(), 3);
    EXPECT_EQ(Server.GetPassword(0)->Group(), Server.PassGroupWithID(QStringLiteral("g2")));
    EXPECT_EQ(Server.GetPassword(0)->Password(), QStringLiteral("x\u00fc"));
    EXPECT_EQ(Server.GetPassword(1)->Group(), nullptr);
    EXPECT_EQ(Server.GetPassword(2)->Group(), nullptr);

    // An unsent group takes its unsent entries, not those of others; its
    // child group moves up, a sent entry in it loses the group.
    TiPSPassGroup* fresh = Server.NewPassGroup();
    TiPSPassword* inFresh = Server.NewPassword();
    inFresh->SetGroup(fresh);
    Server.PassGroupWithID(QStringLiteral("g2"))->SetParent(fresh);
    fresh->Delete(false);
    EXPECT_EQ(Server.PassGroupsCount(), 2);
    EXPECT_EQ(Server.PasswordsCount(), 3);
    EXPECT_EQ(Server.PassGroupWithID(QStringLiteral("g2"))->Parent(), nullptr);
}

// ---- cipher ----------------------------------------------------------------------

// The cipher as first written for the app: an 8-bit password position.
QByteArray EightBitReference(const QByteArray& P, const QByteArray& D) {
    const QByteArray T(iPhoneCipherTable, 128);
    quint8 x = 0;
    for (char c : P) x ^= quint8(c);
    int t = (x & 127) + 1;
    quint8 p = 1;
    QByteArray out;
    for (char d : D) {
        out += char(quint8(d) ^ quint8(T[t - 1]) ^ quint8(P[p - 1]));
        t = t == 128 ? 1 : t + 1;
        p = p == quint8(P.size()) ? quint8(1) : quint8(p + 1);
    }
    return out.toHex().toUpper();
}

TEST(iPhoneCipherTest, fieldCipherWithTheAppsTable) {
    EXPECT_EQ(TiPhoneServerExt::Decrypt(QString(), QStringLiteral("4142")), QString());
    EXPECT_EQ(TiPhoneServerExt::Encrypt(QStringLiteral("pw"), QString()), QString());
    const QString plain = QStringLiteral("Gr\u00fc\u00dfe \u2603 and more text than the table is long: ") + QString(150, u'z');
    for (const QString& pw : {QStringLiteral("a"), QStringLiteral("m\u00e4ster"), QString(200, u'k')}) {
        const QString enc = TiPhoneServerExt::Encrypt(pw, plain);
        EXPECT_EQ(enc, enc.toUpper());
        EXPECT_EQ(enc.size(), plain.toUtf8().size() * 2);
        EXPECT_EQ(TiPhoneServerExt::Decrypt(pw, enc.toLower()), plain);
        EXPECT_EQ(enc.toLatin1(), EightBitReference(pw.toUtf8(), plain.toUtf8()));
    }
    // Longer than an 8-bit position reaches: wraps at the password's length.
    const QString longPw = QString(300, u'p').replace(7, 1, u'q');
    ASSERT_EQ(longPw.toUtf8().size(), 300);
    const QString text = QString(700, u'x');
    EXPECT_EQ(TiPhoneServerExt::Decrypt(longPw, TiPhoneServerExt::Encrypt(longPw, text)), text);
    EXPECT_NE(TiPhoneServerExt::Decrypt(QStringLiteral("other"), TiPhoneServerExt::Encrypt(longPw, text)), text);
}

} // namespace
