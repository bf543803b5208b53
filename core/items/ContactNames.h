#pragma once
// A contact's full name from its name parts and back, aware of names in
// Chinese, Japanese and Korean script (family name first, no blank, or one
// blank when kana occur). The contact card and the AI connector share them.

#include <QString>

QString ComposeContactName(const QString& FirstName, const QString& LastName);
// False (FirstName := FullName) when the name holds no blank.
bool SplitContactName(const QString& FullName, QString& FirstName, QString& LastName);
