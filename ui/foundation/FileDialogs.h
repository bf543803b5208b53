#pragma once
// The folder picker.

#include <QString>

class QWidget;

// The desktop's folder dialog owned by Owner and titled Caption. It starts
// at Root when given, else at Folder. On OK Folder becomes the chosen path
// with a trailing "/" and the result is true; Cancel leaves Folder and gives
// false. Flags are kept for callers; Qt's dialog takes none of them.
bool BrowseForFolder(QWidget* Owner, const QString& Caption, QString& Folder, int Flags = 0,
                     const QString* Root = nullptr);
