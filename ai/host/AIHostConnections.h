#pragma once
// What the AI host gives the database layer and the AI connector of the
// main program's database. For now: the top-up of the AI login's rights
// that runs whenever the owner opens a database.

class TIBDatabase;

// Grants the AI user's login every right of its fixed list that it lacks
// and answers how many (0 without an AI user and after a failure). A count
// above 0 and a failure go to the AI host's log, except a refusal because
// the current login may not grant, which is expected and passed over.
// Never raises.
int AIHostTopUpGrants(TIBDatabase& Database);

// Makes the database layer call AIHostTopUpGrants when a database is
// opened; once at start-up.
void InstallAIHostTopUpGrants();
