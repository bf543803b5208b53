#pragma once
// One decision record of a synchronisation: a local object, its other side
// and what the user chose to do with the pair. The sync engine collects them
// for the conflicts of a run; the decisions window (a UI layer) shows them
// and writes each record's Direction back. Adapters keep what else they need
// of a record beside it (in their own records, derived from this one).

#include "core/utils/DateTime.h"

#include <QString>
#include <variant>
#include <vector>

class TAttachment;
class TVexaItem;

struct TSyncItems {
    // The local item or attachment; a null pointer is shown without text.
    std::variant<TVexaItem*, TAttachment*> Item1 = static_cast<TVexaItem*>(nullptr);
    // The other side when it is a program item, else null.
    TVexaItem* Item2 = nullptr;
    // 0, 1 or 2: the arrow shown (0 the local side wins, 1 the other, 2 skip).
    int Direction = 0;
    // The other side's caption.
    QString Title2;
    // The other side as plain text for the preview, when Item2 is null.
    QString Text2;
    // The other side's change stamp; 0 unknown.
    TDateTime LastChanged2;
};
using TSynchrDecisions = std::vector<TSyncItems>;
