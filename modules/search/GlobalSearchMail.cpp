/*
 * Holds the one installed mail implementation; installing another destroys the previous one, and
 * pointers to it then dangle.
 */
#include "modules/search/GlobalSearchMail.h"

namespace {
std::unique_ptr<TGlobalSearchMail>& Installed() {
    static std::unique_ptr<TGlobalSearchMail> Mail;
    return Mail;
}
} // namespace

TGlobalSearchMail* GlobalSearchMail() {
    return Installed().get();
}

void SetGlobalSearchMail(std::unique_ptr<TGlobalSearchMail> Mail) {
    Installed() = std::move(Mail);
}
