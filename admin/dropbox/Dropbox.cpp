#include "admin/dropbox/Dropbox.h"

#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateUtils.h"
#include "core/utils/InetEncoders.h"
#include "core/web/HTTPClient.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>

namespace {

const char* DropboxReason(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return status >= 500 ? "Server Error" : "Error";
    }
}

// Texts of an answer or request body worth logging: at most this many characters.
constexpr int DropboxLogBodyLimit = 4096;

QString DropboxLogText(const QByteArray& body) {
    QString text = QString::fromUtf8(body.left(DropboxLogBodyLimit));
    if (body.size() > DropboxLogBodyLimit) text += QStringLiteral("… (%1 bytes)").arg(body.size());
    return text;
}

bool DropboxLoopbackHost(const QString& host) {
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
           host == QLatin1String("::1") || host == QLatin1String("[::1]");
}

QString DropboxTrimBase(QString url) {
    url = url.trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

// A time of the answer in local time; 0 for one that is not a time.
TDateTime DropboxTime(const QString& text) {
    try {
        return ParseISODateTime(text);
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

EDropboxProtocolError::EDropboxProtocolError(int Status, const QByteArray& Body)
    : EDropboxError(QStringLiteral("HTTP/1.1 %1 %2").arg(Status).arg(QLatin1String(DropboxReason(Status)))),
      FStatus(Status), FBody(Body) {}

// --- TDFileInfo --------------------------------------------------------------------

void TDFileInfo::ParseJSON(const QString& JSONString) {
    const QJsonDocument doc = QJsonDocument::fromJson(JSONString.toUtf8());
    ParseJSON(doc.isObject() ? doc.object() : QJsonObject());
}

void TDFileInfo::ParseJSON(const QJsonObject& Object) {
    FSize = 0;
    FPath.clear();
    FIsDir = false;
    FIsDeleted = false;
    FRevision.clear();
    FModified = 0;
    FClientModified = 0;
    for (auto it = Object.begin(); it != Object.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String(".tag")) {
            FIsDir = it.value().toString() == QLatin1String("folder");
            FIsDeleted = it.value().toString() == QLatin1String("deleted");
        } else if (key == QLatin1String("name")) {
            FName = it.value().toString();
        } else if (key == QLatin1String("id")) {
            FID = it.value().toString();
        } else if (key == QLatin1String("path_lower")) {
            FPath = it.value().toString();
        } else if (key == QLatin1String("rev")) {
            FRevision = it.value().toString();
        } else if (key == QLatin1String("size")) {
            const double size = it.value().toDouble(-1);
            FSize = size >= 0 ? quint64(size) : 0;
        } else if (key == QLatin1String("server_modified")) {
            FModified = DropboxTime(it.value().toString());
        } else if (key == QLatin1String("client_modified")) {
            FClientModified = DropboxTime(it.value().toString());
        }
    }
}

TDFileInfo* TDFileInfo::CreateFromJSON(const QJsonObject& Object, TDFileList* List) {
    auto entry = std::make_unique<TDFileInfo>();
    entry->ParseJSON(Object);
    TDFileInfo* raw = entry.get();
    if (List) {
        entry->FList = List;
        List->push_back(std::move(entry));
    } else {
        entry.release(); // owned by the caller
    }
    return raw;
}

// --- TDropbox ----------------------------------------------------------------------

TDropbox::TDropbox() : FHTTP(std::make_unique<THTTPClient>()) {
    FAPIURL = QStringLiteral("https://api.dropboxapi.com");
    FContentURL = QStringLiteral("https://content.dropboxapi.com");
    FHTTP->HandleRedirects = true;
    FHTTP->MaxRedirects = 2;
    FHTTP->ConnectTimeoutMs = 600000;
    FHTTP->ReadTimeoutMs = 600000;
    FHTTP->MaxBodySize = MaxAnswerSize;
}

TDropbox::~TDropbox() = default;

void TDropbox::SetAPIURL(const QString& Value) {
    FAPIURL = DropboxTrimBase(Value);
}

void TDropbox::SetContentURL(const QString& Value) {
    FContentURL = DropboxTrimBase(Value);
}

QString TDropbox::ExtractPathFileName(const QString& Path) {
    return Path.mid(Path.lastIndexOf(u'/') + 1);
}

QString TDropbox::ExtractPathFolder(const QString& Path) {
    const qsizetype slash = Path.lastIndexOf(u'/');
    return slash < 0 ? QString() : Path.left(slash + 1);
}

QByteArray TDropbox::ASCIIJSON(const QJsonObject& Object) {
    const QString text = QString::fromUtf8(QJsonDocument(Object).toJson(QJsonDocument::Compact));
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x7F)
            out += char(c.unicode());
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toLatin1();
    }
    return out;
}

void TDropbox::Log(const QString& Text) const {
    if (OnLog) OnLog(Text);
}

void TDropbox::Send(const QString& URL, const QByteArray& Body, const QByteArray& ContentType, bool Form) {
    const QUrl url(URL);
    // No token, secret or backup crosses the network in clear.
    if (url.scheme() != QLatin1String("https") &&
        !(url.scheme() == QLatin1String("http") && DropboxLoopbackHost(url.host())))
        throw EDropboxError(
            QStringLiteral("Refused: Dropbox requests go over HTTPS only (%1)").arg(url.host()));
    // Every request on a fresh connection.
    FHTTP->RequestHeaders.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
    Log(QStringLiteral("POST ") + URL);
    for (const auto& [name, value] : FHTTP->RequestHeaders) {
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0)
            Log(QStringLiteral("Authorization: Bearer ***"));
        else
            Log(QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromUtf8(value));
    }
    if (Form)
        Log(QStringLiteral("(form with the app registration and a token, %1 bytes)").arg(Body.size()));
    else if (ContentType == "application/octet-stream")
        Log(QStringLiteral("(%1 bytes of file content)").arg(Body.size()));
    else
        Log(DropboxLogText(Body));
    const THTTPError error = FHTTP->Post(URL, Body, ContentType);
    if (error != THTTPError::Ok) {
        Log(QStringLiteral("Failed: ") + FHTTP->ErrorText());
        if (error == THTTPError::Cancelled || FUserCancelled)
            throw EDropboxError(QStringLiteral("Cancelled"));
        if (error == THTTPError::TooLarge) throw EDropboxError(QStringLiteral("Invalid server response"));
        throw EDropboxError(FHTTP->ErrorText().isEmpty() ? QStringLiteral("Connection failed")
                                                         : FHTTP->ErrorText());
    }
    Log(QStringLiteral("HTTP %1").arg(FHTTP->Status()));
    if (Form)
        Log(QStringLiteral("(token answer, %1 bytes)").arg(FHTTP->ResponseBody().size()));
    else
        Log(DropboxLogText(FHTTP->ResponseBody()));
}

void TDropbox::Authorize() {
    if (FClientID.isEmpty()) throw EDropboxError(QStringLiteral("No Dropbox app registration"));
    // The code flow of the sign-in dialogs is not part of this client yet.
    if (FRefreshToken.isEmpty()) throw EDropboxError(QStringLiteral("Code error"));
    FHTTP->RequestHeaders.clear();
    const QByteArray body =
        (QStringLiteral("client_id=") + URLEncode(FClientID.toUtf8()) + QStringLiteral("&client_secret=") +
         URLEncode(FClientSecret.toUtf8()) + QStringLiteral("&refresh_token=") +
         URLEncode(FRefreshToken.toUtf8()) + QStringLiteral("&grant_type=refresh_token"))
            .toLatin1();
    Send(FAPIURL + QStringLiteral("/oauth2/token"), body, "application/x-www-form-urlencoded", true);
    // A refused refresh (a revoked token answers 400) is not repeated.
    if (FHTTP->Status() < 200 || FHTTP->Status() > 299)
        throw EDropboxProtocolError(FHTTP->Status(), FHTTP->ResponseBody());
    const QJsonDocument doc = QJsonDocument::fromJson(FHTTP->ResponseBody());
    const QString token = doc.object().value(QStringLiteral("access_token")).toString();
    if (token.isEmpty()) throw EDropboxError(QStringLiteral("Invalid server response"));
    FAccessToken = token;
}

void TDropbox::RaiseAPIError(const QByteArray& Text) {
    const QJsonDocument doc = QJsonDocument::fromJson(Text);
    if (doc.isObject() && doc.object().contains(QStringLiteral("error_summary")))
        throw EDropboxError(doc.object().value(QStringLiteral("error_summary")).toString());
    throw EDropboxError(QString::fromUtf8(Text));
}

bool TDropbox::Call(const QString& URL, const QByteArray& Body, const QByteArray& ContentType,
                    const QByteArray& Arg, QJsonObject& Answer) {
    bool retried = false;
    for (;;) {
        if (FAccessToken.isEmpty()) Authorize();
        FHTTP->RequestHeaders.clear();
        FHTTP->RequestHeaders.append(
            qMakePair(QByteArray("Authorization"), ("Bearer " + FAccessToken).toUtf8()));
        if (!Arg.isEmpty()) FHTTP->RequestHeaders.append(qMakePair(QByteArray("Dropbox-API-Arg"), Arg));
        Send(URL, Body, ContentType, false);
        const int status = FHTTP->Status();
        if (status == 200) {
            const QJsonDocument doc = QJsonDocument::fromJson(FHTTP->ResponseBody());
            if (!doc.isObject()) return false;
            Answer = doc.object();
            return true;
        }
        if (status >= 200 && status <= 299) return false;
        if (status == 401 && !retried) {
            // An expired access token: a new one by the refresh token, once.
            FAccessToken.clear();
            retried = true;
            continue;
        }
        if (status == 409) RaiseAPIError(FHTTP->ResponseBody());
        throw EDropboxProtocolError(status, FHTTP->ResponseBody());
    }
}

TDFileList& TDropbox::NewListing() {
    FFindCache.push_back(std::make_unique<TDFileList>());
    return *FFindCache.back();
}

TDFileInfo* TDropbox::SingleEntry(const QJsonObject& Object) {
    return TDFileInfo::CreateFromJSON(Object, &NewListing());
}

int TDropbox::FindFirst(TDFileInfo*& FileInfo, const QString& PathArg) {
    FileInfo = nullptr;
    QString path = PathArg;
    if (path == QLatin1String("/")) path.clear();
    if (!path.isEmpty() && !path.startsWith(u'/')) path.prepend(u'/');
    // The service names a folder without its closing "/".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == QLatin1String("/")) path.clear();
    TDFileList& listing = NewListing();
    QJsonObject answer;
    bool ok = Call(FAPIURL + QStringLiteral("/2/files/list_folder"),
                   QJsonDocument(QJsonObject{{QStringLiteral("path"), path}}).toJson(QJsonDocument::Compact),
                   "application/json; charset=utf-8", {}, answer);
    while (ok) {
        for (const QJsonValue& v : answer.value(QStringLiteral("entries")).toArray())
            if (v.isObject()) TDFileInfo::CreateFromJSON(v.toObject(), &listing);
        if (!answer.value(QStringLiteral("has_more")).toBool()) break;
        const QString cursor = answer.value(QStringLiteral("cursor")).toString();
        if (cursor.isEmpty()) throw EDropboxError(QStringLiteral("Invalid server response"));
        ok = Call(
            FAPIURL + QStringLiteral("/2/files/list_folder/continue"),
            QJsonDocument(QJsonObject{{QStringLiteral("cursor"), cursor}}).toJson(QJsonDocument::Compact),
            "application/json; charset=utf-8", {}, answer);
    }
    std::stable_sort(listing.begin(), listing.end(), [](const auto& a, const auto& b) {
        if (a->IsDir() != b->IsDir()) return a->IsDir();
        return CompareTextNatural(ExtractPathFileName(a->Path()), ExtractPathFileName(b->Path())) < 0;
    });
    if (listing.empty()) return -1;
    FileInfo = listing.front().get();
    return 0;
}

int TDropbox::FindNext(TDFileInfo*& FileInfo) {
    TDFileList* list = FileInfo ? FileInfo->List() : nullptr;
    auto it =
        list ? std::find_if(list->begin(), list->end(), [&](const auto& e) { return e.get() == FileInfo; })
             : TDFileList::iterator();
    if (!list || it == list->end()) throw EDropboxError(QStringLiteral("Such FileInfo does not exist"));
    if (std::next(it) == list->end()) return -1;
    FileInfo = std::next(it)->get();
    return 0;
}

TDFileInfo* TDropbox::FindFile(const QString& FileName) {
    TDFileInfo* info = nullptr;
    if (FindFirst(info, ExtractPathFolder(FileName)) != 0) return nullptr;
    QString wanted = FileName;
    if (!wanted.startsWith(u'/')) wanted.prepend(u'/');
    do {
        if (info->Path().compare(wanted, Qt::CaseInsensitive) == 0) return info;
    } while (FindNext(info) == 0);
    return nullptr;
}

void TDropbox::FindClose(TDFileInfo*& FileInfo) {
    if (!FileInfo) return;
    TDFileList* list = FileInfo->List();
    FFindCache.remove_if([list](const std::unique_ptr<TDFileList>& l) { return l.get() == list; });
    FileInfo = nullptr;
}

void TDropbox::ClearFindCache() {
    FFindCache.clear();
}

TDFileInfo* TDropbox::CreateFolder(const QString& Path) {
    QJsonObject answer;
    if (!Call(FAPIURL + QStringLiteral("/2/files/create_folder"),
              QJsonDocument(QJsonObject{{QStringLiteral("path"), Path}}).toJson(QJsonDocument::Compact),
              "application/json; charset=utf-8", {}, answer))
        return nullptr;
    TDFileInfo* entry = SingleEntry(answer);
    entry->FIsDir = true; // the answer carries no ".tag"
    return entry;
}

void TDropbox::Delete(TDFileInfo* Obj) {
    if (!Obj) return;
    QJsonObject answer;
    if (Call(FAPIURL + QStringLiteral("/2/files/delete_v2"),
             QJsonDocument(QJsonObject{{QStringLiteral("path"), Obj->Path()}}).toJson(QJsonDocument::Compact),
             "application/json; charset=utf-8", {}, answer))
        Obj->ParseJSON(answer.value(QStringLiteral("metadata")).toObject());
}

TDFileInfo* TDropbox::DeleteByPathName(const QString& PathName) {
    QJsonObject answer;
    if (!Call(FAPIURL + QStringLiteral("/2/files/delete_v2"),
              QJsonDocument(QJsonObject{{QStringLiteral("path"), PathName}}).toJson(QJsonDocument::Compact),
              "application/json; charset=utf-8", {}, answer))
        return nullptr;
    return SingleEntry(answer.value(QStringLiteral("metadata")).toObject());
}

TDFileInfo* TDropbox::Upload(QIODevice& Stream, const QString& PathName) {
    if (!Stream.isOpen() && !Stream.open(QIODevice::ReadOnly))
        throw EDropboxError(QStringLiteral("Stream can not be read"));
    Stream.seek(0);
    const qint64 total = Stream.size();
    // Refused before anything is read or sent.
    if (total >= MaxUploadSize)
        throw EDropboxError(QStringLiteral("Dropbox API does not allow to upload files larger than 150MB"));
    FUserCancelled = false;
    auto progress = [&](qint64 done) {
        if (!OnUploadProgress) return;
        bool cancel = false;
        OnUploadProgress(done, total, cancel);
        if (cancel) FUserCancelled = true;
        if (FUserCancelled) throw EDropboxError(QStringLiteral("Cancelled"));
    };
    progress(0);
    // One request from memory, as the service's single upload takes it.
    QByteArray data;
    data.reserve(total);
    while (data.size() < total) {
        const QByteArray chunk = Stream.read(qMin<qint64>(1 << 20, total - data.size()));
        if (chunk.isEmpty()) break;
        data += chunk;
        progress(0);
    }
    if (data.size() != total) throw EDropboxError(QStringLiteral("Stream can not be read"));
    const QByteArray arg = ASCIIJSON(QJsonObject{{QStringLiteral("path"), PathName},
                                                 {QStringLiteral("mode"), QStringLiteral("overwrite")},
                                                 {QStringLiteral("autorename"), false},
                                                 {QStringLiteral("mute"), false}});
    QJsonObject answer;
    const bool ok =
        Call(FContentURL + QStringLiteral("/2/files/upload"), data, "application/octet-stream", arg, answer);
    data.clear();
    progress(total);
    return ok ? SingleEntry(answer) : nullptr;
}
