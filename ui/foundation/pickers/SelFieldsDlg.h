#pragma once
// The field chooser: which columns of a grid view are printed or exported,
// and in which order. It works on the caller's column list, which it changes
// only on OK. User-interface thread only.

#include "ui/foundation/Forms.h"

class QCheckBox;
class QFrame;
class QListWidget;
class QPushButton;
class QTimer;
class TFieldList;

class TSelectFieldsDialog : public TParentModalForm {
public:
    explicit TSelectFieldsDialog(QWidget* Owner = nullptr);

    void SetFields(TFieldList* Fields) { FFields = Fields; }
    // Bounds, texts, the include-names box and the entries.
    void FormShow();
    void FieldsLBClick();
    // Moves the current entry onto the entry Target (after it when moving
    // down, before it when moving up), re-created unselected; -1 or the
    // entry itself changes nothing.
    void FieldsLBDragDrop(int Target);
    void OKBtnClick();
    // Columns of the list: its client width div 140 scaled pixels, at least 1.
    int Columns() const { return FColumns; }

    QListWidget* FieldsLB;
    QCheckBox* InclNamesCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormResize();
    // Remembers the bounds while the form fits the screen (6 pixels spare).
    void FormCanResize();
    void ShowDropLine(int Target);
    void EndDrag();

    TFieldList* FFields = nullptr;
    int FColumns = 1;
    bool FShown = false;
    // Our own reordering: press, move past the drag distance, release.
    int FDragFrom = -1;
    QPoint FPressAt;
    bool FDragging = false;
    QFrame* FDropLine;
    QTimer* FScrollTimer;
    int FScrollStep = 0;
};

// True on OK: the fields' visibility and positions set and the list in the
// order of the entries. ShowInclNames shows the include-names box
// (ExportIncludeNames).
bool SelectFields(QWidget* Owner, TFieldList& Fields, bool ShowInclNames);
