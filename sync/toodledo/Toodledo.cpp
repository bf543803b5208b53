/*
 * Loads folders, tasks and notes from the Toodledo web service as XML into three owned lists, and
 * deletes them on the server. Each operation hands SendRequest a function that builds the address;
 * SendRequest makes sure of a token, sends the request through the one shared client and leaves
 * the reply in FXMLDoc. A result of false means try again, with FAttempt counting the tries.
 * Connect has to succeed first, since loads and deletes return at once without it. Tokens come
 * from the refresh token or else from an interactive sign-in.
 */
#include "sync/toodledo/Toodledo.h"

#include "core/settings/LogFiles.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/XMLDocument.h"
#include "core/web/InetUtils.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/auth/WebViewForm.h"
#include "sync/toodledo/ToodledoItems.h"

#include <QApplication>
#include <QBuffer>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaObject>
#include <QThread>
#include <QUrl>
#include <QHash>
#include <QUuid>
#include <algorithm>
#include <stdexcept>
#include <thread>

namespace {

// The text for a reply that arrived without an HTTP error but does not have the expected form.
const QString InvalidResponse = QStringLiteral("Invalid server response");
const char* const TaskFields =
    "folder,parent,context,goal,tag,added,startdate,duedate,starttime,duetime,remind,repeat,status,star,"
    "priority,note";

// Checks the index before any access, for reading and for the deletes, which erase at the same
// index. A negative index is tested first because the cast to size_t would turn it into a huge
// number.
template <class T>
T* ItemAt(const std::vector<std::unique_ptr<T>>& List, int Index) {
    if (Index < 0 || size_t(Index) >= List.size())
        throw EVexaError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return List[size_t(Index)].get();
}

// Searches from the end, so the last of several items with one ID is found. In an empty list the
// loop starts at -1 and does not run.
template <class T>
int LastIndexOfID(const std::vector<std::unique_ptr<T>>& List, const QString& ID) {
    for (int i = int(List.size()) - 1; i >= 0; --i)
        if (List[size_t(i)]->ID == ID) return i;
    return -1;
}

// Anything that is not a whole number, a missing attribute included, counts as 0. LoadPages relies
// on this when it checks the announced counts.
int IntOf(const QString& Text) {
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

void Wait(int Ms) {
    if (Ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

} // namespace

// ---- texts on the wire -------------------------------------------------------------

QString TldEncodeParam(const QString& Text) {
    // Line ends are unified first, so "\r\n" and a single "\r" both go out as one %0A. For
    // example, "a+b c\r\nd" becomes "a%2Bb+c%0Ad".
    QString t = Text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    const QByteArray bytes = t.toUtf8();
    static const char Hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3 / 2 + 8);
    for (const char c : bytes) {
        // The cast is needed because char may be signed: the UTF-8 byte C3 of "é" would be
        // negative and give a wrong index into Hex. As 0xC3 it yields 'C' and '3', so "é" becomes
        // "%C3%A9".
        const quint8 b = quint8(c);
        // "+" too: in a query it stands for a blank and would come back as one.
        if (b < 0x20 || b > 0x7E || b == '%' || b == '+') {
            out += '%';
            out += Hex[b >> 4];
            out += Hex[b & 15];
            continue;
        }
        switch (b) {
        case ' ':
            out += '+';
            break;
        case '&':
            out += "%26";
            break;
        // The requests of this client separate their parameters with ";" as well as "&", so both
        // have to be encoded inside a value.
        case ';':
            out += "%3B";
            break;
        case '#':
            out += "%23";
            break;
        case ':':
            out += "%3A";
            break;
        case ',':
            out += "%2C";
            break;
        default:
            out += c;
        }
    }
    return QString::fromLatin1(out);
}

QString TldEscapeJSON(const QString& Text) {
    QString t = Text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    // Backslashes have to be doubled before the other replacements, which add backslashes of their
    // own. The other way round, a line break would become "\\\\n" and be read back as a backslash
    // and an n.
    t.replace(u'\\', QStringLiteral("\\\\"));
    t.replace(u'\n', QStringLiteral("\\n"));
    t.replace(u'"', QStringLiteral("\\\""));
    return t;
}

// Fetches an address and parses the reply into Doc. Connection errors raise EVexaError; a status
// of 400 or more raises EHTTPStatusError, whose number SendRequest needs to choose between a retry
// and giving up.
void TldGetXML(THTTPClient& HTTP, const QString& URL, TXMLDocument& Doc) {
    // Plain HTTP only to this machine: the tokens never cross a network in clear.
    if (!IsPermittedWebURL(QUrl(URL)))
        throw EVexaError(QStringLiteral("Only HTTPS addresses are allowed: %1").arg(QUrl(URL).host()));
    HTTP.RequestHeaders = {qMakePair(QByteArray("Connection"), QByteArray("close"))};
    const THTTPError error = HTTP.Get(URL);
    // Cleared before the result is examined, so the header is removed from the shared client even
    // when an exception follows.
    HTTP.RequestHeaders.clear();
    if (error != THTTPError::Ok)
        throw EVexaError(HTTP.ErrorText().isEmpty() ? QStringLiteral("Request failed") : HTTP.ErrorText());
    if (HTTP.Status() >= 400) {
        QString line = QString::fromLatin1(HTTP.StatusLine());
        if (line.isEmpty()) line = HTTPStatusLine(HTTP.Status());
        throw EHTTPStatusError(HTTP.Status(), line);
    }
    QByteArray body = HTTP.ResponseBody();
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    try {
        Doc.LoadFromStream(buffer);
    } catch (const EXMLException&) {
        // A reply that is no XML leaves the document without a root; the
        // callers tell what that means for them.
        Doc.LoadFromXML(QString());
    }
}

// ---- the client ----------------------------------------------------------------------

TToodledo::TToodledo()
    : BaseURL(WebAPIBaseURL(Settings::CloudApps::ToodledoURL.Get())), FHTTP(std::make_unique<THTTPClient>()),
      FXMLDoc(std::make_unique<TXMLDocument>()) {
    FHTTP->KeepCookies = true;
    FHTTP->HandleRedirects = true;
    FHTTP->MaxRedirects = 2;
    // 600000 ms is ten minutes, for connecting and for reading alike. A call can block its thread
    // that long.
    FHTTP->ConnectTimeoutMs = 600000;
    FHTTP->ReadTimeoutMs = 600000;
    FHTTP->FreshConnection = true;
    ApplyProxy();
}

TToodledo::~TToodledo() = default;

void TToodledo::SetRefreshToken(const QString& Value) {
    if (Value == FRefreshToken) return;
    // The access token was issued for the old refresh token. Clearing it makes the next CheckToken
    // fetch one with the new value.
    FRefreshToken = Value;
    AccessToken.clear();
}

void TToodledo::ApplyProxy() {
    SetupHTTPClient(*FHTTP, int(FProxyType), FProxyServer, FProxyPort, FProxyUsername, FProxyPassword);
    FHTTP->TLSHandler = true;
}

void TToodledo::SetProxyPort(quint16 Value) {
    // The proxy setters apply an actual change at once, so the values can be set in any order, and
    // the next request uses them.
    if (Value == FProxyPort) return;
    FProxyPort = Value;
    ApplyProxy();
}

void TToodledo::SetProxyServer(const QString& Value) {
    if (Value == FProxyServer) return;
    FProxyServer = Value;
    ApplyProxy();
}

void TToodledo::SetProxyType(TProxyType Value) {
    if (Value == FProxyType) return;
    FProxyType = Value;
    ApplyProxy();
}

void TToodledo::SetProxyPassword(const QString& Value) {
    if (Value == FProxyPassword) return;
    FProxyPassword = Value;
    ApplyProxy();
}

void TToodledo::SetProxyUsername(const QString& Value) {
    if (Value == FProxyUsername) return;
    FProxyUsername = Value;
    ApplyProxy();
}

void TToodledo::SetLogFileName(const QString& Value) {
    if (Value == FLogFileName) return;
    FLogFileName = Value;
    // The traffic holds the client secret and the tokens: it goes through a
    // program log, whose lines are scrubbed, never to a raw file.
    FLogFile.reset();
    if (!Value.trimmed().isEmpty()) FLogFile = std::make_unique<TLog>(Value.trimmed());
}

void TToodledo::Log(const QString& Text) {
    // A log file takes precedence: OnLog gets the text only while no file is set.
    if (FLogFile) FLogFile->Add(Text);
    else if (OnLog) OnLog(Text);
}

TTldFolder* TToodledo::GetFolder(int Index) const {
    return ItemAt(FFolders, Index);
}
TTldTask* TToodledo::GetTask(int Index) const {
    return ItemAt(FTasks, Index);
}
TTldNote* TToodledo::GetNote(int Index) const {
    return ItemAt(FNotes, Index);
}

TTldFolder* TToodledo::NewFolder() {
    // The list owns the item and the caller gets a plain pointer. The pointer stays valid while
    // the vector grows, because only the unique_ptr objects move, and ends when the item is erased
    // or the list is loaded again.
    FFolders.push_back(std::make_unique<TTldFolder>(this));
    return FFolders.back().get();
}
TTldTask* TToodledo::NewTask() {
    FTasks.push_back(std::make_unique<TTldTask>(this));
    TTldTask* t = FTasks.back().get();
    // "0" means no parent. OrderTasksByParent would look up any other value, an empty string
    // included, as the ID of a parent task.
    t->ParentID = QStringLiteral("0");
    return t;
}
TTldNote* TToodledo::NewNote() {
    FNotes.push_back(std::make_unique<TTldNote>(this));
    return FNotes.back().get();
}

// ---- sign-in ---------------------------------------------------------------------------

QString TToodledo::AuthorizationURL() const {
    return BaseURL + QStringLiteral("/3/account/authorize.php?client_id=") + AppID +
           QStringLiteral("&response_type=code&state=") + QUuid::createUuid().toString(QUuid::WithBraces).toUpper() +
           QStringLiteral("&scope=basic folders tasks notes write");
}

// Shows the sign-in page and returns the code from it. A closed window, an empty code and a
// program without a QApplication all end in the same exception, so the caller never gets an empty
// string.
QString TToodledo::QueryCode(const QString& URL) {
    auto show = [&URL](QString& Code) {
        TWebViewForm form(wvToodledo, URL);
        if (form.exec() == QDialog::Accepted) Code = form.FCode;
    };
    QString code;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) throw EVexaError(QStringLiteral("Authorization failed"));
    // Widgets may be used in the GUI thread only, so a worker hands the dialog over and waits
    // until it is closed. That wait also keeps the captured references alive. A blocking queued
    // call from the GUI thread to itself would deadlock, hence the separate branch.
    if (QThread::currentThread() == app->thread())
        show(code);
    else
        QMetaObject::invokeMethod(app, [&] { show(code); }, Qt::BlockingQueuedConnection);
    if (code.isEmpty()) throw EVexaError(QStringLiteral("Authorization failed"));
    return code;
}

// Posts a token request and returns the HTTP status, leaving the body in FHTTP for ReadTokens. A
// status of 400 or more does not raise here, because CheckToken and GetTokens treat it
// differently.
int TToodledo::TokenRequest(const QByteArray& Body) {
    const QString url = BaseURL + QStringLiteral("/3/account/token.php");
    if (!IsPermittedWebURL(QUrl(url)))
        throw EVexaError(QStringLiteral("Only HTTPS addresses are allowed: %1").arg(QUrl(url).host()));
    // Takes the credentials and headers off the shared client on every way out, exceptions
    // included. Left in place, they would go along with the ordinary requests that follow.
    struct TClear {
        THTTPClient& H;
        ~TClear() {
            H.Username.clear();
            H.Password.clear();
            H.RequestHeaders.clear();
        }
    } clear{*FHTTP};
    FHTTP->RequestHeaders = {qMakePair(QByteArray("Connection"), QByteArray("close"))};
    FHTTP->Username = AppID;
    FHTTP->Password = AppSecret;
    Log(QStringLiteral("Sent: POST ") + url + QStringLiteral("\r\nAuthorization: Basic ") +
        QString::fromLatin1((AppID + u':' + AppSecret).toUtf8().toBase64()) + QStringLiteral("\r\n\r\n") +
        QString::fromUtf8(Body));
    const THTTPError error = FHTTP->Post(url, Body, "application/x-www-form-urlencoded");
    if (error != THTTPError::Ok)
        throw EVexaError(FHTTP->ErrorText().isEmpty() ? QStringLiteral("Request failed") : FHTTP->ErrorText());
    Log(QStringLiteral("Received: ") + QString::fromLatin1(FHTTP->StatusLine()) + QStringLiteral("\r\n\r\n") +
        QString::fromUtf8(FHTTP->ResponseBody()));
    return FHTTP->Status();
}

void TToodledo::ReadTokens() {
    const QJsonObject o = ParseJSONObject(FHTTP->ResponseBody());
    const QJsonValue access = o.value(QLatin1String("access_token"));
    AccessToken = access.isString() ? access.toString() : QString();
    // A reply without a refresh token keeps the one in use. FRefreshToken is set directly because
    // SetRefreshToken would clear the access token that has just been read.
    if (o.contains(QLatin1String("refresh_token"))) {
        const QJsonValue refresh = o.value(QLatin1String("refresh_token"));
        FRefreshToken = refresh.isString() ? refresh.toString() : QString();
    }
}

void TToodledo::GetTokens(QString Code) {
    // An empty code, for instance when no handler supplied one, leads to the built-in sign-in
    // window.
    if (Code.isEmpty()) Code = QueryCode(AuthorizationURL());
    const int status = TokenRequest(QStringLiteral("client_id=%1&code=%2&grant_type=authorization_code")
                                        .arg(AppID, Code)
                                        .toUtf8());
    if (status >= 400) {
        QString line = QString::fromLatin1(FHTTP->StatusLine());
        if (line.isEmpty()) line = HTTPStatusLine(status);
        throw EHTTPStatusError(status, line);
    }
    ReadTokens();
}

// Makes sure there is an access token, trying the cheapest way first: the one at hand, then the
// refresh token, then a sign-in by the user. SendRequest clears AccessToken to force its way
// through here again.
void TToodledo::CheckToken() {
    if (!AccessToken.isEmpty()) return;
    if (!FRefreshToken.isEmpty()) {
        const int status =
            TokenRequest(QByteArray("refresh_token=") + FRefreshToken.toUtf8() + "&grant_type=refresh_token");
        // 400 and 401 mean that the refresh token is no longer accepted: it is dropped and the
        // sign-in below follows. Other errors, such as 503, say nothing about the token, so they
        // raise and the token is kept for a later try.
        if (status == 400 || status == 401)
            FRefreshToken.clear();
        else if (status >= 400) {
            QString line = QString::fromLatin1(FHTTP->StatusLine());
            if (line.isEmpty()) line = HTTPStatusLine(status);
            throw EHTTPStatusError(status, line);
        } else if (status == 200) {
            ReadTokens();
            return;
        }
    }
    QString code;
    if (OnAuthorizationCodeRequest) OnAuthorizationCodeRequest(AuthorizationURL(), code);
    GetTokens(code);
}

// ---- the retry scheme ---------------------------------------------------------------------

bool TToodledo::SendRequest(const std::function<QString()>& PathAndQuery, bool CountAttempt) {
    if (CountAttempt) ++FAttempt;
    try {
        CheckToken();
        const QString url = BaseURL + PathAndQuery();
        Log(QStringLiteral("Sent: GET ") + url);
        try {
            TldGetXML(*FHTTP, url, *FXMLDoc);
        } catch (const EHTTPStatusError& e) {
            Log(QStringLiteral("Received: ") + e.Message());
            const int status = e.Status();
            // 429 means too many requests. The first try waits and repeats; a second 429 in the
            // same operation is passed on.
            if (status == 429 && FAttempt < 2) {
                Wait(RetryWaitMs);
                return false;
            }
            // The access token is taken to have expired. Without it the next try goes through
            // CheckToken for a new one. If that is refused as well, FAttempt is 2 and the error
            // raises, so this cannot loop.
            if (status >= 401 && status <= 403 && FAttempt < 2) {
                AccessToken.clear();
                return false;
            }
            throw;
        }
        Log(QStringLiteral("Received: ") + QString::fromLatin1(FHTTP->StatusLine()) + QStringLiteral("\r\n\r\n") +
            QString::fromUtf8(FHTTP->ResponseBody()));
        const TXMLNode* root = FXMLDoc->DocumentElement();
        // Errors can also arrive as an XML document with a status below 400. For id 2 there are up
        // to three tries: the first waits and repeats, the second clears the access token, and the
        // third raises with the server's text.
        if (root && root->NodeName() == QLatin1String("error")) {
            const int id = IntOf(root->GetAttribute(QStringLiteral("id")).toString());
            if (id == 2 && FAttempt == 1) {
                Wait(RetryWaitMs);
                return false;
            }
            if (id == 2 && FAttempt == 2) {
                AccessToken.clear();
                return false;
            }
            throw EVexaError(root->Text());
        }
    } catch (...) {
        // Whatever ends the operation ends its count, so the next one starts afresh.
        FAttempt = 0;
        throw;
    }
    return true;
}

void TToodledo::Connect() {
    // Cleared first, so a failed reconnect leaves the object unconnected and the loads and deletes
    // do nothing.
    FConnected = false;
    while (!SendRequest([this] {
        return QStringLiteral("/3/account/get.php?access_token=") + AccessToken + QStringLiteral(";f=xml");
    })) {
    }
    FAttempt = 0;
    const TXMLNode* root = FXMLDoc->DocumentElement();
    if (!root) throw EVexaError(InvalidResponse);
    // Whether the account is a pro one decides later whether LoadTasks arranges the tasks under
    // their parents.
    if (root->NodeName() == QLatin1String("account"))
        FProAccount = root->GetChildValue(QStringLiteral("pro")).toString().trimmed() == QLatin1String("1");
    FConnected = true;
}

void TToodledo::CheckListRoot(const TXMLNode* Root, const char* Name) const {
    // A list that loads short would have the sync delete the missing items:
    // anything but the list's own reply ends the load.
    if (!Root || Root->NodeName() != QLatin1String(Name)) throw EVexaError(InvalidResponse);
}

void TToodledo::LoadFolders() {
    if (!FConnected) return;
    FFolders.clear();
    try {
        while (!SendRequest([this] {
            return QStringLiteral("/3/folders/get.php?access_token=") + AccessToken + QStringLiteral(";f=xml");
        })) {
        }
        FAttempt = 0;
        const TXMLNode* root = FXMLDoc->DocumentElement();
        CheckListRoot(root, "folders");
        // Folders come in a single reply, without paging. Anything but "folder" elements, such as
        // white space between them, is skipped.
        if (const TXMLNodeList* children = root->ChildList())
            for (const auto& node : *children)
                if (node->NodeType() == ntElement && node->NodeName() == QLatin1String("folder"))
                    NewFolder()->LoadFromXML(*node);
    } catch (...) {
        // An exception halfway through would leave a partial list that looks like a full one.
        FFolders.clear();
        throw;
    }
    // Puts the folders in the user's order. Folders with equal FOrder may end up in any order,
    // because std::sort is not stable.
    std::sort(FFolders.begin(), FFolders.end(),
              [](const auto& A, const auto& B) { return A->FOrder < B->FOrder; });
}

// Loads a list page by page. A total of 250 sent as 100, 100 and 50 is requested with start at 0,
// 100 and 200, and ends when start reaches 250. If a page has to be tried again, the whole list
// starts over from 0. An exception from SendRequest leaves the pages read so far in List, so the
// callers clear it.
template <class TItem>
void TToodledo::LoadPages(std::vector<std::unique_ptr<TItem>>& List, const char* Path, const char* Child,
                          const QString& Tail) {
    // The root element is named after the plural of its children: "task" gives "tasks".
    const QString root = QString::fromLatin1(Child) + u's';
    for (;;) {
        List.clear();
        int start = 0;
        int lastTotal = -1;
        bool again = false;
        do {
            if (!SendRequest(
                    [&] {
                        return QString::fromLatin1(Path) + QStringLiteral("?access_token=") + AccessToken +
                               QStringLiteral(";f=xml;start=") + QString::number(start) + Tail;
                    },
                    start == 0)) {
                // Leaves the inner loop only. The outer one clears the list and starts again, so
                // pages from before and after the interruption are never mixed.
                again = true;
                break;
            }
            const TXMLNode* r = FXMLDoc->DocumentElement();
            try {
                CheckListRoot(r, root.toLatin1().constData());
            } catch (...) {
                FAttempt = 0;
                List.clear();
                throw;
            }
            const int num = IntOf(r->GetAttribute(QStringLiteral("num")).toString());
            const int total = IntOf(r->GetAttribute(QStringLiteral("total")).toString());
            int read = 0;
            if (const TXMLNodeList* children = r->ChildList())
                for (const auto& node : *children)
                    if (node->NodeType() == ntElement && node->NodeName() == QLatin1String(Child)) {
                        // The item joins the list only after it has been read in full, so an
                        // exception while reading leaves no half-filled one.
                        auto item = std::make_unique<TItem>(this);
                        if constexpr (std::is_same_v<TItem, TTldTask>) item->ParentID = QStringLiteral("0");
                        item->LoadFromXML(*node);
                        List.push_back(std::move(item));
                        ++read;
                    }
            // A page that holds nothing (or not what it says) while more are
            // announced, or a total that shrinks, would repeat or cut the
            // load: the list is not to be trusted.
            if (read != num || num < 0 || (num == 0 && start < total) || (lastTotal >= 0 && total < lastTotal)) {
                FAttempt = 0;
                List.clear();
                throw EVexaError(InvalidResponse);
            }
            lastTotal = total;
            start += num;
        } while (start < lastTotal);
        if (!again) break;
    }
    FAttempt = 0;
}

void TToodledo::LoadTasks() {
    if (!FConnected) return;
    // A load that fails leaves no part of a list behind.
    try {
        LoadPages(FTasks, "/3/tasks/get.php", "task", QStringLiteral(";fields=") + QLatin1String(TaskFields));
    } catch (...) {
        FTasks.clear();
        throw;
    }
    // Done after a complete load only, because a parent may arrive on a later page than its
    // subtask.
    if (FProAccount) OrderTasksByParent();
}

void TToodledo::LoadNotes() {
    if (!FConnected) return;
    try {
        LoadPages(FNotes, "/3/notes/get.php", "note", QString());
    } catch (...) {
        FNotes.clear();
        throw;
    }
}

// Sorts the tasks so that a parent comes before its subtasks, and sets FParent. Each pass takes
// the tasks whose parent has been taken already, until a pass adds nothing. With C under B, B
// under A, listed as C, B, A, the passes take A, then B, then C, and the order becomes A, B, C.
void TToodledo::OrderTasksByParent() {
    std::vector<bool> taken(FTasks.size(), false);
    // The tasks appended so far by ID (the last of an ID wins, as a search
    // from the end would find it).
    QHash<QString, TTldTask*> byID;
    std::vector<size_t> order;
    order.reserve(FTasks.size());
    bool added = true;
    while (added) {
        added = false;
        for (size_t i = 0; i < FTasks.size(); ++i) {
            if (taken[i]) continue;
            TTldTask* t = FTasks[i].get();
            TTldTask* parent = nullptr;
            if (t->ParentID != QLatin1String("0")) {
                parent = byID.value(t->ParentID, nullptr);
                // Not yet placed: a later pass tries again. Two tasks that name each other as
                // parent are never placed here, and the loop still ends because it stops after a
                // pass without additions.
                if (!parent) continue;
            }
            t->FParent = parent;
            taken[i] = true;
            byID.insert(t->ID, t);
            order.push_back(i);
            added = true;
        }
    }
    // A subtask whose parent is not loaded stays as a top-level task: left
    // out, the sync would take it for deleted and delete the user's to-do.
    for (size_t i = 0; i < FTasks.size(); ++i)
        if (!taken[i]) {
            // Subtasks of such a task come here too, since their parent never entered byID, so the
            // whole branch becomes flat. ParentID keeps the server's value; only the pointer is
            // cleared.
            FTasks[i]->FParent = nullptr;
            order.push_back(i);
        }
    std::vector<std::unique_ptr<TTldTask>> ordered;
    ordered.reserve(FTasks.size());
    // Moving the unique_ptr objects leaves the tasks at their addresses, so the FParent pointers
    // set above stay valid. The order holds each index exactly once.
    for (size_t i : order) ordered.push_back(std::move(FTasks[i]));
    FTasks = std::move(ordered);
}

// ---- deletes ----------------------------------------------------------------------------

namespace {

// The deleted reply's identifier: a folder's is the element's text, a task's
// or note's that of its child "id".
QString DeletedID(const TXMLNode* Root, bool Folder) {
    if (!Root || Root->NodeName() != QLatin1String("deleted")) return QString();
    return Folder ? Root->Text().trimmed() : Root->GetChildValue(QStringLiteral("id")).toString().trimmed();
}

} // namespace

void TToodledo::DeleteFolder(int Index) {
    if (!FConnected) return;
    TTldFolder* f = GetFolder(Index);
    // Without an ID the server does not know the folder, so it is removed from the list and no
    // request is sent.
    if (f->ID.isEmpty()) {
        FFolders.erase(FFolders.begin() + Index);
        FAttempt = 0;
        return;
    }
    const QString id = f->ID;
    while (!SendRequest([&] {
        return QStringLiteral("/3/folders/delete.php?f=xml;access_token=") + AccessToken + QStringLiteral(";id=") +
               id;
    })) {
    }
    FAttempt = 0;
    // The folder goes from the list only if the reply names the same ID. With any other reply it
    // stays, and no exception is raised, so a caller that needs to know has to look at the list.
    if (DeletedID(FXMLDoc->DocumentElement(), true) == id) FFolders.erase(FFolders.begin() + Index);
}

void TToodledo::DeleteFolder(const QString& ID) {
    const int i = LastIndexOfID(FFolders, ID);
    // An unknown ID is ignored, whereas the overload by index raises when the index is out of
    // range.
    if (i >= 0) DeleteFolder(i);
}

void TToodledo::DeleteFolder(TTldFolder* Folder) {
    // Passes a copy of the ID, because the original belongs to the folder that the call frees.
    if (Folder) DeleteFolder(QString(Folder->ID));
}

// Works like deleting a folder, but the ID goes out as a JSON array with one element, and subtasks
// have to be detached.
void TToodledo::DeleteTask(int Index) {
    if (!FConnected) return;
    TTldTask* t = GetTask(Index);
    if (t->ID.isEmpty()) {
        FTasks.erase(FTasks.begin() + Index);
        FAttempt = 0;
        return;
    }
    const QString id = t->ID;
    while (!SendRequest([&] {
        return QStringLiteral("/3/tasks/delete.php?f=xml;access_token=") + AccessToken +
               QStringLiteral(";tasks=[\"") + id + QStringLiteral("\"]");
    })) {
    }
    FAttempt = 0;
    if (DeletedID(FXMLDoc->DocumentElement(), false) == id) {
        // Subtasks keep no pointer to a freed parent.
        for (auto& other : FTasks)
            if (other->FParent == t) other->FParent = nullptr;
        FTasks.erase(FTasks.begin() + Index);
    }
}

void TToodledo::DeleteTask(const QString& ID) {
    const int i = LastIndexOfID(FTasks, ID);
    if (i >= 0) DeleteTask(i);
}

void TToodledo::DeleteTask(TTldTask* Task) {
    if (Task) DeleteTask(QString(Task->ID));
}

// The same sequence as for a task: a note without an ID is removed locally, any other after the
// server has confirmed its ID. Nothing points to a note, so there is nothing to detach.
void TToodledo::DeleteNote(int Index) {
    if (!FConnected) return;
    TTldNote* n = GetNote(Index);
    if (n->ID.isEmpty()) {
        FNotes.erase(FNotes.begin() + Index);
        FAttempt = 0;
        return;
    }
    const QString id = n->ID;
    while (!SendRequest([&] {
        return QStringLiteral("/3/notes/delete.php?f=xml;access_token=") + AccessToken +
               QStringLiteral(";notes=[\"") + id + QStringLiteral("\"]");
    })) {
    }
    FAttempt = 0;
    if (DeletedID(FXMLDoc->DocumentElement(), false) == id) FNotes.erase(FNotes.begin() + Index);
}

void TToodledo::DeleteNote(const QString& ID) {
    const int i = LastIndexOfID(FNotes, ID);
    if (i >= 0) DeleteNote(i);
}

void TToodledo::DeleteNote(TTldNote* Note) {
    if (Note) DeleteNote(QString(Note->ID));
}
