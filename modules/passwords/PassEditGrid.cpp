// The entry editor's grid companions: the embedded title and user-name
// editors with their keys and the user-name completion, the window's Tab
// table, and the site icon of the title row (its box, picker and fetch).
#include "modules/passwords/PassEditDlg.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/ItemLinks.h"
#include "core/items/NoteIcon.h"
#include "core/items/PassEntry.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/TagsList.h"
#include "core/utils/URLDetection.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/passwords/FetchIconThread.h"
#include "modules/passwords/PassEntriesList.h"
#include "modules/passwords/PassFrm.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/pickers/SelIconDlg.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QToolTip>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>

namespace {

// A null on either side counts as outside, so DialogKey can pass the focus widget and a panel
// without testing them first. The container itself counts as inside, like its descendants.
bool PassGridIsInside(const QWidget* Focus, const QWidget* Container) {
    return Focus && Container && (Focus == Container || Container->isAncestorOf(Focus));
}

// Focuses a control when it can take the focus; false when it cannot.
bool PassGridFocus(QWidget* Control) {
    // isVisible is also false when a parent is hidden, so a button on a hidden panel is refused.
    // DialogKey relies on this answer to fall back to the next stop.
    if (!Control || !Control->isVisible() || !Control->isEnabled()) return false;
    Control->setFocus(Qt::TabFocusReason);
    return true;
}

} // namespace

// ---- Embedded editors -----------------------------------------------------------------------

TTagEditFrame* TPassEditDialog::EmbeddedEditor(int Row) const {
    // A missing title or user-name row has a negative number, so a negative Row must not be
    // compared with them. The result can be null for these two rows as well, until
    // SelectEmbeddedEditor has made the editor.
    if (Row < 0) return nullptr;
    if (Row == FTitleRow) return FTitleEditor.data();
    if (Row == FLoginRow) return FLoginEditor.data();
    return nullptr;
}

// Writes the editor's text to its cell, but only when it was changed. The frame's own exit,
// CommitOpenEditors and SelectEmbeddedEditor all come through here, and a second call finds the
// modified flag cleared and does nothing.
void TPassEditDialog::EmbeddedEditorExit(TTagEditFrame* Editor) {
    if (!Editor) return;
    // A frame that is neither editor gives -2, and a missing row is negative too, so one test
    // below catches both.
    const int row = Editor == FTitleEditor.data() ? FTitleRow : (Editor == FLoginEditor.data() ? FLoginRow : -2);
    if (row < 0 || !Editor->RichViewEdit()->document()->isModified()) return;
    // The markup is taken while the document still counts as modified: the
    // frame answers its last loaded text otherwise.
    const QString text = Editor->GetText();
    Editor->RichViewEdit()->document()->setModified(false);
    SetCellValue(row, text);
}

// Text being typed reaches the cells only when its editor is left or when this runs, so it has to
// come before cell values are read for good.
void TPassEditDialog::CommitOpenEditors() {
    // The grid's own cell editor: committed through its delegate, as the
    // grid does when its current cell moves; a closed one is hidden until
    // it goes.
    for (QLineEdit* edit : PersonalSG->findChildren<QLineEdit*>(QStringLiteral("PassEdit")))
        if (edit->isVisible()) {
            // The commit must come before the close: the first signal makes the grid take the
            // editor's text, the second lets the editor go. NoHint keeps the grid from opening an
            // editor in a neighbouring cell.
            emit PersonalSG->itemDelegate()->commitData(edit);
            emit PersonalSG->itemDelegate()->closeEditor(edit, QAbstractItemDelegate::NoHint);
        }
    for (TTagEditFrame* frame : {FTitleEditor.data(), FLoginEditor.data()})
        if (frame) EmbeddedEditorExit(frame);
}

// Shows the title or user-name editor over its cell, making it at first use and keeping it for
// later visits. With -1 or any other row it just commits and hides the editors.
void TPassEditDialog::SelectEmbeddedEditor(int Row) {
    // The editors of other rows are hidden, their text back in their cells.
    for (TTagEditFrame* frame : {FTitleEditor.data(), FLoginEditor.data()})
        if (frame && frame != EmbeddedEditor(Row)) {
            EmbeddedEditorExit(frame);
            frame->hide();
        }
    if (Row < 0 || (Row != FTitleRow && Row != FLoginRow) || !FPassEntry) return;
    const bool title = Row == FTitleRow;
    // A reference, so that the assignment further down fills the member itself. The QPointer turns
    // null if the grid destroys the frame, and the next visit then builds a new one.
    QPointer<TTagEditFrame>& slot = title ? FTitleEditor : FLoginEditor;
    if (!slot) {
        // A child of the viewport, so the cell rectangles of the grid can be used as its geometry
        // unchanged. It also makes the grid count as the ancestor of the focus, which DialogKey
        // needs.
        auto* frame = new TTagEditFrame(PersonalSG->viewport());
        frame->setObjectName(title ? QStringLiteral("TitleEditor") : QStringLiteral("LoginEditor"));
        frame->hide();
        // Opaque: the cell's own text must not show through the frame's margins.
        frame->setAutoFillBackground(true);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Base));
        frame->setPalette(palette);
        frame->FSingleLine = true;
        frame->SetCapitalizeable(title);
        frame->TextMode = !title;
        frame->SetDontDetectURL(RowMasked(Row));
        frame->OnExit = [this](TTagEditFrame* Sender) { EmbeddedEditorExit(Sender); };
        frame->OnInputTag = [this](TTagEditFrame*, const QString& Tag) { AddTag(Tag); };
        if (!title)
            frame->OnUpdateACList = [this](TPopListForm*, const QString& Prefix, TPopListEntries& Rows) {
                Rows.clear();
                for (const QString& name : UsernameCompletions(Prefix)) Rows.push_back({name, 0});
            };
        QTextEdit* edit = frame->RichViewEdit();
        edit->installEventFilter(this);
        edit->viewport()->installEventFilter(this);
        connect(edit->document(), &QTextDocument::contentsChanged, this, [this] { ButtonStates(); });
        // Stored before the text is loaded: SetText changes the document and so runs ButtonStates,
        // and by then EmbeddedEditor already finds the frame.
        slot = frame;
        frame->SetText(CellValue(Row));
        // Loading the cell's text is not an edit. Without this reset, merely leaving the row would
        // write the text back to the cell.
        edit->document()->setModified(false);
    } else if (!slot->RichViewEdit()->document()->isModified()) {
        // An existing editor is refreshed from the cell only while it holds no uncommitted typing,
        // so selecting the same row again keeps what was typed.
        slot->SetText(CellValue(Row));
        slot->RichViewEdit()->document()->setModified(false);
    }
    TTagEditFrame* frame = slot.data();
    // Set on each visit, because the frame outlives changes of the read-only box.
    frame->RichViewEdit()->setReadOnly(ReadOnlyCB->isChecked());
    // Placed before it is shown, so it does not appear at its old position first. The placement
    // goes by the grid's current row and not by Row.
    PlaceEmbeddedEditors();
    frame->show();
    if (!ReadOnlyCB->isChecked()) {
        frame->RichViewEdit()->setFocus(Qt::OtherFocusReason);
        frame->RichViewEdit()->selectAll();
    }
}

// The frame sits a little inside its cell. For a cell from x 100 to 299 the limit is 292 and the
// frame starts at 104 with a width of 188. With the icon panel shown at x 270, the limit is 268
// and the width 164. The lower bounds keep a very narrow or flat cell from giving a negative size.
void TPassEditDialog::PlaceEmbeddedEditors() {
    const int current = PersonalSG->currentRow();
    for (TTagEditFrame* frame : {FTitleEditor.data(), FLoginEditor.data()}) {
        if (!frame) continue;
        const int row = frame == FTitleEditor.data() ? FTitleRow : FLoginRow;
        if (row < 0 || row != current) {
            frame->hide();
            continue;
        }
        const QRect cell = PersonalSG->visualRect(PersonalSG->model()->index(row, 1));
        int right = cell.right() - 7;
        if (row == FTitleRow && IconPnl->isVisible()) right = IconPnl->x() - 2;
        frame->setGeometry(cell.left() + 4, cell.top() + 1, std::max(20, right - cell.left() - 4),
                           std::max(10, cell.height() - 2));
        // A cell scrolled out of view takes its editor with it; scrolling back and placing again
        // brings the editor back.
        frame->setVisible(PersonalSG->viewport()->rect().intersects(cell));
    }
}

// Reads the user names of all entries at the first request and answers later ones from that list,
// so names stored afterwards are not offered. The match ignores case and looks at the start only:
// "ad" finds "Admin" and "adm2". An empty prefix returns the whole list.
QStringList TPassEditDialog::UsernameCompletions(const QString& Prefix) {
    if (!FUsernamesFilled && FDB) {
        // Set before the load, so that a load that throws is not tried again on each key stroke.
        FUsernamesFilled = true;
        TPassEntryList all(*FDB);
        all.LoadAll();
        QSet<QString> names;
        for (qsizetype i = 0; i < all.Count(); ++i) {
            const QString name = all.Get(i)->GetFieldByID(PassFieldUserName).trimmed();
            if (!name.isEmpty()) names.insert(name);
        }
        // The set removes equal spellings only: "Admin" and "admin" both stay, and the default
        // sort puts the capital first.
        FUsernames = QStringList(names.cbegin(), names.cend());
        FUsernames.sort();
    }
    const QString typed = Prefix.toLower();
    QStringList result;
    for (const QString& name : std::as_const(FUsernames))
        if (name.toLower().startsWith(typed)) result << name;
    return result;
}

// A row out of range goes to the nearest end: with seven rows, 9 becomes 6 and -3 becomes 0. An
// empty grid is left alone, as the clamp would have no valid range.
void TPassEditDialog::GoToRow(int Row) {
    if (PersonalSG->rowCount() == 0) return;
    Row = std::clamp(Row, 0, PersonalSG->rowCount() - 1);
    // Setting the cell that is already current reports no change, so the editor is then selected
    // directly.
    if (PersonalSG->currentRow() != Row) PersonalSG->setCurrentCell(Row, 1);
    else SelectEmbeddedEditor(Row);
    // The grid takes the focus unless an editable embedded editor is there to hold it.
    if (!EmbeddedEditor(Row) || ReadOnlyCB->isChecked()) PersonalSG->setFocus(Qt::TabFocusReason);
}

// ---- Links in values ------------------------------------------------------------------------

QString TPassEditDialog::ValueLinkHint(const QString& Link) const {
    if (Link.isEmpty()) return {};
    const QString separator = QStringLiteral("\r\n\r\n  ");
    TDatabase* db = MainDatabase();
    if (db && IsItemLinkOfDatabase(Link, *db)) {
        const QString ending = GetLangStr(587);
        if (ending.isEmpty()) return {};
        const QStringList lines = GetLinkHint(Link).split(QStringLiteral("\n"));
        // At most eight lines are kept, so a long item text cannot fill the screen.
        return lines.mid(0, 8).join(QStringLiteral("\n")) + separator + ending;
    }
    return Link + separator + GetLangStr(416);
}

// Expects positions in viewport coordinates, as indexAt does. True is returned only for a click
// that opened a link; mouse moves return false, so the grid still handles them.
bool TPassEditDialog::GridMouseEvent(QMouseEvent* Event) {
    const QModelIndex at = PersonalSG->indexAt(Event->position().toPoint());
    const QString link = at.isValid() && at.column() == 1 ? LinkOfRow(at.row()) : QString();
    if (Event->type() == QEvent::MouseMove) {
        PersonalSG->viewport()->setCursor(link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        const QString hint = ValueLinkHint(link);
        if (hint.isEmpty()) QToolTip::hideText();
        else
            QToolTip::showText(PersonalSG->viewport()->mapToGlobal(Event->position().toPoint()) +
                                   QPoint(8, PersonalSG->font().pointSize() + 8),
                               hint, PersonalSG->viewport());
        return false;
    }
    // Ctrl held at mouse up opens the link under the mouse.
    if (Event->type() == QEvent::MouseButtonRelease && Event->button() == Qt::LeftButton &&
        (Event->modifiers() & Qt::ControlModifier) && !link.isEmpty()) {
        if (TPasswordsForm::OpenLinkHook) TPasswordsForm::OpenLinkHook(link);
        else OpenLink(link, QString(), true);
        return true;
    }
    return false;
}

// ---- The Tab table --------------------------------------------------------------------------

bool TPassEditDialog::DialogKey(QWidget* Focus, bool Shift) {
    // True means the key was handled here, false leaves it to the caller. With no focus or no
    // entry there is nothing to steer.
    if (!Focus || !FPassEntry) return false;
    // The floating buttons live inside the grid but have rules of their own.
    const bool button = PassGridIsInside(Focus, IconPnl) || PassGridIsInside(Focus, FieldsBtnPan) ||
                        Focus == PassGenBtn || Focus == MaskBtn || Focus == MembershBtn;
    // The embedded editors are descendants of the grid and count as the grid here, so Tab inside
    // them moves by rows.
    const bool inGrid = !button && (Focus == PersonalSG || PersonalSG->isAncestorOf(Focus));
    const int current = PersonalSG->currentRow();
    // The grid is focused first and GoToRow second: GoToRow may hand the focus on to an embedded
    // editor, which the other order would undo.
    const auto gridRow = [this](int Row) {
        PersonalSG->setFocus(Qt::TabFocusReason);
        GoToRow(Row);
        return true;
    };
    if (Shift) {
        if (Focus == PickIconBtn) return gridRow(FTitleRow);
        if (Focus == PassEntryEditPC) {
            gridRow(FMembershRow);
            PassGridFocus(MembershBtn);
            return true;
        }
        if (PassGridIsInside(Focus, NotesFrame)) return PassGridFocus(CancelBtn);
        if (Focus == PassGenBtn) return gridRow(FPasswordRow);
        if (Focus == MembershBtn) return gridRow(FMembershRow - 1);
        if (!inGrid) return false;
        // Going back, a row's button comes before the row itself. With the title in row 0,
        // Shift+Tab from row 1 stops on the icon button, and from there on the title. The row is
        // made current first, so the grid and the focused button agree.
        if (FTitleRow >= 0 && current == FTitleRow + 1) {
            GoToRow(FTitleRow);
            if (PassGridFocus(PickIconBtn)) return true;
            return gridRow(FTitleRow);
        }
        if (FPasswordRow >= 0 && current == FPasswordRow + 1) {
            GoToRow(FPasswordRow);
            if (PassGridFocus(PassGenBtn)) return true;
            return gridRow(FPasswordRow);
        }
        if (current <= 0) {
            NotesMem->setFocus(Qt::BacktabFocusReason);
            return true;
        }
        return gridRow(current - 1);
    }
    if (inGrid) {
        // The grid's last stops: with FMembershRow at 6, Tab from row 5 or 6 makes row 6 current
        // and focuses its button, or the notes when the button cannot take the focus. From row 4
        // it simply goes to row 5.
        if (current >= FMembershRow - 1) {
            gridRow(FMembershRow);
            if (!PassGridFocus(MembershBtn)) NotesMem->setFocus(Qt::TabFocusReason);
            return true;
        }
        // Going forward, the button comes after its row. If it cannot be focused, the next row
        // follows at once.
        if (current == FTitleRow && PassGridFocus(PickIconBtn)) return true;
        if (current == FPasswordRow && PassGridFocus(PassGenBtn)) return true;
        return gridRow(current + 1);
    }
    if (Focus == PickIconBtn) return gridRow(FTitleRow + 1);
    if (Focus == PassGenBtn) return gridRow(FPasswordRow + 1);
    if (Focus == MembershBtn) {
        NotesMem->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (Focus == ReadOnlyCB) return PassGridFocus(OKBtn);
    if (Focus == CancelBtn) {
        PersonalSG->setFocus(Qt::TabFocusReason);
        return true;
    }
    return false;
}

// ---- Site icons -----------------------------------------------------------------------------

QString TPassEditDialog::URLText() const {
    return FURLRow >= 0 ? TagTextToPlain(CellValue(FURLRow)).trimmed() : QString();
}

void TPassEditDialog::PendingIconCheck() {
    // Runs only when the address was changed, no icon is set and no fetch is under way, so an icon
    // already chosen is not replaced.
    if (FURLModified && FIconIndex == -1 && !FFetchIconThread) FetchIconBtnClick(false);
}

// A non-null FFetchIconThread marks a running fetch, so a second request returns at once. Progress
// shows in a status window that can be cancelled, or, for a fetch started in the background of a
// non-modal window, in the window title.
void TPassEditDialog::FetchIconBtnClick(bool FromPicker) {
    if (OfflineMode || FFetchIconThread) return;
    const QString url = URLText();
    if (url.isEmpty() || !IsURL(url, true)) return;
    FetchIconTimer->stop();
    FetchIconTimer->start();
    FFetchCancelled = false;
    if (FromPicker || FModal) {
        ShowStatus(GetLangStr(2515), GetLangStr(6664), true);
        FFetchStatusShown = true;
    } else {
        FSavedTitle = windowTitle();
        setWindowTitle(GetLangStr(2519));
    }
    const TImageList* notes = MainImageList(TMainImageList::NotesIL);
    FFetchIconThread = new TFetchIconThread(
        url, this, [this](TFetchIconThread&, const QImage* Pic) { FetchIconResult(Pic); }, false,
        notes ? notes->Size() : QSize(16, 16));
}

void TPassEditDialog::FetchIconTimerTimer() {
    // The timer only looks for a cancel, and only a fetch with the status window can have one.
    if (!FFetchStatusShown || !StatusCancelled()) return;
    FetchIconTimer->stop();
    if (windowTitle() == GetLangStr(2519)) setWindowTitle(FSavedTitle);
    HideStatus();
    FFetchStatusShown = false;
    FFetchCancelled = true;
    if (FFetchIconThread) FFetchIconThread->Detach();
    // Dropping the pointer lets a new fetch start. FFetchCancelled stays set until then, so a
    // result of the old one that still arrives would end before taking an icon.
    FFetchIconThread = nullptr;
}

void TPassEditDialog::FetchIconResult(const QImage* Pic) {
    FetchIconTimer->stop();
    // Kept before the flag is cleared, since it decides below whether a failure is reported. A
    // background fetch fails silently.
    const bool asked = FFetchStatusShown;
    // The old title returns only while the fetch caption still stands, so a title set in the
    // meantime survives.
    if (windowTitle() == GetLangStr(2519)) setWindowTitle(FSavedTitle);
    if (asked) HideStatus();
    FFetchStatusShown = false;
    FFetchIconThread = nullptr;
    if (FFetchCancelled) return;
    if (Pic) {
        if (TNoteIcon* icon = AddSiteIcon(*FPassIcons, *Pic)) {
            FIconIndex = icon->idNoteIcon;
            try {
                FPassIcons->Store(false);
            } catch (const std::exception&) {
                // The icon still shows here; the entry keeps it when stored.
                LogCurrentException();
            }
        }
        PersonalSG->viewport()->update();
        IconPB->update();
        PlaceRowButtons();
    } else if (asked) {
        ShowMessageBoxOwned(this, GetLangStr(2516), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
}

void TPassEditDialog::PickIconBtnClick() {
    if (!FPassIcons) return;
    const bool fetchEnabled = IsURL(URLText(), true) && !URLText().isEmpty();
    int icon = FIconIndex;
    // The picker reports a wish to fetch the site's icon through this shared flag. It is cleared
    // before the call so that an earlier request is not taken for a new one.
    FavIconRequested = false;
    const bool ok =
        SelectIcon(MainImageList(TMainImageList::NotesIL), *FPassIcons, icon, false, true, fetchEnabled, false);
    const bool fetch = FavIconRequested;
    if (ok) {
        // The entry takes the icon when stored: a change to ask about.
        if (icon != FIconIndex) FModified = true;
        FIconIndex = icon;
        PersonalSG->viewport()->update();
        IconPB->update();
        PlaceRowButtons();
    } else if (fetch) {
        FetchIconBtnClick(true);
    }
}

void TPassEditDialog::PaintIconBox(QPainter& p) {
    p.fillRect(IconPB->rect(), IconPB->palette().color(QPalette::Base));
    if (FIconIndex < 0) return;
    const int image = PassIconImage(FPassIcons, FIconIndex);
    const TImageList* images = MainImageList(TMainImageList::NotesIL);
    if (!images || image < 0 || image >= images->Count()) return;
    // Centred in the box and one pixel lower: a 16 pixel image in a 24 pixel box starts at 5.
    DrawImageAdaptive(p, images, image, 0, (IconPB->height() - images->Size().height()) / 2 + 1);
}
