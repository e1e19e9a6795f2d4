#include "playback/mpv_engine.h"

#include "models/secret_mask.h"
#include "models/time_value.h"
#include "services/private_files.h"

#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QStandardPaths>

#include <mpv/client.h>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zelto {

namespace {

// Reply ids of the observed properties; requests are numbered above these.
enum Observed : quint64 {
    kPause = 1,
    kPausedForCache,
    kSeeking,
    kTimePos,
    kDuration,
    kWidth,
    kHeight,
    kEofReached,
    kSubText,
    kTrackList,
};

const QString kEngineLayer = QStringLiteral("engine");

// The threads destroying handles, kept so that the program can wait for them before it ends.
// Never destroyed itself: a thread still running at exit must not find it gone.
struct Destroyers {
    std::mutex lock;
    std::condition_variable idle;
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic_bool> done;
    };
    std::vector<Entry> threads;
    int running = 0;

    // Joins the threads that have finished; called with the lock held.
    void reap() {
        for (auto it = threads.begin(); it != threads.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = threads.erase(it);
            } else {
                ++it;
            }
        }
    }
};

Destroyers &destroyers() {
    static auto *d = new Destroyers;
    return *d;
}

// Destroying a handle waits for the core and its network threads to finish, which can take
// as long as a network time-out: never on the UI thread.
void destroyHandle(mpv_handle *handle) {
    Destroyers &d = destroyers();
    const std::lock_guard guard(d.lock);
    d.reap();
    ++d.running;
    auto done = std::make_shared<std::atomic_bool>(false);
    d.threads.push_back({std::thread([handle, done] {
                             mpv_terminate_destroy(handle);
                             Destroyers &all = destroyers();
                             const std::lock_guard end(all.lock);
                             // A player's buffers were freed by threads of its own into the
                             // allocator's per-thread pools, which keep them; once the last
                             // player of a closed page is gone they go back to the system, so
                             // that pages opened again and again do not grow the process.
                             if (--all.running == 0)
                                 malloc_trim(0);
                             done->store(true);
                             all.idle.notify_all();
                         }),
                         done});
}

QString nodeString(const mpv_node &node) {
    switch (node.format) {
    case MPV_FORMAT_STRING:
        return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_INT64:
        return QString::number(node.u.int64);
    case MPV_FORMAT_DOUBLE:
        return QString::number(node.u.double_);
    case MPV_FORMAT_FLAG:
        return node.u.flag ? QStringLiteral("yes") : QStringLiteral("no");
    default:
        return QString();
    }
}

const mpv_node *mapValue(const mpv_node &map, const char *key) {
    if (map.format != MPV_FORMAT_NODE_MAP || !map.u.list)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

qint64 toMs(double seconds) {
    return clampedMs(seconds * 1000.0);
}

} // namespace

const QStringList &MpvEngine::protocolWhitelist() {
    // No "file": a remote playlist must never make the engine open a file of this machine.
    static const QStringList list{"udp", "rtp", "tcp", "tls", "data", "http", "https", "crypto"};
    return list;
}

bool MpvEngine::awaitHandlesDestroyed(std::chrono::milliseconds bound) {
    Destroyers &d = destroyers();
    std::unique_lock guard(d.lock);
    const bool all = d.idle.wait_for(guard, bound, [&d] { return d.running == 0; });
    d.reap();
    return all;
}

QString MpvEngine::demuxerLavfOptions() {
    return QStringList{QStringLiteral("seg_max_retry=5"), QStringLiteral("strict=experimental"),
                       QStringLiteral("allowed_extensions=ALL"),
                       QStringLiteral("protocol_whitelist=[") +
                           protocolWhitelist().join(QLatin1Char(',')) + QLatin1Char(']')}
        .join(QLatin1Char(','));
}

QList<QPair<QString, QString>> MpvEngine::baseOptions(const MpvEngineConfig &config) {
    const QString buffer = QString::number(config.demuxerBytes);
    // Engine configuration first, then the base options; the bare player has no picture.
    return {
        {"vo", "null"},
        {"osc", "no"},
        {"audio-pitch-correction", "no"},
        {"mute", "no"},
        {"sub-ass", "no"},
        {"vid", "no"},
        {"idle", "yes"},
        {"pause", "yes"},
        {"keep-open", "yes"},
        {"audio-display", "no"},
        {"network-timeout", "5"},
        {"scale", "bilinear"},
        {"dscale", "bilinear"},
        {"dither", "no"},
        {"cache", "yes"},
        {"cache-on-disk", "yes"},
        {"hr-seek", "yes"},
        {"hr-seek-framedrop", "no"},
        {"correct-downscaling", "no"},
        {"linear-downscaling", "no"},
        {"sigmoid-upscaling", "no"},
        {"hdr-compute-peak", "no"},
        {"subs-fallback", "yes"},
        {"subs-with-matching-audio", "yes"},
        {"osd-level", "0"},
        {"demuxer-max-bytes", buffer},
        {"demuxer-max-back-bytes", buffer},
        {"sub-visibility", "no"},
        {"secondary-sub-visibility", "no"},
        {"demuxer-lavf-o", demuxerLavfOptions()},
    };
}

QString MpvEngine::diskCacheDir() {
    static const QString dir = [] {
        const QString root = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (root.isEmpty())
            return QString();
        const QString path = QDir(root).filePath(QStringLiteral("mpv"));
        if (!makePrivateDir(root) || !makePrivateDir(path))
            return QString();
        tightenPrivateTree(path);
        return path;
    }();
    return dir;
}

MpvEngine::MpvEngine(MpvEngineConfig config, QObject *parent)
    : EnginePlayer(parent), m_config(config) {
    mpv_handle *raw = mpv_create();
    if (!raw) {
        m_released = true;
        return;
    }
    QList<QPair<QString, QString>> failures;
    QList<QPair<QString, QString>> options = baseOptions(m_config);
    // The on-disk cache needs a folder; without one libmpv keeps the cache in memory and
    // complains on every file. It holds what was watched, so it is the user's alone.
    if (const QString cacheDir = diskCacheDir(); !cacheDir.isEmpty())
        options.append({QStringLiteral("cache-dir"), cacheDir});
    // Otherwise libmpv hands every address it cannot open to an external downloader
    // program, which would then run on what a playlist says.
    options.append({QStringLiteral("ytdl"), QStringLiteral("no")});
    // Without a sound server or card libmpv falls back to SDL, whose audio start is not safe
    // from several players at once (four at once crash); a silent output keeps the clock.
    options.append({QStringLiteral("ao"), QStringLiteral("pipewire,pulse,alsa,jack,null")});
    for (const auto &[name, value] : options) {
        const int rc =
            mpv_set_option_string(raw, name.toUtf8().constData(), value.toUtf8().constData());
        if (rc < 0)
            failures.append({QString::fromUtf8(mpv_error_string(rc)), name});
    }
    const int initialized = mpv_initialize(raw);
    if (initialized < 0) {
        mpv_terminate_destroy(raw);
        m_released = true;
        return;
    }
    m_handle = std::shared_ptr<mpv_handle>(raw, destroyHandle);
    mpv_request_log_messages(raw, "error");
    mpv_observe_property(raw, kPause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(raw, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(raw, kSeeking, "seeking", MPV_FORMAT_FLAG);
    mpv_observe_property(raw, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(raw, kDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(raw, kWidth, "width", MPV_FORMAT_INT64);
    mpv_observe_property(raw, kHeight, "height", MPV_FORMAT_INT64);
    mpv_observe_property(raw, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(raw, kSubText, "sub-text", MPV_FORMAT_STRING);
    mpv_observe_property(raw, kTrackList, "track-list", MPV_FORMAT_NODE);

    // The callback runs on libmpv's threads: it only queues one drain at a time, and the flag
    // it shares outlives this object.
    mpv_set_wakeup_callback(
        raw, [](void *data) { static_cast<MpvEngine *>(data)->scheduleDrain(); }, this);

    // Reported once the creator had a chance to subscribe.
    if (!failures.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this, failures] {
                for (const auto &[error, name] : failures)
                    Q_EMIT logLine(kEngineLayer, QStringLiteral("error"),
                                   QStringLiteral("error: ") + error +
                                       QStringLiteral(" set option ") + name);
            },
            Qt::QueuedConnection);
    }
}

MpvEngine::~MpvEngine() {
    release();
}

void MpvEngine::release() {
    if (m_released)
        return;
    m_released = true;
    if (m_handle) {
        mpv_set_wakeup_callback(m_handle.get(), nullptr, nullptr);
        // Nothing more is asked of the handle, so no reply can still come.
        Q_EMIT released();
        m_handle.reset();
    }
    const auto pending = std::exchange(m_pending, {});
    for (const auto &request : pending) {
        request->error = MPV_ERROR_UNINITIALIZED;
        request->done->fire();
    }
    finishOpen(false);
}

void MpvEngine::scheduleDrain() {
    if (m_drainQueued->exchange(true))
        return;
    QMetaObject::invokeMethod(this, &MpvEngine::drain, Qt::QueuedConnection);
}

void MpvEngine::drain() {
    m_drainQueued->store(false);
    // Each event may lead a subscriber to release the player, so the handle is checked anew.
    QPointer<MpvEngine> self(this);
    while (self && m_handle) {
        mpv_event *event = mpv_wait_event(m_handle.get(), 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvEngine::handleEvent(const mpv_event &event) {
    switch (event.event_id) {
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_COMMAND_REPLY: {
        const auto request = m_pending.take(event.reply_userdata);
        if (!request)
            break;
        request->error = event.error;
        // The load's entry id must be known before its own start and end events are handled,
        // which follow in this same drain.
        if (event.event_id == MPV_EVENT_COMMAND_REPLY && event.error >= 0 && request->open &&
            event.data) {
            const auto *reply = static_cast<mpv_event_command *>(event.data);
            if (const mpv_node *id = mapValue(reply->result, "playlist_entry_id");
                id && id->format == MPV_FORMAT_INT64)
                request->open->entryId = id->u.int64;
        }
        request->done->fire();
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *message = static_cast<mpv_event_log_message *>(event.data);
        handleLog(QString::fromUtf8(message->prefix).trimmed(),
                  QString::fromUtf8(message->level).trimmed(),
                  QString::fromUtf8(message->text).trimmed());
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE:
        handleProperty(event.reply_userdata, *static_cast<mpv_event_property *>(event.data));
        break;
    case MPV_EVENT_START_FILE: {
        const auto *start = static_cast<mpv_event_start_file *>(event.data);
        m_currentEntry = start->playlist_entry_id;
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        m_loaded = true;
        if (m_open && m_open->entryId >= 0 && m_open->entryId == m_currentEntry)
            finishOpen(true);
        updatePlaying();
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<mpv_event_end_file *>(event.data);
        if (end->playlist_entry_id == m_currentEntry) {
            m_loaded = false;
            m_opening = false;
        }
        if (m_open && m_open->entryId >= 0 && m_open->entryId == end->playlist_entry_id) {
            // A stream address whose answer reads as a list of addresses is no stream; its
            // opener replaces or stops what the list named, which came from the answer's body.
            if (end->reason == MPV_END_FILE_REASON_REDIRECT)
                reportFailure(MPV_ERROR_UNKNOWN_FORMAT, QStringLiteral("loadfile"));
            finishOpen(false);
        }
        updatePlaying();
        updateBuffering();
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        m_opening = false;
        updateBuffering();
        Q_EMIT playbackRestarted();
        break;
    default:
        break;
    }
}

void MpvEngine::handleLog(const QString &prefix, const QString &level, const QString &raw) {
    // The engine quotes the addresses it opens, account names and passwords included.
    const QString text = maskSecrets(raw);
    Q_EMIT logLine(prefix, level, text);
    if (level != QLatin1String("error") || text.isEmpty())
        return;
    static const QStringList errorPrefixes{"file", "vd", "ad", "cplayer", "stream"};
    if (errorPrefixes.contains(prefix) ||
        (prefix == QLatin1String("ffmpeg") && text.startsWith(QLatin1String("tcp:"))))
        Q_EMIT errorMessage(text);
}

void MpvEngine::handleProperty(quint64 id, const mpv_event_property &property) {
    const bool present = property.format != MPV_FORMAT_NONE && property.data;
    switch (id) {
    case kPause:
        m_paused = present && *static_cast<int *>(property.data);
        updatePlaying();
        break;
    case kPausedForCache:
        m_pausedForCache = present && *static_cast<int *>(property.data);
        updateBuffering();
        break;
    case kSeeking:
        m_seeking = present && *static_cast<int *>(property.data);
        updateBuffering();
        break;
    case kEofReached:
        m_eof = present && *static_cast<int *>(property.data);
        updatePlaying();
        break;
    case kTimePos: {
        std::optional<qint64> value;
        if (present)
            value = toMs(*static_cast<double *>(property.data));
        m_position = value.value_or(0);
        Q_EMIT positionChanged(value);
        break;
    }
    case kDuration: {
        std::optional<qint64> value;
        if (present)
            value = toMs(*static_cast<double *>(property.data));
        m_duration = value.value_or(0);
        Q_EMIT durationChanged(value);
        break;
    }
    case kWidth:
    case kHeight: {
        std::optional<int> value;
        if (present)
            value = static_cast<int>(*static_cast<int64_t *>(property.data));
        if (id == kWidth) {
            m_width = value.value_or(0);
            Q_EMIT widthChanged(value);
        } else {
            m_height = value.value_or(0);
            Q_EMIT heightChanged(value);
        }
        break;
    }
    case kSubText: {
        const QString text =
            present ? QString::fromUtf8(*static_cast<char **>(property.data)) : QString();
        if (text != m_subText) {
            m_subText = text;
            Q_EMIT subTextChanged(text);
        }
        break;
    }
    case kTrackList: {
        QList<EngineTrack> audio;
        QList<EngineTrack> subs;
        QList<EngineTrack> video;
        if (present && property.format == MPV_FORMAT_NODE) {
            const auto *root = static_cast<mpv_node *>(property.data);
            if (root->format == MPV_FORMAT_NODE_ARRAY && root->u.list) {
                for (int i = 0; i < root->u.list->num; ++i) {
                    const mpv_node &item = root->u.list->values[i];
                    const mpv_node *type = mapValue(item, "type");
                    if (!type)
                        continue;
                    EngineTrack track;
                    if (const mpv_node *v = mapValue(item, "id"))
                        track.id = nodeString(*v);
                    if (const mpv_node *v = mapValue(item, "title"))
                        track.title = nodeString(*v);
                    if (const mpv_node *v = mapValue(item, "lang"))
                        track.lang = nodeString(*v);
                    if (const mpv_node *v = mapValue(item, "codec"))
                        track.codec = nodeString(*v);
                    if (const mpv_node *v = mapValue(item, "selected"))
                        track.selected = v->format == MPV_FORMAT_FLAG && v->u.flag;
                    if (const mpv_node *v = mapValue(item, "external"))
                        track.external = v->format == MPV_FORMAT_FLAG && v->u.flag;
                    const QString kind = nodeString(*type);
                    if (kind == QLatin1String("audio"))
                        audio.append(track);
                    else if (kind == QLatin1String("sub"))
                        subs.append(track);
                    else if (kind == QLatin1String("video"))
                        video.append(track);
                }
            }
        }
        if (audio != m_audioTracks || subs != m_subTracks || video != m_videoTracks) {
            m_audioTracks = audio;
            m_subTracks = subs;
            m_videoTracks = video;
            Q_EMIT tracksChanged();
        }
        break;
    }
    default:
        break;
    }
}

void MpvEngine::updatePlaying() {
    const bool playing = m_loaded && !m_paused && !m_eof;
    if (playing == m_playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged(playing);
}

void MpvEngine::updateBuffering() {
    const bool buffering = m_opening || m_pausedForCache || m_seeking;
    if (buffering == m_buffering)
        return;
    m_buffering = buffering;
    Q_EMIT bufferingChanged(buffering);
}

void MpvEngine::finishOpen(bool ok) {
    if (!m_open)
        return;
    auto wait = std::exchange(m_open, nullptr);
    wait->ok = ok;
    wait->done->fire();
}

void MpvEngine::reportFailure(int error, const QString &description) {
    if (description.isEmpty())
        return;
    Q_EMIT logLine(kEngineLayer, QStringLiteral("error"),
                   QStringLiteral("error: ") + QString::fromUtf8(mpv_error_string(error)) +
                       QLatin1Char(' ') + description);
}

QCoro::Task<int> MpvEngine::request(std::function<int(mpv_handle *, quint64)> send,
                                    QString description, std::shared_ptr<OpenWait> open) {
    if (!m_handle)
        co_return MPV_ERROR_UNINITIALIZED;
    const quint64 id = m_nextRequest++;
    auto pending = std::make_shared<Pending>();
    pending->open = std::move(open);
    m_pending.insert(id, pending);
    const int sent = send(m_handle.get(), id);
    if (sent < 0) {
        m_pending.remove(id);
        reportFailure(sent, description);
        co_return sent;
    }
    QPointer<MpvEngine> self(this);
    std::shared_ptr<OneShot> done = pending->done;
    co_await waitFor(done);
    if (pending->error < 0 && self && !m_released)
        reportFailure(pending->error, description);
    co_return pending->error;
}

QCoro::Task<bool> MpvEngine::command(QStringList args, QString description) {
    std::function<int(mpv_handle *, quint64)> send = [args](mpv_handle *handle, quint64 id) {
        std::vector<QByteArray> bytes;
        bytes.reserve(static_cast<size_t>(args.size()));
        for (const QString &arg : args)
            bytes.push_back(arg.toUtf8());
        std::vector<const char *> argv;
        for (const QByteArray &arg : bytes)
            argv.push_back(arg.constData());
        argv.push_back(nullptr);
        return mpv_command_async(handle, id, argv.data());
    };
    const int rc = co_await request(send, description);
    co_return rc >= 0;
}

QCoro::Task<bool> MpvEngine::setPropertyText(QString name, QString value) {
    std::function<int(mpv_handle *, quint64)> send = [name, value](mpv_handle *handle, quint64 id) {
        const QByteArray key = name.toUtf8();
        const QByteArray text = value.toUtf8();
        const char *data = text.constData();
        return mpv_set_property_async(handle, id, key.constData(), MPV_FORMAT_STRING, &data);
    };
    QString silent;
    const int rc = co_await request(send, silent);
    co_return rc >= 0;
}

QCoro::Task<bool> MpvEngine::attachVideoOutput() {
    // Each step is the engine's own request, so a refusal shows up in the log lines.
    QStringList vo{QStringLiteral("set"), QStringLiteral("vo"), QStringLiteral("libmpv")};
    QString voText = QStringLiteral("set vo libmpv");
    QStringList hwdec{QStringLiteral("set"), QStringLiteral("hwdec"), QStringLiteral("auto")};
    QString hwdecText = QStringLiteral("set hwdec auto");
    QStringList vid{QStringLiteral("set"), QStringLiteral("vid"), QStringLiteral("auto")};
    QString vidText = QStringLiteral("set vid auto");
    // The player may be let go while a step is under way; later steps are then not sent.
    QPointer<MpvEngine> self(this);
    const bool voSet = co_await command(vo, voText);
    if (!self)
        co_return false;
    co_await command(hwdec, hwdecText);
    if (!self)
        co_return false;
    const bool vidSet = co_await command(vid, vidText);
    if (!self)
        co_return false;
    if (voSet && vidSet && !m_outputAttached) {
        m_outputAttached = true;
        Q_EMIT videoOutputAttached();
    }
    co_return voSet &&vidSet;
}

QCoro::Task<bool> MpvEngine::videoOutputReady(std::chrono::milliseconds limit) {
    if (m_outputAttached || m_released)
        co_return m_outputAttached;
    auto done = std::make_shared<OneShot>();
    QObject guard;
    connect(this, &MpvEngine::videoOutputAttached, &guard, [done] { done->fire(); });
    connect(this, &MpvEngine::released, &guard, [done] { done->fire(); });
    QPointer<MpvEngine> self(this);
    co_await waitFor(done, limit);
    co_return self &&m_outputAttached;
}

QCoro::Task<bool> MpvEngine::open(QString url, HttpHeaders headers) {
    if (!m_handle)
        co_return false;
    if (!isNetworkStreamUrl(url)) {
        // Refused here too, so that no caller can hand the engine a local address.
        Q_EMIT logLine(kEngineLayer, QStringLiteral("error"),
                       QStringLiteral("error: unsupported protocol loadfile"));
        co_return false;
    }
    // A newer open replaces the one still waiting.
    finishOpen(false);
    // Requests are handled in order, so the file starts unpaused once it is loaded.
    const char *no = "no";
    mpv_set_property_async(m_handle.get(), 0, "pause", MPV_FORMAT_STRING, &no);
    auto wait = std::make_shared<OpenWait>();
    m_open = wait;
    m_opening = true;
    m_loaded = false;
    updatePlaying();
    updateBuffering();

    QByteArray userAgent;
    QList<QByteArray> fields;
    for (const auto &[name, value] : headers) {
        if (name.compare("User-Agent", Qt::CaseInsensitive) == 0)
            userAgent = value;
        else
            fields.append(name + ": " + value);
    }
    const QByteArray urlBytes = url.toUtf8();
    std::function<int(mpv_handle *, quint64)> send = [urlBytes, userAgent,
                                                      fields](mpv_handle *handle, quint64 id) {
        // The request headers are per-file options of the load, so they never leak into
        // the next file opened by this player.
        std::vector<QByteArray> keys;
        std::vector<QByteArray> values;
        if (!userAgent.isEmpty()) {
            keys.emplace_back("user-agent");
            values.push_back(userAgent);
        }
        if (!fields.isEmpty()) {
            // The list option separates its items with commas and has no escape here,
            // so a header whose value holds a comma is left out rather than split.
            QList<QByteArray> safe;
            for (const QByteArray &field : fields) {
                if (!field.contains(','))
                    safe.append(field);
            }
            if (!safe.isEmpty()) {
                keys.emplace_back("http-header-fields");
                values.push_back(safe.join(','));
            }
        }
        std::vector<char *> keyPtrs;
        std::vector<mpv_node> valueNodes;
        for (size_t i = 0; i < keys.size(); ++i) {
            keyPtrs.push_back(keys[i].data());
            mpv_node node{};
            node.format = MPV_FORMAT_STRING;
            node.u.string = values[i].data();
            valueNodes.push_back(node);
        }
        mpv_node_list options{static_cast<int>(keys.size()), valueNodes.data(), keyPtrs.data()};

        QByteArray nameText("loadfile");
        QByteArray urlText(urlBytes);
        QByteArray flagsText("replace");
        std::vector<char *> argKeys{const_cast<char *>("name"), const_cast<char *>("url"),
                                    const_cast<char *>("flags"), const_cast<char *>("options")};
        std::vector<mpv_node> args(4);
        args[0].format = MPV_FORMAT_STRING;
        args[0].u.string = nameText.data();
        args[1].format = MPV_FORMAT_STRING;
        args[1].u.string = urlText.data();
        args[2].format = MPV_FORMAT_STRING;
        args[2].u.string = flagsText.data();
        args[3].format = MPV_FORMAT_NODE_MAP;
        args[3].u.list = &options;
        mpv_node_list argList{4, args.data(), argKeys.data()};
        mpv_node root{};
        root.format = MPV_FORMAT_NODE_MAP;
        root.u.list = &argList;
        return mpv_command_node_async(handle, id, &root);
    };
    // Stream links can carry credentials, so the request is described without its URL.
    QString description = QStringLiteral("loadfile");
    QPointer<MpvEngine> self(this);
    const int rc = co_await request(send, description, wait);
    if (!self)
        co_return false;
    if (rc < 0 && m_open == wait)
        finishOpen(false);
    if (wait->entryId < 0 && m_open == wait) {
        // Without an entry id the load cannot be told apart from others: trust the reply.
        finishOpen(true);
    }
    std::shared_ptr<OneShot> done = wait->done;
    co_await waitFor(done);
    co_return wait->ok;
}

QCoro::Task<bool> MpvEngine::setRate(double rate) {
    return command({QStringLiteral("set"), QStringLiteral("speed"), QString::number(rate)},
                   QStringLiteral("set speed"));
}

QCoro::Task<bool> MpvEngine::seek(qint64 positionMs) {
    return command({QStringLiteral("seek"), QString::number(positionMs / 1000.0, 'f', 3),
                    QStringLiteral("absolute")},
                   QStringLiteral("seek"));
}

QCoro::Task<bool> MpvEngine::play() {
    return command({QStringLiteral("set"), QStringLiteral("pause"), QStringLiteral("no")},
                   QStringLiteral("set pause no"));
}

QCoro::Task<bool> MpvEngine::pause() {
    return command({QStringLiteral("set"), QStringLiteral("pause"), QStringLiteral("yes")},
                   QStringLiteral("set pause yes"));
}

QCoro::Task<bool> MpvEngine::playOrPause() {
    return command({QStringLiteral("cycle"), QStringLiteral("pause")},
                   QStringLiteral("cycle pause"));
}

QCoro::Task<bool> MpvEngine::setVolume(int volume) {
    return command({QStringLiteral("set"), QStringLiteral("volume"), QString::number(volume)},
                   QStringLiteral("set volume"));
}

QCoro::Task<bool> MpvEngine::selectAudioTrack(QString id) {
    return command({QStringLiteral("set"), QStringLiteral("aid"), id}, QStringLiteral("set aid"));
}

QCoro::Task<bool> MpvEngine::selectSubtitleTrack(QString id) {
    return command({QStringLiteral("set"), QStringLiteral("sid"), id}, QStringLiteral("set sid"));
}

QCoro::Task<bool> MpvEngine::stop() {
    finishOpen(false);
    return command({QStringLiteral("stop")}, QStringLiteral("stop"));
}

QString MpvEngine::selectedAudioTrack() const {
    for (const EngineTrack &track : m_audioTracks) {
        if (track.selected)
            return track.id;
    }
    return QStringLiteral("no");
}

QString MpvEngine::selectedSubtitleTrack() const {
    for (const EngineTrack &track : m_subTracks) {
        if (track.selected)
            return track.id;
    }
    return QStringLiteral("no");
}

} // namespace zelto
