#include "core/utils/DesktopServices.h"

#include "core/utils/ItemID.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QUrl>
#include <atomic>
#include <cmath>
#include <memory>

namespace {

bool HaveDesktop() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Only a real program is started: on file systems without permission bits
// every document looks executable.
bool IsProgramFile(const QFileInfo& info) {
    if (!info.isFile() || !info.isExecutable()) return false;
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(4);
    return head == "\x7f"
                   "ELF" ||
           head.startsWith("#!");
}

// A scheme of more than one letter; "C:" would be a drive.
bool DesktopServicesHasScheme(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1;
}

TComposeMailHandler& ComposeMailHandler() {
    // Set at start-up and used by the user-interface thread only.
    static TComposeMailHandler handler;
    return handler;
}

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

int ScaleByDPI(int Size, double DotsPerInch) {
    // nearbyint rounds halves to even in the default rounding mode.
    return static_cast<int>(std::nearbyint(double(Size) * DotsPerInch / 96.0));
}

namespace {
// Written by the user-interface thread, read by every thread.
std::atomic<double> ScreenPixelsPerInch{0.0};
} // namespace

void SetPixelsPerInch(double Value) {
    ScreenPixelsPerInch.store(Value > 0 ? Value : 0.0, std::memory_order_relaxed);
}

double PixelsPerInch() {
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

bool DesktopServicesOpenUrl(const QUrl& Url) {
    const TDesktopHandOff& handOff = DesktopServicesHandOff();
    if (handOff.OpenUrl) return handOff.OpenUrl(Url);
    return HaveDesktop() && QDesktopServices::openUrl(Url);
}

bool DesktopServicesStartProgram(const QString& Program, const QStringList& Arguments) {
    const TDesktopHandOff& handOff = DesktopServicesHandOff();
    if (handOff.StartProgram) return handOff.StartProgram(Program, Arguments);
    return QProcess::startDetached(Program, Arguments);
}
} // namespace

void SetDesktopHandOff(TDesktopHandOff HandOff) {
    DesktopServicesHandOff() = std::move(HandOff);
}

bool OpenLink(const QString& Target, const QString& Parameters, int Flags) {
    Q_UNUSED(Flags);
    if (Target.isEmpty() || IsItemLink(Target)) return false;
    if (Target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) return DesktopServicesOpenUrl(QUrl(Target));
    const QFileInfo info(Target);
    if (info.exists()) {
        if (IsProgramFile(info))
            return DesktopServicesStartProgram(info.absoluteFilePath(), QProcess::splitCommand(Parameters));
        return DesktopServicesOpenUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    }
    if (DesktopServicesHasScheme(Target)) return DesktopServicesOpenUrl(QUrl(Target));
    return false;
}

QString MailtoURL(const QString& Recipient, const QString& Subject, const QString& Body) {
    // Characters an address may keep as they are in a mailto URL.
    static const QByteArray addressChars = "!$'()*+,;:@";
    QString url =
        QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(Recipient, addressChars));
    QChar joiner = u'?';
    const auto addField = [&](const char* name, const QString& value) {
        if (value.isEmpty()) return;
        url += joiner + QLatin1String(name) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
        joiner = u'&';
    };
    addField("subject", Subject);
    addField("body", NormalizedLineBreaks(Body));
    return url;
}

void SetComposeMailHandler(TComposeMailHandler Handler) {
    ComposeMailHandler() = std::move(Handler);
}

bool ComposeMail(const QString& Subject, const QString& Body, qint64 ItemID, const QString& Recipient) {
    if (const TComposeMailHandler& handler = ComposeMailHandler())
        if (handler(Subject, Body, ItemID, Recipient)) return true;
    return OpenLink(MailtoURL(Recipient, Subject, Body));
}

bool ComposeMail(const QString& Subject, const QString& Body, const QString& Recipient) {
    return ComposeMail(Subject, Body, 0, Recipient);
}
