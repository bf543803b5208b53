#include "sync/microsoft/OneDrive.h"

#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DateUtils.h"
#include "core/utils/InetEncoders.h"
#include "core/web/InetUtils.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/auth/OAuthSignIn.h"
#include "mail/transfer/auth/WebViewForm.h"
#include "sync/microsoft/OneDrivePrivate.h"

#include <QApplication>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrl>
#include <cmath>

using BackupTargets::TCloudDocument;
using BackupTargets::TCloudDocuments;

namespace {

// A listing that pages on beyond this is not a listing any more.
constexpr int OneDriveMaxPages = 10000;
// Copy and move monitors are asked at most this often.
constexpr int OneDriveMaxMonitorRounds = 600;

QString OneDriveTrimmed(QString url) {
    url = url.trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QString OneDriveScope(bool AppFolder) {
    return AppFolder ? QStringLiteral("Files.ReadWrite.AppFolder offline_access User.Read Sites.ReadWrite.All")
                     : QStringLiteral("Files.ReadWrite offline_access User.Read Sites.ReadWrite.All");
}

TDateTime OneDriveTime(const QJsonValue& Value) {
    const QString text = Value.toString();
    if (text.isEmpty()) return TDateTime();
    try {
        return ParseISODateTime(text);
    } catch (const EVexaError&) {
        return TDateTime();
    }
}

// Sizes come as numbers, from some services as decimal text.
quint64 OneDriveSize(const QJsonValue& Value) {
    if (Value.isDouble()) return Value.toDouble() > 0 ? quint64(Value.toDouble()) : 0;
    bool ok = false;
    const quint64 size = Value.toString().trimmed().toULongLong(&ok);
    return ok ? size : 0;
}

} // namespace

QString OneDriveEncoded(const QString& Text) {
    return URLEncode(Text.toUtf8());
}

QByteArray OneDriveJSON(const QJsonObject& Object) {
    return QJsonDocument(Object).toJson(QJsonDocument::Compact);
}

// --- TODFileInfo -------------------------------------------------------------

TODFileInfo::TODFileInfo(TOneDrive* OneDrive, const QString& JSONText) : FOneDrive(OneDrive) {
    ParseJSON(JSONText);
}

QString TODFileInfo::DriveID() const {
    return FDriveID.isEmpty() ? TOneDrive::ExtractDriveID(FID) : FDriveID;
}

void TODFileInfo::ParseJSON(const QString& JSONString) {
    FID.clear();
    FLocalID.clear();
    FDriveID.clear();
    FParentID.clear();
    FTitle.clear();
    FSize = 0;
    FModified = TDateTime();
    FIsDir = false;
    FIsShared = false;
    FJSONText = JSONString;
    const QJsonDocument document = QJsonDocument::fromJson(JSONString.toUtf8());
    if (!document.isObject()) return;
    QJsonObject object = document.object();
    ParseObject(object);
    // A shared item describes the remote one inside; its ids win.
    for (int depth = 0; depth < 8 && object.value(QLatin1String("remoteItem")).isObject(); ++depth) {
        object = object.value(QLatin1String("remoteItem")).toObject();
        ParseObject(object);
    }
}

void TODFileInfo::ParseObject(const QJsonObject& Object) {
    for (auto it = Object.begin(); it != Object.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("size")) {
            FSize = OneDriveSize(it.value());
        } else if (key == QLatin1String("parentReference")) {
            const QJsonObject parent = it.value().toObject();
            FDriveID = parent.value(QLatin1String("driveId")).toString();
            FParentID = parent.value(QLatin1String("id")).toString();
        } else if (key == QLatin1String("id")) {
            if (!FID.isEmpty()) FLocalID = FID;
            FID = it.value().toString();
        } else if (key == QLatin1String("name")) {
            if (FTitle.isEmpty()) FTitle = it.value().toString();
        } else if (key == QLatin1String("folder")) {
            FIsDir = true;
        } else if (key == QLatin1String("shared")) {
            FIsShared = true;
        } else if (key == QLatin1String("fileSystemInfo")) {
            const QJsonObject info = it.value().toObject();
            if (info.contains(QLatin1String("createdDateTime")))
                FFileSystemCreated = OneDriveTime(info.value(QLatin1String("createdDateTime")));
            if (info.contains(QLatin1String("lastModifiedDateTime")))
                FFileSystemModified = OneDriveTime(info.value(QLatin1String("lastModifiedDateTime")));
        } else if (key == QLatin1String("lastModifiedDateTime")) {
            FModified = OneDriveTime(it.value());
        }
    }
}

// --- TOneDrive ---------------------------------------------------------------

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

QString TOneDrive::FormatGraphDateTime(TDateTime Value) {
    int year = 0, month = 0, day = 0;
    Value.DecodeDate(year, month, day);
    QString text = QStringLiteral("%1-%2-%3")
                       .arg(year, 4, 10, QLatin1Char('0'))
                       .arg(month, 2, 10, QLatin1Char('0'))
                       .arg(day, 2, 10, QLatin1Char('0'));
    const double fraction = Value.Value() - std::floor(Value.Value());
    if (fraction != 0) {
        // Whole seconds, cut rather than rounded.
        const qint64 seconds = qint64(std::floor(fraction * 86400.0 + 1e-6));
        const qint64 s = std::min<qint64>(seconds, 86399);
        text += QStringLiteral("T%1:%2:%3Z")
                    .arg(s / 3600, 2, 10, QLatin1Char('0'))
                    .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(s % 60, 2, 10, QLatin1Char('0'));
    }
    return text;
}

TOneDrive::TOneDrive()
    : ClientID(Settings::CloudApps::MicrosoftClientID.Get()),
      RedirectURI(Settings::CloudApps::MicrosoftRedirectURL.Get()),
      FAPI(std::make_unique<TWebAPIClient>()) {
    if (RedirectURI.trimmed().isEmpty()) RedirectURI = QStringLiteral("http://localhost:8998/msauth");
    SetEndpoints(Settings::CloudApps::MicrosoftGraphURL.Get(), Settings::CloudApps::MicrosoftAuthURL.Get());
    // Every request on a connection of its own, as the service's gateways
    // expect of long transfers.
    FAPI->HTTP().FreshConnection = true;
    FAPI->HTTP().KeepCookies = true;
    FAPI->OnLog = [this](const QString& Line) {
        if (OnLog) OnLog(Line);
    };
    FAPI->OnProgress = [this](qint64 Done, qint64 Total) { return UploadProgress(Done, Total); };
}

TOneDrive::~TOneDrive() = default;

void TOneDrive::SetEndpoints(const QString& GraphURL, const QString& AuthURL) {
    FGraphURL = OneDriveTrimmed(GraphURL);
    FAuthURL = OneDriveTrimmed(AuthURL);
    // Upload sessions, monitors and download addresses live on other hosts
    // and take no token.
    FAPI->SetTrustedOrigins({FGraphURL});
}

THTTPClient& TOneDrive::HTTP() {
    return FAPI->HTTP();
}

void TOneDrive::SetUseAppFolder(bool Value) {
    if (Value == FUseAppFolder) return;
    FUseAppFolder = Value;
    FAPI->AccessToken.clear();
    FAPI->RefreshToken.clear();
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

void TOneDrive::ApplyProxy() {
    SetupHTTPClient(FAPI->HTTP(), int(FProxyType), FProxyServer, FProxyPort, FProxyUsername, FProxyPassword);
}

void TOneDrive::SetProxyServer(const QString& Value) {
    FProxyServer = Value;
    ApplyProxy();
}

void TOneDrive::SetProxyPort(quint16 Value) {
    FProxyPort = Value;
    ApplyProxy();
}

void TOneDrive::SetProxyType(TODProxyType Value) {
    FProxyType = Value;
    ApplyProxy();
}

void TOneDrive::SetProxyUsername(const QString& Value) {
    FProxyUsername = Value;
    ApplyProxy();
}

void TOneDrive::SetProxyPassword(const QString& Value) {
    FProxyPassword = Value;
    ApplyProxy();
}

void TOneDrive::ApplySpeedLimits() {
    // The limits are given in bits per second, libcurl paces bytes.
    auto bytes = [](int Bits) -> qint64 { return Bits > 0 ? std::max<qint64>(1, Bits / 8) : 0; };
    FAPI->HTTP().MaxSendSpeed = bytes(FUploadSpeedLimit);
    FAPI->HTTP().MaxReceiveSpeed = bytes(FDownloadSpeedLimit);
}

void TOneDrive::SetUploadSpeedLimit(int BitsPerSecond) {
    FUploadSpeedLimit = std::max(0, BitsPerSecond);
    ApplySpeedLimits();
}

void TOneDrive::SetDownloadSpeedLimit(int BitsPerSecond) {
    FDownloadSpeedLimit = std::max(0, BitsPerSecond);
    ApplySpeedLimits();
}

bool TOneDrive::UploadProgress(qint64 Position, qint64 Total) {
    FUploadCount = Position;
    FUploadTotal = Total;
    bool cancel = false;
    if (OnUploadProgress) OnUploadProgress(*this, Position, Total, cancel);
    if (FBackupProgress && !FBackupProgress(Position, Total)) cancel = true;
    if (cancel) FUserCancelled = true;
    return !cancel;
}

bool TOneDrive::DownloadProgress(qint64 Position, qint64 Total) {
    FDownloadCount = Position;
    FDownloadTotal = Total;
    bool cancel = false;
    if (OnDownloadProgress) OnDownloadProgress(*this, Position, Total, cancel);
    if (cancel) FUserCancelled = true;
    return !cancel;
}

// --- Sign-in and tokens ----------------------------------------------------

QString TOneDrive::GetCodeURL() const {
    return FAuthURL + QStringLiteral("/common/oauth2/v2.0/authorize?scope=") +
           OneDriveEncoded(OneDriveScope(FUseAppFolder)) + QStringLiteral("&client_id=") +
           OneDriveEncoded(ClientID) + QStringLiteral("&prompt=login&response_type=code&redirect_uri=") +
           OneDriveEncoded(RedirectURI) + QStringLiteral("&response_mode=query&state=") + NewOAuthState();
}

QString TOneDrive::QueryCode(const QString& AURL) {
    auto show = [&AURL](QString& Code) {
        TWebViewForm form(wvOneDrive, AURL);
        if (form.exec() == QDialog::Accepted) Code = form.FCode;
    };
    QString code;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) throw EVexaError(QStringLiteral("Authorization failed"));
    if (QThread::currentThread() == app->thread())
        show(code);
    else
        QMetaObject::invokeMethod(app, [&] { show(code); }, Qt::BlockingQueuedConnection);
    if (code.isEmpty()) throw EVexaError(QStringLiteral("Authorization failed"));
    return code;
}

void TOneDrive::GetTokens(const QString& Code) {
    TWebAPIClient::TRequest request;
    request.Method = "POST";
    request.URL = FAuthURL + QStringLiteral("/common/oauth2/v2.0/token");
    request.Headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.Bearer = false;
    request.Body = "client_id=" + OneDriveEncoded(ClientID).toLatin1() +
                   "&scope=" + OneDriveEncoded(OneDriveScope(FUseAppFolder)).toLatin1() +
                   "&redirect_uri=" + OneDriveEncoded(RedirectURI).toLatin1() +
                   "&code=" + OneDriveEncoded(Code).toLatin1() + "&grant_type=authorization_code";
    if (FAPI->Send(request) != 200) FAPI->RaiseStatus();
    const QJsonObject answer = FAPI->AnswerObject();
    const QString access = answer.value(QLatin1String("access_token")).toString();
    if (access.isEmpty()) throw EVexaError(QStringLiteral("Invalid server response"));
    FAPI->AccessToken = access;
    const QString refresh = answer.value(QLatin1String("refresh_token")).toString();
    if (!refresh.isEmpty()) FAPI->RefreshToken = refresh;
}

void TOneDrive::Setup(const QString& AClientID, const QString& RedirectURL, const QString& ARefreshToken,
                      const BackupTargets::TClientHooks& Hooks) {
    SetUseAppFolder(true);
    ClientID = AClientID;
    if (!RedirectURL.isEmpty()) RedirectURI = RedirectURL;
    FAPI->AccessToken.clear();
    FAPI->RefreshToken = ARefreshToken;
    OnLog = Hooks.LogLine;
    FBackupProgress = Hooks.Progress;
}

void TOneDrive::CheckToken() {
    if (!FAPI->AccessToken.isEmpty()) return;
    if (!FAPI->RefreshToken.isEmpty()) {
        const QByteArray form = "client_id=" + OneDriveEncoded(ClientID).toLatin1() +
                                "&scope=" + OneDriveEncoded(OneDriveScope(FUseAppFolder)).toLatin1() +
                                "&redirect_uri=" + OneDriveEncoded(RedirectURI).toLatin1() +
                                "&refresh_token=" + OneDriveEncoded(FAPI->RefreshToken).toLatin1() +
                                "&grant_type=refresh_token";
        FAPI->RefreshAccessToken(FAuthURL + QStringLiteral("/common/oauth2/v2.0/token"), form);
    }
    if (FAPI->AccessToken.isEmpty()) throw EVexaError(QStringLiteral("Invalid token"));
}

// --- Requests --------------------------------------------------------------

QString TOneDrive::Graph(const QString& Path) const {
    return FGraphURL + QStringLiteral("/v1.0") + Path;
}

QString TOneDrive::ItemPath(const QString& ID, const QString& ADriveID) const {
    QString drive = ADriveID.trimmed();
    // "me" is what ExtractDriveID says of an id without a drive part.
    if (drive == QLatin1String("me")) drive.clear();
    // Else the drive an entry of the item was listed with.
    for (const auto* list : {&FFolders, &FDocuments})
        for (const auto& entry : *list)
            if (drive.isEmpty() && entry->FID == ID) drive = entry->FDriveID;
    if (drive.isEmpty() && ID.contains(u'!')) drive = ExtractDriveID(ID);
    // Ids of business drives hold no "!": the signed-in user's drive.
    if (drive.isEmpty()) return QStringLiteral("/me/drive/items/") + OneDriveEncoded(ID);
    return QStringLiteral("/drives/") + OneDriveEncoded(drive) + QStringLiteral("/items/") + OneDriveEncoded(ID);
}

QString TOneDrive::TopPath(const QString& ADriveID) const {
    const QString drive = ADriveID.trimmed().isEmpty() || ADriveID == QLatin1String("me")
                              ? QStringLiteral("/me/drive")
                                                       : QStringLiteral("/drives/") + OneDriveEncoded(ADriveID);
    return drive + (FUseAppFolder ? QStringLiteral("/special/approot") : QStringLiteral("/root"));
}

int TOneDrive::Request(const QByteArray& Method, const QString& URL, const QByteArray& Body,
                       const THTTPHeaders& Extra) {
    CheckToken();
    TWebAPIClient::TRequest request;
    request.Method = Method;
    request.URL = URL;
    request.Body = Body;
    request.Headers = Extra;
    if (!Body.isEmpty()) request.Headers.push_back({"Content-Type", "application/json; charset=UTF-8"});
    return FAPI->Check(FAPI->Send(request));
}

void TOneDrive::WithRetry(const std::function<void()>& Call) {
    FAPI->WithTokenRetry(Call);
}

TODFileInfo* TOneDrive::AddEntry(const QByteArray& JSON, bool AsDocument, bool AtFront) {
    auto entry = std::make_unique<TODFileInfo>(this, QString::fromUtf8(JSON));
    // Nothing can be done with an item that has no id.
    if (entry->FID.isEmpty()) return nullptr;
    TODFileInfo* result = entry.get();
    if (entry->FIsDir && !AsDocument)
        FFolders.push_back(std::move(entry));
    else if (AtFront)
        FDocuments.insert(FDocuments.begin(), std::move(entry));
    else
        FDocuments.push_back(std::move(entry));
    FAllDirty = true;
    return result;
}

TODFileInfo* TOneDrive::AnswerEntry(bool AsDocument) {
    const QJsonDocument document = QJsonDocument::fromJson(FAPI->Answer());
    if (!document.isObject()) return nullptr;
    return AddEntry(FAPI->Answer(), AsDocument);
}

bool TOneDrive::RefillFromAnswer(TODFileInfo& Obj) {
    if (!QJsonDocument::fromJson(FAPI->Answer()).isObject()) return false;
    Obj.ParseJSON(QString::fromUtf8(FAPI->Answer()));
    FAllDirty = true;
    return true;
}

// --- Account, drive and quota ---------------------------------------------

void TOneDrive::LoadDriveInfo() {
    FDriveID.clear();
    FUserID.clear();
    FUserName.clear();
    FTotalQuota = 0;
    FRemainingQuota = 0;
    WithRetry([&] {
        if (Request("GET", Graph(QStringLiteral("/me/drive"))) != 200) return;
        const QJsonObject drive = FAPI->AnswerObject();
        if (drive.contains(QLatin1String("id"))) FDriveID = drive.value(QLatin1String("id")).toString();
        const QJsonObject user =
            drive.value(QLatin1String("owner")).toObject().value(QLatin1String("user")).toObject();
        if (user.contains(QLatin1String("displayName")))
            FUserName = user.value(QLatin1String("displayName")).toString();
        if (user.contains(QLatin1String("id"))) FUserID = user.value(QLatin1String("id")).toString();
        const QJsonObject quota = drive.value(QLatin1String("quota")).toObject();
        if (quota.contains(QLatin1String("total"))) FTotalQuota = OneDriveSize(quota.value(QLatin1String("total")));
        if (quota.contains(QLatin1String("remaining")))
            FRemainingQuota = OneDriveSize(quota.value(QLatin1String("remaining")));
        if (quota.contains(QLatin1String("used"))) FUsedQuota = OneDriveSize(quota.value(QLatin1String("used")));
    });
}

QString TOneDrive::GetDriveID() {
    if (FDriveID.isEmpty()) LoadDriveInfo();
    return FDriveID;
}

QString TOneDrive::GetUserID() {
    if (FUserID.isEmpty()) LoadDriveInfo();
    return FUserID;
}

QString TOneDrive::GetUserName() {
    if (FUserID.isEmpty()) LoadDriveInfo();
    return FUserName;
}

quint64 TOneDrive::GetTotalQuota() {
    if (FUserID.isEmpty()) LoadDriveInfo();
    return FTotalQuota;
}

quint64 TOneDrive::GetRemainingQuota() {
    if (FUserID.isEmpty()) LoadDriveInfo();
    return FRemainingQuota;
}

quint64 TOneDrive::GetUsedQuota() {
    if (FUserID.isEmpty()) LoadDriveInfo();
    return FUsedQuota;
}

QString TOneDrive::GetAccountEmail() {
    if (FEmail.isEmpty())
        WithRetry([&] {
            if (Request("GET", Graph(QStringLiteral("/me"))) == 200)
                FEmail = FAPI->AnswerObject().value(QLatin1String("userPrincipalName")).toString();
        });
    return FEmail;
}

QString TOneDrive::GetRootFolderID() {
    if (FRootFolderID.isEmpty())
        WithRetry([&] {
            if (Request("GET", Graph(QStringLiteral("/me/drive/root?select=id"))) == 200)
                FRootFolderID = FAPI->AnswerObject().value(QLatin1String("id")).toString();
        });
    return FRootFolderID;
}

QString TOneDrive::GetAppRootFolderID() {
    if (FAppRootFolderID.isEmpty()) {
        QString id;
        WithRetry([&] {
            if (Request("GET", Graph(QStringLiteral("/me/drive/special/approot?select=id"))) != 200) return;
            id = FAPI->AnswerObject().value(QLatin1String("id")).toString();
            if (id.isEmpty()) throw EVexaError(QStringLiteral("Invalid server response"));
        });
        FAppRootFolderID = id;
    }
    return FAppRootFolderID;
}

QString TOneDrive::GetRootSiteDriveID() {
    if (FRootSiteDriveID.isEmpty())
        WithRetry([&] {
            if (Request("GET", Graph(QStringLiteral("/sites/root/drive"))) != 200) return;
            const QJsonDocument document = QJsonDocument::fromJson(FAPI->Answer());
            FRootSiteDriveID = document.object().value(QLatin1String("id")).toString();
        });
    return FRootSiteDriveID;
}

// --- Listing ---------------------------------------------------------------

TODFileInfo* TOneDrive::LoadItems(const QString& FirstURL, bool& Retried) {
    TODFileInfo* last = nullptr;
    QString url = FirstURL;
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
        url.clear();
        if (FAPI->Status() != 200) break;
        const QJsonObject answer = FAPI->AnswerObject();
        if (answer.contains(QLatin1String("value"))) {
            const QJsonValue value = answer.value(QLatin1String("value"));
            if (!value.isArray()) throw EVexaError(QStringLiteral("Invalid server response"));
            for (const QJsonValue& item : value.toArray()) {
                if (!item.isObject()) continue;
                if (TODFileInfo* entry = AddEntry(OneDriveJSON(item.toObject()), false, true)) last = entry;
            }
        } else if (TODFileInfo* entry = AddEntry(FAPI->Answer(), false, true)) {
            last = entry;
        }
        url = answer.value(QLatin1String("@odata.nextLink")).toString();
        // The next page is asked of Graph alone, with the token.
        if (!url.isEmpty() && !FAPI->IsTrusted(QUrl(url)))
            throw EVexaError(QStringLiteral("Invalid server response"));
    }
    return last;
}

void TOneDrive::Load() {
    // One repeat after a 401 or 403 for the whole tree.
    bool retried = false;
    const size_t first = FFolders.size();
    LoadItems(Graph(TopPath() + QStringLiteral("/children")), retried);
    // Folders found on the way are appended, so the walk goes breadth first.
    for (size_t i = first; i < FFolders.size(); ++i) {
        const TODFileInfo& folder = *FFolders[i];
        LoadItems(Graph(ItemPath(folder.FID, folder.FDriveID) + QStringLiteral("/children")), retried);
    }
}

void TOneDrive::LoadShared() {
    bool retried = false;
    LoadItems(Graph(QStringLiteral("/me/drive/sharedWithMe")), retried);
}

TODFileInfo* TOneDrive::GetDocument(int Index) const {
    if (Index < 0 || Index >= int(FDocuments.size()))
        throw EVexaError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FDocuments[size_t(Index)].get();
}

TODFileInfo* TOneDrive::GetFolder(int Index) const {
    if (Index < 0 || Index >= int(FFolders.size()))
        throw EVexaError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FFolders[size_t(Index)].get();
}

TODFileInfo* TOneDrive::FindByID(const QString& ItemID) {
    bool retried = false;
    return LoadItems(Graph(QStringLiteral("/me/drive/items/") + OneDriveEncoded(ItemID)), retried);
}

TODFileInfo* TOneDrive::FindByText(const QString& SearchText) {
    // The text is a string literal of the query: its quotes are doubled.
    QString literal = SearchText;
    literal.replace(u'\'', QStringLiteral("''"));
    const QString base = FUseAppFolder ? QStringLiteral("/me/drive/special/approot") : QStringLiteral("/me/drive");
    bool retried = false;
    return LoadItems(Graph(base + QStringLiteral("/search(q='") + OneDriveEncoded(literal) + QStringLiteral("')")),
                     retried);
}

// --- Folders and items -----------------------------------------------------

TODFileInfo* TOneDrive::CreateFolder(const QString& NewFolderName, const QString& ParentID,
                                     const QString& ADriveID) {
    const QString url = Graph((ParentID.trimmed().isEmpty() ? TopPath(ADriveID) : ItemPath(ParentID, ADriveID)) +
                              QStringLiteral("/children"));
    const QByteArray body =
        OneDriveJSON(QJsonObject{{QStringLiteral("name"), NewFolderName}, {QStringLiteral("folder"), QJsonObject()}});
    TODFileInfo* folder = nullptr;
    WithRetry([&] {
        const int status = Request("POST", url, body);
        if (status == 200 || status == 201) folder = AnswerEntry();
    });
    return folder;
}

TODFileInfo* TOneDrive::CreateFolder(const QString& NewFolderName, const TODFileInfo* ParentInfo) {
    return ParentInfo ? CreateFolder(NewFolderName, ParentInfo->FID, ParentInfo->DriveID())
                      : CreateFolder(NewFolderName, QString(), QString());
}

void TOneDrive::Rename(TODFileInfo& Obj, const QString& NewName) {
    if (Obj.FTitle == NewName) return;
    const QByteArray body = OneDriveJSON(QJsonObject{{QStringLiteral("name"), NewName}});
    WithRetry([&] {
        const int status = Request("PATCH", Graph(ItemPath(Obj.FID, Obj.FDriveID)), body);
        if (status == 200 || status == 201) RefillFromAnswer(Obj);
    });
}

void TOneDrive::Move(TODFileInfo& Obj, const QString& ParentID, const QString& ADriveID) {
    if (Obj.FParentID == ParentID) return;
    if (ParentID.isEmpty() && Obj.FParentID == GetRootFolderID()) return;
    const QString drive = ADriveID.isEmpty() ? GetDriveID() : ADriveID;
    const QByteArray body = OneDriveJSON(QJsonObject{
        {QStringLiteral("parentReference"),
         QJsonObject{{QStringLiteral("driveId"), drive},
                     {QStringLiteral("id"), ParentID.isEmpty() ? QStringLiteral("root") : ParentID}}}});
    WithRetry([&] {
        Request("PATCH", Graph(ItemPath(Obj.FID, Obj.FDriveID)), body, {{"Prefer", "respond-async"}});
        if (!FAPI->AnswerHeader("Location").isEmpty()) FollowMonitor(ADriveID);
        if (FAPI->Status() == 200) RefillFromAnswer(Obj);
    });
}

void TOneDrive::Move(TODFileInfo& Obj, const TODFileInfo* ParentInfo) {
    if (ParentInfo)
        Move(Obj, ParentInfo->FID, ParentInfo->DriveID());
    else
        Move(Obj, QString(), QString());
}

TODFileInfo* TOneDrive::Copy(const TODFileInfo& Obj, const QString& ParentID, const QString& ADriveID) {
    const QString drive = ADriveID.isEmpty() ? GetDriveID() : ADriveID;
    const QString parent =
        !ParentID.isEmpty() ? ParentID : (!ADriveID.isEmpty() ? QStringLiteral("root") : GetRootFolderID());
    const QByteArray body = OneDriveJSON(QJsonObject{
        {QStringLiteral("parentReference"),
         QJsonObject{{QStringLiteral("driveId"), drive}, {QStringLiteral("id"), parent}}}});
    TODFileInfo* copy = nullptr;
    WithRetry([&] {
        Request("POST", Graph(ItemPath(Obj.FID, Obj.FDriveID) + QStringLiteral("/copy")), body,
                {{"Prefer", "respond-async"}});
        FollowMonitor(ADriveID);
        if (FAPI->Status() == 200) copy = AnswerEntry(true);
    });
    return copy;
}

TODFileInfo* TOneDrive::Copy(const TODFileInfo& Obj, const TODFileInfo* ParentInfo) {
    return ParentInfo ? Copy(Obj, ParentInfo->FID, ParentInfo->DriveID()) : Copy(Obj, QString(), QString());
}

void TOneDrive::FollowMonitor(const QString& ADriveID) {
    QString monitor;
    for (int round = 0; FAPI->Status() == 200 || FAPI->Status() == 202 || FAPI->Status() == 303; ++round) {
        if (round >= OneDriveMaxMonitorRounds) throw EVexaError(QStringLiteral("Invalid server response"));
        if (FAPI->Status() == 303) {
            // The finished operation names its item's address.
            const QString location = QString::fromUtf8(FAPI->AnswerHeader("Location"));
            if (location.isEmpty() || !FAPI->IsTrusted(QUrl(location)))
                throw EVexaError(QStringLiteral("Invalid server response"));
            Request("GET", location);
            return;
        }
        QString status, resource;
        const QJsonDocument document = QJsonDocument::fromJson(FAPI->Answer());
        if (document.isObject()) {
            status = document.object().value(QLatin1String("status")).toString();
            resource = document.object().value(QLatin1String("resourceId")).toString();
        }
        if (monitor.isEmpty()) {
            monitor = QString::fromUtf8(FAPI->AnswerHeader("Location"));
            if (monitor.isEmpty()) return;
            if (!IsPermittedWebURL(QUrl(monitor))) throw EVexaError(QStringLiteral("Invalid server response"));
        }
        if (status == QLatin1String("failed")) throw EVexaError(QStringLiteral("Failed"));
        if (status == QLatin1String("completed")) {
            if (resource.isEmpty()) throw EVexaError(QStringLiteral("Invalid server response"));
            const QString drive = ADriveID.isEmpty() ? ExtractDriveID(resource) : ADriveID;
            Request("GET", Graph(ItemPath(resource, drive)));
            return;
        }
        // The service takes its time with large items: the pause grows.
        if (round >= 2) QThread::msleep(ulong(std::min(50 * (round - 1), 1000)));
        TWebAPIClient::TRequest request;
        request.Method = "GET";
        request.URL = monitor;
        // The monitor's address is its own authorisation.
        request.Bearer = false;
        request.SecretURL = true;
        const int answer = FAPI->Send(request);
        if (answer != 303) FAPI->Check(answer);
    }
}

void TOneDrive::Delete(const QString& ID, const QString& ADriveID) {
    WithRetry([&] { Request("DELETE", Graph(ItemPath(ID, ADriveID))); });
}

void TOneDrive::Delete(const TODFileInfo& Obj) {
    Delete(Obj.FID, Obj.FDriveID);
}

QString TOneDrive::Share(TODFileInfo& Obj, bool FullAccess) {
    QString url;
    const QByteArray body =
        OneDriveJSON(QJsonObject{{QStringLiteral("type"), FullAccess ? QStringLiteral("edit") : QStringLiteral("view")},
                                 {QStringLiteral("scope"), QStringLiteral("anonymous")}});
    WithRetry([&] {
        const int status = Request("POST", Graph(ItemPath(Obj.FID, Obj.FDriveID) + QStringLiteral("/createLink")), body);
        if (status != 200 && status != 201) return;
        const QJsonDocument document = QJsonDocument::fromJson(FAPI->Answer());
        url = document.object().value(QLatin1String("link")).toObject().value(QLatin1String("webUrl")).toString();
        if (!url.isEmpty()) Obj.FIsShared = true;
    });
    return url;
}

void TOneDrive::SetFileSystemInfo(TODFileInfo& Obj, TDateTime Created, TDateTime Modified) {
    if (Created.IsEmpty() && Modified.IsEmpty()) return;
    QJsonObject info;
    if (!Created.IsEmpty()) info.insert(QStringLiteral("createdDateTime"), FormatGraphDateTime(LocalToUTC(Created)));
    if (!Modified.IsEmpty())
        info.insert(QStringLiteral("lastModifiedDateTime"), FormatGraphDateTime(LocalToUTC(Modified)));
    const QByteArray body = OneDriveJSON(QJsonObject{{QStringLiteral("fileSystemInfo"), info}});
    WithRetry([&] {
        const int status = Request("PATCH", Graph(ItemPath(Obj.FID, Obj.FDriveID)), body);
        if (status == 200 || status == 201) RefillFromAnswer(Obj);
    });
}

// --- The backup's view -----------------------------------------------------

TCloudDocument TOneDrive::CloudDocument(const TODFileInfo* Entry) const {
    TCloudDocument document;
    if (!Entry) return document;
    document.ID = Entry->FID;
    document.Title = Entry->FTitle;
    document.ParentID = Entry->FParentID;
    document.IsFolder = Entry->FIsDir;
    return document;
}

TCloudDocuments& TOneDrive::Documents() {
    if (FAllDirty) {
        FAll.clear();
        for (const auto& f : FFolders)
            FAll.append(CloudDocument(f.get()));
        for (const auto& d : FDocuments)
            FAll.append(CloudDocument(d.get()));
        FAllDirty = false;
    }
    return FAll;
}

QString TOneDrive::RootFolderID() {
    return FUseAppFolder ? GetAppRootFolderID() : GetRootFolderID();
}

TCloudDocument TOneDrive::CreateFolder(const QString& Name, const QString& ParentID) {
    const TODFileInfo* folder = CreateFolder(Name, ParentID, QString());
    if (!folder) throw EVexaError(QStringLiteral("Invalid server response"));
    return CloudDocument(folder);
}

TCloudDocument TOneDrive::Upload(QIODevice& File, const QString& ParentID, const QString& Name,
                                 qint64 FragmentSize) {
    const TODFileInfo* file = Upload(File, Name, ParentID, TDateTime(), TDateTime(), QString(), FragmentSize);
    if (!file) throw EVexaError(QStringLiteral("Invalid server response"));
    return CloudDocument(file);
}

void TOneDrive::Delete(const QString& ID) {
    Delete(ID, QString());
}
