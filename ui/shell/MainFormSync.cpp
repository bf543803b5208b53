// The commands that start background transfers: the File menu's sync
// submenu (profiles built when it opens), the program's cloud service menus,
// the iCalendar feed subscriptions and the per-account send/receive menus.
// The work itself goes to the sync framework and the mail engine.
#include "core/items/RowWrites.h"
#include "ui/shell/MainForm.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/ShortCutActions.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/shell/ImportShell.h"
#include "ui/shell/OutlookShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailTransferShell.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncShell.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPoint>
#include <QWidget>

#ifndef VEXA_SHELL_TOOLS_WEB_ADDRESS
// The guard lets a build define its own address. FileSyncAddMIClick appends "/outlook-sync"
// directly, so the value must not end in a slash.
#define VEXA_SHELL_TOOLS_WEB_ADDRESS "https://www.vexaplanner.example"
#endif

// Optional hook that maps a sync kind to a program action. While it is empty, FileSyncMIPopup
// falls back to SyncTypeShortCutAction. A result outside 1000-1099 gives the menu item no
// shortcut.
std::function<int(int SyncType)> TMainForm::FSyncTypeActionID;

namespace {

// The program action (1000-1099) whose shortcut row is named by the sync kind.
int SyncTypeShortCutAction(int SyncType) {
    // For the rows wanted here, with NameText 0 and an action in the range, Modules is compared
    // with the sync kind. The first match wins.
    for (const TShortCutAction& row : ShortCutActions())
        if (row.ActionId >= 1000 && row.ActionId <= 1099 && row.NameText == 0 && row.Modules == SyncType)
            return row.ActionId;
    // 0 lies outside 1000-1099, so the caller's range test drops it and a kind without a row gets
    // no shortcut.
    return 0;
}

// InstallSyncMenus puts four fixed actions first: the add submenu (0), the settings submenu (1), a
// separator (2) and the sync-all command (3). FileSyncMIPopup removes everything from index 4 on,
// so a fixed action added or removed there must change this number too.
constexpr int SyncFirstProfileIndex = 4;
constexpr const char* SyncTypeProperty = "GroupIndex";

// An "&" in a user's name is not a mnemonic.
QString SyncCaption(const QString& Name) {
    QString caption = Name;
    // Qt reads a single "&" in an action's text as a mnemonic marker. "R&D" becomes "R&&D" here
    // and is then shown as "R&D".
    caption.replace(u'&', QLatin1String("&&"));
    return caption;
}

// Gives 0 for a null item and also for one that never had the property set, because an invalid
// QVariant converts to 0. SyncThrMIClick relies on this to spot items that carry just a profile
// id.
int SyncTypeOf(const QAction* Item) {
    return Item ? Item->property(SyncTypeProperty).toInt() : 0;
}

} // namespace

// The kinds listed here run without the online check, and FileSyncAllMIClick starts them even in
// offline mode.
bool TMainForm::IsLocalSyncType(int SyncType) {
    return SyncType == stUnknown || SyncType == stOutlook || SyncType == stImpiCal || SyncType == 20 ||
           SyncType == 21;
}

// Kind 27 may open its wizard without the online check, but running such a profile still needs a
// connection because IsLocalSyncType leaves it out.
bool TMainForm::IsLocalForAdding(int SyncType) {
    return IsLocalSyncType(SyncType) || SyncType == 27;
}

// Kind 25 is handled by the cloud menus and kind 26 by the subscriptions menu. The sync submenu,
// sync-all and delete-all pass over both, so delete-all never removes them.
bool TMainForm::IsHiddenSyncType(int SyncType) {
    return SyncType == 25 || SyncType == 26;
}

// ---- Creation ---------------------------------------------------------------------

void TMainForm::InstallSyncMenus() {
    if (!FileMI) return;
    // The new menus go in front of the exit command when the File menu really contains it. With
    // nullptr, Qt appends them at the end instead.
    QAction* before = FileExitMI && FileMI->actions().contains(FileExitMI) ? FileExitMI : nullptr;
    FileSyncMI = new QMenu(GetLangStr(168), this);
    FileSyncMI->setObjectName(QStringLiteral("FileSyncMI"));
    FileMI->insertMenu(before, FileSyncMI);
    FileSyncAddSMI = FileSyncMI->addMenu(GetLangStr(4232));
    FileSyncAddSMI->setObjectName(QStringLiteral("FileSyncAddSMI"));
    // A Text above 0 is a language string number and takes precedence; otherwise the literal
    // Caption is used. The row order is the menu order, and Kind is what FileSyncAddMIClick
    // receives.
    const struct {
        int Kind;
        int Text;
        const char* Caption;
    } kinds[] = {{0, 1254, ""},
                 {6, 0, "Google..."},
                 {27, 0, "Outlook.com..."},
                 {30, 0, "Office 365, Exchange..."},
                 {28, 0, "Microsoft To Do..."},
                 {22, 0, "iCloud..."},
                 {29, 4212, ""},
                 {21, 0, "Android..."},
                 {20, 0, "iPhone/iPad..."},
                 {1, 170, ""},
                 {24, 0, "ownCloud, NextCloud..."},
                 {9, 0, "CalDAV..."},
                 {23, 0, "CardDAV..."},
                 {15, 0, "Toodledo..."}};
    for (const auto& row : kinds) {
        QAction* item =
            FileSyncAddSMI->addAction(row.Text > 0 ? GetLangStr(row.Text) : QString::fromLatin1(row.Caption));
        item->setObjectName(row.Kind == 0 ? QStringLiteral("FileSyncAddMI") : QStringLiteral("FileSyncAdd%1MI").arg(row.Kind));
        item->setProperty(SyncTypeProperty, row.Kind);
        // The lambda needs its own copy of the kind: row refers into a local array that is gone by
        // the time the user clicks.
        const int kind = row.Kind;
        connect(item, &QAction::triggered, this, [this, kind] { FileSyncAddMIClick(kind); });
        // The cloud sign-in follows iCloud.
        if (kind == 22 && FileSyncAddCloudMI) FileSyncAddSMI->addAction(FileSyncAddCloudMI);
    }
    // The cloud sign-in has its own command.
    if (FileSyncAddCloudMI) {
        // Connected once, outside the loop, since the action was created elsewhere and is merely
        // placed in the add submenu after kind 22.
        FileSyncAddCloudMI->setProperty(SyncTypeProperty, 25);
        connect(FileSyncAddCloudMI, &QAction::triggered, this, [this] { CloudSingInMIClick(); });
    }
    if (CloudMI) connect(CloudMI, &QAction::triggered, this, [this] { CloudSingInMIClick(); });
    FileSyncSettingsSMI = FileSyncMI->addMenu(GetLangStr(4240));
    FileSyncSettingsSMI->setObjectName(QStringLiteral("FileSyncSettingsSMI"));
    FileSyncMI->addSeparator();
    FileSyncAllMI = FileSyncMI->addAction(GetLangStr(1525));
    FileSyncAllMI->setObjectName(QStringLiteral("FileSyncAllMI"));
    connect(FileSyncAllMI, &QAction::triggered, this, [this] { FileSyncAllMIClick(); });
    // aboutToShow fires before the menu appears, so the profile list is read afresh at each
    // opening and needs no update when profiles change.
    connect(FileSyncMI, &QMenu::aboutToShow, this, [this] { FileSyncMIPopup(); });

    FileSubscriptionsMI = new QMenu(GetLangStr(1120), this);
    FileSubscriptionsMI->setObjectName(QStringLiteral("FileSubscriptionsMI"));
    FileMI->insertMenu(before, FileSubscriptionsMI);
    QAction* subscribe = FileSubscriptionsMI->addAction(GetLangStr(1110));
    subscribe->setObjectName(QStringLiteral("SubscribeMI"));
    connect(subscribe, &QAction::triggered, this, [this] { SubscribeExecute(); });
    connect(FileSubscriptionsMI, &QMenu::aboutToShow, this, [this] { FileSubscriptionsMIPopup(); });

    // CloudSMIPopup addresses these items by position: sign in 0, sign out 1, sync 2, options 3.
    // The menu must hold nothing ahead of them, and CloudPM below has to keep the same order.
    if (CloudSMI) {
        const int texts[] = {2624, 2625, 1205, 156};
        const char* names[] = {"CloudSignInMI", "CloudSignOutMI", "CloudSyncMI", "CloudOptionsMI"};
        for (int i = 0; i < 4; ++i) {
            QAction* item = CloudSMI->addAction(GetLangStr(texts[i]));
            item->setObjectName(QString::fromLatin1(names[i]));
            switch (i) {
            case 0: connect(item, &QAction::triggered, this, [this] { CloudSingInMIClick(); }); break;
            case 1: connect(item, &QAction::triggered, this, [this] { CloudSingOutMIClick(); }); break;
            // These items get no sync kind, just a profile id that CloudSMIPopup writes into their
            // tag before the menu shows. SyncThrMIClick looks the kind up from that id.
            case 2: connect(item, &QAction::triggered, this, [this, item] { SyncThrMIClick(item); }); break;
            default: connect(item, &QAction::triggered, this, [this, item] { ToolsOptionsMIClick(item, false); }); break;
            }
        }
        connect(CloudSMI, &QMenu::aboutToShow, this, [this] { CloudSMIPopup(CloudSMI, true); });
    }
    CloudPM = new QMenu(this);
    CloudPM->setObjectName(QStringLiteral("CloudPM"));
    {
        const int texts[] = {2624, 2625, 1205, 156};
        for (int i = 0; i < 4; ++i) {
            QAction* item = CloudPM->addAction(GetLangStr(texts[i]));
            switch (i) {
            case 0: connect(item, &QAction::triggered, this, [this] { CloudSingInMIClick(); }); break;
            case 1: connect(item, &QAction::triggered, this, [this] { CloudSingOutMIClick(); }); break;
            case 2: connect(item, &QAction::triggered, this, [this, item] { SyncThrMIClick(item); }); break;
            default: connect(item, &QAction::triggered, this, [this, item] { ToolsOptionsMIClick(item, false); }); break;
            }
        }
        connect(CloudPM, &QMenu::aboutToShow, this, [this] { CloudPMPopup(); });
    }

    // Send/receive, receive and send per account, under the Tools menu.
    if (ToolsMI) {
        const int texts[] = {0, 0, 0};
        const char* names[] = {"SendReceiveMI", "ReceiveMI", "SendMI"};
        const char* captions[] = {"Send/Receive", "Receive", "Send"};
        // The transfer kinds as TransferMail reads them: 0 receives, 1 sends and 2 does both. They
        // run parallel to names and captions, so the three arrays must be reordered together.
        const int kinds[] = {2, 0, 1};
        for (int i = 0; i < 3; ++i) {
            QMenu* menu = ToolsMI->addMenu(texts[i] > 0 ? GetLangStr(texts[i]) : QString::fromLatin1(captions[i]));
            menu->setObjectName(QString::fromLatin1(names[i]));
            const int kind = kinds[i];
            // This separator marks the border between the account items, rebuilt above it by
            // SendReceiveMIPopup, and the fixed "all" command below it. Without it the rebuild
            // would remove the "all" command as well.
            menu->addSeparator();
            QAction* all = menu->addAction(QString::fromLatin1(captions[i]) + QStringLiteral(" all"));
            all->setObjectName(QString::fromLatin1(names[i]) + QStringLiteral("All"));
            connect(all, &QAction::triggered, this, [this, kind] { TransferMail(kind, 0); });
            connect(menu, &QMenu::aboutToShow, this, [this, menu, kind] { SendReceiveMIPopup(menu, kind); });
            // Stored by position in the arrays, not by transfer kind: slot 0 holds the menu of
            // kind 2.
            FSendReceiveMenus[size_t(i)] = menu;
        }
    }
}

// ---- Adding a profile ----------------------------------------------------------------

void TMainForm::FileSyncAddMIClick(int SyncType) {
    if (!IsLocalForAdding(SyncType) && !CheckOnline(this, false)) return;
    IOutlookShell* outlook = ShellInterface<IOutlookShell>();
    // A missing Outlook shell counts the same as a failed store check. The user is then offered
    // the web page, and whichever button is pressed, no wizard opens.
    if (SyncType == stOutlook && !(outlook && outlook->CheckOutlookStores())) {
        if (ShowMessageBoxOwned(this, GetLangStr(1713), GetLangStr(83), MB_OKCANCEL | MB_ICONINFORMATION) == IDOK)
            OpenLink(QStringLiteral(VEXA_SHELL_TOOLS_WEB_ADDRESS) + QStringLiteral("/outlook-sync"));
        return;
    }
    // The active form is saved before control passes to the accounts shell, so the new profile is
    // not set up ahead of edits still held in the form.
    if (FActiveForm) FActiveForm->SaveData();
    ISyncAccountsShell* accounts = ShellInterfaceOrLog<ISyncAccountsShell>("ISyncAccountsShell");
    if (!accounts) return;
    if (SyncType == 0) accounts->ShowAddSyncAccounts();
    else accounts->ShowSyncWizard(SyncType);
}

// ---- The sync submenu ------------------------------------------------------------------

void TMainForm::FileSyncMIPopup() {
    if (!FileSyncMI) return;
    // Index 4 is taken again on each pass because the rest move up after a removal. deleteLater
    // postpones the destruction to the event loop, so an action whose signal is still being
    // delivered stays valid.
    while (FileSyncMI->actions().size() > SyncFirstProfileIndex) {
        QAction* item = FileSyncMI->actions().at(SyncFirstProfileIndex);
        FileSyncMI->removeAction(item);
        item->deleteLater();
    }
    // clear() also deletes the actions this submenu owns, which covers the settings items, the
    // separator and the delete-all command from the last opening.
    FileSyncSettingsSMI->clear();
    if (Connected()) {
        // The list lives for this block alone, and the pointers taken from it are not kept. Menu
        // items hold the profile id in their tag, and the click handlers load the profile again if
        // they need it.
        TThreadParamList profiles(*FDB);
        profiles.LoadAll();
        // Walking backwards while inserting at the front keeps the list order. With A, B and C, C
        // goes in at index 4, then B at 4 pushes it to 5, then A at 4, giving A, B, C. The
        // settings submenu is filled the same way from index 0.
        for (qsizetype i = profiles.Count() - 1; i >= 0; --i) {
            const TThreadParam* p = profiles[i];
            const int kind = int(p->SyncType());
            if (IsHiddenSyncType(kind)) continue;
            auto* item = new QAction(SyncCaption(p->Name()), FileSyncMI);
            item->setProperty(SyncTypeProperty, kind);
            SetTag(item, p->idThreadParam());
            connect(item, &QAction::triggered, this, [this, item] { SyncThrMIClick(item); });
            if (!IsLocalSyncType(kind)) {
                item->setProperty("Online", true);
                OnlineMIAdjustFont(item);
            }
            const int action = FSyncTypeActionID ? FSyncTypeActionID(kind) : SyncTypeShortCutAction(kind);
            if (action >= 1000 && action <= 1099)
                if (const TShortCut key = GetShortCut(action, true)) item->setShortcut(ShortCutToKeySequence(key));
            const QList<QAction*> items = FileSyncMI->actions();
            FileSyncMI->insertAction(items.size() > SyncFirstProfileIndex ? items.at(SyncFirstProfileIndex) : nullptr,
                                     item);
            auto* settings = new QAction(SyncCaption(p->Name()) + QStringLiteral("..."), FileSyncSettingsSMI);
            SetTag(settings, p->idThreadParam());
            connect(settings, &QAction::triggered, this, [this, settings] { ToolsOptionsMIClick(settings, false); });
            const QList<QAction*> own = FileSyncSettingsSMI->actions();
            FileSyncSettingsSMI->insertAction(own.isEmpty() ? nullptr : own.first(), settings);
        }
    }
    // Taken before the separator and the delete-all command are added, while the submenu holds
    // nothing but profile entries. Hiding the submenu's own action leaves it in the parent's
    // action list, so the fixed count of four still holds.
    const bool any = !FileSyncSettingsSMI->actions().isEmpty();
    FileSyncSettingsSMI->menuAction()->setVisible(any);
    if (any) {
        FileSyncSettingsSMI->addSeparator();
        QAction* deleteAll = FileSyncSettingsSMI->addAction(GetLangStr(1136));
        deleteAll->setObjectName(QStringLiteral("FileSyncDeleteAllMI"));
        connect(deleteAll, &QAction::triggered, this, [this] { FileSyncDeleteAllClick(); });
    }
    FileSyncAllMI->setVisible(FileSyncSettingsSMI->actions().size() > 1);
}

// Shared by the profile items of the sync submenu and the sync items of both cloud menus. The
// profile id comes from the tag in all cases; the kind comes from the property or, failing that,
// from the database.
void TMainForm::SyncThrMIClick(QAction* Item) {
    if (!Item) return;
    ArrangeNavPanel();
    const qint32 id = TagOf(Item);
    int kind = SyncTypeOf(Item);
    if (Connected() && kind == 0 && id != 0) {
        // The cloud items carry only the profile.
        TThreadParamList profiles(*FDB);
        profiles.Load(id);
        // A cloud item arrives with kind 0 and, say, tag 7. Loading profile 7 yields its real
        // kind, which then decides whether the online check below applies. If the profile is gone,
        // kind stays 0.
        if (const TThreadParam* p = profiles.FindParam(id)) kind = int(p->SyncType());
    }
    if (!IsLocalSyncType(kind) && !CheckOnline(this, false)) return;
    IPhoneSyncShell* phone = ShellInterface<IPhoneSyncShell>();
    // A kind 21 profile whose phone session is already active is refused with a message instead of
    // being started a second time. Without a phone shell the test is skipped.
    if (kind == 21 && phone && phone->PhoneSessionActive(id)) {
        ShowMessageBoxOwned(this, GetLangStr(4272), GetLangStr(81), MB_OK | MB_ICONERROR);
        return;
    }
    if (FActiveForm) FActiveForm->SaveData();
    if (ISyncShell* sync = ShellInterfaceOrLog<ISyncShell>("ISyncShell")) sync->StartSyncThread(id);
}

void TMainForm::FileSyncAllMIClick() {
    if (!Connected()) return;
    ISyncShell* sync = ShellInterfaceOrLog<ISyncShell>("ISyncShell");
    if (!sync) return;
    TThreadParamList profiles(*FDB);
    profiles.LoadAll();
    for (qsizetype i = profiles.Count() - 1; i >= 0; --i) {
        const int kind = int(profiles[i]->SyncType());
        if (IsHiddenSyncType(kind)) continue;
        // OfflineMode is tested here rather than calling CheckOnline for each profile. Offline,
        // the local kinds still start and the others are passed over without stopping the loop.
        if (IsLocalSyncType(kind) || !OfflineMode) sync->StartSyncThread(profiles[i]->idThreadParam());
    }
}

void TMainForm::FileSyncDeleteAllClick() {
    if (ShowMessageBoxOwned(this, GetLangStr(1137), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    if (!Connected()) return;
    ISyncShell* sync = ShellInterface<ISyncShell>();
    TThreadParamList profiles(*FDB);
    profiles.LoadAll();
    for (qsizetype i = profiles.Count() - 1; i >= 0; --i) {
        // The id is copied out first because it is needed for both calls, and the entry should not
        // be read once DeleteParam has run. Going from the last index down keeps the unvisited
        // positions valid if entries drop out: removing index 2 of three leaves 0 and 1 in place.
        const qint32 id = profiles[i]->idThreadParam();
        if (IsHiddenSyncType(int(profiles[i]->SyncType()))) continue;
        // The sync is told to stop before its profile is deleted. A missing sync shell does not
        // hold up the deletion.
        if (sync) sync->StopSyncThread(id);
        profiles.DeleteParam(id);
    }
}

// ---- Feed subscriptions --------------------------------------------------------------

void TMainForm::FileSubscriptionsMIPopup() {
    if (!FileSubscriptionsMI) return;
    // Index 0 is the fixed subscribe command; everything after it is a feed item from the previous
    // opening.
    while (FileSubscriptionsMI->actions().size() > 1) {
        QAction* item = FileSubscriptionsMI->actions().at(1);
        FileSubscriptionsMI->removeAction(item);
        item->deleteLater();
    }
    if (!Connected()) return;
    TThreadParamList profiles(*FDB);
    profiles.LoadAll();
    for (qsizetype i = profiles.Count() - 1; i >= 0; --i) {
        const TThreadParam* p = profiles[i];
        // The reverse of the sync submenu's filter: feeds are kind 26, which IsHiddenSyncType
        // keeps out of that menu, so a feed shows up here alone.
        if (int(p->SyncType()) != 26) continue;
        QString caption = GetLangStr(1128);
        caption.replace(QStringLiteral("%s"), SyncCaption(p->Name()));
        auto* item = new QAction(caption, FileSubscriptionsMI);
        SetTag(item, p->idThreadParam());
        item->setProperty(SyncTypeProperty, 26);
        item->setProperty("Online", true);
        connect(item, &QAction::triggered, this, [this, item] { SubsThrMIClick(item); });
        OnlineMIAdjustFont(item);
        const QList<QAction*> items = FileSubscriptionsMI->actions();
        FileSubscriptionsMI->insertAction(items.size() > 1 ? items.at(1) : nullptr, item);
    }
}

void TMainForm::SubscribeExecute() {
    if (!CheckOnline(this, false)) return;
    if (IImportShell* imports = ShellInterfaceOrLog<IImportShell>("IImportShell")) imports->SubscribeICalFeed(QString());
}

// Refreshes one feed in full rather than from its last sync. It ends quietly if the profile was
// deleted after the menu was built.
void TMainForm::SubsThrMIClick(QAction* Item) {
    if (!Item || !Connected() || !CheckOnline(this, false)) return;
    if (FActiveForm) FActiveForm->SaveData();
    const qint32 id = TagOf(Item);
    TThreadParamList profiles(*FDB);
    profiles.Load(id);
    TThreadParam* p = profiles.FindParam(id);
    if (!p) return;
    // Without its last time the whole feed is read again.
    const qsizetype line = p->Params().IndexOfName(QStringLiteral("LastSyncTime"));
    // StartSyncThread receives just the id, so the removal has to be stored before the call; a
    // change left in this local list would be lost. A feed with no stored time needs no write and
    // goes straight to the sync.
    if (line >= 0) {
        p->Params().Delete(line);
        p->SetModified(true);
        p->Store(false);
    }
    if (ISyncShell* sync = ShellInterfaceOrLog<ISyncShell>("ISyncShell")) sync->StartSyncThread(id);
}

// ---- The cloud service ---------------------------------------------------------------

qint32 TMainForm::CloudProfileID() {
    if (!Connected()) return 0;
    try {
        return qint32(FDB->ReadFieldAsInt64(QStringLiteral("select idThread from ThreadView where SyncType=25")));
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("cloud profile not read: %1").arg(QString::fromUtf8(e.what())));
        return 0;
    }
}

// Sets the four items by position for either cloud menu. With profile id 7 in the File menu,
// sign-in is hidden while sign-out, sync and options show. The button's menu passes FileMenu as
// false, so sign-out stays hidden there. With id 0 sign-in alone is visible.
void TMainForm::CloudSMIPopup(QMenu* Menu, bool FileMenu) {
    if (!Menu) return;
    const qint32 id = CloudProfileID();
    const QList<QAction*> items = Menu->actions();
    if (items.size() < 4) return;
    items[0]->setVisible(id == 0);
    items[0]->setEnabled(Connected());
    items[1]->setVisible(id != 0 && FileMenu);
    for (int i = 2; i < 4; ++i) {
        items[i]->setVisible(id != 0);
        // SyncThrMIClick and ToolsOptionsMIClick are handed the item itself, and this tag is how
        // the profile id travels with it. It is renewed at each opening because the profile may
        // have changed.
        SetTag(items[i], id);
    }
}

void TMainForm::CloudPMPopup() {
    CloudSMIPopup(CloudPM, false);
}

void TMainForm::CloudBtnClick(QWidget* Button) {
    if (!CloudPM || !Button) return;
    // Opens at the button's right edge, one pixel below its top, in screen coordinates as popup()
    // expects. The call returns at once, and aboutToShow runs CloudPMPopup to set the items.
    CloudPM->popup(Button->mapToGlobal(QPoint(Button->width(), 1)));
}

void TMainForm::CloudSingInMIClick() {
    ArrangeNavPanel();
    if (!CheckOnline(this, false)) return;
    if (ISyncAccountsShell* accounts = ShellInterfaceOrLog<ISyncAccountsShell>("ISyncAccountsShell"))
        accounts->ShowCloudSignIn();
}

void TMainForm::CloudSingOutMIClick() {
    ArrangeNavPanel();
    if (!Connected()) return;
    // The profile stays but is no cloud profile any more.
    RetireSyncProfiles(*FDB, qint32(stVexaCloud));
}

// ---- Send and receive ------------------------------------------------------------------

bool TMainForm::SendReceiveVisible() {
    IMailAccountsShell* accounts = ShellInterface<IMailAccountsShell>();
    // Connected() comes first so that FDB is not dereferenced without a database. Both shells must
    // be present and a default account must exist, meaning an id other than 0.
    return Connected() && accounts && ShellInterface<IMailTransferShell>() && accounts->DefaultMailAccount(*FDB) != 0;
}

void TMainForm::SendReceiveMIPopup(QMenu* Menu, int Kind) {
    if (!Menu) return;
    // Everything before the first separator is rebuilt.
    while (!Menu->actions().isEmpty() && !Menu->actions().first()->isSeparator()) {
        QAction* item = Menu->actions().first();
        Menu->removeAction(item);
        item->deleteLater();
    }
    if (!SendReceiveVisible()) return;
    // The interface pointer is used without a test because SendReceiveVisible has just required it
    // to be present.
    const std::vector<IMailTransferShell::TTransferAccount> accounts = ShellInterface<IMailTransferShell>()->TransferAccounts();
    // Reverse order with insertion at the front keeps the accounts in the shell's order, all above
    // the separator. Account 1 is left out here and in both loops of TransferMail.
    for (auto it = accounts.rbegin(); it != accounts.rend(); ++it) {
        if (it->ID == 1) continue;
        auto* item = new QAction(SyncCaption(it->Name), Menu);
        item->setData(it->ID);
        item->setProperty("Online", true);
        const qint64 id = it->ID;
        connect(item, &QAction::triggered, this, [this, Kind, id] { TransferMail(Kind, id); });
        OnlineMIAdjustFont(item);
        Menu->insertAction(Menu->actions().isEmpty() ? nullptr : Menu->actions().first(), item);
    }
}

// Kind is 0 for receive, 1 for send and 2 for both; idAccount 0 means all accounts. The online
// check runs once for the whole batch, and not at all when there are no accounts.
void TMainForm::TransferMail(int Kind, qint64 idAccount) {
    IMailTransferShell* transfer = ShellInterface<IMailTransferShell>();
    if (!Connected() || !transfer) return;
    const std::vector<IMailTransferShell::TTransferAccount> accounts = transfer->TransferAccounts();
    if (accounts.empty() || !CheckOnline(this, false)) return;
    const bool progress = Settings::Mail::ShowProgressDialog;
    if (Kind == 0 || Kind == 2) {
        for (const auto& account : accounts) {
            if (account.ID == 1) continue;
            // ReceiveAll matters just for the "all" command. If account 5 has it off,
            // TransferMail(0, 0) passes it by, while TransferMail(0, 5) still checks it because
            // the user picked it by name.
            if (idAccount != 0 ? account.ID == idAccount : account.ReceiveAll) transfer->CheckMail(account.ID, progress);
        }
    }
    // For kind 2 the receive requests for all accounts are issued before the first send request.
    // Sending to all has no per-account opt-out like ReceiveAll, so account 1 is the sole
    // exception.
    if (Kind == 1 || Kind == 2) {
        for (const auto& account : accounts) {
            if (account.ID == 1) continue;
            if (idAccount == 0 || account.ID == idAccount) transfer->SendMail(account.ID, progress);
        }
    }
}
