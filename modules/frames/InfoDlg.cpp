/*
 * Builds and runs a small modal message box. The constructor lays out a tall version with a bold
 * title, and ShowInfoDialog fills in the texts, lets AddButtons switch to a lower layout with more
 * buttons, centres the result and blocks until it closes. The outcome travels through FResult, not
 * through the modal result.
 */
#include "modules/frames/InfoDlg.h"

#include "core/utils/DesktopServices.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/widgets/TagText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

TInfoDialog::TInfoDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("InfoDialog"));
    setFixedSize(ScaleByDPI(394), ScaleByDPI(191));
    TitleLab = new QLabel(this);
    TitleLab->setObjectName(QStringLiteral("TitleLab"));
    QFont titleFont = TitleLab->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    TitleLab->setFont(titleFont);
    TitleLab->setTextFormat(Qt::PlainText);
    TitleLab->setGeometry(ScaleByDPI(16), ScaleByDPI(12), ScaleByDPI(362), ScaleByDPI(24));
    TextLab = new TTagText(this);
    TextLab->setObjectName(QStringLiteral("TextLab"));
    TextLab->setGeometry(ScaleByDPI(16), ScaleByDPI(44), ScaleByDPI(362), ScaleByDPI(90));
    TextLab->OnURLClick = [](TTagText*, const QString& URL) { OpenLink(URL); };
    CloseBtn = NewDialogButton(this, QStringLiteral("CloseBtn"), -10, true);
    CloseBtn->setGeometry(ScaleByDPI(298), height() - ScaleByDPI(36), ScaleByDPI(80), ScaleByDPI(26));
    connect(CloseBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

// An empty list keeps the constructor's layout. Otherwise the box gets lower, and the title loses
// its bold, larger font to the close button's font.
void TInfoDialog::AddButtons(const QString& Buttons) {
    if (Buttons.isEmpty()) return;
    TextLab->setFont(CloseBtn->font());
    TitleLab->setFont(TextLab->font());
    setFixedSize(width(), ScaleByDPI(150));
    CloseBtn->move(CloseBtn->x(), height() - ScaleByDPI(36));
    // In unscaled units the close button now sits at 150 - 36 = 114, which leaves the text 114 -
    // 44 - 8 = 62 instead of 90.
    TextLab->resize(TextLab->width(), CloseBtn->y() - TextLab->y() - ScaleByDPI(8));
    const QStringList captions = Buttons.split(u'|');
    const QFontMetrics metrics(CloseBtn->font());
    int right = CloseBtn->x() - ScaleByDPI(10);
    QList<QPushButton*> placed;
    // Goes from the last caption to the first because right moves leftwards. With "A|B", B lands
    // beside the close button with number 2, then A with number 1. An empty caption still takes a
    // button and a number.
    for (qsizetype i = captions.size() - 1; i >= 0; --i) {
        auto* button = new QPushButton(captions[i], this);
        button->setObjectName(QStringLiteral("ExtraBtn%1").arg(i + 1));
        button->setAutoDefault(false);
        const int w = metrics.horizontalAdvance(captions[i]) + ScaleByDPI(20);
        button->setGeometry(right - w, CloseBtn->y(), w, CloseBtn->height());
        right -= w + ScaleByDPI(10);
        const int tag = int(i) + 1;
        connect(button, &QPushButton::clicked, this, [this, tag] {
            FResult = tag;
            done(mrOk);
        });
        placed.prepend(button);
    }
    FButtons = placed;
}

int ShowInfoDialog(const QString& Caption, const QString& Title, const QString& Text, const QString& Buttons,
                   const QString& CloseCaption) {
    TInfoDialog dialog(nullptr);
    LocalizeComponent(&dialog);
    dialog.setWindowTitle(Caption);
    dialog.TitleLab->setText(Title);
    dialog.TextLab->SetCaption(Text);
    if (!CloseCaption.isEmpty()) dialog.CloseBtn->setText(CloseCaption);
    dialog.AddButtons(Buttons);
    // Centred only now, because AddButtons may have changed the height.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    }
    dialog.ShowParentModal(true);
    return dialog.FResult;
}
