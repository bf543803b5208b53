#pragma once
// The fields of the message list (columns, sort and group fields) and the
// text of a message for a field, which drawing, searching, filtering and
// grouping share.

#include <QString>
#include <QtGlobal>
#include <span>

class TMessage;
class TMessageView;

// One field: its id in the message view and the language text of its name
// (0: a field the user never sees by name).
struct TMailField {
    qint32 ID;
    int NameText;
};

// Every field, in id order.
std::span<const TMailField> MailFields();
// The field of the id, or null.
const TMailField* FindMailField(qint32 ID);

// The text of the message for the field: sender and recipients in their
// display form, the full address texts and their combinations for the
// search fields, the view's field text for the rest; empty for a null
// message or an icon field.
QString GetMessageFieldText(TMessageView& View, TMessage* Message, qint32 FieldID);
// The same for a table cell: the body on one line.
QString GetMessageCellText(TMessageView& View, TMessage* Message, qint32 FieldID);

// Whether the message holds the upper-cased search text: with [Mail]
// FindField -1 in its subject, tags, full From, recipients or body, else in
// the field FindFieldID (the window's search-field choice).
bool MatchesFindText(TMessageView& View, TMessage* Message, const QString& UpperText, qint32 FindFieldID);
