/*
 * Builds the Today page's mail tree and keeps its unread numbers current. UpdateData reloads
 * accounts and folders and rebuilds the whole tree, while a new-mail event only queues a folder id
 * that the timer later recounts and writes to its row. The rows carry their kind, id and unread
 * number as item data, from which the delegate draws them and the event filter opens them. The
 * pane offers itself as the target of new-mail events when shown and withdraws when hidden or
 * destroyed.
 */
#include "mail/setup/MessagesSubFrm.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/settings/SettingsCalendar.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/setup/MailFoldersDlg.h"
#include "mail/setup/SetupDialogs_p.h"
#include "mail/transfer/MailNotify.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MailTodayShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace SetupDialogs;

// UpdateData and the timer call this and then read UnreadCount() from the folder object, so a
// replacement has to leave its result there.
std::function<void(TMailAccount&, qint64)> TMessagesSubForm::Recount = [](TMailAccount& Account, qint64 idFolder) {
    Account.UpdateUnreadCount(idFolder);
};
std::function<void(int, qint64)> TMessagesSubForm::SelectRecord = [](int ViewMode, qint64 ID) {
    if (IMainWindow* main = ShellMainWindow()) main->SelectRecord(ViewMode, ID, QString());
};

namespace {

constexpr int MailModule = 5;

// Rows as the pane draws them: a hover fill inset by 4 pixels, the account
// name in bold, the folder's unread count right-aligned in bold before its
// name.
class TMessagesDelegate : public QStyledItemDelegate {
public:
    // The view does not take ownership of its delegate, so the pane is made its parent and deletes
    // it.
    TMessagesDelegate(TMessagesSubForm& Pane) : QStyledItemDelegate(&Pane), FPane(&Pane) {}

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        // Takes the height from the pane, so the rows on screen are as high as the ones
        // TodayMailListSize adds up.
        size.setHeight(FPane->RowHeight(FPane->MessVT->itemFromIndex(Index)));
        return size;
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QTreeWidgetItem* item = FPane->MessVT->itemFromIndex(Index);
        if (!item) return;
        // Lightness runs from 0 to 255; a window colour in the lower half counts as a dark theme.
        const bool dark = Option.palette.color(QPalette::Window).lightness() < 128;
        // The same 4 pixel inset as in eventFilter: the filled area and the clickable area have to
        // stay equal.
        const QRect fill = Option.rect.adjusted(4, 0, -4, 0);
        const bool hot = Option.state & QStyle::State_MouseOver;
        Painter->fillRect(fill, hot ? (dark ? QColor(56, 56, 56) : QColor(230, 241, 250))
                                    : Option.palette.color(QPalette::Base));
        QRect text = Option.rect.adjusted(12, 0, -12, 0);
        QFont bold = Option.font;
        bold.setWeight(QFont::DemiBold);
        Painter->setPen(Option.palette.color(QPalette::Text));
        if (item->data(0, TMessagesSubForm::KindRole).toInt() == 0) {
            Painter->setFont(bold);
            // Texts sit at the bottom of the row, so the extra height of an account row becomes a
            // gap above its name.
            Painter->drawText(text.adjusted(0, 0, 0, -7), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                              item->text(0));
            return;
        }
        text.adjust(0, 0, 0, -5);
        // The same value as UnreadRole, which is declared only after this class; the two must be
        // changed together.
        const int unread = item->data(0, Qt::UserRole + 3).toInt();
        if (unread > 0) {
            Painter->setFont(bold);
            Painter->drawText(text, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, QString::number(unread));
        }
        Painter->setFont(Option.font);
        Painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, item->text(0));
    }

private:
    TMessagesSubForm* FPane;
};

// Continues after KindRole (+1) and IDRole (+2), so the three values on one item do not overwrite
// each other.
constexpr int UnreadRole = Qt::UserRole + 3;

// Searches depth first through everything below Under, but not Under itself. Started at an account
// node it therefore meets folders only, and an account's own id cannot match.
QTreeWidgetItem* FindNode(QTreeWidgetItem* Under, qint64 ID) {
    for (int i = 0; i < Under->childCount(); ++i) {
        QTreeWidgetItem* child = Under->child(i);
        if (child->data(0, TMessagesSubForm::IDRole).toLongLong() == ID) return child;
        if (QTreeWidgetItem* found = FindNode(child, ID)) return found;
    }
    return nullptr;
}

} // namespace

TMessagesSubForm::TMessagesSubForm(QWidget* Parent) : TSyncForm(Parent) {
    setObjectName(QStringLiteral("MessagesSubForm"));
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    MessagesCaptionPan = Named(new QWidget(this), "MessagesCaptionPan");
    auto* caption = new QHBoxLayout(MessagesCaptionPan);
    MessagesCaptionLbl = Named(new QLabel(MessagesCaptionPan), "MessagesCaptionLbl");
    QFont font = MessagesCaptionLbl->font();
    font.setPixelSize(16);
    MessagesCaptionLbl->setFont(font);
    caption->addWidget(MessagesCaptionLbl, 1);
    MorePB = Named(new QPushButton(QStringLiteral("   ") + QChar(0x2807), MessagesCaptionPan), "MorePB");
    MorePB->setFlat(true);
    MorePB->setFixedWidth(MorePB->fontMetrics().horizontalAdvance(MorePB->text()) + 6);
    caption->addWidget(MorePB);
    main->addWidget(MessagesCaptionPan);
    MorePM = new QMenu(this);
    N11 = MorePM->addAction(TextOr(2126, "Choose folders..."));
    MorePM->addSeparator();
    d1 = MorePM->addAction(TextOr(68, "Hide"));
    MessVT = Named(new QTreeWidget(this), "MessVT");
    MessVT->setHeaderHidden(true);
    MessVT->setFrameShape(QFrame::NoFrame);
    MessVT->setIndentation(10);
    MessVT->setRootIsDecorated(false);
    // Without tracking, moves arrive only while a button is held, and the hand cursor in
    // eventFilter would not follow the mouse.
    MessVT->setMouseTracking(true);
    // Account rows and folder rows differ in height, so the view must ask for the height of each
    // row.
    MessVT->setUniformRowHeights(false);
    MessVT->setContentsMargins(12, 0, 0, 0);
    MessVT->setItemDelegate(new TMessagesDelegate(*this));
    // An item view receives its mouse events on the viewport, not on the tree widget itself.
    MessVT->viewport()->installEventFilter(this);
    main->addWidget(MessVT, 1);
    UpdateMessagesTimer = new QTimer(this);
    UpdateMessagesTimer->setInterval(200);
    // One shot handles one folder; the handler starts the timer again while more are waiting.
    UpdateMessagesTimer->setSingleShot(true);

    connect(UpdateMessagesTimer, &QTimer::timeout, this, [this] { UpdateMessagesTimerTimer(); });
    connect(MorePB, &QPushButton::clicked, this, [this] {
        MorePM->popup(MorePB->mapToGlobal(QPoint(0, MorePB->height() - 12)));
    });
    connect(N11, &QAction::triggered, this, [this] { ChooseFolders(); });
    connect(d1, &QAction::triggered, this, [this] { HidePane(); });
    // These two come last because they use the button, the label and the menu actions made above.
    UpdateColors();
    LanguageChanged();
}

TMessagesSubForm::~TMessagesSubForm() {
    // Another pane may have taken the handle since, so only our own is withdrawn. It is needed
    // besides hideEvent, because a hide that comes from the base destructor no longer reaches this
    // class.
    if (TodayMailPaneHandle() == this) SetTodayMailPaneHandle(nullptr);
}

void TMessagesSubForm::UpdateColors() {
    // The dots muted, yet readable in either theme; a style sheet set anew
    // also drops the colours of the style it was polished with.
    const bool darkBack = QApplication::palette().color(QPalette::Window).lightness() < 128;
    MorePB->setStyleSheet(darkBack ? QStringLiteral("color: rgb(153,153,153)") : QStringLiteral("color: rgb(102,102,102)"));
}

void TMessagesSubForm::LanguageChanged() {
    TSyncForm::LanguageChanged();
    MessagesCaptionLbl->setText(TextOr(2206, "Mail").toUpper());
    N11->setText(TextOr(2126, "Choose folders..."));
    d1->setText(TextOr(68, "Hide"));
    MessagesCaptionPan->update();
}

// With the default of 18 a folder row is 20 high, the first account 24 and each later account 30,
// which sets the accounts apart.
int TMessagesSubForm::RowHeight(const QTreeWidgetItem* Item) const {
    if (!Item) return FDefaultRowHeight;
    if (Item->data(0, KindRole).toInt() == 1) return FDefaultRowHeight + 2;
    return FDefaultRowHeight + (MessVT->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(Item)) == 0 ? 6 : 12);
}

void TMessagesSubForm::UpdateData() {
    // Waiting ids can go, since the rebuild recounts each folder it shows. A timer still running
    // then finds an empty list and does nothing.
    FChangedFolders.clear();
    // The program's common tree row height wins when it is set; otherwise the height follows the
    // tree's font.
    if (ProgramRowMetrics().TreeRow > 0) FDefaultRowHeight = ProgramRowMetrics().TreeRow;
    else FDefaultRowHeight = MessVT->fontMetrics().height() + 4;
    // Cleared before the database is tested, so a closed database leaves an empty pane and not old
    // rows.
    MessVT->clear();
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected()) return;
    if (!FFolderView) FFolderView = std::make_unique<TMailFolderView>(*db);
    FFolderView->LoadAll();
    FFolderView->LoadFolders();
    TMailAccountList& accounts = FFolderView->FAccounts;
    for (qsizetype a = 0; a < accounts.Count(); ++a) {
        TMailAccount* account = accounts.Get(a);
        if (account->GetUseGlobalFolders()) continue;
        auto* accountNode = new QTreeWidgetItem(MessVT, QStringList{account->GetName()});
        accountNode->setData(0, KindRole, 0);
        accountNode->setData(0, IDRole, account->GetidAccount());
        TMailFolderList& folders = account->Folders();
        for (qsizetype f = 0; f < folders.Count(); ++f) {
            TMailFolder* folder = folders.Get(f);
            if (folder->GetSyncType() < 0 || !folder->GetInToday()) continue;
            // Has to come before UnreadCount() is read for the row below.
            Recount(*account, folder->FolderID());
            // Finds only parents that already have a row. If folder 9 lies in folder 7 and 7 is
            // not picked for the Today page, 9 hangs directly under the account.
            QTreeWidgetItem* under = FindNode(accountNode, folder->FolderParentID());
            if (!under) under = accountNode;
            auto* node = new QTreeWidgetItem(under, QStringList{folder->GetName()});
            node->setData(0, KindRole, 1);
            node->setData(0, IDRole, folder->FolderID());
            node->setData(0, UnreadRole, folder->UnreadCount());
            under->setExpanded(true);
        }
        // Deleting the item also takes it out of the tree. The next account can then be the first
        // row, with the smaller height of a first row.
        if (accountNode->childCount() == 0) delete accountNode;
    }
    MessVT->expandAll();
}

void TMessagesSubForm::FolderChanged(qint64 idFolder) {
    const QString id = QString::number(idFolder);
    // Several messages for one folder lead to one recount. Each event also restarts the 200 ms, so
    // during a burst the recount waits for a pause.
    if (!FChangedFolders.contains(id)) FChangedFolders << id;
    UpdateMessagesTimer->start();
}

void TMessagesSubForm::UpdateMessagesTimerTimer() {
    UpdateMessagesTimer->stop();
    TDatabase* db = MainDatabase();
    // With the database closed the ids stay queued until the next event starts the timer or
    // UpdateData drops them.
    if (!db || !db->Connected() || FChangedFolders.isEmpty()) return;
    const qint64 id = FChangedFolders.first().toLongLong();
    TMailFolder* folder = FFolderView ? FFolderView->FAccounts.FindFolder(id) : nullptr;
    if (!folder) {
        // A folder the pane does not know: everything again.
        FChangedFolders.clear();
        UpdateData();
        return;
    }
    // Taken out before the recount, so an event for the same folder during it is queued again and
    // not lost as a duplicate.
    FChangedFolders.removeFirst();
    Recount(*folder->Account(), id);
    // Accounts keep their id in the same role, so the kind is tested too; an account with an equal
    // number must not get the count.
    for (QTreeWidgetItemIterator it(MessVT); *it; ++it)
        if ((*it)->data(0, KindRole).toInt() == 1 && (*it)->data(0, IDRole).toLongLong() == id)
            (*it)->setData(0, UnreadRole, folder->UnreadCount());
    MessVT->viewport()->update();
    if (!FChangedFolders.isEmpty()) UpdateMessagesTimer->start();
}

void TMessagesSubForm::OpenRow(QTreeWidgetItem* Item) {
    // Account and folder rows both pass just their id; the kind of the row is not handed on.
    if (Item && SelectRecord) SelectRecord(MailModule, Item->data(0, IDRole).toLongLong());
}

void TMessagesSubForm::ChooseFolders() {
    TDatabase* db = MainDatabase();
    if (db && ShowMailFoldersDialog(*db)) UpdateActiveFormData();
}

void TMessagesSubForm::HidePane() {
    // Written before the refresh, so that the refresh already finds the pane switched off.
    Settings::Today::Mail.Set(false);
    UpdateActiveFormData();
}

bool TMessagesSubForm::event(QEvent* Event) {
    // The cast below is valid only for this event type, so the type is tested first. LParam
    // carries the folder id.
    if (Event->type() == QEvent::Type(TodayMailNewUnreadEventType)) {
        FolderChanged(static_cast<TMailWindowEvent*>(Event)->LParam);
        return true;
    }
    return TSyncForm::event(Event);
}

void TMessagesSubForm::showEvent(QShowEvent* Event) {
    TSyncForm::showEvent(Event);
    SetTodayMailPaneHandle(this);
}

void TMessagesSubForm::hideEvent(QHideEvent* Event) {
    // When another pane was shown in the meantime the handle is already its own and must stay.
    if (TodayMailPaneHandle() == this) SetTodayMailPaneHandle(nullptr);
    TSyncForm::hideEvent(Event);
}

bool TMessagesSubForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == MessVT->viewport()) {
        if (Event->type() == QEvent::MouseMove || Event->type() == QEvent::MouseButtonRelease) {
            const QPoint pos = static_cast<QMouseEvent*>(Event)->position().toPoint();
            QTreeWidgetItem* item = MessVT->itemAt(pos);
            // Over empty space there is no item and no link. Over a row, the outer 4 pixels on
            // each side do not count either.
            const QRect rect = item ? MessVT->visualItemRect(item).adjusted(4, 0, -4, 0) : QRect();
            const bool link = item && rect.contains(pos);
            MessVT->viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
            // Opens on release of the left button only. The event is not consumed, so the tree
            // still gets it.
            if (Event->type() == QEvent::MouseButtonRelease && link &&
                static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
                OpenRow(item);
        }
    }
    return TSyncForm::eventFilter(Watched, Event);
}

namespace {

// The Today window's mail pane as the Today window asks it.
class TTodayMailPaneShell final : public IMailTodayShell {
public:
    TSyncForm* TodayMessagesSubForm(QWidget* Parent) override {
        auto* pane = new TMessagesSubForm(Parent);
        // Filled at once, so TodayMailListSize has rows to measure as soon as the page has the
        // pane.
        pane->UpdateData();
        return pane;
    }
    TTodayMailListSize TodayMailListSize(TSyncForm* MailPane) override {
        TTodayMailListSize size;
        auto* pane = dynamic_cast<TMessagesSubForm*>(MailPane);
        if (!pane) return size;
        size.DefaultNodeHeight = pane->DefaultRowHeight();
        // UpdateData expands all nodes, so each item counts as a visible row. One account with two
        // folders at the default of 18 gives 3 nodes and 24 + 20 + 20 = 64 pixels.
        for (QTreeWidgetItemIterator it(pane->MessVT); *it; ++it) {
            ++size.NodeCount;
            size.MeasuredHeight += pane->RowHeight(*it);
        }
        return size;
    }
    // The Today printout's mail column reads the pane's folder view through
    // the pane, which owns it.
    QObject* TodayMailFolderView(TSyncForm* MailPane) override {
        auto* pane = dynamic_cast<TMessagesSubForm*>(MailPane);
        // Null until UpdateData has run once with a connected database, as the folder view is made
        // there.
        return pane && pane->FFolderView ? pane : nullptr;
    }
};

TTodayMailPaneShell TodayMailPaneShell;

} // namespace

void InstallTodayMailPane() {
    RegisterShellInterface<IMailTodayShell>(&TodayMailPaneShell);
}
