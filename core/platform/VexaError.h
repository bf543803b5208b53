#pragma once
// The one exception family of the program: every error it raises derives
// from EVexaError and carries a text meant for the user or the log, and the
// call stack of the place that raised it (raw frames, named only when an
// error report asks for them).

#include <QString>
#include <array>
#include <exception>
#include <span>
#include <string>
#include <typeinfo>

class EVexaError : public std::exception {
public:
    explicit EVexaError(QString message);
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FWhat.c_str(); }

    // Return addresses from the constructor's caller outwards.
    std::span<void* const> StackFrames() const noexcept { return {FFrames.data(), size_t(FFrameCount)}; }
    // The frames with their symbol names, one per line (empty when none were taken).
    QString StackText() const;

private:
    QString FMessage;
    std::string FWhat;
    std::array<void*, 48> FFrames{};
    int FFrameCount = 0;
};

// An operating-system failure with its error number (dlopen, files, ...).
class EOSError : public EVexaError {
public:
    EOSError(int errorCode, QString message) : EVexaError(std::move(message)), FErrorCode(errorCode) {}
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

// A text that does not hold the number, date or value it should.
class EConvertError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// An index outside a list.
class EListError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// A stream that delivered or took fewer bytes than asked.
class EStreamError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// The silent abort: ends an operation without anything being shown.
class EAbort : public EVexaError {
public:
    EAbort() : EVexaError(QStringLiteral("Operation aborted")) {}
    using EVexaError::EVexaError;
};

// Failures of the environment rather than of the program: a file that cannot
// be created or opened, a network peer that times out or cannot be reached,
// an OpenPGP message that cannot be written. The user gets the plain error
// message for these, never a crash report.
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EIdReadTimeout : public EVexaError {
public:
    using EVexaError::EVexaError;
};

class EIdConnectTimeout : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// No name service answered for the host ("No internet connection").
class EIdNotConnected : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// A socket call that failed, with the system's error number (0 when unknown).
class EIdSocketError : public EVexaError {
public:
    explicit EIdSocketError(QString message, int lastError = 0)
        : EVexaError(std::move(message)), FLastError(lastError) {}
    int LastError() const noexcept { return FLastError; }

private:
    int FLastError;
};

class ESocketError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

class EElPGPWriterException : public EVexaError {
public:
    using EVexaError::EVexaError;
};

[[noreturn]] void RaiseListIndexError(qsizetype index, qsizetype count);

// Return addresses as text lines: address, demangled function and offset,
// program file. Needs the program linked with -rdynamic for names.
QString StackFramesText(std::span<void* const> frames);
// A type's name as written in C++ ("std::runtime_error", "EFOpenError").
QString DemangledTypeName(const std::type_info& type);
QString DemangledTypeName(const char* mangledName);
