// The quick reply's text as it is handed to the composer, and the canned
// responses as shortcut actions.

#include "mail/window/MailFrm.h"

#include "core/db/schema/Database.h"
#include "core/platform/FormatText.h"
#include "core/items/Template.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/MainServices.h"

#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/ComposerSeam.h"
#include "mail/window/MessageWindowHooks.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/UserPrompts.h"
#include "core/items/Attachment.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/editor/PasteRichText.h"
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVText.h"
#include "ui/foundation/markup/URLScan.h"
#include "ui/shell/MainWindow.h"
#include "ui/foundation/ImageList.h"
#include "core/settings/Startup.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QApplication>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QAbstractItemView>
#include <QPaintEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QRegularExpression>
#include <QSet>

// Turns white text black and leaves the rest of the tag alone. The pattern needs color as the
// first attribute with double quotes, in any letter case: <font color="#FFFFFF" size=2> becomes
// <FONT color="#000000" size=2>.
QString TMailForm::QuickReplyText(const QString& Text) {
    static const QRegularExpression white(QStringLiteral("<FONT color=\"#ffffff\""),
                                          QRegularExpression::CaseInsensitiveOption);
    QString out = Text;
    out.replace(white, QStringLiteral("<FONT color=\"#000000\""));
    return out;
}

// Brings the owner's shortcut actions in line with the stored responses: the first loop renews or
// deletes the existing actions, the second adds those still without one. The owner is the one
// passed in, else the main form, else this window.
void TMailForm::UpdateCannedShortcuts(QWidget* Owner) {
    TDatabase* db = MainDatabase();
    if (!db) return;
    if (!Owner) Owner = qobject_cast<QWidget*>(MainForm());
    if (!Owner) Owner = this;
    TTemplateList templates(*db);
    templates.Load(ttCannedResponse);
    QSet<qint32> done;
    // actions() gives a list of its own, so removing an action inside the loop does not disturb
    // the walk.
    for (QAction* a : Owner->actions()) {
        // The name's prefix tells these actions from the owner's others, and the Tag property
        // holds the template's id.
        if (!a->objectName().startsWith(QLatin1String("CRAction"))) continue;
        const qint32 id = a->property("Tag").toInt();
        TTemplate* t = templates.FindTemplate(id);
        if (!t) {
            Owner->removeAction(a);
            delete a;
            continue;
        }
        a->setText(t->Name());
        a->setShortcut(ShortCutToKeySequence(t->CannedResponseShortcut()));
        done.insert(id);
    }
    for (qsizetype i = 0; i < templates.Count(); ++i) {
        TTemplate* t = templates.Get(i);
        // Ids renewed in the first loop are skipped, so running this again makes no second action
        // with the same shortcut.
        if (done.contains(t->idTemplate())) continue;
        auto* a = new QAction(t->Name(), Owner);
        a->setObjectName(QStringLiteral("CRAction") + QString::number(t->idTemplate()));
        a->setProperty("Tag", t->idTemplate());
        a->setShortcut(ShortCutToKeySequence(t->CannedResponseShortcut()));
        a->setShortcutContext(Qt::WindowShortcut);
        // The id is captured and not t, because the template list is local to this method while
        // the action lives on.
        const qint32 id = t->idTemplate();
        QObject::connect(a, &QAction::triggered, Owner, [id] {
            // The response may have gone since the action was made.
            TDatabase* db = MainDatabase();
            if (!db) return;
            TTemplateList check(*db);
            check.Load(ttCannedResponse);
            if (check.FindTemplate(id) && ReplyWithCannedResponseHook) ReplyWithCannedResponseHook(id);
        });
        Owner->addAction(a);
    }
}

// Fills the sender box with the identities that can send and picks one: the sender of the
// message's draft, else the address the message was sent to, else the default identity of the
// folder's or the default account, else the first entry.
void TMailForm::FillQuickReplySenders() {
    if (QRReplyCB && QRReplyCB->currentIndex() < 0 && QRReplyCB->count() > 0) QRReplyCB->setCurrentIndex(0);
    if (!QRSenderCB || !FFolderView) return;
    TMailAccountList& accounts = FFolderView->FAccounts;
    TMessage* message = GetFocusedMessage();
    TMailFolder* folder = GetSelectedFolder();
    TMailAccount* folderAccount = folder ? folder->Account() : nullptr;
    // Accounts with ids up to 100 are passed over throughout this method, here as the folder's
    // account too.
    if (folderAccount && folderAccount->GetidAccount() <= 100) folderAccount = nullptr;
    qint64 found = 0;
    if (message) {
        QString wanted;
        // The equals sign ends the id, so the key 12= does not match a line that starts with 123=.
        const QString key = QString::number(message->idItem()) + u'=';
        for (const QString& line : QuickReplyDraftSenders())
            if (line.startsWith(key)) wanted = line.mid(key.size());
        if (wanted.isEmpty()) wanted = message->GetRecipientFull().toLower();
        for (qsizetype i = 0; i < accounts.Count() && !found; ++i) {
            TMailAccount* a = accounts.Get(i);
            // Inside a folder of a known account, only that account's identities are searched for
            // the wanted address.
            if (folderAccount && a != folderAccount) continue;
            if (a->GetidAccount() <= 100) continue;
            found = a->FindIdentityID(wanted);
        }
    }
    TMailAccount* fallback = folderAccount;
    if (!fallback && MainDatabase()) fallback = accounts.FindAccount(GetDefAccountID(*MainDatabase()));
    QString fallbackEmail;
    // The fallback address is needed only when no identity was found for the message.
    if (!found && fallback)
        if (TMailIdentity* d = fallback->GetDefIdentity()) fallbackEmail = d->GetEmail();
    QRSenderCB->clear();
    bool matched = false;
    for (qsizetype i = 0; i < accounts.Count(); ++i) {
        TMailAccount* a = accounts.Get(i);
        // An IMAP account without an Outbox cannot send.
        if (a->GetidAccount() <= 100 || (a->GetInProtocol() == 1 && !a->GetSpecialFolders(mftOutbox))) continue;
        TMailIdentityList& identities = a->GetIdentities();
        for (qsizetype k = 0; k < identities.Count(); ++k) {
            TMailIdentity* identity = identities.Get(k);
            QRSenderCB->addItem(identity->GetFromText().trimmed(), identity->GetEmail());
            QRSenderCB->setItemData(QRSenderCB->count() - 1, identity->GetidIdentity(), Qt::UserRole + 1);
            // A found identity is matched by its id. Otherwise the entry must belong to the
            // fallback account and carry its default identity's address, in any letter case.
            const bool wanted = found ? identity->GetidIdentity() == found
                                      : a == fallback && !fallbackEmail.isEmpty() &&
                                            identity->GetEmail().compare(fallbackEmail, Qt::CaseInsensitive) == 0;
            // The first match is kept, even if a later identity has the same address.
            if (wanted && !matched) {
                QRSenderCB->setCurrentIndex(QRSenderCB->count() - 1);
                matched = true;
            }
        }
    }
    // Reached also when the wanted identity belongs to an account left out above, for example one
    // without an Outbox.
    if (!matched && QRSenderCB->count() > 0) QRSenderCB->setCurrentIndex(0);
    QRSenderCB->setEnabled(QRSenderCB->count() > 1);
}

namespace {

// The tag under which the selection's script is run, so that its answer can be told from those of
// other scripts.
constexpr int QuickReplyQuoteTag = 305;

// One item of the composer's comma text: quoted when it holds a comma or
// a quote.
QString QRCommaItem(const QString& Item) {
    // A plain item goes through unchanged. Otherwise the quotes inside are doubled and the whole
    // is wrapped: a,b becomes "a,b" and 5" disk becomes "5"" disk".
    if (!Item.contains(u',') && !Item.contains(u'"')) return Item;
    QString quoted = Item;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The addresses of an address header, each once, lower-cased.
QStringList AddressesOf(const QString& Text) {
    QStringList out;
    // Letter case is ignored when looking for repeats, and the first spelling found is the one
    // kept.
    for (const TEMailAddressItem& item : ParseEMailAddressList(Text))
        if (!item.Address.isEmpty() && !out.contains(item.Address, Qt::CaseInsensitive)) out << item.Address;
    return out;
}

} // namespace

namespace {

// The owner drawing of the quick reply's two combo boxes.
class TQRComboDelegate : public QStyledItemDelegate {
public:
    TQRComboDelegate(QObject* Parent, bool WithImage) : QStyledItemDelegate(Parent), FWithImage(WithImage) {}
    // Draws the whole item through the form's shared painter. The row number also chooses the
    // picture, so the rows must stay in the order of the pictures.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        TMailForm::QRComboItemPaint(*Painter, Option.rect, Index.row(), Index.data(Qt::DisplayRole).toString(),
                                    (Option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) != 0,
                                    FWithImage);
    }

private:
    bool FWithImage;
};

// The splitter handle above the pane paints itself as the window says.
class TQRSplitterPaint : public QObject {
public:
    // The filter is a child of the form and is deleted with it, so FForm stays valid as long as
    // the filter lives.
    explicit TQRSplitterPaint(TMailForm* Form) : QObject(Form), FForm(Form) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::Paint) return false;
        auto* handle = static_cast<QWidget*>(Watched);
        QPainter p(handle);
        FForm->QuickReplySplPaint(p, handle->rect());
        // True ends the event here; otherwise the handle would paint its own look over this one.
        return true;
    }

private:
    TMailForm* FForm;
};

// Every URL of a drag a local file, else none.
QStringList LocalFiles(const QMimeData& Data) {
    QStringList files;
    if (!Data.hasUrls()) return files;
    for (const QUrl& url : Data.urls()) {
        // One address that is no local file empties the whole result, so a mixed drag is not
        // attached in part.
        if (!url.isLocalFile()) return {};
        files << url.toLocalFile();
    }
    return files;
}

// Drops on the quick reply's editor: local files are attached (never
// opened), the focused message itself is refused, text goes its usual way.
class TQRDropFilter : public QObject {
public:
    explicit TQRDropFilter(TMailForm* Form) : QObject(Form), FForm(Form) {}
    bool eventFilter(QObject*, QEvent* Event) override {
        const QEvent::Type type = Event->type();
        // The cast below holds for just these three types, since the enter and move events are
        // derived from the drop event.
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
        auto* drop = static_cast<QDropEvent*>(Event);
        const QMimeData* data = drop->mimeData();
        if (!data) return false;
        if (data->hasFormat(QLatin1String(MailMessageIdsMimeType))) {
            const QStringList ids = QString::fromLatin1(data->data(QLatin1String(MailMessageIdsMimeType)))
                                        .split(u',', Qt::SkipEmptyParts);
            // Whole ids are compared, so 12 is not found in a drag of 123. The refusal returns
            // true, which keeps the editor from inserting the dragged data itself.
            if (ids.contains(QString::number(FForm->GetFocusedMessageID()))) {
                drop->ignore();
                return true;
            }
        }
        const QStringList files = LocalFiles(*data);
        // Without files the event goes on to the editor, which handles dropped text.
        if (files.isEmpty()) return false;
        // An attachment of the answered message itself is no new file.
        if (FForm->GetFocusedMessageID() != 0 && DragSourceItemID.load() == FForm->GetFocusedMessageID()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // Entering and moving only accept; the files are added at the drop itself.
        // SetQRAttachments replaces the list, so the names already there are passed along in
        // front.
        if (type == QEvent::Drop) FForm->SetQRAttachments(FForm->QRAttachmentNames() + files);
        return true;
    }

private:
    TMailForm* FForm;
};

// The module area's drag events go to the window's drop target.
class TMailAreaDropFilter : public QObject {
public:
    explicit TMailAreaDropFilter(TMailForm* Form) : QObject(Form), FForm(Form) {}
    // The four drag events end here with true, whether the form accepts or ignores them.
    // Everything else reaches the widget as usual.
    bool eventFilter(QObject*, QEvent* Event) override {
        switch (Event->type()) {
        case QEvent::DragEnter:
            FForm->DragEnter(static_cast<QDragEnterEvent*>(Event));
            return true;
        case QEvent::DragMove:
            FForm->DragOver(static_cast<QDragMoveEvent*>(Event));
            return true;
        case QEvent::DragLeave:
            FForm->DragLeave(static_cast<QDragLeaveEvent*>(Event));
            return true;
        case QEvent::Drop:
            FForm->Drop(static_cast<QDropEvent*>(Event));
            return true;
        default:
            return false;
        }
    }

private:
    TMailForm* FForm;
};

} // namespace

// Paints one row, with highlight colours when Hot, and returns the x position at which the text
// starts.
int TMailForm::QRComboItemPaint(QPainter& Painter, const QRect& Rect, int Index, const QString& Text, bool Hot,
                                bool WithImage) {
    const QPalette palette = QApplication::palette();
    Painter.fillRect(Rect, palette.color(Hot ? QPalette::Highlight : QPalette::Base));
    int x = Rect.left() + ScaleByDPI(4);
    if (WithImage) {
        if (TImageList* images = MainImageList(TMainImageList::ButtonsIL)) {
            // Row 0 takes picture 14, row 1 picture 15 and row 2 picture 16, so the reply box's
            // entries must keep their order.
            const QPixmap image = images->Pixmap(14 + Index);
            Painter.drawPixmap(x, Rect.top() + (Rect.height() - images->Height()) / 2, image);
            x += images->Width() + ScaleByDPI(7);
        } else {
            // Without pictures the same kind of gap is left, so the text does not move to the
            // edge.
            x += ScaleByDPI(16 + 7);
        }
    }
    Painter.setPen(palette.color(Hot ? QPalette::HighlightedText : QPalette::WindowText));
    // The height of one line centres the text: in a row 20 high with a line of 14, the text starts
    // 3 below the top.
    const int h = Painter.fontMetrics().boundingRect(QStringLiteral("0")).height();
    Painter.drawText(QRect(x, Rect.top() + (Rect.height() - h) / 2, Rect.right() - x, h),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Text);
    return x;
}

// Builds the pane's controls and joins them to the form. The strip and the editor are set up
// before the last step, because the send button's state depends on what both of them hold.
void TMailForm::InstallQuickReplySend() {
    if (!QRSendPnl || !QRSendBtn) return;
    CreateQRAttachmFrame();
    if (QuickReplySpl && QuickReplySpl->count() > 1) {
        // Lets the pane be dragged down to nothing, which matches the height of 0 that
        // QuickReplySplCanResize gives for a pane that is too low.
        QuickReplySpl->setCollapsible(1, true);
        QuickReplySpl->handle(1)->installEventFilter(new TQRSplitterPaint(this));
        QObject::connect(QuickReplySpl, &QSplitter::splitterMoved, this, [this](int, int) {
            const QList<int> sizes = QuickReplySpl->sizes();
            const int wanted = sizes.value(1);
            const int height = QuickReplySplCanResize(wanted);
            // What the pane may not have goes back to the part above: with sizes 500 and 300 and
            // 240 allowed, they become 560 and 240, and the sum stays the same.
            if (height != wanted) QuickReplySpl->setSizes({sizes.value(0) + wanted - height, height});
        });
    }
    QRReplyCB = new QComboBox(QRSendPnl);
    QRReplyCB->setObjectName(QStringLiteral("QRReplyCB"));
    // The order counts: QRSendBtnClick reads index 1 as reply to all, 2 as forward and anything
    // else as a plain reply.
    for (int text : {6036, 6019, 6020}) QRReplyCB->addItem(GetLangStr(text));
    QRReplyCB->setCurrentIndex(0);
    if (auto* box = qobject_cast<QBoxLayout*>(QRSendPnl->layout())) box->insertWidget(0, QRReplyCB);
    QRReplyCB->setItemDelegate(new TQRComboDelegate(QRReplyCB, true));
    if (QRSenderCB) QRSenderCB->setItemDelegate(new TQRComboDelegate(QRSenderCB, false));
    FrameComboBoxes();
    SetupQuickReplyEditor();
    InstallAreaDropTarget();
    QRSendBtn->setText(GetLangStr(6039));
    QObject::connect(QRSendBtn, &QToolButton::clicked, this, [this] { QRSendBtnClick(QRSendBtn); });
    QRUpdateSendBtn();
}

// Prepares the editor: its margins, hint and wrapping, the drop filter, and a single way for all
// pastes by key or action.
void TMailForm::SetupQuickReplyEditor() {
    if (!QREditEd) return;
    QTextEdit* edit = QREditEd->RichViewEdit();
    QREditEd->RichViewEdit()->SetMargins(12, 12, 8, 8);
    // The answer is always a text of many lines, however low the pane is.
    QREditEd->IsNotesTEF = true;
    QREditEd->OnlyInternetLink = true;
    QREditEd->SetCapitalizeable(true);
    QREditEd->SetTextHint(GetLangStr(6150));
    QREditEd->SetText(QString());
    edit->setLineWrapMode(QTextEdit::WidgetWidth);
    // Installed on the viewport, since that is the widget of a text edit which receives the drag
    // events.
    edit->viewport()->installEventFilter(new TQRDropFilter(this));
    // Every paste goes through the program's rich-text paste; the field's
    // own is never used here.
    QREditEd->FOnKeyDown = [this](QKeyEvent* Event) {
        // Shift+Insert is tested by itself, so that it counts as a paste even where the platform's
        // own paste keys leave it out. Returning true uses the key up.
        const bool shiftInsert = Event->key() == Qt::Key_Insert && Event->modifiers() == Qt::ShiftModifier;
        if (!Event->matches(QKeySequence::Paste) && !shiftInsert) return false;
        QREditEdPaste(false);
        return true;
    };
    for (QAction* a : {QREditEd->Paste, QREditEd->PastePlain}) {
        if (!a) continue;
        // Removes every receiver of the action's signal first; otherwise one command would paste
        // twice, once by the field and once here.
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        const bool plain = a == QREditEd->PastePlain;
        QObject::connect(a, &QAction::triggered, this, [this, plain] { QREditEdPaste(plain); });
    }
    QObject::connect(edit, &QTextEdit::textChanged, this, [this] {
        // A draft put back while a message is shown (with the editor's
        // updates off) is no typing: the button stays as the showing set it.
        if (QREditEd->RichViewEdit()->updatesEnabled()) QRUpdateSendBtn();
    });
}

// ---- The module area as a drop target ----

namespace {

// A drag the quick-reply pane may take: files, a message focused, and no
// attachment of that message itself.
bool QuickReplyTakes(TMailForm& Form, const QMimeData* Data) {
    if (!Data || !Form.QuickReplyPnl || !Form.QuickReplyPnl->isVisible()) return false;
    const qint64 focused = Form.GetFocusedMessageID();
    // Focused id 0 means there is no message to answer, and a drag that started from the focused
    // message is turned down.
    if (focused == 0 || DragSourceItemID.load() == focused) return false;
    return !LocalFiles(*Data).isEmpty();
}

// Pos is in Target's coordinates. It goes through screen coordinates into those of MessagePan, and
// the pane's rectangle is taken in the same ones, so the two can be compared.
bool InsideQuickReply(TMailForm& Form, QObject* Target, const QPoint& Pos) {
    auto* widget = qobject_cast<QWidget*>(Target);
    if (!widget || !Form.MessagePan || !Form.QuickReplyPnl) return false;
    // Tested where the pane lies in the preview.
    const QPoint inPreview = Form.MessagePan->mapFromGlobal(widget->mapToGlobal(Pos));
    const QRect pane(Form.QuickReplyPnl->mapTo(Form.MessagePan, QPoint(0, 0)), Form.QuickReplyPnl->size());
    return pane.contains(inPreview);
}

} // namespace

void TMailForm::InstallAreaDropTarget() {
    if (!FBody) return;
    // The filter sees drag events only on a widget that accepts drops.
    FBody->setAcceptDrops(true);
    FBody->installEventFilter(new TMailAreaDropFilter(this));
}

void TMailForm::DragEnter(QDragEnterEvent* Event) {
    // Kept just for the time of the drag, since the data belongs to the drag; DragLeave and Drop
    // set it back to null.
    FDataObj = Event->mimeData();
    // The position is not tested yet. A drag refused on entering would get no move events, so
    // entering outside the pane must be accepted for the drag to reach it.
    if (!QuickReplyTakes(*this, FDataObj)) {
        Event->ignore();
        return;
    }
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
}

void TMailForm::DragOver(QDragMoveEvent* Event) {
    AcceptQuickReplyDrop(*Event);
}

// Accepts a copy of what the quick-reply pane takes over the pane itself,
// ignores anything else; true when accepted.
bool TMailForm::AcceptQuickReplyDrop(QDropEvent& Event) {
    // The filter sits on FBody, so the position counts from there. DragOver and Drop both decide
    // here, and the drop is tested again by itself.
    const QPoint pos = Event.position().toPoint();
    if (!QuickReplyTakes(*this, Event.mimeData()) || !InsideQuickReply(*this, FBody, pos)) {
        Event.ignore();
        return false;
    }
    Event.setDropAction(Qt::CopyAction);
    Event.accept();
    return true;
}

void TMailForm::DragLeave(QDragLeaveEvent* Event) {
    FDataObj = nullptr;
    Event->accept();
}

void TMailForm::Drop(QDropEvent* Event) {
    FDataObj = nullptr;
    if (!AcceptQuickReplyDrop(*Event)) return;
    // Files only: attached, never opened.
    SetQRAttachments(QRAttachmentNames() + LocalFiles(*Event->mimeData()));
}

void TMailForm::QREditEdPaste(bool Plain) {
    if (!QREditEd) return;
    TRichViewEdit* edit = QREditEd->RichViewEdit();
    if (edit->isReadOnly()) return;
    // Pasted without formatting when the plain command asks for it or when the editor is in text
    // mode.
    PasteRichText(*edit, Plain || QREditEd->TextMode, nullptr);
    edit->ensureCursorVisible();
}

QString TMailForm::QuickReplyContent() const {
    // An editor holding only white space gives an empty string, so markup without words is not
    // taken for an answer.
    if (!QREditEd || QuickReplyIsBlank()) return QString();
    return QREditEd->GetText();
}

bool TMailForm::QuickReplyIsBlank() const {
    return !QREditEd || QREditEd->RichViewEdit()->toPlainText().trimmed().isEmpty();
}

// Puts a draft, or nothing, into the editor. The text-changed handler ignores changes made while
// updates are off, so a caller that wants the send button to follow must call QRUpdateSendBtn
// afterwards.
void TMailForm::LoadQuickReplyEditor(const QString& Draft, bool TextView) {
    if (!QREditEd) return;
    QTextEdit* edit = QREditEd->RichViewEdit();
    edit->setUpdatesEnabled(false);
    QREditEd->TextMode = TextView;
    if (TextView) {
        // Text mode empties the field and then moves in content read as plain text in the editor's
        // own style, so markup characters in the draft stay as written.
        QREditEd->SetText(QString());
        TRichViewEdit* engine = QREditEd->RichViewEdit();
        TRVContent content;
        content.Style = engine->Style();
        RVLoadText(Draft, content, 0, 0);
        engine->RVData().FromContent(std::move(content));
        // A plain-text draft read back gets its addresses as links again.
        ScanURLs(edit->document(),
                 [](const QTextCharFormat& Style, bool) {
                     QTextCharFormat f = Style;
                     f.setFontUnderline(true);
                     return f;
                 },
                 false);
    } else {
        QREditEd->SetText(Draft);
    }
    edit->setLineWrapMode(QTextEdit::WidgetWidth);
    edit->setUpdatesEnabled(true);
}

void TMailForm::QRUpdateSendBtn() {
    // A file alone is enough to send, and so is text alone.
    if (QRSendBtn) QRSendBtn->setEnabled(!QuickReplyIsBlank() || !QRAttachmentNames().isEmpty());
}

// Sends the answer in up to two passes. A click gathers the values, asks its questions and
// finishes at once, unless the selection must come from the web view: then the send is put aside,
// and a second call with FCustomQuote filled completes it.
void TMailForm::QRSendBtnClick(QObject* Sender) {
    // Second entry: the web view's selection for a send that waited for it.
    if (!FCustomQuote.isEmpty()) {
        // Taken and cleared before anything else, so that the next click starts a new send and is
        // not read as an answer.
        const QString quote = FCustomQuote;
        FCustomQuote.clear();
        // Id 0 means that no send is waiting, and the late answer is dropped.
        if (FQRSendID == 0) return;
        const qint64 id = FQRSendID;
        QString params = FQRSendParams;
        // The marker stands for an empty selection. A quote is also left out when another message
        // has been shown meanwhile, but the send itself still goes on for the stored id.
        if (quote != u"$$$empty$$$" && LastShownMessageID == id) {
            const QString item = QRCommaItem(QStringLiteral("CustomQuote=") + quote);
            // The quote joins the ready parameters as one more comma item, and the prefix is
            // needed only when there are none yet. The item is quoted as a whole: CustomQuote=a,b
            // goes in as "CustomQuote=a,b".
            params = params.isEmpty() ? QStringLiteral("$$$qr$$$=") + item : params + u',' + item;
        }
        const qint64 account = FQRSendAccount, accNot = FQRSendAccNot;
        const int kind = FQRSendReply;
        // Cleared before the composer is called, so the same waiting send cannot be finished
        // twice.
        FQRSendID = 0;
        FQRSendParams.clear();
        QRSendFinish(id, account, accNot, kind == 1 ? rtReplyToAll : kind == 2 ? rtForward : rtReply, params);
        return;
    }
    TMessage* message = GetFocusedMessage();
    if (!message || !QRReplyCB) return;
    const qint64 id = message->idItem();
    TMailFolder* folder = GetSelectedFolder();
    TMailAccount* folderAccount = folder ? folder->Account() : nullptr;
    const qint64 accNot = folderAccount ? folderAccount->GetidAccount() : -1;
    // The role under which FillQuickReplySenders stored the identity's id; with no sender box or
    // entry it is 0.
    const qint64 idIdentity = QRSenderCB ? QRSenderCB->currentData(Qt::UserRole + 1).toLongLong() : 0;
    TMailAccount* identityAccount = nullptr;
    QString identityEmail;
    // Looks for the account that owns the chosen identity. It may differ from the folder's
    // account, which is passed on separately as accNot.
    if (FFolderView)
        for (qsizetype i = 0; i < FFolderView->FAccounts.Count() && !identityAccount; ++i) {
            TMailAccount* a = FFolderView->FAccounts.Get(i);
            if (a->GetidAccount() <= 100) continue;
            TMailIdentityList& identities = a->GetIdentities();
            for (qsizetype k = 0; k < identities.Count(); ++k)
                if (identities.Get(k)->GetidIdentity() == idIdentity) {
                    identityAccount = a;
                    identityEmail = identities.Get(k)->GetEmail();
                }
        }
    const int kind = QRReplyCB->currentIndex();
    const TReplyType replyType = kind == 1 ? rtReplyToAll : kind == 2 ? rtForward : rtReply;
    const QString text = QuickReplyContent();
    QStringList files;
    // Each name is quoted by itself before joining, so a comma inside a file name does not split
    // it into two files.
    for (const QString& f : QRAttachmentNames()) files.append(QRCommaItem(f));
    QList<QPair<QString, QString>> values{{QStringLiteral("Ident"), QString::number(idIdentity)},
                                          {QStringLiteral("Text"), QuickReplyText(text)},
                                          {QStringLiteral("Files"), files.join(u',')}};
    TDatabase* db = MainDatabase();

    if (QREncryptMI && QREncryptMI->isChecked() && db) {
        // The Reply-To list stands for the sender unless it only repeats it.
        const QString from = message->GetFromAddress();
        QStringList to = AddressesOf(message->HeaderValue(QStringLiteral("Reply-To")));
        // With no Reply-To, or with one that only repeats the sender in other letter case, the
        // From address itself is used; two or more addresses are kept as they are.
        if (to.isEmpty() || (to.size() == 1 && to.first().compare(from, Qt::CaseInsensitive) == 0)) to = QStringList{from};
        QStringList missing;
        for (const QString& address : to + AddressesOf(message->GetCC()) + AddressesOf(message->GetBCC()))
            if (!address.isEmpty() && MessageWindows::FindPGPPublicKey(*db, address).isEmpty() &&
                !missing.contains(address, Qt::CaseInsensitive))
                missing << address;
        if (!missing.isEmpty()) {
            // OK opens the key window and ends this send with the text still in the pane. Any
            // other answer goes on without encryption.
            if (ShowMessageBoxOwned(this, Format(GetLangStr(6246), {missing.join(QStringLiteral(", "))}), GetLangStr(81),
                                    MB_OKCANCEL | MB_ICONWARNING) == IDOK) {
                MessageWindows::ShowPGPKeysForm();
                return;
            }
            QREncryptMI->setChecked(false);
        }
    }
    // The signing key is looked up by the chosen identity's address, and the question works like
    // the one for encryption.
    if (QRSignMI && QRSignMI->isChecked() && db && MessageWindows::FindPGPSigningKey(*db, identityEmail).isEmpty()) {
        if (ShowMessageBoxOwned(this, Format(GetLangStr(6247), {identityEmail}), GetLangStr(81),
                                MB_OKCANCEL | MB_ICONWARNING) == IDOK) {
            MessageWindows::ShowPGPKeysForm();
            return;
        }
        QRSignMI->setChecked(false);
    }
    // Asked only when no file is attached.
    if (Settings::Mail::CheckForMissingAttachments.Get() && files.isEmpty()) {
        QStringList words = Settings::Mail::MailAttachmentsKeywords.Get();
        // The composer's own default list when none is set.
        if (words.isEmpty())
            words = {QStringLiteral("file"), QStringLiteral("attach"), QStringLiteral("CV"),
                     QStringLiteral("application letter")};
        const QString upper = text.toUpper();
        for (const QString& word : words) {
            // Letter case is ignored and parts of words count, so file is also found in profile.
            if (word.isEmpty() || !upper.contains(word.toUpper())) continue;
            if (ShowMessageBoxOwned(this, GetLangStr(6096), GetLangStr(81), MB_YESNO | MB_ICONWARNING) != IDYES)
                return;
            // One question is enough, however many of the words occur.
            break;
        }
    }
    // From here on the send goes ahead. The questions that can end it all lie above, so the button
    // is still enabled after a refusal. It is repainted at once because the work that follows may
    // hold up normal painting.
    QRSendBtn->setEnabled(false);
    QRSendBtn->repaint();
    // Read only now, because the questions above may have unchecked either entry.
    if (QREncryptMI && QREncryptMI->isChecked()) values.append({QStringLiteral("Encrypt"), QStringLiteral("1")});
    if (QRSignMI && QRSignMI->isChecked()) values.append({QStringLiteral("Sign"), QStringLiteral("1")});

    // Despite the name this is the id of the identity's account; the identity's own id travels as
    // Ident.
    const qint64 identityID = identityAccount ? identityAccount->GetidAccount() : 0;
    // The selection is quoted only if the preview still shows the message being answered.
    if (Settings::Mail::QuoteSelected.Get() && LastShownMessageID == id) {
        QString quote;
        // False means that the page has to be asked and nothing can be quoted yet.
        if (!PreviewSelectionQuote(quote)) {
            // The web view answers later; the send goes on from there.
            FQRSendID = id;
            // The send's values are kept in fields, because the focused message or the boxes may
            // change before the answer comes.
            FQRSendAccount = identityID;
            FQRSendAccNot = accNot;
            FQRSendReply = kind;
            FQRSendParams = QuickReplyParams(values);
            FCustomQuoteSender = Sender;
            RunPreviewScript(QuickReplyQuoteTag, QStringLiteral("getHTMLOfSelection()"));
            return;
        }
        if (!quote.isEmpty()) values.append({QStringLiteral("CustomQuote"), quote});
    }
    QRSendFinish(id, identityID, accNot, replyType, QuickReplyParams(values));
}

// The common end of both passes: hands the answer to the composer and, if that did not fail, drops
// the message's drafts and empties the pane.
void TMailForm::QRSendFinish(qint64 ID, qint64 IdentityAccount, qint64 AccNot, int ReplyType,
                             const QString& Params) {
    const qint64 id = ID;
    // Reset right before the call, since a mark left by an earlier send would be read as a failure
    // of this one.
    MessageWindows::QuickSendFailed = false;
    OpenMessageEditor(IdentityAccount, AccNot, id, 0, TReplyType(ReplyType), Params);
    const bool stillFocused = GetFocusedMessageID() == id;
    // After a failure the text, files and drafts stay, so that the user can try again. The button
    // is enabled only if this message is still focused.
    if (MessageWindows::QuickSendFailed) {
        if (stillFocused) QRSendBtn->setEnabled(true);
        return;
    }
    const QString key = QString::number(id) + u'=';
    // The three lists keep one line per message under the same key, so they are cleared together.
    for (QStringList* drafts : {&QuickReplyDraftSenders(), &QuickReplyDraftTexts(), &QuickReplyDraftAttachments()})
        drafts->removeIf([&](const QString& Line) { return Line.startsWith(key); });
    // With another message focused, the pane is that message's and must not be emptied.
    if (!stillFocused) return;
    SetQRAttachments({});
    LoadQuickReplyEditor(QString(), QREditEd && QREditEd->TextMode);
    // Needed because loading the editor leaves the button as it was.
    QRUpdateSendBtn();
    if (ReplyType != rtForward) MessagesVT->setFocus();
}

// ---- The attachment strip ----

void TMailForm::CreateQRAttachmFrame() {
    // Made once; later calls return at once, so SetQRAttachments may call this freely.
    if (QRAttachmFrame || !QuickReplyPnl) return;
    QRAttachmFrame = new TAttachmFilesFrame(QuickReplyPnl);
    QRAttachmFrame->setObjectName(QStringLiteral("QRAttachmFrame"));
    for (QAction* a : {QRAttachmFrame->ManagerAction, QRAttachmFrame->SaveAsAction, QRAttachmFrame->HideAction})
        if (a) a->setVisible(false);
    QFont font = QRAttachmFrame->font();
    const qreal size = QApplication::font().pointSizeF();
    // Follows the application's font up to 12 points. A font set in pixels reports a negative
    // point size, and then the strip keeps its own.
    if (size > 0) font.setPointSizeF(std::min<qreal>(size, 12));
    QRAttachmFrame->setFont(font);
    QRAttachmFrame->setMaximumHeight(ScaleByDPI(90));
    QRAttachmFrame->setVisible(false);
    // Runs when the strip's files change: the strip shows only while it holds some, and the send
    // button follows.
    QRAttachmFrame->FOnDataChange = [this] {
        QRAttachmFrame->setVisible(!QRAttachmentNames().isEmpty());
        QRUpdateSendBtn();
    };
    if (auto* box = qobject_cast<QBoxLayout*>(QuickReplyPnl->layout()))
        box->insertWidget(std::max(0, box->indexOf(QRSendPnl)), QRAttachmFrame);
    // The preview's own attachment views are looked up among the window's
    // children in order: the pane goes after them, so that the strip is
    // never taken for the message's list.
    QuickReplyPnl->raise();
}

namespace {

// The strip's holder: a message that is never stored, so that the files
// stay links to where they are.
TMessage* QRDraftHolder(std::unique_ptr<TMessageList>& List) {
    // Made on first use and kept in the caller's pointer, so later calls get the same message. The
    // list owns it; null comes back when there is no database.
    if (!List) {
        TDatabase* db = MainDatabase();
        if (!db) return nullptr;
        List = std::make_unique<TMessageList>(*db);
        List->SetAssumeNotStored(true);
        List->AddNew();
    }
    return List->Count() > 0 ? List->Get(0) : nullptr;
}

} // namespace

QStringList TMailForm::QRAttachmentNames() {
    QStringList names;
    // Before the holder exists the strip has no files of its own, so the result is empty.
    if (!QRAttachmFrame || !FQRDraftMessages) return names;
    if (TAttachmentList* list = QRAttachmFrame->GetAttachments())
        for (qsizetype i = 0; i < list->Count(); ++i) names << list->Get(i)->FileName();
    return names;
}

// Replaces the strip's whole content with Files; an empty list clears it. To add files, callers
// pass the present names along with the new ones.
void TMailForm::SetQRAttachments(const QStringList& Files) {
    if (!QRAttachmFrame) CreateQRAttachmFrame();
    if (!QRAttachmFrame) return;
    TMessage* holder = QRDraftHolder(FQRDraftMessages);
    if (!holder) return;
    // Emptied and loaded again before adding, so files of the message answered before do not stay
    // in the strip.
    holder->GetAttachments().Clear();
    QRAttachmFrame->Load(*holder, false, false);
    // Files only: whatever the names are, they are attached, never opened.
    if (!Files.isEmpty()) QRAttachmFrame->AddFiles(Files, 1, false);
    QRAttachmFrame->setVisible(!QRAttachmentNames().isEmpty());
    QRUpdateSendBtn();
}

// ---- Drafts ----

void TMailForm::SaveQuickReplyDraft() {
    // Keeps the pane's content for the message last shown, not the focused one, so it must run
    // before another message takes its place. A hidden pane changes no draft.
    if (!QuickReplyPnl || LastShownMessageID == 0 || QuickReplyPnl->isHidden()) return;
    const QString key = QString::number(LastShownMessageID) + u'=';
    const QString text = QuickReplyContent();
    const bool empty = QuickReplyIsBlank();
    const QStringList files = QRAttachmentNames();
    const QString sender = QRSenderCB ? QRSenderCB->currentText() : QString();
    // Replaces the message's line, so there is never more than one per list; without Keep the old
    // line is just removed.
    const auto put = [&](QStringList& Drafts, const QString& Value, bool Keep) {
        Drafts.removeIf([&](const QString& Line) { return Line.startsWith(key); });
        if (Keep) Drafts.append(key + Value);
    };
    // An untouched pane leaves no draft behind.
    const bool keep = !empty || !files.isEmpty();
    // With files but no text an empty text is stored, so a kept draft has its line in all three
    // lists.
    put(QuickReplyDraftTexts(), empty ? QString() : text, keep);
    // Joined by a character that Windows does not allow in file names, so the list can be split
    // again.
    put(QuickReplyDraftAttachments(), files.join(u'|'), keep);
    // The name as the box shows it, which FillQuickReplySenders uses as the wanted sender when the
    // message is shown again.
    put(QuickReplyDraftSenders(), sender, keep);
}

// ---- The splitter ----

int TMailForm::QuickReplySplCanResize(int NewHeight) {
    // Gives the height the pane may have for the wanted one, and stores it as the setting on every
    // call.
    int limit = NewHeight;
    if (MessagePan && MsgTextPnl && QuickReplySpl) {
        const int top = MsgTextPnl->mapTo(MessagePan, QPoint(0, 0)).y();
        // Leaves the message text a strip of 110 scaled units: with a preview 800 high, the text
        // starting at 100 and a handle of 5, the pane may take 585.
        limit = MessagePan->contentsRect().height() - top - QuickReplySpl->handleWidth() - ScaleByDPI(110);
    }
    int height = std::min(NewHeight, std::max(0, limit));
    // Too low to be used means closed: any height under QRMinHeight becomes 0.
    if (height < QRMinHeight) height = 0;
    Settings::Layout::MailQuickReplyHeight = height;
    return height;
}

void TMailForm::QuickReplySplPaint(QPainter& Painter, const QRect& Rect) {
    const QPalette& p = QuickReplySpl ? QuickReplySpl->palette() : QApplication::palette();
    Painter.fillRect(Rect, p.color(QPalette::Window));
    Painter.setPen(p.color(QPalette::Mid));
    Painter.drawLine(Rect.topLeft(), Rect.topRight());
}

// ---- The new-message command ----

void TMailForm::AddBtnClick() {
    TMailAccount* node = GetSelectedAccount(true);
    TDatabase* db = MainDatabase();
    if (!node || !db) return;
    // An accNot of -1 stands for no folder account, and it stays so for all inboxes.
    qint64 account = 0, accNot = -1;
    if (node->GetidAccount() == 2) {
        // All inboxes: the default account writes.
        account = GetDefAccountID(*db);
    } else {
        TMailAccount* current = GetSelectedAccount(false);
        account = current ? current->GetidAccount() : 0;
        TMailFolder* folder = GetSelectedFolder();
        if (folder && folder->Account()) accNot = folder->Account()->GetidAccount();
    }
    OpenMessageEditor(account, accNot, 0, 0, rtNone);
}

void TMailForm::AddUpdate() {
    if (!NewMessageAction) return;
    // Without an account to write from the command would open nothing.
    TDatabase* db = MainDatabase();
    // Asks for the same node and database as AddBtnClick, and for a default account as well.
    NewMessageAction->setEnabled(GetSelectedAccount(true) != nullptr && db && GetDefAccountID(*db) != 0);
}
