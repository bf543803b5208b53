// The main window's life cycle: creation and destruction in their fixed
// order, the close rules, keyboard and wheel routing at window level and
// the main menu's top items.
#include "ui/shell/MainForm.h"
#include "ui/shell/MailWindowShell.h"

#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/SyncProfile.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/Folders.h"
#include "core/settings/HandOff.h"
#include "core/settings/Languages.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Clipboard.h"
#include "core/utils/Colors.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/DarkStyle.h"
#include "core/items/VexaItem.h"
#include "ui/foundation/Forms.h"
#include "ui/shell/SenderPictures.h"
#include "ui/shell/MainImageLists.h"
#include "ui/foundation/forms/TreeForm.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/pickers/ContSelDlg.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/pickers/LangDlg.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/EditorShortcutRoute.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/AIHostShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>

namespace {

constexpr int MainFormMinWidth = 400;
constexpr int MainFormMinHeight = 300;
constexpr int MainFormDefaultWidth = 1300;
constexpr int MainFormDefaultHeight = 750;
// New language texts of the main menu's top items.
constexpr int MainFormFileText = 9101;
constexpr int MainFormViewText = 9102;
constexpr int MainFormGoText = 9103;
constexpr int MainFormToolsText = 9104;
constexpr int MainFormHelpText = 9105;
constexpr int MainFormExitText = 9106;
constexpr int MainFormLanguageText = 9107;
constexpr int MainFormNoDatabaseText = 2603;

// Rounding of computed sizes: halves to the even neighbour.
int MainFormRound(double Value) {
    return int(std::nearbyint(Value));
}

double MainFormScale(const QWidget* W) {
    const QScreen* screen = W && W->screen() ? W->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
}

QWidget* MainFormPanel(QWidget* Parent, const char* Name) {
    auto* w = new QWidget(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

} // namespace

TMainForm::TMainForm(QWidget* Parent) : QMainWindow(Parent) {
    FormCreate();
}

TMainForm::~TMainForm() {
    if (!FDestroyed) FormDestroy(true);
}

QString TMainForm::LayoutSection() {
    return Settings::Layout::LayoutSection();
}

// ---- Controls -----------------------------------------------------------------

void TMainForm::BuildControls() {
    setObjectName(QStringLiteral("MainForm"));
    TopPan = MainFormPanel(this, "TopPan");
    auto* topLayout = new QHBoxLayout(TopPan);
    topLayout->setContentsMargins(0, 0, 0, 0);
    TBXToolbar1 = new QMenuBar(TopPan);
    TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
    // The menu bar lives in TopPan; hiding TopPan hides the menu.
    TBXToolbar1->setNativeMenuBar(false);
    topLayout->addWidget(TBXToolbar1);
    setMenuWidget(TopPan);

    TBXToolbar2 = new QToolBar(this);
    TBXToolbar2->setObjectName(QStringLiteral("TBXToolbar2"));
    addToolBar(TBXToolbar2);

    auto* central = MainFormPanel(this, "ClientPan");
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    LeftPan = MainFormPanel(central, "LeftPan");
    auto* leftLayout = new QVBoxLayout(LeftPan);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    NavPanel = MainFormPanel(LeftPan, "NavPanel");
    auto* navLayout = new QVBoxLayout(NavPanel);
    navLayout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < ViewCount; ++i) {
        auto* button = new QToolButton(NavPanel);
        button->setObjectName(QStringLiteral("NavGroup%1").arg(i));
        navLayout->addWidget(button);
        NavGroups[size_t(i)] = button;
    }
    navLayout->addStretch();
    leftLayout->addWidget(NavPanel);
    row->addWidget(LeftPan);

    FormPan = MainFormPanel(central, "FormPan");
    auto* formLayout = new QVBoxLayout(FormPan);
    formLayout->setContentsMargins(0, 0, 0, 0);
    FormPan2 = MainFormPanel(FormPan, "FormPan2");
    auto* form2Layout = new QVBoxLayout(FormPan2);
    form2Layout->setContentsMargins(0, 0, 0, 0);
    formLayout->addWidget(FormPan2);
    NoDBOpenLab = new QLabel(FormPan);
    NoDBOpenLab->setObjectName(QStringLiteral("NoDBOpenLab"));
    NoDBOpenLab->setAlignment(Qt::AlignCenter);
    NoDBOpenLab->setWordWrap(true);
    SetTag(NoDBOpenLab, -MainFormNoDatabaseText);
    formLayout->addWidget(NoDBOpenLab);
    row->addWidget(FormPan, 1);

    SubFormPan = MainFormPanel(central, "SubFormPan");
    auto* subLayout = new QVBoxLayout(SubFormPan);
    subLayout->setContentsMargins(0, 0, 0, 0);
    SubSwitchPan = MainFormPanel(SubFormPan, "SubSwitchPan");
    SubSwLinePan = MainFormPanel(SubFormPan, "SubSwLinePan");
    Sub1Pan = MainFormPanel(SubFormPan, "Sub1Pan");
    Sub2Pan = MainFormPanel(SubFormPan, "Sub2Pan");
    Sub3Pan = MainFormPanel(SubFormPan, "Sub3Pan");
    for (QWidget* w : {SubSwitchPan, SubSwLinePan, Sub1Pan, Sub2Pan, Sub3Pan}) subLayout->addWidget(w);
    SubFormPan->hide();
    row->addWidget(SubFormPan);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // The status bar unit makes the panels and places them itself.
    setStatusBar(StatusBar1);

    const auto timer = [this](QTimer*& field, const char* name) {
        field = new QTimer(this);
        field->setObjectName(QString::fromLatin1(name));
    };
    timer(AutoSaveTimer, "AutoSaveTimer");
    timer(MenuHideTimer, "MenuHideTimer");
    timer(Win10MailTimer, "Win10MailTimer");
    timer(ToastTimer, "ToastTimer");
    timer(StatusTextTimer, "StatusTextTimer");
    MenuHideTimer->setInterval(1000);
    connect(MenuHideTimer, &QTimer::timeout, this, [this] { MenuHideTimerTimer(); });
    connect(AutoSaveTimer, &QTimer::timeout, this, [this] { AutoSaveTimerTimer(); });

    FoldersIL = new TImageList(this, QStringLiteral("FoldersIL"));
    CheckBoxIL = new TImageList(this, QStringLiteral("CheckBoxIL"));
    BuildMainImageLists(this);
    // The folder pictures of indexes 0-6; an index without a picture is an
    // empty image, so the pale copies keep their places.
    for (int i = 0; i < 7; ++i) {
        QImage empty(FoldersIL->Size(), QImage::Format_ARGB32);
        empty.fill(Qt::transparent);
        FoldersIL->Add(empty);
    }
}

void TMainForm::BuildMainMenu() {
    const auto menu = [this](QMenu*& field, const char* name, int text, int group) {
        field = new QMenu(TBXToolbar1);
        field->setObjectName(QString::fromLatin1(name));
        field->setTitle(GetControlText(field));
        SetTag(field->menuAction(), -text);
        field->setProperty("GroupIndex", group);
        field->menuAction()->setProperty("GroupIndex", group);
        TBXToolbar1->addMenu(field);
    };
    menu(FileMI, "FileMI", MainFormFileText, 0);
    menu(ViewMI, "ViewMI", MainFormViewText, 2);
    menu(GoMI, "GoMI", MainFormGoText, 3);
    menu(ToolsMI, "ToolsMI", MainFormToolsText, 6);
    menu(HelpMI, "HelpMI", MainFormHelpText, 7);

    ToolsLangMI = new QMenu(ToolsMI);
    ToolsLangMI->setObjectName(QStringLiteral("ToolsLangMI"));
    SetTag(ToolsLangMI->menuAction(), -MainFormLanguageText);
    ToolsMI->addMenu(ToolsLangMI);

    FileExitMI = new QAction(FileMI);
    FileExitMI->setObjectName(QStringLiteral("FileExitMI"));
    SetTag(FileExitMI, -MainFormExitText);
    FileExitMI->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(FileExitMI, &QAction::triggered, this, [this] {
        ExitRequested = true;
        close();
        // The AI host's exit request may keep the program open; File > Exit
        // counts only for this close.
        if (isVisible()) ExitRequested = false;
    });
    AddMenuAction(FileMI, FileExitMI);
}

void TMainForm::AddMenuAction(QMenu* Menu, QAction* Action) {
    Menu->addAction(Action);
    // Every menu action belongs to the window too, so its shortcut works
    // while the menu bar is hidden.
    addAction(Action);
}

// ---- Creation -------------------------------------------------------------------

void TMainForm::FormCreate() {
    const double scale = MainFormScale(this);
    BuildControls();
    InstallStatusBar();
    InstallNavPanel();
    InstallViewToggles();
    InstallMainToolbar();
    InstallViewOptions();
    // The mail headers' address buttons take their drop-down menu from
    // here as they are made.
    CreateAddressMenus();
    // The side-bar line and its panel list.
    SubSwLinePan->setFixedHeight(1);
    FSubPanels.clear();
    // The desktop shortcuts of the old icon are the installer's on Linux.
    // The menu bar as the user left it.
    TopPan->setVisible(Settings::Options::ShowMenuBar);
    FStatusTexts.clear();
    FErrorAccounts.clear();
    ClearJumpList();
    FToastQueue.clear();
    // No taskbar component: its steps are skipped. The emoji dialog
    // is the note editor's and made when first used.
    // Colours.
    const bool dark = IsDarkTheme();
    const auto paint = [](QWidget* w, const QColor& c) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, c);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    };
    if (dark) {
        paint(TopPan, QColor(10, 10, 10));
        paint(NavPanel, QColor(10, 10, 10));
        paint(TBXToolbar2, palette().color(QPalette::Light));
        SetFrameColor(clWindowFrame);
    } else {
        paint(TopPan, palette().color(QPalette::Button));
        paint(NavPanel, QColor(250, 249, 248));
        paint(TBXToolbar2, QColor(242, 241, 240));
        SetFrameColor(ColorToBGR(palette().color(QPalette::Mid)));
    }
    paint(SubSwitchPan, NavPanel->palette().color(QPalette::Window));
    // No embedded browser control, so no emulation value.
    // The pale folder pictures 7-13.
    for (int i = 0; i < 7; ++i) FoldersIL->Add(PaleImage(FoldersIL->Image(i)));
    // The hand-off hook: the receiver answers 0 until the hand-off unit
    // handles a request.
    SetMainHandOffReceiver([this](quint64 Id, const QString& Text) -> qint64 {
        qint64 result = 0;
        return HandOffHook(Id, Text, result) ? result : 0;
    });
    // A start at logon ("/autorun") starts minimised.
    const QStringList args = QCoreApplication::arguments();
    const QString first = args.size() > 1 ? args.at(1).toLower() : QString();
    if (first == QLatin1String("/autorun") || first == QLatin1String("vexa:/autorun"))
        StartedMinimized = true;
    else if (IAIHostShell* ai = ShellInterface<IAIHostShell>())
        StartedMinimized = ai->AIColdStart(ExpandDatabasePath(Settings::Files::LastOpenFile()));
    else
        StartedMinimized = false;
    // The connection, the item windows and the item history.
    FDB = std::make_unique<TDatabase>();
    FItemsHistory.clear();
    FItemsHistoryCurrent = -1;
    SetMainForm(this);
    SetMainDatabase(FDB.get());
    SetMainImageList(TMainImageList::CheckBoxIL, CheckBoxIL);
    RegisterMainImageLists(this);
    SetUpdateActiveFormDataHook([this] {
        if (FActiveForm) FActiveForm->UpdateData();
    });
    // Modules and dialogs (the to-do filters, the options' Apply) rebuild
    // the side bar through the shared call.
    SetUpdateSideBarHook([this] { UpdateSideBar(); });
    SetLinkOpeners([this](int Module, qint64 ID, const QString& SubAnchor) { SelectRecord(Module, ID, SubAnchor); },
                   [this](qint64 ID, const QString& SubAnchor) { EditItem(ID, -1, false, SubAnchor, nullptr); });
    SetMainWindowContextHook({[] { return CurrentModule.load(); },
                              [this]() -> QString {
                                  IMailWindowShell* mailWindow = ShellInterface<IMailWindowShell>();
                                  if (FViewMode != vmMail || !FActiveForm || !mailWindow) return QStringLiteral("-");
                                  return mailWindow->MailDiagAccount(FActiveForm);
                              }});
    SetContactsSelectionHook([this] {
        return FViewMode == vmContacts && FActiveForm ? FActiveForm->GetSelection(false) : QString();
    });
    TTreeForm::SetOpenItemHook(
        [this](TVexaItem& Item) { EditItem(Item.idItem(), int(Item.ItemType()), false, QString(), nullptr); });
    // The caption and the application title.
    UpdateCaption();
    // A first run takes the desktop's display language when a file of it exists.
    FFirstRun = FirstRun;
    if (FFirstRun) {
        const int index = FindLanguageByID(int(UserDefaultUILanguageID() & 0xFF));
        if (index >= 0)
            SetLanguage(index);
        else
            ChooseLanguage();
    }
    // Idle duties, input tracking, key preview.
    InstallIdleHook();
    qApp->installEventFilter(this);
    // Window bounds: the layout section's rectangle (its default the
    // DPI-scaled 1300 x 750, centred), checked and kept on the screens.
    const QRect saved = Settings::Layout::WindowBounds(QString());
    const bool maximized = Settings::Layout::Maximized;
    const QScreen* screen = QGuiApplication::primaryScreen();
    FWindowBounds = CheckedWindowBounds(saved, screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080), scale);
    FWindowBounds = FitRectToScreen(FWindowBounds);
    setMinimumSize(MainFormMinWidth, MainFormMinHeight);
    setGeometry(FWindowBounds);
    // The main menu, translated, with the language menu.
    BuildMainMenu();
    InstallOnlineMenuItems();
    InstallCommands();
    InstallExportCommands();
    InstallFileCommands();
    InstallTools();
    InstallViewMenu();
    InstallSyncMenus();
    LocalizeComponent(this);
    FillLanguageMenu(ToolsLangMI, [this](QAction* Item) { LanguageMIClick(Item); });
    // Automatic saving, started when a database opens.
    AutoSaveTimer->setInterval(Settings::Options::AutoSaveTime * 60000);
    // The hot-key names (registered by the hot-key unit).
    for (int n = 100; n <= 107; ++n) HotKeyIds[size_t(n - 100)] = QStringLiteral("VexaHotKey%1").arg(n);
    // Toolbar and status bar as the layout section keeps them.
    TBXToolbar2->setVisible(Settings::Layout::ToolBar);
    StatusBar1->setVisible(Settings::Layout::StatusBar);
    // The side mini-calendar height; the first idle pass opens the database.
    FCalendarHeight = MainFormRound(96.0 * scale * 154 / 96);
    FirstIdlePending = true;
    // The window state: maximised, or minimised for a start at logon.
    if (maximized) setWindowState(windowState() | Qt::WindowMaximized);
    if ((StartedMinimized && Settings::Options::MinimizeToTray) ||
        (ShellInterface<IAIHostShell>() && ShellInterface<IAIHostShell>()->AIColdStartWaiting()))
        setWindowState(windowState() | Qt::WindowMinimized);
    // Activity starts now; the colour dialog's custom colours.
    LastActivityTick = ShellTickCount();
    const QStringList colors = DecodeCommaText(Settings::Options::CustomColors);
    for (int i = 0; i < colors.size() && i < QColorDialog::customCount(); ++i) {
        bool ok = false;
        const int bgr = colors.at(i).toInt(&ok);
        if (ok) QColorDialog::setCustomColor(i, ColorFromBGR(bgr));
    }
    // The check-box pictures of the lists and of every renderer. The
    // dark variants and the notification centre (27.) are the units' that
    // fill them.
    CheckBoxIL->SetSize(12, 12);
    CheckBoxIL->Add(CheckBoxImage(0));
    CheckBoxIL->Add(CheckBoxImage(1));
    SetCheckBoxImages(CheckBoxImage(0), CheckBoxImage(1));
    // The no-database notice in bold.
    QFont font = NoDBOpenLab->font();
    font.setPixelSize(MainFormRound(13 * scale));
    font.setBold(true);
    NoDBOpenLab->setFont(font);
    NoDBOpenLab->show();
}

// ---- Destruction ----------------------------------------------------------------

void TMainForm::FormDestroy(bool WithSender) {
    if (FDestroyed) return;
    FDestroyed = true;
    ShellLog(QStringLiteral("FormDestroy"));
    QStringList colors;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        colors << QString::number(ColorToBGR(QColorDialog::customColor(i)));
    Settings::Options::CustomColors = EncodeCommaText(colors);
    // The window comes back where it was, per screen size.
    Settings::Layout::SetWindowBounds(QString(), FWindowBounds);
    Settings::Layout::Maximized = isMaximized();
    Settings::Layout::ToolBar = TBXToolbar2->isVisibleTo(this);
    Settings::Layout::StatusBar = StatusBar1->isVisibleTo(this);
    // The hand-off receiver and the hot keys go first.
    SetMainHandOffReceiver({});
    UnregisterHotKeys();
    HotKeyIds.fill(QString());
    // The tray icon goes with the tray unit. 4.
    if (!ProgramLocked && Connected()) Settings::Files::SetLastOpenFile(ShortenDatabasePath(FDB->DatabaseName()));
    // The database closes on the normal path (with a sender).
    if (WithSender) DBClose(false);
    // A password still on the clipboard does not outlive the program.
    if (FClearCBTimer && FClearCBTimer->isActive()) {
        FClearCBTimer->stop();
        ClearClipboard();
    }
    // The hooks into this window go before it does.
    qApp->removeEventFilter(this);
    SetUpdateActiveFormDataHook({});
    SetUpdateSideBarHook({});
    SetLinkOpeners({}, {});
    SetMainWindowContextHook({});
    SetContactsSelectionHook({});
    TTreeForm::SetOpenItemHook({});
    SetMainImageList(TMainImageList::CheckBoxIL, nullptr);
    ReleaseMainImageLists(this);
    ClearCheckBoxImages();
    SetMainDatabase(nullptr);
    if (MainForm() == this) SetMainForm(nullptr);
    SetStatusbarTextHook({});
    SetSearchToolbarRelayoutHook({});
    if (FDB && FDB->Connected()) FDB->Close();
    FDB.reset();
    // A downloaded installer is never started by the program.
    if (!InstallerToRun.isEmpty())
        ShellLog(QStringLiteral("installer not started: %1").arg(InstallerToRun));
    ShellLog(QStringLiteral("FormDestroy OK"));
}

// ---- Close rules ------------------------------------------------------------------

bool TMainForm::FormCloseQuery() {
    // A Dropbox upload runs: the window waits for its end.
    if (FBlockClosing) return false;
    if (FClosingForSessionEnd) {
        CloseItemWindows();
        return true;
    }
    if (FActiveForm && FActiveForm->FLoading) return false;
    if (!CloseItemWindows()) return false;
    if (Settings::Options::MinimizeOnClose && !ExitRequested) return true;
    return ConfirmCloseForOpen();
}

bool TMainForm::FormClose() {
    if (!FClosingForSessionEnd && Settings::Options::MinimizeOnClose && !ExitRequested && !isMinimized()) {
        QTimer::singleShot(0, this, [this] { showMinimized(); });
        return false;
    }
    return true;
}

void TMainForm::closeEvent(QCloseEvent* Event) {
    if (!FormCloseQuery() || !FormClose()) {
        Event->ignore();
        return;
    }
    Event->accept();
    // A password copied moments ago does not outlive the program.
    ClearCBOnClose();
    // The program ends with its main window; the window itself (and with it
    // the database) goes when main() leaves the loop.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void TMainForm::CloseForSessionEnd() {
    SessionEnding = true;
    FClosingForSessionEnd = true;
    // Own modal loops end: every open dialog is closed first.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible() && w->isModal()) w->close();
    }
    QPointer<TMainForm> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->close();
    });
}

void TMainForm::FormDeactivate() {
    // The note editor stores its note when the notes module has one open.
    if (FViewMode == vmNotes && Connected() && FActiveForm) FActiveForm->SaveData();
}

bool TMainForm::FormCanResize(int NewWidth, int NewHeight) {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize limit = screen ? screen->size() : QSize(NewWidth, NewHeight);
    if (isVisible() && !isMinimized() && !isMaximized() && NewWidth <= limit.width() + 6 &&
        NewHeight <= limit.height() + 6)
        FWindowBounds = QRect(geometry().left(), geometry().top(), NewWidth, NewHeight);
    return true;
}

void TMainForm::resizeEvent(QResizeEvent* Event) {
    QMainWindow::resizeEvent(Event);
    FormCanResize(width(), height());
    // The module's toolbar row follows the window's width.
    if (Event->size().width() != Event->oldSize().width()) LayoutMainToolbar();
    // The side bar gives way in a small window and takes its room back after.
    if (Event->size() != Event->oldSize()) QTimer::singleShot(0, this, [this] { FitSideBarToWindow(); });
}

void TMainForm::moveEvent(QMoveEvent* Event) {
    QMainWindow::moveEvent(Event);
    if (isVisible() && !isMinimized() && !isMaximized()) FWindowBounds.moveTopLeft(geometry().topLeft());
}

void TMainForm::changeEvent(QEvent* Event) {
    QMainWindow::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange && !isActiveWindow()) FormDeactivate();
    // Active again with its focus child hidden meanwhile (a field of a
    // module or pane that went while another window or a menu had the
    // keys): the shown module takes the keyboard.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow())
        if (QWidget* own = focusWidget(); own && own != this && !own->isVisible()) FocusModuleList();
    if (Event->type() == QEvent::WindowStateChange) FMinimized = isMinimized();
}

// ---- Bounds and pictures --------------------------------------------------------------

QRect TMainForm::CheckedWindowBounds(const QRect& Saved, const QRect& Screen, double Scale) {
    QRect r = Saved;
    if (r.width() < MainFormMinWidth || r.height() < MainFormMinHeight) {
        const int w = MainFormRound(MainFormDefaultWidth * Scale);
        const int h = MainFormRound(MainFormDefaultHeight * Scale);
        r = QRect(std::max(0, Screen.left() + (Screen.width() - w) / 2),
                  std::max(0, Screen.top() + (Screen.height() - h) / 2), w, h);
    }
    return r;
}

QImage TMainForm::PaleImage(const QImage& Source) {
    QImage image = Source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint32 pixel = line[x];
            if (pixel == 0) continue;
            quint32 out = 0xFF000000u;
            for (int shift : {0, 8, 16}) {
                const quint32 c = (pixel >> shift) & 0xFF;
                out |= ((c + (127 - (c >> 1))) & 0xFF) << shift;
            }
            line[x] = out;
        }
    }
    return image;
}

// ---- Keyboard and wheel -----------------------------------------------------------------

void TMainForm::FormKeyDown(int Key, Qt::KeyboardModifiers Shift) {
    (void)Shift;
    FAltPressed = Key == Qt::Key_Alt;
}

void TMainForm::FormKeyUp(int Key, Qt::KeyboardModifiers Shift) {
    (void)Shift;
    if (!FAltPressed) return;
    FAltPressed = false;
    if (Key == Qt::Key_Alt && !TopPan->isVisible()) {
        TopPan->show();
        MenuHideTimer->start();
    }
}

void TMainForm::MenuHideTimerTimer() {
    for (QMenu* m : TBXToolbar1->findChildren<QMenu*>()) {
        if (m->isVisible()) return;
    }
    MenuHideTimer->stop();
    TopPan->setVisible(Settings::Options::ShowMenuBar);
}

bool TMainForm::IsShortCut(const QKeySequence& Key) const {
    for (QAction* a : actions()) {
        if (a->isEnabled() && a->shortcuts().contains(Key)) return true;
    }
    return false;
}

bool TMainForm::FormMouseWheel(Qt::KeyboardModifiers Shift, int WheelDelta, const QPoint& MousePos) {
    (void)Shift;
    // The control under the mouse, of this window only.
    QWidget* control = childAt(mapFromGlobal(MousePos));
    if (!control) return false;
    // Over a note editor that has no focus, the editor scrolls.
    for (QWidget* w = control; w; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String("RVPanel")) {
            auto* editor = w->findChild<QAbstractScrollArea*>();
            if (editor && !editor->hasFocus() && editor->verticalScrollBar()) {
                QScrollBar* bar = editor->verticalScrollBar();
                bar->setValue(bar->value() - WheelDelta / 120 * bar->singleStep());
                return true;
            }
            break;
        }
    }
    // Lists and editors scroll themselves; elsewhere the nearest scroll
    // box moves by 16 pixels.
    for (QWidget* w = control; w; w = w->parentWidget()) {
        if (auto* box = qobject_cast<QScrollArea*>(w)) {
            QScrollBar* bar = box->verticalScrollBar();
            const int before = bar->value();
            bar->setValue(before + (WheelDelta > 0 ? -16 : 16));
            return bar->value() != before;
        }
        if (qobject_cast<QAbstractScrollArea*>(w)) return false;
    }
    return false;
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    if (Watched == this && type == LanguageChangedEvent) LocalizeComponent(this);
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::MouseButtonPress ||
        type == QEvent::Wheel || type == QEvent::MouseMove) {
        // Input resets the idle clock and wakes a locked program.
        const quint64 now = ShellTickCount();
        if (type != QEvent::MouseMove || qobject_cast<QWidget*>(Watched)) {
            if (ProgramLocked && Settings::Lock::Interval != 0 && now > LastActivityTick + 100 && !isMinimized())
                ActivityWhileLocked = true;
            LastActivityTick = now;
        }
    }
    // The note editors' own shortcuts go before the window's keys.
    if (EditorShortcutRoute()) {
        const TEditorShortcutRoute route = EditorShortcutRoute()(Watched, Event);
        if (route == TEditorShortcutRoute::Consumed) return true;
        if (route == TEditorShortcutRoute::DeliverToTarget) return false;
    }
    auto* widget = qobject_cast<QWidget*>(Watched);
    if (!widget || widget->window() != this) return QMainWindow::eventFilter(Watched, Event);
    // Each input event reaches the filter once per widget on its way up:
    // the window's rules run for the first receiver only.
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        // Keys reach the focus widget first; the window itself only when the
        // focus lies outside it.
        QWidget* focus = QApplication::focusWidget();
        const bool first = focus && isAncestorOf(focus) ? widget == focus : widget == this;
        auto* key = static_cast<QKeyEvent*>(Event);
        if (first && !key->isAutoRepeat()) {
            if (type == QEvent::KeyPress)
                FormKeyDown(key->key(), key->modifiers());
            else
                FormKeyUp(key->key(), key->modifiers());
        }
    } else if (type == QEvent::Wheel && Watched != FWheelTarget) {
        auto* wheel = static_cast<QWheelEvent*>(Event);
        if (widget == childAt(mapFromGlobal(wheel->globalPosition().toPoint()))) {
            const QPointer<QWidget> keep(widget);
            FWheelTarget = widget;
            const bool handled =
                FormMouseWheel(wheel->modifiers(), wheel->angleDelta().y(), wheel->globalPosition().toPoint());
            FWheelTarget = nullptr;
            if (handled) return true;
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}
