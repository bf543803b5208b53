#pragma once
// The copy between a Google person and a local contact, both ways: the
// built-in fields by their Google type, protocol or organisation, custom
// fields by name and kind, the photo and the memberships in the paired
// groups. Nothing is sent: the person changes in memory and goes out with
// the client's next batch.

class TContact;
class TContactList;
class TGContacts;
class TSyncInfoList;
namespace GooglePeople {
class TGContact;
}

namespace GoogleSync {

// Fills Local from Person, downloads the photo (a 404 is logged and the
// local picture kept) and updates the members of the local groups paired
// with the person's groups. Custom field definitions may be added.
void GoogleContactToLocal(GooglePeople::TGContact& Person, TContact& Local, TGContacts& Contacts,
                          TContactList* LocalGroups, const TSyncInfoList* GroupPairs);
// Fills Person from Local, with the picture and the memberships of the
// paired user groups; nothing is stored.
void LocalContactToGoogle(TContact& Local, GooglePeople::TGContact& Person, TGContacts& Contacts,
                          TContactList* LocalGroups, const TSyncInfoList* GroupPairs);

} // namespace GoogleSync
