// The table printout of a list or tree control: what the control shows,
// column for column, with the cell texts its owner answers.
#include "exchange/reports/ReportsDM.h"

#include "core/db/schema/Database.h"
#include "core/items/ItemOperations.h"
#include "core/settings/Folders.h"
#include "core/utils/Colors.h"
#include "exchange/reports/PageSetup.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportLayout.h"
#include "exchange/reports/ReportScripts.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTreeView>

#include <cmath>

namespace {

// Lists the tree depth first, each node directly before its children. A node A with children B and
// C, followed by D, gives A, B, C, D. A record number of TableItems is an index into this list, so
// its order is the order of the printed rows.
void CollectNodes(const QAbstractItemModel& Model, const QModelIndex& Parent, QList<QPersistentModelIndex>& Nodes) {
    const int rows = Model.rowCount(Parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex node = Model.index(r, 0, Parent);
        // The persistent index follows its row when the model inserts or moves rows and turns
        // invalid when the row is removed, which TableItemsGetValue checks before it reads a cell.
        Nodes << node;
        CollectNodes(Model, node, Nodes);
    }
}

bool HasHeaderImage(const QAbstractItemModel& Model, int Section) {
    const QVariant decoration = Model.headerData(Section, Qt::Horizontal, Qt::DecorationRole);
    return decoration.isValid() && !decoration.isNull();
}

// The kind column's cells answer the row's item id. The first rows tell:
// a list answers it on every item row, only headings answer none.
bool IsKindColumn(const QAbstractItemModel& Model, const QList<QPersistentModelIndex>& Nodes, int Section) {
    // At most 100 nodes are asked, so a long list does not slow down the check of each column. An
    // empty list gives 0 probes and the answer false.
    const qsizetype probe = qMin<qsizetype>(Nodes.size(), 100);
    for (qsizetype i = 0; i < probe; ++i)
        if (Model.data(Nodes[i].sibling(Nodes[i].row(), Section), NodeItemIDRole).isValid()) return true;
    return false;
}

} // namespace

void TReportsDM::TableReport(TfrxReport& Report, QTreeView* TreeView, TTableItemGetText TableItemGetText) {
    // Returns before any member is changed, so a call without a tree, a model or a text callback
    // leaves the previous table's state and the report as they were.
    if (!TreeView || !TableItemGetText || !TreeView->model()) return;
    TableTreeView = TreeView;
    FOnTableItemGetText = std::move(TableItemGetText);
    Report.SetScript(std::make_unique<TTasksScript>());
    FTableNodes.clear();
    CollectNodes(*TreeView->model(), TreeView->rootIndex(), FTableNodes);
    // Forgets the previous table's kind column. The column loop below looks for a new one only
    // while this is negative.
    FTableKindColumn = -1;
    // One record per collected node. CollectNodes has to run first, or the range would be that of
    // an empty list.
    TableItems.RangeEndCount = int(FTableNodes.size());
    TableItems.OnGetValue = [this](const QString& Name, QVariant& Value) { TableItemsGetValue(Name, Value); };
    TableCaptions.OnGetValue = [this](const QString& Name, QVariant& Value) { TableCaptionsGetValue(Name, Value); };
    Report.ClearDataSets();
    Report.AddDataSet(&TableItems);
    Report.AddDataSet(&TableCaptions);

    TfrxReportPage* page = Report.AddPage();
    page->Name = Report.UniqueName(QStringLiteral("Page"));
    ApplyPageSetup(*page, rsStandart);
    page->Font.setFamily(ReportFontName);

    TfrxBand* data = page->AddBand(TfrxBandKind::MasterData);
    data->Name = Report.UniqueName(QStringLiteral("MasterData"));
    data->DataSet = QStringLiteral("TableItems");
    data->Top = 20;
    data->Height = 18;
    data->Stretched = true;
    TfrxBand* header = page->AddBand(TfrxBandKind::Header);
    header->Name = Report.UniqueName(QStringLiteral("Header"));
    header->Master = data;
    header->Height = 20;
    header->Font.setBold(true);
    header->ReprintOnNewPage = true;
    header->Stretched = true;
    header->OnAfterCalcHeight = QStringLiteral("HeaderOnAfterCalcHeight");

    QHeaderView* columns = TreeView->header();
    // Takes a logical index. A section dragged to zero width counts as hidden, both in the sum of
    // widths and in the column loop.
    auto printed = [columns](int Logical) { return !columns->isSectionHidden(Logical) && columns->sectionSize(Logical) > 0; };
    double total = 0;
    for (int i = 0; i < columns->count(); ++i)
        if (printed(i)) total += columns->sectionSize(i);
    // Margins wider than the paper fall back to the page set-up's defaults
    // (ApplyPageSetup), so the printable width is never 0 or less here.
    const double printable = page->PrintableWidth();
    float factor = 1;
    // Only shrinks, never enlarges. With sections totalling 1000 and a printable width of 700 the
    // factor is 0.7, and a section of 200 becomes 140. A narrower table keeps its own widths.
    if (total > printable && printable > 0) factor = float(printable / total);
    int left = 0;
    for (int p = 0; p < columns->count(); ++p) {
        const int logical = columns->logicalIndex(p);
        if (logical < 0 || !printed(logical)) continue;
        const int w = RoundHalfEven(columns->sectionSize(logical) * factor);
        // The tag carries the left edge as the sum of the widths already placed. Widths 100, 50
        // and 80 give an empty tag, then L=100; and L=150;.
        const QString tag = left == 0 ? QString() : QStringLiteral("L=%1;").arg(left);
        // Text fields are named by visual position, which ColumnIndexByPosition turns back into a
        // column when the value is read. Header pictures are named by logical index instead, so
        // the two numbers must not be mixed up.
        const QString field = QString::number(p);
        // The kind column prints the kind's picture of each row's item.
        const bool kinds = FTableKindColumn < 0 && IsKindColumn(*TreeView->model(), FTableNodes, logical);
        // The first match wins. Later columns skip the probe and print as ordinary ones, even if
        // they answer an item id too.
        if (kinds) FTableKindColumn = logical;
        const bool headerImage = HasHeaderImage(*TreeView->model(), logical);
        if (headerImage)
            AddHeaderPicture(*header, w, tag, QStringLiteral("[TableCaptions.\"%1.Img\"]").arg(logical));
        else
            AddTableHeaderCaption(*header, w, tag, field);
        // The kind test comes first, so a kind column with a picture in its header still prints
        // the kinds' pictures. In other columns headed by a picture, the owner's answer serves as
        // the picture link of the cell.
        if (kinds)
            AddTablePicture(*data, w, tag, QStringLiteral("[TableItems.\"ItemType.Img\"]"), QString());
        else if (headerImage)
            AddTablePicture(*data, w, tag, QStringLiteral("[TableItems.\"%1\"]").arg(field), QString());
        else
            AddDataMemo(*data, w, tag, field, QString());
        left += w;
    }
}

// Answers two forms of name: "3.Img" is the header picture of logical section 3, given as a file
// path, and "3" is the caption at visual position 3. Any other name leaves Value untouched.
void TReportsDM::TableCaptionsGetValue(const QString& VarName, QVariant& Value) {
    if (!TableTreeView || !TableTreeView->model()) return;
    QAbstractItemModel& model = *TableTreeView->model();
    if (VarName.endsWith(QLatin1String(".Img"))) {
        bool ok = false;
        const int section = VarName.chopped(4).toInt(&ok);
        if (!ok) return;
        const QVariant decoration = model.headerData(section, Qt::Horizontal, Qt::DecorationRole);
        QImage picture;
        if (decoration.canConvert<QIcon>()) picture = decoration.value<QIcon>().pixmap(16, 16).toImage();
        else if (decoration.canConvert<QImage>()) picture = decoration.value<QImage>();
        // RGB32 keeps no transparency, so the header colour is filled in first and shows through
        // the clear parts of the picture. Without a picture a plain 12 by 12 square is written.
        QImage image(picture.isNull() ? QSize(12, 12) : picture.size(), QImage::Format_RGB32);
        // The colour number holds red in its lowest byte, then green, then blue, so 0x0000FF is
        // pure red.
        image.fill(QColor(ReportHeaderColor & 0xFF, (ReportHeaderColor >> 8) & 0xFF, (ReportHeaderColor >> 16) & 0xFF));
        if (!picture.isNull()) {
            QPainter painter(&image);
            painter.drawImage(0, 0, picture);
        }
        QDir().mkpath(TempDir);
        // One file per section, overwritten each time the picture is asked for.
        const QString path = QDir(TempDir).filePath(QStringLiteral("imgh%1.bmp").arg(section));
        image.save(path, "BMP");
        Value = path;
        return;
    }
    bool ok = false;
    const int position = VarName.toInt(&ok);
    const int column = ok ? ColumnIndexByPosition(position) : -1;
    if (column >= 0) Value = model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void TReportsDM::TableItemsGetValue(const QString& VarName, QVariant& Value) {
    if (!TableTreeView || !FOnTableItemGetText) return;
    const int row = TableItems.RecNo();
    if (row < 0 || row >= FTableNodes.size()) return;
    const QModelIndex node = FTableNodes[row];
    if (!node.isValid()) return;
    if (VarName == QLatin1String("ItemType.Img")) {
        // The kind's picture of the row's item, a repeating series its own.
        const int column = FTableKindColumn < 0 ? 0 : FTableKindColumn;
        // Without a kind column the id is read from column 0. A row that answers no id converts to
        // 0 and gets no picture.
        const qint64 id = node.sibling(node.row(), column).data(NodeItemIDRole).toLongLong();
        if (id != 0) Value = ReportImageFile(5, GetItemTypeImageIndex(MainDatabase(), id), clWindow);
        return;
    }
    bool ok = false;
    const int position = VarName.toInt(&ok);
    // A name that is not a number reaches the owner's callback as column -1.
    Value = FOnTableItemGetText(node, ok ? ColumnIndexByPosition(position) : -1);
}
