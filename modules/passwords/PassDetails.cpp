#include "modules/passwords/PassDetails.h"

#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/NoteIcon.h"
#include "core/items/PassEntry.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/PanelLayout.h"
#include "core/utils/URLDetection.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/passwords/PassClipboard.h"
#include "modules/passwords/PassEntriesList.h"
#include "modules/passwords/PassFrm.h"
#include "modules/passwords/PassGenDlg.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/ProgramIcon.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int PassNewFieldHelp = 99;
constexpr int PassNewRowsTop = 9;

// A widget whose painting and clicks the pane does itself.
class TPassPaintBox : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void(QPainter&)> OnPaint;
    std::function<void(const QPoint&)> OnClick;
    std::function<void(const QPoint&)> OnMouseMove;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (OnPaint) OnPaint(p);
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        if (Event->button() == Qt::LeftButton && OnClick) OnClick(Event->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        if (OnMouseMove) OnMouseMove(Event->position().toPoint());
    }
};

// The rich-text frame of a field row. The frame class has no meta-object of
// its own, so it is told apart by its C++ type.
TTagEditFrame* PassNewRowFrame(QWidget* Row) {
    for (QObject* child : Row->children())
        if (auto* frame = dynamic_cast<TTagEditFrame*>(child)) return frame;
    return nullptr;
}

QString PassNewFindWords(TPasswordsForm& Form) {
    return Form.FindCB ? Form.FindCB->text().trimmed() : QString();
}

// The groups and notes labels: two points larger, semibold where installed.
void StylePassNewLabel(QLabel* Label, const QFont& Base) {
    QFont font = Base;
    font.setPointSizeF(Base.pointSizeF() > 0 ? Base.pointSizeF() + 2 : 11);
    if (QFontDatabase::hasFamily(QStringLiteral("Segoe UI Semibold")))
        font.setFamily(QStringLiteral("Segoe UI Semibold"));
    else
        font.setBold(true);
    Label->setFont(font);
    Label->setStyleSheet(IsDarkTheme() ? QStringLiteral("color:#D6D6D6") : QStringLiteral("color:#424242"));
}

QToolButton* PassNewButton(QWidget* Row, const char* Name, int Width, int Height) {
    auto* b = new QToolButton(Row);
    b->setObjectName(QString::fromLatin1(Name));
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    b->setFixedSize(Width, Height);
    return b;
}

} // namespace

TPassDetailsPane::TPassDetailsPane(TPasswordsForm& Form, QWidget* Parent) : QWidget(Parent), FForm(Form) {
    setObjectName(QStringLiteral("PassDetailsPane"));
    // The splitter may take the pane down to one pixel (collapsed).
    if (Parent) Parent->setMinimumSize(1, 1);
    setMinimumSize(1, 1);
    BuildControls();
    // The pane fills its parent, which keeps no layout of its own.
    if (Parent) {
        Parent->installEventFilter(this);
        setGeometry(Parent->rect());
    }
}

TPassDetailsPane::~TPassDetailsPane() {
    if (LinksFrame1) LinksFrame1->DonePanel();
    // The editors go while the pane is whole: leaving one still stores it.
    RedrawTimer->stop();
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

int TPassDetailsPane::WideLimit() {
    return ScaleByDPI(800);
}

int TPassDetailsPane::NotesMinHeight() {
    return ScaleByDPI(134);
}

int TPassDetailsPane::RowHeight() const {
    const double size = PassNewAdditPan ? PassNewAdditPan->font().pointSizeF() : 9;
    return std::max(ScaleByDPI(25), int(std::lround(size * 25 / 10)));
}

QString TPassDetailsPane::RowKey(TPassEntry& Entry, const TPassEntryField& Field) const {
    QString kind;
    if (Field.idField() == PassFieldPassword)
        kind = Entry.GetReadOnly() ? QStringLiteral("e1") : QStringLiteral("e0");
    else if (Field.Masked())
        kind = QStringLiteral("e");
    else
        kind = QStringLiteral("t");
    const double size = PassNewAdditPan->font().pointSizeF();
    return QStringLiteral("%1:%2:%3:%4").arg(Field.idField()).arg(kind).arg(size).arg(RowHeight());
}

void TPassDetailsPane::BuildControls() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    PassNewPnl = new QWidget(this);
    PassNewPnl->setObjectName(QStringLiteral("PassNewPnl"));
    PassNewPnl->setFixedHeight(ScaleByDPI(89));
    PassNewPnl->setAutoFillBackground(true);
    PassNewPnl->setBackgroundRole(QPalette::Base);
    PassNewPnl->installEventFilter(this);
    outer->addWidget(PassNewPnl);
    auto* ava = new TPassPaintBox(PassNewPnl);
    PassAvaPB = ava;
    PassAvaPB->setObjectName(QStringLiteral("PassAvaPB"));
    PassAvaPB->setGeometry(ScaleByDPI(11), ScaleByDPI(10), ScaleByDPI(32), ScaleByDPI(32));
    ava->OnPaint = [this](QPainter& p) {
        p.fillRect(PassAvaPB->rect(), PassAvaPB->palette().color(QPalette::Base));
        TPassEntry* entry = FForm.GetFocusedPassEntry();
        if (!entry) return;
        int image = PassIconImage(FForm.FGroupIcons.get(), entry->IconIndex());
        TMainImageList which = TMainImageList::NotesIL;
        // Without an icon of its own: the key image.
        if (image < 0) {
            which = TMainImageList::ButtonsIL;
            image = 28;
        }
        const TImageList* images = MainImageList(which);
        if (!images || image >= images->Count()) return;
        const QPoint c = PassAvaPB->rect().center();
        DrawImageAdaptive(p, images, image, c.x() - ScaleByDPI(8), c.y() - ScaleByDPI(8));
    };
    auto* title = new TPassPaintBox(PassNewPnl);
    PassNewLbl = title;
    PassNewLbl->setObjectName(QStringLiteral("PassNewLbl"));
    PassNewLbl->setMouseTracking(true);
    QFont titleFont = PassNewLbl->font();
    titleFont.setPixelSize(ScaleByDPI(22));
    PassNewLbl->setFont(titleFont);
    title->OnPaint = [this](QPainter& p) {
        p.setFont(PassNewLbl->font());
        DrawHighlightedTagText(p, FPassNewLblText, PassNewLbl->rect(), DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS,
                               PassNewFindWords(FForm));
    };
    title->OnClick = [this](const QPoint& pos) { PassNewLblClick(pos); };
    title->OnMouseMove = [this](const QPoint& pos) {
        const QString link = TitleLinkAt(pos);
        PassNewLbl->setCursor(link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        if (!Settings::Options::DisableTooltips && !link.isEmpty())
            QToolTip::showText(PassNewLbl->mapToGlobal(pos + QPoint(8, 16)), GetLinkHint(link), PassNewLbl);
    };
    auto* line = new QWidget(PassNewPnl);
    line->setObjectName(QStringLiteral("Shape8"));
    line->setAutoFillBackground(true);
    line->setBackgroundRole(QPalette::Mid);
    ForTagsPnl = new QWidget(PassNewPnl);
    ForTagsPnl->setObjectName(QStringLiteral("ForTagsPnl"));
    TagsBtn = new QToolButton(ForTagsPnl);
    TagsBtn->setObjectName(QStringLiteral("TagsBtn"));
    TagsBtn->setFixedSize(ScaleByDPI(25), ScaleByDPI(25));
    TagsBtn->setAutoRaise(true);
    TagsBtn->setText(QStringLiteral("#"));
    connect(TagsBtn, &QToolButton::clicked, this, [this] { SelectTagsBtnClick(); });
    TagsFrameNew = CreateTagsFrame(ForTagsPnl);
    TagsFrameNew->Widget()->setObjectName(QStringLiteral("TagsFrameNew"));
    TagsFrameNew->SetOnDelTagClick([this](const QString& tag) { RemoveEntryTag(tag); });
    TagsFrameNew->SetOnTagsChanged([this] { StoreEntryTags(); });
    PassTabBtnsPnl = new QWidget(PassNewPnl);
    PassTabBtnsPnl->setObjectName(QStringLiteral("PassTabBtnsPnl"));
    auto* tabs = new QHBoxLayout(PassTabBtnsPnl);
    tabs->setContentsMargins(ScaleByDPI(5), ScaleByDPI(5), ScaleByDPI(5), ScaleByDPI(5));
    tabs->setSpacing(ScaleByDPI(2));
    const auto tabButton = [this, tabs](const char* name, int page) {
        auto* b = new QToolButton(PassTabBtnsPnl);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setCheckable(true);
        b->setFixedHeight(ScaleByDPI(26));
        connect(b, &QToolButton::clicked, this, [this, page] { ShowPage(page); });
        tabs->addWidget(b);
        return b;
    };
    MainTabBtn = tabButton("MainTabBtn", 0);
    AttachmTabBtn = tabButton("AttachmTabBtn", 1);
    ReferencesTabBtn = tabButton("ReferencesTabBtn", 2);
    tabs->addStretch(1);

    PassEntryEditPC = new QStackedWidget(this);
    PassEntryEditPC->setObjectName(QStringLiteral("PassEntryEditPC"));
    outer->addWidget(PassEntryEditPC, 1);
    connect(PassEntryEditPC, &QStackedWidget::currentChanged, this, [this] {
        if (FForm.isVisible()) UpdateTabButtons();
        PostPassNewArrange();
    });
    AllNewTS = new QWidget(PassEntryEditPC);
    AllNewTS->setObjectName(QStringLiteral("AllNewTS"));
    auto* all = new QVBoxLayout(AllNewTS);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    PassNewSB = new QScrollArea(AllNewTS);
    PassNewSB->setObjectName(QStringLiteral("PassNewSB"));
    PassNewSB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PassNewSB->setFrameShape(QFrame::NoFrame);
    PassNewSB->setWidgetResizable(false);
    PassNewSB->installEventFilter(this);
    all->addWidget(PassNewSB, 1);
    PassNewSBPan = new QWidget;
    PassNewSBPan->setObjectName(QStringLiteral("PassNewSBPan"));
    PassNewSB->setWidget(PassNewSBPan);
    PassNewCol1Pan = new QWidget(PassNewSBPan);
    PassNewCol1Pan->setObjectName(QStringLiteral("PassNewCol1Pan"));
    PassNewCol2Pan = new QWidget(PassNewSBPan);
    PassNewCol2Pan->setObjectName(QStringLiteral("PassNewCol2Pan"));
    PassNewCol2Pan->hide();
    PassNewAdditPan = new QWidget(PassNewCol1Pan);
    PassNewAdditPan->setObjectName(QStringLiteral("PassNewAdditPan"));
    PassNewMembPan = new QWidget(PassNewCol1Pan);
    PassNewMembPan->setObjectName(QStringLiteral("PassNewMembPan"));
    Label5 = new QLabel(PassNewMembPan);
    Label5->setObjectName(QStringLiteral("Label5"));
    PassNewNotesPan = new QWidget(PassNewCol1Pan);
    PassNewNotesPan->setObjectName(QStringLiteral("PassNewNotesPan"));
    Label6 = new QLabel(PassNewNotesPan);
    Label6->setObjectName(QStringLiteral("Label6"));
    PassNewNotesTEF = new TTagEditFrame(PassNewNotesPan);
    PassNewNotesTEF->setObjectName(QStringLiteral("PassNewNotesTEF"));
    PassNewNotesTEF->RichViewEdit()->setObjectName(QStringLiteral("NotesMem"));
    FForm.RegisterDetailsEditor(PassNewNotesTEF->RichViewEdit());
    PassNewNotesTEF->RichViewEdit()->installEventFilter(this);
    connect(PassNewNotesTEF->RichViewEdit()->document(), &QTextDocument::contentsChanged, this, [this] {
        // A change of the notes' height asks for an arrangement.
        const int h = int(PassNewNotesTEF->RichViewEdit()->document()->size().height());
        if (h != FLastNotesHeight) PostPassNewArrange();
    });
    AttachmFilesFrame1 = new TAttachmFrame2(AllNewTS);
    AttachmFilesFrame1->setObjectName(QStringLiteral("AttachmFilesFrame1"));
    AttachmFilesFrame1->setFixedHeight(ScaleByDPI(40));
    all->addWidget(AttachmFilesFrame1);
    PassEntryEditPC->addWidget(AllNewTS);

    const TPassEntryPages pages = AddPassEntryPages(PassEntryEditPC);
    AttachmTS = pages.AttachmTS;
    AttachmFilesFrame2 = pages.AttachmFilesFrame2;
    ReferencesTS = pages.ReferencesTS;
    LinksFrame1 = pages.LinksFrame1;

    if (FForm.Splitter1) connect(FForm.Splitter1, &QSplitter::splitterMoved, this, [this] { Splitter1Moved(); });
    RedrawTimer = new QTimer(this);
    RedrawTimer->setObjectName(QStringLiteral("PaneRedrawTimer"));
    RedrawTimer->setSingleShot(true);
    RedrawTimer->setInterval(100);
    connect(RedrawTimer, &QTimer::timeout, this, [this] { PostPassNewArrange(); });
}

TPassEntryPages AddPassEntryPages(QStackedWidget* PageControl) {
    TPassEntryPages pages;
    pages.AttachmTS = new QWidget(PageControl);
    pages.AttachmTS->setObjectName(QStringLiteral("AttachmTS"));
    auto* att = new QVBoxLayout(pages.AttachmTS);
    att->setContentsMargins(0, 0, 0, 0);
    pages.AttachmFilesFrame2 = new TAttachmFilesFrame(pages.AttachmTS);
    pages.AttachmFilesFrame2->setObjectName(QStringLiteral("AttachmFilesFrame2"));
    att->addWidget(pages.AttachmFilesFrame2);
    PageControl->addWidget(pages.AttachmTS);
    pages.ReferencesTS = new QWidget(PageControl);
    pages.ReferencesTS->setObjectName(QStringLiteral("ReferencesTS"));
    auto* refs = new QVBoxLayout(pages.ReferencesTS);
    refs->setContentsMargins(0, 0, 0, 0);
    pages.LinksFrame1 = CreateLinksPanel(pages.ReferencesTS);
    if (pages.LinksFrame1) {
        pages.LinksFrame1->PanelWidget()->setObjectName(QStringLiteral("LinksFrame1"));
        refs->addWidget(pages.LinksFrame1->PanelWidget());
    }
    PageControl->addWidget(pages.ReferencesTS);
    return pages;
}

// ---- Showing ---------------------------------------------------------------------------------

void TPassDetailsPane::ShowPassEntry(bool Force) {
    const QModelIndex focused = FForm.PassEntriesVT->currentIndex();
    if (focused.isValid() && TPasswordsForm::IsAddNewNode(focused)) return;
    FForm.ShowPassEntryTimer->stop();
    if (!FForm.isVisible()) return;
    TPassEntry* entry = FForm.GetFocusedPassEntry();
    PassNewPnl->setVisible(entry != nullptr);
    // A collapsed pane keeps its pages hidden.
    const bool room = FForm.PreviewPnl->width() > 1 && FForm.PreviewPnl->height() > 1;
    PassEntryEditPC->setVisible(entry != nullptr && room);
    const bool searching = !PassNewFindWords(FForm).isEmpty();
    setAutoFillBackground(true);
    setBackgroundRole(!entry && searching ? QPalette::Base : QPalette::Light);
    setToolTip(!entry && !searching ? GetLangStr(1072) : QString());
    const qint64 id = entry ? entry->idItem() : 0;
    if (id == TPasswordsForm::LastShownPassEntryID && !Force && id == FPassNewFilledID) return;
    TPasswordsForm::LastShownPassEntryID = id;
    UpdatePassNewHeader(entry);
    FillPassNewFields(false);
    TDatabase* db = MainDatabase();
    const bool readOnly = entry && entry->GetReadOnly();
    if (db) {
        AttachmFilesFrame1->Load(*db, id, readOnly, false);
        AttachmFilesFrame2->Load(*db, id, readOnly, false);
    }
    if (entry)
        if (auto* main = ShellMainWindow()) main->ItemsHistoryAdd(id);
    if (LinksFrame1) LinksFrame1->LoadPanel(entry, QString(), false, true, 0);
    UpdateTabButtons();
    if (entry) entry->SetLastUsed(TDateTime::Now());
}

void TPassDetailsPane::ShowChangedEntry() {
    TPassEntry* entry = FForm.GetFocusedPassEntry();
    if (!entry || entry->idItem() != FPassNewFilledID || !FForm.isVisible()) return;
    UpdatePassNewHeader(entry);
    FillPassNewFields(false);
    UpdateTabButtons();
}

void TPassDetailsPane::UpdatePassNewHeader(TPassEntry* Entry) {
    PassAvaPB->update();
    FPassNewLblText = Entry ? Entry->GetFieldByIDHTML(801).trimmed() : QString();
    PassNewLbl->update();
    UpdatePassNewTags();
}

void TPassDetailsPane::UpdatePassNewTags() {
    TPassEntry* entry = FForm.GetFocusedPassEntry();
    ForTagsPnl->setVisible(entry != nullptr);
    // The header's own geometry: the title across, the page buttons below.
    const int w = PassNewPnl->width();
    const int left = ScaleByDPI(57);
    PassNewLbl->setGeometry(left, ScaleByDPI(10), std::max(0, w - left - ScaleByDPI(10)), ScaleByDPI(31));
    if (QWidget* line = PassNewPnl->findChild<QWidget*>(QStringLiteral("Shape8")))
        line->setGeometry(0, PassNewPnl->height() - ScaleByDPI(36) - 1, w, 1);
    PassTabBtnsPnl->setGeometry(0, PassNewPnl->height() - ScaleByDPI(36), w, ScaleByDPI(36));
    if (!entry || PassNewPnl->isHidden()) return;
    const bool readOnly = entry->GetReadOnly();
    TagsBtn->setVisible(!readOnly);
    const int room = w - left;
    int titleWidth = 0;
    if (w >= ScaleByDPI(150)) {
        QFontMetrics fm(PassNewLbl->font());
        titleWidth = std::min(PassNewLbl->width(), fm.horizontalAdvance(entry->GetFieldByID(801).trimmed()));
    }
    const int tagsWidth = std::min(TagsFrameNew->FullWidth(entry->GetTags(), readOnly) +
                                       (readOnly ? 0 : TagsBtn->width()) + ScaleByDPI(10),
                                   room / 2);
    int x = left + titleWidth + ScaleByDPI(5);
    if (room - ScaleByDPI(5) - titleWidth < tagsWidth) x = left + std::max(room - tagsWidth, ScaleByDPI(40));
    const int h = ScaleByDPI(25);
    const int top = PassNewLbl->geometry().bottom() - ScaleByDPI(3) - h;
    ForTagsPnl->setGeometry(x, std::max(0, top), std::max(0, w - ScaleByDPI(10) - x), h);
    TagsBtn->move(0, 0);
    TagsFrameNew->Widget()->setGeometry(TagsBtn->isVisible() ? TagsBtn->width() : 0, 0,
                                        std::max(0, ForTagsPnl->width() - TagsBtn->width()), h);
    if (!TagsFrameNew->KeepTags(entry, readOnly, PassNewPnl)) {
        TagsFrameNew->UpdateTags(entry, readOnly, PassNewPnl, true);
        if (!TagsFrameNew->KeepTags(entry, readOnly, PassNewPnl)) TagsFrameNew->UpdateTags(entry, readOnly, PassNewPnl, true);
    }
    ForTagsPnl->raise();
}

void UpdatePassPageButtons(QToolButton* Main, QToolButton* Attachm, QToolButton* References, int Page,
                           const QFont& Font) {
    const QFontMetrics fm(Font);
    const auto fit = [&](QToolButton* b, const QString& caption) {
        b->setText(caption);
        b->setFixedWidth(fm.horizontalAdvance(caption) + ScaleByDPI(20));
    };
    fit(Main, GetLangStr(6811));
    fit(Attachm, GetLangStr(2300));
    fit(References, GetLangStr(243));
    Main->setChecked(Page == 0);
    Attachm->setChecked(Page == 1);
    References->setChecked(Page == 2);
}

void TPassDetailsPane::UpdateTabButtons() {
    UpdatePassPageButtons(MainTabBtn, AttachmTabBtn, ReferencesTabBtn, PassEntryEditPC->currentIndex(),
                          PassTabBtnsPnl->font());
}

void TPassDetailsPane::ShowPage(int Page) {
    PassEntryEditPC->setCurrentIndex(Page);
    UpdateTabButtons();
}

QString TPassDetailsPane::TitleLinkAt(const QPoint& Pos) {
    if (FPassNewLblText.isEmpty()) return QString();
    QPixmap scratch(1, 1);
    QPainter p(&scratch);
    p.setFont(PassNewLbl->font());
    return TagTextURLAt(p, FPassNewLblText, PassNewLbl->rect(), DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, Pos.x(),
                        Pos.y() - 4);
}

void TPassDetailsPane::PassNewLblClick(const QPoint& Pos) {
    const QString link = TitleLinkAt(Pos);
    if (link.isEmpty()) return;
    if (TPasswordsForm::OpenLinkHook)
        TPasswordsForm::OpenLinkHook(link);
    else
        OpenLink(link);
}

void TPassDetailsPane::Splitter1Moved() {
    QSplitter* splitter = FForm.Splitter1;
    if (!splitter || splitter->count() < 2) return;
    QList<int> sizes = splitter->sizes();
    const int pane = splitter->indexOf(FForm.PreviewPnl);
    if (pane < 0) return;
    if (sizes[pane] > 0 && sizes[pane] < ScaleByDPI(60)) {
        const int other = pane == 0 ? 1 : 0;
        sizes[other] += sizes[pane] - 1;
        sizes[pane] = 1;
        splitter->setSizes(sizes);
        sizes = splitter->sizes();
    }
    PassEntryEditPC->setVisible(sizes[pane] > 1 && FForm.GetFocusedPassEntry() != nullptr);
}

// ---- Tags ------------------------------------------------------------------------------------

void TPassDetailsPane::SelectTagsBtnClick() {
    TPassEntry* entry = FForm.GetFocusedPassEntry();
    if (!entry || entry->GetReadOnly()) return;
    TagsFrameNew->ClearSelection();
    if (!CallEditItemTags(this, QCursor::pos(), *entry, true)) return;
    FForm.PassEntriesVT->viewport()->update();
    UpdatePassNewTags();
}

void TPassDetailsPane::RemoveEntryTag(const QString& Tag) {
    TPassEntry* entry = FForm.GetFocusedPassEntry();
    if (!entry || entry->GetReadOnly()) return;
    entry->RenameTag(Tag, QString());
    entry->Store(false);
    FForm.LoadPassEntries(QString::number(entry->idItem()), false);
}

void TPassDetailsPane::StoreEntryTags() {
    TPassEntry* entry = FForm.GetFocusedPassEntry();
    if (!entry || entry->GetReadOnly()) return;
    entry->Store(false);
    FForm.LoadPassEntries(QString::number(entry->idItem()), false);
}

void TPassDetailsPane::AddEntryTag(const QString& Tag) {
    TPassEntry* entry = FForm.GetFocusedPassEntry();
    if (!entry || entry->GetReadOnly() || Tag.trimmed().isEmpty()) return;
    entry->AddTag(Tag);
    entry->Store(false);
    FForm.PassEntriesVT->viewport()->update();
    UpdatePassNewTags();
}

// ---- The fields page -----------------------------------------------------------------------

QList<QWidget*> TPassDetailsPane::Rows() const {
    QList<QWidget*> rows;
    for (QObject* child : PassNewAdditPan->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w->property("PassNewRow").toBool()) rows << w;
    return rows;
}

QWidget* TPassDetailsPane::RowEditor(QWidget* Row) const {
    if (auto* edit = Row->findChild<QLineEdit*>(QStringLiteral("PassEdit"), Qt::FindDirectChildrenOnly)) return edit;
    return PassNewRowFrame(Row);
}

bool TPassDetailsPane::EditorModified(QWidget* Editor) {
    if (auto* edit = qobject_cast<QLineEdit*>(Editor)) return edit->isModified();
    if (auto* frame = dynamic_cast<TTagEditFrame*>(Editor)) return frame->RichViewEdit()->document()->isModified();
    return false;
}

void TPassDetailsPane::FillPassNewFields(bool Force) {
    TPassEntry* entry = FForm.GetFocusedPassEntry();
    if (!entry) {
        PassNewSB->hide();
        FPassNewFilledID = 0;
        return;
    }
    const bool same = entry->idItem() == FPassNewFilledID;
    FreezePassNew();
    struct TArrangeAtEnd {
        TPassDetailsPane* Pane;
        ~TArrangeAtEnd() {
            Pane->FPassNewSplit = true;
            Pane->PostPassNewArrange();
        }
    } atEnd{this};
    if (PassNewSB->isHidden()) PassNewSB->show();

    QStringList wanted;
    std::vector<const TPassEntryField*> fields;
    TPassEntryFieldList& defs = entry->Fields();
    for (qsizetype i = 0; i < defs.EnabledCount(); ++i) {
        const TPassEntryField* f = defs.Get(i);
        if (f->idField() == 804 || f->idField() == 899) continue;
        if (entry->GetFieldByID(f->idField()).trimmed().isEmpty()) continue;
        wanted << RowKey(*entry, *f);
        fields.push_back(f);
    }
    PassNewAdditPan->show();
    QList<QWidget*> rows = Rows();
    const int reuse = rows.size() == FPassNewRowKeys.size() ? CountEqualLeading(FPassNewRowKeys, wanted) : 0;
    FPassNewRowKeys.clear();
    if (!Force) {
        // Unsaved edits go to the entry they were made on before their
        // editors are refilled or freed.
        for (int i = 0; i < rows.size(); ++i) {
            if (same && i < reuse) continue;
            QWidget* editor = RowEditor(rows[i]);
            if (!editor || !editor->isEnabled() || !EditorModified(editor)) continue;
            if (auto* edit = qobject_cast<QLineEdit*>(editor))
                CommitPassNewEdit(edit);
            else
                CommitPassNewRich(static_cast<TTagEditFrame*>(editor));
        }
        if (!same) {
            const bool notesFocused = FPassNewNotesFocused;
            CommitPassNewNotes();
            FPassNewNotesFocused = notesFocused;
        }
    }
    // A commit may have reloaded the list: the focused entry is asked again.
    entry = FForm.GetFocusedPassEntry();
    if (!entry) {
        PassNewSB->hide();
        FPassNewFilledID = 0;
        return;
    }
    if (!same) FPassNewFilledID = 0;
    for (int i = int(rows.size()) - 1; i >= reuse; --i) delete rows[i];
    rows = rows.mid(0, std::min<qsizetype>(reuse, rows.size()));
    for (size_t i = size_t(reuse); i < fields.size(); ++i) rows << CreatePassNewRow(*entry, *fields[i]);
    // The rows stacked from the top.
    int y = ScaleByDPI(PassNewRowsTop);
    for (QWidget* row : rows) {
        FillPassNewRow(row, *entry);
        row->setGeometry(0, y, PassNewAdditPan->width(), RowHeight());
        row->show();
        y += RowHeight();
    }
    PassNewAdditPan->setFixedHeight(y + ScaleByDPI(5));
    FPassNewFilledID = entry->idItem();
    FPassNewRowKeys = wanted;
    // A title alone is in the header: no rows then.
    PassNewAdditPan->setVisible(rows.size() > 1);
    FillGroupsRow(*entry);
    FillNotes(*entry, Force, same);
}

QWidget* TPassDetailsPane::CreatePassNewRow(TPassEntry& Entry, const TPassEntryField& Field) {
    const int h = RowHeight();
    const qint32 id = Field.idField();
    auto* row = new QWidget(PassNewAdditPan);
    row->setProperty("PassNewRow", true);
    row->setProperty("Tag", id);
    row->setObjectName(QStringLiteral("PassNewRow%1").arg(id));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, ScaleByDPI(10), 0);
    layout->setSpacing(0);
    auto* label = new QLabel(row);
    label->setObjectName(QStringLiteral("Label"));
    label->setFixedWidth(ScaleByDPI(120));
    // The theme's text colour: the placeholder grey is too faint on the
    // pane's grey to read.
    label->setForegroundRole(QPalette::WindowText);
    layout->addWidget(label);
    const bool masked = id == PassFieldPassword || Field.Masked();
    if (masked) {
        auto* edit = new QLineEdit(row);
        edit->setObjectName(QStringLiteral("PassEdit"));
        edit->setProperty("Tag", id);
        edit->setFrame(false);
        edit->setContentsMargins(4, 4, 4, 4);
        FForm.RegisterDetailsEditor(edit);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { CommitPassNewEdit(edit); });
        layout->addWidget(edit, 1);
    } else {
        auto* frame = new TTagEditFrame(row);
        frame->setProperty("Tag", id);
        frame->FSingleLine = true;
        frame->setContentsMargins(0, ScaleByDPI(2), ScaleByDPI(10), 0);
        FForm.RegisterDetailsEditor(frame->RichViewEdit());
        frame->OnExit = [this](TTagEditFrame* sender) { CommitPassNewRich(sender); };
        frame->OnInputTag = [this](TTagEditFrame*, const QString& tag) { AddEntryTag(tag); };
        layout->addWidget(frame, 1);
    }
    const bool readOnly = Entry.GetReadOnly();
    if (id == PassFieldPassword && !readOnly) {
        QToolButton* gen = PassNewButton(row, "PassGenBtn", ScaleByDPI(89), h - 2);
        gen->setAutoRaise(false);
        auto* edit = row->findChild<QLineEdit*>(QStringLiteral("PassEdit"));
        connect(gen, &QToolButton::clicked, this, [this, edit] { PassGenBtnClick(edit); });
        layout->addWidget(gen);
    }
    if (id == PassFieldPassword) {
        QToolButton* mask = PassNewButton(row, "MaskBtn", h, h);
        connect(mask, &QToolButton::clicked, this, [this, mask] {
            PassMaskButtonClick(PassNewAdditPan, mask);
            FillPassNewFields(false);
        });
        layout->addWidget(mask);
        if (readOnly) layout->setContentsMargins(0, 0, 0, 0);
    }
    if (id == PassFieldUserName || id == PassFieldPassword) {
        QToolButton* copy = PassNewButton(row, "CopyBtn", h, h);
        copy->setProperty("ImageIndex", 19);
        GiveButtonIcon(copy, QStringLiteral("edit-copy"));
        QAction* action = id == PassFieldUserName ? FForm.CopyUsernameAction : FForm.CopyPasswordAction;
        connect(copy, &QToolButton::clicked, this, [action] {
            if (action) action->trigger();
        });
        layout->addWidget(copy);
    }
    return row;
}

void TPassDetailsPane::FillPassNewRow(QWidget* Row, TPassEntry& Entry) {
    const qint32 id = Row->property("Tag").toInt();
    TPassEntryField* field = Entry.Fields().FindField(id);
    if (auto* label = Row->findChild<QLabel*>(QStringLiteral("Label")))
        label->setText(field ? field->GetName() : QString());
    const bool readOnly = Entry.GetReadOnly();
    const bool sameEntry = Entry.idItem() == FPassNewFilledID;
    if (auto* edit = Row->findChild<QLineEdit*>(QStringLiteral("PassEdit"))) {
        edit->setEchoMode(Settings::Passwords::ShowPassword ? QLineEdit::Normal : QLineEdit::Password);
        if (!(sameEntry && edit->hasFocus() && edit->isModified())) {
            edit->setText(Entry.GetFieldByID(id));
            edit->setModified(false);
        }
        edit->setReadOnly(readOnly);
    } else if (TTagEditFrame* frame = PassNewRowFrame(Row)) {
        QTextEdit* editor = frame->RichViewEdit();
        if (!(sameEntry && editor->hasFocus() && editor->document()->isModified())) {
            const QString plain = Entry.GetFieldByID(id).trimmed();
            QString html = Entry.GetFieldByIDHTML(id);
            if (IsPlainEmail(plain) || IsURL(plain, id == PassFieldURL)) html = URLsToHTMLLinks(plain, id == PassFieldURL);
            frame->SetTextToFind(PassNewFindWords(FForm));
            frame->SetText(html);
            editor->document()->setModified(false);
        }
        editor->setReadOnly(readOnly);
    }
    if (auto* gen = Row->findChild<QToolButton*>(QStringLiteral("PassGenBtn"))) {
        gen->setText(GetLangStr(6817));
        gen->setToolTip(GetLangStr(16817));
    }
    if (auto* mask = Row->findChild<QToolButton*>(QStringLiteral("MaskBtn"))) {
        mask->setToolTip(GetLangStr(16819));
        SetPassMaskPicture(mask, Settings::Passwords::ShowPassword);
    }
    if (auto* copy = Row->findChild<QToolButton*>(QStringLiteral("CopyBtn")))
        copy->setToolTip(GetLangStr(id == PassFieldUserName ? 16809 : 16810));
}

void TPassDetailsPane::FillGroupsRow(TPassEntry& Entry) {
    // Later: the "..." button of the old row may be the one being clicked.
    for (QObject* child : PassNewMembPan->children())
        if (child != Label5 && child->isWidgetType()) {
            static_cast<QWidget*>(child)->hide();
            child->deleteLater();
        }
    Label5->setText(GetLangStr(220));
    StylePassNewLabel(Label5, PassNewMembPan->font());
    const QString names = Entry.GetGroupNames();
    PassNewMembPan->setVisible(!names.isEmpty());
    const int h = RowHeight();
    const int labelHeight = Label5->sizeHint().height();
    Label5->setGeometry(ScaleByDPI(10), 0, std::max(0, PassNewMembPan->width() - ScaleByDPI(20)), labelHeight);
    auto* row = new QWidget(PassNewMembPan);
    row->setObjectName(QStringLiteral("MembRow"));
    row->setGeometry(ScaleByDPI(10), labelHeight, std::max(0, PassNewMembPan->width() - ScaleByDPI(20)), h);
    const bool readOnly = Entry.GetReadOnly();
    auto* label = new QLabel(names, row);
    label->setObjectName(QStringLiteral("GroupNamesLbl"));
    label->setEnabled(!readOnly);
    label->setGeometry(0, 0, std::max(0, row->width() - ScaleByDPI(28)), h);
    QToolButton* dots = PassNewButton(row, "MembershBtn", ScaleByDPI(23), h - 2);
    dots->setText(QStringLiteral("..."));
    dots->setEnabled(!readOnly);
    dots->move(row->width() - dots->width(), 1);
    connect(dots, &QToolButton::clicked, &FForm, [this] { FForm.MembershBtnClick(); });
    row->show();
    PassNewMembPan->setFixedHeight(labelHeight + h + ScaleByDPI(6) + ScaleByDPI(5));
}

void TPassDetailsPane::FillNotes(TPassEntry& Entry, bool Force, bool Same) {
    Label6->setText(GetLangStr(226));
    StylePassNewLabel(Label6, PassNewNotesPan->font());
    PassNewNotesTEF->OnExit = nullptr;
    PassNewNotesTEF->OnInputTag = nullptr;
    PassNewNotesTEF->SetTextHint(GetLangStr(2125));
    QTextEdit* editor = PassNewNotesTEF->RichViewEdit();
    if (Force || !Same || !editor->hasFocus() || !editor->document()->isModified()) {
        PassNewNotesTEF->SetTextToFind(PassNewFindWords(FForm));
        const QSignalBlocker quiet(editor->document());
        PassNewNotesTEF->SetText(Entry.GetNotesHTML());
        editor->document()->setModified(false);
    }
    editor->setReadOnly(Entry.GetReadOnly());
    PassNewNotesTEF->OnExit = [this](TTagEditFrame*) { CommitPassNewNotes(); };
    PassNewNotesTEF->OnInputTag = [this](TTagEditFrame*, const QString& tag) { AddEntryTag(tag); };
}

// ---- Storing ---------------------------------------------------------------------------------

TPassEntry* TPassDetailsPane::GetFilledPassEntry() {
    if (FPassNewFilledID == 0) return nullptr;
    auto* entry = static_cast<TPassEntry*>(FForm.FPassView->Entries().FindItem(FPassNewFilledID));
    if (!entry || entry->GetReadOnly()) return nullptr;
    if (entry->GetStatus() == isPrivate && HidePrivateInModule[miPasswords]) return nullptr;
    if (IsModuleLocked(miPasswords)) return nullptr;
    return entry;
}

void TPassDetailsPane::StoreFilled(TPassEntry& Entry) {
    Entry.Store(false);
    RefreshPassEntryRow(Entry);
}

void TPassDetailsPane::RefreshPassEntryRow(TPassEntry& Entry) {
    if (&Entry == FForm.GetFocusedPassEntry()) {
        const int row = FForm.FEntriesModel->RowOf(&Entry);
        if (row >= 0) FForm.FEntriesModel->RowChanged(row);
        UpdatePassNewHeader(&Entry);
    } else {
        FForm.PassEntriesVT->viewport()->update();
    }
}

void TPassDetailsPane::CommitPassNewEdit(QLineEdit* Edit) {
    if (!Edit || !Edit->isModified()) return;
    TPassEntry* entry = GetFilledPassEntry();
    if (!entry) return;
    entry->SetFieldByID(Edit->property("Tag").toInt(), Edit->text());
    Edit->setModified(false);
    StoreFilled(*entry);
}

void TPassDetailsPane::CommitPassNewRich(TTagEditFrame* Frame) {
    if (!Frame || !Frame->RichViewEdit()->document()->isModified()) return;
    TPassEntry* entry = GetFilledPassEntry();
    if (!entry) return;
    entry->SetFieldByIDHTML(Frame->property("Tag").toInt(), Frame->GetText());
    Frame->RichViewEdit()->document()->setModified(false);
    StoreFilled(*entry);
}

void TPassDetailsPane::CommitPassNewNotes() {
    QTextEdit* editor = PassNewNotesTEF->RichViewEdit();
    if (!editor->document()->isModified()) return;
    FPassNewNotesFocused = false;
    TPassEntry* entry = GetFilledPassEntry();
    if (!entry) return;
    entry->SetNotesHTML(PassNewNotesTEF->GetText());
    entry->Store(false);
    editor->document()->setModified(false);
}

void TPassDetailsPane::PassGenBtnClick(QLineEdit* Edit) {
    TPassEntry* entry = GetFilledPassEntry();
    if (!entry) return;
    const qint64 id = entry->idItem();
    Q_UNUSED(Edit);
    const QString generated = ShowPassGenDialog(this, false);
    if (generated.isEmpty()) return;
    // The dialog ran its own loop: the entry is looked up again.
    entry = static_cast<TPassEntry*>(FForm.FPassView->Entries().FindItem(id));
    if (!entry || entry->GetReadOnly()) return;
    entry->SetFieldByID(PassFieldPassword, generated);
    entry->Store(false);
    if (entry == FForm.GetFocusedPassEntry()) {
        RefreshPassEntryRow(*entry);
        if (FPassNewFilledID == id) FillPassNewFields(true);
    } else {
        FForm.PassEntriesVT->viewport()->update();
    }
}

// ---- Arrangement -----------------------------------------------------------------------------

void TPassDetailsPane::PostPassNewArrange() {
    if (FPassNewArranging) {
        FPassNewAgain = true;
        return;
    }
    if (FPassNewPosted) return;
    FPassNewPosted = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_PASS_NEWARRANGE)));
}

bool TPassDetailsPane::event(QEvent* Event) {
    if (int(Event->type()) == WM_PASS_NEWARRANGE) {
        WMPassNewArrange();
        return true;
    }
    return QWidget::event(Event);
}

void TPassDetailsPane::FreezePassNew() {
    if (FPassNewFrozen) return;
    FPassNewFrozen = true;
    PassNewSBPan->setUpdatesEnabled(false);
}

void TPassDetailsPane::UnfreezePassNew() {
    if (!FPassNewFrozen) return;
    FPassNewFrozen = false;
    PassNewSBPan->setUpdatesEnabled(true);
    PassNewSBPan->update();
    UpdatePassNewTags();
}

int TPassDetailsPane::StackHeight(QWidget* Panel) const {
    return Panel->isHidden() ? 0 : Panel->height();
}

void TPassDetailsPane::ArrangePassNewColumns() {
    std::vector<QWidget*> panels;
    for (QWidget* p : {PassNewAdditPan, PassNewMembPan})
        if (!p->isHidden()) panels.push_back(p);
    const int width = PassNewSB->viewport()->width();
    FPassNewWide = PassNewSB->width() > WideLimit();
    int moved = 0;
    if (FPassNewWide && !panels.empty()) {
        std::vector<int> heights;
        for (QWidget* p : panels) heights.push_back(p->height());
        moved = SplitPanelsForColumns(heights, int(heights.size()) - 1, NotesMinHeight(), PassNewSB->viewport()->height());
    }
    FColumn1.clear();
    FColumn2.clear();
    for (size_t i = 0; i < panels.size(); ++i)
        (int(i) < int(panels.size()) - moved ? FColumn1 : FColumn2) << panels[i];
    (FPassNewWide ? FColumn2 : FColumn1) << PassNewNotesPan;
    const int col2 = FPassNewWide ? width / 2 : 0;
    PassNewCol1Pan->setGeometry(0, 0, width - col2, PassNewCol1Pan->height());
    PassNewCol2Pan->setGeometry(width - col2, 0, col2, PassNewCol2Pan->height());
    for (QWidget* column : {PassNewCol1Pan, PassNewCol2Pan}) {
        const QList<QWidget*>& list = column == PassNewCol1Pan ? FColumn1 : FColumn2;
        QWidget* previous = nullptr;
        for (QWidget* p : list) {
            if (p->parentWidget() != column) {
                p->setParent(column);
                p->show();
            }
            // Tab order follows the order in the column.
            if (previous) QWidget::setTabOrder(previous, p);
            previous = p;
        }
    }
    PassNewCol2Pan->setVisible(FPassNewWide);
}

void TPassDetailsPane::ArrangePassNewNotes() {
    const int visible = PassNewSB->viewport()->height();
    const int width = PassNewSB->viewport()->width();
    const int col2 = FPassNewWide ? width / 2 : 0;
    const auto stack = [&](const QList<QWidget*>& panels, int columnWidth) {
        int y = 0;
        for (QWidget* p : panels) {
            if (p == PassNewNotesPan) continue;
            p->setGeometry(0, y, columnWidth, p->height());
            // The rows follow the panel's width.
            for (QObject* child : p->children())
                if (auto* w = qobject_cast<QWidget*>(child); w && w->property("PassNewRow").toBool())
                    w->resize(columnWidth, w->height());
            y += StackHeight(p);
        }
        return y;
    };
    const int col1Width = width - col2;
    const int above1 = stack(FColumn1, col1Width);
    const int above2 = stack(FColumn2, col2);
    const bool notesIn2 = FPassNewWide;
    const int above = notesIn2 ? above2 : above1;
    const int other = notesIn2 ? above1 : 0;
    QTextEdit* editor = PassNewNotesTEF->RichViewEdit();
    const int notesWidth = notesIn2 ? col2 : col1Width;
    editor->document()->setTextWidth(std::max(1, notesWidth - ScaleByDPI(20)));
    const int content = int(std::ceil(editor->document()->size().height()));
    const int labelHeight = Label6->sizeHint().height();
    const int needed = labelHeight + content + 2 * editor->frameWidth() + ScaleByDPI(5) + 2;
    const bool fits = NotesFitVisible(above, other, NotesMinHeight(), needed, visible);
    int notesHeight = needed;
    int panelHeight = std::max(other, above + needed);
    if (fits) {
        notesHeight = visible - above;
        panelHeight = visible;
    }
    editor->setVerticalScrollBarPolicy(fits && content > notesHeight - labelHeight ? Qt::ScrollBarAsNeeded
                                                                                    : Qt::ScrollBarAlwaysOff);
    PassNewNotesPan->setGeometry(0, above, notesWidth, notesHeight);
    Label6->setGeometry(ScaleByDPI(10), 0, std::max(0, notesWidth - ScaleByDPI(20)), labelHeight);
    PassNewNotesTEF->setGeometry(ScaleByDPI(10), labelHeight, std::max(0, notesWidth - ScaleByDPI(20)),
                                 std::max(0, notesHeight - labelHeight - ScaleByDPI(5)));
    PassNewCol1Pan->resize(col1Width, panelHeight);
    PassNewCol2Pan->resize(col2, panelHeight);
    PassNewSBPan->resize(width, panelHeight);
    FLastNotesHeight = content;
}

void TPassDetailsPane::WMPassNewArrange() {
    FPassNewPosted = false;
    if (RedrawTimer->isActive()) return;
    if (PassEntryEditPC->currentWidget() == AllNewTS && PassNewSB->isVisible()) {
        FPassNewAgain = false;
        FPassNewHidden = false;
        FPassNewArranging = true;
        const bool changed = PassNewSB->width() != FPassNewWidth || PassNewSB->viewport()->width() != FPassNewClient;
        if (changed || FPassNewSplit) FreezePassNew();
        if (FPassNewSplit || (PassNewSB->width() > WideLimit()) != FPassNewWide) {
            FPassNewSplit = false;
            ArrangePassNewColumns();
        } else if (changed) {
            ArrangePassNewColumns();
        }
        ArrangePassNewNotes();
        if (PassNewSB->viewport()->width() != PassNewSBPan->width()) {
            // A scroll bar came or went: once more with the new width.
            ArrangePassNewColumns();
            ArrangePassNewNotes();
        }
        FPassNewWidth = PassNewSB->width();
        FPassNewClient = PassNewSB->viewport()->width();
        UnfreezePassNew();
        FPassNewArranging = false;
        if (FPassNewAgain) PostPassNewArrange();
    } else {
        FPassNewHidden = true;
        FPassNewWidth = -1;
        UnfreezePassNew();
    }
}

bool TPassDetailsPane::eventFilter(QObject* Watched, QEvent* Event) {
    // Children arrive while the controls are built.
    if (!PassNewNotesTEF || !RedrawTimer) return QWidget::eventFilter(Watched, Event);
    if (Watched == parentWidget() && Event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    if (Watched == PassNewSB) {
        if (Event->type() == QEvent::Resize) {
            // A burst of resizes arranges once, 100 ms after the last one.
            FreezePassNew();
            RedrawTimer->start();
        } else if (Event->type() == QEvent::Show && FPassNewHidden) {
            PostPassNewArrange();
        }
    } else if (Watched == PassNewPnl && Event->type() == QEvent::Resize) {
        UpdatePassNewTags();
    } else if (Watched == PassNewNotesTEF->RichViewEdit() && Event->type() == QEvent::FocusIn) {
        FPassNewNotesFocused = true;
        PassNewNotesTEF->RichViewEdit()->setProperty("HadFocus", true);
    } else if (Watched == PassNewNotesTEF->RichViewEdit() && Event->type() == QEvent::FocusOut) {
        PassNewNotesTEF->RichViewEdit()->setProperty("HadFocus", FPassNewNotesFocused);
    }
    return QWidget::eventFilter(Watched, Event);
}
