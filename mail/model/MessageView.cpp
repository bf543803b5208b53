/*
 * Loads, filters, sorts and stores a list of messages whose columns are known by numeric field
 * ids. Load takes the columns and sort fields from TView, then reads the grouping and the category
 * filter itself; Store writes them back the same way. Sort parses the sort entries once and lets
 * TView::Sort order the rows. CompareItem defines the full order, while SortKeyCount and
 * GetSortKeys express the beginning of it as numbers, so the two must agree field by field.
 * FFolderView, when set, supplies the accounts that the folder and account columns look up.
 */
#include "mail/model/MessageView.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/items/Category.h"
#include "core/items/MailSeam.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"

#include <QRegularExpression>

namespace {

int MessageViewSign(double A, double B) {
    return A < B ? -1 : (A > B ? 1 : 0);
}

// The first date that is set wins, in the order received, created, sent. Both the comparison and
// the sort key of field 707 use it, which keeps them in step.
TDateTime MessageViewDate(TMessage& M) {
    if (!M.Received().IsEmpty()) return M.Received();
    if (!M.Created().IsEmpty()) return M.Created();
    return M.Sent();
}

// The setting's row name holds 20 characters: the filter's name is cut to fit.
QString MessageViewCategoriesParam() {
    // The cut leaves "MessagesShowCategori". Load and Store both take the name from here, so they
    // address the same row.
    return QStringLiteral("MessagesShowCategories").left(20);
}

qint64 MessageViewSizeKB(const TMessage& M) {
    // Rounds to the nearest KB with a minimum of 1: 1535 bytes give 1, 1536 give 2, and 0 gives 1.
    // Sizes that round alike count as equal when sorting, and the next sort field decides.
    return qMax<qint64>(1, (qint64(M.Size()) + 512) / 1024);
}

} // namespace

TMessageView::TMessageView(TDB& DB) : TView(DB, ViewID), FMessages(std::make_unique<TMessageList>(DB)) {}

TMessageView::~TMessageView() = default;

std::unique_ptr<TView> TMessageView::NewDefaultView() const {
    return std::make_unique<TMessageView>(DB());
}

TVexaItemList* TMessageView::GetDataList() {
    return FMessages.get();
}

void TMessageView::SetShowCategories(const QStringList& Value) {
    // Sorting and removing duplicates makes the list comparable, so the same categories in another
    // order do not mark the view as modified. The order is that of text: "10" comes before "9".
    QStringList sorted = Value;
    sorted.sort();
    sorted.removeDuplicates();
    if (sorted == FShowCategories) return;
    FShowCategories = sorted;
    SetModified(true);
}

void TMessageView::SetGroupBy(qint32 Value) {
    if (Value == FGroupBy) return;
    FGroupBy = Value;
    SetModified(true);
}

QString TMessageView::GetFieldName(qint32 idField) {
    static const std::pair<qint32, int> captions[] = {
        {701, 1915}, {702, 2304}, {703, 242},  {704, 6001}, {705, 6002}, {706, 1902}, {707, 6003},
        {708, 6004}, {709, 6005}, {710, 2505}, {711, 6402}, {712, 6081}, {713, 225},  {714, 1916},
        {790, 6696}, {793, 6236}, {797, 4700}, {799, 6010},
    };
    // Pairs a field id with the number of its caption text; an id that is not in the table gets an
    // empty caption.
    for (const auto& [field, text] : captions)
        if (field == idField) return GetLangStr(text);
    return {};
}

QString TMessageView::FolderPath(TMessage& Message) {
    // An empty cached path counts as not cached, so a message whose folder is not found is
    // searched for again on the next call.
    if (!Message.FolderPathCache().isEmpty()) return Message.FolderPathCache();
    if (!FFolderView) return {};
    QString path;
    for (qsizetype i = 0; i < FFolderView->FAccounts.Count(); ++i)
        if (TMailFolder* f = FFolderView->FAccounts.Get(i)->FindFolder(Message.idFolder())) {
            path = f->GetPath() + f->GetName();
            // Drops the "\[Gmail]" level in any letter case, so "\[Gmail]\Sent" is shown and
            // sorted as "\Sent".
            static const QRegularExpression gmail(QStringLiteral("\\\\\\[gmail\\]"),
                                                  QRegularExpression::CaseInsensitiveOption);
            path.remove(gmail);
            break;
        }
    Message.SetFolderPathCache(path);
    return path;
}

QString TMessageView::GetFieldText(TVexaItem& Item, qint32 idField, bool ExportFormat) {
    Q_UNUSED(ExportFormat);
    auto* m = dynamic_cast<TMessage*>(&Item);
    if (!m) return {};
    switch (idField) {
    case 701:
        // The text index runs against the priority: priority 3 picks item 0 and priority 1 picks
        // item 2.
        return GetLangStrItem(865, 3 - m->GetPriority());
    case 702:
        return m->GetAttachmentNames().isEmpty() ? QString() : GetLangStr(2304);
    case 703:
        return {};
    case 704:
        return m->GetFrom();
    case 705:
        return m->GetRecipient();
    case 706:
        return m->GetSubject();
    case 707: {
        // Without a received date, the creation date stands in only for messages under an inbox.
        // Elsewhere the cell stays blank, although sorting by this column still uses the fallback
        // dates of MessageViewDate.
        if (!m->Received().IsEmpty()) return DateTimeToStr(m->Received());
        if (!FFolderView) return {};
        for (qsizetype i = 0; i < FFolderView->FAccounts.Count(); ++i)
            if (TMailFolder* f = FFolderView->FAccounts.Get(i)->FindFolder(m->idFolder()))
                return f->GetHighFolderType() == mftInbox ? DateTimeToStr(m->Created()) : QString();
        return {};
    }
    case 708:
        return m->Sent().IsEmpty() ? QString() : DateTimeToStr(m->Sent());
    case 709:
        return SizeToTextKB(m->Size());
    case 710:
        return DateTimeToStr(m->Created());
    case 711: {
        if (!FFolderView) return {};
        TMailAccount* a = FFolderView->FAccounts.FindAccount(m->idAccount());
        return a ? a->GetName() : QString();
    }
    case 712:
        return m->Flagged() ? GetLangStr(6081) : QString();
    case 713:
        return m->GetTags();
    case 714:
        return m->Category() ? m->Category()->GetName() : QString();
    case 790:
        return FolderPath(*m);
    case 793:
        return m->IsPinned() ? GetLangStr(6236) : QString();
    case 797:
        // The value -2 leaves the cell blank and 100 has a text of its own; other values share one
        // text.
        if (m->FollowUp() == -2) return {};
        return m->FollowUp() == 100 ? GetLangStr(1914) : GetLangStr(4700);
    case 799:
        return m->GetBodyText();
    default:
        return {};
    }
}

int TMessageView::CompareField(TMessage& M1, TMessage& M2, qint32 Field) {
    const bool threads = FViewMode != 0;
    const bool reverse = FMessages->FReverseThreads;
    // In a threaded view, a pair with at least one reply is ordered by creation date whatever the
    // sort field is. The return comes before the sign of Field is applied, so a descending column
    // does not turn the replies round; only FReverseThreads does.
    if (threads && (M1.GetidParent() > 0 || M2.GetidParent() > 0)) {
        const int r = MessageViewSign(M1.Created(), M2.Created());
        return reverse ? -r : r;
    }
    const qint32 f = Field < 0 ? -Field : Field;
    // In a threaded view that is not reversed, a top-level message with replies is dated by its
    // first child, so the thread moves with that reply rather than with its opening message.
    const auto dateOf = [&](TMessage& M, TDateTime (*Get)(TMessage&)) {
        if (threads && !reverse)
            if (TMessage* child = M.GetFirstChild()) return Get(*child);
        return Get(M);
    };
    int r = 0;
    switch (f) {
    case 701:
        r = M1.GetPriority() - M2.GetPriority();
        break;
    case 702:
        r = CompareTextNatural(M1.GetAttachmentNames(), M2.GetAttachmentNames());
        break;
    case 703:
        // The operands are swapped so that unread messages come first in ascending order; the
        // status decides only between messages with the same unread state.
        r = int(M2.Unread()) - int(M1.Unread());
        if (r == 0) r = int(M1.MessageStatus()) - int(M2.MessageStatus());
        break;
    case 704:
        r = CompareTextNatural(M1.GetFrom(), M2.GetFrom());
        break;
    case 705:
        r = CompareTextNatural(M1.GetRecipient(), M2.GetRecipient());
        break;
    case 707:
        r = MessageViewSign(dateOf(M1, MessageViewDate), dateOf(M2, MessageViewDate));
        break;
    case 708:
        r = MessageViewSign(dateOf(M1, [](TMessage& M) { return M.Sent(); }),
                            dateOf(M2, [](TMessage& M) { return M.Sent(); }));
        break;
    case 709:
        r = MessageViewSign(double(MessageViewSizeKB(M1)), double(MessageViewSizeKB(M2)));
        break;
    case 710:
        r = MessageViewSign(dateOf(M1, [](TMessage& M) { return M.Created(); }),
                            dateOf(M2, [](TMessage& M) { return M.Created(); }));
        break;
    case 711: {
        // Accounts sort by their position in the folder view, not by name. An unknown account gets
        // -1 and so comes before the known ones.
        const auto indexOf = [&](TMessage& M) -> qsizetype {
            if (!FFolderView) return -1;
            for (qsizetype i = 0; i < FFolderView->FAccounts.Count(); ++i)
                if (FFolderView->FAccounts.Get(i)->GetidAccount() == M.idAccount()) return i;
            return -1;
        };
        r = int(indexOf(M1) - indexOf(M2));
        break;
    }
    case 712:
        r = int(M2.Flagged()) - int(M1.Flagged());
        break;
    case 713:
        r = CompareTextNatural(M1.GetTags(), M2.GetTags());
        break;
    case 714:
        // A message without a category counts as index -1.
        r = (M1.Category() ? M1.Category()->Index() : -1) - (M2.Category() ? M2.Category()->Index() : -1);
        break;
    case 790:
        r = CompareTextNatural(FolderPath(M1), FolderPath(M2));
        break;
    case 793:
        r = int(M2.IsPinned()) - int(M1.IsPinned());
        break;
    case 797:
        r = M2.FollowUp() - M1.FollowUp();
        break;
    case 799:
        r = CompareTextNatural(M1.GetBodyText(), M2.GetBodyText());
        break;
    default:
        // Reached by the subject column, 706, and by ids without a case of their own. Both
        // subjects pass through ReplySubject before they are compared.
        r = CompareTextNatural(ReplySubject(M1.GetSubject(), true), ReplySubject(M2.GetSubject(), true));
        break;
    }
    // A negative field id means descending: -710 puts the newest creation date first.
    return Field < 0 ? -r : r;
}

int TMessageView::CompareFields(TMessage& M1, TMessage& M2) {
    if (&M1 == &M2) return 0;
    // During Sort the parsed ids are used, which avoids converting the entries for each pair.
    // Outside it the entries are parsed here under the same rule: non-numeric ones, such as a
    // group entry starting with "~", and zeros are skipped.
    if (FSorting) {
        for (const qint32 f : FSortingFields)
            if (const int r = CompareField(M1, M2, f)) return r;
    } else {
        for (const QString& entry : SortFields()) {
            bool ok = false;
            const qint32 f = entry.toInt(&ok);
            if (!ok || f == 0) continue;
            if (const int r = CompareField(M1, M2, f)) return r;
        }
    }
    // Ties are broken by newest creation date and then by id, whatever the sort fields say.
    // SortKeyCount adds the same two at the end of its keys.
    if (const int r = CompareField(M1, M2, -710)) return r;
    // Ids are compared by their low 32 bits read as signed, so 2147483648 counts as -2147483648
    // and precedes 1. GetSortKeys converts the id in the same way; change both or neither.
    return qint32(quint32(quint64(M1.idItem()) & 0xFFFFFFFFu)) < qint32(quint32(quint64(M2.idItem()) & 0xFFFFFFFFu))
               ? -1
               : (M1.idItem() == M2.idItem() ? 0 : 1);
}

void TMessageView::Sort() {
    FSortingFields.clear();
    for (const QString& entry : SortFields()) {
        bool ok = false;
        const qint32 f = entry.toInt(&ok);
        if (ok && f != 0) FSortingFields.push_back(f);
    }
    FSorting = true;
    // The destructor resets the flag even if the sort throws; otherwise CompareFields would go on
    // using a stale field list.
    struct TDone {
        bool& Sorting;
        ~TDone() { Sorting = false; }
    } done{FSorting};
    TView::Sort();
}

namespace {

// How many keys a field's comparison in a flat list reads as numbers;
// 0 for one that compares texts or looks rows up.
int MessageViewKeyWidth(qint32 Field) {
    // The sign is ignored here, since direction does not change the number of keys. Field 703
    // needs two because its comparison looks at the unread state and then at the status. A new
    // numeric field needs an entry here and a matching case in GetSortKeys.
    switch (Field < 0 ? -Field : Field) {
    case 703:
        return 2;
    case 701:
    case 707:
    case 708:
    case 709:
    case 710:
    case 712:
    case 793:
    case 797:
        return 1;
    default:
        return 0;
    }
}

} // namespace

int TMessageView::SortKeyCount() {
    FKeyFields.clear();
    // Threaded order depends on ancestors and cannot be put into keys for a single row, so 0 is
    // returned there and outside Sort.
    if (!FSorting || FViewMode != 0) return 0;
    // Starts at 1 for the pinned key, which GetSortKeys writes first.
    int width = 1;
    const auto add = [&](qint32 Field, int Width) {
        if (Width == 0 || width + Width > SortKeyLimit) return false;
        FKeyFields.push_back(Field);
        width += Width;
        return true;
    };
    // Stops at the first field that has no numeric keys or would exceed SortKeyLimit. Later fields
    // must not be added, because they would then outrank the one left out. With fields 707, 706,
    // 709 the width is 2: pinned and date.
    for (const qint32 f : FSortingFields)
        if (!add(f, MessageViewKeyWidth(f))) return width;
    // The id may follow only if the creation date fitted, or it would decide ahead of it. Field 0
    // stands for the id.
    if (add(-710, 1)) add(0, 1);
    return width;
}

void TMessageView::GetSortKeys(TVexaItem& Item, double* Keys) {
    // Relies on SortKeyCount having just filled FKeyFields. The caller's array must hold as many
    // values as that returned, as there is no bounds check here.
    auto& m = static_cast<TMessage&>(Item);
    // The keys ascend where the comparisons put the row first.
    *Keys++ = m.IsPinned() ? 0 : 1;
    for (const qint32 field : FKeyFields) {
        // Descending fields are negated, so ascending keys give the wanted order: under -709 a 5
        // KB message gets -5 and precedes one of 2 KB with -2.
        const double sign = field < 0 ? -1 : 1;
        switch (field < 0 ? -field : field) {
        case 0:
            *Keys++ = double(qint32(quint32(quint64(m.idItem()) & 0xFFFFFFFFu)));
            break;
        case 701:
            *Keys++ = sign * m.GetPriority();
            break;
        // Unread is negated because CompareField puts unread rows first; flagged, pinned and
        // follow-up below are negated for the same reason, their comparisons being swapped too.
        case 703:
            *Keys++ = sign * -int(m.Unread());
            *Keys++ = sign * int(m.MessageStatus());
            break;
        case 707:
            *Keys++ = sign * MessageViewDate(m).Value();
            break;
        case 708:
            *Keys++ = sign * m.Sent().Value();
            break;
        case 709:
            *Keys++ = sign * double(MessageViewSizeKB(m));
            break;
        case 710:
            *Keys++ = sign * m.Created().Value();
            break;
        case 712:
            *Keys++ = sign * -int(m.Flagged());
            break;
        case 793:
            *Keys++ = sign * -int(m.IsPinned());
            break;
        case 797:
            *Keys++ = sign * -double(m.FollowUp());
            break;
        }
    }
}

int TMessageView::CompareItem(TVexaItem* Item1, TVexaItem* Item2) {
    auto* m1 = static_cast<TMessage*>(Item1);
    auto* m2 = static_cast<TMessage*>(Item2);
    // Pinned messages come first regardless of sort direction, in flat and threaded views alike.
    if (m1->IsPinned() != m2->IsPinned()) return int(m2->IsPinned()) - int(m1->IsPinned());
    if (FViewMode == 0) return CompareFields(*m1, *m2);
    const int l1 = m1->GetLevel(), l2 = m2->GetLevel();
    // Shallower rows precede deeper ones, so the ancestor walk below deals only with rows of equal
    // depth.
    if (l1 != l2) return l1 - l2;
    // Walks from the root down to the rows themselves. Two replies under different threads are
    // ordered as their top messages are; under the same thread the shared ancestor compares as 0
    // and the next level decides.
    for (int level = 0; level <= l1; ++level) {
        auto* a1 = static_cast<TMessage*>(level == l1 ? m1 : GetAncestorAtLevel(m1, level));
        auto* a2 = static_cast<TMessage*>(level == l2 ? m2 : GetAncestorAtLevel(m2, level));
        if (!a1 || !a2) continue;
        if (const int r = CompareFields(*a1, *a2)) return r;
    }
    return 0;
}

void TMessageView::Load(qint64 AidParent) {
    TView::Load(AidParent);
    // Layouts stored without the pin column get it here, hidden, so the user can switch it on. It
    // is moved to just after field 797, or to the front when that is absent.
    if (Fields().IndexOfField(793) < 0) {
        TField* pin = Fields().AddNew();
        pin->SetidField(793);
        pin->SetWidth(28);
        pin->SetVisible(false);
        const qsizetype follow = Fields().IndexOfField(797);
        Fields().Move(Fields().Count() - 1, follow < 0 ? 0 : follow + 1);
    }
    // The base keeps the numeric entries only; the group entry rides last.
    TSQL& q = *DB().PrepareReadSQL(
        QStringLiteral("select SortFields from ViewParamView where idView=:P0 and idParent=:P1"));
    q.Params()[0].SetAsInteger(ViewID);
    q.Params()[1].SetAsInt64(AidParent);
    q.ExecQuery();
    const QStringList stored =
        q.Eof() ? QStringList() : q.Fields(0).AsString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    q.Close();
    // Without a group entry the value is -2. A stored "-707,~3" gives 3, while a "~" followed by
    // something that is not a number gives 0.
    FGroupBy = -2;
    if (!stored.isEmpty() && stored.last().trimmed().startsWith(QLatin1Char('~'))) {
        bool ok = false;
        const int g = stored.last().trimmed().mid(1).toInt(&ok);
        FGroupBy = ok ? g : 0;
    }
    const QString cats = ReadParam2(DB(), MessageViewCategoriesParam(), 0);
    FShowCategories = cats.isEmpty() ? QStringList() : cats.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Brought into the same form as in SetShowCategories, so that setting an unchanged filter
    // later is recognised as no change.
    FShowCategories.sort();
    FShowCategories.removeDuplicates();
    // Comes last, so that adding the pin column does not by itself count as a change to be stored.
    SetModified(false);
}

void TMessageView::Store() {
    if (Modified()) {
        WriteParam2(DB(), MessageViewCategoriesParam(), FShowCategories.join(QLatin1Char(',')), 0);
        // The grouping is carried through the base class as an extra last sort entry: "-707" with
        // grouping 2 is handed over as "-707" and "~2".
        SetSortFields(QStringList(SortFields()) << QLatin1Char('~') + QString::number(FGroupBy));
    }
    TView::Store();
    QStringList sort = SortFields();
    bool trimmed = false;
    // The group entry is taken out again once written, so that SortFields() holds only real fields
    // and the next Store does not add a second one.
    while (!sort.isEmpty() && sort.last().startsWith(QLatin1Char('~'))) {
        sort.removeLast();
        trimmed = true;
    }
    if (trimmed) {
        // The flag is kept across SetSortFields, so that this tidying up does not change what the
        // base left there.
        const bool modified = Modified();
        SetSortFields(sort);
        SetModified(modified);
    }
}

void TMessageView::DeleteCategories() {
    // An empty filter means no filtering, so all messages stay.
    if (FShowCategories.isEmpty()) return;
    // Runs backwards because a deletion shifts the rows behind it; going forwards would skip the
    // row after each one removed. Ids are compared as decimal text, the form in which the filter
    // holds them.
    for (qsizetype i = FMessages->Count() - 1; i >= 0; --i)
        if (!FShowCategories.contains(QString::number(FMessages->Get(i)->idCategory()))) FMessages->Delete(i);
}
