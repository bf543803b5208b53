/*
 * Maps an interface's type to a bare pointer in one function-local map, created at first use.
 */
#include "ui/shell/ShellInterfaces.h"

#include <unordered_map>

namespace {

std::unordered_map<std::type_index, void*>& ShellInterfaceMap() {
    static std::unordered_map<std::type_index, void*> Map;
    return Map;
}

} // namespace

namespace ShellInterfaces {

void Register(std::type_index Interface, void* Implementation) {
    // Registering null erases the entry, so a null from Find always means none is registered.
    if (Implementation) ShellInterfaceMap()[Interface] = Implementation;
    else ShellInterfaceMap().erase(Interface);
}

void Unregister(std::type_index Interface, void* Implementation) {
    auto& map = ShellInterfaceMap();
    const auto it = map.find(Interface);
    if (it != map.end() && it->second == Implementation) map.erase(it);
}

// The caller must cast back to exactly the type it registered, as the header's templates do.
void* Find(std::type_index Interface) {
    const auto& map = ShellInterfaceMap();
    const auto it = map.find(Interface);
    return it == map.end() ? nullptr : it->second;
}

} // namespace ShellInterfaces
