// The reader's follow-up flag (a to-do tied to the message, with its
// banner above the message pages), the message turned into an event, a
// to-do or a note, and its recipients or one address made contacts. The
// follow-up rules, the conversions and the contact making are the mail
// window's, shared with it.

#include "mail/messages/MsgFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/Reminder.h"
#include "core/items/ToDo.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/Message.h"
#include "mail/window/FollowFrm.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MailHTML.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The follow-up menus' entries by language id, 0 a separator.
constexpr int ReaderFollowUpEntries[] = {4702, 4703, 4704, 4705, 4706, 0, 4707, 4708, 0, 4715, 4716};

// Runs Call and turns a std::exception into a log entry and an error box owned by Owner, so it
// does not travel on into Qt's event loop. Anything thrown that is not a std::exception still
// passes through.
template <typename F> void FollowGuarded(QWidget* Owner, F&& Call) {
    try {
        Call();
    } catch (const std::exception& E) {
        AddLog(QStringLiteral("Reader follow-up: ") + QString::fromUtf8(E.what()));
        ShowMessageBoxOwned(Owner, QString::fromUtf8(E.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
}

// Makes an action with its text id negated as the tag, the same convention the menus below use.
// Adding it to Owner makes it an action of the whole window, not just of the menus that show it.
QAction* NewFollowAction(QWidget* Owner, const char* Name, int TextID) {
    auto* A = new QAction(Owner);
    A->setObjectName(QString::fromLatin1(Name));
    SetTag(A, -TextID);
    A->setText(GetLangStr(TextID));
    Owner->addAction(A);
    return A;
}

} // namespace

// Builds the banner, the menus and the actions once, at the end of CreateInviteFollowCommands.
// QuickReplySpl has to be in the window's layout by then, because the banner is placed by its
// index; the menus are hooked into the Edit menu and OptionsPM last, when their submenus exist.
void TMessageForm::CreateFollowUpCommands() {
    // The banner, directly above the message pages.
    FollowPan = new QFrame(this);
    FollowPan->setObjectName(QStringLiteral("FollowPan"));
    auto* Row = new QHBoxLayout(FollowPan);
    Row->setContentsMargins(ScaleByDPI(7), ScaleByDPI(2), 0, ScaleByDPI(2));
    Row->setSpacing(0);
    FollowBtn = new QToolButton(FollowPan);
    FollowBtn->setObjectName(QStringLiteral("FollowBtn"));
    FollowBtn->setAutoRaise(true);
    FollowBtn->setFixedSize(ScaleByDPI(20), ScaleByDPI(20));
    FollowLab = new QLabel(FollowPan);
    FollowLab->setObjectName(QStringLiteral("FollowLab"));
    FollowLab->setContentsMargins(ScaleByDPI(5), 0, ScaleByDPI(5), 0);
    // Plain text keeps a banner text that looks like markup from being rendered as such.
    FollowLab->setTextFormat(Qt::PlainText);
    Row->addWidget(FollowBtn);
    Row->addWidget(FollowLab, 1);
    FollowPan->setAutoFillBackground(true);
    QPalette P = FollowPan->palette();
    P.setColor(QPalette::Window, Qt::white);
    P.setColor(QPalette::WindowText, Qt::black);
    FollowPan->setPalette(P);
    FollowPan->hide();
    if (auto* Root = qobject_cast<QVBoxLayout*>(layout())) Root->insertWidget(Root->indexOf(QuickReplySpl), FollowPan);

    // The follow-up menus: the Edit menu's and the "..." pop-up's.
    FollowUpSMI = new QMenu(GetLangStr(4700), this);
    FollowUpSMI->setObjectName(QStringLiteral("FollowUpSMI"));
    FollowUpOCSMI = new QMenu(GetLangStr(4700), this);
    FollowUpOCSMI->setObjectName(QStringLiteral("FollowUpOCSMI"));
    // Two menus with equal entries, one for each parent menu. Their check marks and enabled states
    // are separate, so FollowUpMenuPopup sets them for the menu about to open.
    for (QMenu* Menu : {FollowUpSMI, FollowUpOCSMI}) {
        SetTag(Menu->menuAction(), -4700);
        for (const int ID : ReaderFollowUpEntries) {
            if (!ID) {
                Menu->addSeparator();
                continue;
            }
            QAction* A = Menu->addAction(GetLangStr(ID));
            SetTag(A, -ID);
            // Entry 4716 never carries a check mark; it is the one that needs an existing to-do,
            // see FollowUpMenuPopup.
            A->setCheckable(ID != 4716);
            // The handler takes the tag, not the text id: entry 4702 arrives as -4702 and is
            // negated back there. ID is captured by value because the loop variable is gone when
            // the action fires.
            connect(A, &QAction::triggered, this, [this, ID] { FollowGuarded(this, [&] { FolTodayMIClick(-ID); }); });
        }
        connect(Menu, &QMenu::aboutToShow, this, [this, Menu] { FollowGuarded(this, [&] { FollowUpMenuPopup(Menu); }); });
    }

    // The conversions and the contacts.
    ConvertToAppointment = NewFollowAction(this, "ConvertToAppointment", 131);
    ConvertToTask = NewFollowAction(this, "ConvertToTask", 132);
    ConvertToNote = NewFollowAction(this, "ConvertToNote", 133);
    // The item kinds do not follow the action names: itTask stands for the event and itToDo for
    // the to-do.
    connect(ConvertToAppointment, &QAction::triggered, this, [this] { ConvertExecute(itTask); });
    connect(ConvertToTask, &QAction::triggered, this, [this] { ConvertExecute(itToDo); });
    connect(ConvertToNote, &QAction::triggered, this, [this] { ConvertExecute(itNote); });
    ConvertToSMI = new QMenu(GetLangStr(6121), this);
    ConvertToSMI->setObjectName(QStringLiteral("ConvertToSMI"));
    ConvertToOSMI = new QMenu(GetLangStr(6121), this);
    ConvertToOSMI->setObjectName(QStringLiteral("ConvertToOSMI"));
    for (QMenu* Menu : {ConvertToSMI, ConvertToOSMI}) {
        SetTag(Menu->menuAction(), -6121);
        // Both menus share the same three actions, so one ConvertUpdate call sets the state for
        // both.
        Menu->addActions({ConvertToAppointment, ConvertToTask, ConvertToNote});
        connect(Menu, &QMenu::aboutToShow, this, [this] { ConvertUpdate(); });
    }
    AddToContAllMI = NewFollowAction(this, "AddToContAllMI", 6105);
    connect(AddToContAllMI, &QAction::triggered, this, [this] { FollowGuarded(this, [&] { AddToContAllExecute(); }); });

    // The Edit menu is found by its object name. Without a top panel or such a menu EditM is null
    // and the loop skips it.
    QMenu* EditM = TopPan ? TopPan->findChild<QMenu*>(QStringLiteral("EditMI")) : nullptr;
    for (QMenu* Menu : {EditM, OptionsPM}) {
        if (!Menu) continue;
        Menu->addSeparator();
        Menu->addMenu(Menu == EditM ? FollowUpSMI : FollowUpOCSMI);
        Menu->addMenu(Menu == EditM ? ConvertToSMI : ConvertToOSMI);
        Menu->addAction(AddToContAllMI);
        connect(Menu, &QMenu::aboutToShow, this, [this] { ConvertUpdate(); });
    }
    // Sets the first state now, since the window's actions exist before any menu has been opened.
    ConvertUpdate();
}

// Reads the message's follow-up from the database again and shows or hides the banner accordingly.
// The list is created on first use and kept, because FollowUpMenuPopup reads it right after
// calling this. If several to-dos were loaded, the first one supplies the text.
void TMessageForm::UpdateFollowUpBar() {
    TDatabase* DB = MainDatabase();
    if (!DB || !FollowPan) return;
    if (!FFollowUps) FFollowUps = std::make_unique<TToDoList>(*DB);
    // A raw message has no id a to-do could follow.
    if (FMessage && FidAccount != 0) FFollowUps->LoadFollowUpFor(FMessage->idItem());
    else FFollowUps->Clear();
    const bool Shown = FFollowUps->Count() > 0;
    FollowPan->setVisible(Shown);
    if (!Shown) return;
    int Image = 44;
    FollowLab->setText(TMailForm::FollowUpBannerText(*FFollowUps->Get(0), Image));
    FollowBtn->setProperty("ImageIndex", Image);
    if (TImageList* Images = MainImageList(TMainImageList::TableIL)) FollowBtn->setIcon(QIcon(Images->Pixmap(Image)));
}

// Prepares one menu just before it opens. The follow-up is loaded first, so the check mark shows
// what is stored now and not what was stored when the message was opened.
void TMessageForm::FollowUpMenuPopup(QMenu* Menu) {
    UpdateFollowUpBar();
    TToDo* First = FFollowUps && FFollowUps->Count() > 0 ? FFollowUps->Get(0) : nullptr;
    // Qt toggles a checkable action when it is clicked, so every mark is cleared before the right
    // one is set. Tag 0 belongs to the separators.
    for (QAction* A : Menu->actions())
        if (TagOf(A) != 0) A->setChecked(false);
    // The result is compared with the negative tags; 0 means that no entry is to be checked, which
    // is why the loop below tests for it before it compares.
    const int Check = First ? TMailForm::FollowUpCheckTag(double(First->GetDueDate()), First->Completion(),
                                                           double(TDateTime::Now().Value()))
                            : 0;
    for (QAction* A : Menu->actions()) {
        if (Check != 0 && TagOf(A) == Check) A->setChecked(true);
        // Entry 4716 is enabled only while a to-do exists; the others need a stored message that a
        // to-do can be tied to.
        if (TagOf(A) != 0) A->setEnabled(TagOf(A) == -4716 ? First != nullptr : FMessage && FidAccount != 0);
    }
}

// Carries out one menu entry, given by its negative tag. Entries 4707 and 4708 go through a dialog
// first, and cancelling it leaves the database untouched. The others are applied at once, with no
// values passed.
void TMessageForm::FolTodayMIClick(int Tag) {
    TDatabase* DB = MainDatabase();
    const int Entry = -Tag;
    if (DB && FMessage && FidAccount != 0) {
        const TDateTime Today = TDateTime::Today();
        const bool Dialog = Entry == 4707 || Entry == 4708;
        TMailForm::TFollowUpValues Values;
        bool Go = true;
        if (Dialog) {
            // The dialog's fields are filled before it opens; EditFollowUp then works on the same
            // Values that are handed to ApplyFollowUp.
            TMailForm::FollowUpDialogValues(*DB, FMessage->idItem(), Entry, Today, Values);
            Go = EditFollowUp(this, Values.Prefix, Values.Start, Values.Due, Values.Reminder);
        }
        if (Go) {
            TMailForm::ApplyFollowUp(*DB, *FMessage, Entry, Today, Dialog ? &Values : nullptr);
            // The list's flags follow.
            if (FMessages) FMessages->UpdateFollowUp();
            RefreshMailView();
        }
    }
    // Every path ends with the banner as the database has it.
    UpdateFollowUpBar();
}

// --- conversions and contacts ---------------------------------------------------------------

void TMessageForm::ConvertUpdate() {
    // Two separate conditions: a kind that is not available is hidden, while a missing message
    // only disables what is visible.
    const bool Event = TMailForm::ConversionAvailable(itTask), ToDo = TMailForm::ConversionAvailable(itToDo),
               Note = TMailForm::ConversionAvailable(itNote);
    ConvertToAppointment->setVisible(Event);
    ConvertToTask->setVisible(ToDo);
    ConvertToNote->setVisible(Note);
    const bool Has = FMessage != nullptr;
    for (QAction* A : {ConvertToAppointment, ConvertToTask, ConvertToNote}) A->setEnabled(Has);
    // With all three kinds unavailable the submenu itself goes, so it never opens empty.
    for (QMenu* M : {ConvertToSMI, ConvertToOSMI}) M->menuAction()->setVisible(Event || ToDo || Note);
    AddToContAllMI->setEnabled(Has);
}

// Checks message and availability again, because the actions belong to the window and their state
// is only as fresh as the last ConvertUpdate.
void TMessageForm::ConvertExecute(int Kind) {
    if (!FMessage || !TMailForm::ConversionAvailable(Kind)) return;
    FollowGuarded(this, [&] { TMailForm::ConvertMessage(Kind, *FMessage, false); });
}

// Makes contacts of all recipients and stores the list once, after the loop. It has no guard of
// its own: an error reaches the one around its action, and the steps after the failing one are
// skipped.
void TMessageForm::AddToContAllExecute() {
    TDatabase* DB = MainDatabase();
    if (!DB || !FMessage) return;
    TContactList Contacts(*DB);
    Contacts.LoadAll();
    // To, then Cc; existing contacts stay as they are.
    for (const QString& Field : {FMessage->GetRecipientFull(), FMessage->GetCC()})
        for (const TEMailAddressItem& Address : ParseEMailAddressList(Field))
            AddContactFromAddress(Contacts, Address, false);
    Contacts.Store(false);
    // The caches go before the header is rebuilt, so that its lines are not made from contact data
    // older than the store.
    ResetMailContactCaches();
    ContactsUpdated();
}

// Makes one address a contact. Blank text, or text already found among the contacts, ends it
// without any change.
void TMessageForm::AddAdrMIClick(const QString& Address) {
    TDatabase* DB = MainDatabase();
    const QString Text = Address.trimmed();
    if (!DB || Text.isEmpty()) return;
    FollowGuarded(this, [&] {
        TContactList Contacts(*DB);
        Contacts.LoadAll();
        // FindText gives a position, so 0 is a hit as well and only a negative result means that
        // the address is new.
        if (Contacts.FindText(Text) >= 0) return;
        // Stored, then edited; a cancelled editor deletes it again.
        AddAddressAsContact(Text);
        ContactsUpdated();
    });
}

// Writes the sender, To and Cc lines of the header again after the contacts changed, then lets the
// panel adjust its size to them.
void TMessageForm::ContactsUpdated() {
    if (!FMessage) return;
    AddHeaderLine(Header1Pan, GetLangStr(6001), FMessage->GetFromFull(), 0);
    AddHeaderLine(Header1Pan, GetLangStr(6002), FMessage->GetRecipientFull(), 1);
    AddHeaderLine(Header1Pan, GetLangStr(6006), FMessage->GetCC(), 2);
    Header1PanResize(Header1Pan);
}
