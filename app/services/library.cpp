#include "services/library.h"

#include "core/core_clock.h"
#include "core/i18n.h"
#include "services/private_files.h"
#include "services/store.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <cstring>
#include <exception>
#include <string>

namespace zelto {

namespace {

constexpr qint64 kRefreshAfterMinutes = 2;

bool isLibrarySection(Section section) {
    return section == Section::live || section == Section::movies || section == Section::series;
}

// Freeing a list of hundreds of thousands of records takes longer than a frame, so old lists
// are released on a worker.
template <typename List> void releaseInBackground(List list) {
    if (list.size() < 10'000)
        return;
    (void)QtConcurrent::run([dropped = std::move(list)]() mutable { dropped = List(); });
}

// One writer for the caches of every library keeps the saves in the order they were made,
// also across a library that is gone and the next one of the same profile. It outlives the
// libraries, so that none waits for its last save; the program waits for it at its end.
QThreadPool &cacheWriter() {
    // The registry the saves ask is made first, so that it is still there while the writer
    // finishes at exit.
    (void)ProfileRetirement::now();
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    pool.setExpiryTimeout(-1);
    return pool;
}

std::optional<WriteFailure> saveSection(const QString &path, qint64 writtenMs,
                                        const QList<Category> &cats, const QList<ContentItem> &list,
                                        const QString &profileId, ProfileRetirement::Stamp since) {
    const auto retired = [&profileId, since] {
        return ProfileRetirement::retired(profileId, since);
    };
    if (retired())
        return std::nullopt;
    WriteFailure why = WriteFailure::notWritable;
    if (!Library::writeCacheFile(path, writtenMs, cats, list, &why, retired))
        return retired() ? std::nullopt : std::optional(why);
    // The profile may have gone while the file was written: what was written goes too.
    if (ProfileRetirement::removeIfRetired(profileId, since, {path}))
        return std::nullopt;
    QString old = path;
    old.replace(old.size() - 4, 4, QStringLiteral(".json"));
    if (QFile::exists(old))
        QFile::remove(old);
    return std::nullopt;
}

} // namespace

Library::Library(std::shared_ptr<Source> src, QString profileId, QString directory, QObject *parent,
                 CoreClock *clock)
    : QObject(parent), source(std::move(src)), id(std::move(profileId)),
      m_directory(std::move(directory)), m_clock(clock ? clock : &CoreClock::system()),
      m_since(ProfileRetirement::now()) {
    if (source && !id.isEmpty())
        source->setCacheScope(m_directory.isEmpty() ? Store::dataDir() : m_directory, id);
}

Library::~Library() {
    m_retry.reset();
    WriteProblems::instance().recovered(this);
    // Sections whose save failed get a last try; like every save, it finishes on the writer
    // with copies of the lists, so nothing here waits for it.
    for (Section section : std::as_const(m_unsaved))
        (void)startSave(section);
}

int Library::count(Section section) const {
    return static_cast<int>(items.value(section).size());
}

std::optional<qint64> Library::updatedMinutes(Section section) const {
    if (!updated.contains(section))
        return std::nullopt;
    return updated.value(section).msecsTo(QDateTime::currentDateTime()) / 60'000;
}

QString Library::updatedText(Section section) const {
    const std::optional<qint64> minutes = updatedMinutes(section);
    if (!minutes)
        return QString();
    if (*minutes < 1)
        return QStringLiteral("just now");
    if (*minutes < 60)
        return QString::number(*minutes) + QStringLiteral(" min ago");
    return QString::number(*minutes / 60) + QStringLiteral(" h ago");
}

std::optional<QString> Library::_file(Section section) const {
    if (id.isEmpty())
        return std::nullopt;
    const QString dir = m_directory.isEmpty() ? Store::dataDir() : m_directory;
    if (dir.isEmpty())
        return std::nullopt;
    return QDir(dir).filePath(QStringLiteral("lib_") + id + QLatin1Char('_') +
                              sectionName(section) + QStringLiteral(".txt"));
}

QCoro::Task<> Library::load(Section section, bool force, CancelFlag cancel) {
    if (!isLibrarySection(section))
        co_return;
    if (!force && items.contains(section))
        co_return;
    if (force) {
        auto fetching = _fetch(section, cancel);
        co_await std::move(fetching);
        co_return;
    }
    QPointer<Library> self(this);
    auto reading = _fromDisk(section);
    const bool cached = co_await std::move(reading);
    if (!self)
        co_return;
    if (cached) {
        const qint64 ageMs = updated.value(section).msecsTo(QDateTime::currentDateTime());
        if (ageMs / 60'000 >= kRefreshAfterMinutes && !refreshing.contains(section)) {
            refreshing.insert(section);
            _refresh(section, cancel);
        }
        co_return;
    }
    auto fetching = _fetch(section, cancel);
    co_await std::move(fetching);
}

QCoro::Task<> Library::_refresh(Section section, CancelFlag cancel) {
    QPointer<Library> self(this);
    bool ok = true;
    try {
        auto fetching = _fetch(section, cancel);
        co_await std::move(fetching);
    } catch (...) {
        // The cached lists stay; the next library tries again.
        ok = false;
    }
    if (!self)
        co_return;
    refreshing.remove(section);
    if (ok) {
        ++m_revision;
        Q_EMIT revisionChanged();
    }
}

QCoro::Task<> Library::_fetch(Section section, CancelFlag cancel) {
    QPointer<Library> self(this);
    const std::shared_ptr<Source> src = source;
    std::optional<QCoro::Task<QList<Category>>> catsTask;
    std::optional<QCoro::Task<QList<ContentItem>>> itemsTask;
    switch (section) {
    case Section::live:
        catsTask.emplace(src->liveCategories(cancel));
        itemsTask.emplace(src->liveStreams(cancel));
        break;
    case Section::movies:
        catsTask.emplace(src->vodCategories(cancel));
        itemsTask.emplace(src->vodStreams(cancel));
        break;
    default:
        catsTask.emplace(src->seriesCategories(cancel));
        itemsTask.emplace(src->seriesList(cancel));
        break;
    }
    // Both requests run at once; each is awaited to its end before a failure passes on.
    std::exception_ptr failure;
    QList<Category> cats;
    QList<ContentItem> list;
    try {
        cats = co_await std::move(*catsTask);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        list = co_await std::move(*itemsTask);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure) {
        if (self)
            noteFailure(section, failure);
        std::rethrow_exception(failure);
    }
    if (!self)
        co_return;
    if (failures.remove(section) > 0)
        Q_EMIT failuresChanged();
    replaceLists(section, std::move(cats), std::move(list));
    updated.insert(section, QDateTime::currentDateTime());
    _save(section);
}

void Library::noteFailure(Section section, const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const LoadCancelled &) {
        // Nobody wants that load any more, so nothing failed.
    } catch (const LoadError &error) {
        failures.insert(section, error.message());
        Q_EMIT failuresChanged();
    } catch (...) {
        failures.insert(section, tr("The lists could not be read: try again"));
        Q_EMIT failuresChanged();
    }
}

void Library::replaceLists(Section section, QList<Category> cats, QList<ContentItem> list) {
    QList<Category> oldCats = categories.value(section);
    QList<ContentItem> oldItems = items.value(section);
    categories.insert(section, std::move(cats));
    items.insert(section, std::move(list));
    releaseInBackground(std::move(oldItems));
    releaseInBackground(std::move(oldCats));
}

void Library::_save(Section section) {
    QFuture<std::optional<WriteFailure>> writing = startSave(section);
    if (!writing.isValid())
        return;
    m_saves.removeIf([](const QFuture<void> &f) { return f.isFinished(); });
    // Runs on every outcome, also when the writer threw, so that `saved` always completes.
    m_saves.append(writing.then(this, [this, section](QFuture<std::optional<WriteFailure>> done) {
        std::optional<WriteFailure> failure = WriteFailure::notWritable;
        try {
            if (!done.isCanceled())
                failure = done.result();
        } catch (...) {
        }
        saveEnded(section, failure);
    }));
}

QFuture<std::optional<WriteFailure>> Library::startSave(Section section) {
    const std::optional<QString> file = _file(section);
    if (!file || ProfileRetirement::retired(id, m_since))
        return {};
    const QList<Category> cats = categories.value(section);
    const QList<ContentItem> list = items.value(section);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QFuture<std::optional<WriteFailure>> writing = QtConcurrent::run(
        &cacheWriter(), [path = *file, now, cats, list, profileId = id, since = m_since] {
            return saveSection(path, now, cats, list, profileId, since);
        });
    ProfileRetirement::track(QFuture<void>(writing));
    return writing;
}

void Library::saveEnded(Section section, std::optional<WriteFailure> failure) {
    if (!failure) {
        m_unsaved.remove(section);
        if (m_unsaved.isEmpty()) {
            m_saveFailures = 0;
            m_retryPending = false;
            m_retry.reset();
            WriteProblems::instance().recovered(this);
        }
        return;
    }
    // The lists stay in memory and are written again later, with whatever they hold then.
    m_unsaved.insert(section);
    ++m_saveFailures;
    WriteProblems::instance().failed(this, *failure);
    if (m_retryPending)
        return;
    m_retryPending = true;
    m_retry = m_clock->after(writeRetryDelay(m_saveFailures), [this] {
        m_retryPending = false;
        // Saved from the event loop: a save that ends at once answers right away, and its
        // answer may start the next timer while this one is still firing.
        QTimer::singleShot(0, this, [this] {
            const QSet<Section> again = m_unsaved;
            for (Section s : again)
                _save(s);
        });
    });
}

bool Library::waitForSaves(int ms) {
    return cacheWriter().waitForDone(ms);
}

void Library::removeCacheFiles(const QString &directory, const QString &profileId) {
    if (directory.isEmpty())
        return;
    const QDir dir(directory);
    QStringList prefixes;
    for (Section section : {Section::live, Section::movies, Section::series}) {
        const QString base = QStringLiteral("lib_") + profileId + QLatin1Char('_') +
                             sectionName(section) + QLatin1Char('.');
        prefixes.append(base + QStringLiteral("txt"));
        prefixes.append(base + QStringLiteral("json"));
    }
    // A playlist's programme guide is kept beside its lists.
    prefixes.append(QStringLiteral("lib_") + profileId + QStringLiteral("_guide."));
    // Names are compared, never used as patterns, so no id can reach another profile's files.
    const QStringList names =
        dir.entryList({QStringLiteral("lib_*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const bool ours = profileId.isEmpty() || std::any_of(prefixes.cbegin(), prefixes.cend(),
                                                             [&name](const QString &prefix) {
                                                                 return name.startsWith(prefix);
                                                             });
        if (ours)
            QFile::remove(dir.filePath(name));
    }
}

QCoro::Task<> Library::saved() {
    const QList<QFuture<void>> pending = m_saves;
    for (QFuture<void> save : pending)
        co_await save;
}

bool Library::writeCacheFile(const QString &path, qint64 writtenMs, const QList<Category> &cats,
                             const QList<ContentItem> &list, WriteFailure *why,
                             const std::function<bool()> &abandon) {
    // QSaveFile writes to a temporary file with a unique name beside the target and renames
    // it over the target only when everything was written.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    const auto fail = [&file, &path, why] {
        if (why)
            *why = writeFailureOf(file, path);
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    // Lists name the user's playlists: closed to others before anything is written.
    if (!file.setPermissions(kPrivateFile))
        return fail();
    QByteArray buffer;
    buffer.reserve(1 << 20);
    buffer.append(QByteArray::number(writtenMs));
    buffer.append('\n');
    auto flush = [&] {
        if (buffer.size() >= (1 << 20)) {
            if (abandon && abandon())
                return false;
            if (file.write(buffer) != buffer.size())
                return false;
            buffer.clear();
        }
        return true;
    };
    for (const Category &c : cats) {
        buffer.append('C');
        buffer.append(c.toJson());
        buffer.append('\n');
        if (!flush())
            return fail();
    }
    for (const ContentItem &item : list) {
        buffer.append('I');
        item.appendJson(buffer);
        buffer.append('\n');
        if (!flush())
            return fail();
    }
    // Flushed before the commit: a commit whose buffered bytes find the disk full may still
    // report success and leave an empty file in place of the old one.
    if (file.write(buffer) != buffer.size() || !file.flush() || !file.commit())
        return fail();
    return true;
}

namespace {

// The records of one stretch of a cache file, read on its own thread.
struct CachePart {
    bool ok = true;
    bool sawFirstLine = false;
    qint64 writtenMs = 0;
    QList<Category> categories;
    QList<ContentItem> items;
};

// Files smaller than this are read on one thread.
constexpr qint64 kParallelFrom = 4 << 20;
// Item lines are a few hundred bytes long; lists are reserved for lines of this length.
constexpr qsizetype kLineEstimate = 256;

// Handles a line of the file that holds no record: the first line with the time the file was
// written, or a line of no kind, which is skipped; false when it breaks the whole file.
bool readOtherLine(QByteArrayView line, bool first, CachePart &part) {
    if (!isValidUtf8(line))
        return false;
    if (first) {
        part.sawFirstLine = true;
        bool ok = false;
        const qint64 ms = QString::fromUtf8(line).trimmed().toLongLong(&ok);
        part.writtenMs = ok ? ms : 0;
    }
    return true;
}

// Reads the lines of `text`, which begins at the start of a line (of the file's first line
// when `first`); the text after the last line feed is a last line.
CachePart readCacheLines(QByteArrayView text, bool first, qsizetype expectedItems,
                         const ReadLimits &limits) {
    CachePart part;
    part.items.reserve(qMin(expectedItems, limits.entries));
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        // Record lines are parsed many at a time, the parse checking their UTF-8 as it goes.
        if (!first && (*p == 'I' || *p == 'C')) {
            const qsizetype used =
                parseJsonLines(QByteArrayView(p, end - p), "IC",
                               [&](char letter, Record &&record, qsizetype length) {
                                   const qsizetype count =
                                       letter == 'I' ? part.items.size() : part.categories.size();
                                   // A file that breaks a bound is no file this program wrote.
                                   if (length > limits.objectBytes || count >= limits.entries)
                                       return false;
                                   if (letter == 'I')
                                       part.items.append(ContentItem(std::move(record)));
                                   else
                                       part.categories.append(Category(std::move(record)));
                                   return true;
                               });
            if (used < 0) {
                part.ok = false;
                return part;
            }
            p += used;
            continue;
        }
        const auto *nl = static_cast<const char *>(std::memchr(p, '\n', end - p));
        const char *lineEnd = nl ? nl : end;
        if (!readOtherLine(QByteArrayView(p, lineEnd - p), first, part)) {
            part.ok = false;
            return part;
        }
        first = false;
        p = nl ? nl + 1 : end;
    }
    return part;
}

} // namespace

CachedSection Library::readCacheFile(const QString &path) {
    CachedSection out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const qint64 size = file.size();
    // Mapped, the lines are parsed straight from the page cache; files that cannot be mapped
    // are read whole. Our writer replaces the file by a rename, never rewriting it in place,
    // so a mapped file keeps its bytes while it is read.
    QByteArray copy;
    const char *data = "";
    if (size > 0) {
        if (uchar *mapped = file.map(0, size)) {
            data = reinterpret_cast<const char *>(mapped);
        } else {
            copy = file.readAll();
            if (copy.size() != size)
                return out;
            data = copy.constData();
        }
    }
    const QByteArrayView all(data, size);
    const ReadLimits limits = ReadLimits::current();
    // Large files are read in stretches of whole lines on several threads, and the stretches'
    // lists are joined in file order.
    const int stretches = size < kParallelFrom ? 1 : qBound(1, QThread::idealThreadCount(), 4);
    QList<qsizetype> starts{0};
    for (int i = 1; i < stretches; ++i) {
        const qsizetype from = qMax(size * i / stretches, starts.last());
        const auto *nl =
            from == 0
                ? nullptr
                : static_cast<const char *>(std::memchr(data + from - 1, '\n', size - from + 1));
        starts.append(from == 0 ? 0 : nl ? nl - data + 1 : size);
    }
    starts.append(size);
    QList<QFuture<CachePart>> parts;
    for (int i = 1; i < stretches; ++i) {
        const QByteArrayView text = all.sliced(starts[i], starts[i + 1] - starts[i]);
        parts.append(QtConcurrent::run([text, limits] {
            return readCacheLines(text, false, text.size() / kLineEstimate, limits);
        }));
    }
    // The first stretch's list has room for every item, so that the others join it without
    // a new list.
    QList<CachePart> done{readCacheLines(all.first(starts[1]), true, size / kLineEstimate, limits)};
    // Every part is waited for, also after a failure: they read the mapped file.
    for (QFuture<CachePart> &future : parts)
        done.append(future.takeResult());
    bool ok = done.first().sawFirstLine || size == 0;
    qsizetype categoryCount = 0;
    qsizetype itemCount = 0;
    for (const CachePart &part : done) {
        ok = ok && part.ok;
        categoryCount += part.categories.size();
        itemCount += part.items.size();
    }
    if (!ok || itemCount > limits.entries || categoryCount > limits.entries)
        return out;
    out.writtenMs = done.first().writtenMs;
    out.categories = std::move(done.first().categories);
    out.items = std::move(done.first().items);
    out.categories.reserve(categoryCount);
    out.items.reserve(itemCount);
    for (qsizetype i = 1; i < done.size(); ++i) {
        out.categories.append(std::move(done[i].categories));
        out.items.append(std::move(done[i].items));
    }
    out.ok = true;
    return out;
}

QCoro::Task<bool> Library::_fromDisk(Section section) {
    const std::optional<QString> file = _file(section);
    if (!file || !QFile::exists(*file))
        co_return false;
    QPointer<Library> self(this);
    const QString path = *file;
    QFuture<CachedSection> reading = QtConcurrent::run([path] { return readCacheFile(path); });
    CachedSection cached = co_await reading;
    if (!self || !cached.ok || cached.items.isEmpty())
        co_return false;
    replaceLists(section, std::move(cached.categories), std::move(cached.items));
    updated.insert(section, QDateTime::fromMSecsSinceEpoch(cached.writtenMs));
    co_return true;
}

} // namespace zelto
