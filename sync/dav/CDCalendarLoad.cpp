// The read side of the CalDAV client: which resources exist or changed
// (PROPFIND listing or sync-collection), the calendar-query loaders and
// the multigets that fetch the iCalendar texts, in parallel workers or on
// the calling thread.
#include "core/platform/SyncEvent.h"
#include "core/platform/VexaError.h"
#include "core/utils/XMLDocument.h"
#include "core/web/InetUtils.h"
#include "sync/dav/CDAddressbook.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "sync/dav/CDItem.h"
#include "sync/dav/DAVWorkers.h"
#include "sync/dav/DAVMultistatus.h"

#include <QBuffer>
#include <QUrl>

#include <algorithm>
#include <thread>

namespace {

// Answers are matched by local name plus one of these two namespaces, because a server is free to
// choose its own prefixes in the XML it sends.
const QString CalLoadNsDAV = QStringLiteral("DAV:");
const QString CalLoadNsCalDAV = QStringLiteral("urn:ietf:params:xml:ns:caldav");
const QByteArray CalLoadContentType = "application/xml; charset=utf-8";

// The head and tail enclose a run of CalHRefLine lines, so one request body is head + lines +
// tail. Both the workers and RunReport build their multiget this way, and both ask for the etag
// and modification date next to the text, which lets ParseReport fill an item from a single
// answer.
const char CalMultigetHead[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<C:calendar-multiget xmlns:D=\"DAV:\" "
    "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n  <D:prop>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n"
    "    <C:calendar-data/>\r\n  </D:prop>\r\n";
const char CalMultigetTail[] = "</C:calendar-multiget>";

QString CalHRefLine(const QString& HRef) {
    // The href goes back in the form the item holds, with XML escaping only. A path with "&" would
    // otherwise break the request body. The prefix is declared on each line, so a line does not
    // depend on the element around it.
    return QStringLiteral("    <D:href xmlns:D=\"DAV:\">") + XMLEscape(HRef) + QStringLiteral("</D:href>\r\n");
}

QString CalText(TXMLNode* Node) {
    return Node ? Node->Text() : QString();
}

// The bulk answers, read in one pass.
void CalReadMultistatus(const QByteArray& Answer, TDAVMultistatus& Out) {
    if (!ReadDAVMultistatus(QString::fromUtf8(Answer), Out) || Out.RootName != QStringLiteral("multistatus"))
        throw EWebDAVError(QStringLiteral("Invalid server response"));
}

// Returns a document whose root is known to exist and to be a multistatus, so callers may use
// DocumentElement() without a check. Broken XML and well-formed XML of another kind both end in
// the same EWebDAVError.
std::unique_ptr<TXMLDocument> CalMultistatus(const QByteArray& Answer) {
    auto doc = std::make_unique<TXMLDocument>();
    try {
        doc->LoadFromXML(QString::fromUtf8(Answer));
    } catch (const EVexaError&) {
        throw EWebDAVError(QStringLiteral("Invalid server response"));
    }
    TXMLNode* root = doc->DocumentElement();
    if (!root || XMLLocalName(root->NodeName()) != QStringLiteral("multistatus"))
        throw EWebDAVError(QStringLiteral("Invalid server response"));
    return doc;
}

// An href reduced for comparison: without its server part, URL-decoded.
QString CalReduced(const QString& HRef) {
    QString h = HRef;
    if (h.contains(QStringLiteral("://"))) h = h.mid(ExtractServerURL(h).size());
    return QUrl::fromPercentEncoding(h.toUtf8());
}

QString CalStatusText(const THTTPClient& HTTP) {
    QString line = QString::fromLatin1(HTTP.StatusLine()).trimmed();
    // A status line can be empty; the text then comes from the number alone, so an error message
    // built from it is never blank.
    if (line.isEmpty()) line = QStringLiteral("HTTP/1.1 %1").arg(HTTP.Status());
    return line;
}

// The codes 300 to 599, built once on first use. The worker passes them with its request and then
// judges the status itself, because 503 and 401 lead to another attempt there.
const QList<int>& CalEveryStatus() {
    static const QList<int> all = [] {
        QList<int> l;
        for (int i = 300; i < 600; ++i) l.append(i);
        return l;
    }();
    return all;
}

} // namespace

namespace CalDAV {

// One multiget of the client: the workers it started and still runs, their
// first error, and the event each worker sets as it ends. Two syncs may
// load through one client at once (the events and the to-dos of one
// collection): each waits for its own workers only.
struct TMultigetCall {
    // All fields are shared between the dispatching thread and its workers. Running and Error are
    // read and written under the calendar's FCriticalSection. The object lives on the stack of
    // ThreadedMultiget, which therefore may not return before Running is 0.
    TSyncEvent Event;
    int Running = 0;
    QString Error;
};

// Sends one calendar-multiget REPORT for a batch of hrefs, retrying a busy
// or unanswered server, and hands the answer to the client; frees itself
// as its last act.
class TMultigetThread {
public:
    // Called with the calendar's lock held.
    TMultigetThread(TCDCalendar* Calendar, QString Multiget, TMultigetCall* Call)
        : FMultiget(std::move(Multiget)), FCalendar(Calendar),
          FHTTP(std::make_unique<TIdWebDAV>(TIdWebDAV::TRole::Thread)), FCall(Call),
          FBaseURL(Calendar->FBaseURL) {
        // The worker gets an HTTP client of its own, set up from the main one here, while the lock
        // is held. From then on it sends its requests without touching the calendar's client,
        // which other calls may be using.
        THTTPClient& http = FHTTP->HTTP();
        const THTTPClient& main = Calendar->FHTTP->HTTP();
        http.TLSHandler = true;
        http.KeepCookies = true;
        http.HandleRedirects = true;
        http.MaxRedirects = 10;
        http.ConnectTimeoutMs = 600000;
        http.ReadTimeoutMs = 600000;
        http.UserAgent = main.UserAgent;
        http.SocketBufferSize = 51200;
        FUser = main.Username;
        FPassword = main.Password;
        FHTTP->LogHook = Calendar->FLogHook;
        FHTTP->LogWanted = Calendar->FHTTP->LogWanted;
        SetupHTTPClient(http, int(Calendar->FProxyType), Calendar->FProxyServer, Calendar->FProxyPort,
                        Calendar->FProxyUsername, Calendar->FProxyPassword);
        // Registration comes before the start: a quick worker must find itself in the list and in
        // the count when it signs off. It cannot sign off earlier than this constructor ends,
        // since its last block needs the lock the caller holds. For the same reason pop_back in
        // the handler below removes exactly this entry.
        Calendar->FMultigetThreads.push_back(this);
        ++Call->Running;
        try {
            StartDAVWorker([this] {
                Execute();
                delete this;
            });
        } catch (...) {
            Calendar->FMultigetThreads.pop_back();
            --Call->Running;
            throw;
        }
    }
    void Terminate() {
        // The flag is set before the event, so a worker woken from its pause already sees
        // FTerminated and does not start another attempt. Cancel then addresses a request that is
        // still under way.
        FTerminated = true;
        FStop.Set();
        FHTTP->Cancel();
    }

private:
    void Execute() {
        QString error;
        try {
            const QByteArray body = QByteArray(CalMultigetHead) + FMultiget.toUtf8() + QByteArray(CalMultigetTail);
            THTTPClient& http = FHTTP->HTTP();
            QByteArray reply;
            // At most six attempts: the first and five retries, with up to a second between them.
            // Only 503, 401 and -1 (no usable status) are tried again; a 404, for instance, fails
            // at once. A terminated worker leaves the loop through the throw below, with the last
            // message it got.
            for (int retries = 0;; ++retries) {
                http.Username = FUser;
                http.Password = FPassword;
                int status = -1;
                QString message;
                try {
                    FHTTP->DoRequest("REPORT", FBaseURL, body, nullptr, CalEveryStatus(),
                                     {{"Content-Type", CalLoadContentType}});
                    status = http.Status();
                    if (status / 100 == 2) {
                        reply = http.ResponseBody();
                        break;
                    }
                    message = CalStatusText(http);
                } catch (const EWebDAVError& e) {
                    message = e.Message();
                    status = e.Status() > 0 ? e.Status() : -1;
                }
                if (retries < 5 && (status == 503 || status == 401 || status == -1) && !FTerminated) {
                    // Woken early when the client stops its workers.
                    FStop.Wait(1000);
                    if (!FTerminated) continue;
                }
                if (status != 207) throw EWebDAVError(message, status);
                reply = http.ResponseBody();
                break;
            }
            // After a stop the answer is dropped unread. The state "none" lets ParseReport accept
            // entries without a text as well. Passing true for IsEvent matters only for those, as
            // an entry with a text is sorted by its content.
            if (!FTerminated && !FCalendar->FCancelMultiget) {
                QString state = QStringLiteral("none");
                FCalendar->ParseReport(QByteArray(), reply, true, TDateTime(), state);
            }
        } catch (const EVexaError& e) {
            error = e.Message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("Unknown error");
        }
        // A worker stopped without any other error still reports one, so the dispatcher does not
        // take its missing batch for a complete load.
        if (error.isEmpty() && FTerminated) error = QStringLiteral("Cancelled");
        // Signing off happens in one locked block. The waiting thread reads Running under this
        // same lock, so it cannot see 0 and destroy the call object before Event.Set() is done.
        // After the block the worker uses neither the call nor the calendar. Only the first error
        // of a call is kept.
        std::lock_guard lock(FCalendar->FCriticalSection);
        if (!error.isEmpty() && FCall->Error.isEmpty()) FCall->Error = error;
        --FCall->Running;
        auto& list = FCalendar->FMultigetThreads;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        FCall->Event.Set();
        FCalendar->FWorkersEnded.notify_all();
    }

    QString FMultiget;
    TCDCalendar* FCalendar;
    std::unique_ptr<TIdWebDAV> FHTTP;
    TMultigetCall* FCall;
    QString FBaseURL;
    QString FUser, FPassword;
    std::atomic<bool> FTerminated{false};
    TSyncEvent FStop{true};
};

} // namespace CalDAV

// The caller must hold FCriticalSection: an ending worker erases itself from this list under that
// lock and then frees itself. This only asks the workers to stop and returns without waiting for
// them.
void TCDCalendar::TerminateMultigetThreads() {
    for (auto it = FMultigetThreads.rbegin(); it != FMultigetThreads.rend(); ++it) (*it)->Terminate();
}

void TCDCalendar::NoteExtension(const QString& HRef) {
    // The last href seen decides, and anything without ".eml" counts as ".ics".
    FUsedExtension = HRef.toLower().contains(QStringLiteral(".eml")) ? QStringLiteral(".eml") : QStringLiteral(".ics");
}

// Stores the file name without its extension, as sent and URL-decoded: "a%20b.ics" adds "a%20b"
// and "a b". A name without escapes yields the same string twice and is stored once. Inserting at
// the lower bound keeps FReported sorted and free of duplicates, which the binary search in
// IsReported relies on.
void TCDCalendar::AddReported(const QString& HRef) {
    const QString name = RemoveFileExt(ExtractHRefFileName(HRef));
    for (const QString& n : {name, QUrl::fromPercentEncoding(name.toUtf8())}) {
        const auto at = std::lower_bound(FReported.begin(), FReported.end(), n);
        if (at == FReported.end() || *at != n) FReported.insert(at, n);
    }
}

bool TCDCalendar::IsReported(const QString& ID) const {
    return std::binary_search(FReported.begin(), FReported.end(), ID);
}

bool TCDCalendar::IsReportedFile(const QString& FileName) const {
    // The name is tried as given and decoded, so a caller may pass either form of a name that
    // AddReported stored.
    return IsReported(RemoveFileExt(FileName)) ||
           IsReported(RemoveFileExt(QUrl::fromPercentEncoding(FileName.toUtf8())));
}

TCDItem* TCDCalendar::AddItemToLoad(const QString& FileName) {
    TCDItem* item = NewItem();
    item->SetHRef(FBaseURL.mid(ExtractServerURL(FBaseURL).size()) + FileName);
    item->ETagOnly = true;
    item->Stored = true;
    item->GetOnNextMultiget = true;
    return item;
}

// The fallback for servers that spell an href differently in the multiget answer than in the
// listing, such as "%40" against "@". It decodes the href of each unloaded item it passes, so
// ParseReport tries the exact lookup first. Returns null when nothing matches.
TCDItem* TCDCalendar::FindUnloadedItemByPath(const QString& HRef) const {
    const QString wanted = CalReduced(HRef);
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if (!(*it)->Loaded && CalReduced((*it)->HRef()) == wanted) return it->get();
    return nullptr;
}

// Replaces everything held in memory with a fresh listing of the collection. The items get href,
// date and etag but no text, and no mark for the next multiget is set here.
void TCDCalendar::LoadAllItemsETags() {
    if (FBaseURL.trimmed().isEmpty()) throw EVexaError(QStringLiteral("Base URL can not be empty"));
    ClearItems();
    ClearEvents();
    ClearTasks();
    FReported.clear();
    FChangesOnly = false;
    PropFind(FBaseURL,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\" "
             "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n<D:prop>\r\n<D:getetag/>\r\n<D:getlastmodified/>\r\n"
             "</D:prop>\r\n</D:propfind>",
             "1");
    auto doc = CalMultistatus(FHTTP->HTTP().ResponseBody());
    TXMLNodeList& kids = doc->DocumentElement()->ChildNodes();
    for (qsizetype i = 0; i < kids.Count(); ++i) {
        TXMLNode* n = kids.Nodes(i);
        TXMLNode* propstat = DAVChild(n, QStringLiteral("propstat"), CalLoadNsDAV);
        if (!propstat) continue;
        const QString href = CalText(DAVChild(n, QStringLiteral("href"), CalLoadNsDAV));
        // An href without a file name is the collection itself, which a Depth 1 listing returns
        // along with its members.
        if (ExtractHRefFileName(href).isEmpty()) continue;
        NoteExtension(href);
        TXMLNode* prop = DAVChild(propstat, QStringLiteral("prop"), CalLoadNsDAV);
        TCDItem* item = NewItem();
        item->SetHRef(href);
        if (TXMLNode* m = DAVChild(prop, QStringLiteral("getlastmodified"), CalLoadNsDAV))
            item->SetServerLastModified(TCDAddressbook::ParseDAVDate(m->Text()));
        if (TXMLNode* e = DAVChild(prop, QStringLiteral("getetag"), CalLoadNsDAV)) item->ETag = e->Text();
        item->ETagOnly = true;
        item->Stored = true;
    }
}

// Asks for the changes since SyncToken. False means the answer cannot be relied on as a complete
// list of changes; FSyncToken then keeps its old value and FChangesOnly is false, but items
// already added stay. With Append the present items are kept and hrefs already among them are not
// added again.
bool TCDCalendar::LoadChangedItemsETags(const QString& SyncToken, bool Append) {
    if (FBaseURL.trimmed().isEmpty()) throw EVexaError(QStringLiteral("Base URL can not be empty"));
    if (!Append) {
        ClearItems();
        ClearEvents();
        ClearTasks();
        FReported.clear();
    }
    FChangesOnly = false;
    QString current = SyncToken;
    THTTPClient& http = FHTTP->HTTP();
    for (int passes = 0;;) {
        const QByteArray body =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:sync-collection xmlns:D=\"DAV:\">\r\n<D:sync-token>" +
            XMLEscape(current).toUtf8() +
            "</D:sync-token>\r\n<D:sync-level>1</D:sync-level>\r\n<D:prop>\r\n<D:getetag/>\r\n"
            "<D:getlastmodified/>\r\n</D:prop>\r\n</D:sync-collection>";
        try {
            Request("REPORT", FBaseURL, body, {{"Content-Type", CalLoadContentType}, {"Depth", "0"}}, true);
        } catch (const EWebDAVError& e) {
            // A refusal by the server, such as an expired token, gives false. An error without
            // such a status, for example a lost connection, goes on to the caller.
            if (e.Status() >= 400) return false;
            throw;
        }
        if (http.Status() != 207) return false;
        TDAVMultistatus answer;
        try {
            CalReadMultistatus(http.ResponseBody(), answer);
        } catch (const EWebDAVError&) {
            return false;
        }
        bool truncated = false;
        QString next;
        for (const TDAVResponse& n : answer.Responses) {
            if (n.Name == QStringLiteral("sync-token")) {
                next = n.Text.trimmed();
                continue;
            }
            if (n.Name != QStringLiteral("response")) continue;
            if (!n.HasHRef) return false;
            const QString& href = n.HRef;
            const QString& status = n.Status;
            if (ExtractHRefFileName(href).isEmpty()) {
                // A 507 for the collection itself is how sync-collection says that the list was
                // cut short. The entries received are still valid, and the loop asks for the rest
                // with the new token.
                if (status.contains(QStringLiteral(" 507"))) truncated = true;
                continue;
            }
            if (status.contains(QStringLiteral(" 404"))) {
                // A removed resource is only noted by name. It gets no item, so nothing tries to
                // fetch it later.
                AddReported(href);
                continue;
            }
            const TDAVPropstat* prop = nullptr;
            for (const TDAVPropstat& ps : n.Propstats)
                if (ps.NS == CalLoadNsDAV && ps.Status.contains(QStringLiteral(" 200"))) prop = ps.HasProp ? &ps : nullptr;
            const TDAVProperty* etag = prop ? prop->Find(u"getetag", CalLoadNsDAV) : nullptr;
            // One entry without a usable etag rejects the whole answer: skipping it would store a
            // token that hides this change from the next sync.
            if (!prop || !etag) return false;
            AddReported(href);
            if (Append && FindItemByHRef(href)) continue;
            NoteExtension(href);
            TCDItem* item = NewItem();
            item->SetHRef(href);
            if (const TDAVProperty* m = prop->Find(u"getlastmodified", CalLoadNsDAV))
                item->SetServerLastModified(TCDAddressbook::ParseDAVDate(m->Text));
            item->ETag = etag->Text;
            item->ETagOnly = true;
            item->Stored = true;
        }
        if (next.isEmpty()) return false;
        ++passes;
        // A cut answer that repeats the token just sent would bring the same page forever. The
        // pass limit stops a server that keeps inventing new tokens: the 1000th answer is refused,
        // even if it is complete.
        if ((truncated && next == current) || passes >= 1000) return false;
        current = next;
        if (!truncated) break;
    }
    // The token is stored only after the last page. If an earlier page fails, the next sync starts
    // again from the old token and misses nothing.
    FSyncToken = current;
    FChangesOnly = true;
    return true;
}

// Turns an answer into events and to-dos, and may run in several workers at once. Lookups, new
// items, hrefs and marks are handled under the lock, while the text is parsed outside it so that
// workers do not wait for each other. State tells whether entries without a text are welcome, and
// returns "multiget" if at least one was found.
void TCDCalendar::ParseReport(const QByteArray& /*Body*/, const QByteArray& Answer, bool IsEvent,
                              TDateTime LastModified, QString& State) {
    TDAVMultistatus answer;
    CalReadMultistatus(Answer, answer);
    for (size_t i = 0; i < answer.Responses.size() && !FCancelMultiget; ++i) {
        const TDAVResponse& n = answer.Responses[i];
        // An entry with only a status, such as a 404 in a multiget, has no propstat. Its
        // placeholder stays unloaded, which CheckMultigetResult later reports as an error.
        if (n.Propstats.empty()) continue;
        const TDAVPropstat& propstat = n.Propstats.front();
        const QString& href = n.HRef;
        if (ExtractHRefFileName(href).isEmpty()) continue;
        const TDAVProperty* m = propstat.Find(u"getlastmodified", CalLoadNsDAV);
        const TDateTime modified = m ? TCDAddressbook::ParseDAVDate(m->Text) : TDateTime();
        const TDAVProperty* etagProp = propstat.Find(u"getetag", CalLoadNsDAV);
        const QString etag = etagProp ? etagProp->Text : QString();
        const TDAVProperty* data = propstat.Find(u"calendar-data", CalLoadNsCalDAV);
        TCDItem* item;
        {
            std::lock_guard lock(FCriticalSection);
            NoteExtension(href);
            // The filter works only when both dates are known; an entry without a modification
            // date passes.
            if (LastModified != TDateTime() && modified != TDateTime() && LastModified > modified) continue;
            // RunReport clears State when it sends a multiget itself. An entry that again lacks
            // its text is then skipped here instead of being marked once more, which would make
            // SyncMultiget ask for it endlessly.
            if (!data && State != QStringLiteral("none") && State != QStringLiteral("multiget")) continue;
            bool isEvent = IsEvent;
            // The content outranks the caller's IsEvent, so one multiget over FItems can return
            // events and to-dos mixed.
            if (data) isEvent = data->Text.contains(QStringLiteral("VEVENT"));
            if (isEvent) {
                item = FindEventByHRef(href);
                // The text comes below: a new event skips the template it would replace.
                if (!item) item = data ? NewEventToRead() : NewEvent();
            } else {
                item = FindTaskByHRef(href);
                if (!item) item = NewTask();
            }
            // Hrefs and marks are read by other workers and the dispatcher.
            item->SetHRef(href);
            if (!data) item->GetOnNextMultiget = true;
        }
        item->SetServerLastModified(modified);
        item->ETag = etag;
        item->ETagOnly = !data;
        if (data) {
            item->SetiCal(data->Text);
            item->SetServerLastModified(modified);
        } else {
            State = QStringLiteral("multiget");
        }
        std::lock_guard lock(FCriticalSection);
        // Ties the answer back to the entry in FItems that asked for it. When only the reduced
        // path matches, the placeholder takes over the server's spelling, so later exact lookups
        // by this href succeed.
        TCDItem* placeholder = FindItemByHRef(href);
        if (!placeholder) {
            placeholder = FindUnloadedItemByPath(href);
            if (placeholder) placeholder->SetHRef(href);
        }
        if (placeholder) placeholder->Loaded = true;
    }
}

// State has two uses on entry. "none" or an empty string sends Body as it is; any other text is
// taken as href lines and replaces Body with a multiget. After ParseReport, "multiget" means that
// items were marked and their texts are still to be fetched, which the end of this method does.
void TCDCalendar::RunReport(QByteArray Body, QString State, bool IsEvent, TDateTime LastModified, QByteArray Depth,
                            quint16 MaxThreads, quint16 ItemsInThread) {
    if (FBaseURL.trimmed().isEmpty()) throw EVexaError(QStringLiteral("Base URL can not be empty"));
    THTTPClient& http = FHTTP->HTTP();
    bool switched = false;
    do {
        if (!State.isEmpty() && State != QStringLiteral("none")) {
            Body = QByteArray(CalMultigetHead) + State.toUtf8() + QByteArray(CalMultigetTail);
            State.clear();
        }
        for (;;) {
            THTTPHeaders headers{{"Content-Type", CalLoadContentType}};
            if (!Depth.isEmpty()) headers.append(qMakePair(QByteArray("Depth"), Depth));
            Request("REPORT", FBaseURL, Body, headers, true);
            // A server that wants a Depth gets the query again with Depth 1,
            // once; asking again on the same answer would never end.
            if (http.Status() == 400 && http.ResponseBody().contains("Depth") && !switched) {
                switched = true;
                Depth = "1";
                // Remembered in the calendar, so later queries from CalendarQuery send Depth 1 at
                // once and save the refused request.
                NotZeroDepth = true;
                continue;
            }
            if (http.Status() / 100 != 2) throw EWebDAVError(CalStatusText(http), http.Status());
            break;
        }
        if (http.ResponseBody().isEmpty()) throw EWebDAVError(QStringLiteral("Invalid server response"));
        ParseReport(Body, http.ResponseBody(), IsEvent, LastModified, State);
    } while (!State.isEmpty() && State != QStringLiteral("none") && State != QStringLiteral("multiget"));
    if (State == QStringLiteral("multiget")) {
        if (IsEvent)
            MultiGetEvents(MaxThreads, ItemsInThread);
        else
            MultiGetTasks(MaxThreads, ItemsInThread);
    }
}

// The query asks for etags and dates only. The texts follow in a second step: ParseReport marks
// each entry that came without one, and RunReport fetches those by multiget. Only the list of the
// requested kind is cleared; the other one and FItems stay.
void TCDCalendar::CalendarQuery(bool Events, TDateTime StartTime, TDateTime EndTime, TDateTime LastModified,
                                quint16 MaxThreads, quint16 ItemsInThread) {
    if (Events)
        ClearEvents();
    else
        ClearTasks();
    QByteArray range;
    // With both times null no range is written and the whole collection is matched. One given time
    // is enough to write both limits.
    if (StartTime != TDateTime() || EndTime != TDateTime())
        range = "<C:time-range start=\"" + CalDAV::FormatCalDAVDateTime(StartTime).toUtf8() + "\" end=\"" +
                CalDAV::FormatCalDAVDateTime(EndTime).toUtf8() + "\"/>\r\n";
    const QByteArray body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<C:calendar-query xmlns:D=\"DAV:\" "
        "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n<D:prop>\r\n<D:getetag/>\r\n<D:getlastmodified/>\r\n"
        "</D:prop>\r\n<C:filter>\r\n<C:comp-filter name=\"VCALENDAR\">\r\n<C:comp-filter name=\"" +
        QByteArray(Events ? "VEVENT" : "VTODO") + "\">\r\n" + range +
        "</C:comp-filter>\r\n</C:comp-filter>\r\n</C:filter>\r\n</C:calendar-query>";
    RunReport(body, QStringLiteral("none"), Events, LastModified, NotZeroDepth ? "1" : "", MaxThreads, ItemsInThread);
}

// LastModified is not sent to the server. The full list arrives, and ParseReport drops the entries
// older than this date before any text is requested.
void TCDCalendar::LoadEvents(TDateTime LastModified, quint16 MaxThreads, quint16 ItemsInThread) {
    CalendarQuery(true, TDateTime(), TDateTime(), LastModified, MaxThreads, ItemsInThread);
}

void TCDCalendar::LoadEvents(TDateTime StartTime, TDateTime EndTime, quint16 MaxThreads, quint16 ItemsInThread) {
    CalendarQuery(true, StartTime, EndTime, TDateTime(), MaxThreads, ItemsInThread);
}

void TCDCalendar::LoadTasks(TDateTime LastModified, quint16 MaxThreads, quint16 ItemsInThread) {
    CalendarQuery(false, TDateTime(), TDateTime(), LastModified, MaxThreads, ItemsInThread);
}

// The texts are loaded here too, since the etag-only answer leads RunReport into the multiget: up
// to 10 workers with 50 hrefs each.
void TCDCalendar::LoadEventsETags() {
    CalendarQuery(true, TDateTime(), TDateTime(), TDateTime(), 10, 50);
}

void TCDCalendar::LoadEventsETags(TDateTime StartTime, TDateTime EndTime) {
    CalendarQuery(true, StartTime, EndTime, TDateTime(), 10, 50);
}

void TCDCalendar::LoadTasksETags() {
    CalendarQuery(false, TDateTime(), TDateTime(), TDateTime(), 10, 50);
}

// Returns once the workers of this call have signed off; those of another call do not count. The
// time limit of 100 ms makes the loop check Running again even if the event was already used up by
// an earlier wait.
void TCDCalendar::WaitForMultigetThreads(CalDAV::TMultigetCall& Call) {
    for (;;) {
        {
            std::lock_guard lock(FCriticalSection);
            if (Call.Running == 0) return;
        }
        Call.Event.Wait(100);
    }
}

// Fetches the marked entries of one list in batches. With 120 marks and 50 per worker the batches
// hold 50, 50 and 20 hrefs; with two workers allowed, the third starts after one of the first two
// ends. Any error is thrown only when all workers of the call are done, because they point to the
// local call object.
void TCDCalendar::ThreadedMultiget(TFetchList List, int MaxThreads, int ItemsInThread) {
    const int maxThreads = std::max(1, MaxThreads);
    // A batch size of 0 becomes 1, since an empty batch would never use up a mark.
    const int perThread = std::clamp(ItemsInThread, 1, 1000);
    FCancelMultiget = false;
    if (List == TFetchList::Items) {
        bool any = false;
        for (const auto& p : FItems) {
            // Loaded is reset for every item, so afterwards it tells what this very load has
            // delivered.
            p->Loaded = false;
            any = any || p->GetOnNextMultiget;
        }
        if (!any) return;
    }
    CalDAV::TMultigetCall call;
    std::vector<TCDItem*> requested;
    // Marks are cleared as batches are built, so each scan goes on where
    // the last one stopped; answers only ever append to the lists.
    size_t scanFrom = 0;
    const auto loadError = [this, &call] {
        std::lock_guard lock(FCriticalSection);
        return call.Error;
    };
    try {
        for (;;) {
            bool made = false;
            size_t running;
            {
                std::lock_guard lock(FCriticalSection);
                QString lines;
                int count = 0;
                const auto take = [&](TCDItem* Item) {
                    if (!Item->GetOnNextMultiget) return;
                    lines += CalHRefLine(Item->HRef());
                    // The mark is cleared when the href is sent, not when it is answered, so no
                    // second batch asks for it. The pointer in requested stays valid while the
                    // list grows, as the lists hold their items by smart pointer.
                    Item->GetOnNextMultiget = false;
                    requested.push_back(Item);
                    ++count;
                };
                // Answers may add items to the lists meanwhile: by index.
                const auto scan = [&](const auto& Items) {
                    for (; scanFrom < Items.size() && count < perThread; ++scanFrom) take(Items[scanFrom].get());
                };
                if (List == TFetchList::Events)
                    scan(FEvents);
                else if (List == TFetchList::Tasks)
                    scan(FTasks);
                else
                    scan(FItems);
                if (count > 0) {
                    made = true;
                    // No pointer is kept: the worker enters itself in the calendar's list and
                    // frees itself. The lock its constructor demands is held here.
                    new CalDAV::TMultigetThread(this, lines, &call);
                }
                // Read in the same locked section as the scan. A worker adds its items before it
                // lowers Running, so if this is 0, the scan has seen all they added and the loop
                // may end when no batch was made.
                running = size_t(call.Running);
            }
            // More batches are started without waiting while there is room. Otherwise the loop
            // sleeps until a worker ends, then looks for an error and scans again.
            if (made && running < size_t(maxThreads)) continue;
            if (running == 0) break;
            call.Event.Wait();
            const QString error = loadError();
            if (!error.isEmpty()) throw EVexaError(QStringLiteral("Error loading items: ") + error);
            if (FCancelMultiget) break;
        }
        const QString error = loadError();
        if (!error.isEmpty()) throw EVexaError(QStringLiteral("Error loading items: ") + error);
        CheckMultigetResult(requested, List == TFetchList::Items);
    } catch (...) {
        // On failure the remaining workers run to their end before the exception leaves, and their
        // answers are still taken in.
        WaitForMultigetThreads(call);
        throw;
    }
    WaitForMultigetThreads(call);
}

// Makes sure that a load without errors really brought every text asked for; a server may leave
// out an href without saying so. After a cancel gaps are expected, so nothing is checked.
void TCDCalendar::CheckMultigetResult(const std::vector<TCDItem*>& Requested, bool AllItems) {
    if (FCancelMultiget) return;
    std::lock_guard lock(FCriticalSection);
    for (TCDItem* item : Requested) {
        if (!AllItems) {
            // In the event and to-do lists the requested object is itself the one filled, and
            // ETagOnly is cleared when its text arrives.
            if (item->ETagOnly) throw EWebDAVError(QStringLiteral("Invalid server response"));
            continue;
        }
        if (!item->Loaded) throw EWebDAVError(QStringLiteral("Invalid server response"));
        // A requested entry of FItems is only a placeholder; the text went into an event or to-do
        // with the same href. Loaded shows that an answer came, and the object found here shows
        // whether it included the text.
        TCDItem* loaded = FindEventByHRef(item->HRef());
        if (!loaded) loaded = FindTaskByHRef(item->HRef());
        if (loaded && loaded->ETagOnly) throw EWebDAVError(QStringLiteral("Invalid server response"));
    }
}

void TCDCalendar::MultiGetEvents(quint16 MaxThreads, quint16 ItemsInThread) {
    ThreadedMultiget(TFetchList::Events, MaxThreads, ItemsInThread);
}

void TCDCalendar::MultiGetTasks(quint16 MaxThreads, quint16 ItemsInThread) {
    ThreadedMultiget(TFetchList::Tasks, MaxThreads, ItemsInThread);
}

void TCDCalendar::MultiGetFromAllItemsETags(quint16 MaxThreads, quint16 ItemsInThread) {
    ThreadedMultiget(TFetchList::Items, MaxThreads, ItemsInThread);
}

// The variant without workers: up to 1000 hrefs per request on the calling thread, so 2500 marks
// take three requests. Each round clears the marks it takes, and RunReport sets no new ones for a
// list of hrefs, so the loop ends. An href the server leaves out is not asked for again and raises
// no error.
void TCDCalendar::SyncMultiget(bool Events) {
    for (;;) {
        QString lines;
        int count = 0;
        const auto take = [&](TCDItem* Item) {
            if (count >= 1000 || !Item->GetOnNextMultiget) return;
            lines += CalHRefLine(Item->HRef());
            Item->GetOnNextMultiget = false;
            ++count;
        };
        if (Events)
            for (const auto& e : FEvents) take(e.get());
        else
            for (const auto& t : FTasks) take(t.get());
        if (count == 0) return;
        // The href lines travel in State, which makes RunReport build the multiget; the empty Body
        // is never sent.
        RunReport(QByteArray(), lines, Events, TDateTime(), QByteArray(), 1, 1);
    }
}

void TCDCalendar::MultiGetEvents() {
    SyncMultiget(true);
}

void TCDCalendar::MultiGetTasks() {
    SyncMultiget(false);
}
