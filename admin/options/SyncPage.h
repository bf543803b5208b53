#pragma once
// The controls of the sync accounts page (sheet SyncTS), made once with the
// dialog and owned by the page widget; the dialog keeps these pointers.

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;

struct TSyncPageControls {
    QWidget* Page = nullptr;
    QLineEdit* SyncNameEd = nullptr;
    QWidget* SyncIPPan = nullptr;
    QLineEdit* SyncIPEd = nullptr;
    QWidget* SyncPortPan = nullptr;
    QLineEdit* SyncPortEd = nullptr;
    QWidget* SyncURLPan = nullptr;
    QLabel* SyncURLLbl = nullptr;
    QLineEdit* SyncURLEd = nullptr;
    QWidget* SubsPan = nullptr;
    QComboBox* SubsAssignedColorCB = nullptr;
    QCheckBox* SubsRemAlertsCB = nullptr;
    QCheckBox* SubsRemAttachmentsCB = nullptr;
    QComboBox* SubsRefreshCB = nullptr;
    QWidget* SyncLoginPan = nullptr;
    QLabel* SyncLoginLbl = nullptr;
    QLineEdit* SyncLoginEd = nullptr;
    QWidget* SyncPassPan = nullptr;
    QLineEdit* SyncPassEd = nullptr;
    QGroupBox* SyncVexaGB = nullptr;
    QLineEdit* SyncVexaLoginEd = nullptr;
    QLineEdit* SyncVexaPassEd = nullptr;
    QLineEdit* SyncVexaDataPassEd = nullptr;
    QWidget* SyncOutlPan = nullptr;
    QRadioButton* SyncOutlPSTRB = nullptr;
    QRadioButton* SyncOutlProfRB = nullptr;
    QComboBox* SyncOutlFileCB = nullptr;
    QPushButton* SyncOutlOpenBtn = nullptr;
    QWidget* SyncRunPan = nullptr;
    QCheckBox* OnStartCB = nullptr;
    QCheckBox* OnExitCB = nullptr;
    QCheckBox* RunEveryCB = nullptr;
    QSpinBox* RunEveryUD = nullptr;
    QGroupBox* DirectionGB = nullptr;
    QRadioButton* Direction1RB = nullptr;
    QRadioButton* Direction2RB = nullptr;
    QRadioButton* Direction3RB = nullptr;
    QCheckBox* SyncCreateCalCB = nullptr;
    QCheckBox* SyncDelItemsCB = nullptr;
    QWidget* SyncModPan = nullptr;
    QWidget* SyncTasksPan = nullptr;
    QCheckBox* SyncTasksCB = nullptr;
    QPushButton* SyncGoogleCalBtn = nullptr;
    QComboBox* CalendarsCB = nullptr;
    QWidget* TasksParamPan = nullptr;
    QComboBox* DateRangeFromCB = nullptr;
    QComboBox* DateRangeToCB = nullptr;
    QCheckBox* SyncToDosCB = nullptr;
    QCheckBox* SyncNotesCB = nullptr;
    QCheckBox* SyncContCB = nullptr;
    QCheckBox* SyncPassEntrCB = nullptr;
    QCheckBox* SyncAndrAttCB = nullptr;
    QWidget* SyncMasterPassPan = nullptr;
    QLabel* SyncMasterPassHintLbl = nullptr;
    QLineEdit* SyncMasterPassEd = nullptr;
    QPushButton* SyncDeleteBtn = nullptr;
};

// The entries of the date-range and refresh combos, in days and minutes.
inline constexpr int SyncDateRangeFromDays[] = {30, 90, 180, 365, 730, 9125};
inline constexpr int SyncDateRangeToDays[] = {180, 365, 730, 9125};
inline constexpr int SubsRefreshMinutes[] = {5, 60, 1440};
