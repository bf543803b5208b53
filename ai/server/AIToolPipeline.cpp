#include "ai/server/AIToolPipeline.h"

#include "ai/server/AIAuth.h"
#include "ai/server/AIErrors.h"
#include "ai/server/AIJournal.h"
#include "ai/server/AIMainThreadJob.h"
#include "ai/server/AIProtocol.h"
#include "ai/server/AIToolErrors.h"
#include "ai/server/AIToolText.h"
#include "ai/server/AIUserConnection.h"
#include "ai/server/ArgumentException.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"

#include <algorithm>

namespace {

QString PipelineInternalMessage() { return AIErrorInfoOfKind(QStringLiteral("internal"), ekTool).Message; }

QStringList PipelineParamsOf(TAIToolKind Kind) {
    if (Kind == atkRead) return {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version")};
    return {QStringLiteral("write"), QStringLiteral("read_committed"), QStringLiteral("rec_version"),
            QStringLiteral("nowait")};
}

bool PipelineIsReadOnly(TIBTransaction& Tr) {
    const QStringList Lines = Tr.Params().Lines();
    return Lines.contains(QStringLiteral("read")) && !Lines.contains(QStringLiteral("write"));
}

// The database triggers' exceptions and the answer they give.
struct TPipelineNamedException {
    const char* Name;
    const char* Code;
    const char* Message;
};
const TPipelineNamedException PipelineNamedExceptions[] = {
    {"NORIGHTS", "permission_denied", "This AI user is not allowed to change this record."},
    {"NONOTE", "not_found", "No such record."},
    {"NOCALENDAR", "not_found", "No such record."},
    {"NONOTETREE", "not_found", "No such record."},
    {"NOTODOLIST", "not_found", "No such record."},
    {"NOMAILACCOUNT", "not_found", "No such record."},
    {"NOMAILFOLDER", "not_found", "No such record."},
};

} // namespace

// --- catalog ---

void TAIToolCatalog::Add(const QString& Name, TAIToolKind Kind, TAIToolModule Module, TAIToolProc Handler) {
    if (Name.isEmpty() || !Handler) throw EArgumentException(QStringLiteral("A tool needs a name and a handler."));
    if (FTools.count(Name)) throw EListError(QStringLiteral("Duplicates not allowed"));
    FTools.emplace(Name, TAIToolDefinition{Name, Kind, Module, std::move(Handler)});
}

bool TAIToolCatalog::FindTool(const QString& Name, TAIToolDefinition& Tool) {
    const auto It = FTools.find(Name);
    if (It == FTools.end()) return false;
    Tool = It->second;
    return true;
}

// --- pipeline ---

TAIToolPipeline::TAIToolPipeline(std::shared_ptr<IAIToolCatalog> Catalog, std::shared_ptr<IAIToolJournal> Journal,
                                 std::shared_ptr<IAIToolPreSync> PreSync, std::shared_ptr<IAIToolPostSync> PostSync)
    : FCatalog(std::move(Catalog)), FJournal(std::move(Journal)), FPreSync(std::move(PreSync)),
      FPostSync(std::move(PostSync)) {
    if (!FCatalog || !FJournal)
        throw EArgumentNilException(QStringLiteral("TAIToolPipeline needs a tool catalog and a journal."));
}

bool TAIToolPipeline::FindTool(const QString& Name, TAIToolHandler& Handler) {
    // The session holds the pipeline as long as it may call the handler.
    Handler = [this, Name](const std::shared_ptr<IAIAuthIdentity>& Identity, const QJsonObject& Params) {
        return Run(Name, Identity, Params);
    };
    return true;
}

QString TAIToolPipeline::LogName(const TCall& C) const {
    return C.Known ? AILogText(C.Name) : QStringLiteral("(unknown)");
}

TAIToolOutcome TAIToolPipeline::Run(const QString& Name, const std::shared_ptr<IAIAuthIdentity>& Identity,
                                    const QJsonObject& Params) {
    TCall C;
    TAIToolOutcome Out;
    try {
        C.Name = Name;
        C.Params = Params;
        C.Known = FCatalog->FindTool(Name, C.Tool);
        TAIToolResponse Response;
        C.Response = &Response;
        auto* User = dynamic_cast<IAIUserIdentity*>(Identity.get());
        if (!User) {
            C.ErrorCode = QStringLiteral("internal");
            C.ErrorMessage = PipelineInternalMessage();
            Log(QStringLiteral("tool call without an AI user identity"));
            Out = FinishCall(C);
        } else {
            C.IdUser = User->IdUser();
            C.Connection = User->Connection();
            C.Connector = User->Connector();
            C.Database = C.Connection ? C.Connection->Database() : nullptr;
            if (!C.Known) {
                C.ErrorCode = QStringLiteral("unknown_tool");
                C.ErrorMessage = QStringLiteral("Unknown tool: ") + Name;
                Out = FinishCall(C);
            } else {
                Out = RunKnown(C);
            }
        }
    } catch (const std::exception& E) {
        Log(QStringLiteral("tool call failed in the pipeline (%1)").arg(AIExceptionClassName(E)));
        Out = TAIToolOutcome::FromError(QStringLiteral("internal"), PipelineInternalMessage());
    }
    if (Out.ErrorCode.isEmpty() && FOnToolOk) {
        try {
            FOnToolOk();
        } catch (const std::exception&) {
            // The host's success notice never changes the answer.
        }
    }
    return Out;
}

void TAIToolPipeline::Rollback(TCall& C, TIBTransaction& Transaction) {
    if (!Transaction.Active()) return;
    try {
        Transaction.Rollback();
    } catch (const std::exception& E) {
        Log(QStringLiteral("tool %1: rollback raised %2").arg(LogName(C), AIExceptionClassName(E)));
    }
}

TAIToolOutcome TAIToolPipeline::RunKnown(TCall& C) {
    const bool Write = C.Tool.Kind == atkWrite;
    auto* Calls = dynamic_cast<IAIUserTransactions*>(C.Connection.get());
    bool Began = false, WriteFinished = false;
    TAIToolOutcome Out;
    std::unique_ptr<TIBTransaction> Own;
    try {
        if (AIListenerStopping()) throw EAIToolStopped(QStringLiteral("The listener is stopping."));
        TIBTransaction* Tr = nullptr;
        if (Calls) {
            Calls->BeginCall(C.IdUser);
            Began = true;
            Tr = Write ? Calls->WriteTransaction() : Calls->ReadTransaction();
            if (!Tr || !C.Database || Tr->DefaultDatabase() != C.Database->DB())
                throw EAIToolContract(QStringLiteral("The connection gave no transaction of its own for the call."));
            Tr->SetDefaultAction(TARollback);
            if (!Tr->Active()) {
                StartOwnTransaction(*Tr, PipelineParamsOf(C.Tool.Kind));
            } else if (Write || !PipelineIsReadOnly(*Tr)) {
                throw EAIToolContract(QStringLiteral("The transaction of the call is busy."));
            }
        } else {
            if (!C.Database) throw EAIToolContract(QStringLiteral("The connection gave no transaction of its own for the call."));
            Own = StartOwnTransaction(*C.Database->DB(), PipelineParamsOf(C.Tool.Kind));
            Tr = Own.get();
        }
        {
            TAIToolContext Context(C.Params, Tr, C.Connection, C.IdUser, C.Tool.Kind, C.Response);
            Context.SetConnector(C.Connector);
            try {
                if (Write) ReadOnlyCheck(Context);
                if (FPreSync) {
                    try {
                        C.Fresh = FPreSync->PreSync(C.Name, C.Tool.Module, C.Tool.Kind);
                    } catch (const std::exception& E) {
                        Log(QStringLiteral("tool %1: pre-sync raised %2").arg(LogName(C), AIExceptionClassName(E)));
                        C.Fresh = apsFailed;
                    }
                }
                C.Tool.Handler(Context, *C.Response);
                Context.CloseStatements();
                if (!Tr->Active()) throw EAIToolContract(QStringLiteral("The handler ended the transaction of the call."));
                if (Calls) {
                    const std::vector<qint64>& Declared = C.Response->CreatedList();
                    for (const qint64 Id : Calls->CreatedIDs())
                        if (std::find(Declared.begin(), Declared.end(), Id) == Declared.end())
                            throw EAIToolContract(QStringLiteral("The call created a record its answer does not declare."));
                }
                if (C.Response->CreatedIdsText().size() > TAIToolResponse::CreatedIdsLimit)
                    throw EAIToolContract(QStringLiteral("The created ids do not fit the journal."));
                if (Write && AIListenerStopping()) throw EAIToolStopped(QStringLiteral("The listener is stopping."));
            } catch (...) {
                Context.CloseStatements();
                Rollback(C, *Tr);
                throw;
            }
        }
        if (Write) {
            WriteFinished = true;
            Out = FinishWrite(C, *Tr);
        } else {
            Tr->Commit();
        }
    } catch (const std::exception& E) {
        WriteFinished = false;
        MapError(C, E);
    }
    if (Began) {
        try {
            Calls->EndCall();
        } catch (const std::exception& E) {
            Log(QStringLiteral("tool %1: ending the call raised %2").arg(LogName(C), AIExceptionClassName(E)));
        }
    }
    Own.reset();
    if (!WriteFinished) Out = FinishCall(C);
    return Out;
}

void TAIToolPipeline::ReadOnlyCheck(TAIToolContext& Context) {
    TIBSQL& Q = Context.SQL(QStringLiteral("select WRITEACCESSMASK from USERS where NAME = USER /*$NoCr*/"));
    Q.ExecQuery();
    const bool Writes = !Q.Eof() && !Q.Fields(0).IsNull() && Q.Fields(0).AsInt64() != 0;
    Q.Close();
    if (!Writes)
        throw EAIToolError(QStringLiteral("permission_denied"),
                           QStringLiteral("This AI user has read-only access. Write access can be enabled in Vexa (AI "
                                          "assistant settings)."));
}

void TAIToolPipeline::MapError(TCall& C, const std::exception& E) {
    C.ErrorCode = QStringLiteral("internal");
    C.ErrorMessage = PipelineInternalMessage();
    if (const auto* Tool = dynamic_cast<const EAIToolError*>(&E)) {
        if (Tool->Code() != QLatin1String("unknown_tool") && IsAIErrorCode(Tool->Code(), ekTool)) {
            C.ErrorCode = Tool->Code();
            C.ErrorMessage = Tool->Message().isEmpty() ? AIErrorInfoOfKind(Tool->Code(), ekTool).Message : Tool->Message();
        }
    } else if (dynamic_cast<const EAIToolStopped*>(&E)) {
        C.ErrorMessage = AICurrentCallCancelled()
                             ? AICallCancelledMessage()
                             : QStringLiteral("Vexa is closing the database; the operation was not completed.");
    } else {
        for (const TPipelineNamedException& N : PipelineNamedExceptions)
            if (AIIsDatabaseException(E, QLatin1String(N.Name))) {
                C.ErrorCode = QLatin1String(N.Code);
                C.ErrorMessage = QLatin1String(N.Message);
                break;
            }
    }
    Log(QStringLiteral("tool %1: %2 (%3)").arg(LogName(C), C.ErrorCode, AIExceptionClassName(E)));
}

TAIToolOutcome TAIToolPipeline::BuildAnswer(TCall& C, TAIToolCallRow& Row) {
    Row = TAIToolCallRow();
    Row.IdUser = C.IdUser;
    Row.Tool = C.Name;
    Row.Params = AIJsonCompact(C.Params);
    TAIToolOutcome Out;
    if (C.ErrorCode.isEmpty()) {
        QJsonObject Result = C.Response->FinalObject(C.Fresh);
        if (AIJsonText(Result).size() <= AnswerLimit) {
            Row.ResultCode = C.Response->IsAlreadyCompleted() ? QStringLiteral("already_completed") : QStringLiteral("ok");
            Row.ReturnedIds = C.Response->ReturnedIdsText();
            Row.CreatedIds = C.Response->CreatedIdsText();
            return TAIToolOutcome::FromResult(std::move(Result));
        }
        C.ErrorCode = QStringLiteral("internal");
        C.ErrorMessage = QStringLiteral("Response exceeds the %1 byte frame limit.").arg(AIFrameLimit);
        Log(QStringLiteral("tool %1: the answer is over the frame limit").arg(LogName(C)));
    }
    Row.ResultCode = C.ErrorCode;
    return TAIToolOutcome::FromError(C.ErrorCode, C.ErrorMessage);
}

TAIToolOutcome TAIToolPipeline::FinishWrite(TCall& C, TIBTransaction& Transaction) {
    try {
        TAIToolCallRow Row;
        TAIToolOutcome Out = BuildAnswer(C, Row);
        if (!C.ErrorCode.isEmpty()) {
            Rollback(C, Transaction);
            if (!WriteRowOutside(C, Row)) Out = TAIToolOutcome::FromError(QStringLiteral("internal"), PipelineInternalMessage());
            return Out;
        }
        try {
            FJournal->AddToolCall(&Transaction, Row);
        } catch (const std::exception& E) {
            Log(QStringLiteral("tool %1: the journal row was not written (%2); answering internal")
                    .arg(LogName(C), AIExceptionClassName(E)));
            Rollback(C, Transaction);
            return AnswerInternal(C);
        }
        try {
            Transaction.Commit();
        } catch (const std::exception& E) {
            Log(QStringLiteral("tool %1: the commit failed (%2); the write and its row are rolled back")
                    .arg(LogName(C), AIExceptionClassName(E)));
            Rollback(C, Transaction);
            return AnswerInternal(C);
        }
        Log(QStringLiteral("tool %1: %2").arg(LogName(C), Row.ResultCode));
        if (FPostSync) {
            try {
                C.Sync = FPostSync->PostSync(C.Name, C.Tool.Module);
            } catch (const std::exception& E) {
                Log(QStringLiteral("tool %1: post-sync raised %2").arg(LogName(C), AIExceptionClassName(E)));
                C.Sync = aposLocalOnly;
            }
        }
        // Added after the size check, as the row was built before the sync.
        const char* Status = C.Sync == aposSynced      ? "synced"
                             : C.Sync == aposPending   ? "pending"
                             : C.Sync == aposLocalOnly ? "local_only, will sync on schedule"
                                                       : nullptr;
        if (Status) Out.ResultValue.insert(QStringLiteral("sync_status"), QLatin1String(Status));
        return Out;
    } catch (const std::exception& E) {
        Log(QStringLiteral("tool %1: finishing the write raised %2").arg(LogName(C), AIExceptionClassName(E)));
        Rollback(C, Transaction);
        return TAIToolOutcome::FromError(QStringLiteral("internal"), PipelineInternalMessage());
    }
}

TAIToolOutcome TAIToolPipeline::AnswerInternal(TCall& C) {
    C.ErrorCode = QStringLiteral("internal");
    C.ErrorMessage = PipelineInternalMessage();
    TAIToolCallRow Row;
    TAIToolOutcome Out = BuildAnswer(C, Row);
    WriteRowOutside(C, Row);
    return Out;
}

TAIToolOutcome TAIToolPipeline::FinishCall(TCall& C) {
    TAIToolCallRow Row;
    TAIToolOutcome Out = BuildAnswer(C, Row);
    if (!C.ErrorCode.isEmpty()) {
        if (!WriteRowOutside(C, Row)) return TAIToolOutcome::FromError(QStringLiteral("internal"), PipelineInternalMessage());
        return Out;
    }
    try {
        WriteRowOwn(C, Row);
        Log(QStringLiteral("tool %1: %2").arg(LogName(C), Row.ResultCode));
    } catch (const std::exception& E) {
        // A read whose row cannot be journaled is not answered with data.
        Log(QStringLiteral("tool %1: the journal row was not written (%2); answering internal")
                .arg(LogName(C), AIExceptionClassName(E)));
        return AnswerInternal(C);
    }
    return Out;
}

void TAIToolPipeline::WriteRowOwn(TCall& C, const TAIToolCallRow& Row) {
    if (!C.Database || !C.Database->Connected()) throw EAIJournalError(QStringLiteral("No AI user connection for the journal."));
    const std::unique_ptr<TIBTransaction> Tr = StartOwnTransaction(*C.Database->DB(), PipelineParamsOf(atkWrite));
    FJournal->AddToolCall(Tr.get(), Row);
    Tr->Commit();
}

bool TAIToolPipeline::WriteRowOutside(TCall& C, const TAIToolCallRow& Row) {
    try {
        WriteRowOwn(C, Row);
    } catch (const std::exception& First) {
        Log(QStringLiteral("tool %1: the journal row goes through the system connection (%2)")
                .arg(LogName(C), AIExceptionClassName(First)));
        try {
            FJournal->WriteToolCall(Row);
        } catch (const std::exception& Second) {
            Log(QStringLiteral("tool %1: the journal row was not written (%2); answering internal")
                    .arg(LogName(C), AIExceptionClassName(Second)));
            return false;
        }
    }
    Log(QStringLiteral("tool %1: %2").arg(LogName(C), Row.ResultCode));
    return true;
}
