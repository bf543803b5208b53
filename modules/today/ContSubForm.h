#pragma once
// TContSubForm: the Today view's list of contact dates (birthdays,
// anniversaries and the other date fields shown on Today) for yesterday,
// today, tomorrow and the day after, each with a coloured day badge; a click
// opens the contact. The Today window owns it, reloads it and reads the
// shown dates for its printout.

#include "core/items/ContactGroup.h"
#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <QColor>
#include <QRect>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPainter;
class QTreeView;
class TContDatesModel;

// The badge's background and text colour of a stored date: one of 34 pairs
// by the date's day of the year (its own year counted) modulo 34.
struct TContBadgeColors {
    QColor Background;
    QColor Text;
};
TContBadgeColors ContBadgeColors(TDateTime Date);

class TContSubForm : public TSyncForm {
public:
    explicit TContSubForm(QWidget* Parent = nullptr);
    ~TContSubForm() override;

    void LanguageChanged() override;
    void UpdateData() override;
    void UpdateColors() override;

    // The shown entries in display order. Copies of the cache's records: the
    // cache may be rebuilt by any other reader before the next reload.
    const std::vector<TContactDate>& ContactDates() const { return FContactDates; }
    int NodeCount() const { return int(FContactDates.size()); }

    // The cell parts of a row, as painted and hit-tested.
    static QRect BadgeRect(const QRect& Cell);
    static QRect TextRect(const QRect& Cell);
    // The default row height: 16 pixels scaled and two list text lines.
    int DefaultNodeHeight() const;
    int HotNode() const { return FHotNode; }

    void ContVTDrawNode(QPainter& Canvas, const QRect& Cell, int Node) const;
    void ContVTMouseMove(const QPoint& Pos);
    void ContVTMouseLeave();
    void ContVTMouseUp(Qt::MouseButton Button, const QPoint& Pos);
    void MorePBClick();
    void MorePBPaint(QPainter& Canvas);
    void d1Click();

    QWidget* Panel1 = nullptr;
    QLabel* ContactsCaptionLbl = nullptr;
    QWidget* MorePB = nullptr;
    QMenu* MorePM = nullptr;
    QAction* d1 = nullptr;
    QTreeView* ContVT = nullptr;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void FormCreate();
    // The node under Pos when Pos is inside its row less 3 pixels at each
    // side (where the hand shows), else -1.
    int LinkNodeAt(const QPoint& Pos) const;
    void PlaceMorePB();
    QString MorePBText() const;

    std::vector<TContactDate> FContactDates;
    TContDatesModel* FModel = nullptr;
    int FHotNode = -1;
};
