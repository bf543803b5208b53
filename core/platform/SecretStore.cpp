/*
 * Keeps credentials, addressed by file, section and key, in the desktop keyring or in an
 * enciphered file. Instance picks the store at first use: the test folder if set, else the keyring
 * if its probe answers, else the file store. Read, Write and Remove take the store's call lock and
 * pass to DoRead, DoWrite and DoRemove of the chosen class. The keyring store runs each call on a
 * detached thread with a deadline and, after one refusal or silence, works through an inner file
 * store. The file store reads its files afresh on each call and changes them under a lock file.
 */
#include "core/platform/SecretStore.h"

// GLib's headers use "signals" as a member name, which Qt may define as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// --- Log ---------------------------------------------------------------------------

std::mutex& HookLock() {
    // One mutex guards both the log hook and the notice hook. As a function-local static it is
    // built at first use, whatever order the static initialisers of other units run in.
    static std::mutex m;
    return m;
}

std::function<void(const QString&)>& LogHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString WithSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// --- File store ----------------------------------------------------------------------
//
// "Secrets.dat": "VXSS", one version byte, a 12-byte nonce, the AES-256-GCM
// cipher text of a JSON object {file: {section: {key: value}}}, the 16-byte
// tag; magic and version are the associated data. "Secrets.key": the 32
// key bytes. Both 0600 in a 0700 folder, both written through QSaveFile.

const QByteArray FileMagic("VXSS");
constexpr char FileVersion = 1;
constexpr int KeySize = 32;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;
// Must stay the length of FileMagic plus one. It is the offset of the nonce and the length of the
// associated data, and Decipher reads the version at index 4.
constexpr int HeaderSize = 5; // magic and version

struct TCipherContext {
    // Null when the allocation fails, so both users test Ctx before the first EVP call. The
    // destructor frees it on each way out, thrown errors included.
    EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
    ~TCipherContext() { EVP_CIPHER_CTX_free(Ctx); }
};

// Key bytes that are wiped when they go.
struct TKey {
    QByteArray Bytes;
    ~TKey() { Wipe(); }
    void Wipe() {
        // data() detaches a QByteArray that shares its buffer, and the wipe would then clear only
        // the new copy. Pass the key on by reference and do not keep second copies of it.
        if (!Bytes.isEmpty()) OPENSSL_cleanse(Bytes.data(), size_t(Bytes.size()));
        Bytes.clear();
    }
};

// Returns the whole file image, 33 bytes longer than the plain text: 5 of header, 12 of nonce and
// 16 of tag. An empty object, the two characters {}, gives 35 bytes. Any failure throws, so a
// partial image is not returned.
QByteArray Encipher(const QByteArray& key, const QByteArray& plain) {
    QByteArray out = FileMagic;
    out += FileVersion;
    // Each call draws a new nonce because the same key serves many saves. GCM loses both its
    // secrecy and its integrity guarantee when a nonce is used twice with one key.
    QByteArray nonce(NonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), NonceSize) != 1)
        throw ESecretStoreError(QStringLiteral("No random bytes for the credential file"));
    out += nonce;
    TCipherContext c;
    QByteArray cipher(plain.size() + 16, '\0');
    int len = 0, tail = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* n = reinterpret_cast<const unsigned char*>(nonce.constData());
    // The order matters: cipher first, then the nonce length, then key and nonce. The update with
    // a null output feeds the 5 header bytes in as associated data, authenticated but not
    // enciphered. The next update sets len again, so at the end it counts cipher text only.
    bool ok = c.Ctx && EVP_EncryptInit_ex(c.Ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.Ctx, EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(c.Ctx, nullptr, nullptr, k, n) == 1 &&
              EVP_EncryptUpdate(c.Ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(out.constData()),
                                HeaderSize) == 1 &&
              EVP_EncryptUpdate(c.Ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len,
                                reinterpret_cast<const unsigned char*>(plain.constData()),
                                int(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(c.Ctx, reinterpret_cast<unsigned char*>(cipher.data()) + len, &tail) == 1;
    // GCM has its tag ready only after the final step, so it is fetched here and not earlier.
    QByteArray tag(TagSize, '\0');
    ok = ok && EVP_CIPHER_CTX_ctrl(c.Ctx, EVP_CTRL_GCM_GET_TAG, TagSize, tag.data()) == 1;
    if (!ok) throw ESecretStoreError(QStringLiteral("The credential file could not be enciphered"));
    // Cuts off the 16 spare bytes. GCM does not pad, so what stays is as long as the plain text.
    cipher.truncate(len + tail);
    return out + cipher + tag;
}

// False with the reason when the bytes are not a file of ours or fail their tag.
bool Decipher(const QByteArray& key, const QByteArray& data, QByteArray& plain, QString& why) {
    // The least size is 5 + 12 + 16 = 33 bytes, which means empty cipher text. The check keeps
    // cipherSize below from going negative and makes the read of data[4] valid.
    if (data.size() < HeaderSize + NonceSize + TagSize) {
        why = QStringLiteral("it is too short");
        return false;
    }
    if (!data.startsWith(FileMagic)) {
        why = QStringLiteral("it is not a credential file");
        return false;
    }
    // Looked at before deciphering so that a file of another version is reported as such and not
    // as a failed integrity check. The cast through quint8 shows byte 0xFF as 255, not as -1.
    if (data[4] != FileVersion) {
        why = QStringLiteral("its version %1 is not known").arg(int(quint8(data[4])));
        return false;
    }
    const qsizetype cipherSize = data.size() - HeaderSize - NonceSize - TagSize;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    TCipherContext c;
    plain = QByteArray(cipherSize + 16, '\0');
    int len = 0, tail = 0;
    // A copy, because the control call that sets the tag takes a pointer to non-const memory.
    QByteArray tag = data.right(TagSize);
    // The header goes in as associated data just as in Encipher; a changed magic or version byte
    // would make the tag fail. The tag has to be set before the final step, which is where it is
    // compared.
    const bool ok =
        c.Ctx && EVP_DecryptInit_ex(c.Ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.Ctx, EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(c.Ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           bytes + HeaderSize) == 1 &&
        EVP_DecryptUpdate(c.Ctx, nullptr, &len, bytes, HeaderSize) == 1 &&
        EVP_DecryptUpdate(c.Ctx, reinterpret_cast<unsigned char*>(plain.data()), &len,
                          bytes + HeaderSize + NonceSize, int(cipherSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.Ctx, EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(c.Ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &tail) == 1;
    if (!ok) {
        // The update has already written plain text by the time the final step rejects the tag.
        // That text is unverified and must not reach the caller, so it is wiped and cleared.
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        plain.clear();
        why = QStringLiteral("it fails its integrity check");
        return false;
    }
    plain.truncate(len + tail);
    return true;
}

class TFileSecretStore : public TSecretStore {
public:
    // cleanPath drops doubled and trailing slashes and WithSlash adds one back, so /a/b// becomes
    // /a/b/. KeyFile and DataFile rely on that slash, as they append bare names.
    explicit TFileSecretStore(const QString& folder) : FFolder(WithSlash(QDir::cleanPath(folder))) {}
    bool UsesKeyring() const override { return false; }

protected:
    std::optional<QString> DoRead(const QString& file, const QString& section, const QString& key) override {
        TState state;
        if (!Load(state, false) || state.Disabled) return std::nullopt;
        // toObject() on a missing or differently typed value gives an empty object, so the chain
        // needs no test at each level. A missing file, section or key ends as an undefined value,
        // which is not a string and reads as no credential.
        const QJsonValue value = state.Entries.value(file).toObject().value(section).toObject().value(key);
        if (!value.isString()) return std::nullopt;
        return value.toString();
    }

    void DoWrite(const QString& file, const QString& section, const QString& key,
                 const QString& value) override {
        if (Holds(file, section, key, &value)) return;
        // The entries handed in are those read under the lock file. QJsonObject has value
        // semantics: files and keys are copies, so each changed level has to be inserted back into
        // its parent, innermost first.
        Change([&](QJsonObject& entries) {
            QJsonObject files = entries.value(file).toObject();
            QJsonObject keys = files.value(section).toObject();
            keys.insert(key, value);
            files.insert(section, keys);
            entries.insert(file, files);
            return true;
        });
    }

    void DoRemove(const QString& file, const QString& section, const QString& key) override {
        if (Holds(file, section, key, nullptr)) return;
        Change([&](QJsonObject& entries) {
            QJsonObject files = entries.value(file).toObject();
            QJsonObject keys = files.value(section).toObject();
            // Holds looked without the lock, so another process may have removed the entry since.
            // Returning false tells Change that there is nothing to save.
            if (!keys.contains(key)) return false;
            keys.remove(key);
            // Emptied levels are dropped. Removing the last key of the only section of the only
            // file leaves {} and not nested empty objects.
            if (keys.isEmpty())
                files.remove(section);
            else
                files.insert(section, keys);
            if (files.isEmpty())
                entries.remove(file);
            else
                entries.insert(file, files);
            return true;
        });
    }

private:
    // Missing and Bad differ in what is logged, but Save treats both alike and makes a new key.
    // Only Good lets ReadData try the data file.
    enum class TKeyState { Missing, Good, Bad };
    // A snapshot that lives for one operation. Nothing of it is kept in the store, so a change
    // made by another process is seen at the next call.
    struct TState {
        bool Disabled = false; // owned by another user or not a plain file: never touched
        QString DisabledWhy;
        TKeyState Key = TKeyState::Missing;
        TKey KeyBytes;
        bool DataExists = false;
        // Set when the data file exists but gave no entries. Entries is then empty, and Save moves
        // the old file aside before it writes.
        bool DataBad = false;
        QJsonObject Entries;
    };

    QString KeyFile() const { return FFolder + QStringLiteral("Secrets.key"); }
    QString DataFile() const { return FFolder + QStringLiteral("Secrets.dat"); }

    // Each distinct line once per store, so that repeated reads do not flood the log.
    void LogOnce(const QString& line) {
        // The whole text is the key, so the same file failing for another reason is logged again.
        // FLogged has no lock of its own; it is reached through Read, Write and Remove, which hold
        // the call lock.
        if (FLogged.contains(line)) return;
        FLogged.insert(line);
        Log(line);
    }

    // The folder: false when it is missing (and not to be made) or unusable.
    bool CheckFolder(TState& state, bool create, QString& why) {
        const QByteArray path = QFile::encodeName(FFolder);
        struct stat st {};
        if (::stat(path.constData(), &st) != 0) {
            // errno is copied at once, because the calls that build the message may change it.
            const int error = errno;
            if (error != ENOENT || !create) {
                why = QStringLiteral("%1: %2").arg(FFolder, ErrnoText(error));
                return false;
            }
            // Only the parents are made here, with the mode the umask leaves them; the last folder
            // is made by mkdir so that it starts as 0700. EEXIST passes because another process
            // may have made the folder since the first stat. The second stat then gives the checks
            // below the facts of whichever folder is there.
            QDir().mkpath(QFileInfo(QDir::cleanPath(FFolder)).absolutePath());
            if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
                why = QStringLiteral("%1: %2").arg(FFolder, ErrnoText(errno));
                return false;
            }
            if (::stat(path.constData(), &st) != 0) {
                why = QStringLiteral("%1: %2").arg(FFolder, ErrnoText(errno));
                return false;
            }
        }
        if (!S_ISDIR(st.st_mode)) {
            why = QStringLiteral("%1 is not a folder").arg(FFolder);
            return false;
        }
        // A folder of another user is a third outcome: the result is true but Disabled is set.
        // Callers therefore have to test Disabled after a true result, before they touch the
        // files.
        if (st.st_uid != ::geteuid()) {
            state.Disabled = true;
            state.DisabledWhy = QStringLiteral("The credential folder %1 belongs to another user; stored "
                                               "credentials are not used")
                                    .arg(FFolder);
            LogOnce(state.DisabledWhy);
            return true;
        }
        // The mask picks the group and other bits: 0755 gives 055 and is tightened, 0700 gives 0
        // and is left alone. A chmod that fails is logged and does not disable the store.
        if ((st.st_mode & 077) != 0) {
            if (::chmod(path.constData(), 0700) == 0)
                LogOnce(QStringLiteral("The credential folder %1 was open to other users; it is set to 0700")
                            .arg(FFolder));
            else
                LogOnce(QStringLiteral("The credential folder %1 is open to other users and cannot be "
                                       "changed: %2")
                            .arg(FFolder, ErrnoText(errno)));
        }
        return true;
    }

    void ReadKey(TState& state) {
        const QByteArray path = QFile::encodeName(KeyFile());
        // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a symbolic link,
        // which is told apart below. The owner check, the mode change and the read then all work
        // on this descriptor, so they concern one and the same file even if the path is replaced
        // meanwhile.
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == ENOENT) {
                state.Key = TKeyState::Missing;
            } else if (error == ELOOP) {
                state.Disabled = true;
                state.DisabledWhy =
                    QStringLiteral("The credential key %1 is a symbolic link; stored credentials "
                                   "are not used")
                        .arg(KeyFile());
                LogOnce(state.DisabledWhy);
            } else {
                state.Key = TKeyState::Bad;
                LogOnce(
                    QStringLiteral("Cannot read the credential key %1: %2").arg(KeyFile(), ErrnoText(error)));
            }
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            state.Key = TKeyState::Bad;
            LogOnce(QStringLiteral("Cannot read the credential key %1: %2").arg(KeyFile(), ErrnoText(error)));
            return;
        }
        // These cases disable the store instead of marking the key Bad. A Bad key is replaced at
        // the next save, whereas a disabled store makes Change throw and leaves the files as they
        // are.
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            ::close(fd);
            state.Disabled = true;
            state.DisabledWhy = S_ISREG(st.st_mode)
                                    ? QStringLiteral("The credential key %1 belongs to another user; stored "
                                                     "credentials are not used")
                                          .arg(KeyFile())
                                    : QStringLiteral("The credential key %1 is not a plain file; stored "
                                                     "credentials are not used")
                                          .arg(KeyFile());
            LogOnce(state.DisabledWhy);
            return;
        }
        if ((st.st_mode & 077) != 0) {
            if (::fchmod(fd, 0600) == 0)
                LogOnce(QStringLiteral("The credential key %1 was readable by other users; it is set to 0600")
                            .arg(KeyFile()));
            else
                LogOnce(QStringLiteral("The credential key %1 is readable by other users and cannot be "
                                       "changed: %2")
                            .arg(KeyFile(), ErrnoText(errno)));
        }
        // One byte more than a key, so that a file that is too long is noticed. A 32-byte file
        // stops at got = 32, while a 40-byte file reaches 33 and is rejected.
        state.KeyBytes.Bytes = QByteArray(KeySize + 1, '\0');
        qsizetype got = 0;
        while (got < KeySize + 1) {
            const ssize_t n = ::read(fd, state.KeyBytes.Bytes.data() + got, size_t(KeySize + 1 - got));
            // A read broken off by a signal is repeated. Zero means the end of the file, and both
            // it and any other error end the loop with too few bytes, which the length check
            // catches.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
        ::close(fd);
        if (got != KeySize) {
            state.KeyBytes.Wipe();
            state.Key = TKeyState::Bad;
            LogOnce(QStringLiteral("The credential key %1 does not hold %2 bytes; a new one is made at the "
                                   "next write")
                        .arg(KeyFile())
                        .arg(KeySize));
            return;
        }
        state.KeyBytes.Bytes.truncate(KeySize);
        state.Key = TKeyState::Good;
    }

    void ReadData(TState& state) {
        QFile file(DataFile());
        // No data file is the normal state before the first write. It leaves Entries empty and
        // DataBad unset, so Save has nothing to move aside.
        if (!file.exists()) return;
        state.DataExists = true;
        QString why;
        QByteArray plain;
        if (!file.open(QIODevice::ReadOnly)) {
            why = file.errorString();
        } else if (state.Key != TKeyState::Good) {
            why = QStringLiteral("its key is missing or damaged");
        } else if (Decipher(state.KeyBytes.Bytes, file.readAll(), plain, why)) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(plain, &error);
            // Wiped before the parse result is looked at, so the buffer is cleared whether or not
            // the JSON was good.
            OPENSSL_cleanse(plain.data(), size_t(plain.size()));
            if (error.error == QJsonParseError::NoError && document.isObject()) {
                state.Entries = document.object();
                return;
            }
            why = QStringLiteral("its contents are damaged");
        }
        // Reached by each failure above: the file did not open, the key is not Good, the tag or
        // header was wrong, or the JSON was not an object.
        state.DataBad = true;
        LogOnce(QStringLiteral("The credential file %1 cannot be read (%2); stored credentials are missing, "
                               "and the file is kept as Secrets.dat.bad when credentials are next stored")
                    .arg(DataFile(), why));
    }

    // False when there is nothing to read (no folder) or the folder is unusable.
    bool Load(TState& state, bool create) {
        QString why;
        // With create set, an unusable folder throws, so Change can ignore the result. Without it
        // the caller gets false, and only a folder that exists is logged; a missing one just means
        // that nothing was stored yet.
        if (!CheckFolder(state, create, why)) {
            if (create)
                throw ESecretStoreError(QStringLiteral("Cannot use the credential folder %1").arg(why));
            if (QFileInfo::exists(FFolder))
                LogOnce(QStringLiteral("Cannot use the credential folder %1").arg(why));
            return false;
        }
        if (state.Disabled) return true;
        ReadKey(state);
        if (state.Disabled) return true;
        ReadData(state);
        return true;
    }

    // True when the file as it stands, read without the lock as a reader
    // reads it, holds Value under the key (with Value null: holds no such
    // entry). Every sync run stores its profile with its secrets, which then
    // are neither locked for nor written again when they did not change.
    bool Holds(const QString& file, const QString& section, const QString& key, const QString* value) {
        TState state;
        // In doubt the answer is false, which costs no more than a pass through Change. A bad data
        // file has to count as not holding the entry, or a write would be skipped and the file
        // would not be replaced.
        if (!Load(state, false) || state.Disabled || state.DataBad) return false;
        if (value && state.Key != TKeyState::Good) return false;
        const QJsonValue stored = state.Entries.value(file).toObject().value(section).toObject().value(key);
        // isUndefined is true only for an absent key. An entry that holds JSON null is still
        // present, so a removal goes on to Change.
        return value ? stored.isString() && stored.toString() == *value : stored.isUndefined();
    }

    // Read, change, write back under a lock file, so that two processes do
    // not lose each other's changes.
    template <class F> void Change(F change) {
        // The folder is checked before the lock is taken because the lock file lies in it. A
        // disabled folder is turned down here, before a lock file is created in it.
        TState folder;
        QString why;
        if (!CheckFolder(folder, true, why))
            throw ESecretStoreError(QStringLiteral("Cannot use the credential folder %1").arg(why));
        if (folder.Disabled) throw ESecretStoreError(folder.DisabledWhy);
        QLockFile lock(FFolder + QStringLiteral("Secrets.lock"));
        // Waits up to ten seconds. The QLockFile releases the lock in its destructor, so a return
        // or a throw below frees it too.
        if (!lock.tryLock(10000))
            throw ESecretStoreError(
                QStringLiteral("The credential file %1 is locked by another process").arg(DataFile()));
        // Read anew now that the lock is held. Entries read before the lock could lack what
        // another process stored in between, and saving them would undo that.
        TState current;
        Load(current, true);
        if (current.Disabled) throw ESecretStoreError(current.DisabledWhy);
        if (!change(current.Entries)) return;
        Save(current);
    }

    void WriteFile(const QString& name, const QByteArray& bytes) {
        // QSaveFile writes to a temporary file and renames it over the target in commit. Readers
        // take no lock and rely on this: they find either the old file or the new one, not a
        // half-written one.
        QSaveFile file(name);
        if (!file.open(QIODevice::WriteOnly))
            throw ESecretStoreError(QStringLiteral("Cannot write %1: %2").arg(name, file.errorString()));
        // The mode is set before anything is written and before the rename.
        if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            file.cancelWriting();
            throw ESecretStoreError(QStringLiteral("Cannot set the mode of %1").arg(name));
        }
        if (file.write(bytes) != bytes.size() || !file.commit())
            throw ESecretStoreError(QStringLiteral("Cannot write %1: %2").arg(name, file.errorString()));
    }

    void Save(TState& state) {
        const bool newKey = state.Key != TKeyState::Good;
        if (newKey) {
            state.KeyBytes.Bytes = QByteArray(KeySize, '\0');
            if (RAND_bytes(reinterpret_cast<unsigned char*>(state.KeyBytes.Bytes.data()), KeySize) != 1)
                throw ESecretStoreError(QStringLiteral("No random bytes for the credential key"));
            // What the old key enciphered cannot be read with the new one.
            if (state.DataExists) state.DataBad = true;
        }
        if (state.DataBad) {
            const QString bad = DataFile() + QStringLiteral(".bad");
            // QFile::rename does not overwrite an existing target, so an earlier .bad file has to
            // go first. Only the latest unreadable file is kept.
            QFile::remove(bad);
            if (QFile::rename(DataFile(), bad))
                Log(QStringLiteral("The unreadable credential file is kept as %1").arg(bad));
            else
                Log(QStringLiteral(
                        "The unreadable credential file %1 could not be kept as %2; it is replaced")
                        .arg(DataFile(), bad));
            state.DataBad = false;
        }
        // The key goes to disk before the data it enciphers. If the second write of a first save
        // fails, a key without data reads as an empty store; the other order could leave data
        // whose key was not stored.
        if (newKey) WriteFile(KeyFile(), state.KeyBytes.Bytes);
        QByteArray plain = QJsonDocument(state.Entries).toJson(QJsonDocument::Compact);
        const QByteArray data = Encipher(state.KeyBytes.Bytes, plain);
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        WriteFile(DataFile(), data);
    }

    const QString FFolder;
    QSet<QString> FLogged;
};

// --- Keyring store ---------------------------------------------------------------------

const SecretSchema* KeyringSchema() {
    // The attribute names must match those passed by Lookup, Store and Clear, and the entry with a
    // null name ends the list. SECRET_SCHEMA_NONE makes the schema name part of the match, so
    // after a change of it items stored earlier are no longer found.
    static const SecretSchema schema = {"org.vexaplanner.Settings",
                                        SECRET_SCHEMA_NONE,
                                        {{"file", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"section", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

QString TakeError(GError*& error) {
    // The text is copied before the error is freed, and the pointer is nulled so that it cannot be
    // freed twice. A null error gives an empty string.
    const QString text = error && error->message ? QString::fromUtf8(error->message) : QString();
    if (error) g_error_free(error);
    error = nullptr;
    return text;
}

// The Secret Service through libsecret. Holds the connection the probe
// opened for the rest of the run; each call may be cancelled, which also
// dismisses a prompt it opened.
class TLibsecretBackend : public TKeyringBackend {
public:
    // Takes over the caller's reference without adding one; the destructor gives it back.
    explicit TLibsecretBackend(SecretService* service) : FService(service) {}
    ~TLibsecretBackend() override {
        if (FService) g_object_unref(FService);
    }

    std::optional<QString> Lookup(const QString& file, const QString& section, const QString& key) override {
        TCall call(*this);
        GError* error = nullptr;
        // The byte arrays from toUtf8 live until the end of the full expression, which covers the
        // whole synchronous call. The final nullptr ends the attribute list and must stay last.
        gchar* value = secret_password_lookup_sync(
            KeyringSchema(), call.Cancel, &error, "file", file.toUtf8().constData(), "section",
            section.toUtf8().constData(), "key", key.toUtf8().constData(), nullptr);
        if (error) throw ESecretStoreError(TakeError(error));
        // Null without an error means that the keyring holds no such item, which is an answer and
        // not a failure.
        if (!value) return std::nullopt;
        QString text = QString::fromUtf8(value);
        secret_password_free(value);
        return text;
    }

    void Store(const QString& file, const QString& section, const QString& key, const QString& value) override {
        TCall call(*this);
        GError* error = nullptr;
        // The label is only for display; items are found by their attributes. Two files with the
        // same section and key share a label and are still separate items.
        const QByteArray label = QStringLiteral("Vexa Pro [%1] %2").arg(section, key).toUtf8();
        secret_password_store_sync(KeyringSchema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                   value.toUtf8().constData(), call.Cancel, &error, "file",
                                   file.toUtf8().constData(), "section", section.toUtf8().constData(), "key",
                                   key.toUtf8().constData(), nullptr);
        if (error)
            throw ESecretStoreError(
                QStringLiteral("The keyring did not store [%1] %2: %3").arg(section, key, TakeError(error)));
    }

    void Clear(const QString& file, const QString& section, const QString& key) override {
        TCall call(*this);
        GError* error = nullptr;
        secret_password_clear_sync(KeyringSchema(), call.Cancel, &error, "file", file.toUtf8().constData(),
                                   "section", section.toUtf8().constData(), "key", key.toUtf8().constData(),
                                   nullptr);
        // Only an error throws. When no item matches, libsecret sets none, so removing an absent
        // entry passes as done.
        if (error)
            throw ESecretStoreError(
                QStringLiteral("The keyring did not remove [%1] %2: %3").arg(section, key, TakeError(error)));
    }

    void Cancel() override {
        // Called by the asking thread while the call runs on another. The lock keeps FCurrent
        // alive here, since ~TCall has to clear it under the same lock before it gives up its
        // reference.
        std::lock_guard lock(FLock);
        FCancelled = true;
        if (FCurrent) g_cancellable_cancel(FCurrent);
    }

private:
    // The cancellable of the running call; once cancelled, every later call is too.
    struct TCall {
        explicit TCall(TLibsecretBackend& owner) : Owner(owner), Cancel(g_cancellable_new()) {
            std::lock_guard lock(Owner.FLock);
            Owner.FCurrent = Cancel;
            // Covers a Cancel that came before the worker got this far: there was no current
            // cancellable to stop, but the flag remains and the call starts already cancelled.
            if (Owner.FCancelled) g_cancellable_cancel(Cancel);
        }
        ~TCall() {
            {
                std::lock_guard lock(Owner.FLock);
                if (Owner.FCurrent == Cancel) Owner.FCurrent = nullptr;
            }
            g_object_unref(Cancel);
        }
        TLibsecretBackend& Owner;
        GCancellable* Cancel;
    };

    SecretService* FService;
    std::mutex FLock;
    GCancellable* FCurrent = nullptr;
    bool FCancelled = false;
};

std::function<void()>& NoticeHook() {
    static std::function<void()> hook;
    return hook;
}

// One call to the keyring, shared by the asking thread and the thread that
// runs it: an answer that comes after the deadline is dropped with it.
struct TKeyringCall {
    std::mutex Lock;
    std::condition_variable Done;
    // The predicate of the wait. It covers both a spurious wake-up and an answer that is in before
    // the wait begins. This and the fields below are written and read under Lock.
    bool Finished = false;
    bool Refused = false;
    std::optional<QString> Value;
    QString Error;
};

class TKeyringSecretStore : public TSecretStore {
public:
    // Opening the inner file store touches no disk; its folder is made only when something is
    // first written through it.
    TKeyringSecretStore(std::shared_ptr<TKeyringBackend> backend, const QString& fallbackFolder, int deadlineMs)
        : FBackend(std::move(backend)), FFolder(fallbackFolder), FFallback(OpenFileStore(fallbackFolder)),
          FDeadlineMs(deadlineMs) {}
    bool UsesKeyring() const override { return !FFallenBack; }

protected:
    std::optional<QString> DoRead(const QString& file, const QString& section, const QString& key) override {
        if (!FFallenBack) {
            std::optional<QString> value;
            // The lambda copies its strings. After a missed deadline the detached thread may still
            // be using them when this method and its arguments are gone.
            if (Answered([file, section, key](TKeyringBackend& b) { return b.Lookup(file, section, key); }, value,
                         QStringLiteral("The keyring did not give the stored credentials (%1)")) &&
                value)
                return value;
        }
        // Values stored while an earlier run had given the keyring up.
        if (!QFileInfo::exists(FFolder)) return std::nullopt;
        // Goes through the public Read and so takes the inner store's call lock while the outer
        // one is held. The order is outer, then inner.
        return FFallback->Read(file, section, key);
    }

    void DoWrite(const QString& file, const QString& section, const QString& key,
                 const QString& value) override {
        if (!FFallenBack) {
            std::optional<QString> none;
            if (Answered(
                    [file, section, key, value](TKeyringBackend& b) {
                        b.Store(file, section, key, value);
                        return std::optional<QString>();
                    },
                    none))
                return;
        }
        // Also reached when the keyring failed in this very call, so the value it did not take is
        // stored here instead. An error from the file store goes on to the caller.
        FFallback->Write(file, section, key, value);
    }

    void DoRemove(const QString& file, const QString& section, const QString& key) override {
        if (!FFallenBack) {
            std::optional<QString> none;
            Answered(
                [file, section, key](TKeyringBackend& b) {
                    b.Clear(file, section, key);
                    return std::optional<QString>();
                },
                none);
        }
        // The entry is removed here whatever the keyring answered. DoRead turns to this file when
        // the keyring has no value, so a copy left behind would come back.
        if (QFileInfo::exists(FFolder)) FFallback->Remove(file, section, key);
    }

private:
    // Asks the keyring; a refusal (told as RefusedAs with the keyring's
    // reason, or that reason alone) or silence makes the store fall back to
    // its own file for the rest of the run. True when the keyring answered.
    bool Answered(std::function<std::optional<QString>(TKeyringBackend&)> work, std::optional<QString>& value,
                  const QString& RefusedAs = QString()) {
        QString error;
        switch (Ask(std::move(work), value, error)) {
        case TAnswer::Done:
            return true;
        case TAnswer::Refused:
            FallBack(RefusedAs.isEmpty() ? error : RefusedAs.arg(error));
            return false;
        case TAnswer::Silent:
            FallBack(Silence());
            return false;
        }
        return false;
    }
    enum class TAnswer { Done, Refused, Silent };

    TAnswer Ask(std::function<std::optional<QString>(TKeyringBackend&)> work, std::optional<QString>& value,
                QString& error) {
        auto call = std::make_shared<TKeyringCall>();
        // The thread owns a share of the call and of the backend, so both outlive the deadline and
        // even the store itself if the keyring is slow.
        std::thread([call, backend = FBackend, work = std::move(work)] {
            std::optional<QString> result;
            QString why;
            bool refused = false;
            // An exception that left the thread function would end the process, so it is turned
            // into a refusal. The work runs without the lock; otherwise the asking thread could
            // not wake at its deadline.
            try {
                result = work(*backend);
            } catch (const EVexaError& e) {
                refused = true;
                why = e.Message();
            } catch (const std::exception& e) {
                refused = true;
                why = QString::fromUtf8(e.what());
            }
            std::lock_guard lock(call->Lock);
            call->Value = std::move(result);
            call->Error = why;
            call->Refused = refused;
            call->Finished = true;
            call->Done.notify_all();
        }).detach();
        std::unique_lock lock(call->Lock);
        if (!call->Done.wait_for(lock, std::chrono::milliseconds(FDeadlineMs), [&] { return call->Finished; })) {
            // Unlocked first, so that the worker can record its late result and finish while
            // Cancel runs. That result is freed with the last share of the call.
            lock.unlock();
            FBackend->Cancel();
            return TAnswer::Silent;
        }
        if (call->Refused) {
            error = call->Error;
            return TAnswer::Refused;
        }
        value = std::move(call->Value);
        return TAnswer::Done;
    }

    QString Silence() const {
        // Dividing by 1000.0 keeps fractions: 2500 ms is shown as 2.5 seconds.
        return QStringLiteral("The keyring did not answer within %1 seconds").arg(FDeadlineMs / 1000.0);
    }

    // The keyring is not asked again in this run: one prompt at most, and
    // the values it would not take are kept in the file store.
    void FallBack(const QString& why) {
        // Set before the log line and the hook, so a hook that asks UsesKeyring already gets
        // false. It is not set back, so one failure settles the matter for this store.
        FFallenBack = true;
        Log(QStringLiteral("%1; credentials are kept enciphered in %2 for this run").arg(why, FFolder));
        std::function<void()> hook;
        {
            std::lock_guard lock(HookLock());
            hook = NoticeHook();
        }
        // Called without HookLock, so the hook may install another one. It runs on the asking
        // thread inside Read, Write or Remove, with the store's call lock still held.
        if (hook) hook();
    }

    const std::shared_ptr<TKeyringBackend> FBackend;
    const QString FFolder;
    const std::unique_ptr<TSecretStore> FFallback;
    const int FDeadlineMs;
    // Atomic because UsesKeyring reads it without taking the call lock, possibly while another
    // thread is falling back.
    std::atomic<bool> FFallenBack{false};
};

// Without an address and without the user's bus socket there is no session
// bus; asking GDBus then could start one.
bool SessionBusPresent() {
    // Any address that is not empty counts as present; whether a bus answers there is left to the
    // probe. Otherwise, with XDG_RUNTIME_DIR as /run/user/1000, /run/user/1000/bus has to be a
    // socket.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return false;
    struct stat st {};
    return ::stat((runtime + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The probe runs on a thread of its own so that a bus that never answers
// cannot hold up the start; a late answer is dropped with the shared state.
struct TProbe {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    SecretService* Service = nullptr;
    QString Error;
    GCancellable* Cancel = g_cancellable_new();
    // Runs on whichever thread lets go last. A service still held here is one nobody took over,
    // such as one that arrived after the deadline.
    ~TProbe() {
        if (Service) g_object_unref(Service);
        g_object_unref(Cancel);
    }
};

// --- The store of the process ------------------------------------------------------------

std::mutex& StoreLock() {
    static std::mutex m;
    return m;
}

std::unique_ptr<TSecretStore>& Store() {
    // This pointer and the test folder below are guarded by StoreLock; take it before calling
    // either accessor.
    static std::unique_ptr<TSecretStore> s;
    return s;
}

QString& TestFolder() {
    static QString folder;
    return folder;
}

} // namespace

void TSecretStore::Log(const QString& line) {
    std::function<void(const QString&)> hook;
    {
        std::lock_guard lock(HookLock());
        // The hook is copied and called outside the lock, so it may log or change the hook itself.
        // Without a hook the line goes through a %s format, so percent signs in paths are not read
        // as directives.
        hook = LogHook();
    }
    if (hook)
        hook(line);
    else
        qWarning("%s", qUtf8Printable(line));
}

void TSecretStore::SetLogHook(std::function<void(const QString&)> hook) {
    std::lock_guard lock(HookLock());
    LogHook() = std::move(hook);
}

std::unique_ptr<TSecretStore> TSecretStore::OpenFileStore(const QString& folder) {
    return std::make_unique<TFileSecretStore>(folder);
}

QString TSecretStore::DefaultFileFolder() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or relative XDG_DATA_HOME is passed over, and HOME is held to the same rule. With
    // only HOME=/home/user set, the result is /home/user/.local/share/Vexa Pro/Secrets/.
    if (!QDir::isAbsolutePath(data)) {
        QString home = qEnvironmentVariable("HOME");
        if (!QDir::isAbsolutePath(home)) home = QDir::homePath();
        data = home + QStringLiteral("/.local/share");
    }
    return WithSlash(QDir::cleanPath(data)) + QStringLiteral("Vexa Pro/Secrets/");
}

std::unique_ptr<TSecretStore> TSecretStore::OpenKeyringStore(int timeoutMs) {
    if (!SessionBusPresent()) return nullptr;
    auto probe = std::make_shared<TProbe>();
    std::thread([probe] {
        GError* error = nullptr;
        // The slow call comes before the lock. Were it made under the lock, the waiting thread
        // could not get the mutex back and its timeout would have no effect.
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, probe->Cancel, &error);
        std::lock_guard lock(probe->Lock);
        probe->Service = service;
        probe->Error = TakeError(error);
        probe->Finished = true;
        probe->Done.notify_all();
    }).detach();
    std::unique_lock lock(probe->Lock);
    if (!probe->Done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return probe->Finished; })) {
        // Asks the detached thread to stop. It holds its own share of the probe, so returning now
        // leaves it nothing dangling.
        g_cancellable_cancel(probe->Cancel);
        Log(QStringLiteral("The Secret Service did not answer within %1 ms").arg(timeoutMs));
        return nullptr;
    }
    if (!probe->Service) {
        Log(QStringLiteral("No Secret Service: %1").arg(probe->Error));
        return nullptr;
    }
    SecretService* service = probe->Service;
    // The reference moves to the backend. Left in place, it would be released a second time by the
    // probe's destructor.
    probe->Service = nullptr;
    return OpenKeyringStore(std::make_shared<TLibsecretBackend>(service), DefaultFileFolder());
}

std::unique_ptr<TSecretStore> TSecretStore::OpenKeyringStore(std::shared_ptr<TKeyringBackend> backend,
                                                             const QString& fallbackFolder, int deadlineMs) {
    return std::make_unique<TKeyringSecretStore>(std::move(backend), fallbackFolder, deadlineMs);
}

void TSecretStore::SetNoticeHook(std::function<void()> hook) {
    std::lock_guard lock(HookLock());
    NoticeHook() = std::move(hook);
}

TSecretStore& TSecretStore::Instance() {
    // Held through the probe, so threads that arrive together wait, up to about two seconds, and
    // get the same store. The choice stands until one of the ResetForTests functions is called.
    std::lock_guard lock(StoreLock());
    if (!Store()) {
        if (!TestFolder().isEmpty()) {
            Store() = OpenFileStore(TestFolder());
        } else if (auto keyring = OpenKeyringStore(2000)) {
            Store() = std::move(keyring);
        } else {
            const QString folder = DefaultFileFolder();
            Log(QStringLiteral("Credentials are kept enciphered in %1").arg(folder));
            Store() = OpenFileStore(folder);
        }
    }
    return *Store();
}

std::optional<QString> TSecretStore::Read(const QString& file, const QString& section, const QString& key) {
    // Held for the whole operation, so calls on one store run one after another. With a silent
    // keyring, a second caller waits out the deadline of the first.
    std::lock_guard lock(FCallLock);
    return DoRead(file, section, key);
}

void TSecretStore::Write(const QString& file, const QString& section, const QString& key,
                         const QString& value) {
    std::lock_guard lock(FCallLock);
    DoWrite(file, section, key, value);
}

void TSecretStore::Remove(const QString& file, const QString& section, const QString& key) {
    std::lock_guard lock(FCallLock);
    DoRemove(file, section, key);
}

void TSecretStore::ResetForTests(const QString& fileFolder) {
    std::lock_guard lock(StoreLock());
    // Destroys the current store, so references from Instance are invalid afterwards. The next
    // Instance opens a file store in the given folder, or chooses as in a normal run if the folder
    // is empty.
    Store().reset();
    TestFolder() = fileFolder;
}

void TSecretStore::ResetForTests(std::unique_ptr<TSecretStore> store) {
    std::lock_guard lock(StoreLock());
    // Takes ownership and replaces the store at once. The test folder is cleared so that after a
    // null store Instance makes its normal choice and not that of an earlier test.
    Store() = std::move(store);
    TestFolder().clear();
}
