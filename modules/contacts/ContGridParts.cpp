/*
 * Serves field grids with free functions that keep no state between calls: the caller passes in
 * its grid, its database or its callbacks. Cell editors are tagged with a field id when they are
 * made, and an address block becomes a one-column grid nested in the value cell. The key functions
 * return true for a key they have used up; false leaves it to the caller. Links are found by
 * testing a point against a cell's text and are then turned into a hint. The database functions
 * work on lists they load or copy themselves, so edits in the caller's objects are neither seen by
 * the value search nor marked as stored.
 */
#include "modules/contacts/ContGridParts.h"

#include "modules/contacts/ContEditGrid.h"

#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ItemLinks.h"
#include "core/items/MemoryStream.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/URLDetection.h"
#include "modules/frames/TagMarkup.h"
#include "ui/shell/MainWindow.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/markup/DrawText.h"

#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace {

// Parent owns the button. The field id travels as a dynamic property, so code that has just the
// button finds its field without knowing the row.
QToolButton* ContGridButton(QWidget* Parent, const char* Name, const QString& Text, int FieldID) {
    auto* button = new QToolButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setText(Text);
    button->setProperty(GridFieldIDProperty, FieldID);
    return button;
}

} // namespace

bool GridEditorKeyDown(TContGrid& Grid, QKeyEvent* Event, const TContactField* Field,
                       const std::function<void()>& Toggle) {
    // Qt also reports the numeric keypad as a modifier; with the mask, End on the keypad still
    // compares equal to NoModifier.
    const Qt::KeyboardModifiers mods = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    auto* edit = qobject_cast<QLineEdit*>(Grid.InplaceEditor());
    switch (Event->key()) {
    case Qt::Key_Right:
        // With "abc" wholly selected the key is used up here; with "b" or nothing selected the
        // texts differ and Right goes on as usual. An empty text would equal its empty selection,
        // so it is ruled out first.
        if (!edit || edit->text().isEmpty() || edit->selectedText() != edit->text()) return false;
        edit->deselect();
        return true;
    case Qt::Key_End:
        if (mods != Qt::NoModifier || !edit) return false;
        Grid.ReopenEditor();
        return true;
    case Qt::Key_Space:
        // Field is null for a row without a field; Space then stays an ordinary key, as it does
        // for text rows.
        if (!Field || (Field->GetFieldType() != ftYesNo && Field->GetFieldType() != ftCheckBox)) return false;
        Toggle();
        return true;
    default:
        return false;
    }
}

bool RaiseOpenItemWindow(qint64 ID) {
    // ID 0 is what a new item is opened with, so it is not looked up and several new windows can
    // be open side by side.
    IMainWindow* main = ID != 0 ? ShellMainWindow() : nullptr;
    QWidget* open = main ? main->FindItemWindow(ID) : nullptr;
    if (!open) return false;
    if (open->isMinimized()) open->showNormal();
    open->raise();
    open->activateWindow();
    return true;
}

void SetUpGridRowButtons(QToolButton& Up, QToolButton& Down, QToolButton& Delete,
                         const std::function<void(QToolButton*)>& Move, const std::function<void()>& Remove) {
    // The lambdas hold copies of Move and Remove, so the caller may pass temporaries; what those
    // capture has to live as long as the buttons. Each button is the context of its own
    // connection, which ends with it.
    QObject::connect(&Up, &QToolButton::clicked, &Up, [Move, up = &Up] { Move(up); });
    QObject::connect(&Down, &QToolButton::clicked, &Down, [Move, down = &Down] { Move(down); });
    QObject::connect(&Delete, &QToolButton::clicked, &Delete, [Remove] { Remove(); });
    for (QToolButton* b : {&Up, &Down, &Delete}) {
        b->setAutoRaise(true);
        // A click leaves the keyboard focus where it is, so an editor open in the grid does not
        // lose it to the button.
        b->setFocusPolicy(Qt::NoFocus);
    }
    Up.setText(QStringLiteral("\u25B2"));
    Down.setText(QStringLiteral("\u25BC"));
    Delete.setText(QStringLiteral("\u2715"));
}

QToolButton* NewGridDialButton(QWidget* Parent, int FieldID) {
    QToolButton* button = ContGridButton(Parent, "GridDialBtn", QStringLiteral("\u260E"), FieldID);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(GetLangStr(10364));
    return button;
}

void SetMapButtonFace(QToolButton* Button) {
    // The text is set in either case: a tool button in its default style shows its icon when it
    // has one and falls back to the text. Image 1 needs a list of at least two.
    Button->setText(QStringLiteral("\u2316"));
    if (const TImageList* images = MainImageList(TMainImageList::PhoneBtn2IL); images && images->Count() > 1)
        Button->setIcon(images->Icon(1));
}

QToolButton* NewGridMapButton(QWidget* Parent, int FieldID) {
    QToolButton* button = ContGridButton(Parent, "GridMapBtn", QString(), FieldID);
    SetMapButtonFace(button);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(GetLangStr(10365));
    return button;
}

QToolButton* NewGridCheckListButton(QWidget* Parent, int FieldID) {
    return ContGridButton(Parent, "CheckListBtn", QStringLiteral("..."), FieldID);
}

TContGrid* NewAddressGrid(QWidget* Parent, const TContGrid& Owner) {
    auto* sub = new TContGrid(1, Parent);
    sub->setObjectName(QStringLiteral("AddressGrid"));
    sub->setFrameShape(QFrame::NoFrame);
    // Without scroll bars the owner's row has to be high enough for all lines of the block
    // together.
    sub->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sub->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sub->verticalHeader()->setDefaultSectionSize(Owner.DefaultRowHeight());
    sub->horizontalHeader()->setStretchLastSection(true);
    // Qt's own Tab navigation would use Tab up for moving between cells; with it off,
    // AddressGridKeyDown can lead out of the block at its first and last line.
    sub->setTabKeyNavigation(false);
    sub->setShowGrid(false);
    sub->EditorLeft = Owner.EditorLeft;
    return sub;
}

void FillAddressGrid(TContGrid& Sub, const TContactFieldList& Fields, int Head,
                     const std::function<QString(TContactField& Part)>& Value) {
    int line = 0;
    for (qsizetype i = 0; i < Fields.EnabledCount(); ++i) {
        TContactField* part = Fields.Get(i);
        if (part->GetFieldType() != ftAddress || part->GetidParent() != Head || part->Enabled() != 1) continue;
        Sub.setRowCount(line + 1);
        Sub.SetFieldID(line, part->idField());
        Sub.SetCell(0, line, Value(*part));
        ++line;
    }
    // A block without parts gets a line under the head's own id, so the nested grid still has a
    // cell that can be current.
    if (Sub.rowCount() == 0) {
        Sub.setRowCount(1);
        Sub.SetFieldID(0, Head);
    }
}

int GridRowHolding(const TContGrid& Grid, const QObject* Object) {
    if (!Object) return -1;
    for (int row = 0; row < Grid.rowCount(); ++row) {
        QWidget* object = Grid.Object(row);
        // Events often come from a widget inside the cell editor, such as the text field of a
        // frame, so ancestors count too. An Object that is no widget casts to null and matches
        // just by identity.
        if (object && (object == Object || object->isAncestorOf(qobject_cast<const QWidget*>(Object)))) return row;
    }
    return -1;
}

QString GridCellLinkAt(const TContGrid& Grid, int Row, int X, int Y, bool RichRow) {
    if (Row < 0 || Row >= Grid.rowCount()) return QString();
    QRect R = Grid.visualRect(Grid.model()->index(Row, 1));
    R.setLeft(R.left() + 12);
    int flags = DT_SINGLELINE | DT_VCENTER;
    // In a row higher than the default the text is taken to start at the top, 3 pixels down,
    // instead of being centred; the test has to follow the drawing here.
    if (Grid.rowHeight(Row) != Grid.DefaultRowHeight()) {
        R.setTop(R.top() + 3);
        flags = DT_SINGLELINE;
    }
    const QString text = Grid.Cell(1, Row);
    QString result;
    const int width = QFontMetrics(Grid.font()).horizontalAdvance(text);
    // With the cell's left edge at 100 and a text 80 pixels wide, X from 112 to 191 hits. Y is not
    // tested, since the caller has already named the row.
    if (X >= R.left() && X < R.left() + width) result = NormalizeURL(text, false);
    if (result.isEmpty() && RichRow) {
        // The markup layout needs a painter with the grid's font to measure by; a one-pixel image
        // provides one without touching the screen.
        QImage image(1, 1, QImage::Format_ARGB32);
        QPainter painter(&image);
        painter.setFont(Grid.font());
        result = TagTextURLAt(painter, text, R, flags, X, Y);
    }
    return result;
}

QString GridLinkHint(TDB& DB, const QString& Link) {
    if (Link.isEmpty()) return QString();
    if (IsItemLinkOfDatabase(Link, DB)) {
        const QString text = FirstLines(GetItemLinkText(DB, Link), 8);
        return text.isEmpty() ? QString() : text + QStringLiteral("\r\n\r\n  ") + GetLangStr(587);
    }
    return Link + QStringLiteral("\r\n\r\n  ") + GetLangStr(416);
}

bool AddressGridKeyDown(TContGrid& Main, TContGrid& Sender, QKeyEvent* Event) {
    const int line = Sender.currentRow();
    const int last = Sender.rowCount() - 1;
    const int row = Main.currentRow();
    const Qt::KeyboardModifiers mods = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    auto* edit = qobject_cast<QLineEdit*>(Sender.InplaceEditor());
    const int key = Event->key();
    // The nested editor is closed before the focus moves, so none stays open in a block that is no
    // longer current.
    auto moveGrid = [&Main, &Sender](int To) {
        Sender.CloseEditor();
        Main.setFocus();
        Main.setCurrentCell(To, 1);
    };
    if (key == Qt::Key_Right && edit && !edit->text().isEmpty() && edit->selectedText() == edit->text()) {
        edit->deselect();
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && line < last) {
        Sender.CloseEditor();
        Sender.setCurrentCell(line + 1, 0);
        return true;
    }
    if (key == Qt::Key_End && mods == Qt::NoModifier && edit) {
        Sender.ReopenEditor();
        return true;
    }
    if (line == last && (key == Qt::Key_Return || key == Qt::Key_Enter ||
                         ((key == Qt::Key_Down || key == Qt::Key_Tab) && mods == Qt::NoModifier))) {
        if (row >= Main.rowCount() - 1) return false;
        moveGrid(row + 1);
        return true;
    }
    if (line == 0 && (key == Qt::Key_Up || key == Qt::Key_Backtab)) {
        if (row <= 0) return false;
        moveGrid(row - 1);
        return true;
    }
    if (key == Qt::Key_PageDown) {
        moveGrid(Main.rowCount() - 1);
        return true;
    }
    if (key == Qt::Key_PageUp) {
        moveGrid(0);
        return true;
    }
    return false;
}

bool FieldHasValues(TDB& DB, bool Group, const TContactField& Field) {
    TContactList all(DB, Group, false, false);
    all.LoadAll();
    const qint32 id = Field.idField();
    const bool address = Field.GetFieldType() == ftAddress;
    for (qsizetype c = 0; c < all.Count(); ++c) {
        TContact* contact = all.Get(c);
        if (!address) {
            if (!contact->GetFieldByID(id).isEmpty()) return true;
            continue;
        }
        // The parts are searched among all definitions, not just the enabled ones, so a value in a
        // disabled part counts as well.
        for (qsizetype i = 0; i < all.Fields().Count(); ++i)
            if (const TContactField* part = all.Fields().Get(i);
                part->GetFieldType() == ftAddress && part->GetidParent() == id &&
                !contact->GetFieldByID(part->idField()).isEmpty())
                return true;
    }
    return false;
}

void StoreFieldsThroughCopy(TDB& DB, TContactFieldList& Fields) {
    TMemoryStream snapshot;
    Fields.StoreToStream(snapshot);
    // Writing leaves the position at the end; loading has to start from the beginning.
    snapshot.SetPosition(0);
    TContactFieldList copy(DB, Fields.Group(), false);
    copy.LoadFromStream(snapshot);
    // The stream does not carry the user's order: the copy takes each moved
    // definition's place, marked as changed so that it is written.
    for (qsizetype i = 0; i < copy.Count(); ++i) {
        TBaseField* field = copy.Get(i);
        const TContactField* edited = Fields.FindField(field->idField());
        if (!edited || !edited->UserDataModified()) continue;
        // The detour makes the second call a real change: the copy may already hold index 3, and
        // setting 3 again could pass unnoticed, while 2 and then 3 does not.
        field->SetIndex(edited->Index() - 1);
        field->SetIndex(edited->Index());
    }
    copy.Store(true);
}
