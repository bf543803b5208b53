#pragma once
// The one exception family of the program: every error it raises derives
// from EVexaError and carries a text meant for the user or the log.

#include <QString>
#include <exception>
#include <string>

class EVexaError : public std::exception {
public:
    explicit EVexaError(QString message);
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FWhat.c_str(); }

private:
    QString FMessage;
    std::string FWhat;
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

[[noreturn]] void RaiseListIndexError(qsizetype index, qsizetype count);
