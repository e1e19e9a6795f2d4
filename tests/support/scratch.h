#pragma once

#include <QTemporaryDir>

namespace zelto::test {

// A data folder that lives as long as one test case.
class Scratch {
public:
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace zelto::test
