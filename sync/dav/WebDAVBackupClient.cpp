#include "sync/dav/WebDAVBackupClient.h"

#include "core/web/InetUtils.h"
#include "sync/dav/WebDAV.h"

#include <QBuffer>
#include <QScopeGuard>
#include <QUrl>

namespace {

class TWebDAVBackupClient : public BackupTargets::IWebDAVClient {
public:
    void Setup(const QString& UserName, const QString& Password,
               const BackupTargets::TClientHooks& Hooks) override {
        // The program's proxy settings; they also bring the browser's user agent.
        SetupHTTPClient(FDAV.HTTP());
        FDAV.SetUserName(UserName);
        FDAV.SetPassword(Password);
        FDAV.OnLog = Hooks.LogLine;
    }
    void SetBaseURL(const QString& URL) override { FDAV.SetBaseURL(URL); }
    qint64 RootAvailableBytes() override { return Root()->AvailableBytes(); }
    void CreateFolder(const QString& Name) override { Root()->CreateFolder(Name); }
    void UploadFile(const QString& Name, const QByteArray& Data) override {
        QBuffer buffer;
        buffer.setData(Data);
        buffer.open(QIODevice::ReadOnly);
        // Chunks are not kept in the tree (a long upload would only grow
        // it), and the run sends them one after the other on its own
        // thread: a PUT on the main client, without the transfer queue.
        TWDObject* node = Root()->NewFileObject(Name);
        const QString url = node->HRef();
        node->RemoveLocally();
        THTTPClient& http = FDAV.HTTP();
        const bool redirects = http.HandleRedirects;
        // An upload follows no redirect: the body would go somewhere else.
        http.HandleRedirects = false;
        const auto restore = qScopeGuard([&] { http.HandleRedirects = redirects; });
        FDAV.Client().DoRequest("PUT", url, buffer, nullptr, {200, 201});
    }
    void Delete(const QString& Name) override {
        TWDObject* root = Root();
        if (Name.isEmpty()) {
            root->Delete(false);
            return;
        }
        TWDObject* node = nullptr;
        try {
            node = root->FindChildObject(Name);
        } catch (const EWebDAVError&) {
            node = nullptr;
        }
        if (!node) node = root->NewFileObject(Name);
        node->Delete(false);
    }
    void Move(const QString& Name, const QString& DestinationURL, const QString& Depth,
              const QString& Connection) override {
        // The caller's connection choice holds for the requests that follow too.
        FDAV.SetConnectionHeader(Connection);
        QString url = FDAV.BaseURL();
        url.chop(1);
        FDAV.Move(ChildOf(url, Name), DestinationURL, Depth, true);
    }
    BackupTargets::TCloudDocuments LoadAll() override {
        FDAV.LoadAll();
        TWDObject* root = FDAV.RootObject();
        if (!root) throw EWebDAVError(QStringLiteral("Invalid server response"));
        BackupTargets::TCloudDocuments docs;
        const int count = root->GetChildsCount();
        for (int i = 0; i < count; ++i) {
            TWDObject* child = root->GetChild(i);
            BackupTargets::TCloudDocument d;
            d.ID = child->HRef();
            d.Title = child->GetFileName();
            d.ParentID = root->HRef();
            d.IsFolder = child->IsFolder();
            docs.append(d);
        }
        return docs;
    }

private:
    TWDObject* Root() {
        TWDObject* root = FDAV.RootObject();
        if (!root) throw EWebDAVError(QStringLiteral("Invalid server response"));
        return root;
    }
    static QString ChildOf(const QString& URL, const QString& Name) {
        QUrl url(URL);
        url.setPath(url.path(QUrl::FullyDecoded) + u'/' + Name, QUrl::DecodedMode);
        return url.toString(QUrl::FullyEncoded);
    }

    TWebDAV FDAV;
};

} // namespace

std::unique_ptr<BackupTargets::IWebDAVClient> NewWebDAVBackupClient() {
    return std::make_unique<TWebDAVBackupClient>();
}
