// placeholder: an in-memory store until the keyring and file backends exist.
#include "core/platform/SecretStore.h"

#include <QHash>
#include <memory>
#include <mutex>

namespace {
class TMemoryStore : public TSecretStore {
protected:
    std::optional<QString> DoRead(const QString& f, const QString& s, const QString& k) override {
        auto it = FValues.find(f + u'\n' + s + u'\n' + k);
        if (it == FValues.end()) return std::nullopt;
        return *it;
    }
    void DoWrite(const QString& f, const QString& s, const QString& k, const QString& v) override {
        FValues.insert(f + u'\n' + s + u'\n' + k, v);
    }
    void DoRemove(const QString& f, const QString& s, const QString& k) override {
        FValues.remove(f + u'\n' + s + u'\n' + k);
    }

private:
    QHash<QString, QString> FValues;
};
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
std::unique_ptr<TSecretStore>& Store() {
    static std::unique_ptr<TSecretStore> s;
    return s;
}
} // namespace

TSecretStore& TSecretStore::Instance() {
    std::lock_guard lock(Lock());
    if (!Store()) Store() = std::make_unique<TMemoryStore>();
    return *Store();
}
std::optional<QString> TSecretStore::Read(const QString& file, const QString& section, const QString& key) {
    return DoRead(file, section, key);
}
void TSecretStore::Write(const QString& file, const QString& section, const QString& key, const QString& value) {
    DoWrite(file, section, key, value);
}
void TSecretStore::Remove(const QString& file, const QString& section, const QString& key) {
    DoRemove(file, section, key);
}
void TSecretStore::SetLogHook(std::function<void(const QString&)>) {}
void TSecretStore::ResetForTests(const QString&) {
    std::lock_guard lock(Lock());
    Store().reset();
}
