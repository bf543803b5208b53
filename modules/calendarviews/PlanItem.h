#pragma once
// One occurrence as the calendar views show it: times, caption, colour and
// the host's reference, with a saved copy of the fields an in-view edit may
// change (for Revert). The source's list owns attached items; a detached
// item (created alone) raises no notifications.

#include "core/utils/Colors.h"
#include "core/utils/DateTime.h"
#include "modules/calendarviews/PlanIcons.h"
#include "modules/calendarviews/PlanTypes.h"

#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TSPCustomSource;

class TSPPlanItem {
    // What every view's layout reads of each item, first in the object, so
    // that laying out thousands of items reads one cache line of each.
    TDateTime FStartTime;
    TDateTime FEndTime;
    bool FAllDayEvent = false;
    // A number no other title of any item had: it changes with the title,
    // so what is worked out from a title can be kept by this number.
    quint64 FTitleStamp;

public:
    // The host's order among items of equal times (a plain field, kept
    // beside the times above).
    int ForcedOrder = 0;

    TSPPlanItem();
    virtual ~TSPPlanItem();
    TSPPlanItem(const TSPPlanItem&) = delete;
    TSPPlanItem& operator=(const TSPPlanItem&) = delete;

    // Copies the shown fields and takes them as the saved copy; categories,
    // Data, Hint, ReadOnly, ForcedOrder and the corner button stay.
    virtual void Assign(const TSPPlanItem* ASource);

    TSPCustomSource* Source() const { return FSource; }

    bool AllDayEvent() const { return FAllDayEvent; }
    void SetAllDayEvent(bool Value);
    const QString& Title() const { return FTitle; }
    quint64 TitleStamp() const { return FTitleStamp; }
    void SetTitle(const QString& Value);
    const QString& Notes() const { return FNotes; }
    void SetNotes(const QString& Value);
    const QString& Location() const { return FLocation; }
    void SetLocation(const QString& Value);
    const QString& Participants() const { return FParticipants; }
    void SetParticipants(const QString& Value);
    TDateTime StartTime() const { return FStartTime; }
    // A start after the end moves the end along.
    void SetStartTime(TDateTime Value);
    TDateTime EndTime() const { return FEndTime; }
    // Never before the start.
    void SetEndTime(TDateTime Value);
    double Duration() const { return FEndTime - FStartTime; }
    TSPPlanIcons& Icons() { return FIcons; }
    const TSPPlanIcons& Icons() const { return FIcons; }
    void SetIcons(const TSPPlanIcons& Value);
    TColor Color() const { return FColor; }
    // clNone is kept as clWindow.
    void SetColor(TColor Value);
    bool IsPrivate() const { return FIsPrivate; }
    void SetIsPrivate(bool Value);
    const QString& Resource() const { return FResource; }
    void SetResource(const QString& Value);
    TSPBusyStatus BusyStatus() const { return FBusyStatus; }
    void SetBusyStatus(TSPBusyStatus Value);
    int Completion() const { return FCompletion; }
    void SetCompletion(int Value);
    int CornerButtonImageIndex() const { return FCornerButtonImageIndex; }
    void SetCornerButtonImageIndex(int Value);

    bool SavedAllDayEvent() const { return FSavedAllDayEvent; }
    const QString& SavedTitle() const { return FSavedTitle; }
    const QString& SavedNotes() const { return FSavedNotes; }
    TDateTime SavedEndTime() const { return FSavedEndTime; }
    TDateTime SavedStartTime() const { return FSavedStartTime; }
    TColor SavedColor() const { return FSavedColor; }
    bool SavedIsPrivate() const { return FSavedIsPrivate; }
    const QString& SavedResource() const { return FSavedResource; }
    TSPBusyStatus SavedBusyStatus() const { return FSavedBusyStatus; }

    // Adds Value to start and end, notifying once; 0 does nothing.
    void MoveBy(double Value);
    void AcceptChanges();
    // The saved copy back, and always one notification.
    void Revert();
    // The host stores the item (the source's OnItemSave), then it is the saved copy.
    void Save();
    // The source's DeleteItem: OnItemDelete, then the item is freed.
    void Delete();
    // Any of the nine saved fields differs from the current one.
    bool Modified() const;

    void AddCategory(const QString& AName, TColor AColor);
    int CategoriesCount() const { return int(FCategories.size()); }
    QString GetCategoryName(int Index) const;
    TColor GetCategoryColor(int Index) const;
    void ClearCategories() { FCategories.clear(); }

    // The source's OnItemChange, then the source records a change.
    void Changed();

    // Plain fields: the host and the views read and write them freely.
    void* Data = nullptr;
    QString Hint;
    bool ReadOnly = false;
    QRect DrawRect;
    QString DrawText;
    QRect CornerButtonRect;
    bool IsToDo = false;
    bool HasLinks = false;

private:
    friend class TSPCustomSource;
    struct TCategory {
        QString Name;
        TColor Color;
    };

    TSPCustomSource* FSource = nullptr;
    QString FTitle;
    void TitleChanged();
    QString FNotes;
    QString FLocation;
    TSPPlanIcons FIcons;
    TColor FColor = clNone;
    bool FIsPrivate = false;
    QString FResource;
    TSPBusyStatus FBusyStatus = bsBusy;
    int FCompletion = 0;
    bool FSavedAllDayEvent = false;
    QString FSavedTitle;
    QString FSavedNotes;
    TDateTime FSavedEndTime;
    TDateTime FSavedStartTime;
    TColor FSavedColor = clNone;
    bool FSavedIsPrivate = false;
    QString FSavedResource;
    TSPBusyStatus FSavedBusyStatus = bsBusy;
    int FCornerButtonImageIndex = -1;
    std::vector<TCategory> FCategories;
    QString FParticipants;
};

// Makes the items of a source; a host may hand in one for its own descendant.
using TSPPlanItemClass = std::function<std::unique_ptr<TSPPlanItem>()>;
