#pragma once
// The sample items a new database gets on its first run when the user skips
// adding an account: a contact, two contact groups, two notes with pages
// and a second notebook, six events (one repeating), four to-dos, and the
// tasks module in its tree view. Texts are language texts, dates relative
// to the day of the call.

#include <functional>

class TDB;

// Writes every sample item in one write transaction of DB; nothing when the
// database already holds items of the user's (a repeated first run). An
// error rolls everything back and raises to the caller.
void AddSampleData(TDB& DB);

// Called before each of the seven steps with its number (tests inject a
// failure through it).
void SetSampleDataStepHook(std::function<void(int Step)> Hook);
