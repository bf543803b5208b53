/*
 * Turns a search history into menu entries and applies a chosen one. Entries carry positions in
 * the list as it stood when the menu was filled, and a choice reorders that list, so the menu has
 * to be filled again before the next choice.
 */
#include "ui/foundation/RecentSearches.h"

#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

void FillRecentSearchMenu(QMenu* Menu, const QStringList& Recent, std::function<void(int Position)> OnChoose) {
    Menu->clear();
    if (Recent.isEmpty()) {
        Menu->addAction(GetLangStr(899))->setEnabled(false);
        return;
    }
    const int shown = std::min<int>(int(Recent.size()), RecentSearchesShown);
    for (int i = 0; i < shown; ++i) {
        // A menu caption would take "&" as the mark of a shortcut letter.
        QAction* entry = Menu->addAction(QString(Recent[i]).replace(u'&', QStringLiteral("&&")));
        SetTag(entry, i);
        // The handler holds its own copy of OnChoose, as it runs after this call has returned.
        QObject::connect(entry, &QAction::triggered, Menu, [OnChoose, i] { OnChoose(i); });
    }
}

bool ChooseRecentSearch(TUIValue<QStringList>& History, int Position, TMySearchEdit& Box) {
    QStringList recent = History.Get();
    // A history of three takes 0 to 2; a position left over from a longer list is refused here.
    if (Position < 0 || Position >= recent.size()) return false;
    const QString text = recent[Position];
    Box.setText(text);
    MoveToTop(recent, text);
    History = recent;
    Box.SetListItems(recent);
    return true;
}
