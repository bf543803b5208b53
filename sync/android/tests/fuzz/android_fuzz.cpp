// Fuzz target of the Android link: the first byte chooses the path, the rest
// is what a phone might send. Path 0 cuts the bytes into messages and parses
// each on a server; paths 1-4 read one record kind's element. A message
// the server refuses must leave its lists and counters as they were.

#include "sync/android/AndroidRecords.h"
#include "sync/android/AndroidServer.h"
#include "sync/framework/CommandFramer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <exception>

namespace {

class TFuzzServer : public TAndroidServer {
public:
    void SendVersionInfo() override {}
};

struct TCounts {
    qsizetype Contacts, Groups, Calendars, Events;
    qint32 TotalContacts, TransferedContacts, TotalEvents, TransferedEvents;
    bool operator==(const TCounts&) const = default;
};

TCounts Counts(const TAndroidServer& S) {
    return {S.ContactsCount(), S.ContGroupsCount(), S.CalendarsCount(), S.EventsCount(),
            S.TotalContactsCount(), S.TransferedContactsCount(), S.TotalEventsCount(), S.TransferedEventsCount()};
}

void ParseMessages(const QByteArray& Bytes) {
    TFuzzServer server;
    TCommandFramer framer(1 << 20);
    // Fed in pieces of varying size, as a socket delivers them.
    for (qsizetype at = 0, step = 1; at < Bytes.size(); at += step, step = step % 97 + 13) {
        if (!framer.Feed(Bytes.mid(at, step))) return;
        while (framer.HasMessage()) {
            const QString text = QString::fromUtf8(framer.TakeMessage());
            const TCounts before = Counts(server);
            bool scanned = false;
            try {
                scanned = server.ParseData(text);
            } catch (const std::exception&) {
                scanned = true; // failures after the scan (counts, no client) keep what was read
            }
            if (!scanned && !(Counts(server) == before)) std::abort();
        }
    }
}

void LoadRecord(int Kind, const QByteArray& Bytes) {
    TFuzzServer server;
    server.NewCalendar()->LoadFromXML(QStringLiteral("<calendar><id>c1</id><accountName>a</accountName></calendar>"));
    server.NewContGroup()->LoadFromXML(QStringLiteral("<group><id>1</id><systemId>Contacts</systemId></group>"));
    TAnSRecord* record = nullptr;
    switch (Kind) {
    case 1: record = server.NewContact(); break;
    case 2: record = server.NewContGroup(); break;
    case 3: record = server.NewCalendar(); break;
    default: record = server.NewEvent(); break;
    }
    try {
        record->LoadFromXML(QString::fromUtf8(Bytes));
        // What was read writes and reads back.
        record->LoadFromXML(QString::fromUtf8(record->XML()));
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(Data) + 1, qsizetype(Size - 1));
    const int path = Data[0] % 5;
    QElapsedTimer timer;
    timer.start();
    if (path == 0) ParseMessages(bytes);
    else LoadRecord(path, bytes);
    // Parsing stays linear: no input of this size may take a second, and far
    // longer only under the sanitizers.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr qint64 LimitMs = 10000;
#else
    constexpr qint64 LimitMs = 1000;
#endif
    if (timer.elapsed() > LimitMs) std::abort();
    return 0;
}
