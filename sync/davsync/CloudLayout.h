#pragma once
// Where a cloud run keeps its data: the table files and folders below the
// profile's WebDAV folder, whether they are encrypted and the pairing
// sub-key (the SYNCINFO idDatabase) of each kind, and the endpoints of the
// maker's cloud. Every cloud worker takes its names from here.

#include <QString>
#include <QtGlobal>

namespace CloudLayout {

// The program's folder on a user's own server.
inline constexpr const char* ProgramFolder = "VexaPlanner";
inline constexpr const char* VexaCloudLogName = "VexaCloudSync";
inline constexpr const char* OwnCloudLogName = "OwnCloudSync";
// The change tolerance of remote records, in seconds.
inline constexpr int RemoteChangeTolerance = 5;
// Categories a table may hold; further rows are dropped and the table rewritten.
inline constexpr int MaxCategories = 100;

// One row of the remote layout.
struct TCloudTable {
    const char* FileName; // the table file, empty for a pure folder
    const char* Folder;   // the data folder beside it, empty when none
    bool Encrypted;
    qint32 SubKey;        // 0: the table keeps no pairings of its own
};

// The kinds a cloud run keeps in tables and folders.
enum TCloudKind {
    ckCategories,
    ckToDoLists,
    ckTaskFields,
    ckTaskLinks,
    ckTaskAttachments,
    ckToDoLinks,
    ckToDoAttachments,
    ckNoteTrees,
    ckNoteIcons,
    ckNotes,
    ckNoteTabs,
    ckNoteLinks,
    ckNoteAttachments,
    ckContFields,
    ckGroupFields,
    ckContLinks,
    ckContAttachments,
    ckContGroupAttachments,
    ckPassGroups,
    ckPassEntries,
    ckPassFields,
    ckPassLinks,
    ckPassAttachments,
    ckTemplates,
    ckCloudKindCount
};

const TCloudTable& Table(TCloudKind Kind);
inline QString FileName(TCloudKind Kind) { return QString::fromLatin1(Table(Kind).FileName); }

// Pairing sub-keys of the DAV collections.
inline constexpr qint32 SubKeyEvents = -1;
inline constexpr qint32 SubKeyToDos = -4;
inline constexpr qint32 SubKeyCalendars = -19;
inline constexpr qint32 SubKeyToDoListCollections = -20;
inline constexpr qint32 SubKeyContacts = -7;
inline constexpr qint32 SubKeyContactGroups = -9;

// The maker's cloud host ([Backup] VCServer), with "https://" when the
// setting names no scheme, and without a closing "/".
QString MakerServer();
// MakerServer() + "/remote.php/webdav/".
QString MakerWebDAVRoot();
QString MakerCalDAVBase(); // MakerServer() + "/vexa/remote.php/caldav/"
QString MakerCardDAVBase(); // MakerServer() + "/vexa/"

// The WebDAV folder of a type-24 profile's tables from its URL, ending in "/".
QString OwnCloudWDBaseURL(const QString& ProfileURL);

} // namespace CloudLayout
