/*
 * Implements the base behaviour of one list-held item: access checks, links, the parent chain,
 * tags, storing, copying and streaming. Shared values mostly change by one path: check the rights,
 * call DoBeforeChange, set the field, then Stamp, which marks the item modified. StoreItem later
 * writes modified items in one transaction, with the SQL and binding steps its caller passes in.
 * Links, attachments and attachment names are created or read on first use. The owning list
 * supplies the database, the item kind, parent lookup and the event handlers, so an item depends
 * on its list throughout.
 */
#include "core/items/VexaItem.h"
#include "core/items/ItemHelpers.h"

#include <QHash>

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/ItemTables.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/VexaItemList.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/Tags.h"
#include "core/utils/LangText.h"
#include "core/utils/TagsList.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

namespace {

// All 64 bits set: every user may read. GetStatus compares with it and SetStatus writes it for a
// public item.
constexpr quint64 VexaItemAllBits = ~quint64(0);
// Parent chains longer than this are taken as loops of damaged data.
constexpr int VexaItemMaxLevel = 1000;

// Entries are trimmed and empty ones dropped: "a, ,b," gives "a" and "b".
QStringList VexaItemSplitTags(const QString& text) {
    QStringList result;
    for (const QString& part : text.split(u','))
        if (const QString t = part.trimmed(); !t.isEmpty()) result << t;
    return result;
}

QString VexaItemEscapeTag(QString text) {
    return text.replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;"));
}

} // namespace

// A tag whose stored value is missing or not a number gets NoTagColor, which GetTagsHTML treats as
// uncoloured.
int GetTagColor(const QString& Tag) {
    bool ok = false;
    const int color = TagColors.Value(Tag).toInt(&ok);
    return ok ? color : NoTagColor;
}

// A new item starts modified, so the next StoreItem writes it. FFreshID remembers the identifier
// drawn here, which lets GetIsStored answer "not stored" without a query.
TVexaItem::TVexaItem(TVexaItemList& List, TItemType ItemType) : FList(&List) {
    FModified = true;
    FidItem = NewItemID(ItemType);
    FFreshID = FidItem;
    List.DB().GetNewItemAccess(FReadAccess, FWriteAccess);
    FidEditor = List.DB().UserID();
    FCreated = FLastChanged = TDateTime::Now();
    if (IsOrderedKind(ItemType)) SetIndex(qint32(List.Count()));
}

// Leaves out the identifier, stamps and access masks of a new item; the loading code fills them in
// and ends with LoadDone.
TVexaItem::TVexaItem(TVexaItemList& List, TForLoading) : FList(&List) {}

TVexaItem::~TVexaItem() = default;

TDB& TVexaItem::DB() const {
    return FList->DB();
}

TItemType TVexaItem::ItemType() const {
    return FList->ItemType();
}

void TVexaItem::Stamp() {
    FLastChanged = TDateTime::Now();
    FModified = true;
}

// Ends a load: the fields now match the database, so both dirty marks are cleared. Attachment
// names are forgotten and read again when next asked for.
void TVexaItem::LoadDone() {
    FModified = false;
    FUserDataModified = false;
    FAttNamesLoaded = false;
    FIsStored = true;
    FSubjectOrig = FSubject;
}

// Whether a row exists under the new identifier is unknown, so the stored mark is dropped and
// GetIsStored has to find out again. The list's index must follow, or lookups by identifier would
// miss the item.
void TVexaItem::SetidItem(qint64 ID) {
    if (ID == FidItem) return;
    const qint64 old = FidItem;
    FidItem = ID;
    FIsStored = false;
    FList->MoveIndexEntry(this, old, ID);
}

// --- Access ------------------------------------------------------------------

TItemStatus TVexaItem::GetStatus() {
    // Read mask 0 means private everywhere. A partial mask counts as custom only in a network
    // database; elsewhere any mask other than 0 is public.
    if (FReadAccess == 0) return isPrivate;
    if (FReadAccess != VexaItemAllBits && DB().NetworkDB()) return isCustom;
    return isPublic;
}

// History items are locked everywhere, and a local database locks nothing else here. On a network,
// the user needs a write mask that shares a bit with the item's, or must be its editor. User mask
// 4 and item mask 6 share bit 4, so writing is allowed; 4 and 3 share none. Full access overrides
// a refusal, except for history items, and is the only way in for a user whose write mask is 0.
bool TVexaItem::GetNetworkReadOnly() {
    if (FHistory) return true;
    TDB& db = DB();
    if (!db.NetworkDB()) return false;
    const quint64 userMask = db.WriteAccessMask();
    if (userMask != 0 && ((userMask & FWriteAccess) != 0 || db.UserID() == FidEditor)) return false;
    return !db.FullAccess();
}

bool TVexaItem::GetReadOnly() {
    // The item's own read-only status locks it only in a local database; on a network the masks
    // decide.
    return (GetStatusReadOnly() && !DB().NetworkDB()) || GetNetworkReadOnly();
}

void TVexaItem::SetStatus(TItemStatus Value) {
    // Custom cannot be set as a status because it names no particular mask; SetAccess takes the
    // mask itself.
    if (GetNetworkReadOnly() || Value == GetStatus() || Value == isCustom) return;
    DoBeforeChange();
    FReadAccess = Value == isPrivate ? 0 : VexaItemAllBits;
    Stamp();
}

void TVexaItem::SetAccess(quint64 ReadMask) {
    if (GetNetworkReadOnly()) return;
    const bool statusReadOnly = GetStatusReadOnly();
    if (ReadMask == FReadAccess && (statusReadOnly || ReadMask == FWriteAccess)) return;
    DoBeforeChange();
    // A read-only item keeps its write mask, so changing who may read it does not make it
    // writable.
    if (!statusReadOnly) FWriteAccess = ReadMask;
    FReadAccess = ReadMask;
    Stamp();
}

void TVexaItem::SetStatusReadOnly(bool Value) {
    if (Value == GetStatusReadOnly()) return;
    DoBeforeChange();
    if (Value)
        FWriteAccess = 0;
    else
        FWriteAccess = FReadAccess != 0 ? FReadAccess : DB().WriteAccessMask();
    Stamp();
}

bool TVexaItem::CanExport() const {
    return Settings::Options::ExportPrivate.Get() || FReadAccess != 0;
}

// Sets the modified mark directly, since Stamp would replace the given time with the current one.
void TVexaItem::SetLastChanged(TDateTime Value) {
    if (Value.Value() == FLastChanged.Value()) return;
    DoBeforeChange();
    FLastChanged = Value;
    FModified = true;
}

// The position belongs to the user data, not to the shared columns: it sets only FUserDataModified
// and leaves the change stamp alone.
void TVexaItem::SetIndex(qint32 Value) {
    if (Value == FIndex) return;
    FIndex = Value;
    FUserDataModified = true;
}

QString TVexaItem::GetSubjectHTML() {
    // The links are resolved once and the result replaces the stored text, so later calls return
    // it without parsing again.
    if (!FSubjectHTMLLinksLoaded) {
        FSubjectHTML = ResolveLinks(FSubjectHTML);
        FSubjectHTMLLinksLoaded = true;
    }
    return FSubjectHTML;
}

// --- Links -----------------------------------------------------------------------------

TLinkList& TVexaItem::GetLinks() {
    if (!FLinks) FLinks = std::make_unique<TLinkList>(this, false);
    return *FLinks;
}

TLinkList& TVexaItem::GetNonTextLinks() {
    if (!FNonTextLinks) FNonTextLinks = std::make_unique<TLinkList>(this, true);
    return *FNonTextLinks;
}

QString TVexaItem::GetLink() {
    return GetItemLink(DB(), ItemType(), FidItem, GetidParent());
}

QString TVexaItem::GetLink(qint64 idLink) {
    if (idLink == 0) return QString();
    TLinkList& links = GetLinks();
    qsizetype at = links.IndexOfLink(idLink);
    if (at < 0) {
        links.Load();
        at = links.IndexOfLink(idLink);
        if (at < 0) return QString();
    }
    const QString link = links.Get(at)->Link();
    if (link.startsWith(u'/')) return QStringLiteral("vexa://") + DB().DatabaseName() + link;
    return link;
}

// A link the list already has keeps its identifier, so adding the same target twice yields one
// entry.
qint64 TVexaItem::AddLink(const QString& Link) {
    TLinkList& links = GetLinks();
    if (const qsizetype at = links.IndexOfLink(Link); at >= 0) return links.Get(at)->idLink;
    TLink* link = links.AddNew();
    link->SetLink(Link);
    return link->idLink;
}

// Stored markup holds link identifiers as targets; this puts the real links in their place. A
// target that is not a number is looked up as 0, which GetLink answers with an empty string. The
// check for "<a href=" ignores case and spares text without links the parsing.
QString TVexaItem::ResolveLinks(const QString& Text) {
    if (!Text.toLower().contains(QLatin1String("<a href="))) return Text;
    TTagsList tags;
    tags.SetTagText(Text);
    TTagsLine& line = tags.Get(0);
    TTagLink lastTarget, lastLink;
    for (qsizetype i = 0; i < line.Count(); ++i) {
        TTag& tag = line.Get(i);
        if (tag.URL.isEmpty()) continue;
        // Runs of one target are looked up once.
        if (tag.URL != lastTarget) {
            lastTarget = tag.URL;
            bool ok = false;
            const qint64 id = tags.TagURL(tag).toLongLong(&ok);
            lastLink = tags.AddLink(GetLink(ok ? id : 0));
        }
        // Without a resolved link the tag keeps the target it had.
        if (!lastLink.isEmpty()) tag.URL = lastLink;
    }
    return tags.GetTagText();
}

// The reverse of ResolveLinks: each item link is entered in the item's link list and its target
// becomes the identifier there, while other targets stay as written. The new entries are handed on
// for storing by StoreLinks, so text has to be encoded before that runs.
QString TVexaItem::EncodeLinks(const QString& Text) {
    if (!Text.toLower().contains(QLatin1String("vexa://"))) return Text;
    TTagsList tags;
    tags.SetTagText(Text);
    TTagsLine& line = tags.Get(0);
    TTagLink lastTarget, lastID;
    for (qsizetype i = 0; i < line.Count(); ++i) {
        TTag& tag = line.Get(i);
        if (tag.URL.isEmpty()) continue;
        if (tag.URL != lastTarget) {
            lastTarget = tag.URL;
            const QString& target = tags.TagURL(tag);
            lastID = IsItemLink(target) ? tags.AddLink(QString::number(AddLink(target))) : tag.URL;
        }
        tag.URL = lastID;
    }
    return tags.GetTagText();
}

void TVexaItem::StoreLinks(bool New) {
    // A list that was never created has nothing to store and is not created for it.
    if (FLinks) FLinks->Store(New);
    if (FNonTextLinks) FNonTextLinks->Store(New);
}

// --- Parent chain ----------------------------------------------------------------

TVexaItem* TVexaItem::GetParent() {
    const qint64 id = GetidParent();
    // Identifiers from -999 to 0 stand for no parent item, and an item naming itself as parent
    // counts as having none, which ends the chain there.
    if ((id >= -999 && id <= 0) || id == FidItem) return nullptr;
    // The kept pointer is used only while it still carries the wanted identifier; otherwise the
    // list is asked again.
    if (FParent && FParent->FidItem == id) return FParent;
    FParent = FList->FindItem(id);
    return FParent;
}

// Counts the ancestors found in the list, 0 for a top item. At 1000 the chain is taken for a loop
// and SetidParent(0) is called on this item, so this getter can change it.
int TVexaItem::GetLevel() {
    int level = 0;
    for (TVexaItem* p = GetParent(); p; p = p->GetParent()) {
        if (++level >= VexaItemMaxLevel) {
            SetidParent(0);
            return 0;
        }
    }
    return level;
}

QString TVexaItem::GetPath() {
    if (FidParent == 0) return QStringLiteral("\\");
    TVexaItem* parent = GetParent();
    // The parent is set but not in the list, so no path can be given; the empty result differs
    // from the "\" of a top item.
    if (!parent) return QString();
    // A loop in damaged data would recurse without end: the level breaks it.
    if (GetLevel() == 0) return QStringLiteral("\\");
    return parent->GetPath() + parent->FSubject + u'\\';
}

// True for an ancestor at any depth, not just the direct parent. The identifier is compared before
// the parent is looked up, so an ancestor absent from the list still counts.
bool TVexaItem::HasParent(qint64 AidParent) {
    // Bounded like GetLevel: looped parent data must not hang the caller.
    TVexaItem* item = this;
    for (int step = 0; step < VexaItemMaxLevel; ++step) {
        if (AidParent == item->FidParent) return true;
        item = item->GetParent();
        if (!item) return false;
    }
    return false;
}

void TVexaItem::SetidParent(qint64 ID) {
    if (GetNetworkReadOnly() || ID == FidParent) return;
    if (ID != 0 && ID != -1) {
        TVexaItem* target = FList->FindItem(ID);
        // An item may not move below its own descendant. If item 2 lies under item 1, giving item
        // 1 the parent 2 finds that 2 has 1 above it, and the move is refused.
        if (target && target != this && target->HasParent(FidItem)) return;
    }
    DoBeforeChange();
    FidParent = ID;
    FParent = nullptr;
    // Below a private or custom parent the item takes over the parent's read mask, so that it is
    // not visible to more users than the parent is. SetStatusReadOnly(false) has to follow: a
    // private parent passes on mask 0, which SetAccess may also put in the write mask.
    if (TVexaItem* parent = GetParent(); parent && parent->GetStatus() != isPublic) {
        SetAccess(parent->FReadAccess);
        SetStatusReadOnly(false);
    }
    Stamp();
}

// Looks at direct children only, and does not count an item that names itself as parent.
bool TVexaItem::HasChilds() const {
    for (qsizetype i = 0; i < FList->Count(); ++i)
        if (FList->Get(i)->GetidParent() == FidItem && FList->Get(i) != this) return true;
    return false;
}

bool TVexaItem::HasReadOnlyChild() {
    for (qsizetype i = 0; i < FList->Count(); ++i) {
        TVexaItem* item = FList->Get(i);
        if (item != this && item->HasParent(FidItem) && item->GetReadOnly()) return true;
    }
    return false;
}

// Latest stamps per item, keyed by the item's address. They are not refreshed when an item
// changes, so a memo should span only work during which the items stay alive and unchanged.
struct TTreeStampsMemo::TData {
    QHash<const TVexaItem*, double> Created, LastChanged;
    // The children whose stamps are worked out together, once.
    TVexaItemList* ChildrenList = nullptr;
    qint64 ChildrenOf = 0;
    bool ChildrenDone = false;
};

namespace {
// One table per thread, owned by the outermost memo. It is null when no memo is alive, and
// LatestInTree then works everything out afresh.
thread_local TTreeStampsMemo::TData* TreeStampsKept = nullptr;
}

TTreeStampsMemo::TTreeStampsMemo() {
    // A memo made inside another owns no data and uses the outer one's table. Its destructor
    // therefore leaves that table in place.
    if (TreeStampsKept) return;
    FData = std::make_unique<TData>();
    TreeStampsKept = FData.get();
}

TTreeStampsMemo::~TTreeStampsMemo() {
    if (FData) TreeStampsKept = nullptr;
}

void TTreeStampsMemo::KeepChildrenOf(TVexaItemList& List, qint64 idParent) {
    // Only the owning memo may choose the children; a nested call is ignored so that it cannot
    // redirect the outer one.
    if (!FData) return;
    FData->ChildrenList = &List;
    FData->ChildrenOf = idParent;
    FData->ChildrenDone = false;
}

void TTreeStampsMemo::Keep(const TVexaItem& Item, TDateTime Created, TDateTime LastChanged) {
    if (!TreeStampsKept) return;
    TreeStampsKept->Created.insert(&Item, Created.Value());
    TreeStampsKept->LastChanged.insert(&Item, LastChanged.Value());
}

// Works out all children of one parent in a single pass, where LatestInTree alone would scan the
// whole list once per child. With A changed at 10, its child B at 12 and a sibling C at 5, the run
// for A reaches 12 and is flushed when C begins its own.
void TVexaItem::KeepChildrenStamps() {
    TTreeStampsMemo::TData& kept = *TreeStampsKept;
    kept.ChildrenDone = true;
    TVexaItemList& list = *kept.ChildrenList;
    const qint64 idParent = kept.ChildrenOf;
    // Each item's stamps go to the child of idParent it lies under (as far
    // as HasParent looks up), or that it is. Items of one subtree mostly
    // follow each other in a list: a run of them is summed before it goes
    // into the table.
    QHash<TVexaItem*, std::pair<double, double>> latest;
    TVexaItem* runUnder = nullptr;
    std::pair<double, double> run;
    const auto flush = [&] {
        if (!runUnder) return;
        auto at = latest.find(runUnder);
        // The entry starts with the child's own stamps, because a run may consist of its
        // descendants only.
        if (at == latest.end()) at = latest.insert(runUnder, {runUnder->FCreated.Value(), runUnder->FLastChanged.Value()});
        at->first = std::max(at->first, run.first);
        at->second = std::max(at->second, run.second);
    };
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TVexaItem* item = list.Get(i);
        TVexaItem* under = item;
        // Climbs until the parent is idParent. An item that never gets there, or loops past the
        // limit, ends as null and is skipped.
        for (int step = 0; under && under->FidParent != idParent; ++step)
            under = step + 1 < VexaItemMaxLevel ? under->GetParent() : nullptr;
        if (!under || !IsHierarchicalKind(under->ItemType())) continue;
        if (under != runUnder) {
            flush();
            runUnder = under;
            run = {item->FCreated.Value(), item->FLastChanged.Value()};
            continue;
        }
        run.first = std::max(run.first, item->FCreated.Value());
        run.second = std::max(run.second, item->FLastChanged.Value());
    }
    // The last run has no successor to flush it.
    flush();
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
        kept.Created.insert(it.key(), it->first);
        kept.LastChanged.insert(it.key(), it->second);
    }
}

// Finds the newest of the given stamp in the item and everything below it; the member pointer
// selects created or last changed. Kinds without a hierarchy return their own stamp.
TDateTime TVexaItem::LatestInTree(TDateTime TVexaItem::*Stamp) {
    TDateTime result = this->*Stamp;
    if (!IsHierarchicalKind(ItemType())) return result;
    QHash<const TVexaItem*, double>* kept = nullptr;
    if (TreeStampsKept) {
        kept = Stamp == &TVexaItem::FCreated ? &TreeStampsKept->Created : &TreeStampsKept->LastChanged;
        if (const auto it = kept->constFind(this); it != kept->constEnd()) return TDateTime(it.value());
        // The first child asked for triggers the shared pass, and its siblings are then answered
        // from the table. An item that pass did not reach falls through to the scan below.
        if (TreeStampsKept->ChildrenList == FList && !TreeStampsKept->ChildrenDone &&
            FidParent == TreeStampsKept->ChildrenOf) {
            KeepChildrenStamps();
            if (const auto it = kept->constFind(this); it != kept->constEnd()) return TDateTime(it.value());
        }
    }
    for (qsizetype i = 0; i < FList->Count(); ++i) {
        TVexaItem* item = FList->Get(i);
        if (item != this && item->HasParent(FidItem) && (item->*Stamp).Value() > result.Value())
            result = item->*Stamp;
    }
    if (kept) kept->insert(this, result.Value());
    return result;
}

TDateTime TVexaItem::GetTreeCreated() {
    return LatestInTree(&TVexaItem::FCreated);
}

TDateTime TVexaItem::GetTreeLastChanged() {
    return LatestInTree(&TVexaItem::FLastChanged);
}

// --- Tags --------------------------------------------------------------------------

QStringList TVexaItem::TagEntries() const {
    QStringList entries = VexaItemSplitTags(FTags);
    // Sorting follows the user's locale and ignores case; without the setting the stored order is
    // kept.
    if (Settings::Tags::Sort.Get()) {
        QCollator collator{QLocale()};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(entries.begin(), entries.end(),
                  [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    }
    return entries;
}

QString TVexaItem::GetTags() const {
    if (FTags.isEmpty()) return QString();
    if (!Settings::Tags::Sort.Get()) return QString(FTags).replace(u',', QLatin1String(", "));
    return TagEntries().join(QLatin1String(", "));
}

void TVexaItem::SetTags(const QString& Value) {
    // Tags are a shared column: refused like every other one.
    if (GetNetworkReadOnly()) return;
    QString result;
    if (!Value.isEmpty()) {
        QString text = Value;
        text.remove(u'"');
        // Commas, spaces and semicolons all separate tags and quotes are dropped, so a tag cannot
        // contain a space: work home;urgent becomes "work,home,urgent".
        text.replace(QLatin1String(", "), QLatin1String(","));
        text.replace(u' ', u',');
        text.replace(u';', u',');
        const QStringList parts = VexaItemSplitTags(text);
        result = parts.join(u',');
        for (const QString& part : parts)
            TagNames.Add(part);
    }
    if (QString(GetTags()).replace(QLatin1String(", "), QLatin1String(",")) == result) return;
    DoBeforeChange();
    FTags = result;
    Stamp();
    DoTagsChange();
}

bool TVexaItem::HasTag(const QString& TagName) const {
    const QString name = TagName.trimmed();
    for (const QString& entry : VexaItemSplitTags(FTags))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Does nothing when the tag is present in any case. Otherwise the list goes through SetTags, which
// checks the rights, stamps the item and announces the change.
void TVexaItem::AddTag(const QString& TagName) {
    if (HasTag(TagName)) return;
    QStringList entries = TagEntries();
    entries << TagName.trimmed();
    SetTags(entries.join(u','));
}

// Changes the first match, ignoring case; an empty new name removes the tag. A new name containing
// spaces is split into several tags by SetTags.
void TVexaItem::RenameTag(const QString& OldTag, const QString& NewTag) {
    QStringList entries = TagEntries();
    const QString old = OldTag.trimmed();
    qsizetype at = -1;
    for (qsizetype i = 0; i < entries.size() && at < 0; ++i)
        if (entries[i].compare(old, Qt::CaseInsensitive) == 0) at = i;
    if (at < 0) return;
    if (NewTag.isEmpty())
        entries.removeAt(at);
    else
        entries[at] = NewTag;
    SetTags(entries.join(u','));
}

QString TVexaItem::GetTagsHTML() const {
    if (FTags.isEmpty()) return QString();
    // Tag texts go into markup: "<" and ">" are written as the format's entities.
    if (TagColors.Count() == 0) return VexaItemEscapeTag(GetTags().replace(u',', u' '));
    QStringList parts;
    for (const QString& entry : TagEntries()) {
        const int color = GetTagColor(entry);
        if (color == NoTagColor) {
            parts << VexaItemEscapeTag(entry);
        } else {
            // Colours are kept with red in the lowest byte, while the markup wants red first, so
            // the outer bytes change places: 255 (0x0000FF) becomes "#ff0000".
            const unsigned bgr = unsigned(color);
            const unsigned rgb = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
            parts << QStringLiteral("<fb color=\"#%1\"> %2 </fb>")
                         .arg(rgb, 6, 16, QLatin1Char('0'))
                         .arg(VexaItemEscapeTag(entry));
        }
    }
    return parts.join(u' ');
}

// --- Stored state --------------------------------------------------------------------

bool TVexaItem::GetIsStored() {
    if (FIsStored) return true;
    // The list can vouch that its items are not in the database, which saves a query for each.
    if (FList->AssumeNotStored()) return false;
    // The drawn identifier answers once without a query and is then cleared; later calls ask the
    // database.
    if (FFreshID != 0 && FidItem == FFreshID) {
        FFreshID = 0;
        return false;
    }
    const TItemType kind = FidItem > 0 ? ItemTypeOfID(FidItem) : ItemType();
    FIsStored = ItemExistsOfType(DB(), kind, FidItem);
    return FIsStored;
}

void TVexaItem::DoBeforeChange() {
    if (FList->OnBeforeChange) FList->OnBeforeChange(*this);
}

void TVexaItem::DoStore() {
    TDB& db = DB();
    // Must run before the stored mark is set below, since that mark tells a created item from a
    // changed one.
    if (FModified && db.AICallActive() && !FIsStored) db.AIAddCreated(FidItem);
    if (FList->OnStore) FList->OnStore(*this);
    if (FModified) FIsStored = true;
}

void TVexaItem::DoCancel() {
    if (FList->OnCancel) FList->OnCancel(*this);
}

void TVexaItem::DoDelete() {
    if (FList->OnDelete) FList->OnDelete(*this);
}

void TVexaItem::DoTagsChange() {
    if (FList->OnTagsChange) FList->OnTagsChange(*this);
}

bool TVexaItem::DrawAgainAfter(const std::exception& Error, int Draw) {
    // A kind with 24 random identifier bits (mail folders, note trees, to-do
    // lists, calendars) meets a taken identifier after a few thousand rows.
    // The failed statement changed nothing in the transaction.
    const bool fresh = !FIsStored && FFreshID != 0 && FFreshID == FidItem && FidItem < (qint64(1) << 32);
    if (!fresh || Draw >= FreshIDDraws || !IsTakenKeyError(Error)) return false;
    const TItemType kind = ItemTypeOfID(FidItem);
    // Not one another item of the list has (the item itself is in it).
    const auto heldByAnother = [this] {
        const qsizetype at = FList ? FList->IndexOfItem(FidItem) : -1;
        return at >= 0 && (*FList)[at] != this;
    };
    do FidItem = NewItemID(kind);
    while (heldByAnother());
    FFreshID = FidItem;
    return true;
}

// Writes the shared row when FModified is set and the user row when FUserDataModified is set, all
// in one transaction. Force runs the steps, and so Extras, even when nothing is modified.
void TVexaItem::StoreItem(bool InTransaction, const TStoreSteps& Steps) {
    if (!FModified && !FUserDataModified && !Steps.Force) return;
    const bool wasModified = FModified;
    const bool wasUserModified = FUserDataModified;
    // Taken before GetIsStored, which may clear FFreshID. The stored mark is taken after that call
    // but before DoStore sets it, so the catch block can put back the true state.
    const qint64 freshID = FFreshID;
    const bool isNew = FModified && !GetIsStored();
    const bool storedBefore = FIsStored;
    TDB& db = DB();
    // A store of its own inside an AI tool call is refused before anything
    // is recorded or announced.
    if (!InTransaction) db.CheckAICall();
    DoStore();
    try {
        TWriteTransaction tr(db);
        if (FModified) {
            TSQL& sql = *db.PrepareWriteSQL(1, isNew ? Steps.InsertSQL : Steps.UpdateSQL);
            for (int draw = 0;; ++draw) {
                if (Steps.BindShared) Steps.BindShared(sql, isNew);
                try {
                    sql.ExecQuery();
                    break;
                } catch (const std::exception& Error) {
                    if (!isNew || !DrawAgainAfter(Error, draw)) throw;
                }
            }
            FModified = false;
            StoreLinks(isNew);
        }
        if (FUserDataModified && !Steps.UserUpdateSQL.isEmpty()) {
            TSQL& update = *db.PrepareWriteSQL(1, Steps.UserUpdateSQL);
            if (Steps.BindUser) Steps.BindUser(update, false);
            update.ExecQuery();
            // No row was changed, so this user has none for the item yet and one is inserted.
            if (update.RowsAffected() == 0 && !Steps.UserInsertSQL.isEmpty()) {
                TSQL& insert = *db.PrepareWriteSQL(1, Steps.UserInsertSQL);
                if (Steps.BindUser) Steps.BindUser(insert, true);
                insert.ExecQuery();
            }
        }
        FUserDataModified = false;
        if (Steps.Extras) Steps.Extras(isNew);
        // Back links are updated only when this call's own transaction has been committed; within
        // a caller's transaction the outcome is still open.
        const bool own = tr.Owner();
        tr.Commit();
        if (own) UpdateBackLinks();
    } catch (...) {
        // Nothing of a refused write stays: the item keeps its dirty state
        // and, when it was new, is inserted again next time.
        FModified = wasModified;
        FUserDataModified = wasUserModified;
        FIsStored = storedBefore;
        FFreshID = freshID;
        throw;
    }
    // Reached only after success, so a failed store keeps the earlier original subject.
    FSubjectOrig = FSubject;
}

// --- Attachments -----------------------------------------------------------------------

TAttachmentList& TVexaItem::GetAttachments() {
    if (!FAttachments) FAttachments = std::make_unique<TAttachmentList>(DB(), AttachmentOwnerID());
    // Set on each call, because the owner's identifier may have changed since the list was
    // created.
    FAttachments->SetidParent(AttachmentOwnerID());
    return *FAttachments;
}

QString TVexaItem::GetAttachmentNames() {
    // Read with the names of the items around this one in its list.
    if (!FAttNamesLoaded && FList) FList->LoadAttachmentNamesNear(*this);
    // Fallback for a name the list did not fill in: a query for this item alone.
    if (!FAttNamesLoaded) UpdateAttachmentNames();
    return FAttachmentNames;
}

void TVexaItem::UpdateAttachmentNames() {
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select FileName from AttachmentNameView where idParent=:P0"));
    q.Params()[0].SetAsInt64(AttachmentOwnerID());
    q.ExecQuery();
    QStringList names;
    while (!q.Eof()) {
        AddAttachmentName(names, q.Fields(0).AsString());
        q.Next();
    }
    q.Close();
    FAttachmentNames = names.join(QLatin1String(", "));
    FAttNamesLoaded = true;
}

void TVexaItem::AddAttachmentName(QStringList& Names, const QString& FileName) const {
    // In messages, "cid:" names mark parts referred to from the message body, so they are not
    // shown as attachments.
    if (ItemType() == itMessage && FileName.startsWith(QLatin1String("cid:"))) return;
    const QString file = GetCIDFileName(FileName);
    if (!file.isEmpty()) Names << file;
}

// Records that there are no names, which spares GetAttachmentNames its query.
void TVexaItem::SetNoAttachmentNames() {
    FAttachmentNames.clear();
    FAttNamesLoaded = true;
}

// --- Copies and streams ------------------------------------------------------------------

void TVexaItem::Assign(const TVexaItem& Item, bool FullCopy) {
    if (GetNetworkReadOnly() && !FullCopy) return;
    FReadAccess = Item.FReadAccess;
    FWriteAccess = Item.FWriteAccess;
    SetTags(Item.FTags);
    // A source without an attachment list empties the target's; the database is not asked for the
    // source's attachments.
    if (!Item.FAttachments) {
        if (FAttachments) FAttachments->Clear();
    } else if (AttachmentOwnerID() == FidItem) {
        // Events of a series share their master's attachments: nothing is copied.
        GetAttachments().Assign(*Item.FAttachments, FullCopy);
    }
    if (FullCopy && !Item.FNonTextLinks) {
        FNonTextLinks.reset();
    } else {
        // The source's attached links are read on demand, like its own getter does.
        TVexaItem& source = const_cast<TVexaItem&>(Item);
        TLinkList& from = source.GetNonTextLinks();
        // An empty list is loaded only if it was not modified, since a user may have emptied it on
        // purpose, and only if the source has stored rows to read.
        if (from.Count() == 0 && !from.Modified && source.FIsStored) from.Load();
        GetNonTextLinks().Assign(from, FullCopy);
    }
    // Has to come last: SetTags above may stamp the item, and SetidItem clears the stored mark, so
    // the source's stamps and marks are copied over them afterwards.
    if (FullCopy) {
        SetidItem(Item.FidItem);
        FidParent = Item.FidParent;
        FParent = nullptr;
        Tag = Item.Tag;
        FIndex = Item.FIndex;
        FAttNamesLoaded = Item.FAttNamesLoaded;
        FAttachmentNames = Item.FAttachmentNames;
        FCreated = Item.FCreated;
        FLastChanged = Item.FLastChanged;
        FidEditor = Item.FidEditor;
        FModified = Item.FModified;
        FUserDataModified = Item.FUserDataModified;
        FHistory = Item.FHistory;
        FIsStored = Item.FIsStored;
        FSubjectOrig = FSubject;
    }
}

// The order of fields must match ReadBaseRecord exactly. The subject markup goes out with its
// links resolved, because the text link list that its identifiers refer to is not written. A list
// that was not created is written as count 0.
void TVexaItem::StoreToStream(TMemoryStream& Stream) {
    Stream.WriteInt64(FidItem);
    Stream.WriteInt64(FidParent);
    Stream.WriteUInt64(FReadAccess);
    Stream.WriteUInt64(FWriteAccess);
    WriteStringToStream(Stream, FSubject);
    WriteStringToStream(Stream, GetSubjectHTML());
    Stream.WriteInt32(FIndex);
    if (FAttachments)
        FAttachments->StoreToStream(Stream, true);
    else
        Stream.WriteInt32(0);
    WriteStringToStream(Stream, FTags);
    if (FNonTextLinks)
        FNonTextLinks->StoreToStream(Stream);
    else
        Stream.WriteInt32(0);
}

// Reads the whole record without touching an item, so a read error leaves the target as it was.
TVexaItem::TBaseRecord TVexaItem::ReadBaseRecord(TMemoryStream& Stream) {
    TBaseRecord r;
    r.idItem = Stream.ReadInt64();
    r.idParent = Stream.ReadInt64();
    r.ReadAccess = Stream.ReadUInt64();
    r.WriteAccess = Stream.ReadUInt64();
    r.Subject = ReadStringFromStream(Stream);
    r.SubjectHTML = ReadStringFromStream(Stream);
    r.Index = Stream.ReadInt32();
    const qint64 attStart = Stream.Position();
    const qint32 atts = Stream.ReadInt32();
    // Each attachment takes at least 16 bytes, so a count the rest of the stream cannot hold is
    // refused before looping: 100 entries need 1600 bytes and fail with 1000 left. The 64-bit
    // product cannot overflow.
    if (atts < 0 || qint64(atts) * 16 > Stream.Remaining()) RaiseStreamReadError();
    for (qint32 i = 0; i < atts; ++i) {
        ReadStringFromStream(Stream);
        ReadStringFromStream(Stream);
        const qint32 length = Stream.ReadInt32();
        if (length < 0 || length > Stream.Remaining()) RaiseStreamReadError();
        Stream.Seek(length, TSeekOrigin::soCurrent);
        Stream.ReadInt32();
    }
    // The block is kept with its leading count, as LoadFromStream expects it. Count 0 leaves it
    // empty, which ApplyBaseRecord takes as no attachments.
    if (atts > 0) r.Attachments = Stream.Data().mid(attStart, Stream.Position() - attStart);
    r.Tags = ReadStringFromStream(Stream);
    // The link block is checked here and kept as read, so that a damaged
    // record changes nothing.
    const qint64 linksStart = Stream.Position();
    const qint32 links = Stream.ReadInt32();
    if (links < 0 || qint64(links) * 12 > Stream.Remaining()) RaiseStreamReadError();
    for (qint32 i = 0; i < links; ++i) {
        Stream.ReadInt64();
        ReadStringFromStream(Stream);
    }
    if (links > 0) r.NonTextLinks = Stream.Data().mid(linksStart, Stream.Position() - linksStart);
    return r;
}

void TVexaItem::ApplyBaseRecord(const TBaseRecord& Record) {
    // The identifiers come first, so that GetAttachments below gets its owner from the new ones.
    // Neither the modified mark nor the stamps are set here.
    SetidItem(Record.idItem);
    FidParent = Record.idParent;
    FParent = nullptr;
    FReadAccess = Record.ReadAccess;
    FWriteAccess = Record.WriteAccess;
    FSubject = Record.Subject;
    FSubjectHTML = Record.SubjectHTML;
    FIndex = Record.Index;
    FTags = Record.Tags;
    if (!Record.Attachments.isEmpty()) {
        TMemoryStream attachments(Record.Attachments);
        GetAttachments().LoadFromStream(attachments);
    } else if (FAttachments) {
        FAttachments->Clear();
    }
    if (!Record.NonTextLinks.isEmpty()) {
        TMemoryStream links(Record.NonTextLinks);
        GetNonTextLinks().LoadFromStream(links);
    } else if (FNonTextLinks) {
        FNonTextLinks->Clear();
    }
}

void TVexaItem::LoadFromStream(TMemoryStream& Stream) {
    ApplyBaseRecord(ReadBaseRecord(Stream));
}

void TVexaItem::StoreLinkToStream(TMemoryStream& Stream) {
    // An item without a subject is written with a language text for its kind, so the link still
    // has a caption.
    WriteStringToStream(Stream, FSubject.isEmpty() ? GetLangStrItem(1026, int(ItemType())) : FSubject);
    WriteStringToStream(Stream, GetLink());
}
