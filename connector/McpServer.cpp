/*
 * Speaks JSON-RPC over standard input and output and runs tool calls one at a time. Serve cuts the
 * input into lines, HandleMessage checks their shape, and Dispatch answers at once or hands a tool
 * call to QueueCall. The worker takes calls with NextWork, runs them in RunWork and sends their
 * answers itself, so SendMessage is used from several threads. FLock guards the queue, the call
 * table, the kept answers and the output. RequestStop puts a marker behind the calls already
 * queued, and the worker ends the process when it reaches that marker.
 */
#include "connector/McpServer.h"

#include "connector/McpChannel.h"
#include "connector/McpCredsWatcher.h"
#include "connector/McpPipeClient.h"
#include "connector/McpSettingsWatcher.h"
#include "connector/McpTools.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>

// The threads start in the body, once the members they use are built: the worker waits on FQueue
// at once, and the settings watcher may call RequestStop at any moment. A null Channel selects the
// pipe client, and a Config with an error gets no credentials watcher.
TMcpServer::TMcpServer(const TMcpConfig& Config, std::unique_ptr<IMcpToolChannel> Channel)
    : FConfig(Config), FStdOut(1),
      FPipe(Channel ? std::move(Channel) : std::make_unique<TMcpPipeClient>(Config)) {
    FWorker = std::make_unique<TMcpWorker>(*this);
    if (FConfig.Error == ceNone) FWatcher = std::make_unique<TMcpCredsWatcher>(*this, FConfig);
    FSettingsWatcher = std::make_unique<TMcpSettingsWatcher>(*this);
}

// The watchers go first, because the settings watcher's thread calls RequestStop on this object.
// The stop must be requested before FWorker.reset(), which joins a thread that leaves its loop
// only on the stop marker.
TMcpServer::~TMcpServer() {
    FSettingsWatcher.reset();
    FWatcher.reset();
    RequestStop();
    FWorker.reset();
    FRefusedAnswer.reset();
    FQueue.clear();
    FCalls.clear();
    FPipe.reset();
}

bool TMcpServer::IsStopping() {
    std::lock_guard<std::mutex> lock(FLock);
    return FStopping;
}

// Only the first call has an effect. The flag and the marker change under one lock, and QueueCall
// tests the flag under the same lock, so no call can land behind the marker and be left there.
void TMcpServer::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FStopping) return;
        FStopping = true;
        auto marker = std::make_unique<TMcpWork>();
        marker->Stop = true;
        FQueue.push_back(std::move(marker));
    }
    LogLine(u"shutting down");
    FQueued.notify_one();
}

// Handles the complete lines of each read; the unfinished tail moves to the buffer's start and is
// completed by later reads. End of input, a read error other than EINTR, or a stop ends the loop.
void TMcpServer::Serve() {
    LogLine(u"connected on stdio");
    const size_t chunk = 65536, limit = 10485760;
    std::vector<char> buffer(chunk);
    size_t pending = 0;      // bytes of the unfinished line at the buffer's start
    bool skipping = false;   // inside a line already refused as too large
    auto handleLine = [this](const char* Bytes, size_t Start, size_t Length) {
        std::u16string line = Utf8Decode(Bytes, Start, Length);
        try {
            HandleMessage(line);
        } catch (const std::exception& e) {
            LogLine(u"unexpected error handling a message: " + ExceptionClassName(e));
        } catch (...) {
            LogLine(u"unexpected error handling a message: " + ExceptionClassNameOfCurrent());
        }
    };
    // The client gets its answer as soon as the line is known to be too
    // large; the rest of that line is read and thrown away, and serving goes
    // on with the next one.
    auto refuseOversized = [this] {
        LogLine(u"a message over 10 MiB was refused");
        SendError(*TMcpJson::NewNull(), -32600, u"Invalid Request: the message is larger than 10 MiB");
    };
    while (!IsStopping()) {
        // Keeps room for a full chunk behind the pending bytes. With 100 bytes pending in the
        // first 65536 only 65436 are free, so the buffer doubles to 131072; one doubling is enough
        // because the size is never below a chunk.
        if (buffer.size() - pending < chunk) buffer.resize(buffer.size() * 2);
        ssize_t n = ::read(0, buffer.data() + pending, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size_t end = pending + static_cast<size_t>(n), start = 0;
        {
            // From here until the lines are handled, FinishProcess holds back the end of the
            // process, for ten seconds at most.
            std::lock_guard<std::mutex> lock(FLock);
            FInRead = true;
        }
        // The scan starts at the new bytes, since the pending ones are known to hold no newline.
        for (size_t i = pending; i < end; ++i) {
            if (buffer[i] != '\n') continue;
            size_t length = i - start;
            // The newline found while skipping ends the refused line, so that line's rest is not
            // handled and the next one starts normally.
            const bool refused = skipping;
            skipping = false;
            if (!refused) {
                // The limit counts the bytes before the newline, a carriage return included:
                // 10485759 pass, 10485760 are refused.
                if (length >= limit) {
                    refuseOversized();
                } else {
                    // The length test keeps an empty line at the buffer's start from reading the
                    // byte before it.
                    if (length > 0 && buffer[i - 1] == '\r') --length;
                    handleLine(buffer.data(), start, length);
                }
            }
            start = i + 1;
        }
        {
            std::lock_guard<std::mutex> lock(FLock);
            FInRead = false;
        }
        FReadDone.notify_all();
        if (IsStopping()) break;
        pending = end - start;
        // An unfinished line that reaches the limit is refused once, without waiting for its
        // newline. While skipping, pending goes back to 0 after each read, so the buffer stops
        // growing however long the line is.
        if (skipping || pending >= limit) {
            if (!skipping) refuseOversized();
            skipping = true;
            pending = 0;
            continue;
        }
        // Source and destination may overlap; a forward copy is correct here because the
        // destination starts before the source.
        if (start > 0 && pending > 0)
            std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(start),
                      buffer.begin() + static_cast<std::ptrdiff_t>(end), buffer.begin());
    }
    RequestStop();
    // The worker first finishes the calls queued ahead of the marker. Its last step is
    // FinishProcess, so the process ends during this wait.
    FWorker->WaitFor();
}

// The rule for request ids and progress tokens alike: a string, or a number IsSafeInteger accepts.
// A JSON null is refused, as is a missing value.
static bool IsIdValue(const TMcpJson* V) {
    return V && (V->Kind() == jkString || (V->Kind() == jkNumber && IsSafeInteger(V->AsNumber())));
}

// Sorts a line into request, notification or neither. A malformed message is answered with a null
// id, even when it carried one; after the shape is accepted, errors carry the request's own id.
// Notifications are never answered, whatever is wrong with their parameters.
void TMcpServer::HandleMessage(const std::u16string& Line) {
    if (Line.empty()) return;
    const auto nullId = TMcpJson::NewNull();
    TMcpJsonPtr message;
    if (!ParseJson(Line, message)) {
        SendError(*nullId, -32700, u"Parse error");
        return;
    }
    // Batches are not part of MCP: an array is not a request.
    if (message->Kind() != jkObject) {
        SendError(*nullId, -32600, u"Invalid Request");
        return;
    }
    const TMcpJson* version = message->Find(u"jsonrpc");
    const TMcpJson* method = message->Find(u"method");
    const TMcpJson* id = message->Find(u"id");
    // A response from the client (to nothing this server asked) needs no answer.
    if (!method && (message->Find(u"result") || message->Find(u"error"))) return;
    // A missing id is valid and marks a notification, whereas an id that is present must pass
    // IsIdValue.
    bool valid = version && version->Kind() == jkString && version->AsString() == u"2.0" && method &&
                 method->Kind() == jkString && (!id || IsIdValue(id));
    // Any other top-level key makes the message invalid: a ping with an added key "extra" gets
    // -32600, not a ping result.
    for (int i = 0; valid && i < message->Count(); ++i) {
        const auto& key = message->GetKey(i);
        valid = key == u"jsonrpc" || key == u"id" || key == u"method" || key == u"params";
    }
    const TMcpJson* params = message->Find(u"params");
    // Parameters by position are JSON-RPC but not MCP; anything else is no request at all.
    if (valid && params && params->Kind() != jkObject && params->Kind() != jkArray) valid = false;
    if (!valid) {
        SendError(*nullId, -32600, u"Invalid Request");
        return;
    }
    // Separate from valid, because the message is still a proper request: an array as params gets
    // -32602 with the request's id instead of -32600 with null.
    bool paramsValid = !params || params->Kind() == jkObject;
    if (paramsValid && params) {
        if (const TMcpJson* meta = params->Find(u"_meta")) {
            paramsValid = meta->Kind() == jkObject;
            if (paramsValid)
                if (const TMcpJson* token = meta->Find(u"progressToken")) paramsValid = IsIdValue(token);
        }
    }
    if (id) {
        if (!paramsValid) {
            SendError(*id, -32602, u"Invalid params");
            return;
        }
        // A request must get some answer, so an exception from Dispatch becomes an internal error
        // instead of only a log line in Serve.
        try {
            Dispatch(method->AsString(), *id, params);
        } catch (...) {
            SendError(*id, -32603, u"Internal error");
        }
        return;
    }
    if (paramsValid && method->AsString() == u"notifications/cancelled") CancelCall(params);
}

static const TMcpJson* ProgressTokenOf(const TMcpJson* Params) {
    const TMcpJson* meta = Params ? Params->Find(u"_meta") : nullptr;
    return meta && meta->Kind() == jkObject ? meta->Find(u"progressToken") : nullptr;
}

// Returns null for a null Object, a missing member or one of another kind, so lookups can be
// chained without a test at each step.
static const TMcpJson* Member(const TMcpJson* Object, const char16_t* Name, TMcpJsonKind Kind) {
    const TMcpJson* v = Object ? Object->Find(Name) : nullptr;
    return v && v->Kind() == Kind ? v : nullptr;
}

// Runs on the input thread and must not wait for a tool: what needs the channel goes to the worker
// through QueueCall.
void TMcpServer::Dispatch(const std::u16string& Method, const TMcpJson& Id, const TMcpJson* Params) {
    if (Method == u"ping") {
        SendResult(Id, TMcpJson::NewObject());
        return;
    }
    // The client must open the session with "initialize"; until it has been
    // answered only pings are served (the error code of language servers,
    // on which the protocol's life cycle is modelled).
    if (Method != u"initialize" && !FInitialized) {
        SendError(Id, -32002, u"Server not initialized: send initialize first");
        return;
    }
    if (Method == u"initialize") {
        const TMcpJson* version = Member(Params, u"protocolVersion", jkString);
        const TMcpJson* client = Member(Params, u"clientInfo", jkObject);
        if (!version || !Member(Params, u"capabilities", jkObject) || !client ||
            !Member(client, u"name", jkString) || !Member(client, u"version", jkString)) {
            SendError(Id, -32602, u"Invalid initialize request parameters");
            return;
        }
        // A version from the list is echoed, another is answered with the newest one: "2024-11-05"
        // gets "2024-11-05", while "2020-01-01" gets "2025-11-25".
        std::u16string answer = u"2025-11-25";
        for (const char16_t* known :
             {u"2025-11-25", u"2025-06-18", u"2025-03-26", u"2024-11-05", u"2024-10-07"})
            if (version->AsString() == known) answer = known;
        auto result = TMcpJson::NewObject();
        result->Add(u"protocolVersion", TMcpJson::NewString(answer));
        // The catalogue is fixed for the life of the process (a change of the
        // settings ends it), so no list-changed notice is ever sent or promised.
        auto capabilities = TMcpJson::NewObject();
        capabilities->Add(u"tools", TMcpJson::NewObject());
        result->Add(u"capabilities", std::move(capabilities));
        auto info = TMcpJson::NewObject();
        info->Add(u"name", TMcpJson::NewString(u"vexa-mcp"));
        info->Add(u"version", TMcpJson::NewString(ConnectorVersion()));
        result->Add(u"serverInfo", std::move(info));
        SendResult(Id, std::move(result));
        // Set only after a well-formed request was answered, so a failed initialize leaves the
        // session closed and the client may try again.
        FInitialized = true;
    } else if (Method == u"tools/list") {
        // The cursor is checked for its kind only; the full list is sent whatever it says.
        const TMcpJson* cursor = Params ? Params->Find(u"cursor") : nullptr;
        if (cursor && cursor->Kind() != jkString) {
            SendError(Id, -32602, u"Invalid tools/list request parameters");
            return;
        }
        SendResult(Id, ToolsListResult());
    } else if (Method == u"tools/call") {
        const TMcpJson* name = Member(Params, u"name", jkString);
        const TMcpJson* arguments = Params ? Params->Find(u"arguments") : nullptr;
        if (!name || (arguments && arguments->Kind() != jkObject)) {
            SendError(Id, -32602, u"Invalid tools/call request parameters");
            return;
        }
        if (FindTool(name->AsString()) < 0) {
            SendError(Id, -32602, u"Unknown tool: " + name->AsString());
            return;
        }
        // A request id sent again (a client retrying) gets the first
        // call's answer; the call is not carried out a second time.
        bool taken = false;
        // The key is the id's JSON text, which keeps the number 1 and the string "1" apart. The
        // repeat is recognised by id alone, without comparing the tool or its arguments.
        if (TMcpJsonPtr kept = KeptAnswer(JsonToText(Id), taken)) {
            LogLine(u"a repeated request id is answered with its first answer");
            SendResult(Id, std::move(kept));
            return;
        }
        if (taken) {
            LogLine(u"a repeated request id waits for its first call's answer");
            // The empty object only fills the parameter: a repeat is not run, RunWork just looks
            // up the kept answer.
            QueueCall(Id, name->AsString(), TMcpJson::NewObject(), true);
            return;
        }
        // "arguments" may be left out; it then stands for an empty object.
        const auto none = TMcpJson::NewObject();
        TMcpJsonPtr validated;
        // PrepareToolCall either gives an answer to send now or leaves the checked arguments in
        // validated for the worker. An immediate answer is not kept, so the same id sent again is
        // prepared anew.
        TMcpJsonPtr immediate =
            PrepareToolCall(name->AsString(), arguments ? arguments : none.get(), FConfig, validated);
        if (immediate)
            SendResult(Id, std::move(immediate));
        else
            QueueCall(Id, name->AsString(), std::move(validated), false, ProgressTokenOf(Params));
    } else {
        SendError(Id, -32601, u"Method not found");
    }
}

// Takes over Result but copies Id, which the caller goes on owning as part of the parsed message
// or of the work item.
void TMcpServer::SendResult(const TMcpJson& Id, TMcpJsonPtr Result) {
    auto message = TMcpJson::NewObject();
    message->Add(u"result", std::move(Result));
    message->Add(u"jsonrpc", TMcpJson::NewString(u"2.0"));
    message->Add(u"id", Id.Clone());
    SendMessage(*message);
}

void TMcpServer::SendError(const TMcpJson& Id, int Code, const std::u16string& Text) {
    auto error = TMcpJson::NewObject();
    error->Add(u"code", TMcpJson::NewNumber(Code));
    error->Add(u"message", TMcpJson::NewString(Text));
    auto message = TMcpJson::NewObject();
    message->Add(u"jsonrpc", TMcpJson::NewString(u"2.0"));
    message->Add(u"id", Id.Clone());
    message->Add(u"error", std::move(error));
    SendMessage(*message);
}

// Writes one message and its newline under FLock, so that lines from the input thread, the worker
// and the progress thread cannot mix. Callers must not hold FLock, which is not recursive.
void TMcpServer::SendMessage(const TMcpJson& Value) {
    std::string bytes = Utf8Encode(JsonToText(Value) + u"\n");
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // After a failed write nothing more is sent, since the client may have received half a
        // line.
        if (FOutputBroken) return;
        if (!WriteAll(FStdOut, bytes)) {
            FOutputBroken = true;
            failed = true;
        }
    }
    // RequestStop takes FLock itself, so it has to wait until the block above has released it.
    if (failed) RequestStop();
}

// ---- the worker's side ----------------------------------------------------

TMcpJsonPtr TMcpServer::KeptAnswer(const std::u16string& IdKey, bool& Taken) {
    std::lock_guard<std::mutex> lock(FLock);
    // Both tables are read under one lock. RunWork stores the answer before it removes the call,
    // so a call that produced an answer is found in at least one of them here.
    Taken = FCalls.count(IdKey) != 0;
    auto it = FAnswers.find(IdKey);
    return it != FAnswers.end() ? it->second->Clone() : nullptr;
}

// The first answer stored for an id stays. FAnswers and FAnswerOrder hold the same ids, so both
// must change together.
void TMcpServer::KeepAnswer(const std::u16string& IdKey, const TMcpJson& Answer) {
    std::lock_guard<std::mutex> lock(FLock);
    if (FAnswers.count(IdKey) != 0) return;
    FAnswers[IdKey] = Answer.Clone();
    FAnswerOrder.push_back(IdKey);
    // Storing the 1001st answer drops the oldest; a request repeating that id would then count as
    // new.
    if (FAnswerOrder.size() > AnswersKept) {
        FAnswers.erase(FAnswerOrder.front());
        FAnswerOrder.pop_front();
    }
}

// Builds the work item from copies before taking the lock, because the parsed message is gone by
// the time the worker runs it.
void TMcpServer::QueueCall(const TMcpJson& Id, const std::u16string& Name, TMcpJsonPtr Params, bool Repeat,
                           const TMcpJson* ProgressToken) {
    auto work = std::make_unique<TMcpWork>();
    work->Repeat = Repeat;
    if (ProgressToken) work->ProgressToken = ProgressToken->Clone();
    work->Id = Id.Clone();
    work->IdKey = JsonToText(Id);
    work->Name = Name;
    work->Params = std::move(Params);
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FStopping) {
            // After a refused login every call read with the refused one gets
            // the refusal too; after any other stop it is dropped, never answered.
            if (!FRefusedAnswer) return;
        } else {
            // The entry is what CancelCall marks; false means not cancelled. It must exist before
            // the worker can take the call.
            FCalls[work->IdKey] = false;
            FQueue.push_back(std::move(work));
        }
    }
    // Work is still set only when it was not moved into the queue, which means the stop followed a
    // refused login. The answer goes out here, after FLock is released, because SendMessage locks
    // it again.
    if (work) {
        SendResult(*work->Id, FRefusedAnswer->Clone());
        return;
    }
    FQueued.notify_one();
}

// Blocks until there is work. The stop marker arrives the same way, so a stop also wakes an idle
// worker.
std::unique_ptr<TMcpWork> TMcpServer::NextWork() {
    std::unique_lock<std::mutex> lock(FLock);
    FQueued.wait(lock, [this] { return !FQueue.empty(); });
    auto work = std::move(FQueue.front());
    FQueue.pop_front();
    return work;
}

// Marks a known call as cancelled; RunWork reads the mark before the call starts and again before
// its answer is sent. Malformed notices, unknown ids, the empty string and the number 0 are
// ignored.
void TMcpServer::CancelCall(const TMcpJson* Params) {
    if (!Params) return;
    const TMcpJson* reason = Params->Find(u"reason");
    if (reason && reason->Kind() != jkString) return;
    const TMcpJson* id = Params->Find(u"requestId");
    if (!id) return;
    bool valid = (id->Kind() == jkString && !id->AsString().empty()) ||
                 (id->Kind() == jkNumber && IsSafeInteger(id->AsNumber()) && id->AsNumber() != 0);
    if (!valid) return;
    std::u16string key = JsonToText(*id);
    // Held through CancelRunning as well. RunWork clears FRunning and resets the cancel under this
    // lock, so a late notice cannot reach the call that runs next.
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FCalls.find(key);
    if (it == FCalls.end()) return;
    it->second = true;
    // A call still queued is dropped when its turn comes; the running one
    // is given up by Vexa unless it has committed.
    if (FRunning == key) FPipe->CancelRunning();
}

// Turns what the channel reports into a tool result: failures become results marked as errors, not
// JSON-RPC errors. LoginRefused tells RunWork to end the session.
TMcpJsonPtr TMcpServer::RunToolCall(const std::u16string& Name, const TMcpJson& Params, bool& LoginRefused) {
    LoginRefused = false;
    const bool exitTool = Name == u"exit_vexa";
    TMcpOutcome outcome;
    TMcpJsonPtr value;
    try {
        value = FPipe->CallTool(Name, Params, !exitTool, outcome);
    } catch (const std::exception& e) {
        LogLine(u"unexpected tool failure: " + ExceptionClassName(e));
        return ToolResult(u"Something went wrong talking to Vexa. Please try again.", true);
    }
    if (outcome.Failure == mfNone && value) return ToolResult(JsonToText(*value), false);
    // When nothing can be reached, an exit request already has what it wants, so this counts as
    // success.
    if (exitTool && outcome.Failure == mfPipeUnavailable) {
        auto closing = TMcpJson::NewObject();
        closing->Add(u"closing", TMcpJson::NewBoolean(true));
        return ToolResult(JsonToText(*closing), false);
    }
    LoginRefused = outcome.Failure == mfRefused && outcome.Code == u"auth_failed";
    return ToolResult(OutcomeText(outcome), true);
}

// While a call that asked for progress waits for Vexa, the client hears at
// once and then at every interval that it still runs, so that its own time
// limit (reset by progress) does not end a call Vexa is still carrying out.
class TMcpProgressTicker {
public:
    // Without a token no thread is started and no notice is sent. Otherwise notice 0 goes out
    // before the call begins, and with the default interval notice 1 follows after about 10
    // seconds and notice 2 after about 20.
    TMcpProgressTicker(TMcpServer& Server, const TMcpJson* Token, std::chrono::milliseconds Interval)
        : FServer(Server) {
        if (!Token) return;
        FToken = Token->Clone();
        Notify(0);
        FThread = std::thread([this, Interval] {
            std::unique_lock<std::mutex> lock(FLock);
            for (int step = 1; !FDone; ++step) {
                if (FWake.wait_for(lock, Interval, [this] { return FDone; })) break;
                // Notify may block on the output, so the lock is released for it; the loop
                // condition then sees an FDone set in the meantime.
                lock.unlock();
                Notify(step);
                lock.lock();
            }
        });
    }
    // Wakes the thread out of its wait and joins it, so the call's end is not delayed by a whole
    // interval and no notice is sent after this returns.
    ~TMcpProgressTicker() {
        if (!FThread.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(FLock);
            FDone = true;
        }
        FWake.notify_one();
        FThread.join();
    }

private:
    void Notify(int Step) {
        auto params = TMcpJson::NewObject();
        params->Add(u"progressToken", FToken->Clone());
        params->Add(u"progress", TMcpJson::NewNumber(Step));
        params->Add(u"message", TMcpJson::NewString(u"Waiting for Vexa to carry out the request"));
        auto message = TMcpJson::NewObject();
        message->Add(u"jsonrpc", TMcpJson::NewString(u"2.0"));
        message->Add(u"method", TMcpJson::NewString(u"notifications/progress"));
        message->Add(u"params", std::move(params));
        FServer.SendMessage(*message);
    }
    TMcpServer& FServer;
    TMcpJsonPtr FToken;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FDone = false;
    std::thread FThread;
};

// Carries out one item on the worker thread: find or make the answer, keep it, remove the call
// from the table, then send. An answer left empty by an exception is sent as an internal error.
void TMcpServer::RunWork(TMcpWork& Work) {
    TMcpJsonPtr answer;
    if (Work.Repeat) {
        // Run after the first call of its id (one worker, in order).
        bool taken = false;
        answer = KeptAnswer(Work.IdKey, taken);
    } else if (FRefusedAnswer) {
        // Calls queued behind a refused one get the same refusal without being run. Only this
        // thread sets FRefusedAnswer, so it reads it here without the lock.
        answer = FRefusedAnswer->Clone();
    } else {
        {
            std::lock_guard<std::mutex> lock(FLock);
            auto it = FCalls.find(Work.IdKey);
            if (it != FCalls.end() && it->second) {
                // Cancelled before its turn: never carried out, never answered.
                FCalls.erase(it);
                LogLine(u"a call cancelled while it waited was dropped");
                return;
            }
            // Set in the same locked step as the check above, so a cancellation either is seen
            // there or finds the call running and reaches the channel.
            FRunning = Work.IdKey;
        }
        bool refused = false;
        // Lives until the end of this branch, before the answer is sent, so no progress notice can
        // follow the answer.
        TMcpProgressTicker ticker(*this, Work.ProgressToken.get(), FProgressInterval);
        try {
            answer = RunToolCall(Work.Name, *Work.Params, refused);
        } catch (const std::exception& e) {
            LogLine(u"unexpected error in a call: " + ExceptionClassName(e));
        } catch (...) {
            LogLine(u"unexpected error in a call: " + ExceptionClassNameOfCurrent());
        }
        {
            std::lock_guard<std::mutex> lock(FLock);
            FRunning.clear();
            FPipe->ResetCancel();
        }
        if (refused && answer) {
            // Must be stored before RequestStop: QueueCall reads it once it sees FStopping, and
            // without it would drop the call unanswered.
            FRefusedAnswer = answer->Clone();
            LogLine(u"Vexa refused the login, ending");
            RequestStop();
        }
    }
    // A call cancelled while running has its answer kept too, although it is not sent below.
    if (answer && !Work.Repeat) KeepAnswer(Work.IdKey, *answer);
    bool cancelled;
    {
        std::lock_guard<std::mutex> lock(FLock);
        auto it = FCalls.find(Work.IdKey);
        cancelled = it != FCalls.end() && it->second;
        if (it != FCalls.end()) FCalls.erase(it);
    }
    // The table entry is gone, so a later cancellation is ignored; answers
    // are written under the same lock inside SendMessage.
    if (cancelled) return;
    if (answer)
        SendResult(*Work.Id, std::move(answer));
    else
        SendError(*Work.Id, -32603, u"Internal error");
}

// Waits for the input thread, disconnects the channel and ends the process. A failing disconnect
// is only logged, so the process still ends.
void TMcpServer::FinishProcess() {
    {
        // The lines read with the last ones are handled first (a bound only
        // a hung input thread reaches).
        std::unique_lock<std::mutex> lock(FLock);
        FReadDone.wait_for(lock, std::chrono::seconds(10), [this] { return !FInRead; });
    }
    try {
        FPipe->Disconnect();
    } catch (const std::exception& e) {
        LogLine(u"error disconnecting from Vexa during shutdown: " + ExceptionClassName(e));
    } catch (...) {
        LogLine(u"error disconnecting from Vexa during shutdown: " + ExceptionClassNameOfCurrent());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    // Needed because _exit neither flushes the stdio streams nor runs destructors. It also ends
    // the process while the input thread is blocked in read.
    std::fflush(nullptr);
    ::_exit(0);
}

TMcpWorker::TMcpWorker(TMcpServer& Server) : FServer(Server) {
    FThread = std::thread([this] { Execute(); });
}

// Joins only if WaitFor has not done so already; a thread can be joined once, and destroying a
// joinable one would terminate the program.
TMcpWorker::~TMcpWorker() {
    if (FThread.joinable()) FThread.join();
}

void TMcpWorker::WaitFor() {
    if (FThread.joinable()) FThread.join();
}

void TMcpWorker::Execute() {
    while (true) {
        std::unique_ptr<TMcpWork> work = FServer.NextWork();
        if (work->Stop) break;
        // An exception leaving a thread function terminates the program, so a failed item is
        // logged and the loop takes the next one.
        try {
            FServer.RunWork(*work);
        } catch (const std::exception& e) {
            LogLine(u"unexpected error in a call: " + ExceptionClassName(e));
        } catch (...) {
            LogLine(u"unexpected error in a call: " + ExceptionClassNameOfCurrent());
        }
    }
    FServer.FinishProcess();
}
