#include "core/items/Invitations.h"

#include "core/items/BaseTask.h"
#include "core/items/MailSeam.h"
#include "core/items/Participant.h"

#include <QStringList>

namespace {

bool InvitationsIsInvited(const TParticipant& p) {
    switch (p.Status()) {
    case tpsNeedsAction: return p.InviteSent();
    case tpsAccepted:
    case tpsTentative: return true;
    default: return false;
    }
}

} // namespace

bool HasInvitedParticipants(TBaseTask* Item, bool Any) {
    if (!Item || !Item->GetIsStored()) return false;
    TParticipantList& list = Item->Participants();
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (Any || InvitationsIsInvited(*list.Get(i))) return true;
    return false;
}

bool HasParticipantsToInvite(TBaseTask* Item) {
    if (!Item || !Item->GetIsStored() || !HasMailAccount(Item->DB(), true)) return false;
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
