// The account's role folders: the defaults of a new account, the Templates,
// Spam and Archive folders made on demand, the mapping of server folders
// onto roles, the restoring of a lost role folder and the folder order.
#include "core/db/DB.h"
#include "core/items/SyncInfo.h"
#include "core/utils/DateTextFunctions.h"
#include "mail/model/MailAccount.h"

#include <QStringList>
#include <algorithm>
#include <array>

namespace {

// One row per role. Attribute is matched as a substring of the attribute text, while KnownNames is
// a comma-separated list of lower-case names, each matched whole.
struct TMailRoleWords {
    const char* Attribute; // searched in the lower-cased attribute text; null: none
    const char* KnownNames;
};

// Indexed by TMailFolderType.
const TMailRoleWords MailRoleWords[8] = {
    {"inbox", "inbox,posteingang,входящие,posta in arrivo,recibidos,boîte de réception"},
    {"outbox", "outbox,postausgang,ausgang,исходяшие,posta in uscita,salida,boîte d'envoi"},
    {"sent", "sent items,sent,sent mail,gesendete objekte,gesendet,отправленные,posta inviata,enviados,"
             "messages envoyés"},
    {"trash", "deleted items,trash,gelöschte objekte,papierkorb,корзина,удаленные,cestino,papelera,corbeille"},
    {"drafts", "drafts,entwürfe,черновики,borradores,brouillons"},
    {nullptr, ""},
    {"junk", "spam,junk,junk mail,junk email,спам,correo no deseado"},
    {"archive", "archive,archiv,архив,archivo,archivio"},
};

// Server folders of Outlook.com and Office 365 that are never synchronised.
const char* const MailSystemFolderNames[] = {"Calendar", "Notes", "Journal", "Contacts",
                                             "Tasks",    "Sync Issues", "RSS Subscriptions"};

const QStringList& MailRoleKnownNames(int Role) {
    // The lists are split once, on first use, and live as long as the program, so the returned
    // reference stays valid.
    static const std::array<QStringList, 8> names = [] {
        std::array<QStringList, 8> all;
        for (int r = 0; r < 8; ++r)
            for (const QString& item : QString::fromUtf8(MailRoleWords[r].KnownNames).split(u','))
                if (!item.trimmed().isEmpty()) all[size_t(r)] << item.trimmed();
        return all;
    }();
    return names[size_t(Role)];
}

bool MailRoleHasAttribute(int Role, const QString& LowerAttributes) {
    const char* word = MailRoleWords[Role].Attribute;
    return word && LowerAttributes.contains(QLatin1String(word));
}

// LowerName must already be lower case, because the known names are compared exactly: "Papierkorb"
// matches the trash role only as "papierkorb".
bool MailRoleHasName(int Role, const QString& LowerName) {
    return LowerName == MailRoleName(Role).toLower() || MailRoleKnownNames(Role).contains(LowerName);
}

} // namespace

TMailAccount* TMailAccount::SharedFolders() {
    return FList->GetGlobalFolders();
}

// Fills only the slots that are still 0, so a second call leaves existing role folders alone. No
// Store is called here.
void TMailAccount::CreateDefaultFolders() {
    for (int role : {int(mftInbox), int(mftOutbox), int(mftSentItems), int(mftDeletedItems), int(mftDrafts)}) {
        // The account with id 3 gets only the Deleted Items folder of these five.
        if (FidAccount == 3 && role != mftDeletedItems) continue;
        if (GetSpecialFolders(role) != 0) continue;
        // With shared folders no folder is made: the slot takes the id that the shared account
        // holds for the role, so both accounts point at one folder.
        if (FUseGlobalFolders) {
            SetSpecialFolders(role, SharedFolders()->GetSpecialFolders(role));
            continue;
        }
        TMailFolder* folder = FFolders->AddNew();
        SetSpecialFolders(role, folder->idItem());
        if (role == mftInbox) folder->SetInToday(true);
        // The queue of unsent mail is the program's own: a server account
        // never gets an Outbox mailbox made on the server for it.
        if (role == mftOutbox && FInProtocol != 0) folder->SetSyncType(3);
    }
}

// Places the new folder directly after Drafts. With shared folders the shared account runs this
// same method first, and this account then stores only the resulting id.
void TMailAccount::CreateTemplatesFolder() {
    if (FUseGlobalFolders) {
        TMailAccount* shared = SharedFolders();
        shared->CreateTemplatesFolder();
        SetSpecialFolders(mftTemplates, shared->GetSpecialFolders(mftTemplates));
        Store(false);
        return;
    }
    if (GetSpecialFolders(mftTemplates) != 0) return;
    // The positions below are worked out from the folder list, so it has to be loaded before
    // Drafts is looked up.
    if (FFolders->Count() == 0) LoadFolders();
    const TMailFolder* drafts = FindFolder(GetSpecialFolders(mftDrafts));
    // With Drafts at index 4, folders from 5 upwards move one place on and Templates takes 5.
    // Without Drafts p is -1, so all folders move and Templates takes 0.
    const qint32 p = drafts ? drafts->Index() : -1;
    for (qsizetype i = 0; i < FFolders->Count(); ++i)
        if (FFolders->Get(i)->Index() > p) FFolders->Get(i)->SetIndex(FFolders->Get(i)->Index() + 1);
    // Added only after the shift, so that the loop above does not move the new folder too.
    TMailFolder* folder = FFolders->AddNew();
    folder->SetIndex(p + 1);
    SetSpecialFolders(mftTemplates, folder->idItem());
    StoreFolders(false);
    Store(false);
}

// Does nothing once the slot is filled. Otherwise it takes a top-level folder that already bears
// the role's name and adds one only when none matches, so a folder the user already has is adopted
// with its messages.
void TMailAccount::CreateSpecialFolder(int Role, qint32 SyncType) {
    if (GetSpecialFolders(Role) != 0) return;
    if (FFolders->Count() == 0) LoadFolders();
    TMailFolder* folder = FindFolder(MailRoleName(Role), QChar(), true, QString(), nullptr);
    if (!folder) return;
    // Needed for an adopted folder: the search fills the slot itself only for a folder it has just
    // added.
    SetSpecialFolders(Role, folder->idItem());
    folder->SetSyncType(SyncType);
    if (Role != mftSpam) folder->SetAutoArchive(true);
    // The folder is stored before the account row that refers to its id.
    folder->Store(false);
    Store(false);
}

void TMailAccount::CreateSpamFolder() {
    if (FUseGlobalFolders) {
        TMailAccount* shared = SharedFolders();
        // The shared account creates and stores the folder, or returns at once if it has one; in
        // both cases its slot is then copied into this account.
        shared->CreateSpecialFolder(mftSpam, 2);
        SetSpecialFolders(mftSpam, shared->GetSpecialFolders(mftSpam));
        Store(false);
        return;
    }
    CreateSpecialFolder(mftSpam, 2);
}

void TMailAccount::CreateArchiveFolder() {
    if (FUseGlobalFolders) {
        TMailAccount* shared = SharedFolders();
        shared->CreateSpecialFolder(mftArchive, 3);
        SetSpecialFolders(mftArchive, shared->GetSpecialFolders(mftArchive));
        Store(false);
        return;
    }
    CreateSpecialFolder(mftArchive, 3);
}

// Resolves a path from the right by recursion. "Inbox/Work/2020" with "/" splits at 10:
// "Inbox/Work" is resolved first to give the parent id, then "2020" is searched under it. With a
// null separator split is -1 and the whole text is one top-level name. An empty last part gives
// null. Attributes and SyncInfo apply to the last part only, not to its parents.
TMailFolder* TMailAccount::FindFolder(const QString& FullName, QChar Separator, bool AllowAdd,
                                      const QString& FolderAttributes, TSyncInfoList* SyncInfo) {
    const qsizetype split = Separator.isNull() ? -1 : FullName.lastIndexOf(Separator);
    const QString name = FullName.mid(split + 1);
    if (name.isEmpty()) return nullptr;
    qint64 parentID = 0;
    if (split >= 0) {
        if (TMailFolder* parent = FindFolder(FullName.left(split), Separator, AllowAdd, QString(), nullptr))
            parentID = parent->idItem();
    }
    return FindFolder(name, parentID, AllowAdd, FolderAttributes, true, SyncInfo);
}

// Searches the direct children of ParentID. A folder matches by its role's attribute, by a known
// name of its role if SearchInSystemFolders is set, or by its own name; the first match in list
// order wins. Only if none is left and AllowAdd is set is a folder added, otherwise the result is
// null.
TMailFolder* TMailAccount::FindFolder(const QString& FolderName, qint64 ParentID, bool AllowAdd,
                                      const QString& FolderAttributes, bool SearchInSystemFolders,
                                      TSyncInfoList* SyncInfo) {
    const QString attributes = FolderAttributes.toLower();
    const QString lowerName = FolderName.toLower();
    for (qsizetype i = 0; i < FFolders->Count(); ++i) {
        TMailFolder* folder = FFolders->Get(i);
        if (folder->idParent() != ParentID) continue;
        const int role = folder->GetFolderType();
        const bool matches = (role >= 0 && MailRoleHasAttribute(role, attributes)) ||
                             (role >= 0 && SearchInSystemFolders && MailRoleHasName(role, lowerName)) ||
                             CompareTextNatural(folder->GetName(), FolderName) == 0;
        if (!matches) continue;
        // A folder that already has an entry in SyncInfo is passed over, so that two server
        // folders are not mapped onto the same local one.
        if (SyncInfo && SyncInfo->IndexOfSyncInfo(folder->idItem(), true) >= 0) continue;
        // A role folder keeps the server's name while it shows its role name.
        if (role >= 0 && CompareTextNatural(folder->GetName(), FolderName) != 0) folder->SetName(FolderName);
        return folder;
    }
    if (!AllowAdd) return nullptr;
    TMailFolder* folder = FFolders->AddNew();
    int role = mftNone;
    if (SearchInSystemFolders)
        for (int r = 0; r < 8; ++r) {
            const qint64 slot = GetSpecialFolders(r);
            // A role is free when its slot is 0 or names a folder that is no longer found. A role
            // whose folder still exists is not taken over, even if the new name fits it; the
            // lowest free role that fits is used.
            if ((slot == 0 || !FindFolder(slot)) &&
                (MailRoleHasAttribute(r, attributes) || MailRoleHasName(r, lowerName))) {
                role = r;
                break;
            }
        }
    InitFolder(*folder, FolderName, ParentID, FolderAttributes, role);
    if (role >= 0) SetSpecialFolders(role, folder->idItem());
    const TMailOAuthService service = GetOAuthService();
    if (service == mosOutlook || service == mosOffice365)
        for (const char* systemName : MailSystemFolderNames) {
            // Looked up after InitFolder, so the new folder itself can be found by its name. It is
            // then marked as a system folder, and a new folder beneath one also gets sync type -1,
            // replacing what InitFolder set.
            const qsizetype at = FFolders->IndexOfItem(QString::fromLatin1(systemName));
            if (at < 0) continue;
            const TMailFolder* system = FFolders->Get(at);
            if (system == folder) {
                folder->SetSystemFolder(true);
                folder->SetSyncType(-1);
            } else if (folder->HasParent(system->idItem())) {
                folder->SetSyncType(-1);
            }
        }
    return folder;
}

// Sets name, parent and the noinferiors flag for every folder; the remaining settings apply to
// role folders only and are left untouched for a negative Role.
void TMailAccount::InitFolder(TMailFolder& Folder, const QString& FolderName, qint64 ParentID,
                              const QString& FolderAttributes, int Role) {
    Folder.SetNoInferiors(FolderAttributes.toLower().contains(QLatin1String("noinferiors")));
    Folder.SetidParent(ParentID);
    Folder.SetName(FolderName);
    if (Role < 0) return;
    Folder.SetInToday(Role == mftInbox);
    Folder.SetAutoArchive(Role != mftSpam);
    if (Role == mftOutbox) {
        const TMailOAuthService service = GetOAuthService();
        Folder.SetSyncType(service == mosOutlook || service == mosOffice365 ? 3 : 1);
    } else if (Role == mftDeletedItems || Role == mftSpam) {
        Folder.SetSyncType(1);
    }
}

// Adds a replacement for a lost role folder and points the account's slot at it. It begins and
// commits no transaction of its own. A false result means that the slot no longer held OldID;
// Folder is set in either case.
bool TMailAccount::RestoreFolder(qint64 OldID, const QString& FolderName, qint64 ParentID,
                                 const QString& FolderAttributes, int FolderType, TMailFolder*& Folder) {
    TMailFolder* folder = FFolders->AddNew();
    Folder = folder;
    InitFolder(*folder, FolderName, ParentID, FolderAttributes, FolderType);
    const bool role = FolderType >= 0 && FolderType <= 7;
    if (role) {
        qint32 p = -1;
        for (qsizetype i = 0; i < FFolders->Count(); ++i) {
            const TMailFolder* other = FFolders->Get(i);
            if (other == folder || other->idParent() != ParentID) continue;
            const int type = other->GetFolderType();
            // Finds the smallest index among siblings that have no role or a later one, which is
            // the place to insert. Restoring role 2 beside roles 0, 1 and 3 at indexes 0, 1 and 2
            // gives p = 2: role 3 moves to 3 and the new folder takes 2. If p stays -1, the folder
            // keeps the index it got from AddNew.
            if ((type == mftNone || type > FolderType) && (p < 0 || other->Index() < p)) p = other->Index();
        }
        if (p >= 0) {
            for (qsizetype i = 0; i < FFolders->Count(); ++i) {
                TMailFolder* other = FFolders->Get(i);
                // The shift covers folders under other parents as well, because the index is one
                // numbering over the whole account, as SortFolders writes it.
                if (other != folder && other->Index() >= p) other->SetIndex(other->Index() + 1);
            }
            folder->SetIndex(p);
        }
    }
    StoreFolders(true);
    if (!role) return true;
    const QString column = MailRoleColumn(FolderType);
    TDB& db = AccountDB();
    // The condition on the old id makes this a compare-and-set: if another connection has already
    // changed the slot, no row matches and its choice is kept. The column name goes in as text
    // since a parameter can stand only for a value.
    TSQL& update = *db.PrepareWriteSQL(
        1, QStringLiteral("update MailAccountView set LastChanged=current_timestamp,%1=:P0 where idAccount=:P1 and "
                          "%1=:P2")
               .arg(column));
    update.Params()[0].SetAsInt64(folder->idItem());
    update.Params()[1].SetAsInt64(FidAccount);
    update.Params()[2].SetAsInt64(OldID);
    update.ExecQuery();
    if (update.RowsAffected() != 1) return false;
    // The slot in memory follows only after the row was really changed.
    FSpecialFolders[size_t(FolderType)] = folder->idItem();
    return true;
}

// Sorts a copy of the pointers, then brings the owning list into that order by swaps and renumbers
// the folders from 0 without gaps.
void TMailAccount::SortFolders() {
    std::vector<TMailFolder*> order;
    for (qsizetype i = 0; i < FFolders->Count(); ++i) order.push_back(FFolders->Get(i));
    // The stable sort keeps folders that compare equal in their present order.
    std::stable_sort(order.begin(), order.end(),
                     [](TMailFolder* A, TMailFolder* B) { return CompareMailFolders(A, B) < 0; });
    for (qsizetype i = 0; i < qsizetype(order.size()); ++i) {
        const qsizetype at = FFolders->IndexOf(order[size_t(i)]);
        // Positions before i are already final, so at is never below i. For C, A, B with the
        // target A, B, C: the first swap gives A, C, B, the second A, B, C, and the last pass
        // swaps nothing.
        if (at != i) FFolders->Exchange(i, at);
        order[size_t(i)]->SetIndex(qint32(i));
    }
    StoreFolders(false);
}
