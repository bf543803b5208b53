#pragma once
// The list-choice dialog: one of several options in a radio group, with an
// optional prompt above it. The attach-files choice of the attachment
// panels (caption text 2322) remembers its answer in [Options]
// AddAttachmentByDefault. User-interface thread only.

#include "ui/foundation/Forms.h"

#include <QString>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TRBDialog : public TParentModalForm {
public:
    explicit TRBDialog(QWidget* Owner = nullptr);

    // The radio group's options, one per line, and the checked one (-1:
    // none).
    void SetItems(const QStringList& Items);
    int ItemIndex() const;
    void SetItemIndex(int Index);
    QStringList Items() const;

    QGroupBox* RadioGroup1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QLabel* Label1;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QButtonGroup* FButtons;
    std::vector<QRadioButton*> FRadios;
};

// True when OK was pressed; only then is ItemIndex written. Items holds one
// option per line (a text with line breaks, or a list).
bool ExecuteRadioDialog(QWidget* Owner, const QString& Caption, const QString& Prompt, const QString& GroupCaption,
                        const QStringList& Items, int& ItemIndex);
bool ExecuteRadioDialog(QWidget* Owner, const QString& Caption, const QStringList& Items, int& ItemIndex);
