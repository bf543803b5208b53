// The live refresh of the message list: the queue of changed folders, the
// 200 ms timer that works it off while the list and the preview are idle,
// and the merge of new, changed and removed messages into the shown rows
// from ids and change stamps, with a full rebuild only when rows cannot be
// placed.
#include "mail/window/MailFrm.h"

#include "mail/window/MailFolderNodes.h"
#include "mail/window/MessageListModel.h"

#include "core/db/schema/Database.h"
#include "core/items/SyncInfo.h"
#include "core/settings/ActionLog.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"

#include <QHash>
#include <QVariant>
#include <QSet>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cmath>

namespace {

// What the preview shows of a message beyond the list's own marks (read,
// star): a reloaded focused message whose key changed is shown again.
QString RefreshPreviewKey(TMessage& Message) {
    // The parts are joined with a control character so that neighbouring values can't run
    // together: size 1 with body length 23 and size 12 with body length 3 give different keys.
    // Seventeen digits keep a double exact, so even the smallest change of the sent time changes
    // the key.
    return QStringList{Message.Subject(),
                       QString::number(Message.Size()),
                       QString::number(Message.BodyLength()),
                       QString::number(double(Message.Sent()), 'g', 17),
                       Message.TagsRaw(),
                       QString::number(Message.FollowUp()),
                       QString::number(int(Message.PGPFlags())),
                       QString::number(int(Message.HasAttachmentsFlag()))}
        .join(QChar(0x1f));
}

} // namespace

// A folder waits in the queue once, however often it changes. An id of 0 stands for whatever
// folder is selected when its turn comes; UpdateFolderTimerTimer resolves it.
void TMailForm::QueueFolderRefresh(qint64 idFolder) {
    const QString id = QString::number(idFolder);
    if (!FChangedFolders.contains(id)) FChangedFolders.append(id);
    UpdateFolderTimer->start();
}

// Without a main database this is false, so the timer isn't held back by it; RefreshList then
// returns early by itself.
bool TMailForm::MainWriteOpen() const {
    TDatabase* db = MainDatabase();
    return db && db->InTransaction(1);
}

void TMailForm::UpdateFolderTimerTimer() {
    // Leaving before stop() keeps the queue untouched and the timer going, so a later tick tries
    // again once none of these states holds.
    if (FLoading || MainWriteOpen() || !isVisible() || FindTimer->isActive() || FFindFilling || FFoldersLoading ||
        FMessageLoading)
        return;
    // One folder is worked off per tick. The timer rests during the work and is started again
    // below while ids remain.
    UpdateFolderTimer->stop();
    if (FChangedFolders.isEmpty()) return;
    // The id leaves the queue before the work, so a folder whose refresh throws isn't retried
    // endlessly.
    qint64 id = FChangedFolders.takeFirst().toLongLong();
    TMailFolder* selected = GetSelectedFolder();
    // With folder 12 selected, a queued 0 becomes 12, and both the list and the counts of 12 are
    // refreshed. With no folder selected it stays 0: the list is still refreshed, and
    // UpdateUnreadCounts(0) covers every account.
    if (id == 0 && selected) id = selected->idItem();
    try {
        if ((selected && id == selected->idItem()) || (!selected && id == 0)) RefreshList();
    } catch (...) {
        // The rest of the queue is not left waiting for the next change, and
        // the counts of the taken folder are still refreshed.
        LogCurrentException();
        if (!FChangedFolders.isEmpty()) UpdateFolderTimer->start();
        // The counts have a try of their own: a failure here is logged and dropped, so the rethrow
        // below still passes on the exception of the list refresh.
        try {
            UpdateUnreadCounts(id);
        } catch (...) {
            LogCurrentException();
        }
        throw;
    }
    UpdateUnreadCounts(id);
    if (!FChangedFolders.isEmpty()) UpdateFolderTimer->start();
}

// Decides whether RefreshList may put single rows into the existing groups. On false, added or
// removed messages lead to a full rebuild instead. A GroupBy of -2 means an ungrouped list, which
// has no groups to insert into.
bool TMailForm::CanInsertIntoGroups() {
    if (!FView || FView->FViewMode != 0 || FView->GroupBy() == -2 || FRebuildAgain) return false;
    if (GetSelectedFolderHighType() == mftTemplates) return false;
    const int field = EffectiveGroupField();
    if (field == 0) {
        const TMailDateThresholds& t = MailDateThresholds();
        // The date groups are only valid for the day their thresholds were computed. After
        // midnight the day number no longer matches, and placing a message by the old limits would
        // put it under the wrong heading.
        return t.Computed && t.Day == qint64(std::floor(double(TDateTime::Today())));
    }
    // FindGroupRowOf looks titles up in FFieldSections, so an empty list could place nothing.
    return field != 703 && field != 709 && !FFieldSections.isEmpty();
}

// Returns null when the message's group has no row at present. Groups aren't created here: the
// caller answers a null with a rebuild.
TMsgRow* TMailForm::FindGroupRowOf(TMessage& Message) {
    const int field = EffectiveGroupField();
    TMsgRow* root = FListModel->Root();
    if (field == 0) {
        // The message date is cut to a whole day number, and the resulting slot is the offset from
        // rkDateGroup: slot 3 is the row whose Kind is rkDateGroup + 3.
        const int slot = MailDateGroupIndex(MailDateThresholds(), qint64(std::floor(double(Message.GetMessageDate()))));
        for (auto& child : root->Children)
            if (child->Kind == rkDateGroup + slot) return child.get();
        return nullptr;
    }
    if (field < 0) return nullptr;
    // The title is brought to upper case and trimmed before the look-up, so "Work" and "work "
    // meet in the same section. The position found also indexes FSectionRows.
    const QString text = GetGroupText(Message, field, false).toUpper().trimmed();
    const qsizetype section = FFieldSections.indexOf(text);
    if (section < 0 || size_t(section) >= FSectionRows.size()) return nullptr;
    TMsgRow* row = FSectionRows[size_t(section)];
    // RemoveEmptyGroups sets the entry of a deleted group to null, so a known section may well be
    // without a row.
    if (!row || row->Parent != root || row->Kind != rkFieldGroup) return nullptr;
    // The row must still be in the list.
    if (size_t(row->Index) >= root->Children.size() || root->Children[size_t(row->Index)].get() != row) return nullptr;
    return row;
}

void TMailForm::RemoveEmptyGroups() {
    if (!FView || FView->GroupBy() == -2) return;
    TMsgRow* root = FListModel->Root();
    // Going from last to first, a deletion doesn't shift the rows still to be visited. The first
    // row from the bottom that isn't a group ends the walk.
    for (int i = int(root->Children.size()) - 1; i >= 0; --i) {
        TMsgRow* row = root->Children[size_t(i)].get();
        if (!IsGroupRow(row)) break;
        if (!row->Children.empty()) continue;
        // The pointers to the row are cleared before it is deleted, because FindGroupRowOf reads
        // through them on later refreshes.
        for (TMsgRow*& s : FSectionRows)
            if (s == row) s = nullptr;
        FListModel->DeleteRow(row);
    }
}

// Deletes a row with everything below it and keeps the refresh's bookkeeping in step: the id
// index, the row pointer in each message's Tag, and the set of groups to sort and place again.
void TMailForm::DeleteRefreshRow(TMsgRow* Row, QHash<qint64, TMsgRow*>& Index, QSet<TMsgRow*>& Touched) {
    if (!Row) return;
    if (!Row->Children.empty()) {
        std::function<void(TMsgRow*)> drop = [&](TMsgRow* R) {
            for (auto& child : R->Children) {
                if (TMessage* m = MessageOf(child.get())) {
                    Index.remove(m->idItem());
                    // Messages below the row may stay loaded after their rows are gone.
                    // MessageLoaded takes a nonzero Tag for a row pointer, so it must not outlive
                    // the row.
                    m->Tag = 0;
                }
                drop(child.get());
            }
        };
        drop(Row);
    }
    if (TMessage* m = MessageOf(Row)) {
        Index.remove(m->idItem());
        m->Tag = 0;
    }
    if (Row->Parent && IsGroupRow(Row->Parent)) Touched.insert(Row->Parent);
    // RefreshList walks Touched after all deletions and reads each row in it, so a deleted row may
    // not remain there.
    Touched.remove(Row);
    FListModel->DeleteRow(Row);
}

// Groups are ordered by their first message, so the children must be sorted before this is called.
// An empty group and the pinned group stay where they are. The result tells RefreshList whether
// another round is needed.
bool TMailForm::MoveGroupRowIntoPlace(TMsgRow* Row) {
    if (!Row || Row->Children.empty() || Row->Kind == rkPinnedGroup || !Row->Parent) return false;
    TMessage* m = MessageOf(Row->Children.front().get());
    if (!m) return false;
    TMsgRow* parent = Row->Parent;
    auto firstMessage = [&](TMsgRow* R) -> TMessage* {
        return R->Children.empty() ? nullptr : MessageOf(R->Children.front().get());
    };
    int to = Row->Index;
    // Upwards, the row passes each sibling whose first message sorts after its own, and stops at
    // the pinned group, at an empty group or at an equal. From index 3, passing 2 and 1 but not 0,
    // it ends at 1.
    for (int i = Row->Index - 1; i >= 0; --i) {
        TMsgRow* sibling = parent->Children[size_t(i)].get();
        if (sibling->Kind == rkPinnedGroup) break;
        TMessage* other = firstMessage(sibling);
        if (!other || FView->CompareItem(m, other) >= 0) break;
        to = i;
    }
    if (to != Row->Index) {
        FListModel->MoveRow(Row, to);
        return true;
    }
    to = Row->Index;
    for (size_t i = size_t(Row->Index) + 1; i < parent->Children.size(); ++i) {
        TMsgRow* sibling = parent->Children[i].get();
        TMessage* other = firstMessage(sibling);
        // Downwards an empty sibling doesn't stop the search, unlike on the way up.
        if (other && FView->CompareItem(m, other) <= 0) break;
        to = int(i);
    }
    if (to != Row->Index) {
        // The target counts the row's own old position as still occupied: a row at 1 that passes 2
        // and 3 has to = 3 and is moved to 4.
        FListModel->MoveRow(Row, to + 1);
        return true;
    }
    return false;
}

// Replaces the message object behind a row by a newly loaded one. On Gone the row is left without
// data, and the caller has to delete it.
void TMailForm::ReloadRowMessage(TMsgRow* Row, TMessage* Message, bool& Gone) {
    TMessageList& messages = FView->Messages();
    // The id is taken first, as Message has left the list by the time of the reload.
    const qint64 id = Message->idItem();
    messages.Delete(messages.IndexOf(Message));
    messages.Load(QString::number(id));
    TMessage* fresh = messages.FindMessage(id);
    // A message that still exists but no longer passes the filter also counts as gone: it stays
    // loaded, only its row goes.
    Gone = !fresh || !PassesFilter(*fresh);
    if (fresh && !Gone) {
        Row->Data = fresh;
        fresh->Tag = reinterpret_cast<qintptr>(Row);
        fresh->UpdateAttachmentNames();
        Row->Height = -1;
        FListModel->RowChanged(Row);
    } else {
        Row->Data = nullptr;
    }
}

// Compares the ids and change stamps in the database with the loaded messages: first the missing
// ones are removed, then new ones are loaded and changed ones reloaded. An ungrouped flat list
// takes each row directly at its place, a grouped one collects the touched groups and orders them
// at the end, and conversations are rebuilt as a whole.
void TMailForm::RefreshList() {
    TDatabase* db = MainDatabase();
    if (!db || !FView) return;
    TDB& DB = *db;
    TVexaItemInfoList infos;
    const QModelIndex node = FocusedFolderNode();
    const TMailFolderNodeInfo nodeInfo = MailFolderNodeInfo(node);
    TMailFolder* folder = GetSelectedFolder();
    const bool threads = FView->FViewMode != 0;
    QString sql;
    qint64 param = 0;
    if (folder) {
        param = folder->idItem();
        // The union drops equal rows, so a message found both in the folder and through the index
        // comes once.
        sql = threads ? QStringLiteral("select idMessage,LastChanged,idParent from MessageView where idFolder=:P0 union "
                                       "select idMessage,LastChanged,M.idParent from IndexView I left join MessageView M "
                                       "on idItem=idMessage where I.idParent=:P1")
                      : QStringLiteral("select idMessage,LastChanged,idParent from MessageView where idFolder=:P0");
    } else if (nodeInfo.Account && nodeInfo.Account->GetidAccount() == 2) {
        // AND binds tighter than OR, so the idMessage>0 test limits the index part only.
        // ConversationPass stores the conversations of all inboxes under the same number 2.
        sql = threads ? QStringLiteral("select idMessage,LastChanged,idParent from MessageView where idFolder=any("
                                       "select InboxFolder from MailAccountView) or idMessage>0 and idMessage=any("
                                       "select idItem from IndexView where idParent=2)")
                      : QStringLiteral("select idMessage,LastChanged,idParent from MessageView where idFolder=any("
                                       "select InboxFolder from MailAccountView)");
    } else if (nodeInfo.Account) {
        param = nodeInfo.Account->GetidAccount();
        sql = QStringLiteral("select idMessage,LastChanged,idParent from MessageView where idFolder=any(select idFolder "
                             "from MailFolderView where idAccount=:P0)");
    } else {
        return;
    }
    auto readInfos = [&](const QString& SQL, const QList<QVariant>& Params) {
        TSQL& q = *DB.PrepareReadSQL(SQL);
        for (qsizetype i = 0; i < Params.size(); ++i) {
            // The type of the variant decides the binding: a double goes in as a date, anything
            // else as an integer.
            if (Params[i].typeId() == QMetaType::Double) q.Params()[int(i)].SetAsDateTime(TDateTime(Params[i].toDouble()));
            else q.Params()[int(i)].SetAsInt64(Params[i].toLongLong());
        }
        q.ExecQuery();
        while (!q.Eof()) {
            auto info = std::make_unique<TVexaItemInfo>();
            info->idItem = q.Fields(0).AsInt64();
            info->LastChanged = q.Fields(1).AsDateTime();
            info->idParent = q.Fields(2).AsInt64();
            infos.Add(std::move(info));
            q.Next();
        }
        q.Close();
    };
    TMessageList& loaded = FView->Messages();
    // A flat folder first reads only what changed since the newest loaded
    // stamp; when the folder's count then says that messages went (or came
    // with older stamps), every id is read as below.
    bool partial = false;
    if (folder && !threads && loaded.Count() > 0) {
        double newest = 0;
        for (qsizetype i = 0; i < loaded.Count(); ++i) newest = std::max(newest, loaded.Get(i)->LastChanged().Value());
        // Stamps are in days, so 2.0 / 86400.0 reaches two seconds behind the newest one. Loaded
        // messages that come back because of this overlap are skipped below, as their stamp isn't
        // newer.
        readInfos(QStringLiteral("select idMessage,LastChanged,idParent from MessageView where idFolder=:P0 and "
                                 "LastChanged>=:P1"),
                  {QVariant(param), QVariant(newest - 2.0 / 86400.0)});
        qsizetype unknown = 0;
        for (qsizetype i = 0; i < infos.Count(); ++i)
            if (!loaded.FindMessage(infos.Get(i)->idItem)) ++unknown;
        const qint64 stored = DB.ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), param);
        // With 100 loaded messages and one unknown id among those read, a stored count of 101 fits
        // and the partial read is enough. If a message was also deleted the count is 100, and
        // everything is read.
        partial = stored == loaded.Count() + unknown;
        // The full read appends to the same list, so the partial result must go first.
        if (!partial) infos.Clear();
    }
    // :P1 is tested first, because a statement that contains it contains :P0 as well.
    if (!partial) readInfos(sql, sql.contains(QStringLiteral(":P1")) ? QList<QVariant>{param, param}
                                 : sql.contains(QStringLiteral(":P0")) ? QList<QVariant>{param} : QList<QVariant>{});

    const bool simple = FView->FViewMode == 0 && FView->GroupBy() == -2;
    const bool inGroups = !simple && CanInsertIntoGroups();
    QString selection;
    // The selection is taken while the old messages are still loaded, for the rebuild at the end.
    if (!simple && !inGroups) selection = GetSelection(false);

    QHash<qint64, TMsgRow*> index;
    bool indexBuilt = false;
    auto rowIndex = [&]() -> QHash<qint64, TMsgRow*>& {
        // The rows are walked at the first look-up only, so a refresh that finds nothing changed
        // costs no walk. When a message has several rows, the first one met is kept.
        if (!indexBuilt) {
            FListModel->ForEach([&](TMsgRow* R) {
                if (TMessage* m = MessageOf(R))
                    if (!index.contains(m->idItem())) index.insert(m->idItem(), R);
            });
            indexBuilt = true;
        }
        return index;
    };
    QSet<TMsgRow*> touched;
    bool added = false, deleted = false, needRebuild = false, focusedChanged = false;
    TMessageList& messages = FView->Messages();

    // Removed messages, from the last to the first.
    for (qsizetype i = partial ? -1 : messages.Count() - 1; i >= 0; --i) {
        TMessage* m = messages.Get(i);
        // After a partial read the loop is skipped: infos then lacks the unchanged messages, and
        // they would all look removed.
        if (infos.IndexOfItem(m->idItem()) >= 0) continue;
        TMsgRow* row = rowIndex().value(m->idItem());
        if ((simple || inGroups) && row) DeleteRefreshRow(row, index, touched);
        if (!simple) deleted = true;
        // In the ungrouped list only a message with a row counts as deleted; one hidden by the
        // filter leaves the view as it was.
        if (simple && row) deleted = true;
        messages.Delete(i);
    }
    // New and changed messages.
    for (qsizetype i = 0; i < infos.Count(); ++i) {
        const TVexaItemInfo* info = infos.Get(i);
        TMessage* m = messages.FindMessage(info->idItem);
        if (!m) {
            messages.Load(QString::number(info->idItem));
            TMessage* fresh = messages.FindMessage(info->idItem);
            if ((simple || inGroups) && fresh && PassesFilter(*fresh)) {
                if (simple) {
                    // The top level is in view order: the new row goes where the
                    // sort of the top level would put it.
                    TMsgRow* root = FListModel->Root();
                    auto& rows = root->Children;
                    // Group rows at the top are not part of the sorted range, but they do count in
                    // the insert position.
                    auto first = rows.begin();
                    while (first != rows.end() && IsGroupRow(first->get())) ++first;
                    // upper_bound places the new row behind its equals: among keys 5, 7, 7, 9 a
                    // new 7 goes to position 3.
                    const auto at = std::upper_bound(first, rows.end(), fresh,
                                                     [this](TMessage* M, const std::unique_ptr<TMsgRow>& R) {
                                                         TMessage* other = MessageOf(R.get());
                                                         return other && FView->CompareItem(M, other) < 0;
                                                     });
                    fresh->Tag = reinterpret_cast<qintptr>(
                        FListModel->InsertRow(nullptr, int(at - rows.begin()), rkMessage, fresh));
                } else {
                    // A pinned message isn't placed here; like one whose group has no row, it asks
                    // for a rebuild.
                    TMsgRow* group = fresh->IsPinned() ? nullptr : FindGroupRowOf(*fresh);
                    if (!group) {
                        needRebuild = true;
                    } else {
                        fresh->Tag = reinterpret_cast<qintptr>(FListModel->AddRow(group, rkMessage, fresh));
                        touched.insert(group);
                    }
                }
            }
            added = true;
            continue;
        }
        if (double(info->LastChanged) > double(m->LastChanged())) {
            TMsgRow* row = rowIndex().value(m->idItem());
            if (!row) continue;
            bool gone = false;
            // Focus and key are read before the reload, which replaces the message that m points
            // to.
            const bool focused = MessagesVT->currentIndex() == NodeOf(row);
            const QString shownKey = focused ? RefreshPreviewKey(*m) : QString();
            ReloadRowMessage(row, m, gone);
            if (gone) {
                DeleteRefreshRow(row, index, touched);
                deleted = true;
            } else {
                index.insert(info->idItem, row);
                // The preview follows an edit of the message it shows.
                if (focused)
                    if (TMessage* fresh = MessageOf(row); fresh && RefreshPreviewKey(*fresh) != shownKey)
                        focusedChanged = true;
            }
        }
    }

    if (simple) {
        if (added || deleted) UpdateStatusLine();
    } else if (inGroups && !needRebuild) {
        QList<TMsgRow*> toPlace(touched.begin(), touched.end());
        // Added rows have no sorted position yet. This sort must precede the moves, since a
        // group's place depends on its first message.
        for (TMsgRow* group : toPlace)
            FListModel->SortChildren(group, [this](const TMsgRow* A, const TMsgRow* B) {
                return MessagesVTCompareNodes(A, B) < 0;
            });
        // Moving one group can open the way for another, so the rounds repeat until nothing moves.
        // Their number is limited to that of the touched groups, which ends the loop in any case.
        for (int round = 0; round < toPlace.size(); ++round) {
            bool moved = false;
            for (TMsgRow* group : toPlace)
                if (group->Parent == FListModel->Root() && MoveGroupRowIntoPlace(group)) moved = true;
            if (!moved) break;
        }
        if (added || deleted) UpdateStatusLine();
    } else if (added || deleted) {
        RebuildMessageList(false, selection, false, true, true);
    }
    if (added || deleted)
        AddLog(QStringLiteral("MailTick ") + (added ? QStringLiteral("A") : QString()) +
               (deleted ? QStringLiteral("D") : QString()));
    // Groups emptied above are kept until now, because toPlace may still point to them.
    RemoveEmptyGroups();
    if (focusedChanged) ShowFocusedMessage(true);
}

// Swaps in the new state of one message without touching the rest of the list. While a message is
// being loaded, the id is only put aside in FLoadedDeferred, and the log gets one line instead of
// one for each id.
void TMailForm::MessageLoaded(qint64 idMessage) {
    if (!FView) return;
    TMessage* m = FView->Messages().FindMessage(idMessage);
    if (!m) return;
    if (FMessageLoading) {
        if (!FDeferLogged) {
            AddLog(QStringLiteral("MailDefer loaded"));
            FDeferLogged = true;
        }
        FLoadedDeferred.push_back(idMessage);
        return;
    }
    TMsgRow* row = m->Tag ? reinterpret_cast<TMsgRow*>(m->Tag) : nullptr;
    // The row in Tag is used only if it is the node the view finds for this id; otherwise that
    // node's row takes its place.
    if (!row || NodeOf(row) != FindNodeByID(MessagesVT, idMessage)) row = RowOf(FindNodeByID(MessagesVT, idMessage));
    if (!row) return;
    TMessageList& messages = FView->Messages();
    messages.Delete(messages.IndexOf(m));
    messages.Load(QString::number(idMessage));
    TMessage* fresh = messages.FindMessage(idMessage);
    AddLog(fresh ? QStringLiteral("MsgLoaded") : QStringLiteral("MsgLoaded gone"));
    if (fresh) {
        row->Data = fresh;
        fresh->Tag = reinterpret_cast<qintptr>(row);
        fresh->UpdateAttachmentNames();
        row->Height = -1;
        FListModel->RowChanged(row);
    } else {
        // The message the row pointed to has left the list, so the pointer is cleared before the
        // row is deleted.
        row->Data = nullptr;
        FListModel->DeleteRow(row);
    }
}
