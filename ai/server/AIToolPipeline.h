#pragma once
// The tool catalog and the tool pipeline: every tool call of a session runs
// through one fixed road here: one transaction on the AI user's own
// connection (read, or write without waiting for locks), the read-only
// refusal, the sync hooks, the handler, the checks of what it declared, one
// journal row for every call (inside the write transaction, so that a change
// and its row commit together), the frame-limit check and one answer. Any
// failure rolls the call back; nothing stays but the call's journal row.

#include "ai/server/AIConnectorCheck.h"
#include "ai/server/AIPipe.h"
#include "ai/server/AIToolContext.h"
#include "ai/server/AIToolRegistry.h"
#include "ai/server/AIToolResponse.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class IAIToolJournal;
class IAIUserConnection;
class TDB;
class TIBTransaction;
struct TAIToolCallRow;

enum TAIToolModule { atmNone, atmContacts, atmCalendar, atmTasks, atmNotes, atmMail };

using TAIToolProc = std::function<void(TAIToolContext& Context, TAIToolResponse& Response)>;

struct TAIToolDefinition {
    QString Name;
    TAIToolKind Kind = atkRead;
    TAIToolModule Module = atmNone;
    TAIToolProc Handler;
};

class IAIToolCatalog {
public:
    virtual ~IAIToolCatalog() = default;
    virtual bool FindTool(const QString& Name, TAIToolDefinition& Tool) = 0;
};

// Tools by exact name; filled once when the listener is built.
class TAIToolCatalog : public IAIToolCatalog {
public:
    // EArgumentException without a name or handler, EListError for a name added twice.
    void Add(const QString& Name, TAIToolKind Kind, TAIToolModule Module, TAIToolProc Handler);
    bool FindTool(const QString& Name, TAIToolDefinition& Tool) override;

private:
    std::map<QString, TAIToolDefinition> FTools;
};

class IAIToolPreSync {
public:
    virtual ~IAIToolPreSync() = default;
    virtual TAIPreSyncResult PreSync(const QString& Tool, TAIToolModule Module, TAIToolKind Kind) = 0;
};

class IAIToolPostSync {
public:
    virtual ~IAIToolPostSync() = default;
    virtual TAIPostSyncResult PostSync(const QString& Tool, TAIToolModule Module) = 0;
};

class TAIToolPipeline : public IAIToolRegistry {
public:
    // The largest answer object, in bytes of its escaped compact text, that
    // still fits a result frame with its envelope.
    static constexpr qsizetype AnswerLimit = 1048472;

    // Raises EArgumentNilException without a catalog or a journal.
    TAIToolPipeline(std::shared_ptr<IAIToolCatalog> Catalog, std::shared_ptr<IAIToolJournal> Journal,
                    std::shared_ptr<IAIToolPreSync> PreSync = nullptr, std::shared_ptr<IAIToolPostSync> PostSync = nullptr);

    void SetOnLog(TAIPipeLogProc OnLog) { FOnLog = std::move(OnLog); }
    void SetOnToolOk(std::function<void()> OnToolOk) { FOnToolOk = std::move(OnToolOk); }

    // Always true: a name the catalog lacks is answered "unknown_tool" here.
    bool FindTool(const QString& Name, TAIToolHandler& Handler) override;
    TAIToolOutcome Run(const QString& Name, const std::shared_ptr<IAIAuthIdentity>& Identity, const QJsonObject& Params);

    struct TCall {
        QString Name;
        bool Known = false;
        TAIToolDefinition Tool;
        QJsonObject Params;
        qint32 IdUser = 0;
        std::shared_ptr<IAIUserConnection> Connection;
        TDB* Database = nullptr;
        TAIConnectorCheck Connector;
        QString ErrorCode;
        QString ErrorMessage;
        TAIPreSyncResult Fresh = apsNotConfigured;
        TAIPostSyncResult Sync = aposNotConfigured;
        TAIToolResponse* Response = nullptr;
    };

private:
    TAIToolOutcome RunKnown(TCall& C);
    void ReadOnlyCheck(TAIToolContext& Context);
    TAIToolOutcome BuildAnswer(TCall& C, TAIToolCallRow& Row);
    TAIToolOutcome FinishWrite(TCall& C, TIBTransaction& Transaction);
    TAIToolOutcome AnswerInternal(TCall& C);
    TAIToolOutcome FinishCall(TCall& C);
    bool WriteRowOutside(TCall& C, const TAIToolCallRow& Row);
    void WriteRowOwn(TCall& C, const TAIToolCallRow& Row);
    void MapError(TCall& C, const std::exception& E);
    void Rollback(TCall& C, TIBTransaction& Transaction);
    QString LogName(const TCall& C) const;
    void Log(const QString& Line) { AILog(FOnLog, Line); }

    std::shared_ptr<IAIToolCatalog> FCatalog;
    std::shared_ptr<IAIToolJournal> FJournal;
    std::shared_ptr<IAIToolPreSync> FPreSync;
    std::shared_ptr<IAIToolPostSync> FPostSync;
    TAIPipeLogProc FOnLog;
    std::function<void()> FOnToolOk;
};
