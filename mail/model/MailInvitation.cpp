/*
 * Applies a calendar answer or cancellation that came by mail to the event or to-do it belongs to.
 * The calendar attachment is reduced to an answer code and a key, the key is turned into an item
 * id, and the item is changed and stored. Log lines and notices leave through two replaceable
 * sinks that share one mutex. A separate check tells whether somebody other than the user
 * organises an item.
 */
#include "mail/model/MailInvitation.h"

#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/BaseTask.h"
#include "core/items/Participant.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/Diagnostics.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/Hashes.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"

#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <memory>

namespace {

// Language texts.
constexpr int TextReplyCaptions = 6179;
constexpr int TextCancelledPrefix = 6194;
constexpr int TextMeetingCancelled = 6196;

// One lock guards both sinks. As a local static it is made on first use, even when several threads
// arrive together.
QMutex& NoticeLock() {
    static QMutex lock;
    return lock;
}

// The reference may be used only while NoticeLock is held; the same goes for LogSink.
TInvitationNoticeSink& NoticeSink() {
    static TInvitationNoticeSink sink;
    return sink;
}

TInvitationLogSink& LogSink() {
    static TInvitationLogSink sink;
    return sink;
}

void InvitationLog(const QString& Line) {
    TInvitationLogSink sink;
    {
        QMutexLocker lock(&NoticeLock());
        // The sink is copied under the lock and called after its release. QMutex is not recursive,
        // so a sink that set a new sink would otherwise block itself.
        sink = LogSink();
    }
    if (sink)
        sink(Line);
    else
        LogDiagnosticLine(QStringLiteral("Mail"), Line);
}

void QueueInvitationNotice(const QString& Caption, const QString& Text) {
    TInvitationNoticeSink sink;
    {
        QMutexLocker lock(&NoticeLock());
        sink = NoticeSink();
    }
    // The sink gets one string, "Caption=Text". Unlike a log line, a notice without a sink is
    // dropped.
    if (sink) sink(Caption + u'=' + Text);
}

// Whether an arriving message is one text part that is no calendar and no
// attachment: its parts hold no invitation answer, so it is not parsed for
// them (its store parses it once). A message of the database may have had
// its parts taken out into attachment rows and is never one of these.
bool IsPlainTextArrival(TMessage& Message) {
    // When in doubt the answer is false, which merely costs a full look at the parts.
    if (!Message.List().AssumeNotStored() || Message.IsStoredKnown() || Message.HasAttachments()) return false;
    const TRawByteStringList& headers = Message.Headers();
    if (!RawHeaderValue("Content-Disposition", headers).isEmpty()) return false;
    QByteArray media = RawHeaderValue("Content-Type", headers);
    // "text/plain; charset=utf-8" is cut to "text/plain" before comparing.
    const qsizetype semicolon = media.indexOf(';');
    if (semicolon >= 0) media.truncate(semicolon);
    media = media.trimmed().toLower();
    // A missing Content-Type fails the first test, so such a message is examined in full.
    return media.startsWith("text/") && !media.startsWith("text/calendar") && !media.startsWith("text/x-vcalendar") &&
           !media.startsWith("text/rfc822-headers");
}

} // namespace

// An empty function brings back the diagnostics log as the target.
void SetInvitationLogSink(TInvitationLogSink Sink) {
    QMutexLocker lock(&NoticeLock());
    LogSink() = std::move(Sink);
}

void SetInvitationNoticeSink(TInvitationNoticeSink Sink) {
    QMutexLocker lock(&NoticeLock());
    NoticeSink() = std::move(Sink);
}

// Returns the answer code and puts the key of the item into UID. A cancellation counts without
// regard to Attendee; an answer counts only on that attendee's own line.
qint32 ReadCalendarReply(const QString& Attendee, TAttachment& Attachment, QString& UID) {
    UID.clear();
    TMemoryStream& data = Attachment.GetDataStream();
    data.SetPosition(0);
    // "\r\n" stands first in the pattern, so a Windows line end gives one break rather than two.
    QStringList lines = QString::fromUtf8(data.Data()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // iCalendar folds long properties over several lines; they have to be joined so that an
    // attendee's address and PARTSTAT are found in one string.
    UnfoldLines(lines);
    const QString mailto = QStringLiteral("mailto:") + Attendee.toLower();
    qint32 code = crNothing;
    // Read from the end, so of several matches the topmost one wins. METHOD usually stands near
    // the top, and a cancellation found there replaces an answer read further down.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString& line = lines[i];
        const QString upper = line.toUpper();
        if (upper.startsWith(QLatin1String("METHOD:CANCEL"))) code = crCancelled;
        // Four characters are "UID:", so "UID:abc-1" gives "abc-1".
        if (upper.startsWith(QLatin1String("UID"))) UID = line.mid(4).trimmed();
        if (code != crCancelled && upper.startsWith(QLatin1String("ATTENDEE")) && line.toLower().contains(mailto)) {
            if (upper.contains(QLatin1String("PARTSTAT=ACCEPTED")))
                code = crAccepted;
            else if (upper.contains(QLatin1String("PARTSTAT=TENTATIVE")))
                code = crTentative;
            else if (upper.contains(QLatin1String("PARTSTAT=DECLINED")))
                code = crDeclined;
        }
    }
    if (!UID.isEmpty())
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (lines[i].toUpper().startsWith(QLatin1String("RECURRENCE-ID"))) {
                // A single occurrence of a series has a key of its own: "RECURRENCE-ID:X" with the
                // UID "abc-1" gives "Xabc-1". The 14 characters skipped are the property name and
                // its colon.
                UID.prepend(lines[i].mid(14).trimmed());
                break;
            }
    return code;
}

void ProcessInvitationReply(TMessage& Message) {
    // Only mail of a real account, once, and with its body.
    if (Message.idAccount() <= 1 || Message.HasProcessedInvite() || !Message.FullLoaded()) return;
    if (IsPlainTextArrival(Message)) return;
    TDB& db = Message.DB();
    // The attachments.
    Message.LoadAttachmentsFromMessage();
    TAttachmentList& attachments = Message.GetAttachments();
    // A message its list knows to be new has no attachment rows yet.
    const bool knownNew = Message.List().AssumeNotStored() && !Message.IsStoredKnown();
    // A stored message may have its parts in attachment rows, so these are loaded when the message
    // itself yields none.
    if (attachments.Count() == 0 && !knownNew) attachments.Load(true);
    if (attachments.Count() == 0) return;
    // The calendar part and who answers.
    QString answering = Message.GetFromAddress();
    TAttachment* part = attachments.GetReply();
    if (part) {
        // The attendee named by the attachment goes before the sender, whose address may differ
        // from the invited one.
        if (!part->ReplyAttendee.isEmpty()) answering = part->ReplyAttendee;
    } else {
        // With no answer present, a cancellation meant for the default identity of the receiving
        // account is looked for. A missing account or identity leaves part null, and the message
        // is passed over.
        TMailAccountList accounts(db);
        accounts.Load(Message.idAccount(), true);
        TMailAccount* account = accounts.FindAccount(Message.idAccount());
        TMailIdentity* identity = account ? account->GetDefIdentity() : nullptr;
        if (identity) part = attachments.GetCancelFor(identity->GetEmail());
    }
    if (!part) return;
    // The answer.
    QString key;
    const qint32 code = ReadCalendarReply(answering, *part, key);
    // Like the other early returns, this one leaves the message unmarked, so a later call looks at
    // it again.
    if (code == crNothing || key.isEmpty()) return;
    // The item: through the invitation mappings, else the key as an id.
    qint64 id = 0;
    {
        TSyncInfoList mappings(db, stImpiCal);
        mappings.Load(1, 1);
        // The mappings are compared by the hash of the key, not by its text.
        const qint64 hash = TextHash64(key);
        for (qsizetype i = mappings.Count() - 1; i >= 0 && id == 0; --i)
            if (mappings.Get(i)->idRecord() == hash) id = mappings.Get(i)->idLocalRecord();
    }
    if (id == 0) {
        bool ok = false;
        // A key of digits alone, such as "1234", is taken as the id itself; "abc-1" does not
        // convert and ends the search.
        id = key.toLongLong(&ok);
        if (!ok) id = 0;
    }
    if (id <= 0) return;
    // The live event or to-do.
    std::unique_ptr<TBaseTaskList> list;
    // The type is read from the id, which decides the list to load from.
    if (ItemTypeOfID(id) == itToDo)
        list = std::make_unique<TToDoList>(db);
    else
        list = std::make_unique<TTaskList>(db);
    list->Load(QString::number(id));
    TBaseTask* item = static_cast<TBaseTask*>(list->FindItem(id));
    if (!item) return;
    if (code == crCancelled) {
        // Messages with a cancellation are not marked as processed, so this test keeps a second
        // pass from repeating the notice and the change.
        if (item->OrganizerCancelled()) return;
        // Only the organiser may cancel: anyone else who knows a key
        // would otherwise mark the user's meeting cancelled.
        if (item->OrganizerEMail().trimmed().isEmpty() ||
            item->OrganizerEMail().trimmed().compare(Message.GetFromAddress().trimmed(), Qt::CaseInsensitive) != 0) {
            InvitationLog(QStringLiteral("A cancellation of item %1 from %2, who is not its organiser, was ignored")
                              .arg(id)
                              .arg(Message.GetFromAddress()));
            return;
        }
        item->SetOrganizerCancelled(true);
        QueueInvitationNotice(GetLangStr(TextMeetingCancelled), item->Subject());
        const QString prefix = QStringLiteral("<b>") + GetLangStr(TextCancelledPrefix) + QStringLiteral(": </b>");
        const QString title = item->TitleHTML();
        // A title that already carries the prefix does not get it twice.
        if (!title.startsWith(prefix)) item->SetTitleHTML(prefix + title);
    } else {
        // The participant's answer.
        TParticipantList& participants = item->Participants();
        TParticipant* participant = nullptr;
        for (qsizetype i = participants.Count() - 1; i >= 0 && !participant; --i)
            if (participants.Get(i)->Email().compare(answering, Qt::CaseInsensitive) == 0)
                participant = participants.Get(i);
        // Somebody who answers without being on the list is added as an optional participant, with
        // the address serving as the name.
        if (!participant) {
            participant = participants.AddNew();
            participant->SetEmail(answering);
            participant->SetName(answering);
            participant->SetOptional(true);
        }
        participant->SetStatus(code == crAccepted ? tpsAccepted : code == crTentative ? tpsTentative : tpsDeclined);
        QueueInvitationNotice(GetLangStrItem(TextReplyCaptions, code - 1),
                              participant->Name() + QStringLiteral(" <") + participant->Email() + u'>');
    }
    // The item is stored; the message counts as handled unless it cancelled.
    item->Store(false);
    // Reached only after the item was stored; an exception from Store leaves the message unmarked.
    Message.SetHasProcessedInvite(code != crCancelled);
}

// An item without an organiser counts as the user's own. Otherwise the organiser is compared with
// the default sender address, ignoring case and outer blanks.
bool MailIsForeignOrganizer(TBaseTask& Item) {
    const QString organizer = Item.OrganizerEMail().trimmed();
    if (organizer.isEmpty()) return false;
    QString name, address;
    GetDefFromAddress(Item.DB(), name, address);
    return organizer.compare(address.trimmed(), Qt::CaseInsensitive) != 0;
}
