/*
 * Keeps two replaceable factories, one for calendar frames and one for AI filter parts, in
 * function-local statics. A setter overwrites its slot; the makers read it at each call and answer
 * nullptr or empty parts while it is unset.
 */
#include "ui/foundation/CalendarFrameHook.h"
#include "ui/foundation/AIFilterHook.h"

namespace {
// Built at the first call, so a setter run during static initialisation still finds a constructed
// slot.
TCalendarFrameFactory& CalendarFrameFactorySlot() {
    static TCalendarFrameFactory Slot;
    return Slot;
}
TAIFilterFactory& AIFilterFactorySlot() {
    static TAIFilterFactory Slot;
    return Slot;
}
} // namespace

void SetCalendarFrameFactory(TCalendarFrameFactory Factory) {
    CalendarFrameFactorySlot() = std::move(Factory);
}

TCalendarFrameBase* TCalendarFrameNew(QWidget* Parent) {
    const TCalendarFrameFactory& f = CalendarFrameFactorySlot();
    return f ? f(Parent) : nullptr;
}

void SetAIFilterFactory(TAIFilterFactory Factory) {
    AIFilterFactorySlot() = std::move(Factory);
}

TAIFilterParts AIFilterNew(int Module) {
    const TAIFilterFactory& f = AIFilterFactorySlot();
    return f ? f(Module) : TAIFilterParts();
}
