#pragma once
// Sticky notes on the embedded database: notes pinned by SQL, the set built
// and torn down as the main window's open and close would, a fixed screen,
// an injected press clock and the program clock fixed by the test.

#include "core/db/ItemServices.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/StickyNote.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/TimerThread.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/tests/EditorFixture.h"
#include "modules/notes/SleepForManager.h"
#include "modules/notes/StickFrm.h"
#include "modules/notes/StickyEdit.h"
#include "modules/notes/StickyNotes.h"
#include "ui/foundation/WindowUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QToolButton>

namespace vexatest {

class StickyNotesTest : public EditorDBTest {
protected:
    void SetUp() override {
        EditorDBTest::SetUp();
        SetLangTexts({{215, QStringLiteral("Read-only")}, {4002, QStringLiteral("Delete?")},
                      {422, QStringLiteral("Delete this page?")}, {81, QStringLiteral("Warning")},
                      {82, QStringLiteral("Question")}, {1437, QStringLiteral("Custom...")}});
        ResetStickyCascade();
        ResetStickyPressGuard();
        SetVirtualScreenSizeHook([] { return QSize(1920, 1080); });
        SetScreenListProvider([] { return QList<QRect>{QRect(0, 0, 1920, 1080)}; });
        Settings::Sticky::Width = 300;
        Settings::Sticky::Height = 200;
        Settings::Sticky::Color = 0x75D2F3;
        HidePrivateInModule[miNotes] = false;
        TStickForm::TickSource() = [this] { return Ticks; };
        Now = TDateTime::Encode(2026, 3, 10, 12, 0, 0);
        TDateTime::SetClockForTesting(Now);
    }
    void TearDown() override {
        StickyNotesBeforeClose();
        Flush();
        TStickForm::TickSource() = nullptr;
        TDateTime::ReleaseClockForTesting();
        SetVirtualScreenSizeHook(nullptr);
        SetScreenListProvider(nullptr);
        Settings::Sticky::Width.Reset();
        Settings::Sticky::Height.Reset();
        Settings::Sticky::Color.Reset();
        HidePrivateInModule[miNotes] = false;
        EditorDBTest::TearDown();
    }

    // Windows closed by themselves go at the next pass of the loop.
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A stored note pinned for the user with its per-user sticky row.
    qint64 Pinned(const QString& title, int sticky = 0, const TStickyRect& rect = {}, qint32 color = 0,
                  bool onTop = false, const QStringList& pages = {QStringLiteral("text")}) {
        TNote* note = Host->AddNew();
        note->SetTitle(title);
        for (const QString& text : pages) {
            TNoteTab* page = note->Tabs().AddNew();
            page->SetText(text);
            page->SetModified(true);
        }
        Host->Store(false);
        const qint64 id = note->idItem();
        SetSticky(id, sticky, rect, color, onTop);
        return id;
    }
    void SetSticky(qint64 id, int sticky, const TStickyRect& rect = {}, qint32 color = 0, bool onTop = false) {
        SetNotesSticky(*Program, QString::number(id), true);
        Exec(QStringLiteral("update NOTEUSERDATAVIEW set STICKY=%1, STRECT=%2, STCOLOR=%3, STONTOP=%4 where IDNOTE=%5")
                 .arg(sticky)
                 .arg(qint64(rect.Packed()))
                 .arg(color)
                 .arg(onTop ? 1 : 0)
                 .arg(id));
    }
    int StoredSticky(qint64 id) {
        return int(Int(QStringLiteral("select STICKY from NOTEUSERDATAVIEW where IDNOTE=%1").arg(id)));
    }
    TStickyRect StoredRect(qint64 id) {
        return TStickyRect::FromPacked(
            quint64(Int(QStringLiteral("select STRECT from NOTEUSERDATAVIEW where IDNOTE=%1").arg(id))));
    }
    // The windows' activation by the platform is delivered before the test goes on.
    void Open() {
        StickyNotesAfterOpen();
        QCoreApplication::processEvents();
    }
    // The opacity of a window at its transparency, or opaque while active.
    static bool ShowsTransparency(TStickForm* F, int Sticky) {
        return F->Opacity() == StickyOpacity(Sticky) || (F->isActiveWindow() && F->Opacity() == 255);
    }
    void Close() {
        StickyNotesBeforeClose();
        Flush();
    }
    TStickForm* Form(qint64 id) {
        TStickyNoteList* list = StickyNotes();
        if (!list) return nullptr;
        return StickFormOf(static_cast<TStickyNote*>(list->FindItem(id)));
    }
    // Steps the press clock past the guard.
    void Later(int ms = 600) { Ticks += ms; }

    // The texts of the questions and of the warnings asked so far.
    QStringList Asked() const { return BoxTexts(MB_ICONQUESTION); }
    QStringList Warned() const { return BoxTexts(MB_ICONWARNING); }
    QStringList BoxTexts(int Icon) const {
        QStringList out;
        for (const TPromptAnswerer::TCall& call : Prompts.Calls())
            if (call.Kind == TPromptAnswerer::pkBox && (call.Flags & MB_ICONMASK) == Icon) out << call.Text;
        return out;
    }
    // Answers the message boxes: a question not scripted takes Yes.
    TPromptAnswerer Prompts;
    qint64 Ticks = 10000;
    TDateTime Now;
};

} // namespace vexatest
