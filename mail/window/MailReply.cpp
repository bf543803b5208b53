// Reply, reply to all, forward and forward as attachment: the message they
// mean, what the user prepared beside it (the quoted selection, the quick
// reply's text, files and security choices) as the composer's parameter
// text, and the wait for bodies not yet downloaded before several messages
// are forwarded as attachments.
#include "mail/window/MailFrm.h"
#include "mail/window/MailBrowser.h"

#include "mail/window/MessageListModel.h"
#include "modules/frames/TagEditFrame.h"

#include "core/db/DB.h"
#include "core/items/Template.h"
#include "core/db/schema/Database.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/HTMLText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/Status.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailThread.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QTextDocumentFragment>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QTreeView>

namespace {

// The object name given here matters beyond lookup: ReplyClick compares the sender's name to
// choose between reply, reply to all and forward, so renaming an action changes what it does.
QAction* NewReplyAction(QObject* Parent, const char* Name, int TextID) {
    auto* a = new QAction(Parent);
    a->setObjectName(QString::fromLatin1(Name));
    SetTag(a, -TextID);
    a->setText(GetLangStr(TextID));
    return a;
}

// One item of a comma text: quoted when it holds a comma or a quote.
QString CommaItem(const QString& Item) {
    // An item without commas or quotes passes through unchanged, so Ident=-1 stays Ident=-1.
    if (!Item.contains(u',') && !Item.contains(u'"')) return Item;
    QString quoted = Item;
    // Inner quotes are doubled before the outer pair is added, so the outer pair itself is not
    // doubled: a,"b" becomes "a,""b""".
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// These tags come back with the script's answer and tell PreviewScriptResult which command to run
// again. They must differ from each other and from 101 and 202, which that method hands to the
// picture code first.
constexpr int ReplyQuoteRequest = 303;
constexpr int ForwardQuoteRequest = 304;
constexpr int QuickReplyQuoteRequest = 305;

} // namespace

void TMailForm::CreateReplyCommands() {
    // The hook captures nothing and looks the form up at each call, so a call made while there is
    // no form does nothing.
    ReplyWithCannedResponseHook = [](qint32 idTemplate) {
        if (TMailForm* form = MailFormInstance()) form->ReplyWithCannedResponse(idTemplate);
    };
    Reply = NewReplyAction(ActionList1, "Reply", 6705);
    ReplyToAll = NewReplyAction(ActionList1, "ReplyToAll", 5476);
    Forward = NewReplyAction(ActionList1, "Forward", 5477);
    ForwardAsAttachment = NewReplyAction(ActionList1, "ForwardAsAttachment", 6711);
    // The shortcuts work while the focus is in the form or one of its children. That context needs
    // the actions to belong to a widget, which is why they are also added to the form below.
    for (QAction* a : {Reply, ReplyToAll, Forward, ForwardAsAttachment}) a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions({Reply, ReplyToAll, Forward, ForwardAsAttachment});
    // Each action passes itself as the sender. ReplyClick reads its type from that object, and a
    // command that has to wait for the web view keeps it for the second run.
    QObject::connect(Reply, &QAction::triggered, this, [this] { ReplyClick(Reply); });
    QObject::connect(ReplyToAll, &QAction::triggered, this, [this] { ReplyClick(ReplyToAll); });
    QObject::connect(Forward, &QAction::triggered, this, [this] { ForwardClick(Forward); });
    QObject::connect(ForwardAsAttachment, &QAction::triggered, this, [this] { ForwardAsAttachmentExecute(); });
    for (QMenu* m : {MessagesPM, MessageMenu}) {
        // On an empty menu this is null, and both inserts then append. Otherwise the four commands
        // and the separator land in front of the old first entry.
        QAction* first = m->actions().value(0);
        m->insertActions(first, {Reply, ReplyToAll, Forward, ForwardAsAttachment});
        m->insertSeparator(first);
    }
}

// Empty values are dropped, and with none left the result is empty rather than a bare prefix.
// Ident "-1" and Text "Hi, Bob" give $$$qr$$$=Ident=-1,"Text=Hi, Bob": the whole name=value pair
// is quoted, not just the value.
QString TMailForm::QuickReplyParams(const QList<QPair<QString, QString>>& Values) {
    QStringList items;
    for (const auto& [name, value] : Values)
        if (!value.isEmpty()) items.append(CommaItem(name + u'=' + value));
    return items.isEmpty() ? QString() : QStringLiteral("$$$qr$$$=") + items.join(u',');
}

// Tag travels with the request and comes back with the answer, so callers must be ready to be left
// now and continued from PreviewScriptResult. A script that is not recognised by the native branch
// is answered with an empty result.
void TMailForm::RunPreviewScript(int Tag, const QString& Script) {
    if (WebViewShown()) {
        RunWebViewScript(Tag, Script);
        return;
    }
    // No script engine behind the views: the page functions the commands
    // ask for are answered natively from the view on screen, later, as a
    // browser's answer comes.
    QTextBrowser* view = HTML2 && HTML2->isVisible() ? HTML2 : static_cast<QTextBrowser*>(HTML);
    QString result;
    if (Script == u"getHTMLOfSelection()") {
        if (view && view->textCursor().hasSelection()) result = view->textCursor().selection().toHtml();
    } else if (Script.startsWith(QLatin1String("showImage("))) {
        // showImage(null) or showImage("source" with \\ and \" escaped).
        QString source;
        // The ten characters of "showImage(" and the closing bracket are cut off, leaving the bare
        // argument.
        const QString arg = Script.mid(10).chopped(1).trimmed();
        if (arg.startsWith(u'"') && arg.endsWith(u'"') && arg.size() >= 2) {
            source = QStringLiteral("");
            for (qsizetype i = 1; i + 1 < arg.size(); ++i) {
                // A backslash is skipped and the character after it is taken as it stands, so
                // "C:\\a" yields C:\a. The bound keeps the closing quote from being taken as an
                // escaped character.
                if (arg[i] == u'\\' && i + 2 < arg.size()) ++i;
                source += arg[i];
            }
        }
        result = NativeShowImage(source);
    } else if (Script.startsWith(QLatin1String("getEl("))) {
        // The six characters of "getEl(" and the closing bracket are cut off: getEl(12, 40) asks
        // for the picture at x 12, y 40. Any other number of parts leaves the result empty.
        const QStringList xy = Script.mid(6).chopped(1).split(u',');
        if (view && xy.size() == 2) result = PreviewPictureAt(view, QPoint(xy[0].trimmed().toInt(), xy[1].trimmed().toInt()));
    }
    // The answer is delivered from the event loop, after the asking command has returned. Calling
    // PreviewScriptResult directly would start the command a second time inside its own first run.
    QPointer<TMailForm> self(this);
    QTimer::singleShot(0, this, [self, Tag, result] {
        if (self) self->PreviewScriptResult(Tag, result);
    });
}

// Second half of the quote step: it stores the answer in FCustomQuote and runs the waiting command
// from its beginning, where TakeQuote now finds the answer instead of asking.
void TMailForm::PreviewScriptResult(int Tag, const QString& Result) {
    if (Tag == 101 || Tag == 202) {
        PreviewPictureScriptResult(Tag, true, Result);
        return;
    }
    // Answers with any other tag are dropped here, so they can't start a reply through the final
    // else below.
    if (Tag != ReplyQuoteRequest && Tag != ForwardQuoteRequest && Tag != QuickReplyQuoteRequest) return;
    // An empty answer is stored as a mark, since an empty FCustomQuote means "not asked yet" to
    // TakeQuote. Without the mark, a message with no selection would be asked about again and
    // again.
    FCustomQuote = Result.isEmpty() ? QStringLiteral("$$$empty$$$") : Result;
    // The sender is taken out of the field before the command runs, so the form does not hold on
    // to it after this answer.
    QObject* sender = FCustomQuoteSender;
    FCustomQuoteSender = nullptr;
    if (Tag == ReplyQuoteRequest) ReplyClick(sender);
    else if (Tag == ForwardQuoteRequest) ForwardClick(sender);
    else QRSendBtnClick(sender);
    // The command may have ended before it reached TakeQuote, for example because no message is
    // focused any more. Clearing here keeps that answer from being quoted in a later reply.
    FCustomQuote.clear();
}

namespace {

// The quote step shared by reply and forward: false when the command ends
// here and runs again with the web view's answer.
bool TakeQuote(TMailForm& F, QObject* Sender, int Request, QList<QPair<QString, QString>>& Values) {
    // With quoting of the selection switched off, the command goes on at once and no CustomQuote
    // is added.
    if (!Settings::Mail::QuoteSelected.Get()) return true;
    QString quote;
    // True means the form could answer by itself, even if the quote is empty; then no script is
    // needed.
    if (F.PreviewSelectionQuote(quote)) {
        if (!quote.isEmpty()) Values.append({QStringLiteral("CustomQuote"), quote});
        return true;
    }
    // First pass: remember who asked, send the question and end the command. The second pass comes
    // with FCustomQuote filled, by text or by the mark, and skips this block.
    if (F.FCustomQuote.isEmpty()) {
        F.FCustomQuoteSender = Sender;
        F.RunPreviewScript(Request, QStringLiteral("getHTMLOfSelection()"));
        return false;
    }
    // The mark means that the view was asked and nothing was selected, so the composer gets no
    // CustomQuote.
    if (F.FCustomQuote != u"$$$empty$$$") Values.append({QStringLiteral("CustomQuote"), F.FCustomQuote});
    F.FCustomQuote.clear();
    return true;
}

} // namespace

// May run twice for one click: when TakeQuote has to ask the web view, the first run ends before
// an editor is opened and PreviewScriptResult calls again with the same sender. What stands before
// that point must therefore bear repeating.
void TMailForm::ReplyClick(QObject* Sender) {
    TMessage* menu = GetMenuMessage();
    MarkFocusedMessageRead(menu ? menu->idItem() : 0);
    // The type follows from the sender's object name. No sender, or a name not listed here, means
    // a plain reply.
    const QString name = Sender ? Sender->objectName() : QString();
    const TReplyType type = name == u"Forward"                                 ? rtForward
                            : name == u"ReplyToAll" || name == u"ReplyAllOMI" ? rtReplyToAll
                                                                               : rtReply;
    TMessage* message = menu ? menu : GetFocusedMessage();
    if (!message) return;
    QList<QPair<QString, QString>> values;
    // The quick reply panel and the selection belong to the focused message. A menu opened on
    // another message gets an editor without them.
    if (!menu || menu == GetFocusedMessage()) {
        if (QuickReplyPnl->isVisible()) {
            values.append({QStringLiteral("Ident"), QStringLiteral("-1")});
            values.append({QStringLiteral("Text"), QuickReplyContent()});
            QStringList files;
            // File names are quoted here and the joined list once more by QuickReplyParams. The
            // files a.txt and b,c.txt become a.txt,"b,c.txt" and then "Files=a.txt,""b,c.txt""",
            // so a reader has to unquote twice.
            for (const QString& f : QRAttachmentNames()) files.append(CommaItem(f));
            values.append({QStringLiteral("Files"), files.join(u',')});
        }
        // The values collected so far are dropped with this return and gathered anew on the second
        // run.
        if (!TakeQuote(*this, Sender, ReplyQuoteRequest, values)) return;
        if (QREncryptMI->isChecked()) values.append({QStringLiteral("Encrypt"), QStringLiteral("1")});
        if (QRSignMI->isChecked()) values.append({QStringLiteral("Sign"), QStringLiteral("1")});
    }
    const qint64 id = message->idItem();
    TMailAccount* account = GetSelectedAccount(false);
    TMailAccount* node = GetSelectedAccount(true);
    // Without a selected account 0 is passed, without a selected node -1.
    OpenMessageEditor(account ? account->GetidAccount() : 0, node ? node->GetidAccount() : -1, id, 0, type,
                      QuickReplyParams(values));
    // The draft lists hold lines that start with the message ID and an equals sign. The sign
    // belongs to the key: "12=" does not match a line of message 123.
    const QString key = QString::number(id) + u'=';
    for (QStringList* drafts : {&QuickReplyDraftSenders(), &QuickReplyDraftTexts(), &QuickReplyDraftAttachments()})
        drafts->removeIf([&](const QString& Line) { return Line.startsWith(key); });
    MessagesVTFocusChanged();
}

// Replying does not ask for a downloaded body, unlike the forward commands. A menu message is
// enough; without one, exactly one row must be selected.
void TMailForm::ReplyUpdate() {
    const bool enabled = GetMenuMessage() ||
                         (GetFocusedMessage() && SelectedRowCount() == 1);
    Reply->setEnabled(enabled);
    ReplyToAll->setEnabled(enabled);
}

// The type is fixed here, so the sender matters only to the quote step, which hands it back for
// the second run. As in ReplyClick, the selection is used only when the focused message is the one
// forwarded.
void TMailForm::ForwardClick(QObject* Sender) {
    TMessage* menu = GetMenuMessage();
    TMessage* message = menu ? menu : GetFocusedMessage();
    if (!message) return;
    QList<QPair<QString, QString>> values;
    if (!menu || menu == GetFocusedMessage())
        if (!TakeQuote(*this, Sender, ForwardQuoteRequest, values)) return;
    TMailAccount* account = GetSelectedAccount(false);
    TMailAccount* node = GetSelectedAccount(true);
    OpenMessageEditor(account ? account->GetidAccount() : 0, node ? node->GetidAccount() : -1, message->idItem(), 0,
                      rtForward, QuickReplyParams(values));
}

// Forwarding needs the whole body, so the command stays off until the message is fully loaded.
void TMailForm::ForwardUpdate() {
    TMessage* menu = GetMenuMessage();
    TMessage* focused = GetFocusedMessage();
    Forward->setEnabled(menu ? menu->FullLoaded()
                             : focused && SelectedRowCount() == 1 &&
                                   focused->FullLoaded());
}

void TMailForm::ForwardAsAttachmentUpdate() {
    TMessage* menu = GetMenuMessage();
    TMessage* focused = GetFocusedMessage();
    const int selected = SelectedRowCount();
    // A single message must be fully loaded, but several rows enable the command unchecked,
    // because ForwardAsAttachmentExecute downloads missing bodies itself.
    ForwardAsAttachment->setEnabled(menu ? menu->FullLoaded()
                                         : (selected == 1 && focused && focused->FullLoaded()) || selected > 1);
}

// Loads the messages from the database on each call, so it sees bodies stored since the last one.
// With no database or no pending messages there is nothing to wait for, and the answer is true.
bool TMailForm::AttachingMessagesLoaded() {
    TDatabase* db = MainDatabase();
    if (!db || FAttachingMessages.isEmpty()) return true;
    TMessageList list(*db);
    list.Load(FAttachingMessages);
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (!list.Get(i)->FullLoaded()) return false;
    return true;
}

void TMailForm::ForwardAsAttachmentExecute() {
    TDatabase* db = MainDatabase();
    if (!db) return;
    TMailAccount* account = GetSelectedAccount(false);
    TMailAccount* node = GetSelectedAccount(true);
    // The IDs are taken before any waiting. The event loop below lets the user change the
    // selection, and the composer should still open for the account chosen at the click.
    const qint64 idAccount = account ? account->GetidAccount() : 0;
    const qint64 idNode = node ? node->GetidAccount() : -1;
    TMessage* menu = GetMenuMessage();
    const int selected = SelectedRowCount();
    // One message opens directly by its ID; the download and the wait below serve two or more.
    if (menu || selected == 1) {
        TMessage* message = menu ? menu : GetFocusedMessage();
        if (message) OpenMessageEditor(idAccount, idNode, message->idItem(), 0, rtForwardAsAttachment);
        return;
    }
    if (selected < 2) return;
    // Kept on the form because AttachingFolderChanged tests it: a filled field means that a
    // forward is in progress.
    FAttachingMessages = GetSelection(false);
    // Cleans up on every way out from here on: offline, cancelled or done. An emptied
    // FAttachingMessages makes later folder notices do nothing.
    struct TDone {
        TMailForm* F;
        ~TDone() {
            F->FAttachingMessages.clear();
            HideStatus();
        }
    } done{this};
    {
        // The inner block frees the loaded list before the wait begins.
        TMessageList list(*db);
        list.Load(FAttachingMessages);
        // Starts as true and is set back by the first missing body, so with everything loaded the
        // wait is skipped.
        FAttachingLoaded = true;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TMessage* m = list.Get(i);
            if (m->FullLoaded()) continue;
            auto* main = ShellMainWindow();
            // Refusing to go online drops the whole command, including the messages that are
            // already loaded.
            if (OfflineMode.load() && !(main && main->CheckOnline(this, false))) return;
            // Set before the body is requested, because AttachingFolderChanged ignores notices
            // while the flag is true.
            FAttachingLoaded = false;
            TMailFolder* folder = FFolderView ? FFolderView->FAccounts.FindFolder(m->idFolder()) : nullptr;
            if (folder && folder->Account()) LoadMessageBody(*folder->Account(), m->idFolder(), m->idItem());
        }
    }
    if (!FAttachingLoaded) {
        ShowStatus(GetLangStr(6664), GetLangStr(6135), true);
        // Quit by the folder notice that finds every body loaded, or by the
        // status's cancel.
        QEventLoop wait;
        QPointer<QEventLoop> guard(&wait);
        FAttachingWait = &wait;
        // Cancelling is noticed by polling, so it takes effect within about 50 milliseconds.
        QTimer cancelWatch;
        QObject::connect(&cancelWatch, &QTimer::timeout, &wait, [&wait] {
            if (StatusCancelled()) wait.quit();
        });
        cancelWatch.start(50);
        // Tested again because a notice may have set the flag before FAttachingWait was in place.
        // Nothing would then quit the loop for it.
        if (!FAttachingLoaded) wait.exec();
        // The loop is a local object, so the pointer must be gone before the function returns.
        FAttachingWait = nullptr;
        // Leaving the loop with bodies still missing means that the user cancelled: the mail
        // threads are stopped and no composer opens.
        if (!FAttachingLoaded) {
            StopMailThreads();
            return;
        }
    }
    // The guard would hide the status only on return, after the composer has been opened.
    HideStatus();
    OpenMessageEditor(idAccount, idNode, 0, 0, rtForwardAsAttachment,
                      QStringLiteral("?attachmessages=") + FAttachingMessages);
}

// Does nothing unless a forward is still missing bodies. The flag is set even when no loop is
// running yet, and ForwardAsAttachmentExecute then skips the loop.
void TMailForm::AttachingFolderChanged() {
    if (FAttachingMessages.isEmpty() || FAttachingLoaded) return;
    FAttachingLoaded = AttachingMessagesLoaded();
    if (FAttachingLoaded && FAttachingWait) FAttachingWait->quit();
}

// ---- Canned responses ------------------------------------------------------------------------

void TMailForm::ReplyWithCannedResponse(qint32 idTemplate) {
    TMessage* message = GetFocusedMessage();
    TDatabase* db = MainDatabase();
    if (!message || !db) return;
    if (IMainWindow* main = ShellMainWindow(); main && !main->Widget()->isActiveWindow()) return;
    // With the quick reply open, the response goes into its editor; otherwise a composer opens
    // further down.
    if (QuickReplyPnl && QuickReplyPnl->isVisible() && QREditEd) {
        if (QuickReplySpl && QuickReplyPnl->height() < QRMinHeight) {
            const int at = QuickReplySpl->indexOf(QuickReplyPnl);
            QList<int> sizes = QuickReplySpl->sizes();
            if (at >= 0 && at < sizes.size()) {
                const int height = QRMinHeight + ScaleByDPI(10);
                // The height gained is taken from the first other part that is larger than it.
                // Going from 60 to 150 needs 90, so a part of 400 shrinks to 310. If none is large
                // enough, the splitter fits the sizes itself.
                const int grow = height - sizes[at];
                sizes[at] = height;
                for (int i = 0; i < sizes.size(); ++i)
                    if (i != at && sizes[i] > grow) {
                        sizes[i] -= grow;
                        break;
                    }
                QuickReplySpl->setSizes(sizes);
                Settings::Layout::MailQuickReplyHeight = height;
            }
        }
        // A throwaway action whose only job is to carry the template ID to the editor's menu
        // handler.
        QAction item;
        item.setProperty("Tag", idTemplate);
        QREditEd->OnCRClick(&item);
        if (QREditEd->isEnabled() && QREditEd->isVisible()) QREditEd->setFocus();
        return;
    }
    // The ID is copied before the read mark, since the message object may be replaced by it;
    // everything after works from the ID or a fresh lookup.
    const qint64 id = message->idItem();
    MarkFocusedMessageRead(0);
    TTemplateList templates(*db);
    templates.Load(ttCannedResponse);
    const TTemplate* response = templates.FindTemplate(idTemplate);
    if (!response) return;
    // The focused message may have been rebuilt by the read mark.
    message = GetFocusedMessage();
    // The message may be gone after the read mark. Both tests then give false and the default
    // format decides.
    const bool encrypted = message && (message->PGPFlags() & (pfEncrypted | pfEncryptedMIME));
    const bool noHTML = message && message->GetBodyHTML().isEmpty();
    // With ReplyFormat set, the answer follows the message: plain for one without an HTML body.
    // Otherwise the default text format decides. An encrypted message is answered in plain text
    // either way.
    const bool plain = Settings::Mail::ReplyFormat.Get() ? (noHTML || encrypted)
                                                         : (Settings::Mail::DefTextFormat.Get() || encrypted);
    const QString html = response->Text().join(QStringLiteral("\r\n"));
    const QString text = plain ? CleanHTMLForView(html, false, true) : html;
    const QString params =
        QuickReplyParams({{QStringLiteral("Ident"), QStringLiteral("-1")}, {QStringLiteral("Text"), text}});
    TMailAccount* account = GetSelectedAccount(false);
    TMailAccount* node = GetSelectedAccount(true);
    // A canned response opened in the composer goes out as a reply to all.
    OpenMessageEditor(account ? account->GetidAccount() : 0, node ? node->GetidAccount() : -1, id, 0, rtReplyToAll,
                      params);
    const QString key = QString::number(id) + u'=';
    for (QStringList* drafts : {&QuickReplyDraftSenders(), &QuickReplyDraftTexts(), &QuickReplyDraftAttachments()})
        drafts->removeIf([&](const QString& Line) { return Line.startsWith(key); });
    MessagesVTFocusChanged();
}
