#pragma once
// TPaintBox: an owner-painted control (a caption-strip button, a menu
// button) whose painting and left clicks its window does; it shows the hand
// cursor. The parent owns it.

#include <QWidget>
#include <functional>

class QPainter;

class TPaintBox : public QWidget {
public:
    TPaintBox(QWidget* Parent, const char* Name, std::function<void(QPainter&)> OnPaint,
              std::function<void()> OnClick);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    std::function<void(QPainter&)> FOnPaint;
    std::function<void()> FOnClick;
};
