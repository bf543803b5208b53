// The contacts window's mail of the selected contacts as vCards, the
// meeting with the shown contact, the groups of a contact (from the card's
// More menu or the grid's button) and the recent searches of the search
// box's menu.
#include "modules/contacts/ContactsForm.h"

#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/ModuleViews.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Modules.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/UIValues.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/contacts/ContactsList.h"
#include "modules/contacts/MembershDlg.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/RecentSearches.h"
#include "ui/foundation/markup/ItemLinkMarkup.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/ProgramShell.h"
#include "ui/shell/ExportShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

std::function<void(const QString& Subject, TContact& Contact)> TContactsForm::MeetingHook;
std::function<bool(TContact& Contact, int X, int Y)> TContactsForm::MembershipHook;

void TContactsForm::BuildMailActions() {
    MeetingACI = new QAction(GetLangStr(6257), this);
    MeetingACI->setObjectName(QStringLiteral("MeetingACI"));
    SetTag(MeetingACI, -6257);
    ContActionsTB->insertAction(MoreACSMI->menuAction(), MeetingACI);
    // Without the calendar there is no event to invite to.
    MeetingACI->setVisible(IsModuleEnabled(itTask));
    connect(MeetingACI, &QAction::triggered, this, [this] { MeetingACIClick(); });
    AddToGroupACMI = MoreACSMI->addAction(GetLangStr(6259));
    AddToGroupACMI->setObjectName(QStringLiteral("AddToGroupACMI"));
    SetTag(AddToGroupACMI, -6259);
    connect(AddToGroupACMI, &QAction::triggered, this, [this] { MembershBtnClick(AddToGroupACMI); });
    connect(MoreACSMI, &QMenu::aboutToShow, this, [this] { MoreACSMIPopup(); });
    connect(MembershBtn, &QToolButton::clicked, this, [this] { MembershBtnClick(MembershBtn); });
    connect(RecentSMI, &QMenu::aboutToShow, this, [this] { RecentSMIPopup(); });
}

bool TContactsForm::SendViaMailAvailable() {
    return ShellInterface<IExportShell>() && ShellInterface<IProgramShell>();
}

void TContactsForm::SendMailMIClick() {
    if (!SendViaMailAvailable()) return;
    NotesMemExit();
    TContactView view(FContView->DB(), IsCollAdrActive(), false);
    TAttachmentList attachments(FContView->DB(), 0);
    const auto failed = [this](const QString& Text) { ShowError(Text); };
    int written = 0;
    try {
        // Group ids of the selection find no contact and drop out.
        view.Contacts().Load(GetSelection(false));
        if (view.Contacts().Count() == 0) return;
        written = ShellInterface<IExportShell>()->ContactsToVCardAttachments(view, attachments);
    } catch (const std::exception& E) {
        const QString reason = QString::fromUtf8(E.what());
        AddLog(QStringLiteral("The contacts were not attached as vCards: %1").arg(reason));
        failed(GetLangStr(14650) + QStringLiteral("\n\n") + reason);
        return;
    }
    // A cancelled export still sends what it attached; one that attached
    // nothing sends nothing.
    if (attachments.Count() == 0) {
        if (written >= 0) {
            AddLog(QStringLiteral("The vCard export attached nothing for %1 contacts").arg(view.Contacts().Count()));
            failed(GetLangStr(14650));
        }
        return;
    }
    const QString subject = view.Contacts().Count() == 1 ? view.Contacts().Get(0)->Subject() : QString();
    ShellInterface<IProgramShell>()->SendMailMessage(subject, view.Contacts().GetFullText(), &attachments);
}

void TContactsForm::MeetingACIClick() {
    TContact* contact = GetFocusedContact();
    if (!contact) return;
    // The subject links back to the contact; its name stays text.
    const QString title = ItemLinkMarkup(contact->GetLink(), GetLangStr(6258).replace(QStringLiteral("%s"), contact->Subject()));
    if (MeetingHook) MeetingHook(title, *contact);
    else CreateTaskFrom(title, QString(), nullptr, contact, false, true);
}

void TContactsForm::MoreACSMIPopup() {
    DialACSMI->setEnabled(ContactHasPhone());
}

void TContactsForm::MembershBtnClick(QObject* Sender) {
    TContact* contact = GetFocusedContact();
    if (!contact) return;
    int x = -1, y = -1;
    if (Sender && Sender == AddToGroupACMI) {
        if (QWidget* more = ContActionsTB->widgetForAction(MoreACSMI->menuAction())) {
            const QPoint at = more->mapToGlobal(QPoint(0, 0));
            x = at.x() - ScaleByDPI(5);
            y = at.y() + ContActionsTB->height() + ScaleByDPI(4);
        }
    }
    bool collected = IsCollAdrActive();
    const bool changed = MembershipHook ? MembershipHook(*contact, x, y)
                                        : ShowContactMembership(this, *contact, collected, x, y);
    if (!changed) return;
    ContactsVT->viewport()->update();
    ShowContact(true);
}

void TContactsForm::RecentSMIPopup() {
    FillRecentSearchMenu(RecentSMI, UIValues::SearchHistory::ContFind.Get(),
                         [this](int Position) { RecentSearchMIClick(Position); });
}

void TContactsForm::RecentSearchMIClick(int Index) {
    if (ChooseRecentSearch(UIValues::SearchHistory::ContFind, Index, *FindCB)) FindTimerTimer();
}
