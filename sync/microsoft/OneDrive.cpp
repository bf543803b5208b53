#include "sync/microsoft/OneDrive.h"

#include "core/settings/SettingsWeb.h"
#include "core/utils/InetEncoders.h"
#include "core/web/WebAPIClient.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using BackupTargets::TCloudDocument;
using BackupTargets::TCloudDocuments;

namespace {

// A listing that pages on beyond this is not a listing any more.
constexpr int OneDriveMaxPages = 10000;
// New sessions after the service lost one (404) or ended one unfinished.
constexpr int OneDriveMaxSessions = 3;

QString OneDriveTrimmed(QString url) {
    url = url.trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QString OneDriveEncoded(const QString& text) {
    return URLEncode(text.toUtf8());
}

QByteArray OneDriveJSON(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The first of "nextExpectedRanges" ("start-" or "start-end"): false
// when the answer has none.
bool OneDriveNextRange(const QJsonObject& answer, qint64& start, qint64& end) {
    const QJsonArray ranges = answer.value(QLatin1String("nextExpectedRanges")).toArray();
    if (ranges.isEmpty()) return false;
    const QString range = ranges.first().toString();
    const qsizetype dash = range.indexOf(u'-');
    bool ok = false;
    start = (dash < 0 ? range : range.left(dash)).toLongLong(&ok);
    if (!ok) start = 0;
    const QString rest = dash < 0 ? QString() : range.mid(dash + 1);
    end = rest.isEmpty() ? -1 : rest.toLongLong(&ok);
    if (!rest.isEmpty() && !ok) end = -1;
    return true;
}

} // namespace

qint64 TOneDrive::RoundFragmentSize(qint64 FragmentSize) {
    if (FragmentSize > MaxFragmentSize)
        throw EVexaError(QStringLiteral("OneDrive API does not allow fragments larger than 60MB"));
    const qint64 rounded = FragmentSize / FragmentUnit * FragmentUnit;
    return rounded > 0 ? rounded : FragmentUnit;
}

QString TOneDrive::ExtractDriveID(const QString& ItemID) {
    const qsizetype bang = ItemID.indexOf(u'!');
    return bang < 0 ? QStringLiteral("me") : ItemID.left(bang);
}

TOneDrive::TOneDrive()
    : RedirectURI(QStringLiteral("http://localhost:8998/msauth")), FAPI(std::make_unique<TWebAPIClient>()) {
    SetEndpoints(Settings::CloudApps::MicrosoftGraphURL.Get(), Settings::CloudApps::MicrosoftAuthURL.Get());
}

TOneDrive::~TOneDrive() = default;

void TOneDrive::SetEndpoints(const QString& GraphURL, const QString& AuthURL) {
    FGraphURL = OneDriveTrimmed(GraphURL);
    FAuthURL = OneDriveTrimmed(AuthURL);
    // Upload sessions live on other hosts and take no token.
    FAPI->SetTrustedOrigins({FGraphURL});
}

void TOneDrive::SetUseAppFolder(bool Value) {
    if (Value == FUseAppFolder) return;
    FUseAppFolder = Value;
    FAPI->AccessToken.clear();
    FAPI->RefreshToken.clear();
    FRootFolderID.clear();
}

QString TOneDrive::AccessToken() const {
    return FAPI->AccessToken;
}

void TOneDrive::SetAccessToken(const QString& Token) {
    FAPI->AccessToken = Token;
}

void TOneDrive::SetRefreshToken(const QString& Token) {
    FAPI->RefreshToken = Token;
}

QString TOneDrive::RefreshToken() const {
    return FAPI->RefreshToken;
}

void TOneDrive::Setup(const QString& AClientID, const QString& RedirectURL, const QString& ARefreshToken,
                      const BackupTargets::TClientHooks& Hooks) {
    SetUseAppFolder(true);
    ClientID = AClientID;
    if (!RedirectURL.isEmpty()) RedirectURI = RedirectURL;
    FAPI->AccessToken.clear();
    FAPI->RefreshToken = ARefreshToken;
    FAPI->OnLog = Hooks.LogLine;
    FAPI->OnProgress = Hooks.Progress;
}

void TOneDrive::CheckToken() {
    if (!FAPI->AccessToken.isEmpty()) return;
    if (!FAPI->RefreshToken.isEmpty()) {
        const QString scope =
            FUseAppFolder
                ? QStringLiteral("Files.ReadWrite.AppFolder offline_access User.Read Sites.ReadWrite.All")
                : QStringLiteral("Files.ReadWrite offline_access User.Read Sites.ReadWrite.All");
        const QByteArray form = "client_id=" + OneDriveEncoded(ClientID).toLatin1() +
                                "&scope=" + OneDriveEncoded(scope).toLatin1() +
                                "&redirect_uri=" + OneDriveEncoded(RedirectURI).toLatin1() +
                                "&refresh_token=" + OneDriveEncoded(FAPI->RefreshToken).toLatin1() +
                                "&grant_type=refresh_token";
        FAPI->RefreshAccessToken(FAuthURL + QStringLiteral("/common/oauth2/v2.0/token"), form);
    }
    if (FAPI->AccessToken.isEmpty()) throw EVexaError(QStringLiteral("Invalid token"));
}

QString TOneDrive::Graph(const QString& Path) const {
    return FGraphURL + QStringLiteral("/v1.0") + Path;
}

QString TOneDrive::ItemPath(const QString& ID) const {
    QString drive = FDrives.value(ID);
    if (drive.isEmpty() && ID.contains(u'!')) drive = ExtractDriveID(ID);
    // Ids of business drives hold no "!": the signed-in user's drive.
    if (drive.isEmpty()) return QStringLiteral("/me/drive/items/") + OneDriveEncoded(ID);
    return QStringLiteral("/drives/") + OneDriveEncoded(drive) + QStringLiteral("/items/") +
           OneDriveEncoded(ID);
}

QString TOneDrive::TopPath() const {
    return FUseAppFolder ? QStringLiteral("/me/drive/special/approot") : QStringLiteral("/me/drive/root");
}

int TOneDrive::Request(const QByteArray& Method, const QString& URL, const QByteArray& Body) {
    CheckToken();
    TWebAPIClient::TRequest request;
    request.Method = Method;
    request.URL = URL;
    request.Body = Body;
    if (!Body.isEmpty()) request.Headers.push_back({"Content-Type", "application/json; charset=UTF-8"});
    return FAPI->Check(FAPI->Send(request));
}

TCloudDocument TOneDrive::EntryOf(const QJsonObject& Item) {
    TCloudDocument entry;
    entry.ID = Item.value(QLatin1String("id")).toString();
    if (entry.ID.isEmpty()) throw EVexaError(QStringLiteral("Invalid server response"));
    entry.Title = Item.value(QLatin1String("name")).toString();
    entry.IsFolder = Item.contains(QLatin1String("folder"));
    const QJsonObject parent = Item.value(QLatin1String("parentReference")).toObject();
    entry.ParentID = parent.value(QLatin1String("id")).toString();
    const QString drive = parent.value(QLatin1String("driveId")).toString();
    if (!drive.isEmpty()) FDrives.insert(entry.ID, drive);
    return entry;
}

void TOneDrive::Rebuild() {
    FAll = FFolders;
    FAll.append(FDocuments);
}

QString TOneDrive::RootFolderID() {
    if (!FRootFolderID.isEmpty()) return FRootFolderID;
    QString id;
    FAPI->WithTokenRetry([&] {
        Request("GET", Graph(TopPath() + QStringLiteral("?$select=id")));
        id = FAPI->AnswerObject().value(QLatin1String("id")).toString();
    });
    if (id.isEmpty()) throw EVexaError(QStringLiteral("Invalid server response"));
    FRootFolderID = id;
    return id;
}

void TOneDrive::LoadItems(const QString& ParentID, bool& Retried) {
    QString url = Graph((ParentID.isEmpty() ? TopPath() : ItemPath(ParentID)) + QStringLiteral("/children"));
    for (int page = 0; !url.isEmpty(); ++page) {
        if (page >= OneDriveMaxPages) throw EVexaError(QStringLiteral("Invalid server response"));
        try {
            Request("GET", url);
        } catch (const EHTTPStatusError& e) {
            if (Retried || (e.Status() != 401 && e.Status() != 403)) throw;
            Retried = true;
            FAPI->AccessToken.clear();
            Request("GET", url);
        }
        const QJsonObject answer = FAPI->AnswerObject();
        const QJsonValue value = answer.value(QLatin1String("value"));
        if (!value.isArray()) throw EVexaError(QStringLiteral("Invalid server response"));
        for (const QJsonValue& item : value.toArray()) {
            if (!item.isObject()) throw EVexaError(QStringLiteral("Invalid server response"));
            const TCloudDocument entry = EntryOf(item.toObject());
            if (entry.IsFolder)
                FFolders.append(entry);
            else
                FDocuments.prepend(entry);
        }
        url = answer.value(QLatin1String("@odata.nextLink")).toString();
    }
}

void TOneDrive::Load() {
    // One repeat after a 401 or 403 for the whole tree.
    bool retried = false;
    LoadItems(QString(), retried);
    // Folders found on the way are appended, so the walk goes breadth first.
    for (int i = 0; i < FFolders.size(); ++i)
        LoadItems(FFolders.at(i).ID, retried);
    Rebuild();
}

TCloudDocuments& TOneDrive::Documents() {
    return FAll;
}

TCloudDocument TOneDrive::CreateFolder(const QString& Name, const QString& ParentID) {
    const QString url =
        Graph((ParentID.trimmed().isEmpty() ? TopPath() : ItemPath(ParentID)) + QStringLiteral("/children"));
    const QByteArray body =
        OneDriveJSON(QJsonObject{{QStringLiteral("name"), Name}, {QStringLiteral("folder"), QJsonObject()}});
    TCloudDocument folder;
    FAPI->WithTokenRetry([&] {
        const int status = Request("POST", url, body);
        if (status != 200 && status != 201) throw EVexaError(QStringLiteral("Invalid server response"));
        folder = EntryOf(FAPI->AnswerObject());
    });
    FFolders.append(folder);
    Rebuild();
    return folder;
}

TCloudDocument TOneDrive::Upload(QIODevice& File, const QString& ParentID, const QString& Name,
                                 qint64 FragmentSize) {
    const qint64 start = File.pos();
    const qint64 size = File.size() - start;
    const QString target = ParentID.trimmed().isEmpty() ? TopPath() : ItemPath(ParentID);
    const QString path = target + QStringLiteral(":/") + OneDriveEncoded(Name) + u':';
    if (size > SingleUploadLimit) return UploadResumable(File, start, size, path, Name, FragmentSize);

    TCloudDocument file;
    FAPI->WithTokenRetry([&] {
        CheckToken();
        if (!File.seek(start)) throw EVexaError(QStringLiteral("The content to send could not be read"));
        TWebAPIClient::TRequest request;
        request.Method = "PUT";
        request.URL = Graph(path + QStringLiteral("/content"));
        request.Source = &File;
        request.SourceSize = size;
        request.ReportProgress = true;
        const int status = FAPI->Check(FAPI->Send(request));
        if (status != 200 && status != 201) throw EVexaError(QStringLiteral("Invalid server response"));
        file = EntryOf(FAPI->AnswerObject());
    });
    FDocuments.append(file);
    Rebuild();
    return file;
}

TCloudDocument TOneDrive::UploadResumable(QIODevice& File, qint64 Start, qint64 Size, const QString& Path,
                                          const QString& Name, qint64 FragmentSize) {
    const qint64 fragment = RoundFragmentSize(FragmentSize);
    const QByteArray sessionBody = OneDriveJSON(QJsonObject{
        {QStringLiteral("item"),
         QJsonObject{{QStringLiteral("@microsoft.graph.conflictBehavior"), QStringLiteral("replace")},
                     {QStringLiteral("name"), Name}}}});
    for (int session = 0; session < OneDriveMaxSessions; ++session) {
        QString uploadURL;
        qint64 next = 0, end = -1;
        FAPI->WithTokenRetry([&] {
            const int status =
                Request("POST", Graph(Path + QStringLiteral("/createUploadSession")), sessionBody);
            if (status != 200 && status != 201) throw EVexaError(QStringLiteral("Invalid server response"));
            const QJsonObject answer = FAPI->AnswerObject();
            uploadURL = answer.value(QLatin1String("uploadUrl")).toString();
            if (!OneDriveNextRange(answer, next, end)) {
                next = 0;
                end = -1;
            }
        });
        if (uploadURL.isEmpty()) throw EVexaError(QStringLiteral("Invalid server response"));

        bool restart = false;
        // A service that keeps asking for the same bytes is not followed for ever.
        qint64 budget = Size / fragment * 2 + 8;
        try {
            while (!restart) {
                if (--budget < 0) throw EVexaError(QStringLiteral("Invalid server response"));
                if (next < 0 || next >= Size) {
                    // The service expects nothing more yet did not end the
                    // transfer: start over with a new session.
                    restart = true;
                    break;
                }
                const qint64 rest = end < 0 ? Size - next : std::min(Size, end + 1) - next;
                const qint64 n = std::min(fragment, rest);
                if (n <= 0 || !File.seek(Start + next))
                    throw EVexaError(QStringLiteral("The content to send could not be read"));
                TWebAPIClient::TRequest request;
                request.Method = "PUT";
                request.URL = uploadURL;
                request.SecretURL = true;
                // The session's address is its own authorisation.
                request.Bearer = false;
                request.Headers = {
                    {"Content-Range",
                     QStringLiteral("bytes %1-%2/%3").arg(next).arg(next + n - 1).arg(Size).toLatin1()}};
                request.Source = &File;
                request.SourceSize = n;
                request.ReportProgress = true;
                request.ProgressOffset = next;
                request.ProgressTotal = Size;
                const int status = FAPI->Send(request);
                if (status == 404) {
                    restart = true;
                    break;
                }
                FAPI->Check(status);
                if (status == 200 || status == 201) {
                    const TCloudDocument file = EntryOf(FAPI->AnswerObject());
                    FDocuments.append(file);
                    Rebuild();
                    return file;
                }
                if (status != 202) throw EVexaError(QStringLiteral("Invalid server response"));
                const QJsonObject answer = FAPI->AnswerObject();
                const qint64 sent = next + n;
                if (!OneDriveNextRange(answer, next, end)) {
                    next = sent;
                    end = -1;
                }
            }
        } catch (...) {
            // A session given up is cancelled, so the service drops what it
            // received; its failure is in the log and changes nothing here.
            try {
                TWebAPIClient::TRequest cancel;
                cancel.Method = "DELETE";
                cancel.URL = uploadURL;
                cancel.SecretURL = true;
                cancel.Bearer = false;
                FAPI->Send(cancel);
            } catch (const EVexaError&) {
            }
            throw;
        }
    }
    throw EVexaError(QStringLiteral("Invalid server response"));
}

void TOneDrive::Delete(const QString& ID) {
    FAPI->WithTokenRetry([&] { Request("DELETE", Graph(ItemPath(ID))); });
}
