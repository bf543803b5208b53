#pragma once
// What links an item to others, and the upkeep after its name changed: the
// visible text of every link to it in other items' rich texts is rewritten
// to the new name (the HTML texts of events, to-dos, notes, contacts,
// groups and password entries, the RTF of note pages).

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

class TVexaItem;

// One related item: Relation 0 links to the item in its text (or is a to-do
// the contact is assigned to), 1 is linked to by the item, 2 links to the
// item outside its text.
struct TItemReference {
    qint64 ID = 0;
    int Relation = 0;
};
std::vector<TItemReference> GetItemReferences(TVexaItem& Item, bool BackTextOnly);

// The names a rename rewrites. Link is the renamed item's full link. For a
// renamed note page both names are the link names of the page: the note's
// title, " (", the page name and ")"; Page is then true.
struct TBackLinkRename {
    QString Link;
    QString OrigName;
    QString NewName;
    bool Page = false;
};
// The anchors to Link in HTML whose visible text (CR LF ignored) is the old
// name, or for a link below the item begins with the old name and " (",
// get the new name; true when any did.
bool RewriteBackLinksHTML(QString& HTML, const TBackLinkRename& Rename);
// The same over the HYPERLINK fields of a note page's RTF.
bool RewriteBackLinksRTF(QByteArray& RTF, const TBackLinkRename& Rename);

// Rewrites the links to the item in every item that links to it, each
// stored in a write transaction of its own.
void UpdateItemBackLinks(TVexaItem& Item, const QString& OrigSubject);
