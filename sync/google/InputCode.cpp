#include "sync/google/InputCode.h"

#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/transfer/MailOAuth.h"

namespace {

bool GIHas(TItemTypes Types, TItemType Type) {
    return (Types & ItemTypeBit(Type)) != 0;
}

} // namespace

bool GoogleScopeSufficient(const QString& Scope, TItemTypes Types) {
    const QString api = QStringLiteral("https://www.googleapis.com/auth/");
    const auto holds = [&](const char* name) { return Scope.contains(api + QLatin1String(name)); };
    if (GIHas(Types, itTask) && !holds("calendar")) return false;
    if (GIHas(Types, itToDo) && !holds("tasks")) return false;
    if ((GIHas(Types, itNote) || GIHas(Types, itPassEntry)) && !holds("drive")) return false;
    if (GIHas(Types, itContact) && !holds("contacts")) return false;
    return holds("userinfo.email");
}

void TInputCode::InputCode() {
    if (!ThreadParam) return;
    const TItemTypes types = ThreadParam->ItemTypes();
    const QString url = GoogleAuthURL(GIHas(types, itTask), GIHas(types, itToDo),
                                      GIHas(types, itNote) || GIHas(types, itPassEntry), GIHas(types, itContact),
                                      false);
    const QString code = GoogleBrowserAuthCode(url);
    if (code.isEmpty()) return;
    QString access, refresh;
    if (!GoogleGetTokens(code, access, refresh)) return;
    if (!LastGoogleTokenScope.isEmpty() && !GoogleScopeSufficient(LastGoogleTokenScope, types)) {
        ShowMessageBox(GetLangStr(4320), GetLangStr(80), MB_OK | MB_ICONERROR);
        return;
    }
    ThreadParam->Params().SetValue(QStringLiteral("AccessToken"), access);
    // Google leaves the refresh token out when the account granted this
    // client before; the one the profile holds stays valid then.
    if (!refresh.isEmpty() || ThreadParam->Params().Values(QStringLiteral("RefreshToken")).isEmpty())
        ThreadParam->Params().SetValue(QStringLiteral("RefreshToken"), refresh);
}
