// The reader's message commands: read marks, mark all, the star, spam and
// not spam, delete, archive, move and copy to a folder, the next and
// previous message, saving an edited subject, saving as a template and a
// new message. Each changes the message's row first, then queues the
// server's side on the account and tells the mail module to reload.
#include "mail/messages/MsgFrm.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailStore.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeHeaderCoder.h"
#include "mail/model/mime/MimeMessage.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/NewMail.h"
#include "mail/transfer/SpamFilter.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MailHTML.h"
#include "ui/shell/MainWindow.h"
#include "ui/foundation/Localize.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The reader's changes to its message, through the store of the main
// database; nothing without one.
void ReaderMove(const QString& IDs, qint64 Target, TMailReadMark Mark) {
    // IDs is a comma separated list, so one id is simply a list of one. The store is a temporary
    // made for this one call; with no main database the row stays as it was, while the calling
    // command still goes on to its next steps.
    if (TDatabase* DB = MainDatabase()) TMailStore(*DB).MoveMessages(IDs, Target, Mark);
}
void ReaderDelete(const QString& IDs) {
    if (TDatabase* DB = MainDatabase()) TMailStore(*DB).DeleteMessages(IDs);
}
void ReaderSetUnread(const QString& IDs, bool Unread) {
    if (TDatabase* DB = MainDatabase()) TMailStore(*DB).SetUnread(IDs, Unread);
}

// The tag is the negated text id, so text 6022 gives tag -6022. Adding the action to the owner
// itself, not just to a bar or menu, lets its shortcut work anywhere in the window even when its
// button has been hidden by customising.
QAction* NewCommand(QWidget* Owner, const char* Name, int TextID) {
    auto* A = new QAction(Owner);
    A->setObjectName(QString::fromLatin1(Name));
    SetTag(A, -TextID);
    A->setText(GetLangStr(TextID));
    A->setShortcutContext(Qt::WindowShortcut);
    Owner->addAction(A);
    return A;
}

// A command with no key set yields an empty sequence, and passing that to setShortcut clears the
// key the action had before.
QKeySequence CommandKey(int Command) {
    const TShortCut Key = GetShortCut(Command, true);
    return Key ? ShortCutToKeySequence(Key) : QKeySequence();
}

// Qt takes a single & in a menu text as the mark of the access key. A folder named "R&D" becomes
// "R&&D" here and is shown as "R&D" again.
QString MenuCaption(const QString& Name) {
    QString Out = Name;
    return Out.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Runs a command with its errors logged: the reader stays usable.
template <typename F> void Guarded(F&& Call) {
    try {
        Call();
    } catch (...) {
        // The exception ends here instead of passing through Qt's event loop, which cannot carry
        // it. Steps the command finished before the throw stay done and the later ones are
        // skipped, so the order of steps inside each command matters.
        LogCurrentException();
    }
}

// The last @ counts, so "a@b@host " gives "host". An address without an @ gives an empty domain,
// and a Message-ID built from it then ends in "@>".
QString DomainOf(const QString& Address) {
    const qsizetype At = Address.lastIndexOf(QLatin1Char('@'));
    return At < 0 ? QString() : Address.mid(At + 1).trimmed();
}

} // namespace

// One hook is shared by every reader window. It is returned by reference so that a caller can set
// or clear it; while it is set, Neighbour asks it alone and never looks at the mail window.
std::function<qint64(qint64, qint64, bool)>& TMessageForm::NeighbourHook() {
    static std::function<qint64(qint64, qint64, bool)> Hook;
    return Hook;
}

// Returns the id of the message next to the given one in the list, or 0 when there is none. The
// callers use 0 both to disable the command and to stay on the present message.
qint64 TMessageForm::Neighbour(qint64 idFolder, qint64 idMessage, bool Next) {
    if (const auto& Hook = NeighbourHook()) return Hook(idFolder, idMessage, Next);
    // The mail module's list: only while the main window has an active
    // module (when there is one) and the mail window is shown.
    if (IMainWindow* Main = ShellMainWindow(); Main && !Main->ActiveForm()) return 0;
    // The cast gives null when there is no mail window or the handle is some other kind of window,
    // and both end as "no neighbour".
    auto* Mail = dynamic_cast<TMailForm*>(MailWindowHandle());
    return Mail ? Mail->GetMessage(idFolder, idMessage, Next) : 0;
}

// SubjectEd has to exist before this runs, since it is connected and given an event filter here.
// The first UpdateCommands comes last because it touches nearly every action made above it.
void TMessageForm::CreateCommands() {
    MarkAsRead = NewCommand(this, "MarkAsRead", 6022);
    MarkAsUnread = NewCommand(this, "MarkAsUnread", 6023);
    MarkAllMI = NewCommand(this, "MarkAllMI", 6040);
    MarkStar = NewCommand(this, "MarkStar", 6113);
    MarkAsSpam = NewCommand(this, "MarkAsSpam", 6199);
    MarkAsNotSpam = NewCommand(this, "MarkAsNotSpam", 6268);
    DeleteAC = NewCommand(this, "Delete", 34);
    DeleteAC->setShortcut(QKeySequence(Qt::Key_Delete));
    Archive = NewCommand(this, "Archive", 6165);
    ViewPrev = NewCommand(this, "ViewPrev", 6100);
    ViewPrev->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    ViewNext = NewCommand(this, "ViewNext", 6101);
    ViewNext->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    SaveAC = NewCommand(this, "Save", 103);
    SaveAsTemplateMI = NewCommand(this, "SaveAsTemplateMI", 1303);
    NewAC = NewCommand(this, "New", 6200);
    CloseAC = NewCommand(this, "CloseAC", 41);
    CloseAC->setShortcut(QKeySequence(Qt::Key_Escape));
    MoveToSMI = new QMenu(GetLangStr(6024), this);
    MoveToSMI->setObjectName(QStringLiteral("MoveToSMI"));
    CopyToSMI = new QMenu(GetLangStr(6025), this);
    CopyToSMI->setObjectName(QStringLiteral("CopyToSMI"));
    // Both folder menus are filled by MoveToSMIPopup. This property is how it tells them apart:
    // the move menu lacks it, and a missing property reads as false.
    CopyToSMI->setProperty("Copy", true);

    // The button bar above the headers (placed with the other bars).
    auto* Bar = new QToolBar(this);
    Bar->setObjectName(QStringLiteral("ButtonsTB"));
    ButtonsTB = Bar;
    // Each button takes its own caption mode (customising, fitting).
    Bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Bar->setMovable(false);
    Bar->setContextMenuPolicy(Qt::CustomContextMenu);
    Bar->addAction(NewAC);
    Bar->addSeparator();
    for (QAction* A : {MarkAsRead, MarkAsUnread, MarkStar, Archive, MarkAsSpam, MarkAsNotSpam, DeleteAC}) Bar->addAction(A);
    Bar->addSeparator();
    // The folder menus as buttons of their own: an action of the bar only
    // (customising hides bar items, never the menus' entries elsewhere).
    for (QMenu* M : {MoveToSMI, CopyToSMI}) {
        auto* Item = new QAction(M->title(), Bar);
        Item->setObjectName(M->objectName() + QStringLiteral("TBI"));
        Item->setMenu(M);
        SetTag(Item, M == MoveToSMI ? -6024 : -6025);
        Bar->addAction(Item);
        // The bar makes the button when the action is added, so it can be looked up only after
        // that. The action has no handler of its own, so a plain click must open the menu at once.
        if (auto* Button = qobject_cast<QToolButton*>(Bar->widgetForAction(Item)))
            Button->setPopupMode(QToolButton::InstantPopup);
    }
    Bar->addAction(SaveAsTemplateMI);
    Bar->addAction(SaveAC);
    Bar->addSeparator();
    Bar->addAction(ViewPrev);
    Bar->addAction(ViewNext);

    connect(MarkAsRead, &QAction::triggered, this, [this] { Guarded([&] { MarkAsReadExecute(true); }); });
    connect(MarkAsUnread, &QAction::triggered, this, [this] { Guarded([&] { MarkAsReadExecute(false); }); });
    connect(MarkAllMI, &QAction::triggered, this, [this] { Guarded([&] { MarkAllExecute(); }); });
    connect(MarkStar, &QAction::triggered, this, [this] { Guarded([&] { MarkStarExecute(); }); });
    connect(MarkAsSpam, &QAction::triggered, this, [this] { Guarded([&] { MarkAsSpamExecute(); }); });
    connect(MarkAsNotSpam, &QAction::triggered, this, [this] { Guarded([&] { MarkAsNotSpamExecute(); }); });
    connect(DeleteAC, &QAction::triggered, this, [this] { Guarded([&] { DeleteExecute(); }); });
    connect(Archive, &QAction::triggered, this, [this] { Guarded([&] { ArchiveExecute(); }); });
    connect(ViewPrev, &QAction::triggered, this, [this] { Guarded([&] { ViewNextExecute(false); }); });
    connect(ViewNext, &QAction::triggered, this, [this] { Guarded([&] { ViewNextExecute(true); }); });
    connect(SaveAC, &QAction::triggered, this, [this] { Guarded([&] { SaveExecute(); }); });
    connect(SaveAsTemplateMI, &QAction::triggered, this, [this] { Guarded([&] { SaveAsTemplateExecute(); }); });
    connect(NewAC, &QAction::triggered, this, [this] { Guarded([&] { NewExecute(); }); });
    connect(CloseAC, &QAction::triggered, this, [this] { close(); });
    // The folder menus are rebuilt at each opening, so folders and accounts added or renamed since
    // the last time show up without any notice to this window.
    connect(MoveToSMI, &QMenu::aboutToShow, this, [this] { MoveToSMIPopup(MoveToSMI); });
    connect(CopyToSMI, &QMenu::aboutToShow, this, [this] { MoveToSMIPopup(CopyToSMI); });
    // The window title follows the typing only while the subject can be edited. UpdateCommands
    // runs in either case, because Save depends on whether the text still equals the stored
    // subject.
    connect(SubjectEd, &QLineEdit::textChanged, this, [this](const QString& Text) {
        if (FMessage && SubjectEd->isReadOnly() == false) setWindowTitle(Text);
        UpdateCommands();
    });
    // Whether a neighbour exists depends on the mail window and the active module, which can
    // change without this form being told. A change of focus is taken as the moment to ask again.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateCommands(); });
    // Editors take the Delete key before the command's shortcut (their
    // shortcut override); the subject field keeps it even while read-only.
    SubjectEd->installEventFilter(this);
    UpdateCommands();
}

// --- the update handlers ---------------------------------------------------------------

void TMessageForm::UpdateCommands() {
    // CreateCommands makes MarkAsRead first, so a null one means that the commands do not exist
    // yet. Calls that come that early do nothing.
    if (!MarkAsRead) return;
    const bool Has = FMessage != nullptr;
    // A message can be open without an account (FidAccount is 0). The commands that change its row
    // or the server need both; copying and saving as a template ask only for a message at this
    // point.
    const bool Stored = Has && FidAccount != 0;
    MarkAsRead->setVisible(Has && FMessage->Unread());
    MarkAsUnread->setVisible(Has && !FMessage->Unread());
    MarkAsRead->setEnabled(Stored);
    MarkAsUnread->setEnabled(Stored);
    MarkAllMI->setEnabled(Stored);
    MarkStar->setEnabled(Stored);
    const int Star = Has && FMessage->Flagged() ? 57 : 32;
    const QIcon StarPicture = MessageWindowPicture(Star);
    // This runs on every keystroke in the subject and every change of focus, so the icon is set
    // only when something differs. The second test covers a picture that was missing and is now
    // there under the same number: with 57 already noted but an empty icon, the icon is still set.
    if (MarkStar->property("ImageIndex").toInt() != Star || MarkStar->icon().isNull() != StarPicture.isNull()) {
        MarkStar->setProperty("ImageIndex", Star);
        MarkStar->setIcon(StarPicture);
    }
    DeleteAC->setEnabled(Stored);
    TMailAccount* Account = Stored ? GetAccount() : nullptr;
    const bool Filters = Account && Account->GetSpamFilter();
    // Without an account the type is -1. That matters little for the test below, as Filters is
    // false then and the spam command is hidden anyway.
    const int High = Account ? GetFolderHighType(Account, FMessage->idFolder()) : -1;
    MarkAsSpam->setVisible(Filters && High != mftOutbox && High != mftSentItems && High != mftDeletedItems &&
                           High != mftDrafts && High != mftTemplates && High != mftSpam);
    // Filters comes first for a reason: it is true only with an account, which in turn needs a
    // message, so neither pointer is null in the second half.
    MarkAsNotSpam->setVisible(Filters && Account->GetSpecialFolders(mftSpam) == FMessage->idFolder());
    Archive->setEnabled(Stored && (!Account || Account->GetSpecialFolders(mftArchive) != FMessage->idFolder()));
    // Stored guards the reads of FMessage here and in the next two lines; the order of the two
    // halves must stay.
    ViewNext->setEnabled(Stored && Neighbour(FMessage->idFolder(), FMessage->idItem(), true) != 0);
    ViewPrev->setEnabled(Stored && Neighbour(FMessage->idFolder(), FMessage->idItem(), false) != 0);
    SaveAC->setEnabled(Stored && SubjectEd->text() != FMessage->GetSubject());
    SaveAsTemplateMI->setEnabled(Has);
    NewAC->setEnabled(GetAccountID() != 0);
    MoveToSMI->setEnabled(Stored);
    CopyToSMI->setEnabled(Has);
    if (RuleFromMessageMI) RuleFromMessageMI->setEnabled(Has);
    if (AddSenderToContOMI) AddSenderToContOMI->setEnabled(Has);
    UpdateReplyCommands();
}

// Each pair of opposite commands shares one key. Qt treats a key held by two active actions as
// ambiguous and runs neither, so the key goes to the one that applies and is taken from the other.
// UpdateCommands must run first, because the spam key is given out by the visibility it sets.
void TMessageForm::UpdateMarks() {
    if (!MarkAsRead) return;
    UpdateCommands();
    const QKeySequence ReadKey = CommandKey(807);
    // For an unread message key 807 sits on MarkAsRead, for a read one on MarkAsUnread. With no
    // message it lands on MarkAsUnread, which is disabled then and so does not fire.
    const bool Unread = FMessage && FMessage->Unread();
    MarkAsRead->setShortcut(Unread ? ReadKey : QKeySequence());
    MarkAsUnread->setShortcut(Unread ? QKeySequence() : ReadKey);
    const QKeySequence SpamKey = CommandKey(808);
    MarkAsSpam->setShortcut(MarkAsSpam->isVisible() ? SpamKey : QKeySequence());
    MarkAsNotSpam->setShortcut(!MarkAsSpam->isVisible() && MarkAsNotSpam->isVisible() ? SpamKey : QKeySequence());
    Archive->setShortcut(CommandKey(811));
}

// --- the commands ------------------------------------------------------------------------

qint64 TMessageForm::SpecialFolder(TMailAccount& Account, int FolderType, bool Create) {
    // Returns an existing folder at once. With Create set it can make the spam, archive and
    // templates folders; a missing folder of another type gives 0.
    qint64 ID = Account.GetSpecialFolders(FolderType);
    if (ID || !Create) return ID;
    if (FolderType == mftSpam) Account.CreateSpamFolder();
    else if (FolderType == mftArchive) Account.CreateArchiveFolder();
    else if (FolderType == mftTemplates) Account.CreateTemplatesFolder();
    else return 0;
    PostToMailWindow(MailFolderTreeChangedEventType, Account.GetidAccount(), 0);
    // The id is asked for again after the creation and may still be 0, so the callers check it
    // before moving anything.
    return Account.GetSpecialFolders(FolderType);
}

// Call this after the server's side has been queued: the commands pass FMessage->idFolder() as the
// source folder, and from here on it is the target. It changes the open message and posts the
// reload of both folders; the row itself was moved earlier.
void TMessageForm::MovedTo(qint64 idTarget) {
    const qint64 From = FMessage->idFolder();
    FMessage->SetidFolder(idTarget);
    PostToMailWindow(MailFoldersReloadEventType, From, idTarget);
}

// The read state lives in several places that have to agree: the row, the open message, the new
// mail list, the server and the mail window's list. Unread is the opposite of the server's \Seen
// flag, hence !Read for the first two and Read for the flag.
void TMessageForm::MarkAsReadExecute(bool Read) {
    if (!FMessage || FidAccount == 0) return;
    const QString ID = QString::number(FMessage->idItem());
    ReaderSetUnread(ID, !Read);
    FMessage->SetUnread(!Read);
    if (Read) NewMail()->Delete(ID);
    else NewMail()->OnMessage(ID);
    if (TMailAccount* Account = GetAccount())
        ChangeFlags(*Account, FMessage->idFolder(), ID, QStringLiteral("\\Seen"), Read, false);
    UpdateMarks();
    // An unread-only list keeps showing the message it was told of.
    if (TMailForm* Mail = ActiveMailForm()) Mail->KeepRead(ID, Read, true);
    PostToMailWindow(MailFoldersReloadEventType, 0, FMessage->idFolder());
    RefreshMailView();
}

void TMessageForm::MarkAllExecute() {
    if (!FMessage || FidAccount == 0) return;
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    // The folder only, not its subfolders.
    QStringList IDs;
    {
        // The ids are gathered and the query closed before any row changes. Messages already read
        // are in the list too, and the same list then serves the rows, the new mail list, the
        // server and the mail window: rows 4, 7 and 9 give "4,7,9".
        TSQL& Q = *DB->PrepareReadSQL(QStringLiteral("select idMessage from MessageView where idFolder=:P0"));
        Q.Params()[0].SetAsInt64(FMessage->idFolder());
        Q.ExecQuery();
        while (!Q.Eof()) {
            IDs << QString::number(Q.Fields(0).AsInt64());
            Q.Next();
        }
        Q.Close();
    }
    // An empty folder ends here, so no step below is handed an empty id list.
    if (IDs.isEmpty()) return;
    const QString List = IDs.join(QLatin1Char(','));
    ReaderSetUnread(List, false);
    FMessage->SetUnread(false);
    NewMail()->Delete(List);
    if (TMailAccount* Account = GetAccount())
        ChangeFlags(*Account, FMessage->idFolder(), List, QStringLiteral("\\Seen"), true, false);
    UpdateMarks();
    if (TMailForm* Mail = ActiveMailForm()) Mail->KeepRead(List, true, true);
    PostToMailWindow(MailFoldersReloadEventType, 0, FMessage->idFolder());
    RefreshMailView();
}

// The star is flipped on the open message and stored through it, not through the store helpers.
// The server is then sent the new value, so a message without a star is queued with \Flagged set
// to true.
void TMessageForm::MarkStarExecute() {
    if (!FMessage || FidAccount == 0) return;
    FMessage->SetFlagged(!FMessage->Flagged());
    FMessage->Store(false, false, false);
    if (TMailAccount* Account = GetAccount())
        ChangeFlags(*Account, FMessage->idFolder(), QString::number(FMessage->idItem()), QStringLiteral("\\Flagged"),
                    FMessage->Flagged(), false);
    PostToMailWindow(MailFoldersReloadEventType, 0, FMessage->idFolder());
    UpdateCommands();
}

void TMessageForm::MarkAsSpamExecute() {
    TMailAccount* Account = FMessage && FidAccount ? GetAccount() : nullptr;
    if (!Account) return;
    // The setting sends spam to Deleted Items instead of the spam folder. Only the spam folder is
    // created when it is missing; without a Deleted Items folder the command logs and leaves the
    // message alone.
    const bool ToDeleted = Settings::SpamFilter::Delete.Get();
    const qint64 Target = SpecialFolder(*Account, ToDeleted ? mftDeletedItems : mftSpam, !ToDeleted);
    if (!Target) {
        AddLog(QStringLiteral("Reader: no spam folder for account %1").arg(Account->GetidAccount()));
        return;
    }
    const QString ID = QString::number(FMessage->idItem());
    ReaderMove(ID, Target, TMailReadMark::Read);
    SeenAndMoveMessages(*Account, FMessage->idFolder(), Target, ID);
    FMessage->SetUnread(false);
    MovedTo(Target);
    // The filter is told true even when the message went to Deleted Items, as the user's verdict
    // is the same. MarkAsNotSpamExecute passes false.
    if (TSpamFilter* Filter = GetSpamFilter()) Filter->OnMoveMessages(ID, Account, true);
    NewMail()->Delete(ID);
    UpdateMarks();
    RefreshMailView();
}

// The reverse of MarkAsSpamExecute: the message goes to the Inbox as unread and is reported to the
// new mail list again. A missing Inbox is not created, and the command then does nothing.
void TMessageForm::MarkAsNotSpamExecute() {
    TMailAccount* Account = FMessage && FidAccount ? GetAccount() : nullptr;
    if (!Account) return;
    const qint64 Target = Account->GetSpecialFolders(mftInbox);
    if (!Target) return;
    const QString ID = QString::number(FMessage->idItem());
    ReaderMove(ID, Target, TMailReadMark::Unread);
    UnseenAndMoveMessages(*Account, FMessage->idFolder(), Target, ID);
    FMessage->SetUnread(true);
    MovedTo(Target);
    if (TSpamFilter* Filter = GetSpamFilter()) Filter->OnMoveMessages(ID, Account, false);
    NewMail()->OnMessage(ID);
    UpdateMarks();
    RefreshMailView();
}

void TMessageForm::DeleteExecute() {
    TMailAccount* Account = FMessage && FidAccount ? GetAccount() : nullptr;
    if (!Account) return;
    // Stopped first, so that a pending timer does not fire for a message that is on its way out.
    ShowBodyTimer->stop();
    const qint64 Deleted = Account->GetSpecialFolders(mftDeletedItems);
    const qint64 From = FMessage->idFolder();
    const QString ID = QString::number(FMessage->idItem());
    // Deleting inside Deleted Items removes the row for good and flags the message \Deleted on the
    // server. From any other folder it is a move there, marked as read.
    if (From == Deleted) {
        ReaderDelete(ID);
        ChangeFlags(*Account, Deleted, ID, QStringLiteral("\\Deleted"), true, false);
        PostToMailWindow(MailFoldersReloadEventType, 0, Deleted);
    } else {
        if (!Deleted) {
            AddLog(QStringLiteral("Reader: no Deleted Items folder for account %1").arg(Account->GetidAccount()));
            return;
        }
        ReaderMove(ID, Deleted, TMailReadMark::Read);
        SeenAndMoveMessages(*Account, From, Deleted, ID);
        // Posted directly instead of through MovedTo, which would set the message's folder to
        // Deleted Items; the search for a neighbour below needs the old one.
        PostToMailWindow(MailFoldersReloadEventType, From, Deleted);
    }
    if (Settings::Mail::ShowNext.Get()) {
        // The neighbour is asked for with the message's folder before the delete.
        FMessage->SetidFolder(From);
        // Works out ViewNext and ViewPrev afresh against the old folder, as the two tests below
        // rely on them. The next message is preferred, then the previous one; with neither, the
        // window closes.
        UpdateCommands();
        if (ViewNext->isEnabled()) return ViewNextExecute(true);
        if (ViewPrev->isEnabled()) return ViewNextExecute(false);
    }
    close();
}

void TMessageForm::ArchiveExecute() {
    TMailAccount* Account = FMessage && FidAccount ? GetAccount() : nullptr;
    if (!Account) return;
    const qint64 Target = SpecialFolder(*Account, mftArchive, true);
    // Stops when the archive folder could not be made or the message is already in it. The move
    // below keeps the read state, unlike the moves to spam and to Deleted Items.
    if (!Target || Target == FMessage->idFolder()) return;
    const QString ID = QString::number(FMessage->idItem());
    ReaderMove(ID, Target, TMailReadMark::Keep);
    MoveMessages(*Account, FMessage->idFolder(), Target, ID);
    MovedTo(Target);
    NewMail()->Delete(ID);
    UpdateCommands();
    RefreshMailView();
}

// Fills the menu with one submenu for each account that has folders of its own to offer. Without a
// database it stays empty.
void TMessageForm::MoveToSMIPopup(QMenu* Menu) {
    Menu->clear();
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    const bool Copy = Menu->property("Copy").toBool();
    // The entries carry folder ids only: the list goes with the build.
    TMailAccountList Accounts(*DB);
    Accounts.LoadAll();
    for (qsizetype I = 0; I < Accounts.Count(); ++I) {
        TMailAccount* Account = Accounts.Get(I);
        if (Account->GetUseGlobalFolders()) continue;
        if (Account->Folders().Count() == 0) Account->LoadFolders();
        QMenu* Sub = Menu->addMenu(MenuCaption(Account->GetName()));
        AddFolderItems(Sub, *Account, 0, Copy);
    }
}

// Calls itself for each folder with children, passing that folder's id as the parent; 0 stands for
// the top level of the account.
void TMessageForm::AddFolderItems(QMenu* Menu, TMailAccount& Account, qint64 idParent, bool Copy) {
    for (qsizetype I = 0; I < Account.Folders().Count(); ++I) {
        TMailFolder* Folder = Account.Folders().Get(I);
        if (idParent == 0) {
            // At the top level a folder with a type of 0 or more is listed even if it has a
            // parent. One with a negative type must have no parent and must not be a Gmail folder.
            if (Folder->GetFolderType() < 0 && (Folder->GetidParent() != 0 || Folder->IsGmailFolder())) continue;
        } else if (Folder->GetidParent() != idParent) {
            continue;
        }
        const qint64 ID = Folder->idItem();
        // Captures the folder's id and not its pointer, since the account list that owns the
        // folder is gone by the time an entry is chosen. The id is looked up again then.
        auto Choose = [this, ID, Copy] {
            Guarded([&] {
                if (Copy) CopyToFolder(ID);
                else MoveToFolder(ID);
            });
        };
        if (Folder->HasChilds()) {
            QMenu* Sub = Menu->addMenu(MenuCaption(Folder->GetName()));
            // A submenu's title only opens it, so a folder with children needs an entry of its own
            // to be chosen as the target. It stands above the line, the children below.
            connect(Sub->addAction(GetLangStr(6684)), &QAction::triggered, this, Choose);
            Sub->addSeparator();
            AddFolderItems(Sub, Account, ID, Copy);
        } else {
            connect(Menu->addAction(MenuCaption(Folder->GetName())), &QAction::triggered, this, Choose);
        }
    }
}

void TMessageForm::MoveToFolder(qint64 idTarget) {
    TMailAccount* Account = FMessage && FidAccount ? GetAccount() : nullptr;
    if (!Account || idTarget == FMessage->idFolder()) return;
    // Looks in the message's own account first. Null means that the folder belongs to another
    // account or no longer exists, and the branch below finds out which.
    TMailFolder* Target = Account->FindFolder(idTarget);
    const QString ID = QString::number(FMessage->idItem());
    const qint64 From = FMessage->idFolder();
    if (!Target) {
        // The menu offers every account's folders: one of another account
        // takes the message as the mail window's move does, with both
        // folders synchronised (no server move across accounts).
        TDatabase* DB = MainDatabase();
        if (!DB) return;
        TMailAccountList Others(*DB);
        Others.LoadAll();
        Others.LoadFolders();
        TMailFolder* Other = Others.FindFolder(idTarget);
        TMailAccount* OtherAccount = Other ? Other->Account() : nullptr;
        if (!OtherAccount) {
            AddLog(QStringLiteral("Reader: folder %1 is gone").arg(idTarget));
            return;
        }
        // Its own server lets the message go: only a whole one can be
        // uploaded to the other.
        if (IsServerFolder(Account, From) && !FMessage->FullLoaded()) {
            AddLog(QStringLiteral("Reader: message %1 is not loaded, not moved").arg(ID));
            return;
        }
        // A move into the other account's Deleted Items marks the message as read, as it does
        // within one account. Other targets keep its state.
        const bool ToDeleted = Other->GetFolderType() == mftDeletedItems;
        ReaderMove(ID, idTarget, ToDeleted ? TMailReadMark::Read : TMailReadMark::Keep);
        if (ToDeleted) FMessage->SetUnread(false);
        SyncFolder(*Account, From);
        SyncFolder(*OtherAccount, idTarget);
        MovedTo(idTarget);
        NewMail()->OnMessage(ID);
        UpdateMarks();
        RefreshMailView();
        return;
    }
    if (Target->GetFolderType() == mftDeletedItems) {
        ReaderMove(ID, idTarget, TMailReadMark::Read);
        SeenAndMoveMessages(*Account, From, idTarget, ID);
        FMessage->SetUnread(false);
    } else {
        ReaderMove(ID, idTarget, TMailReadMark::Keep);
        MoveMessages(*Account, From, idTarget, ID);
        // The filter learns the verdict from the target: true for the account's spam folder, false
        // for others, so dragging a message out of spam by this menu counts as not spam. Moves to
        // Deleted Items say nothing about spam and skip it.
        if (TSpamFilter* Filter = GetSpamFilter())
            Filter->OnMoveMessages(ID, Account, idTarget == Account->GetSpecialFolders(mftSpam));
    }
    MovedTo(idTarget);
    NewMail()->OnMessage(ID);
    UpdateMarks();
    RefreshMailView();
}

// Makes a new message from the open one's full source and returns its id, or 0 when nothing was
// copied. There is no test of FidAccount, so a message without an account can be copied into a
// folder too.
qint64 TMessageForm::CopyToFolder(qint64 idTarget) {
    TDatabase* DB = MainDatabase();
    if (!FMessage || !DB) return 0;
    TMailAccountList Accounts(*DB);
    Accounts.LoadAll();
    TMailFolder* Target = nullptr;
    TMailAccount* TargetAccount = nullptr;
    // The loop stops as soon as Target is found, which leaves TargetAccount on its owner. With the
    // folder in the second of three accounts, I = 1 sets both and the third account is not looked
    // at.
    for (qsizetype I = 0; I < Accounts.Count() && !Target; ++I) {
        TargetAccount = Accounts.Get(I);
        if (TargetAccount->Folders().Count() == 0) TargetAccount->LoadFolders();
        Target = TargetAccount->FindFolder(idTarget);
    }
    if (!Target) {
        AddLog(QStringLiteral("Reader: folder %1 is gone").arg(idTarget));
        return 0;
    }
    // The attachments are put back before the message is written to the stream, so the copy
    // carries them.
    FMessage->LoadAttachmentsToMessage();
    TMemoryStream Stream;
    FMessage->StoreToStream(Stream);
    // Writing left the position at the end; reading from there would find nothing.
    Stream.SetPosition(0);
    TMessageList Copies(*DB);
    TMessage* Copy = Copies.AddNew();
    Copy->LoadFromStream(Stream);
    // The header itself: a message without one reads back a made-up id.
    const QString OriginalID = FMessage->HeaderValue(QStringLiteral("Message-ID")).trimmed();
    // The id and the sender's address are read before Reset, so they do not depend on what it
    // leaves in the message.
    const QString FromAddress = FMessage->GetFromAddress();
    FMessage->Reset();
    Copy->SetidFolder(idTarget);
    Copy->SetidAccount(TargetAccount->GetidAccount());
    // The first store comes before the copy's idItem is used in the new Message-ID and in the
    // upload. The second one below writes the changed header.
    Copies.Store(false);
    // Never taken for the same message; one without a Message-ID gets a
    // whole new one.
    const QString NewID = OriginalID.isEmpty()
                              ? QStringLiteral("<__%1@%2>").arg(Copy->idItem()).arg(DomainOf(FromAddress))
                              : QStringLiteral("<__") + QString(OriginalID).remove(QLatin1Char('<')).remove(QLatin1Char('>')) +
                                    QLatin1Char('>');
    // "<abc@host>" becomes "<__abc@host>", and copying that copy gives "<____abc@host>". Without
    // an original id, item 15 from a sender at host gets "<__15@host>".
    Copy->Msg().Root().SetHeader("Message-ID", NewID.toUtf8());
    Copy->SetModified(true);
    Copy->Store(false, true, false);
    // A copy into a synchronised folder is uploaded there.
    AppendMessage(*TargetAccount, idTarget, Copy->idItem(), false);
    NewMail()->OnMessage(QString::number(Copy->idItem()));
    PostToMailWindow(MailFoldersReloadEventType, 0, idTarget);
    RefreshMailView();
    return Copy->idItem();
}

void TMessageForm::ViewNextExecute(bool Next) {
    if (!FMessage || FidAccount == 0) return;
    // The quick reply's files stay with the message they were meant for.
    SaveQuickReplyDraft();
    // Asked again here, because the list may have changed since the command was enabled. With 0
    // the window keeps its present message.
    const qint64 ID = Neighbour(FMessage->idFolder(), FMessage->idItem(), Next);
    if (!ID) return;
    // LoadMessage is given no id, so the window has to be keyed to the new message before it is
    // called. The mail window's selection follows at the end.
    RekeyMessageWindow(this, QString::number(ID));
    LoadMessage();
    update();
    if (TMailForm* Mail = ActiveMailForm()) Mail->SelectRecord(ID, QString());
}

void TMessageForm::SaveExecute() {
    if (!FMessage || FidAccount == 0) return;
    FMessage->StoreTranslations();
    // Encoded words: the changed message is uploaded to its server folder,
    // where raw 8-bit header bytes would be garbled.
    FMessage->Msg().Root().SetHeader("Subject", EncodeHeaderWords(SubjectEd->text()));
    FMessage->SetModified(true);
    FMessage->Store(false, true, false);
    if (TMailAccount* Account = GetAccount()) AppendMessage(*Account, FMessage->idFolder(), FMessage->idItem(), true);
    PostToMailWindow(MailFoldersReloadEventType, 0, FMessage->idFolder());
    // Compares the field with the subject just stored, so that Save is switched off again until
    // the next edit.
    UpdateCommands();
}

// Builds the template as a separate message, so the open one stays in its folder unchanged.
// Returns the template's id, or 0 without an account or a templates folder.
qint64 TMessageForm::SaveAsTemplateExecute() {
    TMailAccount* Account = FMessage ? GetAccount() : nullptr;
    if (!Account) return 0;
    const qint64 Templates = SpecialFolder(*Account, mftTemplates, true);
    if (!Templates) return 0;
    TMessage* Template = FMessages->AddNew();
    Template->SetCharSet(FMessage->GetCharSet());
    // With the attachments put back: the stored text has none.
    Template->SetSourceText(FMessage->SourceFull());
    const qint64 Before = FMessage->idFolder();
    Template->SetidFolder(Templates);
    Template->SetidAccount(Account->GetidAccount());
    Template->SetMessageStatus(msDraft);
    Template->SetUnread(true);
    // Stored twice, as in CopyToFolder: the Message-ID contains the row's id, so the row comes
    // first. Item 20 from a sender at host gets "<20@host>".
    FMessages->Store(false);
    Template->Msg().Root().SetHeader(
        "Message-ID",
        QStringLiteral("<%1@%2>").arg(Template->idItem()).arg(DomainOf(FMessage->GetFromAddress())).toUtf8());
    Template->SetModified(true);
    Template->Store(false, true, false);
    PostToMailWindow(MailFoldersReloadEventType, Before, Templates);
    // Taken before close(), as the template belongs to this window's own message list and should
    // not be touched after the window has closed.
    const qint64 ID = Template->idItem();
    close();
    return ID;
}

void TMessageForm::NewExecute() {
    // An account id of 0 leaves nothing to write from, which matches the state in which
    // UpdateCommands disables the command.
    const qint64 Account = GetAccountID();
    if (Account) OpenMessageEditor(Account, FidAccNot, 0, 0, rtNone);
}
