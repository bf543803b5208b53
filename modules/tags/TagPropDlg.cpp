/*
 * Asks for a tag's name, colour and shortcut in a modal dialog and applies the answers after OK.
 * EditTagProperties drives it: it builds the dialog on the stack, fills the fields, shows it, then
 * reads the widgets and the recorded removals back and writes them. While the dialog is open, the
 * shortcut handler just notes which other holders are to lose the key. The fields have to be set
 * before the dialog is shown, because the first show event reads them.
 */
#include "modules/tags/TagPropDlg.h"

#include "core/db/schema/Database.h"
#include "core/items/SyncProfile.h"
#include "core/items/Tags.h"
#include "core/items/Template.h"
#include "core/items/VexaItem.h"
#include "core/settings/Tags.h"
#include "core/utils/LangText.h"
#include "core/utils/ShortCutActions.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/shell/MainWindow.h"
#include "core/utils/ShellServices.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The order fixes the combo rows: entry i sits in row i + 1. Two greys are listed twice, so a tag
// with C0C0C0 matches entries 8 and 15 and opens on row 16.
constexpr TColor TagPropPaletteColors[TTagPropDialog::PaletteCount] = {
    RGBColor(0x00, 0x00, 0x00), RGBColor(0x80, 0x00, 0x00), RGBColor(0x00, 0x80, 0x00), RGBColor(0x80, 0x80, 0x00),
    RGBColor(0x00, 0x00, 0x80), RGBColor(0x80, 0x00, 0x80), RGBColor(0x00, 0x80, 0x80), RGBColor(0x80, 0x80, 0x80),
    RGBColor(0xC0, 0xC0, 0xC0), RGBColor(0xFF, 0x00, 0x00), RGBColor(0x00, 0xFF, 0x00), RGBColor(0xFF, 0xFF, 0x00),
    RGBColor(0x00, 0x00, 0xFF), RGBColor(0xFF, 0x00, 0xFF), RGBColor(0x00, 0xFF, 0xFF), RGBColor(0xC0, 0xC0, 0xC0),
    RGBColor(0x80, 0x80, 0x80), RGBColor(0xFF, 0xFF, 0xFF), RGBColor(0xC0, 0xDC, 0xC0), RGBColor(0xA6, 0xCA, 0xF0),
    RGBColor(0xFF, 0xFB, 0xF0), RGBColor(0xA0, 0xA0, 0xA4)};

// QPointer turns null by itself when the dialog is destroyed, so no destructor code has to reset
// it.
QPointer<TTagPropDialog> TagPropOpenDialog;

QString TagPropShortCutText(TShortCut Value) {
    const QString S = ShortCutToKeySequence(Value).toString(QKeySequence::NativeText);
    return S.isEmpty() ? GetLangStr(899) : S;
}

// Fills the %s marks from left to right, one value per mark: "%s: %s" with A and B gives "A: B".
// Values left over once the marks run out are ignored.
QString TagPropFormat(QString Text, const QStringList& Values) {
    for (const QString& V : Values) {
        const qsizetype At = Text.indexOf(QLatin1String("%s"));
        if (At < 0) break;
        Text.replace(At, 2, V);
    }
    return Text;
}

// A bar (palette rows) or a square (the custom row) in the colour, framed
// in the text colour.
QIcon TagPropColorIcon(TColor Color, bool Square, const QColor& Frame) {
    const int H = 12;
    QPixmap P(Square ? H : 96, H);
    P.fill(Qt::transparent);
    QPainter G(&P);
    G.setPen(Frame);
    G.setBrush(ToQColor(Color));
    G.drawRect(0, 0, P.width() - 1, H - 1);
    return QIcon(P);
}

} // namespace

std::function<std::span<const TShortCutAction>()> TTagPropDialog::ShortCutTable;
std::function<void(QWidget*, TShortCut)> TTagPropDialog::CheckShortcutFree;

std::span<const TColor> TTagPropDialog::Palette() {
    return TagPropPaletteColors;
}

TTagPropDialog::TTagPropDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("TagPropDialog"));
    SetTag(this, -8610);
    auto* Main = new QVBoxLayout(this);
    auto* G = new QGridLayout;
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTag(Label1, -652);
    TagEd = new QLineEdit(this);
    TagEd->setObjectName(QStringLiteral("TagEd"));
    Label1->setBuddy(TagEd);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    SetTag(Label2, -8611);
    ColorCB = new QComboBox(this);
    ColorCB->setObjectName(QStringLiteral("ColorCB"));
    ColorCB->setMaxVisibleItems(10);
    ColorCB->setIconSize(QSize(96, 12));
    Label2->setBuddy(ColorCB);
    Label11 = new QLabel(this);
    Label11->setObjectName(QStringLiteral("Label11"));
    SetTag(Label11, -710);
    ShortCutHK = new QKeySequenceEdit(this);
    ShortCutHK->setObjectName(QStringLiteral("ShortCutHK"));
    Label11->setBuddy(ShortCutHK);
    G->addWidget(Label1, 0, 0);
    G->addWidget(TagEd, 0, 1);
    G->addWidget(Label2, 1, 0);
    G->addWidget(ColorCB, 1, 1);
    G->addWidget(Label11, 2, 0);
    G->addWidget(ShortCutHK, 2, 1);
    Main->addLayout(G);
    AddOKCancelRow(this, Main, OKBtn, CancelBtn);
    resize(283, 137);

    TagEd->installEventFilter(this);
    connect(TagEd, &QLineEdit::textChanged, this, [this] { TagEdChange(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The activated signal comes from user choices alone, and also when the current row is picked
    // again. So FillColors can set the index without opening the colour dialog, and choosing the
    // custom row twice opens it twice.
    connect(ColorCB, &QComboBox::activated, this, [this](int Row) { ColorCBSelect(Row); });
    connect(ShortCutHK, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence& Seq) {
        // One key combination only: the latest one counts.
        if (Seq.count() > 1) {
            // Without the blocker, setKeySequence would emit the signal again from inside its own
            // handler; the check below runs once, on the shortened sequence.
            const QSignalBlocker Block(ShortCutHK);
            ShortCutHK->setKeySequence(QKeySequence(Seq[Seq.count() - 1]));
        }
        ShortCutHKChange();
    });
    LocalizeComponent(this);
    TagPropOpenDialog = this;
}

TTagPropDialog::~TTagPropDialog() = default;

void TTagPropDialog::FillColors(TColor Color) {
    const QColor Frame = palette().color(QPalette::Text);
    ColorCB->clear();
    ColorCB->addItem(GetLangStr(899), QVariant::fromValue(int(NoTagColor)));
    int Selected = Color == NoTagColor ? 0 : -1;
    for (int i = 0; i < PaletteCount; ++i) {
        ColorCB->addItem(TagPropColorIcon(TagPropPaletteColors[i], false, Frame), QString(),
                         QVariant::fromValue(int(TagPropPaletteColors[i])));
        // A colour listed twice selects its later row.
        if (TagPropPaletteColors[i] == Color) Selected = i + 1;
    }
    // The custom row takes the colour if the palette did not match; otherwise it starts at 0 and
    // another row is selected.
    const TColor Custom = Selected < 0 ? Color : 0;
    ColorCB->addItem(TagPropColorIcon(Custom, true, Frame), GetLangStr(1437), QVariant::fromValue(int(Custom)));
    ColorCB->setCurrentIndex(Selected < 0 ? CustomRow : Selected);
}

TColor TTagPropDialog::SelectedColor() const {
    const int Row = ColorCB->currentIndex();
    return Row < 0 ? NoTagColor : TColor(ColorCB->itemData(Row).toInt());
}

TShortCut TTagPropDialog::HotKey() const {
    return KeySequenceToShortCut(ShortCutHK->keySequence());
}

// Blocked signals keep ShortCutHKChange from asking about conflicts when code, not the user, sets
// the key.
void TTagPropDialog::SetHotKey(TShortCut Value) {
    const QSignalBlocker Block(ShortCutHK);
    ShortCutHK->setKeySequence(ShortCutToKeySequence(Value));
}

// The set-up runs on the first show and is skipped when the dialog is hidden and shown again.
// Without a database FRespList stays null, and the later steps test for that.
void TTagPropDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    if (FShown) return;
    FShown = true;
    LocalizeComponent(this);
    if (TDatabase* DB = MainDatabase()) {
        FRespList = std::make_unique<TTemplateList>(*DB);
        FRespList->Load(ttCannedResponse);
    }
    if (FOldTagName.isEmpty()) setWindowTitle(GetLangStr(8613));
    FShortCutIndexesToReplace.clear();
    FTagShortCutToReplace.clear();
    FCRShortCutIndexToReplace = -1;
    // Called by hand because setting an empty name in an empty field emits no textChanged; this is
    // what disables OK for a new tag.
    TagEdChange();
    TagEd->setFocus();
}

// Blanks that arrive another way, such as by pasting, are removed in TagEdChange.
bool TTagPropDialog::eventFilter(QObject* Watched, QEvent* Event) {
    // Names hold no blanks: the space key is swallowed while typing.
    if (Watched == TagEd && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Space)
        return true;
    return TParentModalForm::eventFilter(Watched, Event);
}

void TTagPropDialog::TagEdChange() {
    QString Text = TagEd->text();
    if (Text.contains(u' ')) {
        // The cursor moves back by the number of blanks to its left: in "ab cd" with the cursor at
        // 4 one blank goes, leaving "abcd" and the cursor at 3. It is worked out before setText,
        // which moves the cursor to the end.
        const int Cursor = TagEd->cursorPosition() - int(Text.left(TagEd->cursorPosition()).count(u' '));
        Text.remove(u' ');
        const QSignalBlocker Block(TagEd);
        TagEd->setText(Text);
        TagEd->setCursorPosition(Cursor);
    }
    OKBtn->setEnabled(!Text.isEmpty());
}

void TTagPropDialog::OKBtnClick() {
    const QString Name = TagEd->text();
    if (Name.isEmpty()) return;
    if (Name != FOldTagName && TagNames.Contains(Name)) {
        if (ShowMessageBoxOwned(this, TagPropFormat(GetLangStr(8612), {Name}), GetLangStr(81),
                                MB_ICONWARNING | MB_YESNO) != IDYES)
            return;
    }
    // Chips are drawn again with the new colour.
    ClearTagsCache();
    accept();
}

// Palette rows need no work here, since SelectedColor reads the row after OK. For the custom row
// the stored colour is the colour dialog's starting value, and cancelling that dialog leaves the
// row selected with that colour.
void TTagPropDialog::ColorCBSelect(int Row) {
    if (Row != CustomRow) return;
    TColor Color = TColor(ColorCB->itemData(Row).toInt());
    if (!ExecuteColorDialog(this, Color)) return;
    ColorCB->setItemData(Row, QVariant::fromValue(int(Color)));
    ColorCB->setItemIcon(Row, TagPropColorIcon(Color, true, palette().color(QPalette::Text)));
    ColorCB->update();
}

void TTagPropDialog::ShortCutHKChange() {
    if (FChecking) return;
    const TShortCut Key = HotKey();
    // The notes made for an earlier key are dropped before the empty-key return, so clearing the
    // field also withdraws the removals agreed for that key.
    FShortCutIndexesToReplace.clear();
    FTagShortCutToReplace.clear();
    FCRShortCutIndexToReplace = -1;
    if (Key == 0) return;
    // The message box runs its own event loop, in which the field could change again and start a
    // second check. The flag stops that, and the destructor of TDone resets it on every way out,
    // including the early returns below.
    FChecking = true;
    struct TDone {
        bool& F;
        ~TDone() { F = false; }
    } Done{FChecking};
    bool Kept = true;
    // Returns true to go on with the next holder. On any answer but Yes it puts the stored key
    // back without a signal, and the callers leave the method.
    auto Ask = [&](const QString& Holder) {
        const QString KeyText = TagPropShortCutText(Key);
        const int Answer = ShowMessageBoxOwned(
            this, TagPropFormat(GetLangStr(1505), {KeyText, Holder, KeyText, GetLangStr(8602)}), GetLangStr(82),
            MB_ICONQUESTION | MB_YESNO);
        if (Answer == IDYES) return true;
        SetHotKey(FSavedHotKey);
        Kept = false;
        return false;
    };

    // The commands; every holder asks once, the removals accumulate.
    const std::span<const TShortCutAction> Table = ShortCutTable ? ShortCutTable() : ShortCutActions();
    QString Group;
    // Title rows name the group for the rows after them, so a holder is shown as group/command.
    for (const TShortCutAction& Row : Table) {
        if (IsShortCutGroupTitle(Row)) {
            Group = GetLangStr(Row.NameText);
            continue;
        }
        if (GetShortCut(Row.ActionId, true) != Key) continue;
        const QString Name = Row.NameText != 0 ? GetLangStr(Row.NameText)
                                               : TThreadParamList::GetSyncTypeName(TSyncType(Row.Modules));
        if (!Ask(Group + u'/' + Name)) return;
        FShortCutIndexesToReplace << Row.ActionId;
    }
    // The canned responses.
    if (FRespList)
        for (qsizetype i = 0; i < FRespList->Count(); ++i) {
            if (FRespList->Get(i)->CannedResponseShortcut() != Key) continue;
            if (!Ask(GetLangStr(6224) + QStringLiteral(" \"") + FRespList->Get(i)->Name() + u'"')) return;
            FCRShortCutIndexToReplace = int(i);
            break;
        }
    // The other tags; the tag's own shortcut is no conflict.
    for (const auto& [TagName, Value] : TagShortcuts.Entries()) {
        bool Ok = false;
        if (Value.toInt(&Ok) != int(Key) || !Ok) continue;
        if (TagName.compare(TagEd->text(), Qt::CaseInsensitive) == 0) continue;
        if (!Ask(GetLangStr(8602) + QStringLiteral(" \"") + TagName + u'"')) return;
        FTagShortCutToReplace = TagName;
        break;
    }
    if (Kept && CheckShortcutFree) CheckShortcutFree(this, Key);
}

TTagPropDialog* OpenTagPropDialog() {
    return TagPropOpenDialog.data();
}

// Unless the dialog ends with OK, this returns false before the first write and leaves Name as it
// was.
bool EditTagProperties(QWidget* Owner, QString& Name) {
    TTagPropDialog D(Owner);
    D.TagEd->setText(Name);
    D.FOldTagName = Name;
    D.FillColors(Name.isEmpty() ? NoTagColor : GetTagColor(Name));
    D.FSavedHotKey = Name.isEmpty() ? 0 : TShortCut(GetTagShortcut(Name));
    D.SetHotKey(D.FSavedHotKey);
    if (D.ShowParentModal() != mrOk) return false;

    TDatabase* DB = MainDatabase();
    const QString NewName = D.TagEd->text();
    // A rename needs an old name and a database; otherwise the new name is just added to the list.
    // Name is updated here, so the colour and shortcut calls below address the new name.
    if (NewName != Name) {
        if (!Name.isEmpty() && DB)
            RenameTag(*DB, Name, NewName);
        else
            TagNames.Add(NewName);
        Name = NewName;
    }
    if (DB) SetTagColor(*DB, Name, D.SelectedColor());
    // The other holders give up the key before the tag takes it.
    for (int ActionID : D.FShortCutIndexesToReplace)
        SetShortCut(ActionID, 0);
    if (!D.FTagShortCutToReplace.isEmpty()) SetTagShortcut(D.FTagShortCutToReplace, 0);
    // The index points into the list the check searched, which the dialog still owns; -1 means no
    // response gives up its key.
    if (D.FRespList && D.FCRShortCutIndexToReplace >= 0 && D.FCRShortCutIndexToReplace < D.FRespList->Count()) {
        TTemplate* Resp = D.FRespList->Get(D.FCRShortCutIndexToReplace);
        Resp->SetCannedResponseShortcut(0);
        Resp->Store(false);
    }
    // Runs even when the field is empty: 0 then clears the tag's shortcut.
    SetTagShortcut(Name, D.HotKey());
    if (auto* Main = ShellMainWindow()) {
        Main->UpdateShortCuts();
        Main->UpdateTagShortcuts();
    }
    return true;
}
