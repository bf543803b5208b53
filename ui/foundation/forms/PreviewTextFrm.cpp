/*
 * Shows two texts side by side in read-only memos with a movable divider. PreviewTexts makes the
 * form, fills both memos after unifying the line breaks and blocks until the form is closed; the
 * modal result is ignored, since there is nothing to choose.
 */
#include "ui/foundation/forms/PreviewTextFrm.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/widgets/Edits.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

TPreviewTextForm::TPreviewTextForm(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("PreviewTextForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Memo1 = new TMemo(Splitter1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo2 = new TMemo(Splitter1);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    for (TMemo* memo : {Memo1, Memo2}) {
        memo->setReadOnly(true);
        // A permanent scroll bar keeps the width for text the same for short and long texts.
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    // The memos are already children of the splitter; adding them again moves each to the end and
    // so fixes the order, Memo1 left and Memo2 right.
    Splitter1->addWidget(Memo1);
    Splitter1->addWidget(Memo2);
    // The sizes act as proportions, 233 to 239, once the layout gives the splitter its real width.
    Splitter1->setSizes({ScaleByDPI(233), ScaleByDPI(472 - 233)});
    layout->addWidget(Splitter1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(ScaleByDPI(8), ScaleByDPI(6), ScaleByDPI(8), ScaleByDPI(8));
    bottom->addStretch(1);
    CloseBtn = NewDialogButton(this, QStringLiteral("CloseBtn"), -41, true);
    bottom->addWidget(CloseBtn);
    layout->addLayout(bottom);
    connect(CloseBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    resize(ScaleByDPI(472), ScaleByDPI(326));
    LocalizeComponent(this);
    setWindowTitle(GetLangStr(1207));
}

namespace {
// Item texts break lines with CR LF (or CR alone, from the language file).
QString PreviewPlainLines(QString Text) {
    // The pair goes first: replacing single CRs before it would turn one CR LF into two line
    // breaks.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return Text;
}
} // namespace

void PreviewTexts(const QString& Text1, const QString& Text2) {
    TPreviewTextForm form;
    form.Memo1->setPlainText(PreviewPlainLines(Text1));
    form.Memo2->setPlainText(PreviewPlainLines(Text2));
    form.ShowParentModal();
}
