// Program-wide database events: order, duplicates, receivers that go away,
// and an exception that stops the walk.
#include "core/db/DBEvents.h"

#include <QObject>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

QString& Trace() {
    static QString trace;
    return trace;
}
void First() {
    Trace() += u'1';
}
void Second() {
    Trace() += u'2';
}
void Failing() {
    Trace() += u'!';
    throw std::runtime_error("refused");
}

class TWatcher : public QObject {
public:
    explicit TWatcher(QChar mark) : FMark(mark) {}
    void Opened() { Trace() += FMark; }

private:
    QChar FMark;
};

// The registrations last for the whole run, so the cases run in one test,
// in order, each on event types the earlier ones left alone.
TEST(DBEvents, registrationsAndTheWalk) {
    // Nothing registered yet.
    TDBEvents::DoEvent(dbeAfterOpen);
    EXPECT_EQ(Trace(), QString());

    // Order of registration; the same pair once; another type separately.
    TDBEvents::RegisterEvent(dbeAfterOpen, &Second);
    TDBEvents::RegisterEvent(dbeAfterOpen, &First);
    TDBEvents::RegisterEvent(dbeAfterOpen, &Second);
    TDBEvents::RegisterEvent(dbeBeforeClose, &Second);
    TDBEvents::DoEvent(dbeAfterOpen);
    EXPECT_EQ(Trace(), QStringLiteral("21"));
    Trace().clear();
    TDBEvents::DoEvent(dbeBeforeClose);
    EXPECT_EQ(Trace(), QStringLiteral("2"));
    Trace().clear();
    TDBEvents::DoEvent(dbeAfterClose);
    EXPECT_EQ(Trace(), QString());

    // Member functions: one per receiver and method; a destroyed receiver is
    // dropped.
    auto a = std::make_unique<TWatcher>(u'a');
    TWatcher b(u'b');
    TDBEvents::RegisterEvent(dbeStartThreads, a.get(), &TWatcher::Opened);
    TDBEvents::RegisterEvent(dbeStartThreads, &b, &TWatcher::Opened);
    TDBEvents::RegisterEvent(dbeStartThreads, a.get(), &TWatcher::Opened);
    TDBEvents::DoEvent(dbeStartThreads);
    EXPECT_EQ(Trace(), QStringLiteral("ab"));
    Trace().clear();
    const int before = TDBEvents::Count();
    a.reset();
    EXPECT_EQ(TDBEvents::Count(), before - 1);
    TDBEvents::DoEvent(dbeStartThreads);
    EXPECT_EQ(Trace(), QStringLiteral("b"));
    Trace().clear();

    // An exception reaches the caller and the procedures after it are skipped.
    TDBEvents::RegisterEvent(dbeStopThreads, &First);
    TDBEvents::RegisterEvent(dbeStopThreads, &Failing);
    TDBEvents::RegisterEvent(dbeStopThreads, &Second);
    EXPECT_THROW(TDBEvents::DoEvent(dbeStopThreads), std::runtime_error);
    EXPECT_EQ(Trace(), QStringLiteral("1!"));
    Trace().clear();
}

} // namespace
