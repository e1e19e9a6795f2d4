/*
 * Starts playback for a title page. A movie goes straight to its callback; a series first awaits
 * its episode list, then hands one episode to the other callback. Either end of that wait updates
 * the busy and error state and emits changed().
 */
#include "screens/interim_pages.h"

#include "i18n.h"
#include "services/source.h"

#include <QPointer>

namespace zelto {

QUrl InterimDetailPage::view() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/InterimDetailPageView.qml"));
}

InterimDetailPage::InterimDetailPage(ContentItem item, bool isSeries,
                                     std::shared_ptr<Source> source, QString image,
                                     PlayMovie onPlay, PlayEpisode onPlayEpisode, QObject *parent)
    : QObject(parent), m_item(std::move(item)), m_isSeries(isSeries), m_source(std::move(source)),
      m_image(std::move(image)), m_onPlay(std::move(onPlay)),
      m_onPlayEpisode(std::move(onPlayEpisode)) {}

QCoro::Task<> InterimDetailPage::_watch() {
    if (!m_isSeries) {
        if (m_onPlay)
            m_onPlay();
        co_return;
    }
    // A second press during the request is ignored.
    if (m_busy)
        co_return;
    // The page can be destroyed while the coroutine is suspended, so no member may be touched
    // afterwards until this is checked.
    QPointer<InterimDetailPage> self(this);
    const std::shared_ptr<Source> source = m_source;
    m_busy = true;
    m_error.clear();
    Q_EMIT changed();
    Seasons seasons;
    QString failure;
    try {
        seasons = co_await source->seriesEpisodes(m_item.text(key::series_id));
    } catch (const LoadError &error) {
        failure = error.message();
    } catch (const std::exception &) {
        failure = zelto::tr("The episodes could not be read");
    }
    if (!self)
        co_return;
    m_busy = false;
    // Empty seasons are skipped: with 0, 0 and 8 episodes, the third season is used.
    const auto first = std::find_if(seasons.cbegin(), seasons.cend(),
                                    [](const Season &s) { return !s.episodes.isEmpty(); });
    if (!failure.isEmpty())
        m_error = zelto::tr("Could not load: ") + failure;
    else if (first == seasons.cend())
        m_error = zelto::tr("No episodes");
    Q_EMIT changed();
    if (m_error.isEmpty() && m_onPlayEpisode)
        m_onPlayEpisode(first->episodes.constFirst(), first->key);
}

} // namespace zelto
