#pragma once
// A caller passed a missing or unusable argument (a handler without a name,
// a component built without one of its parts, a negative record id).

#include "core/platform/VexaError.h"

class EArgumentException : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// A required part was absent.
class EArgumentNilException : public EArgumentException {
public:
    using EArgumentException::EArgumentException;
};

// A value outside the range its receiver takes.
class EArgumentOutOfRangeException : public EArgumentException {
public:
    using EArgumentException::EArgumentException;
};
