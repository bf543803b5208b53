#pragma once
// The exceptions by which tool work reports failures.

#include "core/platform/VexaError.h"

// The listener is stopping; the work was given up before it was done.
class EAIToolStopped : public EVexaError {
public:
    using EVexaError::EVexaError;
};
