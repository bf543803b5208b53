#pragma once
// The mapping between a program contact and a vCard card: every built-in
// contact field, the picture, the tags (CATEGORIES) and the custom fields
// (X-VEXA-FIELD properties named after their definition). Files and
// address-book servers carry the same properties.

class TContact;
class TCDContact;

// Fills an empty card from the contact.
void ContactToVCard(TContact& Contact, TCDContact& Card);
// Fills the contact (new or empty) from the card. A property the mapping
// has no field for is left out; a picture that does not decode is logged
// and left out.
void VCardToContact(const TCDContact& Card, TContact& Contact);
