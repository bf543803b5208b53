// Spelling in the composer: the live test of the plain-text editor's words,
// the dictionary menu and its choices, the spelling settings. The spell
// checker itself (dictionaries, live marks) is the editor module's.
#include "mail/messages/MsgEditFrm.h"

#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Settings.h"
#include "core/utils/LangText.h"
#include "core/utils/LanguageNames.h"
#include "core/utils/Status.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/URLDetection.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/WebBrowser.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "ui/foundation/MainServices.h"

#include <QAction>
#include <QMenu>
#include "ui/foundation/richtext/RichViewEdit.h"

// Backs the composer's spelling commands with one shared spell checker and two stored settings:
// which modules check spelling, and which dictionaries are off. Plain text is tested word by word,
// while the HTML editor gets live marks from a checker object created on first need and kept in
// FREHunSpell. Handlers that change dictionaries or settings stop live marking first and restart
// it afterwards, and the restart reads the setting again.
bool TMessageEditForm::ComposerLiveSpelling() {
    // Only this one bit counts: a stored 0x81 gives true, 0x7F gives false.
    return (Settings::Options::SpellCheckModules.Get() & 0x80) != 0;
}

// True means misspelled. The tests run left to right, so the spell checker isn't asked when live
// spelling is off or the word is too short.
bool TMessageEditForm::TextEdSpellingCheck(const QString& Word) {
    // One letter is never a misspelling.
    return ComposerLiveSpelling() && Word.size() > 1 && !GetSpell().Spell(Word);
}

void TMessageEditForm::RestartLiveSpelling() {
    if (!ComposerLiveSpelling() || FTextMode) return;
    TWebBrowser* Ed = GetHTMLEd();
    if (!Ed) return;
    if (!FREHunSpell) FREHunSpell = std::make_unique<TREHunSpell>();
    // The control is set on every restart, before marking is switched on, so the kept checker
    // works on the editor in use now.
    FREHunSpell->SetControl(Ed);
    FREHunSpell->SetLiveSpelling(true);
}

void TMessageEditForm::StopLiveSpelling() {
    if (FREHunSpell) FREHunSpell->SetLiveSpelling(false);
}

void TMessageEditForm::SpellCheckSMIPopup(QMenu& Menu) {
    Menu.clear();
    TDictionaries& D = GetSpell().Dictionaries();
    const QStringList Off = DecodeCommaText(Settings::Options::SpellNotActiveDict.Get());
    bool All = true;
    for (int i = 0; i < D.Count(); ++i) {
        TDictionary* Dict = D.Get(i);
        if (!Dict) continue;
        QAction* A = Menu.addAction(LanguageCodeToName(Dict->Language()));
        A->setCheckable(true);
        // The tick shows unless the dictionary is both inactive and listed as off; an inactive one
        // missing from the list still shows ticked.
        A->setChecked(Dict->Active() || !Off.contains(Dict->Language()));
        All = All && A->isChecked();
        const QString Caption = A->text();
        connect(A, &QAction::triggered, this, [this, Caption] { DictMIClick(Caption); });
    }
    QAction* AllActive = Menu.addAction(GetLangStr(737));
    AllActive->setCheckable(true);
    AllActive->setChecked(All);
    // Clickable only while some dictionary is unticked. With no dictionaries at all, All stays
    // true and the entry is ticked and disabled.
    AllActive->setEnabled(!All);
    connect(AllActive, &QAction::triggered, this, [this] { AllActiveDictMIClick(); });
    Menu.addSeparator();
    QAction* Sett = Menu.addAction(GetLangStr(47));
    connect(Sett, &QAction::triggered, this, [this] { SpellSettMIClick(); });
}

namespace {
// The status window while dictionaries load; closed whatever happens.
struct TDictionaryStatus {
    TDictionaryStatus() { ShowStatus(QString(), GetLangStr(6664), false); }
    ~TDictionaryStatus() { HideStatus(); }
};
} // namespace

void TMessageEditForm::DictMIClick(const QString& Caption) {
    TDictionaryStatus Status;
    StopLiveSpelling();
    // Restarts live marking on every way out, exceptions included. Declared after Status, it is
    // destroyed first, so the status window stays up until the restart is done.
    struct TBack {
        TMessageEditForm* F;
        ~TBack() { F->RestartLiveSpelling(); }
    } Back{this};
    TDictionaries& D = GetSpell().Dictionaries();
    QStringList Off = DecodeCommaText(Settings::Options::SpellNotActiveDict.Get());
    for (int i = 0; i < D.Count(); ++i) {
        TDictionary* Dict = D.Get(i);
        // The menu passes the shown name, not the code, so dictionaries whose codes give the same
        // name are switched together.
        if (!Dict || LanguageCodeToName(Dict->Language()) != Caption) continue;
        const bool On = !Dict->Active();
        Dict->SetActive(On);
        // Removing before adding keeps a language in the list at most once, however often it is
        // toggled.
        Off.removeAll(Dict->Language());
        if (!On) Off << Dict->Language();
    }
    Settings::Options::SpellNotActiveDict.Set(EncodeCommaText(Off));
}

void TMessageEditForm::AllActiveDictMIClick() {
    TDictionaryStatus Status;
    StopLiveSpelling();
    struct TBack {
        TMessageEditForm* F;
        ~TBack() { F->RestartLiveSpelling(); }
    } Back{this};
    // An empty list means that no dictionary is switched off.
    Settings::Options::SpellNotActiveDict.Set(QString());
    TDictionaries& D = GetSpell().Dictionaries();
    for (int i = 0; i < D.Count(); ++i)
        if (TDictionary* Dict = D.Get(i)) Dict->SetActive(true);
}

void TMessageEditForm::SpellSettMIClick() {
    StopLiveSpelling();
    ShowOptionsDialog(QStringLiteral("SpellingTS"));
    RestartLiveSpelling();
}

void TMessageEditForm::CheckSpellingExecute() {
    bool Cancelled = false;
    if (FTextMode) {
        TRVHunSpell Checker;
        Checker.Check(TextEd, true);
        Cancelled = Checker.FCancelled;
    } else if (TWebBrowser* Ed = GetHTMLEd()) {
        if (!FREHunSpell) FREHunSpell = std::make_unique<TREHunSpell>();
        // This checker outlives a single run, unlike the local one above, so a cancel from an
        // earlier run must not count for this one.
        FREHunSpell->FCancelled = false;
        FREHunSpell->Check(Ed);
        Cancelled = FREHunSpell->FCancelled;
    }
    if (!Cancelled) ShowMessageBoxOwned(this, GetLangStr(733), GetLangStr(720), MB_OK | MB_ICONINFORMATION);
}

void TMessageEditForm::TextEdJump(const QString& LinkText) {
    const QString URL = NormalizeURL(LinkText, true);
    if (!URL.isEmpty()) OpenLink(URL);
}
