/*
 * Shows an item's tags as a row of chip buttons that can be selected, edited, moved by dragging
 * and passed through the clipboard. UpdateTags splits the item's tag text into FTags and makes
 * FChips match it index for index; Arrange then places the chips. The chips and their remove
 * buttons hand mouse, drag and paint events to the strip, which holds the shared state. Add, edit,
 * cut, paste and drop change FTags and finish with Commit, which writes the item and rebuilds the
 * row. FMouseDown, FDragBtn and FDragOver carry a drag from the press to the drop.
 */
#include "modules/tags/TagsFrameNew.h"

#include "core/items/VexaItem.h"
#include "core/settings/Startup.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/tags/TagPropDlg.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {

// Sizes are given for 96 pixels per inch: at 144, 18 becomes 27 and 11 becomes 17 (16.5 rounded
// up).
int TagsFrScaled(int N) {
    return qRound(N * PixelsPerInch() / 96.0);
}

// Comma list: entries trimmed, empty ones dropped.
QStringList TagsFrSplit(const QString& Text) {
    QStringList Result;
    for (const QString& Entry : Text.split(u','))
        if (const QString T = Entry.trimmed(); !T.isEmpty()) Result << T;
    return Result;
}

// Case does not count, so adding Work to a list that holds work is treated as a duplicate.
bool TagsFrContains(const QStringList& List, const QString& Name) {
    for (const QString& S : List)
        if (S.compare(Name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

const QString TTagsFrameNew::ChipMimeType = QStringLiteral("application/x-vexa-tag-chip");
std::function<void(TTagsFrameNew*, QWidget*)> TTagsFrameNew::StartDragHook;

// --- Chips and remove buttons ------------------------------------------------------

TTagChip::TTagChip(TTagsFrameNew* Frame) : QAbstractButton(Frame), FFrame(Frame) {
    // The checked state is the selection. The chip refuses the focus so that the strip as a whole
    // holds it, which UpdateActions depends on.
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover, true);
}

void TTagChip::paintEvent(QPaintEvent*) {
    QPainter P(this);
    FFrame->PaintChip(this, P);
}
// The base class is left out on press and release, as QAbstractButton would toggle the checked
// state by itself; ChipMouseUp decides the selection instead.
void TTagChip::mousePressEvent(QMouseEvent* Event) {
    FFrame->ChipMouseDown(this, Event);
}
void TTagChip::mouseReleaseEvent(QMouseEvent* Event) {
    FFrame->ChipMouseUp(this, Event);
}
void TTagChip::mouseMoveEvent(QMouseEvent* Event) {
    FFrame->ChipMouseMove(this, Event);
}
void TTagChip::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) FFrame->ChipDblClick(this);
}
void TTagChip::leaveEvent(QEvent*) {
    FFrame->StartLeaveTimer();
}
void TTagChip::dragEnterEvent(QDragEnterEvent* Event) {
    if (FFrame->AcceptsDrag(Event->mimeData(), Event->source())) Event->acceptProposedAction();
}
// The mark's place depends on the chip under the pointer, so all chips are painted again.
// Restarting the timer on each move keeps the mark until 10 ms after the last one.
void TTagChip::dragMoveEvent(QDragMoveEvent* Event) {
    if (!FFrame->AcceptsDrag(Event->mimeData(), Event->source())) return;
    Event->acceptProposedAction();
    FFrame->FDragOver = this;
    FFrame->FDragPos = mapTo(FFrame, Event->position().toPoint());
    FFrame->StartLeaveTimer();
    FFrame->update();
    for (TTagChip* C : FFrame->FChips)
        C->update();
}
void TTagChip::dropEvent(QDropEvent* Event) {
    if (!FFrame->AcceptsDrag(Event->mimeData(), Event->source())) return;
    Event->acceptProposedAction();
    FFrame->DropOn(this);
}

// The chip is the parent widget; the strip's handlers get from a button to its chip by casting
// parentWidget(), so a button must not be given another parent.
TTagRemoveButton::TTagRemoveButton(TTagsFrameNew* Frame, QWidget* Chip) : QAbstractButton(Chip), FFrame(Frame) {
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
    connect(this, &QAbstractButton::clicked, this, [this] { FFrame->RemoveClick(this); });
}
void TTagRemoveButton::paintEvent(QPaintEvent*) {
    QPainter P(this);
    FFrame->PaintRemoveButton(this, P);
}
// Unlike the chip, the button passes its events on to QAbstractButton, which needs press and
// release to emit clicked.
void TTagRemoveButton::mousePressEvent(QMouseEvent* Event) {
    FFrame->RemoveMouseDown(this, Event);
    QAbstractButton::mousePressEvent(Event);
}
// The press position is cleared first, because the base call may emit clicked and its handler may
// rebuild the strip.
void TTagRemoveButton::mouseReleaseEvent(QMouseEvent* Event) {
    FFrame->FMouseDown = QPoint(-1, -1);
    QAbstractButton::mouseReleaseEvent(Event);
}
void TTagRemoveButton::mouseMoveEvent(QMouseEvent* Event) {
    FFrame->ChipMouseMove(this, Event);
    QAbstractButton::mouseMoveEvent(Event);
}
void TTagRemoveButton::leaveEvent(QEvent* Event) {
    FFrame->StartLeaveTimer();
    QAbstractButton::leaveEvent(Event);
}

// --- The strip ---------------------------------------------------------------------

TTagsFrameNew::TTagsFrameNew(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("TagsFrameNew"));
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);
    setMouseTracking(true);
    resize(185, 25);
    LeaveTimer = new QTimer(this);
    LeaveTimer->setInterval(10);
    LeaveTimer->setSingleShot(true);
    connect(LeaveTimer, &QTimer::timeout, this, [this] {
        FDragOver = nullptr;
        update();
        for (TTagChip* C : FChips)
            C->update();
    });
    TagsPM = new QMenu(this);
    TagsPM->setObjectName(QStringLiteral("TagsPM"));
    auto Make = [this](const char* Name, int Text, const QKeySequence& Key) {
        auto* A = new QAction(GetLangStr(Text), this);
        A->setObjectName(QLatin1String(Name));
        A->setShortcut(Key);
        // The action is added to the strip for its shortcut and to the menu for display. This
        // context limits keys such as Ctrl+C to times when the strip or a child has the focus, so
        // other controls keep theirs.
        A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(A);
        TagsPM->addAction(A);
        return A;
    };
    AddAC = Make("AddAC", 46, QKeySequence(Qt::Key_Insert));
    EditAC = Make("EditAC", 21, QKeySequence(Qt::Key_Return));
    DeleteAC = Make("DeleteAC", 34, QKeySequence(Qt::Key_Delete));
    TagsPM->addSeparator();
    CutAC = Make("CutAC", 113, QKeySequence(Qt::CTRL | Qt::Key_X));
    CopyAC = Make("CopyAC", 114, QKeySequence(Qt::CTRL | Qt::Key_C));
    PasteAC = Make("PasteAC", 115, QKeySequence(Qt::CTRL | Qt::Key_V));
    TagsPM->addSeparator();
    SelectAllAC = Make("SelectAllAC", 116, QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(AddAC, &QAction::triggered, this, [this] { AddMIClick(); });
    connect(EditAC, &QAction::triggered, this, [this] { EditMIClick(); });
    for (QAction* A : {DeleteAC, CutAC, CopyAC})
        connect(A, &QAction::triggered, this, [this, A] { CopyMIClick(A); });
    connect(PasteAC, &QAction::triggered, this, [this] { PasteMIClick(); });
    connect(SelectAllAC, &QAction::triggered, this, [this] { SelectAllMIClick(); });
    connect(TagsPM, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
    if (QClipboard* C = QGuiApplication::clipboard())
        connect(C, &QClipboard::dataChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

TTagsFrameNew::~TTagsFrameNew() = default;

QFont TTagsFrameNew::ChipFont() const {
    QFont F = font();
    F.setPixelSize(TagsFrScaled(11));
    return F;
}

int TTagsFrameNew::ChipTextWidth(const QString& Tag) const {
    return QFontMetrics(ChipFont()).horizontalAdvance(ShortenTagText(Tag));
}

bool TTagsFrameNew::Focused() const {
    return hasFocus();
}

// Must run after a change to the selection, focus, read-only state or clipboard. Copy stays
// available when read-only; the actions that change tags are hidden then.
void TTagsFrameNew::UpdateActions() {
    const bool Focus = Focused();
    int Selected = 0;
    for (TTagChip* C : FChips)
        if (C->isChecked()) ++Selected;
    AddAC->setVisible(!FReadOnly);
    AddAC->setEnabled(!FReadOnly);
    EditAC->setVisible(!FReadOnly && Focus);
    // Editing needs the last clicked chip to exist and still be checked; UpdateTags sets the index
    // back to -1.
    EditAC->setEnabled(EditAC->isVisible() && FLastClickedIndex >= 0 && FLastClickedIndex < int(FChips.size()) &&
                       FChips[size_t(FLastClickedIndex)]->isChecked());
    DeleteAC->setVisible(!FReadOnly && Focus);
    DeleteAC->setEnabled(DeleteAC->isVisible() && Selected > 0);
    CutAC->setVisible(!FReadOnly && Focus);
    CutAC->setEnabled(CutAC->isVisible() && Selected > 0);
    CopyAC->setVisible(Focus);
    CopyAC->setEnabled(Focus && Selected > 0);
    PasteAC->setVisible(!FReadOnly);
    const QMimeData* Data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
    PasteAC->setEnabled(!FReadOnly && Data && Data->hasFormat(CF_VexaTags));
    SelectAllAC->setVisible(Focus);
    SelectAllAC->setEnabled(Focus && !FChips.empty() && Selected < int(FChips.size()));
}

void TTagsFrameNew::UpdateTags(TVexaItem* Item, bool ReadOnly, QWidget* BlockControl, bool BlockRedraw) {
    // hide() below takes the focus away, so it is remembered here and given back once the strip is
    // visible again.
    const bool HadFocus = hasFocus();
    // A refresh of the same item keeps the checked chips, since they are reused by position.
    if (Item != FItem) ClearSelection();
    FMouseDown = QPoint(-1, -1);
    FLastClickedIndex = -1;
    FItem = Item;
    FBlockControl = BlockControl;
    FReadOnly = ReadOnly;
    // Updates are held back so that the half-built row is not drawn. There is no return before
    // they are switched on again at the end; adding one would leave the control frozen.
    QWidget* Block = BlockRedraw ? FBlockControl.data() : nullptr;
    if (Block) Block->setUpdatesEnabled(false);
    hide();
    FTagsWidth = 0;
    FArrangedWidth = width();
    if (!Item) {
        for (TTagChip* C : FChips)
            delete C;
        FChips.clear();
        FTags.clear();
    } else {
        FTags = TagsFrSplit(Item->GetTags());
        FTagsMade = true;
        // Existing chips are reused and just the surplus at the end is deleted: going from 5 tags
        // to 3 drops two chips. This also matters during a drag, whose source widget must outlive
        // the drop.
        while (FChips.size() > size_t(FTags.size())) {
            delete FChips.back();
            FChips.pop_back();
        }
        for (qsizetype i = 0; i < FTags.size(); ++i) {
            if (size_t(i) >= FChips.size()) FChips.push_back(new TTagChip(this));
            TTagChip* C = FChips[size_t(i)];
            C->setFont(ChipFont());
            C->setText(FTags[i]);
            C->setToolTip(FTags[i]);
            if (ReadOnly) {
                // A read-only chip has no remove button, and the null pointer is what Arrange and
                // PaintChip test to leave out its room.
                delete C->RemoveBtn;
                C->RemoveBtn = nullptr;
            } else if (!C->RemoveBtn) {
                C->RemoveBtn = new TTagRemoveButton(this, C);
                C->RemoveBtn->setToolTip(GetLangStr(3279));
            }
            C->TextWidth = ChipTextWidth(FTags[i]);
            C->show();
        }
        Arrange();
        if (!FTags.isEmpty()) show();
    }
    if (Block) {
        Block->setUpdatesEnabled(true);
        Block->update();
    }
    if (HadFocus && isVisible()) setFocus();
    UpdateActions();
}

void TTagsFrameNew::Arrange() {
    const int Top = ScaleByDPI(2);
    const int H = std::max(1, height() - 2 * ScaleByDPI(2));
    const int Extra = TagsFrScaled(18);
    const int RemoveW = ScaleByDPI(15);
    int X = 0;
    for (TTagChip* C : FChips) {
        const int W = C->TextWidth + Extra + (C->RemoveBtn ? RemoveW : 0);
        C->setGeometry(X, Top, W, H);
        X += W;
    }
    // The natural width is kept before any shrinking; KeepTags compares it with later widths.
    FTagsWidth = X;
    const int Client = width();
    if (X > Client && !FChips.empty()) {
        int Total = 0;
        for (TTagChip* C : FChips)
            Total += C->TextWidth;
        // Just the text parts shrink. Texts of 100 and 60 with 33 fixed per chip need 226; in 200
        // the ratio is (200 - 66) / 160 = 0.8375, giving chips of 116 and 83. Rounding down keeps
        // the sum within the client width as long as the fixed parts fit; a negative ratio ends at
        // text width 0.
        const int Overhead = X - Total;
        const double Ratio = Total > 0 ? double(Client - Overhead) / Total : 0.0;
        int Left = 0;
        for (TTagChip* C : FChips) {
            const int W = std::max(0, int(std::floor(Ratio * C->TextWidth))) + Extra + (C->RemoveBtn ? RemoveW : 0);
            C->setGeometry(Left, Top, W, H);
            Left += W;
        }
    } else if (AlignClient) {
        int Right = Client;
        // Going from the last chip to the first keeps their order: widths 50 and 40 in 200 put the
        // second chip at 160 and the first at 110.
        for (auto It = FChips.rbegin(); It != FChips.rend(); ++It) {
            const int W = (*It)->width();
            (*It)->setGeometry(Right - W, Top, W, H);
            Right -= W;
        }
    }
    for (TTagChip* C : FChips)
        if (C->RemoveBtn)
            C->RemoveBtn->setGeometry(C->width() - ScaleByDPI(6) - RemoveW, ScaleByDPI(3), RemoveW,
                                      std::max(1, H - 2 * ScaleByDPI(3)));
}

// Takes over a new item without rebuilding when its chips would look the same. On false nothing
// has changed, and the caller has to use UpdateTags.
bool TTagsFrameNew::KeepTags(TVexaItem* Item, bool ReadOnly, QWidget* BlockControl) {
    if (!Item || !FTagsMade || ReadOnly != FReadOnly || FChips.size() != size_t(FTags.size())) return false;
    const int Client = width();
    // The layout is kept at the same width, or when the full row fits both then and now: a row of
    // 120 laid out in 200 still fits 150, but not 100.
    if (!(Client == FArrangedWidth || (Client >= FTagsWidth && FArrangedWidth >= FTagsWidth))) return false;
    if (TagsFrSplit(Item->GetTags()) != FTags) return false;
    if (Item != FItem) ClearSelection();
    FMouseDown = QPoint(-1, -1);
    FLastClickedIndex = -1;
    FItem = Item;
    FBlockControl = BlockControl;
    return true;
}

// Sums text, padding and button as Arrange does, without making chips; the two must change
// together.
int TTagsFrameNew::FullWidth(const QString& Tags, bool ReadOnly) {
    int W = 0;
    for (const QString& Tag : TagsFrSplit(Tags))
        W += ChipTextWidth(Tag) + TagsFrScaled(18) + (ReadOnly ? 0 : ScaleByDPI(15));
    return W;
}

void TTagsFrameNew::ClearSelection() {
    for (TTagChip* C : FChips)
        C->setChecked(false);
    UpdateActions();
}

bool TTagsFrameNew::HasSelection() const {
    for (TTagChip* C : FChips)
        if (C->isChecked()) return true;
    return false;
}

bool TTagsFrameNew::AllSelected() const {
    for (TTagChip* C : FChips)
        if (!C->isChecked()) return false;
    return true;
}

int TTagsFrameNew::IndexOfChip(const QWidget* Chip) const {
    for (size_t i = 0; i < FChips.size(); ++i)
        if (FChips[i] == Chip) return int(i);
    return -1;
}

// --- Commands ----------------------------------------------------------------------

void TTagsFrameNew::Commit() {
    // UpdateTags reuses the chips of the same item with their checked state, so a selection left
    // here could end up on another tag.
    ClearSelection();
    if (!FItem) return;
    FItem->SetTags(FTags.join(u','));
    if (FOnTagsChanged) FOnTagsChanged();
    UpdateTags(FItem, false, FBlockControl, true);
}

void TTagsFrameNew::AddMIClick() {
    QString Name;
    if (!EditTagProperties(window(), Name)) return;
    ClearSelection();
    if (!TagsFrContains(FTags, Name)) FTags << Name;
    Commit();
}

void TTagsFrameNew::EditMIClick() {
    if (FLastClickedIndex < 0 || FLastClickedIndex >= int(FChips.size())) return;
    // The name is copied before the dialog opens, as the strip may be refreshed meanwhile.
    // Afterwards the tag is looked up by name rather than by index; if it is gone, FTags stays as
    // it is.
    const QString Old = FChips[size_t(FLastClickedIndex)]->text();
    QString Name = Old;
    if (!EditTagProperties(window(), Name)) return;
    ClearSelection();
    if (const qsizetype At = FTags.indexOf(Old); At >= 0) FTags[At] = Name;
    Commit();
}

void TTagsFrameNew::CopyMIClick(QAction* Action) {
    QStringList Names;
    for (TTagChip* C : FChips)
        if (C->isChecked()) Names << C->text();
    const bool Remove = Action == DeleteAC || Action == CutAC;
    if (Remove)
        for (const QString& N : Names)
            FTags.removeAll(N);
    if (Action == CopyAC || Action == CutAC) {
        if (QClipboard* Clip = QGuiApplication::clipboard()) {
            auto* Data = new QMimeData;
            // A blank separates the names, as PasteMIClick expects. The same text goes in twice:
            // the strip's own format enables PasteAC, and the plain text is what gets pasted, here
            // or in other programs. The clipboard takes ownership of Data.
            const QString Text = Names.join(u' ');
            Data->setData(CF_VexaTags, Text.toUtf8());
            Data->setText(Text);
            Clip->setMimeData(Data);
        }
    }
    if (Remove) Commit();
}

void TTagsFrameNew::PasteMIClick() {
    const QMimeData* Data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
    if (!Data || !Data->hasText()) return;
    bool Added = false;
    for (const QString& Word : Data->text().split(u' ', Qt::SkipEmptyParts)) {
        const QString Name = Word.trimmed();
        // Checked against the growing list, so repeats within the pasted text are dropped too: "a
        // b a" onto b gives b, a. If nothing was added the item is not written.
        if (Name.isEmpty() || TagsFrContains(FTags, Name)) continue;
        FTags << Name;
        Added = true;
    }
    if (Added) Commit();
}

void TTagsFrameNew::SelectAllMIClick() {
    for (TTagChip* C : FChips)
        C->setChecked(true);
    UpdateActions();
}

// --- Mouse -------------------------------------------------------------------------

void TTagsFrameNew::ChipMouseDown(TTagChip* Chip, QMouseEvent* Event) {
    FShiftSel = false;
    setFocus();
    // A right click outside the selection selects that chip alone before the menu opens; inside
    // it, the selection is kept for the commands.
    if (Event->button() == Qt::RightButton && !Chip->isChecked()) {
        ClearSelection();
        Chip->setChecked(true);
        FLastClickedIndex = IndexOfChip(Chip);
    }
    if (Event->button() != Qt::LeftButton) {
        UpdateActions();
        return;
    }
    FMouseDown = Event->globalPosition().toPoint();
    const int At = IndexOfChip(Chip);
    // Shift selects the range from the last clicked chip: after 1, a Shift click on 4 checks 1 to
    // 4 and clears the rest. FShiftSel tells ChipMouseUp to leave this alone, so the last clicked
    // index stays 1 for the next range.
    if ((Event->modifiers() & Qt::ShiftModifier) && FLastClickedIndex != -1 && At != FLastClickedIndex) {
        const int From = std::min(At, FLastClickedIndex), To = std::max(At, FLastClickedIndex);
        for (int i = 0; i < int(FChips.size()); ++i)
            FChips[size_t(i)]->setChecked(i >= From && i <= To);
        FShiftSel = true;
    }
    UpdateActions();
}

// Apart from a Shift range, a left click changes the selection on release, so a press can still
// turn into a drag without changing it.
void TTagsFrameNew::ChipMouseUp(TTagChip* Chip, QMouseEvent* Event) {
    FMouseDown = QPoint(-1, -1);
    if (Event->button() != Qt::LeftButton || FShiftSel) {
        FShiftSel = false;
        return;
    }
    if (!(Event->modifiers() & Qt::ControlModifier)) {
        bool Other = false;
        for (TTagChip* C : FChips)
            if (C != Chip && C->isChecked()) Other = true;
        const bool Was = Chip->isChecked();
        for (TTagChip* C : FChips)
            C->setChecked(false);
        // A click on the sole selected chip clears it; with others selected as well, it becomes
        // the sole one.
        if (!Was || Other) Chip->setChecked(true);
    } else {
        Chip->setChecked(!Chip->isChecked());
    }
    FLastClickedIndex = IndexOfChip(Chip);
    UpdateActions();
}

void TTagsFrameNew::ChipMouseMove(QWidget* Source, QMouseEvent* Event) {
    if (FMouseDown.x() < 0 || !(Event->buttons() & Qt::LeftButton) || FDragBtn) return;
    const QPoint D = Event->globalPosition().toPoint() - FMouseDown;
    // Movement under two scaled pixels in both directions still counts as a click.
    if (std::abs(D.x()) < ScaleByDPI(2) && std::abs(D.y()) < ScaleByDPI(2)) return;
    if (auto* Button = dynamic_cast<TTagRemoveButton*>(Source)) {
        ClearSelection();
        FDragBtn = static_cast<TTagChip*>(Button->parentWidget());
        FDragBtn->setChecked(true);
    } else {
        FDragBtn = static_cast<TTagChip*>(Source);
    }
    // Cleared before StartDrag, so that later moves do not take the same press for a new drag.
    FMouseDown = QPoint(-1, -1);
    StartDrag(Source);
}

void TTagsFrameNew::StartDrag(QWidget* Source) {
    if (StartDragHook) {
        StartDragHook(this, Source);
    } else {
        auto* Drag = new QDrag(Source);
        auto* Data = new QMimeData;
        Data->setData(ChipMimeType, QByteArray::number(quintptr(this)));
        Drag->setMimeData(Data);
        // exec blocks until the drag ends, and DropOn runs inside it; FDragBtn must therefore stay
        // set until after this call. The drag owns Data, and Qt deletes the drag itself.
        Drag->exec(Qt::MoveAction);
    }
    // End of drag.
    FDragBtn = nullptr;
    FDragOver = nullptr;
    FDragPos = QPoint(-1, -1);
    update();
}

// FDragBtn is set just in the strip where the drag began, so chips cannot be dropped on another
// strip. The source is the chip or, for a drag from its button, a child of it.
bool TTagsFrameNew::AcceptsDrag(const QMimeData* Data, QObject* Source) const {
    if (!FDragBtn || !Data || !Data->hasFormat(ChipMimeType)) return false;
    return Source == FDragBtn || (Source && Source->parent() == FDragBtn);
}

void TTagsFrameNew::ChipDblClick(TTagChip* Chip) {
    QCoreApplication::processEvents();
    Chip->setChecked(false);
    if (!FItem) return;
    QString Tags = FItem->GetTags();
    Tags.replace(QLatin1String(", "), QLatin1String(","));
    CallShowTagExplorer(Tags, Chip->text(), FItem);
}

void TTagsFrameNew::RemoveMouseDown(TTagRemoveButton* Button, QMouseEvent* Event) {
    setFocus();
    auto* Chip = static_cast<TTagChip*>(Button->parentWidget());
    if (Event->button() == Qt::RightButton && !Chip->isChecked()) {
        ClearSelection();
        Chip->setChecked(true);
    }
    if (Event->button() == Qt::LeftButton) FMouseDown = Event->globalPosition().toPoint();
}

void TTagsFrameNew::RemoveClick(TTagRemoveButton* Button) {
    if (FDragBtn) return;
    ClearSelection();
    // Copied before the handler runs, as that may delete the chip. A set handler replaces the
    // removal from the item.
    const QString Tag = static_cast<TTagChip*>(Button->parentWidget())->text();
    if (FOnDelTagClick) {
        FOnDelTagClick(Tag);
        return;
    }
    if (FItem) FItem->RemoveTag(Tag);
}

void TTagsFrameNew::DropOn(QWidget* Target) {
    if (!FDragBtn) return;
    const int From = IndexOfChip(FDragBtn);
    int To;
    if (Target == this) {
        // The free area lies after the last chip, or before the first one with AlignClient, so a
        // drop there means that end.
        To = AlignClient ? 0 : int(FChips.size()) - 1;
    } else {
        QWidget* Chip = dynamic_cast<TTagRemoveButton*>(Target) ? Target->parentWidget() : Target;
        To = IndexOfChip(Chip);
    }
    if (From < 0 || To < 0 || From == To) return;
    ClearSelection();
    // The chip takes the target's index: moving A in A B C D onto C gives B C A D, and D onto B
    // gives A D B C. So it lands after the target going right and before it going left, as
    // PaintChip's mark shows.
    FTags.move(From, To);
    Commit();
}

void TTagsFrameNew::StartLeaveTimer() {
    LeaveTimer->start();
}

void TTagsFrameNew::mousePressEvent(QMouseEvent* Event) {
    ClearSelection();
    QWidget::mousePressEvent(Event);
}

void TTagsFrameNew::mouseReleaseEvent(QMouseEvent* Event) {
    setFocus();
    QWidget::mouseReleaseEvent(Event);
}

void TTagsFrameNew::leaveEvent(QEvent*) {
    LeaveTimer->stop();
    FDragOver = nullptr;
    update();
    for (TTagChip* C : FChips)
        C->update();
}

void TTagsFrameNew::dragEnterEvent(QDragEnterEvent* Event) {
    if (AcceptsDrag(Event->mimeData(), Event->source())) Event->acceptProposedAction();
}

void TTagsFrameNew::dragMoveEvent(QDragMoveEvent* Event) {
    if (!AcceptsDrag(Event->mimeData(), Event->source())) return;
    Event->acceptProposedAction();
    FDragOver = this;
    FDragPos = Event->position().toPoint();
    StartLeaveTimer();
    for (TTagChip* C : FChips)
        C->update();
}

void TTagsFrameNew::dropEvent(QDropEvent* Event) {
    if (!AcceptsDrag(Event->mimeData(), Event->source())) return;
    Event->acceptProposedAction();
    DropOn(this);
}

void TTagsFrameNew::focusInEvent(QFocusEvent* Event) {
    QWidget::focusInEvent(Event);
    UpdateActions();
}

void TTagsFrameNew::focusOutEvent(QFocusEvent* Event) {
    QWidget::focusOutEvent(Event);
    UpdateActions();
}

// Chips and buttons do not handle this event, so Qt passes it up to the strip.
void TTagsFrameNew::contextMenuEvent(QContextMenuEvent* Event) {
    UpdateActions();
    TagsPM->exec(Event->globalPos());
}

// --- Painting ----------------------------------------------------------------------

void TTagsFrameNew::PaintChip(TTagChip* Chip, QPainter& Canvas) {
    const QRect R = Chip->rect();
    Canvas.fillRect(R, palette().color(QPalette::Window));
    // The drop mark shows where the dragged chip would land.
    if (FDragBtn && Chip != FDragBtn) {
        const int MarkW = ScaleByDPI(2);
        const int DragAt = IndexOfChip(FDragBtn);
        const int At = IndexOfChip(Chip);
        int MarkX = -1;
        if (FDragOver == Chip)
            MarkX = At < DragAt ? 0 : R.width() - MarkW;
        else if (FDragOver == this) {
            if (AlignClient && At == 0) MarkX = 0;
            if (!AlignClient && At == int(FChips.size()) - 1) MarkX = R.width() - MarkW;
        }
        if (MarkX >= 0) Canvas.fillRect(QRect(MarkX, 0, MarkW, R.height()), ToQColor(clWindowText));
    }
    const QRect Body = R.adjusted(3, 1, -3, -1);
    Canvas.setFont(Chip->font());
    const bool Hot = Chip->underMouse() || (Chip->RemoveBtn && Chip->RemoveBtn->underMouse());
    TColor Fill, Text;
    const int TagColor = GetTagColor(Chip->text());
    // Hover and selection override the tag's own colour.
    if (Hot || Chip->isChecked()) {
        Fill = IsDarkTheme() ? clHighlight : TColor(0xE29C36);
        Text = clHighlightText;
    } else if (TagColor == NoTagColor) {
        Fill = clBtnFace;
        Text = clBtnText;
    } else {
        Fill = TagColor;
        Text = ColorBrightness(TagColor) < 0.5 ? clWhite : clBlack;
    }
    TColor Border;
    if (Text == clHighlightText)
        Border = RGBColor(0xE0, 0xE0, 0xE0);
    else
        Border = ColorBrightness(TagColor) < 0.5 ? AdjustLuminance(TagColor, 30) : AdjustLuminance(TagColor, -30);
    Canvas.setBrush(ToQColor(Fill));
    DrawRoundRect(Canvas, Body, 7, Border);
    QRect TextRect = Body.adjusted(1, -2 + 1, -1, 1 - 1);
    if (Chip->RemoveBtn) TextRect.setRight(TextRect.right() - Chip->RemoveBtn->width());
    const QFontMetrics FM(Chip->font());
    QString Caption = Chip->text();
    if (FM.horizontalAdvance(Caption) > TextRect.width()) {
        // The first cut trades one character for three dots; later ones drop the dots and one more
        // character, so Projects becomes "Project..." and then "Projec...". It ends at the dots
        // alone, however narrow the chip.
        Caption.chop(1);
        Caption += QStringLiteral("...");
        while (FM.horizontalAdvance(Caption) > TextRect.width() && Caption != QLatin1String("...")) {
            Caption.chop(4);
            Caption += QStringLiteral("...");
        }
    }
    // Kept for PaintRemoveButton, which draws on top in the same colours; a child is painted after
    // its parent.
    Chip->TextColor = ToQColor(Text);
    Chip->FillColor = ToQColor(Fill);
    Canvas.setPen(Chip->TextColor);
    Canvas.drawText(TextRect, Qt::AlignCenter | Qt::TextSingleLine, Caption);
}

void TTagsFrameNew::PaintRemoveButton(TTagRemoveButton* Button, QPainter& Canvas) {
    auto* Chip = static_cast<TTagChip*>(Button->parentWidget());
    // The chip's colours are invalid until it has been painted once, hence the button colours as a
    // fallback.
    Canvas.fillRect(Button->rect(), Chip->FillColor.isValid() ? Chip->FillColor : ToQColor(clBtnFace));
    const bool Hot = Chip->underMouse() || Button->underMouse();
    QColor Glyph = Hot ? QColor(Qt::white) : Chip->TextColor.isValid() ? Chip->TextColor : ToQColor(clBtnText);
    Canvas.setRenderHint(QPainter::Antialiasing, true);
    Canvas.setPen(QPen(Glyph, 1.5));
    const int S = std::min(Button->width(), Button->height()) / 2 - 1;
    const QPoint C = Button->rect().center();
    // Half the width of the cross: a 15 by 15 button gives S = 6 and H = 4; tiny buttons keep at
    // least 2.
    const int H = std::max(2, S / 2 + 1);
    Canvas.drawLine(C + QPoint(-H, -H), C + QPoint(H, H));
    Canvas.drawLine(C + QPoint(-H, H), C + QPoint(H, -H));
}
