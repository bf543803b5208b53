#pragma once
// The exceptions by which tool work reports failures.

#include "core/platform/VexaError.h"

#include <QString>

// A failure the AI client should see, with its tool error code
// ("invalid_params", "not_found", "permission_denied", "internal", ...).
class EAIToolError : public EVexaError {
public:
    EAIToolError(const QString& Code, const QString& Message) : EVexaError(Message), FCode(Code) {}
    const QString& Code() const noexcept { return FCode; }

private:
    QString FCode;
};

// A handler or the pipeline broke an internal rule (answer misuse, a
// statement that touched more than one row, a reminder in a read tool).
// The client sees "internal".
class EAIToolContract : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// The listener is stopping; the work was given up before it was done.
class EAIToolStopped : public EVexaError {
public:
    using EVexaError::EVexaError;
};
