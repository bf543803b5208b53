#pragma once
// The CSV import: TImportCSVDialog previews a delimited file as a grid in
// which the user sets the delimiter, says whether the first row names the
// columns, gives each column a target field and each date or time field a
// format; on OK it fills a batch of new items (contacts, password entries,
// events or to-dos), which the entry operations below store after the
// dialog closed. The dialog owns the table, the formats and the batch.

#include "core/platform/StringList.h"
#include "exchange/import/CSVReading.h"
#include "ui/foundation/Forms.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;
class QWidget;
class TCSVGridModel;
class TCSVImportBatch;
class TCalendarList;
class TDB;
class TTemplatePanelFrame;
class TToDoListInfoList;

class TImportCSVDialog : public TParentModalForm {
public:
    explicit TImportCSVDialog(QWidget* Owner = nullptr);
    ~TImportCSVDialog() override;

    QWidget* TopPanel;
    QCheckBox* CaptionsCB;
    QLabel* DateFormatLab;
    QTreeView* FieldsVT;
    QWidget* RightPanel;
    QLabel* Label1;
    QLineEdit* DelimiterEd;
    QGroupBox* GroupBox1;
    QRadioButton* NoImportRB;
    QRadioButton* ImportToRB;
    QComboBox* FieldNameCB;
    QGroupBox* DateTimeFormatGB;
    QComboBox* DateTimeFormatCB;
    QLabel* Label73;
    QLabel* Label2;
    QComboBox* CalendarsCB;
    QWidget* BottomPanel;
    // Made when the window shows; hidden for every kind but contacts.
    TTemplatePanelFrame* TemplatePanelFrame1 = nullptr;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Set by the caller before showing.
    TDB* FDB = nullptr;
    QString FFileName;
    // The file's lines, read by the caller (an unreadable file never gets
    // this far).
    QStringList FLines;
    // Contact or password group the imported items join (0: none).
    qint64 FidGroup = 0;
    // The kind: contacts when none is set.
    bool FPassImport = false;
    bool FTasksImport = false;
    bool FToDosImport = false;
    // Events and to-dos: the calendar or list to preselect; contacts: the
    // account of new contacts (when above 0).
    qint64 FidCalendar = 0;

    // The parsed rows and the columns' captions.
    TCSVTable FItems;
    // "field name=format" per date or time field; kept across parses.
    TStringList FDateTimeFormatsForFields;
    std::unique_ptr<TCalendarList> FCalendars;
    std::unique_ptr<TToDoListInfoList> FLists;
    // The new items OK made (contacts with their groups, password entries,
    // events or to-dos); the entry operation stores them.
    std::unique_ptr<TCSVImportBatch> FBatch;

    TCSVImportKind Kind() const;
    // The names the field combo offers.
    const QStringList& FieldNames() const { return FFieldNames; }
    // The column the field combo edits (-1: none).
    int FocusedColumn() const { return FFocusedColumn; }
    void SetFocusedColumn(int Column);
    // The calendar or to-do list chosen in the combo (0: none).
    qint32 SelectedTarget() const;

    void FormShow();
    void FormDestroy();
    void FieldsVTFocusChanged();
    void FieldsVTHeaderClick(int Column);
    void ImportRBClick();
    void FieldNameCBChange();
    void DateTimeFormatCBChange();
    void DelimiterEdChange();
    void CalendarsCBSelect();
    void OKBtnClick();
    void TemplatePanelFrame1SaveBtnClick();
    void TemplatePanelFrame1TemplatesCBChange();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool EventsImport() const { return FTasksImport; }
    bool DatedImport() const { return FTasksImport || FToDosImport; }
    QString ChosenFieldName() const;
    void ClearUnofferedCaptions();
    void CaptionsChanged();
    void UpdateOKBtn();
    // The template's lines for the current settings (creating contact fields
    // for captions that have none) and back.
    QStringList TemplateLines();
    void ApplyTemplateLines(const QStringList& Lines);
    bool SaveIntoTemplate();

    QStringList FFieldNames;
    TCSVGridModel* FModel;
    int FFocusedColumn = -1;
    bool FShown = false;
    // Contacts and passwords look at the first row once: after that the
    // captions box is the user's.
    bool FHeaderGuessed = false;
    // While the dialog sets its own controls, their change handlers wait.
    bool FUpdating = false;
};

// What to do with imported contacts that already exist is asked in the
// choice dialog: 0 skip them, 1 import them all, 2 complete the existing
// contacts; a cancel keeps the window open.

// The entry operations: the dialog over FileName, then, after OK, the new
// items stored under a progress status and their count reported. True when
// the dialog closed with OK and the items were stored; a file that cannot
// be read, or a store that fails, shows the error and keeps nothing.
// Contacts (PassImport false, new contacts of idAccount when above 0) or
// password entries; idGroup: the group the items join (0: none).
bool ImportCSVFile(TDB& DB, const QString& FileName, qint64 idGroup, bool PassImport, qint64 idAccount);
// Events into a calendar, to-dos into a to-do list; the id preselects it.
bool ImportCSVEvents(TDB& DB, const QString& FileName, qint32 idCalendar);
bool ImportCSVToDos(TDB& DB, const QString& FileName, qint32 idList);
