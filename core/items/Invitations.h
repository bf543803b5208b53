#pragma once
// Meeting invitations of events and to-dos: whether anybody is to be
// written to, and the recipient list for the invitation mailer.

#include <QString>
#include <functional>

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

class TBaseTaskList;
class TParticipantList;
class TDB;

// Hands meeting mail to the iCalendar mailer: the items (ids as a comma
// list), the recipient address list, whether it is a cancellation, the
// participants written into it and whether only one occurrence is meant.
// The mailer registers at start-up; without one nothing can be mailed.
using TICalendarMailer = std::function<void(TDB& DB, const QString& IDs, const QString& Recipients,
                                            bool Cancel, TParticipantList& Participants, bool OneOccurrence)>;
void SetICalendarMailer(TICalendarMailer Mailer);
bool HasICalendarMailer();
// Hands the mail to the registered mailer; false (nothing sent) without one.
bool SendICalendarMail(TDB& DB, const QString& IDs, const QString& Recipients, bool Cancel,
                       TParticipantList& Participants, bool OneOccurrence);
// Mails the item as an iCalendar update to Recipients (an address list)
// through the mailer; false without one.
bool MailICalendarUpdate(TBaseTask* Item, const QString& Recipients, bool OneOccurrence);

// True when online; otherwise asks whether to go online (Switch: the
// caller may go on in the same step) and switches offline mode off on Yes.
// The main window may put a question of its own in place.
using TCheckOnlineHook = std::function<bool(bool Switch)>;
void SetCheckOnlineHook(TCheckOnlineHook Hook);
bool CheckOnline(bool Switch);

// After an item was saved (Update: it was sent before): -1 when nothing is
// to be sent, 6 to send, 7 not to.
int AskSendInvitations(TBaseTask* Item, bool Update);
// Before an item is deleted: mails the cancellation to the invited
// participants when agreed; false when the deletion must not go on.
bool SendCancellation(TBaseTask* Item, bool Silent, bool OneOccurrence);
// For every item of List with invited participants, last to first.
bool AskCancelInvitations(TBaseTaskList& List);
// AskCancelInvitations over the live events and to-dos of a comma id list.
bool AskCancelInvitationsForIDs(TDB& DB, const QString& IDs);
