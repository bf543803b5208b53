#pragma once
// The program's single-line edit and memo, used by every form instead of the
// plain Qt controls: inner text margins, a placeholder of their own painted
// only while unfocused, search words marked while unfocused (edit), Enter
// never inserted (edit), Shift+Tab moving the focus back (memo).

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* Parent = nullptr);

    int TextLeft() const { return FTextLeft; }
    int TextRight() const { return FTextRight; }
    int TextTop() const { return FTextTop; }
    void SetTextLeft(int Value);
    void SetTextRight(int Value);
    void SetTextTop(int Value);
    const QString& TextToMark() const { return FTextToMark; }
    void SetTextToMark(const QString& Value);
    // Shown in grey while the edit is empty and unfocused. The language
    // texts set it (LocalizeComponent).
    const QString& Placeholder() const { return FPlaceholder; }
    void SetPlaceholder(const QString& Value);
    // The rectangle the text is laid out in (the edit's frame and margins
    // taken off), in widget coordinates.
    QRect FormattingRect() const;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    // The background behind the marked words and the placeholder.
    QColor BackgroundColor() const;

private:
    void ApplyMargins();

    int FTextLeft = 0;
    int FTextRight = 0;
    int FTextTop = 0;
    bool FMultiline = false;
    QString FTextToMark;
    QString FPlaceholder;
};

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* Parent = nullptr);

    bool WithPaddings() const { return FPaddings; }
    void SetWithPaddings(bool Value);
    const QString& Placeholder() const { return FPlaceholder; }
    void SetPlaceholder(const QString& Value);
    // Where the placeholder's first line starts, in viewport coordinates.
    QPoint PlaceholderOrigin() const;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    bool FPaddings = false;
    QString FPlaceholder;
};
