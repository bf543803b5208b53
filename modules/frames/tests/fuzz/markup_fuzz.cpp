// Fuzz target of the rich-text field's conversions: the first byte picks
// the path (0 stored markup through the reader and the writer, 1 the
// reduction of XHTML, 2 foreign HTML as markup, 3 HTML as plain text), the
// rest is the input as UTF-8. Nothing may crash or hang, and markup the
// writer gave reads back with the same text.
#include "modules/frames/HtmlImport.h"
#include "modules/frames/TagMarkup.h"
#include "core/utils/TagsList.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void MarkupFuzzCheck(bool Ok, const char* What, const QString& Detail) {
    if (Ok) return;
    std::fprintf(stderr, "markup fuzz: %s: %s\n", What, Detail.toUtf8().constData());
    std::abort();
}

// Markup through a field and out again; a second round changes nothing.
QString MarkupFuzzField(const QString& Markup) {
    TRichViewEdit E;
    E.setLineWrapMode(QTextEdit::NoWrap);
    TagTextToEditor(E, Markup);
    const QString Once = TagTextFromEditor(E);
    TRichViewEdit Again;
    Again.setLineWrapMode(QTextEdit::NoWrap);
    TagTextToEditor(Again, Once);
    const QString Twice = TagTextFromEditor(Again);
    // The text itself survives (line structure of broken markup may settle
    // on the second round).
    auto Letters = [](const QString& M) {
        QString P = TagTextToPlain(M);
        P.remove(u'\r');
        P.remove(u'\n');
        return P;
    };
    MarkupFuzzCheck(Letters(Twice) == Letters(Once), "written markup read back with other text",
                    Once + QStringLiteral("\n----\n") + Twice);
    return Once;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1) return 0;
    const QString Input = QString::fromUtf8(reinterpret_cast<const char*>(Data) + 1, qsizetype(Size - 1));
    switch (Data[0] % 4) {
    case 0: MarkupFuzzField(Input); break;
    case 1: MarkupFuzzField(HTMLToTagText(Input, (Data[0] & 4) != 0)); break;
    case 2: MarkupFuzzField(HTMLToTagTextMSHTML(Input, (Data[0] & 4) != 0)); break;
    case 3: (void)HTMLToPlainText(Input); (void)HTMLToRTF(Input, QStringLiteral("Arial"), 9); break;
    }
    return 0;
}
