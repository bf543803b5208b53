#pragma once
// The services every unit of vexa-mcp shares: the diagnostic line on standard
// error, UTF-8 at the process boundary, the configuration from the
// environment, and the connector's own version, place and extension folder.

#include <cstdint>
#include <string>

enum TMcpConfigError { ceNone, ceMissingCredentials, ceInvalidActivate, ceInvalidPipeName };

// Read once at start-up and copied by value into the server and the pipe client.
struct TMcpConfig {
    TMcpConfigError Error = ceNone;
    std::u16string ActivateValue;
    std::u16string Login;
    std::u16string Password;
    std::u16string PipeName;
    bool Activate = false;
};

void LogLine(const std::u16string& Text);
std::string Utf8Encode(const std::u16string& Text);
std::u16string Utf8Decode(const char* Bytes, size_t Start, size_t Count);
std::u16string Utf8Decode(const std::string& Bytes);
bool WriteAll(int Handle, const std::string& Bytes);

void ReadConfig(TMcpConfig& Config);
std::u16string ConfigErrorText(const TMcpConfig& Config);

std::string ProgramPath();
std::string ProgramDir();
void SetCommandLine(int Argc, char** Argv);
bool ExtensionDirArgument(std::string& Folder);
bool SplitExtensionDir(const std::string& Folder, std::string& SettingsRoot, std::string& ExtensionName);
bool ReadFileVersion(const std::string& Path, unsigned& MajorVersion, std::string& ProductVersion,
                     std::string& ProductName);
std::u16string ConnectorVersion();
std::u16string ConnectorPlace();

// The class name of an exception for the log ("std::runtime_error").
std::u16string ExceptionClassName(const std::exception& E);
std::u16string ExceptionClassNameOfCurrent();
