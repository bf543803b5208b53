#pragma once
// The errors of the mail transfer clients. A session tells the socket
// failures apart (closed, closed by the server's farewell, time-outs, not
// connected) because its retry policy treats them differently; protocol,
// TLS and conversion errors end the command that met them.

#include "core/platform/VexaError.h"

// A failure of the connection itself.
class EMailSocketError : public EVexaError {
public:
    using EVexaError::EVexaError;
};
// The peer closed the socket without a farewell.
class EMailClosedSocket : public EMailSocketError {
public:
    using EMailSocketError::EMailSocketError;
};
// The server said goodbye ("* BYE") outside a logout.
class EMailClosedGracefully : public EMailSocketError {
public:
    using EMailSocketError::EMailSocketError;
};
class EMailConnectTimeout : public EMailSocketError {
public:
    using EMailSocketError::EMailSocketError;
};
class EMailReadTimeout : public EMailSocketError {
public:
    using EMailSocketError::EMailSocketError;
};
// The server ended an IDLE that lasted too long.
class EMailIdledOut : public EMailSocketError {
public:
    using EMailSocketError::EMailSocketError;
};
class EMailNotConnected : public EMailSocketError {
public:
    using EMailSocketError::EMailSocketError;
};

// TLS could not be set up or the server's certificate was not accepted;
// also the refusal to log in without TLS that was asked for.
class EMailTLSError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// The server's answer broke the protocol (a line too long, a bad literal).
class EIMAPProtocolError : public EVexaError {
public:
    using EVexaError::EVexaError;
};
// A command was used in a connection state that does not allow it.
class EIMAPConnectionStateError : public EVexaError {
public:
    using EVexaError::EVexaError;
};
// A number of the server's answer does not fit its signed 32-bit field.
class EMailConvertError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// The provider refused to renew an OAuth login: the account has to be
// authorised again. The text is the program's, then the provider's own.
class EMailOAuthError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// The server refused the login itself (a wrong user name or password), not
// the connection: trying again with the same login cannot help.
class EMailLoginRefused : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// The server refused a command of an action ("NO [TRYCREATE] ...").
class EIMAPRefused : public EVexaError {
public:
    using EVexaError::EVexaError;
};
