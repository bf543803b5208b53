#pragma once
// The small option dialogs of the import and export commands: the
// iCalendar file-or-address choice (TFileNameDialog), the note import
// placement (TImpNotesDialog), the notes or contacts to export
// (TNotesSelectDialog) and the modules to exchange with Outlook
// (TExpImpDialog). Each is modal, centred on the main window and returns
// the user's choices.

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// Runs the dialogs of the Show functions (exec unless a test looks at the
// dialog and answers in its place with QDialog::Accepted or Rejected).
std::function<int(QDialog& Dialog)>& ExchangeDialogExecHook();

// A history as kept in the settings file: empty and repeated entries left
// out (the first one kept), at most 10.
QStringList CleanDialogHistory(const QStringList& List);

class TFileNameDialog : public QDialog {
public:
    explicit TFileNameDialog(QWidget* Parent = nullptr);
    QGroupBox* GroupBox1;
    QRadioButton* LocalRB;
    QComboBox* LocalCB;
    QPushButton* BrowseBtn;
    QRadioButton* WebRB;
    QComboBox* WebCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // Editing a combo checks its option; OK needs a text in either.
    void CBChange(QComboBox* Sender);
    // Asks for an iCalendar file, starting in the last import folder.
    void BrowseBtnClick();
};

// Histories changed in place: the chosen source moved to the top of its own.
bool ShowFileNameDialog(QStringList& LocalList, QStringList& WebList, QString& Source);

class TImpNotesDialog : public QDialog {
public:
    explicit TImpNotesDialog(QWidget* Parent = nullptr);
    QGroupBox* GroupBox1;
    QRadioButton* ImpOpt1;
    QRadioButton* ImpOpt2;
    QRadioButton* ImpOpt3;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // 0 new notes, 1 children of the selected note, 2 its pages.
    int Option() const;
};

// Option is set only on OK.
bool ShowImpNotesDialog(bool NoteSelected, int& Option);

class TNotesSelectDialog : public QDialog {
public:
    explicit TNotesSelectDialog(QWidget* Parent = nullptr);
    QGroupBox* GroupBox1;
    QRadioButton* AllAllRB;
    QRadioButton* AllRB;
    QRadioButton* SelectedRB;
    QCheckBox* AllLeafsCB;
    QGroupBox* GroupBox2;
    QCheckBox* HeadersCB;
    QRadioButton* AsOneRB;
    QRadioButton* AsSingleRB;
    QCheckBox* SepLeafsCB;
    QLabel* Label1;
    QComboBox* NamingCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // The enabling rules of the page options.
    void SelectedRBClick();
    // Short forms: the group ends 12 pixels below its last option, the
    // window 18 pixels below the group plus the OK button's height.
    void ShrinkToFirstGroup();
};

struct TNotesSelection {
    int Scope = 2; // 2 all notes, 1 the notes shown, 0 the selected notes
    bool AllPages = true;
    bool Headers = false;
    bool OneFile = true;
    bool SplitPages = false;
    int Naming = 0;
};
// The full variant reads and (on OK) writes [Notes] Exp…; the short one
// neither. The selection is delivered also on Cancel.
bool ShowNotesSelectDialog(bool Short, TNotesSelection& Selection);
// Flags: 1 all contacts or 4 the selected ones, plus 8 with the groups.
bool ShowContactsScopeDialog(bool SeveralSelected, int& Flags);

class TExpImpDialog : public QDialog {
public:
    explicit TExpImpDialog(QWidget* Parent = nullptr);
    QGroupBox* GroupBox1;
    QCheckBox* TasksCB;
    QLabel* Label1;
    QDateEdit* FromDateDTP;
    QLabel* Label2;
    QDateEdit* ToDateDTP;
    QCheckBox* ToDosCB;
    QCheckBox* NotesCB;
    QCheckBox* ContactsCB;
    QCheckBox* MessagesCB;
    QComboBox* AccountsCB;
    QLabel* Label3;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    void Prepare(bool Import);
    void ModuleCBClick();
    void MessagesCBClick();
};

struct TExpImpChoice {
    quint32 Kinds = 0; // bits of ItemTypeSetOf
    QDate FromDate, ToDate;
    qint64 idAccount = 0;
};
bool ShowExpImpDialog(bool Import, TExpImpChoice& Choice);

// Fills the shell's entries of these dialogs.
void InstallExchangeDialogEntries();
