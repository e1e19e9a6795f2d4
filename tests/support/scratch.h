#pragma once

#include "services/store.h"
#include "support/await_or.h"

#include <QTemporaryDir>

namespace zelto::test {

// A data folder that lives as long as one test case.
class Scratch {
public:
    Scratch() = default;
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    // The store may still be writing into the folder; it finishes first, so nothing is
    // written into a folder that is already gone.
    ~Scratch() {
        if (!Store::dataDir().isEmpty() && Store::dataDir() == path())
            awaitOr(Store::prefs().flushed(), std::chrono::seconds(30),
                    "the preferences written to disk");
    }

    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace zelto::test
