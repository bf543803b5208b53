#pragma once
// Subscribed iCalendar feeds kept current: one run of a feed profile
// (download, checks, the import of its events and to-dos into the feed's own
// calendar and list, then the attachments it names by address), the host the
// sync thread gives a run, the download progress, and the web rules the
// subscription dialog shares: how a feed address is fetched and when
// credentials may go with it.

#include "core/web/HTTPClient.h"

#include <QString>
#include <QtGlobal>

class QBuffer;
class TDB;
class TThreadParam;

// What a feed run asks of the thread it runs on. The defaults act on the
// calling thread's status (core/utils/Status.h), which the imports report
// to and poll as well; a thread with a cancel flag of its own also sets its
// status's Cancel, so that the imports stop too.
class TICalFeedSyncHost {
public:
    virtual ~TICalFeedSyncHost() = default;
    virtual void ShowStatus(const QString& Title, int Steps);
    virtual void SetStatusText(const QString& Text);
    virtual void SetStatusSteps(int Steps);
    virtual void SetStatusPos(int Pos, int Max);
    virtual bool Cancelled();
    virtual void HideStatus();
};

// The progress of a feed's downloads on its host: the whole percent of the
// size the server announced, or, without one, a bar that starts again every
// 102400 bytes. A cancel on the host ends the download (Cancelled).
class THTTPEventHandler {
public:
    explicit THTTPEventHandler(TICalFeedSyncHost& Thread) : FThread(&Thread) {}
    TICalFeedSyncHost* FThread;
    qint64 FTotal = 0;

    // The size announced for the current download (0: none).
    void WorkBegin(qint64 Total) { FTotal = Total; }
    // Received bytes of the current download; false ends it.
    bool Work(qint64 Received);
    // The percent Work shows for Received.
    int Percent(qint64 Received) const;
    // Drives the client's receive progress.
    void Attach(THTTPClient& Client);
};

// The largest feed document or attachment a run takes.
inline constexpr qint64 ICalFeedMaxBody = qint64(64) * 1024 * 1024;
// The longest part of a response that goes into the run's log.
inline constexpr int ICalFeedMaxLoggedBytes = 64 * 1024;

// The address a feed is fetched from: the first "webcal://" (any case)
// becomes "https://"; other addresses stay as they are.
QString ICalFeedFetchURL(const QString& URL);

// Prepares a client for feeds: the program's proxy, cookies for the
// client's life, at most 10 redirects (http and https only), 15 seconds
// without bytes end a download, bodies above ICalFeedMaxBody are refused.
void SetupICalFeedClient(THTTPClient& Client);

// GETs a feed address (as typed; fetched by ICalFeedFetchURL) into Output
// (emptied first). Login and Password go with the request at once over
// HTTPS; over plain HTTP only when the user typed "http://" and the server
// challenged the request without them with 401. The client keeps no
// credentials afterwards. Answers the client's result; its Status() is
// the last answer's.
THTTPError ICalFeedGet(THTTPClient& Client, const QString& TypedURL, const QString& Login,
                       const QString& Password, QBuffer& Output);

// The file name of an attachment downloaded from URL: the base name of its
// last path segment (decoded; "/" and "\" both end a folder part). Empty
// when that is empty, "." or "..", which the caller refuses.
QString ICalAttachmentFileName(const QString& URL);

// One run of a feed profile (sync type 26) on DB, the sync thread's own
// connection. Does nothing while RunEvery minutes have not passed since
// "LastSyncTime". Replaces what earlier runs imported in one write
// transaction: a download that fails, a document cut short ("Invalid
// server response"), an import that raises or is cancelled leave the
// calendar, the to-do list and the profile as they were. Failures raise.
// With [Sync] FullLogs the run logs to the thread's log (a TThreadLog),
// else to a log "iCalFeedSync" of its own; of the answer the first
// ICalFeedMaxLoggedBytes go in, scrubbed as every line.
void SyncICalFeed(TDB& DB, TThreadParam& Profile, TICalFeedSyncHost& Thread);
