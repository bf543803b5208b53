#pragma once
// The language texts by numeric id. The language loader of the settings
// layer installs the loaded file's texts here; every layer looks them up
// through GetLangStr and GetLangStrItem. Until a table is installed every
// id answers empty. The table is swapped whole, so background threads read
// a consistent set while the user interface thread changes the language.

#include <QHash>
#include <QString>
#include <QStringList>

using TLangTexts = QHash<int, QString>;

void SetLangTexts(TLangTexts texts);
void ClearLangTexts();
bool LangTextsLoaded();

// The text of `id` with every "|" turned into a carriage return (CR alone);
// empty when the id is missing.
QString GetLangStr(int id);
// Item `k` (from 0) of the "|"-separated list in text `id`, "|" not replaced;
// empty when the id is missing or the text has fewer than k separators.
QString GetLangStrItem(int id, int k);
// Every item of the "|"-separated list in text `id`; none when it is missing.
QStringList GetLangStrItems(int id);
