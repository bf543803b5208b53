// The contact editor's header (avatar with the favourite star, name, tags),
// its tab buttons, the status and write protection with the lock they give
// the editor, the photo commands, tags, direct print, stepping to the next
// contact, delete and restore, the notes keys and the field commands.
#include "modules/contacts/ContEditDlg.h"

#include "modules/contacts/ContEditGrid.h"
#include "modules/contacts/ContactPhoto.h"
#include "modules/contacts/ContactsForm.h"
#include "modules/contacts/DateFieldFrame.h"
#include "modules/contacts/FieldFrame.h"
#include "modules/contacts/MaskedDateEdit.h"

#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemLinks.h"
#include "core/items/ModuleViews.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"
#include "core/utils/ShellServices.h"
#include "core/utils/TagsList.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/ControlHelpers.h"
#include "ui/foundation/ItemStatusBox.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <set>

namespace {

// The data of the choose-users entry of the status list.
constexpr int ContUsersEntry = 100;

IMainWindow* HeaderMainForm() {
    return ShellMainWindow();
}

// Paints the entries of the status list with the colours of the box itself instead of those in the
// style option. The box is also the Qt parent, so the delegate is deleted together with it and
// FBox can't outlive its target.
class TStatusItemDelegate : public QStyledItemDelegate {
public:
    explicit TStatusItemDelegate(QComboBox* Box) : QStyledItemDelegate(Box), FBox(Box) {}

    // Draws background, text and, for the selected entry, a darker frame. The one painter serves
    // all the entries of the list, so pen changes are undone by the save and restore pair.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QPalette pal = FBox->palette();
        Painter->save();
        Painter->fillRect(Option.rect, Option.state & QStyle::State_Selected ? pal.color(QPalette::Highlight)
                                                                              : pal.color(QPalette::Base));
        Painter->setPen(StatusItemTextColor(*FBox, Option.state & QStyle::State_Selected));
        const int height = Option.fontMetrics.height();
        // Centres the text by hand. QRect::bottom() is top plus height minus one, hence the + 1.
        // With a row from 19 to 37 and a font height of 13 the result is (19 + 37 + 1 - 13) / 2 =
        // 22, three pixels below the top of the row.
        const QRect text(6, (Option.rect.top() + Option.rect.bottom() + 1 - height) / 2, Option.rect.width(), height);
        Painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          Index.data(Qt::DisplayRole).toString());
        if (Option.state & QStyle::State_Selected) {
            Painter->setPen(pal.color(QPalette::Highlight).darker(130));
            Painter->drawRect(Option.rect.adjusted(0, 0, -1, -1));
        }
        Painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        // Rows get at least 19 scaled pixels, and a larger font still makes them higher.
        size.setHeight(std::max(size.height(), ScaleByDPI(19)));
        return size;
    }

private:
    QComboBox* FBox;
};

} // namespace

QColor StatusItemTextColor(const QComboBox& Box, bool Selected) {
    const QPalette pal = Box.palette();
    // The disabled state wins over the selection, so an entry of a locked box stays grey even when
    // it is the highlighted one.
    if (!Box.isEnabled()) return pal.color(QPalette::Disabled, QPalette::Text);
    return Selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
}

QAbstractItemDelegate* NewStatusItemDelegate(QComboBox* Box) {
    return new TStatusItemDelegate(Box);
}

// ---- wiring --------------------------------------------------------------------------------------

void TContEditDialog::SetUpHeader() {
    ContAvaPB->installEventFilter(this);
    // Without mouse tracking Qt sends move events just while a button is held. The link cursor and
    // the hint over the name need moves from a bare hover.
    ContAvaPB->setMouseTracking(true);
    ContNewNameLbl->installEventFilter(this);
    ContNewNameLbl->setMouseTracking(true);
    // The tags panel is placed by LayoutTagsPanel, not by the header's row.
    if (ContNewPnl->layout()) ContNewPnl->layout()->removeWidget(ForTagsPnl);
    TagsFrameNew = CreateTagsFrame(ForTagsPnl);
    if (QWidget* strip = TagsFrameNew->Widget()) {
        strip->setObjectName(QStringLiteral("TagsFrameNew"));
        ForTagsPnl->layout()->addWidget(strip);
    }
    // A click on a tag's delete mark is routed back here, because the contact's tag list is
    // changed by the dialog and the strip is then laid out again from it.
    TagsFrameNew->SetOnDelTagClick([this](const QString& Tag) { RemoveContactTag(Tag); });
    TagsFrameNew->SetOnTagsChanged([this] { TagsChanged(); });
    StatusCB->setItemDelegate(NewStatusItemDelegate(StatusCB));
    // The activated signal comes from a choice by the user and not from setting the index in code.
    // Filling the list or showing the stored status therefore doesn't mark the contact as
    // modified.
    connect(StatusCB, &QComboBox::activated, this, [this](int Index) { StatusCBSelect(Index); });
    connect(PhotoPM, &QMenu::aboutToShow, this, [this] { PhotoPMPopup(); });
    connect(PhotoLoadMI, &QAction::triggered, this, [this] { PhotoLoadMIClick(); });
    connect(PhotoSaveMI, &QAction::triggered, this, [this] { PhotoSaveMIClick(); });
    connect(PhotoClearMI, &QAction::triggered, this, [this] { PhotoClearMIClick(); });
    PhotoPM->setDefaultAction(PhotoLoadMI);
    connect(SelectTagsAC, &QAction::triggered, this, [this] { SelectTagsACExecute(); });
    connect(Favorite, &QAction::triggered, this, [this] { FavoriteExecute(); });
    connect(QuickPrint, &QAction::triggered, this, [this] { QuickPrintExecute(); });
    connect(ViewNext, &QAction::triggered, this, [this] { ViewNextExecute(true); });
    connect(ViewPrev, &QAction::triggered, this, [this] { ViewNextExecute(false); });
    connect(AddField, &QAction::triggered, this, [this] { AddFieldBtnClick(); });
    connect(AddFieldBtn, &QAction::triggered, this, [this] { AddFieldBtnClick(); });
    connect(EditFields, &QAction::triggered, this, [this] { EditFieldsBtnClick(); });
    connect(EditFieldBtn, &QAction::triggered, this, [this] { EditFieldsBtnClick(); });
    // The state and caption of the edit command depend on the current page and grid row, which
    // change without a signal to these actions, so they are worked out when the menu opens.
    connect(FieldsMoreTBSMI, &QMenu::aboutToShow, this, [this] {
        AddFieldUpdate();
        EditFieldsUpdate();
    });
    NotesMem->RichViewEdit()->installEventFilter(this);
    MembershAllBtn->installEventFilter(this);
    OKBtn->installEventFilter(this);
    // The page area is painted in the window colour.
    QPalette pal = ContactEditPC->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    ContactEditPC->setPalette(pal);
    ContactEditPC->setAutoFillBackground(true);
}

// Returns true for an event that is finished here and false for one the widget should still
// handle. The paint events of the avatar button and the name label are consumed, so the painting
// done here replaces their own.
bool TContEditDialog::HeaderEventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    if (Watched == ContAvaPB) {
        switch (type) {
        case QEvent::Paint: ContAvaPBPaint(); return true;
        case QEvent::Enter:
            // The property is the hover flag that ContAvaPBPaint reads, 1 while the mouse is over
            // the button. The explicit update makes the star and the dimming appear and vanish at
            // once.
            ContAvaPB->setProperty("tag", 1);
            ContAvaPB->update();
            return false;
        case QEvent::Leave:
            ContAvaPB->setProperty("tag", 0);
            ContAvaPB->update();
            return false;
        case QEvent::MouseButtonRelease: ContAvaPBMouseUp(static_cast<QMouseEvent*>(Event)); return true;
        default: return false;
        }
    }
    if (Watched == ContNewNameLbl) {
        if (type == QEvent::Paint) {
            ContNewNameLblPaint();
            return true;
        }
        if (type == QEvent::MouseMove) ContNewNameLblMouseMove(static_cast<QMouseEvent*>(Event)->position().toPoint());
        if (type == QEvent::Leave) HideItemHint();
        return false;
    }
    if (Watched == NotesMem->RichViewEdit()) {
        if (type == QEvent::FocusIn) NotesMemRichViewEditEnter();
        // The key handler's answer is passed on: true swallows the key, false leaves it to the
        // text editor.
        if (type == QEvent::KeyPress) return NotesMemRichViewEditKeyPress(static_cast<QKeyEvent*>(Event));
        return false;
    }
    if ((Watched == MembershAllBtn || Watched == OKBtn) && type == QEvent::KeyPress) {
        // The Tab keys of these two buttons lead into and out of the notes.
        auto* key = static_cast<QKeyEvent*>(Event);
        const int count = PersonalSG->rowCount();
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            // On the page with all fields the last grid row belongs to the notes, so Tab selects
            // that row; with 6 rows this is cell 5, 1. On the other pages, or with an empty grid,
            // the notes editor gets the focus directly.
            if (ContactEditPC->currentWidget() == AllFieldsTS && count > 0) PersonalSG->setCurrentCell(count - 1, 1);
            else NotesMem->RichViewEdit()->setFocus(Qt::TabFocusReason);
            return true;
        }
        // Qt reports Shift+Tab as Key_Backtab, not as Key_Tab with a modifier, so the backward
        // direction has a test of its own.
        if (key->key() == Qt::Key_Backtab) {
            if (Watched == MembershAllBtn) {
                PersonalSG->setFocus(Qt::BacktabFocusReason);
                return true;
            }
            if (count > 1) PersonalSG->setCurrentCell(count - 2, 1);
            if (MembershBtn->isVisible() && MembershBtn->isEnabled() && ContactEditPC->currentWidget() == PersonalTS)
                MembershBtn->setFocus(Qt::BacktabFocusReason);
            if (count > 0 && ContactEditPC->currentWidget() == AllFieldsTS) PersonalSG->setCurrentCell(count - 1, 1);
            else NotesMem->RichViewEdit()->setFocus(Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

// The base class handles the event first and its answer is returned unchanged; what follows are
// side effects of the first paint and of activation.
bool TContEditDialog::event(QEvent* Event) {
    const bool result = TAppWindowForm::event(Event);
    if (Event->type() == QEvent::Paint && !FPainted) {
        // The header's tags are laid out once the window has real sizes.
        FPainted = true;
        // FPainted is already set here because both ContAvaPBPaint and LayoutTagsPanel return
        // early without it. The avatar drawn before this point shows just its background and needs
        // another paint.
        ContAvaPB->update();
        LayoutTagsPanel();
    }
    if (Event->type() == QEvent::WindowActivate) {
        // Lists, fields and rights may have changed while another window was active, so the
        // commands that depend on them are checked again on return.
        ViewNextUpdate();
        SelectTagsACUpdate();
        AddFieldUpdate();
        EditFieldsUpdate();
    }
    return result;
}

void TContEditDialog::changeEvent(QEvent* Event) {
    // Catches the step into the maximized state and not every state change of a window that
    // already is maximized. The flag is set before the base class sees the event, so code run from
    // there finds it.
    if (Event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized) &&
        !(static_cast<QWindowStateChangeEvent*>(Event)->oldState() & Qt::WindowMaximized))
        FMaximizing = true;
    TAppWindowForm::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() && FFirstFocus) {
        // Taking the pointer out with exchange makes this a one-time step, so later activations
        // leave the focus alone. QPointer turns null if the widget is destroyed before the timer
        // runs.
        QPointer<QWidget> first = std::exchange(FFirstFocus, nullptr);
        // Once the window shows: the keyboard goes to the first field
        // unless the user already put it into one.
        QTimer::singleShot(0, this, [this, first] {
            // A focused tool button doesn't count as a field the user has chosen, so the first
            // field may still take the keyboard from it.
            QWidget* now = focusWidget();
            if (first && first->isVisible() && first->isEnabled() && (!now || qobject_cast<QToolButton*>(now)))
                first->setFocus(Qt::ActiveWindowFocusReason);
        });
    }
}

// ---- status and lock ---------------------------------------------------------------------------

bool TContEditDialog::NetworkLocked() const {
    // This lock comes from the contact's network rights and stays in force whatever the check box
    // shows.
    return FContact && FContact->GetNetworkReadOnly();
}

bool TContEditDialog::IsLocked() const {
    // The check box locks the editor just outside a network database. With a network database, the
    // box ticked and a writable contact, the result is (true && false) || false, so not locked.
    // The photo, tag and field commands test the box directly and follow it in both cases.
    return (ReadOnlyCB->isChecked() && !(FDB && FDB->NetworkDB())) || NetworkLocked();
}

void TContEditDialog::FillStatusItems() {
    if (FContact && FDB) FillEditorStatus(*StatusCB, *ReadOnlyCB, *FDB, *FContact, ContUsersEntry);
}

void TContEditDialog::ShowStatus() {
    ShowEditorStatus(*StatusCB, *FContact);
}

void TContEditDialog::StatusCBSelect(int Index) {
    if (!FContact) return;
    const int entry = StatusCB->itemData(Index).toInt();
    if (entry == ContUsersEntry) {
        // After a cancelled or unchanged choice the list shows the contact's
        // status again and its masks stay; the custom entry's remembered
        // readers are applied only when the user picks that entry itself.
        StatusCBClick();
        return;
    }
    // Picking the custom entry applies the read mask remembered for new items. The other entries
    // leave the contact's masks alone here and just mark the dialog as changed.
    if (entry == isCustom) {
        quint64 read = 0, write = 0;
        FDB->GetNewItemAccess(read, write);
        FContact->SetAccess(read);
    }
    FModified = true;
}

void TContEditDialog::StatusCBClick() {
    // The mask is both input and output of the dialog: it starts with the contact's readers and
    // comes back with the chosen ones. A hook in the services, if set, replaces the standard
    // dialog.
    qint64 mask = qint64(FContact->Access());
    TContEditServices& services = ContEditServices();
    const bool confirmed = services.SelectUsers ? services.SelectUsers(this, mask) : SelectUsers(this, mask);
    if (confirmed && quint64(mask) != FContact->Access()) {
        quint64 read = 0, write = 0;
        // The remembered pair is read first so that its write half can be passed back unchanged.
        // With 3 and 1 remembered and 5 chosen, 5 and 1 are stored.
        FDB->GetNewItemAccess(read, write);
        FDB->SetNewItemAccess(quint64(mask), write);
        FContact->SetAccess(quint64(mask));
        FillItemStatusBox(*StatusCB, *FDB, true, FContact->GetNetworkReadOnly(), ContUsersEntry);
        FModified = true;
    }
    ShowStatus();
}

// Brings the whole editor in line with the current lock: buttons, status, frame editors, grid
// cells and attachments. It reads the lock fresh, so it can run again at any time, but each run
// with a contact ends with FModified set, whether or not the box has changed.
void TContEditDialog::ReadOnlyCBClick() {
    if (!FContact) return;
    const bool locked = IsLocked() || FHistory;
    DeleteBtn->setEnabled(FContact->GetIsStored() && !locked && !FHistory);
    NotesMem->RichViewEdit()->setReadOnly(locked);
    StatusCB->setEnabled(!locked);
    MembershAllBtn->setEnabled(!locked);
    MembershBtn->setEnabled(!locked);
    // The last frame is left out: with five frames the loop covers 0 to 3. Adding one on the left
    // instead of subtracting on the right keeps an unsigned size of zero from wrapping around.
    for (size_t i = 0; i + 1 < FFieldFrames.size(); ++i) {
        TFieldFrame* frame = FFieldFrames[i];
        // The frame is switched on as a whole first, because a Qt child can't be enabled inside a
        // disabled parent. Text editors then become read-only but stay enabled, so their text can
        // still be selected and copied; other editors are disabled.
        EnableControls(frame, true, 1000);
        for (int k = 0; k < frame->FieldsCount(); ++k) {
            QWidget* editor = frame->GetFields(k)->EditControl;
            // Hidden entries have no editor. The membership panel is left as it is, since the
            // membership buttons were set above.
            if (!editor || editor == MembershPan) continue;
            if (auto* rich = dynamic_cast<TTagEditFrame*>(editor)) {
                rich->RichViewEdit()->setReadOnly(locked);
                rich->setEnabled(true);
            } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
                edit->setReadOnly(locked);
                edit->setEnabled(true);
            } else if (qobject_cast<QCheckBox*>(editor) || qobject_cast<QComboBox*>(editor) ||
                       qobject_cast<QLabel*>(editor)) {
                editor->setEnabled(!locked);
            } else {
                EnableControls(editor, !locked, 1000);
                if (!locked)
                    if (auto* date = FindChildOfKind<TDateFieldFrame>(editor))
                        if (auto* text = FindChildOfKind<TMaskedDateEdit>(editor)) date->SetTextDate(text->DateText());
            }
        }
        frame->AddFieldBTN->setEnabled(!locked);
    }
    const int row = PersonalSG->currentRow();
    const TContactField* field = GridField(row);
    // In-place editing in the grid is allowed for date and phone rows of an unlocked contact. The
    // current row may have no field at all, hence the null test.
    SetGridEditing(PersonalSG,
                   !locked && field && (field->GetFieldType() == ftDate || field->GetFieldType() == ftPhone), false);
    PersonalSG->EditorReadOnly = ReadOnlyCB->isChecked();
    // The last two rows of the grid are not field rows, so with 10 rows the buttons can appear on
    // rows 0 to 7. They also stay hidden while the row is scrolled out of view.
    FieldsBtnPan->setVisible(!locked && row >= 0 && row < PersonalSG->rowCount() - 2 && PersonalSG->IsRowOnScreen(row));
    for (int r = 0; r < PersonalSG->rowCount() - 2; ++r) {
        QWidget* object = PersonalSG->Object(r);
        // Tool buttons and nested grids keep their state. Rich text cells are handled further down
        // through their read-only flag, which keeps their text selectable.
        if (!object || qobject_cast<QToolButton*>(object) || dynamic_cast<TContGrid*>(object) ||
            dynamic_cast<TTagEditFrame*>(object))
            continue;
        EnableControls(object, !locked, 1000);
        if (!locked)
            if (auto* date = dynamic_cast<TDateFieldFrame*>(object)) date->SetTextDate(PersonalSG->Cell(1, r));
    }
    PersonalSG->viewport()->update();
    // The check box is tested besides the lock because IsLocked ignores it on a network database;
    // without it the rich text cells would stay writable there with the box ticked.
    if (auto* rich = dynamic_cast<TTagEditFrame*>(PersonalSG->Object(row)))
        rich->RichViewEdit()->setReadOnly(locked || ReadOnlyCB->isChecked());
    for (int r = 0; r < PersonalSG->rowCount() - 1; ++r)
        if (auto* rich = dynamic_cast<TTagEditFrame*>(PersonalSG->Object(r)))
            rich->RichViewEdit()->setReadOnly(locked || ReadOnlyCB->isChecked());
    // While a contact is being loaded the attachment lists are left alone. Later runs reload both,
    // so that they take over the new lock.
    if (!FLoading) {
        AttachmFilesFrame1->Load(*FContact, locked, false);
        AttachmFilesFrame2->Load(*FContact, locked, false);
    }
    // Only the history view turns OK off. A locked contact keeps the button, so that a change to
    // the lock itself can be confirmed. Saving and starting a new contact is also ruled out in a
    // modal window.
    OKBtn->setEnabled(!FHistory);
    SaveAndNewBtn->setEnabled(!FHistory && !FModal);
    SelectTagsACUpdate();
    AddFieldUpdate();
    EditFieldsUpdate();
    LayoutTagsPanel();
    FModified = true;
}

// ---- header -----------------------------------------------------------------------------------

void TContEditDialog::ContAvaPBPaint() {
    QPainter painter(ContAvaPB);
    painter.fillRect(ContAvaPB->rect(), palette().color(QPalette::Base));
    // The background is filled before this exit because the event filter swallows the button's own
    // painting; returning earlier would leave the area undrawn.
    if (!FPainted || !FShowed || !FContact) return;
    // The avatar goes into an off-screen image so that the hover opacity applies to it as a whole.
    // The image is sized in device pixels, for example 72 by 72 for a 48 by 48 button at a ratio
    // of 1.5, and setting the same ratio on it keeps the drawing coordinates logical.
    QImage image(ContAvaPB->size() * ContAvaPB->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ContAvaPB->devicePixelRatioF());
    image.fill(palette().color(QPalette::Base));
    {
        QPainter canvas(&image);
        canvas.setRenderHint(QPainter::Antialiasing);
        const QString name = ComposeDisplayName(FTempContact, false);
        const QRect box(QPoint(0, 0), ContAvaPB->size());
        // Three cases: neither name nor picture gives the drawing for no contact, a picture is
        // taken from FContact, and a name alone is drawn from FTempContact, the same source as the
        // name label.
        if (name.isEmpty() && !FContact->HasPicture()) TContactsForm::DrawAva(nullptr, canvas, box, false, FView.get());
        else if (FContact->HasPicture()) TContactsForm::DrawAva(FContact, canvas, box, true, FView.get());
        else TContactsForm::DrawAva(FTempContact, canvas, box, false, FView.get());
    }
    const bool hover = ContAvaPB->property("tag").toInt() == 1;
    painter.setOpacity(hover ? 127.0 / 255.0 : 1.0);
    painter.drawImage(0, 0, image);
    painter.setOpacity(1.0);
    const int size = ScaleByDPI(16);
    const int shift = ScaleByDPI(3);
    // The click area of the star is recorded while the mouse is over the button and stays empty
    // until the first hover. At a scale of 100 percent and a width of 64 it starts at x = 64 - 16
    // + 3 = 51 and y = -3, so the star hangs slightly over the top right corner.
    if (hover) FFavIconRect = QRect(ContAvaPB->width() - size + shift, -shift, size, size);
    if (FContact->Favorite() || hover) {
        QFont f = painter.font();
        f.setPixelSize(size);
        painter.setFont(f);
        painter.setPen(FContact->Favorite() ? QColor(0xF5, 0xB4, 0x00) : palette().color(QPalette::Text));
        painter.drawText(QRect(ContAvaPB->width() - size + shift, -shift, size, size), Qt::AlignCenter,
                         FContact->Favorite() ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
    }
}

void TContEditDialog::ContAvaPBMouseUp(QMouseEvent* Event) {
    if (!FContact) return;
    const QPoint pos = Event->position().toPoint();
    // The star comes first because it lies over the avatar, where any click would otherwise open
    // the menu or the photo dialog. With a picture every button opens the menu; without one just
    // the left button goes on to loading a photo.
    if (!FFavIconRect.isEmpty() && FFavIconRect.contains(pos)) {
        FavoriteExecute();
        return;
    }
    if (FContact->HasPicture()) {
        PhotoPM->popup(QCursor::pos());
        return;
    }
    if (Event->button() == Qt::LeftButton) PhotoLoadMIClick();
}

void TContEditDialog::FavoriteExecute() {
    // A contact the login may not write cannot be stored with a new star.
    if (!FContact || NetworkLocked()) return;
    FContact->SetFavorite(!FContact->Favorite());
    FModified = true;
    FavoriteUpdate();
    ContAvaPB->update();
}

void TContEditDialog::FavoriteUpdate() {
    if (FContact) Favorite->setProperty("imageIndex", FContact->Favorite() ? 57 : 32);
}

void TContEditDialog::ContNewNameLblPaint() {
    QPainter painter(ContNewNameLbl);
    painter.setFont(ContNewNameLbl->font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QString text = ComposeDisplayName(FTempContact, false);
    // ContNewNameLblMouseMove finds links with the same text, rectangle and flags. A change to one
    // of them here has to be made there too, or the link areas no longer match what is drawn.
    DrawHighlightedTagText(painter, text, ContNewNameLbl->rect(), DT_SINGLELINE | DT_END_ELLIPSIS,
                           QString());
}

int TContEditDialog::MeasureDisplayName() {
    QImage image(1, 1, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setFont(ContNewNameLbl->font());
    // The markup is removed before measuring, since its characters are not drawn and would make
    // the name seem wider than it is.
    const QString text = TagTextToPlain(ComposeDisplayName(FTempContact, false));
    return QFontMetrics(ContNewNameLbl->font()).horizontalAdvance(text);
}

void TContEditDialog::ContNewNameLblMouseMove(const QPoint& Pos) {
    // Finding the link needs a painter with the label's font, but Qt doesn't allow painting on a
    // widget outside its paint event. A one-pixel image supplies the painter.
    QImage image(1, 1, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setFont(ContNewNameLbl->font());
    const QString link = TagTextURLAt(painter, ComposeDisplayName(FTempContact, false), ContNewNameLbl->rect(),
                                      DT_SINGLELINE | DT_END_ELLIPSIS, Pos.x(), Pos.y() - 4);
    ContNewNameLbl->setCursor(link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QString hint;
    // A link to an item of this database shows that item's text, and other links show themselves.
    // An empty result hides the hint, but the hand cursor depends on the link alone.
    if (!link.isEmpty()) hint = IsItemLinkOfDatabase(link, *FDB) ? GetItemLinkText(*FDB, link) : link;
    if (hint.isEmpty() || Settings::Options::DisableTooltips) {
        HideItemHint();
        return;
    }
    ShowItemHint(ContNewNameLbl->mapToGlobal(QPoint(Pos.x() + 8, Pos.y() + 16)), hint);
}

// Places the tags to the right of the name and refreshes them. It does nothing before the first
// paint or during loading, so callers may use it at any time; the first paint calls it again once
// the sizes are real.
void TContEditDialog::LayoutTagsPanel() {
    if (!FPainted || FLoading || !FContact || !TagsFrameNew) return;
    const bool readOnly = ReadOnlyCB->isChecked();
    ForTagsPnl->show();
    TagsBtn->hide();
    QWidget* parent = ForTagsPnl->parentWidget();
    const int nameLeft = ContNewNameLbl->x();
    const int W = parent->width() - nameLeft;
    const int nameWidth = MeasureDisplayName();
    const int gap = ScaleByDPI(5);
    const int tagsWidth = TagsFrameNew->FullWidth(FContact->GetTags(), readOnly);
    // The tags may claim their full width plus a margin, but at most half of the space. With W =
    // 400 and tags of 100 the minimum is 110; tags of 500 would get 200.
    const int minimum = std::min(W / 2, tagsWidth + ScaleByDPI(10));
    int X;
    // The panel follows the name if enough room is left. With W = 400, a gap of 5 and a minimum of
    // 110, a name of 150 leaves 245, so X is 155. A name of 350 leaves 45, so the panel covers its
    // end from X = 290. In a very narrow window X stops at 40.
    if (W - gap - nameWidth >= minimum) X = nameWidth + gap;
    else X = std::max(W - minimum, ScaleByDPI(40));
    const int height = std::max(ForTagsPnl->height(), ScaleByDPI(25));
    // The panel ends 3 scaled pixels above the lower edge of the name label and 5 before the right
    // edge of its parent. The width is held at zero or more, because a narrow window could make it
    // negative.
    ForTagsPnl->setGeometry(nameLeft + X, ContNewNameLbl->geometry().bottom() + 1 - height - ScaleByDPI(3),
                            std::max(0, parent->width() - X - nameLeft - ScaleByDPI(5)), height);
    ForTagsPnl->raise();
    // A false answer from KeepTags leads to a rebuild and a second one to another, so a layout
    // costs at most two rebuilds and can't loop.
    if (!TagsFrameNew->KeepTags(FContact, readOnly, ContNewPnl)) {
        TagsFrameNew->UpdateTags(FContact, readOnly, ContNewPnl, true);
        if (!TagsFrameNew->KeepTags(FContact, readOnly, ContNewPnl))
            TagsFrameNew->UpdateTags(FContact, readOnly, ContNewPnl, true);
    }
}

void TContEditDialog::RemoveContactTag(const QString& Tag) {
    if (!FContact) return;
    FContact->RemoveTag(Tag);
    FModified = true;
    LayoutTagsPanel();
    UpdateEditorTabButtons();
}

void TContEditDialog::UpdateEditorTabButtons() {
    const int page = ContactEditPC->currentIndex();
    QFont f = ContactEditPC->font();
    f.setPixelSize(ScaleByDPI(12));
    const QFontMetrics fm(f);
    // The order of the buttons must match the order of the pages, because the loop index is
    // compared with the current page to decide which button is checked.
    QToolButton* buttons[] = {MainTabBtn, SecondTabBtn, AttachmTabBtn, ReferencesTabBtn};
    for (int i = 0; i < 4; ++i) {
        QToolButton* b = buttons[i];
        // The caption is drawn in the font it is measured in, and the button
        // is never narrower than its style needs for that caption: a caption
        // wider than its button ran into the next one.
        b->setFont(f);
        b->setFixedWidth(std::max(fm.horizontalAdvance(b->text()) + ScaleByDPI(20), b->sizeHint().width()));
        b->setChecked(page == i);
    }
}

// ---- photo ------------------------------------------------------------------------------------

void TContEditDialog::PhotoPMPopup() {
    PhotoLoadMI->setEnabled(!ReadOnlyCB->isChecked());
    // The save entry isn't touched here: loading a photo switches it on and clearing switches it
    // off. Saving a copy of the photo changes nothing in the contact, so the protection doesn't
    // matter to it.
    PhotoClearMI->setEnabled(!ReadOnlyCB->isChecked());
}

void TContEditDialog::PhotoLoadMIClick() {
    // The protection is tested again although the menu entry may be disabled, because a click on
    // an empty avatar calls this method without going through the menu.
    if (ReadOnlyCB->isChecked() || !FContact) return;
    TPicture picture;
    QRect crop;
    if (!ChooseContactPhoto(this, picture, crop)) return;
    FContact->SetPicture(&picture);
    FContact->SetImageCropRect(crop);
    ContAvaPB->update();
    PhotoSaveMI->setEnabled(true);
    // Changes to the photo are kept in a flag of their own and not in FModified.
    FPhotoChanged = true;
}

void TContEditDialog::PhotoSaveMIClick() {
    if (!FContact || !FContact->HasPicture()) return;
    if (TPicture* picture = FContact->GetPicture()) SaveContactPhoto(this, *picture);
}

void TContEditDialog::PhotoClearMIClick() {
    if (!FContact) return;
    if (FContact->HasPicture()) {
        FContact->SetPicture(nullptr);
        // Once FContact has no picture, ContAvaPBPaint draws from FTempContact instead, so the
        // picture is removed from both.
        if (FTempContact) FTempContact->SetPicture(nullptr);
        FPhotoChanged = true;
    }
    PhotoSaveMI->setEnabled(false);
    ContAvaPB->update();
}

// ---- tags -------------------------------------------------------------------------------------

void TContEditDialog::SelectTagsACUpdate() {
    SelectTagsAC->setVisible(true);
    SelectTagsAC->setEnabled(!ReadOnlyCB->isChecked());
}

void TContEditDialog::SelectTagsACExecute() {
    if (!FContact || ReadOnlyCB->isChecked()) return;
    // The selection in the strip is dropped before the tag editor opens. If that editor reports no
    // change, the method ends without marking the contact as modified.
    if (TagsFrameNew) TagsFrameNew->ClearSelection();
    if (!CallEditItemTags(this, QCursor::pos(), *FContact, false)) return;
    FModified = true;
    LayoutTagsPanel();
    PersonalSG->viewport()->update();
}

void TContEditDialog::AddTag(const QString& TagName) {
    // The lock is checked here and not in InputTag, which adds the name to the contact list's tags
    // in any case. A caller of InputTag has to check the protection itself.
    if (!ReadOnlyCB->isChecked()) InputTag(TagName);
}

void TContEditDialog::InputTag(const QString& TagName) {
    if (FContacts) FContacts->AddTag(TagName);
}

void TContEditDialog::TagsChanged() {
    FModified = true;
    LayoutTagsPanel();
}

// ---- print, next contact, delete --------------------------------------------------------------

void TContEditDialog::QuickPrintExecute() {
    if (!FContacts || FContacts->Count() == 0 || !FContact) return;
    const qint64 id = FContact->idItem();
    if (TContEditServices& s = ContEditServices(); s.QuickPrint) return s.QuickPrint(id);
    // The printout is made from the stored contact.
    if (IMainWindow* main = HeaderMainForm()) main->QuickPrint(4, QString::number(id), 4, TDateTime(0.0), TDateTime(0.0));
}

namespace {

// Returns the id of the neighbour in the contact view, or 0 if there is none. Zero also stands for
// a missing main window, no active form or a contact view that doesn't exist, so callers need a
// single test.
qint64 NextContactOf(qint64 ID, bool Next) {
    if (TContEditServices& s = ContEditServices(); s.NextContactID) return s.NextContactID(ID, Next);
    IMainWindow* main = HeaderMainForm();
    if (!main || !main->ActiveForm()) return 0;
    auto* contacts = dynamic_cast<TContactsForm*>(main->GetViewForm(4));
    return contacts ? contacts->GetNextContactID(ID, Next) : 0;
}

} // namespace

void TContEditDialog::ViewNextUpdate() {
    const bool any = FContacts && FContacts->Count() > 0 && FContact && !FHistory;
    // The flag is tested first so that the contact isn't touched when there is none; only then is
    // the view asked for a neighbour in each direction.
    ViewNext->setEnabled(any && NextContactOf(FContact->idItem(), true) != 0);
    ViewPrev->setEnabled(any && NextContactOf(FContact->idItem(), false) != 0);
    QuickPrint->setEnabled(FContacts && FContacts->Count() > 0);
}

// Moves to the neighbouring contact by opening a new editor and closing this one. Pending input is
// collected before the test for changes, since otherwise the last typed value would be lost
// without a question.
void TContEditDialog::ViewNextExecute(bool Next) {
    if (!FContact || FHistory) return;
    FlushNamesField();
    // A shortcut or menu command doesn't have to move the focus, so a rich text editor may still
    // hold uncommitted text. Its exit handler is called by hand, found by walking up from the
    // focused widget.
    if (QWidget* focus = QApplication::focusWidget())
        for (QWidget* w = focus; w; w = w->parentWidget())
            if (auto* rich = dynamic_cast<TTagEditFrame*>(w)) {
                if (rich->OnExit) rich->OnExit(rich);
                break;
            }
    CollectEditorValues(true);
    FView->Store();
    const qint64 next = NextContactOf(FContact->idItem(), Next);
    if (next == 0) return;
    if (IsChanged()) {
        const int answer = Message(GetLangStr(191), GetLangStr(82), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) return;
        if (answer == IDYES) {
            // The flags are set before the OK handler runs, since they tell it and the closing
            // code that the question has been answered and that another contact follows. If
            // storing fails they are taken back and the window stays open, ready to ask again.
            FDontAskAgain = true;
            NextEditorPage = ContactEditPC->currentIndex();
            FViewingNext = true;
            FModalResult = mrOk;
            const bool stored = OKBtnClick();
            FViewingNext = false;
            if (!stored) {
                FDontAskAgain = false;
                NextEditorPage = -1;
                return;
            }
        }
    }
    // Also reached after the answer No, where the changes are dropped; closing must not ask a
    // second time. The page index lets the next editor open on the same page.
    FDontAskAgain = true;
    NextEditorPage = ContactEditPC->currentIndex();
    const qint64 group = FidGroup;
    const qint32 account = FidAccount;
    TUndoStack* undo = FUndoStack;
    // The next editor opens before this one closes, and the row in the list is selected last.
    // After the closing call just local values are used and no members of the dialog.
    if (TContEditServices& s = ContEditServices(); s.EditNext) s.EditNext(next, group, account, undo);
    else EditContact(next, group, account, undo, false, false, false);
    CloseWindow();
    if (IMainWindow* main = HeaderMainForm(); main && main->ViewMode() == 4) main->SelectRecord(4, next, QString());
}

// Deletes the contact, or restores it when the dialog shows a deleted one. Contacts that were not
// stored yet, locked ones and history views are refused here as well, independent of the state of
// the button.
void TContEditDialog::DeleteBtnClick(bool ToTrash) {
    if (!FContact || !FContact->GetIsStored() || IsLocked() || FHistory) return;
    try {
        if (FDeleted) {
            RestoreContacts(*FDB, QString::number(FContact->idItem()));
            if (IMainWindow* main = HeaderMainForm(); main && main->ViewMode() == 7)
                if (TSyncForm* trash = main->GetViewForm(7)) trash->UpdateData();
        } else {
            // The contact takes over the state of the check box first, because the box may have
            // been changed since the contact was stored.
            FContact->SetStatusReadOnly(ReadOnlyCB->isChecked());
            FContacts->DeleteItem(FContact, ToTrash, false);
        }
    } catch (const std::exception& e) {
        // The window stays open; the list rolled its statement back.
        const QString text = QString::fromUtf8(e.what());
        if (TContEditServices& s = ContEditServices(); s.ShowError) s.ShowError(text);
        else ShowErrorMessage(text);
        return;
    }
    FModalResult = mrOk;
    // The pointer is cleared before the window closes. Events that still arrive, such as an
    // activation, then stop at the tests for a contact instead of reaching one that has just been
    // deleted.
    FContact = nullptr;
    CloseWindow();
}

// ---- references and notes ---------------------------------------------------------------------

void TContEditDialog::LoadReferences() {
    // Gathers the mail addresses from the grid so that the links panel can look for them too. The
    // set drops duplicates and sorts, and lower case makes two spellings of one address count
    // once. The last two rows hold no fields and are left out.
    if (!LinksFrame1 || !FContact) return;
    std::set<QString> addresses;
    for (int row = 0; row < PersonalSG->rowCount() - 2; ++row) {
        const QString plain = TagTextToPlain(PersonalSG->Cell(1, row)).trimmed();
        if (IsPlainEmail(plain)) addresses.insert(plain.toLower());
    }
    QStringList list(addresses.begin(), addresses.end());
    LinksFrame1->LoadPanel(FContact, list.join(u','), false, ContactEditPC->currentWidget() == ReferencesTS, 0);
}

void TContEditDialog::NotesMemRichViewEditEnter() {
    if (ContactEditPC->currentWidget() != AllFieldsTS || PersonalSG->rowCount() == 0) return;
    const int last = PersonalSG->rowCount() - 1;
    if (PersonalSG->currentRow() != last) {
        // The grid's signals are blocked so that its handlers for a changed cell don't run and
        // move the focus out of the notes. The repaint they might have caused is therefore asked
        // for directly.
        const QSignalBlocker block(PersonalSG);
        PersonalSG->setCurrentCell(last, 1);
        PersonalSG->viewport()->update();
    }
}

bool TContEditDialog::NotesMemRichViewEditKeyPress(QKeyEvent* Event) {
    if (Event->key() != Qt::Key_Backtab) return false;
    // Goes backwards through the possible targets: the membership button of the first page, the
    // one of the page with all fields, then the grid row before the notes. The key counts as
    // handled even if none of them is available, so the editor doesn't act on it.
    if (MembershBtn->isVisibleTo(this) && MembershBtn->isVisible() && MembershBtn->isEnabled()) {
        MembershBtn->setFocus(Qt::BacktabFocusReason);
    } else if (MembershAllBtn->isVisible() && MembershAllBtn->isEnabled()) {
        MembershAllBtn->setFocus(Qt::BacktabFocusReason);
    } else if (PersonalSG->rowCount() > 1) {
        PersonalSG->setFocus(Qt::BacktabFocusReason);
        PersonalSG->setCurrentCell(PersonalSG->rowCount() - 2, 1);
    }
    return true;
}

// ---- field commands ---------------------------------------------------------------------------

bool TContEditDialog::MayChangeFields() const {
    // The check box is asked directly and not through IsLocked, so a ticked box also blocks field
    // changes on a network database.
    return FDB && !FDB->ContFieldReadOnly() && !ReadOnlyCB->isChecked() && !FHistory;
}

void TContEditDialog::AddFieldUpdate() {
    // The field dialog is supplied from outside through the services. Without it the command stays
    // disabled.
    const bool on = MayChangeFields() && bool(ContEditServices().FieldDialog);
    AddField->setEnabled(on);
    AddFieldBtn->setEnabled(on);
}

void TContEditDialog::EditFieldsUpdate() {
    const int page = ContactEditPC->currentIndex();
    EditFields->setText(GetLangStr(page == 1 ? 651 : 624));
    EditFields->setToolTip(GetLangStr(page == 1 ? 10651 : 10624));
    EditFieldBtn->setText(EditFields->text());
    const int row = PersonalSG->currentRow();
    const int id = PersonalSG->FieldID(row);
    const bool dialog = page == 1 ? bool(ContEditServices().FieldDialog) : bool(ContEditServices().FieldsDialog);
    // On page 0 the command edits the whole field list and needs no row. Elsewhere it needs a
    // current field row: with 10 rows one of 0 to 7, with an id that is neither 0 nor in the
    // pseudo field range from 90 to 99.
    const bool on = MayChangeFields() && dialog &&
                    (page == 0 || (row >= 0 && row < PersonalSG->rowCount() - 2 && id != 0 && !(id >= 90 && id <= 99)));
    EditFields->setEnabled(on);
    EditFieldBtn->setEnabled(on);
}

void TContEditDialog::AddFieldBtnClick() {
    // The state may be older than the last change of page or protection, so it is refreshed before
    // it is relied on.
    AddFieldUpdate();
    if (!AddField->isEnabled()) return;
    int index = -1;
    // The index goes in as -1 and comes back as the position of the new field. If it is still
    // negative, nothing was added even though the dialog was confirmed.
    if (!ContEditServices().FieldDialog(this, FContacts->Fields(), index, -1) || index < 0) return;
    TContactField* field = FContacts->Fields().Get(index);
    if (!field) return;
    TFFField* entry = FindFrameField(field->idField());
    if (!entry) {
        FFieldsChanged = true;
        entry = AddFrameEditor(field, true);
        if (entry) entry->Frame->UpdateView();
    }
    FFieldsChanged = true;
    AppendGridRow(field);
    if (entry && entry->EditControl && entry->EditControl->focusPolicy() != Qt::NoFocus) entry->EditControl->setFocus();
}

// Serves two requests. If Field names an entry of the sending frame, that hidden entry gets an
// editor; otherwise a new field is made through the dialog. Field is also the result and stays
// null when the dialog is cancelled or not allowed.
void TContEditDialog::FrameFieldRequest(TFieldFrame& Sender, TFFField*& Field) {
    if (!FContacts) return;
    const auto at = std::find(FFieldFrames.begin(), FFieldFrames.end(), &Sender);
    // The position of the frame decides the type offered for a new field: the third frame has
    // index 2 and gives ftPhone. A sender that isn't in the list is treated like the frame for
    // plain text, and positions beyond the table give -1.
    const int frameIndex = at == FFieldFrames.end() ? 4 : int(at - FFieldFrames.begin());
    static const int presets[] = {-2, ftInternet, ftPhone, ftAddress, ftText};
    const int preset = frameIndex < 5 ? presets[frameIndex] : -1;
    if (Field && Field->Frame == &Sender) {
        // A hidden entry: shown with an editor, its hidden lines replaced.
        const int id = Field->ID;
        // Runs from the end because deleting an entry moves the later ones down. Field itself can
        // be among the deleted entries, which is why its id was copied beforehand and Field is
        // assigned anew afterwards.
        for (int i = Sender.FieldsCount() - 1; i >= 0; --i) {
            const TFFField* entry = Sender.GetFields(i);
            if (!entry->EditControl && (entry->ID == id || entry->ParentID == id)) Sender.DeleteField(i);
        }
        Field = AddFrameEditor(FContacts->Fields().FindField(id), true);
    } else {
        Field = nullptr;
        if (!MayChangeFields() || !ContEditServices().FieldDialog) return;
        int index = -1;
        if (!ContEditServices().FieldDialog(this, FContacts->Fields(), index, preset) || index < 0) return;
        TContactField* field = FContacts->Fields().Get(index);
        if (!field) return;
        // A field made from the Internet frame gets that type whatever the dialog left in it, and
        // before the editor is created, so that the editor is built for the right type.
        if (preset == ftInternet) field->SetFieldType(ftInternet);
        Field = AddFrameEditor(field, true);
        AppendGridRow(field);
    }
    FFieldsChanged = true;
    ResizeTimer->start();
}

void TContEditDialog::FrameHideField(TFFField* /*Field*/) {
    FFieldsChanged = true;
}

void TContEditDialog::EditFieldsBtnClick() {
    EditFieldsUpdate();
    if (!EditFields->isEnabled()) return;
    // Resets the flag on every way out, including a cancelled dialog and an exception, so it can't
    // stay set by accident.
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{FDontChangeBack};
    TContactFieldList& fields = FContacts->Fields();
    QStringList oldIDs;
    // Notes the field order before the dialog can change it. The contact's values are read by
    // position, and these positions follow the old order until the rebuild is done.
    for (qsizetype i = 0; i < fields.Count(); ++i) oldIDs << QString::number(fields.Get(i)->idField());
    // What has been typed is moved into the contact first, because the editors below are deleted
    // and filled again from it.
    CollectEditorValues(false);
    FDontChangeBack = true;
    const int page = ContactEditPC->currentIndex();
    bool confirmed;
    if (page == 1) {
        TContactField* current = GridField(PersonalSG->currentRow());
        int index = current ? int(fields.IndexOfField(current->idField(), false)) : -1;
        confirmed = ContEditServices().FieldDialog(this, fields, index, -1);
    } else {
        confirmed = ContEditServices().FieldsDialog(this, fields);
    }
    if (!confirmed) return;
    FFieldsChanged = true;
    TFieldFrame* addresses = FFieldFrames.size() > 3 ? FFieldFrames[3] : nullptr;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        TContactField* field = fields.Get(i);
        const int id = field->idField();
        // The pseudo fields have no editors of their own.
        if (id >= 90 && id <= 99) continue;
        TFFField* entry = FindFrameField(id);
        // A part of an address gets no editor of its own; it is rebuilt as a line together with
        // its parent, the field whose parent id is its own id.
        if (!entry && !(field->GetFieldType() == ftAddress && field->GetidParent() != id)) {
            entry = AddFrameEditor(field, true);
            if (!entry) continue;
            entry->Frame->UpdateView();
            AppendGridRow(field);
        }
        if (!entry) continue;
        if (field->GetFieldType() == ftAddress && field->GetidParent() == id && addresses) {
            // The block is rebuilt with the values read through the old order.
            int firstID = 0;
            for (qsizetype k = 0; k < fields.EnabledCount(); ++k) {
                TContactField* part = fields.Get(k);
                if (part->GetFieldType() != ftAddress || part->GetidParent() != id) continue;
                const int old = addresses->IndexFieldWithID(part->idField());
                const bool visible = old < 0 || addresses->GetFields(old)->Visible;
                if (old >= 0) addresses->DeleteField(old);
                // Finds the value through the old position. If the order was 5, 7, 9 and 9 is now
                // first, its value is still read from position 2. A part that was just added isn't
                // in the list and starts empty.
                const qsizetype pos = oldIDs.indexOf(QString::number(part->idField()));
                const QString value = pos < 0 ? QString() : FContact->GetFieldHTML(pos);
                const QString hint = AddressLineHint(part->GetName(), field->GetAddressName());
                // The first line carries the address title and has no parent; the following lines
                // refer to it through firstID and have no title. A line that was hidden keeps that
                // state if it comes first.
                TFFField* line = firstID == 0
                                     ? addresses->AddField(part->idField(), 0, field->GetAddressName(), visible, hint, value)
                                     : addresses->AddField(part->idField(), firstID, QString(), true, hint, value);
                if (firstID == 0) firstID = part->idField();
                if (auto* edit = qobject_cast<QLineEdit*>(line->EditControl.data())) {
                    // The rebuilt line is a new widget, so it needs its field id and the
                    // connection that commits typed text; the old connection went away with the
                    // old editor.
                    edit->setProperty("vexaFieldID", part->idField());
                    connect(edit, &QLineEdit::textChanged, this, [this, edit] { CommitFrameEditor(edit); });
                }
            }
            continue;
        }
        if (field->GetFieldType() == ftAddress) continue;
        entry->Title = field->GetName();
        if (auto* combo = qobject_cast<QComboBox*>(entry->EditControl.data())) {
            const QString kept = combo->currentText();
            // Signals are blocked because clearing the list would otherwise be taken for an input
            // and overwrite the value. If the kept text is no longer among the values, the index
            // becomes -1 and nothing is selected.
            const QSignalBlocker block(combo);
            combo->clear();
            combo->addItems(field->Values());
            combo->setCurrentIndex(int(field->Values().indexOf(kept)));
        } else if (entry->EditControl) {
            if (auto* label = entry->EditControl->findChild<QLabel*>(QStringLiteral("CheckListLabel"))) {
                // The text is written to the contact and read back, so that the label shows it in
                // the form the contact gives for the changed field.
                FContact->SetFieldByIDHTML(id, label->text());
                label->setText(FContact->GetFieldByIDHTML(id));
            }
        }
    }
    RemoveStaleFrameEntries();
    // Rows of fields that are gone or disabled, from the bottom up.
    for (int row = PersonalSG->rowCount() - 3; row >= 0; --row) {
        const TContactField* field = GridField(row);
        if (field && field->Enabled() == 1) continue;
        // The embedded object is looked up by its row number, so it has to be released before the
        // row is deleted and the rows below move up.
        FreeGridObject(row);
        if (PersonalSG->rowCount() > 1) PersonalSG->DeleteRow(row);
    }
    int row = 0;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        TContactField* field = fields.Get(i);
        const int id = field->idField();
        // The same fields are skipped as when rows are created, and the row number advances just
        // for fields that are shown. The ids 5, 92 and 7 therefore fill rows 0 and 1.
        if (id >= 90 && id <= 99) continue;
        if (field->GetFieldType() == ftAddress && field->GetidParent() != id) continue;
        if (row >= PersonalSG->rowCount() - 2) break;
        // The old order goes along so that each row finds its value by the field's former
        // position. The test above stops before the last two rows, which must not be overwritten.
        FillGridRow(field, row++, &oldIDs);
    }
    // Frames, column widths and the field buttons are brought up to date at the end, once entries
    // and rows have their final number and order.
    for (TFieldFrame* frame : FFieldFrames) frame->UpdateView();
    FitGridColumns();
    UpdateGridFieldButtons();
}
