#include "sync/outlook/MAPISession.h"

#include "core/platform/VexaError.h"
#include "sync/outlook/MAPIProps.h"

#include <QCoreApplication>
#include <QThread>
#include <mutex>

namespace {

constexpr quint32 SharedLogonFlags = MAPI_EXTENDED | MAPI_NEW_SESSION | MAPI_NO_MAIL; // 0x8022
constexpr quint32 DefaultLogonFlags =
    MAPI_EXTENDED | MAPI_USE_DEFAULT | MAPI_ALLOW_OTHERS | MAPI_NO_MAIL; // 0x8068

struct TModuleState {
    std::recursive_mutex Lock;
    QString DLLPath;
    std::shared_ptr<TMAPIProvider> Library;
    std::shared_ptr<IProfAdmin> ProfAdmin;
    std::shared_ptr<IMAPISession> Session;
    QString ProfileName;
    int Count = 0;
};

TModuleState& State() {
    static TModuleState s;
    return s;
}

using Guard = std::lock_guard<std::recursive_mutex>;

// The rows of a store table of a session of its own, logged off on every way out.
void ListStores(const QString& ProfileName, quint32 Flags, const TSPropTagArray& Columns,
                const std::function<void(const TSRow&)>& OnRow) {
    std::shared_ptr<TMAPIProvider> library = State().Library;
    if (!library) return;
    std::shared_ptr<IMAPISession> session;
    CheckMAPI(library->MAPILogonEx(ProfileName, Flags, session));
    struct LogOff {
        std::shared_ptr<IMAPISession>& S;
        ~LogOff() {
            if (S) S->Logoff();
        }
    } logOff{session};
    std::shared_ptr<IMAPITable> table;
    CheckMAPI(session->GetMsgStoresTable(table), session);
    CheckMAPI(table->SetColumns(Columns));
    quint32 count = 0;
    CheckMAPI(table->GetRowCount(count));
    if (!count) return;
    TSRowSet rows;
    CheckMAPI(table->QueryRows(qint32(count), rows));
    for (const TSRow& row : rows)
        OnRow(row);
    FreeRowSet(rows);
}

} // namespace

bool LoadMAPI() {
    Guard g(State().Lock);
    if (State().Library) return true;
    State().Library = RegisteredMAPIProvider();
    return bool(State().Library);
}

void UnloadMAPI() {
    Guard g(State().Lock);
    State().Library.reset();
}

QString GetOutlookMAPIPath() {
    return {};
}

void MAPILogOn(const QString& ProfileName) {
    TModuleState& s = State();
    Guard g(s.Lock);
    if (s.Count == 0) {
        if (!LoadMAPI())
            throw EOSError(2, QStringLiteral("No message-store provider is available.\r\n") + s.DLLPath);
        s.Library->MAPIInitialize();
        if (!s.ProfAdmin) s.Library->MAPIAdminProfiles(s.ProfAdmin);
        if (s.ProfAdmin && !s.Session) {
            s.ProfileName = ProfileName;
            if (!ProfileName.isEmpty()) {
                const HRESULT created = s.ProfAdmin->CreateProfile(ProfileName);
                if (created != MAPI_E_NO_ACCESS) CheckMAPI(created, s.ProfAdmin);
                std::shared_ptr<IMAPISession> session;
                HRESULT hr = s.Library->MAPILogonEx(ProfileName, SharedLogonFlags, session);
                if (hr == MAPI_E_CALL_FAILED)
                    hr = s.Library->MAPILogonEx(ProfileName, SharedLogonFlags, session);
                CheckMAPI(hr);
                s.Session = session;
            }
        }
    }
    ++s.Count;
}

void MAPILogOff(bool DeleteProfile) {
    TModuleState& s = State();
    Guard g(s.Lock);
    if (--s.Count > 0) return;
    if (s.Count < 0) s.Count = 0;
    if (s.Session) {
        CheckMAPI(s.Session->Logoff(), s.Session);
        s.Session.reset();
    }
    if (DeleteProfile && s.ProfAdmin && !s.ProfileName.isEmpty()) s.ProfAdmin->DeleteProfile(s.ProfileName);
    s.ProfileName.clear();
    s.ProfAdmin.reset();
    if (s.Library) s.Library->MAPIUninitialize();
    UnloadMAPI();
}

int MAPILogOnCount() {
    Guard g(State().Lock);
    return State().Count;
}

void ListMAPIProfiles(QStringList& List, int& DefaultIndex) {
    Guard g(State().Lock);
    DefaultIndex = -1;
    List.clear();
    std::shared_ptr<IProfAdmin> admin = State().ProfAdmin;
    if (!admin) return;
    std::shared_ptr<IMAPITable> table;
    CheckMAPI(admin->GetProfileTable(table), admin);
    CheckMAPI(table->SetColumns({PR_DISPLAY_NAME_A, PR_DEFAULT_PROFILE}));
    quint32 count = 0;
    CheckMAPI(table->GetRowCount(count));
    if (!count) return;
    TSRowSet rows;
    CheckMAPI(table->QueryRows(qint32(count), rows));
    for (size_t i = 0; i < rows.size(); ++i) {
        List.append(MAPIFromAnsi(PropValueToStr(rows[i][0])));
        if (BoolColumnSet(rows[i][1])) DefaultIndex = int(i);
    }
}

void ListProfileStores(const QString& ProfileName, QStringList& List, int& DefaultIndex) {
    Guard g(State().Lock);
    DefaultIndex = -1;
    List.clear();
    try {
        ListStores(ProfileName, SharedLogonFlags, {PR_DISPLAY_NAME_W, PR_DEFAULT_STORE},
                   [&](const TSRow& row) {
                       List.append(PropValueToWideStr(row[0]));
                       if (BoolColumnSet(row[1])) DefaultIndex = int(List.size()) - 1;
                   });
    } catch (const std::exception&) {
        // The dialogs list what could be read.
    }
}

void ListDefaultStores(QStringList& List, int& DefaultIndex, bool WithNames) {
    Guard g(State().Lock);
    DefaultIndex = -1;
    List.clear();
    try {
        ListStores(QString(), DefaultLogonFlags, {PR_ENTRYID, PR_DEFAULT_STORE, PR_DISPLAY_NAME_W},
                   [&](const TSRow& row) {
                       const QString path = HexLastWideStr(BinToHex(row[0].Bytes)).trimmed();
                       if (path.isEmpty() || path.toLower().endsWith(QLatin1String(".ost"))) return;
                       List.append(WithNames
                                       ? PropValueToWideStr(row[2]) + QStringLiteral("  (") + path + u')'
                                       : path);
                       if (BoolColumnSet(row[1])) DefaultIndex = int(List.size()) - 1;
                   });
    } catch (const std::exception&) {
    }
}

QString DefaultStorePath() {
    QStringList list;
    int index = -1;
    ListDefaultStores(list, index, false);
    return index >= 0 ? list.at(index) : QString();
}

std::shared_ptr<IMAPISession> MAPISession() {
    Guard g(State().Lock);
    return State().Session;
}

std::shared_ptr<IProfAdmin> MAPIProfAdmin() {
    Guard g(State().Lock);
    return State().ProfAdmin;
}

HRESULT MAPILogonEx(const QString& ProfileName, quint32 Flags, std::shared_ptr<IMAPISession>& Session) {
    Guard g(State().Lock);
    if (!State().Library) return MAPI_E_CALL_FAILED;
    return State().Library->MAPILogonEx(ProfileName, Flags, Session);
}

void ProcessUIEvents() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
}
