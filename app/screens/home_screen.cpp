/*
 * Drives one browser page: it turns the library's lists, the stored favourites and the stored
 * continue-watching entries into the rows, categories and state texts that a QML view reads, and
 * opens what the user picks. A change of section, search, sort or category ends in rebuild(),
 * which fills the model straight from the store for favourites and recents and hands library
 * sections to computeRows() for a worker thread. Loading runs apart in _load(), which calls
 * rebuild() again when it finishes. Picks go through _openEntry() and _openItem() to the player,
 * the guide or the details page. These flows are coroutines, so those that use the screen after a
 * wait first check a QPointer to it.
 */
#include "screens/home_screen.h"

#include "core/app_state.h"
#include "core/i18n.h"
#include "models/time_value.h"
#include "screens/epg_dialog.h"
#include "screens/navigator.h"
#include "screens/parental_control.h"
#include "screens/player_screen.h"
#include "services/library.h"
#include "services/source.h"
#include "services/store.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QJsonArray>
#include <QScopeGuard>
#include <QtConcurrent>

namespace zelto {

namespace {

// One asker shared by all screens. It stays an empty function until setPinAsker() fills it, and
// _toggleLocked() takes empty to mean the parental control's own prompt.
HomeScreen::PinAsker &pinAsker() {
    static HomeScreen::PinAsker asker;
    return asker;
}

// Filtering and sorting run on one worker of their own: the other core stays free for the UI
// thread, which would otherwise wait behind two busy workers on a two-core machine.
QThreadPool &listWorker() {
    // Made on first use and not deleted, so program exit does not run the pool's destructor, which
    // would wait for a job still running.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // With a single thread, a filter run that is out of date holds up the next one until it
        // ends. That is why computeRows() raises the old run's cancel flag before it queues a new
        // one.
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// Separates the sections whose items come from the Library from favourites and recents, which are
// read from the Store. Loading, the category list and the lock row apply to the former alone.
bool isLibrarySection(Section section) {
    return section == Section::live || section == Section::movies || section == Section::series;
}

} // namespace

QThreadPool &HomeScreen::workerPool() {
    return listWorker();
}

void HomeScreen::setPinAsker(PinAsker asker) {
    pinAsker() = std::move(asker);
}

QUrl HomeScreen::view() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/HomeScreenView.qml"));
}

HomeScreen::HomeScreen(Profile profile, std::shared_ptr<Source> source,
                       std::shared_ptr<Library> library, Section section, bool archiveOnly,
                       bool guideMode, Navigator *navigator, QObject *parent)
    : QObject(parent), m_profile(std::move(profile)), m_source(std::move(source)),
      m_library(std::move(library)), m_navigator(navigator), m_section(section),
      m_archiveOnly(archiveOnly), m_guideMode(guideMode), m_model(new ItemListModel(this)) {
    // The split view's callbacks go through this guard instead of a bare this, so a call that
    // arrives after the screen is gone does nothing, and the favourite query answers false.
    QPointer<HomeScreen> self(this);
    m_split = new LiveSplit(
        m_model, m_source,
        [self](const ContentItem &channel) {
            return self && Store::isFavorite(self->m_profile.id, _itemKey(Section::live, channel));
        },
        [self](const ContentItem &channel) {
            if (self)
                self->_toggleFavorite(Section::live, channel);
        },
        [self](const ContentItem &channel, int row) {
            if (self)
                self->_openItem(Section::live, channel, row);
        },
        [self](const QString &url, const QString &title) {
            if (self)
                self->_playCatchup(url, title);
        },
        nullptr, this, false);
    connect(AppState::instance(), &AppState::langChanged, this, &HomeScreen::changed);
    if (m_library)
        connect(m_library.get(), &Library::revisionChanged, this, &HomeScreen::rebuild);
    // The first rebuild shows what the library already holds. _load() then returns at once if the
    // section is there, or marks it as loading and rebuilds again.
    rebuild();
    _load(m_section);
}

HomeScreen::~HomeScreen() {
    // A QPointer is cleared only in ~QObject, after this body has run. m_closed covers the time in
    // between, which is why the coroutines test both.
    m_closed = true;
    // The flag is shared with the worker's job, so the job can still read it after this object is
    // gone. computeRows() reads it too before it touches the screen.
    if (m_cancel)
        m_cancel->store(true);
}

bool HomeScreen::hasEpg() const {
    return m_source && m_source->hasEpg();
}

QStringList HomeScreen::sortLabels() const {
    // The labels follow the order of sortModes(), the same list sortIndex() searches, so an index
    // from one fits the other.
    QStringList labels;
    for (SortMode mode : sortModes())
        labels.append(sortLabel(mode));
    return labels;
}

// The order of the tests decides what shows: loading hides an old error, and an error hides the
// empty text. Favourites and recents skip the first two because they are not loaded. An empty
// model whose rows are still being computed counts as "grid", so "empty" does not flash up before
// the result is in.
QString HomeScreen::body() const {
    if (!_isList() && loading())
        return QStringLiteral("loading");
    if (!_isList() && !errorText().isEmpty())
        return QStringLiteral("error");
    if (m_model->count() == 0 && !m_computing)
        return QStringLiteral("empty");
    return QStringLiteral("grid");
}

QString HomeScreen::emptyText() const {
    if (m_section == Section::favorites)
        return QStringLiteral("No favorites yet. Long-press a channel or movie to add one.");
    if (m_section == Section::recent)
        return QStringLiteral("Nothing to continue yet");
    return QStringLiteral("Nothing here");
}

QString HomeScreen::countLabel() const {
    return zelto::tr(QStringLiteral("All")) + QLatin1Char('(') + QString::number(count()) +
           QLatin1Char(')');
}

// The section is tested before the two mode flags, because the flags stay as constructed when the
// section changes: a catch-up screen switched to favourites is titled "Favorites".
// QT_TRANSLATE_NOOP only marks the text for translation, so the caller gets the English key.
QString HomeScreen::pageTitle() const {
    if (m_section == Section::favorites)
        return QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Favorites"));
    if (m_section == Section::recent)
        return QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Continue watching"));
    if (m_archiveOnly)
        return QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Catch up"));
    if (m_guideMode)
        return QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Live with EPG"));
    return QString();
}

bool HomeScreen::posterTiles() const {
    if (m_section == Section::live)
        return false;
    if (m_section != Section::favorites)
        return true;
    // Favourites can mix kinds. One stored movie among ten channels is enough for poster tiles,
    // while a list of channels alone, or an empty one, gives false.
    const QJsonArray favorites = Store::favorites(m_profile.id);
    return std::any_of(favorites.begin(), favorites.end(), [](const QJsonValue &entry) {
        return entry.toObject().value(QLatin1String("section")).toString() != QLatin1String("live");
    });
}

// Empty means no lock row: outside library sections, without a PIN, or with nothing locked.
// Otherwise the value names what a press would do, so "hide" is returned while locked categories
// are showing.
QString HomeScreen::lockRow() const {
    if (!isLibrarySection(m_section) || !Store::hasPin() || Store::locked(m_profile.id).isEmpty())
        return QString();
    return Store::showLocked() ? QStringLiteral("hide") : QStringLiteral("show");
}

QList<ContentItem> HomeScreen::visible() const {
    QList<ContentItem> out;
    for (int row = 0; row < m_model->count(); ++row)
        out.append(m_model->itemAt(row));
    return out;
}

QCoro::Task<> HomeScreen::settled() {
    QPointer<HomeScreen> self(this);
    // Tested again after each signal, since another change may have started a new run by the time
    // this resumes. The guard comes first because m_computing must not be read once the screen is
    // gone.
    while (self && m_computing)
        co_await qCoro(this, &HomeScreen::settledChanged);
}

// An empty search matches every name, and case is ignored. rebuild() uses this for favourites and
// recents; library sections pass the search text to listRows() instead.
bool HomeScreen::matches(const QString &name) const {
    return m_search.isEmpty() || name.toLower().contains(m_search.toLower());
}

QStringList HomeScreen::hiddenCategoryIds(Section section) const {
    QStringList ids;
    // Without a PIN, or while locked categories are shown, nothing is hidden and the locked set is
    // not read.
    if (!Store::hasPin() || Store::showLocked())
        return ids;
    // Locked keys carry their section in front. For the live section "live:12" gives "12", while a
    // key of another section does not start with "live:" and is passed over.
    const QString prefix = sectionName(section) + QLatin1Char(':');
    for (const QString &key : Store::locked(m_profile.id)) {
        if (key.startsWith(prefix))
            ids.append(key.mid(prefix.size()));
    }
    // Sorted because the ids are joined into cacheKey(): the same set in another order would
    // otherwise look like a change and filter the list again.
    ids.sort();
    return ids;
}

// Names what the computed rows depend on, so that rebuild() can tell whether they need computing
// again. The "=" before a category id keeps a category whose id is "none" ("=none") apart from no
// category at all ("none"). archiveOnly is left out because it is fixed at construction. Anything
// new that affects the rows has to be added here, or a change of it will not refresh the list.
QString HomeScreen::cacheKey() const {
    const QList<ContentItem> list =
        m_library ? m_library->items.value(m_section) : QList<ContentItem>();
    // The list's identity joins the key, so that a list replaced by a forced load with the
    // same length is filtered again too.
    return QStringList{sectionName(m_section),
                       m_category ? QStringLiteral("=") + *m_category : QStringLiteral("none"),
                       m_search,
                       QString::number(list.size()),
                       Store::showLocked() ? QStringLiteral("1") : QStringLiteral("0"),
                       sortKey(m_sort),
                       QString::number(m_library ? m_library->revision() : 0),
                       QString::number(quintptr(list.constData()), 16),
                       hiddenCategoryIds(m_section).join(QLatin1Char(','))}
        .join(QLatin1Char('|'));
}

std::shared_ptr<const SectionKeys> HomeScreen::keysFor(Section section) {
    const QList<ContentItem> list =
        m_library ? m_library->items.value(section) : QList<ContentItem>();
    KeysEntry &entry = m_keys[section];
    // The keys are reused while the list has the same data address and length, so typing a search
    // does not build them again. A new entry also starts with prepared unset, which lets
    // computeRows() prepare the new keys.
    if (!entry.keys || entry.data != list.constData() || entry.size != list.size()) {
        entry =
            KeysEntry{list.constData(), list.size(), 0, std::make_shared<const SectionKeys>(list)};
    }
    return entry.keys;
}

// Brings the model, the categories and the view in line with the current state, and may be called
// at any time. Favourites and recents are filled before it returns; for a library section the rows
// may arrive later through computeRows(), with a second changed().
void HomeScreen::rebuild() {
    if (m_closed)
        return;
    const QString pid = m_profile.id;
    QSet<QString> favoriteKeys;
    for (const QJsonValue &entry : Store::favorites(pid))
        favoriteKeys.insert(entry.toObject().value(QLatin1String("key")).toString());
    m_model->setFavoriteKeys(favoriteKeys);

    if (_isList()) {
        // A library run still going would otherwise put its rows over these entries when it
        // finishes.
        if (m_cancel)
            m_cancel->store(true);
        // The model is about to hold stored entries, so no library rows are shown any more. Were
        // the key kept, going back to the earlier section with nothing changed would match it and
        // skip the filtering.
        m_cacheKey.clear();
        m_pendingKey.clear();
        m_computing = false;
        QList<QJsonObject> list;
        const QJsonArray stored =
            m_section == Section::favorites ? Store::favorites(pid) : Store::recents(pid);
        for (const QJsonValue &value : stored) {
            const QJsonObject entry = value.toObject();
            if (m_section == Section::favorites) {
                // Builds the "section:category" form that locked keys use, from fields
                // favoriteEntry() stored: a channel of category 12 gives "live:12". This keeps a
                // favourite from a hidden category out of the list. Recents are not tested this
                // way.
                const QString categoryKey = entry.value(QLatin1String("section")).toString() +
                                            QLatin1Char(':') +
                                            jsonText(entry.value(QLatin1String("category_id")));
                if (Store::isHidden(pid, categoryKey))
                    continue;
            }
            if (!matches(jsonText(entry.value(QLatin1String("name")))))
                continue;
            list.append(entry);
        }
        m_model->setEntries(m_section, std::move(list));
    } else {
        const QString key = cacheKey();
        // Many calls come only to refresh hearts or labels. They find the key equal to that of the
        // shown rows or of the run under way, and start no filtering.
        if (key != m_cacheKey && key != m_pendingKey) {
            // Within one section the old rows stay up until the new ones are ready, which avoids a
            // blank list on each typed letter. Rows of another section are cleared at once, so
            // that they are not shown or opened under the new one.
            const bool sameSection = !m_model->isEntries() && m_model->section() == m_section;
            if (!sameSection)
                m_model->setRows(m_section, nullptr, {});
            RowQuery query;
            query.category = m_category;
            // The flag outlives a change of section, so it is applied to live channels alone.
            query.archiveOnly = m_archiveOnly && m_section == Section::live;
            query.hiddenCategories = hiddenCategoryIds(m_section);
            query.search = m_search;
            query.sort = m_sort;
            computeRows(key, std::move(query), sameSection);
        }
    }
    rebuildCategories();
    Q_EMIT changed();
}

void HomeScreen::rebuildCategories() {
    // The list view is told only of real changes, so that typing keeps its place.
    QVariantList before = std::move(m_categories);
    // A scope guard, so that the early return for favourites and recents announces its change as
    // well: leaving a section with categories empties the list, and the view has to hear of it.
    const auto announce = qScopeGuard([this, &before] {
        if (before != m_categories)
            Q_EMIT categoriesChanged();
    });
    // The list was moved from above, which leaves its content unspecified, so it is cleared before
    // use.
    m_categories.clear();
    if (!isLibrarySection(m_section))
        return;
    m_categories.append(
        QVariantMap{{QStringLiteral("kind"), QStringLiteral("all")},
                    {QStringLiteral("id"), QString()},
                    {QStringLiteral("name"), QStringLiteral(QT_TRANSLATE_NOOP("zelto", "All"))},
                    {QStringLiteral("selected"), !m_category.has_value()}});
    const QList<Category> categories =
        m_library ? m_library->categories.value(m_section) : QList<Category>();
    // The locked set is read once, not once per category.
    const QStringList hiddenIds = hiddenCategoryIds(m_section);
    const QSet<QString> hidden(hiddenIds.cbegin(), hiddenIds.cend());
    for (const Category &category : categories) {
        const QString id = category.id();
        if (hidden.contains(id))
            continue;
        // With no category picked, m_category is an empty optional and compares unequal to any id,
        // even an empty one. The "all" row is then the selected one.
        m_categories.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("category")},
                                        {QStringLiteral("id"), id},
                                        {QStringLiteral("name"), category.name()},
                                        {QStringLiteral("selected"), m_category == id}});
    }
    const QString lock = lockRow();
    if (!lock.isEmpty()) {
        m_categories.append(
            QVariantMap{{QStringLiteral("kind"), QStringLiteral("lock")},
                        {QStringLiteral("id"), QString()},
                        {QStringLiteral("name"), lock == QLatin1String("hide")
                                                     ? QStringLiteral("Hide locked categories")
                                                     : QStringLiteral("Show locked categories")},
                        {QStringLiteral("selected"), false}});
    }
}

// Filters one library section on the worker and puts the result in the model on the UI thread. The
// coroutine runs at once up to its first wait, so m_pendingKey and m_computing are set before
// rebuild() emits changed(). The parameters are taken by value because they must live on across
// the wait.
QCoro::Task<> HomeScreen::computeRows(QString key, RowQuery query, bool replaced) {
    if (m_cancel)
        m_cancel->store(true);
    // Each run has a flag of its own. Resetting one shared flag for the new run would also revive
    // the old run that was just told to stop.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    m_pendingKey = key;
    m_computing = true;
    const Section section = m_section;
    // The job holds its own reference to the keys, so it can go on reading them if the library's
    // list is replaced meanwhile.
    const std::shared_ptr<const SectionKeys> keys = keysFor(section);
    const bool hadRows = m_model->count() > 0;
    QPointer<HomeScreen> self(this);
    // The worker's future is made in a statement of its own: a lambda built inside the awaited
    // expression has its captures released twice by this compiler.
    QFuture<std::optional<std::vector<quint32>>> working =
        QtConcurrent::run(&listWorker(), [keys, query = std::move(query), cancel] {
            return listRows(*keys, query, cancel.get());
        });
    std::optional<std::vector<quint32>> rows = co_await working;
    // Past this point the run is still the latest one and the screen exists. A superseded run
    // leaves m_computing and m_pendingKey alone, since they now belong to its successor.
    if (!self || cancel->load() || !rows)
        co_return;
    m_computing = false;
    m_pendingKey.clear();
    m_cacheKey = key;
    m_model->setRows(section, keys, std::move(*rows));
    // Once the list shows, the first search or category pick is prepared for in the
    // background, so that it does not wait for it.
    KeysEntry &entry = m_keys[section];
    // keysFor() may have replaced the entry during the wait, so the keys are compared before the
    // entry is marked. The mark keeps later runs on the same keys from queuing the preparation
    // again.
    if (entry.keys == keys && !entry.prepared && keys->size() > 0) {
        entry.prepared = true;
        (void)QtConcurrent::run(&listWorker(), [keys] { keys->prepare(); });
    }
    // Sent when rows of the same section took the place of rows already listed. A first fill or a
    // change of section does not send it, as there is no place to keep.
    if (replaced && hadRows)
        Q_EMIT listReplaced();
    Q_EMIT changed();
    Q_EMIT settledChanged();
}

void HomeScreen::setSearch(const QString &text) {
    if (text == m_search)
        return;
    m_search = text;
    rebuild();
}

void HomeScreen::setSortMode(const QString &key) {
    // An unknown key falls back to sorting by number instead of being refused.
    const SortMode mode = sortModeFromKey(key).value_or(SortMode::number);
    if (mode == m_sort)
        return;
    m_sort = mode;
    rebuild();
}

// Also closes the category sheet if the pick came from there. On a wide window there is no sheet,
// and m_sheet is null.
void HomeScreen::pickAll() {
    m_category.reset();
    rebuild();
    if (m_sheet && m_navigator)
        m_navigator->close(m_sheet);
}

void HomeScreen::pickCategory(const QString &categoryId) {
    m_category = categoryId;
    rebuild();
    if (m_sheet && m_navigator)
        m_navigator->close(m_sheet);
}

QCoro::Task<> HomeScreen::_toggleLocked() {
    // Hiding needs no PIN. The picked category is dropped because it may be one of those about to
    // be hidden.
    if (Store::showLocked()) {
        Store::setShowLocked(false);
        m_category.reset();
        rebuild();
        co_return;
    }
    // Copied into the coroutine, so that the function and whatever it captured stay alive during
    // the wait, even if setPinAsker() replaces the shared one.
    const PinAsker asker = pinAsker();
    QPointer<HomeScreen> self(this);
    const bool ok =
        asker ? co_await asker(m_navigator) : co_await ParentalControl::askPin(m_navigator);
    if (!self || m_closed || !ok)
        co_return;
    Store::setShowLocked(true);
    rebuild();
}

QCoro::Task<> HomeScreen::_openCategorySheet() {
    // An open sheet blocks a second one. m_sheet is set before the wait so that pickAll() and
    // pickCategory() can close the sheet while this coroutine is suspended.
    if (m_sheet || !m_navigator)
        co_return;
    QPointer<HomeScreen> self(this);
    auto *sheet = new CategorySheet(this);
    m_sheet = sheet;
    Q_EMIT changed();
    co_await m_navigator->showSheet(
        sheet, QUrl(QStringLiteral("qrc:/Zelto/screens/qml/CategorySheetView.qml")));
    if (!self)
        co_return;
    m_sheet = nullptr;
    Q_EMIT changed();
}

// Loads a library section once and records the outcome under that section, not the current one:
// the user may have moved on, and coming back must show the right state.
QCoro::Task<> HomeScreen::_load(Section section) {
    if (!isLibrarySection(section) || !m_library)
        co_return;
    // A section that loaded as an empty list counts as present and is not asked for again. retry()
    // removes the entry first for this reason.
    if (m_library->items.contains(section))
        co_return;
    QPointer<HomeScreen> self(this);
    // Keeps the library alive through the load, even if the screen and its own reference go away.
    const std::shared_ptr<Library> library = m_library;
    m_loading[section] = true;
    m_errors.remove(section);
    rebuild();
    QString failure;
    try {
        co_await library->load(section, false, m_loads.token());
    } catch (const LoadCancelled &) {
        // Only a closed screen or a profile left behind gives up a load: nothing to show.
        co_return;
    } catch (const LoadError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || m_closed)
        co_return;
    // Null stands for no failure. An exception with an empty text still gives a string that is not
    // null, so it is reported.
    if (!failure.isNull())
        m_errors[section] = zelto::tr("Could not load: ") + failure;
    m_loading[section] = false;
    rebuild();
}

void HomeScreen::retry() {
    if (m_library)
        m_library->items.remove(m_section);
    _load(m_section);
}

void HomeScreen::_setSection(Section section) {
    // The section is set first because everything below works on it. Category and search belong to
    // the section being left, while the sort order is kept.
    m_section = section;
    m_category.reset();
    const bool hadSearch = !m_search.isEmpty();
    m_search.clear();
    if (hadSearch)
        Q_EMIT searchReset();
    rebuild();
    _load(section);
}

void HomeScreen::close() {
    if (m_navigator)
        m_navigator->close(this);
}

QCoro::Task<> HomeScreen::_openEntry(int row) {
    if (row < 0 || row >= m_model->count())
        co_return;
    // A continue-watching entry holds its own address, title and position, so it plays from there
    // without a look-up in the library.
    if (m_section == Section::recent) {
        const QJsonObject entry = m_model->entryAt(row);
        PlayerScreenInputs request;
        request.url = jsonText(entry.value(QLatin1String("url")));
        request.title = jsonText(entry.value(QLatin1String("name")));
        request.key = jsonText(entry.value(QLatin1String("key")));
        request.image = entry.value(QLatin1String("stream_icon")).toString();
        request.startMs = clampedMs(entry.value(QLatin1String("pos")).toDouble());
        co_await _play(std::move(request));
        co_return;
    }
    const Section section = m_model->itemSectionAt(row);
    const ContentItem item = m_model->targetItemAt(row);
    // Only a channel picked from the list itself has a place in it.
    const int channelIndex = m_section == Section::live ? row : -1;
    co_await _openItem(section, item, channelIndex);
}

QCoro::Task<> HomeScreen::_openItem(Section section, ContentItem item, int channelIndex) {
    switch (section) {
    case Section::live:
        if (m_guideMode && hasEpg())
            co_await _showGuide(std::move(item), channelIndex, true);
        else
            co_await _playLive(std::move(item), channelIndex);
        break;
    case Section::movies:
    case Section::series:
        co_await _openDetail(section, std::move(item));
        break;
    default:
        break;
    }
}

QCoro::Task<> HomeScreen::_playLive(ContentItem item, int channelIndex) {
    if (!m_source)
        co_return;
    QStringList urls = m_source->liveItemUrls(item);
    if (urls.isEmpty()) {
        if (m_navigator)
            m_navigator->showMessage(zelto::tr("This channel has no stream address"));
        co_return;
    }
    PlayerScreenInputs request;
    // The first address is played and the rest become alternatives: three addresses give one url
    // and two alts.
    request.url = urls.takeFirst();
    request.alts = urls;
    request.title = item.text(key::name);
    request.live = true;
    // A channel list is passed on only for a pick with a place in library rows. A favourite, or a
    // guide opened from the menu, comes with -1 and plays without one.
    if (channelIndex >= 0 && !m_model->isEntries() && m_model->keys()) {
        // The player zaps through the list as the user saw it when they picked the channel.
        request.channels = ChannelList(m_model->keys()->items(), m_model->rows());
        request.channelIndex = channelIndex;
    }
    co_await _play(std::move(request));
}

QCoro::Task<> HomeScreen::_play(PlayerScreenInputs inputs) {
    if (!m_navigator)
        co_return;
    QPointer<HomeScreen> self(this);
    inputs.profileId = m_profile.id;
    inputs.source = m_source;
    inputs.library = m_library;
    // Copied before inputs is moved into the page, because it is needed again after the player has
    // closed.
    const std::optional<ChannelList> channels = inputs.live ? inputs.channels : std::nullopt;
    auto *page = new PlayerScreen(std::move(inputs), m_navigator);
    // Zapping moves the player through the list; its last channel is noted while the page is
    // still there to ask.
    auto lastChannel = std::make_shared<int>(page->chIndex());
    connect(page, &PlayerScreen::changed, this,
            [page, lastChannel] { *lastChannel = page->chIndex(); });
    co_await m_navigator->push(page, PlayerScreen::view());
    if (!self || m_closed)
        co_return;
    rebuild();
    if (channels && *lastChannel >= 0 && *lastChannel < channels->size())
        returnToChannel(channels->at(*lastChannel), *lastChannel);
}

void HomeScreen::returnToChannel(const ContentItem &channel, int hint) {
    // The index belongs to the list the player was given, and the listed rows may have changed
    // since. The channel is therefore sought by its key, with the old index as a hint, and nothing
    // happens if it is no longer listed.
    const int row = m_model->findNear(_itemKey(Section::live, channel), hint);
    if (row < 0)
        return;
    m_split->showChannel(row);
    Q_EMIT channelReturned(row);
}

QCoro::Task<> HomeScreen::_showGuide(ContentItem item, int channelIndex, bool withWatch) {
    QPointer<HomeScreen> self(this);
    // Stays empty without withWatch, so the dialog gets no action for watching the channel.
    WatchAction watch;
    if (withWatch) {
        watch = [self, item, channelIndex] {
            if (self)
                self->_playLive(item, channelIndex);
        };
    }
    // The action is made in a statement of its own: a lambda built inside the awaited
    // expression is destroyed twice by this compiler, which releases the screen's guard record
    // one time too many and corrupts the heap once the screen goes.
    CatchupAction catchup = [self](const QString &url, const QString &title) {
        if (self)
            self->_playCatchup(url, title);
    };
    co_await showEpg(m_navigator, m_source, item, std::move(catchup), std::move(watch));
}

QCoro::Task<> HomeScreen::_playCatchup(QString url, QString title) {
    PlayerScreenInputs inputs;
    inputs.url = std::move(url);
    inputs.title = std::move(title);
    inputs.live = false;
    co_await _play(std::move(inputs));
}

qint64 HomeScreen::_resumeMs(const QString &key) const {
    return PlayerCore::savedPosition(m_profile.id, key);
}

void HomeScreen::playMovie(const ContentItem &movie) {
    PlayerScreenInputs request;
    request.key = _itemKey(Section::movies, movie);
    request.url = m_source ? m_source->vodItemUrl(movie) : QString();
    request.title = movie.text(key::name);
    request.image = _image(movie);
    request.startMs = _resumeMs(request.key);
    request.favEntry = favoriteEntry(Section::movies, movie);
    _play(std::move(request));
}

void HomeScreen::playEpisode(const ContentItem &series, const ContentItem &episode) {
    const QString id = episode.text(key::id);
    // Set only if the episode names an extension, so that the source can tell a missing one from
    // an empty one.
    std::optional<QString> extension;
    if (episode.contains(u"container_extension"))
        extension = episode.text(key::container_extension);
    PlayerScreenInputs request;
    // Key and resume position are the episode's own, while picture and series fields come from the
    // series. A series "Show" with an episode "Pilot" is titled "Show - Pilot".
    request.key = episodeKey(id);
    request.url = m_source ? m_source->episodeUrl(id, extension) : QString();
    request.title = series.text(key::name) + QStringLiteral(" - ") + episode.text(key::title);
    request.image = _image(series);
    request.startMs = _resumeMs(request.key);
    request.seriesId = series.text(key::series_id);
    request.seriesName = series.text(key::name);
    _play(std::move(request));
}

QCoro::Task<> HomeScreen::_openDetail(Section section, ContentItem item) {
    if (!m_navigator)
        co_return;
    QPointer<HomeScreen> self(this);
    // The actions below capture copies of the profile id, key and entry, so the page's star can be
    // read and changed without the screen. The play actions need the screen and go through the
    // guard.
    const QString pid = m_profile.id;
    const QString key = _itemKey(section, item);
    const QJsonObject entry = favoriteEntry(section, item);
    DetailScreen::Actions actions;
    actions.isFav = [pid, key] { return Store::isFavorite(pid, key); };
    actions.toggleFav = [self, pid, entry] { return toggleDetailFavorite(self, pid, entry); };
    actions.onPlay = [self, item] {
        if (self)
            self->playMovie(item);
    };
    actions.onPlayEpisode = [self, item](const ContentItem &episode, const QString &) {
        if (self)
            self->playEpisode(item, episode);
    };
    auto *page = new DetailScreen(item, section == Section::series, m_source, _image(item),
                                  std::move(actions), m_navigator);
    co_await m_navigator->push(page, DetailScreen::view());
    if (!self || m_closed)
        co_return;
    rebuild();
}

// Static, with the screen passed as a guard: the favourite is stored even if the screen has gone,
// and just the refresh is skipped.
QCoro::Task<> HomeScreen::toggleDetailFavorite(QPointer<HomeScreen> self, QString profileId,
                                               QJsonObject entry) {
    co_await Store::toggleFavorite(std::move(profileId), std::move(entry));
    if (self && !self->m_closed)
        self->rebuild();
}

// The stored form of a favourite. rebuild() reads key, section, category_id and name back from it,
// and posterTiles() reads section, so these field names must stay in step with both.
QJsonObject HomeScreen::favoriteEntry(Section section, const ContentItem &item) {
    QJsonObject entry{{QStringLiteral("key"), _itemKey(section, item)},
                      {QStringLiteral("section"), sectionName(section)},
                      {QStringLiteral("name"), item.value(u"name")},
                      {QStringLiteral("stream_icon"), _image(item)}};
    if (item.contains(u"category_id"))
        entry.insert(QStringLiteral("category_id"), item.value(u"category_id"));
    entry.insert(QStringLiteral("item"), item.toJsonObject());
    return entry;
}

QCoro::Task<> HomeScreen::_toggleFavorite(Section section, ContentItem item) {
    QPointer<HomeScreen> self(this);
    const bool added = co_await Store::toggleFavorite(m_profile.id, favoriteEntry(section, item));
    if (!self || m_closed)
        co_return;
    rebuild();
    if (m_navigator)
        m_navigator->showMessage(added ? QStringLiteral("Added to Favorites")
                                       : QStringLiteral("Removed from Favorites"));
}

void HomeScreen::toggleFavoriteAt(int row) {
    // The view's row may be out of date, so it is checked against the model. Recents have no
    // favourite action.
    if (row < 0 || row >= m_model->count() || m_section == Section::recent)
        return;
    _toggleFavorite(m_model->itemSectionAt(row), m_model->targetItemAt(row));
}

QCoro::Task<> HomeScreen::_menu(int row) {
    if (!m_navigator || row < 0 || row >= m_model->count())
        co_return;
    // Read before the sheet opens, because the rows can move while it is up and the row number
    // could then mean another item.
    const Section section = m_model->itemSectionAt(row);
    const ContentItem item = m_model->targetItemAt(row);
    const QJsonObject entry = m_model->entryAt(row);
    auto *menu = new ItemMenu;
    menu->name = m_model->data(m_model->index(row), ItemListModel::NameRole).toString();
    const auto addRow = [menu](const QString &action, const QString &label, bool translated,
                               bool enabled) {
        menu->rows.append(QVariantMap{{QStringLiteral("action"), action},
                                      {QStringLiteral("label"), label},
                                      {QStringLiteral("translated"), translated},
                                      {QStringLiteral("enabled"), enabled}});
    };
    // The rows are complete before the sheet is shown: the property is declared CONSTANT, so the
    // view would not hear of a later addition.
    if (m_section != Section::recent) {
        const bool favorite = Store::isFavorite(m_profile.id, _itemKey(section, item));
        addRow(QStringLiteral("favorite"),
               favorite ? QStringLiteral("Remove from Favorites")
                        : QStringLiteral("Add to Favorites"),
               false, true);
    } else {
        addRow(QStringLiteral("removeProgress"),
               QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Remove from Continue watching")), true,
               true);
    }
    if (section == Section::live && hasEpg())
        addRow(QStringLiteral("guide"),
               QStringLiteral(QT_TRANSLATE_NOOP("zelto", "TV guide / catch-up")), true, true);

    QPointer<HomeScreen> self(this);
    const QVariant chosen = co_await m_navigator->showSheet(
        menu, QUrl(QStringLiteral("qrc:/Zelto/screens/qml/ItemMenuView.qml")));
    if (!self || m_closed)
        co_return;
    // A sheet closed without a choice is expected to give an empty text, which matches none of the
    // actions.
    const QString action = chosen.toString();
    if (action == QLatin1String("favorite")) {
        co_await _toggleFavorite(section, item);
    } else if (action == QLatin1String("guide")) {
        co_await _showGuide(item, -1, false);
    } else if (action == QLatin1String("removeProgress")) {
        co_await Store::removeProgress(m_profile.id, entry.value(QLatin1String("key")).toString());
        // Checked again because removing the progress was another wait, during which the screen
        // may have closed.
        if (self && !m_closed)
            rebuild();
    }
}

} // namespace zelto
