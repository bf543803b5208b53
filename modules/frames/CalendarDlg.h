#pragma once
// The properties of a container: a calendar, a to-do list or a note tree.
// Name, one of 16 colours or a custom one, the account it belongs to, who
// may see it, whether it is read-only, and for a calendar the default
// reminder of new events and whether its reminders show. The container is
// changed and stored only on OK.

#include "core/utils/Colors.h"
#include "ui/foundation/Forms.h"

#include <QLabel>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TAccountList;
class TVexaItem;

// The 8 × 2 colour swatches: focusable, moved through with the arrow keys;
// a click, Enter or Space chooses the focused swatch.
class TColorSwatches : public QWidget {
public:
    explicit TColorSwatches(QWidget* Parent = nullptr);
    // 0..15; the focused swatch.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int Value);
    QRect SwatchRect(int Index) const;
    // The colour a swatch paints; swatch 15 shows the custom colour when set.
    std::function<TColor(int Index)> SwatchColor;
    // Whether the swatch is the one of the current colour.
    std::function<bool(int Index)> IsCurrent;
    std::function<void(int Index)> OnChoose;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    int FItemIndex = 0;
};

// A link that takes the focus, draws a focus frame and acts on a click,
// Enter or Space.
class TFocusLink : public QLabel {
public:
    explicit TFocusLink(QWidget* Parent = nullptr);
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
};

class TCalendarDialog : public TParentModalForm {
public:
    // The colour table of the swatches (TColor values).
    static TColor TableColor(int Index);

    explicit TCalendarDialog(TVexaItem& Container, QWidget* Owner = nullptr);
    ~TCalendarDialog() override;

    // What showing does.
    void Prepare();
    void UpdateEnabled();
    void ChooseSwatch(int Index);
    void NoneLinkClick();
    void CustomLinkClick();
    void StatusChanged(int Index);
    void ReminderChanged(int Index);
    // Applies and stores; false when the store was refused (reported, the
    // container and the dialog as they were).
    bool ApplyOK();

    TVexaItem* FCalendar;
    std::unique_ptr<TAccountList> FAccounts;
    TColor FColor = clNone;
    TColor FCustColor = clNone;
    // The read mask chosen in the dialog, set on the container at OK;
    // -2 while the status combo's own entry stands.
    qint64 FChosenAccess = -2;

    QLineEdit* NameEd;
    TColorSwatches* ColorLV;
    TFocusLink* NoneLab;
    TFocusLink* CustomLab;
    QLabel* AccountLab;
    QComboBox* AccountCB;
    QLabel* ReminderLab;
    QComboBox* ReminderCB;
    QCheckBox* HideRemindersCB;
    QLabel* StatusLab;
    QComboBox* StatusCB;
    QCheckBox* ReadOnlyCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    bool IsCalendar() const;
    bool Locked() const;
    void FillStatus();
    void ShowStatus();
    QString FOldName;
    TColor FOldColor = clNone;
    int FLastReminderIndex = 0;
    bool FFilling = false;
};

// True when OK closed the dialog (the container then changed and stored).
bool EditListProperties(TVexaItem& Container);
