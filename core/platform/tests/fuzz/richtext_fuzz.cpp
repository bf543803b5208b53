// Fuzz target of the rich-text readers: the first byte picks the format
// (0 native, 1 RTF, 2 plain text, 3 HTML, 4 Markdown, 5 DOCX), the
// rest is the input. Whatever a reader accepts must make a consistent
// document that every writer can write and read back.
#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVDocx.h"
#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/platform/richtext/RVText.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
// Aborting turns a broken rule into a crash, which the fuzzer records with the input that caused
// it. The message goes to stderr first, so the report names the step.
void RichTextFuzzCheck(bool Ok, const char* What) {
    if (Ok) return;
    std::fprintf(stderr, "richtext fuzz: %s\n", What);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1) return 0;
    // An input of one byte leaves this empty, and the chosen reader still has to cope with it.
    const QByteArray Input(reinterpret_cast<const char*>(Data) + 1, qsizetype(Size - 1));
    TRVContent C;
    bool Loaded = false;
    // The remainder maps any byte to a format: 11 gives 3 and so HTML, while 6 and 7 end the run
    // without a check.
    switch (Data[0] % 8) {
    case 0: Loaded = RVLoadNative(Input, C); break;
    case 1: Loaded = RVLoadRtf(Input, C); break;
    case 2: RVLoadText(QString::fromUtf8(Input), C); Loaded = true; break;
    case 3: Loaded = RVLoadHtml(QString::fromUtf8(Input), C); break;
    case 4: Loaded = RVLoadMarkdown(QString::fromUtf8(Input), C); break;
    case 5: Loaded = RVLoadDocx(Input, C); break;
    default: return 0;
    }
    if (!Loaded) return 0;
    // The check runs on a copy, so the steps below get the content just as the reader left it.
    TRVContent Check = C;
    RichTextFuzzCheck(RVNormalizeContent(Check), "a reader left an inconsistent document");
    TRVDocument D;
    D.FromContent(C);
    // The writers get the content after a trip through TRVDocument, not the reader's own, so a
    // loss in that step shows up here too.
    const TRVContent Shown = D.ToContent();
    const QByteArray Native = RVSaveNative(Shown);
    TRVContent Back;
    RichTextFuzzCheck(RVLoadNative(Native, Back), "native output not read back");
    // Native output must come back byte for byte; the formats below need only be readable again,
    // since their content is not compared.
    RichTextFuzzCheck(RVSaveNative(Back) == Native, "native output changed on a second round");
    TRVContent FromRtf;
    RichTextFuzzCheck(RVLoadRtf(RVSaveRtf(Shown), FromRtf), "RTF output not read back");
    (void)RVSaveText(Shown);
    TRVContent FromHtml;
    RichTextFuzzCheck(RVLoadHtml(QString::fromUtf8(RVSaveHtml(Shown)), FromHtml), "HTML output not read back");
    TRVContent FromDocx;
    RichTextFuzzCheck(RVLoadDocx(RVSaveDocx(Shown), FromDocx), "DOCX output not read back");
    TRVContent FromMarkdown;
    RichTextFuzzCheck(RVLoadMarkdown(RVSaveMarkdown(Shown), FromMarkdown), "Markdown output not read back");
    return 0;
}
