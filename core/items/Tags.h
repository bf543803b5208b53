#pragma once
// Tags across every tagged kind, worked on in SQL: how often each tag is
// used, the items carrying a tag, renaming or removing a tag everywhere,
// and the database's tag colours and the tags' shortcuts on the settings'
// program-wide lists. The tag colour look-up GetTagColor is declared in
// VexaItem.h. Used on the user-interface thread.

#include <QList>
#include <QString>
#include <utility>

class TDB;

// A tag in use and the number of live items carrying it.
using TTagUsage = QList<std::pair<QString, int>>;

// Every tag in use in the enabled modules (trashed items not counted), in
// the order first met, each with its count; a row counts a tag once.
void GetTagUsage(TDB& DB, TTagUsage& List);
// The identifiers of the live items of the enabled modules carrying Tag,
// joined by ","; the single CR stands for any tag, a blank tag finds nothing.
QString FindItemsByTag(TDB& DB, const QString& Tag);
// Renames OldTag to NewTag in every tagged item, or removes it when NewTag
// is empty. Items the login may not change keep their tags.
void RenameTag(TDB& DB, const QString& OldTag, const QString& NewTag);

void LoadTagColors(TDB& DB);
// Writes the colours of the known tags when they changed; on an error
// nothing stored changes.
void StoreTagColors(TDB& DB);
// NoTagColor removes the tag's colour.
void SetTagColor(TDB& DB, const QString& Tag, int Color);
// 0 when none.
int GetTagShortcut(const QString& Tag);
// Key 0 removes the tag's shortcut.
void SetTagShortcut(const QString& Tag, int Key);
