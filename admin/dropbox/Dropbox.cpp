/*
 * Talks to the Dropbox web API for one account: it authorises, lists and changes files, reads
 * account data and moves content up and down. JSON requests and the plain upload go through Call,
 * which gets an access token when there is none, renews a refused one once and turns error answers
 * into exceptions; the download and the chunked upload run their own loops on the same pattern.
 * Results come back as TDFileInfo pointers owned by lists inside the client, so they last until
 * FindClose, ClearFindCache or the next GetDelta frees their list. Transfers share the
 * FUserCancelled flag, which the progress handlers set and the transfer code turns into a
 * "Cancelled" error.
 */
#include "admin/dropbox/Dropbox.h"

#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateUtils.h"
#include "core/utils/InetEncoders.h"
#include "core/web/InetUtils.h"
#include "core/web/WebAPIClient.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileDevice>
#include <QIODevice>
#include <QRandomGenerator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

// A time of the answer in local time; 0 for one that is not a time.
TDateTime DropboxTime(const QString& text) {
    try {
        return ParseISODateTime(text);
    } catch (const std::exception&) {
        return 0;
    }
}

const QString DbxCancelled = QStringLiteral("Cancelled");

// "Cancelled" when a progress handler asked for it, else the failure itself.
[[noreturn]] void DbxRethrowTransfer(bool cancelled) {
    // Must be called from inside a catch block: the bare throw below passes on the exception being
    // handled, and without one the program would terminate.
    if (cancelled) throw EDropboxError(DbxCancelled);
    throw;
}

QString DbxBase64URL(const QByteArray& bytes) {
    // The URL alphabet without "=" padding is the form PKCE prescribes for both the verifier and
    // the challenge.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Empties a stream whose content a download replaces.
void DbxTruncate(QIODevice& stream) {
    if (auto* buffer = qobject_cast<QBuffer*>(&stream)) {
        // The buffer's byte array is cleared directly, and the seek then brings the position back
        // in line with the now empty content.
        buffer->buffer().clear();
        buffer->seek(0);
    } else if (auto* file = qobject_cast<QFileDevice*>(&stream)) {
        file->resize(0);
        file->seek(0);
    } else {
        // Other devices have no common way to be shortened, so they are only rewound.
        stream.seek(0);
    }
}

} // namespace

EDropboxProtocolError::EDropboxProtocolError(int Status, const QByteArray& Body)
    : EDropboxError(HTTPStatusLine(Status)), FStatus(Status), FBody(Body) {}

// --- TDFileInfo --------------------------------------------------------------------

void TDFileInfo::ParseJSON(const QString& JSONString) {
    // Text that is no JSON object is parsed as an empty object, which resets the fields below
    // instead of raising an error.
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
            // One tag decides both flags; "file" leaves both false.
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
            // A value that is not a number becomes -1 here and then size 0, so the conversion to
            // an unsigned type never sees a negative number.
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
    // Taken before the entry is moved into the list, because the unique_ptr is empty afterwards.
    TDFileInfo* raw = entry.get();
    if (List) {
        // The back pointer is what FindNext and FindClose use to get from an entry to its listing.
        entry->FList = List;
        List->push_back(std::move(entry));
    } else {
        entry.release(); // owned by the caller
    }
    return raw;
}

// --- TDropbox ----------------------------------------------------------------------

const QString TDropbox::DefaultScopes =
    QStringLiteral("account_info.read files.metadata.write files.metadata.read files.content.write "
                   "files.content.read sharing.write sharing.read");

TDropbox::TDropbox() : FAPI(std::make_unique<TWebAPIClient>()), FScopes(DefaultScopes) {
    SetAPIURL(QStringLiteral("https://api.dropboxapi.com"));
    SetContentURL(QStringLiteral("https://content.dropboxapi.com"));
    THTTPClient& http = FAPI->HTTP();
    http.TLS12OrNewer = true;
    // Goes together with the "Connection: close" header the requests carry.
    http.FreshConnection = true;
    http.HandleRedirects = true;
    http.MaxRedirects = 2;
    http.ConnectTimeoutMs = 600000;
    http.ReadTimeoutMs = 600000;
    FAPI->OnLog = [this](const QString& Line) {
        if (OnLog) OnLog(Line);
    };
    // Only the count is passed on; the total was already set by HTTPWorkBegin. A false result from
    // HTTPWork asks the client to stop the upload.
    FAPI->OnProgress = [this](qint64 Done, qint64) { return HTTPWork(true, Done); };
}

TDropbox::~TDropbox() = default;

QString TDropbox::WebAPIBase(const QString& URL) {
    return WebAPIBaseURL(URL);
}

QString TDropbox::AccessToken() const {
    return FAPI->AccessToken;
}

void TDropbox::SetAccessToken(const QString& Value) {
    FAPI->AccessToken = Value;
}

QString TDropbox::RefreshToken() const {
    return FAPI->RefreshToken;
}

void TDropbox::SetRefreshToken(const QString& Value) {
    FAPI->RefreshToken = Value;
}

THTTPClient& TDropbox::HTTP() {
    return FAPI->HTTP();
}

void TDropbox::SetAPIURL(const QString& Value) {
    FAPIURL = WebAPIBaseURL(Value);
    // The access token goes to the two endpoints only.
    FAPI->SetTrustedOrigins({FAPIURL, FContentURL});
}

void TDropbox::SetContentURL(const QString& Value) {
    FContentURL = WebAPIBaseURL(Value);
    FAPI->SetTrustedOrigins({FAPIURL, FContentURL});
}

void TDropbox::ApplyProxy() {
    // The port is limited to what 16 bits hold before the cast: 70000 becomes 65535 and -1 becomes
    // 0, where the bare cast would wrap to some other port. FProxyPort itself keeps the value as
    // set.
    SetupHTTPClient(FAPI->HTTP(), int(FProxyType), FProxyServer, quint16(qBound(0, FProxyPort, 65535)), FProxyUsername,
                    FProxyPassword);
}

void TDropbox::SetProxyType(TProxyType Value) {
    // Each proxy setter applies the whole group at once, so the settings may be made in any order
    // and the last call leaves the client complete.
    FProxyType = Value;
    ApplyProxy();
}

void TDropbox::SetProxyServer(const QString& Value) {
    FProxyServer = Value;
    ApplyProxy();
}

void TDropbox::SetProxyPort(int Value) {
    FProxyPort = Value;
    ApplyProxy();
}

void TDropbox::SetProxyUsername(const QString& Value) {
    FProxyUsername = Value;
    ApplyProxy();
}

void TDropbox::SetProxyPassword(const QString& Value) {
    FProxyPassword = Value;
    ApplyProxy();
}

QString TDropbox::ExtractPathFileName(const QString& Path) {
    // Without a slash lastIndexOf gives -1 and the cut starts at 0, so a bare name comes back
    // whole. "/a/b.txt" gives "b.txt".
    return Path.mid(Path.lastIndexOf(u'/') + 1);
}

QString TDropbox::ExtractPathFolder(const QString& Path) {
    const qsizetype slash = Path.lastIndexOf(u'/');
    // The closing slash stays, so a name can be appended directly: "/a/b.txt" gives "/a/". A bare
    // name has no folder and gives an empty text.
    return slash < 0 ? QString() : Path.left(slash + 1);
}

QByteArray TDropbox::ASCIIJSON(const QJsonObject& Object) {
    // The result goes into an HTTP header, where raw non-ASCII bytes are not reliable, so each
    // such character is written as a JSON escape.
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

// --- Authorisation -------------------------------------------------------------------

void TDropbox::GeneratePKCE() {
    // 32 random bytes give a verifier of 43 characters, the shortest length PKCE allows.
    QByteArray verifier(32, '\0');
    QRandomGenerator::system()->generate(verifier.begin(), verifier.end());
    FCodeVerifier = DbxBase64URL(verifier);
    // The hash is taken over the verifier's text, not over the 32 raw bytes, because the text is
    // what GetToken sends and the service hashes for its comparison.
    FCodeChallenge = DbxBase64URL(QCryptographicHash::hash(FCodeVerifier.toLatin1(), QCryptographicHash::Sha256));
}

QString TDropbox::GetAuthURL() {
    QString url = FAuthURL + QStringLiteral("/oauth2/authorize?client_id=") + FClientID +
                  QStringLiteral("&disable_signup=true&response_type=code");
    if (!FRedirectURI.isEmpty()) {
        // Each address built for a redirect gets a new pair and replaces the old one, so a code
        // can only be exchanged while the pair of its own address is still in place. Calling this
        // again before GetToken makes the earlier code useless.
        GeneratePKCE();
        url += QStringLiteral("&redirect_uri=") + FRedirectURI;
        if (!FCodeChallenge.isEmpty())
            url += QStringLiteral("&code_challenge=") + FCodeChallenge + QStringLiteral("&code_challenge_method=S256");
    }
    // Offline access makes the service hand out a refresh token, which Authorize uses later to
    // renew access without the user.
    url += QStringLiteral("&token_access_type=offline");
    if (!FScopes.isEmpty()) url += QStringLiteral("&scope=") + FScopes;
    return url;
}

bool TDropbox::GetToken(const QString& Code, QString& RefreshToken) {
    // The empty code is the one case answered with false; every other failure raises an exception.
    if (Code.isEmpty()) return false;
    QByteArray form = "client_id=" + URLEncode(FClientID.toUtf8()).toLatin1() +
                      "&client_secret=" + URLEncode(FClientSecret.toUtf8()).toLatin1() +
                      "&code=" + URLEncode(Code.toUtf8()).toLatin1();
    // The exchange must match the address the code came from: the verifier and redirect address
    // are sent only if GetAuthURL put a challenge and redirect into it.
    if (!FCodeChallenge.isEmpty() && !FCodeVerifier.isEmpty() && !FRedirectURI.isEmpty())
        form += "&grant_type=authorization_code&code_verifier=" + FCodeVerifier.toLatin1() +
                "&redirect_uri=" + URLEncode(FRedirectURI.toUtf8()).toLatin1();
    else
        form += "&grant_type=authorization_code";
    TWebAPIClient::TRequest request;
    request.Method = "POST";
    request.URL = FAPIURL + QStringLiteral("/oauth2/token");
    request.Headers = {{"Connection", "close"}, {"Content-Type", "application/x-www-form-urlencoded"}};
    request.Body = form;
    // This call is what obtains the access token, so it is sent without one; the client identifies
    // itself in the form.
    request.Bearer = false;
    const int status = FAPI->Send(request);
    if (status < 200 || status > 299) throw EDropboxProtocolError(status, FAPI->Answer());
    const QJsonDocument doc = QJsonDocument::fromJson(FAPI->Answer());
    const QJsonObject answer = doc.object();
    const QString access = answer.value(QStringLiteral("access_token")).toString();
    if (access.isEmpty()) throw EDropboxError(QStringLiteral("Invalid server response"));
    // Stored only after the check above, so a bad answer leaves the previous tokens untouched.
    FAPI->AccessToken = access;
    const QString refresh = answer.value(QStringLiteral("refresh_token")).toString();
    // An answer without a refresh token keeps the one already held, and the caller gets that one
    // back.
    if (!refresh.isEmpty()) FAPI->RefreshToken = refresh;
    RefreshToken = FAPI->RefreshToken;
    return true;
}

void TDropbox::Authorize() {
    if (FClientID.isEmpty()) throw EDropboxError(QStringLiteral("No Dropbox app registration"));
    // Without a refresh token the user has to be asked for a code; with one, the renewal below
    // runs without any dialog. Both ways either leave an access token in the client or raise an
    // exception, which the request loops count on.
    if (FAPI->RefreshToken.isEmpty()) {
        if (!OnAuthorizationCodeRequest) throw EDropboxError(QStringLiteral("Code error"));
        QString code;
        OnAuthorizationCodeRequest(GetAuthURL(), code);
        // The handler reports a refusal by leaving the code empty.
        if (code.isEmpty()) throw EDropboxError(QStringLiteral("Authorization cancelled by user"));
        QString refresh;
        GetToken(code, refresh);
        return;
    }
    const QByteArray form = "client_id=" + URLEncode(FClientID.toUtf8()).toLatin1() +
                            "&client_secret=" + URLEncode(FClientSecret.toUtf8()).toLatin1() +
                            "&refresh_token=" + URLEncode(FAPI->RefreshToken.toUtf8()).toLatin1() +
                            "&grant_type=refresh_token";
    // A refused refresh (a revoked token answers 400) is not repeated.
    if (!FAPI->RefreshAccessToken(FAPIURL + QStringLiteral("/oauth2/token"), form)) {
        // Status 200 with a failed renewal means the service agreed but its answer was not usable,
        // so a status error would mislead here.
        if (FAPI->Status() == 200) throw EDropboxError(QStringLiteral("Invalid server response"));
        throw EDropboxProtocolError(FAPI->Status(), FAPI->Answer());
    }
}

void TDropbox::RaiseAPIError(const QByteArray& Text) {
    // This method never returns. The request loops call it in the middle of their error handling
    // and rely on it to leave them.
    const QJsonDocument doc = QJsonDocument::fromJson(Text);
    if (doc.isObject() && doc.object().contains(QStringLiteral("error_summary")))
        throw EDropboxError(doc.object().value(QStringLiteral("error_summary")).toString());
    // An answer without a summary is shown as it came, so the service's own words are not lost.
    throw EDropboxError(QString::fromUtf8(Text));
}

// --- The call pattern ----------------------------------------------------------------

bool TDropbox::Call(const QString& URL, const QJsonObject& Body, QJsonObject& Answer) {
    // The JSON form: the body carries the arguments, and there is no source stream.
    return Call(URL, QJsonDocument(Body).toJson(QJsonDocument::Compact), {}, nullptr, 0, Answer);
}

bool TDropbox::Call(const QString& URL, const QByteArray& Arg, QIODevice& Source, qint64 Size,
                    QJsonObject& Answer) {
    // The content form: the stream is the body, so the arguments move to the header passed as Arg.
    return Call(URL, {}, Arg, &Source, Size, Answer);
}

bool TDropbox::Call(const QString& URL, const QByteArray& Body, const QByteArray& Arg, QIODevice* Source,
                    qint64 Size, QJsonObject& Answer) {
    // Both forms end here. True comes only with status 200 and a JSON object, and only then is
    // Answer written; another 2xx status or an answer that is no object gives false, and
    // everything else raises an exception.
    TWebAPIClient::TRequest request;
    request.Method = "POST";
    request.URL = URL;
    // Every request on a fresh connection.
    request.Headers = {{"Connection", "close"}};
    if (Source) {
        request.Headers.push_back({"Content-Type", "application/octet-stream"});
        request.Source = Source;
        request.SourceSize = Size;
        request.ReportProgress = true;
    } else {
        request.Headers.push_back({"Content-Type", "application/json; charset=utf-8"});
        request.Body = Body;
    }
    if (!Arg.isEmpty()) request.Headers.push_back({"Dropbox-API-Arg", Arg});
    bool retried = false;
    for (;;) {
        // Inside the loop on purpose: the 401 branch empties the token and continues, and this
        // line then fetches a new one before the request is repeated.
        if (FAPI->AccessToken.isEmpty()) Authorize();
        // A first attempt may have read the stream to its end, so each attempt starts again from
        // the beginning.
        if (Source && !Source->seek(0)) throw EDropboxError(QStringLiteral("Stream can not be read"));
        const int status = FAPI->Send(request);
        if (status == 200) {
            const QJsonDocument doc = QJsonDocument::fromJson(FAPI->Answer());
            if (!doc.isObject()) return false;
            Answer = doc.object();
            return true;
        }
        if (status >= 200 && status <= 299) return false;
        // One renewal only. A second 401 falls through to the protocol error, otherwise a service
        // that keeps refusing would hold the loop forever.
        if (status == 401 && !retried) {
            // An expired access token: a new one by the refresh token, once.
            FAPI->AccessToken.clear();
            retried = true;
            continue;
        }
        // 409 is the status Dropbox uses for errors of the called function itself; its body holds
        // the summary to show.
        if (status == 409) RaiseAPIError(FAPI->Answer());
        throw EDropboxProtocolError(status, FAPI->Answer());
    }
}

QJsonObject TDropbox::CallNull(const QString& Path) {
    QJsonObject answer;
    // Functions without arguments expect the JSON value null as their body. If the call gives
    // false, the answer stays an empty object and the readers get empty values.
    Call(FAPIURL + Path, QByteArray("null"), {}, nullptr, 0, answer);
    return answer;
}

TDFileList& TDropbox::NewListing() {
    // Lists are held by pointer, so a listing and its entries keep their addresses while further
    // listings are added.
    FFindCache.push_back(std::make_unique<TDFileList>());
    return *FFindCache.back();
}

TDFileInfo* TDropbox::SingleEntry(const QJsonObject& Object) {
    // A single result gets a list of its own, so the caller can release it with FindClose just
    // like an entry of a folder listing.
    return TDFileInfo::CreateFromJSON(Object, &NewListing());
}

TDFileInfo* TDropbox::MetadataCall(const QString& Path, const QJsonObject& Arg) {
    QJsonObject answer;
    if (!Call(FAPIURL + Path, Arg, answer)) return nullptr;
    // These functions wrap the entry in a "metadata" member, unlike get_metadata, whose answer is
    // the entry itself.
    return SingleEntry(answer.value(QStringLiteral("metadata")).toObject());
}

// --- Account and space -----------------------------------------------------------------

void TDropbox::GetAccountInfo() {
    // Everything is emptied before the call, so a failed call leaves no mix of old and new data,
    // and the empty FAccountID makes the next getter try again.
    FRefLink.clear();
    FDispName.clear();
    FGivenName.clear();
    FSurname.clear();
    FFamiliarName.clear();
    FAccountID.clear();
    FCountry.clear();
    FLocale.clear();
    FAccountType.clear();
    FEMail.clear();
    FIsPaired = false;
    FTeamID.clear();
    FTeamName.clear();
    const QJsonObject a = CallNull(QStringLiteral("/2/users/get_current_account"));
    FRefLink = a.value(QStringLiteral("referral_link")).toString();
    const QJsonObject name = a.value(QStringLiteral("name")).toObject();
    FDispName = name.value(QStringLiteral("display_name")).toString();
    FGivenName = name.value(QStringLiteral("given_name")).toString();
    FSurname = name.value(QStringLiteral("surname")).toString();
    FFamiliarName = name.value(QStringLiteral("familiar_name")).toString();
    FAccountID = a.value(QStringLiteral("account_id")).toString();
    FCountry = a.value(QStringLiteral("country")).toString();
    FLocale = a.value(QStringLiteral("locale")).toString();
    FAccountType = a.value(QStringLiteral("account_type")).toObject().value(QStringLiteral(".tag")).toString();
    FEMail = a.value(QStringLiteral("email")).toString();
    FIsPaired = a.value(QStringLiteral("is_paired")).toBool();
    const QJsonObject team = a.value(QStringLiteral("team")).toObject();
    FTeamID = team.value(QStringLiteral("id")).toString();
    FTeamName = team.value(QStringLiteral("name")).toString();
}

void TDropbox::GetSpaceUsage() {
    // An allocation of 0 is what the space getters take for "not loaded yet", so after a failure
    // here the next getter asks again.
    FUsed = FUsedByTeam = FAllocated = 0;
    const QJsonObject a = CallNull(QStringLiteral("/2/users/get_space_usage"));
    // JSON numbers arrive as double, which holds whole numbers exactly up to 2^53, far above the
    // size of an account.
    FUsed = qint64(a.value(QStringLiteral("used")).toDouble());
    const QJsonObject allocation = a.value(QStringLiteral("allocation")).toObject();
    FAllocated = qint64(allocation.value(QStringLiteral("allocated")).toDouble());
    FUsedByTeam = qint64(allocation.value(QStringLiteral("used")).toDouble());
}

// Getters that load on first use: an empty FAccountID means nothing has been read, and one call
// then fills the fields for all of them. Later changes on the service show only after
// GetAccountInfo is called again. Any of these getters can therefore send a request and raise its
// errors.
#define VEXA_DBX_ACCOUNT_GETTER(Type, Getter, Field)                                                                  \
    Type TDropbox::Getter() {                                                                                          \
        if (FAccountID.isEmpty()) GetAccountInfo();                                                                    \
        return Field;                                                                                                  \
    }
VEXA_DBX_ACCOUNT_GETTER(QString, GetAccountID, FAccountID)
VEXA_DBX_ACCOUNT_GETTER(QString, GetDisplayName, FDispName)
VEXA_DBX_ACCOUNT_GETTER(QString, GetGivenName, FGivenName)
VEXA_DBX_ACCOUNT_GETTER(QString, GetSurname, FSurname)
VEXA_DBX_ACCOUNT_GETTER(QString, GetFamiliarName, FFamiliarName)
VEXA_DBX_ACCOUNT_GETTER(QString, GetCountry, FCountry)
VEXA_DBX_ACCOUNT_GETTER(QString, GetLocale, FLocale)
VEXA_DBX_ACCOUNT_GETTER(QString, GetEMail, FEMail)
VEXA_DBX_ACCOUNT_GETTER(QString, GetReferralLink, FRefLink)
VEXA_DBX_ACCOUNT_GETTER(QString, GetAccountType, FAccountType)
VEXA_DBX_ACCOUNT_GETTER(QString, GetTeamID, FTeamID)
VEXA_DBX_ACCOUNT_GETTER(QString, GetTeamName, FTeamName)
VEXA_DBX_ACCOUNT_GETTER(bool, GetIsPaired, FIsPaired)
#undef VEXA_DBX_ACCOUNT_GETTER

#define VEXA_DBX_SPACE_GETTER(Getter, Field)                                                                          \
    qint64 TDropbox::Getter() {                                                                                        \
        if (FAllocated == 0) GetSpaceUsage();                                                                          \
        return Field;                                                                                                  \
    }
VEXA_DBX_SPACE_GETTER(GetUsed, FUsed)
VEXA_DBX_SPACE_GETTER(GetUsedByTeam, FUsedByTeam)
VEXA_DBX_SPACE_GETTER(GetAllocated, FAllocated)
#undef VEXA_DBX_SPACE_GETTER

// --- Listings ------------------------------------------------------------------------

int TDropbox::FindFirst(TDFileInfo*& FileInfo, const QString& PathArg) {
    FileInfo = nullptr;
    QString path = PathArg;
    // The service names its root by an empty path, not by "/".
    if (path == QLatin1String("/")) path.clear();
    // Paths other than the root need a leading slash: "docs/" becomes "/docs/" here and "/docs"
    // after the loop below.
    if (!path.isEmpty() && !path.startsWith(u'/')) path.prepend(u'/');
    // The service names a folder without its closing "/".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    // Slashes alone shrink to a single one in the loop: "//" ends as "/" and has to become the
    // root as well.
    if (path == QLatin1String("/")) path.clear();
    TDFileList& listing = NewListing();
    QJsonObject answer;
    bool ok = Call(FAPIURL + QStringLiteral("/2/files/list_folder"),
                   QJsonObject{{QStringLiteral("path"), path}}, answer);
    // Each turn takes one page into the listing and asks for the next by cursor. Sorting has to
    // wait until all pages are in, since the order spans them.
    while (ok) {
        for (const QJsonValue& v : answer.value(QStringLiteral("entries")).toArray())
            if (v.isObject()) TDFileInfo::CreateFromJSON(v.toObject(), &listing);
        if (!answer.value(QStringLiteral("has_more")).toBool()) break;
        const QString cursor = answer.value(QStringLiteral("cursor")).toString();
        // More entries were promised but there is nothing to ask for them with; stopping quietly
        // would pass off a partial listing as complete.
        if (cursor.isEmpty()) throw EDropboxError(QStringLiteral("Invalid server response"));
        ok = Call(FAPIURL + QStringLiteral("/2/files/list_folder/continue"),
                  QJsonObject{{QStringLiteral("cursor"), cursor}}, answer);
    }
    // Folders come first, then names in natural order. The stable sort leaves entries that compare
    // equal in the order the service sent them.
    std::stable_sort(listing.begin(), listing.end(), [](const auto& a, const auto& b) {
        if (a->IsDir() != b->IsDir()) return a->IsDir();
        return CompareTextNatural(ExtractPathFileName(a->Path()), ExtractPathFileName(b->Path())) < 0;
    });
    // -1 means nothing found, and FileInfo is still null from the start of the method.
    if (listing.empty()) return -1;
    FileInfo = listing.front().get();
    return 0;
}

int TDropbox::FindNext(TDFileInfo*& FileInfo) {
    // The entry itself is the search state: its list is looked up through the back pointer and its
    // place found by address. An entry made without a list has no successor and ends in the
    // exception below.
    TDFileList* list = FileInfo ? FileInfo->List() : nullptr;
    auto it =
        list ? std::find_if(list->begin(), list->end(), [&](const auto& e) { return e.get() == FileInfo; })
             : TDFileList::iterator();
    if (!list || it == list->end()) throw EDropboxError(QStringLiteral("Such FileInfo does not exist"));
    // At the end FileInfo stays on the last entry, so the caller can still pass it to FindClose.
    if (std::next(it) == list->end()) return -1;
    FileInfo = std::next(it)->get();
    return 0;
}

TDFileInfo* TDropbox::FindFile(const QString& FileName) {
    TDFileInfo* info = nullptr;
    // Lists the whole folder of the file and compares path by path. For "docs/a.txt" the folder is
    // "docs/" and the path looked for is "/docs/a.txt", since the service's paths start with a
    // slash.
    if (FindFirst(info, ExtractPathFolder(FileName)) != 0) return nullptr;
    QString wanted = FileName;
    if (!wanted.startsWith(u'/')) wanted.prepend(u'/');
    do {
        // The entry returned belongs to the folder's listing, which stays in the cache until the
        // caller closes it.
        if (CompareTextNatural(info->Path(), wanted) == 0) return info;
    } while (FindNext(info) == 0);
    return nullptr;
}

void TDropbox::FindClose(TDFileInfo*& FileInfo) {
    if (!FileInfo) return;
    TDFileList* list = FileInfo->List();
    // Frees the whole listing, so pointers to its other entries become invalid too. An entry of
    // the delta list matches no cached listing, and then only the caller's pointer is reset.
    FFindCache.remove_if([list](const std::unique_ptr<TDFileList>& l) { return l.get() == list; });
    FileInfo = nullptr;
}

void TDropbox::ClearFindCache() {
    // Ends the life of all entries handed out by listings and single calls; entries of the delta
    // list are kept apart and survive.
    FFindCache.clear();
}

TDFileInfo* TDropbox::GetByPathName(const QString& PathName) {
    QJsonObject answer;
    if (!Call(FAPIURL + QStringLiteral("/2/files/get_metadata"),
              QJsonObject{{QStringLiteral("path"), PathName}, {QStringLiteral("include_media_info"), false}}, answer))
        return nullptr;
    // The answer is the entry itself, so it is used without unwrapping.
    return SingleEntry(answer);
}

QString TDropbox::GetDelta(const QString& Cursor) {
    // Entries obtained from GetDeltaItem for the previous delta are freed here.
    FDeltaList.clear();
    QString cursor = Cursor;
    QByteArray previous;
    QJsonObject answer;
    // An empty cursor only fetches a starting point covering the whole tree, deleted entries
    // included. That answer has no "entries", so the loop ends at once with an empty list, and the
    // cursor returned is the one to pass in next time.
    bool ok = cursor.isEmpty()
                  ? Call(FAPIURL + QStringLiteral("/2/files/list_folder/get_latest_cursor"),
                         QJsonObject{{QStringLiteral("path"), QString()},
                                     {QStringLiteral("recursive"), true},
                                     {QStringLiteral("include_deleted"), true}},
                         answer)
                  : Call(FAPIURL + QStringLiteral("/2/files/list_folder/continue"),
                         QJsonObject{{QStringLiteral("cursor"), cursor}}, answer);
    while (ok) {
        const QString next = answer.value(QStringLiteral("cursor")).toString();
        // An answer without a cursor keeps the last known one, so the caller is not thrown back to
        // the start.
        if (!next.isEmpty()) cursor = next;
        const bool more = answer.value(QStringLiteral("has_more")).toBool();
        if (!answer.contains(QStringLiteral("entries"))) break;
        for (const QJsonValue& v : answer.value(QStringLiteral("entries")).toArray())
            if (v.isObject()) TDFileInfo::CreateFromJSON(v.toObject(), &FDeltaList);
        if (!more) break;
        // Copied now, because the next call replaces the client's answer and the comparison below
        // needs both pages.
        previous = FAPI->Answer();
        ok = Call(FAPIURL + QStringLiteral("/2/files/list_folder/continue"),
                  QJsonObject{{QStringLiteral("cursor"), cursor}}, answer);
        // A page that repeats would never end.
        if (ok && FAPI->Answer() == previous) break;
    }
    return cursor;
}

TDFileInfo* TDropbox::GetDeltaItem(int Index) const {
    // The check comes before the cast to an unsigned index, where -1 would turn into a huge
    // number. The entry returned still belongs to the list.
    if (Index < 0 || Index >= int(FDeltaList.size()))
        throw EDropboxError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FDeltaList[size_t(Index)].get();
}

// --- File operations -----------------------------------------------------------------

TDFileInfo* TDropbox::CreateFolder(const QString& Path) {
    QJsonObject answer;
    if (!Call(FAPIURL + QStringLiteral("/2/files/create_folder"), QJsonObject{{QStringLiteral("path"), Path}},
              answer))
        return nullptr;
    TDFileInfo* entry = SingleEntry(answer);
    entry->FIsDir = true; // the answer carries no ".tag"
    return entry;
}

void TDropbox::Delete(TDFileInfo* Obj) {
    if (!Obj) return;
    QJsonObject answer;
    // The caller's entry is updated in place from the answer, so its pointer stays valid; when the
    // call gives no answer object it is left as it was.
    if (Call(FAPIURL + QStringLiteral("/2/files/delete_v2"),
             QJsonObject{{QStringLiteral("path"), Obj->Path()}}, answer))
        Obj->ParseJSON(answer.value(QStringLiteral("metadata")).toObject());
}

TDFileInfo* TDropbox::DeleteByPathName(const QString& PathName) {
    // The variants taking a path have no entry to update and return a new one in a listing of its
    // own, or null.
    return MetadataCall(QStringLiteral("/2/files/delete_v2"), QJsonObject{{QStringLiteral("path"), PathName}});
}

QString TDropbox::MoveTarget(const QString& Source, QString FolderPath) const {
    // The service wants the full target path, not the target folder: "/a/b.txt" moved to "/c"
    // gives "/c/b.txt", and an empty folder gives "/b.txt" in the root.
    if (!FolderPath.endsWith(u'/')) FolderPath += u'/';
    return FolderPath + ExtractPathFileName(Source);
}

void TDropbox::Move(TDFileInfo* Obj, const QString& FolderPath) {
    if (!Obj) return;
    QJsonObject answer;
    // The target is worked out from the path before the answer replaces it in the entry.
    if (Call(FAPIURL + QStringLiteral("/2/files/move_v2"),
             QJsonObject{{QStringLiteral("from_path"), Obj->Path()},
                         {QStringLiteral("to_path"), MoveTarget(Obj->Path(), FolderPath)}},
             answer))
        Obj->ParseJSON(answer.value(QStringLiteral("metadata")).toObject());
}

TDFileInfo* TDropbox::MoveByPathName(const QString& PathName, const QString& FolderPath) {
    return MetadataCall(QStringLiteral("/2/files/move_v2"),
                        QJsonObject{{QStringLiteral("from_path"), PathName},
                                    {QStringLiteral("to_path"), MoveTarget(PathName, FolderPath)}});
}

TDFileInfo* TDropbox::Copy(TDFileInfo* Obj, const QString& FolderPath) {
    if (!Obj) return nullptr;
    // A copy leaves the source entry unchanged and returns the new file as a separate entry.
    return CopyByPathName(Obj->Path(), FolderPath);
}

TDFileInfo* TDropbox::CopyByPathName(const QString& PathName, const QString& FolderPath) {
    return MetadataCall(QStringLiteral("/2/files/copy_v2"),
                        QJsonObject{{QStringLiteral("from_path"), PathName},
                                    {QStringLiteral("to_path"), MoveTarget(PathName, FolderPath)}});
}

void TDropbox::Rename(TDFileInfo* Obj, const QString& NewName) {
    if (!Obj) return;
    QJsonObject answer;
    // Renaming is a move within the same folder: "/a/b.txt" with the new name "c.txt" goes to
    // "/a/c.txt".
    if (Call(FAPIURL + QStringLiteral("/2/files/move_v2"),
             QJsonObject{{QStringLiteral("from_path"), Obj->Path()},
                         {QStringLiteral("to_path"), ExtractPathFolder(Obj->Path()) + NewName}},
             answer))
        Obj->ParseJSON(answer.value(QStringLiteral("metadata")).toObject());
}

TDFileInfo* TDropbox::RenameByPathName(const QString& PathName, const QString& NewName) {
    return MetadataCall(QStringLiteral("/2/files/move_v2"),
                        QJsonObject{{QStringLiteral("from_path"), PathName},
                                    {QStringLiteral("to_path"), ExtractPathFolder(PathName) + NewName}});
}

QString TDropbox::Share(TDFileInfo* DFile, bool ShortURL) {
    // An empty text stands for no link, both for a null entry and for a call without an answer
    // object.
    if (!DFile) return {};
    QJsonObject answer;
    if (!Call(FAPIURL + QStringLiteral("/2/sharing/create_shared_link"),
              QJsonObject{{QStringLiteral("path"), DFile->Path()}, {QStringLiteral("short_url"), ShortURL}}, answer))
        return {};
    return answer.value(QStringLiteral("url")).toString();
}

// --- Transfers -----------------------------------------------------------------------

bool TDropbox::HTTPWorkBegin(bool Writing, qint64 WorkCountMax) {
    bool cancel = false;
    if (Writing && OnUploadProgress) {
        // In a chunked upload the figures cover the whole file, so the handler sees one running
        // transfer and not a new one for each chunk.
        FUploadTotal = FChunking ? FChunkedUploadTotal : WorkCountMax;
        FUploadCount = FChunking ? FChunkedUploadCount : 0;
        OnUploadProgress(FUploadCount, FUploadTotal, cancel);
    } else if (!Writing && OnDownloadProgress && !FChunking) {
        FDownloadTotal = WorkCountMax;
        FDownloadCount = 0;
        OnDownloadProgress(0, FDownloadTotal, cancel);
    }
    // The flag is only ever set here, never cleared, so a cancel is not lost when a later handler
    // call leaves its own value false. Each transfer clears it before it starts.
    if (cancel) FUserCancelled = true;
    return !FUserCancelled;
}

bool TDropbox::HTTPWork(bool Writing, qint64 WorkCount) {
    bool cancel = false;
    if (Writing && OnUploadProgress) {
        // The frame adds the chunk's offset already.
        FUploadCount = WorkCount;
        // The total is the one stored by HTTPWorkBegin, which therefore has to run first.
        OnUploadProgress(FUploadCount, FUploadTotal, cancel);
    } else if (!Writing && OnDownloadProgress && !FChunking) {
        FDownloadCount = WorkCount;
        OnDownloadProgress(FDownloadCount, FDownloadTotal, cancel);
    }
    if (cancel) FUserCancelled = true;
    return !FUserCancelled;
}

TDFileInfo* TDropbox::Download(TDFileInfo* DFile, QIODevice& Stream) {
    if (!DFile) throw EDropboxError(QStringLiteral("Such FileInfo does not exist"));
    return DownloadByPathName(DFile->Path(), Stream);
}

TDFileInfo* TDropbox::DownloadByPathName(const QString& PathName, QIODevice& Stream) {
    // Old content goes first, so a shorter file does not leave the end of the previous one behind
    // it.
    DbxTruncate(Stream);
    TWebAPIClient::TRequest request;
    request.Method = "POST";
    request.URL = FContentURL + QStringLiteral("/2/files/download");
    // The path travels in a header as ASCII JSON, and the request has no body.
    request.Headers = {{"Connection", "close"},
                       {"Content-Type", ""},
                       {"Dropbox-API-Arg", ASCIIJSON(QJsonObject{{QStringLiteral("path"), PathName}})}};
    request.Output = &Stream;
    FUserCancelled = false;
    bool begun = false;
    THTTPClient& http = FAPI->HTTP();
    // Returning true lets the transfer go on and false stops it. The start is reported with the
    // first block, because the total size is not known before the answer begins.
    const auto progress = [this, &begun, &http](qint64 Received, qint64 Total) {
        // The body of an error answer is no progress of the file.
        if (http.StatusLine().split(' ').value(1) != "200") return true;
        if (!begun) {
            begun = true;
            if (!HTTPWorkBegin(false, Total)) return false;
        }
        return HTTPWork(false, Received);
    };
    // The progress function refers to locals of this method. Clearing it in a destructor removes
    // it on every way out, exceptions included, before those locals are gone.
    struct TDetach {
        THTTPClient& HTTP;
        ~TDetach() { HTTP.ReceiveProgress = nullptr; }
    } detach{http};
    bool retried = false;
    for (;;) {
        http.ReceiveProgress = nullptr; // the token's answer is no progress either
        if (FAPI->AccessToken.isEmpty()) Authorize();
        // A repeated attempt reports its own start again, with the count back at 0.
        begun = false;
        http.ReceiveProgress = progress;
        int status = 0;
        try {
            status = FAPI->Send(request);
        } catch (const EVexaError&) {
            DbxRethrowTransfer(FUserCancelled);
        }
        if (status == 200) {
            // A cancel given with the last block can come too late to stop the transfer, so it is
            // checked once more after a successful end.
            if (FUserCancelled) throw EDropboxError(DbxCancelled);
            // The body is the file's content, so the service puts the file's information into this
            // header.
            const QJsonDocument doc = QJsonDocument::fromJson(FAPI->AnswerHeader("Dropbox-API-Result"));
            if (!doc.isObject()) throw EDropboxError(QStringLiteral("Dropbox sent no file information"));
            return SingleEntry(doc.object());
        }
        // An error answer went into the stream: read it back, then empty it.
        QByteArray body;
        // Reading is capped, as an error text needs no more than the largest normal answer.
        if (Stream.seek(0)) body = Stream.read(TWebAPIClient::MaxAnswerSize);
        DbxTruncate(Stream);
        if (status == 401 && !retried) {
            // An empty token makes the start of the loop authorise again; the stream has been
            // emptied, so the second attempt writes from the beginning.
            FAPI->AccessToken.clear();
            retried = true;
            continue;
        }
        if (status == 409) RaiseAPIError(body);
        throw EDropboxProtocolError(status, body);
    }
}

TDFileInfo* TDropbox::Upload(QIODevice& Stream, const QString& PathName) {
    // A closed stream is opened here; one that is already open is used with its mode as it is, and
    // Call rewinds it.
    if (!Stream.isOpen() && !Stream.open(QIODevice::ReadOnly))
        throw EDropboxError(QStringLiteral("Stream can not be read"));
    const qint64 total = Stream.size();
    // Refused before anything is read or sent.
    if (total >= MaxUploadSize)
        throw EDropboxError(QStringLiteral("Dropbox API does not allow to upload files larger than 150MB"));
    FUserCancelled = false;
    // Sets the total that HTTPWork reports later, and gives the handler a chance to cancel before
    // anything is sent.
    if (!HTTPWorkBegin(true, total)) throw EDropboxError(DbxCancelled);
    // An existing file at the path is replaced, and the name is not changed to avoid a clash.
    const QByteArray arg = ASCIIJSON(QJsonObject{{QStringLiteral("path"), PathName},
                                                 {QStringLiteral("mode"), QStringLiteral("overwrite")},
                                                 {QStringLiteral("autorename"), false},
                                                 {QStringLiteral("mute"), false}});
    QJsonObject answer;
    bool ok = false;
    try {
        ok = Call(FContentURL + QStringLiteral("/2/files/upload"), arg, Stream, total, answer);
    } catch (const EDropboxError&) {
        throw;
    } catch (const EVexaError&) {
        DbxRethrowTransfer(FUserCancelled);
    }
    return ok ? SingleEntry(answer) : nullptr;
}

TDFileInfo* TDropbox::UploadChunked(QIODevice* Stream, const QString& PathName, qint64 ChunkSize) {
    if (!Stream) throw EDropboxError(QStringLiteral("Stream can not be nil"));
    // Each chunk is a request of its own, so the limit applies to the chunk and not to the file.
    if (ChunkSize >= MaxUploadSize)
        throw EDropboxError(QStringLiteral("Dropbox API does not allow chunks larger than 150MB"));
    if (ChunkSize <= 0) throw EDropboxError(QStringLiteral("Invalid chunk size"));
    if (!Stream->isOpen() && !Stream->open(QIODevice::ReadOnly))
        throw EDropboxError(QStringLiteral("Stream can not be read"));
    const qint64 size = Stream->size();
    // With size 0 there is no chunk to start a session with, so the plain upload does the work.
    if (size == 0) return Upload(*Stream, PathName);

    QString session;
    // A session left over from a failed upload to the same path is taken up again; with several,
    // the last one in the list wins.
    for (const auto& pair : FChunkedUploads)
        if (pair.second == PathName) session = pair.first;
    // A 64-bit offset: files of 4 GiB and more go up too.
    qint64 offset = 0;
    // Resets the shared chunk figures on every way out; if FChunking stayed true, later downloads
    // would report no progress.
    struct TReset {
        TDropbox& D;
        ~TReset() {
            D.FChunkedUploadTotal = D.FChunkedUploadCount = 0;
            D.FChunking = false;
        }
    } reset{*this};
    FChunking = true;
    FUserCancelled = false;
    // HTTPWorkBegin reads these two fields while FChunking is set, so they must be filled before
    // it is called.
    FChunkedUploadTotal = size;
    FChunkedUploadCount = 0;
    if (!HTTPWorkBegin(true, size)) throw EDropboxError(DbxCancelled);
    bool retried = false;
    // One request per turn, chosen from session and offset alone. With size 10 and chunks of 4
    // that is a start with 4 bytes, an append of 4 at offset 4, an append of 2 at offset 8 and a
    // finish at offset 10 without content.
    for (;;) {
        if (FAPI->AccessToken.isEmpty()) Authorize();
        qint64 chunk = 0;
        // A resumed session begins at offset 0 with an empty chunk. This append is a question: the
        // service refuses it and names the offset it has reached, and the upload goes on from
        // there.
        if (offset < size && (session.isEmpty() || offset > 0)) chunk = qMin(ChunkSize, size - offset);
        FChunkedUploadTotal = size;
        FChunkedUploadCount = offset;
        FUserCancelled = false;
        TWebAPIClient::TRequest request;
        request.Method = "POST";
        request.Headers = {{"Connection", "close"}, {"Content-Type", "application/octet-stream"}};
        enum { Start, Append, Finish } kind;
        if (offset == 0 && session.isEmpty()) {
            kind = Start;
            request.URL = FContentURL + QStringLiteral("/2/files/upload_session/start");
        } else if (offset < size) {
            kind = Append;
            request.URL = FContentURL + QStringLiteral("/2/files/upload_session/append");
            request.Headers.push_back({"Dropbox-API-Arg", "{\"session_id\": \"" + session.toUtf8() +
                                                              "\", \"offset\": " + QByteArray::number(offset) + "}"});
        } else {
            kind = Finish;
            request.URL = FContentURL + QStringLiteral("/2/files/upload_session/finish");
            // The offset goes in as a JSON number; a double holds it exactly up to 2^53.
            const QJsonObject arg{
                {QStringLiteral("cursor"),
                 QJsonObject{{QStringLiteral("session_id"), session}, {QStringLiteral("offset"), double(offset)}}},
                {QStringLiteral("commit"), QJsonObject{{QStringLiteral("path"), PathName},
                                                       {QStringLiteral("mode"), QStringLiteral("overwrite")},
                                                       {QStringLiteral("autorename"), false},
                                                       {QStringLiteral("mute"), false}}}};
            request.Headers.push_back({"Dropbox-API-Arg", ASCIIJSON(arg)});
        }
        // Declared outside the branch because the request keeps a pointer to it until Send has
        // finished.
        QBuffer empty;
        if (chunk > 0) {
            // Placed anew on every turn, so a chunk repeated after a token renewal or a corrected
            // offset is read from the right position.
            if (!Stream->seek(offset)) throw EDropboxError(QStringLiteral("Stream can not be read"));
            request.Source = Stream;
            request.SourceSize = chunk;
            request.ReportProgress = true;
            // Lets the reported count run over the whole file: 2 bytes sent of the chunk at offset
            // 4 are reported as 6.
            request.ProgressOffset = offset;
            request.ProgressTotal = size;
        } else {
            empty.open(QIODevice::ReadOnly);
            request.Source = &empty;
            request.SourceSize = 0;
        }
        int status = 0;
        try {
            status = FAPI->Send(request);
        } catch (const EVexaError&) {
            DbxRethrowTransfer(FUserCancelled);
        }
        if (status == 200) {
            // The single repeat is allowed per step, so a long upload survives several expired
            // tokens as long as there is progress between them.
            retried = false;
            const QJsonDocument doc = QJsonDocument::fromJson(FAPI->Answer());
            if (kind == Start) {
                session = doc.object().value(QStringLiteral("session_id")).toString();
                if (session.isEmpty()) throw EDropboxError(QStringLiteral("Invalid server response"));
                // The start request already carried the first chunk.
                offset = chunk;
                // Remembered at once, so that a failure in any later step can be resumed by
                // another call for the same path.
                FChunkedUploads.append({session, PathName});
            } else if (kind == Append) {
                offset += chunk;
            } else {
                // The session is used up. Were it kept, the next upload to this path would try to
                // resume it.
                FChunkedUploads.removeIf([&](const QPair<QString, QString>& p) { return p.first == session; });
                if (!doc.isObject()) return nullptr;
                return SingleEntry(doc.object());
            }
            continue;
        }
        if (status >= 200 && status <= 299) return nullptr;
        const QByteArray body = FAPI->Answer();
        if (status == 409 && !retried) {
            const QJsonDocument doc = QJsonDocument::fromJson(body);
            if (!doc.isObject()) throw EDropboxProtocolError(status, body);
            if (!doc.object().contains(QStringLiteral("error"))) RaiseAPIError(body);
            QJsonObject error = doc.object().value(QStringLiteral("error")).toObject();
            QString tag = error.value(QStringLiteral(".tag")).toString();
            // The finish reports its session's state under "lookup_failed".
            if (tag == QLatin1String("lookup_failed")) {
                error = error.value(QStringLiteral("lookup_failed")).toObject();
                tag = error.value(QStringLiteral(".tag")).toString();
            }
            if (tag == QLatin1String("incorrect_offset")) {
                const double correct = error.value(QStringLiteral("correct_offset")).toDouble(-1);
                // An offset beyond the end cannot be continued from, for instance when the session
                // holds more bytes than the stream now has.
                if (correct < 0 || correct > double(size)) RaiseAPIError(body);
                // Continues where the service says it stands, forward after a resumed start or
                // back after a lost chunk.
                offset = qint64(correct);
                retried = true;
                continue;
            }
            // The service no longer accepts this session. It is forgotten so that the next call
            // starts a new one; this call still ends with the error.
            if (tag == QLatin1String("not_found") || tag == QLatin1String("closed")) {
                FChunkedUploads.removeIf([&](const QPair<QString, QString>& p) { return p.first == session; });
                session.clear();
                offset = 0;
            }
            RaiseAPIError(body);
        }
        // The offset has not moved, so after the renewal the same step is sent again.
        if (status == 401 && !retried) {
            FAPI->AccessToken.clear();
            retried = true;
            continue;
        }
        // Reached by a 409 whose one repeat has been spent, which ends the upload with the
        // service's own summary.
        if (status == 409) RaiseAPIError(body);
        throw EDropboxProtocolError(status, body);
    }
}
