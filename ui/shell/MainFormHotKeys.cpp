// The main window and the desktop around it: system-wide hot keys that
// create items or show the program, the action shortcuts of the command
// table, the launcher entry's new-item tasks and the weather location menu.
#include "ui/shell/MainForm.h"
#include "ui/shell/NotesShell.h"

#include "core/db/schema/Database.h"
#include "core/settings/Folders.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "core/web/Geolocation.h"
#include <QPointer>
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/shell/GlobalHotKeys.h"
#include "ui/shell/LauncherEntry.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/WeatherShell.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QKeySequence>
#include <QLocale>
#include <QMenu>
#include <QTimer>

std::function<QString()> TMainForm::FProgramPathQuery;

namespace {

// The actions of the command table and their [ShortCuts] identifiers.
struct THotKeysActionRow {
    int Command;
    const char* Action;
};
constexpr THotKeysActionRow HotKeysActionRows[] = {
    {101, "InsertTask"},     {102, "InsertToDo"},     {103, "InsertNote"},     {104, "InsertContact"},
    {105, "InsertMessage"},  {106, "InsertPass"},     {107, "ViewShowStickies"}, {200, "GoToday"},
    {201, "GoTasks"},        {202, "GoToDos"},        {203, "GoNotes"},        {204, "GoContacts"},
    {205, "GoTrash"},        {206, "GoMail"},         {207, "GoPass"},         {700, "HidePrivate"},
    {701, "FocusSearchBox"}, {702, "AdvSearch"},      {703, "AttManager"},     {704, "ToNextModule"},
    {705, "TagExplorer"},    {804, "SendReceiveAll"}, {805, "ReceiveAll"},     {806, "SendAll"},
};

// The module whose switch decides hot key N (100: none). 107 shows the
// sticky notes, so it follows the notes module.
int HotKeysModuleOf(int Command) {
    if (Command == 107) return miNotes;
    return Command - 100;
}

// The new-item action's Tag of hot keys 101-106.
constexpr int HotKeysInsertTags[] = {-131, -132, -133, -134, -135, -8005};

double HotKeysNumber(const QString& Text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(Text.trimmed(), &ok);
    return ok ? value : 999;
}

} // namespace

// ---- Hot keys -------------------------------------------------------------------

bool TMainForm::RegisterGlobalHotKey(int Command) {
    if (Command < 100 || Command > 107) return false;
    const TShortCut shortCut = GetShortCut(Command, true);
    if (shortCut == 0) return true;
    if (!FHotKeys || HotKeyIds[size_t(Command - 100)].isEmpty()) return true;
    switch (FHotKeys->Register(Command, shortCut)) {
        case TGlobalHotKeys::hkRegistered: return true;
        // Off on this desktop (logged once) or a value that names no key:
        // nothing to report.
        case TGlobalHotKeys::hkUnavailable:
        case TGlobalHotKeys::hkNoKey: return true;
        case TGlobalHotKeys::hkTaken: return false;
    }
    return false;
}

void TMainForm::UnregisterHotKeys(int First) {
    if (!FHotKeys) return;
    for (int n = std::max(First, 100); n <= 107; ++n) FHotKeys->Unregister(n);
}

void TMainForm::UpdateShortCuts() {
    UnregisterHotKeys(100);
    FFailedHotKeys.clear();
    for (int n = 100; n <= 107; ++n) {
        if (n != 100 && !ModuleEnabled[size_t(HotKeysModuleOf(n))]) continue;
        if (!RegisterGlobalHotKey(n))
            FFailedHotKeys << ShortCutToKeySequence(GetShortCut(n, true)).toString(QKeySequence::NativeText);
    }
    if (!FFailedHotKeys.isEmpty() && Settings::Options::RegHKErrorMessage) {
        QString text = GetLangStr(2604);
        text.replace(QStringLiteral("%s"), FFailedHotKeys.join(QStringLiteral(", ")));
        bool show = true;
        ShowMessageDialog(text, show, 0, 0, 0);
        if (!show) Settings::Options::RegHKErrorMessage = false;
    }
    for (const THotKeysActionRow& row : HotKeysActionRows) {
        QAction* action = CommandAction(QString::fromLatin1(row.Action));
        if (!action) continue;
        const QKeySequence key = ShortCutToKeySequence(GetShortCut(row.Command, true));
        // The next module keeps its Ctrl+Tab unless another key is set: an
        // empty entry would leave the keyboard no way between the modules.
        if (key.isEmpty() && row.Command == 704) action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab));
        else action->setShortcut(key);
    }
    // The fourth item of File > Sync, when the sync menu has one.
    if (auto* sync = findChild<QMenu*>(QStringLiteral("FileSyncMI"))) {
        const QList<QAction*> items = sync->actions();
        if (items.size() > 3) items.at(3)->setShortcut(ShortCutToKeySequence(GetShortCut(1013, true)));
    }
    // The profiles' entries carry their keys: built now, a profile's key
    // works before the sync menu was ever opened.
    FileSyncMIPopup();
}

void TMainForm::WMHotKey(quint64 Id) {
    if (Id == quint64(ZoomResetHotKey)) {
        if (FViewMode == vmMail && FActiveForm) {
            if (IMailWindowShell* mailWindow = ShellInterfaceOrLog<IMailWindowShell>("IMailWindowShell"))
                mailWindow->MailZoomReset(FActiveForm);
        } else if (FViewMode == vmNotes && FActiveForm) {
            if (INotesShell* notesModule = ShellInterfaceOrLog<INotesShell>("INotesShell"))
                notesModule->NoteEditorZoomReset(FActiveForm);
        }
        return;
    }
    if (Id < 100 || Id > 107 || HotKeyIds[size_t(Id - 100)].isEmpty()) return;
    const int n = int(Id);
    if (n == 100) {
        if (isMinimized() || !isVisible()) RestoreFromTray();
        else if (!QApplication::activeModalWidget()) showMinimized();
        return;
    }
    if (n <= 106) {
        InsertModeMIClick(HotKeysInsertTags[n - 101]);
        return;
    }
    if (QAction* stickies = CommandAction(QStringLiteral("ViewShowStickies")); stickies && stickies->isVisible())
        stickies->trigger();
}

// ---- Launcher entry ---------------------------------------------------------------

void TMainForm::UpdateJumpList(bool ClearOnly) {
    try {
        std::vector<TLauncherTask> tasks;
        if (!ClearOnly && Connected()) {
            TLauncherTaskInputs inputs;
            for (int i = 0; i < ViewCount; ++i) inputs.ModuleEnabled[size_t(i)] = ModuleEnabled[size_t(i)];
            IMailAccountsShell* accounts = ShellInterface<IMailAccountsShell>();
            inputs.CanSendMail = accounts && accounts->DefaultMailAccount(*FDB) != 0;
            inputs.IconFolder = DataDir;
            tasks = LauncherTasks(inputs);
            for (TLauncherTask& task : tasks) {
                if (task.Icon.isEmpty()) continue;
                int module = -1;
                for (int i = 0; i < ViewCount; ++i)
                    if (LauncherIconFile(DataDir, i) == task.Icon) module = i;
                if (!WriteModuleIconFile(module, task.Icon)) task.Icon.clear();
            }
        }
        const QString program = FProgramPathQuery ? FProgramPathQuery() : QCoreApplication::applicationFilePath();
        WriteLauncherEntryFile(LauncherEntryFile(), LauncherEntryText(program, tasks));
    } catch (const std::exception& e) {
        // The launcher's tasks are a convenience: a failure costs nothing else.
        ShellLog(QStringLiteral("launcher entry not updated: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Both run at every open and close, where the commands' rules change too:
// once now and once when the open or close is over (the rules hide the
// new-item commands while an open runs).
void TMainForm::FillJumpList() {
    UpdateJumpList(false);
    UpdateCommands();
    QTimer::singleShot(0, this, [this] { UpdateCommands(); });
}

void TMainForm::ClearJumpList() {
    UpdateJumpList(true);
    UpdateCommands();
    QTimer::singleShot(0, this, [this] { UpdateCommands(); });
}

void TMainForm::RefreshShortcutIcons() {
    UpdateJumpList(!Connected());
}

// ---- Weather location menu ------------------------------------------------------------

void TMainForm::WeatherPMPopup(QMenu* Menu) {
    if (!Menu) return;
    Menu->clear();
    auto* group = new QActionGroup(Menu);
    group->setExclusive(true);
    const QString current = Settings::Tasks::WeatherLocation.Get();
    const QStringList saved = Settings::Tasks::WeatherLocHistory.Get();
    const auto add = [&](const QString& Caption, int Tag, bool Checked) {
        QAction* item = Menu->addAction(Caption);
        item->setCheckable(true);
        item->setChecked(Checked);
        SetTag(item, Tag);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { WeatherMIClick(item); });
    };
    for (int i = 0; i < saved.size(); ++i) {
        const QString name = saved.at(i).section(u'=', 0, 0);
        add(name, i, name == current);
    }
    QString automatic = GetLangStr(8214);
    const QString place = Settings::Tasks::WeatherCurrLocation.Get();
    if (!place.isEmpty()) automatic += QStringLiteral(" (") + place + u')';
    add(automatic, -1, current == QLatin1String("1") || current == automatic);
}

void TMainForm::WeatherMIClick(QAction* Item) {
    if (!Item) return;
    // The exclusive group has checked the item already when it was
    // triggered; what counts is the location it names.
    const int tag = TagOf(Item);
    const QString current = Settings::Tasks::WeatherLocation.Get();
    if (tag == -1) {
        if (current == QLatin1String("1") || current == Item->text()) return;
        Settings::Tasks::WeatherLocation = QStringLiteral("1");
        Settings::Tasks::WeatherWeatherLat = 999;
        Settings::Tasks::WeatherWeatherLng = 999;
        Settings::Tasks::WeatherExpires = 0;
        Settings::Tasks::WeatherLastModified = QString();
        if (!WeatherFileName.isEmpty()) QFile::remove(WeatherFileName);
        RequestGeoPosition([form = QPointer<TMainForm>(this)](QObject*) {
            if (form) form->AutoLocationResult(GeoLatitude, GeoLongitude);
        });
        return;
    }
    const QStringList saved = Settings::Tasks::WeatherLocHistory.Get();
    if (tag < 0 || tag >= saved.size()) return;
    const QString entry = saved.at(tag);
    const QString name = entry.section(u'=', 0, 0);
    if (name == current) return;
    const QString value = entry.section(u'=', 1);
    if (!value.contains(u';')) return;
    Settings::Tasks::WeatherLocation = name == GetLangStr(8214) ? QStringLiteral("1") : name;
    Settings::Tasks::WeatherWeatherLat = HotKeysNumber(value.section(u';', 0, 0));
    Settings::Tasks::WeatherWeatherLng = HotKeysNumber(value.section(u';', 1, 1));
    Settings::Tasks::WeatherExpires = 0;
    Settings::Tasks::WeatherLastModified = QString();
    if (!WeatherFileName.isEmpty()) QFile::remove(WeatherFileName);
    if (IWeatherShell* weather = ShellInterfaceOrLog<IWeatherShell>("IWeatherShell")) weather->RefreshWeather();
}
