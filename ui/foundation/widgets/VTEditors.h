#pragma once
// In-place cell editors of the list views: one editor object per edit, asked
// for by the view's owner, shows a small control over the cell and hands the
// new value to the owner's OnNewData when the edit ends (the model is never
// written by the view). TVTEditDelegate is the one item delegate through
// which every list view edits cells this way.
//
// Properties of the view that the editors read and write:
//   "EditDoneWithEnterKey" (bool) the last edit ended with Enter;
//   "string tree" (bool, default true) cells show plain text, so text
//     editors size themselves to their text; draw-style views set false;
//   "text margin" (int, default 4 scaled) the cells' inner text margin.

#include "core/utils/DateTime.h"

#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>

class QAbstractItemView;
class QKeyEvent;
class TCategory;
class TCategoryList;
class TDB;
class TDateTimeFrame;
class TTagEditFrameBase;
class TVTEditDelegate;

// Sender is the view. Data: the new text (QString) of the text editors; the
// new item index (int, -1 = none) of TVTComboBoxEdit; the stored priority or
// completion (int); the chosen TCategory* or none (TVTCategoryEdit); the
// stored date and time (double day serial) of TVTDateTimeEdit.
using TOnNewDataEvent = std::function<void(QAbstractItemView* Sender, const QVariant& Data)>;

bool TreeEditDoneWithEnterKey(const QAbstractItemView* Tree);
void SetTreeEditDoneWithEnterKey(QAbstractItemView* Tree, bool Value);
bool IsStringTree(const QAbstractItemView* Tree);
int TreeTextMargin(const QAbstractItemView* Tree);

// The program's single-line box of cell editors: in a string tree it widens
// with its text; Tab keys are its own (Tag 999: passed to the form).
class TVTEdit : public QLineEdit {
public:
    explicit TVTEdit(QWidget* Parent = nullptr);
    int Tag = 0;

protected:
    bool event(QEvent* Event) override;

private:
    void TextChanged();
};

class TVTComboBox : public QComboBox {
public:
    explicit TVTComboBox(QWidget* Parent = nullptr);
    int Tag = 0;
    // The least width of the dropped-down list.
    int MinListWidth = 0;
    // The list's fixed item height; 0: the style's.
    int ItemHeight = 0;
    // Called when the control gets the focus (the automatic drop-down).
    std::function<void()> OnEnter;
    void showPopup() override;

protected:
    bool event(QEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
};

class TVTCustomEditor : public QObject {
public:
    TVTCustomEditor();
    ~TVTCustomEditor() override;

    QWidget* Edit() const { return FEdit; }
    const TOnNewDataEvent& OnNewData() const { return FOnNewData; }
    void SetOnNewData(TOnNewDataEvent Value) { FOnNewData = std::move(Value); }
    bool DontEndOnUpDown = false;
    bool WantTabs = false;
    QAbstractItemView* Tree() const { return FTree; }
    const QPersistentModelIndex& Node() const { return FNode; }
    int Column() const { return FColumn; }
    bool Cancelled() const { return FCancel; }

    // True: the key is swallowed.
    virtual bool EditKeyDown(QWidget* Sender, QKeyEvent* Event);
    virtual void ApplyValue() {}
    virtual bool BeginEdit();
    virtual bool EndEdit();
    virtual bool PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column);
    virtual void SetBounds(QRect R);

    bool CancelEdit();
    QRect GetBounds() const;
    // An event for the control: the key handler; true when it was eaten.
    bool ProcessMessage(QObject* Target, QEvent* Event);
    void DoNewData(const QVariant& Data);
    void SetCustomBounds(const QRect& R);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // EditKeyDown becomes the control's key handler.
    void InstallKeyHandler(QWidget* Control);
    // A control inside the editor's frame: the edit ends when the focus
    // leaves the frame from it (the view only watches the frame itself).
    void WatchFocus(QWidget* Control);
    // The tree ends (commits) or cancels the edit as its own keys would.
    void TreeEndEdit();
    void TreeCancelEdit();
    // Right edge from the column, at least left + 48, left edge 2 pixels left.
    QRect ColumnBounds(QRect R) const;

    QPointer<QWidget> FEdit;
    QAbstractItemView* FTree = nullptr;
    QPersistentModelIndex FNode;
    int FColumn = 0;
    TOnNewDataEvent FOnNewData;
    bool FCancel = false;
    bool FCustomBoundsSet = false;
    QRect FCustomBoundsRect;

private:
    QList<QPointer<QWidget>> FFocusWatched;
    friend class TVTEditDelegate;
    TVTEditDelegate* FDelegate = nullptr;
};

class TVTTextEdit : public TVTCustomEditor {
public:
    TVTTextEdit(const QString& Text, TOnNewDataEvent OnNewData, bool Capitalazeable = false,
        bool HideBorder = false, bool ForNew = false);
    bool EditKeyDown(QWidget* Sender, QKeyEvent* Event) override;
    void ApplyValue() override;
    bool PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column) override;
    void SetBounds(QRect R) override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QString FText;
    bool FForNew;
    bool FCapitalazeable;
    bool FDontCapitalize = false;
    bool FHideBorder;
};

class TVTTagTextEdit : public TVTCustomEditor {
public:
    TVTTagTextEdit(const QString& Text, TOnNewDataEvent OnNewData, bool LiveSpelling = false,
        bool DontDetectURL = false, bool Capitalazeable = false, bool DontCheckChanges = false,
        bool HideBorder = false);
    bool BeginEdit() override;
    void ApplyValue() override;
    bool PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column) override;
    void SetBounds(QRect R) override;
    TTagEditFrameBase* Frame() const;

private:
    void TextChanged();
    void CentreVertically();
    int MarkupWidth(int AvailableWidth) const;

    QString FText;
    bool FLiveSpelling;
    bool FDontDetectURL;
    bool FCapitalazeable;
    bool FDontCheckChanges;
    bool FHideBorder;
};

// Base of the editors over a TVTComboBox.
class TVTComboEditor : public TVTCustomEditor {
public:
    TVTComboBox* Combo() const;

protected:
    TVTComboBox* CreateCombo(QAbstractItemView* Tree, int MinListWidth);
};

class TVTComboBoxEdit : public TVTComboEditor {
public:
    TVTComboBoxEdit(const QString& Text, int ItemIndex, TOnNewDataEvent OnNewData, bool CloseOnSelect = false,
        bool AutoDropDown = false);
    bool EditKeyDown(QWidget* Sender, QKeyEvent* Event) override;
    void ApplyValue() override;
    bool PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column) override;

private:
    QString FText;
    int FItemIndex;
    bool FCloseOnSelect;
    bool FAutoDropDown;
};

class TVTPriorityEdit : public TVTComboEditor {
public:
    TVTPriorityEdit(qint8 Priority, TOnNewDataEvent OnNewData);
    void ApplyValue() override;
    bool PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column) override;

private:
    qint8 FPriority;
};

class TVTCompletionEdit : public TVTComboEditor {
public:
    TVTCompletionEdit(qint8 Completion, TOnNewDataEvent OnNewData);
    void ApplyValue() override;
    bool PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column) override;

private:
    qint8 FCompletion;
};

class TVTCategoryEdit : public TVTComboEditor {
public:
    TVTCategoryEdit(TDB& DB, qint32 Category, TOnNewDataEvent OnNewData);
    ~TVTCategoryEdit() override;
    void ApplyValue() override;
    bool PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column) override;

private:
    std::unique_ptr<TCategoryList> FCategories;
    qint32 FCategory;
};

class TVTDateTimeEdit : public TVTCustomEditor {
public:
    TVTDateTimeEdit(TDateTime DateTime, TOnNewDataEvent OnNewData, bool ShowCheckBox = false,
        bool ShowTime = false, TDateTime MinDate = TDateTime(), bool SetTime = false);
    void ApplyValue() override;
    bool PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column) override;
    TDateTimeFrame* Frame() const;

private:
    TDateTime FDateTime;
    bool FShowCheckBox;
    bool FShowTime;
    TDateTime FMinDate;
    bool FSetTime;
};

// Asks the owner for the editor of a cell; none: the cell is not edited.
using TCreateCellEditorEvent =
    std::function<std::unique_ptr<TVTCustomEditor>(QAbstractItemView* Tree, const QModelIndex& Node, int Column)>;

// The view's delegate for cell editing through TVTCustomEditor objects.
class TVTEditDelegate : public QStyledItemDelegate {
public:
    explicit TVTEditDelegate(QAbstractItemView* Tree, TCreateCellEditorEvent OnCreateEditor);
    ~TVTEditDelegate() override;

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
        const QModelIndex& Index) const override;
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
    void destroyEditor(QWidget* Editor, const QModelIndex& Index) const override;

    // The editor object of an open control; none when it is not ours.
    TVTCustomEditor* EditorOf(const QWidget* Editor) const;
    // The open edit's editor object (the latest, when several are open).
    TVTCustomEditor* CurrentEditor() const;

    void EndEdit(TVTCustomEditor* Editor);
    void CancelEdit(TVTCustomEditor* Editor);

protected:
    bool eventFilter(QObject* Object, QEvent* Event) override;

private:
    QAbstractItemView* FTree;
    TCreateCellEditorEvent FOnCreateEditor;
    mutable std::map<const QWidget*, std::unique_ptr<TVTCustomEditor>> FEditors;
    mutable TVTCustomEditor* FLatest = nullptr;
};
