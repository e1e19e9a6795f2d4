#include "playback/video_output.h"

#include "playback/mpv_engine.h"
#include "playback/mpv_render.h"
#include "playback/screen_awake.h"

#include <QGuiApplication>
#include <QOpenGLFramebufferObject>
#include <QQuickFramebufferObject>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>

namespace zelto {

namespace {

// What the render thread needs of an engine, read while the UI thread waits at sync.
struct RenderSource {
    std::shared_ptr<mpv_handle> handle;
    std::shared_ptr<FrameNotifier> notifier;
    bool waitForDisplayTime = true;
};

// The scene-graph node of the software path; it owns the render context, so the context is
// freed on the render thread together with the node.
class SoftwareNode final : public QSGSimpleTextureNode {
public:
    ~SoftwareNode() override {
        texture.reset();
        renderer.reset();
    }
    std::shared_ptr<mpv_handle> handle;
    std::unique_ptr<MpvRenderer> renderer;
    std::unique_ptr<QSGTexture> texture;
};

// The OpenGL path: libmpv draws straight into the item's framebuffer object.
class MpvFboItem final : public QQuickFramebufferObject {
public:
    // Unflipped, libmpv draws a framebuffer the way OpenGL textures are read, which is how
    // the scene graph shows it: mirroring it here turned the picture upside down.
    explicit MpvFboItem(QQuickItem *parent) : QQuickFramebufferObject(parent) {}
    RenderSource source;
    Renderer *createRenderer() const override;
};

class MpvFboRenderer final : public QQuickFramebufferObject::Renderer {
public:
    ~MpvFboRenderer() override { m_renderer.reset(); }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override {
        m_blank = true;
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        return new QOpenGLFramebufferObject(size, format);
    }

    void synchronize(QQuickFramebufferObject *item) override {
        const RenderSource &source = static_cast<MpvFboItem *>(item)->source;
        if (source.handle != m_handle) {
            // Released or replaced: the old context goes before its handle does.
            m_renderer.reset();
            m_handle = source.handle;
        }
        m_notifier = source.notifier;
        m_waitForDisplayTime = source.waitForDisplayTime;
    }

    void render() override {
        if (!m_handle)
            return;
        if (!m_renderer) {
            m_renderer = MpvRenderer::createOpenGl(m_handle, m_notifier);
            if (!m_renderer)
                return;
            m_blank = true;
            if (m_notifier)
                m_notifier->notify(FrameNotifier::Notice::ContextReady);
        }
        // The framebuffer keeps the last picture: drawing it again without a new frame would
        // cost a whole pass of libmpv's shaders for nothing.
        if (!m_renderer->frameWaiting() && !m_blank)
            return;
        m_blank = false;
        QOpenGLFramebufferObject *target = framebufferObject();
        if (m_renderer->renderOpenGl(target->handle(), target->size(), false,
                                     m_waitForDisplayTime) &&
            m_notifier)
            m_notifier->notify(FrameNotifier::Notice::FrameDrawn);
    }

private:
    std::shared_ptr<mpv_handle> m_handle;
    std::shared_ptr<FrameNotifier> m_notifier;
    std::unique_ptr<MpvRenderer> m_renderer;
    bool m_waitForDisplayTime = true;
    // The framebuffer or the context is new and holds no picture yet.
    bool m_blank = true;
};

QQuickFramebufferObject::Renderer *MpvFboItem::createRenderer() const {
    return new MpvFboRenderer;
}

} // namespace

VideoOutput::VideoOutput(QQuickItem *parent)
    : QQuickItem(parent), m_notifier(std::make_shared<FrameNotifier>()),
      m_awake(new ScreenAwake(this)) {
    setFlag(ItemHasContents, true);
    // Notices come from other threads; queued calls reach this item only while it exists,
    // because the destructor clears the receiver under the notifier's lock.
    m_notifier->setReceiver([this](FrameNotifier::Notice notice) {
        switch (notice) {
        case FrameNotifier::Notice::NewFrame:
            QMetaObject::invokeMethod(
                this,
                [this] {
                    update();
                    for (QQuickItem *child : childItems())
                        child->update();
                },
                Qt::QueuedConnection);
            break;
        case FrameNotifier::Notice::ContextReady:
            QMetaObject::invokeMethod(this, &VideoOutput::attach, Qt::QueuedConnection);
            break;
        case FrameNotifier::Notice::FrameDrawn:
            QMetaObject::invokeMethod(this, &VideoOutput::noteFrame, Qt::QueuedConnection);
            break;
        }
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &VideoOutput::onApplicationState);
    connect(this, &QQuickItem::visibleChanged, this, &VideoOutput::updateAwake);
}

VideoOutput::~VideoOutput() {
    m_notifier->setReceiver({});
}

QObject *VideoOutput::player() const {
    return m_engine.data();
}

bool VideoOutput::hardwareRendering() const {
    return m_engine && m_engine->config().hardwareRendering;
}

bool VideoOutput::keepingScreenAwake() const {
    return m_awake->isHeld();
}

void VideoOutput::setPlayer(QObject *player) {
    auto *engine = qobject_cast<MpvEngine *>(player);
    if (engine == m_engine)
        return;
    if (m_engine)
        disconnect(m_engine, nullptr, this, nullptr);
    m_engine = engine;
    m_engineReleased = !engine || engine->isReleased();
    m_attachRequested = false;
    qDeleteAll(childItems());
    if (engine) {
        connect(engine, &MpvEngine::released, this, [this] {
            m_engineReleased = true;
            m_attachRequested = false;
            for (QQuickItem *child : childItems()) {
                if (auto *fbo = dynamic_cast<MpvFboItem *>(child))
                    fbo->source = {};
                child->update();
            }
            updateAwake();
            update();
        });
        connect(engine, &EnginePlayer::playingChanged, this, &VideoOutput::updateAwake);
        connect(engine, &EnginePlayer::widthChanged, this, &VideoOutput::updateAwake);
        connect(engine, &QObject::destroyed, this, [this] {
            m_engineReleased = true;
            updateAwake();
        });
        if (engine->config().hardwareRendering) {
            auto *fbo = new MpvFboItem(this);
            fbo->source = {engine->handle(), m_notifier, !m_sharesWindow};
            // The item always fills its parent; anchors would need the private API.
            auto fit = [this, fbo] { fbo->setSize(size()); };
            connect(this, &QQuickItem::widthChanged, fbo, fit);
            connect(this, &QQuickItem::heightChanged, fbo, fit);
            fit();
        }
    }
    updateAwake();
    update();
    Q_EMIT playerChanged();
}

void VideoOutput::setSharesWindow(bool shares) {
    if (shares == m_sharesWindow)
        return;
    m_sharesWindow = shares;
    for (QQuickItem *child : childItems()) {
        if (auto *fbo = dynamic_cast<MpvFboItem *>(child)) {
            fbo->source.waitForDisplayTime = !shares;
            fbo->update();
        }
    }
    Q_EMIT sharesWindowChanged();
}

void VideoOutput::attach() {
    if (!m_engine || m_engineReleased || m_attachRequested)
        return;
    m_attachRequested = true;
    m_engine->attachVideoOutput();
}

void VideoOutput::noteFrame() {
    ++m_frames;
    Q_EMIT frameRendered();
}

void VideoOutput::updateAwake() {
    const bool picturePlays = m_engine && !m_engineReleased && isVisible() &&
                              m_engine->isPlaying() && m_engine->width() > 0;
    if (picturePlays == m_awake->isHeld())
        return;
    m_awake->setHeld(picturePlays);
    Q_EMIT keepingScreenAwakeChanged();
}

void VideoOutput::onApplicationState(Qt::ApplicationState state) {
    if (state == Qt::ApplicationSuspended && m_engine && !m_engineReleased)
        m_engine->pause();
}

QSGNode *VideoOutput::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    auto *node = static_cast<SoftwareNode *>(old);
    const bool software = m_engine && !m_engine->config().hardwareRendering;
    if (!software) {
        // The framebuffer child draws the picture, or there is nothing to draw.
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new SoftwareNode;
        QImage black(16, 9, QImage::Format_RGBX8888);
        black.fill(Qt::black);
        node->texture.reset(window()->createTextureFromImage(black));
        node->setTexture(node->texture.get());
    }
    const std::shared_ptr<mpv_handle> handle = m_engineReleased ? nullptr : m_engine->handle();
    if (handle != node->handle) {
        // The old context goes before its handle does.
        node->renderer.reset();
        node->handle = handle;
    }
    if (!node->renderer && node->handle) {
        node->renderer = MpvRenderer::createSoftware(node->handle, m_notifier);
        if (node->renderer)
            m_notifier->notify(FrameNotifier::Notice::ContextReady);
    }
    if (node->renderer && node->renderer->frameWaiting()) {
        const qreal dpr = window()->effectiveDevicePixelRatio();
        const QSize available = (size() * dpr).toSize();
        const QImage frame = node->renderer->renderSoftware(MpvRenderer::softwareSize(available));
        if (!frame.isNull()) {
            std::unique_ptr<QSGTexture> next(window()->createTextureFromImage(frame));
            node->setTexture(next.get());
            node->texture = std::move(next);
            m_notifier->notify(FrameNotifier::Notice::FrameDrawn);
        }
    }
    // The surface has the item's shape, so it fills the item; libmpv letterboxes inside it.
    node->setRect(boundingRect());
    return node;
}

} // namespace zelto
