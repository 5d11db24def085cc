#pragma once
// Environment variables set for the programs a test starts meanwhile; the old values (or their
// absence) come back when it goes.

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <vector>

namespace zlv::test {

class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<QByteArray, QByteArray>& values) {
        for (const auto& [name, value] : values) {
            saved_.push_back(
                {name, qEnvironmentVariableIsSet(name.constData()), qgetenv(name.constData())});
            qputenv(name.constData(), value);
        }
    }
    ~ScopedEnvironment() {
        for (const Saved& s : saved_) {
            if (s.was_set)
                qputenv(s.name.constData(), s.value);
            else
                qunsetenv(s.name.constData());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    struct Saved {
        QByteArray name;
        bool was_set;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

} // namespace zlv::test
