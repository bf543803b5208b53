#include "core/utils/LangText.h"

#include <memory>
#include <mutex>

namespace {
// The lock guards only the hand-over of the pointer; the table itself is
// never changed once published, so readers use it without the lock. (The
// library's atomic shared_ptr of GCC 12 releases its internal lock with
// relaxed order, which the memory model and ThreadSanitizer count as a race.)
std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const TLangTexts>& TableSlot() {
    static std::shared_ptr<const TLangTexts> table;
    return table;
}

std::shared_ptr<const TLangTexts> Table() {
    std::lock_guard lock(TableLock());
    return TableSlot();
}

void Publish(std::shared_ptr<const TLangTexts> table) {
    {
        std::lock_guard lock(TableLock());
        TableSlot().swap(table);
    }
    // The old table, if this held the last reference, goes outside the lock.
}

QString RawText(int id) {
    const std::shared_ptr<const TLangTexts> t = Table();
    if (!t) return QString();
    return t->value(id);
}
} // namespace

void SetLangTexts(TLangTexts texts) {
    Publish(std::make_shared<const TLangTexts>(std::move(texts)));
}

void ClearLangTexts() {
    Publish(nullptr);
}

bool LangTextsLoaded() {
    return Table() != nullptr;
}

QString GetLangStr(int id) {
    QString s = RawText(id);
    s.replace(u'|', u'\r');
    return s;
}

QString GetLangStrItem(int id, int k) {
    if (k < 0) return QString();
    const QString s = RawText(id);
    qsizetype from = 0;
    for (int i = 0; i < k; ++i) {
        const qsizetype bar = s.indexOf(u'|', from);
        if (bar < 0) return QString();
        from = bar + 1;
    }
    const qsizetype end = s.indexOf(u'|', from);
    return s.mid(from, end < 0 ? -1 : end - from);
}

QStringList GetLangStrItems(int id) {
    const QString s = RawText(id);
    return s.isEmpty() ? QStringList() : s.split(u'|');
}
