/*
 * Shows the path, the size and the record counts of a database, and offers to compact it, delete
 * links to missing files, clear sync rows and move it into or out of Dropbox. After the showing a
 * timer starts CalcNumbers, whose loops run pending events, so a button can be pressed in the
 * middle of a count. Such a handler goes through DeferIfCalculating, which keeps the action and
 * asks the count to stop; RunPendingAction runs it once the queries are closed. FCalculating,
 * FStopCalc and FPendingAction carry this exchange. The main window's part comes in as functions
 * that may be empty.
 */
#include "admin/database/DBManDlg.h"

#include "core/db/DB.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/items/Attachment.h"
#include "core/items/ItemOperations.h"
#include "core/items/RowWrites.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/FormatText.h"
#include "core/settings/Folders.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/LinkStates.h"
#include "ui/foundation/Localize.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncShell.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A static inside the function is made at its first use, so the functions can be set at any point
// of the program's start.
TDBManMainWindow& DBManMainWindow() {
    static TDBManMainWindow window;
    return window;
}

// The counting table: the row's counting query, its further size query, its
// attachment sum and the estimate of its other columns per row.
struct TDBManKind {
    const char* CountSQL;
    // Null where a kind has no second table; it becomes an empty text, which CountKindSize skips.
    const char* SizeSQL;
    const char* AttachmentSQL;
    int Overhead;
};

// The index is the row of the table on screen and also the index of its caption in text 2409. Each
// counting query returns one row per record with the length of its texts, while the attachment
// query returns a single sum. Overhead is added per counted record: ten tasks add 5000.
const TDBManKind DBManKinds[6] = {
    {"select coalesce(char_length(Title),0)+coalesce(char_length(Text),0)+coalesce(char_length(Text2),0) from "
     "TaskEditView where Status=0",
     nullptr, "select sum(char_length(Data)) from AttachmentFullView where ItemType=3 and Status=0", 500},
    {"select coalesce(char_length(Title),0)+coalesce(char_length(Text),0)+coalesce(char_length(Text2),0)+coalesce("
     "char_length(FieldsData),0)+coalesce(char_length(FieldsData2),0) from ToDoEditView where Status=0",
     nullptr, "select sum(char_length(Data)) from AttachmentFullView where ItemType=4 and Status=0", 500},
    {"select char_length(Title) from NoteEditView where Status=0",
     "select coalesce(char_length(Text),0)+coalesce(char_length(Text2),0)+coalesce(char_length(FormatedText),0) "
     "from NoteTabEditView where Status=0",
     "select sum(char_length(Data)) from AttachmentFullView where ItemType=2 and Status=0", 400},
    {"select coalesce(char_length(Subject),0)+coalesce(char_length(FieldsData),0)+coalesce(char_length(FieldsData2)"
     ",0)+coalesce(char_length(Picture),0) from ContactEditView where Status=0",
     "select coalesce(char_length(Subject),0)+coalesce(char_length(FieldsData),0)+coalesce(char_length(FieldsData2)"
     ",0) from GroupEditView where Status=0",
     "select sum(char_length(Data)) from AttachmentFullView where (ItemType=0 or ItemType=1) and Status=0", 200},
    {"select coalesce(char_length(Headers),0)+coalesce(char_length(Body),0)+coalesce(char_length(BodyText),0) from "
     "MessageView",
     nullptr, "select sum(char_length(Data)) from AttachmentFullView where ItemType=7", 2000},
    {"select coalesce(char_length(Subject),0)+coalesce(char_length(FieldsData),0)+coalesce(char_length(FieldsData2)"
     ",0) from PassEntryEditView where Status=0",
     nullptr, "select sum(char_length(Data)) from AttachmentFullView where ItemType=10 and Status=0", 200},
};

QString DBManSQL(const char* Text) { return Text ? QString::fromLatin1(Text) : QString(); }

// The query of the trash: its first "Status=0" asks for Status=1.
QString DBManTrashSQL(const char* Text) {
    QString sql = DBManSQL(Text);
    const qsizetype at = sql.indexOf(QStringLiteral("Status=0"));
    // The 8 is the length of "Status=0". A query without it, as that of row 4, stays unchanged and
    // would count all its rows, so CalcNumbers leaves that row out of the trash.
    if (at >= 0) sql.replace(at, 8, QStringLiteral("Status=1"));
    return sql;
}

// A double, so that the divisions keep their fraction: 1572864 bytes give 1.5.
constexpr double DBManMiB = 1048576.0;

QPushButton* DBManButton(QWidget* Parent, const char* Name, int TextID) {
    auto* button = new QPushButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    SetTag(button, -TextID);
    return button;
}

QLabel* DBManLabel(QWidget* Parent, const char* Name, int TextID, bool Wrap = false) {
    auto* label = new QLabel(Parent);
    label->setObjectName(QString::fromLatin1(Name));
    // Zero means no tag: the text of such a label is set by the form's code.
    if (TextID) SetTag(label, -TextID);
    label->setWordWrap(Wrap);
    return label;
}

} // namespace

TDBManQueries DBManRowQueries(int Row, bool Trash) {
    // Row indexes the table directly and must be 0 to 5.
    const TDBManKind& kind = DBManKinds[Row];
    const auto sql = [Trash](const char* Text) { return Trash ? DBManTrashSQL(Text) : DBManSQL(Text); };
    return {sql(kind.CountSQL), sql(kind.SizeSQL), sql(kind.AttachmentSQL), kind.Overhead};
}

// Affects dialogs made later; a dialog takes its own copy of the functions when it is constructed.
void SetDBManMainWindow(TDBManMainWindow MainWindow) { DBManMainWindow() = std::move(MainWindow); }

// The dialog keeps a pointer to DB and does not own it, so the database must outlive the dialog.
TDBManDialog::TDBManDialog(TDB& DB, TDBManMainWindow MainWindow, QWidget* Owner)
    : TParentModalForm(Owner), FDB(&DB), FMainWindow(std::move(MainWindow)) {
    setObjectName(QStringLiteral("DBManDialog"));
    SetTag(this, -2400);
    resize(ScaleByDPI(441), ScaleByDPI(563));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBManLabel(this, "Label1", 2401));
    FilePathEd = new QLineEdit(this);
    FilePathEd->setObjectName(QStringLiteral("FilePathEd"));
    FilePathEd->setReadOnly(true);
    layout->addWidget(FilePathEd);
    auto* dropboxRow = new QHBoxLayout;
    DropboxLab = DBManLabel(this, "DropboxLab", 0, true);
    dropboxRow->addWidget(DropboxLab, 1);
    DropboxBtn = DBManButton(this, "DropboxBtn", 2419);
    dropboxRow->addWidget(DropboxBtn);
    layout->addLayout(dropboxRow);

    NumbersLV = new QTreeWidget(this);
    NumbersLV->setObjectName(QStringLiteral("NumbersLV"));
    NumbersLV->setColumnCount(3);
    NumbersLV->setRootIsDecorated(false);
    NumbersLV->setSelectionBehavior(QAbstractItemView::SelectRows);
    NumbersLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    NumbersLV->header()->setSectionsClickable(false);
    NumbersLV->setColumnWidth(0, ScaleByDPI(170));
    NumbersLV->setColumnWidth(1, ScaleByDPI(70));
    NumbersLV->setColumnWidth(2, ScaleByDPI(140));
    layout->addWidget(NumbersLV, 1);

    auto* sizeRow = new QHBoxLayout;
    DBSizeLab = DBManLabel(this, "DBSizeLab", 0);
    sizeRow->addWidget(DBSizeLab, 1);
    ComperssBtn = DBManButton(this, "ComperssBtn", 2415);
    sizeRow->addWidget(ComperssBtn);
    layout->addLayout(sizeRow);
    layout->addWidget(DBManLabel(this, "Label6", 2416, true));

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    SetTag(GroupBox1, -2407);
    auto* links = new QHBoxLayout(GroupBox1);
    OldLinksLab = DBManLabel(GroupBox1, "OldLinksLab", 0);
    links->addWidget(OldLinksLab, 1);
    ClearLinksBtn = DBManButton(GroupBox1, "ClearLinksBtn", 17);
    // ScanOldLinks enables it once a scan has found missing files.
    ClearLinksBtn->setEnabled(false);
    links->addWidget(ClearLinksBtn);
    layout->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    SetTag(GroupBox2, -2410);
    auto* sync = new QGridLayout(GroupBox2);
    sync->addWidget(DBManLabel(GroupBox2, "Label3", 2420), 0, 0);
    ClearCB = new QComboBox(GroupBox2);
    ClearCB->setObjectName(QStringLiteral("ClearCB"));
    sync->addWidget(ClearCB, 0, 1);
    ClearBtn = DBManButton(GroupBox2, "ClearBtn", 17);
    sync->addWidget(ClearBtn, 0, 2);
    sync->addWidget(DBManLabel(GroupBox2, "Label5", 2413, true), 1, 0, 1, 3);
    layout->addWidget(GroupBox2);

    layout->addWidget(DBManLabel(this, "Label4", 2403));
    DBVersionsEd = new QLineEdit(this);
    DBVersionsEd->setObjectName(QStringLiteral("DBVersionsEd"));
    DBVersionsEd->setReadOnly(true);
    layout->addWidget(DBVersionsEd);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = DBManButton(this, "OKBtn", 41);
    OKBtn->setDefault(true);
    buttons->addWidget(OKBtn);
    layout->addLayout(buttons);

    CalcDBSizeTimer = new QTimer(this);
    CalcDBSizeTimer->setObjectName(QStringLiteral("CalcDBSizeTimer"));
    // The delay lets the window appear before the count begins. The timer would repeat, so its
    // handler stops it first.
    CalcDBSizeTimer->setInterval(200);
    CalcDBSizeTimer->setSingleShot(false);

    connect(CalcDBSizeTimer, &QTimer::timeout, this, [this] { CalcDBSizeTimerTimer(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(ComperssBtn, &QPushButton::clicked, this, [this] { ComperssBtnClick(); });
    connect(ClearLinksBtn, &QPushButton::clicked, this, [this] { ClearLinksBtnClick(); });
    connect(ClearBtn, &QPushButton::clicked, this, [this] { ClearBtnClick(); });
    connect(DropboxBtn, &QPushButton::clicked, this, [this] { DropboxBtnClick(); });
}

void TDBManDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    // FShown pairs FormShow with FormHide: a second show event without a hide in between does not
    // fill the dialog again.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TDBManDialog::hideEvent(QHideEvent* Event) {
    if (FShown) {
        FShown = false;
        FormHide();
    }
    TParentModalForm::hideEvent(Event);
}

void TDBManDialog::FormShow() {
    FOldLinks.clear();
    LocalizeComponent(this);
    QString number = GetLangStr(7201);
    // The text also serves as a caption with a shortcut mark; "&Number" becomes "Number" for the
    // column header.
    const qsizetype amp = number.indexOf(u'&');
    if (amp >= 0) number.remove(amp, 1);
    NumbersLV->setHeaderLabels({GetLangStr(7203), number, GetLangStr(6005)});

    DBVersionsEd->setText(FDB->ReadFieldAsString(QStringLiteral("select DBVersions from DBParams /*$NoCr*/")));
    const QString name = FDB->DatabaseName();
    FilePathEd->setText(name);
    // A name with a server part points to a file on another machine, so its size is not read and
    // the Dropbox move is not offered.
    const bool server = !ExtractDBServer(name).isEmpty();
    if (server) {
        DropboxBtn->setEnabled(false);
        DBSizeLab->clear();
    } else {
        DBSizeLab->setText(Format(GetLangStr(2404), {double(FileSizeOf(name)) / DBManMiB}));
    }

    ClearCB->clear();
    // One row is enough to know that a kind has sync data. The query is prepared once and run
    // again for each kind.
    TSQL& probe = *FDB->PrepareReadSQL(QStringLiteral("select first 1 idRecord from SyncInfoView where SyncType=:P0"));
    for (int kind = 0; kind <= 30; ++kind) {
        probe.Params()[0].SetAsInteger(kind);
        probe.ExecQuery();
        // Read before Close, as the answer belongs to the open query.
        const bool any = !probe.Eof();
        probe.Close();
        // The kind goes along as item data because the position differs from it: if only kinds 2
        // and 5 have rows, kind 5 stands at index 1.
        if (any) ClearCB->addItem(TThreadParamList::GetSyncTypeName(TSyncType(kind)), kind);
    }
    const bool kinds = ClearCB->count() > 0;
    ClearCB->setEnabled(kinds);
    ClearBtn->setEnabled(kinds);
    if (kinds) ClearCB->setCurrentIndex(0);

    if (server) {
        DropboxBtn->hide();
    } else {
        const QString dropbox = FMainWindow.DropboxName ? FMainWindow.DropboxName() : QString();
        // A DropboxName function that is not set counts as an empty name and picks text 2411.
        DropboxLab->setText(LabelText(GetLangStr(dropbox.isEmpty() ? 2411 : 2412)));
    }
    // Started last, so the count meets a dialog that is already filled.
    CalcDBSizeTimer->start();
}

void TDBManDialog::FormHide() {
    // The timer may not have fired yet; without the stop a count could begin in a hidden dialog.
    CalcDBSizeTimer->stop();
    FOldLinks.clear();
}

void TDBManDialog::Pump() {
    // Runs clicks and a closing of the dialog from within a loop. After each call the caller must
    // therefore ask CalcStopRequested before it goes on.
    QCoreApplication::processEvents();
    if (FOnPump) FOnPump();
}

// Two reasons end a count: the dialog has a modal result, or a button's action is waiting.
bool TDBManDialog::CalcStopRequested() const { return ModalResult() != mrNone || FStopCalc; }

// True tells the handler to return at once; its action runs later, when it finds FCalculating
// false and goes through. If two buttons are pressed before the count stops, the later one
// replaces the earlier.
bool TDBManDialog::DeferIfCalculating(std::function<void()> Action) {
    if (!FCalculating) return false;
    FStopCalc = true;
    FPendingAction = std::move(Action);
    return true;
}

void TDBManDialog::RunPendingAction() {
    // Without a deferred action there is nothing to do, whether the count was completed or the
    // dialog was closed.
    if (!FStopCalc) return;
    FStopCalc = false;
    // Moved out before it runs, because the action may count again, as ClearLinksBtnClick does,
    // and receive a new pending action meanwhile.
    std::function<void()> action = std::move(FPendingAction);
    FPendingAction = nullptr;
    // An action still waiting when the dialog was closed is dropped.
    if (ModalResult() != mrNone || !action) return;
    action();
    // The action broke off a count, so the table is incomplete; it is emptied and counted from the
    // start. After DropboxBtnClick the modal result is set and no new count begins.
    if (ModalResult() == mrNone && isVisible()) {
        NumbersLV->clear();
        CalcDBSizeTimer->start();
    }
}

void TDBManDialog::CalcDBSizeTimerTimer() {
    // Must come first: the count runs events, and a timer still running would start a second count
    // inside the first.
    CalcDBSizeTimer->stop();
    FCalculating = true;
    try {
        CalcNumbers();
    } catch (...) {
        // If the flag stayed set after an exception, every later click would be deferred and never
        // run.
        FCalculating = false;
        throw;
    }
    // Cleared before the pending action runs, otherwise that action would defer itself again.
    FCalculating = false;
    RunPendingAction();
}

// Count and Size are added to, not set, so the trash can gather five kinds in one row. False means
// that the count was stopped. With an overhead of 500, two records of length 100 and null give
// Count 2 and Size 100 + 500 + 0 + 500 = 1100.
bool TDBManDialog::CountKindSize(QTreeWidgetItem* Row, qint64& Count, qint64& Size, const QString& CountSQL,
                                 const QString& SizeSQL, const QString& AttachmentSQL, int Overhead) {
    const auto fetch = [&](const QString& SQL, bool Counting) {
        TSQL& q = *FDB->PrepareReadSQL(SQL);
        q.ExecQuery();
        qint64 rows = 0;
        while (!q.Eof()) {
            const TIBXSQLVAR& value = q.Fields(0);
            Size += value.IsNull() ? 0 : value.AsInt64();
            ++rows;
            if (Counting) {
                ++Count;
                Size += Overhead;
            }
            // The clock is read only at every FRefreshRows-th row, and events run only when
            // FRefreshMs have passed since the last refresh. This keeps the window alive without
            // slowing each row.
            if (rows % FRefreshRows == 0 && FLastRefresh.elapsed() >= FRefreshMs) {
                Pump();
                if (CalcStopRequested()) {
                    // Closed before leaving, because the waiting action may work on the same
                    // database.
                    q.Close();
                    return false;
                }
                if (Counting) Row->setText(1, QString::number(Count));
                Row->setText(2, SizeToText(Size, 0));
                ++FRefreshCount;
                FLastRefresh.restart();
            }
            q.Next();
        }
        q.Close();
        return true;
    };
    if (!fetch(CountSQL, true)) return false;
    Row->setText(1, QString::number(Count));
    // Adds sizes without counting: the tabs of a note make it larger, but it remains one note.
    if (!SizeSQL.isEmpty() && !fetch(SizeSQL, false)) return false;
    Size += FDB->ReadFieldAsInt64(AttachmentSQL);
    Row->setText(2, SizeToText(Size, 0));
    // Paints the finished row even when the query was too short for a refresh. A stop can be
    // requested here while the method still returns true, so CalcNumbers asks CalcStopRequested as
    // well.
    Pump();
    return true;
}

void TDBManDialog::CalcNumbers() {
    // The timer must be started before CountKindSize asks for the elapsed time.
    FLastRefresh.start();
    const auto caption = [](int Index) { return GetLangStrItem(2409, Index); };
    for (int row = 0; row < 6; ++row) {
        auto* item = new QTreeWidgetItem(NumbersLV, {caption(row), QString(), QString()});
        qint64 count = 0, size = 0;
        const TDBManQueries q = DBManRowQueries(row, false);
        if (!CountKindSize(item, count, size, q.CountSQL, q.SizeSQL, q.AttachmentSQL, q.Overhead) ||
            CalcStopRequested())
            return;
    }
    auto* trash = new QTreeWidgetItem(NumbersLV, {caption(6), QString(), QString()});
    qint64 count = 0, size = 0;
    // Row 4 is left out because its query has no status to switch to the trash.
    for (int row : {0, 1, 2, 3, 5}) {
        const TDBManQueries q = DBManRowQueries(row, true);
        if (!CountKindSize(trash, count, size, q.CountSQL, q.SizeSQL, q.AttachmentSQL, q.Overhead) ||
            CalcStopRequested())
            return;
    }
    // The final count is that of TrashView and replaces the one gathered from the five queries;
    // the size stays as summed.
    trash->setText(1, QString::number(FDB->ReadFieldAsInt64(QStringLiteral("select count(idItem) from TrashView"))));
    // Reached only by a count that was not stopped.
    ScanOldLinks();
}

void TDBManDialog::ScanOldLinks() {
    FOldLinks.clear();
    // A row without Data names a file instead of holding it, and only such a link can point to
    // nothing.
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select idAttachment,FileName from AttachmentFullView where Data is null"));
    q.ExecQuery();
    while (!q.Eof()) {
        QString name = GetCIDFileName(q.Fields(1).AsUTF8String());
        if (!name.isEmpty()) {
            // In portable mode a relative name with a slash is taken from the data folder:
            // "files/a.txt" is looked up below DataDir. A bare name without a slash is tested as
            // it stands.
            if (PortableMode && QFileInfo(name).isRelative() && name.contains(u'/'))
                name = QDir(DataDir).filePath(name);
            // Network paths are never touched: an unreachable share would
            // hang the scan and is no proof of a missing file.
            const bool network = name.startsWith(QStringLiteral("\\\\")) || IsNetworkPath(name);
            if (!network && !QFileInfo::exists(name)) FOldLinks << QString::number(q.Fields(0).AsInt64());
            Pump();
            // A stopped scan leaves the label and the button as they were, so they show the result
            // of the last complete one.
            if (CalcStopRequested()) {
                q.Close();
                return;
            }
        }
        q.Next();
    }
    q.Close();
    OldLinksLab->setText(Format(GetLangStr(2408), {int(FOldLinks.size())}));
    ClearLinksBtn->setEnabled(!FOldLinks.isEmpty());
}

void TDBManDialog::ComperssBtnClick() {
    if (DeferIfCalculating([this] { ComperssBtnClick(); })) return;
    const QString name = FDB->DatabaseName();
    // Read before the compaction, to compare with the size afterwards.
    const qint64 before = FileSizeOf(name);
    // An unset function or a false result ends here, and the button and the size stay as they
    // were.
    if (!FMainWindow.DBOptimize || !FMainWindow.DBOptimize()) return;
    ComperssBtn->setEnabled(false);
    // On a server there is no local file to measure, so the size label is left alone.
    if (!ExtractDBServer(FDB->DatabaseName()).isEmpty()) return;
    const qint64 after = FileSizeOf(FDB->DatabaseName());
    QString text = Format(GetLangStr(2404), {double(after) / DBManMiB});
    // The gain is shown only if the file became smaller: from 200 to 150 MiB gives 50 MiB and 25
    // percent.
    if (after < before)
        text += u' ' + Format(GetLangStr(2405), {double(before - after) / DBManMiB,
                                                 double(before - after) * 100.0 / double(before)});
    DBSizeLab->setText(text);
}

void TDBManDialog::ClearLinksBtnClick() {
    if (DeferIfCalculating([this] { ClearLinksBtnClick(); })) return;
    if (!FOldLinks.isEmpty()) {
        std::vector<qint64> ids;
        for (const QString& id : FOldLinks) ids.push_back(id.toLongLong());
        DeleteAttachmentRows(*FDB, ids, false);
    }
    // The scan runs events too. The flag makes a click during it wait, just as in the timer's
    // count.
    FCalculating = true;
    try {
        // Scans again after the deletion, which brings the list, the label and the button up to
        // date.
        ScanOldLinks();
    } catch (...) {
        FCalculating = false;
        throw;
    }
    FCalculating = false;
    // Runs what was pressed during this scan. The method may itself have been started by
    // RunPendingAction, so the two can nest.
    RunPendingAction();
}

void TDBManDialog::ClearBtnClick() {
    if (DeferIfCalculating([this] { ClearBtnClick(); })) return;
    const int index = ClearCB->currentIndex();
    // An empty combo box has the index -1.
    if (index < 0) return;
    const int kind = ClearCB->itemData(index).toInt();
    // A run of this kind that is storing its rows would find them gone and
    // duplicate every item on its next pass: the runs are stopped and
    // awaited first.
    if (ISyncShell* sync = ShellInterface<ISyncShell>()) {
        // Loaded afresh, so the profiles of this kind are taken as they are stored now. Each of
        // them is asked to stop, and the waiting comes afterwards, once for all.
        TThreadParamList profiles(*FDB);
        profiles.LoadAll();
        for (qsizetype i = 0; i < profiles.Count(); ++i)
            if (profiles[i]->SyncType() == TSyncType(kind)) sync->StopSyncThread(profiles[i]->idThreadParam());
        // The loop below runs events; a disabled dialog keeps the user from pressing a button or
        // changing the selected kind meanwhile.
        setEnabled(false);
        while (sync->IsSyncRunning()) {
            // Events must run here so that work the runs hand to this thread can be finished. The
            // sleep then keeps the loop from using the processor without pause.
            QCoreApplication::processEvents(QEventLoop::AllEvents, FSyncPollMs);
            QThread::msleep(quint32(FSyncPollMs));
        }
        setEnabled(true);
    }
    DeleteSyncInfos(*FDB, kind);
    // The index still fits, because the dialog was disabled during the wait. The kind has no rows
    // left, so it goes from the list as FormShow would leave it out.
    ClearCB->removeItem(index);
    const bool kinds = ClearCB->count() > 0;
    ClearCB->setEnabled(kinds);
    ClearBtn->setEnabled(kinds);
    if (kinds) ClearCB->setCurrentIndex(0);
}

void TDBManDialog::DropboxBtnClick() {
    if (DeferIfCalculating([this] { DropboxBtnClick(); })) return;
    // Asked again at the click, as the state may have changed since FormShow chose the label.
    const QString dropbox = FMainWindow.DropboxName ? FMainWindow.DropboxName() : QString();
    if (!dropbox.isEmpty()) {
        if (FMainWindow.MoveFromDropboxExecute) FMainWindow.MoveFromDropboxExecute();
    } else if (FMainWindow.MoveToDropboxExecute) {
        FMainWindow.MoveToDropboxExecute();
    }
    // Closes the dialog in each case; the modal result set here also keeps RunPendingAction from
    // starting a new count.
    accept();
}

void ShowDBManDialog(TDB& DB) {
    TDBManDialog dialog(DB, DBManMainWindow(), nullptr);
    dialog.ShowParentModal();
}
