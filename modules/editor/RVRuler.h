#pragma once
// The editor's rulers: a strip along the top or the left of the page that
// shows the measuring units at the editor's zoom, the page margins, and for
// the caret's paragraph its indents and tab stops. Dragging a margin mark
// changes the margin; each drag ends in one margin-changed notification (and
// one undo step for the paragraph marks). The item selector beside them
// picks the kind of tab stop a click on the ruler adds.

#include <QWidget>

#include <functional>
#include <vector>

class TRVRuler : public QWidget {
public:
    enum TOrientation { roHorizontal, roVertical };
    enum TUnits { ruCentimeters, ruInches };
    enum TTabKind { rtkLeft = 0, rtkCenter, rtkRight, rtkDecimal };

    TRVRuler(TOrientation Orientation, QWidget* Parent);

    TOrientation Orientation() const { return FOrientation; }
    TUnits Units() const { return FUnits; }
    void SetUnits(TUnits Value);
    int Zoom() const { return FZoom; }
    void SetZoom(int Percent);
    // Page margins in pixels at 100 % (left/right for the horizontal ruler,
    // top/bottom for the vertical one).
    int MarginStart() const { return FMarginStart; }
    int MarginEnd() const { return FMarginEnd; }
    void SetMargins(int Start, int End);
    // Where the ruler's scale begins inside the widget.
    int LeftOffset() const { return FLeftOffset; }
    void SetLeftOffset(int Pixels);
    // The caret paragraph's indents and tab stops (pixels at 100 %).
    struct TTab {
        int Position = 0;
        int Kind = rtkLeft;
        bool operator==(const TTab&) const = default;
    };
    void SetIndents(int First, int Left, int Right);
    int FirstIndent() const { return FFirstIndent; }
    int LeftIndent() const { return FLeftIndent; }
    int RightIndent() const { return FRightIndent; }
    void SetTabs(std::vector<TTab> Tabs) { FTabs = std::move(Tabs); update(); }
    const std::vector<TTab>& Tabs() const { return FTabs; }
    void SetIndentColor(const QColor& Color) { FIndentColor = Color; update(); }

    // After a drag of a margin mark ended.
    std::function<void()> OnMarginChanged;
    // After a drag of a paragraph mark ended (the caller makes it one undo step).
    std::function<void()> OnIndentChanged;

    // The widget position of a length at the current zoom.
    int ToWidget(int Pixels) const;
    int FromWidget(int Pos) const;

protected:
    void paintEvent(QPaintEvent* E) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseMoveEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
    QSize sizeHint() const override;

private:
    int Length() const;
    TOrientation FOrientation;
    TUnits FUnits = ruCentimeters;
    int FZoom = 100;
    int FMarginStart = 0, FMarginEnd = 0;
    int FLeftOffset = 0;
    int FFirstIndent = 0, FLeftIndent = 0, FRightIndent = 0;
    std::vector<TTab> FTabs;
    QColor FIndentColor;
    int FDragging = 0;              // 0 none, 1 start margin, 2 end margin, 3 left indent
    int FDragStartValue = 0;
};

class TRVRulerItemSelector : public QWidget {
public:
    explicit TRVRulerItemSelector(QWidget* Parent);
    int ActiveItem() const { return FActive; }
    void SetActiveItem(int Kind);
    std::function<void()> OnMouseDown;

protected:
    void paintEvent(QPaintEvent* E) override;
    void mousePressEvent(QMouseEvent* E) override;
    QSize sizeHint() const override { return {16, 16}; }

private:
    int FActive = TRVRuler::rtkLeft;
};

// Inches for the imperial measurement system, centimetres otherwise.
TRVRuler::TUnits SystemRulerUnits();
