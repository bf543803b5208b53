// The mail model's side of the item model's seams, the mail window's and
// the composer's registration points.
#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/utils/EmailAddress.h"
#include "core/settings/ActionLog.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/MessageServerQueue.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>

namespace {

QMutex MessageSeamLock;
TMessageServerQueue MessageSeamQueue;
TSendReadReceiptHook MessageReadReceiptHook;
TOpenMessageEditorHook MessageEditorHook;
TRefreshMessageWindowHook MessageRefreshHook;
// A QPointer turns null by itself when the window is destroyed, so a later post finds no window
// instead of a dangling pointer.
QPointer<QObject> MessageMailWindow;

// Gives null for an item that is not a message. Callers test for that and fall back to 0, an empty
// text or the item's own data.
TMessage* MessageOfItem(TVexaItem& Item) {
    return dynamic_cast<TMessage*>(&Item);
}

// Holds no state of its own: the database comes in with the call or from the message, so one
// shared instance can serve the whole item model.
class TMessageListLoader : public IMailMessageLoader {
public:
    std::unique_ptr<TVexaItemList> NewMessageList(TDB& DB) override { return std::make_unique<TMessageList>(DB); }
    void AddPlaceholder(TVexaItemList& List, qint64 idMessage, const QString& CharSet, TDateTime LastChanged) override {
        // Only a TMessageList can take the row; with another kind of list nothing is added.
        auto* list = dynamic_cast<TMessageList*>(&List);
        if (!list) return;
        TMessage* m = list->AddNew();
        m->SetidItem(idMessage);
        m->SetCharSet(CharSet);
        m->SetSize(1);
        m->SetLastChanged(LastChanged);
        // Cleared last, so that filling in the placeholder does not leave it marked as an edit.
        m->SetModified(false);
    }
    qint64 MessageFolderID(TVexaItem& Message) override {
        const TMessage* m = MessageOfItem(Message);
        return m ? m->idFolder() : 0;
    }
    qint64 MessageAccountID(TVexaItem& Message) override {
        const TMessage* m = MessageOfItem(Message);
        return m ? m->idAccount() : 0;
    }
    QString MessageFolderPath(TVexaItem& Message) override {
        const TMessage* m = MessageOfItem(Message);
        if (!m) return {};
        // The accounts are read afresh on the message's own connection at each call, so a caller
        // with many messages pays for a full load per message.
        TMailAccountList accounts(Message.DB());
        accounts.LoadAll();
        TMailAccount* account = accounts.FindAccount(m->idAccount());
        if (!account) return {};
        account->LoadFolders();
        TMailFolder* folder = account->FindFolder(m->idFolder());
        // A folder that is not found still yields the account part. The pieces are joined without
        // separators, so the folder's path must bring its own: account "Work", path "\Lists\" and
        // name "News" give "\Work\Lists\News".
        if (!folder) return QLatin1Char('\\') + account->GetName();
        return QLatin1Char('\\') + account->GetName() + folder->GetPath() + folder->GetName();
    }
    void SeenAndMoveMessages(TDB& DB, qint64 idAccount, const QList<qint64>& idMessages, qint64 idFromFolder,
                             qint64 idToFolder) override {
        const TMessageServerQueue& q = MessageServerQueue();
        // The two operations are tested separately, because a queue may be installed with just one
        // of them filled.
        if (q.SeenAndMoveMessages) return q.SeenAndMoveMessages(DB, idAccount, idMessages, idFromFolder, idToFolder);
        AddLog(QStringLiteral("Mail: no server queue, %1 message(s) not moved on the server").arg(idMessages.size()));
    }
    void ChangeFlags(TDB& DB, qint64 idAccount, const QList<qint64>& idMessages, const QString& Flag,
                     bool Set) override {
        const TMessageServerQueue& q = MessageServerQueue();
        if (q.ChangeFlags) return q.ChangeFlags(DB, idAccount, idMessages, Flag, Set);
        AddLog(QStringLiteral("Mail: no server queue, flag %1 not changed on the server").arg(Flag));
    }
    // The whole folder id travels in LParam. The result is dropped, so with no mail window the
    // notice is simply lost.
    void PostFolderChanged(qint64 idFolder) override { PostToMailWindow(MailFoldersReloadEventType, 0, idFolder); }
    std::vector<TAccount> AccountsWithFolders(TDB& DB) override {
        std::vector<TAccount> out;
        TMailAccountList accounts(DB);
        accounts.LoadAll();
        for (qsizetype i = 0; i < accounts.Count(); ++i) {
            TMailAccount* a = accounts.Get(i);
            // Folders are loaded per account and must be there before Folders() is walked below.
            a->LoadFolders();
            TAccount acc;
            acc.ID = a->GetidAccount();
            acc.Name = a->GetName();
            for (qsizetype k = 0; k < a->Folders().Count(); ++k) {
                TMailFolder* f = a->Folders().Get(k);
                // A top-level folder gets parent 0; the others carry their parent's id, which is
                // enough to rebuild the tree from the flat list.
                acc.Folders.push_back({f->idItem(), f->GetParentFolder() ? f->GetParentFolder()->idItem() : 0,
                                       f->GetName()});
            }
            out.push_back(std::move(acc));
        }
        return out;
    }
};

} // namespace

// Replaces the queue as a whole: an operation left empty in the new one is switched off even if
// the former queue had it.
void SetMessageServerQueue(TMessageServerQueue Queue) {
    QMutexLocker lock(&MessageSeamLock);
    MessageSeamQueue = std::move(Queue);
}

const TMessageServerQueue& MessageServerQueue() {
    return MessageSeamQueue;
}

void InstallMessageSeams() {
    // A non-message item falls back to its general subject, but has no body to offer and gives an
    // empty text.
    SetMessageTextReaders(
        [](TVexaItem& Item) {
            TMessage* m = MessageOfItem(Item);
            return m ? m->GetSubject() : Item.Subject();
        },
        [](TVexaItem& Item) {
            TMessage* m = MessageOfItem(Item);
            return m ? m->GetBodyText() : QString();
        });
    SetMessageTagsReader([](TVexaItem& Item) { return Item.GetTags(); });
    SetMailMessageLoader(std::make_shared<TMessageListLoader>());
}

bool MessageNoticeTexts(TDB& DB, qint64 idMessage, QString& Sender, QString& Subject, QString& Body) {
    TMessageList list(DB);
    list.Load(QString::number(idMessage));
    // On this path the three output texts keep whatever the caller put in them, so they may be
    // used only after a true result.
    if (list.Count() == 0) return false;
    TMessage* m = list.Get(0);
    Sender = m->GetFrom();
    Subject = m->GetSubject();
    Body = m->GetBodyText();
    return true;
}

// --- mail window -----------------------------------------------------------

QObject* MailWindowHandle() {
    return MessageMailWindow.data();
}

// Only a weak reference is kept; the window's lifetime stays with its owner. Passing null
// unregisters it.
void SetMailWindowHandle(QObject* Window) {
    MessageMailWindow = Window;
}

bool PostToMailWindow(int Type, qint64 WParam, qint64 LParam) {
    QObject* w = MailWindowHandle();
    if (!w) return false;
    // Qt takes ownership of the posted event and deletes it after delivery. Delivery happens
    // later, in the event loop of the window's thread, so true means queued, not handled.
    QCoreApplication::postEvent(w, new TMailWindowEvent(Type, WParam, LParam));
    return true;
}

bool PostMessageReload(qint64 idMessage) {
    // The id is split into its high and low 32 bits, and the receiver has to join them again. Id
    // 4294967301 (2^32 + 5) is sent as WParam 1 and LParam 5. The unsigned casts keep the shift
    // from spreading a sign bit.
    return PostToMailWindow(MailMessageReloadEventType, qint64(quint64(idMessage) >> 32),
                            qint64(quint64(idMessage) & 0xFFFFFFFFu));
}

namespace {
// Whether the lower-cased text of an enabled field of any contact equals
// Address (already lower-cased).
bool ListHoldsAddress(TContactList& List, const QString& Address) {
    // The comparison is for the whole field text, so a field that holds a name together with the
    // address does not match. The caller must pass Address in lower case, since only the field
    // side is converted here.
    const qsizetype fields = List.Fields().EnabledCount();
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TContact& contact = *List.Get(i);
        for (qsizetype f = 0; f < fields; ++f)
            if (contact.GetField(f).toLower() == Address) return true;
    }
    return false;
}
} // namespace

bool IsKnownSender(TDB& DB, const QString& Address) {
    // Anything but a plain address is unknown straight away, without loading any contacts.
    if (!IsPlainEmail(Address)) return false;
    const QString address = Address.toLower();
    // Lists of its own on the caller's connection: the mail threads ask too.
    {
        // The inner block frees this list before the second one is loaded, so both are never in
        // memory together. A match here also spares the second load.
        TContactList contacts(DB);
        contacts.LoadAll();
        if (ListHoldsAddress(contacts, address)) return true;
    }
    TContactList collected(DB, false, true);
    collected.LoadAll();
    return ListHoldsAddress(collected, address);
}

void SetSendReadReceiptHook(TSendReadReceiptHook Hook) {
    MessageReadReceiptHook = std::move(Hook);
}

void SendReadReceipt(TMessage& Message) {
    // The hook is tested first because calling an empty one would throw; the message is then only
    // noted in the log.
    if (MessageReadReceiptHook) return MessageReadReceiptHook(Message);
    AddLog(QStringLiteral("Mail: no mail window, read receipt for message %1 not sent").arg(Message.idItem()));
}

// --- composer ------------------------------------------------------------------

void SetOpenMessageEditorHook(TOpenMessageEditorHook Hook) {
    MessageEditorHook = std::move(Hook);
}

bool OpenMessageEditor(qint64 idAccount, qint64 idAccNot, qint64 idMessage, qint64 idOriginal, TReplyType ReplyType,
                       const QString& Params) {
    // The hook's own answer is passed on, so false can mean either that the composer declined or
    // that none is registered.
    if (MessageEditorHook) return MessageEditorHook(idAccount, idAccNot, idMessage, idOriginal, ReplyType, Params);
    AddLog(QStringLiteral("Mail: no composer registered, message editor not opened"));
    return false;
}

void SetRefreshMessageWindowHook(TRefreshMessageWindowHook Hook) {
    MessageRefreshHook = std::move(Hook);
}

bool RefreshMessageWindow(qint64 idMessage) {
    // As with the editor, false does not tell a missing hook from one that returned false.
    if (MessageRefreshHook) return MessageRefreshHook(idMessage);
    AddLog(QStringLiteral("Mail: no message windows registered, message %1 not refreshed").arg(idMessage));
    return false;
}
