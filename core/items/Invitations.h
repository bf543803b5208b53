// Meeting invitations of events and to-dos: whether anybody is to be
// written to, and the recipient list for the invitation mailer.
#pragma once

#include <QString>

class TBaseTask;

// Accepted or tentative participants, and those waiting whose invitation
// went out; with Any every participant. False for a missing or unstored item.
bool HasInvitedParticipants(TBaseTask* Item, bool Any);
// Someone waiting for an invitation or already sent one, and a way to mail it.
bool HasParticipantsToInvite(TBaseTask* Item);
// The participants (InvitedOnly: the invited ones) with a valid e-mail
// address as one RFC 5322 address list; without InvitedOnly every listed
// participant is marked invited.
QString GetParticipantAddresses(TBaseTask* Item, bool InvitedOnly);
