// The preview pane of the mail window: its controls, and the one operation
// that fills it with the focused message (header strip, subject, body in the
// HTML or the text view, attachments, bars and the quick reply).

#include "mail/window/MailFrm.h"
#include "mail/window/AttachmentRegistry.h"
#include "mail/window/MailBrowser.h"
#include "ui/foundation/WebView.h"
#include "mail/window/MailHTML.h"
#include "mail/window/MessageWindowHooks.h"
#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UIValues.h"
#include "core/web/AzureTranslate.h"
#include "core/web/HTMLTextPieces.h"
#include "core/utils/HTMLText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/MailAccountOps.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentsFrame.h"
#include "ui/foundation/ControlHelpers.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/markup/URLScan.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QBoxLayout>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

// The value of "id=value" for Key in List, empty without one.
QString DraftValue(const QStringList& List, qint64 ID) {
    // The "=" is part of the key, so id 12 looks for "12=" and does not stop at a line for 123.
    const QString key = QString::number(ID) + u'=';
    // The first matching line wins. Later "=" signs stay in the value, as the cut is made right
    // after the key: "12=a=b" gives "a=b".
    for (const QString& line : List)
        if (line.startsWith(key)) return line.mid(key.size());
    return {};
}

// The folder kinds where the pane offers neither a quick reply nor a translation.
bool IsOutgoingOrSpecial(int Kind) {
    return Kind == mftOutbox || Kind == mftSentItems || Kind == mftDeletedItems || Kind == mftDrafts ||
           Kind == mftTemplates || Kind == mftSpam;
}

// ShowFocusedMessage skips the remote image check for these kinds, so their pictures load without
// the blocked images bar.
bool IsDraftKind(int Kind) { return Kind == mftDrafts || Kind == mftTemplates; }

// Height is given before DPI scaling. With 0 no height is fixed and the strip takes what its
// layout gives it. Parent owns the strip.
QWidget* NewStrip(QWidget* Parent, const char* Name, int Height) {
    auto* w = new QWidget(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    if (Height > 0) w->setFixedHeight(ScaleByDPI(Height));
    return w;
}

// Header1PB: the sender picture, painted by the window.
class THeaderPaintBox : public QWidget {
public:
    // The form is held by reference and not owned, so it has to outlive the box. The box is a
    // child of the form's header strip.
    THeaderPaintBox(TMailForm& Form, QWidget* Parent) : QWidget(Parent), FForm(Form) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        FForm.Header1PBPaint(p);
    }

private:
    TMailForm& FForm;
};

// Header1Pan: the address rows, placed by hand; every resize lays them out.
class THeaderRowsPanel : public QWidget {
public:
    THeaderRowsPanel(TMailForm& Form, QWidget* Parent) : QWidget(Parent), FForm(Form) {}

protected:
    // The layout detaches the event while it sets the strip's height.
    void resizeEvent(QResizeEvent* Event) override {
        QWidget::resizeEvent(Event);
        // A property that was not set reads as false, so resizes lay out the rows until the layout
        // sets the mark. Without the mark, the height set by HeaderPanResize would bring control
        // back here in the middle of its own work.
        if (!property("ResizeDetached").toBool()) FForm.HeaderPanResize(this);
    }

private:
    TMailForm& FForm;
};

} // namespace

// Milliseconds of a monotonic clock, not the time of day. The values are good for differences
// only, as in the 500 ms test of ShowFocusedMessage.
qint64 MailTickCount() { return QDeadlineTimer::current().deadline(); }

// Unsent quick reply texts as "id=text" lines, keyed by message id. The list is made on first use,
// is shared by the whole process and is handed out by reference, so callers change it in place.
QStringList& QuickReplyDraftTexts() {
    static QStringList list;
    return list;
}
// Same "id=value" form; here the value is a list of files joined by "|", which ResetQuickReply
// splits again.
QStringList& QuickReplyDraftAttachments() {
    static QStringList list;
    return list;
}
QStringList& QuickReplyDraftSenders() {
    static QStringList list;
    return list;
}

// ---- Controls ------------------------------------------------------------------------------

void TMailForm::CreatePreviewComponents() {
    // The cast is unchecked: MessagePan must already have its vertical box layout, and the panels
    // named below must exist when this method runs.
    auto* msg = static_cast<QVBoxLayout*>(MessagePan->layout());
    // The strips stand above the subject; the separator under the header.
    for (QWidget* w : {SignPan, DecrPan, BottomEmptyPan}) msg->removeWidget(w);
    // SignPan goes in at 0 and DecrPan at 1, which gives signature, encryption, then the rest. The
    // header's index is read after these two inserts, because they shift it.
    msg->insertWidget(0, SignPan);
    msg->insertWidget(1, DecrPan);
    msg->insertWidget(msg->indexOf(Header1PanPan) + 1, BottomEmptyPan);
    SignPan->setFixedHeight(ScaleByDPI(38));
    DecrPan->setFixedHeight(ScaleByDPI(24));
    // A hairline of one pixel, left unscaled. It has no content, so the filled background is what
    // makes it visible.
    BottomEmptyPan->setFixedHeight(1);
    BottomEmptyPan->setAutoFillBackground(true);
    BottomEmptyPan->setBackgroundRole(QPalette::Mid);
    SignLab = new QLabel(SignPan);
    SignLab->setObjectName(QStringLiteral("SignLab"));
    (new QHBoxLayout(SignPan))->addWidget(SignLab);
    DecrLab = new QLabel(DecrPan);
    DecrLab->setObjectName(QStringLiteral("DecrLab"));
    DecrPan->setAutoFillBackground(true);
    auto* decr = new QHBoxLayout(DecrPan);
    decr->setContentsMargins(ScaleByDPI(6), 0, 0, 0);
    decr->addWidget(DecrLab);

    // Subject and tag strip.
    auto* subject = new QHBoxLayout(SubjectPan);
    subject->setContentsMargins(ScaleByDPI(10), ScaleByDPI(4), ScaleByDPI(4), 0);
    SubjectEd = new QTextEdit(SubjectPan);
    SubjectEd->setObjectName(QStringLiteral("SubjectEd"));
    // Pasted text loses its formatting, so the subject stays plain text.
    SubjectEd->setAcceptRichText(false);
    SubjectEd->setFrameShape(QFrame::NoFrame);
    SubjectEd->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SubjectEd->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont subjectFont = SubjectEd->font();
    subjectFont.setPointSizeF(subjectFont.pointSizeF() * 1.3);
    subjectFont.setWeight(QFont::DemiBold);
    SubjectEd->setFont(subjectFont);
    // Room for two lines of the enlarged font. With a line spacing of 20 and a scaled margin of 8
    // the field is 48 pixels high. Both scroll bars are off, so a longer subject doesn't get a
    // bar.
    SubjectEd->setFixedHeight(QFontMetrics(subjectFont).lineSpacing() * 2 + ScaleByDPI(8));
    SubjectEd->setVisible(false);
    subject->addWidget(SubjectEd, 1);
    ForTagsPnl = NewStrip(SubjectPan, "ForTagsPnl", 0);
    subject->addWidget(ForTagsPnl);

    // Header strip: picture, rows, toolbar.
    Header1PanPan->setVisible(false);
    auto* header = new QHBoxLayout(Header1PanPan);
    header->setContentsMargins(ScaleByDPI(10), 0, 0, 0);
    header->setSpacing(ScaleByDPI(9));
    Header1PB = new THeaderPaintBox(*this, Header1PanPan);
    Header1PB->setObjectName(QStringLiteral("Header1PB"));
    Header1PB->setFixedSize(ScaleByDPI(32), ScaleByDPI(32));
    Header1PB->setContentsMargins(0, ScaleByDPI(5), 0, ScaleByDPI(5));
    header->addWidget(Header1PB, 0, Qt::AlignTop);
    Header1Pan = new THeaderRowsPanel(*this, Header1PanPan);
    Header1Pan->setObjectName(QStringLiteral("Header1Pan"));
    header->addWidget(Header1Pan, 1);
    Header1TB = new QToolBar(Header1PanPan);
    Header1TB->setObjectName(QStringLiteral("Header1TB"));
    Header1TB->setFixedWidth(ScaleByDPI(120));
    Header1TB->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Each row holds the address of a member action, so the loop below fills ReplyHMI, ReplyAllHMI
    // and ForwardHMI. PreviewLanguageChanged repeats the same text numbers; a change here belongs
    // there too.
    const struct {
        QAction** Item;
        const char* Name;
        int Text;
        int Image;
    } items[] = {{&ReplyHMI, "ReplyHMI", 6036, 14},
                 {&ReplyAllHMI, "ReplyAllHMI", 6019, 15},
                 {&ForwardHMI, "ForwardHMI", 6020, 16}};
    TImageList* buttons = MainImageList(TMainImageList::ButtonsIL);
    for (const auto& item : items) {
        *item.Item = Header1TB->addAction(GetLangStr(item.Text));
        (*item.Item)->setObjectName(QString::fromLatin1(item.Name));
        (*item.Item)->setToolTip(GetLangStr(item.Text));
        // Without the image list, or with one too short for the index, the action is still added
        // and just has no icon.
        if (buttons && item.Image < buttons->Count()) (*item.Item)->setIcon(QIcon(buttons->Pixmap(item.Image)));
    }
    // The caption is the same in every language, which is why PreviewLanguageChanged passes this
    // action over.
    OtherHMI = Header1TB->addAction(QStringLiteral("..."));
    OtherHMI->setObjectName(QStringLiteral("OtherHMI"));
    for (QAction* a : Header1TB->actions())
        if (QWidget* w = Header1TB->widgetForAction(a)) w->setMinimumWidth(ScaleByDPI(30));
    QObject::connect(OtherHMI, &QAction::triggered, this, [this] { OtherHMIClick(); });
    header->addWidget(Header1TB, 0, Qt::AlignTop);

    // The message: the page control inside MsgTextPnl.
    MsgTextPnl = NewStrip(MessagePan, "MsgTextPnl", 0);
    // MsgTextPnl takes the splitter place of PageControl1, which then moves inside it. The index
    // has to be looked up while PageControl1 is still in the splitter. Afterwards the whole
    // message area can be hidden through MsgTextPnl while a body is loading.
    QuickReplySpl->replaceWidget(QuickReplySpl->indexOf(PageControl1), MsgTextPnl);
    auto* page = new QVBoxLayout(MsgTextPnl);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(PageControl1);
    PageControl1->setTabPosition(QTabWidget::South);
    PageControl1->setTabText(0, GetLangStr(417));
    PageControl1->setTabText(1, GetLangStr(2300));

    // The text page: bars, the body views, the tiles.
    auto* text = static_cast<QVBoxLayout*>(TextTS->layout());
    TranslatePan->setFixedHeight(ScaleByDPI(22));
    ShowImagesPan->setFixedHeight(ScaleByDPI(22));
    EventPnl->setFixedHeight(ScaleByDPI(24));
    FollowPan->setFixedHeight(ScaleByDPI(24));
    auto* translate = new QHBoxLayout(TranslatePan);
    translate->setContentsMargins(ScaleByDPI(6), 0, 0, 0);
    TranslateLab = new QLabel(TranslatePan);
    TranslateLab->setObjectName(QStringLiteral("TranslateLab"));
    // The property keeps the number of the standard caption. ShowFocusedMessage and
    // PreviewLanguageChanged read it to put that caption back, whatever text the label shows by
    // then. TranslateBtn works the same way.
    TranslateLab->setProperty("Tag", 1663);
    TranslateBtn = new QToolButton(TranslatePan);
    TranslateBtn->setObjectName(QStringLiteral("TranslateBtn"));
    TranslateBtn->setProperty("Tag", 1664);
    TranslateCB = new QComboBox(TranslatePan);
    TranslateCB->setObjectName(QStringLiteral("TranslateCB"));
    TranslateNeverBtn = new QToolButton(TranslatePan);
    TranslateNeverBtn->setObjectName(QStringLiteral("TranslateNeverBtn"));
    translate->addWidget(TranslateLab);
    translate->addWidget(TranslateBtn);
    translate->addWidget(TranslateCB);
    translate->addStretch(1);
    translate->addWidget(TranslateNeverBtn);
    CreateTranslateBar();
    auto* images = new QHBoxLayout(ShowImagesPan);
    images->setContentsMargins(ScaleByDPI(6), 0, 0, 0);
    ShowImagesLab = new QLabel(ShowImagesPan);
    ShowImagesLab->setObjectName(QStringLiteral("ShowImagesLab"));
    images->addWidget(ShowImagesLab, 1);
    ShowImagesPan->setAutoFillBackground(true);
    ShowImagesPan->setBackgroundRole(QPalette::ToolTipBase);

    // Without a web view the HTML view is the one browser; the web view's
    // parent stays hidden.
    const int at = text->indexOf(HTML2);
    text->removeWidget(HTML2);
    HTML = new TMailBrowser(TextTS);
    HTML->setObjectName(QStringLiteral("HTML"));
    text->insertWidget(at, HTML, 1);
    HTML2WindowParent = NewStrip(TextTS, "HTML2WindowParent", 0);
    HTML2WindowParent->setVisible(false);
    HTML2->setParent(HTML2WindowParent);
    text->insertWidget(at + 1, HTML2WindowParent, 1);
    // While this is false, HTML messages go to the built-in browser. ShowFocusedMessage reads it
    // to choose which of the two parents is visible.
    FHTML2Created = false;
    FHTML2Creating = false;
    // A click on a link is only reported. Left on, the text view would try to open the link itself
    // and replace the message text.
    TextMem->setOpenLinks(false);
    TextMem->setReadOnly(true);
    // Two views of the same attachments: this one below the body, the other on a tab of its own.
    // ShowFocusedMessage loads both for every message it shows, and their lists are registered and
    // unregistered as a pair.
    AttachmFilesFrame1 = new TAttachmFrame2(TextTS);
    AttachmFilesFrame1->setObjectName(QStringLiteral("AttachmFilesFrame1"));
    text->addWidget(AttachmFilesFrame1);
    auto* files = new QVBoxLayout(AttachmentsTS);
    files->setContentsMargins(0, 0, 0, 0);
    AttachmFilesFrame2 = new TAttachmFilesFrame(AttachmentsTS);
    AttachmFilesFrame2->setObjectName(QStringLiteral("AttachmFilesFrame2"));
    files->addWidget(AttachmFilesFrame2);
    // An attachment removed in either view changes the message's size.
    AttachmFilesFrame1->OnDelete = [this] { AttachmentDeleted(AttachmFilesFrame1); };
    AttachmFilesFrame2->FOnDelete = [this] { AttachmentDeleted(AttachmFilesFrame2); };

    // Quick reply: the sender choice and the encryption menu.
    QRSenderCB = new QComboBox(QRSendPnl);
    QRSenderCB->setObjectName(QStringLiteral("QRSenderCB"));
    // The insert positions build on each other: the sender box goes to 1, then the encryption
    // button to 2, right behind it.
    static_cast<QBoxLayout*>(QRSendPnl->layout())->insertWidget(1, QRSenderCB);
    QREncryptBtn = new QToolButton(QRSendPnl);
    QREncryptBtn->setObjectName(QStringLiteral("QREncryptBtn"));
    QREncryptBtn->setMenu(QREncryptPM);
    QREncryptBtn->setPopupMode(QToolButton::InstantPopup);
    // Stays hidden until ArrangeQuickReply finds that there are keys.
    QREncryptBtn->setVisible(false);
    static_cast<QBoxLayout*>(QRSendPnl->layout())->insertWidget(2, QREncryptBtn);
    QREncryptMI = QREncryptPM->addAction(GetLangStr(6295));
    QREncryptMI->setObjectName(QStringLiteral("QREncryptMI"));
    SetTag(QREncryptMI, -6295);
    QREncryptMI->setCheckable(true);
    QRSignMI = QREncryptPM->addAction(GetLangStr(6296));
    QRSignMI->setObjectName(QStringLiteral("QRSignMI"));
    SetTag(QRSignMI, -6296);
    QRSignMI->setCheckable(true);
    // A starting value. ArrangeQuickReply works out the real minimum from the button and the
    // editor font once there is a message.
    QRMinHeight = ScaleByDPI(60);

    CreateColumnComponents();
    CreateThreadComponents();
    // Every focus change shows the new message 100 ms later.
    QObject::connect(MessagesVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
                     [this] { ShowMessageTimer->start(); });
}

void TMailForm::PreviewLanguageChanged() {
    // A language change can come before the controls exist; then there is nothing to relabel, as
    // creation reads the current texts itself.
    if (!PageControl1 || !ReplyHMI) return;
    PageControl1->setTabText(0, GetLangStr(417));
    PageControl1->setTabText(1, GetLangStr(2300));
    const std::pair<QAction*, int> items[] = {{ReplyHMI, 6036}, {ReplyAllHMI, 6019}, {ForwardHMI, 6020}};
    for (const auto& [action, text] : items) {
        action->setText(GetLangStr(text));
        action->setToolTip(GetLangStr(text));
    }
    // This puts back the standard caption from the Tag property, also if the bar shows another
    // text at the moment.
    TranslateLab->setText(GetLangStr(TranslateLab->property("Tag").toInt()));
    TranslateBtn->setText(GetLangStr(TranslateBtn->property("Tag").toInt()));
    if (QREditEd) QREditEd->SetTextHint(GetLangStr(6150));
    if (ShowImagesLab) ShowImagesLab->setText(GetLangStr(6116));
    if (QRReplyCB) {
        // In the order of the combo's entries: reply, reply to all, forward. The bound of 3 keeps
        // the index inside this array if the combo has more entries.
        const int texts[] = {6036, 6019, 6020};
        for (int i = 0; i < QRReplyCB->count() && i < 3; ++i) QRReplyCB->setItemText(i, GetLangStr(texts[i]));
    }
    // The invitation bar's texts are chosen when it is shown: chosen again.
    if (EventPnl && !EventPnl->isHidden() && LastShownMessageID != 0)
        if (TMessage* shown = GetFocusedMessage(); shown && shown->idItem() == LastShownMessageID)
            UpdateInvitationBar(shown);
}

// Takes both lists out of the registry. The frames are tested first, so the call does nothing
// before CreatePreviewComponents has made them.
void TMailForm::UnregisterPreviewAttachments() {
    if (AttachmFilesFrame1) UnregisterAttachmentList(AttachmFilesFrame1->GetAttachments());
    if (AttachmFilesFrame2) UnregisterAttachmentList(AttachmFilesFrame2->GetAttachments());
}

// ---- Showing --------------------------------------------------------------------------------

bool TMailForm::HasBlockedImages() {
    // Looks at the built-in browser only. ShowFocusedMessage empties that browser's source before
    // it fills the web view, so the answer is false then.
    if (!HTML || !HTML->document() || HTML->GetSource().isEmpty()) return false;
    return DocumentHasBlockedImages(*HTML->document());
}

// The pictures to be shown below the body, in list order. The pointers belong to the list of
// AttachmFilesFrame1 and are good only until that list is loaded again or loses an entry.
std::vector<TAttachment*> TMailForm::PictureAttachments() const {
    std::vector<TAttachment*> pictures;
    TAttachmentList* list = AttachmFilesFrame1 ? AttachmFilesFrame1->GetAttachments() : nullptr;
    if (!list) return pictures;
    static const QStringList exts = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"), QStringLiteral(".gif"), QStringLiteral(".bmp")};
    for (qsizetype i = 0; i < list->Count(); ++i) {
        TAttachment* a = list->Get(i);
        // An attachment with a content id can be placed by the HTML body itself; adding it below
        // the body would show it twice.
        if (!a->CID.isEmpty()) continue;
        const QString name = a->FileName().toLower();
        // The extension is compared with its dot and in lower case: "Photo.JPG" gives ".jpg" and
        // is taken. A name without a dot gives -1 and is left out.
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot >= 0 && exts.contains(name.mid(dot))) pictures.push_back(a);
    }
    return pictures;
}

// The HTML form of the picture list, which ShowFocusedMessage appends to the cleaned body. Without
// pictures it is empty, so no lone rule is drawn under the message.
QString TMailForm::PictureTail() const {
    const std::vector<TAttachment*> pictures = PictureAttachments();
    if (pictures.empty()) return {};
    QString tail = QStringLiteral("<br><hr>");
    for (TAttachment* a : pictures) {
        // File names come from the sender, so they are escaped: "a<b.png" has to appear as text
        // and must not start a tag.
        tail += a->FileName().toHtmlEscaped();
        tail += QStringLiteral("<br><img class=\"toggle-image fit\" src=\"cid:");
        // The number after "cid:" is the attachment's own id, not a content id from the mail;
        // PictureAttachments only returns attachments that have none.
        tail += QString::number(a->idAttachment);
        tail += QStringLiteral("\"><br><br>");
    }
    return tail;
}

// The text view's counterpart of PictureTail. It decodes the pictures and inserts them into the
// document itself, so it has to run after the body text is in place.
void TMailForm::AppendTextPictures() {
    const std::vector<TAttachment*> pictures = PictureAttachments();
    if (pictures.empty()) return;
    QTextCursor c(TextMem->document());
    c.movePosition(QTextCursor::End);
    c.insertBlock();
    c.insertHtml(QStringLiteral("<hr>"));
    // The width left for a picture: the viewport without the document margin on both sides and 5
    // pixels more. A viewport of 600 with a margin of 4 leaves 587.
    const int room = TextMem->viewport()->width() - 2 * int(TextMem->document()->documentMargin()) - 5;
    for (TAttachment* a : pictures) {
        const QByteArray data = a->GetDataStream().Data();
        // The data decides, not the extension: a file named .png that holds something else gives a
        // null image and is passed over together with its name.
        QImage image = QImage::fromData(data);
        if (image.isNull()) continue; // no graphic: skipped
        // The resource and the image format must carry the same name, as the document finds the
        // picture by it. The attachment id keeps the names of two pictures apart.
        const QString name = QStringLiteral("attachment:") + QString::number(a->idAttachment);
        TextMem->document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
        c.insertBlock();
        c.insertText(a->FileName());
        c.insertBlock();
        QTextImageFormat f;
        f.setName(name);
        // Ties the inserted image to its attachment, so that code handling the view can tell from
        // the format which one it is.
        f.setProperty(QTextFormat::UserProperty, QString::number(a->idAttachment));
        // Fitted to the view; a click shows it at full size ("XXX%").
        f.setProperty(QTextFormat::UserProperty + 13, QStringLiteral("100%"));
        f.setVerticalAlignment(QTextCharFormat::AlignBaseline);
        // Pictures are only made smaller, with their proportions kept. At a room of 587, a picture
        // of 1200 x 900 becomes 587 x 440.25; the cast to double keeps the fraction. Smaller
        // pictures keep their own size.
        if (room > 0 && image.width() > room) {
            f.setWidth(room);
            f.setHeight(double(image.height()) * room / image.width());
        }
        c.insertImage(f);
        c.insertBlock();
    }
}

// Applies the saved zoom to whichever body view is in use. The setting is a percentage, while the
// web view wants a factor: 150 becomes 1.5.
void TMailForm::ApplyMailZoom() {
    const int zoom = Settings::Layout::MailZoomScale.Get();
    if (TextMem->isVisible()) ScaleTextStyles(zoom);
    else if (HTML && !HTML->isHidden()) HTML->ScaleSet(zoom);
    else if (WebViewShown()) FWebView->SetZoomFactor(zoom / 100.0);
}

// Asked after steps during which the focus may have moved. The remembered pointer is only compared
// and never followed, because the message may be gone by then. The pointer counts as well as the
// id: the same message loaded again as a new object also ends the current showing.
bool TMailForm::ShownFocusStillValid(TMessage* Remembered) {
    if (!isVisible()) return false;
    if (GetFocusedMessageID() != LastShownMessageID || GetFocusedMessage() != Remembered) {
        ShowFocusedMessage(false); // only re-arms the timer: a showing runs
        return false;
    }
    return true;
}

// Goes from the cheapest answer to the dearest: a translation already chosen is shown, known
// languages lead to the offer, and only then is a detection started. The result comes back later
// through TranslationDetected.
void TMailForm::StartLanguageDetection(TMessage& Message, int FolderKind, bool TextView) {
    if (IsOutgoingOrSpecial(FolderKind) || !UIValues::Mail::TranslationEnabled.Get()) return;
    if (!Message.CurrTranslationFrom.isEmpty() && !Message.CurrTranslationTo.isEmpty()) {
        ShowTranslationState(Message);
        return;
    }
    // Placed after the first case on purpose: a translation that is already there can be shown
    // offline, while the rest is skipped.
    if (OfflineMode) return;
    if (!Message.DetectedLangs.isEmpty()) {
        OfferTranslation(Message);
        return;
    }
    QString text;
    if (TextView) {
        text = Message.GetBodyText();
        // Texts above 49000 characters get no offer. The HTML case applies the same limit to its
        // translatable text, before the costlier cleaning.
        if (text.size() > 49000) return;
    } else {
        const QString html = Message.GetBodyHTML();
        if (TranslatableTextLength(html) > 49000) return;
        text = CleanHTMLForView(html, false, false);
    }
    // A detection for this message is already under way, for example when the message is shown
    // again by force; a second request would bring the same answer.
    if (FLangDetectingID == Message.idItem()) return;
    FLangDetectingID = Message.idItem();
    // The answer may arrive after the window is closed. The guarded pointer is null then and the
    // answer is dropped.
    QPointer<TMailForm> self(this);
    // The start of the text is enough to tell the language: a body of 30000 characters passes the
    // limit above, but only its first 10000 are sent.
    TATDetectLanguageThread::Create(
        [self](TATJob* Sender) {
            if (self) self->TranslationDetected(Sender);
        },
        text.left(10000), Message.idItem());
}

void TMailForm::ShowQuickReplyChanged() {
    if (!QuickReplyPnl || !QuickReplySpl) return;
    TMailFolder* selected = GetSelectedFolder();
    // The same condition as in ShowFocusedMessage; the two must agree, or the pane would change on
    // the next message. Without a selected folder the settings alone decide.
    const bool on = Settings::Mail::ShowPreview.Get() && Settings::Mail::ShowQuickReply.Get() &&
                    (!selected || !IsOutgoingOrSpecial(GetSelectedFolderHighType()));
    // The pane already is as wanted. This also keeps an open pane from being arranged again and
    // its draft from being saved without need.
    if (on == !QuickReplyPnl->isHidden()) return;
    // Turned off: what was typed stays as the message's draft.
    if (!on) SaveQuickReplyDraft();
    QuickReplyPnl->setVisible(on);
    // Handle 1 lies between the message and the quick reply. It follows the pane, so that no loose
    // handle remains under the message.
    QuickReplySpl->handle(1)->setVisible(on);
    if (!on) return;
    TMessage* shown = GetFocusedMessage();
    // The focus can be ahead of the preview by the timer's delay. Such a message is not on screen
    // yet and gets its own quick reply when it is shown.
    if (shown && shown->idItem() != LastShownMessageID) shown = nullptr;
    // Turned on: the combos are filled for the message shown.
    ArrangeQuickReply(shown, QREncryptMI && QREncryptMI->isChecked());
    // ArrangeQuickReply chooses a sender only for a message, so without one the list is filled
    // here.
    if (!shown) FillQuickReplySenders();
}

// Prepares the pane for a message: controls on, old files out, then the saved draft in. It undoes
// the disabling at the start of ShowFocusedMessage.
void TMailForm::ResetQuickReply(TMessage& Message, bool TextView) {
    EnableControls(QuickReplyPnl, true, 1);
    // Has to follow EnableControls, which would switch the box on again. With a single sender
    // there is nothing to choose.
    QRSenderCB->setEnabled(QRSenderCB->count() > 1);
    // Clears the files of the message before; those of this message's draft, if any, are put in
    // further down.
    SetQRAttachments({});
    QRSendBtn->setEnabled(false);
    // The field's base style takes the frame's font when it loads.
    if (TextView) {
        QREditEd->setFont(TextMem->font());
        QREditEd->RichViewEdit()->setFont(TextMem->font());
    }
    LoadQuickReplyEditor(DraftValue(QuickReplyDraftTexts(), Message.idItem()), TextView);
    const QString files = DraftValue(QuickReplyDraftAttachments(), Message.idItem());
    // Empty parts are dropped, so "a.txt||b.txt" gives two files.
    if (!files.isEmpty()) SetQRAttachments(files.split(u'|', Qt::SkipEmptyParts));
    if (auto* main = ShellMainWindow()) main->ItemsHistoryAdd(Message.idItem());
}

// Message may be null; then the text mode, the fonts and the sender stay as they are, and only
// sizes, encryption state and tag strip are set.
void TMailForm::ArrangeQuickReply(TMessage* Message, bool DecryptedShown) {
    if (QuickReplyPnl->isHidden()) {
        ArrangeTagStrip();
        return;
    }
    const int reply = Settings::Layout::MailQuickReplyHeight.Get();
    const QList<int> sizes = QuickReplySpl->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // The saved height goes to the reply and the rest to the message: with 700 in all and 200
    // saved the sizes are 500 and 200. If the total is not larger than the saved height, the sizes
    // stay, as the message would get nothing.
    if (total > reply) QuickReplySpl->setSizes({total - reply, reply});
    QTextEdit* editor = QREditEd->RichViewEdit();
    if (Message) {
        // Copied before the sender is chosen, because the test after it must not read from a
        // message that may have been replaced. The pointer is compared first and not followed.
        const qint64 id = Message->idItem();
        ChooseQuickReplySender();
        if (GetFocusedMessage() != Message || GetFocusedMessageID() != id) return;
        // Only a message with a text body and no HTML is answered as plain text. With no body at
        // all the reply uses the HTML mode and the default mail font.
        if (Message->GetBodyHTML().isEmpty() && !Message->GetBodyText().isEmpty()) {
            QREditEd->setFont(TextMem->font());
            editor->setFont(TextMem->font());
            QREditEd->TextMode = true;
        } else {
            QFont font(Settings::MailDefFont::Name.Get());
            // A size of 0 or less means that none is set; the font then keeps its default size.
            if (Settings::MailDefFont::Size.Get() > 0) font.setPointSize(Settings::MailDefFont::Size.Get());
            QREditEd->setFont(font);
            editor->setFont(font);
            QREditEd->TextMode = false;
        }
        // Button height, one text line and 38 pixels at the current scale. Where ScaleByDPI(96)
        // gives 144, the last part is 57.
        QRMinHeight = QRSendBtn->height() + QFontMetrics(editor->font()).height() +
                      qRound(38.0 * ScaleByDPI(96) / 96.0);
        // Live spelling of the quick reply follows bit 0x80 of the modules' set.
        editor->setProperty("LiveSpell", (Settings::Options::SpellCheckModules.Get() & 0x80) != 0);
    }
    QREncryptBtn->setVisible(!FKeys.isEmpty());
    QREncryptMI->setChecked(DecryptedShown);
    bool sign = false;
    // Signing is proposed only for the reply to a decrypted message, and only if the chosen sender
    // has a signing key. The index is -1 while the sender list is empty.
    if (DecryptedShown && QRSenderCB->currentIndex() >= 0 && MainDatabase())
        sign = !MessageWindows::FindPGPSigningKey(*MainDatabase(), QRSenderCB->currentData().toString()).isEmpty();
    QRSignMI->setChecked(sign);
    ArrangeTagStrip();
}

// Fills the whole pane for the focused message, or empties it when there is none. Without Force a
// message already on screen is left alone; Force rebuilds it, for example once its body has
// arrived. Calls do not nest: one that comes in during a showing only starts the timer again.
void TMailForm::ShowFocusedMessage(bool Force) {
    // Nothing is marked read once the user moved on.
    ShowMessageTimer->stop();
    MarkReadTimer->stop();
    // A showing runs further up: retry shortly.
    if (FMessageLoading) {
        // Records that the postponed showing was a forced one; otherwise a retry for the same
        // message would end at the test for an unchanged message.
        if (Force) ShowMessageTimer->setProperty("Tag", 1);
        ShowMessageTimer->start();
        return;
    }
    FMessageLoading = true;
    TAttachmentsFrame* attView = nullptr;
    // Runs on every way out, early returns and exceptions included. Without it one failed showing
    // would leave FMessageLoading set, and all later calls would only restart the timer.
    const auto finish = qScopeGuard([this, &attView] {
        attView = nullptr;
        FMessageLoading = false;
        FDeferLogged = false;
        if (!FLoadedDeferred.empty()) {
            // Reloads put off during the showing are moved out first and then posted, not called,
            // so they run after this method has returned. The 64-bit id travels as two halves:
            // 0x100000002 becomes 1 and 2.
            const std::vector<qint64> ids = std::move(FLoadedDeferred);
            FLoadedDeferred.clear();
            for (qint64 id : ids)
                QCoreApplication::postEvent(this, new TMailWindowEvent(MailMessageReloadEventType, id >> 32,
                                                                       id & 0xFFFFFFFFLL));
        }
    });
    try {
        TMessage* message = GetFocusedMessage();
        // Kept only for comparing in ShownFocusStillValid.
        TMessage* remembered = message;
        if (!Settings::Mail::ShowPreview.Get()) return;
        attView = SelectAttachmentsView(this, 5, false);
        const bool listMode = attView && attView->IsListFrame();
        // The tabs show only with listed attachments in full mode. A hidden
        // tab of a tab widget hides its page too, so the bar goes instead.
        auto setTabs = [&] {
            // Worked out anew on each call. The lambda runs once here and once at the end, when
            // the attachments of the new message are loaded and the answer may differ.
            const bool shown = listMode && !AttachmFilesFrame2->Listed().empty();
            PageControl1->setTabVisible(0, true);
            PageControl1->setTabVisible(1, true);
            PageControl1->tabBar()->setVisible(shown);
            // With the bar hidden the user could not leave the attachments page, so the text page
            // is brought to the front.
            if (!shown) PageControl1->setCurrentIndex(0);
        };
        setTabs();
        if (message && message->idItem() == LastShownMessageID && !Force) return;
        // Leaving the shown message: its pane goes into the drafts.
        if (LastShownMessageID != 0 && (!message || message->idItem() != LastShownMessageID)) SaveQuickReplyDraft();
        FHasHiddenImages = false;
        Header1PB->update();
        HidePreviewWebViewDocument();
        // The old source goes before anything else is decided, so a message shown in another view
        // leaves no earlier HTML behind in this one.
        if (!HTML->GetSource().isEmpty()) HTML->SetSource(QString());
        for (QWidget* w : {SignPan, DecrPan, EventPnl, TranslatePan}) w->setVisible(false);
        TranslateCB->setVisible(true);
        TranslateNeverBtn->setVisible(true);
        TranslateLab->setText(GetLangStr(TranslateLab->property("Tag").toInt()));
        TranslateBtn->setText(GetLangStr(TranslateBtn->property("Tag").toInt()));
        // The pane stays disabled until ResetQuickReply switches it on at the end, and remains so
        // without a message.
        EnableControls(QuickReplyPnl, false, 1);
        TMailFolder* selected = GetSelectedFolder();
        QuickReplyPnl->setVisible(Settings::Mail::ShowPreview.Get() && Settings::Mail::ShowQuickReply.Get() &&
                                  (!selected || !IsOutgoingOrSpecial(GetSelectedFolderHighType())));
        UpdateFollowUpBar();
        for (QWidget* w : {Header1PanPan, static_cast<QWidget*>(SubjectEd), BottomEmptyPan})
            w->setVisible(message != nullptr);
        // The subject can be edited only if the setting allows it and the message is completely
        // loaded.
        SubjectEd->setReadOnly(!(Settings::Mail::EditSubject.Get() && message && message->FullLoaded()));
        bool decryptedShown = false;
        bool decrypted = false;
        // From here on there are two pointers: "shown" supplies the content and may become a
        // decrypted copy, while "message" stays the one in the list. Read state, quick reply,
        // drafts and focus tests belong to "message".
        TMessage* shown = message;
        int folderKind = mftInbox;
        if (!message) {
            // 0 stands for nothing shown, so the next message always counts as a new one.
            LastShownMessageID = 0;
            HTML->setVisible(false);
            HTML2WindowParent->setVisible(false);
            TextMem->clear();
            TextMem->setVisible(true);
            MsgTextPnl->setVisible(true);
            if (TDatabase* db = MainDatabase()) {
                for (TAttachmentsFrame* f : {static_cast<TAttachmentsFrame*>(AttachmFilesFrame1),
                                             static_cast<TAttachmentsFrame*>(AttachmFilesFrame2)}) {
                    UnregisterAttachmentList(f->GetAttachments());
                    f->Load(*db, 0, true, true);
                }
            }
        } else {
            // Reached only with Force: the save above covers a change to another message, this one
            // covers the same message being rebuilt, whose typed reply would otherwise be lost.
            if (message->idItem() == LastShownMessageID) SaveQuickReplyDraft();
            // Set before the steps that may take time, because ShownFocusStillValid compares the
            // focus with this id.
            LastShownMessageID = message->idItem();
            // PGP/MIME: the copy decrypted before, or a new one.
            if (message->PGPFlags() & pfEncryptedMIME) {
                // A decrypted copy carries the id of its message plus 1: the copy of message 40
                // has 41. If the first copy matches, the message need not be decrypted again.
                if (FDecryptedMessages && FDecryptedMessages->Count() > 0 &&
                    FDecryptedMessages->Get(0)->idItem() == message->idItem() + 1) {
                    shown = FDecryptedMessages->Get(0);
                    decryptedShown = decrypted = true;
                } else {
                    if (MessageWindows::DecryptPGPMessage(
                            *message, MessagePan,
                            [this](const QString& Signer, bool Valid) { SignatureReport(Signer, Valid); },
                            FDecryptedMessages) &&
                        FDecryptedMessages && FDecryptedMessages->Count() > 0) {
                        // A new copy is added at the end, so an older one, if any, is still at
                        // index 0 at this point.
                        shown = FDecryptedMessages->Get(FDecryptedMessages->Count() - 1);
                        decryptedShown = decrypted = true;
                        MessagesVT->viewport()->update();
                    }
                }
            }
            // Drops the copy of an earlier message. With an old and a new copy the count is 2, and
            // index 0 is the old one, so "shown" stays valid. A copy that is alone and in use has
            // count 1 and is kept; if nothing was decrypted, a single leftover goes.
            if (FDecryptedMessages && FDecryptedMessages->Count() > (decryptedShown ? 1 : 0)) {
                FDecryptedMessages->Delete(0);
                MessagesVT->viewport()->update();
            }
            SubjectEd->setPlainText(shown->GetSubject());
            // A folder that cannot be found counts as an inbox.
            folderKind = GetFolderHighType(GetSelectedAccount(false), shown->idFolder());
            AddHeaderLine(Header1Pan, GetLangStr(6001), shown->GetFromFull(), 0);
            AddHeaderLine(Header1Pan, GetLangStr(6002), shown->GetRecipientFull(), 1);
            AddHeaderLine(Header1Pan, GetLangStr(6006), shown->GetCC(), 2);
            AddHeaderLine(Header1Pan, GetLangStr(6007), shown->GetBCC(), 3);
            // A message without a sent date, such as one not sent yet, shows the date it was
            // created.
            SetHeaderDate(DateTimeToStr(shown->Sent().Value() != 0 ? shown->Sent() : shown->Created()));
            HeaderPanResize(Header1Pan);
            if (UIValues::Mail::TranslationEnabled.Get()) shown->LoadTranslations();
            if (TDatabase* db = MainDatabase()) {
                for (TAttachmentsFrame* f : {static_cast<TAttachmentsFrame*>(AttachmFilesFrame1),
                                             static_cast<TAttachmentsFrame*>(AttachmFilesFrame2)}) {
                    UnregisterAttachmentList(f->GetAttachments());
                    f->Load(*db, shown->idItem(), false, true);
                    // The parts inside an encrypted mail are known to the decrypted copy, so its
                    // list replaces the loaded one. Registering comes after this, when the list is
                    // final.
                    if (decryptedShown) f->GetAttachments()->Assign(shown->GetAttachments(), true);
                    RegisterAttachmentList(f->GetAttachments());
                }
                // The list was changed behind the frame's back after Load, so the tiles have to be
                // built again.
                if (decryptedShown) AttachmFilesFrame1->UpdateAttachments();
            }
            // An empty HTML body means a text message only once the message is fully loaded;
            // before that it may just not be here yet, and the last branch below fetches it.
            // Inline encrypted messages use the text view even if they have HTML.
            const bool textView =
                (shown->GetBodyHTML().isEmpty() && shown->FullLoaded()) || (shown->PGPFlags() & pfEncrypted);
            TextMem->setVisible(textView);
            // Of the text view, the built-in browser and the web view's parent exactly one is
            // visible after these lines.
            HTML->setVisible(!textView && !FHTML2Created);
            HTML2WindowParent->setVisible(!textView && FHTML2Created);
            FMarkedID = 0;
            if (textView) {
                TextMem->clear();
                UpdateInvitationBar(shown);
                QString body = shown->GetBodyText();
                // A decrypted copy is readable already. Other text goes through here even without
                // the encryption flag, but the result counts for the encryption bar only if the
                // flag is set.
                if (!decryptedShown && MainDatabase()) {
                    bool done = false;
                    body = MessageWindows::DecryptPGPText(*MainDatabase(), MessagePan, body, done,
                                          [this](const QString& Signer, bool Valid) { SignatureReport(Signer, Valid); });
                    if (shown->PGPFlags() & pfEncrypted) decrypted = done;
                }
                QTextCursor c(TextMem->document());
                const QStringList lines = body.split(u'\n');
                for (qsizetype i = 0; i < lines.size(); ++i) {
                    // The cleared document already has one block, so the first line gets no new
                    // one. "a\r\nb" ends up as two blocks without the carriage return.
                    if (i) c.insertBlock();
                    QString line = lines[i];
                    if (line.endsWith(u'\r')) line.chop(1);
                    c.insertText(line);
                }
                ScanURLs(TextMem->document(),
                         [](const QTextCharFormat& Style, bool) {
                             QTextCharFormat f = Style;
                             f.setFontUnderline(true);
                             f.setForeground(QColor(0x00, 0x66, 0xCC));
                             // A link the view reports when clicked.
                             f.setAnchor(true);
                             return f;
                         },
                         true);
                // Added after the link scan, so file names of pictures are not turned into links.
                if (Settings::Mail::ShowImagesInline.Get()) AppendTextPictures();
                TextMem->raise();
                FInitTextStream.clear();
                ArrangeTagStrip();
                MessagePan->update();
                // Taken before zoom and search highlighting, so the stored copy holds the message
                // as it was laid out first, without either of them.
                FInitTextStream = TextMem->document()->toHtml().toUtf8();
                ApplyMailZoom();
                HighlightFindText();
                StartLanguageDetection(*shown, folderKind, true);
                FTranslateOnUpdate = false;
            } else if (shown->FullLoaded()) {
                // The engine starts with the first HTML message; until it is
                // ready this showing goes on in the built-in view.
                CreatePreviewWebView();
                const QString tail = Settings::Mail::ShowImagesInline.Get() ? PictureTail() : QString();
                FImageSizes.clear();
                // Catches failures of the body alone: the invitation bar, the encryption bar and
                // the quick reply are still set up for the message.
                try {
                    const bool hide = IsDraftKind(folderKind)
                                          ? false
                                          : RemoteImagesBlocked(shown->GetMessageID(), shown->GetFromAddress());
                    bool hidden = false;
                    const QString clean = CleanMailHTML(shown->GetBodyHTML(), hide, hidden, !FHTML2Created);
                    FHasHiddenImages = hidden;
                    // The picture list is added after cleaning, so its image tags reach the view
                    // as PictureTail wrote them. The hook below sees body and pictures together
                    // and may change both.
                    FInitText = clean + tail;
                    if (FCleanHTMLHook) FCleanHTMLHook(FInitText);
                    if (FHTML2Created && FWebView) {
                        ShowInPreviewWebView(FInitText, hide);
                    } else {
                        // Must be set before SetSource, since loading the source is what would
                        // fetch the pictures.
                        HTML->FBlockRemote = hide;
                        HTML->FHasHiddenImages = false;
                        HTML->SetSource(FInitText);
                        // Pictures can be held back by the cleaning or by the browser while
                        // loading; either one is enough to bring up the bar at the end.
                        FHasHiddenImages = FHasHiddenImages || HTML->FHasHiddenImages;
                        FitHTMLPictures();
                        ApplyMailZoom();
                        HighlightFindText();
                    }
                } catch (const std::exception& E) {
                    // The pane keeps what it had after the reset.
                    AddLog(QStringLiteral("MailPreview HTML failed: ") + QString::fromUtf8(E.what()));
                }
                // Filling the view may have let other events run. "shown" must not be used again
                // before this test, and it is repeated after the next steps. When it fails, the
                // timer has been started again and that showing fills the pane.
                if (!ShownFocusStillValid(remembered)) return;
                UpdateInvitationBar(shown);
                StartLanguageDetection(*shown, folderKind, false);
                FTranslateOnUpdate = false;
                if (!ShownFocusStillValid(remembered)) return;
            } else {
                // The body arrives later with a forced showing.
                if (TMailAccount* account = GetSelectedAccount(false))
                    LoadMessageBody(*account, shown->idFolder(), shown->idItem());
                // Hidden instead of left empty; the showing that follows the load makes it visible
                // again.
                MsgTextPnl->setVisible(false);
            }
            // The two flags are read from different objects: a decrypted copy stands in "shown",
            // but the mark of an encrypted MIME message is on the original.
            if ((shown->PGPFlags() & pfEncrypted) || (message->PGPFlags() & pfEncryptedMIME)) {
                QPalette pal = DecrPan->palette();
                if (decrypted) {
                    DecrLab->setText(GetLangStr(6072));
                    pal.setColor(QPalette::Window, IsDarkTheme() ? QColor(0x32, 0x49, 0x60) : QColor(0xD9, 0xE2, 0xEB));
                    pal.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
                } else {
                    DecrLab->setText(GetLangStr(6073));
                    pal.setColor(QPalette::Window, Qt::red);
                    pal.setColor(QPalette::WindowText, palette().color(QPalette::HighlightedText));
                }
                DecrPan->setPalette(pal);
                DecrLab->setPalette(pal);
                DecrPan->setVisible(true);
            }
            if (textView || shown->FullLoaded()) {
                MsgTextPnl->setVisible(true);
                // Counts as read only if its body is on screen and more than 500 ms have passed
                // since FNotSetRead: with 10000 stored there, 10400 starts nothing and 10501 does.
                // The id is kept so that the timer acts on this message.
                if (message->Unread() && MailTickCount() - FNotSetRead > 500) {
                    FSetReadID = message->idItem();
                    StartMarkReadTimer();
                }
            }
            // Given the original message and not the decrypted copy, because drafts and history go
            // by the id in the list.
            ResetQuickReply(*message, textView);
        }
        ShowImagesPan->setVisible(FHasHiddenImages);
        setTabs();
        QuickReplySpl->handle(1)->setVisible(!QuickReplyPnl->isHidden());
        // Comes last, as it needs the pane's final visibility and the decryption result. It also
        // accepts a null message.
        ArrangeQuickReply(message, decryptedShown);
    } catch (const std::exception& E) {
        // The error ends here and does not reach the Qt event loop, which cannot pass exceptions
        // on. The pane may be half filled, but the next showing starts from a reset.
        AddLog(QStringLiteral("MailPreview failed: ") + QString::fromUtf8(E.what()));
    }
}
