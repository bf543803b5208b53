#pragma once
// The formatting of stored notes' titles as one item operation: each title
// is read into a note, every run of it reformatted, and the note stored
// through its list (change stamp, history, the list's listeners), all in
// one write transaction; a failing note rolls every title back. The undo
// record is the caller's (the window records the notes before the call).

#include <QString>

class TDB;

enum class TNoteTitleFormat {
    ntfBold,      // Value 1 sets, 0 clears
    ntfItalic,    // Value 1 sets, 0 clears
    ntfUnderline, // Value 1 sets, 0 clears
    ntfColor,     // the text colour Value
    ntfBackColor  // the background colour Value
};

// Formats the titles of the notes in IDs (comma-separated; ids without a
// row are passed over). Answers how many notes were stored.
int FormatNoteTitles(TDB& DB, const QString& IDs, TNoteTitleFormat Kind, int Value);
