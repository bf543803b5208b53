// Conversations in the message list: the mode switch and its commands, the
// pass of a build that finds the conversation root of every loaded message
// and stores it, and the record of members from other folders.

#include "mail/window/MailFrm.h"
#include "mail/window/MailFrmThreads.h"
#include "mail/window/MessageListModel.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/View.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailStore.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"

#include <QAction>
#include <QElapsedTimer>
#include <optional>
#include <QHash>
#include <QMenu>
#include <QSet>
#include <QTreeView>
#include <algorithm>
#include <map>
#include <unordered_set>

// ---- Parents by thread id ------------------------------------------------------------------

void ResolveByThreadID(std::vector<TThreadEntry>& Entries) {
    // The oldest message (highest index) of each thread id.
    QHash<QString, qsizetype> oldest;
    for (qsizetype i = 0; i < qsizetype(Entries.size()); ++i)
        if (!Entries[size_t(i)].ThreadID.isEmpty()) oldest.insert(Entries[size_t(i)].ThreadID, i);
    for (qsizetype i = 0; i < qsizetype(Entries.size()); ++i) {
        TThreadEntry& e = Entries[size_t(i)];
        if (e.Parent != -1 || e.ThreadID.isEmpty()) continue;
        const qsizetype h = oldest.value(e.ThreadID, -1);
        e.Parent = h == i ? 0 : Entries[size_t(h)].ID;
    }
}

// ---- Finding the parents ----

namespace {
// References looked up among the account's own messages in the database.
constexpr qsizetype MaxOwnReferenceLookups = 20;
// Messages whose parent one statement writes.
constexpr size_t MaxParentUpdateRows = 50;
// Steps of a walk to the conversation root whose ids are searched in an
// array; a longer walk keeps them in a set.
constexpr size_t MetShortWalk = 16;
} // namespace--------------------------------------------------------------

void TMailForm::BuildConversations() {
    TMessageList& messages = FView->Messages();
    TDB& db = messages.DB();
    // Sized once for the whole list: no rehash while it fills.
    QHash<QString, TMessage*> byID;
    byID.reserve(messages.Count());
    auto addToLookup = [&](TMessage* m) {
        const QString id = m->GetMessageID();
        if (!id.isEmpty() && !byID.contains(id)) byID.insert(id, m);
    };
    for (qsizetype i = 0; i < messages.Count(); ++i) addToLookup(messages.Get(i));
    // Newest first for the duration, flat.
    const QStringList sort = FView->SortFields();
    const qint32 mode = FView->FViewMode;
    const bool modified = FView->Modified();
    const bool reverse = messages.FReverseThreads;
    messages.FReverseThreads = false;
    FView->FViewMode = 0;
    FView->SetSortFields({QStringLiteral("-707")});
    FView->Sort();
    const auto restore = [&] {
        FView->SetSortFields(sort);
        FView->FViewMode = mode;
        FView->SetModified(modified);
        messages.FReverseThreads = reverse;
    };
    // A found parent is written once per batch: messages whose parent
    // changed wait here until the batch is committed (or the pass ends), so
    // that one the later passes move is not written twice. A message with
    // nothing else to store gets its parent column only.
    std::vector<TMessage*> unstored;
    QSet<TMessage*> unstoredSet;
    // Every message may change: no rehash while they are marked.
    unstored.reserve(size_t(messages.Count()));
    unstoredSet.reserve(messages.Count());
    // Parents written in the open transaction: the rows hold them once it
    // is committed.
    std::vector<std::pair<TMessage*, qint64>> written;
    // The pass commits in batches: each is a transaction of its own, and
    // the one open when the pass fails is rolled back as it leaves.
    std::optional<TWriteTransaction> tr;
    TMailStore store(db);
    auto commit = [&] {
        tr->Commit();
        tr.reset();
        for (const auto& [m, parent] : written) m->SetStoredThreadParent(parent);
        written.clear();
    };
    auto setParent = [&](TMessage* m, qint64 Parent) {
        if (m->ThreadParent() == Parent) return;
        m->SetThreadParent(Parent);
        if (!unstoredSet.contains(m)) {
            unstoredSet.insert(m);
            unstored.push_back(m);
        }
    };
    auto storeParents = [&] {
        if (unstored.empty()) return;
        // The messages with nothing else to store, by their new parent: one
        // statement for up to MaxParentUpdateRows of them.
        // A message known to have its row leaves a row that holds the parent
        // already as it is: no write, and no change mark for its folder.
        std::map<std::pair<bool, qint64>, std::vector<TMessage*>> byParent;
        std::vector<TMessage*> whole;
        for (TMessage* m : unstored) {
            if (!m->Modified() && !m->CategoryModified() && m->idItem() > 0) {
                // A row known to hold that parent already needs no statement.
                if (m->IsStoredKnown() && m->StoredThreadParent() == m->ThreadParent()) continue;
                byParent[{m->IsStoredKnown(), m->ThreadParent()}].push_back(m);
            } else {
                whole.push_back(m);
            }
        }
        const bool logged = db.LogStatements();
        db.SetLogStatements(false);
        struct TLogBack {
            TDB& DB;
            bool On;
            ~TLogBack() { DB.SetLogStatements(On); }
        } logBack{db, logged};
        for (const auto& [key, group] : byParent) {
            const auto [stored, parent] = key;
            for (size_t from = 0; from < group.size(); from += MaxParentUpdateRows) {
                const size_t n = std::min(group.size() - from, MaxParentUpdateRows);
                std::vector<qint64> ids;
                ids.reserve(n);
                for (size_t k = 0; k < n; ++k) ids.push_back(group[from + k]->idItem());
                const int rows = store.SetThreadParents(ids, parent, stored);
                // A message without its row is written whole (and so added).
                if (!stored && size_t(rows) < n)
                    for (size_t k = 0; k < n; ++k) whole.push_back(group[from + k]);
                else
                    for (size_t k = 0; k < n; ++k) written.push_back({group[from + k], parent});
            }
        }
        for (TMessage* m : whole) {
            m->SetModified(true);
            m->Store(true, false, false);
        }
        unstored.clear();
        unstoredSet.clear();
    };
    // An own message of the account (outbox, sent items, drafts) with that
    // Message-ID, loaded into the list; null when there is none.
    auto ownMessage = [&](TMessage* m, const QString& MessageID) -> TMessage* {
        const qint64 id = FindOwnMessage(db, MessageID, m->idAccount());
        if (id <= 0) return nullptr;
        if (TMessage* there = messages.FindMessage(id)) return there;
        messages.Load(QString::number(id));
        TMessage* loaded = messages.FindMessage(id);
        if (loaded) addToLookup(loaded);
        return loaded;
    };
    FConversationsStopped = false;
    try {
        tr.emplace(db);
        QElapsedTimer clock;
        clock.start();
        qint64 lastCheck = 0;
        auto checkpoint = [&](qsizetype i) {
            if (i == 0 || i % 50 != 0 || clock.elapsed() - lastCheck <= ConversationCheckInterval) return true;
            lastCheck = clock.elapsed();
            storeParents();
            commit();
            if (CheckUserInput(false) || FCancelSearch || !db.Connected()) return false;
            tr.emplace(db);
            return true;
        };
        // Pass 1; the list grows with the own messages found.
        for (qsizetype i = 0; i < messages.Count(); ++i) {
            if (!checkpoint(i)) {
                FConversationsStopped = true;
                restore();
                return;
            }
            TMessage* m = messages.Get(i);
            if (m->ThreadParent() != -1) continue;
            const QString inReplyTo = m->GetInReplyTo();
            if (!inReplyTo.isEmpty()) {
                TMessage* parent = byID.value(inReplyTo);
                if (!parent || parent == m) parent = ownMessage(m, inReplyTo);
                if (parent && parent != m) {
                    setParent(m, parent->idItem());
                    continue;
                }
            }
            // The references are read only when the In-Reply-To header did
            // not settle it: reading them parses the message's headers.
            const QStringList& refs = m->GetReferences();
            if (inReplyTo.isEmpty() && refs.isEmpty()) {
                setParent(m, 0);
                continue;
            }
            // The list first, from the last entry; then the database for the
            // last few entries only, so that a header of thousands of ids
            // costs no more than a few look-ups.
            TMessage* parent = nullptr;
            for (qsizetype r = refs.size() - 1; r >= 0 && !parent; --r) {
                parent = byID.value(refs[r]);
                if (parent == m) parent = nullptr;
            }
            for (qsizetype r = refs.size() - 1; r >= 0 && r >= refs.size() - MaxOwnReferenceLookups && !parent; --r) {
                parent = ownMessage(m, refs[r]);
                if (parent == m) parent = nullptr;
            }
            if (parent) setParent(m, parent->idItem());
        }
        // Pass 2: what is still unknown hangs under the oldest message of
        // its thread id, whether that one's parent is known or not: a reply
        // to a missing message that arrives after the others of its thread
        // joins them. The decided messages give the thread id they were
        // loaded with (reading their headers would cost a query each).
        std::vector<TThreadEntry> entries;
        entries.reserve(size_t(messages.Count()));
        for (qsizetype i = 0; i < messages.Count(); ++i) {
            TMessage* m = messages.Get(i);
            entries.push_back(
                {m->idItem(), m->ThreadParent() == -1 ? m->GetThreadID() : m->KnownThreadID(), m->ThreadParent()});
        }
        ResolveByThreadID(entries);
        for (qsizetype i = 0; i < messages.Count(); ++i) setParent(messages.Get(i), entries[size_t(i)].Parent);
        // Pass 3: every parent becomes the conversation root; the ids met
        // on a walk stop cycles, and a message is never its own parent.
        // A walk is mostly a few steps: its ids are searched in a short
        // array, a long walk goes on in a set. One of each for every walk:
        // cleared, they keep their memory.
        std::vector<qint64> metShort;
        metShort.reserve(MetShortWalk);
        std::unordered_set<qint64> metLong;
        auto wasMet = [&](qint64 ID) {
            return metShort.size() < MetShortWalk ? std::find(metShort.begin(), metShort.end(), ID) != metShort.end()
                                                  : metLong.count(ID) > 0;
        };
        auto meet = [&](qint64 ID) {
            if (metShort.size() < MetShortWalk) {
                metShort.push_back(ID);
                if (metShort.size() == MetShortWalk) metLong.insert(metShort.begin(), metShort.end());
            } else {
                metLong.insert(ID);
            }
        };
        for (qsizetype i = 0; i < messages.Count(); ++i) {
            TMessage* m = messages.Get(i);
            qint64 parent = m->ThreadParent();
            if (metShort.size() == MetShortWalk) metLong.clear();
            metShort.clear();
            meet(m->idItem());
            while (parent > 0) {
                TMessage* p = messages.FindMessage(parent);
                if (!p || p->ThreadParent() <= 0 || wasMet(p->ThreadParent())) break;
                meet(parent);
                parent = p->ThreadParent();
            }
            if (parent == m->idItem()) parent = 0;
            setParent(m, parent);
        }
        storeParents();
        commit();
    } catch (...) {
        tr.reset();
        restore();
        throw;
    }
    restore();
}

bool TMailForm::ConversationPass() {
    TMessageList& messages = FView->Messages();
    messages.FReverseThreads = false;
    bool needed = false;
    for (qsizetype i = 0; i < messages.Count(); ++i) {
        TMessage* m = messages.Get(i);
        const qint64 parent = m->ThreadParent();
        if (parent == -1) {
            needed = true;
        } else if (parent >= 1) {
            TMessage* p = messages.FindMessage(parent);
            if (!p) {
                m->SetThreadParent(-1);
                needed = true;
            } else if (p->ThreadParent() > 0) {
                needed = true;
            }
        }
    }
    if (needed) {
        BuildConversations();
        if (FConversationsStopped || FRebuildAgain || FCancelSearch || !messages.DB().Connected()) return false;
        if (TMailFolder* folder = GetSelectedFolder()) messages.StoreConversations(folder->idItem());
        else if (IsAllInboxesSelected()) messages.StoreConversations(2);
    }
    messages.FReverseThreads = FView->FViewMode > 0;
    messages.FFirstChildValid = false;
    return true;
}

// ---- Commands -----------------------------------------------------------------------------

void TMailForm::ThreadsBtnClick() {
    if (!FView) return;
    FView->FViewMode = FView->FViewMode + 1 > 1 ? 0 : FView->FViewMode + 1;
    if (FView->FViewMode == 0) FView->Messages().FReverseThreads = false;
    RebuildMessageList(true, QString(), false, true);
    UpdateThreadActions();
}

void TMailForm::ThreadsNewOnTopClick() {
    if (!FView || FView->FViewMode == 0) return;
    FView->FViewMode = -FView->FViewMode;
    RebuildMessageList(true, QString(), false, true);
    UpdateThreadActions();
}

void TMailForm::ExpandCollapseThreads(bool Expand) {
    if (!FView || FView->FViewMode == 0) return;
    FListModel->ForEach([&](TMsgRow* Row) {
        if (Row->Kind != rkMessage || Row->Children.empty()) return;
        const QModelIndex node = NodeOf(Row);
        if (node.isValid()) MessagesVT->setExpanded(node, Expand);
    });
}

void TMailForm::UpdateThreadActions() {
    if (!Threads || !FView) return;
    const int mode = FView->FViewMode;
    Threads->setEnabled(GetSelectedFolderHighType() <= 0);
    Threads->setChecked(mode != 0);
    ThreadsNewOnTop->setEnabled(mode != 0);
    ThreadsNewOnTop->setChecked(mode > 0);
    ExpandThreads->setEnabled(mode != 0);
    CollapseThreads->setEnabled(mode != 0);
}

void TMailForm::CreateThreadComponents() {
    const struct {
        QAction** Action;
        const char* Name;
        bool Checkable;
        int Text;
    } actions[] = {{&Threads, "Threads", true, 6291},
                   {&ThreadsNewOnTop, "ThreadsNewOnTop", true, 6292},
                   {&ExpandThreads, "ExpandThreads", false, 6293},
                   {&CollapseThreads, "CollapseThreads", false, 6294}};
    for (const auto& a : actions) {
        *a.Action = new QAction(GetLangStr(a.Text), this);
        (*a.Action)->setObjectName(QString::fromLatin1(a.Name));
        (*a.Action)->setCheckable(a.Checkable);
        SetTag(*a.Action, -a.Text);
        ViewMenu->addAction(*a.Action);
    }
    QObject::connect(Threads, &QAction::triggered, this, [this] { ThreadsBtnClick(); });
    QObject::connect(ThreadsNewOnTop, &QAction::triggered, this, [this] { ThreadsNewOnTopClick(); });
    QObject::connect(ExpandThreads, &QAction::triggered, this, [this] { ExpandCollapseThreads(true); });
    QObject::connect(CollapseThreads, &QAction::triggered, this, [this] { ExpandCollapseThreads(false); });
    QObject::connect(ViewMenu, &QMenu::aboutToShow, this, [this] { UpdateThreadActions(); });
}
