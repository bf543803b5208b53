/*
 * Runs the modal print dialogs for the today page, to-dos, notes, contacts, passwords and the
 * calendar, and sends the chosen items to a printer, a file or the preview. An Execute function
 * fills its dialog from the stored settings and calls Run; only when that returns true does it
 * save the choices, load the items, build a TfrxReport and pass it to Output. Run has to come
 * before Output, because it settles the preview flag and the print file that Output reads. The
 * chosen printer and file name live in the shared ReportPrinters object, which changes while the
 * dialog is still open, so a cancelled dialog has to put them back.
 */
#include "exchange/reports/ui/PrintDlgs.h"

#include "core/db/schema/Database.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BaseTask.h"
#include "core/items/Contact.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/items/RowWrites.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/View.h"
#include "core/platform/VexaError.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportLayout.h"
#include "exchange/reports/ReportObject.h"
#include "exchange/reports/ReportPrinters.h"
#include "ui/shell/ShellServices.h"
#include "exchange/reports/ReportsDM.h"
#include "exchange/reports/ui/PreviewFrm.h"
#include "ui/foundation/DialogService.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/pickers/SelFieldsDlg.h"
#include "ui/foundation/pickers/SelectCategories.h"
#include "modules/notes/NotesFrm.h"
#include "core/items/NoteTab.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/TodayShell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QStyle>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

bool AskPrintFile(QWidget* Owner, QString& FileName) {
    TFileQuestion question;
    question.Owner = Owner;
    question.Caption = GetLangStr(3804);
    question.Filter = QStringLiteral("*.prn|*.prn");
    question.DefaultExt = QStringLiteral("prn");
    return Dialogs().SaveFile(question, FileName);
}

// Null without a main window, and whatever ActiveForm gives otherwise, so callers have to test the
// result before using it.
TSyncForm* ActiveModule() {
    auto* main = ShellMainWindow();
    return main ? main->ActiveForm() : nullptr;
}

// The identifiers the active module shows or has selected.
QString ModuleIDs(bool Displayed) {
    // The identifiers come back as one comma-separated string. Without an active module it is
    // empty, which looks the same as a module with nothing selected.
    TSyncForm* form = ActiveModule();
    if (!form) return QString();
    return Displayed ? form->GetDisplayed() : form->GetSelection(false);
}

// Throws instead of returning null. The Execute functions call it first, so without an open
// database they end in an exception before a dialog is built.
TDatabase& DB() {
    TDatabase* db = MainDatabase();
    if (!db) throw EVexaError(QStringLiteral("no database is open"));
    return *db;
}

// CreateReportsDM runs ahead of every access, so callers need no set-up step of their own before
// asking for a report.
TReportsDM& DM() {
    CreateReportsDM();
    return *ReportsDM();
}

// The dialog is owned by the window that holds the active module; with no module it gets no owner
// at all.
QWidget* DialogOwner() {
    return ActiveModule() ? ActiveModule()->window() : nullptr;
}

} // namespace

// Drops the whole days and turns the remaining fraction of a day into the nearest hour. The result
// runs from 0 to 24, not 23: 23:59 is about 0.9993 of a day, times 24 gives 23.98, which rounds to
// 24. LastHour relies on that.
int RoundedHour(double TimeOfDay) {
    return RoundHalfEven((TimeOfDay - std::floor(TimeOfDay)) * 24);
}

// --- The common part ----------------------------------------------------------

TPrintDialog::TPrintDialog(QWidget* Owner, const QString& Name) : TParentModalForm(Owner) {
    setObjectName(Name);
    // Most captions are not set here. The widgets get tags, and FormShow passes the whole dialog
    // to LocalizeComponent once the derived constructor has added its own controls.
    SetTag(this, -3800);
    auto* layout = new QVBoxLayout(this);
    auto* printer = new QGroupBox(this);
    printer->setObjectName(QStringLiteral("PrinterGB"));
    SetTag(printer, -3801);
    auto* grid = new QGridLayout(printer);
    PrintersCB = new QComboBox(printer);
    PrintersCB->setObjectName(QStringLiteral("PrintersCB"));
    PropertiesBtn = AddButton(printer, "PropertiesBtn", -3802);
    auto* where = new QLabel(printer);
    where->setObjectName(QStringLiteral("WhereCaptionLab"));
    SetTag(where, -3832);
    WhereLab = new QLabel(printer);
    WhereLab->setObjectName(QStringLiteral("WhereLab"));
    FileCB = AddCheck(printer, "FileCB", -3803);
    grid->addWidget(PrintersCB, 0, 0, 1, 2);
    grid->addWidget(PropertiesBtn, 0, 2);
    grid->addWidget(where, 1, 0);
    grid->addWidget(WhereLab, 1, 1);
    grid->addWidget(FileCB, 1, 2);
    layout->addWidget(printer);

    auto* copies = new QHBoxLayout;
    auto* copiesLab = new QLabel(this);
    SetTag(copiesLab, -3805);
    CopiesEd = new QSpinBox(this);
    CopiesEd->setObjectName(QStringLiteral("CopiesEd"));
    CopiesEd->setRange(1, 9999);
    CopiesEd->setValue(1);
    CollateCB = AddCheck(this, "CollateCB", -3806);
    // Ticked before the toggled signal is connected further down, so no picture is set at this
    // point; FormShow calls CollateCBClick for the first one.
    CollateCB->setChecked(true);
    CollateImg = new QLabel(this);
    CollateImg->setObjectName(QStringLiteral("CollateImg"));
    copies->addWidget(copiesLab);
    copies->addWidget(CopiesEd);
    copies->addWidget(CollateCB);
    copies->addWidget(CollateImg);
    copies->addStretch();
    layout->addLayout(copies);

    // Left empty here. A derived constructor runs after this one and puts its own group box into
    // this layout, which places it between the copies row and the organizer settings.
    Options = new QVBoxLayout;
    layout->addLayout(Options);

    PrintOrgCB = AddCheck(this, "PrintOrgCB", -3807);
    PrintOrgRB = new QGroupBox(this);
    PrintOrgRB->setObjectName(QStringLiteral("PrintOrgRB"));
    auto* org = new QVBoxLayout(PrintOrgRB);
    // The position carries meaning: item 0 is the A5 organizer and item 1 the classic one, as
    // Style and the layout names in the Execute functions read it. The entries of text 3819 have
    // to keep the same order.
    for (int k = 0; k < 2; ++k) {
        OrgItem[k] = new QRadioButton(GetLangStrItem(3819, k), PrintOrgRB);
        OrgItem[k]->setObjectName(QStringLiteral("PrintOrgRB%1").arg(k));
        org->addWidget(OrgItem[k]);
    }
    OrgItem[0]->setChecked(true);
    // Matches the unticked PrintOrgCB. The handler that links the two runs only on a change, so
    // the starting state has to be set by hand.
    PrintOrgRB->setEnabled(false);
    layout->addWidget(PrintOrgCB);
    layout->addWidget(PrintOrgRB);
    DatePrintedCB = AddCheck(this, "DatePrintedCB", -3808);
    PageNumPrintedCB = AddCheck(this, "PageNumPrintedCB", -3810);
    layout->addWidget(DatePrintedCB);
    layout->addWidget(PageNumPrintedCB);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    PreviewBtn = AddButton(this, "PreviewBtn", -3811);
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    buttons->addWidget(PreviewBtn);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    // The activated signal comes only from a choice made by the user, not from setCurrentIndex.
    // That is why FormShow has to call PrintersCBChange itself after selecting the current
    // printer.
    connect(PrintersCB, qOverload<int>(&QComboBox::activated), this, [this] { PrintersCBChange(); });
    connect(PropertiesBtn, &QPushButton::clicked, this, [this] { PropertiesBtnClick(); });
    connect(CollateCB, &QCheckBox::toggled, this, [this] { CollateCBClick(); });
    connect(PrintOrgCB, &QCheckBox::toggled, this, [this] { PrintOrgCBClick(); });
    connect(PreviewBtn, &QPushButton::clicked, this, [this] { PreviewBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

QRadioButton* TPrintDialog::AddRadio(QWidget* Parent, const char* Name, int Tag) {
    auto* button = new QRadioButton(Parent);
    button->setObjectName(QLatin1String(Name));
    SetTag(button, Tag);
    return button;
}

QCheckBox* TPrintDialog::AddCheck(QWidget* Parent, const char* Name, int Tag) {
    auto* box = new QCheckBox(Parent);
    box->setObjectName(QLatin1String(Name));
    SetTag(box, Tag);
    return box;
}

QPushButton* TPrintDialog::AddButton(QWidget* Parent, const char* Name, int Tag) {
    auto* button = new QPushButton(Parent);
    button->setObjectName(QLatin1String(Name));
    SetTag(button, Tag);
    // Push buttons in a Qt dialog are auto-default unless told otherwise, and Enter would then
    // press whichever of them has the focus.
    button->setAutoDefault(false);
    return button;
}

void TPrintDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    // A window can receive several show events. A second FormShow would overwrite the remembered
    // printer and file with the ones chosen in the meantime, and Cancel would restore the wrong
    // values.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TPrintDialog::FormShow() {
    LocalizeComponent(this);
    // The calendar dialog's date and time pickers show the program's formats.
    SetDatePickerFormats(this);
    TReportPrinters& printers = ReportPrinters();
    PrintersCB->clear();
    // The rows follow the order of Printers(), so a row number doubles as the printer index in
    // PrintersCBChange. Sorting the box or adding a row in front would select the wrong printer.
    for (const TReportPrinter& printer : printers.Printers()) PrintersCB->addItem(printer.Name);
    // Kept for Run, which writes both values back when the dialog is not confirmed.
    FOldIndex = printers.PrinterIndex();
    FOldFileName = printers.FileName;
    PrintersCB->setCurrentIndex(FOldIndex);
    // Held across PrintersCBChange, which sets the printer index again, so that the file box below
    // reflects the name in force when the dialog opened.
    const QString file = printers.FileName;
    PrintersCBChange();
    printers.FileName = file;
    FileCB->setChecked(!printers.FileName.isEmpty());
    CollateCBClick();
}

// The choice goes into the shared printer object at once, not on OK. A row of -1, as in an empty
// list, leaves the printer index alone, and with no current printer the port text is empty and the
// properties button disabled.
void TPrintDialog::PrintersCBChange() {
    TReportPrinters& printers = ReportPrinters();
    if (PrintersCB->currentIndex() >= 0) printers.SetPrinterIndex(PrintersCB->currentIndex());
    const TReportPrinter* current = printers.Current();
    WhereLab->setText(current ? current->Port : QString());
    // A printer that writes to a device file gets no properties dialog; only those with an empty
    // DeviceFile do.
    PropertiesBtn->setEnabled(current && current->DeviceFile.isEmpty());
}

void TPrintDialog::PropertiesBtnClick() {
    const TReportPrinter* current = ReportPrinters().Current();
    if (!current) return;
    QPrinter printer;
    printer.setPrinterName(current->Name);
    QPrintDialog dialog(&printer, this);
    dialog.exec();
}

void TPrintDialog::CollateCBClick() {
    // The pictures of collated and uncollated copies.
    CollateImg->setPixmap(style()->standardIcon(CollateCB->isChecked() ? QStyle::SP_FileDialogListView
                                                                         : QStyle::SP_FileDialogDetailedView)
                              .pixmap(32, 32));
}

// The preview closes the dialog with mrOk too, so the choices are saved and the report is built
// just as for printing. Only FPreview tells Run and Output the two cases apart.
void TPrintDialog::PreviewBtnClick() {
    FPreview = true;
    done(mrOk);
}

void TPrintDialog::PrintOrgCBClick() {
    PrintOrgRB->setEnabled(PrintOrgCB->isChecked());
}

// The tick decides first: one of the organizer items is checked even while their group is
// disabled, so reading OrgItem alone would never give the standard style.
TReportStyle TPrintDialog::Style() const {
    if (!PrintOrgCB->isChecked()) return rsStandart;
    return OrgItem[1]->isChecked() ? rsOrganizerClassic : rsOrganizerA5;
}

// Shows the dialog and returns true when the caller should go on with a report. Any result other
// than mrOk, including closing the window, counts as cancelled and restores the printer and file
// from before.
bool TPrintDialog::Run() {
    const int result = ShowParentModal();
    TReportPrinters& printers = ReportPrinters();
    // FormHide.
    if (result != mrOk) {
        printers.SetPrinterIndex(FOldIndex);
        printers.FileName = FOldFileName;
        return false;
    }
    // The preview needs no print file, so the question below is skipped and FileName stays as it
    // is.
    if (FPreview) return true;
    // Cleared first, so that a name left from an earlier print does not send this one to a file
    // when FileCB is unticked.
    printers.FileName.clear();
    if (FileCB->isChecked()) {
        QString file;
        // A cancelled question or an empty name makes Run return false, so the caller neither
        // saves the choices nor builds a report.
        if (!AskPrintFile(this, file) || file.isEmpty()) return false;
        printers.FileName = file;
    }
    return true;
}

// Call it only after Run has returned true. It still reads the copies and collate controls, so the
// dialog object must be alive although its window is closed.
void TPrintDialog::Output(TfrxReport& Report, int JobTextID) {
    if (FPreview) {
        // The report goes over without PrepareReport, since the preview window lays out the pages
        // itself; copies, collation and the file name are set for direct printing only.
        PreviewReport(Report);
        return;
    }
    Report.PrintOptions.FileName = ReportPrinters().FileName;
    Report.PrintOptions.Copies = CopiesEd->value();
    Report.PrintOptions.Collate = CollateCB->isChecked();
    Report.ReportName = ProgramTitle + u' ' + GetLangStr(JobTextID);
    // The pages must exist before printing. The call stands outside the try block, so an error in
    // laying out the report reaches the caller, while one from printing ends in a message box.
    Report.PrepareReport();
    try {
        PrintReportOnPrinter(Report);
    } catch (const EVexaError& Error) {
        // No printer: said here, where the user asked to print.
        ShowMessageBox(Error.Message(), ProgramTitle, MB_OK | MB_ICONWARNING);
    }
}

// --- Today ------------------------------------------------------------------

TPrintTodayDialog::TPrintTodayDialog(QWidget* Owner) : TPrintDialog(Owner, QStringLiteral("PrintTodayDialog")) {}

void ExecutePrintTodayDialog() {
    TDatabase& db = DB();
    ITodayShell* today = ShellInterface<ITodayShell>();
    // Without a today shell there is nothing to fill the report, and the function ends without
    // showing a dialog.
    if (!today) return;
    TPrintTodayDialog dialog(DialogOwner());
    dialog.DatePrintedCB->setChecked(Settings::Today::PrintDate.Get());
    dialog.PageNumPrintedCB->setChecked(Settings::Today::PrintPageNum.Get());
    if (!dialog.Run()) return;
    Settings::Today::PrintDate = dialog.DatePrintedCB->isChecked();
    Settings::Today::PrintPageNum = dialog.PageNumPrintedCB->isChecked();
    TfrxReport report;
    // Wraps the report for the today shell. It is declared after the report and therefore
    // destroyed before it.
    TReportObject holder(report);
    TTaskView tasks(db);
    TToDoView todos(db, 3);
    // The shell fills the report from the two views, and the organizer layout is loaded only
    // afterwards. With PrintOrgCB ticked and item 1 checked the layout name is "TodayClassic",
    // with item 0 it is "TodayA5".
    today->TodayCreateReport(ActiveModule(), &holder, tasks, todos, dialog.PrintOrgCB->isChecked());
    if (dialog.PrintOrgCB->isChecked())
        LoadOrganizerLayout(report, QStringLiteral("Today") + (dialog.OrgItem[1]->isChecked() ? QStringLiteral("Classic") : QStringLiteral("A5")));
    dialog.Output(report, 803);
}

// --- To-dos -------------------------------------------------------------------

TPrintToDosDialog::TPrintToDosDialog(QWidget* Owner) : TPrintDialog(Owner, QStringLiteral("PrintToDosDialog")) {
    auto* box = new QGroupBox(this);
    auto* l = new QGridLayout(box);
    AllRB = AddRadio(box, "AllRB", -3812);
    SelectedRB = AddRadio(box, "SelectedRB", -3813);
    FieldsBtn = AddButton(box, "FieldsBtn", -3822);
    CategoriesBtn = AddButton(box, "CategoriesBtn", -3828);
    HideEmptyFieldCB = AddCheck(box, "HideEmptyFieldCB", -3818);
    BGColorsCB = AddCheck(box, "BGColorsCB", -3827);
    // This is the state the stored setting builds on. ExecutePrintToDosDialog only sets
    // SelectedRB: true moves the choice there, false changes nothing and leaves AllRB checked.
    AllRB->setChecked(true);
    l->addWidget(AllRB, 0, 0);
    l->addWidget(SelectedRB, 1, 0);
    l->addWidget(FieldsBtn, 0, 1);
    l->addWidget(CategoriesBtn, 1, 1);
    l->addWidget(HideEmptyFieldCB, 2, 0);
    l->addWidget(BGColorsCB, 2, 1);
    Options->addWidget(box);
}

void ExecutePrintToDosDialog() {
    TDatabase& db = DB();
    auto view = std::make_unique<TToDoView>(db, 3);
    // The view's fields have to be there before the dialog opens, because FieldsBtn edits them.
    // The loop below runs from the end, since deleting an entry moves the later ones down by one.
    view->Load(0);
    // The list a to-do comes from is no column of the printout.
    for (qsizetype i = view->Fields().Count() - 1; i >= 0; --i)
        if (view->Fields()[i]->idField() == 319) view->Fields().Delete(i);
    TPrintToDosDialog dialog(DialogOwner());
    dialog.SelectedRB->setChecked(!Settings::ToDos::PrintAll.Get());
    // The setting says whether empty fields are printed, the box whether they are hidden. The
    // value is inverted here and again when it is stored, and both places must stay in step.
    dialog.HideEmptyFieldCB->setChecked(!Settings::ToDos::PrintEmptyFields.Get());
    dialog.BGColorsCB->setChecked(Settings::ToDos::PrintBgColor.Get());
    dialog.DatePrintedCB->setChecked(Settings::ToDos::PrintDate.Get());
    dialog.PageNumPrintedCB->setChecked(Settings::ToDos::PrintPageNum.Get());
    // Works directly on the fields of the view that is printed later. The view is captured by
    // reference and outlives the modal dialog; after a cancelled dialog it is simply dropped with
    // its changes.
    QObject::connect(dialog.FieldsBtn, &QPushButton::clicked, &dialog, [&] { SelectFields(&dialog, view->Fields(), false); });
    QObject::connect(dialog.CategoriesBtn, &QPushButton::clicked, &dialog, [&] {
        QStringList categories = view->ShowCategories();
        // The picker edits a copy of the list, which goes back into the view only when the picker
        // reports success.
        if (SelectCategories(db, categories)) view->SetShowCategories(categories);
    });
    if (!dialog.Run()) return;
    Settings::ToDos::PrintAll = dialog.AllRB->isChecked();
    Settings::ToDos::PrintEmptyFields = !dialog.HideEmptyFieldCB->isChecked();
    Settings::ToDos::PrintBgColor = dialog.BGColorsCB->isChecked();
    Settings::ToDos::PrintDate = dialog.DatePrintedCB->isChecked();
    Settings::ToDos::PrintPageNum = dialog.PageNumPrintedCB->isChecked();
    // Set before Load, so that the choice on private items is in place when the to-dos are read.
    view->ToDos().SetLoadPrivate(Settings::Options::ExportPrivate.Get());
    // "All" means the to-dos the active module displays at the moment, not the whole database;
    // "selected" takes its selection.
    view->ToDos().Load(ModuleIDs(dialog.AllRB->isChecked()));
    // Comes after Load, since it needs the loaded to-dos to work on.
    view->DeleteCategories();
    TfrxReport report;
    DM().ToDosReport(report, *view, dialog.Style());
    dialog.Output(report, 122);
}

// --- Notes --------------------------------------------------------------------

TPrintNotesDialog::TPrintNotesDialog(QWidget* Owner) : TPrintDialog(Owner, QStringLiteral("PrintNotesDialog")) {
    auto* box = new QGroupBox(this);
    auto* l = new QVBoxLayout(box);
    AllRB = AddRadio(box, "AllRB", -3812);
    SelectedRB = AddRadio(box, "SelectedRB", -3813);
    SelTextRB = AddRadio(box, "SelTextRB", -3814);
    AllLeafsCB = AddCheck(box, "AllLeafsCB", -3815);
    HeadersCB = AddCheck(box, "HeadersCB", -3816);
    LeafsOnPagesCB = AddCheck(box, "LeafsOnPagesCB", -3817);
    AllRB->setChecked(true);
    AllLeafsCB->setChecked(true);
    HeadersCB->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{AllRB, SelectedRB, SelTextRB, AllLeafsCB, HeadersCB, LeafsOnPagesCB})
        l->addWidget(w);
    // A switch between two of the buttons sends toggled twice, once for each. AllRBClick only
    // reads the state, so the extra call does no harm.
    for (QRadioButton* b : {AllRB, SelectedRB, SelTextRB})
        connect(b, &QRadioButton::toggled, this, [this] { AllRBClick(); });
    Options->addWidget(box);
    // The buttons were set before the signals were connected, so the first state of AllLeafsCB has
    // to be worked out here.
    AllRBClick();
}

// Printing all pages or just the chosen one is a question for selected notes only;
// ExecutePrintNotesDialog reads AllLeafsCB under the same condition.
void TPrintNotesDialog::AllRBClick() {
    AllLeafsCB->setEnabled(SelectedRB->isChecked());
}

void ExecutePrintNotesDialog() {
    TDatabase& db = DB();
    TPrintNotesDialog dialog(DialogOwner());
    // 1 is the selected notes and 2 the selected text. Every other value, 0 included, leaves the
    // AllRB that the constructor checked. The write after Run uses the same numbers.
    const int range = Settings::Notes::PrintRange.Get();
    if (range == 1) dialog.SelectedRB->setChecked(true);
    else if (range == 2) dialog.SelTextRB->setChecked(true);
    dialog.HeadersCB->setChecked(Settings::Notes::PrintHeaders.Get());
    dialog.LeafsOnPagesCB->setChecked(Settings::Notes::PrintLeafsOnPages.Get());
    dialog.AllLeafsCB->setChecked(Settings::Notes::PrintAllLeafs.Get());
    dialog.DatePrintedCB->setChecked(Settings::Notes::PrintDate.Get());
    dialog.PageNumPrintedCB->setChecked(Settings::Notes::PrintPageNum.Get());
    dialog.AllRBClick();
    if (!dialog.Run()) return;
    Settings::Notes::PrintRange = dialog.SelectedRB->isChecked() ? 1 : dialog.SelTextRB->isChecked() ? 2 : 0;
    Settings::Notes::PrintHeaders = dialog.HeadersCB->isChecked();
    Settings::Notes::PrintLeafsOnPages = dialog.LeafsOnPagesCB->isChecked();
    Settings::Notes::PrintAllLeafs = dialog.AllLeafsCB->isChecked();
    Settings::Notes::PrintDate = dialog.DatePrintedCB->isChecked();
    Settings::Notes::PrintPageNum = dialog.PageNumPrintedCB->isChecked();
    // Built only after the dialog is confirmed, unlike in the to-do, contact and password
    // functions: no button here edits the view's fields.
    TNoteView view(db, false, false);
    view.Load(0);
    TNoteList& notes = view.Notes();
    notes.SetLoadPrivate(Settings::Options::ExportPrivate.Get());
    // Null when the active module is not the notes module. "Selected text" then has no source, and
    // the other branch loads all notes instead.
    auto* notesForm = dynamic_cast<TNotesForm*>(ActiveModule());
    if (dialog.SelTextRB->isChecked() && notesForm) {
        // The text goes into one new note of this list. Loading, sorting and the page steps of the
        // other branch are skipped.
        notesForm->StoreSelectedText(*notes.AddNew());
    } else {
        // Here "all" really loads every note through LoadAll, whatever the module displays, in
        // contrast to the to-do, contact and password dialogs.
        if (dialog.AllRB->isChecked() || dialog.SelTextRB->isChecked()) notes.LoadAll();
        else notes.Load(ModuleIDs(false));
        view.Sort();
        // The pages have to be loaded before the step below, which looks up the selected page and
        // deletes the others.
        notes.LoadTabs(true);
        if (dialog.SelectedRB->isChecked() && !dialog.AllLeafsCB->isChecked())
            for (qsizetype i = 0; i < notes.Count(); ++i) {
                // A note of several pages keeps the one selected in it.
                TNote* note = notes.Get(i);
                // Deleting from the end keeps this index valid. With three pages and page 1
                // selected, page 2 goes first, page 1 is passed over, then page 0 goes. A note
                // with a single page, or with no selected page found, keeps everything it has.
                const qsizetype selected = note->Tabs().IndexOfItem(note->SelectedTab());
                if (note->Tabs().Count() < 2 || selected < 0) continue;
                for (qsizetype t = note->Tabs().Count() - 1; t >= 0; --t)
                    if (t != selected) note->Tabs().Delete(t);
            }
    }
    TfrxReport report;
    // The report is told whether an organizer is wanted, and the matching layout, "NotesClassic"
    // or "NotesA5", is loaded into it afterwards.
    DM().NotesReport(report, view, dialog.HeadersCB->isChecked(), dialog.LeafsOnPagesCB->isChecked(),
                     dialog.PrintOrgCB->isChecked(), false);
    if (dialog.PrintOrgCB->isChecked())
        LoadOrganizerLayout(report, QStringLiteral("Notes") + (dialog.OrgItem[1]->isChecked() ? QStringLiteral("Classic") : QStringLiteral("A5")));
    dialog.Output(report, 123);
}

// --- Contacts -----------------------------------------------------------------

TPrintContactsDialog::TPrintContactsDialog(QWidget* Owner) : TPrintDialog(Owner, QStringLiteral("PrintContactsDialog")) {
    auto* box = new QGroupBox(this);
    auto* l = new QGridLayout(box);
    AllRB = AddRadio(box, "AllRB", -3812);
    SelectedRB = AddRadio(box, "SelectedRB", -3813);
    ContactsCB = AddCheck(box, "ContactsCB", -3820);
    GroupsCB = AddCheck(box, "GroupsCB", -3821);
    ContFieldsBtn = AddButton(box, "ContFieldsBtn", -3822);
    GrFieldsBtn = AddButton(box, "GrFieldsBtn", -3823);
    HideEmptyFieldCB = AddCheck(box, "HideEmptyFieldCB", -3818);
    // Radio buttons with the same parent exclude one another. Table and card need this box of
    // their own, or choosing one of them would clear the choice between all and selected contacts.
    auto* styleBox = new QGroupBox(box);
    auto* sl = new QHBoxLayout(styleBox);
    TableRB = AddRadio(styleBox, "TableRB", -3824);
    CardRB = AddRadio(styleBox, "CardRB", -3825);
    FieldNamesCB = AddCheck(box, "FieldNamesCB", -3826);
    sl->addWidget(TableRB);
    sl->addWidget(CardRB);
    AllRB->setChecked(true);
    TableRB->setChecked(true);
    ContactsCB->setChecked(true);
    GroupsCB->setChecked(true);
    FieldNamesCB->setChecked(true);
    l->addWidget(AllRB, 0, 0);
    l->addWidget(SelectedRB, 1, 0);
    l->addWidget(ContactsCB, 2, 0);
    l->addWidget(ContFieldsBtn, 2, 1);
    l->addWidget(GroupsCB, 3, 0);
    l->addWidget(GrFieldsBtn, 3, 1);
    l->addWidget(HideEmptyFieldCB, 4, 0);
    l->addWidget(styleBox, 5, 0, 1, 2);
    l->addWidget(FieldNamesCB, 6, 0);
    Options->addWidget(box);
    connect(ContactsCB, &QCheckBox::toggled, this, [this] { CBClick(); });
    connect(GroupsCB, &QCheckBox::toggled, this, [this] { CBClick(); });
    // Field names matter for cards only, so a click on the box also chooses the card style. It
    // listens to clicked and not toggled, because setting the box from the stored value must not
    // change a stored table style.
    connect(FieldNamesCB, &QCheckBox::clicked, this, [this] { CardRB->setChecked(true); });
}

// With neither contacts nor groups ticked there is nothing to print, so both ways of confirming
// the dialog are disabled.
void TPrintContactsDialog::CBClick() {
    ContFieldsBtn->setEnabled(ContactsCB->isChecked());
    GrFieldsBtn->setEnabled(GroupsCB->isChecked());
    const bool any = ContactsCB->isChecked() || GroupsCB->isChecked();
    OKBtn->setEnabled(any);
    PreviewBtn->setEnabled(any);
}

// The chosen contact fields are kept in the database itself and not with the other print settings,
// so each database has its own choice. The value is a comma-separated list of field ids.
QString ReadContPrintFields(TDB& DB) {
    return DB.ReadFieldAsUTF8String(QStringLiteral("select ContPrintFields from ParamView"));
}

void WriteContPrintFields(TDB& DB, const QString& Value) {
    WriteDatabaseParams(DB, {{"ContPrintFields", Value}});
}

void ExecutePrintContactsDialog() {
    TDatabase& db = DB();
    auto contacts = std::make_unique<TContactView>(db, false, false);
    auto groups = std::make_unique<TGroupView>(db);
    groups->Load(0);
    contacts->Load(0);
    // Fields 98 and 99 are added when the views lack them, so that the field pickers can offer
    // them. The test avoids a second entry.
    if (!contacts->Fields().FindField(98)) contacts->Fields().AddNew()->SetidField(98);
    if (!groups->Fields().FindField(99)) groups->Fields().AddNew()->SetidField(99);
    TPrintContactsDialog dialog(DialogOwner());
    dialog.CardRB->setChecked(!Settings::Contacts::PrintTable.Get());
    dialog.FieldNamesCB->setChecked(Settings::Contacts::PrintFieldNames.Get());
    dialog.SelectedRB->setChecked(!Settings::Contacts::PrintAll.Get());
    dialog.ContactsCB->setChecked(Settings::Contacts::PrintContacts.Get());
    dialog.GroupsCB->setChecked(Settings::Contacts::PrintGroups.Get());
    dialog.HideEmptyFieldCB->setChecked(!Settings::Contacts::PrintEmptyFields.Get());
    dialog.DatePrintedCB->setChecked(Settings::Contacts::PrintDate.Get());
    dialog.PageNumPrintedCB->setChecked(Settings::Contacts::PrintPageNum.Get());
    dialog.CBClick();
    // Hidden as a starting point only. This has to come before the stored list is applied, because
    // that list sets the visibility of every field and may show this one again.
    if (TField* favourite = contacts->Fields().FindField(97)) favourite->SetVisible(false);
    // The fields printed last time; ids that are no number are ignored.
    const QString stored = ReadContPrintFields(db);
    // A blank value counts as nothing stored and leaves the view's own visibility. Otherwise the
    // list decides for every field: "12, x,98" gives the ids 12 and 98, and all other fields are
    // hidden.
    if (!stored.trimmed().isEmpty()) {
        QSet<int> ids;
        for (const QString& part : stored.split(u',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int id = part.trimmed().toInt(&ok);
            if (ok) ids.insert(id);
        }
        for (qsizetype i = 0; i < contacts->Fields().Count(); ++i)
            contacts->Fields()[i]->SetVisible(ids.contains(contacts->Fields()[i]->idField()));
    }
    QObject::connect(dialog.ContFieldsBtn, &QPushButton::clicked, &dialog, [&] { SelectFields(&dialog, contacts->Fields(), false); });
    QObject::connect(dialog.GrFieldsBtn, &QPushButton::clicked, &dialog, [&] { SelectFields(&dialog, groups->Fields(), false); });
    if (!dialog.Run()) return;
    Settings::Contacts::PrintTable = !dialog.CardRB->isChecked();
    Settings::Contacts::PrintFieldNames = dialog.FieldNamesCB->isChecked();
    Settings::Contacts::PrintAll = dialog.AllRB->isChecked();
    Settings::Contacts::PrintContacts = dialog.ContactsCB->isChecked();
    Settings::Contacts::PrintGroups = dialog.GroupsCB->isChecked();
    Settings::Contacts::PrintEmptyFields = !dialog.HideEmptyFieldCB->isChecked();
    Settings::Contacts::PrintDate = dialog.DatePrintedCB->isChecked();
    Settings::Contacts::PrintPageNum = dialog.PageNumPrintedCB->isChecked();
    // Collects the visible ids in field order, for example "12,98", which is the form the code
    // above reads at the next showing.
    QStringList visible;
    for (qsizetype i = 0; i < contacts->Fields().Count(); ++i)
        if (contacts->Fields()[i]->Visible()) visible << QString::number(contacts->Fields()[i]->idField());
    WriteContPrintFields(db, visible.join(u','));
    // One list of identifiers serves both contacts and groups, since the module shows them
    // together.
    const QString ids = ModuleIDs(dialog.AllRB->isChecked());
    const bool exportPrivate = Settings::Options::ExportPrivate.Get();
    contacts->Contacts().SetLoadPrivate(exportPrivate);
    groups->Groups().SetLoadPrivate(exportPrivate);
    // A kind that is not ticked is left unloaded. Both views still go to the report, so the tick
    // works through the missing items and not through an argument.
    if (dialog.ContactsCB->isChecked()) contacts->Contacts().Load(ids);
    if (dialog.GroupsCB->isChecked()) groups->Groups().Load(ids);
    contacts->Sort();
    groups->Sort();
    TfrxReport report;
    // The table takes the groups as a pointer, the cards as a reference; FieldNamesCB has an
    // effect on the cards alone.
    if (dialog.TableRB->isChecked()) DM().ContactsTableReport(report, *contacts, groups.get(), dialog.Style());
    else DM().ContactsCardReport(report, *contacts, *groups, dialog.FieldNamesCB->isChecked(), dialog.Style());
    dialog.Output(report, 124);
}

// --- Passwords ----------------------------------------------------------------

TPrintPasswordsDialog::TPrintPasswordsDialog(QWidget* Owner) : TPrintDialog(Owner, QStringLiteral("PrintPasswordsDialog")) {
    auto* box = new QGroupBox(this);
    auto* l = new QGridLayout(box);
    AllRB = AddRadio(box, "AllRB", -3812);
    SelectedRB = AddRadio(box, "SelectedRB", -3813);
    GroupsCB = AddCheck(box, "GroupsCB", -3821);
    FieldsBtn = AddButton(box, "FieldsBtn", -3822);
    HideEmptyFieldCB = AddCheck(box, "HideEmptyFieldCB", -3818);
    AllRB->setChecked(true);
    GroupsCB->setChecked(true);
    l->addWidget(AllRB, 0, 0);
    l->addWidget(SelectedRB, 1, 0);
    l->addWidget(GroupsCB, 2, 0);
    l->addWidget(FieldsBtn, 0, 1);
    l->addWidget(HideEmptyFieldCB, 3, 0);
    Options->addWidget(box);
}

void ExecutePrintPasswordsDialog() {
    TDatabase& db = DB();
    auto entries = std::make_unique<TPassEntryView>(db);
    auto groups = std::make_unique<TPassGroupView>(db);
    groups->Load(0);
    entries->Load(0);
    TPrintPasswordsDialog dialog(DialogOwner());
    dialog.SelectedRB->setChecked(!Settings::Passwords::PrintAll.Get());
    dialog.GroupsCB->setChecked(Settings::Passwords::PrintGroups.Get());
    dialog.HideEmptyFieldCB->setChecked(!Settings::Passwords::PrintEmptyFields.Get());
    dialog.DatePrintedCB->setChecked(Settings::Passwords::PrintDate.Get());
    dialog.PageNumPrintedCB->setChecked(Settings::Passwords::PrintPageNum.Get());
    // Edits the fields of the entries only; the dialog offers no choice of fields for the groups.
    QObject::connect(dialog.FieldsBtn, &QPushButton::clicked, &dialog, [&] { SelectFields(&dialog, entries->Fields(), false); });
    if (!dialog.Run()) return;
    Settings::Passwords::PrintAll = dialog.AllRB->isChecked();
    Settings::Passwords::PrintGroups = dialog.GroupsCB->isChecked();
    Settings::Passwords::PrintEmptyFields = !dialog.HideEmptyFieldCB->isChecked();
    Settings::Passwords::PrintDate = dialog.DatePrintedCB->isChecked();
    Settings::Passwords::PrintPageNum = dialog.PageNumPrintedCB->isChecked();
    const QString ids = ModuleIDs(dialog.AllRB->isChecked());
    entries->Entries().SetLoadPrivate(Settings::Options::ExportPrivate.Get());
    entries->Entries().Load(ids);
    // The groups are loaded whole even when only selected entries are printed, because the
    // identifiers are used for the entries alone.
    if (dialog.GroupsCB->isChecked()) groups->Groups().LoadAll();
    entries->Sort();
    groups->Sort();
    TfrxReport report;
    // Null tells the report that no groups are wanted. The pointer stays owned by the local
    // variable, which lives until Output has finished.
    DM().PasswordsReport(report, *entries, dialog.GroupsCB->isChecked() ? groups.get() : nullptr, dialog.Style());
    dialog.Output(report, 128);
}

// --- Calendar -----------------------------------------------------------------

namespace {

// Dates travel through this part as day numbers in a double, so adding 1 means one day later; the
// result has no time of day.
double DateOf(const QDateEdit& Edit) {
    return TDateTime::FromQDate(Edit.date()).Value();
}

void SetDate(QDateEdit& Edit, double Date) {
    Edit.setDate(TDateTime(std::floor(Date)).ToQDate());
}

double MonthStart(double Date) {
    const QDate d = TDateTime(std::floor(Date)).ToQDate();
    return TDateTime::FromQDate(QDate(d.year(), d.month(), 1)).Value();
}

} // namespace

// Mode uses the same codes as ViewMode. The two dates lose their time of day and are kept
// unchanged, because StyleRBClick works out its proposals from them and not from whatever the
// pickers hold by then.
TPrintTasksDialog::TPrintTasksDialog(QWidget* Owner, int Mode, double From, double To)
    : TPrintDialog(Owner, QStringLiteral("PrintTasksDialog")), FInitialFromDate(std::floor(From)),
      FInitialToDate(std::floor(To)) {
    auto* box = new QGroupBox(this);
    auto* l = new QGridLayout(box);
    // The addresses of the member pointers let one loop create all six buttons. This order, the
    // names below and the entries of text 3809 must match. Two rows of three result: item 4,
    // YearlyRB, lands in row 1, column 1.
    QRadioButton** styles[] = {&DailyRB, &WeeklyRB, &WeeklyAgRB, &MonthlyRB, &YearlyRB, &TableRB};
    const char* names[] = {"DailyRB", "WeeklyRB", "WeeklyAgRB", "MonthlyRB", "YearlyRB", "TableRB"};
    for (int k = 0; k < 6; ++k) {
        *styles[k] = new QRadioButton(GetLangStrItem(3809, k), box);
        (*styles[k])->setObjectName(QLatin1String(names[k]));
        l->addWidget(*styles[k], k / 3, k % 3);
        // Only the button switched on triggers a new proposal. No button may be checked inside
        // this loop, because StyleRBClick uses the date pickers and the time panel, which are
        // created further down.
        connect(*styles[k], &QRadioButton::toggled, this, [this](bool On) {
            if (On) StyleRBClick();
        });
    }
    FromDateDTP = new QDateEdit(box);
    FromDateDTP->setObjectName(QStringLiteral("FromDateDTP"));
    FromDateDTP->setCalendarPopup(true);
    ToDateDTP = new QDateEdit(box);
    ToDateDTP->setObjectName(QStringLiteral("ToDateDTP"));
    ToDateDTP->setCalendarPopup(true);
    l->addWidget(FromDateDTP, 2, 0);
    l->addWidget(ToDateDTP, 2, 1);
    Panel1 = new QWidget(box);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* times = new QHBoxLayout(Panel1);
    TimeFromDTP = new QTimeEdit(Panel1);
    TimeFromDTP->setObjectName(QStringLiteral("TimeFromDTP"));
    TimeToDTP = new QTimeEdit(Panel1);
    TimeToDTP->setObjectName(QStringLiteral("TimeToDTP"));
    times->addWidget(TimeFromDTP);
    times->addWidget(TimeToDTP);
    l->addWidget(Panel1, 3, 0, 1, 3);
    AllCalendarsRB = AddRadio(box, "AllCalendarsRB", -3831);
    SelectedRB = AddRadio(box, "SelectedRB", -3813);
    AllCalendarsRB->setChecked(true);
    BGColorsCB = AddCheck(box, "BGColorsCB", -3827);
    CategoriesBtn = AddButton(box, "CategoriesBtn", -3828);
    l->addWidget(AllCalendarsRB, 4, 0);
    l->addWidget(SelectedRB, 4, 1);
    l->addWidget(BGColorsCB, 5, 0);
    l->addWidget(CategoriesBtn, 5, 1);
    Options->addWidget(box);
    // Set before the change signals are connected, so that the initial dates do not count as
    // changed by the user.
    SetDate(*FromDateDTP, FInitialFromDate);
    SetDate(*ToDateDTP, FInitialToDate);
    connect(FromDateDTP, &QDateEdit::dateChanged, this, [this] { FromDateDTPChange(); });
    connect(ToDateDTP, &QDateEdit::dateChanged, this, [this] { ToDateDTPChange(); });
    // Keeps a stored hour outside the day from producing an invalid time; -3 becomes 0 and 30
    // becomes 23.
    const int first = qBound(0, Settings::Tasks::PrnFirstHour.Get(), 23);
    const int last = qBound(0, Settings::Tasks::PrnLastHour.Get(), 23);
    TimeFromDTP->setTime(QTime(first, 0));
    // The stored hour is the last one printed, the picker shows its end: 17 appears as 18:00. The
    // end of hour 23 would be 24:00, which QTime cannot hold, so 23:59 stands for it and LastHour
    // turns it back into 23.
    TimeToDTP->setTime(last + 1 >= 24 ? QTime(23, 59) : QTime(last + 1, 0));
    QRadioButton* checked = TableRB;
    switch (Mode) {
    case 0: checked = DailyRB; break;
    case 1: checked = WeeklyRB; break;
    case 2: checked = MonthlyRB; break;
    case 3: checked = YearlyRB; break;
    case 10: checked = WeeklyAgRB; break;
    default: break;
    }
    checked->setChecked(true);
    StyleRBClick();
}

// Proposes the period that fits the chosen style. A date the user has changed is left alone,
// separately for start and end, so switching styles does not undo it. The table style has no
// period of its own and keeps the dates in the pickers.
void TPrintTasksDialog::StyleRBClick() {
    const bool grid = DailyRB->isChecked() || WeeklyRB->isChecked();
    Panel1->setEnabled(grid);
    const int weeks = qBound(1, Settings::Tasks::MonthViewWeeks.Get(), 12);
    // True for a six-week view whose first seven days contain the 1st of a month. A start on the
    // 1st gives the 7th and passes; a start on the 2nd gives the 8th and does not.
    const bool wholeMonth = weeks == 6 && TDateTime(FInitialFromDate + 6).ToQDate().day() < 8;
    // While this is set, the change handlers move the limits of the pickers but do not record a
    // change by the user.
    FProposing = true;
    if (!FUserChangedFrom) {
        double from = DateOf(*FromDateDTP);
        if (DailyRB->isChecked()) from = FInitialFromDate;
        else if (WeeklyRB->isChecked() || WeeklyAgRB->isChecked()) from = WeekStartDate(TDateTime(FInitialFromDate)).Value();
        else if (MonthlyRB->isChecked()) from = wholeMonth ? MonthStart(FInitialFromDate) : WeekStartDate(TDateTime(FInitialFromDate)).Value();
        else if (YearlyRB->isChecked()) from = MonthStart(FInitialFromDate);
        ToDateDTP->setMinimumDate(QDate(1900, 1, 1));
        SetDate(*FromDateDTP, from);
        // Called by hand as well, because dateChanged stays silent when the proposed date equals
        // the present one, and the minimum lifted above would then never be put back.
        FromDateDTPChange();
        FUserChangedFrom = false;
    }
    if (!FUserChangedTo) {
        double to = DateOf(*ToDateDTP);
        if (DailyRB->isChecked()) to = FInitialFromDate;
        else if (WeeklyRB->isChecked() || WeeklyAgRB->isChecked()) to = WeekStartDate(TDateTime(FInitialToDate)).Value() + 6;
        else if (MonthlyRB->isChecked()) {
            if (wholeMonth) {
                const QDate d = TDateTime(FInitialToDate).ToQDate();
                to = TDateTime::FromQDate(QDate(d.year(), d.month(), 1).addMonths(1).addDays(-1)).Value();
            } else {
                const int days = int(FInitialToDate - FInitialFromDate);
                // Rounds the period up to whole month views. With 4 weeks a view has 28 days: a
                // difference of 27 days gives 27 / 28 = 0, so the end is start + 27; a difference
                // of 28 gives 1, so the end is start + 55.
                to = FInitialFromDate + (days / (7 * weeks) + 1) * 7 * weeks - 1;
            }
        } else if (YearlyRB->isChecked()) {
            const QDate d = TDateTime(MonthStart(FInitialFromDate)).ToQDate();
            // Ends on the day before the same date some months later: 12 months from the 1st of
            // March end on the last day of February. The number of months is held between 1 and
            // 48.
            to = TDateTime::FromQDate(d.addMonths(qBound(1, Settings::Tasks::YearViewMonths.Get(), 48)).addDays(-1)).Value();
        }
        FromDateDTP->setMaximumDate(QDate(9999, 12, 31));
        SetDate(*ToDateDTP, to);
        // As with the start date: an unchanged end date sends no signal, and the start picker
        // would keep the wide maximum set above.
        ToDateDTPChange();
        FUserChangedTo = false;
    }
    FProposing = false;
}

// Each picker limits the other, so the start can never pass the end. QDateEdit moves a date that
// falls outside its new range to the nearest limit.
void TPrintTasksDialog::FromDateDTPChange() {
    if (!FProposing) FUserChangedFrom = true;
    ToDateDTP->setMinimumDate(FromDateDTP->date());
}

void TPrintTasksDialog::ToDateDTPChange() {
    if (!FProposing) FUserChangedTo = true;
    FromDateDTP->setMaximumDate(ToDateDTP->date());
}

// The counterpart of the Mode switch in the constructor. The codes do not follow the order of the
// buttons: WeeklyAgRB is 10, and 4 is what remains for the table.
int TPrintTasksDialog::ViewMode() const {
    if (DailyRB->isChecked()) return 0;
    if (WeeklyRB->isChecked()) return 1;
    if (MonthlyRB->isChecked()) return 2;
    if (YearlyRB->isChecked()) return 3;
    if (WeeklyAgRB->isChecked()) return 10;
    return 4;
}

double TPrintTasksDialog::FromDate() const { return DateOf(*FromDateDTP); }
double TPrintTasksDialog::ToDate() const { return DateOf(*ToDateDTP); }

// Minutes are rounded to the nearest hour, so 8:40 gives 9.
int TPrintTasksDialog::FirstHour() const {
    return RoundedHour(TimeFromDTP->time().msecsSinceStartOfDay() / 86400000.0);
}

// The picker holds the end of the period, the result is the last hour inside it: 18:00 gives 17,
// and 23:59 rounds to 24 and gives 23.
int TPrintTasksDialog::LastHour() const {
    return RoundedHour(TimeToDTP->time().msecsSinceStartOfDay() / 86400000.0) - 1;
}

void ExecutePrintTasksDialog(int ViewMode, double FromDate, double ToDate) {
    TDatabase& db = DB();
    auto view = std::make_unique<TTaskView>(db);
    view->Load(0);
    TPrintTasksDialog dialog(DialogOwner(), ViewMode, FromDate, ToDate);
    dialog.SelectedRB->setChecked(Settings::Tasks::PrintSelected.Get());
    dialog.BGColorsCB->setChecked(Settings::Tasks::PrintBgColor.Get());
    dialog.DatePrintedCB->setChecked(Settings::Tasks::PrintDate.Get());
    dialog.PageNumPrintedCB->setChecked(Settings::Tasks::PrintPageNum.Get());
    // Read before the dialog opens, so it holds the selection as it was at that moment; the other
    // dialogs ask the module after theirs has closed.
    const QString selection = ModuleIDs(false);
    QObject::connect(dialog.CategoriesBtn, &QPushButton::clicked, &dialog, [&] {
        QStringList categories = view->ShowCategories();
        if (SelectCategories(db, categories)) view->SetShowCategories(categories);
    });
    if (!dialog.Run()) return;
    Settings::Tasks::PrintSelected = dialog.SelectedRB->isChecked();
    Settings::Tasks::PrintBgColor = dialog.BGColorsCB->isChecked();
    // Both hours must be stored before the report is built, because TasksReport is given them from
    // the settings and not from the dialog.
    Settings::Tasks::PrnFirstHour = dialog.FirstHour();
    Settings::Tasks::PrnLastHour = dialog.LastHour();
    Settings::Tasks::PrintDate = dialog.DatePrintedCB->isChecked();
    Settings::Tasks::PrintPageNum = dialog.PageNumPrintedCB->isChecked();
    TTaskList& tasks = view->Tasks();
    tasks.SetLoadPrivate(Settings::Options::ExportPrivate.Get());
    // The pickers hold midnight at the start of a day. Adding one day takes in the whole last day:
    // the 3rd to the 5th loads up to the start of the 6th. To-dos are loaded together with the
    // tasks.
    tasks.LoadTimeInterval(TDateTime(dialog.FromDate()), TDateTime(dialog.ToDate() + 1),
                           ItemTypeSetOf(itTask) | ItemTypeSetOf(itToDo));
    // The period is loaded first and then reduced to the selection, so a selected item outside the
    // chosen dates is not printed, and an empty selection leaves nothing. The calendar filter
    // applies only when no selection is used.
    if (dialog.SelectedRB->isChecked()) {
        const QStringList ids = selection.split(u',', Qt::SkipEmptyParts);
        const QSet<QString> chosen(ids.begin(), ids.end());
        for (qsizetype i = tasks.Count() - 1; i >= 0; --i)
            if (!chosen.contains(QString::number(tasks.Get(i)->idItem()))) tasks.Delete(i);
    } else {
        view->DeleteCalendars();
    }
    // Runs for both branches, so the chosen categories narrow a selection as well.
    view->DeleteCategories();
    const int mode = dialog.ViewMode();
    // The table is printed in the standard style even when an organizer is ticked.
    const TReportStyle style = mode == 4 ? rsStandart : dialog.Style();
    TfrxReport report;
    DM().TasksReport(report, *view, dialog.FromDate(), dialog.ToDate(), mode, Settings::Tasks::PrnFirstHour.Get(),
                     Settings::Tasks::PrnLastHour.Get(), style);
    dialog.Output(report, 121);
}
