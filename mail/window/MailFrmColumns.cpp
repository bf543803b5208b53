// The message list's columns and sort: the folder's saved view loaded and
// turned into list columns (table layout) or the sort caption (cards), the
// defaults of folders and accounts without stored columns, the header's
// clicks and drags, and the group-by choice.

#include "mail/window/MailFrm.h"
#include "mail/window/MessageListModel.h"
#include "core/db/schema/Database.h"
#include "core/items/View.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MessageView.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPolygon>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeView>

namespace {

// The card layout's sort fields and the item of list text 6153 naming each.
int CardSortItem(qint32 Field) {
    switch (Field) {
    case 704: return 0;
    case 701: return 1;
    case 702: return 2;
    case 712: return 3;
    case 703: return 4;
    case 706: return 5;
    case 707: return 6;
    case 713: return 7;
    // Fields without an item give -1; LoadMessageViewColumns uses that both to replace a sort the
    // cards can't name and to pick the fallback caption.
    default: return -1;
    }
}

// The header image of an icon column, -1 for a text column.
int ColumnImage(qint32 Field) {
    switch (Field) {
    case 701: return 5;
    case 702: return 0;
    case 703: return 31;
    case 712: return 32;
    case 793: return 55;
    case 797: return 46;
    default: return -1;
    }
}

// Decides which folders get the other set of default columns (705 shown; 704, 707 and 708 hidden)
// as long as no columns are stored for them.
bool IsOutgoingFolderType(int Type) {
    return Type == mftOutbox || Type == mftSentItems || Type == mftDeletedItems || Type == mftDrafts ||
           Type == mftTemplates;
}

// A field the view doesn't have is passed over, so callers needn't test for it first.
void ShowField(TView& View, qint32 Field, bool Visible) {
    if (TField* f = View.Fields().FindField(Field)) f->SetVisible(Visible);
}

// Takes the field out of the loaded view altogether, so it gets no section in the header;
// ShowField(false) would leave a hidden one.
void RemoveField(TView& View, qint32 Field) {
    const qsizetype i = View.Fields().IndexOfField(Field);
    if (i >= 0) View.Fields().Delete(i);
}

} // namespace

// The setting counts backwards against the menu: 2 is the first action, 1 the second and 0 the
// third. A missing menu or a setting outside the menu's range gives 0, which callers must be ready
// for.
int TMailForm::GetFindFieldID() {
    const QList<QAction*> items = FindFieldsPM ? FindFieldsPM->actions() : QList<QAction*>();
    const int at = 2 - Settings::Mail::FindField.Get();
    if (at < 0 || at >= items.size()) return 0;
    return items[at]->data().toInt();
}

// Returns false before anything is changed if there is no view, the folder tree is empty or
// nothing usable is selected. Otherwise the view is loaded under one parent id: the folder's, 2
// for all inboxes, or the account's. The same id then tells whether columns are stored.
bool TMailForm::LoadMessageViewColumns() {
    if (!FView || !FoldersVT->model() || FoldersVT->model()->rowCount() == 0) return false;
    TMailFolder* folder = GetSelectedFolder();
    const bool allInboxes = !folder && IsAllInboxesSelected();
    TMailAccount* account = folder ? nullptr : GetSelectedAccount(true);
    if (!folder && !allInboxes && !account) return false;
    const qint64 parent = folder ? folder->idItem() : allInboxes ? 2 : account->GetidAccount();
    FView->Load(parent);
    QHeaderView* header = MessagesVT->header();
    // Holds the field of each header section by logical index. It stays empty in the card layout,
    // so MessagesVTHeaderData and MessagesVTHeaderClick ignore the single card column.
    FColumnFields.clear();
    if (Settings::Mail::CardView.Get()) {
        header->setUpdatesEnabled(false);
        MessagesVT->setHeaderHidden(true);
        FListModel->SetColumnCount(1);
        // The one column of cards is as wide as the list, whatever width the
        // table's first column had.
        header->setStretchLastSection(true);
        header->setUpdatesEnabled(true);
        // The sign of a sort field is its direction: negative sorts descending and shows the down
        // arrow. A field the cards can't name becomes -707, while 708 turns into 707 with its
        // direction kept, so 708 gives 707 and -708 gives -707. 709 stays as it is and takes text
        // 6005 as its caption.
        qint32 sort = FView->SortField();
        if (CardSortItem(std::abs(sort)) < 0 && std::abs(sort) != 708 && std::abs(sort) != 709) sort = -707;
        if (std::abs(sort) == 708) sort = sort < 0 ? -707 : 707;
        // Written back just when the sort was replaced, because this call reduces the view to a
        // single sort level and would drop further levels the user had set.
        if (sort != FView->SortField()) FView->SetSortFields({QString::number(sort)});
        const int item = CardSortItem(std::abs(sort));
        const QString name = item >= 0 ? GetLangStrItem(6153, item) : GetLangStr(6005);
        QSortBtn->setText(QStringLiteral("    ") + name + (sort < 0 ? QStringLiteral(" \u2193") : QStringLiteral(" \u2191")));
    } else {
        // Tells a view with columns of its own from one that must get the defaults below. Without
        // a database it stays false, so the defaults apply.
        bool stored = false;
        if (TDatabase* db = MainDatabase()) {
            TSQL& q = *db->PrepareReadSQL(QStringLiteral("select idField from FieldEditView where idTable=7 and "
                                                         "idParent=:P0"));
            q.Params()[0].SetAsInt64(parent);
            q.ExecQuery();
            stored = !q.Eof();
            q.Close();
        }
        TView& view = *FView;
        if (folder) {
            // Removed for a folder whether or not columns are stored; the defaults for an
            // account's list put 790 first instead.
            RemoveField(view, 790);
            if (IsOutgoingFolderType(folder->GetFolderType()) && !stored && view.Fields().Count() > 0) {
                ShowField(view, 704, false);
                ShowField(view, 705, true);
                ShowField(view, 707, false);
                ShowField(view, 708, false);
            }
        } else if (!stored) {
            // Default order for an account or all inboxes without stored columns. Each pass
            // settles position i, so after three passes 790, 701 and 702 stand at 0, 1 and 2 and
            // the fields not listed have been pushed behind. Fields the view lacks are added with
            // a starting width; those it has keep theirs. 711 is placed but hidden.
            const qint32 order[] = {790, 701, 702, 712, 703, 704, 705, 706, 707, 708, 709, 710, 711};
            for (int i = 0; i < int(std::size(order)); ++i) {
                TField* f = view.Fields().FindField(order[i]);
                if (!f) {
                    f = view.Fields().AddNew();
                    f->SetidField(order[i]);
                    f->SetWidth(order[i] == 790 || order[i] == 711 ? 100 : 80);
                }
                view.Fields().Move(view.Fields().IndexOfField(order[i]), i);
                f->SetIndex(i);
                f->SetVisible(order[i] != 711);
            }
        } else if (allInboxes) {
            RemoveField(view, 790);
            ShowField(view, 711, true);
        }
        header->setUpdatesEnabled(false);
        header->setStretchLastSection(false);
        MessagesVT->setHeaderHidden(false);
        const qsizetype n = view.Fields().Count();
        // The list must be complete before SetColumnCount, as the model's header texts are looked
        // up in it. Section i, field i of the view and entry i here have to stay the same column.
        for (qsizetype i = 0; i < n; ++i) FColumnFields << view.Fields().Get(i)->idField();
        // At least one column is kept even if the view has no fields, so the model still has a
        // column for its rows.
        FListModel->SetColumnCount(std::max<int>(1, int(n)));
        // Columns can't be dragged while the column filters are on; MessagesVTHeaderDragging gives
        // the same answer.
        header->setSectionsMovable(!FFilters);
        for (qsizetype i = 0; i < n; ++i) {
            const TField* f = view.Fields().Get(i);
            // Hiding comes before sizing: Qt remembers a size given to a hidden section and uses
            // it once the section is shown. A width of 0 means none is stored and leaves the
            // header's default.
            header->setSectionHidden(int(i), !f->Visible());
            if (f->Width() > 0) header->resizeSection(int(i), f->Width());
        }
        header->setUpdatesEnabled(true);
        // The indentation and expand marks follow field 706 wherever it stands among the columns,
        // instead of staying in the first one.
        const qsizetype main = FColumnFields.indexOf(706);
        if (main >= 0) MessagesVT->setTreePosition(int(main));
        if (auto* viewHeader = dynamic_cast<TViewHeader*>(header)) viewHeader->SetView(&view);
        SetHeaderSort(header, view);
    }
    UpdateGroupByCaption();
    QSortBtn->setText(QSortBtn->text() + QStringLiteral(" / ") + GroupByBtn->text());
    return true;
}

// Answers the header requests of FListModel, which calls it through FHeaderData. Section is a
// logical index, so the answer stays right after columns have been dragged.
QVariant TMailForm::MessagesVTHeaderData(int Section, int Role) const {
    if (Section < 0 || Section >= FColumnFields.size() || !FView) return {};
    const qint32 field = FColumnFields[Section];
    const QString name = FView->GetFieldName(field);
    switch (Role) {
    case Qt::DisplayRole:
        // An icon column returns an empty text, since its image from ColumnImageRole stands in for
        // the name; the tooltip still tells the name.
        return ColumnImage(field) >= 0 ? QString() : name.toUpper();
    case Qt::ToolTipRole:
        // 793 shows its bare name because a click on it does nothing; the other columns put their
        // name into text 2320.
        return field == 793 ? name : GetLangStr(2320).replace(QStringLiteral("%s"), name);
    case ColumnImageRole:
        return ColumnImage(field);
    default:
        return {};
    }
}

// X is measured in the header's own coordinates. In filter mode a click near the right end of a
// column opens its filter, and a click elsewhere still sorts.
void TMailForm::MessagesVTHeaderClick(int Column, Qt::KeyboardModifiers Modifiers, int X) {
    if (Column < 0 || Column >= FColumnFields.size() || !FView) return;
    const qint32 field = FColumnFields[Column];
    QHeaderView* header = MessagesVT->header();
    // The filter glyph at the column's right end.
    if (FFilters) {
        const int right = header->sectionViewportPosition(Column) + header->sectionSize(Column);
        // The last 17 pixels belong to the filter: a column starting at 200 and 100 wide ends at
        // 300, so X from 283 to 299 opens it.
        if (X >= right - 17 && X < right) {
            // The click that closes an open filter also lands here. Without the half-second pause
            // for the same field it would open the filter again at once.
            if (field == FFilterClosedField && MailTickCount() - FFilterClosedTick < 500) return;
            ShowColumnFilter(field);
            return;
        }
    }
    // This check follows the filter test, so 793 can be filtered though it can't be sorted.
    if (field == 793) return;
    // Shift adds a further sort level.
    ApplyHeaderClick(MessagesVT, *FView, Column,
                     (Modifiers & Qt::ShiftModifier) ? Qt::KeyboardModifiers(Qt::ControlModifier) : Qt::NoModifier,
                     false);
    ResetRowHeights();
    // The new sort must be in the view before the list is rebuilt from it, and saving at this
    // point keeps the header's columns with it.
    SaveColumnsToView(header, *FView);
    if (FView->GroupBy() == -1) {
        RebuildMessageList(false, QString(), true);
        if (MessagesVT->currentIndex().isValid()) MessagesVT->scrollTo(MessagesVT->currentIndex());
    } else {
        RebuildMessageList(false);
    }
}

bool TMailForm::MessagesVTHeaderDragging() const { return !FFilters; }

// Runs on sectionMoved, when the header already has its new order, so saving from the header
// records the move.
void TMailForm::MessagesVTHeaderDragged() {
    if (!FView) return;
    FView->SetPersistentWidths(nullptr);
    SaveColumnsToView(MessagesVT->header(), *FView);
}

bool TMailForm::MessagesVTHeaderDrawQueryElements(int Column) const {
    if (FFilters) return true;
    return FView && HeaderDrawQueryElements(Column, *FView);
}

void TMailForm::GroupByBtnPopup() {
    QMenu* menu = GroupByBtn->menu();
    // Filled on the first popup that finds a view, because entries with Text 0 take their names
    // from its fields. Later popups reuse the actions and just refresh the marks.
    if (menu->actions().isEmpty() && FView) {
        const struct {
            qint32 Group;
            int Text;
        } items[] = {{-2, 899}, {-1, 3714}, {0, 2505}, {703, 242}, {704, 0}, {705, 0},
                     {706, 0},  {714, 0},   {790, 0}, {711, 0},   {709, 0}, {713, 0}};
        for (const auto& item : items) {
            QAction* a = menu->addAction(item.Text ? GetLangStr(item.Text) : FView->GetFieldName(item.Group));
            a->setData(item.Group);
            a->setCheckable(true);
            QObject::connect(a, &QAction::triggered, this, [this, a] { GroupByClick(a->data().toInt()); });
        }
    }
    const int group = FView ? FView->GroupBy() : -2;
    // Clicking a checkable action flips its mark, and these aren't in an exclusive group, so the
    // marks are set afresh from the view on each popup.
    for (QAction* a : menu->actions()) a->setChecked(a->data().toInt() == group);
}

void TMailForm::GroupByClick(int GroupBy) {
    if (!FView) return;
    FView->SetPersistentWidths(nullptr);
    // With the header hidden the list shows cards, whose one stretched column says nothing about
    // the table's columns, so it must not be saved over them.
    if (!MessagesVT->isHeaderHidden()) SaveColumnsToView(MessagesVT->header(), *FView);
    FView->SetGroupBy(GroupBy);
    FView->Store();
    ArrangePanes();
    RebuildMessageList(false, QString(), true);
    if (MessagesVT->currentIndex().isValid()) MessagesVT->scrollTo(MessagesVT->currentIndex());
}

void TMailForm::InGroupsExecute() {
    if (!FView) return;
    // -2 stands for no groups. Switching on starts with 0, and switching off forgets the field:
    // from 704 it goes to -2, and the next click gives 0, not 704.
    GroupByClick(FView->GroupBy() == -2 ? 0 : -2);
    UpdateGroupByCaption();
}

void TMailForm::InGroupsUpdate() {
    // Read from the view whenever the menu opens, since the group-by button changes the same value
    // without touching this action.
    if (InGroups) InGroups->setChecked(FView && FView->GroupBy() != -2);
}

namespace {

// Paints the list's notices over its rows: a sibling laid over the
// viewport (a child would move with every scroll), following its geometry
// and letting every mouse event through.
class TListOverlay : public QWidget {
public:
    TListOverlay(TMailForm& Form, QTreeView* Tree) : QWidget(Tree), FForm(Form), FViewport(Tree->viewport()) {
        setObjectName(QStringLiteral("MessagesVTOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without this Qt could fill the widget's background and cover the rows beneath.
        setAttribute(Qt::WA_NoSystemBackground);
        FViewport->installEventFilter(this);
        // Overlay and viewport are both children of the tree, so the viewport's geometry can be
        // used unchanged.
        setGeometry(FViewport->geometry());
        show();
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == FViewport && (Event->type() == QEvent::Resize || Event->type() == QEvent::Move)) {
            setGeometry(FViewport->geometry());
            raise();
        }
        // Watches without consuming: the viewport must still handle its own resize and move.
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        FForm.MessagesVTAfterPaint(p);
    }

private:
    TMailForm& FForm;
    QWidget* FViewport;
};

} // namespace

namespace {

// The list's header: the view's sort marks, and in column-filter mode the
// filter glyph at each column's right end.
class TMessageListHeader : public TViewHeader {
public:
    TMessageListHeader(TMailForm& Form, QWidget* Parent) : TViewHeader(Parent), FForm(Form) {}

protected:
    void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override {
        // The base paints the whole section, so it has to go first or it would cover the funnel.
        TViewHeader::paintSection(Painter, Rect, LogicalIndex);
        FForm.MessagesVTAdvancedHeaderDraw(*Painter, Rect, LogicalIndex);
    }

private:
    TMailForm& FForm;
};

} // namespace

void TMailForm::MessagesVTAdvancedHeaderDraw(QPainter& Canvas, const QRect& Rect, int Column) {
    if (!FFilters || Column < 0 || Column >= FColumnFields.size()) return;
    // A filter is kept either as the bare field number or as the number followed by "=" and more
    // text. The anchor and the "=" keep 70 from matching an entry that starts with "706=".
    const bool set = FFilters->contains(QString::number(FColumnFields[Column])) ||
                     !FFilters->filter(QRegularExpression(QStringLiteral("^%1=").arg(FColumnFields[Column]))).isEmpty();
    // A small funnel, filled while the column has a filter.
    const int s = ScaleByDPI(10);
    const int x = Rect.right() - ScaleByDPI(17);
    // Centres the funnel in the section: with s at 10 and a height of 24 it starts 3 + (24 - 6 -
    // 10) / 2 = 7 below the top and ends at 17. Its lower half is a stem 2 wide, from x + 4 to x +
    // 6.
    const int y = Rect.top() + 3 + (Rect.height() - 6 - s) / 2;
    QPolygon funnel;
    funnel << QPoint(x, y) << QPoint(x + s, y) << QPoint(x + s / 2 + 1, y + s / 2) << QPoint(x + s / 2 + 1, y + s)
           << QPoint(x + s / 2 - 1, y + s) << QPoint(x + s / 2 - 1, y + s / 2);
    // The header goes on using this painter, so pen, brush and render hint are put back
    // afterwards.
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing);
    Canvas.setPen(palette().color(QPalette::WindowText));
    Canvas.setBrush(set ? palette().color(QPalette::Highlight) : Qt::NoBrush);
    Canvas.drawPolygon(funnel);
    Canvas.restore();
}

// Does not store the view; the new widths reach it with the next SaveColumnsToView, such as on a
// header click or when the folder loses the focus.
void TMailForm::MessagesVTColumnResize() {
    if (FView) FView->SetPersistentWidths(nullptr);
}

void TMailForm::CreateColumnComponents() {
    auto* listHeader = new TMessageListHeader(*this, MessagesVT);
    // Must come before the connections below: the tree drops its former header here, and signals
    // connected to that one would be lost.
    MessagesVT->setHeader(listHeader);
    MessagesVT->setHeaderHidden(true);
    // Owned by the tree as its parent, so no pointer to it is kept.
    new TListOverlay(*this, MessagesVT);
    QObject::connect(FListModel, &QAbstractItemModel::modelReset, this, [this] { MessagesVT->viewport()->update(); });
    QObject::connect(MessagesVT->header(), &QHeaderView::sectionResized, this, [this](int, int, int) {
        // Size changes that come while the model is building are not the user's and must leave the
        // persistent widths alone.
        if (!FListModel->Building()) MessagesVTColumnResize();
    });
    FListModel->FHeaderData = [this](int Section, int Role) { return MessagesVTHeaderData(Section, Role); };
    QHeaderView* header = MessagesVT->header();
    header->setSectionsClickable(true);
    QObject::connect(header, &QHeaderView::sectionClicked, this, [this, header](int Column) {
        // sectionClicked tells just the column, so the position needed for the filter's hit test
        // is taken from the cursor.
        const int x = header->mapFromGlobal(QCursor::pos()).x();
        MessagesVTHeaderClick(Column, QApplication::keyboardModifiers(), x);
    });
    QObject::connect(header, &QHeaderView::sectionMoved, this, [this](int, int, int) { MessagesVTHeaderDragged(); });
    QObject::connect(GroupByBtn->menu(), &QMenu::aboutToShow, this, [this] { GroupByBtnPopup(); });
    InGroups = new QAction(GetLangStr(6262), this);
    InGroups->setObjectName(QStringLiteral("InGroups"));
    SetTag(InGroups, -6262);
    InGroups->setCheckable(true);
    ViewMenu->addAction(InGroups);
    // Connected to triggered rather than toggled, so the setChecked in InGroupsUpdate doesn't
    // switch the grouping.
    QObject::connect(InGroups, &QAction::triggered, this, [this] { InGroupsExecute(); });
    QObject::connect(ViewMenu, &QMenu::aboutToShow, this, [this] { InGroupsUpdate(); });
}
