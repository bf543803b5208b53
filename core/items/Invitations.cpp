#include "core/items/Invitations.h"

#include "core/items/BaseTask.h"
#include "core/items/MailSeam.h"
#include "core/items/Participant.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"

#include "core/settings/FileServices.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"

#include <QStringList>
#include <memory>

namespace {

bool InvitationsIsInvited(const TParticipant& p) {
    switch (p.Status()) {
    case tpsNeedsAction:
        return p.InviteSent();
    case tpsAccepted:
    case tpsTentative:
        return true;
    default:
        return false;
    }
}

constexpr int InvitationsQuestionText = 948;
constexpr int InvitationsDoNotAskText = 3343;
constexpr int InvitationsYesText = 25;
constexpr int InvitationsNoText = 26;

TICalendarMailer& InvitationsMailer() {
    static TICalendarMailer mailer;
    return mailer;
}

TCheckOnlineHook& InvitationsOnlineHook() {
    static TCheckOnlineHook hook;
    return hook;
}

TIntSetting& InvitationsSetting(const TBaseTask& Item) {
    return ItemTypeOfID(Item.idItem()) == itToDo ? Settings::ToDos::DontAskForPartItems
                                                 : Settings::Tasks::DontAskForPartItems;
}

// The remembered answer "send" counts only while online.
bool InvitationsSendWithoutAsking(const TBaseTask& Item) {
    return InvitationsSetting(Item) == 1 && !OfflineMode;
}

// Asks with item k of the question text; 6 or 7, the ticked check box remembered.
int InvitationsAsk(const TBaseTask& Item, int k) {
    bool show = true;
    const bool yes = ShowMessageDialog(
        GetLangStrItem(InvitationsQuestionText, k).replace(QLatin1String("%s"), Item.Title()), show,
        InvitationsDoNotAskText, InvitationsYesText, InvitationsNoText);
    if (!show) InvitationsSetting(Item) = yes ? 1 : -1;
    return yes ? 6 : 7;
}

} // namespace

void SetICalendarMailer(TICalendarMailer Mailer) {
    InvitationsMailer() = std::move(Mailer);
}

bool HasICalendarMailer() {
    return bool(InvitationsMailer());
}

bool SendICalendarMail(TDB& DB, const QString& IDs, const QString& Recipients, bool Cancel,
                       TParticipantList& Participants, bool OneOccurrence) {
    if (!InvitationsMailer()) return false;
    InvitationsMailer()(DB, IDs, Recipients, Cancel, Participants, OneOccurrence);
    return true;
}

bool MailICalendarUpdate(TBaseTask* Item, const QString& Recipients, bool OneOccurrence) {
    if (!Item || Recipients.isEmpty()) return false;
    return SendICalendarMail(Item->DB(), QString::number(Item->idItem()), Recipients, false, Item->Participants(),
                             OneOccurrence);
}

void SetCheckOnlineHook(TCheckOnlineHook Hook) {
    InvitationsOnlineHook() = std::move(Hook);
}

bool CheckOnline(bool Switch) {
    if (const TCheckOnlineHook hook = InvitationsOnlineHook()) return hook(Switch);
    if (!OfflineMode) return true;
    if (ShowMessageBox(GetLangStr(8573), GetLangStr(81), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    OfflineMode = false;
    return true;
}

bool HasInvitedParticipants(TBaseTask* Item, bool Any) {
    if (!Item || !Item->GetIsStored()) return false;
    TParticipantList& list = Item->Participants();
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (Any || InvitationsIsInvited(*list.Get(i))) return true;
    return false;
}

bool HasParticipantsToInvite(TBaseTask* Item) {
    if (!Item || !Item->GetIsStored() || !HasICalendarMailer() || !HasMailAccount(Item->DB(), true))
        return false;
    TParticipantList& list = Item->Participants();
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const TParticipant& p = *list.Get(i);
        if (p.InviteSent() || p.Status() == tpsNeedsAction) return true;
    }
    return false;
}

QString GetParticipantAddresses(TBaseTask* Item, bool InvitedOnly) {
    if (!Item) return QString();
    TParticipantList& list = Item->Participants();
    QStringList parts;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TParticipant& p = *list.Get(i);
        if (InvitedOnly && !InvitationsIsInvited(p)) continue;
        // A participant without a valid address could not receive the mail.
        const QString mailbox = FormatMailboxAddress(p.Name(), p.Email());
        if (mailbox.isEmpty()) continue;
        parts << mailbox;
        if (!InvitedOnly) {
            p.SetInviteSent(true);
            p.SetInviteAsked(true);
        }
    }
    return parts.join(u',');
}

int AskSendInvitations(TBaseTask* Item, bool Update) {
    if (!Item || !Item->GetIsStored() || !HasICalendarMailer() || !HasMailAccount(Item->DB(), true))
        return -1;
    if (IsForeignOrganizer(*Item)) return -1;
    if (Update ? !HasInvitedParticipants(Item, false) : !HasParticipantsToInvite(Item)) return -1;
    int answer;
    if (InvitationsSendWithoutAsking(*Item))
        answer = 6;
    else if (InvitationsSetting(*Item) == -1)
        answer = 7;
    else
        answer = InvitationsAsk(*Item, Update ? 2 : 3);
    if (answer == 6 && !CheckOnline(true)) answer = 7;
    return answer;
}

bool SendCancellation(TBaseTask* Item, bool Silent, bool OneOccurrence) {
    if (!HasInvitedParticipants(Item, false)) return true;
    // Only those the mail can reach: the mailer never gets an attendee without an address.
    auto copies = std::make_unique<TParticipantList>(nullptr);
    TParticipantList& list = Item->Participants();
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const TParticipant& p = *list.Get(i);
        if (InvitationsIsInvited(p) && !FormatMailboxAddress(p.Name(), p.Email()).isEmpty())
            copies->AddNew()->Assign(p, false);
    }
    int answer = 7;
    if (copies->Count() > 0 && HasICalendarMailer()) {
        if (InvitationsSendWithoutAsking(*Item))
            answer = 6;
        else if (InvitationsSetting(*Item) != -1)
            answer = Silent ? (OfflineMode ? 7 : 6) : InvitationsAsk(*Item, 2);
    }
    if (answer == 6 && CheckOnline(false)) {
        InvitationsMailer()(Item->DB(), QString::number(Item->idItem()), copies->AsText(), true, *copies,
                            OneOccurrence);
        return true;
    }
    return answer == 7;
}

bool AskCancelInvitations(TBaseTaskList& List) {
    for (qsizetype i = List.Count() - 1; i >= 0; --i) {
        TBaseTask* item = List.Get(i);
        if (!HasInvitedParticipants(item, false)) continue;
        int answer;
        if (InvitationsSendWithoutAsking(*item))
            answer = 6;
        else if (InvitationsSetting(*item) == -1)
            answer = 7;
        else
            answer = InvitationsAsk(*item, 2);
        if (answer != 6) continue;
        if (!CheckOnline(false)) return false;
        SendCancellation(item, true, false);
    }
    return true;
}

bool AskCancelInvitationsForIDs(TDB& DB, const QString& IDs) {
    // The to-dos come after the events and the items are asked last to
    // first: the to-do list goes first, each list keeping its own items.
    TTaskList events(DB);
    events.Load(IDs);
    TToDoList todos(DB);
    todos.Load(IDs);
    return AskCancelInvitations(todos) && AskCancelInvitations(events);
}
