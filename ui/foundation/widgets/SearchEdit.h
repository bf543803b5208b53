#pragma once
// The quick-search box of the module windows and pickers: an edit with a
// search button (opening the owner's menu of search fields), a clear cross
// while it holds text, a grey placeholder while empty, an optional border
// colour while it holds text, a strip on its left the owner may paint, and
// a drop-down of earlier searches matching what is typed. The owner reacts
// to its Changed signal and OnKeyDown and supplies the earlier searches.

#include "core/utils/Colors.h"
#include "ui/foundation/widgets/Edits.h"

#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QStringList>
#include <functional>

class QMenu;
class QToolButton;
template <class T> class TUIValue;

class TMySearchEdit;

namespace SearchEdit {

// The drop-down of earlier searches: a frameless top-level list that never
// takes the focus from its box. The row under the mouse is selected;
// releasing the left button on it acts as Enter in the box.
class TDropDownListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDropDownListBox(TMySearchEdit* Edit);

protected:
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    TMySearchEdit* FEdit;
};

} // namespace SearchEdit

class TMySearchEdit : public TEdit {
    Q_OBJECT
public:
    explicit TMySearchEdit(QWidget* Parent = nullptr);
    ~TMySearchEdit() override;

    // The search button's menu; none means no button.
    QMenu* Popup() const { return FPopup; }
    void SetPopup(QMenu* Value);
    // The placeholder (the edit's own, so the language texts set it).
    const QString& GrayText() const { return Placeholder(); }
    void SetGrayText(const QString& Value) { SetPlaceholder(Value); }
    void SetButtonHintText(const QString& Value);
    const QStringList& ListItems() const { return FListItems; }
    void SetListItems(const QStringList& Value) { FListItems = Value; }
    int AdditionalWidth() const { return FAdditionalWidth; }
    void SetAdditionalWidth(int Value);
    bool ButtonToTheRight() const { return FButtonToTheRight; }
    void SetButtonToTheRight(bool Value);
    TColor HasTextBorderColor() const { return FHasTextBorderColor; }
    void SetHasTextBorderColor(TColor Value);
    bool PixelCorrect() const { return FPixelCorrect; }
    void SetPixelCorrect(bool Value);
    // Width of the cross area; 0 restores the image's width.
    int CancelWidth() const { return FCancelWidth; }
    void SetCancelWidth(int Value);

    // The owner paints the strip, or the cross in place of the image.
    std::function<void(TMySearchEdit* Sender, QPainter& Canvas, const QRect& Rect)> OnAdditionalDraw;
    std::function<void(TMySearchEdit* Sender, QPainter& Canvas, const QRect& Rect)> OnCancelDraw;
    // The owner's key-down handler: sees the keys the box and its drop-down
    // leave over.
    std::function<void(TMySearchEdit* Sender, QKeyEvent* Event)> OnKeyDown;

    void ShowList();
    void HideList(bool ApplySelection);
    // Fills the open drop-down with the entries of ListItems that begin
    // with Text, case ignored, in list order.
    virtual void FillDropDown(const QString& Text);
    SearchEdit::TDropDownListBox* DropDown() const { return FDropDown; }

    void UpdateLayout();
    // The layout's rectangles, in widget coordinates.
    QRect SearchButtonRect() const { return FSearchBtnRect; }
    QRect CancelRect() const { return FCBtnRect; }
    QRect TextRect() const { return FTextRect; }
    QRect AdditionalRect() const { return FAdditionalRect; }
    QRect GrayTextRect() const;
    bool CancelActive() const { return FCancelActive; }
    bool AdditionalActive() const { return FAdditionalActive; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The images of the box, loaded from the program's resources.
    static QImage SearchImage();
    static QImage CrossImage(bool Hot);

signals:
    // The text changed (line breaks already made blanks).
    void Changed();
    // The focus left the box.
    void Exited();

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void TextChanged();
    void ButtonClicked();
    void UpdateCursor(QPoint Pos);
    void HookForm();
    void UnhookForm();

    bool FSelected = false;
    QStringList FListItems;
    QImage FSearch1, FCancel1, FCancel2;
    bool FCancelActive = false;
    bool FAdditionalActive = false;
    QMenu* FPopup = nullptr;
    QRect FCBtnRect;
    QRect FSearchBtnRect;
    QRect FTextRect;
    QToolButton* FSearchBtn = nullptr;
    int FTextTop = 0;
    QPointer<QWidget> FParentForm;
    bool FActivationBounce = false;
    bool FJustEntered = false;
    int FAdditionalWidth = 0;
    QRect FAdditionalRect;
    bool FButtonToTheRight = false;
    TColor FHasTextBorderColor = clNone;
    int FCancelWidth = 0;
    bool FPixelCorrect = false;
    QPointer<SearchEdit::TDropDownListBox> FDropDown;
};

// Binds Edit to one of the earlier-search histories: the box offers the
// history, and when it loses the focus its text moves to the top of it.
void BindSearchHistory(TMySearchEdit* Edit, TUIValue<QStringList>& History);
