#pragma once

#include "models/content_item.h"
#include "models/types.h"
#include "services/profile_retirement.h"
#include "services/source.h"
#include "services/write_problems.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zelto {

class CoreClock;
class CoreTimer;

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
    // `directory` holds the cache files; empty means the store's data folder. `clock` times
    // the retries of cache writes that failed; the real one when none is given.
    Library(std::shared_ptr<Source> source, QString profileId, QString directory = QString(),
            QObject *parent = nullptr, CoreClock *clock = nullptr);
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
    // Sections whose last save failed; they are written again later and when the library goes.
    QSet<Section> unsaved() const { return m_unsaved; }

    // Deletes the cache files of one profile in `directory`, with the older ".json" files and
    // any temporary files of unfinished saves; an empty id deletes those of every profile.
    static void removeCacheFiles(const QString &directory, const QString &profileId);

    // Reads a cache file; `ok` is false for a missing or broken file.
    static CachedSection readCacheFile(const QString &path);
    // Writes a cache file through a uniquely named temporary file and a rename. On failure
    // `why` (when given) tells why; once `abandon` answers true the write stops and leaves no file.
    static bool writeCacheFile(const QString &path, qint64 writtenMs,
                               const QList<Category> &categories, const QList<ContentItem> &items,
                               WriteFailure *why = nullptr,
                               const std::function<bool()> &abandon = {});
    // Waits at most `ms` for the cache writes of every library, also of libraries already
    // gone; false when some are still running. For the end of the program.
    static bool waitForSaves(int ms);

Q_SIGNALS:
    void revisionChanged();
    // A section's entry in `failures` came or went.
    void failuresChanged();

private:
    QCoro::Task<> _refresh(Section section, CancelFlag cancel);
    void replaceLists(Section section, QList<Category> cats, QList<ContentItem> list);
    void noteFailure(Section section, const std::exception_ptr &failure);

    // Starts writing the section's lists; the answer is the failure, none when it was
    // written or no longer wanted.
    QFuture<std::optional<WriteFailure>> startSave(Section section);
    void saveEnded(Section section, std::optional<WriteFailure> failure);

    int m_revision = 0;
    QString m_directory;
    CoreClock *m_clock;
    // When this library began serving its profile: a profile retired later keeps no files.
    ProfileRetirement::Stamp m_since;
    QList<QFuture<void>> m_saves;
    QSet<Section> m_unsaved;
    int m_saveFailures = 0;
    bool m_retryPending = false;
    std::unique_ptr<CoreTimer> m_retry;
};

} // namespace zelto
