#pragma once
// A date edit that takes a date typed as a whole, in the order of its
// display format: digits with any of "/", ".", "-" or blanks between them,
// one- or two-digit days and months, two- or four-digit years. Qt's own
// section editing would read "01/05/27" one section at a time and land on
// another date without a word; here the text is read when the box is left
// or Enter is pressed, and a text that names no date is refused: the box
// shows its date again, selected, and says so in its tooltip. The owner
// (a window) owns the box as its Qt parent.

#include <QDate>
#include <QDateEdit>

class TDateBox : public QDateEdit {
public:
    explicit TDateBox(QWidget* Parent = nullptr);

    // The date of Text read in the order of Format (a Qt date format); an
    // invalid date when it names none. Two-digit years fall within the 80
    // years before and the 20 after Today's year; a missing year is
    // Fallback's.
    static QDate ReadTypedDate(const QString& Text, const QString& Format, QDate Fallback, QDate Today);

    // Whether the last typed text was refused.
    bool Refused() const { return FRefused; }
    QLineEdit* Edit() const { return lineEdit(); }
    // Reads what was typed now (as leaving the box does).
    void CommitTyping();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    QValidator::State validate(QString& Input, int& Pos) const override;

private:
    bool FTyping = false;
    bool FRefused = false;
};
