// A list header kept in step with a saved view: sort marks, header clicks,
// fitted widths, written-back positions and copied layouts.
#include "ui/foundation/HeaderColumns.h"

#include "core/db/DB.h"
#include "core/items/View.h"
#include "core/settings/SettingsCatalogue.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/SystemColors.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A view whose stores are counted instead of written.
class THeaderTestView : public TView {
public:
    // The order of Ids sets the field order, so field n belongs to header column n. Freed, when
    // given, is set by the destructor and lets a test see that a callee took ownership and
    // destroyed the view.
    THeaderTestView(TDB& DB, std::initializer_list<qint32> Ids, bool* Freed = nullptr)
        : TView(DB, 1), FFreed(Freed) {
        for (qint32 id : Ids) {
            TField* f = Fields().AddNew();
            f->SetidField(id);
            f->SetWidth(100);
        }
    }
    ~THeaderTestView() override {
        if (FFreed) *FFreed = true;
    }
    QString GetFieldName(qint32 idField) override { return QString::number(idField); }
    TVexaItemList* GetDataList() override { return nullptr; }
    int CompareItem(TVexaItem*, TVexaItem*) override { return 0; }
    void Load(qint64 AidParent) override { LoadedParent = AidParent; }
    void Store() override { ++Stores; }

    int Stores = 0;
    // Starts at -1 so that a call to Load with a real parent can be told from no call.
    qint64 LoadedParent = -1;

private:
    bool* FFreed;
};

// Ties three header sections to one view: column 0 is field 12, column 1 field 3 and column 2
// field 7. The expectations below translate between column numbers and these ids all the time.
class HeaderColumnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The option is global, so TearDown resets it; otherwise a test that switches it off would
        // affect those that follow.
        Settings::Options::AutoResizeColumns = true;
        Model.SetHeaderTexts({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date")});
        Model.AddNode(QModelIndex(), {}, 0, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        Tree.setHeader(Header);
        Tree.setModel(&Model);
        // A stretched last section would grow to fill the 600 pixel tree and lose the 100 set
        // below.
        Header->setStretchLastSection(false);
        Tree.resize(600, 200);
        for (int c = 0; c < 3; ++c)
            Header->resizeSection(c, 100);
        Header->SetView(&View);
    }
    void TearDown() override { Settings::Options::AutoResizeColumns.Reset(); }
    // Width of the tree that is not viewport. Tests add it to the room they pass in, so that the
    // columns themselves have exactly the stated number of pixels to share.
    int Frame() const { return Tree.width() - Tree.viewport()->width(); }

    // The order of these members matters. View is built from DB, and destruction runs backwards:
    // Tree goes first and takes its header along while the view and the model still exist.
    TDB DB;
    THeaderTestView View{DB, {12, 3, 7}};
    TNodeTreeModel Model{3};
    QTreeView Tree;
    TViewHeader* Header = new TViewHeader(&Tree);
};

TEST_F(HeaderColumnsTest, primaryAndSecondarySortMarks) {
    // A leading minus means descending. Field 7, in column 2, is the primary key and field 3, in
    // column 1, the secondary one.
    View.SetSortFields({QStringLiteral("-7"), QStringLiteral("3")});
    SetHeaderSort(Header, View);
    EXPECT_EQ(Header->sortIndicatorSection(), 2);
    EXPECT_EQ(Header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_TRUE(Header->isSortIndicatorShown());
    // Only the secondary column needs the extra drawing: column 2 has Qt's own sort indicator,
    // column 0 is unsorted and column 5 does not exist.
    EXPECT_TRUE(HeaderDrawQueryElements(1, View));
    EXPECT_FALSE(HeaderDrawQueryElements(2, View));
    EXPECT_FALSE(HeaderDrawQueryElements(0, View));
    EXPECT_FALSE(HeaderDrawQueryElements(5, View));

    // The mark of field 3 sits at the right and the caption ends before it.
    QImage image(100, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QRect rect(0, 0, 100, 24);
    // The rectangle is changed by the call: its right edge moves left to leave the caption the
    // space before the mark. With false as the last argument it keeps its right edge, 99 for a
    // width of 100.
    HeaderAdvancedDraw(Header, p, rect, 1, View, true);
    p.end();
    EXPECT_LT(rect.right(), 90);
    EXPECT_GT(rect.right(), 40);
    QRect untouched(0, 0, 100, 24);
    HeaderAdvancedDraw(Header, p, untouched, 1, View, false);
    EXPECT_EQ(untouched.right(), 99);

    // A column with a picture keeps the picture instead of the glyph.
    QPixmap picture(8, 8);
    picture.fill(Qt::red);
    Model.SetHeaderImage(2, QIcon(picture));
    SetHeaderSort(Header, View);
    EXPECT_FALSE(Header->isSortIndicatorShown());
}

TEST_F(HeaderColumnsTest, theHeaderPaintsTheSecondarySortGlyph) {
    Tree.show();
    // At its full length the header shows all sections, so the rendered image contains each column
    // that is counted.
    Header->resize(Header->length(), Header->sizeHint().height());
    // The system colour is resolved to plain RGB first, as the rendered pixels can only be
    // compared with that.
    const TColor grey = ColorToRGB(clGrayText);
    // Grey pixels of a column's section, as the header paints them now.
    auto greyIn = [&](int Column) {
        QImage image(Header->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        Header->viewport()->render(&image);
        const int left = Header->sectionViewportPosition(Column);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = left; x < left + Header->sectionSize(Column); ++x)
                count += FromQColor(image.pixelColor(x, y)) == grey;
        return count;
    };
    View.SetSortFields({QStringLiteral("-7")});
    SetHeaderSort(Header, View);
    // Baseline with the primary mark only. Captions and borders may already contain this grey, so
    // the glyph is detected by the increase and not by the mere presence of grey.
    const int plain = greyIn(1), other = greyIn(0);
    View.SetSortFields({QStringLiteral("-7"), QStringLiteral("3")});
    SetHeaderSort(Header, View);
    EXPECT_GT(greyIn(1), plain + 3);
    // Column 0 takes no part in the sort, so its count must not move.
    EXPECT_EQ(greyIn(0), other);
}

TEST_F(HeaderColumnsTest, clicksAddTurnAndResetTheSort) {
    View.SetSortField(12);
    // With Ctrl held, each clicked column is appended behind the existing keys: 12, then 3, then
    // 7.
    ApplyHeaderClick(&Tree, View, 1, Qt::ControlModifier, false);
    ApplyHeaderClick(&Tree, View, 2, Qt::ControlModifier, false);
    EXPECT_EQ(View.SortFields(),
              QStringList({QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("7")}));
    EXPECT_TRUE(HeaderDrawQueryElements(2, View));
    // A plain click on the column that is already primary reverses it, so 12 becomes -12. A click
    // on another column, as below, starts that one ascending.
    ApplyHeaderClick(&Tree, View, 0, Qt::NoModifier, false);
    EXPECT_EQ(View.SortField(), -12);
    EXPECT_EQ(Header->sortIndicatorOrder(), Qt::DescendingOrder);
    ApplyHeaderClick(&Tree, View, 1, Qt::NoModifier, false);
    EXPECT_EQ(View.SortField(), 3);
    EXPECT_EQ(Header->sortIndicatorSection(), 1);
    // The last argument asks for a reset: the clicked column is disregarded and the view's default
    // sort returns.
    ApplyHeaderClick(&Tree, View, 1, Qt::NoModifier, true);
    EXPECT_EQ(View.SortField(), View.DefSortField());
    // Columns 3 and -1 are outside 0 to 2, and such clicks must leave the sort as it is.
    ApplyHeaderClick(&Tree, View, 3, Qt::NoModifier, false);
    ApplyHeaderClick(&Tree, View, -1, Qt::NoModifier, false);
    EXPECT_EQ(View.SortField(), View.DefSortField());
}

TEST_F(HeaderColumnsTest, wideColumnsShrinkEvenlyButNotBelowTheMinimum) {
    View.SetPersistentWidths(std::make_unique<QStringList>(
        QStringList({QStringLiteral("12=300"), QStringLiteral("3=40"), QStringLiteral("7=200")})));
    ApplyViewColumns(&Tree, View, 400 + Frame(), nullptr);
    // The widths add up to 540 for 400 pixels, so 140 must go. Column 1 can give only 8 before it
    // reaches 32; the other 132 are split as 66 each, which makes 234 + 32 + 134 = 400.
    EXPECT_EQ(Header->sectionSize(1), 40 - 8);
    EXPECT_EQ(Header->sectionSize(0) + Header->sectionSize(1) + Header->sectionSize(2), 400);
    // Compares what the two wide columns lost; a difference of 1 is allowed for an odd remainder.
    EXPECT_LE(std::abs(Header->sectionSize(0) - 300 - (Header->sectionSize(2) - 200)), 1);

    // A column with a picture keeps its width; the others give way.
    QPixmap picture(8, 8);
    picture.fill(Qt::red);
    Model.SetHeaderImage(0, QIcon(picture));
    ApplyViewColumns(&Tree, View, 400 + Frame(), nullptr);
    // With column 0 fixed at 300 and column 1 at its minimum, column 2 has to absorb all the
    // remaining 132 and ends at 68.
    EXPECT_EQ(Header->sectionSize(0), 300);
    EXPECT_EQ(Header->sectionSize(1), 32);
    EXPECT_EQ(Header->sectionSize(2), 400 - 300 - 32);
}

TEST_F(HeaderColumnsTest, theMainColumnTakesTheRoomTheOthersLeaveBesideTheirContent) {
    // A title beside five side columns remembered much wider than their
    // texts, as a to-do list's shipped layout is.
    TNodeTreeModel model(6);
    model.SetHeaderTexts({QStringLiteral("Title"), QStringLiteral("Start"), QStringLiteral("Due"), QStringLiteral("%"),
                          QStringLiteral("Location"), QStringLiteral("Owner")});
    const QStringList cells{QStringLiteral("Prepare the presentation for Monday"), QStringLiteral("Sun, 3 Jan 2027"),
                            QStringLiteral("4 Jan"), QStringLiteral("100%"), QStringLiteral("Room 2"),
                            QStringLiteral("Ann")};
    model.AddNode(QModelIndex(), {}, 0, cells);
    QTreeView tree;
    auto* header = new TViewHeader(&tree);
    tree.setHeader(header);
    tree.setModel(&model);
    header->setStretchLastSection(false);
    tree.resize(1500, 200);
    // The title's field comes first, so it maps to column 0, the one named as main column in the
    // call below.
    THeaderTestView view(DB, {306, 301, 302, 303, 304, 305});
    const QFontMetrics metrics(tree.font());
    // Twenty average characters are taken as the least width at which a title can be read.
    const int readable = metrics.averageCharWidth() * 20;
    // The remembered widths total 1090, so 1400 leaves 310 over, while 700 forces the columns to
    // shrink. At 260 the five side columns take 160 even at their minimum of 32, leaving 100 for
    // the title.
    for (const int available : {1400, 700, 260}) {
        SCOPED_TRACE(available);
        // Set anew in each round, so that each starts from the same remembered widths. The title's
        // 90 is far below the 200 of the others, yet it must end up widest.
        view.SetPersistentWidths(std::make_unique<QStringList>(QStringList(
            {QStringLiteral("306=90"), QStringLiteral("301=200"), QStringLiteral("302=200"), QStringLiteral("303=200"),
             QStringLiteral("304=200"), QStringLiteral("305=200")})));
        ApplyViewColumns(&tree, view, available + tree.width() - tree.viewport()->width(), nullptr, 0);
        int sides = 0;
        for (int c = 1; c < 6; ++c) {
            const int w = header->sectionSize(c);
            sides += w;
            EXPECT_LE(w, 200) << "never wider than remembered";
            EXPECT_GE(w, 32);
            EXPECT_LT(w, header->sectionSize(0)) << "the title is the widest column";
            if (available >= 700) {
                // A side column needs no more than its text, and never more than its remembered
                // 200, hence the smaller of the two. At 260 there is no room for this, so it is
                // not asked.
                EXPECT_GE(w, std::min(200, metrics.horizontalAdvance(cells[c]))) << "column " << c << " cuts its text";
                EXPECT_GE(w, std::min(200, header->sectionSizeHint(c))) << "column " << c << " cuts its caption";
            }
        }
        EXPECT_GE(header->sectionSize(0), readable);
        // The room is used up, unless the title's readable width makes the list scroll.
        if (available >= 700) EXPECT_EQ(header->sectionSize(0) + sides, available);
        else EXPECT_GE(header->sectionSize(0) + sides, available);
    }
}

TEST_F(HeaderColumnsTest, theMirrorTreeTakesACopyOfTheColumns) {
    View.SetPersistentWidths(std::make_unique<QStringList>(
        QStringList({QStringLiteral("12=150"), QStringLiteral("3=60"), QStringLiteral("7=90")})));
    // Moving changes only the visual order. Logical index 2 still means field 7, which is why the
    // sizes below are read by the old numbers.
    Header->moveSection(2, 0);
    Header->setSectionHidden(1, true);
    TNodeTreeModel mirrorModel{3};
    QTreeView mirror;
    mirror.setModel(&mirrorModel);
    // With 2000 pixels nothing has to shrink, so the remembered widths are applied unchanged. The
    // mirror then has to match in width, order and hidden state, although it has its own model and
    // header.
    ApplyViewColumns(&Tree, View, 2000, &mirror);
    EXPECT_EQ(Header->sectionSize(0), 150);
    EXPECT_EQ(Header->sectionSize(2), 90);
    EXPECT_EQ(mirror.header()->sectionSize(0), 150);
    EXPECT_EQ(mirror.header()->sectionSize(2), 90);
    EXPECT_TRUE(mirror.header()->isSectionHidden(1));
    EXPECT_EQ(mirror.header()->visualIndex(2), 0);
}

TEST_F(HeaderColumnsTest, autoResizeOffOrAMismatchLeavesWidthsAlone) {
    View.SetPersistentWidths(std::make_unique<QStringList>(
        QStringList({QStringLiteral("12=300"), QStringLiteral("3=40"), QStringLiteral("7=200")})));
    Settings::Options::AutoResizeColumns = false;
    // In 200 pixels the remembered 540 would have to shrink, so an unchanged 100 proves that
    // nothing was applied.
    ApplyViewColumns(&Tree, View, 200, nullptr);
    EXPECT_EQ(Header->sectionSize(0), 100);
    Settings::Options::AutoResizeColumns = true;
    // Two fields against three columns: no reliable pairing is possible, so widths stay, no
    // remembered widths appear, the text is empty and nothing is stored.
    THeaderTestView shorter(DB, {12, 3});
    ApplyViewColumns(&Tree, shorter, 200, nullptr);
    EXPECT_EQ(Header->sectionSize(0), 100);
    EXPECT_EQ(shorter.PersistentWidths(), nullptr);
    EXPECT_EQ(ColumnWidthsToText(Header, shorter), QString());
    EXPECT_FALSE(SaveColumnsToView(Header, shorter));
    EXPECT_EQ(shorter.Stores, 0);
}

TEST_F(HeaderColumnsTest, reorderedColumnsListInTheNewOrderWithTheirWidths) {
    Header->resizeSection(2, 80);
    Header->moveSection(2, 0);
    Header->setSectionHidden(1, true);
    // Entries follow the visual order, and a hidden column has its width negated. Qt reports a
    // hidden section as 0 wide, so the 100 for field 3 cannot be read straight from sectionSize.
    EXPECT_EQ(ColumnWidthsToText(Header, View), QStringLiteral("7=80,12=100,3=-100"));
    View.SetPersistentWidths(std::make_unique<QStringList>(
        QStringList({QStringLiteral("12=250"), QStringLiteral("3=x"), QStringLiteral("7=90")})));
    // Remembered widths win over the section's current ones, 90 over 80 and 250 over 100, while
    // the unreadable entry for field 3 falls back to 100.
    EXPECT_EQ(ColumnWidthsToText(Header, View), QStringLiteral("7=90,12=250,3=-100"));

    // Saving is refused while the header is hidden, as the end of this test checks, so the tree
    // must be shown first.
    Tree.show();
    EXPECT_TRUE(SaveColumnsToView(Header, View));
    EXPECT_EQ(View.Stores, 1);
    // Get still counts in the original order; only Index carries the new position. Field 7 moved
    // to the front and field 12 became second.
    EXPECT_EQ(View.Fields().Get(2)->Index(), 0);
    EXPECT_EQ(View.Fields().Get(0)->Index(), 1);
    EXPECT_EQ(View.Fields().Get(0)->Width(), 250);
    EXPECT_EQ(View.Fields().Get(1)->Width(), 100); // not an integer: the column's own
    EXPECT_TRUE(View.Fields().Get(1)->Visible());  // visibility is not written here
    Header->hide();
    EXPECT_FALSE(SaveColumnsToView(Header, View));
    EXPECT_EQ(View.Stores, 1);
}

TEST_F(HeaderColumnsTest, layoutCopiedToAnotherContainersView) {
    Header->moveSection(2, 0);
    Header->resizeSection(0, 150);
    Header->setSectionHidden(1, true);
    Header->setSortIndicator(0, Qt::DescendingOrder);
    bool freed = false;
    // The view goes inside the call: what it was given is read at its store.
    struct Snapshot {
        // Visible3 starts as true and the counters as 0, so the expected values can only come from
        // Store.
        int Width12 = 0, Index12 = 0, Index7 = 0, SortField = 0, Stores = 0;
        bool Visible3 = true;
        qint64 Loaded = 0;
    };
    // Static, because a member function of a local class cannot use the automatic variables of the
    // enclosing function. It is cleared in the next statement since it outlives a single run.
    static Snapshot snap;
    snap = Snapshot();
    class TSnapView : public THeaderTestView {
    public:
        using THeaderTestView::THeaderTestView;
        void Store() override {
            snap.Width12 = Fields().FindField(12)->Width();
            snap.Index12 = Fields().FindField(12)->Index();
            snap.Index7 = Fields().FindField(7)->Index();
            snap.Visible3 = Fields().FindField(3)->Visible();
            snap.SortField = SortField();
            snap.Loaded = LoadedParent;
            ++snap.Stores;
        }
    };
    // The fields are in another order than the header's 12, 3, 7, so the layout is copied
    // correctly only if they are matched by id and not by position.
    auto snapView = std::make_unique<TSnapView>(DB, std::initializer_list<qint32>{7, 12, 3}, &freed);
    // Ownership passes to the call, which loads the target for parent 42, stores it once and
    // destroys it. Afterwards only snap and freed can be examined.
    LoadViewLayout(Header, std::move(snapView), View, 42);
    EXPECT_TRUE(freed);
    EXPECT_EQ(snap.Stores, 1);
    EXPECT_EQ(snap.Loaded, 42);
    EXPECT_EQ(snap.Width12, 150);
    EXPECT_EQ(snap.Index12, 1);
    EXPECT_EQ(snap.Index7, 0);
    EXPECT_FALSE(snap.Visible3);
    // The indicator is on section 0, which is field 12 in View, and descending order makes it
    // negative.
    EXPECT_EQ(snap.SortField, -12);
}

} // namespace
