#pragma once
// The WebDAV file-tree client: a server folder seen as a tree of TWDObject
// nodes, loaded with PROPFIND on first use, with folder creation, deletion,
// moving, copying and renaming on the caller's thread, and downloads,
// uploads and background deletions queued to worker threads (at most
// MaxThreads at once), optionally encrypted. TWebDAV owns the root node,
// every node owns its children; destroying the client cancels and waits
// for every worker first. One thread at a time works on the tree.

#include "sync/dav/IdWebDAV.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QIODevice;
class TWebDAV;
class TWDObject;
class TWDWorker;

enum TWDOperationType { wdotNone, wdotDownload, wdotUpload, wdotDelete };

// On the worker, before the transfer: may supply the stream only now.
using TWDProgressStart = std::function<void(const TWDObject* Sender, QIODevice*& Stream, void*& UserData)>;
// On the worker: setting Cancel ends the transfer as "Cancelled".
using TWDProgressEvent = std::function<void(TWDObject* Sender, qint64 Position, qint64 Total, bool& Cancel)>;
// On the worker, once per operation; ErrorMessage empty on success. The
// worker still serves the node while it runs: it must not destroy it.
using TWDProgressDone = std::function<void(const TWDObject* Sender, const QString& ErrorMessage)>;
// On the worker when a download's password check fails: set another
// EncryptionPassword on Sender, or Cancel to give up.
using TWrongEncryptionPasswordEvent = std::function<void(TWebDAV* Sender, bool& Cancel)>;

// A manual-reset event.
class TWDEvent {
public:
    explicit TWDEvent(bool Signalled) : FSet(Signalled) {}
    void Set();
    void Reset();
    bool IsSet() const;
    // True when signalled within Ms.
    bool WaitFor(int Ms) const;

private:
    mutable std::mutex FMutex;
    mutable std::condition_variable FCondition;
    bool FSet;
};

// One file or folder of the tree.
class TWDObject {
public:
    TWDObject(TWebDAV* WebDAV, TWDObject* Parent, QString HRef);
    // Stops and waits for a worker serving the node, then drops the subtree.
    ~TWDObject();
    TWDObject(const TWDObject&) = delete;
    TWDObject& operator=(const TWDObject&) = delete;

    TWebDAV* WebDAV() const { return FWebDAV; }
    TWDObject* ParentObject() const { return FParentObject; }
    // Absolute and percent-encoded, without a closing "/".
    const QString& HRef() const { return FHRef; }
    // The decoded last part of HRef. It may hold "/" or "..": callers that
    // build local paths from it must refuse those.
    QString GetFileName() const;
    QString FileName() const { return GetFileName(); }
    bool IsFolder() const { return FIsFolder; }
    const QString& DisplayName() const { return FDisplayName; }
    const QString& ETag() const { return FETag; }
    const QDateTime& LastModified() const { return FLastModified; } // UTC
    const QDateTime& Created() const { return FCreated; }           // UTC
    QDateTime LastModifiedInLocalTZ() const { return FLastModified.toLocalTime(); }
    QDateTime CreatedInLocalTZ() const { return FCreated.toLocalTime(); }
    const QString& ContentType() const { return FContentType; }
    qint64 Size() const { return FSize; }
    qint64 AvailableBytes() const { return FAvailableBytes; }
    qint64 UsedBytes() const { return FUsedBytes; }

    // The children, loaded with PROPFIND on first access; a file raises
    // "Object is not collection and has no childs".
    int GetChildsCount();
    int ChildsCount() { return GetChildsCount(); }
    TWDObject* GetChild(int Index);
    TWDObject* Childs(int Index) { return GetChild(Index); }
    int GetObjectsCount(bool Recursive);
    int GetFilesCount(bool Recursive);
    int GetFoldersCount(bool Recursive);
    qint64 GetFilesSize(bool Recursive);
    // The first child of that name, ASCII case ignored; loads the children.
    TWDObject* FindChildObject(const QString& FileName);
    // MKCOL of a new sub-folder; the node joins the children.
    TWDObject* CreateFolder(const QString& NewFolderName);
    // A file node in the tree only, no request.
    TWDObject* NewFileObject(const QString& NewFileName);
    // Multithreaded false: DELETE at once, the node leaves its parent and is
    // destroyed (the root: the tree is reset). True: a queued DELETE whose
    // 404 and 410 count as done; never waits.
    void Delete(bool Multithreaded = false, void* UserData = nullptr);
    // Leaves the parent's children and is destroyed, without a request.
    void RemoveLocally();
    // Forgets the children; the next access loads them again.
    void Reset();
    // MOVE within the parent folder; HRef follows.
    void Rename(const QString& NewName);
    // MOVE into Destination (a folder); the node joins its children.
    void MoveObject(TWDObject* Destination, bool Overwrite);
    // COPY into Destination; returns the new node there.
    TWDObject* CopyObject(TWDObject* Destination, bool Overwrite);

    // Queued transfers of the node's content to or from Stream (decrypted
    // or encrypted with the client's EncryptionPassword). Wait: returns
    // when the transfer ended and raises its error; otherwise the result
    // reaches OnDone, UndoneOperationsCount and TransferError. A node
    // carries one operation at a time ("Some operation is in progress").
    void DownloadFile(QIODevice* Stream, void* UserData = nullptr, bool Wait = true);
    void UpdateFile(QIODevice* Stream, void* UserData = nullptr, bool Wait = true);
    // A new child file uploaded from Stream (its position to its end); a
    // failed upload removes the node again.
    TWDObject* UploadNewFile(const QString& Filename, QIODevice& Stream, void* UserData = nullptr,
                             bool Wait = true);

    // One DAV property of a PROPFIND answer, by its local name (an unknown
    // name changes nothing).
    void SetProperty(const QString& Name, const QString& Text, bool HasCollection);

    TWDProgressStart OnStart;
    TWDProgressEvent OnProgress;
    TWDProgressDone OnDone;
    void* UserData() const { return FUserData; }
    QIODevice* OperationStream() const { return FOperationStream; }
    TWDOperationType CurrentOperation() const;
    // Upload starts since the last success; 2147483647 after a cancel.
    int UploadAttempt() const { return FUploadAttempt.load(); }
    // The result of the last operation, empty on success.
    QString ErrorMessage() const { return FErrorMessage; }

private:
    friend class TWebDAV;
    friend class TWDWorker;
    friend class TWDProgressThread;
    friend class TWDDeleteThread;
    QString ChildURL(const QString& Name) const;
    void LoadChilds();
    void LoadTree();
    void Adopt(std::unique_ptr<TWDObject> Child);
    // Takes the node out of its parent's children; null when it is not there.
    std::unique_ptr<TWDObject> Detach();
    bool IsInside(const TWDObject* Folder) const;
    void Enqueue(TWDOperationType Operation, QIODevice* Stream, void* UserData, bool Wait);
    // The done step of a worker: result, handler, back to idle.
    void OperationDone(const QString& ErrorMessage);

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
    std::unique_ptr<std::vector<std::unique_ptr<TWDObject>>> FChildObjects; // none until loaded
    TWDWorker* FProgressThread = nullptr;
    std::atomic<int> FUploadAttempt{0};
    bool FUploadByNew = false;
    bool FWaiting = false;
    bool FDestroying = false;
    QString FErrorMessage;
    TWDOperationType FCurrentOperation = wdotNone;
    void* FUserData = nullptr;
    QIODevice* FOperationStream = nullptr;
    TWDEvent FThreadTerminateWaitEvent{true};
    TWDEvent FFileTransferWaitEvent{true};
    qint64 FUsedBytes = 0;
    qint64 FAvailableBytes = 0;
};

class TWebDAV {
public:
    TWebDAV();
    // Cancels and waits for every worker, then drops the tree.
    ~TWebDAV();
    TWebDAV(const TWebDAV&) = delete;
    TWebDAV& operator=(const TWebDAV&) = delete;

    // Held in memory only; the callers read them from the secret store.
    void SetUserName(const QString& Value) { FHTTP.HTTP().Username = Value; }
    void SetPassword(const QString& Value) { FHTTP.HTTP().Password = Value; }
    const QString& UserName() const { return FHTTP.HTTP().Username; }
    const QString& Password() const { return FHTTP.HTTP().Password; }
    // Each setter applies all five proxy values when its value changed.
    void SetProxyServer(const QString& Value);
    void SetProxyPort(quint16 Value);
    void SetProxyUsername(const QString& Value);
    void SetProxyPassword(const QString& Value);
    void SetProxyType(TProxyType Value);
    // Empty: files travel as they are. Never logged.
    QString EncryptionPassword() const;
    void SetEncryptionPassword(const QString& Value);
    int MaxThreads() const { return FMaxThreads; }
    // Values below 1 become 1.
    void SetMaxThreads(int Value);

    // The data log of this client and its workers: request and answer heads
    // and text bodies, other bodies as their byte counts, scrubbed; called
    // from any thread. Set before the first request.
    TOnLog OnLog;
    // When set, the data log lines are made only while it answers true
    // (the log can take them); without OnLog none are made at all.
    std::function<bool()> LogWanted;
    TWDProgressStart OnStartDefault;
    TWDProgressEvent OnProgressDefault;
    TWDProgressDone OnDoneDefault;
    TWrongEncryptionPasswordEvent OnWrongEncryptionPassword;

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

    // Running plus queued operations.
    int UndoneOperationsCount() const;
    // Waits at most Ms for every running and queued operation to end, its
    // done handler included; true when none is left. A queue drain that
    // checks for a cancel between such waits goes on as soon as the last
    // transfer ended.
    bool WaitUndone(int Ms);
    // The first error of any background operation ("Cancelled" never).
    QString TransferError() const;
    // Cancels every queued and running transfer and returns when no worker
    // is left; background deletions run to their end.
    void CancelAll();

    // The "Connection" header of the following requests; empty: each
    // request on a fresh connection ("close").
    void SetConnectionHeader(const QString& Value) { FHTTP.Connection = Value; }
    // The following requests of this client and of its workers ask to keep
    // their connection ("keep-alive") and take turns on the connections of
    // Pool, which other clients may share.
    void ShareConnections(std::shared_ptr<THTTPConnectionPool> Pool);
    // MOVE with "Destination" and "Depth"; "Overwrite: F" only when
    // overwriting is not allowed.
    void Move(const QString& URL, const QString& DestinationURL, const QString& Depth, bool Overwrite);
    // One request on the main client (TIdWebDAV::DoRequest).
    void DoRequest(const QByteArray& Method, const QString& URL, const QByteArray& Body, QIODevice* Response,
                   const QList<int>& Ignore, const THTTPHeaders& Headers = {});
    THTTPClient& HTTP() { return FHTTP.HTTP(); }
    TIdWebDAV& Client() { return FHTTP; }

    // The PROPFIND property query.
    static const QByteArray& PropertyQuery();

private:
    friend class TWDObject;
    friend class TWDWorker;
    friend class TWDProgressThread;
    friend class TWDDeleteThread;
    QByteArray PropFind(const QString& URL, const char* Depth);
    void ApplyProxy();
    QString SchemeAndHost() const;
    // True when an absolute href points to the base URL's origin.
    bool SameOrigin(const QString& URL) const;
    void StartQueued();
    // A worker's own client, as the main one but with 20,480-byte buffers.
    std::unique_ptr<TIdWebDAV> NewThreadClient();
    // On the UI thread with events processed between short waits.
    static void WaitEvent(const TWDEvent& Event);
    void EncryptStream(QIODevice& InStream, QIODevice& OutStream);
    bool DecryptStream(QIODevice& InStream, QIODevice& OutStream);
    // The same for a downloaded file in memory, deciphered in place.
    bool DecryptBytes(QByteArray& File, QIODevice& OutStream);
    std::function<bool()> AskForPassword();

    TIdWebDAV FHTTP;
    std::shared_ptr<TOnLog> FLogHook;
    QString FBaseURL;
    std::unique_ptr<TWDObject> FRootObject;
    mutable std::mutex FPasswordLock;
    QString FEncryptionPassword;
    quint16 FMaxThreads = 10;
    std::vector<TWDObject*> FObjectsInProcess;
    std::deque<TWDObject*> FOperationsQueue;
    mutable std::recursive_mutex FLock;
    std::condition_variable_any FUndoneChanged;
    int FDoneRunning = 0; // done steps under way
    int FThreadCount = 0;
    TWDEvent FCancelAllWaitEvent{true};
    QString FTransferError;
    quint16 FProxyPort = 0;
    TProxyType FProxyType = ptNone;
    QString FProxyPassword;
    QString FProxyUsername;
    QString FProxyServer;
};
