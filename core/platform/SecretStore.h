#pragma once
// Credentials of the settings file and of the accounts, kept out of the
// file: in the desktop keyring when a Secret Service answers, else in an
// enciphered file of the user's own data folder. One store per process
// (Instance); any thread may use it, the calls are serialised.

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/platform/VexaError.h"

// A value could not be stored (the keyring refused, the file could not be
// written); the caller keeps the value in memory.
class ESecretStoreError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

class TSecretStore {
public:
    // The store of this user, made on first use: the keyring when a Secret
    // Service answers within 2 seconds (at once without a session bus), the
    // file store in DefaultFileFolder() otherwise.
    static TSecretStore& Instance();

    // A value is addressed by the settings file it belongs to (its full
    // path), its section and its key. Missing, unreadable or locked: none.
    std::optional<QString> Read(const QString& file, const QString& section, const QString& key);
    // Raises ESecretStoreError when the value cannot be stored.
    void Write(const QString& file, const QString& section, const QString& key, const QString& value);
    // Nothing when there is no such value; raises ESecretStoreError when
    // the store refuses.
    void Remove(const QString& file, const QString& section, const QString& key);

    // Where the store reports what goes wrong (one line each, never a value).
    static void SetLogHook(std::function<void(const QString&)> hook);
    // Tests: forget the store; the next Instance() uses the file backend in
    // the given folder ("" = the normal choice).
    static void ResetForTests(const QString& fileFolder = QString());

    // A file store of its own in `folder` ("Secrets.dat", "Secrets.key"),
    // beside the one of Instance(); the folder is made when a value is
    // first written.
    static std::unique_ptr<TSecretStore> OpenFileStore(const QString& folder);
    // The per-user folder of the file store: "Vexa Pro/Secrets/" in the XDG
    // data folder, whatever the settings folder (portable copies included).
    static QString DefaultFileFolder();
    // A keyring store when a Secret Service answers within timeoutMs, else null.
    static std::unique_ptr<TSecretStore> OpenKeyringStore(int timeoutMs = 2000);

    // True for the desktop keyring, false for the file store.
    virtual bool UsesKeyring() const = 0;

    virtual ~TSecretStore() = default;

protected:
    TSecretStore() = default;
    virtual std::optional<QString> DoRead(const QString& file, const QString& section,
                                          const QString& key) = 0;
    virtual void DoWrite(const QString& file, const QString& section, const QString& key,
                         const QString& value) = 0;
    virtual void DoRemove(const QString& file, const QString& section, const QString& key) = 0;
    // One line to the log hook (never a value).
    static void Log(const QString& line);

private:
    std::mutex FCallLock;
};
