/*
 * Keeps the guide grid's shared state (channel list, scroll offset, clock reading and focus) and
 * turns each channel's guide into a list of boxes. A load or a change of category or search goes
 * through refilter(), which rebuilds the channel rows in one reset. Each GuideRowModel asks the
 * screen's queue for its guide in attach(), lays it out in fill(), and from then on answers the
 * screen's offset, width and clock signals with small row changes. Focus and taps name a programme
 * by its place in the guide list the queue returns, not by its place among the boxes shown.
 */
#include "screens/guide_grid_screen.h"

#include "core/i18n.h"
#include "screens/navigator.h"
#include "screens/player_screen.h"
#include "services/guide_queue.h"
#include "services/library.h"
#include "services/load_error.h"
#include "services/source.h"
#include "services/store.h"

#include <QVariantMap>

#include <algorithm>

namespace zelto {

int GuideChannelModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant GuideChannelModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Two steps: the view's row gives a place in the full list, and that place gives the channel.
    // With m_rows {4, 9}, row 1 reads m_all[9].
    const ContentItem &item = m_all[m_rows[size_t(index.row())]];
    switch (role) {
    case NameRole:
        return item.text(key::name);
    case StreamIdRole:
        return item.text(key::stream_id);
    default:
        return {};
    }
}

QHash<int, QByteArray> GuideChannelModel::roleNames() const {
    return {{NameRole, "name"}, {StreamIdRole, "streamId"}};
}

void GuideChannelModel::setChannels(QList<ContentItem> all, std::vector<int> rows) {
    // Taken before the reset because count() reads m_rows, which is replaced below. The list and
    // its row numbers change inside the same reset, since row numbers made for one list mean
    // nothing in another.
    const int before = count();
    beginResetModel();
    m_all = std::move(all);
    m_rows = std::move(rows);
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

// Unlike data(), this takes a row from callers that may hold an outdated one, so a row out of
// range gives a default item rather than reading past the end.
ContentItem GuideChannelModel::channel(int row) const {
    if (row < 0 || row >= count())
        return {};
    return m_all[m_rows[size_t(row)]];
}

GuideGridScreen::GuideGridScreen(std::shared_ptr<Source> source, std::shared_ptr<Library> library,
                                 QString profileId, Navigator *navigator, CoreClock *clock,
                                 QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_library(std::move(library)),
      m_profileId(std::move(profileId)), m_navigator(navigator),
      m_clock(clock ? clock : &CoreClock::system()), m_channels(new GuideChannelModel(this)),
      m_guides(new GuideQueue(m_source, this)) {
    // One reading serves both values, so the axis and the current time cannot fall on different
    // sides of an hour change. m_start is not moved again, which is why the hour labels can be a
    // constant property.
    const qint64 nowMs = m_clock->nowMs();
    m_start = guide::axisStart(nowMs);
    m_now = nowMs / 1000;
    // Filtering first shows at once whatever live channels the library already holds; _load()
    // filters again when it ends.
    refilter();
    _load();
}

GuideGridScreen::~GuideGridScreen() {
    // ~QObject clears QPointers only after this class's members are destroyed, so a coroutine
    // resumed in between would still see a non-null pointer. The flag covers that gap.
    m_closed = true;
}

QUrl GuideGridScreen::view() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/GuideGridScreenView.qml"));
}

QCoro::Task<> GuideGridScreen::_load() {
    if (!m_library || m_loadRunning)
        co_return;
    // The screen can be destroyed while the load is suspended. The coroutine therefore keeps its
    // own share of the library and a QPointer to the screen, and touches no member after the wait
    // until both checks below have passed.
    QPointer<GuideGridScreen> self(this);
    const std::shared_ptr<Library> library = m_library;
    m_loadRunning = true;
    // loading() is true only while there is no error text, so clearing it and signalling brings
    // the loading state back during a retry.
    if (!m_error.isEmpty()) {
        m_error.clear();
        Q_EMIT channelsChanged();
    }
    QString failure;
    try {
        co_await library->load(Section::live, false, m_loads.token());
    } catch (const LoadCancelled &) {
        // Only a closed screen gives up its load: nothing to show.
    } catch (const LoadError &error) {
        failure = error.message();
    } catch (const std::exception &) {
        failure = zelto::tr(QStringLiteral("The lists could not be read: try again"));
    }
    if (!self || m_closed)
        co_return;
    m_loadRunning = false;
    // A load that ended without the lists is a failure too, or the spinner would stay.
    if (failure.isEmpty() && !library->items.contains(Section::live))
        failure = library->failures.value(Section::live);
    // A failure is shown only when there is no live list at all; if the library still holds one,
    // the channels stay on view. The text must be set before refilter(), whose channelsChanged
    // also announces errorText and loading.
    if (!failure.isEmpty() && !library->items.contains(Section::live))
        m_error = zelto::tr(QStringLiteral("Could not load: ")) + failure;
    refilter();
    Q_EMIT categoriesChanged();
}

void GuideGridScreen::retry() {
    // Only a load that left an error text can be repeated. _load() clears that text as it starts,
    // so a second call during the retry stops here.
    if (m_closed || m_error.isEmpty())
        return;
    _load();
}

bool GuideGridScreen::loading() const {
    return !m_library || (!m_library->items.contains(Section::live) && m_error.isEmpty());
}

QStringList GuideGridScreen::hourLabels() const {
    QStringList out;
    for (int i = 0; i < guide::kHours; ++i)
        out.append(guide::hourLabel(m_start, i));
    return out;
}

void GuideGridScreen::setOffset(double offset) {
    const double clamped = std::clamp(offset, 0.0, kMaxOffset);
    // Comes before the early return, so a scroll that is already at the end of the axis still
    // refreshes the time.
    touchNow();
    // qFuzzyCompare is relative and does not work against zero, which is a valid offset here;
    // adding 1 to both sides keeps the comparison meaningful.
    if (qFuzzyCompare(clamped + 1, m_offset + 1))
        return;
    m_offset = clamped;
    Q_EMIT offsetChanged();
}

void GuideGridScreen::touchNow() {
    const qint64 now = m_clock->nowSecs();
    // The reading is in whole seconds, so many calls within one second, as in a drag, signal at
    // most once.
    if (now == m_now)
        return;
    m_now = now;
    Q_EMIT nowChanged();
}

void GuideGridScreen::setViewWidth(double width) {
    if (qFuzzyCompare(width + 1, m_viewWidth + 1))
        return;
    m_viewWidth = width;
    Q_EMIT viewWidthChanged();
}

QVariantList GuideGridScreen::categories() const {
    // The first entry has an empty id, the same value m_category holds when no category is chosen,
    // so passing it to setCategory() removes the filter.
    QVariantList out{
        QVariantMap{{QStringLiteral("id"), QString()},
                    {QStringLiteral("name"), QStringLiteral(QT_TRANSLATE_NOOP("zelto", "All"))},
                    {QStringLiteral("all"), true}}};
    if (!m_library)
        return out;
    for (const Category &category : m_library->categories.value(Section::live)) {
        const QString id = category.id();
        if (Store::isHidden(m_profileId, QStringLiteral("live:") + id))
            continue;
        out.append(QVariantMap{{QStringLiteral("id"), id},
                               {QStringLiteral("name"), category.name()},
                               {QStringLiteral("all"), false}});
    }
    return out;
}

QString GuideGridScreen::categoryName() const {
    if (m_category.isEmpty())
        return QString();
    for (const Category &category :
         m_library ? m_library->categories.value(Section::live) : QList<Category>()) {
        if (category.id() == m_category)
            return category.name();
    }
    // The chosen category is not in the library's list, for example before the lists have loaded,
    // so its id stands in for the name.
    return m_category;
}

void GuideGridScreen::setCategory(const QString &categoryId) {
    if (categoryId == m_category)
        return;
    m_category = categoryId;
    refilter();
}

void GuideGridScreen::setQuery(const QString &text) {
    if (text == m_query)
        return;
    m_query = text;
    refilter();
}

void GuideGridScreen::refilter() {
    QList<ContentItem> all =
        m_library ? m_library->items.value(Section::live) : QList<ContentItem>();
    // Each category's lock is looked up once rather than once per channel.
    QHash<QString, bool> hidden;
    // The "live:" prefix must match the one used in categories(); otherwise a category could be
    // missing from the menu while its channels were still listed.
    const auto isHidden = [&](const QString &categoryId) {
        auto it = hidden.find(categoryId);
        if (it == hidden.end())
            it = hidden.insert(categoryId,
                               Store::isHidden(m_profileId, QStringLiteral("live:") + categoryId));
        return *it;
    };
    const QString query = m_query.toLower();
    if (!query.isEmpty() && (m_lowerOf != all.constData() || m_lowerNames.size() != all.size())) {
        m_lowerNames.clear();
        m_lowerNames.reserve(all.size());
        for (const ContentItem &item : all)
            m_lowerNames.append(item.text(key::name).toLower());
        m_lowerOf = all.constData();
    }
    std::vector<int> rows;
    rows.reserve(size_t(all.size()));
    for (int i = 0; i < all.size(); ++i) {
        const ContentItem &item = all[i];
        const QString categoryId = item.text(key::category_id);
        if (isHidden(categoryId))
            continue;
        if (!m_category.isEmpty() && categoryId != m_category)
            continue;
        // m_lowerNames runs parallel to the full list, so it is indexed by i and not by the number
        // of rows accepted so far.
        if (!query.isEmpty() && !m_lowerNames[i].contains(query))
            continue;
        rows.push_back(i);
    }
    m_channels->setChannels(std::move(all), std::move(rows));
    // Keeps the focus inside the shorter list: with focus on row 7 and 3 channels left it moves to
    // row 2, and with none left it becomes -1, meaning no focus.
    if (m_focusRow >= m_channels->count())
        m_focusRow = m_channels->count() - 1;
    if (m_focusRow >= 0 || m_focusEntry >= 0) {
        // The row may now hold another channel, where the old entry number would point at an
        // unrelated programme, so the focus falls back to the name.
        m_focusEntry = -1;
        Q_EMIT focusChanged();
    }
    Q_EMIT channelsChanged();
    Q_EMIT filterChanged();
}

QList<GuideBox> GuideGridScreen::boxesOf(int row) const {
    const QString id = m_channels->channel(row).text(key::stream_id);
    // An empty result can mean that the guide has not arrived or that it has no programme to
    // place. The boxes are worked out from the queue's entries on each call, so this does not
    // depend on the row being drawn.
    if (id.isEmpty() || !m_guides->isDone(id))
        return {};
    return guide::placeBoxes(m_guides->entries(id), m_start);
}

void GuideGridScreen::playChannel(int row) {
    if (row < 0 || row >= m_channels->count())
        return;
    _playLive(m_channels->channel(row));
}

void GuideGridScreen::tapBox(int row, int entry) {
    if (row < 0 || row >= m_channels->count())
        return;
    const ContentItem channel = m_channels->channel(row);
    const QList<GuideEntry> entries = m_guides->entries(channel.text(key::stream_id));
    // The entry is a place in the queue's list, the number placeBoxes() stored in the box, and it
    // is checked again here because it comes from the view.
    if (entry < 0 || entry >= entries.size())
        return;
    _tap(channel, entries[entry]);
}

// Both arguments are taken by value because the coroutine can outlive the caller's variables and a
// reset of the channel model.
QCoro::Task<> GuideGridScreen::_tap(ContentItem channel, GuideEntry entry) {
    const GuideTimes times = GuideTimes::of(entry);
    // Judged by the screen's last clock reading, the same one the rows draw their marks from.
    // Airing is tested first, so a current programme plays live even if it could also be replayed.
    if (times.airing(m_now)) {
        co_await _playLive(std::move(channel));
        co_return;
    }
    if (!times.catchup(m_now) || !m_source)
        co_return;
    const std::optional<QString> url = m_source->catchupUrl(channel, entry);
    if (!url)
        co_return;
    co_await _openPlayer(
        *url, channel.text(key::name) + QStringLiteral(" - ") + entry.text(key::title), false, {});
}

QCoro::Task<> GuideGridScreen::_playLive(ContentItem channel) {
    if (!m_source)
        co_return;
    QStringList urls = m_source->liveItemUrls(channel);
    if (urls.isEmpty()) {
        if (m_navigator)
            m_navigator->showMessage(zelto::tr("This channel has no stream address"));
        co_return;
    }
    // The first address is the one to play; the others go along as alternatives, in the order the
    // source gave them.
    const QString first = urls.takeFirst();
    co_await _openPlayer(first, channel.text(key::name), true, urls);
}

QCoro::Task<> GuideGridScreen::_openPlayer(QString url, QString title, bool live,
                                           QStringList alts) {
    if (!m_navigator)
        co_return;
    PlayerScreenInputs inputs;
    inputs.url = std::move(url);
    inputs.title = std::move(title);
    inputs.profileId = m_profileId;
    inputs.live = live;
    inputs.alts = std::move(alts);
    auto *page = new PlayerScreen(std::move(inputs), m_navigator);
    co_await m_navigator->push(page, PlayerScreen::view());
}

void GuideGridScreen::close() {
    if (m_navigator)
        m_navigator->close(this);
}

std::optional<GuideBox> GuideGridScreen::focusedBox() const {
    if (m_focusRow < 0 || m_focusEntry < 0)
        return std::nullopt;
    // Searched by entry number because boxes and entries do not line up: placeBoxes() leaves out
    // programmes without usable times or outside the axis.
    for (const GuideBox &box : boxesOf(m_focusRow)) {
        if (box.entry == m_focusEntry)
            return box;
    }
    return std::nullopt;
}

namespace {

// Boxes in the order of their times, which is the order the arrows go through them whatever
// order the provider sent.
QList<GuideBox> byTime(QList<GuideBox> boxes) {
    // Stable, so programmes with the same start keep the provider's order and the arrows step
    // through them the same way each time.
    std::stable_sort(boxes.begin(), boxes.end(), [](const GuideBox &a, const GuideBox &b) {
        return a.times.begin < b.times.begin;
    });
    return boxes;
}

} // namespace

bool GuideGridScreen::moveFocus(int later, int down) {
    const int count = m_channels->count();
    if (count == 0)
        return false;
    // Without a valid focus the first key press only places it on the first channel's name,
    // whatever its direction.
    if (m_focusRow < 0 || m_focusRow >= count) {
        focusAt(0, -1);
        return true;
    }
    // The time at the left edge of the view, in seconds: an offset of one and a half hour widths
    // gives m_start + 5400.
    const qint64 viewLeft = m_start + qint64(m_offset / kHourWidth * 3600);
    // Vertical movement wins when both arguments are set, and it goes one row at a time however
    // large the value is.
    if (down != 0) {
        const int row = m_focusRow + (down > 0 ? 1 : -1);
        if (row < 0 || row >= count)
            return false;
        int entry = -1;
        // An anchor of 0 means the focus was in the name column, so it stays there. Otherwise the
        // anchor is left unchanged, even when the new row has no boxes, so the next row down can
        // pick up the same time again.
        if (m_anchor != 0) {
            const QList<GuideBox> boxes = byTime(boxesOf(row));
            // The box that covers the time the focus keeps, else the nearest one to it.
            qint64 bestDistance = std::numeric_limits<qint64>::max();
            for (const GuideBox &box : boxes) {
                // Ends are exclusive, hence the + 1 after a box. For an anchor of 10:30, a box
                // ending at 10:00 is 1801 away and one starting at 11:00 is 1800 away, so the
                // later one is chosen. A box that covers the anchor scores 0.
                const qint64 distance = m_anchor < box.times.begin  ? box.times.begin - m_anchor
                                        : m_anchor >= box.times.end ? m_anchor - box.times.end + 1
                                                                    : 0;
                if (distance < bestDistance) {
                    bestDistance = distance;
                    entry = box.entry;
                }
            }
        }
        m_focusRow = row;
        m_focusEntry = entry;
        Q_EMIT focusChanged();
        revealFocus();
        return true;
    }
    if (later == 0)
        return false;
    const QList<GuideBox> boxes = byTime(boxesOf(m_focusRow));
    qsizetype at = -1;
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        if (boxes[i].entry == m_focusEntry)
            at = i;
    }
    qsizetype target = -2;
    if (m_focusEntry < 0) {
        if (later < 0 || boxes.isEmpty())
            return false;
        // From the name, the first programme in sight.
        target = 0;
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            if (boxes[i].times.end > viewLeft) {
                target = i;
                break;
            }
        }
    } else if (later > 0) {
        if (at + 1 >= boxes.size())
            return false;
        target = at + 1;
    } else {
        // Left of the first box this gives -1, which the test below takes as a move to the
        // channel's name.
        target = at - 1;
    }
    if (target < 0) {
        m_focusEntry = -1;
        m_anchor = 0;
    } else {
        m_focusEntry = boxes[target].entry;
        // Keeps the part of the programme that is in view, held inside the programme itself. For
        // one running 9:00 to 11:00 with the view starting at 10:00 the anchor is 10:00, so moving
        // down lands near what is on screen and not at 9:00. If the view started at 12:00 it would
        // be 10:59:59.
        m_anchor = std::max(boxes[target].times.begin, viewLeft);
        m_anchor = std::min(m_anchor, boxes[target].times.end - 1);
    }
    Q_EMIT focusChanged();
    revealFocus();
    return true;
}

void GuideGridScreen::focusAt(int row, int entry) {
    if (row < 0 || row >= m_channels->count())
        return;
    // Row and entry are stored before focusedBox() is called because it reads them. An entry with
    // no box, including -1, ends up as focus on the name with an anchor of 0.
    m_focusRow = row;
    m_focusEntry = entry;
    m_anchor = 0;
    if (const std::optional<GuideBox> box = focusedBox())
        m_anchor = box->times.begin;
    else
        m_focusEntry = -1;
    Q_EMIT focusChanged();
    revealFocus();
}

void GuideGridScreen::revealFocus() {
    if (m_focusRow < 0)
        return;
    // The row is revealed even when the name has the focus; only the sideways scroll below needs a
    // box and a known view width.
    Q_EMIT revealRow(m_focusRow);
    const std::optional<GuideBox> box = focusedBox();
    if (!box || m_viewWidth <= 0)
        return;
    // Cut to the axis, since a programme may start before it or run past its end and those parts
    // cannot be scrolled to.
    const double left = std::max(0.0, box->left);
    const double right = std::min(kAxisWidth, box->left + box->width);
    if (left < m_offset)
        setOffset(left);
    else if (right > m_offset + m_viewWidth)
        setOffset(std::min(left, right - m_viewWidth));
}

void GuideGridScreen::activateFocused() {
    if (m_focusRow < 0)
        return;
    if (m_focusEntry < 0)
        playChannel(m_focusRow);
    else
        tapBox(m_focusRow, m_focusEntry);
}

GuideRowModel::GuideRowModel(QObject *parent) : QAbstractListModel(parent) {}

GuideRowModel::~GuideRowModel() {
    if (m_screen && !m_asked.isEmpty())
        m_screen->guides()->drop(m_asked);
}

int GuideRowModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_listed.size());
}

QVariant GuideRowModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // m_listed holds places in m_boxes, and m_flags runs parallel to m_boxes, so both are read
    // with this place and not with the view's row.
    const int at = m_listed[size_t(index.row())];
    const GuideBox &box = m_boxes[at];
    switch (role) {
    case LeftRole:
        return box.left;
    case WidthRole:
        return box.width;
    case TitleRole:
        return box.title;
    case AiringRole:
        // Bit 1 marks a programme that is airing and bit 2 one that can be replayed, as set in
        // fill() and updateFlags().
        return (m_flags[size_t(at)] & 1) != 0;
    case CatchupRole:
        return (m_flags[size_t(at)] & 2) != 0;
    case EntryRole:
        return box.entry;
    default:
        return {};
    }
}

QHash<int, QByteArray> GuideRowModel::roleNames() const {
    return {{LeftRole, "boxLeft"},  {WidthRole, "boxWidth"},  {TitleRole, "title"},
            {AiringRole, "airing"}, {CatchupRole, "catchup"}, {EntryRole, "entry"}};
}

void GuideRowModel::setScreen(GuideGridScreen *screen) {
    if (m_screen == screen)
        return;
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    Q_EMIT screenChanged();
    attach();
}

void GuideRowModel::setStreamId(const QString &streamId) {
    if (m_streamId == streamId)
        return;
    m_streamId = streamId;
    Q_EMIT streamIdChanged();
    attach();
}

void GuideRowModel::componentComplete() {
    // Until this point attach() does nothing, so the properties QML sets one after another lead to
    // a single request made with both screen and stream id in place.
    m_complete = true;
    attach();
}

void GuideRowModel::attach() {
    // Called after each change of screen or stream id, so every step below has to bear being
    // repeated.
    if (!m_complete || !m_screen)
        return;
    GuideQueue *queue = m_screen->guides();
    if (!m_asked.isEmpty() && m_asked != m_streamId)
        queue->drop(m_asked);
    m_asked = m_streamId;
    // Cleared before connecting again; otherwise each further call would add another set of
    // connections and every signal would run its slot several times.
    disconnect(queue, nullptr, this, nullptr);
    disconnect(m_screen, nullptr, this, nullptr);
    connect(queue, &GuideQueue::ready, this, [this](const QString &id) {
        if (id == m_streamId)
            fill();
    });
    connect(m_screen, &GuideGridScreen::nowChanged, this, &GuideRowModel::updateFlags);
    connect(m_screen, &GuideGridScreen::offsetChanged, this, &GuideRowModel::follow);
    connect(m_screen, &GuideGridScreen::viewWidthChanged, this, &GuideRowModel::follow);
    // A channel without a stream id has no guide to ask for.
    if (!m_streamId.isEmpty())
        queue->want(m_streamId);
    // Needed even after asking: the queue may already hold this guide from an earlier row, and if
    // not, this clears the previous channel's boxes and shows the loading state.
    fill();
}

void GuideRowModel::fill() {
    QList<GuideBox> boxes;
    QString status = QStringLiteral("loading");
    if (m_screen && (m_streamId.isEmpty() || m_screen->guides()->isDone(m_streamId))) {
        boxes = m_streamId.isEmpty() ? QList<GuideBox>()
                                     : guide::placeBoxes(m_screen->guides()->entries(m_streamId),
                                                         m_screen->axisStart());
        status = m_screen->guides()->entries(m_streamId).isEmpty() ? QStringLiteral("empty")
                                                                   : QStringLiteral("boxes");
        // Done before the reset on purpose. It can emit nowChanged, which runs updateFlags() on
        // this row while the old boxes and flags still match in size, and the flags below are then
        // worked out from the fresh time.
        m_screen->touchNow();
    }
    beginResetModel();
    m_boxes = std::move(boxes);
    m_flags.assign(size_t(m_boxes.size()), 0);
    const qint64 now = m_screen ? m_screen->now() : 0;
    for (qsizetype i = 0; i < m_boxes.size(); ++i)
        m_flags[size_t(i)] = quint8((m_boxes[i].times.airing(now) ? 1 : 0) |
                                    (m_boxes[i].times.catchup(now) ? 2 : 0));
    // Must follow the new boxes and flags, since it stores places in m_boxes that data() uses to
    // read both.
    m_listed = inSight();
    endResetModel();
    if (status != m_status) {
        // Announced after the reset, so whoever reacts to the new status already finds the
        // matching rows.
        m_status = status;
        Q_EMIT statusChanged();
    }
}

void GuideRowModel::updateFlags() {
    if (!m_screen)
        return;
    const qint64 now = m_screen->now();
    for (qsizetype i = 0; i < m_boxes.size(); ++i) {
        const quint8 flags = quint8((m_boxes[i].times.airing(now) ? 1 : 0) |
                                    (m_boxes[i].times.catchup(now) ? 2 : 0));
        if (flags == m_flags[size_t(i)])
            continue;
        // Updated for boxes out of sight as well, so that follow() can list them later without
        // working out their flags.
        m_flags[size_t(i)] = flags;
        // The binary search relies on m_listed being in ascending order, which inSight() ensures
        // by walking the boxes from first to last.
        const auto listed = std::lower_bound(m_listed.begin(), m_listed.end(), int(i));
        if (listed != m_listed.end() && *listed == int(i)) {
            const int row = int(listed - m_listed.begin());
            Q_EMIT dataChanged(index(row), index(row), {AiringRole, CatchupRole});
        }
    }
}

std::vector<int> GuideRowModel::inSight() const {
    std::vector<int> out;
    const double width = m_screen ? m_screen->viewWidth() : 0;
    // Before the view has a width there is no telling what is in sight, so all are listed.
    const bool all = width <= 0;
    // Without a screen the width is 0 and all is true, so m_screen is not dereferenced here. With
    // the offset at hour 3 and a view four hours wide, the range is hour 2 to hour 8; a box ending
    // exactly at hour 2 is left out.
    const double from = all ? 0 : m_screen->offset() - kMargin;
    const double to = all ? 0 : m_screen->offset() + width + kMargin;
    for (qsizetype i = 0; i < m_boxes.size(); ++i) {
        const GuideBox &box = m_boxes[i];
        if (all || (box.left + box.width > from && box.left < to))
            out.push_back(int(i));
    }
    return out;
}

void GuideRowModel::follow() {
    std::vector<int> next = inSight();
    if (next == m_listed)
        return;
    // Both lists keep the guide's order, so the boxes that leave come out as runs from the
    // end backwards, and the ones that come are then slotted in front to back.
    std::vector<bool> stays(size_t(m_boxes.size()), false);
    for (const int i : next)
        stays[size_t(i)] = true;
    for (size_t end = m_listed.size(); end > 0;) {
        if (stays[size_t(m_listed[end - 1])]) {
            --end;
            continue;
        }
        size_t begin = end - 1;
        while (begin > 0 && !stays[size_t(m_listed[begin - 1])])
            --begin;
        // Qt takes an inclusive last row while end is one past it, hence the - 1. The list must
        // change between the begin and end calls, and working backwards keeps the row numbers
        // still to be visited valid.
        beginRemoveRows({}, int(begin), int(end) - 1);
        m_listed.erase(m_listed.begin() + qsizetype(begin), m_listed.begin() + qsizetype(end));
        endRemoveRows();
        end = begin;
    }
    size_t at = 0;
    for (size_t k = 0; k < next.size();) {
        if (at < m_listed.size() && m_listed[at] == next[k]) {
            ++at;
            ++k;
            continue;
        }
        // What is left of m_listed is now a subsequence of next, so a run of new boxes lasts until
        // the next box already listed. With {3, 4} listed and {1, 2, 3, 4} wanted, the run is 1
        // and 2, inserted as rows 0 to 1 in one step.
        size_t runEnd = k + 1;
        while (runEnd < next.size() && (at >= m_listed.size() || m_listed[at] != next[runEnd]))
            ++runEnd;
        beginInsertRows({}, int(at), int(at + runEnd - k) - 1);
        m_listed.insert(m_listed.begin() + qsizetype(at), next.begin() + qsizetype(k),
                        next.begin() + qsizetype(runEnd));
        endInsertRows();
        at += runEnd - k;
        k = runEnd;
    }
}

} // namespace zelto
