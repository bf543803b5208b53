// Moving and copying messages into other folders: the move-to and copy-to
// menus with the recently used targets, the menu command, and the message
// side of dropping list rows on the folder tree. The database changes in
// one write transaction first; then every message's move is queued on the
// server of its own account, and a move between two accounts becomes a
// synchronisation of both folders.
#include "mail/window/MailFrm.h"

#include "mail/window/MailFolderNodes.h"
#include "mail/window/MessageListModel.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/utils/ShellServices.h"
#include "core/items/MailSeam.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailStore.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/NewMail.h"
#include "mail/transfer/SpamFilter.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <memory>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

namespace {

constexpr int MailMoveTextNotLoaded = 8150;

// Recent move targets kept (and offered) at most.
constexpr int MaxMoveHistory = 6;

QString MenuText(QString Text) { return Text.replace(u'&', QStringLiteral("&&")); }

// The raw message with its Message-ID header replaced (or added).
QByteArray WithMessageID(const QByteArray& Source, const QByteArray& MessageID) {
    const QByteArray line = "Message-ID: " + MessageID;
    qsizetype end = Source.indexOf("\r\n\r\n");
    if (end < 0) end = Source.indexOf("\n\n");
    if (end < 0) end = Source.size();
    qsizetype at = 0;
    while (at < end) {
        qsizetype next = Source.indexOf('\n', at);
        if (next < 0 || next > end) next = end;
        if (Source.mid(at, 11).toLower() == "message-id:") {
            qsizetype stop = next;
            // Folded continuation lines belong to the header.
            while (stop < end && stop + 1 < Source.size() && (Source[stop + 1] == ' ' || Source[stop + 1] == '\t')) {
                qsizetype more = Source.indexOf('\n', stop + 1);
                stop = more < 0 || more > end ? end : more;
            }
            qsizetype lineEnd = stop;
            if (lineEnd > at && lineEnd <= Source.size() && lineEnd > 0 && Source[lineEnd - 1] == '\r') --lineEnd;
            return Source.left(at) + line + Source.mid(lineEnd);
        }
        at = next + 1;
    }
    return line + "\r\n" + Source;
}

} // namespace

// ---- The menus ----------------------------------------------------------------------

QAction* TMailForm::AddFolderItem(QMenu* Menu, TMailFolder* Folder, const QString& Caption) {
    const bool copy = Menu->property("Copy").toBool();
    if (Folder->HasChilds() && Caption.isEmpty()) {
        QMenu* sub = Menu->addMenu(MenuText(Folder->GetName()));
        sub->setProperty("Copy", copy);
        sub->setProperty("Folder", Folder->idItem());
        QObject::connect(sub, &QMenu::aboutToShow, this, [this, sub] { SubfoldersPopup(sub); });
        return sub->menuAction();
    }
    QAction* item = Menu->addAction(Caption.isEmpty() ? MenuText(Folder->GetName()) : Caption);
    item->setData(Folder->idItem());
    item->setProperty("Copy", copy);
    QObject::connect(item, &QAction::triggered, this, [this, item] { MoveToFolderClick(item); });
    return item;
}

bool TMailForm::IsCopyMenu(QObject* Menu) const { return Menu && Menu->property("Copy").toBool(); }

void TMailForm::MoveToPMPopup() { MoveToSMIPopup(MoveToPM); }

void TMailForm::MoveToSMIPopup(QMenu* Menu) {
    if (!FFolderView) return;
    Menu->clear();
    Menu->setProperty("Copy", Menu == CopyToSMI);
    bool any = false;
    for (const QString& text : Settings::Mail::MailMoveFoldersHistory.Get()) {
        bool ok = false;
        const qint64 id = text.trimmed().toLongLong(&ok);
        TMailFolder* folder = ok ? FFolderView->FAccounts.FindFolder(id) : nullptr;
        if (!folder || !folder->Account()) continue;
        AddFolderItem(Menu, folder, MenuText(folder->GetName()) + QStringLiteral(" - ") +
                                        MenuText(folder->Account()->GetName()));
        any = true;
    }
    if (any) Menu->addSeparator();
    for (qsizetype i = 0; i < FFolderView->FAccounts.Count(); ++i) {
        TMailAccount* account = FFolderView->FAccounts.Get(i);
        if (account->GetidAccount() == 2 || account->GetUseGlobalFolders()) continue;
        QMenu* sub = Menu->addMenu(MenuText(account->GetName()));
        sub->setProperty("Copy", Menu->property("Copy"));
        sub->setProperty("Account", account->GetidAccount());
        QObject::connect(sub, &QMenu::aboutToShow, this, [this, sub] { AccountFoldersPopup(sub); });
    }
}

void TMailForm::AccountFoldersPopup(QMenu* Menu) {
    Menu->clear();
    TMailAccount* account = FFolderView ? FFolderView->FAccounts.FindAccount(Menu->property("Account").toLongLong()) : nullptr;
    if (!account) return;
    for (qsizetype i = 0; i < account->Folders().Count(); ++i) {
        TMailFolder* folder = account->Folders().Get(i);
        if (folder->GetFolderType() < 0 && (folder->GetidParent() != 0 || folder->IsGmailFolder())) continue;
        AddFolderItem(Menu, folder, QString());
    }
}

void TMailForm::SubfoldersPopup(QMenu* Menu) {
    Menu->clear();
    TMailFolder* parent = FFolderView ? FFolderView->FAccounts.FindFolder(Menu->property("Folder").toLongLong()) : nullptr;
    if (!parent || !parent->Account()) return;
    AddFolderItem(Menu, parent, GetLangStr(6684));
    Menu->addSeparator();
    TMailAccount* account = parent->Account();
    for (qsizetype i = 0; i < account->Folders().Count(); ++i) {
        TMailFolder* folder = account->Folders().Get(i);
        if (folder->GetidParent() == parent->idItem()) AddFolderItem(Menu, folder, QString());
    }
}

void TMailForm::MoveHistoryToTop(qint64 idFolder) {
    QStringList history = Settings::Mail::MailMoveFoldersHistory.Get();
    history.removeAll(QString::number(idFolder));
    history.prepend(QString::number(idFolder));
    // The menu offers as many recent targets as the settings keep.
    while (history.size() > MaxMoveHistory) history.removeLast();
    Settings::Mail::MailMoveFoldersHistory = history;
}

void TMailForm::MoveToFolderClick(QAction* Item) {
    if (!Item) return;
    MoveOrCopyToFolder(Item->data().toLongLong(), IsCopyMenu(Item));
}

// ---- The menu command -----------------------------------------------------------------

QStringList TMailForm::LoadBodiesForUpload(const QStringList& IDs, TMailAccount& TargetAccount, bool Copy) {
    // Shared with the callbacks: a wait that ends early leaves them nothing
    // of this frame to write to.
    struct TPending {
        int Count = 0;
        QSet<qint64> Failed;
    };
    auto pending = std::make_shared<TPending>();
    QList<qint64> asked;
    for (const QString& text : IDs) {
        TMessage* m = FView->Messages().FindMessage(text.trimmed().toLongLong());
        if (!m) continue;
        // Whether the body is there is asked last: it reads the stored
        // message, and a move within one account uploads nothing.
        TMailFolder* from = FFolderView->FAccounts.FindFolder(m->idFolder());
        TMailAccount* own = from ? from->Account() : nullptr;
        if (!own || (own == &TargetAccount && !Copy) || !IsServerFolder(own, m->idFolder())) continue;
        if (m->FullLoaded()) continue;
        asked.append(m->idItem());
        ++pending->Count;
        LoadMessage(
            *own, *m,
            [pending](TMessage* M, bool Loaded) {
                --pending->Count;
                if (Loaded && M) M->Store(false, true, true);
                else if (M) pending->Failed.insert(M->idItem());
            },
            this);
    }
    if (asked.isEmpty()) return {};
    WriteMailLog(QStringLiteral("Loading %1 message(s) whole before their upload").arg(asked.size()));
    QElapsedTimer clock;
    clock.start();
    // Only a server that never answers reaches the deadline.
    while (pending->Count > 0 && clock.elapsed() < 10 * 60 * 1000 && !StatusCancelled())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    QStringList kept;
    for (qint64 id : asked) {
        TMessage* m = FView->Messages().FindMessage(id);
        if (pending->Failed.contains(id) || !m || !m->FullLoaded()) kept.append(QString::number(id));
    }
    return kept;
}

void TMailForm::MoveOrCopyToFolder(qint64 idTarget, bool Copy) {
    TDatabase* db = MainDatabase();
    if (!db || !FView || !FFolderView) return;
    TMailFolder* target = FFolderView->FAccounts.FindFolder(idTarget);
    if (!target || !target->Account()) return;
    TMailAccount* targetAccount = target->Account();
    TMailFolder* source = GetSelectedFolder();
    const qint64 idSource = source ? source->idItem() : 0;
    const TCommandTargets targets = CommandTargets();
    if (targets.IDs.isEmpty()) return;
    QStringList ids = targets.IDs.split(u',', Qt::SkipEmptyParts);

    ShowStatus(GetLangStr(Copy ? 60 : 62), GetLangStr(6698), 1, true);
    struct TStatusCloser {
        ~TStatusCloser() { HideStatus(); }
    } closer;
    // A message kept as headers only exists whole on its own server alone:
    // a copy, or a move to another account, is uploaded and so needs its
    // body; without one the next sync of the target drops it (and a move's
    // old server lets the original go).
    const QStringList kept = LoadBodiesForUpload(ids, *targetAccount, Copy);
    if (!kept.isEmpty()) {
        for (const QString& id : kept) ids.removeAll(id);
        WriteMailLog(QStringLiteral("Not loaded, left in place: %1").arg(kept.join(u',')));
        ShowMessageBox(GetLangStr(MailMoveTextNotLoaded).replace(QLatin1String("%d"), QString::number(kept.size())),
                       GetLangStr(Copy ? 60 : 62), MB_ICONWARNING);
        if (ids.isEmpty()) return;
    }
    QStringList done;
    if (Copy) {
        TMessageList scratch(*db);
        scratch.SetAssumeNotStored(true);
        for (const QString& text : ids) {
            TMessage* m = FView->Messages().FindMessage(text.trimmed().toLongLong());
            if (!m) continue;
            TMessage* copy = scratch.AddNew();
            const QByteArray messageID = "<__" + m->GetMessageID().toUtf8() + ">";
            // The whole message: the stored text holds no attachment parts.
            copy->SetSourceText(WithMessageID(m->SourceFull(), messageID));
            copy->SetidFolder(idTarget);
            copy->SetidAccount(targetAccount->GetidAccount());
            copy->SetMessageStatus(m->MessageStatus());
            copy->SetReceived(m->Received());
            copy->SetSent(m->Sent());
            copy->SetUnread(m->Unread());
            copy->SetFlagged(m->Flagged());
            m->Reset();
            done.append(QString::number(copy->idItem()));
            NextStatusStep();
            if (StatusCancelled()) break;
        }
        scratch.Store(false);
        // The upload goes to the server the copies are in.
        for (const QString& id : done) AppendMessage(*targetAccount, idTarget, id.toLongLong(), false);
        if (idSource == idTarget) QueueFolderRefresh(idTarget);
    } else {
        if (idSource == idTarget) return;
        const bool toDeleted = targetAccount->GetSpecialFolders(mftDeletedItems) == idTarget;
        const bool toSpam = targetAccount->GetSpecialFolders(mftSpam) == idTarget;
        // What the server is asked, after the commit only.
        struct TRequest {
            TMailAccount* Account;
            qint64 From;
            QString IDs;
        };
        std::vector<TRequest> requests;
        auto request = [&](TMailAccount* A, qint64 From, const QString& ID) {
            for (TRequest& r : requests)
                if (r.Account == A && r.From == From) {
                    r.IDs += u',' + ID;
                    return;
                }
            requests.push_back({A, From, ID});
        };
        // Only messages of the list move; a menu message alone.
        QStringList present;
        for (const QString& text : ids) {
            if (!FView->Messages().FindMessage(text.trimmed().toLongLong())) continue;
            present.append(text.trimmed());
            if (targets.OnMenuMessage) break;
        }
        // The status follows in steps, not at every row.
        const auto step = [&](int Done) {
            if (Done % 256 != 0) return true;
            SetStatusPos(Done, int(ids.size()));
            return !StatusCancelled();
        };
        done = TMailStore(*db).MoveMessages(present.join(u','), idTarget,
                                            toDeleted ? TMailReadMark::Read : TMailReadMark::Keep, step);
        qint64 lastFolder = 0;
        TMailAccount* lastAccount = nullptr;
        for (const QString& idText : done) {
            TMessage* m = FView->Messages().FindMessage(idText.toLongLong());
            if (!m) continue;
            if (m->idFolder() != lastFolder || !lastAccount) {
                lastFolder = m->idFolder();
                TMailFolder* from = FFolderView->FAccounts.FindFolder(lastFolder);
                lastAccount = from && from->Account() ? from->Account() : GetSelectedAccount(false);
            }
            request(lastAccount, lastFolder, idText);
        }
        for (const TRequest& r : requests) {
            if (!r.Account) continue;
            if (r.Account != targetAccount) {
                // No server moves across accounts: both folders synchronise.
                SyncFolder(*r.Account, r.From);
                SyncFolder(*targetAccount, idTarget);
            } else if (toDeleted) {
                SeenAndMoveMessages(*r.Account, r.From, idTarget, r.IDs);
            } else {
                MoveMessages(*r.Account, r.From, idTarget, r.IDs);
            }
            // The filter learns from moves into Spam and out of it.
            const bool fromSpam = r.Account->GetSpecialFolders(mftSpam) == r.From;
            if (!toDeleted && (toSpam || fromSpam))
                if (TSpamFilter* filter = GetSpamFilter()) filter->OnMoveMessages(r.IDs, r.Account, toSpam);
        }
        // The list loses what was moved.
        TakeRowsOut(done.join(u','));
        if (!targets.OnMenuMessage) {
            const QModelIndex node = FindNodeByID(MessagesVT, targets.FocusAfter);
            if (node.isValid()) {
                MessagesVT->setCurrentIndex(node);
                MessagesVT->selectionModel()->select(node,
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            }
            if (ShowsConversations()) RebuildMessageList(false);
        }
        RemoveEmptyGroups();
    }
    if (idSource) {
        UpdateUnreadCounts(idSource);
        if (idTarget != idSource) UpdateUnreadCounts(idTarget);
    } else {
        QueueFolderRefresh(0);
        UpdateUnreadCounts(0);
    }
    NewMail()->OnMessage(done.join(u','));
    MoveHistoryToTop(idTarget);
    UpdateCommandActions();
}

// ---- Dropping on the tree ------------------------------------------------------------------

bool TMailForm::FoldersVTMessageDragOver(const QModelIndex& Node, bool FromMessageList) {
    if (!FromMessageList || !Node.isValid() || !Node.parent().isValid()) return false;
    const TMailFolderNodeInfo info = MailFolderNodeInfo(Node);
    if (!info.Folder || info.Kind == 100 || info.Kind == 102) return false;
    TMailFolder* selected = GetSelectedFolder();
    if (selected && selected->idItem() == info.Folder->idItem()) return false;
    if (selected && selected->GetFolderType() == mftOutbox && selected->Account() &&
        IsSendingMail(selected->Account()->GetidAccount()))
        return false;
    return true;
}

void TMailForm::FoldersVTMessageDragDrop(const QModelIndex& Node) {
    TDatabase* db = MainDatabase();
    if (!db || !FView) return;
    const TMailFolderNodeInfo info = MailFolderNodeInfo(Node);
    TMailFolder* target = info.Folder;
    if (!target || !target->Account()) return;
    if (FMessageLoading) AddLog(QStringLiteral("MailDrop in preview"));
    FPMNode = nullptr;
    const TCommandTargets targets = CommandTargets();
    if (targets.IDs.isEmpty()) return;
    // The drag path is the menu's move with its own bookkeeping.
    const QStringList before = Settings::Mail::MailMoveFoldersHistory.Get();
    MoveOrCopyToFolder(target->idItem(), false);
    Settings::Mail::MailMoveFoldersHistory = before;
}
