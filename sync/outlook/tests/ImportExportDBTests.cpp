// Import from and export to a local store file: every kind, the interval
// rule for events, mail with and without a date line, duplicates on a second
// export, and a cancel between kinds.
#include "core/items/Contact.h"
#include "core/items/Note.h"
#include "core/items/ToDo.h"
#include "core/utils/Status.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "sync/outlook/LocalMsgStore.h"
#include "sync/outlook/MAPISession.h"
#include "sync/outlook/OutlookImport.h"
#include "sync/outlook/OutlookRecurrence.h"
#include "sync/outlook/tests/OutlookDBFixture.h"

#include <gtest/gtest.h>

namespace {

using vexatest::OutlookDBTest;
using vexatest::TOutlookTestStore;

// Builds a small Outlook store through MAPI properties, runs ImportFromOutlook or ExportToOutlook
// on its file, and compares the program's tables with the store. The kinds to move are a bit mask,
// the two dates bound the events, and the last import argument is the account that receives mail.
// Store faults and cancels are brought in through the provider's hook, which sees the name of the
// call being made. The count of MAPI log-ons outlives a single call, so several tests expect it
// back at 0 after a run, and TearDown brings it there in any case.
class ImportTest : public OutlookDBTest {
protected:
    // The given name is the only content; the import brings it back as contact field 1.
    QByteArray AddContact(const QString& First) {
        return Outlook->AddMessage(
            Outlook->FolderID(QStringLiteral("Contacts")),
            {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Contact")),
             TOutlookTestStore::Text(PR_GIVEN_NAME_W, First)});
    }
    // Start and end are named properties, so their tags must be asked from this store and can't be
    // constants. With an empty Pattern the item is a single event.
    QByteArray AddAppointment(const QString& Title, TDateTime Start, TDateTime End,
                              const QByteArray& Pattern = {}) {
        std::vector<TSPropValue> props{
            TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Appointment")),
            TOutlookTestStore::Text(PR_SUBJECT_W, Title),
            TOutlookTestStore::Time(Store->GetPropertyID(npAppointmentStart), Start),
            TOutlookTestStore::Time(Store->GetPropertyID(npAppointmentEnd), End)};
        // A series needs both properties: the flag that says it recurs and the bytes that say how.
        if (!Pattern.isEmpty()) {
            props.push_back(TOutlookTestStore::Bool(Store->GetPropertyID(npAppIsRecurring), true));
            props.push_back(TOutlookTestStore::Bin(Store->GetPropertyID(npAppRecurrenceState), Pattern));
        }
        return Outlook->AddMessage(Outlook->FolderID(QStringLiteral("Calendar")), props);
    }
    // The table name is pasted into the SQL text as it stands, so pass only literal names.
    qint64 Rows(const char* Table) {
        return Count(QStringLiteral("select count(*) from %1").arg(QLatin1String(Table)));
    }
    void TearDown() override {
        // A test that stops at a fatal assertion may leave log-ons open. They are closed here one
        // by one, so that the next test starts counting from 0.
        while (MAPILogOnCount() > 0)
            MAPILogOff(true);
        OutlookDBTest::TearDown();
    }
};

TEST_F(ImportTest, everyKindIsImportedAndEventsOutsideTheIntervalLeaveNothing) {
    AddContact(QStringLiteral("Ann"));
    const TDateTime from = TDateTime::EncodeDate(2024, 5, 1), to = TDateTime::EncodeDate(2024, 6, 1);
    AddAppointment(QStringLiteral("Inside"), TDateTime::Encode(2024, 5, 15, 10),
                   TDateTime::Encode(2024, 5, 15, 11));
    // Sixty daily occurrences from 20 April run to 18 June: 11 in April, 31 in May and 18 in June.
    // The series thus has an occurrence on every day of May, and still must not be imported,
    // because its start lies before the interval.
    TOutlPattern daily;
    daily.Kind = 0;
    daily.Period = 1;
    daily.EndKind = 1;
    daily.Occurrences = 60;
    daily.Start = TDateTime::Encode(2024, 4, 20, 9);
    daily.End = TDateTime::EncodeDate(2024, 6, 18);
    // One hour, to agree with the item's own start at 9 and end at 10.
    daily.Duration = TDateTime::EncodeTime(1, 0, 0, 0);
    AddAppointment(QStringLiteral("Early series"), TDateTime::Encode(2024, 4, 20, 9),
                   TDateTime::Encode(2024, 4, 20, 10), WriteRecurrencePattern(daily));
    Outlook->AddMessage(Outlook->FolderID(QStringLiteral("Tasks")),
                        {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Task")),
                         TOutlookTestStore::Text(PR_SUBJECT_W, QStringLiteral("File taxes"))});
    // A sticky note has no title of its own here; the first line of the body, up to the line
    // break, becomes the title "Milk".
    Outlook->AddMessage(Outlook->FolderID(QStringLiteral("Notes")),
                        {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.StickyNote")),
                         TOutlookTestStore::Text(PR_BODY_W, QStringLiteral("Milk\r\neggs"))});
    // A contact filed somewhere else is found in its own folder too.
    const QByteArray other =
        Outlook->AddFolder(Outlook->RootID(), QStringLiteral("Old contacts"), QStringLiteral("IPF.Contact"));
    Outlook->AddMessage(other, {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Contact")),
                                TOutlookTestStore::Text(PR_GIVEN_NAME_W, QStringLiteral("Bo"))});
    const qint64 events = Rows("Tasks");
    EXPECT_TRUE(ImportFromOutlook(*DB, Outlook->StoreFile, 1 | 4 | 8 | 16, from, to, 0));
    EXPECT_EQ(MAPILogOnCount(), 0);
    TContactList contacts(*DB);
    contacts.LoadAll();
    EXPECT_EQ(contacts.Count(), 2);
    EXPECT_EQ(Rows("Tasks") - events, 1); // the series before the interval left no rows
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where Title='Inside'")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where Title='Early series'")), 0);
    // The rule of the skipped series must not be left behind without its event.
    EXPECT_EQ(Rows("RepeatInfo"), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ToDos where Title='File taxes'")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Notes where Title='Milk'")), 1);
}

TEST_F(ImportTest, aMissingFileNamesItselfAndACancelBetweenKindsKeepsWhatWasStored) {
    // The error text needs its %s, since the check below looks for the file name inside the
    // message.
    SetLangTexts({{1737, QStringLiteral("The file %s is missing.")}});
    try {
        ImportFromOutlook(*DB, StoreDir->File(QStringLiteral("gone.pst")), 1, 0, 0, 0);
        FAIL() << "no exception";
    } catch (const EVexaError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("gone.pst")));
    }
    // The exception must not leave a log-on open either.
    EXPECT_EQ(MAPILogOnCount(), 0);
    AddContact(QStringLiteral("Kept"));
    Outlook->AddMessage(Outlook->FolderID(QStringLiteral("Notes")),
                        {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.StickyNote")),
                         TOutlookTestStore::Text(PR_BODY_W, QStringLiteral("Never"))});
    // The user cancels while the contacts are read.
    Outlook->Provider->SetFaultHook([](const char* Call) {
        if (QByteArray(Call) == "OpenMessage")
            if (TStatusPtr s = FindStatus(StatusThreadID())) s->Cancel = true;
        return S_OK;
    });
    // The cancel is noticed only after the contacts are finished: the contact being read is
    // stored, the notes are not started, and the answer is false.
    EXPECT_FALSE(ImportFromOutlook(*DB, Outlook->StoreFile, 1 | 4, 0, 0, 0));
    Outlook->Provider->SetFaultHook(nullptr);
    TContactList contacts(*DB);
    contacts.LoadAll();
    ASSERT_EQ(contacts.Count(), 1);
    EXPECT_EQ(contacts[0]->GetFieldByID(1), QStringLiteral("Kept"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Notes where Title='Never'")), 0);
}

// An export doesn't look for items written by an earlier one, so each run adds its own copies.
TEST_F(ImportTest, exportingTwiceGivesDuplicates) {
    auto list = Events();
    NewEvent(*list, QStringLiteral("Twice"), Day, 10)->Store(false);
    // Lies after the end of the interval. Were it exported as well, the calendar would hold four
    // items instead of two.
    NewEvent(*list, QStringLiteral("Far away"), TDateTime::EncodeDate(2025, 1, 1), 10)->Store(false);
    TContactList contacts(*DB);
    contacts.AddNew()->SetFieldByID(1, QStringLiteral("Ann"));
    contacts.Store(false);
    const TDateTime from = TDateTime::EncodeDate(2024, 5, 1), to = TDateTime::EncodeDate(2024, 6, 1);
    EXPECT_TRUE(ExportToOutlook(*DB, Outlook->StoreFile, 1 | 8, from, to));
    EXPECT_TRUE(ExportToOutlook(*DB, Outlook->StoreFile, 1 | 8, from, to));
    const auto calendar = Outlook->Messages(Outlook->FolderID(QStringLiteral("Calendar")));
    ASSERT_EQ(calendar.size(), 2);
    for (const QByteArray& id : calendar)
        EXPECT_EQ(PropValueToWideStr(Outlook->Prop(id, PR_SUBJECT_W)), QStringLiteral("Twice"));
    // The interval doesn't apply to contacts: one contact times two runs gives 2.
    EXPECT_EQ(Outlook->Messages(Outlook->FolderID(QStringLiteral("Contacts"))).size(), 2);
    EXPECT_EQ(MAPILogOnCount(), 0);
}

TEST_F(ImportTest, mailGoesToTheFolderOfItsPathWithReceivedAndDateLines) {
    TMailAccountList accounts(*DB);
    TMailAccount* global = accounts.GetGlobalFolders();
    ASSERT_NE(global, nullptr);
    const qint64 idGlobal = global->GetidAccount();
    const QByteArray inbox = Outlook->FolderID(QStringLiteral("Inbox"));
    // This mail has both a delivery time and a Date line in its source; the next one has neither.
    const QByteArray dated = Outlook->AddMessage(
        inbox, {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Note")),
                TOutlookTestStore::Time(PR_MESSAGE_DELIVERY_TIME, TDateTime::Encode(2024, 5, 2, 8))});
    Outlook->Provider->SetMessageMIME(
        Outlook->StoreFile, dated,
        "Subject: With date\r\nDate: Thu, 2 May 2024 08:00:00 +0200\r\n\r\nBody\r\n");
    const QByteArray undated =
        Outlook->AddMessage(inbox, {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Note"))});
    Outlook->Provider->SetMessageMIME(Outlook->StoreFile, undated, "Subject: No date\r\n\r\nBody\r\n");
    Outlook->AddMessage(
        inbox, {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Note"))}); // no MIME: skipped
    EXPECT_TRUE(ImportFromOutlook(*DB, Outlook->StoreFile, OutlookKindMail, 0, 0, idGlobal));
    // The import makes the folder itself, below the account whose id was passed, and names it
    // after the Outlook folder.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailFolders where Name='Inbox' and idAccount=%1")
                        .arg(idGlobal)),
              1);
    // Three mails lie in the Inbox, but the one without MIME source leaves no row.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Messages")), 2);
    const qint64 folder = DB->ReadFieldAsInt64(
        QStringLiteral("select idFolder from MailFolders where Name='Inbox' and idAccount=%1").arg(idGlobal));
    TMessageList messages(*DB);
    messages.LoadFromFolder(folder);
    ASSERT_EQ(messages.Count(), 2);
    for (qsizetype i = 0; i < messages.Count(); ++i) {
        const QByteArray source = messages.Get(i)->Headers().GetText();
        EXPECT_TRUE(source.startsWith("Received: ")) << source.constData();
        // Neither source has such a line, so both are put in front by the import.
        EXPECT_EQ(source.count("Received: "), 2);
        // The dated mail keeps its own line and gets no second one; the undated mail is given one.
        EXPECT_EQ(source.count("Date: "), 1) << source.constData();
        // The times read from the store, in Berlin summer time.
        EXPECT_TRUE(source.contains(" +0200\r\n")) << source.constData();
    }
    // An account that keeps its mail in the shared folders imports into them.
    TMailAccountList own(*DB);
    // The account has to be stored before its id can be passed to the import.
    TMailAccount* account = own.AddNew();
    account->SetUseGlobalFolders(true);
    own.Store();
    EXPECT_TRUE(ImportFromOutlook(*DB, Outlook->StoreFile, OutlookKindMail, 0, 0, account->GetidAccount()));
    // The same two mails are imported a second time without a check for duplicates, and they count
    // under the shared account: 2 + 2 = 4.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Messages where idAccount=%1").arg(idGlobal)), 4);
    // An unknown account imports nothing, and still answers true.
    EXPECT_TRUE(ImportFromOutlook(*DB, Outlook->StoreFile, OutlookKindMail, 0, 0, 987654));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Messages")), 4);
}

} // namespace
