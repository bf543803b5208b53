// Fuzz target of the Android link: the first byte chooses the path, the rest
// is what a phone might send. Path 0 cuts the bytes into messages and parses
// each on a server; paths 1-4 read one record kind's element; paths 5 and
// 6 parse messages on the server of the program's own items (without and
// with a master password), the paths from 7 read one of its record kinds. A message
// the server refuses must leave its lists and counters as they were.

#include "sync/android/AndroidRecords.h"
#include "sync/android/AndroidServer.h"
#include "sync/android/AndroidServerExt.h"
#include "core/platform/VexaError.h"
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

class TFuzzServerExt : public TAndroidServerExt {
public:
    void SendVersionInfo() override {}
};

// The lists, pending entries and counters of every family.
std::vector<qint64> ExtState(const TAndroidServerExt& S) {
    std::vector<qint64> out;
    for (int k = 0; k < akKindCount; ++k) {
        const TAnSItemList& list = S.List(TAnSKind(k));
        out.push_back(list.Count());
        for (const auto& r : list.Items()) out.push_back(r->ID() ^ (qint64(r->Error()) << 40) ^ (r->Updated() ? 1 : 0));
    }
    for (int f = 0; f < afFamilyCount; ++f) {
        out.push_back(S.TotalCount(TAnSFamily(f)));
        out.push_back(S.TransferedCount(TAnSFamily(f)));
        out.push_back(qint64(const_cast<TAndroidServerExt&>(S).Pending(TAnSFamily(f)).size()));
    }
    return out;
}

void ParseExtMessages(const QByteArray& Bytes, bool WithPassword) {
    TFuzzServerExt server;
    if (WithPassword) server.SetMasterPassword(QStringLiteral("fuzz"));
    // Something to complete in place and to confirm.
    TAnSAttachment::Create(&server)->SetID(1);
    TAnSVexaCategory* c = TAnSVexaCategory::Create(&server);
    c->SetID(2);
    server.Pending(afVexaCalendar)[1] = c;
    TCommandFramer framer(1 << 20);
    for (qsizetype at = 0, step = 1; at < Bytes.size(); at += step, step = step % 89 + 7) {
        if (!framer.Feed(Bytes.mid(at, step))) return;
        while (framer.HasMessage()) {
            const QString text = QString::fromUtf8(framer.TakeMessage());
            const std::vector<qint64> before = ExtState(server);
            try {
                server.ParseData(text);
            } catch (const EVexaError& e) {
                // Only the steps after a whole reading (a continue, the next
                // page or batch without a phone) may leave what was read.
                if (e.Message() != QStringLiteral("No client connected") && ExtState(server) != before) std::abort();
            } catch (const std::exception&) {
                if (ExtState(server) != before) std::abort();
            }
        }
    }
}

// The own-format kind each record path reads.
constexpr TAnSKind ExtRecordKinds[] = {akVexaCategory, akVexaContFieldType, akTaskFieldType, akPassFieldType,
                                       akAttachment,   akVexaEvent,         akVexaContGroup, akVexaContact,
                                       akTaskList,     akTask,              akPassGroup,     akPassword,
                                       akNoteTree,     akNote};
constexpr int FirstExtRecordPath = 7;
constexpr int PathCount = FirstExtRecordPath + int(sizeof(ExtRecordKinds) / sizeof(ExtRecordKinds[0]));

void LoadExtRecord(int Path, const QByteArray& Bytes) {
    TFuzzServerExt server;
    // Password entries encipher their fields with it.
    server.SetMasterPassword(QStringLiteral("fuzz"));
    std::unique_ptr<TAnSVexaBaseItem> made = server.NewDetachedRecord(ExtRecordKinds[Path - FirstExtRecordPath]);
    TAnSVexaBaseItem* record = made.get();
    server.AddRecord(std::move(made));
    try {
        record->LoadFromXML(QString::fromUtf8(Bytes));
        const QByteArray once = record->XML();
        record->LoadFromXML(QString::fromUtf8(once));
        // What was read writes and reads back the same.
        if (record->XML() != once) std::abort();
        // The parent chain of a record alone in its list ends.
        if (record->GetLevel() > 1) std::abort();
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(Data) + 1, qsizetype(Size - 1));
    const int path = Data[0] % PathCount;
    QElapsedTimer timer;
    timer.start();
    if (path == 0) ParseMessages(bytes);
    else if (path <= 4) LoadRecord(path, bytes);
    else if (path <= 6) ParseExtMessages(bytes, path == 6);
    else LoadExtRecord(path, bytes);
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
