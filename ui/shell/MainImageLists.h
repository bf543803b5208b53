#pragma once
// The main window's shared image lists besides the check boxes: the table
// glyphs of items (kinds, priorities, access, attachments, reminders, stars,
// flags), the note icons, the button images, the sort glyphs, the tree
// expand arrows, the wizard step arrow and the small export icons. Simple
// glyphs are drawn here; the other pictures come from the icon theme by
// their freedesktop names (ProgramIcon), a drawn placeholder where the theme
// lacks one. An index with a known meaning always holds a picture; an index
// without one holds a transparent image, so that the later ones keep their
// places.

#include <QList>

class QObject;
class TImageList;

enum class TMainImageList;

// Makes the lists as children of Owner, each named after its list
// ("TableIL", "ButtonsIL" ...), so that Owner->findChild finds them too.
void BuildMainImageLists(QObject* Owner);
// Hands Owner's lists to MainImageList; Release takes back the ones that
// still point at Owner's lists.
void RegisterMainImageLists(QObject* Owner);
void ReleaseMainImageLists(QObject* Owner);

// The indices of List that hold a picture (and not a transparent filler).
QList<int> MainImageListPictures(TMainImageList List);
