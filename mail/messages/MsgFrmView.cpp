// The reader's bars and view commands: the menu bar, the button bar and the
// status bar with their settings, the fonts of the window, zooming (menu,
// Ctrl with the keypad plus and minus, Ctrl with the wheel over the text
// view), the picture menu's "this sender" and "always" entries, and the
// window's key rules.

#include "mail/messages/MsgFrm.h"
#include "ui/foundation/WebView.h"

#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/MsgSrcFrm.h"
#include "mail/messages/MessageToolbar.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/Message.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MailHTML.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/MainImageLists.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>


namespace {

constexpr int ReaderVkReturn = 13;
constexpr int ReaderVkEscape = 27;
constexpr int ReaderVkAlt = 18;
constexpr int ReaderVkAdd = 107;
constexpr int ReaderVkSubtract = 109;

QAction* NewViewAction(QWidget* Owner, const char* Name, int TextID) {
    auto* A = new QAction(Owner);
    A->setObjectName(QLatin1String(Name));
    SetTag(A, -TextID);
    A->setText(GetLangStr(TextID));
    Owner->addAction(A);
    return A;
}

// The bold form of a label's font: "Segoe UI Semibold" for "Segoe UI",
// else the bold style; its pixel height 11 at 96 dots per inch.
QFont ReaderBarFont(const QFont& Base) {
    QFont F = Base;
    if (F.family() == QLatin1String("Segoe UI")) F.setFamily(QStringLiteral("Segoe UI Semibold"));
    else F.setBold(true);
    F.setPixelSize(qMax(1, ScaleByDPI(11)));
    return F;
}

// The main window shows the mail module (view 5).
bool ReaderMailModuleActive() {
    IMainWindow* Main = ShellMainWindow();
    return Main && Main->ViewMode() == 5;
}

} // namespace

void TMessageForm::CreateBars() {
    auto* Root = qobject_cast<QVBoxLayout*>(layout());
    // The menu bar.
    TopPan = new QMenuBar(this);
    TopPan->setObjectName(QStringLiteral("TopPan"));
    QMenu* FileM = TopPan->addMenu(GetLangStr(100));
    FileM->setObjectName(QStringLiteral("FileMI"));
    SetTag(FileM->menuAction(), -100);
    QMenu* EditM = TopPan->addMenu(GetLangStr(20));
    EditM->setObjectName(QStringLiteral("EditMI"));
    SetTag(EditM->menuAction(), -20);
    QMenu* ViewM = TopPan->addMenu(GetLangStr(805));
    ViewM->setObjectName(QStringLiteral("ViewMI"));
    SetTag(ViewM->menuAction(), -805);

    SourceMI = NewViewAction(this, "SourceMI", 6062);
    FileM->addAction(NewAC);
    FileM->addAction(SaveAC);
    FileM->addAction(SaveAsTemplateMI);
    FileM->addSeparator();
    FileM->addAction(SourceMI);
    FileM->addSeparator();
    FileM->addAction(CloseAC);

    CopyMI = NewViewAction(this, "CopyMI", 114);
    CopyMI->setShortcut(QKeySequence::Copy);
    CopyMI->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    SelectAllMI = NewViewAction(this, "SelectAllMI", 116);
    EditM->addAction(CopyMI);
    EditM->addAction(SelectAllMI);
    EditM->addSeparator();
    for (QAction* A : {MarkAsRead, MarkAsUnread, MarkStar, MarkAllMI}) EditM->addAction(A);
    EditM->addMenu(MoveToSMI);
    EditM->addMenu(CopyToSMI);
    EditM->addSeparator();
    for (QAction* A : {Archive, MarkAsSpam, MarkAsNotSpam, DeleteAC}) EditM->addAction(A);
    EditM->addSeparator();
    EditM->addMenu(TagsMI);
    EditM->addMenu(CategoryMI);
    EditM->addSeparator();
    EditM->addAction(RuleFromMessageMI);
    EditM->addAction(AddSenderToContOMI);

    ZoomInMI = NewViewAction(this, "ZoomInMI", 3502);
    ZoomInMI->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    ZoomOutMI = NewViewAction(this, "ZoomOutMI", 3503);
    ZoomOutMI->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    ZoomResetMI = NewViewAction(this, "ZoomResetMI", 58);
    ShowButtonsMI = NewViewAction(this, "ShowButtonsMI", 1848);
    MenuBarMI = NewViewAction(this, "MenuBarMI", 1846);
    StatusBarMI = NewViewAction(this, "StatusBarMI", 3200);
    ViewQuickReply = NewViewAction(this, "ViewQuickReply", 6151);
    for (QAction* A : {ShowButtonsMI, MenuBarMI, StatusBarMI, ViewQuickReply}) A->setCheckable(true);
    ViewM->addAction(ShowButtonsMI);
    ViewM->addAction(MenuBarMI);
    ViewM->addAction(StatusBarMI);
    ViewM->addAction(ViewQuickReply);
    ViewM->addSeparator();
    ViewM->addAction(ZoomInMI);
    ViewM->addAction(ZoomOutMI);
    ViewM->addAction(ZoomResetMI);
    ViewM->addSeparator();
    ViewM->addAction(ViewPrev);
    ViewM->addAction(ViewNext);
    connect(ViewM, &QMenu::aboutToShow, this, [this] {
        ShowButtonsMI->setChecked(Settings::MsgView::ShowButtons.Get());
        MenuBarMI->setChecked(Settings::MsgView::ShowMenuBar.Get());
        StatusBarMI->setChecked(Settings::MsgView::ShowStatusBar.Get());
        ViewQuickReply->setChecked(Settings::MsgView::ShowQuickReply.Get());
    });
    connect(TopPan, &QMenuBar::triggered, this, [this] { MenuHideTimer->start(); });

    connect(SourceMI, &QAction::triggered, this, [this] {
        try {
            if (FMessage) ShowMessageSource(this, QString::fromUtf8(FMessage->SourceFull()));
        } catch (...) {
            LogCurrentException();
        }
    });
    connect(CopyMI, &QAction::triggered, this, [this] {
        if (TextMem->isVisible()) TextMem->copy();
        else HTML->CopyToClipboard();
    });
    connect(SelectAllMI, &QAction::triggered, this, [this] {
        if (TextMem->isVisible()) TextMem->selectAll();
        else HTML->SelectAll();
    });
    connect(ZoomInMI, &QAction::triggered, this, [this] { ZoomInMIClick(); });
    connect(ZoomOutMI, &QAction::triggered, this, [this] { ZoomOutMIClick(); });
    connect(ZoomResetMI, &QAction::triggered, this, [this] { ZoomResetMIClick(); });
    connect(ShowButtonsMI, &QAction::triggered, this, [this] { ShowButtonsMIClick(); });
    connect(MenuBarMI, &QAction::triggered, this, [this] { MenuBarMIClick(); });
    connect(StatusBarMI, &QAction::triggered, this, [this] { StatusBarMIClick(); });
    connect(ViewQuickReply, &QAction::triggered, this, [this] { ViewQuickReplyExecute(); });

    // The picture menu's other two entries.
    for (QAction* A : ShowImagesPM->actions()) {
        if (A->objectName() == QLatin1String("ShowImThisMI"))
            connect(A, &QAction::triggered, this, [this] { ShowImThisMIClick(); });
        else if (A->objectName() == QLatin1String("ShowImAlwaysMI"))
            connect(A, &QAction::triggered, this, [this] { ShowImAlwaysMIClick(); });
    }

    // The button bar: commands with their captions, on its own panel.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* PanelLayout = new QVBoxLayout(Panel1);
    PanelLayout->setContentsMargins(0, 0, 0, 0);
    ButtonsTB->setParent(Panel1);
    ButtonsTB->addSeparator();
    ButtonsTB->addAction(ZoomInMI);
    ButtonsTB->addAction(ZoomOutMI);
    PanelLayout->addWidget(ButtonsTB);

    // Customising the bar: the View menu's entry and the bar's pop-up.
    CustToolbarTMI = NewViewAction(this, "CustToolbarTMI", 544);
    ViewM->insertAction(ViewM->actions().value(4), CustToolbarTMI);
    CustToolbarPM = new QMenu(this);
    CustToolbarPM->setObjectName(QStringLiteral("CustToolbarPM"));
    RemoveTBItemMI = NewViewAction(this, "RemoveTBItemMI", 567);
    CustToolbarMI = NewViewAction(this, "CustToolbarMI", 544);
    CustToolbarPM->addAction(RemoveTBItemMI);
    CustToolbarPM->addAction(CustToolbarMI);
    connect(ButtonsTB, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        CustToolbarPMPopup(Pos);
        CustToolbarPM->popup(ButtonsTB->mapToGlobal(Pos));
    });
    for (QAction* A : {CustToolbarTMI, CustToolbarMI})
        connect(A, &QAction::triggered, this, [this] { CustToolbarMIClick(); });
    connect(RemoveTBItemMI, &QAction::triggered, this, [this] { RemoveTBItemMIClick(); });
    connect(ViewM, &QMenu::aboutToShow, this, [this] { CustToolbarTMI->setEnabled(Panel1->isVisible()); });

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    Root->setMenuBar(TopPan);
    Root->insertWidget(0, Panel1);
    Root->addWidget(StatusBar1);
    connect(HTML, &QTextBrowser::highlighted, this, [this](const QUrl& Link) {
        StatusBar1->showMessage(Link.toString());
    });
    connect(TextMem, &QTextBrowser::highlighted, this, [this](const QUrl& Link) {
        StatusBar1->showMessage(Link.toString());
    });

    // The window font follows FontSize, capped at 12; the bars take the
    // bold form of their label's font.
    QFont WindowFont = font();
    WindowFont.setPointSize(qMin(12, qMax(1, Settings::Layout::FontSize.Get())));
    setFont(WindowFont);
    ShowImagesLab->setFont(ReaderBarFont(ShowImagesLab->font()));
    TextMem->viewport()->setCursor(Qt::IBeamCursor);

    Panel1->setVisible(Settings::MsgView::ShowButtons.Get());
    TopPan->setVisible(Settings::MsgView::ShowMenuBar.Get());
    StatusBar1->setVisible(Settings::MsgView::ShowStatusBar.Get());

    MenuHideTimer = new QTimer(this);
    MenuHideTimer->setInterval(20);
    connect(MenuHideTimer, &QTimer::timeout, this, [this] {
        if (TopPan->activeAction()) return;
        MenuHideTimer->stop();
        TopPan->setVisible(Settings::MsgView::ShowMenuBar.Get());
    });
    // The window previews keys of its children.
    qApp->installEventFilter(this);
}

// --- zoom ----------------------------------------------------------------------------

void TMessageForm::ApplyZoom() {
    const int Percent = Settings::Layout::MailZoomScale.Get();
    if (TextMem->isVisible()) {
        QFont F = TextMem->document()->defaultFont();
        F.setPointSizeF(qMax(1.0, 10.0 * Percent / 100.0));
        TextMem->document()->setDefaultFont(F);
    } else if (WebViewShown()) {
        HTML2->SetZoomFactor(Percent / 100.0);
    } else {
        HTML->ScaleSet(qMax(10, Percent * 100 / qMax(1, ScaleByDPI(100))));
    }
    // The mail preview follows.
    if (ReaderMailModuleActive()) UpdateActiveFormData();
}

void TMessageForm::ZoomInMIClick() {
    Settings::Layout::MailZoomScale = TMailForm::ZoomedIn(Settings::Layout::MailZoomScale.Get());
    ApplyZoom();
}

void TMessageForm::ZoomOutMIClick() {
    Settings::Layout::MailZoomScale = TMailForm::ZoomedOut(Settings::Layout::MailZoomScale.Get());
    ApplyZoom();
}

void TMessageForm::ZoomResetMIClick() {
    Settings::Layout::MailZoomScale = 100;
    ApplyZoom();
}

bool TMessageForm::TextMemWheel(QWheelEvent* Event) {
    if (!(Event->modifiers() & Qt::ControlModifier)) return false;
    const int Delta = Event->angleDelta().y();
    if (Delta > 0) ZoomInMIClick();
    else if (Delta < 0) ZoomOutMIClick();
    return true;
}

// --- blocked pictures ------------------------------------------------------------------

void TMessageForm::ShowImThisMIClick() {
    if (!FMessage) return;
    if (!Settings::Contacts::CollectEmails.Get()) {
        if (ShowMessageBoxOwned(this, GetLangStr(6120), GetLangStr(81), MB_OKCANCEL | MB_ICONWARNING) != IDOK) return;
        Settings::Contacts::CollectEmails = true;
    }
    Settings::Mail::ImagesCollected = true;
    TEMailAddressItem Sender{FMessage->GetFrom(), FMessage->GetFromAddress()};
    try {
        AddAddressToGroup(qint32(GetAccountID()), Sender);
    } catch (...) {
        LogCurrentException();
    }
    ResetMailContactCaches();
    ShowAllImagesMIClick();
    if (ReaderMailModuleActive()) UpdateActiveFormData();
}

void TMessageForm::ShowImAlwaysMIClick() {
    Settings::Mail::ImagesCollected = false;
    Settings::Mail::DontDownloadImages = false;
    ShowAllImagesMIClick();
    if (ReaderMailModuleActive()) UpdateActiveFormData();
}

// --- the bars ----------------------------------------------------------------------------

void TMessageForm::ShowButtonsMIClick() {
    Settings::MsgView::ShowButtons = !Settings::MsgView::ShowButtons.Get();
    Panel1->setVisible(Settings::MsgView::ShowButtons.Get());
}

void TMessageForm::MenuBarMIClick() {
    Settings::MsgView::ShowMenuBar = !Settings::MsgView::ShowMenuBar.Get();
    TopPan->setVisible(Settings::MsgView::ShowMenuBar.Get());
}

void TMessageForm::StatusBarMIClick() {
    Settings::MsgView::ShowStatusBar = !Settings::MsgView::ShowStatusBar.Get();
    StatusBar1->setVisible(Settings::MsgView::ShowStatusBar.Get());
}

// --- customising the button bar ------------------------------------------------------------

void TMessageForm::InitToolbarLayout() {
    FButtonsBar = new TMessageToolbar(ButtonsTB, Settings::Mail::MsgViewToolbarOrder, Settings::Mail::MsgViewToolbarHideText);
    FButtonsBar->OnLayoutChanged = [this] { ButtonsBarChanged(); };
    FButtonsBar->Init(actions());
}

void TMessageForm::ButtonsBarChanged() {
    if (!ReplyTBI) return;
    if (auto* Button = qobject_cast<QToolButton*>(ButtonsTB->widgetForAction(ReplyTBI))) {
        Button->setMenu(ReplyTemplTBI);
        Button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

void TMessageForm::CustToolbarMIClick() {
    if (FButtonsBar) FButtonsBar->Customize();
}

void TMessageForm::CustToolbarPMPopup(const QPoint& Pos) {
    RemoveTBItemMI->setVisible(FButtonsBar && FButtonsBar->PopupAt(Pos));
}

void TMessageForm::RemoveTBItemMIClick() {
    if (FButtonsBar) FButtonsBar->RemoveItem();
}

// --- keys ------------------------------------------------------------------------------------

bool TMessageForm::FormKeyDown(QObject* Sender, QKeyEvent* Event) {
    const int Key = VirtualKeyOfEvent(*Event);
    FAltPressed = Key == ReaderVkAlt;
    const Qt::KeyboardModifiers Mods =
        Event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool CtrlAlone = Mods == Qt::ControlModifier;
    Q_UNUSED(Sender);
    if (CtrlAlone && (Event->modifiers() & Qt::KeypadModifier) && (Key == ReaderVkAdd || Key == ReaderVkSubtract)) {
        if (Key == ReaderVkAdd) ZoomInMIClick();
        else ZoomOutMIClick();
        return true;
    }
    if (CtrlAlone && Key == ReaderVkReturn && QuickReplyPnl->isVisible()) {
        QWidget* Focus = QApplication::focusWidget();
        const bool InQuickReply =
            Focus && (QREditEd->isAncestorOf(Focus) || Focus == QRSenderCB || Focus == QRReplyCB || Focus == QRSendBtn);
        if (InQuickReply) {
            if (QRSendBtn->isEnabled()) QRSendBtnClick();
            return true;
        }
    }
    // The quick reply takes pasted text as plain text only.
    if (Event->matches(QKeySequence::Paste) && QREditEd->isAncestorOf(QApplication::focusWidget())) {
        QREditEd->PasteAsPlainText();
        return true;
    }
    Q_UNUSED(ReaderVkEscape);
    return false;
}

void TMessageForm::FormKeyUp(QKeyEvent* Event) {
    const int Key = VirtualKeyOfEvent(*Event);
    if (Key == ReaderVkAlt && FAltPressed && !TopPan->isVisible()) {
        TopPan->show();
        MenuHideTimer->start();
    }
    FAltPressed = false;
}

QIcon MessageWindowPicture(int Index) {
    TImageList* Buttons = MainImageList(TMainImageList::ButtonsIL);
    if (!Buttons || Index < 0 || Index >= Buttons->Count()) return QIcon();
    // The list's fillers are transparent: no picture to show.
    if (!MainImageListPictures(TMainImageList::ButtonsIL).contains(Index)) return QIcon();
    return QIcon(Buttons->Pixmap(Index));
}
