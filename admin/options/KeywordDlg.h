#pragma once
// The editor of the mail attachment keywords: a one-column list of
// keywords, edited in place and reordered by dragging. It works on the
// caller's list (borrowed, not copied) and rewrites it only on OK.

#include "ui/foundation/Forms.h"

#include <QStringList>

class QListWidget;
class QPushButton;

class TKeywordDialog : public TParentModalForm {
public:
    TKeywordDialog(QWidget* Owner, QStringList& Keywords);

    QListWidget* KeywordSG;
    QPushButton* AddBtn;
    QPushButton* DeleteBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Shows the keywords: one row each, one empty disabled row for none.
    void FormShow();
    void UpdateDeleteBtn();
    void AddBtnClick();
    void DeleteBtnClick();
    void OKBtnClick();

    // The texts of the rows in their order.
    QStringList RowTexts() const;

private:
    QStringList& FKeywords;
    void SetRowText(int Row, const QString& Text);
    // The list is empty only as one row with an empty cell; an emptied
    // first row above other keywords is not an empty list.
    bool ListEmpty() const;
};

// True on OK, with Keywords rewritten; on Cancel it is unchanged.
bool ShowKeywordDialog(QWidget* Owner, QStringList& Keywords);
