#include "core/utils/LangText.h"

#include <atomic>
#include <memory>

namespace {
std::atomic<std::shared_ptr<const TLangTexts>>& Table() {
    static std::atomic<std::shared_ptr<const TLangTexts>> table;
    return table;
}

QString RawText(int id) {
    const std::shared_ptr<const TLangTexts> t = Table().load(std::memory_order_acquire);
    if (!t) return QString();
    return t->value(id);
}
} // namespace

void SetLangTexts(TLangTexts texts) {
    Table().store(std::make_shared<const TLangTexts>(std::move(texts)), std::memory_order_release);
}

void ClearLangTexts() {
    Table().store(nullptr, std::memory_order_release);
}

bool LangTextsLoaded() {
    return Table().load(std::memory_order_acquire) != nullptr;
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
