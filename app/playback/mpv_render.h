#pragma once

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <mutex>

struct mpv_handle;
struct mpv_render_context;

namespace zelto {

// Where a render context's notices go: libmpv's "new frame" (on libmpv's threads) and the
// render thread's "context ready" and "frame drawn". The receiver can be cleared at any time,
// after which no notice reaches it.
class FrameNotifier {
public:
    enum class Notice { NewFrame, ContextReady, FrameDrawn };

    void setReceiver(std::function<void(Notice)> receiver) {
        std::lock_guard lock(m_mutex);
        m_receiver = std::move(receiver);
    }
    void notify(Notice notice) {
        std::lock_guard lock(m_mutex);
        if (m_receiver)
            m_receiver(notice);
    }

private:
    std::mutex m_mutex;
    std::function<void(Notice)> m_receiver;
};

// One libmpv render context. It keeps the handle alive, and frees itself before letting the
// handle go, which is the order libmpv requires. Must be created, used and destroyed on one
// thread (for OpenGL, the thread whose context is current).
class MpvRenderer {
public:
    // The largest picture the software path produces.
    static constexpr QSize kSoftwareCap{1280, 720};

    ~MpvRenderer();
    MpvRenderer(const MpvRenderer &) = delete;
    MpvRenderer &operator=(const MpvRenderer &) = delete;

    static std::unique_ptr<MpvRenderer> createSoftware(std::shared_ptr<mpv_handle> handle,
                                                       std::shared_ptr<FrameNotifier> notifier);
    // Needs a current OpenGL context.
    static std::unique_ptr<MpvRenderer> createOpenGl(std::shared_ptr<mpv_handle> handle,
                                                     std::shared_ptr<FrameNotifier> notifier);

    // The software surface for an area of `available` pixels: its shape, no larger than the cap.
    static QSize softwareSize(QSize available);

    // True when libmpv has a new frame to draw.
    bool frameWaiting();
    // Draws the current frame into a new image of `size`, capped as above; null on failure.
    QImage renderSoftware(QSize size);
    // Draws the current frame into the framebuffer `fbo` of `size`.
    // Waiting for the frame's display time keeps a lone picture in step with its sound; where
    // one render thread draws several pictures in turn, the wait would make the later ones late.
    bool renderOpenGl(unsigned int fbo, QSize size, bool flipY, bool waitForDisplayTime);

private:
    MpvRenderer(std::shared_ptr<mpv_handle> handle, std::shared_ptr<FrameNotifier> notifier,
                mpv_render_context *context);

    std::shared_ptr<mpv_handle> m_handle;
    std::shared_ptr<FrameNotifier> m_notifier;
    mpv_render_context *m_context = nullptr;
};

} // namespace zelto
