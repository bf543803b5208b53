/*
 * Turns items of the database into outgoing mail and hands the result to the program's composer or
 * to the desktop's mail program. Events and to-dos are loaded by their ids, written as iCalendar
 * data into memory buffers and attached to a TNewMessage. Invitations, cancellations and answers
 * to an imported invitation first drop stale invitation rows. The list of temporary folders is the
 * shared state: the desktop route adds to it and the program's end empties it. The two install
 * functions connect this code to the item model's mailer and to the link questions through
 * callbacks.
 */
#include "exchange/import/MailSending.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/Invitations.h"
#include "core/items/ItemLinks.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/items/Participant.h"
#include "core/items/Reminder.h"
#include "core/items/RowWrites.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "exchange/import/ICalExport.h"
#include "mail/model/MailAccount.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

constexpr int MailSendingAttachQuestionText = 1746;
constexpr int MailSendingAttachCaptionText = 204;
// This text and the body text below are read by item: 0 is the wording for an event, 1 the one for
// a to-do.
constexpr int MailSendingSubjectText = 922;
constexpr int MailSendingBodyText = 923;
constexpr int MailSendingCancelledText = 6307;

void MailSendingLog(const QString& Text) {
    LogDiagnosticLine(QStringLiteral("Mail"), Text);
}

// Invitation rows whose item is gone: an answer or a new import must not
// be matched to nothing.
void MailSendingPurgeRows(TDB& DB) {
    DeleteStaleSyncInfos(DB, qint32(stImpiCal), 1, 1, true, true);
}

// A static inside the function is built at first use, so it does not depend on the order in which
// other files' globals start. The callers get a reference and change the one list.
QStringList& MailSendingFolders() {
    static QStringList folders;
    return folders;
}

// A fresh folder of the program's temporary folder, removed at program end.
QString MailSendingNewFolder() {
    QString base = TempDir.isEmpty() ? QDir::tempPath() : TempDir;
    // The folder template is appended as plain text, so the base has to end with a slash.
    if (!base.endsWith(u'/')) base += u'/';
    QDir().mkpath(base);
    QTemporaryDir folder(base + QStringLiteral("mail-XXXXXX"));
    if (!folder.isValid()) return QString();
    // The QTemporaryDir object dies at the return while the mail program may still need the files.
    // From here on the list is responsible for deleting the folder.
    folder.setAutoRemove(false);
    // Registered just before the first folder enters the list, not once per folder. After
    // RemoveMailAttachmentFolders has emptied the list it is registered again, which does no harm:
    // a second run finds an empty list.
    if (MailSendingFolders().isEmpty()) qAddPostRoutine(&RemoveMailAttachmentFolders);
    MailSendingFolders() << folder.path();
    return folder.path();
}

// A null list gives no files. A linked attachment passes on its path and leaves Data empty, while
// an embedded one passes its bytes and leaves Path empty. MailSendingThroughDesktop chooses
// between copying and writing by whether Path is set.
QList<TMailFile> MailSendingFiles(TAttachmentList* Attachments) {
    QList<TMailFile> files;
    if (!Attachments) return files;
    for (qsizetype i = 0; i < Attachments->Count(); ++i) {
        TAttachment& a = *Attachments->Get(i);
        TMailFile file;
        if (a.IsLink()) {
            // A linked file that is gone is left out.
            if (!QFileInfo(a.FileName()).isFile()) {
                MailSendingLog(
                    QStringLiteral("The linked file %1 is missing and is not attached").arg(a.FileName()));
                continue;
            }
            file.FileName = QFileInfo(a.FileName()).fileName();
            file.Path = a.FileName();
        } else {
            file.FileName = a.FileName();
            file.Data = a.GetDataStream().Data();
            // The content id ties an attachment to a picture in an HTML body, such as the "cid:1"
            // that TImageExport gives out.
            file.CID = a.CID;
        }
        files << file;
    }
    return files;
}

// The desktop's mail program gets the text; the files go into a folder of
// their own (names made safe: an outside name must not write elsewhere),
// which opens after the mail program.
bool MailSendingThroughDesktop(const TNewMessage& Message) {
    // The result tells whether the mailto link opened. Trouble with the files afterwards goes to
    // the log and does not change it, because the message itself is already with the user.
    const bool opened = OpenLink(MailtoURL(Message.To, Message.Subject, Message.Body));
    if (Message.Files.isEmpty()) return opened;
    const QString folder = MailSendingNewFolder();
    if (folder.isEmpty()) {
        MailSendingLog(QStringLiteral("No folder for the mail's attachments"));
        return opened;
    }
    int written = 0;
    for (const TMailFile& file : Message.Files) {
        QString name = ValidFileName(file.FileName);
        // A leading dot would hide the file from the user in the file manager.
        if (name.startsWith(u'.')) name.prepend(u'_');
        // Two attachments may share a name, and QFile::copy fails when the target exists, hence a
        // unique name for each file.
        const QString target = UniqueFileName(folder + u'/' + name);
        bool ok;
        if (!file.Path.isEmpty()) {
            ok = QFile::copy(file.Path, target);
        } else {
            QFile out(target);
            // A short write counts as a failure too, so that a truncated file is logged and not
            // counted as written.
            ok = out.open(QIODevice::WriteOnly) && out.write(file.Data) == file.Data.size();
        }
        if (ok)
            ++written;
        else
            MailSendingLog(QStringLiteral("The attachment %1 could not be written").arg(file.FileName));
    }
    // The folder opens when at least one file arrived in it; an empty one would tell the user
    // nothing.
    if (written > 0 && !OpenLink(folder))
        MailSendingLog(QStringLiteral("The attachments folder did not open"));
    return opened;
}

// The composer is tried when a default account exists. Without one, or when NewMessage answers
// false, the same message goes to the desktop, so Files must be filled before this call.
bool MailSendingDeliver(TDB& DB, TNewMessage& Message) {
    if (GetDefAccountID(DB) != 0 && NewMessage(Message)) return true;
    return MailSendingThroughDesktop(Message);
}

// The bytes go in through a memory stream, so no temporary file is needed at this stage. The
// desktop route writes one later if it has to.
void MailSendingAddFile(TAttachmentList& List, const QString& FileName, const QByteArray& Data) {
    TAttachment* a = List.AddNew();
    a->SetFileName(FileName);
    a->LoadDataFromStream(TMemoryStream(Data));
}

void MailSendingClearReminders(TBaseTaskList& List) {
    for (qsizetype i = 0; i < List.Count(); ++i)
        List.Get(i)->Reminders().Clear();
}

// Looks under the id that AttachmentOwnerID names and stops at the first attachment found, since
// the caller just wants to know whether to ask the user.
bool MailSendingHasAttachments(TDB& DB, TBaseTaskList& List) {
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TAttachmentList attachments(DB, List.Get(i)->AttachmentOwnerID());
        attachments.Load(false);
        if (attachments.Count() > 0) return true;
    }
    return false;
}

// The invitation row of a local item: UID and recurrence id.
bool MailSendingInvitationRow(TDB& DB, qint64 ID, QString& UID, QString& RecurrenceID) {
    TSyncInfoList rows(DB, stImpiCal);
    rows.Load(1, 1);
    const qsizetype index = rows.IndexOfSyncInfo(ID, true);
    if (index < 0) return false;
    const TSyncInfo& row = *rows.Get(index);
    QString idStr = TSyncInfoList::JoinIDs(row.IDStr(), row.ID2Str());
    // A row without a stored UID falls back on its record id.
    if (idStr.isEmpty()) idStr = QString::number(row.idRecord());
    // The split is at the first colon, so later colons stay in the UID: "R:a:b" gives the
    // recurrence id "R" and the UID "a:b". Without a colon the whole text is the UID.
    const qsizetype colon = idStr.indexOf(u':');
    if (colon < 0) {
        UID = idStr;
        RecurrenceID.clear();
    } else {
        RecurrenceID = idStr.left(colon);
        UID = idStr.mid(colon + 1);
    }
    return true;
}

// The last account with an identity of that address, else 0.
qint64 MailSendingAccountOf(TDB& DB, const QString& EMail) {
    TMailAccountList accounts(DB);
    accounts.LoadAll();
    qint64 found = 0;
    for (qsizetype i = 0; i < accounts.Count(); ++i) {
        TMailIdentityList& identities = accounts.Get(i)->GetIdentities();
        for (qsizetype k = 0; k < identities.Count(); ++k)
            if (identities.Get(k)->GetEmail().compare(EMail, Qt::CaseInsensitive) == 0)
                found = accounts.Get(i)->GetidAccount();
    }
    return found;
}

// Works on the common base of events and to-dos. The participants copied from the item are dropped
// first, because an answer speaks for one attendee and must not report a status for the others.
void MailSendingReplyAttendee(const TReplyData& Reply, iCal::TCalendarObject& Object) {
    Object.Participants.clear();
    iCal::TParticipant* p = Object.AddParticipant();
    p->MailTo = Reply.UserEMail;
    p->PartStat = Reply.Status;
}

} // namespace

bool ComposeMail(TDB& DB, const QString& Subject, const QString& Body, qint64 idItem, const QString& To) {
    // On this route the message names the item by its id and carries no files. If the composer
    // does not take it, a second message is built below with the files themselves, since a mailto
    // link has no use for an item id.
    if (GetDefAccountID(DB) != 0) {
        TNewMessage message;
        message.Subject = Subject;
        message.Body = Body;
        message.ItemID = idItem;
        message.To = To;
        if (NewMessage(message)) return true;
    }
    TAttachmentList attachments(DB, idItem);
    // With idItem 0 nothing is loaded; the list stays empty and the desktop route then makes no
    // folder.
    if (idItem != 0) attachments.Load(true);
    TNewMessage message;
    message.Subject = Subject;
    message.Body = Body;
    message.To = To;
    message.Files = MailSendingFiles(&attachments);
    return MailSendingThroughDesktop(message);
}

// Unlike ComposeMail this puts the files into the message up front, so one message serves both the
// composer and the desktop.
bool SendMailMessage(TDB& DB, const QString& Subject, const QString& Body, TAttachmentList* Attachments,
                     const QString& To, bool ToGiven) {
    TNewMessage message;
    message.Subject = Subject;
    message.Body = Body;
    message.To = To;
    message.ToGiven = ToGiven;
    message.Files = MailSendingFiles(Attachments);
    return MailSendingDeliver(DB, message);
}

bool SendItemsAsICalendar(TDB& DB, const QString& IDs, const QString& To, bool Invite,
                          TParticipantList* CancelParticipants, bool AsOccurrence) {
    // A cancellation counts as an invitation even when Invite is false, so it gets the same purge,
    // file name and missing question.
    const bool invitation = Invite || CancelParticipants;
    if (invitation) MailSendingPurgeRows(DB);
    TTaskList events(DB);
    // The same ids go to both lists, and the counts afterwards tell which kinds were found.
    events.Load(IDs);
    TToDoList todos(DB);
    todos.Load(IDs);
    if (events.Count() == 0 && todos.Count() == 0) {
        MailSendingLog(QStringLiteral("No event or to-do to send of %1").arg(IDs));
        return false;
    }
    // Reminders are the sender's own.
    MailSendingClearReminders(events);
    MailSendingClearReminders(todos);

    if (!To.isEmpty() && !invitation) {
        bool ok = false;
        // A single id such as "12" converts, and its type decides. A list such as "12,13" does not
        // convert, ok stays false, and an event is taken if there is one. The conversion has to
        // stand before the test of ok in this expression. Get(0) below is valid in both cases,
        // because at least one of the lists is known to hold an item here.
        const bool asToDo =
            (ItemTypeOfID(IDs.trimmed().toLongLong(&ok)) == itToDo && ok && todos.Count() > 0) ||
            events.Count() == 0;
        TBaseTask* item = asToDo ? static_cast<TBaseTask*>(todos.Get(0)) : events.Get(0);
        const int k = asToDo ? 1 : 0;
        const QString subject =
            GetLangStrItem(MailSendingSubjectText, k) + QLatin1String(": ") + item->Title();
        const QString body =
            GetLangStrItem(MailSendingBodyText, k) + QLatin1String("\r\n\r\n") + item->GetFullText();
        return SendMailMessage(DB, subject, body, nullptr, To, true);
    }

    // The value an invitation keeps, as it is not asked about. Otherwise the question appears when
    // some item has attachments; with none the answer is taken as yes. Cancel, or closing the box,
    // ends the call before anything is built.
    int answer = IDNO;
    if (!invitation) {
        answer =
            (MailSendingHasAttachments(DB, events) || MailSendingHasAttachments(DB, todos))
                ? ShowMessageBox(GetLangStr(MailSendingAttachQuestionText),
                                 GetLangStr(MailSendingAttachCaptionText), MB_YESNOCANCEL | MB_ICONQUESTION)
                : IDYES;
        if (answer != IDYES && answer != IDNO) return false;
    }
    // When true, the writers get no separate list. That covers a yes, items without attachments
    // and a cancellation; a no or an ordinary invitation collects the files in separate.
    const bool embed = answer == IDYES || CancelParticipants;
    // The item attachments that go separately come after the calendar files.
    TAttachmentList separate(DB, 0);
    TAttachmentList mail(DB, 0);
    if (events.Count() > 0) {
        // One event titled "Lunch" becomes "Lunch.ics" and several become "Calendar.ics". The
        // title passes through ValidFileName because it may hold characters a file name cannot.
        const QString name = invitation ? QStringLiteral("invite.ics")
                             : events.Count() == 1
                                 ? ValidFileName(events.Get(0)->Title()) + QLatin1String(".ics")
                                 : QStringLiteral("Calendar.ics");
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EventsToICalStream(events, buffer, embed ? nullptr : &separate, invitation, CancelParticipants,
                           AsOccurrence);
        MailSendingAddFile(mail, name, buffer.data());
    }
    if (todos.Count() > 0) {
        const QString name = invitation ? QStringLiteral("invite.ics")
                             : todos.Count() == 1
                                 ? ValidFileName(todos.Get(0)->Title()) + QLatin1String(".ics")
                                 : QStringLiteral("Tasks.ics");
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        ToDosToICalStream(todos, buffer, embed ? nullptr : &separate, invitation, CancelParticipants);
        MailSendingAddFile(mail, name, buffer.data());
    }
    // Has to wait until both kinds are written, because events and to-dos add to the same separate
    // list.
    mail.Assign(separate, true, true);

    QString subject;
    // Two events sent as plain calendar files leave the subject empty, while the same two as an
    // invitation take the first one's title. A mix of events and to-dos has no subject of its own.
    if ((invitation || events.Count() == 1) && todos.Count() == 0 && events.Count() > 0)
        subject = events.Get(0)->Title();
    else if (todos.Count() == 1 && events.Count() == 0)
        subject = todos.Get(0)->Title();
    if (CancelParticipants) subject = GetLangStr(MailSendingCancelledText) + QLatin1String(": ") + subject;
    QString body = events.GetFullText();
    if (events.Count() > 0 && todos.Count() > 0)
        body += QStringLiteral("\r\n\r\n-------------------------\r\n\r\n");
    body += todos.GetFullText();
    return SendMailMessage(DB, subject, body, &mail, To, !To.isEmpty());
}

void WriteEventReply(const TReplyData& Reply, TTaskList& Events, QIODevice& Stream, bool AsOccurrence) {
    iCal::TCalendar calendar;
    calendar.AsReply = true;
    calendar.AsAccept = true;
    calendar.AsOccurrence = AsOccurrence;
    // The answer carries no files.
    TAttachmentList dropped(Events.DB(), 0);
    FillCalendarWithEvents(Events, calendar, &dropped, nullptr);
    if (calendar.Events.empty()) return;
    iCal::TCalendarEvent& event = *calendar.Events.front();
    // Replaced after the fill, which took its values from the local item. The organizer's program
    // matches the answer to its own event by the UID and recurrence id, so they must be those of
    // the invitation.
    event.UID = Reply.UID;
    event.RecurrenceID = Reply.RecurrenceID;
    MailSendingReplyAttendee(Reply, event);
    // RFC 5546 wants the organizer in a reply.
    if (TTask* task = Events.Count() > 0 ? Events.Get(0) : nullptr) {
        event.Organizer = task->OrganizerName();
        event.OrganizerEMail = task->OrganizerEMail();
    }
    calendar.StoreToStream(Stream);
}

// Takes the same course as WriteEventReply: fill the calendar from the item, replace the UID and
// the attendees, add the organizer, then store.
void WriteToDoReply(const TReplyData& Reply, TToDoList& ToDos, QIODevice& Stream) {
    iCal::TCalendar calendar;
    calendar.AsReply = true;
    calendar.AsAccept = true;
    TAttachmentList dropped(ToDos.DB(), 0);
    FillCalendarWithToDos(ToDos, calendar, &dropped, nullptr);
    if (calendar.ToDos.empty()) return;
    iCal::TCalendarToDo& todo = *calendar.ToDos.front();
    todo.UID = Reply.UID;
    MailSendingReplyAttendee(Reply, todo);
    if (ToDos.Count() > 0) {
        todo.Organizer = ToDos.Get(0)->OrganizerName();
        todo.OrganizerEMail = ToDos.Get(0)->OrganizerEMail();
    }
    calendar.StoreToStream(Stream);
}

bool SendItemsAsInvitation(TDB& DB, qint64 ID, const QString& UserEMail, iCal::TPartStat Status,
                           bool AsOccurrence) {
    // Tested first, so that without a sending account no rows are purged and no items loaded.
    if (!HasMailAccount(DB, true)) {
        MailSendingLog(QStringLiteral("No mail account can send the answer to an invitation"));
        return false;
    }
    // Must come before the row is looked up; otherwise a row whose item is gone could still be
    // found.
    MailSendingPurgeRows(DB);
    TReplyData reply;
    reply.UserEMail = UserEMail;
    reply.Status = Status;
    if (!MailSendingInvitationRow(DB, ID, reply.UID, reply.RecurrenceID)) {
        MailSendingLog(QStringLiteral("Item %1 was not imported from an invitation").arg(ID));
        return false;
    }
    const QString ids = QString::number(ID);
    TTaskList events(DB);
    events.Load(ids);
    TToDoList todos(DB);
    todos.Load(ids);
    TBaseTask* item = events.Count() > 0
                          ? static_cast<TBaseTask*>(events.Get(0))
                          : (todos.Count() > 0 ? static_cast<TBaseTask*>(todos.Get(0)) : nullptr);
    if (!item) {
        MailSendingLog(QStringLiteral("The invitation's item %1 is gone").arg(ID));
        return false;
    }
    // The organizer is the recipient of the answer, so without an address there is nobody to send
    // it to.
    const QString organizer = item->OrganizerEMail().trimmed();
    if (organizer.isEmpty()) {
        MailSendingLog(QStringLiteral("The invitation of item %1 names no organizer").arg(ID));
        return false;
    }
    const QString title = item->Title();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (events.Count() > 0)
        WriteEventReply(reply, events, buffer, AsOccurrence);
    else
        WriteToDoReply(reply, todos, buffer);
    TNewMessage message;
    // Picks the account that holds the invited address, so that the answer can come from the
    // person who was asked. It is 0 when no identity matches.
    message.idAccount = MailSendingAccountOf(DB, UserEMail);
    message.Subject = title;
    message.To = organizer;
    message.ToGiven = true;
    // Path stays empty, which makes the desktop route write the bytes instead of copying a file.
    message.Files << TMailFile{QStringLiteral("invite.ics"), QString(), buffer.data()};
    return MailSendingDeliver(DB, message);
}

// Answers a copy, so a later removal does not change what the caller holds.
QStringList MailAttachmentFolders() {
    return MailSendingFolders();
}

// Also runs as a Qt post routine when the application object is destroyed. A folder that cannot be
// removed is logged and then forgotten with the others; it is not tried again.
void RemoveMailAttachmentFolders() {
    for (const QString& folder : MailSendingFolders())
        if (!QDir(folder).removeRecursively())
            MailSendingLog(QStringLiteral("Could not remove %1").arg(folder));
    MailSendingFolders().clear();
}

void InstallMailSending() {
    SetICalendarMailer([](TDB& DB, const QString& IDs, const QString& Recipients, bool Cancel,
                          TParticipantList& Participants, bool OneOccurrence) {
        // A non-null participant list is what makes SendItemsAsICalendar write a cancellation, so
        // for an invitation the list received here is withheld.
        SendItemsAsICalendar(DB, IDs, Recipients, true, Cancel ? &Participants : nullptr, OneOccurrence);
    });
}

// Both callbacks hold their own copy of OpenDatabase and call it at the time of the question, so
// they follow a change of the open database. A null function or a null answer gives false.
void InstallLinkQuestions(std::function<TDB*()> OpenDatabase) {
    SetLinkQuestions(
        [OpenDatabase] {
            TDB* db = OpenDatabase ? OpenDatabase() : nullptr;
            return db && GetDefAccountID(*db) != 0;
        },
        [OpenDatabase](const QString& Link, TItemLinkTarget& Target) {
            TDB* db = OpenDatabase ? OpenDatabase() : nullptr;
            // The order matters: the pointer is tested before it is used, and the link is compared
            // with the database once that is connected. On false Target is left as it was.
            if (!db || !db->Connected() || !IsItemLinkOfDatabase(Link, *db)) return false;
            const int type = GetItemLinkType(Link);
            // A negative type is not a valid TItemType, so it becomes module -1 without the cast.
            Target.Module = type >= 0 ? ItemTypeModule(TItemType(type)) : -1;
            Target.ID = GetItemLinkID(Link);
            Target.SubAnchor = GetItemLinkSubID(Link) + u'/' + GetItemLinkAnchorID(Link);
            return true;
        });
}
