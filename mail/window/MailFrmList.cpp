// The message list of the mail window: the rebuild with its interruption by
// user input, the placement of each message into rows, date and field
// groups and the pinned group, group captions, collapse memory, the
// kept-read set and the small row queries of drawing and commands.
#include "mail/window/MailFrm.h"

#include "mail/window/MailFolderNodes.h"
#include "mail/window/MessageListModel.h"

#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cmath>

namespace {

// Collapsed conversations, by the id of their top message, for the run.
QSet<qint64>& CollapsedThreads() {
    // Kept in memory only, unlike the collapsed date and field groups, which MessagesVTExpanded
    // writes to the settings.
    static QSet<qint64> set;
    return set;
}

// The group-row groupSlots of the running build.
std::vector<TMsgRow*>& GroupSlots() {
    // The rows belong to the list model. The slots are emptied at the start and at the end of the
    // row pass, as the pointers do not outlive the rows.
    static std::vector<TMsgRow*> groupSlots;
    return groupSlots;
}

// Updated only while the list has rows, so a rebuild that starts from an empty list goes back to
// the position saved before.
int SavedListScroll = 0;

// Section texts are made and looked up through this one function; a difference in case or outer
// spaces would leave a message without its section.
QString UpperTrim(const QString& Text) { return Text.toUpper().trimmed(); }

// Takes key presses and mouse presses while a build lets the queue run: the
// build is abandoned and the input is given again once it has ended.
class TBuildInputFilter : public QObject {
public:
    bool Seen = false;
    // The receivers are guarded pointers, as a widget may be destroyed between the catch and the
    // repost.
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> Held;

    bool eventFilter(QObject* Receiver, QEvent* Event) override {
        switch (Event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            Seen = true;
            // Qt destroys the event after delivery, so a copy is held. Returning true keeps the
            // original from its receiver; releases and mouse moves pass through.
            Held.emplace_back(Receiver, std::unique_ptr<QEvent>(Event->clone()));
            return true;
        default:
            return false;
        }
    }
    void Repost() {
        // postEvent takes ownership, hence the release. Events whose receiver has gone are freed
        // by the clear below.
        for (auto& [receiver, event] : Held)
            if (receiver) QCoreApplication::postEvent(receiver, event.release());
        Held.clear();
    }
};

} // namespace

TMailDateThresholds& MailDateThresholds() {
    static TMailDateThresholds thresholds;
    return thresholds;
}

// Fills the lower bounds that MailDateGroupIndex tests in order: 0 today, 1 yesterday, 2 to 6
// earlier days of this week, 7 to 9 the three weeks before it, 10 to 13 the starts of this month
// and the three before. Slot 14, without a bound, takes anything older.
void ComputeMailDateThresholds(TMailDateThresholds& Thresholds, qint64 Today) {
    // Noon of the day, half a day away from either edge, so a rounding error cannot reach a
    // neighbouring day.
    const TDateTime d(double(Today) + 0.5);
    const qint64 w = qint64(std::floor(double(WeekStartDate(d))));
    Thresholds.T[0] = Today;
    Thresholds.T[1] = Today - 1;
    for (int n = 2; n <= 6; ++n) {
        const qint64 day = Today - n;
        const qint64 start = qint64(std::floor(double(WeekStartDate(TDateTime(double(day) + 0.5)))));
        // A day before this week gets a bound no date reaches. If the week began three days ago,
        // slots 2 and 3 stay in use and 4 to 6 never match; those days fall to slot 7.
        Thresholds.T[n] = start == w ? day : std::numeric_limits<qint64>::max();
    }
    Thresholds.T[7] = w - 7;
    Thresholds.T[8] = w - 14;
    Thresholds.T[9] = w - 21;
    const QDate date = TDateTime(double(Today)).ToQDate();
    for (int n = 0; n < 4; ++n) {
        const QDate first = QDate(date.year(), date.month(), 1).addMonths(-n);
        // Early in a month this bound can lie after T[7]. The lower slot wins, so on the 2nd a
        // message of last week goes to its week and slot 10 stays empty.
        Thresholds.T[10 + n] = qint64(std::floor(double(TDateTime::FromQDate(first))));
    }
    Thresholds.Day = Today;
    Thresholds.Computed = true;
}

int MailDateGroupIndex(const TMailDateThresholds& Thresholds, qint64 Day) {
    // The first bound that is reached wins, and a future date lands in slot 0. The bounds are not
    // in falling order, because unused days hold the maximum, so a binary search would not work
    // here.
    if (!Thresholds.Computed) return 14;
    for (int n = 0; n < 14; ++n)
        if (Day >= Thresholds.T[n]) return n;
    return 14;
}

// ---- Rows ----------------------------------------------------------------------

bool TMailForm::IsGroupRow(const TMsgRow* Row) {
    if (!Row) return false;
    // Date groups take 15 consecutive kinds, one for each slot, so the slot is Kind - rkDateGroup.
    return (Row->Kind >= rkDateGroup && Row->Kind <= rkDateGroup + 14) || Row->Kind == rkPinnedGroup ||
           Row->Kind == rkFieldGroup;
}

bool TMailForm::IsGroupRow(const QModelIndex& Node) const { return IsGroupRow(RowOf(Node)); }

// While a build runs, the view's indexes (its current row, the selection)
// still point at rows the build has already freed: none of them is a row.
TMsgRow* TMailForm::RowOf(const QModelIndex& Node) const {
    return FListModel && !FListModel->Building() ? FListModel->RowOf(Node) : nullptr;
}

QModelIndex TMailForm::NodeOf(const TMsgRow* Row) const { return FListModel ? FListModel->IndexOf(Row) : QModelIndex(); }

TMessage* TMailForm::MessageOf(const TMsgRow* Row) const {
    // The kind decides what Data holds: a message here, a section number in a field group, and
    // null in date and pinned groups. Casting without this test would turn a section number into a
    // pointer.
    return Row && Row->Kind == rkMessage ? static_cast<TMessage*>(Row->Data) : nullptr;
}

int TMailForm::EffectiveGroupField() const {
    // The result is below 0 for no groups, 0 for date groups and above 0 for a field whose texts
    // form the groups. A stored value of -1 means that the sort field decides: sorting by -702
    // groups by 702, while -707 is not in the set and gives date groups.
    if (!FView) return -2;
    const int group = FView->GroupBy();
    if (group != -1) return group;
    static const QSet<int> fields{701, 702, 703, 704, 705, 706, 709, 711, 712, 713, 714, 790, 797};
    const int sort = std::abs(FView->SortField());
    return fields.contains(sort) ? sort : 0;
}

QString TMailForm::GetGroupText(TMessage& Message, int Field, bool WithSortDigit) const {
    QString text;
    switch (Field) {
    case 712:
        text = Message.Flagged() ? GetLangStr(6081) : GetLangStr(6071);
        break;
    case 797:
        text = Message.FollowUp() == -2 ? GetLangStr(4718)
                                         : (Message.FollowUp() == 100 ? GetLangStr(1914) : GetLangStr(4700));
        break;
    case 702:
        text = GetLangStrItem(2302, Message.GetAttachmentNames().isEmpty() ? 0 : 1);
        break;
    case 703:
        text = Message.Unread() ? GetLangStr(6080) : GetLangStr(6256);
        break;
    case 709: {
        // Rounded to whole KB and at least 1, so an empty message still has a class. The leading
        // digit falls as the size grows, and an ascending text sort puts the largest first: 30 KB
        // gives 4, 6000 KB gives 2, 20000 KB gives 1.
        const qint64 kb = std::max<qint64>(1, qRound64(double(Message.Size()) / 1024.0));
        if (kb <= 9) text = QStringLiteral("6") + GetLangStrItem(6183, 0) + QStringLiteral(" (< 10 KB)");
        else if (kb <= 24) text = QStringLiteral("5") + GetLangStrItem(6183, 1) + QStringLiteral(" (10 - 25 KB)");
        else if (kb < 1024) text = QStringLiteral("4") + GetLangStrItem(6183, 2) + QStringLiteral(" (25 KB - 1 MB)");
        else if (kb <= 5119) text = QStringLiteral("3") + GetLangStrItem(6183, 3) + QStringLiteral(" (1 - 5 MB)");
        else if (kb > 10239) text = QStringLiteral("1") + GetLangStrItem(6183, 5) + QStringLiteral(" (> 10 MB)");
        else text = QStringLiteral("2") + GetLangStrItem(6183, 4) + QStringLiteral(" (5 - 10 MB)");
        if (!WithSortDigit) text.remove(0, 1);
        break;
    }
    default:
        text = FView ? FView->GetFieldText(Message, Field, false) : QString();
        break;
    }
    return text;
}

QString TMailForm::GetGroupCaption(const TMsgRow* Row, bool NoCount) const {
    if (!Row) return {};
    QString caption;
    if (Row->Kind >= rkDateGroup && Row->Kind <= rkDateGroup + 14) {
        const int slot = Row->Kind - rkDateGroup;
        const TMailDateThresholds& t = MailDateThresholds();
        // The day the groups were computed for, not the current one: after midnight the captions
        // still fit the groups until the next build.
        const QDate today = TDateTime(double(t.Computed ? t.Day : qint64(std::floor(double(TDateTime::Today())))))
                                .ToQDate();
        // Slots 0 and 1 use items 0 and 1, slots 2 to 6 are weekday names, slots 7 to 11 use items
        // 2 to 6, slots 12 and 13 name the months two and three back, and slot 14 uses item 7.
        if (slot <= 1) caption = GetLangStrItem(6242, slot);
        else if (slot <= 6) caption = QLocale().dayName(today.addDays(-slot).dayOfWeek(), QLocale::LongFormat);
        else if (slot <= 11) caption = GetLangStrItem(6242, slot - 5);
        else if (slot <= 13) caption = QLocale().monthName(today.addMonths(-(slot - 10)).month(), QLocale::LongFormat);
        else caption = GetLangStrItem(6242, 7);
    } else if (Row->Kind == rkPinnedGroup) {
        caption = GetLangStr(6236);
    } else if (Row->Kind == rkFieldGroup) {
        // Data carries the section number itself, not an address. BuildMessageRows stored it as an
        // index into FFieldSections.
        const qsizetype section = qsizetype(reinterpret_cast<qintptr>(Row->Data));
        caption = section >= 0 && section < FFieldSections.size() ? FFieldSections[section] : QString();
        if (caption.isEmpty()) caption = GetLangStr(899);
    } else {
        return {};
    }
    // The count shows only on a collapsed group. Callers that use the caption as a key pass
    // NoCount, since the key must not change with the number of rows or with the collapsing
    // itself.
    if (!NoCount && MessagesVT && !MessagesVT->isExpanded(NodeOf(Row)))
        caption += QStringLiteral(" (") + QString::number(Row->Children.size()) + u')';
    return caption.toUpper();
}

int TMailForm::MessagesVTCompareNodes(const TMsgRow* A, const TMsgRow* B) const {
    const bool groupA = IsGroupRow(A), groupB = IsGroupRow(B);
    if (groupA && groupB) {
        // The pinned group sorts before any other group.
        if (A->Kind == rkPinnedGroup || B->Kind == rkPinnedGroup)
            return A->Kind == B->Kind ? 0 : (A->Kind == rkPinnedGroup ? -1 : 1);
        const int field = EffectiveGroupField();
        if ((field == 703 || field == 709) && !FFieldSections.isEmpty() && A->Kind == rkFieldGroup &&
            B->Kind == rkFieldGroup) {
            // Section numbers already follow the wanted order, so comparing them avoids comparing
            // the captions, which carry no sort digit.
            const qintptr a = reinterpret_cast<qintptr>(A->Data), b = reinterpret_cast<qintptr>(B->Data);
            return a < b ? -1 : (a > b ? 1 : 0);
        }
        return 0;
    }
    if (groupA || groupB) return 0;
    TMessage* a = MessageOf(A);
    TMessage* b = MessageOf(B);
    return a && b && FView ? FView->CompareItem(a, b) : 0;
}

// ---- Filters and the kept-read set -------------------------------------------------

bool TMailForm::IsUnreadOnlyView() const {
    // Any one of three sources is enough: the quick filter, the checked command, or a filter line
    // for field 703.
    if (FUnreadQuickFilter || (HideReadMsg && HideReadMsg->isChecked())) return true;
    if (FFilters)
        for (const QString& line : *FFilters)
            if (line.startsWith(QStringLiteral("703="))) return true;
    return false;
}

bool TMailForm::IsKeptRead(qint64 idMessage) const { return FKeptRead.contains(QString::number(idMessage)); }

void TMailForm::ClearKeptRead() { FKeptRead.clear(); }

void TMailForm::KeepRead(const QString& IDs, bool Read, bool WasUnread) {
    // With WasUnread set, messages that are already read are passed over, so the call has to come
    // before the read flag is changed. Outside an unread-only view nothing is kept; removal below
    // works in any view.
    if (Read) {
        if (!IsUnreadOnlyView() || !FView) return;
        for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts)) {
            TMessage* m = FView->Messages().FindMessage(id.trimmed().toLongLong());
            if (!m || (WasUnread && !m->Unread())) continue;
            FKeptRead.insert(QString::number(m->idItem()));
        }
    } else {
        for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts)) FKeptRead.remove(id.trimmed());
    }
}

bool TMailForm::PassesFilter(TMessage& Message) const {
    // Uses the text taken when the build began and not the live edit box, so later calls judge a
    // message by the same text as the rows on screen.
    return MessagePassesFilters(Message, FBuiltFindText, 0);
}

void TMailForm::HideReadMsgExecute() {
    // Emptied before the rebuild, as the row placement asks the filter for each message.
    ClearKeptRead();
    FCurCustTemplateID = 0;
    RebuildMessageList(false);
}

// ---- Row queries ----------------------------------------------------------------------

bool TMailForm::IsInPinned(const TMsgRow* Row) const {
    if (!Row || !Row->Parent) return false;
    // Either directly in the pinned group at the top level, or a reply whose parent message is
    // directly in it.
    if (Row->Parent->Kind == rkPinnedGroup && Row->Parent->Parent == FListModel->Root()) return true;
    return Row->Parent->Parent && Row->Parent->Parent->Kind == rkPinnedGroup && IsReplyRow(Row);
}

// The last row of the pinned group as displayed: its last message if no replies show below it, or
// the last reply of that last message.
bool TMailForm::IsLastPinned(const TMsgRow* Row) const {
    if (!Row || !Row->Parent) return false;
    auto isLastChild = [](const TMsgRow* R) { return R->Parent && size_t(R->Index) + 1 == R->Parent->Children.size(); };
    if (Row->Parent->Kind == rkPinnedGroup && isLastChild(Row))
        return Row->Children.empty() || !MessagesVT->isExpanded(NodeOf(Row));
    const TMsgRow* parent = Row->Parent;
    return isLastChild(Row) && parent->Kind == rkMessage && parent->Parent && parent->Parent->Kind == rkPinnedGroup &&
           isLastChild(parent);
}

bool TMailForm::IsReplyRow(const TMsgRow* Row) const {
    return Row && Row->Parent && Row->Parent != FListModel->Root() && Row->Parent->Kind == rkMessage &&
           Row->Parent->Data;
}

bool TMailForm::ShowsPreviewText(TMessage* Message) const {
    // A pinned message loses its preview text once it has been read.
    return Settings::Mail::ShowPreviewText.Get() && Message && !(Message->IsPinned() && !Message->Unread());
}

bool TMailForm::IsOverListHotSpot() {
    // Only true while the left button is held. The mouse position and the rectangles are all in
    // viewport coordinates.
    if (!(QApplication::mouseButtons() & Qt::LeftButton) || !MessagesVT) return false;
    const QPoint pos = MessagesVT->viewport()->mapFromGlobal(QCursor::pos());
    const QModelIndex node = MessagesVT->indexAt(pos);
    TMsgRow* row = RowOf(node);
    if (!row) return false;
    const QRect r = MessagesVT->visualRect(node);
    if (IsGroupRow(row)) {
        // A square of 16 scaled units near the group's lower left. At a scale of 1 with compact
        // rows it spans 15 to 31 from the left and ends 5 above the bottom.
        const int left = r.left() + 25 - ScaleByDPI(10);
        const int bottom = r.bottom() - (Settings::Mail::SpaciousView.Get() ? ScaleByDPI(10) : ScaleByDPI(5));
        return QRect(left, bottom - ScaleByDPI(16), ScaleByDPI(16), ScaleByDPI(16)).contains(pos);
    }
    if (!Settings::Mail::CardView.Get()) return false;
    for (const QRect* spot : {&FReadUnreadRect, &FReadUnreadRect2, &FStarredRect, &FFollowUpIconRect, &FDeleteRect,
                              &FMarkSpamRect, &FPinRect, &FMoveToRect})
        if (spot->contains(pos)) return true;
    return false;
}

qint64 TMailForm::GetMessage(qint64 idFolder, qint64 CurrentMessage, bool Next) {
    TMailFolder* folder = GetSelectedFolder();
    // Returns 0 for another folder, an unknown message, a message without a row, and at either end
    // of the list.
    if (!folder || folder->idItem() != idFolder || !FView) return 0;
    TMessage* current = FView->Messages().FindMessage(CurrentMessage);
    if (!current || !current->Tag) return 0;
    const auto* row = reinterpret_cast<TMsgRow*>(current->Tag);
    std::vector<TMsgRow*> order;
    FListModel->ForEach([&](TMsgRow* R) {
        // Group rows are left out, so the step from the last message of one group leads to the
        // first message of the next.
        if (!IsGroupRow(R)) order.push_back(R);
    });
    const auto at = std::find(order.begin(), order.end(), row);
    if (at == order.end()) return 0;
    if (Next) {
        if (at + 1 == order.end()) return 0;
        TMessage* m = MessageOf(*(at + 1));
        return m ? m->idItem() : 0;
    }
    if (at == order.begin()) return 0;
    TMessage* m = MessageOf(*(at - 1));
    return m ? m->idItem() : 0;
}

// ---- Collapse memory -----------------------------------------------------------------------

namespace {
// Gives keys such as 712=CAPTION. Saving and looking up both pass the upper-case caption without
// its count, and have to go on doing so or a stored group will not be found.
QString FieldSectionKey(int Field, const QString& Caption) { return QString::number(Field) + u'=' + Caption; }
} // namespace

void TMailForm::MessagesVTExpanded(const QModelIndex& Node, bool Expanded) {
    // A build expands rows itself through ApplyRowExpansion while FLoading is set; without this
    // test that would be stored as the user's choice.
    if (FLoading) return;
    TMsgRow* row = RowOf(Node);
    if (!row) return;
    if (row->Kind == rkPinnedGroup) {
        Settings::Mail::PinnedCollapsed = !Expanded;
    } else if (row->Kind == rkFieldGroup) {
        const QString key = FieldSectionKey(EffectiveGroupField(), GetGroupCaption(row, true));
        QStringList list = Settings::Mail::MailCollapsedFieldSections.Get();
        // Removed first and then appended, so a section collapsed twice is still listed once.
        list.removeAll(key);
        if (!Expanded) list.append(key);
        Settings::Mail::MailCollapsedFieldSections = list;
    } else if (row->Kind >= rkDateGroup && row->Kind <= rkDateGroup + 14) {
        int bits = Settings::Mail::CollapsedSections.Get();
        // One bit for each date slot: slot 7 is 1 << 7 = 128, set while that group is collapsed.
        const int bit = 1 << (row->Kind - rkDateGroup);
        bits = Expanded ? (bits & ~bit) : (bits | bit);
        Settings::Mail::CollapsedSections = bits;
    } else if (TMessage* m = MessageOf(row)) {
        if (Expanded) CollapsedThreads().remove(m->idItem());
        else CollapsedThreads().insert(m->idItem());
    }
    ResetRowHeights();
}

void TMailForm::GrCollapseAll(bool Collapse) {
    MessagesVT->setUpdatesEnabled(false);
    // Touches only groups at the top level; conversations inside them keep their state.
    for (auto& child : FListModel->Root()->Children)
        if (IsGroupRow(child.get())) MessagesVT->setExpanded(NodeOf(child.get()), !Collapse);
    MessagesVT->setUpdatesEnabled(true);
}

void TMailForm::ResetRowHeights() {
    // A height of -1 marks the row as not measured. The view's own heights have to be reset as
    // well, or it would keep its old layout.
    FListModel->ForEach([](TMsgRow* R) { R->Height = -1; });
    ResetNodeHeights(MessagesVT);
}

void TMailForm::RedrawRows(std::vector<TMsgRow*> Rows) {
    // Beyond about a screenful one layout of the list costs less than the
    // view placing each changed row.
    constexpr size_t LargeChange = 64;
    // The size is read before the rows are moved away below. Small changes and other view classes
    // take the plain way, and the test on the pointer keeps Begin and End paired.
    auto* view = Rows.size() > LargeChange ? dynamic_cast<TMessageListView*>(MessagesVT) : nullptr;
    if (view) view->BeginLargeChange();
    FListModel->RowsChanged(std::move(Rows));
    if (view) view->EndLargeChange();
}

void TMailForm::ExpandWanted(TMsgRow* Row) {
    for (auto& child : Row->Children) {
        // Only expands, never collapses, and handles a parent before its children.
        if (child->WantExpanded) MessagesVT->setExpanded(NodeOf(child.get()), true);
        if (!child->Children.empty()) ExpandWanted(child.get());
    }
}

void TMailForm::ApplyRowExpansion() { ExpandWanted(FListModel->Root()); }

bool TMailForm::SelectRowsByIDs(const QString& IDs) {
    QList<qint64> order;
    QSet<qint64> wanted;
    for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 value = id.trimmed().toLongLong(&ok);
        // Text that is not a number and the id 0 are dropped: "12, x, 0, 7" leaves 12 and 7, with
        // 12 first in line to become the current row.
        if (ok && value) {
            order << value;
            wanted.insert(value);
        }
    }
    if (wanted.isEmpty()) return false;
    QItemSelection selection;
    QModelIndex first;
    FListModel->ForEach([&](TMsgRow* R) {
        TMessage* m = MessageOf(R);
        if (!m || !wanted.contains(m->idItem())) return;
        const QModelIndex node = NodeOf(R);
        selection.select(node, node);
        if (m->idItem() == order.first()) first = node;
        else if (!first.isValid() && wanted.size() == 1) first = node;
    });
    // When none of the ids is shown, the existing selection and current row stay as they are.
    if (selection.isEmpty()) return false;
    if (!first.isValid()) first = selection.first().topLeft();
    QItemSelectionModel* model = MessagesVT->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    // The current row is set without touching the selection, which would otherwise shrink to this
    // one row.
    model->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    return true;
}

void TMailForm::SelectFirstMessageRow() {
    TMsgRow* first = nullptr;
    // Goes down through group rows until it meets the first message row. Held in a std::function
    // because the lambda calls itself.
    std::function<bool(TMsgRow*)> find = [&](TMsgRow* Parent) {
        for (auto& child : Parent->Children) {
            if (!IsGroupRow(child.get())) {
                first = child.get();
                return true;
            }
            if (find(child.get())) return true;
        }
        return false;
    };
    find(FListModel->Root());
    if (!first) return;
    const QModelIndex node = NodeOf(first);
    MessagesVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
}

// ---- The rebuild ---------------------------------------------------------------------

void TMailForm::RebuildMessageList(bool Reload, const QString& SelectIDs, bool ReloadView, bool RebuildThreads,
                                   bool KeepColumnWidths) {
    // One run loads if asked, builds the rows, restores expansion, selection and scroll position,
    // and then starts any request that came in meanwhile. It ends early when input arrives and is
    // started again by FindTimer.
    if (!FView || !FListModel) return;
    ShowMessagesTimer->stop();
    if (FLoading) {
        // The running build ends first; this request runs after it.
        FCancelSearch = true;
        // A build lets events through, so a second request can arrive in the middle. The flags add
        // up over several requests, while the last non-empty id list replaces earlier ones.
        // FCancelSearch makes the running build stop at its next check.
        FPendingRebuild.Asked = true;
        FPendingRebuild.Reload |= Reload;
        FPendingRebuild.ReloadView |= ReloadView;
        FPendingRebuild.RebuildThreads |= RebuildThreads;
        FPendingRebuild.KeepColumnWidths |= KeepColumnWidths;
        if (!SelectIDs.isEmpty()) FPendingRebuild.SelectIDs = SelectIDs;
        return;
    }
    if (Reload && FMessageLoading) {
        // The timer may bring this request back several times while a message loads, so the wait
        // is logged just once.
        if (!FDeferLogged) {
            AddLog(QStringLiteral("MailDefer reload"));
            FDeferLogged = true;
        }
        ShowMessagesTimer->start();
        return;
    }
    if (FFindFilling) {
        // A plain rebuild is ignored while the find results are being filled in; a request that
        // asks for more ends the filling and goes ahead.
        if (!(Reload || ReloadView || RebuildThreads || KeepColumnWidths || !SelectIDs.isEmpty())) return;
        FFindFilling = false;
    }
    const bool again = FRebuildAgain;
    FRebuildAgain = false;
    if (again) {
        // The interrupted run may have stopped before or during its conversation pass, so the
        // restart asks for it again in every threaded mode.
        if (FView->FViewMode != 0) RebuildThreads = true;
        if (FRebuildByFindTimer) FindTimer->stop();
        FRebuildByFindTimer = false;
    }
    FLoading = true;
    FConversationPassAsked = (Reload || RebuildThreads) && FView->FViewMode != 0;
    AddLog(QStringLiteral("Loading"));
    ++FBuildCount;
    QString selection;
    // Read before the rows are cleared below. After an interruption the half-built list may have
    // no current row, and the selection remembered from the interrupted run is used instead.
    if (!SelectIDs.isEmpty()) selection = SelectIDs;
    else if (!FInterrupted || MessagesVT->currentIndex().isValid()) selection = GetSelection(false);
    else selection = FRebuildSelection;

    // The common end for a build that was broken off or failed: the rows made so far stay on
    // screen in their expanded state.
    auto endBuild = [this] {
        FListModel->EndBuild();
        ApplyRowExpansion();
        ResetRowHeights();
        FLoading = false;
        AddLog(QStringLiteral("Loading end"));
    };

    try {
        if (FListModel->Root()->Children.size() > 0) SavedListScroll = MessagesVT->verticalScrollBar()->value();
        FListModel->BeginBuild();
        if (ReloadView) {
            if (!LoadMessageViewColumns()) FView->Load(GetSelectedFolderID());
            // A folder without a stored layout lists the newest mail first.
            if (FView->SortFields().isEmpty()) FView->SetSortFields({QStringLiteral("-707")});
        }
        bool firstPass = true;
        for (;;) {
            FListModel->BeginBuild();
            FListModel->Clear();
            // Only the first pass loads the messages. A repeated pass for a newer search text
            // reuses them unless the focused folder has changed.
            BuildMessageRows(Reload, firstPass);
            firstPass = false;
            if (FRebuildAgain) {
                FRebuildSelection = selection;
                FInterrupted = true;
                // Notes that this rebuild and not the find box started the timer, so that the
                // restart knows it may stop it.
                if (!FindTimer->isActive()) FRebuildByFindTimer = true;
                FindTimer->start();
                break;
            }
            if (FCancelSearch) {
                // A waiting request is run after this one ends, so it makes another pass
                // pointless. Otherwise, while the user is typing in the find box, the rows are
                // built again at once with the text it holds now.
                if (FPendingRebuild.Asked || !FindCB->hasFocus()) break;
                if (MessagesVT->currentIndex().isValid()) selection = GetSelection(false);
                continue;
            }
            // Finished.
            FInterrupted = false;
            FListModel->EndBuild();
            // Has to stay set through the expansion and selection below, since MessagesVTExpanded
            // stores nothing while it is set.
            FLoading = true;
            ApplyRowExpansion();
            // Selecting rows does not open the collapsed groups that hold them.
            const bool autoScroll = MessagesVT->hasAutoScroll();
            MessagesVT->setAutoScroll(false);
            // The current row is looked for in order: one the view still has, the remembered
            // selection, the id the view stored, and last the first message.
            if (!MessagesVT->currentIndex().isValid() && !selection.isEmpty()) SelectRowsByIDs(selection);
            if (!MessagesVT->currentIndex().isValid()) {
                if (!FView->SelectedID() || !SelectRowsByIDs(QString::number(FView->SelectedID())))
                    SelectFirstMessageRow();
            }
            MessagesVT->setAutoScroll(autoScroll);
            ResetRowHeights();
            // Set after the heights, because the scroll bar cuts a value to the range it has at
            // that moment.
            MessagesVT->verticalScrollBar()->setValue(SavedListScroll);
            FLoading = false;
            AddLog(QStringLiteral("Loading end"));
            UpdateCustomizedPnl();
            UpdateStatusLine();
            RunPendingRebuild();
            return;
        }
        endBuild();
    } catch (...) {
        // A failed build drops the waiting request, and endBuild clears FLoading; if it stayed
        // set, each later rebuild would only be noted and never run.
        FPendingRebuild = {};
        FRebuildAgain = false;
        endBuild();
        throw;
    }
    RunPendingRebuild();
}

void TMailForm::RunPendingRebuild() {
    if (!FPendingRebuild.Asked || FLoading) return;
    // Copied and cleared before the call, as the rebuild can itself collect new requests.
    const TPendingRebuild pending = FPendingRebuild;
    FPendingRebuild = {};
    RebuildMessageList(pending.Reload, pending.SelectIDs, pending.ReloadView, pending.RebuildThreads,
                       pending.KeepColumnWidths);
}

bool TMailForm::CheckUserInput(bool Repaint) {
    TBuildInputFilter filter;
    qApp->installEventFilter(&filter);
    if (Repaint) {
        // Show what is built so far.
        FListModel->EndBuild();
        UpdateStatusLine();
        MessagesVT->viewport()->update();
    }
    // Any handler may run in here, including one that asks for a rebuild or changes the message
    // list. The caller has to check its state afterwards.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    qApp->removeEventFilter(&filter);
    // The rows built so far have to survive this, as the caller goes on using its pointers to
    // groups and parents.
    if (Repaint) FListModel->BeginBuild(false);
    if (filter.Seen) {
        FRebuildAgain = true;
        // Posted after the filter is removed, so the events reach their receivers and are not
        // caught again. Returning true tells the caller to abandon the build.
        filter.Repost();
        return true;
    }
    return false;
}

void TMailForm::BuildMessageRows(bool Reload, bool FirstPass) {
    FCancelSearch = false;
    QElapsedTimer clock;
    clock.start();
    qint64 lastCheck = 0;
    TMessageList& messages = FView->Messages();
    const QModelIndex node = FocusedFolderNode();
    // With a reload asked for, later passes load again only when the focused node differs from the
    // one loaded last.
    if (Reload && (FirstPass || !FLastLoadedNodeValid || node != FLastLoadedNode)) {
        FLastLoadedNode = node;
        FLastLoadedNodeValid = true;
        FFindFillUnfinished = false;
        const TMailFolderNodeInfo info = MailFolderNodeInfo(node);
        if (node.isValid() && node.parent().isValid() && info.Folder) {
            messages.LoadFromFolder(info.Folder->idItem(), FView->FViewMode != 0, false, false);
            // The folder has just been read, so it no longer counts as changed.
            FChangedFolders.removeAll(QString::number(info.Folder->idItem()));
        } else if (node.isValid() && info.Folder && info.Kind == 101) {
            messages.LoadFromFolder(info.Folder->idItem(), FView->FViewMode != 0, false, false);
            FChangedFolders.removeAll(QString::number(info.Folder->idItem()));
        } else if (node.isValid() && info.Account) {
            messages.LoadFromAccount(info.Account->GetidAccount(), FView->FViewMode != 0);
        } else {
            messages.Clear();
        }
        // The refresh and the preview find the shown messages by id: the
        // list's id index is made here, with the load that read every row
        // anyway (the list keeps it up to date from then on), rather than by
        // the first lookup after it, a pass over every row inside the refresh
        // of one new message.
        if (messages.Count() > 0) messages.FindMessage(messages.Get(0)->idItem());
    }
    if (FCancelSearch) return;
    if (FConversationPassAsked) {
        // Cleared before the pass, so a repeated build does not run it twice. When the pass
        // returns false no rows are placed at all.
        FConversationPassAsked = false;
        if (!ConversationPass()) return;
    } else if (FView->FViewMode == 0) {
        // A flat list reports the stored parents.
        messages.FReverseThreads = false;
    }
    if (FCategoriesChanged) {
        messages.LoadCategories();
        FCategoriesChanged = false;
    }
    // The rows of the last build are gone: every message loses its row in
    // the gathering pass below, after the sort.
    FView->Sort();
    // Fixed for the whole build; PassesFilter reads this copy.
    FBuiltFindText = FindCB ? FindCB->text() : QString();
    if (!FBuiltFindText.isEmpty()) SearchTimer->start();
    PrepareQuickFilters();
    LoadColumnFilterLines();

    const int groupField = EffectiveGroupField();
    const qsizetype count = messages.Count();
    std::vector<TMsgRow*>& groupSlots = GroupSlots();
    groupSlots.clear();
    FFieldSections.clear();
    FSectionRows.clear();
    // The section of each message by its position in the sorted list
    // (field groups only; -1: none).
    std::vector<qint32> sectionOf;
    // Sections looked up by text: the list is not sorted for sizes and read states.
    QHash<QString, int> sectionIndex;
    if (groupField == 0) {
        // Computed again for each build, so the groups follow the change of day.
        ComputeMailDateThresholds(MailDateThresholds(), qint64(std::floor(double(TDateTime::Today()))));
        groupSlots.assign(15, nullptr);
    } else if (groupField > 0) {
        // Each message's text is made once: the sections are its distinct
        // values, numbered as first met, then sorted.
        const bool sortDigit = groupField == 709;
        // For texts B, A, B the numbers as met are 0, 1, 0. Sorting gives the order 1, 0, and the
        // messages end up in sections 1, 0, 1.
        QHash<QString, int> firstMet;
        QStringList texts;
        sectionOf.resize(size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            QString text = UpperTrim(GetGroupText(*messages.Get(i), groupField, sortDigit));
            auto found = firstMet.constFind(text);
            if (found == firstMet.constEnd()) {
                found = firstMet.insert(text, int(texts.size()));
                texts.append(std::move(text));
            }
            sectionOf[size_t(i)] = found.value();
        }
        std::vector<int> order(size_t(texts.size()));
        for (size_t n = 0; n < order.size(); ++n) order[n] = int(n);
        std::sort(order.begin(), order.end(), [&](int A, int B) { return texts[A] < texts[B]; });
        FFieldSections.reserve(texts.size());
        for (const int n : order) FFieldSections.append(texts[n]);
        if (groupField == 709) {
            // The digits were needed only for the sort above and go before anything is shown or
            // stored as a key.
            for (QString& s : FFieldSections) s.remove(0, 1);
        } else if (groupField == 703) {
            const QString unread = GetLangStr(6080).toUpper();
            const qsizetype at = FFieldSections.indexOf(unread);
            if (at > 0) {
                FFieldSections.move(at, 0);
                // The order has to make the same move as the captions, or the messages would be
                // assigned to the wrong section.
                std::rotate(order.begin(), order.begin() + at, order.begin() + at + 1);
            }
        }
        for (qsizetype n = 0; n < FFieldSections.size(); ++n) sectionIndex.insert(FFieldSections[n], int(n));
        if (groupField == 709) {
            // The shown sections lost their sort digit: each message finds
            // its section by its text without one.
            for (qsizetype i = 0; i < count; ++i) {
                const auto found = sectionIndex.constFind(UpperTrim(GetGroupText(*messages.Get(i), groupField, false)));
                sectionOf[size_t(i)] = found != sectionIndex.constEnd() ? found.value() : -1;
            }
        } else {
            std::vector<qint32> sorted(order.size());
            // Turns the order around: from the number as first met to the position after sorting.
            for (size_t n = 0; n < order.size(); ++n) sorted[size_t(order[n])] = qint32(n);
            for (qint32& s : sectionOf) s = sorted[size_t(s)];
        }
        FSectionRows.assign(size_t(FFieldSections.size()), nullptr);
        groupSlots.assign(size_t(FFieldSections.size()), nullptr);
    }
    const int highType = GetSelectedFolderHighType();
    const bool threads = FView->FViewMode != 0;
    const bool firstChildDates = threads && FView->FViewMode == -1;
    const bool reverseThreads = messages.FReverseThreads;
    const int collapsedBits = Settings::Mail::CollapsedSections.Get();
    const QStringList collapsedFields = Settings::Mail::MailCollapsedFieldSections.Get();
    TMsgRow* pinned = nullptr;

    // What the placement reads of a message: its parent, whether it is
    // pinned and its group (the date slot or the field section; -1: none).
    struct TPlaceKey {
        TMessage* Message;
        qint64 Parent;
        qint32 Group;
        bool Pinned;
    };
    const auto dateSlot = [&](TMessage* M) {
        qint64 day = qint64(std::floor(double(M->GetMessageDate())));
        // In this mode a conversation is dated by its first child where it has one, and by its own
        // date otherwise.
        if (firstChildDates)
            if (TMessage* child = M->GetFirstChild()) day = qint64(std::floor(double(child->GetMessageDate())));
        return qint32(MailDateGroupIndex(MailDateThresholds(), day));
    };
    // The key of a message the gathering below did not see.
    const auto keyOf = [&](TMessage* M) {
        qint32 group = -1;
        if (groupField == 0) {
            group = dateSlot(M);
        } else if (groupField > 0) {
            const auto found = sectionIndex.constFind(UpperTrim(GetGroupText(*M, groupField, false)));
            if (found != sectionIndex.constEnd()) group = found.value();
        }
        return TPlaceKey{M, M->GetidParent(), group, M->IsPinned()};
    };
    // The keys are gathered in the sorted order, one field at a time: the
    // messages lie anywhere in memory, and a loop this short keeps many of
    // their reads under way at once where the placement would wait for
    // each in turn.
    std::vector<TPlaceKey> keys(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) keys[size_t(i)].Message = messages.Get(i);
    // Conversations find a parent's row by its message while the rows are
    // placed: the rows of the last build leave the messages first. A flat
    // list gives each message its row (or none) after the placement, in a
    // pass of its own, unless the build lets input through before
    // (deferTags then ends: see below). Templates are stored while they are
    // placed, and what hears of the change finds the rows by the messages.
    bool deferTags = !threads && highType != mftTemplates;
    std::vector<std::pair<TMessage*, TMsgRow*>> madeRows;
    if (deferTags) madeRows.reserve(size_t(count));
    else
        for (TPlaceKey& k : keys) k.Message->Tag = 0;
    // Without reversed threads a message's parent is the stored one.
    if (reverseThreads)
        for (TPlaceKey& k : keys) k.Parent = k.Message->GetidParent();
    else
        for (TPlaceKey& k : keys) k.Parent = k.Message->ThreadParent();
    for (TPlaceKey& k : keys) k.Pinned = k.Message->IsPinned();
    if (groupField == 0 && !firstChildDates) {
        // The dates first, by themselves, then their slots.
        std::vector<double> dates(static_cast<size_t>(count));
        for (qsizetype i = 0; i < count; ++i) dates[size_t(i)] = double(keys[size_t(i)].Message->GetMessageDate());
        const TMailDateThresholds& thresholds = MailDateThresholds();
        for (qsizetype i = 0; i < count; ++i)
            keys[size_t(i)].Group = qint32(MailDateGroupIndex(thresholds, qint64(std::floor(dates[size_t(i)]))));
    } else if (groupField == 0) {
        for (TPlaceKey& k : keys) k.Group = dateSlot(k.Message);
    } else if (groupField > 0) {
        for (qsizetype i = 0; i < count; ++i) keys[size_t(i)].Group = sectionOf[size_t(i)];
    } else {
        for (TPlaceKey& k : keys) k.Group = -1;
    }
    std::vector<qsizetype> groupSizes(groupSlots.size(), 0);
    // Counted before the filter runs, so the sizes are upper limits; they serve only to reserve
    // memory.
    for (const TPlaceKey& k : keys)
        if (k.Group >= 0 && size_t(k.Group) < groupSizes.size()) ++groupSizes[size_t(k.Group)];
    const auto giveMadeRows = [&] {
        // The list is emptied afterwards, so the second call after the loop does nothing if the
        // rows were already given out.
        for (const auto& [m, row] : madeRows) m->Tag = reinterpret_cast<qintptr>(row);
        madeRows.clear();
    };
    // The groups' rows hold at most the messages counted for them; an
    // ungrouped list holds them at the top level.
    const auto addGroupRow = [&](size_t Slot, quint8 Kind, void* Data) {
        TMsgRow* row = FListModel->AddRow(nullptr, Kind, Data);
        row->Children.reserve(size_t(groupSizes[Slot]));
        return row;
    };
    if (groupField < 0) FListModel->Root()->Children.reserve(size_t(count));

    // The count is read again on each round, as handlers run by the input check may have changed
    // the list.
    for (qsizetype i = 0; i < messages.Count(); ++i) {
        // The clock is read only at every fiftieth message, since reading it for each one would
        // slow a long list.
        if (i % 50 == 0 && clock.elapsed() - lastCheck >= InputCheckInterval) {
            lastCheck = clock.elapsed();
            if (deferTags) {
                // What runs while the input is let through sees every
                // message with its row or none, never a row already freed.
                giveMadeRows();
                for (qsizetype j = i; j < messages.Count(); ++j) messages.Get(j)->Tag = 0;
                deferTags = false;
            }
            // Leaves the list half built. FRebuildAgain and FCancelSearch tell RebuildMessageList
            // which of the two reasons it was.
            if (CheckUserInput(true) || FCancelSearch) break;
        }
        TMessage* m = messages.Get(i);
        // The input let through above may have changed the list.
        const TPlaceKey key = i < count && keys[size_t(i)].Message == m ? keys[size_t(i)] : keyOf(m);
        if (!PassesFilter(*m)) {
            // A filtered message has no row, so in a conversation its replies find no parent row
            // and go to their own group instead.
            if (deferTags) madeRows.emplace_back(m, nullptr);
            else m->Tag = 0;
            continue;
        }
        if (highType == mftTemplates && m->MessageStatus() != msDraft) {
            // Messages in a templates folder are held as drafts. The change is stored only when
            // the status really differs, so this writes once for each message.
            m->SetMessageStatus(msDraft);
            m->Store(false);
        }
        const qint64 parentID = key.Parent;
        TMessage* parentMessage = parentID ? messages.FindMessage(parentID) : nullptr;
        const bool parentPinned = parentMessage && parentMessage->IsPinned();
        TMsgRow* parent = nullptr;
        bool placed = false;
        // A reply goes under its parent only if the parent already has a row, so it depends on the
        // sort putting parents first. A pinned reply to an unpinned parent is left for the pinned
        // group.
        if (threads && highType <= 0 && (!key.Pinned || parentPinned) && parentMessage && parentMessage->Tag) {
            parent = reinterpret_cast<TMsgRow*>(parentMessage->Tag);
            placed = true;
        }
        if (!placed && (!key.Pinned || parentPinned)) {
            if (groupField == 0) {
                const size_t slot = size_t(key.Group);
                // A group row is made for its first message, so empty groups do not appear, and
                // the groups stand in the order in which the sorted messages reach them.
                if (!groupSlots[slot]) groupSlots[slot] = addGroupRow(slot, quint8(rkDateGroup + slot), nullptr);
                parent = groupSlots[slot];
            } else if (groupField > 0 && key.Group >= 0) {
                const size_t s = size_t(key.Group);
                if (!groupSlots[s]) {
                    // The section number travels in the Data pointer, and GetGroupCaption reads it
                    // back from there.
                    groupSlots[s] = addGroupRow(s, rkFieldGroup, reinterpret_cast<void*>(qintptr(s)));
                    FSectionRows[s] = groupSlots[s];
                }
                parent = groupSlots[s];
            }
            // With no group the parent stays null, which puts the row at the top level.
            placed = true;
        }
        if (!placed) {
            // Inserted at the front, as rows for other groups may already exist.
            if (!pinned) pinned = FListModel->InsertFirst(rkPinnedGroup, nullptr);
            parent = pinned;
        }
        TMsgRow* row = FListModel->AddRow(parent, rkMessage, m);
        if (deferTags) madeRows.emplace_back(m, row);
        else m->Tag = reinterpret_cast<qintptr>(row);
        // Decided once, when the first child arrives. Only a wish is noted here; ApplyRowExpansion
        // carries it out after the build.
        if (parent && !parent->WantExpanded && parent->Children.size() == 1) {
            bool expand = true;
            if (parent->Kind == rkMessage || parent->Kind == rkPinnedGroup) {
                // For a conversation, parentID is the id of the message that MessagesVTExpanded
                // stored. The pinned group's result is replaced after the loop.
                expand = !CollapsedThreads().contains(parentID);
            } else if (parent->Kind == rkFieldGroup) {
                expand = !collapsedFields.contains(FieldSectionKey(groupField, GetGroupCaption(parent, true)));
            } else if (parent->Kind >= rkDateGroup && parent->Kind <= rkDateGroup + 14) {
                expand = !(collapsedBits & (1 << (parent->Kind - rkDateGroup)));
            }
            parent->WantExpanded = expand;
        }
    }
    // Outside conversations and templates, an uninterrupted build links messages to their rows
    // only here, filtered ones to none.
    giveMadeRows();
    SearchTimer->stop();
    groupSlots.clear();
    // Read states and size classes keep the order of their sections.
    if (groupField == 703 || groupField == 709)
        FListModel->SortChildren(nullptr, [this](const TMsgRow* A, const TMsgRow* B) {
            return MessagesVTCompareNodes(A, B) < 0;
        });
    // The stored collapse counts only from two pinned rows on; a single pinned message is always
    // shown open.
    if (pinned) pinned->WantExpanded = !(Settings::Mail::PinnedCollapsed.Get() && pinned->Children.size() >= 2);
}
