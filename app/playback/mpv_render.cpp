/*
 * Builds a libmpv render context on a player handle and draws its frames, either into a memory
 * image or into an OpenGL framebuffer. One of the two factories creates the context and returns
 * null on failure, so an existing renderer always holds a context. From then on libmpv signals new
 * frames through the shared notifier; the owner answers by asking whether a frame is waiting and
 * then calling the render method that matches the factory used.
 */
#include "playback/mpv_render.h"

#include <QOpenGLContext>

#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <cstdlib>

namespace zelto {

namespace {

// Runs on a libmpv thread, where calling back into the render API is not allowed, so it only
// passes the notice on.
void onUpdate(void *data) {
    static_cast<FrameNotifier *>(data)->notify(FrameNotifier::Notice::NewFrame);
}

// Looks up the current context on each call instead of storing one, which is why createOpenGl
// refuses to start without a current context.
void *glProcAddress(void *, const char *name) {
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(QByteArray(name))) : nullptr;
}

} // namespace

MpvRenderer::MpvRenderer(std::shared_ptr<mpv_handle> handle,
                         std::shared_ptr<FrameNotifier> notifier, mpv_render_context *context)
    : m_handle(std::move(handle)), m_notifier(std::move(notifier)), m_context(context) {
    // libmpv gets a raw pointer, kept valid by m_notifier until the destructor has freed the
    // context. With a null notifier no callback is set.
    if (m_notifier)
        mpv_render_context_set_update_callback(m_context, onUpdate, m_notifier.get());
}

MpvRenderer::~MpvRenderer() {
    // Frees the context (which also drops the update callback) while the handle is still
    // held; the handle member goes afterwards.
    mpv_render_context_free(m_context);
}

std::unique_ptr<MpvRenderer> MpvRenderer::createSoftware(std::shared_ptr<mpv_handle> handle,
                                                         std::shared_ptr<FrameNotifier> notifier) {
    if (!handle)
        return nullptr;
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context *context = nullptr;
    if (mpv_render_context_create(&context, handle.get(), params) < 0)
        return nullptr;
    // The handle is moved only now, because the create call above still needed it.
    return std::unique_ptr<MpvRenderer>(
        new MpvRenderer(std::move(handle), std::move(notifier), context));
}

std::unique_ptr<MpvRenderer> MpvRenderer::createOpenGl(std::shared_ptr<mpv_handle> handle,
                                                       std::shared_ptr<FrameNotifier> notifier) {
    if (!handle || !QOpenGLContext::currentContext())
        return nullptr;
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_opengl_init_params glInit{glProcAddress, nullptr};
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context *context = nullptr;
    if (mpv_render_context_create(&context, handle.get(), params) < 0)
        return nullptr;
    return std::unique_ptr<MpvRenderer>(
        new MpvRenderer(std::move(handle), std::move(notifier), context));
}

// An area with no positive width or height gives the full cap. 1920x1080 becomes 1280x720; a
// sliver of 4000x2 would scale to 1280x0, so each side is raised to at least 1.
QSize MpvRenderer::softwareSize(QSize available) {
    if (available.width() <= 0 || available.height() <= 0)
        return kSoftwareCap;
    if (available.width() <= kSoftwareCap.width() && available.height() <= kSoftwareCap.height())
        return available;
    return available.scaled(kSoftwareCap, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

bool MpvRenderer::frameWaiting() {
    return (mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME) != 0;
}

QImage MpvRenderer::renderSoftware(QSize size) {
    // Clips each side on its own, so the shape survives only if the caller passes a size from
    // softwareSize.
    size = size.boundedTo(kSoftwareCap);
    if (size.isEmpty())
        return QImage();
    // libmpv's fast path wants the rows and the buffer aligned to 64 bytes.
    const size_t stride = (static_cast<size_t>(size.width()) * 4 + 63) / 64 * 64;
    // A width of 1270 needs 5080 bytes, rounded up to a stride of 5120. The total is then a
    // multiple of 64 too, as aligned_alloc requires.
    const size_t bytes = stride * static_cast<size_t>(size.height());
    void *buffer = std::aligned_alloc(64, bytes);
    if (!buffer)
        return QImage();
    int surface[2] = {size.width(), size.height()};
    char format[] = "rgb0";
    size_t strideValue = stride;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, surface},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &strideValue},
                                 {MPV_RENDER_PARAM_SW_POINTER, buffer},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_render(m_context, params) < 0) {
        std::free(buffer);
        return QImage();
    }
    // The image takes over the buffer without copying it and calls std::free when its last copy
    // goes.
    return QImage(static_cast<uchar *>(buffer), size.width(), size.height(),
                  static_cast<qsizetype>(stride), QImage::Format_RGBX8888, std::free, buffer);
}

bool MpvRenderer::renderOpenGl(unsigned int fbo, QSize size, bool flipY, bool waitForDisplayTime) {
    // The final 0 tells libmpv that the framebuffer's internal format is unknown.
    mpv_opengl_fbo target{static_cast<int>(fbo), size.width(), size.height(), 0};
    int flip = flipY ? 1 : 0;
    int block = waitForDisplayTime ? 1 : 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    return mpv_render_context_render(m_context, params) >= 0;
}

} // namespace zelto
