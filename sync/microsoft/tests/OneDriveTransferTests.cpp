/*
 * Runs uploads and downloads of the client against the loopback service and compares the results
 * with the requests the service recorded. A typical test arms a fault or a special behaviour at
 * the service, makes one or two client calls, and then checks the stored content, the fragment
 * ranges sent and the sessions left open. Ranges are written out in full, so a change in how the
 * client cuts or resumes an upload shows up as a different list.
 */
#include "sync/microsoft/tests/OneDriveTestFixture.h"

#include "core/utils/DateTime.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <set>

namespace {

using namespace onedrivetest;
using vexatest::HttpRequest;
using vexatest::MicrosoftGraphServer;
using Fault = MicrosoftGraphServer::Fault;

class OneDriveTransfer : public OneDriveClientTest {
protected:
    // The Content-Range headers of the fragment PUTs sent (accepted or not).
    std::vector<QByteArray> SentFragments() const {
        std::vector<QByteArray> result;
        for (const HttpRequest& r : Server.Requests())
            if (r.Method == "PUT" && r.Path().startsWith("/upload/session/")) result.push_back(r.Header("Content-Range"));
        return result;
    }
    // Counts since the server started, so a test that looks at one call takes the value before it
    // and compares afterwards.
    int SessionStatusAsks() const {
        int n = 0;
        for (const HttpRequest& r : Server.Requests())
            if (r.Method == "GET" && r.Path().startsWith("/upload/session/")) ++n;
        return n;
    }
};

// The unit is 327680 bytes. A requested size is rounded down to whole units, and the last fragment
// carries what is left: 1000000 bytes make three units (983040) and a rest of 16960.
TEST_F(OneDriveTransfer, fragmentsFollowTheRoundedSizeAndNameTheirRanges) {
    struct Case {
        qint64 Size;
        qint64 Fragment;
        // Both ends of a range are inclusive, so 0-327679 holds 327680 bytes.
        std::vector<QByteArray> Ranges;
    };
    const Case cases[] = {
        {1000000, 327680,
         {"bytes 0-327679/1000000", "bytes 327680-655359/1000000", "bytes 655360-983039/1000000",
          "bytes 983040-999999/1000000"}},
        // Anything below one unit is one unit.
        {700000, 1, {"bytes 0-327679/700000", "bytes 327680-655359/700000", "bytes 655360-699999/700000"}},
        // The backup's size: 91 units.
        {30000000, 30000000, {"bytes 0-29818879/30000000", "bytes 29818880-29999999/30000000"}},
    };
    for (const Case& c : cases) {
        // A new pair for each case, so the accepted fragments and the stored items are those of
        // this case alone.
        MicrosoftGraphServer server;
        TOneDrive drive;
        Prepare(drive, server);
        const QByteArray content = Pattern(c.Size, int(c.Fragment % 7));
        TBytes file(content);
        const TODFileInfo* entry =
            drive.UploadResumable(file, QStringLiteral("s%1.bin").arg(c.Size), c.Fragment, nullptr, TDateTime(), TDateTime());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Size(), quint64(c.Size));
        EXPECT_EQ(server.AcceptedFragments(), c.Ranges) << c.Size;
        EXPECT_EQ(server.FindByName(QStringLiteral("s%1.bin").arg(c.Size)).Content, content);
        // A finished upload must leave no entry behind, or a later call with the same name would
        // try to resume it.
        EXPECT_TRUE(drive.ResumableUploads().isEmpty());
    }
}

// Content of 5000 bytes goes up in a single PUT, and the two times given by the caller must show
// both in the returned entry and in the stored item.
TEST_F(OneDriveTransfer, aSingleUploadStampsTheLocalTimes) {
    const QByteArray content = Pattern(5000);
    TBytes file(content);
    TODFileInfo* entry = Drive.Upload(file, QStringLiteral("note.rtf"), QString(), TDateTime::Encode(2025, 1, 2, 3, 4, 5),
                                      TDateTime::Encode(2025, 2, 3, 4, 5, 6), QString(), 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->FileSystemCreated().ToQDateTime(), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(entry->FileSystemModified().ToQDateTime(), QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6)));
    const auto item = Server.FindByName(QStringLiteral("note.rtf"));
    EXPECT_EQ(item.Content, content);
    // The encoded 03:04:05 is expected at the service with the same digits and a Z, without a
    // shift by a time zone.
    EXPECT_EQ(item.Created, QStringLiteral("2025-01-02T03:04:05Z"));
    EXPECT_EQ(RequestsTo("PUT", "/special/approot:/note.rtf:/content").size(), 1u);
    EXPECT_EQ(Drive.DocumentsCount(), 1);
    // Compares pointers: the entry returned by Upload is the very one in the client's document
    // list.
    EXPECT_EQ(Drive.GetDocument(0), entry);
}

// The service has already stored bytes 327680-655359 when its answer fails. The client therefore
// can't tell from the failure what arrived, and has to ask before it goes on.
TEST_F(OneDriveTransfer, aFragmentAnsweredWithAnErrorResumesFromTheServicesRange) {
    // The second fragment arrives, but its answer is lost in a 503.
    Server.SetFragmentAnswerLost(2);
    const QByteArray content = Pattern(1000000);
    TBytes file(content);
    ASSERT_NE(Drive.UploadResumable(file, QStringLiteral("r.bin"), 327680, QString(), TDateTime(), TDateTime(), QString()),
              nullptr);
    EXPECT_EQ(Server.FindByName(QStringLiteral("r.bin")).Content, content);
    EXPECT_EQ(SessionStatusAsks(), 1);
    // Nothing was sent twice: the service said where to go on.
    const std::vector<QByteArray> expected = {"bytes 0-327679/1000000", "bytes 327680-655359/1000000",
                                              "bytes 655360-983039/1000000", "bytes 983040-999999/1000000"};
    // The list includes refused and failed PUTs, so a repeated second fragment would appear here
    // even if the content came out right.
    EXPECT_EQ(SentFragments(), expected);
}

// The client follows the range the service names, so a wrong one leads to a refusal. It must
// recover by one status request and not by giving up or starting a new session.
TEST_F(OneDriveTransfer, aRefusedFragmentAsksTheSessionWhereToGoOn) {
    // The service names a range one unit too far; the fragment sent there
    // is refused with 416.
    Server.SetRangeSkew(327680);
    const QByteArray content = Pattern(1000000);
    TBytes file(content);
    ASSERT_NE(Drive.UploadResumable(file, QStringLiteral("k.bin"), 327680, QString(), TDateTime(), TDateTime(), QString()),
              nullptr);
    EXPECT_EQ(Server.FindByName(QStringLiteral("k.bin")).Content, content);
    EXPECT_EQ(SessionStatusAsks(), 1);
    // After the first fragment the skewed answer names 655360 in place of 327680, so that fragment
    // goes out too early and is refused. The status answer then gives 327680. This is why
    // 655360-983039 stands in the list twice.
    const std::vector<QByteArray> expected = {"bytes 0-327679/1000000", "bytes 655360-983039/1000000",
                                              "bytes 327680-655359/1000000", "bytes 655360-983039/1000000",
                                              "bytes 983040-999999/1000000"};
    EXPECT_EQ(SentFragments(), expected);
}

// The service may ask for a range with an end, and that end need not fall on a unit. The client
// has to stay within it and still send whole units until the last fragment.
TEST_F(OneDriveTransfer, aClosedRangeShorterThanAFragmentIsSentInWholeUnits) {
    // 500,000 bytes asked for each time: fragments of whole units but the
    // last, which holds the rest.
    Server.SetBoundedRanges(500000);
    const QByteArray content = Pattern(2000000);
    TBytes file(content);
    ASSERT_NE(Drive.UploadResumable(file, QStringLiteral("b.bin"), 655360, QString(), TDateTime(), TDateTime(), QString()),
              nullptr);
    EXPECT_EQ(Server.FindByName(QStringLiteral("b.bin")).Content, content);
    // The first fragment has the full 655360 bytes. Then 500000 bytes are asked for, of which one
    // unit of 327680 fits. At 1638400 only 361600 bytes remain, fewer than asked for, so they go
    // out together although they are more than one unit.
    const std::vector<QByteArray> expected = {"bytes 0-655359/2000000", "bytes 655360-983039/2000000",
                                              "bytes 983040-1310719/2000000", "bytes 1310720-1638399/2000000",
                                              "bytes 1638400-1999999/2000000"};
    EXPECT_EQ(SentFragments(), expected);
}

// The client keeps an open session under parent and name after a failed call, so a second call
// with the same two picks it up and sends only what the service lacks.
TEST_F(OneDriveTransfer, aBrokenTransferIsContinuedByTheNextCallOfTheSameParentAndName) {
    const QString folder = Server.AddFolder(QStringLiteral("Backups"), Server.AppFolderID());
    // Four fragments at 327680 each: three full ones up to 983040 and a last one of 316960 bytes.
    const QByteArray content = Pattern(1300000);
    // The third fragment fails more often than the client resumes (four
    // times in a row).
    Server.FailNext("PUT", "/upload/session/", Fault::ServerError, 5, 2);
    TBytes first(content);
    // The fault lets two PUTs pass and then hits five: the first try and the four resumes. That
    // uses it up, so the next call meets a working service.
    EXPECT_EQ(ErrorOf([&] { Drive.UploadResumable(first, QStringLiteral("big.bin"), 327680, folder, TDateTime(), TDateTime(), QString()); }),
              QStringLiteral("HTTP/1.1 503 Service Unavailable: Service unavailable"));
    ASSERT_EQ(Drive.ResumableUploads().size(), 1);
    // The key ends in an asterisk, the parent's id, a slash and the name. The same name in another
    // folder thus has another key.
    EXPECT_TRUE(Drive.ResumableUploads().first().endsWith(u'*' + folder + QStringLiteral("/big.bin")));
    EXPECT_EQ(Server.OpenSessions(), 1);

    TBytes second(content);
    const int asked = SessionStatusAsks();
    // A fresh client would not know the session; this one goes on with it.
    ASSERT_NE(Drive.UploadResumable(second, QStringLiteral("big.bin"), 327680, folder, TDateTime(), TDateTime(), QString()),
              nullptr);
    EXPECT_EQ(Server.FindByName(QStringLiteral("big.bin")).Content, content);
    // The second call must ask where the session stands; the count was taken after the first call,
    // whose own resumes had asked too.
    EXPECT_GT(SessionStatusAsks(), asked);
    EXPECT_EQ(RequestsTo("POST", "/createUploadSession").size(), 1u);
    // Every accepted fragment was sent once.
    const auto accepted = Server.AcceptedFragments();
    // A set drops duplicates, so equal sizes mean that no range was accepted twice.
    EXPECT_EQ(std::set<QByteArray>(accepted.begin(), accepted.end()).size(), accepted.size());
    EXPECT_TRUE(Drive.ResumableUploads().isEmpty());
}

// Resuming with other content would mix two files in one item. Here the sizes differ, 1000000
// against 900000 bytes, and that is enough for the client to drop the old session.
TEST_F(OneDriveTransfer, anOpenSessionIsNotContinuedWithContentOfAnotherSize) {
    Server.FailNext("PUT", "/upload/session/", Fault::ServerError, 5, 1);
    TBytes first(Pattern(1000000));
    // One PUT passes and the next five fail, so the session stays open with a part of the first
    // content in it.
    EXPECT_NE(ErrorOf([&] { Drive.UploadResumable(first, QStringLiteral("v.bin"), 0, nullptr, TDateTime(), TDateTime()); }),
              QStringLiteral("(no error)"));
    ASSERT_EQ(Drive.ResumableUploads().size(), 1);
    const QByteArray other = Pattern(900000, 3);
    const int asked = SessionStatusAsks();
    TBytes second(other);
    ASSERT_NE(Drive.UploadResumable(second, QStringLiteral("v.bin"), 0, nullptr, TDateTime(), TDateTime()), nullptr);
    EXPECT_EQ(Server.FindByName(QStringLiteral("v.bin")).Content, other);
    // The old session was cancelled at the service, a new one made.
    EXPECT_EQ(RequestsTo("POST", "/createUploadSession").size(), 2u);
    EXPECT_EQ(Server.OpenSessions(), 0);
    // The difference in size is found without a status request to the service.
    EXPECT_EQ(SessionStatusAsks(), asked);
}

// The client still remembers the session here, but the service no longer knows it. The call has to
// fall back to a new session by itself and not report an error.
TEST_F(OneDriveTransfer, anExpiredSessionStartsAnew) {
    const QByteArray content = Pattern(1000000);
    Server.FailNext("PUT", "/upload/session/", Fault::ServerError, 5, 1);
    TBytes file(content);
    EXPECT_NE(ErrorOf([&] { Drive.UploadResumable(file, QStringLiteral("e.bin"), 0, nullptr, TDateTime(), TDateTime()); }),
              QStringLiteral("(no error)"));
    ASSERT_EQ(Drive.ResumableUploads().size(), 1);
    Server.ExpireSessions();
    // The same stream serves both calls, so it goes back to the start after the failed one.
    file.seek(0);
    ASSERT_NE(Drive.UploadResumable(file, QStringLiteral("e.bin"), 0, nullptr, TDateTime(), TDateTime()), nullptr);
    EXPECT_EQ(Server.FindByName(QStringLiteral("e.bin")).Content, content);
    // One session from the failed call and one made after the old one had expired.
    EXPECT_EQ(RequestsTo("POST", "/createUploadSession").size(), 2u);
    EXPECT_TRUE(Drive.ResumableUploads().isEmpty());
}

// An upload address can lie on another host. The access token must not be sent there, and an
// unencrypted address is accepted only on this machine.
TEST_F(OneDriveTransfer, sessionsOnAnotherHostGetNoTokenAndPlainHTTPElsewhereIsRefused) {
    Server.SetSessionsElsewhere(true);
    // One byte over the limit is enough to make Upload use a session in place of a single PUT.
    const QByteArray content = Pattern(TOneDrive::SingleUploadLimit + 1);
    TBytes file(content);
    ASSERT_NE(Drive.Upload(file, QStringLiteral("far.bin"), QString(), TDateTime(), TDateTime(), QString(), 0), nullptr);
    EXPECT_EQ(Server.FindByName(QStringLiteral("far.bin")).Content, content);
    const auto far = Server.UploadRequests();
    // Without this check the loop below would pass with no request at all.
    ASSERT_FALSE(far.empty());
    for (const HttpRequest& r : far)
        EXPECT_EQ(r.Header("Authorization"), QByteArray());

    // Plain http to a host that is not this machine: the address is the
    // session's credential and would cross the network in the clear.
    Server.SetSessionURLBase(QStringLiteral("http://uploads.example"));
    TBytes again(content);
    EXPECT_EQ(ErrorOf([&] { Drive.Upload(again, QStringLiteral("clear.bin"), QString(), TDateTime(), TDateTime(), QString(), 0); }),
              QStringLiteral("Invalid server response"));
    // An empty ID stands for a name that the service doesn't hold, so nothing was stored under it.
    EXPECT_EQ(Server.FindByName(QStringLiteral("clear.bin")).ID, QString());
    EXPECT_TRUE(Drive.ResumableUploads().isEmpty());
}

// Update has two ways, chosen by size. Both must keep the item's id, refresh the caller's entry in
// place and stamp the modification time.
TEST_F(OneDriveTransfer, replacesTheContentOfAFileInOnePutOrASession) {
    const QString id = Server.AddFile(QStringLiteral("doc.rtf"), Server.AppFolderID(), "old");
    TODFileInfo* entry = Drive.FindByID(id);
    ASSERT_NE(entry, nullptr);
    // The first size goes in one PUT, the second is just above the limit and needs a session.
    for (const qsizetype size : {qsizetype(1000), qsizetype(TOneDrive::SingleUploadLimit + 10)}) {
        const QByteArray content = Pattern(size, int(size % 5));
        TBytes file(content);
        Drive.Update(file, *entry, TDateTime(), TDateTime::Encode(2026, 4, 5, 6, 7, 8));
        EXPECT_EQ(Server.FindByName(QStringLiteral("doc.rtf")).Content, content);
        EXPECT_EQ(entry->Size(), quint64(size));
        EXPECT_EQ(entry->ID(), id);
        EXPECT_EQ(entry->FileSystemModified().ToQDateTime(), QDateTime(QDate(2026, 4, 5), QTime(6, 7, 8)));
    }
    // The session of a replacement is made of units.
    EXPECT_EQ(RequestsTo("POST", "/createUploadSession").size(), 1u);
    // The total 4194314 is the limit of 4194304 bytes plus the 10 added above.
    EXPECT_EQ(Server.AcceptedFragments().front(), QByteArray("bytes 0-327679/4194314"));
    // A third item and no fourth: the content was replaced, not stored as a second file beside it.
    EXPECT_EQ(Server.Items().size(), 3u); // root, app folder, the file
}

// Start and End are inclusive offsets, and an End of 0 means up to the end of the file. With both
// 0 no Range header is sent at all.
TEST_F(OneDriveTransfer, downloadsWholeOrInRangesAtTheStreamsPosition) {
    const QByteArray content = Pattern(300000);
    const QString id = Server.AddFile(QStringLiteral("data.bin"), Server.AppFolderID(), content);
    struct Case {
        // With 5 and 9 the bytes 5, 6, 7, 8 and 9 are fetched, which is mid(5, 5); with 5 and 0
        // the rest from byte 5.
        quint64 Start, End;
        QByteArray Range;
        QByteArray Expected;
    };
    const Case cases[] = {{0, 0, "", content},
                          {0, 99, "bytes=0-99", content.left(100)},
                          {5, 0, "bytes=5-", content.mid(5)},
                          {5, 9, "bytes=5-9", content.mid(5, 5)}};
    for (const Case& c : cases) {
        QBuffer target;
        target.open(QIODevice::ReadWrite);
        // Leaves the stream at position 5. The download has to write from there and keep what
        // stands before it.
        target.write("head:");
        Drive.Download(id, target, c.Start, c.End, QString());
        EXPECT_EQ(target.data(), "head:" + c.Expected) << c.Range.constData();
        EXPECT_EQ(Server.ContentRanges().back(), c.Range);
    }
}

// Three answers that must not pass for the file: a body that is too short, an error page, and an
// HTML page in place of something else.
TEST_F(OneDriveTransfer, downloadsThatAreNotTheContentFail) {
    const QString id = Server.AddFile(QStringLiteral("short.bin"), Server.AppFolderID(), Pattern(100000));
    Server.SetContentShortBy(10);
    QBuffer target;
    target.open(QIODevice::ReadWrite);
    EXPECT_EQ(ErrorOf([&] { Drive.Download(id, target, 0, 0, QString()); }), QStringLiteral("Invalid server response"));
    // Back to full bodies, as the downloads of the pages below would otherwise fail for this
    // reason.
    Server.SetContentShortBy(0);

    // An error page stays out of the caller's file.
    QBuffer untouched;
    untouched.open(QIODevice::ReadWrite);
    EXPECT_EQ(ErrorOf([&] { Drive.Download(QStringLiteral("D0C0FFEE00000001!999"), untouched, 0, 0, QString()); }),
              QStringLiteral("HTTP/1.1 404 Not Found: Item not found"));
    EXPECT_TRUE(untouched.data().isEmpty());

    // An HTML page is content only for a web page.
    const std::pair<const char*, bool> pages[] = {{"page.html", true}, {"page.HTM", true}, {"page.txt", false}, {"page", false}};
    // The decision follows the extension, without regard to case: page.HTM passes, while page.txt
    // and a name without an extension don't.
    for (const auto& [name, ok] : pages) {
        const QString pid = Server.AddFile(QString::fromLatin1(name), Server.AppFolderID(), "<html></html>");
        Server.SetItemContentType(pid, "text/html; charset=utf-8");
        TODFileInfo* page = Drive.FindByID(pid);
        ASSERT_NE(page, nullptr);
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        // Passes the entry and not just the id, so that the client has the name to judge by.
        EXPECT_EQ(ErrorOf([&] { Drive.Download(*page, out); }),
                  ok ? QStringLiteral("(no error)") : QStringLiteral("Invalid server response"))
            << name;
    }
}

// The service answers the content request with another address. The client follows it, but the
// token stays with the Graph service and the address's private part stays out of the log.
TEST_F(OneDriveTransfer, aDownloadFollowsTheContentAddressWithoutTheToken) {
    const QByteArray content = Pattern(70000);
    const QString id = Server.AddFile(QStringLiteral("moved.bin"), Server.AppFolderID(), content);
    Server.SetContentRedirect(true);
    QString log;
    // Collects the log in one string, so the check at the end covers all the lines.
    Drive.OnLog = [&](const QString& line) { log += line; };
    QBuffer target;
    target.open(QIODevice::ReadWrite);
    Drive.Download(id, target, 0, 0, QString());
    EXPECT_EQ(target.data(), content);
    // The request at the second address is recorded in this list too, although it is a download.
    ASSERT_EQ(Server.UploadRequests().size(), 1u);
    EXPECT_EQ(Server.UploadRequests()[0].Header("Authorization"), QByteArray());
    EXPECT_FALSE(log.contains(QStringLiteral("t0ps3cr3t")));
}

// Positions reported during an upload count from the start of the file and not of the fragment, so
// they never go back. Setting the flag in the handler ends the transfer with the error
// "Cancelled".
TEST_F(OneDriveTransfer, progressRunsOverTheWholeFileAndCancelStopsUploadsAndDownloads) {
    std::vector<std::pair<qint64, qint64>> ups;
    Drive.OnUploadProgress = [&](TOneDrive& sender, qint64 position, qint64 total, bool&) {
        EXPECT_EQ(&sender, &Drive);
        ups.emplace_back(position, total);
    };
    const QByteArray content = Pattern(1000000);
    TBytes file(content);
    ASSERT_NE(Drive.UploadResumable(file, QStringLiteral("p.bin"), 327680, nullptr, TDateTime(), TDateTime()), nullptr);
    ASSERT_FALSE(ups.empty());
    // Starts at 1 because each report is compared with the one before it; equal positions are
    // allowed.
    for (size_t i = 1; i < ups.size(); ++i) {
        EXPECT_GE(ups[i].first, ups[i - 1].first);
        EXPECT_EQ(ups[i].second, 1000000);
    }
    EXPECT_EQ(ups.back().first, 1000000);

    // The limit lies inside the second fragment, so one fragment has already arrived when the
    // upload is cancelled.
    Drive.OnUploadProgress = [](TOneDrive&, qint64 position, qint64, bool& cancel) { cancel = position > 400000; };
    TBytes stopped(content);
    EXPECT_EQ(ErrorOf([&] { Drive.UploadResumable(stopped, QStringLiteral("c.bin"), 327680, nullptr, TDateTime(), TDateTime()); }),
              QStringLiteral("Cancelled"));
    EXPECT_EQ(Server.FindByName(QStringLiteral("c.bin")).ID, QString());
    // The service is told to drop what arrived.
    EXPECT_EQ(Server.OpenSessions(), 0);
    EXPECT_TRUE(Drive.ResumableUploads().isEmpty());
    // The same handler also stops an upload that uses no session: 500000 bytes pass the 400000
    // mark before the end.
    TBytes small(Pattern(500000));
    EXPECT_EQ(ErrorOf([&] { Drive.Upload(small, QStringLiteral("s.bin"), QString(), TDateTime(), TDateTime(), QString(), 0); }),
              QStringLiteral("Cancelled"));

    const QString id = Server.AddFile(QStringLiteral("down.bin"), Server.AppFolderID(), Pattern(3000000));
    std::vector<std::pair<qint64, qint64>> downs;
    // Stops after the first million of 3000000 bytes; the total must be known from the first
    // report on.
    Drive.OnDownloadProgress = [&](TOneDrive&, qint64 position, qint64 total, bool& cancel) {
        downs.emplace_back(position, total);
        cancel = position > 1000000;
    };
    QBuffer target;
    target.open(QIODevice::ReadWrite);
    EXPECT_EQ(ErrorOf([&] { Drive.Download(id, target, 0, 0, QString()); }), QStringLiteral("Cancelled"));
    ASSERT_FALSE(downs.empty());
    EXPECT_EQ(downs.front().second, 3000000);
    // What was written before the cancel may stay in the stream, but it must be less than the
    // whole file.
    EXPECT_LT(target.size(), 3000000);
}

// A token can expire between any two requests. Each kind of transfer must then fetch a new one and
// repeat the refused request, with its body sent again from the start where it has one.
TEST_F(OneDriveTransfer, everyTransferRepeatsOnceWithANewTokenAfter401) {
    const QByteArray content = Pattern(200000);
    const QString id = Server.AddFile(QStringLiteral("t.bin"), Server.AppFolderID(), content);
    TODFileInfo* entry = Drive.FindByID(id);
    ASSERT_NE(entry, nullptr);
    struct Case {
        const char* Method;
        QByteArray Path;
        std::function<void()> Call;
    };
    // The id appears percent-encoded, as in the path of the request that the fault has to hit.
    const QByteArray item = "/v1.0/drives/d0c0ffee00000001/items/" + QUrl::toPercentEncoding(id);
    const Case cases[] = {
        {"GET", item + "/content",
         [&] {
             QBuffer out;
             out.open(QIODevice::ReadWrite);
             Drive.Download(*entry, out);
             EXPECT_EQ(out.data(), content);
         }},
        {"PUT", item + "/content",
         [&] {
             TBytes file(content.left(1000));
             // Shrinks the file to 1000 bytes, so this case has to come after the download that
             // compares the full content.
             Drive.Update(file, *entry, TDateTime(), TDateTime());
             EXPECT_EQ(entry->Size(), 1000u);
         }},
        {"POST", "/v1.0/me/drive/special/approot:/",
         [&] {
             // Three bytes above the limit, so the 401 hits the POST that makes the upload
             // session.
             TBytes file(Pattern(TOneDrive::SingleUploadLimit + 3));
             EXPECT_NE(Drive.Upload(file, QStringLiteral("u.bin"), QString(), TDateTime(), TDateTime(), QString(), 0),
                       nullptr);
         }},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, as one more grant than before is allowed and no second.
        const int grants = Server.TokenGrants();
        Server.FailNext(c.Method, c.Path, Fault::Unauthorized);
        c.Call();
        EXPECT_EQ(Server.TokenGrants(), grants + 1) << c.Method << " " << c.Path.constData();
    }
}

// Measures real time, so the bounds are wide enough for a busy machine but still show a limit that
// is ignored or applied twice over.
TEST_F(OneDriveTransfer, speedLimitsAreHonouredInBothDirections) {
    // 8 Mbit/s: about a second for 1 MiB each way.
    constexpr int limit = 8 * 1024 * 1024; // bits per second
    // The limit is in bits: 8388608 / 8 = 1048576 bytes per second, one second for this content.
    // The factor 1.2 demands at least about 0.83 seconds, the factor 0.3 allows at most about 3.3.
    constexpr double bytesPerSecond = limit / 8.0;
    const QByteArray content = Pattern(1024 * 1024);
    Drive.SetUploadSpeedLimit(limit);
    Drive.SetDownloadSpeedLimit(limit);
    // Also asserts that a folder id comes back, so a failed sign-in ends the test before any
    // timing.
    ASSERT_FALSE(Drive.GetAppRootFolderID().isEmpty()); // the token first, outside the clock
    TBytes file(content);
    QElapsedTimer up;
    up.start();
    TODFileInfo* entry = Drive.Upload(file, QStringLiteral("paced.bin"), QString(), TDateTime(), TDateTime(), QString(), 0);
    const double upSeconds = up.elapsed() / 1000.0;
    ASSERT_NE(entry, nullptr);
    QBuffer target;
    target.open(QIODevice::ReadWrite);
    QElapsedTimer down;
    down.start();
    Drive.Download(*entry, target);
    const double downSeconds = down.elapsed() / 1000.0;
    EXPECT_EQ(target.data(), content);
    // At most 20 % above the limit, and not far below it either.
    EXPECT_LE(content.size() / upSeconds, bytesPerSecond * 1.2) << upSeconds;
    EXPECT_LE(content.size() / downSeconds, bytesPerSecond * 1.2) << downSeconds;
    EXPECT_GE(content.size() / upSeconds, bytesPerSecond * 0.3) << upSeconds;
    EXPECT_GE(content.size() / downSeconds, bytesPerSecond * 0.3) << downSeconds;
}

} // namespace
