#include "modules/editor/LooksLikeMarkdown.h"

#include <QString>

bool LooksLikeMarkdown(const QString& Text) {
    (void)Text;
    return false;
}
