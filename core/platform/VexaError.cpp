/*
 * Records where an error was raised and turns that into readable text. The constructor stores only
 * raw return addresses; the costly lookup of symbols and demangling of names waits until StackText
 * is called. StackFramesText then resolves the frames in one call and has FrameLine rewrite each
 * of them.
 */
#include "core/platform/VexaError.h"

#include <QFileInfo>
#include <QStringList>
#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>
#include <memory>

// FWhat is built from FMessage, not from the moved-from parameter, which relies on FMessage being
// declared first in the class.
EVexaError::EVexaError(QString message) : FMessage(std::move(message)), FWhat(FMessage.toStdString()) {
    // One frame more than kept, so that this constructor itself can be dropped.
    std::array<void*, std::tuple_size_v<decltype(FFrames)> + 1> frames;
    const int n = ::backtrace(frames.data(), int(frames.size()));
    // A full buffer of 49 addresses leaves 48; with one or none, nothing is kept.
    FFrameCount = n > 1 ? n - 1 : 0;
    std::copy_n(frames.begin() + 1, FFrameCount, FFrames.begin());
}

QString EVexaError::StackText() const {
    return StackFramesText(StackFrames());
}

void RaiseListIndexError(qsizetype index, qsizetype count) {
    throw EListError(
        QStringLiteral("List index out of bounds (%1); list has %2 items").arg(index).arg(count));
}

QString DemangledTypeName(const char* mangledName) {
    if (!mangledName) return {};
    int status = 0;
    // The demangler returns a malloc'ed buffer, hence std::free. When it fails, the caller gets
    // the mangled name back.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangledName, nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : mangledName);
}

QString DemangledTypeName(const std::type_info& type) {
    return DemangledTypeName(type.name());
}

namespace {
// One line of backtrace_symbols, "file(symbol+0x1a) [0x…]", made readable:
// "0x… symbol+0x1a (file)".
QString FrameLine(void* address, const char* raw) {
    const QString addressText = QStringLiteral("0x%1").arg(quintptr(address), 16, 16, QLatin1Char('0'));
    if (!raw) return addressText;
    const QByteArray line(raw);
    // For example "/opt/prog(_Z3foov+0x1a) [0x…]" ends as "0x… foo()+0x1a (prog)". A line without
    // both brackets is passed on whole, behind the address.
    const qsizetype open = line.indexOf('(');
    const qsizetype close = open < 0 ? -1 : line.indexOf(')', open);
    if (open < 0 || close < 0) return addressText + u' ' + QString::fromLocal8Bit(line);
    const QString file = QFileInfo(QString::fromLocal8Bit(line.left(open))).fileName();
    const QByteArray inner = line.mid(open + 1, close - open - 1);
    const qsizetype plus = inner.lastIndexOf('+');
    const QByteArray symbol = plus < 0 ? inner : inner.left(plus);
    const QByteArray offset = plus < 0 ? QByteArray() : inner.mid(plus);
    QString function;
    // The symbol is empty for a function that is not exported, as in "prog(+0x1a2b)"; the offset
    // alone is then shown.
    if (!symbol.isEmpty()) {
        int status = 0;
        std::unique_ptr<char, decltype(&std::free)> name(
            abi::__cxa_demangle(symbol.constData(), nullptr, nullptr, &status), &std::free);
        function = QString::fromUtf8(status == 0 && name ? name.get() : symbol.constData());
    }
    QString text = addressText;
    if (!function.isEmpty() || !offset.isEmpty()) text += u' ' + function + QString::fromLatin1(offset);
    return text + QStringLiteral(" (") + file + u')';
}
} // namespace

QString StackFramesText(std::span<void* const> frames) {
    if (frames.empty()) return {};
    // The array and its strings are one allocation, so only the outer pointer is freed. If it is
    // null, the lines carry bare addresses.
    std::unique_ptr<char*, decltype(&std::free)> symbols(
        ::backtrace_symbols(const_cast<void* const*>(frames.data()), int(frames.size())), &std::free);
    QStringList lines;
    for (size_t i = 0; i < frames.size(); ++i)
        lines << FrameLine(frames[i], symbols ? symbols.get()[i] : nullptr);
    return lines.join(QStringLiteral("\r\n"));
}
