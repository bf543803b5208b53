// The program's notes and note tabs against the app's notes and sheets, in
// two passes of the reconcile engine. The phone answers in two round trips:
// the first pass reads its notes and sheets and asks for the full records
// the decisions will need. In the second the notes pass runs first and
// stores the notes; its batch step runs the pages pass over the pages of
// the notes it holds (the tabs hang below the notes on both sides, and the
// sheets travel inside their notes), which stores the pages, sends the one
// batch of notes and sheets and then stores the pairings of what went.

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
#include "sync/android/AndroidEnginePass.h"
#include "sync/android/AndroidNotes.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSheetConvert.h"
#include "sync/android/AndroidSync.h"
#include "sync/android/AndroidSyncContainers.h"
#include "sync/android/AndroidTwoPass.h"
#include "sync/framework/ReconcilePass.h"

#include <QSet>
#include <algorithm>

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
    if (!Temporary && Run.FAttachments) Run.FAttachments->Owner(Note, Phone, false);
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
    if (Run.FAttachments) Run.FAttachments->Owner(Note, Phone, true);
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


// -- The pages pass ---------------------------------------------------------------

namespace {

// One phone sheet in the pages pass.
struct TSheetEntry {
    qint64 ID = 0;
    TAnSNoteSheet* Sheet = nullptr;
    // The full sheet came in the second round trip.
    bool Loaded = false;
    // Paired by the duplicate test with the page's version sent.
    bool SentByMatch = false;
    // Its phone note is paired with a note the run leaves alone (edited in
    // the program meanwhile): the sheet is walked over.
    bool Held = false;
};

// The pages of the notes the run holds once their notes are stored: per
// note from its last page to its first, so that the duplicate test takes a
// note's first page of a name (it looks for the last one).
struct TPageList {
    TNoteList* Notes = nullptr;
    std::vector<TNoteTab*> Items;
    QHash<qint64, TNoteTab*> ByID;
    // The pages' places in their notes, first to last, for the order of the new sheets.
    QHash<qint64, qsizetype> Order;

    void Build(TNoteList& List) {
        Notes = &List;
        Items.clear();
        ByID.clear();
        Order.clear();
        for (qsizetype n = 0; n < List.Count(); ++n) {
            TNoteTabList& tabs = List.Get(n)->Tabs();
            for (qsizetype k = 0; k < tabs.Count(); ++k) Order.insert(tabs.Get(k)->idItem(), Order.size());
            for (qsizetype k = tabs.Count() - 1; k >= 0; --k) Add(tabs.Get(k));
        }
    }
    void Add(TNoteTab* Tab) {
        Items.push_back(Tab);
        ByID.insert(Tab->idItem(), Tab);
    }
    void Take(const QSet<const TNoteTab*>& Tabs) {
        for (const TNoteTab* t : Tabs) ByID.remove(t->idItem());
        std::erase_if(Items, [&](const TNoteTab* t) { return Tabs.contains(t); });
    }
};

// The pages as the local side of the reconcile pass. The pages are stored
// with their notes; a page left alone stays in its note unwritten.
struct TPageSide {
    using TList = TPageList;
    using TItem = TNoteTab;
    using TStamps = TLoadedStamps;
    static qint64 ID(const TItem& Item) { return Item.idItem(); }
    static bool CanExport(const TItem& Item) { return Item.CanExport(); }
    static TDateTime LastChanged(const TItem& Item) { return Item.LastChanged(); }
    static bool Modified(const TItem& Item) { return Item.Modified(); }
    static qsizetype Count(const TList& List) { return qsizetype(List.Items.size()); }
    static TItem* Get(const TList& List, qsizetype Index) { return List.Items[size_t(Index)]; }
    static TItem* Find(TList& List, qint64 ID) { return List.ByID.value(ID); }
    static TDB& DB(const TList& List) { return List.Notes->DB(); }
    static void Delete(TList& List, TItem& Item, bool InTransaction) {
        List.Take({&Item});
        Item.GetList().DeleteItem(&Item, true, InTransaction);
    }
    static void Remove(TList& List, TItem& Item) { List.Take({&Item}); }
    static void Remove(TList& List, const QSet<const TItem*>& Items) { List.Take(Items); }
    static void Store(TList& List) { List.Notes->Store(true); }
    static void Keep(TStamps& Stamps, const TList& List) {
        for (const TNoteTab* tab : List.Items) Stamps.Keep(*tab);
    }
    static QSet<qint64> LeaveOutEdited(TStamps& Stamps, TList& List) {
        QSet<qint64> out;
        for (qsizetype n = 0; n < List.Notes->Count(); ++n) out.unite(Stamps.LeaveOutEdited(List.Notes->Get(n)->Tabs()));
        QSet<const TNoteTab*> gone;
        for (qint64 id : out)
            if (const TNoteTab* tab = List.ByID.value(id)) gone.insert(tab);
        List.Take(gone);
        return out;
    }
    // Any page list names the pages' table.
    static QSet<qint64> EditedOf(const TStamps& Stamps, const TList& List, const QList<qint64>& IDs) {
        if (IDs.isEmpty() || List.Notes->Count() == 0) return {};
        return Stamps.EditedOf(List.Notes->Get(0)->Tabs(), IDs);
    }
    static void Reread(TStamps& Stamps, const TList& List, const QList<qint64>& IDs) {
        if (!IDs.isEmpty() && List.Notes->Count() > 0) Stamps.Reread(List.Notes->Get(0)->Tabs(), IDs);
    }
    static void ConflictTexts(TItem& Scratch, QString& Title, QString& Text) {
        Title = Scratch.GetShortText();
        Text = Scratch.GetFullText();
    }
    static void SetRecordItem(::TSyncItems& Record, TItem* Item) { Record.Item1 = static_cast<TVexaItem*>(Item); }
    static TItem* RecordItem(const ::TSyncItems& Record, TItem*) {
        auto* const* local = std::get_if<TVexaItem*>(&Record.Item1);
        return local ? static_cast<TNoteTab*>(*local) : nullptr;
    }
};

using TPagesEngine = Reconcile::TReconcileRun<TSheetEntry, AndroidSync::TSyncItems, TPageSide>;
using TPagesKind = Reconcile::TPassKind<TSheetEntry, AndroidSync::TSyncItems, TPageSide>;

} // namespace

// What the pages keep from the first pass to the answered conflicts.
struct TAnSNotePages {
    TAnSNotePages(TThreadParam& Profile, TDB& DB) : Engine(Profile), Pairs(DB, stAndroid) {}
    TPagesEngine Engine;
    TSyncInfoList Pairs;
    TPageList Pages;
    TPagesEngine::TPass* Pass = nullptr;
    // Pages too large to travel: left out of the load, they still exist, so
    // their pairs and sheets stay as they are.
    QSet<qint64> Oversized;
    // Each page's note as the first pass read them.
    QHash<qint64, qint64> NoteOf;
    // Notes the notes pass deleted (with the notes below them).
    QSet<qint64> DeletedNotes;
    // Sheets asked for in full; sheets made and sheets deleted until the batch went.
    QSet<qint64> Fetched, NewSheets, DeletedSheets;
    // Pages edited in the program meanwhile, and the conflicts shown (positions).
    QSet<qint64> EditedMeanwhile;
    std::vector<size_t> Shown;
};

namespace {

TAnSNotePages& PagesOf(TAndroidSync& Run) { return *Run.FTwoPass->Pages; }

// The note of the run paired with a phone note, or null; Held is set when
// the pairing names a note the run leaves alone.
TNote* OwnerNote(TAndroidSync& Run, const TAnSNote* Phone, bool* Held = nullptr) {
    qint64 local = 0;
    if (Held) *Held = false;
    if (!Phone || !Run.FSyncInfo || !Run.FSyncInfo->FindID(Phone->ID(), local, false)) return nullptr;
    TNote* note = static_cast<TNote*>(Run.FNotes->FindItem(local));
    if (!note && Held) *Held = !PagesOf(Run).DeletedNotes.contains(local);
    return note;
}

// A paired page missing from the pass that still exists: too large to
// travel, or of a note the run leaves alone.
bool HeldPage(TAndroidSync& Run, qint64 TabID) {
    const TAnSNotePages& pages = PagesOf(Run);
    if (pages.Oversized.contains(TabID)) return true;
    const auto note = pages.NoteOf.constFind(TabID);
    return note != pages.NoteOf.cend() && !pages.Pages.ByID.contains(TabID) && !Run.FNotes->FindItem(*note) &&
           !pages.DeletedNotes.contains(*note);
}

// The log lines the pages have always written.
QString PageLine(Reconcile::TAction Action, qint64 Local, const TSheetEntry* Remote, qint64 Key) {
    using A = Reconcile::TAction;
    const QString sheet = NoteNum(Remote ? Remote->ID : Key);
    const QString tab = NoteNum(Local);
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("Delete2 ") + tab;
    case A::RemoteDeleted: return QStringLiteral("Delete3 ") + sheet;
    case A::UnpairedDeleted: return QStringLiteral("Delete1 ") + sheet;
    case A::NewDeleted: return QStringLiteral("Delete4 ") + tab;
    case A::NewLocal: return QStringLiteral("Copy4 ") + sheet + QStringLiteral("  ") + tab;
    case A::RemoteChangedToServer: return QStringLiteral("Copy2 ") + tab + QStringLiteral("  ") + sheet;
    case A::LocalChangedToServer:
    case A::LocalWins: return QStringLiteral("Copy3 ") + tab + QStringLiteral("  ") + sheet;
    case A::RemoteChangedToLocal:
    case A::LocalChangedToLocal: return QStringLiteral("Copy5 ") + sheet + QStringLiteral("  ") + tab;
    case A::Conflict: return QStringLiteral("Copy0 ") + tab + u' ' + sheet;
    case A::NewRemote: return QStringLiteral("Copy6 ") + tab;
    // The replacements of both-sided changes go to the thread's log.
    case A::ReplaceToServer: AddLog(QStringLiteral("Copy01 ") + tab + u' ' + sheet); return {};
    case A::ReplaceToLocal: AddLog(QStringLiteral("Copy02 ") + sheet + u' ' + tab); return {};
    default: return {};
    }
}

// After the notes' batch: a sheet made that the phone refused fails (its
// pairing is not stored, the page is offered again), as does a change or a
// deletion it refused (seen again next run).
Reconcile::TBatchResult AfterSheetBatch(TAndroidSync& Run, TAnSNotePages& Pages) {
    QHash<qint64, const TAnSNoteSheet*> sheets;
    const TAnSItemList& notes = Run.FAndroidServer->List(akNote);
    for (qsizetype i = 0; i < notes.Count(); ++i)
        for (const auto& sheet : notes.Get<TAnSNote>(i)->Sheets()) sheets.insert(sheet->ID(), sheet.get());
    const auto refused = [&](qint64 ID) {
        const TAnSNoteSheet* sheet = sheets.value(ID);
        return !sheet || sheet->Error() != 0;
    };
    Reconcile::TBatchResult result;
    TSyncInfoList& rows = Pages.Pairs;
    for (qsizetype i = 0; i < rows.Count(); ++i) {
        const TSyncInfo& row = *rows[i];
        if (!row.IsNew || !Pages.NewSheets.contains(row.idRecord()) || !refused(row.idRecord())) continue;
        Run.LogOut(QStringLiteral("Refused ") + NoteNum(row.idLocalRecord()));
        result.Failed.insert(row.idRecord());
    }
    if (Pages.Pass)
        for (const auto& entry : Pages.Pass->Remote())
            if (sheets.contains(entry->ID) && refused(entry->ID)) result.Failed.insert(entry->ID);
    for (qint64 id : Pages.DeletedSheets)
        if (sheets.contains(id) && refused(id)) result.Failed.insert(id);
    Pages.NewSheets.clear();
    Pages.DeletedSheets.clear();
    return result;
}

TPagesKind PagesKind(TAndroidSync& Run, TAnSNotePages& Pages) {
    TAndroidSync* run = &Run;
    TAnSNotePages* pages = &Pages;
    TPagesKind p;
    p.Name = QStringLiteral("NoteTabsSync2");
    p.CountText.clear();
    p.PairCountText.clear();
    p.RemoteCountText.clear();
    p.NewCountText.clear();
    p.KindKey = AnSKey::NoteTabs;
    p.PairDevice = Run.FAndroidServer->ClientID();
    p.OneTransaction = true;
    p.LogLine = [run](const QString& Line) { run->LogOut(Line); };
    p.FormatAction = &PageLine;
    p.Stop = [run](int) { return run->SyncCancelled(); };
    p.AfterStep = [](int Step) {
        if (Step == 1 || Step == 5) NextStatusStep();
    };
    p.LoadLocal = [run](TPageList& List) { List.Build(RunNotes(*run)); };
    p.BuildRemote = [run, pages](TPagesKind::TRemoteList& Remote) {
        // Collected first: deleting a sheet moves it to the end of its note.
        const TAnSItemList& notes = run->FAndroidServer->List(akNote);
        for (qsizetype i = 0; i < notes.Count(); ++i) {
            auto* note = notes.Get<TAnSNote>(i);
            bool held = false;
            OwnerNote(*run, note, &held);
            for (qsizetype k = note->SheetsCount() - 1; k >= 0; --k) {
                TAnSNoteSheet* sheet = note->GetSheet(k);
                if (sheet->Operation() == AnSSheetDeleted) continue;
                auto e = std::make_unique<TSheetEntry>();
                e->ID = sheet->ID();
                e->Sheet = sheet;
                e->Loaded = pages->Fetched.contains(sheet->ID());
                e->Held = held;
                Remote.push_back(std::move(e));
            }
        }
    };
    p.RemoteCanExport = [](const TSheetEntry& E) { return !E.Held; };
    // A held page keeps its pairing and its sheet as they are.
    p.Unreported = [run](const TSyncInfo& Pair) {
        if (!HeldPage(*run, Pair.idLocalRecord())) return false;
        if (PagesOf(*run).Oversized.contains(Pair.idLocalRecord()))
            run->LogOut(QStringLiteral("TabTooLarge ") + NoteNum(Pair.idLocalRecord()));
        return true;
    };
    p.LocalGone = [run](const TSyncInfo& Pair, TSheetEntry&) {
        if (!HeldPage(*run, Pair.idLocalRecord())) return Reconcile::TLocalGone::Default;
        if (PagesOf(*run).Oversized.contains(Pair.idLocalRecord()))
            run->LogOut(QStringLiteral("TabTooLarge ") + NoteNum(Pair.idLocalRecord()));
        return Reconcile::TLocalGone::ForgetPair;
    };
    // A sheet new on the phone is the same as a page of the paired note with its name.
    p.Matches = [](TNoteTab&, TSheetEntry& E) { return E.Loaded; };
    p.LocalMatchKey = [](TNoteTab& Tab) { return NoteNum(Tab.Note() ? Tab.Note()->idItem() : 0) + u'\x1f' + Tab.Name(); };
    p.RemoteMatchKey = [run](const TSheetEntry& E) {
        TNote* owner = OwnerNote(*run, E.Sheet->Note());
        return (owner ? NoteNum(owner->idItem()) : QStringLiteral("P")) + u'\x1f' + E.Sheet->Title();
    };
    p.OnMatch = [run](TNoteTab& Tab, TSheetEntry& E, TSyncDirection Direction) {
        const QString ids = NoteNum(E.ID) + u' ' + NoteNum(Tab.idItem());
        if (Direction == sdFromVexa ||
            (Direction == sd2Way && Tab.LastChanged().Value() > E.Sheet->UpdatedTime().Value())) {
            run->LogOut(QStringLiteral("Add11 ") + ids);
            CopyTabToSheet(*run, Tab, *E.Sheet);
            E.SentByMatch = true;
        } else {
            run->LogOut(QStringLiteral("Add12 ") + ids);
            CopySheetToTab(*run, *E.Sheet, Tab);
        }
    };
    p.MatchSent = [](TNoteTab&, TSheetEntry& E) { return E.SentByMatch; };
    p.RemoteModified = [](const TSheetEntry& E) { return E.Sheet->UpdatedTime(); };
    p.RemoteChangedTest = [](const TSheetEntry& E, const TSyncInfo& Pair) {
        return AnSPhoneChanged(E.Sheet->UpdatedTime(), Pair.LastChanged);
    };
    p.ToLocal = [run](TSheetEntry& E, TNoteTab& Tab, bool) { CopySheetToTab(*run, *E.Sheet, Tab); };
    p.ToRemote = [run](TNoteTab& Tab, TSheetEntry& E) { CopyTabToSheet(*run, Tab, *E.Sheet); };
    // A sheet whose phone note has no note here ends the kind: nothing of it is stored.
    p.NewLocalFor = [run](TPageList& List, TSheetEntry& E) -> TNoteTab* {
        TNote* owner = OwnerNote(*run, E.Sheet->Note());
        if (!owner) throw ENoteTabSyncError();
        TNoteTab* tab = owner->Tabs().AddNew();
        List.Add(tab);
        return tab;
    };
    p.MoreNew = [pages](std::vector<TNoteTab*>& New) {
        std::stable_sort(New.begin(), New.end(), [pages](const TNoteTab* a, const TNoteTab* b) {
            return pages->Pages.Order.value(a->idItem()) < pages->Pages.Order.value(b->idItem());
        });
    };
    p.CreateRemote = [run, pages](TNoteTab& Tab) -> qint64 {
        qint64 phoneID = 0;
        TAnSNote* phone = Tab.Note() && run->FSyncInfo && run->FSyncInfo->FindID(Tab.Note()->idItem(), phoneID, true)
                              ? PhoneNoteWithID(*run, phoneID)
                              : nullptr;
        if (!phone) throw ENoteTabSyncError();
        TAnSNoteSheet* sheet = phone->CreateSheet(Tab.Index(), Tab.Name(), Tab.Text());
        CopyTabToSheet(*run, Tab, *sheet);
        pages->NewSheets.insert(sheet->ID());
        return sheet->ID();
    };
    p.DeleteRemote = [pages](TSheetEntry& E) {
        pages->DeletedSheets.insert(E.ID);
        E.Sheet->Delete();
    };
    p.SetRecordRemote = [run](AndroidSync::TSyncItems& Record, TSheetEntry& E) {
        TAnSNoteSheet* sheet = E.Sheet;
        const TAnSNote* phoneNote = sheet->Note();
        Record.Title2 = (phoneNote ? AnSPhoneNotePath(*run, *phoneNote) + phoneNote->Title() : QString()) + u'\\' +
                        sheet->Title();
        // The phone's version as a page would show it, made without any page.
        Record.Text2 = sheet->Title() + QStringLiteral(":\r\n") + sheet->PlainText();
        Record.Sheet = sheet;
    };
    p.StoreLocal = [](TPageList& List) { List.Notes->Store(true); };
    p.EditedMeanwhile = [pages](const QSet<qint64>& Edited) { pages->EditedMeanwhile.unite(Edited); };
    p.SendBatch = [run, pages] {
        run->SendKindBatch(itNote);
        return AfterSheetBatch(*run, *pages);
    };
    return p;
}

// The first pass of the pages: which sheets the engine's decisions will need in full.
QString PagesFirstPass(TAndroidSync& Run, TAnSNotePages& Pages) {
    TAndroidServerExt& s = *Run.FAndroidServer;
    TNoteList& notes = RunNotes(Run);
    const TSyncDirection dir = Run.FDirection;
    Run.LogOut(QStringLiteral("NoteTabsSync1"));
    notes.LoadTabs(false, MaxTabFormattedText);
    Run.LogOut(QStringLiteral("NotesCount=") + NoteNum(notes.Count()));
    TSyncInfoList& rows = Pages.Pairs;
    rows.Load(s.ClientID(), AnSKey::NoteTabs);
    Run.LogOut(QStringLiteral("SyncInfoCount=") + NoteNum(rows.Count()));
    if (rows.Count() > 0) {
        TSQL& q = *Run.FDB->PrepareReadSQL(QStringLiteral(
            "select idNoteTab from NoteTabFullView where coalesce(char_length(FormatedText),0)>:P0"));
        q.Params()[0].SetAsInteger(MaxTabFormattedText);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) Pages.Oversized.insert(q.Fields(0).AsInt64());
        q.Close();
    }
    QHash<qint64, TNoteTab*> tabs;
    for (qsizetype n = 0; n < notes.Count(); ++n) {
        TNote* note = notes.Get(n);
        for (qsizetype k = 0; k < note->Tabs().Count(); ++k) {
            TNoteTab* tab = note->Tabs().Get(k);
            tabs.insert(tab->idItem(), tab);
            Pages.NoteOf.insert(tab->idItem(), note->idItem());
        }
    }
    QStringList load;
    qsizetype listed = 0;
    const TAnSItemList& phoneNotes = s.List(akNote);
    for (qsizetype i = 0; i < phoneNotes.Count(); ++i) {
        auto* note = phoneNotes.Get<TAnSNote>(i);
        for (qsizetype k = 0; k < note->SheetsCount(); ++k) {
            const TAnSNoteSheet* sheet = note->GetSheet(k);
            if (sheet->Operation() == AnSSheetDeleted) continue;
            ++listed;
            const qsizetype r = rows.IndexOfSyncInfo(sheet->ID(), false);
            bool need = false;
            if (r < 0) {
                // New on the phone: matched or taken over, unless only the program's side counts.
                need = dir != sdFromVexa;
            } else {
                const TSyncInfo& row = *rows[r];
                const TNoteTab* tab = tabs.value(row.idLocalRecord());
                if (!tab) {
                    // Deleted here: from the phone only, it comes back as new.
                    need = dir == sdToVexa && !Pages.Oversized.contains(row.idLocalRecord());
                } else if (tab->CanExport() && dir != sdFromVexa) {
                    const bool phoneChanged = AnSPhoneChanged(sheet->UpdatedTime(), row.LastChanged);
                    const bool dbChanged = AnSDatabaseChanged(tab->LastChanged(), row.LastChanged);
                    need = phoneChanged || (dir == sdToVexa && dbChanged);
                }
            }
            if (!need) continue;
            load << NoteNum(sheet->ID());
            Pages.Fetched.insert(sheet->ID());
        }
    }
    Run.LogOut(QStringLiteral("ItemInfoCount=") + NoteNum(listed));
    NextStatusStep();
    load.removeDuplicates();
    Run.LogOut(QStringLiteral("NoteTabsSync1 OK"));
    return load.join(u',');
}

// The pages pass, inside the notes' batch step: the notes are stored; the
// pages and the pairings of what came from the phone are stored, the batch
// of notes and sheets goes, then the pairings of what went.
void RunPagesPass(TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced) {
    TAnSNotePages& pages = PagesOf(Run);
    struct TFree {
        TAndroidSync& Run;
        ~TFree() { Run.RichViewFree(); }
    } freeEditor{Run};
    pages.EditedMeanwhile.clear();
    pages.Shown.clear();
    pages.Pass = &pages.Engine.Pass(PagesKind(Run, pages), pages.Pages, pages.Pairs);
    if (!pages.Pass->Run()) return;
    // A page edited in the program meanwhile was left out of the store: its
    // conflict goes, the next run sees both sides changed.
    const auto& conflicts = pages.Engine.Conflicts();
    for (size_t i = 0; i < conflicts.size(); ++i) {
        const auto* item = std::get_if<TVexaItem*>(&conflicts[i].Item1);
        if (item && *item && pages.EditedMeanwhile.contains((*item)->idItem())) continue;
        pages.Shown.push_back(i);
        NotSynced.push_back(conflicts[i]);
    }
}

// The answered conflicts of the pages: applied, stored and sent.
void ApplyPages(TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced) {
    if (!Run.FTwoPass || !Run.FTwoPass->Pages) return;
    TAnSNotePages& pages = PagesOf(Run);
    if (!pages.Pass) return;
    struct TFree {
        TAndroidSync& Run;
        ~TFree() { Run.RichViewFree(); }
    } freeEditor{Run};
    auto& conflicts = pages.Engine.Conflicts();
    for (auto& c : conflicts) c.Direction = 2;
    for (size_t k = 0; k < pages.Shown.size() && k < NotSynced.size(); ++k)
        conflicts[pages.Shown[k]].Direction = NotSynced[k].Direction;
    const TPagesEngine::TPass* pass = pages.Pass;
    pages.Engine.ApplyConflicts([](std::vector<::TSyncItems>&) { return true; },
                                [pass] { return pass->Kind().SendBatch(); });
}

// -- The kind -------------------------------------------------------------------

TAnSTwoPassKind NoteKind(TAndroidSync& Run, AndroidSync::TNotSynced* NotSynced = nullptr) {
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
    // Parents first, so that a new child finds its parent paired.
    k.ParentsFirst = true;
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
    // Deleting a note takes the notes below it along: the pages pass tells
    // their pages gone from those of notes it leaves alone.
    k.DeleteLocal = [run](TVexaItem& I, bool) {
        TNoteList& notes = RunNotes(*run);
        QSet<qint64> before;
        before.reserve(notes.Count());
        for (qsizetype i = 0; i < notes.Count(); ++i) before.insert(notes.Get(i)->idItem());
        notes.DeleteItem(&I, true, true);
        for (qsizetype i = 0; i < notes.Count(); ++i) before.remove(notes.Get(i)->idItem());
        PagesOf(*run).DeletedNotes.unite(before);
    };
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
    // The notes' batch is the pages pass's: the sheets travel inside their notes.
    if (NotSynced) k.SendBatch = [run, NotSynced] { RunPagesPass(*run, *NotSynced); };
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
        TAnSPassStamps trees;
        AutoSyncNoteTree(Run, *Run.FTreeSyncInfo, &trees);
        if (Run.SyncCancelled()) return;
        Run.LogOut(QStringLiteral("NotesStore"));
        Run.FAndroidServer->BatchStoreNotes(true);
        if (Run.SyncCancelled()) return;
        // A tree edited in the program while the phone held the batch: the
        // next run sends the edit.
        Run.StorePassRows(*Run.FTreeSyncInfo, trees, false);
    };
    Steps.FirstPass = [](TAndroidSync& Run) {
        TDB& db = *Run.FDB;
        Run.FTwoPass = std::make_unique<TAnSTwoPassState>();
        Run.FTwoPass->Pages = std::make_shared<TAnSNotePages>(*Run.FThreadParam, db);
        Run.LogOut(QStringLiteral("NotesSync1"));
        auto list = std::make_unique<TNoteList>(db);
        list->SetDefaultidAccount(1);
        list->LoadAccount(1);
        list->SortByLevel(true);
        Run.FNotes = std::move(list);
        Run.FSyncInfo->Load(Run.FAndroidServer->ClientID(), AnSKey::Notes);
        TAnSTwoPassKind k = NoteKind(Run);
        const QString load = AnSEngineFirstPass(Run, k, *Run.FTwoPass);
        if (Run.SyncCancelled()) return QString();
        Run.FSheetLoadIDs = PagesFirstPass(Run, PagesOf(Run));
        return load;
    };
    Steps.SecondPass = [](TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced) {
        // Notes raise no conflicts; those of the pages go to the window.
        AndroidSync::TNotSynced none;
        AnSEngineSecondPass(Run, NoteKind(Run, &NotSynced), *Run.FTwoPass, none);
    };
    Steps.Apply = [](TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced) { ApplyPages(Run, NotSynced); };
    Steps.AfterItems = [](TAndroidSync& Run) { TranslateNoteParents(Run); };
    Steps.AfterCommit = [](TAndroidSync& Run) {
        Run.FTreeSyncInfo.reset();
        Run.RichViewFree();
    };
    Steps.Engine = true;
}
