// A sign-in with no registration of its service (a fresh install) fails
// before any browser opens and names the setting to fill and its file.
#include "core/platform/VexaError.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/LangText.h"
#include "mail/transfer/MailOAuth.h"
#include "mail/transfer/auth/OAuthSignIn.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Blanks one client ID setting at a time, calls the function that builds that service's sign-in
// address, and checks the text of the EVexaError it throws. A table pairs each setting with its
// key name and a lambda, so one loop covers five calls over four settings. The language texts and
// IniFileName are shared beyond the test, so it puts in its own values first, then restores the
// file name and clears the texts at the end.
TEST(SignInRegistration, aMissingRegistrationNamesItsKeySectionAndSettingsFile) {
    SetLangTexts({{4282, QStringLiteral("No registration.")}, {4283, QStringLiteral("Fill %s in [%s] of %s.")}});
    const QString savedIni = IniFileName;
    IniFileName = QStringLiteral("/home/ann/.config/VexaPlanner/Vexa.ini");
    struct Case {
        TTextSetting* Setting;
        QString Key;
        std::function<void()> SignIn;
    };
    QString verifier;
    const Case cases[] = {
        {&Settings::CloudApps::MicrosoftClientID, QStringLiteral("MicrosoftClientID"),
         [] { MSMailAuthURL(QStringLiteral("ann@example.org")); }},
        {&Settings::CloudApps::MicrosoftClientID, QStringLiteral("MicrosoftClientID"),
         [] { MSAuthURL(true, true, false, false, false); }},
        {&Settings::CloudApps::GoogleClientID, QStringLiteral("GoogleClientID"),
         [] { GoogleMailAuthURL(QStringLiteral("ann@example.org"), QStringLiteral("http://127.0.0.1:1")); }},
        {&Settings::CloudApps::YandexClientID, QStringLiteral("YandexClientID"),
         [] { YandexAuthURL(QStringLiteral("ann@example.org")); }},
        {&Settings::CloudApps::YahooClientID, QStringLiteral("YahooClientID"),
         [&verifier] { YahooAuthURL(QStringLiteral("ann@example.org"), verifier); }},
    };
    for (const Case& c : cases) {
        const QString saved = c.Setting->Get();
        c.Setting->Set(QString());
        // Stays empty if SignIn returns without throwing, so the startsWith check below then
        // fails.
        QString message;
        try {
            c.SignIn();
        } catch (const EVexaError& e) {
            message = e.Message();
        }
        // Put back before the next row, so one client ID at a time is blank; two rows share the
        // Microsoft one.
        c.Setting->Set(saved);
        const std::string where = c.Key.toStdString();
        EXPECT_TRUE(message.startsWith(QStringLiteral("No registration."))) << where << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Fill %1 in [").arg(c.Key))) << where << ": " << message.toStdString();
        // On Windows this turns the slashes of the path into backslashes, elsewhere it changes
        // nothing; the message must show the path in that form.
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(IniFileName))) << where;
    }
    IniFileName = savedIni;
    ClearLangTexts();
}

} // namespace
