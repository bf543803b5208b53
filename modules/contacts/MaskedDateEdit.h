#pragma once
// TMaskedDateEdit: the one-line edit of a date value under the program's
// date edit mask. Leaving it with a half-typed date shows no error and
// keeps nothing from the user: the caret only moves to the first position
// that does not fit the mask.

#include <QLineEdit>
#include <vector>

// Qt's input mask for the program's date edit mask (required digit "0",
// optional digit "9", "\" before a literal, then ";" fields of which the
// last is the blank character); empty for an empty mask.
QString QtDateInputMask(const QString& EditMask);

class TMaskedDateEdit : public QLineEdit {
public:
    explicit TMaskedDateEdit(QWidget* Parent = nullptr);
    // Applies the program's date edit mask (empty: no mask).
    void SetEditMask(const QString& EditMask);
    // The first display position whose required digit is missing; -1 when
    // the text fits.
    int FirstUnfitPosition() const;
    // The text without the mask's separators when no digit was typed.
    QString DateText() const;

protected:
    void focusOutEvent(QFocusEvent* Event) override;

private:
    // Per display position: whether a digit is required there.
    std::vector<bool> FRequired;
};

// The first descendant of Parent of the kind T, for widget classes of our
// own that carry no meta-object (findChild needs one).
template <class T>
T* FindChildOfKind(const QWidget* Parent) {
    if (!Parent) return nullptr;
    for (QWidget* w : Parent->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w)) return t;
    return nullptr;
}
