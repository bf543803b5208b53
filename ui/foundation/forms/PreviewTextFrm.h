#pragma once
// Both sides of a synchronisation pair next to each other, read-only, for
// the user to compare before deciding. Shown by PreviewTexts.

#include "ui/foundation/Forms.h"

class QPushButton;
class QSplitter;
class TMemo;

class TPreviewTextForm : public TParentModalForm {
public:
    explicit TPreviewTextForm(QWidget* Owner = nullptr);

    TMemo* Memo1;
    QSplitter* Splitter1;
    TMemo* Memo2;
    QPushButton* CloseBtn;
};

// Modal over the application; returns when the user closes it.
void PreviewTexts(const QString& Text1, const QString& Text2);
