#pragma once

#include "models/content_item.h"
#include "playback/core_clock.h"
#include "screens/guide_time.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zelto {

class GuideQueue;
class Navigator;
class Source;

// One live channel's programme guide: every entry with its date and time as the provider
// wrote them, in the source's order, the programme on now marked, past programmes with an
// archive offered for replay, and optionally a button that plays the channel live. It plays
// nothing itself: it closes with the choice, which `showEpg` hands to its caller.
class EpgDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through showEpg")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool hasWatch READ hasWatch CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString footer READ footer CONSTANT)

public:
    struct Row {
        QString date;
        QString time;
        QString title;
        QString subtitle;
        bool airing = false;
        // The replay address of a past programme kept in the archive.
        std::optional<QString> url;
    };

    EpgDialog(std::shared_ptr<Source> source, ContentItem channel, bool hasWatch,
              Navigator *navigator, CoreClock *clock = nullptr, QObject *parent = nullptr);

    static QUrl view();
    // Where the dialog stands in a window of w by h logical pixels.
    Q_INVOKABLE static QRectF frame(double w, double h);
    // The date ("05-01") and time ("20:00") columns cut from an entry's "start" text
    // ("2024-05-01 20:00:00"), unconverted so that they read as the provider's own listing; a
    // text too short for the date gives no date, one too short for the time is the time whole.
    static QString dateOf(const QString &start);
    static QString timeOf(const QString &start);

    bool loading() const { return m_loading; }
    QString title() const;
    bool hasWatch() const { return m_hasWatch; }
    QVariantList rows() const;
    const QList<Row> &rowList() const { return m_rows; }
    QString footer() const;

    // A row with a replay address closes the dialog with it; any other row does nothing.
    Q_INVOKABLE void choose(int row);
    Q_INVOKABLE void watch();
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void changed();

private:
    void build();

    std::shared_ptr<Source> m_source;
    ContentItem m_channel;
    bool m_hasWatch;
    QPointer<Navigator> m_navigator;
    CoreClock *m_clock;
    GuideQueue *m_queue;
    bool m_loading = true;
    QList<Row> m_rows;
};

using CatchupAction = std::function<void(const QString &url, const QString &title)>;
using WatchAction = std::function<void()>;

// Shows the channel's guide over the current screen and completes once it has closed; then
// calls at most one of the actions: `onCatchup` with a replay address and its title, or
// `onWatch`, which may be absent (then the dialog offers no live button).
QCoro::Task<> showEpg(Navigator *navigator, std::shared_ptr<Source> source, ContentItem channel,
                      CatchupAction onCatchup, WatchAction onWatch = {},
                      CoreClock *clock = nullptr);

} // namespace zelto
