#pragma once
// The drop-down of a list column's filter: every value the column takes in
// the visible rows as a check list (dates as a year, month and day tree);
// the user ticks the values to keep and presses OK. A frameless popup that
// closes as Cancel on an outside click or when deactivated and frees itself
// when closed. Owners call, in this order: set FFieldID, Dates, Durations,
// AndVisible (FByObject where values are codes); fill FVariants;
// LoadFromFilters; Loaded; show(). Their OnClose gets the modal result and,
// on OK, stores the result with StoreFilterLines.

#include "ui/foundation/Forms.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;


// A sorted (or, once unsorted, ordered) list of distinct texts, each with an
// integer object: the column's values and the kept set of the drop-down.
class TFilterStrings {
public:
    struct TEntry {
        QString Text;
        int Object = 0;
    };
    // Sorted by text, case-sensitive; a text already there is ignored.
    void Add(const QString& Text, int Object = 0);
    qsizetype IndexOf(const QString& Text) const;
    qsizetype IndexOfObject(int Object) const;
    void Delete(qsizetype Index);
    void Clear() { FItems.clear(); }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    const TEntry& operator[](qsizetype Index) const { return FItems[size_t(Index)]; }
    TEntry& operator[](qsizetype Index) { return FItems[size_t(Index)]; }
    // Stops keeping the text order and orders by object (stable).
    void SortByObject();
    bool Sorted = true;

private:
    std::vector<TEntry> FItems;
};

enum TResizeMode : unsigned { rsLeft = 1, rsTop = 2, rsWidth = 4, rsHeight = 8 };

class TFilterForm : public QWidget {
public:
    explicit TFilterForm(QWidget* Owner = nullptr);
    ~TFilterForm() override;

    void LoadFromFilters(const QStringList& Filters, const QString& FieldID);
    void Loaded();
    // The owner's part on OK: the field's lines replaced by the result.
    void StoreFilterLines(QStringList& Filters, const QString& FieldID) const;
    int ModalResult() const { return FModalResult; }

    void OKBtnClick();
    void CancelBtnClick();
    void SearchEdEnter();
    void SearchEdExit();
    void SearchEdKeyUp();
    void VariantsLBClickCheck(QListWidgetItem* Item);
    void VariantsVTChecked();
    QString VariantsVTGetText(int Data, int Level) const;
    void UpdateButtons();
    // Edge dragging of the borderless window, in form coordinates.
    void Shape1MouseDown(Qt::MouseButton Button, QPoint Pos);
    void Shape1MouseMove(QPoint Pos, QPoint GlobalPos, bool ButtonDown);
    void Shape1MouseUp();

    std::function<void(TFilterForm* Sender, int ModalResult)> OnClose;

    QFrame* Shape1;
    QFrame* Shape2;
    QLabel* WaitLBL;
    QLabel* Label1;
    QPushButton* CancelBtn;
    QPushButton* OKBtn;
    QLineEdit* SearchEd;
    QListWidget* VariantsLB;
    QTreeWidget* VariantsVT;
    QComboBox* LogicCB;

    TFilterStrings FVariants;
    TFilterStrings FNotSelected;
    QString FSearchText;
    bool FByObject = false;
    bool FSelectedMode = false;
    unsigned FResizeModes = 0;
    int FFieldID = 0;
    bool Dates = false;
    bool Durations = false;
    bool AndVisible = false;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void FormCreate();
    void FormDestroy();
    void FillVariants();
    void LayoutControls();
    bool KeptHas(const TFilterStrings::TEntry& Entry) const;
    qsizetype KeptIndex(const QString& Text, int Object) const;
    void ApplyRow(QListWidgetItem* Item);
    unsigned HitTest(QPoint Pos) const;

    int FModalResult = mrNone;
    bool FUpdating = false;
    int FListTop = 40;
    // The day node of each variant, by the variants' order after sorting.
    std::vector<QTreeWidgetItem*> FDayNodes;
};
