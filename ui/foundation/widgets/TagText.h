#pragma once
// A label whose caption is caption mini-markup: drawn word-wrapped with its
// formatting, a hand cursor over links, and a click on a link handed to
// OnURLClick or, without a handler, to the desktop.

#include <QString>
#include <QWidget>
#include <functional>

class TTagText;
using TOnURLClickEvent = std::function<void(TTagText* Sender, const QString& URL)>;

class TTagText : public QWidget {
public:
    explicit TTagText(QWidget* Owner = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);

    Qt::CursorShape JumpCursor() const { return FJumpCursor; }
    void SetJumpCursor(Qt::CursorShape Value) { FJumpCursor = Value; }
    int LineSpacing() const { return FLineSpacing; }
    // A changed value repaints at once; the same value does nothing.
    void SetLineSpacing(int Value);
    // clDefault: the style's link colour.
    int URLColor() const { return FURLColor; }
    void SetURLColor(int Value);
    TOnURLClickEvent OnURLClick;

    // The link target under a point of the client area; empty for none.
    QString URLAt(const QPoint& Pos);
    // The colour links are drawn in.
    int EffectiveURLColor() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    QString FCaption;
    Qt::CursorShape FJumpCursor = Qt::PointingHandCursor;
    int FLineSpacing = 2;
    int FURLColor;
};
