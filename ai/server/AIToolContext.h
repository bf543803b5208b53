#pragma once
// What a tool handler gets from the pipeline besides its answer: the call's
// arguments, its transaction on the AI user's connection, the user, the
// kind of tool and the session's connector check. The context makes and
// owns the call's statements.
//
// SQL texts given to SQL() are the handlers' own constant statements, never
// built from outside text; every value is bound as a parameter.

#include "ai/server/AIConnectorCheck.h"
#include "ai/server/AIToolParams.h"
#include "core/utils/DateTime.h"

#include <QJsonValue>
#include <QString>
#include <memory>
#include <vector>

class IAIUserConnection;
class TAIToolResponse;
class TIBSQL;
class TIBTransaction;

enum TAIToolKind { atkRead, atkWrite };

struct TAIReminder {
    qint64 IdReminder = 0;
    TDateTime ShowTime;
    int SoundType = 0;
    QString SoundFile;
    int MessageType = 0;
    QString MessageText;
    QString RunProgram;
};

class TAIToolContext {
public:
    TAIToolContext(const QJsonValue& Params, TIBTransaction* Transaction, std::shared_ptr<IAIUserConnection> Connection,
                   qint32 IdUser, TAIToolKind Kind, TAIToolResponse* Response);
    ~TAIToolContext();
    TAIToolContext(const TAIToolContext&) = delete;
    TAIToolContext& operator=(const TAIToolContext&) = delete;

    const QJsonValue& Params() const { return FParams; }
    TIBTransaction* Transaction() const { return FTransaction; }
    const std::shared_ptr<IAIUserConnection>& Connection() const { return FConnection; }
    qint32 IdUser() const { return FIdUser; }
    TAIToolKind Kind() const { return FKind; }
    TAIToolResponse& Response() const { return *FResponse; }
    const TAIConnectorCheck& Connector() const { return FConnector; }
    void SetConnector(const TAIConnectorCheck& Check) { FConnector = Check; }

    // A statement in the call's transaction, owned by the context.
    TIBSQL& SQL(const QString& Text);
    bool ParamId(const QString& Name, bool Required, qint64& Id) const;
    bool ParamDateTime(const QString& Name, bool Required, TAIDateBound Bound, TDateTime& Value) const;
    int Limit() const;
    // After an update or delete: none raises "not_found", more than one a contract error.
    void ExpectOneRow(TIBSQL& Statement);
    void Modified(qint64 Id);
    void InsertReminder(qint64 ItemId, const TAIReminder& Reminder);
    bool Stopping() const;
    void CheckStop() const;
    // The pipeline frees the statements as soon as the handler is done.
    void CloseStatements();

private:
    QJsonValue FParams;
    TIBTransaction* FTransaction;
    std::shared_ptr<IAIUserConnection> FConnection;
    qint32 FIdUser;
    TAIToolKind FKind;
    TAIToolResponse* FResponse;
    std::vector<std::unique_ptr<TIBSQL>> FStatements;
    TAIConnectorCheck FConnector;
};
