// Fuzz target of the iPhone server's reading side. The first byte picks the
// path: framing plus ParseData of every message (in chunks the byte sizes),
// or one record kind's LoadFromNode followed by its writer. Nothing may
// raise past the server but its own errors, no record may point at one the
// server no longer holds, and what a record writes must read back.
#include "core/platform/VexaError.h"
#include "core/utils/XMLDocument.h"
#include "sync/framework/CommandFramer.h"
#include "sync/iphone/iPSContact.h"
#include "sync/iphone/iPSEvent.h"
#include "sync/iphone/iPSPassword.h"
#include "sync/iphone/iPSTask.h"
#include "sync/iphone/iPhoneServerExt.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Ends the process instead of throwing, so no handler for EVexaError in this target can swallow a
// broken rule and the run stops at the input that caused it.
void IPhoneFuzzCheck(bool Ok, const char* What) {
    if (Ok) return;
    std::fprintf(stderr, "iphone fuzz: %s\n", What);
    std::abort();
}

// One server serves the whole run. It is built on the first call and not deleted, so whatever an
// input leaves in it is still there for the next one until ResetLists runs.
TiPhoneServerExt& FuzzServer() {
    static TiPhoneServerExt* server = [] {
        auto* s = new TiPhoneServerExt();
        // Device information, type 4 with id 3, goes in once before the first input, so the inputs
        // meet a server that has already read a phone's introduction.
        s->ParseData(QStringLiteral("<command><type>4</type><id>3</id><UUID>f</UUID><syncVersion>1</syncVersion><NOW><year>2026</year>"
                                    "<month>1</month><day>1</day><hour>0</hour><minute>0</minute><second>0</second></NOW></command>"));
        return s;
    }();
    return *server;
}

// Empties the lists: the fetches clear them before they find no phone.
void ResetLists(TiPhoneServerExt& Server) {
    // Each fetch has its own try block because it ends in an error with no phone connected. In a
    // shared block the first error would skip the other fetches and leave their lists filled.
    try {
        Server.GetTasks();
    } catch (const EVexaError&) {
    }
    try {
        Server.GetPasswords(QStringLiteral("pw"));
    } catch (const EVexaError&) {
    }
    try {
        Server.GetContacts();
    } catch (const EVexaError&) {
    }
    try {
        Server.GetCalendars(TDateTime(), TDateTime(), false);
    } catch (const EVexaError&) {
    }
}

// Searches by comparing addresses and does not look inside Record, so it can judge a pointer whose
// record is already gone. Null counts as held, since a record may have no parent, list or group.
template <class R>
bool Holds(qsizetype Count, R* (TiPhoneServerExt::*Get)(qsizetype) const, const TiPhoneServerExt& Server, const R* Record) {
    if (!Record) return true;
    for (qsizetype k = 0; k < Count; ++k)
        if ((Server.*Get)(k) == Record) return true;
    return false;
}

// Run after each message, also one that ended in an error, because a half-processed message must
// leave the links consistent too.
void CheckReferences(TiPhoneServerExt& Server) {
    for (qsizetype i = 0; i < Server.TasksCount(); ++i) {
        const TiPSTask* t = Server.GetTask(i);
        IPhoneFuzzCheck(Holds(Server.TasksCount(), &TiPhoneServerExt::GetTask, Server, t->Parent()), "task under a task not held");
        IPhoneFuzzCheck(Holds(Server.TaskListsCount(), &TiPhoneServerExt::GetTaskList, Server, t->List()), "task in a list not held");
        // Without a repeat, a task has at most TasksCount - 1 others above it: three tasks allow
        // levels 0 to 2, and a level of 3 means the chain came back to itself.
        IPhoneFuzzCheck(t->GetLevel() < Server.TasksCount(), "task parents loop");
    }
    for (qsizetype i = 0; i < Server.PassGroupsCount(); ++i) {
        const TiPSPassGroup* g = Server.GetPassGroup(i);
        IPhoneFuzzCheck(Holds(Server.PassGroupsCount(), &TiPhoneServerExt::GetPassGroup, Server, g->Parent()), "group under one not held");
        IPhoneFuzzCheck(g->GetLevel() < Server.PassGroupsCount(), "group parents loop");
    }
    for (qsizetype i = 0; i < Server.PasswordsCount(); ++i)
        IPhoneFuzzCheck(Holds(Server.PassGroupsCount(), &TiPhoneServerExt::GetPassGroup, Server, Server.GetPassword(i)->Group()),
                        "entry in a group not held");
    for (qsizetype i = 0; i < Server.ContactsCount(); ++i) {
        const TiPSContact* c = Server.GetContact(i);
        for (qsizetype g = 0; g < c->GroupsCount(); ++g) {
            bool held = false;
            // Unlike Holds, this accepts no null: a contact's group entry has to be one of the
            // server's groups.
            for (qsizetype k = 0; k < Server.ContGroupsCount(); ++k) held = held || Server.GetContGroup(k) == c->GetGroup(g);
            IPhoneFuzzCheck(held, "contact in a group the server does not hold");
        }
    }
    // Null passes, as an event may have no calendar and the server no default one.
    auto heldCalendar = [&](const TiPSCalendar* Cal) {
        if (!Cal) return true;
        for (qsizetype k = 0; k < Server.CalendarsCount(); ++k)
            if (Server.GetCalendar(k) == Cal) return true;
        return false;
    };
    IPhoneFuzzCheck(heldCalendar(Server.DefaultCalendar()), "default calendar not held");
    for (qsizetype i = 0; i < Server.EventsCount(); ++i)
        IPhoneFuzzCheck(heldCalendar(Server.GetEvent(i)->Calendar()), "event of a calendar not held");
}

// Chunk must be at least 1 or the loop would not advance. The last piece may be shorter, since mid
// stops at the end of the bytes.
void ParseMessages(TiPhoneServerExt& Server, const QByteArray& Bytes, qsizetype Chunk) {
    TCommandFramer framer(64 * 1024);
    for (qsizetype at = 0; at < Bytes.size(); at += Chunk) {
        if (!framer.Feed(Bytes.mid(at, Chunk))) return;
        // One chunk can complete several short messages, so the framer is emptied before it is fed
        // again.
        while (framer.HasMessage()) {
            try {
                Server.ParseData(QString::fromUtf8(framer.TakeMessage()).trimmed());
            } catch (const EVexaError&) {
                // A follow-up that needs the phone (none is connected here).
            }
            CheckReferences(Server);
        }
    }
}

// Refusing the input is a valid result, but once a record has loaded, an EVexaError from writing
// it or from reading its XML back counts as a failure.
template <class R>
void LoadAndWrite(R* Record, TXMLNode* Root) {
    try {
        Record->LoadFromNode(Root);
    } catch (const EVexaError&) {
        return;
    }
    TXMLDocument back;
    try {
        back.LoadFromXML(Record->XML());
    } catch (const EVexaError&) {
        IPhoneFuzzCheck(false, "a record's XML does not read back");
    }
    IPhoneFuzzCheck(back.DocumentElement() != nullptr, "a record's XML has no element");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1) return 0;
    TiPhoneServerExt& server = FuzzServer();
    // Clearing comes before the input is used, so that records of the previous input cannot
    // influence this one.
    ResetLists(server);
    const quint8 path = Data[0];
    const QByteArray body(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
    if (path % 5 == 0) {
        // The upper five bits give chunks of 1 to 32 bytes. For example 40 is divisible by 5 and
        // 40 >> 3 is 5, so the body is fed in pieces of 6 bytes.
        ParseMessages(server, body, 1 + (path >> 3));
        return 0;
    }
    TXMLDocument doc;
    try {
        doc.LoadFromXML(QString::fromUtf8(body));
    } catch (const EVexaError&) {
        return 0;
    }
    TXMLNode* root = doc.DocumentElement();
    if (!root) return 0;
    switch (path % 5) {
    case 1: LoadAndWrite(server.NewContact(), root); break;
    case 2: LoadAndWrite(server.NewContGroup(), root); break;
    case 3: LoadAndWrite(server.NewCalendar(), root); break;
    // Only remainder 4 gets here, as 0 has returned above.
    default: LoadAndWrite(server.NewEvent(), root); break;
    }
    return 0;
}
