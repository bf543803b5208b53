#pragma once
// What the item model asks of the mail part, which registers itself here at
// start-up. With nothing registered there is no account to send with, no
// message loads and nothing is posted.

#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

class QObject;
class TDB;

// Whether the database has a mail account (ForSending: one that can send);
// false while no mail part is registered.
using TMailAccountCheck = std::function<bool(TDB& DB, bool ForSending)>;
void SetMailAccountCheck(TMailAccountCheck Check);
bool HasMailAccount(TDB& DB, bool ForSending);

// Whether the item is an invitation received from someone else (its
// organizer is not one of the user's accounts); false while no mail part
// is registered.
class TBaseTask;
using TForeignOrganizerCheck = std::function<bool(TBaseTask& Item)>;
void SetForeignOrganizerCheck(TForeignOrganizerCheck Check);
bool IsForeignOrganizer(TBaseTask& Item);

// The event the mail module window and every open message window receive
// when the tags of messages were changed elsewhere (no parameters).
inline constexpr int MessageTagsChangedEventType = 1034;

// Windows that show messages register while they are shown; a destroyed
// window drops out by itself.
void RegisterMessageWindow(QObject* Window);
void UnregisterMessageWindow(QObject* Window);
// Posts the tags-changed event to every registered window.
void PostMessageTagsChanged();

// Loads the messages and the accounts and queues on each message's account
// the replacement of the message's flags on the server by its flag words.
using TMessageFlagsReplacer = std::function<void(TDB& DB, const QList<qint64>& idMessages)>;
void SetMessageFlagsReplacer(TMessageFlagsReplacer Replacer);

// The tags of these messages changed: the windows are told and the flags
// replaced. Nothing happens for an empty list.
void MessageTagsChanged(TDB& DB, const QList<qint64>& idMessages);

// A message's subject and plain body text, read by the mail part. With none
// registered the subject is the item's own and the body is empty.
class TVexaItem;
using TMessageTextReader = std::function<QString(TVexaItem& Message)>;
void SetMessageTextReaders(TMessageTextReader Subject, TMessageTextReader BodyText);
QString MessageSubject(TVexaItem& Message);
QString MessageBodyText(TVexaItem& Message);

// With StripOnly the subject without its leading reply and forward
// prefixes ("Re:", "Fwd:", "Fw:", "AW:", "WG:", also "Re[2]:"); otherwise
// that with "Re: " in front.
QString ReplySubject(const QString& Subject, bool StripOnly);
