#pragma once

#include "models/content_item.h"
#include "playback/core_clock.h"
#include "screens/guide_time.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;

namespace zelto {

class GuideQueue;
class ItemListModel;
class Source;

// The wide form of the live channel list: a column of channels and, beside it, the selected
// channel with its programme on now, buttons to watch it and to keep it as a favourite, three
// day chips and that day's programmes, past ones with an archive offered for replay. It plays
// nothing itself: every choice goes to its caller's actions.
class LiveSplit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the section browser")
    Q_PROPERTY(QAbstractItemModel *channels READ channelModel CONSTANT)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(int count READ count NOTIFY previewChanged)
    Q_PROPERTY(int selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(int day READ day WRITE setDay NOTIFY previewChanged)
    Q_PROPERTY(int titlesRevision READ titlesRevision NOTIFY titlesChanged)
    Q_PROPERTY(QString channelName READ channelName NOTIFY previewChanged)
    Q_PROPERTY(QString channelIcon READ channelIcon NOTIFY previewChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY previewChanged)
    Q_PROPERTY(bool guideLoading READ guideLoading NOTIFY previewChanged)
    Q_PROPERTY(bool selectedFavorite READ selectedFavorite NOTIFY favoriteChanged)
    Q_PROPERTY(QVariantList programmes READ programmes NOTIFY previewChanged)

public:
    static constexpr std::chrono::milliseconds kSelectDelay{220};
    static constexpr qint64 kDoubleTapMs = 450;

    using IsFav = std::function<bool(const ContentItem &)>;
    using ToggleFav = std::function<void(const ContentItem &)>;
    // The channel and its row in the list.
    using Open = std::function<void(const ContentItem &, int)>;
    using Catchup = std::function<void(const QString &url, const QString &title)>;

    struct Programme {
        QString time;
        QString title;
        bool airing = false;
        std::optional<QString> url;
    };

    LiveSplit(ItemListModel *channels, std::shared_ptr<Source> source, IsFav isFav,
              ToggleFav toggleFav, Open onOpen, Catchup onCatchup, CoreClock *clock = nullptr,
              QObject *parent = nullptr, bool active = true);
    ~LiveSplit() override;

    QAbstractItemModel *channelModel() const;
    // Only a shown view previews and asks for guides; its caller's list may be another section
    // meanwhile.
    bool active() const { return m_active; }
    void setActive(bool active);
    int count() const;
    // The selected row, clamped to the list.
    int selected() const;
    int day() const { return m_day; }
    void setDay(int day);
    int titlesRevision() const { return m_titlesRevision; }
    QString channelName() const;
    QString channelIcon() const;
    QString statusLine() const { return m_status; }
    bool guideLoading() const { return m_loading; }
    bool selectedFavorite() const;
    QVariantList programmes() const;
    const QList<Programme> &programmeList() const { return m_programmes; }
    GuideQueue *guides() const { return m_guides; }

    // Pointer over a row or the row focused: selects it once it rests there 220 ms.
    Q_INVOKABLE void hover(int row);
    // A tap or Enter: selects the row at once; a second on the same row within 450 ms plays it.
    Q_INVOKABLE void tap(int row);
    Q_INVOKABLE void longPress(int row) { toggleFavAt(row); }
    Q_INVOKABLE void toggleFavAt(int row);
    Q_INVOKABLE QString nowTitleAt(int row) const;
    Q_INVOKABLE void openSelected();
    // Selects a row at once, as the player hands back the channel it ended on.
    void showChannel(int row) { select(row); }
    Q_INVOKABLE void toggleFavSelected();
    Q_INVOKABLE void chooseProgramme(int index);

Q_SIGNALS:
    void activeChanged();
    void selectedChanged();
    void previewChanged();
    void titlesChanged();
    void favoriteChanged();

private:
    ContentItem channelAt(int row) const;
    void select(int row);
    void stopSelectTimer();
    void rebuild();

    QPointer<ItemListModel> m_channels;
    std::shared_ptr<Source> m_source;
    IsFav m_isFav;
    ToggleFav m_toggleFav;
    Open m_onOpen;
    Catchup m_onCatchup;
    CoreClock *m_clock;
    GuideQueue *m_guides;
    int m_selected = 0;
    qint64 m_lastTapTime = 0;
    int m_lastTapIndex = -1;
    int m_day = 0;
    std::unique_ptr<CoreTimer> m_selectTimer;
    // Stopped timers waiting for the end of the call that stopped them.
    std::vector<std::unique_ptr<CoreTimer>> m_retiredTimers;
    int m_selectGeneration = 0;
    QHash<QString, QString> m_nowTitles;
    int m_titlesRevision = 0;
    // What the preview shows now.
    QString m_previewId;
    QString m_status;
    bool m_loading = false;
    QList<Programme> m_programmes;
    bool m_active = true;
    bool m_closed = false;
};

} // namespace zelto
