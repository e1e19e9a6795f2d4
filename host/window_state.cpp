/*
 * Remembers where the window stood and brings it back inside a visible screen. At start, restore()
 * loads the saved placement, passes it through placed(), which chains onScreen() and fitted(), and
 * corrects it once more when the window first shows and its frame is known. follow() then tracks
 * the normal geometry and saves it as the program quits; it starts from the window's current
 * geometry, so it belongs after restore(). The three placement functions are pure geometry and
 * touch neither the window nor the file.
 */
#include "window_state.h"

#include "services/private_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace zelto::host {

namespace {

// The file is a handful of numbers; anything bigger is not ours.
constexpr qint64 kMostBytes = 4096;
// A window counts as on screen when this much of its top strip (where it is grabbed) shows.
constexpr int kGrabHeight = 40;
constexpr int kGrabWidth = 120;

} // namespace

WindowState::WindowState(QString filePath) : m_path(std::move(filePath)) {}

QString WindowState::defaultFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("window.json"));
}

// The file's content is checked before use, and anything malformed counts as no saved placement,
// so the caller falls back to its default.
std::optional<WindowPlacement> WindowState::load() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMostBytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMostBytes));
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // A missing or non-numeric key must be caught here, because toInt() would turn it into 0,
    // which is a valid x or y.
    for (const char *key : {"x", "y", "width", "height"}) {
        if (!o.value(QLatin1String(key)).isDouble())
            return std::nullopt;
    }
    const QRect geometry(o.value(QLatin1String("x")).toInt(), o.value(QLatin1String("y")).toInt(),
                         o.value(QLatin1String("width")).toInt(),
                         o.value(QLatin1String("height")).toInt());
    if (geometry.width() <= 0 || geometry.height() <= 0)
        return std::nullopt;
    // A missing "maximized" reads as false and does not reject the file.
    return WindowPlacement{geometry, o.value(QLatin1String("maximized")).toBool()};
}

bool WindowState::save(const WindowPlacement &placement) const {
    if (!zelto::makePrivateDir(QFileInfo(m_path).absolutePath()))
        return false;
    // The data goes to a temporary file that replaces the old one only on commit, so an
    // interrupted save leaves the previous placement intact.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Permissions are narrowed before any content is written.
    if (!file.setPermissions(zelto::kPrivateFile)) {
        file.cancelWriting();
        return false;
    }
    const QRect &g = placement.geometry;
    const QJsonObject o{{QStringLiteral("x"), g.x()},
                        {QStringLiteral("y"), g.y()},
                        {QStringLiteral("width"), g.width()},
                        {QStringLiteral("height"), g.height()},
                        {QStringLiteral("maximized"), placement.maximized}};
    file.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    // Also reports a failure of the write above, whose own result is not checked.
    return file.commit();
}

QRect WindowState::onScreen(const QRect &saved, const QList<QRect> &screens, const QSize &minimum) {
    if (screens.isEmpty())
        return saved;
    QRect wanted = saved;
    // Enlarged before the test, so the visibility check judges the size the window will really
    // have.
    wanted.setSize(wanted.size().expandedTo(minimum));
    const QRect grab(wanted.x(), wanted.y(), wanted.width(), kGrabHeight);
    for (const QRect &screen : screens) {
        const QRect shown = screen.intersected(grab);
        // Needs 120 pixels of width, or the whole width of a narrower window, and 20 of the
        // strip's 40 rows. On a 1920 wide screen at 0, a 1280 wide window at x 1800 still passes
        // with exactly 120; at x 1801 it does not.
        if (shown.width() >= std::min(kGrabWidth, wanted.width()) &&
            shown.height() >= kGrabHeight / 2)
            return wanted;
    }
    // Moved onto the first screen, shrunk to it where needed and centred.
    const QRect area = screens.first();
    // The minimum is applied last, so it wins even over a screen smaller than it.
    QSize size = wanted.size().boundedTo(area.size()).expandedTo(minimum);
    // A window larger than the area starts at the area's corner instead of at a negative offset.
    // In a 1920x1040 area at 0,0 a 1280x720 window lands at 320,160.
    return QRect(area.x() + std::max(0, (area.width() - size.width()) / 2),
                 area.y() + std::max(0, (area.height() - size.height()) / 2), size.width(),
                 size.height());
}

QRect WindowState::fitted(const QRect &wanted, const QRect &area, const QSize &minimum) {
    if (area.isEmpty())
        return wanted;
    // The room between the window's origin (where it lies in the area) and the far edges.
    const int left = std::clamp(wanted.x(), area.left(), area.right());
    const int top = std::clamp(wanted.y(), area.top(), area.bottom());
    // QRect's right() and bottom() are the last pixels inside, hence the added 1. The clamps above
    // keep the room at least 1x1.
    const QSize room(area.right() + 1 - left, area.bottom() + 1 - top);
    // Order matters: cut to the room, then raised to the minimum, itself capped by the area so the
    // result never exceeds it. In a 1920 wide area at 0 with minimum width 800, a 1280 wide window
    // at x 1000 shrinks to 920 and stays; at x 1500 only 420 are left, so it becomes 800 wide and
    // moves to x 1120.
    const QSize size = wanted.size()
                           .boundedTo(room)
                           .expandedTo(minimum.boundedTo(area.size()))
                           .expandedTo(QSize(1, 1));
    const int x =
        std::clamp(left, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    const int y =
        std::clamp(top, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    return QRect(QPoint(x, y), size);
}

QRect WindowState::placed(const QRect &wanted, const QList<QRect> &screens, const QSize &minimum) {
    if (screens.isEmpty())
        return wanted;
    const QRect shown = onScreen(wanted, screens, minimum);
    const QRect *best = &screens.first();
    // Starting below zero lets the first screen win even without overlap; on a tie the earlier
    // screen stays. The share is 64-bit so that large areas do not overflow.
    qint64 bestShare = -1;
    for (const QRect &screen : screens) {
        const QRect common = screen.intersected(shown);
        const qint64 share = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (share > bestShare) {
            best = &screen;
            bestShare = share;
        }
    }
    return fitted(shown, *best, minimum);
}

void WindowState::restore(QWindow *window, const QRect &fallback) const {
    const std::optional<WindowPlacement> saved = load();
    QList<QRect> screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    // The window's minimum size is read here, so it must be set before this call.
    window->setGeometry(placed(saved ? saved->geometry : fallback, screens, window->minimumSize()));
    if (saved && saved->maximized)
        window->setWindowStates(Qt::WindowMaximized);
    // The frame's size is known only once the window shows; the title bar and borders must fit
    // inside the available area too.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        window, &QWindow::visibleChanged, window, [window, connection](bool visible) {
            if (!visible)
                return;
            // Only the first showing is corrected; later hiding and showing leaves the user's
            // placement alone.
            QObject::disconnect(*connection);
            const QMargins frame = window->frameMargins();
            QScreen *screen = window->screen();
            // Without a known frame there is nothing to correct, and a maximised, minimised or
            // full screen window is not in its normal state.
            if (frame.isNull() || !screen || window->windowStates() != Qt::WindowNoState)
                return;
            // geometry() excludes the frame, so the area is shrunk by it: a 30 pixel title bar
            // moves the top limit down by 30.
            const QRect inner = fitted(window->geometry(), screen->availableGeometry() - frame,
                                       window->minimumSize());
            if (inner != window->geometry())
                window->setGeometry(inner);
        });
}

void WindowState::follow(QWindow *window) const {
    // The last place the window had in its normal state, kept while it is maximised.
    auto normal = std::make_shared<QRect>(window->geometry());
    const auto track = [window, normal] {
        // Changes while hidden, minimised, maximised or full screen are ignored, so they do not
        // replace the normal geometry.
        if (window->windowStates() == Qt::WindowNoState && window->isVisible())
            *normal = window->geometry();
    };
    QObject::connect(window, &QWindow::xChanged, window, track);
    QObject::connect(window, &QWindow::yChanged, window, track);
    QObject::connect(window, &QWindow::widthChanged, window, track);
    QObject::connect(window, &QWindow::heightChanged, window, track);
    const QString path = m_path;
    // The path is copied, so this WindowState need not live until quit. The window is the context
    // object and must still exist then, or nothing is saved.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [window, normal, path] {
        WindowState(path).save({*normal, window->windowStates().testFlag(Qt::WindowMaximized)});
    });
}

} // namespace zelto::host
