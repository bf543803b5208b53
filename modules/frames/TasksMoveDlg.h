#pragma once
// Moves the dates of several selected events or to-dos at once: sets the
// start and/or end to a chosen date and/or time (or clears them, for
// to-dos), optionally keeping each item's duration, or shifts both ends by
// minutes, hours, days, months or years. Reminders move with the items and
// updates can go to their participants. The last choices are remembered.

#include "core/items/BaseTask.h"
#include "ui/foundation/Forms.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;
class TMyTimeCombo;

class TTasksMoveDialog : public TParentModalForm {
public:
    TTasksMoveDialog(TBaseTaskList& Tasks, const QString& Selected, QWidget* Owner = nullptr);

    // What showing does: the remembered choices, the kinds, the rows.
    void Prepare();
    void UpdateEnabled();
    // Changes the items and remembers the choices.
    void ApplyOK();

    // The run memory: names of the ticked boxes that lie directly on the form.
    static QStringList& RunMemory();
    // One step of a unit (0 minutes .. 4 years) applied Count times.
    static TDateTime ShiftTime(TDateTime Value, int Unit, int Count);

    TBaseTaskList* FTasks;
    QString FSelected;
    TItemTypeSet FItemTypes = 0;

    QRadioButton* SetDatesRB;
    QRadioButton* ShiftRB;
    QCheckBox* ChangeStartCB;
    QCheckBox* ClearStartCB;
    QCheckBox* StartDateCB;
    QDateEdit* StartDTP;
    QCheckBox* StartTimeCB;
    TMyTimeCombo* StartTimeCombo;
    QPushButton* StartClearBtn;
    QCheckBox* ChangeEndCB;
    QCheckBox* ClearEndCB;
    QCheckBox* EndDateCB;
    QDateEdit* EndDTP;
    QCheckBox* EndTimeCB;
    TMyTimeCombo* EndTimeCombo;
    QPushButton* EndClearBtn;
    QCheckBox* AllDayCB;
    QWidget* LowerPnl;
    QCheckBox* KeepDurationCB;
    QLabel* ShiftLab;
    QSpinBox* ShiftEd;
    QComboBox* ShiftUnitCB;
    QComboBox* DirectionCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    bool OnlyToDos() const;
    bool OnlyEvents() const;
    QList<QWidget*> DirectBoxes() const;
};

// True when OK closed the dialog; the items changed in memory (the caller
// stores its list). Items mailed as updates are stored here.
bool ShowTasksMoveDialog(TBaseTaskList& List, const QString& Selected);
