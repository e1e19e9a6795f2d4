#pragma once

#include "models/content_item.h"
#include "models/types.h"
#include "services/source.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>

namespace zelto {

// What a cache file held, read off the UI thread.
struct CachedSection {
    bool ok = false;
    qint64 writtenMs = 0;
    QList<Category> categories;
    QList<ContentItem> items;
};

// The content lists of one profile, per section, kept in memory and in one cache file per
// section so that the next start shows them at once.
class Library : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    // `directory` holds the cache files; empty means the store's data folder.
    Library(std::shared_ptr<Source> source, QString profileId, QString directory = QString(),
            QObject *parent = nullptr);
    ~Library() override;

    std::shared_ptr<Source> source;
    QString id;
    QMap<Section, QList<Category>> categories;
    QMap<Section, QList<ContentItem>> items;
    QMap<Section, QDateTime> updated;
    QSet<Section> refreshing;
    // Why the last fetch of a section failed, fit to show; cleared when one succeeds. The lists
    // and the cache file stay as they were.
    QMap<Section, QString> failures;

    int revision() const { return m_revision; }

    // Fails with the source's LoadError when a fetch it waits for fails, and with LoadCancelled
    // soon after `cancel` is set; a fetch that others started goes on for them.
    QCoro::Task<> load(Section section, bool force = false, CancelFlag cancel = {});
    int count(Section section) const;
    QString updatedText(Section section) const;
    // Whole minutes since the section's lists were fetched; none when they never were.
    std::optional<qint64> updatedMinutes(Section section) const;

    QCoro::Task<> _fetch(Section section, CancelFlag cancel = {});
    void _save(Section section);
    std::optional<QString> _file(Section section) const;
    QCoro::Task<bool> _fromDisk(Section section);

    // Completes once every save started so far has ended.
    QCoro::Task<> saved();

    // Deletes the cache files of one profile in `directory`, with the older ".json" files and
    // any temporary files of unfinished saves; an empty id deletes those of every profile.
    static void removeCacheFiles(const QString &directory, const QString &profileId);

    // Reads a cache file; `ok` is false for a missing or broken file.
    static CachedSection readCacheFile(const QString &path);
    // Writes a cache file through a uniquely named temporary file and a rename.
    static bool writeCacheFile(const QString &path, qint64 writtenMs,
                               const QList<Category> &categories, const QList<ContentItem> &items);

Q_SIGNALS:
    void revisionChanged();
    // A section's entry in `failures` came or went.
    void failuresChanged();

private:
    QCoro::Task<> _refresh(Section section, CancelFlag cancel);
    void replaceLists(Section section, QList<Category> cats, QList<ContentItem> list);
    void noteFailure(Section section, const std::exception_ptr &failure);

    int m_revision = 0;
    QString m_directory;
    // One writer thread keeps the saves of this library in the order they were made.
    QThreadPool m_writer;
    QList<QFuture<void>> m_saves;
};

} // namespace zelto
