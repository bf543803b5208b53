/*
 * Gives the shared choosers plain copies of the mail data. A request loads the accounts through a
 * temporary view, with their folders on demand, and flattens the folder tree into rows that carry
 * their depth; identities are loaded per call too and reduced to their From texts. Nothing loaded
 * is kept between calls, since the one shared object has no fields.
 */
#include "mail/model/MailPickModel.h"

#include "mail/model/MailAccount.h"
#include "ui/foundation/widgets/Fillers.h"

#include <QHash>
#include <QSet>

namespace {

// The folders in tree order: each followed by its children, siblings in the
// list's order (level, then index); a folder whose parent is missing, or
// that is caught in a parent cycle, stands at the top.
void MailPickTreeOrder(TMailFolderList& Folders, std::vector<TMailPickFolder>& Out) {
    QHash<qint64, std::vector<TMailFolder*>> children;
    std::vector<TMailFolder*> roots;
    for (qsizetype i = 0; i < Folders.Count(); ++i) {
        TMailFolder* folder = Folders.Get(i);
        // Folders without a parent in the list must become roots; filed under children, the walk
        // from the roots would not reach them.
        if (folder->ParentInList()) children[folder->idParent()].push_back(folder);
        else roots.push_back(folder);
    }
    QSet<TMailFolder*> placed;
    const auto place = [&](auto& self, TMailFolder* Folder, int Level) -> void {
        if (placed.contains(Folder)) return;
        placed.insert(Folder);
        Out.push_back({Folder->idItem(), Folder->GetName(), Level, Folder->GetSyncType(), Folder->IsGmailFolder()});
        for (TMailFolder* child : children.value(Folder->idItem())) self(self, child, Level + 1);
    };
    for (TMailFolder* root : roots) place(place, root, 0);
    // Catches what the roots do not reach. With A under B and B under A neither is a root: here A
    // comes out at level 0, B at level 1, and placed ends the walk when it returns to A. Folders
    // already written are skipped.
    for (qsizetype i = 0; i < Folders.Count(); ++i) place(place, Folders.Get(i), 0);
}

class TMailModelPicks : public TMailPickModel {
public:
    qint64 DefAccountID(TDB& DB) override { return GetDefAccountID(DB); }

    std::vector<TMailPickAccount> Accounts(TDB& DB, bool WithFolders) override {
        TMailFolderView view(DB);
        view.LoadAll();
        if (WithFolders) view.LoadFolders();
        std::vector<TMailPickAccount> out;
        for (qsizetype i = 0; i < view.FAccounts.Count(); ++i) {
            TMailAccount* account = view.FAccounts.Get(i);
            TMailPickAccount pick;
            pick.idAccount = account->GetidAccount();
            pick.Name = account->GetName();
            pick.UseGlobalFolders = account->GetUseGlobalFolders();
            MailPickTreeOrder(account->Folders(), pick.Folders);
            out.push_back(std::move(pick));
        }
        return out;
    }

    QStringList IdentityFromTexts(TDB& DB) override {
        TMailIdentityList identities(DB, 0);
        identities.LoadAll();
        QStringList out;
        for (qsizetype i = 0; i < identities.Count(); ++i) out.append(identities.Get(i)->GetFromText());
        return out;
    }
};

} // namespace

TMailPickModel& MailPickModel() {
    static TMailModelPicks picks;
    return picks;
}
