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

// The desktop keyring's calls. Any of them may wait without end (a prompt
// nobody answers, a bus that is stuck), so the store asks them on a thread
// of its own and stops waiting at a deadline. The libsecret backend is the
// normal one; tests put in stand-ins.
class TKeyringBackend {
public:
    virtual ~TKeyringBackend() = default;
    // Each raises ESecretStoreError when the keyring refuses (declined, locked).
    virtual std::optional<QString> Lookup(const QString& file, const QString& section, const QString& key) = 0;
    virtual void Store(const QString& file, const QString& section, const QString& key,
                       const QString& value) = 0;
    virtual void Clear(const QString& file, const QString& section, const QString& key) = 0;
    // From another thread, when the store stops waiting: a prompt on screen goes away.
    virtual void Cancel() {}
};

class TSecretStore {
public:
    // How long one call to the keyring may take, an unlock prompt included.
    static constexpr int KeyringDeadlineMs = 15000;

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
    // A keyring store over backend. A call that fails or does not answer
    // within deadlineMs moves the store to the file store in fallbackFolder
    // for the rest of the run (one log line, one call of the notice hook);
    // a value the keyring does not hold is also looked for there.
    static std::unique_ptr<TSecretStore> OpenKeyringStore(std::shared_ptr<TKeyringBackend> backend,
                                                          const QString& fallbackFolder,
                                                          int deadlineMs = KeyringDeadlineMs);
    // Called once, on the thread that asked, when the keyring is given up.
    static void SetNoticeHook(std::function<void()> hook);
    // Tests: the next Instance() is this store.
    static void ResetForTests(std::unique_ptr<TSecretStore> store);

    // True for the desktop keyring, false for the file store (and for a
    // keyring store that has fallen back to it).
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
