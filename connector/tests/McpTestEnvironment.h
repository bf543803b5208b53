#pragma once
// A private home for one test: HOME and the XDG folders in a temporary
// folder, a fixed locale, a private runtime folder, a pipe name of its own
// (so that no other test's connector shares its credentials block), a bin
// folder first in PATH for fake programs, automatic start off, and the
// connector's variables as the test sets them.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

inline std::string UniquePipeName() {
    static std::atomic<int> counter{0};
    return "vexa-mcp-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// The base name of the shared objects of this user's connectors with a pipe
// name, worked out with Qt's hash as an independent judge.
inline std::string CredsBaseName(uid_t Uid, const std::string& PipeName) {
    QByteArray input;
    for (int i = 0; i < 4; ++i)
        input.append(static_cast<char>((static_cast<uint32_t>(Uid) >> (8 * i)) & 0xFF));
    input.append(QString::fromStdString(PipeName).toLower().toUtf8());
    return "vexa-mcp-creds-1-" +
           QCryptographicHash::hash(input, QCryptographicHash::Sha256).left(16).toHex().toUpper().toStdString();
}

// Removes the credentials block the connectors of a pipe name share.
inline void RemoveCredsBlock(const std::string& PipeName) {
    ::shm_unlink(("/" + CredsBaseName(::geteuid(), PipeName) + "-block").c_str());
}

struct TMcpTestEnvironment {
    using TVars = std::map<std::string, std::string>;
    QTemporaryDir Dir;
    TVars Vars;
    std::vector<std::string> PipeNames;

    TMcpTestEnvironment() {
        const std::string root = Dir.path().toStdString();
        Vars["HOME"] = root + "/home";
        Vars["XDG_CONFIG_HOME"] = root + "/home/.config";
        Vars["XDG_DATA_HOME"] = root + "/home/.local/share";
        Vars["XDG_DATA_DIRS"] = root + "/system";
        Vars["PATH"] = root + "/bin:/usr/bin:/bin";
        Vars["LANG"] = "C";
        Vars["TZ"] = "UTC";
        Vars["VEXA_AI_LOGIN"] = "assistant";
        Vars["VEXA_AI_PASSWORD"] = "secret";
        Vars["VEXA_ACTIVATE"] = "false";
        Vars["VEXA_RUNTIME_DIR"] = root + "/run";
        Vars["VEXA_PIPE_NAME"] = NewPipeName();
        QDir().mkpath(QString::fromStdString(Vars["XDG_CONFIG_HOME"]));
        QDir().mkpath(QString::fromStdString(Vars["XDG_DATA_HOME"] + "/applications"));
        QDir().mkpath(QString::fromStdString(root + "/bin"));
        QDir().mkpath(QString::fromStdString(RuntimeFolder()));
        ::chmod((root + "/run").c_str(), 0700);
        ::chmod(RuntimeFolder().c_str(), 0700);
    }
    ~TMcpTestEnvironment() {
        for (const auto& name : PipeNames)
            RemoveCredsBlock(name);
    }
    std::string NewPipeName() {
        PipeNames.push_back(UniquePipeName());
        return PipeNames.back();
    }
    std::string Root() const { return Dir.path().toStdString(); }
    // Where the program's socket and lock files live.
    std::string RuntimeFolder() const { return Root() + "/run/VexaPlanner"; }
    std::string PipePath() const { return RuntimeFolder() + "/" + Vars.at("VEXA_PIPE_NAME"); }
    // A shell script in the bin folder (first in PATH).
    void WriteProgram(const std::string& Name, const std::string& Script) const {
        const std::string path = Root() + "/bin/" + Name;
        QFile file(QString::fromStdString(path));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(("#!/bin/sh\n" + Script).c_str());
        file.close();
        ::chmod(path.c_str(), 0700);
    }
    std::vector<std::string> List() const {
        std::vector<std::string> out;
        for (const auto& [k, v] : Vars)
            out.push_back(k + "=" + v);
        return out;
    }
};
