#include "sync/google/GTasks.h"

#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DateUtils.h"
#include "core/web/InetUtils.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/MailOAuth.h"
#include "sync/google/GCalendars.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>

using GoogleTasks::TGList;
using GoogleTasks::TGTask;

namespace {

// A listing whose next page token does not move on would never end.
constexpr int GTMaxPages = 10000;
// The most of the notes a task carries to the server.
constexpr int GTMaxNotes = 8192;

QString GTOrigin(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme + QStringLiteral("://") + url.host().toLower() + u':' +
           QString::number(url.port(scheme == u"https" ? 443 : 80));
}

// "true" as a JSON boolean or as the text the program itself writes.
bool GTIsTrue(const QJsonValue& v) {
    return v.isBool() ? v.toBool() : v.toString() == u"true";
}

TDateTime GTLocalTime(const QString& text) {
    if (text.trimmed().isEmpty()) return 0;
    try {
        return ParseISODateTime(text);
    } catch (const EConvertError&) {
        return 0;
    }
}

QByteArray GTBody(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

} // namespace

namespace GoogleTasks {

TDateTime GoogleDueToDate(const QString& Text) {
    const QString t = Text.trimmed();
    QDateTime full = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (full.isValid()) {
        // A stamp without a zone is read as UTC, as the server writes it.
        if (full.timeSpec() == Qt::LocalTime) full.setTimeZone(QTimeZone::utc());
        full = full.toUTC();
    } else {
        const QDate date = QDate::fromString(t.left(10), Qt::ISODate);
        if (t.size() != 10 || !date.isValid()) return 0;
        full = QDateTime(date, QTime(0, 0), QTimeZone::utc());
    }
    TDateTime day, time;
    const QDate d = full.date();
    const QTime tm = full.time();
    if (!TDateTime::TryEncodeDate(d.year(), d.month(), d.day(), day)) return 0;
    if (!TDateTime::TryEncodeTime(tm.hour(), tm.minute(), tm.second(), 0, time)) return 0;
    return TDateTime(double(day) + double(time));
}

QString DateToGoogleDue(TDateTime Date) {
    return FormatISODate(Date.DatePart()) + QStringLiteral("T00:00:00.000Z");
}

} // namespace GoogleTasks

// --- TGTasks --------------------------------------------------------------------

TGTasks::TGTasks()
    : TGoogleAPIClient(Settings::CloudApps::GoogleTasksURL.Get(), Settings::CloudApps::GoogleAuthURL.Get()) {}

TGTasks::~TGTasks() = default;

bool TGTasks::IsAPIAddress(const QString& URL) const {
    const QUrl url(URL);
    return url.isValid() && !url.host().isEmpty() && GTOrigin(url) == GTOrigin(QUrl(FAPIURL));
}

void TGTasks::Connect() {
    CheckToken();
}

void TGTasks::Disconnect() {
    // Every request runs on a connection of its own; nothing stays open.
}

void TGTasks::CheckToken() {
    RenewToken(OAuthKey, OAuthSecret);
}

int TGTasks::DoRequest(const TGRequest& R) {
    TWebAPIClient::TRequest request;
    request.Method = R.Method;
    request.URL = R.URL.isEmpty() ? FAPIURL + R.Path : R.URL;
    request.Body = R.Body;
    if (R.Store && !Auth.isEmpty()) {
        // The legacy authorisation replaces the bearer line, never beside it.
        request.Bearer = false;
        if (FAPI->IsTrusted(QUrl(request.URL)))
            request.Headers.append(qMakePair(QByteArray("Authorization"), "GoogleLogin auth=" + Auth.toUtf8()));
    }
    if (!R.Body.isEmpty() || R.Method == "POST" || R.Method == "PUT")
        request.Headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=UTF-8")));
    return CheckedStatus(FAPI->Send(request), R.Ignore);
}

int TGTasks::Request(const TGRequest& R) {
    return RequestFrame([this] { CheckToken(); }, [&] { return DoRequest(R); }, true);
}

void TGTasks::LoadLists() {
    FLists.clear();
    QString pageToken;
    QSet<QString> seen;
    for (int page = 0; page < GTMaxPages; ++page) {
        TGRequest request;
        request.Method = "GET";
        request.Path = QStringLiteral("/tasks/v1/users/@me/lists");
        if (!pageToken.isEmpty()) request.Path += QStringLiteral("?pageToken=") + EncodeURLID(pageToken);
        if (Request(request) != 200) return;
        const QJsonObject answer = FAPI->AnswerObject();
        pageToken = answer.value(QLatin1String("nextPageToken")).toString();
        for (const QJsonValue& item : answer.value(QLatin1String("items")).toArray())
            NewList()->SetJSON(QString::fromUtf8(QJsonDocument(item.toObject()).toJson(QJsonDocument::Compact)));
        if (pageToken.isEmpty()) return;
        if (seen.contains(pageToken)) throw EVexaError(QStringLiteral("Invalid server response"));
        seen.insert(pageToken);
    }
    throw EVexaError(QStringLiteral("Invalid server response"));
}

TGList* TGTasks::GetList(int Index) const {
    return FLists.at(size_t(Index)).get();
}

int TGTasks::IndexOfList(const TGList* List) const {
    for (size_t i = 0; i < FLists.size(); ++i)
        if (FLists[i].get() == List) return int(i);
    return -1;
}

int TGTasks::IndexOfList(const QString& ID) const {
    for (int i = int(FLists.size()) - 1; i >= 0; --i)
        if (FLists[size_t(i)]->ID() == ID) return i;
    return -1;
}

TGList* TGTasks::NewList() {
    FLists.push_back(std::make_unique<TGList>(this));
    return FLists.back().get();
}

void TGTasks::DeleteList(int Index) {
    TGList* list = GetList(Index);
    if (!list->ID().isEmpty()) {
        TGRequest request;
        request.Method = "DELETE";
        request.Path = QStringLiteral("/tasks/v1/users/@me/lists/") + EncodeURLID(list->ID());
        try {
            Request(request);
        } catch (const EHTTPStatusError& e) {
            if (e.Status() != 403) throw;
            AddLog(QStringLiteral("Skipped (403): ") + list->Title);
        }
    }
    FLists.erase(FLists.begin() + Index);
}

// --- TGList ---------------------------------------------------------------------

namespace GoogleTasks {

TGList::TGList(TGTasks* GTasks) : FGTasks(GTasks) {}
TGList::~TGList() = default;

QString TGList::JSON() {
    QJsonObject o;
    if (!FID.trimmed().isEmpty()) {
        o.insert(QLatin1String("id"), FID);
        o.insert(QLatin1String("kind"), QLatin1String("tasks#taskList"));
        o.insert(QLatin1String("selfLink"), FHRef);
    }
    o.insert(QLatin1String("title"), Title);
    FJSON = QString::fromUtf8(GTBody(o));
    return FJSON;
}

void TGList::SetJSON(const QString& Text) {
    if (Text == FJSON) return;
    FJSON = Text;
    const QJsonObject o = QJsonDocument::fromJson(Text.toUtf8()).object();
    FID = o.value(QLatin1String("id")).toString();
    Title = o.value(QLatin1String("title")).toString();
    FHRef = o.value(QLatin1String("selfLink")).toString();
    FUpdated = GTLocalTime(o.value(QLatin1String("updated")).toString());
}

void TGList::LoadPages(const QString& Extra) {
    FTasks.clear();
    QString pageToken;
    QSet<QString> seen;
    for (int page = 0;; ++page) {
        if (page >= GTMaxPages) throw EVexaError(QStringLiteral("Invalid server response"));
        TGTasks::TGRequest request;
        request.Method = "GET";
        request.Path = QStringLiteral("/tasks/v1/lists/") + EncodeURLID(FID) + QStringLiteral("/tasks?showHidden=true");
        if (!pageToken.isEmpty()) request.Path += QStringLiteral("&pageToken=") + EncodeURLID(pageToken);
        request.Path += Extra;
        // Another success status ends the load with the pages read so far.
        if (FGTasks->Request(request) != 200) break;
        const QJsonObject answer = FGTasks->HTTP().AnswerObject();
        pageToken = answer.value(QLatin1String("nextPageToken")).toString();
        for (const QJsonValue& item : answer.value(QLatin1String("items")).toArray())
            NewTask()->SetJSON(QString::fromUtf8(QJsonDocument(item.toObject()).toJson(QJsonDocument::Compact)));
        if (pageToken.isEmpty()) break;
        if (seen.contains(pageToken)) throw EVexaError(QStringLiteral("Invalid server response"));
        seen.insert(pageToken);
    }

    // Parents before their children: the levels through one index of the
    // identifiers (the last task of an identifier counts, as TaskWithID).
    QHash<QString, size_t> byID;
    byID.reserve(qsizetype(FTasks.size()));
    for (size_t i = 0; i < FTasks.size(); ++i)
        byID.insert(FTasks[i]->ID(), i);
    std::vector<int> level(FTasks.size(), -1);
    std::vector<size_t> chain;
    for (size_t i = 0; i < FTasks.size(); ++i) {
        if (level[i] >= 0) continue;
        chain.clear();
        size_t at = i;
        int base = 0;
        QSet<size_t> visiting;
        for (;;) {
            if (level[at] >= 0) {
                base = level[at] + 1;
                break;
            }
            if (visiting.contains(at)) {
                // A cycle of parents: the whole chain reads as top level,
                // as Level says.
                for (size_t c : chain)
                    level[c] = 0;
                chain.clear();
                break;
            }
            visiting.insert(at);
            chain.push_back(at);
            const QString parent = FTasks[at]->ParentID();
            const auto it = parent.isEmpty() ? byID.cend() : byID.constFind(parent);
            if (it == byID.cend()) {
                base = 0;
                break;
            }
            at = it.value();
        }
        for (auto c = chain.rbegin(); c != chain.rend(); ++c)
            level[*c] = base++;
    }
    std::vector<size_t> order(FTasks.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return level[a] < level[b]; });
    std::vector<std::unique_ptr<TGTask>> sorted;
    sorted.reserve(FTasks.size());
    for (size_t i : order)
        sorted.push_back(std::move(FTasks[i]));
    FTasks = std::move(sorted);
}

void TGList::LoadTasks() {
    LoadPages(QString());
}

void TGList::LoadTasks(TDateTime UpdatedMin) {
    int y, m, d, h, n, s, ms;
    UpdatedMin.DecodeDate(y, m, d);
    UpdatedMin.DecodeTime(h, n, s, ms);
    const QString stamp = QStringLiteral("%1-%2-%3T%4:%5:%6.000Z")
                              .arg(y, 4, 10, QLatin1Char('0'))
                              .arg(m, 2, 10, QLatin1Char('0'))
                              .arg(d, 2, 10, QLatin1Char('0'))
                              .arg(h, 2, 10, QLatin1Char('0'))
                              .arg(n, 2, 10, QLatin1Char('0'))
                              .arg(s, 2, 10, QLatin1Char('0'));
    LoadPages(QStringLiteral("&showDeleted=true&updatedMin=") + EncodeURLID(stamp));
}

void TGList::Store() {
    TGTasks::TGRequest request;
    request.Body = JSON().toUtf8();
    request.Store = true;
    if (FID.isEmpty()) {
        FGTasks->HTTP().HTTP().MaxRedirects = 1;
        request.Method = "POST";
        request.Path = QStringLiteral("/tasks/v1/users/@me/lists");
    } else {
        request.Method = "PUT";
        request.Path = QStringLiteral("/tasks/v1/users/@me/lists/") + EncodeURLID(FID);
    }
    const int status = FGTasks->Request(request);
    if (status >= 200 && status < 300) SetJSON(QString::fromUtf8(FGTasks->Answer()));
}

TGTask* TGList::GetTask(int Index) const {
    return FTasks.at(size_t(Index)).get();
}

int TGList::IndexOfTask(const TGTask* Task) const {
    for (size_t i = 0; i < FTasks.size(); ++i)
        if (FTasks[i].get() == Task) return int(i);
    return -1;
}

int TGList::IndexOfTaskWithID(const QString& ID) const {
    for (int i = int(FTasks.size()) - 1; i >= 0; --i)
        if (FTasks[size_t(i)]->ID() == ID) return i;
    return -1;
}

TGTask* TGList::TaskWithID(const QString& ID) const {
    const int i = IndexOfTaskWithID(ID);
    return i < 0 ? nullptr : FTasks[size_t(i)].get();
}

TGTask* TGList::NewTask() {
    FTasks.push_back(std::make_unique<TGTask>(this));
    return FTasks.back().get();
}

void TGList::DeleteTask(int Index) {
    TGTask* task = GetTask(Index);
    if (!task->HRef().isEmpty() || !task->ID().isEmpty()) {
        TGTasks::TGRequest request;
        request.Method = "DELETE";
        // The task's own link only when it names the API host: a link to
        // another host would receive the bearer token.
        if (!task->HRef().isEmpty() && FGTasks->IsAPIAddress(task->HRef()))
            request.URL = task->HRef();
        else if (!task->ID().isEmpty())
            request.Path = QStringLiteral("/tasks/v1/lists/") + EncodeURLID(FID) + QStringLiteral("/tasks/") +
                           EncodeURLID(task->ID());
        if (!request.URL.isEmpty() || !request.Path.isEmpty()) FGTasks->Request(request);
    }
    FTasks.erase(FTasks.begin() + Index);
}

void TGList::DeleteTask(TGTask* Task) {
    const int i = IndexOfTask(Task);
    if (i >= 0) DeleteTask(i);
}

// --- TGTask ---------------------------------------------------------------------

TGTask::TGTask(TGList* List) : FList(List) {}

void TGTask::SetParentID(const QString& Value) {
    if (Value == FParentID) return;
    FParentID = Value;
    if (!FID.isEmpty()) FMoved = true;
}

QString TGTask::JSON() {
    QJsonObject o;
    if (!FID.trimmed().isEmpty()) {
        o.insert(QLatin1String("id"), FID);
        o.insert(QLatin1String("kind"), QLatin1String("tasks#task"));
        o.insert(QLatin1String("selfLink"), FHRef);
        if (!FParentID.isEmpty()) o.insert(QLatin1String("parent"), FParentID);
        if (!FPosition.isEmpty()) o.insert(QLatin1String("position"), FPosition);
    }
    o.insert(QLatin1String("title"), Title);
    if (!Notes.isEmpty()) o.insert(QLatin1String("notes"), Notes.left(GTMaxNotes));
    o.insert(QLatin1String("status"), Completed ? QLatin1String("completed") : QLatin1String("needsAction"));
    if (!DueDate.IsEmpty()) o.insert(QLatin1String("due"), DateToGoogleDue(DueDate));
    if (FDeleted) o.insert(QLatin1String("deleted"), QLatin1String("true"));
    if (FHidden) o.insert(QLatin1String("hidden"), QLatin1String("true"));
    FJSON = QString::fromUtf8(GTBody(o));
    return FJSON;
}

void TGTask::SetJSON(const QString& Text) {
    if (Text == FJSON) return;
    FJSON = Text;
    const QJsonObject o = QJsonDocument::fromJson(Text.toUtf8()).object();
    FID = o.value(QLatin1String("id")).toString();
    Title = o.value(QLatin1String("title")).toString();
    FHRef = o.value(QLatin1String("selfLink")).toString();
    Notes = o.value(QLatin1String("notes")).toString();
    FParentID = o.value(QLatin1String("parent")).toString();
    FPosition = o.value(QLatin1String("position")).toString();
    DueDate = GoogleDueToDate(o.value(QLatin1String("due")).toString());
    FUpdated = GTLocalTime(o.value(QLatin1String("updated")).toString());
    FHidden = GTIsTrue(o.value(QLatin1String("hidden")));
    FDeleted = GTIsTrue(o.value(QLatin1String("deleted")));
    Completed = o.value(QLatin1String("status")).toString() == u"completed";
}

void TGTask::Store() {
    const bool moved = FMoved;
    const QString newParent = FParentID;
    TGTasks* client = FList->GTasks();
    TGTasks::TGRequest request;
    request.Body = JSON().toUtf8();
    request.Store = true;
    const QString tasks = QStringLiteral("/tasks/v1/lists/") + EncodeURLID(FList->ID()) + QStringLiteral("/tasks");
    if (!FID.isEmpty()) {
        request.Method = "PUT";
        request.Path = tasks + u'/' + EncodeURLID(FID);
    } else {
        request.Method = "POST";
        request.Path = tasks;
        if (!FParentID.trimmed().isEmpty()) request.Path += QStringLiteral("?parent=") + EncodeURLID(FParentID);
    }
    const int status = client->Request(request);
    if (status >= 200 && status < 300) SetJSON(QString::fromUtf8(client->Answer()));
    if (moved) {
        Move(newParent);
        FMoved = false;
    }
}

void TGTask::Move(const QString& NewParentID) {
    if (!FID.isEmpty()) {
        TGTasks* client = FList->GTasks();
        client->HTTP().HTTP().MaxRedirects = 1;
        TGTasks::TGRequest request;
        request.Method = "POST";
        request.Path = QStringLiteral("/tasks/v1/lists/") + EncodeURLID(FList->ID()) + QStringLiteral("/tasks/") +
                       EncodeURLID(FID) + QStringLiteral("/move");
        if (!NewParentID.trimmed().isEmpty()) request.Path += QStringLiteral("?parent=") + EncodeURLID(NewParentID);
        client->Request(request);
        // An answer that is no task resource leaves the fields as they are.
        const QJsonDocument answer = QJsonDocument::fromJson(client->Answer());
        if (answer.isObject() && answer.object().contains(QLatin1String("id")))
            SetJSON(QString::fromUtf8(client->Answer()));
    }
    FParentID = NewParentID;
}

void TGTask::Delete() {
    FList->DeleteTask(this);
}

int TGTask::Level() const {
    int level = 0;
    QSet<const TGTask*> seen{this};
    const TGTask* at = this;
    while (!at->FParentID.isEmpty()) {
        const TGTask* parent = FList->TaskWithID(at->FParentID);
        if (!parent) break;
        if (seen.contains(parent)) return 0; // a cycle reads as top level
        seen.insert(parent);
        ++level;
        at = parent;
    }
    return level;
}

} // namespace GoogleTasks
