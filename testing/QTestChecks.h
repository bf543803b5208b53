#pragma once
// QTest's waiting checks (QTRY_VERIFY, QTRY_COMPARE and their time-out
// forms) inside gtest test programs. QTest reports a failed check to its
// own result log, which no gtest program reads: the check returned from the
// test and gtest still counted it as passed. Included after <QTest>, the
// final checks those macros end in fail the gtest test instead, and return
// from it as QTest's do.

#include <QTest>
#include <gtest/gtest.h>

#undef QVERIFY
#undef QVERIFY2
#undef QCOMPARE
#undef QFAIL

#define QVERIFY(statement)                                                                    \
    do {                                                                                      \
        if (!static_cast<bool>(statement)) GTEST_FAIL() << "QVERIFY(" #statement ") failed"; \
    } while (false)

#define QVERIFY2(statement, description)                                                       \
    do {                                                                                       \
        if (!static_cast<bool>(statement))                                                     \
            GTEST_FAIL() << "QVERIFY2(" #statement ") failed: " << (description);              \
    } while (false)

#define QCOMPARE(actual, expected)                                                                   \
    do {                                                                                             \
        if (!((actual) == (expected)))                                                               \
            GTEST_FAIL() << "QCOMPARE(" #actual ", " #expected ") failed: "                          \
                         << ::vexatest::QTestText(QTest::toString(actual)) << " against "            \
                         << ::vexatest::QTestText(QTest::toString(expected));                        \
    } while (false)

#define QFAIL(message) GTEST_FAIL() << (message)

namespace vexatest {
// QTest::toString's answer (a new[]ed C string, or null) as text.
inline std::string QTestText(char* text) {
    const std::string result = text ? text : "(no text)";
    delete[] text;
    return result;
}
} // namespace vexatest
