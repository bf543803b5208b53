#include "ui/foundation/ExceptionDialog.h"

#include "core/platform/FormatText.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/Folders.h"
#include "core/settings/Startup.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/ProgramIcon.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

TExceptionDialog* OpenDialog = nullptr;

// A crash report must be readable before any language file is loaded.
QString Text(int id, const char* english) {
    const QString text = GetLangStr(id);
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

// The window a report is centred on: the main window when one is shown,
// else the active window, else any visible window that is not a dialog.
QWidget* MainWindowOf() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* widget : windows)
        if (widget->isVisible() && qobject_cast<QMainWindow*>(widget)) return widget;
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* widget : windows)
        if (widget->isWindow() && widget->isVisible() && !qobject_cast<QDialog*>(widget)) return widget;
    return nullptr;
}

// A language text with the program title filled in; a text whose
// placeholders do not fit is shown as it is rather than failing the window.
QString WithTitle(const QString& text) {
    try {
        return Format(text, {ProgramTitle});
    } catch (...) {
        return text;
    }
}

// The link cursor; before the program's cursors are registered the lookup
// answers the arrow, and a link should still look like one.
QCursor LinkCursor() {
    const QCursor cursor = VexaCursor(101);
    return cursor.shape() == Qt::ArrowCursor ? QCursor(Qt::PointingHandCursor) : cursor;
}

bool IsDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace

std::function<void(const QString&)> TExceptionDialog::OpenLogFile = [](const QString& fileName) {
    if (QFileInfo::exists(fileName) && OpenLink(fileName)) return;
    // No file (its folder refused it) or no program for it: the folder the
    // logs are written to is shown instead, so the user still finds them.
    const QString folder = QFileInfo(fileName).absolutePath();
    if (QFileInfo(folder).isDir()) OpenLink(folder);
};

TExceptionDialog::TExceptionDialog(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    PaintBox1 = new QWidget(this);
    MemoLab = new QLabel(this);
    DetailsMemo = new QPlainTextEdit(this);
    ViewLab = new QLabel(this);
    CopyLab = new QLabel(this);
    SendBtn = new QPushButton(this);
    CloseBtn = new QPushButton(this);

    QFont headline = Label1->font();
    headline.setBold(true);
    Label1->setFont(headline);
    Label1->setWordWrap(true);
    Label2->setWordWrap(true);
    PaintBox1->setFixedSize(ScaleByDPI(32), ScaleByDPI(32));
    DetailsMemo->setReadOnly(true);
    DetailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    DetailsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DetailsMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DetailsMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    MemoLab->setBuddy(DetailsMemo);
    for (QLabel* link : {ViewLab, CopyLab})
        link->installEventFilter(this);
    SendBtn->setDefault(false);
    SendBtn->setAutoDefault(false);
    CloseBtn->setDefault(true);

    const int gap = ScaleByDPI(8);
    auto* headings = new QVBoxLayout;
    headings->setSpacing(gap / 2);
    headings->addWidget(Label1);
    headings->addWidget(Label2);
    auto* top = new QHBoxLayout;
    top->setSpacing(ScaleByDPI(16));
    top->addWidget(PaintBox1, 0, Qt::AlignTop);
    top->addLayout(headings, 1);

    // The copy link keeps 16 pixels to the right of the view link, whatever
    // the length of the language texts.
    auto* links = new QHBoxLayout;
    links->setSpacing(0);
    links->addWidget(ViewLab);
    links->addSpacing(ScaleByDPI(16));
    links->addWidget(CopyLab);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(links);
    bottom->addStretch(1);
    bottom->addWidget(SendBtn);
    bottom->addWidget(CloseBtn);

    auto* layout = new QVBoxLayout(this);
    // The icon is drawn at 16, 20; the placeholder keeps its room.
    layout->setContentsMargins(ScaleByDPI(16), ScaleByDPI(20), gap + gap / 2, gap + gap / 2);
    layout->setSpacing(gap);
    layout->addLayout(top);
    layout->addWidget(MemoLab);
    layout->addWidget(DetailsMemo, 1);
    layout->addLayout(bottom);

    // 584 × 321 client pixels at 96 dpi; the minimum of 600 × 320 counted
    // the window frame, which Qt leaves out.
    resize(ScaleByDPI(584), ScaleByDPI(321));
    setMinimumSize(ScaleByDPI(584), ScaleByDPI(281));

    connect(SendBtn, &QPushButton::clicked, this, [this] { SendBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { reject(); });
}

TExceptionDialog::~TExceptionDialog() {
    if (OpenDialog == this) OpenDialog = nullptr;
}

TExceptionDialog* TExceptionDialog::Showing() {
    return OpenDialog;
}

void TExceptionDialog::ShowException(const QString& report, const QString& fileName) {
    // One window at a time; while it is open, callers show the message box.
    if (OpenDialog) return;
    struct TShowingGuard {
        TShowingGuard() { ReportShowing.store(true); }
        ~TShowingGuard() { ReportShowing.store(false); }
    } guard;
    auto dialog = std::make_unique<TExceptionDialog>();
    OpenDialog = dialog.get();
    dialog->DetailsMemo->setPlainText(report);
    dialog->FFileName = fileName;
    if (QWidget* mainWindow = MainWindowOf()) {
        // The window frame is not known before the window is shown; the
        // main window's frame stands in for it.
        const QRect area = mainWindow->frameGeometry();
        const QSize frame = dialog->size() + (area.size() - mainWindow->geometry().size());
        dialog->move(area.center() - QRect(QPoint(), frame).center());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    }
    dialog->exec();
    AddPrevException(dialog->DetailsMemo->document()->firstBlock().text());
}

void TExceptionDialog::ShowErrorBox(const QString& message) {
    QMessageBox::critical(MainWindowOf(), ProgramTitle, message);
}

void TExceptionDialog::Install() {
    TErrorReportWindow window;
    window.ShowException = &TExceptionDialog::ShowException;
    window.ShowErrorMessage = &TExceptionDialog::ShowErrorBox;
    window.StyleName = [] { return QApplication::style() ? QApplication::style()->name() : QString(); };
    SetErrorReportWindow(std::move(window));
}

void TExceptionDialog::FormShow() {
    const int iconSize = ScaleByDPI(32);
    ImageIL = {ProgramIconPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical), iconSize)};

    MemoLab->setText(Text(2253, "Error report:"));
    SendBtn->setText(Text(2254, "Send report"));
    ViewLab->setText(Text(2255, "View error log"));
    CopyLab->setText(Text(2256, "Copy to clipboard"));
    CloseBtn->setText(Text(41, "Close"));
    setWindowTitle(ProgramTitle + QStringLiteral(" - ") + Text(2250, "Error"));
    Label1->setText(WithTitle(Text(2251, "%s has met an unexpected error.")));
    Label2->setText(WithTitle(Text(2252, "%s has written a report about it. You can view or copy the report, "
                                         "or send it to us to help us find and correct the fault.")));

    const QColor linkColor =
        IsDarkPalette(palette()) ? palette().color(QPalette::Link) : palette().color(QPalette::Highlight);
    for (QLabel* link : {ViewLab, CopyLab}) {
        QFont font = link->font();
        font.setUnderline(true);
        link->setFont(font);
        QPalette linkPalette = link->palette();
        linkPalette.setColor(QPalette::WindowText, linkColor);
        link->setPalette(linkPalette);
        link->setCursor(LinkCursor());
    }
    QApplication::beep();
}

void TExceptionDialog::FormPaint() {
    if (ImageIL.isEmpty()) return;
    QPainter painter(this);
    painter.drawPixmap(ScaleByDPI(16), ScaleByDPI(20), ImageIL.front());
}

void TExceptionDialog::ViewLabClick() {
    if (FFileName.isEmpty()) return;
    if (!QFile::exists(FFileName)) SaveErrorLog(FFileName, DetailsMemo->toPlainText());
    if (OpenLogFile) OpenLogFile(FFileName);
}

void TExceptionDialog::CopyLabClick() {
    SetClipboardText(DetailsMemo->toPlainText(), true);
}

void TExceptionDialog::SendBtnClick() {
    SendBtn->setEnabled(false);
    ComposeMail(QStringLiteral("Error log"), DetailsMemo->toPlainText(), CrashReportAddress());
    accept();
}

void TExceptionDialog::showEvent(QShowEvent* event) {
    // Once per showing, not again when the desktop restores the window.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TExceptionDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    FormPaint();
}

bool TExceptionDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == ViewLab) {
            ViewLabClick();
            return true;
        }
        if (watched == CopyLab) {
            CopyLabClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
