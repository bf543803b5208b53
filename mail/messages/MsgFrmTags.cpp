// The reader's tags and category: the Tags menus, the chips of the
// message's tags on the subject's line with their picker button, the
// category box and menus, and an attachment deleted in the attachment
// views. Tags go to the server as IMAP keywords (the whole flag list
// replaced); categories stay local.
#include "mail/messages/MsgFrm.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/settings/ActionLog.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/window/MailFrm.h"
#include "mail/model/MailFolder.h"
#include "core/utils/MailHeaders.h"
#include "core/items/Contact.h"
#include "mail/window/MailHTML.h"
#include "mail/window/MailRuleEditDlg.h"
#include "mail/model/MailRule.h"
#include "modules/frames/AttachmFrame2.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QMenu* TagsMenu(QWidget* Owner, const char* Name, int TextID) {
    auto* M = new QMenu(GetLangStr(TextID), Owner);
    // The name is set on the menu and on its action, so either can be found by it.
    M->setObjectName(QString::fromLatin1(Name));
    M->menuAction()->setObjectName(QString::fromLatin1(Name));
    SetTag(M->menuAction(), -TextID);
    return M;
}

QAction* TagsEntry(QMenu* Menu, const QString& Name, int TextID) {
    QAction* A = Menu->addAction(GetLangStr(TextID));
    A->setObjectName(Name);
    SetTag(A, -TextID);
    return A;
}

// Used around the slots and callbacks in this part of the form. An exception is logged and
// dropped, and the caller is not told that Call stopped halfway.
template <typename F> void GuardedCall(F&& Call) {
    try {
        Call();
    } catch (...) {
        LogCurrentException();
    }
}

} // namespace

// Null is a normal answer, for instance when another kind of form is active, so callers have to
// test it.
TMailForm* TMessageForm::ActiveMailForm() {
    if (IMainWindow* Main = ShellMainWindow())
        return Main->ViewMode() == 5 ? dynamic_cast<TMailForm*>(Main->ActiveForm()) : nullptr;
    // Without a main window the mail window counts while it is shown.
    return dynamic_cast<TMailForm*>(MailWindowHandle());
}

void TMessageForm::RefreshMailView() {
    if (TMailForm* Mail = ActiveMailForm()) GuardedCall([&] { Mail->UpdateData(); });
}

// Has to run before CreateReplyCommands, which puts several of these menus and actions into its
// options menu. It needs the button bar, the header panel, the attachment frame and an open
// database, all of which it uses directly.
void TMessageForm::CreateTagCommands() {
    // Both Tags menus: add, edit (the tag explorer), remove all, then the tags.
    for (QMenu** Slot : {&TagsMI, &TagsOMI}) {
        QMenu* M = TagsMenu(this, Slot == &TagsMI ? "TagsMI" : "TagsOMI", 225);
        *Slot = M;
        // The suffix keeps the names of the two menus' entries apart: TagsAddMI in the first,
        // TagsAddOMI in the second.
        const QString Suffix = Slot == &TagsMI ? QString() : QStringLiteral("O");
        connect(TagsEntry(M, QStringLiteral("TagsAdd%1MI").arg(Suffix), 46), &QAction::triggered, this,
                [this] { GuardedCall([&] { TagsAddMIClick(); }); });
        connect(TagsEntry(M, QStringLiteral("TagsEdit%1MI").arg(Suffix), 8606), &QAction::triggered, this,
                [this] { GuardedCall([&] { TagsEditMIClick(); }); });
        M->addSeparator();
        connect(TagsEntry(M, QStringLiteral("TagsRemoveAll%1MI").arg(Suffix), 8607), &QAction::triggered, this,
                [this] { GuardedCall([&] { TagsRemoveAllMIClick(); }); });
        // With this second separator the fixed head has five actions: add, edit, separator, remove
        // all, separator. TagsMIPopup counts on that number, so a change here must be made there
        // too.
        M->addSeparator();
        connect(M, &QMenu::aboutToShow, this, [this, M] { GuardedCall([&] { TagsMIPopup(M); }); });
    }

    // The chips and their button, laid over the subject's line.
    TagsPan = new QWidget(AllHeadersPan);
    TagsPan->setObjectName(QStringLiteral("TagsPan"));
    auto* Row = new QHBoxLayout(TagsPan);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->setSpacing(0);
    TagsFrameNew = CreateTagsFrame(TagsPan);
    TagsFrameNew->Widget()->setObjectName(QStringLiteral("TagsFrameNew"));
    Row->addWidget(TagsFrameNew->Widget(), 1);
    // Both callbacks end in TagsChanged, so a change made on the chips is stored and sent like one
    // made in a menu.
    TagsFrameNew->SetOnTagsChanged([this] { GuardedCall([&] { TagsChanged(); }); });
    TagsFrameNew->SetOnDelTagClick([this](const QString& Tag) { GuardedCall([&] { RemoveTag(Tag); }); });
    TagsBtn = new QToolButton(TagsPan);
    TagsBtn->setObjectName(QStringLiteral("TagsBtn"));
    TagsBtn->setAutoRaise(true);
    TagsBtn->setText(QStringLiteral("#"));
    SetTag(TagsBtn, -3229);
    TagsBtn->setToolTip(GetLangStr(3229));
    Row->addWidget(TagsBtn);
    connect(TagsBtn, &QToolButton::clicked, this, [this] { GuardedCall([&] { TagsBtnClick(); }); });
    // The panel is in no layout. LayoutTags shows it once there is a message and gives it its
    // place.
    TagsPan->hide();

    // The category box on the button bar and the two category menus.
    FCategories = std::make_unique<TCategoryList>(*MainDatabase());
    CategoryCB = new QComboBox(this);
    CategoryCB->setObjectName(QStringLiteral("CategoryCB"));
    SetTag(CategoryCB, 1916);
    CategoryCB->setToolTip(GetLangStr(1916));
    CategoryCB->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated is emitted only for a choice by the user. Selecting an entry from code, as when
    // the box is refilled, does not set a category.
    connect(CategoryCB, qOverload<int>(&QComboBox::activated), this,
            [this](int Index) { GuardedCall([&] { CategoryCBChange(Index); }); });
    ButtonsTB->addSeparator();
    QAction* CategoryItem = ButtonsTB->addWidget(CategoryCB);
    CategoryItem->setObjectName(QStringLiteral("CategoryTBI"));
    CategoryItem->setText(GetLangStr(1916));
    CategoryMI = TagsMenu(this, "CategoryMI", 1916);
    CategoryOMI = TagsMenu(this, "CategoryOMI", 1916);
    for (QMenu* M : {CategoryMI, CategoryOMI})
        connect(M, &QMenu::aboutToShow, this, [this, M] { GuardedCall([&] { CategoryMenuPopup(M); }); });

    RuleFromMessageMI = new QAction(GetLangStr(6139), this);
    RuleFromMessageMI->setObjectName(QStringLiteral("RuleFromMessageMI"));
    SetTag(RuleFromMessageMI, -6139);
    addAction(RuleFromMessageMI);
    connect(RuleFromMessageMI, &QAction::triggered, this, [this] { GuardedCall([&] { RuleFromMessageExecute(); }); });
    AddSenderToContOMI = new QAction(GetLangStr(6026), this);
    AddSenderToContOMI->setObjectName(QStringLiteral("AddSenderToContOMI"));
    SetTag(AddSenderToContOMI, -6026);
    addAction(AddSenderToContOMI);
    connect(AddSenderToContOMI, &QAction::triggered, this, [this] { GuardedCall([&] { AddSenderToContExecute(); }); });

    // An attachment deleted in the attachment strip changes the message.
    AttachmFilesFrame1->OnDelete = [this] { GuardedCall([&] { AttachmentDeleted(); }); };
}

// --- tags ------------------------------------------------------------------------------------

void TMessageForm::TagsMIPopup(QMenu* Menu) {
    const bool Has = FMessage != nullptr;
    // Just the fixed head is switched here; the tags after it are filled in below.
    for (QAction* A : Menu->actions().mid(0, 5)) A->setEnabled(Has);
    if (!Has) return;
    // The menu gets the message by number within FMessages, in the same form that could name
    // several messages.
    FillTagsMenu(Menu, *FMessages, QString::number(FMessage->idItem()),
                 [this](QAction* Item) { GuardedCall([&] { TagsMenuItemClick(Item); }); });
}

void TMessageForm::TagsMenuItemClick(QAction* Item) {
    if (!FMessage || !Item) return;
    // Menu texts write an ampersand as "&&", so a tag R&D is shown from the text "R&&D". It is
    // turned back first, as otherwise HasTag would not find it and a wrongly spelled tag would be
    // added.
    const QString Tag = QString(Item->text()).replace(QLatin1String("&&"), QLatin1String("&"));
    if (Tag.isEmpty()) return;
    // The click toggled the entry: unchecked now means the message had it.
    if (FMessage->HasTag(Tag)) FMessage->RemoveTag(Tag);
    else FMessage->AddTag(Tag);
    TagsChanged();
}

void TMessageForm::TagsAddMIClick() {
    if (!FMessage) return;
    QString Name;
    // FMessage is tested again after the dialog, because the form may have lost its message while
    // the dialog was open. A name of blanks only counts as cancelled.
    if (!CallEditTagProperties(this, Name) || Name.trimmed().isEmpty() || !FMessage) return;
    FMessage->AddTag(Name.trimmed());
    TagsChanged();
}

void TMessageForm::TagsEditMIClick() {
    // Works without a message, but does nothing when there is no main window.
    if (IMainWindow* Main = ShellMainWindow()) Main->TagExplorerExecute();
}

void TMessageForm::TagsRemoveAllMIClick() {
    // Without tags there is nothing to remove, and returning here spares a store and a flag change
    // on the server.
    if (!FMessage || FMessage->GetTags().isEmpty()) return;
    FMessage->SetTags(QString());
    TagsChanged();
}

void TMessageForm::TagsBtnClick() {
    if (!FMessage) return;
    TagsFrameNew->ClearSelection();
    // The picker stores nothing itself: the common ending does.
    if (!CallEditItemTags(this, QCursor::pos(), *FMessage, false) || !FMessage) return;
    // Reached only when the picker reported a change and the message is still there.
    TagsChanged();
}

void TMessageForm::RemoveTag(const QString& Tag) {
    // A tag that the message does not have would otherwise cause a store and a flag change for
    // nothing.
    if (!FMessage || Tag.isEmpty() || !FMessage->HasTag(Tag)) return;
    FMessage->RemoveTag(Tag);
    TagsChanged();
}

// The common ending of each tag change; callers alter the message's tags first and then come here.
// The store comes before the reload request, so that the mail window finds the new tags when it
// reads the folder again.
void TMessageForm::TagsChanged() {
    if (!FMessage) return;
    FMessage->Store(false);
    // A message without an account has no server side, so no flags are sent for it.
    if (FidAccount != 0)
        if (TMailAccount* Account = GetAccount())
            ChangeFlags(*Account, FMessage->idFolder(), QString::number(FMessage->idItem()), FMessage->GetFlagsStr(),
                        true, true);
    PostToMailWindow(MailFoldersReloadEventType, 0, FMessage->idFolder());
    // Forced, because new chips do not change the width of the header area, and LayoutTags would
    // otherwise return without rebuilding them.
    LayoutTags(true);
}

// Places the chips in a panel W wide, with the subject starting at L, its text T wide and N
// needed. Unscaled, W 800, L 100, T 200, N 150 leaves 487 free, so they start at 313, just after
// the text. With T 600 only 87 is free: they start at 650 and cover the subject's end.
TMessageForm::TTagsSpan TMessageForm::TagsPanelSpan(int W, int L, int T, int N) {
    TTagsSpan Span;
    // The chips may claim at most half of the subject's line, so many tags cannot push a long
    // subject out of sight.
    const int Room = std::min((W - L) / 2, N);
    if (W - L - T - ScaleByDPI(13) < Room) Span.Left = L + std::max(ScaleByDPI(40), W - L - Room);
    else Span.Left = L + T + ScaleByDPI(13);
    // In a very narrow panel the difference goes below zero, and the width is held at 0.
    Span.Width = std::max(0, W - ScaleByDPI(10) - Span.Left);
    return Span;
}

void TMessageForm::LayoutTags(bool Force) {
    if (!TagsPan) return;
    // The chips give way while the user types in an editable subject, since they lie over the same
    // line. A focused but read-only subject keeps them.
    TagsPan->setVisible(FMessage != nullptr && !(SubjectEd->hasFocus() && !SubjectEd->isReadOnly()));
    if (!FMessage || TagsPan->isHidden()) {
        // No real width equals -1, so the next call with a visible panel rebuilds the chips even
        // if the header's width has not changed.
        FTagsWidth = -1;
        return;
    }
    const int W = AllHeadersPan->width();
    if (!Force && W == FTagsWidth) return;
    // The header area is not drawn while the chips are rebuilt.
    AllHeadersPan->setUpdatesEnabled(false);
    const bool ReadOnly = FidAccount == 0;
    // The chips are rebuilt and the button shown or hidden before anything is measured, because
    // the needed width below is taken from both.
    TagsFrameNew->UpdateTags(FMessage, ReadOnly, AllHeadersPan, false);
    TagsBtn->setVisible(!ReadOnly);
    const int L = SubjectEd->x();
    const int T = SubjectEd->fontMetrics().horizontalAdvance(SubjectEd->text());
    const int N = TagsFrameNew->TagsWidth() + (TagsBtn->isVisible() ? TagsBtn->sizeHint().width() : 0) + ScaleByDPI(10);
    const TTagsSpan Span = TagsPanelSpan(W, L, T, N);
    TagsPan->setGeometry(Span.Left, SubjectEd->y(), Span.Width, SubjectEd->height());
    // The panel overlaps the subject field beside it in the same parent and would be hidden behind
    // it if not raised.
    TagsPan->raise();
    AllHeadersPan->setUpdatesEnabled(true);
    FTagsWidth = W;
}

// --- category ------------------------------------------------------------------------------

void TMessageForm::FillCategoryCB() {
    if (!CategoryCB || !FCategories) return;
    const QSignalBlocker Block(CategoryCB);
    // Without a message the box falls back to category 0, the value for no category.
    FillCategoryList(*FCategories, CategoryCB, FMessage ? FMessage->idCategory() : 0, false);
    // The manage entry, unless categories may not be edited.
    if (!FCategories->DB().CategoryReadOnly()) CategoryCB->addItem(GetLangStr(2003));
    CategoryCB->setEnabled(FMessage != nullptr && FidAccount != 0);
}

void TMessageForm::CategoryCBChange(int Index) {
    if (!FMessage || !FCategories || Index < 0) return;
    const int Count = int(FCategories->Count());
    // With three categories, index 0 is no category, 1 to 3 are list entries 0 to 2, and 4 is the
    // manage entry. The manage entry has to stay last in FillCategoryCB for this to hold.
    if (Index == Count + 1) {
        int ID = FMessage->idCategory();
        // OK without a focused category answers -1: no choice, not a category.
        const bool Chosen = ExecuteCategoryDialog(this, ID) && ID >= 0;
        // FMessage is tested again because the dialog was open in between. ID went in as the
        // current category and comes back as the chosen one.
        if (Chosen && FMessage && ID != FMessage->idCategory()) return SetCategory(ID);
        // The box still shows the manage entry the user picked. Refilling it brings back the
        // message's own category.
        FillCategoryCB();
        return;
    }
    const TCategory* Chosen = Index == 0 ? nullptr : FCategories->Get(Index - 1);
    SetCategory(Chosen ? Chosen->idCategory() : 0);
}

void TMessageForm::CategoryMenuPopup(QMenu* Menu) {
    if (!FCategories) return;
    // The first callback takes the category number from the entry's tag, the second opens the
    // category dialog. Unlike the box, a menu shows no leftover choice, so a cancelled dialog
    // needs no refill.
    FillCategoryMenu(
        Menu, [this](QAction* Item) { GuardedCall([&] { SetCategory(qint32(MenuItemData(Item).Tag)); }); },
        *FCategories, FMessage ? FMessage->idCategory() : 0, FMessage != nullptr && FidAccount != 0,
        [this](QAction*) {
            GuardedCall([&] {
                if (!FMessage) return;
                int ID = FMessage->idCategory();
                if (ExecuteCategoryDialog(this, ID) && ID >= 0 && FMessage) SetCategory(ID);
            });
        });
}

// Category 0 removes the category. The message is stored and the mail window told even when the
// category stays the same; only the change stamp depends on a real change.
void TMessageForm::SetCategory(qint32 idCategory) {
    if (!FMessage) return;
    if (FMessage->idCategory() != idCategory) {
        FMessage->SetidCategory(idCategory);
        // The category alone stamps nothing: the mail list knows changed
        // messages by their stamp.
        FMessage->SetLastChanged(TDateTime::Now());
    }
    FMessage->Store(false);
    PostToMailWindow(MailFoldersReloadEventType, 0, FMessage->idFolder());
    // Brings the box in line when the category was chosen in one of the menus.
    FillCategoryCB();
}

// --- rule and contact from the message ----------------------------------------------------

std::unique_ptr<TMailRuleList> TMessageForm::RuleFromMessage(TMailRule*& Rule) {
    // Rule points into the returned list and is valid only as long as that list lives. Without a
    // database or a message both results are null.
    Rule = nullptr;
    TDatabase* DB = MainDatabase();
    if (!DB || !FMessage) return nullptr;
    auto Rules = std::make_unique<TMailRuleList>(*DB);
    // The stored rules are loaded before the new one is added, so the editor gets it together with
    // the existing rules.
    Rules->LoadAll();
    Rule = Rules->AddNew();
    TMailRuleCondition* From = Rule->AddNewCondition();
    From->Field = rfFrom;
    From->Check = rcContains;
    From->Text = FMessage->GetFromAddress();
    TMailRuleCondition* Subject = Rule->AddNewCondition();
    Subject->Field = rfSubject;
    Subject->Check = rcEquals;
    Subject->Text = FMessage->GetSubject();
    // The folder decides the direction. A rule made from a sent message applies to outgoing mail
    // and gets no account condition.
    const bool Sent = GetFolderHighType(GetAccount(), FMessage->idFolder()) == mftSentItems;
    // The account only matters when there is more than one of the user's own.
    TMailAccountList Accounts(*DB);
    Accounts.LoadAll();
    // Only accounts numbered 100 and up are counted. Accounts 1, 100 and 101 give 2, so the
    // condition is added; 1 and 100 give 1, and it is left out.
    int Real = 0;
    for (qsizetype I = 0; I < Accounts.Count(); ++I)
        if (Accounts.Get(I)->GetidAccount() >= 100) ++Real;
    if (!Sent && Real > 1) {
        TMailRuleCondition* Account = Rule->AddNewCondition();
        Account->Field = rfAccount;
        Account->Check = 0;
        Account->Text = QString::number(FMessage->idAccount());
    }
    Rule->SetApplyAll(true);
    Rule->SetApplyToOutMessages(Sent);
    return Rules;
}

void TMessageForm::RuleFromMessageExecute() {
    TMailRule* Rule = nullptr;
    std::unique_ptr<TMailRuleList> Rules = RuleFromMessage(Rule);
    if (!Rule) return;
    // Moving the list hands over its ownership but leaves the rule where it is, so the reference
    // stays valid. FMessage is known to be set here, because Rule would be null without it.
    EditMailRule(*Rule, std::move(Rules), FMessage->idFolder());
}

void TMessageForm::AddSenderToContExecute() {
    TDatabase* DB = MainDatabase();
    if (!DB || !FMessage) return;
    const TEMailAddressList From = ParseEMailAddressList(FMessage->GetFromFull());
    // A sender line that yields no address adds nothing. If it holds several, just the first
    // becomes a contact.
    if (From.isEmpty()) return;
    TContactList Contacts(*DB);
    Contacts.LoadAll();
    AddContactFromAddress(Contacts, From.first(), true);
    Contacts.Store(false);
    // Comes after the store, so that whatever fills the caches again can already find the new
    // contact.
    ResetMailContactCaches();
}

// --- attachments ---------------------------------------------------------------------------

void TMessageForm::AttachmentDeleted() {
    if (!FMessage) return;
    // The size is worked out before the store, so the smaller message is saved with its new size.
    FMessage->UpdateSize();
    FMessage->Store(false);
    PostToMailWindow(MailFoldersReloadEventType, 0, FMessage->idFolder());
    // Shows the message again without the attachment, after the changed state has been stored.
    LoadMessage();
}
