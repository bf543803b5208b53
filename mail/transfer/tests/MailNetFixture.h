#pragma once
// What the mail engine's tests against the loopback servers share: the
// test CA trusted by every TLS socket, a mail log in a folder of the test's
// own (its end printed when a case failed) and a recorder of the events the
// engine posts to a window.

#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/transfer/MailLog.h"
#include "core/settings/Folders.h"
#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"

#include <QEvent>
#include <QFile>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <algorithm>
#include <cstdio>

namespace vexatest {

// Records the types of the events posted to it.
class TEventRecorder : public QObject {
public:
    QList<int> Types;
    bool event(QEvent* e) override {
        if (e->type() >= QEvent::User) Types.append(int(e->type()));
        return QObject::event(e);
    }
};

// Every TLS socket of the process trusts the identity's CA from now on.
inline void TrustTestCA(const TlsIdentity& Identity) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(Identity.CAFile));
    QSslConfiguration::setDefaultConfiguration(config);
}

// Prints the last Count lines of the mail log, if there is one.
inline void PrintMailLogTail(qsizetype Count) {
    if (MailLogFileName().isEmpty()) return;
    QFile log(MailLogFileName());
    if (!log.open(QIODevice::ReadOnly)) return;
    const QList<QByteArray> lines = log.readAll().split('\n');
    for (qsizetype i = std::max<qsizetype>(0, lines.size() - Count); i < lines.size(); ++i)
        std::fprintf(stderr, "%s\n", lines.at(i).constData());
}

class MailNetTest : public MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        FSavedLogsDir = LogsDir;
        LogsDir = FLogs.Path() + u'/';
        FIdentity = TlsIdentity::Make(FLogs.Path());
        TrustTestCA(FIdentity);
    }
    // After the derived fixture stopped its workers and servers.
    void TearDown() override {
        if (HasFailure()) PrintMailLogTail(150);
        CloseMailLog();
        LogsDir = FSavedLogsDir;
        MailModelDBTest::TearDown();
    }

    TempFolder FLogs;
    QString FSavedLogsDir;
    TlsIdentity FIdentity;
};

} // namespace vexatest
