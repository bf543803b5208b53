#pragma once
// One edit of the ChatGPT (Codex) settings file on disk, done safely: read
// only when it is UTF-8 text, a dated backup before an existing file is
// changed, written through a temporary file that replaces it in one step,
// only the newest backup kept. The outcome is a record that callers log and
// show; nothing is raised to them. Also the paths the AI setup works with.

#include <QDateTime>
#include <QString>
#include <cstdint>

enum class TAIChatGPTOutcome {
    acoCreated,
    acoUpdated,
    acoNoFile,
    acoNone,
    acoNotOurs,
    acoRefused,
    acoFailed
};
enum class TAIChatGPTCause {
    accNone,
    accSystem,
    accNoProfile,
    accNotOurs,
    accNotTables,
    accNotToml,
    accNotUtf8
};

struct TAIChatGPTRun {
    TAIChatGPTOutcome Outcome = TAIChatGPTOutcome::acoNone;
    TAIChatGPTCause Cause = TAIChatGPTCause::accNone;
    QString Reason;
    uint32_t Code = 0; // errno for accSystem
    QString Backup;    // acoUpdated: the backup's file name
    bool Edited = false;
};

struct TAIChatGPTFailure {
    bool Failed = false;
    QString Reason;
    QString Path;
    QString Action;
    bool ShowConfig = false;
};

// "$HOME/.codex/config.toml"; an empty or relative home gives a path that
// every update refuses as an unknown profile folder.
QString ChatGPTSettingsPath(const QString& Home);
QString ChatGPTSettingsPath(); // from the environment
QString ConnectorExePath(const QString& Folder);
// The extension package beside the program, empty when there is none.
QString ConnectorPackagePath(const QString& Folder);
// The file URL the desktop file manager is asked to show selected.
QString ExplorerSelectArgument(const QString& Path);

// Mode 0 put the block, 1 take it out, 2 put the password, 3 put the
// command. Time names the backup; an invalid one means now. Argument is
// wiped when it held a secret (modes 0 and 2).
TAIChatGPTRun UpdateChatGPTSettings(const QString& Path, int Mode, QString Argument, QDateTime Time = {});
TAIChatGPTRun PutChatGPTServerBlock(const QString& Path, QString Block, QDateTime Time = {});
TAIChatGPTRun TakeChatGPTServerOut(const QString& Path, QDateTime Time = {});
TAIChatGPTRun PutChatGPTPassword(const QString& Path, QString Password, QDateTime Time = {});
TAIChatGPTRun PutChatGPTConnectorCommand(const QString& Path, const QString& ConnectorPath,
                                         QDateTime Time = {});

QString ChatGPTLogLine(const QString& Context, int Mode, const QString& Path, const TAIChatGPTRun& Run);
TAIChatGPTFailure ChatGPTFailureNotice(const TAIChatGPTRun& Run, const QString& Path);
QString ChatGPTStartFailureText(const TAIChatGPTRun& Run, const QString& Path);
// The path in lines of at most Width characters, broken after separators.
QString BreakPathLines(const QString& Path, int Width);
