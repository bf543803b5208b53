#pragma once
// The check-list dialog: several of n options, handed in and back as comma
// texts. User-interface thread only.

#include "ui/foundation/Forms.h"

#include <QString>
#include <QStringList>

class QListWidget;
class QPushButton;

class TCheckListDialog : public TParentModalForm {
public:
    explicit TCheckListDialog(QWidget* Owner = nullptr);

    QListWidget* ListCLB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

// A comma text split at commas only: blanks stay part of the entries, a
// field that starts with a double quote runs to the closing quote ("" is a
// quote inside), and a comma at the very end adds an empty entry.
QStringList SplitStrictCommaText(const QString& Text);

// Items and Checked are comma texts; an entry of Checked may start with
// one blank (so ", " joined lists read back) and is matched without regard
// to case. True on OK, and only then is Checked rewritten: the checked items
// in list order joined by ", ".
bool ShowCheckListDialog(QWidget* Owner, const QString& Caption, const QString& Items, QString& Checked);
