#pragma once
// A date picker that may be left unset: a check box beside a date edit with
// its calendar pop-up. While unticked the edit is disabled and shows the
// "not set" text (language text 899); the date it held comes back when the
// box is ticked again. The From and To pickers of the calendar's list period
// and the to-do editor use it.

#include "core/utils/DateTime.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QDateEdit;

class TCheckDateEdit : public QWidget {
public:
    explicit TCheckDateEdit(QWidget* Parent = nullptr);

    bool Checked() const;
    // Runs OnChange when the state changes.
    void SetChecked(bool Value);
    // The shown date (its day), also while unticked.
    TDateTime Date() const;
    // Setting the date from code does not run OnChange.
    void SetDate(TDateTime Value);
    void SetMinDate(TDateTime Value);
    void SetMaxDate(TDateTime Value);
    TDateTime MinDate() const;
    TDateTime MaxDate() const;
    void SetDisplayFormat(const QString& Format);
    // The "not set" text again (after a language change).
    void Localize();

    QCheckBox* CheckBox() const { return FCheck; }
    QDateEdit* DateEdit() const { return FEdit; }

    // The user ticked, unticked or picked a date.
    std::function<void(TCheckDateEdit* Sender)> OnChange;

private:
    void ShowState();

    QCheckBox* FCheck;
    QDateEdit* FEdit;
    QDate FDate;
    bool FSetting = false;
};
