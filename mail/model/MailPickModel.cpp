#include "mail/model/MailPickModel.h"

#include "mail/model/MailAccount.h"
#include "ui/foundation/widgets/Fillers.h"

namespace {

class TMailModelPicks : public TMailPickModel {
public:
    qint64 DefAccountID(TDB& DB) override { return GetDefAccountID(DB); }

    std::vector<TMailPickAccount> Accounts(TDB& DB, bool WithFolders) override {
        TMailFolderView view(DB);
        view.LoadAll();
        if (WithFolders) view.LoadFolders();
        std::vector<TMailPickAccount> out;
        for (qsizetype i = 0; i < view.FAccounts.Count(); ++i) {
            const TMailAccount* account = view.FAccounts.Get(i);
            TMailPickAccount pick;
            pick.idAccount = account->FidAccount;
            pick.Name = account->GetName();
            pick.UseGlobalFolders = account->FUseGlobalFolders;
            for (qsizetype f = 0; f < account->FFolders->Count(); ++f) {
                const TMailFolder* folder = account->FFolders->Get(f);
                pick.Folders.push_back(
                    {folder->FidItem, folder->GetName(), folder->GetLevel(), folder->FSyncType, folder->IsGmailFolder()});
            }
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
