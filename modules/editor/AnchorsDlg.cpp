#include "modules/editor/AnchorsDlg.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/items/Links.h"
#include "core/items/ItemWrites.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/platform/FormatText.h"
#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/editor/AnchorNames.h"
#include "modules/editor/DocAnchors.h"
#include "modules/editor/OpenEditors.h"
#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/DialogService.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int AnchorsDlgAnchorRole = Qt::UserRole + 1;

// Rows compare naturally on the sorted column.
class TAnchorsDlgItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& Other) const override {
        const int C = treeWidget() ? treeWidget()->sortColumn() : 0;
        return NaturalCompareText(text(C), Other.text(C)) < 0;
    }
};

TDB& AnchorsDlgDB() {
    return *OpenEditors::MainConnection();
}

} // namespace

TAnchorsDialog::TAnchorsDialog(QWidget* Owner, TRichEditFrame* Frame, qint64 idTab)
    : TParentModalForm(Owner), FidParent(idTab), FREF(Frame), FRVE(Frame ? Frame->RichViewEdit : nullptr) {
    setWindowTitle(GetLangStr(590));
    auto* G = new QGridLayout(this);
    Label1 = new QLabel(GetLangStr(591), this);
    NameEd = new QLineEdit(this);
    Label2 = new QLabel(GetLangStr(200), this);
    FindCB = new QLineEdit(this);
    AnchorsVT = new QTreeWidget(this);
    AnchorsVT->setColumnCount(2);
    AnchorsVT->setHeaderLabels({GetLangStr(405), GetLangStr(1966)});
    AnchorsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AnchorsVT->setRootIsDecorated(false);
    AnchorsVT->setColumnWidth(0, 145);
    AnchorsVT->setColumnWidth(1, 323);
    AnchorsVT->header()->setSortIndicatorShown(true);
    AnchorsVT->header()->setSectionsClickable(true);
    AnchorsVT->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    OnlyNoteCB = new QCheckBox(GetLangStr(596), this);
    auto Btn = [this](QPushButton*& B, int Text) {
        B = new QPushButton(GetLangStr(Text), this);
        return B;
    };
    auto* Buttons = new QVBoxLayout;
    for (auto [B, T] : {std::pair{&AddBtn, 12}, {&RenameBtn, 35}, {&CopyLinkBtn, 118}, {&GoToBtn, 804},
                        {&DeleteBtn, 13}, {&CancelBtn, 11}})
        Buttons->addWidget(Btn(*B, T));
    Buttons->addStretch(1);
    AddBtn->setDefault(true);
    G->addWidget(Label1, 0, 0);
    G->addWidget(NameEd, 0, 1);
    G->addWidget(Label2, 1, 0);
    G->addWidget(FindCB, 1, 1);
    G->addWidget(AnchorsVT, 2, 0, 1, 2);
    G->addWidget(OnlyNoteCB, 3, 0, 1, 2);
    G->addLayout(Buttons, 0, 2, 4, 1);
    FieldsPM = new QMenu(this);
    PathMI = FieldsPM->addAction(GetLangStr(1966));
    PathMI->setCheckable(true);
    PathMI->setChecked(true);

    connect(NameEd, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(FindCB, &QLineEdit::textChanged, this, [this] { FillAnchors(); });
    connect(OnlyNoteCB, &QCheckBox::toggled, this, [this] { FillAnchors(); });
    connect(AnchorsVT, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Cur) {
        if (Cur) NameEd->setText(Cur->text(0));
        UpdateButtons();
    });
    connect(AnchorsVT, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(AnchorsVT, &QTreeWidget::itemDoubleClicked, this, [this] { GoToBtnClick(); });
    connect(AnchorsVT->header(), &QHeaderView::sectionClicked, this, [this](int C) { SortByColumn(C); });
    connect(AnchorsVT->header(), &QHeaderView::sectionResized, this, [this](int C, int, int W) {
        if (C == 1 && !AnchorsVT->isColumnHidden(1) && FShown) {
            FPathWidth = W;
            FWidthsChanged = true;
        }
    });
    connect(AnchorsVT->header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { FieldsPM->popup(AnchorsVT->header()->mapToGlobal(P)); });
    connect(PathMI, &QAction::triggered, this, [this] { PathMIClick(); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(RenameBtn, &QPushButton::clicked, this, [this] { RenameBtnClick(); });
    connect(CopyLinkBtn, &QPushButton::clicked, this, [this] { CopyLinkBtnClick(); });
    connect(GoToBtn, &QPushButton::clicked, this, [this] { GoToBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

TAnchorsDialog::~TAnchorsDialog() = default;

void TAnchorsDialog::showEvent(QShowEvent* E) {
    TParentModalForm::showEvent(E);
    if (!FShown) FormShow();
}

void TAnchorsDialog::hideEvent(QHideEvent* E) {
    if (FShown) FormHide();
    TParentModalForm::hideEvent(E);
}

QString TAnchorsDialog::ProposedName() const {
    if (!FRVE) return QString();
    QTextCursor C = FRVE->textCursor();
    QString Name = C.selectedText().trimmed();
    if (Name.isEmpty()) {
        QTextCursor W = C;
        W.select(QTextCursor::WordUnderCursor);
        Name = W.selectedText().trimmed();
    }
    if (Name.isEmpty()) {
        const QTextBlock B = C.block();
        const int Off = C.position() - B.position();
        Name = B.text().mid(Off).trimmed();
        if (Name.isEmpty()) Name = B.text().left(Off).trimmed();
    }
    return BookmarkName(Name);
}

void TAnchorsDialog::FormShow() {
    FShown = true;
    const QRect R = Settings::Layout::WindowBounds(QStringLiteral("Anchors"));
    if (R.isValid()) setGeometry(R);
    if (Settings::Layout::AnchorsMaximized.Get()) setWindowState(windowState() | Qt::WindowMaximized);
    TDB& DB = AnchorsDlgDB();
    bool Ok = false;
    FSortBy = ReadParam2(DB, QStringLiteral("AnchorsSort"), 0).toInt(&Ok);
    if (!Ok) FSortBy = 0;
    FPathWidth = ReadParam2(DB, QStringLiteral("AnchorsPathWidth"), 0).toInt(&Ok);
    if (!Ok || FPathWidth <= 0) FPathWidth = 323;
    AnchorsVT->setColumnWidth(1, FPathWidth);
    if (ReadParam2(DB, QStringLiteral("AnchorsHidePath"), 0) == QLatin1String("1")) {
        AnchorsVT->setColumnHidden(1, true);
        PathMI->setChecked(false);
    }
    FWidthsChanged = false;
    FNoteTrees = std::make_unique<TNoteTreeInfoList>(DB);
    FAnchors = std::make_unique<TAnchorList>(DB, 0);
    for (int c = 0; c < 2; ++c)
        AnchorsVT->headerItem()->setToolTip(c, Format(GetLangStr(2320), {AnchorsVT->headerItem()->text(c)}));
    {
        const QSignalBlocker B(OnlyNoteCB);
        OnlyNoteCB->setChecked(Settings::Notes::AnchorsOnlyInCurrent.Get());
    }
    if (FidParent != 0)
        NameEd->setText(ProposedName());
    else
        NameEd->setEnabled(false);
    FillAnchors();
    ApplySort();
}

void TAnchorsDialog::FormHide() {
    FShown = false;
    TDB& DB = AnchorsDlgDB();
    WriteParam2(DB, QStringLiteral("AnchorsSort"), QString::number(FSortBy), 0);
    if (FWidthsChanged) WriteParam2(DB, QStringLiteral("AnchorsPathWidth"), QString::number(FPathWidth), 0);
    WriteParam2(DB, QStringLiteral("AnchorsHidePath"), AnchorsVT->isColumnHidden(1) ? QStringLiteral("1") : QString(), 0);
    Settings::Notes::AnchorsOnlyInCurrent.Set(OnlyNoteCB->isChecked());
    const bool Max = windowState() & Qt::WindowMaximized;
    Settings::Layout::AnchorsMaximized.Set(Max);
    if (!Max) Settings::Layout::SetWindowBounds(QStringLiteral("Anchors"), geometry());
    FAnchors.reset();
    FNoteTrees.reset();
}

void TAnchorsDialog::FillAnchors() {
    if (!FAnchors) return;
    const bool OnlyNote = OnlyNoteCB->isChecked();
    // The focused row points into the list that is cleared next: take its id first.
    TAnchor* Focused = FocusedAnchor();
    const qint32 FocusedId = Focused ? Focused->idAnchor() : -1;
    AnchorsVT->clear();
    FAnchors->Clear();
    if (FNoteTrees) FNoteTrees->Load();
    if (!OnlyNote) FAnchors->LoadAll();
    AnchorsVT->setUpdatesEnabled(false);
    const QString Filter = FindCB->text().toLower();
    auto AddRow = [&](TAnchor* A) {
        auto* Item = new TAnchorsDlgItem(AnchorsVT);
        Item->setText(0, A->Name());
        QString Path;
        if (A->idParent() != FidParent) {
            Path = A->GetPath();
            // With several note trees the path alone does not say which tree it is in.
            if (!Path.isEmpty() && FNoteTrees && FNoteTrees->Count() > 1)
                if (auto* Tree = FNoteTrees->FindItem(A->GetidTree()))
                    Path = Tree->Subject() + Path;
        }
        Item->setText(1, Path);
        Item->setData(0, AnchorsDlgAnchorRole, QVariant::fromValue<quintptr>(quintptr(A)));
        Item->setHidden(!Filter.isEmpty() && !A->Name().toLower().contains(Filter));
    };
    const qsizetype Loaded = FAnchors->Count();
    for (qsizetype i = 0; i < Loaded; ++i)
        if (FAnchors->Get(i)->idParent() != FidParent) AddRow(FAnchors->Get(i));
    if (FRVE && FidParent != 0)
        for (const TDocCheckpoint& P : DocCheckpoints(FRVE->document())) {
            TAnchor* A = FAnchors->AddNew();
            A->SetidParent(FidParent);
            A->SetName(P.Name);
            A->ItemNo = P.ItemNo;
            bool Ok = false;
            const int Id = P.Tag.toInt(&Ok);
            A->SetidAnchor(Ok ? Id : 0);
            AddRow(A);
        }
    for (int i = 0; i < AnchorsVT->topLevelItemCount(); ++i) {
        QTreeWidgetItem* It = AnchorsVT->topLevelItem(i);
        auto* A = reinterpret_cast<TAnchor*>(It->data(0, AnchorsDlgAnchorRole).value<quintptr>());
        if (FocusedId >= 0 && A->idAnchor() == FocusedId && !It->isHidden()) {
            AnchorsVT->setCurrentItem(It);
            It->setSelected(true);
        }
    }
    AnchorsVT->setUpdatesEnabled(true);
    ApplySort();
    UpdateButtons();
}

TAnchor* TAnchorsDialog::FocusedAnchor() const {
    QTreeWidgetItem* It = AnchorsVT->currentItem();
    if (!It) return nullptr;
    return reinterpret_cast<TAnchor*>(It->data(0, AnchorsDlgAnchorRole).value<quintptr>());
}

void TAnchorsDialog::UpdateButtons() {
    AddBtn->setEnabled(FidParent != 0 && AnchorNameAllowed(NameEd->text()));
    const bool Focused = FocusedAnchor() != nullptr;
    DeleteBtn->setEnabled(Focused);
    const bool One = Focused && AnchorsVT->selectedItems().size() == 1;
    GoToBtn->setEnabled(One);
    CopyLinkBtn->setEnabled(One);
    RenameBtn->setEnabled(One);
}

void TAnchorsDialog::SortByColumn(int Column) {
    if (FSortBy == Column + 1)
        FSortBy = -(Column + 1);
    else
        FSortBy = Column + 1;
    ApplySort();
}

void TAnchorsDialog::ApplySort() {
    if (FSortBy == 0) {
        AnchorsVT->setSortingEnabled(false);
        return;
    }
    const int C = std::abs(FSortBy) - 1;
    AnchorsVT->sortItems(C, FSortBy > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TAnchorsDialog::PathMIClick() {
    if (!AnchorsVT->isColumnHidden(1)) {
        FPathWidth = AnchorsVT->columnWidth(1);
        AnchorsVT->setColumnHidden(1, true);
        PathMI->setChecked(false);
    } else {
        AnchorsVT->setColumnHidden(1, false);
        AnchorsVT->setColumnWidth(1, FPathWidth);
        PathMI->setChecked(true);
    }
}

void TAnchorsDialog::AddBtnClick() {
    if (!FRVE || FidParent == 0) return;
    const QString Name = BookmarkName(NameEd->text());
    QTextDocument* Doc = FRVE->document();
    std::vector<TDocCheckpoint> Points = DocCheckpoints(Doc);
    QTextCursor Caret = FRVE->textCursor();
    int CaretPos = Caret.position();
    for (auto It = Points.rbegin(); It != Points.rend(); ++It)
        if (It->Name == Name) {
            if (CaretPos > It->Position) --CaretPos;
            RemoveDocCheckpoint(Doc, It->Position);
        }
    QTextCursor C(Doc);
    C.setPosition(std::min(CaretPos, Doc->characterCount() - 1));
    if (C.atEnd()) {
        C.insertText(QString(QChar(0x2028)));
        C.movePosition(QTextCursor::PreviousCharacter);
    }
    TRVItemData Point;
    Point.Kind = rvikCheckpoint;
    Point.Name = Name;
    FRVE->RVData().InsertItem(C, Point);
    FRVE->viewport()->update();
    accept();
}

bool RenameAnchorInStoredPage(qint64 idTab, const QString& Old, const QString& New) {
    TDB& DB = AnchorsDlgDB();
    const qint64 idNote =
        DB.ReadFieldAsInt64(QStringLiteral("select idNote from NoteTabFullView where idNoteTab=:P0"), idTab);
    if (idNote <= 0) return false;
    TNoteList Notes(DB);
    Notes.Load(QString::number(idNote));
    if (Notes.Count() != 1) return false;
    TNote* Note = Notes.Get(0);
    Note->LoadTabs(true);
    TNoteTab* Tab = Notes.FindTab(idTab);
    if (!Tab) return false;
    const QByteArray Data = Tab->FormatedText().Data();
    TRVContent C;
    const bool Loaded = Data.size() >= 2 && (Data.startsWith("{\\rtf1") ? RVLoadRtf(Data, C) : RVLoadNative(Data, C));
    // A text no reader takes is not written back: it would be written empty.
    if (!Loaded) return false;
    bool Renamed = false;
    for (TRVBlockData& B : C.Body) {
        if (B.IsTable) continue;
        for (TRVItemData& I : B.Para.Items)
            if (I.Kind == rvikCheckpoint && I.Name == Old) {
                I.Name = New;
                Renamed = true;
            }
    }
    if (!Renamed) return true;
    const QByteArray Rtf = RVSaveRtf(C);
    Tab->FormatedText().Clear();
    Tab->FormatedText().Write(Rtf.constData(), Rtf.size());
    Tab->SetLastChanged(TDateTime::Now());
    Tab->SetModified(true);
    Tab->Store(false);
    return true;
}

void TAnchorsDialog::RenameBtnClick() {
    TAnchor* A = FocusedAnchor();
    if (!A) return;
    QString Answer = BookmarkName(NameEd->text());
    if (!AskText(this, GetLangStr(35), GetLangStr(6094), Answer) || Answer.isEmpty() || Answer == NameEd->text()) return;
    const QString New = BookmarkName(Answer);
    const QString Old = A->Name();
    if (A->idParent() == FidParent && FRVE) {
        for (const TDocCheckpoint& P : DocCheckpoints(FRVE->document()))
            if (P.Name == Old && (A->idAnchor() == 0 || P.Tag == QString::number(A->idAnchor())))
                RenameDocCheckpoint(FRVE->document(), P.Position, New);
        FRVE->SetModified(true);
        if (FREF) FREF->Store();
    } else {
        RenameAnchorInStoredPage(A->idParent(), Old, New);
    }
    A->SetName(New);
    TDB& DB = AnchorsDlgDB();
    RenameAnchor(DB, A->idAnchor(), New);
    A->CheckLinks(Old);
    FillAnchors();
}

void TAnchorsDialog::CopyLinkBtnClick() {
    TAnchor* A = FocusedAnchor();
    if (!A) return;
    const QString Link = A->GetLink();
    TMemoryStream S;
    WriteStringToStream(S, A->Name());
    WriteStringToStream(S, Link);
    PutClipboardData(S.Data(), CF_VexaLink, true);
    SetClipboardText(Link, false);
    QToolTip::showText(CopyLinkBtn->mapToGlobal(QPoint(0, -24)), GetLangStr(496), CopyLinkBtn);
    UpdateButtons();
}

void TAnchorsDialog::DeleteBtnClick() {
    const QList<QTreeWidgetItem*> Selected = AnchorsVT->selectedItems();
    for (QTreeWidgetItem* It : Selected) {
        auto* A = reinterpret_cast<TAnchor*>(It->data(0, AnchorsDlgAnchorRole).value<quintptr>());
        if (A->idParent() == FidParent && FRVE) {
            const std::vector<TDocCheckpoint> Points = DocCheckpoints(FRVE->document());
            for (auto P = Points.rbegin(); P != Points.rend(); ++P)
                if (P->Name == A->Name()) RemoveDocCheckpoint(FRVE->document(), P->Position);
        } else {
            FAnchors->DeleteAnchor(A->idAnchor(), false);
        }
    }
    qDeleteAll(Selected);
    NameEd->clear();
    UpdateButtons();
    CancelBtn->setText(GetLangStr(41));
}

void TAnchorsDialog::GoToBtnClick() {
    TAnchor* A = FocusedAnchor();
    if (!A) return;
    if (A->idParent() == FidParent && FRVE) {
        for (const TDocCheckpoint& P : DocCheckpoints(FRVE->document()))
            if (P.Name == A->Name()) {
                FRVE->SetSelection(P.Position, P.Position);
                const QRect R = FRVE->cursorRect();
                FRVE->verticalScrollBar()->setValue(FRVE->verticalScrollBar()->value() + R.top());
                break;
            }
    } else {
        OpenLink(A->GetLink());
    }
    accept();
}

bool ShowAnchorsDialog(QWidget* Owner, TRichEditFrame* Frame, qint64 idTab) {
    TAnchorsDialog Dlg(Owner, Frame, idTab);
    return Dlg.ShowParentModal() == QDialog::Accepted;
}

void TRichEditFrame::InsAnchorExecute() {
    TNoteTab* Tab = CurrentTab();
    const qint64 idTab = Tab ? Tab->idItem() : 0;
    ShowAnchorsDialog(this, this, idTab);
    // Anchors added or removed in the text exist as rows (with their ids)
    // only once the page is stored; shown again, the page carries them. A
    // go-to into another note may have put that note here: it is left alone,
    // and so is a page the dialog did not change (a go-to keeps its scroll).
    Tab = CurrentTab();
    if (!Tab || Tab->idItem() != idTab || !RichViewEdit->Modified()) return;
    bool Allow = true;
    TabsTCChanging(Allow);
    TabsTCChange();
}
