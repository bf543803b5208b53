/*
 * Leads the user through five pages that create a database user for an AI desktop application and
 * show the values to enter there. ShowPage moves between the pages; Next on the connect page calls
 * RunSteps instead, which hands a TAIWizardFormSteps to RunAIWizardSteps, and the steps call back
 * into the form to fill and reveal the ready page. FOutcome records whether such a user exists, so
 * Back and Cancel on the ready page first take the set-up back through UndoSetUp. The password
 * lives in the edit box, FValues and FPassword, and WipeSecrets must empty all three before the
 * form goes.
 */
#include "ai/host/windows/AIWizardFrm.h"

#include "ai/host/AIHost.h"
#include "ai/host/AIHostLog.h"
#include "ai/host/AISettings.h"
#include "ai/host/ChatGPTToml.h"
#include "ai/host/windows/AIConfigFrm.h"
#include "ai/host/windows/AIUserSettingsFrm.h"
#include "ai/host/windows/AIWindowOps.h"
#include "ai/server/AIFirebirdLogin.h"
#include "ai/server/AIListener.h"
#include "ai/server/AIPipe.h"
#include "ai/server/AIUserWriteParams.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/CalendarServices.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/IniFile.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QFontMetrics>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

// While these hooks are empty, WizardDatabase and WizardReady fall back to the main window's
// database and to IsAIDatabaseReady. A hook that is set wins outright, even when it returns null
// or false.
std::function<TDB*()> TAIWizardForm::Database;
std::function<bool()> TAIWizardForm::DatabaseReady;

namespace {

const QString WizardLogin = QStringLiteral("AI_ASSISTANT");
const QString ClaudeLink = QStringLiteral("claude://");
// Serves twice: it starts the link that AIWizardReadyTexts builds, and OpenAILink recognizes a
// ChatGPT link by it when it words the log line.
const QString CodexPrompt = QStringLiteral("codex://new?prompt=");

// Override cursors form a stack in Qt, so each set needs one restore. The destructor does it when
// an exception leaves the block too, which a plain pair of calls would miss.
struct TWizardBusyCursor {
    TWizardBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWizardBusyCursor() { QApplication::restoreOverrideCursor(); }
};

// Can return null, when there is no main window or it offers no IMainWindow. NewStore turns that
// into an exception.
TDB* WizardDatabase() {
    if (TAIWizardForm::Database) return TAIWizardForm::Database();
    if (auto* f = dynamic_cast<IMainWindow*>(AIMainWindow())) return f->Database();
    return nullptr;
}

bool WizardReady() {
    return TAIWizardForm::DatabaseReady ? TAIWizardForm::DatabaseReady() : IsAIDatabaseReady();
}

void WizardError(const QString& Text) {
    ShowMessageBoxOwned(nullptr, Text, GetLangStr(80), MB_OK | MB_ICONERROR);
}

// TextId 0 makes an empty label whose text is set later. The layout must already belong to a
// widget, because that is what gives the label its parent.
QLabel* WizardLabel(QVBoxLayout* Layout, int TextId = 0, bool Bold = false) {
    auto* l = new QLabel(TextId ? GetLangStr(TextId) : QString());
    l->setWordWrap(true);
    if (Bold) SetSemiboldFont(l);
    Layout->addWidget(l);
    return l;
}

// Overwrites the box's text with as many "0" as it holds, then empties it.
void WipeEdit(QLineEdit* Edit) {
    if (!Edit) return;
    Edit->setText(QString(Edit->text().size(), u'0'));
    Edit->clear();
}

// The step list paints its entries with the list-item drawing of the
// program's wizards, the active page marked.
class TAIWizardStepsDelegate : public QStyledItemDelegate {
public:
    // Current is a function and not a number, so that each painting reads the page of that moment.
    // It yields the page counted from 1, the same scale as the StepNumberRole values that
    // FillSteps stores.
    TAIWizardStepsDelegate(QObject* Parent, std::function<int()> Current)
        : QStyledItemDelegate(Parent), FCurrent(std::move(Current)) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        DrawListBoxItem(*Painter, Option, Index, FCurrent());
    }
    // Room for the bold caption below its 3-pixel top margin.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QFont bold = Option.font;
        bold.setBold(true);
        // The larger of two heights wins. With a scaled minimum of 19, a bold font 16 pixels high
        // gives 16 + 6 = 22, while one of 12 gives 18 and the row stays at 19.
        const int height = std::max(ScaleByDPI(19), QFontMetrics(bold).height() + 6);
        return {QStyledItemDelegate::sizeHint(Option, Index).width(), height};
    }

private:
    std::function<int()> FCurrent;
};

// A masked password shows a bullet for each character, whatever mark the
// style would use.
class TAIBulletStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                  QStyleHintReturn* Return) const override {
        if (Hint == SH_LineEdit_PasswordCharacter) return 0x2022;
        return QProxyStyle::styleHint(Hint, Option, Widget, Return);
    }
};

// Works on the UTF-8 bytes and not on the characters, so a letter outside ASCII becomes several
// escapes: "a b" gives "a%20b" and "é" gives "%C3%A9".
QString PercentEncoded(const QString& Text) {
    QString out;
    for (const char c : Text.toUtf8()) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast they would not
        // format as two hexadecimal digits.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '~')
            out += QChar(b);
        else
            out += QStringLiteral("%%1").arg(b, 2, 16, QChar(u'0')).toUpper();
    }
    return out;
}

} // namespace

QString AIWizardAppName(TAIWizardApp App) {
    return App == aapChatGPT ? QStringLiteral("ChatGPT Desktop") : QStringLiteral("Claude Desktop");
}

// ChatGPT has no last text; ShowAppTexts hides the label for it when it is empty.
TAIWizardConnect AIWizardConnectTexts(TAIWizardApp App) {
    if (App == aapChatGPT) return {GetLangStr(7407), GetLangStr(7425), GetLangStr(7434), QString()};
    return {GetLangStr(7406), GetLangStr(7424), GetLangStr(7433), GetLangStr(7440)};
}

// The ChatGPT link carries text 7446, the same question the ready page shows in QuestionLabel. It
// must be encoded, since its spaces and punctuation would otherwise break the link's query.
TAIWizardReady AIWizardReadyTexts(TAIWizardApp App) {
    if (App == aapChatGPT)
        return {GetLangStr(7443), GetLangStr(7444), GetLangStr(7469), GetLangStr(7448),
                CodexPrompt + PercentEncoded(GetLangStr(7446))};
    return {GetLangStr(7442), QString(), GetLangStr(7493), GetLangStr(7427), ClaudeLink};
}

// The order is fixed, as ShowPage reads the values by index: 0 login, 1 password, 2 pipe name. The
// pipe is listed only when it differs from the default, ignoring case: "Vexa-MCP" or an empty name
// gives two values, "office" gives three.
QVector<TAIWizardValue> AIWizardValues(const QString& Login, const QString& Password,
                                       const QString& PipeName) {
    QVector<TAIWizardValue> values{{QStringLiteral("login"), GetLangStr(7435), Login},
                                   {QStringLiteral("password"), GetLangStr(7436), Password}};
    if (!PipeName.isEmpty() && PipeName.compare(QStringLiteral("vexa-mcp"), Qt::CaseInsensitive) != 0)
        values.push_back({QStringLiteral("pipe_name"), GetLangStr(7437), PipeName});
    return values;
}

// An id of 0 means there is no such container, and its parameter is then left out instead of being
// written as 0. With calendar 12 and task list 0, just DefaultCalendar = "12" is written. The note
// tree gets no parameter; its id goes to the log alone.
void GiveOwnerDefaults(TDB& DB, qint32 IdUser) {
    qint32 calendar = 0, toDoList = 0, noteTree = 0;
    {
        // The containers the owner lacks are made together or not at all:
        // a failure leaves none of them half made.
        TWriteTransaction write(DB);
        calendar = GetDefaultCalendar(DB, 0, true, true);
        toDoList = GetDefaultToDoList(DB, 0, true, true);
        noteTree = GetWritableNoteTree(DB, 0, true, true);
        write.Commit();
    }
    // Names and values run in parallel, so an entry must be added to both or to neither. They are
    // written after the commit, so a failure above leaves the user's parameters alone.
    QStringList names, values;
    if (calendar != 0) {
        names << QStringLiteral("DefaultCalendar");
        values << QString::number(calendar);
    }
    if (toDoList != 0) {
        names << QStringLiteral("DefaultToDoList");
        values << QString::number(toDoList);
    }
    AIUserWriteParams(DB.DB(), IdUser, names, values);
    AIHostLog(QStringLiteral(
                  "AI wizard: the AI user got the owner's default calendar %1 and task list %2 (0 - none); "
                  "the owner's note tree is %3")
                  .arg(calendar)
                  .arg(toDoList)
                  .arg(noteTree));
}

TAIWizardFormSteps::TAIWizardFormSteps(TAIWizardForm* Form, TAIUsers& Users, TDB* Database,
                                       TAIUserPreset Preset, const QString& Password)
    : FPreset(Preset), FPassword(Password), FForm(Form), FUsers(Users), FDatabase(Database) {
    // Copies of a QString share one buffer. Detaching gives this object its own, the one its
    // destructor wipes, apart from the caller's string.
    FPassword.detach();
}
TAIWizardFormSteps::~TAIWizardFormSteps() {
    WipeAIText(FPassword);
}
// The result is kept because GiveDefaults needs the new user's id from it; this step therefore has
// to come first.
TAIUserInfo TAIWizardFormSteps::CreateUser() {
    FInfo = FUsers.ProvisionWithPassword(FName, FPreset, FPassword);
    return FInfo;
}
void TAIWizardFormSteps::GiveDefaults() {
    // GiveOwnerDefaults takes a reference, so a null database has to be stopped here.
    if (!FDatabase) throw EVexaError(QStringLiteral("There is no database for the owner's defaults"));
    GiveOwnerDefaults(*FDatabase, FInfo.IdUser);
}
void TAIWizardFormSteps::PrepareResult() {
    FForm->PrepareResult();
}
TAIWizardAccess TAIWizardFormSteps::EnableAccess() {
    return AIHostEnableForWizard();
}
void TAIWizardFormSteps::RevealResult(TAIWizardAccess Access, const QStringList& Warnings) {
    FForm->RevealResult(Access, Warnings);
}
// Needs nothing from CreateUser: UndoSetUp calls it on a newly made object, with an empty
// password, for a user created by an earlier run.
void TAIWizardFormSteps::RemoveUser() {
    FUsers.Remove();
}
void TAIWizardFormSteps::Log(const QString& Line) {
    AIHostLog(Line);
}

// Builds all pages once; later calls change just their texts and visibility. The pages must be
// added in the order of TAIWizardPage, because ShowPage uses the enum's number as the stack index.
// The calls at the end touch widgets of several pages and so must follow the building.
TAIWizardForm::TAIWizardForm(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(GetLangStr(7401));
    auto* outer = new QHBoxLayout(this);
    StepsLB = new QListWidget(this);
    StepsLB->setFixedWidth(ScaleByDPI(245));
    // The list shows progress and is not for navigation; a click on an entry must not skip a page.
    StepsLB->setEnabled(false);
    StepsLB->setFrameShape(QFrame::NoFrame);
    StepsLB->setBackgroundRole(QPalette::Button);
    StepsLB->setItemDelegate(new TAIWizardStepsDelegate(StepsLB, [this] { return int(FPage) + 1; }));
    outer->addWidget(StepsLB);
    auto* right = new QVBoxLayout;
    outer->addLayout(right, 1);
    PageControl = new QStackedWidget(this);
    right->addWidget(PageControl, 1);

    // Page and Layout are references: the field receives the new page, and l moves on to it for
    // the lines that follow. TitleId 0 leaves the title out, for the two pages whose title changes
    // and is therefore kept in a field.
    auto page = [this](QWidget*& Page, int TitleId, QVBoxLayout*& Layout) {
        Page = new QWidget;
        Layout = new QVBoxLayout(Page);
        if (TitleId) {
            QLabel* title = WizardLabel(Layout, TitleId, true);
            title->setObjectName(QString());
        }
        PageControl->addWidget(Page);
    };
    QVBoxLayout* l = nullptr;
    page(IntroPage, 7402, l);
    WizardLabel(l, 7409, true);
    WizardLabel(l, 7410);
    WizardLabel(l, 7411, true);
    WizardLabel(l, 7412);
    l->addStretch();

    page(PermissionsPage, 7403, l);
    WizardLabel(l, 7413, true);
    ReadOnlyRB = new QRadioButton(GetLangStr(7414));
    l->addWidget(ReadOnlyRB);
    WizardLabel(l, 7415);
    AssistantRB = new QRadioButton(GetLangStr(7416));
    l->addWidget(AssistantRB);
    WizardLabel(l, 7417);
    WizardLabel(l, 7418);
    l->addStretch();
    // Radio buttons with the same parent exclude each other. The permission pair and the
    // application pair sit on different pages, so neither choice disturbs the other.
    ReadOnlyRB->setChecked(true);

    page(AppPage, 7404, l);
    WizardLabel(l, 7419, true);
    ClaudeRB = new QRadioButton(GetLangStr(7420));
    l->addWidget(ClaudeRB);
    WizardLabel(l, 7421);
    ChatGPTRB = new QRadioButton(GetLangStr(7422));
    l->addWidget(ChatGPTRB);
    WizardLabel(l, 7423);
    l->addStretch();
    ClaudeRB->setChecked(true);
    // The clicked signal comes from the user and not from setChecked, so the preselected button
    // does not count as a choice and the step list keeps its neutral caption.
    connect(ClaudeRB, &QRadioButton::clicked, this, [this] { AppBtnClick(); });
    connect(ChatGPTRB, &QRadioButton::clicked, this, [this] { AppBtnClick(); });

    page(ConnectPage, 0, l);
    ConnectTitleLabel = WizardLabel(l, 7405, true);
    ConnectLabel = WizardLabel(l);
    InstallPanel = new QWidget;
    {
        auto* il = new QVBoxLayout(InstallPanel);
        il->setContentsMargins(0, 0, 0, 0);
        InstallBtn = new QPushButton(GetLangStr(7427));
        il->addWidget(InstallBtn, 0, Qt::AlignLeft);
        WizardLabel(il, 7428, true);
        const int steps[] = {7670, 7429, 7672, 7673};
        for (int i = 0; i < 4; ++i) {
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel(QStringLiteral("%1.").arg(i + 1)));
            auto* text = new QLabel(GetLangStr(steps[i]));
            text->setWordWrap(true);
            row->addWidget(text, 1);
            il->addLayout(row);
            // The save button belongs to the first instruction and so goes between rows 1 and 2.
            if (i == 0) {
                SaveFileBtn = new QPushButton(GetLangStr(7671));
                il->addWidget(SaveFileBtn, 0, Qt::AlignLeft);
            }
        }
    }
    l->addWidget(InstallPanel);
    ConfigBtn = new QPushButton(GetLangStr(7426));
    l->addWidget(ConfigBtn, 0, Qt::AlignLeft);
    WizardLabel(l, 7432, true);
    AccountLabel = WizardLabel(l);
    auto* grid = new QGridLayout;
    // Row is the grid row and also the tag that CopyBtnClick receives: 0 login, 1 password, 2 pipe
    // name. Row 1 alone can be edited. Column 2 stays free for the button that shows or masks the
    // password.
    auto row = [this, grid](int Row, int TextId, QLineEdit*& Edit, QToolButton*& Copy, QLabel** Caption) {
        auto* caption = new QLabel(GetLangStr(TextId));
        if (Caption) *Caption = caption;
        Edit = new QLineEdit;
        Edit->setReadOnly(Row != 1);
        Copy = new QToolButton;
        Copy->setText(GetLangStr(114));
        Copy->setToolTip(GetLangStr(114));
        connect(Copy, &QToolButton::clicked, this, [this, Row] { CopyBtnClick(Row); });
        grid->addWidget(caption, Row, 0);
        grid->addWidget(Edit, Row, 1);
        grid->addWidget(Copy, Row, 3);
    };
    row(0, 7435, LoginEdit, LoginCopyBtn, nullptr);
    row(1, 7436, PasswordEdit, PasswordCopyBtn, nullptr);
    row(2, 7437, PipeEdit, PipeCopyBtn, &PipeLabel);
    // The box cuts longer text at 64 characters; RunSteps then puts what is left to
    // IsValidAIPassword.
    PasswordEdit->setMaxLength(64);
    auto* bullets = new TAIBulletStyle;
    // A widget does not take ownership of the style it is given, so the form becomes its parent
    // and deletes it.
    bullets->setParent(this);
    PasswordEdit->setStyle(bullets);
    PasswordShowBtn = new QToolButton;
    PasswordShowBtn->setText(GetLangStr(16819));
    PasswordShowBtn->setToolTip(GetLangStr(16819));
    grid->addWidget(PasswordShowBtn, 1, 2);
    connect(PasswordShowBtn, &QToolButton::clicked, this, [this] { PasswordShowBtnClick(); });
    grid->setColumnStretch(1, 1);
    l->addLayout(grid);
    WizardLabel(l, 7439);
    NextLabel = WizardLabel(l);
    l->addStretch();

    page(ReadyPage, 0, l);
    ReadyTitleLabel = WizardLabel(l, 7408, true);
    ReadyWarnLabel = WizardLabel(l);
    ReadyHeadLabel = WizardLabel(l, 7441, true);
    ReadyLabel = WizardLabel(l);
    ReadyRestartLabel = WizardLabel(l);
    ReadyConfigBtn = new QPushButton(GetLangStr(7426));
    l->addWidget(ReadyConfigBtn, 0, Qt::AlignLeft);
    TryLabel = WizardLabel(l, 7445, true);
    QuestionLabel = WizardLabel(l, 7446);
    QFont italic = QuestionLabel->font();
    italic.setItalic(true);
    QuestionLabel->setFont(italic);
    OpenBtn = new QPushButton;
    l->addWidget(OpenBtn, 0, Qt::AlignLeft);
    ToggleLabel = WizardLabel(l, 7447);
    NoticeLabel = WizardLabel(l);
    l->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BackBtn = new QPushButton(GetLangStr(14));
    NextBtn = new QPushButton(GetLangStr(15));
    DoneBtn = new QPushButton(GetLangStr(7451));
    CancelBtn = new QPushButton(GetLangStr(11));
    for (QPushButton* b : {BackBtn, NextBtn, DoneBtn, CancelBtn}) {
        // Buttons in a dialog are auto-default unless told otherwise and would take Return for
        // themselves. Switched off, the key reaches keyPressEvent, which acts by the page.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    DoneBtn->hide();
    right->addLayout(buttons);

    connect(BackBtn, &QPushButton::clicked, this, [this] { BackBtnClick(); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { NextBtnClick(); });
    connect(DoneBtn, &QPushButton::clicked, this, [this] { DoneBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(InstallBtn, &QPushButton::clicked, this, [this] { InstallBtnClick(); });
    connect(SaveFileBtn, &QPushButton::clicked, this, [this] { SaveFileBtnClick(); });
    connect(ConfigBtn, &QPushButton::clicked, this, [this] { ShowConfiguration(); });
    connect(ReadyConfigBtn, &QPushButton::clicked, this, [this] { ShowConfiguration(); });
    connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenBtnClick(); });

    // Read once, when the form is made: a pipe name changed in the settings while the wizard is
    // open does not reach the values or the configuration block it shows.
    TMemIniFile ini;
    AILoadSettingsIni(ini);
    FPipeName = AIReadListenerSettings(ini).PipeName;
    FCommand = ConnectorExePath(QCoreApplication::applicationDirPath());
    FSettingsFile = ChatGPTSettingsPath();

    RefreshReadyPage(QString());
    ShowAppTexts(FApp);
    FillSteps();
    ShowPage(apgIntro);
    resize(ScaleByDPI(696), ScaleByDPI(631));
}

TAIWizardForm::~TAIWizardForm() {
    // A form that copied nothing leaves the hint alone, as it may belong to another window.
    if (FCopies > 0) HideCopiedHint();
    // Covers the ways out that did not wipe already. The edit box still exists here, since child
    // widgets are deleted after this body.
    WipeSecrets();
}

void TAIWizardForm::FillSteps() {
    StepsLB->clear();
    // Until an application is chosen the fourth step has a neutral caption, although FApp already
    // holds a value.
    const QString connect = FAppChosen ? AIWizardConnectTexts(FApp).Step : GetLangStr(7405);
    for (const QString& caption :
         {GetLangStr(7402), GetLangStr(7403), GetLangStr(7404), connect, GetLangStr(7408)})
        StepsLB->addItem(caption);
    for (int i = 0; i < StepsLB->count(); ++i)
        StepsLB->item(i)->setData(StepNumberRole, i + 1);
    StepsLB->viewport()->update();
}

// The constructor calls this before any choice, so the title checks FAppChosen while the other
// texts simply follow App. The install panel is for Claude and the configuration button for
// ChatGPT; the two are not shown together.
void TAIWizardForm::ShowAppTexts(TAIWizardApp App) {
    const TAIWizardConnect c = AIWizardConnectTexts(App);
    ConnectTitleLabel->setText(FAppChosen ? c.Step : GetLangStr(7405));
    ConnectLabel->setText(c.Text);
    AccountLabel->setText(c.Account);
    NextLabel->setText(c.Next);
    NextLabel->setVisible(!c.Next.isEmpty());
    InstallPanel->setVisible(App == aapClaude);
    ConfigBtn->setVisible(App == aapChatGPT);
}

// Entering the connect page takes over the checked application, so a user who accepts the
// preselected button without a click has chosen as well.
void TAIWizardForm::ShowPage(TAIWizardPage Page) {
    if (Page == apgConnect) {
        FAppChosen = true;
        FApp = ChatGPTRB->isChecked() ? aapChatGPT : aapClaude;
        ShowAppTexts(FApp);
        // The password is generated on the first visit only. Going back and forth keeps it, along
        // with what the user typed over it; an emptied FPassword, as after WipeSecrets, brings a
        // new one.
        if (FPassword.isEmpty()) {
            FPassword = GenerateAIPassword();
            FValues = AIWizardValues(WizardLogin, FPassword, FPipeName);
            LoginEdit->setText(FValues[0].Value);
            PasswordEdit->setText(FValues[1].Value);
            // The whole password shows: the user copies or types it into the AI application.
            const QFontMetrics metrics = PasswordEdit->fontMetrics();
            PasswordEdit->setMinimumWidth(metrics.horizontalAdvance(FValues[1].Value) +
                                          4 * metrics.averageCharWidth());
            const bool pipe = FValues.size() > 2;
            PipeEdit->setText(pipe ? FValues[2].Value : QString());
            PipeLabel->setVisible(pipe);
            PipeEdit->setVisible(pipe);
            PipeCopyBtn->setVisible(pipe);
        }
    }
    // Set before FillSteps, because the list's delegate reads it to mark the current step.
    FPage = Page;
    PageControl->setCurrentIndex(int(Page));
    BackBtn->setVisible(true);
    BackBtn->setEnabled(Page != apgIntro);
    NextBtn->setVisible(Page != apgReady);
    CancelBtn->setVisible(true);
    DoneBtn->setVisible(Page == apgReady);
    FillSteps();
    // On the two choice pages the checked button gets the focus, so the arrow keys change the
    // choice at once; elsewhere the button that leads on gets it.
    if (Page == apgPermissions)
        (AssistantRB->isChecked() ? AssistantRB : ReadOnlyRB)->setFocus();
    else if (Page == apgApp)
        (ChatGPTRB->isChecked() ? ChatGPTRB : ClaudeRB)->setFocus();
    else if (Page == apgReady)
        DoneBtn->setFocus();
    else
        NextBtn->setFocus();
}

void TAIWizardForm::AppBtnClick() {
    FAppChosen = true;
    FApp = ChatGPTRB->isChecked() ? aapChatGPT : aapClaude;
    ShowAppTexts(FApp);
    FillSteps();
}

// Read-only is the fallback: the wider preset needs its button to be checked.
TAIUserPreset TAIWizardForm::ChosenPreset() const {
    return AssistantRB->isChecked() ? aupAssistant : aupReadOnly;
}

// Made anew for each run, on the database open at that moment. Both callers have it inside their
// try block, as it throws without a database.
std::unique_ptr<TAIUsers> TAIWizardForm::NewStore() {
    TDB* db = WizardDatabase();
    if (!db) throw EAIUserError(QStringLiteral("There is no database for the AI user"));
    return std::make_unique<TAIUsers>(db->DB(), AIHostUserGrants(), AIFirebirdLoginFor(db->DB()),
                                      AIHostUserObserver());
}

// Creates the user and reports the result. On success RevealResult has already switched to the
// ready page by the time RunAIWizardSteps returns. If no user was made, the form stays on the
// connect page with a message; if the user was made and then had to be removed, the form closes.
void TAIWizardForm::RunSteps() {
    if (!WizardReady()) {
        WizardError(AIWizardErrorText(aweNotReady));
        return;
    }
    // Taken from the box and not from FPassword, because the user may have edited it. This copy is
    // wiped on the early return below as well as after the run.
    QString password = PasswordEdit->text();
    if (!IsValidAIPassword(password)) {
        WipeAIText(password);
        WizardError(AIWizardErrorText(awePasswordInvalid));
        PasswordEdit->setFocus();
        return;
    }
    TAIWizardRun run;
    {
        // The block ends before any message box appears, so the user does not answer one under a
        // wait cursor.
        const TWizardBusyCursor busy;
        try {
            std::unique_ptr<TAIUsers> users = NewStore();
            TAIWizardFormSteps steps(this, *users, WizardDatabase(), ChosenPreset(), password);
            run = RunAIWizardSteps(steps);
            // Written only once the user exists and the result is shown; otherwise the settings
            // file would hold a login that does not work.
            if (run.Outcome == awoShown && FApp == aapChatGPT) WriteChatGPTSettings(password);
        } catch (const EVexaError& e) {
            // The store could not be made: nothing was created.
            AIHostLog(
                QStringLiteral("AI wizard: the AI user was not created (%1)").arg(AIExceptionClassName(e)));
            run = TAIWizardRun();
            run.Error = AIWizardErrorOf(e);
        }
    }
    WipeAIText(password);
    // Back, Done and Cancel read this later: awoShown means there is a user to keep or to remove.
    FOutcome = run.Outcome;
    if (FOutcome == awoShown && FApp == aapChatGPT)
        AIHostLog(QStringLiteral("AI wizard: the AI app is %1; the connector %2 %3")
                      .arg(AIWizardAppName(FApp), FCommand,
                           QFileInfo::exists(FCommand) ? QStringLiteral("is there")
                                                       : QStringLiteral("is not there")));
    const QString message = AIWizardRunMessage(run);
    if (FOutcome == awoRemoved || FOutcome == awoRemoveFailed) {
        WipeSecrets();
        // Ends the dialog without going through reject, so no question about cancelling appears.
        // The call returns and does not destroy the form; the message below still follows.
        done(3); // Abort
    }
    if (!message.isEmpty()) WizardError(message);
}

// Clears what an earlier run left, since the user can go back from the ready page and run the
// steps again. Without it an old failure would show beside a new success.
void TAIWizardForm::PrepareResult() {
    FFailure = TAIChatGPTFailure();
    FNotice.clear();
    FAccessWarn.clear();
    RefreshReadyPage(QString());
}

// The notice is kept in FNotice because WriteChatGPTSettings refreshes the page again afterwards.
// Pending access puts its line first, so with two warnings the notice has three lines. Access that
// is off goes to FAccessWarn instead, which replaces the page's heading.
void TAIWizardForm::RevealResult(TAIWizardAccess Access, const QStringList& Warnings) {
    QStringList lines;
    if (Access == awaPending) lines << GetLangStr(7452);
    lines << Warnings;
    FNotice = lines.join(QStringLiteral("\r\n"));
    FAccessWarn = Access == awaOff ? GetLangStr(7464) : QString();
    RefreshReadyPage(FNotice);
    ShowPage(apgReady);
}

// The page has three looks: a failed settings file, access switched off, and plain success. A
// failure comes before the warning, so warn is false whenever FFailure is set. Each call sets the
// visibility of the parts that vary, because the page may be refreshed several times in one run.
void TAIWizardForm::RefreshReadyPage(const QString& Notice) {
    const TAIWizardReady r = AIWizardReadyTexts(FApp);
    QString notice = Notice;
    const bool warn = !FAccessWarn.isEmpty() && !FFailure.Failed;
    ReadyWarnLabel->setVisible(warn);
    ReadyHeadLabel->setVisible(!warn);
    if (warn) {
        ReadyWarnLabel->setText(FAccessWarn);
        QStringList kept;
        // The warning already stands at the top, so the same line is dropped from the notice.
        // Splitting relies on the separator that RevealResult joins with.
        for (const QString& line : notice.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            if (line != FAccessWarn) kept << line;
        notice = kept.join(QStringLiteral("\r\n"));
        ReadyTitleLabel->setText(GetLangStr(7492));
    } else {
        ReadyTitleLabel->setText(GetLangStr(7408));
    }
    QString restart;
    if (FFailure.Failed) {
        ReadyHeadLabel->setText(GetLangStr(7474));
        // Word wrap alone does not break a long path without spaces, hence the added break points.
        QString text = WrapPathForLabel(ReadyLabel, FFailure.Reason);
        if (!FFailure.Path.isEmpty()) text += u'\n' + WrapPathForLabel(ReadyLabel, FFailure.Path);
        ReadyLabel->setText(text);
        restart = FFailure.Action;
    } else {
        ReadyHeadLabel->setText(GetLangStr(7441));
        ReadyLabel->setText(r.Text);
        // Joins whichever of the two texts exist, with a line break only when both do; if both are
        // empty the label is hidden below.
        restart = r.Restart.isEmpty() ? r.Keep : r.Keep.isEmpty() ? r.Restart : r.Restart + u'\n' + r.Keep;
    }
    ReadyConfigBtn->setVisible(FFailure.Failed && FFailure.ShowConfig);
    ReadyRestartLabel->setText(restart);
    ReadyRestartLabel->setVisible(!restart.isEmpty());
    OpenBtn->setText(r.Open);
    TryLabel->setVisible(!FFailure.Failed);
    QuestionLabel->setVisible(!FFailure.Failed);
    OpenBtn->setVisible(!FFailure.Failed);
    ToggleLabel->setVisible(!FFailure.Failed && !warn);
    NoticeLabel->setText(notice);
    NoticeLabel->setVisible(!notice.isEmpty());
}

// Runs after the ready page is shown, so a failure is brought in by refreshing that page. The
// second argument of UpdateChatGPTSettings is 0 here, with a block to write, and 1 in
// RemoveChatGPTSettings, with none.
void TAIWizardForm::WriteChatGPTSettings(const QString& Password) {
    QString secret = Password;
    // Gives secret its own buffer, so that wiping it leaves the caller's password whole; the
    // caller wipes that one itself.
    secret.detach();
    QString block = ChatGPTServerBlock(FCommand, LoginEdit->text(), secret, FPipeName);
    WipeAIText(secret);
    // Handed over whole, so that the editor's wipe reaches the one copy.
    const TAIChatGPTRun run = UpdateChatGPTSettings(FSettingsFile, 0, std::move(block));
    // Only a file that was really created or updated counts. With any other outcome, Back and
    // Cancel leave the settings file alone.
    FSettingsWritten =
        run.Outcome == TAIChatGPTOutcome::acoCreated || run.Outcome == TAIChatGPTOutcome::acoUpdated;
    AIHostLog(ChatGPTLogLine(QStringLiteral("AI wizard"), 0, FSettingsFile, run));
    FFailure = ChatGPTFailureNotice(run, FSettingsFile);
    RefreshReadyPage(FNotice);
}

void TAIWizardForm::RemoveChatGPTSettings() {
    // Cleared before the attempt, whatever comes of it: a failed removal is reported but neither
    // repeated nor allowed to hold up Back or Cancel.
    FSettingsWritten = false;
    const TAIChatGPTRun run = UpdateChatGPTSettings(FSettingsFile, 1, QString());
    AIHostLog(ChatGPTLogLine(QStringLiteral("AI wizard"), 1, FSettingsFile, run));
    if (run.Outcome == TAIChatGPTOutcome::acoRefused || run.Outcome == TAIChatGPTOutcome::acoFailed)
        WizardError(GetLangStr(7483).replace(QStringLiteral("%s"), run.Reason));
}

// Returns true only when the user has been removed; on false the callers must stay where they are.
// An empty text means success, any other is the message to show.
bool TAIWizardForm::UndoSetUp(const QString& Reason) {
    if (!WizardReady()) {
        WizardError(GetLangStr(7454));
        return false;
    }
    QString text;
    try {
        std::unique_ptr<TAIUsers> users = NewStore();
        TAIWizardFormSteps steps(this, *users, WizardDatabase(), ChosenPreset(), QString());
        text = RemoveAIWizardUser(steps, Reason);
    } catch (const EVexaError&) {
        text = GetLangStr(7526);
    }
    // Done after a failed removal too, since the host must learn the user's state either way.
    AIHostRecheckUser();
    if (!text.isEmpty()) {
        WizardError(text);
        return false;
    }
    // From here on there is nothing to take back, so a later Cancel closes without asking. The
    // settings go after the user: had the removal failed, the block would still match an existing
    // login.
    FOutcome = awoNotCreated;
    if (FSettingsWritten) RemoveChatGPTSettings();
    return true;
}

// Built from the boxes as they are now, so an edited password is included. The settings file's
// path is passed on the connect page and left empty on the ready page. Both local copies holding
// the password are wiped.
void TAIWizardForm::ShowConfiguration() {
    QString password = PasswordEdit->text();
    QString config = ChatGPTServerBlock(FCommand, LoginEdit->text(), password, FPipeName);
    WipeAIText(password);
    if (FPage == apgReady)
        ShowAIConfig(this, GetLangStr(7472), QString(), config, true);
    else
        ShowAIConfig(this, GetLangStr(7471), FSettingsFile, config, true);
    WipeAIText(config);
}

// May run more than once, as Done or Cancel and then the destructor call it; the later calls find
// empty strings.
void TAIWizardForm::WipeSecrets() {
    WipeEdit(PasswordEdit);
    for (TAIWizardValue& v : FValues)
        WipeAIText(v.Value);
    FValues.clear();
    WipeAIText(FPassword);
}

void TAIWizardForm::PasswordShowBtnClick() {
    FPasswordShown = !FPasswordShown;
    PasswordEdit->setEchoMode(FPasswordShown ? QLineEdit::Normal : QLineEdit::Password);
}

void TAIWizardForm::CopyBtnClick(int Tag) {
    QLineEdit* edit = Tag == 0 ? LoginEdit : Tag == 1 ? PasswordEdit : PipeEdit;
    QToolButton* button = Tag == 0 ? LoginCopyBtn : Tag == 1 ? PasswordCopyBtn : PipeCopyBtn;
    // The box returns its real text even while it shows bullets, so copying works with a masked
    // password.
    QString text = edit->text();
    CopyTextOutsideHistory(text);
    WipeAIText(text);
    // The count numbers the hints for ShowCopiedHint and tells the destructor that this form has
    // shown one.
    ++FCopies;
    ShowCopiedHint(button, FCopies);
}

// The whole link goes into the log, so a link passed here must not carry the login or password.
// The ones in use hold a scheme and, for ChatGPT, the sample question.
void TAIWizardForm::OpenAILink(const QString& Link) {
    AIHostLog((Link.startsWith(CodexPrompt) ? QStringLiteral("AI wizard: Open ChatGPT opens ")
                                            : QStringLiteral("AI wizard: Open Claude Desktop opens ")) +
              Link);
    OpenLink(Link);
}

void TAIWizardForm::InstallBtnClick() {
    OpenAILink(ClaudeLink);
}

void TAIWizardForm::SaveFileBtnClick() {
    // Passing the form makes it the owner of the save dialog and the error boxes; the default
    // argument would leave them without one.
    SaveConnectorPackage(QStringLiteral("AI wizard"), AIPackageSaveDesktop(this));
}

void TAIWizardForm::OpenBtnClick() {
    OpenAILink(AIWizardReadyTexts(FApp).Target);
}

void TAIWizardForm::BackBtnClick() {
    if (FPage == apgIntro) return;
    // Leaving the ready page takes the set-up back first. If that fails the page stays, so the
    // user is not led to create a second login beside the first.
    if (FPage == apgReady && FOutcome == awoShown && !UndoSetUp(QStringLiteral("Back"))) return;
    ShowPage(TAIWizardPage(int(FPage) - 1));
}

// From the connect page the move is not made here: RunSteps reaches the ready page through
// RevealResult, or leaves the form where it is.
void TAIWizardForm::NextBtnClick() {
    if (FPage == apgReady) return;
    if (FPage == apgConnect) {
        RunSteps();
        return;
    }
    ShowPage(TAIWizardPage(int(FPage) + 1));
}

void TAIWizardForm::DoneBtnClick() {
    // Set before closing, so that a reject arriving afterwards does not offer to remove the
    // finished user.
    FDone = true;
    if (FOutcome == awoShown) AIHostWizardDone();
    WipeSecrets();
    accept();
}

// Cancel, Escape and the window's close button all end here, as QDialog turns closing into reject.
// Once a user exists, closing needs a Yes and a successful removal; otherwise the form stays open.
// The question has its own wording when the ChatGPT settings file would be changed back too.
void TAIWizardForm::reject() {
    if (FOutcome == awoShown && !FDone) {
        const int text = FApp == aapChatGPT && FSettingsWritten ? 7450 : 7449;
        if (ShowMessageBoxOwned(this, GetLangStr(text), GetLangStr(7401), MB_YESNO | MB_ICONQUESTION) !=
            IDYES)
            return;
        if (!UndoSetUp(QStringLiteral("Cancel"))) return;
    }
    WipeSecrets();
    QDialog::reject();
}

void TAIWizardForm::keyPressEvent(QKeyEvent* Event) {
    // The keypad flag is not among the tested modifiers, so Enter on the keypad works like Return.
    const bool plain = !(Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (plain && Event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (plain && (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)) {
        if (FPage == apgReady)
            DoneBtnClick();
        else if (NextBtn->isVisible() && NextBtn->isEnabled())
            NextBtnClick();
        // The key is used up even when Next is hidden or disabled, so the dialog's default
        // handling cannot press another button.
        return;
    }
    QDialog::keyPressEvent(Event);
}

void ShowAIWizard() {
    {
        // The inner block destroys the form, and with it wipes the password, before the host
        // checks the user again. The check runs however the wizard ended.
        TAIWizardForm form(AIMainWindow());
        form.exec();
    }
    AIHostRecheckUser();
}
