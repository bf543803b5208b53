/*
 * Builds the option dialogs of the import and export commands and turns what the user picked into
 * plain values for the caller. Each Show function creates its dialog on the stack, presets the
 * controls, runs it through RunDialog and reads the widgets before the dialog is destroyed.
 * Presets made by code do not raise the clicked signal, so the enabling rules are applied by a
 * direct call before the dialog opens. The shell object at the end hands these functions to the
 * main window, translating scopes and dates on the way, and is reachable once
 * InstallExchangeDialogEntries has run.
 */
#include "exchange/import/ExchangeDialogs.h"

#include "core/items/BaseTask.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DateTime.h"
#include "core/utils/LangText.h"
#include "ui/foundation/DialogService.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ExchangeDialogsShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

constexpr int MaxHistory = 10;

// Null without a main window: the dialogs then have no parent and RunDialog leaves their position
// to Qt.
QWidget* MainWidget() {
    IMainWindow* main = ShellMainWindow();
    return main ? main->Widget() : nullptr;
}

// Returns the control it was given, so creating, naming and tagging fit in one expression. The
// text number is stored negated (1151 becomes tag -1151); 0 sets no tag, as for combos, which have
// no fixed caption.
template <class T> T* Tagged(T* Control, const char* Name, int TextID) {
    Control->setObjectName(QLatin1String(Name));
    if (TextID) SetTag(Control, -TextID);
    return Control;
}

// OK (text 10) and Cancel (text 11) at the bottom right.
QHBoxLayout* ButtonRow(QDialog* Dialog, QPushButton*& OK, QPushButton*& Cancel) {
    OK = Tagged(new QPushButton(GetLangStr(10), Dialog), "OKBtn", 10);
    Cancel = Tagged(new QPushButton(GetLangStr(11), Dialog), "CancelBtn", 11);
    // The Enter key accepts the dialog while OK is enabled.
    OK->setDefault(true);
    QObject::connect(OK, &QPushButton::clicked, Dialog, &QDialog::accept);
    QObject::connect(Cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(OK);
    row->addWidget(Cancel);
    return row;
}

// Call this last in a constructor: the localized texts decide how wide the controls are, so the
// size is fitted after them.
void Finish(QDialog* Dialog) {
    LocalizeComponent(Dialog);
    Dialog->adjustSize();
}

// The single way the Show functions run a dialog. A set hook gets the fully prepared dialog and
// its return value counts like that of exec; an empty hook falls through to the real modal run.
int RunDialog(QDialog& Dialog) {
    if (auto& hook = ExchangeDialogExecHook()) return hook(Dialog);
    if (QWidget* main = MainWidget()) {
        // The size must be settled first, since the centring below uses it. A main window at
        // 100,100 of 800 x 600 has its centre at 499,399; a dialog of 316 x 184 has its own at
        // 157,91 and goes to 342,308.
        Dialog.adjustSize();
        Dialog.move(main->geometry().center() - Dialog.rect().center());
    }
    return Dialog.exec();
}

// The entry to the top of its history.
void Remember(QStringList& List, const QString& Entry) {
    // Cleaned even when the entry turns out empty, so the list is valid on every path. The entry
    // itself is expected trimmed, or it would not match its older copy in the list.
    List = CleanDialogHistory(List);
    if (Entry.isEmpty()) return;
    // Taking out the older copy first makes a known entry move up instead of appearing twice. A
    // new entry on a full list gives 11, and the loop drops the oldest.
    List.removeAll(Entry);
    List.prepend(Entry);
    while (List.size() > MaxHistory) List.removeLast();
}

// The parts of a text holding a list (the language file's "|" comes back
// as a line break).
QStringList TextParts(int TextID) {
    // Runs of separators count as one and empty parts are dropped, so "a||b" gives two parts, with
    // b at index 1. Callers that use the position as a value depend on this.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n|]+"));
    return GetLangStr(TextID).split(breaks, Qt::SkipEmptyParts);
}

} // namespace

// Returned by reference so that a caller can assign or clear the hook; the static inside lives on
// between dialogs.
std::function<int(QDialog& Dialog)>& ExchangeDialogExecHook() {
    static std::function<int(QDialog&)> Hook;
    return Hook;
}

QStringList CleanDialogHistory(const QStringList& List) {
    QStringList out;
    for (const QString& entry : List) {
        // Trimming comes before the comparison, so " a" and "a" are the same entry. Case still
        // counts.
        const QString text = entry.trimmed();
        if (text.isEmpty() || out.contains(text)) continue;
        out << text;
        // Counts the entries kept, not those read: blanks and repeats do not use up the limit of
        // 10.
        if (out.size() == MaxHistory) break;
    }
    return out;
}

// ---- the iCalendar file or address -------------------------------------------------

TFileNameDialog::TFileNameDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("FileNameDialog"));
    SetTag(this, -1100);
    GroupBox1 = Tagged(new QGroupBox(this), "GroupBox1", 1150);
    LocalRB = Tagged(new QRadioButton(GroupBox1), "LocalRB", 1151);
    LocalCB = Tagged(new QComboBox(GroupBox1), "LocalCB", 0);
    BrowseBtn = Tagged(new QPushButton(GroupBox1), "BrowseBtn", 40);
    WebRB = Tagged(new QRadioButton(GroupBox1), "WebRB", 1152);
    WebCB = Tagged(new QComboBox(GroupBox1), "WebCB", 0);
    for (QComboBox* combo : {LocalCB, WebCB}) {
        combo->setEditable(true);
        // Pressing Enter in the combo adds nothing to its list; the history grows only through
        // Remember after OK.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMinimumWidth(360);
        // The combo is captured because the signal carries only the text, and CBChange has to know
        // which option to check. It fires for edits by code as well as by the user.
        connect(combo, &QComboBox::editTextChanged, this, [this, combo] { CBChange(combo); });
    }
    LocalRB->setChecked(true);
    auto* group = new QVBoxLayout(GroupBox1);
    group->addWidget(LocalRB);
    auto* local = new QHBoxLayout;
    local->addWidget(LocalCB, 1);
    local->addWidget(BrowseBtn);
    group->addLayout(local);
    group->addWidget(WebRB);
    group->addWidget(WebCB);
    auto* main = new QVBoxLayout(this);
    main->addWidget(GroupBox1);
    main->addLayout(ButtonRow(this, OKBtn, CancelBtn));
    OKBtn->setEnabled(false);
    connect(BrowseBtn, &QPushButton::clicked, this, &TFileNameDialog::BrowseBtnClick);
    Finish(this);
}

void TFileNameDialog::CBChange(QComboBox* Sender) {
    (Sender == LocalCB ? LocalRB : WebRB)->setChecked(true);
    OKBtn->setEnabled(!LocalCB->currentText().isEmpty() || !WebCB->currentText().isEmpty());
}

// A cancelled question or an empty name leaves the combo, the option and the stored folder as they
// were.
void TFileNameDialog::BrowseBtnClick() {
    TFileQuestion question;
    question.Owner = this;
    question.Folder = Settings::Files::LastImportDir;
    question.Filter = QStringLiteral("*.ics|*.ics");
    QString name;
    if (!Dialogs().OpenFile(question, name) || name.isEmpty()) return;
    Settings::Files::LastImportDir = QFileInfo(name).absolutePath();
    LocalCB->setEditText(name);
    // Picking the file already shown changes no text and so raises no signal; the direct call
    // still switches from the address back to the local file.
    CBChange(LocalCB);
    LocalRB->setChecked(true);
}

// Source and both histories are changed only on OK.
bool ShowFileNameDialog(QStringList& LocalList, QStringList& WebList, QString& Source) {
    TFileNameDialog dialog(MainWidget());
    dialog.LocalCB->addItems(CleanDialogHistory(LocalList));
    dialog.WebCB->addItems(CleanDialogHistory(WebList));
    // Filling an empty combo puts its first entry into the edit field, and each text change runs
    // CBChange, which checks an option and may enable OK. The fields are therefore cleared after
    // filling, and only then are the local option and the disabled OK set; in another order the
    // web option would stay checked.
    dialog.LocalCB->setEditText(QString());
    dialog.WebCB->setEditText(QString());
    dialog.LocalRB->setChecked(true);
    dialog.OKBtn->setEnabled(false);
    if (RunDialog(dialog) != QDialog::Accepted) return false;
    const bool local = dialog.LocalRB->isChecked();
    // The checked option decides, even when the other combo holds a text too.
    Source = (local ? dialog.LocalCB : dialog.WebCB)->currentText().trimmed();
    // Both histories come back cleaned, though only the one in use gets the new entry.
    LocalList = CleanDialogHistory(LocalList);
    WebList = CleanDialogHistory(WebList);
    Remember(local ? LocalList : WebList, Source);
    return true;
}

// ---- the note import placement ------------------------------------------------------

TImpNotesDialog::TImpNotesDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("ImpNotesDialog"));
    SetTag(this, -1726);
    GroupBox1 = Tagged(new QGroupBox(this), "GroupBox1", 1723);
    ImpOpt1 = Tagged(new QRadioButton(GroupBox1), "ImpOpt1", 1729);
    ImpOpt2 = Tagged(new QRadioButton(GroupBox1), "ImpOpt2", 1730);
    ImpOpt3 = Tagged(new QRadioButton(GroupBox1), "ImpOpt3", 1731);
    ImpOpt1->setChecked(true);
    auto* group = new QVBoxLayout(GroupBox1);
    for (QRadioButton* b : {ImpOpt1, ImpOpt2, ImpOpt3}) group->addWidget(b);
    auto* main = new QVBoxLayout(this);
    main->addWidget(GroupBox1);
    main->addLayout(ButtonRow(this, OKBtn, CancelBtn));
    Finish(this);
}

// The first option is the fallback, so the result is 0 whenever neither of the other two is
// checked.
int TImpNotesDialog::Option() const {
    if (ImpOpt2->isChecked()) return 1;
    if (ImpOpt3->isChecked()) return 2;
    return 0;
}

bool ShowImpNotesDialog(bool NoteSelected, int& Option) {
    TImpNotesDialog dialog(MainWidget());
    // Children and pages need a selected note to go to. Without one only the first option, checked
    // by the constructor, can be the answer.
    dialog.ImpOpt2->setEnabled(NoteSelected);
    dialog.ImpOpt3->setEnabled(NoteSelected);
    if (RunDialog(dialog) != QDialog::Accepted) return false;
    Option = dialog.Option();
    return true;
}

// ---- the notes or contacts to export ----------------------------------------------

TNotesSelectDialog::TNotesSelectDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("NotesSelectDialog"));
    SetTag(this, -1769);
    // Placed by position: the contact form moves the options up.
    GroupBox1 = Tagged(new QGroupBox(this), "GroupBox1", 1778);
    GroupBox1->setGeometry(8, 8, 300, 134);
    AllAllRB = Tagged(new QRadioButton(GroupBox1), "AllAllRB", 1791);
    AllAllRB->setGeometry(12, 22, 276, 20);
    AllRB = Tagged(new QRadioButton(GroupBox1), "AllRB", 1751);
    AllRB->setGeometry(12, 46, 276, 20);
    SelectedRB = Tagged(new QRadioButton(GroupBox1), "SelectedRB", 1752);
    SelectedRB->setGeometry(12, 70, 276, 20);
    AllLeafsCB = Tagged(new QCheckBox(GroupBox1), "AllLeafsCB", 1763);
    AllLeafsCB->setGeometry(30, 96, 258, 20);
    AllAllRB->setChecked(true);
    AllLeafsCB->setChecked(true);
    GroupBox2 = Tagged(new QGroupBox(this), "GroupBox2", 1779);
    GroupBox2->setGeometry(8, 148, 300, 124);
    HeadersCB = Tagged(new QCheckBox(GroupBox2), "HeadersCB", 1770);
    HeadersCB->setGeometry(12, 22, 276, 20);
    AsOneRB = Tagged(new QRadioButton(GroupBox2), "AsOneRB", 1776);
    AsOneRB->setGeometry(12, 46, 276, 20);
    AsSingleRB = Tagged(new QRadioButton(GroupBox2), "AsSingleRB", 1777);
    AsSingleRB->setGeometry(12, 70, 276, 20);
    SepLeafsCB = Tagged(new QCheckBox(GroupBox2), "SepLeafsCB", 1749);
    SepLeafsCB->setGeometry(30, 94, 258, 20);
    AsOneRB->setChecked(true);
    // Matches the preset of one file: splitting pages makes sense only with separate files, and
    // SelectedRBClick switches it from here on.
    SepLeafsCB->setEnabled(false);
    // The constructor lays out the short window: the second group and the naming stay hidden and
    // the buttons sit at 148, where that group would begin. FullNotesForm shows them and moves the
    // buttons below.
    GroupBox2->hide();
    Label1 = Tagged(new QLabel(this), "Label1", 8820);
    Label1->setGeometry(8, 282, 120, 22);
    NamingCB = Tagged(new QComboBox(this), "NamingCB", 0);
    NamingCB->setGeometry(130, 280, 178, 24);
    // The naming choices: one "|"-separated text.
    NamingCB->addItems(TextParts(8821));
    Label1->hide();
    NamingCB->hide();
    OKBtn = Tagged(new QPushButton(GetLangStr(10), this), "OKBtn", 10);
    CancelBtn = Tagged(new QPushButton(GetLangStr(11), this), "CancelBtn", 11);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    OKBtn->setGeometry(146, 148, 78, 26);
    CancelBtn->setGeometry(230, 148, 78, 26);
    setFixedSize(316, 184);
    for (QRadioButton* b : {AllAllRB, AllRB, SelectedRB, AsOneRB, AsSingleRB})
        connect(b, &QRadioButton::clicked, this, &TNotesSelectDialog::SelectedRBClick);
    LocalizeComponent(this);
}

// Changes only whether the boxes can be used, not their check marks. A disabled box thus keeps its
// old value, and code that reads it must look at the radio button as well.
void TNotesSelectDialog::SelectedRBClick() {
    AllLeafsCB->setEnabled(SelectedRB->isChecked());
    SepLeafsCB->setEnabled(AsSingleRB->isChecked());
}

// Hide and move the options before calling this, because the last option still shown sets all the
// heights. At 96 dpi the short notes form has SelectedRB ending at 90, so the group is 102 high
// and ends at 110; the buttons start at 119 and the window is 154 high.
void TNotesSelectDialog::ShrinkToFirstGroup() {
    // The distances are meant for 96 dpi: at 120 dpi the factor is 1.25 and 12 pixels become 15.
    const double scale = logicalDpiY() > 0 ? logicalDpiY() / 96.0 : 1.0;
    // The dialog is not on screen yet, so isVisible would be false for every control; isVisibleTo
    // tells whether the box will show once the dialog does.
    QWidget* last = AllLeafsCB->isVisibleTo(this) ? static_cast<QWidget*>(AllLeafsCB) : SelectedRB;
    // QRect's bottom is the last row inside the rectangle, one less than top plus height, hence
    // the 1 added here and below.
    GroupBox1->resize(GroupBox1->width(), last->geometry().bottom() + 1 + qRound(12 * scale));
    const int groupBottom = GroupBox1->geometry().bottom() + 1;
    // Half of the 18 pixels goes above the buttons, which leaves the other half below them.
    const int buttonsTop = groupBottom + qRound(18 * scale) / 2;
    OKBtn->move(OKBtn->x(), buttonsTop);
    CancelBtn->move(CancelBtn->x(), buttonsTop);
    setFixedSize(width(), groupBottom + qRound(18 * scale) + OKBtn->height());
}

// The full form: the settings' choices, the naming and the page options.
static void FullNotesForm(TNotesSelectDialog& D) {
    using namespace Settings::Notes;
    D.GroupBox2->show();
    D.Label1->show();
    D.NamingCB->show();
    // The naming combo ends at 304, so the buttons start 12 below it; their 26 and a margin of 10
    // make the height of 352.
    D.OKBtn->move(D.OKBtn->x(), 316);
    D.CancelBtn->move(D.CancelBtn->x(), 316);
    D.setFixedSize(316, 352);
    // The setting counts 0 all, 1 shown, 2 selected, the reverse of TNotesSelection::Scope. Other
    // values fall back to all.
    const int scope = ExpScope;
    (scope == 1 ? D.AllRB : scope == 2 ? D.SelectedRB : D.AllAllRB)->setChecked(true);
    D.AllLeafsCB->setChecked(ExpInclLeafs);
    (ExpSepFiles ? D.AsSingleRB : D.AsOneRB)->setChecked(true);
    D.SepLeafsCB->setChecked(ExpSplitLeafs);
    D.HeadersCB->setChecked(ExpInclHeaders);
    const int naming = ExpNaming;
    // The stored index may not fit the choices, whose number comes from the language text; the
    // first is taken then.
    D.NamingCB->setCurrentIndex(naming >= 0 && naming < D.NamingCB->count() ? naming : 0);
}

bool ShowNotesSelectDialog(bool Short, TNotesSelection& Selection) {
    TNotesSelectDialog dialog(MainWidget());
    if (Short) {
        // The hidden boxes are still read below, so they are set to what the short form stands
        // for: all pages, with headers, not split. One file comes from the constructor's preset.
        dialog.AllLeafsCB->setChecked(true);
        dialog.HeadersCB->setChecked(true);
        dialog.AllLeafsCB->hide();
        dialog.HeadersCB->hide();
        dialog.SepLeafsCB->setChecked(false);
        dialog.ShrinkToFirstGroup();
    } else {
        FullNotesForm(dialog);
    }
    // Setting a radio button by code does not raise clicked, so the boxes are brought in line here
    // once the presets are made.
    dialog.SelectedRBClick();
    const bool ok = RunDialog(dialog) == QDialog::Accepted;
    if (ok && !Short) {
        using namespace Settings::Notes;
        // Kept in the setting's own order: selected notes are stored as 2 here but delivered as 0
        // in Selection.Scope below.
        ExpScope = dialog.AllRB->isChecked() ? 1 : dialog.SelectedRB->isChecked() ? 2 : 0;
        ExpInclLeafs = dialog.AllLeafsCB->isChecked();
        ExpSepFiles = dialog.AsSingleRB->isChecked();
        ExpSplitLeafs = dialog.SepLeafsCB->isChecked();
        ExpInclHeaders = dialog.HeadersCB->isChecked();
        ExpNaming = dialog.NamingCB->currentIndex();
    }
    Selection.Scope = dialog.AllAllRB->isChecked() ? 2 : dialog.AllRB->isChecked() ? 1 : 0;
    Selection.AllPages = dialog.AllLeafsCB->isChecked();
    Selection.Headers = dialog.HeadersCB->isChecked();
    Selection.OneFile = dialog.AsOneRB->isChecked();
    // SepLeafsCB may still be checked while disabled, so the one-file choice overrides it here.
    // The setting above keeps the bare check mark for the next time.
    Selection.SplitPages = !dialog.AsOneRB->isChecked() && dialog.SepLeafsCB->isChecked();
    Selection.Naming = dialog.NamingCB->currentIndex();
    return ok;
}

// Reuses the notes dialog with other texts and one option fewer. Flags is written on Cancel too,
// so callers must look at the return value first.
bool ShowContactsScopeDialog(bool SeveralSelected, int& Flags) {
    TNotesSelectDialog dialog(MainWidget());
    dialog.AllAllRB->hide();
    dialog.HeadersCB->hide();
    SetTag(&dialog, -1756);
    // The constructor has already localized the dialog, so a changed tag alone would not alter the
    // text on show; it is set by hand, as for the box below.
    dialog.setWindowTitle(GetLangStr(1756));
    SetTag(dialog.AllLeafsCB, -1774);
    dialog.AllLeafsCB->setText(GetLangStr(1774));
    dialog.AllLeafsCB->disconnect(&dialog);
    dialog.AllLeafsCB->setChecked(true);
    // Both positions are read before anything moves. The shift is 46 - 22 = 24: AllRB goes to 22,
    // SelectedRB to 46 and the box from 96 to 72, closing the gap of the hidden option.
    const int shift = dialog.AllRB->y() - dialog.AllAllRB->y();
    const int allTop = dialog.AllRB->y();
    dialog.AllRB->move(dialog.AllRB->x(), dialog.AllAllRB->y());
    dialog.SelectedRB->move(dialog.SelectedRB->x(), allTop);
    dialog.AllLeafsCB->move(dialog.AllLeafsCB->x(), dialog.AllLeafsCB->y() - shift);
    dialog.ShrinkToFirstGroup();
    (SeveralSelected ? dialog.SelectedRB : dialog.AllRB)->setChecked(true);
    // The radio buttons' clicks leave the groups option alone.
    for (QRadioButton* b : {dialog.AllAllRB, dialog.AllRB, dialog.SelectedRB})
        QObject::disconnect(b, &QRadioButton::clicked, &dialog, nullptr);
    dialog.AllRB->setText(TextParts(7003).value(0));
    // The text now comes from a list, so the tag must no longer point to the notes' caption 1751.
    SetTag(dialog.AllRB, 0);
    dialog.AllLeafsCB->setEnabled(true);
    const bool ok = RunDialog(dialog) == QDialog::Accepted;
    // Selected contacts with groups give 4 + 8 = 12, all contacts without groups give 1.
    Flags = (dialog.SelectedRB->isChecked() ? 4 : 1) | (dialog.AllLeafsCB->isChecked() ? 8 : 0);
    return ok;
}

// ---- the modules to exchange with Outlook -----------------------------------------

TExpImpDialog::TExpImpDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("ExpImpDialog"));
    GroupBox1 = Tagged(new QGroupBox(this), "GroupBox1", 0);
    GroupBox1->setGeometry(8, 8, 360, 240);
    TasksCB = Tagged(new QCheckBox(GroupBox1), "TasksCB", 121);
    TasksCB->setGeometry(12, 16, 330, 20);
    Label1 = Tagged(new QLabel(GroupBox1), "Label1", 842);
    Label1->setGeometry(30, 42, 60, 20);
    FromDateDTP = Tagged(new QDateEdit(GroupBox1), "FromDateDTP", 0);
    FromDateDTP->setGeometry(92, 40, 110, 24);
    Label2 = Tagged(new QLabel(GroupBox1), "Label2", 843);
    Label2->setGeometry(208, 42, 40, 20);
    ToDateDTP = Tagged(new QDateEdit(GroupBox1), "ToDateDTP", 0);
    ToDateDTP->setGeometry(246, 40, 106, 24);
    ToDosCB = Tagged(new QCheckBox(GroupBox1), "ToDosCB", 122);
    ToDosCB->setGeometry(12, 72, 330, 20);
    NotesCB = Tagged(new QCheckBox(GroupBox1), "NotesCB", 123);
    NotesCB->setGeometry(12, 98, 330, 20);
    ContactsCB = Tagged(new QCheckBox(GroupBox1), "ContactsCB", 124);
    ContactsCB->setGeometry(12, 124, 330, 20);
    MessagesCB = Tagged(new QCheckBox(GroupBox1), "MessagesCB", 127);
    MessagesCB->setGeometry(12, 150, 330, 20);
    AccountsCB = Tagged(new QComboBox(GroupBox1), "AccountsCB", 0);
    AccountsCB->setGeometry(30, 174, 322, 24);
    Label3 = Tagged(new QLabel(GroupBox1), "Label3", 1732);
    // Shares its place with the account combo, so only one of the two may show; Prepare chooses.
    Label3->setGeometry(30, 174, 322, 56);
    Label3->setWordWrap(true);
    for (QCheckBox* b : {TasksCB, ToDosCB, NotesCB, ContactsCB}) {
        b->setChecked(true);
        connect(b, &QCheckBox::clicked, this, &TExpImpDialog::ModuleCBClick);
    }
    connect(MessagesCB, &QCheckBox::clicked, this, &TExpImpDialog::MessagesCBClick);
    OKBtn = Tagged(new QPushButton(GetLangStr(10), this), "OKBtn", 10);
    CancelBtn = Tagged(new QPushButton(GetLangStr(11), this), "CancelBtn", 11);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    OKBtn->setGeometry(206, 256, 78, 26);
    CancelBtn->setGeometry(290, 256, 78, 26);
    setFixedSize(376, 290);
    LocalizeComponent(this);
}

// Must run after the constructor and before the dialog is shown: it sets the title, the dates and
// the account part for the chosen direction.
void TExpImpDialog::Prepare(bool Import) {
    SetDatePickerFormats(this);
    if (Import) {
        SetTag(this, -1650);
        setWindowTitle(GetLangStr(1650));
        FillMailAccountCombo(AccountsCB, 0);
    } else {
        SetTag(this, -1651);
        setWindowTitle(GetLangStr(1651));
        // Events, to-dos, notes and contacts only: the window ends below them.
        MessagesCB->hide();
        AccountsCB->hide();
        Label3->hide();
        // The contacts box ends at 144, and 12 more close the group. The buttons, 26 high, then go
        // to 218 - 8 - 26 = 184.
        GroupBox1->resize(GroupBox1->width(), 156);
        OKBtn->move(OKBtn->x(), 218 - 8 - OKBtn->height());
        CancelBtn->move(CancelBtn->x(), 218 - 8 - CancelBtn->height());
        setFixedSize(width(), 218);
    }
    // A combo without entries has index -1. Messages are then neither offered nor checked, and the
    // label takes the combo's place.
    const bool accounts = Import && AccountsCB->currentIndex() >= 0;
    MessagesCB->setEnabled(accounts);
    if (Import) {
        Label3->setVisible(!accounts);
        AccountsCB->setVisible(accounts);
    }
    MessagesCB->setChecked(accounts);
    const QDate today = QDate::currentDate();
    // From one month back to two years ahead. Qt shortens the day where a month lacks it, so 31
    // March gives the last day of February.
    FromDateDTP->setDate(today.addMonths(-1));
    ToDateDTP->setDate(today.addMonths(24));
    // Setting the check marks raised no clicked signal, so the enabling is worked out here; this
    // call also covers ModuleCBClick.
    MessagesCBClick();
}

void TExpImpDialog::ModuleCBClick() {
    bool any = false;
    // The hidden messages box of an export must not enable OK. isHidden is asked because isVisible
    // is false for every box until the dialog is on screen.
    for (QCheckBox* b : {TasksCB, ToDosCB, NotesCB, ContactsCB, MessagesCB})
        any = any || (b->isChecked() && !b->isHidden());
    OKBtn->setEnabled(any);
    FromDateDTP->setEnabled(TasksCB->isChecked());
    ToDateDTP->setEnabled(TasksCB->isChecked());
}

// Goes on to ModuleCBClick because messages alone are enough for OK.
void TExpImpDialog::MessagesCBClick() {
    AccountsCB->setEnabled(MessagesCB->isChecked());
    ModuleCBClick();
}

bool ShowExpImpDialog(bool Import, TExpImpChoice& Choice) {
    TExpImpDialog dialog(MainWidget());
    dialog.Prepare(Import);
    if (RunDialog(dialog) != QDialog::Accepted) return false;
    // Starts from defaults so that nothing of an earlier choice remains. Without events both dates
    // stay invalid, which the shell entry below turns into 0.
    Choice = TExpImpChoice();
    if (dialog.TasksCB->isChecked()) {
        Choice.Kinds |= ItemTypeSetOf(itTask);
        Choice.FromDate = dialog.FromDateDTP->date();
        Choice.ToDate = dialog.ToDateDTP->date();
    }
    if (dialog.ToDosCB->isChecked()) Choice.Kinds |= ItemTypeSetOf(itToDo);
    if (dialog.NotesCB->isChecked()) Choice.Kinds |= ItemTypeSetOf(itNote);
    if (dialog.ContactsCB->isChecked()) Choice.Kinds |= ItemTypeSetOf(itContact);
    // The account is checked again because its id is taken from the combo's current entry.
    if (Import && dialog.MessagesCB->isChecked() && dialog.AccountsCB->currentIndex() >= 0) {
        Choice.Kinds |= ItemTypeSetOf(itMessage);
        Choice.idAccount = dialog.AccountsCB->currentData().toLongLong();
    }
    return true;
}

// ---- the shell's entries --------------------------------------------------------------

namespace {

// The option dialogs as the main window asks them.
class TExchangeDialogsShell final : public IExchangeDialogsShell {
public:
    bool ShowICalendarSource(QStringList& Local, QStringList& Web, QString& Source) override {
        return ShowFileNameDialog(Local, Web, Source);
    }
    bool ShowNotesImportOptions(bool NoteSelected, int& Placement) override {
        return ShowImpNotesDialog(NoteSelected, Placement);
    }
    // The shell counts the scope 0 all, 1 displayed, 2 selected.
    bool ShowNotesExportOptions(int& Scope, bool& AllPages, bool& Headers, bool& OneFile, bool& SplitPages,
                                int& Naming, bool ForDatabase) override {
        TNotesSelection selection;
        const bool ok = ShowNotesSelectDialog(ForDatabase, selection);
        if (!ok) return false;
        // Turns the order round: all notes 2 becomes 0, selected 0 becomes 2, and displayed stays
        // 1.
        Scope = 2 - selection.Scope;
        AllPages = selection.AllPages;
        Headers = selection.Headers;
        OneFile = selection.OneFile;
        SplitPages = selection.SplitPages;
        Naming = selection.Naming;
        return true;
    }
    bool ShowContactsDatabaseScope(int& Flags, bool SeveralSelected) override {
        return ShowContactsScopeDialog(SeveralSelected, Flags);
    }
    bool ShowOutlookOptions(bool Import, int& Kinds, double& From, double& To, qint64& idAccount) override {
        TExpImpChoice choice;
        if (!ShowExpImpDialog(Import, choice)) return false;
        Kinds = int(choice.Kinds);
        // Dates travel as day numbers, with 0.0 for no range. Both are taken at the start of their
        // day, so To is the beginning of the last day, not its end.
        From = choice.FromDate.isValid() ? double(TDateTime::FromQDateTime(choice.FromDate.startOfDay())) : 0.0;
        To = choice.ToDate.isValid() ? double(TDateTime::FromQDateTime(choice.ToDate.startOfDay())) : 0.0;
        idAccount = choice.idAccount;
        return true;
    }
};

// Its address is registered with the shell, so the object has to outlive all calls from there; at
// namespace scope it lasts until the program ends.
TExchangeDialogsShell ExchangeDialogsShell;

} // namespace

void InstallExchangeDialogEntries() {
    RegisterShellInterface<IExchangeDialogsShell>(&ExchangeDialogsShell);
}
