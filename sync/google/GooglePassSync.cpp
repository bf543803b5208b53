#include "sync/google/GooglePassSync.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/PassEntry.h"
#include "core/items/SyncInfo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/framework/SynchrThread.h"
#include "sync/google/GoogleDrive.h"
#include "sync/google/PassParser.h"

#include <QBuffer>
#include <QHash>
#include <algorithm>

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

void GPSLogAction(const char* Label, qint64 A, qint64 B) {
    GPSLog(QString::fromLatin1(Label) + QString::number(A) + u' ' + QString::number(B));
}

void GPSLogAction(const char* Label, qint64 A) {
    GPSLog(QString::fromLatin1(Label) + QString::number(A));
}

qsizetype GPSPairOfRemote(const TSyncInfoList& Pairs, qint64 Key) {
    return Pairs.IndexOfSyncInfo(Key, false);
}

qsizetype GPSPairOfLocal(const TSyncInfoList& Pairs, qint64 idLocal) {
    return Pairs.IndexOfSyncInfo(idLocal, true);
}

void GPSAddPair(TSyncInfoList& Pairs, qint64 Key, qint64 idLocal) {
    Pairs.Add(Key, idLocal, 0, QString(), QString());
}

bool GPSTwoWayOrFrom(TSyncDirection Direction) {
    return Direction == sd2Way || Direction == sdFromVexa;
}

bool GPSTwoWayOrTo(TSyncDirection Direction) {
    return Direction == sd2Way || Direction == sdToVexa;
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
                         const TSyncInfoList& EntryPairs, TPassParser& Parser) {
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
    }
}

// --- Field definitions -----------------------------------------------------

void SyncGooglePassFields(TDB& DB, qint32 idDevice, TSyncDirection Direction, TPassParser& Parser,
                          TPassEntryFieldList& Fields, TSyncInfoList& FieldPairs, bool DeleteItems,
                          bool ReadOnlyFields) {
    GPSLog(QStringLiteral("SyncPassFields"));
    Fields.LoadAll();
    GPSLogCount("PassFieldsCount ", Fields.Count());
    GPSLogCount("Fields.Count ", Parser.AdditionalTypeCount());
    FieldPairs.Load(idDevice, PassFieldsKindKey);
    GPSLogCount("SyncInfo.Count ", FieldPairs.Count());

    TWriteTransaction tr(DB);
    QSet<qint64> skip;
    QSet<qint32> dropped;
    for (qsizetype i = FieldPairs.Count() - 1; i >= 0; --i) {
        TSyncInfo& pair = *FieldPairs.Get(i);
        const int type = Parser.IndexOfAdditionalType(pair.idRecord());
        TPassEntryField* field = Fields.FindField(qint32(pair.idLocalRecord()));
        if (type < 0 && !field) {
            FieldPairs.Delete(i, true);
        } else if (type < 0) {
            if (Direction == sdFromVexa) {
                FieldPairs.Delete(i, true);
            } else if (DeleteItems && !ReadOnlyFields) {
                const qint32 id = field->idField();
                Fields.DeleteField(id, true, true);
                GPSLogAction("PassFieldDelete1 ", id);
                FieldPairs.Delete(i, true);
            } else {
                dropped.insert(field->idField());
                FieldPairs.Forget(i);
            }
        } else if (!field) {
            if (Direction == sdToVexa) {
                FieldPairs.Delete(i, true);
            } else if (DeleteItems) {
                GPSLogAction("FieldsDelete1 ", pair.idRecord());
                Parser.RemoveAdditionalType(type);
                FieldPairs.Delete(i, true);
            } else {
                skip.insert(pair.idRecord());
                FieldPairs.Forget(i);
            }
        }
    }

    std::vector<TPassEntryField*> fresh;
    for (qsizetype i = 0; i < Fields.Count(); ++i) {
        TPassEntryField* field = Fields.Get(i);
        if (field->idField() >= GPSFirstCustomField && !dropped.contains(field->idField()) &&
            GPSPairOfLocal(FieldPairs, field->idField()) < 0)
            fresh.push_back(field);
    }
    GPSLogCount("NewItems.Count ", qsizetype(fresh.size()));

    for (int i = Parser.AdditionalTypeCount() - 1; i >= 0; --i) {
        TPPAdditionalType& type = *Parser.AdditionalType(i);
        if (skip.contains(type.ID())) continue;
        const qsizetype at = GPSPairOfRemote(FieldPairs, type.ID());
        if (at < 0) {
            const auto match = std::find_if(fresh.rbegin(), fresh.rend(),
                                            [&](TPassEntryField* f) { return f->GetName() == type.TypeName(); });
            if (match != fresh.rend()) {
                GPSLogAction("Add1 ", type.ID(), (*match)->idField());
                GPSAddPair(FieldPairs, type.ID(), (*match)->idField());
                fresh.erase(std::next(match).base());
            } else if (GPSTwoWayOrTo(Direction)) {
                if (ReadOnlyFields) continue;
                const qsizetype p = Fields.AddField(type.TypeName(), 0);
                if (p < 0) continue;
                TPassEntryField* field = Fields.Get(p);
                fresh.erase(std::remove(fresh.begin(), fresh.end(), field), fresh.end());
                GPSAddPair(FieldPairs, type.ID(), field->idField());
                GPSLogAction("Add2 ", type.ID(), field->idField());
            } else if (DeleteItems) {
                GPSLogAction("FieldDelete2 ", type.ID());
                Parser.RemoveAdditionalType(i);
            }
            continue;
        }
        TSyncInfo& pair = *FieldPairs.Get(at);
        TPassEntryField* field = Fields.FindField(qint32(pair.idLocalRecord()));
        if (!field) continue;
        const bool remote = Reconcile::RemoteChanged(type.LastChanged(), pair.LastChanged);
        const bool local = Reconcile::LocalChanged(field->LastChanged(), pair.LastChanged);
        if (!remote && !local) continue;
        if (Direction == sdFromVexa || (Direction == sd2Way && local)) {
            FieldToAdditionalType(*field, type);
            GPSLogAction("Copy1 ", field->idField(), type.ID());
        } else if (!ReadOnlyFields) {
            AdditionalTypeToField(type, *field);
            GPSLogAction("Copy2 ", type.ID(), field->idField());
        }
        // Marked also when the right kept the change out, so it is not tried again.
        pair.Changed = true;
    }

    NextStatusStep();
    GPSLogCount("NewItems.Count ", qsizetype(fresh.size()));
    for (TPassEntryField* field : fresh) {
        if (GPSTwoWayOrFrom(Direction)) {
            TPPAdditionalType* type = Parser.NewAdditionalType();
            FieldToAdditionalType(*field, *type);
            GPSAddPair(FieldPairs, type->ID(), field->idField());
            GPSLogAction("Add3 ", field->idField(), type->ID());
        } else if (DeleteItems && !ReadOnlyFields) {
            const qint32 id = field->idField();
            Fields.DeleteField(id, true, true);
            GPSLogAction("PassFieldDelete2 ", id);
        }
    }

    GPSLog(QStringLiteral("PassFieldsStore"));
    if (!ReadOnlyFields) Fields.Store(true);
    tr.Commit();
    GPSLog(QStringLiteral("SyncPassFields OK"));
}

// --- Entries -----------------------------------------------------------------

void SyncGooglePassEntries(TDB& DB, qint32 idDevice, TSyncDirection Direction, TPassParser& Parser,
                           TPassEntryList& Entries, TSyncInfoList& EntryPairs, TSyncInfoList& FieldPairs,
                           TPassConflictList& Conflicts, bool DeleteItems) {
    Entries.LoadAll();
    GPSLogCount("PassEntriesCount ", Entries.Count());
    GPSLogCount("Passwords.Count ", Parser.PasswordCount());
    EntryPairs.Load(idDevice, PassEntriesKindKey);
    GPSLogCount("SyncInfo.Count ", EntryPairs.Count());

    TWriteTransaction tr(DB);
    QSet<qint64> skip;
    QSet<qint64> dropped;
    for (qsizetype i = EntryPairs.Count() - 1; i >= 0; --i) {
        TSyncInfo& pair = *EntryPairs.Get(i);
        const int password = Parser.IndexOfPassword(pair.idRecord());
        const qsizetype at = Entries.IndexOfItem(pair.idLocalRecord());
        TPassEntry* entry = at < 0 ? nullptr : Entries.Get(at);
        if (password < 0 && !entry) {
            EntryPairs.Delete(i, true);
        } else if (password < 0) {
            if (Direction == sdFromVexa) {
                EntryPairs.Delete(i, true);
            } else if (DeleteItems && entry->CanExport()) {
                const qint64 id = entry->idItem();
                Entries.DeleteItem(id, true, true);
                if (const qsizetype still = Entries.IndexOfItem(id); still >= 0) dropped.insert(id);
                GPSLogAction("PassEntryDelete1 ", id);
                EntryPairs.Delete(i, true);
            } else {
                dropped.insert(entry->idItem());
                EntryPairs.Forget(i);
            }
        } else if (!entry) {
            if (Direction == sdToVexa) {
                EntryPairs.Delete(i, true);
            } else if (DeleteItems) {
                GPSLogAction("PasswordsDelete1 ", pair.idRecord());
                Parser.RemovePassword(password);
                EntryPairs.Delete(i, true);
            } else {
                skip.insert(pair.idRecord());
                EntryPairs.Forget(i);
            }
        }
    }

    std::vector<TPassEntry*> fresh;
    for (qsizetype i = 0; i < Entries.Count(); ++i) {
        TPassEntry* entry = Entries.Get(i);
        if (entry->CanExport() && !dropped.contains(entry->idItem()) && GPSPairOfLocal(EntryPairs, entry->idItem()) < 0)
            fresh.push_back(entry);
    }
    GPSLogCount("NewItems.Count ", qsizetype(fresh.size()));

    const bool replace = Settings::Sync::ConflictReplace.Get();
    for (int i = Parser.PasswordCount() - 1; i >= 0; --i) {
        TPPPassword& password = *Parser.Password(i);
        if (skip.contains(password.ID())) continue;
        const qsizetype at = GPSPairOfRemote(EntryPairs, password.ID());
        if (at < 0) {
            const auto match = std::find_if(fresh.rbegin(), fresh.rend(),
                                            [&](TPassEntry* e) { return DocPasswordMatchesEntry(password, *e); });
            if (match != fresh.rend()) {
                GPSLogAction("Add1 ", password.ID(), (*match)->idItem());
                GPSAddPair(EntryPairs, password.ID(), (*match)->idItem());
                fresh.erase(std::next(match).base());
            } else if (GPSTwoWayOrTo(Direction)) {
                TPassEntry* entry = Entries.AddNew();
                DocPasswordToEntry(password, *entry, FieldPairs);
                GPSAddPair(EntryPairs, password.ID(), entry->idItem());
                GPSLogAction("Add2 ", password.ID(), entry->idItem());
            } else if (DeleteItems) {
                GPSLogAction("PasswordDelete2 ", password.ID());
                Parser.RemovePassword(i);
            }
            continue;
        }
        TSyncInfo& pair = *EntryPairs.Get(at);
        const qsizetype e = Entries.IndexOfItem(pair.idLocalRecord());
        if (e < 0) continue;
        TPassEntry& entry = *Entries.Get(e);
        if (!entry.CanExport()) continue;
        const bool remote = Reconcile::RemoteChanged(password.LastChanged(), pair.LastChanged);
        const bool local = Reconcile::LocalChanged(entry.LastChanged(), pair.LastChanged);
        if (remote && local && Direction == sd2Way) {
            if (replace) {
                if (double(entry.LastChanged()) > double(password.LastChanged())) {
                    GPSLogAction("Copy01 ", entry.idItem(), password.ID());
                    EntryToDocPassword(entry, password, FieldPairs);
                } else {
                    GPSLogAction("Copy02 ", password.ID(), entry.idItem());
                    DocPasswordToEntry(password, entry, FieldPairs);
                }
                pair.Changed = true;
            } else {
                GPSLogAction("Copy0 ", password.ID(), entry.idItem());
                TSyncItems record;
                record.Item1 = static_cast<TVexaItem*>(&entry);
                record.Direction = 0;
                // The document side as an entry that is never stored.
                TPassEntry scratch(Entries);
                DocPasswordToEntry(password, scratch, FieldPairs);
                record.Title2 = scratch.GetFieldByID(GPSTitleField);
                record.Text2 = GetPassEntryText(scratch);
                record.LastChanged2 = password.LastChanged();
                record.Password = &password;
                Conflicts.push_back(record);
            }
        } else if (remote) {
            if (Direction == sdFromVexa) {
                GPSLogAction("Copy1 ", entry.idItem(), password.ID());
                EntryToDocPassword(entry, password, FieldPairs);
            } else {
                GPSLogAction("Copy2 ", password.ID(), entry.idItem());
                DocPasswordToEntry(password, entry, FieldPairs);
            }
            pair.Changed = true;
        } else if (local) {
            if (GPSTwoWayOrFrom(Direction)) {
                GPSLogAction("Copy3 ", entry.idItem(), password.ID());
                EntryToDocPassword(entry, password, FieldPairs);
            } else {
                GPSLogAction("Copy4 ", password.ID(), entry.idItem());
                DocPasswordToEntry(password, entry, FieldPairs);
            }
            pair.Changed = true;
        }
    }

    NextStatusStep();
    GPSLogCount("NewItems.Count ", qsizetype(fresh.size()));
    for (TPassEntry* entry : fresh) {
        if (GPSTwoWayOrFrom(Direction)) {
            TPPPassword* password = Parser.NewPassword();
            GPSLogAction("Add3 ", entry->idItem(), password->ID());
            EntryToDocPassword(*entry, *password, FieldPairs);
            GPSAddPair(EntryPairs, password->ID(), entry->idItem());
        } else if (DeleteItems) {
            const qint64 id = entry->idItem();
            GPSLogAction("PassEntryDelete2 ", id);
            Entries.DeleteItem(id, true, true);
        }
    }

    GPSLog(QStringLiteral("PassEntriesStore"));
    Entries.Store(true);
    tr.Commit();
    GPSLog(QStringLiteral("SyncPassEntries OK"));
}

void ApplyGooglePassConflicts(TPassEntryList& Entries, TSyncInfoList& EntryPairs, TSyncInfoList& FieldPairs,
                              TPassConflictList& Conflicts) {
    for (TSyncItems& record : Conflicts) {
        if (record.Direction == 2 || !record.Password) continue;
        const qsizetype at = GPSPairOfRemote(EntryPairs, record.Password->ID());
        if (at < 0) continue;
        TVexaItem* const* item = std::get_if<TVexaItem*>(&record.Item1);
        const qsizetype e = item && *item ? Entries.IndexOf(*item) : -1;
        if (e < 0) continue;
        TPassEntry& entry = *Entries.Get(e);
        if (record.Direction == 1)
            DocPasswordToEntry(*record.Password, entry, FieldPairs);
        else
            EntryToDocPassword(entry, *record.Password, FieldPairs);
        EntryPairs.Get(at)->Changed = true;
    }
}

// --- Groups ------------------------------------------------------------------

void SyncGooglePassGroups(TDB& DB, qint32 idDevice, TSyncDirection Direction, TPassParser& Parser,
                          TSyncInfoList& EntryPairs, bool DeleteItems) {
    TSyncInfoList pairs(DB, stGoogle);
    SyncGooglePassGroups(DB, idDevice, Direction, Parser, EntryPairs, pairs, DeleteItems);
    pairs.Store(false, false);
}

void SyncGooglePassGroups(TDB& DB, qint32 idDevice, TSyncDirection Direction, TPassParser& Parser,
                          TSyncInfoList& EntryPairs, TSyncInfoList& pairs, bool DeleteItems) {
    GPSLog(QStringLiteral("SyncPassGroups"));
    GPSLogCount("Groups.Count ", Parser.GroupCount());
    TPassGroupList groups(DB);
    groups.LoadAll();
    GPSLogCount("PassGroupsCount ", groups.Count());
    pairs.Load(idDevice, PassGroupsKindKey);
    GPSLogCount("SyncInfo.Count ", pairs.Count());

    TWriteTransaction tr(DB);
    QSet<qint64> skip;
    QSet<qint64> dropped;
    for (qsizetype i = pairs.Count() - 1; i >= 0; --i) {
        TSyncInfo& pair = *pairs.Get(i);
        const int docGroup = Parser.IndexOfGroup(pair.idRecord());
        const qsizetype at = groups.IndexOfItem(pair.idLocalRecord());
        TPassGroup* group = at < 0 ? nullptr : groups.Get(at);
        if (docGroup < 0 && !group) {
            pairs.Delete(i, true);
        } else if (docGroup < 0) {
            if (Direction == sdFromVexa) {
                pairs.Delete(i, true);
            } else if (DeleteItems && group->CanExport()) {
                const qint64 id = group->idItem();
                groups.DeleteItem(id, true, true);
                if (groups.IndexOfItem(id) >= 0) dropped.insert(id);
                GPSLogAction("PassGroupDelete1 ", id);
                pairs.Delete(i, true);
            } else {
                dropped.insert(group->idItem());
                pairs.Forget(i);
            }
        } else if (!group) {
            if (Direction == sdToVexa) {
                pairs.Delete(i, true);
            } else if (DeleteItems) {
                GPSLogAction("GroupsDelete1 ", pair.idRecord());
                Parser.RemoveGroup(docGroup);
                pairs.Delete(i, true);
            } else {
                skip.insert(pair.idRecord());
                pairs.Forget(i);
            }
        }
    }

    std::vector<TPassGroup*> fresh;
    for (qsizetype i = 0; i < groups.Count(); ++i) {
        TPassGroup* group = groups.Get(i);
        if (group->CanExport() && !dropped.contains(group->idItem()) && GPSPairOfLocal(pairs, group->idItem()) < 0)
            fresh.push_back(group);
    }
    GPSLogCount("NewItems.Count ", qsizetype(fresh.size()));

    // First to last: after reading, parents come before their children.
    for (int i = 0; i < Parser.GroupCount();) {
        TPPGroup& docGroup = *Parser.Group(i);
        if (skip.contains(docGroup.ID())) {
            ++i;
            continue;
        }
        const qsizetype at = GPSPairOfRemote(pairs, docGroup.ID());
        if (at < 0) {
            const auto match = std::find_if(fresh.rbegin(), fresh.rend(),
                                            [&](TPassGroup* g) { return g->Title() == docGroup.Name(); });
            if (match != fresh.rend()) {
                GPSLogAction("Add1 ", docGroup.ID(), (*match)->idItem());
                GPSAddPair(pairs, docGroup.ID(), (*match)->idItem());
                fresh.erase(std::next(match).base());
            } else if (GPSTwoWayOrTo(Direction)) {
                TPassGroup* group = groups.AddNew();
                GPSAddPair(pairs, docGroup.ID(), group->idItem());
                DocGroupToPassGroup(docGroup, *group, pairs, EntryPairs, Parser);
                GPSLogAction("Add2 ", docGroup.ID(), group->idItem());
            } else if (DeleteItems) {
                GPSLogAction("GroupDelete2 ", docGroup.ID());
                Parser.RemoveGroup(i);
                continue; // the next group took its place
            }
            ++i;
            continue;
        }
        TSyncInfo& pair = *pairs.Get(at);
        const qsizetype g = groups.IndexOfItem(pair.idLocalRecord());
        ++i;
        if (g < 0) continue;
        TPassGroup& group = *groups.Get(g);
        if (!group.CanExport()) continue;
        const bool remote = Reconcile::RemoteChanged(docGroup.LastChanged(), pair.LastChanged);
        const bool local = Reconcile::LocalChanged(group.LastChanged(), pair.LastChanged);
        if (!remote && !local) continue;
        if (Direction == sdFromVexa || (Direction == sd2Way && local)) {
            GPSLogAction("Copy1 ", group.idItem(), docGroup.ID());
            PassGroupToDocGroup(group, docGroup, pairs, EntryPairs, Parser);
        } else {
            GPSLogAction("Copy2 ", docGroup.ID(), group.idItem());
            DocGroupToPassGroup(docGroup, group, pairs, EntryPairs, Parser);
        }
        pair.Changed = true;
    }

    NextStatusStep();
    GPSLogCount("NewItems.Count ", qsizetype(fresh.size()));
    for (TPassGroup* group : fresh) {
        if (GPSTwoWayOrFrom(Direction)) {
            TPPGroup* docGroup = Parser.NewGroup();
            GPSLogAction("Add3 ", group->idItem(), docGroup->ID());
            PassGroupToDocGroup(*group, *docGroup, pairs, EntryPairs, Parser);
            GPSAddPair(pairs, docGroup->ID(), group->idItem());
        } else if (DeleteItems) {
            const qint64 id = group->idItem();
            GPSLogAction("PassGroupDelete2 ", id);
            groups.DeleteItem(id, true, true);
        }
    }

    GPSLog(QStringLiteral("PassGroupsStore"));
    groups.Store(true);
    tr.Commit();
    GPSLog(QStringLiteral("SyncPassGroups OK"));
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
    TPassConflictList conflicts;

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

    SyncGooglePassFields(DB, idDevice, Profile.Direction(), parser, entries.Fields(), fieldPairs,
                         Profile.DeleteItems(), DB.ContFieldReadOnly());
    if (cancelled()) return TPassStepResult::Cancelled;
    SyncGooglePassEntries(DB, idDevice, Profile.Direction(), parser, entries, entryPairs, fieldPairs, conflicts,
                          Profile.DeleteItems());
    if (cancelled()) return TPassStepResult::Cancelled;

    if (!conflicts.empty() && User.AskConflicts) {
        std::vector<::TSyncItems> records(conflicts.begin(), conflicts.end());
        if (User.AskConflicts(records)) {
            for (size_t i = 0; i < records.size(); ++i) conflicts[i].Direction = records[i].Direction;
            ApplyGooglePassConflicts(entries, entryPairs, fieldPairs, conflicts);
            TWriteTransaction tr(DB);
            entries.Store(true);
            tr.Commit();
        }
    }

    // The group pairs are stored with the others after the upload: paired
    // before, a group the document never got would read as deleted there.
    TSyncInfoList groupPairs(DB, stGoogle);
    SyncGooglePassGroups(DB, idDevice, Profile.Direction(), parser, entryPairs, groupPairs, Profile.DeleteItems());

    QBuffer content;
    content.setData(EncryptPassFile(parser.JSON().toUtf8(), GPSMasterKey(master), PassFileKeyTable()).toLatin1());
    content.open(QIODevice::ReadOnly);
    if (document)
        Drive.Update(*document, content, QString(), QString(), QString());
    else
        Drive.Upload(content, fileTitle, folderID, QString(), false);

    entryPairs.Store(false, false);
    fieldPairs.Store(false, false);
    groupPairs.Store(false, false);
    return TPassStepResult::Done;
}

} // namespace GoogleSync
