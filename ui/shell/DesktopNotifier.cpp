// Notices through org.freedesktop.Notifications on the session bus.
#include "ui/shell/DesktopNotifier.h"

#include "ui/shell/ShellState.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

namespace {

// Sends desktop notices over D-Bus and reports clicks on them. Sending first goes through a cached
// probe of the notification service, then through a blocking call whose reply carries the notice's
// identifier. The identifiers kept in FSent tie the rest together: clicks are accepted only for
// them, and closing works through them and then empties the set.
const QString NotifierService = QStringLiteral("org.freedesktop.Notifications");
const QString NotifierPath = QStringLiteral("/org/freedesktop/Notifications");
const QString NotifierInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int NotifierTextLength = 200;
// The bus answers at once or never: a short wait.
constexpr int NotifierProbeTimeout = 1000;

QDBusMessage NotifierCall(const QString& Method) {
    return QDBusMessage::createMethodCall(NotifierService, NotifierPath, NotifierInterface, Method);
}

} // namespace

TDesktopNotifier::TDesktopNotifier(const QString& BusAddress, QObject* Parent) : QObject(Parent) {
    // An empty address takes the shared session bus. Any other address gets its own connection,
    // with the object's address in its name so that two notifiers alive together don't share one.
    // A failed signal subscription is only logged, and notices can still be sent.
    if (BusAddress.isEmpty())
        FBus = std::make_unique<QDBusConnection>(QDBusConnection::sessionBus());
    else
        FBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(BusAddress, QStringLiteral("VexaNotices%1").arg(quintptr(this))));
    // Any sender: the service's owner may change while the program runs;
    // only identifiers this notifier sent are taken.
    if (FBus->isConnected() &&
        !FBus->connect(QString(), NotifierPath, NotifierInterface, QStringLiteral("ActionInvoked"), this,
                       SLOT(ActionInvokedSlot(uint,QString))))
        ShellLog(QStringLiteral("notice clicks are not heard: %1").arg(FBus->lastError().message()));
}

TDesktopNotifier::~TDesktopNotifier() {
    // The name prefix marks a connection opened by this object; the shared session bus must stay
    // open for its other users.
    if (FBus && FBus->name().startsWith(QLatin1String("VexaNotices")))
        QDBusConnection::disconnectFromBus(FBus->name());
}

bool TDesktopNotifier::Available() {
    if (FAvailable < 0) {
        // Stored before the probe, so a missing bus also counts as an answer. The result is kept
        // for the object's lifetime, and a service that starts later is not noticed.
        FAvailable = 0;
        if (FBus->isConnected()) {
            const QDBusMessage answer =
                FBus->call(NotifierCall(QStringLiteral("GetServerInformation")), QDBus::Block, NotifierProbeTimeout);
            FAvailable = answer.type() == QDBusMessage::ReplyMessage ? 1 : 0;
        }
        if (FAvailable == 0) ShellLog(QStringLiteral("The desktop shows no notices"));
    }
    return FAvailable == 1;
}

QString TDesktopNotifier::EscapedText(const QString& Text) {
    return Text.toHtmlEscaped();
}

quint32 TDesktopNotifier::Notify(const QStringList& Lines, const QString& ImagePath) {
    // The first line becomes the title and the other non-empty ones the body: "Meeting", "", "Room
    // 4" gives "Meeting" over "Room 4".
    QStringList body = Lines.mid(1);
    body.removeAll(QString());
    return Notify(Lines.value(0), body.join(u'\n'), QString(), ImagePath);
}

quint32 TDesktopNotifier::Notify(const QString& Title, const QString& Body, const QString& ActionText,
                                 const QString& ImagePath) {
    if (!Available()) return 0;
    const QString title = Title.left(NotifierTextLength);
    // Cut before escaping, so that no escape sequence is split; the text sent can therefore exceed
    // the limit.
    const QString body = Body.left(NotifierTextLength);
    const QString action = ActionText.left(NotifierTextLength);
    if (title.isEmpty() && body.isEmpty()) return 0;
    QStringList actions;
    // Actions go in pairs of key and label. ActionInvoked compares the key, so the two must match.
    actions << QStringLiteral("default") << (action.isEmpty() ? QStringLiteral("Open") : action);
    QVariantMap hints;
    if (!ImagePath.isEmpty()) hints.insert(QStringLiteral("image-path"), ImagePath);
    QDBusMessage call = NotifierCall(QStringLiteral("Notify"));
    // Notification servers show the summary as plain text and may read the
    // body as markup; mail subjects come from outside, so both are escaped.
    call << QStringLiteral("VexaPlanner") << quint32(0) << QString() << title.toHtmlEscaped()
         << EscapedText(body) << actions << hints << qint32(-1);
    const QDBusReply<quint32> reply = FBus->call(call, QDBus::Block, NotifierProbeTimeout);
    if (!reply.isValid()) {
        ShellLog(QStringLiteral("notice not shown: %1").arg(reply.error().message()));
        // Zero tells the caller that nothing was shown.
        return 0;
    }
    FSent.insert(reply.value());
    return reply.value();
}

void TDesktopNotifier::CloseAll() {
    if (!FBus->isConnected()) return;
    for (quint32 id : std::as_const(FSent)) {
        QDBusMessage call = NotifierCall(QStringLiteral("CloseNotification"));
        call << id;
        // Doesn't wait for replies, so many open notices can't stall the caller.
        FBus->call(call, QDBus::NoBlock);
    }
    FSent.clear();
}

void TDesktopNotifier::ActionInvoked(quint32 Id, const QString& Action) {
    if (!FSent.contains(Id) || Action != QLatin1String("default")) return;
    if (OnClick) OnClick();
}
