#pragma once
// Two layout rules of the people-layout card, and a comparison the password
// module's entry card uses as well: plain functions of heights and texts.

#include <QStringList>
#include <vector>

// How many of the sections (heights H[0..Last], in their order) move, from
// the end, to the card's second column, so that the first column takes
// about half of all (the notes' reserve NotesMin counted with the second)
// and, where the first is taller than Available, what fits moves over too.
int SecondColumnCount(const std::vector<int>& H, int Last, int NotesMin, int Available);
// Whether the notes section fills the rest of its column (true) rather than
// taking its own height and letting the card scroll: the column beside (Other)
// and the column's other sections (Sum) with the notes' minimum, or what
// they need, fit into Available.
bool CardNotesFit(int Sum, int Other, int NotesMin, int NotesNeed, int Available);
// The number of leading positions at which A and B hold equal strings.
int EqualLeadCount(const QStringList& A, const QStringList& B);
