#include "ui/foundation/widgets/DateBox.h"

#include "core/utils/DateTime.h"
#include "core/utils/LangText.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringList>

namespace {

bool IsDateSeparator(QChar C) {
    return C == u'/' || C == u'.' || C == u'-' || C == u' ' || C == u',';
}

// The order of day, month and year in a Qt date format: "dmy", "mdy", "ymd"...
QString FieldOrder(const QString& Format) {
    QString order;
    for (QChar c : Format) {
        const QChar f = c == u'M' ? u'm' : c.toLower();
        if ((f == u'd' || f == u'm' || f == u'y') && !order.contains(f)) order += f;
    }
    for (QChar f : {u'm', u'd', u'y'})
        if (!order.contains(f)) order += f;
    return order;
}

int FullYear(int Year, int Digits, QDate Today) {
    if (Digits > 2) return Year;
    // Within the 80 years before and the 20 after this year.
    const int now = Today.year();
    int full = now / 100 * 100 + Year;
    if (full > now + 20) full -= 100;
    if (full <= now - 80) full += 100;
    return full;
}

} // namespace

TDateBox::TDateBox(QWidget* Parent) : QDateEdit(Parent) {}

QDate TDateBox::ReadTypedDate(const QString& Text, const QString& Format, QDate Fallback, QDate Today) {
    const QString text = Text.trimmed();
    if (text.isEmpty()) return {};
    // The display format itself (month names included) first, then with
    // one-digit days and months allowed.
    QString loose = Format;
    loose.replace(QRegularExpression(QStringLiteral("(?<!d)dd(?!d)")), QStringLiteral("d"));
    loose.replace(QRegularExpression(QStringLiteral("(?<!M)MM(?!M)")), QStringLiteral("M"));
    for (const QString& format : {Format, loose}) {
        const QDate exact = QDate::fromString(text, format);
        if (!exact.isValid()) continue;
        if (!format.contains(QLatin1String("yyyy")) && format.contains(QLatin1String("yy")))
            return QDate(FullYear(exact.year() % 100, 2, Today), exact.month(), exact.day());
        return exact;
    }
    for (QChar c : text)
        if (!c.isDigit() && !IsDateSeparator(c)) return {};
    QStringList parts = text.split(QRegularExpression(QStringLiteral("[^0-9]+")), Qt::SkipEmptyParts);
    const QString order = FieldOrder(Format);
    if (parts.size() == 1) {
        // Digits alone: two for the day, two for the month, the rest the year.
        const QString digits = parts.front();
        if (digits.size() != 4 && digits.size() != 6 && digits.size() != 8) return {};
        parts.clear();
        int at = 0;
        for (QChar f : order) {
            const int width = f == u'y' ? int(digits.size()) - 4 : 2;
            if (width <= 0) continue;
            parts << digits.mid(at, width);
            at += width;
        }
    }
    if (parts.size() < 2 || parts.size() > 3) return {};
    int day = 0, month = 0, year = Fallback.isValid() ? Fallback.year() : Today.year();
    int i = 0;
    for (QChar f : order) {
        if (f == u'y' && parts.size() == 2) continue;
        if (i >= parts.size()) return {};
        const QString& part = parts.at(i++);
        const int value = part.toInt();
        if (f == u'd') {
            if (part.size() > 2) return {};
            day = value;
        } else if (f == u'm') {
            if (part.size() > 2) return {};
            month = value;
        } else {
            if (part.size() != 2 && part.size() != 4) return {};
            year = FullYear(value, int(part.size()), Today);
        }
    }
    const QDate date(year, month, day);
    return date.isValid() ? date : QDate();
}

void TDateBox::keyPressEvent(QKeyEvent* Event) {
    if (Event->matches(QKeySequence::SelectAll)) {
        // The whole text, to be typed over (the sections would keep one).
        lineEdit()->selectAll();
        Event->accept();
        return;
    }
    const QString text = Event->text();
    const bool plain = !(Event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    // Letters only go into a typed text (a month name), never start one.
    if (plain && text.size() == 1 &&
        (text.front().isDigit() || IsDateSeparator(text.front()) || (FTyping && text.front().isLetter()))) {
        // Typed as the user reads it: over the selection, or over the
        // section a click put the caret in; read as a whole when the box is left.
        if (!FTyping && !lineEdit()->hasSelectedText() && currentSection() != NoSection)
            setSelectedSection(currentSection());
        FTyping = true;
        lineEdit()->insert(text);
        Event->accept();
        return;
    }
    if (FTyping && (Event->key() == Qt::Key_Backspace || Event->key() == Qt::Key_Delete) && plain) {
        if (Event->key() == Qt::Key_Backspace)
            lineEdit()->backspace();
        else
            lineEdit()->del();
        Event->accept();
        return;
    }
    if (FTyping && (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)) CommitTyping();
    if (FTyping && Event->key() == Qt::Key_Escape) {
        // The typed text is dropped; the date stays.
        FTyping = false;
        setDate(date());
        lineEdit()->setText(textFromDateTime(dateTime()));
        Event->accept();
        return;
    }
    if (FTyping && (Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down)) CommitTyping();
    QDateEdit::keyPressEvent(Event);
}

void TDateBox::focusOutEvent(QFocusEvent* Event) {
    CommitTyping();
    QDateEdit::focusOutEvent(Event);
}

QValidator::State TDateBox::validate(QString& Input, int& Pos) const {
    // While a date is typed, any text stands until it is read.
    if (FTyping) return QValidator::Intermediate;
    return QDateEdit::validate(Input, Pos);
}

void TDateBox::CommitTyping() {
    if (!FTyping) return;
    FTyping = false;
    const QDate typed = ReadTypedDate(lineEdit()->text(), displayFormat(), date(), TDateTime::Now().ToQDate());
    FRefused = !typed.isValid() || typed < minimumDate() || typed > maximumDate();
    if (FRefused) {
        // Refused visibly: the date it held comes back, selected, with the reason.
        lineEdit()->setText(textFromDateTime(dateTime()));
        lineEdit()->selectAll();
        setToolTip(GetLangStr(5494));
        return;
    }
    setToolTip(QString());
    if (typed == date())
        lineEdit()->setText(textFromDateTime(dateTime()));
    else
        setDate(typed);
}
