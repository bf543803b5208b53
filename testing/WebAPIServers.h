#pragma once
// What the loopback servers of the cloud storage web APIs share: decoded form
// and query parameters, JSON answers, and the queue of faults a test chose
// for its next requests.

#include "testing/LoopbackPeers.h"

#include <QByteArray>
#include <map>
#include <vector>

class QJsonObject;

namespace vexatest {

// A percent-encoded text decoded, "+" a space.
QByteArray FormDecode(QByteArray Value);
// The parameters of a query string or of a form body, decoded.
std::map<QByteArray, QByteArray> FormParameters(const QByteArray& Text);
// The value of one of them, as UTF-8 text; empty when missing.
QString FormValue(const std::map<QByteArray, QByteArray>& Parameters, const char* Name);

HttpResponse JsonResponse(int Status, const QJsonObject& Object,
                          const QByteArray& ContentType = "application/json; charset=utf-8");

// Faults for the next requests of a method whose path begins with a prefix:
// each serves Times requests after Skip of them were let through. Not
// locked: its server's lock covers it.
class FaultQueue {
public:
    void Add(const QByteArray& Method, const QByteArray& PathPrefix, int Kind, int Times, int Skip = 0);
    // The kind of fault this request gets, or -1 for none.
    int Take(const QByteArray& Method, const QByteArray& Path);

private:
    struct Pending {
        QByteArray Method;
        QByteArray PathPrefix;
        int Kind;
        int Times;
        int Skip;
    };
    std::vector<Pending> FPending;
};

} // namespace vexatest
