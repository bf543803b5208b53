// The auto-save, backup, previous-versions, trash and Dropbox pages of the
// options dialog. Most controls act on the dialog's copies like every page;
// the backup-now button, the cloud sign-ins, the deletion of all previous
// versions and the Dropbox move act at once and are not undone by Cancel.

#include "admin/options/BackupPage.h"
#include "admin/options/OptionsDlg.h"
#include "admin/options/OptionsSyncHooks.h"

#include "admin/dropbox/AuthCodeDlg.h"
#include "admin/dropbox/Dropbox.h"
#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Trash.h"
#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "core/web/InetUtils.h"
#include "ui/foundation/FileDialogs.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/MainWindow.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int BPTextCancel = 11;
constexpr int BPTextBrowse = 40;
constexpr int BPTextError = 80;
constexpr int BPTextWarning = 81;
constexpr int BPTextQuestion = 82;
constexpr int BPTextLastBackup = 1360;
constexpr int BPTextFolderGroup = 1361;
constexpr int BPTextAuthorize = 1362;
constexpr int BPTextReauthorize = 1363;
constexpr int BPTextAuthorized = 1364;
constexpr int BPTextBackupFailed = 1365;
constexpr int BPTextBackupRunning = 1366;
constexpr int BPTextUploadWarning = 1367;
constexpr int BPTextCloudFull = 1368;
constexpr int BPTextCloudNoSpace = 1369;
constexpr int BPTextSupportSubject = 1370;
constexpr int BPTextSupportBody = 1371;
constexpr int BPTextSignInFailed = 1373;
constexpr int BPTextBackupCaption = 1412;
constexpr int BPTextInterval = 1418;
constexpr int BPTextBackupNow = 1419;
constexpr int BPTextCopies = 1424;
constexpr int BPTextHours = 862;
constexpr int BPTextDropboxMove = 2419;
constexpr int BPTextDropboxOut = 2411;
constexpr int BPTextDropboxIn = 2412;
constexpr int BPTextDeleteVersions = 2638;
constexpr int BPTextNever = 4474;
constexpr int BPTextSize = 6148;
constexpr int BPTextStopping = 6306;
constexpr int BPTextCancelled = 6307;
constexpr int BPTextPleaseWait = 6664;

// The maker's support address for a full cloud storage.
constexpr char BPSupportAddress[] = "support@vexaplanner.example";

// A text with its "%s" places filled in order.
QString BPFormat(QString Text, const QStringList& Values) {
    qsizetype from = 0;
    for (const QString& value : Values) {
        const qsizetype at = Text.indexOf(QLatin1String("%s"), from);
        if (at < 0) break;
        Text.replace(at, 2, value);
        from = at + value.size();
    }
    return Text;
}

QString BPErrorText(const std::exception& Error) {
    const auto* vexa = dynamic_cast<const EVexaError*>(&Error);
    return vexa ? vexa->Message() : QString::fromUtf8(Error.what());
}

// The never-backed-up mark of the database: 1 January 2020, 00:00.
bool BPNeverBackedUp(TDateTime Last) {
    return std::abs(Last.Value() - TDateTime::EncodeDate(2020, 1, 1).Value()) < 1e-9;
}

// The progress status of a token exchange, closed on every way out.
class TBPStatus {
public:
    TBPStatus() { ShowStatus(GetLangStr(BPTextPleaseWait), QString(), false); }
    ~TBPStatus() { HideStatus(); }
    TBPStatus(const TBPStatus&) = delete;
    TBPStatus& operator=(const TBPStatus&) = delete;
};

// The check box and spin edit pattern: checking with 0 shown sets Default,
// unchecking sets 0; a change of the edit shows 0 as an empty edit and
// checks the box exactly when the value is not 0.
void BPPair(TOptionsDialog& Dialog, QCheckBox* Box, QSpinBox* Spin, int Default) {
    Spin->setSpecialValueText(QStringLiteral(" "));
    QObject::connect(Box, &QCheckBox::clicked, Spin, [Box, Spin, Default] {
        if (Box->isChecked() && Spin->value() == 0)
            Spin->setValue(Default);
        else if (!Box->isChecked())
            Spin->setValue(0);
    });
    QObject::connect(Spin, &QSpinBox::valueChanged, Box, [&Dialog, Box](int Value) {
        const QSignalBlocker blocker(Box);
        Box->setChecked(Value != 0);
        Dialog.UpdateButtons();
    });
}

QPushButton* BPButton(TOptionsPage& Page, const QString& Name, int Text) {
    auto* button = new QPushButton(&Page);
    button->setObjectName(Name);
    if (Text > 0) SetTag(button, -Text);
    Page.AddRow(button);
    return button;
}

// Clicks on the logs folder label of the left panel.
class TBPClickFilter : public QObject {
public:
    TBPClickFilter(QObject* Parent, std::function<void()> OnClick)
        : QObject(Parent), FOnClick(std::move(OnClick)) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
            FOnClick();
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FOnClick;
};

// Runs a click handler at the user-interface boundary: its error is shown.
template <class F> void BPGuarded(QWidget* Owner, F&& Handler) {
    try {
        Handler();
    } catch (const std::exception& e) {
        LogDiagnosticLine(QStringLiteral("Options"), QStringLiteral("Backup page: ") + BPErrorText(e));
        ShowMessageBoxOwned(Owner, BPErrorText(e), GetLangStr(BPTextError), MB_OK | MB_ICONERROR);
    }
}

} // namespace

TBackupPageMainWindow& BackupPageMainWindow() {
    static TBackupPageMainWindow window;
    return window;
}

qint64 CloudBackupBytesNeeded(qint64 DatabaseSize, const QString& CopiesText) {
    bool ok = false;
    const qint64 copies = CopiesText.trimmed().toLongLong(&ok);
    return DatabaseSize * ((ok ? copies : 0) + 1);
}

QString CloudSpaceSupportLink(const QString& Address, const QString& Subject, const QString& Body) {
    // The body travels as UTF-8, percent-encoded byte by byte, its lines
    // ended by CR LF (RFC 6068).
    QString body = Body;
    body.replace(QLatin1String("\r\n"), QLatin1String("\r")).replace(u'\r', QLatin1String("\r\n"));
    return QStringLiteral("mailto:") + Address + QStringLiteral("?subject=") + Subject +
           QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(body));
}

void TOptionsDialog::BuildBackupPages(const std::function<TOptionsPage*(const char*, int)>& NewPage) {
    // Auto-save.
    TOptionsPage* autoSave = NewPage("AutoSaveTS", 1407);
    QCheckBox* autoSaveCB = autoSave->AddCheck(QStringLiteral("AutoSaveCB"), 1408);
    QSpinBox* autoSaveUD =
        OptionsSpin(*autoSave, QStringLiteral("AutoSaveUD"), 0, 120, Settings::Options::AutoSaveTime);
    autoSave->OnFill([autoSaveCB, autoSaveUD] { autoSaveCB->setChecked(autoSaveUD->value() > 0); });
    BPPair(*this, autoSaveCB, autoSaveUD, 1);
    QCheckBox* minimSave = autoSave->AddCheck(QStringLiteral("MinimSaveCB"), 1410);
    autoSave->OnFill([minimSave] { minimSave->setChecked(Settings::Options::MinimSave); });
    autoSave->OnStore([minimSave] { Settings::Options::MinimSave = minimSave->isChecked(); });

    // Backup.
    TOptionsPage* backup = NewPage("BackupTS", BPTextBackupCaption);
    auto* lastLB = new QLabel(backup);
    lastLB->setObjectName(QStringLiteral("BackupLastLB"));
    backup->AddRow(lastLB, BPTextLastBackup);
    auto* sizeLB = new QLabel(backup);
    sizeLB->setObjectName(QStringLiteral("BackupSizeLB"));
    sizeLB->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    backup->AddRow(sizeLB, BPTextSize);
    connect(sizeLB, &QLabel::linkActivated, this,
            [this] { BPGuarded(this, [this] { BackupSizeLBURLClick(); }); });
    // The folder backup's switch carries the group's caption itself.
    QCheckBox* backupFolderCB = backup->AddCheck(QStringLiteral("BackupFolderCB"), BPTextFolderGroup);
    QComboBox* folderType = backup->AddList(QStringLiteral("BackupFolderTypeCB"), {});
    backup->OnFill([backupFolderCB, folderType] {
        const QSignalBlocker blocker(folderType);
        folderType->clear();
        folderType->addItems({GetLangStr(1415).remove(u'&'), GetLangStr(1417).remove(u'&')});
        const int value = UIValues::Backup::FolderType;
        backupFolderCB->setChecked(value >= 0);
        folderType->setCurrentIndex(std::clamp(value, 0, 1));
    });
    backup->OnStore([backupFolderCB, folderType] {
        UIValues::Backup::FolderType = backupFolderCB->isChecked() ? folderType->currentIndex() : -1;
    });
    QLineEdit* selFolder = new QLineEdit(backup);
    selFolder->setObjectName(QStringLiteral("SelFolderEd"));
    backup->AddRow(selFolder);
    // The folder in effect for the open database; written back once edited.
    backup->OnFill([this, selFolder] {
        const QSignalBlocker blocker(selFolder);
        selFolder->setText(FDB ? GetBackupFolder(FDB->DatabaseName()) : UIValues::Backup::Folder.Get());
        selFolder->setProperty("ShownFolder", selFolder->text());
    });
    backup->OnStore([selFolder] {
        if (selFolder->text() != selFolder->property("ShownFolder").toString())
            UIValues::Backup::Folder = selFolder->text();
    });
    QPushButton* browse = BPButton(*backup, QStringLiteral("BrowseBtn"), BPTextBrowse);
    connect(browse, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });
    QCheckBox* onlineCB = backup->AddCheck(QStringLiteral("BackupOnlineCB"), 4202);
    QComboBox* service = backup->AddList(QStringLiteral("BackupServiceCB"),
                                         {"Vexa Cloud", "Google Drive", "OneDrive", "Dropbox"});
    backup->OnFill([onlineCB, service] {
        const QSignalBlocker blocker(service);
        const int value = Settings::Backup::OnlineType;
        onlineCB->setChecked(value >= 0);
        service->setCurrentIndex(std::clamp(value, 0, 3));
    });
    backup->OnStore([onlineCB, service] {
        Settings::Backup::OnlineType = onlineCB->isChecked() ? service->currentIndex() : -1;
    });
    QPushButton* auth = BPButton(*backup, QStringLiteral("BackupAuthBtn"), 0);
    connect(auth, &QPushButton::clicked, this, [this] { BPGuarded(this, [this] { BackupAuthBtnClick(); }); });
    QSpinBox* interval =
        OptionsSpin(*backup, QStringLiteral("BackupIntUD"), 1, 240, Settings::Backup::Interval, BPTextInterval);
    interval->setSuffix(u' ' + GetLangStr(BPTextHours));
    QSpinBox* copies =
        OptionsSpin(*backup, QStringLiteral("BackupCopUD"), 1, 9999, Settings::Backup::Copies, BPTextCopies);
    QPushButton* backupBtn = BPButton(*backup, QStringLiteral("BackupBtn"), BPTextBackupNow);
    connect(backupBtn, &QPushButton::clicked, this,
            [this] { BPGuarded(this, [this] { BackupBtnClick(); }); });

    for (QCheckBox* box : {backupFolderCB, onlineCB})
        connect(box, &QCheckBox::clicked, this, [this] { BackupFolderRBClick(); });
    for (QComboBox* combo : {folderType, service})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { BackupFolderRBClick(); });
    // SelFolderEdChange: the enabling, then the dialog's buttons.
    const auto selFolderEdChange = [this] {
        BackupFolderRBClick();
        UpdateButtons();
    };
    connect(selFolder, &QLineEdit::textChanged, this, selFolderEdChange);
    connect(interval, &QSpinBox::valueChanged, this, selFolderEdChange);
    connect(copies, &QSpinBox::valueChanged, this, selFolderEdChange);
    backup->OnFill([this] { BackupFolderRBClick(); });

    BackupTimer = new QTimer(this);
    BackupTimer->setObjectName(QStringLiteral("BackupTimer"));
    BackupTimer->setInterval(1000);
    connect(BackupTimer, &QTimer::timeout, this, [this] { BackupTimerTimer(); });

    // Previous versions.
    TOptionsPage* prev = NewPage("PrevVersionsTS", 8597);
    QCheckBox* daysCB = prev->AddCheck(QStringLiteral("PrevVerDaysCB"), 8599);
    QSpinBox* daysUD =
        OptionsSpin(*prev, QStringLiteral("PrevVerDaysUD"), 0, 1000, Settings::Options::PrevVersionsDays);
    BPPair(*this, daysCB, daysUD, 90);
    QCheckBox* stepsCB = prev->AddCheck(QStringLiteral("PrevVerStepsCB"), 8601);
    QSpinBox* stepsUD =
        OptionsSpin(*prev, QStringLiteral("PrevVerStepsUD"), 0, 1000, Settings::Options::PrevVersionsSteps);
    BPPair(*this, stepsCB, stepsUD, 100);
    prev->OnFill([daysCB, daysUD, stepsCB, stepsUD] {
        daysCB->setChecked(daysUD->value() != 0);
        stepsCB->setChecked(stepsUD->value() != 0);
    });
    QPushButton* prevDel = BPButton(*prev, QStringLiteral("PrevVerDelBtn"), 8608);
    prev->OnFill([this, prevDel] {
        prevDel->setVisible(FDB != nullptr);
        prevDel->setEnabled(FDB && CountHistory(*FDB) > 0);
    });
    connect(prevDel, &QPushButton::clicked, this,
            [this] { BPGuarded(this, [this] { PrevVerDelBtnClick(); }); });

    // Trash: the purge choices lie on one panel that the cleaning box enables.
    TOptionsPage* trash = NewPage("TrashTS", 126);
    QCheckBox* trashDisabled = trash->AddCheck(QStringLiteral("TrashDisabledCB"), 1560);
    trash->OnFill([trashDisabled] { trashDisabled->setChecked(!Settings::Trash::Enabled); });
    trash->OnStore([trashDisabled] { Settings::Trash::Enabled = !trashDisabled->isChecked(); });
    QCheckBox* cleaning = trash->AddCheck(QStringLiteral("CleaningCB"), 1457);
    auto* cleaningPan = new QWidget(trash);
    cleaningPan->setObjectName(QStringLiteral("CleaningPan"));
    auto* panLayout = new QVBoxLayout(cleaningPan);
    panLayout->setContentsMargins(0, 0, 0, 0);
    trash->AddRow(cleaningPan);
    auto* autoPurge = new QRadioButton(cleaningPan);
    autoPurge->setObjectName(QStringLiteral("AutoPurgeRB"));
    SetTag(autoPurge, -1458);
    panLayout->addWidget(autoPurge);
    auto* purgeUD = new QSpinBox(cleaningPan);
    purgeUD->setObjectName(QStringLiteral("AutoPurgeUD"));
    purgeUD->setRange(1, 1000);
    panLayout->addWidget(purgeUD);
    auto* emptyTrash = new QRadioButton(cleaningPan);
    emptyTrash->setObjectName(QStringLiteral("EmptyTrashRB"));
    SetTag(emptyTrash, -1403);
    panLayout->addWidget(emptyTrash);
    for (QRadioButton* radio : {autoPurge, emptyTrash})
        connect(radio, &QRadioButton::toggled, this, [this] { UpdateButtons(); });
    connect(cleaning, &QCheckBox::toggled, this, [this] { CleaningCBClick(); });
    connect(purgeUD, &QSpinBox::valueChanged, this, [this] { AutoPurgeEdChange(); });
    trash->OnFill([=, this] {
        const int days = Settings::Trash::DeleteDays;
        cleaning->setChecked(days >= 0);
        (days > 0 || days < 0 ? autoPurge : emptyTrash)->setChecked(true);
        purgeUD->setValue(days > 0 ? days : 30);
        CleaningCBClick();
    });
    trash->OnStore([=] {
        const int days = Settings::Trash::DeleteDays;
        if (!cleaning->isChecked())
            Settings::Trash::DeleteDays = -1;
        else if (emptyTrash->isChecked())
            Settings::Trash::DeleteDays = 0;
        else if (purgeUD->value() != std::clamp(days, 1, 1000) || days <= 0)
            Settings::Trash::DeleteDays = purgeUD->value();
    });

    // Dropbox.
    TOptionsPage* dropbox = NewPage("DropboxTS", 0);
    auto* dropboxLab = new QLabel(dropbox);
    dropboxLab->setObjectName(QStringLiteral("DropboxLab"));
    dropboxLab->setWordWrap(true);
    dropbox->AddRow(dropboxLab);
    dropbox->OnFill([dropboxLab] {
        const auto& window = BackupPageMainWindow();
        const bool kept = window.DropboxName && !window.DropboxName().isEmpty();
        dropboxLab->setText(GetLangStr(kept ? BPTextDropboxIn : BPTextDropboxOut));
    });
    QPushButton* dropboxBtn = BPButton(*dropbox, QStringLiteral("DropboxBtn"), BPTextDropboxMove);
    connect(dropboxBtn, &QPushButton::clicked, this,
            [this] { BPGuarded(this, [this] { DropboxBtnClick(); }); });

    // The logs folder link of the left panel.
    LogsFolderLbl->installEventFilter(new TBPClickFilter(LogsFolderLbl, [this] { LogBrowseBtnClick(); }));
}

bool TOptionsDialog::BackupServiceAuthorized(int Service) const {
    switch (Service) {
    case 0:
        return !Settings::Backup::VCLogin.Get().isEmpty() && !Settings::Backup::VCPassword.Get().isEmpty();
    case 1:
        return !Settings::Backup::GDToken.Get().isEmpty();
    case 2:
        return !Settings::Backup::ODToken.Get().isEmpty();
    case 3:
        return !Settings::Backup::DBToken.Get().isEmpty();
    default:
        return false;
    }
}

void TOptionsDialog::BackupFolderRBClick() {
    auto* folderCB = Control<QCheckBox>(QStringLiteral("BackupFolderCB"));
    auto* folderType = Control<QComboBox>(QStringLiteral("BackupFolderTypeCB"));
    auto* selFolder = Control<QLineEdit>(QStringLiteral("SelFolderEd"));
    auto* onlineCB = Control<QCheckBox>(QStringLiteral("BackupOnlineCB"));
    // Next to the database: the database's own folder.
    if (folderType->currentIndex() == 0 && FDB) {
        const QString path = ExtractDBPath(FDB->DatabaseName());
        const QString folder = path.left(path.lastIndexOf(u'/') + 1);
        if (selFolder->text() != folder) {
            const QSignalBlocker blocker(selFolder);
            selFolder->setText(folder);
        }
    }
    // Enabling.
    folderType->setEnabled(folderCB->isChecked());
    selFolder->setEnabled(folderCB->isChecked() && folderType->currentIndex() == 1);
    Control<QPushButton>(QStringLiteral("BrowseBtn"))->setEnabled(selFolder->isEnabled());
    Control<QComboBox>(QStringLiteral("BackupServiceCB"))->setEnabled(onlineCB->isChecked());
    // The buttons.
    UpdateButtons();
    UpdateBackupButtons();
}

void TOptionsDialog::UpdateBackupButtons() {
    auto* folderCB = Control<QCheckBox>(QStringLiteral("BackupFolderCB"));
    auto* folderType = Control<QComboBox>(QStringLiteral("BackupFolderTypeCB"));
    auto* selFolder = Control<QLineEdit>(QStringLiteral("SelFolderEd"));
    auto* onlineCB = Control<QCheckBox>(QStringLiteral("BackupOnlineCB"));
    auto* service = Control<QComboBox>(QStringLiteral("BackupServiceCB"));
    auto* backupBtn = Control<QPushButton>(QStringLiteral("BackupBtn"));
    auto* authBtn = Control<QPushButton>(QStringLiteral("BackupAuthBtn"));
    const bool authorized = BackupServiceAuthorized(service->currentIndex());
    const bool offline = OfflineMode.load();
    const bool target = (folderCB->isChecked() && folderType->currentIndex() == 0) ||
                        (folderCB->isChecked() && folderType->currentIndex() == 1 &&
                         !selFolder->text().trimmed().isEmpty()) ||
                        (onlineCB->isChecked() && authorized);
    backupBtn->setEnabled(FDB && FDB->BackupServiceEnabled() && !(offline && onlineCB->isChecked()) &&
                          target);
    backupBtn->update();
    authBtn->setEnabled(onlineCB->isChecked() && !offline);
    authBtn->setText(GetLangStr(authorized ? BPTextReauthorize : BPTextAuthorize));
}

void TOptionsDialog::ShowBackupState() {
    auto* backupBtn = Control<QPushButton>(QStringLiteral("BackupBtn"));
    auto* lastLB = Control<QLabel>(QStringLiteral("BackupLastLB"));
    auto* sizeLB = Control<QLabel>(QStringLiteral("BackupSizeLB"));
    sizeLB->setTextFormat(Qt::PlainText);
    // A running backup: the button cancels it, the timer watches it.
    if (FDB && FDB->BackupThreadID() != 0) {
        backupBtn->setText(GetLangStr(BPTextCancel));
        lastLB->setText(GetLangStr(BPTextBackupRunning));
        sizeLB->clear();
        BackupTimer->stop();
        BackupTimer->start();
        return;
    }
    // The last run's values.
    backupBtn->setText(GetLangStr(BPTextBackupNow));
    const TDateTime last = FDB ? FDB->BackupLast() : TDateTime::EncodeDate(2020, 1, 1);
    const qint64 size = FDB ? FDB->BackupSize() : 0;
    // Never backed up.
    if (BPNeverBackedUp(last) || size == 0) {
        lastLB->setText(GetLangStr(BPTextNever));
        sizeLB->setText(SizeToText(0, 0));
        return;
    }
    // When.
    lastLB->setText(DateTimeToStr(last));
    // A good run.
    const QString uploadError = Settings::Backup::UploadError.Get();
    if (size >= 0 && uploadError.isEmpty()) {
        sizeLB->setText(SizeToText(size, 0));
        return;
    }
    // A cancelled or failed run, and a failed upload. The error is
    // outside text and stays plain; only the storage notice carries a link.
    QString text = GetLangStr(size == -2 ? BPTextCancelled : BPTextBackupFailed);
    if (!uploadError.isEmpty()) {
        if (uploadError.startsWith(QLatin1String("storage-"))) {
            sizeLB->setTextFormat(Qt::RichText);
            text = GetLangStr(BPTextCloudNoSpace);
        } else {
            text += QStringLiteral(" (") + uploadError + u')';
        }
    }
    sizeLB->setText(text);
}

void TOptionsDialog::BackupTimerTimer() {
    if (FDB && FDB->BackupThreadID() != 0) return;
    BackupTimer->stop();
    ShowBackupState();
}

void TOptionsDialog::BackupBtnClick() {
    auto* backupBtn = Control<QPushButton>(QStringLiteral("BackupBtn"));
    // A running backup is cancelled; the timer shows the end.
    if (FDB && FDB->BackupThreadID() != 0) {
        FDB->CancelBackup();
        backupBtn->setText(GetLangStr(BPTextStopping));
        return;
    }
    // The cloud space.
    FBackupChanged = true;
    if (CheckCloudBackupSpace(false)) return;
    // The choices become the settings at once.
    auto* folderCB = Control<QCheckBox>(QStringLiteral("BackupFolderCB"));
    auto* onlineCB = Control<QCheckBox>(QStringLiteral("BackupOnlineCB"));
    auto* selFolder = Control<QLineEdit>(QStringLiteral("SelFolderEd"));
    UIValues::Backup::FolderType =
        folderCB->isChecked() ? Control<QComboBox>(QStringLiteral("BackupFolderTypeCB"))->currentIndex() : -1;
    Settings::Backup::OnlineType =
        onlineCB->isChecked() ? Control<QComboBox>(QStringLiteral("BackupServiceCB"))->currentIndex() : -1;
    UIValues::Backup::Folder = selFolder->text();
    Settings::Backup::Copies = Control<QSpinBox>(QStringLiteral("BackupCopUD"))->value();
    if (!FDB) return;
    // Room on the backup drive (a server database backs up on its server).
    if (ExtractDBServer(FDB->DatabaseName()).isEmpty() &&
        !CheckDiskSpace(selFolder->text(), FileSizeOf(ExtractDBPath(FDB->DatabaseName()))))
        return;
    // The run.
    FDB->CheckStartBackup(true);
    QCoreApplication::processEvents();
    // The one-time notice.
    if (Settings::Backup::UploadWarning) {
        Settings::Backup::UploadWarning = false;
        ShowMessageBoxOwned(this, GetLangStr(BPTextUploadWarning), GetLangStr(BPTextBackupCaption), MB_OK);
    }
    // The page shows the new state.
    ShowBackupState();
}

void TOptionsDialog::BackupAuthorizedConfirmation() {
    bool show = true;
    ShowMessageDialog(GetLangStr(BPTextAuthorized), show, BPTextBackupNow, 0, 0);
    if (!show) BackupBtnClick();
}

void TOptionsDialog::BackupAuthBtnClick() {
    TOptionsSyncHooks& hooks = OptionsSyncHooks();
    const auto afterSignIn = [this] {
        UpdateButtons();
        UpdateBackupButtons();
    };
    // A failed exchange keeps the credential that worked so far and says so.
    const auto signInFailed = [this](const QString& Reason) {
        LogDiagnosticLine(QStringLiteral("Options"), QStringLiteral("Backup sign-in failed: ") + Reason);
        QString text = GetLangStr(BPTextSignInFailed);
        if (!Reason.isEmpty()) text += QStringLiteral("\r\r") + Reason;
        ShowMessageBoxOwned(this, text, GetLangStr(BPTextError), MB_OK | MB_ICONERROR);
    };
    const int service = Control<QComboBox>(QStringLiteral("BackupServiceCB"))->currentIndex();
    switch (service) {
    case 0: {
        if (!hooks.AskCloudLogin) RaiseSyncHookMissing();
        QString login = Settings::Backup::VCLogin.Get(), password = Settings::Backup::VCPassword.Get();
        if (!hooks.AskCloudLogin(login, password)) return;
        Settings::Backup::VCLogin = login;
        Settings::Backup::VCPassword = password;
        SaveSettings();
        afterSignIn();
        FBackupChanged = true;
        BackupAuthorizedConfirmation();
        return;
    }
    case 1: {
        if (!hooks.GoogleDriveAuthCode || !hooks.GoogleGetTokens) RaiseSyncHookMissing();
        const QString code = hooks.GoogleDriveAuthCode();
        if (code.isEmpty()) return;
        QString access, refresh, scope;
        bool ok = false;
        {
            TBPStatus status;
            ok = hooks.GoogleGetTokens(code, access, refresh, scope) && !refresh.isEmpty();
        }
        if (ok) {
            Settings::Backup::GDToken = refresh;
            SaveSettings();
        }
        afterSignIn();
        if (!ok) {
            signInFailed(QString());
            return;
        }
        BackupAuthorizedConfirmation();
        return;
    }
    case 2: {
        if (!hooks.OneDriveAuthCode || !hooks.OneDriveGetTokens) RaiseSyncHookMissing();
        const QString scopes = QString::fromLatin1(OneDriveBackupScopes);
        QString code;
        try {
            code = hooks.OneDriveAuthCode(scopes);
        } catch (const std::exception& e) {
            // A listener that could not start counts as no code.
            LogDiagnosticLine(QStringLiteral("Options"),
                              QStringLiteral("OneDrive sign-in: ") + BPErrorText(e));
        }
        if (code.isEmpty()) return;
        QString refresh, failure;
        {
            TBPStatus status;
            try {
                refresh = hooks.OneDriveGetTokens(code, scopes);
            } catch (const std::exception& e) {
                failure = BPErrorText(e);
            }
        }
        if (!refresh.isEmpty()) {
            Settings::Backup::ODToken = refresh;
            SaveSettings();
        }
        afterSignIn();
        if (refresh.isEmpty()) {
            signInFailed(failure);
            return;
        }
        BackupAuthorizedConfirmation();
        return;
    }
    case 3: {
        if (!FDropBox) {
            FDropBox = std::make_unique<TDropbox>();
            FDropBox->SetClientID(Settings::CloudApps::DropboxAppKey.Get());
            FDropBox->SetClientSecret(Settings::CloudApps::DropboxAppSecret.Get());
            if (!Packaged) FDropBox->SetRedirectURI(Settings::CloudApps::DropboxRedirectURL.Get());
            FDropBox->SetAPIURL(Settings::CloudApps::DropboxAPIURL.Get());
            FDropBox->SetContentURL(Settings::CloudApps::DropboxContentURL.Get());
            FDropBox->SetAuthURL(Settings::CloudApps::DropboxAuthURL.Get());
        }
        SetupHTTPClient(FDropBox->HTTP());
        QString code;
        if (!RequestAuthorizationCode(FDropBox->GetAuthURL(), code)) return;
        QString refresh;
        {
            TBPStatus status;
            // The status closes and the buttons follow on every way out;
            // a failed exchange reaches the click's error box.
            struct TAfter {
                std::function<void()> Run;
                ~TAfter() { Run(); }
            } after{afterSignIn};
            FDropBox->GetToken(code, refresh);
            // An exchange that gave no token keeps the one that worked.
            if (!refresh.isEmpty()) {
                Settings::Backup::DBToken = refresh;
                SaveSettings();
            }
        }
        if (refresh.isEmpty()) {
            signInFailed(QString());
            return;
        }
        BackupAuthorizedConfirmation();
        return;
    }
    default:
        return;
    }
}

bool TOptionsDialog::CheckCloudBackupSpace(bool Force) {
    auto* onlineCB = Control<QCheckBox>(QStringLiteral("BackupOnlineCB"));
    auto* service = Control<QComboBox>(QStringLiteral("BackupServiceCB"));
    const QString login = Settings::Backup::VCLogin.Get(), password = Settings::Backup::VCPassword.Get();
    const QString file = FDB ? ExtractDBPath(FDB->DatabaseName()) : QString();
    // Only for the maker's cloud with a local database file and a login.
    const bool check = (Force || FBackupChanged) && onlineCB && onlineCB->isChecked() &&
                       service->currentIndex() == 0 && FDB && FDB->Connected() &&
                       ExtractDBServer(FDB->DatabaseName()).isEmpty() && QFile::exists(file) &&
                       !login.isEmpty() && !password.isEmpty();
    FBackupChanged = false;
    if (!check) return false;
    // 2, 3. The quota of the root folder; any failure gives no warning.
    qint64 available = -1, used = 0;
    TOptionsSyncHooks& hooks = OptionsSyncHooks();
    const QString server = Settings::Backup::VCServer.Get().trimmed();
    if (hooks.WebDAVQuota && !server.isEmpty()) {
        TBPStatus status;
        const QString url = (server.endsWith(u'/') ? server.chopped(1) : server) +
                            QStringLiteral("/remote.php/dav/files/") +
                            QString::fromLatin1(QUrl::toPercentEncoding(login));
        try {
            if (!hooks.WebDAVQuota(url, login, password, available, used)) available = -1;
        } catch (const std::exception& e) {
            LogDiagnosticLine(QStringLiteral("Options"),
                              QStringLiteral("Cloud quota not read: ") + BPErrorText(e));
            available = -1;
        }
    }
    // Without a known free space there is nothing to warn about.
    if (available < 0) return false;
    const qint64 total = available + std::max<qint64>(used, 0);
    // Room for every copy kept plus the new one.
    auto* copies = Control<QSpinBox>(QStringLiteral("BackupCopUD"));
    const QString copiesText = QString::number(copies->value());
    const qint64 size = FileSizeOf(file);
    if (!Force && CloudBackupBytesNeeded(size, copiesText) < available) return false;
    // The warning.
    auto* backupBtn = Control<QPushButton>(QStringLiteral("BackupBtn"));
    backupBtn->setEnabled(false);
    const int answer = ShowMessageBoxOwned(
        this, BPFormat(GetLangStr(BPTextCloudFull), {SizeToText(available, 0), SizeToText(total, 0)}),
        GetLangStr(BPTextWarning), MB_YESNO | MB_ICONWARNING);
    // The message to the support.
    if (answer == IDYES) {
        const QString body =
            BPFormat(GetLangStr(BPTextSupportBody), {login, SizeToText(size, 0), copiesText});
        OpenLink(CloudSpaceSupportLink(QString::fromLatin1(BPSupportAddress),
                                       GetLangStr(BPTextSupportSubject), body));
    }
    // Warned: the button is usable again while the question is gone.
    backupBtn->setEnabled(true);
    return true;
}

void TOptionsDialog::BackupSizeLBURLClick() {
    IMainWindow* main = ShellMainWindow();
    if (main ? !main->CheckOnline(this, false) : OfflineMode.load()) return;
    CheckCloudBackupSpace(true);
}

void TOptionsDialog::BrowseBtnClick() {
    auto* selFolder = Control<QLineEdit>(QStringLiteral("SelFolderEd"));
    QString folder = selFolder->text();
    if (BrowseForFolder(this, GetLangStr(BPTextFolderGroup).remove(u'&'), folder)) selFolder->setText(folder);
}

void TOptionsDialog::PrevVerDelBtnClick() {
    if (!FDB) return;
    if (ShowMessageBoxOwned(this, GetLangStr(BPTextDeleteVersions), GetLangStr(BPTextQuestion),
                            MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ClearHistory(*FDB, 0, 0);
    Control<QPushButton>(QStringLiteral("PrevVerDelBtn"))->setEnabled(false);
}

void TOptionsDialog::CleaningCBClick() {
    const bool on = Control<QCheckBox>(QStringLiteral("CleaningCB"))->isChecked();
    auto* pan = Control<QWidget>(QStringLiteral("CleaningPan"));
    pan->setEnabled(on);
    for (QWidget* child : pan->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setEnabled(on);
    UpdateButtons();
}

void TOptionsDialog::AutoPurgeEdChange() {
    if (FSetParams) return;
    Control<QRadioButton>(QStringLiteral("AutoPurgeRB"))->setChecked(true);
    UpdateButtons();
}

void TOptionsDialog::DropboxBtnClick() {
    IMainWindow* main = ShellMainWindow();
    if (main ? !main->CheckOnline(this, false) : OfflineMode.load()) return;
    TBackupPageMainWindow& window = BackupPageMainWindow();
    const bool kept = window.DropboxName && !window.DropboxName().isEmpty();
    if (kept) {
        if (window.MoveFromDropboxExecute) window.MoveFromDropboxExecute();
    } else if (window.MoveToDropboxExecute) {
        window.MoveToDropboxExecute();
    }
    const bool now = window.DropboxName && !window.DropboxName().isEmpty();
    Control<QLabel>(QStringLiteral("DropboxLab"))
        ->setText(GetLangStr(now ? BPTextDropboxIn : BPTextDropboxOut));
}

void TOptionsDialog::LogBrowseBtnClick() {
    OpenLink(LogsDir);
}
