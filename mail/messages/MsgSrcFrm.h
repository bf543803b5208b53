#pragma once
// TMessageSourceForm: the raw text of a message in a window modal to the
// window that asked for it. Its placement ("MsgSrc" bounds and the
// maximised flag) is kept for the run and in the settings; edits in the
// text are dropped on close. Created and freed by ShowMessageSource.

#include "ui/foundation/Forms.h"

class QPlainTextEdit;

class TMessageSourceForm : public TParentModalForm {
public:
    explicit TMessageSourceForm(QWidget* Owner);
    ~TMessageSourceForm() override;

    QPlainTextEdit* Memo1;

    void FormShow();
    void FormDestroy();

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    bool FDestroyed = false;
};

// Shows Text in a new source window modal to Owner and frees it once closed.
void ShowMessageSource(QWidget* Owner, const QString& Text);
