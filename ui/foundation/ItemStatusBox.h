#pragma once

class QComboBox;
class TDB;

// Fills the status list of an item's properties dialog: public, private and
// custom, each with its status as data; custom only while the item is custom
// or new items get a custom default. On a server database the users entry
// follows (UsersEntry as data) unless the item is read-only there. The
// list's own signals are held off while it is filled.
void FillItemStatusBox(QComboBox& Box, TDB& DB, bool Custom, bool NetworkReadOnly, int UsersEntry);
