#include "modules/editor/NoteTextRules.h"

#include "core/platform/richtext/RVStyle.h"
#include "core/settings/SettingsItems.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QPalette>
#include <QTextBlock>
#include <algorithm>

bool MakeDashLine(TRichViewEdit* Editor) {
    const QTextCursor C = Editor->textCursor();
    if (C.hasSelection()) return false;
    const QTextBlock B = C.block();
    const QString T = B.text();
    if (T.size() < 3 || !std::all_of(T.begin(), T.end(), [](QChar Ch) { return Ch == u'-'; })) return false;
    Editor->BeginUndoGroup(rvutInsert);
    QTextCursor W(B);
    W.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    W.removeSelectedText();
    TRVParaData P = TRVDocument::ParaOfBlock(B);
    P.IsLine = true;
    P.LineWidth = 1;
    P.LineColor = QApplication::palette().color(QPalette::WindowText);
    P.Items.clear();
    W.setBlockFormat(Editor->RVData().ParaFormat(P));
    Editor->EndUndoGroup();
    QTextCursor After(Editor->document());
    After.setPosition(B.position() + B.length() - 1);
    Editor->setTextCursor(After);
    return true;
}

void SetNotesDefaultFont(TFontInfo& F) {
    F.FontName = Settings::NotesDefFont::Name.Get();
    F.SizeHalfPoints = std::clamp(Settings::NotesDefFont::Size.Get(), 1, 200) * 2;
    F.Style = quint8(Settings::NotesDefFont::Style.Get() & 15);
    F.Color = ToQColor(Settings::NotesDefFont::Color.Get());
}
