#include "ui/foundation/forms/CheckListDlg.h"

#include "ui/foundation/Localize.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QHBoxLayout>

TCheckListDialog::TCheckListDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("CheckListDialog"));
    SetTag(this, -232);
    ListCLB = new QListWidget(this);
    ListCLB->setObjectName(QStringLiteral("ListCLB"));
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListCLB);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    resize(300, 320);
}

QStringList SplitStrictCommaText(const QString& Text) {
    QStringList result;
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n) {
        QString field;
        if (Text[i] == u'"') {
            ++i;
            while (i < n) {
                if (Text[i] == u'"') {
                    if (i + 1 < n && Text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += Text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && Text[i] != u',')
                ++i;
            field = Text.mid(start, i - start);
        }
        result.append(field);
        if (i < n && Text[i] == u',') {
            ++i;
            if (i == n) result.append(QString());
        }
    }
    return result;
}

bool ShowCheckListDialog(QWidget* Owner, const QString& Caption, const QString& Items, QString& Checked) {
    TCheckListDialog dialog(Owner);
    LocalizeComponent(&dialog);
    if (!Caption.isEmpty()) dialog.setWindowTitle(Caption);
    QStringList checked = SplitStrictCommaText(Checked);
    for (QString& entry : checked)
        if (entry.startsWith(u' ')) entry.remove(0, 1);
    for (const QString& item : SplitStrictCommaText(Items)) {
        auto* row = new QListWidgetItem(item, dialog.ListCLB);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(checked.contains(item, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
    if (dialog.ShowParentModal() != mrOk) return false;
    QStringList result;
    for (int i = 0; i < dialog.ListCLB->count(); ++i)
        if (dialog.ListCLB->item(i)->checkState() == Qt::Checked) result.append(dialog.ListCLB->item(i)->text());
    Checked = result.join(QStringLiteral(", "));
    return true;
}
