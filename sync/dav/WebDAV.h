#pragma once
// The WebDAV file-tree client: a server folder seen as a tree of TWDObject
// nodes, loaded with PROPFIND on first use, with folder creation, deletion,
// moving and uploads of new files. TWebDAV owns the root node, every node
// owns its children. One thread at a time works on a client; its requests
// run on that thread, each on a fresh connection unless the caller asks
// for a persistent one (SetConnectionHeader).

#include "core/platform/VexaError.h"
#include "core/web/HTTPClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TWebDAV;

// A request that failed: for HTTP failures the message is the status line
// as received ("HTTP/1.1 401 Unauthorized"), so callers can compare it.
class EWebDAVError : public EVexaError {
public:
    explicit EWebDAVError(QString message, int status = 0)
        : EVexaError(std::move(message)), FStatus(status) {}
    int Status() const noexcept { return FStatus; }

private:
    int FStatus;
};

// One file or folder of the tree.
class TWDObject {
public:
    TWDObject(TWebDAV* WebDAV, TWDObject* Parent, QString HRef);
    ~TWDObject();
    TWDObject(const TWDObject&) = delete;
    TWDObject& operator=(const TWDObject&) = delete;

    TWebDAV* WebDAV() const { return FWebDAV; }
    TWDObject* ParentObject() const { return FParentObject; }
    // Absolute and percent-encoded, without a closing "/".
    const QString& HRef() const { return FHRef; }
    // The decoded last part of HRef.
    QString GetFileName() const;
    QString FileName() const { return GetFileName(); }
    bool IsFolder() const { return FIsFolder; }
    const QString& DisplayName() const { return FDisplayName; }
    const QString& ETag() const { return FETag; }
    const QDateTime& LastModified() const { return FLastModified; } // UTC
    const QDateTime& Created() const { return FCreated; }           // UTC
    const QString& ContentType() const { return FContentType; }
    qint64 Size() const { return FSize; }
    qint64 AvailableBytes() const { return FAvailableBytes; }
    qint64 UsedBytes() const { return FUsedBytes; }

    // The children, loaded with PROPFIND on first access; a file raises.
    int GetChildsCount();
    int ChildsCount() { return GetChildsCount(); }
    TWDObject* GetChild(int Index);
    // The first child of that name, ASCII case ignored; loads the children.
    TWDObject* FindChildObject(const QString& FileName);
    // MKCOL of a new sub-folder; the node joins the children.
    TWDObject* CreateFolder(const QString& NewFolderName);
    // A file node in the tree only, no request.
    TWDObject* NewFileObject(const QString& NewFileName);
    // PUT of Stream (from its current position to its end) as a new child
    // file. Transfers run synchronously on the calling thread, so the call
    // always returns when the transfer has ended (Wait is kept for callers
    // of the queued form); a failure removes the node and raises.
    TWDObject* UploadNewFile(const QString& Filename, QIODevice& Stream, void* UserData = nullptr,
                             bool Wait = true);
    // DELETE at once (Multithreaded is accepted and runs the same way): the
    // node leaves its parent and is destroyed; the root's tree is reset.
    void Delete(bool Multithreaded = false, void* UserData = nullptr);
    // Leaves the parent's children and is destroyed, without a request.
    void RemoveLocally();
    // Forgets the children; the next access loads them again.
    void Reset();
    // One DAV property of a PROPFIND answer, by its local name (the tree
    // loader's; an unknown name changes nothing).
    void SetProperty(const QString& Name, const QString& Text, bool HasCollection);

private:
    friend class TWebDAV;
    QString ChildURL(const QString& Name) const;
    void LoadChilds();
    void LoadTree();
    void Adopt(std::unique_ptr<TWDObject> Child);

    TWebDAV* FWebDAV;
    TWDObject* FParentObject;
    QString FHRef;
    bool FIsFolder = false;
    QString FDisplayName;
    QString FETag;
    QDateTime FLastModified;
    QDateTime FCreated;
    QString FContentType;
    qint64 FSize = 0;
    qint64 FUsedBytes = 0;
    qint64 FAvailableBytes = 0;
    std::unique_ptr<std::vector<std::unique_ptr<TWDObject>>> FChildObjects; // none until loaded
    void* FUserData = nullptr;
};

class TWebDAV {
public:
    TWebDAV();
    ~TWebDAV();
    TWebDAV(const TWebDAV&) = delete;
    TWebDAV& operator=(const TWebDAV&) = delete;

    void SetUserName(const QString& Value) { FHTTP.Username = Value; }
    void SetPassword(const QString& Value) { FHTTP.Password = Value; }
    const QString& UserName() const { return FHTTP.Username; }
    const QString& Password() const { return FHTTP.Password; }
    // Each setter applies all five proxy values when its value changed.
    void SetProxyServer(const QString& Value);
    void SetProxyPort(quint16 Value);
    void SetProxyUsername(const QString& Value);
    void SetProxyPassword(const QString& Value);
    void SetProxyType(TProxyType Value);

    // The data log: request and answer heads and text bodies, other bodies
    // as their byte counts; never a credential.
    std::function<void(const QString& Text)> OnLog;
    // Before every upload: false cancels it ("Cancelled").
    std::function<bool(qint64 Done, qint64 Total)> OnProgress;

    // A different address drops the tree; a closing "/" is added.
    void SetBaseURL(const QString& URL);
    const QString& BaseURL() const { return FBaseURL; }
    // The node of the base address (PROPFIND, depth 0, on first use); null
    // when the answer describes no usable root.
    TWDObject* RootObject();
    TWDObject* GetRootObject() { return RootObject(); }
    void Reset();
    // Drops the tree, then loads the root and every folder below it.
    void LoadAll();

    // The "Connection" header of the following requests; empty: each
    // request on a fresh connection ("close").
    void SetConnectionHeader(const QString& Value) { FConnection = Value; }
    // MOVE with "Destination" and "Depth"; "Overwrite: F" only when
    // overwriting is not allowed.
    void Move(const QString& URL, const QString& DestinationURL, const QString& Depth, bool Overwrite);

    // One request: statuses of 400 and above that are not in Ignore raise
    // with the status line; network failures raise with their text. The
    // answer body goes to Response when given, else it is kept in HTTP().
    void DoRequest(const QByteArray& Method, const QString& URL, const QByteArray& Body, QIODevice* Response,
                   const QList<int>& Ignore, const THTTPHeaders& Headers = {});
    THTTPClient& HTTP() { return FHTTP; }

    // The PROPFIND property query.
    static const QByteArray& PropertyQuery();

private:
    friend class TWDObject;
    QByteArray PropFind(const QString& URL, const char* Depth);
    void ApplyProxy();
    void LogRequest(const QByteArray& Method, const QString& URL, const THTTPHeaders& Headers,
                    const QByteArray& Body);
    void LogAnswer();
    QString SchemeAndHost() const;

    THTTPClient FHTTP;
    QString FBaseURL;
    std::unique_ptr<TWDObject> FRootObject;
    QString FConnection;
    QString FProxyServer;
    quint16 FProxyPort = 0;
    QString FProxyUsername;
    QString FProxyPassword;
    TProxyType FProxyType = ptNone;
};
