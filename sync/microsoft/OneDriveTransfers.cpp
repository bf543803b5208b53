// The content transfers of the OneDrive client: single uploads, upload
// sessions (resumable on the same client), content replacement and
// downloads, with progress and cancel.

#include "sync/microsoft/OneDrive.h"

#include "core/web/WebAPIClient.h"
#include "sync/microsoft/OneDrivePrivate.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QUrl>

namespace {

// New sessions after the service lost one (404) or ended one unfinished.
constexpr int OneDriveMaxSessions = 3;
// Fragment failures in a row that are resumed from the service's ranges.
constexpr int OneDriveMaxResumes = 4;
// Redirects of a download (to the content's own address).
constexpr int OneDriveMaxRedirects = 5;

// The text of the error a cancelled transfer ends with. Upload, Update, Resumable and Download
// throw it in place of the transport's own error once FUserCancelled is set.
const QString OneDriveCancelled = QStringLiteral("Cancelled");

// The first of "nextExpectedRanges" ("start-" or "start-end"): false
// when the answer has none.
bool OneDriveNextRange(const QJsonObject& Answer, qint64& Start, qint64& End) {
    // Reads the first entry alone. "100-199" gives Start 100 and End 199, "100-" gives 100 and -1,
    // where -1 stands for an open end. When the array is missing or empty, Start and End keep what
    // the caller had in them.
    const QJsonArray ranges = Answer.value(QLatin1String("nextExpectedRanges")).toArray();
    if (ranges.isEmpty()) return false;
    const QString range = ranges.first().toString();
    const qsizetype dash = range.indexOf(u'-');
    bool ok = false;
    Start = (dash < 0 ? range : range.left(dash)).trimmed().toLongLong(&ok);
    // A start that is no number or is negative counts as 0, so the transfer begins again at the
    // first byte instead of at a random place.
    if (!ok || Start < 0) Start = 0;
    const QString rest = dash < 0 ? QString() : range.mid(dash + 1).trimmed();
    End = rest.isEmpty() ? -1 : rest.toLongLong(&ok);
    // An end that cannot be read or lies before the start is treated as open, so "100-50" gives
    // Start 100 and End -1. Resumable relies on End being -1 or at least Start.
    if (!rest.isEmpty() && (!ok || End < Start)) End = -1;
    return true;
}

// Takes the second word of the status line: "HTTP/1.1 206 Partial Content" gives 206. An empty or
// broken line gives 0, which the callers count neither as success nor as an error status.
int OneDriveStatusOf(const QByteArray& StatusLine) {
    return StatusLine.split(' ').value(1).toInt();
}

// Hands the body of a successful answer to the caller's device at its
// position; the body of any other answer is kept apart, so an error page
// never lands in the caller's file.
class TODDownloadSink : public QIODevice {
public:
    // Both references must outlive the sink. Unbuffered, so writes reach writeData at once and
    // Written and OtherBody are up to date when Send returns.
    TODDownloadSink(QIODevice& Target, const THTTPClient& HTTP) : FTarget(Target), FHTTP(HTTP) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    // Bytes the target really took. Download compares the sum with Content-Length to detect a body
    // that ended early.
    qint64 Written = 0;
    // The first 64 KiB at most of an answer outside 200 to 299; Download takes the service's error
    // message from it.
    QByteArray OtherBody;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* Data, qint64 Length) override {
        // The status is read on each write, because the sink is built before the request is sent
        // and cannot know the answer's status by then.
        const int status = OneDriveStatusOf(FHTTP.StatusLine());
        if (status >= 200 && status < 300) {
            const qint64 n = FTarget.write(Data, Length);
            if (n > 0) Written += n;
            // The target's result goes back unchanged, so a short or failed write (a full disk,
            // say) is seen by the code that feeds the sink.
            return n;
        }
        // What exceeds the limit is dropped but still reported as taken, so a long error page does
        // not look like a write failure. With 65000 bytes held and 1000 arriving, 536 are kept and
        // 1000 are returned.
        const qint64 room = 65536 - OtherBody.size();
        if (room > 0) OtherBody.append(Data, qsizetype(std::min(room, Length)));
        return Length;
    }

private:
    QIODevice& FTarget;
    const THTTPClient& FHTTP;
};

} // namespace

// --- Uploads ---------------------------------------------------------------

TODFileInfo* TOneDrive::Upload(QIODevice& Stream, const QString& FileName, const QString& ParentID,
                               TDateTime LocalCreatedTime, TDateTime LocalModifiedTime, const QString& ADriveID,
                               qint64 FragmentSize) {
    FUserCancelled = false;
    // The content starts at the stream's current position, not at its beginning: a stream of 1100
    // bytes standing at 100 sends 1000. The start is remembered because each retry has to return
    // to it.
    const qint64 start = Stream.pos();
    const qint64 size = Stream.size() - start;
    // Content of exactly SingleUploadLimit bytes still goes out in one PUT; one byte more takes
    // the session path.
    if (size > SingleUploadLimit)
        return UploadResumable(Stream, FileName, FragmentSize, ParentID, LocalCreatedTime, LocalModifiedTime,
                               ADriveID);
    // An empty or blank ParentID means the top folder of the drive. The new file is then addressed
    // by its name below that folder, which is why the name is percent-encoded: "a b#.txt" becomes
    // "a%20b%23.txt".
    const QString target = ParentID.trimmed().isEmpty() ? TopPath(ADriveID) : ItemPath(ParentID, ADriveID);
    const QString url = Graph(target + QStringLiteral(":/") + OneDriveEncoded(FileName) + QStringLiteral(":/content"));
    TODFileInfo* entry = nullptr;
    try {
        // Each attempt checks the token again and rewinds the stream, since an earlier attempt may
        // have read part of it. The cancel flag is cleared too, so the catch below judges the last
        // attempt.
        WithRetry([&] {
            CheckToken();
            if (!Stream.seek(start)) throw EVexaError(QStringLiteral("The content to send could not be read"));
            FUserCancelled = false;
            TWebAPIClient::TRequest request;
            request.Method = "PUT";
            request.URL = url;
            request.Source = &Stream;
            request.SourceSize = size;
            request.ReportProgress = true;
            const int status = FAPI->Check(FAPI->Send(request));
            // Any other status that Check lets through leaves entry null; Upload then returns
            // nullptr and sets no times.
            if (status == 200 || status == 201) entry = AnswerEntry(true);
        });
    } catch (const EVexaError&) {
        // A cancel reaches this point as an ordinary transport error; the flag alone tells it from
        // a real failure, which is passed on unchanged.
        if (FUserCancelled) throw EVexaError(OneDriveCancelled);
        throw;
    }
    // The times are set in a step of their own after the content. It stands outside WithRetry, so
    // a failure here does not send the content again.
    if (entry) SetFileSystemInfo(*entry, LocalCreatedTime, LocalModifiedTime);
    return entry;
}

TODFileInfo* TOneDrive::Upload(QIODevice& Stream, const QString& FileName, const TODFileInfo* ParentInfo,
                               TDateTime LocalCreatedTime, TDateTime LocalModifiedTime, qint64 FragmentSize) {
    // A null ParentInfo turns into an empty parent and drive, which the other overload reads as
    // the top folder.
    return Upload(Stream, FileName, ParentInfo ? ParentInfo->FID : QString(),
                  LocalCreatedTime, LocalModifiedTime, ParentInfo ? ParentInfo->DriveID() : QString(), FragmentSize);
}

TODFileInfo* TOneDrive::UploadResumable(QIODevice& Stream, const QString& FileName, qint64 FragmentSize,
                                        const QString& ParentID, TDateTime LocalCreatedTime,
                                        TDateTime LocalModifiedTime, const QString& ADriveID) {
    const QString target = ParentID.trimmed().isEmpty() ? TopPath(ADriveID) : ItemPath(ParentID, ADriveID);
    const QString url =
        Graph(target + QStringLiteral(":/") + OneDriveEncoded(FileName) + QStringLiteral(":/createUploadSession"));
    // The key "ParentID/FileName" is what a later call is matched by to continue an open session.
    // The null argument says there is no entry to refill, so Resumable returns a new one.
    return Resumable(Stream, FragmentSize, ParentID + u'/' + FileName, url, FileName, nullptr, LocalCreatedTime,
                     LocalModifiedTime);
}

TODFileInfo* TOneDrive::UploadResumable(QIODevice& Stream, const QString& FileName, qint64 FragmentSize,
                                        const TODFileInfo* ParentInfo, TDateTime LocalCreatedTime,
                                        TDateTime LocalModifiedTime) {
    return UploadResumable(Stream, FileName, FragmentSize, ParentInfo ? ParentInfo->FID : QString(),
                           LocalCreatedTime, LocalModifiedTime, ParentInfo ? ParentInfo->DriveID() : QString());
}

// Works like Upload, but addresses the file by its ID and writes the service's answer into the
// caller's AFileInfo instead of returning an entry.
void TOneDrive::Update(QIODevice& Stream, TODFileInfo& AFileInfo, TDateTime LocalCreatedTime,
                       TDateTime LocalModifiedTime) {
    FUserCancelled = false;
    const qint64 start = Stream.pos();
    const qint64 size = Stream.size() - start;
    if (size > SingleUploadLimit) {
        // The 0 is handed on to RoundFragmentSize, which decides the fragment really used.
        UpdateResumable(Stream, AFileInfo, 0, LocalCreatedTime, LocalModifiedTime);
        return;
    }
    const QString url = Graph(ItemPath(AFileInfo.FID, AFileInfo.FDriveID) + QStringLiteral("/content"));
    // Becomes true once the answer has been read into AFileInfo. Without that the times are left
    // alone.
    bool refilled = false;
    try {
        WithRetry([&] {
            CheckToken();
            if (!Stream.seek(start)) throw EVexaError(QStringLiteral("The content to send could not be read"));
            FUserCancelled = false;
            TWebAPIClient::TRequest request;
            request.Method = "PUT";
            request.URL = url;
            request.Source = &Stream;
            request.SourceSize = size;
            request.ReportProgress = true;
            const int status = FAPI->Check(FAPI->Send(request));
            if (status == 200 || status == 201) refilled = RefillFromAnswer(AFileInfo);
        });
    } catch (const EVexaError&) {
        if (FUserCancelled) throw EVexaError(OneDriveCancelled);
        throw;
    }
    if (refilled) SetFileSystemInfo(AFileInfo, LocalCreatedTime, LocalModifiedTime);
}

void TOneDrive::UpdateResumable(QIODevice& Stream, TODFileInfo& AFileInfo, qint64 FragmentSize,
                                TDateTime LocalCreatedTime, TDateTime LocalModifiedTime) {
    const QString url =
        Graph(ItemPath(AFileInfo.FID, AFileInfo.FDriveID) + QStringLiteral("/createUploadSession"));
    // The file's own ID serves as the session key here, and passing AFileInfo makes Resumable
    // refill it and return nullptr.
    Resumable(Stream, FragmentSize, AFileInfo.FID, url, AFileInfo.FTitle, &AFileInfo, LocalCreatedTime,
              LocalModifiedTime);
}

// A loop with three states. With upload empty it opens a session; with next below 0 it asks the
// session which bytes are missing; otherwise it sends the fragment at next. Each answer sets
// upload, next and end for the following pass, so a failure is handled by changing the state
// rather than by a retry in place.
TODFileInfo* TOneDrive::Resumable(QIODevice& Stream, qint64 FragmentSize, const QString& Key,
                                  const QString& SessionURL, const QString& Name, TODFileInfo* Existing,
                                  TDateTime Created, TDateTime Modified) {
    FUserCancelled = false;
    const qint64 fragment = RoundFragmentSize(FragmentSize);
    const qint64 start = Stream.pos();
    const qint64 size = Stream.size() - start;
    // "replace" lets the upload take the place of a file that already has this name, instead of
    // being refused or stored under a new name.
    const QByteArray sessionBody = OneDriveJSON(QJsonObject{
        {QStringLiteral("item"),
         QJsonObject{{QStringLiteral("@microsoft.graph.conflictBehavior"), QStringLiteral("replace")},
                     {QStringLiteral("name"), Name}}}});

    // An open session of the same transfer on this client is continued.
    auto lineURL = [](const QString& Line) { return Line.left(Line.indexOf(u'*')); };
    // Entries of FResumableUploads read "address*key". Both helpers split at the first '*', so
    // further ones in the key do no harm.
    auto lineKey = [](const QString& Line) { return Line.mid(Line.indexOf(u'*') + 1); };
    auto dropSession = [&](const QString& URL) {
        // Runs backwards because removeAt shifts the entries behind the removed one.
        for (qsizetype i = FResumableUploads.size() - 1; i >= 0; --i)
            if (lineURL(FResumableUploads.at(i)) == URL) FResumableUploads.removeAt(i);
        FSessionSizes.remove(URL);
    };
    auto cancelSession = [&](const QString& URL) {
        // The session is forgotten before the service is told, so even when the DELETE fails no
        // later call tries to continue it.
        dropSession(URL);
        // Best effort: the service drops what it received; a failure is in the log alone.
        try {
            TWebAPIClient::TRequest cancel;
            cancel.Method = "DELETE";
            cancel.URL = URL;
            cancel.SecretURL = true;
            cancel.Bearer = false;
            FAPI->Send(cancel);
        } catch (const EVexaError&) {
        }
    };
    QString upload;
    // Searches from the end, so of several entries with the same key the one added last is taken.
    for (qsizetype i = FResumableUploads.size() - 1; i >= 0 && upload.isEmpty(); --i)
        if (lineKey(FResumableUploads.at(i)) == Key) upload = lineURL(FResumableUploads.at(i));
    // A session of other content (another size) would mix two files.
    if (!upload.isEmpty() && FSessionSizes.value(upload, -1) != size) {
        // A session without a recorded size reads as -1, which matches no content, so it is
        // cancelled here as well.
        cancelSession(upload);
        upload.clear();
    }
    // For next, -1 means "unknown, ask the service"; for end it means "open". A continued session
    // therefore starts with a question, as the bytes that arrived earlier are not recorded here.
    qint64 next = -1, end = -1;

    // A guard, because the method is left by returns as well as by several throws, and the
    // counters must not keep showing a transfer that has ended.
    const auto resetProgress = qScopeGuard([this] {
        FResumableUploadTotal = 0;
        FResumableUploadCount = 0;
    });
    // sessions counts the sessions opened by this call, not one it continues. resumes counts
    // failed fragments in a row and returns to 0 with each accepted one.
    int sessions = 0, resumes = 0;
    // A service that keeps asking for the same bytes is not followed for ever.
    qint64 budget = (size / fragment + 2) * (OneDriveMaxSessions + 1) * (OneDriveMaxResumes + 1) + 16;
    try {
        for (;;) {
            // Each pass costs one, also those that merely ask or open a session. For content of
            // ten fragments the budget is (10 + 2) * 4 * 5 + 16 = 256 passes.
            if (--budget < 0) throw EVexaError(QStringLiteral("Invalid server response"));
            if (upload.isEmpty()) {
                if (++sessions > OneDriveMaxSessions) throw EVexaError(QStringLiteral("Invalid server response"));
                QJsonObject answer;
                // Opening a session is repeated as a whole on failure. Fragments are not wrapped
                // this way: part of one may have arrived, so the service is asked first.
                WithRetry([&] {
                    const int status = Request("POST", SessionURL, sessionBody);
                    if (status != 200 && status != 201) throw EVexaError(QStringLiteral("Invalid server response"));
                    answer = FAPI->AnswerObject();
                });
                upload = answer.value(QLatin1String("uploadUrl")).toString();
                // The address is the session's credential: https only (plain
                // http to this machine alone).
                if (upload.isEmpty() || !IsPermittedWebURL(QUrl(upload))) {
                    // Cleared before the throw so that the catch below cannot send its DELETE to
                    // an address that was just refused.
                    upload.clear();
                    throw EVexaError(QStringLiteral("Invalid server response"));
                }
                // Removes an older entry with the same address, which keeps one line per session
                // in the list.
                dropSession(upload);
                FResumableUploads.append(upload + u'*' + Key);
                FSessionSizes.insert(upload, size);
                // A new session whose answer names no range expects everything: start at 0 with an
                // open end.
                if (!OneDriveNextRange(answer, next, end)) {
                    next = 0;
                    end = -1;
                }
                continue;
            }
            if (next < 0) {
                // Ask the session which bytes it still expects.
                TWebAPIClient::TRequest request;
                request.Method = "GET";
                request.URL = upload;
                request.Bearer = false;
                request.SecretURL = true;
                // Send without Check at first, because 404 is an expected answer here and leads to
                // a new session instead of an error.
                const int status = FAPI->Send(request);
                if (status == 404) {
                    dropSession(upload);
                    upload.clear();
                    continue;
                }
                FAPI->Check(status);
                const QJsonObject answer = FAPI->AnswerObject();
                if (!OneDriveNextRange(answer, next, end)) {
                    // It expects nothing yet never ended: start anew.
                    dropSession(upload);
                    upload.clear();
                    next = -1;
                }
                continue;
            }
            if (next >= size) {
                // The service expects nothing more yet did not end the
                // transfer: start over with a new session.
                dropSession(upload);
                upload.clear();
                next = -1;
                continue;
            }
            // The last fragment is whatever remains: with size 1000, next 900 and a fragment of
            // 400, n is 100.
            qint64 n = std::min(fragment, size - next);
            // The service's end is inclusive, hence the + 1: a range of 100-199 allows 100 bytes.
            if (end >= 0) n = std::min(n, end - next + 1);
            // Every fragment but the last is a multiple of the unit.
            if (next + n < size && n % FragmentUnit != 0) {
                // Rounds down to whole units, so two and a half units become two. A requested
                // range shorter than one unit would give 0 and stop the transfer, so a full unit
                // is sent then, or the rest of the content if that is less.
                n = n / FragmentUnit * FragmentUnit;
                if (n == 0) n = std::min(FragmentUnit, size - next);
            }
            // The service counts from the start of the content, the device from its own beginning,
            // so start is added.
            if (n <= 0 || !Stream.seek(start + next))
                throw EVexaError(QStringLiteral("The content to send could not be read"));
            TWebAPIClient::TRequest request;
            request.Method = "PUT";
            request.URL = upload;
            request.SecretURL = true;
            // The session's address is its own authorisation.
            request.Bearer = false;
            // Both positions are inclusive: 100 bytes from 0 out of 250 read "bytes 0-99/250".
            request.Headers = {
                {"Content-Range", QStringLiteral("bytes %1-%2/%3").arg(next).arg(next + n - 1).arg(size).toLatin1()}};
            request.Source = &Stream;
            // Limits the request to this fragment; the stream goes on behind it.
            request.SourceSize = n;
            request.ReportProgress = true;
            // Offset and total make the progress run over the whole content instead of starting
            // again with each fragment.
            request.ProgressOffset = next;
            request.ProgressTotal = size;
            FResumableUploadTotal = size;
            FResumableUploadCount = next;
            FUserCancelled = false;
            // The status is not checked here, because success, a lost session and a resumable
            // failure each take their own way below.
            const int status = FAPI->Send(request);
            if (status == 200 || status == 201) {
                // 200 or 201 ends the session and carries the finished item. The body is tested
                // first, so an answer that is no JSON object does not reach the caller's entry.
                const QJsonDocument document = QJsonDocument::fromJson(FAPI->Answer());
                if (!document.isObject()) throw EVexaError(QStringLiteral("Invalid server response"));
                TODFileInfo* entry = Existing;
                if (Existing)
                    RefillFromAnswer(*Existing);
                else
                    entry = AnswerEntry(true);
                // Dropped before the entry is tested: the session is finished at the service, and
                // a later call must not try to continue it.
                dropSession(upload);
                if (!entry) throw EVexaError(QStringLiteral("Invalid server response"));
                SetFileSystemInfo(*entry, Created, Modified);
                // A caller that passed Existing already holds the refilled entry and gets nullptr.
                return Existing ? nullptr : entry;
            }
            if (status == 202) {
                // The fragment was accepted, so the failures in a row start again from zero. If
                // the answer names no range, all bytes just sent count as received.
                resumes = 0;
                const qint64 sent = next + n;
                if (!OneDriveNextRange(FAPI->AnswerObject(), next, end)) {
                    next = sent;
                    end = -1;
                }
                continue;
            }
            if (status == 404) {
                // The session expired or was lost: the whole content again.
                dropSession(upload);
                upload.clear();
                next = -1;
                continue;
            }
            // Up to four such failures in a row lead back to the question which bytes arrived; the
            // fifth falls through to Check and ends the transfer.
            if ((status == 416 || status == 429 || status >= 500) && ++resumes <= OneDriveMaxResumes) {
                // What arrived is the service's to say, not the local count's.
                next = -1;
                end = -1;
                continue;
            }
            FAPI->Check(status);
            // Reached when Check accepts a status that no branch above handles; the transfer must
            // not go on as if the fragment had arrived.
            throw EVexaError(QStringLiteral("Invalid server response"));
        }
    } catch (const EVexaError&) {
        // Any other error leaves the session listed, so a later call with the same key and size
        // can continue it.
        if (!FUserCancelled) throw;
        // A transfer the user gave up is cancelled at the service.
        if (!upload.isEmpty()) cancelSession(upload);
        throw EVexaError(OneDriveCancelled);
    }
}

// --- Downloads -------------------------------------------------------------

void TOneDrive::Download(const QString& ID, QIODevice& Stream, quint64 RangeStart, quint64 RangeEnd,
                         const QString& ADriveID) {
    FUserCancelled = false;
    QByteArray range;
    // A bound of 0 means "not given" and both ends are inclusive. 100 and 199 give
    // "bytes=100-199", 100 alone "bytes=100-", 199 alone "bytes=0-199"; with neither, the whole
    // content is asked for.
    if (RangeStart > 0 && RangeEnd > 0)
        range = "bytes=" + QByteArray::number(RangeStart) + '-' + QByteArray::number(RangeEnd);
    else if (RangeStart > 0)
        range = "bytes=" + QByteArray::number(RangeStart) + '-';
    else if (RangeEnd > 0)
        range = "bytes=0-" + QByteArray::number(RangeEnd);
    const QString url = Graph(ItemPath(ID, ADriveID) + QStringLiteral("/content"));
    THTTPClient& http = FAPI->HTTP();
    // The callback sits on the HTTP client that other requests share, and it refers to this
    // object, so the guard below removes it however the download ends.
    http.ReceiveProgress = [this, &http](qint64 Received, qint64 Total) {
        // Error pages and redirects are no part of the content.
        const int status = OneDriveStatusOf(http.StatusLine());
        return status < 200 || status >= 300 || DownloadProgress(Received, Total);
    };
    const auto clear = qScopeGuard([&http] { http.ReceiveProgress = nullptr; });
    // Emptied first so that a failed download does not leave the type of the one before; the
    // overload for TODFileInfo reads it.
    FLastContentType.clear();
    WithRetry([&] {
        CheckToken();
        QString target = url;
        for (int hop = 0;; ++hop) {
            // A new sink per hop, so Written and OtherBody belong to this answer and not to the
            // redirect before it.
            TODDownloadSink sink(Stream, http);
            TWebAPIClient::TRequest request;
            request.Method = "GET";
            request.URL = target;
            // A redirect leads to the content's own address, a credential
            // itself; the token goes to Graph alone.
            request.SecretURL = hop > 0;
            request.Output = &sink;
            if (!range.isEmpty()) request.Headers = {{"Range", range}};
            FUserCancelled = false;
            int status = 0;
            try {
                status = FAPI->Send(request);
            } catch (const EVexaError&) {
                if (FUserCancelled) throw EVexaError(OneDriveCancelled);
                // A connection that broke within a good answer, with fewer bytes than announced,
                // is reported as an invalid response. Without a readable Content-Length the
                // transport's own error is passed on.
                bool announced = false;
                const qint64 length = http.ResponseHeader("Content-Length").toLongLong(&announced);
                const int received = OneDriveStatusOf(http.StatusLine());
                if (received >= 200 && received < 300 && announced && sink.Written < length)
                    throw EVexaError(QStringLiteral("Invalid server response"));
                throw;
            }
            if (FUserCancelled) throw EVexaError(OneDriveCancelled);
            if (status >= 300 && status < 400 && status != 304) {
                // A relative Location such as "/f/2" is resolved against the address just asked,
                // and the result must be a permitted address. Five redirects are followed; the
                // sixth ends the download.
                const QString location = QString::fromUtf8(http.ResponseHeader("Location"));
                if (location.isEmpty() || hop >= OneDriveMaxRedirects ||
                    !IsPermittedWebURL(QUrl(target).resolved(QUrl(location))))
                    throw EVexaError(QStringLiteral("Invalid server response"));
                target = QUrl(target).resolved(QUrl(location)).toString();
                continue;
            }
            if (status >= 400) {
                QString message = HTTPStatusLine(status);
                // The body went to the sink, so the service's explanation is taken from OtherBody
                // and added to the status text when there is one.
                const QString detail = WebAPIErrorMessage(sink.OtherBody);
                if (!detail.isEmpty()) message += QStringLiteral(": ") + detail;
                throw EHTTPStatusError(status, message);
            }
            // A success can still be cut short: 1000 bytes announced and 600 written is an error.
            // Without the header the length cannot be tested.
            bool announced = false;
            const qint64 length = http.ResponseHeader("Content-Length").toLongLong(&announced);
            if (announced && sink.Written < length) throw EVexaError(QStringLiteral("Invalid server response"));
            FLastContentType = http.ContentType();
            return;
        }
    });
}

// Adds a check to the other overload. It runs after the transfer, so when it throws, the HTML page
// has already been written to Stream.
void TOneDrive::Download(const TODFileInfo& DFile, QIODevice& Stream, quint64 RangeStart, quint64 RangeEnd) {
    Download(DFile.FID, Stream, RangeStart, RangeEnd, DFile.FDriveID);
    // An HTML page in place of a file that is no web page is the service's
    // error page, not the content.
    const qsizetype dot = DFile.FTitle.lastIndexOf(u'.');
    // "Report.HTML" gives ".html" and passes the test for ".htm". A title without a dot has no
    // extension, so an HTML answer for it counts as an error page.
    const QString extension = dot < 0 ? QString() : DFile.FTitle.mid(dot).toLower();
    if (FLastContentType.toLower().startsWith("text/html") && !extension.startsWith(QLatin1String(".htm")))
        throw EVexaError(QStringLiteral("Invalid server response"));
}
