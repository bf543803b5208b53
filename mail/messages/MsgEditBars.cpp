// The composer's menu bar and main toolbar: every entry drives one of the
// window's command actions, so that enabling and checks follow them; the
// main toolbar's layout, its remove entry and the customise dialog; the
// View menu's field and bar switches; the date and time insertion; the
// drop zones and the encryption panel as the places the drop handling and
// the OpenPGP suggestion fill.
#include "mail/messages/MsgEditFrm.h"

#include "core/settings/ActionLog.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/MessageToolbar.h"
#include "mail/messages/MsgFrm.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/MailAccount.h"
#include "mail/window/MessageWindowHooks.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentsFrame.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/EditCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Logs what a command throws instead of letting the exception leave the slot and enter Qt's event
// loop.
template <typename F> void BarStep(F&& Step) {
    try {
        Step();
    } catch (...) {
        LogCurrentException();
    }
}

// A window command captioned by its language text, its Tag minus the text.
QAction* NewBarCommand(QWidget* Owner, const char* Name, int TextID) {
    auto* A = new QAction(GetLangStr(TextID), Owner);
    A->setObjectName(QString::fromLatin1(Name));
    // Text 6039, for example, gives the tag -6039. The toolbar layout names its items by tag, so
    // the tag must stay the same for a stored layout to find the item.
    SetTag(A, -TextID);
    A->setShortcutContext(Qt::WindowShortcut);
    // Belonging to the window makes the shortcut work without any menu being open, and puts the
    // command into actions(), the list handed to the toolbar's Init further down.
    Owner->addAction(A);
    return A;
}

QMenu* NewBarMenu(QWidget* Owner, const char* Name, int TextID) {
    auto* M = new QMenu(GetLangStr(TextID), Owner);
    M->setObjectName(QString::fromLatin1(Name));
    // The tag goes on the menu's action, as that is what a menu bar or tool bar shows.
    SetTag(M->menuAction(), -TextID);
    return M;
}

// A shortcut of the shortcut settings (none when the user cleared it).
QKeySequence SettingsKey(int Command) {
    const TShortCut Key = GetShortCut(Command, true);
    return Key ? ShortCutToKeySequence(Key) : QKeySequence();
}

} // namespace

// Builds the bars in a fixed order: commands, menus, toolbar, then the toolbar's Init, each step
// using what the one before made. The window must already have a QVBoxLayout, which the cast takes
// for granted, and the editing actions such as FindAC.
void TMessageEditForm::CreateBars() {
    auto* Main = static_cast<QVBoxLayout*>(layout());

    // --- the commands the bars add ------------------------------------------------------
    SendAC = NewBarCommand(this, "Send", 6039);
    SendAC->setShortcut(SettingsKey(803));
    connect(SendAC, &QAction::triggered, this, [this] {
        // A failed send must not go unnoticed, so its text is shown in a message box, where most
        // other commands here only log.
        try {
            SendClick(false);
        } catch (const std::exception& E) {
            ShowMessageBoxOwned(this, QString::fromUtf8(E.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
        }
    });
    SendLaterAC = NewBarCommand(this, "SendLater", 6241);
    connect(SendLaterAC, &QAction::triggered, this, [this] {
        try {
            SendClick(true);
        } catch (const std::exception& E) {
            ShowMessageBoxOwned(this, QString::fromUtf8(E.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
        }
    });
    // Only made here; StdBarButtonsChanged hangs it on the Send item once the toolbar exists.
    SendPM = new QMenu(this);
    SendPM->setObjectName(QStringLiteral("SendPM"));
    SendPM->addAction(SendLaterAC);
    AttachAC = NewBarCommand(this, "AttachmTBI", 2322);
    AttachAC->setProperty("ImageIndex", 45);
    AttachAC->setIcon(MessageWindowPicture(45));
    connect(AttachAC, &QAction::triggered, this, [this] { BarStep([&] { AttachmentsView()->AddBtnClick(); }); });
    RecipientsAC = NewBarCommand(this, "RecipTBI", 2909);
    RecipientsAC->setProperty("ImageIndex", 22);
    RecipientsAC->setIcon(MessageWindowPicture(22));
    connect(RecipientsAC, &QAction::triggered, this, [this] { BarStep([&] { RecipBtnClick(); }); });
    SelRecepientsMI = NewBarCommand(this, "SelRecepientsMI", 6218);
    // The menu entry triggers the toolbar's command, so both take one path, and a disabled
    // RecipientsAC stops both.
    connect(SelRecepientsMI, &QAction::triggered, RecipientsAC, &QAction::trigger);
    FindAC->setProperty("ImageIndex", 11);
    FindAC->setIcon(MessageWindowPicture(11));
    FileNewMI = NewBarCommand(this, "FileNewMI", 6200);
    FileNewMI->setProperty("ImageIndex", 55);
    FileNewMI->setIcon(MessageWindowPicture(55));
    connect(FileNewMI, &QAction::triggered, this, [this] { BarStep([&] { FileNewMIClick(); }); });
    FileSaveMI = NewBarCommand(this, "FileSaveMI", 6672);
    FileSaveMI->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    FileSaveMI->setProperty("ImageIndex", 43);
    FileSaveMI->setIcon(MessageWindowPicture(43));
    connect(FileSaveMI, &QAction::triggered, this, [this] { BarStep([&] { FileSaveMIClick(); }); });
    FileCloseMI = NewBarCommand(this, "FileCloseMI", 41);
    // Esc closes the window only while its own controls have the focus: the
    // tool windows it opens (the tag picker, lists) keep their Escape.
    FileCloseMI->setShortcut(QKeySequence(Qt::Key_Escape));
    FileCloseMI->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(FileCloseMI, &QAction::triggered, this, [this] { FileCloseMIClick(); });
    InsDateTime = NewBarCommand(this, "InsDateTime", 5409);
    InsDateTime->setShortcut(SettingsKey(199));
    InsDateTimeDialog = NewBarCommand(this, "InsDateTimeDialog", 5410);
    InsDateTimeDialog->setShortcut(SettingsKey(198));
    connect(InsDateTime, &QAction::triggered, this, [this] { BarStep([&] { InsertDateTime(false); }); });
    connect(InsDateTimeDialog, &QAction::triggered, this, [this] { BarStep([&] { InsertDateTime(true); }); });
    // The commands made by these two calls are used in the menus below, so the calls come before
    // the menu bar is built.
    CreateFileCommands();
    CreateInsertCommands();
    // The OpenPGP choices: check entries that toggle themselves.
    EncryptMI = NewBarCommand(this, "EncryptMI", 6243);
    EncryptMI->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    SignMI = NewBarCommand(this, "SignMI", 6244);
    for (QAction* A : {EncryptMI, SignMI}) A->setCheckable(true);
    // The field follows toggled, so it is also written when code sets the check. This cannot loop:
    // toggled comes only when the state really changes.
    connect(EncryptMI, &QAction::toggled, this, [this](bool On) { FEncrypt = On; });
    connect(SignMI, &QAction::toggled, this, [this](bool On) { FSign = On; });
    PGPMI = NewBarMenu(this, "PGPMI", 4404);
    PGPMI->addAction(EncryptMI);
    PGPMI->addAction(SignMI);
    // FEncrypt and FSign may have been set without going through the entries, so the checks are
    // brought in line each time the menu opens.
    connect(PGPMI, &QMenu::aboutToShow, this, [this] {
        EncryptMI->setChecked(FEncrypt);
        SignMI->setChecked(FSign);
    });
    CreateInsertionCommands();
    // The priority as radio entries beside the box.
    PriorityMI = NewBarMenu(this, "PriorityMI", 1915);
    connect(PriorityMI, &QMenu::aboutToShow, this, [this] { BarStep([&] { PriorityMIPopup(); }); });
    // The View menu's switches.
    ShowCcMI = NewBarCommand(this, "ShowCcMI", 6206);
    ShowBccMI = NewBarCommand(this, "ShowBccMI", 6207);
    ShowStdBtnMI = NewBarCommand(this, "ShowStdBtnMI", 6208);
    MenuBarMI = NewBarCommand(this, "MenuBarMI", 1846);
    ShowFormBarMI = NewBarCommand(this, "ShowFormBarMI", 6209);
    CustomizeToolbarMI = NewBarCommand(this, "CustomizeToolbarMI", 544);
    for (QAction* A : {ShowCcMI, ShowBccMI, ShowStdBtnMI, MenuBarMI, ShowFormBarMI}) A->setCheckable(true);
    // The switches listen to triggered, not toggled: ViewMIPopup sets their checks from the
    // settings, and setChecked raises only toggled. With toggled, merely opening the menu could
    // flip a setting.
    connect(ShowCcMI, &QAction::triggered, this, [this] { ShowCcMIClick(); });
    connect(ShowBccMI, &QAction::triggered, this, [this] { ShowBccMIClick(); });
    connect(ShowStdBtnMI, &QAction::triggered, this, [this] { ShowStdBtnMIClick(); });
    connect(MenuBarMI, &QAction::triggered, this, [this] { MenuBarMIClick(); });
    connect(ShowFormBarMI, &QAction::triggered, this, [this] { ShowFormBarMIClick(); });
    connect(CustomizeToolbarMI, &QAction::triggered, this, [this] { BarStep([&] { CustToolbarMIClick(); }); });
    ZoomInMI = NewBarCommand(this, "ZoomInMI", 3502);
    ZoomInMI->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal));
    ZoomOutMI = NewBarCommand(this, "ZoomOutMI", 3503);
    ZoomOutMI->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    ZoomResetMI = NewBarCommand(this, "ZoomResetMI", 58);
    ZoomResetMI->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0));
    connect(ZoomInMI, &QAction::triggered, this, [this] { BarStep([&] { TextMemScaleUp(); }); });
    connect(ZoomOutMI, &QAction::triggered, this, [this] { BarStep([&] { TextMemScaleDown(); }); });
    // Ctrl+Shift+0 is a shortcut of the window, so it also reaches the
    // window while the HTML editor has the keyboard.
    connect(ZoomResetMI, &QAction::triggered, this, [this] { BarStep([&] { TextMemScaleReset(); }); });
    if (SwitchFormat) {
        SwitchFormat->setShortcutContext(Qt::WindowShortcut);
        // Being one of the window's actions lets its shortcut work in the whole window and has
        // Init give it a bar item like the other commands.
        addAction(SwitchFormat);
    }

    // --- the menu bar -----------------------------------------------------------------
    TopPan = new QMenuBar(this);
    TopPan->setObjectName(QStringLiteral("TopPan"));
    QMenu* FileM = NewBarMenu(this, "FileMI", 100);
    FileM->addAction(FileNewMI);
    FileM->addSeparator();
    FileM->addAction(SendAC);
    FileM->addAction(SendLaterAC);
    QMenu* SaveAsM = NewBarMenu(this, "SaveAsSMI", 6670);
    SaveAsM->addAction(FileSaveMI);
    SaveAsM->addAction(FileSaveTemplateMI);
    FileM->addMenu(SaveAsM);
    FileM->addSeparator();
    FileM->addAction(FileCloseMI);
    QMenu* EditM = NewBarMenu(this, "EditMI", 20);
    for (QAction* A : {UndoAC, RedoAC}) EditM->addAction(A);
    EditM->addSeparator();
    for (QAction* A : {CutAC, CopyAC, PasteAC, PastePlainAC, PasteAsQuoteAC}) EditM->addAction(A);
    EditM->addSeparator();
    EditM->addAction(SelectAllAC);
    EditM->addAction(FindAC);
    QMenu* ViewM = NewBarMenu(this, "ViewMI", 805);
    ViewM->addAction(ShowCcMI);
    ViewM->addAction(ShowBccMI);
    QMenu* ToolbarsM = NewBarMenu(this, "ToolbarsSMI", 129);
    for (QAction* A : {ShowStdBtnMI, MenuBarMI, ShowFormBarMI}) ToolbarsM->addAction(A);
    ToolbarsM->addSeparator();
    ToolbarsM->addAction(CustomizeToolbarMI);
    ViewM->addMenu(ToolbarsM);
    QMenu* ZoomM = NewBarMenu(this, "ZoomSMI", 3515);
    ZoomM->addAction(ZoomInMI);
    ZoomM->addAction(ZoomOutMI);
    ZoomM->addSeparator();
    ZoomM->addAction(ZoomResetMI);
    ViewM->addMenu(ZoomM);
    connect(ViewM, &QMenu::aboutToShow, this, [this] { ViewMIPopup(); });
    connect(ToolbarsM, &QMenu::aboutToShow, this, [this] { ViewMIPopup(); });
    QMenu* InsertM = NewBarMenu(this, "InsertMI", 130);
    InsertM->addAction(AttachAC);
    InsertM->addAction(InsDateTime);
    InsertM->addAction(InsDateTimeDialog);
    InsertM->addMenu(CannedRespSMI);
    InsertM->addSeparator();
    InsertM->addAction(InsTemplVarMI);
    QMenu* FormatM = NewBarMenu(this, "FormatMI", 140);
    FormatM->addAction(RichText);
    FormatM->addAction(PlainText);
    FormatM->addSeparator();
    for (QAction* A : {BoldAC, ItalicAC, UnderlineAC, StrikeAC}) FormatM->addAction(A);
    FormatM->addSeparator();
    for (QAction* A : {LeftAC, CenterAC, RightAC, JustifyAC}) FormatM->addAction(A);
    FormatM->addSeparator();
    for (QAction* A : {NumberingAC, BulletsAC, DecIndentAC, IncIndentAC}) FormatM->addAction(A);
    // The format and editing commands are brought up to date just before they are seen.
    connect(FormatM, &QMenu::aboutToShow, this, [this] {
        UpdateFormatActions();
        UpdateEditCommands();
    });
    QMenu* OptionsM = NewBarMenu(this, "OptionsMI", 1413);
    OptionsM->addAction(CheckSpelling);
    OptionsM->addSeparator();
    OptionsM->addAction(ReadReceipt);
    OptionsM->addAction(SelRecepientsMI);
    OptionsM->addSeparator();
    OptionsM->addMenu(PriorityMI);
    connect(OptionsM, &QMenu::aboutToShow, this, [this] { ReadReceiptUpdate(); });
    // This menu gets its tag by hand; its toolbar item below copies it with TagOf.
    SetTag(TemplatesMI->menuAction(), -1305);
    PlaceInsertCommands(FileM, InsertM, FormatM);
    // The menus must join the menu bar before the toolbar loop further down: addMenu takes the
    // menu's current action, and setMenu there makes the toolbar item that action.
    for (QMenu* M : {FileM, EditM, ViewM, InsertM, FormatM, OptionsM, TemplatesMI, PGPMI}) TopPan->addMenu(M);
    // The editing commands follow the focused editor when their menu opens.
    for (QMenu* M : {EditM, InsertM}) connect(M, &QMenu::aboutToShow, this, [this] { UpdateEditCommands(); });
    // The layout keeps a menu bar apart from its rows, above all of them, so the toolbar inserted
    // at index 0 later stands directly below it.
    Main->setMenuBar(TopPan);

    // --- the main toolbar -------------------------------------------------------------
    StdBB = new QToolBar(this);
    StdBB->setObjectName(QStringLiteral("StdBB"));
    StdBB->setMovable(false);
    StdBB->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // With this policy a right click arrives as customContextMenuRequested, which opens
    // CustToolbarPM below.
    StdBB->setContextMenuPolicy(Qt::CustomContextMenu);
    StdBB->addAction(SendAC);
    StdBB->addSeparator();
    StdBB->addAction(SelectTagsAC);
    StdBB->addAction(AttachAC);
    StdBB->addAction(CannedRespTBI);
    // A widget on a tool bar is wrapped in a QWidgetAction, which Init passes over. So the name
    // and the tag are set here by hand, the tag being the same as that of PriorityMI.
    QAction* PriorityItem = StdBB->addWidget(PriorityCB);
    PriorityItem->setObjectName(QStringLiteral("PriorityTBI"));
    {
        TMenuItemData Data = MenuItemData(PriorityItem);
        Data.Tag = -1915;
        SetMenuItemData(PriorityItem, Data);
    }
    StdBB->addAction(RecipientsAC);
    StdBB->addAction(ReadReceipt);
    StdBB->addAction(PrintTBI);
    StdBB->addSeparator();
    StdBB->addAction(SwitchFormat);
    StdBB->addAction(FindAC);
    StdBB->addSeparator();
    // The signature, Templates and OpenPGP menus as buttons of their own.
    StdBB->addAction(SignatureTSMI->menuAction());
    // One click opens the menu at once; the default mode would open it only after the button is
    // held down. The cast skips an action that has no tool button.
    for (QAction* Item : {CannedRespTBI, SignatureTSMI->menuAction()})
        if (auto* Button = qobject_cast<QToolButton*>(StdBB->widgetForAction(Item)))
            Button->setPopupMode(QToolButton::InstantPopup);
    for (QMenu* M : {TemplatesMI, PGPMI}) {
        // An action of its own, so that the toolbar's entry and the one in the menu bar are
        // separate. Title and tag have to be copied, since a new action takes nothing from the
        // menu.
        auto* Item = new QAction(M->title(), StdBB);
        Item->setObjectName(M == TemplatesMI ? QStringLiteral("TemplatesSMI") : QStringLiteral("PGPTSMI"));
        Item->setToolTip(M->title());
        // Taken first: the menu's own action is the item's once it holds the menu.
        SetTag(Item, TagOf(M->menuAction()));
        Item->setMenu(M);
        StdBB->addAction(Item);
        if (auto* Button = qobject_cast<QToolButton*>(StdBB->widgetForAction(Item)))
            Button->setPopupMode(QToolButton::InstantPopup);
    }
    Main->insertWidget(0, StdBB);
    FStdBar = new TMessageToolbar(StdBB, Settings::Mail::MsgEditToolbarOrder, Settings::Mail::MsgEditToolbarHideText);
    // The Send button's drop-down with Send later; the buttons the window
    // names are looked up again after every layout change.
    FStdBar->OnLayoutChanged = [this] { StdBarButtonsChanged(); };
    // Only commands that are both on the bar and among the window's actions by now get a bar item;
    // those created later do not.
    FStdBar->Init(actions());
    FDefToolbarOrder = FStdBar->DefaultLayout();
    CustToolbarPM = new QMenu(this);
    CustToolbarPM->setObjectName(QStringLiteral("CustToolbarPM"));
    RemoveTBItemMI = NewBarCommand(this, "RemoveTBItemMI", 567);
    CustToolbarMI = NewBarCommand(this, "CustToolbarMI", 544);
    CustToolbarPM->addAction(RemoveTBItemMI);
    CustToolbarPM->addAction(CustToolbarMI);
    connect(StdBB, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        // Runs before the menu opens, because it notes the item under the mouse and decides
        // whether the remove entry shows. Pos is in bar coordinates and is mapped to the screen
        // only for the pop-up.
        CustToolbarPMPopup(Pos);
        CustToolbarPM->popup(StdBB->mapToGlobal(Pos));
    });
    connect(RemoveTBItemMI, &QAction::triggered, this, [this] { RemoveTBItemMIClick(); });
    connect(CustToolbarMI, &QAction::triggered, this, [this] { BarStep([&] { CustToolbarMIClick(); }); });

    // --- the drop zones and the encryption panel --------------------------------------------
    CreateDropHandling();
    EncryptPan = new QWidget(this);
    EncryptPan->setObjectName(QStringLiteral("EncryptPan"));
    {
        QFont F = EncryptPan->font();
        // Segoe UI has its semibold weight as a family of its own; other fonts are set in bold
        // instead.
        if (F.family() == QLatin1String("Segoe UI")) F.setFamily(QStringLiteral("Segoe UI Semibold"));
        else F.setBold(true);
        // Qt does not accept a pixel size of zero or less, hence the lower limit of 1.
        F.setPixelSize(qMax(1, ScaleByDPI(11)));
        EncryptPan->setFont(F);
    }
    EncryptPan->setVisible(false);
    Main->addWidget(EncryptPan);
    CreateSecurityCommands();

    // The window's font size, at most 12 points; the plain-text editor's too.
    QFont WindowFont = font();
    // Both ends are limited: a setting of 16 gives 12 and a setting of 0 gives 1.
    WindowFont.setPointSize(qBound(1, Settings::Layout::FontSize.Get(), 12));
    setFont(WindowFont);
    // Called again after the window font has changed, so that the Send button's own size is set on
    // top of the new font.
    StdBarButtonsChanged();
    QFont Mono = TextEd->font();
    // The plain-text editor has only the lower limit, so a setting of 16 stays 16 here while the
    // rest of the window uses 12.
    Mono.setPointSize(qMax(1, Settings::Layout::FontSize.Get()));
    TextEd->setFont(Mono);

    TopPan->setVisible(Settings::MsgEdit::ShowMenuBar.Get());
    StdBB->setVisible(Settings::MsgEdit::ShowStdBtn.Get());
    // FormatTB may be null, unlike the two bars made above, and is tested wherever it is used
    // here.
    if (FormatTB) FormatTB->setVisible(Settings::MsgEdit::ShowFormBar.Get());
}

// A layout change can replace the bar's buttons, which would leave the kept pointers and
// everything set on the old buttons behind. So the three buttons are looked up through their bar
// items and the Send button is set up afresh.
void TMessageEditForm::StdBarButtonsChanged() {
    if (!FStdBar) return;
    QAction* SendItem = FStdBar->BarItem(SendAC);
    // Set only when it differs, which spares the item a needless change signal at every layout
    // change.
    if (SendItem->menu() != SendPM) SendItem->setMenu(SendPM);
    // Null when the bar has no tool button for the item; the same holds for the two lookups at the
    // end.
    SendBtn = qobject_cast<QToolButton*>(StdBB->widgetForAction(SendItem));
    if (SendBtn) {
        SendBtn->setObjectName(QStringLiteral("SendBtn"));
        // A click sends and the arrow opens SendPM. InLayoutView turns buttons with a menu from
        // delayed to instant pop-up just before it calls this method, so a new Send button depends
        // on this line to become a split one.
        SendBtn->setPopupMode(QToolButton::MenuButtonPopup);
        QFont F = SendBtn->font();
        F.setPixelSize(qMax(1, ScaleByDPI(12)));
        SendBtn->setFont(F);
    }
    ReadReceiptTMI = qobject_cast<QToolButton*>(StdBB->widgetForAction(FStdBar->BarItem(ReadReceipt)));
    SelectTagsBtn = qobject_cast<QToolButton*>(StdBB->widgetForAction(FStdBar->BarItem(SelectTagsAC)));
}

void TMessageEditForm::UpdateBars() {
    // Nothing to update until CreateBars has made the bars.
    if (!StdBB) return;
    // The set-up chose the body's mode: the mode commands follow it.
    UpdateFormatActions();
    // Applying a template needs an account with a templates folder; without an account the entry
    // is disabled too.
    const bool Templates = FAccount && FAccount->GetSpecialFolders(mftTemplates) != 0;
    if (ApplyTemplateSMI) ApplyTemplateSMI->setEnabled(Templates);
    TopPan->setVisible(Settings::MsgEdit::ShowMenuBar.Get());
    StdBB->setVisible(Settings::MsgEdit::ShowStdBtn.Get());
    if (FormatTB) FormatTB->setVisible(Settings::MsgEdit::ShowFormBar.Get());
    // When this changes the check, toggled writes the same value back to the field, so nothing is
    // lost.
    EncryptMI->setChecked(FEncrypt);
    SignMI->setChecked(FSign);
    UpdateCcBccButtons();
    // Fitted last, after the bar's visibility and its items' states are settled.
    FStdBar->FitTexts();
}

void TMessageEditForm::CustToolbarMIClick() {
    if (FStdBar) FStdBar->Customize();
}

void TMessageEditForm::CustToolbarPMPopup(const QPoint& Pos) {
    // PopupAt also remembers the item for RemoveTBItemMIClick, so it must run each time the menu
    // opens. Over a separator or an empty spot it returns false and only the customise entry
    // remains.
    RemoveTBItemMI->setVisible(FStdBar && FStdBar->PopupAt(Pos));
}

void TMessageEditForm::RemoveTBItemMIClick() {
    if (FStdBar) FStdBar->RemoveItem();
}

// Each button is the counterpart of its row: it shows exactly while the row is hidden, so a click
// can bring the row up.
void TMessageEditForm::UpdateCcBccButtons() {
    // isVisibleTo asks whether the row would show with the window, which also gives the right
    // answer before the window is shown; isVisible would be false for every row then.
    const bool Cc = !CcPan->isVisibleTo(this);
    const bool Bcc = !BccPan->isVisibleTo(this);
    CcABtn->setVisible(Cc);
    BccABtn->setVisible(Bcc);
    // The "Cc" button stands at the left edge; "Bcc" alone keeps a little
    // room before it.
    if (auto* L = qobject_cast<QBoxLayout*>(CcBccPan->layout())) {
        const QMargins M = L->contentsMargins();
        // Only the left margin changes: 0 while the Cc button shows, else 3 scaled units.
        L->setContentsMargins(Cc ? 0 : ScaleByDPI(3), M.top(), M.right(), M.bottom());
    }
    // The texts are drawn for the present mouse state, so a button under the mouse keeps its hover
    // look.
    for (QToolButton* B : {CcABtn, BccABtn}) DrawCcBccButtonText(B, B->underMouse());
    ShowCcUpdate();
    ShowBccUpdate();
}

void TMessageEditForm::ShowCcMIClick() {
    // The switch follows the row as shown: one that shows because it holds
    // addresses is hidden by the first click, not the second.
    const bool Show = !CcPan->isVisibleTo(this);
    // Saved as the new default as well, not only applied to this window.
    Settings::MsgEdit::ShowCcField = Show;
    // Directly below the To row.
    if (Show && ToPan->parentWidget())
        if (auto* L = qobject_cast<QVBoxLayout*>(ToPan->parentWidget()->layout()); L && L->indexOf(CcPan) >= 0) {
            // The row is taken out before ToPan's index is read, because removing a row above it
            // shifts that index. With Cc at 0 and To at 1, To moves to 0 and Cc goes in at 1.
            L->removeWidget(CcPan);
            L->insertWidget(L->indexOf(ToPan) + 1, CcPan);
        }
    CcPan->setVisible(Show);
    // Needed after every change of a row's visibility, since the buttons are worked out from it.
    UpdateCcBccButtons();
}

void TMessageEditForm::ShowBccMIClick() {
    const bool Show = !BccPan->isVisibleTo(this);
    Settings::MsgEdit::ShowBccField = Show;
    // Below the Cc row when that shows, else below the To row.
    QWidget* After = CcPan->isVisibleTo(this) ? CcPan : ToPan;
    if (Show && After->parentWidget())
        if (auto* L = qobject_cast<QVBoxLayout*>(After->parentWidget()->layout()); L && L->indexOf(BccPan) >= 0) {
            // As with the Cc row, taken out first so that the index of After is right when the row
            // goes in behind it.
            L->removeWidget(BccPan);
            L->insertWidget(L->indexOf(After) + 1, BccPan);
        }
    BccPan->setVisible(Show);
    UpdateCcBccButtons();
}

void TMessageEditForm::ShowStdBtnMIClick() {
    // The setting is flipped and the bar then follows it; the entry's check is set from the
    // setting the next time the View menu opens.
    Settings::MsgEdit::ShowStdBtn = !Settings::MsgEdit::ShowStdBtn.Get();
    StdBB->setVisible(Settings::MsgEdit::ShowStdBtn.Get());
}

void TMessageEditForm::ShowFormBarMIClick() {
    Settings::MsgEdit::ShowFormBar = !Settings::MsgEdit::ShowFormBar.Get();
    if (FormatTB) FormatTB->setVisible(Settings::MsgEdit::ShowFormBar.Get());
}

void TMessageEditForm::MenuBarMIClick() {
    Settings::MsgEdit::ShowMenuBar = !Settings::MsgEdit::ShowMenuBar.Get();
    TopPan->setVisible(Settings::MsgEdit::ShowMenuBar.Get());
}

// Called for the View menu and for its toolbars submenu, so the checks are right whichever one
// opens.
void TMessageEditForm::ViewMIPopup() {
    ShowCcMI->setChecked(Settings::MsgEdit::ShowCcField.Get());
    ShowBccMI->setChecked(Settings::MsgEdit::ShowBccField.Get());
    MenuBarMI->setChecked(Settings::MsgEdit::ShowMenuBar.Get());
    ShowStdBtnMI->setChecked(Settings::MsgEdit::ShowStdBtn.Get());
    FormatBarUpdate();
    // The dialog works on the bar's items, so it is offered only while the bar is shown.
    CustomizeToolbarMI->setEnabled(StdBB->isVisibleTo(this));
}

void TMessageEditForm::InsertDateTime(bool WithDialog) {
    InsDateTimeExecute(WithDialog);
}
