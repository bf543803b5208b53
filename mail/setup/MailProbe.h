#pragma once
// Knocking on a mail server: whether a host and port speak IMAP, POP3 or
// SMTP with the given security, and optionally whether a login works
// there. Used by the detection's probing and by the wizard's credential
// check. Blocking; for worker threads.

#include <QString>
#include <functional>

bool ProbeIMAP(const QString& Host, int Port, int SSL, const QString& Login, const QString& Password);
bool ProbePOP3(const QString& Host, int Port, int SSL, const QString& Login, const QString& Password);
bool ProbeSMTP(const QString& Host, int Port, int SSL, const QString& Login, const QString& Password);

// Program-wide: cleared at the start of every probe and credential check,
// set when a probe's host name could not be resolved.
bool NoInternetConnection();
void SetNoInternetConnection(bool Value);

// The time-outs of a probe (connect, read) in ms.
struct TProbeTimeouts {
    int Connect;
    int Read;
};
enum class TProbeKind { IMAP, POP3, SMTP };
TProbeTimeouts ProbeTimeouts(TProbeKind Kind, bool WithLogin);

// Tests: the port a probe of Host:Port connects to (the name stays the one
// TLS checks; the address map is TMailConnection's), and a factor on every
// time-out so a silent server costs a fraction of the real wait.
void SetProbePortMapForTesting(std::function<int(const QString& Host, int Port)> Map);
void SetProbeTimeScaleForTesting(double Scale);

// The wizard's credential check on copies of its fields. Page3 checks the
// outgoing server alone. Code: the protocol choice (bit 0: IMAP).
struct TCredCheckInput {
    bool Page3 = false;
    int Code = 1;
    QString InHost;
    int InPort = 0;
    int InSSL = 0;
    QString InLogin;
    QString InPass;
    QString OutHost;
    int OutPort = 0;
    int OutSSL = 0;
    QString OutLogin;
    QString OutPass;
};
struct TCredCheckResult {
    QString TestLogin;    // the short login, kept only when it was the one that worked
    QString TestOutLogin;
    bool CheckedIn = false;
    bool CheckedOut = false;
    bool BadServer = false;
    bool NoInternet = false;
};
TCredCheckResult RunCredentialCheck(const TCredCheckInput& Input);
