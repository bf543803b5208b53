/*
 * Runs a window with the tags and their item counts on the left and the items that carry the
 * selected tags on the right. ShowTagExplorer stores a request, activation starts a timer, and the
 * timer loads the tags and then the items. LoadItems gathers item ids, Fill turns them into
 * pointers through lists loaded per kind, and the model shows those pointers, so rows must be
 * emptied before lists are freed. Long loops call Pump, which lets other handlers run in the
 * middle of a load; FLoading, FCancelSearch, FClosing and FReleaseAfterPump tell the interrupted
 * code whether to go on, start over or leave.
 */
#include "modules/tags/TagExplorerFrm.h"
#include "modules/tags/TagsRegistration.h"

#include "core/db/DBEvents.h"
#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/Invitations.h"
#include "core/items/ItemOperations.h"
#include "core/items/MailSeam.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/items/Tags.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/VexaItem.h"
#include "core/items/View.h"
#include "core/items/WriteTransaction.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/Tags.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "modules/tags/TagPropDlg.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ReportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSplitter>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {

// Holds a node's position in FTags, not its row in the tree, so the link survives sorting but not
// a refill of FTags.
constexpr int TagExplIndexRole = Qt::UserRole + 1;
// The field ids the item list can show; ApplyDefaultColumns deletes fields with other ids from the
// view.
constexpr qint32 TagExplColumns[] = {1001, 1002, 1003, 1008, 1010, 1099};

// A guarded pointer: it turns null by itself when the form is destroyed, whichever way that
// happens.
QPointer<TTagExplorerForm> TagExplorerFrm;

// Converts a length meant for 96 pixels per inch to the current density, rounded: 12 becomes 15 at
// 120.
int TagExplScaled(int N) {
    return qRound(N * PixelsPerInch() / 96.0);
}

// The item kinds of a module filter entry.
bool TagExplKindInModule(TItemType Kind, int Module) {
    // Entry 0 accepts exactly the kinds that the entries 1 to 6 accept between them. A kind added
    // to one of those must also be added to entry 0, or it vanishes when all modules are shown.
    switch (Module) {
    case 0:
        return Kind == itContact || Kind == itContGroup || Kind == itNote || Kind == itTask || Kind == itToDo ||
               Kind == itMessage || Kind == itPassEntry;
    case 1: return Kind == itTask;
    case 2: return Kind == itToDo;
    case 3: return Kind == itNote;
    case 4: return Kind == itContact || Kind == itContGroup;
    case 5: return Kind == itMessage;
    case 6: return Kind == itPassEntry;
    default: return false;
    }
}

QString TagExplDate(TDateTime Value) {
    // A zero value stands for no date and gives an empty cell.
    return Value.Value() == 0 ? QString() : DateTimeToStr(Value);
}

bool TagExplStruck(TVexaItem& Item) {
    // The casts to TBaseTask rest on the kind tested just before. Tasks and to-dos each have their
    // own setting that turns the strike-through off.
    if (Item.ItemType() == itTask)
        return static_cast<TBaseTask&>(Item).Completion() == 100 && !Settings::Tasks::DontStrike.Get();
    if (Item.ItemType() == itToDo)
        return static_cast<TBaseTask&>(Item).Completion() == 100 && !UIValues::ToDos::DontStrike;
    return false;
}

QIcon TagExplColorIcon(TColor Color) {
    QPixmap P(64, 10);
    P.fill(Qt::transparent);
    QPainter G(&P);
    G.setPen(Qt::black);
    G.setBrush(ToQColor(Color));
    // The one-pixel pen adds to the rectangle's size, so 63 by 9 fills the pixmap of 64 by 10
    // exactly.
    G.drawRect(0, 0, 63, 9);
    return QIcon(P);
}

// The tag column draws the tag as a chip.
class TTagExplChipDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A starting value only; the form's constructor sets it from the tag tree's font.
    int ButtonHeight = 20;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QStyleOptionViewItem Opt(Option);
        initStyleOption(&Opt, Index);
        const QString Name = Opt.text;
        Opt.text.clear();
        QStyledItemDelegate::paint(Painter, Opt, Index);
        Painter->save();
        // Rows ask for ButtonHeight + 3 pixels in LoadTags, so a chip of ButtonHeight - 1 that
        // begins 2 pixels down leaves 2 pixels free below it.
        const QRect Chip(Option.rect.left() + 3, Option.rect.top() + 2,
                         Option.fontMetrics.horizontalAdvance(Name) + TagExplScaled(12), ButtonHeight - 1);
        DrawTagChips(*Painter, Chip, Name, false, QString(), false, true);
        Painter->restore();
    }
};

} // namespace

// The rows of the item list: items of the explorer's lists, texts made when drawn.
class TTagExplorerItems : public QAbstractItemModel {
public:
    // Borrowed pointers: the items belong to the form's lists. Whoever frees a list or deletes an
    // item has to reset this model first, because painting reads through these pointers.
    std::vector<TVexaItem*> Rows;
    // The field id of each column; a column's logical number is the position in this vector.
    std::vector<qint32> Fields;

    // A full model reset makes the view drop its current row and selection. Callers that want them
    // back note the item beforehand and look for it again afterwards.
    void Reset(std::vector<TVexaItem*> NewRows) {
        beginResetModel();
        Rows = std::move(NewRows);
        endResetModel();
    }
    void SetFields(std::vector<qint32> NewFields) {
        beginResetModel();
        Fields = std::move(NewFields);
        endResetModel();
    }
    QModelIndex index(int Row, int Column, const QModelIndex& Parent) const override {
        // Refuses positions outside the two vectors, and every child index, since the list is
        // flat. The other methods rely on this when they use an index's row without a check of
        // their own.
        if (Parent.isValid() || Row < 0 || Row >= int(Rows.size()) || Column < 0 || Column >= int(Fields.size()))
            return {};
        return createIndex(Row, Column);
    }
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : int(Rows.size()); }
    int columnCount(const QModelIndex&) const override { return int(Fields.size()); }
    QVariant headerData(int Section, Qt::Orientation O, int Role) const override {
        if (O != Qt::Horizontal || Section < 0 || Section >= int(Fields.size())) return {};
        const qint32 Field = Fields[size_t(Section)];
        // The kind column has a blank caption because it shows only an icon, but its name still
        // appears as the tooltip.
        if (Role == Qt::DisplayRole) return Field == 1001 ? QString() : TSearchView::GetName(Field).toUpper();
        if (Role == Qt::ToolTipRole) {
            QString Text = GetLangStr(2320);
            return Text.replace(QLatin1String("%s"), TSearchView::GetName(Field));
        }
        return {};
    }
    // The one source of cell texts: the model, the delegate and the printout all call it, so a
    // change here shows in all three.
    static QString Text(TVexaItem& Item, qint32 Field) {
        switch (Field) {
        case 1002:
            switch (Item.ItemType()) {
            case itContact:
            case itContGroup: {
                const QString S = Item.Subject().trimmed();
                // A contact or group whose subject is blank falls back to its short text, so the
                // row never depends on a subject of mere spaces.
                return S.isEmpty() ? Item.GetShortText() : S;
            }
            case itMessage: return MessageSubject(Item);
            default: return Item.Subject();
            }
        case 1003: return TagExplDate(Item.Created());
        case 1008: return TagExplDate(Item.LastChanged());
        case 1010: return Item.GetTags();
        case 1099: return GetItemSnippet(Item);
        default: return QString();
        }
    }
    QVariant data(const QModelIndex& Index, int Role) const override {
        if (!Index.isValid()) return {};
        // Not checked against the size of Rows: indexes come from index(), and a reset invalidates
        // the ones handed out before it.
        TVexaItem& Item = *Rows[size_t(Index.row())];
        const qint32 Field = Fields[size_t(Index.column())];
        switch (Role) {
        case Qt::DisplayRole: return Text(Item, Field);
        case NodeItemIDRole:
            // The kind column answers the row's item for a printout's pictures.
            if (Field == 1001 && Item.ItemType() != itNoteTab) return qlonglong(Item.idItem());
            return {};
        case Qt::DecorationRole:
            if (Field == 1001 && Item.ItemType() != itNoteTab)
                if (TImageList* Images = MainImageList(TMainImageList::TableIL))
                    return Images->Icon(GetItemTypeImageIndex(nullptr, Item.idItem()));
            return {};
        case Qt::ForegroundRole:
            // This colour and the font below reach the item delegate through initStyleOption,
            // which copies them into the palette and font it paints with.
            if (TagExplStruck(Item)) return QColor(0xC0, 0xC0, 0xC0);
            return {};
        case Qt::FontRole:
            if (TagExplStruck(Item)) {
                QFont F;
                F.setStrikeOut(true);
                return F;
            }
            return {};
        default: return {};
        }
    }
};

namespace {

// Paints the item list's cells: the kind's image at (4, 2) in its cell,
// texts on one line 3 pixels in (the title a further 18) ending a pixel
// early, vertically centred, the tags as coloured markup centred on the
// program's text line. The focus is drawn across the row by the list.
class TTagExplItemDelegate : public QStyledItemDelegate {
public:
    TTagExplItemDelegate(const TTagExplorerItems& Model, QObject* Parent) : QStyledItemDelegate(Parent), FModel(Model) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QStyleOptionViewItem Opt(Option);
        initStyleOption(&Opt, Index);
        // Text and icon are taken out of the option so that the style paints only the row's
        // background and selection; the delegate draws the contents itself further down.
        Opt.text.clear();
        Opt.icon = QIcon();
        Opt.features.setFlag(QStyleOptionViewItem::HasDecoration, false);
        Opt.state.setFlag(QStyle::State_HasFocus, false);
        const QWidget* Widget = Opt.widget;
        QStyle* Style = Widget ? Widget->style() : QApplication::style();
        // Calls the style directly, because the base class's paint would fill a fresh option from
        // the model and bring the text back.
        Style->drawControl(QStyle::CE_ItemViewItem, &Opt, Painter, Widget);
        // The background is painted even for an index that no longer matches the model; only the
        // contents are left out.
        if (!Index.isValid() || size_t(Index.row()) >= FModel.Rows.size() ||
            size_t(Index.column()) >= FModel.Fields.size())
            return;
        TVexaItem& Item = *FModel.Rows[size_t(Index.row())];
        const qint32 Field = FModel.Fields[size_t(Index.column())];
        const QRect Cell = Option.rect;
        Painter->save();
        // Keeps a long text or an icon in a narrow column from running into the next cell. The
        // restore on each way out below ends it.
        Painter->setClipRect(Cell);
        if (Field == 1001) {
            TImageList* Images = MainImageList(TMainImageList::TableIL);
            // A note tab gets image number -1 and so an empty cell; the check against Count guards
            // against a number beyond the image list.
            const int Image = Item.ItemType() == itNoteTab ? -1 : GetItemTypeImageIndex(nullptr, Item.idItem());
            if (Images && Image >= 0 && Image < Images->Count())
                Painter->drawPixmap(Cell.left() + 4, Cell.top() + 2, Images->Pixmap(Image));
            Painter->restore();
            return;
        }
        const bool Selected = Opt.state & QStyle::State_Selected;
        // A window that isn't active uses the palette's inactive colours, to match the background
        // the style has painted.
        const QPalette::ColorGroup Group = Opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        // The model's colour and font carry the completed items' grey and strike.
        Painter->setPen(Opt.palette.color(Group, Selected ? QPalette::HighlightedText : QPalette::Text));
        Painter->setFont(Opt.font);
        const QRect TextBox = TextRect(Cell, Field);
        if (Field == 1010) {
            // Takes the program's common text height, or the font's own while that is not
            // positive. A line of 16 in a cell 24 high starts 4 pixels below the cell's top.
            const int Line = ProgramRowMetrics().TextHeight > 0 ? ProgramRowMetrics().TextHeight : Opt.fontMetrics.height();
            const QRect LineRect(TextBox.left(), Cell.top() + (Cell.height() - Line) / 2, TextBox.width(), Line);
            const QColor Background = Opt.palette.color(Group, Selected ? QPalette::Highlight : QPalette::Base);
            DrawTagText(*Painter, Item.GetTagsHTML(), LineRect, DT_SINGLELINE, &Background);
        } else {
            Painter->drawText(TextBox, int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine,
                              TTagExplorerItems::Text(Item, Field));
        }
        Painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // The base class supplies the height; only the width is replaced here.
        QSize Size = QStyledItemDelegate::sizeHint(Option, Index);
        if (!Index.isValid() || size_t(Index.row()) >= FModel.Rows.size() ||
            size_t(Index.column()) >= FModel.Fields.size())
            return Size;
        const qint32 Field = FModel.Fields[size_t(Index.column())];
        // The kind column has a fixed width since it holds an icon. The others are measured by
        // their plain text, which for the tag column means the names without the markup they are
        // drawn from.
        if (Field == 1001)
            Size.setWidth(20);
        else
            Size.setWidth(Option.fontMetrics.horizontalAdvance(
                              TTagExplorerItems::Text(*FModel.Rows[size_t(Index.row())], Field)) +
                          6);
        return Size;
    }

    // Where a text cell's text goes.
    static QRect TextRect(const QRect& Cell, qint32 Field) {
        // For a cell that starts at x = 100 the title's text starts at 121 and any other text at
        // 103. The 18 extra pixels set the title apart from the other columns.
        return Cell.adjusted(3 + (Field == 1002 ? 18 : 0), 0, -1, 0);
    }

private:
    // A reference, so the delegate sees the rows and fields of the latest reset without being
    // told.
    const TTagExplorerItems& FModel;
};

} // namespace

// --- The trees' notes --------------------------------------------------------------

void TExplorerTagTree::paintEvent(QPaintEvent* Event) {
    // The note goes on top of the finished base painting. Nodes hidden by the filter count as
    // absent, so it appears both for an empty tree and for one where nothing matches.
    QTreeWidget::paintEvent(Event);
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (!topLevelItem(i)->isHidden()) return;
    if (!NoteText) return;
    QPainter P(viewport());
    P.setPen(QColor(Qt::gray));
    // Leaves a scaled margin on both sides and starts a little below the top: at 96 pixels per
    // inch a viewport 300 wide leaves 280 for the text, which wraps.
    P.drawText(QRect(ScaleByDPI(10), ScaleByDPI(20), viewport()->width() - 2 * ScaleByDPI(10), viewport()->height()),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, NoteText());
}

void TExplorerItemTree::drawRow(QPainter* Painter, const QStyleOptionViewItem& Option,
                                const QModelIndex& Index) const {
    // The base drawing comes first, as it would otherwise cover the focus frame. Comparing row
    // numbers is enough to find the focused row because the list has no child rows.
    QTreeView::drawRow(Painter, Option, Index);
    // The focused row of the focused list: one focus frame across all columns.
    if (!hasFocus() || Index.row() != currentIndex().row() || !currentIndex().isValid()) return;
    QStyleOptionFocusRect Focus;
    Focus.initFrom(this);
    Focus.rect = Option.rect.adjusted(0, 0, -1, 0);
    Focus.backgroundColor = palette().color(QPalette::Highlight);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, Painter, this);
}

void TExplorerItemTree::paintEvent(QPaintEvent* Event) {
    QTreeView::paintEvent(Event);
    // Unlike the tag tree, this list hides no rows, so the model's row count decides. An empty
    // text from NoteText means that nothing is to be said, as during a load.
    if (!model() || model()->rowCount() > 0 || !NoteText) return;
    const QString Text = NoteText();
    if (Text.isEmpty()) return;
    QPainter P(viewport());
    P.setPen(QColor(Qt::gray));
    P.drawText(QRect(ScaleByDPI(10), ScaleByDPI(20), viewport()->width() - 2 * ScaleByDPI(10), viewport()->height()),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, Text);
}

// --- The window --------------------------------------------------------------------

int TTagExplorerForm::PumpIntervalMs = 500;

// Builds the widgets, menus and connections but reads no tags or items; those wait for the first
// activation. Captions stay empty until LanguageChanged, called last, when every widget it touches
// exists.
TTagExplorerForm::TTagExplorerForm() : TAppWindowForm(nullptr), FModel(std::make_unique<TTagExplorerItems>()) {
    setObjectName(QStringLiteral("TagExplorerForm"));
    setMinimumSize(760, 281);
    resize(778, 441);
    auto* Main = new QVBoxLayout(this);
    Panel5 = new QFrame(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto* L5 = new QHBoxLayout(Panel5);
    L5->setContentsMargins(120, 0, 0, 0);
    SearchInCB = new QComboBox(Panel5);
    SearchInCB->setObjectName(QStringLiteral("SearchInCB"));
    TagFilterEd = new QLineEdit(Panel5);
    TagFilterEd->setObjectName(QStringLiteral("TagFilterEd"));
    TagFilterEd->setClearButtonEnabled(true);
    L5->addWidget(SearchInCB);
    L5->addWidget(TagFilterEd, 1);
    Main->addWidget(Panel5);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setOpaqueResize(true);
    // Without this a drag could fold a panel away altogether, in spite of the left panel's minimum
    // width.
    Splitter1->setChildrenCollapsible(false);
    Panel1 = new QFrame(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumWidth(140);
    auto* L1 = new QVBoxLayout(Panel1);
    L1->setContentsMargins(0, 0, 0, 0);
    ByColorCB = new QComboBox(Panel1);
    ByColorCB->setObjectName(QStringLiteral("ByColorCB"));
    ByColorCB->setIconSize(QSize(64, 10));
    TagsVT = new TExplorerTagTree(Panel1);
    TagsVT->setObjectName(QStringLiteral("TagsVT"));
    TagsVT->setColumnCount(2);
    TagsVT->setRootIsDecorated(false);
    TagsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TagsVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    TagsVT->setContextMenuPolicy(Qt::CustomContextMenu);
    TagsVT->header()->setSectionsMovable(true);
    TagsVT->header()->setSortIndicatorShown(true);
    TagsVT->header()->setSectionsClickable(true);
    auto* Chips = new TTagExplChipDelegate(TagsVT);
    TagsVT->setItemDelegateForColumn(0, Chips);
    auto* Buttons = new QHBoxLayout;
    AddBtn = new QPushButton(Panel1);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    EditBtn = new QPushButton(Panel1);
    EditBtn->setObjectName(QStringLiteral("EditBtn"));
    EditBtn->setEnabled(false);
    DelBtn = new QPushButton(Panel1);
    DelBtn->setObjectName(QStringLiteral("DelBtn"));
    DelBtn->setEnabled(false);
    Buttons->addWidget(AddBtn);
    Buttons->addWidget(EditBtn);
    Buttons->addWidget(DelBtn);
    L1->addWidget(ByColorCB);
    L1->addWidget(TagsVT, 1);
    L1->addLayout(Buttons);
    Panel2 = new QFrame(Splitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* L2 = new QVBoxLayout(Panel2);
    L2->setContentsMargins(0, 0, 0, 0);
    ModulesCB = new QComboBox(Panel2);
    ModulesCB->setObjectName(QStringLiteral("ModulesCB"));
    ItemsVT = new TExplorerItemTree(Panel2);
    ItemsVT->setObjectName(QStringLiteral("ItemsVT"));
    ItemsVT->setRootIsDecorated(false);
    // Lets the view take one row's height for all of them instead of asking for each, which
    // matters with many items.
    ItemsVT->setUniformRowHeights(true);
    ItemsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ItemsVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    ItemsVT->setContextMenuPolicy(Qt::CustomContextMenu);
    // The form owns the model through FModel and the view only uses it, so the destructor has to
    // part them.
    ItemsVT->setModel(FModel.get());
    ItemsVT->setItemDelegate(new TTagExplItemDelegate(*FModel, ItemsVT));
    ItemsVT->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    ItemsVT->header()->setSectionsMovable(true);
    // A child of the list itself, outside any layout, so it lies over the rows. Pump shows it
    // while work goes on and LoadItems hides it at the end.
    LoadingLbl = new QLabel(ItemsVT);
    LoadingLbl->setObjectName(QStringLiteral("LoadingLbl"));
    LoadingLbl->setAlignment(Qt::AlignCenter);
    LoadingLbl->hide();
    L2->addWidget(ModulesCB);
    L2->addWidget(ItemsVT, 1);
    Main->addWidget(Splitter1, 1);

    TagsPM = new QMenu(this);
    TagAddMI = TagsPM->addAction(QString());
    TagPropMI = TagsPM->addAction(QString());
    TagPropMI->setShortcut(QKeySequence(Qt::Key_Return));
    TagDeleteMI = TagsPM->addAction(QString());
    TagDeleteMI->setShortcut(QKeySequence(Qt::Key_Delete));
    // Return and Delete are shortcuts in both trees. Limited to one widget, and added to that
    // widget, each action answers only while its own tree has the focus; with a window-wide scope
    // the keys would be ambiguous.
    for (QAction* A : {TagPropMI, TagDeleteMI}) {
        A->setShortcutContext(Qt::WidgetShortcut);
        TagsVT->addAction(A);
    }
    ItemsPM = new QMenu(this);
    DetailsMI = ItemsPM->addAction(QString());
    DetailsMI->setShortcut(QKeySequence(Qt::Key_Return));
    GoToItemMI = ItemsPM->addAction(QString());
    DeleteMI = ItemsPM->addAction(QString());
    DeleteMI->setShortcut(QKeySequence(Qt::Key_Delete));
    ItemsPM->addSeparator();
    PrintMI = ItemsPM->addAction(QString());
    PrintMI->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // A form shortcut; printing needs the reports part.
    PrintMI->setShortcutContext(Qt::WindowShortcut);
    addAction(PrintMI);
    PrintMI->setVisible(ShellInterface<IReportShell>() != nullptr);
    for (QAction* A : {DetailsMI, DeleteMI}) {
        A->setShortcutContext(Qt::WidgetShortcut);
        ItemsVT->addAction(A);
    }
    FieldsPM = new QMenu(this);

    // Starting a running timer begins the wait anew, so a quick series of selection changes leads
    // to one load, 200 ms after the last. UpdateTimerTag tells the timeout what to load.
    UpdateTimer = new QTimer(this);
    UpdateTimer->setSingleShot(true);
    UpdateTimer->setInterval(200);
    connect(UpdateTimer, &QTimer::timeout, this, [this] { UpdateTimerTimer(); });

    TagsVT->NoteText = [this] {
        const QString Search = TagFilterEd->text().trimmed();
        // Only a search among tag names can have emptied this tree, so only then does the note
        // quote the search text; a search in items gets the general note.
        if (!FSearchInItems && !Search.isEmpty()) return GetLangStr(8840).replace(QLatin1String("%s"), Search);
        return GetLangStr(3273);
    };
    ItemsVT->NoteText = [this] {
        const QString Search = TagFilterEd->text().trimmed();
        // While a load runs an empty list does not mean that nothing was found, so no note is
        // given.
        if (FSearchInItems && !Search.isEmpty() && !FLoading)
            return GetLangStr(8840).replace(QLatin1String("%s"), Search);
        return QString();
    };
    const QFontMetrics FM(TagsVT->font());
    // The height of a digit plus scaled padding: a digit 10 pixels high gives 17 at 96 pixels per
    // inch, and LoadTags then makes rows of 20.
    FButtonHeight = FM.boundingRect(QStringLiteral("0")).height() + TagExplScaled(7);
    Chips->ButtonHeight = FButtonHeight;

    // The text always filters the tree anew, but the items are reloaded only when the search is in
    // them. The loaded lists are kept, since a new search text needs no fresh items.
    connect(TagFilterEd, &QLineEdit::textChanged, this, [this] {
        FilterTags();
        if (FSearchInItems) LoadItems(false, true, false);
    });
    // The activated signal comes only from the user's own choice, so code that sets an entry in
    // these combo boxes does not set off a load or a filter by accident.
    connect(SearchInCB, &QComboBox::activated, this, [this](int Index) {
        FSearchInItems = Index == 1;
        FilterTags();
        LoadItems(false, true, false);
    });
    connect(ByColorCB, &QComboBox::activated, this, [this] { FilterTags(); });
    connect(ModulesCB, &QComboBox::activated, this, [this] { LoadItems(true, true, false); });
    connect(TagsVT, &QTreeWidget::itemSelectionChanged, this, [this] { TagSelectionChanged(); });
    connect(TagsVT, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (SelectedTags().isEmpty())
            TagAddMIClick();
        else
            TagPropMIClick();
    });
    connect(TagsVT->header(), &QHeaderView::sectionClicked, this, [this](int Column) {
        using namespace Settings::TagExplorer;
        const int Sorted = SortBy.Get();
        const int SortedColumn = std::abs(Sorted) - 1;
        // The setting codes column and direction in one number: 1 and -1 are the name up and down,
        // 2 and -2 the count. With -2 stored, a click on the count column gives 2 and a click on
        // the name column gives 1.
        SortBy.Set(SortedColumn == Column ? -Sorted : Column + 1);
        SortTags();
    });
    connect(TagsVT->header(), &QHeaderView::sectionResized, this, [this] {
        Settings::TagExplorer::TagsWidth.Set(TagsVT->columnWidth(0));
        Settings::TagExplorer::CountWidth.Set(TagsVT->columnWidth(1));
    });
    connect(TagsVT->header(), &QHeaderView::sectionMoved, this, [] {
        // With just two columns every move is a swap, so the stored position of the first one
        // flips between 0 and 1. A move made by code must therefore run with the header's signals
        // blocked.
        Settings::TagExplorer::TagsPosition.Set(Settings::TagExplorer::TagsPosition.Get() == 0 ? 1 : 0);
    });
    connect(TagsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        // Delete works on any number of tags but Edit on exactly one. Bold marks the entry that
        // fits a double click: Edit with a selection, Add without one.
        const int N = int(SelectedTags().size());
        TagDeleteMI->setEnabled(N >= 1);
        TagPropMI->setEnabled(N == 1);
        QFont Bold = TagsPM->font(), Plain = Bold;
        Bold.setBold(true);
        TagPropMI->setFont(N > 0 ? Bold : Plain);
        TagAddMI->setFont(N > 0 ? Plain : Bold);
        TagsPM->exec(TagsVT->viewport()->mapToGlobal(Pos));
    });
    connect(ItemsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        const bool Row = ItemsVT->currentIndex().isValid();
        DetailsMI->setEnabled(Row);
        GoToItemMI->setEnabled(Row);
        DeleteMI->setEnabled(Row);
        PrintMI->setEnabled(!Rows().empty());
        // Asked again at each opening, so the entry follows the reports part as it is now, not as
        // it was when the window was built.
        PrintMI->setVisible(ShellInterface<IReportShell>() != nullptr);
        ItemsPM->exec(ItemsVT->viewport()->mapToGlobal(Pos));
    });
    connect(ItemsVT->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        if (!FAllItemsView) return;
        FillFieldsPopupMenu(FieldsPM, [this](QAction* A) {
            // The menu's entries carry the field's position.
            const qsizetype At = MenuItemData(A).Tag;
            // The field list and the header's logical sections run in the same order, so one
            // position serves both; the check guards against an entry whose tag lies outside the
            // list.
            if (At < 0 || At >= FAllItemsView->Fields().Count()) return;
            TField* F = FAllItemsView->Fields()[At];
            F->SetVisible(!F->Visible());
            ItemsVT->header()->setSectionHidden(int(At), !F->Visible());
        }, FAllItemsView->Fields());
        FieldsPM->exec(ItemsVT->header()->mapToGlobal(Pos));
    });
    connect(ItemsVT->header(), &QHeaderView::sectionClicked, this, [this](int Column) {
        if (!FAllItemsView) return;
        const QModelIndex Current = ItemsVT->currentIndex();
        // The reset after the sort loses the current row, so the item itself is remembered. Its
        // pointer stays good because sorting only reorders the rows and frees nothing.
        TVexaItem* Focused = Current.isValid() ? Rows()[size_t(Current.row())] : nullptr;
        ApplyHeaderClick(ItemsVT, *FAllItemsView, Column, QApplication::keyboardModifiers(), false);
        // A copy is sorted and handed back through Reset; sorting the model's own vector would
        // leave the view unaware of the change.
        std::vector<TVexaItem*> Sorted = FModel->Rows;
        FAllItemsView->Sort(Sorted);
        FModel->Reset(std::move(Sorted));
        SetHeaderSort(ItemsVT->header(), *FAllItemsView);
        for (size_t i = 0; i < Rows().size() && Focused; ++i)
            if (Rows()[i] == Focused) ItemsVT->setCurrentIndex(FModel->index(int(i), 0, {}));
    });
    connect(ItemsVT, &QTreeView::doubleClicked, this, [this] { DetailsMIClick(); });
    connect(ItemsVT, &QTreeView::clicked, this, [this] {
        if (QApplication::keyboardModifiers() & Qt::AltModifier) GoToItemMIClick();
    });
    connect(AddBtn, &QPushButton::clicked, this, [this] { TagAddMIClick(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { TagPropMIClick(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { TagDeleteMIClick(); });
    connect(TagAddMI, &QAction::triggered, this, [this] { TagAddMIClick(); });
    connect(TagPropMI, &QAction::triggered, this, [this] { TagPropMIClick(); });
    connect(TagDeleteMI, &QAction::triggered, this, [this] { TagDeleteMIClick(); });
    connect(DetailsMI, &QAction::triggered, this, [this] { DetailsMIClick(); });
    connect(PrintMI, &QAction::triggered, this, [this] { PrintMIClick(); });
    connect(GoToItemMI, &QAction::triggered, this, [this] { GoToItemMIClick(); });
    // Shift held at the moment of the command turns it into a deletion for good.
    connect(DeleteMI, &QAction::triggered, this, [this] {
        DeleteMIClick(QApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    // Qt sends this only when the user moves the handle, not for setSizes, so resizing the window
    // does not overwrite the stored width. FK is the left panel's share of the window: 200 of 800
    // gives 0.25, and at a width of 1200 the panel becomes 300.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        Settings::Layout::TagExplorerLeftWidth.Set(Panel1->width());
        if (width() > 0) FK = double(Panel1->width()) / width();
    });
    LanguageChanged();
}

TTagExplorerForm::~TTagExplorerForm() {
    Settings::Layout::TagExplorerLeftWidth.Set(Panel1->width());
    Settings::Layout::TagExplorerMaximized.Set(isMaximized());
    // The members, FModel among them, are destroyed before the base class deletes the child
    // widgets. The view is detached here while both still exist.
    ItemsVT->setModel(nullptr);
    // A newer form may already have taken the place of one that was waiting for its release; its
    // pointer must not be cleared.
    if (TagExplorerFrm == this) TagExplorerFrm = nullptr;
}

// The model's own vector, where a position is the row number. Positions and item pointers taken
// from it hold only until the next reset, which any call of Pump can bring about.
const std::vector<TVexaItem*>& TTagExplorerForm::Rows() const {
    return FModel->Rows;
}

void TTagExplorerForm::LanguageChanged() {
    TAppWindowForm::LanguageChanged();
    setWindowTitle(GetLangStr(8600));
    TagFilterEd->setPlaceholderText(GetLangStr(1982));
    {
        // Refilling would otherwise send change signals. The chosen entry is lost with clear, so
        // it is set again from FSearchInItems.
        const QSignalBlocker Block(SearchInCB);
        SearchInCB->clear();
        for (int k = 0; k < 2; ++k)
            SearchInCB->addItem(GetLangStrItem(8605, k));
        SearchInCB->setCurrentIndex(FSearchInItems ? 1 : 0);
    }
    AddBtn->setText(GetLangStr(46));
    EditBtn->setText(GetLangStr(21));
    DelBtn->setText(GetLangStr(34));
    TagAddMI->setText(GetLangStr(46));
    TagPropMI->setText(GetLangStr(21));
    TagDeleteMI->setText(GetLangStr(34));
    DetailsMI->setText(GetLangStr(37));
    GoToItemMI->setText(GetLangStr(8508));
    DeleteMI->setText(GetLangStr(34));
    PrintMI->setText(GetLangStr(8604));
    LoadingLbl->setText(GetLangStr(4370));
    TagsVT->setHeaderLabels({GetLangStr(8602), GetLangStr(8603)});
    FillModuleCombo(ModulesCB);
    // On the first call the box is empty and gets its two fixed entries. Later calls only change
    // their texts, so the colour entries behind them and the user's choice survive a change of
    // language.
    if (ByColorCB->count() < 2) {
        ByColorCB->clear();
        ByColorCB->addItem(GetLangStrItem(1622, 0));
        ByColorCB->addItem(GetLangStrItem(1622, 1));
        ByColorCB->setCurrentIndex(0);
    } else {
        ByColorCB->setItemText(0, GetLangStrItem(1622, 0));
        ByColorCB->setItemText(1, GetLangStrItem(1622, 1));
    }
}

// --- Showing, layout and closing ---------------------------------------------------

void TTagExplorerForm::showEvent(QShowEvent* Event) {
    TAppWindowForm::showEvent(Event);
    // Hiding sets this flag, and a form that is shown again must be able to load once more.
    FClosing = false;
    if (!FShownOnce) {
        FShownOnce = true;
        QRect Bounds = Settings::Layout::WindowBounds(QStringLiteral("TagExplorer"));
        if (Bounds.isValid()) setGeometry(FitRectToScreen(Bounds));
        if (Settings::Layout::TagExplorerMaximized.Get()) showMaximized();
    }
    const int Client = width();
    // Keeps 430 pixels for the item side and at least 140 for the tags: with a window 778 wide and
    // a stored width of 400 the left panel gets 348 and the right one 430.
    const int Left = std::min(Settings::Layout::TagExplorerLeftWidth.Get(), Client - 430);
    Splitter1->setSizes({std::max(140, Left), std::max(1, Client - std::max(140, Left))});
    // Sets the share on first showing, so resizing keeps the proportion even if the splitter was
    // never dragged.
    if (FK == 0 && Client > 0) FK = double(std::max(140, Left)) / Client;
}

bool TTagExplorerForm::event(QEvent* Event) {
    const bool Result = TAppWindowForm::event(Event);
    // The load hangs on activation, and FActivated limits it to once until the window is hidden or
    // ShowTagExplorer asks again. It runs from the timer, so this event returns at once.
    if (Event->type() == QEvent::WindowActivate && !FActivated) {
        FActivated = true;
        UpdateTimerTag = 1;
        UpdateTimer->start();
    }
    return Result;
}

void TTagExplorerForm::resizeEvent(QResizeEvent* Event) {
    TAppWindowForm::resizeEvent(Event);
    // Still 0 before the first showing, so the sizes set while the window is being built do not
    // touch the splitter.
    if (FK > 0) {
        const int Client = width();
        const int Left = std::min(int(std::lround(FK * Client)), Client - 430);
        Splitter1->setSizes({std::max(140, Left), std::max(1, Client - std::max(140, Left))});
    }
    StoreBounds();
}

void TTagExplorerForm::moveEvent(QMoveEvent* Event) {
    TAppWindowForm::moveEvent(Event);
    StoreBounds();
}

void TTagExplorerForm::StoreBounds() {
    // Before the first showing, the size given in the constructor would replace the saved bounds.
    // Maximised and minimised windows are passed over, so what is stored is the normal rectangle.
    if (!FShownOnce || isMaximized() || isMinimized()) return;
    // A window larger than the screen (maximised elsewhere) keeps the bounds stored before.
    const QRect Screen = screen() ? screen()->geometry() : QRect();
    if (Screen.isValid() && (width() > Screen.width() + 6 || height() > Screen.height() + 6)) return;
    Settings::Layout::SetWindowBounds(QStringLiteral("TagExplorer"), geometry());
}

void TTagExplorerForm::hideEvent(QHideEvent* Event) {
    // Stops a load that is under way, as its Pump returns false from now on, and clears FActivated
    // so that the next activation starts the timer again.
    FClosing = true;
    FCancelSearch = true;
    FActivated = false;
    UpdateTimer->stop();
    // Only once the columns are built: before that the header has none of the view's settings to
    // save.
    if (FAllItemsView && FColumnsBuilt) SaveColumnsToView(ItemsVT->header(), *FAllItemsView);
    TAppWindowForm::hideEvent(Event);
}

void TTagExplorerForm::closeEvent(QCloseEvent* Event) {
    // Inside a pump the running loop still uses the window: only hide it.
    if (FPumping > 0) {
        // With this attribute left on, the close would delete the form beneath the loops that
        // called Pump. Pump sees FReleaseAfterPump and releases the form itself.
        setAttribute(Qt::WA_DeleteOnClose, false);
        FReleaseAfterPump = true;
        FCancelSearch = true;
        FClosing = true;
    }
    TAppWindowForm::closeEvent(Event);
}

void TTagExplorerForm::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TAppWindowForm::keyPressEvent(Event);
}

// Lets waiting events run, at most once per PumpIntervalMs, and answers whether the caller may go
// on. Between two turns it only reads the flags, so it is cheap enough for each pass of a loop.
// Any handler can run inside, so callers must expect a changed selection, search text or row set,
// and must leave soon after a false.
bool TTagExplorerForm::Pump() {
    if (FPumpClock.isValid() && FPumpClock.elapsed() < PumpIntervalMs) return !FCancelSearch && !FClosing;
    // A depth, not a flag, because a handler run from here can call Pump again. The form may be
    // released only when the outermost call has returned.
    ++FPumping;
    QCoreApplication::processEvents();
    --FPumping;
    FPumpClock.restart();
    if (FReleaseAfterPump) {
        FClosing = true;
        FCancelSearch = true;
        // Deferred on purpose: the callers up the stack still read members of the form after
        // getting false, and the deletion waits until control is back in the event loop.
        if (FPumping == 0) deleteLater();
        return false;
    }
    if (!FClosing) LoadingLbl->show();
    return !FCancelSearch && !FClosing;
}

void TTagExplorerForm::DatabaseBeforeClose() {
    TTagExplorerForm* Form = TagExplorerFrm;
    // Cleared first, so that TagExplorer() already answers null while the form is being taken
    // down.
    TagExplorerFrm = nullptr;
    if (!Form) return;
    // The form has to go before the database does, since its lists and view were made from it.
    // Inside a pump it can only be hidden and marked; the unwinding loops see the flags and Pump
    // releases it.
    if (Form->FPumping > 0) {
        Form->FReleaseAfterPump = true;
        Form->FCancelSearch = true;
        Form->FClosing = true;
        Form->setAttribute(Qt::WA_DeleteOnClose, false);
        Form->hide();
        return;
    }
    delete Form;
}

// Tag 1 asks for a full load of tags, items and columns, ending with the focus in the tag tree.
// Any other value reloads the items alone for a changed selection.
void TTagExplorerForm::UpdateTimerTimer() {
    if (UpdateTimerTag == 1) {
        // Reset before the work begins, so a timeout that arrives inside the load counts as a
        // plain reload of the items.
        UpdateTimerTag = 0;
        LoadTags(FCurrentTag);
        // Gives the window a turn to paint the tags before the items are fetched. If it was closed
        // in that turn, nothing more is touched.
        if (!Pump() && (FClosing || FReleaseAfterPump)) return;
        if (!FCancelSearch) LoadItems(true, false, true);
        if (!FCancelSearch && !FClosing) TagsVT->setFocus();
        return;
    }
    LoadItems(true, true, false);
}

// --- Tags --------------------------------------------------------------------------

QString TTagExplorerForm::TagOf(const QTreeWidgetItem* Node) const {
    // A null node, or a position beyond the end of FTags, gives an empty name.
    const qsizetype At = Node ? Node->data(0, TagExplIndexRole).toLongLong() : -1;
    return At >= 0 && At < FTags.size() ? FTags[At].Name : QString();
}

QTreeWidgetItem* TTagExplorerForm::TagNode(const QString& Name) const {
    // Ignores case, as tag names that differ only in case count as the same tag throughout the
    // window.
    for (int i = 0; i < TagsVT->topLevelItemCount(); ++i)
        if (TagOf(TagsVT->topLevelItem(i)).compare(Name, Qt::CaseInsensitive) == 0) return TagsVT->topLevelItem(i);
    return nullptr;
}

QStringList TTagExplorerForm::SelectedTags() const {
    QStringList R;
    // Hidden nodes are left out, so commands act only on tags the user can see.
    for (QTreeWidgetItem* N : TagsVT->selectedItems())
        if (!N->isHidden()) R << TagOf(N);
    return R;
}

void TTagExplorerForm::LoadTags(const QString& Select) {
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    FTagsLoading = true;
    QStringList Selected;
    QString Focused;
    // A name passed in wins over one stored by ShowTagExplorer. With neither, the present
    // selection and focus are kept by name, because clear() below frees the nodes.
    if (!Select.isEmpty())
        FCurrentTag = Select;
    else if (FCurrentTag.isEmpty()) {
        Selected = SelectedTags();
        Focused = TagOf(TagsVT->currentItem());
    }
    TTagUsage Usage;
    GetTagUsage(*DB, Usage);
    // FTags is put together from three sources in turn: tags in use with their counts, known names
    // without items, and the tags of the item the explorer was opened for. Seen ignores case, so a
    // known "work" adds no second row beside a used "Work" with 3 items.
    FTags.clear();
    QSet<QString> Seen;
    for (const auto& [Name, Count] : Usage) {
        FTags.append({Name, Count});
        Seen.insert(Name.toCaseFolded());
    }
    for (const QString& Name : TagNames.Items())
        if (!Seen.contains(Name.toCaseFolded())) {
            FTags.append({Name, 0});
            Seen.insert(Name.toCaseFolded());
        }
    // Runs before the item's own tags are added, so those are shown in the tree without being
    // entered among the known names.
    for (const TTagCount& T : FTags)
        TagNames.Add(T.Name);
    // These may not be stored with any item yet, hence the count of 0. Blanks around a name are
    // cut off.
    for (const QString& Name : FCurrentItemTags.split(u',', Qt::SkipEmptyParts))
        if (const QString N = Name.trimmed(); !N.isEmpty() && !Seen.contains(N.toCaseFolded())) {
            FTags.append({N, 0});
            Seen.insert(N.toCaseFolded());
        }

    // Clearing and selecting would otherwise report each change and start reloads. As the handler
    // stays silent, the buttons are set by hand at the end.
    const QSignalBlocker Block(TagsVT);
    TagsVT->clear();
    using namespace Settings::TagExplorer;
    // A stored -1 means that the user has set no width. The count column then fits its caption
    // plus padding, and the tag column takes the rest: a viewport of 300 with 70 for the count
    // leaves 210, and never less than 40.
    const int CountW = CountWidth.Get() == -1
                           ? QFontMetrics(TagsVT->font()).horizontalAdvance(GetLangStr(8603)) + TagExplScaled(28)
                           : CountWidth.Get();
    const int TagW = TagsWidth.Get() == -1 ? std::max(40, TagsVT->viewport()->width() - CountW - 20) : TagsWidth.Get();
    {
        // Without the block the widths worked out here would be stored as if the user had chosen
        // them, and moving the section would flip the stored position.
        const QSignalBlocker HeaderBlock(TagsVT->header());
        TagsVT->setColumnWidth(0, TagW);
        TagsVT->setColumnWidth(1, CountW);
        const int Position = TagsPosition.Get() == 1 ? 1 : 0;
        if (TagsVT->header()->visualIndex(0) != Position) TagsVT->header()->moveSection(TagsVT->header()->visualIndex(0), Position);
    }
    QTreeWidgetItem* FocusNode = nullptr;
    for (qsizetype i = 0; i < FTags.size(); ++i) {
        auto* Node = new QTreeWidgetItem(TagsVT);
        Node->setText(0, FTags[i].Name);
        Node->setText(1, QString::number(FTags[i].Count));
        Node->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        Node->setData(0, TagExplIndexRole, qlonglong(i));
        Node->setSizeHint(0, QSize(0, FButtonHeight + 3));
        // The requested tag is matched without case, as its spelling may come from elsewhere,
        // while the kept selection matches exactly.
        const bool IsCurrent = !FCurrentTag.isEmpty() && FTags[i].Name.compare(FCurrentTag, Qt::CaseInsensitive) == 0;
        if (IsCurrent || Selected.contains(FTags[i].Name)) Node->setSelected(true);
        if (IsCurrent || (!Focused.isEmpty() && Focused == FTags[i].Name)) FocusNode = Node;
    }
    // NoUpdate moves only the focus; a plain call would reduce the restored selection to this one
    // node.
    if (FocusNode) TagsVT->setCurrentItem(FocusNode, 0, QItemSelectionModel::NoUpdate);
    SortTags();
    FTagsLoading = false;
    // The request is used up: a later load without a name then keeps what the user has selected
    // since.
    FCurrentTag.clear();
    if (FocusNode) TagsVT->scrollToItem(FocusNode);
    RebuildColorFilter();
    EditBtn->setEnabled(!SelectedTags().isEmpty());
    DelBtn->setEnabled(!SelectedTags().isEmpty());
}

void TTagExplorerForm::SortTags() {
    int SortBy = Settings::TagExplorer::SortBy.Get();
    // A stored value out of range means the default, highest count first. Zero is valid and leaves
    // the nodes in the order they have.
    if (SortBy < -2 || SortBy > 2) SortBy = -2;
    // Taking a node out of the tree frees nothing but loses its selection and focus, so both are
    // noted as pointers and set again once the nodes are back.
    QTreeWidgetItem* Current = TagsVT->currentItem();
    QList<QTreeWidgetItem*> Selected = TagsVT->selectedItems();
    const QSignalBlocker Block(TagsVT);
    QList<QTreeWidgetItem*> Nodes;
    while (TagsVT->topLevelItemCount() > 0)
        Nodes << TagsVT->takeTopLevelItem(0);
    if (SortBy != 0) {
        const int Column = std::abs(SortBy) - 1;
        const bool Desc = SortBy < 0;
        auto Count = [this](QTreeWidgetItem* N) { return FTags[N->data(0, TagExplIndexRole).toLongLong()].Count; };
        // Equal counts are ordered by name from the start of the alphabet, whatever the direction:
        // descending, a with 3, b with 5 and c with 3 become b, a, c.
        std::stable_sort(Nodes.begin(), Nodes.end(), [&](QTreeWidgetItem* A, QTreeWidgetItem* B) {
            const int ByName = TView::CompareTexts(TagOf(A), TagOf(B));
            if (Column == 1) {
                if (Count(A) != Count(B)) return Desc ? Count(A) > Count(B) : Count(A) < Count(B);
                return ByName < 0;
            }
            return Desc ? ByName > 0 : ByName < 0;
        });
        TagsVT->header()->setSortIndicator(Column, Desc ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    TagsVT->addTopLevelItems(Nodes);
    for (QTreeWidgetItem* N : Selected)
        N->setSelected(true);
    if (Current) TagsVT->setCurrentItem(Current, 0, QItemSelectionModel::NoUpdate);
    // Whether a node is hidden is kept by the tree, not by the node, so the filter has to be
    // applied again after the nodes return.
    FilterTags();
}

void TTagExplorerForm::RebuildColorFilter() {
    const int Index = ByColorCB->currentIndex();
    // The first two entries are fixed and the colours follow from position 2. The choice is
    // remembered by colour, since its position can change when tags come or go.
    const QVariant Kept = Index >= 2 ? ByColorCB->itemData(Index) : QVariant();
    while (ByColorCB->count() > 2)
        ByColorCB->removeItem(2);
    if (TDatabase* DB = MainDatabase()) LoadTagColors(*DB);
    QList<int> Colors;
    // Each colour in use is offered once, in the order of FTags.
    for (const TTagCount& T : FTags) {
        const int C = GetTagColor(T.Name);
        if (C != NoTagColor && !Colors.contains(C)) Colors << C;
    }
    for (int C : Colors)
        ByColorCB->addItem(TagExplColorIcon(C), QString(), C);
    // With two colours in the box and the second one kept, this gives position 3. A colour no
    // longer in use falls back to the first entry, while the second fixed entry stays chosen.
    if (Kept.isValid() && Colors.contains(Kept.toInt()))
        ByColorCB->setCurrentIndex(2 + int(Colors.indexOf(Kept.toInt())));
    else
        ByColorCB->setCurrentIndex(Index == 1 ? 1 : 0);
    FilterTags();
}

void TTagExplorerForm::FilterTags() {
    const QString Search = TagFilterEd->text();
    // The text filters names only while the search isn't set to items; text of mere blanks counts
    // as no search.
    const bool ByName = !FSearchInItems && !Search.trimmed().isEmpty();
    const int ColorEntry = ByColorCB->currentIndex();
    const int Color = ColorEntry >= 2 ? ByColorCB->itemData(ColorEntry).toInt() : NoTagColor;
    for (int i = 0; i < TagsVT->topLevelItemCount(); ++i) {
        QTreeWidgetItem* N = TagsVT->topLevelItem(i);
        const QString Name = TagOf(N);
        // The conditions add up: a tag must match the text and the colour entry. The second fixed
        // entry leaves only tags without a colour.
        bool Hidden = ByName && !Name.toLower().contains(Search.toLower());
        if (ColorEntry >= 2 && GetTagColor(Name) != Color) Hidden = true;
        if (ColorEntry == 1 && GetTagColor(Name) != NoTagColor) Hidden = true;
        // A hidden tag must not go on choosing items. Unless signals are blocked, as in SortTags,
        // dropping the selection leads to TagSelectionChanged and so to a reload.
        if (Hidden) N->setSelected(false);
        N->setHidden(Hidden);
    }
    // Makes the note appear or go when the last visible tag vanishes or the first returns.
    TagsVT->viewport()->update();
}

void TTagExplorerForm::TagSelectionChanged() {
    const bool Any = !SelectedTags().isEmpty();
    EditBtn->setEnabled(Any);
    DelBtn->setEnabled(Any);
    // The buttons follow every change, but during LoadTags no reload is started.
    if (FTagsLoading) return;
    if (FAllItemsView && FColumnsBuilt) SaveColumnsToView(ItemsVT->header(), *FAllItemsView);
    // A running load can't be replaced from here. It finds the flag at its next Pump or after the
    // fill and starts over with the new selection.
    if (FLoading) FCancelSearch = true;
    UpdateTimerTag = 0;
    UpdateTimer->start();
    // The old rows go at once, so the list never shows items of the previous tags during the
    // timer's wait.
    FModel->Reset({});
}

void TTagExplorerForm::TagAddMIClick() {
    QString Name;
    // Starts from an empty name for a new tag; the dialog hands the final name back through the
    // same variable.
    if (EditTagProperties(this, Name)) {
        // A colour filter could hide the tag just made, so it is lifted before the tag is loaded
        // and selected.
        ByColorCB->setCurrentIndex(0);
        LoadTags(Name);
    }
    TagsVT->setFocus();
}

void TTagExplorerForm::TagPropMIClick() {
    const QStringList Selected = SelectedTags();
    // Works on exactly one tag: with none or several nothing happens.
    if (Selected.size() != 1) return;
    const QString Old = Selected.front();
    QString Name = Old;
    if (!EditTagProperties(this, Name)) return;
    // Case counts here, so a change from "work" to "Work" is a renaming too.
    if (Name != Old) {
        // The item from the caller is an object of its own in memory and is renamed separately.
        // Its tag text separates names by a comma and a blank, whereas FCurrentItemTags uses the
        // comma alone.
        if (FItem) {
            FItem->RenameTag(Old, Name);
            FCurrentItemTags = FItem->GetTags().replace(QLatin1String(", "), QLatin1String(","));
        }
        QStringList Own = FCurrentItemTags.split(u',', Qt::SkipEmptyParts);
        // An old name left here would come back in LoadTags as a tag with count 0. The second test
        // spares the new name when only the case changed: renaming "work" to "Work" must not
        // remove "Work".
        Own.removeIf([&](const QString& S) { return S.compare(Old, Qt::CaseInsensitive) == 0 && S != Name; });
        FCurrentItemTags = Own.join(u',');
    }
    LoadTags(Name);
    TagsVT->setFocus();
}

void TTagExplorerForm::TagDeleteMIClick() {
    const QStringList Selected = SelectedTags();
    if (Selected.isEmpty()) return;
    if (ShowMessageBoxOwned(this, GetLangStr(1591), GetLangStr(82), MB_ICONQUESTION | MB_YESNO) != IDYES) return;
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    for (const QString& Tag : Selected) {
        // Renaming to an empty name is how a tag is removed.
        RenameTag(*DB, Tag, QString());
        StoreTagColors(*DB);
        if (FItem) FItem->RemoveTag(Tag);
    }
    // Only the nodes go. FTags stays as it is, because taking entries out would shift the
    // positions that the remaining nodes carry.
    for (QTreeWidgetItem* N : TagsVT->selectedItems())
        delete N;
    RebuildColorFilter();
}

// --- Items -------------------------------------------------------------------------

void TTagExplorerForm::ApplyDefaultColumns() {
    TFieldList& F = FAllItemsView->Fields();
    bool Saved = false;
    // A field whose parent is -5, the id the view was loaded with, shows that a layout was saved
    // for this window; then the defaults must not replace it.
    for (qsizetype i = 0; i < F.Count(); ++i)
        if (F[i]->idParent() == -5) Saved = true;
    if (!Saved) {
        // The shipped layout: image, title and creation shown, the change date added.
        for (qint32 Id : {1001, 1002, 1003})
            if (F.IndexOfField(Id) < 0) F.AddNew()->SetidField(Id);
        for (qsizetype i = 0; i < F.Count(); ++i) {
            TField* Field = F[i];
            switch (Field->idField()) {
            case 1001: Field->SetWidth(28); break;
            case 1002: Field->SetWidth(220); break;
            case 1003: Field->SetWidth(110); break;
            default: Field->SetVisible(false);
            }
        }
        TField* Changed = F.FindField(1008);
        if (!Changed) {
            Changed = F.AddNew();
            Changed->SetidField(1008);
        }
        Changed->SetVisible(true);
        Changed->SetWidth(110);
        // Numbers the fields in list order, so that those just added take their place behind the
        // existing ones.
        for (qsizetype i = 0; i < F.Count(); ++i)
            F[i]->SetIndex(qint32(i));
    }
    // Done for a saved layout as well, so the field menu always offers the tags and the snippet,
    // hidden until chosen.
    for (qint32 Id : {1010, 1099})
        if (!F.FindField(Id)) {
            TField* Added = F.AddNew();
            Added->SetidField(Id);
            Added->SetVisible(false);
            Added->SetWidth(220);
        }
    // Runs backwards because each deletion moves the later fields down: going forward, deleting
    // field 2 would bring the old field 3 to position 2 and skip it.
    for (qsizetype i = F.Count() - 1; i >= 0; --i)
        if (std::find(std::begin(TagExplColumns), std::end(TagExplColumns), F[i]->idField()) == std::end(TagExplColumns))
            F.Delete(i);
}

void TTagExplorerForm::BuildColumns() {
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    // The view is loaded once per form. Later calls apply it again to the header, with the changes
    // it has taken on meanwhile.
    if (!FAllItemsView) {
        FAllItemsView = std::make_unique<TSearchView>(*DB);
        FAllItemsView->Load(-5);
        ApplyDefaultColumns();
    }
    TFieldList& F = FAllItemsView->Fields();
    std::vector<qint32> Ids;
    for (qsizetype i = 0; i < F.Count(); ++i)
        Ids.push_back(F[i]->idField());
    // The header has sections to hide or size only after the model knows its columns, so this
    // comes first.
    FModel->SetFields(Ids);
    for (qsizetype i = 0; i < F.Count(); ++i) {
        ItemsVT->header()->setSectionHidden(int(i), !F[i]->Visible());
        // A field without a width of its own gets 100 pixels rather than a column too narrow to
        // see.
        ItemsVT->setColumnWidth(int(i), F[i]->Width() > 0 ? F[i]->Width() : 100);
    }
    SetHeaderSort(ItemsVT->header(), *FAllItemsView);
    // From now on the header may be saved into the view when the selection changes or the window
    // is hidden.
    FColumnsBuilt = true;
}

// Picks the list for an id's kind and makes it if there is none. Made tells the caller that the
// list is new and still empty. Null means a kind the explorer doesn't handle, or a message while
// no mail loader is available.
TVexaItemList* TTagExplorerForm::ListFor(qint64 ID, bool& Made) {
    TDatabase* DB = MainDatabase();
    Made = false;
    auto Ensure = [&](auto& List, auto Create) -> TVexaItemList* {
        if (!List) {
            List = Create();
            Made = true;
        }
        return List.get();
    };
    switch (ItemTypeOfID(ID)) {
    case itContact: return Ensure(FContactList, [&] { return std::make_unique<TContactList>(*DB); });
    case itContGroup: return Ensure(FContactGroupsList, [&] { return std::make_unique<TContactList>(*DB, true); });
    case itNote: return Ensure(FNoteList, [&] { return std::make_unique<TNoteList>(*DB); });
    case itTask: return Ensure(FTaskList, [&] { return std::make_unique<TTaskList>(*DB); });
    case itToDo: return Ensure(FToDoList, [&] { return std::make_unique<TToDoList>(*DB); });
    case itPassEntry: return Ensure(FPassList, [&] { return std::make_unique<TPassEntryList>(*DB); });
    case itMessage: {
        const auto Loader = MailMessageLoader();
        // The loader is needed only to make the list; one made earlier goes on serving.
        if (!Loader && !FMessageList) return nullptr;
        return Ensure(FMessageList, [&] { return Loader->NewMessageList(*DB); });
    }
    default: return nullptr;
    }
}

TVexaItem* TTagExplorerForm::FindItem(qint64 ID) {
    // Lists are loaded on first use with every id of their kind, then found
    // through an index by id.
    bool Made = false;
    TVexaItemList* List = ListFor(ID, Made);
    if (!List) return nullptr;
    auto& Index = FIndexes[List];
    // A list is loaded only when new. Ids that join FItems later are not fetched into an existing
    // one, so a changed tag selection has to come with DropCache in LoadItems.
    if (Made) {
        const TItemType Kind = ItemTypeOfID(ID);
        QStringList Ids;
        // Collects all ids of this kind, so one load serves the whole fill instead of one load per
        // item.
        for (qint64 I : FItems)
            if (ItemTypeOfID(I) == Kind) Ids << QString::number(I);
        List->Load(Ids.join(u','));
        Index.clear();
        Index.reserve(List->Count());
        for (qsizetype i = 0; i < List->Count(); ++i)
            Index.insert(List->Get(i)->idItem(), List->Get(i));
    }
    if (TVexaItem* Found = Index.value(ID)) return Found;
    // Contacts missing from the first list are looked for in a second one, loaded with just those
    // ids: if 11 and 12 were found but 13 was not, it is asked for 13 alone. It too is made once
    // and kept until the lists are dropped.
    if (ItemTypeOfID(ID) == itContact) {
        if (!FCollContactList) {
            TDatabase* DB = MainDatabase();
            FCollContactList = std::make_unique<TContactList>(*DB, false, true);
            QStringList Ids;
            for (qint64 I : FItems)
                if (ItemTypeOfID(I) == itContact && !Index.contains(I)) Ids << QString::number(I);
            FCollContactList->Load(Ids.join(u','));
            auto& Coll = FIndexes[FCollContactList.get()];
            for (qsizetype i = 0; i < FCollContactList->Count(); ++i)
                Coll.insert(FCollContactList->Get(i)->idItem(), FCollContactList->Get(i));
        }
        return FIndexes[FCollContactList.get()].value(ID);
    }
    return nullptr;
}

// Turns the ids in FItems into rows. False means that it was stopped, and the model then stays as
// LoadItems left it, empty. Search must be in upper case, since the items' text is raised before
// comparing.
bool TTagExplorerForm::Fill(const QString& Search) {
    FCancelSearch = false;
    ++FFillCount;
    const int ModuleIndex = ModulesCB->currentIndex();
    // The first entry, or none chosen, means all modules; the others carry their number as data.
    const int Module = ModuleIndex <= 0 ? 0 : ModulesCB->itemData(ModuleIndex).toInt();
    std::vector<TVexaItem*> Result;
    Result.reserve(FItems.size());
    // Series: the earliest loaded occurrence of each, worked out once.
    QHash<qint64, double> SeriesStart;
    QSet<qint64> SeriesListed;
    bool SeriesDone = false;
    for (qint64 ID : FItems) {
        // Other handlers run here, yet FItems stays the same under this loop: FLoading makes a
        // nested LoadItems return at once.
        if (!Pump()) return false;
        const TItemType Kind = ItemTypeOfID(ID);
        if (!TagExplKindInModule(Kind, Module)) continue;
        TVexaItem* Item = FindItem(ID);
        if (!Item) continue;
        // The item that had the focus stays listed even if it doesn't match, so the selection
        // isn't lost while typing. SelectedID is 0 when nothing is to be kept.
        if (!Search.isEmpty() && Item->idItem() != SelectedID) {
            const QString Text = (Item->GetFullText() + u' ' + Item->GetTags()).toUpper();
            if (!Text.contains(Search)) continue;
        }
        if (Kind == itTask) {
            auto* Event = static_cast<TTask*>(Item);
            // Of a series' occurrences only one is listed. With loaded ones on the 3rd, 10th and
            // 17th the row is that of the 3rd, as the others start later than the earliest start
            // noted for their common parent.
            if (Event->Repeating() == 1) {
                if (!SeriesDone && FTaskList) {
                    SeriesDone = true;
                    for (qsizetype i = 0; i < FTaskList->Count(); ++i) {
                        TTask* T = FTaskList->Get(i);
                        if (T->Repeating() >= 2 || T->idParent() == 0) continue;
                        const double Start = T->StartTime().Value();
                        auto It = SeriesStart.find(T->idParent());
                        if (It == SeriesStart.end() || Start < It.value()) SeriesStart.insert(T->idParent(), Start);
                    }
                }
                const qint64 Series = Event->idParent();
                // Covers occurrences that share the earliest start: the first one reached is
                // listed and the rest are skipped.
                if (SeriesListed.contains(Series)) continue;
                if (Event->StartTime().Value() > SeriesStart.value(Series, Event->StartTime().Value())) continue;
                SeriesListed.insert(Series);
            }
        }
        Result.push_back(Item);
    }
    FModel->Reset(std::move(Result));
    return true;
}

// DropCache frees the loaded lists so that items are read anew, KeepSelected returns the focus to
// the same item, and RebuildColumns applies the view to the header again. Only one load runs at a
// time: a call made during another just cancels it, and the running one then starts over with the
// state it finds.
void TTagExplorerForm::LoadItems(bool DropCache, bool KeepSelected, bool RebuildColumns) {
    if (FLoading) {
        FCancelSearch = true;
        return;
    }
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    FCancelSearch = false;
    FLoading = true;
    // Noted as an id before the rows are emptied, because the item's pointer may not outlive the
    // load.
    const qint64 Focused = [&] {
        const QModelIndex I = ItemsVT->currentIndex();
        return I.isValid() && size_t(I.row()) < Rows().size() ? Rows()[size_t(I.row())]->idItem() : qint64(0);
    }();
    FModel->Reset({});
    // A set, since an item with two of the selected tags is found twice: 5, 9 for one tag and 9, 2
    // for the other give 2, 5, 9.
    std::set<qint64> Ids;
    auto AddIds = [&](const QString& Text) {
        for (const QString& S : Text.split(u',', Qt::SkipEmptyParts))
            Ids.insert(S.toLongLong());
    };
    const QStringList Selected = SelectedTags();
    if (!Selected.isEmpty()) {
        for (const QString& Tag : Selected) {
            AddIds(FindItemsByTag(*DB, Tag));
            if (!Pump()) {
                // Must be cleared before the new call, which would otherwise take itself for a
                // nested one and return without loading.
                FLoading = false;
                if (!FClosing && !FReleaseAfterPump) LoadItems(DropCache, KeepSelected, RebuildColumns);
                return;
            }
        }
    } else {
        AddIds(FindItemsByTag(*DB, QStringLiteral("\r")));
    }
    FItems.assign(Ids.begin(), Ids.end());
    SelectedID = Focused;
    if (RebuildColumns || !FColumnsBuilt) BuildColumns();
    // No row points into the lists any more, as the model was emptied above. The indexes go along
    // with them: they are keyed by list address and hold pointers to the freed items.
    if (DropCache) {
        FTaskList.reset();
        FToDoList.reset();
        FContactList.reset();
        FNoteList.reset();
        FPassList.reset();
        FContactGroupsList.reset();
        FCollContactList.reset();
        FMessageList.reset();
        FIndexes.clear();
    }
    while (true) {
        // Read again on each pass, so text typed during a fill counts in the next one.
        const QString Search = FSearchInItems ? TagFilterEd->text().toUpper() : QString();
        if (!KeepSelected) SelectedID = 0;
        const bool Done = Fill(Search);
        // The window is closed or about to be released, so nothing but the flag is touched.
        if (FClosing || FReleaseAfterPump) {
            FLoading = false;
            return;
        }
        if (Done && !FCancelSearch) break;
        // A newer request arrived during the fill: start over with its state.
        FModel->Reset({});
        // Another tag selection needs other ids, so the whole load starts afresh with new lists.
        // If only the search or the module changed, the ids still hold and the fill alone is
        // repeated.
        if (!Selected.isEmpty() && SelectedTags() != Selected) {
            FLoading = false;
            LoadItems(true, KeepSelected, false);
            return;
        }
    }
    std::vector<TVexaItem*> Sorted = FModel->Rows;
    if (FAllItemsView) FAllItemsView->Sort(Sorted);
    FModel->Reset(std::move(Sorted));
    // With no item to keep, SelectedID is 0 and the loop doesn't run. An item that is no longer
    // listed leaves the list without a current row.
    for (qsizetype i = qsizetype(Rows().size()) - 1; i >= 0 && SelectedID != 0; --i)
        if (Rows()[size_t(i)]->idItem() == SelectedID) {
            ItemsVT->setCurrentIndex(FModel->index(int(i), 0, {}));
            break;
        }
    LoadingLbl->hide();
    FLoading = false;
    ItemsVT->viewport()->update();
}

std::vector<TVexaItem*> TTagExplorerForm::SelectedItems() const {
    std::vector<TVexaItem*> R;
    QSet<int> Seen;
    for (const QModelIndex& I : ItemsVT->selectionModel()->selectedRows())
        if (!Seen.contains(I.row())) {
            Seen.insert(I.row());
            R.push_back(Rows()[size_t(I.row())]);
        }
    const QModelIndex Current = ItemsVT->currentIndex();
    // The focused row counts even when it is not selected, so a command always includes the row
    // the user stands on.
    if (Current.isValid() && !Seen.contains(Current.row())) R.push_back(Rows()[size_t(Current.row())]);
    return R;
}

void TTagExplorerForm::DetailsMIClick() {
    const QModelIndex I = ItemsVT->currentIndex();
    if (!I.isValid()) return;
    TVexaItem* Item = Rows()[size_t(I.row())];
    if (auto* Main = ShellMainWindow())
        Main->EditItem(Item->idItem(), int(Item->ItemType()), false, QString(), nullptr);
}

void TTagExplorerForm::GoToItemMIClick() {
    const QModelIndex I = ItemsVT->currentIndex();
    if (!I.isValid()) return;
    // The id is taken before Pump, since a reload run from there could free the item.
    const qint64 ID = Rows()[size_t(I.row())]->idItem();
    ItemsVT->selectionModel()->select(I, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Gives the list a turn to show the selection. A mere cancel does not stop the jump; a closed
    // window does.
    if (!Pump() && FClosing) return;
    if (auto* Main = ShellMainWindow()) {
        Main->SelectRecord(ID);
        Main->Widget()->activateWindow();
        Main->Widget()->raise();
    }
}

void TTagExplorerForm::DeleteMIClick(bool ForGood) {
    const std::vector<TVexaItem*> Items = SelectedItems();
    if (Items.empty()) return;
    // One read-only item stops the whole deletion before the user is asked to confirm.
    for (TVexaItem* Item : Items)
        if (Item->GetStatusReadOnly()) {
            ShowMessageBoxOwned(this, GetLangStr(215), GetLangStr(81), MB_ICONWARNING);
            return;
        }
    if (ShowMessageBoxOwned(this, GetLangStr(2807), GetLangStr(82), MB_ICONQUESTION | MB_YESNO) != IDYES) return;
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    // Only tasks and to-dos take part in the question about invitations. Declining it ends the
    // command while nothing has been changed.
    QStringList Ids;
    for (TVexaItem* Item : Items)
        if (Item->ItemType() == itTask || Item->ItemType() == itToDo) Ids << QString::number(Item->idItem());
    if (!Ids.isEmpty() && !AskCancelInvitationsForIDs(*DB, Ids.join(u','))) return;
    // Keeps the owning list and the id instead of the item, whose pointer is dead after its
    // deletion.
    std::vector<std::pair<TVexaItemList*, qint64>> Targets;
    // The folders of deleted messages; the mail module window hears of each.
    QList<qint64> Folders;
    const auto Loader = MailMessageLoader();
    for (TVexaItem* Item : Items) {
        // Contact groups are not deleted from here.
        if (Item->ItemType() == itContGroup) continue;
        Targets.push_back({&Item->List(), Item->idItem()});
        // The folder has to be asked for now, while the message still exists.
        if (Item->ItemType() == itMessage && Loader) Folders << Loader->MessageFolderID(*Item);
    }
    // The lists free what they delete: the rows go first.
    FModel->Reset({});
    InWriteTransaction(*DB, false, [&] {
        // All deletions share one transaction. The second argument is true for an ordinary
        // deletion and false for one made with Shift.
        for (const auto& [List, ID] : Targets)
            List->DeleteItem(ID, !ForGood, true);
    });
    // Told once the deletion is committed, so the window reloads what is stored.
    if (Loader)
        for (const qint64 Folder : Folders)
            Loader->PostFolderChanged(Folder);
    // Reads everything anew, because the present lists and their indexes no longer match what is
    // stored.
    LoadItems(true, true, false);
}

void TTagExplorerForm::PrintMIClick() {
    IReportShell* Reports = ShellInterface<IReportShell>();
    if (!Reports || Rows().empty()) return;
    // The report calls this for the text of each cell and gets the same text as on screen; tags
    // come out as plain names, without their markup. A position outside the present rows or
    // columns gives an empty cell.
    Reports->TableReport(ItemsVT, [this, Reports](const QModelIndex& Node, int Column) -> QString {
        if (!Node.isValid() || Node.row() >= int(Rows().size()) || Column < 0 ||
            Column >= int(FModel->Fields.size()))
            return QString();
        TVexaItem& Item = *Rows()[size_t(Node.row())];
        // The kind column prints the kind's icon on the window colour.
        if (FModel->Fields[size_t(Column)] == 1001) {
            if (Item.ItemType() == itNoteTab) return QString();
            return Reports->ReportImageFile(5, GetItemTypeImageIndex(nullptr, Item.idItem()), clWindow);
        }
        return TTagExplorerItems::Text(Item, FModel->Fields[size_t(Column)]);
    });
}

// --- Entry points ------------------------------------------------------------------

TTagExplorerForm* TagExplorer() {
    return TagExplorerFrm.data();
}

void ShowTagExplorer(const QString& Tags, const QString& Tag, TVexaItem* Item) {
    TTagExplorerForm* Form = TagExplorerFrm;
    // A form that only waits for its pump to end counts as gone, so a new one is made beside it.
    if (Form && Form->FReleaseAfterPump) Form = nullptr;
    if (Form) {
        // Makes the next activation load again, as the request may name another tag or item.
        Form->FActivated = false;
    } else {
        // The password is asked for only when a new window is made; if it is refused, nothing
        // opens.
        if (!ConfirmPasswordForAllModules()) return;
        Form = new TTagExplorerForm;
        TagExplorerFrm = Form;
        // Once per program run is enough: the handler is static and looks up the form that exists
        // when the database closes.
        static bool Registered = false;
        if (!Registered) {
            Registered = true;
            TDBEvents::RegisterEvent(dbeBeforeClose, &TTagExplorerForm::DatabaseBeforeClose);
        }
    }
    // Borrowed from the caller and may be null, which the tag commands check. The three values are
    // set before the window is shown, because showing it can start the load that uses them.
    Form->FItem = Item;
    Form->FCurrentTag = Tag;
    Form->FCurrentItemTags = Tags;
    if (Form->isMinimized())
        Form->showNormal();
    else
        Form->Show();
    // An explorer shown again reloads at once when it is already active.
    if (Form->isActiveWindow() && !Form->FActivated) {
        // Set here as no activation event will come for a window that is active already. If
        // showing it did bring one, the flag is set and the load isn't started twice.
        Form->FActivated = true;
        Form->UpdateTimerTag = 1;
        Form->UpdateTimer->start();
    }
}
