/*
 * Builds and runs the global search window: the query, the search run and the list of results with
 * its commands. A query is either the text in the options shared by the pages or a set of
 * condition rows, each of which keeps its field id in a property. FindBtnClick reads the options,
 * shows the result panel, runs the search while events go on, and then sorts and waits for the
 * mail servers. Result rows only point at items that the per-kind lists own, so rows must go, or
 * be pointed elsewhere, before a list frees its items. While a run is on, closing the window or
 * the database only leaves a flag behind, and the run does the freeing when it returns.
 */
#include "modules/search/GlobalSearchFrm.h"
#include "modules/search/GlobalSearchMail.h"
#include "modules/search/GlobalSearchResults.h"
#include "modules/search/GlobalSearchIndex.h"
#include "modules/search/GlobalSearchDelegate.h"

#include "core/db/DBEvents.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/PassEntry.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/items/VexaItem.h"
#include "core/items/Invitations.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/Trash.h"
#include "core/items/Template.h"
#include "core/items/WriteTransaction.h"
#include "core/utils/UserPrompts.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/ShellServices.h"
#include "core/utils/TextHelpers.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/shell/MainWindow.h"
#include "modules/editor/RichEditFrame.h"
#include "ui/shell/ReportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/CalendarShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ToolsShell.h"

#include <QEventLoop>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The one search window. The guarded pointer turns null by itself when the window is deleted, so a
// window closed by the user leaves no stale address here.
QPointer<TGlobalSearchFrm> GlobalSearchFrm;

// Language texts hold several lines separated by carriage returns. An empty text still gives one
// empty line, so the callers that clamp an index to the size minus 1 have a valid upper bound.
QStringList LangLines(int ID) {
    return GetLangStr(ID).split(u'\r');
}

// Swaps the texts of a list and keeps the chosen position, without telling the listeners. Position
// 3 in a list that now has three lines becomes 2, and no choice (-1) becomes the first line.
void SetLines(QComboBox* Combo, const QStringList& Lines) {
    const QSignalBlocker B(Combo);
    const int Kept = Combo->currentIndex();
    Combo->clear();
    Combo->addItems(Lines);
    Combo->setCurrentIndex(std::clamp(Kept, 0, int(Lines.size()) - 1));
}

// Recent lists: empty entries dropped, at most MaxRecent.
constexpr int MaxRecent = 10;
// Repeated texts are dropped too; the first, most recent one stays.
QStringList CleanRecent(const QStringList& L) {
    QStringList R;
    for (const QString& S : L)
        if (!S.isEmpty() && !R.contains(S)) R << S;
    while (R.size() > MaxRecent) R.removeLast();
    return R;
}

// A text used moves to the top of its recent list.
void AddRecent(TListSetting& History, const QString& Text) {
    if (Text.isEmpty()) return;
    QStringList L = CleanRecent(History.Get());
    MoveToTop(L, Text);
    // Cleaned a second time, so the stored list stays within MaxRecent after the new text has come
    // in.
    History.Set(CleanRecent(L));
}

// Clearing an editable combo box also wipes what the user typed, so the text is saved first and
// put back. No entry is selected, because the text need not be one of them.
void FillRecent(QComboBox* Combo, const QStringList& L) {
    const QSignalBlocker B(Combo);
    const QString Text = Combo->currentText();
    Combo->clear();
    Combo->addItems(CleanRecent(L));
    Combo->setCurrentIndex(-1);
    Combo->setEditText(Text);
}

// The field menu: submenu, entry name, group number (field id), text id.
struct TFieldEntry {
    // Object name of the menu entry. It is empty in EventEntries, whose entries are made without a
    // name.
    const char* Name;
    int FieldID;
    int TextID;
};
const TFieldEntry ToDoEntries[] = {
    {"ToDoAllFieldsMI", 300, 208}, {"ToDoSubjectMI", 306, 1902},  {"ToDoLocationMI", 311, 1938},
    {"ToDoStartDateMI", 304, 8553}, {"ToDoDueDateMI", 305, 934},  {"ToDoStatusMI", 310, 242},
    {"ToDoPriorityMI", 302, 1915},  {"ToDoCompletionMI", 307, 1903}, {"ToDoCategoryMI", 303, 1916},
    {"ToDoNotesMI", 399, 226},      {"ToDoReminderMI", 316, 8532}, {"ToDoRecurringMI", 317, 8533},
    {"ToDoAssignNameMI", 318, 1917}, {"ToDoAttNameMI", 309, 6083}, {"ToDoListOrigMI", 319, 1948},
    {"ToDoTagsMI", 320, 225},       {"ToDoPathMI", 398, 1966},
};
const TFieldEntry NoteEntries[] = {
    {"NoteAllFieldsMI", 500, 208}, {"NoteNameMI", 506, 8549}, {"NoteBodyMI", 599, 8552},
    {"NoteAttNameMI", 509, 6083},  {"NoteTagsMI", 510, 225},  {"NotePathMI", 598, 1966},
};
const TFieldEntry ContactEntries[] = {
    {"ContAllFieldsMI", 1, 208},   {"ContPersFieldsMI", 2, 8558}, {"ContBusFieldsMI", 3, 8559},
    {"ContMembershipMI", 90, 233}, {"ContGroupFieldsMI", 80, 8570}, {"ContPictureMI", 98, 230},
    {"ContAttNameMI", 92, 6083},   {"ContTagsMI", 95, 225},
};
const TFieldEntry MailEntries[] = {
    {"MailAllMI", 700, 208},      {"MailSubjectMI", 706, 1902}, {"MailBodyMI", 799, 6010},
    {"MailFromMI", 704, 6001},    {"MailToMI", 705, 6002},      {"MailCcMI", 750, 6006},
    {"MailBccMI", 751, 6007},     {"MailToCcBccMI", 798, 6056}, {"MailPriorityMI", 701, 1915},
    {"MailStatusMI", 703, 242},   {"MailSizeMI", 709, 6005},    {"MailReceivedMI", 707, 6003},
    {"MailAttNameMI", 702, 6083}, {"MailTagsMI", 713, 225},     {"MailCategoryMI", 714, 1916},
    {"MailAccountMI", 711, 6402}, {"MailFolderMI", 790, 6696},
};
const TFieldEntry PassEntries[] = {
    {"PassAllMI", 600, 208},    {"PassTitleMI", 601, 6851}, {"PassUserMI", 602, 6852},
    {"PassPasswordMI", 603, 6853}, {"PassURLMI", 605, 6855}, {"PassNotesMI", 699, 226},
    {"TBXItem1", 890, 233},     {"PassAttNameMI", 606, 6083}, {"PassTagsMI", 895, 225},
};
const TFieldEntry CommonEntries[] = {
    {"CmSubjectMI", 1002, 1902}, {"CmBodyMI", 1007, 6010},  {"CmCreatedMI", 1003, 2801},
    {"CmLastChangedMI", 1008, 406}, {"CmAttNameMI", 1006, 6083}, {"CmTagsMI", 1010, 225},
};
// The event view's columns offered in the field menu (field id, text id).
const TFieldEntry EventEntries[] = {
    {"", 206, 1902}, {"", 211, 1938}, {"", 204, 8553}, {"", 205, 934},  {"", 202, 1915},
    {"", 203, 1916}, {"", 207, 1903}, {"", 210, 242},  {"", 216, 8532}, {"", 217, 8533},
    {"", 209, 6083}, {"", 218, 225},  {"", 299, 226},
};

bool InList(int ID, std::initializer_list<int> L) {
    return std::find(L.begin(), L.end(), ID) != L.end();
}

constexpr int RowWidth = 457;

// Looks only at the row's own controls and not inside them. A null row or an absent control gives
// null, which the callers test.
QWidget* RowChild(const QFrame* Row, const char* Name) {
    return Row ? Row->findChild<QWidget*>(QLatin1String(Name), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

// --- Construction ------------------------------------------------------------------

TGlobalSearchFrm::TGlobalSearchFrm() : TAppWindowForm(nullptr), FResults(std::make_unique<TGlobalSearchResults>()) {
    // The order in this constructor matters: the controls come first, then the field menu, then
    // the signals, and last the texts and start values, which use all of them.
    setObjectName(QStringLiteral("GlobalSearchFrm"));
    // Closing frees the window, so the next call of ShowGlobalSearch builds a new one with an
    // empty query.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(500, 281);
    auto* Outer = new QVBoxLayout(this);
    Outer->setContentsMargins(4, 4, 4, 4);

    // The object names are more than labels for debugging: ApplyTexts and MoveSharedOptions find
    // the labels that have no member, such as ReplaceToLbl, by name.
    const auto named = [](auto* W, const char* Name) {
        W->setObjectName(QLatin1String(Name));
        return W;
    };
    MainPnl = named(new QFrame(this), "MainPnl");
    Outer->addWidget(MainPnl);
    auto* Main = new QVBoxLayout(MainPnl);
    Main->setContentsMargins(0, 0, 0, 0);

    auto* Top = new QHBoxLayout;
    Main->addLayout(Top);
    auto* ModulesLbl = named(new QLabel(MainPnl), "ModulesLbl");
    ModulesLbl->setProperty("TextId", 581);
    ModulesCB = named(new QComboBox(MainPnl), "ModulesCB");
    ModulesLbl->setBuddy(ModulesCB);
    InclDeletedCB = named(new QCheckBox(MainPnl), "InclDeletedCB");
    InclPrivateCB = named(new QCheckBox(MainPnl), "InclPrivateCB");
    Top->addWidget(ModulesLbl);
    Top->addWidget(ModulesCB, 1);
    Top->addWidget(InclDeletedCB);
    Top->addWidget(InclPrivateCB);

    SearchPC = named(new QTabWidget(MainPnl), "SearchPC");
    GeneralTS = named(new QWidget, "GeneralTS");
    AdvancedTS = named(new QWidget, "AdvancedTS");
    ReplaceTS = named(new QWidget, "ReplaceTS");
    // Other methods test pages by number, so this order is fixed: 0 general, 1 advanced, 2
    // replace.
    SearchPC->addTab(GeneralTS, QString());
    SearchPC->addTab(AdvancedTS, QString());
    SearchPC->addTab(ReplaceTS, QString());
    Main->addWidget(SearchPC);

    // The options every page shows; moved onto the active page.
    SharedOptions = named(new QWidget(GeneralTS), "GeneralBvl");
    auto* Opt = new QGridLayout(SharedOptions);
    Opt->setContentsMargins(0, 0, 0, 0);
    SearchForLbl = named(new QLabel(SharedOptions), "SearchForLbl");
    SearchForCB = named(new QComboBox(SharedOptions), "SearchForCB");
    SearchForCB->setEditable(true);
    SearchForCB->setInsertPolicy(QComboBox::NoInsert);
    SearchInLbl = named(new QLabel(SharedOptions), "SearchInLbl");
    SearchInCB = named(new QComboBox(SharedOptions), "SearchInCB");
    auto* ReplaceToLbl = named(new QLabel(SharedOptions), "ReplaceToLbl");
    ReplaceToCB = named(new QComboBox(SharedOptions), "ReplaceToCB");
    ReplaceToCB->setEditable(true);
    ReplaceToCB->setInsertPolicy(QComboBox::NoInsert);
    MatchWordCB = named(new QCheckBox(SharedOptions), "MatchWordCB");
    MatchCaseCB = named(new QCheckBox(SharedOptions), "MatchCaseCB");
    TimeCB = named(new QCheckBox(SharedOptions), "TimeCB");
    TimeFieldCB = named(new QComboBox(SharedOptions), "TimeFieldCB");
    auto* FromLbl = named(new QLabel(SharedOptions), "FromLbl");
    FromDTP = named(new QDateEdit(SharedOptions), "FromDTP");
    auto* ToLbl = named(new QLabel(SharedOptions), "ToLbl");
    ToDTP = named(new QDateEdit(SharedOptions), "ToDTP");
    FromDTP->setCalendarPopup(true);
    ToDTP->setCalendarPopup(true);
    Opt->addWidget(SearchForLbl, 0, 0);
    Opt->addWidget(SearchForCB, 0, 1, 1, 3);
    Opt->addWidget(ReplaceToLbl, 1, 0);
    Opt->addWidget(ReplaceToCB, 1, 1, 1, 3);
    Opt->addWidget(SearchInLbl, 2, 0);
    Opt->addWidget(SearchInCB, 2, 1);
    Opt->addWidget(MatchWordCB, 2, 2);
    Opt->addWidget(MatchCaseCB, 2, 3);
    Opt->addWidget(TimeCB, 3, 0);
    Opt->addWidget(TimeFieldCB, 3, 1);
    auto* Dates = new QHBoxLayout;
    Dates->addWidget(FromLbl);
    Dates->addWidget(FromDTP);
    Dates->addWidget(ToLbl);
    Dates->addWidget(ToDTP);
    Opt->addLayout(Dates, 3, 2, 1, 2);
    auto* GL = new QVBoxLayout(GeneralTS);
    GL->addWidget(SharedOptions);
    GL->addStretch();
    // The page starts empty but needs its layout already: MoveSharedOptions casts the page's
    // layout and inserts the shared options into it.
    new QVBoxLayout(ReplaceTS);

    auto* AL = new QVBoxLayout(AdvancedTS);
    auto* Radios = new QHBoxLayout;
    MatchAllRB = named(new QRadioButton(AdvancedTS), "MatchAllRB");
    MatchAnyRB = named(new QRadioButton(AdvancedTS), "MatchAnyRB");
    MatchAllRB->setChecked(true);
    Radios->addWidget(MatchAllRB);
    Radios->addWidget(MatchAnyRB);
    Radios->addStretch();
    AL->addLayout(Radios);
    ConditionsSB = named(new QScrollArea(AdvancedTS), "ConditionsSB");
    ConditionsSB->setWidgetResizable(true);
    ConditionsSB->setBackgroundRole(QPalette::Base);
    FRowsHost = new QWidget;
    FRowsHost->setBackgroundRole(QPalette::Base);
    FRowsLayout = new QVBoxLayout(FRowsHost);
    FRowsLayout->setContentsMargins(0, 1, 0, 0);
    FRowsLayout->setSpacing(1);
    // The stretch stays behind the rows and pushes them to the top. InsertConditionRow inserts by
    // row number, which always lies before it.
    FRowsLayout->addStretch();
    ConditionsSB->setWidget(FRowsHost);
    // Wheel events go to the viewport and not to the scroll area, so the filter that sets the
    // scroll step watches the viewport.
    ConditionsSB->viewport()->installEventFilter(this);
    AL->addWidget(ConditionsSB, 1);

    auto* Buttons = new QHBoxLayout;
    Main->addLayout(Buttons);
    FindBtn = named(new QPushButton(MainPnl), "FindBtn");
    StopBtn = named(new QPushButton(MainPnl), "StopBtn");
    NewBtn = named(new QPushButton(MainPnl), "NewBtn");
    SaveQryBtn = named(new QPushButton(MainPnl), "SaveQryBtn");
    LoadQryBtn = named(new QPushButton(MainPnl), "LoadQryBtn");
    ReplaceBtn = named(new QPushButton(MainPnl), "ReplaceBtn");
    ReplaceSelBtn = named(new QPushButton(MainPnl), "ReplaceSelBtn");
    ReplaceAllBtn = named(new QPushButton(MainPnl), "ReplaceAllBtn");
    for (QPushButton* B : {FindBtn, StopBtn, NewBtn, ReplaceBtn, ReplaceSelBtn, ReplaceAllBtn, SaveQryBtn, LoadQryBtn})
        Buttons->addWidget(B);
    Buttons->addStretch();
    FindBtn->setDefault(true);
    // The state of this button is also the stop signal: Stopped reads a disabled button as a stop,
    // so it must be enabled before a run starts.
    StopBtn->setEnabled(false);
    // The replacement commands show on the Replace page only.
    ReplaceBtn->hide();
    ReplaceSelBtn->hide();
    ReplaceAllBtn->hide();
    connect(SaveQryBtn, &QPushButton::clicked, this, [this] { SaveQryBtnClick(); });
    connect(LoadQryBtn, &QPushButton::clicked, this, [this] { LoadQryBtnClick(); });
    connect(ReplaceBtn, &QPushButton::clicked, this, [this] { ReplaceBtnClick(); });
    connect(ReplaceSelBtn, &QPushButton::clicked, this, [this] { CommitChangesBtnClick(true); });
    connect(ReplaceAllBtn, &QPushButton::clicked, this, [this] { CommitChangesBtnClick(false); });

    ResultPnl = named(new QFrame(this), "ResultPnl");
    Outer->addWidget(ResultPnl, 1);
    auto* RL = new QVBoxLayout(ResultPnl);
    RL->setContentsMargins(0, 0, 0, 0);
    ResultVT = named(new QTreeView(ResultPnl), "ResultVT");
    ResultVT->setModel(FResults.get());
    ResultVT->setItemDelegate(new TGlobalSearchDelegate(*this));
    // Without tracking, mouse moves would arrive only while a button is held, and the item hints
    // need them all the time.
    ResultVT->setMouseTracking(true);
    // Results are opened, never edited in place (the focused cell is drawn
    // highlighted like the rest of its row).
    ResultVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ResultVT->viewport()->installEventFilter(this);
    ResultVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ResultVT->setRootIsDecorated(false);
    ResultVT->setUniformRowHeights(true);
    // The view's own sorting is off because the two header connections below decide which of the
    // two ways of sorting applies.
    ResultVT->setSortingEnabled(false);
    ResultVT->header()->setSectionsClickable(true);
    ResultVT->header()->setSortIndicatorShown(true);
    // The header flips its sort mark on a click; the rows follow it.
    connect(ResultVT->header(), &QHeaderView::sortIndicatorChanged, this, [this](int Section, Qt::SortOrder Order) {
        if (!FSearching && !FView) FResults->sort(Section, Order);
    });
    // With a view the click sets its sort fields (Shift adds one) and the
    // rows follow them.
    connect(ResultVT->header(), &QHeaderView::sectionClicked, this, [this](int Section) {
        if (FSearching || !FView) return;
        const Qt::KeyboardModifiers Keys = QApplication::keyboardModifiers();
        // The call takes Ctrl as the key that adds a sort field, so Shift is handed over as Ctrl,
        // and other keys count as none.
        ApplyHeaderClick(ResultVT, *FView, Section, (Keys & Qt::ShiftModifier) ? Qt::ControlModifier : Qt::NoModifier,
                         false);
    });
    ResFieldsPM = new QMenu(this);
    ResFieldsPM->setObjectName(QStringLiteral("ResFieldsPM"));
    ResultVT->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ResultVT->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        ResFieldsPMPopup();
        ResFieldsPM->popup(ResultVT->header()->mapToGlobal(At));
    });
    // The results' pop-up menu: open, print, print the list, delete.
    ResultsPM = new QMenu(this);
    ResultsPM->setObjectName(QStringLiteral("ResultsPM"));
    OpenMI = ResultsPM->addAction(QString(), this, [this] { DetailsBtnClick(); });
    OpenMI->setObjectName(QStringLiteral("OpenMI"));
    PrintMI = ResultsPM->addAction(QString(), this, [this] { PrintMIClick(); });
    PrintMI->setObjectName(QStringLiteral("PrintMI"));
    PrintListMI = ResultsPM->addAction(QString(), this, [this] { PrintListMIClick(); });
    PrintListMI->setObjectName(QStringLiteral("PrintListMI"));
    ResultsPM->addSeparator();
    DeleteMI = ResultsPM->addAction(QString(), this, [this] { DeleteMIClick(false); });
    DeleteMI->setObjectName(QStringLiteral("DeleteMI"));
    RestoreMI = ResultsPM->addAction(QString(), this, [this] { RestoreMIClick(); });
    RestoreMI->setObjectName(QStringLiteral("RestoreMI"));
    SendMailMI = ResultsPM->addAction(QString(), this, [this] { SendMailMIClick(); });
    SendMailMI->setObjectName(QStringLiteral("SendMailMI"));
    ResultVT->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ResultVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        // The entries' states depend on the selection, so they are set just before the menu opens.
        ResultsPMPopup();
        ResultsPM->popup(ResultVT->viewport()->mapToGlobal(At));
    });
    RL->addWidget(ResultVT, 1);
    auto* Bottom = new QHBoxLayout;
    RL->addLayout(Bottom);
    ResultSB = named(new QStatusBar(ResultPnl), "ResultSB");
    ResultSB->setSizeGripEnabled(false);
    ResultLbl = named(new QLabel(ResultSB), "ResultLbl");
    ResultSB->addWidget(ResultLbl, 1);
    DetailsBtn = named(new QPushButton(ResultPnl), "DetailsBtn");
    GoToItemBtn = named(new QPushButton(ResultPnl), "GoToItemBtn");
    DetailsBtn->setEnabled(false);
    GoToItemBtn->setEnabled(false);
    Bottom->addWidget(ResultSB, 1);
    Bottom->addWidget(DetailsBtn);
    Bottom->addWidget(GoToItemBtn);
    ResultPnl->hide();

    WaitTMR = new QTimer(this);
    WaitTMR->setObjectName(QStringLiteral("WaitTMR"));
    // Twice a second the line gets a new number of dots. The clock is counted in half seconds and
    // divided by 4, so the rest runs through 0, 1, 2 and 3 dots and starts again.
    WaitTMR->setInterval(500);
    connect(WaitTMR, &QTimer::timeout, this, [this] {
        ResultLbl->setText(GetLangStr(8507) + QString(int((QDateTime::currentMSecsSinceEpoch() / 500) % 4), u'.'));
    });

    // Must come before ApplyTexts and TimeCBClick, which use the submenus and the two date entries
    // made here.
    BuildFieldsMenu();

    // The activated signal comes only from a choice by the user. Code that sets the index itself,
    // such as ResetQuery, has to call the handler as well.
    connect(ModulesCB, &QComboBox::activated, this, [this] { ModulesCBChange(); });
    connect(TimeCB, &QCheckBox::clicked, this, [this] { TimeCBClick(); });
    connect(TimeFieldCB, &QComboBox::activated, this, [this] { TimeFieldCBChange(); });
    // The two dates push each other so that From is never after To. If To is the 5th and From is
    // set to the 10th, To moves to the 10th; the other handler then finds nothing to correct and
    // the exchange ends.
    connect(FromDTP, &QDateEdit::dateChanged, this, [this](QDate D) {
        if (ToDTP->date() < D) ToDTP->setDate(D);
    });
    connect(ToDTP, &QDateEdit::dateChanged, this, [this](QDate D) {
        if (FromDTP->date() > D) FromDTP->setDate(D);
    });
    connect(FindBtn, &QPushButton::clicked, this, [this] { FindBtnClick(); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
    connect(NewBtn, &QPushButton::clicked, this, [this] { NewBtnClick(); });
    connect(SearchForCB, &QComboBox::editTextChanged, this, [this] { SearchForCBChange(); });
    connect(SearchPC, &QTabWidget::currentChanged, this, [this] { SearchPCChange(); });
    connect(ResultVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateResultButtons(); });
    connect(ResultVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateResultButtons(); });
    connect(DetailsBtn, &QPushButton::clicked, this, [this] { DetailsBtnClick(); });
    connect(GoToItemBtn, &QPushButton::clicked, this, [this] { GoToItemBtnClick(); });
    connect(ResultVT, &QTreeView::doubleClicked, this, [this] { DetailsBtnClick(); });

    // Creation: the contact field definitions, the recent lists, the pickers.
    if (TDatabase* DB = MainDatabase()) FContactFields = std::make_unique<TContactFieldList>(*DB, false);
    CreateResultViews();
    FillRecent(SearchForCB, Settings::Search::SearchHistory.Get());
    FillRecent(ReplaceToCB, Settings::Search::SearchReplaceHistory.Get());
    FromDTP->setDate(QDate::currentDate());
    ToDTP->setDate(QDate::currentDate());
    ApplyTexts();
    RefillModules();
    FillSearchIn(0);
    TimeFieldCB->setCurrentIndex(0);
    // Brings the date controls in line with the unticked box, since no click has happened yet.
    TimeCBClick();
    MoveSharedOptions();

    // A default size first; stored bounds replace it when there are valid ones, fitted to the
    // screen in case the screens have changed.
    resize(800, 600);
    const QRect Bounds = Settings::Layout::WindowBounds(QStringLiteral("AdvSearch"));
    if (Bounds.isValid()) setGeometry(FitRectToScreen(Bounds));
}

// An exception leaving a destructor would end the program, so a failure to store the columns is
// only logged.
TGlobalSearchFrm::~TGlobalSearchFrm() {
    try {
        SaveResultColumns();
    } catch (const std::exception& E) {
        qWarning("The result columns were not stored: %s", E.what());
    }
    // The rows are emptied while the item lists still exist. The lists are members and go only
    // after this body has run.
    FResults->Clear();
    if (TGlobalSearchMail* Mail = GlobalSearchMail()) Mail->ClearResults();
    // Cleared only if it still names this window; FreeGlobalSearch may have let go of it earlier
    // and a newer window may be open.
    if (GlobalSearchFrm == this) GlobalSearchFrm = nullptr;
}

// Sets the language-dependent texts, once at creation and again on each change of language. It
// must not alter the query, so lists keep their positions through SetLines.
void TGlobalSearchFrm::ApplyTexts() {
    setWindowTitle(GetLangStr(8500));
    if (auto* L = findChild<QLabel*>(QStringLiteral("ModulesLbl"))) L->setText(GetLangStr(581));
    InclDeletedCB->setText(GetLangStr(8502));
    InclPrivateCB->setText(GetLangStr(5006));
    SearchPC->setTabText(0, GetLangStr(1404));
    SearchPC->setTabText(1, GetLangStr(880));
    SearchPC->setTabText(2, GetLangStr(8564));
    SearchForLbl->setText(GetLangStr(8544));
    SearchInLbl->setText(GetLangStr(8545));
    if (auto* L = findChild<QLabel*>(QStringLiteral("ReplaceToLbl"))) L->setText(GetLangStr(504));
    MatchWordCB->setText(GetLangStr(522));
    MatchCaseCB->setText(GetLangStr(523));
    TimeCB->setText(GetLangStr(8513));
    SetLines(TimeFieldCB, LangLines(8516));
    if (auto* L = findChild<QLabel*>(QStringLiteral("FromLbl"))) L->setText(GetLangStr(1754));
    if (auto* L = findChild<QLabel*>(QStringLiteral("ToLbl"))) L->setText(GetLangStr(1755));
    MatchAllRB->setText(GetLangStr(8511));
    MatchAnyRB->setText(GetLangStr(8512));
    FindBtn->setText(GetLangStr(8503));
    StopBtn->setText(GetLangStr(8504));
    NewBtn->setText(GetLangStr(8505));
    SaveQryBtn->setText(GetLangStr(8509));
    LoadQryBtn->setText(GetLangStr(8510));
    ReplaceBtn->setText(GetLangStr(8503));
    ReplaceSelBtn->setText(GetLangStr(510));
    ReplaceAllBtn->setText(GetLangStr(511));
    DetailsBtn->setText(GetLangStr(20));
    OpenMI->setText(GetLangStr(20));
    PrintListMI->setText(GetLangStr(8506));
    PrintMI->setText(GetLangStr(8900));
    DeleteMI->setText(GetLangStr(13));
    RestoreMI->setText(GetLangStr(180));
    SendMailMI->setText(GetLangStr(204));
    GoToItemBtn->setText(GetLangStr(8508));
    ScheduleFieldsMI->setTitle(GetLangStr(8517));
    ToDoFieldsMI->setTitle(GetLangStr(8518));
    NoteFieldsMI->setTitle(GetLangStr(8519));
    ContactFieldsMI->setTitle(GetLangStr(8520));
    MailFieldsMI->setTitle(GetLangStr(8521));
    PassFieldsMI->setTitle(GetLangStr(8523));
    CommonFieldsMI->setTitle(GetLangStr(8522));
    // Entries carry the negated text number, so -208 leads to text 208. Entries with 0 have no
    // text number, and those from 10000 up are the user's own fields, whose names are not
    // translated.
    for (QAction* A : FieldsPM->findChildren<QAction*>()) {
        const int TextID = -A->property("TextId").toInt();
        if (TextID > 0 && A->data().toInt() < 10000) A->setText(GetLangStr(TextID));
    }
    if (FView) {
        // The captions follow the language; the columns stay.
        BuildResultColumns();
    } else {
        FResults->SetHeaders({GetLangStr(2800), GetLangStr(1902), GetLangStr(2801), GetLangStr(406)});
    }
}

// Creates the fixed entries only. Entries that depend on the views and on the user's own fields
// are added by FieldsPMPopup, each time the menu is about to open.
void TGlobalSearchFrm::BuildFieldsMenu() {
    FieldsPM = new QMenu(this);
    FieldsPM->setObjectName(QStringLiteral("FieldsPM"));
    const auto sub = [this](const char* Name) {
        QMenu* M = FieldsPM->addMenu(QString());
        M->setObjectName(QLatin1String(Name));
        M->menuAction()->setObjectName(QLatin1String(Name));
        return M;
    };
    const auto add = [this](QMenu* M, const TFieldEntry& E) {
        QAction* A = M->addAction(GetLangStr(E.TextID));
        A->setObjectName(QLatin1String(E.Name));
        A->setData(E.FieldID);
        A->setProperty("TextId", -E.TextID);
        A->setCheckable(true);
        connect(A, &QAction::triggered, this, [this, A] { FieldsMIClick(A); });
        return A;
    };
    ScheduleFieldsMI = sub("ScheduleFieldsMI");
    // Only the first entry of the events is fixed; FieldsPMPopup deletes and rebuilds everything
    // after it.
    add(ScheduleFieldsMI, {"SchAllFieldsMI", 200, 208});
    ToDoFieldsMI = sub("ToDoFieldsMI");
    for (const TFieldEntry& E : ToDoEntries) add(ToDoFieldsMI, E);
    NoteFieldsMI = sub("NoteFieldsMI");
    for (const TFieldEntry& E : NoteEntries) add(NoteFieldsMI, E);
    ContactFieldsMI = sub("ContactFieldsMI");
    for (const TFieldEntry& E : ContactEntries) add(ContactFieldsMI, E);
    MailFieldsMI = sub("MailFieldsMI");
    for (const TFieldEntry& E : MailEntries) add(MailFieldsMI, E);
    PassFieldsMI = sub("PassFieldsMI");
    for (const TFieldEntry& E : PassEntries) add(PassFieldsMI, E);
    CommonFieldsMI = sub("CommonFieldsMI");
    for (const TFieldEntry& E : CommonEntries) add(CommonFieldsMI, E);
    // Kept as members because TimeFilterChanged switches them on and off. They belong to the fixed
    // entries, so the pointers outlive each rebuild of the menu.
    CmCreatedMI = FieldEntry(1003);
    CmLastChangedMI = FieldEntry(1008);
    connect(FieldsPM, &QMenu::aboutToShow, this, [this] { FieldsPMPopup(); });
    // The dynamic entries exist before the menu first opens (saved queries
    // rebuild their rows through them).
    FieldsPMPopup();
}

// Finds the entry of a field in any submenu, or null. Actions that open a submenu are passed over,
// and an entry without data does not count as field 0. Results for the user's own fields and the
// event columns must not be kept, as FieldsPMPopup deletes those entries.
QAction* TGlobalSearchFrm::FieldEntry(int FieldID) const {
    for (QAction* A : FieldsPM->findChildren<QAction*>())
        if (!A->menu() && A->data().toInt() == FieldID && A->data().isValid()) return A;
    return nullptr;
}

// Rebuilds the changeable entries so that they match the present views and user fields, then ticks
// the field of the active row. Rows store field ids and not actions, which is why the old actions
// can be deleted here.
void TGlobalSearchFrm::FieldsPMPopup() {
    // Events: the first entry, then the columns of the events view.
    const QList<QAction*> Events = ScheduleFieldsMI->actions();
    // Starts at 1 to spare the fixed entry. The list is a copy, so removing actions does not
    // disturb the loop.
    for (int i = 1; i < Events.size(); ++i) {
        ScheduleFieldsMI->removeAction(Events[i]);
        delete Events[i];
    }
    // The views are made on demand. If there is still none afterwards, the fixed list of event
    // columns is used instead.
    if (!FTasksView) CreateResultViews();
    const auto addEvent = [&](const QString& Caption, int FieldID) {
        QAction* A = ScheduleFieldsMI->addAction(Caption);
        A->setData(FieldID);
        A->setProperty("TextId", 0);
        A->setCheckable(true);
        connect(A, &QAction::triggered, this, [this, A] { FieldsMIClick(A); });
    };
    bool FromView = false;
    if (FTasksView)
        for (qsizetype i = 0; i < FTasksView->Fields().Count(); ++i) {
            const qint32 ID = FTasksView->Fields().Get(i)->idField();
            // 200 is the fixed entry for all fields, so the columns start at 201; ids outside the
            // group are not event fields.
            if (ID < 201 || ID > 299) continue;
            QString Name = FTasksView->GetFieldName(ID);
            if (Name.isEmpty()) Name = FTasksView->Fields().Get(i)->Name();
            addEvent(Name, ID);
            FromView = true;
        }
    if (!FromView)
        for (const TFieldEntry& E : EventEntries) addEvent(GetLangStr(E.TextID), E.FieldID);
    // Entries of the user's own fields, made afresh.
    for (QMenu* M : {ContactFieldsMI, ToDoFieldsMI, PassFieldsMI})
        for (QAction* A : M->actions())
            if (A->data().toInt() > 10000) {
                M->removeAction(A);
                delete A;
            }
    if (FContactFields) {
        FContactFields->LoadEnabled();
        const QList<QAction*> Now = ContactFieldsMI->actions();
        QAction* Before = Now.value(3);
        // Runs from the last field to the first, each one inserted before the one just added,
        // which keeps the original order: with fields A and B, B goes in first and A then lands
        // before it. They end up before the fourth fixed entry. Should that entry be absent,
        // Before is null and the actions are appended.
        for (qsizetype i = FContactFields->EnabledCount() - 1; i >= 0; --i) {
            TContactField* F = FContactFields->Get(i);
            auto* A = new QAction(F->GetName(), ContactFieldsMI);
            // The offset keeps own fields apart from the built-in ids: field 12 becomes 10012.
            // FieldsMIClick takes the 10000 off again to find the field's values.
            A->setData(10000 + F->idField());
            A->setProperty("TextId", -int(F->GetFieldType()));
            A->setProperty("FieldType", int(F->GetFieldType()));
            A->setCheckable(true);
            connect(A, &QAction::triggered, this, [this, A] { FieldsMIClick(A); });
            ContactFieldsMI->insertAction(Before, A);
            Before = A;
        }
    }
    // The to-dos' and password entries' own fields: the columns of their
    // views above 3100, from the last to the first at a fixed place.
    if (!FToDosView || !FPassView) CreateResultViews();
    const auto viewFields = [this](QMenu* Menu, TView* View, int Position) {
        if (!View) return;
        const QList<QAction*> Now = Menu->actions();
        QAction* Before = Now.value(Position);
        for (qsizetype i = View->Fields().Count() - 1; i >= 0; --i) {
            const TField* F = View->Fields().Get(i);
            if (F->idField() <= 3100) continue;
            QString Name = View->GetFieldName(F->idField());
            if (Name.isEmpty()) Name = F->Name();
            auto* A = new QAction(Name, Menu);
            // These entries carry no FieldType. FieldsMIClick therefore reads -1, and KindOf
            // treats the field as plain text.
            A->setData(10000 + F->idField());
            A->setProperty("TextId", 0);
            A->setCheckable(true);
            connect(A, &QAction::triggered, this, [this, A] { FieldsMIClick(A); });
            Menu->insertAction(Before, A);
            Before = A;
        }
    };
    viewFields(ToDoFieldsMI, FToDosView.get(), 12);
    viewFields(PassFieldsMI, FPassView.get(), 5);
    // Without an active row, -1 matches no entry and nothing is ticked. A row without a field
    // gives 0, which also matches none.
    const int Active = FActivePanel ? RowField(FActivePanel) : -1;
    for (QAction* A : FieldsPM->findChildren<QAction*>()) {
        if (A->menu()) continue;
        A->setChecked(A->data().isValid() && A->data().toInt() == Active);
    }
}

// --- Condition rows ----------------------------------------------------------------

int TGlobalSearchFrm::RowField(const QFrame* Row) {
    // The field id is kept in the row's Tag property. 0 means that no field has been chosen yet,
    // or that there is no row.
    return Row ? Row->property("Tag").toInt() : 0;
}

// The position in the row's own operator list. 0 stands both for the first operator and for a row
// without an operator list, so the caller has to know the kind of the field.
int TGlobalSearchFrm::RowOperator(const QFrame* Row) {
    auto* Cond = qobject_cast<QComboBox*>(RowChild(Row, "Cond"));
    return Cond ? Cond->currentIndex() : 0;
}

// Turns a position in a priority list into a picture by way of the priority level. In a list of
// seven the levels run from 3 down to -3. In a list of five they are 3, 2, 0, -1 and -2, so from
// the third entry on the level is one lower than in the longer list.
int TGlobalSearchFrm::PriorityEntryImage(int Entry, int Count) {
    if (Entry < 0 || Entry >= Count) return -1;
    return PriorityImageIndex(Count == 5 && Entry > 1 ? 2 - Entry : 3 - Entry);
}

void TGlobalSearchFrm::PriorityComboDrawItem(QComboBox* List) {
    TImageList* Images = MainImageList(TMainImageList::TableIL);
    if (!List || !Images) return;
    // A blank picture keeps the texts of the normal entries in line with the others.
    QPixmap Blank(Images->Size());
    Blank.fill(Qt::transparent);
    for (int k = 0; k < List->count(); ++k) {
        const int Image = PriorityEntryImage(k, List->count());
        List->setItemIcon(k, QIcon(Image >= 0 && Image < Images->Count() ? Images->Pixmap(Image) : Blank));
    }
}

// Decides which operator list and value control a row gets. Own fields go by their declared type
// and are handled first; the rest go by id, so 702 gives ckAttachments and 707 gives ckDate.
// Whatever is named nowhere is searched as text.
TGlobalSearchFrm::TCondKind TGlobalSearchFrm::KindOf(int FieldID, int FieldType, bool HasIMAPAccount) {
    if (FieldID > 10000 && FieldType >= 0) {
        switch (FieldType) {
        case ftDate: return ckDate;
        case ftCheckBox: return ckYesNo;
        case ftComboBox:
        case ftYesNo: return ckFieldList;
        case ftCheckList: return ckCheckList;
        default: return ckText;
        }
    }
    // With an IMAP account the mail body gets a kind of its own with fewer operators. Without one
    // it falls through to plain text.
    if (FieldID == 799 && HasIMAPAccount) return ckMailBody;
    if (InList(FieldID, {92, 209, 309, 509, 606, 702, 1006})) return ckAttachments;
    if (InList(FieldID, {98, 216, 217, 281, 282, 316, 317})) return ckYesNo;
    if (InList(FieldID, {202, 302, 701})) return ckPriority;
    if (InList(FieldID, {203, 303, 714})) return ckCategory;
    if (InList(FieldID, {204, 205, 304, 305, 707, 1003, 1008})) return ckDate;
    if (InList(FieldID, {207, 307})) return ckCompletion;
    if (InList(FieldID, {210, 310})) return ckStatus;
    if (FieldID == 703) return ckMailStatus;
    if (FieldID == 709) return ckSize;
    if (FieldID == 711) return ckAccount;
    return ckText;
}

// Makes a row with only its field button in use. The operator, the value and the two small buttons
// appear once FieldsMIClick has given it a field. The row height is taken once from the module
// list and then used for all rows.
QFrame* TGlobalSearchFrm::CreateConditionRow() {
    if (CondHeight == 0) CondHeight = ModulesCB->sizeHint().height() + 3;
    auto* Row = new QFrame;
    Row->setObjectName(QStringLiteral("ConditionRow"));
    Row->setProperty("Tag", 0);
    Row->setFixedHeight(CondHeight);
    Row->setMinimumWidth(RowWidth);
    Row->setAutoFillBackground(true);
    Row->setBackgroundRole(QPalette::Base);
    Row->installEventFilter(this);
    auto* L = new QHBoxLayout(Row);
    L->setContentsMargins(1, 0, 1, 0);
    L->setSpacing(2);
    auto* Field = new QPushButton(GetLangStr(8541), Row);
    Field->setObjectName(QStringLiteral("FieldBtn"));
    Field->setProperty("Tag", -8541);
    Field->setFixedWidth(160);
    Field->setFixedHeight(CondHeight - 1);
    // Right-to-left layout is used here only to put the arrow to the right of the caption.
    Field->setLayoutDirection(Qt::RightToLeft);
    Field->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    L->addWidget(Field);
    L->addStretch(1);
    auto* Add = new QToolButton(Row);
    Add->setObjectName(QStringLiteral("AddCondBtn"));
    Add->setText(QStringLiteral("+"));
    auto* Remove = new QToolButton(Row);
    Remove->setObjectName(QStringLiteral("RemoveCondBtn"));
    Remove->setText(QStringLiteral("-"));
    for (QToolButton* B : {Add, Remove}) {
        B->setFixedSize(CondHeight - 1, CondHeight - 1);
        B->hide();
        L->addWidget(B);
    }
    // The lambdas hold the row's address. That is sound because the buttons are children of the
    // row, so the connections end when it is deleted.
    connect(Field, &QPushButton::clicked, this, [this, Row] { FieldBtnClick(Row); });
    connect(Add, &QToolButton::clicked, this, [this, Row] { AddCondBtnClick(Row); });
    connect(Remove, &QToolButton::clicked, this, [this, Row] { RemoveCondBtnClick(Row); });
    return Row;
}

// Keeps FRows and the layout in the same order: the index counts in both alike. An index out of
// range is moved to the nearest end.
QFrame* TGlobalSearchFrm::InsertConditionRow(int Index) {
    Index = std::clamp(Index, 0, int(FRows.size()));
    QFrame* Row = CreateConditionRow();
    Row->setParent(FRowsHost);
    FRowsLayout->insertWidget(Index, Row);
    FRows.insert(FRows.begin() + Index, Row);
    Row->show();
    UpdateCondButtons();
    return Row;
}

// Takes the row out of FRows and out of FActivePanel at once, so no later call can reach it. The
// caller must see to it that one row remains where that is needed, since this method may remove
// the last one.
void TGlobalSearchFrm::DeleteConditionRow(int Index) {
    if (Index < 0 || Index >= int(FRows.size())) return;
    QFrame* Row = FRows[size_t(Index)];
    FRows.erase(FRows.begin() + Index);
    if (FActivePanel == Row) FActivePanel = nullptr;
    FRowsLayout->removeWidget(Row);
    Row->hide();
    // Deleted later, because the call can come from the click of a button that sits in this very
    // row.
    Row->deleteLater();
    UpdateCondButtons();
}

void TGlobalSearchFrm::AddCondBtnClick(QFrame* Row) {
    const auto It = std::find(FRows.begin(), FRows.end(), Row);
    if (It == FRows.end()) return;
    QFrame* New = InsertConditionRow(int(It - FRows.begin()) + 1);
    // The new row becomes the active one, so a field picked next goes to it and not to the row
    // above.
    FActivePanel = New;
    if (QWidget* F = RowChild(New, "FieldBtn")) F->setFocus();
    // The + of the clicked row goes off; UpdateCondButtons switches it on again once that row is
    // the last.
    if (QWidget* Add = RowChild(Row, "AddCondBtn")) Add->setEnabled(false);
}

void TGlobalSearchFrm::RemoveCondBtnClick(QFrame* Row) {
    const auto It = std::find(FRows.begin(), FRows.end(), Row);
    if (It != FRows.end()) DeleteConditionRow(int(It - FRows.begin()));
}

// A single row cannot be removed, so its - is off; with two rows the first gets it back. The last
// row can always add another.
void TGlobalSearchFrm::UpdateCondButtons() {
    if (FRows.empty()) return;
    if (QWidget* R = RowChild(FRows.front(), "RemoveCondBtn")) R->setEnabled(FRows.size() > 1);
    if (QWidget* A = RowChild(FRows.back(), "AddCondBtn")) A->setEnabled(true);
}

// Limits the value control to what is left beside the two small buttons. With a row of 500, a
// value starting at 270 and a row height of 28 this is 500 - 270 - 56 - 2 = 172. A result not
// above the control's minimum width is ignored, as a maximum below the minimum makes no sense.
void TGlobalSearchFrm::ConditionRowResize(QFrame* Row) {
    QWidget* Value = RowChild(Row, "CondValue");
    if (!Value) return;
    const int W = Row->contentsRect().width() - Value->x() - 2 * CondHeight - 2;
    if (W > Value->minimumWidth()) Value->setMaximumWidth(W);
}

// The menu does not know which row opened it, so the row is noted before the menu shows, and
// FieldsMIClick then works on that one.
void TGlobalSearchFrm::FieldBtnClick(QFrame* Row) {
    FActivePanel = Row;
    QWidget* B = RowChild(Row, "FieldBtn");
    if (!B) return;
    FieldsPM->popup(B->mapToGlobal(QPoint(0, B->height())));
}

// The first two operators need no file name, so the edit is hidden, and emptied so that no unseen
// text takes part in the search. From the third operator on it shows again.
void TGlobalSearchFrm::AttachOperatorChange(QFrame* Row) {
    auto* Value = qobject_cast<QLineEdit*>(RowChild(Row, "CondValue"));
    if (!Value) return;
    const bool Named = RowOperator(Row) >= 2;
    if (!Named) Value->clear();
    Value->setVisible(Named);
}

// Gives the active row the field of a menu entry: the old operator and value are removed, the
// field is noted in the row, and new controls are made for its kind. RelabelCondition uses the
// same path to rebuild a row in another language.
void TGlobalSearchFrm::FieldsMIClick(QAction* Entry) {
    QFrame* Row = FActivePanel;
    if (!Row || !Entry) return;
    auto* RowLayout = static_cast<QHBoxLayout*>(Row->layout());
    // The old operator and value go; a typed text is kept.
    QString Kept;
    // Deleted at once and not later: the new controls get the same names, and RowChild could
    // otherwise find the old ones.
    if (QWidget* Cond = RowChild(Row, "Cond")) delete Cond;
    if (QWidget* Value = RowChild(Row, "CondValue")) {
        if (auto* Edit = qobject_cast<QLineEdit*>(Value)) Kept = Edit->text();
        delete Value;
    }
    // The field button and the row take the entry.
    const int FieldID = Entry->data().toInt();
    const int FieldType = Entry->property("FieldType").isValid() ? Entry->property("FieldType").toInt() : -1;
    auto* Field = static_cast<QPushButton*>(RowChild(Row, "FieldBtn"));
    QString Caption = Entry->text();
    // Long names of own fields are cut so that they fit the button of fixed width: 19 characters
    // and three dots make 22.
    if (FieldID > 10000 && Caption.size() > 22) Caption = Caption.left(19) + QStringLiteral("...");
    Field->setText(Caption);
    Field->setProperty("Tag", Entry->property("TextId"));
    Row->setProperty("Tag", FieldID);
    Row->setProperty("FieldType", FieldType);

    // The operator list and value control of the kind.
    const TCondKind Kind = KindOf(FieldID, FieldType, FHasIMAPAccount);
    QComboBox* Cond = nullptr;
    QWidget* Value = nullptr;
    const auto makeCond = [&](const QStringList& Lines, int Width) {
        Cond = new QComboBox(Row);
        Cond->setObjectName(QStringLiteral("Cond"));
        Cond->addItems(Lines);
        Cond->setFixedWidth(Width);
    };
    const auto makeList = [&](const QStringList& Lines, int MinWidth) {
        auto* L = new QComboBox(Row);
        L->addItems(Lines);
        L->setMinimumWidth(MinWidth);
        Value = L;
        return L;
    };
    const auto makeEdit = [&] {
        auto* E = new QLineEdit(Row);
        E->setTextMargins(4, 2, 0, 0);
        E->setMinimumWidth(90);
        E->setText(Kept);
        Value = E;
    };
    switch (Kind) {
    case ckText:
        makeCond(LangLines(8537), 100);
        makeEdit();
        Cond->setCurrentIndex(2);
        break;
    case ckMailBody: {
        QStringList L = LangLines(8537);
        // The first two text operators are left out for this kind, so position 0 here is the
        // operator at position 2 of the text list. Code that reads RowOperator has to allow for
        // that.
        L = L.mid(2);
        makeCond(L, 100);
        makeEdit();
        Cond->setCurrentIndex(0);
        break;
    }
    case ckAttachments:
        makeCond(LangLines(8562), 100);
        makeEdit();
        Cond->setCurrentIndex(2);
        // Connected after the operator has been set, so the handler does not run during the setup.
        // The preset operator is the third, which shows the edit.
        connect(Cond, &QComboBox::currentIndexChanged, this, [this, Row] { AttachOperatorChange(Row); });
        break;
    case ckYesNo: makeList(LangLines(8560), 100)->setCurrentIndex(0); break;
    case ckPriority: {
        makeCond(LangLines(8561), 80);
        QComboBox* L = makeList(LangLines(865), 150);
        // Mail has a shorter list: the last entry goes and then the third. The old fourth entry
        // moves up to index 2, so both branches preselect the same entry.
        if (FieldID == 701) {
            L->removeItem(L->count() - 1);
            L->removeItem(2);
            L->setCurrentIndex(2);
        } else {
            L->setCurrentIndex(3);
        }
        L->setObjectName(QStringLiteral("PriorityList"));
        // Called after the entries have been removed, because PriorityEntryImage chooses by the
        // final number of entries.
        PriorityComboDrawItem(L);
        break;
    }
    case ckCategory: {
        makeCond(LangLines(8561), 80);
        auto* L = new QComboBox(Row);
        L->setMinimumWidth(150);
        if (TDatabase* DB = MainDatabase()) {
            // The category list is loaded for the first such row and used again for later ones.
            if (!FCategories) FCategories = std::make_unique<TCategoryList>(*DB);
            FillCategoryList(*FCategories, L, 0, false);
        }
        L->setCurrentIndex(0);
        Value = L;
        break;
    }
    case ckDate: {
        makeCond(LangLines(8538), 80);
        auto* D = new QDateEdit(QDate::currentDate(), Row);
        D->setCalendarPopup(true);
        D->setMinimumWidth(110);
        Value = D;
        Cond->setCurrentIndex(0);
        break;
    }
    case ckCompletion:
        makeCond({QStringLiteral("="), QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<"),
                  QStringLiteral(">")},
                 40);
        makeList(LangLines(8540), 90)->setCurrentIndex(0);
        break;
    case ckStatus:
        makeCond(LangLines(8561), 80);
        makeList(LangLines(8539), 100)->setCurrentIndex(0);
        break;
    case ckMailStatus:
        makeCond(LangLines(8561), 80);
        makeList(LangLines(8563), 100)->setCurrentIndex(0);
        break;
    case ckSize: {
        makeCond(LangLines(8567), 90);
        auto* S = new QSpinBox(Row);
        S->setRange(0, 100000000);
        S->setValue(0);
        S->setMinimumWidth(90);
        Value = S;
        break;
    }
    case ckAccount: {
        makeCond(LangLines(8561), 80);
        auto* L = new QComboBox(Row);
        L->setMinimumWidth(150);
        FillMailAccountCombo(L, 0);
        // With no account in the list there is nothing to select, hence -1.
        L->setCurrentIndex(L->count() > 0 ? 0 : -1);
        Value = L;
        break;
    }
    case ckFieldList: {
        makeCond(LangLines(8561), 80);
        // Stays empty when the field definitions are not loaded or the field no longer exists; the
        // list then has no selection.
        QStringList Values;
        if (FContactFields)
            if (TContactField* F = FContactFields->FindField(FieldID - 10000)) Values = F->Values();
        makeList(Values, 100)->setCurrentIndex(Values.isEmpty() ? -1 : 0);
        break;
    }
    // Gets neither an operator nor a value; the row shows only its field and the small buttons.
    case ckCheckList: break;
    }
    // Place 0 is the field button. The operator goes to 1 and the value behind it; a kind without
    // an operator, such as ckYesNo, puts its value at 1.
    int At = 1;
    if (Cond) RowLayout->insertWidget(At++, Cond);
    if (Value) {
        Value->setObjectName(QStringLiteral("CondValue"));
        RowLayout->insertWidget(At, Value, 1);
        // Widgets added to a row that is already visible stay hidden until they are shown.
        Value->show();
    }
    if (Cond) Cond->show();
    if (QWidget* A = RowChild(Row, "AddCondBtn")) A->show();
    if (QWidget* R = RowChild(Row, "RemoveCondBtn")) R->show();
    UpdateCondButtons();
    ConditionRowResize(Row);
}

// --- Module choice, time filter, pages ------------------------------------------------

int TGlobalSearchFrm::SelectedModule() const {
    // The first entry stands for all modules and gives 0, as does an empty list.
    return ModulesCB->currentIndex() <= 0 ? 0 : ModulesCB->currentData().toInt();
}

void TGlobalSearchFrm::RefillModules() {
    // Read before the list is refilled, so that the same module can be selected again even if its
    // position has changed.
    const int Number = SelectedModule();
    const QSignalBlocker B(ModulesCB);
    FillModuleCombo(ModulesCB);
    // Mail is offered only while the mail part answers the search.
    if (!GlobalSearchMail()) {
        const int At = ModulesCB->findData(int(smMail));
        if (At > 0) ModulesCB->removeItem(At);
    }
    const int At = Number == 0 ? 0 : ModulesCB->findData(Number);
    // A module that is no longer offered is not found, and the selection stays as the filling left
    // it.
    if (At >= 0) ModulesCB->setCurrentIndex(At);
}

void TGlobalSearchFrm::ModulesCBChange() {
    // A change of language refills lists but must not drop condition rows.
    if (FLanguageChanging) return;
    const int M = SelectedModule();
    // Runs from the end so that deleting a row does not shift those still to be looked at.
    for (int i = int(FRows.size()) - 1; i >= 0; --i) {
        const int F = RowField(FRows[size_t(i)]);
        bool Keep = M == 0 || F == 0 || (F >= 1000 && F <= 1999);
        if (M == smEvents && F >= 200 && F <= 299) Keep = true;
        if (!Keep) DeleteConditionRow(i);
    }
    if (FRows.empty()) InsertConditionRow(0);
    // The order follows the module numbers 1 to 6, so module 5 enables only the fifth menu,
    // MailFieldsMI. Module 0 enables all six.
    QMenu* Subs[] = {ScheduleFieldsMI, ToDoFieldsMI, NoteFieldsMI, ContactFieldsMI, MailFieldsMI, PassFieldsMI};
    for (int i = 0; i < 6; ++i) Subs[i]->setEnabled(M == 0 || M == i + 1);
    CommonFieldsMI->setEnabled(true);
}

// Also called directly after the box has been set by code, because the clicked signal comes only
// from the user.
void TGlobalSearchFrm::TimeCBClick() {
    const bool On = TimeCB->isChecked();
    TimeFieldCB->setEnabled(On);
    FromDTP->setEnabled(On);
    ToDTP->setEnabled(On);
    TimeFilterChanged();
}

void TGlobalSearchFrm::TimeFieldCBChange() {
    TimeFilterChanged();
}

// The time filter and a condition row must not both test the same date. The date chosen in the
// filter loses its rows and its menu entry; the first choice stands for field 1003 and the second
// for 1008. Further choices affect neither.
void TGlobalSearchFrm::TimeFilterChanged() {
    if (FLanguageChanging) return;
    // Both entries come back first, so switching the filter off, or to the other date, frees the
    // one blocked before.
    CmCreatedMI->setEnabled(true);
    CmLastChangedMI->setEnabled(true);
    if (!TimeCB->isChecked()) return;
    const int Pos = TimeFieldCB->currentIndex();
    const int Field = Pos == 0 ? 1003 : Pos == 1 ? 1008 : 0;
    if (Field == 0) return;
    for (int i = int(FRows.size()) - 1; i >= 0; --i)
        if (RowField(FRows[size_t(i)]) == Field) DeleteConditionRow(i);
    if (FRows.empty()) InsertConditionRow(0);
    (Pos == 0 ? CmCreatedMI : CmLastChangedMI)->setEnabled(false);
}

// The Replace page offers only the first three places of its own list. An index from a longer
// list, such as 3, therefore falls back to 0 there, while other pages clamp it to the last line.
void TGlobalSearchFrm::FillSearchIn(int Index) {
    QStringList L = LangLines(8543);
    if (SearchPC->currentIndex() == 2) {
        L = LangLines(8546).mid(0, 3);
        if (Index > 2) Index = 0;
    }
    const QSignalBlocker B(SearchInCB);
    SearchInCB->clear();
    SearchInCB->addItems(L);
    SearchInCB->setCurrentIndex(std::clamp(Index, 0, int(L.size()) - 1));
}

// The pages share one set of option controls, so what was typed stays when the page changes. Here
// the set moves to the current page, and the controls that page has no use for are hidden.
void TGlobalSearchFrm::MoveSharedOptions() {
    QWidget* Page = SearchPC->currentWidget();
    if (Page == AdvancedTS) {
        // The Advanced page shows the rows instead of the search text; the
        // time filter stays in reach below them.
        SharedOptions->setParent(AdvancedTS);
        static_cast<QVBoxLayout*>(AdvancedTS->layout())->addWidget(SharedOptions);
    } else {
        SharedOptions->setParent(Page);
        static_cast<QVBoxLayout*>(Page->layout())->insertWidget(0, SharedOptions);
    }
    const bool Advanced = Page == AdvancedTS;
    const bool Replace = Page == ReplaceTS;
    for (QWidget* W : {static_cast<QWidget*>(SearchForLbl), static_cast<QWidget*>(SearchForCB),
                       static_cast<QWidget*>(SearchInLbl), static_cast<QWidget*>(SearchInCB)})
        W->setVisible(!Advanced);
    MatchWordCB->setVisible(true);
    MatchCaseCB->setVisible(true);
    ReplaceToCB->setVisible(Replace);
    for (QPushButton* B : {ReplaceBtn, ReplaceSelBtn, ReplaceAllBtn}) B->setVisible(Replace);
    if (auto* L = findChild<QLabel*>(QStringLiteral("ReplaceToLbl"))) L->setVisible(Replace);
    // Changing the parent hides a widget, so it has to be shown again.
    SharedOptions->show();
}

void TGlobalSearchFrm::SearchPCChange() {
    const int Page = SearchPC->currentIndex();
    // Results are dropped only on entering or leaving the Replace page: going from 0 to 1 keeps
    // them, going from 1 to 2 clears them. FLastPage is needed because the signal reports only the
    // new page.
    if ((Page == 2) != (FLastPage == 2)) ClearResults();
    FillSearchIn(SearchInCB->currentIndex());
    MoveSharedOptions();
    FLastPage = Page;
}

void TGlobalSearchFrm::SearchForCBChange() {
    ReplaceBtn->setEnabled(!SearchForCB->currentText().isEmpty());
}

// --- Query state ------------------------------------------------------------------

void TGlobalSearchFrm::ResetQuery() {
    // Starts a new query: results, options and rows return to their defaults. The box for private
    // items keeps its state.
    ClearResults();
    ScheduleFieldsMI->menuAction()->setVisible(IsModuleEnabled(itTask));
    ToDoFieldsMI->menuAction()->setVisible(IsModuleEnabled(itToDo));
    NoteFieldsMI->menuAction()->setVisible(IsModuleEnabled(itNote));
    ContactFieldsMI->menuAction()->setVisible(IsModuleEnabled(itContact));
    MailFieldsMI->menuAction()->setVisible(IsModuleEnabled(itMessage) && GlobalSearchMail());
    PassFieldsMI->menuAction()->setVisible(IsModuleEnabled(itPassEntry));
    SearchPC->setEnabled(true);
    SearchForCB->setEditText(QString());
    SearchInCB->setCurrentIndex(0);
    ModulesCB->setEnabled(true);
    ModulesCB->setCurrentIndex(0);
    // Setting the index by code does not send the activated signal, so the rows and submenus are
    // brought in line by hand.
    ModulesCBChange();
    InclDeletedCB->setChecked(false);
    MatchAllRB->setChecked(true);
    TimeCB->setChecked(false);
    TimeFieldCB->setCurrentIndex(0);
    TimeCBClick();
    FromDTP->setDate(QDate::currentDate());
    ToDTP->setDate(QDate::currentDate());
    // All rows go, and then one empty row is put in, so the Advanced page has a place to begin.
    for (int i = int(FRows.size()) - 1; i >= 0; --i) DeleteConditionRow(i);
    InsertConditionRow(0);
    // Decides in KindOf which operators the mail body gets. It is read anew for each new query, as
    // accounts can come and go meanwhile.
    FHasIMAPAccount = false;
    if (TDatabase* DB = MainDatabase()) {
        try {
            FHasIMAPAccount =
                DB->ReadFieldAsInteger(QStringLiteral("select idAccount from MailAccountView where InProtocol=1")) > 0;
        } catch (const std::exception&) {
            // A database without the mail tables has no IMAP account.
        }
    }
}

void TGlobalSearchFrm::ClearResults() {
    // The rows go first: they point at items owned by the mail part and by the lists reset below.
    FResults->Clear();
    if (GlobalSearchMail()) GlobalSearchMail()->ClearResults();
    FMailItems.clear();
    FTaskList.reset();
    FDeletedTaskList.reset();
    FToDoList.reset();
    FDeletedToDoList.reset();
    FNoteList.reset();
    FDeletedNoteList.reset();
    FContactList.reset();
    FContactGroups.reset();
    FCollContactList.reset();
    FDeletedContactList.reset();
    FDeletedContactGroups.reset();
    FDeletedCollContactList.reset();
    FPassEntries.reset();
    FDeletedPassEntries.reset();
    // Follows the task lists, because LoadIntoTrashList hands a pointer to these calendars to the
    // list of deleted tasks.
    FCalendars.reset();
    FNoteTrees.reset();
    FToDoListsList.reset();
    if (FResultShown) {
        ResultPnl->hide();
        FResultShown = false;
        // The height limits are lifted before the resize, which would otherwise be held within
        // them, and the new height is then fixed.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        // Without results the window can only change its width.
        const int H = MainPnl->sizeHint().height() + layout()->contentsMargins().top() +
                      layout()->contentsMargins().bottom();
        resize(width(), H);
        setFixedHeight(height());
        setMinimumWidth(500);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

// Takes the run's options from the controls and adds the texts to the recent lists. FLastSearchFor
// is the text to highlight in a note that is opened from the results.
void TGlobalSearchFrm::ReadSearchOptions() {
    FLastSearchFor.clear();
    FReplaceTo.clear();
    SearchRunFlags().MatchCase = MatchCaseCB->isChecked();
    SearchRunFlags().WholeWord = MatchWordCB->isChecked();
    // The Advanced page searches by its rows, not by this text; FindBtnClick collects the
    // highlight text from them.
    if (SearchPC->currentIndex() == 1) return;
    const QString Text = SearchForCB->currentText();
    if (SearchInCB->currentIndex() == 0 || SearchInCB->currentIndex() == 2) FLastSearchFor = Text;
    // Without case matching the text is lowered once here, so that each comparison need not do it
    // again.
    FSearchForCBText = SearchRunFlags().MatchCase ? Text : SearchLower(Text);
    if (SearchPC->currentIndex() == 2) {
        FReplaceTo = ReplaceToCB->currentText();
        AddRecent(Settings::Search::SearchReplaceHistory, FReplaceTo);
        FillRecent(ReplaceToCB, Settings::Search::SearchReplaceHistory.Get());
    }
    AddRecent(Settings::Search::SearchHistory, Text);
    FillRecent(SearchForCB, Settings::Search::SearchHistory.Get());
}

// Either a text or at least one row with a chosen field counts as a query.
bool TGlobalSearchFrm::HasQuery() const {
    if (!SearchForCB->currentText().isEmpty()) return true;
    return std::any_of(FRows.begin(), FRows.end(), [](const QFrame* R) { return RowField(R) != 0; });
}

// A failed count leaves the button off and is only logged, so the window still opens.
void TGlobalSearchFrm::UpdateLoadQryBtn() {
    bool Any = false;
    if (TDatabase* DB = MainDatabase()) {
        try {
            Any = DB->ReadFieldAsInteger(QStringLiteral("select count(*) from TemplateView where TemplateType=:P0"),
                                         qint64(ttSearch)) > 0;
        } catch (const std::exception& E) {
            qWarning("The saved queries were not counted: %s", E.what());
        }
    }
    LoadQryBtn->setEnabled(Any);
}

// Switches the controls between editing and running. Enabling Stop is what lets a run go on, since
// Stopped reads that button, so this has to be called before the search starts.
void TGlobalSearchFrm::SetSearching(bool Searching) {
    FSearching = Searching;
    for (QWidget* W : {static_cast<QWidget*>(ModulesCB), static_cast<QWidget*>(InclDeletedCB),
                       static_cast<QWidget*>(InclPrivateCB), static_cast<QWidget*>(SearchPC)})
        W->setEnabled(!Searching);
    StopBtn->setEnabled(Searching);
    FindBtn->setEnabled(!Searching);
    ReplaceBtn->setEnabled(!Searching && !SearchForCB->currentText().isEmpty());
    NewBtn->setEnabled(!Searching);
    UpdateResultButtons();
}

QList<TVexaItem*> TGlobalSearchFrm::SelectedResults() const {
    QList<TVexaItem*> R;
    for (const QModelIndex& I : ResultVT->selectionModel()->selectedRows())
        if (TVexaItem* Item = FResults->ItemAt(I)) R << Item;
    return R;
}

// Messages are judged by the mail part. For other items the list that owns them is compared by
// address with the lists of deleted items; lists not yet made are null and are skipped. The item
// must therefore still be alive and in its list.
bool TGlobalSearchFrm::IsDeletedResult(const TVexaItem* Item) const {
    if (!Item) return false;
    if (FMailItems.contains(Item))
        return GlobalSearchMail() && GlobalSearchMail()->InDeletedItems(*const_cast<TVexaItem*>(Item));
    const TVexaItemList* L = &Item->List();
    for (const TVexaItemList* D :
         {static_cast<const TVexaItemList*>(FDeletedTaskList.get()), static_cast<const TVexaItemList*>(FDeletedToDoList.get()),
          static_cast<const TVexaItemList*>(FDeletedNoteList.get()),
          static_cast<const TVexaItemList*>(FDeletedContactList.get()),
          static_cast<const TVexaItemList*>(FDeletedContactGroups.get()),
          static_cast<const TVexaItemList*>(FDeletedCollContactList.get()),
          static_cast<const TVexaItemList*>(FDeletedPassEntries.get())})
        if (D && D == L) return true;
    return false;
}

void TGlobalSearchFrm::UpdateResultButtons() {
    const bool Focused = ResultVT->currentIndex().isValid();
    const int Selected = int(ResultVT->selectionModel()->selectedRows().size());
    // Opening is limited to 15 items, as each one is opened on its own. DetailsBtnClick relies on
    // this state for its own check.
    DetailsBtn->setEnabled(Focused && Selected >= 1 && Selected <= 15);
    GoToItemBtn->setEnabled(Focused && Selected == 1);
    ReplaceSelBtn->setEnabled(Focused && Selected > 0);
    ReplaceAllBtn->setEnabled(FResults->rowCount() > 0);
}

void TGlobalSearchFrm::ResultsPMPopup() {
    UpdateResultButtons();
    OpenMI->setEnabled(DetailsBtn->isEnabled());
    DeleteMI->setEnabled(!SelectedResults().isEmpty());
    // The list prints through the report part; without it the entry is hidden.
    PrintListMI->setVisible(ShellInterface<IReportShell>() != nullptr);
    PrintListMI->setEnabled(FResults->rowCount() > 0);
    // One item prints through the report part's quick print.
    PrintMI->setVisible(ShellInterface<IReportShell>() != nullptr);
    PrintMI->setEnabled(GoToItemBtn->isEnabled());
    // Restore: a selected deleted item that is not a message. Send: a
    // selected message, or an item that is neither a group nor deleted.
    bool Deleted = false;
    bool Sendable = false;
    for (TVexaItem* Item : SelectedResults()) {
        const bool D = IsDeletedResult(Item);
        Deleted |= D && Item->ItemType() != itMessage;
        Sendable |= Item->ItemType() == itMessage || (!D && Item->ItemType() != itContGroup);
    }
    RestoreMI->setVisible(Deleted);
    SendMailMI->setEnabled(Sendable);
}

void TGlobalSearchFrm::PrintListMIClick() {
    IReportShell* Reports = ShellInterface<IReportShell>();
    if (!Reports || FResults->rowCount() == 0) return;
    // The report asks for each cell by row and column; a row without an item prints as empty text.
    Reports->TableReport(ResultVT, [this](const QModelIndex& Node, int Column) -> QString {
        TVexaItem* Item = FResults->ItemAt(Node);
        return Item ? ResultPrintText(*Item, Column) : QString();
    });
}

void TGlobalSearchFrm::DetailsBtnClick() {
    // Double clicks and the pop-up menu arrive here too, so the limits set in UpdateResultButtons
    // are enforced through the button's state.
    if (!DetailsBtn->isEnabled()) return;
    auto* Main = ShellMainWindow();
    ResultVT->setFocus();
    FAfterDetails = true;
    for (TVexaItem* Item : SelectedResults()) {
        const bool Deleted = IsDeletedResult(Item);
        const TItemType Kind = ItemTypeOfID(Item->idItem());
        // Tasks that are not deleted go to the calendar part when there is one. Deleted tasks, and
        // all other kinds, open through the main window.
        if (ICalendarShell* calendar = ShellInterface<ICalendarShell>(); Kind == itTask && calendar && !Deleted) {
            calendar->EditTask(*static_cast<TTask*>(Item), nullptr);
            continue;
        }
        if (Main)
            Main->EditItem(Item->idItem(), int(Kind), Deleted,
                           Kind == itNote ? QStringLiteral("!") + FLastSearchFor : QString(), nullptr);
    }
}

void TGlobalSearchFrm::GoToItemBtnClick() {
    TVexaItem* Item = FResults->ItemAt(ResultVT->currentIndex());
    auto* Main = ShellMainWindow();
    // Unlike opening, this goes by the focused row alone and not by the selection.
    if (!Item || !Main) return;
    if (IsDeletedResult(Item) && ItemTypeOfID(Item->idItem()) != itMessage)
        Main->SelectRecord(7, Item->idItem(), QString());
    else
        Main->SelectRecord(Item->idItem());
    // A note opens on the page where the text was found.
    if (ItemTypeOfID(Item->idItem()) == itNote && Main->ViewMode() == ItemTypeModule(itNote) && Main->ActiveForm())
        if (auto* Editor = Main->ActiveForm()->findChild<TRichEditFrame*>())
            if (const qint64 Tab = static_cast<TNote*>(Item)->SelectedTab(); Tab != 0) Editor->SelectTab(Tab);
    Main->Widget()->raise();
    Main->Widget()->activateWindow();
}

// Loads a single item and hands it to List. The result is null if the id was not among the items
// loaded, so the caller has to be ready to drop the row.
TVexaItem* LoadOneInto(TVexaItemList& List, const TGlobalSearchFrm::TListFactory& Make, qint64 ID) {
    // Some kinds' Load empties the list first, and rows point at what it
    // holds: the item comes through a list of its own and is taken over.
    const std::unique_ptr<TVexaItemList> Temp = Make();
    // Private items can be among the results, so one of them must be found again here.
    Temp->SetLoadPrivate(true);
    Temp->Load(QString::number(ID));
    TVexaItem* Found = nullptr;
    for (qsizetype i = 0; i < Temp->Count(); ++i)
        if ((*Temp)[i]->idItem() == ID) Found = (*Temp)[i];
    List.TakeItems(*Temp);
    return Found;
}

// Fetches an item that has just been moved to the trash into the matching list of deleted items,
// which is created if needed. From tells which contact list the item came from, because the item
// type alone does not separate the two. Kinds without such a list, and a missing database, give
// null.
TVexaItem* TGlobalSearchFrm::LoadIntoTrashList(TItemType Kind, qint64 ID, const TVexaItemList& From) {
    TDatabase* DB = MainDatabase();
    if (!DB) return nullptr;
    const auto into = [&](auto& Ptr, auto... Args) -> TVexaItem* {
        using T = typename std::decay_t<decltype(Ptr)>::element_type;
        if (!Ptr) Ptr = std::make_unique<T>(*DB, Args...);
        return LoadOneInto(*Ptr, [DB, Args...] { return std::unique_ptr<TVexaItemList>(std::make_unique<T>(*DB, Args...)); },
                           ID);
    };
    switch (Kind) {
    case itContact:
        return &From == FCollContactList.get() ? into(FDeletedCollContactList, false, true, true)
                                               : into(FDeletedContactList, false, false, true);
    case itContGroup: return into(FDeletedContactGroups, true, false, true);
    case itNote: return into(FDeletedNoteList, true);
    case itTask:
        // Made ahead of the call below so that the list already has its calendars when the item
        // arrives.
        if (!FDeletedTaskList) FDeletedTaskList = std::make_unique<TTaskList>(*DB, true);
        if (FCalendars) FDeletedTaskList->SetCalendars(FCalendars.get());
        return into(FDeletedTaskList, true);
    case itToDo: return into(FDeletedToDoList, true);
    case itPassEntry: return into(FDeletedPassEntries, true);
    default: return nullptr;
    }
}

// Deletes the selected items, or moves them to the trash. The checks and questions come first, so
// refusing leaves everything as it was. Then the rows to go are removed, the items are deleted,
// and the rows that stay are pointed at the copies now in the trash.
void TGlobalSearchFrm::DeleteMIClick(bool ForGood) {
    const QList<TVexaItem*> Items = SelectedResults();
    TDatabase* DB = MainDatabase();
    if (Items.isEmpty() || !DB) return;
    // One read-only item stops the whole command, before the user is asked anything. Items already
    // in the trash are not held to this.
    for (TVexaItem* Item : Items)
        if (!IsDeletedResult(Item) && Item->GetStatusReadOnly()) {
            ShowMessageBoxOwned(this, GetLangStr(215), GetLangStr(81), MB_ICONWARNING);
            return;
        }
    if (ShowMessageBoxOwned(this, GetLangStr(8501), GetLangStr(82), MB_ICONQUESTION | MB_YESNO) != IDYES) return;
    QStringList Invitations;
    for (TVexaItem* Item : Items)
        if (Item->ItemType() == itTask || Item->ItemType() == itToDo) Invitations << QString::number(Item->idItem());
    // The user can still back out here; nothing has been deleted yet.
    if (!Invitations.isEmpty() && !AskCancelInvitationsForIDs(*DB, Invitations.join(u','))) return;
    struct TTarget {
        // Noted now, together with the id, because the item that could tell them may be gone when
        // they are needed.
        TVexaItemList* List;
        qint64 ID;
        bool Trashed;
        // The row stays, showing the item in the trash.
        bool Keep;
        // What the row pointed at (compared, never read, once deleted).
        const TVexaItem* Row;
    };
    // With the trash listed, items moved there keep their rows.
    const bool KeepTrashed = !ForGood && InclDeletedCB->isChecked();
    std::vector<TTarget> Targets;
    QList<qint64> Messages;
    QList<TVexaItem*> Gone;
    // Messages moved to Deleted Items keep their rows too.
    QList<TVexaItem*> KeptMessages;
    // Sorts the items into rows that stay and rows that go. With deleted items listed, a live note
    // keeps its row and a note already in the trash loses it; Shift+Delete makes all rows go.
    for (TVexaItem* Item : Items) {
        if (ItemTypeOfID(Item->idItem()) == itMessage) {
            Messages << Item->idItem();
            if (KeepTrashed && !IsDeletedResult(Item))
                KeptMessages << Item;
            else
                Gone << Item;
            continue;
        }
        const bool Trashed = IsDeletedResult(Item);
        const bool Keep = KeepTrashed && !Trashed;
        Targets.push_back({&Item->List(), Item->idItem(), Trashed, Keep, Item});
        if (!Keep) Gone << Item;
    }
    // The lists free what they delete: the rows go first.
    FResults->Remove(Gone);
    // One write transaction covers all items that are not messages. Messages are handled by the
    // mail part afterwards.
    InWriteTransaction(*DB, false, [&] {
        for (const TTarget& T : Targets) {
            // Items already in the trash are deleted by type: the set has the bit of one type
            // number, so type 2 gives 1 shifted by 2, which is 4. Live items go through their own
            // list.
            if (T.Trashed)
                DeleteItemsOfTypes(*DB, QString::number(T.ID), TItemTypeSet(1u << unsigned(T.List->ItemType())), true);
            else
                T.List->DeleteItem(T.ID, !ForGood, true);
        }
    });
    // The kept rows point at the items as the trash now holds them; the
    // list that held them has let them go, so this comes before any paint.
    QList<TVexaItem*> Lost;
    for (const TTarget& T : Targets) {
        if (!T.Keep) continue;
        if (TVexaItem* Copy = LoadIntoTrashList(T.List->ItemType(), T.ID, *T.List))
            FResults->Repoint(T.Row, Copy);
        else
            Lost << const_cast<TVexaItem*>(T.Row);
    }
    // Items that could not be found in the trash lose their rows, which would otherwise point at
    // freed items. The old addresses serve only to find the rows.
    if (!Lost.isEmpty()) FResults->Remove(Lost);
    if (!Messages.isEmpty())
        if (TGlobalSearchMail* Mail = GlobalSearchMail()) {
            Mail->DeleteMessages(*DB, Messages, ForGood);
            QList<TVexaItem*> LostMessages;
            for (TVexaItem* Old : KeptMessages) {
                // The id is read and the item taken out of FMailItems before the reload, since the
                // old copy does not outlive it.
                const qint64 ID = Old->idItem();
                FMailItems.remove(Old);
                // The old copy is freed here: its row is pointed at the new one at once.
                if (TVexaItem* Copy = Mail->ReloadResult(*DB, ID)) {
                    FResults->Repoint(Old, Copy);
                    FMailItems.insert(Copy);
                } else {
                    LostMessages << Old;
                }
            }
            if (!LostMessages.isEmpty()) FResults->Remove(LostMessages);
        }
    // Kept rows would otherwise stay selected, and a second press of Delete would remove them for
    // good.
    ResultVT->selectionModel()->clearSelection();
    UpdateResultButtons();
    ShowResultCount();
}

int TGlobalSearchFrm::ResultCount() const {
    return FResults->NodeCount();
}

QList<TVexaItem*> TGlobalSearchFrm::ResultItems() const {
    return FResults->Items();
}

void TGlobalSearchFrm::ShowResultCount() {
    ResultLbl->setText(GetLangStr(8542).replace(QStringLiteral("%d"), QString::number(ResultCount())));
}

// Renews the texts and leaves the query alone. The positions are read first because filling the
// lists again can change them.
void TGlobalSearchFrm::LanguageChanged() {
    // While this is set, the handlers of the module and time lists return at once, so no condition
    // row is dropped.
    FLanguageChanging = true;
    const int Time = TimeFieldCB->currentIndex();
    const int In = SearchInCB->currentIndex();
    TAppWindowForm::LanguageChanged();
    ApplyTexts();
    TimeFieldCB->setCurrentIndex(Time);
    FillSearchIn(In);
    RefillModules();
    // The flag is cleared on a failure too; left set, it would keep those handlers off for the
    // rest of the window's life.
    try {
        for (QFrame* Row : FRows) RelabelCondition(Row);
    } catch (...) {
        FLanguageChanging = false;
        throw;
    }
    FLanguageChanging = false;
    if (FResultShown) ShowResultCount();
}

// Rebuilds the row's controls with the new texts by choosing its field again. Positions and date
// are saved first because FieldsMIClick deletes the old controls; a typed text is carried over by
// FieldsMIClick itself.
void TGlobalSearchFrm::RelabelCondition(QFrame* Row) {
    QAction* Entry = FieldEntry(RowField(Row));
    if (!Row || !Entry || RowField(Row) <= 0) return;
    auto* Cond = qobject_cast<QComboBox*>(RowChild(Row, "Cond"));
    QWidget* Value = RowChild(Row, "CondValue");
    const int CondAt = Cond ? Cond->currentIndex() : -1;
    const int ValueAt = qobject_cast<QComboBox*>(Value) ? static_cast<QComboBox*>(Value)->currentIndex() : -1;
    const QDate Date = qobject_cast<QDateEdit*>(Value) ? static_cast<QDateEdit*>(Value)->date() : QDate();
    // FieldsMIClick works on the active row, so this row takes that place for the call and the
    // former one is put back.
    QFrame* Active = FActivePanel;
    FActivePanel = Row;
    FieldsMIClick(Entry);
    FActivePanel = Active;
    if (auto* C = qobject_cast<QComboBox*>(RowChild(Row, "Cond")); C && CondAt >= 0 && CondAt < C->count())
        C->setCurrentIndex(CondAt);
    QWidget* NewValue = RowChild(Row, "CondValue");
    if (auto* L = qobject_cast<QComboBox*>(NewValue); L && ValueAt >= 0 && ValueAt < L->count())
        L->setCurrentIndex(ValueAt);
    if (auto* D = qobject_cast<QDateEdit*>(NewValue); D && Date.isValid()) D->setDate(Date);
}

// --- Find ------------------------------------------------------------------------

void TGlobalSearchFrm::FindBtnClick() {
    // Guards against a second start while a run is on, as the button is off then.
    if (!FindBtn->isEnabled()) return;
    // Private items of hidden modules: the database password once.
    if (InclPrivateCB->isChecked() && !FCheckPassword) {
        auto* Main = ShellMainWindow();
        // The module now in view is left out of the locked ones: with module 2 showing, bit 4 is
        // cleared from the mask. The password is asked for only if another module is locked or
        // some module hides its private items.
        const quint32 Others = LockedModules.load() & ~(1u << std::max(0, Main ? Main->ViewMode() : 0));
        if (Others != 0 || !NoModuleHidesPrivate()) {
            // A failed or cancelled password ends the command before anything has changed.
            if (Main && !Main->DBCheckPassword(false)) return;
            FCheckPassword = true;
        }
    }
    // The options.
    ReadSearchOptions();
    // Advanced page: rows without a field go; the note text values
    // become the highlight text.
    if (SearchPC->currentIndex() == 1) {
        // Rows without a field cannot be searched by. The loop goes backwards because rows are
        // deleted on the way.
        for (int i = int(FRows.size()) - 1; i >= 0; --i)
            if (RowField(FRows[size_t(i)]) == 0) DeleteConditionRow(i);
        QStringList Highlight;
        for (const QFrame* R : FRows) {
            const int F = RowField(R);
            const int Op = RowOperator(R);
            if (InList(F, {500, 599, 1007}) && (Op == 0 || Op == 2))
                if (auto* E = qobject_cast<QLineEdit*>(RowChild(R, "CondValue"))) Highlight << E->text();
        }
        // Several texts are joined with a bar, so the conditions "plan" and "cost" give
        // "plan|cost".
        FLastSearchFor = Highlight.join(u'|');
        // No condition is left, so the search does not start and an empty row is offered again.
        if (FRows.empty()) {
            InsertConditionRow(0);
            return;
        }
    }
    // The result panel, the searching state, the run.
    PrepareResultView();
    // ClearResults fixed the window's height while there were no results, so the limits are lifted
    // before the panel shows.
    if (!FResultShown) {
        FResultShown = true;
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        ResultPnl->show();
        setMinimumSize(500, 281);
        // Gives the results about as much room as the query: with a query panel of 300 a window of
        // 400 grows to 608, while a taller window keeps its height.
        if (height() < 2 * MainPnl->height()) resize(width(), 2 * MainPnl->height() + 8);
    }
    SetSearching(true);
    WaitTMR->start();
    // Events run during the search, and one of them could free the window. After each long step
    // this pointer tells whether the members may still be touched.
    QPointer<TGlobalSearchFrm> Self(this);
    RunGlobalSearch();
    if (!Self) return;
    // Closed meanwhile: close now.
    if (FClose || FReleaseAfterPump) {
        WaitTMR->stop();
        // Cleared first, as closeEvent refuses to close while a search is marked as running.
        FSearching = false;
        if (FReleaseAfterPump) {
            // FreeGlobalSearch switched off deletion on close for this case, so the window has to
            // be freed here.
            deleteLater();
            return;
        }
        close();
        return;
    }
    // Sorted; the server searches are waited for.
    FResults->Sort();
    // The local results are sorted by now and stay visible while the servers are still answering.
    if (TGlobalSearchMail* Mail = GlobalSearchMail()) WaitForServerSearches(*Mail);
    if (!Self) return;
    WaitTMR->stop();
    SetSearching(false);
    // Tested again, because the user may have closed the window during the wait.
    if (FClose) {
        close();
        return;
    }
    // The result count, and the first row gets the focus.
    ShowResultCount();
    if (FResults->rowCount() > 0) {
        const QModelIndex First = FResults->index(0, 0);
        ResultVT->setCurrentIndex(First);
        ResultVT->setFocus();
    } else if (SearchPC->currentIndex() != 0 && !FRows.empty()) {
        if (QWidget* F = RowChild(FRows.back(), "FieldBtn")) F->setFocus();
    } else {
        SearchForCB->setFocus();
    }
}

void TGlobalSearchFrm::StopBtnClick() {
    // Only raises the signal. The run notices it at its next check through Stopped, and the mail
    // searches are told to end as well.
    StopBtn->setEnabled(false);
    if (TGlobalSearchMail* Mail = GlobalSearchMail()) Mail->CancelSearches();
}

// True as soon as Stop is disabled, and therefore also before the first run. The release flag ends
// a run whose database is closing.
bool TGlobalSearchFrm::Stopped() const {
    return !StopBtn->isEnabled() || FReleaseAfterPump;
}

void TGlobalSearchFrm::WaitForServerSearches(TGlobalSearchMail& Mail) {
    if (Stopped()) return;
    if (!Mail.SearchRunning()) {
        // Through already: their last answers may still be queued.
        QCoreApplication::processEvents();
        return;
    }
    // The searches answer from their threads by queued calls: the window
    // sleeps in an event loop of its own until one comes, with its
    // progress line and Stop working, and looks now and then whether they
    // are through or stopped.
    QEventLoop Loop;
    // The check comes every 50 milliseconds, so a stop is noticed quickly while the loop sleeps in
    // between.
    QTimer Check;
    Check.setInterval(50);
    connect(&Check, &QTimer::timeout, &Loop, [&] {
        if (!Mail.SearchRunning() || Stopped()) Loop.quit();
    });
    // While this is above 0, FreeGlobalSearch does not delete the window, whose method is still on
    // the call stack here.
    ++FPumping;
    Check.start();
    Loop.exec();
    // The last answers were queued before their searches ended: they are
    // taken while the run still goes on.
    if (!Stopped()) QCoreApplication::processEvents();
    --FPumping;
}

// Lets the window react during a long search. The result tells whether to go on; on false the
// search has to return. A counter is used instead of a flag so that nested calls do not clear each
// other's mark.
bool TGlobalSearchFrm::Pump() {
    ++FPumping;
    QCoreApplication::processEvents();
    --FPumping;
    return !Stopped();
}

// --- Window life -----------------------------------------------------------------

void TGlobalSearchFrm::showEvent(QShowEvent* Event) {
    TAppWindowForm::showEvent(Event);
    // Only the first showing sets up the query, so restoring the window from minimised keeps what
    // was entered.
    if (FShownOnce) return;
    FShownOnce = true;
    // Private items are included from the start only when no module hides them; otherwise the user
    // has to ask for them, which can lead to the password.
    InclPrivateCB->setChecked(NoModuleHidesPrivate());
    ResetQuery();
    UpdateLoadQryBtn();
    SearchForCB->setFocus();
}

void TGlobalSearchFrm::closeEvent(QCloseEvent* Event) {
    if (FSearching) {
        // The run stops at its next check; the window closes when it returns.
        StopBtnClick();
        // FindBtnClick looks at this flag after the run and closes the window then. Until that
        // point it is only hidden, because its methods are still running.
        FClose = true;
        Event->ignore();
        hide();
        return;
    }
    TAppWindowForm::closeEvent(Event);
}

void TGlobalSearchFrm::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        // Return starts the search from any control that leaves the key to the window. During a
        // run it goes on to the base class.
        if (FindBtn->isEnabled()) {
            Event->accept();
            FindBtnClick();
            return;
        }
    } else if (Event->key() == Qt::Key_Delete && ResultVT->hasFocus() && !FSearching) {
        Event->accept();
        // Shift+Delete deletes for good, and Delete alone uses the trash. The key acts only with
        // the focus in the results, so it still edits text elsewhere.
        DeleteMIClick((Event->modifiers() & Qt::ShiftModifier) != 0);
        return;
    } else if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        // Escape closes an idle window and stops a running search. Once the stop has been asked
        // for, both buttons are off and a further Escape does nothing.
        if (FindBtn->isEnabled())
            close();
        else if (StopBtn->isEnabled())
            StopBtnClick();
        return;
    }
    TAppWindowForm::keyPressEvent(Event);
}

void TGlobalSearchFrm::keyReleaseEvent(QKeyEvent* Event) {
    // The release of Alt is taken here and not passed on to the base class.
    if (Event->key() == Qt::Key_Alt) {
        Event->accept();
        return;
    }
    TAppWindowForm::keyReleaseEvent(Event);
}

void TGlobalSearchFrm::StoreBounds() {
    // The sizes set during construction, before the window is visible, must not overwrite the
    // stored bounds.
    if (!isVisible()) return;
    QRect R = Settings::Layout::WindowBounds(QStringLiteral("AdvSearch"));
    const QRect G = geometry();
    // The height counts only while results are shown.
    const int H = FResultShown || !R.isValid() ? G.height() : R.height();
    // Without results the window is collapsed, and its height would spoil the stored one: with 600
    // stored and 250 on screen, 600 is kept. Position and width are taken as they are.
    Settings::Layout::SetWindowBounds(QStringLiteral("AdvSearch"), QRect(G.x(), G.y(), G.width(), H));
}

void TGlobalSearchFrm::resizeEvent(QResizeEvent* Event) {
    TAppWindowForm::resizeEvent(Event);
    StoreBounds();
    // The value controls have a maximum width worked out from the row, so they have to be measured
    // again when the window changes.
    for (QFrame* R : FRows) ConditionRowResize(R);
}

void TGlobalSearchFrm::moveEvent(QMoveEvent* Event) {
    TAppWindowForm::moveEvent(Event);
    StoreBounds();
}

bool TGlobalSearchFrm::eventFilter(QObject* Watched, QEvent* Event) {
    // The filter only listens here: false lets the list handle the mouse as usual.
    if (Watched == ResultVT->viewport()) {
        if (Event->type() == QEvent::MouseMove) ResultVTMouseMove(static_cast<QMouseEvent*>(Event)->pos());
        else if (Event->type() == QEvent::Leave) HideItemHint();
        return false;
    }
    if (Event->type() == QEvent::Wheel && Watched == ConditionsSB->viewport()) {
        // Eight pixels per wheel step.
        auto* W = static_cast<QWheelEvent*>(Event);
        QScrollBar* Bar = ConditionsSB->verticalScrollBar();
        // A negative angle means the wheel turns down, so the bar moves on by 8. True stops the
        // scroll area from adding its own step.
        Bar->setValue(Bar->value() + (W->angleDelta().y() < 0 ? 8 : -8));
        return true;
    }
    if (auto* Row = qobject_cast<QFrame*>(Watched)) {
        // A press or focus on the row itself makes it the active one. FRows is checked because
        // other frames could be watched too.
        if (Event->type() == QEvent::FocusIn || Event->type() == QEvent::MouseButtonPress ||
            Event->type() == QEvent::ChildAdded)
            if (std::find(FRows.begin(), FRows.end(), Row) != FRows.end() && Event->type() != QEvent::ChildAdded)
                FActivePanel = Row;
        if (Event->type() == QEvent::Resize) ConditionRowResize(Row);
    }
    return TAppWindowForm::eventFilter(Watched, Event);
}

// Called before the database closes, since the window and its items depend on it. An idle window
// is deleted at once, a running one as soon as its run has returned.
void TGlobalSearchFrm::FreeGlobalSearch() {
    // The database closes: its text index goes with it.
    TGlobalSearchIndex::Reset();
    TGlobalSearchFrm* Form = GlobalSearchFrm;
    // Let go of first, so that from here on GlobalSearchForm gives null, and a new window can open
    // while the old one is still ending its run.
    GlobalSearchFrm = nullptr;
    if (!Form) return;
    if (Form->FPumping > 0 || Form->FSearching) {
        // A run lets events run: it ends at its next check and frees the window.
        Form->FReleaseAfterPump = true;
        // The disabled button makes Stopped true at the next check.
        Form->StopBtn->setEnabled(false);
        // Keeps a close from freeing the window during the run; FindBtnClick deletes it when
        // RunGlobalSearch has come back.
        Form->setAttribute(Qt::WA_DeleteOnClose, false);
        Form->hide();
        return;
    }
    delete Form;
}

// Null while no search window exists.
TGlobalSearchFrm* GlobalSearchForm() {
    return GlobalSearchFrm.data();
}

// Opens the search window, or brings back the one already open with its query and results. There
// is at most one at a time.
void ShowGlobalSearch() {
    TGlobalSearchFrm* Form = GlobalSearchFrm;
    if (!Form) {
        Form = new TGlobalSearchFrm;
        GlobalSearchFrm = Form;
        // The event is registered once for the program and not once per window. The handler is
        // static and finds the current window itself.
        static bool Registered = false;
        if (!Registered) {
            Registered = true;
            TDBEvents::RegisterEvent(dbeBeforeClose, &TGlobalSearchFrm::FreeGlobalSearch);
        }
    }
    // A minimised window needs showNormal to come back to its former size.
    if (Form->isMinimized())
        Form->showNormal();
    else
        Form->Show();
}

namespace {

// Tools > Advanced search as the main window and the mail window ask it.
class TGlobalSearchShell final : public IGlobalSearchShell {
public:
    // The leading colons name the free function; without them the method would call itself without
    // end.
    void ShowGlobalSearch() override { ::ShowGlobalSearch(); }
};

// A static object, so the pointer given to the registry stays valid until the program ends.
TGlobalSearchShell GlobalSearchShell;

} // namespace

// Has to run before other parts ask for IGlobalSearchShell.
void InstallGlobalSearchShellServices() { RegisterShellInterface<IGlobalSearchShell>(&GlobalSearchShell); }
