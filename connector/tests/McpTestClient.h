#pragma once
// The connector's MCP test client: starts vexa-mcp as a child with three
// pipes and an environment of the test's choosing, speaks JSON-RPC lines to
// it as an AI application does, and judges the answers with Qt's JSON
// reader, never the connector's own.

#include <QJsonObject>
#include <QJsonValue>

#include <string>
#include <sys/types.h>
#include <vector>

class TMcpTestClient {
public:
    TMcpTestClient(std::string Program, std::vector<std::string> Environment,
                   std::vector<std::string> Arguments = {});
    ~TMcpTestClient();

    bool Start();
    // One message per line; the line feed is added.
    bool Send(const std::string& Line);
    bool SendRaw(const std::string& Bytes);
    bool Request(const QJsonValue& Id, const QString& Method, const QJsonObject& Params = QJsonObject(),
                 bool WithParams = false);
    bool Notify(const QString& Method, const QJsonObject& Params);
    // The usual opening: initialize, then the initialized notification.
    QJsonObject Initialize(const QString& ProtocolVersion = QStringLiteral("2025-06-18"));

    // The next standard-output line not yet taken; false at the deadline or
    // at the end of output.
    bool ReadLine(std::string& Line, int TimeoutMs = 10000);
    // The answer whose id equals Id (type included); lines read on the way are
    // kept for later calls. An empty object when none came in time.
    QJsonObject AnswerFor(const QJsonValue& Id, int TimeoutMs = 10000);
    // Raw text of the answer for Id.
    std::string RawAnswerFor(const QJsonValue& Id, int TimeoutMs = 10000);
    // Every line read so far, in order.
    const std::vector<std::string>& StdOutLines() const { return FAllLines; }
    std::vector<std::string> StdErrLines();
    // Waits until standard error holds a line equal to Line.
    bool WaitForStdErr(const std::string& Line, int TimeoutMs = 10000);

    void CloseStdIn();
    void CloseStdOut();
    void Signal(int Number);
    // The exit code, 128 + the signal number for a death by signal, or -1
    // when the child has not ended in time.
    int WaitExit(int TimeoutMs = 10000);
    pid_t Pid() const { return FPid; }

private:
    void Pump(int TimeoutMs);
    void SplitLines(std::string& Buffer, std::vector<std::string>& Lines);
    std::string FProgram;
    std::vector<std::string> FEnvironment, FArguments;
    pid_t FPid = -1;
    int FIn = -1, FOut = -1, FErr = -1;
    int FStatus = -1;
    bool FEnded = false;
    std::string FOutBuffer, FErrBuffer;
    std::vector<std::string> FPending, FAllLines, FErrLines;
};

// A JSON-RPC request line with the members in the usual order.
std::string RequestLine(const QJsonValue& Id, const QString& Method, const QJsonObject& Params,
                        bool WithParams);
QJsonObject ParseObject(const std::string& Line);
