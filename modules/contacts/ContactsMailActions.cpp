// The contacts window's meeting with the shown contact, the groups of a
// contact (from the card's More menu or the grid's button) and the recent
// searches of the search box's menu.
#include "modules/contacts/ContactsForm.h"

#include "core/items/Contact.h"
#include "core/settings/Modules.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/UIValues.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/contacts/ContactsList.h"
#include "modules/contacts/MembershDlg.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/markup/ItemLinkMarkup.h"
#include "ui/foundation/widgets/SearchEdit.h"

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
    RecentSMI->clear();
    const QStringList recent = UIValues::SearchHistory::ContFind.Get();
    if (recent.isEmpty()) {
        RecentSMI->addAction(GetLangStr(899))->setEnabled(false);
        return;
    }
    for (int i = 0; i < std::min<int>(int(recent.size()), 15); ++i) {
        QAction* entry = RecentSMI->addAction(recent[i]);
        SetTag(entry, i);
        connect(entry, &QAction::triggered, this, [this, i] { RecentSearchMIClick(i); });
    }
}

void TContactsForm::RecentSearchMIClick(int Index) {
    QStringList recent = UIValues::SearchHistory::ContFind.Get();
    if (Index < 0 || Index >= recent.size()) return;
    const QString text = recent[Index];
    FindCB->setText(text);
    MoveToTop(recent, text);
    UIValues::SearchHistory::ContFind = recent;
    FindCB->SetListItems(recent);
    FindTimerTimer();
}
