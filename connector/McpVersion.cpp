#include "connector/McpVersion.h"

#ifndef VEXA_MCP_PRODUCT_NAME
#define VEXA_MCP_PRODUCT_NAME "Vexa AI Connector"
#define VEXA_MCP_PRODUCT_VERSION "1.0.0"
#define VEXA_MCP_FILE_VERSION 1, 0, 0, 0
#endif

// Kept by the linker ("used", "retain") although nothing refers to it.
__attribute__((section(".vexa_version"), used, retain)) const TMcpVersionRecord McpVersionRecord = {
    {'V', 'E', 'X', 'A', 'V', 'E', 'R', '1'},
    {VEXA_MCP_FILE_VERSION},
    VEXA_MCP_PRODUCT_NAME,
    VEXA_MCP_PRODUCT_VERSION,
};
