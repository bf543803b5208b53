// What the preview's views do with the user's zoom, copy and select-all:
// the zoom percentage of the mail views with its bounds, the text view's
// styles at that percentage, Ctrl and the wheel over the text view.
#include "mail/window/MailFrm.h"

#include "mail/window/MailBrowser.h"
#include "ui/foundation/WebView.h"

#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/window/MailHTML.h"
#include "mail/window/PreviewPictures.h"
#include "ui/shell/MainWindow.h"

#include "core/items/Attachment.h"
#include "core/settings/SettingsOther.h"
#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/MemoryStream.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/URLDetection.h"
#include "mail/model/ComposerSeam.h"
#include "modules/frames/AttachmentSave.h"
#include "modules/frames/AttachmFrame2.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QAction>
#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTextLayout>
#include <QTextTable>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <tuple>
#include <QKeySequence>
#include <QMenu>
#include <QLabel>
#include <QMouseEvent>
#include <QTextFragment>
#include <QTextFormat>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>
#include <cmath>

using namespace MailPictures;

namespace {

// The action is only created here: it answers its shortcut or shows in a menu once a caller adds
// it to a widget. Parent owns it, Name becomes its object name, and its tag is the negated text
// ID. An empty Key leaves it without a shortcut.
QAction* NewInputAction(QObject* Parent, const char* Name, int TextID, const QKeySequence& Key) {
    auto* a = new QAction(Parent);
    a->setObjectName(QString::fromLatin1(Name));
    SetTag(a, -TextID);
    a->setText(GetLangStr(TextID));
    if (!Key.isEmpty()) a->setShortcut(Key);
    // The shortcut works while the focus is in a widget the action was added to, or in a child of
    // it. That is why CopyText and SelectAllTextMI are added to the views themselves and not just
    // to the menus.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    return a;
}

// Ctrl and the wheel over the text view's viewport.
class TTextMemWheelFilter : public QObject {
public:
    // Parent owns the filter, so it goes when the view it was installed for goes. The form is just
    // referenced and has to outlive it.
    TTextMemWheelFilter(TMailForm* Form, QObject* Parent) : QObject(Parent), FForm(Form) {}

protected:
    // The type test makes the cast valid and keeps other events out. A true result swallows the
    // event, so the view does not scroll or zoom as well; a wheel without Ctrl gives false and
    // scrolls as usual.
    bool eventFilter(QObject*, QEvent* Event) override {
        return Event->type() == QEvent::Wheel && FForm->TextMemWheel(static_cast<QWheelEvent*>(Event));
    }

private:
    TMailForm* FForm;
};

// In the default floating-point rounding mode a tie goes to the even neighbour: 62.5 gives 62,
// while 137.5 gives 138. The zoom steps and the font size rely on this, so std::lround would give
// other percentages.
int RoundHalfEven(double Value) {
    return int(std::nearbyint(Value));
}

} // namespace

// Builds the zoom submenu and the copy and select-all actions, then the picture and body-view
// commands. The order matters: InstallPreviewViewEvents puts CopyText and SelectAllTextMI into the
// context menu, so both must exist before it runs.
void TMailForm::CreatePreviewInputCommands() {
    ZoomSMI = new QMenu(GetLangStr(3515), this);
    ZoomSMI->setObjectName(QStringLiteral("ZoomSMI"));
    SetTag(ZoomSMI->menuAction(), -3515);
    ZoomInMI = NewInputAction(ZoomSMI, "ZoomInMI", 3502, QKeySequence(Qt::CTRL | Qt::Key_Plus));
    ZoomOutMI = NewInputAction(ZoomSMI, "ZoomOutMI", 3503, QKeySequence(Qt::CTRL | Qt::Key_Minus));
    ZoomResetMI = NewInputAction(ZoomSMI, "ZoomResetMI", 58, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0));
    ZoomSMI->addActions({ZoomInMI, ZoomOutMI, ZoomResetMI});
    ViewMenu->addMenu(ZoomSMI);
    QObject::connect(ZoomInMI, &QAction::triggered, this, [this] { ZoomInMIClick(); });
    QObject::connect(ZoomOutMI, &QAction::triggered, this, [this] { ZoomOutMIClick(); });
    QObject::connect(ZoomResetMI, &QAction::triggered, this, [this] { ZoomResetMIClick(); });
    CopyText = NewInputAction(ActionList1, "CopyText", 114, QKeySequence(Qt::CTRL | Qt::Key_C));
    SelectAllTextMI = NewInputAction(ActionList1, "SelectAllTextMI", 116, QKeySequence());
    QObject::connect(CopyText, &QAction::triggered, this, [this] { CopyTextExecute(); });
    QObject::connect(SelectAllTextMI, &QAction::triggered, this, [this] { SelectAllTextMIClick(); });
    // The views share these action objects with the Edit menu, so one setEnabled in CopyTextUpdate
    // changes the entry and the shortcut together.
    for (QWidget* view : {static_cast<QWidget*>(TextMem), static_cast<QWidget*>(HTML)})
        if (view) view->addActions({CopyText, SelectAllTextMI});
    // copyAvailable reports changes of the selection but not of the focus, on which the state
    // depends too, so it is worked out again just before the menu opens.
    QObject::connect(EditMenu, &QMenu::aboutToShow, this, [this] { CopyTextUpdate(); });
    EditMenu->addAction(CopyText);
    EditMenu->addAction(SelectAllTextMI);
    TextMem->viewport()->installEventFilter(new TTextMemWheelFilter(this, TextMem));
    // The browser's own Ctrl+wheel zoom would bypass the bounds and the
    // setting: its gesture zooms by the same steps.
    if (HTML) HTML->viewport()->installEventFilter(new TTextMemWheelFilter(this, HTML));
    for (QTextBrowser* view : {TextMem, static_cast<QTextBrowser*>(HTML)})
        if (view) QObject::connect(view, &QTextEdit::copyAvailable, this, [this] { CopyTextUpdate(); });
    CopyTextUpdate();
    CreatePictureCommands();
    InstallPreviewViewEvents();
}

// ---- Blocked pictures -------------------------------------------------------------------------

namespace {

// A click on the bar (or its label) opens its menu.
class TShowImagesClick : public QObject {
public:
    // The form owns the filter, and a single object serves both the bar and its label.
    explicit TShowImagesClick(TMailForm* Form) : QObject(Form), FForm(Form) {}
    // Reacts to the release of the left button and consumes it; other events and buttons go on to
    // the widget. The position is passed in screen coordinates because QMenu::popup expects them.
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() != QEvent::MouseButtonRelease) return false;
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() != Qt::LeftButton) return false;
        FForm->ShowImagesPanClick(mouse->globalPosition().toPoint());
        return true;
    }

private:
    TMailForm* FForm;
};

} // namespace

void TMailForm::CreatePictureCommands() {
    // ShowImNowMI doubles as the mark that the commands exist, so a second call adds no second set
    // of entries or connections. Without the menu there is nothing to fill.
    if (!ShowImagesPM || ShowImNowMI) return;
    ShowImNowMI = NewInputAction(ShowImagesPM, "ShowImNowMI", 6117, QKeySequence());
    ShowImThisMI = NewInputAction(ShowImagesPM, "ShowImThisMI", 6118, QKeySequence());
    ShowImAlwaysMI = NewInputAction(ShowImagesPM, "ShowImAlwaysMI", 6119, QKeySequence());
    ShowImagesPM->addActions({ShowImNowMI, ShowImThisMI, ShowImAlwaysMI});
    QObject::connect(ShowImNowMI, &QAction::triggered, this, [this] { ShowAllImagesMIClick(); });
    QObject::connect(ShowImThisMI, &QAction::triggered, this, [this] { ShowImThisMIClick(); });
    QObject::connect(ShowImAlwaysMI, &QAction::triggered, this, [this] { ShowImAlwaysMIClick(); });
    auto* click = new TShowImagesClick(this);
    for (QWidget* w : {ShowImagesPan, static_cast<QWidget*>(ShowImagesLab)})
        if (w) {
            w->installEventFilter(click);
            w->setCursor(Qt::PointingHandCursor);
        }
    if (ShowImagesLab) ShowImagesLab->setText(GetLangStr(6116));
}

// A failed online check leaves the menu closed; with no main window the check is skipped. If
// ShowImagesPopupHook is set, it gets the menu in place of the popup.
void TMailForm::ShowImagesPanClick(const QPoint& GlobalPos) {
    if (IMainWindow* main = ShellMainWindow(); main && !main->CheckOnline(this, false)) return;
    if (ShowImagesPopupHook) ShowImagesPopupHook(ShowImagesPM);
    else ShowImagesPM->popup(GlobalPos);
}

// Restores the pictures in the web view by script and in the HTML view by rewriting its document,
// then hides the bar and records the message ID as allowed. The "this sender" and "always"
// commands end here too, after changing their settings.
void TMailForm::ShowAllImagesMIClick() {
    if (WebViewShown()) RunWebViewScript(0, QStringLiteral("showImage(null)"));
    if (HTML && HTML->document()) {
        // The browser fetches remote pictures from now on.
        HTML->FBlockRemote = false;
        // Each picture on its own: one that fails leaves the others shown.
        QTextDocument& document = *HTML->document();
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                // The image format is taken from the fragment's character format, so the test
                // below must ask the original format whether it is a picture. Text and pictures
                // without the blocking prefix are left alone.
                const QTextFragment fragment = it.fragment();
                QTextImageFormat image = fragment.charFormat().toImageFormat();
                if (!fragment.charFormat().isImageFormat() || !image.name().startsWith(DisabledImagePrefix)) continue;
                try {
                    // A blocked picture's name is the prefix followed by its real address. Cutting
                    // off the prefix gives the address back, and the remaining properties of the
                    // format are kept.
                    image.setName(image.name().mid(DisabledImagePrefix.size()));
                    QTextCursor c(&document);
                    c.setPosition(fragment.position());
                    // The cursor selects the whole fragment, since setCharFormat on a cursor
                    // without a selection would leave the existing picture unchanged.
                    c.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                    c.setCharFormat(image);
                } catch (const std::exception& E) {
                    AddLog(QStringLiteral("Show picture: ") + QString::fromUtf8(E.what()));
                }
            }
    }
    if (ShowImagesPan) ShowImagesPan->hide();
    FHasHiddenImages = false;
    // The message keeps its pictures when it is shown again.
    if (TMessage* message = GetFocusedMessage()) AllowRemoteImages(message->GetMessageID());
}

// Turns on the collecting of addresses, adds the sender to the selected account's group and then
// shows the pictures. With no account or no sender address nothing is added, but the settings are
// still changed and the pictures shown.
void TMailForm::ShowImThisMIClick() {
    TMessage* message = GetFocusedMessage();
    if (!message) return;
    // The question comes up just when collecting is off, because going on switches it on. Any
    // answer but OK returns before a setting is touched.
    if (!Settings::Contacts::CollectEmails.Get()) {
        if (ShowMessageBoxOwned(this, GetLangStr(6120), GetLangStr(81), MB_OKCANCEL | MB_ICONWARNING) != IDOK) return;
    }
    Settings::Contacts::CollectEmails = true;
    Settings::Mail::ImagesCollected = true;
    TMailAccount* account = GetSelectedAccount(false);
    TEMailAddressItem sender;
    sender.Address = message->GetFromAddress();
    sender.Name = message->GetFrom();
    if (account && !sender.Address.isEmpty()) AddAddressToGroup(qint32(account->GetidAccount()), sender);
    ShowAllImagesMIClick();
}

// Both settings are switched off before the current pictures are restored, so this changes stored
// behaviour as well as the message on show.
void TMailForm::ShowImAlwaysMIClick() {
    Settings::Mail::ImagesCollected = false;
    Settings::Mail::DontDownloadImages = false;
    ShowAllImagesMIClick();
}

// One step is a quarter more, rounded and capped at 1000: 100 gives 125, then 156 (from 156.25),
// then 195. From 900 the step would be 1125 and stops at 1000.
int TMailForm::ZoomedIn(int Percent) { return std::min(1000, RoundHalfEven(Percent * 1.25)); }

// One step divides by 1.25 and stops at 40: 100 gives 80, then 64, then 51, then 41, then 40. It
// does not always undo ZoomedIn: 900 goes up to the cap of 1000 and comes back down to 800.
int TMailForm::ZoomedOut(int Percent) { return std::max(40, RoundHalfEven(Percent / 1.25)); }

// The percentage lives in the setting, not in a view, so it is stored first and ApplyMailZoom
// follows. At the upper bound the same value is stored again.
void TMailForm::ZoomInMIClick() {
    Settings::Layout::MailZoomScale = ZoomedIn(Settings::Layout::MailZoomScale.Get());
    ApplyMailZoom();
}

void TMailForm::ZoomOutMIClick() {
    Settings::Layout::MailZoomScale = ZoomedOut(Settings::Layout::MailZoomScale.Get());
    ApplyMailZoom();
}

void TMailForm::ZoomResetMIClick() {
    Settings::Layout::MailZoomScale = 100;
    ApplyMailZoom();
}

// Copies the zoom of the view on show into the setting, raised to 40 if it is lower. A visible
// text view ends it at once and leaves the setting as it is. A scale of 0 is not taken over; a web
// view factor of 1.1 becomes 110, and 0.25 becomes 40.
void TMailForm::TakeOverBrowserZoom() {
    if (TextMem && TextMem->isVisible()) return;
    if (HTML && HTML->isVisible() && HTML->GetCurrentScale() != 0)
        Settings::Layout::MailZoomScale = std::max(40, HTML->GetCurrentScale());
    else if (WebViewShown() && FWebView->ZoomFactor() != 0)
        Settings::Layout::MailZoomScale = std::max(40, RoundHalfEven(FWebView->ZoomFactor() * 100));
}

void TMailForm::ZoomRichView(int Percent) {
    if (!TextMem) return;
    // The percentage applies to the font size from the settings: size 10 at 125 percent is 12.5,
    // which rounds to 12. The lower bound of 1 keeps the point size valid, as Qt rejects sizes of
    // zero or less.
    const int size = std::max(1, RoundHalfEven(double(Percent) * Settings::Layout::FontSize.Get() / 100.0));
    // Integer division adds a tenth, rounded down, to the line height: size 12 gives 13, and size
    // 9 stays at 9.
    const int spacing = size + size / 10;
    QTextDocument* doc = TextMem->document();
    // Looks for the first block or fragment that differs and stops there. A fragment without a
    // font size of its own reports 0 and so counts as different. If nothing differs, the document
    // is not touched and needs no new layout.
    bool same = true;
    for (QTextBlock b = doc->begin(); b.isValid() && same; b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        if (bf.lineHeightType() != QTextBlockFormat::MinimumHeight || int(bf.lineHeight()) != spacing) same = false;
        for (auto it = b.begin(); !it.atEnd() && same; ++it)
            if (int(it.fragment().charFormat().fontPointSize()) != size) same = false;
    }
    // An empty document has no fragments to compare, so the formats are set on it even when the
    // check finds no difference.
    if (same && !doc->isEmpty()) return;
    QTextCursor c(doc);
    c.select(QTextCursor::Document);
    QTextCharFormat cf;
    cf.setFontPointSize(size);
    // Merging changes the font size and keeps the other properties, such as links and picture
    // names. Setting the format would wipe them.
    c.mergeCharFormat(cf);
    QTextBlockFormat bf;
    bf.setLineHeight(spacing, QTextBlockFormat::MinimumHeight);
    c.mergeBlockFormat(bf);
    // The default font follows, so text that carries no size of its own gets the same size.
    QFont f = doc->defaultFont();
    f.setPointSize(size);
    doc->setDefaultFont(f);
}

// One event is one zoom step, whatever the size of its delta. With Ctrl held the event is consumed
// even when the vertical delta is 0, so the view's built-in Ctrl and wheel zoom does not run
// beside the setting.
bool TMailForm::TextMemWheel(QWheelEvent* Event) {
    if (!(Event->modifiers() & Qt::ControlModifier)) return false;
    const int delta = Event->angleDelta().y();
    if (delta > 0) ZoomInMIClick();
    else if (delta < 0) ZoomOutMIClick();
    Event->accept();
    return true;
}

// A focused text view comes first. A web view on show is used without a focus test, and the HTML
// view has to have the focus. If none fits, nothing is copied.
void TMailForm::CopyTextExecute() {
    if (TextMem && TextMem->hasFocus()) TextMem->copy();
    else if (WebViewShown()) FWebView->Copy();
    else if (HTML && HTML->hasFocus()) HTML->copy();
}

// The state starts as disabled and follows the selection of the focused view. A visible web view
// has the last word, so its test must stay after the other two.
void TMailForm::CopyTextUpdate() {
    if (!CopyText) return;
    bool enabled = false;
    if (TextMem && TextMem->hasFocus()) enabled = TextMem->textCursor().hasSelection();
    else if (HTML && HTML->hasFocus()) enabled = HTML->textCursor().hasSelection();
    // The web view tells its selection only through a context-menu request.
    if (HTML2WindowParent && HTML2WindowParent->isVisible()) enabled = FHasSelection;
    CopyText->setEnabled(enabled);
}

// Chooses the view in the same order as CopyTextExecute, so both commands act on the same one.
void TMailForm::SelectAllTextMIClick() {
    if (TextMem && TextMem->hasFocus()) {
        TextMem->selectAll();
        TextMem->viewport()->update();
    } else if (WebViewShown()) {
        FWebView->SelectAll();
    } else if (HTML && HTML->hasFocus()) {
        HTML->selectAll();
    }
}

// ---- Pictures, links and status of the body views --------------------------------------------

namespace {

// Every resize of the message panel restarts the picture fit timer.
class TResizeRestarts : public QObject {
public:
    TResizeRestarts(QTimer* Timer, QObject* Parent) : QObject(Parent), FTimer(Timer) {}
    // Starting a running QTimer begins its interval anew, so a burst of resizes leads to one fit
    // after the last of them. False lets the panel handle the resize itself.
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Resize) FTimer->start();
        return false;
    }

private:
    QTimer* FTimer;
};

} // namespace

// Connects the mouse, scroll, link and menu events of both views and fills the context menu. It
// does nothing unless both views exist, and expects CopyText and SelectAllTextMI to be created
// already.
void TMailForm::InstallPreviewViewEvents() {
    if (!HTML || !TextMem) return;
    // Picture presses of both views, moves for the cursors and the status.
    InstallBodyViewEvents(HTML, {[this](const QPoint& Pos) { HTMLCursorStep(Pos); },
                                 [this](Qt::MouseButton Button, const QPoint& Pos) {
                                     return Button == Qt::LeftButton && HTMLMouseDown(Pos);
                                 },
                                 {}, {}});
    InstallBodyViewEvents(TextMem, {[this](const QPoint& Pos) { TextMemMouseMove(Pos); },
                                    [this](Qt::MouseButton Button, const QPoint& Pos) {
                                        return Button == Qt::LeftButton && TextMemMouseDown(Pos);
                                    },
                                    [this] { TextMemMouseUp(); }, {}});
    // A read-only view draws no caret.
    TextMem->setCursorWidth(0);
    QObject::connect(HTML, &QTextBrowser::anchorClicked, this, [this](const QUrl& Link) { PreviewLinkClicked(Link, false); });
    QObject::connect(TextMem, &QTextBrowser::anchorClicked, this,
                     [this](const QUrl& Link) { PreviewLinkClicked(Link, true); });
    // Scrolling moves the content under a resting mouse without a move event, so the link and
    // cursor are worked out again from the current mouse position.
    HTML->OnScroll = [this] {
        if (HTML->isVisible()) HTMLCursorStep(HTML->viewport()->mapFromGlobal(QCursor::pos()));
    };
    HTML->OnFetchArrived = [this] { FitHTMLPictures(); };
    for (QTextEdit* view : {static_cast<QTextEdit*>(HTML), static_cast<QTextEdit*>(TextMem)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(view, &QWidget::customContextMenuRequested, this,
                         // A scroll area reports the point in its viewport's coordinates.
                         [this, view](const QPoint& Pos) { PreviewContextMenu(view, Pos); });
    }
    if (MsgTextPnl) MsgTextPnl->installEventFilter(new TResizeRestarts(ImageResizeTimer, MsgTextPnl));
    QObject::connect(ImageResizeTimer, &QTimer::timeout, this, [this] { ImageResizeTimerTimer(); });
    QObject::connect(SearchTimer, &QTimer::timeout, this, [this] { SearchTimerTimer(); });

    // The body's context menu: the editing entries of a read-only view (only
    // copy and select all act), the link or address under the mouse, and
    // the blocked pictures.
    QList<QAction*> inert;
    for (const auto& [name, text, key] : {std::tuple{"MenuItem8", 111, QKeySequence(QKeySequence::Undo)},
                                          std::tuple{"MenuItem9", 113, QKeySequence(QKeySequence::Cut)},
                                          std::tuple{"MenuItem11", 115, QKeySequence(QKeySequence::Paste)}}) {
        QAction* a = NewInputAction(EditPM, name, text, QKeySequence());
        a->setShortcut(key);
        // Shown, not handled: the views' own keys stay theirs.
        a->setShortcutContext(Qt::WidgetShortcut);
        a->setEnabled(false);
        // The list is read by index below: 0 is undo, 1 is cut and 2 is paste. Another order in
        // the loop would move the entries in the menu.
        inert << a;
    }
    CopyLink2MI = NewInputAction(EditPM, "CopyLink2MI", 6106, QKeySequence());
    AddAdrMI = NewInputAction(EditPM, "AddAdrMI", 6107, QKeySequence());
    ComposeMailMI = NewInputAction(EditPM, "ComposeMailMI", 6108, QKeySequence());
    CopyEmailMI = NewInputAction(EditPM, "CopyEmailMI", 6109, QKeySequence());
    CopyImageMI = NewInputAction(EditPM, "CopyImageMI", 6112, QKeySequence());
    SavePictMI = NewInputAction(EditPM, "SavePictMI", 6110, QKeySequence());
    ShowImageMI = NewInputAction(EditPM, "ShowImageMI", 6114, QKeySequence());
    ShowAllImagesMI = NewInputAction(EditPM, "ShowAllImagesMI", 6115, QKeySequence());
    // Both entries stay hidden until EditPMPopup finds a blocked picture to offer them for.
    ShowImageMI->setVisible(false);
    ShowAllImagesMI->setVisible(false);
    EditPM->addAction(inert[0]);
    EditPM->addSeparator();
    EditPM->addActions({inert[1], CopyText, inert[2]});
    EditPM->addSeparator();
    EditPM->addAction(SelectAllTextMI);
    EditPM->addSeparator();
    EditPM->addActions({CopyLink2MI, AddAdrMI, ComposeMailMI, CopyEmailMI, CopyImageMI, SavePictMI, ShowImageMI,
                        ShowAllImagesMI});
    QObject::connect(CopyImageMI, &QAction::triggered, this, [this] { CopyImageMIClick(); });
    QObject::connect(SavePictMI, &QAction::triggered, this, [this] { SavePictMIClick(); });
    QObject::connect(CopyLink2MI, &QAction::triggered, this, [this] { CopyLink2MIClick(); });
    // One handler serves both copy entries, because EditPMPopup has already taken "mailto:" off
    // FCurURL.
    QObject::connect(CopyEmailMI, &QAction::triggered, this, [this] { CopyLink2MIClick(); });
    QObject::connect(AddAdrMI, &QAction::triggered, this, [this] { AddAdrMIClick(); });
    QObject::connect(ComposeMailMI, &QAction::triggered, this, [this] { ComposeMailMIClick(); });
    QObject::connect(ShowImageMI, &QAction::triggered, this, [this] { ShowImageMIClick(); });
    QObject::connect(ShowAllImagesMI, &QAction::triggered, this, [this] { ShowAllImagesMIClick(); });
    CreatePreviewMenuCommands();

    ShowImagesInline = NewInputAction(ActionList1, "ShowImagesInline", 6127, QKeySequence());
    ShowImagesInline->setCheckable(true);
    ViewMenu->addAction(ShowImagesInline);
    // The connection uses triggered and not toggled: ShowImagesInlineUpdate calls setChecked,
    // which would emit toggled and flip the setting again.
    QObject::connect(ShowImagesInline, &QAction::triggered, this, [this] { ShowImagesInlineTBMIClick(); });
    QObject::connect(ViewMenu, &QMenu::aboutToShow, this, [this] { ShowImagesInlineUpdate(); });
    ShowImagesInlineUpdate();
}

// Shows FURL in the status bar and keeps it in FPreviewStatus. An empty FURL, with the pointer off
// a link, hands the line back to UpdateStatusLine.
void TMailForm::ShowLinkStatus() {
    FPreviewStatus = FURL;
    if (FURL.isEmpty()) {
        UpdateStatusLine();
        return;
    }
    IMainWindow* main = ShellMainWindow();
    QLabel* panel = main ? main->StatusPanel(1) : nullptr;
    if (!panel) return;
    panel->setText(FURL);
    // The reminders panel gives its room to the address while it shows.
    const bool reminders = Settings::Statusbar::RemindersShow.Get();
    // The setting reads false just for the resize call between the two writes. The user's value
    // must be put back straight after, or the reminders panel would stay switched off.
    Settings::Statusbar::RemindersShow = false;
    main->StatusBar1Resize(nullptr);
    Settings::Statusbar::RemindersShow = reminders;
}

// Finds the link and the picture cursor at a viewport point and shows both. FHTMLZoomCursor keeps
// the cursor code for HTMLMouseDown, so a press acts on what the last move found.
void TMailForm::HTMLCursorStep(const QPoint& Pos) {
    FURL = HTML->HrefAtPoint(Pos.x(), Pos.y());
    const int cursor =
        HTMLPictureCursor(HTML, Pos, AttachmFilesFrame1 ? AttachmFilesFrame1->GetAttachments() : nullptr, FImageSizes);
    FHTMLZoomCursor = cursor;
    SetViewCursor(HTML, cursor, FURL.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    ShowLinkStatus();
}

// Codes 4 and 5 are the two zoom cursors; a press under any other cursor returns false and changes
// no picture.
bool TMailForm::HTMLMouseDown(const QPoint& Pos) {
    if (FHTMLZoomCursor != 4 && FHTMLZoomCursor != 5) return false;
    const bool zoomed = HTMLPictureToggle(HTML, Pos, FHTMLZoomCursor, FImageSizes);
    // The toggle changes the layout under the pointer, so the old code is dropped and
    // HTMLCursorStep works out the new one at once, without waiting for a move.
    FHTMLZoomCursor = 0;
    SetViewCursor(HTML, 0, Qt::IBeamCursor);
    HTMLCursorStep(Pos);
    return zoomed;
}

// Runs when a fetched picture arrives and after a resize. Pictures inside links or tables keep
// their size, and an exception from one picture is logged without stopping the rest.
void TMailForm::FitHTMLPictures() {
    if (!HTML || !HTML->document()) return;
    QTextDocument* document = HTML->document();
    const int room = PictureRoom(HTML, 0);
    ForEachPicture(document, [&](int Position, QTextImageFormat Format) {
        try {
            if (Format.isAnchor() || InTable(document, Position)) return;
            // Pictures shown at their own size by a click stay so.
            if (std::any_of(FImageSizes.begin(), FImageSizes.end(),
                            [&](const TImageSize& S) { return S.Index == Position; }))
                return;
            // Without "max-width" (shown at its own size by a click): kept.
            if (!Format.hasProperty(PictureFitProperty)) Format.setProperty(PictureFitProperty, true);
            else if (!Format.boolProperty(PictureFitProperty)) return;
            FitPicture(document, Position, Format, room);
        } catch (...) {
            LogCurrentException();
        }
    });
}

// Picks the cursor for the text view: a zoom cursor over a picture that can change size, else a
// hand over a link, an I-beam over text or an arrow. FTextZoomCursor carries the choice to
// TextMemMouseDown.
void TMailForm::TextMemMouseMove(const QPoint& Pos) {
    // A press that shrinks a picture leaves the view with link access alone. A move that finds
    // text selection off puts the full browser flags back.
    if (!(TextMem->textInteractionFlags() & Qt::TextSelectableByMouse))
        TextMem->setTextInteractionFlags(Qt::TextBrowserInteraction);
    FURL.clear();
    const TPictureHit hit = PictureAt(TextMem, Pos);
    if (hit.Found()) {
        const QSize natural = NaturalSize(TextMem->document(), hit.Format);
        const QString state = hit.Format.stringProperty(PictureStateProperty);
        int cursor = 0;
        // With a natural width of 800, a fitted picture shown at 500 gets code 4, and a full one
        // in a room of 500 gets code 5. A picture of 300 shown at 300 gets neither and goes on to
        // the link test.
        if (state == PictureFitted && ShownWidth(hit.Format, natural) < natural.width()) cursor = 4;
        else if (state == PictureFull && natural.width() > PictureRoom(TextMem, 5)) cursor = 5;
        if (cursor) {
            FTextZoomCursor = cursor;
            SetViewCursor(TextMem, cursor, Qt::ArrowCursor);
            return;
        }
    }
    FTextZoomCursor = 0;
    FURL = TextMem->anchorAt(Pos);
    // An exact hit test returns -1 off the text, which gives the arrow instead of the I-beam. The
    // point is taken 2 pixels to the left of the pointer.
    const bool word = TextMem->document()->documentLayout()->hitTest(DocumentPoint(TextMem, Pos - QPoint(2, 0)),
                                                                     Qt::ExactHit) >= 0;
    SetViewCursor(TextMem, 0, !FURL.isEmpty() ? Qt::PointingHandCursor : word ? Qt::IBeamCursor : Qt::ArrowCursor);
    ShowLinkStatus();
}

// Switches the pressed picture between its natural width and the fitted one, as the last move's
// cursor code says. Without a picture or a known natural size it returns false and changes
// nothing.
bool TMailForm::TextMemMouseDown(const QPoint& Pos) {
    if (FTextZoomCursor != 4 && FTextZoomCursor != 5) return false;
    const TPictureHit hit = PictureAt(TextMem, Pos);
    if (!hit.Found()) return false;
    const QSize natural = NaturalSize(TextMem->document(), hit.Format);
    if (natural.isEmpty()) return false;
    QTextImageFormat f = hit.Format;
    if (FTextZoomCursor == 4) {
        f.setProperty(PictureStateProperty, PictureFull);
        // The state is stored before the width, because SetPictureWidth reads the format back from
        // the document and so keeps it. The other way round, this older copy would overwrite the
        // new width and height.
        SetFormatAt(TextMem->document(), hit.Position, f);
        SetPictureWidth(hit.Position, natural.width());
    } else {
        f.setProperty(PictureStateProperty, PictureFitted);
        SetFormatAt(TextMem->document(), hit.Position, f);
        // A picture is never fitted to more than its natural width: 800 in a room of 500 becomes
        // 500, while 300 stays 300.
        SetPictureWidth(hit.Position, std::min(natural.width(), PictureRoom(TextMem, 5)));
        // No selection starts with this press.
        TextMem->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    }
    // With the code cleared, a further press does nothing here until a move has looked at the
    // picture in its new size.
    FTextZoomCursor = 0;
    SetViewCursor(TextMem, 0, Qt::ArrowCursor);
    return true;
}

// Ends the state set by shrinking a picture: text can be selected again.
void TMailForm::TextMemMouseUp() {
    TextMem->setTextInteractionFlags(Qt::TextBrowserInteraction);
}

// Sets the width and derives the height from the natural proportions: a picture of 800 by 600 at
// width 500 becomes 375 high. A position without a picture, a width of zero or less and an unknown
// natural size leave the document unchanged, which also avoids a division by zero.
void TMailForm::SetPictureWidth(int Position, int Width) {
    QTextDocument* document = TextMem->document();
    const QTextCharFormat current = FormatAt(document, Position);
    if (!current.isImageFormat() || Width <= 0) return;
    QTextImageFormat f = current.toImageFormat();
    const QSize natural = NaturalSize(document, f);
    if (natural.isEmpty()) return;
    f.setWidth(Width);
    f.setHeight(std::round(double(Width) * natural.height() / natural.width()));
    SetFormatAt(document, Position, f);
}

void TMailForm::ImageResizeTimerTimer() {
    // Stopping the timer makes each start lead to one run, even if the timer is a repeating one.
    ImageResizeTimer->stop();
    if (TextMem && TextMem->isVisible()) {
        QTextDocument* document = TextMem->document();
        const int room = PictureRoom(TextMem, 5);
        ForEachPicture(document, [&](int Position, const QTextImageFormat& Format) {
            // Pictures the user enlarged are in the PictureFull state and are passed over, so a
            // resize does not undo the click.
            if (Format.stringProperty(PictureStateProperty) != PictureFitted) return;
            const QSize natural = NaturalSize(document, Format);
            if (natural.isEmpty()) return;
            const int width = std::min(natural.width(), room);
            // The format is rewritten just when no width is set or the rounded one differs, which
            // spares the document needless layouts.
            if (!Format.hasProperty(QTextFormat::ImageWidth) || int(std::lround(Format.width())) != width)
                SetPictureWidth(Position, width);
        });
    }
    if (HTML && HTML->isVisible()) FitHTMLPictures();
}

// Called from a signal, and Qt does not support exceptions that leave a slot, so standard
// exceptions are logged here.
void TMailForm::PreviewLinkClicked(const QUrl& Link, bool TextView) {
    try {
        QString target = Link.toString();
        // The text view's links are its addresses as typed: made a target.
        if (TextView) target = NormalizeURL(target, false);
        OpenMailLink(target, this);
    } catch (const std::exception& E) {
        AddLog(QStringLiteral("Preview link: ") + QString::fromUtf8(E.what()));
    }
}

// FURL, FImgURL and FHasSelection are cleared first, so nothing from an earlier menu survives,
// then filled for this point. EditPMPopup reads them and must run before the menu opens.
void TMailForm::PreviewContextMenu(QWidget* View, const QPoint& Pos) {
    FImgURL.clear();
    FURL.clear();
    FHasSelection = false;
    auto* edit = qobject_cast<QTextEdit*>(View);
    if (!edit) return;
    FHasSelection = edit->textCursor().hasSelection();
    FURL = edit == HTML ? HTML->HrefAtPoint(Pos.x(), Pos.y()) : edit->anchorAt(Pos);
    const TPictureHit hit = PictureAt(edit, Pos);
    if (hit.Found()) FImgURL = hit.Format.name();
    EditPMPopup(View, Pos);
    if (EditPopupHook) EditPopupHook(EditPM);
    else EditPM->popup(edit->viewport()->mapToGlobal(Pos));
}

// Decides which entries the context menu shows and stores what their handlers need in FCurURL,
// FCurImagePath and FCurImgElement. It is used both for the text views and, after a script result,
// for the web view.
void TMailForm::EditPMPopup(QWidget* View, const QPoint& Pos) {
    FCurURL = FURL;
    // The 7 is the length of "mailto:". What remains is either a plain e-mail address or a link,
    // and the two sets of entries exclude each other.
    if (FCurURL.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) FCurURL = FCurURL.mid(7);
    const bool address = !FCurURL.isEmpty() && IsPlainEmail(FCurURL);
    CopyLink2MI->setVisible(!FCurURL.isEmpty() && !address);
    for (QAction* a : {AddAdrMI, ComposeMailMI, CopyEmailMI}) a->setVisible(address);
    // The branches below fill these in just for their own view and hit, so they are reset first;
    // otherwise a handler could act on the picture of an earlier menu.
    FCurImagePath.clear();
    ShowImageMI->setVisible(false);
    ShowAllImagesMI->setVisible(false);
    FCurImgElement = -1;
    CopyTextUpdate();
    if (View == HTML && HTML->document() && !HTML->GetSource().isEmpty()) {
        ShowAllImagesMI->setVisible(HasBlockedImages());
        const TPictureHit hit = PictureAt(HTML, Pos);
        if (hit.Found()) {
            if (hit.Format.name().toLower().startsWith(DisabledImagePrefix)) {
                ShowImageMI->setVisible(true);
                // ShowImageMIClick finds the picture again by this document position; -1 stands
                // for no blocked picture.
                FCurImgElement = hit.Position;
            }
            FCurImagePath = GetImageFilePath(hit.Format);
        }
    }
    if (FWebView && View == FWebView) {
        // The page's blocked pictures, and the one under the pointer.
        ShowAllImagesMI->setVisible(FHasHiddenImages);
        ShowImageMI->setVisible(FImgURL.startsWith(DisabledImagePrefix, Qt::CaseInsensitive));
        FCurImagePath = FImgURL;
    }
    bool picture = false;
    if (View == TextMem) {
        const TPictureHit hit = PictureAt(TextMem, Pos);
        picture = hit.Found();
        // In the text view the picture carries its attachment's number in UserProperty: 42 becomes
        // "att:42", the form that PreviewPictureAttachment takes apart.
        if (picture) FCurImagePath = QStringLiteral("att:") + hit.Format.property(QTextFormat::UserProperty).toString();
    } else {
        // This test reads FCurImagePath, so it has to follow the branches that set it. Without an
        // attachment, a web address is enough for copying and saving.
        picture = PreviewPictureAttachment() || FCurImagePath.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                  FCurImagePath.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    }
    CopyImageMI->setVisible(picture);
    SavePictMI->setVisible(picture);
    UpdateSaveBkgrMI();
}

void TMailForm::CopyLink2MIClick() {
    SetClipboardText(FCurURL, true);
}

void TMailForm::AddAdrMIClick() { AddAddressAsContact(FCurURL); }

void TMailForm::ComposeMailMIClick() { ComposeMessageTo(FCurURL); }

// Finds the attachment behind FCurImagePath: "att:42" is looked up as item 42, any other path
// through IndexOfItem. The result is null without a list, without a path or when the path is not
// in the list.
TAttachment* TMailForm::PreviewPictureAttachment() {
    TAttachmentList* list = AttachmFilesFrame1 ? AttachmFilesFrame1->GetAttachments() : nullptr;
    if (!list || FCurImagePath.isEmpty()) return nullptr;
    if (FCurImagePath.contains(QLatin1String("att:"))) return list->FindItem(FCurImagePath.mid(4).toLongLong());
    const qsizetype i = list->IndexOfItem(FCurImagePath);
    return i >= 0 ? list->Get(i) : nullptr;
}

QString TMailForm::NativeShowImage(const QString& Source) {
    // The legacy restore of showImage(src).
    if (HTML) RestoreBlockedPictures(*HTML, Source);
    // The answer has quotes inside the string, the same form PreviewPictureScriptResult compares
    // with. It tells whether blocked pictures remain after the restore.
    return HasBlockedImages() ? QStringLiteral("\"true\"") : QStringLiteral("\"false\"");
}

QString TMailForm::PreviewPictureAt(QWidget* View, const QPoint& Pos) const {
    auto* edit = qobject_cast<QTextEdit*>(View);
    if (!edit) return {};
    const TPictureHit hit = PictureAt(edit, Pos);
    return hit.Found() ? hit.Format.name() : QString();
}

// Takes up the work where a script call left off. Tag 101 answers showImage and sets the bar; tag
// 202 brings the picture under the pointer, and the context menu opens just then because its
// entries depend on it.
void TMailForm::PreviewPictureScriptResult(int Tag, bool Ok, const QString& Result) {
    if (Tag == 101) {
        FHasHiddenImagesResult = false;
        if (Ok) {
            FHasHiddenImagesResult = Result == u"\"true\"";
            ShowImagesPan->setVisible(FHasHiddenImagesResult);
        } else {
            // A failed script says nothing about the pictures, so the bar follows the last known
            // state.
            ShowImagesPan->setVisible(FHasHiddenImages);
        }
        ShowImagesPan->raise();
    } else if (Tag == 202) {
        FImgURL.clear();
        // After a failed script FImgURL stays empty and the menu still opens, without an entry for
        // a single blocked picture.
        if (Ok) FImgURL = Result;
        QWidget* view = WebViewShown() ? static_cast<QWidget*>(FWebView)
                        : HTML2 && HTML2->isVisible() ? static_cast<QWidget*>(HTML2)
                                                      : static_cast<QWidget*>(HTML);
        // The script result carries no position, so the mouse's present one is converted to the
        // chosen view's coordinates.
        const QPoint pos = view->mapFromGlobal(QCursor::pos());
        EditPMPopup(view, pos);
        if (EditPopupHook) EditPopupHook(EditPM);
        else EditPM->popup(QCursor::pos());
    }
}

// In the web view the restore runs as a script and the bar is updated when its result arrives
// under tag 101. In the HTML view the picture's format is changed directly and the bar is updated
// at the end.
void TMailForm::ShowImageMIClick() {
    if (HTML2WindowParent && HTML2WindowParent->isVisible()) {
        if (FImgURL.trimmed().isEmpty()) return;
        FHasHiddenImagesResult = false;
        QString source = FImgURL;
        // Backslashes are doubled before the quotes are escaped. In the other order the backslash
        // added before a quote would itself be doubled, and the quote would end the script's
        // string early.
        source.replace(u'\\', QStringLiteral("\\\\"));
        source.replace(u'"', QStringLiteral("\\\""));
        RunPreviewScript(101, QStringLiteral("showImage(\"") + source + QStringLiteral("\")"));
        return;
    }
    if (FCurImgElement >= 0 && HTML && HTML->document()) {
        try {
            const QTextCharFormat f = FormatAt(HTML->document(), FCurImgElement);
            if (f.isImageFormat() && f.toImageFormat().name().startsWith(DisabledImagePrefix)) {
                QTextImageFormat image = f.toImageFormat();
                const QString address = image.name().mid(DisabledImagePrefix.size());
                // The address is allowed before the picture takes it as its name, so a load caused
                // by the new format already finds it permitted.
                HTML->AllowRemote(address);
                image.setName(address);
                SetFormatAt(HTML->document(), FCurImgElement, image);
            }
        } catch (...) {
            LogCurrentException();
        }
    }
    // Other blocked pictures may remain, so the bar goes just when none is left.
    ShowImagesPan->setVisible(HasBlockedImages());
    FHasHiddenImages = HasBlockedImages();
}

void TMailForm::ShowImagesInlineTBMIClick() {
    Settings::Mail::ShowImagesInline = !Settings::Mail::ShowImagesInline.Get();
    // The message is shown again after the setting has changed, so that it is built with the new
    // value.
    ShowFocusedMessage(true);
    ShowImagesInlineUpdate();
}

void TMailForm::ShowImagesInlineUpdate() {
    if (!ShowImagesInline) return;
    const bool enabled = Settings::Mail::ShowPreview.Get();
    ShowImagesInline->setEnabled(enabled);
    // With the preview off the entry is disabled and unchecked, but the setting keeps its value
    // and shows again when the preview returns.
    ShowImagesInline->setChecked(enabled && Settings::Mail::ShowImagesInline.Get());
}

QString TMailForm::SearchActivityText(qint64 Tick) {
    // Appends 0 to 3 dots, changing every 500 ticks: 1700 / 500 is 3 and gives three dots, and
    // 2000 gives 4 % 4, so none.
    return GetLangStr(8507) + QString((Tick / 500) % 4, u'.');
}

void TMailForm::SearchTimerTimer() {
    IMainWindow* main = ShellMainWindow();
    QLabel* panel = main ? main->StatusPanel(3) : nullptr;
    if (!panel) return;
    panel->setText(SearchActivityText(MailTickCount()));
    // The text's length changes with the dots, so the status bar's layout is run again after each
    // update.
    main->StatusBar1Resize(nullptr);
}

void TMailForm::SignatureReport(const QString& Report, bool Valid) {
    if (!SignPan || !SignLab) return;
    SignPan->raise();
    SignPan->setVisible(true);
    // Leaves 22 pixels of the bar beside the label: a bar of 300 gives a label of 278. A bar of 22
    // or less is skipped, as the label's width would not be positive.
    if (SignPan->width() > 22) SignLab->setFixedWidth(SignPan->width() - 22);
    SignLab->setWordWrap(true);
    SignLab->setText(Report.isEmpty() ? GetLangStr(6076) : Report);
    QPalette pal = SignPan->palette();
    // The invalid colour is the same in both themes; a valid signature has one for dark and one
    // for light.
    pal.setColor(QPalette::Window, !Valid         ? QColor(0xCC, 0xCC, 0xFF)
                                   : IsDarkTheme() ? QColor(0x1F, 0x2A, 0x1F)
                                                   : QColor(0xCC, 0xFF, 0xCC));
    // A child widget does not paint its palette's window colour by itself, so without the
    // automatic fill the colour could stay unseen.
    SignPan->setAutoFillBackground(true);
    SignPan->setPalette(pal);
}
