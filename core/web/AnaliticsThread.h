#pragma once
// The usage-statistics reporter: fills the sink SendAnaliticsEvent leaves
// (its once-a-day filter stays there) with a report job on a low-priority
// pool of its own. A job posts the start message once per run, then the
// event, to [Options] StatisticsURL; nothing is sent while that is empty,
// the caller never waits and failures are silent.

#include <QJsonObject>
#include <QRunnable>
#include <QString>
#include <QtGlobal>

// The event names the program reports.
namespace AnaliticsEvents {
inline constexpr const char* Today = "Today";
inline constexpr const char* Calendar = "Calendar";
inline constexpr const char* ToDo = "ToDo";
inline constexpr const char* Notes = "Notes";
inline constexpr const char* Contacts = "Contacts";
inline constexpr const char* Mail = "Mail";
inline constexpr const char* Passwords = "Passwords";
inline constexpr const char* Trash = "Trash";
inline constexpr const char* ToDosFilter = "ToDosFilter";
inline constexpr const char* SideBar = "SideBar";
inline constexpr const char* Open = "Open";
inline constexpr const char* Update = "Update";
inline constexpr const char* Backup = "Backup";
inline constexpr const char* Error = "Error";
inline constexpr const char* TaskDlg = "TaskDlg";
inline constexpr const char* ToDoDlg = "ToDoDlg";
inline constexpr const char* ReminderTime = "ReminderTime";
inline constexpr const char* MailFontOptions = "MailFontOptions";
inline constexpr const char* MailFontEdit = "MailFontEdit";
inline constexpr const char* MailFavoriteFolders = "MailFavoriteFolders";
inline constexpr const char* MailAllInboxes = "MailAllInboxes";
inline constexpr const char* RelatedItems = "RelatedItems";
inline constexpr const char* AdvancedSearch = "AdvancedSearch";
inline constexpr const char* Newsletter = "Newsletter";
inline constexpr const char* Labels = "Labels";
inline constexpr const char* Envelopes = "Envelopes";
inline constexpr const char* AttachmentsManager = "AttachmentsManager";
inline constexpr const char* TagExplorer = "TagExplorer";
inline constexpr const char* PasswordGenerator = "PasswordGenerator";
inline constexpr const char* PGP = "PGP";
// Values of some events.
inline constexpr const char* CustomizedViewLoad = "CustomizedViewLoad";
inline constexpr const char* Disabled = "Disabled";
} // namespace AnaliticsEvents

// One report. Owned by the pool, which deletes it after run().
class TAnaliticsThread : public QRunnable {
public:
    TAnaliticsThread(const QString& Name, const QString& Value, const QString& Text);
    void run() override;

    // Queues a report; returns at once.
    static void Start(const QString& Name, const QString& Value, const QString& Text);

    QString FName;
    QString FValue;
    QString FText;
};

// The two messages (value and text already scrubbed by the caller).
QJsonObject AnaliticsStartMessage(quint32 RunUser, quint32 ComputerHash);
QJsonObject AnaliticsEventMessage(quint32 RunUser, const QString& Title, const QString& Version, quint16 Build,
                                  const QString& Name, const QString& Value, const QString& Text);

// Start-up: the reporter becomes SendAnaliticsEvent's sink.
void InstallAnaliticsReporter();
// Program end: waits at most 2.5 s for reports still running.
void ShutdownAnaliticsReporter();
// The run user number (0 until the start message went out).
quint32 AnaliticsRunUserNumber();
// Tests: waits until no report runs; forgets the start message.
bool WaitForAnaliticsReports(int Ms = 10000);
void ResetAnaliticsRunForTesting();
