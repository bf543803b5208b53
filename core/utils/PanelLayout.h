#pragma once
// Layout arithmetic of the details panes that stack panels in one or two
// columns with a notes panel: pure functions of heights in pixels.

#include <QStringList>
#include <vector>

// The number of equal leading strings of A and B.
int CountEqualLeading(const QStringList& A, const QStringList& B);

// True when VisibleHeight takes the other column (OtherColumn) and the
// panels above the notes (AboveNotes) with the smaller of the notes'
// minimum (NotesMin) and needed (NotesNeeded) height.
bool NotesFitVisible(int AboveNotes, int OtherColumn, int NotesMin, int NotesNeeded, int VisibleHeight);

// How many of the panels Heights[0..LastIndex] move, from the end, to the
// second column, which also takes the notes (NotesMin high): they move while
// the first column stays higher than half of all panels and the notes; then,
// while the first column is still higher than VisibleHeight, one more moves
// when the second column with it and the notes still fits. The first panel
// always stays.
int SplitPanelsForColumns(const std::vector<int>& Heights, int LastIndex, int NotesMin, int VisibleHeight);
