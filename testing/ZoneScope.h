#pragma once
// Sets TZ for one test and has this thread read it at once; the previous
// zone (or none) is put back at the end of the scope.

#include "core/utils/LocalZone.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vexatest {

class TZoneScope {
public:
    explicit TZoneScope(const char* Zone) {
        if (const char* old = std::getenv("TZ")) FOld = old;
        Set(Zone);
    }
    ~TZoneScope() {
        if (FOld) {
            Set(FOld->c_str());
        } else {
            ::unsetenv("TZ");
            ::tzset();
            RefreshLocalZone();
        }
    }
    TZoneScope(const TZoneScope&) = delete;
    TZoneScope& operator=(const TZoneScope&) = delete;

    static void Set(const char* Zone) {
        ::setenv("TZ", Zone, 1);
        ::tzset();
        RefreshLocalZone();
    }

private:
    std::optional<std::string> FOld;
};

} // namespace vexatest
