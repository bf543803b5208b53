/*
 * Shows a report in a modal window with zoom, thumbnails, page navigation and printing.
 * PreviewReport hands the report to the form, showEvent queues ShowReport, and that prepares the
 * pages while its progress callback keeps handling window events. Because clicks and repaints can
 * therefore arrive in the middle of the preparation, FPreparing tells the handlers to hold back
 * and turns the close button into a cancel button. Afterwards both preview widgets draw the same
 * prepared pages through Paint, and page changes go through GoToPage and PreviewPageChanged. The
 * form keeps just a pointer to the report, which has to outlive it.
 */
#include "exchange/reports/ui/PreviewFrm.h"

#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"
#include "core/settings/Folders.h"
#include "core/utils/UserPrompts.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "exchange/reports/PageSetup.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportPrinters.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/ProgramIcon.h"
#include "ui/foundation/WindowUtils.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

// The tool bar's pictures: print, zoom in, zoom out, full screen,
// thumbnails, page setup, first, previous, next and last page.
QIcon PreviewIcon(int Index) {
    // The style has no printer picture; the icon theme has.
    if (Index == 0) return ProgramIcon(QStringLiteral("document-print"), QStringLiteral("Print"));
    // Entry 0 is never reached, but it keeps the others in step with their index, so that 1 is the
    // arrow up of zoom in. Index must lie between 0 and 9, as it is not checked.
    static const QStyle::StandardPixmap pixmaps[] = {
        QStyle::SP_DialogSaveButton, QStyle::SP_ArrowUp,       QStyle::SP_ArrowDown,    QStyle::SP_TitleBarMaxButton,
        QStyle::SP_FileDialogListView, QStyle::SP_FileDialogDetailedView, QStyle::SP_MediaSkipBackward,
        QStyle::SP_MediaSeekBackward, QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward};
    return QApplication::style()->standardIcon(pixmaps[Index]);
}

// Zoom factors, where 1 is 100%: the range runs from 5% to 2000%.
constexpr double MinZoom = 0.05, MaxZoom = 20;

} // namespace

// Keeps digits and decimal marks and skips every other character, signs included: "12,5 %" becomes
// 12.5 and gives 0.125. Text without digits, or with two marks as in "1.234,5", gives no value.
// Zero does come back as 0, so the caller has to check for it.
std::optional<double> ZoomFromText(const QString& Text) {
    QString digits;
    for (qsizetype i = Text.size() - 1; i >= 0; --i) {
        const QChar c = Text[i];
        if (c == u',' || c == u'.') digits.prepend(u'.');
        else if (c >= u'0' && c <= u'9') digits.prepend(c);
    }
    if (digits.isEmpty()) return std::nullopt;
    bool ok = false;
    const double percent = digits.toDouble(&ok);
    if (!ok) return std::nullopt;
    return percent / 100;
}

TPreviewForm::TPreviewForm(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("PreviewForm"));
    SetTag(this, -3500);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    layout->addWidget(ToolBar);

    PageSetupBtn = AddButton("PageSetupBtn", -3506, 5);
    ThumbBtn = AddButton("ThumbBtn", -3505, 4);
    ThumbBtn->setCheckable(true);
    ToolBar->addSeparator();
    ZoomInBtn = AddButton("ZoomInBtn", -3502, 1);
    ZoomCB = new QComboBox(ToolBar);
    ZoomCB->setObjectName(QStringLiteral("ZoomCB"));
    ZoomCB->setEditable(true);
    // Typed zooms do not join the list, so it keeps the entries added at the end of the
    // constructor, whose positions ZoomCBChange relies on.
    ZoomCB->setInsertPolicy(QComboBox::NoInsert);
    ToolBar->addWidget(ZoomCB);
    ZoomOutBtn = AddButton("ZoomOutBtn", -3503, 2);
    FullScreenBtn = AddButton("FullScreenBtn", -3504, 3);
    ToolBar->addSeparator();
    FirstBtn = AddButton("FirstBtn", -3507, 6);
    PriorBtn = AddButton("PriorBtn", -3508, 7);
    PageEd = new QLineEdit(QStringLiteral("1"), ToolBar);
    PageEd->setObjectName(QStringLiteral("PageEd"));
    PageEd->setFrame(false);
    PageEd->setFixedWidth(32);
    // Only digits go into the page box.
    PageEd->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), PageEd));
    ToolBar->addWidget(PageEd);
    NextBtn = AddButton("NextBtn", -3509, 8);
    LastBtn = AddButton("LastBtn", -3510, 9);
    ToolBar->addSeparator();
    PrintBtn = AddButton("PrintBtn", -3501, 0, true);
    PrintBtn->setMinimumWidth(75);
    ToolBar->addSeparator();
    CancelBtn = new QToolButton(ToolBar);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    CancelBtn->setMinimumWidth(75);
    ToolBar->addWidget(CancelBtn);

    FPrinter = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    // Both widgets are given the same printer and neither of them owns it.
    Thumbnails = new QPrintPreviewWidget(FPrinter.get(), this);
    Thumbnails->setObjectName(QStringLiteral("Thumbnails"));
    Thumbnails->setViewMode(QPrintPreviewWidget::AllPagesView);
    Thumbnails->setFixedWidth(180);
    Thumbnails->hide();
    Preview = new QPrintPreviewWidget(FPrinter.get(), this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setFocusPolicy(Qt::StrongFocus);
    body->addWidget(Thumbnails);
    body->addWidget(Preview, 1);
    layout->addLayout(body, 1);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    layout->addWidget(StatusBar);

    TBXPopupMenu1 = new QMenu(this);
    TBXPopupMenu1->setObjectName(QStringLiteral("TBXPopupMenu1"));
    // The menu items carry the same tags as the tool bar buttons that do the same job. The wrapper
    // drops the checked argument of triggered, as the handlers take none.
    auto addItem = [this](const char* Name, int Tag, int Image, void (TPreviewForm::*Handler)()) {
        QAction* action = TBXPopupMenu1->addAction(PreviewIcon(Image), QString());
        action->setObjectName(QLatin1String(Name));
        SetTag(action, Tag);
        connect(action, &QAction::triggered, this, [this, Handler] { (this->*Handler)(); });
    };
    addItem("PrintMI", -3501, 0, &TPreviewForm::PrintBtnClick);
    TBXPopupMenu1->addSeparator();
    addItem("ZoomInMI", -3502, 1, &TPreviewForm::ZoomInBtnClick);
    addItem("ZoomOutMI", -3503, 2, &TPreviewForm::ZoomOutBtnClick);
    addItem("FullScreenMI", -3504, 3, &TPreviewForm::FullScreenBtnClick);

    connect(PageSetupBtn, &QToolButton::clicked, this, [this] { PageSetupBtnClick(); });
    connect(ThumbBtn, &QToolButton::toggled, this, [this] { ThumbBtnClick(); });
    connect(ZoomInBtn, &QToolButton::clicked, this, [this] { ZoomInBtnClick(); });
    connect(ZoomOutBtn, &QToolButton::clicked, this, [this] { ZoomOutBtnClick(); });
    connect(FullScreenBtn, &QToolButton::clicked, this, [this] { ToggleFullScreen(); });
    connect(FirstBtn, &QToolButton::clicked, this, [this] { FirstBtnClick(); });
    connect(PriorBtn, &QToolButton::clicked, this, [this] { PriorBtnClick(); });
    connect(NextBtn, &QToolButton::clicked, this, [this] { NextBtnClick(); });
    connect(LastBtn, &QToolButton::clicked, this, [this] { LastBtnClick(); });
    connect(PrintBtn, &QToolButton::clicked, this, [this] { PrintBtnClick(); });
    connect(CancelBtn, &QToolButton::clicked, this, [this] { CancelBtnClick(); });
    connect(PageEd, &QLineEdit::returnPressed, this, [this] { PageEdClick(); });
    // activated is sent only for a choice made by the user, so filling the list or setting its
    // text does not call the handler back.
    connect(ZoomCB, qOverload<int>(&QComboBox::activated), this, [this] { ZoomCBChange(); });
    connect(ZoomCB->lineEdit(), &QLineEdit::returnPressed, this, [this] { ZoomCBChange(); });
    for (QPrintPreviewWidget* widget : {Preview, Thumbnails})
        connect(widget, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* Printer) { Paint(Printer); });
    connect(Preview, &QPrintPreviewWidget::previewChanged, this, [this] { PreviewPageChanged(Preview->currentPage()); });
    // A page picked among the thumbnails is shown.
    connect(Thumbnails, &QPrintPreviewWidget::previewChanged, this, [this] {
        // GoToPage moves the main preview and not the thumbnails, and nothing happens once both
        // show the same page, so the two can't keep triggering each other.
        if (FReport && !FPreparing && Thumbnails->currentPage() != Preview->currentPage())
            GoToPage(Thumbnails->currentPage());
    });
    // The preview widget draws in an inner graphics view whose viewport receives the wheel events,
    // so the filter has to sit there to turn Ctrl and wheel into zoom.
    if (auto* view = Preview->findChild<QGraphicsView*>()) view->viewport()->installEventFilter(this);

    // FormCreate: the saved rectangle fitted into the screen, maximized
    // when it was, translated; then the zoom list.
    setGeometry(FitRectToScreen(Settings::Layout::WindowBounds(QStringLiteral("Preview"))));
    if (Settings::Layout::PreviewMaximized.Get()) setWindowState(windowState() | Qt::WindowMaximized);
    // Runs after the buttons and menu items have been created and tagged. CancelBtn has no tag;
    // PreviewPageChanged sets its caption.
    LocalizeComponent(this);
    ZoomCB->lineEdit()->setMinimumWidth(73);
    ZoomCB->view()->setMinimumWidth(69);
    for (const char* item : {"25%", "50%", "75%", "100%", "150%", "200%"}) ZoomCB->addItem(QLatin1String(item));
    // These two land at positions 6 and 7, after the six percentages, and ZoomCBChange recognizes
    // them by that position.
    for (int k = 0; k < 2; ++k) ZoomCB->addItem(GetLangStrItem(3511, k));
    // From here on resizeEvent may save the window's size; the sizes set during construction are
    // ignored.
    FZoomFilled = true;
    UpdateZoomText();
    PreviewPageChanged(1);
}

TPreviewForm::~TPreviewForm() {
    // FormDestroy.
    Settings::Layout::PreviewMaximized = bool(windowState() & Qt::WindowMaximized) || (FFullScreen && (FOldState & Qt::WindowMaximized));
}

// The button goes to the end of the tool bar, so the order of the calls is the order on screen.
QToolButton* TPreviewForm::AddButton(const char* Name, int Tag, int Image, bool WithText) {
    auto* button = new QToolButton(ToolBar);
    button->setObjectName(QLatin1String(Name));
    button->setIcon(PreviewIcon(Image));
    button->setToolButtonStyle(WithText ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    SetTag(button, Tag);
    ToolBar->addWidget(button);
    return button;
}

void TPreviewForm::Paint(QPrinter* Printer) {
    // A repaint can arrive through the progress callback while the pages are still being made; it
    // then draws nothing, and ShowReport refreshes the view at the end.
    if (FReport && !FPreparing) FReport->PreparedPages().Print(*Printer);
}

void TPreviewForm::Refresh() {
    Preview->updatePreview();
    // Hidden thumbnails are left stale here; ThumbBtnClick updates them when they are shown.
    if (Thumbnails->isVisible()) Thumbnails->updatePreview();
}

void TPreviewForm::ShowReport(TfrxReport& Report) {
    FReport = &Report;
    // Set before PreviewPageChanged, which reads it to give the button its cancel caption and to
    // disable printing.
    FPreparing = true;
    FCancelled = false;
    PreviewPageChanged(1);
    Report.OnProgress = [this](int Pages) {
        if (Pages > 0) StatusBar->showMessage(Format(GetLangStr(3512), {Pages, Pages}));
        // Lets a click on Cancel, Escape or a repaint be handled while PrepareReport is still
        // running. A cancel sets FCancelled, and the callback then answers false.
        QCoreApplication::processEvents();
        return !FCancelled;
    };
    // Clears the callback however the function is left, because it captures this form and the
    // report lives longer than the form.
    struct TResetProgress {
        TfrxReport& R;
        ~TResetProgress() { R.OnProgress = nullptr; }
    } reset{Report};
    // The result is not looked at: the pages there are get shown, also after a cancel.
    Report.PrepareReport();
    // Has to come before Refresh, since Paint draws nothing while the flag is set.
    FPreparing = false;
    Refresh();
    GoToPage(1);
    // GoToPage returns early for a report without pages, so this call is what turns Cancel back
    // into Close in that case.
    PreviewPageChanged(Preview->currentPage());
}

void TPreviewForm::GoToPage(int PageNo) {
    const int count = FReport ? FReport->PreparedPages().Count() : 0;
    if (count == 0) return;
    // Pages count from 1. With 5 pages, 0 goes to page 1 and 9 to page 5, so callers can pass the
    // neighbour of the current page unchecked.
    Preview->setCurrentPage(std::clamp(PageNo, 1, count));
    PreviewPageChanged(Preview->currentPage());
}

void TPreviewForm::PreviewPageChanged(int PageNo) {
    // While pages are being prepared the count is taken as 0, which leaves the progress message in
    // the status bar and the page box alone.
    const int count = FReport && !FPreparing ? FReport->PreparedPages().Count() : 0;
    if (count > 0) {
        PageNo = std::clamp(PageNo, 1, count);
        StatusBar->showMessage(Format(GetLangStr(3512), {PageNo, count}));
        PageEd->setText(QString::number(PageNo));
    }
    // The caption follows what CancelBtnClick will do: text 11 while it cancels the preparation,
    // text 41 once it closes the window.
    CancelBtn->setText(GetLangStr(FPreparing ? 11 : 41));
    PrintBtn->setEnabled(!FPreparing && count > 0);
    if (QAction* print = TBXPopupMenu1->findChild<QAction*>(QStringLiteral("PrintMI"))) print->setEnabled(PrintBtn->isEnabled());
}

void TPreviewForm::UpdateZoomText() {
    // Shows the factor really in force, rounded to whole percent, so 0.333 reads "33%".
    ZoomCB->setEditText(QString::number(std::lround(Preview->zoomFactor() * 100)) + u'%');
}

void TPreviewForm::ZoomInBtnClick() {
    Preview->setZoomFactor(std::min(MaxZoom, Preview->zoomFactor() + 0.25));
    UpdateZoomText();
}

void TPreviewForm::ZoomOutBtnClick() {
    // The step is a fixed 25 points, so from 25% the next step would be 0 and is raised to 5%.
    // Zooming in from there gives 30%.
    Preview->setZoomFactor(std::max(MinZoom, Preview->zoomFactor() - 0.25));
    UpdateZoomText();
}

void TPreviewForm::ZoomCBChange() {
    if (Preview->focusPolicy() != Qt::NoFocus && Preview->isVisible()) Preview->setFocus();
    // Typed text that matches no entry gives -1 and, like the fixed percentages at 0 to 5, is read
    // as a number below.
    const int item = ZoomCB->findText(ZoomCB->currentText());
    if (item == 6) {
        Preview->fitToWidth();
    } else if (item == 7) {
        Preview->fitInView();
    } else if (const std::optional<double> zoom = ZoomFromText(ZoomCB->currentText()); zoom && *zoom > 0) {
        // "5000%" is cut to 2000%. Zero or unreadable text changes nothing, and UpdateZoomText
        // then replaces it with the current zoom.
        Preview->setZoomFactor(std::clamp(*zoom, MinZoom, MaxZoom));
    }
    UpdateZoomText();
}

void TPreviewForm::ToggleFullScreen() {
    if (!FFullScreen) {
        StatusBar->hide();
        ToolBar->hide();
        // Remembered before the window is maximized, so that leaving full screen can return to it.
        FOldState = windowState();
        setWindowFlag(Qt::FramelessWindowHint, true);
        setWindowState(Qt::WindowMaximized);
        // Changing a window flag hides the window, so it has to be shown again, here and on the
        // way back.
        show();
        FFullScreen = true;
    } else {
        setWindowFlag(Qt::FramelessWindowHint, false);
        setWindowState(FOldState);
        show();
        ToolBar->show();
        StatusBar->show();
        FFullScreen = false;
    }
}

void TPreviewForm::ThumbBtnClick() {
    Thumbnails->setVisible(ThumbBtn->isChecked());
    if (Thumbnails->isVisible()) Thumbnails->updatePreview();
}

void TPreviewForm::PageSetupBtnClick() {
    if (!FReport || FReport->PageCount() == 0 || FPreparing) return;
    // One report page can yield many prepared pages, so the preview's page number is only a guide:
    // with a single report page, preview page 4 gives index 3, cut to 0.
    const int page = std::clamp(Preview->currentPage() - 1, 0, FReport->PageCount() - 1);
    // The dialog prepares the report again when it is confirmed.
    if (ExecutePageSetup(FReport->Page(page), FReport)) {
        Refresh();
        GoToPage(1);
    }
}

void TPreviewForm::FirstBtnClick() { GoToPage(1); }
void TPreviewForm::PriorBtnClick() { GoToPage(Preview->currentPage() - 1); }
void TPreviewForm::NextBtnClick() { GoToPage(Preview->currentPage() + 1); }
void TPreviewForm::LastBtnClick() { GoToPage(FReport ? FReport->PreparedPages().Count() : 1); }

void TPreviewForm::PageEdClick() {
    bool ok = false;
    const int page = PageEd->text().toInt(&ok);
    // An empty box, 0 or a number too large for an int is ignored; a page past the end goes to the
    // last one.
    if (ok && page > 0) GoToPage(page);
    Preview->setFocus();
}

void TPreviewForm::PrintBtnClick() {
    if (!FReport || FPreparing || FReport->PreparedPages().Count() == 0) return;
    try {
        PrintReportOnPrinter(*FReport);
    } catch (const EVexaError& Error) {
        ShowMessageBox(Error.Message(), ProgramTitle, MB_OK | MB_ICONWARNING);
    }
}

void TPreviewForm::CancelBtnClick() {
    // During the preparation this only sets the flag; the window stays open and ShowReport
    // finishes with the pages made so far.
    if (FPreparing) FCancelled = true;
    else reject();
}

void TPreviewForm::reject() {
    // Closing the window while ShowReport is still running also has to end the preparation, so the
    // flag is set before the dialog goes away.
    if (FPreparing) FCancelled = true;
    TParentModalForm::reject();
}

void TPreviewForm::keyPressEvent(QKeyEvent* Event) {
    // Handled here because a dialog would close on Escape by itself, while during the preparation
    // the key should just cancel.
    if (Event->key() == Qt::Key_Escape) {
        CancelBtnClick();
        return;
    }
    if (Event->key() == Qt::Key_F11) {
        ToggleFullScreen();
        return;
    }
    TParentModalForm::keyPressEvent(Event);
}

void TPreviewForm::resizeEvent(QResizeEvent* Event) {
    TParentModalForm::resizeEvent(Event);
    // FormCanResize: a size that fits the screen is remembered.
    if (!FZoomFilled || FFullScreen || (windowState() & Qt::WindowMaximized)) return;
    const QRect screen = VirtualScreenRect();
    const QSize size = Event->size();
    // A window may exceed the screen by 6 pixels: on a screen 1920 wide, up to 1926 is still
    // saved.
    if (screen.width() >= size.width() - 6 && screen.height() >= size.height() - 6)
        Settings::Layout::SetWindowBounds(QStringLiteral("Preview"), QRect(geometry().topLeft(), size));
}

bool TPreviewForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(Event);
        // FormMouseWheel: with Ctrl the wheel zooms, otherwise it scrolls.
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (wheel->angleDelta().y() > 0) ZoomInBtnClick();
            else if (wheel->angleDelta().y() < 0) ZoomOutBtnClick();
            // The event ends here, so the view does not scroll as well. This includes a wheel
            // turned sideways, which changes no zoom.
            return true;
        }
    }
    return TParentModalForm::eventFilter(Watched, Event);
}

void TPreviewForm::contextMenuEvent(QContextMenuEvent* Event) {
    TBXPopupMenu1->popup(Event->globalPos());
}

void TPreviewForm::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    // The exchange empties the pointer, so the show() calls in ToggleFullScreen do not prepare the
    // report again. The timer starts the work from the event loop, after this event has been
    // handled.
    if (TfrxReport* report = std::exchange(FPendingReport, nullptr))
        QTimer::singleShot(0, this, [this, report] { ShowReport(*report); });
}

void PreviewReport(TfrxReport& Report) {
    TPreviewForm form(QApplication::activeWindow());
    // Set before the window opens, because showEvent picks it up from there.
    form.FPendingReport = &Report;
    form.ShowParentModal();
}
