#include "modules/tags/SelTagsDlg.h"

#include "core/db/schema/Database.h"
#include "core/items/Tags.h"
#include "core/items/VexaItem.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/Tags.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/tags/TagPropDlg.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ToolsShell.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int SelTagsRowRole = Qt::UserRole + 1;

// Split at every "," (strict: no quotes), entries trimmed, empty ones dropped.
QStringList SelTagsSplit(const QString& Text) {
    QStringList Result;
    for (const QString& Entry : Text.split(u','))
        if (const QString T = Entry.trimmed(); !T.isEmpty()) Result << T;
    return Result;
}

qsizetype SelTagsIndexIn(const QStringList& List, const QString& Name) {
    for (qsizetype i = 0; i < List.size(); ++i)
        if (List[i].compare(Name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int SelTagsScaled(int N) {
    return qRound(N * PixelsPerInch() / 96.0);
}

// Draws the check box as the style does, then the tag as a chip after it.
class TSelTagsDelegate : public QStyledItemDelegate {
public:
    explicit TSelTagsDelegate(TSelectTagsDialog* Dialog) : QStyledItemDelegate(Dialog), FDialog(Dialog) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QStyleOptionViewItem Opt(Option);
        initStyleOption(&Opt, Index);
        Opt.text.clear();
        Opt.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(Painter, Opt, Index);
        const QString Name = Index.data(Qt::DisplayRole).toString();
        Painter->save();
        Painter->setFont(Option.font);
        const int Left = Option.rect.left() + SelTagsScaled(20) + 2;
        const int Width = Option.fontMetrics.horizontalAdvance(Name) + SelTagsScaled(15);
        const QRect Chip(Left, Option.rect.top() + (Option.rect.height() - FDialog->FButtonHeight) / 2 - 2 + 2,
                         Width, FDialog->FButtonHeight);
        DrawTagChips(*Painter, Chip, Name, false, QString(), false, true);
        if ((Option.state & QStyle::State_HasFocus) && FDialog->TagsVT->hasFocus()) {
            Painter->setPen(QPen(IsDarkTheme() ? Qt::black : Qt::white, 1, Qt::DotLine));
            Painter->setBrush(Qt::NoBrush);
            Painter->drawRect(Chip.adjusted(-1, -1, 0, 0));
        }
        Painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(FDialog->TagsVT->viewport()->width(), FDialog->FNodeHeight);
    }

private:
    TSelectTagsDialog* FDialog;
};

QFrame* SelTagsPanel(QWidget* Parent, const char* Name) {
    auto* P = new QFrame(Parent);
    P->setObjectName(QLatin1String(Name));
    P->setMouseTracking(true);
    return P;
}

} // namespace

// --- The tag list ------------------------------------------------------------------

TSelTagsTree::TSelTagsTree(TSelectTagsDialog* Dialog) : QListWidget(Dialog), FDialog(Dialog) {}

void TSelTagsTree::paintEvent(QPaintEvent* Event) {
    QListWidget::paintEvent(Event);
    bool AnyVisible = false;
    for (int i = 0; i < count() && !AnyVisible; ++i)
        AnyVisible = !item(i)->isHidden();
    if (AnyVisible) return;
    QPainter P(viewport());
    P.setPen(QColor(Qt::gray));
    const QRect R = viewport()->rect().adjusted(0, ScaleByDPI(4), 0, 0);
    P.drawText(R, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               GetLangStr(FDialog->FilterEd->text().isEmpty() ? 3273 : 3253));
}

void TSelTagsTree::mouseDoubleClickEvent(QMouseEvent* Event) {
    QListWidgetItem* Hit = itemAt(Event->position().toPoint());
    if (Hit && Hit->isSelected() && Hit == currentItem()) {
        FDialog->EditBtnClick();
        return;
    }
    QListWidget::mouseDoubleClickEvent(Event);
}

// --- The pop-up --------------------------------------------------------------------

TSelectTagsDialog::TSelectTagsDialog(QWidget* Owner)
    : QWidget(Owner ? Owner->window() : nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("SelectTagsDialog"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(200, 130);
    setMouseTracking(true);
    auto* Outer = new QVBoxLayout(this);
    Outer->setContentsMargins(1, 1, 1, 1);
    Panel3 = SelTagsPanel(this, "Panel3");
    Panel3->setAutoFillBackground(true);
    Outer->addWidget(Panel3);
    auto* L3 = new QVBoxLayout(Panel3);
    L3->setContentsMargins(0, 0, 0, 0);
    L3->setSpacing(0);
    Panel4 = SelTagsPanel(Panel3, "Panel4");
    L3->addWidget(Panel4, 1);
    auto* L4 = new QVBoxLayout(Panel4);
    L4->setContentsMargins(5, 5, 5, 0);
    L4->setSpacing(0);
    Panel1 = SelTagsPanel(Panel4, "Panel1");
    Panel1->setFixedHeight(30);
    auto* L1 = new QHBoxLayout(Panel1);
    L1->setContentsMargins(0, 0, 0, 4);
    FilterEd = new QLineEdit(Panel1);
    FilterEd->setObjectName(QStringLiteral("FilterEd"));
    FilterEd->setClearButtonEnabled(true);
    L1->addWidget(FilterEd);
    L4->addWidget(Panel1);
    Panel5 = SelTagsPanel(Panel4, "Panel5");
    auto* L5 = new QVBoxLayout(Panel5);
    L5->setContentsMargins(0, 0, 0, 0);
    TagsVT = new TSelTagsTree(this);
    TagsVT->setParent(Panel5);
    TagsVT->setObjectName(QStringLiteral("TagsVT"));
    TagsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TagsVT->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TagsVT->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    TagsVT->setUniformItemSizes(true);
    TagsVT->setItemDelegate(new TSelTagsDelegate(this));
    TagsVT->setContextMenuPolicy(Qt::CustomContextMenu);
    L5->addWidget(TagsVT);
    L4->addWidget(Panel5, 1);
    Panel2 = SelTagsPanel(Panel3, "Panel2");
    Panel2->setFixedHeight(60);
    auto* L2 = new QVBoxLayout(Panel2);
    L2->setContentsMargins(5, 2, 5, 2);
    L2->setSpacing(0);
    TBXButton1 = new QToolButton(Panel2);
    TBXButton1->setObjectName(QStringLiteral("TBXButton1"));
    TBXButton1->setAutoRaise(true);
    TBXButton2 = new QToolButton(Panel2);
    TBXButton2->setObjectName(QStringLiteral("TBXButton2"));
    TBXButton2->setAutoRaise(true);
    L2->addWidget(TBXButton1, 0, Qt::AlignLeft);
    L2->addWidget(TBXButton2, 0, Qt::AlignLeft);
    L3->addWidget(Panel2);

    TagsPM = new QMenu(this);
    TagsPM->setObjectName(QStringLiteral("TagsPM"));
    TagAddMI = TagsPM->addAction(QString());
    TagAddMI->setObjectName(QStringLiteral("TagAddMI"));
    TagPropMI = TagsPM->addAction(QString());
    TagPropMI->setObjectName(QStringLiteral("TagPropMI"));
    QFont Bold = TagPropMI->font();
    Bold.setBold(true);
    TagPropMI->setFont(Bold);
    TagDeleteMI = TagsPM->addAction(QString());
    TagDeleteMI->setObjectName(QStringLiteral("TagDeleteMI"));
    TagDeleteMI->setShortcut(QKeySequence(Qt::Key_Delete));
    TagDeleteMI->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    TagsVT->addAction(TagDeleteMI);

    connect(FilterEd, &QLineEdit::textChanged, this, [this] { Fill(); });
    connect(TagsVT, &QListWidget::itemChanged, this, [this](QListWidgetItem* Item) {
        const qsizetype Row = Item->data(SelTagsRowRole).toLongLong();
        if (Row < 0 || Row >= FTagsList.size()) return;
        const Qt::CheckState S = Item->checkState();
        FTagsList[Row].State = S == Qt::Checked ? tsChecked : S == Qt::PartiallyChecked ? tsMixed : tsUnchecked;
    });
    connect(TagsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        if (QListWidgetItem* Hit = TagsVT->itemAt(Pos); Hit && !Hit->isSelected()) {
            TagsVT->clearSelection();
            TagsVT->setCurrentItem(Hit);
        }
        const int Selected = int(TagsVT->selectedItems().size());
        TagPropMI->setEnabled(Selected == 1);
        TagDeleteMI->setEnabled(Selected >= 1);
        FIgnoreDeactivate = true;
        TagsPM->exec(TagsVT->viewport()->mapToGlobal(Pos));
        FIgnoreDeactivate = false;
    });
    connect(TagAddMI, &QAction::triggered, this, [this] { AddBtnClick(); });
    connect(TagPropMI, &QAction::triggered, this, [this] { EditBtnClick(); });
    connect(TagDeleteMI, &QAction::triggered, this, [this] { DeleteBtnClick(); });
    connect(TBXButton1, &QToolButton::clicked, this, [this] { AddBtnClick(); });
    connect(TBXButton2, &QToolButton::clicked, this, [this] { ExplorerBtnClick(); });
    for (QWidget* P : {static_cast<QWidget*>(Panel3), static_cast<QWidget*>(Panel4), static_cast<QWidget*>(Panel2)})
        P->installEventFilter(this);
}

TSelectTagsDialog::~TSelectTagsDialog() = default;

qsizetype TSelectTagsDialog::IndexOfTag(const QString& Name) const {
    // The list is sorted without case: a binary search, so thousands of tags stay quick.
    auto At = std::lower_bound(FTagsList.begin(), FTagsList.end(), Name, [](const TTagRow& R, const QString& N) {
        return R.Name.compare(N, Qt::CaseInsensitive) < 0;
    });
    if (At != FTagsList.end() && At->Name.compare(Name, Qt::CaseInsensitive) == 0) return At - FTagsList.begin();
    return -1;
}

qsizetype TSelectTagsDialog::AddTag(const QString& Name, int State) {
    auto At = std::lower_bound(FTagsList.begin(), FTagsList.end(), Name, [](const TTagRow& R, const QString& N) {
        return R.Name.compare(N, Qt::CaseInsensitive) < 0;
    });
    const qsizetype Index = At - FTagsList.begin();
    if (At != FTagsList.end() && At->Name.compare(Name, Qt::CaseInsensitive) == 0) return Index;
    FTagsList.insert(Index, TTagRow{Name, State});
    return Index;
}

QString TSelectTagsDialog::RowName(const QListWidgetItem* Item) const {
    const qsizetype Row = Item ? Item->data(SelTagsRowRole).toLongLong() : -1;
    return Row >= 0 && Row < FTagsList.size() ? FTagsList[Row].Name : QString();
}

int TSelectTagsDialog::RowState(const QListWidgetItem* Item) const {
    const qsizetype Row = Item ? Item->data(SelTagsRowRole).toLongLong() : -1;
    return Row >= 0 && Row < FTagsList.size() ? FTagsList[Row].State : tsUnchecked;
}

void TSelectTagsDialog::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (FShown) return;
    FShown = true;
    FormShow();
}

void TSelectTagsDialog::FormShow() {
    using namespace Settings::Layout;
    const int W = std::max(200, SelTagsWidth.Get());
    resize(W, SelTagsHeight.Get() == -1 ? height() : std::max(130, SelTagsHeight.Get()));
    FilterEd->setPlaceholderText(GetLangStr(960));
    TBXButton1->setText(GetLangStr(46));
    TBXButton2->setText(GetLangStr(8606));
    TagAddMI->setText(GetLangStr(46));
    TagPropMI->setText(GetLangStr(21));
    TagDeleteMI->setText(GetLangStr(34));
    QFont F = TagsVT->font();
    F.setPixelSize(SelTagsScaled(13));
    TagsVT->setFont(F);
    FButtonHeight = QFontMetrics(F).boundingRect(QStringLiteral("0")).height() + SelTagsScaled(6);
    FNodeHeight = std::max(1, FButtonHeight - 3);

    FTagsList.clear();
    for (const QString& Name : TagNames.Items())
        AddTag(Name, tsUnchecked);
    for (const QString& Name : SelTagsSplit(FTags))
        FTagsList[AddTag(Name, tsChecked)].State = tsChecked;
    Fill();

    if (FShowPos.x() != -1) {
        const QRect Screen = screen() ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
        int X = FShowPos.x() + ScaleByDPI(10);
        if (X + width() > Screen.right()) X = FShowPos.x() - (width() + ScaleByDPI(10));
        int Y = FShowPos.y();
        if (Y + height() > Screen.bottom()) Y = FShowPos.y() - height();
        X = std::max(0, X);
        setGeometry(FitRectToScreen(QRect(X, Y, width(), height())));
    } else if (QWidget* Owner = parentWidget()) {
        const QRect O = Owner->frameGeometry();
        move(O.center() - QPoint(width() / 2, height() / 2));
    }
}

void TSelectTagsDialog::Fill(const QString& SelectName) {
    setUpdatesEnabled(false);
    QStringList Selected;
    QString Focused;
    if (SelectName.isEmpty()) {
        for (QListWidgetItem* I : TagsVT->selectedItems())
            Selected << RowName(I);
        Focused = RowName(TagsVT->currentItem());
    }
    const QSignalBlocker Block(TagsVT);
    TagsVT->clear();
    const QString Filter = FilterEd->text().toLower();
    QListWidgetItem* FocusItem = nullptr;
    int Shown = 0;
    for (qsizetype i = 0; i < FTagsList.size(); ++i) {
        const TTagRow& R = FTagsList[i];
        if (R.State < 0) continue;
        if (!Filter.isEmpty() && !R.Name.toLower().contains(Filter)) continue;
        auto* Item = new QListWidgetItem(R.Name, TagsVT);
        Item->setData(SelTagsRowRole, qlonglong(i));
        Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        Item->setCheckState(R.State == tsChecked ? Qt::Checked : R.State == tsMixed ? Qt::PartiallyChecked
                                                                                   : Qt::Unchecked);
        Item->setSizeHint(QSize(TagsVT->viewport()->width(), FNodeHeight));
        const bool IsGiven = !SelectName.isEmpty() && R.Name.compare(SelectName, Qt::CaseInsensitive) == 0;
        if (IsGiven || Selected.contains(R.Name)) Item->setSelected(true);
        if (IsGiven || (!Focused.isEmpty() && Focused == R.Name)) FocusItem = Item;
        ++Shown;
    }
    if (FocusItem) {
        TagsVT->setCurrentItem(FocusItem, QItemSelectionModel::NoUpdate);
        TagsVT->scrollToItem(FocusItem);
    }
    QPalette P = FilterEd->palette();
    P.setColor(QPalette::Text, Shown == 0 && !Filter.isEmpty() ? QColor(Qt::red) : palette().color(QPalette::Text));
    FilterEd->setPalette(P);
    if (Settings::Layout::SelTagsHeight.Get() == -1) {
        const int Rows = std::clamp(Shown, 1, 14);
        if (QLayout* L = layout()) L->activate();
        // The list's rim and the panels above and below keep their share.
        const int Chrome = height() - TagsVT->height();
        QRect R = geometry();
        R.setHeight(FNodeHeight * Rows + Chrome + ScaleByDPI(4));
        if (isVisible()) R = FitRectToScreen(R);
        setGeometry(R);
        if (QLayout* L = layout()) L->activate();
    }
    setUpdatesEnabled(true);
    TagsVT->viewport()->update();
}

void TSelectTagsDialog::OKBtnClick() {
    {
        const QSignalBlocker Block(FilterEd);
        FilterEd->clear();
    }
    Fill();
    QStringList Result = SelTagsSplit(FTags);
    for (int i = 0; i < TagsVT->count(); ++i) {
        QListWidgetItem* Item = TagsVT->item(i);
        const QString Name = RowName(Item);
        const qsizetype At = SelTagsIndexIn(Result, Name);
        if (Item->checkState() == Qt::Checked) {
            if (At < 0)
                Result << Name;
            else
                Result[At] = Name;
        } else if (Item->checkState() == Qt::Unchecked) {
            while (true) {
                const qsizetype Again = SelTagsIndexIn(Result, Name);
                if (Again < 0) break;
                Result.removeAt(Again);
            }
        }
    }
    for (qsizetype i = Result.size() - 1; i >= 0; --i) {
        const qsizetype Row = IndexOfTag(Result[i]);
        if (Row < 0 || FTagsList[Row].State < 0) Result.removeAt(i);
    }
    FTags = Result.join(u',');
    if (TDatabase* DB = MainDatabase())
        for (const TTagRow& R : FTagsList)
            if (R.State == tsDeleted) RenameTag(*DB, R.Name, QString());
}

void TSelectTagsDialog::AddBtnClick() {
    FIgnoreDeactivate = true;
    QString Name;
    const bool Ok = EditTagProperties(this, Name);
    FIgnoreDeactivate = false;
    if (!Ok) return;
    TagsVT->clearSelection();
    FTagsList[AddTag(Name, tsChecked)].State = tsChecked;
    Fill(Name);
    TagsVT->setFocus();
}

void TSelectTagsDialog::EditBtnClick() {
    QListWidgetItem* Item = TagsVT->currentItem();
    if (!Item) return;
    const qsizetype Old = Item->data(SelTagsRowRole).toLongLong();
    QString Name = FTagsList[Old].Name;
    FIgnoreDeactivate = true;
    const bool Ok = EditTagProperties(this, Name);
    FIgnoreDeactivate = false;
    if (!Ok) return;
    const int State = FTagsList[Old].State;
    FTagsList[Old].State = tsRenamed;
    const qsizetype New = AddTag(Name, State);
    // The same name in another letter case takes the new spelling.
    FTagsList[New].Name = Name;
    FTagsList[New].State = State;
    Fill(Name);
}

void TSelectTagsDialog::DeleteBtnClick() {
    if (TagsVT->selectedItems().isEmpty()) return;
    FIgnoreDeactivate = true;
    const int Answer = ShowMessageBoxOwned(this, GetLangStr(1591), GetLangStr(82), MB_ICONQUESTION | MB_YESNO);
    FIgnoreDeactivate = false;
    if (Answer != IDYES) return;
    for (QListWidgetItem* Item : TagsVT->selectedItems()) {
        const qsizetype Row = Item->data(SelTagsRowRole).toLongLong();
        if (Row >= 0 && Row < FTagsList.size()) FTagsList[Row].State = tsDeleted;
    }
    Fill();
}

void TSelectTagsDialog::ExplorerBtnClick() {
    close();
    if (auto* Main = ShellMainWindow())
        Main->TagExplorerExecute();
    else if (ITagExplorerShell* Explorer = ShellInterface<ITagExplorerShell>())
        Explorer->ShowTagExplorer();
}

void TSelectTagsDialog::closeEvent(QCloseEvent* Event) {
    if (!FDone) {
        OKBtnClick();
        FDone = true;
    }
    QWidget::closeEvent(Event);
    if (FLoop) FLoop->quit();
}

bool TSelectTagsDialog::event(QEvent* Event) {
    const bool Result = QWidget::event(Event);
    if (Event->type() == QEvent::WindowDeactivate && isVisible() && !FDone && !FIgnoreDeactivate &&
        !OpenTagPropDialog()) {
        SelectTagsClosePos() = QCursor::pos();
        close();
    }
    return Result;
}

void TSelectTagsDialog::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(Event);
}

int TSelectTagsDialog::ZonesAt(QPoint Pos) const {
    int Z = 0;
    if (Pos.x() < 5) Z |= rmLeft;
    if (Pos.y() < 5) Z |= rmTop;
    if (Pos.x() > width() - 6) Z |= rmRight;
    if (Pos.y() > height() - 6) Z |= rmBottom;
    return Z;
}

bool TSelectTagsDialog::eventFilter(QObject* Watched, QEvent* Event) {
    auto* Panel = qobject_cast<QWidget*>(Watched);
    if (Panel && (Panel == Panel3 || Panel == Panel4 || Panel == Panel2)) {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            PanelMouse(Panel, Event);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TSelectTagsDialog::PanelMouse(QWidget* Panel, QEvent* Event) {
    auto* M = static_cast<QMouseEvent*>(Event);
    const QPoint Pos = Panel->mapTo(this, M->position().toPoint());
    if (Event->type() == QEvent::MouseButtonPress) {
        const qint64 Now = QDateTime::currentMSecsSinceEpoch();
        // A second press soon after the first is the second half of a double click.
        if (Now - MouseClick < 500) return;
        MouseClick = Now;
        if (M->button() != Qt::LeftButton) return;
        FResizeModes = ZonesAt(Pos);
        if (FResizeModes == 0) {
            if (QWindow* W = windowHandle()) W->startSystemMove();
        }
        return;
    }
    if (Event->type() == QEvent::MouseButtonRelease) {
        // A click on the bottom panel closes (and applies).
        const bool WasResizing = FResizeModes != 0;
        FResizeModes = 0;
        if (Panel == Panel2 && !WasResizing && M->button() == Qt::LeftButton) close();
        return;
    }
    if (FResizeModes != 0) {
        QRect R = geometry();
        const QPoint G = mapToGlobal(Pos);
        if (FResizeModes & rmLeft) {
            if (R.right() - G.x() > minimumWidth()) R.setLeft(G.x());
        }
        if (FResizeModes & rmTop) {
            if (R.bottom() - G.y() > minimumHeight()) R.setTop(G.y());
        }
        if (FResizeModes & rmRight) R.setWidth(std::max(minimumWidth(), Pos.x()));
        if (FResizeModes & rmBottom) R.setHeight(std::max(minimumHeight(), Pos.y()));
        const int OldHeight = height();
        setGeometry(R);
        Settings::Layout::SelTagsWidth.Set(width());
        if (height() != OldHeight) Settings::Layout::SelTagsHeight.Set(height());
        return;
    }
    const int Z = ZonesAt(Pos);
    Qt::CursorShape Shape = Qt::ArrowCursor;
    if (Z == (rmLeft | rmTop) || Z == (rmRight | rmBottom))
        Shape = Qt::SizeFDiagCursor;
    else if (Z == (rmRight | rmTop) || Z == (rmLeft | rmBottom))
        Shape = Qt::SizeBDiagCursor;
    else if (Z & (rmLeft | rmRight))
        Shape = Qt::SizeHorCursor;
    else if (Z & (rmTop | rmBottom))
        Shape = Qt::SizeVerCursor;
    Panel->setCursor(Shape);
}

// --- Entry points ------------------------------------------------------------------

QPoint& SelectTagsClosePos() {
    static QPoint Pos(0, 0);
    return Pos;
}

bool SelectTagsPopup(QWidget* Owner, QPoint Pos, QString& Tags) {
    QPointer<TSelectTagsDialog> D = new TSelectTagsDialog(Owner);
    D->FTags = Tags;
    D->FShowPos = Pos;
    D->FDone = false;
    QEventLoop Loop;
    bool Quitting = false;
    QObject::connect(D.data(), &QObject::destroyed, &Loop, &QEventLoop::quit);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &Loop, [&] {
        Quitting = true;
        Loop.quit();
    });
    D->FLoop = &Loop;
    D->show();
    D->activateWindow();
    D->raise();
    if (D && !D->FDone && !Quitting) Loop.exec();
    if (!D || Quitting || !D->FDone) {
        delete D.data();
        return false;
    }
    Tags = D->FTags;
    for (qsizetype i = D->FTagsList.size() - 1; i >= 0; --i) {
        // The deleted tags left the database in the apply; only the list drops them.
        if (D->FTagsList[i].State < 0)
            D->FTagsList.removeAt(i);
        else
            D->FTagsList[i].State = TSelectTagsDialog::tsUnchecked;
    }
    QStringList Names;
    for (const auto& R : D->FTagsList)
        Names << R.Name;
    TagNames.Assign(Names);
    delete D.data();
    return true;
}

bool EditItemTags(QWidget* Owner, QPoint Pos, TVexaItem& Item, bool Store) {
    Q_UNUSED(Pos);
    QPoint& Closed = SelectTagsClosePos();
    const QPoint Cursor = QCursor::pos();
    if (std::abs(Cursor.x() - Closed.x()) < ScaleByDPI(5) && std::abs(Cursor.y() - Closed.y()) < ScaleByDPI(5)) {
        Closed = QPoint(0, 0);
        return false;
    }
    QString Tags = Item.GetTags().replace(QLatin1String(", "), QLatin1String(","));
    if (!SelectTagsPopup(Owner, Cursor, Tags)) return false;
    Tags.replace(u',', QLatin1String(", "));
    if (Tags == Item.GetTags()) return false;
    Item.SetTags(Tags);
    if (Store) Item.Store(false);
    return true;
}
