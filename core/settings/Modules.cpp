/*
 * Answers questions about modules from atomic tables indexed by module number, and turns three of
 * those tables into short settings texts and back. An item type is first mapped to its module,
 * with -1 meaning none, and the switches are then read at that index. The navigation order is kept
 * twice, as a list and as its inverse, so whatever changes one must change the other.
 */
#include "core/settings/Modules.h"

#include "core/settings/Diagnostics.h"
#include "core/utils/LangText.h"

#include <QStringList>

std::array<std::atomic<bool>, ModuleCount> ModuleEnabled{true, true, true, true, true, true, true, true};
std::array<std::atomic<int>, ModuleCount> ModuleOrder{0, 5, 1, 2, 3, 4, 6, 7};
// Must match the line above: module 5 stands at position 1 there, so entry 5 is 1 here.
std::array<std::atomic<int>, ModuleCount> ModulePosition{0, 2, 3, 4, 5, 1, 6, 7};
std::array<std::atomic<bool>, ModuleCount> HidePrivateInModule{};

namespace {

struct TModuleInfo {
    const char* Name;
    int Caption;
};

// Rows stand in the order of the module indices; a row out of place would give a module another's
// name and caption.
constexpr std::array<TModuleInfo, ModuleCount> Modules{{
    {"Today", 803},
    {"Calendar", 121},
    {"ToDo", 122},
    {"Notes", 123},
    {"Contacts", 124},
    {"Mail", 127},
    {"Passwords", 128},
    {"Trash", 126},
}};


bool ValidIndex(int index) {
    return index >= 0 && index < ModuleCount;
}

// Modules whose private items can be hidden by the user's choice.
bool CountsForPrivate(int index) {
    return index != miMail && index != miTrash;
}

} // namespace

QString ModuleName(int index) {
    return ValidIndex(index) ? QString::fromLatin1(Modules[index].Name) : QString();
}

int ModuleCaptionText(int index) {
    return ValidIndex(index) ? Modules[index].Caption : 0;
}

QString ModuleCaption(int index) {
    return ValidIndex(index) ? GetLangStr(Modules[index].Caption) : QString();
}

int ItemTypeModule(TItemType itemType) {
    // The kind table of the identifiers holds the module of each kind.
    return IsItemTypeNumber(int(itemType)) ? ItemTypeInfo(itemType).Module : -1;
}

bool IsModuleEnabled(TItemType itemType) {
    const int module = ItemTypeModule(itemType);
    // The test for a negative module has to come first, since -1 would index before the table.
    return module < 0 || ModuleEnabled[module];
}

bool IsActionModuleEnabled(int tag) {
    // Tag 8448 is 0x2100, so bits becomes 0x21 and it is enough that module 0 or module 5 is on.
    const unsigned bits = unsigned(tag) >> 8;
    if (bits == 0) return true;
    for (int i = 0; i < ModuleCount; ++i)
        if ((bits & (1u << i)) && ModuleEnabled[i]) return true;
    return false;
}

bool HidePrivateItems(TItemType itemType) {
    const int module = ItemTypeModule(itemType);
    return module >= 0 && HidePrivateInModule[module];
}

bool NoModuleHidesPrivate() {
    for (int i = 0; i < ModuleCount; ++i)
        if (CountsForPrivate(i) && HidePrivateInModule[i]) return false;
    return true;
}

bool AllModulesHidePrivate() {
    for (int i = 0; i < ModuleCount; ++i)
        if (CountsForPrivate(i) && !HidePrivateInModule[i]) return false;
    return true;
}

void DecodeDisabledModules(const QString& text) {
    // The text is searched for each name, so separators and order do not matter, and an empty text
    // switches every module on.
    for (int i = 0; i < ModuleCount; ++i)
        ModuleEnabled[i] = !text.contains(ModuleName(i), Qt::CaseSensitive);
}

QString EncodeDisabledModules() {
    QStringList names;
    for (int i = 0; i < ModuleCount; ++i)
        if (!ModuleEnabled[i]) names << ModuleName(i);
    return names.join(u',');
}

void DecodeModulesOrder(const QString& text) {
    std::array<int, ModuleCount> order{};
    unsigned seen = 0;
    bool valid = text.size() == ModuleCount;
    for (int p = 0; valid && p < ModuleCount; ++p) {
        const int digit = text[p].unicode() - u'0';
        // The range test guards the shift. A digit met twice fails as well, so eight accepted
        // digits must be a permutation; "00123456" stops at its second 0.
        valid = digit >= 0 && digit < ModuleCount && !(seen & (1u << digit));
        if (!valid) break;
        seen |= 1u << digit;
        order[p] = digit;
    }
    if (!valid) {
        if (text != QLatin1String(DefaultModulesOrder))
            LogDiagnosticLine(QStringLiteral("Settings"),
                              QStringLiteral("[Options] ModulesOrder \"%1\" is not an order of the eight "
                                             "modules; the default order is used")
                                  .arg(text));
        const QString fallback = QString::fromLatin1(DefaultModulesOrder);
        for (int p = 0; p < ModuleCount; ++p)
            order[p] = fallback[p].unicode() - u'0';
    }
    // The shared tables are touched only after the whole text was judged. For "05123467" position
    // 1 holds 5, hence ModulePosition[5] becomes 1.
    for (int p = 0; p < ModuleCount; ++p) {
        ModuleOrder[p] = order[p];
        ModulePosition[order[p]] = p;
    }
}

QString EncodeModulesOrder() {
    QString text;
    for (int p = 0; p < ModuleCount; ++p)
        text += QString::number(ModuleOrder[p].load());
    return text;
}

void DecodeHidePrivate(const QString& indexSet) {
    for (int i = 0; i < ModuleCount; ++i)
        HidePrivateInModule[i] = indexSet.contains(QChar(u'0' + i));
}

QString EncodeHidePrivate() {
    QString text;
    for (int i = 0; i < ModuleCount; ++i)
        if (HidePrivateInModule[i]) text += QChar(u'0' + i);
    return text;
}
