#pragma once
// The rich-text dialogs' number box: a spin box that can also be empty,
// meaning "undecided" (several differing values to be left alone) or "natural
// size", as each dialog says. Typed numbers outside the limits are held at
// them. OnChange follows every change of the shown text, the program's own
// writes included, as the dialogs' linked-field guards expect.

#include <QDoubleSpinBox>

#include <functional>

class TRVSpinEdit : public QDoubleSpinBox {
public:
    explicit TRVSpinEdit(QWidget* Parent = nullptr);

    // The limits, the step and the shown decimals.
    void SetMinValue(double Value) { setMinimum(Value); }
    void SetMaxValue(double Value) { setMaximum(Value); }
    double MinValue() const { return minimum(); }
    double MaxValue() const { return maximum(); }
    void SetIncrement(double Value) { setSingleStep(Value); }
    void SetDigits(int Value) { setDecimals(Value); }
    // Whole numbers only (no decimals).
    void SetIntegerValue(bool Value) { setDecimals(Value ? 0 : 1); }

    // Empty: undecided. Setting a value makes the box decided.
    bool Indeterminate() const;
    void SetIndeterminate(bool Value);
    // The shown number held at the limits (the lower limit when empty).
    double Value() const;
    int AsInteger() const;
    void SetValue(double Value);

    // The text field (tests and dialogs that select its text).
    QLineEdit* Edit() const { return lineEdit(); }

    std::function<void()> OnChange;

protected:
    QValidator::State validate(QString& Input, int& Pos) const override;
    double valueFromText(const QString& Text) const override;
    QString textFromValue(double Value) const override;
    void fixup(QString& Input) const override;
    void stepBy(int Steps) override;
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    void TextMayHaveChanged();
    bool ParseNumber(const QString& Text, double& Value) const;

    bool FEmpty = false;
    bool FSettingText = false;
    QString FLastText;
};
