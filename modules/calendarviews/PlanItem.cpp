/*
 * Holds the state of one calendar entry and reports edits to the source it is attached to. Most
 * setters return early when the value is unchanged, otherwise they store it and call Changed,
 * which does nothing while FSource is null. Nine of the fields have a saved twin: AcceptChanges
 * fills the twins, Modified compares against them and Revert copies them back.
 */
#include "modules/calendarviews/PlanItem.h"

#include "core/platform/VexaError.h"
#include "modules/calendarviews/PlannerSource.h"

#include <atomic>

namespace {

// Pre-increment makes the first stamp 1, and the atomic counter keeps stamps distinct even when
// items are created on several threads.
quint64 PlanItemNextTitleStamp() {
    static std::atomic<quint64> last{0};
    return ++last;
}

} // namespace

TSPPlanItem::TSPPlanItem() : FTitleStamp(PlanItemNextTitleStamp()) {
    // The lambda keeps a raw this, which stays valid because items can be neither copied nor
    // moved.
    FIcons.OnChange = [this] { Changed(); };
}

TSPPlanItem::~TSPPlanItem() {
    // The source frees its items through its list (which records the
    // change); a source being destroyed has cleared FSource first.
    FIcons.OnChange = nullptr;
}

void TSPPlanItem::Assign(const TSPPlanItem* ASource) {
    if (!ASource || ASource == this) return;
    FAllDayEvent = ASource->FAllDayEvent;
    FTitle = ASource->FTitle;
    TitleChanged();
    FNotes = ASource->FNotes;
    FEndTime = ASource->FEndTime;
    FStartTime = ASource->FStartTime;
    FColor = ASource->FColor;
    FIsPrivate = ASource->FIsPrivate;
    FResource = ASource->FResource;
    FBusyStatus = ASource->FBusyStatus;
    FLocation = ASource->FLocation;
    FParticipants = ASource->FParticipants;
    FCompletion = ASource->FCompletion;
    IsToDo = ASource->IsToDo;
    HasLinks = ASource->HasLinks;
    // Fields were written directly, without notifying. Accepting before the icons are copied means
    // a handler reached through their OnChange already finds Modified() false.
    AcceptChanges();
    FIcons.Assign(ASource->FIcons);
}

void TSPPlanItem::SetAllDayEvent(bool Value) {
    if (FAllDayEvent == Value) return;
    FAllDayEvent = Value;
    Changed();
}

void TSPPlanItem::SetTitle(const QString& Value) {
    if (FTitle == Value) return;
    FTitle = Value;
    TitleChanged();
    Changed();
}

void TSPPlanItem::SetNotes(const QString& Value) {
    if (FNotes == Value) return;
    FNotes = Value;
    Changed();
}

void TSPPlanItem::SetLocation(const QString& Value) {
    if (FLocation == Value) return;
    FLocation = Value;
    Changed();
}

void TSPPlanItem::SetParticipants(const QString& Value) {
    if (FParticipants == Value) return;
    FParticipants = Value;
    Changed();
}

void TSPPlanItem::SetStartTime(TDateTime Value) {
    if (FStartTime.Value() == Value.Value()) return;
    FStartTime = Value;
    // An item from 9:00 to 10:00 given the start 11:00 becomes 11:00 to 11:00; an earlier start
    // leaves the end alone and lengthens the item.
    if (Value.Value() > FEndTime.Value()) FEndTime = Value;
    Changed();
}

void TSPPlanItem::SetEndTime(TDateTime Value) {
    // Clamped before the comparison, so asking again for an end that is too early counts as no
    // change and does not notify.
    if (Value.Value() < FStartTime.Value()) Value = FStartTime;
    if (FEndTime.Value() == Value.Value()) return;
    FEndTime = Value;
    Changed();
}

void TSPPlanItem::SetIcons(const TSPPlanIcons& Value) {
    FIcons.Assign(Value);
}

void TSPPlanItem::SetColor(TColor Value) {
    if (Value == clNone) Value = clWindow;
    if (FColor == Value) return;
    FColor = Value;
    Changed();
}

void TSPPlanItem::SetIsPrivate(bool Value) {
    if (FIsPrivate == Value) return;
    FIsPrivate = Value;
    Changed();
}

void TSPPlanItem::SetResource(const QString& Value) {
    if (FResource == Value) return;
    FResource = Value;
    Changed();
}

void TSPPlanItem::SetBusyStatus(TSPBusyStatus Value) {
    if (FBusyStatus == Value) return;
    FBusyStatus = Value;
    Changed();
}

void TSPPlanItem::SetCompletion(int Value) {
    if (FCompletion == Value) return;
    FCompletion = Value;
    Changed();
}

void TSPPlanItem::SetCornerButtonImageIndex(int Value) {
    if (FCornerButtonImageIndex == Value) return;
    FCornerButtonImageIndex = Value;
    Changed();
}

// Value is in days: 0.5 moves the item twelve hours. Both ends are written directly because
// SetStartTime could drag the end along first and so change the duration.
void TSPPlanItem::MoveBy(double Value) {
    if (Value == 0) return;
    FStartTime = FStartTime + Value;
    FEndTime = FEndTime + Value;
    Changed();
}

void TSPPlanItem::TitleChanged() {
    FTitleStamp = PlanItemNextTitleStamp();
}

// Location, participants, completion and icons have no saved twin, so Modified ignores them and
// Revert leaves them as they are. A field added here belongs in those two methods as well.
void TSPPlanItem::AcceptChanges() {
    FSavedAllDayEvent = FAllDayEvent;
    FSavedTitle = FTitle;
    FSavedNotes = FNotes;
    FSavedEndTime = FEndTime;
    FSavedStartTime = FStartTime;
    FSavedColor = FColor;
    FSavedIsPrivate = FIsPrivate;
    FSavedResource = FResource;
    FSavedBusyStatus = FBusyStatus;
}

void TSPPlanItem::Revert() {
    FAllDayEvent = FSavedAllDayEvent;
    FTitle = FSavedTitle;
    // The restored title gets a new stamp, not the one it had before the edit.
    TitleChanged();
    FNotes = FSavedNotes;
    FEndTime = FSavedEndTime;
    FStartTime = FSavedStartTime;
    FColor = FSavedColor;
    FIsPrivate = FSavedIsPrivate;
    FResource = FSavedResource;
    FBusyStatus = FSavedBusyStatus;
    Changed();
}

void TSPPlanItem::Save() {
    // Runs before AcceptChanges, so the host's handler can still compare old and new values; an
    // exception from it leaves the item modified.
    if (FSource) FSource->DoItemSave(this);
    AcceptChanges();
}

void TSPPlanItem::Delete() {
    // The item may be gone when this returns, so nothing may touch its members afterwards. A
    // detached item is left alone.
    if (FSource) FSource->DeleteItem(this);
}

bool TSPPlanItem::Modified() const {
    return FSavedAllDayEvent != FAllDayEvent || FSavedTitle != FTitle || FSavedNotes != FNotes ||
           FSavedEndTime.Value() != FEndTime.Value() || FSavedStartTime.Value() != FStartTime.Value() ||
           FSavedColor != FColor || FSavedIsPrivate != FIsPrivate || FSavedResource != FResource ||
           FSavedBusyStatus != FBusyStatus;
}

void TSPPlanItem::AddCategory(const QString& AName, TColor AColor) {
    FCategories.push_back({AName, AColor});
}

QString TSPPlanItem::GetCategoryName(int Index) const {
    if (Index < 0 || Index >= CategoriesCount())
        throw EListError(QStringLiteral("Category index out of bounds (%1)").arg(Index));
    return FCategories[size_t(Index)].Name;
}

TColor TSPPlanItem::GetCategoryColor(int Index) const {
    if (Index < 0 || Index >= CategoriesCount())
        throw EListError(QStringLiteral("Category index out of bounds (%1)").arg(Index));
    return FCategories[size_t(Index)].Color;
}

void TSPPlanItem::Changed() {
    if (!FSource) return;
    // The local copy lets RecordChange reach the source without reading the item again after the
    // host's handler has run.
    TSPCustomSource* source = FSource;
    source->DoItemChange(this);
    source->RecordChange();
}
