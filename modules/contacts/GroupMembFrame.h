#pragma once
// TGroupMembFrame: the members of one contact group as a list of names with
// the commands to choose them in the contact picker, to make a new contact
// as a member, to open one and to remove the selected ones. Changes go into
// the group object; the frame stores the group itself only when loaded with
// StoreInDB. Members the frame cannot list (in the trash, collected
// addresses, rows the login may not see) stay members whatever the user
// chooses or removes here. The owner calls Done before it goes.

#include <QFrame>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QListWidget;
class QToolButton;
class TContact;
class TContactGroup;
class TContactView;
class TDB;

class TGroupMembFrame : public QFrame {
public:
    explicit TGroupMembFrame(QWidget* Parent = nullptr);
    ~TGroupMembFrame() override;

    TContactGroup* FGroup = nullptr;
    bool FReadOnly = false;
    bool FStoreInDB = false;
    std::unique_ptr<TContactView> FView;
    std::function<void()> FOnDataChange;
    int FHintIndex = -1;
    QString FHintText;

    QToolButton *SelectBtn = nullptr, *AddBtn = nullptr, *EditBtn = nullptr, *RemoveBtn = nullptr;
    QListWidget* ContactsLB = nullptr;

    void Load(TContactGroup* Group, bool StoreInDB);
    void Done();
    void LanguageChanged();
    void SetReadOnly(bool Value);

    void Fill();
    void UpdateButtons();
    void UpdateTabCaption();
    void SelectBtnClick();
    void AddBtnClick();
    void EditBtnClick();
    void RemoveBtnClick();
    // The contact of a list entry; null for none.
    TContact* ContactAt(int Row) const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void MemberChanged();
    void ListMouseMove(const QPoint& Pos);
};
