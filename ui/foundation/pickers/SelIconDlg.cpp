#include "ui/foundation/pickers/SelIconDlg.h"

#include "core/db/DB.h"
#include "core/items/NoteIcon.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/ItemImages.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/pickers/SelIconResourceDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

bool FavIconRequested = false;

namespace {

constexpr int SelIconIconRole = Qt::UserRole + 1;
constexpr int SelIconRecentMax = 12;
// Picture files beyond this are not read: an icon never needs so much.
constexpr qint64 SelIconMaxFileSize = 16 * 1024 * 1024;

// Selection, the centred image and the drop line; the list draws nothing
// itself.
class TSelIconDelegate : public QStyledItemDelegate {
public:
    TSelIconDelegate(QListWidget* List, TSelIconDialog* Dialog) : QStyledItemDelegate(List), FList(List), FDialog(Dialog) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        Painter->save();
        const QRect r = Option.rect;
        if (Option.state & QStyle::State_Selected) {
            if (FList->hasFocus()) {
                Painter->setPen(QPen(ToQColor(clWindowText), 1, Qt::DotLine));
                Painter->drawRect(r.adjusted(0, 0, -1, -1));
            } else {
                Painter->fillRect(r, ToQColor(clHighlight));
            }
        }
        const QIcon icon = Index.data(Qt::DecorationRole).value<QIcon>();
        const QSize size = FList->iconSize();
        icon.paint(Painter, QRect(r.center() - QPoint(size.width() / 2, size.height() / 2), size));
        if (FDialog->FDropItem && FList->item(Index.row()) == FDialog->FDropItem) {
            const int x = FDialog->FDropToLeftOf ? r.left() + 1 : r.right() + 1;
            Painter->fillRect(QRect(x, r.top(), 2, r.height()), QColor(0, 120, 215));
        }
        Painter->restore();
    }

private:
    QListWidget* FList;
    TSelIconDialog* FDialog;
};

QListWidget* SelIconNewList(QWidget* Parent, const char* Name) {
    auto* list = new QListWidget(Parent);
    list->setObjectName(QLatin1String(Name));
    list->setViewMode(QListView::IconMode);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setWrapping(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    return list;
}

} // namespace

// --- LoadIconPicture -------------------------------------------------------------------------

bool LoadIconPicture(const QString& FileName, TPicture& Picture) {
    const auto refuse = [] {
        ShowMessageBox(GetLangStr(484), GetLangStr(80), MB_OK | MB_ICONERROR);
        return false;
    };
    const QFileInfo info(FileName);
    if (!info.isFile() || info.size() > SelIconMaxFileSize) return refuse();
    const QString ext = info.suffix().toLower();
    if (ext == u"bmp" || ext == u"jpg" || ext == u"jpeg" || ext == u"png" || ext == u"gif") {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly)) return refuse();
        try {
            Picture.LoadFromData(file.readAll());
        } catch (const EPictureError&) {
            return refuse();
        }
        return true;
    }
    // Any other file: every image it holds (an icon file has several sizes).
    TSelIconResourceDialog dialog(QApplication::activeWindow());
    QImageReader reader(FileName);
    reader.setDecideFormatFromContent(true);
    if (reader.canRead()) {
        const int count = qMax(1, reader.imageCount());
        for (int i = 0; i < count; ++i) {
            if (i > 0 && !reader.jumpToNextImage()) break;
            QImage image;
            if (!reader.read(&image) || image.isNull()) break;
            dialog.IconList->Add(image.convertToFormat(QImage::Format_ARGB32)
                                     .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
    if (dialog.IconList->Count() == 0) return refuse();
    if (dialog.IconList->Count() == 1) {
        Picture.SetImage(dialog.IconList->Image(0));
        return true;
    }
    if (dialog.ShowParentModal() != mrOk) return false;
    const int chosen = dialog.SelectedIndex();
    if (chosen < 0) return false;
    Picture.SetImage(dialog.IconList->Image(chosen));
    return true;
}

// --- TSelIconDialog --------------------------------------------------------------------------

TSelIconDialog::TSelIconDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("SelIconDialog"));
    SetTag(this, -2510);
    resize(ScaleByDPI(480), ScaleByDPI(400));
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setGeometry(ScaleByDPI(8), ScaleByDPI(8), ScaleByDPI(360), ScaleByDPI(320));
    auto* inner = new QWidget;
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(2, 2, 2, 2);
    RecentLabel = new QLabel(inner);
    RecentLV = SelIconNewList(inner, "RecentLV");
    AllLabel = new QLabel(inner);
    IconsLV = SelIconNewList(inner, "IconsLV");
    layout->addWidget(RecentLabel);
    layout->addWidget(RecentLV);
    layout->addWidget(AllLabel);
    layout->addWidget(IconsLV);
    layout->addStretch();
    ScrollBox->setWidget(inner);
    for (QListWidget* list : {RecentLV, IconsLV}) {
        list->setItemDelegate(new TSelIconDelegate(list, this));
        list->viewport()->installEventFilter(this);
        QListWidget* other = list == RecentLV ? IconsLV : RecentLV;
        // One selection across both groups.
        connect(list, &QListWidget::itemSelectionChanged, this, [this, list, other] {
            if (!list->selectedItems().isEmpty()) other->clearSelection();
            UpdateDeleteBtn();
        });
        connect(list, &QListWidget::itemDoubleClicked, this, [this] {
            if (OKBtn->isEnabled()) OKBtn->click();
        });
    }

    const auto button = [this](const char* Name, int Tag, int Top) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(Name));
        SetTag(b, Tag);
        b->setGeometry(ScaleByDPI(376), ScaleByDPI(Top), ScaleByDPI(96), ScaleByDPI(26));
        return b;
    };
    AddBtn = button("AddBtn", -46, 8);
    DeleteBtn = button("DeleteBtn", -632, 38);
    NoIconBtn = button("NoIconBtn", -2513, 78);
    FavIconBtn = button("FavIconBtn", -2518, 108);
    DefaultCB = new QCheckBox(this);
    DefaultCB->setObjectName(QStringLiteral("DefaultCB"));
    DefaultCB->setGeometry(ScaleByDPI(8), ScaleByDPI(338), ScaleByDPI(20), ScaleByDPI(22));
    DefaultChoiceCB = new QComboBox(this);
    DefaultChoiceCB->setObjectName(QStringLiteral("DefaultChoiceCB"));
    DefaultChoiceCB->setGeometry(ScaleByDPI(30), ScaleByDPI(338), ScaleByDPI(300), ScaleByDPI(22));
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    OKBtn->setGeometry(ScaleByDPI(290), ScaleByDPI(368), ScaleByDPI(88), ScaleByDPI(26));
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    CancelBtn->setGeometry(ScaleByDPI(384), ScaleByDPI(368), ScaleByDPI(88), ScaleByDPI(26));

    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(NoIconBtn, &QPushButton::clicked, this, [this] { NoIconBtnClick(); });
    connect(FavIconBtn, &QPushButton::clicked, this, [this] { FavIconBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        done(mrOk);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(DefaultChoiceCB, &QComboBox::activated, this, [this] { DefaultCB->setChecked(true); });
}

TSelIconDialog::~TSelIconDialog() = default;

bool TSelIconDialog::CanEditIcons() const {
    return FNoteIcons && FNoteIcons->CanEdit();
}

void TSelIconDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TSelIconDialog::FormShow() {
    FavIconRequested = false;
    FRecentIconsList.clear();
    LocalizeComponent(this);
    DefaultChoiceCB->clear();
    DefaultChoiceCB->addItem(GetLangStrItem(2514, 0));
    DefaultChoiceCB->addItem(GetLangStrItem(2514, 1));
    if (FIsMailList) {
        NoIconBtn->setText(GetLangStr(58));
        NoIconBtn->setEnabled(FidNoteIcon != -1);
        DefaultCB->setChecked(false);
        DefaultChoiceCB->setCurrentIndex(-1);
    } else {
        const bool sticky = UIValues::Notes::IconIndex.Get() < -1;
        DefaultCB->setChecked(sticky);
        DefaultChoiceCB->setCurrentIndex(sticky ? 1 : 0);
    }
    RecentLabel->setText(GetLangStr(2511));
    AllLabel->setText(GetLangStr(2512));
    FKept.clear();
    if (FNoteIcons) {
        // Kept as the caller gave it, for a close without OK.
        for (qsizetype i = 0; i < FNoteIcons->Count(); ++i) {
            TNoteIcon* icon = FNoteIcons->Get(i);
            FKept.push_back({icon, icon->Index(), icon->LastChanged, icon->Modified});
        }
        FNoteIcons->SortByIndex();
    }
    const int spacing = ScaleByDPI(32);
    for (QListWidget* list : {RecentLV, IconsLV}) {
        list->setGridSize(QSize(spacing, spacing));
        if (FIconList) list->setIconSize(FIconList->Size());
    }
    AddBtn->setEnabled(CanEditIcons());
    DeleteBtn->setEnabled(false);
    FJustLoaded = true;
    FillIcons();
}

TNoteIcon* TSelIconDialog::IconOf(const QListWidgetItem* Item) const {
    return Item ? reinterpret_cast<TNoteIcon*>(Item->data(SelIconIconRole).value<quintptr>()) : nullptr;
}

void TSelIconDialog::FillIcons() {
    if (!FNoteIcons) return;
    if (FJustLoaded) {
        FActualCount = int(FNoteIcons->Count());
        FJustLoaded = false;
    }
    FDropItem = nullptr;
    FDragItem = nullptr;
    FPressItem = nullptr;
    const QSignalBlocker recentBlock(RecentLV);
    const QSignalBlocker allBlock(IconsLV);
    RecentLV->clear();
    IconsLV->clear();
    FRecentIconsList.clear();
    const auto addItem = [this](QListWidget* List, TNoteIcon* Icon) {
        auto* item = new QListWidgetItem(List);
        if (FIconList) item->setIcon(FIconList->Icon(Icon->ImageListIndex));
        item->setData(SelIconIconRole, QVariant::fromValue(quintptr(Icon)));
        return item;
    };
    for (int i = 0; i < FActualCount && i < FNoteIcons->Count(); ++i)
        if (FNoteIcons->Get(i)->LastUsed().Value() > 1.0) FRecentIconsList.push_back(FNoteIcons->Get(i));
    std::stable_sort(FRecentIconsList.begin(), FRecentIconsList.end(),
                     [](TNoteIcon* A, TNoteIcon* B) { return A->LastUsed().Value() > B->LastUsed().Value(); });
    if (FRecentIconsList.size() > size_t(SelIconRecentMax)) FRecentIconsList.resize(SelIconRecentMax);
    bool selected = false;
    for (TNoteIcon* icon : FRecentIconsList) {
        QListWidgetItem* item = addItem(RecentLV, icon);
        if (icon->idNoteIcon == FidNoteIcon && !selected) {
            item->setSelected(true);
            selected = true;
        }
    }
    for (int i = 0; i < FActualCount && i < FNoteIcons->Count(); ++i) {
        TNoteIcon* icon = FNoteIcons->Get(i);
        QListWidgetItem* item = addItem(IconsLV, icon);
        if (icon->idNoteIcon == FidNoteIcon && !selected) {
            item->setSelected(true);
            selected = true;
        }
    }
    LayoutGroups();
    UpdateDeleteBtn();
}

void TSelIconDialog::LayoutGroups() {
    const bool recent = RecentLV->count() > 0;
    RecentLabel->setVisible(recent);
    RecentLV->setVisible(recent);
    AllLabel->setVisible(recent);
    // Each group is as tall as its rows: the scroll area scrolls both.
    const int width = qMax(ScrollBox->viewport()->width() - 8, ScaleByDPI(32));
    const int perRow = qMax(1, width / ScaleByDPI(32));
    for (QListWidget* list : {RecentLV, IconsLV}) {
        const int rows = (list->count() + perRow - 1) / perRow;
        list->setFixedHeight(qMax(1, rows) * ScaleByDPI(32) + 4);
    }
}

TNoteIcon* TSelIconDialog::SelectedIcon() const {
    for (QListWidget* list : {RecentLV, IconsLV})
        if (!list->selectedItems().isEmpty()) return IconOf(list->selectedItems().first());
    return nullptr;
}

void TSelIconDialog::SelectIconItem(QListWidget* List, int Row) {
    if (Row < 0 || Row >= List->count()) return;
    List->item(Row)->setSelected(true);
    List->setCurrentRow(Row, QItemSelectionModel::ClearAndSelect);
    ScrollBox->ensureWidgetVisible(List, 0, 0);
}

void TSelIconDialog::UpdateDeleteBtn() {
    DeleteBtn->setEnabled(SelectedIcon() != nullptr && CanEditIcons());
}

void TSelIconDialog::AddBtnClick() {
    if (!FNoteIcons || !CanEditIcons()) return;
    QString fileName;
    if (!ExecuteOpenDialog(this, fileName, QString(), QString())) return;
    TPicture picture;
    if (!LoadIconPicture(fileName, picture)) return;
    TNoteIcon* icon = FNoteIcons->AddNew();
    FNoteIcons->Move(FNoteIcons->Count() - 1, 0);
    icon->SetIconData(picture.FileData());
    if (FIconList) icon->ImageListIndex = FIconList->Add(picture.Image());
    FidNoteIcon = icon->idNoteIcon;
    RecentLV->clearSelection();
    IconsLV->clearSelection();
    for (qsizetype i = 0; i < FNoteIcons->Count(); ++i)
        FNoteIcons->Get(i)->SetIndex(int(i));
    ++FActualCount;
    FillIcons();
    for (int i = 0; i < IconsLV->count(); ++i)
        if (IconOf(IconsLV->item(i)) == icon) SelectIconItem(IconsLV, i);
    IconsLV->setFocus();
}

void TSelIconDialog::DeleteBtnClick() {
    TNoteIcon* icon = SelectedIcon();
    if (!icon || !FNoteIcons || !CanEditIcons()) return;
    if (ShowMessageBoxOwned(this, GetLangStr(430), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    FNoteIcons->Move(FNoteIcons->IndexOfIcon(icon->idNoteIcon), FNoteIcons->Count() - 1);
    --FActualCount;
    FillIcons();
    DeleteBtn->setEnabled(false);
}

void TSelIconDialog::NoIconBtnClick() {
    RecentLV->clearSelection();
    IconsLV->clearSelection();
    if (FIsMailList) {
        OKBtnClick();
        done(mrOk);
    }
}

void TSelIconDialog::FavIconBtnClick() {
    FavIconRequested = true;
    done(mrCancel);
}

void TSelIconDialog::OKBtnClick() {
    if (!FNoteIcons) return;
    if (CanEditIcons())
        while (FNoteIcons->Count() > FActualCount) {
            const qsizetype before = FNoteIcons->Count();
            FNoteIcons->DeleteIcon(FNoteIcons->Get(before - 1)->idNoteIcon, false);
            if (FNoteIcons->Count() == before) break;
        }
    for (qsizetype i = 0; i < FNoteIcons->Count(); ++i)
        FNoteIcons->Get(i)->SetIndex(int(i));
    TNoteIcon* selected = SelectedIcon();
    FidNoteIcon = selected ? selected->idNoteIcon : -1;
    if (selected && selected->LastUsed().Value() != 1.0) selected->SetLastUsed(TDateTime::Now());
    FNoteIcons->Store(false);
    if (FIconList) {
        TImageListItemImages images(*FIconList);
        FNoteIcons->StoreToImageList(images);
    }
    FKept.clear();
}

void TSelIconDialog::RestoreIcons() {
    if (!FNoteIcons || FKept.empty()) return;
    // Added icons go; the others take their places, positions and states.
    for (qsizetype i = FNoteIcons->Count() - 1; i >= 0; --i) {
        TNoteIcon* icon = FNoteIcons->Get(i);
        if (std::none_of(FKept.begin(), FKept.end(), [icon](const TKept& K) { return K.Icon == icon; }))
            FNoteIcons->Forget(i);
    }
    for (size_t want = 0; want < FKept.size(); ++want) {
        TNoteIcon* icon = FKept[want].Icon;
        qsizetype at = -1;
        for (qsizetype i = 0; i < FNoteIcons->Count(); ++i)
            if (FNoteIcons->Get(i) == icon) at = i;
        FNoteIcons->Move(at, qsizetype(want));
        icon->SetIndex(FKept[want].Index);
        icon->LastChanged = FKept[want].LastChanged;
        icon->Modified = FKept[want].Modified;
    }
    FKept.clear();
    if (FIconList) {
        TImageListItemImages images(*FIconList);
        FNoteIcons->StoreToImageList(images);
    }
}

// --- reordering ------------------------------------------------------------------------------

void TSelIconDialog::StartDrag(QListWidgetItem* Item) {
    // Only icons of the all-icons group move.
    FDragItem = Item && Item->listWidget() == IconsLV ? Item : nullptr;
    FDropItem = nullptr;
}

bool TSelIconDialog::DragOver(const QPoint& Pos) {
    FDropItem = nullptr;
    if (!FDragItem) return false;
    QListWidgetItem* target = IconsLV->viewport()->rect().contains(Pos) ? IconsLV->itemAt(Pos) : nullptr;
    bool accepted = false;
    if (target) {
        const QRect r = IconsLV->visualItemRect(target);
        FDropToLeftOf = Pos.x() <= r.center().x();
        const int t = IconsLV->row(target), d = IconsLV->row(FDragItem);
        accepted = !(t == d || (t - 1 == d && FDropToLeftOf) || (t + 1 == d && !FDropToLeftOf));
        if (accepted) FDropItem = target;
    }
    // Near the edges of the scroll area the view follows the pointer.
    const QPoint inBox = IconsLV->viewport()->mapTo(ScrollBox->viewport(), Pos);
    QScrollBar* bar = ScrollBox->verticalScrollBar();
    if (inBox.y() > ScrollBox->viewport()->height() - 20)
        bar->setValue(bar->value() + 5);
    else if (inBox.y() < 20)
        bar->setValue(bar->value() - 5);
    IconsLV->viewport()->update();
    return accepted;
}

void TSelIconDialog::EndDrag() {
    QListWidgetItem* target = FDropItem;
    QListWidgetItem* dragged = FDragItem;
    FDropItem = nullptr;
    FDragItem = nullptr;
    IconsLV->viewport()->update();
    if (!target || !dragged || !FNoteIcons) return;
    const int t = IconsLV->row(target), d = IconsLV->row(dragged);
    const int position = t < d ? (FDropToLeftOf ? t : t + 1) : (FDropToLeftOf ? t - 1 : t);
    TNoteIcon* icon = IconOf(dragged);
    FNoteIcons->Move(d, position);
    FidNoteIcon = icon->idNoteIcon;
    RecentLV->clearSelection();
    FillIcons();
    IconsLV->clearSelection();
    for (int i = 0; i < IconsLV->count(); ++i)
        if (IconOf(IconsLV->item(i)) == icon) SelectIconItem(IconsLV, i);
}

bool TSelIconDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == IconsLV->viewport()) {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                FPressPos = mouse->position().toPoint();
                FPressItem = IconsLV->itemAt(FPressPos);
            }
            break;
        case QEvent::MouseMove:
            if ((mouse->buttons() & Qt::LeftButton) && FPressItem) {
                if (!Dragging() &&
                    (mouse->position().toPoint() - FPressPos).manhattanLength() >= QApplication::startDragDistance())
                    StartDrag(FPressItem);
                if (Dragging()) {
                    DragOver(mouse->position().toPoint());
                    return true;
                }
            }
            IconsLV->viewport()->update();
            break;
        case QEvent::MouseButtonRelease:
            FPressItem = nullptr;
            if (Dragging()) {
                EndDrag();
                return true;
            }
            break;
        default: break;
        }
    }
    return TParentModalForm::eventFilter(Watched, Event);
}

// --- SelectIcon ------------------------------------------------------------------------------

bool SelectIcon(TImageList* ImageList, TNoteIconList& Icons, int& IconId, bool ShowDefault, bool ShowFavIcon,
                bool FavIconEnabled, bool IsMailList) {
    TSelIconDialog dialog;
    dialog.FavIconBtn->setVisible(ShowFavIcon);
    dialog.FavIconBtn->setEnabled(FavIconEnabled);
    dialog.FIconList = ImageList;
    dialog.FidNoteIcon = IconId;
    dialog.FNoteIcons = &Icons;
    dialog.FIsMailList = IsMailList;
    if (!ShowDefault) {
        dialog.DefaultCB->hide();
        dialog.DefaultChoiceCB->hide();
        dialog.ScrollBox->resize(dialog.ScrollBox->width(),
                                 dialog.DefaultCB->geometry().center().y() - dialog.ScrollBox->y());
    }
    if (dialog.ShowParentModal() != mrOk) {
        dialog.RestoreIcons();
        return false;
    }
    IconId = dialog.FidNoteIcon;
    const bool ticked = dialog.DefaultCB->isChecked();
    const int choice = dialog.DefaultChoiceCB->currentIndex();
    const int setting = UIValues::Notes::IconIndex.Get();
    if (choice == 0 && ticked)
        UIValues::Notes::IconIndex.Set(IconId);
    else if (choice == 1 && ticked)
        UIValues::Notes::IconIndex.Set(-IconId - 3);
    else if (choice == 1 && !ticked && setting < -1)
        UIValues::Notes::IconIndex.Set(-setting - 3);
    return true;
}
