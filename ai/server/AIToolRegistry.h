#pragma once
// The tools a session may call, by name: the contract between the session
// handler and whatever runs the tools, and a plain dictionary that serves it.

#include <QJsonObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class IAIAuthIdentity;

// What a tool call came to: a result, or a tool error code with its message.
struct TAIToolOutcome {
    QJsonObject ResultValue;
    QString ErrorCode;
    QString ErrorMessage;

    static TAIToolOutcome FromResult(QJsonObject Value) { return {std::move(Value), QString(), QString()}; }
    static TAIToolOutcome FromError(const QString& Code, const QString& Message) { return {QJsonObject(), Code, Message}; }
};

using TAIToolHandler =
    std::function<TAIToolOutcome(const std::shared_ptr<IAIAuthIdentity>& Identity, const QJsonObject& Params)>;

class IAIToolRegistry {
public:
    virtual ~IAIToolRegistry() = default;
    virtual bool FindTool(const QString& Name, TAIToolHandler& Handler) = 0;
};

class TAIToolRegistry : public IAIToolRegistry {
public:
    // Raises EArgumentException for an empty name or handler, EListError
    // for a name added twice. Names are case-sensitive.
    void Add(const QString& Name, TAIToolHandler Handler);
    bool FindTool(const QString& Name, TAIToolHandler& Handler) override;

private:
    std::map<QString, TAIToolHandler> FTools;
};
