#pragma once
// The thread-id rule of the conversation pass as a plain function over the
// loaded list, newest first: every message whose parent is still unknown
// (-1) goes under the oldest message (highest index) of its thread id, and
// that message becomes a root when it is itself unknown.

#include <QString>
#include <QtGlobal>
#include <vector>

struct TThreadEntry {
    qint64 ID = 0;
    QString ThreadID;
    qint64 Parent = -1;
};

// One pass over the list through a map of thread id to its oldest index.
void ResolveByThreadID(std::vector<TThreadEntry>& Entries);
