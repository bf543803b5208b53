/*
 * Shows the properties of one subject: a stored item, a deleted item, a mail folder or a mail
 * account. An entry function at the end sets that one pointer, and PropsRun then calls Prepare,
 * which chooses the tabs, and runs the dialog. Items get their rows and version list before the
 * dialog appears. Folders and accounts get theirs from Activate after the first show, which counts
 * messages while handling events, with CountTimer refreshing the rows from the shared counters. OK
 * stores folder settings only; changing an item's readers or restoring a version acts at once.
 */
#include "modules/frames/PropertiesDlg.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/History.h"
#include "core/items/ItemOperations.h"
#include "core/items/MailSeam.h"
#include "core/items/Trash.h"
#include "core/items/VexaItem.h"
#include "core/platform/FormatText.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/Modules.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/pickers/EditContactModal.h"
#include "ui/foundation/pickers/SelUsersDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

namespace {

// Ten seconds as a fraction of a day: 10 / 86400 = 0.00011574074.
constexpr double PropsTenSeconds = 0.00011574074;
// Holds the THistoryItem pointer of a row, on column 0. SortHistory writes it and FocusedVersion
// reads it back.
constexpr int PropsVersionRole = Qt::UserRole + 1;

QLabel* PropsLabel(QWidget* Parent, const char* Name, int X, int Y, int W) {
    auto* label = new QLabel(Parent);
    label->setObjectName(QString::fromLatin1(Name));
    label->setGeometry(X, Y, W, ScaleByDPI(18));
    return label;
}

QString PropsStamp(TDateTime Value) {
    return DateTimeToStr(Value);
}

// The same six kinds appear in PropsModalEditorKind and in the switch of PreviewBtnClick, so a
// kind added here needs an entry in both to be previewed.
bool PropsHasHistory(TItemType Kind) {
    return Kind == itContact || Kind == itContGroup || Kind == itNote || Kind == itTask || Kind == itToDo ||
           Kind == itPassEntry;
}

// Editor is left unset when the result is false, so callers must test the result before reading
// it.
bool PropsModalEditorKind(TItemType Kind, TModalEditorKind& Editor) {
    switch (Kind) {
    case itContact: Editor = TModalEditorKind::Contact; return true;
    case itContGroup: Editor = TModalEditorKind::ContactGroup; return true;
    case itNote: Editor = TModalEditorKind::Note; return true;
    case itTask: Editor = TModalEditorKind::Task; return true;
    case itToDo: Editor = TModalEditorKind::ToDo; return true;
    case itPassEntry: Editor = TModalEditorKind::PassEntry; return true;
    default: return false;
    }
}

// The href is the bare record number, so message 42 gives href="42", which MailLinkClick parses
// back. The text is escaped because the label shows rich text.
QString PropsLinkText(const QString& Text, qint64 Target) {
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(Target).arg(Text.toHtmlEscaped());
}

} // namespace

// Gives one row per message instead of a total, so that CountMailMessages can handle events
// between rows. In SQL a null in one of the three columns makes the whole sum null, which the
// reader takes as 0.
QString MailCountSQL(bool Account) {
    return Account ? QStringLiteral("select char_length(Headers)+char_length(Body)+char_length(BodyText) from "
                                    "MessageView where idFolder in (select idFolder from MailFolderView where "
                                    "idAccount=:P0)")
                   : QStringLiteral("select char_length(Headers)+char_length(Body)+char_length(BodyText) from "
                                    "MessageView where idFolder=:P0");
}

// A single total for the attachments. There is no row loop here, so the event handling of
// CountMailMessages does not cover the time this query takes.
QString MailAttachmentSizeSQL(bool Account) {
    return Account ? QStringLiteral("select sum(char_length(Data)) from AttachmentFullView where ItemType=7 and "
                                    "idParent in(select idMessage from MessageView where idFolder in (select "
                                    "idFolder from MailFolderView where idAccount=:P0))")
                   : QStringLiteral("select sum(char_length(Data)) from AttachmentFullView where ItemType=7 and "
                                    "idParent in(select idMessage from MessageView where idFolder=:P0)");
}

// Adds to Count and Size without resetting them, so that Activate can total several subfolders in
// one pair of counters. As they are references, the caller sees the partial figures while the
// count runs. False means Stop ended it early, with the counters left at what had been reached.
bool CountMailMessages(TDB& DB, const QString& SQL, qint64 ID, qint64& Count, qint64& Size,
                       const std::function<void()>& Pump, const std::function<bool()>& Stop) {
    TSQL& query = *DB.PrepareReadSQL(SQL);
    query.Params()[0].SetAsInt64(ID);
    query.ExecQuery();
    QElapsedTimer clock;
    clock.start();
    bool complete = true;
    while (!query.Eof()) {
        ++Count;
        // A flat 2000 is added per message: texts of 500 characters add 2500, and a null length
        // adds 2000. A Size of 0 therefore means that no message was counted, which Activate and
        // event rely on.
        Size += (query.Fields(0).IsNull() ? 0 : query.Fields(0).AsInt64()) + 2000;
        query.Next();
        // Pending events at most every 50 ms keep the window responsive
        // without costing the count a round of events per row.
        if (Pump && clock.elapsed() >= 50) {
            Pump();
            clock.restart();
            // Stop is asked only after a Pump, since handling events is what lets the user close
            // the dialog. Without a Pump it is never asked.
            if (Stop && Stop()) {
                complete = false;
                break;
            }
        }
    }
    query.Close();
    return complete;
}

// Creates the controls for every kind of subject, some of them in overlapping places. Prepare then
// hides the rows that depend on the subject, and the later steps show those that apply.
TPropertiesDialog::TPropertiesDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("PropertiesDialog"));
    SetTag(this, -184);
    const int w = ScaleByDPI(380);
    const int h = ScaleByDPI(400);
    resize(w, h);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setGeometry(ScaleByDPI(8), ScaleByDPI(8), w - ScaleByDPI(16), h - ScaleByDPI(52));
    GeneralTS = new QWidget;
    GeneralTS->setObjectName(QStringLiteral("GeneralTS"));
    HistoryTS = new QWidget;
    HistoryTS->setObjectName(QStringLiteral("HistoryTS"));
    ArchiveTS = new QWidget;
    ArchiveTS->setObjectName(QStringLiteral("ArchiveTS"));
    PageControl->addTab(GeneralTS, GetLangStr(1404));
    PageControl->addTab(HistoryTS, GetLangStr(8597));
    PageControl->addTab(ArchiveTS, GetLangStr(8592));

    const int capX = ScaleByDPI(12);
    const int valX = ScaleByDPI(110);
    const int valW = ScaleByDPI(230);
    Cap1 = PropsLabel(GeneralTS, "Cap1", capX, ScaleByDPI(16), ScaleByDPI(96));
    SetTag(Cap1, -185);
    Val1 = PropsLabel(GeneralTS, "Val1", valX, ScaleByDPI(16), valW);
    Cap2 = PropsLabel(GeneralTS, "Cap2", capX, ScaleByDPI(40), ScaleByDPI(96));
    SetTag(Cap2, -186);
    Val2 = PropsLabel(GeneralTS, "Val2", valX, ScaleByDPI(40), valW);
    Cap3 = PropsLabel(GeneralTS, "Cap3", capX, ScaleByDPI(64), ScaleByDPI(96));
    SetTag(Cap3, -187);
    Val3 = PropsLabel(GeneralTS, "Val3", valX, ScaleByDPI(64), valW);
    ReceivedCap = PropsLabel(GeneralTS, "ReceivedCap", capX, ScaleByDPI(88), ScaleByDPI(96));
    SetTag(ReceivedCap, -8585);
    ReceivedLab = PropsLabel(GeneralTS, "ReceivedLab", valX, ScaleByDPI(88), valW);
    SentCap = PropsLabel(GeneralTS, "SentCap", capX, ScaleByDPI(112), ScaleByDPI(96));
    SetTag(SentCap, -8586);
    SentLab = PropsLabel(GeneralTS, "SentLab", valX, ScaleByDPI(112), valW);
    // The activated link passes its href, the message number, to MailLinkClick.
    for (QLabel* link : {ReceivedLab, SentLab}) {
        link->setTextFormat(Qt::RichText);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        link->setCursor(Qt::PointingHandCursor);
        connect(link, &QLabel::linkActivated, this, [this](const QString& Target) { MailLinkClick(Target); });
    }
    // Shares its space with the received and sent rows. They never meet, because those rows are
    // shown for contacts and this box for folders.
    ShowUnreadCB = new QCheckBox(GeneralTS);
    ShowUnreadCB->setObjectName(QStringLiteral("ShowUnreadCB"));
    SetTag(ShowUnreadCB, -8590);
    ShowUnreadCB->setGeometry(capX, ScaleByDPI(96), ScaleByDPI(320), ScaleByDPI(22));
    QuotaGB = new QGroupBox(GeneralTS);
    QuotaGB->setObjectName(QStringLiteral("QuotaGB"));
    SetTag(QuotaGB, -8591);
    QuotaGB->setGeometry(capX, ScaleByDPI(128), ScaleByDPI(330), ScaleByDPI(76));
    QuotaPB = new QProgressBar(QuotaGB);
    QuotaPB->setObjectName(QStringLiteral("QuotaPB"));
    // Steps of a tenth of a percent: 1000 is a full quota.
    QuotaPB->setRange(0, 1000);
    QuotaPB->setTextVisible(false);
    QuotaPB->setGeometry(ScaleByDPI(10), ScaleByDPI(22), ScaleByDPI(310), ScaleByDPI(16));
    QuotaLab = PropsLabel(QuotaGB, "QuotaLab", ScaleByDPI(10), ScaleByDPI(46), ScaleByDPI(310));

    const int pageW = PageControl->width() - ScaleByDPI(8);
    HistoryLV = new QTreeWidget(HistoryTS);
    HistoryLV->setObjectName(QStringLiteral("HistoryLV"));
    HistoryLV->setRootIsDecorated(false);
    HistoryLV->setColumnCount(3);
    HistoryLV->setGeometry(ScaleByDPI(8), ScaleByDPI(8), pageW - ScaleByDPI(16), ScaleByDPI(250));
    HistoryLV->header()->setSectionsClickable(true);
    HistoryLV->header()->setSortIndicatorShown(true);
    // A child of the viewport, so it lies over the empty rows and not over the header.
    EmptyLab = new QLabel(HistoryLV->viewport());
    EmptyLab->setObjectName(QStringLiteral("EmptyLab"));
    SetTag(EmptyLab, -8598);
    EmptyLab->setWordWrap(true);
    EmptyLab->setAlignment(Qt::AlignCenter);
    EmptyLab->setGeometry(ScaleByDPI(10), ScaleByDPI(40), HistoryLV->width() - ScaleByDPI(24), ScaleByDPI(60));
    const int btnY = ScaleByDPI(268);
    SettingsBtn = new QPushButton(HistoryTS);
    SettingsBtn->setObjectName(QStringLiteral("SettingsBtn"));
    SetTag(SettingsBtn, -47);
    SettingsBtn->setGeometry(ScaleByDPI(8), btnY, ScaleByDPI(90), ScaleByDPI(26));
    PreviewBtn = new QPushButton(HistoryTS);
    PreviewBtn->setObjectName(QStringLiteral("PreviewBtn"));
    SetTag(PreviewBtn, -2906);
    PreviewBtn->setGeometry(pageW - ScaleByDPI(196), btnY, ScaleByDPI(90), ScaleByDPI(26));
    RestoreBtn = new QPushButton(HistoryTS);
    RestoreBtn->setObjectName(QStringLiteral("RestoreBtn"));
    SetTag(RestoreBtn, -180);
    RestoreBtn->setGeometry(pageW - ScaleByDPI(100), btnY, ScaleByDPI(90), ScaleByDPI(26));
    // A focused auto-default button would take the Enter key from OK.
    for (QPushButton* b : {SettingsBtn, PreviewBtn, RestoreBtn}) b->setAutoDefault(false);

    NoArchiveRB = new QRadioButton(ArchiveTS);
    NoArchiveRB->setObjectName(QStringLiteral("NoArchiveRB"));
    SetTag(NoArchiveRB, -8593);
    NoArchiveRB->setGeometry(capX, ScaleByDPI(16), ScaleByDPI(320), ScaleByDPI(22));
    NoArchiveRB->setChecked(true);
    ArchiveRB = new QRadioButton(ArchiveTS);
    ArchiveRB->setObjectName(QStringLiteral("ArchiveRB"));
    SetTag(ArchiveRB, -8594);
    ArchiveRB->setGeometry(capX, ScaleByDPI(44), ScaleByDPI(200), ScaleByDPI(22));
    DaysEd = new QSpinBox(ArchiveTS);
    DaysEd->setObjectName(QStringLiteral("DaysEd"));
    DaysEd->setRange(0, 1000);
    // Zero shows as an empty box.
    DaysEd->setSpecialValueText(QStringLiteral(" "));
    DaysEd->setGeometry(ScaleByDPI(216), ScaleByDPI(44), ScaleByDPI(64), ScaleByDPI(22));
    DaysLab = PropsLabel(ArchiveTS, "DaysLab", ScaleByDPI(286), ScaleByDPI(46), ScaleByDPI(60));
    SetTag(DaysLab, -1807);
    // Radio buttons exclude each other among the children of one parent. Without this widget of
    // their own, choosing between moving and deleting would clear the choice between archiving and
    // not archiving.
    auto* actionBox = new QWidget(ArchiveTS);
    actionBox->setGeometry(ScaleByDPI(30), ScaleByDPI(72), ScaleByDPI(320), ScaleByDPI(56));
    MoveRB = new QRadioButton(actionBox);
    MoveRB->setObjectName(QStringLiteral("MoveRB"));
    SetTag(MoveRB, -8595);
    MoveRB->setGeometry(0, 0, ScaleByDPI(320), ScaleByDPI(22));
    DeleteRB = new QRadioButton(actionBox);
    DeleteRB->setObjectName(QStringLiteral("DeleteRB"));
    SetTag(DeleteRB, -8596);
    DeleteRB->setGeometry(0, ScaleByDPI(28), ScaleByDPI(320), ScaleByDPI(22));
    DeleteRB->setChecked(true);

    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    OKBtn->setGeometry(w - ScaleByDPI(96), h - ScaleByDPI(36), ScaleByDPI(88), ScaleByDPI(26));
    CountTimer = new QTimer(this);
    CountTimer->setInterval(500);

    // A failed store keeps the dialog open, so the user can try again.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (ApplyOK()) done(mrOk);
    });
    connect(HistoryLV->header(), &QHeaderView::sectionClicked, this, [this](int Column) { HeaderClick(Column); });
    connect(HistoryLV, &QTreeWidget::currentItemChanged, this, [this] { UpdateHistoryButtons(); });
    connect(HistoryLV, &QTreeWidget::itemDoubleClicked, this, [this] { PreviewBtnClick(); });
    connect(PreviewBtn, &QPushButton::clicked, this, [this] { PreviewBtnClick(); });
    connect(RestoreBtn, &QPushButton::clicked, this, [this] { RestoreBtnClick(); });
    connect(SettingsBtn, &QPushButton::clicked, this, [this] { SettingsBtnClick(); });
    connect(CountTimer, &QTimer::timeout, this, [this] { UpdateCountRows(false); });
    // The clicked signal comes from the user and not from setChecked, so FillArchivePage can check
    // the button without the 30 days being put in. A number already in the box is kept.
    connect(ArchiveRB, &QRadioButton::clicked, this, [this] {
        if (DaysEd->value() == 0) DaysEd->setValue(30);
        UpdateArchiveControls();
    });
    connect(NoArchiveRB, &QRadioButton::clicked, this, [this] {
        DaysEd->setValue(0);
        UpdateArchiveControls();
    });
    // The number decides the choice: 45 selects archiving and 0 selects none. This does not run in
    // circles with the two handlers above, because setChecked sends no clicked signal.
    connect(DaysEd, &QSpinBox::valueChanged, this, [this](int Value) {
        (Value != 0 ? ArchiveRB : NoArchiveRB)->setChecked(true);
        UpdateArchiveControls();
    });
}

TPropertiesDialog::~TPropertiesDialog() = default;

// The database of whichever subject is set, or null when there is none. PrepareStored and Activate
// use the result without a test, so the subject must be set before Prepare.
TDB* TPropertiesDialog::ItemDB() const {
    if (FItem) return &FItem->DB();
    if (FDeletedItem) return &FDeletedItem->List().DB();
    if (FFolder) return &FFolder->FolderDB();
    if (FAccount) return &FAccount->AccountDB();
    return nullptr;
}

// Runs once, after the subject is set and before the dialog is shown. For a folder or account it
// settles only the size and the tabs; the texts wait for PrepareMail.
void TPropertiesDialog::Prepare() {
    LocalizeComponent(this);
    for (QLabel* l : {ReceivedCap, ReceivedLab, SentCap, SentLab}) l->hide();
    ShowUnreadCB->hide();
    QuotaGB->hide();
    Cap3->hide();
    Val3->hide();
    // Items, accounts and the template and archive folders get no archive page. FillArchivePage
    // later reads this choice back from the tab's visibility.
    const bool archive = FFolder && FFolder->GetFolderType() != mftTemplates && FFolder->GetFolderType() != mftArchive;
    PageControl->setTabVisible(PageControl->indexOf(ArchiveTS), archive);
    if (FFolder || FAccount) {
        resize(ScaleByDPI(420), height());
        PageControl->resize(width() - ScaleByDPI(16), PageControl->height());
        OKBtn->move(width() - ScaleByDPI(96), OKBtn->y());
        PageControl->setTabVisible(PageControl->indexOf(HistoryTS), false);
        return;
    }
    // Must come first, because it sets FidItem, from which the item kind and so the history tab
    // are worked out.
    PrepareStored();
    FHistoryOffered = PropsHasHistory(ItemTypeOfID(FidItem));
    PageControl->setTabVisible(PageControl->indexOf(HistoryTS), FHistoryOffered);
    if (FHistoryOffered) PrepareHistory();
}

// Fills the general page for a stored or a deleted item; one of the two must be set, as the else
// branch reads FDeletedItem without a test. A deleted item supplies its values from its own
// record, and the rows that need a live item are skipped.
void TPropertiesDialog::PrepareStored() {
    TDB& db = *ItemDB();
    TDateTime created;
    TDateTime changed;
    QString subject;
    if (FItem) {
        FidItem = FItem->idItem();
        created = FItem->Created();
        changed = FItem->LastChanged();
        subject = FItem->Subject();
    } else {
        FidItem = FDeletedItem->idItem;
        created = FDeletedItem->Created;
        changed = FDeletedItem->LastChanged;
        subject = FDeletedItem->Subject;
    }
    const TItemType kind = ItemTypeOfID(FidItem);
    setWindowTitle(subject + u' ' + GetLangStr(184));
    Val1->setText(PropsStamp(created));
    // A change within ten seconds of creation counts as part of creating the item. Created at
    // 12:00:00 and changed at 12:00:08 shows the fixed text, while a change at 12:00:15 shows its
    // time.
    const bool unchanged = changed.Value() - created.Value() <= PropsTenSeconds;
    Val2->setText(unchanged ? GetLangStr(189) : PropsStamp(changed));

    if (FItem && kind == itContact && ModuleEnabled[miMail].load()) {
        TDateTime lastSent;
        TDateTime lastReceived;
        qint64 sentMessage = 0;
        qint64 receivedMessage = 0;
        GetLastMailDates(db, *FItem, lastSent, lastReceived, sentMessage, receivedMessage);
        // The place the sent row will take. It stays on the first mail row unless a received date
        // claims that row; with both dates the moves below put the sent row where it already is.
        QLabel* place = ReceivedLab;
        QLabel* placeCap = ReceivedCap;
        if (!lastReceived.IsEmpty()) {
            ReceivedLab->setText(PropsLinkText(PropsStamp(lastReceived), receivedMessage));
            ReceivedLab->show();
            ReceivedCap->show();
            place = SentLab;
            placeCap = SentCap;
        }
        if (!lastSent.IsEmpty()) {
            // Without a received date the sent row takes the first mail row's place.
            SentCap->move(placeCap->pos());
            SentLab->move(place->pos());
            SentLab->setText(PropsLinkText(PropsStamp(lastSent), sentMessage));
            SentLab->show();
            SentCap->show();
        }
    }
    // The third row serves two purposes: the size of a message here, the deletion time below. They
    // cannot clash, because only one of FItem and FDeletedItem is set.
    if (FItem && kind == itMessage) {
        Cap3->setText(GetLangStr(6148));
        Val3->setText(SizeToText(MessageSize(db, FidItem), 0));
        Cap3->show();
        Val3->show();
    }
    if (FDeletedItem) {
        Cap3->setText(GetLangStr(187));
        Val3->setText(PropsStamp(FDeletedItem->Deleted));
        Cap3->show();
        Val3->show();
    }
    // Names are added to the texts already in the labels, so both values must be set before this
    // point. An item that counts as unchanged gets no editor name.
    if (db.NetworkDB() && kind != itMessage) {
        const QString by = u' ' + GetLangStr(188) + u' ';
        Val1->setText(Val1->text() + by + GetItemCreatorName(db, FidItem));
        if (!unchanged) Val2->setText(Val2->text() + by + GetItemEditorName(db, FidItem));
        // The reader labels are made only for a shared item, and the change link only when its
        // status may be edited. PlaceUsers therefore tests the pointers before using them.
        if (FItem && FItem->GetStatus() != isPrivate) {
            FUsersLab = new QLabel(GeneralTS);
            FUsersLab->setObjectName(QStringLiteral("FUsersLab"));
            FUsersLab->setWordWrap(true);
            FUsersLab->setTextFormat(Qt::PlainText);
            FUsersCap = new QLabel(GetLangStr(3403), GeneralTS);
            FUsersCap->setObjectName(QStringLiteral("FUsersCap"));
            if (!FItem->GetStatusReadOnly()) {
                FChangeLab = new QLabel(GeneralTS);
                FChangeLab->setObjectName(QStringLiteral("FChangeLab"));
                FChangeLab->setText(QStringLiteral("<a href=\"change\">%1</a>").arg(GetLangStr(723).toHtmlEscaped()));
                FChangeLab->setTextFormat(Qt::RichText);
                FChangeLab->setCursor(Qt::PointingHandCursor);
                FChangeLab->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
                connect(FChangeLab, &QLabel::linkActivated, this, [this] { ChangeLabClick(); });
            }
            // One reader per line: "Ann, Bob" becomes two lines. The height of the label then
            // depends on the text, so PlaceUsers has to follow each change of it.
            FUsersLab->setText(GetItemReadersText(*FItem).replace(QStringLiteral(", "), QStringLiteral("\n")));
            PlaceUsers();
        }
    }
}

// Lays out the reader rows from the current text and width. It runs when the rows are made, again
// when the dialog is shown and the page has its real size, and after the readers change. In
// unscaled units the second row ends at 40 + 18 = 58, so the readers start at 58 + 24 = 82.
void TPropertiesDialog::PlaceUsers() {
    if (!FUsersLab) return;
    const int top = Val2->geometry().bottom() + 1 + ScaleByDPI(24);
    const int width = GeneralTS->width() > 0 ? GeneralTS->width() : PageControl->width() - ScaleByDPI(8);
    const int w = qMax(ScaleByDPI(40), width - ScaleByDPI(20) - Val2->x());
    FUsersLab->setGeometry(Val2->x(), top, w, FUsersLab->heightForWidth(w));
    FUsersCap->setGeometry(Cap2->x(), top, Cap2->width(), ScaleByDPI(18));
    // Placed last, because it hangs below the reader text, whose height has just been worked out.
    if (FChangeLab)
        FChangeLab->setGeometry(Val2->x(), FUsersLab->geometry().bottom() + 1 + ScaleByDPI(4), w, ScaleByDPI(18));
}

// Lets the user pick new readers and stores them at once, without waiting for OK. When SelectUsers
// returns false, neither the item nor the default for new items is touched.
void TPropertiesDialog::ChangeLabClick() {
    if (!FItem) return;
    qint64 mask = qint64(FItem->Access());
    if (!SelectUsers(this, mask)) return;
    TDB& db = FItem->DB();
    const quint64 oldMask = FItem->Access();
    try {
        // The chosen mask also becomes the read default for new items, once the item itself is
        // stored. The default write mask is fetched so that it can be handed back unchanged; the
        // old read default is not needed.
        quint64 read = 0;
        quint64 write = 0;
        db.GetNewItemAccess(read, write);
        FItem->SetAccess(quint64(mask));
        FItem->Store(false);
        db.SetNewItemAccess(quint64(mask), write);
    } catch (const std::exception& e) {
        // Refused: the item keeps the mask it has in the database.
        FItem->SetAccess(oldMask);
        ShowErrorMessage(QString::fromUtf8(e.what()));
        return;
    }
    FUsersLab->setText(GetItemReadersText(*FItem).replace(QStringLiteral(", "), QStringLiteral("\n")));
    PlaceUsers();
}

// Opens the linked message, or selects it in the mail module while Alt is held. The services are
// optional hooks: without AltHeld the keyboard is asked directly, and without the matching action
// the click does nothing.
void TPropertiesDialog::MailLinkClick(const QString& Target) {
    const qint64 id = Target.toLongLong();
    const TLinkServices& services = LinkServices();
    const bool alt = services.AltHeld ? services.AltHeld()
                                      : bool(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
    if (alt) {
        if (services.SelectRecord) services.SelectRecord(miMail, id, QString());
    } else if (services.EditItem)
        services.EditItem(id, QString());
}

// Loads the versions of the item and shows them, newest change first. The main database is used
// when there is one, and the item's own otherwise. The editor column is hidden outside a network
// database.
void TPropertiesDialog::PrepareHistory() {
    TDB* db = MainDatabase() ? static_cast<TDB*>(MainDatabase()) : ItemDB();
    // The sort state is the column number counted from 1, negative for descending order. So -2 is
    // the second column, the change time, with the latest on top.
    FSortBy = -2;
    FHistory = std::make_unique<THistoryList>(*db);
    FHistory->Load(FidItem);
    HistoryLV->setHeaderLabels({GetLangStr(405), GetLangStr(406), GetLangStr(6852)});
    HistoryLV->setColumnHidden(2, !db->NetworkDB());
    // FOrder is a separate list of pointers for display. Sorting it leaves FHistory alone, but the
    // pointers and the rows made from them depend on FHistory staying loaded.
    FOrder.clear();
    for (qsizetype i = 0; i < FHistory->Count(); ++i) FOrder.push_back(FHistory->Get(i));
    SettingsBtn->setVisible(HasOptionsDialog());
    SortHistory();
    EmptyLab->setVisible(FHistory->Count() == 0);
    UpdateHistoryButtons();
}

// Sorts FOrder and rebuilds the rows from it. The selected version is remembered by its pointer
// before the rows go, so it is selected again wherever it lands. On the first call there are no
// rows and so no selection.
void TPropertiesDialog::SortHistory() {
    THistoryItem* focused = FocusedVersion();
    TDB& db = FHistory->DB();
    const int column = std::abs(FSortBy);
    const auto editorOf = [&](THistoryItem* Item) { return GetUserName(db, Item->idEditor); };
    // Stable, so versions that compare equal keep their earlier order: sorting by date and then by
    // name leaves versions of one name in date order. Descending order negates the comparison,
    // which keeps equal versions equal.
    std::stable_sort(FOrder.begin(), FOrder.end(), [&](THistoryItem* A, THistoryItem* B) {
        int result;
        if (column == 1)
            result = CompareTextNatural(A->Name, B->Name);
        else if (column == 3)
            result = CompareTextNatural(editorOf(A), editorOf(B));
        else
            result = A->LastChanged.Value() < B->LastChanged.Value() ? -1
                                                                      : (A->LastChanged.Value() > B->LastChanged.Value() ? 1 : 0);
        if (FSortBy < 0) result = -result;
        return result < 0;
    });
    // Clearing and refilling would otherwise send currentItemChanged for rows that are about to
    // go. The buttons are updated once at the end instead.
    const QSignalBlocker blocker(HistoryLV);
    HistoryLV->clear();
    QTreeWidgetItem* current = nullptr;
    for (THistoryItem* version : FOrder) {
        auto* node = new QTreeWidgetItem(HistoryLV);
        node->setText(0, version->Name);
        node->setText(1, PropsStamp(version->LastChanged));
        node->setText(2, editorOf(version));
        node->setData(0, PropsVersionRole, QVariant::fromValue(quintptr(version)));
        if (version == focused) current = node;
    }
    HistoryLV->header()->setSortIndicator(column - 1, FSortBy < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (current) {
        HistoryLV->setCurrentItem(current);
        HistoryLV->scrollToItem(current);
    }
    UpdateHistoryButtons();
}

// A second click on the sorted column reverses it, and another column starts ascending. From the
// initial -2, a click on the time column gives 2 and a click on the name column gives 1. Column
// counts from 0, hence the + 1.
void TPropertiesDialog::HeaderClick(int Column) {
    if (std::abs(FSortBy) == Column + 1)
        FSortBy = -FSortBy;
    else
        FSortBy = Column + 1;
    SortHistory();
}

// Null when no row is current, which the callers test.
THistoryItem* TPropertiesDialog::FocusedVersion() const {
    QTreeWidgetItem* node = HistoryLV->currentItem();
    return node ? reinterpret_cast<THistoryItem*>(node->data(0, PropsVersionRole).value<quintptr>()) : nullptr;
}

// Preview needs a version and a registered editor for the item kind; restoring needs only a
// version. The order of the && matters, because editor has no value when the kind has none.
void TPropertiesDialog::UpdateHistoryButtons() {
    const bool focused = FocusedVersion() != nullptr;
    TModalEditorKind editor;
    const bool hook = PropsModalEditorKind(ItemTypeOfID(FidItem), editor) && HasModalEditor(editor);
    PreviewBtn->setEnabled(focused && hook);
    RestoreBtn->setEnabled(focused);
}

// Opens the editor on the number of the version, not on that of the item. A double click comes
// here too, without passing through the button, so the selection is tested again.
void TPropertiesDialog::PreviewBtnClick() {
    THistoryItem* version = FocusedVersion();
    if (!version) return;
    TDB& db = FHistory->DB();
    switch (ItemTypeOfID(FidItem)) {
    case itContact: EditContactModal(db, version->idHistory, false, true); break;
    case itContGroup: EditContactGroupModal(db, version->idHistory, true); break;
    case itNote: EditNoteModal(db, version->idHistory, true); break;
    case itTask: EditTaskModal(db, version->idHistory, true); break;
    case itToDo: ShowToDoDialogModal(db, version->idHistory, true); break;
    case itPassEntry: EditPassEntryModal(db, version->idHistory, true); break;
    default: break;
    }
}

// Writes the selected version back to the item and closes the dialog directly, without going
// through ApplyOK. After a failure the dialog stays open.
void TPropertiesDialog::RestoreBtnClick() {
    THistoryItem* version = FocusedVersion();
    if (!version) return;
    try {
        version->Restore(FidItem);
    } catch (const std::exception& e) {
        // The version's own transaction rolled back: nothing changed.
        ShowErrorMessage(QString::fromUtf8(e.what()));
        return;
    }
    done(mrOk);
}

// Only leaves a note for PropsRun, which opens the options after this dialog has finished, so the
// two are never stacked.
void TPropertiesDialog::SettingsBtnClick() {
    FOpenOptions = true;
    done(mrCancel);
}

// The first show of a folder or account queues Activate instead of calling it, so that showing the
// window is not held up by the count. FActivated keeps a later show from queuing it again.
void TPropertiesDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    PlaceUsers();
    if ((FFolder || FAccount) && !FActivated) {
        FActivated = true;
        QTimer::singleShot(0, this, [this] { Activate(); });
    }
}

bool TPropertiesDialog::event(QEvent* Event) {
    // An empty folder is counted again whenever the dialog is activated.
    if (Event->type() == QEvent::WindowActivate && (FFolder || FAccount) && FMailPrepared && FSize == 0 &&
        !FCounting)
        QTimer::singleShot(0, this, [this] { Activate(); });
    return TParentModalForm::event(Event);
}

// Fills the fixed texts and the quota for a folder or account. Activate calls it once, before the
// first count; the count and size values come from UpdateCountRows.
void TPropertiesDialog::PrepareMail() {
    QString name;
    if (FFolder) {
        setWindowTitle(GetLangStr(6147));
        Cap1->setText(GetLangStr(6145));
        name = FFolder->GetName();
    } else {
        Cap1->setText(GetLangStr(6403));
        name = FAccount->GetName();
    }
    // Changes the displayed name only, and only for this exact spelling.
    if (name == QLatin1String("INBOX")) name = QStringLiteral("Inbox");
    Val1->setText(name);
    Cap2->setText(GetLangStr(6146));
    Cap3->setText(GetLangStr(6148));
    Cap3->show();
    Val3->show();
    // The values start 20 px right of the widest caption.
    int widest = 0;
    // Measured after the captions are set, since their width depends on the language. With a
    // widest caption of 90 pixels at normal scale, the values start at 12 + 90 + 20 = 122.
    for (QLabel* cap : {Cap1, Cap2, Cap3}) widest = qMax(widest, cap->fontMetrics().horizontalAdvance(cap->text()));
    const int valX = Cap1->x() + widest + ScaleByDPI(20);
    for (QLabel* cap : {Cap1, Cap2, Cap3}) cap->resize(widest + ScaleByDPI(4), cap->height());
    for (QLabel* val : {Val1, Val2, Val3}) val->setGeometry(valX, val->y(), width() - valX - ScaleByDPI(40), val->height());
    if (FFolder) FillArchivePage();
    // Both figures are in units of 1024 bytes, hence the multiplications for the text below. A
    // usage of 512 with a limit of 2048 sets the bar to 250 of 1000 and gives 25 as the
    // percentage. A limit of 0 or less leaves the box hidden.
    const qint64 usage = FFolder ? FFolder->QuotaUsage : FAccount->QuotaUsage;
    const qint64 limit = FFolder ? FFolder->QuotaLimit : FAccount->QuotaLimit;
    if (limit > 0) {
        QuotaGB->show();
        // An account has no unread check box, so the quota moves up under the size row.
        if (FAccount) QuotaGB->move(QuotaGB->x(), Val3->geometry().bottom() + 1 + ScaleByDPI(10));
        // Past the limit the bar stays full; the text keeps the true share.
        QuotaPB->setValue(int(qMin<qint64>(1000, std::llround(double(usage) * 1000 / double(limit)))));
        QuotaLab->setText(Format(GetLangStr(6164), {SizeToText(usage * 1024, limit * 1024),
                                                    SizeToText(limit * 1024, 0), double(usage) * 100 / double(limit)}));
    }
}

// Shows the folder's archive settings and its unread setting. A day count above 0 means archiving
// is on.
void TPropertiesDialog::FillArchivePage() {
    const qint32 days = FFolder->GetDeleteDays();
    {
        // Keeps the box's own handler from choosing the radio button; that is done below from the
        // stored number. The box takes 0 to 1000, so a stored -5 shows as 0 and 1500 as 1000.
        const QSignalBlocker blocker(DaysEd);
        DaysEd->setValue(qBound(0, days, 1000));
    }
    (days > 0 ? ArchiveRB : NoArchiveRB)->setChecked(true);
    (FFolder->GetAutoArchive() ? MoveRB : DeleteRB)->setChecked(true);
    UpdateArchiveControls();
    ShowUnreadCB->show();
    ShowUnreadCB->setTristate(false);
    ShowUnreadCB->setChecked(FFolder->GetShowUnread());
    // One subfolder with a different setting is enough for the partly checked state, so the search
    // stops there. The third state is allowed only in that case; otherwise a click just switches
    // between on and off.
    for (TMailFolderBase* sub : FFolder->SubFolders(true))
        if (sub->GetShowUnread() != FFolder->GetShowUnread()) {
            ShowUnreadCB->setTristate(true);
            ShowUnreadCB->setCheckState(Qt::PartiallyChecked);
            break;
        }
    // Remembers that the page was offered. ApplyOK leaves the archive settings of other folders
    // alone, because their controls were never on view.
    FArchiveFilled = PageControl->isTabVisible(PageControl->indexOf(ArchiveTS));
}

// The day box stays enabled, because entering a number there is another way to switch archiving
// on.
void TPropertiesDialog::UpdateArchiveControls() {
    const bool on = ArchiveRB->isChecked();
    MoveRB->setEnabled(on);
    DeleteRB->setEnabled(on);
}

// Counts the messages and their size, with the subfolders of a folder kept apart. Handling events
// during the count can bring another call, which FCounting turns away; a size other than 0 means
// an earlier count found something. FSize needs no reset below, as it is 0 whenever this line is
// passed.
void TPropertiesDialog::Activate() {
    if (FSize != 0 || FCounting) return;
    FCounting = true;
    if (!FMailPrepared) {
        FMailPrepared = true;
        PrepareMail();
    }
    // Draws the new captions at once, before the first query can hold up the window.
    repaint();
    FCount = 0;
    FSubCount = 0;
    FSubSize = 0;
    CountTimer->start();
    TDB& db = *ItemDB();
    // An account is counted by one query over all its folders, so only a folder needs the
    // subfolder loop below.
    const bool account = FFolder == nullptr;
    const qint64 id = account ? FAccount->AccountID() : FFolder->MailFolderID();
    const auto pump = [] { QCoreApplication::processEvents(); };
    // Closing the dialog while events are handled does not end this function by itself. It has to
    // notice the modal result or the hidden window and return.
    const auto stop = [this] { return ModalResult() != mrNone || !isVisible(); };
    try {
        // The attachments are added only after a complete count, so a closed dialog does not wait
        // for that query. The subfolders follow in the same way, one at a time, with their totals
        // gathered in FSubCount and FSubSize.
        if (CountMailMessages(db, MailCountSQL(account), id, FCount, FSize, pump, stop)) {
            FSize += db.ReadFieldAsInt64(MailAttachmentSizeSQL(account), id);
            if (!account)
                for (TMailFolderBase* sub : FFolder->SubFolders(false)) {
                    if (stop()) break;
                    if (!CountMailMessages(db, MailCountSQL(false), sub->MailFolderID(), FSubCount, FSubSize, pump,
                                           stop))
                        break;
                    FSubSize += db.ReadFieldAsInt64(MailAttachmentSizeSQL(false), sub->MailFolderID());
                }
        }
    } catch (const std::exception& e) {
        // Stopped before the message is shown, since its event loop would let the timer go on
        // drawing progress for a count that has ended.
        CountTimer->stop();
        FCounting = false;
        ShowErrorMessage(QString::fromUtf8(e.what()));
        return;
    }
    CountTimer->stop();
    FCounting = false;
    UpdateCountRows(true);
}

// Writes both rows from the counters, during the count from the timer and once at its end. The
// folder's own figure comes first, followed by the total with subfolders when they add anything:
// 10 messages and 5 below show 10 and then 15.
void TPropertiesDialog::UpdateCountRows(bool Final) {
    QString count = QString::number(FCount);
    QString size = SizeToText(FSize, 0);
    if (FSubCount != 0)
        count += u' ' + Format(GetLangStr(6149), {QString::number(FCount + FSubCount)});
    if (FSubSize != 0) size += u' ' + Format(GetLangStr(6149), {SizeToText(FSize + FSubSize, 0)});
    if (!Final) {
        // Zero to three dots, chosen by the clock in half-second steps. The timer has the same
        // interval, so the dots normally advance by one at each tick.
        const QString dots(int((QDateTime::currentMSecsSinceEpoch() / 500) % 4), u'.');
        const QString busy = u' ' + GetLangStr(6144) + dots;
        count += busy;
        size += busy;
    }
    Val2->setText(count);
    Val3->setText(size);
}

// Stores the folder's settings; items and accounts have nothing to store here and just close.
// False tells the OK handler to keep the dialog open.
bool TPropertiesDialog::ApplyOK() {
    if (!FFolder) return true;
    // Any earlier change stays in memory only until the store succeeds.
    const bool showUnread = ShowUnreadCB->checkState() == Qt::Checked;
    try {
        FFolder->SetShowUnread(showUnread);
        // The auto-archive choices apply whenever the page was offered, not
        // only while it is the page on display.
        if (FArchiveFilled) {
            // No archiving is stored as 0 days, which is how FillArchivePage recognises it. The
            // choice between moving and deleting is kept even then.
            FFolder->SetDeleteDays(ArchiveRB->isChecked() ? DaysEd->value() : 0);
            FFolder->SetAutoArchive(MoveRB->isChecked());
            // For a spam folder the account is stored as well, before the folder list. A folder
            // without an account skips this.
            if (FFolder->GetFolderType() == mftSpam)
                if (TMailAccountBase* account = FFolder->GetAccount()) account->Store(false);
        }
        FFolder->StoreFolderList(false);
    } catch (const std::exception& e) {
        ShowErrorMessage(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

namespace {

// Prepare comes before the centring because it can widen the dialog. The active window is looked
// up before the dialog is shown, as the dialog would then be the active one.
void PropsRun(TPropertiesDialog& Dialog) {
    Dialog.Prepare();
    // Centred on the main window (the active one), else on the screen.
    if (QWidget* main = QApplication::activeWindow())
        Dialog.move(main->geometry().center() - QPoint(Dialog.width() / 2, Dialog.height() / 2));
    Dialog.ShowParentModal(true);
    // Reached after the modal run has ended. The dialog object still exists here, so its flag can
    // be read.
    if (Dialog.FOpenOptions) ShowOptionsDialog(QStringLiteral("PrevVersionsTS"));
}

} // namespace

// The dialog keeps a plain pointer to the item, which must therefore outlive this call. FidItem is
// set later by PrepareStored.
void ShowItemProperties(TVexaItem& Item) {
    TPropertiesDialog dialog(nullptr);
    dialog.FItem = &Item;
    PropsRun(dialog);
}

void ShowItemProperties(TMailFolderBase& Folder) {
    TPropertiesDialog dialog(nullptr);
    dialog.FFolder = &Folder;
    // Set here because Prepare returns early for mail subjects and never reaches PrepareStored.
    dialog.FidItem = Folder.MailFolderID();
    PropsRun(dialog);
}

void ShowItemProperties(TMailAccountBase& Account) {
    TPropertiesDialog dialog(nullptr);
    dialog.FAccount = &Account;
    dialog.FidItem = Account.AccountID();
    PropsRun(dialog);
}

// Ends up in PrepareStored like a live item, but without the mail, reader and size rows, and with
// the deletion time in the third row.
void ShowDeletedItemProperties(TDeletedItem& DeletedItem) {
    TPropertiesDialog dialog(nullptr);
    dialog.FDeletedItem = &DeletedItem;
    PropsRun(dialog);
}
