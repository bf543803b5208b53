#include "core/utils/LinkPaths.h"

namespace {

struct TLinkPathsWord {
    int Type;
    const char* Word;
};

// The reading order: the first kind of a word is the one it names.
constexpr TLinkPathsWord LinkPathsWords[] = {
    {itContact, "contacts"}, {itContGroup, "contacts"}, {itNote, "notes"},        {itTask, "tasks"},
    {itToDo, "todos"},       {itMessage, "mails"},      {itPassEntry, "passwords"}, {itPassGroup, "passwords"},
};

} // namespace

QString ItemLinkModuleWord(int ItemType) {
    for (const TLinkPathsWord& w : LinkPathsWords)
        if (w.Type == ItemType) return QString::fromLatin1(w.Word);
    return QString();
}

int ItemLinkTypeOfWord(const QString& Word) {
    for (const TLinkPathsWord& w : LinkPathsWords)
        if (Word == QLatin1String(w.Word)) return w.Type;
    return -1;
}

bool IsFilePath(const QString& Text) {
    if (Text.size() >= 2 && Text[1] == u':') return true;
    if (Text.startsWith(QLatin1String("\\\\"))) return true;
    if (!Text.startsWith(u'/')) return false;
    const qsizetype slash = Text.indexOf(u'/', 1);
    // "/notes/12": a short item link, not a file.
    if (slash > 1 && ItemLinkTypeOfWord(Text.mid(1, slash - 1)) >= 0) return false;
    return true;
}
