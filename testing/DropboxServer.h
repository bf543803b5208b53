#pragma once
// A loopback Dropbox for the tests of the Dropbox client, answering as the
// service's HTTP API v2 documents it: the token endpoint with the refresh
// and authorisation-code grants, folder listings in pages with "continue",
// the latest cursor and the changes since it, metadata, folder creation,
// move, copy, shared links, uploads in one request and through upload
// sessions (start, append with offset checking, finish) with their argument
// in "Dropbox-API-Arg" (ASCII only), downloads, deletion, account and space
// usage, and 409 answers with "error_summary". Paths are case-insensitive
// and kept with their display case. Chosen requests can be made to fail.

#include "testing/LoopbackPeers.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <memory>
#include <mutex>

namespace vexatest {

class DropboxServer {
public:
    struct TEntry {
        QString Display; // the path in its own case
        bool Folder = false;
        qint64 Size = 0;
        QByteArray Content; // kept up to the content limit
        QString ID;
        QString Rev;
    };

    DropboxServer();
    ~DropboxServer();

    // The base address of both endpoints ("http://127.0.0.1:port").
    QString URL() const;
    HttpServer& Http() { return *FHttp; }
    const HttpServer& Http() const { return *FHttp; }

    // The app registration and the refresh token the token endpoint accepts.
    void SetApp(const QString& Key, const QString& Secret, const QString& RefreshToken);
    // Entries per listing page.
    void SetPageSize(int Size);
    // Access tokens handed out so far are refused from now on (401), as
    // after their expiry.
    void ExpireTokens();
    // The next Count requests to Path get Status with Body.
    void FailNext(const QByteArray& Path, int Status, const QByteArray& Body, int Count = 1);
    // An authorisation code the token endpoint exchanges for RefreshToken
    // (which it accepts from then on); each code once.
    void AddAuthCode(const QString& Code, const QString& RefreshToken);
    // Downloads of Path send Body while the metadata keeps the stored size.
    void SetDownloadBody(const QString& Path, const QByteArray& Body);
    // Upload sessions the server forgets (their next use: not_found).
    void ForgetSessions();
    // Content of uploads beyond Bytes is not kept, only counted (16 MiB).
    void SetContentLimit(qsizetype Bytes);
    // Upload sessions started and not finished or forgotten.
    int SessionCount() const;

    // The store, by lower-case path ("/a/b.txt").
    void AddFolder(const QString& Path);
    void AddFile(const QString& Path, const QByteArray& Content);
    // Removes the entry (and what is below it), as another client would.
    void RemoveFile(const QString& Path);
    QMap<QString, TEntry> Entries() const;
    bool Exists(const QString& Path) const;
    int TokenRequests() const;

private:
    HttpResponse Answer(const HttpRequest& Request);
    HttpResponse Token(const HttpRequest& Request);
    HttpResponse Api(const QByteArray& Path, const HttpRequest& Request);
    HttpResponse ListPage(const QString& Folder, int Offset);
    HttpResponse Session(const QByteArray& Path, const HttpRequest& Request);
    HttpResponse MoveOrCopy(const QJsonObject& Arg, bool Copy);
    void AddEntry(const QString& Path, bool Folder, const QByteArray& Content, qint64 Size);
    void RemoveEntry(const QString& Lower);

    struct TSession {
        qint64 Offset = 0;
        QByteArray Content; // kept while it stays below 16 MiB
        bool Kept = true;
    };
    QMap<QString, TSession> FSessions;
    int FNextSession = 1;
    qsizetype FContentLimit = 16 * 1024 * 1024;
    QMap<QString, QString> FAuthCodes;
    QMap<QString, QByteArray> FDownloadBodies;
    // The change log of the latest-cursor feed: (lower path, deleted).
    QList<QPair<QString, bool>> FChanges;

    struct TFailure {
        QByteArray Path;
        int Status;
        QByteArray Body;
        int Count;
    };
    mutable std::mutex FStateLock;
    QString FKey, FSecret, FRefreshToken;
    QStringList FValidTokens;
    int FTokenCount = 0;
    int FTokenRequests = 0;
    int FPageSize = 100;
    int FNextID = 1;
    QMap<QString, TEntry> FEntries;
    QMap<QString, QPair<QString, int>> FCursors;
    QList<TFailure> FFailures;
    std::unique_ptr<HttpServer> FHttp;
};

} // namespace vexatest
