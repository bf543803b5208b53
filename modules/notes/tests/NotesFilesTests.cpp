// The decoder of note text files.
#include "modules/notes/NotesFiles.h"

#include <gtest/gtest.h>

namespace {

TEST(NotesFilesText, readsUtf8Utf16AndFallsBackToWindows1252) {
    struct Case {
        // The UTF-16 rows pass a length of 6 because their text holds zero bytes, where a plain C
        // string would end. In the last row E9 is followed by a space, which is invalid UTF-8, so
        // Windows-1252 decides.
        QByteArray Bytes;
        QString Text;
    } cases[] = {
        {QByteArray("plain"), QStringLiteral("plain")},
        {QByteArray("\xEF\xBB\xBFwith mark"), QStringLiteral("with mark")},
        {QByteArray("caf\xC3\xA9"), QStringLiteral("café")},
        {QByteArray("\xFF\xFEh\0i\0", 6), QStringLiteral("hi")},
        {QByteArray("\xFE\xFF\0h\0i", 6), QStringLiteral("hi")},
        {QByteArray("caf\xE9 \x80"), QStringLiteral("café €")},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadNoteTextFile(c.Bytes), c.Text) << c.Bytes.toHex().toStdString();
}

} // namespace
