#pragma once
// Sending a mass mail: one message per recipient, merged from the name
// format, subject and body, stored in the Outbox of the sending account and
// handed to its send worker. The mass mail window collects its inputs into
// a TMassMailJob and calls, in this order: MassMailMissingAddresses (and
// asks with MassMailMissingWarning when some lack an address), then, in HTML
// mode after UpdateInlineImages has made the editor's local pictures inline
// attachments of its list, SendMassMail; on success it closes. Everything
// runs on the user-interface thread with the window's connection.

#include "core/platform/VexaError.h"

#include <QString>
#include <QtGlobal>
#include <vector>

class TAttachmentList;
class TContact;
class TDB;
class TMailAccount;
class TMailAccountList;

struct TMassMailJob {
    QString NameFormat;
    QString Subject;
    // The editor's body HTML (in plain-text mode the text as one block).
    QString BodyHTML;
    qint32 idAddressField = 0;
    // The chosen sender identity; 0 when none can be taken from the list.
    qint64 idIdentity = 0;
    bool PlainTextMode = false;
    // Attached to every message; may be null.
    const TAttachmentList* Attachments = nullptr;
};

// The account a mass mail goes out with and its From text.
struct TMassMailSender {
    TMailAccount* Account = nullptr;
    QString FromText;
    qint64 idOutbox = 0;
};

// How many recipients have no valid address in the chosen field.
int MassMailMissingAddresses(const std::vector<TContact*>& Recipients, qint32 idAddressField);
// The question shown before sending when Count recipients get no message.
QString MassMailMissingWarning(int Count);

// The identity's account in Accounts and its From text; without the
// identity or its account, the default mail account and its default
// identity. Account null when there is no mail account at all.
TMassMailSender ChooseMassMailSender(TMailAccountList& Accounts, qint64 idIdentity);

// A failure while building or storing the messages. The messages stored
// before it stay in the Outbox; the text says how many they are, so the user
// does not send them twice.
class EMassMailError : public EVexaError {
public:
    EMassMailError(const QString& Cause, int Stored);
    int StoredCount() const { return FStored; }

private:
    int FStored;
};

struct TMassMailResult {
    int Stored = 0;
    qint64 idAccount = 0;
    qint64 idOutbox = 0;
};

// Stores one message per recipient with a valid address, in list order,
// each in a write transaction of its own, holding one message in memory at
// a time. Then the name format goes to the top of the name history, the
// mail window is told about the Outbox and, with SendImmediately on, the
// account's send worker starts. Raises EMassMailError on a failure; the
// history, the notice and the send start then do not happen.
TMassMailResult SendMassMail(TDB& DB, TMailAccountList& Accounts, const std::vector<TContact*>& Recipients,
                             const TMassMailJob& Job);

// The name format at the top of the name history (an equal entry moved),
// ten entries kept.
void AddMassMailNameToHistory(const QString& NameFormat);
