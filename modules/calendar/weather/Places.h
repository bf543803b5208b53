#pragma once
// Place lookup over the place search and geocoding web services at
// [WebServices] Maps: completion of typed text, the coordinates of a chosen
// place and the name and country of coordinates, each a short-lived thread
// whose handler runs once on the user-interface thread. The reverse lookup
// keeps place names by coordinates in "GeoCache.dat", read and written only
// on the user-interface thread. Also the text rules of the location fields.

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>

// ---- Requests ------------------------------------------------------------------------

// What the three requests share: the handler, guarded by the receiver (a
// closed window's handler never runs), called on the user-interface thread
// after the request ended; the thread then frees itself.
class TPlacesRequestThread : public QThread {
public:
    using TResultEvent = std::function<void(TPlacesRequestThread* Sender)>;
    TPlacesRequestThread(QObject* Receiver, TResultEvent OnResult);

protected:
    // Starts the thread; the handler follows its end.
    void StartRequest();
    void run() override;
    virtual void Execute() = 0;
    TResultEvent FOnResult;
    QPointer<QObject> FReceiver;
    bool FHasReceiver = false;
};

class TGooglePlacesAutocompleteThread : public TPlacesRequestThread {
public:
    static TGooglePlacesAutocompleteThread* Create(QObject* Receiver, TResultEvent OnResult, const QString& SessionID,
                                                   const QString& Query, int Offset, bool CitiesOnly);
    QString FSessionID;
    QString FQuery;
    int FOffset = 0;
    QString FResult;    // descriptions, CR LF between them
    QString FResultIDs; // place ids, CR LF between them
    bool FCitiesOnly = false;
    // The request's address (without the host), for the tests and the log.
    QString RequestURL() const;
    // Not started (tests hand it to a handler themselves).
    using TPlacesRequestThread::TPlacesRequestThread;

protected:
    void Execute() override;
};

class TGooglePlacesGetDetailsThread : public TPlacesRequestThread {
public:
    static TGooglePlacesGetDetailsThread* Create(QObject* Receiver, TResultEvent OnResult, const QString& SessionID,
                                                 const QString& PlaceID);
    QString FSessionID;
    QString FPlaceID;
    double FResultLat = 999;
    double FResultLng = 999;

protected:
    using TPlacesRequestThread::TPlacesRequestThread;
    void Execute() override;
};

class TGooglePlacesReverseThread : public TPlacesRequestThread {
public:
    // With a handler: runs on its own thread and frees itself.
    static TGooglePlacesReverseThread* Create(QObject* Receiver, TResultEvent OnResult, double ALat, double ALng,
                                              const QString& CacheFileName, const QString& Language = QString());
    // Without one: the caller runs it in its own thread with JustExecute and
    // frees it (the cache steps still run on the user-interface thread).
    TGooglePlacesReverseThread(double ALat, double ALng, const QString& CacheFileName);
    void JustExecute();

    double FLat = 0;
    double FLng = 0;
    QString FResult;
    QString FCacheFileName;
    QString FCountryCode;
    QString FLanguage;       // the answer's language; empty: the service's default
    bool FSkipCache = false; // ask the service even when the cache knows the place

protected:
    using TPlacesRequestThread::TPlacesRequestThread;
    void Execute() override;
};

// ---- The place-name cache (user-interface thread) ----------------------------------------

// Cleans the file (lines without "!" in their name part, or beginning with
// it, go), writes it back and answers the newest name within 0.1 degree;
// empty when none.
QString GeoCacheLookup(const QString& FileName, double Lat, double Lng);
// Replaces or appends the line of the coordinates; at most 100 lines.
void GeoCacheStore(const QString& FileName, double Lat, double Lng, const QString& Name);

// ---- Web-service plumbing shared with the weather download ----------------------------------

// A log line of the weather or places log, scrubbed, with any key of the
// address masked. Tests can take the lines instead.
void WebServiceLog(bool Weather, const QString& Text);
void SetWebServiceLogSinkForTesting(std::function<void(const QString& Text)> Sink);
// The address with the value of its "key" parameter replaced by "***".
QString MaskServiceKey(const QString& URL);
// Runs Call on the user-interface thread and waits for it; directly when
// already there. False (and nothing run) while the program closes.
bool RunOnUIThread(const std::function<void()>& Call);
// Program end: set once the user-interface thread stops serving requests.
bool WebServicesClosing();
// The user-interface thread waits for the running requests (bounded by
// their time-outs), serving their calls meanwhile; later requests skip
// their cache steps. Runs by itself when the application quits.
void WaitForWebServiceThreads(int TimeoutMs = 5000);
// Tests: back to a running program.
void ResetWebServicesClosingForTesting();
// Counts a request thread as running while it lives (the wait above).
class TWebServiceThreadMark {
public:
    TWebServiceThreadMark();
    ~TWebServiceThreadMark();
    TWebServiceThreadMark(const TWebServiceThreadMark&) = delete;
    TWebServiceThreadMark& operator=(const TWebServiceThreadMark&) = delete;
};
// One GET of a web service: offline mode makes none; redirects followed,
// connect and read time-outs of 1000 ms, the program's proxy, answers
// capped at 16 MiB. True with an answer below 400 in Body. Headers, when
// given, get the answer's headers. UserAgent replaces the browser's when set.
bool WebServiceGet(const QString& URL, QByteArray& Body, QList<QPair<QByteArray, QByteArray>>* Headers = nullptr,
                   const QString& UserAgent = QString());

// Numbers as the services and the cache take them: "." and at most Decimals
// decimals ("0.##" is 2).
QString FormatServiceNumber(double Value, int Decimals);
// The cache key's number form: shortest general form with ".".
QString FormatCacheNumber(double Value);

// ---- Text rules of the location fields ------------------------------------------------------

// The lines of History (CR LF or LF separated) not blank after trimming
// whose lower-case form begins with the lower-case Text, untrimmed, joined by CR LF.
QString HistorySuggestions(const QString& Text, const QString& History);
// A web address or an online meeting link (or the beginning of one).
bool IsWebLocation(const QString& Text);
// 1 history suggestions, 2 online suggestions, 0 none.
int LocationLookupMode(const QString& Text, const QString& History);
