#pragma once
// What a stand-in client exports besides the client entries: a record of the
// calls it received, read by the tests through dlsym on the loaded file.

#include <ibase.h>

// Every stand-in entry that returns a value returns this one.
constexpr ISC_LONG StubResult = 4711;

// The arguments isc_event_block last read, all fifteen name slots included.
struct StubEventCall {
    ISC_UCHAR** EventBuffer;
    ISC_UCHAR** ResultBuffer;
    ISC_USHORT Count;
    const char* Names[15];
};

extern "C" {
// The client entry called last, by its exported name.
const char* stub_last_call();
const StubEventCall* stub_event_call();
}
