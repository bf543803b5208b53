#pragma once
// A private home for one test: HOME and the XDG folders in a temporary
// folder, a fixed locale, and the connector's variables as the test sets them.

#include <QDir>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

struct TMcpTestEnvironment {
    QTemporaryDir Dir;
    std::map<std::string, std::string> Vars;

    TMcpTestEnvironment() {
        const std::string root = Dir.path().toStdString();
        Vars["HOME"] = root + "/home";
        Vars["XDG_CONFIG_HOME"] = root + "/home/.config";
        Vars["XDG_DATA_HOME"] = root + "/home/.local/share";
        Vars["XDG_DATA_DIRS"] = root + "/system";
        Vars["PATH"] = "/usr/bin:/bin";
        Vars["LANG"] = "C";
        Vars["TZ"] = "UTC";
        Vars["VEXA_AI_LOGIN"] = "assistant";
        Vars["VEXA_AI_PASSWORD"] = "secret";
        QDir().mkpath(QString::fromStdString(Vars["XDG_CONFIG_HOME"]));
        QDir().mkpath(QString::fromStdString(Vars["XDG_DATA_HOME"] + "/applications"));
    }
    std::string Root() const { return Dir.path().toStdString(); }
    std::vector<std::string> List() const {
        std::vector<std::string> out;
        for (const auto& [k, v] : Vars)
            out.push_back(k + "=" + v);
        return out;
    }
};
