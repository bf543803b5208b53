/*
 * Passes the category filter call on to a function registered at run time; as long as none is set,
 * the answer is false and Categories stays untouched.
 */
#include "ui/foundation/pickers/SelectCategories.h"

namespace {
std::function<bool(TDB&, QStringList&)>& SelectCategoriesHook() {
    static std::function<bool(TDB&, QStringList&)> hook;
    return hook;
}
} // namespace

bool SelectCategories(TDB& DB, QStringList& Categories) {
    const auto& hook = SelectCategoriesHook();
    return hook ? hook(DB, Categories) : false;
}

void SetSelectCategoriesHook(std::function<bool(TDB&, QStringList&)> Hook) {
    SelectCategoriesHook() = std::move(Hook);
}
