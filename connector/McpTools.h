#pragma once
// The fixed catalogue of the tools VexaPro offers, with the schema every
// call is checked against before it leaves the connector.

#include "connector/McpJson.h"

#include <string>

struct TMcpConfig;

enum TMcpAnnotations { akReadOnly, akAdditiveWrite, akIdempotentWrite, akCloseProgram };
enum TMcpParamKind { pkText, pkDate, pkId, pkChoice, pkBoolean, pkInteger };

struct TMcpToolDef {
    const char16_t* Name;
    const char16_t* Title;
    TMcpAnnotations Annotations;
    bool HasSchema;
    int FirstParam;
    int ParamCount;
    const char16_t* Description;
};

struct TMcpParamDef {
    const char16_t* Name;
    TMcpParamKind Kind;
    bool Required;
    const char16_t* Options;
    int Minimum;
    int Maximum;
    const char16_t* Description;
};

extern const TMcpToolDef McpTools[15];
extern const TMcpParamDef McpParams[55];

TMcpJsonPtr ToolsListResult();
int FindTool(const std::u16string& Name);
// An immediate result (the call is answered at once), or nothing with the
// parameters the call forwards in Params.
TMcpJsonPtr PrepareToolCall(const std::u16string& Name, const TMcpJson* Arguments, const TMcpConfig& Config,
                            TMcpJsonPtr& Params);
bool ValidateArguments(const TMcpToolDef& Tool, const TMcpJson* Arguments, TMcpJsonPtr& Params,
                       std::u16string& Message);
TMcpJsonPtr ToolResult(const std::u16string& Text, bool IsError);
std::u16string JsonTypeName(const TMcpJson* Value);
