/*
 * Shows a configuration text read-only in a modal dialog of fixed size and lets the user copy it
 * where the caller allows that. The constructor makes and fills the controls, then hands the path
 * to Layout, which stacks them from the top down and sizes the window to fit. The copy count links
 * the button with the destructor, which hides the hint only after a copy and then wipes the memo.
 */
#include "ai/host/windows/AIConfigFrm.h"

#include "ai/host/ChatGPTToml.h"
#include "ai/host/windows/AIWindowOps.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

TAIConfigForm::TAIConfigForm(QWidget* Owner, const QString& Intro, const QString& Path, const QString& Config,
                             bool CopyAllowed)
    : QDialog(Owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("AIConfigForm"));
    setWindowTitle(GetLangStr(7470));
    IntroLabel = new QLabel(Intro, this);
    IntroLabel->setObjectName(QStringLiteral("IntroLabel"));
    PathLabel = new QLabel(this);
    PathLabel->setObjectName(QStringLiteral("PathLabel"));
    for (QLabel* L : {IntroLabel, PathLabel}) {
        L->setWordWrap(true);
        L->setTextFormat(Qt::PlainText);
        L->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    ConfigMemo = new QPlainTextEdit(this);
    ConfigMemo->setObjectName(QStringLiteral("ConfigMemo"));
    ConfigMemo->setReadOnly(true);
    ConfigMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    ConfigMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ConfigMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont Mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Mono.setPixelSize(ScaleByDPI(12));
    ConfigMemo->setFont(Mono);
    ConfigMemo->setPlainText(Config);
    CopyBtn = new QPushButton(GetLangStr(7473), this);
    CopyBtn->setObjectName(QStringLiteral("CopyBtn"));
    CopyBtn->setVisible(CopyAllowed);
    // Without this, Enter would press the copy button while it has the focus; now it goes to the
    // default button, Close.
    CopyBtn->setAutoDefault(false);
    CloseBtn = new QPushButton(GetLangStr(41), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setDefault(true);
    connect(CopyBtn, &QPushButton::clicked, this, [this] { CopyBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Comes after the texts are set, because the label heights are worked out from them.
    Layout(Path);
    CloseBtn->setFocus();
}

TAIConfigForm::~TAIConfigForm() {
    if (FCopies > 0) HideCopiedHint();
    // The child controls still exist here: QWidget's destructor deletes them after this body.
    WipeMemo();
}

void TAIConfigForm::WipeMemo() {
    if (!ConfigMemo) return;
    const qsizetype N = ConfigMemo->toPlainText().size();
    if (N == 0) return;
    ConfigMemo->setPlainText(QString(N, QLatin1Char('0')));
    ConfigMemo->clear();
    ConfigMemo->document()->clearUndoRedoStacks();
}

void TAIConfigForm::CopyBtnClick() {
    QString Text = ConfigMemo->toPlainText();
    CopyTextOutsideHistory(Text);
    TomlWipe(Text);
    // Raised before the hint is shown, so the first click passes 1.
    ++FCopies;
    ShowCopiedHint(CopyBtn, FCopies);
}

void TAIConfigForm::Layout(const QString& Path) {
    const int W = ScaleByDPI(520), Left = ScaleByDPI(16), LabelW = ScaleByDPI(488);
    int Top = ScaleByDPI(16);
    IntroLabel->setGeometry(Left, Top, LabelW, ScaleByDPI(17));
    // The line count depends on the width the label wraps at, so the width is set above first. An
    // intro counted as 0 lines still gets the height of one.
    IntroLabel->setFixedHeight(LinesHeight17(std::max(1, LabelLineCount(IntroLabel))));
    Top += IntroLabel->height();
    PathLabel->setGeometry(Left, Top, LabelW, ScaleByDPI(17));
    const QString Wrapped = WrapPathForLabel(PathLabel, Path);
    PathLabel->setText(Wrapped);
    PathLabel->setVisible(!Wrapped.isEmpty());
    // An empty path takes no room: its label stays hidden and only the gap above the memo is
    // added.
    if (!Wrapped.isEmpty()) {
        Top += ScaleByDPI(8);
        PathLabel->setGeometry(Left, Top, LabelW, LinesHeight17(LabelLineCount(PathLabel)));
        Top += PathLabel->height();
    }
    Top += ScaleByDPI(8);
    ConfigMemo->setGeometry(Left, Top, LabelW, ScaleByDPI(171));
    const int BtnTop = Top + ScaleByDPI(171) + ScaleByDPI(12);
    const int BtnW = ScaleByDPI(96), BtnH = ScaleByDPI(26);
    // Placed from the right edge: at scale 1 Close starts at 520 - 16 - 96 = 408 and Copy at 408 -
    // 12 - 96 = 300. A hidden copy button leaves Close where it is.
    CloseBtn->setGeometry(W - ScaleByDPI(16) - BtnW, BtnTop, BtnW, BtnH);
    CopyBtn->setGeometry(CloseBtn->x() - ScaleByDPI(12) - BtnW, BtnTop, BtnW, BtnH);
    setFixedSize(W, BtnTop + ScaleByDPI(34));
}

void ShowAIConfig(QWidget* Owner, const QString& Intro, const QString& Path, const QString& Config,
                  bool CopyAllowed) {
    // exec returns once the window is closed, and leaving the function then destroys the form,
    // which wipes the text.
    TAIConfigForm F(Owner, Intro, Path, Config, CopyAllowed);
    F.exec();
}
