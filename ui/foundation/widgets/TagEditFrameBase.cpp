/*
 * Holds one process-wide factory in a function-local static, built on first use; the setter
 * replaces it, and creating a frame with it empty gives null.
 */
#include "ui/foundation/widgets/TagEditFrameBase.h"

namespace {
TTagEditFrameFactory& TagEditFrameFactoryHook() {
    static TTagEditFrameFactory factory;
    return factory;
}
} // namespace

void SetTagEditFrameFactory(TTagEditFrameFactory Factory) {
    TagEditFrameFactoryHook() = std::move(Factory);
}

TTagEditFrameBase* CreateTagEditFrame(QWidget* Parent) {
    const TTagEditFrameFactory& factory = TagEditFrameFactoryHook();
    return factory ? factory(Parent) : nullptr;
}
