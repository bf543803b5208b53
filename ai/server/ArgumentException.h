#pragma once
// A caller passed a missing or unusable argument (a handler without a name,
// a component built without one of its parts).

#include "core/platform/VexaError.h"

class EArgumentException : public EVexaError {
public:
    using EVexaError::EVexaError;
};
