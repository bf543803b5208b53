#include "ai/host/AIHostConnections.h"

#include "ai/host/AIHostLog.h"
#include "ai/server/AIUsers.h"
#include "core/db/client/IBError.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Upgrade.h"
#include "core/settings/ActionLog.h"

namespace {

constexpr int NoPermissionCode = 335544352;     // no permission for an access
constexpr int MetadataUpdateFailed = 335544351; // the first code of a refused GRANT

// The current login may not grant: it lacks a right the statement needs, or
// (a GRANT by a login that is not the objects' owner) the grant option.
bool IsNoPermission(const EIBError& e) {
    if (dynamic_cast<const EIBInterBaseRoleError*>(&e) || e.IBErrorCode() == NoPermissionCode) return true;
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
        AIHostLog(QStringLiteral("AI user: the missing privileges could not be granted (%1)")
                      .arg(CurrentExceptionClassName()));
    }
    return 0;
}

void InstallAIHostTopUpGrants() {
    SetTopUpAIUserGrantsHook([](TDatabase& database) { return AIHostTopUpGrants(*database.DB()); });
}
