/*
 * Hands links, files, programs, web pages and mail over to the desktop, with small helpers for
 * resource texts and screen scaling. OpenLink tries the program's own composer and item links
 * first, then DesktopServicesOpenTarget, which either starts a program or opens a URL. ComposeMail
 * asks the installed message handler and, when there is none or it declines, goes through
 * MailtoURL into OpenLink. The replaceable hooks live in function-local statics, so they have to
 * be set before the calls meant to use them.
 */
#include "core/utils/DesktopServices.h"

#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/LinkPaths.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <atomic>
#include <cmath>
#include <memory>

namespace {

constexpr int DesktopDeadLinkText = 2321;
constexpr int DesktopErrorCaptionText = 80;

// A plain QCoreApplication, or no application at all, makes the cast null, which keeps the callers
// away from functions that need a QGuiApplication.
bool HaveDesktop() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Only a real program is started: on file systems without permission bits
// every document looks executable.
bool IsProgramFile(const QFileInfo& info) {
    if (!info.isFile() || !info.isExecutable()) return false;
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Four bytes hold the whole ELF mark, and a script needs only the first two. A shorter file
    // gives a shorter array and simply fails the comparison it is too short for.
    const QByteArray head = file.read(4);
    // The literal is split because "E" is a hex digit: in one piece the escape would run on into
    // it and no longer mean the byte 0x7F.
    return head == "\x7f"
                   "ELF" ||
           head.startsWith("#!");
}

// A scheme of more than one letter; "C:" would be a drive.
bool DesktopServicesHasScheme(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1;
}

TNewMessageHandler& DesktopNewMessageHandler() {
    // Set at start-up and used by the user-interface thread only.
    static TNewMessageHandler handler;
    return handler;
}

// Every break is folded to a lone LF first so that the last step can widen them all alike;
// otherwise a CR LF already there would become CR CR LF. "a\r\nb\rc" becomes "a\nb\nc" and then
// "a\r\nb\r\nc".
QString NormalizedLineBreaks(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return text;
}

} // namespace

QString LoadResourceText(const QString& Name) {
    if (Name.isEmpty()) return {};
    const QString path = Name.startsWith(u':') ? Name : QStringLiteral(":/") + Name;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Size counts pixels at 96 per inch. At 120 per inch, 10 gives 12.5 and rounds to 12, while 14
// gives 17.5 and rounds to 18.
int ScaleByDPI(int Size, double DotsPerInch) {
    // nearbyint rounds halves to even in the default rounding mode.
    return static_cast<int>(std::nearbyint(double(Size) * DotsPerInch / 96.0));
}

namespace {
// Written by the user-interface thread, read by every thread.
std::atomic<double> ScreenPixelsPerInch{0.0};
} // namespace

// A NaN fails the comparison too and is stored as 0, the mark that makes PixelsPerInch ask the
// screen again. Relaxed order is enough because the number publishes no other data.
void SetPixelsPerInch(double Value) {
    ScreenPixelsPerInch.store(Value > 0 ? Value : 0.0, std::memory_order_relaxed);
}

double PixelsPerInch() {
    // Loaded once, so the test and the return see the same number even when another thread's store
    // falls between them.
    const double set = ScreenPixelsPerInch.load(std::memory_order_relaxed);
    if (set > 0) return set;
    if (HaveDesktop()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->logicalDotsPerInch();
    }
    return 96.0;
}

int ScaleByDPI(int Size) {
    return ScaleByDPI(Size, PixelsPerInch());
}

namespace {
// Replaced by tests (and any caller that must not reach the desktop).
TDesktopHandOff& DesktopServicesHandOff() {
    static TDesktopHandOff handOff;
    return handOff;
}

// A hook that is set decides alone: its false is returned as it is and the desktop is not tried
// afterwards.
bool DesktopServicesOpenUrl(const QUrl& Url) {
    const TDesktopHandOff& handOff = DesktopServicesHandOff();
    if (handOff.OpenUrl) return handOff.OpenUrl(Url);
    return HaveDesktop() && QDesktopServices::openUrl(Url);
}

// For a detached start, true means only that the program was started; how it ends is not heard
// here.
bool DesktopServicesStartProgram(const QString& Program, const QStringList& Arguments) {
    const TDesktopHandOff& handOff = DesktopServicesHandOff();
    if (handOff.StartProgram) return handOff.StartProgram(Program, Arguments);
    return QProcess::startDetached(Program, Arguments);
}
} // namespace

// Both members are replaced together, so a default-constructed TDesktopHandOff brings back the
// desktop for both.
void SetDesktopHandOff(TDesktopHandOff HandOff) {
    DesktopServicesHandOff() = std::move(HandOff);
}

namespace {

bool DesktopServicesAltHeld() {
    const TLinkServices& services = LinkServices();
    if (services.AltHeld) return services.AltHeld();
    return HaveDesktop() && (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
}

// The shell's part: programs, documents, folders and URLs.
bool DesktopServicesOpenTarget(const QString& Target, const QString& Parameters) {
    // The disk is asked first: a name that exists is treated as a file even if it would also read
    // as a URL.
    const QFileInfo info(Target);
    if (info.exists()) {
        if (IsProgramFile(info))
            return DesktopServicesStartProgram(info.absoluteFilePath(), QProcess::splitCommand(Parameters));
        return DesktopServicesOpenUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    }
    // The "mailto:" prefix is tested on its own because the strict parse may refuse such a link,
    // while the QUrl built from it is parsed tolerantly.
    if (Target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) || DesktopServicesHasScheme(Target))
        return DesktopServicesOpenUrl(QUrl(Target));
    return false;
}

} // namespace

// The order matters: composer, item link, question about a dead file, desktop. The first step that
// takes the link ends the call. With AskRemove the call can also end by exception, so such callers
// must catch EDeadLinkDecision.
bool OpenLink(const QString& Target, const QString& Parameters, bool AskRemove) {
    if (Target.isEmpty()) return false;
    const TLinkServices& services = LinkServices();
    const bool mainWindow = MainForm() != nullptr;
    if (mainWindow && Target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) &&
        services.HasDefaultMailAccount && services.HasDefaultMailAccount()) {
        // The addresses and any query go to the composer as the recipient text.
        TNewMessage message;
        message.To = Target.mid(7);
        if (NewMessage(message)) return true;
    }
    TItemLinkTarget item;
    if (mainWindow && services.ResolveItemLink && services.ResolveItemLink(Target, item)) {
        // A negative Module leaves nothing to select in, so Alt is then ignored and the editor is
        // used.
        if (DesktopServicesAltHeld() && item.Module >= 0) {
            if (services.SelectRecord) services.SelectRecord(item.Module, item.ID, item.SubAnchor);
        } else if (services.EditItem) {
            services.EditItem(item.ID, item.SubAnchor);
        }
        return true;
    }
    if (AskRemove && IsFilePath(Target) && !QFileInfo::exists(Target)) {
        QString text = GetLangStr(DesktopDeadLinkText);
        text.replace(QLatin1String("%s"), Target);
        const int answer = ShowMessageBox(text, GetLangStr(DesktopErrorCaptionText), MB_YESNO | MB_ICONERROR);
        // The answer travels as an exception, so the dead link never reaches the desktop: Yes
        // carries true, any other answer false.
        throw EDeadLinkDecision(answer == IDYES);
    }
    // An item link that gets this far was not resolved and means nothing to the desktop; it ends
    // here without a log line.
    if (IsItemLink(Target) && !DesktopServicesHasScheme(Target)) return false;
    const bool opened = DesktopServicesOpenTarget(Target, Parameters);
    if (!opened) qWarning("The desktop could not open the link \"%s\"", qUtf8Printable(Target));
    return opened;
}

namespace {

// xdg-open's exit codes for "no program found for it" and "the program it
// found failed".
constexpr int DesktopOpenerFoundNone = 3;
constexpr int DesktopOpenerFailed = 4;

} // namespace

void OpenWebPage(const QString& Url, std::function<void()> NoBrowser) {
    const auto noBrowser = [Url](const std::function<void()>& Tell) {
        qWarning("No web browser opened \"%s\"", qUtf8Printable(Url));
        if (Tell) Tell();
    };
    // Qt hands a page to xdg-open and counts its start as success, though
    // without a browser it ends with nothing shown: the opener is started
    // here, and its end is heard.
    const QString opener = HaveDesktop() && !DesktopServicesHandOff().OpenUrl
                               ? QStandardPaths::findExecutable(QStringLiteral("xdg-open"))
                               : QString();
    // Without an opener the result is known at once, so NoBrowser runs before the call returns.
    if (opener.isEmpty()) {
        if (!DesktopServicesOpenUrl(QUrl(Url))) noBrowser(NoBrowser);
        return;
    }
    // The process must outlive this call, so the application owns it until one of the two handlers
    // below calls deleteLater.
    auto* process = new QProcess(QCoreApplication::instance());
    // No pipes: a browser the opener starts may outlive this program and
    // write to its output.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, noBrowser, NoBrowser](int Code, QProcess::ExitStatus Status) {
                         process->deleteLater();
                         if (Status == QProcess::NormalExit &&
                             (Code == DesktopOpenerFoundNone || Code == DesktopOpenerFailed))
                             noBrowser(NoBrowser);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, noBrowser, NoBrowser](QProcess::ProcessError Error) {
                         // A process that never started emits no finished signal, so that case is
                         // handled here. After a crash finished still comes and does the clean-up.
                         if (Error != QProcess::FailedToStart) return;
                         process->deleteLater();
                         noBrowser(NoBrowser);
                     });
    // Started only after both connections are made, so that an early failure is not missed.
    process->start(opener, {QUrl(Url).toString(QUrl::FullyEncoded)});
}

QString TextAfterFileName(const QString& Text) {
    const qsizetype dot = Text.indexOf(u'.');
    // The length is tested before the indexing. In "viewer.exe -r file.txt" the first dot is at 6
    // and the blank at 10, so the result starts at 11: "-r file.txt".
    if (dot < 0 || dot + 4 >= Text.size() || Text[dot + 4] != u' ') return QString();
    for (qsizetype i = dot + 1; i <= dot + 3; ++i) {
        const char16_t c = Text[i].unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return QString();
    }
    return Text.mid(dot + 5);
}

// With nothing behind the blank there are no arguments, and "viewer.exe " comes back whole, blank
// included.
QString FileNamePart(const QString& Text) {
    if (TextAfterFileName(Text).isEmpty()) return Text;
    return Text.left(Text.indexOf(u'.') + 4);
}

namespace {

// RFC 6068: what an address may keep in the "to" part ("," separates them).
const QByteArray MailtoAddressChars = "!$'()*+;:@";

// Appends "name=" and as much of Value, percent-encoded, as fits within
// Limit characters of Url, never cutting a character; false when cut.
bool MailtoAppendField(QString& Url, QChar& Joiner, const char* Name, const QString& Value, qsizetype Limit) {
    if (Value.isEmpty()) return true;
    const QString head = Joiner + QLatin1String(Name) + u'=';
    if (Url.size() + head.size() >= Limit) return false;
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(Value));
    // Changed only once a field is certain to be written, so the first field present gets "?" even
    // when the subject is empty.
    Joiner = u'&';
    if (Url.size() + head.size() + encoded.size() <= Limit) {
        Url += head + encoded;
        return true;
    }
    Url += head;
    for (qsizetype i = 0; i < Value.size();) {
        // A surrogate pair is encoded as one piece: its four UTF-8 bytes take twelve characters,
        // which go in together or not at all.
        const qsizetype units = (Value[i].isHighSurrogate() && i + 1 < Value.size()) ? 2 : 1;
        const QString piece = QString::fromLatin1(QUrl::toPercentEncoding(Value.mid(i, units)));
        if (Url.size() + piece.size() > Limit) break;
        Url += piece;
        i += units;
    }
    return false;
}

} // namespace

QString MailtoURL(const QString& Recipient, const QString& Subject, const QString& Body) {
    QStringList addresses;
    // Entries without an address are skipped so that no empty place appears in the list. A comma
    // inside an address becomes %2C and cannot pass for a separator.
    for (const TEMailAddressItem& item : ParseEMailAddressList(Recipient))
        if (!item.Address.trimmed().isEmpty())
            addresses << QString::fromLatin1(
                QUrl::toPercentEncoding(item.Address.trimmed(), MailtoAddressChars));
    QString url = QStringLiteral("mailto:") + addresses.join(u',');
    QChar joiner = u'?';
    const bool subjectWhole = MailtoAppendField(url, joiner, "subject", Subject, MaxMailtoURLLength);
    const bool bodyWhole =
        MailtoAppendField(url, joiner, "body", NormalizedLineBreaks(Body), MaxMailtoURLLength);
    if (!subjectWhole || !bodyWhole)
        qWarning("The mail text was cut to %lld characters to fit a mailto URL",
                 qlonglong(MaxMailtoURLLength));
    return url;
}

void SetNewMessageHandler(TNewMessageHandler Handler) {
    DesktopNewMessageHandler() = std::move(Handler);
}

bool NewMessage(const TNewMessage& Message) {
    const TNewMessageHandler& handler = DesktopNewMessageHandler();
    return handler && handler(Message);
}

void SetComposeMailHandler(TComposeMailHandler Handler) {
    // An empty handler must not be wrapped: the lambda would count as an installed composer and
    // throw std::bad_function_call when called.
    if (!Handler) {
        DesktopNewMessageHandler() = nullptr;
        return;
    }
    // Only these four fields reach such a handler; the account, ToGiven and Files stay behind.
    DesktopNewMessageHandler() = [Handler = std::move(Handler)](const TNewMessage& Message) {
        return Handler(Message.Subject, Message.Body, Message.ItemID, Message.To);
    };
}

bool ComposeMail(const QString& Subject, const QString& Body, qint64 ItemID, const QString& Recipient) {
    TNewMessage message;
    message.Subject = Subject;
    message.Body = Body;
    message.ItemID = ItemID;
    message.To = Recipient;
    if (NewMessage(message)) return true;
    // A mailto URL has no place for ItemID. OpenLink may offer the message to the composer once
    // more when there is a main window and a default mail account.
    return OpenLink(MailtoURL(Recipient, Subject, Body));
}

bool ComposeMail(const QString& Subject, const QString& Body, const QString& Recipient) {
    return ComposeMail(Subject, Body, 0, Recipient);
}
