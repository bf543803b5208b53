#pragma once
// The note tools: "search_notes" finds notes by title or page text,
// "get_note" gives one note with all its pages as one Markdown body, and
// "create_note" makes a note of one page from a Markdown body in a tree the
// AI user may write to. Also the parts that stand on their own: the order
// of a note's pages and the clean-up of item links in a note body.

#include "ai/server/AIPipe.h"
#include "core/utils/DateTime.h"

#include <QJsonValue>
#include <QString>
#include <vector>

class TAIToolCatalog;
class TAIToolContext;
class TAIToolResponse;
class TNote;
class TNoteTreeInfoList;
class TTreeInfo;

// What orders a note's pages: index, then caption in natural order, then id.
struct TAITabOrderKey {
    qint32 Index = 0;
    QString Caption;
    qint64 IdTab = 0;
};

bool AITabBefore(const TAITabOrderKey& A, const TAITabOrderKey& B);
// The positions of Keys in page order.
std::vector<size_t> SortedTabs(const std::vector<TAITabOrderKey>& Keys);

// Program links carry the database's name between the scheme and the
// module ("vexa://Home/notes/12"); the client sees them without it
// ("vexa://notes/12").
QString NormaliseItemLinks(const QString& Text);

struct TAINoteSearch {
    QString Query;
    bool TreeGiven = false;
    qint64 IdTree = 0;
    bool AccountGiven = false;
    qint64 IdAccount = 0;
    int Limit = 25;
};

TAINoteSearch ReadNoteSearch(const QJsonValue& Params);

struct TToolNotesMatch {
    TNote* Note = nullptr;
    TDateTime LastChanged;
    qint64 IdItem = 0;
};

// Newest change first, then by id.
bool AINoteMatchBefore(const TToolNotesMatch& A, const TToolNotesMatch& B);

struct TAINoteCreate {
    QString Title;
    QString Body;
    bool TreeGiven = false;
    qint64 IdTree = 0;
    bool ParentGiven = false;
    qint64 IdParent = 0;
};

TAINoteCreate ReadNoteCreate(const QJsonValue& Params);

// The pages of a note (their tabs loaded) as one Markdown body, converted
// page by page on the user-interface thread until the body passes the
// answer's text limit; PageIds receives the pages that went in.
QString NoteBodyMarkdown(const TAIToolContext& Context, TNote& Note, std::vector<qint64>& PageIds);

// The tree a new note goes into: the one asked for, else the parent's, else
// the first tree the AI user may write to; raises the tool's errors.
TTreeInfo& ChooseNoteTree(TNoteTreeInfoList& Trees, const TAINoteCreate& Args, const TNote* Parent);

// Finds notes by title or by the plain text of any of their pages.
void SearchNotesHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log);
void GetNoteHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log);
void CreateNoteHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log);
// Registers the note tools that only read.
void AIToolNotesAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log);
// Registers "create_note".
void AIToolNoteWriteAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log);
