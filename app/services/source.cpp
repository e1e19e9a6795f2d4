/*
 * Gives a source's loads one shared cancel token, set by cancelLoads() and by the destructor;
 * cancelLoads() then installs a fresh one, and loadCancel() joins it with the caller's flag so
 * that either ends a load.
 */
#include "services/source.h"

namespace zelto {

void throwIfCancelled(const CancelFlag &flag) {
    if (flag && flag->load())
        throw LoadCancelled();
}

Source::Source() : m_cancel(std::make_shared<CancelToken>()) {}

Source::~Source() {
    m_cancel->cancel();
}

void Source::setCacheScope(const QString &, const QString &) {}

void Source::cancelLoads() {
    m_cancel->cancel();
    m_cancel = std::make_shared<CancelToken>();
}

CancelFlag Source::loadCancel(const CancelFlag &caller) const {
    if (!caller)
        return m_cancel;
    return std::make_shared<const CancelToken>(QList<CancelFlag>{m_cancel, caller});
}

} // namespace zelto
