#pragma once
// A loopback stand-in for version 3 of the Toodledo API, answering as its
// published reference documents it: the token endpoint (basic client
// authentication, the authorization-code and refresh-token grants, with
// rotating refresh tokens), the account with its "pro" flag, and folders,
// tasks and notes with get, add, edit and delete, parameters separated by
// ";", XML replies, task and note listings paged by "start" with "num" and
// "total", error replies by id and HTTP 429. Chosen requests can be made
// to fail. Items keep their fields as the wire texts.

#include "testing/LoopbackPeers.h"
#include "testing/WebAPIServers.h"

#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace vexatest {

class ToodledoServer : public OAuthServerState {
public:
    ToodledoServer();
    ~ToodledoServer();

    // The API endpoint (scheme, host and port).
    QString URL() const;
    const HttpServer& Http() const { return FServer; }
    std::vector<HttpRequest> Requests() const { return FServer.Requests(); }
    // The ";"-separated parameters of a request's query, decoded.
    static std::map<QString, QString> Params(const HttpRequest& Request);
    // The requests whose path begins with Prefix.
    std::vector<HttpRequest> RequestsTo(const QByteArray& Prefix) const;

    void SetClient(const QString& ClientID, const QString& ClientSecret);
    // The one code the authorization-code grant accepts.
    void SetAuthorizationCode(const QString& Code);
    // Every refresh also issues a new refresh token; the old one stops working.
    void SetRotateRefreshTokens(bool Rotate);
    void SetPro(bool Pro);
    // The service's clock (Unix seconds) for the "added" and "modified" stamps.
    void SetClock(qint64 UnixSeconds);
    qint64 Clock() const;

    using Fields = std::map<QString, QString>;
    struct Item {
        QString ID;
        Fields F; // by the element names of the replies
    };
    // Made on the service side, stamped with the clock.
    QString AddFolder(const QString& Name, bool Private = false, int Order = 0);
    QString AddTask(const Fields& F);
    QString AddNote(const Fields& F);
    // Changes fields and stamps the item modified at the clock.
    void EditTask(const QString& ID, const Fields& F);
    void EditNote(const QString& ID, const Fields& F);
    void RemoveTask(const QString& ID);
    void RemoveNote(const QString& ID);
    void RemoveFolder(const QString& ID);
    std::vector<Item> Folders() const;
    std::vector<Item> Tasks() const;
    std::vector<Item> Notes() const;
    // The item of that ID, or one with an empty ID.
    Item Task(const QString& ID) const;
    Item Note(const QString& ID) const;
    Item FindTask(const QString& Title) const;
    Item FindNote(const QString& Title) const;
    Item FindFolder(const QString& Name) const;

    // Faults: HTTP statuses by their number (429, 401, 500 ...), an error
    // reply by ErrorReply + its id, a reply that is no XML, a listing page
    // that says it holds nothing.
    static constexpr int ErrorReply = 1000;
    static constexpr int NotXML = 2;
    static constexpr int EmptyPage = 3;
    static constexpr int ShrinkingTotal = 4;
    // The next Times GET requests whose path begins with PathPrefix get the
    // fault, after Skip of them were answered as usual.
    void FailNext(const QByteArray& PathPrefix, int Kind, int Times = 1, int Skip = 0);
    // Called on the serving thread before each request is answered.
    void SetOnRequest(std::function<void(const HttpRequest&)> Hook);

private:
    HttpResponse Handle(const HttpRequest& Request);
    HttpResponse Token(const HttpRequest& Request);
    HttpResponse Api(const HttpRequest& Request, int Fault);
    HttpResponse List(std::vector<Item>& Items, const char* Root, const char* Child, int Start, int Fault);
    HttpResponse AddOrEdit(std::vector<Item>& Items, const char* Root, const char* Child, const QString& JSON,
                           bool Add);
    QString NewID();
    QByteArray ItemXML(const Item& I, const char* Child) const;

    QString FClientID = QStringLiteral("vexaplanner2");
    QString FClientSecret = QStringLiteral("tld-secret");
    QString FCode = QStringLiteral("tld-code");
    bool FRotate = true;
    bool FPro = true;
    qint64 FClock = 0;
    int FNextID = 1000;
    int FRefreshes = 0;
    std::vector<Item> FFolders;
    std::vector<Item> FTasks;
    std::vector<Item> FNotes;
    FaultQueue FFaults;
    std::function<void(const HttpRequest&)> FOnRequest;
    HttpServer FServer;
};

} // namespace vexatest
