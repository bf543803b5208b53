/*
 * Keeps an emptiness flag beside the spin box's own number, since QDoubleSpinBox has no empty
 * state. Typing updates the flag through two signal handlers, while program writes raise
 * FSettingText so that those handlers leave it alone. Both routes end in TextMayHaveChanged, which
 * calls OnChange once for each different text. Value parses the shown text first and falls back to
 * the stored number.
 */
#include "modules/editor/dialogs/RVSpinEdit.h"

#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <cmath>

TRVSpinEdit::TRVSpinEdit(QWidget* Parent) : QDoubleSpinBox(Parent) {
    // Numbers as the dialogs write them, whatever the desktop's locale.
    setLocale(QLocale::c());
    setDecimals(0);
    setRange(0, 10000);
    setKeyboardTracking(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    FLastText = text();
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& Text) {
        if (!FSettingText) FEmpty = Text.trimmed().isEmpty();
        TextMayHaveChanged();
    });
    // Qt interprets typed text before our own handler above runs.
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double) {
        if (!FSettingText) FEmpty = lineEdit()->text().trimmed().isEmpty();
        TextMayHaveChanged();
    });
}

void TRVSpinEdit::TextMayHaveChanged() {
    const QString Now = lineEdit()->text();
    if (Now == FLastText) return;
    // Stored before the call, so an OnChange that writes to this box again is compared with the
    // current text.
    FLastText = Now;
    if (OnChange) OnChange();
}

bool TRVSpinEdit::ParseNumber(const QString& Text, double& Value) const {
    QString T = Text.trimmed();
    if (!prefix().isEmpty() && T.startsWith(prefix())) T.remove(0, prefix().size());
    if (!suffix().isEmpty() && T.endsWith(suffix())) T.chop(suffix().size());
    T = T.trimmed();
    bool Ok = false;
    const double V = QLocale::c().toDouble(T, &Ok);
    if (!Ok) return false;
    Value = V;
    return true;
}

bool TRVSpinEdit::Indeterminate() const { return FEmpty; }

void TRVSpinEdit::SetIndeterminate(bool Value) {
    if (Value == FEmpty) return;
    if (!Value) {
        // The spin box still holds its last number, because valueFromText returns it unchanged for
        // an empty text.
        SetValue(QDoubleSpinBox::value());
        return;
    }
    FEmpty = true;
    FSettingText = true;
    lineEdit()->setText(QString());
    FSettingText = false;
    TextMayHaveChanged();
}

double TRVSpinEdit::Value() const {
    double V = 0;
    // An empty box gives the lower limit; unreadable text such as a lone "-" gives the stored
    // number. Otherwise, with one decimal, 2.46 becomes 24.6, then 25, then 2.5.
    if (FEmpty || !ParseNumber(lineEdit()->text(), V)) return FEmpty ? minimum() : QDoubleSpinBox::value();
    const double Factor = std::pow(10.0, decimals());
    V = std::round(V * Factor) / Factor;
    return std::clamp(V, minimum(), maximum());
}

int TRVSpinEdit::AsInteger() const { return int(std::lrint(Value())); }

void TRVSpinEdit::SetValue(double Value) {
    // Cleared first, because textFromValue returns an empty string while the flag is set.
    FEmpty = false;
    FSettingText = true;
    setValue(Value);
    // The same number again still shows it when the box was empty.
    const QString Want = textFromValue(QDoubleSpinBox::value());
    if (lineEdit()->text() != Want) lineEdit()->setText(Want);
    FSettingText = false;
    TextMayHaveChanged();
}

QValidator::State TRVSpinEdit::validate(QString& Input, int&) const {
    const QString T = Input.trimmed();
    // Numbers outside the limits are acceptable too, so they can be typed; Value clamps them
    // later.
    if (T.isEmpty()) return QValidator::Acceptable;
    double V = 0;
    if (ParseNumber(T, V)) return QValidator::Acceptable;
    // A sign or a decimal point alone may still become a number.
    if (T == QLatin1String("-") || T == QLatin1String(".") || T == QLatin1String("-."))
        return QValidator::Intermediate;
    return QValidator::Invalid;
}

double TRVSpinEdit::valueFromText(const QString& Text) const {
    double V = 0;
    if (!ParseNumber(Text, V)) return QDoubleSpinBox::value();
    return std::clamp(V, minimum(), maximum());
}

QString TRVSpinEdit::textFromValue(double Value) const {
    if (FEmpty) return QString();
    return QLocale::c().toString(Value, 'f', decimals());
}

void TRVSpinEdit::fixup(QString& Input) const {
    if (Input.trimmed().isEmpty()) return;
    QDoubleSpinBox::fixup(Input);
}

void TRVSpinEdit::stepBy(int Steps) {
    const double From = FEmpty ? minimum() : Value();
    FEmpty = false;
    SetValue(std::clamp(From + Steps * singleStep(), minimum(), maximum()));
    selectAll();
}

QAbstractSpinBox::StepEnabled TRVSpinEdit::stepEnabled() const {
    // The number hidden behind an empty box may sit at a limit, which must not disable a
    // direction.
    if (FEmpty) return StepUpEnabled | StepDownEnabled;
    return QDoubleSpinBox::stepEnabled();
}

void TRVSpinEdit::focusOutEvent(QFocusEvent* Event) {
    // Leaving the box shows the number held at the limits.
    if (!FEmpty) {
        // Read before Qt's handler can rewrite the text. With a limit of 10000, a typed 12000 is
        // shown as 10000 afterwards.
        const double V = Value();
        QDoubleSpinBox::focusOutEvent(Event);
        SetValue(V);
        return;
    }
    QDoubleSpinBox::focusOutEvent(Event);
    if (!lineEdit()->text().isEmpty()) {
        FSettingText = true;
        lineEdit()->setText(QString());
        FSettingText = false;
        TextMayHaveChanged();
    }
}
