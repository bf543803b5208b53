/*
 * Flattens a document to plain lines and builds a document body from plain text. Saving walks
 * blocks recursively, so the lines of a table's cells stand between those of the paragraphs around
 * it; loading makes paragraphs only, so a saved table comes back as ordinary lines.
 */
#include "core/platform/richtext/RVText.h"

#include "core/platform/richtext/RVContent.h"

#include <QStringList>

namespace {
void RVTextBody(const TRVBody& Body, QStringList& Lines) {
    for (const TRVBlockData& B : Body) {
        if (B.IsTable) {
            for (const TRVCellData& C : B.Table->Cells) RVTextBody(C.Body, Lines);
            continue;
        }
        QString Line;
        for (const TRVItemData& It : B.Para.Items)
            if (It.Kind == rvikText) Line += It.Text;
        Line.replace(QChar(0x2028), QLatin1String("\r\n"));
        Lines << Line;
    }
}
} // namespace

QString RVSaveText(const TRVContent& Content) {
    QStringList Lines;
    RVTextBody(Content.Body, Lines);
    return Lines.join(QLatin1String("\r\n"));
}

void RVLoadText(const QString& Text, TRVContent& Content, int StyleNo, int ParaNo) {
    Content.Body.clear();
    QString Line;
    auto Flush = [&]() {
        TRVBlockData B;
        B.Para.ParaNo = ParaNo;
        if (!Line.isEmpty()) {
            TRVItemData It;
            It.StyleNo = StyleNo;
            It.Text = Line;
            B.Para.Items.push_back(std::move(It));
        }
        Content.Body.push_back(std::move(B));
        Line.clear();
    };
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar C = Text[i];
        if (C == u'\r' || C == u'\n' || C == QChar(0x2029) || C == QChar(0x2028)) {
            if (C == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
            Flush();
        } else if (C == u'\t' || (C.unicode() >= 0x20 && C.unicode() != 0xFFFC && !(C.unicode() >= 0x7F && C.unicode() < 0xA0))) {
            Line += C;
        }
    }
    // Runs after a trailing break too: "a\r\n" gives the paragraph "a" and an empty one, and empty
    // text gives one empty paragraph, so the body always has a paragraph.
    Flush();
}
