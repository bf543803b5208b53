/*
 * Gathers what the connector learns about itself and its surroundings at start-up, and converts
 * text between UTF-16 inside and UTF-8 outside. ReadConfig fills a TMcpConfig from environment
 * variables and stops at the first bad setting, whose code ConfigErrorText later turns into a
 * sentence for the user. ProgramPath feeds ProgramDir, and from these two ConnectorVersion and
 * ConnectorPlace work out which build is running and where it is installed. The command line is
 * shared state: SetCommandLine has to run before ExtensionDirArgument, which otherwise sees an
 * empty list and answers false. Failures come back as false, an empty string, a fallback text or
 * an error code.
 */
#include "connector/McpStartup.h"

#include "connector/McpJson.h"
#include "connector/McpVersion.h"

#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

// The result of the write is dropped, so a line that standard error does not take is lost and the
// caller goes on.
void LogLine(const std::u16string& Text) {
    std::string bytes = "vexa-mcp: " + Utf8Encode(Text) + "\n";
    // One write request per line, so lines of several threads do not mix.
    ssize_t r = ::write(2, bytes.data(), bytes.size());
    (void)r;
}

std::string Utf8Encode(const std::u16string& Text) {
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        uint32_t c = Text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 &&
            Text[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of
            // i keeps the low half from being read again as a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form, so it is replaced and the
            // output stays well-formed.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3 for the lead byte, and the low six bits 0x29 go
            // into the second.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Invalid sequences become one U+FFFD per maximal ill-formed part, as the
// Unicode standard recommends.
std::u16string Utf8Decode(const char* Bytes, size_t Start, size_t Count) {
    // The range is not checked here; Start + Count must lie within the caller's buffer.
    const auto* p = reinterpret_cast<const unsigned char*>(Bytes) + Start;
    const auto* end = p + Count;
    std::u16string out;
    // Count is an upper bound: one byte gives at most one UTF-16 unit, and a four-byte sequence
    // gives two.
    out.reserve(Count);
    while (p < end) {
        unsigned char b = *p;
        if (b < 0x80) {
            out.push_back(b);
            ++p;
            continue;
        }
        int need;
        uint32_t c;
        // These bounds apply to the next continuation byte. Some lead bytes narrow them for the
        // first one, which is enough to keep out overlong forms, surrogates and values above
        // U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        // C0 and C1 could only start overlong forms, so they end in the last branch together with
        // stray continuation bytes and F5 to FF.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            c = b & 0x0F;
            // E0 80 80 would be an overlong zero, and ED A0 80 would be the surrogate D800.
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            c = b & 0x07;
            // F0 90 starts at U+10000, the first value that needs four bytes, and F4 8F BF BF is
            // U+10FFFF, the last one.
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < need; ++i) {
            // The offending byte is not consumed, because it may begin a character itself: E2 82
            // 41 gives one U+FFFD and then the letter A.
            if (p >= end || *p < lo || *p > hi) {
                ok = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
            ++p;
            lo = 0x80;
            hi = 0xBF;
        }
        if (!ok) {
            out.push_back(0xFFFD);
            continue;
        }
        if (c >= 0x10000) {
            // Reverses the step in Utf8Encode: 0x1F600 less 0x10000 is 0xF600, which splits into
            // D83D and DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::u16string Utf8Decode(const std::string& Bytes) {
    return Utf8Decode(Bytes.data(), 0, Bytes.size());
}

// Repeats because write may take part of the data. After false, some of the bytes may already have
// gone out, so sending the whole text again could duplicate them. Empty input succeeds without a
// call.
bool WriteAll(int Handle, const std::string& Bytes) {
    size_t done = 0;
    while (done < Bytes.size()) {
        ssize_t n = ::write(Handle, Bytes.data() + done, Bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// An unset variable and one set to nothing look the same to the callers.
static std::u16string Env(const char* Name) {
    const char* v = std::getenv(Name);
    return v ? Utf8Decode(v, 0, std::strlen(v)) : std::u16string();
}

// Clears the old values first. An early return leaves the fields after it empty, so Error must be
// looked at before Login, Password or PipeName is used.
void ReadConfig(TMcpConfig& Config) {
    Config = TMcpConfig();
    // Kept untrimmed, so that the error text can quote exactly what was set.
    Config.ActivateValue = Env("VEXA_ACTIVATE");
    std::u16string activate = TrimText(Config.ActivateValue);
    // An unset value turns activation on, although the field itself starts as false. The
    // comparison is case-sensitive: TRUE is an error.
    if (activate.empty() || activate == u"true") {
        Config.Activate = true;
    } else if (activate == u"false") {
        Config.Activate = false;
    } else {
        Config.Error = ceInvalidActivate;
        return;
    }
    std::u16string pipe = TrimText(Env("VEXA_PIPE_NAME"));
    if (pipe.empty()) pipe = u"vexa-mcp";
    // At most 200 ASCII letters, digits, dots, underscores and hyphens. A name of dots alone, such
    // as "..", is refused although each character is allowed.
    bool valid = pipe.size() <= 200, dotsOnly = true;
    for (char16_t c : pipe) {
        bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!letter && c != u'.' && c != u'_' && c != u'-') valid = false;
        if (c != u'.') dotsOnly = false;
    }
    if (!valid || dotsOnly) {
        Config.Error = ceInvalidPipeName;
        return;
    }
    Config.PipeName = pipe;
    Config.Login = TrimText(Env("VEXA_AI_LOGIN"));
    Config.Password = TrimText(Env("VEXA_AI_PASSWORD"));
    if (Config.Login.empty() || Config.Password.empty()) Config.Error = ceMissingCredentials;
}

// Gives an empty text for ceNone. The login and password never appear in the result.
std::u16string ConfigErrorText(const TMcpConfig& Config) {
    switch (Config.Error) {
    case ceMissingCredentials:
        return u"The AI login and password are not set in the connector settings. Vexa shows them when you "
               u"create "
               u"the AI assistant user.";
    case ceInvalidActivate:
        return u"Invalid connector configuration: the automatic-start setting must be true or false (got " +
               QuoteJson(Config.ActivateValue) + u").";
    case ceInvalidPipeName:
        return u"Invalid connector configuration: the pipe name must use letters, digits, '.', '_' or '-' "
               u"only.";
    case ceNone:
        break;
    }
    return std::u16string();
}

std::string ProgramPath() {
    std::vector<char> buf(4096);
    while (true) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return std::string();
        // readlink cuts a long path without an error and adds no terminator. A completely filled
        // buffer may therefore hold a cut path, and the call is repeated with twice the room.
        if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

// The result has no trailing slash. A program directly under the root gives an empty string, the
// same as a failed lookup.
std::string ProgramDir() {
    std::string path = ProgramPath();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash);
}

namespace {
std::vector<std::string> CommandLine;
}

void SetCommandLine(int Argc, char** Argv) {
    CommandLine.assign(Argv, Argv + Argc);
}

// Looks for the option as the first argument after the program name. It answers true even when no
// folder follows, with Folder left empty, so the caller can tell the two cases apart.
bool ExtensionDirArgument(std::string& Folder) {
    Folder.clear();
    if (CommandLine.size() < 2 || CommandLine[1] != "--extension-dir") return false;
    if (CommandLine.size() > 2) Folder = CommandLine[2];
    return true;
}

static std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// "/home/u/cfg/Claude Extensions/vexa/" gives the root "/home/u/cfg" and the name "vexa". The
// parent folder is compared without regard to ASCII case, and the outputs are written only on
// success.
bool SplitExtensionDir(const std::string& Folder, std::string& SettingsRoot, std::string& ExtensionName) {
    std::string f = Folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    size_t slash = f.rfind('/');
    if (slash == std::string::npos) return false;
    std::string name = f.substr(slash + 1), parent = f.substr(0, slash);
    size_t slash2 = parent.rfind('/');
    std::string parentName = slash2 == std::string::npos ? parent : parent.substr(slash2 + 1);
    if (name.empty() || Lower(parentName) != "claude extensions") return false;
    ExtensionName = name;
    SettingsRoot = slash2 == std::string::npos ? std::string() : parent.substr(0, slash2);
    // For "/Claude Extensions/vexa" the cut leaves nothing before the slash, which means the root
    // folder; a relative path keeps an empty root.
    if (SettingsRoot.empty() && slash2 == 0) SettingsRoot = "/";
    return true;
}

namespace {

// Closes the descriptor on each return path of ReadFileVersion. A copy would close the same
// descriptor twice.
struct TFd {
    int Fd;
    explicit TFd(int AFd) : Fd(AFd) {}
    ~TFd() {
        if (Fd >= 0) ::close(Fd);
    }
};

bool ReadAt(int Fd, uint64_t Offset, void* Out, size_t Count, uint64_t FileSize) {
    // Subtracting instead of adding Offset and Count keeps huge values from wrapping past the
    // check.
    if (Offset > FileSize || Count > FileSize - Offset) return false;
    size_t done = 0;
    while (done < Count) {
        ssize_t n =
            ::pread(Fd, static_cast<char*>(Out) + done, Count - done, static_cast<off_t>(Offset + done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A field that is filled to the end without a zero byte counts as malformed and gives an empty
// string.
std::string FixedText(const char* Field, size_t Size) {
    size_t n = 0;
    while (n < Size && Field[n])
        ++n;
    return n < Size ? std::string(Field, n) : std::string();
}

} // namespace

// Finds the ".vexa_version" section through the section headers; every
// offset is checked against the file's size, so a damaged or hostile file
// is just one without a version.
bool ReadFileVersion(const std::string& Path, unsigned& MajorVersion, std::string& ProductVersion,
                     std::string& ProductName) {
    MajorVersion = 0;
    ProductVersion.clear();
    ProductName.clear();
    TFd fd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Fd < 0) return false;
    struct stat st;
    if (::fstat(fd.Fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    Elf64_Ehdr eh;
    if (!ReadAt(fd.Fd, 0, &eh, sizeof eh, size)) return false;
    // The headers are read straight into the 64-bit structs, so a file of another class or byte
    // order would be misread.
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB)
        return false;
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum) return false;
    // The section count has 16 bits, so the product cannot overflow, and this check limits the
    // table allocated below to the size of the file.
    if (eh.e_shoff > size || static_cast<uint64_t>(eh.e_shnum) * sizeof(Elf64_Shdr) > size - eh.e_shoff)
        return false;
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    if (!ReadAt(fd.Fd, eh.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr), size)) return false;
    const Elf64_Shdr& names = sections[eh.e_shstrndx];
    if (names.sh_type != SHT_STRTAB || names.sh_size > (1u << 20)) return false;
    std::vector<char> nameTable(names.sh_size);
    if (!ReadAt(fd.Fd, names.sh_offset, nameTable.data(), nameTable.size(), size)) return false;
    static const char wanted[] = ".vexa_version";
    for (const Elf64_Shdr& s : sections) {
        // The length is compared first so that the subtraction cannot wrap. The terminating zero
        // is part of the comparison, which keeps a longer name with the same beginning from
        // matching.
        if (s.sh_name >= nameTable.size() || nameTable.size() - s.sh_name < sizeof wanted ||
            std::memcmp(nameTable.data() + s.sh_name, wanted, sizeof wanted) != 0)
            continue;
        if (s.sh_type != SHT_PROGBITS || s.sh_size < sizeof(TMcpVersionRecord)) return false;
        TMcpVersionRecord record;
        if (!ReadAt(fd.Fd, s.sh_offset, &record, sizeof record, size)) return false;
        if (std::memcmp(record.Magic, McpVersionMagic, sizeof record.Magic) != 0) return false;
        MajorVersion = record.FileVersion[0];
        ProductName = FixedText(record.ProductName, sizeof record.ProductName);
        ProductVersion = FixedText(record.ProductVersion, sizeof record.ProductVersion);
        return true;
    }
    return false;
}

// A missing or unreadable version becomes "0.0.0", so the result is never empty.
std::u16string ConnectorVersion() {
    unsigned major;
    std::string version, name;
    if (!ReadFileVersion(ProgramPath(), major, version, name) || version.empty()) return u"0.0.0";
    return Utf8Decode(version);
}

// The extension folder is tested first and wins even when one of the two programs lies beside the
// connector.
std::u16string ConnectorPlace() {
    std::string dir = ProgramDir(), root, name;
    if (SplitExtensionDir(dir, root, name)) return u"claude_extension";
    struct stat st;
    for (const char* program : {"/VexaPro", "/VexaMail"})
        if (::stat((dir + program).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return u"vexa_folder";
    return u"other";
}

// typeid on the reference yields the thrown type, not the base. The demangled buffer comes from
// malloc, hence std::free; if demangling fails, the raw name is used.
std::u16string ExceptionClassName(const std::exception& E) {
    const char* mangled = typeid(E).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                std::free);
    return Utf8Decode(status == 0 && name ? std::string(name.get()) : std::string(mangled));
}

// Meant for a catch block, where it also names thrown objects that do not derive from
// std::exception. With no exception being handled it answers "unknown".
std::u16string ExceptionClassNameOfCurrent() {
    std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return u"unknown";
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                std::free);
    return Utf8Decode(status == 0 && name ? std::string(name.get()) : std::string(type->name()));
}
