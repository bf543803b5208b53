// Folders, accounts, identities and outgoing servers through their rows: the
// column encodings written and read back, the stand-ins of an older copy
// moved into their columns, and the stores that must leave other rows alone.
#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/WriteTransaction.h"
#include "mail/model/MailQueries.h"
#include "mail/model/tests/MailModelDBFixture.h"

namespace {

using vexatest::MailModelDBTest;

// The tests check each encoding from both sides: fields are set through the model and stored, the
// raw columns are read with SQL, and a new list is loaded from the same rows. States that are
// awkward to reach through the setters, such as null columns or a signature text cut short, are
// put into the row with SQL first. Loading goes into a fresh list or view, so a value found there
// has come from the database and not from the object that was set.
class MailStorageDBTest : public MailModelDBTest {};

// InToday packs three flags: 1 for InToday itself, 2 for ShowUnread switched off and 4 for
// Favorite. NoInferiors packs two: 1 for itself and 2 for SystemFolder. DeleteDays holds the
// number of days, negated while AutoArchive is on. The last case sets everything together and
// gives 1+2+4 = 7, 1+2 = 3 and -7.
TEST_F(MailStorageDBTest, folderColumnsRoundTrip) {
    // The values to set come first and the raw columns after them. Only AutoArchive has a
    // read-back value of its own, because the other fields must return exactly as they were set.
    struct Case {
        bool InToday, ShowUnread, Favorite, NoInferiors, System, AutoArchive, Expanded;
        qint32 Days;
        // The columns as stored.
        int InTodayCol, NoInferiorsCol, DeleteDaysCol, ExpandedCol;
        // Read back: AutoArchive (a stored 0 always reads as on).
        bool AutoArchiveBack;
    };
    // Zero has no sign to carry AutoArchive: the fourth case switches it off with 0 days, stores 0
    // and reads back as on. With 14 days in the second case the positive number keeps it off. The
    // values are positional, so a new struct member needs its place in each row.
    const Case cases[] = {
        {false, true, false, false, false, true, true, 30, 0, 0, -30, 1, true},
        {true, true, false, false, false, false, false, 14, 1, 0, 14, 0, false},
        {false, false, false, true, false, true, true, 0, 2, 1, 0, 1, true},
        {false, true, true, false, true, false, true, 0, 4, 2, 0, 1, true},
        {true, false, true, true, true, true, false, 7, 7, 3, -7, 0, true},
    };
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts, 0, QStringLiteral("Home"));
    std::vector<qint64> ids;
    for (const Case& c : cases) {
        TMailFolder* folder = account->Folders().AddNew();
        folder->SetName(QStringLiteral("F%1").arg(ids.size()));
        folder->SetInToday(c.InToday);
        folder->SetShowUnread(c.ShowUnread);
        folder->SetFavorite(c.Favorite);
        folder->SetNoInferiors(c.NoInferiors);
        folder->SetSystemFolder(c.System);
        folder->SetAutoArchive(c.AutoArchive);
        folder->SetExpanded(c.Expanded);
        folder->SetDeleteDays(c.Days);
        folder->SetSyncType(2);
        folder->SetIconIndex(5);
        folder->SetTextColor(0x123456);
        // The IDs are collected in case order, so ids[i] belongs to cases[i] in the loop below,
        // and the same position is expected as FolderIndex.
        ids.push_back(folder->idItem());
    }
    account->StoreFolders(false);

    // Accounts are loaded before folders, and the folders are then reached through their account
    // in FAccounts.
    TMailFolderView view(*DB);
    view.LoadAll();
    view.LoadFolders();
    TMailAccount* loaded = view.FAccounts.FindAccount(account->GetidAccount());
    ASSERT_TRUE(loaded);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        // The columns are read past the model, so an encoding and a decoding that are wrong in the
        // same way cannot cancel each other out.
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral(
            "select InToday, NoInferiors, DeleteDays, Expanded, FolderIndex from MailFolderView where idFolder=:P0"));
        q.Params()[0].SetAsInt64(ids[i]);
        q.ExecQuery();
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.Fields(0).AsInteger(), c.InTodayCol);
        EXPECT_EQ(q.Fields(1).AsInteger(), c.NoInferiorsCol);
        EXPECT_EQ(q.Fields(2).AsInteger(), c.DeleteDaysCol);
        EXPECT_EQ(q.Fields(3).AsInteger(), c.ExpandedCol);
        EXPECT_EQ(q.Fields(4).AsInteger(), qint32(i));
        // The next round asks for the same SQL text again, so the statement is closed before the
        // folder is examined.
        q.Close();
        const TMailFolder* f = loaded->FindFolder(ids[i]);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->GetInToday(), c.InToday);
        EXPECT_EQ(f->GetShowUnread(), c.ShowUnread);
        EXPECT_EQ(f->GetFavorite(), c.Favorite);
        EXPECT_EQ(f->GetNoInferiors(), c.NoInferiors);
        EXPECT_EQ(f->GetSystemFolder(), c.System);
        EXPECT_EQ(f->GetAutoArchive(), c.AutoArchiveBack);
        EXPECT_EQ(f->GetExpanded(), c.Expanded);
        EXPECT_EQ(f->GetDeleteDays(), c.Days);
        EXPECT_EQ(f->GetSyncType(), 2);
        EXPECT_EQ(f->GetIconIndex(), 5);
        EXPECT_EQ(f->GetTextColor(), 0x123456);
        EXPECT_EQ(f->Subject(), QStringLiteral("F%1").arg(i));
        // Filling a folder from its row goes without marking it as changed; only a later setter
        // should do that.
        EXPECT_FALSE(f->Modified());
    }
    // Favorites are the fourth and fifth case, which store 4 and 7 in InToday; the three others
    // lack the 4.
    EXPECT_EQ(view.FavoritesCount(), 2);
}

// The two rows name little more than their keys, so the loader has to supply the rest. A null is
// not read as a plain zero: the time-out becomes 300, LeaveMsg 7 and the icon index -1, the values
// a new object is meant to start with.
TEST_F(MailStorageDBTest, nullFolderAndAccountColumnsReadAsNewDefaults) {
    Exec(QStringLiteral("insert into MailAccountView (idAccount) values (500)"));
    // The shift binds tighter than the or, so the folder ID is 134217728 + 77 = 134217805. The
    // parent is 0 and the account is the 500 inserted just before.
    Exec(QStringLiteral("insert into MailFolderView (idFolder, idParent, idAccount) values (%1, 0, 500)")
             .arg(8 << 24 | 77));
    TMailAccountList accounts(*DB);
    accounts.LoadAll();
    accounts.LoadFolders();
    TMailAccount* a = accounts.FindAccount(500);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetInPort(), 110);
    EXPECT_EQ(a->GetTimeout(), 300);
    EXPECT_TRUE(a->GetCheckStartup());
    EXPECT_EQ(a->GetLeaveMsg(), 7);
    // A null SpamFilter gives the filter on with 30 days, the same pair that a stored ~30 = -31
    // stands for.
    EXPECT_TRUE(a->GetSpamFilter());
    EXPECT_EQ(a->GetSpamDeleteDays(), 30);
    EXPECT_TRUE(a->GetUseIdle());
    EXPECT_TRUE(a->GetInReceivingAll());
    EXPECT_TRUE(a->GetExpanded());
    EXPECT_EQ(a->GetIconIndex(), -1);
    EXPECT_EQ(a->GetTextColor(), MailColorNone);
    EXPECT_TRUE(a->GetInLogin().isEmpty());
    ASSERT_EQ(a->Folders().Count(), 1);
    const TMailFolder* f = a->Folders().Get(0);
    EXPECT_EQ(f->GetSyncType(), 4);
    EXPECT_TRUE(f->GetExpanded());
    // ShowUnread is kept as an "off" bit, so a column with no bits leaves it on. AutoArchive
    // follows its zero rule in the same way: without a number of days it reads as on.
    EXPECT_TRUE(f->GetShowUnread());
    EXPECT_TRUE(f->GetAutoArchive());
    EXPECT_EQ(f->GetIconIndex(), -1);
    EXPECT_EQ(f->GetTextColor(), MailColorNone);
}

// Two columns carry a flag by bitwise complement. CheckEvery is stored as it is while UseIdle is
// on and complemented when it is off: 10 becomes ~10 = -11. SpamFilter works the other way round,
// complemented while the filter is on: 30 days become -31. A plain minus would lose the flag at 0,
// whereas ~0 = -1 still shows it, as the second case checks for both columns.
TEST_F(MailStorageDBTest, accountColumnsRoundTrip) {
    struct Case {
        bool UseIdle;
        qint32 CheckEvery;
        bool SpamFilter;
        qint32 SpamDays;
        bool Expanded, ExpandedInFav;
        qint32 Timeout;
        // Stored columns.
        int CheckEveryCol, SpamFilterCol, ExpandedCol;
    };
    // The Expanded column adds 1 for Expanded and 2 for ExpandedInFav, so the four cases store 1,
    // 2, 3 and 0. Both complemented columns are tried with a zero and a non-zero number, with
    // their flag on and off.
    const Case cases[] = {
        {true, 15, true, 30, true, false, 300, 15, -31, 1},
        {false, 0, true, 0, false, true, 45, -1, -1, 2},
        {false, 10, false, 30, true, true, 120, -11, 30, 3},
        {true, 0, false, 0, false, false, 600, 0, 0, 0},
    };
    std::vector<qint64> ids;
    {
        // This list lives only in the inner block. It is gone before the rows are loaded again, so
        // nothing below can lean on the objects that were set.
        TMailAccountList accounts(*DB);
        for (const Case& c : cases) {
            TMailAccount* a = accounts.AddNew();
            a->SetName(QStringLiteral("A%1").arg(ids.size()));
            a->SetUseIdle(c.UseIdle);
            a->SetCheckEvery(c.CheckEvery);
            a->SetSpamFilter(c.SpamFilter);
            a->SetSpamDeleteDays(c.SpamDays);
            a->SetExpanded(c.Expanded);
            a->SetExpandedInFav(c.ExpandedInFav);
            a->SetTimeout(c.Timeout);
            a->SetInProtocol(1);
            a->SetInServer(QStringLiteral("imap.example.org"));
            a->SetInPort(993);
            a->SetInSSL(2);
            a->SetInLogin(QStringLiteral("me"));
            a->SetCheckStartup(false);
            a->SetLeaveMsg(-1);
            a->SetEmptyTrashOnExit(true);
            a->SetInReceivingAll(false);
            // No folder with this ID is created here; the slot has to keep the number whether or
            // not a folder stands behind it.
            a->SetSpecialFolders(mftSpam, 4242);
            ids.push_back(a->GetidAccount());
        }
        // One call stores the four accounts, and their order in the list becomes AccountIndex,
        // counted from 0.
        accounts.Store();
    }
    TMailAccountList accounts(*DB);
    accounts.LoadAll();
    // The exact count also shows that no account was there before the test added its own.
    ASSERT_EQ(accounts.Count(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral(
            "select CheckEvery, SpamFilter, Expanded, Timeout, AccountIndex, InLogin from MailAccountView "
            "where idAccount=:P0"));
        q.Params()[0].SetAsInt64(ids[i]);
        q.ExecQuery();
        EXPECT_EQ(q.Fields(0).AsInteger(), c.CheckEveryCol);
        EXPECT_EQ(q.Fields(1).AsInteger(), c.SpamFilterCol);
        EXPECT_EQ(q.Fields(2).AsInteger(), c.ExpandedCol);
        EXPECT_EQ(q.Fields(3).AsInteger(), c.Timeout);
        EXPECT_EQ(q.Fields(4).AsInteger(), qint32(i));
        // User and password share one column with a bar between them. No password was set, so the
        // bar ends the text.
        EXPECT_EQ(q.Fields(5).AsString(), QStringLiteral("me|"));
        q.Close();
        const TMailAccount* a = accounts.FindAccount(ids[i]);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->GetUseIdle(), c.UseIdle);
        EXPECT_EQ(a->GetCheckEvery(), c.CheckEvery);
        EXPECT_EQ(a->GetSpamFilter(), c.SpamFilter);
        EXPECT_EQ(a->GetSpamDeleteDays(), c.SpamDays);
        EXPECT_EQ(a->GetExpanded(), c.Expanded);
        EXPECT_EQ(a->GetExpandedInFav(), c.ExpandedInFav);
        EXPECT_EQ(a->GetTimeout(), c.Timeout) << "the time-out is read back";
        EXPECT_EQ(a->GetInProtocol(), 1);
        EXPECT_EQ(a->GetInServer(), QStringLiteral("imap.example.org"));
        EXPECT_EQ(a->GetInPort(), 993);
        EXPECT_EQ(a->GetInSSL(), 2);
        EXPECT_EQ(a->GetInLogin(), QStringLiteral("me"));
        EXPECT_FALSE(a->GetCheckStartup());
        EXPECT_EQ(a->GetLeaveMsg(), -1);
        EXPECT_TRUE(a->GetEmptyTrashOnExit());
        EXPECT_FALSE(a->GetInReceivingAll());
        EXPECT_EQ(a->GetSpecialFolders(mftSpam), 4242);
        EXPECT_EQ(a->GetName(), QStringLiteral("A%1").arg(i));
        EXPECT_FALSE(a->Modified());
    }
    // A login column with and without "|"; a time-out of 0 or none reads as 300.
    struct Login {
        // The time-out is held as text because it is pasted into the statement, where it must be
        // able to appear as null as well as a number.
        const char* Column;
        const char* Timeout;
        const char* User;
        const char* Pass;
        int TimeoutBack;
    };
    // The column is split at its first bar, so a password may contain bars itself: "ann|pw|x"
    // gives user "ann" and password "pw|x". Text without a bar yields neither user nor password.
    // For the time-out, zero, null and a negative number fall back to 300, while 45 is kept.
    const Login logins[] = {{"ann|pw|x", "0", "ann", "pw|x", 300},
                            {"nobar", "null", "", "", 300},
                            {"|", "-5", "", "", 300},
                            {"bob|", "45", "bob", "", 45}};
    for (const Login& l : logins) {
        // Each round rewrites the login and time-out of the same first account, so the cases do
        // not depend on one another.
        Exec(QStringLiteral("update MailAccountView set InLogin='%1', Timeout=%2 where idAccount=%3")
                 .arg(QString::fromLatin1(l.Column), QString::fromLatin1(l.Timeout))
                 .arg(ids[0]));
        // A new list for each round makes sure the changed row is read and not an account loaded
        // earlier.
        TMailAccountList again(*DB);
        again.Load(ids[0], true);
        ASSERT_EQ(again.Count(), 1);
        EXPECT_EQ(again.Get(0)->GetInLogin(), QString::fromLatin1(l.User)) << l.Column;
        EXPECT_EQ(again.Get(0)->GetInPass(), QString::fromLatin1(l.Pass)) << l.Column;
        EXPECT_EQ(again.Get(0)->GetTimeout(), l.TimeoutBack) << l.Timeout;
    }
}

// An identity keeps its signatures in one text column. Each is written as its HTML, the separator,
// the markers, a line break, its name and another line break. The marker "d" names the default
// signature and "r" the default for replies; "dr" makes one signature both. The test loads such a
// text, compares the parts and stores the identity again to see the form it is written in.
TEST_F(MailStorageDBTest, identitySignatureTextReadsAndWritesBack) {
    const QString sep = QStringLiteral("-!-!-sign-!-!-");
    // Column and SignatureFlag go into the row. Names, HTML, Def and Rep are what loading must
    // make of them, with -1 for no default, and Written is the text expected after storing.
    struct Case {
        QString Column;
        int SignatureFlag;
        QStringList Names;
        QStringList HTML;
        int Def, Rep;
        QString Written;
    };
    // Text without a separator, empty or not, becomes a single signature named after the e-mail
    // address, with no default. In the third case there are no markers, but the Signature column
    // holds 1, so the first signature becomes both defaults and is written back with "dr". The
    // fourth case splits them: "r" on A and "d" on B give Def 1 and Rep 0.
    const Case cases[] = {
        {QString(), 0, {QStringLiteral("me@example.org")}, {QString()}, -1, -1,
         sep + QStringLiteral("\r\nme@example.org\r\n")},
        {QStringLiteral("<p>Hi</p>") + sep + QStringLiteral("dr\r\nWork\r\n"), 0, {QStringLiteral("Work")},
         {QStringLiteral("<p>Hi</p>")}, 0, 0, QStringLiteral("<p>Hi</p>") + sep + QStringLiteral("dr\r\nWork\r\n")},
        {QStringLiteral("<a>") + sep + QStringLiteral("\r\nA\r\n<b>") + sep + QStringLiteral("\r\nB\r\n"), 1,
         {QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("<a>"), QStringLiteral("<b>")}, 0, 0,
         QStringLiteral("<a>") + sep + QStringLiteral("dr\r\nA\r\n<b>") + sep + QStringLiteral("\r\nB\r\n")},
        {QStringLiteral("<a>") + sep + QStringLiteral("r\r\nA\r\n<b>") + sep + QStringLiteral("d\r\nB\r\n"), 0,
         {QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("<a>"), QStringLiteral("<b>")}, 1, 0,
         QStringLiteral("<a>") + sep + QStringLiteral("r\r\nA\r\n<b>") + sep + QStringLiteral("d\r\nB\r\n")},
        {QStringLiteral("plain old"), 0, {QStringLiteral("me@example.org")}, {QStringLiteral("plain old")}, -1, -1,
         QStringLiteral("plain old") + sep + QStringLiteral("\r\nme@example.org\r\n")},
        // Cut off after the markers: named by the address, reading stops.
        {QStringLiteral("<x>") + sep + QStringLiteral("d"), 0, {QStringLiteral("me@example.org")},
         {QStringLiteral("<x>")}, 0, -1, QStringLiteral("<x>") + sep + QStringLiteral("d\r\nme@example.org\r\n")},
    };
    // Raised before each use, so the cases take the IDs 301 to 306 and their rows can stay side by
    // side in the table.
    qint64 id = 300;
    for (const Case& c : cases) {
        ++id;
        SCOPED_TRACE(c.Column.toStdString());
        TWriteTransaction tr(*DB);
        // The signature goes in as a parameter, so its line breaks and markup need no quoting in
        // the SQL.
        TSQL& insert = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into MailIdentityView (idIdentity, idAccount, Email, Signature, SignatureHTML) "
                              "values (:P0, 7, 'me@example.org', :P1, :P2)"));
        insert.Params()[0].SetAsInt64(id);
        insert.Params()[1].SetAsInteger(c.SignatureFlag);
        insert.Params()[2].SetAsUTF8String(c.Column);
        insert.ExecQuery();
        // The row is committed before the list loads it.
        tr.Commit();
        // The list is for account 7, the idAccount of the inserted row, and Load takes in just the
        // one identity of this case.
        TMailIdentityList list(*DB, 7);
        list.Load(id);
        ASSERT_EQ(list.Count(), 1);
        TMailIdentity* identity = list.Get(0);
        // This must hold before the loop runs, as the loop uses the expected names to index the
        // signatures that were loaded.
        ASSERT_EQ(identity->SignatureCount(), c.Names.size());
        for (qsizetype k = 0; k < c.Names.size(); ++k) {
            EXPECT_EQ(identity->GetSignatureName(k), c.Names.at(k));
            EXPECT_EQ(identity->GetSignatureText(k), c.HTML.at(k));
        }
        EXPECT_EQ(identity->GetDefSignIndex(), c.Def);
        EXPECT_EQ(identity->GetDefRepSignIndex(), c.Rep);
        // Nothing has been edited since the load, so the change mark is set by hand to get the row
        // written.
        identity->SetModified(true);
        identity->Store(false);
        EXPECT_EQ(DB->ReadFieldAsUTF8String(
                      QStringLiteral("select SignatureHTML from MailIdentityView where idIdentity=:P0"), id),
                  c.Written);
        // After a store the defaults live in the markers alone. The old column is set to 0, also
        // in the case that started with 1, so the next load takes its defaults from the text.
        EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select Signature from MailIdentityView where idIdentity=:P0"),
                                         id),
                  0);
    }
}

// The two defaults are positions in the signature list, so each insertion or deletion has to shift
// them to keep them on the same signature. The second half checks that what the editing left
// behind survives a store and a load.
TEST_F(MailStorageDBTest, identityFieldsAndSignatureEditing) {
    TMailIdentityList list(*DB, 9);
    TMailIdentity* identity = list.AddNew();
    // Name and organization hold letters outside ASCII, which must come back unchanged from the
    // database.
    identity->SetUserName(QStringLiteral("Jörg Müller"));
    identity->SetOrganization(QStringLiteral("Straße AG"));
    identity->SetEmail(QStringLiteral("j@example.org"));
    identity->SetReply(QStringLiteral("r@example.org"));
    identity->SetAlwaysRequestReadReceipt(true);
    // No server with this number exists in the test; the identity just keeps the reference.
    identity->SetidServer(123);
    identity->InsertSignature(0, QStringLiteral("One"), QStringLiteral("<1>"));
    identity->InsertSignature(1, QStringLiteral("Two"), QStringLiteral("<2>"));
    // "Two" is now the default and "One" the default for replies.
    identity->SetDefSignIndex(1);
    identity->SetDefRepSignIndex(0);
    // Inserting in front pushes both along: "Two" moves from 1 to 2 and "One" from 0 to 1.
    identity->InsertSignature(0, QStringLiteral("Zero"), QStringLiteral("<0>"));
    EXPECT_EQ(identity->GetDefSignIndex(), 2);
    EXPECT_EQ(identity->GetDefRepSignIndex(), 1);
    identity->DeleteSignature(0);
    EXPECT_EQ(identity->GetDefSignIndex(), 1) << "a signature before it moves the default down";
    // After "Zero" has gone the list is "One", "Two", so position 1 is the default itself. It
    // becomes -1 and does not slide to a neighbour, while the reply default stays on "One" at 0.
    identity->DeleteSignature(1);
    EXPECT_EQ(identity->GetDefSignIndex(), -1) << "deleting the default leaves none";
    EXPECT_EQ(identity->GetDefRepSignIndex(), 0);
    // Without a default signature there is no text to give, although "One" is still in the list.
    EXPECT_EQ(identity->GetSignatureHTML(), QString());
    // With no default chosen, setting the text goes to the first signature and makes it the
    // default. Its name stays "One"; only the HTML is replaced.
    identity->SetSignatureHTML(QStringLiteral("<new>"));
    EXPECT_EQ(identity->GetDefSignIndex(), 0);
    EXPECT_EQ(identity->GetSignatureName(0), QStringLiteral("One"));
    EXPECT_EQ(identity->GetSignatureHTML(), QStringLiteral("<new>"));
    // The sender text is the plain name followed by the address in angle brackets, without quoting
    // or encoding the umlauts.
    EXPECT_EQ(identity->GetFromText(), QStringLiteral("Jörg Müller <j@example.org>"));
    list.Store(false);
    TMailIdentityList again(*DB, 9);
    again.LoadAll();
    ASSERT_EQ(again.Count(), 1);
    const TMailIdentity* back = again.Get(0);
    EXPECT_EQ(back->GetUserName(), QStringLiteral("Jörg Müller"));
    EXPECT_EQ(back->GetOrganization(), QStringLiteral("Straße AG"));
    EXPECT_EQ(back->GetReply(), QStringLiteral("r@example.org"));
    EXPECT_TRUE(back->GetAlwaysRequestReadReceipt());
    EXPECT_EQ(back->GetidServer(), 123);
    EXPECT_EQ(back->GetSignatureHTML(), QStringLiteral("<new>"));
    EXPECT_EQ(back->GetDefRepSignIndex(), 0);
    // Deleting takes the identity out of the list and its row out of the table at once, with no
    // store in between. The ID is read beforehand, and the pointer is not used again.
    again.DeleteIdentity(back->GetidIdentity());
    EXPECT_EQ(again.Count(), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailIdentityView")), 0);
}

// A server that signs in by OAuth stores its login as "XOA2_" plus the address. GetLogin then
// gives the protocol word XOAUTH2, GetDisplayLogin the address and GetRawLogin the stored text.
// Any other login is the same in all three.
TEST_F(MailStorageDBTest, serverLoginsAndNames) {
    struct Case {
        const char* Host;
        const char* Login;
        const char* SetDisplay;
        const char* ProtocolLogin;
        const char* DisplayLogin;
        const char* StoredLogin;
        const char* Name;
    };
    // A display login is taken only when the login is already one of the OAuth forms, "XOA2_" with
    // an address or the bare word XOAUTH2; for an empty or plain login it is ignored. The name is
    // built from login and provider, as in "plain - mail.example.org", or from the provider alone
    // when there is no login. Well-known hosts get a product name, and capitals in the host make
    // no difference.
    const Case cases[] = {
        {"smtp.gmail.com", "XOA2_me@gmail.com", "you@gmail.com", "XOAUTH2", "you@gmail.com", "XOA2_you@gmail.com",
         "you@gmail.com - Google Mail"},
        {"SMTP.GMAIL.COM", "XOAUTH2", "first@gmail.com", "XOAUTH2", "first@gmail.com", "XOA2_first@gmail.com",
         "first@gmail.com - Google Mail"},
        {"smtp.gmail.com", "", "ignored", "", "", "", "Google Mail"},
        {"mail.example.org", "plain", "ignored", "plain", "plain", "plain", "plain - mail.example.org"},
        {"smtp.office365.com", "", "", "", "", "", "Office 365 Mail"},
    };
    // Declared outside the inner block because it carries the new server's ID from the list that
    // writes to the one that reads.
    qint64 id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Host);
        {
            TMailSMTPServerList servers(*DB);
            TMailSMTPServer* s = servers.AddNew();
            id = s->GetidServer();
            s->SetServer(QString::fromLatin1(c.Host));
            s->SetLogin(QString::fromLatin1(c.Login));
            // This has to follow SetLogin, since the login already set decides whether the display
            // login is used.
            s->SetDisplayLogin(QString::fromLatin1(c.SetDisplay));
            s->SetPort(587);
            s->SetSSL(1);
            servers.Store(false);
        }
        TMailSMTPServerList servers(*DB);
        servers.Load(id);
        ASSERT_EQ(servers.Count(), 1);
        const TMailSMTPServer* s = servers.Get(0);
        EXPECT_EQ(s->GetLogin(), QString::fromLatin1(c.ProtocolLogin));
        EXPECT_EQ(s->GetDisplayLogin(), QString::fromLatin1(c.DisplayLogin));
        EXPECT_EQ(s->GetRawLogin(), QString::fromLatin1(c.StoredLogin));
        EXPECT_EQ(s->GetServerName(), QString::fromLatin1(c.Name));
        EXPECT_EQ(s->GetPort(), 587);
        EXPECT_EQ(s->GetSSL(), 1);
    }
    TMailSMTPServerList servers(*DB);
    servers.LoadAll();
    // Each case left its row in place, so loading everything finds one server per case.
    EXPECT_EQ(servers.Count(), qsizetype(std::size(cases)));
    // A name set by hand replaces the one built from login and host. The check holds for whichever
    // server comes first, so the load order does not matter.
    servers.Get(0)->SetServerName(QStringLiteral("Mine"));
    EXPECT_EQ(servers.Get(0)->GetServerName(), QStringLiteral("Mine"));
}

// Some values may still sit in setting rows, kept by name and by the ID of their folder or
// account. Loading takes them over, storing writes them into the columns and removes the rows, and
// from then on the columns alone must give the same values.
TEST_F(MailStorageDBTest, olderSettingRowsAreTakenOnceAndMovedIntoColumns) {
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    TMailFolder* folder = account->Folders().AddNew();
    TMailFolder* child = account->Folders().AddNew();
    // The child is there to show that a folder's setting row does not pass down to its subfolders.
    child->SetidParent(folder->idItem());
    account->StoreFolders(false);
    const qint64 idAccount = account->GetidAccount();
    TWriteTransaction tr(*DB);
    WriteMailSetting(*DB, QStringLiteral("MailShowUnread"), QStringLiteral("0"), folder->idItem());
    WriteMailSetting(*DB, QStringLiteral("MailSpamDays"), QStringLiteral("12"), idAccount);
    // The rows are committed before the view below loads anything.
    tr.Commit();

    TMailFolderView view(*DB);
    view.LoadAll();
    view.LoadFolders();
    TMailAccount* loaded = view.FAccounts.FindAccount(idAccount);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetSpamDeleteDays(), 12);
    EXPECT_FALSE(loaded->FindFolder(folder->idItem())->GetShowUnread());
    EXPECT_TRUE(loaded->FindFolder(child->idItem())->GetShowUnread()) << "the row was the folder's own";
    // No setter was called since the load, so taking over a setting row must by itself be enough
    // for these stores to write the columns.
    loaded->Store(false);
    loaded->StoreFolders(false);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Param2View where Name in ('MailShowUnread','MailSpamDays')")),
              0);
    // The complement means the filter is on with 12 days: ~12 = -13.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select SpamFilter from MailAccountView where idAccount=:P0"),
                                     idAccount),
              ~12);
    // Only the bit for ShowUnread switched off is set, as the folder is neither in Today nor a
    // favorite.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select InToday from MailFolderView where idFolder=:P0"),
                                     folder->idItem()),
              2);
    // With the setting rows gone, this second load can find the values only in the columns.
    TMailFolderView again(*DB);
    again.LoadAll();
    again.LoadFolders();
    EXPECT_EQ(again.FAccounts.FindAccount(idAccount)->GetSpamDeleteDays(), 12);
    EXPECT_FALSE(again.FAccounts.FindAccount(idAccount)->FindFolder(folder->idItem())->GetShowUnread());
}

// An account writes its special folder slots only after one of them was changed in memory.
// Otherwise a store of, say, a new name would put back slots that another connection has updated
// since.
TEST_F(MailStorageDBTest, plainStoreLeavesSlotsOfAnotherConnectionAndAccountTwoWritesNothing) {
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts, 0, QStringLiteral("Work"));
    account->SetSpecialFolders(mftSentItems, 111);
    account->Store(false);
    // A second connection plays the other program copy; this account object knows nothing of the
    // two new slot values.
    auto other = Connect(QStringLiteral("SYSDBA"));
    Exec(*other, QStringLiteral("update MailAccountView set SentFolder=777, SpamFolder=888 where idAccount=%1")
                     .arg(account->GetidAccount()));
    account->SetName(QStringLiteral("Renamed"));
    // Only the name has changed, so SentFolder keeps the other connection's 777 while Name is
    // written.
    account->Store(false);
    const QString sentSlot = QStringLiteral("select SentFolder from MailAccountView where idAccount=:P0");
    EXPECT_EQ(DB->ReadFieldAsInt64(sentSlot, account->GetidAccount()), 777);
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Name from MailAccountView where idAccount=:P0"),
                                        account->GetidAccount()),
              QStringLiteral("Renamed"));
    // ReadSpecialFolders goes to the row and finds 888, while the account's own slot stays at 0.
    EXPECT_EQ(account->ReadSpecialFolders()[mftSpam], 888);
    EXPECT_EQ(account->GetSpecialFolders(mftSpam), 0) << "reading the stored slots changes nothing";
    // Changing one slot makes the store write the whole set from memory. The Spam slot is still 0
    // there, so it replaces the 888 in the row. Code that wants to keep foreign slots has to read
    // them before it sets one.
    account->SetSpecialFolders(mftSentItems, 555);
    account->Store(false);
    EXPECT_EQ(DB->ReadFieldAsInt64(sentSlot, account->GetidAccount()), 555);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select SpamFolder from MailAccountView where idAccount=:P0"),
                                   account->GetidAccount()),
              0)
        << "a slot change writes all eight";

    // The combined inbox goes in at the front of the list under the fixed ID 2, so Get(0) is no
    // longer the account made above.
    accounts.AddAllInboxes();
    EXPECT_EQ(accounts.Get(0)->GetidAccount(), 2);
    EXPECT_EQ(accounts.Get(0)->GetName(), QStringLiteral("All Inboxes"));
    accounts.Get(0)->SetName(QStringLiteral("Changed"));
    accounts.Store();
    // The store clears the change mark as for any account, yet no row with ID 2 is written.
    EXPECT_FALSE(accounts.Get(0)->Modified());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailAccountView where idAccount=2")), 0);
}

// The eight stored slots read together give what each slot's own read gives:
// every column in its place, an empty or negative slot as 0, an account
// without a row all 0.
TEST_F(MailStorageDBTest, readSpecialFoldersGivesEachSlotAsItsOwnReadDoes) {
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts, 0, QStringLiteral("Slots"));
    account->Store(false);
    const qint64 id = account->GetidAccount();
    struct Case {
        const char* Set;
        TMailSpecialFolders Expected;
    };
    // The columns are named in the order of the slot types 0 to 7. The first case gives each its
    // own number, so two swapped columns would show. The second mixes null, negative and zero
    // slots with two valid ones at 3 and 6.
    const Case cases[] = {
        {"InboxFolder=101,OutboxFolder=102,SentFolder=103,DelFolder=104,DraftsFolder=105,TemplatesFolder=106,"
         "SpamFolder=107,ArchiveFolder=108",
         {101, 102, 103, 104, 105, 106, 107, 108}},
        {"InboxFolder=null,OutboxFolder=-5,SentFolder=0,DelFolder=204,DraftsFolder=null,TemplatesFolder=-1,"
         "SpamFolder=207,ArchiveFolder=null",
         {0, 0, 0, 204, 0, 0, 207, 0}},
    };
    for (const Case& c : cases) {
        Exec(QStringLiteral("update MailAccountView set %1 where idAccount=%2").arg(QLatin1String(c.Set)).arg(id));
        const TMailSpecialFolders read = account->ReadSpecialFolders();
        for (int type = 0; type < 8; ++type) {
            EXPECT_EQ(read[size_t(type)], c.Expected[size_t(type)]) << c.Set << " slot " << type;
            // GetSpecialFolderID looks up one slot at a time; the two ways of reading must agree
            // for each type.
            EXPECT_EQ(read[size_t(type)], GetSpecialFolderID(*DB, id, type)) << c.Set << " slot " << type;
        }
    }
    TMailAccount* rowless = NewAccount(accounts, 0, QStringLiteral("Unstored"));
    // The ID is changed to one that has no row in the table, whatever NewAccount did with the
    // first one.
    rowless->SetidAccount(4242);
    EXPECT_EQ(rowless->ReadSpecialFolders(), TMailSpecialFolders{});
}

// Deleting a server also has to clear references held by identities. Deleting a folder depends on
// where it lies: below Deleted Items it goes for good with its subfolders, elsewhere it is only
// moved there.
TEST_F(MailStorageDBTest, deleteServerResetsIdentitiesAndDeleteFolderFollowsDeletedItems) {
    TMailSMTPServerList servers(*DB);
    TMailSMTPServer* server = servers.AddNew();
    server->SetServer(QStringLiteral("smtp.example.org"));
    servers.Store(false);
    // The ID is copied because the server object is not to be used once DeleteServer has taken it
    // out of the list.
    const qint64 idServer = server->GetidServer();
    Exec(QStringLiteral("insert into MailIdentityView (idIdentity, idAccount, idServer) values (401, 5, %1)")
             .arg(idServer));
    Exec(QStringLiteral("insert into MailIdentityView (idIdentity, idAccount, idServer) values (402, 5, 99)"));
    servers.DeleteServer(idServer);
    EXPECT_EQ(servers.Count(), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailSMTPServerView")), 0);
    // Count returns the first number of any query, so here it is the idServer value and not a
    // number of rows. Identity 401 falls back to 0, while 402 keeps 99, which is another server's
    // number.
    EXPECT_EQ(Count(QStringLiteral("select idServer from MailIdentityView where idIdentity=401")), 0);
    EXPECT_EQ(Count(QStringLiteral("select idServer from MailIdentityView where idIdentity=402")), 99);

    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    account->CreateDefaultFolders();
    TMailFolder* trash = account->FindFolder(account->GetSpecialFolders(mftDeletedItems));
    TMailFolder* old = account->Folders().AddNew();
    old->SetName(QStringLiteral("Old"));
    old->SetidParent(trash->idItem());
    TMailFolder* older = account->Folders().AddNew();
    older->SetName(QStringLiteral("Older"));
    older->SetidParent(old->idItem());
    TMailFolder* plain = account->Folders().AddNew();
    plain->SetName(QStringLiteral("Plain"));
    account->StoreFolders(false);
    account->CreateTemplatesFolder();
    const qint64 templates = account->GetSpecialFolders(mftTemplates);
    ASSERT_NE(templates, 0);
    // The IDs are copied while the objects still exist, since "Old" and "Older" leave the list
    // with the first deletion.
    const qint64 oldID = old->idItem(), olderID = older->idItem(), plainID = plain->idItem();

    // "Old" lies in Deleted Items and "Older" inside "Old", so both must vanish from memory and
    // from the table.
    account->Folders().DeleteFolder(oldID);
    EXPECT_FALSE(account->FindFolder(oldID));
    EXPECT_FALSE(account->FindFolder(olderID));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailFolderView where idFolder in (%1,%2)")
                        .arg(oldID)
                        .arg(olderID)),
              0);

    // "Plain" lies outside Deleted Items, so it survives and only its parent changes, in the
    // object and in the row.
    account->Folders().DeleteFolder(plainID);
    EXPECT_EQ(account->FindFolder(plainID)->idParent(), trash->idItem());
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select idParent from MailFolderView where idFolder=:P0"), plainID),
              trash->idItem());

    // The folder was the account's templates folder. Its slot is cleared in memory and in the
    // account row and its type becomes mftNone, but the folder row remains under its name.
    account->Folders().DeleteFolder(templates);
    EXPECT_EQ(account->GetSpecialFolders(mftTemplates), 0);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select TemplatesFolder from MailAccountView where idAccount=:P0"),
                                   account->GetidAccount()),
              0);
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Name from MailFolderView where idFolder=:P0"),
                                        templates),
              QStringLiteral("Templates"));
    EXPECT_EQ(account->FindFolder(templates)->GetFolderType(), mftNone);
    // An ID that belongs to no folder must be passed over; an exception here would fail the test.
    account->Folders().DeleteFolder(12345);
}

} // namespace
