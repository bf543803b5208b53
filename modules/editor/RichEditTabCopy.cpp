// A whole page to the clipboard: the note as stored, with only the page on
// screen, as a one-note "Vexa Note" list (what the page paste and the
// notes module read) and its text for other programs.
#include "modules/editor/RichEditFrame.h"

#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void TRichEditFrame::TabCopyMIClick() {
    TNoteTab* Tab = CurrentTab();
    if (!FNote || !Tab) return;
    const qint64 idTab = Tab->idItem();
    Store();
    TNoteList Copy(FNote->DB());
    Copy.Load(QString::number(FNote->idItem()));
    if (Copy.Count() != 1) return;
    TNote* Note = Copy.Get(0);
    Note->LoadTabs(true);
    for (qsizetype i = Note->Tabs().Count() - 1; i >= 0; --i)
        if (Note->Tabs().Get(i)->idItem() != idTab) Note->Tabs().Delete(i);
    auto Data = std::make_unique<QMimeData>();
    Data->setText(Note->GetFullText());
    for (qsizetype i = 0; i < Note->Tabs().Count(); ++i) Note->Tabs().Get(i)->GetAnchors().Load();
    TMemoryStream Stream;
    Copy.StoreToStream(Stream);
    Data->setData(QStringLiteral("application/x-vexa-note"), Stream.Data());
    QGuiApplication::clipboard()->setMimeData(Data.release());
}

void TRichEditFrame::TabCutMIClick() {
    TabCopyMIClick();
    TabDeleteMIClick();
}
