// The shared log-on, the store lists of the dialogs, opening stores and
// walking their folders, all on local stores built by the test.
#include "core/platform/VexaError.h"
#include "sync/outlook/LocalMsgStore.h"
#include "sync/outlook/MAPISession.h"
#include "sync/outlook/OutlookStore.h"
#include "testing/TestSupport.h"
#include "testing/outlook/OutlookStoreBuilder.h"

#include <QFile>
#include <gtest/gtest.h>

using vexatest::TOutlookTestStore;

namespace {

// The throwaway profile name. MAPILogOn makes a profile of this name if there is none, and the
// last MAPILogOff(true) deletes it, which the tests check through ProfileNames.
const QString Scratch = QStringLiteral("VexaProfile");

// Balances the log-ons a test left open.
struct TLogOffAll {
    // Log-ons are counted, so one log-off is not enough: a test that stops at a failed ASSERT
    // after two log-ons leaves a count of 2, which the next test would inherit. The guard is
    // declared after the test store and so is destroyed before it, logging off while the store
    // still exists.
    ~TLogOffAll() {
        while (MAPILogOnCount() > 0)
            MAPILogOff(true);
    }
};

// Follows the count through 0, 1, 2, 1 and 0. A nested log-on joins the session that is already
// open.
TEST(MAPILogOn, countsCallsAndOnlyTheLastLogOffTearsDown) {
    vexatest::TempFolder dir;
    TOutlookTestStore s(dir.Path());
    TLogOffAll guard;
    MAPILogOn(Scratch);
    EXPECT_TRUE(s.Provider->ProfileNames().contains(Scratch));
    const auto session = MAPISession();
    ASSERT_TRUE(session);
    MAPILogOn(QStringLiteral("Another"));
    EXPECT_EQ(MAPILogOnCount(), 2);
    // The name given to a nested log-on is ignored: no profile is made for it and the session
    // stays the same object.
    EXPECT_FALSE(s.Provider->ProfileNames().contains(QStringLiteral("Another")));
    EXPECT_EQ(MAPISession(), session);
    // Asks for the profile to be deleted, but the count only falls from 2 to 1, so both session
    // and profile have to survive. The same call at 1 tears everything down.
    MAPILogOff(true);
    EXPECT_EQ(MAPISession(), session);
    EXPECT_TRUE(s.Provider->ProfileNames().contains(Scratch));
    MAPILogOff(true);
    EXPECT_EQ(MAPILogOnCount(), 0);
    EXPECT_FALSE(MAPISession());
    EXPECT_FALSE(MAPIProfAdmin());
    EXPECT_FALSE(s.Provider->ProfileNames().contains(Scratch));
}

// Two special cases of the profile name: one that exists already is taken over rather than
// refused, and an empty one gives profile administration without a session.
TEST(MAPILogOn, aProfileLeftOverIsUsedAndAnEmptyNameOpensNoSession) {
    vexatest::TempFolder dir;
    TOutlookTestStore s(dir.Path());
    TLogOffAll guard;
    s.Provider->AddProfile(Scratch, false);
    MAPILogOn(Scratch);
    EXPECT_TRUE(MAPISession());
    MAPILogOff(false);
    EXPECT_TRUE(s.Provider->ProfileNames().contains(Scratch)); // kept without DeleteProfile
    // With an empty name a caller can still work on profiles, so code that needs a store has to
    // check MAPISession() and not just that the log-on went through.
    MAPILogOn(QString());
    EXPECT_TRUE(MAPIProfAdmin());
    EXPECT_FALSE(MAPISession());
    MAPILogOff(true);
}

// The log-on has to raise before it counts. Otherwise a caller that caught the error would leave a
// count behind with no log-off to match it.
TEST(MAPILogOn, withoutAProviderRaisesAndCountsNothing) {
    RegisterMAPIProvider(nullptr);
    EXPECT_THROW(MAPILogOn(Scratch), EOSError);
    EXPECT_EQ(MAPILogOnCount(), 0);
    // Starts from a filled list and an index of 3 to show that the list functions clear old
    // results. They report a missing provider as an empty list and -1, not as an exception.
    QStringList list{QStringLiteral("old")};
    int index = 3;
    ListMAPIProfiles(list, index);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(index, -1);
    ListDefaultStores(list, index, false);
    EXPECT_TRUE(list.isEmpty());
}

TEST(StoreLists, defaultStoresLeaveOutOfflineFilesAndNameTheRest) {
    vexatest::TempFolder dir;
    TOutlookTestStore s(dir.Path());
    TLogOffAll guard;
    // The upper-case extension shows that spotting an offline file does not depend on a lower-case
    // ".ost".
    const QString ost = dir.File(QStringLiteral("cache.OST"));
    ASSERT_TRUE(TLocalMsgStoreProvider::CreateStoreFile(ost, QStringLiteral("Offline")));
    const QString other = dir.File(QStringLiteral("Archive.vxstore"));
    ASSERT_TRUE(TLocalMsgStoreProvider::CreateStoreFile(other, QStringLiteral("Archive")));
    // The last argument tells whether the store becomes the profile's default. Here it does not,
    // so the store file made by the fixture stays the default and index 0 is expected below.
    s.Provider->AddStoreToProfile(QStringLiteral("Outlook"), ost, false);
    s.Provider->AddStoreToProfile(QStringLiteral("Outlook"), other, false);
    MAPILogOn(Scratch);
    QStringList list;
    int index = -1;
    ListDefaultStores(list, index, false);
    // The offline store is gone from between the other two, and the rest keep the order of the
    // profile. The index counts in the shortened list.
    EXPECT_EQ(list, QStringList({s.StoreFile, other}));
    EXPECT_EQ(index, 0);
    // With true the entries carry the store's name and then the path in brackets after two blanks,
    // as in "Archive  (<path>)". With false they are the bare paths.
    ListDefaultStores(list, index, true);
    EXPECT_EQ(list.at(1), QStringLiteral("Archive  (") + other + u')');
    EXPECT_EQ(DefaultStorePath(), s.StoreFile);
    // Unlike ListDefaultStores, this one lists store names and keeps the offline store, so indexes
    // of the two lists cannot be exchanged.
    ListProfileStores(QStringLiteral("Outlook"), list, index);
    EXPECT_EQ(list, QStringList({QStringLiteral("Personal Folders"), QStringLiteral("Offline"),
                                 QStringLiteral("Archive")}));
    EXPECT_EQ(index, 0);
    // An unknown profile gives an empty list and -1, and the three names of the call before are
    // cleared.
    ListProfileStores(QStringLiteral("Missing"), list, index);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(index, -1);
    ListMAPIProfiles(list, index);
    EXPECT_EQ(list, QStringList({QStringLiteral("Outlook"), Scratch}));
    EXPECT_EQ(index, 0);
    MAPILogOff(true);

    // The default store in an offline file is not offered.
    s.Provider->AddStoreToProfile(QStringLiteral("Outlook"), ost, true);
    MAPILogOn(Scratch);
    ListDefaultStores(list, index, false);
    // Other stores are still listed, but none of them is the default, so the index is -1 and
    // DefaultStorePath is empty. Callers have to expect a filled list without a selection.
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(list.isEmpty());
    EXPECT_EQ(DefaultStorePath(), QString());
    MAPILogOff(true);
}

// Opening by file name puts the file into the session's profile on demand. A missing file and a
// file of the wrong kind fail with different exceptions.
TEST(MsgStore, aStoreFileIsAddedToTheScratchProfileOrRefused) {
    vexatest::TempFolder dir;
    TOutlookTestStore s(dir.Path());
    TLogOffAll guard;
    MAPILogOn(Scratch);
    {
        TMsgStore store(MAPISession(), s.StoreFile, false, QByteArray(), true);
        std::vector<TSPropValue> v;
        store.MsgStore()->GetProps({PR_DISPLAY_NAME_W}, v);
        EXPECT_EQ(v.at(0).Text, QStringLiteral("Personal Folders"));
        // Open a second time: found in the session, no further service.
        TMsgStore again(MAPISession(), s.StoreFile, false, QByteArray(), true);
        std::shared_ptr<IMAPITable> table;
        MAPISession()->GetMsgStoresTable(table);
        // The count is taken while both store objects are open. Two rows would mean that the
        // second open had added the same file again.
        quint32 count = 0;
        table->GetRowCount(count);
        EXPECT_EQ(count, 1u);
    }
    EXPECT_THROW(TMsgStore(MAPISession(), dir.File(QStringLiteral("missing.pst")), false, QByteArray(), true),
                 EFileNotFound);
    const QString bad = dir.File(QStringLiteral("real.pst"));
    {
        // The inner block closes the file, and so writes its bytes to disk, before the store code
        // tries to open it.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("!BDN\x01\x02");
    }
    // The file exists, so the error is EAddStoreError and not EFileNotFound: it cannot be added as
    // a local store.
    EXPECT_THROW(TMsgStore(MAPISession(), bad, false, QByteArray(), true), EAddStoreError);
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A refused file must keep its contents byte for byte. An open that created a new store over
    // it would destroy the user's data.
    EXPECT_EQ(f.readAll(), QByteArray("!BDN\x01\x02"));
    MAPILogOff(true);
}

// An empty name opens the profile's default store. Any other name has to match exactly: the same
// words in lower case are refused.
TEST(MsgStore, aProfilesStoreByNameOrItsDefault) {
    vexatest::TempFolder dir;
    TOutlookTestStore s(dir.Path());
    EXPECT_NO_THROW(TMsgStore(s.Session, QString()));
    EXPECT_NO_THROW(TMsgStore(s.Session, QStringLiteral("Personal Folders")));
    EXPECT_THROW(TMsgStore(s.Session, QStringLiteral("personal folders")), EAddStoreError);
}

TEST(MsgStore, namedPropertiesResolveOnceWithTheirTypes) {
    vexatest::TempFolder dir;
    TOutlookTestStore s(dir.Path());
    TMsgStore store(s.Session, QString());
    const quint32 keywords = store.GetPropertyID(npCategories);
    // A property tag holds the ID in its upper 16 bits and the type in the lower 16. Named
    // properties get IDs from 0x8000 up, assigned by the store, so code has to ask for them and
    // cannot fix them as constants.
    EXPECT_EQ(PROP_TYPE(keywords), PT_MV_UNICODE);
    EXPECT_GE(PROP_ID(keywords), 0x8000);
    // Resolving the same property directly by its set and name gives the identical tag, which
    // shows that npCategories maps to "Keywords" with the right type.
    EXPECT_EQ(
        s.Named("{00020329-0000-0000-C000-000000000046}", -1, PT_MV_UNICODE, QStringLiteral("Keywords")),
        keywords);
    EXPECT_EQ(PROP_TYPE(store.GetPropertyID(npTaskPercentCompl)), PT_DOUBLE);
    EXPECT_EQ(store.GetPropertyID(npCategories), keywords);
}

TEST(FolderList, loadLeavesOutTheFirstFolderAndHiddenOnes) {
    vexatest::TempFolder dir;
    TOutlookTestStore s(dir.Path());
    const QByteArray inbox = s.FolderID(QStringLiteral("Inbox"));
    const QByteArray sub = s.AddFolder(inbox, QStringLiteral("Say \"hi\""), QStringLiteral("IPF.Note"));
    s.AddFolder(sub, QStringLiteral("Deeper"), QStringLiteral("IPF.Note"));
    // The last argument hides the folder. It is missing from the names expected below.
    s.AddFolder(s.RootID(), QStringLiteral("Secret"), QStringLiteral("IPF.Note"), true);
    TMsgStore store(s.Session, QString());
    TFolderList folders;
    folders.Load(store, false);
    QStringList names;
    for (int i = 0; i < folders.Count(); ++i)
        names << folders[i]->Name();
    // The walk goes into each folder before its next sibling: "Deeper" comes right after its
    // parent and before "Outbox". The fixed indexes used below, such as 3 for "Deeper" and 7 for
    // "Calendar", rest on this order.
    EXPECT_EQ(names,
              QStringList({QStringLiteral("Personal Folders"), QStringLiteral("Inbox"),
                           QStringLiteral("Say \"hi\""), QStringLiteral("Deeper"), QStringLiteral("Outbox"),
                           QStringLiteral("Sent Items"), QStringLiteral("Drafts"), QStringLiteral("Calendar"),
                           QStringLiteral("Contacts"), QStringLiteral("Tasks"), QStringLiteral("Notes"),
                           QStringLiteral("Journal"), QStringLiteral("Junk E-mail")}));
    TFolder* deeper = folders[3];
    // Path leaves out the root's name, starts and ends with a backslash and keeps quotes as they
    // are. The root's own path is therefore a single backslash.
    EXPECT_EQ(deeper->Path(), QStringLiteral("\\Inbox\\Say \"hi\"\\Deeper\\"));
    // FullName includes the root, puts each name in quotes and doubles quotes inside a name: Say
    // "hi" becomes "Say ""hi""".
    EXPECT_EQ(folders[2]->FullName(),
              QStringLiteral("\\\"Personal Folders\"\\\"Inbox\"\\\"Say \"\"hi\"\"\""));
    EXPECT_EQ(folders[0]->Path(), QStringLiteral("\\"));
    // Folder names are found regardless of case, unlike the hex IDs below, where lower-case digits
    // match nothing.
    EXPECT_EQ(folders.FindSubFolder(folders[0], QStringLiteral("CALENDAR")), folders[7]);
    EXPECT_EQ(folders[7]->DefaultItemType(), TOutlookItemType::itAppointment);
    EXPECT_EQ(folders.IndexOfFolder(BinToHex(sub)), 2);
    EXPECT_EQ(folders.IndexOfFolder(BinToHex(sub).toLower()), -1);
    EXPECT_EQ(folders.FindDefaultFolder(olFolderTasks), folders[9]);

    // Loading again replaces the list. With true the first folder, "Deleted Items", is included at
    // index 1, so the later folders move up by one.
    folders.Load(store, true);
    EXPECT_EQ(folders[1]->Name(), QStringLiteral("Deleted Items"));
}

TEST(FolderList, foldersAreFoundOrMadeInAnotherStoreAndDeleted) {
    vexatest::TempFolder dir, dir2;
    TOutlookTestStore source(dir.Path());
    source.AddFolder(source.FolderID(QStringLiteral("Inbox")), QStringLiteral("Projects"),
                     QStringLiteral("IPF.Note"));
    TOutlookTestStore target(dir2.Path(), QStringLiteral("Target"), true);
    TMsgStore from(source.Session, QString());
    TMsgStore to(target.Session, QString());
    TFolderList a, b;
    a.Load(from, false);
    b.Load(to, true);
    // Item 2 of the source list is "Projects", after the root and "Inbox". With false FindItem
    // only searches, and it returns null because the target has no such folder.
    EXPECT_EQ(a.FindItem(2, b, false), nullptr);
    TFolder* made = a.FindItem(2, b, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Path(), QStringLiteral("\\Inbox\\Projects\\"));
    EXPECT_EQ(b.Count(), 4); // root, deleted items, Inbox and Projects
    b.Delete(b.Count() - 1);
    // The reload reads the store itself, so the count of 3 shows that the folder was deleted there
    // and not just dropped from the list.
    b.Load(to, true);
    EXPECT_EQ(b.Count(), 3);
}

TEST(MsgStore, defaultFoldersAndTheirFallbacks) {
    vexatest::TempFolder dir;
    TOutlookTestStore s(dir.Path());
    TMsgStore store(s.Session, QString());
    TSBinary id;
    store.GetDefaultFolder(olFolderJunk, id);
    EXPECT_EQ(id, s.FolderID(QStringLiteral("Junk E-mail")));
    store.GetDefaultFolder(olFolderDeletedItems, id);
    EXPECT_EQ(id, s.FolderID(QStringLiteral("Deleted Items")));

    const auto inbox = s.OpenFolder(s.FolderID(QStringLiteral("Inbox")));
    TSPropValue four;
    // The junk folder's ID belongs in the fifth entry, index 4. This value has just four and holds
    // the ID at index 3, so the lookup has to answer empty, although a folder of that name still
    // exists.
    four.ulPropTag = PR_ADDITIONAL_REN_ENTRYIDS;
    four.MVBytes = {QByteArray(), QByteArray(), QByteArray(), s.FolderID(QStringLiteral("Junk E-mail"))};
    inbox->SetProps({four});
    // Without the Inbox's reference, the calendar has to be found by its container class. Two
    // folders now qualify, and the first one is taken.
    inbox->DeleteProps({PR_IPM_APPOINTMENT_ENTRYID});
    const QByteArray second =
        s.AddFolder(s.RootID(), QStringLiteral("Z calendar"), QStringLiteral("IPF.Appointment"));
    store.GetDefaultFolder(olFolderJunk, id);
    EXPECT_TRUE(id.isEmpty());
    store.GetDefaultFolder(olFolderCalendar, id);
    EXPECT_EQ(id, s.FolderID(QStringLiteral("Calendar"))); // the first of its kind
    // An id that is none of the store's: the fallback as well.
    inbox->SetProps({TOutlookTestStore::Bin(PR_IPM_APPOINTMENT_ENTRYID, QByteArray("nonsense"))});
    // The first calendar goes as well, so the unusable ID leads to the remaining folder of the
    // class, "Z calendar".
    s.OpenFolder(s.RootID())->DeleteFolder(s.FolderID(QStringLiteral("Calendar")), 0);
    store.GetDefaultFolder(olFolderCalendar, id);
    EXPECT_EQ(id, second);
    store.GetDefaultFolder(olFolderDrafts, id);
    EXPECT_EQ(id, s.FolderID(QStringLiteral("Drafts")));
}

TEST(MsgStore, lastCopyIdIsTheCreatedMessageOrEmptyAfterTheWait) {
    vexatest::TempFolder dir;
    TOutlookTestStore s(dir.Path());
    TMsgStore store(s.Session, QString());
    // LastCopyIDStr waits for a message to be created. The wait is cut to 50 ms so that the empty
    // case ends quickly; it is a static setting, which is why the test puts 10000 back at the end.
    TMsgStore::SetLastCopyWaitForTesting(50);
    // Recording has to be on before the message is added, or there would be no ID to report.
    store.SetStoreCopyID(true);
    EXPECT_EQ(store.LastCopyIDStr(), QString());
    const QByteArray id = s.AddMessage(s.FolderID(QStringLiteral("Notes")),
                                       {TOutlookTestStore::Text(PR_SUBJECT_W, QStringLiteral("n"))});
    EXPECT_EQ(store.LastCopyIDStr(), BinToHex(id));
    store.SetStoreCopyID(false);
    TMsgStore::SetLastCopyWaitForTesting(10000);
}

TEST(ItemClasses, messageAndContainerClasses) {
    struct Case {
        const char* Class;
        TOutlookItemType Type;
    };
    // A class matches with its subclasses, so "IPM.Note.SMIME" is mail, but case counts:
    // "ipm.note" is unknown. Classes without a kind here, such as meeting requests, are unknown
    // too and not mail.
    const Case cases[] = {
        {"IPM", TOutlookItemType::itMail},
        {"IPM.Note.SMIME", TOutlookItemType::itMail},
        {"ipm.note", TOutlookItemType::itUnknown},
        {"IPM.Schedule.Meeting.Request", TOutlookItemType::itUnknown},
        {"IPM.Appointment", TOutlookItemType::itAppointment},
        {"IPM.Contact", TOutlookItemType::itContact},
        {"IPM.Task", TOutlookItemType::itTask},
        {"IPM.Activity", TOutlookItemType::itJournal},
        {"IPM.StickyNote", TOutlookItemType::itNote},
        {"IPM.Post", TOutlookItemType::itPost},
        {"IPM.DistList", TOutlookItemType::itDistList},
        {"", TOutlookItemType::itUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageClassToItemType(QString::fromLatin1(c.Class)), c.Type) << c.Class;
    EXPECT_EQ(ContainerClassToItemType(QStringLiteral("IPF.Contact")), TOutlookItemType::itContact);
    EXPECT_EQ(ContainerClassToItemType(QStringLiteral("ipf.contact")), TOutlookItemType::itUnknown);
    EXPECT_EQ(ItemTypeToContainerClass(TOutlookItemType::itNote), QStringLiteral("IPF.StickyNote"));
    // Posts have no container class of their own, so callers have to cope with an empty string.
    EXPECT_EQ(ItemTypeToContainerClass(TOutlookItemType::itPost), QString());
}

} // namespace
