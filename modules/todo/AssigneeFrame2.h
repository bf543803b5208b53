#pragma once
// The contacts a to-do is assigned to, as a wrapping row of chips behind an
// add chip: add through the contact picker, open a contact, remove one. The
// to-do editor stores at its own OK; the tasks window stores at once.

#include <QFrame>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMouseEvent;
class TContactList;
class TDB;
class TToDo;

class TAssigneeFrame2 : public QFrame {
public:
    explicit TAssigneeFrame2(QWidget* Parent = nullptr);
    ~TAssigneeFrame2() override;

    // Shows ToDo's assignees (none for null); StoreInDB stores each change.
    void Load(TToDo* ToDo, bool StoreInDB);
    void Done();
    void LanguageChanged();
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    void UpdateLayout();
    void ArrangeChips();

    // The picker, then the new assignees; hosts bind their assign button here.
    void AddBtnClick();
    // Sender is DeleteMI (the chip the menu was opened for) or a remove button.
    void DeleteExecute(QObject* Sender);
    void OpenMIClick();

    // Raised after each real change of the assignees.
    std::function<void()> FOnDataChange;

    // The contact picker: caption, identifiers as a comma list (in: ticked,
    // out: the complete new selection), offer collected addresses, mail mode.
    // InstallToDoHooks fills it with the contacts module's picker; while
    // empty the add does nothing.
    using TSelectContacts = std::function<bool(TDB& DB, const QString& Caption, QString& IDs,
                                               bool OfferCollected, bool MailMode)>;
    static TSelectContacts& SelectContactsHook();
    // Opens a contact in its editor (the main window's by default).
    static std::function<void(qint64 idContact)>& OpenContactHook();

    TContactList* Assignee() const { return FAssignee.get(); }
    TToDo* ToDo() const { return FToDo; }
    bool StoreInDB() const { return FStoreInDB; }
    bool MenuPopped() const { return FMenuPopped; }
    // The assignee chips, in order (the add chip not counted).
    int ChipCount() const;
    QWidget* Chip(int Index) const;
    // A chip's remove button; null when read-only.
    QWidget* ChipRemoveButton(int Index) const;

    QWidget* Shape1 = nullptr;
    QWidget* AssigneePan = nullptr;
    QWidget* AddBtn = nullptr;
    QWidget* AddIMG = nullptr;
    QLabel* AddLBL = nullptr;
    QMenu* AssigneePM = nullptr;
    QAction* OpenMI = nullptr;
    QAction* AddMI = nullptr;
    QAction* DeleteMI = nullptr;

    // Pointer handlers of the chips (public for the hosts' tests).
    void ChipMouseDown(QWidget* Sender, const QPoint& GlobalPos, Qt::MouseButton Button);
    void ChipDblClick(QWidget* Sender);
    void PanelMouseEnter(QWidget* Sender);
    void PanelMouseLeave(QWidget* Sender);

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Prepare();
    // The chip of a chip, its glyph or its label.
    QWidget* ChipOf(QWidget* Sender) const;
    void SetChipColor(QWidget* Chip, bool Hover);
    void Changed();

    std::unique_ptr<TContactList> FAssignee;
    TToDo* FToDo = nullptr;
    bool FReadOnly = false;
    bool FStoreInDB = false;
    bool FMenuPopped = false;
    QWidget* FMenuChip = nullptr;
};
