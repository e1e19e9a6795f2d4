#include "services/source.h"

namespace zelto {

void throwIfCancelled(const CancelFlag &flag) {
    if (flag && flag->load())
        throw LoadCancelled();
}

Source::Source() : m_cancel(std::make_shared<std::atomic<bool>>(false)) {}

Source::~Source() {
    m_cancel->store(true);
}

void Source::setCacheScope(const QString &, const QString &) {}

void Source::cancelLoads() {
    m_cancel->store(true);
    m_cancel = std::make_shared<std::atomic<bool>>(false);
}

} // namespace zelto
