// The run of the global search: the module lists loaded whole and tested in
// memory on the user-interface thread, the mail folders through the mail
// part, and every test of the three pages.

#include "modules/search/GlobalSearchFrm.h"
#include "modules/search/GlobalSearchMail.h"
#include "modules/search/GlobalSearchResults.h"
#include "modules/search/GlobalSearchIndex.h"

#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/ItemTables.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/PassEntry.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/items/VexaItem.h"
#include "core/items/ModuleViews.h"
#include "core/items/MemoryStream.h"
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/platform/richtext/RVText.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/MainServices.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeView>
#include <QCheckBox>

#include <cmath>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Only direct children count, so a widget of the same name deeper inside is not taken. The result
// is null for a row without a value widget, and the readers below then fall back to their
// defaults.
QWidget* ValueOf(const QFrame* Row) {
    return Row->findChild<QWidget*>(QStringLiteral("CondValue"), Qt::FindDirectChildrenOnly);
}

// Text comes from a line edit or a combo box; any other value widget, such as a date edit, gives
// an empty string.
QString ValueText(const QFrame* Row) {
    if (auto* E = qobject_cast<QLineEdit*>(ValueOf(Row))) return E->text();
    if (auto* C = qobject_cast<QComboBox*>(ValueOf(Row))) return C->currentText();
    return QString();
}

// Without a combo box the answer is 0, the same as for the first entry picked.
int ValuePos(const QFrame* Row) {
    if (auto* C = qobject_cast<QComboBox*>(ValueOf(Row))) return C->currentIndex();
    return 0;
}

TDateTime ValueDate(const QFrame* Row) {
    if (auto* D = qobject_cast<QDateEdit*>(ValueOf(Row))) return TDateTime::FromQDate(D->date());
    return TDateTime();
}

bool IsTwoOps(const QFrame* Row, bool HasIMAP) {
    return TGlobalSearchFrm::RowField(Row) == 799 && HasIMAP;
}

bool In(int ID, std::initializer_list<int> L) {
    return std::find(L.begin(), L.end(), ID) != L.end();
}

// Removes one space after each comma before splitting: "a, b,c" gives a, b and c. A second space
// stays, so "a,  b" gives "a" and " b".
QStringList TagList(const QString& Tags) {
    QString T = Tags;
    T.replace(QStringLiteral(", "), QStringLiteral(","));
    QStringList R;
    for (const QString& S : T.split(u',', Qt::SkipEmptyParts)) R << S;
    return R;
}

// Splits at runs of line ends, so a CR LF pair does not produce an empty name.
QStringList AttachmentNameList(TVexaItem& Item) {
    return Item.GetAttachmentNames().split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
}

// The text list runs opposite to the number: priority 3 takes entry 0, priority 1 takes entry 2.
QString PriorityName(int Priority) {
    return GetLangStrItem(865, 3 - Priority);
}

QString StatusName(TVexaItem& Item) {
    return GetLangStrItem(239, Item.GetStatus() == isPublic ? 0 : 1);
}

// Category id 0 means no category and gives an empty text.
QString CategoryName(TBaseTask& T) {
    return T.Category().idCategory() == 0 ? QString() : T.Category().GetName();
}

QString DateText(TDateTime D) {
    return double(D) == 0 ? QString() : DateTimeToStr(D);
}

// The values of the enabled custom fields of an event or to-do.
QStringList TaskFieldValues(TBaseTask& T) {
    QStringList R;
    // The cast relies on events and to-dos living in a list derived from TBaseTaskList, which owns
    // the field definitions.
    TTaskFieldList& Defs = static_cast<TBaseTaskList&>(T.List()).Fields();
    for (qsizetype i = 0; i < Defs.EnabledCount(); ++i) R << T.GetField(i);
    return R;
}

QStringList PassFieldValues(TPassEntry& P) {
    QStringList R;
    TPassEntryFieldList& Defs = P.Fields();
    for (qsizetype i = 0; i < Defs.EnabledCount(); ++i) R << P.GetField(i);
    return R;
}

// Goes over all field definitions by id, where the two functions above take the enabled ones by
// position.
QStringList ContactFieldValues(TContact& C) {
    QStringList R;
    TContactFieldList& Defs = static_cast<TContactList&>(C.List()).Fields();
    for (qsizetype i = 0; i < Defs.Count(); ++i) R << C.GetFieldByID(Defs.Get(i)->idField());
    return R;
}

// Loads the pages on first use, without their rich text. They stay in the note, so code that runs
// after this call can read N.Tabs() directly.
QStringList PageTexts(TNote& N) {
    if (N.Tabs().Count() == 0) N.LoadTabs(false);
    QStringList R;
    for (qsizetype i = 0; i < N.Tabs().Count(); ++i) R << N.Tabs()[i]->Text();
    return R;
}


// Replaces inside the text items of a rich-text body (pictures, tables'
// structure and styles untouched); true when any text changed.
bool ReplaceInBody(TRVBody& Body, const QString& Find, const QString& With, int Flags) {
    // Calls itself for every table cell, so tables inside cells are reached too. The |= still
    // makes each call after a change was found, which a short-circuiting || would not.
    bool Changed = false;
    for (TRVBlockData& B : Body) {
        if (B.IsTable) {
            if (B.Table)
                for (TRVCellData& C : B.Table->Cells) Changed |= ReplaceInBody(C.Body, Find, With, Flags);
            continue;
        }
        for (TRVItemData& I : B.Para.Items) {
            if (I.Kind != rvikText) continue;
            // Each text item is searched by itself, so a phrase that runs over two differently
            // styled items does not match here.
            const QString R = ReplaceText(I.Text, Find, With, Flags);
            if (R != I.Text) {
                I.Text = R;
                Changed = true;
            }
        }
    }
    return Changed;
}

} // namespace

// A note page: its rich text through the document model, the plain text
// taken from the result; a page without rich text by its plain text.
bool ReplaceInNotePage(TNoteTab& Page, const QString& Find, const QString& With, int Flags) {
    // The rich text is loaded only when it is not there yet; if it is still empty afterwards, or
    // cannot be read as RTF, the page is handled as plain text.
    if (Page.FormatedText().Data().isEmpty()) Page.LoadFormatedText();
    TRVContent Content;
    if (Page.FormatedText().Data().isEmpty() || !RVLoadRtf(Page.FormatedText().Data(), Content)) {
        const QString R = ReplaceText(Page.Text(), Find, With, Flags);
        // An unchanged text ends here without SetText, so a page with nothing to replace is not
        // touched.
        if (R == Page.Text()) return false;
        Page.SetText(R);
        return true;
    }
    if (!ReplaceInBody(Content.Body, Find, With, Flags)) return false;
    // The plain text first: setting it lets go of the rich text.
    Page.SetText(RVSaveText(Content));
    // Written from the same Content as the plain text above, so both forms of the page hold the
    // same replacement.
    const QByteArray Rtf = RVSaveRtf(Content);
    Page.FormatedText().Clear();
    Page.FormatedText().Write(Rtf.constData(), Rtf.size());
    // Back to the start, so that the next reader gets the rich text from its first byte.
    Page.FormatedText().SetPosition(0);
    Page.SetModified(true);
    return true;
}

// --- The run ---------------------------------------------------------------------

bool TGlobalSearchFrm::TimeFilterPasses(TDateTime Created, TDateTime LastChanged) const {
    // With the box unchecked, or with a field position other than 0 (created) and 1 (changed),
    // every item passes.
    if (!TimeCB->isChecked()) return true;
    const int Pos = TimeFieldCB->currentIndex();
    if (Pos != 0 && Pos != 1) return true;
    const double Stamp = Pos == 0 ? Created.Value() : LastChanged.Value();
    const double From = TDateTime::FromQDate(FromDTP->date()).Value();
    const double To = TDateTime::FromQDate(ToDTP->date()).Value();
    // Both end days are included. The time of day is cut off for the upper bound: a stamp of
    // 100.75 passes with To = 100, since its whole part is not above 100. The lower bound is
    // midnight, so any time on the From day passes.
    return !(From > Stamp) && !(std::trunc(Stamp) > To);
}

void TGlobalSearchFrm::AddResult(TVexaItem* Item, TVexaItem* Parent) {
    FResults->Add(Item, Parent);
}

// Loads one list and adds its matching items as top-level rows. When LoadForRun names picked ids,
// only those are tested, since the list then also holds parents that were loaded just for their
// paths. Without picked ids every loaded item is tested.
void TGlobalSearchFrm::SearchItemList(TVexaItemList& List, const TListFactory& Make) {
    const std::optional<QSet<qint64>> Picked = LoadForRun(List, Make);
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TVexaItem* Item = List[i];
        // A pick from the index is only a candidate; ItemMatches still decides, with the time
        // filter and the chosen part of the item.
        if ((!Picked || Picked->contains(Item->idItem())) && ItemMatches(*Item, false)) AddResult(Item);
        // Pump lets the window answer between items and returns false to end the run; the callers
        // then ask Stopped() before they go on.
        if (!Pump()) return;
    }
}

// --- The text index --------------------------------------------------------------

namespace {

// A list of the same kind for making index entries.
template <class T, class... A> TGlobalSearchFrm::TListFactory ListFactory(TDatabase* DB, A... Args) {
    // The arguments are captured by value, so the factory can be called after this function has
    // returned. The database is held by pointer and has to outlive it.
    return [DB, Args...] { return std::unique_ptr<TVexaItemList>(std::make_unique<T>(*DB, Args...)); };
}

// At most this many items are loaded by id for a run; a text that more
// items hold loads the whole list.
constexpr qsizetype IndexMaxLoaded = 1000;
// The id lists of a load by ids come in these sizes (padded with 0, which
// is no item's id), so a few statements serve every load.
constexpr int IndexIDBatches[] = {16, 64, 256, 1024};

// Gives one row per item with its id, its parent and a hash of its change times. Comparing the
// hash with the one stored at the entry shows which entries are out of date without loading any
// item.
std::vector<TGlobalSearchStamp> ListStamps(TVexaItemList& List) {
    const TItemType Kind = List.ItemType();
    const QString Parent =
        IsHierarchicalKind(Kind) || Kind == itTask ? QStringLiteral("idParent") : QStringLiteral("0");
    QString Extra;
    // A note's pages are rows of their own.
    if (Kind == itNote)
        Extra = QStringLiteral(",(select max(P.LastChanged) from NoteTabEditView P where P.idNote=%1.idNote),"
                               "(select count(*) from NoteTabEditView P where P.idNote=%1.idNote)");
    const QString Where = List.FSelectStr.isEmpty() ? QString() : QStringLiteral(" where ") + List.FSelectStr;
    // The plain view holds every row of the load view (which is built on
    // it) without its joins; a row it holds besides gets no entry.
    const QString Plain = ItemTypeEditView(Kind);
    // The last word of the table text stands in for %1 in the page subqueries: for a text "V A"
    // that is the alias A, for a single name the name itself.
    const auto stamps = [&](const QString& Table) -> TSQL& {
        return *List.DB().ExecReadSQL(QStringLiteral("select %1,%2,LastChanged%3 from %4%5")
                                          .arg(ItemTypeIDColumn(Kind), Parent, Extra.isEmpty() ? Extra : Extra.arg(Table.section(u' ', -1)), Table, Where));
    };
    TSQL* Query = nullptr;
    // When the statement over the plain view fails, the load view answers the same question with
    // its joins.
    try {
        Query = &stamps(Plain.isEmpty() ? List.FLoadTable : Plain);
    } catch (const std::exception&) {
        Query = &stamps(List.FLoadTable);
    }
    TSQL& q = *Query;
    std::vector<TGlobalSearchStamp> Rows;
    const int Columns = q.FieldCount();
    while (!q.Eof()) {
        TGlobalSearchStamp R;
        R.ID = q.Fields(0).AsInt64();
        // A null parent is stored as 0, which LoadForRun reads as no parent.
        R.Parent = q.Fields(1).IsNull() ? 0 : q.Fields(1).AsInt64();
        QByteArray Stamp;
        for (int c = 2; c < Columns; ++c) {
            // The separator goes in before the null test, so a null keeps its place: 1.5, null and
            // 3 give "1.5||3", distinct from 1.5, 3 and null.
            if (c > 2) Stamp += '|';
            if (q.Fields(c).IsNull()) continue;
            // Change times to the engine's full precision: a text shows whole seconds only.
            const bool Time = c == 2 || (Kind == itNote && c == 3);
            // Seventeen significant digits are enough to tell any two different doubles apart.
            Stamp += Time ? QByteArray::number(q.Fields(c).AsDateTime().Value(), 'g', 17)
                          : q.Fields(c).AsString().toUtf8();
        }
        R.Stamp = TGlobalSearchIndex::StampOf(Stamp);
        Rows.push_back(std::move(R));
        q.Next();
    }
    q.Close();
    return Rows;
}

// A digest of a list's rows: their count and sums over their ids, parents
// and change times, and for notes those of the pages; one row the engine
// adds up, where the stamp query fetches every row.
QByteArray ListDigest(TVexaItemList& List) {
    const TItemType Kind = List.ItemType();
    const QString ID = ItemTypeIDColumn(Kind);
    const QString Parent =
        IsHierarchicalKind(Kind) || Kind == itTask ? QStringLiteral("idParent") : QStringLiteral("0");
    const QString Where = List.FSelectStr.isEmpty() ? QString() : QStringLiteral(" where ") + List.FSelectStr;
    // Joins the values of the one result row, each led by '|', so a null shows as a bare separator
    // and the values keep their places.
    const auto digest = [&](const QString& SQL) {
        TSQL& q = *List.DB().ExecReadSQL(SQL);
        QByteArray R;
        if (!q.Eof())
            for (int c = 0; c < q.FieldCount(); ++c) {
                R += '|';
                if (!q.Fields(c).IsNull()) R += q.Fields(c).AsString().toUtf8();
            }
        q.Close();
        return R;
    };
    // Each id is reduced before it is added, which keeps the sums small. Change times become
    // milliseconds from a fixed day because only numbers can be summed. SQL's sum passes over
    // nulls, so rows without a change time are counted on their own.
    const QString Sums = QStringLiteral(
        "count(*),sum(mod(%1,1000000007)),sum(mod(%2,1000000007)),"
        "sum(cast(datediff(millisecond from timestamp '2000-01-01 00:00' to LastChanged) as bigint)),"
        "sum(iif(LastChanged is null,1,0))");
    // Over the kind's plain view (its rows without the joins of the load
    // view, a few more at most): a digest needs to change with the rows,
    // not to list them.
    const QString Plain = ItemTypeEditView(Kind);
    QByteArray R;
    try {
        R = digest(QStringLiteral("select %1 from %2%3").arg(Sums.arg(ID, Parent), Plain.isEmpty() ? List.FLoadTable : Plain, Where));
    } catch (const std::exception&) {
        R = digest(QStringLiteral("select %1 from %2%3").arg(Sums.arg(ID, Parent), List.FLoadTable, Where));
    }
    // The pages are summed without the list's filter. A change to a page of some other list's note
    // therefore changes this digest too, which costs a new stamp query but loses no change.
    if (Kind == itNote)
        R += digest(QStringLiteral("select %1 from %2")
                        .arg(Sums.arg(QStringLiteral("idNoteTab"), QStringLiteral("idNote")), ItemTypeEditView(itNoteTab)));
    return R;
}

// Loads the items of IDs (at most the largest batch) into List, which is
// emptied first, with one statement.
void LoadListIDs(TVexaItemList& List, const QList<qint64>& IDs) {
    List.Clear();
    if (IDs.isEmpty()) return;
    // The smallest batch that holds the ids is taken: 20 ids use the statement with 64 parameters
    // and bind 0 to the other 44. The largest size is the fallback, so the caller must not pass
    // more ids than that.
    int Size = IndexIDBatches[std::size(IndexIDBatches) - 1];
    for (const int B : IndexIDBatches)
        if (B >= IDs.size()) {
            Size = B;
            break;
        }
    QStringList Params;
    for (int i = 0; i < Size; ++i) Params << QStringLiteral(":P%1").arg(i);
    // The list's own filter is put in parentheses, so that an "or" inside it cannot widen the id
    // condition joined by "and".
    QString SQL = QStringLiteral("select %1 from %2 where %3%4 in (%5)")
                      .arg(List.FLoadFields, List.FLoadTable,
                           List.FSelectStr.isEmpty() ? QString() : QStringLiteral("(%1) and ").arg(List.FSelectStr),
                           ItemTypeIDColumn(List.ItemType()), Params.join(u','));
    if (!List.FOrderBy.isEmpty()) SQL += QStringLiteral(" order by ") + List.FOrderBy;
    TSQL& q = *List.DB().PrepareReadSQL(SQL);
    for (int i = 0; i < Size; ++i) q.Params()[i].SetAsInt64(i < IDs.size() ? IDs[i] : 0);
    q.ExecQuery();
    List.LoadFromSQL(q);
}

// What else a list's entries depend on: the field definitions whose values
// a to-do's or a contact's text holds.
template <class TDefs> QByteArray FieldsSignature(TDefs& Defs) {
    // Starts with the number of enabled fields, followed by each id and name: two enabled fields 5
    // "Size" and 7 "Colour" give "2|5:Size|7:Colour". A renamed or added field thus changes the
    // signature.
    QByteArray R = QByteArray::number(Defs.EnabledCount());
    for (qsizetype i = 0; i < Defs.Count(); ++i)
        R += '|' + QByteArray::number(Defs.Get(i)->idField()) + ':' + Defs.Get(i)->GetName().toUtf8();
    return R;
}

// Only kinds whose BodyTexts depend on field definitions need one. Events have custom fields as
// well, but their indexed text does not include them.
QByteArray ListSignature(TVexaItemList& List) {
    if (List.ItemType() == itToDo) return FieldsSignature(static_cast<TBaseTaskList&>(List).Fields());
    if (List.ItemType() == itContact || List.ItemType() == itContGroup)
        return FieldsSignature(static_cast<TContactList&>(List).Fields());
    return QByteArray();
}

// A whole list loaded to make index entries has gone: the heap it took is
// handed back, so the window does not keep its size while it stays open.
void ReleaseFreedMemory() {
#if defined(__GLIBC__)
    // Asks glibc to return free heap pages to the system; on other C libraries the function does
    // nothing.
    malloc_trim(0);
#endif
}

} // namespace

// The index serves the first page with a search text and the positions 0 to 3. Position 4 searches
// attachment names, which IndexText does not put into the entries.
bool TGlobalSearchFrm::UsesTextIndex() const {
    const int In = SearchInCB->currentIndex();
    return SearchPC->currentIndex() == 0 && !FSearchForCBText.isEmpty() && In >= 0 && In <= 3;
}

// Has to hold every text that GeneralMatches tests at positions 0 to 3. A text tested there but
// left out here would make the index drop true hits; one too many only costs an extra test.
QByteArray TGlobalSearchFrm::IndexText(TVexaItem& Item) {
    QStringList L{Item.Subject(), Item.GetTags()};
    L += BodyTexts(Item);
    return TGlobalSearchIndex::Fold(L);
}

// Joins the header fields with '|' in the same order as MessageMatches, so a search text that
// itself contains '|' finds the same messages in the index and in the test.
QByteArray TGlobalSearchFrm::IndexText(const TGlobalSearchMessage& M) {
    return TGlobalSearchIndex::Fold(
        {QStringList{M.FromFull, M.RecipientFull, M.Subject, M.CC, M.BCC}.join(u'|'), M.Tags, M.BodyText});
}

// Brings the list's index entries up to date, picks the ids whose entry holds the search text and
// loads those with their parents. Returns the picked ids, or nothing when the whole list was
// loaded and each item has to be tested.
std::optional<QSet<qint64>> TGlobalSearchFrm::LoadForRun(TVexaItemList& List, const TListFactory& Make) {
    const bool Private = InclPrivateCB->isChecked();
    if (!UsesTextIndex() || !Make) {
        List.SetLoadPrivate(Private);
        List.LoadAll();
        return std::nullopt;
    }
    // Kind, table and filter together name the source, so two lists of one kind with different
    // tables or filters keep separate entries.
    const QString Key = QStringLiteral("%1/%2/%3").arg(int(List.ItemType())).arg(List.FLoadTable, List.FSelectStr);
    TGlobalSearchIndex::TSource& Source = TGlobalSearchIndex::For(List.DB()).Source(Key, ListSignature(List));
    const QByteArray Digest = ListDigest(List);
    // An equal digest means the stamps kept from the last run still hold, and the query for every
    // row is spared. An empty stored digest never counts as equal.
    const bool Same = !Source.Digest.isEmpty() && Source.Digest == Digest;
    if (!Same) {
        // Cleared before the work starts: if loading or indexing throws halfway, the next run
        // finds no digest and checks the rows again.
        Source.Digest.clear();
        Source.Rows = ListStamps(List);
    }
    const std::vector<TGlobalSearchStamp>& Rows = Source.Rows;
    const std::vector<qint64> Stale = Same ? std::vector<qint64>() : TGlobalSearchIndex::Refresh(Source, Rows);
    QHash<qint64, qint64> ParentOf;
    ParentOf.reserve(qsizetype(Rows.size()));
    for (const TGlobalSearchStamp& R : Rows) ParentOf.insert(R.ID, R.Parent);
    bool Wholesale = false;
    if (!Stale.empty()) {
        QHash<qint64, quint64> StampOf;
        for (const TGlobalSearchStamp& R : Rows) StampOf.insert(R.ID, R.Stamp);
        // Made through the item model, private items too (the run's own
        // load keeps them out when they are not asked for); the list goes
        // when they are made.
        const std::unique_ptr<TVexaItemList> Builder = Make();
        Builder->SetLoadPrivate(true);
        // Files what the builder has loaded and then empties it, so only one batch of items is in
        // memory at a time. An item without a stamp row is passed over, as there is no stamp to
        // store with its entry.
        const auto take = [&] {
            for (qsizetype i = 0; i < Builder->Count(); ++i) {
                TVexaItem* Item = (*Builder)[i];
                const auto It = StampOf.constFind(Item->idItem());
                if (It != StampOf.cend()) TGlobalSearchIndex::Put(Source, Item->idItem(), *It, IndexText(*Item));
            }
            Builder->Clear();
        };
        // Above a quarter of the rows, one load of the whole list takes the place of the batches:
        // 30 stale of 100 load everything, since 120 > 100, while 25 of 100 still go by id.
        if (qsizetype(Stale.size()) * 4 > qsizetype(Rows.size())) {
            Builder->LoadAll();
            take();
            Wholesale = true;
        } else {
            const qsizetype Batch = IndexIDBatches[std::size(IndexIDBatches) - 1];
            // Goes in steps of the largest batch, the limit of LoadListIDs: 2500 stale ids are
            // loaded as 1024, 1024 and 452.
            for (size_t From = 0; From < Stale.size(); From += size_t(Batch)) {
                QList<qint64> IDs;
                for (size_t i = From; i < Stale.size() && i < From + size_t(Batch); ++i) IDs << Stale[i];
                LoadListIDs(*Builder, IDs);
                take();
            }
        }
    }
    // Taken as current only once every entry is made.
    if (!Stale.empty()) TGlobalSearchIndex::Pack(Source);
    // This digest was read before the stamps, so a change that came in between makes the next
    // run's digest differ and is picked up then.
    Source.Digest = Digest;
    if (Wholesale) ReleaseFreedMemory();
    const QByteArray Pattern = TGlobalSearchIndex::Pattern(FSearchForCBText);
    QSet<qint64> Picked;
    // Goes over the rows rather than the entries, so an entry without a current row is not picked.
    // A row without an entry is passed over.
    for (const TGlobalSearchStamp& R : Rows) {
        const auto It = Source.Entries.constFind(R.ID);
        if (It != Source.Entries.cend() && TGlobalSearchIndex::Holds(Source, *It, Pattern)) Picked.insert(R.ID);
    }
    // The index covers private items as well; this setting is what keeps them out of the list, so
    // a picked private id may have no item in it.
    List.SetLoadPrivate(Private);
    // The parents come too: paths and series rows are read through them.
    QSet<qint64> Load = Picked;
    // Climbs from each hit to the top: hit 7 under 3 under 1 loads 7, 3 and 1. It stops at a
    // parent already in the set, whose own chain is followed on its own account, and at a series
    // master, which is its own parent. The limit of 64 levels ends a chain that runs in a circle.
    for (qint64 ID : Picked)
        for (int Level = 0; Level < 64; ++Level) {
            const qint64 Parent = ParentOf.value(ID, 0);
            if (Parent == 0 || Parent == ID || !ParentOf.contains(Parent) || Load.contains(Parent)) break;
            Load.insert(Parent);
            ID = Parent;
        }
    // The limit counts hits and parents together. It also lies below the largest id batch, so the
    // call below can take all ids in one statement.
    if (Load.size() > IndexMaxLoaded) {
        List.LoadAll();
        return std::nullopt;
    }
    LoadListIDs(List, QList<qint64>(Load.begin(), Load.end()));
    return Picked;
}

// Goes through the modules one after the other: load, test, add rows, then look whether the run
// was stopped. Lists that supply names, such as calendars and trees, are loaded before the items
// that refer to them.
void TGlobalSearchFrm::RunGlobalSearch() {
    TDatabase* DB = MainDatabase();
    // The rows point straight at items of the lists, so they have to go before those lists are
    // loaded anew.
    FResults->Clear();
    ResultVT->setRootIsDecorated(false);
    StopBtn->setEnabled(true);
    FindBtn->setEnabled(false);
    ReplaceBtn->setEnabled(false);
    FCriteria.clear();
    if (!DB || !Pump()) return;
    const int M = SelectedModule();
    const bool Replace = SearchPC->currentIndex() == 2;
    // The replacement page leaves deleted items out even when the box is checked.
    const bool Deleted = InclDeletedCB->isChecked() && !Replace;
    const bool Private = InclPrivateCB->isChecked();
    // Module 0 stands for all of them.
    const auto wants = [M](int Module) { return M == 0 || M == Module; };
    // Makes a list on its first use and hands back the same one afterwards. The window keeps the
    // lists, so the result rows can go on pointing at their items after the run.
    const auto make = [&](auto& Ptr, auto&&... Args) -> auto& {
        using T = typename std::decay_t<decltype(Ptr)>::element_type;
        if (!Ptr) Ptr = std::make_unique<T>(*DB, Args...);
        return *Ptr;
    };

    if (wants(smEvents)) {
        // The calendars give the events their calendar names.
        TCalendarList& Calendars = make(FCalendars);
        Calendars.SetLoadPrivate(Private);
        Calendars.LoadAll();
        TTaskList& Events = make(FTaskList);
        Events.SetCalendars(&Calendars);
        // Made here so that it has the calendars before SearchItemList loads it; the later make
        // call returns this same list.
        if (Deleted) make(FDeletedTaskList, true).SetCalendars(&Calendars);
        const std::optional<QSet<qint64>> Picked = LoadForRun(Events, ListFactory<TTaskList>(DB));
        // Series masters first, so that their occurrences find their rows.
        for (qsizetype i = 1; i < Events.Count(); ++i) {
            TVexaItem* E = Events[i];
            if (E->idParent() == E->idItem()) {
                for (qsizetype k = i; k > 0; --k) Events.Exchange(k, k - 1);
            }
        }
        for (qsizetype i = 0; i < Events.Count(); ++i) {
            TVexaItem* E = Events[i];
            // Tag is 1 for events that got a row in this run. The list outlives a run, so the mark
            // is reset here; masters come first and have theirs set before an occurrence asks for
            // it.
            E->Tag = 0;
            if ((!Picked || Picked->contains(E->idItem())) && ItemMatches(*E, false)) {
                // An occurrence goes under its master only if the master has a row itself;
                // otherwise it becomes a top-level row.
                TVexaItem* Parent = E->idParent() != E->idItem() ? E->GetParent() : nullptr;
                if (Parent && Parent->Tag != 0) {
                    AddResult(E, Parent);
                    ResultVT->setRootIsDecorated(true);
                } else {
                    AddResult(E);
                }
                E->Tag = 1;
            }
            // The window gets its turn at every thousandth event, the first included, and not
            // after each one as in SearchItemList.
            if (i % 1000 == 0 && !Pump()) return;
        }
        if (Deleted) SearchItemList(make(FDeletedTaskList, true), ListFactory<TTaskList>(DB, true));
        if (Stopped()) return;
    }
    if (wants(smToDos)) {
        // The lists give the to-dos' places.
        TToDoListInfoList& Lists = make(FToDoListsList);
        Lists.SetLoadPrivate(Private);
        Lists.LoadAll();
        SearchItemList(make(FToDoList), ListFactory<TToDoList>(DB));
        if (Stopped()) return;
        if (Deleted) SearchItemList(make(FDeletedToDoList, true), ListFactory<TToDoList>(DB, true));
        if (Stopped()) return;
    }
    if (wants(smNotes)) {
        // The trees give the notes their tree names.
        TNoteTreeInfoList& Trees = make(FNoteTrees);
        Trees.SetLoadPrivate(Private);
        Trees.LoadAll();
        SearchItemList(make(FNoteList), ListFactory<TNoteList>(DB));
        if (Stopped()) return;
        if (Deleted) SearchItemList(make(FDeletedNoteList, true), ListFactory<TNoteList>(DB, true));
        if (Stopped()) return;
    }
    if (wants(smContacts)) {
        SearchItemList(make(FContactList, false, false, false), ListFactory<TContactList>(DB, false, false, false));
        if (Stopped()) return;
        SearchItemList(make(FContactGroups, true, false, false), ListFactory<TContactList>(DB, true, false, false));
        if (Stopped()) return;
        SearchItemList(make(FCollContactList, false, true, false), ListFactory<TContactList>(DB, false, true, false));
        if (Stopped()) return;
        if (Deleted) {
            SearchItemList(make(FDeletedContactList, false, false, true), ListFactory<TContactList>(DB, false, false, true));
            if (Stopped()) return;
            SearchItemList(make(FDeletedContactGroups, true, false, true), ListFactory<TContactList>(DB, true, false, true));
            if (Stopped()) return;
            SearchItemList(make(FDeletedCollContactList, false, true, true), ListFactory<TContactList>(DB, false, true, true));
            if (Stopped()) return;
        }
    }
    // Without a mail part the messages are left out and the run goes on.
    if (wants(smMail) && GlobalSearchMail()) {
        SearchMail();
        if (Stopped()) return;
    }
    if (wants(smPasswords)) {
        // With no factory LoadForRun does not use the index, so the texts of these entries are not
        // written into it and the whole list is tested.
        SearchItemList(make(FPassEntries), nullptr);
        if (Stopped()) return;
        if (Deleted) SearchItemList(make(FDeletedPassEntries, true), nullptr);
    }
}

// --- Mail ------------------------------------------------------------------------

bool TGlobalSearchFrm::AccountPasses(qint64 idAccount) const {
    // Tests only the account rows (711) of the second page, before any folder is read. Without
    // such a row every account passes. With "all", the first row that fails decides; with "any",
    // the first that holds.
    if (SearchPC->currentIndex() != 1) return true;
    bool Any = false;
    bool Result = MatchAllRB->isChecked();
    for (const QFrame* R : FRows) {
        if (RowField(R) != 711) continue;
        Any = true;
        auto* C = qobject_cast<QComboBox*>(ValueOf(R));
        const bool Holds = TestIs(C && C->currentData().toLongLong() == idAccount, RowOperator(R));
        if (MatchAllRB->isChecked() && !Holds) return false;
        if (!MatchAllRB->isChecked() && Holds) return true;
        Result = MatchAllRB->isChecked();
    }
    return Any ? Result : true;
}

bool TGlobalSearchFrm::FolderPasses(const TGlobalSearchFolder& Folder) const {
    if (SearchPC->currentIndex() != 1) return true;
    QString Text = Folder.Path + Folder.Name;
    // The "[Gmail]" prefix that Gmail puts before its system folders is taken out, so a condition
    // does not hit every one of them by it.
    Text.remove(QStringLiteral("[gmail]"), Qt::CaseInsensitive);
    bool Any = false;
    for (const QFrame* R : FRows) {
        if (RowField(R) != 790) continue;
        Any = true;
        const bool Holds = TestText(Text, RowOperator(R), ValueText(R));
        if (MatchAllRB->isChecked() && !Holds) return false;
        if (!MatchAllRB->isChecked() && Holds) return true;
    }
    // Reached with folder rows only when none decided earlier: with "all" every one held, with
    // "any" none did.
    return !Any || MatchAllRB->isChecked();
}

// Hands over every condition row with all the forms its value may have; a form its widget does not
// provide keeps its default. BuildServerSearch makes the criteria from them.
TServerSearchList TGlobalSearchFrm::ServerCriteria() const {
    std::vector<TServerCondition> Conditions;
    for (const QFrame* R : FRows) {
        TServerCondition C;
        C.FieldID = RowField(R);
        C.Op = RowOperator(R);
        C.Text = ValueText(R);
        C.ValuePos = ValuePos(R);
        if (auto* S = qobject_cast<QSpinBox*>(ValueOf(R))) C.Size = S->value();
        C.TwoOps = IsTwoOps(R, FHasIMAPAccount);
        Conditions.push_back(C);
    }
    return BuildServerSearch(SearchPC->currentIndex(), SearchInCB->currentIndex(), FSearchForCBText, Conditions,
                             MatchAnyRB->isChecked());
}

// Goes through the accounts and folders, starts the server searches and tests the stored messages
// on the spot. The server's answers come through ServerSearchHit, possibly after this method has
// returned.
void TGlobalSearchFrm::SearchMail() {
    TGlobalSearchMail* Mail = GlobalSearchMail();
    TDatabase* DB = MainDatabase();
    // The set holds plain pointers to loaded messages, so it is emptied together with the mail
    // part's results.
    Mail->ClearResults();
    FMailItems.clear();
    FCriteria = ServerCriteria();
    const int Page = SearchPC->currentIndex();
    const int In = SearchInCB->currentIndex();
    // The server is asked from the first page except for tags (3) and attachment names (4), and
    // from the second page only when the rows gave some criteria. A replacement never asks it.
    const bool ServerPage = (Page == 0 && In != 3 && In != 4) || (Page == 1 && !FCriteria.empty());
    // The window may be closed before an answer arrives; the guarded pointer is then null and the
    // callback does nothing.
    QPointer<TGlobalSearchFrm> Self(this);
    for (const TGlobalSearchAccount& A : Mail->Accounts(*DB)) {
        if (!AccountPasses(A.ID)) continue;
        for (const TGlobalSearchFolder& F : A.Folders) {
            if (F.IsDeletedItems && !InclDeletedCB->isChecked()) continue;
            // Gmail's folder of this name shows the messages of the other folders again, so
            // searching it would list them twice.
            if (F.Name == QLatin1String("All Mail")) continue;
            if (!FolderPasses(F)) continue;
            if (A.InProtocol == 1 && !F.IsTemplates && ServerPage)
                Mail->SearchOnServer(A.ID, F.ID, FCriteria, [Self](const QString& IDs) {
                    if (Self) Self->ServerSearchHit(IDs);
                });
            // A replacement changes drafts and templates only, fully loaded ones.
            if (Page == 2 && !F.IsDrafts && !F.IsTemplates) continue;
            for (const TGlobalSearchMessage& Msg : FolderMessagesForRun(*Mail, A, F)) {
                // Header-only copies of server messages are left to the server search.
                if (A.InProtocol != 0 && !Msg.FullLoaded) continue;
                if (Page == 2) {
                    // The cheap checks on the message record come first, so that the full message
                    // is loaded only when it can still match.
                    if (!Msg.FullLoaded || !TimeFilterPasses(Msg.Created, Msg.LastChanged)) continue;
                    if (TVexaItem* Item = Mail->LoadResult(*DB, Msg.ID)) {
                        // Has to come before ReplaceMatches, which recognizes a message by its
                        // place in this set and hands it to ReplaceInMessage.
                        FMailItems.insert(Item);
                        if (ReplaceMatches(*Item, false)) AddResult(Item);
                    }
                } else if (MessageMatches(Msg)) {
                    // The test ran on the light record; the full item is loaded for hits only.
                    if (TVexaItem* Item = Mail->LoadResult(*DB, Msg.ID)) {
                        FMailItems.insert(Item);
                        AddResult(Item);
                    }
                }
                if (!Pump()) return;
            }
        }
    }
}

// Follows the scheme of LoadForRun for one mail folder. The messages it returns are candidates, or
// the whole folder when the index is not used or too many match, and the caller tests each of them
// again.
std::vector<TGlobalSearchMessage> TGlobalSearchFrm::FolderMessagesForRun(TGlobalSearchMail& Mail,
                                                                        const TGlobalSearchAccount& Account,
                                                                        const TGlobalSearchFolder& Folder) {
    TDatabase* DB = MainDatabase();
    if (!UsesTextIndex()) return Mail.FolderMessages(*DB, Folder.ID);
    TGlobalSearchIndex::TSource& Source =
        TGlobalSearchIndex::For(*DB).Source(QStringLiteral("mail/%1").arg(Folder.ID), QByteArray());
    const QByteArray Digest = Mail.FolderDigest(*DB, Folder.ID);
    // A folder without a digest never counts as unchanged, so its stamps are fetched on each run.
    const bool Same = !Digest.isEmpty() && Source.Digest == Digest;
    if (!Same) {
        Source.Digest.clear();
        // Without stamps the folder is read whole and tested directly. The digest stays cleared,
        // so the next run tries again.
        if (!Mail.FolderStamps(*DB, Folder.ID, Source.Rows)) return Mail.FolderMessages(*DB, Folder.ID);
    }
    const std::vector<TGlobalSearchStamp>& Rows = Source.Rows;
    const std::vector<qint64> Stale = Same ? std::vector<qint64>() : TGlobalSearchIndex::Refresh(Source, Rows);
    if (!Stale.empty()) {
        QHash<qint64, quint64> StampOf;
        for (const TGlobalSearchStamp& R : Rows) StampOf.insert(R.ID, R.Stamp);
        // The same quarter rule as in LoadForRun: above it the folder is read whole, otherwise
        // only the stale messages are.
        const std::vector<TGlobalSearchMessage> Made =
            qsizetype(Stale.size()) * 4 > qsizetype(Rows.size())
                ? Mail.FolderMessages(*DB, Folder.ID)
                : Mail.Messages(*DB, QList<qint64>(Stale.begin(), Stale.end()));
        for (const TGlobalSearchMessage& M : Made) {
            const auto It = StampOf.constFind(M.ID);
            // The flag 1 marks a message that is not fully loaded, so the pick below can pass over
            // it without reading the message.
            if (It != StampOf.cend()) TGlobalSearchIndex::Put(Source, M.ID, *It, IndexText(M), M.FullLoaded ? 0 : 1);
        }
    }
    if (!Stale.empty()) TGlobalSearchIndex::Pack(Source);
    Source.Digest = Digest;
    if (qsizetype(Stale.size()) * 4 > qsizetype(Rows.size())) ReleaseFreedMemory();
    // Header-only copies of server messages are never tested here.
    const QByteArray Pattern = TGlobalSearchIndex::Pattern(FSearchForCBText);
    QList<qint64> Picked;
    for (const TGlobalSearchStamp& R : Rows) {
        const auto It = Source.Entries.constFind(R.ID);
        // The flag counts only for accounts with a protocol other than 0, in line with the test in
        // SearchMail.
        if (It != Source.Entries.cend() && (Account.InProtocol == 0 || It->Flags == 0) &&
            TGlobalSearchIndex::Holds(Source, *It, Pattern))
            Picked << R.ID;
    }
    if (Picked.size() > IndexMaxLoaded) return Mail.FolderMessages(*DB, Folder.ID);
    return Mail.Messages(*DB, Picked);
}

void TGlobalSearchFrm::ServerSearchHit(const QString& IDs) {
    TGlobalSearchMail* Mail = GlobalSearchMail();
    TDatabase* DB = MainDatabase();
    // An answer can arrive when the mail part or the database is gone; it is dropped then.
    if (IDs.isEmpty() || !Mail || !DB) return;
    // Answers that come in while the window's messages run below are taken
    // after this one, against the rows listed by then.
    if (FInServerHit) {
        FPendingHits << IDs;
        return;
    }
    FInServerHit = true;
    // Keeps a message from being listed twice when the local search or an earlier answer has found
    // it already.
    QSet<qint64> Listed;
    for (TVexaItem* I : FResults->Items()) Listed.insert(I->idItem());
    bool Added = false, Stopped = false;
    QStringList Answers{IDs};
    while (!Answers.isEmpty() && !Stopped) {
        for (const QString& S : Answers.takeFirst().split(u',', Qt::SkipEmptyParts)) {
            // A part that is not a number converts to 0 and is skipped with the other ids that are
            // not positive.
            const qint64 ID = S.trimmed().toLongLong();
            if (ID <= 0 || Listed.contains(ID)) continue;
            TVexaItem* Item = Mail->LoadResult(*DB, ID);
            if (!Item) continue;
            // Noted before the time filter, so a message the filter turns down is not loaded again
            // when another answer names it.
            Listed.insert(ID);
            FMailItems.insert(Item);
            if (!TimeFilterPasses(Item->Created(), Item->LastChanged())) continue;
            AddResult(Item);
            Added = true;
            // While the run goes on the window answers between rows and Stop
            // ends the taking; an answer that comes after the run ended (its
            // search finished as the run did) is taken whole: Stop is no
            // longer there to be pressed, and a half-taken answer would lose
            // the server's other hits.
            if (FSearching && !Pump()) {
                Stopped = true;
                break;
            }
        }
        // Takes over the answers that arrived during Pump; the loop goes on until none is left.
        // After a stop they are dropped with the rest.
        Answers << FPendingHits;
        FPendingHits.clear();
    }
    FInServerHit = false;
    // Sorted once after all answers, and only if a row came in, since AddResult puts new rows at
    // the end.
    if (Added) FResults->Sort();
}

bool TGlobalSearchFrm::MessageMatches(const TGlobalSearchMessage& M) {
    if (!TimeFilterPasses(M.Created, M.LastChanged)) return false;
    const int Page = SearchPC->currentIndex();
    if (Page == 1) {
        // Without condition rows the message matches. Otherwise the last row tested decides: with
        // "all" the loop ends at the first that fails, with "any" at the first that holds.
        bool Result = true;
        const bool All = MatchAllRB->isChecked();
        for (const QFrame* R : FRows) {
            Result = MessageConditionHolds(M, R);
            if (All && !Result) break;
            if (!All && Result) break;
        }
        return Result;
    }
    if (Page == 2) return false; // message replacement comes with the mail part's editing
    if (FSearchForCBText.isEmpty()) return true;
    const QString Title = QStringList{M.FromFull, M.RecipientFull, M.Subject, M.CC, M.BCC}.join(u'|');
    // Each tag is tested by itself, so a search text cannot match across the comma between two
    // tags.
    const auto tags = [&] {
        for (const QString& T : TagList(M.Tags))
            if (MatchPos(FSearchForCBText, T) > 0) return true;
        return false;
    };
    switch (SearchInCB->currentIndex()) {
    case 0: return MatchPos(FSearchForCBText, Title) > 0 || tags() || MatchPos(FSearchForCBText, M.BodyText) > 0;
    case 1: return MatchPos(FSearchForCBText, Title) > 0;
    case 2: return MatchPos(FSearchForCBText, M.BodyText) > 0;
    case 3: return tags();
    case 4: return MatchPos(FSearchForCBText, M.AttachmentNames) > 0;
    default: return false;
    }
}

// Tests one condition row against the message record. Field numbers of several modules lead to the
// same value, as 706 and 1002 both do to the subject; a number not handled here answers false.
bool TGlobalSearchFrm::MessageConditionHolds(const TGlobalSearchMessage& M, const QFrame* Row) {
    const int F = RowField(Row);
    const int Op = RowOperator(Row);
    const QString V = ValueText(Row);
    const auto text = [&](const QString& T) { return TestText(T, Op, V, IsTwoOps(Row, FHasIMAPAccount)); };
    const auto attachments = [&] {
        const QStringList Names = M.AttachmentNames.split(u'\n', Qt::SkipEmptyParts);
        // Operators 0 and 1 ask whether there are attachments at all; the others compare the names
        // and are joined by CombineResult.
        if (Op == 0) return !Names.isEmpty();
        if (Op == 1) return Names.isEmpty();
        return CombineResult(Op, Names, [&](const QString& N) { return TestText(N, Op, V); });
    };
    switch (F) {
    case 706:
    case 1002: return text(M.Subject);
    case 704: return text(M.FromFull);
    case 705: return text(M.RecipientFull);
    case 750: return text(M.CC);
    case 751: return text(M.BCC);
    case 799:
    case 1007: return text(M.BodyText);
    case 713:
    case 1010:
    case 95:
    case 218:
    case 320:
    case 510:
    case 895: return text(M.Tags);
    case 798: return CombineResult(Op, {M.RecipientFull, M.CC, M.BCC}, text);
    case 700:
        return CombineResult(Op,
                             {M.Tags, M.Subject, M.BodyText, M.FromFull, M.RecipientFull, M.CC, M.BCC,
                              PriorityName(M.Priority), QString::number(M.Size), M.AttachmentNames,
                              DateText(M.Received), M.CategoryName},
                             text);
    case 701: return TestPriority(M.Priority, Op, ValuePos(Row), true);
    case 703: {
        const int P = ValuePos(Row);
        // The positions are replied, forwarded, read and unread; anything past 2 counts as unread.
        const bool Holds = P == 0 ? M.Replied : P == 1 ? M.Forwarded : P == 2 ? !M.Unread : M.Unread;
        return TestIs(Holds, Op);
    }
    case 709: {
        auto* S = qobject_cast<QSpinBox*>(ValueOf(Row));
        return TestSize(M.Size, Op, S ? S->value() : 0);
    }
    case 714: {
        auto* C = qobject_cast<QComboBox*>(ValueOf(Row));
        // An entry without a category object counts as id 0, so it compares equal with messages
        // that have no category.
        auto* Cat = C ? C->currentData(ComboObjectRole).value<TCategory*>() : nullptr;
        return TestIs(M.idCategory == (Cat ? Cat->idCategory() : 0), Op);
    }
    case 707: return TestDate(M.Received, Op, ValueDate(Row));
    case 1003: return TestDate(M.Created, Op, ValueDate(Row));
    case 1008: return TestDate(M.LastChanged, Op, ValueDate(Row));
    case 711:
    // Account and folder rows were settled by AccountPasses and FolderPasses before the message
    // was read, so they hold here.
    case 790: return true;
    case 92:
    case 209:
    case 309:
    case 509:
    case 606:
    case 702:
    case 1006: return attachments();
    default: return false;
    }
}

// --- Item tests --------------------------------------------------------------------

bool TGlobalSearchFrm::ItemMatches(TVexaItem& Item, bool Replace) {
    // The time filter applies on all three pages and comes first, as it needs no texts to be
    // loaded.
    if (!TimeFilterPasses(Item.Created(), Item.LastChanged())) return false;
    const int Page = SearchPC->currentIndex();
    if (Page == 1) {
        // Starts as true, so an item matches when there is no condition row.
        bool Result = true;
        const bool All = MatchAllRB->isChecked();
        for (const QFrame* R : FRows) {
            Result = ConditionHolds(Item, R);
            if (All && !Result) break;
            if (!All && Result) break;
        }
        return Result;
    }
    if (Page == 2) return ReplaceMatches(Item, Replace);
    if (FSearchForCBText.isEmpty()) return true;
    return GeneralMatches(Item);
}

// Serves both the index entries and the tests, so a change here changes what the index holds.
// Entries made earlier keep the old texts until their item's stamp or the list's signature
// changes.
QStringList TGlobalSearchFrm::BodyTexts(TVexaItem& Item) {
    switch (Item.ItemType()) {
    case itContact:
    case itContGroup: return {Item.GetFullText()};
    case itNote: return PageTexts(static_cast<TNote&>(Item));
    case itTask: return {static_cast<TTask&>(Item).Text()};
    case itToDo: {
        auto& T = static_cast<TToDo&>(Item);
        return QStringList{T.Text()} + TaskFieldValues(T);
    }
    case itPassEntry: return PassFieldValues(static_cast<TPassEntry&>(Item));
    default: return {};
    }
}

bool TGlobalSearchFrm::GeneralMatches(TVexaItem& Item) {
    const QString& T = FSearchForCBText;
    const auto title = [&] { return MatchPos(T, Item.Subject()) > 0; };
    const auto tags = [&] {
        for (const QString& Tag : TagList(Item.GetTags()))
            if (MatchPos(T, Tag) > 0) return true;
        return false;
    };
    // Notes are read page by page here instead of through BodyTexts, because the hit's page has to
    // be remembered.
    const auto body = [&] {
        if (Item.ItemType() == itNote) {
            auto& N = static_cast<TNote&>(Item);
            if (N.Tabs().Count() == 0) N.LoadTabs(false);
            for (qsizetype i = 0; i < N.Tabs().Count(); ++i)
                if (MatchPos(T, N.Tabs()[i]->Text()) > 0) {
                    // Go to item opens the page of the hit.
                    N.SetSelectedTab(N.Tabs()[i]->idItem());
                    return true;
                }
            return false;
        }
        for (const QString& S : BodyTexts(Item))
            if (MatchPos(T, S) > 0) return true;
        return false;
    };
    switch (SearchInCB->currentIndex()) {
    // The chain ends at the first hit: when the title or a tag matches, a note's pages are not
    // read and its selected page stays as it was.
    case 0: return title() || tags() || body();
    case 1: return title();
    case 2: return body();
    case 3: return tags();
    case 4: return MatchPos(T, Item.GetAttachmentNames()) > 0;
    default: return false;
    }
}

// With Replace false it only tests; with true the same walk also writes the new texts through the
// setters. No save call is made here.
bool TGlobalSearchFrm::ReplaceMatches(TVexaItem& Item, bool Replace) {
    if (FMailItems.contains(&Item)) return ReplaceInMessage(Item, Replace);
    // An item that may not be changed is no hit, so it is not offered for replacement either.
    if (Item.GetStatusReadOnly()) return false;
    const int In = SearchInCB->currentIndex();
    const QString& T = FSearchForCBText;
    bool Hit = false;
    // Stored rich text is tested and replaced outside its markup only.
    const auto html = [&](const QString& HTML, const std::function<void(const QString&)>& Set) {
        // Only the visible text counts: a search for "span" does not hit a body that has the word
        // just in its tags.
        if (MatchPos(T, HTMLVisibleText(HTML)) == 0) return false;
        if (Replace) Set(ReplaceInHTMLText(HTML, T, FReplaceTo, ReplaceFlags()));
        return true;
    };
    const auto plain = [&](const QString& S, const std::function<void(const QString&)>& Set) {
        if (MatchPos(T, S) == 0) return false;
        if (Replace) Set(ReplaceText(S, T, FReplaceTo, ReplaceFlags()));
        return true;
    };
    // Position 0 takes title and body, 1 the title, 2 the body; at any other position nothing is
    // hit.
    const bool TitleToo = (In == 0 || In == 1);
    const bool BodyToo = (In == 0 || In == 2);
    switch (Item.ItemType()) {
    case itTask:
    case itToDo: {
        auto& B = static_cast<TBaseTask&>(Item);
        // The |= calls each step even after a hit, which is needed because every call may have its
        // own text to replace.
        if (TitleToo) Hit |= html(B.TitleHTML(), [&](const QString& S) { B.SetTitleHTML(S); });
        if (BodyToo) {
            Hit |= html(B.TextHTML(), [&](const QString& S) { B.SetTextHTML(S); });
            if (Item.ItemType() == itToDo)
                for (qsizetype i = 0; i < static_cast<TBaseTaskList&>(B.List()).Fields().EnabledCount(); ++i)
                        Hit |= plain(B.GetField(i), [&](const QString& S) { B.SetField(i, S); });
        }
        break;
    }
    case itNote: {
        auto& N = static_cast<TNote&>(Item);
        if (TitleToo) Hit |= html(N.TitleHTML(), [&](const QString& S) { N.SetTitleHTML(S); });
        if (BodyToo) {
            // A replacement needs the pages' rich text.
            if (Replace)
                N.LoadTabs(true);
            else if (N.Tabs().Count() == 0)
                N.LoadTabs(false);
            for (qsizetype i = 0; i < N.Tabs().Count(); ++i) {
                TNoteTab* P = N.Tabs()[i];
                Hit |= plain(P->Name(), [&](const QString& S) { P->SetName(S); });
                // Whether the page is a hit is decided by its plain text alone; the rich text
                // comes into play only when replacing.
                if (MatchPos(T, P->Text()) > 0) {
                    Hit = true;
                    if (Replace) ReplaceInNotePage(*P, T, FReplaceTo, ReplaceFlags());
                }
            }
        }
        break;
    }
    case itContact:
    case itContGroup: {
        auto& C = static_cast<TContact&>(Item);
        // Only for position 1. At position 0 the loop over the enabled fields below is used
        // instead, so a text is not replaced twice.
        if (In == 1) {
            const QList<qint32> Names = Item.ItemType() == itContGroup ? QList<qint32>{80} : QList<qint32>{1, 2};
            for (const qint32 ID : Names) Hit |= plain(C.GetFieldByID(ID), [&](const QString& S) { C.SetFieldByID(ID, S); });
        }
        if (BodyToo) {
            TContactFieldList& Defs = static_cast<TContactList&>(C.List()).Fields();
            for (qsizetype i = 0; i < Defs.EnabledCount(); ++i) {
                const qint32 ID = Defs.Get(i)->idField();
                // Field 99 holds rich text and is handled after the loop, outside its markup.
                if (ID == 99) continue;
                Hit |= plain(C.GetFieldByID(ID), [&](const QString& S) { C.SetFieldByID(ID, S); });
            }
            Hit |= html(C.GetNotesHTML(), [&](const QString& S) { C.SetFieldByIDHTML(99, S); });
        }
        break;
    }
    case itPassEntry: {
        auto& P = static_cast<TPassEntry&>(Item);
        if (In == 1) Hit |= plain(P.GetFieldByID(801), [&](const QString& S) { P.SetFieldByID(801, S); });
        if (BodyToo) {
            TPassEntryFieldList& Defs = P.Fields();
            for (qsizetype i = 0; i < Defs.EnabledCount(); ++i) {
                const qint32 ID = Defs.Get(i)->idField();
                // Fields 803 and 804 are neither tested nor changed by a replacement. Field 899 is
                // rich text and follows below.
                if (ID == 803 || ID == 804 || ID == 899) continue;
                Hit |= plain(P.GetFieldByID(ID), [&](const QString& S) { P.SetFieldByID(ID, S); });
            }
            Hit |= html(P.GetFieldByIDHTML(899), [&](const QString& S) { P.SetFieldByIDHTML(899, S); });
        }
        break;
    }
    default: break;
    }
    return Hit;
}

// Tests one condition row: first the fields shared by several kinds, then those of the item's own
// kind. A field of another kind answers false, so with "all" such a row keeps the item out of the
// results.
bool TGlobalSearchFrm::ConditionHolds(TVexaItem& Item, const QFrame* Row) {
    const int F = RowField(Row);
    const int Op = RowOperator(Row);
    const QString V = ValueText(Row);
    const TItemType K = Item.ItemType();
    const auto text = [&](const QString& T) { return TestText(T, Op, V, IsTwoOps(Row, FHasIMAPAccount)); };
    const auto combine = [&](const QStringList& L) { return CombineResult(Op, L, text); };
    // Position 0 means yes and any other position no.
    const auto yesNo = [&](bool Holds) { return ValuePos(Row) == 0 ? Holds : !Holds; };
    const auto attachments = [&] {
        const QStringList Names = AttachmentNameList(Item);
        if (Op == 0) return !Names.isEmpty();
        if (Op == 1) return Names.isEmpty();
        return CombineResult(Op, Names, [&](const QString& N) { return TestText(N, Op, V); });
    };
    const auto category = [&](qint32 id) {
        auto* C = qobject_cast<QComboBox*>(ValueOf(Row));
        auto* Cat = C ? C->currentData(ComboObjectRole).value<TCategory*>() : nullptr;
        return TestIs(id == (Cat ? Cat->idCategory() : 0), Op);
    };
    const auto status = [&] {
        const TItemStatus S = Item.GetStatus();
        // A custom status matches none of the listed ones, so only operator 1 holds for it.
        if (S == isCustom) return Op == 1;
        return TestIs(int(S) == ValuePos(Row), Op);
    };
    const bool Task = K == itTask;
    const bool ToDo = K == itToDo;
    const bool Contact = K == itContact;
    const bool Group = K == itContGroup;

    if (In(F, {92, 209, 309, 509, 606, 702, 1006})) return attachments();
    if (In(F, {95, 218, 320, 510, 713, 895, 1010})) return text(Item.GetTags());
    if (In(F, {206, 306, 706, 1002})) return text(Item.Subject());
    if (In(F, {398, 598})) return text(Item.GetPath());
    if (F == 1003) return TestDate(Item.Created(), Op, ValueDate(Row));
    if (F == 1008) return TestDate(Item.LastChanged(), Op, ValueDate(Row));
    if (F == 1007) {
        // For these kinds it is enough that one of the texts passes, whatever the operator; notes
        // go through CombineResult, and the other kinds have a single text.
        if (K == itToDo || K == itPassEntry) {
            for (const QString& S : BodyTexts(Item))
                if (text(S)) return true;
            return false;
        }
        if (K == itNote) return combine(PageTexts(static_cast<TNote&>(Item)));
        const QStringList B = BodyTexts(Item);
        return B.isEmpty() ? false : text(B.front());
    }
    // Account and folder rows belong to mail, so they never hold for the items of the lists.
    if (F == 711 || F == 790) return false;

    if (Contact || Group) {
        auto& C = static_cast<TContact&>(Item);
        switch (F) {
        case 1:
        case 80: {
            // Field 80 is for groups only, while field 1 takes contacts and groups alike.
            if (F == 80 && !Group) return false;
            QStringList L = ContactFieldValues(C);
            L << Item.GetTags() << StatusName(Item);
            L += AttachmentNameList(Item);
            return combine(L);
        }
        case 2:
        case 3: return Contact && combine(ContactFieldValues(C));
        case 90: return text(C.GetGroupNames());
        case 98: return yesNo(C.HasPicture());
        default: break;
        }
        // Numbers above 10000 stand for a field id plus 10000: 10025 is the field 25.
        if (F > 10000 && Contact && FContactFields) {
            TContactField* Def = FContactFields->FindField(F - 10000);
            if (!Def) return false;
            const QString Value = C.GetFieldByID(F - 10000);
            switch (Def->GetFieldType()) {
            case ftDate: {
                QDate D = QDate::fromString(Value, Qt::ISODate);
                if (!D.isValid()) return TestDate(TDateTime(), Op, ValueDate(Row));
                // The year 1900 is taken as a date without a year and gets the year of the
                // condition: 1900-05-14 against 2024-05-20 is compared as 2024-05-14.
                if (D.year() == 1900) D.setDate(ValueDate(Row).ToQDate().year(), D.month(), D.day());
                return TestDate(TDateTime::FromQDate(D), Op, ValueDate(Row));
            }
            case ftComboBox:
            case ftYesNo: return TestIs(Value == V, Op);
            // Any stored value counts as checked, an empty one as unchecked.
            case ftCheckBox: return yesNo(!Value.isEmpty());
            case ftCheckList: return false;
            default: return text(Value);
            }
        }
        return false;
    }
    if (Task || ToDo) {
        auto& B = static_cast<TBaseTask&>(Item);
        // Events and to-dos share the cases below by their distance from the base: 204 and 304
        // both give 4, the start time. A number from the other kind's range is turned away first.
        const int Base = Task ? 200 : 300;
        if (F > 10000) return ToDo && text(B.GetFieldByID(F - 10000));
        if (F < Base || F > Base + 99) return false;
        switch (F - Base) {
        case 0: {
            QStringList L{Item.Subject(), B.Location(), DateText(B.StartTime())};
            // The end of an all-day event is the midnight after its last day, so one day is taken
            // off: an end of 12 March is searched as 11 March.
            if (Task)
                L << (B.AllDay() ? DateToStr(TDateTime(B.EndTime() - 1)) : DateText(B.EndTime()));
            else
                L << DateText(static_cast<TToDo&>(B).GetDueDate());
            L << StatusName(Item) << PriorityName(B.Priority()) << CategoryName(B) << B.Text();
            if (ToDo) {
                L << static_cast<TToDo&>(B).GetAssignedNames();
                L += TaskFieldValues(B);
            }
            L << Item.GetTags();
            if (Task && B.Calendar()) L << B.Calendar()->GetName();
            if (ToDo) L << Item.GetPath();
            L += AttachmentNameList(Item);
            return combine(L);
        }
        case 2: return TestPriority(B.Priority(), Op, ValuePos(Row), false);
        case 3: return category(B.Category().idCategory());
        case 4: return TestDate(B.StartTime(), Op, ValueDate(Row));
        case 5:
            return TestDate(Task ? B.EndTime() : static_cast<TToDo&>(B).GetDueDate(), Op, ValueDate(Row));
        case 7: return TestCompletion(B.Completion(), Op, ValuePos(Row));
        case 10: return status();
        case 11: return text(B.Location());
        case 16: return yesNo(double(B.Reminder().Time()) != 0);
        case 17: return yesNo(Task ? static_cast<TTask&>(B).Repeating() == 1 : static_cast<TToDo&>(B).IsRepeating());
        case 18: return ToDo && text(static_cast<TToDo&>(B).GetAssignedNames());
        case 19:
            // An event's calendar, a to-do's list as the to-do view names it.
            if (Task) return B.Calendar() && text(B.Calendar()->GetName());
            // The to-do view is made on first need, since it knows how a list is named; if there
            // is still none, the condition does not hold.
            if (!FToDosView) CreateResultViews();
            return FToDosView && text(FToDosView->GetFieldText(Item, 319, false));
        case 81: return Task && yesNo(B.AllDay());
        case 82: return Task && yesNo(static_cast<TTask&>(B).Exclusive());
        case 99: return text(B.Text());
        default: return false;
        }
    }
    if (K == itNote) {
        auto& N = static_cast<TNote&>(Item);
        switch (F) {
        case 500: {
            QStringList L{Item.Subject()};
            L += PageTexts(N);
            L << StatusName(Item);
            // The page names can be read directly, because PageTexts above has loaded the pages.
            for (qsizetype i = 0; i < N.Tabs().Count(); ++i) L << N.Tabs()[i]->Name();
            if (TVexaItem* Tree = FNoteTrees ? FNoteTrees->FindItem(N.idTree()) : nullptr)
                L << static_cast<TTreeInfo*>(Tree)->GetName();
            L << Item.GetTags() << Item.GetPath();
            L += AttachmentNameList(Item);
            return combine(L);
        }
        case 506: return text(Item.Subject());
        case 599: return combine(PageTexts(N));
        default: return false;
        }
    }
    if (K == itPassEntry) {
        auto& P = static_cast<TPassEntry&>(Item);
        if (F == 600) {
            QStringList L{Item.GetTags()};
            L += PassFieldValues(P);
            L << StatusName(Item);
            L += AttachmentNameList(Item);
            return combine(L);
        }
        // The field numbers lie 200 below the stored ids: 601 reads field 801 and 699 reads 899.
        if ((F >= 601 && F <= 605) || F == 699) return text(P.GetFieldByID(F + 200));
        if (F == 890) return text(P.GetGroupNames());
        if (F > 10000) return text(P.GetFieldByID(F - 10000));
        return false;
    }
    return false;
}

// Works on copies of subject and body that EditableTexts fills in; when it returns false the
// message is no hit.
bool TGlobalSearchFrm::ReplaceInMessage(TVexaItem& Item, bool Replace) {
    TGlobalSearchMail* Mail = GlobalSearchMail();
    QString Subject, Body;
    bool IsHTML = false;
    if (!Mail || !Mail->EditableTexts(Item, Subject, Body, IsHTML)) return false;
    const int In = SearchInCB->currentIndex();
    const QString& T = FSearchForCBText;
    bool Hit = false;
    if ((In == 0 || In == 1) && MatchPos(T, Subject) > 0) {
        Hit = true;
        if (Replace) Subject = ReplaceText(Subject, T, FReplaceTo, ReplaceFlags());
    }
    if (In == 0 || In == 2) {
        // An HTML body is tested by its visible text, and the replacement below likewise leaves
        // the markup alone.
        const bool Found = MatchPos(T, IsHTML ? HTMLVisibleText(Body) : Body) > 0;
        if (Found && Replace)
            Body = IsHTML ? ReplaceInHTMLText(Body, T, FReplaceTo, ReplaceFlags())
                          : ReplaceText(Body, T, FReplaceTo, ReplaceFlags());
        Hit |= Found;
    }
    // Subject and body go back in one call after both were worked on, and only when something was
    // found. FMailAffected records that a message was changed.
    if (Hit && Replace) {
        Mail->SetEditableTexts(Item, Subject, Body);
        FMailAffected = true;
    }
    return Hit;
}
