#pragma once
// The borderless banner that presents the maker's cloud before a sign-in:
// the logo, headline and three selling points on the left; the price tag,
// the start button (store page, then the set-up wizard) and the sign-in
// link on the right. Made for one call of ShowCloudBanner.

#include "core/utils/Colors.h"

#include <QDialog>
#include <QImage>
#include <QString>
#include <functional>

class QLabel;
class QAbstractButton;

// A box the banner paints itself, with its mouse notifications.
class TBannerPaintBox : public QWidget {
public:
    explicit TBannerPaintBox(QWidget* Parent);
    std::function<void(QPainter& Canvas)> OnPaint;
    std::function<void()> OnClick;
    std::function<void()> OnEnterLeave;
    std::function<void()> OnDownUp;
    bool Hot() const { return FHot; }
    bool Down() const { return FDown; }
    // Tests paint the states without a mouse.
    void SetStateForTesting(bool Hot, bool Down) { FHot = Hot, FDown = Down; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    bool FHot = false;
    bool FDown = false;
};

class TCloudBannerDialog : public QDialog {
public:
    explicit TCloudBannerDialog(QWidget* Parent = nullptr);

    QWidget* LeftPan = nullptr;
    TBannerPaintBox* LogoImg = nullptr;
    QLabel* HeaderLbl = nullptr;
    TBannerPaintBox* Check1Img = nullptr;
    TBannerPaintBox* Check2Img = nullptr;
    TBannerPaintBox* Check3Img = nullptr;
    QLabel* Check1Lbl = nullptr;
    QLabel* Check2Lbl = nullptr;
    QLabel* Check3Lbl = nullptr;
    QWidget* RightPan = nullptr;
    QLabel* TopTextLbl = nullptr;
    TBannerPaintBox* PricePB = nullptr;
    QLabel* MiddleTextLbl = nullptr;
    TBannerPaintBox* StartShPB = nullptr;
    TBannerPaintBox* StartPB = nullptr;
    QLabel* BottomTextLbl = nullptr;
    TBannerPaintBox* SignInPB = nullptr;
    QAbstractButton* CloseBtn = nullptr;
    // Image 0 of the logo and the check mark; the price tag's left (0) and
    // right (1) ends; light or dark as the theme wants.
    QImage LogoIL, CheckIL, PriceIL[2];

    QString FPer;
    QString FMonth;
    // The width the price caption takes in the tag.
    int FCaptionWidth = 0;
    // The start button's font size after shrinking (last paint).
    int FStartFontPixels = 0;

    void FormCreate();
    void FormShow();
    void CloseBtnClick();
    void LeftPanMouseDown();
    void PricePBPaint(QPainter& Canvas);
    void SignInPBPaint(QPainter& Canvas);
    void StartPBPaint(QPainter& Canvas);
    void StartShPBPaint(QPainter& Canvas);
    void SignInPBClick();
    void StartPBClick();
    bool DragStarted() const { return FDragStarted; }
    bool Dark() const { return FDark; }

    // The colours of the theme the banner was made in.
    TColor LeftColor() const;
    TColor RightColor() const;
    TColor TagMiddleColor() const;
    TColor ShadowColor() const;
    static constexpr TColor PriceColor = 4179198;
    static constexpr TColor LinkColor = 15117404;
    static constexpr TColor StartColor = 2793961;

    // The width of the screen the banner opens on; tests set their own.
    static std::function<int()>& ScreenWidth();
    // What the banner's close led to: 0 nothing, 1 the start button, 2 the sign-in.
    int Follow() const { return FFollow; }

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Layout();
    bool FDark = false;
    bool FDragStarted = false;
    bool FShownOnce = false;
    int FFollow = 0;
};

// Modal over the active window; true when closed by the start button or
// the sign-in (then the store page and wizard, or the sign-in, follow).
bool ShowCloudBanner();
// "2,99 €" where the locale's currency is the euro, else "$2.99".
QString CloudPriceText();

// What the banner's two buttons lead to after it closed; the program's own
// unless tests replace them.
struct TCloudBannerTargets {
    std::function<void()> StartSubscription; // the store page, then the set-up wizard
    std::function<bool()> AddCloudAccount;
};
TCloudBannerTargets& CloudBannerTargets();
