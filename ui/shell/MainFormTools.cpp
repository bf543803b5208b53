// The Tools menu's windows of other subsystems, the CSV imports, the help
// links, desktop notices with their queue, and sounds.
#include "ui/shell/MainForm.h"
#include "ui/shell/NotesShell.h"
#include "ui/shell/PasswordsShell.h"
#include "ui/shell/ProgramShell.h"
#include "core/platform/WaveSound.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/CalendarServices.h"
#include "core/items/ToDo.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/ImportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/DropboxShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/ToolsShell.h"
#include "ui/shell/ReportShell.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QStandardPaths>
#include <QTimer>

#ifndef VEXA_SHELL_TOOLS_WEB_ADDRESS
#define VEXA_SHELL_TOOLS_WEB_ADDRESS "https://www.vexaplanner.example"
#endif

std::function<bool(QWidget* Owner, const QString& Folder, QString& FileName)> TMainForm::FOpenCSVDialog =
    [](QWidget* Owner, const QString& Folder, QString& FileName) {
        QFileDialog dialog(Owner, QString(), Folder, QStringLiteral("*.csv"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("csv"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        FileName = dialog.selectedFiles().first();
        return true;
    };

// Without an audio backend nothing plays, and nothing fails.
std::function<std::unique_ptr<TMainForm::TMediaPlayer>(TMainForm& Form)> TMainForm::FNewMediaPlayer;
std::function<void(const QString& FileName)> TMainForm::FPlayWaveSound = [](const QString& FileName) {
    QString error;
    if (!PlayWaveFileAsync(FileName, &error)) ShellLog(QStringLiteral("sound not played: %1").arg(error));
};
std::function<void()> TMainForm::FBeep = [] { QApplication::beep(); };

namespace {

constexpr int ToolsQueueInterval = 5000;
constexpr int ToolsQueueShownInterval = 5001;
constexpr int ToolsNoticeLength = 200;

const QString ToolsWebAddress = QStringLiteral(VEXA_SHELL_TOOLS_WEB_ADDRESS);


} // namespace

// ---- Creation ---------------------------------------------------------------------

void TMainForm::InstallTools() {
    if (!ToastTimer) {
        ToastTimer = new QTimer(this);
        ToastTimer->setObjectName(QStringLiteral("ToastTimer"));
    }
    ToastTimer->setInterval(ToolsQueueInterval);
    connect(ToastTimer, &QTimer::timeout, this, [this] { ToastTimerTimer(); });

    const auto make = [this](const char* Name, int Text, QMenu* Menu, std::function<void()> OnExecute) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(Name));
        if (Text > 0) {
            // Tagged, so that a change of language reaches it too.
            SetTag(action, -Text);
            action->setText(GetLangStr(Text));
        }
        connect(action, &QAction::triggered, this, [OnExecute = std::move(OnExecute)] { OnExecute(); });
        if (Menu) AddMenuAction(Menu, action);
        else addAction(action);
        return action;
    };
    make("AdvSearch", 3214, ToolsMI, [this] { AdvSearchExecute(); });
    make("MassMail", 169, ToolsMI, [this] { MassMailMIClick(); });
    make("LabWizard", 7000, ToolsMI, [this] { LabWizardMIClick(); });
    make("EnvWizard", 7050, ToolsMI, [this] { EnvWizardMIClick(); });
    make("AttManager", 3216, ToolsMI, [this] { AttManagerExecute(); });
    make("PGPKeyMan", 4400, ToolsMI, [this] { PGPKeyManMIClick(); });
    make("PGPWizard", 4500, ToolsMI, [this] { PGPWizardMIClick(); });
    make("PassGenMI", 6833, ToolsMI, [this] { PassGenMIClick(); });
    make("TagExplorer", 5424, ToolsMI, [this] { TagExplorerExecute(); });
    // The trash and mail modules put these two in menus of their own.
    make("EmptyTrash", 0, nullptr, [this] { EmptyTrashExecute(); });
    make("NewAccount", 0, nullptr, [this] { NewAccountExecute(); });
    QAction* newDropbox = make("FileNewDropbox", 3218, nullptr, [this] { FileNewDropboxExecute(); });
    if (FileMI) {
        QAction* before = FileExitMI && FileMI->actions().contains(FileExitMI) ? FileExitMI : nullptr;
        FileMI->insertAction(before, newDropbox);
        connect(FileMI, &QMenu::aboutToShow, this,
                [newDropbox] { newDropbox->setVisible(ShellInterface<IDropboxShell>() != nullptr); });
    }
    newDropbox->setVisible(false);
    make("FileImpTasksCSVMI", 3222, nullptr, [this] { FileImpTasksCSVMIClick(); });
    make("FileImpToDosCSVMI", 3222, nullptr, [this] { FileImpToDosCSVMIClick(); });
    if (HelpMI) {
        QMenu* downloads = HelpMI->addMenu(GetLangStr(171));
        downloads->setObjectName(QStringLiteral("HelpDownloadsMI"));
        QMenu* free = downloads->addMenu(GetLangStr(172));
        free->setObjectName(QStringLiteral("FreeToolsMI"));
        for (int i = 0; i < 2; ++i)
            make(i == 0 ? "FreeTool1MI" : "FreeTool2MI", 175 + i, free, [this, i] { FreeToolsMIClick(i); });
        make("PrevVersionsMI", 173, downloads, [this] { PrevVersionsMIClick(); });
        make("KnowledgeBaseMI", 174, HelpMI, [this] { KnowledgeBaseMIClick(); });
    }
    InstallDropboxMessages();
    if (ToolsMI) connect(ToolsMI, &QMenu::aboutToShow, this, [this] { ToolsMIPopup(); });
    ToolsMIPopup();
}

// ---- Tool windows -------------------------------------------------------------------

void TMainForm::AdvSearchExecute() {
    if (IGlobalSearchShell* search = ShellInterfaceOrLog<IGlobalSearchShell>("IGlobalSearchShell"))
        search->ShowGlobalSearch();
    SendAnaliticsEvent(QStringLiteral("AdvancedSearch"), QString());
}

void TMainForm::MassMailMIClick() {
    IReportShell* reports = ShellInterface<IReportShell>();
    SendAnaliticsEvent(QStringLiteral("Newsletter"), QString());
    const bool canSend = Connected() && reports && reports->HasSendingMailAccount(*FDB);
    if (!canSend) {
        if (ShowMessageBox(GetLangStr(6515), GetLangStr(83), MB_YESNO | MB_ICONQUESTION) == IDYES)
            if (IMailAccountsShell* accounts = ShellInterfaceOrLog<IMailAccountsShell>("IMailAccountsShell"))
                accounts->AddMailAccount();
        return;
    }
    const QString selection = FActiveForm ? FActiveForm->GetSelection(false) : QString();
    qint64 account = 0;
    IMailWindowShell* mailWindow = ShellInterface<IMailWindowShell>();
    if (FViewMode == vmMail && mailWindow) account = mailWindow->MailSelectedAccount(FActiveForm);
    reports->ShowMassMail(selection, account);
}

void TMainForm::LabWizardMIClick() {
    if (FActiveForm) FActiveForm->SaveData();
    if (IReportShell* reports = ShellInterfaceOrLog<IReportShell>("IReportShell")) reports->ShowLabelWizard();
    SendAnaliticsEvent(QStringLiteral("Labels"), QString());
}

void TMainForm::EnvWizardMIClick() {
    if (FActiveForm) FActiveForm->SaveData();
    if (IReportShell* reports = ShellInterfaceOrLog<IReportShell>("IReportShell")) reports->ShowEnvelopeWizard();
    SendAnaliticsEvent(QStringLiteral("Envelopes"), QString());
}

void TMainForm::AttManagerExecute() {
    if (IAttachmentManagerShell* manager = ShellInterfaceOrLog<IAttachmentManagerShell>("IAttachmentManagerShell"))
        manager->ShowAttachmentManager();
    SendAnaliticsEvent(QStringLiteral("AttachmentsManager"), QString());
}

void TMainForm::PGPKeyManMIClick() {
    if (IMailAccountsShell* accounts = ShellInterfaceOrLog<IMailAccountsShell>("IMailAccountsShell"))
        accounts->ShowPGPKeys();
    SendAnaliticsEvent(QStringLiteral("PGP"), QStringLiteral("Key Management"));
}

void TMainForm::PGPWizardMIClick() {
    if (IMailAccountsShell* accounts = ShellInterfaceOrLog<IMailAccountsShell>("IMailAccountsShell"))
        accounts->RunPGPWizard();
    SendAnaliticsEvent(QStringLiteral("PGP"), QStringLiteral("Wizard"));
}

void TMainForm::PassGenMIClick() {
    if (IPasswordGeneratorShell* generator =
            ShellInterfaceOrLog<IPasswordGeneratorShell>("IPasswordGeneratorShell"))
        generator->ShowPasswordGenerator();
    SendAnaliticsEvent(QStringLiteral("PasswordGenerator"), QString());
}

void TMainForm::TagExplorerExecute() {
    if (FActiveForm) FActiveForm->SaveData();
    if (ITagExplorerShell* explorer = ShellInterfaceOrLog<ITagExplorerShell>("ITagExplorerShell"))
        explorer->ShowTagExplorer();
    SendAnaliticsEvent(QStringLiteral("TagExplorer"), QString());
}

void TMainForm::ViewShowStickiesExecute() {
    if (IStickyNotesShell* stickies = ShellInterfaceOrLog<IStickyNotesShell>("IStickyNotesShell"))
        stickies->ShowStickyNotes();
}

// ---- CSV imports ----------------------------------------------------------------------

namespace {

// Asks for the file, remembers its folder; false when cancelled.
bool ToolsChooseCSV(TMainForm& Form, QString& FileName) {
    if (!TMainForm::FOpenCSVDialog ||
        !TMainForm::FOpenCSVDialog(&Form, Settings::Files::LastImportDir.Get(), FileName) || FileName.isEmpty())
        return false;
    Settings::Files::LastImportDir = QFileInfo(FileName).absolutePath();
    return true;
}

} // namespace

void TMainForm::FileImpTasksCSVMIClick() {
    IImportShell* imports = ShellInterface<IImportShell>();
    if (!Connected()) return;
    if (!imports) {
        ShellLogMissingService("IImportShell");
        return;
    }
    QString fileName;
    if (!ToolsChooseCSV(*this, fileName)) return;
    if (FActiveForm) FActiveForm->SaveData();
    // The calendar module's own default while it is shown, else the
    // database's (made when missing).
    const qint32 calendar = ImportCalendar();
    if (!imports->ImportEventsFromCSV(fileName, calendar)) return;
    ChangeViewMode(vmCalendar, true);
    if (FActiveForm) FActiveForm->UpdateData();
}

void TMainForm::FileImpToDosCSVMIClick() {
    IImportShell* imports = ShellInterface<IImportShell>();
    if (!Connected()) return;
    if (!imports) {
        ShellLogMissingService("IImportShell");
        return;
    }
    QString fileName;
    if (!ToolsChooseCSV(*this, fileName)) return;
    if (FActiveForm) FActiveForm->SaveData();
    const qint32 list = ImportToDoList();
    if (!imports->ImportToDosFromCSV(fileName, list)) return;
    ChangeViewMode(vmTasks, true);
    if (FActiveForm) FActiveForm->UpdateData();
}

// ---- Help links ------------------------------------------------------------------------

void TMainForm::FreeToolsMIClick(int Index) {
    OpenLink(ToolsWebAddress + (Index == 0 ? QStringLiteral("/free/vexa-backup") : QStringLiteral("/free/vexa-notes")));
}

void TMainForm::PrevVersionsMIClick() {
    OpenLink(ToolsWebAddress + QStringLiteral("/support/previous-versions"));
}

void TMainForm::KnowledgeBaseMIClick() {
    OpenLink(ToolsWebAddress + QStringLiteral("/support/knowledge-base"));
}

void TMainForm::ToolsMIPopup() {
    const auto show = [this](const char* Name, bool Visible) {
        if (QAction* action = findChild<QAction*>(QString::fromLatin1(Name))) action->setVisible(Visible);
    };
    const bool reports = ShellInterface<IReportShell>() != nullptr;
    show("AdvSearch", ShellInterface<IGlobalSearchShell>() != nullptr);
    show("MassMail", reports);
    show("LabWizard", reports);
    show("EnvWizard", reports);
    show("AttManager", ShellInterface<IAttachmentManagerShell>() != nullptr);
    show("PGPKeyMan", ShellInterface<IMailAccountsShell>() != nullptr);
    show("PGPWizard", ShellInterface<IMailAccountsShell>() != nullptr);
    show("PassGenMI", ShellInterface<IPasswordGeneratorShell>() != nullptr);
    show("TagExplorer", ShellInterface<ITagExplorerShell>() != nullptr);
    show("ViewShowStickies", ShellInterface<IStickyNotesShell>() != nullptr);
    show("FileImpTasksCSVMI", ShellInterface<IImportShell>() != nullptr);
    show("FileImpToDosCSVMI", ShellInterface<IImportShell>() != nullptr);
    show("EmptyTrash", EmptyTrashUpdate());
    if (QAction* account = findChild<QAction*>(QStringLiteral("NewAccount"))) {
        const TActionState state = ItemUpdate(8192);
        account->setVisible(state.Visible && ShellInterface<ISyncAccountsShell>() != nullptr);
        account->setEnabled(state.Enabled);
    }
    const bool mail = SendReceiveVisible();
    for (QMenu* menu : FSendReceiveMenus)
        if (menu) menu->menuAction()->setVisible(mail);
}

// ---- Notices --------------------------------------------------------------------------

void TMainForm::ShowToast(const QString& Title, const QString& Body, const QString& ActionText, bool Silent) {
    IDesktopNoticesShell* notices = ShellInterface<IDesktopNoticesShell>();
    if (!FNotificationsAvailable || !notices) return;
    if (Title.isEmpty() && Body.isEmpty()) return;
    try {
        if (!Silent && Settings::Mail::PlaySound && !Settings::Mail::SoundFile.Get().isEmpty() &&
            QFileInfo::exists(Settings::Mail::SoundFile.Get()))
            PlaySomeSound(Settings::Mail::SoundFile.Get());
        QString image;
        if (!Silent && !TempDir.isEmpty()) {
            // The notice's picture is read from a file by the desktop.
            const QPixmap picture = windowIcon().pixmap(64, 64);
            const QString file = QDir(TempDir).filePath(QStringLiteral("MailNew.png"));
            if (!picture.isNull() && picture.save(file, "PNG")) image = file;
        }
        const QString title = Title.left(ToolsNoticeLength);
        const QString body = Body.left(ToolsNoticeLength);
        notices->ShowNotice(title, body, ActionText.left(ToolsNoticeLength), image);
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("notice not shown: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TMainForm::EnsureNotificationCenter() {
    if (!Win10MailTimer) return;
    Win10MailTimer->stop();
    Win10MailTimer->setInterval(50);
    Win10MailTimer->start();
    // The timer's first pass sets its own interval.
    while (Win10MailTimer->interval() == 50) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void TMainForm::QueueToast(const QString& Title, const QString& Body) {
    FToastQueue.append(Title + u'=' + Body);
    ToastQueueChanged();
}

void TMainForm::ToastQueueChanged() {
    if (!ToastTimer) return;
    if (!FToastQueue.isEmpty()) {
        ToastTimer->setInterval(ToolsQueueInterval);
        ToastTimer->start();
    } else {
        ToastTimer->setInterval(ToolsQueueShownInterval);
    }
}

void TMainForm::ToastTimerTimer() {
    if (!ToastTimer) return;
    if (ToastTimer->interval() != ToolsQueueShownInterval && !FToastQueue.isEmpty()) {
        const QString line = FToastQueue.first();
        const qsizetype eq = line.indexOf(u'=');
        ShowToast(eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1), QString(), true);
        // Restarting keeps the timer's phase: the next line waits 5 s more.
        ToastTimer->setInterval(ToolsQueueShownInterval);
        FToastQueue.removeFirst();
        if (!FToastQueue.isEmpty()) {
            ToastQueueChanged();
        }
        return;
    }
    ToastTimer->stop();
    ToastTimer->setInterval(ToolsQueueInterval);
}

void TMainForm::NotificationClick() {
    if (FMinimizing) {
        FRestoreMail = true;
        return;
    }
    bool asked = false;
    if (!FMinimized) {
        BringWindowToFront(this);
    } else if (!RestoreFromTray(vmMail, asked)) {
        return;
    }
    ChangeViewMode(vmMail, !asked);
    if (FViewMode == vmMail) {
        if (IMailWindowShell* mailWindow = ShellInterfaceOrLog<IMailWindowShell>("IMailWindowShell"))
            mailWindow->SelectNewMailFolder(FActiveForm);
    }
    ShellLog(QStringLiteral("Mail Notification click OK"));
}

// ---- Sounds --------------------------------------------------------------------------

QString TMainForm::SoundThemeFile(const QString& Alias) {
    if (Alias.isEmpty() || Alias.contains(u'/') || Alias.contains(u'\\') || Alias.startsWith(u'.')) return {};
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString& folder : folders) {
        const QString file = QDir(folder).filePath(QStringLiteral("sounds/freedesktop/stereo/%1.oga").arg(Alias));
        if (QFileInfo(file).isFile()) return file;
    }
    return {};
}

void TMainForm::PlaySomeSound(const QString& FileName) {
    const QString extension = QFileInfo(FileName).suffix().toLower();
    try {
        if (extension == QLatin1String("wav")) {
            if (QFileInfo(FileName).isFile() && FPlayWaveSound) FPlayWaveSound(FileName);
        } else if (extension == QLatin1String("mp3")) {
            PlayMP3Sound(FileName);
        } else {
            const QString themed = SoundThemeFile(FileName);
            if (themed.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive) && FPlayWaveSound)
                FPlayWaveSound(themed);
            else if (!themed.isEmpty())
                PlayMP3Sound(themed);
            else if (FBeep)
                FBeep();
        }
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("sound not played: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TMainForm::PlayMP3Sound(const QString& FileName) {
    const QFileInfo info(FileName);
    if (!info.exists() || info.isDir() || FPlayer) return;
    if (!FNewMediaPlayer) return;
    FPlayer = FNewMediaPlayer(*this);
    if (!FPlayer) return;
    FLastPlayerAction = QStringLiteral("open");
    FPlayer->Open(FileName);
}

void TMainForm::PlayerNotify(bool Success) {
    if (!FPlayer) return;
    if (FLastPlayerAction == QLatin1String("open") && Success) {
        FLastPlayerAction = QStringLiteral("play");
        FPlayer->Play();
        return;
    }
    // Ended or failed: the next sound may play. The player may be the
    // caller, so it goes once the call returned.
    FLastPlayerAction.clear();
    std::shared_ptr<TMediaPlayer> done(FPlayer.release());
    QTimer::singleShot(0, this, [done] {});
}
