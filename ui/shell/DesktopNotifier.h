#pragma once
// TDesktopNotifier: notices on the desktop through the freedesktop
// notification service on the session bus. It is available once the
// service answers GetServerInformation; every notice it sent can be closed
// again, and a click on one ("default" action) reaches OnClick. Owned by
// whoever fills the shell's notice entries (one per program).

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QDBusConnection;

class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    // Bus: the session bus when empty (tests give a private one by address).
    explicit TDesktopNotifier(const QString& BusAddress = QString(), QObject* Parent = nullptr);
    ~TDesktopNotifier() override;

    // Asked once: the service answered within the time-out.
    bool Available();
    // Each text cut to 200 characters and markup-escaped; the action text
    // labels the click; ImagePath shown unless empty. 0 when nothing was
    // sent.
    quint32 Notify(const QString& Title, const QString& Body, const QString& ActionText, const QString& ImagePath);
    // Lines: the title, then the body's lines.
    quint32 Notify(const QStringList& Lines, const QString& ImagePath);
    void CloseAll();
    std::function<void()> OnClick;

    // The body as the service renders it: plain text with &, < and > escaped.
    static QString EscapedText(const QString& Text);

private slots:
    void ActionInvokedSlot(uint Id, const QString& Action) { ActionInvoked(Id, Action); }

private:
    void ActionInvoked(quint32 Id, const QString& Action);
    std::unique_ptr<QDBusConnection> FBus;
    int FAvailable = -1;
    QSet<quint32> FSent;
};
