#pragma once
// Tells the phones on the local network where the Android server listens:
// about every three seconds one UDP datagram per local address, sent from
// that address and the server's port, to the multicast group the app
// watches. Owned by the server from Start to Stop; it touches only its own
// copies of what it was given.

#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>

// Where the datagrams go and what they name.
struct TASAnnounceTarget {
    QString Group = QStringLiteral("224.15.1.80");
    quint16 Port = 10101;
    // Empty: the computer's name.
    QString ComputerName;
    int PauseMs = 500; // six of them between cycles
};

class TASAnnounceThread : public QThread {
public:
    using TTarget = TASAnnounceTarget;

    // Starts at once.
    TASAnnounceThread(const QStringList& IPList, quint32 Port, const QString& UUID, TTarget Target = TTarget(),
                      std::function<void(const QString&)> Log = {});
    // Asks the loop to end and waits for it.
    ~TASAnnounceThread() override;

    void Terminate() { requestInterruption(); }
    // The payload sent from Address.
    QString Payload(const QString& Address) const;
    int CyclesDone() const { return FCycles; }

protected:
    void run() override;

private:
    bool SendFrom(const QString& Address, QString& Error) const;

    QStringList FIPList;
    quint32 FPort;
    QString FUUID;
    TTarget FTarget;
    QString FComputerName;
    std::function<void(const QString&)> FLog;
    std::atomic<int> FCycles{0};
};
