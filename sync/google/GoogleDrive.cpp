#include "sync/google/GoogleDrive.h"

#include "core/settings/SettingsWeb.h"
#include "core/utils/InetEncoders.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/MailOAuth.h"

#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QUrl>
#include <algorithm>

using BackupTargets::TCloudDocument;
using BackupTargets::TCloudDocuments;

namespace {

const QString GoogleDriveFolderType = QStringLiteral("application/vnd.google-apps.folder");
// The service gives at most this many files a page.
constexpr int GoogleDriveMaxResults = 1000;
// A listing that pages on beyond this is not a listing any more.
constexpr int GoogleDriveMaxPages = 1000;

QString GoogleDriveTrimmed(QString url) {
    url = url.trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QByteArray GoogleDriveJSON(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace

QString CleanDriveTitle(const QString& Text) {
    QString result;
    result.reserve(Text.size());
    for (QChar c : Text)
        if (c.unicode() >= 32) result += c;
    return result;
}

QString GetDriveMIMEType(const QString& FileName) {
    static const std::pair<const char*, const char*> table[] = {
        {"csv", "text/csv"},
        {"tsv", "text/tab-separated-values"},
        {"tab", "text/tab-separated-values"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"ods", "application/x-vnd.oasis.opendocument.spreadsheet"},
        {"odt", "application/vnd.oasis.opendocument.text"},
        {"rtf", "application/rtf"},
        {"sxw", "application/vnd.sun.xml.writer"},
        {"txt", "text/plain"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"pdf", "application/pdf"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pps", "application/vnd.ms-powerpoint"},
    };
    const qsizetype dot = FileName.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : FileName.mid(dot + 1).toLower();
    for (const auto& [ext, type] : table)
        if (extension == QLatin1String(ext)) return QString::fromLatin1(type);
    if (extension.isEmpty()) return QStringLiteral("application/octet-stream");
    return QMimeDatabase().mimeTypeForFile(FileName, QMimeDatabase::MatchExtension).name();
}

TGoogleDrive::TGoogleDrive() : FAPI(std::make_unique<TWebAPIClient>()) {
    SetEndpoints(Settings::CloudApps::GoogleDriveURL.Get(), Settings::CloudApps::GoogleAuthURL.Get());
}

TGoogleDrive::~TGoogleDrive() = default;

void TGoogleDrive::SetEndpoints(const QString& DriveURL, const QString& AuthURL) {
    FDriveURL = GoogleDriveTrimmed(DriveURL);
    FAuthURL = GoogleDriveTrimmed(AuthURL);
    // The token goes to the API host only; the session address of an
    // upload is on that host too.
    FAPI->SetTrustedOrigins({FDriveURL});
}

QString TGoogleDrive::AccessToken() const {
    return FAPI->AccessToken;
}

void TGoogleDrive::SetAccessToken(const QString& Token) {
    FAPI->AccessToken = Token;
}

void TGoogleDrive::SetRefreshToken(const QString& Token) {
    FAPI->RefreshToken = Token;
}

QString TGoogleDrive::RefreshToken() const {
    return FAPI->RefreshToken;
}

void TGoogleDrive::Setup(const QString& AClientID, const QString& AClientSecret, const QString& ARefreshToken,
                         const BackupTargets::TClientHooks& Hooks) {
    ClientID = AClientID;
    ClientSecret = AClientSecret;
    FAPI->AccessToken.clear();
    FAPI->RefreshToken = ARefreshToken;
    FAPI->OnLog = Hooks.LogLine;
    FAPI->OnProgress = Hooks.Progress;
}

QString TGoogleDrive::DriveURL(const QString& Path) const {
    return FDriveURL + Path;
}

void TGoogleDrive::CheckToken() {
    if (!FAPI->AccessToken.isEmpty()) return;
    GoogleRefreshGrant(*FAPI, ClientID, ClientSecret, FAuthURL + QStringLiteral("/o/oauth2/token"));
    if (FAPI->AccessToken.isEmpty()) throw EVexaError(QStringLiteral("Invalid token"));
}

int TGoogleDrive::Request(const QByteArray& Method, const QString& URL, const QByteArray& Body,
                          const QByteArray& ContentType) {
    CheckToken();
    TWebAPIClient::TRequest request;
    request.Method = Method;
    request.URL = URL;
    request.Body = Body;
    if (!ContentType.isEmpty()) request.Headers.push_back({"Content-Type", ContentType});
    return FAPI->Check(FAPI->Send(request));
}

void TGoogleDrive::Call(const std::function<void()>& Body) {
    FAPI->WithTokenRetry(Body);
}

void TGoogleDrive::CheckNotHTML() const {
    if (FAPI->HTTP().ContentType().toLower().contains("text/html"))
        throw EVexaError(QStringLiteral("Invalid server response"));
}

TCloudDocument TGoogleDrive::FileOf(const QJsonObject& Resource) {
    TCloudDocument file;
    file.ID = Resource.value(QLatin1String("id")).toString();
    if (file.ID.isEmpty()) throw EVexaError(QStringLiteral("Invalid server response"));
    file.Title = Resource.value(QLatin1String("title")).toString();
    const QJsonArray parents = Resource.value(QLatin1String("parents")).toArray();
    if (!parents.isEmpty()) file.ParentID = parents.first().toObject().value(QLatin1String("id")).toString();
    file.IsFolder = Resource.value(QLatin1String("mimeType")).toString() == GoogleDriveFolderType;
    return file;
}

void TGoogleDrive::Rebuild() {
    FAll = FFolders;
    FAll.append(FDocuments);
}

QString TGoogleDrive::RootFolderID() {
    if (!FRootFolderID.isEmpty()) return FRootFolderID;
    QString id;
    Call([&] {
        Request("GET", DriveURL(QStringLiteral("/drive/v2/about")));
        CheckNotHTML();
        id = FAPI->AnswerObject().value(QLatin1String("rootFolderId")).toString();
    });
    if (id.isEmpty()) throw EVexaError(QStringLiteral("Invalid server response"));
    FRootFolderID = id;
    return FRootFolderID;
}

void TGoogleDrive::Load(const QString& Query) {
    const QString first =
        DriveURL(QStringLiteral("/drive/v2/files?maxResults=%1&q=").arg(GoogleDriveMaxResults)) +
        (Query.isEmpty() ? QStringLiteral("trashed%3Dfalse") : URLEncode(Query.toUtf8()));
    QString next;
    // One repeat after a 401 or 403 for the whole listing, so no page
    // is listed twice.
    bool retried = false;
    for (int page = 0;; ++page) {
        if (page >= GoogleDriveMaxPages) throw EVexaError(QStringLiteral("Invalid server response"));
        const QString url = next.isEmpty() ? first : next;
        try {
            Request("GET", url);
        } catch (const EHTTPStatusError& e) {
            if (retried || (e.Status() != 401 && e.Status() != 403)) throw;
            retried = true;
            FAPI->AccessToken.clear();
            Request("GET", url);
        }
        CheckNotHTML();
        const QJsonObject answer = FAPI->AnswerObject();
        const QJsonValue items = answer.value(QLatin1String("items"));
        if (!items.isUndefined() && !items.isArray())
            throw EVexaError(QStringLiteral("Invalid server response"));
        for (const QJsonValue& item : items.toArray()) {
            if (!item.isObject()) throw EVexaError(QStringLiteral("Invalid server response"));
            const TCloudDocument file = FileOf(item.toObject());
            if (file.IsFolder)
                FFolders.append(file);
            else
                FDocuments.prepend(file);
        }
        next = answer.value(QLatin1String("nextLink")).toString();
        if (next.isEmpty()) break;
    }
    // Shallow folders first: a folder whose parent is listed comes after it.
    auto level = [this](const TCloudDocument& folder) {
        int depth = 0;
        QString parent = folder.ParentID;
        while (!parent.isEmpty() && depth <= FFolders.size()) {
            const auto it = std::find_if(FFolders.cbegin(), FFolders.cend(),
                                         [&](const TCloudDocument& f) { return f.ID == parent; });
            if (it == FFolders.cend()) break;
            ++depth;
            parent = it->ParentID;
        }
        return depth;
    };
    std::stable_sort(FFolders.begin(), FFolders.end(),
                     [&](const TCloudDocument& a, const TCloudDocument& b) { return level(a) < level(b); });
    Rebuild();
}

void TGoogleDrive::Clear() {
    FFolders.clear();
    FDocuments.clear();
    FAll.clear();
}

void TGoogleDrive::SortDocs() {
    std::stable_sort(FDocuments.begin(), FDocuments.end(),
                     [](const TCloudDocument& a, const TCloudDocument& b) { return a.Title < b.Title; });
    Rebuild();
}

TCloudDocuments& TGoogleDrive::Documents() {
    return FAll;
}

const TCloudDocument& TGoogleDrive::GetDocument(int Index) const {
    if (Index < 0 || Index >= FDocuments.size()) RaiseListIndexError(Index, FDocuments.size());
    return FDocuments.at(Index);
}

const TCloudDocument& TGoogleDrive::GetFolder(int Index) const {
    if (Index < 0 || Index >= FFolders.size()) RaiseListIndexError(Index, FFolders.size());
    return FFolders.at(Index);
}

TCloudDocument TGoogleDrive::CreateFolder(const QString& Name, const QString& ParentID) {
    const QString parent = ParentID.isEmpty() ? RootFolderID() : ParentID;
    QJsonObject body{{QStringLiteral("title"), CleanDriveTitle(Name)},
                     {QStringLiteral("mimeType"), GoogleDriveFolderType},
                     {QStringLiteral("parents"), QJsonArray{QJsonObject{{QStringLiteral("id"), parent}}}}};
    TCloudDocument folder;
    Call([&] {
        const int status = Request("POST", DriveURL(QStringLiteral("/drive/v2/files")), GoogleDriveJSON(body),
                                   "application/json; charset=UTF-8");
        CheckNotHTML();
        if (status != 200) throw EVexaError(QStringLiteral("Invalid server response"));
        folder = FileOf(FAPI->AnswerObject());
    });
    FFolders.append(folder);
    Rebuild();
    return folder;
}

TCloudDocument TGoogleDrive::Upload(QIODevice& File, const QString& ParentID, const QString& Name) {
    const QString parent = ParentID.isEmpty() ? RootFolderID() : ParentID;
    const QByteArray mimeType = GetDriveMIMEType(Name).toUtf8();
    const qint64 start = File.pos();
    const qint64 size = File.size() - start;
    const QJsonObject body{
        {QStringLiteral("title"), CleanDriveTitle(Name)},
        {QStringLiteral("parents"), QJsonArray{QJsonObject{{QStringLiteral("id"), parent}}}}};
    TCloudDocument file;
    // The repeat after a 401 or 403 runs both requests again.
    Call([&] {
        CheckToken();
        TWebAPIClient::TRequest session;
        session.Method = "POST";
        session.URL = DriveURL(QStringLiteral("/upload/drive/v2/files?uploadType=resumable"));
        session.Headers = {{"Content-Type", "application/json; charset=UTF-8"},
                           {"X-Upload-Content-Type", mimeType},
                           {"X-Upload-Content-Length", QByteArray::number(size)}};
        session.Body = GoogleDriveJSON(body);
        if (FAPI->Check(FAPI->Send(session)) != 200)
            throw EVexaError(QStringLiteral("Invalid server response"));
        const QString location = QString::fromUtf8(FAPI->AnswerHeader("Location")).trimmed();
        if (location.isEmpty()) throw EVexaError(QStringLiteral("Invalid server response"));

        if (!File.seek(start)) throw EVexaError(QStringLiteral("The content to send could not be read"));
        TWebAPIClient::TRequest content;
        content.Method = "PUT";
        content.URL = location;
        content.SecretURL = true;
        content.Headers = {{"Content-Type", mimeType}};
        content.Source = &File;
        content.SourceSize = size;
        content.ReportProgress = true;
        const int status = FAPI->Check(FAPI->Send(content));
        if (status != 200 && status != 201) throw EVexaError(QStringLiteral("Invalid server response"));
        CheckNotHTML();
        file = FileOf(FAPI->AnswerObject());
    });
    FDocuments.append(file);
    Rebuild();
    return file;
}

void TGoogleDrive::Delete(const QString& ID) {
    Call([&] { Request("DELETE", DriveURL(QStringLiteral("/drive/v2/files/")) + URLEncode(ID.toUtf8())); });
}
