/*
 * Keeps sync profiles as objects loaded from ThreadView rows and written back only when changed.
 * Setters and edits of the Params lines go through Stamp, which renews LastChanged and sets
 * FModified, the flag Store checks first. Passwords and tokens live in one of two places: in the
 * row itself when the database has a data password, otherwise in the secret store, with the row
 * holding blanked entries that loading fills in again. The list owns its profiles and supplies the
 * connection, the secret file name and the database login they need. Deleting a profile also stops
 * its thread and removes the calendars, categories and lists its Params name.
 */
#include "core/items/SyncProfile.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Modules.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"

#include <QRegularExpression>
#include <mutex>
#include <optional>

namespace {

// A function-local static is built on first use, so the hook can be set or called even while other
// static objects are still being initialised.
std::mutex& SyncProfileHookLock() {
    static std::mutex lock;
    return lock;
}

std::function<void(qint32)>& SyncProfileStopHook() {
    static std::function<void(qint32)> hook;
    return hook;
}

const QString SyncProfilePasswordKey = QStringLiteral("Password");

// The store's key of a Params entry: its name, except that a "Password"
// entry may not take the key of the login's password.
QString SyncProfileParamStoreKey(const QString& Key) {
    return Key == SyncProfilePasswordKey ? QStringLiteral("Params Password") : Key;
}

// The Params entry's value when it is a whole number; nothing otherwise.
std::optional<qint64> SyncProfileNumberParam(const TStringList& Params, const QString& Name) {
    const QString text = Params.Values(Name).trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace

// An empty Hook is allowed: StopSyncThread then does nothing.
void SetStopSyncThreadHook(std::function<void(qint32 idThread)> Hook) {
    std::lock_guard guard(SyncProfileHookLock());
    SyncProfileStopHook() = std::move(Hook);
}

void StopSyncThread(qint32 idThread) {
    std::function<void(qint32)> hook;
    {
        std::lock_guard guard(SyncProfileHookLock());
        // The hook is copied under the lock and called after it is released. A slow hook then
        // doesn't block other callers, and one that calls SetStopSyncThreadHook doesn't deadlock
        // on the non-recursive mutex. A replaced hook may still be running, so what it captures
        // must outlive such a call.
        hook = SyncProfileStopHook();
    }
    if (hook) hook(idThread);
}

// One list drives writing, blanking, refilling and removing, so a new secret Params key needs
// adding only here. A key taken out of the list is no longer removed from the store, and its value
// goes into the row as plain Params text.
const QStringList& SyncProfileSecretKeys() {
    static const QStringList keys{QStringLiteral("Password"),    QStringLiteral("DataPassword"),
                                  QStringLiteral("MasterPass"),  QStringLiteral("EncryptionPassword"),
                                  QStringLiteral("AccessToken"), QStringLiteral("RefreshToken"),
                                  QStringLiteral("OAuthToken"),  QStringLiteral("OAuthRefreshToken")};
    return keys;
}

// --- TThreadParamLines -----------------------------------------------------------------------

void TThreadParamLines::Put(qsizetype index, const QString& line) {
    // An identical line stops here, so OnChange doesn't fire and the profile isn't marked
    // modified. SetValue and Assign filter for the same reason.
    if ((*this)[index] == line) return;
    TStringList::Put(index, line);
}

void TThreadParamLines::SetValue(const QString& name, const QString& value) {
    const qsizetype index = IndexOfName(name);
    // Clearing a name that isn't there is no change. Clearing one that is there gets past both
    // checks to the base class.
    if (index < 0 && value.isEmpty()) return;
    if (index >= 0 && !value.isEmpty() && ValueFromIndex(index) == value) return;
    TStringList::SetValue(name, value);
}

void TThreadParamLines::Assign(const QStringList& lines) {
    if (lines == Lines()) return;
    TStringList::Assign(lines);
}

// --- TThreadParam ----------------------------------------------------------------------------

TThreadParam::TThreadParam(TThreadParamList* List)
    : FList(List), FidThreadParam(RandomIDFrom(100)), FLastChanged(TDateTime::Now()) {
    // The handler captures this, so it ties the lines to one profile object. While FLoading is set
    // it ignores changes, because filling the lines from a row is not an edit.
    FParams.OnChange = [this] {
        if (!FLoading) Stamp();
    };
}

TThreadParam::~TThreadParam() {
    // Detached first, so nothing FParams does during its own destruction can call Stamp on a
    // profile that is being torn down.
    FParams.OnChange = nullptr;
}

void TThreadParam::Stamp() {
    FLastChanged = TDateTime::Now();
    FModified = true;
}

// Assigning an equal value returns early, leaving LastChanged alone and sparing the row a write on
// the next Store.
#define VEXA_SYNCPROFILE_SETTER(Setter, Type, Field)                                                         \
    void TThreadParam::Setter(Type Value) {                                                                  \
        if (Value == Field) return;                                                                          \
        Field = Value;                                                                                       \
        Stamp();                                                                                             \
    }
VEXA_SYNCPROFILE_SETTER(SetSyncType, TSyncType, FSyncType)
VEXA_SYNCPROFILE_SETTER(SetName, const QString&, FName)
VEXA_SYNCPROFILE_SETTER(SetURL, const QString&, FURL)
VEXA_SYNCPROFILE_SETTER(SetItemTypes, TItemTypes, FItemTypes)
VEXA_SYNCPROFILE_SETTER(SetLogin, const QString&, FLogin)
VEXA_SYNCPROFILE_SETTER(SetPassword, const QString&, FPassword)
VEXA_SYNCPROFILE_SETTER(SetRun, TThreadRuns, FRun)
VEXA_SYNCPROFILE_SETTER(SetRunEvery, qint32, FRunEvery)
VEXA_SYNCPROFILE_SETTER(SetDirection, TSyncDirection, FDirection)
VEXA_SYNCPROFILE_SETTER(SetDeleteItems, bool, FDeleteItems)
#undef VEXA_SYNCPROFILE_SETTER

TItemTypes TThreadParam::ItemTypes() const {
    // Kinds of disabled modules are masked out of the answer only; FItemTypes and the stored row
    // keep them, so they return when the module is enabled again. With kinds 0, 1 and 3 stored
    // (binary 1011) and module 1 disabled, the result is 1001.
    TItemTypes types = FItemTypes;
    for (int kind = 0; kind < ItemTypeCount; ++kind)
        if (!IsModuleEnabled(TItemType(kind))) types &= ~ItemTypeBit(TItemType(kind));
    return types;
}

// The section carries the profile id and the database login, so two database users keep separate
// secrets for the same profile. Profile 123 for SYSDBA gives "Sync profile 123 SYSDBA". Changing
// this text would orphan the secrets already stored under it.
QString TThreadParam::SecretSection() const {
    return QStringLiteral("Sync profile %1 %2").arg(FidThreadParam).arg(FList->FirebirdLogin());
}

// Fills only what the row left empty, so a value in the row wins over the store. It must run while
// FLoading is set, since the Put below would otherwise stamp the profile as edited.
void TThreadParam::FillSecretsFromStore(bool HasPasswordPart) {
    TSecretStore& store = TSecretStore::Instance();
    const QString file = FList->SecretFile();
    const QString section = SecretSection();
    // A row of the older form (no "|") has no password anywhere.
    if (FPassword.isEmpty() && HasPasswordPart) {
        if (auto value = store.Read(file, section, SyncProfilePasswordKey); value && !value->isEmpty()) {
            FPassword = *value;
            FSecretsInStore = true;
        }
    }
    for (qsizetype i = 0; i < FParams.Count(); ++i) {
        // Only a line of the form "name=" is a candidate. A line without "=" or with a value is
        // left as it is.
        if (!FParams[i].contains(u'=') || !FParams.ValueFromIndex(i).isEmpty()) continue;
        const QString name = FParams.Names(i);
        for (const QString& key : SyncProfileSecretKeys()) {
            if (name.compare(key, Qt::CaseInsensitive) != 0) continue;
            if (auto value = store.Read(file, section, SyncProfileParamStoreKey(key));
                value && !value->isEmpty()) {
                FParams.Put(i, name + u'=' + *value);
                FSecretsInStore = true;
            }
            // A name matches at most one key, so the search ends whether or not the store had a
            // value.
            break;
        }
    }
}

void TThreadParam::WriteSecretsToStore() {
    WriteSecretsToStore(FList->SecretFile());
}

void TThreadParam::WriteSecretsToStore(const QString& File) {
    TSecretStore& store = TSecretStore::Instance();
    const QString section = SecretSection();
    const auto put = [&](const QString& key, const QString& value) {
        // An empty value removes the entry. Otherwise a cleared password would come back from the
        // store on the next load.
        if (value.isEmpty())
            store.Remove(File, section, key);
        else
            store.Write(File, section, key, value);
    };
    put(SyncProfilePasswordKey, FPassword);
    for (const QString& key : SyncProfileSecretKeys())
        put(SyncProfileParamStoreKey(key), FParams.Values(key));
    FSecretsInStore = true;
}

// Goes through all known keys, whether or not the profile has them in its Params.
void TThreadParam::RemoveSecretsFromStore() {
    TSecretStore& store = TSecretStore::Instance();
    const QString file = FList->SecretFile();
    const QString section = SecretSection();
    store.Remove(file, section, SyncProfilePasswordKey);
    for (const QString& key : SyncProfileSecretKeys())
        store.Remove(file, section, SyncProfileParamStoreKey(key));
    FSecretsInStore = false;
}

void TThreadParam::LoadFromSQL(TSQL& Query) {
    // Keeps the assignment of FParams from calling Stamp, which would replace the LastChanged just
    // read with the current time.
    FLoading = true;
    // Fields are read by position, in the order of LoadFields; a column added or moved there must
    // be changed here too.
    FidThreadParam = Query.Fields(0).AsInteger();
    FLastChanged = Query.Fields(1).AsDateTime();
    FSyncType = TSyncType(quint8(Query.Fields(2).AsInteger()));
    FName = Query.Fields(3).AsUTF8String();
    FURL = Query.Fields(4).AsUTF8String();
    FItemTypes = TItemTypes(Query.Fields(5).AsInteger());
    const QString login = Query.Fields(6).AsUTF8String();
    // The split is at the first bar, so a password may contain bars itself: "bob|a|b" gives login
    // "bob" and password "a|b".
    const qsizetype bar = login.indexOf(u'|');
    if (bar >= 0) {
        FLogin = login.left(bar);
        FPassword = login.mid(bar + 1);
    }
    FParams.Assign(Query.Fields(7).AsString().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")),
                                                    Qt::SkipEmptyParts));
    // Only the two lowest bits are kept: a stored 6 becomes 2.
    FRun = TThreadRuns(Query.Fields(8).AsInteger() & 3);
    FRunEvery = Query.Fields(9).AsInteger();
    FDirection = TSyncDirection(quint8(Query.Fields(10).AsInteger()));
    FDeleteItems = Query.Fields(11).AsInteger() == 1;
    FillSecretsFromStore(bar >= 0);
    FLoading = false;
    FModified = false;
}

void TThreadParam::Store(bool InTransaction) {
    if (!FModified) return;
    TDB& db = FList->DB();
    // The data password decides where secrets go: into the row when there is one, otherwise into
    // the secret store.
    const bool inRow = !db.Password().isEmpty();
    // Without a data password the secrets go first, so a refusal reaches
    // the caller before the row changes.
    if (!inRow) WriteSecretsToStore();
    // The bar is written even without a password behind it. Its presence tells LoadFromSQL that
    // the store may hold one.
    QString login = FLogin + u'|';
    QStringList lines = FParams.Lines();
    if (inRow) {
        login += FPassword;
    } else {
        for (QString& line : lines) {
            const QString name = TStringList::NameOf(line);
            // The name and "=" stay, because FillSecretsFromStore looks for exactly such empty
            // entries. "AccessToken=abc" is written as "AccessToken=" and completed again on load.
            if (line.contains(u'=') && SyncProfileSecretKeys().contains(name, Qt::CaseInsensitive))
                line = name + u'=';
        }
    }
    QString params;
    for (const QString& line : lines)
        params += line + QStringLiteral("\r\n");

    TWriteTransaction tr(db);
    // Update and insert number their parameters alike, with idThread as P11 in both, so one
    // binding serves the two statements. Keep the orders equal when adding a column.
    const auto bind = [&](TSQL& sql) {
        sql.Params()[0].SetAsDateTime(FLastChanged);
        sql.Params()[1].SetAsInteger(int(FSyncType));
        sql.Params()[2].SetAsUTF8String(FName);
        sql.Params()[3].SetAsUTF8String(FURL);
        sql.Params()[4].SetAsInteger(qint32(FItemTypes));
        sql.Params()[5].SetAsUTF8String(login);
        sql.Params()[6].SetAsString(params);
        sql.Params()[7].SetAsShort(qint16(FRun));
        sql.Params()[8].SetAsInteger(FRunEvery);
        sql.Params()[9].SetAsShort(qint16(FDirection));
        sql.Params()[10].SetAsInteger(FDeleteItems ? 1 : 0);
        sql.Params()[11].SetAsInteger(FidThreadParam);
    };
    TSQL& update = *db.PrepareWriteSQL(
        1, QStringLiteral("update ThreadView set LastChanged=:P0,SyncType=:P1,Name=:P2,URL=:P3,ItemTypes=:P4,"
                          "Login=:P5,Params=:P6,Run=:P7,RunEvery=:P8,Direction=:P9,DeleteItems=:P10 where "
                          "idThread=:P11"));
    bind(update);
    update.ExecQuery();
    // No row updated means the profile isn't in the table yet, or no longer is, so it is inserted
    // under its own id.
    if (update.RowsAffected() == 0) {
        TSQL& insert = *db.PrepareWriteSQL(
            1,
            QStringLiteral("insert into ThreadView (LastChanged,SyncType,Name,URL,ItemTypes,Login,Params,Run,"
                           "RunEvery,Direction,DeleteItems,idThread) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,"
                           ":P8,:P9,:P10,:P11)"));
        bind(insert);
        insert.ExecQuery();
    }
    FModified = false;
    tr.Commit();
    // With a data password the row holds the secrets: the store keeps none.
    if (inRow && FSecretsInStore) RemoveSecretsFromStore();
}

// --- TThreadParamList ------------------------------------------------------------------------

const QString TThreadParamList::LoadFields =
    QStringLiteral("idThread,LastChanged,SyncType,Name,URL,ItemTypes,Login,Params,Run,RunEvery,Direction,"
                   "DeleteItems");

// The list keeps a plain pointer: DB must outlive the list and its profiles.
TThreadParamList::TThreadParamList(TDB& DB) : FDB(&DB) {}

TThreadParamList::~TThreadParamList() = default;

qsizetype TThreadParamList::IndexOfParam(qint32 ID) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->FidThreadParam == ID) return i;
    return -1;
}

TThreadParam* TThreadParamList::FindParam(qint32 ID) const {
    const qsizetype index = IndexOfParam(ID);
    return index < 0 ? nullptr : Get(index);
}

// Profiles are held by pointer, so the returned address stays valid while the list grows, until
// the profile is deleted or the list cleared.
TThreadParam* TThreadParamList::AddNew() {
    FItems.push_back(std::make_unique<TThreadParam>(this));
    return FItems.back().get();
}

QString TThreadParamList::SecretFile() {
    return SecretFileOf(FDB->idDB());
}

QString TThreadParamList::SecretFileOf(qint32 idDB) {
    return QStringLiteral("database %1").arg(idDB);
}

void TThreadParamList::CopySecretsTo(qint32 idDB) {
    const QString file = SecretFileOf(idDB);
    for (const auto& param : FItems) {
        // Profiles with nothing in the store are skipped; their secrets, if any, are in the row.
        if (!param->FSecretsInStore) continue;
        param->WriteSecretsToStore(file);
    }
}

QString TThreadParamList::FirebirdLogin() {
    // Asked from the server once and then cached, since every secret section name needs it.
    if (FFirebirdLogin.isEmpty())
        FFirebirdLogin =
            FDB->ReadFieldAsString(QStringLiteral("select CURRENT_USER from RDB$DATABASE /*$NoCr*/"))
                .trimmed();
    return FFirebirdLogin;
}

// Query must already be executed and select LoadFields. Rows are appended; the callers clear the
// list first.
void TThreadParamList::LoadQuery(TSQL& Query) {
    while (!Query.Eof()) {
        AddNew()->LoadFromSQL(Query);
        Query.Next();
    }
    Query.Close();
}

// Rows with SyncType 0 (stUnknown) are left out. Load by id has no such filter. Both invalidate
// pointers obtained from the list earlier.
void TThreadParamList::LoadAll() {
    Clear();
    LoadQuery(
        *FDB->ExecReadSQL(QStringLiteral("select %1 from ThreadView where SyncType>0").arg(LoadFields)));
}

void TThreadParamList::Load(qint32 ID) {
    Clear();
    TSQL& query =
        *FDB->PrepareReadSQL(QStringLiteral("select %1 from ThreadView where idThread=:P0").arg(LoadFields));
    query.Params()[0].SetAsInt64(ID);
    query.ExecQuery();
    LoadQuery(query);
}

// Unmodified profiles return at once from their own Store, so only changed ones reach the
// database.
void TThreadParamList::Store(bool InTransaction) {
    if (FItems.empty()) return;
    TWriteTransaction tr(*FDB);
    for (const auto& param : FItems)
        param->Store(true);
    tr.Commit();
}

// FModified is set directly rather than through Stamp: every row is rewritten and its secrets go
// where the current data password puts them, but LastChanged stays the same.
void TThreadParamList::RelocateSecrets() {
    for (const auto& param : FItems)
        param->FModified = true;
    Store(false);
}

bool TThreadParamList::DeleteParam(qint32 ID) {
    const qsizetype index = IndexOfParam(ID);
    if (index < 0) return false;
    TThreadParam& param = *Get(index);
    // The thread is told to stop before the first row is deleted.
    StopSyncThread(ID);
    TWriteTransaction tr(*FDB);
    const auto run = [this](const QString& sql, qint64 value) {
        TSQL& statement = *FDB->PrepareWriteSQL(1, sql);
        statement.Params()[0].SetAsInt64(value);
        statement.ExecQuery();
    };
    run(QStringLiteral("delete from ThreadView where idThread=:P0"), ID);
    // A value that is no number names nothing this profile made: skipped.
    if (const auto calendar = SyncProfileNumberParam(param.FParams, QStringLiteral("idCalendar"))) {
        // With a Color entry the calendar is deleted whatever its account; without one, a calendar
        // of account 1 is spared.
        if (!param.FParams.Values(QStringLiteral("Color")).isEmpty())
            run(QStringLiteral("delete from CalendarEditView where idCalendar=:P0"), *calendar);
        else
            run(QStringLiteral("delete from CalendarEditView where idCalendar=:P0 and idAccount<>1"),
                *calendar);
    }
    if (const auto category = SyncProfileNumberParam(param.FParams, QStringLiteral("CategoryID"))) {
        // The tasks and to-dos of the category go first, as they are found by its id, then the
        // category itself.
        run(QStringLiteral("delete from TaskEditView where Category=:P0"), *category);
        run(QStringLiteral("delete from ToDoEditView where Category=:P0"), *category);
        run(QStringLiteral("delete from Categories where idCategory=:P0"), *category);
    }
    if (const auto tree = SyncProfileNumberParam(param.FParams, QStringLiteral("TreeID")))
        run(QStringLiteral("delete from ToDoListEditView where idToDoList=:P0 and idAccount<>1"), *tree);
    // Pairs of the feed kind carry the profile's id as idDevice.
    run(QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=:P0").arg(int(stiCalFeed)),
        ID);
    tr.Commit();
    // Taken out of the list but kept alive, because removing the secrets still needs the profile's
    // id and its list. That happens after the commit, so a failed deletion leaves the secrets in
    // place.
    std::unique_ptr<TThreadParam> gone = std::move(FItems[size_t(index)]);
    FItems.erase(FItems.begin() + index);
    gone->RemoveSecretsFromStore();
    return true;
}

// Product names are fixed text, while two names come from the language table. Types without a
// case, such as stPalm or stYahoo, and unknown stored numbers give an empty string, which callers
// must expect.
QString TThreadParamList::GetSyncTypeName(TSyncType SyncType) {
    switch (SyncType) {
    case stOutlook:
        return QStringLiteral("Outlook");
    case stImpiCal:
        return QStringLiteral("iCal Import");
    case stVexaSync:
        return GetLangStr(2421);
    case stGoogle:
        return QStringLiteral("Google");
    case stIMAP:
        return QStringLiteral("IMAP");
    case stSyncML:
        return QStringLiteral("SyncML");
    case stCalDav:
        return QStringLiteral("CalDAV");
    case stFunambol:
        return QStringLiteral("Funambol");
    case stToodledo:
        return QStringLiteral("Toodledo");
    case stMemotoo:
        return QStringLiteral("Memotoo");
    case stEgroupware:
        return QStringLiteral("Stylite/Egroupware");
    case stiPhone:
        return QStringLiteral("iPhone, iPad");
    case stAndroid:
        return QStringLiteral("Android");
    case stiCloud:
        return QStringLiteral("iCloud");
    case stCardDav:
        return QStringLiteral("CardDAV");
    case stOwnCloud:
        return QStringLiteral("ownCloud, NextCloud");
    case stVexaCloud:
        return QStringLiteral("Vexa Cloud");
    case stiCalFeed:
        return QStringLiteral("iCal Feed");
    case stOutlookCom:
        return QStringLiteral("Office 365 / Outlook.com");
    case stMSToDo:
        return QStringLiteral("Microsoft To Do");
    case stVexaServer:
        return GetLangStr(4231);
    case stExchange:
        return QStringLiteral("Microsoft 365");
    default:
        return QString();
    }
}
