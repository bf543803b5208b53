/*
 * Edits the ChatGPT settings file so that it holds, changes or loses the connector's server entry.
 * The public Put and Take functions choose a mode of UpdateChatGPTSettings, which follows links,
 * reads and decodes the file, lets a TOML function make the new text, writes a backup and then
 * swaps the file through a temporary one. The TAIChatGPTRun it returns feeds the log line, the
 * failure notice and the start message. Text that may hold the password is passed to TomlWipe on
 * the ways out.
 */
#include "ai/host/ChatGPTSettings.h"

#include "ai/host/ChatGPTToml.h"
#include "core/utils/LangText.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 KMaxFileSize = qint64(2) * 1024 * 1024 * 1024;

// Fills the first %s or %d only, each two characters long; a text without one comes back
// unchanged.
QString FormatOne(QString Text, const QString& Arg) {
    const qsizetype At = Text.indexOf(QRegularExpression(QStringLiteral("%[sd]")));
    if (At >= 0) Text.replace(At, 2, Arg);
    return Text;
}

// Removes closing full stops, so the reason can stand inside another sentence: "Permission
// denied." becomes "Permission denied".
QString TrimReason(QString S) {
    S = S.trimmed();
    while (S.endsWith(QLatin1Char('.')))
        S.chop(1);
    return S.trimmed();
}

QString SystemMessage(int Code) {
    const char* M = std::strerror(Code);
    QString S = M ? TrimReason(QString::fromLocal8Bit(M)) : QString();
    // An "Unknown error" text says no more than the number, so it counts as none and the callers
    // word the code themselves.
    if (S.isEmpty() || S.startsWith(QLatin1String("Unknown error"))) return QString();
    return S;
}

void SystemFailure(TAIChatGPTRun& R, int Code) {
    R.Outcome = TAIChatGPTOutcome::acoFailed;
    R.Cause = TAIChatGPTCause::accSystem;
    R.Code = uint32_t(Code);
    R.Reason = SystemMessage(Code);
    if (R.Reason.isEmpty()) R.Reason = FormatOne(GetLangStr(7489), QString::number(Code));
}

void Refuse(TAIChatGPTRun& R, TAIChatGPTCause Cause, int TextId) {
    R.Outcome = TAIChatGPTOutcome::acoRefused;
    R.Cause = Cause;
    R.Reason = GetLangStr(TextId);
}

QByteArray Native(const QString& Path) {
    return QFile::encodeName(Path);
}

// A symbolic link is followed to the file it names, so that a linked
// dotfile is edited where it lives and stays a link.
QString FollowLinks(const QString& Path) {
    QString P = Path;
    // The limit ends a ring of links; the path reached then fails in the caller's stat.
    for (int i = 0; i < 40; ++i) {
        struct stat L;
        // A path that does not exist is returned as well, so for a dangling link the result is its
        // missing target, and a new file is created there.
        if (::lstat(Native(P).constData(), &L) != 0 || !S_ISLNK(L.st_mode)) return P;
        const QString Target = QFileInfo(P).symLinkTarget();
        if (Target.isEmpty()) return P;
        P = Target;
    }
    return P;
}

// Returns 0 or an errno value. Out may hold part of the file after an error, which is why the
// caller wipes it then too.
int ReadWhole(const QString& Path, QByteArray& Out) {
    const int Fd = ::open(Native(Path).constData(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return errno;
    struct stat St;
    if (::fstat(Fd, &St) != 0) {
        // Saved first, because close may overwrite errno.
        const int E = errno;
        ::close(Fd);
        return E;
    }
    if (S_ISDIR(St.st_mode)) {
        ::close(Fd);
        return EISDIR;
    }
    if (St.st_size >= KMaxFileSize) {
        ::close(Fd);
        return EFBIG;
    }
    // The size is only a first guess, since the file may change meanwhile. For 100 bytes the first
    // read fills the buffer, it grows to 4196, the next read returns 0 and the buffer is cut back
    // to 100.
    Out.resize(qsizetype(St.st_size));
    qsizetype Got = 0;
    for (;;) {
        if (Got == Out.size()) {
            // Checked again while reading, for a file that grows past the limit after fstat.
            if (Out.size() >= KMaxFileSize) {
                ::close(Fd);
                return EFBIG;
            }
            Out.resize(Out.size() + 4096);
        }
        const ssize_t N = ::read(Fd, Out.data() + Got, size_t(Out.size() - Got));
        if (N < 0) {
            if (errno == EINTR) continue;
            const int E = errno;
            ::close(Fd);
            return E;
        }
        if (N == 0) break;
        Got += N;
    }
    Out.resize(Got);
    ::close(Fd);
    return 0;
}

// A single write may take only part of the bytes, so Done moves on by what was accepted until all
// are out.
int WriteAll(int Fd, const QByteArray& Bytes) {
    qsizetype Done = 0;
    while (Done < Bytes.size()) {
        const ssize_t N = ::write(Fd, Bytes.constData() + Done, size_t(Bytes.size() - Done));
        if (N < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        Done += N;
    }
    return 0;
}

// A new file of exactly these bytes, mode 0600; fails when one exists.
int CreateExclusive(const QString& Path, const QByteArray& Bytes) {
    const int Fd =
        ::open(Native(Path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0) return errno;
    int E = WriteAll(Fd, Bytes);
    // Forces the bytes to disk before a rename can put this file in place of the old one;
    // otherwise a crash could leave the final name with missing content.
    if (E == 0 && ::fsync(Fd) != 0) E = errno;
    // An error on close counts only when nothing failed earlier, so the first cause is the one
    // reported.
    if (::close(Fd) != 0 && E == 0) E = errno;
    return E;
}

// Makes the rename itself last through a crash. Errors are ignored, as the new file is already in
// place.
void SyncFolder(const QString& Folder) {
    const int Fd = ::open(Native(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0) return;
    ::fsync(Fd);
    ::close(Fd);
}

// The temporary file lies beside the target because rename works only within one file system. The
// rename replaces the target in one step, so a reader finds the whole old file or the whole new
// one.
int ReplaceThroughTemporary(const QString& Path, const QByteArray& Bytes) {
    const QString Tmp = Path + QStringLiteral(".vexa.tmp");
    ::unlink(Native(Tmp).constData());
    // Needs the unlink above: a file left by an interrupted run would make the exclusive creation
    // fail with EEXIST.
    int E = CreateExclusive(Tmp, Bytes);
    if (E == 0 && ::rename(Native(Tmp).constData(), Native(Path).constData()) != 0) E = errno;
    if (E != 0) {
        ::unlink(Native(Tmp).constData());
        return E;
    }
    SyncFolder(QFileInfo(Path).absolutePath());
    return 0;
}

struct TBackupName {
    QString Prefix; // name without extension + ".backup_"
    QString Ext;    // ".toml" or empty
};
// "config.toml" gives "config.backup_" and ".toml". A name without a dot, or with its only dot in
// front, is kept whole and gets no extension.
TBackupName BackupNameOf(const QString& Path) {
    const QFileInfo Fi(Path);
    const QString Name = Fi.fileName();
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    if (Dot <= 0) return {Name + QStringLiteral(".backup_"), QString()};
    return {Name.left(Dot) + QStringLiteral(".backup_"), Name.mid(Dot)};
}

void PruneOlderBackups(const QString& Path, const QString& Newest) {
    const TBackupName B = BackupNameOf(Path);
    // The name parts are escaped so that their dots match only dots, and the fixed digit pattern
    // keeps other files in the folder out of the deletion.
    const QRegularExpression Re(QStringLiteral("^") + QRegularExpression::escape(B.Prefix) +
                                    QStringLiteral("\\d{8}_\\d{4}") + QRegularExpression::escape(B.Ext) +
                                    QStringLiteral("$"),
                                QRegularExpression::CaseInsensitiveOption);
    const QDir Dir = QFileInfo(Path).absoluteDir();
    for (const QFileInfo& F :
         Dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString N = F.fileName();
        if (!Re.match(N).hasMatch() || F.isDir()) continue;
        // The stamp has a fixed width with the year first, so name order is time order. Newest
        // itself and copies with a later stamp stay.
        if (QString::compare(N, Newest, Qt::CaseInsensitive) < 0)
            ::unlink(Native(F.absoluteFilePath()).constData());
    }
}

bool DecodeStrictUtf8(const QByteArray& Bytes, bool& Bom, QString& Text) {
    QByteArrayView View(Bytes);
    // Reported to the caller, which puts the mark back in front of the new bytes.
    Bom = View.startsWith("\xEF\xBB\xBF");
    if (Bom) View = View.sliced(3);
    // A NUL byte is valid UTF-8 but never text: UTF-16 files end here too.
    if (View.contains('\0')) return false;
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder D(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    Text = D.decode(View);
    return !D.hasError();
}

} // namespace

QString ChatGPTSettingsPath(const QString& Home) {
    // Only a text to show: it is not absolute and contains '%', so UpdateChatGPTSettings refuses
    // it as accNoProfile.
    if (Home.isEmpty() || !QDir::isAbsolutePath(Home)) return QStringLiteral("%HOME%/.codex/config.toml");
    QString H = Home;
    if (!H.endsWith(QLatin1Char('/'))) H += QLatin1Char('/');
    return H + QStringLiteral(".codex/config.toml");
}

QString ChatGPTSettingsPath() {
    return ChatGPTSettingsPath(qEnvironmentVariable("HOME"));
}

QString ConnectorExePath(const QString& Folder) {
    QString F = Folder;
    if (!F.endsWith(QLatin1Char('/'))) F += QLatin1Char('/');
    return F + QStringLiteral("vexa-mcp");
}

QString ConnectorPackagePath(const QString& Folder) {
    if (Folder.isEmpty()) return QString();
    QString F = Folder;
    if (!F.endsWith(QLatin1Char('/'))) F += QLatin1Char('/');
    const QString P = F + QStringLiteral("vexa-mcp.mcpb");
    // Empty when the package is not there, so a caller can test the result instead of the disk.
    return QFileInfo(P).isFile() ? P : QString();
}

QString ExplorerSelectArgument(const QString& Path) {
    return QUrl::fromLocalFile(Path).toString(QUrl::FullyEncoded);
}

// Mode 0 puts the server block, 1 takes the server out, 2 puts the password and 3 the connector
// command. Argument is the text for modes 0, 2 and 3. It comes by value so that this copy can be
// wiped. Time stamps the backup, an invalid one meaning now. Nothing on disk changes before the
// new text is complete.
TAIChatGPTRun UpdateChatGPTSettings(const QString& Path, int Mode, QString Argument, QDateTime Time) {
    TAIChatGPTRun R;
    QString MadeBackup;
    QByteArray Bytes, NewBytes;
    QString Text, NewText;
    try {
        if (!QDir::isAbsolutePath(Path) || Path.contains(QLatin1Char('%'))) {
            R.Outcome = TAIChatGPTOutcome::acoFailed;
            R.Cause = TAIChatGPTCause::accNoProfile;
            R.Reason = GetLangStr(7487);
            TomlWipe(Argument);
            return R;
        }
        const QString File = FollowLinks(Path);
        struct stat St;
        bool Exists = true;
        if (::stat(Native(File).constData(), &St) != 0) {
            const int E = errno;
            // A missing file or folder is a normal case; other errors, such as denied access, stop
            // the run.
            if (E != ENOENT && E != ENOTDIR) {
                SystemFailure(R, E);
                TomlWipe(Argument);
                return R;
            }
            Exists = false;
        }
        bool Bom = false;
        // Only putting the whole block may create the file; the other modes need an entry to work
        // on.
        if (!Exists && Mode != 0) {
            R.Outcome = TAIChatGPTOutcome::acoNoFile;
            TomlWipe(Argument);
            return R;
        }
        if (Exists) {
            if (const int E = ReadWhole(File, Bytes)) {
                SystemFailure(R, E);
                TomlWipe(Bytes);
                TomlWipe(Argument);
                return R;
            }
            if (!DecodeStrictUtf8(Bytes, Bom, Text)) {
                Refuse(R, TAIChatGPTCause::accNotUtf8, 7486);
                TomlWipe(Bytes);
                TomlWipe(Text);
                TomlWipe(Argument);
                return R;
            }
        }
        // The value for nothing to change; an unknown Mode keeps it and ends as acoNone.
        int Code = 1;
        switch (Mode) {
        case 0:
            Code = PutServerBlock(Text, Argument, NewText);
            break;
        case 1:
            Code = TakeServerOut(Text, NewText);
            break;
        case 2:
            Code = PutPassword(Text, Argument, NewText);
            break;
        case 3:
            Code = PutConnectorCommand(Text, Argument, NewText);
            break;
        default:
            break;
        }
        TomlWipe(Argument);
        TomlWipe(Text);
        switch (Code) {
        case 0:
            break;
        case 2:
            // A foreign server of the same name is a refusal when the block was to be put in, but
            // only an outcome to note for the modes that change our own entry.
            if (Mode == 0)
                Refuse(R, TAIChatGPTCause::accNotOurs, 7488);
            else
                R.Outcome = TAIChatGPTOutcome::acoNotOurs;
            break;
        case 3:
            Refuse(R, TAIChatGPTCause::accNotTables, 7484);
            break;
        case 4:
            Refuse(R, TAIChatGPTCause::accNotToml, 7485);
            break;
        default:
            R.Outcome = TAIChatGPTOutcome::acoNone;
            break;
        }
        if (Code != 0) {
            TomlWipe(Bytes);
            TomlWipe(NewText);
            return R;
        }
        // Marks that a change was worked out and writing begins. ChatGPTStartFailureText speaks up
        // only for failures after this point.
        R.Edited = true;
        NewBytes = NewText.toUtf8();
        TomlWipe(NewText);
        if (Bom) NewBytes.prepend("\xEF\xBB\xBF");

        QString BackupName;
        const QString Folder = QFileInfo(File).absolutePath();
        if (Exists) {
            if (!Time.isValid()) Time = QDateTime::currentDateTime();
            const TBackupName B = BackupNameOf(File);
            BackupName = B.Prefix + Time.toString(QStringLiteral("yyyyMMdd_HHmm")) + B.Ext;
            const QString BackupPath = Folder + QLatin1Char('/') + BackupName;
            struct stat Bs;
            // A copy from the same minute is kept. With two edits in one minute, the backup still
            // holds the text from before the first, and MadeBackup stays empty so that a later
            // failure does not delete it.
            if (::lstat(Native(BackupPath).constData(), &Bs) != 0) {
                if (const int E = CreateExclusive(BackupPath, Bytes)) {
                    // With EEXIST the file appeared after the lstat and is not ours to remove;
                    // otherwise a half-written copy is cleared away.
                    if (E != EEXIST) ::unlink(Native(BackupPath).constData());
                    SystemFailure(R, E);
                    TomlWipe(Bytes);
                    TomlWipe(NewBytes);
                    return R;
                }
                MadeBackup = BackupPath;
            }
        } else if (!QFileInfo(Folder).isDir()) {
            // Makes only the last folder of the path, open to its owner alone; if the folder above
            // is missing too, this fails and is reported.
            if (::mkdir(Native(Folder).constData(), 0700) != 0) {
                SystemFailure(R, errno);
                TomlWipe(NewBytes);
                return R;
            }
        }
        TomlWipe(Bytes);
        if (const int E = ReplaceThroughTemporary(File, NewBytes)) {
            SystemFailure(R, E);
            // The settings file was not replaced, so the copy made in this run has no use.
            if (!MadeBackup.isEmpty()) ::unlink(Native(MadeBackup).constData());
            TomlWipe(NewBytes);
            return R;
        }
        TomlWipe(NewBytes);
        if (Exists) {
            R.Outcome = TAIChatGPTOutcome::acoUpdated;
            R.Backup = BackupName;
            // Older copies go only after the new file is in place; a failed run leaves them all.
            PruneOlderBackups(File, BackupName);
        } else {
            R.Outcome = TAIChatGPTOutcome::acoCreated;
        }
        return R;
    } catch (const std::exception& E) {
        // An exception may come from any step, so the buffers are wiped whatever they hold, and a
        // backup of this run is taken back.
        if (!MadeBackup.isEmpty()) ::unlink(Native(MadeBackup).constData());
        TomlWipe(Bytes);
        TomlWipe(NewBytes);
        TomlWipe(Text);
        TomlWipe(NewText);
        TomlWipe(Argument);
        // Carried over the reset, because the start message depends on it.
        const bool Edited = R.Edited;
        R = TAIChatGPTRun();
        R.Edited = Edited;
        R.Outcome = TAIChatGPTOutcome::acoFailed;
        R.Cause = TAIChatGPTCause::accSystem;
        R.Reason = QString::fromUtf8(E.what());
        return R;
    }
}

TAIChatGPTRun PutChatGPTServerBlock(const QString& Path, QString Block, QDateTime Time) {
    return UpdateChatGPTSettings(Path, 0, std::move(Block), Time);
}
TAIChatGPTRun TakeChatGPTServerOut(const QString& Path, QDateTime Time) {
    return UpdateChatGPTSettings(Path, 1, QString(), Time);
}
TAIChatGPTRun PutChatGPTPassword(const QString& Path, QString Password, QDateTime Time) {
    return UpdateChatGPTSettings(Path, 2, std::move(Password), Time);
}
TAIChatGPTRun PutChatGPTConnectorCommand(const QString& Path, const QString& ConnectorPath, QDateTime Time) {
    return UpdateChatGPTSettings(Path, 3, ConnectorPath, Time);
}

namespace {
// Gives the log fixed wording for the known causes, where R.Reason holds a GetLangStr text for the
// user. A system error is looked up again from its code, and R.Reason serves only when there is no
// code, as after an exception.
QString CauseText(const TAIChatGPTRun& R) {
    switch (R.Cause) {
    case TAIChatGPTCause::accNoProfile:
        return QStringLiteral("the folder of your user profile is not known");
    case TAIChatGPTCause::accNotOurs:
        return QStringLiteral("it already has another server named \"Vexa\"");
    case TAIChatGPTCause::accNotTables:
        return QStringLiteral("the server Vexa is set there without [mcp_servers.Vexa] tables");
    case TAIChatGPTCause::accNotToml:
        return QStringLiteral("the file is not valid TOML");
    case TAIChatGPTCause::accNotUtf8:
        return QStringLiteral("the file is not UTF-8 text");
    default:
        break;
    }
    if (R.Code != 0) {
        const QString M = SystemMessage(int(R.Code));
        return M.isEmpty() ? QStringLiteral("system error %1").arg(R.Code) : M;
    }
    return R.Reason;
}
} // namespace

QString ChatGPTLogLine(const QString& Context, int Mode, const QString& Path, const TAIChatGPTRun& Run) {
    static const char* const Words[] = {"putting the server Vexa into", "taking the server Vexa out of",
                                        "putting the new password into",
                                        "putting the command vexa-mcp.exe into"};
    // A Mode outside 0 to 3 takes the first wording instead of reading past the array.
    const QString W = QLatin1String(Words[Mode >= 0 && Mode <= 3 ? Mode : 0]);
    QString Outcome;
    switch (Run.Outcome) {
    case TAIChatGPTOutcome::acoCreated:
        Outcome = QStringLiteral("the file was created");
        break;
    case TAIChatGPTOutcome::acoUpdated:
        Outcome = QStringLiteral("done; the backup copy is ") + Run.Backup;
        break;
    case TAIChatGPTOutcome::acoNoFile:
        Outcome = QStringLiteral("there is no such file");
        break;
    case TAIChatGPTOutcome::acoNone:
        Outcome = QStringLiteral("it has nothing of Vexa to change");
        break;
    case TAIChatGPTOutcome::acoNotOurs:
        Outcome = QStringLiteral("its server Vexa runs another program; left as it is");
        break;
    case TAIChatGPTOutcome::acoRefused:
        Outcome = QStringLiteral("left as it is: ") + CauseText(Run);
        break;
    case TAIChatGPTOutcome::acoFailed:
        Outcome = QStringLiteral("failed: ") + CauseText(Run);
        break;
    }
    // All four values go into one arg call, so a "%1" inside a path is not taken for a
    // placeholder.
    return QStringLiteral("%1: %2 the ChatGPT settings file %3: %4").arg(Context, W, Path, Outcome);
}

// Only a created or updated file counts as success. Path stays empty when the profile folder is
// unknown, and ShowConfig is set in that case alone.
TAIChatGPTFailure ChatGPTFailureNotice(const TAIChatGPTRun& Run, const QString& Path) {
    TAIChatGPTFailure F;
    if (Run.Outcome == TAIChatGPTOutcome::acoCreated || Run.Outcome == TAIChatGPTOutcome::acoUpdated)
        return F;
    F.Failed = true;
    if (Run.Outcome == TAIChatGPTOutcome::acoFailed && Run.Cause == TAIChatGPTCause::accNoProfile) {
        F.Reason = GetLangStr(7481);
        F.Action = GetLangStr(7482);
        F.ShowConfig = true;
        return F;
    }
    F.Path = Path;
    if (Run.Outcome == TAIChatGPTOutcome::acoRefused &&
        (Run.Cause == TAIChatGPTCause::accNotOurs || Run.Cause == TAIChatGPTCause::accNotTables)) {
        F.Reason = GetLangStr(7477);
        F.Action = GetLangStr(7478);
    } else if (Run.Outcome == TAIChatGPTOutcome::acoRefused) {
        F.Reason = GetLangStr(7479);
        F.Action = GetLangStr(7480);
    } else {
        // The reason goes into the middle of a sentence, so its own full stops are removed first.
        F.Reason = FormatOne(GetLangStr(7475), TrimReason(Run.Reason));
        F.Action = GetLangStr(7476);
    }
    return F;
}

// Breaks only after a separator. With Width 12, "/home/user/.codex/config.toml" becomes
// "/home/user/", ".codex/" and "config.toml", because adding ".codex/" to the first 11 characters
// would make 18. A part longer than Width stays whole on its own line.
QString BreakPathLines(const QString& Path, int Width) {
    QStringList Parts;
    QString Cur;
    for (QChar C : Path) {
        Cur += C;
        if (C == u'/' || C == u'\\') {
            Parts << Cur;
            Cur.clear();
        }
    }
    if (!Cur.isEmpty()) Parts << Cur;
    QStringList Lines;
    QString Line;
    for (const QString& P : Parts) {
        if (!Line.isEmpty() && Line.size() + P.size() > Width) {
            Lines << Line;
            Line.clear();
        }
        Line += P;
    }
    if (!Line.isEmpty()) Lines << Line;
    return Lines.join(QLatin1Char('\n'));
}

QString ChatGPTStartFailureText(const TAIChatGPTRun& Run, const QString& Path) {
    // Refusals, a missing file and failures before the edit give an empty text, so the start stays
    // silent about them.
    if (!Run.Edited || Run.Outcome != TAIChatGPTOutcome::acoFailed) return QString();
    const TAIChatGPTFailure F = ChatGPTFailureNotice(Run, Path);
    return F.Reason + QLatin1Char('\n') + BreakPathLines(Path, 40) + QStringLiteral("\n\n") +
           GetLangStr(7490);
}
