/*
 * Turns the program's date edit mask into a Qt input mask and finds where a typed date is
 * incomplete. SetEditMask also records which display positions need a digit, FirstUnfitPosition
 * checks the shown text against that record, and leaving the edit moves the caret there.
 */
#include "modules/contacts/MaskedDateEdit.h"

#include <QFocusEvent>

// The two mask languages use 0 and 9 the opposite way round, so the digits are swapped:
// "00/00/0000;1;_" becomes "99\/99\/9999;_".
QString QtDateInputMask(const QString& EditMask) {
    if (EditMask.isEmpty()) return QString();
    const QStringList fields = EditMask.split(u';');
    const QString mask = fields.value(0);
    QString out;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        if (c == u'\\' && i + 1 < mask.size()) {
            out += u'\\';
            out += mask.at(++i);
        } else if (c == u'0') {
            out += u'9';
        } else if (c == u'9') {
            out += u'0';
        } else {
            // Everything else is a literal in the program's masks.
            out += u'\\';
            out += c;
        }
    }
    if (fields.size() >= 3 && !fields.last().isEmpty()) out += u';' + fields.last().left(1);
    return out;
}

TMaskedDateEdit::TMaskedDateEdit(QWidget* Parent) : QLineEdit(Parent) {
    setObjectName(QStringLiteral("MaskedDateEdit"));
}

void TMaskedDateEdit::SetEditMask(const QString& EditMask) {
    const QString mask = QtDateInputMask(EditMask);
    FRequired.clear();
    const QString body = mask.section(u';', 0, 0);
    for (qsizetype i = 0; i < body.size(); ++i) {
        // An escaped literal is two characters in the mask but one on display: "99\/99" gives yes,
        // yes, no, yes, yes.
        if (body.at(i) == u'\\' && i + 1 < body.size()) {
            ++i;
            FRequired.push_back(false);
        } else {
            FRequired.push_back(body.at(i) == u'9');
        }
    }
    setInputMask(mask);
}

int TMaskedDateEdit::FirstUnfitPosition() const {
    if (inputMask().isEmpty()) return -1;
    const QString shown = displayText();
    // With "12/_3/2024" on display the answer is 3, counted from 0.
    for (size_t i = 0; i < FRequired.size(); ++i)
        if (FRequired[i] && (qsizetype(i) >= shown.size() || !shown.at(qsizetype(i)).isDigit())) return int(i);
    return -1;
}

QString TMaskedDateEdit::DateText() const {
    const QString t = text();
    // An untouched mask still leaves its separators in the text, so a text without digits counts
    // as empty.
    for (const QChar c : t)
        if (c.isDigit()) return t.trimmed();
    return QString();
}

void TMaskedDateEdit::focusOutEvent(QFocusEvent* Event) {
    // No error and no kept focus: the caret shows where the date is short.
    if (isModified() && !DateText().isEmpty())
        if (const int at = FirstUnfitPosition(); at >= 0) setCursorPosition(at);
    QLineEdit::focusOutEvent(Event);
}
