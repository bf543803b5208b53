// Evaluating a mail rule on a message and running its actions; the rule
// list's three passes over a message.
#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/platform/VexaError.h"
#include "core/utils/FileUtils.h"
#include "core/utils/MailHeaders.h"
#include "mail/model/MailInvitation.h"
#include "mail/model/MailRule.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeHeaderCoder.h"
#include "mail/model/mime/MimeMessage.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStringList>
#include <limits>

// The field values of every live contact, contact group and collected
// address, lower-cased: an address test is one look-up.
class TMailRuleAddressBook {
public:
    explicit TMailRuleAddressBook(TDB& DB) {
        const struct {
            bool Group, Collected;
        } lists[] = {{false, false}, {true, false}, {false, true}};
        for (const auto& l : lists) {
            TContactList contacts(DB, l.Group, l.Collected);
            contacts.LoadAll();
            const qsizetype fields = contacts.Fields().Count();
            for (qsizetype i = 0; i < contacts.Count(); ++i)
                for (qsizetype f = 0; f < fields; ++f) {
                    const QString v = contacts.Get(i)->GetField(f);
                    if (!v.isEmpty()) FValues.insert(v.toLower());
                }
        }
    }
    bool Contains(const QString& Address) const { return FValues.contains(Address.toLower()); }

private:
    QSet<QString> FValues;
};

namespace {

QString RuleUpper(const QString& s) {
    return QLocale().toUpper(s);
}

// The message with its body: a header-only copy is loaded through the
// list's event when one is set.
bool MailRuleFullMessage(TMailRuleList& List, TMessage& Message) {
    if (!Message.FullLoaded() && List.OnLoadMessage) List.OnLoadMessage(Message);
    return Message.FullLoaded();
}

// Tag names of a list text: ";" counts as ",", names end at commas and blanks.
QStringList MailRuleTagNames(QString Text) {
    Text.replace(u';', u',');
    QStringList names;
    for (const QString& piece : Text.split(u',', Qt::SkipEmptyParts))
        for (const QString& name : piece.split(u' ', Qt::SkipEmptyParts)) names << name.trimmed();
    names.removeAll(QString());
    return names;
}

// A file name sent with a message, reduced to a name of its own inside
// Folder: the last path component, cleaned; empty when nothing usable is left.
QString MailRuleAttachmentTarget(const QString& Folder, const QString& FileName) {
    QString name = FileName;
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0) name = name.mid(cut + 1);
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return QString();
    name = ValidFileName(name);
    const QString dir = QDir::cleanPath(QFileInfo(Folder).absoluteFilePath());
    const QString target = QDir::cleanPath(dir + u'/' + name);
    // The joined path must name a file directly inside the folder.
    if (QFileInfo(target).absolutePath() != dir) return QString();
    return target;
}

} // namespace

TMailRuleList::~TMailRuleList() = default;

bool TMailRuleList::AddressInBook(const QString& Addresses) {
    if (!FAddressBook) FAddressBook = std::make_unique<TMailRuleAddressBook>(*FDB);
    for (const TEMailAddressItem& item : ParseEMailAddressList(Addresses))
        if (!item.Address.isEmpty() && FAddressBook->Contains(item.Address)) return true;
    return false;
}

bool TMailRule::AttachmentConditionHolds(const TMailRuleCondition& Condition, TMessage& Message) {
    // Without the full message nothing can be said of its attachments: no
    // check holds, so an all-rule does not fire and an any-rule may on its
    // other conditions.
    if (!MailRuleFullMessage(*FList, Message)) return false;
    TAttachmentList& list = Message.GetAttachments();
    if (list.Count() == 0) list.Load(false);
    if (list.Count() == 0) Message.LoadAttachmentsFromMessage();
    const QString text = Condition.Text.toLower();
    bool result = Condition.Check == rcNotContains;
    // Kilobytes to bytes without overflow; text that is no number sets no
    // limit: never larger, never smaller.
    bool isNumber = false;
    const qint64 kb = Condition.Text.trimmed().toLongLong(&isNumber);
    const qint64 bound =
        !isNumber ? -1 : (kb > std::numeric_limits<qint64>::max() / 1024 ? std::numeric_limits<qint64>::max()
                                                                           : kb * 1024);
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TAttachment* a = list.Get(i);
        const qint64 size = qint64(quint32(a->GetSize()));
        switch (Condition.Check) {
        case rcContains:
            if (a->FileName().toLower().contains(text) && !text.isEmpty()) result = true;
            break;
        case rcNotContains:
            if (a->FileName().toLower().contains(text) && !text.isEmpty()) result = false;
            break;
        case rcLargerThan:
            if (isNumber && size > bound) result = true;
            break;
        case rcSmallerThan:
            if (size < (isNumber ? bound : 0)) result = true;
            break;
        default:
            return false;
        }
    }
    return result;
}

bool TMailRule::ConditionHolds(const TMailRuleCondition& Condition, TMessage& Message) {
    switch (Condition.Field) {
    case rfAttachment:
        return AttachmentConditionHolds(Condition, Message);
    case rfAccount: {
        const bool same = Condition.Text == QString::number(Message.idAccount());
        if (Condition.Check == rcContains) return same;
        return !same;
    }
    case rfFrom:
    case rfTo:
    case rfSubject:
    case rfBody:
    case rfCc:
    case rfCustomHeader:
        break;
    default:
        return false;
    }
    QString value;
    QString operand = Condition.Text;
    switch (Condition.Field) {
    case rfFrom:
        value = Message.GetFromFull();
        break;
    case rfTo:
        value = Message.GetRecipientFull();
        break;
    case rfSubject:
        value = Message.GetSubject();
        break;
    case rfBody:
        if (MailRuleFullMessage(*FList, Message)) value = Message.DecodedBodyText();
        break;
    case rfCc:
        value = Message.GetCC();
        break;
    case rfCustomHeader: {
        const QString name = GetCustomHeaderName(Condition.Text);
        value = name.isEmpty() ? QString() : Message.HeaderValue(name);
        operand = GetCustomHeaderText(Condition.Text);
        break;
    }
    }
    value = RuleUpper(value);
    operand = RuleUpper(operand);
    switch (Condition.Check) {
    case rcContains:
        return !operand.isEmpty() && value.contains(operand);
    case rcNotContains:
        return operand.isEmpty() || !value.contains(operand);
    case rcEquals:
        return value == operand;
    case rcNotEquals:
        return value != operand;
    case rcInAddressBook:
        return FList->AddressInBook(value);
    case rcNotInAddressBook:
        return !FList->AddressInBook(value);
    default:
        return false;
    }
}

void TMailRule::CopyMessage(const TMailRuleAction& Action, TMessage& Message) {
    if (Action.idFolder == 0 || Action.idFolder == Message.idFolder() || !MailRuleFullMessage(*FList, Message))
        return;
    TMessageList& messages = Message.MessageList();
    if (Message.GetIsStored()) Message.GetAttachments().Load(true);
    TMessage* copy = messages.AddNew();
    copy->Assign(Message, false);
    copy->SetidFolder(Action.idFolder);
    const QString id = StripAngleBrackets(Message.GetMessageID());
    copy->Msg().Root().SetHeader("Message-ID", QStringLiteral("<__%1>").arg(id).toUtf8());
    copy->Store(false, true, true);
    if (FList->OnCopyMessage) FList->OnCopyMessage(Message, Message.idFolder(), Action.idFolder);
    messages.Extract(copy);
}

void TMailRule::SaveAttachments(const QString& Folder, TMessage& Message) {
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir() || !MailRuleFullMessage(*FList, Message)) return;
    TAttachmentList& list = Message.GetAttachments();
    Message.LoadAttachmentsFromMessage();
    if (list.Count() == 0) list.Load(true);
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TAttachment* a = list.Get(i);
        if (!a->CID.isEmpty()) continue;
        QString target = MailRuleAttachmentTarget(Folder, a->FileName());
        if (target.isEmpty()) continue;
        if (QFileInfo::exists(target)) target = UniqueFileName(target);
        a->StoreToFile(target);
    }
}

void TMailRule::RunAction(const TMailRuleAction& Action, TMessage& Message, bool& SubjectChanged) {
    const QString text = Action.Text;
    switch (Action.Action) {
    case raCopy:
        CopyMessage(Action, Message);
        break;
    case raMarkRead:
        if (Message.Unread()) {
            Message.SetUnread(false);
            if (FList->OnMarkRead) FList->OnMarkRead(Message);
        }
        break;
    case raAddTags: {
        if (text.trimmed().isEmpty()) break;
        QStringList tags = MailRuleTagNames(Message.TagsRaw());
        bool added = false;
        for (const QString& name : MailRuleTagNames(text)) {
            if (tags.contains(name, Qt::CaseInsensitive)) continue;
            tags << name;
            added = true;
        }
        if (added) {
            Message.SetTags(tags.join(u','));
            if (FList->OnTagMessage) FList->OnTagMessage(Message);
        }
        break;
    }
    case raPrefixSubject:
        if (text.isEmpty()) break;
        Message.Msg().Root().SetHeader("Subject", EncodeHeaderWords(text + Message.GetSubject()));
        Message.SetModified(true);
        Message.SubjectChanged = true;
        SubjectChanged = true;
        break;
    case raSetPriority: {
        if (text.isEmpty()) break;
        bool ok = false;
        qint64 p = text.trimmed().toLongLong(&ok);
        if (!ok) p = 2;
        p = std::clamp<qint64>(p, 0, 4);
        // 0 highest .. 4 lowest is X-Priority 1 .. 5.
        Message.Msg().Root().SetHeader("X-Priority", QByteArray::number(p + 1));
        Message.SetModified(true);
        break;
    }
    case raMarkUnread:
        if (!Message.Unread()) {
            Message.SetUnread(true);
            if (FList->OnMarkUnRead) FList->OnMarkUnRead(Message);
        }
        break;
    case raFlag:
        if (!Message.Flagged()) {
            Message.SetFlagged(true);
            if (FList->OnFlagMessage) FList->OnFlagMessage(Message);
        }
        break;
    case raForward:
        if (text.isEmpty()) break;
        // A silent forward is not forwarded again by an outgoing rule.
        if (FApplyToOut && Message.HeaderValue(QStringLiteral("X-VEXA-SILENT-FORWARD")).trimmed() == QLatin1String("1")) break;
        if (MailRuleFullMessage(*FList, Message) && FList->OnForwardMessage) FList->OnForwardMessage(Message, text);
        break;
    case raSaveAttachments:
        SaveAttachments(text, Message);
        break;
    case raDoNotNotify:
        Message.DoNotNotify = true;
        break;
    case raSetCategory: {
        bool ok = false;
        const qint32 id = text.trimmed().toInt(&ok);
        Message.SetidCategory(ok ? id : 0);
        Message.SetModified(true);
        break;
    }
    default:
        break;
    }
}

bool TMailRule::Apply(TMessage& Message) {
    if (!FEnabled || !IsValid()) return false;
    bool result = false;
    for (const auto& c : FConditions) {
        result = ConditionHolds(*c, Message);
        if (FApplyAll ? !result : result) break;
    }
    if (!result) return false;
    bool subjectChanged = false;
    for (const auto& a : FActions)
        if (a->Action != raMove && a->Action != raDelete) RunAction(*a, Message, subjectChanged);
    // The last move wins and beats a delete.
    for (auto it = FActions.rbegin(); it != FActions.rend(); ++it) {
        if ((*it)->Action != raMove || (*it)->idFolder == 0) continue;
        const qint64 from = Message.idFolder();
        Message.SetidFolder((*it)->idFolder);
        Message.Store(false, true, true);
        if (FList->OnMoveMessage) FList->OnMoveMessage(Message, from, (*it)->idFolder);
        return true;
    }
    for (const auto& a : FActions) {
        if (a->Action != raDelete) continue;
        // Left modified and unstored: the receiving code deletes it.
        Message.SetModified(true);
        Message.SetUnread(false);
        if (FList->OnDeleteMessage) FList->OnDeleteMessage(Message);
        return true;
    }
    Message.Store(false, true, true);
    if (subjectChanged && FList->OnChangedMessage) FList->OnChangedMessage(Message);
    return true;
}

bool TMailRuleList::ProcessMessage(TMessage& Message, bool AApplySpamFilter) {
    if (!AApplySpamFilter) ProcessInvitationReply(Message);
    for (const auto& r : FItems)
        if (!r->ApplyToOutMessages() && r->ApplySpamFilter() == AApplySpamFilter && r->Apply(Message)) return true;
    return false;
}

bool TMailRuleList::ProcessOutMessage(TMessage& Message) {
    for (const auto& r : FItems)
        if (r->ApplyToOutMessages() && r->Apply(Message)) return true;
    return false;
}

bool TMailRuleList::ProcessInOutMessage(TMessage& Message) {
    for (const auto& r : FItems)
        if (r->Apply(Message)) return true;
    return false;
}
