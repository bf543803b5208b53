/*
 * Reconciles sync profiles, templates and PGP keys between two databases with one shared scheme.
 * Each function loads both lists whole, describes its type in a TConfigRules, lets ReconcileConfig
 * fill an outcome with copies, deletions and pair marks, and returns without writing when the
 * outcome is not dirty. Otherwise WriteKind stores the two sides in turn and the pair rows last.
 * The lists own the objects that the rules and the outcome point to, so they have to stay alive
 * until the write is done.
 */
#include "sync/framework/dbsync/SyncProfiles.h"

#include "core/db/DB.h"
#include "core/items/SyncProfile.h"
#include "core/items/Template.h"
#include "mail/messages/PGPKeys.h"
#include "sync/framework/dbsync/ConfigKindSync_p.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/PairList.h"

#include <algorithm>
#include <memory>

namespace {

// Keeps a template's type and name apart in its key. Type 1 with the name "2x" and type 12 with
// the name "x" would otherwise both read "12x".
const QChar ProfileKeySep(0x1F);

// Stores both sides (the side without the rows committed first), then the
// rows inside the second transaction.
template <class WriteSide>
void WriteKind(TDB& First, TDB& Second, TSyncInfoList& Pairs, TPairMarks& Marks, TDateTime Stamp, WriteSide Write) {
    // Write is called once for each side and has to choose its list from the database it is given.
    // The pair rows share the second commit, so they are not committed unless the other side's
    // data already is; a failure in between leaves copied rows without pair rows, not pair rows
    // that name missing data.
    TKindTransactions tx(First, Second, Pairs.DB());
    Write(tx.OtherSide());
    tx.CommitOther();
    Write(tx.PairsSide());
    Marks.DeleteRows(Pairs);
    Pairs.Store(false, true, Stamp);
    tx.CommitPairs();
}

} // namespace

void SyncProfiles(TDB& First, TDB& Second, TSyncInfoList& ProfilePairs, quint8 Direction, bool DeleteItems,
                  TSyncType) {
    const TDateTime stamp = TDateTime::Now();
    TThreadParamList firstList(First), secondList(Second);
    firstList.LoadAll();
    secondList.LoadAll();
    // Filtering both sides before reconciling keeps server profiles from being paired, copied or
    // deleted. The result holds plain pointers into the list and owns nothing.
    const auto without = [](const TThreadParamList& L) {
        std::vector<TThreadParam*> out;
        for (qsizetype i = 0; i < L.Count(); ++i)
            if (L.Get(i)->SyncType() != stVexaServer) out.push_back(L.Get(i));
        return out;
    };
    const std::vector<TThreadParam*> f = without(firstList), s = without(secondList);
    TConfigRules<TThreadParam> rules;
    rules.ID = [](const TThreadParam& p) { return qint64(p.idThreadParam()); };
    rules.Changed = [](const TThreadParam& p) { return p.LastChanged(); };
    rules.Key = [](TThreadParam& p) { return p.Name(); };
    // The new profile starts empty and the source argument is ignored; Copy fills the values in.
    rules.Create = [&](bool InFirst, TThreadParam&) { return (InFirst ? firstList : secondList).AddNew(); };
    // LastChanged is not among the copied values, unlike in the template copy below. Ids are not
    // copied either, since each database numbers its own profiles.
    rules.Copy = [](TThreadParam& S, TThreadParam& T, bool) {
        T.SetSyncType(S.SyncType());
        T.SetName(S.Name());
        T.SetURL(S.URL());
        T.SetItemTypes(S.ItemTypes());
        T.SetLogin(S.Login());
        T.SetPassword(S.Password());
        T.Params().Assign(S.Params().Lines());
        T.SetRun(S.Run());
        T.SetRunEvery(S.RunEvery());
        T.SetDirection(S.Direction());
        T.SetDeleteItems(S.DeleteItems());
    };
    TConfigOutcome<TThreadParam> out;
    ReconcileConfig(ProfilePairs, f, s, Direction, DeleteItems, rules, out);
    if (!out.Dirty) return;
    RestampConfigCopies(ProfilePairs, rules, f, s, out);
    // A deleted profile takes what it made with it, all in one transaction
    // that commits before the pair row naming it goes. Another profile's
    // running sync is asked to stop, not waited for.
    std::vector<qint32> goneFirst, goneSecond;
    // The ids are gathered before the first deletion, so no profile object is read after
    // DeleteParam may have removed it from its list.
    for (TThreadParam* p : out.DeleteFirst) goneFirst.push_back(p->idThreadParam());
    for (TThreadParam* p : out.DeleteSecond) goneSecond.push_back(p->idThreadParam());
    for (const qint32 id : goneFirst) firstList.DeleteParam(id);
    for (const qint32 id : goneSecond) secondList.DeleteParam(id);
    WriteKind(First, Second, ProfilePairs, out.Marks, stamp,
              [&](TDB& DB) { (&DB == &First ? firstList : secondList).Store(true); });
}

void SyncTemplates(TDB& First, TDB& Second, const TSyncInfoList* CategoryPairs, quint8 Direction, bool DeleteItems,
                   TSyncType SyncType) {
    const TDateTime stamp = TDateTime::Now();
    std::unique_ptr<TSyncInfoList> pairs = OpenPairList(DBSyncKind::Templates, First, Second, SyncType);
    TTemplateList firstList(First), secondList(Second);
    firstList.LoadAll();
    secondList.LoadAll();
    const std::vector<TTemplate*> f = ConfigMembers<TTemplate>(firstList);
    const std::vector<TTemplate*> s = ConfigMembers<TTemplate>(secondList);
    TConfigRules<TTemplate> rules;
    rules.ID = [](const TTemplate& t) { return qint64(t.idTemplate()); };
    rules.Changed = [](const TTemplate& t) { return t.LastChanged(); };
    // Templates match on type and name together, so a to-do template and a mail template of the
    // same name stay separate.
    rules.Key = [](TTemplate& t) { return QString::number(int(t.TemplateType())) + ProfileKeySep + t.Name(); };
    rules.Create = [&](bool InFirst, TTemplate&) { return (InFirst ? firstList : secondList).AddNew(); };
    rules.Copy = [CategoryPairs](TTemplate& S, TTemplate& T, bool ToSecond) {
        // The type has to be set before the test further down, which reads it from the target to
        // decide whether the text holds a category.
        T.SetTemplateType(S.TemplateType());
        T.SetName(S.Name());
        QStringList lines = S.Text();
        if (T.TemplateType() == ttToDo || T.TemplateType() == ttTask) {
            const QString prefix = QStringLiteral("Category=");
            qsizetype at = -1;
            // Stops at the first line with the prefix in any letter case; a later one is copied
            // unchanged.
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (lines[i].startsWith(prefix, Qt::CaseInsensitive)) {
                    at = i;
                    break;
                }
            bool ok = false;
            // The category id is rewritten for the target. With 12 paired to 40, "category= 12 "
            // becomes "Category=40". An unreadable number, a 0, a missing pair list or a category
            // without a partner gives "Category=0", and a text without such a line gets that one
            // appended.
            const qint64 id = at < 0 ? 0 : lines[at].mid(prefix.size()).trimmed().toLongLong(&ok);
            const qint64 mapped = ok && id != 0 && CategoryPairs ? MapPairedID(id, CategoryPairs, ToSecond) : 0;
            const QString line = prefix + QString::number(mapped);
            if (at < 0) lines << line;
            else lines[at] = line;
        }
        T.SetText(lines);
        T.SetIndex(S.Index());
        T.SetDefault(S.Default());
        T.SetLastChanged(S.LastChanged());
    };
    TConfigOutcome<TTemplate> out;
    ReconcileConfig(*pairs, f, s, Direction, DeleteItems, rules, out);
    if (!out.Dirty) return;
    WriteKind(First, Second, *pairs, out.Marks, stamp, [&](TDB& DB) {
        const bool isFirst = &DB == &First;
        TTemplateList& list = isFirst ? firstList : secondList;
        // Ids are copied out first because deleting changes the list that owns the templates. The
        // deletions run inside the side's transaction, ahead of the store, so both take effect
        // together.
        std::vector<qint32> gone;
        for (TTemplate* t : isFirst ? out.DeleteFirst : out.DeleteSecond) gone.push_back(t->idTemplate());
        for (const qint32 id : gone) list.DeleteTemplate(id, true);
        list.Store(true);
    });
}

void SyncPGPKeys(TDB& First, TDB& Second, quint8 Direction, bool DeleteItems, TSyncType SyncType) {
    const TDateTime stamp = TDateTime::Now();
    std::unique_ptr<TSyncInfoList> pairs = OpenPairList(DBSyncKind::PGPKeys, First, Second, SyncType);
    TPGPKeyList firstList(First), secondList(Second);
    firstList.LoadAll();
    secondList.LoadAll();
    const std::vector<TPGPKey*> f = ConfigMembers<TPGPKey>(firstList);
    const std::vector<TPGPKey*> s = ConfigMembers<TPGPKey>(secondList);
    TConfigRules<TPGPKey> rules;
    // The key id is the same in both databases, so it serves as the row's id and, written as text,
    // as the matching key. Nothing has to be mapped when a key is copied.
    rules.ID = [](const TPGPKey& k) { return k.FidKey; };
    rules.Changed = [](const TPGPKey& k) { return k.FLastChanged; };
    rules.Key = [](TPGPKey& k) { return QString::number(k.FidKey); };
    // The id is set here and not left to Copy, so rules.ID gives the right value for the new row
    // from the start.
    rules.Create = [&](bool InFirst, TPGPKey& Source) {
        TPGPKey* n = (InFirst ? firstList : secondList).AddNew();
        n->FidKey = Source.FidKey;
        return n;
    };
    rules.Copy = [](TPGPKey& S, TPGPKey& T, bool) {
        T.FidKey = S.FidKey;
        T.FPublicData = S.FPublicData;
        T.FPrivateData = S.FPrivateData;
        T.SetEmailsText(S.EmailsText());
        // The copy is stamped with the present time and not with the source's. FModified is set by
        // hand because the key data is written straight into the fields.
        T.FLastChanged = TDateTime::Now();
        T.FModified = true;
    };
    TConfigOutcome<TPGPKey> out;
    ReconcileConfig(*pairs, f, s, Direction, DeleteItems, rules, out);
    if (!out.Dirty) return;
    RestampConfigCopies(*pairs, rules, f, s, out);
    // Picks the side by the address of the database, so the reference passed in must be First or
    // Second itself.
    WriteKind(First, Second, *pairs, out.Marks, stamp, [&](TDB& DB) {
        const bool isFirst = &DB == &First;
        TPGPKeyList& list = isFirst ? firstList : secondList;
        std::vector<qint64> gone;
        for (TPGPKey* k : isFirst ? out.DeleteFirst : out.DeleteSecond) gone.push_back(k->FidKey);
        for (const qint64 id : gone) list.DeleteKey(id, true);
        list.Store(true);
    });
}
