#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

class QWindow;

namespace zelto::host {

// Where the window stood when the player last closed.
struct WindowPlacement {
    QRect geometry;
    bool maximized = false;
    friend bool operator==(const WindowPlacement &, const WindowPlacement &) = default;
};

// The window's last place and size, kept in a small file of the user's own.
class WindowState {
public:
    explicit WindowState(QString filePath);

    static QString defaultFilePath();

    // None when there is no file or it cannot be read.
    std::optional<WindowPlacement> load() const;
    bool save(const WindowPlacement &placement) const;

    // The place to open at: the saved one when enough of it lies on one of the screens
    // (their available areas), else the saved size, as far as it fits, moved onto the first
    // screen; never smaller than `minimum`.
    static QRect onScreen(const QRect &saved, const QList<QRect> &screens, const QSize &minimum);
    // `wanted` made to lie wholly inside `area`: smaller where the room from its origin to the
    // area's far edges is short, and moved in only where even the minimum size cannot fit there.
    static QRect fitted(const QRect &wanted, const QRect &area, const QSize &minimum);
    // The place to open at: on a screen as `onScreen` finds it, then fitted into the available
    // area of the screen it overlaps most.
    static QRect placed(const QRect &wanted, const QList<QRect> &screens, const QSize &minimum);

    // Opens `window` at its last place, or at `fallback` the first time, inside a screen's
    // available area together with its frame, and keeps track of it until the program ends.
    void restore(QWindow *window, const QRect &fallback) const;
    void follow(QWindow *window) const;

private:
    QString m_path;
};

} // namespace zelto::host
