/*
 * Answers a call with the AI user's rights per module, the containers in each and the Google sync.
 * WhoamiHandler reads the user's row and the mail folders first, because the rights it writes
 * depend on both, then loads calendars, task lists, note trees and contact groups in turn,
 * checking for a stop between them. Calendars and trees are reduced to TWhoamiContainer rows, for
 * which WriteContainers has ChooseDefaultContainer pick the default. A failed mail or sync read is
 * logged and costs just its own part, while other errors end the call.
 */
#include "ai/server/tools/AIWhoami.h"

#include "ai/server/AISyncHooks.h"
#include "ai/server/AIToolContext.h"
#include "ai/server/AIToolErrors.h"
#include "ai/server/AIToolResponse.h"
#include "ai/server/AIUsers.h"
#include "ai/server/tools/AIContactGroups.h"
#include "ai/server/tools/AIContactTools.h"
#include "ai/server/tools/AIDomainCall.h"
#include "ai/server/tools/AIMailFolders.h"
#include "ai/server/tools/AIMailSource.h"
#include "ai/server/tools/AIMailTools.h"
#include "ai/server/tools/AINaturalOrder.h"
#include "core/db/ItemServices.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/items/Calendar.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"

#include <algorithm>

namespace {

// The order matters: WhoamiHandler pairs these by index with its Pairs array, and the sync entries
// come out grouped in this order.
constexpr TAIToolModule WhoamiModules[] = {atmContacts, atmCalendar, atmTasks, atmNotes, atmMail};

// Gives the module's bit in the item type masks of the sync accounts. Calendar goes with itTask
// and tasks with itToDo, which is easy to swap by mistake. Mail gets 0, so it cannot produce a
// sync entry.
int ModuleItemBits(TAIToolModule Module) {
    switch (Module) {
    case atmContacts: return 1 << itContact;
    case atmCalendar: return 1 << itTask;
    case atmTasks: return 1 << itToDo;
    case atmNotes: return 1 << itNote;
    default: return 0;
    }
}

QString SyncDirectionText(int Direction) {
    if (Direction == 1) return QStringLiteral("to-service");
    if (Direction == 2) return QStringLiteral("from-service");
    // Any value other than 1 and 2 is told as two-way.
    return QStringLiteral("two-way");
}

QString PresetText(TAIUserAccess Access) {
    switch (Access) {
    case auaReadOnly: return QStringLiteral("read-only");
    case auaAssistant: return QStringLiteral("assistant");
    default: return QStringLiteral("custom");
    }
}

// The parameter is stored as text. A value that does not parse as a number gives 0, which
// ChooseDefaultContainer takes as no preference.
qint64 PreferredParam(TDB& DB, const QString& Name) {
    bool Ok = false;
    const qint64 Id = ReadParam2(DB, Name, 0).trimmed().toLongLong(&Ok);
    return Ok ? Id : 0;
}

struct TWhoamiContainer {
    TAIContainerChoice Choice;
    qint32 IdAccount = 0;
};

// Writes one array of containers in the order of List and marks the default. The choices are
// copied out in that same order, so the index that comes back also fits List. When nothing is
// writable the index is -1, which matches no row, and every is_default is false.
void WriteContainers(TAIToolObject& Containers, const QString& Array, const std::vector<TWhoamiContainer>& List,
                     qint64 Preferred, TAIAccountNames& Names, TItemType AccountType) {
    std::vector<TAIContainerChoice> Choices;
    Choices.reserve(List.size());
    for (const TWhoamiContainer& C : List) Choices.push_back(C.Choice);
    const qsizetype Default = ChooseDefaultContainer(Choices, Preferred);
    Containers.RecList(Array);
    for (size_t I = 0; I < List.size(); ++I) {
        const TWhoamiContainer& C = List[I];
        TAIToolRecord& Rec = AIAddItemRec(Containers, Array, C.Choice.IdItem);
        Rec.Str(QStringLiteral("name"), C.Choice.Name);
        Rec.Bool(QStringLiteral("is_default"), qsizetype(I) == Default);
        TAIAccountNames::Write(&Names, Rec, AccountType, C.IdAccount);
        AIItemRef(Rec, QStringLiteral("account_id"), C.IdAccount);
    }
}

// Shared by task lists and note trees. The position after loading serves as the display index, so
// the default falls to the first writable entry unless another is preferred. Entries that are
// read-only over the network or for which Subs() holds are still listed, but cannot become the
// default.
std::vector<TWhoamiContainer> TreeContainers(TTreeInfoList& List) {
    List.SetLoadPrivate(true);
    List.Load();
    std::vector<TWhoamiContainer> Out;
    for (qsizetype I = 0; I < List.Count(); ++I) {
        TTreeInfo* T = List.Get(I);
        Out.push_back({{qint32(I), T->GetName(), T->idItem(), !T->GetNetworkReadOnly() && !T->Subs()}, T->idAccount()});
    }
    return Out;
}

} // namespace

// Tells what the tools can write at all, not what this user may. The overload below must name the
// same modules, and the rights set in WhoamiHandler follow the same split.
bool AIModuleWritable(TAIToolModule Module) {
    return Module == atmCalendar || Module == atmTasks || Module == atmNotes;
}

bool AIModuleWritable(TAIFilterModule Module) {
    return Module == afmCalendar || Module == afmToDos || Module == afmNotes;
}

// These names are the keys of the "modules" group and the "module" codes of the sync entries, so
// changing one changes the answer in both places.
QString AIToolModuleName(TAIToolModule Module) {
    switch (Module) {
    case atmContacts: return QStringLiteral("contacts");
    case atmCalendar: return QStringLiteral("calendar");
    case atmTasks: return QStringLiteral("tasks");
    case atmNotes: return QStringLiteral("notes");
    case atmMail: return QStringLiteral("mail");
    default: return QString();
    }
}

// A preferred container that is missing or not writable is passed over without an error, and the
// ordering decides. With display indexes 0 (read-only), 1 and 2 and the first one preferred, the
// answer is index 1.
qsizetype ChooseDefaultContainer(const std::vector<TAIContainerChoice>& Choices, qint64 PreferredId) {
    if (PreferredId != 0)
        for (size_t I = 0; I < Choices.size(); ++I)
            if (Choices[I].Writable && Choices[I].IdItem == PreferredId) return qsizetype(I);
    qsizetype Best = -1;
    for (size_t I = 0; I < Choices.size(); ++I) {
        const TAIContainerChoice& C = Choices[I];
        if (!C.Writable) continue;
        if (Best < 0) {
            Best = qsizetype(I);
            continue;
        }
        const TAIContainerChoice& B = Choices[size_t(Best)];
        // Stays false on a complete tie, so the earlier choice is kept.
        bool Better = false;
        if (C.DisplayIndex != B.DisplayIndex)
            Better = C.DisplayIndex < B.DisplayIndex;
        else if (const int N = AINaturalCompare(C.Name, B.Name); N != 0)
            Better = N < 0;
        else
            Better = C.IdItem < B.IdItem;
        if (Better) Best = qsizetype(I);
    }
    return Best;
}

std::vector<TAISyncWhoamiEntry> AIWhoamiSyncEntries(const std::vector<TAISyncAccount>& Accounts, int EnabledMask) {
    std::vector<TAISyncWhoamiEntry> Out;
    for (const TAIToolModule Module : WhoamiModules) {
        const int Bits = ModuleItemBits(Module);
        for (const TAISyncAccount& A : Accounts) {
            // An account counts for a module when the module's bit is set both in its own item
            // types and in the enabled mask; a type switched off in the mask gives no entry even
            // if the account has it.
            if (A.SyncType != TAISyncHooks::GoogleSyncType || (A.ItemTypes & Bits & EnabledMask) == 0) continue;
            const TAISyncWhoamiEntry E{Module, QStringLiteral("google"), SyncDirectionText(A.Direction)};
            // Two Google accounts that both sync contacts two-way give one entry; if one of them
            // is to-service instead, there are two entries for contacts.
            if (std::find(Out.begin(), Out.end(), E) == Out.end()) Out.push_back(E);
        }
    }
    return Out;
}

void WhoamiHandler(TAIToolContext& Context, TAIToolResponse& Response, IAISyncSource* SyncSource,
                   const TAIPipeLogProc& Log, IAIMailSource* MailSource) {
    TDB& DB = AICallDB(&Context);
    // USER is the name the database connection is logged in with, so the row describes the
    // connected user. The fields below are read by position and must follow the column order here.
    TIBSQL& Q = Context.SQL(QStringLiteral(
        "select IDUSER,NAME,USERMASK,READACCESSMASK,WRITEACCESSMASK,FULLACCESS,EDITCATEGORY,EDITCONTFIELD,EDITNOTEICON "
        "from USERS where NAME = USER /*$NoCr*/"));
    Q.ExecQuery();
    if (Q.Eof()) throw EAIToolError(QStringLiteral("internal"), QStringLiteral("The AI user was not found."));
    TAIUserInfo User;
    User.IdUser = Q.Fields(0).AsInteger();
    User.Name = Q.Fields(1).AsString().trimmed();
    User.UserMask = Q.Fields(2).AsInt64();
    User.ReadAccessMask = Q.Fields(3).AsInt64();
    User.WriteAccessMask = Q.Fields(4).AsInt64();
    User.FullAccess = Q.Fields(5).AsInteger() == 1;
    User.EditCategory = Q.Fields(6).AsInteger() == 1;
    User.EditContField = Q.Fields(7).AsInteger() == 1;
    User.EditNoteIcon = Q.Fields(8).AsInteger() == 1;
    Q.Close();
    // Guards against describing one user's rights while the call runs as another.
    if (User.IdUser != Context.IdUser())
        throw EAIToolError(QStringLiteral("internal"), QStringLiteral("The AI user row does not match the connection."));

    bool MailReadable = false;
    std::vector<TAIMailFolderEntry> MailFolders;
    if (MailSource) {
        // Read before the rights are written, since mail counts as readable only once its folders
        // have been loaded. Without a mail source, or after a failure, mail is told as not
        // readable and the mail_folders array is left out.
        try {
            MailSource->RunWithMailDB([&](TDB& MailDB) { MailFolders = AIMailReadableFolders(MailDB); });
            MailReadable = true;
        } catch (const EAIToolStopped&) {
            throw;
        } catch (const std::exception& E) {
            MailFolders.clear();
            AILog(Log, QStringLiteral("tool whoami_and_permissions: the mail could not be read (%1); told as closed")
                           .arg(AIExceptionClassName(E)));
        }
    }
    Context.CheckStop();

    // Any bit in the write mask counts, and the one result applies to calendar, tasks and notes
    // alike. Contacts and mail stay read-only whatever the mask holds.
    const bool Write = User.WriteAccessMask != 0;
    TAIWhoamiRights Rights;
    Rights.Preset = PresetText(AIUserAccessOf(User));
    Rights.Contacts = {true, false};
    Rights.Calendar = {true, Write};
    Rights.Tasks = {true, Write};
    Rights.Notes = {true, Write};
    Rights.Mail = {MailReadable, false};

    Response.RelatedStr(QStringLiteral("ai_user"), User.Name, User.IdUser);
    Response.Code(QStringLiteral("preset"), Rights.Preset);
    Response.DateTime(QStringLiteral("current_datetime"), TDateTime::Now());
    TAIToolObject& Modules = Response.Group(QStringLiteral("modules"));
    // Must keep the order of WhoamiModules, or a module would be given another one's rights.
    const TAIWhoamiRights::TPair* Pairs[] = {&Rights.Contacts, &Rights.Calendar, &Rights.Tasks, &Rights.Notes, &Rights.Mail};
    for (size_t I = 0; I < std::size(WhoamiModules); ++I) {
        TAIToolObject& M = Modules.Group(AIToolModuleName(WhoamiModules[I]));
        M.Bool(QStringLiteral("read"), Pairs[I]->Read);
        M.Bool(QStringLiteral("write"), Pairs[I]->Write);
    }

    TAIAccountNames Names(DB, QStringLiteral("whoami_and_permissions"), Log);
    TAIToolObject& Containers = Response.Group(QStringLiteral("containers"));
    {
        TCalendarList Calendars(DB);
        Calendars.SetLoadPrivate(true);
        Calendars.LoadAll();
        std::vector<TWhoamiContainer> List;
        for (qsizetype I = 0; I < Calendars.Count(); ++I) {
            TCalendar* C = Calendars.Get(I);
            // Calendars of type ctToDos are left out of this array. The display index is still the
            // position in the full list, so it may have gaps, which do no harm because it is just
            // compared.
            if (C->Type() == ctToDos) continue;
            // Other calendar types are listed too, but only ctTasks calendars free of both
            // read-only flags can be the default.
            const bool Writable = C->Type() == ctTasks && !C->ReadOnly() && !C->GetNetworkReadOnly();
            List.push_back({{qint32(I), C->GetName(), C->idItem(), Writable}, C->idAccount()});
        }
        WriteContainers(Containers, QStringLiteral("calendars"), List, PreferredParam(DB, QStringLiteral("DefaultCalendar")),
                        Names, itTask);
    }
    Context.CheckStop();
    {
        TToDoListInfoList Lists(DB);
        WriteContainers(Containers, QStringLiteral("task_lists"), TreeContainers(Lists),
                        PreferredParam(DB, QStringLiteral("DefaultToDoList")), Names, itToDo);
    }
    Context.CheckStop();
    {
        TNoteTreeInfoList Trees(DB);
        // No preference is passed for note trees, so the first writable one is the default.
        WriteContainers(Containers, QStringLiteral("note_trees"), TreeContainers(Trees), 0, Names, itNote);
    }
    Context.CheckStop();
    {
        TAIContactGroupList Groups(DB);
        Groups.LoadVisible();
        Context.CheckStop();
        std::vector<qint32> Accounts = AIContactAccountIds(Context, Groups);
        // Sorted by the account order that Names knows, with the id deciding between equals so the
        // result does not depend on the order the ids arrive in.
        std::stable_sort(Accounts.begin(), Accounts.end(), [&](qint32 A, qint32 B) {
            const int OA = TAIAccountNames::OrderOf(&Names, itContact, A), OB = TAIAccountNames::OrderOf(&Names, itContact, B);
            if (OA != OB) return OA < OB;
            return A < B;
        });
        Containers.RecList(QStringLiteral("contact_accounts"));
        for (const qint32 Id : Accounts) {
            TAIToolRecord& Rec = AIAddItemRec(Containers, QStringLiteral("contact_accounts"), Id);
            QString Name;
            // An account without a known name is still listed, with its id alone.
            if (Names.NameOf(itContact, Id, Name)) Rec.Str(QStringLiteral("name"), Name);
        }
        const QStringList Paths = Groups.Paths();
        Containers.RecList(QStringLiteral("contact_groups"));
        // The order holds indexes that are used for both Paths and Groups, so Groups must not be
        // reloaded or changed after Paths is taken. The name written is the group's path.
        for (const qsizetype I : Groups.SortedOrder(&Names, Paths)) {
            TContact* G = Groups.Get(I);
            TAIToolRecord& Rec = AIAddItemRec(Containers, QStringLiteral("contact_groups"), G->idItem());
            Rec.Str(QStringLiteral("name"), Paths.at(I));
            TAIAccountNames::Write(&Names, Rec, itContact, G->idAccount());
            AIItemRef(Rec, QStringLiteral("account_id"), G->idAccount());
        }
    }
    Context.CheckStop();
    if (MailReadable) {
        Containers.RecList(QStringLiteral("mail_folders"));
        for (const TAIMailFolderEntry& F : MailFolders) {
            TAIToolRecord& Rec = AIAddItemRec(Containers, QStringLiteral("mail_folders"), F.Id);
            Rec.Str(QStringLiteral("name"), F.Path);
            Rec.Str(QStringLiteral("type"), F.TypeCode);
        }
    }

    if (SyncSource) {
        std::vector<TAISyncWhoamiEntry> Entries;
        bool Read = false;
        // By now the rest of the answer is written, so a failure here drops the sync entries and
        // keeps everything else.
        try {
            Entries = AIWhoamiSyncEntries(SyncSource->Accounts(), SyncSource->EnabledMask());
            Read = true;
        } catch (const EAIToolStopped&) {
            throw;
        } catch (const std::exception& E) {
            AILog(Log, QStringLiteral("whoami: the sync accounts were not read (%1); the field sync is left out")
                           .arg(AIExceptionClassName(E)));
        }
        if (Read)
            for (const TAISyncWhoamiEntry& E : Entries) {
                TAIToolObject& G = Response.AddGroup(QStringLiteral("sync"));
                G.Code(QStringLiteral("module"), AIToolModuleName(E.Module));
                G.Code(QStringLiteral("service"), E.Service);
                G.Code(QStringLiteral("direction"), E.Direction);
            }
    }
    Response.ConnectorUpdate(Context.Connector());
}

void AIToolWhoamiAdd(TAIToolCatalog& Catalog, std::shared_ptr<IAISyncSource> SyncSource, TAIPipeLogProc Log,
                     std::shared_ptr<IAIMailSource> MailSource) {
    // The lambda holds shared pointers, which keeps both sources alive as long as the handler is.
    // Either may be null; WhoamiHandler then skips that part.
    Catalog.Add(QStringLiteral("whoami_and_permissions"), atkRead, atmNone,
                [SyncSource, Log, MailSource](TAIToolContext& C, TAIToolResponse& R) {
                    WhoamiHandler(C, R, SyncSource.get(), Log, MailSource.get());
                });
}
