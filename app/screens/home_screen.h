#pragma once

#include "models/content_item.h"
#include "models/profile.h"
#include "models/types.h"
#include "screens/detail_screen.h"
#include "screens/item_list_model.h"
#include "screens/live_split.h"
#include "screens/player_screen.h"
#include "screens/section_lists.h"
#include "services/source.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>

namespace zelto {

class Library;
class Navigator;
class Source;

// The bottom sheet of one tile: its name and what can be done with it. Closed with the chosen
// action ("favorite", "removeProgress", "guide") or nothing.
class ItemMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the section browser")
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QVariantList rows MEMBER rows CONSTANT)

public:
    using QObject::QObject;
    QString name;
    // Each row: action, label (English), whether it goes through tr, enabled.
    QVariantList rows;
};

// The category list shown as a bottom sheet on narrow windows; it shows the browser's list.
class CategorySheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the section browser")
    Q_PROPERTY(QObject *home READ home CONSTANT)

public:
    explicit CategorySheet(QObject *home, QObject *parent = nullptr)
        : QObject(parent), m_home(home) {}
    QObject *home() const { return m_home; }

private:
    QPointer<QObject> m_home;
};

// Browses one section of the active playlist: live channels, movies, series, favourites or the
// continue-watching list, with search, sort order, categories and locked categories. Library
// sections are filtered and sorted off the UI thread; a newer change cancels an older one.
class HomeScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the dashboard")
    Q_PROPERTY(int section READ sectionIndex NOTIFY changed)
    Q_PROPERTY(bool isList READ _isList NOTIFY changed)
    Q_PROPERTY(bool archiveOnly READ archiveOnly CONSTANT)
    Q_PROPERTY(bool guideMode READ guideMode CONSTANT)
    Q_PROPERTY(bool hasEpg READ hasEpg CONSTANT)
    Q_PROPERTY(QString searchText READ searchText NOTIFY changed)
    Q_PROPERTY(QString sortMode READ sortModeKey NOTIFY changed)
    Q_PROPERTY(int sortIndex READ sortIndex NOTIFY changed)
    Q_PROPERTY(QStringList sortLabels READ sortLabels CONSTANT)
    Q_PROPERTY(bool categorySelected READ categorySelected NOTIFY changed)
    Q_PROPERTY(QString selectedCategory READ selectedCategoryText NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString countLabel READ countLabel NOTIFY changed)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY changed)
    Q_PROPERTY(bool posterTiles READ posterTiles NOTIFY changed)
    Q_PROPERTY(bool categorySheetOpen READ categorySheetOpen NOTIFY changed)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(QString lockRow READ lockRow NOTIFY changed)
    Q_PROPERTY(zelto::ItemListModel *items READ items CONSTANT)
    Q_PROPERTY(zelto::LiveSplit *split READ split CONSTANT)

public:
    using PinAsker = std::function<QCoro::Task<bool>(Navigator *)>;
    // Replaces the PIN prompt of "Show locked categories" (the parental control's by default).
    static void setPinAsker(PinAsker asker);

    static QUrl view();
    // The one worker that filters and sorts for every browser.
    static QThreadPool &workerPool();

    HomeScreen(Profile profile, std::shared_ptr<Source> source, std::shared_ptr<Library> library,
               Section section, bool archiveOnly = false, bool guideMode = false,
               Navigator *navigator = nullptr, QObject *parent = nullptr);
    ~HomeScreen() override;

    Section section() const { return m_section; }
    int sectionIndex() const { return int(m_section); }
    bool _isList() const { return m_section == Section::favorites || m_section == Section::recent; }
    bool archiveOnly() const { return m_archiveOnly; }
    bool guideMode() const { return m_guideMode; }
    bool hasEpg() const;
    QString searchText() const { return m_search; }
    SortMode sortMode() const { return m_sort; }
    QString sortModeKey() const { return sortKey(m_sort); }
    int sortIndex() const { return int(sortModes().indexOf(m_sort)); }
    QStringList sortLabels() const;
    bool categorySelected() const { return m_category.has_value(); }
    std::optional<QString> selectedCategory() const { return m_category; }
    QString selectedCategoryText() const { return m_category.value_or(QString()); }
    bool loading() const { return m_loading.value(m_section); }
    QString errorText() const { return m_errors.value(m_section); }
    // "loading", "error", "empty" or "grid".
    QString body() const;
    QString emptyText() const;
    int count() const { return m_model->count(); }
    // The looked-up "All" with the listed count right after it: "All(245)".
    QString countLabel() const;
    // The English title of a page that has no tab of its own (a translation key), else empty.
    QString pageTitle() const;
    bool posterTiles() const;
    bool categorySheetOpen() const { return m_sheet != nullptr; }
    QVariantList categories() const { return m_categories; }
    QString lockRow() const;
    ItemListModel *items() const { return m_model; }
    // The live channels beside the selected one's guide, shown on wide windows.
    LiveSplit *split() const { return m_split; }
    // The listed records, as the tiles show them.
    QList<ContentItem> visible() const;
    bool computing() const { return m_computing; }
    // Completes when the list shows the latest search, sort and category.
    QCoro::Task<> settled();

    Q_INVOKABLE void setSection(int section) { _setSection(Section(section)); }
    Q_INVOKABLE void setSearch(const QString &text);
    Q_INVOKABLE void setSortMode(const QString &key);
    Q_INVOKABLE void pickAll();
    Q_INVOKABLE void pickCategory(const QString &categoryId);
    Q_INVOKABLE void toggleLocked() { _toggleLocked(); }
    Q_INVOKABLE void retry();
    Q_INVOKABLE void openEntry(int row) { _openEntry(row); }
    Q_INVOKABLE void toggleFavoriteAt(int row);
    Q_INVOKABLE void menu(int row) { _menu(row); }
    Q_INVOKABLE void openCategories() { _openCategorySheet(); }
    Q_INVOKABLE void close();

    bool matches(const QString &name) const;
    QCoro::Task<> _load(Section section);
    void _setSection(Section section);
    QCoro::Task<> _openEntry(int row);
    QCoro::Task<> _openItem(Section section, ContentItem item, int channelIndex = -1);
    QCoro::Task<> _playLive(ContentItem item, int channelIndex);
    QCoro::Task<> _play(PlayerScreenInputs inputs);
    // A past programme from the provider's archive, from the programme dialog or the split view.
    QCoro::Task<> _playCatchup(QString url, QString title);
    QCoro::Task<> _showGuide(ContentItem item, int channelIndex, bool withWatch);
    QCoro::Task<> _openDetail(Section section, ContentItem item);
    QCoro::Task<> _toggleFavorite(Section section, ContentItem item);
    QCoro::Task<> _menu(int row);
    QCoro::Task<> _toggleLocked();
    QCoro::Task<> _openCategorySheet();
    qint64 _resumeMs(const QString &key) const;
    static QString _itemKey(Section section, const Record &item) { return itemKey(section, item); }
    static QString _image(const Record &item) { return itemImage(item); }
    static QJsonObject favoriteEntry(Section section, const ContentItem &item);

Q_SIGNALS:
    void changed();
    // The list was replaced by a refresh of the library; the view keeps its place.
    void listReplaced();
    void settledChanged();
    void categoriesChanged();
    // Switching sections emptied the search; the field shows it.
    void searchReset();
    // The player closed on this row's channel, the one watched last; the list's focus goes there.
    void channelReturned(int row);

private:
    void rebuild();
    void rebuildCategories();
    QStringList hiddenCategoryIds(Section section) const;
    QString cacheKey() const;
    QCoro::Task<> computeRows(QString key, RowQuery query, bool replaced);
    std::shared_ptr<const SectionKeys> keysFor(Section section);
    void playMovie(const ContentItem &movie);
    void returnToChannel(const ContentItem &channel, int hint);
    void playEpisode(const ContentItem &series, const ContentItem &episode);
    // The details page's star: the favourite changes, then this screen's hearts follow.
    static QCoro::Task<> toggleDetailFavorite(QPointer<HomeScreen> self, QString profileId,
                                              QJsonObject entry);

    Profile m_profile;
    std::shared_ptr<Source> m_source;
    std::shared_ptr<Library> m_library;
    QPointer<Navigator> m_navigator;
    Section m_section;
    bool m_archiveOnly;
    bool m_guideMode;
    QString m_search;
    SortMode m_sort = SortMode::number;
    std::optional<QString> m_category;
    QMap<Section, bool> m_loading;
    QMap<Section, QString> m_errors;
    ItemListModel *m_model;
    LiveSplit *m_split;
    QVariantList m_categories;
    QPointer<QObject> m_sheet;
    bool m_closed = false;
    // The lists this screen asked for; the dashboard's own loads of them go on without it.
    LoadScope m_loads;

    // The visible-list cache: the key the list in the model was computed under.
    QString m_cacheKey;
    QString m_pendingKey;
    bool m_computing = false;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    struct KeysEntry {
        const void *data = nullptr;
        qsizetype size = -1;
        int revision = -1;
        std::shared_ptr<const SectionKeys> keys;
        bool prepared = false;
    };
    QMap<Section, KeysEntry> m_keys;
};

} // namespace zelto
