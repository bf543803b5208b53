#pragma once
// One tab as the tab strip's layout sees it, the owning list of them, and the
// enumerations, event types and error class that the tab control family
// shares. Descendant controls rebuild the list from their own items (a
// collection, the pages of a page control).

#include "core/platform/VexaError.h"
#include "ui/foundation/SystemColors.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QPainter;

enum TVexaTabOrientation { toTop, toLeft, toBottom, toRight };
enum TVexaTabSequence { tsStandard, tsReverse };
enum TOrientation { orHorizontal, orVertical };
enum TVexaImagePosition { ipLeft, ipTop, ipRight, ipBottom, ipBack, ipStretch };
enum TVexaHorizontalAlignment { haLeft, haCenter, haRight };
enum TVexaVerticalAlignment { vaTop, vaCenter, vaBottom };
enum TVexaTextStyle { tsHotTrack, tsSelected, tsUnselected, tsDisabled };
enum TVexaTabHotTrackStyle { htsTab, htsText, htsTabBar };
enum TVexaTabHotTrackColorSource { htcsTabColor, htcsHotTrackColorProp };
enum TVexaHotTrackColorType { htctComplement, htctActual };
enum TVexaTabScrollerBtn { sbDownLeft, sbUpRight };

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TVexaTabChangingEvent = std::function<void(QObject* Sender, int NewIndex, bool& AllowChange)>;
using TVexaGetTextColorEvent =
    std::function<void(QObject* Sender, int ATabIndex, TVexaTextStyle AStyle, TColor& AColor, bool& Handled)>;
using TVexaPaintBackgroundEvent =
    std::function<void(QObject* Sender, QPainter& ACanvas, const QRect& ARect, bool& Handled)>;
using TVexaPaintCardBackgroundEvent =
    std::function<void(QObject* Sender, QPainter& ACanvas, int ARow, const QRect& ARect, bool& Handled)>;
using TVexaPaintTabBackgroundEvent =
    std::function<void(QObject* Sender, QPainter& ACanvas, int ATabIndex, const QRect& ARect, bool& Handled)>;
using TVexaTabOrderChangeEvent = std::function<void(QObject* Sender, int OldIndex, int NewIndex)>;

class EVexaTabControlError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// A rectangle with exclusive right and bottom edges, as the layout computes
// with them; QRect only at the edges of the classes.
struct TTabRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TTabRect FromQRect(const QRect& R) {
        return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()};
    }
    TTabRect Normalized() const {
        return {std::min(Left, Right), std::min(Top, Bottom), std::max(Left, Right), std::max(Top, Bottom)};
    }
    bool operator==(const TTabRect&) const = default;
};

class TVexaTabData {
public:
    QString Caption;
    TColor Color = clBtnFace;
    int DisabledIndex = -1;
    bool Enabled = true;
    QString Hint;
    int ImageIndex = -1;
    TTabRect RawRect;
    bool Visible = true;
    int Row = 0;
    QSize TabFaceExtent{0, 0};
    int MarkLength = 0;
    int MarkStart = 0;

    // Leaves RawRect, Row and TabFaceExtent (cleared), so that the tab is
    // measured again.
    void Assign(const TVexaTabData& Source);
};

class TVexaTabDataList {
public:
    int Add(std::unique_ptr<TVexaTabData> Item);
    void Insert(int Index, std::unique_ptr<TVexaTabData> Item);
    void Delete(int Index);
    int Remove(const TVexaTabData* Item);
    void Clear() { FItems.clear(); }
    TVexaTabData* First() const { return FItems.empty() ? nullptr : FItems.front().get(); }
    TVexaTabData* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
    TVexaTabData* GetItem(int Index) const;
    void SetItem(int Index, std::unique_ptr<TVexaTabData> Item);
    TVexaTabData* operator[](int Index) const { return GetItem(Index); }
    int IndexOf(const TVexaTabData* Item) const;
    void Move(int CurIndex, int NewIndex);
    int Count() const { return int(FItems.size()); }
    void Assign(const TVexaTabDataList& Source);

private:
    std::vector<std::unique_ptr<TVexaTabData>> FItems;
};
