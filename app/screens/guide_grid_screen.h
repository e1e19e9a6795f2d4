#pragma once

#include "models/content_item.h"
#include "playback/core_clock.h"
#include "screens/guide_time.h"
#include "services/source.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace zelto {

class GuideQueue;
class Library;
class Navigator;

// The channels the guide grid lists: the live channels that pass the locks, the category and
// the search, in the library's order, as row numbers over the library's list.
class GuideChannelModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, StreamIdRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    void setChannels(QList<ContentItem> all, std::vector<int> rows);
    const QList<ContentItem> &all() const { return m_all; }
    ContentItem channel(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    QList<ContentItem> m_all;
    std::vector<int> m_rows;
};

// The live channels as rows and their programmes as boxes on a 24-hour axis beginning an hour
// before the current hour: scrolled by dragging or by the hour, filtered by category and
// search, a channel played live from its name or its current programme, a past programme from
// the provider's archive. Rows ask for their guide when they are drawn, through a queue that
// keeps every answer for the life of the screen.
class GuideGridScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the dashboard")
    Q_PROPERTY(bool loading READ loading NOTIFY channelsChanged)
    // Why the live channels could not be loaded; empty while they load or once they have.
    Q_PROPERTY(QString errorText READ errorText NOTIFY channelsChanged)
    Q_PROPERTY(zelto::GuideChannelModel *channels READ channels CONSTANT)
    Q_PROPERTY(QStringList hourLabels READ hourLabels CONSTANT)
    Q_PROPERTY(double offset READ offset WRITE setOffset NOTIFY offsetChanged)
    Q_PROPERTY(double now READ nowValue NOTIFY nowChanged)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(QString category READ category NOTIFY filterChanged)
    Q_PROPERTY(QString categoryName READ categoryName NOTIFY filterChanged)
    Q_PROPERTY(QString query READ query NOTIFY filterChanged)
    Q_PROPERTY(int focusRow READ focusRow NOTIFY focusChanged)
    Q_PROPERTY(int focusEntry READ focusEntry NOTIFY focusChanged)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewWidthChanged)

public:
    static constexpr double kHourWidth = guide::kHourWidth;
    static constexpr double kAxisWidth = guide::kAxisWidth;
    static constexpr double kMaxOffset = guide::kMaxOffset;
    static constexpr double kInitialOffset = 260;
    static constexpr double kStep = 260;

    GuideGridScreen(std::shared_ptr<Source> source, std::shared_ptr<Library> library,
                    QString profileId, Navigator *navigator, CoreClock *clock = nullptr,
                    QObject *parent = nullptr);
    ~GuideGridScreen() override;

    static QUrl view();

    bool loading() const;
    QString errorText() const { return m_error; }
    GuideChannelModel *channels() const { return m_channels; }
    QStringList hourLabels() const;
    double offset() const { return m_offset; }
    void setOffset(double offset);
    qint64 now() const { return m_now; }
    double nowValue() const { return double(m_now); }
    qint64 axisStart() const { return m_start; }
    QVariantList categories() const;
    QString category() const { return m_category; }
    QString categoryName() const;
    QString query() const { return m_query; }
    int focusRow() const { return m_focusRow; }
    int focusEntry() const { return m_focusEntry; }
    double viewWidth() const { return m_viewWidth; }
    void setViewWidth(double width);
    GuideQueue *guides() const { return m_guides; }
    bool isClosed() const { return m_closed; }

    // The boxes of a listed channel once its guide has arrived.
    QList<GuideBox> boxesOf(int row) const;
    // Reads the clock anew; the airing marks and replay icons follow it.
    void touchNow();

    Q_INVOKABLE void scrollBy(double dx) { setOffset(m_offset + dx); }
    Q_INVOKABLE void stepBack() { setOffset(m_offset - kStep); }
    Q_INVOKABLE void stepForward() { setOffset(m_offset + kStep); }
    Q_INVOKABLE void setCategory(const QString &categoryId);
    Q_INVOKABLE void setQuery(const QString &text);
    Q_INVOKABLE void playChannel(int row);
    Q_INVOKABLE void tapBox(int row, int entry);
    Q_INVOKABLE void close();
    // Loads the live channels again after a failure.
    Q_INVOKABLE void retry();

    // Keyboard focus: a channel's name (entry -1) or one of its boxes. `later` moves through
    // time, `down` through the channels; false when there is nothing that way.
    Q_INVOKABLE bool moveFocus(int later, int down);
    Q_INVOKABLE void focusAt(int row, int entry);
    Q_INVOKABLE void activateFocused();

    QCoro::Task<> _load();
    QCoro::Task<> _playLive(ContentItem channel);
    QCoro::Task<> _tap(ContentItem channel, GuideEntry entry);
    QCoro::Task<> _openPlayer(QString url, QString title, bool live, QStringList alts);

Q_SIGNALS:
    void channelsChanged();
    void offsetChanged();
    void nowChanged();
    void categoriesChanged();
    void filterChanged();
    void focusChanged();
    void viewWidthChanged();
    // The view scrolls the focused row into sight.
    void revealRow(int row);

private:
    void refilter();
    void revealFocus();
    std::optional<GuideBox> focusedBox() const;

    std::shared_ptr<Source> m_source;
    std::shared_ptr<Library> m_library;
    QString m_profileId;
    QPointer<Navigator> m_navigator;
    CoreClock *m_clock;
    qint64 m_start = 0;
    qint64 m_now = 0;
    double m_offset = kInitialOffset;
    double m_viewWidth = 0;
    QString m_category;
    QString m_query;
    GuideChannelModel *m_channels;
    GuideQueue *m_guides;
    // Lower-case names of the library's list, made for the first search.
    QStringList m_lowerNames;
    const void *m_lowerOf = nullptr;
    int m_focusRow = -1;
    int m_focusEntry = -1;
    // The time the focus keeps while it moves up and down; 0 for the name column.
    qint64 m_anchor = 0;
    bool m_closed = false;
    bool m_loadRunning = false;
    QString m_error;
    LoadScope m_loads;
};

// The boxes of one row of the grid, made when the row is drawn: it asks for the channel's
// guide, fills in when the guide arrives and lets it go if the row leaves before its turn.
// It lists only the boxes that reach into the part of the axis in sight, give or take an
// hour, so that a row costs the few boxes one can see rather than its whole day.
class GuideRowModel : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(zelto::GuideGridScreen *screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(QString streamId READ streamId WRITE setStreamId NOTIFY streamIdChanged)
    // "loading", "empty" or "boxes".
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

public:
    enum Role {
        LeftRole = Qt::UserRole + 1,
        WidthRole,
        TitleRole,
        AiringRole,
        CatchupRole,
        EntryRole
    };

    explicit GuideRowModel(QObject *parent = nullptr);
    ~GuideRowModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override {}
    void componentComplete() override;

    GuideGridScreen *screen() const { return m_screen; }
    void setScreen(GuideGridScreen *screen);
    QString streamId() const { return m_streamId; }
    void setStreamId(const QString &streamId);
    QString status() const { return m_status; }
    // Every box of the row, listed or not.
    const QList<GuideBox> &boxes() const { return m_boxes; }
    // The listed boxes, as places in `boxes()`.
    const std::vector<int> &listed() const { return m_listed; }

    // How far either side of the part in sight boxes are listed, in logical pixels.
    static constexpr double kMargin = guide::kHourWidth;

Q_SIGNALS:
    void screenChanged();
    void streamIdChanged();
    void statusChanged();

private:
    void attach();
    void fill();
    void updateFlags();
    // The places in `m_boxes` of the boxes near the part of the axis in sight.
    std::vector<int> inSight() const;
    // Lists the boxes now near sight, by inserting and removing rows rather than a reset.
    void follow();

    QPointer<GuideGridScreen> m_screen;
    QString m_streamId;
    QString m_asked;
    QString m_status = QStringLiteral("loading");
    QList<GuideBox> m_boxes;
    std::vector<quint8> m_flags;
    std::vector<int> m_listed;
    bool m_complete = false;
};

} // namespace zelto
