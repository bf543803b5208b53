// Live spelling in the note editor: the verdict on each word (given on the
// engine's spelling thread), one repaint for a whole burst of results, the
// restart when the dictionaries change anywhere, and the spelling entries of
// the context menu with the dictionaries submenu.

#include "modules/editor/RichEditFrame.h"

#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/LanguageNames.h"
#include "core/utils/Status.h"
#include "modules/editor/OpenEditors.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RVWordEnumerator.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <ctime>
#include <mutex>

namespace {

// The dictionaries entries of the submenu carry their language code.
const char* const RichEditSpellingDictProperty = "SpellDictionary";

// The number of characters of a word, a surrogate pair counting once,
// counted up to two: the check only asks for two.
int RichEditSpellingLength(const QString& Word) {
    // Three UTF-16 units hold at least two characters.
    if (Word.size() > 2) return 2;
    int N = 0;
    for (qsizetype i = 0; i < Word.size(); ++i) {
        if (Word[i].isHighSurrogate() && i + 1 < Word.size() && Word[i + 1].isLowSurrogate()) ++i;
        ++N;
    }
    return N;
}

// Whether a word holds an emoji. Those lie at U+2600 and above (beyond the
// basic plane through surrogates), so a word of plain letters costs one
// comparison per character: the check runs on every word of a pass.
bool RichEditSpellingHasEmoji(const QString& Word) {
    for (QChar C : Word)
        if (C.unicode() >= 0x2600) return ContainsEmoji(Word);
    return false;
}

QStringList RichEditSpellingNotActive() {
    return DecodeCommaText(Settings::Options::SpellNotActiveDict.Get());
}

void RichEditSpellingStoreNotActive(const QStringList& List) {
    Settings::Options::SpellNotActiveDict.Set(EncodeCommaText(List));
}

} // namespace

bool TRichEditFrame::NotesLiveSpelling() { return (Settings::Options::SpellCheckModules.Get() & 4) != 0; }

QStringList TRichEditFrame::SpellSuggestions(const QString& Word) {
    if (SpellSuggestionsHook()) return SpellSuggestionsHook()(Word);
    QStringList S;
    GetSpell().Dictionaries().Suggest(Word, S);
    return S;
}

int TRichEditFrame::DictionaryCount() {
    if (DictionaryCountHook()) return DictionaryCountHook()();
    return GetSpell().Dictionaries().Count();
}

void TRichEditFrame::SetupSpelling() {
    QMenu* Sub = SpellCheckSMI->menu();
    for (QAction* A : Sub->actions()) {
        if (A->objectName() == QLatin1String("AllActiveDictMI")) AllActiveDictMI = A;
        if (A->objectName() == QLatin1String("SpellSettMI")) SpellSettMI = A;
    }
    AllActiveDictMI->setCheckable(true);
    QObject::connect(Sub, &QMenu::aboutToShow, this, [this] { SpellCheckSMIPopup(); });
    QObject::connect(AllActiveDictMI, &QAction::triggered, this, [this] { AllActiveDictMIClick(); });
    QObject::connect(SpellSettMI, &QAction::triggered, this, [this] { SpellSettMIClick(); });
    QObject::connect(AddToDictTBI, &QAction::triggered, this, [this] { AddToDictTBIClick(); });
    QObject::connect(IgnoreWordTBI, &QAction::triggered, this, [this] { IgnoreWordTBIClick(); });
    SpellCheckTimer->setSingleShot(false);
}

void TRichEditFrame::StartLiveSpelling() {
    if (!NotesLiveSpelling()) {
        RichViewEdit->ClearLiveSpelling();
        return;
    }
    RichViewEdit->OnSpellingCheckWord = [this](const QString& Word) {
        return !RichViewEditSpellingCheck(Word, -1);
    };
    RichViewEdit->StartLiveSpelling();
}

bool TRichEditFrame::RichViewEditSpellingCheck(const QString& AWord, int StyleNo) {
    (void)StyleNo;
    // One results event waits at a time; the user-interface thread clears
    // the flag when it handles it. Handling restarts the 100 ms repaint
    // timer, so a check that finds the last event younger than the
    // interval is still repainted by that timer.
    if (FSpellPosted.load(std::memory_order_relaxed) == 0) {
        // The coarse clock (the monotonic one, read at tick resolution)
        // costs next to nothing on every word.
        timespec T{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &T);
        const qint64 Now = qint64(T.tv_sec) * 1000000000 + T.tv_nsec;
        int Idle = 0;
        if (Now - FSpellPostTime.load() >= SpellPostInterval && FSpellPosted.compare_exchange_strong(Idle, 1)) {
            FSpellPostTime.store(Now);
            QCoreApplication::postEvent(this, new QEvent(QEvent::Type(SpellResultsEvent)));
        }
    }
    if (FFinding.load(std::memory_order_relaxed) || RichEditSpellingLength(AWord) < 2 || RichEditSpellingHasEmoji(AWord))
        return false;
    return !GetSpell().Spell(AWord);
}

void TRichEditFrame::WMSpellResults() {
    FSpellPosted.store(0);
    SpellCheckTimer->stop();
    SpellCheckTimer->start();
}

void TRichEditFrame::WMSpellDictChanged() {
    if (NotesLiveSpelling() && FNote) StartLiveSpelling();
}

bool TRichEditFrame::event(QEvent* E) {
    if (E->type() == QEvent::Type(SpellResultsEvent)) {
        WMSpellResults();
        return true;
    }
    if (E->type() == QEvent::Type(SpellDictChangedEvent)) {
        WMSpellDictChanged();
        return true;
    }
    return QWidget::event(E);
}

void TRichEditFrame::PostSpellDictChanged() {
    std::vector<TRichEditFrame*> Frames;
    {
        std::lock_guard<std::recursive_mutex> Guard(OpenEditors::Lock());
        if (auto* L = OpenEditors::List()) Frames = *L;
    }
    for (TRichEditFrame* F : Frames)
        QCoreApplication::postEvent(F, new QEvent(QEvent::Type(SpellDictChangedEvent)));
}

void TRichEditFrame::WordClick(const QString& Caption) {
    QTextCursor C = RichViewEdit->textCursor();
    if (!RichViewEdit->MisspelledWordAt(C.position())) return;
    // The word is the spelling runner's: the one holding the caret.
    const QTextBlock B = C.block();
    const QString T = B.text();
    const int Off = C.position() - B.position();
    int From = 0, Start = 0, Len = 0;
    while (RVNextWord(T, From, Start, Len)) {
        if (Off >= Start && Off <= Start + Len) {
            C.setPosition(B.position() + Start);
            C.setPosition(B.position() + Start + Len, QTextCursor::KeepAnchor);
            RichViewEdit->setTextCursor(C);
            RichViewEdit->textCursor().insertText(Caption);
            return;
        }
        if (Start > Off) return;
        From = Start + Len;
    }
}

void TRichEditFrame::AddToDictTBIClick() {
    if (FMisWord.isEmpty()) return;
    {
        std::lock_guard<std::recursive_mutex> L(SpellLock());
        // The list saves at program end and tells the main window itself.
        GetSpell().CustomDict().Add(FMisWord);
        GetSpell().FCustomDictChanged = true;
    }
    PostSpellDictChanged();
}

void TRichEditFrame::IgnoreWordTBIClick() {
    if (FMisWord.isEmpty()) return;
    {
        std::lock_guard<std::recursive_mutex> L(SpellLock());
        GetSpell().FIgnore.Add(FMisWord);
    }
    PostSpellDictChanged();
}

void TRichEditFrame::SpellCheckSMIPopup() {
    QMenu* Sub = SpellCheckSMI->menu();
    for (QAction* A : Sub->actions())
        if (A->property(RichEditSpellingDictProperty).isValid()) {
            Sub->removeAction(A);
            delete A;
        }
    const QStringList NotActive = RichEditSpellingNotActive();
    // Inserted after the all-dictionaries entry, in dictionary order.
    const QList<QAction*> Fixed = Sub->actions();
    QAction* Before = Fixed.value(Fixed.indexOf(AllActiveDictMI) + 1);
    bool All = true;
    TDictionaries& D = GetSpell().Dictionaries();
    for (int i = 0; i < D.Count(); ++i) {
        TDictionary* Dict = D.Get(i);
        if (!Dict) continue;
        const QString Lang = Dict->Language();
        auto* A = new QAction(LanguageCodeToName(Lang), Sub);
        A->setCheckable(true);
        A->setChecked(Dict->Active() || !NotActive.contains(Lang, Qt::CaseInsensitive));
        A->setProperty(RichEditSpellingDictProperty, Lang);
        All = All && A->isChecked();
        QObject::connect(A, &QAction::triggered, this, [this, A] { DictMIClick(A); });
        Sub->insertAction(Before, A);
    }
    AllActiveDictMI->setChecked(All);
    AllActiveDictMI->setEnabled(!All);
    SpellSettMI->setVisible(HasOptionsDialog());
}

namespace {
// Switching dictionaries loads or drops them and checks the whole text
// again: the user is asked to wait meanwhile, and the status goes in every case.
class TRichEditSpellingWait {
public:
    TRichEditSpellingWait() { ShowStatus(GetLangStr(6664), QString(), false); }
    ~TRichEditSpellingWait() { HideStatus(); }
    TRichEditSpellingWait(const TRichEditSpellingWait&) = delete;
    TRichEditSpellingWait& operator=(const TRichEditSpellingWait&) = delete;
};
} // namespace

void TRichEditFrame::DictMIClick(QAction* Item) {
    const TRichEditSpellingWait Wait;
    // The spelling thread switches the list on from the stored off-list the
    // first time it checks a word: the switch and the stored list change as
    // one step, or that thread would undo the switch with the old list.
    std::unique_lock<std::recursive_mutex> Guard(SpellLock());
    QStringList List = RichEditSpellingNotActive();
    TDictionaries& D = GetSpell().Dictionaries();
    const QString Caption = Item->text();
    for (int i = 0; i < D.Count(); ++i) {
        TDictionary* Dict = D.Get(i);
        if (!Dict || LanguageCodeToName(Dict->Language()) != Caption) continue;
        // The entry was checked (on) before the click and shows the new state now.
        const bool On = Item->isChecked();
        Dict->SetActive(On);
        List.removeAll(Dict->Language());
        if (!On) List << Dict->Language();
    }
    RichEditSpellingStoreNotActive(List);
    Guard.unlock();
    if (NotesLiveSpelling()) StartLiveSpelling();
}

void TRichEditFrame::AllActiveDictMIClick() {
    const TRichEditSpellingWait Wait;
    {
        const std::lock_guard<std::recursive_mutex> Guard(SpellLock());
        Settings::Options::SpellNotActiveDict.Set(QString());
        TDictionaries& D = GetSpell().Dictionaries();
        for (int i = 0; i < D.Count(); ++i)
            if (TDictionary* Dict = D.Get(i)) Dict->SetActive(true);
    }
    if (NotesLiveSpelling()) StartLiveSpelling();
}

void TRichEditFrame::SpellSettMIClick() {
    ShowOptionsDialog(QStringLiteral("SpellingTS"));
    if (NotesLiveSpelling()) StartLiveSpelling();
}
