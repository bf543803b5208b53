#include "sync/google/GooglePassSync.h"

#include "core/db/DB.h"
#include "core/items/PassEntry.h"
#include "core/items/SyncInfo.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/framework/RowSide.h"
#include "sync/framework/SynchrThread.h"
#include "sync/google/GoogleDrive.h"
#include "sync/google/PassParser.h"

#include <QBuffer>
#include <QHash>
#include <memory>
#include <vector>

void TInputPassword::InputPassword() {
    Password.clear();
    QString answer;
    if (::InputPassword(GetLangStr(4289), answer, QString(), false, QString())) Password = answer;
}

namespace GoogleSync {

namespace {

// Custom field definitions start here; the built-in ones never travel.
constexpr qint32 GPSFirstCustomField = 1000;
constexpr qint32 GPSTitleField = 801;
constexpr qint32 GPSUsernameField = 802;
constexpr qint32 GPSPasswordField = 803;
constexpr qint32 GPSURLField = 805;
constexpr qint32 GPSNotesField = 899;

void GPSLog(const QString& Text) {
    AddLog(Text);
}

void GPSLogCount(const char* Text, qsizetype Count) {
    GPSLog(QString::fromLatin1(Text) + QString::number(Count));
}

qsizetype GPSPairOfRemote(const TSyncInfoList& Pairs, qint64 Key) {
    return Pairs.IndexOfSyncInfo(Key, false);
}

qsizetype GPSPairOfLocal(const TSyncInfoList& Pairs, qint64 idLocal) {
    return Pairs.IndexOfSyncInfo(idLocal, true);
}

// The remote key of the pair that holds a local identifier; 0 when none.
qint64 GPSRemoteOf(const TSyncInfoList& Pairs, qint64 idLocal) {
    const qsizetype at = idLocal == 0 ? -1 : GPSPairOfLocal(Pairs, idLocal);
    return at < 0 ? 0 : Pairs.Get(at)->idRecord();
}

qint64 GPSLocalOf(const TSyncInfoList& Pairs, qint64 Key) {
    const qsizetype at = Key == 0 ? -1 : GPSPairOfRemote(Pairs, Key);
    return at < 0 ? 0 : Pairs.Get(at)->idLocalRecord();
}

// The paired additional type of each enabled custom field definition of
// the entry's list, in list order.
template <class F> void GPSForEachPairedField(TPassEntry& Entry, const TSyncInfoList& FieldPairs, F&& Each) {
    TPassEntryFieldList& fields = Entry.Fields();
    for (qsizetype i = 0; i < fields.EnabledCount() && i < fields.Count(); ++i) {
        TPassEntryField* field = fields.Get(i);
        if (field->idField() < GPSFirstCustomField) continue;
        const qsizetype at = GPSPairOfLocal(FieldPairs, field->idField());
        if (at < 0) continue;
        Each(*field, FieldPairs.Get(at)->idRecord());
    }
}

} // namespace

// --- Converters --------------------------------------------------------------

void AdditionalTypeToField(TPPAdditionalType& Type, TPassEntryField& Field) {
    Field.SetName(Type.TypeName());
}

void FieldToAdditionalType(TPassEntryField& Field, TPPAdditionalType& Type) {
    Type.SetTypeName(Field.GetName());
}

bool DocPasswordMatchesEntry(TPPPassword& Password, TPassEntry& Entry) {
    return Password.Title() == Entry.GetFieldByID(GPSTitleField) && Password.Username() == Entry.GetFieldByID(GPSUsernameField);
}

void DocPasswordToEntry(TPPPassword& Password, TPassEntry& Entry, const TSyncInfoList& FieldPairs) {
    Entry.SetFieldByID(GPSTitleField, Password.Title());
    Entry.SetFieldByID(GPSUsernameField, Password.Username());
    Entry.SetFieldByID(GPSPasswordField, Password.Password());
    Entry.SetFieldByID(GPSURLField, Password.URL());
    Entry.SetFieldByID(GPSNotesField, Password.Notes());
    TPassParser& parser = Password.Parser();
    GPSForEachPairedField(Entry, FieldPairs, [&](TPassEntryField& Field, qint64 TypeID) {
        const TPPAdditionalType* type = parser.TypeWithID(TypeID);
        const TPPAdditionalField* value = type ? Password.FieldOfType(type) : nullptr;
        Entry.SetFieldByID(Field.idField(), value ? value->Value() : QString());
    });
}

void EntryToDocPassword(TPassEntry& Entry, TPPPassword& Password, const TSyncInfoList& FieldPairs) {
    Password.SetTitle(Entry.GetFieldByID(GPSTitleField));
    Password.SetUsername(Entry.GetFieldByID(GPSUsernameField));
    Password.SetPassword(Entry.GetFieldByID(GPSPasswordField));
    Password.SetURL(Entry.GetFieldByID(GPSURLField));
    Password.SetNotes(Entry.GetFieldByID(GPSNotesField));
    TPassParser& parser = Password.Parser();
    GPSForEachPairedField(Entry, FieldPairs, [&](TPassEntryField& Field, qint64 TypeID) {
        TPPAdditionalType* type = parser.TypeWithID(TypeID);
        if (!type) return;
        const QString value = Entry.GetFieldByID(Field.idField());
        for (int i = 0; i < Password.AdditionalFieldCount(); ++i) {
            if (Password.AdditionalField(i)->FieldType() != type) continue;
            // An emptied value takes the field out: an empty value never
            // travels.
            if (value.isEmpty())
                Password.RemoveAdditionalField(i);
            else
                Password.AdditionalField(i)->SetValue(value);
            return;
        }
        if (!value.isEmpty()) Password.NewAdditionalField(type, value);
    });
}

void DocGroupToPassGroup(TPPGroup& DocGroup, TPassGroup& Group, const TSyncInfoList& GroupPairs,
                         const TSyncInfoList& EntryPairs, TPassParser& Parser) {
    qint64 parent = GPSLocalOf(GroupPairs, DocGroup.ParentID());
    if (parent == Group.idItem()) parent = 0;
    if (parent != Group.idParent()) Group.SetidParent(parent);
    Group.SetTitle(DocGroup.Name());

    QStringList members;
    for (int i = 0; i < Parser.PasswordCount(); ++i) {
        TPPPassword* password = Parser.Password(i);
        if (!password->HasGroup(&DocGroup)) continue;
        const qint64 entry = GPSLocalOf(EntryPairs, password->ID());
        if (entry != 0) members << QString::number(entry);
    }
    // The group keeps its members sorted, so the lists are compared as sets;
    // only the differences are written.
    const QStringList current = Group.GetPassEntries();
    const QSet<QString> wanted(members.begin(), members.end());
    const QSet<QString> have(current.begin(), current.end());
    if (wanted == have) return;
    for (const QString& id : have)
        if (!wanted.contains(id)) Group.DeletePassEntry(id);
    for (const QString& id : members)
        if (!have.contains(id)) Group.AddPassEntry(id);
}

void PassGroupToDocGroup(TPassGroup& Group, TPPGroup& DocGroup, const TSyncInfoList& GroupPairs,
                         const TSyncInfoList& EntryPairs, TPassParser& Parser,
                         const std::function<void(TPPPassword& Password)>& MembershipChanged) {
    DocGroup.SetParentID(GPSRemoteOf(GroupPairs, Group.idParent()));
    DocGroup.SetName(Group.Title());

    QSet<qint64> members;
    for (const QString& id : Group.GetPassEntries()) {
        const qint64 key = GPSRemoteOf(EntryPairs, id.toLongLong());
        if (key != 0) members.insert(key);
    }
    for (int i = 0; i < Parser.PasswordCount(); ++i) {
        TPPPassword* password = Parser.Password(i);
        const bool member = members.contains(password->ID());
        if (member == password->HasGroup(&DocGroup)) continue;
        if (member)
            password->AddGroup(&DocGroup);
        else
            password->RemoveGroup(&DocGroup);
        DocGroup.SetLastChanged(TDateTime::Now());
        if (MembershipChanged) MembershipChanged(*password);
    }
}

// --- The passes --------------------------------------------------------------

namespace {

// The document's items as the passes see them: the key is the item's own
// number (a password's global one); the parser owns the items.
struct TDocTypeEntry {
    qint64 ID = 0;
    TPPAdditionalType* Type = nullptr;
};
struct TDocEntry {
    qint64 ID = 0;
    TPPPassword* Password = nullptr; // the entries' pass
    TPPGroup* Group = nullptr;       // the groups' pass
};

// What the field definitions' rows are to the engine's rows side. A
// definition renamed in the program while the run holds the document's
// name for it is left out of the store, so the rename stays and the next
// run sees it as a change.
struct TFieldOps {
    static qint64 ID(const TPassEntryField& Field) { return Field.idField(); }
    // The list frees the definition.
    static void DeleteRow(TPassEntryFieldList& List, qint64 ID, bool InTransaction) {
        List.DeleteField(qint32(ID), true, InTransaction);
    }
    static void StoreAll(TPassEntryFieldList& List) { List.Store(true); }
    static QString Table(const TPassEntryFieldList& List) { return List.FDeleteTable; }
    static QString IDColumn() { return QStringLiteral("idField"); }
    // Definitions list no conflicts; the record names the definition.
    static QString Title(TPassEntryField& Field) { return Field.GetName(); }
};

using TFieldSide = Reconcile::TRowSide<TPassEntryFieldList, TPassEntryField, TFieldOps>;
using TFieldRows = TFieldSide::TList;

// The entries' and groups' side: the program's items, with the conflict
// window's texts of an entry free of secrets.
struct TPassItemSide : Reconcile::TVexaSide {
    static void ConflictTexts(TItem& Scratch, QString& Title, QString& Text) {
        auto* entry = dynamic_cast<TPassEntry*>(&Scratch);
        if (!entry) return Reconcile::TVexaSide::ConflictTexts(Scratch, Title, Text);
        Title = entry->GetFieldByID(GPSTitleField);
        Text = GetPassEntryText(*entry);
    }
};

using TFieldKind = Reconcile::TPassKind<TDocTypeEntry, ::TSyncItems, TFieldSide>;
using TFieldRun = Reconcile::TReconcileRun<TDocTypeEntry, ::TSyncItems, TFieldSide>;
using TItemKind = Reconcile::TPassKind<TDocEntry, TSyncItems, TPassItemSide>;
using TItemRun = Reconcile::TReconcileRun<TDocEntry, TSyncItems, TPassItemSide>;

// The deletion labels of a kind (each followed by one number).
struct TPassLabels {
    const char* LocalDeleted;    // deleted in the document: the local item goes
    const char* RemoteDeleted;   // deleted here: the document's item goes
    const char* UnpairedDeleted; // towards the program: an unpaired document item goes
    const char* NewDeleted;      // from the program: an unpaired local item goes
};
constexpr TPassLabels GPSFieldLabels{"PassFieldDelete1 ", "FieldsDelete1 ", "FieldDelete2 ", "PassFieldDelete2 "};
constexpr TPassLabels GPSEntryLabels{"PassEntryDelete1 ", "PasswordsDelete1 ", "PasswordDelete2 ", "PassEntryDelete2 "};
constexpr TPassLabels GPSGroupLabels{"PassGroupDelete1 ", "GroupsDelete1 ", "GroupDelete2 ", "PassGroupDelete2 "};

QString GPSLine(const char* Label, qint64 A) {
    return QString::fromLatin1(Label) + QString::number(A);
}

QString GPSLine(const char* Label, qint64 A, qint64 B) {
    return QString::fromLatin1(Label) + QString::number(A) + u' ' + QString::number(B);
}

// The log line of an action. Entries tell which side changed (Copy1 to
// Copy4, Copy0 for a conflict, Copy01 / Copy02 for a replace); definitions
// and groups write Copy1 towards the document and Copy2 towards the program
// (none where the right to change definitions kept the copy out).
QString GPSActionLine(Reconcile::TAction Action, qint64 Local, qint64 Key, const TPassLabels& Labels, bool Entries,
                      bool NoLocalCopy = false) {
    using A = Reconcile::TAction;
    switch (Action) {
    case A::LocalDeleted: return GPSLine(Labels.LocalDeleted, Local);
    case A::RemoteDeleted: return GPSLine(Labels.RemoteDeleted, Key);
    case A::UnpairedDeleted: return GPSLine(Labels.UnpairedDeleted, Key);
    case A::NewDeleted: return GPSLine(Labels.NewDeleted, Local);
    case A::Matched: return GPSLine("Add1 ", Key, Local);
    case A::NewLocal: return GPSLine("Add2 ", Key, Local);
    case A::NewRemote: return GPSLine("Add3 ", Local, Key);
    case A::Conflict: return GPSLine("Copy0 ", Key, Local);
    case A::ReplaceToServer: return GPSLine("Copy01 ", Local, Key);
    case A::ReplaceToLocal: return GPSLine("Copy02 ", Key, Local);
    case A::RemoteChangedToServer:
    case A::LocalChangedToServer:
    case A::LocalWins:
        return GPSLine(Entries && Action == A::LocalChangedToServer ? "Copy3 " : "Copy1 ", Local, Key);
    case A::RemoteChangedToLocal:
    case A::LocalChangedToLocal:
        if (NoLocalCopy) return QString();
        return GPSLine(Entries && Action == A::LocalChangedToLocal ? "Copy4 " : "Copy2 ", Key, Local);
    default: return QString();
    }
}

// Definitions and groups: a paired item that changed goes to the document
// one way from the program, or both ways when it changed here; else the
// document's version comes here.
Reconcile::TChange GPSLocalLeads(TSyncDirection Direction, bool LocalChanged) {
    return Direction == sdFromVexa || (Direction == sd2Way && LocalChanged) ? Reconcile::TChange::ToServer
                                                                             : Reconcile::TChange::ToLocal;
}

// Takes the item out of the document (with its cascades).
template <class TItem, class FCount, class FGet, class FRemove>
void GPSRemove(const TItem* Item, FCount&& Count, FGet&& Get, FRemove&& Remove) {
    for (int i = 0; i < Count(); ++i)
        if (Get(i) == Item) return Remove(i);
}

// The passes of one password step over the parsed document. They hold
// their batch: the document goes up once, after the last of them, and the
// pairs of what it carries are stored after that.
struct TPassSteps {
    TPassParser& Parser;
    const TSyncDirection Direction;
    const qint32 idDevice;
    const bool ReadOnlyFields;
    // Asked as the entries' and the groups' passes have read their items.
    std::function<bool()> Cancelled;
    TFieldRun FieldRun;
    TItemRun ItemRun;
    // The entries' pass, once made: the groups' pass changes the group
    // lists of its passwords.
    TItemRun::TPass* EntryPass = nullptr;

    TPassSteps(TThreadParam& Profile, qint32 idDevice, TPassParser& Parser, bool ReadOnlyFields,
               std::function<bool()> Cancelled)
        : Parser(Parser), Direction(Profile.Direction()), idDevice(idDevice), ReadOnlyFields(ReadOnlyFields),
          Cancelled(std::move(Cancelled)), FieldRun(Profile), ItemRun(Profile) {}

    template <class TKind> void Common(TKind& Kind, const char* Name, qint32 KindKey) const;
    TFieldKind FieldKind(const TSyncInfoList& FieldPairs);
    TItemKind EntryKind(const TSyncInfoList& EntryPairs, const TSyncInfoList& FieldPairs);
    TItemKind GroupKind(const TSyncInfoList& GroupPairs, TSyncInfoList& EntryPairs);
    // A password whose group list the groups' pass changed: its entry's
    // pair is stored after the upload, as that of a copy is.
    void GroupsChanged(TPPPassword& Password, TSyncInfoList& EntryPairs) const;
    // The conflicts of the entries, the upload, the pairs of all passes.
    void Finish(const Reconcile::TAskConflicts& Ask, const std::function<void()>& Upload);
};

template <class TKind> void TPassSteps::Common(TKind& Kind, const char* Name, qint32 KindKey) const {
    Kind.Name = QString::fromLatin1(Name);
    Kind.KindKey = KindKey;
    Kind.PairDevice = idDevice;
    Kind.OneTransaction = true;
    Kind.HoldBatch = Reconcile::THeldBatch::Run;
    Kind.PairCountText.clear();
    Kind.RemoteCountText.clear();
    Kind.AfterStep = [](int Step) {
        if (Step == 5) NextStatusStep();
    };
}

TFieldKind TPassSteps::FieldKind(const TSyncInfoList& FieldPairs) {
    TFieldKind k;
    Common(k, "SyncPassFields", PassFieldsKindKey);
    k.CountText = QStringLiteral("PassFieldsCount ");
    k.StoreText = QStringLiteral("PassFieldsStore");
    k.EditedText = QStringLiteral("PassFieldEditedMeanwhile");
    const bool ro = ReadOnlyFields;
    k.FormatAction = [ro](Reconcile::TAction A, qint64 Local, const TDocTypeEntry*, qint64 Key) {
        return GPSActionLine(A, Local, Key, GPSFieldLabels, false, ro);
    };
    k.LoadLocal = [](TFieldRows& Rows) {
        Rows.List.LoadAll();
        Rows.Items.clear();
        for (qsizetype i = 0; i < Rows.List.Count(); ++i) Rows.Items.push_back(Rows.List.Get(i));
    };
    // From the last type to the first; of a number given twice the last.
    k.BuildRemote = [this, &FieldPairs](TFieldKind::TRemoteList& Remote) {
        GPSLogCount("Fields.Count ", Parser.AdditionalTypeCount());
        GPSLogCount("SyncInfo.Count ", FieldPairs.Count());
        QSet<qint64> seen;
        for (int i = Parser.AdditionalTypeCount() - 1; i >= 0; --i) {
            TPPAdditionalType* type = Parser.AdditionalType(i);
            if (seen.contains(type->ID())) continue;
            seen.insert(type->ID());
            Remote.push_back(std::make_unique<TDocTypeEntry>(TDocTypeEntry{type->ID(), type}));
        }
    };
    // The built-in definitions never travel as new ones.
    k.TakesPart = [](TPassEntryField& Field) { return Field.idField() >= GPSFirstCustomField; };
    k.MayDeleteLocal = [ro](TPassEntryField&) { return !ro; };
    k.Matches = [](TPassEntryField& Field, TDocTypeEntry& Remote) { return Field.GetName() == Remote.Type->TypeName(); };
    k.RemoteModified = [](const TDocTypeEntry& Remote) { return Remote.Type->LastChanged(); };
    const TSyncDirection dir = Direction;
    k.Changed = [dir](TPassEntryField&, TDocTypeEntry&, const TSyncInfo&, bool, bool LocalChanged) {
        return GPSLocalLeads(dir, LocalChanged);
    };
    // A type named like a definition of any kind (a built-in one too)
    // pairs with it; else a new definition of that name.
    k.NewLocalFor = [ro](TFieldRows& Rows, TDocTypeEntry& Remote) -> TPassEntryField* {
        if (ro) return nullptr;
        const qsizetype at = Rows.List.AddField(Remote.Type->TypeName(), 0);
        if (at < 0) return nullptr;
        TPassEntryField* field = Rows.List.Get(at);
        if (!TFieldSide::Find(Rows, field->idField())) Rows.Items.push_back(field);
        return field;
    };
    // A new definition the walk paired that way is new no longer.
    k.MoreNew = [&FieldPairs](std::vector<TPassEntryField*>& New) {
        std::erase_if(New, [&](const TPassEntryField* f) { return FieldPairs.IndexOfSyncInfo(f->idField(), true) >= 0; });
    };
    // Without the right the pair is marked all the same, so the change is
    // not tried again.
    k.ToLocal = [ro](TDocTypeEntry& Remote, TPassEntryField& Field, bool) {
        if (!ro) AdditionalTypeToField(*Remote.Type, Field);
    };
    k.ToRemote = [](TPassEntryField& Field, TDocTypeEntry& Remote) { FieldToAdditionalType(Field, *Remote.Type); };
    k.CreateRemote = [this](TPassEntryField& Field) -> qint64 {
        TPPAdditionalType* type = Parser.NewAdditionalType();
        FieldToAdditionalType(Field, *type);
        return type->ID();
    };
    k.DeleteRemote = [this](TDocTypeEntry& Remote) {
        GPSRemove(
            Remote.Type, [this] { return Parser.AdditionalTypeCount(); }, [this](int i) { return Parser.AdditionalType(i); },
            [this](int i) { Parser.RemoveAdditionalType(i); });
        Remote.Type = nullptr;
    };
    k.StoreLocal = [ro](TFieldRows& Rows) {
        if (!ro) Rows.List.Store(true);
    };
    return k;
}

TItemKind TPassSteps::EntryKind(const TSyncInfoList& EntryPairs, const TSyncInfoList& FieldPairs) {
    TItemKind k;
    Common(k, "SyncPassEntries", PassEntriesKindKey);
    // The run logged the start line.
    k.StartText = QString();
    k.CountText = QStringLiteral("PassEntriesCount ");
    k.StoreText = QStringLiteral("PassEntriesStore");
    k.EditedText = QStringLiteral("PassEntryEditedMeanwhile");
    k.FormatAction = [](Reconcile::TAction A, qint64 Local, const TDocEntry*, qint64 Key) {
        return GPSActionLine(A, Local, Key, GPSEntryLabels, true);
    };
    k.Stop = [this](int Step) { return Step == 2 && Cancelled && Cancelled(); };
    k.LoadLocal = [](TVexaItemList& List) { static_cast<TPassEntryList&>(List).LoadAll(); };
    // From the last password to the first; of a number given twice the last.
    k.BuildRemote = [this, &EntryPairs](TItemKind::TRemoteList& Remote) {
        GPSLogCount("Passwords.Count ", Parser.PasswordCount());
        GPSLogCount("SyncInfo.Count ", EntryPairs.Count());
        QSet<qint64> seen;
        for (int i = Parser.PasswordCount() - 1; i >= 0; --i) {
            TPPPassword* password = Parser.Password(i);
            if (seen.contains(password->ID())) continue;
            seen.insert(password->ID());
            Remote.push_back(std::make_unique<TDocEntry>(TDocEntry{password->ID(), password, nullptr}));
        }
    };
    k.Matches = [](TVexaItem& Local, TDocEntry& Remote) {
        return DocPasswordMatchesEntry(*Remote.Password, static_cast<TPassEntry&>(Local));
    };
    k.RemoteModified = [](const TDocEntry& Remote) { return Remote.Password->LastChanged(); };
    k.NewLocal = [](TVexaItemList& List) -> TVexaItem* { return static_cast<TPassEntryList&>(List).AddNew(); };
    k.ToLocal = [&FieldPairs](TDocEntry& Remote, TVexaItem& Local, bool) {
        DocPasswordToEntry(*Remote.Password, static_cast<TPassEntry&>(Local), FieldPairs);
    };
    k.ToRemote = [&FieldPairs](TVexaItem& Local, TDocEntry& Remote) {
        EntryToDocPassword(static_cast<TPassEntry&>(Local), *Remote.Password, FieldPairs);
    };
    k.CreateRemote = [this, &FieldPairs](TVexaItem& Local) -> qint64 {
        TPPPassword* password = Parser.NewPassword();
        EntryToDocPassword(static_cast<TPassEntry&>(Local), *password, FieldPairs);
        return password->ID();
    };
    k.DeleteRemote = [this](TDocEntry& Remote) {
        GPSRemove(
            Remote.Password, [this] { return Parser.PasswordCount(); }, [this](int i) { return Parser.Password(i); },
            [this](int i) { Parser.RemovePassword(i); });
        Remote.Password = nullptr;
    };
    k.SetRecordRemote = [](TSyncItems& Record, TDocEntry& Remote) { Record.Password = Remote.Password; };
    // The definitions, then the entries.
    k.StoreLocal = [](TVexaItemList& List) { static_cast<TPassEntryList&>(List).Store(true); };
    return k;
}

void TPassSteps::GroupsChanged(TPPPassword& Password, TSyncInfoList& EntryPairs) const {
    const qsizetype at = EntryPass ? EntryPairs.IndexOfSyncInfo(Password.ID(), false) : -1;
    if (at >= 0) EntryPass->MarkSent(*EntryPairs.Get(at));
}

TItemKind TPassSteps::GroupKind(const TSyncInfoList& GroupPairs, TSyncInfoList& EntryPairs) {
    TItemKind k;
    Common(k, "SyncPassGroups", PassGroupsKindKey);
    k.CountText = QStringLiteral("PassGroupsCount ");
    k.PairCountText = QStringLiteral("SyncInfo.Count ");
    k.StoreText = QStringLiteral("PassGroupsStore");
    k.EditedText = QStringLiteral("PassGroupEditedMeanwhile");
    k.FormatAction = [](Reconcile::TAction A, qint64 Local, const TDocEntry*, qint64 Key) {
        return GPSActionLine(A, Local, Key, GPSGroupLabels, false);
    };
    k.AfterStep = [this](int Step) {
        if (Step == 1) GPSLogCount("Groups.Count ", Parser.GroupCount());
        if (Step == 5) NextStatusStep();
    };
    k.Stop = [this](int Step) { return Step == 2 && Cancelled && Cancelled(); };
    k.LoadLocal = [](TVexaItemList& List) { static_cast<TPassGroupList&>(List).LoadAll(); };
    // First to last: after reading, parents come before their children. Of
    // a number given twice the last.
    k.BuildRemote = [this](TItemKind::TRemoteList& Remote) {
        QHash<qint64, int> last;
        for (int i = 0; i < Parser.GroupCount(); ++i) last.insert(Parser.Group(i)->ID(), i);
        for (int i = 0; i < Parser.GroupCount(); ++i) {
            TPPGroup* group = Parser.Group(i);
            if (last.value(group->ID()) == i)
                Remote.push_back(std::make_unique<TDocEntry>(TDocEntry{group->ID(), nullptr, group}));
        }
    };
    k.Matches = [](TVexaItem& Local, TDocEntry& Remote) {
        return static_cast<TPassGroup&>(Local).Title() == Remote.Group->Name();
    };
    k.RemoteModified = [](const TDocEntry& Remote) { return Remote.Group->LastChanged(); };
    const TSyncDirection dir = Direction;
    k.Changed = [dir](TVexaItem&, TDocEntry&, const TSyncInfo&, bool, bool LocalChanged) {
        return GPSLocalLeads(dir, LocalChanged);
    };
    k.NewLocal = [](TVexaItemList& List) -> TVexaItem* { return static_cast<TPassGroupList&>(List).AddNew(); };
    k.ToLocal = [this, &GroupPairs, &EntryPairs](TDocEntry& Remote, TVexaItem& Local, bool) {
        DocGroupToPassGroup(*Remote.Group, static_cast<TPassGroup&>(Local), GroupPairs, EntryPairs, Parser);
    };
    const auto changed = [this, &EntryPairs](TPPPassword& Password) { GroupsChanged(Password, EntryPairs); };
    k.ToRemote = [this, &GroupPairs, &EntryPairs, changed](TVexaItem& Local, TDocEntry& Remote) {
        PassGroupToDocGroup(static_cast<TPassGroup&>(Local), *Remote.Group, GroupPairs, EntryPairs, Parser, changed);
    };
    // New groups go in list order: a parent's pair is there before its
    // children name it.
    k.CreateRemote = [this, &GroupPairs, &EntryPairs, changed](TVexaItem& Local) -> qint64 {
        TPPGroup* group = Parser.NewGroup();
        PassGroupToDocGroup(static_cast<TPassGroup&>(Local), *group, GroupPairs, EntryPairs, Parser, changed);
        return group->ID();
    };
    // The group leaves its passwords' group lists too.
    k.DeleteRemote = [this, changed](TDocEntry& Remote) {
        std::vector<TPPPassword*> members;
        for (int i = 0; i < Parser.PasswordCount(); ++i)
            if (Parser.Password(i)->HasGroup(Remote.Group)) members.push_back(Parser.Password(i));
        GPSRemove(
            Remote.Group, [this] { return Parser.GroupCount(); }, [this](int i) { return Parser.Group(i); },
            [this](int i) { Parser.RemoveGroup(i); });
        Remote.Group = nullptr;
        for (TPPPassword* password : members) changed(*password);
    };
    // The list stores the members with the groups.
    k.StoreLocal = [](TVexaItemList& List) { static_cast<TPassGroupList&>(List).Store(true); };
    return k;
}

void TPassSteps::Finish(const Reconcile::TAskConflicts& Ask, const std::function<void()>& Upload) {
    // The entries' and groups' batch is the definitions' one: the document
    // goes up once, then the pairs of every pass are stored.
    ItemRun.SendHeld(Ask, [&] {
        FieldRun.SendHeld({}, [&] {
            Upload();
            return Reconcile::TBatchResult{};
        });
        return Reconcile::TBatchResult{};
    });
}

} // namespace

void SyncGooglePassFields(TDB& /*DB: the definitions' own connection is used*/, qint32 idDevice,
                          TSyncDirection Direction, TPassParser& Parser, TPassEntryFieldList& Fields,
                          TSyncInfoList& FieldPairs, bool DeleteItems, bool ReadOnlyFields) {
    // The direction and deletion rule of a profile that is never stored.
    TThreadParam profile(nullptr);
    profile.SetDirection(Direction);
    profile.SetDeleteItems(DeleteItems);
    TPassSteps steps(profile, idDevice, Parser, ReadOnlyFields, {});
    TFieldRows rows{Fields, {}};
    steps.FieldRun.Pass(steps.FieldKind(FieldPairs), rows, FieldPairs).Run();
}

// --- The Drive step ----------------------------------------------------------

TPassStepUser ThreadUser(TSynchrThread& Thread, const QString& ProfileName) {
    TPassStepUser user;
    user.AskMasterPassword = [&Thread] {
        QString answer;
        Thread.CallInUserInterface([&answer] {
            TInputPassword prompt;
            prompt.InputPassword();
            answer = prompt.Password;
        });
        return answer;
    };
    user.AskConflicts = Reconcile::AskThread(Thread, ProfileName);
    user.Cancelled = [] { return StatusCancelled(); };
    return user;
}

namespace {

const QString GPSMasterPassKey = QStringLiteral("MasterPass");

QByteArray GPSMasterKey(const QString& MasterPassword) {
    const QByteArray key = MasterPassword.toUtf8();
    if (!PassFileKeyUsable(key)) throw EPassKeyError(GetLangStr(4291));
    return key;
}

// Reads the file text with the master password; false when it does not fit.
bool GPSReadDocument(TPassParser& Parser, const QByteArray& FileText, const QString& MasterPassword) {
    Parser.SetJSON(QString::fromUtf8(DecryptPassFile(FileText, GPSMasterKey(MasterPassword), PassFileKeyTable())));
    return Parser.Version() != 0;
}

// A new master password from the user, stored in the profile at once;
// empty when cancelled.
QString GPSAskMasterPassword(TThreadParam& Profile, const TPassStepUser& User) {
    const QString answer = User.AskMasterPassword ? User.AskMasterPassword() : QString();
    if (answer.isEmpty()) return answer;
    GPSMasterKey(answer); // refused before anything is written
    Profile.Params().SetValue(GPSMasterPassKey, answer);
    Profile.Store(false);
    return answer;
}

} // namespace

TPassStepResult SyncGooglePasswords(TDB& DB, qint32 idDevice, TThreadParam& Profile, TGoogleDrive& Drive,
                                    const TPassStepUser& User) {
    const auto cancelled = [&User] { return User.Cancelled ? User.Cancelled() : StatusCancelled(); };
    TPassEntryList entries(DB);
    TPassParser parser;
    TSyncInfoList entryPairs(DB, stGoogle);
    TSyncInfoList fieldPairs(DB, stGoogle);
    TSyncInfoList groupPairs(DB, stGoogle);

    // A master password the cipher refuses ends the step before anything
    // is written, the Drive folder included.
    QString master = Profile.Params().Values(GPSMasterPassKey);
    GPSMasterKey(master);

    const QString folderTitle = QString::fromLatin1(PassFolderTitle);
    const QString fileTitle = QString::fromLatin1(PassFileTitle);
    Drive.Clear();
    const QString root = Drive.RootFolderID();
    Drive.FindByName(folderTitle, QStringLiteral("trashed=false and ") + QuoteDriveQuery(root) +
                                      QStringLiteral(" in parents and mimeType='application/vnd.google-apps.folder'"));
    // Several folders of the name: the first in the listing holds the store
    // (making another one would split it); the others are only logged.
    QString folderID;
    for (int i = 0; i < Drive.FoldersCount(); ++i) {
        TGDFileInfo* folder = Drive.GetFolder(i);
        if (folder->Title() != folderTitle) continue;
        if (folderID.isEmpty())
            folderID = folder->ID();
        else
            GPSLog(QStringLiteral("PassFolderIgnored ") + folder->ID());
    }
    if (folderID.isEmpty()) {
        TGDFileInfo* folder = Drive.CreateFolder(folderTitle, QString(), TDateTime());
        if (!folder) throw EVexaError(QStringLiteral("Can not create the folder ") + folderTitle);
        folderID = folder->ID();
    }

    Drive.FindByName(fileTitle, QStringLiteral("trashed=false and ") + QuoteDriveQuery(folderID) +
                                    QStringLiteral(" in parents"));
    // The client puts each listed document in front, so Drive's first is
    // the last one here. Several documents: that one is used, the others logged.
    TGDFileInfo* document = nullptr;
    for (int i = Drive.DocumentsCount() - 1; i >= 0; --i) {
        TGDFileInfo* file = Drive.GetDocument(i);
        if (file->Title() != fileTitle || file->IsDir()) continue;
        if (!document)
            document = file;
        else
            GPSLog(QStringLiteral("PassFileIgnored ") + file->ID());
    }

    if (document) {
        QBuffer content;
        content.open(QIODevice::ReadWrite);
        Drive.Download(*document, content, QString());
        const QByteArray fileText = content.data();
        bool fits = !master.isEmpty() && GPSReadDocument(parser, fileText, master);
        while (!fits) {
            master = GPSAskMasterPassword(Profile, User);
            if (master.isEmpty()) return TPassStepResult::Cancelled;
            fits = GPSReadDocument(parser, fileText, master);
        }
    } else if (master.isEmpty()) {
        // An empty key would encipher to an empty file: a new store needs
        // a master password first.
        master = GPSAskMasterPassword(Profile, User);
        if (master.isEmpty()) return TPassStepResult::Cancelled;
    }

    // The passes change the document in memory; it goes up once, after
    // the last of them, and the pairs of what it carries are stored then.
    TPassGroupList groups(DB);
    TFieldRows fieldRows{entries.Fields(), {}};
    TPassSteps steps(Profile, idDevice, parser, DB.ContFieldReadOnly(), cancelled);
    if (!steps.FieldRun.Pass(steps.FieldKind(fieldPairs), fieldRows, fieldPairs).Run())
        return TPassStepResult::Cancelled;
    steps.EntryPass = &steps.ItemRun.Pass(steps.EntryKind(entryPairs, fieldPairs), entries, entryPairs);
    if (!steps.EntryPass->Run()) return TPassStepResult::Cancelled;
    if (!steps.ItemRun.Pass(steps.GroupKind(groupPairs, entryPairs), groups, groupPairs).Run())
        return TPassStepResult::Cancelled;

    steps.Finish(User.AskConflicts, [&] {
        QBuffer content;
        content.setData(EncryptPassFile(parser.JSON().toUtf8(), GPSMasterKey(master), PassFileKeyTable()).toLatin1());
        content.open(QIODevice::ReadOnly);
        if (document)
            Drive.Update(*document, content, QString(), QString(), QString());
        else
            Drive.Upload(content, fileTitle, folderID, QString(), false);
    });
    return TPassStepResult::Done;
}

} // namespace GoogleSync
