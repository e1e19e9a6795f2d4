#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>

namespace zelto {

class EnginePlayer;
class FrameNotifier;
class MpvEngine;
class ScreenAwake;

// Shows the picture of one engine player. With hardware rendering it draws through libmpv's
// OpenGL render interface into a framebuffer object; without it libmpv renders in software
// into an image of at most 1280x720 that is drawn as a texture. Render contexts are created
// and freed on the scene graph's render thread. While a picture plays, the screen is kept
// awake; when the application is suspended, playback pauses.
class VideoOutput : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool hardwareRendering READ hardwareRendering NOTIFY playerChanged)
    Q_PROPERTY(int framesRendered READ framesRendered NOTIFY frameRendered)
    Q_PROPERTY(bool keepingScreenAwake READ keepingScreenAwake NOTIFY keepingScreenAwakeChanged)
    // Set where several pictures share one window: each is then drawn as soon as its frame is
    // ready instead of at the frame's display time, so none waits on the others.
    Q_PROPERTY(bool sharesWindow READ sharesWindow WRITE setSharesWindow NOTIFY sharesWindowChanged)

public:
    explicit VideoOutput(QQuickItem *parent = nullptr);
    ~VideoOutput() override;

    QObject *player() const;
    void setPlayer(QObject *player);
    bool hardwareRendering() const;
    int framesRendered() const { return m_frames; }
    bool keepingScreenAwake() const;
    bool sharesWindow() const { return m_sharesWindow; }
    void setSharesWindow(bool shares);

Q_SIGNALS:
    void playerChanged();
    void frameRendered();
    void keepingScreenAwakeChanged();
    void sharesWindowChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    void attach();
    void noteFrame();
    void updateAwake();
    void onApplicationState(Qt::ApplicationState state);

    QPointer<MpvEngine> m_engine;
    // Read by the render thread at sync, when the UI thread waits.
    bool m_engineReleased = false;
    bool m_attachRequested = false;
    std::shared_ptr<FrameNotifier> m_notifier;
    int m_frames = 0;
    bool m_sharesWindow = false;
    ScreenAwake *m_awake = nullptr;
};

} // namespace zelto
