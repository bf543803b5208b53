#pragma once
// What a firing reminder does beyond its time: a message (the item's text or
// an own one) with a sound, a mail to an address, a program or link to open.
// The reminder changes only on OK; its choices then become the defaults of
// new reminders.

#include "ui/foundation/Forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TDB;
class TReminder;

class TRemAdvDialog : public TParentModalForm {
public:
    explicit TRemAdvDialog(QWidget* Owner = nullptr);

    // The reminder edited, owned by the caller.
    TReminder* FReminder = nullptr;
    // Where the mail account is looked for; nullptr: no account question.
    TDB* FDB = nullptr;

    // The stored columns' limits: the sound file, and the program with a TAB
    // and the address.
    static constexpr int MaxSoundFile = 100;
    static constexpr int MaxRunProgram = 200;

    void FormShow();
    void UpdateBtn();
    void SoundCBClick(QCheckBox* Box);
    void SoundBrowseBtnClick();
    void RunBrowseBtnClick();
    void OKBtnClick();

    QCheckBox* MessageCB;
    QLineEdit* MessageTextEd;
    QComboBox* SoundFileEd;
    QPushButton* SoundBrowseBtn;
    QCheckBox* EMailCB;
    QLineEdit* EmailEd;
    QCheckBox* RunProgramCB;
    QLineEdit* RunProgrEd;
    QPushButton* RunBrowseBtn;
    // Why OK is refused when a text would not fit its column; hidden otherwise.
    QLabel* LengthHintLab;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FShown = false;
};

// Edits the reminder's sound, message, mail and program in a dialog owned by
// Owner; true on OK. DB, when given, is where a missing mail account is
// noticed; else the database of the reminder's item.
bool EditReminderOptions(QWidget* Owner, TReminder& Reminder, TDB* DB = nullptr);
