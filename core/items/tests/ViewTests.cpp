// Views without a database: sort levels, column strings, the shared
// comparison, the in-place sort and the tree order of hierarchies.
#include "core/db/DB.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/items/View.h"
#include "core/platform/VexaError.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <random>

namespace {

class ViewTestList;

// An item whose data is written straight into the protected fields. No setter runs, so nothing is
// announced and no stamp is taken from the clock: the created and changed values are exactly those
// the test gives.
class ViewTestItem : public TVexaItem {
public:
    ViewTestItem(TVexaItemList& List, qint64 ID, qint64 Parent, const QString& Title, qint32 Index,
                 double Created, double Changed)
        : TVexaItem(List, TForLoading{}) {
        FidItem = ID;
        FidParent = Parent;
        FSubject = Title;
        FIndex = Index;
        FCreated = TDateTime(Created);
        FLastChanged = TDateTime(Changed);
    }
    QString GetFullText() override { return FSubject; }
    void LoadFromSQL(TSQL&) override {}
    void Store(bool) override {}
    // The note tree this row belongs to. The comparison doesn't know this member; it gets the
    // value through the function passed to SetTreeItemNoteTreeReader.
    qint64 Tree = 0;
};

class ViewTestList : public TVexaItemList {
public:
    ViewTestList(TDB& DB, TItemType Kind) : TVexaItemList(DB, Kind) {}
    void LoadFromSQL(TSQL&) override {}
    // The list owns the new item through the unique_ptr and the returned pointer is only borrowed.
    // Both stamps default to 1, so rows put without them tie on time. The cast holds because the
    // tests fill this list through Put alone.
    ViewTestItem* Put(qint64 ID, qint64 Parent, const QString& Title, qint32 Index = 0, double Created = 1,
                      double Changed = 1) {
        return static_cast<ViewTestItem*>(
            Add(std::make_unique<ViewTestItem>(*this, ID, Parent, Title, Index, Created, Changed)));
    }
    ViewTestItem* At(qsizetype i) const { return static_cast<ViewTestItem*>(Get(i)); }
};

// A flat view over the test list: field 1 title, field 2 manual order.
class ViewTestView : public TView {
public:
    ViewTestView(TDB& DB, ViewTestList& List) : TView(DB, 77), FList(&List) {}
    QString GetFieldName(qint32 idField) override { return QStringLiteral("F%1").arg(idField); }
    TVexaItemList* GetDataList() override { return FList; }
    QString GetFieldText(TVexaItem& Item, qint32 idField, bool) override {
        return idField == 1 ? Item.Subject() : QString();
    }
    // Counts the calls and those that compare an entry with itself, then leaves the levels to
    // CompareBySortFields. The lambda gets the field without its sign and compares upwards;
    // turning the result round for a level such as -1 is done by the base. The list {2} settles
    // ties by manual order.
    int CompareItem(TVexaItem* A, TVexaItem* B) override {
        ++Comparisons;
        if (A == B) ++SelfComparisons;
        return CompareBySortFields(*A, *B,
                                   [](TVexaItem& x, TVexaItem& y, qint32 f) {
                                       return f == 1 ? CompareTexts(x.Subject(), y.Subject())
                                                     : CompareNumbers(x.Index(), y.Index());
                                   },
                                   {2});
    }
    // Sets the default sort field to 5, a number the view has no column for, so a fallback to it
    // is easy to tell from a chosen level.
    void Mark() { SetDefSortField(5); }
    int Comparisons = 0;
    int SelfComparisons = 0;

private:
    // Borrowed: the list has to outlive the view, so the tests declare it first.
    ViewTestList* FList;
};

class ViewUnitTest : public ::testing::Test {
protected:
    QStringList Titles(const ViewTestList& list) {
        QStringList t;
        for (qsizetype i = 0; i < list.Count(); ++i)
            t << list.Get(i)->Subject();
        return t;
    }
    TDB DB;
};

} // namespace

TEST_F(ViewUnitTest, sortLevelsFlipInPlaceAndTheSortFieldFallsBackToTheDefault) {
    ViewTestList list(DB, itContGroup);
    ViewTestView view(DB, list);
    view.Mark();
    // Each case adds one level to a given list. A field already there changes its sign where it
    // stands (-7 becomes 7, 5 becomes -5), and a new one goes to the end. A level never appears
    // twice under both signs.
    struct Case {
        QStringList before;
        qint32 add;
        QStringList after;
    } cases[] = {
        {{"5", "-7"}, 7, {"5", "7"}},
        {{"5", "7"}, 9, {"5", "7", "9"}},
        {{"5", "7"}, -5, {"-5", "7"}},
        {{}, 3, {"3"}},
    };
    for (const Case& c : cases) {
        view.SetSortFields(c.before);
        // Clears the mark left by the line above, so that the later check sees what AddSortFiled
        // did.
        view.SetModified(false);
        view.AddSortFiled(c.add);
        EXPECT_EQ(view.SortFields(), c.after) << c.before.join(',').toStdString() << " + " << c.add;
        EXPECT_TRUE(view.Modified());
    }
    view.SetSortField(8);
    EXPECT_EQ(view.SortFields(), QStringList{"8"});
    view.SetSortField(5);
    EXPECT_TRUE(view.SortFields().isEmpty()) << "the default empties the levels";
    EXPECT_EQ(view.SortField(), 5);
    view.SetSortFields({"abc"});
    EXPECT_EQ(view.SortField(), 5) << "a level that is no number reads as the default";
    // With one column, position 0 is the only valid one. Positions on either side of it give 0,
    // not an error.
    view.Fields().AddNew()->SetidField(4);
    EXPECT_EQ(view.GetFieldID(0), 4);
    EXPECT_EQ(view.GetFieldID(-1), 0);
    EXPECT_EQ(view.GetFieldID(1), 0);
}

TEST_F(ViewUnitTest, columnStringsGiveKnownFieldsConsecutivePositions) {
    ViewTestList list(DB, itContGroup);
    ViewTestView view(DB, list);
    // The columns start with width 50, position 9 and no modified mark, values the string below
    // never sets, so whatever it leaves alone can be recognised.
    for (qint32 id : {1, 2, 3}) {
        TField* f = view.Fields().AddNew();
        f->SetidField(id);
        f->SetWidth(50);
        f->SetIndex(9);
        f->SetModified(false);
    }
    // Each entry is an identifier and a width, and the order of the entries gives the positions. A
    // minus sign hides the column and its absolute value is still the width: 1=-80 is hidden and
    // 80 wide. The unknown 42 is skipped without using up a position, so field 1 gets 1 and not 2.
    view.Fields().LoadFromStr(QStringLiteral("3=100,42=7,1=-80"));
    const TField& f3 = *view.Fields().FindField(3);
    const TField& f1 = *view.Fields().FindField(1);
    const TField& f2 = *view.Fields().FindField(2);
    EXPECT_EQ(f3.Index(), 0);
    EXPECT_TRUE(f3.Visible());
    EXPECT_EQ(f3.Width(), 100);
    EXPECT_EQ(f1.Index(), 1) << "the unknown id takes no position";
    EXPECT_FALSE(f1.Visible());
    EXPECT_EQ(f1.Width(), 80);
    EXPECT_EQ(f2.Index(), 9) << "a column not named keeps its values";
    EXPECT_FALSE(f2.Modified());
    EXPECT_TRUE(f1.Modified());

    // Two of the strings begin with a good entry, 3=100, before the bad one. The width of field 3
    // must still be 30 afterwards, so the whole string has to be checked before the first column
    // is touched.
    for (const char* bad : {"3=100,x=5", "3=100,2=wide", "3"}) {
        view.Fields().LoadFromStr(QStringLiteral("1=10,2=20,3=30"));
        EXPECT_THROW(view.Fields().LoadFromStr(QString::fromLatin1(bad)), EConvertError) << bad;
        EXPECT_EQ(view.Fields().FindField(3)->Width(), 30) << bad << ": nothing changed before the error";
    }
    EXPECT_EQ(view.Fields().IndexOfField(QStringLiteral("F2")), 1);
    // A name of its own takes the place of the view's caption, so the column is no longer found as
    // F2.
    view.Fields().Get(1)->SetName(QStringLiteral("Mine"));
    EXPECT_EQ(view.Fields().IndexOfField(QStringLiteral("Mine")), 1);
    EXPECT_EQ(view.Fields().IndexOfField(QStringLiteral("F2")), -1);
}

TEST_F(ViewUnitTest, theQuickSortOrdersInPlaceWithoutComparingThePivotWithItself) {
    ViewTestList list(DB, itContGroup);
    // Natural order puts "item 9" before "item 10", and ignoring case puts Q between k and z. The
    // two b's tie on the title and are settled by the manual order.
    const QStringList titles = {"k", "b", "item 10", "a", "item 9", "z", "b", "c", "Q"};
    for (qsizetype i = 0; i < titles.size(); ++i)
        list.Put(100 + i, 0, titles[i], qint32(titles.size() - i));
    ViewTestView view(DB, list);
    view.SetSortFields({"1"});
    // Entry 100, at the front before the sort. Finding the same pointer by its identifier
    // afterwards shows that the sort moved the entries and kept the list's index in step.
    TVexaItem* first = list.Get(0);
    view.Sort();
    EXPECT_EQ(Titles(list), (QStringList{"a", "b", "b", "c", "item 9", "item 10", "k", "Q", "z"}));
    EXPECT_EQ(view.SelfComparisons, 0);
    EXPECT_EQ(list.FindItem(100), first) << "the identifier index follows the entries";
    view.SetSortFields({"-1"});
    view.Sort();
    EXPECT_EQ(Titles(list).first(), QStringLiteral("z"));
    // The list is in descending order at this point, so sorting by the good first level would move
    // rows at once. Unchanged titles therefore prove that all levels are checked beforehand.
    view.SetSortFields({"1", "oops"});
    const QStringList before = Titles(list);
    EXPECT_THROW(view.Sort(), EConvertError);
    EXPECT_EQ(Titles(list), before) << "a bad level raises before anything moves";
}

TEST_F(ViewUnitTest, hideEmptyFieldsHidesColumnsWithoutText) {
    ViewTestList list(DB, itContGroup);
    ViewTestView view(DB, list);
    for (qint32 id : {1, 2})
        view.Fields().AddNew()->SetidField(id);
    // With no rows, no column has any text, so all of them are hidden. Field 1 is then shown by
    // hand and stays visible once a row has a title, while field 2 has no text in this view and is
    // hidden again.
    view.HideEmptyFields();
    EXPECT_FALSE(view.Fields().Get(0)->Visible()) << "an empty list hides every column";
    view.Fields().Get(0)->SetVisible(true);
    list.Put(1, 0, QStringLiteral("x"));
    view.HideEmptyFields();
    EXPECT_TRUE(view.Fields().Get(0)->Visible());
    EXPECT_FALSE(view.Fields().Get(1)->Visible());
}

TEST_F(ViewUnitTest, treeItemsCompareThroughTheirAncestorsByEveryKey) {
    ViewTestList list(DB, itContGroup);
    // Two roots with a child each; stamps chosen so each key gives its own order.
    ViewTestItem* a = list.Put(10, 0, QStringLiteral("Beta"), 2, 5, 10);
    ViewTestItem* b = list.Put(20, 0, QStringLiteral("Alpha"), 1, 6, 11);
    ViewTestItem* a1 = list.Put(11, 10, QStringLiteral("Zulu"), 0, 9, 12);
    // Alpha was created at 6 and Beta at 5, but Beta's child at 9. Key 4 still puts Alpha first,
    // so for this kind an item's own stamp counts and not the latest one below it.
    ViewTestItem* b1 = list.Put(21, 20, QStringLiteral("Aaron"), 0, 1, 13);
    struct Case {
        qint32 key;
        TVexaItem* x;
        TVexaItem* y;
        int sign;
        const char* what;
    } cases[] = {
        {0, a, b, 1, "manual order"},
        {1, a, b, 1, "any other key is manual order"},
        {3, a, b, 1, "titles"},
        {-3, a, b, -1, "titles descending"},
        {4, a, b, 1, "newest created first"},
        {2, a, b, 1, "no primary order: newest change first"},
        {3, a1, b, 1, "a child compares through its parent"},
        {3, a1, b1, 1, "children of different parents follow the parents"},
        {3, a, a1, -1, "the parent before its child"},
        {-3, a, a1, -1, "descending keeps the child under its parent"},
        {3, b1, a, -1, "a child of the first root before the second root"},
    };
    for (const Case& c : cases) {
        // Only the sign of a comparison has a meaning, so it is reduced to 1, 0 or -1. Each pair
        // is also compared the other way round and must give the opposite sign; a sort can't rely
        // on a comparison that doesn't.
        const int r = CompareTreeItemsBy(c.x, c.y, c.key);
        EXPECT_EQ(r > 0 ? 1 : (r < 0 ? -1 : 0), c.sign) << c.what;
        const int back = CompareTreeItemsBy(c.y, c.x, c.key);
        EXPECT_EQ(back > 0 ? 1 : (back < 0 ? -1 : 0), -c.sign) << c.what << " (reversed)";
    }
    EXPECT_EQ(CompareTreeItemsBy(a, nullptr, 3), 0);
    EXPECT_EQ(CompareTreeItemsBy(a, a, 3), 0);
    // Level 0 is the root above an item, and the item's own level returns the item itself. A level
    // deeper than the item gives null.
    EXPECT_EQ(GetAncestorAtLevel(a1, 0), a);
    EXPECT_EQ(GetAncestorAtLevel(a1, 1), a1);
    EXPECT_EQ(GetAncestorAtLevel(a1, 2), nullptr);

    // Equal in every stamp: the low 32 bits of the identifiers decide.
    ViewTestItem* t1 = list.Put(0x100000005LL, 0, QStringLiteral("Same"), 7, 3, 3);
    // As whole numbers the first identifier is the larger one, but its low 32 bits are 5 against
    // 9, so t1 comes first. With -3 this last tie-break is turned round as well.
    ViewTestItem* t2 = list.Put(0x000000009LL, 0, QStringLiteral("Same"), 7, 3, 3);
    EXPECT_LT(CompareTreeItems(t1, t2), 0) << "5 against 9, the high word ignored";
    EXPECT_GT(CompareTreeItemsBy(t1, t2, -3), 0);
}

TEST_F(ViewUnitTest, notesOfDifferentTreesOrderByTreeThenByTheirLatestChange) {
    ViewTestList notes(DB, itNote);
    ViewTestItem* n1 = notes.Put(1, 0, QStringLiteral("Same"), 0, 1, 1);
    ViewTestItem* n2 = notes.Put(2, 0, QStringLiteral("Same"), 0, 1, 5);
    ViewTestItem* n3 = notes.Put(3, 0, QStringLiteral("Same"), 0, 1, 9);
    // Changed at 20, later than any of the three top notes. It makes n1's subtree the newest,
    // although n1's own change, 1, is the oldest.
    ViewTestItem* child = notes.Put(4, 1, QStringLiteral("Child"), 0, 1, 20);
    n1->Tree = 7;
    n2->Tree = 7;
    n3->Tree = 3;
    child->Tree = 7;
    // The reader is global, not part of the list, so it has to be taken away again below. The cast
    // needs each compared item to be a ViewTestItem.
    SetTreeItemNoteTreeReader([](TVexaItem& note) { return static_cast<ViewTestItem&>(note).Tree; });
    EXPECT_GT(CompareTreeItemsBy(n1, n3, 3), 0) << "tree 7 after tree 3";
    EXPECT_LT(CompareTreeItemsBy(n1, n2, 3), 0) << "the child's change makes n1's subtree the newest";
    SetTreeItemNoteTreeReader({});
    // The same two notes as in the first check, now the other way round. Without trees the equal
    // titles lead on to the latest change in each subtree, 20 for n1 against 9 for n3, and the
    // newer comes first.
    EXPECT_GT(CompareTreeItemsBy(n3, n1, 3), 0) << "without trees: n1's subtree is the newest";
}

namespace {

// A tree view over the test list whose in-place sort of the base is kept
// beside the keyed one: the order every sort had before its keys.
class ViewTestTree : public TTreeView {
public:
    // Field 3, the title, becomes the default sort field, so the view sorts by title while no
    // levels are set.
    ViewTestTree(TDB& DB, ViewTestList& List) : TTreeView(DB, 78), FList(&List) { SetDefSortField(3); }
    QString GetFieldName(qint32) override { return QString(); }
    TVexaItemList* GetDataList() override { return FList; }
    // The qualified call goes past the sort of the tree view to the base's, which still asks this
    // view's CompareItem.
    void ComparisonSort() { TView::Sort(); }

private:
    ViewTestList* FList;
};

// A forest of varied rows, the same for the same seed: titles that differ
// in digits, case, accents or not at all, empty ones; manual positions,
// creation and change times with many ties; identifiers whose low 32 bits
// repeat or lie 2^31 apart; up to four levels; three note trees.
void ViewTreeSortRows(ViewTestList& List, unsigned Seed) {
    static const char* const titles[] = {"Note 2", "Note 10", "note 2", "Note 02", "Note 1", "Note", "",
                                         "\xC3\x89t\xC3\xA9", "ete", "Ete", "Zeta", "zeta 3b", "zeta 3",
                                         "\xF0\x9F\x98\x80 smile", "Same", "Same", "10", "9"};
    // The generator gives the same numbers for the same seed, so two lists filled by this function
    // hold equal rows in equal order. The tests need that to compare two sorts.
    std::mt19937 rng(Seed);
    // Runs in step with `depths`: the entry at one position in each describes the same row.
    std::vector<qint64> ids;
    std::vector<int> depths;
    for (int i = 0; i < 240; ++i) {
        qint64 id = 1000 + i;
        // Adds one to three times 2^32, which changes the high word and leaves the low 32 bits at
        // 1000 + i.
        if (i % 7 == 3) id += qint64(1 + rng() % 3) << 32;
        // Row 17 also met the condition above, and its identifier is replaced here. Its low word
        // is exactly 2^31 away from that of row 0, the distance at which a signed 32-bit
        // difference overflows.
        if (i == 17) id = 1000 + 0x80000000LL;
        qint64 parent = 0;
        int depth = 0;
        // About two rows in three look for a parent, and only among the rows already made. A
        // parent therefore always exists and no loop can arise.
        if (!ids.empty() && rng() % 3 != 0) {
            const size_t at = rng() % ids.size();
            // A row that would be deeper than four levels hangs at the top.
            if (depths[at] < 3) {
                parent = ids[at];
                depth = depths[at] + 1;
            }
        }
        // With 240 rows sharing four manual positions, five creation times and six change times,
        // many pairs get through to the later steps of the comparison.
        ViewTestItem* item = List.Put(id, parent, QString::fromUtf8(titles[rng() % std::size(titles)]),
                                      qint32(rng() % 4), double(rng() % 5), double(rng() % 6));
        item->Tree = qint64(rng() % 3);
        ids.push_back(id);
        depths.push_back(depth);
    }
    // Shuffled so that no sort starts from the order of construction.
    for (qsizetype i = List.Count() - 1; i > 0; --i)
        List.Exchange(i, qsizetype(rng() % quint32(i + 1)));
}

// Identifiers and not titles, since many titles are equal and would hide rows that have changed
// places.
QList<qint64> ViewTreeSortIds(const ViewTestList& List) {
    QList<qint64> ids;
    for (qsizetype i = 0; i < List.Count(); ++i)
        ids << List.Get(i)->idItem();
    return ids;
}

} // namespace

// The keyed tree sort gives the order of the comparison sort, row for row,
// for every key of the tree views, ascending and descending, for notes
// (note trees, subtree stamps) and other hierarchies.
TEST_F(ViewUnitTest, treeSortWithKeysGivesTheComparisonSortsOrder) {
    SetTreeItemNoteTreeReader([](TVexaItem& note) { return static_cast<ViewTestItem&>(note).Tree; });
    const qint32 keys[] = {0, 1, 2, -2, 3, -3, 4, -4, 5};
    for (const TItemType kind : {itNote, itContGroup})
        for (const qint32 key : keys)
            for (const unsigned seed : {1u, 2u, 3u}) {
                // Two lists from the same seed, because each sort works in place and needs the
                // same unsorted start.
                ViewTestList keyed(DB, kind), compared(DB, kind);
                ViewTreeSortRows(keyed, seed);
                ViewTreeSortRows(compared, seed);
                ViewTestTree keyedView(DB, keyed), comparedView(DB, compared);
                // 3 is the view's default, so for it the levels stay empty and the sort has to
                // take its key from the default.
                if (key != 3) {
                    keyedView.SetSortFields({QString::number(key)});
                    comparedView.SetSortFields({QString::number(key)});
                }
                keyedView.Sort();
                comparedView.ComparisonSort();
                const QList<qint64> ids = ViewTreeSortIds(keyed);
                ASSERT_EQ(ids, ViewTreeSortIds(compared)) << "kind " << int(kind) << ", key " << key << ", seed " << seed;
                // Equal lists alone could both be wrong. This checks that each row also compares
                // as not greater than the next one.
                for (qsizetype i = 1; i < keyed.Count(); ++i)
                    ASSERT_LE(keyedView.CompareItem(keyed.Get(i - 1), keyed.Get(i)), 0) << "key " << key << ", row " << i;
            }
    SetTreeItemNoteTreeReader({});
}

// Titles at one level: digits as numbers, case and accents as the natural
// comparison has them, empty titles first.
TEST_F(ViewUnitTest, treeSortOrdersTitlesNaturally) {
    ViewTestList list(DB, itContGroup);
    const char* const titles[] = {"Note 10", "", "Note 2", "Note 1", "note 3"};
    // Identifiers are handed out in order from 1, so "Note 2", third in the array, gets 3. The
    // child added after the loop names that number as its parent.
    qint64 id = 1;
    for (const char* t : titles)
        list.Put(id++, 0, QString::fromUtf8(t));
    list.Put(id++, 3, QStringLiteral("A child of Note 2"));
    ViewTestTree view(DB, list);
    view.Sort();
    EXPECT_EQ(Titles(list), (QStringList{"", "Note 1", "Note 2", "A child of Note 2", "note 3", "Note 10"}));
    // Descending turns the siblings round, but the child still follows its parent, and the empty
    // title moves from first to last.
    view.SetSortFields({QStringLiteral("-3")});
    view.Sort();
    EXPECT_EQ(Titles(list), (QStringList{"Note 10", "note 3", "Note 2", "A child of Note 2", "Note 1", ""}));
}

namespace {

// The flat test view with leading keys: the manual order of every level of
// field 2 up to the first level of another field (the chain's field 2 when
// all are), as numbers, and ties of those keys left to the comparison.
class ViewKeyedTestView : public ViewTestView {
public:
    using ViewTestView::ViewTestView;
    // Turned off, no keys are offered and the sort uses comparisons alone. Both views of the test
    // are thus the same class and differ in this switch only.
    bool Keyed = true;

protected:
    // Chooses the key fields and returns how many numbers GetSortKeys will write for each row, so
    // it has to run first. "2,1" gives one key, as the title level ends the search; "1,2" gives
    // none; no levels at all give the one key of the manual order.
    int SortKeyCount() override {
        // Cleared before the early return too, so no fields of an earlier sort remain.
        FKeyFields.clear();
        if (!Keyed) return 0;
        bool all = true;
        for (const QString& entry : SortFields()) {
            // An entry that is no number reads as 0 here and just ends the keys. The error for it
            // is raised elsewhere in the sort.
            const qint32 f = entry.toInt();
            if (std::abs(f) != 2) {
                all = false;
                break;
            }
            FKeyFields.push_back(f);
        }
        if (all) FKeyFields.push_back(2);
        return int(FKeyFields.size());
    }
    // Writes one number for each chosen field, in level order, so the array needs room for as many
    // as SortKeyCount returned. A descending level negates the index: 3 and 5 become -3 and -5,
    // which puts 5 first. A double holds any 32-bit index exactly.
    void GetSortKeys(TVexaItem& Item, double* Keys) override {
        for (const qint32 f : FKeyFields) *Keys++ = f < 0 ? -double(Item.Index()) : double(Item.Index());
    }

private:
    std::vector<qint32> FKeyFields;
};

QList<TVexaItem*> ViewKeyedRows(ViewTestList& List) {
    QList<TVexaItem*> rows;
    for (qsizetype i = 0; i < List.Count(); ++i) rows << List.Get(i);
    return rows;
}

} // namespace

// The sort on keys read once gives the plain comparison sort's order, ties
// and all (the sort is not stable: equal rows keep whatever places the same
// quicksort gives them), and leaves the comparison only the keys' ties.
TEST_F(ViewUnitTest, sortOnLeadingKeysGivesThePlainSortsOrder) {
    struct Case {
        const char* Fields;
        bool KeysDecideMost;
    };
    const Case cases[] = {
        {"", true},      // the chain's manual order alone
        {"2", true},     // ascending manual order
        {"-2", true},    // descending
        {"2,1", true},   // a key, then titles for its ties
        {"-2,-1", true}, // both descending
        {"1", false},    // titles first: no keys
        {"1,2", false},
    };
    // Titles with ties and empty ones, manual orders with many ties.
    const QStringList titles = {"b", "", "a", "b", "item 10", "", "item 9", "a", "c", "b", "z", ""};
    for (const Case& c : cases)
        for (const unsigned seed : {1u, 2u, 3u}) {
            ViewTestList keyed(DB, itContGroup), plain(DB, itContGroup);
            std::mt19937 random(seed);
            for (qint64 i = 0; i < 60; ++i) {
                const QString title = titles[qsizetype(random() % unsigned(titles.size()))];
                // Gives -10 to 9: sixty rows on twenty values leave many ties, and the negative
                // indexes test the negated keys as well.
                const qint32 index = qint32(random() % 20) - 10;
                keyed.Put(1 + i, 0, title, index);
                plain.Put(1 + i, 0, title, index);
            }
            ViewKeyedTestView keyedView(DB, keyed), plainView(DB, plain);
            plainView.Keyed = false;
            // Empty parts are skipped so that "" means no levels, not one level with an empty
            // name.
            const QStringList fields = QString::fromLatin1(c.Fields).split(u',', Qt::SkipEmptyParts);
            keyedView.SetSortFields(fields);
            plainView.SetSortFields(fields);
            keyedView.Sort();
            plainView.Sort();
            // Taken before the loop below, whose CompareItem calls raise the same counter.
            const int keyedComparisons = keyedView.Comparisons;
            QList<qint64> keyedIds, plainIds;
            for (TVexaItem* row : ViewKeyedRows(keyed)) keyedIds << row->idItem();
            for (TVexaItem* row : ViewKeyedRows(plain)) plainIds << row->idItem();
            ASSERT_EQ(keyedIds, plainIds) << c.Fields << ", seed " << seed;
            for (qsizetype i = 1; i < keyed.Count(); ++i)
                ASSERT_LE(keyedView.CompareItem(keyed.Get(i - 1), keyed.Get(i)), 0) << c.Fields << ", row " << i;
            EXPECT_EQ(keyed.FindItem(7)->idItem(), 7) << "the identifier index follows the entries";
            // Where keys lead, the keyed sort must need less than half of the plain sort's
            // comparisons. Where titles lead there are no keys, so both run the same way and the
            // counts must be equal.
            if (c.KeysDecideMost)
                EXPECT_LT(keyedComparisons * 2, plainView.Comparisons) << c.Fields;
            else
                EXPECT_EQ(keyedComparisons, plainView.Comparisons) << c.Fields;
        }
    // A bad level still raises before anything moves.
    ViewTestList list(DB, itContGroup);
    // The manual order runs against the identifiers, from 5 down to 1, so sorting by field 2 would
    // reverse the rows. Identifier 1 still in front shows that nothing moved, although the first
    // level is good and yields a key.
    for (qint64 i = 0; i < 5; ++i) list.Put(1 + i, 0, QString::number(i), qint32(5 - i));
    ViewKeyedTestView view(DB, list);
    view.SetSortFields({"2", "oops"});
    EXPECT_THROW(view.Sort(), EConvertError);
    EXPECT_EQ(list.Get(0)->idItem(), 1);
}
