/*
 * Turns a field id and a message into text, and matches search text against the result.
 * GetMessageFieldText does the work: it builds sender, recipient and body texts itself and passes
 * other ids to the view. The cell and search functions call it rather than the message, so what is
 * shown, searched and filtered agrees. The id table is constant and nothing here keeps state.
 */
#include "mail/window/MailFields.h"

#include "core/settings/SettingsMail.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/window/MailHTML.h"

#include <algorithm>
#include <array>

namespace {

// FindMailField searches this table by halving, so a new entry must go in at its place by ID.
constexpr std::array<TMailField, 23> Fields{{
    {0, 0},       // body
    {701, 1915},  // priority
    {702, 2304},  // attachment
    {703, 242},   // read state
    {704, 6001},  // from
    {705, 6002},  // to
    {706, 1902},  // subject
    {707, 6003},  // received
    {708, 6004},  // sent
    {709, 6005},  // size
    {710, 2505},  // created
    {711, 6402},  // account
    {712, 6081},  // star
    {713, 225},   // tags
    {714, 1916},  // category
    {790, 6696},  // folder
    {793, 6236},  // pinned
    {794, 0},     // from, full
    {795, 0},     // to, full
    {796, 0},     // all recipients
    {797, 4700},  // follow-up
    {798, 0},     // all header fields
    {799, 6010},  // body
}};

} // namespace

std::span<const TMailField> MailFields() {
    return Fields;
}

const TMailField* FindMailField(qint32 ID) {
    const auto fields = MailFields();
    // The search stops at the first entry not below ID: 791 lands on 793, so the ID must still be
    // compared before the entry is returned.
    const auto it = std::lower_bound(fields.begin(), fields.end(), ID,
                                     [](const TMailField& F, qint32 Value) { return F.ID < Value; });
    return it != fields.end() && it->ID == ID ? &*it : nullptr;
}

QString GetMessageFieldText(TMessageView& View, TMessage* Message, qint32 FieldID) {
    if (!Message) return QString();
    const QString bar = QStringLiteral("|");
    switch (FieldID) {
    case 0:
        return Message->GetBodyText();
    case 703:
        return QString();
    case 704:
        return DisplayAddress(Message->GetFromFull());
    case 705:
        return DisplayAddressList(Message->GetRecipientFull());
    case 794:
        return Message->GetFromFull();
    case 795:
        return Message->GetRecipientFull();
    case 796:
        // The bar keeps a search term from matching across the end of one address list and the
        // start of the next.
        return Message->GetRecipientFull() + bar + Message->GetCC() + bar + Message->GetBCC();
    case 798:
        return Message->GetFromFull() + bar + Message->GetRecipientFull() + bar + Message->GetSubject() + bar +
               Message->GetCC() + bar + Message->GetBCC() + bar + Message->GetTags();
    default:
        return View.GetFieldText(*Message, FieldID, false);
    }
}

QString GetMessageCellText(TMessageView& View, TMessage* Message, qint32 FieldID) {
    QString text = GetMessageFieldText(View, Message, FieldID);
    // Column filters compare this same text, so a change here also changes which stored filter
    // values match.
    if (FieldID == 799) text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return text;
}

bool MatchesFindText(TMessageView& View, TMessage* Message, const QString& UpperText, qint32 FindFieldID) {
    if (!Message) return false;
    if (Settings::Mail::FindField.Get() != -1)
        return GetMessageFieldText(View, Message, FindFieldID).toUpper().contains(UpperText);
    // The cheap header fields first: the body is read only when they miss.
    for (const qint32 field : {706, 713, 794, 796, 0})
        if (GetMessageFieldText(View, Message, field).toUpper().contains(UpperText)) return true;
    return false;
}
