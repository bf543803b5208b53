#pragma once
// The field merge of mass mail. A placeholder is "<", the display name of a
// field of the recipient's contact list (exact case, enabled or not), ">";
// it is replaced by the recipient's display text of that field. Inserted
// values are never scanned again, so a value that looks like a placeholder
// or like markup stays text. The mass mail window calls these for its
// preview, its recipient hints and its address field list; the sending
// routine of MassMail.h calls them per recipient.

#include <QList>
#include <QString>
#include <QtGlobal>

class TContact;
class TContactFieldList;
class TContactList;

// Text with every placeholder replaced by the contact's value; without a
// contact an empty text.
QString ReplaceFieldPlaceholders(const TContact* Contact, const QString& Text);
// The same on the visible text of HTML: tags stay untouched, placeholders
// typed as text ("&lt;First name&gt;") are replaced, inserted values are
// escaped, and brackets that named no field are shown as typed.
QString ReplaceFieldPlaceholdersHTML(const TContact* Contact, const QString& HTML);
// The HTML merge of one body for many recipients of one field list: the
// placeholders are found once, and each recipient's HTML and its plain text
// (the text part of a multipart/alternative message) are made by putting
// the values in, so the HTML is converted to text once, not per message.
// HTML(Contact) equals ReplaceFieldPlaceholdersHTML(Contact, BodyHTML).
class TMassMailBody {
public:
    TMassMailBody(const TContactFieldList& Fields, const QString& BodyHTML);
    QString HTML(const TContact& Contact) const;
    QString Text(const TContact& Contact) const;

private:
    QString Filled(const QString& Template, const TContact& Contact, bool Escape) const;
    QString FHTML;
    QString FText;
};

// A merged text that goes into a header (display name, subject) as one line:
// every line break (CR LF, CR or LF) becomes a blank.
QString MassMailHeaderLine(const QString& Text);

// The identifiers of the fields the text names in placeholders, plus the
// address field, in the order of the enabled fields of the list.
void CollectUsedFields(const QString& Text, const TContactFieldList& Fields, qint32 idAddressField,
                       QList<qint32>& FFields);

// Whether a field value can be a recipient's address: the trimmed value is
// a plain e-mail address.
bool IsValidMassMailAddress(const QString& Value);
// The recipient's trimmed value of the address field; empty when its list
// has no such field.
QString MassMailAddressOf(const TContact& Contact, qint32 idAddressField);

// The fields usable as address field: the enabled fields of the contacts'
// list in which at least one contact has a valid address, then those of the
// collected addresses' list not listed yet. Chosen is the entry of the
// remembered field, else the first entry; -1 for an empty list.
struct TMassMailAddressField {
    QString Name;
    qint32 idField = 0;
};
struct TMassMailAddressFields {
    QList<TMassMailAddressField> Entries;
    qsizetype Chosen = -1;
};
TMassMailAddressFields FillEMailFields(const TContactList& Contacts, const TContactList& Collected,
                                       qint32 idRemembered);
