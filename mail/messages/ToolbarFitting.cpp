#include "mail/messages/ToolbarFitting.h"

#include <QAction>
#include <QFontMetrics>
#include <QLayout>
#include <QToolBar>
#include <QToolButton>
#include <QVariant>
#include <vector>

namespace {

struct TBarSpacing {
    int Spacing = 0;
    int Margins = 0;
};

TBarSpacing SpacingOf(const QToolBar& Bar) {
    TBarSpacing S;
    if (QLayout* L = Bar.layout()) {
        S.Spacing = L->spacing();
        S.Margins = L->contentsMargins().left() + L->contentsMargins().right();
    }
    return S;
}

} // namespace

int ToolbarItemsWidth(const QToolBar& Bar) {
    int Width = 0;
    int Count = 0;
    for (QAction* A : Bar.actions()) {
        if (!A->isVisible()) continue;
        if (QWidget* W = Bar.widgetForAction(A)) {
            Width += W->sizeHint().width();
            ++Count;
        }
    }
    const TBarSpacing S = SpacingOf(Bar);
    return Width + S.Spacing * qMax(0, Count - 1) + S.Margins;
}

void FitToolbarCaptions(QToolBar& Bar) {
    std::vector<QToolButton*> Buttons;
    for (QAction* A : Bar.actions())
        if (auto* B = qobject_cast<QToolButton*>(Bar.widgetForAction(A)); B && A->isVisible()) Buttons.push_back(B);
    const auto Labelled = [](QToolButton* B) { return B->toolButtonStyle() != Qt::ToolButtonIconOnly; };
    // A button's new style changes the needed width by its own hint only.
    const auto Restyle = [](QToolButton* B, Qt::ToolButtonStyle Style) {
        const int Before = B->sizeHint().width();
        B->setToolButtonStyle(Style);
        return B->sizeHint().width() - Before;
    };
    const int Width = Bar.contentsRect().width();
    int Needed = ToolbarItemsWidth(Bar);
    // Captions go from the right while the items do not fit; a button
    // without an image keeps its caption, so that none is left blank...
    for (auto It = Buttons.rbegin(); Needed > Width && It != Buttons.rend(); ++It)
        if (Labelled(*It) && !(*It)->icon().isNull()) Needed += Restyle(*It, Qt::ToolButtonIconOnly);
    // ...and come back from the left while there is room for them.
    for (QToolButton* B : Buttons) {
        if (Needed >= Width) break;
        if (Labelled(B)) continue;
        QAction* A = B->defaultAction();
        if ((A ? A->property("HelpContext") : B->property("HelpContext")).toInt() < 0) continue;
        if (Needed + B->fontMetrics().horizontalAdvance(B->text()) + 12 > Width) break;
        Needed += Restyle(B, Qt::ToolButtonTextBesideIcon);
    }
}
