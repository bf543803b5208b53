// The commands of the program's own item families: information passes,
// paged fetches, numbered store batches and the reading of the app's data
// and status commands.

#include "sync/android/AndroidServerExt.h"

#include "sync/android/AndroidNotes.h"

#include "core/platform/VexaError.h"
#include "core/utils/XMLDocument.h"
#include "sync/android/AndroidText.h"
#include "sync/android/AnSXmlScanner.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int ExtMaxOperations = 50;
constexpr int ExtMaxFetchIDs = 50;
// The sheet phase stops once the sheets of a message reach this size.
constexpr qint64 ExtMaxSheetBytes = 1048576;

// Where a record element counts: anywhere, only at depth 3, or at depth 3 or less.
enum TDepthRule : quint8 { drAny, drAt3, drUpTo3 };

struct TRecordRule {
    const char16_t* Name;
    TAnSKind Kind;
    TDepthRule Depth;
    bool Matched; // looked up by identifier first, counted as received
};

struct TPhase {
    TAnSKind Kind;
    const char16_t* List;
};

struct TFamilyDef {
    int RequestType, DataType, StoreType;
    TPhase Phases[3];
    int PhaseCount;
    int CountPhase; // the item phase: total and sent counter
    int EventPhase; // the phase after which the sent-count event is raised; -1 none
    TAnSKind SortKind; // akKindCount: no sort
    const char16_t* FetchEmptyList; // null: none
    const char16_t* FetchList;
    const char16_t* FetchElement;
    TRecordRule Rules[4];
    int RuleCount;
    const char16_t* Name; // for the log
};

const TFamilyDef Families[afFamilyCount] = {
    {9, 8, 10,
     {{akTaskFieldType, u"types"}, {akTaskList, u"taskLists"}, {akTask, u"tasks"}}, 3, 2, 2, akTask,
     u"taskLists", u"tasks", u"task",
     {{u"taskList", akTaskList, drAny, false}, {u"type", akTaskFieldType, drAt3, false}, {u"task", akTask, drAny, true}}, 3,
     u"to-dos"},
    {12, 11, 13,
     {{akPassFieldType, u"types"}, {akPassGroup, u"groups"}, {akPassword, u"passwords"}}, 3, 2, -1, akPassGroup,
     u"groups", u"passwords", u"password",
     {{u"group", akPassGroup, drAny, false}, {u"type", akPassFieldType, drAt3, false},
      {u"password", akPassword, drUpTo3, true}}, 3,
     u"passwords"},
    {15, 14, 16,
     {{akNoteTree, u"noteTrees"}, {akNote, u"notes"}}, 2, 1, 1, akNote,
     u"noteTrees", u"notes", u"note",
     {{u"noteTree", akNoteTree, drAny, false}, {u"note", akNote, drAny, true}}, 2,
     u"notes"},
    {18, 17, 19,
     {{akVexaCategory, u"categories"}, {akVexaEvent, u"vexaEvents"}}, 2, 1, 1, akKindCount,
     u"categories", u"vexaEvents", u"vexaEvent",
     {{u"category", akVexaCategory, drAny, false}, {u"vexaEvent", akVexaEvent, drAny, true}}, 2,
     u"calendar"},
    {21, 20, 22,
     {{akVexaContFieldType, u"types"}, {akVexaContact, u"contacts"}, {akVexaContGroup, u"groups"}}, 3, 1, 2,
     akVexaContGroup, u"groups", u"contacts", u"contact",
     {{u"group", akVexaContGroup, drAny, false}, {u"type", akVexaContFieldType, drAt3, false},
      {u"contact", akVexaContact, drAny, true}}, 3,
     u"contacts"},
    {23, 25, 24,
     {{akAttachment, u"attachments"}}, 1, 0, 0, akKindCount,
     nullptr, u"attachments", u"attachment",
     {{u"attachment", akAttachment, drAny, true}}, 1,
     u"attachments"},
};

void ExtAddValue(TXMLNode* Parent, const QString& Name, const QString& Text) { Parent->AddChild(Name)->SetText(Text); }

// Identifiers of a caller's list: split at commas, each trimmed, empty ones kept out.
QStringList SplitIDs(const QString& IDs) {
    QStringList out;
    for (const QString& part : IDs.split(u','))
        if (const QString t = part.trimmed(); !t.isEmpty()) out << t;
    return out;
}

} // namespace

// -- Requests -----------------------------------------------------------------

void TAndroidServerExt::ClearFamily(TAnSFamily Family) {
    FPending[Family].clear();
    if (Family == afNotes) FPendingSheets.clear();
    const TFamilyDef& d = Families[Family];
    for (int i = d.PhaseCount - 1; i >= 0; --i) FLists[d.Phases[i].Kind].Clear();
}

static void ExtNoClient() { throw EVexaError(QStringLiteral("No client connected")); }

#define VEXA_EXT_INFO(Name, Family)                                                                                     \
    void TAndroidServerExt::Name() {                                                                                   \
        FOnlyInfoRequested = true;                                                                                     \
        ClearFamily(Family);                                                                                           \
        if (Family == afVexaCalendar) FVexaCategoriesOnly = false;                                                     \
        if (!ClientConnected()) ExtNoClient();                                                                         \
        SendCommand(ControlCommandText(Families[Family].RequestType, 2));                                              \
    }
VEXA_EXT_INFO(GetTasksInfo, afTasks)
VEXA_EXT_INFO(GetPasswordsInfo, afPasswords)
VEXA_EXT_INFO(GetNotesInfo, afNotes)
VEXA_EXT_INFO(GetVexaCalendarInfo, afVexaCalendar)
VEXA_EXT_INFO(GetVexaContactsInfo, afVexaContacts)
VEXA_EXT_INFO(GetAttachmentsInfo, afAttachments)
#undef VEXA_EXT_INFO

void TAndroidServerExt::GetTasks(const QString& TaskIDs) { GetFamily(afTasks, TaskIDs); }
void TAndroidServerExt::GetPasswords(const QString& PassIDs) { GetFamily(afPasswords, PassIDs); }
void TAndroidServerExt::GetNotes(const QString& NoteIDs, const QString& SheetIDs) { GetFamily(afNotes, NoteIDs, SheetIDs); }
void TAndroidServerExt::GetVexaContacts(const QString& ContactIDs) { GetFamily(afVexaContacts, ContactIDs); }
void TAndroidServerExt::GetAttachments(const QString& AttachmentIDs) { GetFamily(afAttachments, AttachmentIDs); }

void TAndroidServerExt::GetVexaCalendar(bool CategoriesOnly, const QString& EventIDs) {
    FVexaCategoriesOnly = CategoriesOnly;
    GetFamily(afVexaCalendar, EventIDs);
}

void TAndroidServerExt::GetFamily(TAnSFamily Family, const QString& IDs, const QString& SheetIDs) {
    const TFamilyDef& d = Families[Family];
    const bool notes = Family == afNotes;
    const bool none = IDs == u"none" && (!notes || SheetIDs == u"none");
    const bool anyNone = IDs == u"none" || (notes && SheetIDs == u"none");
    const bool next = IDs == u"next";
    FOnlyInfoRequested = false;
    FPending[Family].clear();
    if (notes) FPendingSheets.clear();
    if (none) ClearFamily(Family);
    if (!next) {
        FReqItemsList.clear();
        if (notes) FReqItemsList2.clear();
        FReqFamily = Family;
    }
    if (!ClientConnected()) ExtNoClient();
    std::unique_ptr<TXMLDocument> doc = NewCommandDocument(d.RequestType, 0);
    if (!anyNone) {
        TXMLNode* command = doc->DocumentElement();
        if (d.FetchEmptyList) command->AddChild(QString::fromUtf16(d.FetchEmptyList));
        if (!next) {
            FReqItemsList = SplitIDs(IDs);
            if (notes && SheetIDs != u"next") FReqItemsList2 = SplitIDs(SheetIDs);
        }
        TXMLNode* list = command->AddChild(QString::fromUtf16(d.FetchList));
        const QString element = QString::fromUtf16(d.FetchElement);
        int n = 0;
        while (!FReqItemsList.isEmpty() && n < ExtMaxFetchIDs) {
            ExtAddValue(list->AddChild(element), QStringLiteral("id"), FReqItemsList.takeFirst());
            ++n;
        }
        if (notes && n == 0) {
            TXMLNode* sheets = command->AddChild(QStringLiteral("sheets"));
            while (!FReqItemsList2.isEmpty() && n < ExtMaxFetchIDs) {
                ExtAddValue(sheets->AddChild(QStringLiteral("sheet")), QStringLiteral("id"), FReqItemsList2.takeFirst());
                ++n;
            }
        }
    }
    SendCommand(doc->SaveToXML().trimmed());
}

// -- Store batches ------------------------------------------------------------

void TAndroidServerExt::BatchStoreFamily(TAnSFamily Family, bool ClearErrors) {
    const TFamilyDef& d = Families[Family];
    if (!ClientConnected()) ExtNoClient();
    auto& pending = FPending[Family];
    pending.clear();
    if (Family == afNotes) FPendingSheets.clear();
    if (ClearErrors) {
        FSent[Family] = 0;
        FSentTotal[Family] = 0;
        for (const auto& r : FLists[d.Phases[d.CountPhase].Kind].Items())
            if (r->FDeleted || r->FUpdated) ++FSentTotal[Family];
    }
    if (Family == afPasswords && MasterPassword().isEmpty()) {
        // Fields enciphered with no password would go out as nothing.
        for (int phase = 0; phase < d.PhaseCount; ++phase)
            for (const auto& r : FLists[d.Phases[phase].Kind].Items())
                if (r->FUpdated && !r->FDeleted && (ClearErrors || r->FError == 0) && r->NeedsMasterPassword())
                    throw EVexaError(QStringLiteral("Wrong password"));
    }
    std::unique_ptr<TXMLDocument> doc = NewCommandDocument(d.StoreType, 0);
    TXMLNode* command = doc->DocumentElement();
    int ops = 0;
    for (int phase = 0; phase < d.PhaseCount && ops == 0; ++phase) {
        TAnSItemList& list = FLists[d.Phases[phase].Kind];
        for (qsizetype i = list.Count() - 1; i >= 0; --i) {
            TAnSVexaBaseItem* r = list.Item(i);
            if (ClearErrors) r->FError = 0;
            if (r->FDeleted && !r->FStored) RemoveRecord(r);
        }
        std::vector<TAnSVexaBaseItem*> order;
        order.reserve(size_t(list.Count()));
        for (const auto& r : list.Items()) order.push_back(r.get());
        if (d.Phases[phase].Kind == akVexaContFieldType)
            std::stable_partition(order.begin(), order.end(), [](TAnSVexaBaseItem* r) {
                return static_cast<TAnSFieldType*>(r)->ParentID() == -1;
            });
        TXMLNode* listNode = nullptr;
        for (TAnSVexaBaseItem* r : order) {
            if (ops >= ExtMaxOperations) break;
            if (r->FError != 0 || !(r->FDeleted || r->FUpdated)) continue;
            if (!listNode) listNode = command->AddChild(QString::fromUtf16(d.Phases[phase].List));
            const qint64 op = NextOpNum();
            if (r->FDeleted) {
                r->BeforeDeleteSent();
                TXMLNode* n = listNode->AddChild(r->ElementName());
                ExtAddValue(n, QStringLiteral("opNum"), QString::number(op));
                ExtAddValue(n, QStringLiteral("operation"), QStringLiteral("2"));
                ExtAddValue(n, QStringLiteral("id"), QString::number(r->ID()));
                r->WriteDeleteChildren(n);
            } else {
                r->PrepareForBatch();
                listNode->ChildNodes().Add(r->BuildXML(r->FStored ? AnSOpChange : AnSOpAdd, qint32(op))->DocumentElement());
            }
            pending[op] = r;
            ++ops;
        }
        if (phase == d.CountPhase) FSent[Family] += ops;
        if (phase == d.EventPhase && TransferCancelled(OnSentCount[Family], FSent[Family], FSentTotal[Family])) {
            // Nothing of this batch went out, so nothing of it waits for a status.
            pending.clear();
            return;
        }
    }
    if (Family == afNotes && ops == 0) ops = AddSheetsToBatch(command, ExtMaxOperations);
    if (ops == 0) return;
    SendCommand(doc->SaveToXML().trimmed());
    if (StoringBlocked()) return;
    WaitForStatuses(Family);
}

int TAndroidServerExt::AddSheetsToBatch(TXMLNode* Command, int OpsLeft) {
    TXMLNode* listNode = nullptr;
    int ops = 0;
    qint64 size = 0;
    const TAnSItemList& notes = FLists[akNote];
    for (qsizetype n = 0; n < notes.Count() && ops < OpsLeft && size < ExtMaxSheetBytes; ++n) {
        const TAnSNote* note = notes.Get<TAnSNote>(n);
        for (const auto& sheet : note->Sheets()) {
            if (ops >= OpsLeft || size >= ExtMaxSheetBytes) break;
            if (sheet->Operation() == AnSSheetNone || sheet->Error() != 0) continue;
            if (!listNode) listNode = Command->AddChild(QStringLiteral("sheets"));
            const qint64 op = NextOpNum();
            std::unique_ptr<TXMLDocument> doc = sheet->BuildXML(sheet->Operation(), op);
            listNode->ChildNodes().Add(doc->DocumentElement());
            FPendingSheets[op] = sheet.get();
            ++ops;
            size += sheet->GetSize();
        }
    }
    return ops;
}

void TAndroidServerExt::ApplySheetStatus(qint64 OpNum, qint32 Code) {
    const auto it = FPendingSheets.find(OpNum);
    if (it == FPendingSheets.end()) return;
    TAnSNoteSheet* sheet = it->second;
    FPendingSheets.erase(it);
    if (Code != 0) {
        sheet->SetError(Code);
        return;
    }
    if (sheet->Operation() == AnSSheetDeleted) {
        if (TAnSNote* note = sheet->Note()) note->RemoveSheet(sheet); // frees it
    } else {
        sheet->SetOperation(AnSSheetNone);
    }
}

size_t TAndroidServerExt::PendingCount(TAnSFamily Family) const {
    return FPending[Family].size() + (Family == afNotes ? FPendingSheets.size() : 0);
}

bool TAndroidServerExt::IsPending(TAnSFamily Family, qint64 OpNum) const {
    return FPending[Family].count(OpNum) > 0 || (Family == afNotes && FPendingSheets.count(OpNum) > 0);
}

void TAndroidServerExt::ApplyStatus(TAnSFamily Family, qint64 OpNum, qint32 Code) {
    auto& pending = FPending[Family];
    const auto it = pending.find(OpNum);
    if (it == pending.end()) {
        if (Family == afNotes) ApplySheetStatus(OpNum, Code);
        return;
    }
    TAnSVexaBaseItem* r = it->second;
    pending.erase(it);
    if (Code != 0) {
        r->FError = Code;
        return;
    }
    r->FStored = true;
    if (r->FDeleted) {
        r->ConfirmedDeleted();
        RemoveRecord(r);
    } else {
        r->FUpdated = false;
    }
}

void TAndroidServerExt::SortByLevel(TAnSKind Kind) {
    TAnSItemList& list = FLists[Kind];
    const size_t n = size_t(list.Count());
    if (n < 2) return;
    // The parent of each record (the last record of the list with the
    // parent's identifier, as GetParent finds it) through one index, and
    // each level once: a page of a large answer sorts the whole list again.
    QHash<qint64, size_t> last;
    last.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i) last.insert(list.Item(qsizetype(i))->ID(), i);
    std::vector<qint64> parent(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const qint64 id = list.Item(qsizetype(i))->ChainParentID();
        if (id == 0) continue;
        const auto it = last.constFind(id);
        if (it != last.constEnd()) parent[i] = qint64(*it);
    }
    // A chain that loops counts the levels walked until the walk has gone
    // as far as the list is long.
    const qint32 limit = qint32(std::min<size_t>(n, size_t(std::numeric_limits<qint32>::max())));
    std::vector<qint32> level(n, -1);
    std::vector<std::pair<qint32, size_t>> levels;
    levels.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        qint32 l = 0;
        for (qint64 p = parent[i]; p >= 0 && l < limit; p = parent[size_t(p)]) {
            if (level[size_t(p)] >= 0) {
                l = qint32(std::min<qint64>(qint64(l) + 1 + level[size_t(p)], limit));
                break;
            }
            ++l;
        }
        level[i] = l;
        levels.emplace_back(l, i);
    }
    std::stable_sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<size_t> order;
    order.reserve(n);
    for (const auto& l : levels) order.push_back(l.second);
    list.Reorder(order);
}

// -- Receiving ----------------------------------------------------------------

// A message of types 8 to 25 as scanned: what it asks for, applied only
// once it scanned whole.
struct TAndroidServerExt::TExtMessage {
    struct TAction {
        enum { Record, Count, Status, StatusesClose, Sheet } What;
        std::unique_ptr<TAnSVexaBaseItem> Rec;
        std::unique_ptr<TAnSSheetContent> SheetContent;
        bool Counts = false;
        qint64 Value = 0;
        qint32 Code = 0;
    };
    int Type = 255;
    int ID = -1;
    TAnSFamily Family = afTasks;
    // A data answer (records), else a status answer of a batch.
    bool Data = false;
    std::vector<TAction> Actions;
    bool Marked = false;
    bool More = false;
    bool NotSet = false;
};

bool TAndroidServerExt::ScanExtMessage(const QString& Text, TExtMessage& M) {
    const TFamilyDef& d = Families[M.Family];
    TAnSXmlScanner S(Text);
    int depth = 0;
    // The status element being read: its depth (0: none) and values.
    int statusDepth = 0;
    qint64 opNum = 0;
    qint32 code = -1;
    bool statusHasChild = false;
    while (S.Scan()) {
        const TAnSXmlScanner::TPartType part = S.PartType();
        if (part == TAnSXmlScanner::ptEmptyTag) {
            if (statusDepth > 0) statusHasChild = true;
            continue;
        }
        if (part == TAnSXmlScanner::ptStartTag) {
            ++depth;
            const QStringView name = S.Name();
            if (statusDepth > 0) {
                statusHasChild = true;
                continue;
            }
            if (!M.Data) {
                if (name == u"status") {
                    statusDepth = depth;
                    opNum = 0;
                    code = -1;
                    statusHasChild = false;
                }
                continue;
            }
            const TRecordRule* rule = nullptr;
            for (int i = 0; i < d.RuleCount && !rule; ++i) {
                const TRecordRule& r = d.Rules[i];
                if (name != QStringView(r.Name)) continue;
                if ((r.Depth == drAt3 && depth != 3) || (r.Depth == drUpTo3 && depth > 3)) continue;
                rule = &r;
            }
            if (!rule && M.Family == afNotes && name == u"sheet") {
                // A sheet fetched by its identifier, standing alone (a
                // note's own sheets are read with the note).
                TExtMessage::TAction a{TExtMessage::TAction::Sheet, nullptr, nullptr};
                a.SheetContent = std::make_unique<TAnSSheetContent>(AnSReadSheetElement(*this, S, true));
                M.Actions.push_back(std::move(a));
                --depth;
                continue;
            }
            if (!rule) continue;
            // The record reads its element from this scanner, end tag included.
            if (std::unique_ptr<TAnSVexaBaseItem> rec = NewDetachedRecord(rule->Kind)) {
                // A note hands its mark on to the sheets it reads.
                if (rule->Matched && M.Family != afAttachments) rec->FInfoOnly = FOnlyInfoRequested;
                rec->LoadFromScanner(S);
                if (rule->Matched && M.Family != afAttachments) rec->FInfoOnly = FOnlyInfoRequested;
                TExtMessage::TAction a{TExtMessage::TAction::Record, std::move(rec), nullptr};
                a.Counts = rule->Matched;
                M.Actions.push_back(std::move(a));
            } else {
                TAnSXmlScanner::TWalk W(S, true);
                while (W.Next()) {
                }
            }
            --depth;
            continue;
        }
        if (part != TAnSXmlScanner::ptEndTag) continue;
        const QStringView name = S.Name();
        if (statusDepth > 0) {
            if (depth == statusDepth) {
                if (!statusHasChild) {
                    // A bare positive number confirms that operation.
                    if (const qint64 n = AnSToInt64(S.Content(), 0); n > 0) {
                        opNum = n;
                        code = 0;
                    }
                }
                TExtMessage::TAction a{TExtMessage::TAction::Status, nullptr, nullptr};
                a.Value = opNum;
                a.Code = code;
                M.Actions.push_back(std::move(a));
                statusDepth = 0;
            } else if (name == u"opNum") {
                opNum = AnSToInt64(S.Content(), 0);
            } else if (name == u"code") {
                code = AnSToInt(S.Content(), -1);
            }
        } else if (name == u"count") {
            TExtMessage::TAction a{TExtMessage::TAction::Count, nullptr, nullptr};
            a.Value = AnSToInt(S.Content(), 0);
            M.Actions.push_back(std::move(a));
        } else if (M.Type == 11 && name == u"checkText") {
            if (S.Content().isEmpty()) {
                // The app has no master password: the rest is not ours to read.
                FNotSetMasterPass = true;
                M.NotSet = true;
                break;
            }
            if (!CheckMasterPassword(S.Content())) return false;
        } else if (!M.Data && name == u"statuses") {
            M.Actions.push_back(TExtMessage::TAction{TExtMessage::TAction::StatusesClose, nullptr, nullptr});
        } else if (name == u"command" && depth == 1) {
            if (M.Data) M.More = M.ID == 1 && !(M.Type == 17 && FVexaCategoriesOnly);
            M.Marked = true;
        }
        --depth;
    }
    return true;
}

bool TAndroidServerExt::ApplyExtMessage(TExtMessage& M, size_t& Answered) {
    bool cancelled = false;
    // Apply: records into their lists (a matched one keeps its identity),
    // counts and statuses in the order they came.
    for (TExtMessage::TAction& a : M.Actions) {
        if (cancelled) break;
        switch (a.What) {
        case TExtMessage::TAction::Record: {
            const TAnSKind kind = a.Rec->Kind();
            TAnSVexaBaseItem* match = a.Counts ? FindByID(kind, a.Rec->ID()) : nullptr;
            if (match) match->TakeContents(*a.Rec);
            else AddRecord(std::move(a.Rec));
            if (a.Counts) {
                ++FTransfered[M.Family];
                cancelled = TransferCancelled(OnReceivedCount[M.Family], FTransfered[M.Family], FTotal[M.Family]);
            }
            break;
        }
        case TExtMessage::TAction::Count:
            FTotal[M.Family] = qint32(a.Value);
            FTransfered[M.Family] = 0;
            break;
        case TExtMessage::TAction::Status:
            if (IsPending(M.Family, a.Value)) ++Answered;
            ApplyStatus(M.Family, a.Value, a.Code);
            break;
        case TExtMessage::TAction::StatusesClose:
            while (!FPending[M.Family].empty()) {
                ++Answered;
                ApplyStatus(M.Family, FPending[M.Family].begin()->first, 0);
            }
            while (M.Family == afNotes && !FPendingSheets.empty()) {
                ++Answered;
                ApplySheetStatus(FPendingSheets.begin()->first, 0);
            }
            break;
        case TExtMessage::TAction::Sheet:
            AnSApplySheetContent(*this, *a.SheetContent);
            break;
        }
    }
    return cancelled;
}

bool TAndroidServerExt::ParseData(const QString& Data) {
    // Our own copy: a nested call for a message parsed inside a batch wait
    // replaces the received text.
    const QString Text = Data;
    int type = 255, id = -1;
    ScanEnvelope(Text, type, id);
    // The command type travels as one byte: "264" is a to-do answer.
    type = quint8(type);
    if (type < 8 || type > 25) return TAndroidServer::ParseData(Text);
    int family = -1;
    bool data = false;
    for (int f = 0; f < afFamilyCount; ++f) {
        if (Families[f].DataType == type) family = f, data = true;
        else if (Families[f].StoreType == type) family = f;
    }
    if (family < 0) return true; // a request type: the PC's own word, not the app's
    const TAnSFamily fam = TAnSFamily(family);

    const TFamilyDef& d = Families[fam];
    TExtMessage M;
    M.Type = type;
    M.ID = id;
    M.Family = fam;
    M.Data = data;
    if (!ScanExtMessage(Text, M)) return false;
    const size_t pendingBefore = PendingCount(fam);
    size_t answered = 0;
    const bool cancelled = ApplyExtMessage(M, answered);
    if (M.NotSet) return true;
    if (M.Marked) LogOut(QStringLiteral("XML Parsed"));

    if (data) {
        if (!M.More || cancelled) {
            const bool done = FReqFamily != fam ||
                              (FReqItemsList.isEmpty() && (fam != afNotes || FReqItemsList2.isEmpty()));
            if (done) {
                // Parents before children once the answer is whole, before
                // anyone reads the list: sorting after every part and page
                // would walk the whole list again for each fifty records.
                if (M.Marked && d.SortKind != akKindCount) SortByLevel(d.SortKind);
                if (OnReceived[fam]) OnReceived[fam](this);
            } else {
                // The next page asks for whole records again.
                if (fam == afVexaCalendar) FVexaCategoriesOnly = false;
                GetFamily(fam, QStringLiteral("next"), QStringLiteral("next"));
            }
        }
    } else {
        // A phone that keeps answering none of the operations would have the
        // same records sent without end: after a few such rounds they are
        // given up with an error code.
        FSilentRounds[fam] = pendingBefore > 0 && answered == 0 ? FSilentRounds[fam] + 1 : 0;
        if (FSilentRounds[fam] >= SilentStatusRounds) {
            FSilentRounds[fam] = 0;
            const qsizetype n = qsizetype(PendingCount(fam));
            for (auto& [op, r] : FPending[fam]) r->FError = -1;
            FPending[fam].clear();
            if (fam == afNotes) {
                for (auto& [op, sheet] : FPendingSheets) sheet->SetError(-1);
                FPendingSheets.clear();
            }
            LogOut(QStringLiteral("The phone answered none of %1 operations of the %2 family: given up")
                       .arg(n)
                       .arg(QString::fromUtf16(d.Name)));
            StatusesAnswered(fam);
            return true;
        }
        BatchStoreFamily(fam, false);
        if (PendingCount(fam) == 0) {
            StatusesAnswered(fam);
            if (OnStatusesReceived[fam]) OnStatusesReceived[fam](this);
        }
    }
    if (cancelled) {
        SendCommand(ControlCommandText(4, 5));
    } else if (M.More) {
        if (!ClientConnected()) ExtNoClient();
        SendCommand(ControlCommandText(d.RequestType, 1));
    }
    return true;
}
