/*
 * Plays the Toodledo web service from memory, with XML for data and JSON for tokens. Handle runs
 * the test's hook, then holds FLock while Token or Api works on the folders, tasks and notes.
 * Tests fill, change and read the same lists through public methods that take that lock, so the
 * helpers called under it (NewID, ItemXML, List, AddOrEdit) do not lock themselves. A client first
 * gets an access token from Token and then passes it to Api with its requests. FailNext lines up
 * faults that later GET requests use up.
 */
#include "testing/ToodledoServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vexatest {

namespace {

// Serves element text and attribute values alike, which is why the double quote is replaced too.
// Tabs and line ends are kept; other control characters are dropped.
QString Escape(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else if (c == u'"')
            out += QStringLiteral("&quot;");
        else if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            continue; // not allowed in XML 1.0
        else
            out += c;
    }
    return out;
}

HttpResponse Xml(const QByteArray& Body, int Status = 200) {
    HttpResponse r = HttpResponse::Text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Body, "text/xml; charset=UTF-8");
    r.Status = Status;
    return r;
}

// The default status is 200: the service's own errors arrive as a successful HTTP reply, and a
// client has to read the body to notice them.
HttpResponse ErrorXml(int ID, const QString& Text, int Status = 200) {
    return Xml("<error id=\"" + QByteArray::number(ID) + "\">" + Escape(Text).toUtf8() + "</error>", Status);
}

// The JSON the service is sent, with raw control characters inside its
// texts taken as the characters they are.
QJsonArray ParseArray(const QString& Text) {
    QString t;
    t.reserve(Text.size());
    for (const QChar c : Text)
        if (c.unicode() < 0x20)
            t += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            t += c;
    return QJsonDocument::fromJson(t.toUtf8()).array();
}

// Items keep their fields as text. Numbers lose their fraction (2.7 becomes "2"), true and false
// become "1" and "0", and null, arrays and objects become an empty text.
QString JsonText(const QJsonValue& V) {
    if (V.isString()) return V.toString();
    if (V.isDouble()) return QString::number(qint64(V.toDouble()));
    if (V.isBool()) return V.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}

// The fields a new task starts with, as name and value. Given values are laid over them, so a task
// has the full set whatever the test or client sent.
const char* const TaskDefaults[][2] = {
    {"title", ""},     {"folder", "0"},   {"parent", "0"},   {"context", "0"},  {"goal", "0"},
    {"tag", ""},       {"startdate", "0"}, {"duedate", "0"}, {"starttime", "0"}, {"duetime", "0"},
    {"remind", "0"},   {"repeat", ""},    {"repeatfrom", "0"}, {"status", "0"}, {"star", "0"},
    {"priority", "0"}, {"note", ""},      {"completed", "0"}};

} // namespace

// The clock starts at the present second and then stands until SetClock moves it, so a test can
// tell exactly which stamps its changes will carry.
ToodledoServer::ToodledoServer()
    : OAuthServerState(QStringLiteral("tld-refresh-0"), 1000), FClock(QDateTime::currentSecsSinceEpoch()),
      FServer([this](const HttpRequest& R) { return Handle(R); }) {}

ToodledoServer::~ToodledoServer() = default;

QString ToodledoServer::URL() const {
    QString u = FServer.URL(QStringLiteral("/"));
    // Without the closing slash, so that paths such as /3/tasks/get.php can be appended directly.
    u.chop(1);
    return u;
}

// The query is separated by semicolons, not ampersands. It is split before it is decoded, so an
// encoded separator inside a value does no harm, and cut at the first equals sign:
// "start=5;note=a=b" gives start "5" and note "a=b". A name without a value maps to an empty text;
// of a repeated name the last value counts.
std::map<QString, QString> ToodledoServer::Params(const HttpRequest& Request) {
    std::map<QString, QString> result;
    for (const QByteArray& pair : Request.Query().split(';')) {
        if (pair.isEmpty()) continue;
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            result[QString::fromUtf8(FormDecode(pair))] = QString();
        else
            result[QString::fromUtf8(FormDecode(pair.left(eq)))] = QString::fromUtf8(FormDecode(pair.mid(eq + 1)));
    }
    return result;
}

// Copies in the order of FServer's own record, which is read without FLock.
std::vector<HttpRequest> ToodledoServer::RequestsTo(const QByteArray& Prefix) const {
    std::vector<HttpRequest> r;
    for (const HttpRequest& q : FServer.Requests())
        if (q.Path().startsWith(Prefix)) r.push_back(q);
    return r;
}

// The setters take FLock because Handle reads these values while holding it.
void ToodledoServer::SetClient(const QString& ClientID, const QString& ClientSecret) {
    std::lock_guard lock(FLock);
    FClientID = ClientID;
    FClientSecret = ClientSecret;
}

void ToodledoServer::SetAuthorizationCode(const QString& Code) {
    std::lock_guard lock(FLock);
    FCode = Code;
}

void ToodledoServer::SetRotateRefreshTokens(bool Rotate) {
    std::lock_guard lock(FLock);
    FRotate = Rotate;
}

void ToodledoServer::SetPro(bool Pro) {
    std::lock_guard lock(FLock);
    FPro = Pro;
}

void ToodledoServer::SetClock(qint64 UnixSeconds) {
    std::lock_guard lock(FLock);
    FClock = UnixSeconds;
}

qint64 ToodledoServer::Clock() const {
    std::lock_guard lock(FLock);
    return FClock;
}

// The caller holds FLock. Folders, tasks and notes draw on one counter, so an ID is not shared
// between kinds.
QString ToodledoServer::NewID() {
    return QString::number(++FNextID);
}

QString ToodledoServer::AddFolder(const QString& Name, bool Private, int Order) {
    std::lock_guard lock(FLock);
    Item i{NewID(), {}};
    i.F[QStringLiteral("name")] = Name;
    i.F[QStringLiteral("private")] = Private ? QStringLiteral("1") : QStringLiteral("0");
    i.F[QStringLiteral("archived")] = QStringLiteral("0");
    i.F[QStringLiteral("order")] = QString::number(Order);
    FFolders.push_back(i);
    return i.ID;
}

// Three layers: the defaults, the given fields, then the stamps. The added stamp replaces a given
// one, while a given modified stamp stays, so that a test can date a change as it likes.
QString ToodledoServer::AddTask(const Fields& F) {
    std::lock_guard lock(FLock);
    Item i{NewID(), {}};
    for (const auto& d : TaskDefaults) i.F[QString::fromLatin1(d[0])] = QString::fromLatin1(d[1]);
    for (const auto& [k, v] : F) i.F[k] = v;
    i.F[QStringLiteral("added")] = QString::number(FClock);
    if (!F.count(QStringLiteral("modified"))) i.F[QStringLiteral("modified")] = QString::number(FClock);
    FTasks.push_back(i);
    return i.ID;
}

// Stamped as in AddTask, over a shorter set of defaults.
QString ToodledoServer::AddNote(const Fields& F) {
    std::lock_guard lock(FLock);
    Item i{NewID(), {}};
    i.F[QStringLiteral("title")] = QString();
    i.F[QStringLiteral("folder")] = QStringLiteral("0");
    i.F[QStringLiteral("private")] = QStringLiteral("0");
    i.F[QStringLiteral("text")] = QString();
    for (const auto& [k, v] : F) i.F[k] = v;
    i.F[QStringLiteral("added")] = QString::number(FClock);
    if (!F.count(QStringLiteral("modified"))) i.F[QStringLiteral("modified")] = QString::number(FClock);
    FNotes.push_back(i);
    return i.ID;
}

// Fields not named keep their values, and an unknown ID changes nothing. The task counts as
// modified now unless the test gives a stamp.
void ToodledoServer::EditTask(const QString& ID, const Fields& F) {
    std::lock_guard lock(FLock);
    for (Item& i : FTasks)
        if (i.ID == ID) {
            for (const auto& [k, v] : F) i.F[k] = v;
            if (!F.count(QStringLiteral("modified"))) i.F[QStringLiteral("modified")] = QString::number(FClock);
        }
}

void ToodledoServer::EditNote(const QString& ID, const Fields& F) {
    std::lock_guard lock(FLock);
    for (Item& i : FNotes)
        if (i.ID == ID) {
            for (const auto& [k, v] : F) i.F[k] = v;
            if (!F.count(QStringLiteral("modified"))) i.F[QStringLiteral("modified")] = QString::number(FClock);
        }
}

namespace {
// Does nothing when the ID is absent; callers that need to know compare the sizes.
void EraseID(std::vector<ToodledoServer::Item>& Items, const QString& ID) {
    std::erase_if(Items, [&](const ToodledoServer::Item& I) { return I.ID == ID; });
}
// The key "id" is compared with the item's ID, other keys with its fields. The first match in list
// order is returned as a copy; without one the answer is an item with an empty ID.
ToodledoServer::Item FindBy(const std::vector<ToodledoServer::Item>& Items, const char* Key, const QString& Value) {
    for (const auto& i : Items) {
        const auto it = i.F.find(QString::fromLatin1(Key));
        if ((QByteArray(Key) == "id" && i.ID == Value) || (it != i.F.end() && it->second == Value)) return i;
    }
    return {};
}
} // namespace

void ToodledoServer::RemoveTask(const QString& ID) {
    std::lock_guard lock(FLock);
    EraseID(FTasks, ID);
}
void ToodledoServer::RemoveNote(const QString& ID) {
    std::lock_guard lock(FLock);
    EraseID(FNotes, ID);
}
void ToodledoServer::RemoveFolder(const QString& ID) {
    std::lock_guard lock(FLock);
    EraseID(FFolders, ID);
}
// A copy made under the lock, so the test can go through it while requests change the list.
std::vector<ToodledoServer::Item> ToodledoServer::Folders() const {
    std::lock_guard lock(FLock);
    return FFolders;
}
std::vector<ToodledoServer::Item> ToodledoServer::Tasks() const {
    std::lock_guard lock(FLock);
    return FTasks;
}
std::vector<ToodledoServer::Item> ToodledoServer::Notes() const {
    std::lock_guard lock(FLock);
    return FNotes;
}
ToodledoServer::Item ToodledoServer::Task(const QString& ID) const {
    std::lock_guard lock(FLock);
    return FindBy(FTasks, "id", ID);
}
ToodledoServer::Item ToodledoServer::Note(const QString& ID) const {
    std::lock_guard lock(FLock);
    return FindBy(FNotes, "id", ID);
}
ToodledoServer::Item ToodledoServer::FindTask(const QString& Title) const {
    std::lock_guard lock(FLock);
    return FindBy(FTasks, "title", Title);
}
ToodledoServer::Item ToodledoServer::FindNote(const QString& Title) const {
    std::lock_guard lock(FLock);
    return FindBy(FNotes, "title", Title);
}
ToodledoServer::Item ToodledoServer::FindFolder(const QString& Name) const {
    std::lock_guard lock(FLock);
    return FindBy(FFolders, "name", Name);
}

// Faults are registered for GET alone. Kind is an HTTP status from 400 to 599, ErrorReply plus the
// service's error number, or one of the special kinds that Handle and List look for.
void ToodledoServer::FailNext(const QByteArray& PathPrefix, int Kind, int Times, int Skip) {
    std::lock_guard lock(FLock);
    FFaults.Add("GET", PathPrefix, Kind, Times, Skip);
}

void ToodledoServer::SetOnRequest(std::function<void(const HttpRequest&)> Hook) {
    std::lock_guard lock(FLock);
    FOnRequest = std::move(Hook);
}

HttpResponse ToodledoServer::Handle(const HttpRequest& Request) {
    std::function<void(const HttpRequest&)> hook;
    {
        std::lock_guard lock(FLock);
        // Copied under the lock and called after its release, so the hook may use methods that
        // take FLock. What it changes is already in place when the request is answered.
        hook = FOnRequest;
    }
    if (hook) hook(Request);
    std::lock_guard lock(FLock);
    // Answered before the faults are looked at, so a token exchange does not use one up.
    if (Request.Path() == "/3/account/token.php" && Request.Method == "POST") return Token(Request);
    if (Request.Method != "GET") return HttpResponse::Text("Method Not Allowed", "text/plain");
    const int fault = FFaults.Take(Request.Method, Request.Path());
    if (fault >= 400 && fault < 600) {
        HttpResponse r = ErrorXml(0, QStringLiteral("HTTP error"), fault);
        return r;
    }
    // The error number is what exceeds ErrorReply: ErrorReply + 2 is answered as error 2.
    if (fault >= ErrorReply) return ErrorXml(fault - ErrorReply, QStringLiteral("Error %1").arg(fault - ErrorReply));
    if (fault == NotXML) return HttpResponse::Text("<html><body>Service unavailable", "text/html");
    // What is left, a paging fault or none, goes along to Api, where List is the one to act on it.
    return Api(Request, fault);
}

HttpResponse ToodledoServer::Token(const HttpRequest& Request) {
    // Client ID and secret are expected as HTTP Basic credentials and compared as a whole header,
    // so a difference in either refuses the client.
    const QByteArray basic = "Basic " + (FClientID + u':' + FClientSecret).toUtf8().toBase64();
    auto error = [](int Status, const char* Code, const char* Text) {
        return JsonResponse(Status, QJsonObject{{"errorCode", Status}, {"errorDesc", Text}, {"error", Code}});
    };
    if (Request.Header("Authorization") != basic) return error(401, "invalid_client", "Invalid client");
    const auto p = FormParameters(Request.Body);
    const QString grant = FormValue(p, "grant_type");
    if (grant == QLatin1String("authorization_code")) {
        // The test for an empty code refuses an exchange before SetAuthorizationCode was called
        // and a second one with a spent code.
        if (FormValue(p, "code") != FCode || FCode.isEmpty()) return error(400, "invalid_grant", "Invalid code");
        FCode.clear(); // a code is good for one exchange
    } else if (grant == QLatin1String("refresh_token")) {
        if (FormValue(p, "refresh_token") != FRefreshToken || FRefreshToken.isEmpty())
            return error(400, "invalid_grant", "Invalid refresh token");
    } else
        return error(400, "unsupported_grant_type", "Unsupported grant type");
    // A code exchange brings a new refresh token; a refresh does so when rotation is on and
    // otherwise returns the same one. Just one is stored, so a replaced token is refused from then
    // on.
    if (grant == QLatin1String("authorization_code") || FRotate)
        FRefreshToken = QStringLiteral("tld-refresh-%1").arg(++FRefreshes);
    return JsonResponse(200, QJsonObject{{"access_token", GrantAccessToken(QStringLiteral("tld-access-"))},
                                         {"expires_in", 7200},
                                         {"token_type", "Bearer"},
                                         {"scope", "basic tasks notes folders write"},
                                         {"refresh_token", FRefreshToken}});
}

// Writes the ID first and then the fields in the map's key order. Context and goal are the
// exception in form: their value stands in an id attribute and the element itself is empty.
QByteArray ToodledoServer::ItemXML(const Item& I, const char* Child) const {
    QByteArray x = "<" + QByteArray(Child) + "><id>" + I.ID.toUtf8() + "</id>";
    for (const auto& [k, v] : I.F) {
        // Subtasks belong to Pro accounts: for others the parent stays stored but is not shown.
        if (!FPro && k == QLatin1String("parent")) continue;
        const QByteArray key = k.toUtf8();
        if (k == QLatin1String("context") || k == QLatin1String("goal"))
            x += "<" + key + " id=\"" + Escape(v).toUtf8() + "\"></" + key + ">";
        else
            x += "<" + key + ">" + Escape(v).toUtf8() + "</" + key + ">";
    }
    return x + "</" + QByteArray(Child) + ">";
}

HttpResponse ToodledoServer::List(std::vector<Item>& Items, const char* Root, const char* Child, int Start,
                                  int Fault) {
    const int total = int(Items.size());
    // An empty page that still states the full total, as if there were more to fetch.
    if (Fault == EmptyPage)
        return Xml("<" + QByteArray(Root) + " num=\"0\" total=\"" + QByteArray::number(total) + "\"></" + Root + ">");
    // The stated total falls just below the requested start: start 50 is told 49, and start 0 is
    // told 0. The items themselves are sent as usual.
    int shownTotal = Fault == ShrinkingTotal ? qMax(0, Start - 1) : total;
    // Of 25 items with a page size of 10, start 20 ends at 25 and sends 5. A page size below 1
    // counts as 1, so paging moves on; a start past the end sends none.
    const int end = qMin(total, Start + qMax(1, FPageSize));
    QByteArray body;
    for (int i = Start; i < end; ++i) body += ItemXML(Items[size_t(i)], Child);
    const int num = qMax(0, end - Start);
    return Xml("<" + QByteArray(Root) + " num=\"" + QByteArray::number(num) + "\" total=\"" +
               QByteArray::number(shownTotal) + "\">" + body + "</" + Root + ">");
}

HttpResponse ToodledoServer::AddOrEdit(std::vector<Item>& Items, const char* Root, const char* Child,
                                       const QString& JSON, bool Add) {
    const QJsonArray a = ParseArray(JSON);
    // Covers unreadable JSON, a missing parameter and an empty array alike.
    if (a.isEmpty()) return ErrorXml(4, QStringLiteral("Invalid JSON"));
    QByteArray body;
    for (const QJsonValue& v : a) {
        const QJsonObject o = v.toObject();
        Item* target = nullptr;
        if (Add) {
            Item i{NewID(), {}};
            // Notes get no defaults here: they hold what the client sent and the two stamps.
            if (QByteArray(Child) == "task")
                for (const auto& d : TaskDefaults) i.F[QString::fromLatin1(d[0])] = QString::fromLatin1(d[1]);
            i.F[QStringLiteral("added")] = QString::number(FClock);
            Items.push_back(i);
            // Points into the vector, and a later push_back may move the items, so it is set anew
            // for each element and not kept beyond it.
            target = &Items.back();
        } else {
            // Through JsonText an ID matches whether it was sent as 12 or as "12".
            const QString id = JsonText(o.value(QLatin1String("id")));
            for (Item& i : Items)
                if (i.ID == id) target = &i;
            // Ends the whole batch; elements before this one have been applied already.
            if (!target) return ErrorXml(605, QStringLiteral("Invalid task ID"));
        }
        if (o.value(QLatin1String("title")).toString().trimmed().isEmpty())
            return ErrorXml(601, QStringLiteral("Your task must have a title."));
        // Fields that were not sent keep their values. The modified stamp follows the loop, so the
        // server's clock wins over a stamp sent by the client.
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it.key() != QLatin1String("id")) target->F[it.key()] = JsonText(it.value());
        target->F[QStringLiteral("modified")] = QString::number(FClock);
        body += ItemXML(*target, Child);
    }
    return Xml("<" + QByteArray(Root) + ">" + body + "</" + Root + ">");
}

HttpResponse ToodledoServer::Api(const HttpRequest& Request, int Fault) {
    const auto p = Params(Request);
    auto value = [&](const char* Name) {
        const auto it = p.find(QString::fromLatin1(Name));
        return it == p.end() ? QString() : it->second;
    };
    const QString token = value("access_token");
    // The token is checked before the path, so an unknown path without one is answered with error
    // 1, not 404.
    if (token.isEmpty()) return ErrorXml(1, QStringLiteral("No access token was given"));
    if (!FAccessTokens.count(token)) return ErrorXml(2, QStringLiteral("Unauthorized"));
    const QByteArray path = Request.Path();
    if (path == "/3/account/get.php")
        return Xml("<account><userid>td1</userid><alias>Tester</alias><pro>" + QByteArray(FPro ? "1" : "0") +
                   "</pro><dateformat>0</dateformat></account>");
    if (path == "/3/folders/get.php") {
        QByteArray body;
        for (const Item& f : FFolders) body += ItemXML(f, "folder");
        return Xml("<folders>" + body + "</folders>");
    }
    if (path == "/3/folders/add.php" || path == "/3/folders/edit.php") {
        const bool add = path.endsWith("add.php");
        Item* target = nullptr;
        if (add) {
            // The new folder goes last: with two folders present, its order is 3.
            FFolders.push_back(Item{NewID(), {{QStringLiteral("archived"), QStringLiteral("0")},
                                              {QStringLiteral("order"), QString::number(FFolders.size() + 1)}}});
            target = &FFolders.back();
        } else {
            for (Item& f : FFolders)
                if (f.ID == value("id")) target = &f;
            if (!target) return ErrorXml(204, QStringLiteral("Invalid folder ID"));
        }
        if (value("name").trimmed().isEmpty()) return ErrorXml(201, QStringLiteral("Your folder must have a name"));
        target->F[QStringLiteral("name")] = value("name");
        // A missing value, or one other than "1", is stored as "0", in an edit as well.
        target->F[QStringLiteral("private")] = value("private") == QLatin1String("1") ? QStringLiteral("1")
                                                                                      : QStringLiteral("0");
        // The archived mark can be changed by an edit; a new folder starts without it whatever was
        // sent.
        if (!add && p.count(QStringLiteral("archived")))
            target->F[QStringLiteral("archived")] = value("archived");
        return Xml("<folders>" + ItemXML(*target, "folder") + "</folders>");
    }
    if (path == "/3/folders/delete.php") {
        const QString id = value("id");
        for (const Item& f : FFolders)
            if (f.ID == id) {
                // Erasing invalidates the loop's iterator and f, hence the return right after it,
                // built from the separate copy of the ID.
                EraseID(FFolders, id);
                return Xml("<deleted>" + id.toUtf8() + "</deleted>");
            }
        return ErrorXml(204, QStringLiteral("Invalid folder ID"));
    }
    // A missing or unreadable start becomes 0, the first page.
    const int start = value("start").toInt();
    if (path == "/3/tasks/get.php") return List(FTasks, "tasks", "task", start, Fault);
    if (path == "/3/notes/get.php") return List(FNotes, "notes", "note", start, Fault);
    if (path == "/3/tasks/add.php" || path == "/3/tasks/edit.php")
        return AddOrEdit(FTasks, "tasks", "task", value("tasks"), path.endsWith("add.php"));
    if (path == "/3/notes/add.php" || path == "/3/notes/edit.php")
        return AddOrEdit(FNotes, "notes", "note", value("notes"), path.endsWith("add.php"));
    if (path == "/3/tasks/delete.php" || path == "/3/notes/delete.php") {
        const bool tasks = path.startsWith("/3/tasks");
        std::vector<Item>& items = tasks ? FTasks : FNotes;
        const QJsonArray ids = ParseArray(value(tasks ? "tasks" : "notes"));
        QByteArray body;
        for (const QJsonValue& v : ids) {
            const QString id = JsonText(v);
            const auto before = items.size();
            EraseID(items, id);
            // The reply lists what was really removed: asked to delete 3 and 99 when only 3
            // exists, it names 3. The error below is for the case that nothing was.
            if (items.size() != before) body += "<id>" + id.toUtf8() + "</id>";
        }
        if (body.isEmpty()) return ErrorXml(605, QStringLiteral("Invalid ID"));
        return Xml("<deleted>" + body + "</deleted>");
    }
    HttpResponse r = ErrorXml(0, QStringLiteral("Unknown request"), 404);
    return r;
}

} // namespace vexatest
