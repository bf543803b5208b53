#pragma once
// What the intake of an arriving message asks of the spam filter and the
// new-mail tracker. Those units install their entries once at start-up; an
// empty entry means no spam test, no training and no new-mail record. The
// workers call them from their own threads.

#include <functional>

class TDB;
class TMessage;
class TMailAccount;

struct TMailArrivalHooks {
    // The spam score of a message (0.98 or more is spam).
    std::function<double(TMessage& Message)> TestMessage;
    // Trains the filter with a message and its verdict.
    std::function<void(TMessage& Message, TMailAccount& Account, bool IsSpam)> AddMessage;
    // A message stored as new (the new-mail tracker's OnNewMessage).
    std::function<void(TMessage& Message)> OnNewMessage;
    // A new message that was read elsewhere leaves the new-mail list.
    std::function<void(qint64 idMessage)> DeleteNewMessage;
};

TMailArrivalHooks& MailArrivalHooks();
