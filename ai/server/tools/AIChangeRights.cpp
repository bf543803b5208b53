/*
 * Decides whether the AI user may write to an existing record, and throws if not. The user's own
 * row is read first and turned into an access preset; under the assistant preset a second query
 * then looks up the record's creator. The record's own read-only verdict is tested last. A normal
 * return means the change may go on.
 */
#include "ai/server/tools/AIChangeRights.h"

#include "ai/server/AIToolContext.h"
#include "ai/server/AIToolErrors.h"
#include "ai/server/AIUsers.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBXSQLVAR.h"

namespace {

TAIUserAccess CallUserAccess(TAIToolContext& Context) {
    TIBSQL& Q = Context.SQL(QStringLiteral(
        "select IDUSER,USERMASK,READACCESSMASK,WRITEACCESSMASK,FULLACCESS,EDITCATEGORY,EDITCONTFIELD,EDITNOTEICON "
        "from USERS where NAME = USER /*$NoCr*/"));
    Q.ExecQuery();
    if (Q.Eof()) {
        Q.Close();
        throw EAIToolError(QStringLiteral("internal"), QStringLiteral("The AI user was not found."));
    }
    TAIUserInfo User;
    User.IdUser = Q.Fields(0).AsInteger();
    User.UserMask = Q.Fields(1).AsInt64();
    User.ReadAccessMask = Q.Fields(2).AsInt64();
    User.WriteAccessMask = Q.Fields(3).AsInt64();
    User.FullAccess = Q.Fields(4).AsInteger() == 1;
    User.EditCategory = Q.Fields(5).AsInteger() == 1;
    User.EditContField = Q.Fields(6).AsInteger() == 1;
    User.EditNoteIcon = Q.Fields(7).AsInteger() == 1;
    Q.Close();
    // The row was found by the connection's login name, so its id must agree with the context's;
    // otherwise the masks would belong to another user.
    if (User.IdUser != Context.IdUser())
        throw EAIToolError(QStringLiteral("internal"), QStringLiteral("The AI user row does not match the connection."));
    return AIUserAccessOf(User);
}

} // namespace

void AIRequireChangeRight(TAIToolContext& Context, const TAIChangeTarget& Target) {
    if (CallUserAccess(Context) == auaAssistant) {
        TIBSQL& Q = Context.SQL(Target.CreatorQuery);
        Q.ParamByName(QStringLiteral("ID")).SetAsInt64(Target.Id);
        Q.ExecQuery();
        // A missing record, a null creator and a foreign creator all count as not own, so each is
        // refused.
        const bool Own = !Q.Eof() && !Q.Fields(0).IsNull() && Q.Fields(0).AsInteger() == Context.IdUser();
        Q.Close();
        if (!Own)
            throw EAIToolError(QStringLiteral("permission_denied"),
                               QStringLiteral("The Assistant preset lets the AI assistant change only items it created "
                                              "itself, and this %1 was not created by the AI assistant.")
                                   .arg(Target.Noun));
    }
    // Having created the record is not enough: the assistant preset must pass this test too.
    if (Target.RightsReadOnly)
        throw EAIToolError(QStringLiteral("permission_denied"),
                           QStringLiteral("This AI user is not allowed to change this record: its access rights in "
                                          "Vexa do not let the AI user write to it."));
}
