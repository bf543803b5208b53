#pragma once
// The print preview window: the prepared pages of a report with zoom,
// thumbnails, page navigation, page set-up, full screen and printing. The
// report stays with the caller; PreviewReport makes one window per showing.

#include "ui/foundation/Forms.h"

#include <optional>

class QComboBox;
class QLineEdit;
class QMenu;
class QPrinter;
class QPrintPreviewWidget;
class QStatusBar;
class QToolBar;
class QToolButton;
class TfrxReport;

class TPreviewForm : public TParentModalForm {
public:
    explicit TPreviewForm(QWidget* Owner = nullptr);
    ~TPreviewForm() override;

    // Lays the report's pages out afresh, giving the event loop a turn
    // between pages so that Cancel can stop it, then shows them.
    void ShowReport(TfrxReport& Report);
    TfrxReport* Report() const { return FReport; }
    bool Preparing() const { return FPreparing; }

    void ToggleFullScreen();
    void UpdateZoomText();
    bool FullScreen() const { return FFullScreen; }

    // Handlers of the tool bar, the page box and the preview.
    void PrintBtnClick();
    void ZoomInBtnClick();
    void ZoomOutBtnClick();
    void ZoomCBChange();
    void FullScreenBtnClick() { ToggleFullScreen(); }
    void ThumbBtnClick();
    void PageSetupBtnClick();
    void FirstBtnClick();
    void PriorBtnClick();
    void NextBtnClick();
    void LastBtnClick();
    void PageEdClick();
    void CancelBtnClick();
    void PreviewPageChanged(int PageNo);

    QPrintPreviewWidget* Preview;
    QPrintPreviewWidget* Thumbnails;
    QToolBar* ToolBar;
    QToolButton *PageSetupBtn, *ThumbBtn, *ZoomInBtn, *ZoomOutBtn, *FullScreenBtn, *FirstBtn, *PriorBtn, *NextBtn,
        *LastBtn, *PrintBtn, *CancelBtn;
    QComboBox* ZoomCB;
    QLineEdit* PageEd;
    QStatusBar* StatusBar;
    QMenu* TBXPopupMenu1;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void reject() override;

private:
    void Paint(QPrinter* Printer);
    void Refresh();
    void GoToPage(int PageNo);
    QToolButton* AddButton(const char* Name, int Tag, int Image, bool WithText = false);

    TfrxReport* FReport = nullptr;
    // Shown once the window is on the screen, so that Cancel can be pressed.
    TfrxReport* FPendingReport = nullptr;
    friend void PreviewReport(TfrxReport& Report);
    std::unique_ptr<QPrinter> FPrinter;
    bool FPreparing = false;
    bool FCancelled = false;
    bool FZoomFilled = false;
    bool FFullScreen = false;
    Qt::WindowStates FOldState;
};

// The zoom typed into the zoom box as a factor: "," and "." are the decimal
// separator, every other character that is not a digit is dropped (from the
// end to the start); nothing when no digit is left.
std::optional<double> ZoomFromText(const QString& Text);

// Shows the report in a preview window (modal) and frees the window when it
// closes.
void PreviewReport(TfrxReport& Report);
