#pragma once
// A group of choices with pictograms, as the rich-text dialogs show them.
// No choice (-1) is a state of its own: several differing values that are to
// be left as they are. OnClick follows the user's choice only.

#include <QGroupBox>
#include <QIcon>
#include <QStringList>

#include <functional>
#include <vector>

class QButtonGroup;
class QRadioButton;
class QGridLayout;

class TRVOfficeRadioGroup : public QGroupBox {
public:
    explicit TRVOfficeRadioGroup(QWidget* Parent = nullptr);

    // The items' captions; their count makes the buttons. The choice is kept
    // when it still exists.
    void SetItems(const QStringList& Items);
    QStringList Items() const;
    int Count() const { return int(FButtons.size()); }
    // The pictogram of an item.
    void SetItemImage(int Index, const QIcon& Image);
    void SetColumns(int Columns);
    int Columns() const { return FColumns; }

    int ItemIndex() const;
    void SetItemIndex(int Index);   // -1: no choice
    QRadioButton* Button(int Index) const;

    std::function<void()> OnClick;

private:
    void Arrange();

    QButtonGroup* FGroup;
    QGridLayout* FLayout;
    std::vector<QRadioButton*> FButtons;
    int FColumns = 1;
};
