// The detail pane's header: the avatar boxes with the favourite star, the
// card's name box with its links, the tab buttons and the tag strip, the
// notes editors' keys and commits, copying a card value from its caption,
// the page control's reactions and the resize hooks that defer the card's
// arrangement.
#include "modules/contacts/ContactsForm.h"

#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemLinks.h"
#include "core/items/ModuleViews.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/Clipboard.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/contacts/ContEditGrid.h"
#include "modules/contacts/ContactsList.h"
#include "modules/contacts/DateFieldFrame.h"
#include "modules/contacts/MaskedDateEdit.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/foundation/ProgramIcon.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QStyleOptionToolButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QScrollArea>

namespace {

// The name box draws one line, cut with an ellipsis, links without "&".
constexpr int ContHeadNameFormat = DT_SINGLELINE | DT_END_ELLIPSIS;

// The boxes are bare QWidgets without a class of their own: whatever they show or react to comes
// through the event filter, which paints them and hands their mouse events to the methods below.
QWidget* ContHeadPanel(QWidget* Parent, const char* Name) {
    auto* w = new QWidget(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

// The grid of the all-fields page as a table, when it is one.
QTableWidget* ContHeadGrid(QWidget* Grid) {
    return qobject_cast<QTableWidget*>(Grid);
}

// Keeps the current column when moving to Row. A grid without a current cell reports column -1,
// which becomes 0. A row outside 0..rowCount()-1 is ignored, so a notes row that the grid does not
// have changes nothing.
void ContHeadSetGridRow(QWidget* Grid, int Row) {
    QTableWidget* grid = ContHeadGrid(Grid);
    if (!grid || Row < 0 || Row >= grid->rowCount()) return;
    grid->setCurrentCell(Row, std::max(0, grid->currentColumn()));
}

// The grid takes the focus one row above its current row.
void ContHeadGridRowUp(QWidget* Grid) {
    // From row 5 the current row becomes 4. On row 0, or with no current row (-1), the row stays
    // as it is and only the focus moves. Grid itself must not be null, since the focus call below
    // uses it unchecked; the callers ask ContHeadCanFocus first.
    if (QTableWidget* grid = ContHeadGrid(Grid); grid && grid->currentRow() > 0)
        grid->setCurrentCell(grid->currentRow() - 1, std::max(0, grid->currentColumn()));
    Grid->setFocus(Qt::BacktabFocusReason);
}

// Null counts as "cannot take the focus", so callers can try one control after another without
// testing the pointers themselves.
bool ContHeadCanFocus(const QWidget* Control) {
    return Control && Control->isVisible() && Control->isEnabled() && Control->focusPolicy() != Qt::NoFocus;
}

// The favourite star at Rect: filled for a favourite, else the outline.
void ContHeadDrawStar(QPainter& Canvas, const QRect& Rect, bool Favorite, const QColor& Outline) {
    // 40 is the highest index drawn here, so the list needs at least 41 images. ContHeadStarSize
    // makes the same test; the two must stay in step, or the star is drawn in one size and placed,
    // and clicked, in another.
    if (const TImageList* images = MainImageList(TMainImageList::TableIL); images && images->Count() > 40) {
        DrawImageAdaptive(Canvas, images, Favorite ? 40 : 32, Rect.left(), Rect.top());
        return;
    }
    // Without the main window's images (a window of its own): the glyphs.
    Canvas.save();
    QFont f = Canvas.font();
    // The glyph is sized by the height of its place. At least 1, because Qt accepts only pixel
    // sizes above zero.
    f.setPixelSize(std::max(1, Rect.height()));
    Canvas.setFont(f);
    Canvas.setPen(Favorite ? QColor(0xF5, 0xB4, 0x00) : Outline);
    Canvas.drawText(Rect, Qt::AlignCenter, Favorite ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
    Canvas.restore();
}

// Gives the size of the star that ContHeadDrawStar will draw: that of the image list when its
// images are used, else a 16 pixel square scaled to the screen's DPI, which the glyph then fills.
QSize ContHeadStarSize() {
    if (const TImageList* images = MainImageList(TMainImageList::TableIL); images && images->Count() > 40)
        return images->Size();
    return QSize(ScaleByDPI(16), ScaleByDPI(16));
}

// A scratch painter for measuring in a widget's font.
struct TContHeadMeasure {
    explicit TContHeadMeasure(const QFont& Font) : Image(1, 1, QImage::Format_ARGB32), Canvas(&Image) {
        Canvas.setFont(Font);
    }
    // The order of the two members matters. Image is built before Canvas, which paints on it, and
    // is destroyed after it; the other way round the painter would start on an image that does not
    // exist yet and end on one already gone.
    QImage Image;
    QPainter Canvas;
};

} // namespace

// ---- Building ------------------------------------------------------------------------------

void TContactsForm::BuildCardHeader(QWidget* Pane) {
    // Pane must already have a QVBoxLayout. The header and then the tab buttons are appended to
    // it, so the order of the two addWidget calls is their order from top to bottom.
    auto* layout = qobject_cast<QVBoxLayout*>(Pane->layout());
    // The people layout's header: placed by hand (ArrangeCardHeader).
    ContNewPnl = ContHeadPanel(Pane, "ContNewPnl");
    ContNewPnl->setFixedHeight(ScaleByDPI(86));
    ContNewPnl->setAutoFillBackground(true);
    ContNewPnl->setBackgroundRole(QPalette::Base);
    ContNewPnl->installEventFilter(this);
    ContAvaPB = ContHeadPanel(ContNewPnl, "ContAvaPB");
    ContAvaPB->setGeometry(ScaleByDPI(11), ScaleByDPI(11), ScaleByDPI(64), ScaleByDPI(64));
    ContNewNameLbl = ContHeadPanel(ContNewPnl, "ContNewNameLbl");
    ContActionsTB = new QToolBar(ContNewPnl);
    ContActionsTB->setObjectName(QStringLiteral("ContActionsTB"));
    ContActionsTB->setIconSize(QSize(ScaleByDPI(16), ScaleByDPI(16)));
    // The card's e-mail button writes to the shown contact's address.
    SendEmailACI = ContActionsTB->addAction(GetLangStr(247), this, [this] { SendEmailACIClick(); });
    SendEmailACI->setObjectName(QStringLiteral("SendEmailACI"));
    SetTag(SendEmailACI, -247);
    // More: edit and dial.
    MoreACSMI = new QMenu(this);
    MoreACSMI->setObjectName(QStringLiteral("MoreACSMI"));
    MoreACSMI->setTitle(QStringLiteral("..."));
    EditACMI = MoreACSMI->addAction(GetLangStr(222), this, [this] { EditACMIClick(); });
    EditACMI->setObjectName(QStringLiteral("EditACMI"));
    SetTag(EditACMI, -222);
    DialACSMI = MoreACSMI->addMenu(GetLangStr(216));
    DialACSMI->setObjectName(QStringLiteral("DialACSMI"));
    SetTag(DialACSMI, -216);
    connect(DialACSMI, &QMenu::aboutToShow, this, [this] { DialSMIPopup(DialACSMI); });
    ContActionsTB->addAction(MoreACSMI->menuAction());
    MoreACSMI->menuAction()->setIcon(ProgramIcon(QStringLiteral("view-more-symbolic"), QStringLiteral("...")));
    // The toolbar creates the button only when the action is added, so this has to follow
    // addAction. InstantPopup opens the menu on a click anywhere on the button, not just on an
    // arrow part.
    if (auto* more = qobject_cast<QToolButton*>(ContActionsTB->widgetForAction(MoreACSMI->menuAction()))) {
        more->setPopupMode(QToolButton::InstantPopup);
        more->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    for (QWidget* box : {ContAvaPB, ContNewNameLbl}) {
        // Without tracking Qt reports mouse moves only while a button is held, and the name box
        // needs the plain moves for its hand cursor and link hints.
        box->setMouseTracking(true);
        box->installEventFilter(this);
    }
    layout->addWidget(ContNewPnl);

    // The tab buttons (and, in the table layouts, the tag strip beside them).
    ContTabBtnsPnl = ContHeadPanel(Pane, "ContTabBtnsPnl");
    ContTabBtnsPnl->setFixedHeight(ScaleByDPI(36));
    auto* tabs = new QHBoxLayout(ContTabBtnsPnl);
    tabs->setContentsMargins(ScaleByDPI(5), ScaleByDPI(5), ScaleByDPI(5), ScaleByDPI(5));
    tabs->setSpacing(ScaleByDPI(2));
    for (auto [button, name, text] : {std::tuple{&MainTabBtn, "MainTabBtn", 6082},
                                      std::tuple{&AttachmTabBtn, "AttachmTabBtn", 2300},
                                      std::tuple{&ReferencesTabBtn, "ReferencesTabBtn", 243}}) {
        *button = new QToolButton(ContTabBtnsPnl);
        (*button)->setObjectName(QString::fromLatin1(name));
        (*button)->setAutoRaise(true);
        (*button)->setCheckable(true);
        (*button)->setFixedHeight(ScaleByDPI(26));
        (*button)->setFocusPolicy(Qt::NoFocus);
        (*button)->setText(GetLangStr(text));
        (*button)->installEventFilter(this);
        tabs->addWidget(*button);
    }
    // Keeps the buttons at the left. The tag strip created below is a child of the same panel but
    // is not added to this layout, so the layout never moves it.
    tabs->addStretch(1);
    connect(MainTabBtn, &QToolButton::clicked, this, [this] { MainTabBtnClick(); });
    connect(ReferencesTabBtn, &QToolButton::clicked, this, [this] { ReferencesTabBtnClick(); });
    // The layout commands own the attachments button; until then it shows its page.
    connect(AttachmTabBtn, &QToolButton::clicked, this, [this] { AttachmTabBtnClick(); });
    // Placed by setGeometry: UpdateTagsStrip puts it right of ReferencesTabBtn in the table
    // layouts, and PlaceTagsStrip puts it beside the name when its parent is ContNewPnl. Code that
    // depends on the place asks for parentWidget() instead of assuming this first parent.
    ForTagsPnl = ContHeadPanel(ContTabBtnsPnl, "ForTagsPnl");
    ForTagsPnl->setFixedHeight(ScaleByDPI(26));
    auto* tagsLayout = new QHBoxLayout(ForTagsPnl);
    tagsLayout->setContentsMargins(0, 0, 0, 0);
    tagsLayout->setSpacing(0);
    TagsBtn = new QToolButton(ForTagsPnl);
    TagsBtn->setObjectName(QStringLiteral("TagsBtn"));
    GiveButtonIcon(TagsBtn);
    TagsBtn->setAutoRaise(true);
    TagsBtn->setFixedSize(ScaleByDPI(25), ScaleByDPI(25));
    // Like the tab buttons, this one never takes the focus, so a click on it does not by itself
    // pull the focus out of a notes editor.
    TagsBtn->setFocusPolicy(Qt::NoFocus);
    tagsLayout->addWidget(TagsBtn);
    connect(TagsBtn, &QToolButton::clicked, this, [this] { SelectTagsBtnClick(); });
    TagsFrameNew = CreateTagsFrame(ForTagsPnl);
    TagsFrameNew->Widget()->setObjectName(QStringLiteral("TagsFrameNew"));
    tagsLayout->addWidget(TagsFrameNew->Widget(), 1);
    TagsFrameNew->SetOnDelTagClick([this](const QString& Tag) { TagsFrameNewDelTagClick(Tag); });
    TagsFrameNew->SetOnTagsChanged([this] { TagsStripChanged(); });
    layout->addWidget(ContTabBtnsPnl);
    Pane->installEventFilter(this);

    // The avatars' photo menu.
    PhotoPM = new QMenu(this);
    PhotoPM->setObjectName(QStringLiteral("PhotoPM"));
    for (auto [item, name, text] : {std::tuple{&PhotoLoadMI, "PhotoLoadMI", 18},
                                    std::tuple{&PhotoSaveMI, "PhotoSaveMI", 19},
                                    std::tuple{&PhotoClearMI, "PhotoClearMI", 17}}) {
        *item = PhotoPM->addAction(GetLangStr(text));
        (*item)->setObjectName(QString::fromLatin1(name));
        // The Tag keeps the classic caption; the card layout shows others.
        SetTag(*item, text);
    }
    PhotoSaveMI->setEnabled(false);
    connect(PhotoPM, &QMenu::aboutToShow, this, [this] { PhotoPMPopup(); });
    connect(PhotoLoadMI, &QAction::triggered, this, [this] { PhotoLoadMIClick(); });
    connect(PhotoSaveMI, &QAction::triggered, this, [this] { PhotoSaveMIClick(); });
    connect(PhotoClearMI, &QAction::triggered, this, [this] { PhotoClearMIClick(); });
}

void TContactsForm::BuildDetailPages() {
    // Captions of the pages: the tab buttons read them.
    SetTag(AllTS, -6082);
    SetTag(AllNewTS, -6082);
    SetTag(AttachmTS, -2300);
    SetTag(ReferencesTS, -243);
    for (auto [page, text] : {std::pair{AllTS, 6082}, std::pair{AllNewTS, 6082}, std::pair{AttachmTS, 2300},
                              std::pair{ReferencesTS, 243}})
        page->setWindowTitle(GetLangStr(text));
    // Until the flag is set again the main tab button leads to AllTS, see MainTabBtnClick.
    SetPageTabVisible(AllNewTS, false);
    // Every switch of the page ends here, whether it comes from a tab button or from code, so the
    // work tied to showing a page belongs in ContactEditPCChange and not in the button handlers.
    connect(ContactEditPC, &QStackedWidget::currentChanged, this, [this] { ContactEditPCChange(); });
    ContactEditPC->installEventFilter(this);

    // The photo box of the all-fields page.
    ContPhotoPan->setMinimumSize(ScaleByDPI(80), ScaleByDPI(80));
    ContAva2PB->setGeometry(ScaleByDPI(8), ScaleByDPI(8), ScaleByDPI(64), ScaleByDPI(64));
    ContAva2PB->setMouseTracking(true);
    ContAva2PB->installEventFilter(this);

    // The notes editors.
    NotesMem->SetCapitalizeable(true);
    // The notes are many lines whatever the frame's height at a load.
    NotesMem->IsNotesTEF = true;
    NotesMem->OnInputTag = [this](TTagEditFrame* Sender, const QString& Tag) { AddInputTag(Sender, Tag); };
    NotesMem->OnExit = [this](TTagEditFrame*) { NotesMemExit(); };
    NotesMem->RichViewEdit()->installEventFilter(this);
    // setFocus on the frame lands in its inner editor, which is also the object the event filter
    // watches for FocusIn and keys.
    NotesMem->setFocusProxy(NotesMem->RichViewEdit());
    // The item whose notes the editor holds, from the first keystroke on: a
    // focus change that moved the list first still stores into that item.
    connect(NotesMem->RichViewEdit()->document(), &QTextDocument::modificationChanged, this, [this](bool Changed) {
        if (!Changed) return;
        const TContact* item = GetCurrentItem();
        // The signal comes only when the modified state flips, so the first edit after
        // SetModified(false) records the item and later keystrokes leave it alone. 0 means that no
        // item was selected, and NotesMemExit then falls back to the current one.
        FNotesMemItemID = item ? item->idItem() : 0;
    });
    ContNewNotesTEF = new TTagEditFrame(ContNewNotesPan);
    ContNewNotesTEF->setObjectName(QStringLiteral("ContNewNotesTEF"));
    ContNewNotesTEF->IsNotesTEF = true;
    ContNewNotesTEF->OnInputTag = [this](TTagEditFrame* Sender, const QString& Tag) { AddInputTag(Sender, Tag); };
    ContNewNotesTEF->RichViewEdit()->installEventFilter(this);
    ContNewNotesTEF->setFocusProxy(ContNewNotesTEF->RichViewEdit());
    if (ContNewNotesPan->layout()) ContNewNotesPan->layout()->addWidget(ContNewNotesTEF);

    // The attachment list and the related items.
    auto* attachments = new QVBoxLayout(AttachmTS);
    attachments->setContentsMargins(0, 0, 0, 0);
    AttachmFrame1 = new TAttachmFilesFrame(AttachmTS);
    AttachmFrame1->setObjectName(QStringLiteral("AttachmFrame1"));
    attachments->addWidget(AttachmFrame1);
    auto* references = new QVBoxLayout(ReferencesTS);
    references->setContentsMargins(0, 0, 0, 0);
    LinksFrame1 = CreateLinksPanel(ReferencesTS, &FContView->DB());
    if (LinksFrame1) {
        LinksFrame1->PanelWidget()->setObjectName(QStringLiteral("LinksFrame1"));
        references->addWidget(LinksFrame1->PanelWidget());
    }
}

// A page counts as visible until SetPageTabVisible has said otherwise, because a missing property
// reads as an invalid QVariant. Only a null page is reported as not visible without being asked.
bool TContactsForm::PageTabVisible(const QWidget* Page) {
    if (!Page) return false;
    const QVariant visible = Page->property("TabVisible");
    return !visible.isValid() || visible.toBool();
}

// Only records the flag on the page. The button follows at the next UpdateTabButtons, and the
// stacked widget's current page is not changed.
void TContactsForm::SetPageTabVisible(QWidget* Page, bool Visible) {
    if (Page) Page->setProperty("TabVisible", Visible);
}

// ---- The event filter of the pane's controls --------------------------------------------------

bool TContactsForm::DetailPaneEventFilter(QObject* Watched, QEvent* Event) {
    // Events can arrive while the form is still being put together. Until BuildCardHeader has
    // created the header, none of the controls compared below can be relied on, so everything
    // passes through. Further down, returning true keeps an event from its control and false lets
    // the control handle it as well.
    if (!ContNewPnl) return false;
    const QEvent::Type type = Event->type();
    if (Watched == ContAvaPB || Watched == ContAva2PB) {
        auto* box = static_cast<QWidget*>(Watched);
        switch (type) {
        case QEvent::Paint: {
            // A painter may be opened on the widget here because the filter runs inside its paint
            // event. Returning true ends the event, so the box shows exactly what was painted
            // here.
            QPainter canvas(box);
            ContAvaPBPaint(box, canvas);
            return true;
        }
        case QEvent::Enter: ContAvaPBMouseEnter(box); return false;
        case QEvent::Leave: ContAvaPBMouseLeave(box); return false;
        case QEvent::MouseMove: ContAvaPBMouseMove(box); return false;
        case QEvent::MouseButtonRelease: ContAvaPBMouseUp(box, static_cast<QMouseEvent*>(Event)); return true;
        default: return false;
        }
    }
    if (Watched == ContNewNameLbl) {
        switch (type) {
        case QEvent::Paint: {
            QPainter canvas(ContNewNameLbl);
            ContNewNameLblPaint(canvas);
            return true;
        }
        case QEvent::MouseMove:
            ContNewNameLblMouseMove(static_cast<QMouseEvent*>(Event)->position().toPoint());
            return false;
        case QEvent::Leave: HideItemHint(); return false;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
                ContNewNameLblClick(static_cast<QMouseEvent*>(Event)->position().toPoint());
            return false;
        default: return false;
        }
    }
    if (Watched == MainTabBtn || Watched == AttachmTabBtn || Watched == ReferencesTabBtn) {
        auto* button = static_cast<QToolButton*>(Watched);
        if (type == QEvent::Paint) {
            QPainter canvas(button);
            MainTabBtnDrawText(button, canvas);
            return true;
        }
        if (type == QEvent::Enter || type == QEvent::Leave) MainTabBtnMouseEnter(button);
        return false;
    }
    if (NotesMem && Watched == NotesMem->RichViewEdit()) {
        switch (type) {
        case QEvent::FocusIn: NotesMemRichViewEditEnter(); return false;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(Event);
            // Qt normally reports Shift+Tab as Key_Backtab, but it can also arrive as Key_Tab with
            // the Shift modifier. Both leave the notes backwards; a plain Tab goes on to the
            // key-down handler, which lets it through.
            if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier)))
                return NotesMemRichViewEditKeyPress(key);
            return NotesMemRichViewEditKeyDown(key);
        }
        case QEvent::Wheel: {
            const auto* wheel = static_cast<QWheelEvent*>(Event);
            // Wheel down always reaches the editor too, so the text scrolls. Wheel up is kept from
            // the editor only when the grid has taken it over, and a purely horizontal turn (y of
            // 0) is left alone.
            if (wheel->angleDelta().y() < 0) {
                NotesMemRichViewEditMouseWheelDown();
                return false;
            }
            return wheel->angleDelta().y() > 0 && NotesMemRichViewEditMouseWheelUp();
        }
        default: return false;
        }
    }
    if (ContNewNotesTEF && Watched == ContNewNotesTEF->RichViewEdit() && type == QEvent::FocusIn) {
        ContNewNotesTEFRichViewEditEnter();
        return false;
    }
    if (type == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(Event);
        if (Watched == ContNewPnl) {
            // The header has its new size by the time this event arrives. Drawing is frozen first
            // and the controls are moved afterwards, so the steps in between are not painted.
            ContNewPnlCanResize(resize->oldSize().width(), resize->size().width());
            ArrangeCardHeader();
        } else if (Watched == ContNewSB) {
            ContNewSBCanResize(resize->oldSize(), resize->size());
        } else if (Watched == PreviewPnl) {
            PreviewPnlResize();
        } else if (Watched == ContactEditPC) {
            ContactEditPCResize();
        } else if (Watched == ContTabBtnsPnl) {
            // In the people layout the strip is not beside the buttons, and ArrangeCardHeader
            // places it instead.
            if (!PeopleLayout()) UpdateTagsStrip();
        }
    }
    // Captions of card rows are recognised by this dynamic property and not by pointer, as rows
    // come and go with the contact. Set it on QWidgets only, since the cast below relies on that.
    if (type == QEvent::MouseButtonDblClick && Watched->property("CardCaption").toBool()) {
        ContNewNameLblDblClick(static_cast<QWidget*>(Watched));
        return true;
    }
    return false;
}

// ---- Notes editors --------------------------------------------------------------------------

void TContactsForm::NotesMemExit() {
    // Without unsaved typing this returns at once, which is why EditACMIClick and AddInputTag can
    // call it before their own work without asking first.
    if (!NotesMem || !NotesMem->RichViewEdit()->Modified()) return;
    TContact* item = GetCurrentItem();
    // The notes belong to the item they were typed for.
    if (FNotesMemItemID != 0 && (!item || item->idItem() != FNotesMemItemID)) {
        // Example: text typed for item 12, then the list moves to item 15, then the editor loses
        // the focus. The recorded 12 differs from 15, so item 12 is looked up and gets the text.
        // If none of the lists has it any more, item stays null and nothing is written.
        item = nullptr;
        for (TContactList* list : {&FContView->Contacts(), &FGrView->Groups(), FCollAdrs.get()})
            if (auto* found = dynamic_cast<TContact*>(list->FindItem(FNotesMemItemID))) {
                item = found;
                break;
            }
    }
    if (!item || item->GetReadOnly()) return;
    const QString text = NotesMem->GetText();
    // Cleared before storing, so a second commit that arrives meanwhile stops at the first test
    // above. It also re-arms the modificationChanged signal, so the next keystroke records its
    // item afresh.
    NotesMem->RichViewEdit()->SetModified(false);
    FNotesMemItemID = 0;
    // Typing that was undone by hand leaves equal text, and then the item is not written.
    if (text == item->GetNotesHTML()) return;
    if (StoreItemChange(*item, [&] { item->SetNotesHTML(text); })) ContactsVT->viewport()->update();
}

// The common path for changes made from this pane: Change edits the item in memory, Store writes
// it, and an exception from either goes to WriteFailed. Callers refresh their views only on true.
// An empty Change is allowed and just stores the item.
bool TContactsForm::StoreItemChange(TContact& Item, const std::function<void()>& Change) {
    try {
        if (Change) Change();
        Item.Store(false);
    } catch (const std::exception& e) {
        WriteFailed(e);
        return false;
    }
    return true;
}

void TContactsForm::NotesMemRichViewEditEnter() {
    // The grid's current row follows the focus into the notes, so that leaving upwards starts from
    // there: with the notes in row 7, Up on the first line lands in row 6.
    ContHeadSetGridRow(AllSG, FNotesRow);
    NotesMem->RichViewEditEnter();
}

bool TContactsForm::NotesMemRichViewEditKeyDown(QKeyEvent* Event) {
    if (Event->key() != Qt::Key_Up || Event->modifiers() != Qt::NoModifier) return false;
    // Up on the first line goes to the grid's row above.
    QTextCursor cursor = NotesMem->RichViewEdit()->textCursor();
    // textCursor() returns a copy, so this trial move does not shift the caret on screen. If it
    // succeeds there is a line above and the editor handles the key itself; lines made by word
    // wrap count as well.
    if (cursor.movePosition(QTextCursor::Up)) return false;
    if (!ContHeadCanFocus(AllSG)) return false;
    ContHeadGridRowUp(AllSG);
    return true;
}

bool TContactsForm::NotesMemRichViewEditKeyPress(QKeyEvent* /*Event*/) {
    // Shift+Tab leaves the notes backwards.
    if (ContHeadCanFocus(AllSG)) ContHeadGridRowUp(AllSG);
    else if (ContHeadCanFocus(MembershBtn)) MembershBtn->setFocus(Qt::BacktabFocusReason);
    // Handled even when neither the grid nor the button can take the focus. The focus then stays
    // in the notes, and the key does not reach the editor.
    return true;
}

void TContactsForm::NotesMemRichViewEditMouseWheelDown() {
    ContHeadSetGridRow(AllSG, FNotesRow);
}

bool TContactsForm::NotesMemRichViewEditMouseWheelUp() {
    // With the text scrolled down, say to 120, the editor gets the event and scrolls; the grid is
    // only set to the notes row. At 0 there is nothing left to scroll, so the grid takes the focus
    // one row up and the event ends here.
    if (NotesMem->RichViewEdit()->verticalScrollBar()->value() != 0) {
        ContHeadSetGridRow(AllSG, FNotesRow);
        return false;
    }
    // At the top of the notes the wheel goes on in the grid.
    if (!ContHeadCanFocus(AllSG)) return false;
    ContHeadGridRowUp(AllSG);
    return true;
}

void TContactsForm::ContNewNotesTEFRichViewEditEnter() {
    FContNewNotesFocused = true;
    ContNewNotesTEF->RichViewEditEnter();
}

// ---- The name box ------------------------------------------------------------------------------

void TContactsForm::ContNewNameLblPaint(QPainter& Canvas) {
    Canvas.setFont(ContNewNameLbl->font());
    Canvas.setPen(ContNewNameLbl->palette().color(QPalette::WindowText));
    QRect rect = ContNewNameLbl->rect();
    int lines = 1;
    if (ForTagsPnl->isVisible() && ForTagsPnl->parentWidget() == ContNewPnl) {
        // The name ends where the tag strip begins.
        const int room = ForTagsPnl->x() - ContNewNameLbl->x() - ScaleByDPI(5);
        const int dots = Canvas.fontMetrics().horizontalAdvance(QStringLiteral("..."));
        // The box is cut only when the strip really covers part of the text. At 100% scaling, with
        // the box at x 86 and the strip at 300, room is 209: a name 260 wide is cut to 209, one
        // 150 wide keeps the full box. A room too small even for the dots is not used.
        if (room < ContNewNameLbl->width() && room > dots && room < GetNameTextWidth()) {
            rect.setWidth(room);
            lines = 0;
        }
    }
    const QColor background = ContNewPnl->palette().color(QPalette::Base);
    DrawHighlightedTagText(Canvas, FContNewNameLblText, rect, ContHeadNameFormat, FindCB->text(), false, lines, 2,
                           &background);
}

QString TContactsForm::ContNewNameLblLinkAt(const QPoint& Pos) {
    TContact* contact = GetFocusedContact();
    if (!contact) return {};
    // Mouse handlers run outside a paint event, where no painter can be opened on the widget, so a
    // one-pixel image serves for measuring. Font and format must match ContNewNameLblPaint, or the
    // positions found here drift away from the links on screen.
    TContHeadMeasure measure(ContNewNameLbl->font());
    return TagTextURLAt(measure.Canvas, GetDisplayName(contact), ContNewNameLbl->rect(), ContHeadNameFormat, Pos.x(),
                        Pos.y() - 4);
}

void TContactsForm::ContNewNameLblClick(const QPoint& Pos) {
    const QString link = ContNewNameLblLinkAt(Pos);
    if (link.isEmpty()) return;
    if (TContact* contact = GetFocusedContact()) OpenContactLink(*contact, link, {77, 1, 16, 2, 21});
}

void TContactsForm::ContNewNameLblMouseMove(const QPoint& Pos) {
    const QString link = ContNewNameLblLinkAt(Pos);
    ContNewNameLbl->setCursor(link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // An item link of the open database hints the item's text.
    const QString hint = link.isEmpty() ? QString() : GetLinkHintText(link);
    ContNewNameLbl->setProperty("HintText", hint);
    // The cursor above changes even with tooltips switched off; only the hint depends on the
    // setting. Hiding it here also removes the hint of a link the pointer has just left.
    if (hint.isEmpty() || Settings::Options::DisableTooltips) {
        HideItemHint();
        return;
    }
    ShowItemHint(ContNewNameLbl->mapToGlobal(QPoint(Pos.x() + 8, Pos.y() + 16)), hint);
}

void TContactsForm::ContNewNameLblDblClick(QWidget* Caption) {
    TContact* contact = GetFocusedContact();
    // The caption sits directly in its row panel, and the panel's Tag is the id of the field it
    // shows. A caption nested one level deeper would lose its field here.
    QWidget* row = Caption ? Caption->parentWidget() : nullptr;
    if (!contact || !row) return;
    const TContactFieldList& fields = contact->GetList().Fields();
    const TContactField* field = fields.FindField(TagOf(row));
    if (!field) return;
    if (field->GetFieldType() != ftAddress) {
        SetClipboardText(contact->GetFieldByID(field->idField()), true);
        return;
    }
    // An address block as its filled lines, in field order.
    QStringList lines;
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        const TContactField* part = fields.Get(i);
        // The parts of a block are address fields that name it as their parent. The type alone
        // would also match the blocks themselves and the parts of other addresses.
        if (part->GetFieldType() != ftAddress || part->GetidParent() != field->idField()) continue;
        const QString value = contact->GetFieldByID(part->idField());
        if (!value.isEmpty()) lines << value;
    }
    // Parts holding "Main St 1", an empty value and "Springfield" give two lines with no gap,
    // separated by CR LF and without a line end after the last.
    SetClipboardText(lines.join(QStringLiteral("\r\n")), true);
}

// ---- Tab buttons ------------------------------------------------------------------------------

void TContactsForm::MainTabBtnClick() {
    ContactEditPC->setCurrentWidget(PeopleLayout() && PageTabVisible(AllNewTS) ? AllNewTS : AllTS);
    // Needed although a page switch also updates the buttons. When the page is already the current
    // one, no change signal comes, but the click has toggled the checkable button off; this checks
    // it again.
    UpdateTabButtons();
}

void TContactsForm::ReferencesTabBtnClick() {
    ContactEditPC->setCurrentWidget(ReferencesTS);
    UpdateTabButtons();
}

void TContactsForm::MainTabBtnDrawText(QToolButton* Button, QPainter& Canvas) {
    // The flat button's face without its text, then the module caption look.
    QStyleOptionToolButton option;
    option.initFrom(Button);
    option.features = QStyleOptionToolButton::None;
    option.subControls = QStyle::SC_ToolButton;
    option.state |= QStyle::State_AutoRaise;
    if (Button->isDown()) option.state |= QStyle::State_Sunken;
    option.toolButtonStyle = Qt::ToolButtonTextOnly;
    // Draws only the button's panel, pressed or hovered as the state says. The caption has to come
    // after it, or the panel would cover the text.
    Button->style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &Canvas, Button);
    PaintToolbarCaption(Button, Canvas, Button->rect());
}

void TContactsForm::MainTabBtnMouseEnter(QToolButton* Button) {
    // Called for Leave as well as Enter: the face depends on the hover state, so it has to be
    // drawn again both ways.
    Button->update();
}

void TContactsForm::UpdateTabButtons() {
    if (!ContNewPnl || !TopPan) return;
    const QFontMetrics fm(TopPan->font());
    const auto width = [&fm](const QWidget* Page) {
        QString caption = Page->windowTitle();
        // The "&" of a mnemonic takes no room on screen, so it is left out of the measure:
        // "&Files" is measured as "Files", and a text 30 wide gives a button of 50 at 100%
        // scaling. The title itself keeps its "&", as remove works on a copy.
        return fm.horizontalAdvance(caption.remove(u'&')) + ScaleByDPI(20);
    };
    QWidget* active = ContactEditPC->currentWidget();
    // One width serves both main pages, because AllTS and AllNewTS get the same caption in
    // BuildDetailPages.
    MainTabBtn->setFixedWidth(width(AllTS));
    MainTabBtn->setChecked(active == AllTS || active == AllNewTS);
    for (auto [button, page] : {std::pair{AttachmTabBtn, AttachmTS}, std::pair{ReferencesTabBtn, ReferencesTS}}) {
        button->setFixedWidth(width(page));
        button->setText(page->windowTitle());
        // The references button is always shown; the attachments button follows the flag of its
        // page.
        button->setVisible(page == ReferencesTS || PageTabVisible(page));
        button->setChecked(active == page);
    }
}

// ---- Page control --------------------------------------------------------------------------

void TContactsForm::ContactEditPCChange() {
    QWidget* page = ContactEditPC->currentWidget();
    if (page == ReferencesTS) {
        LinksCountTimer->stop();
        if (!FRefsOpening) {
            // Filling the page may change the page again: no second fill.
            FRefsOpening = true;
            // The flag is reset when the block is left, also by an exception from the load. If it
            // stayed set, opening the page later would never fill it again.
            struct TDone {
                bool& Flag;
                ~TDone() { Flag = false; }
            } done{FRefsOpening};
            LoadRelatedItems(0);
        }
    } else if (page == AttachmTS && AttachmFrame1) {
        AttachmFrame1->EnsureRendered();
    }
    UpdateTabButtons();
}

void TContactsForm::ContactEditPCPageChange() {
    UpdateTabButtons();
}

void TContactsForm::ContactEditPCResize() {
    // The grid and its editors live on the all-fields page, so there is nothing to fit while that
    // page is switched off.
    if (!PageTabVisible(AllTS)) return;
    FitGridColumns();
    ArrangeFieldEditors(-1, false);
    AllSG->viewport()->update();
}

void TContactsForm::EditACMIClick() {
    // Pending notes are stored before the editor opens, so it does not start from an item that
    // still lacks them.
    NotesMemExit();
    TContact* item = GetCurrentItem();
    if (!item || item->idItem() == 0) return;
    TContactEditRequest request;
    request.ID = item->idItem();
    request.Group = ItemTypeOfID(item->idItem()) == itContGroup;
    // A group is never marked as collected, even while the collected addresses are the active
    // list.
    request.Collected = !request.Group && IsCollAdrActive();
    // A plain pointer: this form stays the owner of the undo stack.
    request.UndoStack = ContactsUndoStack.get();
    OpenEditor(request);
}

// ---- The avatar boxes ----------------------------------------------------------------------

void TContactsForm::ContAvaPBPaint(QWidget* Box, QPainter& Canvas) {
    const QColor window = Box->palette().color(QPalette::Base);
    // Done before the contact is looked up, so with no contact the box becomes empty instead of
    // keeping the last avatar.
    Canvas.fillRect(Box->rect(), window);
    TContact* contact = GetFocusedContact();
    if (!contact) return;
    const qreal ratio = Box->devicePixelRatioF();
    // The image has the screen's real pixels: a box of 64 at a ratio of 1.5 gets 96 by 96. With
    // the ratio set before painting, DrawAva still works in the box's own 64 by 64 coordinates and
    // the result stays sharp.
    QImage bitmap(Box->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    bitmap.setDevicePixelRatio(ratio);
    bitmap.fill(window);
    {
        QPainter ava(&bitmap);
        ava.setFont(Box->font());
        DrawAva(contact, ava, QRect(QPoint(0, 0), Box->size()), false, FContView.get());
    }
    const bool hover = Box->property("Hover").toBool();
    // The avatar is finished in the image first, so one opacity of about half fades it as a whole
    // towards the background. It goes back to 1 before the star, which stays at full strength.
    Canvas.setOpacity(hover ? 127.0 / 255.0 : 1.0);
    Canvas.drawImage(0, 0, bitmap);
    Canvas.setOpacity(1.0);
    const QSize star = ContHeadStarSize();
    const int shift = ScaleByDPI(3);
    // The star hangs over the top right corner. For a box 64 wide, a star of 16 and a shift of 3,
    // it starts at x 51 and y -3, so 3 pixels are cut off at the top and at the right.
    const QRect place(Box->width() + shift - star.width(), -shift, star.width(), star.height());
    // Both avatar boxes share this one rectangle, so only the box under the pointer may set it.
    // The click test in ContAvaPBMouseUp compares with the place painted last.
    if (hover) FFavIconRect = place;
    if (contact->Favorite() || hover)
        ContHeadDrawStar(Canvas, place, contact->Favorite(), Box->palette().color(QPalette::WindowText));
}

void TContactsForm::ContAvaPBMouseEnter(QWidget* Box) {
    Box->setProperty("Hover", true);
    Box->update();
}

void TContactsForm::ContAvaPBMouseLeave(QWidget* Box) {
    Box->setProperty("Hover", false);
    // An empty rectangle contains no point, so a click cannot hit a star that is no longer
    // offered.
    FFavIconRect = QRect();
    Box->update();
}

void TContactsForm::ContAvaPBMouseMove(QWidget* Box) {
    Box->update();
}

void TContactsForm::ContAvaPBMouseUp(QWidget* Box, QMouseEvent* Event) {
    TContact* contact = GetFocusedContact();
    if (!contact) return;
    const QPoint pos = Event->position().toPoint();
    if (Box->property("Hover").toBool() && FFavIconRect.contains(pos)) {
        // The star: a contact the login may not write keeps it.
        if (!SetContactsFavorite({contact}, !contact->Favorite())) return;
        // In the favourites view the change can decide whether the contact belongs in the list, so
        // the list is loaded again. Elsewhere it is enough to redraw the contact's row and the two
        // avatar boxes.
        if (IsFavoritesActive()) {
            LoadContacts(QString(), false);
        } else {
            FContactsModel->RowChanged(FContactsModel->RowOfID(contact->idItem()));
            ContAvaPB->update();
            ContAva2PB->update();
        }
        GroupsVT->viewport()->update();
        return;
    }
    // With a picture any mouse button opens the photo menu. Without one there is only a picture to
    // choose, and the left button goes straight to loading it.
    if (contact->HasPicture()) {
        PhotoPM->popup(Box->mapToGlobal(pos));
        return;
    }
    if (Event->button() == Qt::LeftButton) PhotoLoadMIClick();
}

// ---- The tag strip -------------------------------------------------------------------------

void TContactsForm::UpdateTagsStrip() {
    TContact* item = GetCurrentItem();
    ForTagsPnl->setVisible(item != nullptr);
    // The strip's own visibility is already set above; placing and filling it can wait while the
    // form is hidden.
    if (!item || !isVisible()) return;
    if (PeopleLayout()) {
        if (ContNewPnl->isVisible()) PlaceTagsStrip();
        return;
    }
    const bool readOnly = item->GetReadOnly();
    {
        // The buttons' panel draws once when the strip is in place.
        ContTabBtnsPnl->setUpdatesEnabled(false);
        TagsBtn->setVisible(!readOnly);
        // QRect::right() is the last pixel inside, hence the + 1. With the button at 200 and 80
        // wide, right() is 279 and the strip starts at 285. In a panel 600 wide that leaves 600 -
        // 285 - 10 = 305 for it.
        const int left = ReferencesTabBtn->geometry().right() + 1 + ScaleByDPI(5);
        ForTagsPnl->setGeometry(left, ScaleByDPI(5), std::max(0, ContTabBtnsPnl->width() - left - ScaleByDPI(10)),
                                ForTagsPnl->height());
        ContTabBtnsPnl->setUpdatesEnabled(true);
    }
    ForTagsPnl->raise();
    // Comes last, when the strip has its final geometry, as the tags have to fit into that width.
    TagsFrameNew->UpdateTags(item, readOnly, ContTabBtnsPnl, true);
}

int TContactsForm::GetNameTextWidth() {
    // A header this narrow, or an empty name, counts as a name of no width. PlaceTagsStrip then
    // starts the strip close to the name's left edge, and the name is not cut for its sake.
    if (ContNewPnl->width() <= ScaleByDPI(150) || FContNewNameLblText.isEmpty()) return 0;
    TContHeadMeasure measure(ContNewNameLbl->font());
    return DrawTagText(measure.Canvas, FContNewNameLblText, ContNewNameLbl->rect(), ContHeadNameFormat | DT_CALCRECT);
}

void TContactsForm::PlaceTagsStrip() {
    TContact* item = GetCurrentItem();
    if (!item) return;
    const bool readOnly = item->GetReadOnly();
    TagsBtn->setVisible(!readOnly);
    QWidget* parent = ForTagsPnl->parentWidget();
    const int nameLeft = ContNewNameLbl->x();
    // Example at 100% scaling: a header 586 wide with the name at 86 gives W = 500. For tags
    // needing 200, a name 120 wide leaves 375, so they follow it at D = 125. A name 400 wide
    // leaves only 95, so D becomes 300 and the strip starts at x 386, over the name's end.
    const int W = parent->width() - nameLeft;
    const int A = GetNameTextWidth();
    const int B = ScaleByDPI(5);
    // The need is the tags, the button unless the item is read-only, and a margin of 10. It is
    // capped at half of W: 435 in a W of 500 counts as 250.
    const int E = std::min(W / 2, TagsFrameNew->FullWidth(item->GetTags(), readOnly) +
                                      (readOnly ? 0 : TagsBtn->width()) + ScaleByDPI(10));
    // Tags that do not fit right of the name take the room they need, up
    // to half the header, but never less than 40 from the name's left.
    const int D = W - B - A < E ? std::max(W - E, ScaleByDPI(40)) : A + B;
    const int oldLeft = ForTagsPnl->x();
    // The strip stands on the name box's lower edge, 3 above it, and ends 10 before the header's
    // right side. The width is never negative, however narrow the header gets.
    ForTagsPnl->setGeometry(nameLeft + D, ContNewNameLbl->geometry().bottom() + 1 - ForTagsPnl->height() - ScaleByDPI(3),
                            std::max(0, parent->width() - D - nameLeft - ScaleByDPI(10)), ForTagsPnl->height());
    ForTagsPnl->raise();
    // The painted name ends where the strip begins, so a strip that has moved needs the name drawn
    // again.
    if (ForTagsPnl->x() != oldLeft) ContNewNameLbl->update();
    // The tags are filled again only when KeepTags reports that what is shown cannot stay, and the
    // result is checked once more. Two rounds at most, so a strip that never settles cannot loop
    // here.
    for (int attempt = 0; attempt < 2 && !TagsFrameNew->KeepTags(item, readOnly, ContNewPnl); ++attempt)
        TagsFrameNew->UpdateTags(item, readOnly, ContNewPnl, true);
}

void TContactsForm::ArrangeCardHeader() {
    const int width = ContNewPnl->width();
    // The avatar's 11 margin, its 64 width and another 11 after it make the 86 where the name
    // starts.
    const int left = ScaleByDPI(86);
    ContAvaPB->setGeometry(ScaleByDPI(11), ScaleByDPI(11), ScaleByDPI(64), ScaleByDPI(64));
    ContNewNameLbl->setGeometry(left, ScaleByDPI(10), std::max(0, width - left - ScaleByDPI(10)), ScaleByDPI(34));
    const QSize actions = ContActionsTB->sizeHint();
    ContActionsTB->setGeometry(left - ScaleByDPI(4), ContNewNameLbl->geometry().bottom() + ScaleByDPI(4),
                               std::min(actions.width(), std::max(0, width - left)), actions.height());
    // Has to be last: PlaceTagsStrip reads the name box's geometry set above.
    if (PeopleLayout() && ForTagsPnl->parentWidget() == ContNewPnl && ContNewPnl->isVisible()) PlaceTagsStrip();
}

// ---- Tags from the pane -------------------------------------------------------------------

void TContactsForm::AddInputTag(QObject* /*Sender*/, const QString& TagName) {
    TContact* item = GetCurrentItem();
    if (!item || TagName.trimmed().isEmpty() || item->GetReadOnly()) return;
    // The notes typed so far are stored before the tag, so the item is written with both and the
    // pending text is not left behind.
    NotesMemExit();
    if (!StoreItemChange(*item, [&] { item->AddTag(TagName); })) return;
    ContactsVT->viewport()->update();
    UpdateTagsStrip();
}

void TContactsForm::SelectTagsBtnClick() {
    TContact* item = GetCurrentItem();
    if (!item || item->GetReadOnly()) return;
    TagsFrameNew->ClearSelection();
    try {
        // False means there is nothing to refresh. An exception counts as a failed write and is
        // reported in the same way as in StoreItemChange.
        if (!CallEditItemTags(this, QCursor::pos(), *item, true)) return;
    } catch (const std::exception& e) {
        WriteFailed(e);
        return;
    }
    // The item may not be in the list shown, and then there is no row to redraw. The strip is
    // refreshed either way.
    if (const int row = FContactsModel->RowOfID(item->idItem()); row >= 0) FContactsModel->RowChanged(row);
    UpdateTagsStrip();
}

void TContactsForm::TagsFrameNewDelTagClick(const QString& Tag) {
    TContact* item = GetCurrentItem();
    if (!item || item->GetReadOnly()) return;
    if (StoreItemChange(*item, [&] { item->RemoveTag(Tag); })) LoadContacts(QString(), false);
}

// ---- Card rows ---------------------------------------------------------------------------

void TContactsForm::StoreCardDateReminders() {
    // The rows must show the focused contact when they are read. While the card is being filled
    // they can still hold values of another one, and with a different page in front they are not
    // the editors in use.
    if (ContactEditPC->currentWidget() != AllNewTS || !AllNewTS->isVisible() || FUpdatingContact) return;
    TContact* contact = GetFocusedContact();
    if (!contact) return;
    const TContactFieldList& fields = contact->GetList().Fields();
    for (QObject* child : ContNewAdditPan->children()) {
        auto* row = qobject_cast<QWidget*>(child);
        if (!row) continue;
        const TContactField* field = fields.FindField(TagOf(row));
        if (!field || field->GetFieldType() != ftDate) continue;
        auto* frame = FindChildOfKind<TDateFieldFrame>(row);
        // Only the row's own line edit is wanted. A search through all levels could return one
        // that lies inside the date frame.
        auto* edit = row->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
        if (frame && edit) frame->Store(StrToContactDate(edit->text()));
    }
}

void TContactsForm::FreeRowPanels(QWidget* Panel) {
    if (!Panel) return;
    // Works on a copy, because each delete below removes the widget from the panel's live list of
    // children.
    const QObjectList children = Panel->children();
    // The row panels go, last first; headings and other controls stay.
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        auto* w = qobject_cast<QWidget*>(children[i]);
        // Compares the exact class, since a cast would also match every subclass, such as labels
        // and buttons. A row panel therefore has to be a plain QWidget to be removed here, and any
        // other plain QWidget placed in Panel goes with the rows.
        if (w && w->metaObject() == &QWidget::staticMetaObject && !w->isWindow()) delete w;
    }
}

// ---- Resize hooks -------------------------------------------------------------------------

void TContactsForm::ContNewSBCanResize(const QSize& OldSize, const QSize& NewSize) {
    // The timer shows the bar again and arranges the card after the last
    // change, also when freezing failed.
    struct TRestart {
        // The destructor runs on every way out, including the early return below and an exception.
        // Starting a running QTimer begins its wait anew, so while sizes keep changing the timeout
        // is put off again and again.
        QTimer* Timer;
        ~TRestart() { Timer->start(); }
    } restart{RedrawTimer};
    if (OldSize == NewSize) return;
    FreezeCard();
    HideCardScrollBar();
}

void TContactsForm::ContNewPnlCanResize(int OldWidth, int NewWidth) {
    if (OldWidth != NewWidth) {
        FContNewHdrResized = true;
        if (!FContNewHdrFrozen && ContNewPnl->isVisible()) {
            // Only the first change of a series freezes the header; until the flag is cleared,
            // later ones just push the timer back. Hidden children are passed over, so their
            // update state stays as it was.
            FContNewHdrFrozen = true;
            FContNewHdrWidth = ContNewPnl->width();
            // The header's controls draw again once the card is arranged.
            for (QObject* child : ContNewPnl->children())
                if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisible()) w->setUpdatesEnabled(false);
        }
    }
    // Started for every resize, also when only the height differs and nothing was frozen.
    RedrawTimer->start();
}

void TContactsForm::PreviewPnlResize() {
    // Only the table layouts need this; in the people layout the header's own resize places the
    // strip.
    if (!PeopleLayout()) UpdateTagsStrip();
}
