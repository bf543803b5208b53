#pragma once
// vCard files in and out: the import of files into an account's contacts
// with the pairing of contacts that are there already (skip, add or merge),
// the opening of one file handed to the program, the export of a view's
// contacts into one file and the contacts as vCard attachments of a mail.
// The routines run inside a progress status their caller opens and answer
// -1 when the user cancelled.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class TAttachmentList;
class TContact;
class TContactList;
class TContactView;
class TDB;

// The contacts of the files as new contacts of the account (and members of
// the group unless 0), stored in one write transaction; the number of new
// contacts plus the existing ones updated; -1 when the user cancelled.
// A file that cannot be read raises EFOpenError and nothing is stored. A
// card whose END is missing (a cut file) is left out; Skipped, when given,
// receives a line for each naming its file and the line where it begins.
int ImportVCardFiles(TDB& DB, const QStringList& Files, qint64 idGroup, qint64 idAccount,
                     QStringList* Skipped = nullptr);
// A file handed to the program: asked first, imported into account 1 under
// a status, reported, the contacts module shown. 0 when the user declined.
int ImportVCardFile(TDB& DB, const QString& FileName);
// The view's contacts, in order, into one UTF-8 file written whole: a cancel
// or a failed write leaves an older file of that name as it was (-1 on
// cancel; a failed write raises EFCreateError).
int ExportContactsToVCard(TContactView& View, const QString& FileName);
// One ".vcf" attachment per contact, followed by copies of the contact's
// own attachments.
int ContactsToVCardAttachments(TContactView& View, TAttachmentList& Attachments);

// First name, last name and company are equal (exactly).
bool SameContactName(TContact& A, TContact& B);
// The built-in fields 1 to 32 other than the messengers, web page 2, middle
// name, prefix, suffix and business e-mail, and the notes, are equal.
bool SameContactContent(TContact& A, TContact& B);
// Copies New's non-empty values into Existing where Existing has none, or
// where New was changed later; true when a value was copied.
bool MergeContact(TContact& New, TContact& Existing);

// The duplicate pairs of new contacts with existing ones, as sorted lists of
// "new id=existing id": identical (SameContactContent) and similar (only
// the name and company). Each contact is in one pair at most; a new contact
// pairs with the first existing one of its name that is not paired yet.
struct TVCardDuplicatePairs {
    QStringList Identical;
    QStringList Similar;
    int Count() const { return int(Identical.size() + Similar.size()); }
};
TVCardDuplicatePairs FindDuplicateContacts(TContactList& New, TContactList& Existing);

// What to do with the duplicates is asked in the choice dialog over the
// active window: 0 skip them, 1 import them all, 2 update the existing
// contacts; a cancel ends the import.
// The main window shows the contacts module and reloads it (app/ fills it).
void SetVCardShowContactsHook(std::function<void()> Hook);
