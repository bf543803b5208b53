/*
 * Runs a modal chooser of account kinds and passes the picked one to the dialog that sets it up. A
 * constant table feeds a model of entry and header rows; the entry number stored in each row links
 * table, icon, delegate and set-up call, and headers carry -1 instead. Mouse presses are taken
 * before the list sees them and turned into a selection, and selection changes switch Continue on
 * or off. Continue calls through a replaceable set of functions and closes the dialog as accepted.
 * A shell object at the end offers the chooser to other modules.
 */
#include "sync/forms/accounts/AddAccountsDlg.h"

#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "mail/setup/MailSetup.h"
#include "sync/forms/accounts/CloudBannerDlg.h"
#include "sync/forms/accounts/SyncWizard.h"
#include "ui/foundation/Localize.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int EntryRole = Qt::UserRole;     // the entry number, -1 on a header row
constexpr int GroupRole = Qt::UserRole + 1; // the group of the row

// Shared by the delegate and the icon painter, so an icon matches the square of its cell and is
// drawn without rescaling.
int ItemHeight() {
    return ScaleByDPI(48);
}

// The entry icons: a disc in the kind's own tone with its initial.
QImage EntryIcon(int Entry, const QString& Caption) {
    // Indexed by entry number, so the order must follow EntryRows. The values have no alpha byte;
    // QColor::fromRgb ignores alpha and gives an opaque colour.
    static const QRgb tones[AddAccountsEntryCount] = {0x4285F4, 0x0F6CBD, 0xD83B01, 0x8E8E93, 0x2B7CD3,
                                                      0x2AA0E9, 0x3C6E9E, 0x1D2D44, 0x0082C9, 0x3DDC84,
                                                      0x555555, 0xE0663C, 0x6A5ACD, 0xF28C28, 0x0072C6};
    const int size = ItemHeight();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the area outside the disc has to be cleared before
    // painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(tones[Entry % AddAccountsEntryCount]));
    // Unscaled, the 48-pixel image keeps a 6-pixel margin, which leaves a 36-pixel disc, and the
    // letter gets a pixel size of 16.
    const int margin = ScaleByDPI(6);
    p.drawEllipse(QRect(margin, margin, size - 2 * margin, size - 2 * margin));
    QFont font = p.font();
    font.setPixelSize(size / 3);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, Caption.left(1).toUpper());
    return image;
}

// Draws the entries as the chooser wants them and the group rows as
// separators (group 4's with its caption and fold marker).
class TEntryDelegate : public QStyledItemDelegate {
public:
    // The dialog is the Qt parent and frees the delegate; a view does not take ownership of the
    // delegate it is given.
    TEntryDelegate(TAddAccountsDialog* Dialog) : QStyledItemDelegate(Dialog), FDialog(Dialog) {}

    // Entries share one cell size, and ItemsLVMouseDown depends on that width when it works out a
    // column from an x position. Group rows depend on the viewport width, so the list must be laid
    // out again when that changes.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& Index) const override {
        const QListView* list = FDialog->ItemsLV;
        if (Index.data(EntryRole).toInt() < 0) {
            // A group row spans the viewport, so the next entries start a line.
            const int width = qMax(list->viewport()->width() - 1, FDialog->FItemWidth);
            const int group = Index.data(GroupRole).toInt();
            return QSize(width, group == 4 ? list->fontMetrics().height() + ScaleByDPI(10) : ScaleByDPI(9));
        }
        return QSize(FDialog->FItemWidth, ItemHeight());
    }

    // The base class is not called, so background, selection, focus frame, icon and text are all
    // drawn here. Both ways out restore the painter, because the view uses it for the following
    // rows too.
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QListView* list = FDialog->ItemsLV;
        const QPalette& palette = list->palette();
        const int entry = Index.data(EntryRole).toInt();
        P->save();
        if (entry < 0) {
            P->fillRect(Option.rect, palette.color(QPalette::Base));
            const QRect r = Option.rect.adjusted(ScaleByDPI(4), 0, -ScaleByDPI(4), 0);
            P->setPen(palette.color(QPalette::Mid));
            if (Index.data(GroupRole).toInt() == 4) {
                P->setPen(palette.color(QPalette::Text));
                const QString marker = FDialog->Group4Collapsed() ? QStringLiteral("\u25B8 ") : QStringLiteral("\u25BE ");
                const QString text = marker + Index.data(Qt::DisplayRole).toString();
                P->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
                const int textRight = r.left() + list->fontMetrics().horizontalAdvance(text) + ScaleByDPI(6);
                P->setPen(palette.color(QPalette::Mid));
                // The line fills the space from just after the caption to the right edge; a
                // caption that reaches the edge gets none.
                if (textRight < r.right()) P->drawLine(textRight, r.center().y(), r.right(), r.center().y());
            } else {
                P->drawLine(r.left(), r.center().y(), r.right(), r.center().y());
            }
            P->restore();
            return;
        }
        // The row height of an entry.
        QRect rect = Option.rect;
        rect.setHeight(ItemHeight());
        // Selected: highlight colours; others: the window's.
        const bool selected = Option.state & QStyle::State_Selected;
        P->fillRect(rect, palette.color(selected ? QPalette::Highlight : QPalette::Base));
        // The focus rectangle on the selected entry of a focused list.
        if (selected && list->hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.rect = rect;
            focus.palette = palette;
            focus.backgroundColor = palette.color(QPalette::Highlight);
            list->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, P, list);
        }
        // The icon centred in a square at the left, the caption beside it.
        const QRect square(rect.left(), rect.top(), rect.height(), rect.height());
        // The entry number is the icon index. An entry without an icon is still drawn, with its
        // caption in the usual place.
        if (entry < int(FDialog->IconsIL.size())) {
            const QImage& icon = FDialog->IconsIL[size_t(entry)];
            const QSize size = icon.size().scaled(square.size(), Qt::KeepAspectRatio);
            QRect target(QPoint(0, 0), size);
            target.moveCenter(square.center());
            P->drawImage(target, icon);
        }
        P->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const int textHeight = list->fontMetrics().boundingRect(QStringLiteral("0")).height();
        // QRect::right() is the last pixel inside, hence the +1. For a 230 by 48 cell at x 0 the
        // square ends at 47, so the text starts at 48 and is 229 - 47 = 182 wide.
        const QRect textRect(square.right() + 1, rect.top() + (rect.height() - textHeight) / 2,
                             rect.right() - square.right(), textHeight);
        P->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    Index.data(Qt::DisplayRole).toString());
        P->restore();
    }

private:
    TAddAccountsDialog* FDialog;
};

} // namespace

namespace {

// The fixed table: the caption is the display name of NameType, else the
// Fixed text, else language text LangId.
struct TEntryRow {
    // Negative when the caption does not come from a sync type. It can differ from SyncType: the
    // cloud entry takes its name from a type but hands on -1.
    int NameType;
    // Read as Latin-1, so characters beyond that set would come out wrong.
    const char* Fixed;
    int LangId;
    int SyncType;
    // Rows of one group must stay next to each other, since Fill starts a new separator whenever
    // this value changes.
    int Group;
    // With all three false a row appears only in the unfiltered list, as the mail entry does.
    bool Contacts, Calendar, ToDos;
};
// A row's position is its entry number. AddAccountsMailEntry (4), AddAccountsCloudEntry (5) and
// the icon tones rely on it, so inserting or moving a row means changing those as well. Entries 7
// and 8 have different captions but hand the wizard the same sync type.
constexpr TEntryRow EntryRows[AddAccountsEntryCount] = {
    {stGoogle, nullptr, 0, stGoogle, 0, true, true, true},
    {-1, "Outlook.com", 0, stOutlookCom, 0, true, true, true},
    {-1, "Office 365, Exchange", 0, stExchange, 0, true, true, true},
    {stiCloud, nullptr, 0, stiCloud, 0, true, true, false},
    {-1, nullptr, 1252, -1, 0, false, false, false},
    {stVexaCloud, nullptr, 0, -1, 1, true, true, true},
    {stVexaServer, nullptr, 0, stVexaServer, 1, true, true, true},
    {-1, "ownCloud", 0, stOwnCloud, 2, true, true, true},
    {-1, "NextCloud", 0, stOwnCloud, 2, true, true, true},
    {stAndroid, nullptr, 0, stAndroid, 3, true, true, true},
    {stiPhone, nullptr, 0, stiPhone, 3, true, true, true},
    {stCalDav, nullptr, 0, stCalDav, 4, false, true, true},
    {stCardDav, nullptr, 0, stCardDav, 4, true, false, false},
    {stToodledo, nullptr, 0, stToodledo, 4, false, false, true},
    {stOutlook, nullptr, 0, stOutlook, 4, true, true, true},
};

} // namespace

// Builds the captions anew on each call, so they follow the current language. The result keeps the
// order of the table and can be indexed by entry number.
std::vector<TAddAccountsEntry> AddAccountsEntries() {
    std::vector<TAddAccountsEntry> entries;
    for (const TEntryRow& row : EntryRows) {
        QString caption;
        if (row.NameType >= 0) caption = TThreadParamList::GetSyncTypeName(TSyncType(row.NameType));
        else if (row.Fixed) caption = QString::fromLatin1(row.Fixed);
        else caption = GetLangStr(row.LangId);
        entries.push_back({caption, row.SyncType, row.Group, row.Contacts, row.Calendar, row.ToDos});
    }
    return entries;
}

// The range check comes first because Entry indexes the table directly. An unknown OnlyType gives
// an empty chooser, in which Continue stays disabled.
bool AddAccountsEntryListed(int Entry, int OnlyType) {
    if (Entry < 0 || Entry >= AddAccountsEntryCount) return false;
    const TEntryRow& row = EntryRows[Entry];
    switch (OnlyType) {
    case -1: return true;
    case 0: return row.Contacts;
    case 3: return row.Calendar;
    case 4: return row.ToDos;
    default: return false;
    }
}

TAddAccountsDialog::TAddAccountsDialog(QWidget* Parent, int OnlyType)
    : QDialog(Parent), FOnlyType(OnlyType) {
    setObjectName(QStringLiteral("AddAccountsDialog"));
    SetTag(this, -1250);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTag(Label1, -1251);
    layout->addWidget(Label1);
    ItemsLV = new QListView(this);
    ItemsLV->setObjectName(QStringLiteral("ItemsLV"));
    // Icon mode with static cells; each row's size comes from the delegate,
    // which lets the group rows span the width.
    ItemsLV->setViewMode(QListView::IconMode);
    ItemsLV->setMovement(QListView::Static);
    ItemsLV->setFlow(QListView::LeftToRight);
    ItemsLV->setWrapping(true);
    ItemsLV->setResizeMode(QListView::Adjust);
    ItemsLV->setSpacing(0);
    // Header and entry rows differ in size, so the view must ask the delegate for each row instead
    // of reusing one size.
    ItemsLV->setUniformItemSizes(false);
    ItemsLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ItemsLV->setSelectionMode(QAbstractItemView::SingleSelection);
    ItemsLV->setSelectionBehavior(QAbstractItemView::SelectRows);
    ItemsLV->setDragEnabled(false);
    FModel = new QStandardItemModel(this);
    ItemsLV->setModel(FModel);
    ItemsLV->setItemDelegate(new TEntryDelegate(this));
    // Mouse and resize events of an item view arrive at its viewport, so the filter belongs there
    // and not on the list itself.
    ItemsLV->viewport()->installEventFilter(this);
    layout->addWidget(ItemsLV, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ContinueBtn = new QPushButton(this);
    ContinueBtn->setObjectName(QStringLiteral("ContinueBtn"));
    SetTag(ContinueBtn, -24);
    ContinueBtn->setDefault(true);
    ContinueBtn->setEnabled(false);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    SetTag(CancelBtn, -11);
    buttons->addWidget(ContinueBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(ContinueBtn, &QPushButton::clicked, this, [this] { ContinueBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would be to the wrong object or to none.
    connect(ItemsLV->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ItemsLVChange(); });
    // Wide enough for three cells of 230 plus 40 for what surrounds them, 730 by 460 before
    // scaling.
    resize(ScaleByDPI(3 * 230 + 40), ScaleByDPI(460));
    // Runs last, as it needs the widgets, the model and the selection connection. The dialog is
    // therefore filled and has its selection before it is shown.
    FormShow();
}

void TAddAccountsDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // The group rows take the viewport's width only once it is laid out.
    ItemsLV->doItemsLayout();
    // From now on eventFilter lays the list out again on each viewport resize; earlier resizes are
    // covered by the layout just done.
    FShown = true;
}

void TAddAccountsDialog::FormShow() {
    // Texts and the interface font size.
    LocalizeComponent(this);
    QFont font = this->font();
    // A size of zero or less keeps the font the dialog already has.
    if (Settings::Layout::FontSize > 0) font.setPointSize(Settings::Layout::FontSize);
    setFont(font);
    // The cell width.
    FItemWidth = ScaleByDPI(230);
    // 3.-4. The allowed entries, group 4 folded with its header.
    IconsIL.clear();
    const std::vector<TAddAccountsEntry> entries = AddAccountsEntries();
    // Icons are made for the whole table, including entries the filter drops, so that the index in
    // IconsIL stays equal to the entry number.
    for (int e = 0; e < AddAccountsEntryCount; ++e) IconsIL.push_back(EntryIcon(e, entries[size_t(e)].Caption));
    Fill();
    // The first cell is selected.
    const std::vector<int> listed = ListedEntries();
    if (!listed.empty()) {
        // Header rows shift the numbering, so an entry has to be looked up: unfiltered, entry 5
        // sits in row 6 because the header of group 1 takes row 5.
        const QModelIndex first = FModel->index(RowOfEntry(listed.front()), 0);
        ItemsLV->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect);
        ItemsLV->setCurrentIndex(first);
    }
    // Called directly as well, because with no listed entry nothing is selected and no selection
    // signal arrives.
    ItemsLVChange();
}

// Rebuilds the rows for FOnlyType and leaves group 4 folded. Clearing the model also drops the
// selection, so the caller has to select again.
void TAddAccountsDialog::Fill() {
    FModel->clear();
    const std::vector<TAddAccountsEntry> entries = AddAccountsEntries();
    int lastGroup = -1;
    for (int e = 0; e < AddAccountsEntryCount; ++e) {
        if (!AddAccountsEntryListed(e, FOnlyType)) continue;
        const TAddAccountsEntry& entry = entries[size_t(e)];
        if (entry.Group != lastGroup) {
            // The first listed group needs no separator above it, except group 4, whose header is
            // also its fold switch. For calendars, entry 4 is skipped and entry 5 opens group 1
            // with a separator.
            if (lastGroup >= 0 || entry.Group == 4) {
                auto* header = new QStandardItem(entry.Group == 4 ? GetLangStr(1253) : QString());
                header->setData(-1, EntryRole);
                header->setData(entry.Group, GroupRole);
                // Enabled but not selectable, so moving through the list by keyboard cannot select
                // a header.
                header->setFlags(Qt::ItemIsEnabled);
                FModel->appendRow(header);
            }
            lastGroup = entry.Group;
        }
        auto* item = new QStandardItem(entry.Caption);
        item->setData(e, EntryRole);
        item->setData(entry.Group, GroupRole);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        FModel->appendRow(item);
    }
    FGroup4Collapsed = true;
    for (int row = 0; row < FModel->rowCount(); ++row) {
        const QModelIndex index = FModel->index(row, 0);
        // Only the entries of group 4 are hidden; its header stays visible, or there would be
        // nothing to click to unfold them.
        ItemsLV->setRowHidden(row, index.data(EntryRole).toInt() >= 0 && index.data(GroupRole).toInt() == 4);
    }
}

void TAddAccountsDialog::ToggleGroup4() {
    FGroup4Collapsed = !FGroup4Collapsed;
    for (int row = 0; row < FModel->rowCount(); ++row) {
        const QModelIndex index = FModel->index(row, 0);
        if (index.data(EntryRole).toInt() < 0 || index.data(GroupRole).toInt() != 4) continue;
        // A folded entry must not stay selected, or Continue would act on something the user
        // cannot see. Unfolding does not bring the selection back.
        if (FGroup4Collapsed && ItemsLV->selectionModel()->isSelected(index)) ItemsLV->clearSelection();
        ItemsLV->setRowHidden(row, FGroup4Collapsed);
    }
    // Repaints the header, whose marker depends on the fold state.
    ItemsLV->viewport()->update();
}

void TAddAccountsDialog::ItemsLVChange() {
    ItemsLV->viewport()->update();
    ContinueBtn->setEnabled(SelectedEntry() >= 0);
}

void TAddAccountsDialog::ItemsLVMouseDown(const QPoint& Pos) {
    // The middle of the clicked cell, so a click beside the icon and
    // caption selects that cell's entry too.
    const QPoint middle(FItemWidth * (Pos.x() / FItemWidth) + FItemWidth / 2, Pos.y());
    // With cells 230 wide, a press at x 500 is in column 2 and is tested at 460 + 115 = 575. A
    // header press leaves the selection alone, while a press on no cell clears it and so disables
    // Continue.
    const QModelIndex index = ItemsLV->indexAt(middle);
    if (index.isValid() && index.data(EntryRole).toInt() < 0) {
        if (index.data(GroupRole).toInt() == 4) ToggleGroup4();
        return;
    }
    if (!index.isValid()) {
        ItemsLV->clearSelection();
        return;
    }
    ItemsLV->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    ItemsLV->setCurrentIndex(index);
}

bool TAddAccountsDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ItemsLV->viewport() && Event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        ItemsLV->setFocus();
        ItemsLVMouseDown(mouse->position().toPoint());
        // Returning true keeps the press from the list, whose own handling would otherwise select
        // again by the exact position.
        return true;
    }
    if (Watched == ItemsLV->viewport() && Event->type() == QEvent::MouseButtonDblClick) {
        // The first press of the pair has already gone through ItemsLVMouseDown, so this acts on
        // the selection as that press left it.
        if (SelectedEntry() >= 0) ContinueBtnClick();
        return true;
    }
    if (Watched == ItemsLV->viewport() && Event->type() == QEvent::Resize && FShown) ItemsLV->doItemsLayout();
    return QDialog::eventFilter(Watched, Event);
}

int TAddAccountsDialog::SelectedEntry() const {
    const QModelIndexList selected = ItemsLV->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return -1;
    return selected.front().data(EntryRole).toInt();
}

std::vector<int> TAddAccountsDialog::ListedEntries() const {
    std::vector<int> entries;
    for (int row = 0; row < FModel->rowCount(); ++row) {
        const int entry = FModel->index(row, 0).data(EntryRole).toInt();
        if (entry >= 0) entries.push_back(entry);
    }
    return entries;
}

// Meant for entry numbers from 0; headers share -1, so that value would find the first header.
// Returns -1 for an entry the filter left out.
int TAddAccountsDialog::RowOfEntry(int Entry) const {
    for (int row = 0; row < FModel->rowCount(); ++row)
        if (FModel->index(row, 0).data(EntryRole).toInt() == Entry) return row;
    return -1;
}

QRect TAddAccountsDialog::EntryRect(int Entry) const {
    const int row = RowOfEntry(Entry);
    // An entry can be absent in two ways: filtered out, so it has no row, or folded away, so its
    // row is hidden.
    if (row < 0 || ItemsLV->isRowHidden(row)) return QRect();
    return ItemsLV->visualRect(FModel->index(row, 0));
}

void TAddAccountsDialog::ContinueBtnClick() {
    const int entry = SelectedEntry();
    // The button is disabled without a selection, but this method is public and can be called
    // directly.
    if (entry < 0) return;
    TAddAccountsTargets& targets = AddAccountsTargets();
    if (entry == AddAccountsMailEntry) {
        if (targets.AddMailAccount) targets.AddMailAccount();
    } else if (entry == AddAccountsCloudEntry) {
        // The chooser leaves the screen before the banner opens; in the other two cases it stays
        // visible behind the set-up dialog.
        hide();
        if (targets.ShowCloudBanner) targets.ShowCloudBanner();
    } else {
        const std::vector<TAddAccountsEntry> entries = AddAccountsEntries();
        // The module filter goes along with the sync type, so the wizard knows which module asked.
        // An empty target is skipped, since calling an empty std::function throws.
        if (targets.ShowSyncWizard) targets.ShowSyncWizard(entries[size_t(entry)].SyncType, FOnlyType);
    }
    // Continue answers OK whatever the set-up dialog answered.
    accept();
}

TAddAccountsTargets& AddAccountsTargets() {
    // Created on the first call and kept for the life of the program; callers get a reference, so
    // a replaced function stays in effect until it is set again.
    static TAddAccountsTargets targets{[] { return AddMailAccount(); }, [] { return ShowCloudBanner(); },
                                       [](int SyncType, int OnlyType) { return ShowSyncWizard(SyncType, OnlyType); }};
    return targets;
}

bool ShowAddAccountsDialog(int OnlyType) {
    // The active window is the parent and could delete the dialog while exec runs. QPointer then
    // turns null, and the delete below does nothing instead of freeing it twice.
    QPointer<TAddAccountsDialog> dialog = new TAddAccountsDialog(QApplication::activeWindow(), OnlyType);
    const bool ok = dialog->exec() == QDialog::Accepted;
    delete dialog.data();
    return ok;
}

namespace {

// The account choosers and wizards as the main window and the modules ask them.
class TAddAccountsShell final : public ISyncAccountsShell {
public:
    // The :: is needed: without it the name would mean this method, which would call itself
    // without end.
    bool ShowAddAccountsDialog(int Kind) override { return ::ShowAddAccountsDialog(Kind); }
    void ShowAddSyncAccounts() override { ::ShowAddAccountsDialog(-1); }
    // The shell asks for no particular module, hence -1 as the filter. The wizard's answer is
    // dropped.
    void ShowSyncWizard(int SyncType) override { ::ShowSyncWizard(SyncType, -1); }
    void ShowCloudSignIn() override { ShowCloudBanner(); }
};

// Registered by address, so it has to outlive every use through the shell; at namespace scope it
// lasts as long as the program.
TAddAccountsShell AddAccountsShell;

} // namespace

void RegisterAddAccountServices() { RegisterShellInterface<ISyncAccountsShell>(&AddAccountsShell); }
