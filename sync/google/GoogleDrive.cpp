/*
 * Talks to the Google Drive v2 service: it lists files and folders, transfers content and changes
 * metadata, and offers a simpler view of the same for backups. Plain requests go through Request,
 * which renews the token, calls Send and repeats once after a 401 or 403; uploads and downloads
 * have loops of their own with the same rule. The lists own their TGDFileInfo objects, and
 * pointers handed out stay valid until Clear. Changes to the lists only mark the combined list and
 * the folder index as stale, and both are rebuilt at the next use. Addresses that come from the
 * service are checked against the trusted origins before a request carries the token there.
 */
#include "sync/google/GoogleDrive.h"

#include "core/platform/AnsiCodePage.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DateUtils.h"
#include "core/utils/InetEncoders.h"
#include "core/utils/UIValues.h"
#include "core/web/WebAPIClient.h"
#include "sync/google/GCalendars.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QSet>
#include <QUrl>
#include <algorithm>

using BackupTargets::TCloudDocument;
using BackupTargets::TCloudDocuments;

namespace {

const QString GoogleDriveFolderType = QStringLiteral("application/vnd.google-apps.folder");
const QByteArray GoogleDriveJSONType = "application/json; charset=UTF-8";
const QByteArray GoogleDriveFormType = "application/x-www-form-urlencoded";
// The largest page the service accepts (it refuses more than 1000).
constexpr int GoogleDriveMaxResults = 1000;
// A listing that pages on beyond this is not a listing any more.
constexpr int GoogleDriveMaxPages = 10000;

// Being noreturn, it lets callers use it as a guard in the middle of a function without a return
// behind it.
[[noreturn]] void GoogleDriveInvalidResponse() {
    throw EVexaError(QStringLiteral("Invalid server response"));
}

QByteArray GoogleDriveJSON(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// The service expects an array of objects; with one element here, a file written with it is given
// a single parent.
QJsonArray GoogleDriveParents(const QString& ID) {
    return QJsonArray{QJsonObject{{QStringLiteral("id"), ID}}};
}

QString GoogleDriveNow() {
    // FormatDriveDateTime appends "Z" without converting, so the local time has to become UTC
    // first.
    return FormatDriveDateTime(LocalToUTC(TDateTime::Now()));
}

// Empties a stream the caller gave for a download.
void GoogleDriveTruncate(QIODevice& Stream) {
    // Files and buffers are cut to nothing; any other device is only set back to its start.
    if (auto* file = qobject_cast<QFile*>(&Stream))
        file->resize(0);
    else if (auto* buffer = qobject_cast<QBuffer*>(&Stream))
        buffer->buffer().clear();
    Stream.seek(0);
}

} // namespace

// --- Conversions -----------------------------------------------------------

TDocType DriveDocTypeOf(const QString& MIMEType) {
    // The whole type must match. Folders are not in the table and come out as dtFile like ordinary
    // files, so IsDir is the test for them.
    static const std::pair<const char*, TDocType> table[] = {
        {"application/vnd.google-apps.document", dtDocument},
        {"application/vnd.google-apps.presentation", dtPresentation},
        {"application/vnd.google-apps.spreadsheet", dtSpreadsheet},
        {"application/vnd.google-apps.drawing", dtImage},
        {"application/vnd.google-apps.form", dtForm},
        {"application/vnd.google-apps.map", dtMap},
    };
    for (const auto& [type, kind] : table)
        if (MIMEType == QLatin1String(type)) return kind;
    return dtFile;
}

// Control characters are dropped, not replaced: "a", a tab and "b" become "ab". Uploads, renames
// and FindByName all clean titles this way, so a file can be found under the name it was given.
QString CleanDriveTitle(const QString& Text) {
    QString result;
    result.reserve(Text.size());
    for (QChar c : Text)
        if (c.unicode() >= 32) result += c;
    return result;
}

QString GetMIMETypeFromFile(const QString& FileName) {
    // Matching by extension alone means the content is not read and the file need not exist.
    return QMimeDatabase().mimeTypeForFile(FileName, QMimeDatabase::MatchExtension).name();
}

// The table is asked first, so these extensions give the same type on every system; the MIME
// database of the platform decides about the others.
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
    // Only the part behind the last dot counts, in lower case: "Report.final.DOCX" gives "docx". A
    // name without a dot, or ending in one, has no extension and gets the general binary type.
    const qsizetype dot = FileName.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : FileName.mid(dot + 1).toLower();
    for (const auto& [ext, type] : table)
        if (extension == QLatin1String(ext)) return QString::fromLatin1(type);
    if (extension.isEmpty()) return QStringLiteral("application/octet-stream");
    return GetMIMETypeFromFile(FileName);
}

// Expects UTC. A time of 07:08:09.010 on 5 March 2024 gives "2024-03-05T07:08:09.010Z", while
// exactly midnight gives just "2024-03-05".
QString FormatDriveDateTime(TDateTime DateTime) {
    int year, month, day, hour, minute, second, msec;
    DateTime.DecodeDate(year, month, day);
    DateTime.DecodeTime(hour, minute, second, msec);
    QString text = QStringLiteral("%1-%2-%3")
                       .arg(year, 4, 10, QLatin1Char('0'))
                       .arg(month, 2, 10, QLatin1Char('0'))
                       .arg(day, 2, 10, QLatin1Char('0'));
    if (hour == 0 && minute == 0 && second == 0 && msec == 0) return text;
    return text + QStringLiteral("T%1:%2:%3.%4Z")
                      .arg(hour, 2, 10, QLatin1Char('0'))
                      .arg(minute, 2, 10, QLatin1Char('0'))
                      .arg(second, 2, 10, QLatin1Char('0'))
                      .arg(msec, 3, 10, QLatin1Char('0'));
}

QString QuoteDriveQuery(const QString& Text) {
    // The backup's query rule: the one copy lives below the database layer.
    return BackupTargets::GoogleDriveQueryLiteral(Text);
}

// A Drive title may hold characters that a file system reads as a path: "a/b" becomes "a_b". Each
// bad character turns into one underscore, so the length stays the same.
QString DriveTitleToFileName(const QString& Title) {
    QString name;
    name.reserve(Title.size());
    for (QChar c : Title)
        name += (c.unicode() < 32 || c == u'/' || c == u'\\' || c.unicode() == 127) ? QChar(u'_') : c;
    // "." and ".." name directories and an empty name names nothing, so all three become "_".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("_");
    return name;
}

QString DrivePlainTextContentType() {
    return QStringLiteral("text/plain; charset=UTF-8");
}

// --- TGDFileInfo -----------------------------------------------------------

TGDFileInfo::TGDFileInfo(TGoogleDrive* Drive, const QString& JSONText) : FGoogleDrive(Drive) {
    ParseJSON(JSONText);
}

// Used for entries of a listing, where the object is already parsed: it is kept as it is, and
// JSONText builds the text on demand. Without the answer's text, Fill leaves the export links in
// sorted order.
TGDFileInfo::TGDFileInfo(TGoogleDrive* Drive, const QJsonObject& Resource) : FGoogleDrive(Drive) {
    Reset();
    FJSONObject = std::make_unique<QJsonObject>(Resource);
    Fill(Resource, QString());
}

TGDFileInfo::~TGDFileInfo() = default;

// The parsed object goes first. Whoever sets FJSONText must therefore drop FJSONObject, or the old
// state would still be returned.
QString TGDFileInfo::JSONText() const {
    if (FJSONObject) return QString::fromUtf8(QJsonDocument(*FJSONObject).toJson(QJsonDocument::Compact));
    return FJSONText;
}

// Returns a copy that Update, Rename and Move change and send back, so fields this class does not
// know are kept. Text that is no JSON object gives an empty one.
QJsonObject TGDFileInfo::StoredObject() const {
    if (FJSONObject) return *FJSONObject;
    const QJsonDocument document = QJsonDocument::fromJson(FJSONText.toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

// Fill relies on this having run: it appends export links and sets the parent only if there is
// one, so old values would survive. The owning drive is not touched.
void TGDFileInfo::Reset() {
    FSize = 0;
    FTitle.clear();
    FMIMEType = QStringLiteral("application/octet-stream");
    FID.clear();
    FParentID.clear();
    FParent = nullptr;
    FDownloadURL.clear();
    FModified = TDateTime();
    FExportLinks.clear();
    FAlternateLink.clear();
    FReadOnly = FSharedWithMe = FIsWriter = FIsOwner = FWritersCanShare = false;
    FJSONText.clear();
    FJSONObject.reset();
}

// Text that is not a JSON object leaves the defaults from Reset in place, but is still kept as
// FJSONText.
void TGDFileInfo::ParseJSON(const QString& JSONString) {
    Reset();
    FJSONText = JSONString;
    const QJsonDocument document = QJsonDocument::fromJson(JSONString.toUtf8());
    if (document.isObject()) Fill(document.object(), JSONString);
}

void TGDFileInfo::Fill(const QJsonObject& o, const QString& JSONString) {
    const QJsonValue size = o.value(QLatin1String("fileSize"));
    bool ok = false;
    // The service sends the size as a string. A missing, unreadable or non-string value counts as
    // 0, as for folders and Google's own document types.
    const quint64 n = size.toString().trimmed().toULongLong(&ok);
    FSize = ok ? n : 0;
    FTitle = o.value(QLatin1String("title")).toString();
    FMIMEType = o.value(QLatin1String("mimeType")).toString();
    FID = o.value(QLatin1String("id")).toString();
    const QJsonArray parents = o.value(QLatin1String("parents")).toArray();
    // An entry may list several parents; the first one alone determines its place in the folder
    // tree.
    if (!parents.isEmpty()) FParentID = parents.first().toObject().value(QLatin1String("id")).toString();
    FDownloadURL = o.value(QLatin1String("downloadUrl")).toString();
    const QString modified = o.value(QLatin1String("modifiedDate")).toString();
    if (!modified.isEmpty()) {
        // A date that cannot be read leaves the time empty instead of making the whole listing
        // fail.
        try {
            FModified = ParseISODateTime(modified);
        } catch (const EVexaError&) {
            FModified = TDateTime();
        }
    }
    const QJsonObject links = o.value(QLatin1String("exportLinks")).toObject();
    // QJsonObject keeps its members sorted; the answer's order is the text's
    // where there is one.
    QStringList names = links.keys();
    // The order matters because Download takes the first link when no format is asked for. Names
    // are sorted by where they occur in the text: if "b" stands before "a" there, the sorted keys
    // a, b become b, a.
    if (!JSONString.isEmpty() && names.size() > 1) {
        // The search starts at the exportLinks member so that the same text earlier in the answer
        // is not taken for a format name. If the member is not found, it starts at 0.
        const qsizetype linksAt =
            std::max<qsizetype>(0, JSONString.indexOf(QLatin1String("\"exportLinks\"")));
        QList<std::pair<qsizetype, QString>> ordered;
        for (const QString& name : names) {
            const qsizetype at = JSONString.indexOf(QLatin1Char('"') + name + QLatin1Char('"'), linksAt);
            // A name not found literally, for example because it is escaped in the text, goes to
            // the end; the stable sort keeps several of these in key order.
            ordered.push_back({at < 0 ? JSONString.size() : at, name});
        }
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        names.clear();
        for (const auto& entry : ordered)
            names.push_back(entry.second);
    }
    for (const QString& name : names)
        FExportLinks.push_back(name + u'=' + links.value(name).toString());
    FAlternateLink = o.value(QLatin1String("alternateLink")).toString();
    // A missing "editable" reads as false, so the entry counts as read-only.
    FReadOnly = !o.value(QLatin1String("editable")).toBool();
    FSharedWithMe = o.contains(QLatin1String("sharedWithMeDate"));
    const QString role =
        o.value(QLatin1String("userPermission")).toObject().value(QLatin1String("role")).toString();
    // The role is a single word, so an owner has FIsOwner set but not FIsWriter.
    FIsWriter = role == QLatin1String("writer");
    FIsOwner = role == QLatin1String("owner");
    FWritersCanShare = o.value(QLatin1String("writersCanShare")).toBool();
}

bool TGDFileInfo::IsDir() const {
    return FMIMEType == GoogleDriveFolderType;
}

QString TGDFileInfo::GetExportFormat(int Index) const {
    if (Index < 0 || Index >= FExportLinks.size()) RaiseListIndexError(Index, FExportLinks.size());
    const QString& link = FExportLinks.at(Index);
    return link.left(link.indexOf(u'='));
}

// Each entry is "type=link" and the first "=" divides it, since links can hold more of them:
// "text/plain=x?f=txt" gives the type "text/plain" and the link "x?f=txt". An unknown type gives
// an empty string.
QString TGDFileInfo::ExportLink(const QString& MIMEType) const {
    for (const QString& link : FExportLinks) {
        const qsizetype eq = link.indexOf(u'=');
        if (QStringView(link).left(eq) == MIMEType) return link.mid(eq + 1);
    }
    return {};
}

TGDFileInfo* TGDFileInfo::Parent() {
    if (FParent) return FParent;
    // The root itself is not among the listed folders, so an entry directly below it has no parent
    // object. FRootFolderID is read as it stands, without a request to load it.
    if (FParentID.isEmpty() || !FGoogleDrive || FParentID == FGoogleDrive->FRootFolderID) return nullptr;
    // Found folders are cached, so whatever changes the tree has to clear FParent. A null result
    // is not cached and is looked up again next time.
    FParent = FGoogleDrive->FolderByID(FParentID);
    return FParent;
}

int TGDFileInfo::Level() {
    // A cycle of parents (a broken listing) ends at the number of folders.
    int level = 0;
    // With 3 folders that form a cycle, the walk stops at level 4, which is deeper than a proper
    // tree of 3 folders can be.
    const int limit = FGoogleDrive ? FGoogleDrive->FoldersCount() : 0;
    for (TGDFileInfo* p = Parent(); p && level <= limit; p = p->Parent())
        ++level;
    return level;
}

// --- TGoogleDrive ----------------------------------------------------------

TGoogleDrive::TGoogleDrive()
    : TGoogleAPIClient(Settings::CloudApps::GoogleDriveURL.Get(), Settings::CloudApps::GoogleAuthURL.Get()) {
    // The base constructor has the two addresses already; this call adds the trusted download
    // origins.
    SetEndpoints(Settings::CloudApps::GoogleDriveURL.Get(), Settings::CloudApps::GoogleAuthURL.Get(),
                 Settings::CloudApps::GoogleDriveDownloadOrigins.Get().split(u',', Qt::SkipEmptyParts));
    // Progress reported through the API client counts as upload. Download sets its own callback on
    // the HTTP client instead.
    FAPI->OnProgress = [this](qint64 Done, qint64 Total) { return Progress(true, Done, Total); };
    // The program's proxy until the creator sets another one.
    namespace P = UIValues::Proxy;
    // The port is checked before it is narrowed to 16 bits: 70000 becomes 0 here, whereas a bare
    // cast would turn it into 4464.
    const int port = P::Port.Get();
    const int type = P::Type.Get();
    SetProxyServer(P::Host.Get());
    SetProxyPort(quint16(port > 0 && port <= 65535 ? port : 0));
    SetProxyUsername(P::Username.Get());
    SetProxyPassword(P::Password.Get());
    // A stored number outside the known proxy types means no proxy, so the cast cannot yield an
    // undefined kind.
    SetProxyType(type >= ptHTTP && type <= ptSocks5 ? TProxyType(type) : ptNone);
}

TGoogleDrive::~TGoogleDrive() = default;

void TGoogleDrive::SetEndpoints(const QString& DriveURL, const QString& AuthURL,
                                const QStringList& DownloadOrigins) {
    TGoogleAPIClient::SetEndpoints(DriveURL, AuthURL);
    // The API's own address is in the list from the start; blank entries are skipped. The new list
    // replaces the earlier one, so every call must name all download origins.
    QStringList trusted{FAPIURL};
    for (const QString& origin : DownloadOrigins)
        if (!origin.trimmed().isEmpty()) trusted.push_back(origin.trimmed());
    FAPI->SetTrustedOrigins(trusted);
}

QString TGoogleDrive::AccessToken() const {
    return AccessTokenValue();
}
void TGoogleDrive::SetAccessToken(const QString& Token) {
    SetAccessTokenValue(Token);
}
QString TGoogleDrive::RefreshToken() const {
    return RefreshTokenValue();
}
void TGoogleDrive::SetRefreshToken(const QString& Token) {
    SetRefreshTokenValue(Token);
}

QString TGoogleDrive::DriveURL(const QString& Path) const {
    return FAPIURL + Path;
}

// Called before each attempt. The retry loops empty the access token first, so the repeat does not
// go out with the one just refused.
void TGoogleDrive::CheckToken() {
    RenewToken(ClientID, ClientSecret);
}

// Must run before a request to an address taken from an answer, because that request would carry
// the access token.
void TGoogleDrive::CheckTrustedURL(const QString& URL) const {
    if (!FAPI->IsTrusted(QUrl(URL))) GoogleDriveInvalidResponse();
}

// The counters are updated even without a handler. False means the handler asked to cancel, and
// the caller has to stop the transfer.
bool TGoogleDrive::Progress(bool Upload, qint64 Done, qint64 Total) {
    const TGDTransferProgressEvent& event = Upload ? OnUploadProgress : OnDownloadProgress;
    (Upload ? FUploadCount : FDownloadCount) = Done;
    (Upload ? FUploadTotal : FDownloadTotal) = Total;
    if (!event) return true;
    bool cancel = false;
    event(this, Done, Total, cancel);
    return !cancel;
}

// Sends once, without renewing the token or repeating; the callers do both. With Output set, the
// answer's body goes to that stream.
int TGoogleDrive::Send(QByteArray Method, const QString& URL, const QByteArray& Body,
                       const QByteArray& ContentType, bool FileDownload, QIODevice* Output) {
    TWebAPIClient::TRequest request;
    request.Method = std::move(Method);
    request.URL = URL;
    request.Body = Body;
    request.Output = Output;
    if (!ContentType.isEmpty()) request.Headers.push_back({"Content-Type", ContentType});
    const int status = FAPI->Send(request);
    // File content is never refused for its type; errors still raise.
    if (FileDownload && status < 400) return status;
    if (FileDownload && Output && status >= 400) {
        // The error's body went to the caller's stream: its message is
        // taken back from there and the stream left empty.
        QByteArray body;
        // A write-only stream cannot be read back, so the message is then just the status line. At
        // most 64 KB are read, enough for an error text even if the body is large.
        if (Output->isReadable() && Output->seek(0)) body = Output->read(64 * 1024);
        // Without this the caller would find the error's body in the stream as if it were the
        // file.
        GoogleDriveTruncate(*Output);
        QString message = HTTPStatusLine(status);
        const QString google = GoogleErrorMessage(body);
        // Google's own text is added only if the status line does not contain it already.
        if (!google.isEmpty() && !message.contains(google)) message += QStringLiteral(": ") + google;
        throw EHTTPStatusError(status, message);
    }
    return CheckedStatus(status, {});
}

// Retried lets several requests share one repeat: Load passes the same flag for all its pages.
// Without it, each call has a repeat of its own.
int TGoogleDrive::Request(const QByteArray& Method, const QString& URL, const QByteArray& Body,
                          const QByteArray& ContentType, bool* Retried) {
    bool local = false;
    bool& retried = Retried ? *Retried : local;
    for (;;) {
        CheckToken();
        try {
            return Send(Method, URL, Body, ContentType, false, nullptr);
        } catch (const EHTTPStatusError& e) {
            // Errors other than 401 and 403, and a second refusal, go to the caller unchanged.
            if (retried || (e.Status() != 401 && e.Status() != 403)) throw;
            retried = true;
            SetAccessTokenValue(QString());
        }
    }
}

// --- Listing ---------------------------------------------------------------

QString TGoogleDrive::RootFolderID() {
    if (FRootFolderID.isEmpty()) LoadRootFolderID();
    if (FRootFolderID.isEmpty()) GoogleDriveInvalidResponse();
    return FRootFolderID;
}

void TGoogleDrive::LoadRootFolderID() {
    // Cleared first, so a failed request leaves no identifier from before.
    FRootFolderID.clear();
    const int status = Request("GET", DriveURL(QStringLiteral("/drive/v2/about")), {}, GoogleDriveFormType);
    if (status == 200) FRootFolderID = FAPI->AnswerObject().value(QLatin1String("rootFolderId")).toString();
}

// Adds to the lists without emptying them, so Clear must come first for a fresh listing. An empty
// query leaves out trashed files; a given query is sent as it is and has to exclude them itself.
void TGoogleDrive::Load(const QString& Query) {
    const QString first =
        DriveURL(QStringLiteral("/drive/v2/files?maxResults=%1&q=").arg(GoogleDriveMaxResults)) +
        (Query.isEmpty() ? QStringLiteral("trashed%3Dfalse") : URLEncode(ToAnsi(Query)));
    QString next;
    QSet<QString> seen;
    // One repeat after a 401 or 403 for the whole listing.
    bool retried = false;
    for (int page = 0;; ++page) {
        if (page >= GoogleDriveMaxPages) GoogleDriveInvalidResponse();
        const QString url = next.isEmpty() ? first : next;
        const int status = Request("GET", url, {}, GoogleDriveFormType, &retried);
        if (status != 200) break;
        const QJsonObject answer = FAPI->AnswerObject();
        const QJsonValue items = answer.value(QLatin1String("items"));
        // A page without "items" counts as an empty page; "items" of another type than array is
        // refused.
        if (!items.isUndefined() && !items.isArray()) GoogleDriveInvalidResponse();
        // Each page's documents go in front of those listed before, in
        // reverse order of the answer.
        std::vector<std::unique_ptr<TGDFileInfo>> documents;
        for (const QJsonValue& item : items.toArray()) {
            if (!item.isObject()) GoogleDriveInvalidResponse();
            auto file = std::make_unique<TGDFileInfo>(this, item.toObject());
            if (file->IsDir())
                FFolders.push_back(std::move(file));
            else
                documents.push_back(std::move(file));
        }
        // With the pages [a, b] and [c, d] the list ends as d, c, b, a. Folders are appended in
        // the answer's order instead and sorted at the end.
        FDocuments.insert(FDocuments.begin(), std::make_move_iterator(documents.rbegin()),
                          std::make_move_iterator(documents.rend()));
        next = answer.value(QLatin1String("nextLink")).toString();
        if (next.isEmpty()) break;
        // A link that repeats would page for ever; one elsewhere would get
        // the token.
        if (seen.contains(next)) GoogleDriveInvalidResponse();
        seen.insert(next);
        CheckTrustedURL(next);
    }
    // Sorted after the last page, since a folder's parent may be on a later page than the folder
    // itself.
    SortFolders();
}

void TGoogleDrive::FindByName(const QString& Filename, const QString& AdditionalQueryParams) {
    // The title is cleaned as in Upload, so a name with control characters still finds its file.
    // Trashed files are found too unless the additional condition excludes them, for Load adds its
    // filter to an empty query only.
    QString query = QStringLiteral("title=") + QuoteDriveQuery(CleanDriveTitle(Filename));
    if (!AdditionalQueryParams.trimmed().isEmpty()) query += QStringLiteral(" and ") + AdditionalQueryParams;
    Load(query);
}

// Destroys the entries, so pointers from GetDocument, GetFolder or CreateFolder are invalid
// afterwards.
void TGoogleDrive::Clear() {
    FFolders.clear();
    FDocuments.clear();
    FAll.clear();
    Rebuild();
}

// Titles compare by character code, so "Z" comes before "a"; equal titles keep their order.
void TGoogleDrive::SortDocs() {
    std::stable_sort(FDocuments.begin(), FDocuments.end(),
                     [](const auto& a, const auto& b) { return a->Title() < b->Title(); });
    Rebuild();
}

void TGoogleDrive::SortFolders() {
    // The index has to be stale before the levels are computed, because Level finds parents
    // through it and it may not know the folders just loaded.
    FFolderIndexStale = true;
    for (auto& folder : FFolders)
        folder->FParent = nullptr;
    std::vector<int> levels;
    levels.reserve(FFolders.size());
    // All levels are computed before the first folder is moved: the moves leave null entries in
    // FFolders, which a lookup during the sort would run into.
    for (auto& folder : FFolders)
        levels.push_back(folder->Level());
    std::vector<std::pair<int, std::unique_ptr<TGDFileInfo>>> leveled;
    leveled.reserve(FFolders.size());
    for (size_t i = 0; i < FFolders.size(); ++i)
        leveled.emplace_back(levels[i], std::move(FFolders[i]));
    // Sorting by level puts parents in front of their children; the stable sort keeps the listing
    // order within a level.
    std::stable_sort(leveled.begin(), leveled.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < leveled.size(); ++i)
        FFolders[i] = std::move(leveled[i].second);
    // The folder objects do not move in memory, but a document may have cached another parent
    // before newer folders came in, so it looks its parent up again.
    for (auto& document : FDocuments)
        document->FParent = nullptr;
    Rebuild();
}

TGDFileInfo* TGoogleDrive::GetDocument(int Index) const {
    if (Index < 0 || size_t(Index) >= FDocuments.size())
        RaiseListIndexError(Index, qsizetype(FDocuments.size()));
    return FDocuments[size_t(Index)].get();
}

TGDFileInfo* TGoogleDrive::GetFolder(int Index) const {
    if (Index < 0 || size_t(Index) >= FFolders.size()) RaiseListIndexError(Index, qsizetype(FFolders.size()));
    return FFolders[size_t(Index)].get();
}

// The index is built at the first lookup after a change, so a run of changes costs one rebuild. An
// unknown identifier gives null.
TGDFileInfo* TGoogleDrive::FolderByID(const QString& ID) const {
    if (FFolderIndexStale) {
        FFolderIndex.clear();
        FFolderIndex.reserve(qsizetype(FFolders.size()));
        // The first folder of an identifier wins, as a search in list order.
        for (const auto& folder : FFolders)
            if (!FFolderIndex.contains(folder->ID())) FFolderIndex.insert(folder->ID(), folder.get());
        FFolderIndexStale = false;
    }
    return FFolderIndex.value(ID, nullptr);
}

TCloudDocument TGoogleDrive::CloudDocumentOf(const TGDFileInfo& File) {
    TCloudDocument document;
    document.ID = File.ID();
    document.Title = File.Title();
    document.ParentID = File.ParentID();
    document.IsFolder = File.IsDir();
    return document;
}

// Must be called after each change to the lists or to a title, parent or identifier, because
// Documents and FolderByID otherwise go on with the old copies.
void TGoogleDrive::Rebuild() {
    FAllStale = true;
    FFolderIndexStale = true;
}

// Returns folders first, then documents, as copies of the values. The reference is to a member
// that the next rebuild refills, so it should not be held across changes.
TCloudDocuments& TGoogleDrive::Documents() {
    if (!FAllStale) return FAll;
    FAllStale = false;
    FAll.clear();
    FAll.reserve(qsizetype(FFolders.size() + FDocuments.size()));
    for (const auto& folder : FFolders)
        FAll.push_back(CloudDocumentOf(*folder));
    for (const auto& document : FDocuments)
        FAll.push_back(CloudDocumentOf(*document));
    return FAll;
}

// --- Changes ---------------------------------------------------------------

TGDFileInfo* TGoogleDrive::CreateFolder(const QString& NewFolderName, const QString& ParentID,
                                        TDateTime ModifiedDate) {
    // An empty ParentID means the root folder, whose identifier may take a request of its own the
    // first time.
    const QString parent = ParentID.isEmpty() ? RootFolderID() : ParentID;
    QJsonObject body{{QStringLiteral("title"), CleanDriveTitle(NewFolderName)},
                     {QStringLiteral("mimeType"), GoogleDriveFolderType}};
    if (!ModifiedDate.IsEmpty())
        body.insert(QStringLiteral("modifiedDate"), FormatDriveDateTime(LocalToUTC(ModifiedDate)));
    body.insert(QStringLiteral("parents"), GoogleDriveParents(parent));
    const int status = Request("POST", DriveURL(QStringLiteral("/drive/v2/files")), GoogleDriveJSON(body),
                               GoogleDriveJSONType);
    if (status != 200) return nullptr;
    FAPI->AnswerObject(); // the answer must be an object
    // Built from the answer's text, so the entry has the identifier the service gave. Appending
    // keeps the order by level usable, since a listed parent already stands before it.
    FFolders.push_back(std::make_unique<TGDFileInfo>(this, QString::fromUtf8(FAPI->Answer())));
    Rebuild();
    return FFolders.back().get();
}

// An upload takes two requests: the first sends the metadata and gets a session address in the
// Location header, the second puts the content there. On success FAPI still holds the second
// answer, which Upload and Update read as text.
QJsonObject TGoogleDrive::SendContent(const QByteArray& SessionMethod, const QString& SessionURL,
                                      const QByteArray& Metadata, const QByteArray& MIMEType,
                                      QIODevice& Stream) {
    // Content is sent from the stream's current position: with 110 bytes and position 10, 100
    // bytes go out. A repeat returns to this position, not to 0.
    const qint64 start = Stream.pos();
    const qint64 size = std::max<qint64>(0, Stream.size() - start);
    QJsonObject answer;
    // The repeat after a 401 or 403 runs both requests again.
    bool retried = false;
    for (;;) {
        CheckToken();
        try {
            TWebAPIClient::TRequest session;
            session.Method = SessionMethod;
            session.URL = SessionURL;
            session.Headers = {{"Content-Type", GoogleDriveJSONType},
                               {"X-Upload-Content-Type", MIMEType},
                               {"X-Upload-Content-Length", QByteArray::number(size)}};
            session.Body = Metadata;
            const int sessionStatus = FAPI->Send(session);
            // Only a refusal of the session counts; its answer's type does not.
            if (sessionStatus >= 400) CheckedStatus(sessionStatus, {});
            if (sessionStatus != 200) GoogleDriveInvalidResponse();
            const QString location = QString::fromUtf8(FAPI->AnswerHeader("Location")).trimmed();
            if (location.isEmpty()) GoogleDriveInvalidResponse();
            // The session's address gets the content and the token.
            CheckTrustedURL(location);

            // A first attempt may have read part of the stream, so each one goes back to the start
            // position before sending.
            if (!Stream.seek(start))
                throw EVexaError(QStringLiteral("The content to send could not be read"));
            FUploadCount = 0;
            FUploadTotal = size;
            // Gives the handler a chance to cancel before content is sent. The exception is not an
            // HTTP status error, so the loop does not repeat it.
            if (!Progress(true, 0, size)) throw EVexaError(QStringLiteral("Cancelled"));
            TWebAPIClient::TRequest content;
            content.Method = "PUT";
            content.URL = location;
            content.SecretURL = true;
            content.Headers = {{"Content-Type", MIMEType}};
            content.Source = &Stream;
            content.SourceSize = size;
            content.ReportProgress = true;
            const int status = CheckedStatus(FAPI->Send(content), {});
            if (status != 200 && status != 201) GoogleDriveInvalidResponse();
            answer = FAPI->AnswerObject();
            // The result is ignored, because the service has the whole content by now and a cancel
            // would come too late.
            Progress(true, size, size);
            return answer;
        } catch (const EHTTPStatusError& e) {
            // A refusal of either request comes here; the repeat opens a new session, as the old
            // address belongs to the failed attempt.
            if (retried || (e.Status() != 401 && e.Status() != 403)) throw;
            retried = true;
            SetAccessTokenValue(QString());
        }
    }
}

TGDFileInfo* TGoogleDrive::Upload(QIODevice& Stream, const QString& FileName, const QString& ParentID,
                                  const QString& MIMEType, bool Convert) {
    const QString parent = ParentID.isEmpty() ? RootFolderID() : ParentID;
    // A given type wins over the one derived from the file name.
    const QString mimeType = MIMEType.isEmpty() ? GetDriveMIMEType(FileName) : MIMEType;
    const QJsonObject body{{QStringLiteral("title"), CleanDriveTitle(FileName)},
                           {QStringLiteral("parents"), GoogleDriveParents(parent)}};
    QString url = DriveURL(QStringLiteral("/upload/drive/v2/files?uploadType=resumable"));
    // Asks the service to turn the file into its own document format.
    if (Convert) url += QStringLiteral("&convert=true");
    SendContent("POST", url, GoogleDriveJSON(body), mimeType.toUtf8(), Stream);
    // The new entry comes from the service's answer, with its identifier and links, and goes to
    // the end of the documents.
    FDocuments.push_back(std::make_unique<TGDFileInfo>(this, QString::fromUtf8(FAPI->Answer())));
    Rebuild();
    return FDocuments.back().get();
}

void TGoogleDrive::Update(TGDFileInfo& Obj, QIODevice& Stream, const QString& FileName,
                          const QString& ParentID, const QString& MIMEType) {
    // Starts from the complete stored metadata, so members that are not changed below are sent
    // back as they were.
    QJsonObject metadata = Obj.StoredObject();
    QString mimeType = MIMEType;
    // Titles are compared after cleaning, so a name that differs only in control characters is no
    // rename. The type follows the new name only on a rename and only if the caller gave none.
    if (!FileName.isEmpty() && CleanDriveTitle(FileName) != Obj.Title()) {
        metadata.insert(QStringLiteral("title"), CleanDriveTitle(FileName));
        if (mimeType.isEmpty()) mimeType = GetDriveMIMEType(FileName);
    }
    if (!mimeType.isEmpty()) metadata.insert(QStringLiteral("mimeType"), mimeType);
    if (!ParentID.isEmpty() && ParentID != Obj.ParentID())
        metadata.insert(QStringLiteral("parents"), GoogleDriveParents(ParentID));
    metadata.insert(QStringLiteral("modifiedDate"), GoogleDriveNow());
    const QString url = DriveURL(QStringLiteral("/upload/drive/v2/files/")) + URLEncode(Obj.ID().toUtf8()) +
                        QStringLiteral("?uploadType=resumable");
    // The content needs a type even if the metadata keeps its own, so the entry's present type
    // steps in when neither a given nor a derived one exists.
    const QByteArray contentType = (mimeType.isEmpty() ? Obj.MIMEType() : mimeType).toUtf8();
    SendContent("PUT", url, GoogleDriveJSON(metadata), contentType, Stream);
    // The object is refilled in place, so references to it stay valid, and its cached parent is
    // dropped with the rest.
    Obj.ParseJSON(QString::fromUtf8(FAPI->Answer()));
    Rebuild();
}

// A format asked for must exist among the export links. Without one, an entry that cannot be
// downloaded directly but has export links is fetched in the first format listed; everything else
// uses its download address.
void TGoogleDrive::Download(TGDFileInfo& DFile, QIODevice& Stream, const QString& ExportFormat) {
    QString url;
    if (!ExportFormat.isEmpty()) {
        url = DFile.ExportLink(ExportFormat);
        if (url.isEmpty()) throw EVexaError(QStringLiteral("Can not export item to given format"));
    } else if (!DFile.IsDownloadable() && DFile.ExportFormatsCount() > 0) {
        const QString& link = DFile.ExportLinks().first();
        url = link.mid(link.indexOf(u'=') + 1);
    } else {
        url = DFile.DownloadURL();
    }
    if (url.isEmpty()) GoogleDriveInvalidResponse();
    CheckTrustedURL(url);
    THTTPClient& http = FAPI->HTTP();
    http.ReceiveProgress = [this](qint64 Done, qint64 Total) { return Progress(false, Done, Total); };
    // Removes the callback however the function ends, by exception too; the HTTP client is used by
    // later requests, which must not report as this download.
    struct TReset {
        THTTPClient& HTTP;
        ~TReset() { HTTP.ReceiveProgress = nullptr; }
    } reset{http};
    bool retried = false;
    for (;;) {
        CheckToken();
        // Emptied before each attempt, so a repeat does not add to what an earlier one wrote.
        // Earlier content of the stream is lost, unlike in an upload, which respects the position.
        GoogleDriveTruncate(Stream);
        try {
            FDownloadCount = 0;
            FDownloadTotal = qint64(DFile.Size());
            if (!Progress(false, 0, FDownloadTotal)) throw EVexaError(QStringLiteral("Cancelled"));
            Send("GET", url, {}, {}, true, &Stream);
            // Reports the received count as the total as well, so the display ends complete even
            // where the size was unknown, as with exports that have no file size.
            Progress(false, FDownloadCount, FDownloadCount);
            return;
        } catch (const EHTTPStatusError& e) {
            if (retried || (e.Status() != 401 && e.Status() != 403)) throw;
            retried = true;
            SetAccessTokenValue(QString());
        }
    }
}

void TGoogleDrive::Rename(TGDFileInfo& Obj, const QString& NewName) {
    const QString name = CleanDriveTitle(NewName);
    // Compared after cleaning, so a name that comes out the same causes no request.
    if (name == Obj.Title()) return;
    QJsonObject metadata = Obj.StoredObject();
    metadata.insert(QStringLiteral("title"), name);
    metadata.insert(QStringLiteral("modifiedDate"), GoogleDriveNow());
    const QByteArray body = GoogleDriveJSON(metadata);
    // The service applies the modifiedDate in the body because of setModifiedDate. A refusal
    // throws here, before the local object changes.
    Request("PUT",
            DriveURL(QStringLiteral("/drive/v2/files/")) + URLEncode(Obj.ID().toUtf8()) +
                QStringLiteral("?setModifiedDate=true"),
            body, GoogleDriveJSONType);
    Obj.FTitle = name;
    // The body just sent becomes the stored state. The parsed object must go, since JSONText and
    // StoredObject prefer it and would bring back the old title.
    Obj.FJSONObject.reset();
    Obj.FJSONText = QString::fromUtf8(body);
    Rebuild();
}

void TGoogleDrive::Move(TGDFileInfo& Obj, const QString& ParentID) {
    if (ParentID == Obj.ParentID()) return;
    // Empty stands for the root folder, so an entry that is already there by identifier needs no
    // move.
    if (ParentID.isEmpty() && Obj.ParentID() == RootFolderID()) return;
    QJsonObject metadata = Obj.StoredObject();
    metadata.insert(QStringLiteral("parents"),
                    GoogleDriveParents(ParentID.isEmpty() ? RootFolderID() : ParentID));
    const QByteArray body = GoogleDriveJSON(metadata);
    Request("PUT", DriveURL(QStringLiteral("/drive/v2/files/")) + URLEncode(Obj.ID().toUtf8()), body,
            GoogleDriveJSONType);
    // Kept as given: an empty value stays empty, and Parent reads it as no parent. The cached
    // pointer still names the old folder and is cleared with it.
    Obj.FParentID = ParentID;
    Obj.FParent = nullptr;
    Obj.FJSONObject.reset();
    Obj.FJSONText = QString::fromUtf8(body);
    Rebuild();
}

// Changes the service's side alone; the entry stays in the local lists, and Obj stays valid.
// Without ToTrash the file is deleted for good.
void TGoogleDrive::Delete(TGDFileInfo& Obj, bool ToTrash) {
    const QString url = DriveURL(QStringLiteral("/drive/v2/files/")) + URLEncode(Obj.ID().toUtf8());
    if (ToTrash)
        Request("POST", url + QStringLiteral("/trash"), {}, GoogleDriveJSONType);
    else
        Request("DELETE", url, {}, GoogleDriveJSONType);
}

// --- The backup's view -----------------------------------------------------

void TGoogleDrive::Setup(const QString& AClientID, const QString& AClientSecret, const QString& ARefreshToken,
                         const BackupTargets::TClientHooks& Hooks) {
    ClientID = AClientID;
    ClientSecret = AClientSecret;
    // An access token from earlier credentials must not be used with the new ones, so it is
    // emptied and the next CheckToken starts from the refresh token.
    SetAccessTokenValue(QString());
    SetRefreshTokenValue(ARefreshToken);
    FBackupLog = Hooks.LogLine;
    FBackupProgress = Hooks.Progress;
    OnLog = FBackupLog ? TOnLog([this](const void*, const QString& Text) { FBackupLog(Text); }) : TOnLog();
    // The two conventions are opposite: the hook returns false to stop, the event sets Cancel to
    // true. Without a hook the event is empty, and Progress then lets transfers go on.
    OnUploadProgress =
        FBackupProgress
            ? TGDTransferProgressEvent([this](const void*, qint64 Position, qint64 Total, bool& Cancel) {
                  if (!FBackupProgress(Position, Total)) Cancel = true;
              })
            : TGDTransferProgressEvent();
}

TCloudDocument TGoogleDrive::CreateFolder(const QString& Name, const QString& ParentID) {
    // The third argument selects the overload above; being empty, it leaves the modification date
    // to the service. A null result becomes an exception, as this view returns a value and has no
    // null.
    TGDFileInfo* folder = CreateFolder(Name, ParentID, TDateTime());
    if (!folder) GoogleDriveInvalidResponse();
    return CloudDocumentOf(*folder);
}

TCloudDocument TGoogleDrive::Upload(QIODevice& File, const QString& ParentID, const QString& Name) {
    // The type is derived from Name and the content is stored unconverted, so a backup comes back
    // byte for byte.
    return CloudDocumentOf(*Upload(File, Name, ParentID, QString(), false));
}

// Works by identifier alone, so the file need not be in the lists. It is removed for good and does
// not go to the trash.
void TGoogleDrive::Delete(const QString& ID) {
    Request("DELETE", DriveURL(QStringLiteral("/drive/v2/files/")) + URLEncode(ID.toUtf8()), {},
            GoogleDriveJSONType);
}
