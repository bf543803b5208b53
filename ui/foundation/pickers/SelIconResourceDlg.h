#pragma once
// The small chooser among the several pictures of one icon file, shown when
// an icon is added from a file that holds more than one. The dialog owns
// its 16 x 16 image list; OK needs a chosen picture.

#include "ui/foundation/Forms.h"

class QListWidget;
class QPushButton;
class TImageList;

class TSelIconResourceDialog : public TParentModalForm {
public:
    explicit TSelIconResourceDialog(QWidget* Owner = nullptr);

    // Fills the list from IconList (call after adding the pictures).
    void FormShow();
    // The chosen picture's position in IconList, or -1.
    int SelectedIndex() const;

    TImageList* IconList;
    QListWidget* IconsLV;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* Event) override;
};
