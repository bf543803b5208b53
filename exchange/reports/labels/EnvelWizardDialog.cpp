/*
 * Runs a wizard that lays out and prints one envelope per contact. The pages choose the size and
 * block positions, edit the two texts, and set up printing. Positions are kept in twips in the
 * settings, while the model widget works in pixels scaled by locScale, so cbTypesSelect must run
 * after each change of size. Texts stay in two editors until BuildReport turns them, the positions
 * and the contacts into a report page. Merge fields travel as tags in the recipient's text, become
 * expressions in the report, and are filled in for each record by TEnvelScript.
 */
#include "exchange/reports/labels/EnvelWizardDialog.h"

#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ModuleViews.h"
#include "core/items/View.h"
#include "core/platform/richtext/RVNative.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/IniFile.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportComponents.h"
#include "exchange/reports/ReportPrinters.h"
#include "exchange/reports/ReportScript.h"
#include "exchange/reports/UserDataSet.h"
#include "exchange/reports/labels/LabelReport.h"
#include "exchange/reports/labels/LabelWizardDialog.h"
#include "exchange/reports/labels/WizardFrame.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

// Sizes are in twips, 1440 to the inch, with the long side as Width. Row numbers are written to
// templates as EnvelIndex, and lower-cased names are the keys of stored positions. Reordering rows
// therefore changes what saved templates select, and renaming one orphans its positions.
const TEnvelInfo EnvelopeSizes[EnvelopeSizeCount] = {
    {"B4", 20015, 14175},      {"B5", 14175, 9979},       {"B6", 9979, 7088},        {"C3", 25969, 18371},
    {"C4", 18371, 12984},      {"C5", 12984, 9185},       {"C6", 9185, 6464},        {"C65", 12984, 6464},
    {"DL", 12474, 6237},       {"E4", 17577, 12474},      {"E5", 12474, 8789},       {"E6", 8789, 6237},
    {"E65", 12474, 6237},      {"Italian", 13041, 6237},  {"M5", 12644, 8789},       {"M65", 12644, 6350},
    {"Monarch", 10800, 5580},  {"Size 6 3/4", 9360, 5220}, {"Size 9", 12780, 5580},  {"Size 10", 13680, 5940},
    {"Size 11", 14940, 6480},  {"Size 12", 15840, 6840},  {"Size 14", 16560, 7200},  {"US Legal", 20160, 12240},
    {"US Letter", 15840, 12240},
};

namespace {

const QString EnvelSection = QStringLiteral("Envelope");
const QString EnvelTagPrefix = LabelFieldTagPrefix;
constexpr double UnitsPerCM = 37.7953;
const int TextBoxWidth = int(std::lround(UnitsPerCM * 8)), TextBoxHeight = int(std::lround(UnitsPerCM * 3));

// Under the default rounding mode a half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives
// 4, unlike std::lround.
int RoundEven(double Value) { return int(std::nearbyint(Value)); }

// The whole name must match, apart from case, so "c6" finds C6 and not C65. An unknown or empty
// name gives -1, which callers must test before indexing EnvelopeSizes.
int SizeRow(const QString& Name) {
    for (int i = EnvelopeSizeCount - 1; i >= 0; --i)
        if (Name.compare(QLatin1String(EnvelopeSizes[i].enType), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Top left corner of a block in twips. The sender starts 10 mm from the left and top edges; the
// address starts 90 mm from the right edge and 40 mm from the bottom. For DL that is 12474 - 5103
// = 7371 and 6237 - 2268 = 3969. Row must be a valid index.
QPoint DefaultPos(int Row, bool Address) {
    const TEnvelInfo& e = EnvelopeSizes[Row];
    return Address ? QPoint(e.Width - 5103, e.Height - 2268) : QPoint(567, 567);
}

// Builds the settings key for one block of one size, such as "dl a" for the address and "dl b" for
// the sender. GetPos and SetPos both rely on it, so a changed format would lose the stored
// positions.
QString EntryName(const QString& Name, bool Address) {
    return Name.toLower() + (Address ? QStringLiteral(" a") : QStringLiteral(" b"));
}

// Looks for an entry such as "dl a=7000,3000" and returns its numbers in twips, or the default
// position if there is none. The first matching entry decides. An unknown size gives (-1, -1),
// which is no usable position.
QPoint GetPos(const QString& Name, bool Address) {
    const int row = SizeRow(Name);
    if (row < 0) return {-1, -1};
    const QPoint def = DefaultPos(row, Address);
    const QString key = EntryName(Name, Address) + QLatin1Char('=');
    for (const QString& entry : Settings::Search::CustomEnvelopesAddressPositions.Get()) {
        if (!entry.startsWith(key)) continue;
        const QStringList parts = entry.mid(key.size()).split(QLatin1Char(','));
        // Fewer than two parts is no position; a part that is no number keeps its default.
        if (parts.size() < 2) return def;
        bool okX = false, okY = false;
        const int x = parts[0].trimmed().toInt(&okX), y = parts[1].trimmed().toInt(&okY);
        const TEnvelInfo& e = EnvelopeSizes[row];
        // A stored position off the envelope is brought back onto it, as a drag would.
        return {std::clamp(okX ? x : def.x(), 0, std::max(0, e.Width - EnvelBlockWidth)),
                std::clamp(okY ? y : def.y(), 0, std::max(0, e.Height - EnvelBlockHeight))};
    }
    return def;
}

// Stores just the positions that differ from the default. Setting the default itself, or the pair
// (-1, -1), removes the entry, so a later change of DefaultPos also reaches envelopes nobody has
// moved. An unknown size changes nothing.
void SetPos(const QString& Name, int X, int Y, bool Address) {
    const int row = SizeRow(Name);
    if (row < 0) return;
    QStringList list = Settings::Search::CustomEnvelopesAddressPositions.Get();
    const QString key = EntryName(Name, Address) + QLatin1Char('=');
    qsizetype at = -1;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].startsWith(key)) at = i;
    if (QPoint(X, Y) == DefaultPos(row, Address) || (X == -1 && Y == -1)) {
        if (at >= 0) list.removeAt(at);
    } else if (at >= 0) {
        list[at] = key + QStringLiteral("%1,%2").arg(X).arg(Y);
    } else {
        list.append(key + QStringLiteral("%1,%2").arg(X).arg(Y));
    }
    // The edited copy is assigned back as a whole, since changes to list alone do not reach the
    // setting.
    Settings::Search::CustomEnvelopesAddressPositions = list;
}

// Expands the recipient's merge expressions with the current contact's values.
class TEnvelScript : public TReportScript {
public:
    // Contacts is kept by reference and read while the report prints, so the dataset must outlive
    // this script. Its current record decides whose values are filled in.
    TEnvelScript(TfrxReport& Report, TfrxUserDataSet& Contacts) : FContacts(Contacts) {
        SetReport(&Report);
        Register(QStringLiteral("EnvelOnBeforePrint"), [this](TfrxComponent& Sender) {
            // The cast is unchecked: this handler's name may be given to TfrxRichView objects
            // alone, as BuildReport does.
            auto& rich = static_cast<TfrxRichView&>(Sender);
            rich.RichText = ExpandLabelExpressions(rich.RichText, [this](const QString& Field) {
                return ReportValueText(FContacts.Value(Field));
            });
        });
    }

private:
    TfrxUserDataSet& FContacts;
};

// The printer's feed with the envelope going in face up, its short edge
// first and the flap to the right.
QPixmap EnvelopeFeedPicture() {
    QPixmap picture(160, 96);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkGray, 2));
    p.setBrush(QColor(0xE0, 0xE0, 0xE0));
    p.drawRoundedRect(QRect(8, 48, 144, 40), 6, 6); // the printer
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::black, 1));
    // The middle of the envelope lies at x = 52 + 28 = 80, the column the arrow is drawn in.
    // Moving the envelope sideways means moving the arrow with it.
    const QRect envelope(52, 6, 56, 56);
    p.drawRect(envelope);
    p.drawLine(envelope.topRight(), QPoint(envelope.left() + 28, envelope.top() + 20));
    p.drawLine(envelope.bottomRight(), QPoint(envelope.left() + 28, envelope.top() + 36));
    p.fillRect(QRect(envelope.left() + 4, envelope.top() + 4, 10, 10), Qt::black); // the stamp
    p.drawLine(QPoint(80, 70), QPoint(80, 84));                                   // the way in
    p.drawLine(QPoint(80, 84), QPoint(75, 78));
    p.drawLine(QPoint(80, 84), QPoint(85, 78));
    return picture;
}

} // namespace

// Millimetres divide twips by 56.7, so DL reads "(220 x 110 mm)". Inches are rounded to hundredths
// before formatting: Size 10 has a height of 5940 twips, or 412.5 hundredths, which rounds to the
// even 412 and shows as 4.12. The locale supplies the decimal sign. Row is not checked.
QString EnvelopeSizeText(int Row, bool USMeasure, const QLocale& Locale) {
    const TEnvelInfo& e = EnvelopeSizes[Row];
    if (!USMeasure)
        return QStringLiteral("(%1 x %2 mm)").arg(RoundEven(e.Width / 56.7)).arg(RoundEven(e.Height / 56.7));
    auto inches = [&Locale](int Twips) { return Locale.toString(RoundEven(Twips * 100.0 / 1440) / 100.0, 'g', 5); };
    return QStringLiteral("(%1 x %2 in)").arg(inches(e.Width), inches(e.Height));
}

// These wrappers take and return twips measured from the envelope's top left corner, whatever the
// scale of the model on screen.
QPoint GetAddressPos(const QString& EnvelopeName) { return GetPos(EnvelopeName, true); }
QPoint GetSenderPos(const QString& EnvelopeName) { return GetPos(EnvelopeName, false); }
void SetAddressPos(const QString& EnvelopeName, int X, int Y) { SetPos(EnvelopeName, X, Y, true); }
void SetSenderPos(const QString& EnvelopeName, int X, int Y) { SetPos(EnvelopeName, X, Y, false); }

// The envelope with its stamp place and the two blocks, which are dragged.
class TEnvelopeModel : public QWidget {
public:
    // Mouse tracking delivers moves with no button held, which mouseMoveEvent needs to change the
    // cursor over a block.
    TEnvelopeModel(TEnvelWizardDialog& Wizard, QWidget* Parent) : QWidget(Parent), W(Wizard) {
        setMinimumSize(360, 220);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Before a size is chosen EnvX and EnvY are zero and there is nothing to draw.
        if (!W.EnvX || !W.EnvY) return;
        QPainter p(this);
        const QRect env = W.GetEnvelopeRect();
        p.fillRect(env.translated(2, 2), Qt::black);
        p.fillRect(env, Qt::white);
        p.fillRect(W.GetStampRect(), Qt::black);
        const std::pair<QRect, int> blocks[] = {{W.GetAddressRect(), 6002}, {W.GetSenderRect(), 6001}};
        for (const auto& [r, text] : blocks) {
            QFont font = p.font();
            // Qt requires a pixel size above zero, so a block scaled down to nothing still asks
            // for 1.
            font.setPixelSize(std::max(1, r.height()));
            p.setFont(font);
            p.setPen(Qt::gray);
            p.drawText(r, Qt::AlignCenter, GetLangStr(text));
            p.setPen(Qt::black);
            // Six lines divide the block into five equal strips; a block 50 pixels high gets them
            // at 0, 10, 20, 30, 40 and 50. Each is computed from the full height, so rounding
            // errors do not add up.
            for (int i = 0; i <= 5; ++i) {
                const int y = r.top() + RoundEven(r.height() * i / 5.0);
                p.drawLine(r.left(), y, r.right(), y);
            }
        }
    }
    void mousePressEvent(QMouseEvent* Event) override {
        const QPoint at = Event->position().toPoint();
        // The address is tested first and wins where the blocks overlap. One start position serves
        // both blocks, because at most one of them is picked up by a press.
        if (W.GetAddressRect().contains(at)) {
            W.ARMoving = true;
            W.AddrStartPos = W.ARPos;
        } else if (W.GetSenderRect().contains(at)) {
            W.BARMoving = true;
            W.AddrStartPos = W.BARPos;
        }
        W.AddrStartCursorPos = at;
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        const QPoint at = Event->position().toPoint();
        // A move without the left button ends any drag that is still marked, for example when the
        // release never arrived, and then just updates the cursor.
        if ((!W.ARMoving && !W.BARMoving) || !(Event->buttons() & Qt::LeftButton)) {
            W.ARMoving = W.BARMoving = false;
            setCursor(W.GetAddressRect().contains(at) || W.GetSenderRect().contains(at) ? Qt::SizeAllCursor
                                                                                       : Qt::ArrowCursor);
            return;
        }
        // The position is worked out from where the drag began, not from the previous event, so
        // clamping at an edge does not shift the block under the cursor when the mouse comes back.
        QPoint pos = W.AddrStartPos + (at - W.AddrStartCursorPos);
        // ARPos and BARPos are pixels relative to the envelope, without XX, so the range starts at
        // 0. The inner max keeps the upper bound from falling below the lower one, which
        // std::clamp does not allow.
        pos.setX(std::clamp(pos.x(), 0, std::max(0, RoundEven(W.locScale * (W.EnvX - EnvelBlockWidth)))));
        pos.setY(std::clamp(pos.y(), 0, std::max(0, RoundEven(W.locScale * (W.EnvY - EnvelBlockHeight)))));
        (W.ARMoving ? W.ARPos : W.BARPos) = pos;
        update();
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        // Dragging changes pixels only; the release divides by locScale to store twips. At a scale
        // of 0.02, pixel 150 becomes 7500. The test also prevents a division by zero before a size
        // has been chosen.
        if (W.locScale > 0) {
            if (W.ARMoving)
                SetAddressPos(W.EnvelopeName(), RoundEven(W.ARPos.x() / W.locScale), RoundEven(W.ARPos.y() / W.locScale));
            else if (W.BARMoving)
                SetSenderPos(W.EnvelopeName(), RoundEven(W.BARPos.x() / W.locScale), RoundEven(W.BARPos.y() / W.locScale));
        }
        W.ARMoving = W.BARMoving = false;
    }
    void contextMenuEvent(QContextMenuEvent* Event) override {
        QMenu menu(this);
        menu.addAction(GetLangStr(57), this, [this] { W.PosResetMIClick(); });
        menu.exec(Event->globalPos());
    }

private:
    TEnvelWizardDialog& W;
};

TEnvelWizardDialog::TEnvelWizardDialog(QWidget* Parent, TDB* DB) : QDialog(Parent), FDB(DB) {
    QVBoxLayout* outer = BuildFrame(*this, QStringLiteral("EnvelWizardDialog"), 7050, 7053);

    // Pages are added in the order envelope, texts, printer. BtNextClick depends on it: leaving
    // index 0 loads the contacts, and Next on the last index prints.
    auto* envelope = new QWidget;
    auto* el = new QGridLayout(envelope);
    el->addWidget(new QLabel(GetLangStr(7054)), 0, 0);
    grTypes = new QTableWidget(EnvelopeSizeCount, 2);
    grTypes->setSelectionBehavior(QAbstractItemView::SelectRows);
    grTypes->setSelectionMode(QAbstractItemView::SingleSelection);
    grTypes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grTypes->horizontalHeader()->hide();
    grTypes->verticalHeader()->hide();
    el->addWidget(grTypes, 1, 0);
    el->addWidget(new QLabel(GetLangStr(7061)), 0, 1);
    pbModel = new TEnvelopeModel(*this, envelope);
    pbModel->setObjectName(QStringLiteral("pbModel"));
    el->addWidget(pbModel, 1, 1);
    pcPages->addWidget(envelope);

    auto* texts = new QWidget;
    auto* tl = new QGridLayout(texts);
    auto* bar = new QHBoxLayout;
    AddFormatBar(bar);
    btInsField = new QPushButton(GetLangStr(2910));
    bar->addWidget(btInsField);
    bar->addStretch();
    btSaveTemplate = new QPushButton(GetLangStr(7021));
    btPreview = new QPushButton(GetLangStr(2906));
    bar->addWidget(btSaveTemplate);
    bar->addWidget(btPreview);
    tl->addLayout(bar, 0, 0, 1, 2);
    tl->addWidget(new QLabel(GetLangStr(7055)), 1, 0);
    tl->addWidget(new QLabel(GetLangStr(7056)), 1, 1);
    // Each editor shows its block at one and a half times its printed size, in a frame.
    Shape1 = new QFrame;
    Shape2 = new QFrame;
    srve1 = new TRichViewEdit(Shape1);
    srve2 = new TRichViewEdit(Shape2);
    for (QFrame* f : {Shape1, Shape2}) {
        f->setFrameStyle(QFrame::Box | QFrame::Plain);
        f->setLineWidth(1);
        auto* fl = new QVBoxLayout(f);
        fl->setContentsMargins(1, 1, 1, 1);
        fl->addWidget(f == Shape1 ? srve1 : srve2);
    }
    for (TRichViewEdit* e : {srve1, srve2}) {
        // With no frame and no margins the editor's width is all text area, which EditorZoom
        // relies on. The size comes to 302 * 3 / 2 + 2 = 455 by 113 * 3 / 2 + 2 = 171 pixels.
        e->setFrameStyle(QFrame::NoFrame);
        e->SetMargins(0, 0, 0, 0);
        e->setFixedSize(TextBoxWidth * 3 / 2 + 2, TextBoxHeight * 3 / 2 + 2);
    }
    tl->addWidget(Shape1, 2, 0, Qt::AlignLeft | Qt::AlignTop);
    tl->addWidget(Shape2, 2, 1, Qt::AlignLeft | Qt::AlignTop);
    ReversedCB = new QCheckBox(GetLangStr(7060));
    tl->addWidget(ReversedCB, 3, 0, 1, 2);
    tl->setRowStretch(4, 1);
    pmFields = new QMenu(this);
    pcPages->addWidget(texts);

    auto* printer = new QWidget;
    auto* pl = new QGridLayout(printer);
    AddPrinterControls(pl);
    pl->addWidget(Summary({{7057, &lbLabelsNum}}), 3, 0, 1, 2);
    gbFeed = new QGroupBox(GetLangStr(7058));
    auto* feed = new QLabel;
    feed->setPixmap(EnvelopeFeedPicture());
    (new QVBoxLayout(gbFeed))->addWidget(feed);
    pl->addWidget(gbFeed, 4, 0, 1, 2);
    pl->setRowStretch(5, 1);
    pcPages->addWidget(printer);

    FinishFrame(outer, {7001, 7051, 7052, 7018});

    connect(grTypes, &QTableWidget::itemSelectionChanged, this, [this] { cbTypesSelect(); });
    ConnectButtons(srve1, Settings::Files::EnvelopesDir, 7059, QStringLiteral("elp"));
    srve = srve2;
    for (TRichViewEdit* e : {srve1, srve2}) {
        // Each editor converts in its own style sheet.
        e->OnStyleConversion = [this, e](int StyleNo, int Code) {
            // ValidTextNo turns the style number into one that can index TextStyles. The font is
            // changed as a copy and then looked up or added, so other text using the old style
            // keeps its look.
            TFontInfo font = e->Style().TextStyles[size_t(e->Style().ValidTextNo(StyleNo))];
            ConvertFont(font, Code);
            return e->Style().FindOrAddTextStyle(font);
        };
        e->OnParaStyleConversion = [this, e](int ParaNo, int) {
            // A paragraph number outside the style sheet starts from a default TParaInfo instead
            // of reading past the vector.
            const auto& paras = e->Style().ParaStyles;
            TParaInfo para = ParaNo >= 0 && ParaNo < int(paras.size()) ? paras[size_t(ParaNo)] : TParaInfo();
            para.Alignment = GetAlignment();
            return e->Style().FindOrAddParaStyle(para);
        };
        // Caret moves caused by the program, by a paste in progress or in the editor that is not
        // active must not change the tool bar.
        e->OnCaretMove = [this, e] {
            if (!IgnoreChanges && !Pasting && e == srve) ShowEditorStyle(e);
        };
        e->OnPaste = [this](bool&) {
            // The tool bar follows once the pasted text is in.
            Pasting = true;
            // A zero timer runs once control is back in the event loop, after the paste has been
            // carried out. With this as its context, it is dropped if the dialog is destroyed
            // first.
            QTimer::singleShot(0, this, [this] {
                Pasting = false;
                ShowEditorStyle(srve);
            });
        };
        AttachContextMenu(e, true);
    }
    // Focus is watched for the whole application, and srve changes just when an editor gains it.
    // Clicking a tool bar button therefore leaves the last editor as the target of formatting.
    FFocusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) {
        if (Now == srve1 || Now == srve2) srveEnter(static_cast<TRichViewEdit*>(Now));
    });
    // The contact list is reached through these two callables, so counting and reading can be
    // replaced without touching BuildReport. A missing list or a row out of range gives an empty
    // text.
    CountContacts = [this] { return ContactRows(); };
    ContactText = [this](int Row, int FieldID) {
        TVexaItemList* list = ContView ? ContView->GetDataList() : nullptr;
        return list && Row >= 0 && Row < list->Count() ? ContView->GetFieldText(*list->Get(Row), FieldID, false) : QString();
    };

    // Contacts are opened before the field menu is filled, and the menu is left out when that
    // yields no ContView.
    OpenContacts(FDB);
    if (ContView) SetFields();
    ShowPage(0);
}


void TEnvelWizardDialog::SetFields() {
    FillFieldMenu([this](int Index) { InsertField(Index); });
}

// Formatting goes to both editors, each converting through its own OnStyleConversion, and the tool
// bar then shows the active one.
void TEnvelWizardDialog::ApplyTextStyle(int Code) {
    for (TRichViewEdit* e : {srve1, srve2}) e->ApplyStyleConversion(Code);
    ShowEditorStyle(srve);
}

// Makes Editor the target of the tool bar. Inserting a field is enabled for srve1 alone, since the
// sender's text takes no merge fields.
void TEnvelWizardDialog::srveEnter(TRichViewEdit* Editor) {
    srve = Editor;
    btInsField->setEnabled(Editor == srve1);
    ShowEditorStyle(Editor);
}

// setFocus reports no change if the editor already has the focus, so srveEnter is called directly
// as well.
void TEnvelWizardDialog::ContMenuPopup(TRichViewEdit* Editor) {
    Insertfield1->menuAction()->setVisible(Editor == srve1);
    Editor->setFocus();
    srveEnter(Editor);
}

// The zoom at which the printed box of 302 units fills the editor, less the 2 spare pixels: a
// viewport 455 wide gives 453 * 100 / 302 = 150 percent.
int TEnvelWizardDialog::EditorZoom(const TRichViewEdit* Editor) const {
    return int(std::lround((Editor->viewport()->width() - 2) * 100.0 / TextBoxWidth));
}

// The child widgets are deleted by the base class destructor, after this class's own members are
// gone. Callbacks that capture this must be cleared here, or a late event would reach a
// half-destroyed dialog.
TEnvelWizardDialog::~TEnvelWizardDialog() {
    // Focus moves while the children go: nobody is told.
    disconnect(FFocusWatch);
    for (TRichViewEdit* e : {srve1, srve2}) {
        e->OnStyleConversion = nullptr;
        e->OnParaStyleConversion = nullptr;
        e->OnCaretMove = nullptr;
        e->OnPaste = nullptr;
    }
}

// Without a selected row the name is empty; GetPos then answers (-1, -1) and SetPos does nothing.
QString TEnvelWizardDialog::EnvelopeName() const {
    const int row = grTypes->currentRow();
    return row >= 0 && row < EnvelopeSizeCount ? QLatin1String(EnvelopeSizes[row].enType) : QString();
}

// The rectangles here and below are in the model's pixels. XX is the left edge that centres the
// envelope, and the top is always 0.
QRect TEnvelWizardDialog::GetEnvelopeRect() const {
    if (!EnvX || !EnvY) return {};
    return {XX, 0, RoundEven(locScale * EnvX), RoundEven(locScale * EnvY)};
}

// The stamp's left side lies 1701 twips, or 30 mm, from the right edge and its top 10 mm down.
// BuildReport uses the same offsets for the preview outline.
QRect TEnvelWizardDialog::GetStampRect() const {
    if (!EnvX || !EnvY) return {};
    const int s = RoundEven(locScale * EnvelStampSize);
    return {XX + RoundEven(locScale * (EnvX - 1701)), RoundEven(locScale * 567), s, s};
}

QRect TEnvelWizardDialog::GetAddressRect() const {
    if (!EnvX || !EnvY) return {};
    return {XX + ARPos.x(), ARPos.y(), RoundEven(locScale * EnvelBlockWidth), RoundEven(locScale * EnvelBlockHeight)};
}

QRect TEnvelWizardDialog::GetSenderRect() const {
    if (!EnvX || !EnvY) return {};
    return {XX + BARPos.x(), BARPos.y(), RoundEven(locScale * EnvelBlockWidth), RoundEven(locScale * EnvelBlockHeight)};
}

// Must run before exec: it fills the size table, empties both editors and selects the first size.
// The loop ends with srve2, which is left as the active editor.
void TEnvelWizardDialog::FormShow() {
    CheckSelection(true);
    const QLocale locale;
    const bool us = locale.measurementSystem() == QLocale::ImperialUSSystem;
    for (int i = 0; i < EnvelopeSizeCount; ++i) {
        grTypes->setItem(i, 0, new QTableWidgetItem(QLatin1String(EnvelopeSizes[i].enType)));
        grTypes->setItem(i, 1, new QTableWidgetItem(EnvelopeSizeText(i, us, locale)));
    }
    for (TRichViewEdit* e : {srve1, srve2}) {
        EmptyDesign(e, QStringLiteral("Arial"));
        e->SetZoom(std::clamp(EditorZoom(e), 10, 500));
        srveEnter(e);
    }
    grTypes->selectRow(0);
    // selectRow sends no signal if the row is already selected, so the layout is computed
    // explicitly.
    cbTypesSelect();
}

void TEnvelWizardDialog::cbTypesSelect() {
    const int row = grTypes->currentRow();
    if (row < 0 || row >= EnvelopeSizeCount) return;
    EnvX = EnvelopeSizes[row].Width;
    EnvY = EnvelopeSizes[row].Height;
    // The scale first fits the height, then the width if the envelope would be too wide. With a
    // model of 360 by 220, B4 gets 217 / 14175, about 0.0153; it is then 306 pixels wide and fits,
    // and XX is 180 - 153 = 27.
    locScale = double(pbModel->height() - 3) / EnvY;
    if (EnvX * locScale > pbModel->width()) locScale = double(pbModel->width() - 3) / EnvX;
    XX = pbModel->width() / 2 - RoundEven(locScale * EnvX / 2);
    // Stored positions are read again for the new size, replacing the pixel positions of the
    // previous one.
    const QPoint a = GetAddressPos(EnvelopeName()), b = GetSenderPos(EnvelopeName());
    ARPos = QPoint(RoundEven(locScale * a.x()), RoundEven(locScale * a.y()));
    BARPos = QPoint(RoundEven(locScale * b.x()), RoundEven(locScale * b.y()));
    pbModel->update();
}

// The pair (-1, -1) makes SetPos drop the stored entries, and cbTypesSelect then puts both blocks
// at their defaults on screen.
void TEnvelWizardDialog::PosResetMIClick() {
    SetAddressPos(EnvelopeName(), -1, -1);
    SetSenderPos(EnvelopeName(), -1, -1);
    cbTypesSelect();
}

void TEnvelWizardDialog::BtNextClick() {
    const int page = pcPages->currentIndex();
    // Contacts are loaded on each passage from the first page, so going back and changing the
    // selection takes effect.
    if (page == 0) LoadChosenContacts();
    if (page < pcPages->count() - 1) {
        ShowPage(page + 1);
        return;
    }
    PrintAndAccept(QStringLiteral("Envelopes"), CopiesUD->value());
}

// The tag holds the field's index in FieldNames. MergeDesignRtf later receives the same prefix
// together with FieldIDs, so both lists must keep the same order.
void TEnvelWizardDialog::InsertField(int Index) {
    if (Index < 0 || Index >= FieldNames.size()) return;
    // Merge fields go into the recipient's text only.
    InsertMergeField(srve1, FieldNames[Index], EnvelTagPrefix + QString::number(Index));
}

int TEnvelWizardDialog::ContactCount() const { return CountContacts ? CountContacts() : 0; }

// Counts printed envelopes, not contacts: 12 contacts with 2 copies show 24.
void TEnvelWizardDialog::CopiesEChange() { lbLabelsNum->setText(QString::number(ContactCount() * CopiesUD->value())); }

void TEnvelWizardDialog::SaveTemplate(const QString& FileName) {
    TMemIniFile ini;
    BeginTemplate(ini, FileName, EnvelSection);
    // With no row selected currentRow is -1, which is written as 0 so that the file holds a valid
    // index.
    ini.WriteString(EnvelSection, QStringLiteral("EnvelIndex"), QString::number(std::max(0, grTypes->currentRow())));
    ini.WriteString(EnvelSection, QStringLiteral("Reversed"), ReversedCB->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    ini.WriteString(EnvelSection, QStringLiteral("EnvelContent1"), TemplateContentText(srve1->SaveNative()));
    ini.WriteString(EnvelSection, QStringLiteral("EnvelContent2"), TemplateContentText(srve2->SaveNative()));
    ini.SaveToFile(FileName);
}

// Returns false with the editors untouched if the file or either text cannot be read. An empty
// text is accepted and leaves its editor as it is. A bad size index is reported but falls back to
// row 0, and the load still succeeds.
bool TEnvelWizardDialog::LoadTemplate(const QString& FileName) {
    TMemIniFile ini;
    if (!ReadTemplate(ini, FileName, EnvelSection)) return false;
    // Both texts are checked before either editor changes.
    QByteArray data[2];
    const char* keys[] = {"EnvelContent1", "EnvelContent2"};
    for (int i = 0; i < 2; ++i) {
        const QString hex = ini.ReadString(EnvelSection, QLatin1String(keys[i]));
        if (!hex.isEmpty() && !DecodeTemplateContent(hex, data[i])) {
            Message(GetLangStr(7026));
            return false;
        }
    }
    ReadTemplateSelection(ini, EnvelSection);
    if (!data[0].isEmpty()) srve1->LoadNative(data[0]);
    if (!data[1].isEmpty()) srve2->LoadNative(data[1]);
    ReversedCB->setChecked(ini.ReadString(EnvelSection, QStringLiteral("Reversed"), QStringLiteral("0")) == QLatin1String("1"));
    bool ok = false;
    int row = ini.ReadString(EnvelSection, QStringLiteral("EnvelIndex"), QStringLiteral("0")).toInt(&ok);
    if (!ok || row < 0 || row >= EnvelopeSizeCount) {
        row = 0;
        Message(GetLangStr(7062));
    }
    grTypes->selectRow(row);
    cbTypesSelect();
    return true;
}

// The callback stored in Contacts captures the dialog and the dataset by reference, so both must
// live until the report has finished.
void TEnvelWizardDialog::BuildReport(TfrxReport& Report, TfrxUserDataSet& Contacts, bool Preview) {
    const QPoint r = GetAddressPos(EnvelopeName()), s = GetSenderPos(EnvelopeName());
    const int count = ContactCount();
    Contacts.UserName = QStringLiteral("Contacts");
    Contacts.RangeEnd = TfrxUserDataSet::reCount;
    Contacts.RangeEndCount = count;
    // Name is a field ID written as digits, and RecNo serves as the contact's row. Records and
    // rows both count from 0, so RangeEndCount equals the number of contacts.
    Contacts.OnGetValue = [this, &Contacts](const QString& Name, QVariant& Value) {
        if (ContactText) Value = ContactText(Contacts.RecNo(), Name.toInt());
    };
    Report.ClearDataSets();
    Report.AddDataSet(&Contacts);

    TfrxReportPage* page = Report.AddPage();
    page->Name = Report.UniqueName(QStringLiteral("Page"));
    // Either way the page lies landscape, EnvX across.
    if (Preview) page->SetOrientation(1);
    page->SetPaperSize(ReportCustomPaper);
    // Paper sizes are in millimetres: DL gives 6237 / 56.7 = 110 high and 12474 / 56.7 = 220 wide.
    page->PaperHeight = EnvY / 56.7;
    page->PaperWidth = EnvX / 56.7;
    if (!Preview) page->SetOrientation(1);
    page->LeftMargin = page->TopMargin = page->RightMargin = page->BottomMargin = 0;

    TfrxBand* band = page->AddBand(TfrxBandKind::MasterData);
    band->Name = Report.UniqueName(QStringLiteral("MasterData"));
    band->DataSet = Contacts.UserName;
    // The band is a little lower than the page, so one record fits and a second does not: DL is
    // 415.8 units high, giving 415 - 5 = 410. Each contact thus takes its own envelope.
    band->Height = std::floor(EnvY * 96.0 / 1440) - 5;

    auto units = [](int Twips) { return Twips * 96.0 / 1440; };
    // The dashed outlines of the stamp and both text boxes are guides for the screen and are left
    // out of the printed report.
    if (Preview) {
        const QRectF outlines[] = {{units(EnvX - 1701), UnitsPerCM, 2 * UnitsPerCM, 2 * UnitsPerCM},
                                   {units(r.x()), units(r.y()), double(TextBoxWidth), double(TextBoxHeight)},
                                   {units(s.x()), units(s.y()), double(TextBoxWidth), double(TextBoxHeight)}};
        for (const QRectF& o : outlines) {
            auto* shape = band->Add<TfrxShapeView>();
            shape->Name = Report.UniqueName(QStringLiteral("Shape"));
            shape->Left = o.left();
            shape->Top = o.top();
            shape->Width = o.width();
            shape->Height = o.height();
            shape->Frame.SetAll(true);
            shape->Frame.Dashed = true;
            shape->Frame.Color = Qt::gray;
        }
    }
    const QByteArray recipient = MergeDesignRtf(srve1->SaveNative(), EnvelTagPrefix, FieldIDs);
    const QByteArray sender = srve2->SaveRTF();
    const bool reversed = ReversedCB->isChecked();
    // Reversing swaps the texts and leaves the positions alone: the sender's text goes to the
    // address position r, the recipient's to s.
    const std::pair<QPoint, QByteArray> texts[] = {{r, reversed ? sender : recipient}, {s, reversed ? recipient : sender}};
    for (const auto& [at, rtf] : texts) {
        auto* rich = band->Add<TfrxRichView>();
        rich->Name = Report.UniqueName(QStringLiteral("Rich"));
        rich->GapX = rich->GapY = 0;
        rich->Left = units(at.x());
        rich->Top = units(at.y()) + 1;
        rich->Width = TextBoxWidth;
        rich->Height = TextBoxHeight;
        rich->DataSet = Contacts.UserName;
        // Text longer than the box is clipped to the fixed size instead of pushing the layout.
        rich->ClipLines = true;
        rich->RichText = rtf;
        // Only the recipient's text carries expressions; the sender's prints as written.
        if (rtf == recipient) rich->OnBeforePrint = QStringLiteral("EnvelOnBeforePrint");
    }
    // The report takes ownership of the script, which is what makes the name EnvelOnBeforePrint
    // resolve to a handler.
    Report.SetScript(std::make_unique<TEnvelScript>(Report, Contacts));
}

void ShowEnvelopeWizard() {
    TDatabase* db = MainDatabase();
    TEnvelWizardDialog dialog(nullptr, db);
    // Selection is assigned before FormShow so that it is in place when CheckSelection runs.
    dialog.Selection = ActiveModuleSelection;
    dialog.FormShow();
    dialog.exec();
}
