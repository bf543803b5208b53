#pragma once
// Template variables: the 17 names of the Email and Message groups, written
// "{{Name}}" in subjects and plain text, and the markup helpers of HTML
// bodies (the variable links and their style element "vexa_vars_css").

#include <QString>
#include <QStringList>
#include <functional>

// The names in table order: 7 of the Email group, then 10 of the Message
// group.
const QStringList& TemplateVariableNames();
// The dialog's numbers: 1..7 the Email group, 100..109 the Message group;
// empty for any other number.
QString TemplateVariableName(int Number);
// "{{Name}}".
QString TemplateVariablePlaceholder(const QString& Name);

// Every placeholder whose name is a table name in its exact spelling is
// replaced by Value(name), in one scan: an inserted value is never scanned
// again, so a value holding a placeholder stays as it is.
QString ExpandTemplateVariables(const QString& Text, const std::function<QString(const QString& Name)>& Value);

// Variable links become their text, the style element goes.
QString StripTemplateVariableMarkup(const QString& HTML);
// The content between the opening and the closing body tag; the whole text
// without them.
QString ExtractBodyHTML(const QString& HTML);

// The rule of the variables' style element.
QString TemplateVariablesCSS();
// The style element added to (once) or removed from an HTML text: before
// "</head>", else in front of the text.
QString AddVariablesStyle(const QString& HTML);
QString RemoveVariablesStyle(const QString& HTML);
// A variable link of the name with its value as text.
QString TemplateVariableLink(const QString& Name, const QString& Value);
