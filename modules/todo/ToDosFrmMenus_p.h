#pragma once
// A submenu of the tasks window captioned by a language text, shared by the
// window's command units: its title and tag follow the language (the window
// re-localises parts by their negative tags).

#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"

#include <QAction>
#include <QMenu>

inline QMenu* ToDosFrmTextMenu(QWidget* Owner, const char* Name, int Text) {
    auto* m = new QMenu(Owner);
    m->setObjectName(QString::fromLatin1(Name));
    m->setTitle(GetLangStr(Text));
    SetTag(m, -Text);
    SetTag(m->menuAction(), -Text);
    m->menuAction()->setText(GetLangStr(Text));
    return m;
}
