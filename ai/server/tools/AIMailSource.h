#pragma once
// Mail belongs to the program's user, not to the AI user: the mail tools
// read it through this source, which opens a connection of its own for the
// length of one routine and hands its database in. The AI host's mail
// connection fills it; tests use one over their test database.

#include <functional>

class TDB;

class IAIMailSource {
public:
    virtual ~IAIMailSource() = default;
    virtual void RunWithMailDB(const std::function<void(TDB& MailDB)>& Routine) = 0;
};
