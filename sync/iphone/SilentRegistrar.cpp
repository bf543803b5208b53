#include "sync/iphone/BonjourRegistrar.h"

namespace {

class TSilentRegistrar final : public TBonjourRegistrar {
public:
    explicit TSilentRegistrar(const QString& Name) : FName(Name) {}
    QString DefaultName() override { return FName; }
    QString AlternativeName(const QString& Name) override { return Name + QStringLiteral(" #2"); }
    bool Register(const QString&, const QString&, quint16, QString&) override { return true; }
    void Unregister() override {}

private:
    QString FName;
};

} // namespace

std::unique_ptr<TBonjourRegistrar> NewSilentRegistrar(const QString& Name) {
    return std::make_unique<TSilentRegistrar>(Name);
}
