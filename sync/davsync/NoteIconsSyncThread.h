#pragma once
// The custom note icons of a cloud run against "NoteIcons.csv" and one
// picture file per icon in the folder "NoteIcons" ("<id>.ico", in whatever
// format the picture was loaded). Built-in icons (ids below 100) keep their
// ids on both sides. Once the icons are committed it signals the run's note
// icons stored event; the notes and password workers then translate icon
// ids through its pairings.

#include "core/utils/DateTime.h"
#include "sync/davsync/BaseOwnCloudThread.h"

#include <QByteArray>
#include <memory>
#include <vector>

class TWDObject;

namespace CloudSync {
// One row of "NoteIcons.csv"; Icon is its file, none when missing.
struct TWDNoteIcon {
    qint64 ID = 0;
    TDateTime LastChanged;
    TWDObject* Icon = nullptr;
};
} // namespace CloudSync

class TNoteIconsSyncThread : public TBaseOwnCloudThread {
public:
    explicit TNoteIconsSyncThread(TOwnCloudSyncThread& ThreadManager);
    ~TNoteIconsSyncThread() override;

protected:
    void ExecuteSync() override;

private:
    struct TRun;
    std::unique_ptr<TDB> FDB;
};

// Both columns are required: a table without one raises.
std::vector<std::unique_ptr<CloudSync::TWDNoteIcon>> ReadNoteIcons(const QByteArray& Data);
QByteArray WriteNoteIcons(const std::vector<const CloudSync::TWDNoteIcon*>& Rows);
// The first four bytes of the MD5 digest; 0 for no bytes.
qint32 IconFingerprint(const QByteArray& Data);

void RegisterNoteIconsWorker();
