#pragma once
// TFieldFrame: one section of an editor as a column of field rows: an
// optional title bar with a collapse button, a row per visible entry (title,
// editor, remove button) and an add-field button that offers the hidden
// entries again or asks the owner for a new field. The frame knows nothing
// of contacts: the owner makes the entries with their editors and reads the
// values back. The frame owns its entries (TFFField); an entry owns its row
// panel and its editor once it is handed over.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QVBoxLayout;
class TFieldFrame;

class TFFField {
public:
    explicit TFFField(TFieldFrame& Frame) : Frame(&Frame) {}
    ~TFFField();
    TFFField(const TFFField&) = delete;
    TFFField& operator=(const TFFField&) = delete;

    // Moves the entry to position Value of its frame's list (when in range).
    void SetIndex(int Value);
    // Frees the editor (and forgets it).
    void FreeEditor();

    TFieldFrame* Frame;
    int ID = 0;
    // 0 for a top-level entry, else the ID of the entry it is laid out under.
    int ParentID = 0;
    QString Title;
    bool Visible = false;
    QString Hint;
    // The row panel, made by the first layout of the entry; none while the
    // entry has no row.
    QPointer<QWidget> FOwner;
    QPointer<QWidget> EditControl;
};

class TFieldFrame : public QWidget {
public:
    using TFFOnCustomFieldRequest = std::function<void(TFieldFrame& Sender, TFFField*& Field)>;

    explicit TFieldFrame(QWidget* Parent = nullptr);
    ~TFieldFrame() override;

    // ---- entries
    TFFField* AddField(int ID, const QString& Title, bool Visible, QWidget* EditControl);
    TFFField* AddField(int ID, const QString& Title, bool Visible, const QString& Value);
    TFFField* AddField(int ID, int ParentID, const QString& Title, bool Visible, const QString& Hint,
                       QWidget* EditControl);
    TFFField* AddField(int ID, int ParentID, const QString& Title, bool Visible, const QString& Hint,
                       const QString& Value);
    void DeleteField(int Index);
    void ClearFields();
    int FieldsCount() const { return int(FFields.size()); }
    // Visible entries with no parent.
    int VisibleFieldsCount() const;
    int IndexFieldWithID(int ID) const;
    TFFField* FindFieldWithID(int ID) const;
    TFFField* GetFields(int Index) const { return FFields.at(size_t(Index)).get(); }
    TFFField* Fields(int Index) const { return GetFields(Index); }
    std::vector<std::unique_ptr<TFFField>>& FieldsList() { return FFields; }

    // ---- look
    QString Title() const { return FTitle; }
    void SetTitle(const QString& Value);
    bool Collapsed() const { return FCollapsed; }
    void SetCollapsed(bool Value);
    int FieldTitlesWidth() const { return FFieldTitlesWidth; }
    void SetFieldTitlesWidth(int Value);
    bool HideDeleteBtn() const { return FHideDeleteBtn; }
    void SetHideDeleteBtn(bool Value) { FHideDeleteBtn = Value; }
    // Whether the frame stands free (not stacked in its parent's column):
    // its notes entry (ID 99) then fills the rest of the frame.
    bool AlignNone() const { return FAlignNone; }
    void SetAlignNone(bool Value) { FAlignNone = Value; }
    int Tag = 0;

    // Lays the rows out.
    void UpdateView();
    // The translated caption of the add-field button.
    void LanguageChanged();

    // ---- user actions (the buttons run these; tests call them)
    void RemoveBtnClick(TFFField* Field);
    void AddFieldBTNClick();
    // Tag: position + 1 of the hidden entry, 0 for the new-field entry.
    void FieldMenuItemClick(int Tag);

    TFFOnCustomFieldRequest OnCustomFieldRequest;
    // Whether the add-field menu offers a new field besides the hidden ones.
    bool OfferNewField = true;
    std::function<void(TFFField* Field)> OnHideField;
    // Fired at the end of every layout.
    std::function<void(TFieldFrame& Sender)> OnResize;

    QWidget* TitlePNL = nullptr;
    QLabel* TitleLBL = nullptr;
    QToolButton* CollBTN = nullptr;
    QWidget* ContentPNL = nullptr;
    QWidget* AddFieldPNL = nullptr;
    QToolButton* AddFieldBTN = nullptr;
    QMenu* FieldsPM = nullptr;

    // The remove button of an entry's row (none before its first layout).
    QToolButton* RemoveButtonOf(const TFFField* Field) const;
    // The row height the last layout gave the entry.
    static int RowHeightOf(const TFFField* Field);

private:
    // Lays one row at y; answers its height.
    int LayoutRow(TFFField& Field, int Y);
    // Drops rows of entries that are gone, hidden or without their parent.
    void RemoveStaleRows();
    QLineEdit* NewEdit(const QString& Hint, const QString& Value);
    void RedrawOwner(bool On);

    std::vector<std::unique_ptr<TFFField>> FFields;
    QString FTitle;
    bool FCollapsed = false;
    int FFieldTitlesWidth;
    bool FHideDeleteBtn = false;
    bool FAlignNone = false;
    QVBoxLayout* FRows = nullptr;

    friend class TFFField;
};
