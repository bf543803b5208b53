#pragma once
// Password entries brought in from other password managers: the XML export
// of KeePass (KeePass 2 "KeePassFile" and KeePass 1 "pwlist") and the HTML
// printout of RoboForm. Each import keeps its entries and groups in lists of
// its own and stores them in one write transaction 1 of the connection it is
// given: a fault stores nothing and goes to the caller.

#include <QString>
#include <QtGlobal>

class TDB;

// The number of entries imported. A file that cannot be read or XML that
// cannot be parsed (a document type declaration is refused: nothing of one
// is processed, no outside entity is ever read) raises before anything is
// stored; another root element imports nothing.
int ImportKeePassXML(TDB& DB, const QString& FileName);
// The entries of the printout; when the group idGroup exists they become
// its members. The number of entries imported.
int ImportRoboformHTML(TDB& DB, const QString& FileName, qint64 idGroup);

// Whether a RoboForm field caption names the user name, or the password.
bool IsUserColumn(const QString& Caption);
bool IsPasswordColumn(const QString& Caption);

