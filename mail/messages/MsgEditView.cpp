// The composer's header fields (Cc and Bcc, contact groups, the subject
// from the attachments), the tag strip, its colours, the toolbars' layout
// and the body's zoom.
#include "mail/messages/MsgEditFrm.h"

#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVStyle.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "mail/messages/MessageToolbar.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/Message.h"
#include "mail/window/TagsFr.h"
#include "modules/editor/ToolbarChooser.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/pickers/SelContEmailRows.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QWidgetAction>
#include <QAbstractItemView>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

template <typename F> void ViewStep(F&& Step) {
    try {
        Step();
    } catch (...) {
        LogCurrentException();
    }
}

// The number a toolbar or menu entry is known by (minus its Tag).
int EntryTag(const QAction* A) {
    const qint64 T = MenuItemData(A).Tag;
    return T ? int(T) : TagOf(A);
}

int HelpContextOf(const QAction* A) { return MenuItemData(A).HelpContext; }

void MarkEntry(QAction* A, int Tag, int HelpContext = 0) {
    TMenuItemData D = MenuItemData(A);
    D.Tag = Tag;
    D.HelpContext = HelpContext;
    SetMenuItemData(A, D);
    SetTag(A, Tag);
}

// An entry of a bar or menu of its own for a window command: it runs the
// command and follows its caption, check and enabling, so that hiding it
// leaves the command (and its menu entries and shortcut) alone.
QAction* CopyOfCommand(QAction* Command, QObject* Parent) {
    auto* A = new QAction(Command->text(), Parent);
    A->setObjectName(Command->objectName() + QStringLiteral("Item"));
    A->setIcon(Command->icon());
    A->setCheckable(Command->isCheckable());
    A->setChecked(Command->isChecked());
    A->setEnabled(Command->isEnabled());
    A->setToolTip(Command->toolTip());
    MarkEntry(A, EntryTag(Command));
    A->setProperty("Command", QVariant::fromValue<QObject*>(Command));
    QObject::connect(A, &QAction::triggered, Command, [Command, A] {
        // The copy's own toggle is undone: the command's state decides.
        if (A->isCheckable()) A->setChecked(Command->isChecked());
        Command->trigger();
    });
    QObject::connect(Command, &QAction::changed, A, [Command, A] {
        A->setEnabled(Command->isEnabled());
        A->setChecked(Command->isChecked());
        A->setText(Command->text());
    });
    QObject::connect(Command, &QAction::toggled, A, [A](bool On) { A->setChecked(On); });
    return A;
}

// The small picture a format entry shows on the bar (the bar has no
// picture list of its own): a letter or sign in the look it stands for.
QIcon GlyphIcon(int Tag) {
    QString Text;
    QFont F;
    F.setPixelSize(13);
    switch (Tag) {
    case -450: Text = QStringLiteral("B"); F.setBold(true); break;
    case -451: Text = QStringLiteral("I"); F.setItalic(true); break;
    case -452: Text = QStringLiteral("U"); F.setUnderline(true); break;
    case -475: Text = QStringLiteral("S"); F.setStrikeOut(true); break;
    case -489: Text = QStringLiteral("A+"); break;
    case -490: Text = QStringLiteral("A-"); break;
    case -465: Text = QStringLiteral("1."); break;
    case -466: Text = QString(QChar(0x2022)); break;
    case -463: Text = QString(QChar(0x21E4)); break;
    case -464: Text = QString(QChar(0x21E5)); break;
    case -549: Text = QString(QChar(0x2261)); break;
    case -536: Text = QStringLiteral("A") + QChar(0x25BE); break;
    case -537: Text = QString(QChar(0x00B6)) + QChar(0x25BE); break;
    default: return QIcon();
    }
    QPixmap Picture(20, 16);
    Picture.fill(Qt::transparent);
    {
        QPainter P(&Picture);
        P.setFont(F);
        P.setPen(QApplication::palette().color(QPalette::ButtonText));
        P.drawText(Picture.rect(), Qt::AlignCenter, Text);
    }
    return QIcon(Picture);
}

bool Hidden(const QStringList& HideItems, int Tag) { return HideItems.contains(QString::number(-Tag)); }

} // namespace

// --- Cc and Bcc ---------------------------------------------------------------------------


void TMessageEditForm::ShowCcUpdate() {
    if (ShowCc) ShowCc->setVisible(!CcPan->isVisibleTo(this));
    // The close button takes the row's background, but for the dark theme.
    if (CloseCcBtn) CloseCcBtn->setAutoFillBackground(IsDarkTheme());
}

void TMessageEditForm::ShowBccUpdate() {
    if (ShowBcc) ShowBcc->setVisible(!BccPan->isVisibleTo(this));
    if (CloseBccBtn) CloseBccBtn->setAutoFillBackground(IsDarkTheme());
}

void TMessageEditForm::DrawCcBccButtonText(QToolButton* Button, bool Hot) {
    QFont F = Button->font();
    F.setBold(true);
    Button->setFont(F);
    QPalette P = Button->palette();
    P.setColor(QPalette::ButtonText, Hot ? P.color(QPalette::HighlightedText) : P.color(QPalette::WindowText));
    Button->setPalette(P);
    // One pixel higher than the other captions of the row.
    Button->setContentsMargins(0, 0, 0, 1);
}

namespace {
// Draws a "Cc" or "Bcc" button's caption again as the mouse enters and leaves.
class TCcBccHover : public QObject {
public:
    TCcBccHover(TMessageEditForm* Form, QToolButton* Button) : QObject(Button), FForm(Form), FButton(Button) {}
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Enter || Event->type() == QEvent::Leave)
            FForm->DrawCcBccButtonText(FButton, Event->type() == QEvent::Enter);
        return false;
    }

private:
    TMessageEditForm* FForm;
    QToolButton* FButton;
};
} // namespace

void TMessageEditForm::CreateHeaderFieldCommands() {
    // The commands the "Cc" and "Bcc" buttons run, and the small buttons at
    // the left of the two rows that hide them again.
    const auto Command = [this](const char* Name, int TextID, void (TMessageEditForm::*Run)()) {
        auto* A = new QAction(GetLangStr(TextID), this);
        A->setObjectName(QString::fromLatin1(Name));
        MarkEntry(A, -TextID);
        connect(A, &QAction::triggered, this, [this, Run] { ViewStep([&] { (this->*Run)(); }); });
        addAction(A);
        return A;
    };
    ShowCc = Command("ShowCc", 6006, &TMessageEditForm::ShowCcMIClick);
    ShowBcc = Command("ShowBcc", 6007, &TMessageEditForm::ShowBccMIClick);
    const auto Close = [this](QWidget* Row, const char* Name, QAction* Toggle) {
        auto* L = qobject_cast<QBoxLayout*>(Row->layout());
        if (!L) return static_cast<QToolButton*>(nullptr);
        auto* B = new QToolButton(Row);
        B->setObjectName(QString::fromLatin1(Name));
        B->setAutoRaise(true);
        B->setText(QString(QChar(0x00D7)));
        B->setToolTip(Toggle->text());
        connect(B, &QToolButton::clicked, Toggle, &QAction::trigger);
        L->insertWidget(0, B);
        return B;
    };
    CloseCcBtn = Close(CcPan, "CloseCcBtn", ShowCc);
    CloseBccBtn = Close(BccPan, "CloseBccBtn", ShowBcc);
    // The "Cc" and "Bcc" captions light up under the mouse.
    for (QToolButton* B : {CcABtn, BccABtn}) B->installEventFilter(new TCcBccHover(this, B));
    UpdateCcBccButtons();
}

// --- contact groups -----------------------------------------------------------------------

namespace {
// The address of a chip entry ("Name <address>" or a bare address), in
// lower case.
QString EntryAddress(const QString& Entry) {
    const qsizetype Open = Entry.lastIndexOf(u'<');
    const QString Address = Open >= 0 && Entry.endsWith(u'>') ? Entry.mid(Open + 1, Entry.size() - Open - 2) : Entry;
    return Address.trimmed().toLower();
}
} // namespace

void TMessageEditForm::BuildMemberAddresses() {
    FMemberAddresses.clear();
    if (!FGroupModel) return;
    TContactList& Contacts = FGroupModel->Contacts();
    const qsizetype Fields = Contacts.Fields().EnabledCount();
    FMemberAddresses.resize(size_t(Contacts.Count()));
    for (qsizetype I = 0; I < Contacts.Count(); ++I) {
        TContact* C = Contacts.Get(I);
        QString Name;
        bool Named = false;
        for (qsizetype F = 0; F < Fields; ++F) {
            const QString Address = C->GetField(F).trimmed();
            if (!IsPlainEmail(Address)) continue;
            if (!Named) {
                Name = C->FullName().trimmed();
                Named = true;
            }
            TMemberAddress M;
            M.Field = F;
            M.Entry = Name.isEmpty() ? Address : Name + QStringLiteral(" <") + Address + u'>';
            // Name, a blank and the address as one text, compared without case.
            M.Key = (Name + u' ' + Address).trimmed().toCaseFolded();
            M.Address = Address.toLower();
            M.EntryLower = M.Entry.toLower();
            FMemberAddresses[size_t(I)].push_back(std::move(M));
        }
    }
}

void TMessageEditForm::ExpandContactGroup(TTagsFrame* Field, qint64 Obj) {
    if (!Field) return;
    // Only entries marked as groups in their top four bits.
    if (((quint64(Obj) >> 28) & 0xF) != 1) return;
    if (!FRecipientListsLoaded) LoadRecipientLists();
    if (!FGroupModel) return;
    const qsizetype Group = qsizetype(Obj & 0xFFFF);
    const qsizetype FieldIndex = qsizetype((Obj >> 16) & 0xFFF);
    if (Group >= FGroupModel->Groups().Count()) {
        AddLog(QStringLiteral("Composer: the chosen contact group is gone"));
        return;
    }
    if (FMemberAddresses.size() != size_t(FGroupModel->Contacts().Count())) BuildMemberAddresses();
    // The field's entries by hash: an entry counts as there when its text
    // or its address is, so a group of thousands costs one pass over each.
    QSet<QString> Present;
    Present.reserve(Field->TagsList().size() * 2 + FGroupModel->Contacts().Count());
    for (const QString& E : Field->TagsList()) {
        Present.insert(E.toLower());
        Present.insert(EntryAddress(E));
    }
    // The members with a bare address in the chosen field that is not
    // there yet, each address once.
    std::vector<const TMemberAddress*> Members;
    for (const qsizetype At : FGroupModel->GroupMembers(*FGroupModel->Groups().Get(Group))) {
        if (At < 0 || size_t(At) >= FMemberAddresses.size()) continue;
        for (const TMemberAddress& M : FMemberAddresses[size_t(At)]) {
            if (M.Field != FieldIndex) continue;
            if (!Present.contains(M.Address) && !Present.contains(M.EntryLower)) {
                Present.insert(M.Address);
                Members.push_back(&M);
            }
            break;
        }
    }
    std::stable_sort(Members.begin(), Members.end(),
                     [](const TMemberAddress* A, const TMemberAddress* B) { return A->Key < B->Key; });
    QStringList Added;
    Added.reserve(qsizetype(Members.size()));
    for (const TMemberAddress* M : Members) Added << M->Entry;
    if (Added.isEmpty()) return;
    Field->InsertEntries(Field->CaretEntry(), Added);
}

void TMessageEditForm::BuildGroupEmailFields(TContact& Group) {
    FGroupEmailFields.clear();
    if (!FRecipientListsLoaded) LoadRecipientLists();
    if (!FGroupModel) return;
    TContactList& Contacts = FGroupModel->Contacts();
    const qsizetype Fields = Contacts.Fields().EnabledCount();
    std::vector<bool> Noted(size_t(qMax<qsizetype>(0, Fields)), false);
    for (const qsizetype At : FGroupModel->GroupMembers(Group)) {
        TContact* C = Contacts.Get(At);
        if (!C) continue;
        for (qsizetype F = 0; F < Fields; ++F)
            if (!Noted[size_t(F)] && IsPlainEmail(C->GetField(F).trimmed())) Noted[size_t(F)] = true;
    }
    for (qsizetype F = 0; F < Fields; ++F)
        if (Noted[size_t(F)]) FGroupEmailFields.emplace_back(Contacts.Fields().Get(F)->GetName(), F);
}

// --- subject, tags and colours --------------------------------------------------------

void TMessageEditForm::UpdateSubjectFromAttachments() {
    if (SubjectCB->currentText() != FLastAttachmentSubject) return;
    FLastAttachmentSubject = GetAttachmentsCaption();
    SubjectCB->setEditText(FLastAttachmentSubject);
}

void TMessageEditForm::AddTag(const QString& TagName) {
    if (!FMessage || TagName.isEmpty()) return;
    FMessage->AddTag(TagName);
    TagsChanged();
}

void TMessageEditForm::UpdateTagsStrip() {
    if (!TagsFrameNew) return;
    QWidget* Strip = TagsFrameNew->Widget();
    const bool Tags = FMessage && !FMessage->GetTags().isEmpty();
    // Without tags the strip lets go of the chips it showed.
    TagsFrameNew->UpdateTags(Tags ? FMessage : nullptr, false, SubjectPan, true);
    Strip->setVisible(Tags);
}

void TMessageEditForm::TagsChanged() {
    Changed();
    UpdateTagsStrip();
}

void TMessageEditForm::UpdateColors() {
    if (FHTMLEd && FHTMLEd->isVisibleTo(this)) FHTMLEd->update();
    for (TTagsFrame* F : {ToTF, CcTF, BccTF}) {
        QPalette P = F->palette();
        P.setColor(QPalette::Window, palette().color(QPalette::Base));
        F->setPalette(P);
    }
    CcBccPan->setAutoFillBackground(true);
    QPalette P = CcBccPan->palette();
    P.setColor(QPalette::Window, palette().color(IsDarkTheme() ? QPalette::Button : QPalette::Base));
    CcBccPan->setPalette(P);
}

// --- toolbars -----------------------------------------------------------------------------

void TMessageEditForm::FormatBarUpdate() {
    ShowFormBarMI->setChecked(Settings::MsgEdit::ShowFormBar.Get());
    ShowFormBarMI->setVisible(!FTextMode);
}

void TMessageEditForm::ApplyToolbarTextMode() {
    if (FStdBar) FStdBar->ApplyTextMode();
}

void TMessageEditForm::FitToolbarTexts() {
    if (FStdBar) FStdBar->FitTexts();
}

void TMessageEditForm::CreateFormatBarLayout() {
    if (!FormatTB) return;
    // The bar's command entries become entries of their own, so that the
    // layout may hide them without touching the commands.
    const QList<QAction*> OnBar = FormatTB->actions();
    QHash<int, QAction*> Commands;
    for (QAction* A : OnBar) {
        if (A->isSeparator()) continue;
        const int Tag = EntryTag(A);
        if (!FormatTB->widgetForAction(A) || qobject_cast<QWidgetAction*>(A)) {
            // Embedded boxes and colour buttons: numbered by their widget.
            continue;
        }
        if (Tag >= 0 || A->parent() != this) continue;
        Commands.insert(Tag, A);
        if (Tag <= -459 && Tag >= -462) {
            FormatTB->removeAction(A);
            continue;
        }
        QAction* Copy = CopyOfCommand(A, FormatTB);
        Copy->setIcon(GlyphIcon(Tag));
        FormatTB->insertAction(A, Copy);
        FormatTB->removeAction(A);
    }
    // The widget entries (the boxes, the colour buttons) by their widget.
    for (QAction* A : FormatTB->actions()) {
        QWidget* W = FormatTB->widgetForAction(A);
        if (W == FontColorBtn) MarkEntry(A, -455);
        else if (W == BackColorBtn) MarkEntry(A, -456);
    }
    // The alignment button and its submenu.
    AlignSMI = new QMenu(GetLangStr(549), this);
    AlignSMI->setObjectName(QStringLiteral("AlignSMI"));
    for (QAction* A : {LeftAC, RightAC, CenterAC, JustifyAC}) AlignSMI->addAction(A);
    MarkEntry(AlignSMI->menuAction(), -549);
    AlignText = new QAction(GetLangStr(549), FormatTB);
    AlignText->setObjectName(QStringLiteral("AlignText"));
    MarkEntry(AlignText, -549);
    AlignText->setCheckable(true);
    AlignText->setIcon(GlyphIcon(-549));
    QAction* Before = nullptr;
    for (QAction* A : FormatTB->actions())
        if (EntryTag(A) == -465) Before = A;
    FormatTB->insertAction(Before, AlignText);
    if (auto* B = qobject_cast<QToolButton*>(FormatTB->widgetForAction(AlignText))) {
        B->setMenu(AlignSMI);
        B->setPopupMode(QToolButton::InstantPopup);
    }
    connect(AlignText, &QAction::triggered, this, [this] { AlignTextExecute(); });
    connect(AlignSMI, &QMenu::aboutToShow, this, [this] { ViewStep([&] { AlignSMIPopup(AlignSMI); }); });
    // The overflow submenus with copies of the font and paragraph entries.
    const auto MakeMore = [this](QMenu*& Menu, const char* Name, int TextID, std::initializer_list<int> Tags,
                                 const QHash<int, QAction*>& Commands) {
        Menu = new QMenu(GetLangStr(TextID), this);
        Menu->setObjectName(QString::fromLatin1(Name));
        for (const int Tag : Tags) {
            if (Tag == -455 || Tag == -456) {
                QMenu* Colors = Tag == -455 ? FontColorMI : BackColorMI;
                Menu->addMenu(Colors);
                MarkEntry(Colors->menuAction(), Tag);
            } else if (Tag == -549) {
                Menu->addMenu(AlignSMI);
            } else if (QAction* C = Commands.value(Tag)) {
                Menu->addAction(CopyOfCommand(C, Menu));
            }
        }
        auto* Item = new QAction(Menu->title(), FormatTB);
        Item->setObjectName(QString::fromLatin1(Name) + QStringLiteral("Item"));
        MarkEntry(Item, -TextID, 99);
        Item->setIcon(GlyphIcon(-TextID));
        Item->setMenu(Menu);
        FormatTB->addAction(Item);
        if (auto* B = qobject_cast<QToolButton*>(FormatTB->widgetForAction(Item)))
            B->setPopupMode(QToolButton::InstantPopup);
        connect(Menu, &QMenu::aboutToShow, this, [this, Menu] { ViewStep([&] { InsertSMIPopup(Menu); }); });
    };
    MakeMore(FontMoreSMI, "FontMoreSMI", 536, {-489, -490, -450, -451, -452, -475, -456, -455}, Commands);
    MakeMore(ParaMoreSMI, "ParaMoreSMI", 537, {-465, -466, -463, -464, -549}, Commands);
    // Pictures on the bar, the captions as hints.
    FormatTB->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The chooser on a right click.
    FormatTB->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FormatTB, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Pos) { ViewStep([&] { FormatTBMouseDown(FormatTB->mapToGlobal(Pos)); }); });
    // Laid out once the page area has its size.
}

void TMessageEditForm::FormatTBMouseDown(const QPoint& At) {
    bool Multi = Settings::MsgEdit::ToolbarMultiLine.Get();
    const QStringList HideItems = Settings::MsgEdit::ToolbarHideItems.Get();
    const QPointer<TMessageEditForm> Self(this);
    ShowToolbarItemChooser(At + QPoint(8, 8), FormatTB,
                           [Self, &Multi](QAction* Item) {
                               if (!Self) return;
                               Settings::MsgEdit::ToolbarMultiLine = Multi;
                               ViewStep([&] { Self->ToolbarItemToggled(Item); });
                           },
                           &Multi, &HideItems);
}

void TMessageEditForm::ToolbarItemToggled(QAction* Item) {
    if (Item) {
        QStringList HideItems = Settings::MsgEdit::ToolbarHideItems.Get();
        const QString Number = QString::number(-EntryTag(Item));
        if (Item->isChecked()) HideItems.removeAll(Number);
        else if (!HideItems.contains(Number)) HideItems << Number;
        Settings::MsgEdit::ToolbarHideItems = HideItems;
    }
    LayoutFormatToolbar();
}

void TMessageEditForm::LayoutFormatToolbar() {
    if (!FormatTB || !FontMoreSMI) return;
    FToolbarWidth = FormatTB->contentsRect().width();
    FontsCB->setFixedWidth(ScaleByDPI(110));
    FontsCB->view()->setMinimumWidth(ScaleByDPI(300));
    FontsCB->view()->setMaximumWidth(ScaleByDPI(300));
    FontSizeCB->setFixedWidth(ScaleByDPI(40));
    const QStringList HideItems = Settings::MsgEdit::ToolbarHideItems.Get();
    const QList<QAction*> Entries = FormatTB->actions();
    // The layout is worked out on a plan of the entries' visibility and
    // applied at the end, so that only entries whose state changes make
    // the bar lay itself out again.
    QHash<QAction*, bool> Plan;
    const auto Apply = [&] {
        for (auto It = Plan.cbegin(); It != Plan.cend(); ++It)
            if (It.key()->isVisible() != It.value()) It.key()->setVisible(It.value());
    };
    const auto Overflow = [](const QAction* A) {
        const int H = HelpContextOf(A);
        return H == 99 || H == 100;
    };
    if (Settings::MsgEdit::ToolbarMultiLine.Get()) {
        for (QAction* A : Entries) Plan[A] = !Overflow(A) && !Hidden(HideItems, EntryTag(A));
        Apply();
        return;
    }
    // The overflow menus start empty: only their user-hideable entries show.
    for (QMenu* Menu : {FontMoreSMI, ParaMoreSMI})
        for (QAction* A : Menu->actions()) {
            if (A->isSeparator()) continue;
            if (!A->toolTip().isEmpty() && A->toolTip() != A->text()) A->setToolTip(QString());
            if (A->text().isEmpty()) A->setText(GetLangStr(10000 - EntryTag(A)));
            Plan[A] = HelpContextOf(A) == 100 && !Hidden(HideItems, EntryTag(A));
        }
    // The bar's entries with their widths; the bar's spacing and margins.
    QHash<QAction*, int> Widths;
    int Spacing = 0, Margins = 0;
    if (QLayout* L = FormatTB->layout()) {
        Spacing = L->spacing();
        Margins = L->contentsMargins().left() + L->contentsMargins().right();
    }
    for (QAction* A : Entries) {
        if (A->toolTip().isEmpty() && EntryTag(A) < 0) A->setToolTip(GetLangStr(-EntryTag(A)));
        const int H = HelpContextOf(A);
        if (H == 98 || H == 99) Plan[A] = false;
        else if (H == 100) Plan[A] = true;
        else Plan[A] = !Hidden(HideItems, EntryTag(A));
        if (QWidget* W = FormatTB->widgetForAction(A)) Widths.insert(A, W->sizeHint().width());
    }
    // What the planned bar needs, as its layout measures it.
    const auto Needed = [&] {
        int Width = 0, Count = 0;
        for (auto It = Widths.cbegin(); It != Widths.cend(); ++It)
            if (Plan.value(It.key())) {
                Width += It.value();
                ++Count;
            }
        return Width + Spacing * qMax(0, Count - 1) + Margins;
    };
    const int Width = FormatTB->contentsRect().width();
    if (Width >= Needed()) {
        Apply();
        return;
    }
    // The entries that leave the bar first, and the menu each goes to.
    struct TStep {
        QMenu* Menu;
        std::initializer_list<int> Tags;
    };
    const TStep Steps[] = {{ParaMoreSMI, {-463, -464}}, {FontMoreSMI, {-475, -489, -490}},
                           {ParaMoreSMI, {-466, -465}}, {FontMoreSMI, {-456}},
                           {FontMoreSMI, {-455}},       {ParaMoreSMI, {-549}},
                           {FontMoreSMI, {-450, -451, -452}}};
    QHash<int, QList<QAction*>> BarByTag;
    QHash<QMenu*, QAction*> MenuItem;
    for (QAction* A : Entries) {
        if (A->menu() == FontMoreSMI || A->menu() == ParaMoreSMI) MenuItem.insert(A->menu(), A);
        else BarByTag[EntryTag(A)] << A;
    }
    for (const TStep& S : Steps) {
        if (Width >= Needed()) break;
        for (const int Tag : S.Tags) {
            if (Hidden(HideItems, Tag)) continue;
            for (QAction* A : BarByTag.value(Tag)) Plan[A] = false;
            for (QAction* A : S.Menu->actions())
                if (EntryTag(A) == Tag) Plan[A] = true;
        }
        // The menu shows with two or more entries; a single one stays a
        // button of the bar.
        QAction* Only = nullptr;
        int Shown = 0;
        for (QAction* A : S.Menu->actions())
            if (!A->isSeparator() && Plan.value(A)) {
                ++Shown;
                Only = A;
            }
        if (QAction* Item = MenuItem.value(S.Menu)) Plan[Item] = Shown > 1;
        if (Shown == 1) {
            Plan[Only] = false;
            for (QAction* A : BarByTag.value(EntryTag(Only))) Plan[A] = true;
        }
    }
    Apply();
}

void TMessageEditForm::AlignSMIPopup(QMenu* Menu) {
    if (!Menu) return;
    for (QAction* A : Menu->actions())
        if (!A->isSeparator() && !A->toolTip().isEmpty()) A->setText(A->toolTip());
}

void TMessageEditForm::AlignTextExecute() {
    // The button only opens its submenu.
    if (AlignText) AlignText->setChecked(!AlignText->isChecked());
    AlignTextUpdate();
}

void TMessageEditForm::AlignTextUpdate() {
    if (!AlignText) return;
    if (FTextMode || !FHTMLEd) {
        AlignText->setChecked(false);
        AlignText->setEnabled(!FTextMode && FHTMLEd);
        return;
    }
    const TJustify J = FHTMLEd->GetJustify();
    const int Image = J == JustifyCenter ? 5 : J == JustifyRight ? 6 : J == JustifyFull ? 7 : 4;
    AlignText->setProperty("ImageIndex", Image);
    AlignText->setChecked(J != JustifyNone);
    AlignText->setEnabled(true);
}

void TMessageEditForm::InsertSMIPopup(QMenu* Menu, bool) {
    if (!Menu || !FormatTB) return;
    // A hidden action never reads as enabled, and the bar's entries are
    // hidden exactly while their copies are in the menu: an entry's state
    // is that of the command (or the control) behind the bar's entry.
    const auto StateOf = [this](const QAction* Bar) {
        if (auto* Command = qobject_cast<QAction*>(Bar->property("Command").value<QObject*>()))
            return Command->isEnabled();
        if (QWidget* W = FormatTB->widgetForAction(const_cast<QAction*>(Bar)); W && qobject_cast<QWidgetAction*>(const_cast<QAction*>(Bar)))
            return W->isEnabled();
        return Bar->isVisible() ? Bar->isEnabled() : true;
    };
    for (QAction* Item : Menu->actions()) {
        if (Item->isSeparator()) continue;
        const int Tag = EntryTag(Item);
        bool On = false;
        for (QAction* A : FormatTB->actions())
            if (A != Item && EntryTag(A) == Tag && !(A->menu() && (A->menu() == FontMoreSMI || A->menu() == ParaMoreSMI))) {
                On = StateOf(A);
                break;
            }
        Item->setEnabled(On);
    }
}

// --- zoom ---------------------------------------------------------------------------------

namespace {
// Rounds to the nearest integer, halves to the even one.
int ZoomRound(double Value) { return int(std::nearbyint(Value)); }

void ScalePlainText(TRichViewEdit& Ed, int Step, bool Reset) {
    TRVStyle& S = Ed.Style();
    int Largest = 0;
    for (TFontInfo& F : S.TextStyles) {
        const int Points = Reset ? 10 : qMax(1, F.SizeHalfPoints / 2 + Step);
        F.SizeHalfPoints = Points * 2;
        Largest = qMax(Largest, Points);
    }
    for (TParaInfo& P : S.ParaStyles) {
        if (Reset) {
            P.LineSpacingType = rvlsPercent;
            P.LineSpacing = 100;
        } else {
            // At least the largest size plus a tenth of it, in points.
            P.LineSpacingType = rvlsLineHeightAtLeast;
            P.LineSpacing = Largest + Largest / 10;
        }
    }
    Ed.RVData().RefreshFormats();
}
} // namespace

void TMessageEditForm::TextMemScaleUp() {
    if (TextEd && TextEd->isVisibleTo(this)) {
        ScalePlainText(*TextEd, 1, false);
    } else if (FHTMLEd && FHTMLEd->isVisibleTo(this)) {
        FScalePrecent = qMin(1000, ZoomRound(FScalePrecent * 1.15));
        FHTMLEd->ScaleSet(FScalePrecent);
    }
}

void TMessageEditForm::TextMemScaleDown() {
    if (TextEd && TextEd->isVisibleTo(this)) {
        ScalePlainText(*TextEd, -1, false);
    } else if (FHTMLEd && FHTMLEd->isVisibleTo(this)) {
        FScalePrecent = qMax(10, ZoomRound(FScalePrecent / 1.15));
        FHTMLEd->ScaleSet(FScalePrecent);
    }
}

void TMessageEditForm::TextMemScaleReset() {
    if (TextEd && TextEd->isVisibleTo(this)) {
        ScalePlainText(*TextEd, 0, true);
    } else if (FHTMLEd && FHTMLEd->isVisibleTo(this)) {
        FScalePrecent = 100;
        FHTMLEd->ScaleReset();
    }
}
