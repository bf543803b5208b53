// The program's notes and note tabs against the app's notes and sheets. The
// notes go through the shared two passes; the tabs, which hang below the
// notes on both sides, have passes of their own over the pages of the
// working list and the sheets of the phone notes.

#include "sync/android/AndroidSyncNotes.h"

#include "core/db/DB.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Status.h"
#include "sync/android/AndroidAttachmentSync.h"
#include "sync/android/AndroidNotes.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSheetConvert.h"
#include "sync/android/AndroidSync.h"
#include "sync/android/AndroidSyncContainers.h"
#include "sync/android/AndroidTwoPass.h"

#include <QSet>

namespace {

// Pages with more formatted text than this are not synchronised.
constexpr qint32 MaxTabFormattedText = 10485760;

QString NoteNum(qint64 Value) { return QString::number(Value); }

TNoteList& RunNotes(TAndroidSync& Run) { return static_cast<TNoteList&>(*Run.FNotes); }

TAnSNote* PhoneNoteWithID(TAndroidSync& Run, qint64 ID) {
    const TAnSItemList& notes = Run.FAndroidServer->List(akNote);
    for (qsizetype i = 0; i < notes.Count(); ++i)
        if (notes.Item(i)->ID() == ID) return notes.Get<TAnSNote>(i);
    return nullptr;
}

// The database note of the working list paired with a phone note, or null.
TNote* PairedNote(TAndroidSync& Run, const TAnSNote* Phone) {
    qint64 local = 0;
    if (!Phone || !Run.FSyncInfo || !Run.FSyncInfo->FindID(Phone->ID(), local, false)) return nullptr;
    return static_cast<TNote*>(Run.FNotes->FindItem(local));
}

// Takes a page out of its note's page list and frees it (neither stored nor sent again).
void DropPage(TNoteTab* Tab) {
    TNoteTabList& tabs = Tab->GetList();
    const qsizetype at = tabs.IndexOf(Tab);
    if (at >= 0) tabs.Delete(at);
}

// The sheet went to another phone note: its page follows to the paired note,
// at the end of its pages (the caller sets the index). A read-only page or
// note keeps the page where it is.
void MoveTabToNote(TAndroidSync& Run, TNoteTab& Tab, TNote& Target) {
    TNote* from = Tab.Note();
    if (!from || Tab.GetStatusReadOnly() || Target.GetStatusReadOnly() || from->GetStatusReadOnly()) return;
    // Loaded before the move, while the page still belongs to its former note's list.
    if (Tab.GetIsStored() && Tab.FormatedText().Size() == 0) Tab.LoadFormatedText();
    std::unique_ptr<TVexaItem> taken = Tab.GetList().Extract(&Tab);
    if (!taken) return;
    TNoteTabList carrier(from->Tabs().DB(), from);
    carrier.Add(std::move(taken));
    Target.Tabs().TakeItems(carrier);
    Tab.SetModified(true);
    Run.LogOut(QStringLiteral("TabMoved ") + NoteNum(Tab.idItem()) + QStringLiteral("  ") + NoteNum(Target.idItem()));
}

QString NoteKeyOf(const QString& Title, const QString& Tree, const QString& Parent) {
    return Title + u'\x1f' + Tree + u'\x1f' + Parent;
}

QString NotePaired(const TSyncInfoList* Rows, qint64 PhoneID) {
    if (PhoneID == 0) return QStringLiteral("0");
    qint64 local = 0;
    if (Rows && Rows->FindID(PhoneID, local, false)) return NoteNum(local);
    return u'P' + NoteNum(PhoneID);
}

// The change times this run gave the pages it stored.
void RememberTabStamps(TNoteList& Notes, TAnSTwoPassState& State) {
    for (qsizetype n = 0; n < Notes.Count(); ++n) {
        TNoteTabList& tabs = Notes.Get(n)->Tabs();
        for (qsizetype k = 0; k < tabs.Count(); ++k) State.OwnStamps.insert(tabs.Get(k)->idItem(), tabs.Get(k)->LastChanged());
    }
}

} // namespace

ENoteTabSyncError::ENoteTabSyncError() : EVexaError(QStringLiteral("Note tab sync error.")) {}

// -- Notes ----------------------------------------------------------------------

void CopyNoteFromPhone(TAndroidSync& Run, TAnSNote& Phone, TNote& Note, bool Temporary) {
    if (Note.GetStatusReadOnly()) return;
    qint64 local = 0;
    if (Run.FTreeSyncInfo && Phone.TreeID() != 0 && Run.FTreeSyncInfo->FindID(Phone.TreeID(), local, false))
        Note.SetidTree(qint32(local));
    local = 0;
    if (Phone.ParentID() == 0 || !Run.FSyncInfo || !Run.FSyncInfo->FindID(Phone.ParentID(), local, false)) local = 0;
    Note.SetidParent(local);
    Note.SetTitle(Phone.Title());
    Note.SetExpanded(Phone.Expanded());
    Note.SetTags(Phone.Tags());
    if (Run.FAndroidServer->DeviceSyncVersion() > 9) Note.SetIndex(Phone.Index());
    if (!Temporary && Run.FAttLoadIDs) SyncAttachmentsFromPhone(Note, Phone, Run.FAttSyncInfo.get(), *Run.FAttLoadIDs);
}

void CopyNoteToPhone(TAndroidSync& Run, TNote& Note, TAnSNote& Phone) {
    qint64 phoneTree = 0;
    if (Run.FTreeSyncInfo && Run.FTreeSyncInfo->FindID(Note.idTree(), phoneTree, true)) Phone.SetTreeID(phoneTree);
    // The database identifier; the run names the phone's before sending.
    Phone.SetParentID(Note.idParent());
    Phone.SetTitle(Note.Title());
    Phone.SetExpanded(Note.Expanded());
    Phone.SetTags(Note.GetTags());
    Phone.SetIndex(Note.Index());
    SyncAttachmentsToPhone(Note, Phone, Run.FAttSyncInfo.get());
    Phone.Store(true);
}

QString AnSPhoneNotePath(TAndroidSync& Run, const TAnSNote& Note) {
    QString path = QStringLiteral("\\");
    QSet<qint64> seen{Note.ID()};
    for (qint64 parent = Note.ParentID(); parent != 0;) {
        const TAnSNote* p = PhoneNoteWithID(Run, parent);
        if (!p || seen.contains(p->ID())) return QString();
        seen.insert(p->ID());
        path.insert(1, p->Title() + u'\\');
        parent = p->ParentID();
    }
    return path;
}

// -- Tabs -----------------------------------------------------------------------

void CopySheetToTab(TAndroidSync& Run, TAnSNoteSheet& Sheet, TNoteTab& Tab) {
    if (TNote* paired = PairedNote(Run, Sheet.Note()); paired && Tab.Note() && paired != Tab.Note())
        MoveTabToNote(Run, Tab, *paired);
    // A stored page loaded without its formatted text keeps it unless the sheet replaces it.
    if (Tab.GetIsStored() && Tab.FormatedText().Size() == 0) Tab.LoadFormatedText();
    Tab.SetName(Sheet.Title());
    Tab.SetText(Sheet.PlainText());
    if (!Tab.GetStatusReadOnly() && !Sheet.CodedText().isEmpty()) {
        const QByteArray rtf = Run.GetRichView().SheetToTab(Sheet);
        if (rtf != Tab.FormatedText().Data()) {
            TMemoryStream& stream = Tab.FormatedText();
            stream.Clear();
            stream.Write(rtf.constData(), rtf.size());
            stream.SetPosition(0);
            Tab.SetModified(true);
        }
    }
    if (TAnSNote* owner = Sheet.Note()) Tab.SetIndex(qint32(owner->IndexOfSheetWithID(Sheet.ID())));
}

void CopyTabToSheet(TAndroidSync& Run, TNoteTab& Tab, TAnSNoteSheet& Sheet) {
    TAnSNote* owner = Sheet.Note();
    if (Tab.Note() && Run.FSyncInfo) {
        qint64 phoneNote = 0;
        if (Run.FSyncInfo->FindID(Tab.Note()->idItem(), phoneNote, true) && owner && phoneNote != owner->ID()) {
            if (TAnSNote* target = PhoneNoteWithID(Run, phoneNote)) {
                owner->MoveSheetToNote(owner->IndexOfSheet(&Sheet), target, -1);
                owner = target;
            }
        }
    }
    if (!owner) return;
    owner->UpdateSheet(owner->IndexOfSheet(&Sheet), Tab.Name(), Tab.Text());
    if (Tab.GetIsStored()) Tab.LoadFormatedText();
    Run.GetRichView().TabToSheet(Tab.FormatedText().Data(), Sheet);
    if (owner->SheetsCount() >= 2) owner->MoveSheet(owner->IndexOfSheet(&Sheet), Tab.Index());
}

namespace {

// Inside the run's open transaction, just before the notes and their pages
// are stored: the pages edited in the program since the first pass read them
// stay unwritten, their pairings keep their stored state and their conflicts
// go, so the next run sees both sides changed.
void LeaveOutEditedTabs(TAndroidSync& Run, TNoteList& Notes, TAnSTwoPassState& State,
                        AndroidSync::TNotSynced& NotSynced) {
    bool edited = false;
    for (qsizetype n = 0; n < Notes.Count(); ++n)
        if (!State.Loaded.LeaveOutEdited(Notes.Get(n)->Tabs()).isEmpty()) edited = true;
    if (edited) AnSKeepPairsOfLeftOut(Run, *Run.FTabSyncInfo, State, NotSynced);
}

} // namespace

QString AutoSyncNoteTabs1(TAndroidSync& Run) {
    TAndroidServerExt& s = *Run.FAndroidServer;
    TNoteList& notes = RunNotes(Run);
    TAnSTwoPassState& notesState = *Run.FTwoPass;
    Run.FTabTwoPass = std::make_unique<TAnSTwoPassState>();
    TAnSTwoPassState& state = *Run.FTabTwoPass;
    const bool toPhone = Run.FDirection == sdFromVexa;
    const bool fromPhone = Run.FDirection == sdToVexa;
    const bool both = Run.FDirection == sd2Way;
    QStringList load;

    Run.LogOut(QStringLiteral("NoteTabsSync1"));
    notes.LoadTabs(false, MaxTabFormattedText);
    // A page the user edits while the run waits for the phone's sheets keeps the edit.
    for (qsizetype n = 0; n < notes.Count(); ++n) state.Loaded.Keep(notes.Get(n)->Tabs());
    Run.LogOut(QStringLiteral("NotesCount=") + NoteNum(notes.Count()));
    Run.FTabSyncInfo = std::make_unique<TSyncInfoList>(*Run.FDB, stAndroid);
    Run.FTabItemInfo = std::make_unique<TAndroidItemInfoList>();
    TSyncInfoList& rows = *Run.FTabSyncInfo;
    TAndroidItemInfoList& info = *Run.FTabItemInfo;
    rows.Load(s.ClientID(), AnSKey::NoteTabs);
    Run.LogOut(QStringLiteral("SyncInfoCount=") + NoteNum(rows.Count()));
    // Pages too large to travel were left out of the load, but they still
    // exist: their pairs and sheets stay as they are, rather than the sheet
    // being deleted on the phone or copied back as a second page.
    QSet<qint64> oversized;
    if (rows.Count() > 0) {
        TSQL& q = *Run.FDB->PrepareReadSQL(QStringLiteral(
            "select idNoteTab from NoteTabFullView where coalesce(char_length(FormatedText),0)>:P0"));
        q.Params()[0].SetAsInteger(MaxTabFormattedText);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) oversized.insert(q.Fields(0).AsInt64());
        q.Close();
    }

    // Collected first: deleting a sheet moves it to the end of its note.
    std::vector<TAnSNoteSheet*> sheets;
    const TAnSItemList& phoneNotes = s.List(akNote);
    for (qsizetype i = 0; i < phoneNotes.Count(); ++i) {
        auto* note = phoneNotes.Get<TAnSNote>(i);
        for (qsizetype k = 0; k < note->SheetsCount(); ++k) sheets.push_back(note->GetSheet(k));
    }
    for (TAnSNoteSheet* sheet : sheets) {
        if (sheet->Operation() == AnSSheetDeleted) continue;
        const qsizetype r = rows.IndexOfSyncInfo(sheet->ID(), false);
        if (r < 0) {
            if (toPhone) {
                if (Run.FDeleteItems) {
                    Run.LogOut(QStringLiteral("Delete1 ") + NoteNum(sheet->ID()));
                    sheet->Delete();
                }
                continue;
            }
            info.Add(sheet->ID(), sheet, TAndroidItemInfo::isNewOnPhone);
            load << NoteNum(sheet->ID());
        } else {
            info.Add(sheet->ID(), sheet, TAndroidItemInfo::isPaired)->Row = rows[r];
        }
    }
    Run.LogOut(QStringLiteral("ItemInfoCount=") + NoteNum(info.Count()));

    const auto findTab = [&](qint64 id) -> TNoteTab* {
        if (state.Out.contains(id)) return nullptr;
        return notes.FindTab(id);
    };
    const qsizetype rowCount = rows.Count();
    for (qsizetype i = rows.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = rows[i];
        qsizetype si = info.IndexOf(row->idRecord());
        if (si >= 0 && info.Get(si)->Row != row) si = -1;
        TAndroidItemInfo* rec = si >= 0 ? info.Get(si) : nullptr;
        TNoteTab* tab = findTab(row->idLocalRecord());
        if (!tab && oversized.contains(row->idLocalRecord())) {
            Run.LogOut(QStringLiteral("TabTooLarge ") + NoteNum(row->idLocalRecord()));
            if (rec) info.Delete(si);
        } else if (rec && tab) {
            state.RowOf.insert(tab->idItem(), row);
        } else if (rec) {
            auto* sheet = static_cast<TAnSNoteSheet*>(rec->PhoneItem);
            if (fromPhone) {
                rec->State = TAndroidItemInfo::isNewOnPhone;
                rec->Row = nullptr;
                load << NoteNum(sheet->ID());
                rows.Delete(i, true);
            } else if (Run.FDeleteItems) {
                Run.LogOut(QStringLiteral("Delete3 ") + NoteNum(sheet->ID()));
                sheet->Delete();
                info.Delete(si);
                rows.Delete(i, true);
            } else {
                info.Delete(si);
            }
        } else if (!tab) {
            rows.Delete(i, true);
        } else if (toPhone) {
            rows.Delete(i, true);
        } else if (Run.FDeleteItems && tab->CanExport()) {
            Run.LogOut(QStringLiteral("Delete2 ") + NoteNum(tab->idItem()));
            state.Out.insert(tab->idItem());
            rows.Delete(i, true);
            tab->GetList().DeleteItem(tab, true, true);
        } else {
            state.Out.insert(tab->idItem());
        }
        SetStatusPos(int(rowCount - i), int(rowCount));
        if (Run.SyncCancelled()) return QString();
    }
    NextStatusStep();

    QSet<qsizetype> settled;
    for (qsizetype n = 0; n < notes.Count(); ++n) {
        TNote* note = notes.Get(n);
        if (notesState.Out.contains(note->idItem())) continue;
        TNoteTabList& tabs = note->Tabs();
        std::vector<TNoteTab*> pages;
        for (qsizetype k = 0; k < tabs.Count(); ++k) pages.push_back(tabs.Get(k));
        for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
            TNoteTab* tab = *it;
            const qint64 id = tab->idItem();
            if (state.Out.contains(id) || !tab->CanExport()) continue;
            if (TSyncInfo* row = state.RowOf.value(id)) {
                const qsizetype si = info.IndexOf(row->idRecord());
                TAndroidItemInfo* rec = si >= 0 ? info.Get(si) : nullptr;
                if (!rec) continue;
                rec->Item = tab;
                auto* sheet = static_cast<TAnSNoteSheet*>(rec->PhoneItem);
                const bool phoneChanged = AnSPhoneChanged(sheet->UpdatedTime(), row->LastChanged);
                const bool dbChanged = AnSDatabaseChanged(tab->LastChanged(), row->LastChanged);
                const QString pair = NoteNum(id) + QStringLiteral("  ") + NoteNum(sheet->ID());
                if (phoneChanged && dbChanged && both) {
                    rec->State = TAndroidItemInfo::isConflict;
                    load << NoteNum(sheet->ID());
                } else if ((phoneChanged && toPhone) || (!phoneChanged && dbChanged && !fromPhone)) {
                    Run.LogOut((phoneChanged ? QStringLiteral("Copy2 ") : QStringLiteral("Copy3 ")) + pair);
                    CopyTabToSheet(Run, *tab, *sheet);
                    rec->Item = nullptr;
                    state.Out.insert(id);
                    DropPage(tab);
                } else if (phoneChanged || dbChanged) {
                    rec->State = TAndroidItemInfo::isTakePhone;
                    load << NoteNum(sheet->ID());
                } else {
                    rec->Item = nullptr;
                    state.Out.insert(id);
                    settled.insert(si);
                    DropPage(tab);
                    continue;
                }
                row->Changed = true;
            } else if (fromPhone) {
                state.Out.insert(id);
                if (Run.FDeleteItems) {
                    Run.LogOut(QStringLiteral("Delete4 ") + NoteNum(id));
                    tab->GetList().DeleteItem(tab, true, true);
                } else {
                    DropPage(tab);
                }
            }
        }
        SetStatusPos(int(n + 1), int(notes.Count()));
        if (Run.SyncCancelled()) return QString();
    }
    info.Delete(settled);
    Run.RichViewFree();
    load.removeDuplicates();
    Run.LogOut(QStringLiteral("NoteTabsSync1 OK"));
    return load.join(u',');
}

void AutoSyncNoteTabs2(TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced) {
    TNoteList& notes = RunNotes(Run);
    TAnSTwoPassState& notesState = *Run.FTwoPass;
    TAnSTwoPassState& state = *Run.FTabTwoPass;
    TSyncInfoList& rows = *Run.FTabSyncInfo;
    TAndroidItemInfoList& info = *Run.FTabItemInfo;
    const bool toPhone = Run.FDirection == sdFromVexa;
    const bool both = Run.FDirection == sd2Way;
    const bool replace = Settings::Sync::ConflictReplace.Get();
    Run.LogOut(QStringLiteral("NoteTabsSync2"));
    NextStatusStep();
    if (Run.SyncCancelled()) return;
    // Frees the document however the pass ends.
    struct TFree {
        TAndroidSync& Run;
        ~TFree() { Run.RichViewFree(); }
    } freeEditor{Run};

    const auto free = [&](TNoteTab* Tab) {
        const qint64 id = Tab->idItem();
        return Tab->CanExport() && !state.Out.contains(id) && !state.RowOf.contains(id) && !state.Marked.contains(id) &&
               rows.IndexOfSyncInfo(id, true) < 0;
    };
    const auto pair = [&](TAnSNoteSheet& Sheet, TNoteTab& Tab) {
        rows.Add(Sheet.ID(), Tab.idItem(), 0, QString(), QString());
    };

    for (qsizetype i = 0; i < info.Count(); ++i) {
        TAndroidItemInfo& rec = *info.Get(i);
        // The full notes replaced the sheets the first pass saw: find them again.
        auto* sheet = AnSFindSheet(*Run.FAndroidServer, rec.RemoteKey);
        rec.PhoneItem = sheet;
        if (!sheet) continue;
        const QString sheetID = NoteNum(sheet->ID());
        switch (rec.State) {
        case TAndroidItemInfo::isNewOnPhone: {
            TNoteTab* dup = nullptr;
            TNote* owner = PairedNote(Run, sheet->Note());
            for (qsizetype n = 0; n < notes.Count() && !dup && owner; ++n) {
                TNote* note = notes.Get(n);
                if (note != owner || notesState.Out.contains(note->idItem())) continue;
                for (qsizetype k = 0; k < note->Tabs().Count() && !dup; ++k) {
                    TNoteTab* tab = note->Tabs().Get(k);
                    if (free(tab) && tab->Name() == sheet->Title()) dup = tab;
                }
            }
            if (dup) {
                const QString tabID = NoteNum(dup->idItem());
                if (toPhone || (both && dup->LastChanged().Value() > sheet->UpdatedTime().Value())) {
                    Run.LogOut(QStringLiteral("Add11 ") + sheetID + u' ' + tabID);
                    CopyTabToSheet(Run, *dup, *sheet);
                    pair(*sheet, *dup);
                    state.Out.insert(dup->idItem());
                    DropPage(dup);
                } else {
                    Run.LogOut(QStringLiteral("Add12 ") + sheetID + u' ' + tabID);
                    CopySheetToTab(Run, *sheet, *dup);
                    pair(*sheet, *dup);
                    state.Marked.insert(dup->idItem());
                }
            } else if (!toPhone) {
                if (!owner) throw ENoteTabSyncError();
                TNoteTab* tab = owner->Tabs().AddNew();
                Run.LogOut(QStringLiteral("Copy4 ") + sheetID + QStringLiteral("  ") + NoteNum(tab->idItem()));
                CopySheetToTab(Run, *sheet, *tab);
                pair(*sheet, *tab);
                state.Marked.insert(tab->idItem());
            } else if (Run.FDeleteItems) {
                Run.LogOut(QStringLiteral("Delete5 ") + sheetID);
                sheet->Delete();
            }
            break;
        }
        case TAndroidItemInfo::isTakePhone:
            if (auto* tab = static_cast<TNoteTab*>(rec.Item)) {
                Run.LogOut(QStringLiteral("Copy5 ") + sheetID + QStringLiteral("  ") + NoteNum(tab->idItem()));
                CopySheetToTab(Run, *sheet, *tab);
            }
            break;
        case TAndroidItemInfo::isConflict: {
            auto* tab = static_cast<TNoteTab*>(rec.Item);
            if (!tab) break;
            const QString tabID = NoteNum(tab->idItem());
            if (replace) {
                if (tab->LastChanged().Value() > sheet->UpdatedTime().Value()) {
                    AddLog(QStringLiteral("Copy01 ") + tabID + u' ' + sheetID);
                    CopyTabToSheet(Run, *tab, *sheet);
                } else {
                    AddLog(QStringLiteral("Copy02 ") + sheetID + u' ' + tabID);
                    CopySheetToTab(Run, *sheet, *tab);
                }
            } else {
                Run.LogOut(QStringLiteral("Copy0 ") + tabID + u' ' + sheetID);
                AndroidSync::TSyncItems conflict;
                conflict.Item1 = static_cast<TVexaItem*>(tab);
                const TAnSNote* phoneNote = sheet->Note();
                conflict.Title2 = (phoneNote ? AnSPhoneNotePath(Run, *phoneNote) + phoneNote->Title() : QString()) +
                                  u'\\' + sheet->Title();
                // The phone's version as a page would show it, made without any page.
                conflict.Text2 = sheet->Title() + QStringLiteral(":\r\n") + sheet->PlainText();
                conflict.LastChanged2 = sheet->UpdatedTime();
                conflict.Sheet = sheet;
                NotSynced.push_back(conflict);
            }
            break;
        }
        default: break;
        }
        SetStatusPos(int(i + 1), int(info.Count()));
        if (Run.SyncCancelled()) return;
    }

    NextStatusStep();
    for (qsizetype n = 0; n < notes.Count(); ++n) {
        TNote* note = notes.Get(n);
        if (notesState.Out.contains(note->idItem())) continue;
        std::vector<TNoteTab*> pages;
        for (qsizetype k = 0; k < note->Tabs().Count(); ++k)
            if (free(note->Tabs().Get(k))) pages.push_back(note->Tabs().Get(k));
        for (TNoteTab* tab : pages) {
            Run.LogOut(QStringLiteral("Copy6 ") + NoteNum(tab->idItem()));
            qint64 phoneID = 0;
            TAnSNote* phone = Run.FSyncInfo && Run.FSyncInfo->FindID(note->idItem(), phoneID, true)
                                  ? PhoneNoteWithID(Run, phoneID)
                                  : nullptr;
            if (!phone) throw ENoteTabSyncError();
            TAnSNoteSheet* sheet = phone->CreateSheet(tab->Index(), tab->Name(), tab->Text());
            CopyTabToSheet(Run, *tab, *sheet);
            pair(*sheet, *tab);
            state.Marked.insert(tab->idItem());
        }
        SetStatusPos(int(n + 1), int(notes.Count()));
        if (Run.SyncCancelled()) return;
    }
    Run.RichViewFree();
    LeaveOutEditedTabs(Run, notes, state, NotSynced);
    notes.Store(true);
    AnSRememberStamps(notes, notesState);
    RememberTabStamps(notes, state);
    Run.LogOut(QStringLiteral("NoteTabsSync2 OK"));
}

void SyncNoteTabs(TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced) {
    struct TFree {
        TAndroidSync& Run;
        ~TFree() { Run.RichViewFree(); }
    } freeEditor{Run};
    TSyncInfoList& rows = *Run.FTabSyncInfo;
    for (AndroidSync::TSyncItems& conflict : NotSynced) {
        if (conflict.Direction == 2 || !conflict.Sheet) continue;
        const qsizetype r = rows.IndexOfSyncInfo(conflict.Sheet->ID(), false);
        if (r < 0) continue;
        auto* tab = static_cast<TNoteTab*>(std::get<TVexaItem*>(conflict.Item1));
        if (!tab) continue;
        if (conflict.Direction != 0) CopySheetToTab(Run, *conflict.Sheet, *tab);
        else CopyTabToSheet(Run, *tab, *conflict.Sheet);
        rows[r]->Changed = true;
    }
    RunNotes(Run).Store(true);
    if (Run.FTabTwoPass) RememberTabStamps(RunNotes(Run), *Run.FTabTwoPass);
}

// -- The kind -------------------------------------------------------------------

namespace {

TAnSTwoPassKind NoteKind(TAndroidSync& Run) {
    TAnSTwoPassKind k;
    k.Key = AnSKey::Notes;
    k.Start1 = QStringLiteral("NotesSync1");
    k.End1 = QStringLiteral("NotesSync1 OK");
    k.Start2 = QStringLiteral("NotesSync2");
    k.End2 = QStringLiteral("NotesSync2 OK");
    k.ItemsCount = QStringLiteral("NotesCount=");
    k.PhoneCount = QStringLiteral("AnSNotesCount=");
    k.List = Run.FNotes.get();
    k.CopyNewFromLast = true;
    k.NoConflicts = true;
    k.KeepCopied = true;
    // The page pass after the note pass walks every note of the list.
    k.KeepEdits = false;
    TAndroidServerExt& s = *Run.FAndroidServer;
    const TAnSItemList& phone = s.List(akNote);
    k.Phone.reserve(size_t(phone.Count()));
    for (qsizetype i = 0; i < phone.Count(); ++i) k.Phone.push_back(phone.Get<TAnSNote>(i));
    TAndroidSync* run = &Run;
    k.ToPhone = [run](TVexaItem& I, TAnSVexaItem& P) {
        CopyNoteToPhone(*run, static_cast<TNote&>(I), static_cast<TAnSNote&>(P));
    };
    k.FromPhone = [run](TAnSVexaItem& P, TVexaItem& I) {
        CopyNoteFromPhone(*run, static_cast<TAnSNote&>(P), static_cast<TNote&>(I));
    };
    k.NewPhone = [&s] { return TAnSNote::Create(&s); };
    k.NewItem = [run] { return RunNotes(*run).AddNew(); };
    k.DeleteLocal = [run](TVexaItem& I, bool) { run->FTwoPass->PendingDeletes.push_back(I.idItem()); };
    k.ItemKey = [](TVexaItem& I) {
        auto& n = static_cast<TNote&>(I);
        return NoteKeyOf(n.Title(), NoteNum(n.idTree()), NoteNum(n.idParent()));
    };
    k.PhoneKey = [run](TAnSVexaItem& P) {
        auto& n = static_cast<TAnSNote&>(P);
        return NoteKeyOf(n.Title(), NotePaired(run->FTreeSyncInfo.get(), n.TreeID()),
                         NotePaired(run->FSyncInfo.get(), n.ParentID()));
    };
    // Notes raise no conflicts.
    k.PhoneTexts = [](TAnSVexaItem&, QString&, QString&) {};
    k.SetConflictRecord = [](AndroidSync::TSyncItems& C, TAnSVexaItem* P) { C.Note = static_cast<TAnSNote*>(P); };
    k.ConflictRecord = [](const AndroidSync::TSyncItems& C) -> TAnSVexaItem* { return C.Note; };
    k.StoreList = [run] { RunNotes(*run).Store(true); };
    return k;
}


void TranslateNoteParents(TAndroidSync& Run) {
    if (!Run.FSyncInfo) return;
    const TAnSItemList& notes = Run.FAndroidServer->List(akNote);
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        auto* n = notes.Get<TAnSNote>(i);
        if (!n->Updated() || n->Deleted() || n->ParentID() == 0) continue;
        qint64 phoneParent = 0;
        // A parent the phone cannot know is the top, never a database number.
        n->SetParentID(Run.FSyncInfo->FindID(n->ParentID(), phoneParent, true) ? phoneParent : 0);
    }
}

} // namespace

void InstallAndroidNoteSteps(TAndroidKindSteps& Steps) {
    Steps.Containers = [](TAndroidSync& Run) {
        Run.FTreeSyncInfo = std::make_unique<TSyncInfoList>(*Run.FDB, stAndroid);
        AutoSyncNoteTree(Run, *Run.FTreeSyncInfo);
        if (Run.SyncCancelled()) return;
        Run.LogOut(QStringLiteral("NotesStore"));
        Run.FAndroidServer->BatchStoreNotes(true);
        if (Run.SyncCancelled()) return;
        Run.ForgetRefusedRows(*Run.FTreeSyncInfo);
        Run.StoreRows(*Run.FTreeSyncInfo, {}, TDateTime::Now(), false);
    };
    Steps.FirstPass = [](TAndroidSync& Run) {
        TDB& db = *Run.FDB;
        Run.FTwoPass = std::make_unique<TAnSTwoPassState>();
        Run.LogOut(QStringLiteral("NotesSync1"));
        auto list = std::make_unique<TNoteList>(db);
        list->SetDefaultidAccount(1);
        list->LoadAccount(1);
        list->SortByLevel(true);
        Run.FNotes = std::move(list);
        Run.FSyncInfo->Load(Run.FAndroidServer->ClientID(), AnSKey::Notes);
        TAnSTwoPassKind k = NoteKind(Run);
        const QString load = AnSFirstPass(Run, k, *Run.FTwoPass);
        if (Run.SyncCancelled()) return QString();
        AnSDeletePending(*Run.FNotes, *Run.FTwoPass);
        Run.FSheetLoadIDs = AutoSyncNoteTabs1(Run);
        return load;
    };
    Steps.SecondPass = [](TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced) {
        AnSSortSnapshotByLevel(*Run.FItemInfo, Run.FAndroidServer->List(akNote));
        TAnSTwoPassKind k = NoteKind(Run);
        AndroidSync::TNotSynced none;
        AnSSecondPass(Run, k, *Run.FTwoPass, none);
        if (Run.SyncCancelled()) return;
        Run.FTreeSyncInfo.reset();
        AutoSyncNoteTabs2(Run, NotSynced);
    };
    Steps.Apply = [](TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced) {
        SyncNoteTabs(Run, NotSynced);
        AnSRememberStamps(*Run.FNotes, *Run.FTwoPass);
    };
    Steps.AfterItems = [](TAndroidSync& Run) { TranslateNoteParents(Run); };
    Steps.AfterCommit = [](TAndroidSync& Run) {
        Run.FTabItemInfo.reset();
        if (Run.FTabSyncInfo) {
            // A sheet the phone refused has no row: the next run offers the
            // page again instead of taking it for deleted on the phone.
            TSyncInfoList& rows = *Run.FTabSyncInfo;
            for (qsizetype i = rows.Count() - 1; i >= 0; --i) {
                if (!rows[i]->IsNew) continue;
                const TAnSNoteSheet* sheet = AnSFindSheet(*Run.FAndroidServer, rows[i]->idRecord());
                if (sheet && sheet->Error() == 0) continue;
                Run.LogOut(QStringLiteral("Refused ") + NoteNum(rows[i]->idLocalRecord()));
                rows.Delete(i, false);
            }
            Run.StoreRows(*Run.FTabSyncInfo, QStringLiteral("select idNoteTab,LastChanged from NoteTabs where LastChanged>:P0"),
                          Run.FLoadTime, false, [&Run](qint64 id) {
                              return Run.FTabTwoPass ? Run.FTabTwoPass->OwnStamps.value(id) : TDateTime();
                          });
            Run.FTabSyncInfo.reset();
        }
        Run.FTabTwoPass.reset();
        Run.RichViewFree();
    };
    Steps.ChangedItemsSQL = QStringLiteral("select idNote,LastChanged from Notes where LastChanged>:P0");
    Steps.OwnStamp = [](TAndroidSync& Run, qint64 id) {
        return Run.FTwoPass ? Run.FTwoPass->OwnStamps.value(id) : TDateTime();
    };
}
