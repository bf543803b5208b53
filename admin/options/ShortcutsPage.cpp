/*
 * Shows the commands of DefaultShortCuts() as a tree and lets the user press a new shortcut
 * straight into the list. Each command row packs its table index and shortcut word into one
 * number, so the row itself is the working copy and its text is always rebuilt from that number.
 * An event filter on the list turns key presses into a value in the ShortCutHK box;
 * ShortCutHKChange then has ApplyShortcut settle conflicts and write the value to the focused row.
 * The buttons change the rows directly and refresh the box from the current row afterwards.
 */
#include "admin/options/ShortcutsPage.h"

#include "admin/options/OptionsDlg.h"
#include "core/items/SyncProfile.h"
#include "core/items/Template.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/Localize.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Virtual-key codes the capture rules name.
constexpr int vkTab = 9, vkReturn = 13, vkShift = 16, vkControl = 17, vkMenu = 18, vkCapital = 20, vkEscape = 27;
constexpr int vkPrior = 33, vkDown = 40, vkInsert = 45;

// Gives the low byte of a shortcut word for a Qt key. Modifier keys and Caps Lock are mapped by
// hand because they are no shortcut by themselves, and Backtab is what Qt reports for Shift+Tab,
// so it counts as Tab with Shift held.
int ShortCutsVirtualKey(int Key) {
    switch (Key) {
        case Qt::Key_Shift: return vkShift;
        case Qt::Key_Control: return vkControl;
        case Qt::Key_Alt: return vkMenu;
        case Qt::Key_CapsLock: return vkCapital;
        case Qt::Key_Backtab: return vkTab;
        default: return KeySequenceToShortCut(QKeySequence(Key)) & 0xFF;
    }
}

TShortCut ShortCutsModifierBits(Qt::KeyboardModifiers Modifiers) {
    TShortCut bits = 0;
    if (Modifiers & Qt::ShiftModifier) bits |= scShift;
    if (Modifiers & Qt::ControlModifier) bits |= scCtrl;
    if (Modifiers & Qt::AltModifier) bits |= scAlt;
    return bits;
}

// The modifier a modifier key itself stands for (0 for other keys).
TShortCut ShortCutsKeyModifier(int Key) {
    switch (Key) {
        case Qt::Key_Shift: return scShift;
        case Qt::Key_Control: return scCtrl;
        case Qt::Key_Alt: return scAlt;
        default: return 0;
    }
}

// The text before the first ": " (a row's name without its shortcut).
QString ShortCutsCutName(const QString& Text) {
    // "Print:  Ctrl+P" gives "Print". A text without the separator, such as a command row whose
    // text is only a caption, comes back whole.
    const qsizetype colon = Text.indexOf(QLatin1String(": "));
    return colon < 0 ? Text : Text.left(colon);
}

} // namespace

// The page owns this object and the object name is how ShortCutsPageOf finds it again, so the name
// here and the one searched there must stay the same. Rows are not made here: Fill is handed to
// the page with OnFill.
TShortCutsPage::TShortCutsPage(TOptionsDialog& Dialog, TOptionsPage& Page) : QObject(&Page), FDialog(Dialog) {
    setObjectName(QStringLiteral("ShortCutsPageHandlers"));
    ShortCutsVT = new QTreeWidget(&Page);
    ShortCutsVT->setObjectName(QStringLiteral("ShortCutsVT"));
    ShortCutsVT->setColumnCount(1);
    ShortCutsVT->setHeaderHidden(true);
    Page.AddRow(ShortCutsVT);
    ShortCutHK = new TShortCutHotKey(&Page);
    ShortCutHK->setObjectName(QStringLiteral("ShortCutHK"));
    Page.AddRow(ShortCutHK);
    auto* buttons = new QWidget(&Page);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    ShortCutNoneBtn = new QPushButton(buttons);
    ShortCutNoneBtn->setObjectName(QStringLiteral("ShortCutNoneBtn"));
    SetTag(ShortCutNoneBtn, -61);
    ShortCutResetBtn = new QPushButton(buttons);
    ShortCutResetBtn->setObjectName(QStringLiteral("ShortCutResetBtn"));
    SetTag(ShortCutResetBtn, -57);
    ShortCutDisableBtn = new QPushButton(buttons);
    ShortCutDisableBtn->setObjectName(QStringLiteral("ShortCutDisableBtn"));
    for (QPushButton* b : {ShortCutNoneBtn, ShortCutResetBtn, ShortCutDisableBtn}) row->addWidget(b);
    row->addStretch(1);
    Page.AddRow(buttons);

    // The list needs the filter because a tree widget otherwise uses typed keys itself, for moving
    // the selection and for its keyboard search.
    ShortCutsVT->installEventFilter(this);
    connect(ShortCutsVT, &QTreeWidget::currentItemChanged, this, [this] { ShortCutsVTFocusChanged(); });
    ShortCutHK->OnChange = [this] { ShortCutHKChange(); };
    connect(ShortCutNoneBtn, &QPushButton::clicked, this, [this] { ShortCutNoneBtnClick(); });
    connect(ShortCutResetBtn, &QPushButton::clicked, this, [this] { ShortCutResetBtnClick(); });
    connect(ShortCutDisableBtn, &QPushButton::clicked, this, [this] { ShortCutDisableBtnClick(); });
    Page.OnFill([this] { Fill(); });
}

// Fill sets ShortCutGroupRole on headings alone; on a command row the role is unset and reads as
// false. A null row is no command.
bool TShortCutsPage::IsCommandRow(const QTreeWidgetItem* Node) {
    return Node && !Node->data(0, ShortCutGroupRole).toBool();
}

TShortCut TShortCutsPage::RowShortCut(const QTreeWidgetItem* Node) {
    return Node ? TShortCut(Node->data(0, Qt::UserRole).toUInt() & 0xFFFF) : TShortCut(0);
}

QTreeWidgetItem* TShortCutsPage::FocusedCommand() const {
    QTreeWidgetItem* node = ShortCutsVT->currentItem();
    return IsCommandRow(node) ? node : nullptr;
}

// Only the low 16 bits change: row data 0x00030041 with the new word 0x0042 becomes 0x00030042,
// still table entry 3. The data must be set before the text, since ShortCutsVTGetText reads the
// shortcut back from it.
void TShortCutsPage::SetRowShortCut(QTreeWidgetItem* Node, TShortCut ShortCut) {
    const quint32 data = Node->data(0, Qt::UserRole).toUInt();
    Node->setData(0, Qt::UserRole, (data & 0xFFFF0000u) | ShortCut);
    Node->setText(0, ShortCutsVTGetText(Node));
}

QString TShortCutsPage::ShortCutsVTGetText(const QTreeWidgetItem* Node) const {
    if (!Node) return {};
    const std::vector<TDefaultShortCut> table = DefaultShortCuts();
    const size_t index = Node->data(0, Qt::UserRole).toUInt() >> 16;
    // An index beyond the table gives an empty text instead of a read past its end.
    if (index >= table.size()) return {};
    const TDefaultShortCut& entry = table[index];
    QString caption;
    // Commands 511 to 514 share one text with several items and take items 0 to 3 of it, so
    // command 513 shows item 2. An entry without a caption text is named after the sync type that
    // its ModuleBits hold.
    if (entry.CaptionText != 0 && entry.Command >= 511 && entry.Command <= 514)
        caption = GetLangStrItem(996, entry.Command - 511);
    else if (entry.CaptionText != 0)
        caption = GetLangStr(entry.CaptionText).remove(u'&');
    else
        caption = TThreadParamList::GetSyncTypeName(TSyncType(entry.ModuleBits));
    if (!IsCommandRow(Node) || entry.Command == 0) return caption;
    return caption + QStringLiteral(":  ") + ShortCutDisplayText(RowShortCut(Node));
}

// Rebuilds the tree from the table in table order. An entry with Command 0 is a heading, and the
// commands after it belong to it until the next heading.
void TShortCutsPage::Fill() {
    ShortCutsVT->clear();
    const std::vector<TDefaultShortCut> table = DefaultShortCuts();
    // Commands ahead of the first group heading stand at the top level.
    QTreeWidgetItem* group = nullptr;
    // Tells "no heading met yet" from "the current heading is hidden"; group is null in both
    // cases, but only in the second are the commands left out.
    bool inGroup = false;
    QTreeWidgetItem* first = nullptr;
    for (size_t i = 0; i < table.size(); ++i) {
        const TDefaultShortCut& row = table[i];
        const bool available = IsActionModuleEnabled(row.ModuleBits);
        if (row.Command == 0) {
            inGroup = true;
            // A heading whose module is switched off gets no row, and the null group makes the
            // loop skip the commands under it, even those whose own module is on.
            group = available ? new QTreeWidgetItem(ShortCutsVT) : nullptr;
            if (group) {
                group->setData(0, Qt::UserRole, quint32(i) << 16);
                group->setData(0, ShortCutGroupRole, true);
            }
            continue;
        }
        if ((inGroup && !group) || !available) continue;
        const TShortCut word = GetShortCut(row.Command, false);
        auto* node = group ? new QTreeWidgetItem(group) : new QTreeWidgetItem(ShortCutsVT);
        if (!first) first = node;
        // The index stored is the position in the table, not in the tree. Skipped entries make the
        // two differ, and the caption and default lookups need the table position.
        node->setData(0, Qt::UserRole, (quint32(i) << 16) | word);
    }
    UpdateRowTexts();
    ShortCutsVT->expandAll();
    const bool on = ShortCutSettings().Enabled;
    ShortCutsVT->setEnabled(on);
    ShortCutDisableBtn->setText(GetLangStr(on ? 55 : 56));
    if (first) {
        ShortCutsVT->setCurrentItem(first);
        first->setSelected(true);
    }
    // Called explicitly so that the box is also right when no command row exists, and because its
    // enabled state depends on the list's, which was set just above.
    ShortCutsVTFocusChanged();
}

void TShortCutsPage::UpdateRowTexts() {
    for (QTreeWidgetItemIterator it(ShortCutsVT); *it; ++it) (*it)->setText(0, ShortCutsVTGetText(*it));
}

// A group row or no row empties the box. Extended has to be set along with each new key: codes 33
// to 45 switch it on, others switch it off, so no state is left over from the row shown before.
void TShortCutsPage::SetBoxFromRow(const QTreeWidgetItem* Node) {
    const TShortCut word = IsCommandRow(Node) ? RowShortCut(Node) : TShortCut(0);
    ShortCutHK->SetHotKey(word);
    const int key = word & 0xFF;
    ShortCutHK->Extended = key >= vkPrior && key <= vkInsert;
}

void TShortCutsPage::ShortCutsVTFocusChanged() {
    QTreeWidgetItem* node = ShortCutsVT->currentItem();
    ShortCutHK->setEnabled(ShortCutsVT->isEnabled() && IsCommandRow(node));
    SetBoxFromRow(node);
}

// A modifier key counts as held even when pressed alone, so Shift by itself is captured. Plain
// Down (40) moves the selection, while Ctrl+Down is taken as a shortcut. On a group row nothing is
// captured.
bool TShortCutsPage::CapturesKey(const QKeyEvent* Event) const {
    const int key = ShortCutsVirtualKey(Event->key());
    const TShortCut held = ShortCutsModifierBits(Event->modifiers()) | ShortCutsKeyModifier(Event->key());
    // Plain navigation keys stay the list's.
    if (held == 0 && (key == vkTab || key == vkReturn || key == vkEscape || (key >= vkPrior && key <= vkDown)))
        return false;
    return FocusedCommand() != nullptr;
}

// Builds the shortcut as the keys go down. Pressing Ctrl puts the bare Ctrl bit in the box;
// pressing P with Ctrl still held then replaces it with P plus the Ctrl bit, and ApplyShortcut
// gives that complete value to the row.
bool TShortCutsPage::ShortCutsVTKeyDown(const QKeyEvent* Event) {
    if (!CapturesKey(Event)) return false;
    const int key = ShortCutsVirtualKey(Event->key());
    const TShortCut held = ShortCutsModifierBits(Event->modifiers()) | ShortCutsKeyModifier(Event->key());
    // Each key after a complete shortcut starts a new combination.
    if (ShortCutHK->text() != GetLangStr(899)) {
        ShortCutHK->SetHotKey(0);
        ShortCutHK->Extended = false;
    }
    const bool modifierKey = key == vkShift || key == vkControl || key == vkMenu || key == vkCapital;
    // A modifier key contributes its bit but no key code, so the low byte stays 0 until a real key
    // comes. That zero byte is how ApplyShortcut recognises an unfinished combination.
    ShortCutHK->SetHotKey(TShortCut((modifierKey ? 0 : key) | held));
    ShortCutHKChange();
    return true;
}

// Takes a released modifier back out of an unfinished combination: with Ctrl and Shift down,
// letting go of Shift leaves Ctrl. Once the box shows a complete shortcut, releases no longer
// alter it.
void TShortCutsPage::ShortCutsVTKeyUp(const QKeyEvent* Event) {
    const TShortCut released = ShortCutsKeyModifier(Event->key());
    if (!FocusedCommand() || released == 0 || ShortCutHK->text() != GetLangStr(899)) return;
    // The release event still names the released key among the held ones.
    const TShortCut held = ShortCutsModifierBits(Event->modifiers()) & ~released;
    TShortCut value = ShortCutHK->HotKey();
    for (TShortCut bit : {scShift, scCtrl, scAlt})
        if (!(held & bit)) value &= ~bit;
    ShortCutHK->SetHotKey(value);
    ShortCutHKChange();
}

// Qt offers a key as ShortcutOverride first; accepting it there makes Qt deliver it as a normal
// KeyPress instead of firing a menu or window shortcut. Without this step, a combination already
// in use could not be typed here. A disabled list lets everything through.
bool TShortCutsPage::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ShortCutsVT && ShortCutsVT->isEnabled()) {
        if (Event->type() == QEvent::ShortcutOverride) {
            // A combination being captured is not a command of any window.
            if (CapturesKey(static_cast<QKeyEvent*>(Event))) {
                Event->accept();
                return true;
            }
        } else if (Event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(Event);
            if (ShortCutsVTKeyDown(key)) {
                key->accept();
                return true;
            }
        } else if (Event->type() == QEvent::KeyRelease) {
            ShortCutsVTKeyUp(static_cast<QKeyEvent*>(Event));
        }
    }
    return QObject::eventFilter(Watched, Event);
}

void TShortCutsPage::ShortCutHKChange() {
    // ApplyShortcut puts the row's old shortcut back into the box when the user declines a
    // takeover. Comparing with the value noted before shows that, and the further check is then
    // left out.
    const TShortCut noted = ShortCutHK->HotKey();
    ApplyShortcut();
    if (ShortCutHK->HotKey() == noted) TRichEditFrame::CheckShortcutFree(&FDialog, noted);
}

int TShortCutsPage::GroupModuleBits(const QTreeWidgetItem* Node) const {
    const QTreeWidgetItem* group = Node ? Node->parent() : nullptr;
    if (!group) return 0;
    const std::vector<TDefaultShortCut> table = DefaultShortCuts();
    const size_t index = group->data(0, Qt::UserRole).toUInt() >> 16;
    return index < table.size() ? table[index].ModuleBits : 0;
}

QString TShortCutsPage::RowName(const QTreeWidgetItem* Node) const {
    return ShortCutsCutName(Node->text(0));
}

// Each part replaces the first "%s" still left, so the order is fixed: shortcut, present owner,
// shortcut, focused command. A text with fewer placeholders ends the loop early. Any answer but
// Yes counts as a refusal.
bool TShortCutsPage::AskTakeOver(TShortCut ShortCut, const QString& OtherName, const QString& FocusedName) {
    const QString keys = ShortCutDisplayText(ShortCut);
    QString text = GetLangStr(1505);
    for (const QString& part : {keys, OtherName, keys, FocusedName}) {
        const qsizetype at = text.indexOf(QLatin1String("%s"));
        if (at < 0) break;
        text.replace(at, 2, part);
    }
    return ShowMessageBoxOwned(&FDialog, text, GetLangStr(82), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Settles conflicts first and writes the focused row last, so a refusal leaves that row untouched
// and sets the box back to it. The value 0 means "no shortcut" and conflicts with nothing.
void TShortCutsPage::ApplyShortcut() {
    QTreeWidgetItem* focused = FocusedCommand();
    if (!focused) return;
    const TShortCut value = ShortCutHK->HotKey();
    const auto refuse = [&] { SetBoxFromRow(focused); };
    if (value != 0) {
        const int scope = GroupModuleBits(focused);
        for (QTreeWidgetItemIterator it(ShortCutsVT); *it; ++it) {
            QTreeWidgetItem* node = *it;
            if (node == focused || !IsCommandRow(node) || RowShortCut(node) != value) continue;
            // Bits of 0 mark a command outside the groups, which conflicts with whichever command
            // is focused. A row under a heading with other bits than the focused row's heading may
            // hold the same shortcut.
            const int bits = GroupModuleBits(node);
            if (bits != 0 && bits != scope) continue; // another module's command never conflicts
            const QString other = node->parent() ? node->parent()->text(0) + QStringLiteral(" - ") + RowName(node)
                                                 : RowName(node);
            if (!AskTakeOver(value, other, RowName(focused))) {
                refuse();
                return;
            }
            SetRowShortCut(node, 0);
        }
        if (TTemplateList* responses = FDialog.FRespList.get())
            for (qsizetype i = 0; i < responses->Count(); ++i) {
                const TTemplate* response = responses->Get(i);
                if (response->CannedResponseShortcut() != value) continue;
                const QString other = GetLangStr(6224) + QStringLiteral(" \"") + response->Name() + u'"';
                // The response keeps its shortcut until OK takes it away.
                if (!AskTakeOver(value, other, RowName(focused))) {
                    refuse();
                    return;
                }
            }
    }
    // Modifiers alone leave the row's old shortcut in place while the user is still pressing keys;
    // 0 passes, because it clears the shortcut.
    if (value == 0 || (value & 0xFF) != 0) SetRowShortCut(focused, value);
    FDialog.UpdateButtons();
}

void TShortCutsPage::ShortCutNoneBtnClick() {
    for (QTreeWidgetItemIterator it(ShortCutsVT); *it; ++it)
        if (IsCommandRow(*it)) SetRowShortCut(*it, 0);
    ShortCutsVTFocusChanged();
    ShortCutsVT->viewport()->update();
    FDialog.UpdateButtons();
}

// Takes each default from the table through the index kept in the row. Like the other changes it
// stays in the row data, so Cancel drops it.
void TShortCutsPage::ShortCutResetBtnClick() {
    const std::vector<TDefaultShortCut> table = DefaultShortCuts();
    for (QTreeWidgetItemIterator it(ShortCutsVT); *it; ++it) {
        if (!IsCommandRow(*it)) continue;
        const size_t index = (*it)->data(0, Qt::UserRole).toUInt() >> 16;
        SetRowShortCut(*it, index < table.size() ? table[index].ShortCut : TShortCut(0));
    }
    ShortCutsVTFocusChanged();
    ShortCutsVT->viewport()->update();
    FDialog.UpdateButtons();
}

// The list's enabled state is itself the on/off switch of the shortcuts on this page. The rows
// keep their words while it is off, so switching on again brings them all back.
void TShortCutsPage::ShortCutDisableBtnClick() {
    const bool on = !ShortCutsVT->isEnabled();
    ShortCutsVT->setEnabled(on);
    ShortCutHK->setEnabled(on && FocusedCommand());
    ShortCutDisableBtn->setText(GetLangStr(on ? 55 : 56));
    FDialog.UpdateButtons();
}

void BuildShortCutsPage(TOptionsDialog& Dialog, TOptionsPage& Page) {
    // The pointer is not kept because the page is the parent and deletes the object.
    new TShortCutsPage(Dialog, Page);
}

TShortCutsPage* ShortCutsPageOf(const TOptionsDialog& Dialog) {
    return Dialog.findChild<TShortCutsPage*>(QStringLiteral("ShortCutsPageHandlers"));
}
