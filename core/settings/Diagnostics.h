#pragma once
// Where the start-up code writes the lines it has to leave somewhere: one
// sink that the log layer replaces when it exists (until then standard
// error). Thread-safe.

#include <QString>
#include <functional>

using TDiagnosticSink = std::function<void(const QString& component, const QString& text)>;

void LogDiagnosticLine(const QString& component, const QString& text);
// Installs a sink (an empty one restores standard error).
void SetDiagnosticSink(TDiagnosticSink sink);
