// Invitation answers: the stored item's side (an attendee's answer or the
// organiser's cancellation) and the user's side (the REPLY to the organiser).

#include "mail/window/InvitationReply.h"

#include "core/db/DB.h"
#include "core/items/BaseTask.h"
#include "core/items/Participant.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateTime.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/transfer/MailThread.h"
#include "mail/window/MailFrm.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/SyncInfo.h"
#include "core/utils/Hashes.h"
#include "core/formats/ICalendar.h"
#include "modules/frames/AttachmentOpen.h"

#include <QDateTime>
#include <QTextCursor>
#include <QTextDocument>
#include <QRegularExpression>
#include <memory>

namespace {

// The hook is a function-local static, built on the first call, so start-up code in another unit
// can install it whatever the order of static initialisation. The setter and the sender share this
// one object.
TInvitationImportHook& InvitationImport() {
    static TInvitationImportHook Hook;
    return Hook;
}

// A prefix test only, so ATTENDEE matches both "ATTENDEE:mailto:..." and
// "ATTENDEE;CN=...:mailto:...".
bool InvitationLineStarts(const QString& Line, QLatin1String Word) {
    return Line.startsWith(Word, Qt::CaseInsensitive);
}

// A display name that can stand between the double quotes of a CN
// parameter: no quotes and no control characters.
QString InvitationQuotableName(const QString& Name) {
    // A quote inside the name would end the CN parameter early, and a CR or LF would start a new
    // calendar line. The name Ann "A" Lee comes out as Ann A Lee.
    QString out;
    for (QChar c : Name)
        if (c != u'"' && c.category() != QChar::Other_Control) out += c;
    return out.trimmed();
}

// Position of the first ":mailto:" outside double quotes, -1 when none.
qsizetype InvitationMailtoAt(const QString& Line) {
    bool quoted = false;
    for (qsizetype i = 0; i < Line.size(); ++i) {
        if (Line[i] == u'"') quoted = !quoted;
        else if (!quoted && Line[i] == u':' && Line.mid(i, 8).compare(QLatin1String(":mailto:"), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

// An empty function turns the import off again, since the sender tests the hook before calling it.
void SetInvitationImportHook(TInvitationImportHook Hook) { InvitationImport() = std::move(Hook); }

// Works on an unfolded copy in three steps: rewrite the METHOD and matching ATTENDEE lines, insert
// an attendee line if none matched, then strip the other attendees for the reply. The caller's
// lines stay as they are.
TInvitationRewrite RewriteInvitation(const QStringList& Lines, const QString& Status, const QString& Address,
                                     const QString& Name) {
    TInvitationRewrite out;
    QStringList lines = Lines;
    // Has to come first: a long ATTENDEE line may be folded in the middle of the address, and the
    // search below looks at one line at a time.
    UnfoldLines(lines);
    // With an empty address no attendee line is rewritten or inserted, and Reply ends up without
    // any ATTENDEE line.
    const QString lowAddress = Address.trimmed().toLower();
    bool rewritten = false;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        // A reference to the list's element, not a copy: whatever is needed from the old text must
        // be read before lines[i] is assigned.
        const QString& line = lines[i];
        if (InvitationLineStarts(line, QLatin1String("METHOD"))) {
            lines[i] = QStringLiteral("METHOD:REPLY");
        } else if (InvitationLineStarts(line, QLatin1String("ATTENDEE")) && !lowAddress.isEmpty() &&
                   line.toLower().contains(lowAddress)) {
            const qsizetype at = InvitationMailtoAt(line);
            // left(at) stops before the colon, so the colon is put back to end the parameter part.
            // The existing parameters are carried over and only PARTSTAT is set; without a mailto
            // the line starts again from empty parameters.
            const QString params = at >= 0 ? iCal::GetICalParams(line.left(at) + u':') : QString();
            lines[i] = iCal::ICalAttendeeLine(iCal::SetICalParam(params, QStringLiteral("PARTSTAT"), Status), Address);
            rewritten = true;
        }
    }
    if (!rewritten && !lowAddress.isEmpty()) {
        // Searches from the end, so with several components the new line goes into the last one.
        // Without an event or to-do, begin stays -1 and nothing is inserted.
        qsizetype begin = -1;
        for (qsizetype i = lines.size() - 1; i >= 0 && begin < 0; --i)
            if (lines[i].startsWith(QLatin1String("BEGIN:VEVENT"), Qt::CaseInsensitive) ||
                lines[i].startsWith(QLatin1String("BEGIN:VTODO"), Qt::CaseInsensitive))
                begin = i;
        if (begin >= 0) {
            const QString name = InvitationQuotableName(Name);
            const QString params = name.isEmpty() ? QStringLiteral("PARTSTAT=") + Status
                                                  : QStringLiteral("CN=\"") + name + QStringLiteral("\";PARTSTAT=") + Status;
            // The place right after the BEGIN line is inside the component whatever properties
            // follow it.
            lines.insert(begin + 1, iCal::ICalAttendeeLine(params, Address.trimmed()));
        }
    }
    // Taken before the removal below, so the import keeps every attendee while the reply loses the
    // others. That loop runs from the end because removeAt shifts the later lines down.
    out.Import = lines;
    // The reply names the answering attendee alone.
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (InvitationLineStarts(lines[i], QLatin1String("ATTENDEE")) &&
            (lowAddress.isEmpty() || !lines[i].toLower().contains(lowAddress)))
            lines.removeAt(i);
    out.Reply = lines;
    return out;
}

// ---- The stored item's side --------------------------------------------------------------

TInvitationAnswerResult ApplyInvitationAnswer(TDB& DB, qint64 idTask, int Reply, const QString& AttendeeAddress,
                                              const QString& FromAddress) {
    // The id itself tells the kind of item. The pointer taken from the list below is used to the
    // end of the function, so the list has to live as long.
    std::unique_ptr<TBaseTaskList> list;
    if (ItemTypeOfID(idTask) == itToDo) list = std::make_unique<TToDoList>(DB);
    else list = std::make_unique<TTaskList>(DB);
    list->Load(QString::number(idTask));
    TBaseTask* item = list->Count() > 0 ? static_cast<TBaseTask*>(list->Get(0)) : nullptr;
    if (!item) return iarIgnored;
    const QString from = FromAddress.trimmed().toLower();
    if (Reply == 4) {
        // Only the organiser may cancel the meeting.
        if (from.isEmpty() || item->OrganizerEMail().trimmed().toLower() != from) {
            AddLog(QStringLiteral("Invitation cancel ignored: not from the organizer"));
            return iarIgnored;
        }
        // Tested before the mark is set: the first cancellation only marks the item, and a second
        // one finds the mark and deletes it. The other way round, the first would delete at once.
        if (item->OrganizerCancelled()) {
            list->DeleteItem(item, true, false);
            return iarProcessed;
        }
        item->SetOrganizerCancelled(true);
        const QString prefix = QStringLiteral("<b>") + GetLangStr(6194) + QStringLiteral(": </b>");
        const QString title = item->TitleHTML();
        // A title that already carries the prefix is left alone, so it can't appear twice.
        if (!title.startsWith(prefix)) item->SetTitleHTML(prefix + title);
        item->Store(false);
        return iarMarkedCancelled;
    }
    const QString attendee = AttendeeAddress.trimmed().toLower();
    // An answer speaks for its sender alone.
    if (attendee.isEmpty() || attendee != from) {
        AddLog(QStringLiteral("Invitation answer ignored: not from the attendee"));
        return iarIgnored;
    }
    // A reference into the item: changes to the participants are kept by the Store call at the
    // end.
    TParticipantList& people = item->Participants();
    TParticipant* who = nullptr;
    for (qsizetype i = people.Count() - 1; i >= 0 && !who; --i)
        if (people.Get(i)->Email().trimmed().toLower() == attendee) who = people.Get(i);
    if (!who) {
        // A sender the item doesn't list is added as an optional participant, with the address
        // standing in for the name.
        who = people.AddNew();
        who->SetEmail(AttendeeAddress.trimmed());
        who->SetName(AttendeeAddress.trimmed());
        who->SetOptional(true);
    }
    // Any value other than 1 to 3, such as 0, sets the participant back to needing action.
    who->SetStatus(Reply == 1   ? tpsAccepted
                   : Reply == 2 ? tpsTentative
                   : Reply == 3 ? tpsDeclined
                                : tpsNeedsAction);
    item->Store(false);
    return iarProcessed;
}

// ---- The user's side ---------------------------------------------------------------------

QByteArray InvitationReplySource(qint64 idReply, const QString& From, const QString& To, const QString& Subject,
                                 const QString& References, const QStringList& Lines) {
    // The part after the last @ becomes the right side of the Message-ID. Without an @,
    // lastIndexOf gives -1 and the whole text is used.
    const QString domain = From.mid(From.lastIndexOf(u'@') + 1).trimmed();
    const auto header = [](const QString& Value) {
        // Header values stay on one line: no CR or LF from outside text.
        QString v = Value;
        // A CR LF pair becomes two spaces, so "a\r\nBcc: b" stays part of the value and can't turn
        // into a header of its own.
        v.replace(u'\r', u' ').replace(u'\n', u' ');
        return v;
    };
    // One character above 126 turns the whole value into a single base64 encoded word: "Re: Café"
    // becomes =?utf-8?B?UmU6IENhZsOp?=. Other values are written as they are.
    const auto encoded = [&](const QString& Value) {
        const QString v = header(Value);
        for (QChar c : v)
            if (c.unicode() > 126) return QByteArray("=?utf-8?B?") + v.toUtf8().toBase64() + "?=";
        return v.toUtf8();
    };
    QByteArray out;
    out += "From: " + header(From).toUtf8() + "\r\n";
    out += "To: " + header(To).toUtf8() + "\r\n";
    out += "Subject: " + encoded(QStringLiteral("Re: ") + Subject) + "\r\n";
    out += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "Message-ID: <" + QByteArray::number(idReply) + "@" + header(domain).toUtf8() + ">\r\n";
    if (!References.trimmed().isEmpty()) {
        QString ref = header(References).trimmed();
        if (!ref.startsWith(u'<')) ref = u'<' + ref + u'>';
        out += "References: " + ref.toUtf8() + "\r\n";
    }
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/calendar;method=REPLY;charset=\"utf-8\"\r\n";
    // The second CR LF is the empty line that ends the headers. 8bit is declared because the
    // calendar text follows as raw UTF-8.
    out += "Content-Transfer-Encoding: 8bit\r\n\r\n";
    // Written as every iCalendar text the program sends: folded at 75
    // octets, CR LF after each line.
    out += iCal::ICalLinesText(Lines).toUtf8();
    return out;
}

// Picks the Outbox, rewrites the calendar text, imports it unless declined, stores the reply,
// marks the invitation, then notifies and sends. Without an Outbox it returns before anything is
// changed.
bool SendInvitationReply(TDB& DB, TMessageList& List, TMessage& Invitation, const QString& CalendarText,
                         TInvitationReply& Reply) {
    // The Outbox: the selected account's, else the fallback's (a message of
    // the local folders has none).
    TMailAccount* account = Reply.Selected;
    qint64 outbox = account ? account->GetSpecialFolders(mftOutbox) : 0;
    if (!outbox && Reply.Fallback) {
        // Account and Outbox change together, since the reply is stored with both and the send
        // worker is started for this account.
        account = Reply.Fallback;
        outbox = account->GetSpecialFolders(mftOutbox);
    }
    if (!outbox || !account) {
        AddLog(QStringLiteral("Invitation reply: no Outbox"));
        return false;
    }
    // The pair \r\n stands first in the pattern so that it counts as one break; otherwise each CR
    // LF would leave an empty line between two properties.
    QStringList lines = CalendarText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    const TInvitationRewrite text = RewriteInvitation(lines, Reply.Status, Reply.AttendeeAddress, Reply.AttendeeName);
    // An unset hook is skipped here because calling an empty std::function throws.
    if (Reply.Status != u"DECLINED" && InvitationImport()) {
        try {
            // A failing import is only logged; the answer is still sent.
            InvitationImport()(DB, text.Import);
        } catch (const std::exception& e) {
            AddLog(QStringLiteral("Invitation import failed: ") + QString::fromUtf8(e.what()));
        }
    }
    // The message is created before its source is written, because its id becomes the left side of
    // the Message-ID.
    TMessage* reply = List.AddNew();
    // The reply goes to the invitation's sender, and References carries the invitation's message
    // id so that mail programs can thread the two.
    reply->SetSourceText(InvitationReplySource(reply->idItem(), Reply.AttendeeAddress.trimmed(),
                                               Invitation.GetFromAddress(), Invitation.GetSubject(),
                                               Invitation.GetMessageID(), text.Reply));
    reply->SetidFolder(outbox);
    reply->SetidAccount(account->GetidAccount());
    reply->SetMessageStatus(msReply);
    const TDateTime now = TDateTime::Now();
    reply->SetReceived(now);
    reply->SetSent(now);
    reply->SetUnread(true);
    reply->Store(false, true, false);
    // Set only after the reply is stored, so an error thrown before that leaves the invitation
    // unanswered.
    Invitation.SetHasProcessedInvite(true);
    Invitation.Store(false);
    Reply.idReply = reply->idItem();
    Reply.idOutbox = outbox;
    Reply.SentBy = account;
    PostToMailWindow(1034, outbox, Invitation.idFolder());
    // Started last, when the reply is already in the Outbox for the worker to find.
    StartMailThread(*account, mtmSend, false);
    return true;
}

// ---- What the bar shows ----------------------------------------------------------------

namespace {

QString WithoutQuotes(QString Text) { return Text.remove(u'"'); }

// The stored event or to-do of an identifier; false when none loads.
bool InvitedItemExists(TDB& DB, qint64 ID, bool& Cancelled) {
    // Cleared first, so each path that returns false leaves a defined value.
    Cancelled = false;
    if (ItemTypeOfID(ID) == itToDo) {
        TToDoList list(DB);
        list.Load(QString::number(ID));
        if (list.Count() == 0) return false;
        Cancelled = list.Get(0)->OrganizerCancelled();
        return true;
    }
    if (ItemTypeOfID(ID) != itTask) return false;
    TTaskList list(DB);
    list.Load(QString::number(ID));
    if (list.Count() == 0) return false;
    Cancelled = list.Get(0)->OrganizerCancelled();
    return true;
}

} // namespace

TInvitationBarState FindInvitationPart(TDB& DB, TMessage& Message, TAttachmentList& Attachments,
                                       const QString& OwnAddresses, TMailIdentity* Identity) {
    TInvitationBarState out;
    // The sender is the starting value, which suits an answer, where the sender speaks for
    // himself. The branches below replace it when the part names someone else.
    out.AttendeeAddress = Message.GetFromAddress();
    const QString own = Identity ? Identity->GetEmail() : QString();
    for (const QString& address : OwnAddresses.split(u',', Qt::SkipEmptyParts)) {
        // The order of the own addresses decides: the first one with an invitation wins, and Reply
        // stays 0.
        out.Part = Attachments.GetInviteFor(address.trimmed());
        if (out.Part) {
            out.AttendeeAddress = address.trimmed();
            return out;
        }
    }
    out.Part = Attachments.GetInviteFor(QStringLiteral("_any_"));
    if (out.Part) {
        if (Identity) {
            out.AttendeeAddress = Identity->GetEmail();
            out.AttendeeName = WithoutQuotes(Identity->GetUserName());
            if (out.AttendeeName.trimmed().isEmpty()) out.AttendeeName = WithoutQuotes(Identity->GetOrganization());
        }
        return out;
    }
    out.Part = Attachments.GetReply();
    if (out.Part) {
        if (!out.Part->ReplyAttendee.trimmed().isEmpty()) out.AttendeeAddress = out.Part->ReplyAttendee.trimmed();
    } else if (!own.isEmpty()) {
        // A cancellation is looked up only when there is a default identity with an address.
        out.Part = Attachments.GetCancelFor(own);
    }
    if (!out.Part) return out;
    QString key;
    TMemoryStream& data = out.Part->GetDataStream();
    data.SetPosition(0);
    // Gives the kind as 0 to 4 and fills key with the part's UID. The stream belongs to the
    // attachment, so its position is put back to the start for the next reader.
    out.Reply = TMailForm::ClassifyCalendarPart(out.AttendeeAddress, data.Data(), key);
    data.SetPosition(0);
    // Without a UID nothing can be matched.
    if (key.trimmed().isEmpty()) {
        out.Part = nullptr;
        out.Reply = 0;
        return out;
    }
    TSyncInfoList rows(DB, stImpiCal);
    rows.Load(1, 1);
    // The sync rows hold a hash of the UID, not its text, so the key is hashed the same way. The
    // matching row leads to the local item; idTask stays 0 when none matches.
    const qint64 hash = TextHash64(key);
    for (qsizetype i = 0; i < rows.Count(); ++i)
        if (rows.Get(i)->idRecord() == hash) out.idTask = rows.Get(i)->idLocalRecord();
    // An invitation needs no stored item, so it keeps its part here; the checks below concern
    // answers and cancellations.
    if (out.Reply == 0) return out;
    // Events the program sent itself carry their id as the UID.
    if (out.idTask == 0) {
        bool ok = false;
        // The whole text must be a number: "12345" gives 12345, while "12345@host" fails and
        // leaves 0.
        out.idTask = key.trimmed().toLongLong(&ok);
        if (!ok) out.idTask = 0;
    }
    // An answer or cancellation of nothing the database holds (or of an
    // item of another kind) shows no bar.
    if (out.idTask == 0 || !InvitedItemExists(DB, out.idTask, out.ItemCancelled)) {
        out.idTask = 0;
        // A null part is what hides the bar; Reply keeps its value.
        out.Part = nullptr;
    }
    return out;
}

QStringList InvitationSummaryLines(TAttachment& Part, int Reply) {
    QStringList out;
    try {
        TMemoryStream& data = Part.GetDataStream();
        data.SetPosition(0);
        iCal::TCalendar calendar;
        calendar.LoadFromBytes(data.Data());
        data.SetPosition(0);
        iCal::TCalendarObject* item = nullptr;
        // Only the first event is summarised, and a to-do only when there is no event. The pointer
        // is borrowed from calendar and valid only inside this block.
        if (!calendar.Events.empty()) item = calendar.Events.front().get();
        else if (!calendar.ToDos.empty()) item = calendar.ToDos.front().get();
        if (!item) return out;
        if (Reply == 4) out << GetLangStr(6191) << QString();
        else if (Reply != 0) out << GetLangStrItem(6179, Reply - 1);
        else out << GetLangStr(6176);
        QStringList participants;
        for (const auto& p : item->Participants) participants << p->FullString();
        out << GetLangStr(6129) + u' ' + item->Summary;
        out << GetLangStr(6130) + u' ' + item->Location;
        out << GetLangStr(6131) + u' ' + DateTimeToStr(item->StartTime) + QStringLiteral(" - ") +
                   DateTimeToStr(item->GetEndTime());
        out << GetLangStr(6132) + u' ' + participants.join(QStringLiteral(", "));
        out << GetLangStr(6133) + u' ' + item->GetOrganizer();
        out << GetLangStr(6125) + u' ' + item->Description;
    } catch (const std::exception& E) {
        AddLog(QStringLiteral("Invitation summary: ") + QString::fromUtf8(E.what()));
        // An error halfway drops the lines already collected, so the caller gets a full summary or
        // none.
        out.clear();
    }
    return out;
}

void WriteInvitationSummary(QTextDocument& Document, const QStringList& Lines) {
    Document.clear();
    QTextCursor c(&Document);
    for (QString t : Lines) {
        // The pair is replaced before the lone CR, so "a\r\nb\rc" gives the three parts a, b and c
        // with no empty one between.
        t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
        const QStringList parts = t.split(u'\n');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            // A block is opened before each part but the first; the one after the loop ends the
            // text, so the document closes with an empty paragraph.
            if (i) c.insertBlock();
            c.insertText(parts[i]);
        }
        c.insertBlock();
    }
}

TAttachment* InvitationToAnswer(TAttachmentList& Attachments, const QString& Address) {
    // The same preference as in FindInvitationPart, for a single address.
    if (TAttachment* Invite = Attachments.GetInviteFor(Address)) return Invite;
    return Attachments.GetInviteFor(QStringLiteral("_any_"));
}

bool EditInvitation(TAttachment& Invite, bool Accepted, const QString& Address, const QString& Name, QWidget* Owner,
                    const std::function<bool(TAttachment& Attachment)>& Open) {
    // The opener receives only the attachment, so the answer's state has to be on it before the
    // call. It stays there when opening fails or is cancelled.
    Invite.InviteAccepted = Accepted;
    Invite.InviteEMail = Address.toLower();
    Invite.InviteUserName = Name;
    try {
        return Open ? Open(Invite) : OpenAttachment(Invite, false, Owner);
    } catch (const std::exception& e) {
        AddLog(QStringLiteral("Invitation open failed: ") + QString::fromUtf8(e.what()));
    }
    return false;
}

bool SendInvitationReply(TDB& DB, TMessageList& List, TMessage& Invitation, TAttachment& Invite,
                         TInvitationReply& Reply) {
    // A copy of the attachment's text: taking off the mark leaves the attachment unchanged.
    QString calendar = Invite.AsString();
    // Received parts are kept with a byte-order mark; the reply has none.
    if (calendar.startsWith(QChar(0xFEFF))) calendar.remove(0, 1);
    return SendInvitationReply(DB, List, Invitation, calendar, Reply);
}
