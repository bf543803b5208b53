#pragma once
// The list of saved global search queries, to load one or delete some.

#include "ui/foundation/Forms.h"

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class TTemplateList;

class TLoadQueryDialog : public TParentModalForm {
public:
    explicit TLoadQueryDialog(QWidget* Owner);
    ~TLoadQueryDialog() override;

    QLabel* Label1;
    QComboBox* NameCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* DeleteBtn;

    std::unique_ptr<TTemplateList> FTempList;

    void FormCreate();
    void FormDestroy();
    void DeleteBtnClick();
    void UpdateButtons();
    // The chosen query's id; -1 without one.
    qint32 SelectedID() const;
};

// The chosen query's id, or -1 when the dialog was cancelled or closed.
qint32 ShowLoadQueryDialog(QWidget* Owner);
