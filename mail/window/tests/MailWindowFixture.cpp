#include "mail/window/tests/MailWindowFixture.h"

#include "core/db/schema/Database.h"
#include "core/settings/Languages.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "mail/model/Message.h"
#include "mail/transfer/NewMail.h"
#include "mail/window/MailFrm.h"
#include "ui/foundation/MainServices.h"

#include <QApplication>
#include <QStringList>

namespace vexatest {

namespace {

// The program's own English texts, read from the source tree's language file.
void UseEnglishLanguage() {
    ClearLanguages();
    const QString source = QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR"));
    const int index = AddLanguageFile(source + QStringLiteral("/core/resources/Languages/English.lng"));
    ASSERT_GE(index, 0) << "VEXA_SOURCE_DIR does not lead to the language file";
    ASSERT_TRUE(SetLanguage(index));
}

void ResetFolderTreeSettings() {
    Settings::Mail::ShowAllInboxes.Reset();
    Settings::Mail::FavoritesCompact.Reset();
    Settings::Mail::FavoritesBottom.Reset();
    Settings::Mail::ShowMessagesCount.Reset();
    Settings::Mail::HideFolderIcons.Reset();
    Settings::Mail::KeepFind.Reset();
    Settings::Mail::Threads.Reset();
}

} // namespace

void MailWindowBaseTest::SetUp() {
    MailModelDBTest::SetUp();
    UseEnglishLanguage();
    TDateTime::SetClockForTesting(FixedNow());
    ResetFolderTreeSettings();
    Program = std::make_unique<TDatabase>();
    Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(*Program).Open(DatabaseFile());
    SetMainDatabase(Program.get());
    Accounts = std::make_unique<TMailAccountList>(*DB);
}

void MailWindowBaseTest::TearDown() {
    CloseForm();
    NewMail()->Clear();
    Accounts.reset();
    SetMainDatabase(nullptr);
    Program.reset();
    ResetFolderTreeSettings();
    TDateTime::ReleaseClockForTesting();
    ClearLanguages();
    MailModelDBTest::TearDown();
}

TDateTime MailWindowBaseTest::DaysAgo(int Days, int Hour) {
    return TDateTime(FixedNow().DatePart().Value() - Days) + TDateTime::EncodeTime(Hour, 0, 0, 0).Value();
}

TMailAccount* MailWindowBaseTest::AddAccount(const QString& Name, int Protocol, bool WithSpamArchive) {
    TMailAccount* account = Accounts->AddNew();
    account->SetName(Name);
    account->SetInProtocol(Protocol);
    account->SetInServer(QStringLiteral("127.0.0.1"));
    account->SetInLogin(Name.toLower());
    account->Store(false);
    account->CreateDefaultFolders();
    account->StoreFolders(false);
    account->Store(false);
    if (WithSpamArchive) {
        account->CreateSpamFolder();
        account->CreateArchiveFolder();
    }
    return account;
}

qint64 MailWindowBaseTest::AddFolder(TMailAccount& Account, const QString& Name, qint64 Parent, bool Favorite) {
    TMailFolder* folder = Account.Folders().AddNew();
    folder->SetName(Name);
    if (Parent) folder->SetidParent(Parent);
    folder->SetFavorite(Favorite);
    folder->Store(false);
    return folder->idItem();
}

void MailWindowBaseTest::SetFavorite(TMailAccount& Account, qint64 Folder, bool Favorite) {
    TMailFolder* folder = Account.FindFolder(Folder);
    ASSERT_NE(folder, nullptr);
    folder->SetFavorite(Favorite);
    folder->Store(false);
}

TMailAccount* MailWindowBaseTest::AccountOfFolder(qint64 Folder) const {
    for (qsizetype i = 0; i < Accounts->Count(); ++i)
        if (Accounts->Get(i)->FindFolder(Folder)) return Accounts->Get(i);
    return nullptr;
}

QByteArray MailWindowBaseTest::RawMessage(const TFixtureMessageShape& Shape, const QString& MessageID) const {
    if (!Shape.Raw.isEmpty()) return Shape.Raw;
    QString raw;
    if (!Shape.From.isEmpty()) raw += QStringLiteral("From: ") + Shape.From + QStringLiteral("\r\n");
    raw += QStringLiteral("To: Me <me@example.org>\r\n");
    if (!Shape.Subject.isEmpty()) raw += QStringLiteral("Subject: ") + Shape.Subject + QStringLiteral("\r\n");
    raw += QStringLiteral("Message-ID: <") + MessageID + QStringLiteral(">\r\n");
    if (!Shape.InReplyTo.isEmpty()) raw += QStringLiteral("In-Reply-To: <") + Shape.InReplyTo + QStringLiteral(">\r\n");
    raw += QStringLiteral("MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n");
    for (int i = 0; i < std::max(1, Shape.BodyLines); ++i)
        raw += QStringLiteral("Line %1 of the message about %2.\r\n").arg(i + 1).arg(Shape.Subject);
    return raw.toUtf8();
}

TFixtureMessage MailWindowBaseTest::AddMessage(const TFixtureMessageShape& Shape) {
    TFixtureMessage out;
    TMailAccount* account = AccountOfFolder(Shape.Folder);
    EXPECT_NE(account, nullptr) << "no fixture account holds folder " << Shape.Folder;
    if (!account) return out;
    TMessageList list(*DB);
    list.SetAssumeNotStored(true);
    TMessage* m = list.AddNew();
    const QString messageID =
        Shape.MessageID.isEmpty() ? QStringLiteral("%1.fixture@example.org").arg(m->idItem()) : Shape.MessageID;
    m->SetSourceText(RawMessage(Shape, messageID));
    m->SetidFolder(Shape.Folder);
    m->SetidAccount(account->GetidAccount());
    m->SetMessageStatus(msNew);
    m->SetReceived(Shape.Date);
    m->SetSent(Shape.Date);
    m->SetUnread(Shape.Unread);
    m->SetFlagged(Shape.Flagged);
    m->SetIsPinned(Shape.Pinned);
    list.Store(false);
    out.ID = m->idItem();
    out.Folder = Shape.Folder;
    out.Account = account->GetidAccount();
    out.Date = Shape.Date;
    out.Unread = Shape.Unread;
    out.Flagged = Shape.Flagged;
    out.Pinned = Shape.Pinned;
    out.Subject = Shape.Subject;
    Messages.push_back(out);
    return out;
}

void MailWindowBaseTest::MarkNewMail(qint64 idMessage) {
    TMessageList list(*DB);
    list.Load(QString::number(idMessage));
    ASSERT_EQ(list.Count(), 1);
    ASSERT_TRUE(list.Get(0)->Unread()) << "only unread messages count as new mail";
    NewMail()->OnNewMessage(*list.Get(0));
}

TMailForm& MailWindowBaseTest::OpenForm() {
    if (!Form) {
        Form = std::make_unique<TMailForm>();
        Form->resize(1200, 800);
        Form->show();
        // As the main window does when it switches to the module.
        Form->UpdateData();
        QApplication::processEvents();
    }
    return *Form;
}

void MailWindowBaseTest::CloseForm() {
    if (!Form) return;
    Form->hide();
    Form.reset();
    QApplication::processEvents();
}

// ---- The full mailbox ----

void MailWindowTest::SetUp() {
    MailWindowBaseTest::SetUp();
    if (HasFatalFailure()) return;
    BuildMailbox();
}

const QList<int>& MailWindowTest::DayOffsets() {
    // From a Wednesday: today, yesterday, Monday, every day of last week,
    // two and three weeks back, earlier this month, the three months
    // before, older, and one day ahead.
    static const QList<int> offsets{0,  0,  1,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                    13, 16, 20, 24, 28, 33, 40, 47, 55, 63, 75, 90, 105,
                                    130, 160, 200, 400, 800, -1};
    return offsets;
}

void MailWindowTest::FillFolder(qint64 Folder, int Count, int Seed) {
    TMailAccount* account = AccountOfFolder(Folder);
    ASSERT_NE(account, nullptr);
    TMessageList list(*DB);
    list.SetAssumeNotStored(true);
    const QList<int>& offsets = DayOffsets();
    for (int i = 0; i < Count; ++i) {
        const int n = Seed + i;
        TFixtureMessageShape shape;
        shape.Folder = Folder;
        shape.Date = DaysAgo(offsets.at(n % offsets.size()), 7 + n % 12);
        shape.Subject = QStringLiteral("Subject %1").arg(n);
        shape.From = QStringLiteral("Sender %1 <sender%1@example.org>").arg(n % 17);
        shape.Unread = n % 3 == 0;
        shape.Flagged = n % 7 == 0;
        shape.BodyLines = 1 + (n % 5) * 40;
        TMessage* m = list.AddNew();
        m->SetSourceText(RawMessage(shape, QStringLiteral("%1.fixture@example.org").arg(m->idItem())));
        m->SetidFolder(Folder);
        m->SetidAccount(account->GetidAccount());
        m->SetMessageStatus(msNew);
        m->SetReceived(shape.Date);
        m->SetSent(shape.Date);
        m->SetUnread(shape.Unread);
        m->SetFlagged(shape.Flagged);
        TFixtureMessage rec;
        rec.ID = m->idItem();
        rec.Folder = Folder;
        rec.Account = account->GetidAccount();
        rec.Date = shape.Date;
        rec.Unread = shape.Unread;
        rec.Flagged = shape.Flagged;
        rec.Subject = shape.Subject;
        Messages.push_back(rec);
    }
    list.Store(false);
}

void MailWindowTest::BuildMailbox() {
    const auto remember = [](TFixtureAccount& To, TMailAccount* Account) {
        To.Account = Account;
        To.ID = Account->GetidAccount();
        for (int role = 0; role < 8; ++role)
            if (Account->GetSpecialFolders(role)) To.Roles.insert(role, Account->GetSpecialFolders(role));
    };
    remember(Work, AddAccount(QStringLiteral("Work"), 1, true));
    remember(Home, AddAccount(QStringLiteral("Home"), 1, true));
    remember(Pop, AddAccount(QStringLiteral("Pop"), 0, false));

    WorkProjects = AddFolder(*Work.Account, QStringLiteral("Projects"));
    WorkAlpha = AddFolder(*Work.Account, QStringLiteral("Alpha"), WorkProjects, true);
    HomeFamily = AddFolder(*Home.Account, QStringLiteral("Family"));
    SetFavorite(*Work.Account, Work.Inbox(), true);
    SetFavorite(*Home.Account, Home.Inbox(), true);

    FillFolder(Work.Inbox(), 110, 0);
    FillFolder(Work.Roles.value(mftSentItems), 15, 200);
    FillFolder(WorkProjects, 10, 300);
    FillFolder(WorkAlpha, 5, 400);
    FillFolder(Home.Inbox(), 30, 500);
    FillFolder(Home.Roles.value(mftSpam), 4, 600);
    FillFolder(Home.Roles.value(mftArchive), 6, 700);
    FillFolder(HomeFamily, 6, 800);
    FillFolder(Pop.Inbox(), 10, 900);

    // A pinned conversation in the Work Inbox: the root and a reply to it.
    TFixtureMessageShape root;
    root.Folder = Work.Inbox();
    root.Date = DaysAgo(12);
    root.Subject = QStringLiteral("Pinned plan");
    root.Pinned = true;
    root.MessageID = QStringLiteral("pinned-root@example.org");
    PinnedRootID = AddMessage(root).ID;
    TFixtureMessageShape reply = root;
    reply.Date = DaysAgo(2);
    reply.Subject = QStringLiteral("Re: Pinned plan");
    reply.MessageID = QStringLiteral("pinned-reply@example.org");
    reply.InReplyTo = root.MessageID;
    reply.Unread = true;
    PinnedReplyID = AddMessage(reply).ID;
}

std::vector<TFixtureMessage> MailWindowTest::MessagesOf(qint64 Folder) const {
    std::vector<TFixtureMessage> out;
    for (const TFixtureMessage& m : Messages)
        if (m.Folder == Folder) out.push_back(m);
    return out;
}

int MailWindowTest::UnreadOf(qint64 Folder) const {
    int n = 0;
    for (const TFixtureMessage& m : Messages)
        if (m.Folder == Folder && m.Unread) ++n;
    return n;
}

} // namespace vexatest
