#pragma once
// TToodledo: the client of version 3 of the Toodledo web API. It signs in
// with OAuth 2.0 (authorization code, then refresh token), reads the plan
// of the account, loads the account's folders, tasks and notes into three
// owned lists and deletes single items; the item classes (ToodledoItems.h)
// add and edit through its connection, reply document, tokens and attempt
// counter. One client per task, used by the thread that made it; it keeps
// no state between runs: the caller hands in and takes back the tokens.

#include "core/web/HTTPClient.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TLog;
class TTldFolder;
class TTldNote;
class TTldTask;
class TXMLDocument;
class TXMLNode;

// Receives every block of data sent and received (raw: the receiver's log
// scrubs it).
using TOnLog = std::function<void(const QString& Text)>;
// May show the authorization page itself and answer the code; an empty
// code makes the client show its own sign-in window.
using TTldCodeRequestEvent = std::function<void(const QString& WebAuthorizationURL, QString& AuthorizationCode)>;

class TToodledo {
public:
    TToodledo();
    ~TToodledo();
    TToodledo(const TToodledo&) = delete;
    TToodledo& operator=(const TToodledo&) = delete;

    // The API endpoint: scheme and host (and port), no closing "/"; by
    // default [CloudApps] ToodledoURL.
    QString BaseURL;
    QString AppID;
    QString AppSecret;
    QString AccessToken;
    const QString& RefreshToken() const { return FRefreshToken; }
    // A different value also clears the access token, so the next request
    // refreshes first.
    void SetRefreshToken(const QString& Value);

    quint16 ProxyPort() const { return FProxyPort; }
    void SetProxyPort(quint16 Value);
    const QString& ProxyServer() const { return FProxyServer; }
    void SetProxyServer(const QString& Value);
    TProxyType ProxyType() const { return FProxyType; }
    void SetProxyType(TProxyType Value);
    const QString& ProxyPassword() const { return FProxyPassword; }
    void SetProxyPassword(const QString& Value);
    const QString& ProxyUsername() const { return FProxyUsername; }
    void SetProxyUsername(const QString& Value);

    // The traffic goes to a log of that name as well (through the program's
    // log files, whose scrubber masks the secrets); blank: no such log.
    const QString& LogFileName() const { return FLogFileName; }
    void SetLogFileName(const QString& Value);
    const TLog* LogFile() const { return FLogFile.get(); }
    TOnLog OnLog;
    TTldCodeRequestEvent OnAuthorizationCodeRequest;

    bool Connected() const { return FConnected; }
    bool ProAccount() const { return FProAccount; }

    // Exchanges an authorization code for the token pair; an empty code
    // first asks for one through the sign-in window.
    void GetTokens(QString Code);
    void Connect();
    // Sorted by their order numbers.
    void LoadFolders();
    // All pages; on a paid account parents before their subtasks.
    void LoadTasks();
    void LoadNotes();

    TTldFolder* NewFolder();
    TTldTask* NewTask();
    TTldNote* NewNote();
    int FoldersCount() const { return int(FFolders.size()); }
    int TasksCount() const { return int(FTasks.size()); }
    int NotesCount() const { return int(FNotes.size()); }
    // An index out of range raises the list index error.
    TTldFolder* GetFolder(int Index) const;
    TTldTask* GetTask(int Index) const;
    TTldNote* GetNote(int Index) const;

    // By index: deletes on the service, then removes the item from the list;
    // an item never stored is only removed. By ID: the last item of that ID,
    // nothing when none. By item: by its ID.
    void DeleteFolder(int Index);
    void DeleteFolder(const QString& ID);
    void DeleteFolder(TTldFolder* Folder);
    void DeleteTask(int Index);
    void DeleteTask(const QString& ID);
    void DeleteTask(TTldTask* Task);
    void DeleteNote(int Index);
    void DeleteNote(const QString& ID);
    void DeleteNote(TTldNote* Note);

    // The authorization page with a fresh braced GUID as its state.
    QString AuthorizationURL() const;
    // Shows the sign-in window (on the user-interface thread, waiting for it
    // from any other); "Authorization failed" when it ends without a code.
    static QString QueryCode(const QString& URL);
    // Makes sure there is an access token: refreshes, else signs in.
    void CheckToken();
    // Parents before subtasks, Parent set; a subtask whose parent is not
    // loaded stays, as a top-level task with its ParentID kept.
    void OrderTasksByParent();

    // What the item classes share with the client.
    TXMLDocument& XMLDoc() { return *FXMLDoc; }
    int& Attempt() { return FAttempt; }
    // One run of the retry scheme on the request PathAndQuery builds (after
    // the token check, so it holds the current token): true when the reply
    // in XMLDoc is to be handled, false when the operation is to run again.
    // CountAttempt: this request starts a run of the operation.
    bool SendRequest(const std::function<QString()>& PathAndQuery, bool CountAttempt = true);
    // The waits of the retry scheme, in ms (tests shorten them).
    int RetryWaitMs = 2000;

private:
    friend class TTldFolder;
    friend class TTldTask;
    friend class TTldNote;

    void Log(const QString& Text);
    // A POST to the token endpoint with basic authentication; answers the status.
    int TokenRequest(const QByteArray& Body);
    void ReadTokens();
    void ApplyProxy();
    // The pages of a task or note list; false when a retry asks to load again.
    template <class TItem>
    void LoadPages(std::vector<std::unique_ptr<TItem>>& List, const char* Path, const char* Child,
                   const QString& Tail);
    void CheckListRoot(const TXMLNode* Root, const char* Name) const;

    std::unique_ptr<THTTPClient> FHTTP;
    std::unique_ptr<TLog> FLogFile;
    QString FLogFileName;
    std::vector<std::unique_ptr<TTldFolder>> FFolders;
    std::vector<std::unique_ptr<TTldTask>> FTasks;
    std::vector<std::unique_ptr<TTldNote>> FNotes;
    std::unique_ptr<TXMLDocument> FXMLDoc;
    bool FConnected = false;
    bool FProAccount = false;
    int FAttempt = 0;
    quint16 FProxyPort = 0;
    QString FProxyServer;
    TProxyType FProxyType = ptNone;
    QString FProxyPassword;
    QString FProxyUsername;
    QString FRefreshToken;
};

// A text for a URL parameter: line breaks as LF, UTF-8, control bytes,
// bytes above 0x7E and "%" percent-encoded, then blank "+", and "&", ";",
// "#", ":", ",", "+" percent-encoded.
QString TldEncodeParam(const QString& Text);
// A text inside the JSON bodies: line breaks as LF, "\" and the double quote
// escaped, LF as "\n"; nothing else.
QString TldEscapeJSON(const QString& Text);
// GET URL into Doc; a failure of the request raises.
void TldGetXML(THTTPClient& HTTP, const QString& URL, TXMLDocument& Doc);
