/*
 * Declares the object behind a title's QML page, which binds to its properties and calls watch().
 * The constructor takes the item, the source and both play callbacks, so the page itself holds no
 * playback code. Its title and image stay fixed for its lifetime, while busy and error share one
 * notification.
 */
#pragma once

#include "models/content_item.h"
#include "models/types.h"
#include "screens/section_lists.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelto {

class Navigator;
class Source;

// A title's name and "Watch Now", standing in for the details screen. A series plays its
// first episode.
class InterimDetailPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the section browser")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString image READ image CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    using PlayMovie = std::function<void()>;
    using PlayEpisode = std::function<void(const ContentItem &episode, const QString &season)>;

    static QUrl view();

    InterimDetailPage(ContentItem item, bool isSeries, std::shared_ptr<Source> source,
                      QString image, PlayMovie onPlay, PlayEpisode onPlayEpisode,
                      QObject *parent = nullptr);

    QString title() const { return m_item.text(key::name); }
    QString image() const { return m_image; }
    bool isSeries() const { return m_isSeries; }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    const ContentItem &item() const { return m_item; }

    // Drops the returned task; a QCoro coroutine still runs to its end without being awaited.
    Q_INVOKABLE void watch() { _watch(); }
    QCoro::Task<> _watch();

Q_SIGNALS:
    void changed();

private:
    ContentItem m_item;
    bool m_isSeries;
    std::shared_ptr<Source> m_source;
    QString m_image;
    // Either callback may be empty, in which case nothing is played.
    PlayMovie m_onPlay;
    PlayEpisode m_onPlayEpisode;
    bool m_busy = false;
    // Empty unless the last finished request failed or found no episodes.
    QString m_error;
};

} // namespace zelto
