#pragma once
// TDateTimeInputDialog: a small prompt for a date and a time of day, used by
// the composer's Send later to ask when the message is to go out. It lives
// for one InputDateTime call.

#include "core/utils/DateTime.h"

#include <QDialog>
#include <QString>

class QDateEdit;
class QLabel;
class QPushButton;
class TMyTimeCombo;

class TDateTimeInputDialog : public QDialog {
public:
    explicit TDateTimeInputDialog(QWidget* Owner);

    QLabel* TextLbl;
    QDateEdit* DateDTP;
    TMyTimeCombo* TimeDTP;
    QPushButton *OKBtn, *CancelBtn;
};

// Asks for a date and time with Prompt under Caption, starting at Value. On
// OK Value becomes the chosen day plus the chosen time of day and the
// answer is true; on Cancel Value stays as it was.
bool InputDateTime(QWidget* Owner, const QString& Prompt, const QString& Caption, TDateTime& Value);
