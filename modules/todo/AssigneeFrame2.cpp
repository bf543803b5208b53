/*
 * Shows a to-do's contacts as wrapping rows of chips after an add button, and lets the user add,
 * remove and open them. Load fills a contact list from the to-do's ids; an edit changes both that
 * list and the to-do, then passes through Changed, which stores if asked, lays out anew and
 * notifies. UpdateLayout makes the chips and ArrangeChips places them. A chip's tag is its
 * contact's index in the list, and the popup menu borrows that tag to know which chip it acts on.
 * Pointer events reach the frame through one event filter.
 */
#include "modules/todo/AssigneeFrame2.h"

#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ToDo.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {

// The add chip's glyph and the person glyph of each chip: one image of the
// main window's buttons list, centred or at the origin.
class TAssigneeGlyph : public QWidget {
public:
    TAssigneeGlyph(QWidget* Parent, int ImageIndex, bool Centred)
        : QWidget(Parent), FImageIndex(ImageIndex), FCentred(Centred) {}
    int ImageIndex() const { return FImageIndex; }

protected:
    void paintEvent(QPaintEvent*) override {
        // Fetched at each paint rather than kept; without a list or an image the widget just stays
        // unpainted.
        TImageList* list = MainImageList(TMainImageList::ButtonsIL);
        if (!list) return;
        const QPixmap pixmap = list->Pixmap(FImageIndex);
        if (pixmap.isNull()) return;
        QPainter canvas(this);
        // A 16-pixel image in a 26-pixel widget is centred at (26 - 16) / 2 = 5.
        if (FCentred)
            canvas.drawPixmap((width() - list->Width()) / 2, (height() - list->Width()) / 2, pixmap);
        else
            canvas.drawPixmap(0, 0, pixmap);
    }

private:
    int FImageIndex;
    bool FCentred;
};

constexpr int AssigneeAddImage = 56;
constexpr int AssigneePersonImage = 22;
// These marks tell chips and remove buttons from other children, such as the add button, which
// shares the chips' parent. The lookups and the event filter rely on them, and on only widgets
// carrying them.
const char* const AssigneeChipProperty = "vexaAssigneeChip";
const char* const AssigneeRemoveProperty = "vexaAssigneeRemove";

void AssigneeSetColor(QWidget* Widget, const QColor& Color) {
    QPalette palette = Widget->palette();
    palette.setColor(QPalette::Window, Color);
    Widget->setPalette(palette);
    // A child widget does not paint its palette's window colour by itself; without this the colour
    // would not show.
    Widget->setAutoFillBackground(true);
}

// Ids in list order, as "5,9"; an empty list gives an empty string.
QString AssigneeIDs(const TContactList& List) {
    QStringList ids;
    for (qsizetype i = 0; i < List.Count(); ++i)
        ids << QString::number(List.Get(i)->idItem());
    return ids.join(u',');
}

} // namespace

// One hook shared by all frames, returned by reference so that it can be assigned. It starts
// empty, and AddBtnClick then asks for no choice.
TAssigneeFrame2::TSelectContacts& TAssigneeFrame2::SelectContactsHook() {
    static TSelectContacts hook;
    return hook;
}

// Replaceable like the hook above, but it starts with a default that opens the contact in the main
// window, or does nothing while there is none.
std::function<void(qint64)>& TAssigneeFrame2::OpenContactHook() {
    static std::function<void(qint64)> hook = [](qint64 ID) {
        if (auto* main = ShellMainWindow())
            main->EditItem(ID, itContact, false, QString(), nullptr);
    };
    return hook;
}

TAssigneeFrame2::TAssigneeFrame2(QWidget* Parent) : QFrame(Parent) {
    // The frame is not visible yet, so Qt holds back the resize event; ArrangeChips needs the
    // children created below.
    resize(590, 40);
    Shape1 = new QWidget(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    AssigneeSetColor(Shape1, ToQColor(ColorToRGB(clWindowFrame)));
    AssigneePan = new QWidget(this);
    AssigneePan->setObjectName(QStringLiteral("AssigneePan"));

    AddBtn = new QWidget(AssigneePan);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    AddBtn->setGeometry(0, 0, 60, 26);
    AssigneeSetColor(AddBtn, ToQColor(ColorToRGB(clWindow)));
    AddIMG = new TAssigneeGlyph(AddBtn, AssigneeAddImage, true);
    AddIMG->setObjectName(QStringLiteral("AddIMG"));
    AddIMG->setGeometry(0, 0, 26, 26);
    AddLBL = new QLabel(AddBtn);
    AddLBL->setObjectName(QStringLiteral("AddLBL"));
    SetTag(AddLBL, -1984);
    AddLBL->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The pointer hits the glyph or the label as often as the button behind them, so all three get
    // the cursor and the filter.
    for (QWidget* w : {AddBtn, AddIMG, static_cast<QWidget*>(AddLBL)}) {
        w->setCursor(Qt::PointingHandCursor);
        w->installEventFilter(this);
    }

    AssigneePM = new QMenu(this);
    AssigneePM->setObjectName(QStringLiteral("AssigneePM"));
    OpenMI = AssigneePM->addAction(QString());
    // A negative tag holds a text number: LanguageChanged turns -45 into GetLangStr(45).
    SetTag(OpenMI, -45);
    AssigneePM->setDefaultAction(OpenMI);
    AddMI = AssigneePM->addAction(QString());
    SetTag(AddMI, -46);
    AddMI->setShortcut(QKeySequence(Qt::Key_Insert));
    DeleteMI = AssigneePM->addAction(QString());
    SetTag(DeleteMI, -34);
    connect(OpenMI, &QAction::triggered, this, [this] { OpenMIClick(); });
    connect(AddMI, &QAction::triggered, this, [this] { AddBtnClick(); });
    connect(DeleteMI, &QAction::triggered, this, [this] { DeleteExecute(DeleteMI); });
    // Runs whether an entry was chosen or the menu dismissed. The entries' handlers take the index
    // from the menu's tag, so clearing the chip here does not disturb them.
    connect(AssigneePM, &QMenu::aboutToHide, this, [this] {
        FMenuPopped = false;
        if (FMenuChip) SetChipColor(FMenuChip, false);
        FMenuChip = nullptr;
    });
    // Needs the menu and the add button to exist. With no contact list yet, the layout step it
    // ends in only hides the frame.
    LanguageChanged();
    hide();
}

TAssigneeFrame2::~TAssigneeFrame2() = default;

void TAssigneeFrame2::Prepare() {
    // Repeated calls are harmless: after the first the family no longer matches. Other fonts are
    // left as they are.
    if (AddLBL->font().family() == QLatin1String("Segoe UI")) {
        QFont font = AddLBL->font();
        font.setFamily(QStringLiteral("Segoe UI Semibold"));
        AddLBL->setFont(font);
    }
    QPalette palette = AddLBL->palette();
    palette.setColor(QPalette::WindowText, QColor(49, 157, 213));
    AddLBL->setPalette(palette);
}

// The to-do is held by pointer and not owned, so it must live until Done or the next Load. Passing
// null empties the list but keeps the earlier read-only state.
void TAssigneeFrame2::Load(TToDo* ToDo, bool StoreInDB) {
    Prepare();
    FToDo = ToDo;
    if (ToDo) {
        // Set directly rather than through SetReadOnly, as the layout is refreshed once at the end
        // anyway.
        FReadOnly = ToDo->GetReadOnly();
        // The program's to-dos live on the main connection; a to-do of
        // another connection keeps its contacts there too.
        if (!FAssignee || &FAssignee->DB() != &ToDo->DB())
            FAssignee = std::make_unique<TContactList>(ToDo->DB());
        FAssignee->Load(ToDo->GetAssignees().join(u','));
    } else if (FAssignee) {
        FAssignee->Clear();
    } else if (TDatabase* db = MainDatabase()) {
        // With no database either, the list stays null, which the other methods check for.
        FAssignee = std::make_unique<TContactList>(*db);
    }
    FStoreInDB = StoreInDB;
    UpdateLayout();
}

// Chips may still be there afterwards; their handlers find no list or to-do and return.
void TAssigneeFrame2::Done() {
    FAssignee.reset();
    FToDo = nullptr;
}

void TAssigneeFrame2::LanguageChanged() {
    LocalizeComponent(this);
    for (QAction* action : AssigneePM->actions())
        if (TagOf(action) < 0) action->setText(GetLangStr(-TagOf(action)));
    // Translated text changes the add button's width, and with it the place of each chip.
    UpdateLayout();
}

void TAssigneeFrame2::SetReadOnly(bool Value) {
    // An unchanged value costs no rebuild. A real change needs one, because remove buttons are
    // created only for chips that can be edited.
    if (Value == FReadOnly) return;
    FReadOnly = Value;
    UpdateLayout();
}

int TAssigneeFrame2::ChipCount() const {
    int n = 0;
    for (QObject* child : AssigneePan->children())
        if (child->property(AssigneeChipProperty).toBool()) ++n;
    return n;
}

// Looks the chip up by its tag, not by its position among the children; null when no chip has that
// index.
QWidget* TAssigneeFrame2::Chip(int Index) const {
    for (QObject* child : AssigneePan->children())
        if (child->property(AssigneeChipProperty).toBool() && TagOf(child) == Index)
            return static_cast<QWidget*>(child);
    return nullptr;
}

// Null for an unknown index, and also for a chip built while read-only, which has no such button.
QWidget* TAssigneeFrame2::ChipRemoveButton(int Index) const {
    QWidget* chip = Chip(Index);
    if (!chip) return nullptr;
    for (QObject* child : chip->children())
        if (child->property(AssigneeRemoveProperty).toBool()) return static_cast<QWidget*>(child);
    return nullptr;
}

void TAssigneeFrame2::UpdateLayout() {
    // Without contacts the whole frame is hidden, the add button included.
    const bool shown = FAssignee && FAssignee->Count() > 0;
    setVisible(shown);
    if (!shown) return;
    for (QWidget* w : {AddBtn, AddIMG, static_cast<QWidget*>(AddLBL)})
        w->setEnabled(!FReadOnly);
    AddMI->setEnabled(!FReadOnly);
    // Deleting at once: a rebuild from a chip's own handler must not leave
    // the old chips answering the pointer.
    for (QObject* child : AssigneePan->children())
        if (child->property(AssigneeChipProperty).toBool()) {
            auto* chip = static_cast<QWidget*>(child);
            // The menu's closing handler recolours this chip, so it must not keep a pointer to one
            // about to be deleted.
            if (chip == FMenuChip) FMenuChip = nullptr;
            chip->hide();
            chip->setParent(nullptr);
            // The call may come from the click of this chip's own remove button, which is still
            // running; deleting at once would destroy it under its handler.
            chip->deleteLater();
        }
    const int height = AddBtn->height();
    for (qsizetype i = 0; i < FAssignee->Count(); ++i) {
        auto* chip = new QWidget(AssigneePan);
        chip->setProperty(AssigneeChipProperty, true);
        SetTag(chip, int(i));
        auto* glyph = new TAssigneeGlyph(chip, AssigneePersonImage, false);
        glyph->setGeometry(ScaleByDPI(6), height / 2 - ScaleByDPI(8), ScaleByDPI(16), ScaleByDPI(16));
        auto* label = new QLabel(FAssignee->Get(i)->Subject(), chip);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->adjustSize();
        label->setGeometry(ScaleByDPI(26), 0, label->width(), height);
        // Also the left edge of the remove button. Unscaled, a label of 60 gives 26 + 60 + 8 = 94;
        // a button of 12 and a gap of 6 then widen the chip to 112.
        int w = ScaleByDPI(26) + label->width() + 8;
        if (!FReadOnly) {
            auto* remove = new QToolButton(chip);
            remove->setProperty(AssigneeRemoveProperty, true);
            remove->setAutoRaise(true);
            SetTag(remove, int(i));
            if (TImageList* list = MainImageList(TMainImageList::ButtonsIL)) remove->setIcon(list->Icon(0));
            remove->setGeometry(w, height / 2 - ScaleByDPI(6), ScaleByDPI(12), ScaleByDPI(12));
            // The button passes itself, because DeleteExecute reads the contact's index from the
            // sender's tag.
            connect(remove, &QToolButton::clicked, this, [this, remove] { DeleteExecute(remove); });
            remove->installEventFilter(this);
            w += remove->width() + 6;
        }
        chip->resize(w, height);
        SetChipColor(chip, false);
        // The glyph and label cover most of the chip and receive the pointer in its place; ChipOf
        // leads from them back to the chip.
        for (QWidget* part : {chip, static_cast<QWidget*>(glyph), static_cast<QWidget*>(label)})
            part->installEventFilter(this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        chip->show();
    }
    ArrangeChips();
    // Keeps the frame on its parent's bottom edge, so it must follow ArrangeChips, which settles
    // the height. In a parent 300 high, a frame of 40 goes to 260.
    if (QWidget* parent = parentWidget()) move(x(), parent->height() - this->height());
}

void TAssigneeFrame2::ArrangeChips() {
    // Placed from the frame's own size: a hidden frame hears of no resize.
    Shape1->setGeometry(0, 0, width(), 1);
    AssigneePan->setGeometry(10, 7, std::max(0, width() - 20), std::max(0, height() - 14));
    // The label is measured first, since the button's width is derived from it and the first chip
    // starts where the button ends.
    AddLBL->adjustSize();
    AddLBL->setGeometry(AddIMG->width(), 0, AddLBL->width(), AddBtn->height());
    AddBtn->resize(AddLBL->x() + AddLBL->width() + ScaleByDPI(10), AddBtn->height());
    const int height = AddBtn->height();
    int x = AddBtn->width();
    int row = 1;
    for (int i = 0, n = ChipCount(); i < n; ++i) {
        QWidget* chip = Chip(i);
        if (!chip) continue;
        // In a panel of 200 with an add button of 80, a first chip of 70 fits, ending at 150. The
        // next would start at 149 and end at 219, so it opens row 2 at 0. A chip wider than the
        // panel is placed all the same and runs past its edge.
        if (x + chip->width() > AssigneePan->width()) {
            ++row;
            x = 0;
        }
        chip->move(x, (row - 1) * height);
        // Neighbouring chips overlap by one pixel.
        x += chip->width() - 1;
    }
    // One row of 26 gives 40, two give 66.
    const int frameHeight = row * height + 7 + 7;
    // Resizing can lead back here through resizeEvent. The number of rows depends on the width
    // alone, so the second pass finds the height right and stops.
    if (this->height() != frameHeight) {
        resize(width(), frameHeight);
        AssigneePan->resize(AssigneePan->width(), std::max(0, frameHeight - 14));
    }
}

void TAssigneeFrame2::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    // A new width can change where the rows break, and so the height.
    ArrangeChips();
}

// The order matters: the to-do is stored first, and the listener is told last, when the chips
// already match the data.
void TAssigneeFrame2::Changed() {
    if (FStoreInDB && FToDo) FToDo->Store(false);
    UpdateLayout();
    if (FOnDataChange) FOnDataChange();
}

void TAssigneeFrame2::AddBtnClick() {
    if (!FToDo || FReadOnly) return;
    TSelectContacts& select = SelectContactsHook();
    if (select) {
        // Goes in as the present choice and comes back as the new one.
        QString ids = FToDo->GetAssignees().join(u',');
        if (select(FToDo->DB(), GetLangStr(1986), ids, false, false)) {
            // Blanks and empty parts are dropped, so "3, 5," compares equal to the ids 3 and 5.
            // Order counts: 5 and 3 would be a change.
            QStringList picked;
            for (const QString& id : ids.split(u',', Qt::SkipEmptyParts))
                if (!id.trimmed().isEmpty()) picked << id.trimmed();
            // The picker answers the whole new choice: contacts taken off
            // there leave the to-do, all of them when none is left.
            if (picked != FToDo->GetAssignees()) {
                FToDo->SetAssignees(picked);
                if (!FAssignee) FAssignee = std::make_unique<TContactList>(FToDo->DB());
                FAssignee->Load(picked.join(u','));
                Changed();
            }
        }
    }
    // Done after a cancelled choice too, to bring the window back to the front.
    if (QWidget* owner = parentWidget()) {
        owner->window()->raise();
        owner->window()->activateWindow();
    }
}

void TAssigneeFrame2::DeleteExecute(QObject* Sender) {
    if (!FAssignee || FReadOnly) return;
    // The menu entry acts on the chip the menu was opened for; a remove button carries its own
    // index.
    const int index = Sender == DeleteMI ? TagOf(AssigneePM) : TagOf(Sender);
    if (index < 0 || index >= FAssignee->Count()) return;
    FAssignee->Delete(index);
    // Removing index 1 of "4,7,9" leaves "4,9". Skipping empty parts makes the last removal yield
    // no ids at all, rather than one empty id.
    if (FToDo) FToDo->SetAssignees(AssigneeIDs(*FAssignee).split(u',', Qt::SkipEmptyParts));
    Changed();
}

// The menu's tag must be set beforehand, as both the right click and the double click do.
// Read-only does not prevent opening.
void TAssigneeFrame2::OpenMIClick() {
    const int index = TagOf(AssigneePM);
    if (!FAssignee || index < 0 || index >= FAssignee->Count()) return;
    if (auto& open = OpenContactHook()) open(FAssignee->Get(index)->idItem());
}

QWidget* TAssigneeFrame2::ChipOf(QWidget* Sender) const {
    if (!Sender) return nullptr;
    if (Sender->property(AssigneeChipProperty).toBool()) return Sender;
    QWidget* parent = Sender->parentWidget();
    // One step up is enough, since a chip's parts are its direct children. The add button and its
    // parts give null.
    return parent && parent->property(AssigneeChipProperty).toBool() ? parent : nullptr;
}

void TAssigneeFrame2::SetChipColor(QWidget* Chip, bool Hover) {
    QColor color;
    if (!Hover)
        color = ToQColor(ColorToRGB(clWindow));
    else if (IsDarkTheme())
        color = ToQColor(ColorToRGB(clScrollBar));
    else
        color = QColor(231, 244, 252);
    AssigneeSetColor(Chip, color);
}

void TAssigneeFrame2::ChipMouseDown(QWidget* Sender, const QPoint& GlobalPos, Qt::MouseButton Button) {
    if (Button != Qt::RightButton) return;
    QWidget* chip = ChipOf(Sender);
    if (!chip) return;
    SetChipColor(chip, true);
    // Keeps PanelMouseLeave from clearing the highlight while the menu is open.
    FMenuPopped = true;
    FMenuChip = chip;
    DeleteMI->setVisible(!FReadOnly);
    // Must precede the popup, whose entries read it. popup returns at once, so the state set here
    // lasts until the menu hides.
    SetTag(AssigneePM, TagOf(chip));
    AssigneePM->popup(GlobalPos);
}

void TAssigneeFrame2::ChipDblClick(QWidget* Sender) {
    QWidget* chip = ChipOf(Sender);
    if (!chip) return;
    SetTag(AssigneePM, TagOf(chip));
    OpenMIClick();
}

void TAssigneeFrame2::PanelMouseEnter(QWidget* Sender) {
    if (QWidget* chip = ChipOf(Sender)) SetChipColor(chip, true);
}

void TAssigneeFrame2::PanelMouseLeave(QWidget* Sender) {
    if (FMenuPopped) return;
    if (QWidget* chip = ChipOf(Sender)) SetChipColor(chip, false);
}

bool TAssigneeFrame2::eventFilter(QObject* Watched, QEvent* Event) {
    auto* widget = qobject_cast<QWidget*>(Watched);
    if (!widget) return QFrame::eventFilter(Watched, Event);
    const bool addChip = widget == AddBtn || widget == AddIMG || widget == AddLBL;
    switch (Event->type()) {
    case QEvent::MouseButtonRelease:
        // A filter also sees the mouse events of a disabled widget, so the read-only state has to
        // be checked here.
        if (addChip && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton && widget->isEnabled()) {
            AddBtnClick();
            // Ends the event; passed on from the glyph or label, it would reach the button and
            // start the choice a second time.
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
        if (!addChip && !widget->property(AssigneeRemoveProperty).toBool()) {
            auto* mouse = static_cast<QMouseEvent*>(Event);
            ChipMouseDown(widget, mouse->globalPosition().toPoint(), mouse->button());
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (!addChip && !widget->property(AssigneeRemoveProperty).toBool()) {
            ChipDblClick(widget);
            // Stops the event here, as the chip behind a label would otherwise open the contact
            // again.
            return true;
        }
        break;
    case QEvent::Enter:
        if (!addChip) PanelMouseEnter(widget);
        break;
    case QEvent::Leave:
        if (!addChip) PanelMouseLeave(widget);
        break;
    default:
        break;
    }
    return QFrame::eventFilter(Watched, Event);
}
