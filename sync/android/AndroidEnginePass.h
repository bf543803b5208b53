#pragma once
// The program's own kinds on the Android app through the reconcile engine.
// The phone answers in two round trips: the first pass reads its list of
// records and asks for the full records the engine's decisions will need
// (the unpaired ones and those changed on the phone); once they came, the
// second pass runs the engine over them, which pairs, copies, deletes and
// collects the conflicts, stores the working list with the pairings of what
// came from the phone, sends the kind's batch and then stores the pairings
// of what went. A kind describes itself in a TAnSTwoPassKind.

#include "sync/android/AndroidSyncKinds.h"

#include <QString>

class TAndroidSync;
struct TAnSTwoPassKind;
struct TAnSTwoPassState;

// Answers the load list (phone identifiers, comma-separated). Writes nothing.
QString AnSEngineFirstPass(TAndroidSync& Run, TAnSTwoPassKind& Kind, TAnSTwoPassState& State);
// The engine's pass; the conflicts it found for the window go to NotSynced.
void AnSEngineSecondPass(TAndroidSync& Run, const TAnSTwoPassKind& Kind, TAnSTwoPassState& State,
                         AndroidSync::TNotSynced& NotSynced);
// The answered conflicts (their Direction set): applied, stored and sent.
void AnSEngineApply(TAndroidSync& Run, TAnSTwoPassState& State, AndroidSync::TNotSynced& NotSynced);
