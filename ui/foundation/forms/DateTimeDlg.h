#pragma once
// The user's list of formats for inserting the current date and time into
// texts: each shown applied to the moment the dialog opened, edited in a
// simplified notation (M month, m minutes, tt AM/PM), one marked as the
// default. The list is a per-database setting ("NotesDTFormats"), the
// default's index [Formats] LastDateTimeFormat. User-interface thread only.

#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class TDB;
class TEdit;

class TDateTimeDialog : public TParentModalForm {
public:
    explicit TDateTimeDialog(QWidget* Owner = nullptr);

    // What showing the dialog does, also run without showing it: the
    // moment, the texts, the stored formats and the list.
    void FormShow();

    void RefreshList();
    void FormatsLBClick();
    void CustomEdChange();
    void SetDefaultBtnClick();
    void ResetMIClick();

    TDateTime Now() const { return FNow; }
    const QStringList& Formats() const { return FFormats; }
    int DefaultIndex() const { return FDefaultIndex; }
    // The selected format, empty when none is selected.
    QString SelectedFormat() const;

    static QStringList DefaultFormats();

    QLabel* Label1;
    QListWidget* FormatsLB;
    QMenu* ResetPM;
    QAction* ResetMI;
    QLabel* Label2;
    TEdit* CustomEd;
    QLabel* Label3;
    QPushButton* SetDefaultBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    QString EntryText(int Index) const;

    TDateTime FNow;
    QStringList FFormats;
    int FDefaultIndex = -1;
    bool FInCustomEdChange = false;
};

// The current date and time in a format of the user's list: with
// ShowDialog the one chosen in the dialog (Cancel: empty, nothing changes),
// else the default one. Afterwards empty formats are dropped and the list
// is stored again.
QString GetDateTimeText(QWidget* Owner, bool ShowDialog);

// Stored notation (FormatDateTime's pictures) to the notation the user
// edits, and back.
QString FormatToDisplay(const QString& Format);
QString FormatFromDisplay(const QString& Text);

// "NotesDTFormats" as comma text with strict delimiters, and back.
QStringList ReadDateTimeFormats(TDB& DB);
void WriteDateTimeFormats(TDB& DB, const QStringList& Formats);
