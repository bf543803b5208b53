/*
 * Builds named, parented Qt controls with captions from the language tables, and holds the
 * fallback names and the login marker that tell the dialogs how a server signs in.
 */
#pragma once
// Small helpers the account editor and its server and identity dialogs
// share to build their controls.

#include "core/utils/LangText.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

namespace SetupDialogs {

// Stored in place of a real login; comparing with it is how the dialogs detect an OAuth server.
inline const QString OAuthLogin = QStringLiteral("XOAUTH2");

// The language text, or the English wording when no table holds it.
inline QString TextOr(int ID, const char* Fallback) {
    const QString text = GetLangStr(ID);
    return text.isEmpty() ? QString::fromUtf8(Fallback) : text;
}

// An index past the end of Fallback gives an empty string, since value() checks the range.
inline QString ItemOr(int ID, int Index, const QStringList& Fallback) {
    const QString text = GetLangStrItem(ID, Index);
    return text.isEmpty() ? Fallback.value(Index) : text;
}

inline QStringList SecurityNames() {
    return {QStringLiteral("None"), QStringLiteral("STARTTLS"), QStringLiteral("SSL/TLS")};
}

inline QStringList MethodNames() {
    return {QStringLiteral("None"), QStringLiteral("Password"), QStringLiteral("OAuth")};
}

// Returns the widget with its own type, so creation and naming fit in one expression.
template <class T> T* Named(T* Widget, const char* Name) {
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

inline QLineEdit* NewEdit(const char* Name, QWidget* Owner, bool Masked = false) {
    auto* e = Named(new QLineEdit(Owner), Name);
    if (Masked) e->setEchoMode(QLineEdit::Password);
    return e;
}

// Without this, a focused button in a dialog would take over Enter from the default button.
inline QPushButton* NewButton(const char* Name, int TextID, const char* Fallback, QWidget* Owner) {
    auto* b = Named(new QPushButton(TextOr(TextID, Fallback), Owner), Name);
    b->setAutoDefault(false);
    return b;
}

inline QCheckBox* NewCheck(const char* Name, int TextID, const char* Fallback, QWidget* Owner) {
    return Named(new QCheckBox(TextOr(TextID, Fallback), Owner), Name);
}

} // namespace SetupDialogs
