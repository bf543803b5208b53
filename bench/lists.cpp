// What every list row costs against the plain operations it stands on.
// Checked:
// - DrawTagChips of five tags per row from the chip cache at most 1.5 times
//   drawing the same chip pictures directly;
// - GetSelectedIDList mode 0 over 20,000 items with 2,000 selected at most 3
//   times one pass that collects the selected ids and their children, and
//   linear in the items (20,000 against 10,000);
// - DrawImageAdaptive of a 16 x 16 glyph at most 1.5 times QPainter::drawImage
//   of it on a near-white row (no tint needed), 4 times on a dark one (the
//   glyph is measured against the row and drawn in white).

#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/items/Note.h"
#include "core/utils/ItemID.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QTreeView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

using vexabench::RegisterPair;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr int ListsBenchRows = 30;
const QString ListsBenchTags = QStringLiteral("work,home,travel,urgent,later");

struct ListsBenchCanvas {
    QImage Image{500, ListsBenchRows * 22, QImage::Format_RGB32};
    QPainter Painter;
    ListsBenchCanvas() {
        Image.fill(Qt::white);
        Painter.begin(&Image);
        QFont font = Painter.font();
        font.setPixelSize(13);
        Painter.setFont(font);
    }
};

void ListsBenchChipsCached(benchmark::State& State) {
    ListsBenchCanvas c;
    // The first row fills the cache; every later one reads it.
    DrawTagChips(c.Painter, QRect(0, 0, 400, 22), ListsBenchTags, false, QString(), false, false);
    for (auto _ : State)
        for (int r = 0; r < ListsBenchRows; ++r)
            benchmark::DoNotOptimize(DrawTagChips(c.Painter, QRect(0, r * 22, 400, 22), ListsBenchTags, false,
                                                  QString(), false, false));
}

void ListsBenchChipsDirect(benchmark::State& State) {
    ListsBenchCanvas c;
    // The very pictures of the cache: each chip drawn alone onto a
    // transparent image and cut out (SourceOver onto transparent keeps them).
    QFont chipFont = c.Painter.font();
    chipFont.setPixelSize(11);
    const int height = QFontMetrics(chipFont, &c.Image).height() + 5;
    const int top = int((22 - height) / 2.0 + 0.5) + 1;
    std::vector<QImage> chips;
    for (const QString& tag : ListsBenchTags.split(u',')) {
        const int width =
            DrawTagChips(c.Painter, QRect(0, 0, 400, 22), tag, false, QString(), true, false) - 3;
        QImage alone(width + 2, 22, QImage::Format_ARGB32_Premultiplied);
        alone.fill(Qt::transparent);
        QPainter p(&alone);
        p.setFont(c.Painter.font());
        DrawTagChips(p, QRect(0, 0, width + 2, 22), tag, false, QString(), false, false);
        p.end();
        chips.push_back(alone.copy(1, top, width, height));
    }
    for (auto _ : State)
        for (int r = 0; r < ListsBenchRows; ++r) {
            int x = 1;
            for (const QImage& chip : chips) {
                c.Painter.drawImage(x, r * 22 + top, chip);
                x += chip.width() + 3;
            }
            benchmark::DoNotOptimize(x);
        }
}

// A row of glyph cells on the background, with one dark grey 16 x 16 glyph
// (antialiased edge, transparent border) in the list.
// Each cell's background is painted before its glyph, as a list paints rows.
struct ListsBenchGlyphs {
    QImage Image{ListsBenchRows * 20, 20, QImage::Format_ARGB32_Premultiplied};
    TImageList List;
    QPainter Painter;
    QColor Background;
    void PaintCell(int Cell) { Painter.fillRect(Cell * 20, 0, 20, 20, Background); }
    explicit ListsBenchGlyphs(QRgb Back) : Background(QColor::fromRgb(Back)) {
        const QRgb Background = Back;
        Image.fill(Background);
        QImage glyph(16, 16, QImage::Format_ARGB32);
        glyph.fill(Qt::transparent);
        for (int y = 2; y < 14; ++y)
            for (int x = 2; x < 14; ++x)
                glyph.setPixel(x, y, qRgba(0x44, 0x44, 0x44, (x == 2 || y == 2) ? 128 : 255));
        List.Add(glyph);
        Painter.begin(&Image);
    }
};

void ListsBenchGlyphAdaptive(benchmark::State& State) {
    ListsBenchGlyphs g(State.range(0) ? qRgb(0x38, 0x38, 0x38) : qRgb(0xFA, 0xFA, 0xFA));
    for (auto _ : State)
        for (int c = 0; c < ListsBenchRows; ++c) {
            g.PaintCell(c);
            DrawImageAdaptive(g.Painter, &g.List, 0, c * 20 + 2, 2);
        }
    benchmark::DoNotOptimize(g.Image.constBits());
}

void ListsBenchGlyphDirect(benchmark::State& State) {
    ListsBenchGlyphs g(State.range(0) ? qRgb(0x38, 0x38, 0x38) : qRgb(0xFA, 0xFA, 0xFA));
    const QImage glyph = g.List.Image(0);
    for (auto _ : State)
        for (int c = 0; c < ListsBenchRows; ++c) {
            g.PaintCell(c);
            g.Painter.drawImage(c * 20 + 2, 2, glyph);
        }
    benchmark::DoNotOptimize(g.Image.constBits());
}

// A tree of parents with nine children each; every parent is selected.
struct ListsBenchTree {
    TDB DB;
    TNoteList Notes{DB};
    TNodeTreeModel Model{1};
    QTreeView Tree;
    explicit ListsBenchTree(int Items) {
        Tree.setModel(&Model);
        Tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
        QItemSelection selection;
        for (int p = 0; p < Items / 10; ++p) {
            TNote* parent = NewNote(0);
            const QModelIndex node = Model.AddNode(QModelIndex(), {parent, nullptr}, nmItem, {QString()});
            selection.select(node, node);
            for (int k = 0; k < 9; ++k)
                Model.AddNode(node, {NewNote(parent->idItem()), nullptr}, nmItem, {QString()});
        }
        Tree.selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    TNote* NewNote(qint64 Parent) {
        auto* note = static_cast<TNote*>(Notes.Add(std::make_unique<TNote>(Notes, TVexaItem::TForLoading{})));
        note->SetidItem(NewItemID(itNote));
        note->SetAccess(~quint64(0));
        note->SetStatusReadOnly(false);
        if (Parent) note->SetidParent(Parent);
        return note;
    }
};

ListsBenchTree& ListsBenchTreeOf(int Items) {
    static ListsBenchTree large(20000), small(10000);
    return Items == 20000 ? large : small;
}

void ListsBenchSelectedIDList(benchmark::State& State) {
    ListsBenchTree& t = ListsBenchTreeOf(int(State.range(0)));
    for (auto _ : State)
        benchmark::DoNotOptimize(GetSelectedIDList(&t.Tree, &t.Notes, 0).size());
}

// The least the job takes: the selected rows' ids, one pass over the items
// for those whose parent is selected, sorted, as the same list of texts.
void ListsBenchOnePass(benchmark::State& State) {
    ListsBenchTree& t = ListsBenchTreeOf(int(State.range(0)));
    for (auto _ : State) {
        std::unordered_set<qint64> selected;
        std::vector<qint64> ids;
        for (const QItemSelectionRange& range : t.Tree.selectionModel()->selection())
            for (int r = range.top(); r <= range.bottom(); ++r) {
                const qint64 id = NodeObject(t.Model.index(r, 0, range.parent())).Item->idItem();
                selected.insert(id);
                ids.push_back(id);
            }
        for (qsizetype i = 0; i < t.Notes.Count(); ++i) {
            TVexaItem* item = t.Notes.Get(i);
            if (selected.count(item->idParent())) ids.push_back(item->idItem());
        }
        std::sort(ids.begin(), ids.end());
        QStringList out;
        out.reserve(qsizetype(ids.size()));
        for (qint64 id : ids)
            out.append(QString::number(id));
        benchmark::DoNotOptimize(out.size());
    }
}

void ListsBenchRegister() {
    RegisterPair(
        "chips_5x30", "DrawTagChips", "drawImage",
        [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(),
                                                subject ? ListsBenchChipsCached : ListsBenchChipsDirect)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
        },
        7);
    for (int dark : {0, 1}) {
        RegisterPair(
            dark ? "glyph_dark" : "glyph_near_white", "DrawImageAdaptive", "drawImage",
            [dark](const std::string& name, bool subject) {
                return benchmark::RegisterBenchmark(name.c_str(),
                                                    subject ? ListsBenchGlyphAdaptive : ListsBenchGlyphDirect)
                    ->Arg(dark)
                    ->UseRealTime()
                    ->Unit(benchmark::kMicrosecond);
            },
            7);
    }
    for (int items : {20000, 10000}) {
        const std::string family = "selected_" + std::to_string(items);
        RegisterPair(family, "GetSelectedIDList", "one_pass", [items](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(),
                                                subject ? ListsBenchSelectedIDList : ListsBenchOnePass)
                ->Arg(items)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
        });
    }
}

} // namespace

int main(int argc, char** argv) {
    // Trees and painting need a widget application; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ListsBenchRegister();
    TRecordingReporter* reporter = nullptr;
    vexabench::RunBenchmarks(argc, argv, reporter);
    TVerdict v;
    v.Ratio(*reporter, "DrawTagChips cached/drawImage", "chips_5x30/DrawTagChips", "chips_5x30/drawImage", 0,
            1.5, "1.5");
    v.Ratio(*reporter, "GetSelectedIDList mode 0/one pass (20,000 items)", "selected_20000/GetSelectedIDList",
            "selected_20000/one_pass", 0, 3, "3");
    v.Ratio(*reporter, "DrawImageAdaptive/drawImage (near-white row)", "glyph_near_white/DrawImageAdaptive",
            "glyph_near_white/drawImage", 0, 1.5, "1.5");
    v.Ratio(*reporter, "DrawImageAdaptive/drawImage (dark row)", "glyph_dark/DrawImageAdaptive",
            "glyph_dark/drawImage", 0, 4, "4");
    v.Scaling(*reporter, "GetSelectedIDList 20,000/10,000 items", "selected_20000/GetSelectedIDList",
              "selected_10000/GetSelectedIDList", "selected_20000/one_pass", "selected_10000/one_pass");
    vexabench::Leave(v.AllOk ? 0 : 1);
}
