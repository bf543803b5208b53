#pragma once
// TGPComboBox: the combo box of the location fields. Its list view asks the
// owner for each row's height and drawing while the object name contains
// "LocationCB" (otherwise it is a plain combo box), tells the owner when
// the list drops down and closes up (with the row chosen), lets typing go
// on in the field while the list is open, and takes new rows without
// touching the text being typed.

#include <QComboBox>
#include <functional>

class QPainter;
class QStyleOptionViewItem;

class TGPComboBox : public QComboBox {
public:
    explicit TGPComboBox(QWidget* Parent = nullptr);

    // The row height of row Index (Height comes in as the default).
    std::function<void(int Index, int& Height)> OnMeasureItem;
    // Draws row Index into Rect; Selected for the highlighted row.
    std::function<void(QPainter& Canvas, int Index, const QRect& Rect, bool Selected)> OnDrawItem;
    // Before the list shows; after it closed, with the chosen row (-1 none).
    std::function<void()> OnDropDown;
    std::function<void(int ChosenIndex)> OnCloseUp;

    bool IsLocationBox() const;
    // Every row measured anew.
    void Remeasure();
    // Replaces the rows; the field's text and selection stay.
    void SetRows(const QStringList& Rows);
    QStringList Rows() const;
    bool DroppedDown() const;
    // The dropped-down list's width (0: as wide as the field).
    void SetDropDownWidth(int Width);
    // The row highlighted in the open list.
    void SetHighlightedRow(int Index);

    void showPopup() override;
    void hidePopup() override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool FShown = false;
    int FDropDownWidth = 0;
};
