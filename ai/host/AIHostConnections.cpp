/*
 * Opens further connections to the main database from one copied description of it, and tops up
 * the AI login's rights through a hook of the database layer. AIHostSourceOf captures the
 * database's name, parameters, data password and cipher, and the connection objects that open by
 * themselves keep a copy. Opening has a fixed order: the parameters go into the object's own TDB,
 * then OpenFromSource opens it and arms field encryption. TAIHostUserConnector does the same with
 * another login and hands the open TDB to a TAIHostUserConnection. The connection destructors
 * close the TDB first and then clear its parameters, which hold sign-in data.
 */
#include "ai/host/AIHostConnections.h"

#include "ai/host/AIHostLog.h"
#include "ai/host/AISettings.h"
#include "ai/server/AIUsers.h"
#include "core/db/ColumnCrypto.h"
#include "core/db/DB.h"
#include "core/db/client/IBError.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Upgrade.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"

#include <QFileInfo>
#include <cstring>

namespace {

constexpr int NoPermissionCode = 335544352;     // no permission for an access
constexpr int MetadataUpdateFailed = 335544351; // the first code of a refused GRANT

// The current login may not grant: it lacks a right the statement needs, or
// (a GRANT by a login that is not the objects' owner) the grant option.
bool IsNoPermission(const EIBError& e) {
    // The role error counts by its class, whatever code it carries.
    if (dynamic_cast<const EIBInterBaseRoleError*>(&e) || e.IBErrorCode() == NoPermissionCode) return true;
    // This code alone is too broad, so the message must also name the grant option; other refused
    // GRANTs still reach the log.
    return e.IBErrorCode() == MetadataUpdateFailed &&
           e.Message().contains(QLatin1String("grant option"), Qt::CaseInsensitive);
}

} // namespace

int AIHostTopUpGrants(TIBDatabase& Database) {
    try {
        TAIUsers users(&Database, std::make_shared<TAIUserGrants>());
        const int granted = users.TopUpGrants();
        if (granted > 0)
            AIHostLog(QStringLiteral("AI user: %1 missing privileges granted on opening the database")
                          .arg(granted));
        return granted;
    } catch (const EIBError& e) {
        if (!IsNoPermission(e))
            AIHostLog(QStringLiteral("AI user: the missing privileges could not be granted (%1)")
                          .arg(CurrentExceptionClassName()));
    } catch (...) {
        // Errors of other kinds carry no database code to judge by, so they are logged without
        // exception.
        AIHostLog(QStringLiteral("AI user: the missing privileges could not be granted (%1)")
                      .arg(CurrentExceptionClassName()));
    }
    return 0;
}

void InstallAIHostTopUpGrants() {
    // The lambda captures nothing, so the hook depends on no object's lifetime.
    SetTopUpAIUserGrantsHook([](TDatabase& database) { return AIHostTopUpGrants(*database.DB()); });
}

void AIWipe(QString& Text) {
    // Only a buffer of its own is written to: data() on a shared one would
    // copy it first and leave the shared text as it was.
    if (!Text.isEmpty() && !Text.isDetached()) {
        Text = QString();
        return;
    }
    // Size() counts 16-bit characters, not bytes: a password of 8 characters needs 16 bytes
    // cleared.
    if (!Text.isEmpty()) std::memset(static_cast<void*>(Text.data()), 0, size_t(Text.size()) * sizeof(QChar));
    Text = QString();
}

void AIWipe(QByteArray& Bytes) {
    if (!Bytes.isEmpty() && !Bytes.isDetached()) {
        Bytes = QByteArray();
        return;
    }
    if (!Bytes.isEmpty()) std::memset(Bytes.data(), 0, size_t(Bytes.size()));
    Bytes = QByteArray();
}

TAIHostSource::~TAIHostSource() {
    Wipe();
}

// Copies of a source share their buffers through Qt's implicit sharing, so an earlier copy only
// lets go and the last holder does the zeroing. The database name and the cipher stay. Calling it
// twice is harmless, as empty values are skipped.
void TAIHostSource::Wipe() {
    AIWipe(DBParams);
    AIWipe(DataPassword);
}

TAIHostSource AIHostSourceOf(TDB& DB) {
    TAIHostSource s;
    s.DatabaseName = DB.DatabaseName();
    // SetParams splits at the same newline, so the two must change together.
    s.DBParams = DB.DBParams().Lines().join(u'\n');
    s.DataPassword = DB.Password();
    s.CryptoAlg = quint8(DB.CryptoAlg());
    return s;
}

namespace {

void SetParams(TDB& DB, const QString& Params) {
    DB.DBParams().Assign(Params.split(u'\n', Qt::SkipEmptyParts));
}

// Opens DB as the source says and arms its field encryption; closes it
// again when arming fails.
void OpenFromSource(TDB& DB, const TAIHostSource& Source) {
    // The parameters must be in DB before this call, because the login is taken from them.
    DB.Open(Source.DatabaseName);
    try {
        DB.SetPassword(Source.DataPassword, TABSCryptoAlgorithm(Source.CryptoAlg));
    } catch (...) {
        // Without this, a connection with unarmed encryption would stay open, and the next
        // TAIHostConnection::Open would see it connected and return as if all were well.
        DB.Close();
        throw;
    }
}

} // namespace

TAIHostConnection::TAIHostConnection(const TAIHostSource& Source)
    : FSource(Source), FDB(std::make_unique<TDB>()) {}
TAIHostConnection::~TAIHostConnection() {
    FDB->Close();
    FDB->DBParams().Clear();
}

void TAIHostConnection::Open() {
    // A repeated call keeps the live connection; after Close the next call builds it anew from
    // FSource.
    if (FDB->Connected()) return;
    SetParams(*FDB, FSource.DBParams);
    OpenFromSource(*FDB, FSource);
}

void TAIHostConnection::Close() {
    if (FDB->Connected()) FDB->Close();
}

TAIHostMailConnection::TAIHostMailConnection(const TAIHostSource& Source)
    : FSource(Source), FDB(std::make_unique<TDB>()) {}
TAIHostMailConnection::~TAIHostMailConnection() {
    FDB->Close();
    FDB->DBParams().Clear();
}

void TAIHostMailConnection::RunWithMailDB(const std::function<void(TDB& MailDB)>& Routine) {
    // The object passes itself as the call to run, and Routine works on this object's own TDB.
    AIMailCallRun(*this, [&] { Routine(*FDB); });
}

void TAIHostMailConnection::Open() {
    // Unlike TAIHostConnection::Open, an open connection is not reused here: it counts as another
    // call still in progress.
    if (FDB->Connected())
        throw EInvalidOperation(QStringLiteral("A call is running on the mail connection."));
    SetParams(*FDB, FSource.DBParams);
    OpenFromSource(*FDB, FSource);
}

void TAIHostMailConnection::BeginCall() {
    FDB->AIBeginCall();
}
void TAIHostMailConnection::EndCall() {
    FDB->AIEndCall();
}
void TAIHostMailConnection::Close() {
    if (FDB->Connected()) FDB->Close();
}

// DB must not be null, since the destructor uses it unchecked. No source is kept, so this object
// cannot open the database again.
TAIHostUserConnection::TAIHostUserConnection(std::unique_ptr<TDB> DB) : FDB(std::move(DB)) {}
TAIHostUserConnection::~TAIHostUserConnection() {
    FDB->Close();
    FDB->DBParams().Clear();
}

void TAIHostUserConnection::BeginCall(qint32 IdUser) {
    AIBeginDomainCall(FDB.get(), IdUser);
}
void TAIHostUserConnection::EndCall() {
    AIEndDomainCall(*FDB);
}
TIBTransaction* TAIHostUserConnection::ReadTransaction() {
    return FDB->AIReadTransaction();
}
TIBTransaction* TAIHostUserConnection::WriteTransaction() {
    return FDB->AIWriteTransaction();
}
std::vector<qint64> TAIHostUserConnection::CreatedIDs() {
    return AICreatedItemIds(*FDB);
}

std::shared_ptr<IAIUserConnection> TAIHostUserConnector::Open(const QString& UserName,
                                                              const QString& Password) {
    QString login = UserName;
    QString password = Password;
    auto db = std::make_unique<TDB>();
    try {
        // The owner's parameters come first and the two login values replace theirs; the other way
        // round the owner's login would be put back.
        SetParams(*db, FSource.DBParams);
        db->DBParams().SetValue(QStringLiteral("User_Name"), login);
        db->DBParams().SetValue(QStringLiteral("Password"), password);
        AIWipe(password);
        AIWipe(login);
        OpenFromSource(*db, FSource);
    } catch (...) {
        // The failure may have come before the wipes above, so they are repeated; on emptied texts
        // they do nothing.
        AIWipe(password);
        AIWipe(login);
        // No TAIHostUserConnection exists yet to clear the parameters in its destructor, so it is
        // done here.
        db->DBParams().Clear();
        throw;
    }
    db->SetNetworkDB(true);
    // Both masks get all 64 bits set, which makes new records public.
    db->SetNewItemAccess(~quint64(0), ~quint64(0));
    return std::make_shared<TAIHostUserConnection>(std::move(db));
}

QString AIConnectorMinimum(const QString& ProgramFolder) {
    const QString folder = ProgramFolder.isEmpty() ? RunningProgramDir() : ProgramFolder;
    // No separator is added: "/opt/vexa/" finds "/opt/vexa/vexa-mcp", while "/opt/vexa" would look
    // for "/opt/vexavexa-mcp". A folder of that name does not count.
    return QFileInfo(folder + QStringLiteral("vexa-mcp")).isFile() ? QStringLiteral("1.0.0") : QString();
}

QString TAIHostDays::UsedDay() {
    return AIReadSettings().StatsUsedDay;
}

bool TAIHostDays::SetUsedDay(const QString& Day) {
    return WriteSettingString(QStringLiteral("AI"), QStringLiteral("StatsUsedDay"), Day);
}
