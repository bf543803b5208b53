/*
 * Holds the cloud sign-in dialog, its options dialog, and the routines that run them and turn a
 * sign-in into a stored sync profile. ShowCloudLogin copies the caller's values into the dialog
 * and copies them back only when it is accepted, which takes a successful check on a separate
 * thread. AddCloudAccount builds on it: it stores the profile first and then hands its id to
 * CloudFirstRun. Opening pages, the wizard and the first run go through replaceable functions kept
 * in static variables, and the banner uses the same page and wizard targets.
 */
#include "sync/forms/accounts/CloudLoginDlg.h"

#include "core/db/DB.h"
#include "core/items/SyncProfile.h"
#include "core/settings/SettingsCloudStore.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/wizard/CloudWizardDlg.h"
#include "sync/framework/SyncThreads.h"
#include "sync/framework/ThreadManager.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// A colour in the platform's blue-green-red order.
QColor CLBGR(quint32 Value) {
    // The lowest byte is red. 14343132 is 0xDADBDC, which gives red 220, green 219 and blue 218;
    // reading it in the usual red-first order would swap the outer two.
    return QColor(int(Value & 0xFF), int((Value >> 8) & 0xFF), int((Value >> 16) & 0xFF));
}

QFont SegoeFont(int PixelSize, bool Semibold) {
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(ScaleByDPI(PixelSize));
    if (Semibold) font.setWeight(QFont::DemiBold);
    return font;
}

void Place(QWidget* W, int X, int Y, int Width, int Height) {
    // Takes unscaled design coordinates, relative to the parent.
    W->setGeometry(ScaleByDPI(X), ScaleByDPI(Y), ScaleByDPI(Width), ScaleByDPI(Height));
}

void SetTextColour(QWidget* W, const QColor& Colour) {
    QPalette palette = W->palette();
    palette.setColor(QPalette::WindowText, Colour);
    W->setPalette(palette);
}

// The two small title buttons, drawn as glyphs: a cross and a gear-like
// sign of three bars.
class TTitleButton : public QAbstractButton {
public:
    // Close selects the cross; otherwise the three bars are drawn.
    TTitleButton(QWidget* Parent, bool Close) : QAbstractButton(Parent), FClose(Close) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Fills the whole button in both states, so the hover tone disappears again once the
        // pointer has left.
        p.fillRect(rect(), underMouse() ? CLBGR(14343132) : QColor(Qt::white));
        QPen pen(CLBGR(9671571));
        pen.setWidthF(1.5);
        p.setPen(pen);
        const QRectF glyph(width() / 2.0 - ScaleByDPI(6), height() / 2.0 - ScaleByDPI(6), ScaleByDPI(12),
                           ScaleByDPI(12));
        if (FClose) {
            p.drawLine(glyph.topLeft(), glyph.bottomRight());
            p.drawLine(glyph.topRight(), glyph.bottomLeft());
        } else {
            for (int i = 0; i < 3; ++i) {
                // With a glyph 12 high the bars lie 2, 6 and 10 below its top.
                const qreal y = glyph.top() + 2 + i * (glyph.height() - 4) / 2;
                p.drawLine(QPointF(glyph.left(), y), QPointF(glyph.right(), y));
            }
        }
    }

private:
    bool FClose;
};

// The strip of the sign-in dialog's picture: the cloud's tones.
QPixmap LoginPicture() {
    // Not scaled for the screen: Image1 stretches its pixmap to the label. The image starts with
    // undefined pixels, so the gradient has to cover all of it.
    QImage image(150, 332, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, 332);
    gradient.setColorAt(0, CLBGR(14452789));
    gradient.setColorAt(1, CLBGR(7491373));
    p.fillRect(image.rect(), gradient);
    return QPixmap::fromImage(image);
}

} // namespace

// ---- the painted buttons ------------------------------------------------------------------------

TCloudLoginButton::TCloudLoginButton(QWidget* Parent, bool SignIn, bool Flat)
    : QAbstractButton(Parent), FSignIn(SignIn), FFlat(Flat) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

// Frame is set only for the hot state, and paintEvent reads it only then. The flat sign-in button
// gets white text because its face is filled with the colour; the other combinations draw coloured
// text on white.
TCloudLoginButton::TColors TCloudLoginButton::Colors(bool Hot) const {
    TColors colors;
    if (FFlat) {
        colors.Fill = CLBGR(Hot ? 14452789 : 7491373);
        colors.Text = FSignIn ? QColor(Qt::white) : CLBGR(Hot ? 14452789 : 7491373);
        if (Hot) colors.Frame = CLBGR(14452789);
    } else {
        colors.Fill = CLBGR(Hot ? 14452789 : 12500670);
        colors.Text = CLBGR(Hot ? 14452789 : 10132122);
        if (Hot) colors.Frame = CLBGR(2925914);
    }
    return colors;
}

void TCloudLoginButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled button never looks hot, even with the pointer over it. FHotForTesting stands in
    // for the pointer.
    const bool hot = (underMouse() || FHotForTesting) && isEnabled();
    const TColors colors = Colors(hot);
    // Half a pixel inwards puts the 1-pixel outline on pixel centres, so it is drawn sharp and not
    // smeared over two rows.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (FSignIn) {
        p.fillRect(rect(), Qt::white);
        p.setPen(colors.Fill);
        p.setBrush(colors.Fill);
        p.drawRoundedRect(frame, 2, 2);
        // The non-flat kind is filled first and then whitened inside, which leaves just a 1-pixel
        // coloured border.
        if (!FFlat) p.fillRect(rect().adjusted(1, 1, -1, -1), Qt::white);
    } else {
        p.fillRect(rect(), Qt::white);
        // Without the pointer over it such a button is bare text on white; the frame appears on
        // hover.
        if (hot) {
            p.setPen(colors.Frame);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(frame, 2, 2);
            p.fillRect(rect().adjusted(1, 1, -1, -1), Qt::white);
        }
    }
    p.setFont(font());
    p.setPen(colors.Text);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    // The button paints itself completely, so keyboard users would not see where the focus is
    // without this rectangle.
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(5, 5, -5, -5);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

// ---- the sign-in dialog -------------------------------------------------------------------------

int& TCloudLoginDialog::CheckTimeoutMs() {
    // In milliseconds. Returned by reference, so it can be changed; each click on the sign-in
    // button reads the current value.
    static int timeout = 20000;
    return timeout;
}

TCloudLoginDialog::TCloudLoginDialog(QWidget* Parent) : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("CloudLoginDialog"));
    setFixedSize(ScaleByDPI(622), ScaleByDPI(334));
    // The 1-pixel frame is the dialog's own colour around the white panel.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, CLBGR(14343132));
    setPalette(palette);
    setAutoFillBackground(true);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Unscaled, the panel is 620 by 332 inside a dialog of 622 by 334.
    Panel1->setGeometry(1, 1, width() - 2, height() - 2);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    Panel1->setAutoFillBackground(true);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, ScaleByDPI(150), Panel1->height());
    Image1->setScaledContents(true);
    Image1->setPixmap(LoginPicture());

    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Place(Panel2, 150, 0, 468, 41);
    // The strip serves as the title bar; eventFilter turns left presses on it into a window move.
    Panel2->installEventFilter(this);

    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTag(Label1, -4650);
    Label1->setFont(SegoeFont(30, true));
    Place(Label1, 174, 38, 430, 44);

    auto caption = [&](int Tag, int Y) {
        auto* label = new QLabel(Panel1);
        SetTag(label, -Tag);
        label->setFont(SegoeFont(14, false));
        SetTextColour(label, CLBGR(9671571));
        Place(label, 174, Y, 200, 20);
        return label;
    };
    // Shares its row with a field's caption, aligned to the right edge of the edit. Hidden until
    // LoginBtnClick finds the field empty.
    auto error = [&](int Tag, int Y, const char* Name) {
        auto* label = new QLabel(Panel1);
        label->setObjectName(QLatin1String(Name));
        SetTag(label, -Tag);
        label->setFont(SegoeFont(12, false));
        SetTextColour(label, CLBGR(7368941));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Place(label, 354, Y, 246, 20);
        label->hide();
        return label;
    };
    auto edit = [&](int Y, const char* Name) {
        auto* e = new QLineEdit(Panel1);
        e->setObjectName(QLatin1String(Name));
        e->setFont(SegoeFont(16, true));
        Place(e, 174, Y, 426, 34);
        return e;
    };
    UserNameLbl = caption(4640, 96);
    NameErrLab = error(4654, 96, "NameErrLab");
    UserNameEd = edit(118, "UserNameEd");
    PasswordLbl = caption(4641, 164);
    PassErrLab = error(4655, 164, "PassErrLab");
    PasswordEd = edit(186, "PasswordEd");
    PasswordEd->setEchoMode(QLineEdit::Password);

    LoginBtn = new TCloudLoginButton(Panel1, true, true);
    LoginBtn->setObjectName(QStringLiteral("LoginBtn"));
    SetTag(LoginBtn, -4651);
    LoginBtn->setFont(SegoeFont(18, false));
    Place(LoginBtn, 174, 256, 121, 42);
    ForgotBtn = new TCloudLoginButton(Panel1, false, true);
    ForgotBtn->setObjectName(QStringLiteral("ForgotBtn"));
    SetTag(ForgotBtn, -4652);
    ForgotBtn->setFont(SegoeFont(14, false));
    Place(ForgotBtn, 303, 256, 145, 42);
    CreateAccBtn = new TCloudLoginButton(Panel1, false, false);
    CreateAccBtn->setObjectName(QStringLiteral("CreateAccBtn"));
    SetTag(CreateAccBtn, -4653);
    CreateAccBtn->setFont(SegoeFont(14, false));
    Place(CreateAccBtn, 455, 256, 145, 42);

    // The two title buttons lie over Panel2 and are created after it, so they are on top and get
    // their clicks before the strip could start a move.
    OptionsBtn = new TTitleButton(Panel1, false);
    OptionsBtn->setObjectName(QStringLiteral("OptionsBtn"));
    OptionsBtn->setToolTip(GetLangStr(4228));
    Place(OptionsBtn, 566, 8, 22, 22);
    CloseBtn = new TTitleButton(Panel1, true);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setToolTip(GetLangStr(11));
    Place(CloseBtn, 592, 8, 22, 22);

    connect(LoginBtn, &QAbstractButton::clicked, this, [this] { LoginBtnClick(); });
    connect(ForgotBtn, &QAbstractButton::clicked, this, [this] { ForgotBtnClick(); });
    connect(CreateAccBtn, &QAbstractButton::clicked, this, [this] { CreateAccBtnClick(); });
    connect(OptionsBtn, &QAbstractButton::clicked, this, [this] { OptionsBtnClick(); });
    connect(CloseBtn, &QAbstractButton::clicked, this, [this] { CloseBtnClick(); });
    // Enter in either edit signs in.
    for (QLineEdit* e : {UserNameEd, PasswordEd}) connect(e, &QLineEdit::returnPressed, this, [this] { LoginBtnClick(); });
}

TCloudLoginDialog::~TCloudLoginDialog() = default;

void TCloudLoginDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    FormShow();
}

// Runs on each show. FItemTypes must be set before that, because 0 hides the options button;
// AskCloudLogin relies on this to ask for a name and password only.
void TCloudLoginDialog::FormShow() {
    LocalizeComponent(this);
    OptionsBtn->setVisible(FItemTypes != 0);
    for (QLineEdit* e : {UserNameEd, PasswordEd}) e->setTextMargins(8, 0, 8, 0);
}

void TCloudLoginDialog::LoginBtnClick() {
    // The wait below keeps handling events, so a second click or Enter can come in here while a
    // check is still running.
    if (FChecking) return;
    // Both fields are needed; nothing is sent without them.
    NameErrLab->setVisible(UserNameEd->text().isEmpty());
    PassErrLab->setVisible(PasswordEd->text().isEmpty());
    if (NameErrLab->isVisible() || PassErrLab->isVisible()) return;
    // The check on its own thread, a cancellable status meanwhile.
    FChecking = true;
    auto check = std::make_unique<TCheckVexaCloudConnectThread>(UserNameEd->text(), PasswordEd->text(),
                                                                CheckTimeoutMs());
    ShowStatus(QString(), GetLangStr(6664), true);
    bool cancelled = false;
    // Each turn lets the event loop work for up to 20 ms and then waits on the thread with 10, so
    // the window keeps painting and a cancel is noticed quickly. Only a cancel or one of the two
    // flags ends the loop.
    while (!check->Connected && !check->ConnectError) {
        if (StatusCancelled()) {
            cancelled = true;
            break;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        check->wait(10);
    }
    // A cancel aborts the request at once; it wins over a late answer.
    if (cancelled) check->Stop();
    // The check's outcome.
    HideStatus();
    // The outcome is copied out because the reset below destroys the thread object. After a cancel
    // all three are false, whatever the thread reported meanwhile.
    const bool refused = !cancelled && check->ConnectError;
    const bool serverError = !cancelled && check->ServerError;
    const bool connected = !cancelled && check->Connected;
    // Waits for the thread, which the stop has ended.
    check.reset();
    // Has to be cleared before each way out: while it is set, reject() does nothing and a new
    // attempt returns at once.
    FChecking = false;
    if (cancelled) return;
    // A refused login keeps the dialog open, and so does a server that
    // answered with an error of its own (it checked nothing); a failure to
    // reach it accepts the login, so an account can be set up offline.
    if (refused || serverError) {
        // A refusal decides the text when both flags are set. With Connected and ServerError both
        // set, refused is false, so text 1372 is shown and the return keeps accept() from running.
        ShowMessageBoxOwned(this, GetLangStr(refused ? 1037 : 1372), GetLangStr(80), MB_OK | MB_ICONERROR);
        return;
    }
    // Signed in: the dialog closes.
    if (connected) accept();
}

// The sign-in dialog stays open behind the page, so the user can come back and enter the new
// password.
void TCloudLoginDialog::ForgotBtnClick() {
    const QString url = CloudLayout::MakerServer() + QStringLiteral("/vexa/index.php/lostpassword/");
    if (CloudDialogTargets().OpenPage) CloudDialogTargets().OpenPage(url);
}

// Gives up the sign-in in favour of a new account: ShowCloudLogin returns false and the caller's
// values stay as they were. This handler runs inside the dialog's event loop, so the page and the
// wizard open before exec() returns, with the dialog already hidden. An empty address skips only
// the page.
void TCloudLoginDialog::CreateAccBtnClick() {
    hide();
    done(QDialog::Rejected);
    const QString url = CloudCheckoutURL();
    if (!url.isEmpty() && CloudDialogTargets().OpenPage) CloudDialogTargets().OpenPage(url);
    if (CloudDialogTargets().ShowCloudWizard) CloudDialogTargets().ShowCloudWizard();
}

void TCloudLoginDialog::OptionsBtnClick() {
    // Changes the dialog's own copies, and only when the options are confirmed. They reach the
    // caller once the sign-in is accepted too, so cancelling it afterwards drops them.
    ShowCloudOptions(FItemTypes, FLocalAccount);
}

void TCloudLoginDialog::CloseBtnClick() {
    reject();
}

// Escape and the close button both end up here, so neither closes the dialog while a check is
// running.
void TCloudLoginDialog::reject() {
    // Escape during a check is the status's cancel, not the dialog's.
    if (FChecking) return;
    QDialog::reject();
}

void TCloudLoginDialog::Panel2MouseDown() {
    // The window has no frame: the strip is its caption.
    FDragStarted = true;
    // The window system takes over the move from here; without a native window there is nothing to
    // move.
    if (QWindow* window = windowHandle()) window->startSystemMove();
}

bool TCloudLoginDialog::eventFilter(QObject* Watched, QEvent* Event) {
    // Only the strip drags the window; presses elsewhere go through to the fields and buttons.
    if (Watched == Panel2 && Event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        Panel2MouseDown();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---- the options dialog -------------------------------------------------------------------------

TCloudOptionsDialog::TCloudOptionsDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("CloudOptionsDialog"));
    SetTag(this, -4228);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    auto* v = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTag(Label1, -1472);
    v->addWidget(Label1);
    auto box = [&](int Tag, const char* Name) {
        auto* b = new QCheckBox(this);
        b->setObjectName(QLatin1String(Name));
        SetTag(b, -Tag);
        b->setChecked(true);
        v->addWidget(b);
        return b;
    };
    TasksCB = box(121, "TasksCB");
    ToDosCB = box(122, "ToDosCB");
    NotesCB = box(123, "NotesCB");
    ContCB = box(124, "ContCB");
    PassCB = box(128, "PassCB");
    v->addSpacing(ScaleByDPI(8));
    LocalAccCB = box(4218, "LocalAccCB");
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    SetTag(Label2, -4219);
    Label2->setWordWrap(true);
    v->addWidget(Label2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    SetTag(OKBtn, -10);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    SetTag(CancelBtn, -11);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    v->addLayout(buttons);
    // Ties the dialog's size to what the layout needs, so it follows the length of the localized
    // texts and cannot be resized.
    v->setSizeConstraint(QLayout::SetFixedSize);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- the routines -------------------------------------------------------------------------------

namespace {

// Pairs a check box, as a pointer to the dialog's member, with the item kind it stands for.
struct TKindBox {
    QCheckBox* TCloudOptionsDialog::*Box;
    TItemType Kind;
};
// Both filling the boxes and reading them back loop over this table, so the two directions cannot
// drift apart. A new kind needs a check box in the dialog and a row here.
constexpr TKindBox KindBoxes[] = {{&TCloudOptionsDialog::TasksCB, itTask},
                                  {&TCloudOptionsDialog::ToDosCB, itToDo},
                                  {&TCloudOptionsDialog::NotesCB, itNote},
                                  {&TCloudOptionsDialog::ContCB, itContact},
                                  {&TCloudOptionsDialog::PassCB, itPassEntry}};

} // namespace

// Returns true and writes both arguments only when confirmed; on cancel they keep their values.
bool ShowCloudOptions(TItemTypes& ItemTypes, bool& LocalAccount) {
    QPointer<TCloudOptionsDialog> dialog = new TCloudOptionsDialog(QApplication::activeWindow());
    QFont font = dialog->font();
    font.setPixelSize(ScaleByDPI(14));
    dialog->setFont(font);
    // Comes after the font and before exec(), so the dialog opens at the size of its final texts.
    LocalizeComponent(dialog);
    for (const TKindBox& k : KindBoxes) (dialog->*k.Box)->setChecked(ItemTypes & ItemTypeBit(k.Kind));
    dialog->LocalAccCB->setChecked(LocalAccount);
    const bool ok = dialog->exec() == QDialog::Accepted && dialog;
    if (ok) {
        // Exactly the ticked kinds: bits of other kinds are dropped.
        TItemTypes types = 0;
        // Rebuilt from 0. With only tasks and notes ticked the result is those two bits, and with
        // nothing ticked it is 0, which is accepted as well.
        for (const TKindBox& k : KindBoxes)
            if ((dialog->*k.Box)->isChecked()) types |= ItemTypeBit(k.Kind);
        ItemTypes = types;
        LocalAccount = dialog->LocalAccCB->isChecked();
    }
    delete dialog.data();
    return ok;
}

bool ShowCloudLogin(QString& Login, QString& Password, TItemTypes& ItemTypes, bool& LocalAccount) {
    // The guarded pointer turns null if the parent window is destroyed during exec() and takes the
    // dialog with it; the sign-in then counts as cancelled.
    QPointer<TCloudLoginDialog> dialog = new TCloudLoginDialog(QApplication::activeWindow());
    // The dialog opens with the caller's values filled in, so a known login need not be typed
    // again.
    dialog->UserNameEd->setText(Login);
    dialog->PasswordEd->setText(Password);
    dialog->FItemTypes = ItemTypes;
    dialog->FLocalAccount = LocalAccount;
    const bool ok = dialog->exec() == QDialog::Accepted && dialog;
    if (ok) {
        Login = dialog->UserNameEd->text();
        Password = dialog->PasswordEd->text();
        ItemTypes = dialog->FItemTypes;
        LocalAccount = dialog->FLocalAccount;
    }
    delete dialog.data();
    return ok;
}

bool AskCloudLogin(QString& Login, QString& Password) {
    // No item kinds means no options button. This value and the local flag exist only to satisfy
    // ShowCloudLogin and are dropped afterwards.
    TItemTypes none = 0;
    bool local = true;
    QString login = Login, password = Password;
    if (!ShowCloudLogin(login, password, none, local)) return false;
    Login = login;
    Password = password;
    return true;
}

std::function<void(qint32)>& CloudFirstRun() {
    // Starts the new profile's thread and then reloads the schedule. It can be replaced through
    // the returned reference; an empty function makes AddCloudAccount skip the run.
    static std::function<void(qint32)> run = [](qint32 idProfile) {
        StartSyncThread(idProfile);
        ReloadSyncSchedule();
    };
    return run;
}

// Returns false when the sign-in is cancelled or there is no main database, and true once the
// profile is stored, whether or not a first run was started.
bool AddCloudAccount() {
    QString login, password;
    TItemTypes types = CloudItemTypes;
    bool local = true;
    if (!ShowCloudLogin(login, password, types, local)) return false;
    TDatabase* db = MainDatabase();
    if (!db) return false;
    qint32 id = 0;
    {
        // The block limits how long the list lives: it is gone before the first run starts, and
        // only the id is carried out.
        TThreadParamList list(*db);
        TThreadParam& profile = *list.AddNew();
        profile.SetSyncType(stVexaCloud);
        profile.SetName(QStringLiteral("Vexa Cloud"));
        // The kinds as they stood when the sign-in was accepted, including any change made in the
        // options dialog.
        profile.SetItemTypes(types);
        profile.SetLogin(login);
        // The profile's store keeps the password in the secret store (or
        // enciphered with the data password), never in the clear.
        profile.SetPassword(password);
        profile.SetRun(TThreadRuns(trOnStart | trOnExit));
        profile.SetRunEvery(60);
        // The stored value is the opposite of the flag: with the local account wanted, calendars
        // are stored as "0", otherwise as "1".
        profile.Params().SetValue(QString(SyncParamKey::SyncCalendars), local ? QStringLiteral("0") : QStringLiteral("1"));
        // Raises on failure, before anything runs.
        list.Store(false);
        // Read after the store; the check that follows treats 0 as no id and starts nothing.
        id = profile.idThreadParam();
    }
    // The run starts only once the profile is committed.
    if (id != 0 && CloudFirstRun()) CloudFirstRun()(id);
    return true;
}

TCloudDialogTargets& CloudDialogTargets() {
    // Created on the first call and shared by this dialog and the banner. Callers test each
    // function before using it, so an empty one switches that step off.
    static TCloudDialogTargets targets{[](const QString& URL) { OpenLink(URL); }, [] { ExecuteCloudWizard(); }};
    return targets;
}

QString CloudCheckoutURL() {
    QString store = Settings::Backup::VCStore.Get().trimmed();
    // An empty result tells callers that no store is set, and they leave out opening a page.
    if (store.isEmpty()) return QString();
    while (store.endsWith(u'/')) store.chop(1);
    // Added only when the setting has no scheme of its own; one that is given is kept.
    if (!store.contains(QLatin1String("://"))) store.prepend(QLatin1String("https://"));
    QString product = Settings::Backup::VCProduct.Get().trimmed();
    // An unset product falls back to "1", so the query always names one.
    if (product.isEmpty()) product = QStringLiteral("1");
    // The brackets of products[1][id] are written already encoded. The product is encoded here, so
    // a character such as & or a space cannot break the query: "a b" becomes "a%20b".
    return store + QStringLiteral("/checkout?products%5B1%5D%5Bid%5D=") + QString::fromLatin1(QUrl::toPercentEncoding(product));
}
