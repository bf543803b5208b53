/*
 * Builds a frameless three-page setup dialog with its own painted buttons and, on finishing, turns
 * the entries into a stored sync profile and starts its first run. The constructor lays everything
 * out at a fixed size and wires the signals; from then on SetPage and UpdateButtons keep the
 * buttons, their labels and the side picture in step with the current page index. The interval
 * edit, its spin box and its check box mirror one another through signals, with a flag that stops
 * the echo. Nothing is stored until Next is clicked on the last page, so closing earlier leaves no
 * profile behind.
 */
#include "sync/davsync/wizard/CloudWizardDlg.h"

#include "core/db/DB.h"
#include "core/items/SyncProfile.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "sync/framework/SyncThreads.h"
#include "sync/framework/ThreadManager.h"
#include "ui/foundation/Localize.h"

#include <QApplication>
#include <QCheckBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// A colour in the platform's blue-green-red order.
QColor BGR(quint32 Value) {
    // The lowest byte is red, the highest of the three blue: 14452789 is 220 * 65536 + 136 * 256 +
    // 53, which gives QColor(53, 136, 220).
    return QColor(int(Value & 0xFF), int((Value >> 8) & 0xFF), int((Value >> 16) & 0xFF));
}

// Unscaled units, like all coordinates in the constructor; ScaleByDPI is applied where they are
// used.
constexpr int ClientWidth = 702;
constexpr int ClientHeight = 552;

// The label gets no wording here, only the negated tag; FormShow runs LocalizeComponent over the
// whole dialog before the user sees it. A title is bold and 1.4 times the default size, so 10
// points become 14.
QLabel* Text(QWidget* Parent, int Tag, bool Title = false) {
    auto* label = new QLabel(Parent);
    label->setWordWrap(true);
    SetTag(label, -Tag);
    if (Title) {
        QFont font = label->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.4);
        label->setFont(font);
    }
    return label;
}

// Each box starts ticked, so a user who clicks straight through gets every item type and run
// option switched on.
QCheckBox* Check(QWidget* Parent, int Tag, const char* Name) {
    auto* box = new QCheckBox(Parent);
    box->setObjectName(QLatin1String(Name));
    SetTag(box, -Tag);
    box->setChecked(true);
    return box;
}

// The page pictures: a soft gradient per page in the form's tones.
std::vector<QImage> PagePictures() {
    // The order is the page order, as UpdateButtons picks a picture by page index. Each ends at
    // the bottom in the dialog's own colour and so fades into the background.
    std::vector<QImage> images;
    const QColor tops[] = {BGR(14452789), BGR(7491373), BGR(10132122)};
    for (const QColor& top : tops) {
        QImage image(150, 550, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        QLinearGradient gradient(0, 0, 0, 550);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, CloudWizardColor());
        p.fillRect(image.rect(), gradient);
        images.push_back(image);
    }
    return images;
}

} // namespace

// Shared by the dialog's palette, the lower end of the side pictures and the ground behind each
// button, so that these meet without a seam. The value unpacks to QColor(220, 219, 218).
QColor CloudWizardColor() {
    return BGR(14343132);
}

// ---- the painted button -------------------------------------------------------------------------

TWizardButton::TWizardButton(QWidget* Parent, bool Flat) : QAbstractButton(Parent), FFlat(Flat) {
    // Hover tracking repaints the button when the mouse enters or leaves; paintEvent relies on
    // that to switch colours.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize TWizardButton::sizeHint() const {
    return QSize(ScaleByDPI(120), ScaleByDPI(32));
}

// Flat means filled with the border colour under white text; otherwise the button is a white face
// with a thin outline. Only an enabled button reacts to the mouse.
void TWizardButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hot = underMouse() && isEnabled();
    // Covers the whole rectangle first, so the corners outside the rounded frame show the dialog's
    // colour.
    p.fillRect(rect(), CloudWizardColor());
    const QColor border = hot ? BGR(14452789) : BGR(FFlat ? 7491373 : 12500670);
    // Half a pixel inwards puts the one-pixel pen on pixel centres; on the edge itself the
    // antialiased line would smear over two rows.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(border);
    QColor textColour;
    if (FFlat) {
        p.setBrush(border);
        p.drawRoundedRect(frame, 2, 2);
        textColour = Qt::white;
    } else {
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame, 2, 2);
        // Drawn after the frame and one pixel smaller on each side, so the outline stays visible
        // around the white.
        p.fillRect(rect().adjusted(1, 1, -1, -1), Qt::white);
        textColour = hot ? BGR(14452789) : BGR(10132122);
    }
    if (!isEnabled()) textColour.setAlpha(110);
    p.setPen(textColour);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(5, 5, -5, -5);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

// ---- the wizard ---------------------------------------------------------------------------------

TCloudWizardDialog::TCloudWizardDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("CloudWizardDialog"));
    SetTag(this, -4600);
    setFixedSize(ScaleByDPI(ClientWidth), ScaleByDPI(ClientHeight));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, CloudWizardColor());
    setPalette(palette);
    setAutoFillBackground(true);
    Images2IL = PagePictures();

    // Takes unscaled coordinates and scales position and size alike.
    auto at = [](QWidget* W, int X, int Y, int Width, int Height) {
        W->setGeometry(ScaleByDPI(X), ScaleByDPI(Y), ScaleByDPI(Width), ScaleByDPI(Height));
    };
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    at(Image1, 0, 1, 150, 550);
    // The picture is 150 by 550 pixels; stretching lets it fill the label at other DPI scales.
    Image1->setScaledContents(true);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    at(Panel2, 150, 0, 545, 41);
    Panel2->installEventFilter(this);
    // Created after Panel2, which reaches from x 150 to 695 and lies under both caption buttons.
    // Later siblings stack on top, so the buttons get their clicks instead of starting a window
    // move.
    MinimizeBtn = new TWizardButton(this, true);
    MinimizeBtn->setObjectName(QStringLiteral("MinimizeBtn"));
    MinimizeBtn->setText(QStringLiteral("\u2013"));
    at(MinimizeBtn, 650, 8, 20, 20);
    CloseBtn = new TWizardButton(this, true);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setText(QStringLiteral("\u00D7"));
    at(CloseBtn, 674, 8, 20, 20);

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    at(PageControl1, 165, 45, 527, 440);

    Page0 = new QWidget;
    Page0->setObjectName(QStringLiteral("Page0"));
    {
        auto* v = new QVBoxLayout(Page0);
        v->addWidget(Text(Page0, 2651, true));
        v->addWidget(Text(Page0, 4638));
        v->addWidget(Text(Page0, 4639));
        v->addWidget(Text(Page0, 4640));
        LoginEd = new QLineEdit(Page0);
        LoginEd->setObjectName(QStringLiteral("LoginEd"));
        v->addWidget(LoginEd);
        v->addWidget(Text(Page0, 4641));
        PasswordEd = new QLineEdit(Page0);
        PasswordEd->setObjectName(QStringLiteral("PasswordEd"));
        PasswordEd->setEchoMode(QLineEdit::Password);
        v->addWidget(PasswordEd);
        v->addStretch();
    }
    Page1 = new QWidget;
    Page1->setObjectName(QStringLiteral("Page1"));
    {
        auto* v = new QVBoxLayout(Page1);
        v->addWidget(Text(Page1, 4617, true));
        TasksCB = Check(Page1, 121, "TasksCB");
        ToDosCB = Check(Page1, 122, "ToDosCB");
        NotesCB = Check(Page1, 123, "NotesCB");
        ContCB = Check(Page1, 124, "ContCB");
        PassCB = Check(Page1, 128, "PassCB");
        for (QCheckBox* box : {TasksCB, ToDosCB, NotesCB, ContCB, PassCB}) v->addWidget(box);
        v->addWidget(Text(Page1, 4208));
        OnStartCB = Check(Page1, 4209, "OnStartCB");
        OnExitCB = Check(Page1, 4210, "OnExitCB");
        v->addWidget(OnStartCB);
        v->addWidget(OnExitCB);
        auto* every = new QHBoxLayout;
        RunEveryCB = Check(Page1, 4223, "RunEveryCB");
        RunEveryEd = new QLineEdit(Page1);
        RunEveryEd->setObjectName(QStringLiteral("RunEveryEd"));
        // An empty edit is still possible while typing; RunEveryEdChange reads it as 0.
        RunEveryEd->setValidator(new QIntValidator(0, 1000, RunEveryEd));
        RunEveryEd->setFixedWidth(ScaleByDPI(50));
        RunEveryUD = new QSpinBox(Page1);
        RunEveryUD->setObjectName(QStringLiteral("RunEveryUD"));
        RunEveryUD->setRange(0, 1000);
        // Too narrow to show a number: the value is read in the edit beside it, and this box
        // supplies the arrows and the range.
        RunEveryUD->setFixedWidth(ScaleByDPI(18));
        every->addWidget(RunEveryCB);
        every->addWidget(RunEveryEd);
        every->addWidget(RunEveryUD);
        every->addWidget(Text(Page1, 1409));
        every->addStretch();
        v->addLayout(every);
        LocalAccCB = Check(Page1, 4218, "LocalAccCB");
        v->addWidget(LocalAccCB);
        v->addWidget(Text(Page1, 4219));
        v->addStretch();
    }
    Page2 = new QWidget;
    Page2->setObjectName(QStringLiteral("Page2"));
    {
        auto* v = new QVBoxLayout(Page2);
        v->addWidget(Text(Page2, 4642, true));
        v->addWidget(Text(Page2, 4643));
        EndTextTT = Text(Page2, 4646);
        EndTextTT->setObjectName(QStringLiteral("EndTextTT"));
        EndTextTT->setTextFormat(Qt::RichText);
        EndTextTT->setOpenExternalLinks(false);
        v->addWidget(EndTextTT);
        v->addStretch();
    }
    // The pages are made without a parent, and the stack takes ownership here. The order fixes the
    // indexes 0, 1 and 2 that the navigation code tests for.
    for (QWidget* page : {Page0, Page1, Page2}) PageControl1->addWidget(page);

    NextBtn = new TWizardButton(this, true);
    NextBtn->setObjectName(QStringLiteral("NextBtn"));
    PrevBtn = new TWizardButton(this, false);
    PrevBtn->setObjectName(QStringLiteral("PrevBtn"));
    SetTag(PrevBtn, -4611);
    CancelBtn = new TWizardButton(this, false);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    SetTag(CancelBtn, -11);
    // Common start position and size; UpdateButtons later moves Next and Cancel sideways, so only
    // their y is kept.
    for (TWizardButton* b : {NextBtn, PrevBtn, CancelBtn}) at(b, 322, 500, 120, 32);
    PrevBtn->move(ScaleByDPI(188), PrevBtn->y());

    connect(NextBtn, &QAbstractButton::clicked, this, [this] { NextBtnClick(); });
    connect(PrevBtn, &QAbstractButton::clicked, this, [this] { PrevBtnClick(); });
    connect(CancelBtn, &QAbstractButton::clicked, this, [this] { CloseBtnClick(); });
    connect(CloseBtn, &QAbstractButton::clicked, this, [this] { CloseBtnClick(); });
    connect(MinimizeBtn, &QAbstractButton::clicked, this, [this] { MinimizeBtnClick(); });
    connect(LoginEd, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    // clicked, unlike toggled, is not emitted by setChecked, so RunEveryEdChange can set the box
    // without coming back here.
    connect(RunEveryCB, &QCheckBox::clicked, this, [this] { RunEveryCBClick(); });
    connect(RunEveryEd, &QLineEdit::textChanged, this, [this] { RunEveryEdChange(); });
    connect(RunEveryUD, &QSpinBox::valueChanged, this, [this](int Value) {
        // Set while RunEveryEdChange passes typed text to the spin box. Without it the text would
        // be rewritten under the user's cursor, for example "05" into "5".
        if (FUpdatingInterval) return;
        RunEveryEd->setText(QString::number(Value));
    });
    // Comes after the connections, so the edit and the check box follow through their handlers.
    RunEveryUD->setValue(60);
    RunEveryEd->setText(QStringLiteral("60"));
    // Needs the buttons, the pages, the pictures and LoginEd to exist, since UpdateButtons touches
    // all of them.
    SetPage(0);
}

void TCloudWizardDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    FormShow();
}

// Runs on every show event, so it must bear repeating. NextBtn has no tag and takes its label from
// code; UpdateButtons comes afterwards to choose the right one for the current page.
void TCloudWizardDialog::FormShow() {
    LocalizeComponent(this);
    NextBtn->setText(GetLangStr(4612));
    for (QLineEdit* edit : {LoginEd, PasswordEd}) edit->setTextMargins(8, 0, 8, 0);
    UpdateButtons();
    if (PageControl1->currentIndex() == 0) Page0Show();
}

// Escape takes the same way out as the close button. Enter presses nothing by itself, as QDialog
// looks for a QPushButton and the wizard's buttons are not of that class.
void TCloudWizardDialog::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool TCloudWizardDialog::eventFilter(QObject* Watched, QEvent* Event) {
    // The event type is tested before the cast, which is valid for mouse events only.
    if (Watched == Panel2 && Event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        // The window has no frame: the panel is its caption.
        if (QWindow* window = windowHandle()) window->startSystemMove();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TCloudWizardDialog::MinimizeBtnClick() {
    showMinimized();
}

void TCloudWizardDialog::CloseBtnClick() {
    close();
}

void TCloudWizardDialog::SetPage(int Index) {
    PageControl1->setCurrentIndex(Index);
    UpdateButtons();
    if (Index == 0) Page0Show();
}

// Page 0 insists on a login, as does the button's enabled state. Page 2 is the last: there the
// click creates the profile and ends the dialog instead of turning the page.
void TCloudWizardDialog::NextBtnClick() {
    const int page = PageControl1->currentIndex();
    if (page == 0 && LoginEd->text().isEmpty()) return;
    if (page == 2) {
        CreateCloudProfile();
        accept();
        return;
    }
    SetPage(page + 1);
}

void TCloudWizardDialog::PrevBtnClick() {
    const int page = PageControl1->currentIndex();
    if (page > 0) SetPage(page - 1);
}

// Derives the whole button row from the page index and the login text, so it can be called at any
// time and has to be called after either changes.
void TCloudWizardDialog::UpdateButtons() {
    const int page = PageControl1->currentIndex();
    // Going back is offered on the middle page only; the last page offers neither Back nor Cancel.
    PrevBtn->setVisible(page == 1);
    CancelBtn->setVisible(page != 2);
    CancelBtn->move(ScaleByDPI(552), CancelBtn->y());
    NextBtn->setText(GetLangStr(page == 2 ? 4510 : 4612));
    // On the last page Next moves to x 188, the place PrevBtn has just left free.
    NextBtn->move(ScaleByDPI(page == 2 ? 188 : 322), NextBtn->y());
    // An empty stack reports index -1, which must be ruled out before the cast to an unsigned
    // type.
    if (page >= 0 && size_t(page) < Images2IL.size())
        Image1->setPixmap(QPixmap::fromImage(Images2IL[size_t(page)]));
    NextBtn->setEnabled(page != 0 || !LoginEd->text().isEmpty());
}

// Ticking the box with no interval set proposes 60; clearing it sets 0, which empties the edit.
// The closing call brings all three controls into line even when the spin box value did not change
// and so sent no signal.
void TCloudWizardDialog::RunEveryCBClick() {
    if (RunEveryCB->isChecked()) {
        if (RunEveryUD->value() == 0) RunEveryUD->setValue(60);
    } else {
        RunEveryUD->setValue(0);
    }
    RunEveryEdChange();
}

// The edit leads: its number goes to the spin box, and the check box is ticked exactly when that
// number is not 0.
void TCloudWizardDialog::RunEveryEdChange() {
    const int interval = RunEveryEd->text().toInt();
    FUpdatingInterval = true;
    RunEveryUD->setValue(interval);
    FUpdatingInterval = false;
    // A typed 0 is shown as an empty edit. clear() calls this method again through textChanged,
    // and the test for empty text ends the recursion there.
    if (interval == 0 && !RunEveryEd->text().isEmpty()) RunEveryEd->clear();
    RunEveryCB->setChecked(interval != 0);
}

void TCloudWizardDialog::Page0Show() {
    LoginEd->setFocus();
}

// Returns the new profile's id, or 0 without storing anything when there is no database.
qint32 TCloudWizardDialog::CreateCloudProfile() {
    // Each ticked box adds one bit, so tasks and notes together give ItemTypeBit(itTask) |
    // ItemTypeBit(itNote); no ticks leave 0.
    TItemTypes types = 0;
    if (TasksCB->isChecked()) types |= ItemTypeBit(itTask);
    if (ToDosCB->isChecked()) types |= ItemTypeBit(itToDo);
    if (NotesCB->isChecked()) types |= ItemTypeBit(itNote);
    if (ContCB->isChecked()) types |= ItemTypeBit(itContact);
    if (PassCB->isChecked()) types |= ItemTypeBit(itPassEntry);
    TThreadRuns runs = 0;
    if (OnStartCB->isChecked()) runs |= trOnStart;
    if (OnExitCB->isChecked()) runs |= trOnExit;

    TDB* db = SyncDatabase();
    if (!db) return 0;
    {
        TThreadParamList list(*db);
        TThreadParam& profile = *list.AddNew();
        profile.SetSyncType(stVexaCloud);
        profile.SetName(QStringLiteral("Vexa Cloud"));
        profile.SetItemTypes(types);
        profile.SetLogin(LoginEd->text());
        // Kept in the secret store by the profile's store (or enciphered
        // with the database's data password), never in the clear.
        profile.SetPassword(PasswordEd->text());
        profile.SetRun(runs);
        // Read from the spin box rather than the edit, as its range holds the value within 0 to
        // 1000; 0 stands for the unticked box.
        profile.SetRunEvery(RunEveryUD->value());
        // The sense is inverted: a ticked LocalAccCB, the starting state, stores "0", and an
        // unticked one "1".
        profile.Params().SetValue(QString(SyncParamKey::SyncCalendars),
                                  LocalAccCB->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
        // Must come before the start below, since the sync thread is given nothing but the id and
        // the profile has to be stored by then.
        profile.Store(false);
        FCreatedProfile = profile.idThreadParam();
        StartSyncThread(FCreatedProfile);
    }
    // The list is already gone here; only the id outlives the block, in FCreatedProfile.
    ReloadSyncSchedule();
    return FCreatedProfile;
}

void ExecuteCloudWizard() {
    // Null when no window of the program is active; the wizard then opens without a parent.
    QWidget* owner = QApplication::activeWindow();
    auto* wizard = new TCloudWizardDialog(owner);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks until the wizard closes. With WA_DeleteOnClose set, exec deletes the dialog before it
    // returns, so the pointer must not be used afterwards.
    wizard->exec();
}
