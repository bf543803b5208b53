// One action row of the mail rule editor.

#include "mail/window/MailRuleActFr.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailQueries.h"
#include "mail/model/MailRule.h"
#include "mail/window/FilterListFrm.h"
#include "mail/window/MailRuleEditDlg.h"
#include "mail/window/TagsFr.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/FileDialogs.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "ui/foundation/widgets/Edits.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>

namespace {

// Account rows carry 0 here. A value above 0 is therefore the test for a real folder in clicks,
// hot tracking and key handling.
constexpr int FolderIDRole = Qt::UserRole + 1;
// Set on account rows and folder rows alike.
constexpr int AccountIDRole = Qt::UserRole + 2;
// The category list's last entry, the command that edits the categories.
constexpr int EditCategoriesRole = Qt::UserRole + 40;

// A kind list, priority list and category list entry of the stored kinds.
QString StripFirstAmpersand(QString Text) {
    // Removes the first ampersand only, so "&High" becomes "High"; text without one is returned as
    // it is.
    const int at = int(Text.indexOf(u'&'));
    if (at >= 0) Text.remove(at, 1);
    return Text;
}

// Every rule editor's panels and splitter, on or off while the folder list
// is open over one of them.
void EnableRuleEditorPanels(bool Enabled) {
    // Goes through all open rule editors, not just the one that owns the row; other top-level
    // windows fail the cast and are skipped.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* editor = dynamic_cast<TMailRuleEditDialog*>(w);
        if (!editor) continue;
        if (editor->Panel1) editor->Panel1->setEnabled(Enabled);
        if (editor->Panel2) editor->Panel2->setEnabled(Enabled);
        if (editor->Splitter1) editor->Splitter1->setEnabled(Enabled);
    }
}

} // namespace

// A kind's number is its line index in the language text, and that number is what rules store. The
// text's line order must therefore match the action constants.
std::vector<std::pair<QString, int>> MailRuleActionKinds() {
    std::vector<std::pair<QString, int>> kinds;
    const QStringList lines = GetLangStrItems(6605);
    for (int i = 0; i < lines.size(); ++i) kinds.emplace_back(lines.at(i), i);
    // Changes the display order of two entries only. Each pair moves with its number, so stored
    // kinds keep their meaning. Both indexes exist only from 13 lines on.
    if (kinds.size() > 12) std::swap(kinds[11], kinds[12]);
    return kinds;
}

// Builds the editors of all kinds side by side; ActionsCBChange then shows the one that fits the
// chosen kind. Editor may be null, in which case no kind is withheld from the list.
TMailRuleActionFrame::TMailRuleActionFrame(QWidget* Owner, TMailRuleEditDialog* Editor)
    : QFrame(Owner), RuleEditForm(Editor) {
    setObjectName(QStringLiteral("MailRuleActionFrame"));
    ActionsList = MailRuleActionKinds();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 1);
    layout->setSpacing(2);
    ActionsCB = new QComboBox(this);
    ActionsCB->setObjectName(QStringLiteral("ActionsCB"));
    ActionsCB->setMaxVisibleItems(10);
    ActionsCB->setFixedWidth(ScaleByDPI(153));
    layout->addWidget(ActionsCB);
    // Serves two purposes: it shows the target folder for move and copy, and the directory for
    // saved attachments.
    FoldersBT = new QPushButton(this);
    FoldersBT->setObjectName(QStringLiteral("FoldersBT"));
    FoldersBT->setFlat(true);
    FoldersBT->setStyleSheet(QStringLiteral("text-align: left; padding-left: 4px;"));
    layout->addWidget(FoldersBT, 1);
    TextEd = new QLineEdit(this);
    TextEd->setObjectName(QStringLiteral("TextEd"));
    layout->addWidget(TextEd, 1);
    RulesTagsPan = new QWidget(this);
    RulesTagsPan->setObjectName(QStringLiteral("RulesTagsPan"));
    auto* tagsLayout = new QHBoxLayout(RulesTagsPan);
    tagsLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RulesTagsPan, 1);
    PriorityCB = new QComboBox(this);
    PriorityCB->setObjectName(QStringLiteral("PriorityCB"));
    PriorityCB->setMaximumWidth(ScaleByDPI(137));
    layout->addWidget(PriorityCB, 1);
    CategoryCB = new QComboBox(this);
    CategoryCB->setObjectName(QStringLiteral("CategoryCB"));
    CategoryCB->setMaximumWidth(ScaleByDPI(149));
    layout->addWidget(CategoryCB, 1);
    layout->addStretch(0);
    AddBtn = new QToolButton(this);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    AddBtn->setText(QStringLiteral("+"));
    layout->addWidget(AddBtn);
    DeleteBtn = new QToolButton(this);
    DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    DeleteBtn->setText(QStringLiteral("-"));
    layout->addWidget(DeleteBtn);

    // Each row loads a folder tree of its own. Without a database FFolderView stays null, and the
    // methods that use it check for that.
    if (TDatabase* db = MainDatabase()) {
        FFolderView = std::make_unique<TMailFolderView>(*db);
        FFolderView->LoadAll();
        FFolderView->LoadFolders();
        FFolderView->Sort();
    }
    FillCategories();
    TagsFrame1 = new TTagsFrame(RulesTagsPan);
    TagsFrame1->setObjectName(QStringLiteral("TagsFrame1"));
    tagsLayout->addWidget(TagsFrame1);
    TagsFrame1->Load(nullptr, false);
    if (TagsFrame1->Label1()) TagsFrame1->Label1()->hide();
    if (TagsFrame1->HideBtn()) TagsFrame1->HideBtn()->hide();
    // Tag edits change the row's height as well, so they go through TagsChanged rather than
    // straight to DoChange.
    TagsFrame1->OnChange = [this](TTagsFrame*) { TagsChanged(); };
    PreparePriorityList();

    // Connected after the lists are filled, so building the row reports no change.
    connect(ActionsCB, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { ActionsCBChange(); });
    connect(TextEd, &QLineEdit::textChanged, this, [this] { TextEdChange(); });
    connect(FoldersBT, &QPushButton::clicked, this, [this] { FoldersBTClick(); });
    connect(PriorityCB, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { DoChange(); });
    // Uses activated, which fires for the user's choice and not for changes made by code. The
    // click handler runs first because it may open the dialog and refill the list; the change
    // handler then reads the selection that results.
    connect(CategoryCB, QOverload<int>::of(&QComboBox::activated), this, [this] {
        CategoryCBClick();
        CategoryCBChange();
    });
}

TMailRuleActionFrame::~TMailRuleActionFrame() {
    // The open list closes with the row: nothing of the row is told then.
    if (FFoldersList) FFoldersList->OnClose = nullptr;
}

void TMailRuleActionFrame::PreparePriorityList() {
    // Refilling the list moves its current index, which would otherwise be reported as a user's
    // change.
    const QSignalBlocker blocker(PriorityCB);
    PriorityCB->clear();
    QStringList lines = GetLangStrItems(865);
    if (lines.size() >= 7) {
        lines[3] = StripFirstAmpersand(GetLangStr(861));
        lines.removeAt(6);
        lines.removeAt(2);
    }
    PriorityCB->addItems(lines);
    // A shorter list selects its last entry, an empty one nothing.
    PriorityCB->setCurrentIndex(std::min(2, int(PriorityCB->count()) - 1));
}

// A button treats a single ampersand as a shortcut mark, so "R&D" is set as "R&&D". FolderCaption
// undoes this.
void TMailRuleActionFrame::SetFolderCaption(const QString& Text) {
    QString shown = Text;
    shown.replace(u'&', QStringLiteral("&&"));
    FoldersBT->setText(shown);
}

QString TMailRuleActionFrame::FolderCaption() const {
    QString text = FoldersBT->text();
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return text;
}

// Loads a stored action into the row. The order counts: Action must be set before UpdateActions,
// which keeps the row's own kind in the list, and ActionsCBChange must run before the captions are
// set, because it puts the placeholder back.
void TMailRuleActionFrame::SetAction(const TMailRuleAction& Value) {
    Action = Value.Action;
    UpdateActions();
    PreparePriorityList();
    {
        const QSignalBlocker blocker(ActionsCB);
        for (int i = 0; i < ActionsCB->count(); ++i)
            if (ActionsCB->itemData(i).toInt() == Action) ActionsCB->setCurrentIndex(i);
    }
    ActionsCBChange();
    FFolderID = Value.idFolder;
    if (Action == raSaveAttachments) {
        if (!Value.Text.isEmpty()) {
            // An empty path leaves the placeholder up, and Check then rejects the row.
            FSavePath = Value.Text;
            FIsPlaceholder = false;
            SetFolderCaption(FSavePath);
        }
    } else if (FFolderView) {
        // If the folder can't be found, the placeholder stays on the button while FFolderID keeps
        // the stored ID.
        if (TMailFolder* folder = FFolderView->FAccounts.FindFolder(FFolderID)) {
            FIsPlaceholder = false;
            SetFolderCaption(FoldersListGetText(folder->idItem(), 0));
        }
    }
    switch (Action) {
    case raAddTags:
        TagsFrame1->SetTags(Value.Text);
        TagsChanged();
        break;
    case raPrefixSubject:
    case raForward: {
        // The stored text is put in without reporting it as an edit.
        const QSignalBlocker blocker(TextEd);
        TextEd->setText(Value.Text);
        break;
    }
    case raSetPriority: {
        bool ok = false;
        int n = Value.Text.trimmed().toInt(&ok);
        // Text that is no number falls back to 2, the list's default; numbers outside the range
        // are pulled in, so "7" becomes 4.
        if (!ok) n = 2;
        n = std::clamp(n, 0, 4);
        const QSignalBlocker blocker(PriorityCB);
        PriorityCB->setCurrentIndex(std::min(n, int(PriorityCB->count()) - 1));
        break;
    }
    case raSetCategory: {
        bool ok = false;
        // Empty or unreadable text means category 0. FillCategories then selects the entry that
        // belongs to FidCategory.
        FidCategory = Value.Text.trimmed().toInt(&ok);
        if (!ok) FidCategory = 0;
        FillCategories();
        break;
    }
    default:
        break;
    }
}

// Fits the row to the chosen kind and reports a change. Called by the list's signal and directly
// by SetAction, whose own selection is made with signals blocked.
void TMailRuleActionFrame::ActionsCBChange() {
    // With nothing selected the current kind is kept.
    if (ActionsCB->currentIndex() >= 0) Action = ActionsCB->currentData().toInt();
    // A kind change shows the placeholder; the row keeps its folder.
    FIsPlaceholder = true;
    FoldersBT->setText(GetLangStr(Action == raSaveAttachments ? 6629 : 6624));
    // At most one of the five editors is visible; kinds such as delete or mark as read show none.
    FoldersBT->setVisible(Action == raMove || Action == raCopy || Action == raSaveAttachments);
    TextEd->setVisible(Action == raPrefixSubject || Action == raForward);
    RulesTagsPan->setVisible(Action == raAddTags);
    PriorityCB->setVisible(Action == raSetPriority);
    CategoryCB->setVisible(Action == raSetCategory);
    const int base = ActionsCB->sizeHint().height();
    // The tags row starts slightly higher; TagsChanged makes it grow with its content.
    setFixedHeight(base + (Action == raAddTags ? 7 : 3));
    AddBtn->setFixedSize(base, base);
    DeleteBtn->setFixedSize(base, base);
    DoChange();
}

// Rebuilds the list with the row's own kind and those the editor reports as free. Action itself
// does not change, and no signal is sent.
void TMailRuleActionFrame::UpdateActions() {
    const QSignalBlocker blocker(ActionsCB);
    ActionsCB->clear();
    for (const auto& [text, kind] : ActionsList) {
        if (kind != Action && RuleEditForm && !RuleEditForm->ActionIdIsFree(kind)) continue;
        // The kind travels as item data, because withheld entries make the position in the list
        // differ from the kind's number.
        ActionsCB->addItem(text, kind);
    }
    ActionsCB->setCurrentIndex(ActionsCB->findData(Action));
}

// The reverse of SetAction. Kinds that need no text leave Value.Text as the caller passed it.
void TMailRuleActionFrame::GetAction(TMailRuleAction& Value) const {
    Value.Action = Action;
    Value.idFolder = qint32(FFolderID);
    switch (Action) {
    case raAddTags: Value.Text = TagsFrame1->Tags(); break;
    case raPrefixSubject:
    case raForward: Value.Text = TextEd->text(); break;
    // The list index is the stored priority, so the order made by PreparePriorityList is part of
    // the rule format.
    case raSetPriority: Value.Text = QString::number(PriorityCB->currentIndex()); break;
    // While the placeholder is shown, a path left over from an earlier choice is not stored.
    case raSaveAttachments: Value.Text = FIsPlaceholder ? QString() : FSavePath; break;
    // "No category" is stored as empty text, which SetAction reads back as 0.
    case raSetCategory: Value.Text = FidCategory == 0 ? QString() : QString::number(FidCategory); break;
    default: break;
    }
}

// Tells whether the row is complete enough to be saved. A kind not listed here counts as
// incomplete.
bool TMailRuleActionFrame::Check() const {
    switch (Action) {
    case raMove:
    case raCopy: return FFolderID != 0;
    case raDelete:
    case raMarkRead:
    case raSetPriority:
    case raMarkUnread:
    case raFlag:
    case raDoNotNotify: return true;
    case raAddTags: return !TagsFrame1->TagsList().isEmpty();
    case raPrefixSubject: return !TextEd->text().isEmpty();
    case raForward: {
        QString text = TextEd->text().trimmed();
        if (text.isEmpty()) return false;
        // Semicolons and commas both separate addresses. Empty pieces are skipped, so a trailing
        // separator does no harm, but one invalid address fails the row, and so does text made of
        // separators alone.
        text.replace(u';', u',');
        bool any = false;
        for (const QString& piece : text.split(u',')) {
            const QString address = piece.trimmed();
            if (address.isEmpty()) continue;
            if (!IsPlainEmail(address)) return false;
            any = true;
        }
        return any;
    }
    case raSaveAttachments: return !FIsPlaceholder && !FSavePath.isEmpty();
    // Index 0, the entry without a category, counts as a valid choice.
    case raSetCategory: return CategoryCB->currentIndex() >= 0;
    default: return false;
    }
}

void TMailRuleActionFrame::TextEdChange() { DoChange(); }

void TMailRuleActionFrame::DoChange() {
    if (FOnChange) FOnChange();
}

void TMailRuleActionFrame::TagsChanged() {
    if (RulesTagsPan->isVisible()) {
        const int h = TagsFrame1->sizeHint().height();
        // The row takes the larger of the two heights. With a combo box of 24, tags of 20 give 31
        // and tags of 60 give 63.
        setFixedHeight(std::max(h + 3, ActionsCB->sizeHint().height() + 7));
        TagsFrame1->update();
        ActionsCB->update();
    }
    // Reported even while the tags panel is hidden; just the resizing depends on it being visible.
    DoChange();
}

void TMailRuleActionFrame::FoldersBTClick() {
    FoldersBT->setFocus();
    if (Action == raSaveAttachments) {
        // The dialog works on a copy, so cancelling it leaves the stored path and the caption
        // alone.
        QString folder = FSavePath;
        const bool ok = BrowseForFolder(this, GetLangStr(1716), folder);
        if (ok && !folder.isEmpty()) {
            FSavePath = folder;
            FIsPlaceholder = false;
            SetFolderCaption(folder);
            DoChange();
        }
        return;
    }
    ShowFoldersList();
}

// A positive folder ID gives the folder's name, otherwise the account's name is returned. An ID
// that isn't found gives empty text. The exact name INBOX is shown as "Inbox".
QString TMailRuleActionFrame::FoldersListGetText(qint64 idFolder, qint64 idAccount) const {
    if (!FFolderView) return QString();
    if (idFolder > 0) {
        TMailFolder* folder = FFolderView->FAccounts.FindFolder(idFolder);
        if (!folder) return QString();
        return folder->GetName() == QLatin1String("INBOX") ? QStringLiteral("Inbox") : folder->GetName();
    }
    TMailAccount* account = FFolderView->FAccounts.FindAccount(idAccount);
    return account ? account->GetName() : QString();
}

void TMailRuleActionFrame::ShowFoldersList() {
    // The list window is built at the first opening and reused afterwards.
    if (!FFoldersList) {
        FFoldersList = new TFilterListForm(this);
        FFoldersList->FilterEd->setToolTip(GetLangStr(6625));
        FFoldersModel = new QStandardItemModel(FFoldersList);
        FFoldersList->ListVT->setModel(FFoldersModel);
        FFoldersList->ListVT->setRootIsDecorated(true);
        // Without mouse tracking the view would send entered only while a button is held, and the
        // hot tracking below would not work.
        FFoldersList->ListVT->setMouseTracking(true);
        // Each change of the filter text rebuilds the whole tree, since filtering removes rows
        // from the model.
        connect(FFoldersList->FilterEd, &QLineEdit::textChanged, this, [this] { FillFoldersList(); });
        connect(FFoldersList->ListVT, &QTreeView::clicked, this,
                [this](const QModelIndex& Index) { FoldersListClick(Index); });
        connect(FFoldersList->ListVT, &QTreeView::entered, this, [this](const QModelIndex& Index) {
            // Hot tracking: the folder under the mouse is the selected one.
            QTreeView* tree = FFoldersList->ListVT;
            if (Index.isValid() && Index.data(FolderIDRole).toLongLong() > 0) tree->setCurrentIndex(Index);
            else tree->clearSelection();
        });
        // Both widgets are watched so that the arrow keys, Return and Escape work wherever the
        // focus is.
        FFoldersList->ListVT->installEventFilter(this);
        FFoldersList->FilterEd->installEventFilter(this);
        FFoldersList->OnClose = [this] { FoldersListClose(); };
    }
    // Undone by FoldersListClose when the list closes.
    EnableRuleEditorPanels(false);
    FFoldersList->resize(std::max(100, FoldersBT->width() - 2), FFoldersList->height());
    QPoint at = FoldersBT->mapToGlobal(QPoint(0, FoldersBT->height() - 2));
    const QRect screen = FoldersBT->screen() ? FoldersBT->screen()->availableGeometry() : QRect();
    if (at.x() < 0 && at.x() + FFoldersList->width() > 0) at.setX(0);
    // When the list would run off the bottom it opens upwards. With a button 24 high and a list of
    // 300, the top lands 297 above the button's top, so the list's lower edge overlaps the button
    // by 3.
    if (screen.isValid() && at.y() + FFoldersList->height() > screen.bottom())
        at.setY(at.y() - FFoldersList->height() - FoldersBT->height() + 5);
    FFoldersList->move(at);
    FFoldersList->show();
    FillFoldersList();
    FFoldersList->ListVT->setFocus();
}

// Rebuilds the tree from the row's own folder view, thins it by the filter and selects the row's
// folder again. Any item pointers and indexes from before are invalid afterwards.
void TMailRuleActionFrame::FillFoldersList() {
    if (!FFoldersModel || !FFolderView) return;
    FFoldersModel->clear();
    const QString filter = FFoldersList->FilterEd->text().toLower();
    QStandardItem* focused = nullptr;
    TMailAccountList& accounts = FFolderView->FAccounts;
    for (qsizetype a = 0; a < accounts.Count(); ++a) {
        TMailAccount* account = accounts.Get(a);
        // Accounts that use the global folders get no branch of their own.
        if (account->GetUseGlobalFolders()) continue;
        auto* accountItem = new QStandardItem(account->GetName());
        accountItem->setData(qint64(0), FolderIDRole);
        accountItem->setData(account->GetidAccount(), AccountIDRole);
        accountItem->setEditable(false);
        FFoldersModel->appendRow(accountItem);
        QHash<qint64, QStandardItem*> nodes;
        TMailFolderList& folders = account->Folders();
        for (qsizetype f = 0; f < folders.Count(); ++f) {
            TMailFolder* folder = folders.Get(f);
            // Folders with a negative sync type and Gmail folders are not offered as targets.
            if (folder->GetSyncType() < 0 || folder->IsGmailFolder()) continue;
            auto* item = new QStandardItem(FoldersListGetText(folder->idItem(), 0));
            item->setData(folder->idItem(), FolderIDRole);
            item->setData(account->GetidAccount(), AccountIDRole);
            item->setEditable(false);
            // A folder whose parent has no item yet, for instance because it was left out above,
            // is placed directly below the account.
            QStandardItem* parent = nodes.value(folder->idParent(), accountItem);
            parent->appendRow(item);
            nodes.insert(folder->idItem(), item);
        }
    }
    if (!filter.isEmpty()) {
        // From the leaves up: a folder stays when it or one below it
        // matches; an account stays only with such a folder.
        std::function<bool(QStandardItem*)> keep = [&](QStandardItem* Item) {
            // Runs backwards because removing a row shifts the ones after it.
            for (int r = Item->rowCount() - 1; r >= 0; --r)
                if (!keep(Item->child(r))) Item->removeRow(r);
            // Children were thinned first, so any that remain contain a match; the folder stays as
            // the path to them, whatever its own name.
            if (Item->rowCount() > 0) return true;
            if (Item->data(FolderIDRole).toLongLong() == 0) return false;
            return Item->text().toLower().contains(filter);
        };
        for (int r = FFoldersModel->rowCount() - 1; r >= 0; --r)
            if (!keep(FFoldersModel->item(r))) FFoldersModel->removeRow(r);
    }
    // Searches after the filtering, because removed rows are deleted and a pointer found earlier
    // could be one of them.
    std::function<void(QStandardItem*)> find = [&](QStandardItem* Item) {
        for (int r = 0; r < Item->rowCount(); ++r) {
            QStandardItem* child = Item->child(r);
            // The test for 0 keeps account rows, which carry 0, from being taken for the target
            // when no folder is chosen.
            if (child->data(FolderIDRole).toLongLong() == FFolderID && FFolderID != 0) focused = child;
            find(child);
        }
    };
    find(FFoldersModel->invisibleRootItem());
    FFoldersList->ListVT->expandAll();
    if (focused) FFoldersList->ListVT->setCurrentIndex(focused->index());
}

// Shared by the mouse and the Return key. Account rows and invalid indexes are ignored, and the
// list stays open.
void TMailRuleActionFrame::FoldersListClick(const QModelIndex& Index) {
    if (!Index.isValid()) return;
    const qint64 id = Index.data(FolderIDRole).toLongLong();
    if (id <= 0) return;
    FFolderID = id;
    FIsPlaceholder = false;
    SetFolderCaption(Index.data(Qt::DisplayRole).toString());
    // Closing first lets OnClose enable the panels again before the change is reported.
    if (FFoldersList) FFoldersList->close();
    DoChange();
}

// Returns true when the key is used up, even if nothing moved, so the view does not handle it as
// well.
bool TMailRuleActionFrame::FoldersListKeyDown(int Key) {
    if (!FFoldersList) return false;
    QTreeView* tree = FFoldersList->ListVT;
    switch (Key) {
    case Qt::Key_Escape:
        FFoldersList->close();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        FoldersListClick(tree->currentIndex());
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        // The folder rows in display order.
        std::vector<QModelIndex> rows;
        // Collects parents before their children. As the tree is fully expanded after filling,
        // this is the order on screen.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& Parent) {
            for (int r = 0; r < FFoldersModel->rowCount(Parent); ++r) {
                const QModelIndex i = FFoldersModel->index(r, 0, Parent);
                rows.push_back(i);
                walk(i);
            }
        };
        walk(QModelIndex());
        if (rows.empty()) return true;
        const QModelIndex current = tree->currentIndex();
        int at = -1;
        for (int i = 0; i < int(rows.size()); ++i)
            if (rows[size_t(i)] == current) at = i;
        const bool down = Key == Qt::Key_Down;
        int next;
        // Without a current row, Down starts at index 1, since row 0 is an account, and Up starts
        // at the last row.
        if (at < 0) next = down ? std::min(1, int(rows.size()) - 1) : int(rows.size()) - 1;
        else next = at + (down ? 1 : -1);
        // Steps over account rows. With account, F1, F2, account, F3, Down from F2 passes index 3
        // and lands on F3 at 4. Up from F1 runs to -1, and the selection stays where it is.
        while (next >= 0 && next < int(rows.size()) && rows[size_t(next)].data(FolderIDRole).toLongLong() <= 0)
            next += down ? 1 : -1;
        if (next >= 0 && next < int(rows.size())) tree->setCurrentIndex(rows[size_t(next)]);
        return true;
    }
    default:
        return false;
    }
}

bool TMailRuleActionFrame::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress && FFoldersList
        && (Watched == FFoldersList->ListVT || Watched == FFoldersList->FilterEd)) {
        // The filter box hands over just the five navigation keys, so a user can type a filter and
        // move through the matches without changing focus.
        const int key = static_cast<QKeyEvent*>(Event)->key();
        // The filter box keeps its own editing keys.
        if (Watched == FFoldersList->FilterEd && key != Qt::Key_Escape && key != Qt::Key_Return
            && key != Qt::Key_Enter && key != Qt::Key_Down && key != Qt::Key_Up)
            return false;
        if (FoldersListKeyDown(key)) return true;
    }
    return QFrame::eventFilter(Watched, Event);
}

// Called through OnClose however the list was closed: by a choice or by Escape.
void TMailRuleActionFrame::FoldersListClose() {
    EnableRuleEditorPanels(true);
    FoldersBT->setFocus();
}

void TMailRuleActionFrame::FillCategories() {
    TDatabase* db = MainDatabase();
    if (!db) return;
    // The category list is created once and reused for each refill.
    if (!FCategories) FCategories = std::make_unique<TCategoryList>(*db);
    // Tells CategoryCBChange to ignore what happens during the refill, so FidCategory is not
    // overwritten while the entries are being replaced.
    FFillingCategories = true;
    FillCategoryList(*FCategories, CategoryCB, FidCategory, false);
    if (CategoryCB->count() > 0) CategoryCB->setItemText(0, StripFirstAmpersand(GetLangStr(877)));
    if (!db->CategoryReadOnly()) {
        // The command entry comes last and is marked by its own role, so it can be told from a
        // category wherever it stands. A read-only category table gets no such entry.
        CategoryCB->addItem(GetLangStr(2003));
        CategoryCB->setItemData(CategoryCB->count() - 1, true, EditCategoriesRole);
    }
    FFillingCategories = false;
}

// Handles the command entry only; for ordinary categories it does nothing and CategoryCBChange
// does the work.
void TMailRuleActionFrame::CategoryCBClick() {
    if (FCategories && CategoryCB->currentData(EditCategoriesRole).toBool()) {
        int id = FidCategory;
        if (ExecuteCategoryDialog(this, id)) {
            // The dialog may return without a category; the row then keeps the one it had.
            if (id > 0) FidCategory = id;
            DoChange();
        }
        // Done after a cancelled dialog too: it moves the selection from the command entry back to
        // the row's category and shows edited names.
        FillCategories();
    }
}

void TMailRuleActionFrame::CategoryCBChange() {
    if (FFillingCategories) return;
    const int at = CategoryCB->currentIndex();
    // The first entry, or no selection, means no category. Other entries carry their category
    // object; one without it leaves FidCategory as it was.
    if (at <= 0) FidCategory = 0;
    else if (auto* c = CategoryCB->itemData(at, ComboObjectRole).value<TCategory*>()) FidCategory = c->idCategory();
    DoChange();
}
