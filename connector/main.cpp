/*
 * Runs the connector and turns any exception that escapes it into a logged fatal error and exit
 * status 1.
 */
#include "connector/McpHandOver.h"
#include "connector/McpStartup.h"

#include <exception>

int main(int argc, char** argv) {
    SetCommandLine(argc, argv);
    try {
        return RunConnector();
    } catch (const std::exception& e) {
        LogLine(u"fatal error: " + ExceptionClassName(e));
    } catch (...) {
        LogLine(u"fatal error: " + ExceptionClassNameOfCurrent());
    }
    return 1;
}
