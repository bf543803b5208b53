#include "ai/host/windows/AIJournalFrm.h"

#include "ai/host/AIHostLog.h"
#include "ai/host/windows/AIWindowOps.h"
#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/Invitations.h"
#include "core/items/Note.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/Message.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellState.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <exception>

std::function<TDB*()> TAIJournalForm::Database;
std::function<bool()> TAIJournalForm::DatabaseReady;
std::function<void(qint64 Id)> TAIJournalFormSteps::SelectRecord;

namespace {

TDB* JournalDatabase() {
    if (TAIJournalForm::Database) return TAIJournalForm::Database();
    return MainDatabase();
}

bool JournalDatabaseReady() {
    return TAIJournalForm::DatabaseReady ? TAIJournalForm::DatabaseReady() : IsAIDatabaseReady();
}

void JournalErrorBox(int TextId) {
    ShowMessageBoxOwned(nullptr, GetLangStr(TextId), GetLangStr(7571), MB_OK | MB_ICONERROR);
}

} // namespace

// Rows of the journal: a row's texts are made when the view asks for them,
// that is when it is drawn.
class TAIJournalModel : public QAbstractTableModel {
public:
    explicit TAIJournalModel(TAIJournalForm* Form) : QAbstractTableModel(Form), FForm(Form) {}
    int rowCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : FCount; }
    int columnCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : 3; }
    // A flat list: the view asks this of every row when it lays them out.
    bool hasChildren(const QModelIndex& Parent) const override { return !Parent.isValid() && FCount > 0; }
    QVariant data(const QModelIndex& Index, int Role) const override {
        if (Role != Qt::DisplayRole || !Index.isValid() || Index.row() >= int(FForm->FLines.size()))
            return {};
        const int Row = Index.row();
        if (Index.column() == 0) FForm->ListViewData(Row);
        const TAIJournalLine& L = FForm->Line(Row);
        switch (Index.column()) {
        case 0:
            return FForm->TimeText(Row);
        case 1:
            return L.Action;
        default:
            return L.Details;
        }
    }
    QVariant headerData(int Section, Qt::Orientation O, int Role) const override {
        if (O != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 || Section > 2) return {};
        return GetLangStr(7573 + Section);
    }
    // The rows follow the lines: more rows are inserted (the selection
    // stays), fewer reset the model.
    void Follow() {
        const int N = int(FForm->FLines.size());
        if (N > FCount) {
            beginInsertRows({}, FCount, N - 1);
            FCount = N;
            endInsertRows();
        } else if (N < FCount) {
            beginResetModel();
            FCount = N;
            endResetModel();
        }
    }
    void Repaint() {
        if (FCount > 0) emit dataChanged(index(0, 0), index(FCount - 1, 2));
    }

private:
    TAIJournalForm* FForm;
    int FCount = 0;
};

namespace {

// Draws a cell as one line of plain text, cut off with an ellipsis where it
// does not fit, on the selection colour when selected: the journal's cells
// hold no icons, checks or decorations, and the text is asked for once.
// A journal repeats its texts (the same actions, the same records, times of
// one minute), so each text is measured and laid out once for the view's
// font and drawn from that layout afterwards.
class TAIJournalCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QPalette::ColorGroup Group = !(Option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (Option.state & QStyle::State_Active)  ? QPalette::Active
                                                                                    : QPalette::Inactive;
        const bool Selected = Option.state & QStyle::State_Selected;
        if (Selected) Painter->fillRect(Option.rect, Option.palette.brush(Group, QPalette::Highlight));
        const QString Text = Index.data(Qt::DisplayRole).toString();
        if (Text.isEmpty()) return;
        const int Margin = ScaleByDPI(4);
        const QRect Box = Option.rect.adjusted(Margin, 0, -Margin, 0);
        if (Box.width() <= 0) return;
        const QFontMetrics& M = Option.fontMetrics;
        TakeFont(Option);
        const TShaped& Whole = Shaped(Text, Option.font, M);
        const TShaped& Shown =
            Whole.Width <= Box.width() ? Whole : Shaped(M.elidedText(Text, Qt::ElideRight, Box.width()), Option.font, M);
        // The painter comes with the view's font mostly: the font and pen
        // are changed only where they differ, and put back.
        const QColor Colour = Option.palette.color(Group, Selected ? QPalette::HighlightedText : QPalette::Text);
        const QPen OldPen = Painter->pen();
        const bool OtherFont = Painter->font() != Option.font;
        const QFont OldFont = OtherFont ? Painter->font() : QFont();
        if (OtherFont) Painter->setFont(Option.font);
        if (OldPen.color() != Colour || OldPen.style() != Qt::SolidLine) Painter->setPen(Colour);
        // One line, its top where the line of the font's height is centred
        // in the box.
        Painter->drawStaticText(QPointF(Box.left(), Box.top() + (Box.height() - M.height()) / 2), Shown.Layout);
        if (Painter->pen() != OldPen) Painter->setPen(OldPen);
        if (OtherFont) Painter->setFont(OldFont);
    }

    // Every cell is one line of plain text without decoration, so a row's
    // height and a cell's padding depend on the font and style only: they
    // are taken from the style once and the text's own width added.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QString Text = Index.data(Qt::DisplayRole).toString();
        if (Text.isEmpty()) return QStyledItemDelegate::sizeHint(Option, Index);
        TakeFont(Option);
        const TShaped& Whole = Shaped(Text, Option.font, Option.fontMetrics);
        QSize& Frame = Cache().Frame;
        if (!Frame.isValid()) {
            const QSize Base = QStyledItemDelegate::sizeHint(Option, Index);
            Frame = QSize(std::max(0, Base.width() - Whole.Width), Base.height());
        }
        return QSize(Whole.Width + Frame.width(), Frame.height());
    }

private:
    struct TShaped {
        QStaticText Layout;
        int Width = 0;
    };
    // The layouts and the frame hold for one font and style. They are kept
    // from one window to the next (the window is opened again and again on
    // the same texts), and dropped when the font or the style differs.
    struct TCache {
        QFont Font;
        const QStyle* Style = nullptr;
        QString StyleName; // with the pointer: a style made anew at the same address
        bool Valid = false;
        QSize Frame; // padding around the text, and the row height
        QHash<QString, TShaped> Shaped;
    };
    // Made on first use and dropped with the application object: fonts and
    // layouts do not outlive it.
    static TCache*& CacheInstance() {
        static TCache* C = nullptr;
        return C;
    }
    static TCache& Cache() {
        TCache*& C = CacheInstance();
        if (!C) {
            C = new TCache;
            qAddPostRoutine([] {
                delete CacheInstance();
                CacheInstance() = nullptr;
            });
        }
        return *C;
    }
    // A font is told apart by comparing it, which is quick for the view's
    // own font (the same shared data), not by building its key.
    static void TakeFont(const QStyleOptionViewItem& Option) {
        const QFont& Font = Option.font;
        TCache& C = Cache();
        const QStyle* Style = Option.widget ? Option.widget->style() : QApplication::style();
        if (C.Valid && C.Style == Style && C.StyleName == Style->name() && C.Font == Font) return;
        C.Font = Font;
        C.Style = Style;
        C.StyleName = Style->name();
        C.Valid = true;
        C.Shaped.clear();
        C.Frame = QSize();
    }
    static const TShaped& Shaped(const QString& Text, const QFont& Font, const QFontMetrics& M) {
        QHash<QString, TShaped>& Shaped = Cache().Shaped;
        auto It = Shaped.find(Text);
        if (It != Shaped.end()) return *It;
        // A view shows some dozens of rows: the cache holds a few screens.
        if (Shaped.size() >= 1024) Shaped.clear();
        TShaped S;
        S.Layout.setTextFormat(Qt::PlainText);
        S.Layout.setText(Text);
        S.Layout.prepare(QTransform(), Font);
        S.Width = M.horizontalAdvance(Text);
        return *Shaped.insert(Text, std::move(S));
    }
};

} // namespace

TAIJournalForm::TAIJournalForm(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
    FormCreate();
}

TAIJournalForm::~TAIJournalForm() = default;

void TAIJournalForm::FormCreate() {
    resize(ScaleByDPI(600), ScaleByDPI(492));
    setMinimumSize(ScaleByDPI(480), ScaleByDPI(400));
    setWindowTitle(GetLangStr(7571));
    IntroLabel = new QLabel(GetLangStr(7572), this);
    IntroLabel->setTextFormat(Qt::PlainText);
    ListView = new QTreeView(this);
    // The header is set before it has sections: no sizes worked out twice.
    ListView->header()->setStretchLastSection(false);
    ListView->header()->setSectionsMovable(false);
    FModel = new TAIJournalModel(this);
    ListView->setModel(FModel);
    ListView->setItemDelegate(new TAIJournalCellDelegate(ListView));
    ListView->setRootIsDecorated(false);
    ListView->setItemsExpandable(false);
    ListView->setUniformRowHeights(true);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setAttribute(Qt::WA_OpaquePaintEvent);
    // The first two columns are fitted to their texts below (FitFirstColumns),
    // the last one to the room left once the view has its size.
    ListView->setColumnWidth(2, ScaleByDPI(270));
    DetailLabel = new QLabel(this);
    DetailLabel->setWordWrap(true);
    DetailLabel->setTextFormat(Qt::PlainText);
    DetailLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    DetailLabel->setVisible(false);
    CountLabel = new QLabel(this);
    CountLabel->setTextFormat(Qt::PlainText);
    OpenBtn = new QPushButton(GetLangStr(7576), this);
    OpenBtn->setDefault(true);
    UndoBtn = new QPushButton(GetLangStr(7577), this);
    UndoBtn->setAutoDefault(false);
    CloseBtn = new QPushButton(GetLangStr(41), this);
    CloseBtn->setAutoDefault(false);
    OpenBtn->setEnabled(false);
    UndoBtn->setEnabled(false);
    connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenBtnClick(); });
    connect(UndoBtn, &QPushButton::clicked, this, [this] { UndoBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    // A mouse click makes the row current before it selects it: the
    // selection, however it was made, is what the buttons follow.
    connect(ListView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ListViewSelectItem(); });
    connect(ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ListViewSelectItem(); });
    connect(ListView, &QAbstractItemView::doubleClicked, this, [this] {
        if (OpenBtn->isEnabled()) OpenBtnClick();
    });
    FitFirstColumns();
    ListView->setFocus();
}

void TAIJournalForm::resizeEvent(QResizeEvent* E) {
    QDialog::resizeEvent(E);
    // The controls keep their distances to the edges they are anchored to.
    const int W = width(), H = height(), M = ScaleByDPI(8);
    // A line is 17 scaled pixels, or the font's own line spacing where that
    // is more (a larger font than the scale alone gives), so that no text
    // runs into the control below it.
    const int IntroH = std::max(ScaleByDPI(17), IntroLabel->fontMetrics().height());
    const int CountH = std::max(ScaleByDPI(17), CountLabel->fontMetrics().height());
    const int DetailLineH = std::max(ScaleByDPI(17), DetailLabel->fontMetrics().lineSpacing());
    // The buttons from the bottom edge up, as tall as their texts need.
    const int BtnW = std::max({ScaleByDPI(80), OpenBtn->sizeHint().width(), UndoBtn->sizeHint().width(),
                               CloseBtn->sizeHint().width()});
    const int BtnH = std::max(ScaleByDPI(26), OpenBtn->sizeHint().height());
    const int CloseTop = std::min(H - ScaleByDPI(492 - 458), H - M - BtnH);
    const int BtnTop = std::min(H - ScaleByDPI(492 - 420), CloseTop - ScaleByDPI(12) - BtnH);
    IntroLabel->setGeometry(M, M, W - 2 * M, IntroH);
    const int CountTop = std::min(H - ScaleByDPI(492 - 393), BtnTop - ScaleByDPI(4) - CountH);
    CountLabel->setGeometry(M, CountTop, W - 2 * M, CountH);
    const int ListTop = std::max(ScaleByDPI(31), M + IntroH + ScaleByDPI(6));
    // Room for a detail of two lines stays between the list and the count.
    const int ListBottom =
        FLines.empty() && CountLabel->text().size() > 0
            ? CountTop - M
            : std::min(H - ScaleByDPI(492 - 347), CountTop - 2 * DetailLineH - ScaleByDPI(8));
    ListView->setGeometry(M, ListTop, W - 2 * M, std::max(ScaleByDPI(40), ListBottom - ListTop));
    OpenBtn->setGeometry(M, BtnTop, BtnW, BtnH);
    UndoBtn->setGeometry(std::max(ScaleByDPI(100), M + BtnW + ScaleByDPI(12)), BtnTop, BtnW, BtnH);
    CloseBtn->setGeometry(W - M - BtnW, CloseTop, BtnW, BtnH);
    if (DetailLabel->isVisible()) {
        const int Lines = std::clamp(LabelLineCount(DetailLabel), 1, 2);
        DetailLabel->setGeometry(M, CountTop - Lines * DetailLineH - ScaleByDPI(4), W - 2 * M, Lines * DetailLineH);
    }
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(AIJournalFitColumnEvent)));
}

void TAIJournalForm::FitFirstColumns() {
    const QString TimeCaption = GetLangStr(7573), ActionCaption = GetLangStr(7574);
    const QStringList Actions = AIJournalActionSamples();
    // The time samples are many dates formatted: made again only when the
    // format settings were replaced (each change makes a new set, and the
    // one held here keeps its identity) or the font or the other texts
    // differ from the last open's. The font and texts are compared as they
    // are, no key is built of them on every open; held until the
    // application object goes (a font does not outlive it).
    struct TLastFit {
        std::shared_ptr<const TFormatSettings> Formats;
        QFont Font;
        QString TimeCaption, ActionCaption;
        QStringList Actions;
        std::pair<int, int> Widths;
    };
    static TLastFit* LastFit = nullptr;
    if (!LastFit) {
        LastFit = new TLastFit;
        qAddPostRoutine([] {
            delete LastFit;
            LastFit = nullptr;
        });
    }
    TLastFit& Last = *LastFit;
    const std::shared_ptr<const TFormatSettings> Formats = FormatSettings();
    const int Extra = ScaleByDPI(16);
    if (Last.Formats && Last.Formats == Formats && Last.Font == ListView->font() &&
        Last.TimeCaption == TimeCaption && Last.ActionCaption == ActionCaption && Last.Actions == Actions) {
        ListView->setColumnWidth(0, Last.Widths.first + Extra);
        ListView->setColumnWidth(1, Last.Widths.second + Extra);
        return;
    }
    const QStringList Times = AIJournalTimeSamples();
    // The widths are measured once for a font and the texts it measures:
    // the window is opened again and again with the same ones.
    static QHash<QString, std::pair<int, int>> Fitted;
    const QString Key = ListView->font().key() + QChar(0x1F) + TimeCaption + QChar(0x1F) + ActionCaption +
                        QChar(0x1F) + Times.join(QChar(0x1E)) + QChar(0x1F) + Actions.join(QChar(0x1E));
    auto It = Fitted.constFind(Key);
    if (It == Fitted.constEnd()) {
        const QFontMetrics M(ListView->font());
        auto Widest = [&](const QString& Caption, const QStringList& Samples) {
            int W = M.horizontalAdvance(Caption);
            for (const QString& S : Samples)
                W = std::max(W, M.horizontalAdvance(S));
            return W;
        };
        if (Fitted.size() > 16) Fitted.clear();
        It = Fitted.insert(Key, {Widest(TimeCaption, Times), Widest(ActionCaption, Actions)});
    }
    Last = {Formats, ListView->font(), TimeCaption, ActionCaption, Actions, *It};
    ListView->setColumnWidth(0, It->first + Extra);
    ListView->setColumnWidth(1, It->second + Extra);
}

void TAIJournalForm::FitLastColumn() {
    if (!ListView->header() || ListView->header()->count() < 3) return;
    const int W = ListView->viewport()->width() - ListView->columnWidth(0) - ListView->columnWidth(1);
    ListView->setColumnWidth(2, std::max(W, ScaleByDPI(80)));
}

bool TAIJournalForm::Load() {
    FLines.clear();
    FBuilt.clear();
    FTimeTexts.clear();
    FNames.clear();
    FOldest = 0;
    FModel->Follow();
    if (!ReadPage(0)) return false;
    ShowLines();
    std::vector<int> Rows;
    const int First = std::max(0, ListView->indexAt(QPoint(0, 0)).row());
    const int PerPage =
        std::max(1, ListView->viewport()->height() / std::max(1, ListView->sizeHintForRow(0)));
    for (int R = First; R <= First + PerPage && R < int(FLines.size()); ++R)
        Rows.push_back(R);
    ResolveNames(Rows);
    if (!FLines.empty()) {
        ListView->setCurrentIndex(FModel->index(0, 0));
        ListView->setFocus();
    }
    return true;
}

// Whether a failed first read is explained by a journal table missing; the
// table is looked up only then, the open of the window reads no catalogue.
static bool JournalTableMissing(TDB* Db) {
    try {
        return !Db || !AIJournalTableExists(*Db);
    } catch (...) {
        return false;
    }
}

bool TAIJournalForm::ReadPage(qint64 Before) {
    TDB* Db = nullptr;
    const bool First = Before == 0;
    try {
        Db = JournalDatabase();
        if (First && !Db) {
            JournalErrorBox(7586);
            return false;
        }
        for (;;) {
            std::vector<TAIJournalEntry> Entries = ReadAIJournalPage(Db, Before, AIJournalPageSize);
            bool Added = false;
            // The first page in one allocation; later ones grow as vectors do.
            if (FLines.empty()) {
                FLines.reserve(Entries.size());
                FBuilt.reserve(Entries.size());
            }
            for (TAIJournalEntry& E : Entries)
                if (AIJournalLineShown(E.EventType, E.Tool)) {
                    FLines.emplace_back().Entry = std::move(E);
                    FBuilt.push_back(false);
                    Added = true;
                }
            if (!Entries.empty()) FOldest = Before = Entries.back().IdEntry;
            FMore = int(Entries.size()) == AIJournalPageSize;
            if (Added || !FMore) break;
        }
        if (First) FTotal = CountAIJournalLines(Db);
        return true;
    } catch (const std::exception& E) {
        if (First && JournalTableMissing(Db)) {
            JournalErrorBox(7586);
            return false;
        }
        AIHostLog(QStringLiteral("AI journal: the journal could not be read (%1)")
                      .arg(CurrentExceptionClassName()));
        JournalErrorBox(IsRealJournalError(E) ? 7588 : 7587);
        return false;
    } catch (...) {
        if (First && JournalTableMissing(Db)) {
            JournalErrorBox(7586);
            return false;
        }
        AIHostLog(QStringLiteral("AI journal: the journal could not be read (%1)")
                      .arg(CurrentExceptionClassName()));
        JournalErrorBox(7588);
        return false;
    }
}

void TAIJournalForm::ShowLines() {
    FModel->Follow();
    FitLastColumn();
    CountLabel->setText(AIJournalCountText(int(std::max<qint64>(FTotal, qint64(FLines.size())))));
    resizeEvent(nullptr);
    FModel->Repaint();
    UpdateSelection();
}

void TAIJournalForm::ListViewData(int Row) {
    if (Row < 0 || Row >= int(FLines.size())) return;
    if (Line(Row).Details.isEmpty()) {
        if (std::find(FDrawnRows.begin(), FDrawnRows.end(), Row) == FDrawnRows.end())
            FDrawnRows.push_back(Row);
        if (!FNamesPosted) {
            FNamesPosted = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::Type(AIJournalResolveNamesEvent)));
        }
    }
    if (FMore && !FOlderPosted && Row == int(FLines.size()) - 1) {
        FOlderPosted = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(AIJournalLoadOlderEvent)));
    }
}

TAIJournalLine& TAIJournalForm::Line(int Row) {
    TAIJournalLine& L = FLines[size_t(Row)];
    if (!FBuilt[size_t(Row)]) {
        L = BuildAIJournalLine(L.Entry, AIJournalKindOfId);
        FBuilt[size_t(Row)] = true;
    }
    return L;
}

const QString& TAIJournalForm::TimeText(int Row) {
    // The view asks for a cell's text several times a paint; the format is
    // read and applied once a line.
    if (FTimeTexts.size() < FLines.size()) FTimeTexts.resize(FLines.size());
    QString& Text = FTimeTexts[size_t(Row)];
    if (Text.isNull()) Text = AIJournalTimeText(FLines[size_t(Row)].Entry.Time);
    return Text;
}

bool TAIJournalForm::event(QEvent* E) {
    switch (int(E->type())) {
    case AIJournalLoadOlderEvent:
        LoadOlder();
        return true;
    case AIJournalResolveNamesEvent: {
        std::vector<int> Rows;
        Rows.swap(FDrawnRows);
        if (!CheckReady()) {
            FNamesPosted = false;
            return true;
        }
        ResolveNames(Rows);
        FNamesPosted = false;
        FModel->Repaint();
        return true;
    }
    case AIJournalFitColumnEvent:
        FitLastColumn();
        return true;
    default:
        return QDialog::event(E);
    }
}

void TAIJournalForm::LoadOlder() {
    FOlderPosted = false;
    if (!FMore) return;
    if (!CheckReady()) return;
    if (ReadPage(FOldest))
        ShowLines();
    else
        FMore = false;
}

bool TAIJournalForm::CheckReady() {
    if (JournalDatabaseReady()) return true;
    JournalErrorBox(7585);
    done(QDialog::Rejected);
    return false;
}

void TAIJournalForm::ResolveNames(const std::vector<int>& Rows) {
    for (;;) {
        QHash<qint64, TAIJournalKind> Wanted;
        for (int R : Rows) {
            if (R < 0 || R >= int(FLines.size())) continue;
            TAIJournalLine& L = Line(R);
            if (!L.Details.isEmpty()) continue;
            TAIJournalRecord Record;
            if (FirstUnnamedRecord(L, FNames, Record))
                Wanted.insert(Record.Id, Record.Kind);
            else
                L.Details = AIJournalDetails(L, FNames);
        }
        if (Wanted.isEmpty()) return;
        try {
            FetchNames(Wanted);
        } catch (...) {
            AIHostLog(QStringLiteral("AI journal: the names of the records could not be read (%1)")
                          .arg(CurrentExceptionClassName()));
            for (int R : Rows)
                if (R >= 0 && R < int(FLines.size()) && Line(R).Details.isEmpty())
                    Line(R).Details = GetLangStr(7589);
            return;
        }
    }
}

void TAIJournalForm::FetchNames(const QHash<qint64, TAIJournalKind>& Wanted) {
    TDB* Db = JournalDatabase();
    if (!Db) throw EAIJournalReadError(QStringLiteral("The database is not connected."));
    for (TAIJournalKind Kind : {ajkTask, ajkEvent, ajkNote, ajkContact, ajkMessage}) {
        QStringList Ids;
        for (auto It = Wanted.cbegin(); It != Wanted.cend(); ++It)
            if (It.value() == Kind) Ids << QString::number(It.key());
        if (Ids.isEmpty()) continue;
        std::unique_ptr<TVexaItemList> List;
        switch (Kind) {
        case ajkTask:
            List = std::make_unique<TToDoList>(*Db);
            break;
        case ajkEvent:
            List = std::make_unique<TTaskList>(*Db);
            break;
        case ajkNote:
            List = std::make_unique<TNoteList>(*Db);
            break;
        case ajkContact:
            List = std::make_unique<TContactList>(*Db);
            break;
        default:
            List = std::make_unique<TMessageList>(*Db);
            break;
        }
        List->Load(Ids.join(QLatin1Char(',')));
        for (qsizetype i = 0; i < List->Count(); ++i)
            if (TVexaItem* Item = (*List)[i]) FNames.insert(Item->idItem(), AIJournalNameOfItem(*Item, Kind));
        for (const QString& Id : Ids) {
            const qint64 V = Id.toLongLong();
            if (!FNames.contains(V)) FNames.insert(V, TAIJournalName{false, QString()});
        }
    }
}

int TAIJournalForm::SelectedRow() const {
    const QModelIndex I = ListView->currentIndex();
    return I.isValid() && ListView->selectionModel()->isRowSelected(I.row(), {}) ? I.row() : -1;
}

void TAIJournalForm::ListViewSelectItem() {
    UpdateSelection();
}

void TAIJournalForm::UpdateSelection() {
    ShowDetail(QString());
    OpenBtn->setEnabled(false);
    UndoBtn->setEnabled(false);
    const int Row = SelectedRow();
    if (Row < 0 || Row >= int(FLines.size())) return;
    const TAIJournalTarget& T = Line(Row).Target;
    OpenBtn->setEnabled(T.CanOpen);
    if (T.Kind == ajkNone) return;
    try {
        const TAIJournalFacts Facts = ReadAIJournalFacts(JournalDatabase(), T.Kind, T.Id);
        ShowDetail(AIJournalRecordDetail(T.Kind, Facts));
        UndoBtn->setEnabled(T.CanUndo && AIJournalRecordState(Facts) != 2);
    } catch (...) {
        AIHostLog(
            QStringLiteral("AI journal: the record could not be read (%1)").arg(CurrentExceptionClassName()));
        ShowDetail(GetLangStr(7589));
    }
}

void TAIJournalForm::ShowDetail(const QString& Text) {
    DetailLabel->setText(Text);
    DetailLabel->setVisible(!Text.isEmpty());
    if (!Text.isEmpty()) resizeEvent(nullptr);
}

void TAIJournalForm::OpenBtnClick() {
    const int Row = SelectedRow();
    if (Row < 0 || !CheckReady()) return;
    TAIJournalFormSteps Steps(JournalDatabase());
    if (OpenAIJournalTarget(Steps, Line(Row).Target) == 0) {
        FNavigated = true;
        done(QDialog::Accepted);
    } else {
        UpdateSelection();
    }
}

void TAIJournalForm::UndoBtnClick() {
    const int Row = SelectedRow();
    if (Row < 0 || !CheckReady()) return;
    TAIJournalFormSteps Steps(JournalDatabase());
    UndoAIJournalTarget(Steps, Line(Row).Target);
    // Every line naming a record is resolved anew: the undone record may
    // show on several of them.
    FNames.clear();
    // Lines not made yet are made with their names unknown anyway.
    for (size_t i = 0; i < FLines.size(); ++i)
        if (FBuilt[i] && !FLines[i].Records.empty()) FLines[i].Details.clear();
    FModel->Repaint();
    UpdateSelection();
}

// ---- Steps -----------------------------------------------------------------------------

TAIJournalFacts TAIJournalFormSteps::ReadFacts(TAIJournalKind Kind, qint64 Id) {
    return ReadAIJournalFacts(FDatabase, Kind, Id);
}

bool TAIJournalFormSteps::Confirm(const QString& Question) {
    return ShowMessageBoxOwned(nullptr, Question, GetLangStr(7580), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool TAIJournalFormSteps::TrashEnabled() {
    return Settings::Trash::Enabled;
}

bool TAIJournalFormSteps::DeleteRecord(TAIJournalKind Kind, qint64 Id) {
    if (!FDatabase) return false;
    const QString Ids = QString::number(Id);
    if (!AskCancelInvitationsForIDs(*FDatabase, Ids)) return false;
    const bool Trash = TrashEnabled();
    switch (Kind) {
    case ajkTask:
        DeleteToDos(*FDatabase, Ids, Trash);
        break;
    case ajkEvent:
        DeleteTasks(*FDatabase, Ids, Trash);
        break;
    case ajkNote:
        DeleteNotes(*FDatabase, Ids, Trash);
        break;
    default:
        return false;
    }
    return true;
}

void TAIJournalFormSteps::ShowRecord(TAIJournalKind, qint64 Id) {
    if (SelectRecord) {
        SelectRecord(Id);
        return;
    }
    if (auto* F = dynamic_cast<IMainWindow*>(AIMainWindow())) F->SelectRecord(Id);
}

void TAIJournalFormSteps::Notify(const QString& Text) {
    ShowMessageBoxOwned(nullptr, Text, GetLangStr(7571), MB_OK | MB_ICONINFORMATION);
}

void TAIJournalFormSteps::Log(const QString& Line) {
    AIHostLog(Line);
}

// ---- Names and kinds -------------------------------------------------------------------

TAIJournalName AIJournalNameOfItem(TVexaItem& Item, TAIJournalKind Kind) {
    TAIJournalName N;
    N.Found = true;
    const int Module = ItemTypeModule(Item.ItemType());
    if (IsModuleLocked(Module) && Module != CurrentModule) return N;
    switch (Kind) {
    case ajkTask:
    case ajkEvent:
        N.Title = Item.Subject();
        if (N.Title.trimmed().isEmpty())
            N.Title = Item.GetFullText().section(QLatin1Char('\n'), 0, 0).trimmed();
        break;
    case ajkMessage:
        N.Title = static_cast<TMessage&>(Item).GetSubject();
        break;
    case ajkContact:
        N.Title = Item.Subject();
        if (N.Title.trimmed().isEmpty()) N.Title = Item.GetShortText();
        break;
    default:
        N.Title = Item.Subject();
        break;
    }
    return N;
}

TAIJournalKind AIJournalKindOfId(qint64 Id) {
    switch (ItemTypeOfID(Id)) {
    case itToDo:
        return ajkTask;
    case itTask:
        return ajkEvent;
    case itNote:
        return ajkNote;
    case itContact:
        // Small numbers read as contacts; they are no record id.
        return Id > 4294967295LL ? ajkContact : ajkNone;
    case itMessage:
        return ajkMessage;
    default:
        return ajkNone;
    }
}

// ---- Menu item and opening ------------------------------------------------------------

TAIJournalMenuItem::TAIJournalMenuItem(QObject* Parent) : QAction(Parent) {
    setObjectName(QStringLiteral("AIJournalMI"));
    connect(this, &QAction::triggered, this, [] { OpenAIJournalWindow(); });
}

bool OpenAIJournalWindow() {
    if (!JournalDatabaseReady()) {
        JournalErrorBox(7585);
        return false;
    }
    TAIJournalForm F(AIMainWindow());
    if (!F.Load()) return false;
    F.exec();
    return F.FNavigated;
}

bool UpdateAIJournalMenuItem(bool Allowed, bool Visible, QWidget* Main) {
    if (!Main) Main = AIMainWindow();
    if (!Main) return false;
    bool Journal = false;
    if (Allowed && Visible) {
        try {
            TDB* Db = JournalDatabase();
            Journal = Db && AIJournalTableExists(*Db);
        } catch (...) {
            AIHostLog(QStringLiteral("AI journal: the table could not be looked up (%1)")
                          .arg(CurrentExceptionClassName()));
            Journal = false;
        }
    }
    QAction* Item = Main->findChild<QAction*>(QStringLiteral("AIJournalMI"));
    if (!Item) {
        QMenu* Tools = Main->findChild<QMenu*>(QStringLiteral("ToolsMI"));
        if (!Tools) return false;
        QAction* Before = nullptr;
        bool AfterWizard = false;
        const QList<QAction*> Actions = Tools->actions();
        for (qsizetype i = 0; i < Actions.size(); ++i)
            if (Actions[i]->objectName() == QLatin1String("AIWizardMI")) {
                Before = i + 1 < Actions.size() ? Actions[i + 1] : nullptr;
                AfterWizard = true;
                break;
            }
        if (!AfterWizard)
            for (QAction* A : Actions)
                if (A->objectName() == QLatin1String("ToolsOptionsMI")) Before = A;
        Item = new TAIJournalMenuItem(Tools);
        Tools->insertAction(Before, Item);
    }
    Item->setText(GetLangStr(7570));
    Item->setVisible(Visible);
    Item->setEnabled(Visible && Allowed && Journal);
    return Item->isEnabled();
}
