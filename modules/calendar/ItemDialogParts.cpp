/*
 * Helpers that turn widget state into item values and back, followed by the window class that
 * routes keys and size changes for the editors. On its first show the window installs a single
 * event filter on its title and text editors, its other focusable fields and itself. That filter
 * sends Enter and Ctrl+S to FormKeyDown, which keyPressEvent also tries before the base class.
 * Moves and resizes both end in FormCanResize.
 */
#include "modules/calendar/ItemDialogParts.h"
#include "modules/calendar/ItemDialogForm.h"
#include "modules/calendar/ParticipantsField.h"

#include "core/items/BaseTask.h"
#include "core/items/Invitations.h"
#include "core/items/Reminder.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/ModalLoop.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/widgets/DateBox.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTextEdit>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QSignalBlocker>

// The order decides: a deleted item gets 180 whatever else holds, and a null Item falls through to
// 13. Participants are looked at only once the item is known to be stored.
int DeleteButtonTextId(bool Deleted, TBaseTask* Item) {
    if (Deleted) return 180;
    if (Item && Item->OrganizerCancelled()) return 6195;
    if (Item && Item->IsStoredKnown() && HasInvitedParticipants(Item, true)) return 949;
    return 13;
}

void LocalizeTimeBoxes(std::initializer_list<TMyTimeCombo*> Boxes) {
    for (TMyTimeCombo* t : Boxes) {
        t->SetHoursText(GetLangStr(902));
        t->SetMinutesText(GetLangStr(903));
        t->SetOKString(GetLangStr(10));
        t->SetNowString(GetLangStr(63));
    }
}

void LocalizeCompletionBox(QComboBox* Box) {
    const QSignalBlocker block(Box);
    const QString text = Box->currentText();
    // Judged before the rename, while the old caption can still be compared; afterwards a box
    // showing it would pass for typed text.
    const bool none = text.isEmpty() || text == Box->itemText(0) || text == GetLangStr(899);
    Box->setItemText(0, GetLangStr(899));
    // Renaming the current entry rewrote the typed text: it comes back.
    if (none) Box->setCurrentIndex(0);
    else Box->setCurrentText(text);
}

void RefillTextEntries(QComboBox* Box, int TextId, int Count, const std::function<int(int Old)>& Current) {
    const QSignalBlocker block(Box);
    // Read before clear(), which resets the index to -1. Without Current, an old index of -1
    // becomes 0.
    const int old = Box->currentIndex();
    Box->clear();
    for (int i = 0; i < Count; ++i) Box->addItem(GetLangStrItem(TextId, i));
    Box->setCurrentIndex(Current ? Current(old) : qMax(0, old));
}

void SetChildrenEnabled(QWidget* Parent, bool Enabled, int Depth) {
    if (!Parent || Depth <= 0) return;
    for (QObject* o : Parent->children()) {
        QWidget* w = qobject_cast<QWidget*>(o);
        // Layouts and other non-widget children fail the cast and are skipped. Depth 1 touches
        // direct children only.
        if (!w || w->isWindow()) continue;
        w->setEnabled(Enabled);
        if (Depth > 1) SetChildrenEnabled(w, Enabled, Depth - 1);
    }
}

int CompletionOfBox(const QComboBox* Box) {
    QString text = Box->currentText().trimmed();
    // "50 %" becomes "50 " here, so the text is trimmed once more before it is parsed to 50.
    text.remove(u'%');
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : -1;
}

void AddPercentSign(QComboBox* Box) {
    const QString text = Box->currentText().trimmed();
    bool ok = false;
    text.toInt(&ok);
    // "50" becomes "50%"; text that already has the sign no longer parses as a number, so a second
    // call changes nothing.
    if (ok) Box->setCurrentText(text + u'%');
}

int RunEditorModal(TAppWindowForm& Window, bool& Modal, const int& Result) {
    Modal = true;
    // The window has to outlive its closing, since Result is a reference read only after the wait
    // ends.
    Window.setAttribute(Qt::WA_DeleteOnClose, false);
    Window.setWindowModality(Qt::ApplicationModal);
    ShowAndWaitUntilHidden(Window);
    return Result;
}

int RepeatTypeEntry(TRepeatType Type) {
    switch (Type) {
    case rtWeekly: return 1;
    case rtMonthly1:
    case rtMonthly2: return 2;
    case rtYearly1:
    case rtYearly2: return 3;
    default: return 0;
    }
}

// Not a full inverse of RepeatTypeEntry: rtMonthly2 gives entry 2, which leads back to rtMonthly1.
// An entry outside 0 to 3, such as the -1 of an empty box, gives rtDaily.
TRepeatType RepeatEntryType(int Entry) {
    static const TRepeatType types[] = {rtDaily, rtWeekly, rtMonthly1, rtYearly1};
    return Entry >= 0 && Entry < 4 ? types[Entry] : rtDaily;
}

TReminder* ReminderOfRow(QWidget* Row, TBaseTask* Item, const char* Property) {
    if (!Row || !Item || !Item->HasReminders()) return nullptr;
    // The stored pointer is only compared with the list's entries, never dereferenced, so a row
    // whose reminder has been removed yields null.
    auto* r = static_cast<TReminder*>(Row->property(Property).value<void*>());
    TReminderList& list = Item->Reminders();
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list.Get(i) == r) return r;
    return nullptr;
}

QToolButton* NewReminderRowButton(QWidget* Row, bool Delete, int X) {
    auto* button = new QToolButton(Row);
    button->setObjectName(Delete ? QStringLiteral("ReminderDelBtn") : QStringLiteral("ReminderAdvBtn"));
    button->setAutoRaise(true);
    button->setText(Delete ? QStringLiteral("×") : QStringLiteral("…"));
    if (!Delete) button->setToolTip(GetLangStr(1123));
    button->setGeometry(ScaleByDPI(X), ScaleByDPI(4), ScaleByDPI(Delete ? 12 : 32), ScaleByDPI(24));
    return button;
}

// ---- the editors' window -----------------------------------------------------------------

TItemDialogForm::TItemDialogForm(QWidget* Owner) : TAppWindowForm(Owner) {
    // The window frees itself on closing unless the code that runs it turns this off, as
    // RunEditorModal does.
    setAttribute(Qt::WA_DeleteOnClose, true);
}

TItemDialogForm::~TItemDialogForm() = default;

void TItemDialogForm::ApplyEditorFont() {
    QFont f = font();
    const int size = Settings::Layout::FontSize.Get();
    // A setting of 16 gives 12 points and 9 stays 9; zero or less keeps the current size.
    if (size > 0) f.setPointSize(size > 12 ? 12 : size);
    setFont(f);
}

void TItemDialogForm::keyPressEvent(QKeyEvent* Event) {
    if (FormKeyDown(Event)) {
        Event->accept();
        return;
    }
    TAppWindowForm::keyPressEvent(Event);
}

namespace {

// Hands Enter and Ctrl+S in the editors of an item window to the window's
// keys before the editor takes them.
class TItemDialogKeyRoute : public QObject {
public:
    TItemDialogKeyRoute(TItemDialogForm& Form, std::function<bool(QKeyEvent*)> Keys)
        : QObject(&Form), FKeys(std::move(Keys)) {}
    // The editors whose Enter the window sees first.
    QList<QObject*> EnterRouted;

protected:
    // A key can pass here twice, first as ShortcutOverride and then as KeyPress; FKeys runs only
    // for the second. Returning true keeps the key from the watched widget.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(Watched, Event);
        auto* key = static_cast<QKeyEvent*>(Event);
        const bool enter =
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && EnterRouted.contains(Watched);
        const bool save = key->key() == Qt::Key_S && key->modifiers() == Qt::ControlModifier;
        if (!enter && !save) return QObject::eventFilter(Watched, Event);
        if (Event->type() == QEvent::ShortcutOverride) {
            // Ctrl+S belongs to the window here, not to a shortcut elsewhere.
            if (save) Event->accept();
            return false;
        }
        // Ctrl+S confirms as Ctrl+Enter does, with a date being typed read first.
        if (auto* box = dynamic_cast<TDateBox*>(QApplication::focusWidget())) box->CommitTyping();
        QKeyEvent confirm(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
        // Enter goes on as the real event with its own modifiers, while Ctrl+S is replaced by the
        // made-up Ctrl+Enter. When FKeys declines, the original key continues to the widget.
        return FKeys(save ? &confirm : key);
    }

private:
    std::function<bool(QKeyEvent*)> FKeys;
};

} // namespace

void TItemDialogForm::showEvent(QShowEvent* Event) {
    TAppWindowForm::showEvent(Event);
    // Show events repeat, and another route would handle the same key a second time. Fields must
    // exist by the first show to be covered.
    if (FKeysRouted) return;
    FKeysRouted = true;
    // The window is the route's parent, so the captured this stays valid as long as the route
    // exists.
    auto* route = new TItemDialogKeyRoute(*this, [this](QKeyEvent* Key) { return FormKeyDown(Key); });
    for (TTagEditFrame* frame : {TitleEd, TextMem})
        if (frame && frame->RichViewEdit()) {
            frame->RichViewEdit()->installEventFilter(route);
            route->EnterRouted << frame->RichViewEdit();
        }
    // Ctrl+S from any other field.
    installEventFilter(route);
    for (QWidget* child : findChildren<QWidget*>())
        if (child->focusPolicy() != Qt::NoFocus && !qobject_cast<QTextEdit*>(child)) child->installEventFilter(route);
}

void TItemDialogForm::SetConfirmButton(QPushButton* Button, const QString& Caption) {
    if (!Button) return;
    Button->setDefault(true);
    // "OK" becomes "&OK", making its first letter the mnemonic; a caption with its own & is kept.
    Button->setText(Caption.contains(u'&') ? Caption : u'&' + Caption);
}

void TItemDialogForm::resizeEvent(QResizeEvent* Event) {
    TAppWindowForm::resizeEvent(Event);
    FormCanResize(Event->size());
}

void TItemDialogForm::moveEvent(QMoveEvent* Event) {
    TAppWindowForm::moveEvent(Event);
    // A move event carries positions only, so the current size is passed.
    FormCanResize(size());
}
