/*
 * Recognises the entries of the category and status boxes that open a dialog, runs that dialog and
 * brings the box back to a real value. Both Run functions first test the current entry and do
 * nothing on an ordinary one, so they can be called on any choice. A replacement set in
 * TaskDialogServices takes the place of the real dialog. EditorFormKeyDown works on the parts
 * handed to it and tells by its result whether the key was consumed; the remaining functions keep
 * the window bounds, choose the window picture and refresh the trash.
 */
#include "modules/calendar/EditorShared.h"

#include "modules/calendar/TaskDialog.h"

#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/items/VexaItem.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/ProgramIcon.h"
#include "ui/shell/MainWindow.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "ui/foundation/pickers/SelUsersDlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>
#include <QSignalBlocker>

// Both the last position and the data -1 must match: an entry without data reads as 0, so a plain
// last entry is not taken for the dialog's, and no selection (-1) fails at once.
bool IsCategoryDialogEntry(const QComboBox* Box, int Index) {
    return Box && Index >= 0 && Index == Box->count() - 1 && Box->itemData(Index).toInt() == -1;
}

qint32 CategoryOfEntry(const QComboBox* Box, int Index) {
    if (!Box || Index <= 0 || IsCategoryDialogEntry(Box, Index)) return 0;
    // The entries carry their category objects, not the ids.
    const TCategory* category = Box->itemData(Index, ComboObjectRole).value<TCategory*>();
    return category ? category->idCategory() : 0;
}

bool RunCategoryEntry(QWidget* Owner, QComboBox* Box, int& CategoryId, const std::function<void()>& Refill) {
    if (!IsCategoryDialogEntry(Box, Box->currentIndex())) return false;
    TTaskDialogServices& services = TaskDialogServices();
    const bool ok = services.ExecuteCategoryDialog ? services.ExecuteCategoryDialog(Owner, CategoryId)
                                                   : ExecuteCategoryDialog(Owner, CategoryId);
    // Runs after Cancel too: the box still stands on its dialog entry here, and nothing else in
    // this function moves it off.
    if (Refill) Refill();
    return ok;
}

bool IsUsersDialogEntry(const QComboBox* Box, int Index) {
    return Box && Index >= 2 && Index < Box->count() && Box->itemText(Index) == GetLangStr(3464);
}

bool RunUsersEntry(QWidget* Owner, QComboBox* Box, TDB& DB, TVexaItem& Item,
                   const std::function<void()>& RebuildEntries) {
    if (!IsUsersDialogEntry(Box, Box->currentIndex())) return false;
    qint64 mask = qint64(Item.Access());
    TTaskDialogServices& services = TaskDialogServices();
    const bool chosen = services.SelectUsers ? services.SelectUsers(Owner, mask) : SelectUsers(Owner, mask);
    if (chosen) {
        quint64 read = 0, write = 0;
        // SetNewItemAccess takes both masks, so the current write mask is read first and handed
        // back unchanged.
        DB.GetNewItemAccess(read, write);
        DB.SetNewItemAccess(quint64(mask), write);
        Item.SetAccess(quint64(mask));
        if (RebuildEntries) RebuildEntries();
    }
    // The box shows the item's status again (custom when a mask was chosen).
    const QSignalBlocker block(Box);
    // Comes after RebuildEntries, so the limit is the new entry count: status 2 in a box of two
    // entries shows entry 1.
    Box->setCurrentIndex(qBound(0, int(Item.GetStatus()), Box->count() - 1));
    return chosen;
}

namespace {

// The letter after "&" in a caption, upper-cased; none without one.
QChar EditorAccel(const QString& Caption) {
    const int at = Caption.indexOf(u'&');
    return at >= 0 && at + 1 < Caption.size() ? Caption.at(at + 1).toUpper() : QChar();
}

bool EditorQuickLetter(QKeyEvent* Event, const TEditorKeyParts& Parts) {
    const int key = Event->key();
    const QString text = Event->text().toUpper();
    // With Alt held the key's text can be empty, so A to Z come from the key code (Key_A + 2 is
    // C); other alphabets depend on the text.
    const QChar letter = key >= Qt::Key_A && key <= Qt::Key_Z ? QChar(u'A' + (key - Qt::Key_A))
                                                               : (text.isEmpty() ? QChar() : text.at(0));
    // Needed because EditorAccel gives a null character for a caption without an accelerator,
    // which a null letter would match.
    if (letter.isNull()) return false;
    bool taken = letter == EditorAccel(GetLangStr(1927)) && Parts.ToggleCompletion && Parts.ToggleCompletion();
    if (!taken) {
        const std::pair<int, QWidget*> targets[] = {
            {877, Parts.CategoryCB}, {861, Parts.PriorityCB}, {1974, Parts.LocationCB}};
        for (const auto& [id, box] : targets)
            if (box && letter == EditorAccel(GetLangStr(id)) && box->isEnabled() && box->isVisible()) {
                box->setFocus();
                taken = true;
                break;
            }
    }
    if (taken && Parts.QuickKeyPressed) *Parts.QuickKeyPressed = true;
    return taken;
}

} // namespace

bool EditorFormKeyDown(QWidget* Window, QKeyEvent* Event, const TEditorKeyParts& Parts) {
    const Qt::KeyboardModifiers mods = Event->modifiers();
    // Ctrl is excluded since AltGr arrives as Ctrl+Alt on Windows and must still type its
    // character.
    if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && EditorQuickLetter(Event, Parts)) return true;
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Plain Enter inside the text is not consumed, so the text field can use it. Ok, Cancel
        // and QuickPrint are called unchecked: an empty one throws std::bad_function_call.
        if ((mods & Qt::ControlModifier) || !Parts.TextMem->RichViewEdit()->hasFocus()) {
            Parts.Ok();
            return true;
        }
        return false;
    case Qt::Key_Escape:
        if (Parts.LocationCB && Parts.LocationCB->view() && Parts.LocationCB->view()->isVisible()) return false;
        Parts.Cancel();
        return true;
    case Qt::Key_F7:
        // The text is checked only after the title's check returned true; the key is consumed
        // either way.
        if (Parts.TitleEd->SpellCheck() && Parts.TextMem->SpellCheck()) {
            const int flags = MB_OK | MB_ICONINFORMATION;
            if (Parts.Message) Parts.Message(Window, GetLangStr(733), GetLangStr(720), flags);
            else ShowMessageBoxOwned(Window, GetLangStr(733), GetLangStr(720), flags);
        }
        return true;
    case Qt::Key_P:
        if (mods == Qt::ControlModifier) {
            Parts.QuickPrint();
            return true;
        }
        return false;
    case Qt::Key_F:
        if (mods == Qt::ControlModifier && Parts.TextMem->FindNext) {
            Parts.TextMem->FindExecute();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void RememberEditorBounds(const QWidget& Window, const QSize& NewSize, const QString& Name) {
    if (const QScreen* s = Window.screen()) {
        // On a 1920 x 1080 screen a size of 1926 x 1086 is still stored; at 1927 wide the earlier
        // rectangle stays.
        const QSize limit = s->size() + QSize(6, 6);
        if (NewSize.width() > limit.width() || NewSize.height() > limit.height()) return;
    }
    Settings::Layout::SetWindowBounds(Name, QRect(Window.geometry().topLeft(), NewSize));
}

QIcon EditorWindowIcon(bool ToDo) {
    // The item pictures of the links and the trash: 21 an event, 22 a to-do.
    const int image = ToDo ? 22 : 21;
    // Falls through to the theme picture when the list is missing or too short: picture 22 needs
    // at least 23 images.
    if (const TImageList* images = MainImageList(TMainImageList::TableIL))
        if (image < images->Count()) return images->Icon(image);
    return ToDo ? ProgramIcon(QStringLiteral("view-pim-tasks"), GetLangStr(2221))
                : ProgramIcon(QStringLiteral("view-calendar"), GetLangStr(2220));
}

void ReloadShownTrash() {
    IMainWindow* main = ShellMainWindow();
    if (!main || main->ViewMode() != vmTrash) return;
    if (TSyncForm* trash = main->ActiveForm()) trash->UpdateData();
}
