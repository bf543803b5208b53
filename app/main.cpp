// VexaPro: the start-up sequence decides whether this process runs at all;
// an allowed start shows the main window until it is closed or the process
// is asked to end (SIGTERM, SIGINT), and always writes the settings back.
// An exception that escapes an event handler ends in the crash report
// window, not in the end of the process.
#include "admin/dropbox/DropboxBackupClient.h"
#include "ai/host/AIHostConnections.h"
#include "ai/host/AIHostLog.h"
#include "app/QuitOnSignals.h"
#include "core/db/SQLLog.h"
#include "core/db/client/GDSLibrary.h"
#include "core/db/schema/BackupTargets.h"
#include "core/db/schema/Database.h"
#include "core/items/ItemModelServices.h"
#include "core/items/StickyNote.h"
#include "core/items/SyncProfile.h"
#include "core/settings/ActionLog.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/settings/HandOff.h"
#include "core/settings/Languages.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Startup.h"
#include "core/web/AnaliticsThread.h"
#include "core/web/AzureTranslate.h"
#include "core/web/HTTPClient.h"
#include "exchange/import/MailSending.h"
#include "mail/model/MailAccount.h"
#include "modules/frames/SelCatDlg.h"
#include "modules/frames/TagEditFrame.h"
#include "sync/dav/WebDAVBackupClient.h"
#include "sync/google/GoogleDrive.h"
#include "sync/microsoft/OneDrive.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/VexaApplication.h"
#include "ui/foundation/WindowUtils.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

namespace {
// The AI host looks at its own activation arguments before anything else;
// true when it took the start over. Filled in when the AI host exists.
bool AIHostHandlesActivation(const QStringList& /*arguments*/) {
    return false;
}
// The database to open: a file named by the first argument, else the one
// open when the program last ended, else "test.vexa" in the data folder.
QString DatabaseToOpen(const QStringList& arguments) {
    if (!arguments.isEmpty() && arguments.first().endsWith(DBFileExt, Qt::CaseInsensitive))
        return QFileInfo(arguments.first()).absoluteFilePath();
    const QString last = Settings::Files::LastOpenFile();
    if (!last.isEmpty()) return last;
    return DataDir + QStringLiteral("test") + DBFileExt;
}

// Opens the program database (creating a missing one), says what it found
// in the window and closes it again; the modules that keep it open do not
// exist yet.
void OpenDatabase(const QString& requested, QLabel& status) {
    QString file = requested;
    try {
        QDir().mkpath(QFileInfo(file).absolutePath());
        TDatabase db;
        if (!QFileInfo::exists(file)) {
            db.CreateDatabase(file);
            LogDiagnosticLine(QStringLiteral("Database"), QStringLiteral("created %1").arg(file));
        }
        if (!db.Open(file, QString(), true)) {
            const QString text = QStringLiteral("not opened %1").arg(file);
            LogDiagnosticLine(QStringLiteral("Database"), text);
            status.setText(QStringLiteral("The database was %1").arg(text));
            return;
        }
        const QString text = QStringLiteral("opened %1 (user %2, %3 connection(s))")
                                 .arg(file)
                                 .arg(db.UserID())
                                 .arg(db.GetConnectionsCount());
        LogDiagnosticLine(QStringLiteral("Database"), text);
        Settings::Files::SetLastOpenFile(file);
        status.setText(QStringLiteral("Database %1").arg(text));
        db.Close();
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("cannot open %1: %2").arg(file, QString::fromUtf8(e.what()));
        LogDiagnosticLine(QStringLiteral("Database"), text);
        status.setText(QStringLiteral("The database %1").arg(text));
    }
}

// Dates and times follow the desktop's regional settings when they change.
// The change reaches every window; the formats are set up once for all.
class TLocaleWatcher : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LocaleChange && !FPending) {
            FPending = true;
            QTimer::singleShot(0, this, [this] {
                FPending = false;
                UpdateLocaleFormats();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool FPending = false;
};

} // namespace

int main(int argc, char** argv) {
    // Held until the database step below has come and gone; pending ones
    // are handled then.
    HoldQuitSignals();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (AIHostHandlesActivation(arguments)) return 0;
    // The settings load picks the language; the loader must be in place first.
    InstallLanguages();
    // The grid colours follow the theme as they are read. Before the
    // application object exists the desktop portal is not asked.
    ResetSystemDarkThemeCache(false);
    SetDarkThemeHook([] { return IsDarkTheme(); });
    // Opening a database tops up the rights of its AI login.
    InstallAIHostTopUpGrants();
    // A data password set or removed moves the sync profiles' secrets.
    SetRelocateSecretsHook([](TDatabase& db) { TThreadParamList list(db); list.LoadAll(); list.RelocateSecrets(); });

    if (!ParamsInitialization(arguments)) {
        ParamsFinalization();
        return 0;
    }
    // The item model fills the database layer's seams once the settings are loaded.
    InstallItemModelServices();
    // The mail accounts behind the item model's mail seam, and the mailer
    // of invitations and cancellations; its question goes through the
    // program's message dialog, which the application object installs.
    InstallMailModel();
    InstallMailSending();
    // Shared controls make their formatted-text fields through the frames module.
    TTagEditFrame::InstallFactory();
    InstallSelCatDialog();

    // Diagnostic lines go to the calling thread's log, else to the
    // recent actions of the next error report, and to standard error.
    RouteDiagnosticLinesToLogs();
    InstallSQLLog();
    // libcurl's global state once, before any thread makes a client; the
    // usage-statistics reporter behind SendAnaliticsEvent.
    InitHTTP();
    InstallAnaliticsReporter();
    // Each database open refreshes the translator's language list.
    InstallTranslator();
    // The backup's cloud storages.
    BackupTargets::SetWebDAVFactory(NewWebDAVBackupClient);
    BackupTargets::SetGoogleDriveFactory([] { return std::make_unique<TGoogleDrive>(); });
    BackupTargets::SetOneDriveFactory([] { return std::make_unique<TOneDrive>(); });
    InstallDropboxBackupClient();

    TVexaApplication app(argc, argv);
    QApplication::setApplicationName(ProgramTitle);
    QApplication::setApplicationVersion(ProgramVersion);
    ParamsInitializationGui();
    // The desktop's colour scheme can be asked now that the application
    // object exists.
    ResetSystemDarkThemeCache(true);
    if (IsDarkTheme()) ApplyDarkStyle();
    // New sticky windows cascade within the whole desktop.
    SetVirtualScreenSizeHook([] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->virtualGeometry().size() : QSize(1920, 1080);
    });
    StartActiveControlSampling();
    TLocaleWatcher localeWatcher;
    app.installEventFilter(&localeWatcher);
    QuitOnSignals({SIGTERM, SIGINT});

    THandOffListener handOff;
    try {
        handOff.Start();
    } catch (const std::exception& e) {
        LogDiagnosticLine(
            QStringLiteral("Startup"),
            QStringLiteral("Other copies cannot reach this one: %1").arg(QString::fromUtf8(e.what())));
    }

    // Until the main window of the shell exists, an empty window stands in
    // for it; the hand-off answers 0 like a window without a database.
    QMainWindow window;
    window.setWindowTitle(ProgramTitle);
    window.resize(800, 600);
    auto* status = new QLabel(&window);
    status->setAlignment(Qt::AlignCenter);
    status->setWordWrap(true);
    window.setCentralWidget(status);
    window.show();

    QTimer::singleShot(0, &window, [&] {
        OpenDatabase(DatabaseToOpen(arguments), *status);
        ReleaseClientLibrary();
        // The client library takes SIGINT and SIGTERM for itself when loaded.
        ReclaimQuitSignals();
        AcceptQuitSignals();
    });

    const int rc = app.exec();
    // Files left for the desktop's mail program go with the program.
    RemoveMailAttachmentFolders();
    ShutdownAnaliticsReporter();
    FinalizeSQLLog();
    CloseAIHostLog();
    FinalizeActionLog();
    SetDiagnosticSink({});
    ParamsFinalization();
    return rc;
}
