#pragma once
// The worker's way to VexaPro: one tool call at a time, each ending in an
// outcome. The pipe client implements it; tests put their own behind it.

#include "connector/McpJson.h"

#include <memory>
#include <string>

enum TMcpFailure {
    mfNone,
    mfPipeUnavailable,
    mfNotAccepting, // VexaPro runs but has no AI listener (AI access off, no AI user)
    mfLaunchFailed,
    mfPipeWaitTimeout,
    mfConnectTimeout,
    mfCallTimeout,
    mfConnectionLost,
    mfProtocolViolation,
    mfRefused,
    mfToolError,
    mfTooLarge
};

struct TMcpOutcome {
    TMcpFailure Failure = mfNone;
    std::u16string Code;
    std::u16string Text;
};

// Used by the worker thread only.
class IMcpToolChannel {
public:
    virtual ~IMcpToolChannel() = default;
    // The tool's result value (mfNone) or nothing with the failure in Outcome.
    virtual TMcpJsonPtr CallTool(const std::u16string& Tool, const TMcpJson& Params, bool MayActivate,
                                 TMcpOutcome& Outcome) = 0;
    virtual void Disconnect() = 0;
    // From any thread: the client cancelled the call now running. Vexa gives
    // it up unless it has committed; the call still ends with Vexa's answer.
    virtual void CancelRunning() {}
    // From any thread, after a call ended: a cancellation asked from now on
    // belongs to no call.
    virtual void ResetCancel() {}
};

std::u16string OutcomeText(const TMcpOutcome& Outcome);
std::u16string RefusalText(const std::u16string& Code);
